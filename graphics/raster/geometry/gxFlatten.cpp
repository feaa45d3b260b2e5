// The flatten writer's block list and the reader.
#include "graphics/raster/geometry/gxFlatten.h"

#include <cstring>

#include "graphics/raster/draw/gxFactories.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/pixels/gxRefIndexSet.h"

// ------------------------------------------------------------- writer

gxFlattenWriter::~gxFlattenWriter() {
  gx_SafeUnref(m_typefaces);
  gx_SafeUnref(m_storages);
  gx_SafeUnref(m_factories);
  // The next pointer lives inside the block, so it is read before the block is freed.
  for (Block* b = m_first; b;) {
    Block* next = b->next;
    gx_Free(b);
    b = next;
  }
}

void* gxFlattenWriter::Reserve(uint32_t n) {
  // Failure is sticky: after one failed allocation every later write returns null, so a caller may
  // check once at the end.
  if (m_failed) return nullptr;
  // Each reservation is contiguous. When n does not fit, the rest of the current block stays
  // unused and a new block is chained; `used` keeps the true count, so CopyTo leaves no gap.
  if (!m_current || m_current->capacity - m_current->used < n) {
    uint32_t capacity = n > m_minimum ? n : m_minimum;
    Block* b = static_cast<Block*>(gx_Alloc(sizeof(Block) + capacity));
    if (!b) {
      m_failed = true;
      return nullptr;
    }
    b->next = nullptr;
    b->capacity = capacity;
    b->used = 0;
    if (m_current)
      m_current->next = b;
    else
      m_first = b;
    m_current = b;
  }
  void* p = m_current->Data() + m_current->used;
  m_current->used += n;
  m_total += n;
  return p;
}

bool gxFlattenWriter::Write32(uint32_t word) {
  void* p = Reserve(4);
  if (!p) return false;
  gx_StoreLE32(p, word);
  return true;
}

bool gxFlattenWriter::WritePadded(const void* data, uint32_t length) {
  // Rounds up to a multiple of 4: 5 bytes take 8, the last three zeroed so that no stale heap
  // bytes enter the data.
  uint32_t padded = (length + 3) & ~3u;
  uint8_t* p = static_cast<uint8_t*>(Reserve(padded));
  if (!p) return false;
  if (length) std::memcpy(p, data, length);
  std::memset(p + length, 0, padded - length);
  return true;
}

bool gxFlattenWriter::WriteStoredObject(const gxStorableObject* object) {
  gxFactory factory = object ? object->GetFactory() : nullptr;
  uint32_t code = 0;
  if (m_factories) {
    int32_t index = m_factories->Find(reinterpret_cast<const void*>(factory));
    // An index below 0 means the factory could not be recorded; the whole flatten fails, as the
    // reader could not name the object.
    if (index < 0) {
      m_failed = true;
      return false;
    }
    code = uint32_t(index);
  } else if (factory) {
    code = gx_FactoryCode(factory);
    if (code == 0) {  // not one of the library's factories: cannot be named
      m_failed = true;
      return false;
    }
  }
  if (!Write32(code)) return false;
  if (!factory) return true;
  // The size is known only after the object has written itself, so its word is reserved first and
  // filled in below. The pointer stays good because blocks are chained and never moved.
  void* sizeWord = Reserve(4);
  if (!sizeWord) return false;
  // Taken after the size word, so the size counts only the object's own data, including objects
  // nested in it and data spread over several blocks.
  const uint32_t before = m_total;
  if (!object->Flatten(*this) || m_failed) {
    m_failed = true;
    return false;
  }
  gx_StoreLE32(sizeWord, m_total - before);
  return true;
}

void gxFlattenWriter::CopyTo(void* dst) const {
  uint8_t* out = static_cast<uint8_t*>(dst);
  for (const Block* b = m_first; b; b = b->next) {
    std::memcpy(out, b->Data(), b->used);
    out += b->used;
  }
}

void gxFlattenWriter::SetTypefaceRecorder(gxRefIndexSet* set) { gx_RefAssign(m_typefaces, set); }
void gxFlattenWriter::SetPixelStorageRecorder(gxRefIndexSet* set) { gx_RefAssign(m_storages, set); }
void gxFlattenWriter::SetFactoryRecorder(gxRefIndexSet* set) { gx_RefAssign(m_factories, set); }

// ------------------------------------------------------------- reader

uint32_t gxFlattenReader::ReadU32() {
  if (m_end - m_pos < 4) {
    m_failed = true;
    // Jumping to the end makes later word reads fail too, and Remaining() becomes 0.
    m_pos = m_end;
    return 0;
  }
  uint32_t v = gx_LoadLE32(m_pos);
  m_pos += 4;
  return v;
}

const uint8_t* gxFlattenReader::ReadBytes(uint32_t n) {
  // Rounded in size_t, since in 32 bits a length of 0xffffffff would round up to 0 and pass the
  // check.
  size_t padded = (size_t(n) + 3) & ~size_t(3);
  if (size_t(m_end - m_pos) < padded) {
    m_failed = true;
    m_pos = m_end;
    return nullptr;
  }
  const uint8_t* p = m_pos;
  m_pos += padded;
  return p;
}

const uint8_t* gxFlattenReader::ReadByteRun(uint32_t* length) {
  uint32_t n = ReadU32();
  // The length is stored even when the run does not fit, so callers must test the returned pointer
  // before using it.
  if (length) *length = n;
  if (m_failed) return nullptr;
  return ReadBytes(n);
}

gxStorableObject* gxFlattenReader::ReadStoredObject() {
  const uint32_t code = ReadU32();
  if (m_failed || code == 0) return nullptr;
  gxFactory factory = nullptr;
  // Without a table the word is a library factory code; with one it is a 1-based index, and an
  // index beyond the table leaves the factory null.
  if (m_factoryCount < 1)
    factory = gx_FactoryFromCode(code);
  else if (code <= uint32_t(m_factoryCount))
    factory = m_factories[code - 1];
  const uint32_t size = ReadU32();
  if (m_failed) return nullptr;
  const uint8_t* data = ReadBytes(size);
  if (!data) return nullptr;
  if (!factory) return nullptr;  // stays in step: the data was skipped
  // The factory reads from a reader bounded by the object's own bytes.
  gxFlattenReader inner(*this);
  // The copy keeps the factory, typeface and storage tables, so nested objects resolve. Its
  // failure flag is separate: a bad object yields null while this reader already stands past the
  // data.
  inner.m_start = data;
  inner.m_pos = data;
  inner.m_end = data + size;
  gxStorableObject* object = factory(inner);
  if (inner.m_failed && object) {
    object->Unref();
    return nullptr;
  }
  return object;
}
