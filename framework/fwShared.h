// Process-wide slots and the shared context that holds the singletons
// (component manager, middleware heap, application state).
#pragma once

#include <cstddef>
#include <cstdint>

// fwSharedContext: the six words of the shared context (global slot 1).
#include "framework/fwCoreTables.h"

// Slots 1-6, blocks from the process heap, zero-filled. Allocation failure
// returns 0 and leaves the slot empty.
int fw_AllocGlobalSlot(int n, size_t size, void** out);
int fw_GetGlobalSlot(int n, void** out);
void fw_FreeGlobalSlot(int n);

int fw_CreateSharedContext();
int fw_AttachSharedContext(void* block);
void fw_DestroySharedContext();
fwSharedContext* fw_GetSharedContext();

void* fw_AllocSharedManager(size_t size, bool* created);
void* fw_AllocSharedHeap(size_t size, bool* created);
void* fw_AllocSharedAppState(size_t size, bool* created);
