// Header lists (class 0x3009, interface IHeaderList 0x3004): extra request
// headers as ordered (name, value) pairs that a client hands to the request
// writer, and a raw header text in which single values are looked up. Names
// are compared with their case. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"

// Replaces the owned text *field by text: a text longer than the current one
// gets a new block, an equal one is left alone, a shorter one is copied into
// the existing block. A null text frees the field. False when memory runs
// out (the field then keeps its old text).
bool nw_AssignText(char** field, const char* text);

// Slots: the IBase six, then SetHeader, RemoveHeader, RemoveAll, GetRawText,
// GetRawValue, GetTag. Results are the plain FW_OK / FW_FAIL codes.
class IHeaderList : public fwObject {
 public:
  // 6: FW_FAIL for a null or empty name or a null value.
  virtual fwResult SetHeader(const char* name, const char* value) = 0;
  virtual fwResult RemoveHeader(const char* name) = 0;                            // 7
  virtual fwResult RemoveAll() = 0;                                               // 8
  virtual fwResult GetRawText(char* buffer, int32_t* size) = 0;                   // 9
  virtual fwResult GetRawValue(const char* name, char* buffer, int32_t* size) = 0;  // 10
  virtual fwResult GetTag(uint32_t* out) = 0;                                     // 11
};

class nwHeaderList : public fwRefCounted<IHeaderList> {
 public:
  struct Pair {
    char* name;
    char* value;
  };

  nwHeaderList() = default;
  ~nwHeaderList() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;
  fwResult SetHeader(const char* name, const char* value) override;
  fwResult RemoveHeader(const char* name) override;
  fwResult RemoveAll() override;
  // No raw text: size 0, buffer emptied, FW_FAIL. Otherwise *size becomes
  // the length; a null buffer asks for the length only (FW_OK); a buffer
  // whose capacity (*size in) exceeds the length gets the text (FW_OK); a
  // smaller one is emptied (FW_FAIL). A null size: FW_FAIL.
  fwResult GetRawText(char* buffer, int32_t* size) override;
  // The value of a header of the raw text (found at the start of a line,
  // without regard to case); folded continuation lines belong to the value.
  // Found: *size = value length; a null buffer FW_OK (length only); a buffer
  // whose capacity exceeds the length gets the value (FW_OK), a smaller one
  // "" and NW_E_BUFFER_TOO_SMALL. Not found, an empty value, a value without
  // a line end, or no raw text: size 0, buffer emptied, FW_FAIL.
  fwResult GetRawValue(const char* name, char* buffer, int32_t* size) override;
  fwResult GetTag(uint32_t* out) override;

  // Makes this list a copy of other: the pairs in order, the tag, and the raw
  // text when other has one. Nothing when both are the same object.
  void Assign(const nwHeaderList* other);
  // Writes name ": " value CR LF for each pair into the buffer (emptied
  // first). Each pair counts its name and value lengths plus 6 against the
  // capacity; 0 when the buffer is null, the capacity is below 1, or that
  // running total reaches the capacity; else 1.
  int WriteHeaders(char* buffer, int32_t capacity) const;
  // Keeps a copy of text as the raw header text (the old block is reused when
  // it is long enough); a null or empty text frees it.
  void SetRawText(const char* text);

  const char* RawText() const { return m_raw; }
  uint32_t Tag() const { return m_tag; }
  void SetTag(uint32_t tag) { m_tag = tag; }
  const fwTypedList<Pair>& Pairs() const { return m_pairs; }
  uint32_t Count() const { return m_pairs.GetCount(); }

 private:
  Pair* Find(const char* name) const;
  static void FreePair(Pair* pair);

  fwTypedList<Pair> m_pairs;
  char* m_raw = nullptr;
  uint32_t m_rawCapacity = 0;  // bytes of the raw text's block
  uint32_t m_tag = 0;
};
