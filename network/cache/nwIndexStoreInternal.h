// What the index store's units share (the file and header, the lists and
// blocks, the records): bounded list walks and small readers. UI thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/fwIStorageFile.h"
#include "framework/ids/fwResultCodes.h"
#include "network/cache/nwIndexStore.h"

namespace nw_index {

// A name as it is kept in a group slot: at most 22 characters.
inline void CutGroupName(const char* name, char* out) {
  size_t n = std::strlen(name);
  if (n > size_t(NW_INDEX_GROUP_MAX)) n = NW_INDEX_GROUP_MAX;
  std::memcpy(out, name, n);
  out[n] = 0;
}

inline int32_t OffsetAt(const std::vector<nwIndexMirror::Link>& links, size_t i) {
  return i < links.size() ? links[i].offset : 0;
}

}  // namespace nw_index

// A walk over one list, bounded by the number of blocks the file can hold,
// so that a list that loops ends like a damaged one.
struct nwIndexStore::Walk {
  explicit Walk(nwIndexStore* s) : store(s) {
    int32_t size = 0;
    if (s->m_file && fw_Succeeded(s->m_file->GetSize(&size)) && size > 0) limit = size / NW_INDEX_RECORD_SIZE + 2;
  }
  // false (and the store marked damaged) once the bound is passed.
  bool Step() {
    if (++steps <= limit) return true;
    store->MarkDamaged();
    return false;
  }
  nwIndexStore* store;
  int32_t limit = 2;
  int32_t steps = 0;
};

