#include "platform/win32/win32_memory.h"
#include "platform/win32/win32_handle_table.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace corvane::win32 {
namespace {

// The process heap keeps what is freed for the allocations that follow, as
// a device's process heap does, instead of giving pages back to the system
// and taking them anew (each first touch a page fault) on the next large
// job, such as parsing a large document again. Left alone, the C library
// decides both from the largest block freed so far: blocks from 128 KiB up
// come from mappings of their own until a larger one has been freed, and
// freed memory at the top of the heap goes back once it passes twice that
// size, so the same work faults its pages in again or not depending on
// what ran before it. Fixed here, for every program that loads the
// platform: blocks below 32 MiB (the C library's own upper bound for that
// choice) come from the heap, and up to 128 MiB freed at its top stay with
// the process.
constexpr int kHeapMappedFrom = 32 << 20;
constexpr int kHeapKeptUpTo = 128 << 20;

[[maybe_unused]] const bool g_heapPolicy = [] {
  mallopt(M_MMAP_THRESHOLD, kHeapMappedFrom);
  mallopt(M_TRIM_THRESHOLD, kHeapKeptUpTo);
  return true;
}();

class MappingObject : public KernelObject {
 public:
  MappingObject(void* base, size_t size, size_t length, bool writable)
      : KernelObject(ObjectKind::Mapping), base(base), size(size), length(length), writable(writable) {}
  ~MappingObject() override { munmap(base, length); }
  void* const base;
  const size_t size;    // as asked
  const size_t length;  // rounded to pages
  const bool writable;
};

struct ViewTable {
  std::mutex lock;
  std::multimap<uintptr_t, std::shared_ptr<MappingObject>> views;
};

ViewTable& Views() {
  static ViewTable* table = new ViewTable;
  return *table;
}

std::u16string NameOf(LPCWSTR name) {
  std::u16string text;
  for (const char16_t* p = name; *p; ++p) text.push_back(*p);
  return text;
}

uint64_t Saturate(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFull : value; }

// Reads "Key: value kB" lines of /proc/meminfo into bytes.
std::map<std::string, uint64_t> ReadMemInfo() {
  std::map<std::string, uint64_t> values;
  FILE* file = std::fopen("/proc/meminfo", "re");
  if (!file) return values;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    char key[64];
    unsigned long long amount = 0;
    char unit[8] = {};
    int fields = std::sscanf(line, "%63[^:]: %llu %7s", key, &amount, unit);
    if (fields < 2) continue;
    uint64_t bytes = amount;
    if (fields == 3 && std::strcmp(unit, "kB") == 0) bytes *= 1024u;
    values[key] = bytes;
  }
  std::fclose(file);
  return values;
}

bool ReadNumber(const std::string& path, uint64_t& value) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text[0] < '0' || text[0] > '9') return false;  // "max": no limit
  try {
    value = std::stoull(text);
  } catch (...) {
    return false;
  }
  return true;
}

// The memory limit and usage of the process's control group, when it has a
// limit (unified hierarchy: memory.max; memory controller of the older one:
// memory.limit_in_bytes). Answers false without one.
bool ReadCgroupLimit(uint64_t& limit, uint64_t& usage) {
  std::ifstream self("/proc/self/cgroup");
  std::string line, unified, legacy;
  while (std::getline(self, line)) {
    if (line.rfind("0::", 0) == 0) unified = line.substr(3);
    size_t colon = line.find(':');
    size_t second = colon == std::string::npos ? colon : line.find(':', colon + 1);
    if (second != std::string::npos) {
      std::string controllers = "," + line.substr(colon + 1, second - colon - 1) + ",";
      if (controllers.find(",memory,") != std::string::npos) legacy = line.substr(second + 1);
    }
  }
  // Inside a container the group's own folder may be the mount's top.
  auto tryFolders = [&](const std::string& mount, const std::string& group, const char* limitName,
                        const char* usageName) {
    for (const std::string& folder : {mount + (group == "/" ? std::string() : group), mount}) {
      if (ReadNumber(folder + "/" + limitName, limit) && ReadNumber(folder + "/" + usageName, usage)) return true;
    }
    return false;
  };
  if (!legacy.empty() &&
      tryFolders("/sys/fs/cgroup/memory", legacy, "memory.limit_in_bytes", "memory.usage_in_bytes")) {
    return true;
  }
  if (!unified.empty() && tryFolders("/sys/fs/cgroup", unified, "memory.max", "memory.current")) return true;
  return false;
}

// Pixel blocks from this size up are mappings of their own.
constexpr size_t kBlockMappedFrom = size_t{128} << 10;
constexpr size_t kHugePage = size_t{2} << 20;

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// The length of a block's mapping and whether it lies on huge pages. On
// this system the first write to each small page costs tens of
// microseconds even after the page was mapped, and a huge page's costs no
// more than one: a block from 768 KiB up (a window's surface, a screen's
// bitmap) is placed on whole huge pages, at the price of at most 1.25 MiB
// of zero bytes beyond it; a smaller one is rounded up to pages. Both sides
// of a block find the same answer.
size_t MappedLength(size_t bytes, bool* huge) {
  *huge = bytes >= kHugePage / 8 * 3;
  return *huge ? RoundUp(bytes, kHugePage) : RoundUp(bytes, PageSize());
}

}  // namespace

void* AllocateZeroedBlock(size_t bytes) {
  if (bytes < kBlockMappedFrom) return std::calloc(1, bytes ? bytes : 1);
  if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  bool huge = false;
  const size_t length = MappedLength(bytes, &huge);
  if (!huge) {
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
  }
  // Room for the block at a huge page's boundary; what lies around it goes
  // back at once.
  const size_t reserved = length + kHugePage - PageSize();
  void* room = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(room);
  const uintptr_t start = RoundUp(from, kHugePage);
  if (start > from) munmap(room, start - from);
  const uintptr_t end = from + reserved;
  if (end > start + length) munmap(reinterpret_cast<void*>(start + length), end - (start + length));
  // Without huge pages (a system that has none, or none free) the block
  // is mapped page by page as any other.
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void FreeZeroedBlock(void* block, size_t bytes) {
  if (!block) return;
  if (bytes < kBlockMappedFrom) {
    std::free(block);
    return;
  }
  bool huge = false;
  munmap(block, MappedLength(bytes, &huge));
}

void MapPagesForWriting(void* begin, size_t bytes) {
#if !defined(MADV_POPULATE_WRITE)
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels answer EINVAL
#endif
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  // Fewer than two whole pages: their own faults cost no more than the call.
  if (!begin || to <= from || to - from < 2 * page) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace corvane::win32

using namespace corvane::win32;

extern "C" HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                                     DWORD maximumSizeLow, LPCWSTR name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const DWORD pageProtection = protect & 0xFFu;
  if ((pageProtection != PAGE_READWRITE && pageProtection != PAGE_READONLY) ||
      (protect & ~(0xFFu | SEC_COMMIT)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (size > SIZE_MAX - page) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool failedToMap = false;
  auto make = [&]() -> std::shared_ptr<KernelObject> {
    const size_t length = static_cast<size_t>((size + page - 1) / page * page);
    const int prot = pageProtection == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_READ;
    void* base = mmap(nullptr, length, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
      failedToMap = true;
      return nullptr;
    }
    return std::make_shared<MappingObject>(base, static_cast<size_t>(size), length,
                                           pageProtection == PAGE_READWRITE);
  };
  std::shared_ptr<KernelObject> mapping;
  bool existed = false;
  if (name && *name) {
    mapping = OpenOrCreateNamed(NameOf(name), ObjectKind::Mapping, make, existed);
  } else {
    mapping = make();
  }
  if (!mapping) {
    SetLastError(failedToMap ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE handle = InsertHandle(std::move(mapping));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

extern "C" LPVOID MapViewOfFile(HANDLE handle, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                                SIZE_T bytes) {
  std::shared_ptr<MappingObject> mapping = LookupHandleAs<MappingObject>(handle, ObjectKind::Mapping);
  if (!mapping) return nullptr;
  if ((desiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((desiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0 && !mapping->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % CORVANE_ALLOCATION_GRANULARITY != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= mapping->size || bytes > mapping->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* view = static_cast<unsigned char*>(mapping->base) + offset;
  ViewTable& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  table.views.emplace(reinterpret_cast<uintptr_t>(view), std::move(mapping));
  return view;
}

extern "C" BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  std::shared_ptr<MappingObject> released;
  {
    ViewTable& table = Views();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.views.find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == table.views.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    released = std::move(it->second);
    table.views.erase(it);
  }
  // The memory goes when this was the last view and no handle is open.
  return TRUE;
}

namespace {
std::atomic<bool> g_memoryOverridden{false};
std::atomic<uint64_t> g_memoryOverride{0};
}  // namespace

extern "C" void Corvane_SetAvailableMemoryOverride(uint64_t bytes) {
  g_memoryOverride = bytes;
  g_memoryOverridden = true;
}

extern "C" void Corvane_ClearAvailableMemoryOverride(void) { g_memoryOverridden = false; }

extern "C" void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  const auto info = ReadMemInfo();
  auto value = [&](const char* key) -> uint64_t {
    auto it = info.find(key);
    return it == info.end() ? 0 : it->second;
  };
  uint64_t totalPhys = value("MemTotal");
  uint64_t availPhys = info.count("MemAvailable") ? value("MemAvailable")
                                                  : value("MemFree") + value("Buffers") + value("Cached");
  uint64_t limit = 0, usage = 0;
  if (ReadCgroupLimit(limit, usage) && limit < totalPhys) {
    totalPhys = limit;
    const uint64_t groupFree = usage < limit ? limit - usage : 0;
    if (groupFree < availPhys) availPhys = groupFree;
  }
  if (g_memoryOverridden) {
    availPhys = g_memoryOverride;
    if (totalPhys < availPhys) totalPhys = availPhys;
  }
  if (availPhys > totalPhys) availPhys = totalPhys;
  const uint64_t totalSwap = value("SwapTotal");
  const uint64_t freeSwap = value("SwapFree");

  std::memset(status, 0, sizeof *status);
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = totalPhys ? static_cast<DWORD>((totalPhys - availPhys) * 100 / totalPhys) : 0;
  status->dwTotalPhys = Saturate(totalPhys);
  status->dwAvailPhys = Saturate(availPhys);
  status->dwTotalPageFile = Saturate(totalPhys + totalSwap);
  status->dwAvailPageFile = Saturate(availPhys + freeSwap);
  // The process's address space is far larger than 32 bits: both saturate.
  status->dwTotalVirtual = 0xFFFFFFFFu;
  status->dwAvailVirtual = 0xFFFFFFFFu;
}
