// The pixel storage base and its name records.
#include "graphics/raster/pixels/gxPixelStorage.h"

#include <cstring>

#include "graphics/raster/shade/gxColorTable.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"

namespace {
gxNameString g_emptyName = {0, 0};
}  // namespace

gxNameString* gx_EmptyNameString() { return &g_emptyName; }

gxNameString* gx_NewNameString(const char* bytes, uint32_t length) {
  // Empty names share one static record, so they take no heap and SetName with length 0 succeeds
  // even without memory.
  if (length == 0) return &g_emptyName;
  if (length > 0xffff) return nullptr;
  gxNameString* name = static_cast<gxNameString*>(gx_Alloc(sizeof(gxNameString) + length));
  if (!name) return nullptr;
  name->length = uint16_t(length);
  name->refCount = 1;
  std::memcpy(name->Bytes(), bytes, length);
  return name;
}

void gx_ReleaseNameString(gxNameString* name) {
  // A length of 0 marks the shared static record: its count stays 0 and it must not reach gx_Free.
  if (!name || name->length == 0) return;
  if (--name->refCount == 0) gx_Free(name);
}

mwGraphicsGlobals::PixelLock* gx_GetPixelStorageLock() {
  mwGraphicsGlobals* globals = mw_GetGraphicsGlobals();
  return globals ? globals->PixelStorageLock() : nullptr;
}

gxPixelStorage::gxPixelStorage() : m_lock(gx_GetPixelStorageLock()), m_name(&g_emptyName) {}

gxPixelStorage::gxPixelStorage(gxFlattenReader& reader) : gxPixelStorage() { m_immutable = reader.ReadU32() != 0; }

gxPixelStorage::~gxPixelStorage() { gx_ReleaseNameString(m_name); }

bool gxPixelStorage::Flatten(gxFlattenWriter& writer) const { return writer.WriteBool(m_immutable); }

void gxPixelStorage::LockStorage() {
  // Only the step from 0 to 1 calls OnLock; nested locks reuse the cached address and table.
  if (++m_lockCount == 1) {
    gxColorTable* table = nullptr;
    m_pixels = OnLock(&table);
    m_colorTable = table;
  }
}

void gxPixelStorage::UnlockStorage() {
  if (m_lockCount <= 0) return;
  if (--m_lockCount == 0) {
    // OnUnlock runs before the cached pointers are cleared, so a subclass can still read them
    // there.
    OnUnlock();
    m_pixels = nullptr;
    m_colorTable = nullptr;
  }
}

bool gxPixelStorage::SetName(const char* bytes, uint32_t length) {
  // The new record is complete before the old one is released, so a failure keeps the old name and
  // `bytes` may point into it.
  gxNameString* name = gx_NewNameString(bytes, length);
  if (!name) return false;
  gx_ReleaseNameString(m_name);
  m_name = name;
  return true;
}
