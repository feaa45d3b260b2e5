#include "framework/fwMemory.h"

#include <cstdlib>
#include <cstring>

namespace {
fwAllocFn g_alloc = nullptr;
fwFreeFn g_free = nullptr;
}  // namespace

void fw_SetEngineAllocator(fwAllocFn alloc, fwFreeFn free) {
  g_alloc = alloc;
  g_free = free;
}

void* fw_Alloc(size_t size) {
  if (g_alloc) return g_alloc(size);
  return std::malloc(size ? size : 1);
}

void fw_Free(void* p) {
  if (!p) return;
  if (g_free) {
    g_free(p);
    return;
  }
  std::free(p);
}

void* fw_AllocZero(size_t size) {
  void* p = fw_Alloc(size);
  if (p) std::memset(p, 0, size);
  return p;
}
