// Whether the cache or the cookie store may write more into the "wps:/"
// storage: a reserve of each area's quota (cache / 20, cookie / 10), taken
// once when the budget is made, against the bytes the storage reports free.
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "network/cache/nwStorageSource.h"

// Areas of HasRoom.
constexpr int32_t NW_AREA_CACHE = 0;
constexpr int32_t NW_AREA_COOKIE = 1;

class nwStorageBudget : public fwNamedObject {
 public:
  // Room kept free beside a cache body, and beside the extra bytes of a
  // cache write.
  static constexpr int32_t kCacheBodyMargin = 1500;
  static constexpr int32_t kCacheExtraMargin = 128;

  // Made with the member that points at it (home, null: none), which it
  // joins at once and its destructor leaves, and the source of the storage
  // it measures (the component's: the request scheduler's). Without storage
  // both reserves are 0, no area has free bytes and the cache has no room.
  nwStorageBudget(nwStorageBudget** home, nwStorageSource& storage);
  ~nwStorageBudget() override;

  // Bytes free in "wps://<area>/" (storage query 13); 0 without storage, or
  // for a name whose path does not fit the 30-byte path buffer.
  int32_t GetAreaFree(const char* area);
  // Whether the area may take the write (else the caller makes room
  // first). Cache: size is the body's length, extra the bytes written
  // beside it. Cookie: only the reserve counts. Other areas: true.
  bool HasRoom(int32_t area, int32_t size, int32_t extra);

  // The cache adds no entry while the last kUserFloor bytes of the
  // device's file system are not free: they stay for what the user keeps
  // (favorites, feeds, history, settings, cookies). DeviceRoom: the
  // device's free bytes less the floor (negative when the floor is not
  // free); a large number when the file system cannot be asked.
  static constexpr int64_t kUserFloor = 1024 * 1024;
  static int64_t DeviceRoom();

  int32_t CacheReserve() const { return m_cacheReserve; }
  int32_t CookieReserve() const { return m_cookieReserve; }

 private:
  nwStorageBudget** m_home;
  nwStorageSource& m_storage;
  int32_t m_cacheReserve = 0;   // the cache quota / 20
  int32_t m_cookieReserve = 0;  // the cookie quota / 10
};
