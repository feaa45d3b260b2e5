// Serialisable values, framed item lists, the attribute lists of a file and
// the two 4-byte check values that guard store-file headers.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"

class stValue {
 public:
  virtual int Parse(const uint8_t* buffer, uint32_t length, uint32_t* used) = 0;  // 0
  // A null buffer only reports the size.
  virtual int Serialize(uint8_t* buffer, uint32_t* size) = 0;                     // 1
  virtual int SetFromText(const char* text) = 0;                                  // 2
  virtual int Get(void* out) = 0;                                                 // 3
  virtual ~stValue() = default;                                                   // 4
};

// 4 bytes, little-endian.
class stIntValue : public stValue {
 public:
  explicit stIntValue(uint32_t id = 0, int32_t value = 0) : m_id(id), m_value(value) {}
  int Parse(const uint8_t* buffer, uint32_t length, uint32_t* used) override;
  int Serialize(uint8_t* buffer, uint32_t* size) override;
  int SetFromText(const char* text) override;
  int Get(void* out) override;

  uint32_t Id() const { return m_id; }
  int32_t Value() const { return m_value; }
  void SetValue(int32_t v) { m_value = v; }

 private:
  uint32_t m_id;
  int32_t m_value;
};

// Big-endian 16-bit length L = strlen + 1 (0 for no text), then the text and
// its terminating zero.
class stStringValue : public stValue {
 public:
  explicit stStringValue(uint32_t id = 0) : m_id(id) {}
  ~stStringValue() override;
  int Parse(const uint8_t* buffer, uint32_t length, uint32_t* used) override;
  int Serialize(uint8_t* buffer, uint32_t* size) override;
  int SetFromText(const char* text) override;
  // Copies the text into the caller's buffer (which must hold it).
  int Get(void* out) override;

  uint32_t Id() const { return m_id; }
  const char* Text() const { return m_text; }

 private:
  uint32_t m_id;
  char* m_text = nullptr;
};

// Two string values and the byte 0xC3.
class stValuePair : public stValue {
 public:
  stValuePair() : m_first(0xFFFFFFFFu), m_second(0xFFFFFFFFu) {}
  int Parse(const uint8_t* buffer, uint32_t length, uint32_t* used) override;
  int Serialize(uint8_t* buffer, uint32_t* size) override;
  int SetFromText(const char* text) override { return m_second.SetFromText(text); }
  int Get(void* out) override { return m_second.Get(out); }

  stStringValue& First() { return m_first; }
  stStringValue& Second() { return m_second; }

 private:
  stStringValue m_first;
  stStringValue m_second;
};

// A list of values in the framed byte form:
//   C3, payload length (BE16, total - 7), item count (BE16), C3, items, C3.
class stItemList {
 public:
  virtual ~stItemList() = default;                  // 0
  virtual int PrepareItems(uint32_t count) = 0;     // 1
  virtual uint32_t ItemCount() const = 0;
  virtual stValue* ItemAt(uint32_t index) = 0;
};

// Framed size (7 + the items' sizes); 0 when an item cannot tell its size.
uint32_t st_FramedSize(stItemList* list);
// Writes the framed list into buffer[capacity]; the bytes written, 0 on failure.
uint32_t st_SerializeFramed(stItemList* list, uint8_t* buffer, uint32_t capacity);
// Reads a framed list; *used receives the bytes consumed. 1 or 0.
int st_ParseFramed(stItemList* list, const uint8_t* buffer, uint32_t length, uint32_t* used);

// Numeric attributes by id: 1, 2, 3, 4 (tick of creation or load), 5 (tick
// of the last write), 7 (eviction class; 2 = never evicted).
class stAttributeList : public stItemList {
 public:
  ~stAttributeList() override;
  // The count must equal the number of items: the ids are fixed.
  int PrepareItems(uint32_t count) override { return count == ItemCount() ? 1 : 0; }
  uint32_t ItemCount() const override { return m_defaultCount + m_items.GetCount(); }
  stValue* ItemAt(uint32_t index) override;

  int AddAttribute(uint32_t id);
  // Sets the value of an id from decimal text; 0 when the id is absent.
  int SetValue(uint32_t id, const char* text);
  int SetInt(uint32_t id, int32_t value);
  int GetValue(uint32_t id, int32_t* out);
  // A list with the ids 1, 2, 3, 4, 5, 7 at 0.
  static stAttributeList* CreateDefault();

 private:
  static constexpr uint32_t kDefaultCount = 6;

  stIntValue* Find(uint32_t id);
  // The default ids live in the list itself (every file has them); ids added
  // later follow them, each in its own block.
  stIntValue m_defaults[kDefaultCount];
  uint32_t m_defaultCount = 0;
  fwTypedList<stIntValue> m_items;
};

// Named attributes: pairs (name, value text).
class stNamedAttributeList : public stItemList {
 public:
  ~stNamedAttributeList() override;
  // Replaces the items by count empty pairs.
  int PrepareItems(uint32_t count) override;
  uint32_t ItemCount() const override { return m_items.GetCount(); }
  stValue* ItemAt(uint32_t index) override;

  stValuePair* FindByName(const char* name);
  // Finds or appends the pair of that name and sets its value.
  int Set(const char* name, const char* value);

 private:
  fwTypedList<stValuePair> m_items;
};

// Check values over a header, 4 output bytes.
void st_ChunkHashCheck(const uint8_t* data, uint32_t length, uint8_t out[4]);
void st_AverageCheck(const uint8_t* data, uint32_t length, uint8_t out[4], uint32_t stride = 2);
