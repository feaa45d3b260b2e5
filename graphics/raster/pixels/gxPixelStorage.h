// The base of the reference-counted owners of a bitmap's pixels: the shared
// pixel lock, the pixel address, colour table, lock count, unique id, a
// shared name record and the immutable flag. Subclasses supply the lock and
// unlock of the pixels. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/pixels/gxRefCounted.h"
#include "middleware/mwComponent.h"

class gxColorTable;

// A name record {length, reference count, bytes}; the shared empty record
// has length 0 and is never freed.
struct gxNameString {
  uint16_t length;
  uint16_t refCount;
  char* Bytes() { return reinterpret_cast<char*>(this + 1); }
  const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

gxNameString* gx_EmptyNameString();
// A record holding a copy of the bytes (count 1), null without memory or
// for more than 65535 bytes.
gxNameString* gx_NewNameString(const char* bytes, uint32_t length);
void gx_ReleaseNameString(gxNameString* name);

// The process's pixel lock (in the graphics globals), null without memory.
mwGraphicsGlobals::PixelLock* gx_GetPixelStorageLock();

class gxPixelStorage : public gxStorableObject {
 public:
  gxPixelStorage();
  // As the plain constructor, then the immutable flag from one word.
  explicit gxPixelStorage(gxFlattenReader& reader);
  ~gxPixelStorage() override;

  bool Flatten(gxFlattenWriter& writer) const override;

  // Storage-level lock counting: the first lock fetches the pixels and the
  // colour table (OnLock), the last unlock lets them go (OnUnlock) and
  // clears the cached pointers.
  void LockStorage();
  void UnlockStorage();

  void* Pixels() const { return m_pixels; }
  // The colour table cached while locked (owned by the subclass).
  gxColorTable* ColorTable() const { return m_colorTable; }
  int32_t LockCount() const { return m_lockCount; }
  uint32_t UniqueId() const { return m_uniqueId; }
  void SetUniqueId(uint32_t id) { m_uniqueId = id; }
  // The pixels changed in place: caches keyed on the id refresh.
  void NotifyPixelsChanged() { m_uniqueId = 0; }
  bool IsImmutable() const { return m_immutable; }
  void SetImmutable() { m_immutable = true; }
  const gxNameString* Name() const { return m_name; }
  // Takes a copy of the name; false without memory (the old name stays).
  bool SetName(const char* bytes, uint32_t length);
  mwGraphicsGlobals::PixelLock* Lock() const { return m_lock; }

 protected:
  // 3: the pixel address, the colour table through `table`.
  virtual void* OnLock(gxColorTable** table) = 0;
  // 4
  virtual void OnUnlock() = 0;

  mwGraphicsGlobals::PixelLock* m_lock;
  void* m_pixels = nullptr;
  gxColorTable* m_colorTable = nullptr;
  int32_t m_lockCount = 0;
  uint32_t m_uniqueId = 0;
  gxNameString* m_name;
  bool m_immutable = false;
};
