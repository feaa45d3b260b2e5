/*
 * Gives back the reference a scope took and turns failed storage queries into a plain 0 or an
 * untouched output.
 */
#include "network/cache/nwStorageSource.h"

#include "framework/fwResult.h"
#include "storage/stStorage.h"

nwStorageRef::~nwStorageRef() {
  if (m_storage) m_storage->Release();
}

int32_t nwStorageRef::Query(const char* path, int32_t kind) const {
  int32_t value = 0;
  if (!m_storage || fw_Failed(m_storage->GetInfo(path, kind, &value))) return 0;
  return value;
}

void nw_GetStorageQuotas(nwStorageSource& source, int32_t* cacheQuota, int32_t* cookieQuota) {
  nwStorageRef storage(source);
  if (!storage) return;
  int32_t value = 0;
  // A failed cache query leaves the caller's default and does not stop the cookie query.
  if (cacheQuota && fw_Succeeded(storage->GetInfo("wps://cache/", ST_INFO_CAPACITY, &value))) *cacheQuota = value;
  if (cookieQuota && fw_Succeeded(storage->GetInfo("wps://cookie/", ST_INFO_CAPACITY, &value))) *cookieQuota = value;
}
