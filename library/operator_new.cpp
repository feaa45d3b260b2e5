// The library's own operator new and delete: every object of the engine
// comes from the engine allocator (the middleware heap once it runs, the
// platform allocator before). The version script keeps these local, so the
// host program's allocations are not affected. Heap blocks are aligned to 8
// bytes; the whole tree is built with -faligned-new=8, so types that need
// more go through the aligned forms below, which take their memory from the
// C library.
#include <cstdlib>
#include <new>

#include "framework/fwMemory.h"

void* operator new(std::size_t size) {
  void* p = fw_Alloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return fw_Alloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return fw_Alloc(size ? size : 1); }
void operator delete(void* p) noexcept { fw_Free(p); }
void operator delete[](void* p) noexcept { fw_Free(p); }
void operator delete(void* p, std::size_t) noexcept { fw_Free(p); }
void operator delete[](void* p, std::size_t) noexcept { fw_Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { fw_Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { fw_Free(p); }

namespace {
void* AlignedAlloc(std::size_t size, std::align_val_t align) {
  std::size_t a = static_cast<std::size_t>(align);
  if (a < sizeof(void*)) a = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, a, size ? size : 1) != 0) return nullptr;
  return p;
}
}  // namespace

void* operator new(std::size_t size, std::align_val_t align) {
  void* p = AlignedAlloc(size, align);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AlignedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AlignedAlloc(size, align);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
