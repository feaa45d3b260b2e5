// The platform allocator: the process heap for ordinary blocks, private
// anonymous mappings for large ones and for whatever the process heap
// refuses. The header before each block says which, so a block can be freed
// whichever allocator is running at the time.
#include "framework/port/fwPlatformMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

struct PlatformHeader {
  uint32_t kind;
  uint32_t flags;
  uint64_t size;
};
static_assert(sizeof(PlatformHeader) == FW_PLATFORM_HEADER, "the header keeps blocks 16-byte aligned");

size_t PageSize() {
  static const size_t page = [] {
    long v = sysconf(_SC_PAGESIZE);
    return v > 0 ? size_t(v) : size_t(4096);
  }();
  return page;
}

// Bytes of the mapping behind a block of `size` bytes; 0 on overflow.
size_t MappedLength(size_t size) {
  size_t page = PageSize();
  if (size > SIZE_MAX - FW_PLATFORM_HEADER - page) return 0;
  return (size + FW_PLATFORM_HEADER + page - 1) & ~(page - 1);
}

PlatformHeader* HeaderOf(const void* block) {
  return reinterpret_cast<PlatformHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) -
                                           FW_PLATFORM_HEADER);
}

void* MapBlock(size_t size) {
  size_t length = MappedLength(size);
  if (!length) return nullptr;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* h = static_cast<PlatformHeader*>(p);
  h->kind = FW_PLATFORM_MAPPED_BLOCK;
  h->flags = 0;
  h->size = size;
  return static_cast<unsigned char*>(p) + FW_PLATFORM_HEADER;
}

}  // namespace

void* fw_Malloc(size_t size) {
  // No request of a terabyte or more can be met; refusing it here keeps it
  // from the process heap (and from a sanitizer's allocator, which would
  // abort instead of answering null).
  if (size >= (size_t(1) << 40)) return nullptr;
#ifndef CORVANE_HEAP_MALLOC
  // Large blocks go straight to their own mapping: they are returned to the
  // system when freed and committed only as they are touched.
  if (size + FW_PLATFORM_HEADER >= FW_PLATFORM_MAP_THRESHOLD) return MapBlock(size);
#endif
  void* raw = std::malloc(size + FW_PLATFORM_HEADER);
  if (!raw) return MapBlock(size);
  auto* h = static_cast<PlatformHeader*>(raw);
  h->kind = FW_PLATFORM_HEAP_BLOCK;
  h->flags = 0;
  h->size = size;
  return static_cast<unsigned char*>(raw) + FW_PLATFORM_HEADER;
}

void fw_PlatformFree(void* block) {
  if (!block) return;
  PlatformHeader* h = HeaderOf(block);
  if (h->kind == FW_PLATFORM_MAPPED_BLOCK) {
    munmap(h, MappedLength(h->size));
    return;
  }
  std::free(h);
}

size_t fw_PlatformBlockSize(const void* block) { return block ? size_t(HeaderOf(block)->size) : 0; }

uint32_t fw_PlatformBlockKind(const void* block) { return block ? HeaderOf(block)->kind : 0; }

uint32_t fw_PlatformBlockFlags(const void* block) { return block ? HeaderOf(block)->flags : 0; }

void fw_PlatformSetBlockFlags(void* block, uint32_t flags) {
  if (block) HeaderOf(block)->flags = flags;
}

void* fw_CheckPointer(void* block) { return block; }

void* fw_PlatformAllocAligned(size_t n) {
  if (n == 0 || (n & (n - 1)) != 0) return nullptr;
  // n bytes at an n-aligned address need 2n bytes whatever the raw address;
  // the raw address follows the n bytes in a pointer-sized word.
  if (n > (SIZE_MAX - sizeof(void*)) / 2) return nullptr;
  void* raw = fw_Malloc(2 * n + sizeof(void*));
  if (!raw) return nullptr;
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) & ~uintptr_t(n - 1)) + n;
  unsigned char* block = reinterpret_cast<unsigned char*>(aligned);
  std::memcpy(block + n, &raw, sizeof raw);
  return block;
}

void fw_PlatformFreeAligned(void* block, size_t n) {
  if (!block) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<unsigned char*>(block) + n, sizeof raw);
  fw_PlatformFree(raw);
}
