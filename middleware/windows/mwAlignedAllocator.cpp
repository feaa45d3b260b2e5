/*
 * Makes the one allocator on first request and passes blocks through to the heap, which is looked
 * up on each call; without a heap, Alloc gives null and Free does nothing.
 */
#include "middleware/windows/mwAlignedAllocator.h"

#include <new>

#include "middleware/mwHeap.h"

namespace {
mwAlignedAllocator* g_instance = nullptr;
}

mwAlignedAllocator* mwAlignedAllocator::GetInstance() {
  if (!g_instance) g_instance = new (std::nothrow) mwAlignedAllocator();
  return g_instance;
}

mwAlignedAllocator* mwAlignedAllocator::Instance() { return g_instance; }

mwAlignedAllocator::~mwAlignedAllocator() {
  if (g_instance == this) g_instance = nullptr;
}

void* mwAlignedAllocator::Alloc(size_t size) {
  mwHeap* heap = mw_GetHeap();
  // 16 stays 16, while 20 becomes (19 & ~15) + 16 = 32.
  return heap ? heap->Alloc(RoundedSize(size)) : nullptr;
}

void mwAlignedAllocator::Free(uintptr_t, void* block) {
  if (!block) return;
  if (mwHeap* heap = mw_GetHeap()) heap->Free(block);
}

void mwAlignedAllocator::Reserved() {}
