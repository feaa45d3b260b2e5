// The engine allocator. Every engine block comes from here; once the
// middleware heap is up it serves these calls, before that (and for blocks it
// cannot serve) the platform allocator does. The heap's blocks are 8-byte
// aligned (enough for every object of up to 8-byte alignment), the platform
// allocator's 16.
#pragma once

#include <cstddef>

void* fw_Alloc(size_t size);
void fw_Free(void* p);
// Like fw_Alloc, zero-filled.
void* fw_AllocZero(size_t size);

// Installs the allocator that serves fw_Alloc/fw_Free (the middleware heap
// registers itself at its start and removes itself with nullptrs). A block is
// always returned to the allocator that gave it: the free function must
// accept blocks of the platform allocator too.
typedef void* (*fwAllocFn)(size_t size);
typedef void (*fwFreeFn)(void* p);
void fw_SetEngineAllocator(fwAllocFn alloc, fwFreeFn free);
