#include "framework/fwMemory.h"

#include <cstring>

#include "framework/port/fwPlatformMemory.h"

namespace {
fwAllocFn g_alloc = nullptr;
fwFreeFn g_free = nullptr;
}  // namespace

void fw_SetEngineAllocator(fwAllocFn alloc, fwFreeFn free) {
  // Both or neither: a half-installed pair would free blocks with the wrong
  // allocator.
  if (!alloc || !free) {
    g_alloc = nullptr;
    g_free = nullptr;
    return;
  }
  g_alloc = alloc;
  g_free = free;
}

// Until the engine heap is installed (and after it is gone) the platform
// allocator serves: it is the same allocator the heap falls back to, and the
// heap's free function accepts its blocks, so every block can be freed at any
// time through fw_Free.
void* fw_Alloc(size_t size) {
  if (g_alloc) return g_alloc(size);
  return fw_Malloc(size);
}

void fw_Free(void* p) {
  if (!p) return;
  if (g_free) {
    g_free(p);
    return;
  }
  fw_PlatformFree(p);
}

void* fw_AllocZero(size_t size) {
  void* p = fw_Alloc(size);
  if (p) std::memset(p, 0, size);
  return p;
}
