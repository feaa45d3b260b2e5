// The engine heap's allocation paths: pages and blocks of the size classes,
// runs, the allocator interface (alloc, free, resize, sizes, checks) and
// aligned blocks. Arenas are made in mwHeapArenas.cpp, levels and handlers
// live in mwHeapLevels.cpp. Runs on the thread that owns the heap.
#include "middleware/mwHeap.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <iterator>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwShared.h"
#include "framework/port/fwDebug.h"
#include "framework/port/fwPlatformMemory.h"
#include "middleware/mwHeapInternal.h"

// ---------------------------------------------------------------------------
// Finding a block's arena.

mwHeapArena* mwHeap::FindArena(const void* p) const {
  // The primary arena is compared first, without a search. The others are found by bisection,
  // which relies on m_sorted being ordered by address and on arenas not overlapping. A range
  // includes its base and excludes its end.
  auto* c = static_cast<const unsigned char*>(p);
  if (c >= m_primary.base && c < m_primary.end) return const_cast<mwHeapArena*>(&m_primary);
  int lo = 0, hi = m_arenaCount;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    mwHeapArena* a = m_sorted[mid];
    if (c < a->base) {
      hi = mid;
    } else if (c >= a->end) {
      lo = mid + 1;
    } else {
      return a;
    }
  }
  return nullptr;
}

bool mwHeap::OwnsBlock(const void* block) const {
  if (!block) return false;
#ifdef CORVANE_HEAP_MALLOC
  // In this build pool blocks come from the platform allocator, so ownership is a flag on the
  // block and not an address range.
  return (fw_PlatformBlockFlags(block) & kPoolFlag) != 0;
#else
  return FindArena(block) != nullptr;
#endif
}

// ---------------------------------------------------------------------------
// Pages and blocks.

void mwHeap::FormatPage(mwHeapArena* a, PageHeader* pg, uint32_t pageOff, int cls, bool runPage) {
  VgNoAccess(a->base + pageOff, runPage ? kRunPage : kPageSize);
  if (runPage) VgInternal(pg, kPageHeader);
  uint32_t size = kClasses.size[cls];
  pg->cls = uint16_t(cls);
  // On a run page a back word stands in front of the block, so the stride exceeds the class size.
  // TakeBlock recognises run pages by that difference.
  pg->stride = uint16_t(runPage ? size + kRunBackWord : size);
  // No free list is threaded through a new page. Its blocks are cut one after another by advancing
  // bump, so their memory stays untouched until it is handed out.
  pg->bump = 0;
  pg->total = runPage ? kClasses.perRunPage[cls] : kClasses.perPage[cls];
  pg->freeCount = pg->total;
  pg->reserved = 0;
  pg->first = pageOff + kPageHeader + (runPage ? kRunBackWord : 0);
  pg->freeHead = 0;
  pg->self = pageOff;
  LinkClassPage(a, pg, pageOff);
}

// Takes one block from a page that has at least one free. Freed blocks are reused before fresh
// ones are cut; the first four bytes of a freed block hold the offset of the next, with 0 as the
// end of the list.
void* mwHeap::TakeBlock(mwHeapArena* a, PageHeader* pg) {
  if (pg->freeCount == 1) {
    // The last free block: the page becomes full and leaves its list.
    UnlinkClassPage(a, pg);
    pg->next = 0;
  }
  unsigned char* b;
  if (pg->freeHead) {
    b = a->base + pg->freeHead;
    VgDefined(b, 4);
    pg->freeHead = Load32(b);
  } else {
    b = a->base + pg->first + pg->bump;
    pg->bump = uint16_t(pg->bump + pg->stride);
    // Only blocks of run pages get a back word: the page's offset with bit 0 set, which
    // FreeInArena and GetBlockSize read to find the page. It is written when the block is first
    // cut and stays valid through later reuse.
    if (pg->stride != kClasses.size[pg->cls]) {
      VgInternal(b - kRunBackWord, kRunBackWord);
      Store32(b - 8, 0);
      Store32(b - 4, pg->self | 1u);
    }
  }
  --pg->freeCount;
  VgAlloc(a->base, b, kClasses.size[pg->cls]);
  return b;
}

// Opens a page in the page area. It checks no limits itself: the callers have made sure that there
// is a freed page, or budget and enough gap for a new one.
mwHeap::PageHeader* mwHeap::NewAreaPage(mwHeapArena* a, int cls) {
  PageRecord* rec = Record(a);
  uint32_t off;
  if (rec->freedPages) {
    off = rec->freedPages;
    rec->freedPages = AreaHeader(a, off)->next;
  } else {
    // Pages grow upwards from firstPage while RunAlloc moves gapTop downwards, and both take their
    // space from the gap between them. An offset below pageTop therefore belongs to a page, one
    // above it to a run.
    off = a->pageTop;
    a->pageTop += kPageSize;
    rec->bump = a->pageTop - a->firstPage;
  }
  // Charged for reused pages as well, since FreeInArena gives the budget back when a page empties.
  // CheckPointer relies on this to see that no page is in use.
  --rec->budget;
  PageHeader* pg = AreaHeader(a, off);
  FormatPage(a, pg, off, cls, false);
  m_taken = 1;
  return pg;
}

mwHeap::PageHeader* mwHeap::NewRunPage(mwHeapArena* a, int cls) {
  void* user = RunAlloc(a, kRunPage);
  if (!user) return nullptr;
  // RunAlloc clears this mark, so it is set afterwards. AlignedRunAlloc uses it to tell a page
  // from a user's block when it enlarges a run in place.
  reinterpret_cast<RunHeader*>(static_cast<unsigned char*>(user) - kRunHeader)->runPage = 1;
  auto* pg = static_cast<PageHeader*>(user);
  FormatPage(a, pg, OffsetOf(a, pg), cls, true);
  return pg;
}

bool mwHeap::ArenaQualifiesForSmall(const mwHeapArena* a, int cls) const {
  return Record(a)->freedPages || a->largeFreeRuns > 0 || a->classHeads[cls] || Gap(a) > kRunPageGap;
}

bool mwHeap::ArenaHasRunRoom(const mwHeapArena* a, uint32_t r) const {
  if (Gap(a) > r) return true;
  // Bucket 0 is the top bit of the bitmap. For r = 5000 the size rounds up to 5120, which gives
  // bucket 2, and the mask 0x3FFFFFFF leaves out buckets 0 and 1. The last bucket takes all larger
  // sizes. A set bit is only a hint, so callers must still expect the allocation to fail.
  uint32_t bucket = ((((r - 1) & ~255u) + 256) / 2048);
  if (bucket > 31) bucket = 31;
  return (a->bitmap & (0xFFFFFFFFu >> bucket)) != 0;
}

void* mwHeap::SmallFromPrimary(uint32_t r, int cls) {
  mwHeapArena* a = &m_primary;
  // Cheapest source first: a page of the class with a free block, then a page from the primary's
  // page area, and only then the other arenas.
  if (uint32_t head = a->classHeads[cls]) return TakeBlock(a, HeaderAt(a, head));
  PageRecord* rec = Record(a);
  if ((Gap(a) > kBigPageGap && rec->budget > 0) || rec->freedPages) return TakeBlock(a, NewAreaPage(a, cls));
  // Another arena of the same kind with a page, a freed page, a large free
  // run or room in its gap; else a new arena.
  mwHeapArena* found = nullptr;
  for (int i = 0; i < m_arenaCount && !found; ++i) {
    mwHeapArena* t = m_table[i];
    if (t->kind == a->kind && ArenaQualifiesForSmall(t, cls)) found = t;
  }
  if (!found) found = CreateArena(a->kind, r);
  if (!found) return nullptr;
  // This may still answer null, because qualifying is no promise of space; Alloc then turns to the
  // platform.
  return AllocInArena(found, r);
}

// Serves an already rounded request from this arena alone. Sizes above kSmallMax become runs, the
// others blocks of a class page.
void* mwHeap::AllocInArena(mwHeapArena* a, uint32_t r) {
  if (r > kSmallMax) {
    void* p = RunAlloc(a, r);
    if (p) VgAlloc(a->base, p, Load32(static_cast<unsigned char*>(p) - 4));
    return p;
  }
  int cls = ClassOf(r);
  if (uint32_t head = a->classHeads[cls]) return TakeBlock(a, HeaderAt(a, head));
  PageRecord* rec = Record(a);
  PageHeader* pg;
  // When the page area has no budget or the gap is short, the page is taken as a run instead,
  // which can also come out of a binned free run.
  if ((Gap(a) >= kSmallGap && rec->budget > 0) || rec->freedPages) {
    pg = NewAreaPage(a, cls);
  } else {
    pg = NewRunPage(a, cls);
  }
  return pg ? TakeBlock(a, pg) : nullptr;
}

// ---------------------------------------------------------------------------
// Runs.

void mwHeap::BinRun(mwHeapArena* a, RunHeader* run) {
  uint32_t off = OffsetOf(a, run);
  uint32_t endOff = off + kRunHeader + run->size;
  // Free runs are binned by where they end, in steps of 256 KiB, and by size. An end offset of
  // 600000 gives position 2, unless the last position is lower.
  int q = int(std::min<uint32_t>(endOff >> 18, kBinPositions - 1));
  int s = SizeBucket(run->size);
  run->inUse = 0;
  run->runPage = 0;
  // UnbinRun finds the bin through these two stored values, but it subtracts the current size from
  // the totals. A run must therefore leave its bin before its size changes.
  run->posBucket = uint32_t(q);
  run->sizeBucket = uint32_t(s);
  uint32_t head = a->bins[q][s];
  run->nextInBin = head;
  if (head) At<RunHeader>(a, head)->binLink = off;
  // binLink is 0 for a run outside the bins, 1 for the first of its bin, and otherwise the offset
  // of the run before it.
  run->binLink = 1;
  a->bins[q][s] = off;
  a->binsUsed[q] |= BucketBit(s);
  a->bitmap |= BucketBit(s);
  ++a->freeRuns;
  a->freeRunBytes += run->size;
  if (run->size >= kRunPage) ++a->largeFreeRuns;
}

void mwHeap::UnbinRun(mwHeapArena* a, RunHeader* run) {
  if (!run->binLink) return;
  int q = int(run->posBucket);
  int s = int(run->sizeBucket);
  if (run->binLink == 1) {
    a->bins[q][s] = run->nextInBin;
    // Only the position's own mask is cleared. The arena-wide bitmap may keep a bit for a size
    // that no longer has a run, until a failed search in RunAlloc clears it.
    if (!run->nextInBin) a->binsUsed[q] &= ~BucketBit(s);
  } else {
    At<RunHeader>(a, run->binLink)->nextInBin = run->nextInBin;
  }
  if (run->nextInBin) At<RunHeader>(a, run->nextInBin)->binLink = run->binLink;
  run->binLink = 0;
  run->nextInBin = 0;
  --a->freeRuns;
  a->freeRunBytes -= run->size;
  if (run->size >= kRunPage) --a->largeFreeRuns;
}

// Takes a run of at least r bytes (r rounded to 8) and answers its data, or
// null. The caller tells memcheck about user runs.
void* mwHeap::RunAlloc(mwHeapArena* a, uint32_t r) {
  uint32_t total = RunTotal(r);
  if (total > a->size) return nullptr;
  RunHeader* run = nullptr;
  // Skips the search when all free runs together could not hold the request.
  if (a->freeRuns && r <= a->freeRunBytes) {
    int s = SizeBucket(r);
    run = FindBinnedRun(a, s, [r](const RunHeader* t) { return t->size >= r; });
    // Buckets above s hold no run (any of theirs would have fitted).
    if (!run && s < 31) a->bitmap &= ~(0xFFFFFFFFu >> (s + 1));
  }
  if (run) {
    UnbinRun(a, run);
    // A smaller surplus is not split off: the block keeps the whole run, and GetBlockSize reports
    // the larger size.
    if (run->size > total + kSplitSlack) {
      // The run keeps its lower part, free; the top part is the new run.
      uint32_t endOff = OffsetOf(a, run) + kRunHeader + run->size;
      auto* top = At<RunHeader>(a, endOff - total);
      VgInternal(top, kRunHeader);
      top->size = total - kRunHeader;
      top->sizeWord = OffsetOf(a, &top->size);
      top->lower = OffsetOf(a, run);
      top->upper = run->upper;
      if (run->upper) At<RunHeader>(a, run->upper)->lower = OffsetOf(a, top);
      run->upper = OffsetOf(a, top);
      top->binLink = top->nextInBin = 0;
      top->posBucket = top->sizeBucket = 0;
      top->runPage = 0;
      // Sizes exclude the run's own header, while total includes the header of the new run, so
      // subtracting total leaves the exact payload of the lower part. BinRun then files it under
      // its new size.
      run->size -= total;
      BinRun(a, run);
      run = top;
    }
  } else {
    // No binned run fits, so the run is cut from the top of the gap and becomes the lowest one.
    // Its lower link of 0 marks that.
    if (Gap(a) < total) return nullptr;
    a->gapTop -= total;
    run = At<RunHeader>(a, a->gapTop);
    VgInternal(run, kRunHeader);
    run->size = total - kRunHeader;
    run->sizeWord = OffsetOf(a, &run->size);
    run->lower = 0;
    run->upper = a->lowestRun;
    if (a->lowestRun) At<RunHeader>(a, a->lowestRun)->lower = a->gapTop;
    a->lowestRun = a->gapTop;
    run->binLink = run->nextInBin = 0;
    run->posBucket = run->sizeBucket = 0;
    run->runPage = 0;
  }
  run->inUse = 1;
  run->runPage = 0;
  m_taken = 1;
  return reinterpret_cast<unsigned char*>(run) + kRunHeader;
}

// Returns a run and merges it with free neighbours, so that free runs do not end up side by side.
// The upper neighbour is merged first; if the run is the lowest, both then go back to the gap
// together.
void mwHeap::FreeRun(mwHeapArena* a, RunHeader* run) {
  if (run->upper) {
    RunHeader* up = At<RunHeader>(a, run->upper);
    if (!up->inUse) {
      UnbinRun(a, up);
      // The absorbed header turns into payload, hence the extra kRunHeader.
      run->size += up->size + kRunHeader;
      run->upper = up->upper;
      if (up->upper) At<RunHeader>(a, up->upper)->lower = OffsetOf(a, run);
      VgNoAccess(up, kRunHeader);
    }
  }
  if (!run->lower) {
    // The lowest run: its space goes back to the gap.
    a->gapTop = OffsetOf(a, run) + kRunHeader + run->size;
    // When no run is left this becomes 0 and gapTop is back at the arena's size, the state in
    // which CheckPointer may give the arena back.
    a->lowestRun = run->upper;
    if (run->upper) At<RunHeader>(a, run->upper)->lower = 0;
    VgNoAccess(run, kRunHeader);
    return;
  }
  RunHeader* low = At<RunHeader>(a, run->lower);
  if (!low->inUse) {
    // The lower run leaves its bin while its old size still stands, and BinRun below files the
    // merged run anew.
    UnbinRun(a, low);
    low->size += run->size + kRunHeader;
    low->upper = run->upper;
    if (run->upper) At<RunHeader>(a, run->upper)->lower = OffsetOf(a, low);
    VgNoAccess(run, kRunHeader);
    run = low;
  }
  run->inUse = 0;
  BinRun(a, run);
}

void* mwHeap::RunFromChosenArena(mwHeapArena* start, uint32_t r) {
  int first = 0;
  while (first < m_arenaCount && m_table[first] != start) ++first;
  // Above kRunDirect only the starting arena is tried before a new one is made. Smaller requests
  // also try the arenas of the same kind that follow it in the table.
  if (r > kRunDirect) {
    if (void* p = AllocInArena(start, r)) return p;
  } else {
    for (int i = first; i < m_arenaCount; ++i) {
      mwHeapArena* a = m_table[i];
      if (a->kind != start->kind || !ArenaHasRunRoom(a, r)) continue;
      if (void* p = AllocInArena(a, r)) return p;
    }
  }
  if (mwHeapArena* a = CreateArena(start->kind, r)) return AllocInArena(a, r);
  return nullptr;
}

// ---------------------------------------------------------------------------
// The allocator interface.

void* mwHeap::AllocArenaPath(size_t size) {
#ifdef CORVANE_HEAP_MALLOC
  // Testing size alone first keeps the sum in the last test from wrapping for a huge request.
  if (!m_initialised || size > m_poolSize || m_poolUsed + size > m_poolSize) return nullptr;
  void* p = fw_Malloc(size);
  if (!p) return nullptr;
  // The flag makes OwnsBlock recognise the block and lets FreePlatformBlock take it off the pool's
  // count.
  fw_PlatformSetBlockFlags(p, kPoolFlag);
  m_poolUsed += size;
  m_taken = 1;
  return p;
#else
  if (!m_primary.base || size == 0 || size > kMaxArenaRequest) return nullptr;
  uint32_t r = RoundRequest(size);
  if (r <= kSmallMax) return SmallFromPrimary(r, ClassOf(r));
  return RunFromChosenArena(&m_primary, r);
#endif
}

void* mwHeap::Alloc(size_t size) {
#ifndef CORVANE_HEAP_MALLOC
  // The common case: a small block from a page of the primary arena.
  if (size - 1 < kSmallMax) {
    uint32_t head = m_primary.classHeads[ClassOf(RoundRequest(size))];
    if (head) {
      PageHeader* pg = HeaderAt(&m_primary, head);
      void* p;
      // With a single free block left the page would have to leave its class list, and under
      // memcheck the allocation must be announced; both cases go through TakeBlock.
      if (pg->freeHead && pg->freeCount > 1 && !g_vg) {
        // A freed block of a page that stays on its list: nothing but the
        // page's own free list changes.
        unsigned char* b = m_primary.base + pg->freeHead;
        pg->freeHead = Load32(b);
        --pg->freeCount;
        p = b;
      } else {
        p = TakeBlock(&m_primary, pg);
      }
      if (m_taken) AllocationCheck(false);
      return p;
    }
  }
#endif
  if (size == 0) return nullptr;
  void* p = AllocArenaPath(size);
  if (!p) p = AllocFromPlatform(size);
  if (m_taken) AllocationCheck(false);
  return p;
}

// Unlike Alloc, this does not fall back to the platform: when the arenas cannot serve the request
// it is logged and null is returned.
void* mwHeap::TryAlloc(size_t size) {
  if (size == 0) return nullptr;
  void* p = AllocArenaPath(size);
  if (!p) LogMayFail(size);
  if (m_taken) AllocationCheck(false);
  return p;
}

void* mwHeap::AllocNearArenaPath(size_t size, int poolId, bool allowFallbacks) {
#ifdef CORVANE_HEAP_MALLOC
  (void)poolId;
  (void)allowFallbacks;
  return AllocArenaPath(size);
#else
  if (!m_primary.base || size == 0 || size > kMaxArenaRequest) return nullptr;
  uint32_t r = RoundRequest(size);
  mwHeapArena* found = nullptr;
  mwHeapArena* kind2 = nullptr;
  // Large requests skip the search by kind and go to the primary arena.
  if (size > kRunDirect) {
    found = &m_primary;
  } else {
    for (int i = 0; i < m_arenaCount; ++i) {
      mwHeapArena* a = m_table[i];
      if (!ArenaHasRunRoom(a, r)) continue;
      if (a->kind == poolId) {
        found = a;
        break;
      }
      // Remembered as a reserve while the search for the wanted kind goes on. It is used only if
      // no arena of that kind has room and none can be created.
      if (a->kind == 2) kind2 = a;
    }
    if (!found) found = CreateArena(poolId, r);
  }
  mwHeapArena* target = found ? found : kind2;
  void* p = target ? AllocInArena(target, r) : nullptr;
  // The last resort ignores poolId and takes the ordinary path through the primary arena.
  // TryAllocNear turns this off.
  if (!p && allowFallbacks) p = AllocArenaPath(size);
  return p;
#endif
}

void* mwHeap::AllocNear(size_t size, int poolId) {
  if (size == 0) return nullptr;
  void* p = AllocNearArenaPath(size, poolId, true);
  if (!p) p = AllocFromPlatform(size);
  if (m_taken) AllocationCheck(false);
  return p;
}

void* mwHeap::TryAllocNear(size_t size, int poolId) {
  if (size == 0) return nullptr;
  void* p = AllocNearArenaPath(size, poolId, false);
  if (!p) LogMayFail(size);
  if (m_taken) AllocationCheck(false);
  return p;
}

void* mwHeap::AllocBlockNear(int poolId) { return AllocNear(512, poolId); }
void* mwHeap::AllocBlock() { return Alloc(512); }
void mwHeap::FreeBlock(void* block) { Free(block); }

void mwHeap::Free(void* block) {
  if (!block) return;
#ifndef CORVANE_HEAP_MALLOC
  auto* b = static_cast<unsigned char*>(block);
  if (b >= m_primary.base && b < m_primary.end) {
    const uint32_t off = OffsetOf(&m_primary, b);
    if (off < m_primary.pageTop && !g_vg) {
      // A block of a page-area page that neither was full nor becomes
      // empty: it only joins the page's free list.
      PageHeader* pg = AreaHeader(&m_primary, off);
      const uint32_t n = pg->freeCount;
      if (n != 0 && n + 1 < pg->total) {
        Store32(b, pg->freeHead);
        pg->freeHead = off;
        pg->freeCount = uint16_t(n + 1);
        return;
      }
    }
    FreeInArena(&m_primary, block);
    return;
  }
  mwHeapArena* a = FindArena(block);
  if (a) {
    FreeInArena(a, block);
    return;
  }
#endif
  FreePlatformBlock(block);
}

void mwHeap::FreeInArena(mwHeapArena* a, void* block) {
  auto* b = static_cast<unsigned char*>(block);
  uint32_t off = OffsetOf(a, b);
  PageHeader* pg;
  if (off >= a->pageTop) {
    // The word before the data tells the two cases apart. With bit 0 clear it is the size of a
    // run; with bit 0 set it is the offset of the run page that holds the block.
    uint32_t tag = Load32(b - 4);
    if (!(tag & 1u)) {
      VgFree(a->base, b);
      FreeRun(a, reinterpret_cast<RunHeader*>(b - kRunHeader));
      m_released = m_memoryLow;
      if (m_released) {
        ReleaseCheck();
        m_released = 0;
      }
      return;
    }
    pg = At<PageHeader>(a, tag & ~1u);
  } else {
    pg = AreaHeader(a, off);
  }
  VgFree(a->base, b);
  VgInternal(b, 4);
  Store32(b, pg->freeHead);
  VgNoAccess(b, 4);
  pg->freeHead = off;
  ++pg->freeCount;
  const uint32_t pgOff = pg->self;
  // The order of this test and the next matters: a page with a single block would be full before
  // and empty now, and it has to be on its list before it can be unlinked.
  if (pg->freeCount == 1) {
    // It was full: back on its class list, behind the pages already there,
    // which go on serving until they fill while this one gathers freed
    // blocks (a page put first would fill again with the next request).
    AppendClassPage(a, pg, pgOff);
  }
  if (pg->freeCount == pg->total) {
    // Entirely free: off its class list, and back to the page area or the
    // run area.
    UnlinkClassPage(a, pg);
    // A page of the page area is kept for reuse by any class, because NewAreaPage formats it
    // again; pageTop does not go down. A run page is returned as an ordinary run.
    if (pgOff < a->pageTop) {
      PageRecord* rec = Record(a);
      pg->next = rec->freedPages;
      rec->freedPages = pgOff;
      ++rec->budget;
    } else {
      pg->next = 0;
      FreeRun(a, reinterpret_cast<RunHeader*>(reinterpret_cast<unsigned char*>(pg) - kRunHeader));
    }
    m_released = m_memoryLow;
  }
  if (m_released) {
    ReleaseCheck();
    m_released = 0;
  }
}

void mwHeap::FreePlatformBlock(void* block) {
  size_t size = fw_PlatformBlockSize(block);
  uint32_t flags = fw_PlatformBlockFlags(block);
#ifdef CORVANE_HEAP_MALLOC
  if (flags & kPoolFlag) {
    // The pool was charged with the requested size, but the platform may report a larger one. With
    // 100 bytes counted and a block reported as 112, the minimum brings the unsigned counter to 0
    // instead of wrapping it.
    m_poolUsed -= std::min<uint64_t>(m_poolUsed, size);
    fw_PlatformFree(block);
    m_released = m_memoryLow;
    if (m_released) {
      ReleaseCheck();
      m_released = 0;
    }
    return;
  }
#endif
  if (flags & kCountedFlag) m_platformBytes -= std::min<uint64_t>(m_platformBytes, size);
  fw_PlatformFree(block);
  ReleaseCheck();
}

// Answers the usable size, which can exceed what was requested: the class size for a small block,
// the run's payload for a larger one.
size_t mwHeap::GetBlockSize(void* block) {
  if (!block) return 0;
#ifndef CORVANE_HEAP_MALLOC
  if (mwHeapArena* a = FindArena(block)) {
    auto* b = static_cast<unsigned char*>(block);
    if (OffsetOf(a, b) < a->pageTop) return kClasses.size[AreaHeader(a, OffsetOf(a, b))->cls];
    uint32_t tag = Load32(b - 4);
    if (tag & 1u) return At<PageHeader>(a, tag & ~1u)->stride - kRunBackWord;
    return tag;
  }
#endif
  return fw_PlatformBlockSize(block);
}

// Predicts the usable size of a request without allocating. A run taken whole from a bin can turn
// out larger than this. Sizes beyond the arena limit are answered unchanged.
size_t mwHeap::UsableSizeFor(size_t n) {
  if (n == 0) return 0;
  if (n > kMaxArenaRequest) return n;
  uint32_t r = RoundRequest(n);
  if (r <= kSmallMax) return kClasses.size[ClassOf(r)];
  return RunTotal(r) - kRunHeader;
}

// The common body of the four resize methods. A null block means a plain allocation and a size of
// 0 a free. If no new block can be had, the old one stays valid and still belongs to the caller.
void* mwHeap::ReallocWith(void* block, size_t size, int poolId, bool near, bool tryOnly) {
  auto alloc = [&](size_t n) -> void* {
    if (tryOnly) return near ? TryAllocNear(n, poolId) : TryAlloc(n);
    return near ? AllocNear(n, poolId) : Alloc(n);
  };
  if (!block) return alloc(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  size_t u = GetBlockSize(block);
  // The block stays in place while the new size fits and is at least half of the usable size. With
  // 100 usable bytes, 50 to 100 keep the block, while 49 moves to a smaller one.
  if (u >= size && size >= u / 2) return block;
  void* p = alloc(size);
  if (!p) {
    // The Try variants have logged; the others try the platform once more.
    if (tryOnly) return nullptr;
    p = AllocFromPlatform(size);
    if (!p) return nullptr;
  }
  std::memcpy(p, block, std::min(size, u));
  Free(block);
  return p;
}

void* mwHeap::Realloc(void* block, size_t size) { return ReallocWith(block, size, 0, false, false); }
void* mwHeap::ReallocNear(void* block, size_t size, int poolId) {
  return ReallocWith(block, size, poolId, true, false);
}
void* mwHeap::TryRealloc(void* block, size_t size) { return ReallocWith(block, size, 0, false, true); }
void* mwHeap::TryReallocNear(void* block, size_t size, int poolId) {
  return ReallocWith(block, size, poolId, true, true);
}

void* mwHeap::CheckPointer(void* block) {
  if (!block) {
#ifndef CORVANE_HEAP_MALLOC
    // Trim: give back every further arena with no run and no page in use.
    for (int i = m_arenaCount - 1; i >= 0; --i) {
      mwHeapArena* a = m_table[i];
      if (a == &m_primary) continue;
      // An arena is empty when gapTop is at its end, so no run exists, and the page budget is back
      // at its initial value, so no page is in use.
      if (a->gapTop != a->size || Record(a)->budget != Record(a)->initialBudget) continue;
      RemoveArena(a);
      // Read before the destructor ends the arena object's life, since the pointer is one of its
      // members.
      void* mem = a->allocation;
      a->~mwHeapArena();
      fw_PlatformFree(mem);
    }
#endif
    return nullptr;
  }
  // Values up to 256 are returned unchanged and not passed on to fw_CheckPointer.
  if (reinterpret_cast<uintptr_t>(block) < 257) return block;
  return fw_CheckPointer(block);
}

// ---------------------------------------------------------------------------
// Aligned blocks.

void* mwHeap::AlignedRunAlloc(mwHeapArena* a, uint32_t n) {
  uint32_t al = std::max<uint32_t>(n, 8);
  uint32_t need = al;
  uintptr_t mask = uintptr_t(al) - 1;
  RunHeader* run = nullptr;
  uintptr_t aligned = 0;
  if (a->freeRuns) {
    run = FindBinnedRun(a, SizeBucket(need), [&](const RunHeader* t) {
      uintptr_t data = reinterpret_cast<uintptr_t>(t) + kRunHeader;
      // Rounds the data address up to the alignment: with n = 0x100, 0x1230 becomes 0x1300. The
      // run is accepted only if n bytes from there still lie inside it, and the address is kept
      // for use below.
      uintptr_t al0 = (data + mask) & ~mask;
      if (al0 + need > data + t->size) return false;
      aligned = al0;
      return true;
    });
  }
  RunHeader* nr;
  uintptr_t end;
  if (run) {
    UnbinRun(a, run);
    uintptr_t start = reinterpret_cast<uintptr_t>(run);
    end = start + kRunHeader + run->size;
    // The new header must stand directly before the aligned data, so the bytes from the old header
    // up to it form a leading piece that needs a place.
    uintptr_t hdr = aligned - kRunHeader;
    uint32_t lead = uint32_t(hdr - start);
    if (lead == 0) {
      nr = run;
    } else {
      nr = reinterpret_cast<RunHeader*>(hdr);
      uint32_t nrOff = OffsetOf(a, nr);
      if (lead >= kFreeRunPiece) {
        // The leading piece stays a free run below the new one.
        VgInternal(nr, kRunHeader);
        nr->lower = OffsetOf(a, run);
        nr->upper = run->upper;
        if (run->upper) At<RunHeader>(a, run->upper)->lower = nrOff;
        run->upper = nrOff;
        run->size = lead - kRunHeader;
        BinRun(a, run);
      } else {
        // A small leading piece joins the lower neighbour, or the gap.
        uint32_t lower = run->lower;
        // The links are copied before the new header is written, because with a short leading
        // piece the two headers can overlap.
        uint32_t upper = run->upper;
        VgNoAccess(run, lead);
        VgInternal(nr, kRunHeader);
        nr->lower = lower;
        nr->upper = upper;
        if (upper) At<RunHeader>(a, upper)->lower = nrOff;
        if (lower) {
          RunHeader* low = At<RunHeader>(a, lower);
          low->upper = nrOff;
          if (!low->inUse) {
            UnbinRun(a, low);
            low->size += lead;
            BinRun(a, low);
          } else {
            low->size += lead;
            if (!low->runPage) {
              // The block grew in place: its new bytes are the owner's.
              VgResize(a->base, reinterpret_cast<unsigned char*>(low) + kRunHeader, low->size);
              VgInternal(run, lead);
            }
          }
        } else {
          // There is no lower neighbour, so the leading piece falls to the gap and the new run
          // becomes the lowest.
          a->gapTop = nrOff;
          a->lowestRun = nrOff;
        }
      }
    }
  } else {
    // Carve at an aligned address below the gap top.
    end = reinterpret_cast<uintptr_t>(a->base) + a->gapTop;
    if (end < need) return nullptr;
    // Aligning downwards keeps the block below the gap top. With an end of 0x5678 and n = 0x100,
    // 0x5578 becomes 0x5500, which leaves 0x78 bytes behind the block.
    aligned = (end - need) & ~mask;
    uintptr_t hdr = aligned - kRunHeader;
    // The header, too, must stay above the page area; the first test keeps its address from
    // wrapping.
    if (aligned < kRunHeader || hdr < reinterpret_cast<uintptr_t>(a->base) + a->pageTop) return nullptr;
    nr = reinterpret_cast<RunHeader*>(hdr);
    VgInternal(nr, kRunHeader);
    nr->lower = 0;
    nr->upper = a->lowestRun;
    uint32_t nrOff = OffsetOf(a, nr);
    if (a->lowestRun) At<RunHeader>(a, a->lowestRun)->lower = nrOff;
    a->lowestRun = nrOff;
    a->gapTop = nrOff;
  }
  nr->sizeWord = OffsetOf(a, &nr->size);
  nr->binLink = nr->nextInBin = 0;
  nr->posBucket = nr->sizeBucket = 0;
  nr->runPage = 0;
  // The size first covers everything up to the end. If the trailing piece is too small to be a run
  // of its own, it stays part of the block; otherwise the size is cut to need below.
  nr->size = uint32_t(end - aligned);
  uintptr_t trail = end - (aligned + need);
  if (trail >= kFreeRunPiece) {
    // The trailing piece becomes a free run above the new one.
    auto* t = reinterpret_cast<RunHeader*>(aligned + need);
    uint32_t tOff = OffsetOf(a, t);
    VgInternal(t, kRunHeader);
    t->sizeWord = OffsetOf(a, &t->size);
    t->size = uint32_t(trail) - kRunHeader;
    t->lower = OffsetOf(a, nr);
    t->upper = nr->upper;
    if (nr->upper) At<RunHeader>(a, nr->upper)->lower = tOff;
    nr->upper = tOff;
    t->binLink = t->nextInBin = 0;
    t->runPage = 0;
    BinRun(a, t);
    nr->size = need;
  }
  nr->inUse = 1;
  m_taken = 1;
  VgAlloc(a->base, reinterpret_cast<void*>(aligned), nr->size);
  return reinterpret_cast<void*>(aligned);
}

void* mwHeap::AllocAligned(size_t n) {
  // A power of two shares no bit with the number below it: 64 & 63 is 0 and passes, 96 & 95 is 64
  // and is refused.
  if (n == 0 || (n & (n - 1)) != 0) return nullptr;
#ifndef CORVANE_HEAP_MALLOC
  // Of the arenas only the primary is tried. FreeAligned depends on that: it sends addresses
  // within the primary to Free and all others to the platform.
  if (m_primary.base && n <= m_primary.size / 2) {
    if (void* p = AlignedRunAlloc(&m_primary, uint32_t(n))) {
      if (m_taken) AllocationCheck(false);
      return p;
    }
  }
#endif
  return fw_PlatformAllocAligned(n);
}

void mwHeap::FreeAligned(void* block, size_t n) {
  if (!block) return;
#ifndef CORVANE_HEAP_MALLOC
  auto* b = static_cast<unsigned char*>(block);
  if (b >= m_primary.base && b < m_primary.end) {
    Free(block);
    return;
  }
#endif
  fw_PlatformFreeAligned(block, n);
}
