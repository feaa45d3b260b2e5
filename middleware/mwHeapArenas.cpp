// The engine heap's arenas: the heap's construction, start and release, the
// primary arena and the further ones made on demand, the look-up of a
// block's arena's kind, and the heap's place in the shared block. The
// allocation paths are in mwHeap.cpp, the levels and handlers in
// mwHeapLevels.cpp. Runs on the thread that owns the heap; there are no locks.
#include "middleware/mwHeap.h"

#include <iterator>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwShared.h"
#include "framework/port/fwDebug.h"
#include "framework/port/fwPlatformMemory.h"
#include "middleware/mwHeapInternal.h"

namespace {

// Set by Init and cleared by the destructor. EngineAlloc and EngineFree take no context argument,
// so this is how they reach the heap object.
mwHeap* g_engineHeap = nullptr;

void* EngineAlloc(size_t size) { return g_engineHeap->Alloc(size ? size : 1); }
void EngineFree(void* p) { g_engineHeap->Free(p); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction, start and release.

mwHeap::mwHeap() = default;

// Free needs the arenas that the handler nodes came from, so the nodes go first and the arenas
// second. The engine allocator is reset just when this heap is the installed one; a heap whose
// Init ran later stays in service.
mwHeap::~mwHeap() {
  // Handler nodes came from this heap: give them back first.
  mwHandlerNode* n = m_notifier.head;
  m_notifier.head = nullptr;
  m_notifier.count = 0;
  while (n) {
    mwHandlerNode* next = n->next;
    Free(n);
    n = next;
  }
  ReleaseArena();
  if (g_engineHeap == this) {
    fw_SetEngineAllocator(nullptr, nullptr);
    g_engineHeap = nullptr;
  }
}

// Returns 1 on success and 0 when the primary arena cannot be made. A second call on a heap that
// has its primary arena replaces the limits but keeps the region.
int mwHeap::Init(int64_t arenaSize, int64_t limit, int64_t furtherSize, int64_t reserve) {
  // Negative sizes become 0 and others round up to a multiple of 4, so 1001 gives 1004. The cap
  // leaves room for the later rounding to 16 without wrapping 32 bits.
  auto round4 = [](int64_t v) -> uint32_t {
    if (v < 0) v = 0;
    v = (v + 3) & ~int64_t(3);
    return v > 0xFFFF0000 ? 0xFFFF0000u : uint32_t(v);
  };
  uint32_t size = round4(arenaSize);
  // A limit below 1 means the arena's own size. Headroom is then zero or less once the primary
  // arena exists, so NewArenaSize gives 0 and no further arenas are made.
  m_limit = limit < 1 ? size : round4(limit);
  m_furtherSize = round4(furtherSize);
  m_reserve = round4(reserve);
  m_initialised = true;

  // This heap serves fw_Alloc from now on.
  g_engineHeap = this;
  fw_SetEngineAllocator(&EngineAlloc, &EngineFree);

#ifdef CORVANE_HEAP_MALLOC
  m_poolSize = size;
  m_poolUsed = 0;
  m_arenaBytes = size;
  return 1;
#else
  if (m_primary.base) return 1;
  // The region is rounded to 16 bytes so that runs carved from its top keep
  // their data 8-byte aligned.
  uint32_t regionSize = (size + 15) & ~15u;
  if (regionSize < 4 * kPageSize) return 0;
  auto* region = static_cast<unsigned char*>(fw_Malloc(size_t(regionSize) + HeaderTableBytes(regionSize)));
  if (!region) return 0;
  if (!InitArena(&m_primary, region, regionSize, 0)) {
    fw_PlatformFree(region);
    return 0;
  }
  m_primary.allocation = nullptr;
  return 1;
#endif
}

bool mwHeap::InitArena(mwHeapArena* a, unsigned char* region, uint32_t size, int kind) {
  if (m_arenaCount >= kMaxArenas) return false;
  a->size = size;
  a->base = region;
  a->end = region + size;
  // The caller's block holds HeaderTableBytes(size) behind the region.
  a->headers = region + size;
  uintptr_t b = reinterpret_cast<uintptr_t>(region);
  // The first page starts at the first page boundary that leaves room for the 24-byte record. With
  // 8192-byte pages a region at 0x10010 has its first page at 0x12000, so firstPage is 0x1FF0; a
  // region of 0x10000 bytes there holds 7 whole pages and gets a budget of 3.
  uintptr_t first = (b + sizeof(PageRecord) + kPageSize - 1) & ~uintptr_t(kPageSize - 1);
  uintptr_t last = (b + size) & ~uintptr_t(kPageSize - 1);
  a->firstPage = uint32_t(first - b);
  a->lastPage = last > first ? uint32_t(last - b) : a->firstPage;
  a->pageCount = (a->lastPage - a->firstPage) / kPageSize;
  if (a->firstPage >= size) return false;
  PageRecord* rec = Record(a);
  rec->unit = uint16_t(kPageSize);
  rec->reserved = 0;
  rec->bump = 0;
  rec->initialBudget = int32_t(a->pageCount * 50 / 100);
  rec->budget = rec->initialBudget;
  rec->basePage = a->firstPage;
  rec->freedPages = 0;
  std::fill(std::begin(a->classHeads), std::end(a->classHeads), 0u);
  std::fill(std::begin(a->classTails), std::end(a->classTails), 0u);
  a->pageTop = a->firstPage;
  // Pages grow up from pageTop and runs grow down from gapTop, and the gap between them serves
  // both. Offset 0 can stand for "none" because the page record occupies it.
  a->gapTop = size;
  a->lowestRun = 0;
  a->kind = kind;
  a->next = nullptr;
  a->freeRuns = a->largeFreeRuns = a->freeRunBytes = 0;
  a->bitmap = 0;
  std::fill(std::begin(a->binsUsed), std::end(a->binsUsed), 0u);
  for (auto& row : a->bins) std::fill(std::begin(row), std::end(row), 0u);

  // Chain, table (creation order) and the address-sorted table.
  if (!m_firstArena) {
    m_firstArena = a;
  } else {
    mwHeapArena* t = m_firstArena;
    while (t->next) t = t->next;
    t->next = a;
  }
  m_table[m_arenaCount] = a;
  int pos = m_arenaCount;
  while (pos > 0 && m_sorted[pos - 1]->base > a->base) {
    m_sorted[pos] = m_sorted[pos - 1];
    --pos;
  }
  m_sorted[pos] = a;
  ++m_arenaCount;
  m_arenaBytes += size;

  VgCreatePool(a->base);
  VgNoAccess(a->base + sizeof(PageRecord), size - sizeof(PageRecord));
  return true;
}

// Takes the arena out of the chain and both tables but leaves its memory to the caller. The arena
// must be registered, as the count and the byte total are reduced without a check.
void mwHeap::RemoveArena(mwHeapArena* a) {
  mwHeapArena** link = &m_firstArena;
  while (*link && *link != a) link = &(*link)->next;
  if (*link) *link = a->next;
  int i = 0;
  while (i < m_arenaCount && m_table[i] != a) ++i;
  if (i < m_arenaCount) {
    for (; i + 1 < m_arenaCount; ++i) m_table[i] = m_table[i + 1];
    m_table[m_arenaCount - 1] = nullptr;
  }
  i = 0;
  while (i < m_arenaCount && m_sorted[i] != a) ++i;
  if (i < m_arenaCount) {
    for (; i + 1 < m_arenaCount; ++i) m_sorted[i] = m_sorted[i + 1];
    m_sorted[m_arenaCount - 1] = nullptr;
  }
  --m_arenaCount;
  m_arenaBytes -= a->size;
  VgDestroyPool(a->base);
}

void mwHeap::ReleaseArena() {
#ifndef CORVANE_HEAP_MALLOC
  while (m_arenaCount > 0) {
    mwHeapArena* a = m_table[m_arenaCount - 1];
    RemoveArena(a);
    if (a == &m_primary) {
      fw_PlatformFree(a->base);
      a->base = nullptr;
      a->end = nullptr;
      a->headers = nullptr;
    } else {
      // Read out first, because the descriptor that holds this pointer lies inside the block and
      // is destroyed before the block is freed.
      void* block = a->allocation;
      a->~mwHeapArena();
      fw_PlatformFree(block);
    }
  }
  m_primary.base = nullptr;
  m_primary.end = nullptr;
  m_firstArena = nullptr;
#endif
}

bool mwHeap::HasPrimaryArena() const {
#ifdef CORVANE_HEAP_MALLOC
  return m_initialised && m_poolSize > 0;
#else
  return m_primary.base != nullptr;
#endif
}

// The index follows creation order, and removing an arena moves the later ones down by one.
int mwHeap::ArenaKind(int index) const {
  return (index >= 0 && index < m_arenaCount) ? m_table[index]->kind : -1;
}

// The constructor runs just for the call that obtained the shared memory; later calls return the
// same object. Init is a separate step for the caller.
mwHeap* mw_GetHeap() {
  bool created = false;
  void* mem = fw_AllocSharedHeap(sizeof(mwHeap), &created);
  if (!mem) return nullptr;
  if (created) return new (mem) mwHeap();
  return static_cast<mwHeap*>(mem);
}

void mw_DestroyHeap() {
  fwSharedContext* ctx = fw_GetSharedContext();
  if (!ctx || !ctx->block || !ctx->block->heap) return;
  static_cast<mwHeap*>(ctx->block->heap)->~mwHeap();
  ctx->block->heap = nullptr;
  fw_FreeGlobalSlot(4);
}

// ---------------------------------------------------------------------------
// Further arenas.

uint32_t mwHeap::NewArenaSize() const {
  if (m_furtherSize == 0 || m_arenaCount >= kMaxArenas || !m_primary.base) return 0;
  int64_t h = Headroom();
  if (h < 1) return 0;
  int64_t allowance = Allowance();
  // A further arena must fit whole into both figures. With 4 MiB arenas, 6 MiB of headroom and an
  // 8 MiB reserve, the allowance is 6 - 8 + 5 = 3 MiB, so the answer is 0.
  if (h < int64_t(m_furtherSize) || allowance < int64_t(m_furtherSize)) return 0;
  return m_furtherSize;
}

mwHeapArena* mwHeap::CreateArena(int kind, uint64_t request) {
#ifdef CORVANE_HEAP_MALLOC
  (void)kind;
  (void)request;
  return nullptr;
#else
  // Rounded down, where Init rounds up, so that the arena cannot exceed the headroom just tested.
  uint32_t size = NewArenaSize() & ~15u;
  if (size < 4 * kPageSize || request > size) return nullptr;
  size_t descriptor = (sizeof(mwHeapArena) + 15) & ~size_t(15);
  auto* block = static_cast<unsigned char*>(fw_Malloc(descriptor + size + HeaderTableBytes(size)));
  if (!block) return nullptr;
  auto* a = new (block) mwHeapArena();
  if (!InitArena(a, block + descriptor, size, kind)) {
    a->~mwHeapArena();
    fw_PlatformFree(block);
    return nullptr;
  }
  // ReleaseArena frees this address and not the base, which lies behind the descriptor.
  a->allocation = block;
  return a;
#endif
}
