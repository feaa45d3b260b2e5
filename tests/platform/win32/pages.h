// How much of a block of memory is backed by pages now: for the tests of the
// calls that map a block's pages before it is written.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pagestest {

inline uintptr_t PageSize() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

// The pages lying wholly inside [begin, begin + bytes) that are not mapped.
inline size_t UnmappedWholePages(const void* begin, size_t bytes) {
  const uintptr_t page = PageSize();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  if (to <= from) return 0;
  std::vector<unsigned char> resident((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) return resident.size();
  size_t missing = 0;
  for (unsigned char r : resident) missing += (r & 1) ? 0 : 1;
  return missing;
}

// Whether this system maps pages for writing on request (Linux 5.14 on).
inline bool SystemMapsPagesOnRequest() {
  const size_t bytes = 2 * PageSize();
  void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool ok = madvise(probe, bytes, 23 /* MADV_POPULATE_WRITE */) == 0;
  munmap(probe, bytes);
  return ok;
}

}  // namespace pagestest
