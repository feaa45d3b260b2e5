// The module's operator new and delete over the engine heap (see cvMemory.h).
// The version script of the module keeps them local: nothing outside the
// module allocates through them.
#include "standins/core/cvMemory.h"

#include <cstdlib>
#include <new>
#include <string>

#include "framework/fwISystem.h"
#include "standins/core/cvSmallBlocks.h"

// The strings' out-of-line members are made here, inside the module (and kept
// local by its version script), so that a string's buffer is never grown or
// freed by the C++ runtime's own copy of them with the other allocator.
template class std::basic_string<char>;
template class std::basic_string<wchar_t>;

namespace {

ISystem* g_system = nullptr;
uint32_t g_run = 0;      // the run of the library whose heap g_system serves

// The word below a heap block: how far above the heap's own block it starts
// (8 or 16) and the run it was taken in.
struct BlockHeader {
  uint32_t offset;
  uint32_t run;
};
constexpr uintptr_t kHeapMark = 8;

bool IsHeapBlock(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == kHeapMark; }

// A block of the engine heap's arenas; past them, while a throw is deferred,
// of its platform fall-back (the page then fails at the next checkpoint).
void* HeapBlock(std::size_t size) {
  void* base = g_system->TryAlloc(size);
  if (!base) {
    if (!cv_PageBudgetDeferred()) throw std::bad_alloc();
    cv_PageBudgetPassed();
    base = g_system->CoreAlloc(size);
    if (!base) throw std::bad_alloc();
  }
  return base;
}

void GiveBack(void* chunk) { g_system->CoreFree(chunk); }

constinit cvSmallBlocks g_small({HeapBlock, GiveBack});

void* Allocate(std::size_t size) {
  if (size == 0) size = 1;
  if (!g_system || !cv_PageBudgetOpen()) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
  }
  if (size <= cvSmallBlocks::kLargest) return g_small.Allocate(size);
  const std::size_t total = size + 16;
  if (total < size) throw std::bad_alloc();
  auto* base = static_cast<unsigned char*>(HeapBlock(total));
  const uint32_t offset = IsHeapBlock(base + 8) ? 8 : 16;
  unsigned char* block = base + offset;
  auto* header = reinterpret_cast<BlockHeader*>(block) - 1;
  header->offset = offset;
  header->run = g_run;
  return block;
}

void Release(void* p) noexcept {
  if (!p || g_small.Release(p)) return;
  if (!IsHeapBlock(p)) {
    std::free(p);
    return;
  }
  const auto* header = reinterpret_cast<const BlockHeader*>(p) - 1;
  // A block of an earlier run: its heap is gone with its arenas.
  if (!g_system || header->run != g_run) return;
  void* base = static_cast<unsigned char*>(p) - header->offset;
  g_system->CoreFree(base);
}

}  // namespace

void cv_AttachMemory(ISystem* system) {
  g_small.Retire();
  g_system = system;
  ++g_run;
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
