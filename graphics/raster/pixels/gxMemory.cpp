// Heap requests of the rasteriser through ISystem slots 29, 30, 32 and 34.
#include "graphics/raster/pixels/gxMemory.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"

namespace {

int g_budget = -1;

// Whether a request may go to the heap (the test budget allows it).
bool Allowed() {
  if (g_budget < 0) return true;
  if (g_budget == 0) return false;
  --g_budget;
  return true;
}

}  // namespace

void gx_SetAllocationBudget(int count) { g_budget = count; }

void* gx_Alloc(size_t size) {
  ISystem* sys = fw_GetSystem();
  if (!sys || !Allowed()) return nullptr;
  return sys->Alloc(size);
}

void* gx_TryAlloc(size_t size) {
  ISystem* sys = fw_GetSystem();
  if (!sys || !Allowed()) return nullptr;
  return sys->TryAlloc(size);
}

void* gx_Realloc(void* block, size_t size) {
  ISystem* sys = fw_GetSystem();
  if (!sys || !Allowed()) return nullptr;
  return sys->Realloc(block, size);
}

void gx_Free(void* block) {
  if (!block) return;
  if (ISystem* sys = fw_GetSystem()) sys->Free(block);
}
