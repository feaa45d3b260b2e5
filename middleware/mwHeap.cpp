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

mwHeap* g_engineHeap = nullptr;

void* EngineAlloc(size_t size) { return g_engineHeap->Alloc(size ? size : 1); }
void EngineFree(void* p) { g_engineHeap->Free(p); }

int LevelOf(int64_t x) {
  if (x < kLevel0Below) return MW_MEMORY_LEVEL_0;
  if (x < kLevel1Below) return MW_MEMORY_LEVEL_1;
  if (x < kLevel3Below) return MW_MEMORY_LEVEL_3;
  return MW_MEMORY_LEVEL_4;
}

int LogSize(size_t size) { return size > size_t(INT_MAX) ? INT_MAX : int(size); }

uint32_t Clamp32(int64_t v) {
  if (v < INT32_MIN) v = INT32_MIN;
  if (v > UINT32_MAX) v = UINT32_MAX;
  return uint32_t(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// In-region records.

// First 32 bytes of every page. Blocks of a page-area page have no header:
// their page is found by clearing the low 13 bits of their address.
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
  uint32_t reserved2;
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

// The pages of a class that have free blocks form a doubly linked list per
// arena, newest first. A page (at offset `off`) goes in at the head...
inline void LinkClassPage(mwHeapArena* a, mwHeap::PageHeader* pg, uint32_t off) {
  uint32_t head = a->classHeads[pg->cls];
  pg->next = head;
  if (head) At<mwHeap::PageHeader>(a, head)->listLink = off;
  pg->listLink = 1;
  a->classHeads[pg->cls] = off;
}

// ...and leaves from wherever it stands.
inline void UnlinkClassPage(mwHeapArena* a, mwHeap::PageHeader* pg) {
  uint32_t link = pg->listLink;
  if (link == 1) {
    a->classHeads[pg->cls] = pg->next;
  } else if (link) {
    At<mwHeap::PageHeader>(a, link)->next = pg->next;
  }
  if (pg->next) At<mwHeap::PageHeader>(a, pg->next)->listLink = link;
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

// ---------------------------------------------------------------------------
// Construction, start and release.

struct mwHandlerNode {
  void* context;
  mwMemoryHandler function;
  mwHandlerNode* next;
  uint8_t removed;  // unlinked while the handlers were being called
};

mwHeap::mwHeap() = default;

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

int mwHeap::Init(int64_t arenaSize, int64_t limit, int64_t furtherSize, int64_t reserve) {
  auto round4 = [](int64_t v) -> uint32_t {
    if (v < 0) v = 0;
    v = (v + 3) & ~int64_t(3);
    return v > 0xFFFF0000 ? 0xFFFF0000u : uint32_t(v);
  };
  uint32_t size = round4(arenaSize);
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
  auto* region = static_cast<unsigned char*>(fw_Malloc(regionSize));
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
  uintptr_t b = reinterpret_cast<uintptr_t>(region);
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
  a->pageTop = a->firstPage;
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
    } else {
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

int mwHeap::ArenaKind(int index) const {
  return (index >= 0 && index < m_arenaCount) ? m_table[index]->kind : -1;
}

mwHeapArena* mwHeap::FindArena(const void* p) const {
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
  return (fw_PlatformBlockFlags(block) & kPoolFlag) != 0;
#else
  return FindArena(block) != nullptr;
#endif
}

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
// Pages and blocks.

void mwHeap::FormatPage(mwHeapArena* a, PageHeader* pg, int cls, bool runPage) {
  VgNoAccess(pg, runPage ? kRunPage : kPageSize);
  VgInternal(pg, kPageHeader);
  uint32_t size = kClasses.size[cls];
  pg->cls = uint16_t(cls);
  pg->stride = uint16_t(runPage ? size + kRunBackWord : size);
  pg->bump = 0;
  pg->total = runPage ? kClasses.perRunPage[cls] : kClasses.perPage[cls];
  pg->freeCount = pg->total;
  pg->reserved = 0;
  pg->first = OffsetOf(a, pg) + kPageHeader + (runPage ? kRunBackWord : 0);
  pg->freeHead = 0;
  pg->reserved2 = 0;
  LinkClassPage(a, pg, OffsetOf(a, pg));
}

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
    if (pg->stride != kClasses.size[pg->cls]) {
      VgInternal(b - kRunBackWord, kRunBackWord);
      Store32(b - 8, 0);
      Store32(b - 4, OffsetOf(a, pg) | 1u);
    }
  }
  --pg->freeCount;
  VgAlloc(a->base, b, kClasses.size[pg->cls]);
  return b;
}

mwHeap::PageHeader* mwHeap::NewAreaPage(mwHeapArena* a, int cls) {
  PageRecord* rec = Record(a);
  PageHeader* pg;
  if (rec->freedPages) {
    pg = At<PageHeader>(a, rec->freedPages);
    rec->freedPages = pg->next;
  } else {
    pg = At<PageHeader>(a, a->pageTop);
    a->pageTop += kPageSize;
    rec->bump = a->pageTop - a->firstPage;
  }
  --rec->budget;
  FormatPage(a, pg, cls, false);
  m_taken = 1;
  return pg;
}

mwHeap::PageHeader* mwHeap::NewRunPage(mwHeapArena* a, int cls) {
  void* user = RunAlloc(a, kRunPage);
  if (!user) return nullptr;
  reinterpret_cast<RunHeader*>(static_cast<unsigned char*>(user) - kRunHeader)->runPage = 1;
  auto* pg = static_cast<PageHeader*>(user);
  FormatPage(a, pg, cls, true);
  return pg;
}

bool mwHeap::ArenaQualifiesForSmall(const mwHeapArena* a, int cls) const {
  return Record(a)->freedPages || a->largeFreeRuns > 0 || a->classHeads[cls] || Gap(a) > kRunPageGap;
}

bool mwHeap::ArenaHasRunRoom(const mwHeapArena* a, uint32_t r) const {
  if (Gap(a) > r) return true;
  uint32_t bucket = ((((r - 1) & ~255u) + 256) / 2048);
  if (bucket > 31) bucket = 31;
  return (a->bitmap & (0xFFFFFFFFu >> bucket)) != 0;
}

void* mwHeap::SmallFromPrimary(uint32_t r, int cls) {
  mwHeapArena* a = &m_primary;
  if (uint32_t head = a->classHeads[cls]) return TakeBlock(a, At<PageHeader>(a, head));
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
  return AllocInArena(found, r);
}

void* mwHeap::AllocInArena(mwHeapArena* a, uint32_t r) {
  if (r > kSmallMax) {
    void* p = RunAlloc(a, r);
    if (p) VgAlloc(a->base, p, Load32(static_cast<unsigned char*>(p) - 4));
    return p;
  }
  int cls = ClassOf(r);
  if (uint32_t head = a->classHeads[cls]) return TakeBlock(a, At<PageHeader>(a, head));
  PageRecord* rec = Record(a);
  PageHeader* pg;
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
  int q = int(std::min<uint32_t>(endOff >> 18, kBinPositions - 1));
  int s = SizeBucket(run->size);
  run->inUse = 0;
  run->runPage = 0;
  run->posBucket = uint32_t(q);
  run->sizeBucket = uint32_t(s);
  uint32_t head = a->bins[q][s];
  run->nextInBin = head;
  if (head) At<RunHeader>(a, head)->binLink = off;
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
  if (a->freeRuns && r <= a->freeRunBytes) {
    int s = SizeBucket(r);
    run = FindBinnedRun(a, s, [r](const RunHeader* t) { return t->size >= r; });
    // Buckets above s hold no run (any of theirs would have fitted).
    if (!run && s < 31) a->bitmap &= ~(0xFFFFFFFFu >> (s + 1));
  }
  if (run) {
    UnbinRun(a, run);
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
      run->size -= total;
      BinRun(a, run);
      run = top;
    }
  } else {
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

void mwHeap::FreeRun(mwHeapArena* a, RunHeader* run) {
  if (run->upper) {
    RunHeader* up = At<RunHeader>(a, run->upper);
    if (!up->inUse) {
      UnbinRun(a, up);
      run->size += up->size + kRunHeader;
      run->upper = up->upper;
      if (up->upper) At<RunHeader>(a, up->upper)->lower = OffsetOf(a, run);
      VgNoAccess(up, kRunHeader);
    }
  }
  if (!run->lower) {
    // The lowest run: its space goes back to the gap.
    a->gapTop = OffsetOf(a, run) + kRunHeader + run->size;
    a->lowestRun = run->upper;
    if (run->upper) At<RunHeader>(a, run->upper)->lower = 0;
    VgNoAccess(run, kRunHeader);
    return;
  }
  RunHeader* low = At<RunHeader>(a, run->lower);
  if (!low->inUse) {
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
// Further arenas.

uint32_t mwHeap::NewArenaSize() const {
  if (m_furtherSize == 0 || m_arenaCount >= kMaxArenas || !m_primary.base) return 0;
  int64_t h = Headroom();
  if (h < 1) return 0;
  int64_t allowance = Allowance();
  if (h < int64_t(m_furtherSize) || allowance < int64_t(m_furtherSize)) return 0;
  return m_furtherSize;
}

mwHeapArena* mwHeap::CreateArena(int kind, uint64_t request) {
#ifdef CORVANE_HEAP_MALLOC
  (void)kind;
  (void)request;
  return nullptr;
#else
  uint32_t size = NewArenaSize() & ~15u;
  if (size < 4 * kPageSize || request > size) return nullptr;
  size_t descriptor = (sizeof(mwHeapArena) + 15) & ~size_t(15);
  auto* block = static_cast<unsigned char*>(fw_Malloc(descriptor + size));
  if (!block) return nullptr;
  auto* a = new (block) mwHeapArena();
  if (!InitArena(a, block + descriptor, size, kind)) {
    a->~mwHeapArena();
    fw_PlatformFree(block);
    return nullptr;
  }
  a->allocation = block;
  return a;
#endif
}

// ---------------------------------------------------------------------------
// The allocator interface.

void* mwHeap::AllocArenaPath(size_t size) {
#ifdef CORVANE_HEAP_MALLOC
  if (!m_initialised || size > m_poolSize || m_poolUsed + size > m_poolSize) return nullptr;
  void* p = fw_Malloc(size);
  if (!p) return nullptr;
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
      void* p = TakeBlock(&m_primary, At<PageHeader>(&m_primary, head));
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
      if (a->kind == 2) kind2 = a;
    }
    if (!found) found = CreateArena(poolId, r);
  }
  mwHeapArena* target = found ? found : kind2;
  void* p = target ? AllocInArena(target, r) : nullptr;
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
    pg = reinterpret_cast<PageHeader*>(reinterpret_cast<uintptr_t>(b) & ~uintptr_t(kPageSize - 1));
  }
  VgFree(a->base, b);
  VgInternal(b, 4);
  Store32(b, pg->freeHead);
  VgNoAccess(b, 4);
  pg->freeHead = off;
  ++pg->freeCount;
  uint32_t pgOff = OffsetOf(a, pg);
  if (pg->freeCount == 1) {
    // It was full: back to the head of its class list.
    LinkClassPage(a, pg, pgOff);
  }
  if (pg->freeCount == pg->total) {
    // Entirely free: off its class list, and back to the page area or the
    // run area.
    UnlinkClassPage(a, pg);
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

size_t mwHeap::GetBlockSize(void* block) {
  if (!block) return 0;
#ifndef CORVANE_HEAP_MALLOC
  if (mwHeapArena* a = FindArena(block)) {
    auto* b = static_cast<unsigned char*>(block);
    if (OffsetOf(a, b) < a->pageTop) {
      auto* pg = reinterpret_cast<PageHeader*>(reinterpret_cast<uintptr_t>(b) & ~uintptr_t(kPageSize - 1));
      return kClasses.size[pg->cls];
    }
    uint32_t tag = Load32(b - 4);
    if (tag & 1u) return At<PageHeader>(a, tag & ~1u)->stride - kRunBackWord;
    return tag;
  }
#endif
  return fw_PlatformBlockSize(block);
}

size_t mwHeap::UsableSizeFor(size_t n) {
  if (n == 0) return 0;
  if (n > kMaxArenaRequest) return n;
  uint32_t r = RoundRequest(n);
  if (r <= kSmallMax) return kClasses.size[ClassOf(r)];
  return RunTotal(r) - kRunHeader;
}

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
      if (a->gapTop != a->size || Record(a)->budget != Record(a)->initialBudget) continue;
      RemoveArena(a);
      void* mem = a->allocation;
      a->~mwHeapArena();
      fw_PlatformFree(mem);
    }
#endif
    return nullptr;
  }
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
          a->gapTop = nrOff;
          a->lowestRun = nrOff;
        }
      }
    }
  } else {
    // Carve at an aligned address below the gap top.
    end = reinterpret_cast<uintptr_t>(a->base) + a->gapTop;
    if (end < need) return nullptr;
    aligned = (end - need) & ~mask;
    uintptr_t hdr = aligned - kRunHeader;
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
  if (n == 0 || (n & (n - 1)) != 0) return nullptr;
#ifndef CORVANE_HEAP_MALLOC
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

// ---------------------------------------------------------------------------
// Platform fall-back, levels and handlers.

void mwHeap::LogMayFail(size_t size) { fw_PlatformPrintf("[g]AllocationMayFail=%d\n", LogSize(size)); }

void* mwHeap::AllocFromPlatform(size_t size) {
  m_memoryLow = 1;
  fw_PlatformPrintf("[g]AllocationWillFail=%d\n", LogSize(size));
  if (!m_notifier.suppress && !m_notifier.busy) {
    if (NotifyMemoryEvent(MW_MEMORY_FALLBACK) && size >= 1) {
      // The handlers may have made room.
      if (void* p = AllocArenaPath(size)) return p;
    }
  }
  void* p = fw_Malloc(size);
  if (!p) return nullptr;
  fw_PlatformSetBlockFlags(p, kCountedFlag);
  m_platformBytes += size;
  AllocationCheck(true);
  return p;
}

int64_t mwHeap::Headroom() const {
  return int64_t(m_limit) - int64_t(m_platformBytes) - int64_t(m_arenaBytes);
}

int64_t mwHeap::Allowance() const {
  int64_t h = Headroom();
  return std::min(h, h - int64_t(m_reserve) + 0x500000);
}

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
  int64_t excess = int64_t(m_arenaBytes) + int64_t(m_platformBytes) - int64_t(m_limit);
  if (excess > 0) f -= excess;
  return f;
}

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
  if (m_checkBusy) return;
  int level = LevelOf(x);
  if (!m_notifier.suppress && !m_notifier.busy) {
    if (NotifyMemoryEvent(level)) m_memoryLow = 1;
  }
  SetBounds(level);
}

void mwHeap::AllocationCheck(bool afterFallback) {
#ifdef CORVANE_HEAP_MALLOC
  int64_t x = int64_t(m_poolSize) - int64_t(m_poolUsed) - int64_t(m_platformBytes);
#else
  int64_t x = int64_t(m_primary.freeRunBytes) + int64_t(Gap(&m_primary)) - int64_t(m_platformBytes);
#endif
  if (x < kLevel3Below && x < m_lowerBound) {
    int64_t f = FreeBytes();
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
    int64_t fa = f + Allowance();
    NotifyMemoryEvent(LevelOf(fa));
    m_checkBusy = 0;
    m_memoryLow = fa < kLevel3Below ? 1 : 0;
    SetBounds(LevelOf(fa));
  }
}

int mwHeap::NotifyMemoryEvent(int code) {
  if (code == m_notifier.lastCode || m_notifier.busy) return 0;
  m_notifier.busy = 1;
  m_notifier.lastCode = code;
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
      if (off != expect || r->lower != prev) return false;
      if ((reinterpret_cast<uintptr_t>(r) + kRunHeader) % 8) return false;
      if (r->sizeWord != off + kRunHeader - 4 || Load32(a->base + off + kRunHeader - 4) != r->size) return false;
      if (r->size & 7u) return false;
      bool free = !r->inUse;
      if (free) {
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
    for (uint32_t o = rec->freedPages; o; o = At<PageHeader>(a, o)->next) {
      if (o < a->firstPage || o >= a->pageTop || (o - a->firstPage) % kPageSize) return false;
      if (++freedCount > int32_t(a->pageCount)) return false;
    }
    int32_t areaPages = int32_t((a->pageTop - a->firstPage) / kPageSize);
    if (rec->initialBudget - rec->budget != areaPages - freedCount) return false;
    // Class lists: pages with free blocks, each list doubly linked.
    for (int c = 0; c < kClassCount; ++c) {
      uint32_t link = 1;
      for (uint32_t o = a->classHeads[c]; o;) {
        const PageHeader* pg = At<PageHeader>(a, o);
        if (pg->cls != c || pg->listLink != link) return false;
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
        uint32_t untouched = pg->total - pg->bump / pg->stride;
        if (listed + untouched != pg->freeCount) return false;
        link = o;
        o = pg->next;
      }
    }
  }
  return true;
#endif
}
