// Flattening: the writer appends 32-bit words to a list of engine-heap
// blocks (at least 1024 bytes each) and records shared objects by index;
// the reader walks such bytes back and rebuilds storable objects through
// their factories. A failed allocation fails the whole flatten: the writer
// then reports Failed() and its users treat the object as absent. Flattened
// bytes hold no addresses. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/pixels/gxRefCounted.h"

class gxRefIndexSet;

inline void gx_StoreLE32(void* at, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(at);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t gx_LoadLE32(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

class gxFlattenWriter {
 public:
  static constexpr uint32_t kMinimumBlock = 1024;
  // Flag bit 0: referenced objects are written by value.
  static constexpr uint32_t kByValue = 1;

  struct Block {
    Block* next;
    uint32_t capacity;
    uint32_t used;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  };

  explicit gxFlattenWriter(uint32_t minimumBlock = kMinimumBlock) : m_minimum(minimumBlock) {}
  gxFlattenWriter(const gxFlattenWriter&) = delete;
  gxFlattenWriter& operator=(const gxFlattenWriter&) = delete;
  virtual ~gxFlattenWriter();  // 0

  // n bytes at the end of the data, or null (and Failed()) without memory.
  void* Reserve(uint32_t n);
  bool Write32(uint32_t word);
  bool WriteBool(bool value) { return Write32(value ? 1 : 0); }
  // The bytes, padded with zeros to a multiple of 4.
  bool WritePadded(const void* data, uint32_t length);
  // {length word, bytes padded}.
  bool WriteByteRun(const void* data, uint32_t length) { return Write32(length) && WritePadded(data, length); }
  // {factory index, size of the data in bytes, data}, or one 0 word for
  // null or an object without a factory.
  bool WriteStoredObject(const gxStorableObject* object);

  bool Failed() const { return m_failed; }
  uint32_t TotalBytes() const { return m_total; }
  const Block* FirstBlock() const { return m_first; }
  // Copies the written bytes, block by block, to dst (TotalBytes() long).
  void CopyTo(void* dst) const;

  uint32_t Flags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }
  // The recorders (each gains a reference; the writer releases them).
  void SetTypefaceRecorder(gxRefIndexSet* set);
  void SetPixelStorageRecorder(gxRefIndexSet* set);
  void SetFactoryRecorder(gxRefIndexSet* set);
  gxRefIndexSet* TypefaceRecorder() const { return m_typefaces; }
  gxRefIndexSet* PixelStorageRecorder() const { return m_storages; }
  gxRefIndexSet* FactoryRecorder() const { return m_factories; }
  // Marks the flatten as failed (a recorder or a field could not be written).
  void Fail() { m_failed = true; }

 private:
  uint32_t m_minimum;
  uint32_t m_total = 0;
  Block* m_first = nullptr;
  Block* m_current = nullptr;
  uint32_t m_flags = 0;
  gxRefIndexSet* m_typefaces = nullptr;
  gxRefIndexSet* m_storages = nullptr;
  gxRefIndexSet* m_factories = nullptr;
  bool m_failed = false;
};

class gxFlattenReader {
 public:
  gxFlattenReader(const void* data, size_t length)
      : m_start(static_cast<const uint8_t*>(data)), m_pos(m_start), m_end(m_start + length) {}

  // The word at the position, advancing by 4; 0 (and Failed()) past the end.
  uint32_t ReadU32();
  int32_t ReadS32() { return int32_t(ReadU32()); }
  bool ReadBool() { return ReadU32() != 0; }
  // n bytes at the position, advancing by n rounded up to 4; null past the end.
  const uint8_t* ReadBytes(uint32_t n);
  // A {length, padded bytes} run; null when it does not fit.
  const uint8_t* ReadByteRun(uint32_t* length);
  // A new object (count 1) or null.
  gxStorableObject* ReadStoredObject();

  // Tables for indices written by a writer with recorders.
  void SetFactories(const gxFactory* factories, int32_t count) {
    m_factories = factories;
    m_factoryCount = count;
  }
  void SetPixelStorages(gxRefCounted* const* storages, int32_t count) {
    m_storages = storages;
    m_storageCount = count;
  }
  void SetTypefaces(gxRefCounted* const* typefaces, int32_t count) {
    m_typefaces = typefaces;
    m_typefaceCount = count;
  }
  // The typeface of a 1-based index, null for 0 or beyond the table.
  gxRefCounted* TypefaceAt(uint32_t index) const {
    return index >= 1 && int64_t(index) <= m_typefaceCount ? m_typefaces[index - 1] : nullptr;
  }
  // The pixel storage of a 1-based index, null when there is none.
  gxRefCounted* PixelStorageAt(uint32_t index) const {
    return index >= 1 && int64_t(index) <= m_storageCount ? m_storages[index - 1] : nullptr;
  }

  size_t Offset() const { return size_t(m_pos - m_start); }
  size_t Remaining() const { return size_t(m_end - m_pos); }
  bool Failed() const { return m_failed; }

 private:
  const uint8_t* m_start;
  const uint8_t* m_pos;
  const uint8_t* m_end;
  const gxFactory* m_factories = nullptr;
  int32_t m_factoryCount = 0;
  gxRefCounted* const* m_storages = nullptr;
  int32_t m_storageCount = 0;
  gxRefCounted* const* m_typefaces = nullptr;
  int32_t m_typefaceCount = 0;
  bool m_failed = false;
};
