// The rasteriser's road to the engine heap: every block of subsystem 6 comes
// through the system interface (Alloc, TryAlloc, Realloc, Free). Without a
// started middleware there is no heap and every request fails. UI thread.
#pragma once

#include <cstddef>

void* gx_Alloc(size_t size);
// From the heap's own pools only (no platform fall-back).
void* gx_TryAlloc(size_t size);
// Keeps the contents up to the smaller size; null (the old block still
// valid) when the heap refuses.
void* gx_Realloc(void* block, size_t size);
void gx_Free(void* block);

// Test hook: the next `count` requests succeed, every later one fails, until
// called again with a negative count (no limit).
void gx_SetAllocationBudget(int count);
