/*
 * Measures the storage on demand and compares the answers with two reserves fixed at construction.
 * Each check takes a storage reference of its own, so storage that comes or goes later is noticed,
 * but the reserves do not follow it. The device's free space is a separate measure that HasRoom
 * does not consult.
 */
#include "network/cache/nwStorageBudget.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "framework/port/fwFile.h"
#include "storage/stStorage.h"

namespace {

constexpr const char kCachePath[] = "wps://cache/";

}  // namespace

nwStorageBudget::nwStorageBudget(nwStorageBudget** home, nwStorageSource& storage)
    : fwNamedObject("network"), m_home(home), m_storage(storage) {
  if (m_home) *m_home = this;
  // The area quotas, read once; without storage both stay 0.
  int32_t cacheQuota = 0;
  int32_t cookieQuota = 0;
  nw_GetStorageQuotas(m_storage, &cacheQuota, &cookieQuota);
  m_cacheReserve = cacheQuota / 20;
  m_cookieReserve = cookieQuota / 10;
}

nwStorageBudget::~nwStorageBudget() { fw_LeaveHome(m_home, this); }

int32_t nwStorageBudget::GetAreaFree(const char* area) {
  char path[30];
  int n = std::snprintf(path, sizeof path, "%s%s/", "wps://", area ? area : "");
  // The fixed parts take 8 bytes with the zero, so an area name may have up to 22 characters.
  if (n < 0 || size_t(n) >= sizeof path) return 0;
  nwStorageRef storage(m_storage);
  return storage.Query(path, ST_INFO_FREE);
}

int64_t nwStorageBudget::DeviceRoom() {
  uint64_t free = 0;
  // Half the range is large yet leaves a caller headroom for sums.
  if (!fw_GetDeviceFreeBytes(nullptr, &free)) return INT64_MAX / 2;
  if (free > uint64_t(INT64_MAX / 2)) return INT64_MAX / 2;
  return int64_t(free) - kUserFloor;
}

bool nwStorageBudget::HasRoom(int32_t area, int32_t size, int32_t extra) {
  switch (area) {
    case NW_AREA_CACHE: {
      nwStorageRef storage(m_storage);
      if (!storage) return false;
      int32_t capacity = storage.Query(kCachePath, ST_INFO_CAPACITY);
      int32_t limit = storage.Query(kCachePath, ST_INFO_LIMIT);
      int64_t m = capacity > limit ? capacity : limit;
      // With m at 100000 a body of 98500 still passes and 98501 does not.
      if (m - int64_t(size) - kCacheBodyMargin < 0) return false;
      int64_t free = GetAreaFree("cache");
      if (m_cacheReserve > free) return false;
      if (int64_t(extra) + kCacheExtraMargin > free) return false;
      return true;
    }
    case NW_AREA_COOKIE:
      return m_cookieReserve <= GetAreaFree("cookie");
    default:
      return true;
  }
}
