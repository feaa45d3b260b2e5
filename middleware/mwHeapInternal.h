// Shared by the engine heap's own files (mwHeap.cpp, mwHeapArenas.cpp,
// mwHeapLevels.cpp) and by nothing else: Memcheck's client requests, the size
// classes, the in-region records and the small helpers that read them. Every
// name here is file-local to each file that includes it; the heap's state
// lives in its object, so no file keeps a copy of anything that changes.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "middleware/mwHeap.h"

// Memcheck is told about the heap's blocks when the program runs under it, so
// that it checks the engine's use of them as it checks malloc's.
#if !defined(CORVANE_HEAP_MALLOC) && defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define MW_HEAP_VALGRIND 1
#endif
#endif

namespace {

// ---------------------------------------------------------------------------
// Memcheck client requests (no-ops unless running under valgrind).
#ifdef MW_HEAP_VALGRIND
bool OnValgrind() { return RUNNING_ON_VALGRIND != 0; }
const bool g_vg = OnValgrind();
inline void VgCreatePool(const void* pool) {
  if (g_vg) VALGRIND_CREATE_MEMPOOL(pool, 0, 0);
}
inline void VgDestroyPool(const void* pool) {
  if (g_vg) VALGRIND_DESTROY_MEMPOOL(pool);
}
inline void VgAlloc(const void* pool, const void* p, size_t n) {
  if (g_vg) VALGRIND_MEMPOOL_ALLOC(pool, p, n);
}
inline void VgFree(const void* pool, const void* p) {
  if (g_vg) VALGRIND_MEMPOOL_FREE(pool, p);
}
inline void VgResize(const void* pool, const void* p, size_t n) {
  if (g_vg) VALGRIND_MEMPOOL_CHANGE(pool, p, p, n);
}
// Heap-internal memory (headers, links) about to be written.
inline void VgInternal(const void* p, size_t n) {
  if (g_vg) VALGRIND_MAKE_MEM_UNDEFINED(p, n);
}
inline void VgDefined(const void* p, size_t n) {
  if (g_vg) VALGRIND_MAKE_MEM_DEFINED(p, n);
}
inline void VgNoAccess(const void* p, size_t n) {
  if (g_vg) VALGRIND_MAKE_MEM_NOACCESS(p, n);
}
#else
constexpr bool g_vg = false;
inline void VgCreatePool(const void*) {}
inline void VgDestroyPool(const void*) {}
inline void VgAlloc(const void*, const void*, size_t) {}
inline void VgFree(const void*, const void*) {}
inline void VgResize(const void*, const void*, size_t) {}
inline void VgInternal(const void*, size_t) {}
inline void VgDefined(const void*, size_t) {}
inline void VgNoAccess(const void*, size_t) {}
#endif

// ---------------------------------------------------------------------------
// Size classes.
//
// Classes 0-63: block size 4k + 4 (only the multiples of 8 are used, so a
// request is rounded up to 8 bytes: classes for 8, 16, ..., 256).
// Classes 64 + i (i = 0..17): divisor d = 480 + 240 i, b = 8160 / d blocks
// per page, block size 8160 / b rounded down to a multiple of 8. The 32-bit
// layout rounded to a multiple of 4, which gave 740 and 1020; here they are
// 736 and 1016 so that every block stays 8-byte aligned. Sizes used: 480,
// 736, 1016, 1360, 1632, 2040, 2720, 4080.
// Blocks per run page: 8320 / (size + 8) (the 32-bit layout used a 4-byte
// back word; the 8-byte one keeps blocks aligned).
struct ClassTable {
  uint16_t size[mwHeap::kClassCount];
  uint16_t perPage[mwHeap::kClassCount];
  uint16_t perRunPage[mwHeap::kClassCount];
  uint8_t byEighth[mwHeap::kSmallMax / 8 + 1];  // class of a rounded request r, by r / 8
};

constexpr ClassTable MakeClassTable() {
  ClassTable t{};
  for (int k = 0; k < 64; ++k) {
    uint32_t size = 4u * uint32_t(k) + 4;
    t.size[k] = uint16_t(size);
    t.perPage[k] = uint16_t(mwHeap::kPageData / size);
    t.perRunPage[k] = uint16_t(mwHeap::kRunPageBlocks / (size + mwHeap::kRunBackWord));
  }
  for (int i = 0; i < 18; ++i) {
    uint32_t d = 480 + 240 * uint32_t(i);
    uint32_t b = mwHeap::kPageData / d;
    uint32_t size = (mwHeap::kPageData / b) & ~7u;
    t.size[64 + i] = uint16_t(size);
    t.perPage[64 + i] = uint16_t(b);
    t.perRunPage[64 + i] = uint16_t(mwHeap::kRunPageBlocks / (size + mwHeap::kRunBackWord));
  }
  for (uint32_t e = 1; e <= mwHeap::kSmallMax / 8; ++e) {
    uint32_t r = e * 8;
    if (r <= 256) {
      t.byEighth[e] = uint8_t(r / 4 - 1);
    } else {
      int c = 64;
      while (t.size[c] < r) ++c;
      t.byEighth[e] = uint8_t(c);
    }
  }
  return t;
}

constexpr ClassTable kClasses = MakeClassTable();
static_assert(kClasses.size[64] == 480 && kClasses.size[65] == 736 && kClasses.size[66] == 1016 &&
                  kClasses.size[67] == 1360 && kClasses.size[68] == 1632 && kClasses.size[69] == 2040 &&
                  kClasses.size[71] == 2720 && kClasses.size[74] == 4080,
              "class sizes");
static_assert(kClasses.byEighth[4080 / 8] == 74 && kClasses.byEighth[264 / 8] == 64, "class map");

// Page record at the base of every region.
struct PageRecord {
  uint16_t unit;         // 8192
  uint16_t reserved;
  uint32_t bump;         // bytes of the page area handed out so far
  int32_t budget;        // pages the page area may still give
  int32_t initialBudget; // half the pages of the region
  uint32_t basePage;     // offset of the first page
  uint32_t freedPages;   // head of the freed-page list
};

// Requests above this never go to an arena (offsets are 32-bit).
constexpr size_t kMaxArenaRequest = 0x7FFF0000u;
constexpr uint32_t kRunDirect = 63488;  // runs above this try the starting arena only
constexpr uint32_t kBigPageGap = 65536;
constexpr uint32_t kSmallGap = 16384;
constexpr uint32_t kRunPageGap = 16720;
constexpr uint32_t kSplitSlack = 8192;
constexpr uint32_t kFreeRunPiece = 8192;
constexpr uint32_t kCountedFlag = 1;  // platform block counted by this heap
#ifdef CORVANE_HEAP_MALLOC
constexpr uint32_t kPoolFlag = 2;  // block of the pretend primary arena
#endif

constexpr int64_t kLevel0Below = 1048576;
constexpr int64_t kLevel1Below = 1572864;
constexpr int64_t kLevel3Below = 2097152;

inline uint32_t RoundRequest(size_t n) { return ((uint32_t(n) - 1) & ~7u) + 8; }
inline int ClassOf(uint32_t r) { return kClasses.byEighth[r >> 3]; }
// Bytes a run occupies for a rounded request r: whole 256-byte units with room
// for the 40-byte header (36 on the 32-bit layout).
inline uint32_t RunTotal(uint32_t r) { return ((r + mwHeap::kRunHeader - 1) & ~255u) + 256; }
inline int SizeBucket(uint32_t size) { return int(std::min<uint32_t>(size >> 11, 31)); }
// The free-run bucket mask: bucket 0 in the top bit.
constexpr uint32_t kBucketZeroBit = 1u << 31;
inline uint32_t BucketBit(int s) { return kBucketZeroBit >> s; }

inline uint32_t Load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline PageRecord* Record(const mwHeapArena* a) { return reinterpret_cast<PageRecord*>(a->base); }
inline uint32_t Gap(const mwHeapArena* a) { return a->gapTop > a->pageTop ? a->gapTop - a->pageTop : 0; }
inline uint32_t OffsetOf(const mwHeapArena* a, const void* p) {
  return uint32_t(static_cast<const unsigned char*>(p) - a->base);
}

}  // namespace

// ---------------------------------------------------------------------------
// In-region records.

// A page's header. A page of the page area keeps its header in the arena's
// header table (HeaderAt), and the first 32 bytes of the page itself stay
// unused so that its blocks stand where they would behind an in-page header;
// its blocks have no header: their page is found by clearing the low 13 bits
// of their address. A run page has its header at the start of its run.
struct mwHeap::PageHeader {
  uint16_t cls;
  uint16_t stride;     // block size; block size + back word in run pages
  uint16_t bump;       // bytes from the first block to the next unused one
  uint16_t freeCount;
  uint16_t total;
  uint16_t reserved;
  uint32_t first;      // offset of the first block
  uint32_t freeHead;   // offset of the first free block (its first word links on)
  uint32_t listLink;   // 0 off its list, 1 head of its class list, else offset of the previous page
  uint32_t next;       // next page of the class, or of the freed-page list
  uint32_t self;       // offset of the page itself
};
static_assert(sizeof(mwHeap::PageHeader) == mwHeap::kPageHeader, "page header");

// The header before a run's data; the size word is last, directly before the
// data, where a run-page block has its back word instead (bit 0 set).
struct mwHeap::RunHeader {
  uint32_t inUse;
  uint32_t sizeWord;    // offset of the size word
  uint32_t lower;       // neighbour at the lower address (0: lowest run)
  uint32_t upper;       // neighbour at the higher address
  uint32_t posBucket;
  uint32_t sizeBucket;
  uint32_t binLink;     // 0 not binned, 1 head of its bin, else offset of the previous run
  uint32_t nextInBin;
  uint32_t runPage;     // 1 for a run that holds a run page (padding on the 32-bit layout)
  uint32_t size;        // usable bytes
};
static_assert(sizeof(mwHeap::RunHeader) == mwHeap::kRunHeader, "run header");

namespace {
template <class T>
inline T* At(const mwHeapArena* a, uint32_t off) {
  return reinterpret_cast<T*>(a->base + off);
}

// The header of the page-area page at offset `off` (below the page top).
inline mwHeap::PageHeader* AreaHeader(const mwHeapArena* a, uint32_t off) {
  return reinterpret_cast<mwHeap::PageHeader*>(a->headers + size_t((off - a->firstPage) / mwHeap::kPageSize) *
                                                                mwHeap::kPageHeader);
}

// The header of the page at offset `off`: in the table for the page area, at
// the page for a run page (runs lie above the page top).
inline mwHeap::PageHeader* HeaderAt(const mwHeapArena* a, uint32_t off) {
  return off < a->pageTop ? AreaHeader(a, off) : At<mwHeap::PageHeader>(a, off);
}

// The pages of a class that have free blocks form a doubly linked list per
// arena, with its last page remembered. A new page (at offset `off`) goes in
// at the head...
inline void LinkClassPage(mwHeapArena* a, mwHeap::PageHeader* pg, uint32_t off) {
  uint32_t head = a->classHeads[pg->cls];
  pg->next = head;
  if (head) {
    HeaderAt(a, head)->listLink = off;
  } else {
    a->classTails[pg->cls] = off;
  }
  pg->listLink = 1;
  a->classHeads[pg->cls] = off;
}

// ...a page that was full comes back at the end...
inline void AppendClassPage(mwHeapArena* a, mwHeap::PageHeader* pg, uint32_t off) {
  uint32_t tail = a->classTails[pg->cls];
  if (!tail) {
    LinkClassPage(a, pg, off);
    return;
  }
  pg->next = 0;
  pg->listLink = tail;
  HeaderAt(a, tail)->next = off;
  a->classTails[pg->cls] = off;
}

// ...and leaves from wherever it stands.
inline void UnlinkClassPage(mwHeapArena* a, mwHeap::PageHeader* pg) {
  uint32_t link = pg->listLink;
  if (link == 1) {
    a->classHeads[pg->cls] = pg->next;
  } else if (link) {
    HeaderAt(a, link)->next = pg->next;
  }
  if (pg->next) {
    HeaderAt(a, pg->next)->listLink = link;
  } else if (link) {
    a->classTails[pg->cls] = link == 1 ? 0 : link;  // the page was the last
  }
  pg->listLink = 0;
}

// The first free run that `fits` accepts, looking from the highest position
// bucket down and, within one, from size bucket s up; null when none does.
template <class Fits>
inline mwHeap::RunHeader* FindBinnedRun(const mwHeapArena* a, int s, Fits fits) {
  uint32_t sizes = 0xFFFFFFFFu >> s;  // size buckets s..31
  for (int q = mwHeap::kBinPositions - 1; q >= 0; --q) {
    uint32_t used = a->binsUsed[q] & sizes;
    while (used) {
      int ss = std::countl_zero(used);
      used &= ~BucketBit(ss);
      for (uint32_t off = a->bins[q][ss]; off;) {
        auto* t = At<mwHeap::RunHeader>(a, off);
        if (fits(t)) return t;
        off = t->nextInBin;
      }
    }
  }
  return nullptr;
}
}  // namespace

struct mwHandlerNode {
  void* context;
  mwMemoryHandler function;
  mwHandlerNode* next;
  uint8_t removed;  // unlinked while the handlers were being called
};
