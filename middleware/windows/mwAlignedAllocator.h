// The middleware's block allocator of class id 4138: a singleton over the
// engine heap that hands out blocks in multiples of 16 bytes.
#pragma once

#include <cstddef>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"


class mwAlignedAllocator : public fwObject {
 public:
  static mwAlignedAllocator* GetInstance();
  static mwAlignedAllocator* Instance();
  ~mwAlignedAllocator() override;

  // The singleton counts no references.
  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }

  // A heap block of the size rounded up to a multiple of 16.
  virtual void* Alloc(size_t size);
  virtual void Free(uintptr_t reserved, void* block);
  virtual void Reserved();

  // Sizes whose rounding wraps (0 and the last 15 below the top) give 0,
  // which the heap refuses.
  static size_t RoundedSize(size_t size) { return ((size - 1) & ~size_t(15)) + 16; }

 private:
  mwAlignedAllocator() = default;
};
using mwPointerService = mwAlignedAllocator;
