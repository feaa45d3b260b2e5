/*
 * Hands out six zero-filled heap blocks by slot number and uses slot 1 for a context whose words
 * point to the shared memory in other slots. fw_CreateSharedContext or fw_AttachSharedContext has
 * to run first, since the shared allocators return null while slot 1 is empty. They follow the
 * context's block pointer, so a created context serves its own words and an attached one those of
 * the block it was given.
 */
#include "framework/fwShared.h"

#include <cstdlib>

#include "framework/xml/fwXmlReaderTable.h"

namespace {
constexpr int kSlots = 6;
void* g_slots[kSlots + 1] = {};

bool ValidSlot(int n) { return n >= 1 && n <= kSlots; }

// Returns the memory of shared word `word` (1-5) of the block in use,
// allocating it from global slot word + 1 when empty.
void* AllocSharedWord(int word, size_t size, bool* created) {
  if (created) *created = false;
  fwSharedContext* ctx = fw_GetSharedContext();
  if (!ctx || !ctx->block) return nullptr;
  void** words = reinterpret_cast<void**>(ctx->block);
  // A filled word is returned whatever size is asked for, with created left false, so the first
  // caller decides the size.
  if (words[word]) return words[word];
  void* mem = nullptr;
  if (!fw_AllocGlobalSlot(word + 1, size, &mem)) return nullptr;
  words[word] = mem;
  if (created) *created = true;
  return mem;
}
}  // namespace

int fw_AllocGlobalSlot(int n, size_t size, void** out) {
  if (!ValidSlot(n)) return 0;
  if (!g_slots[n]) {
    // calloc(1, 0) may return null, which would read as a failure, so size 0 asks for one byte.
    g_slots[n] = std::calloc(1, size ? size : 1);
    if (!g_slots[n]) {
      if (out) *out = nullptr;
      return 0;
    }
  }
  if (out) *out = g_slots[n];
  return 1;
}

int fw_GetGlobalSlot(int n, void** out) {
  if (!ValidSlot(n) || !g_slots[n]) {
    if (out) *out = nullptr;
    return 0;
  }
  if (out) *out = g_slots[n];
  return 1;
}

void fw_FreeGlobalSlot(int n) {
  if (!ValidSlot(n) || !g_slots[n]) return;
  std::free(g_slots[n]);
  g_slots[n] = nullptr;
}

fwSharedContext* fw_GetSharedContext() { return static_cast<fwSharedContext*>(g_slots[1]); }

int fw_CreateSharedContext() {
  if (g_slots[1]) return 1;
  void* mem = nullptr;
  if (!fw_AllocGlobalSlot(1, sizeof(fwSharedContext), &mem)) return 0;
  auto* ctx = static_cast<fwSharedContext*>(mem);
  *ctx = fwSharedContext{};
  ctx->block = ctx;
  // Word 2: the XML reader's table, for modules that read XML through the
  // library (framework/xml/fwXmlReaderTable.h). It names no slot memory.
  ctx->reserved2 = const_cast<fwXmlReaderTable*>(fw_XmlReaderTable());
  return 1;
}

int fw_AttachSharedContext(void* block) {
  void* mem = nullptr;
  bool existed = g_slots[1] != nullptr;
  if (!fw_AllocGlobalSlot(1, sizeof(fwSharedContext), &mem)) return 0;
  auto* ctx = static_cast<fwSharedContext*>(mem);
  // A context that already exists keeps its other words when its block pointer changes.
  if (!existed) *ctx = fwSharedContext{};
  ctx->block = static_cast<fwSharedContext*>(block);
  return 1;
}

void fw_DestroySharedContext() {
  fwSharedContext* ctx = fw_GetSharedContext();
  if (!ctx) return;
  ctx->reserved2 = nullptr;  // the reader's table, not slot memory
  void** words = reinterpret_cast<void**>(ctx);
  // Word w belongs to slot w + 1, so word 3 frees slot 4. Slot 1 goes last because words points
  // into it.
  for (int w = 1; w <= 5; ++w) {
    if (words[w]) fw_FreeGlobalSlot(w + 1);
  }
  fw_FreeGlobalSlot(1);
}

void* fw_AllocSharedManager(size_t size, bool* created) { return AllocSharedWord(1, size, created); }
void* fw_AllocSharedHeap(size_t size, bool* created) { return AllocSharedWord(3, size, created); }
void* fw_AllocSharedAppState(size_t size, bool* created) { return AllocSharedWord(4, size, created); }
