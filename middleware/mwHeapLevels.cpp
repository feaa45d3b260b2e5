// The engine heap's levels: the platform fall-back, the free-byte accounting,
// the memory levels and their bounds, the handlers told of a level change
// and the status report. Runs on the thread that owns the heap.
#include "middleware/mwHeap.h"

#include "framework/port/fwDebug.h"
#include "framework/port/fwPlatformMemory.h"
#include "middleware/mwHeapInternal.h"

namespace {

// The more bytes are free, the higher the level, and there is no level 2 here. 1048575 gives level
// 0, 1048576 gives level 1 and 2097152 gives level 4.
int LevelOf(int64_t x) {
  if (x < kLevel0Below) return MW_MEMORY_LEVEL_0;
  if (x < kLevel1Below) return MW_MEMORY_LEVEL_1;
  if (x < kLevel3Below) return MW_MEMORY_LEVEL_3;
  return MW_MEMORY_LEVEL_4;
}

int LogSize(size_t size) { return size > size_t(INT_MAX) ? INT_MAX : int(size); }

// Negative values keep their two's complement bits, so -1 becomes 0xFFFFFFFF and a reader has to
// cast back to a signed type to see it. Values beyond either end saturate.
uint32_t Clamp32(int64_t v) {
  if (v < INT32_MIN) v = INT32_MIN;
  if (v > UINT32_MAX) v = UINT32_MAX;
  return uint32_t(v);
}
}  // namespace

// ---------------------------------------------------------------------------
// Platform fall-back, levels and handlers.

void mwHeap::LogMayFail(size_t size) { fw_PlatformPrintf("[g]AllocationMayFail=%d\n", LogSize(size)); }

// The step after the arenas: it marks memory as low, lets the handlers free something, tries the
// arenas once more and then asks the platform. Null means that the platform refused too.
void* mwHeap::AllocFromPlatform(size_t size) {
  m_memoryLow = 1;
  fw_PlatformPrintf("[g]AllocationWillFail=%d\n", LogSize(size));
  if (!m_notifier.suppress && !m_notifier.busy) {
    // NotifyMemoryEvent returns 0 while the fall-back is still the last code sent, so a series of
    // fall-backs tells the handlers once and then goes straight to fw_Malloc.
    if (NotifyMemoryEvent(MW_MEMORY_FALLBACK) && size >= 1) {
      // The handlers may have made room.
      if (void* p = AllocArenaPath(size)) return p;
    }
  }
  void* p = fw_Malloc(size);
  if (!p) return nullptr;
  fw_PlatformSetBlockFlags(p, kCountedFlag);
  m_platformBytes += size;
  // Runs after the bytes are counted, so that the check sees this block; true keeps m_taken as it
  // is.
  AllocationCheck(true);
  return p;
}

int64_t mwHeap::Headroom() const {
  return int64_t(m_limit) - int64_t(m_platformBytes) - int64_t(m_arenaBytes);
}

// The part of the reserve above 5 MiB is held back from the headroom. With 6 MiB of headroom a
// reserve of 8 MiB leaves 3 MiB, while one of 2 MiB changes nothing because the minimum caps the
// result.
int64_t mwHeap::Allowance() const {
  int64_t h = Headroom();
  return std::min(h, h - int64_t(m_reserve) + 0x500000);
}

// Can be negative. An arena counts its space from the first page to the gap top, less the pages in
// use, plus its free runs: firstPage 8192, gapTop 65536, one page in use and 2048 bytes of free
// runs give 51200. Free blocks inside partly used pages are not counted.
int64_t mwHeap::FreeBytes() const {
  int64_t f = 0;
#ifdef CORVANE_HEAP_MALLOC
  f = int64_t(m_poolSize) - int64_t(m_poolUsed);
#else
  for (const mwHeapArena* a = m_firstArena; a; a = a->next) {
    const PageRecord* rec = Record(a);
    f += int64_t(a->gapTop) - int64_t(a->firstPage) -
         int64_t(kPageSize) * (int64_t(rec->initialBudget) - int64_t(rec->budget)) + int64_t(a->freeRunBytes);
  }
#endif
  f -= int64_t(m_platformBytes);
  // Bytes over the limit are taken off on top of the platform bytes. Arenas of 60 MiB, 10 MiB from
  // the platform and a limit of 64 MiB lower the result by 10 + 6 MiB.
  int64_t excess = int64_t(m_arenaBytes) + int64_t(m_platformBytes) - int64_t(m_limit);
  if (excess > 0) f -= excess;
  return f;
}

// AllocationCheck compares with the lower bound and ReleaseCheck with the upper one, which lies 64
// KiB above the next level's threshold. Level 1 is thus left upwards above 1638400 bytes and not
// at 1572864, which stops small changes near a threshold from flipping the level.
void mwHeap::SetBounds(int level) {
  switch (level) {
    case MW_MEMORY_LEVEL_0:
      m_lowerBound = INT32_MIN + 1;
      m_upperBound = 0x100000 + 0x10000;
      break;
    case MW_MEMORY_LEVEL_1:
      m_lowerBound = 0x100000;
      m_upperBound = 0x180000 + 0x10000;
      break;
    case MW_MEMORY_LEVEL_3:
      m_lowerBound = 0x180000;
      m_upperBound = 0x200000 + 0x10000;
      break;
    default:
      m_lowerBound = 0x200000;
      m_upperBound = 0x7FFFFFFF;
      break;
  }
}

void mwHeap::LevelNotification(int64_t x) {
  // ReleaseCheck is calling the handlers and will set the bounds itself, so an allocation made by
  // a handler must not change them here.
  if (m_checkBusy) return;
  int level = LevelOf(x);
  if (!m_notifier.suppress && !m_notifier.busy) {
    if (NotifyMemoryEvent(level)) m_memoryLow = 1;
  }
  // The bounds move even when the handlers were not told, so the next check measures from the new
  // level.
  SetBounds(level);
}

void mwHeap::AllocationCheck(bool afterFallback) {
#ifdef CORVANE_HEAP_MALLOC
  int64_t x = int64_t(m_poolSize) - int64_t(m_poolUsed) - int64_t(m_platformBytes);
#else
  // A cheap estimate from the primary arena; the walk over the arenas in FreeBytes is made just
  // when this falls below the bound.
  int64_t x = int64_t(m_primary.freeRunBytes) + int64_t(Gap(&m_primary)) - int64_t(m_platformBytes);
#endif
  if (x < kLevel3Below && x < m_lowerBound) {
    int64_t f = FreeBytes();
    // While a further arena can still be made, a low figure is not reported as a level change.
    if (f < m_lowerBound && NewArenaSize() == 0) LevelNotification(f);
  }
  if (!afterFallback) m_taken = 0;
}

void mwHeap::ReleaseCheck() {
  if (m_checkBusy) return;
  int64_t f = FreeBytes();
  // Level 4 has no upper bound.
  if (f >= kLevel0Below && f > m_upperBound && m_upperBound != 0x7FFFFFFF) {
    m_checkBusy = 1;
    // The level on the way up also counts what the heap may still claim. At level 0, 1.2 MiB free
    // passes the upper bound of 1.0625 MiB; an allowance of 1 MiB makes it 2.2 MiB, which is level
    // 4.
    int64_t fa = f + Allowance();
    NotifyMemoryEvent(LevelOf(fa));
    m_checkBusy = 0;
    m_memoryLow = fa < kLevel3Below ? 1 : 0;
    SetBounds(LevelOf(fa));
  }
}

// Returns 1 when the handler list was walked, even an empty one, and 0 for a repeated code or a
// call from inside a handler.
int mwHeap::NotifyMemoryEvent(int code) {
  if (code == m_notifier.lastCode || m_notifier.busy) return 0;
  m_notifier.busy = 1;
  m_notifier.lastCode = code;
  // The next pointer is read after the handler returns. Removal during the walk just marks a node,
  // so it stays readable, and a handler added meanwhile is appended and gets this code too.
  for (mwHandlerNode* n = m_notifier.head; n; n = n->next) {
    if (!n->removed) n->function(n->context, code);
  }
  m_notifier.busy = 0;
  // Nodes removed by a handler while the list was being walked are freed now.
  mwHandlerNode** link = &m_notifier.head;
  while (*link) {
    mwHandlerNode* n = *link;
    if (n->removed) {
      *link = n->next;
      Free(n);
    } else {
      link = &n->next;
    }
  }
  return 1;
}

// Handlers are called in the order they were added. The same pair added twice is called twice.
fwResult mwHeap::AddMemoryHandler(mwMemoryHandler handler, void* context) {
  if (!handler) return MW_OK;
  auto* node = static_cast<mwHandlerNode*>(Alloc(sizeof(mwHandlerNode)));
  if (!node) return MW_FAIL;
  node->context = context;
  node->function = handler;
  node->next = nullptr;
  node->removed = 0;
  mwHandlerNode** link = &m_notifier.head;
  while (*link) link = &(*link)->next;
  *link = node;
  ++m_notifier.count;
  return MW_OK;
}

// Function and context must both match, and one call removes one entry. An unknown pair also
// returns MW_OK.
fwResult mwHeap::RemoveMemoryHandler(mwMemoryHandler handler, void* context) {
  if (!handler) return MW_OK;
  for (mwHandlerNode** link = &m_notifier.head; *link; link = &(*link)->next) {
    mwHandlerNode* n = *link;
    if (n->removed || n->function != handler || n->context != context) continue;
    --m_notifier.count;
    if (m_notifier.busy) {
      // The list is being walked: unlink it once the walk is over.
      n->removed = 1;
    } else {
      *link = n->next;
      Free(n);
    }
    break;
  }
  return MW_OK;
}

void mwHeap::GetStatus(mwMemoryStatus* status) {
  if (!status) return;
  int64_t f = FreeBytes();
  int64_t h = Headroom();
  status->freeBytes = Clamp32(f);
  status->limit = m_limit;
  status->arenaBytes = Clamp32(int64_t(m_arenaBytes));
  // FreeBytes has already lost the platform bytes, so this figure includes them: 10 MiB used in
  // the arenas and 4 MiB from the platform show as 14 MiB while the limit is kept.
  status->usedBytes = Clamp32(int64_t(m_arenaBytes) - f);
  status->availableBytes = Clamp32(std::max<int64_t>(0, f + std::max<int64_t>(0, h)));
  status->platformBytes = Clamp32(int64_t(m_platformBytes));
  status->lastEvent = uint32_t(m_notifier.lastCode);
}

// ---------------------------------------------------------------------------
// Consistency walk (tests).

bool mwHeap::Validate() const {
#ifdef CORVANE_HEAP_MALLOC
  return true;
#else
  for (int i = 0; i < m_arenaCount; ++i) {
    const mwHeapArena* a = m_table[i];
    const PageRecord* rec = Record(a);
    if (a->pageTop > a->gapTop || a->gapTop > a->size) return false;
    if ((a->pageTop - a->firstPage) % kPageSize) return false;
    // Runs: contiguous from the gap top to the region end.
    uint32_t off = a->lowestRun;
    uint32_t expect = a->gapTop;
    uint32_t prev = 0;
    bool prevFree = false;
    uint32_t freeRuns = 0, freeBytes = 0, large = 0;
    if (off && off != a->gapTop) return false;
    while (off) {
      const RunHeader* r = At<RunHeader>(a, off);
      // Runs must touch: a run at offset 49152 with 984 usable bytes and its 40-byte header puts
      // the next one at 50176.
      if (off != expect || r->lower != prev) return false;
      if ((reinterpret_cast<uintptr_t>(r) + kRunHeader) % 8) return false;
      if (r->sizeWord != off + kRunHeader - 4 || Load32(a->base + off + kRunHeader - 4) != r->size) return false;
      if (r->size & 7u) return false;
      bool free = !r->inUse;
      if (free) {
        // The lowest run may not be free, since that space belongs to the gap, and two free runs
        // may not be neighbours.
        if (prev == 0 || prevFree || !r->binLink) return false;
        ++freeRuns;
        freeBytes += r->size;
        if (r->size >= kRunPage) ++large;
      } else if (r->binLink) {
        return false;
      }
      prevFree = free;
      prev = off;
      expect = off + kRunHeader + r->size;
      off = r->upper;
    }
    if (expect != a->size) return false;
    if (freeRuns != a->freeRuns || freeBytes != a->freeRunBytes || large != a->largeFreeRuns) return false;
    // Bins hold exactly the free runs.
    uint32_t binned = 0;
    for (int q = 0; q < kBinPositions; ++q) {
      for (int s = 0; s < kBinSizes; ++s) {
        bool used = (a->binsUsed[q] & BucketBit(s)) != 0;
        if (used != (a->bins[q][s] != 0)) return false;
        // The check goes one way: a filled bin needs its bit in the bitmap, but a bit left set for
        // an empty bin is accepted.
        if (used && !(a->bitmap & BucketBit(s))) return false;
        uint32_t link = 1;
        for (uint32_t o = a->bins[q][s]; o;) {
          const RunHeader* r = At<RunHeader>(a, o);
          if (r->inUse || r->binLink != link || r->posBucket != uint32_t(q) || r->sizeBucket != uint32_t(s)) return false;
          ++binned;
          link = o;
          o = r->nextInBin;
        }
      }
    }
    if (binned != freeRuns) return false;
    // Freed pages of the page area.
    int32_t freedCount = 0;
    for (uint32_t o = rec->freedPages; o; o = AreaHeader(a, o)->next) {
      if (o < a->firstPage || o >= a->pageTop || (o - a->firstPage) % kPageSize) return false;
      if (++freedCount > int32_t(a->pageCount)) return false;
    }
    int32_t areaPages = int32_t((a->pageTop - a->firstPage) / kPageSize);
    if (rec->initialBudget - rec->budget != areaPages - freedCount) return false;
    // Class lists: pages with free blocks, each list doubly linked.
    for (int c = 0; c < kClassCount; ++c) {
      uint32_t link = 1;
      for (uint32_t o = a->classHeads[c]; o;) {
        const PageHeader* pg = HeaderAt(a, o);
        if (pg->cls != c || pg->listLink != link || pg->self != o) return false;
        // A listed page is partly used: a full page is off its list, and a wholly free one may not
        // stay on it.
        if (pg->freeCount == 0 || pg->freeCount >= pg->total) return false;
        // Free blocks: the free list plus the never-used tail.
        uint32_t listed = 0;
        for (uint32_t b = pg->freeHead; b;) {
          if (++listed > pg->total) return false;
          const unsigned char* p = a->base + b;
          VgDefined(p, 4);
          uint32_t nextFree = Load32(p);
          VgNoAccess(p, 4);
          b = nextFree;
        }
        // With total 8, stride 1016 and bump 3048, three blocks have been handed out at some time
        // and five are untouched; two on the free list then require a freeCount of 7.
        uint32_t untouched = pg->total - pg->bump / pg->stride;
        if (listed + untouched != pg->freeCount) return false;
        link = o;
        o = pg->next;
      }
      // link is the last page's offset (1 for an empty list).
      if (a->classTails[c] != (link == 1 ? 0 : link)) return false;
    }
  }
  return true;
#endif
}
