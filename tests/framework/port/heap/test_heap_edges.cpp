// The engine heap's size classes, runs, pages, arenas, handlers, fall-back
// and registration as the engine allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwShared.h"
#include "framework/port/fwPlatformMemory.h"
#include "middleware/mwHeap.h"
#include "tests/common/support/debug_lines.h"
#include "tests/framework/port/heap/heap_sizes.h"

#ifdef CORVANE_HEAP_MALLOC
// GTEST_SKIP returns from the function it stands in, so the macro has to be used in a test body
// itself, ahead of any work that depends on the heap's own layout.
#define REAL_HEAP_ONLY() GTEST_SKIP() << "the heap is routed to malloc in this build"
#else
#define REAL_HEAP_ONLY() (void)0
#endif

namespace {


struct Events {
  std::vector<int> codes;
};
void RecordEvent(void* context, int code) { static_cast<Events*>(context)->codes.push_back(code); }
// Adds 100 so that one Events record can tell the two handlers apart: code 3 is stored as 3 by
// RecordEvent and as 103 here.
void OtherHandler(void* context, int code) { static_cast<Events*>(context)->codes.push_back(100 + code); }

// Uses EXPECT because ASSERT cannot return from a function that yields a value. A heap whose Init
// failed is therefore still handed to the test, which then runs on with the failure recorded.
std::unique_ptr<mwHeap> MakeHeap(int64_t arena, int64_t limit = 0, int64_t further = 0, int64_t reserve = 0) {
  auto h = std::make_unique<mwHeap>();
  EXPECT_EQ(1, h->Init(arena, limit, further, reserve));
  return h;
}

// Clears the low 13 bits, which gives the start of the 8192-byte page: 0x13345 becomes 0x12000.
// Two blocks share a page exactly when these values are equal.
uintptr_t PageOf(const void* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(8191); }

TEST(HeapEdges, SizeClassesAndRuns) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(8 * kMiB);
  // The requests come in pairs around each limit: the largest that still fits a class and the
  // first that needs the next one. For a run, 4312 + 40 is exactly 17 units of 256, while 4313 +
  // 40 needs an 18th, so its usable size is 18 * 256 - 40 = 4568.
  struct Case {
    size_t request;
    size_t usable;
  } cases[] = {
      {1, 8},       {7, 8},       {8, 8},       {9, 16},      {255, 256},   {256, 256},
      {257, 480},   {480, 480},   {481, 736},   {737, 1016},  {1017, 1360}, {1361, 1632},
      {1633, 2040}, {2041, 2720}, {2721, 4080}, {4080, 4080},
      // Runs: whole 256-byte units less the 40-byte header.
      {4081, 4312}, {4312, 4312}, {4313, 4568}, {65536, 65752},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    void* p = heap->Alloc(c.request);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(heap->OwnsBlock(p));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 8);
    EXPECT_EQ(c.usable, heap->GetBlockSize(p));
    // The static calculation has to agree with what a real block reports, because callers can ask
    // for it without having a block.
    EXPECT_EQ(c.usable, mwHeap::UsableSizeFor(c.request));
    // Writes up to the last usable byte, not just the requested ones, so a size reported too large
    // would run into whatever lies behind the block.
    std::memset(p, 0xA5, c.usable);
    heap->Free(p);
  }
  EXPECT_EQ(nullptr, heap->Alloc(0));
  EXPECT_EQ(0u, heap->GetBlockSize(nullptr));
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, SmallBlocksSharePagesRunsAreCarvedDownward) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(8 * kMiB);
  void* a = heap->Alloc(4080);
  void* b = heap->Alloc(4080);
  EXPECT_EQ(PageOf(a), PageOf(b));  // two 4080-byte blocks fill one page
  // 4081 bytes are one too many for the largest class. With the 40-byte header they round up to 17
  // units of 256, and that 4352 is the distance expected between the two runs.
  void* c = heap->Alloc(4081);
  void* d = heap->Alloc(4081);
  // Runs come from the top of the region, each below the previous one.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) - reinterpret_cast<uintptr_t>(d), 4352u);
  // Small pages lie below the runs, so the free gap is between the two and shrinks from both ends.
  EXPECT_GT(reinterpret_cast<uintptr_t>(d), reinterpret_cast<uintptr_t>(b));
  for (void* p : {a, b, c, d}) heap->Free(p);
  EXPECT_TRUE(heap->Validate());
}

// A page that was full and gets a block back joins the end of its class
// list: the pages already there serve first, while it gathers freed blocks.
TEST(HeapEdges, APageThatWasFullServesAfterThePagesOnItsList) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(8 * kMiB);
  void* a1 = heap->Alloc(4080);
  void* a2 = heap->Alloc(4080);  // its page is full
  void* b1 = heap->Alloc(4080);  // a second page, one block left
  ASSERT_EQ(PageOf(a1), PageOf(a2));
  ASSERT_NE(PageOf(a1), PageOf(b1));
  // Puts a1's page back on the class list, behind b1's page, which still has one block left. Both
  // pages can now serve 4080 bytes, so the next address shows which is asked first.
  heap->Free(a1);
  EXPECT_TRUE(heap->Validate());
  void* b2 = heap->Alloc(4080);
  EXPECT_EQ(PageOf(b1), PageOf(b2));
  EXPECT_TRUE(heap->Validate());
  // The only free block on either page is a1's old one, so the exact address is known. It is live
  // again afterwards, and the loop below frees each address once.
  EXPECT_EQ(a1, heap->Alloc(4080));  // the second page is full: the first serves
  for (void* p : {a1, a2, b1, b2}) heap->Free(p);
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, ReallocKeepsTheBlockWithinHalfItsSize) {
  auto heap = MakeHeap(8 * kMiB);
  char* p = static_cast<char*>(heap->Alloc(1000));
  ASSERT_NE(nullptr, p);
  // The limits follow from the usable size, not from the 1000 requested. With the heap's own
  // classes u is 1016, so 508 keeps the block and 507 moves it. The value is read from the heap
  // because this test also runs when the heap is routed to malloc, where it may differ.
  size_t u = heap->GetBlockSize(p);
  for (size_t i = 0; i < u; ++i) p[i] = char(i * 7);
  EXPECT_EQ(p, heap->Realloc(p, u));
  EXPECT_EQ(p, heap->Realloc(p, u / 2));
  char* q = static_cast<char*>(heap->Realloc(p, u / 2 - 1));
  ASSERT_NE(nullptr, q);
  EXPECT_NE(p, q);
  for (size_t i = 0; i < u / 2 - 1; ++i) ASSERT_EQ(char(i * 7), q[i]);
  size_t u2 = heap->GetBlockSize(q);
  // One byte more than the block can hold forces a move upward, whatever size class q landed in.
  char* r = static_cast<char*>(heap->Realloc(q, u2 + 1));
  ASSERT_NE(nullptr, r);
  EXPECT_NE(q, r);
  // Only the bytes that survived the earlier shrink still have the pattern, so the comparison
  // stops at u / 2 - 1 although r is larger.
  for (size_t i = 0; i < u / 2 - 1; ++i) ASSERT_EQ(char(i * 7), r[i]);
  EXPECT_EQ(nullptr, heap->Realloc(r, 0));  // frees
  // With no old block, Realloc acts as a plain allocation.
  void* s = heap->Realloc(nullptr, 40);
  EXPECT_NE(nullptr, s);
  heap->Free(s);
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, AFreedPageServesAnyClass) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(8 * kMiB);
  void* small = heap->Alloc(1);
  // The page address is taken as a number while the block is live, so it can be compared after the
  // block has been freed.
  uintptr_t page = PageOf(small);
  heap->Free(small);
  void* big = heap->Alloc(4080);
  EXPECT_EQ(page, PageOf(big));
  // The page still has room for a second 4080-byte block, but a page serves one class at a time,
  // so this request has to open another.
  void* mid = heap->Alloc(100);
  EXPECT_NE(page, PageOf(mid));  // the page now belongs to the 4080 class
  heap->Free(big);
  heap->Free(mid);
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, FreedRunsMergeAndTheLowestGoesBackToTheGap) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(8 * kMiB);
  const int64_t initial = heap->FreeBytes();
  // Runs are carved downward, so a lies highest, b touches it from below and c touches b. As long
  // as c is live, the space of a and b cannot join the gap and has to stay a free run.
  void* a = heap->Alloc(20000);
  void* b = heap->Alloc(20000);
  void* c = heap->Alloc(20000);  // lowest
  heap->Free(a);
  heap->Free(b);  // merges with the free run above it
  EXPECT_TRUE(heap->Validate());
  // The merged run (two runs and one header) serves a block of that size
  // where b was.
  size_t merged = 2 * heap->GetBlockSize(c) + 40;
  // Each run takes 79 units (20224 bytes, 20184 usable). Merging frees the upper header as well,
  // so 2 * 20184 + 40 = 40408 bytes fit exactly. The block starts at b because b was the lower of
  // the two.
  void* d = heap->Alloc(merged);
  EXPECT_EQ(b, d);
  EXPECT_EQ(merged, heap->GetBlockSize(d));
  heap->Free(d);
  heap->Free(c);  // the lowest: everything returns to the gap
  EXPECT_TRUE(heap->Validate());
  EXPECT_EQ(initial, heap->FreeBytes());
  EXPECT_EQ(a, heap->Alloc(20000));  // carved at the top again
}

TEST(HeapEdges, FallbackNotifiesOnceUntilAnotherEventIsSent) {
  testdebug::DebugLines debug;
  auto heap = MakeHeap(1 * kMiB);
  Events events;
  ASSERT_EQ(MW_OK, heap->AddMemoryHandler(&RecordEvent, &events));
  std::vector<void*> blocks;
  // Stops at the first block that comes from the platform. Sixteen blocks of 64 KiB would already
  // be a whole MiB, so the bound of 100 only ends a loop that never falls back.
  while (heap->PlatformBytes() == 0) {
    void* p = heap->Alloc(64 * 1024);
    ASSERT_NE(nullptr, p);
    blocks.push_back(p);
    ASSERT_LT(blocks.size(), 100u);
  }
  // Five more fall-backs follow the one that ended the loop. The debug line is written for each,
  // six in all, while the handler hears of the first alone because the code has not changed since.
  for (int i = 0; i < 5; ++i) blocks.push_back(heap->Alloc(64 * 1024));
  int fallbacks = 0;
  for (int c : events.codes) fallbacks += c == MW_MEMORY_FALLBACK;
  EXPECT_EQ(1, fallbacks);
  EXPECT_EQ(6, debug.Count("[g]AllocationWillFail=65536\n"));
  EXPECT_EQ(1, heap->HasAllocationFailed());
  EXPECT_EQ(MW_MEMORY_FALLBACK, heap->LastMemoryEvent());
  // Another code is sent and answers 1, and the same code again answers 0. Having a different last
  // event is what lets the next fall-back be announced a second time.
  EXPECT_EQ(1, heap->NotifyMemoryEvent(MW_MEMORY_LEVEL_3));
  EXPECT_EQ(0, heap->NotifyMemoryEvent(MW_MEMORY_LEVEL_3));
  blocks.push_back(heap->Alloc(64 * 1024));
  fallbacks = 0;
  for (int c : events.codes) fallbacks += c == MW_MEMORY_FALLBACK;
  EXPECT_EQ(2, fallbacks);
  for (void* p : blocks) heap->Free(p);
  EXPECT_EQ(0u, heap->PlatformBytes());
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, TryAllocNeverTakesPlatformMemory) {
  testdebug::DebugLines debug;
  auto heap = MakeHeap(1 * kMiB);
  std::vector<void*> blocks;
  for (;;) {
    // A null answer is the normal end of this loop: the arena is full and TryAlloc goes no
    // further. It is also the single failure that the debug count below expects.
    void* p = heap->TryAlloc(64 * 1024);
    if (!p) break;
    EXPECT_TRUE(heap->OwnsBlock(p));
    blocks.push_back(p);
    ASSERT_LT(blocks.size(), 100u);
  }
  EXPECT_FALSE(blocks.empty());
  EXPECT_EQ(0u, heap->PlatformBytes());
  EXPECT_EQ(1, debug.Count("[g]AllocationMayFail=65536\n"));
  EXPECT_EQ(nullptr, heap->TryAllocNear(64 * 1024, 0));
  // The failed resize leaves blocks[0] live, so it is still freed with the others at the end.
  EXPECT_EQ(nullptr, heap->TryRealloc(blocks[0], 200 * 1024));
  EXPECT_EQ(0u, heap->PlatformBytes());
  // Alloc falls back to the platform instead.
  void* p = heap->Alloc(64 * 1024);
  ASSERT_NE(nullptr, p);
  EXPECT_FALSE(heap->OwnsBlock(p));
  // Platform memory is counted by the size requested, without rounding or header, and GetBlockSize
  // reports the same number for such a block.
  EXPECT_EQ(65536u, heap->PlatformBytes());
  EXPECT_EQ(1, debug.Count("[g]AllocationWillFail=65536\n"));
  EXPECT_EQ(65536u, heap->GetBlockSize(p));
  heap->Free(p);
  for (void* b : blocks) heap->Free(b);
  EXPECT_EQ(0u, heap->PlatformBytes());
}

TEST(HeapEdges, CheckPointerAndTrim) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(1 * kMiB, 8 * kMiB, 1 * kMiB);
  // Address 100 cannot be read, so this also shows that a pointer other than null is handed back
  // without being followed.
  EXPECT_EQ(reinterpret_cast<void*>(100), heap->CheckPointer(reinterpret_cast<void*>(100)));
  int x = 0;
  EXPECT_EQ(&x, heap->CheckPointer(&x));
  std::vector<void*> blocks;
  // A primary arena of 1 MiB may be joined by further ones of 1 MiB up to the limit of 8. Blocks
  // of 60 KiB are small enough for the further arenas to serve them, so filling one makes the next
  // appear.
  while (heap->ArenaCount() < 3) {
    void* p = heap->Alloc(60 * 1024);
    ASSERT_NE(nullptr, p);
    ASSERT_TRUE(heap->OwnsBlock(p));
    blocks.push_back(p);
    ASSERT_LT(blocks.size(), 200u);
  }
  for (void* p : blocks) heap->Free(p);
  EXPECT_EQ(3, heap->ArenaCount());  // freeing alone keeps the arenas
  EXPECT_TRUE(heap->Validate());
  // Null is the request to trim: arenas without live blocks are given back, and the primary one
  // stays even when it is empty.
  EXPECT_EQ(nullptr, heap->CheckPointer(nullptr));
  EXPECT_EQ(1, heap->ArenaCount());
  EXPECT_TRUE(heap->Validate());
  EXPECT_EQ(0u, heap->PlatformBytes());
}

TEST(HeapEdges, WithoutFurtherArenasTheRestGoesToThePlatform) {
  REAL_HEAP_ONLY();
  // The limit leaves plenty of room, but a further-arena size of 0 means that none is ever added.
  auto heap = MakeHeap(1 * kMiB, 64 * kMiB, 0);
  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) blocks.push_back(heap->Alloc(60 * 1024));
  EXPECT_EQ(1, heap->ArenaCount());
  int outside = 0;
  for (void* p : blocks) {
    ASSERT_NE(nullptr, p);
    outside += !heap->OwnsBlock(p);
  }
  // At most 17 blocks of 61440 bytes fit in 1 MiB, so at least 23 of the 40 have to come from
  // outside.
  EXPECT_GT(outside, 20);
  EXPECT_EQ(uint64_t(outside) * 60 * 1024, heap->PlatformBytes());
  for (void* p : blocks) heap->Free(p);
  EXPECT_EQ(0u, heap->PlatformBytes());
}

TEST(HeapEdges, AllocNearUsesArenasOfThePool) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(1 * kMiB, 8 * kMiB, 1 * kMiB);
  void* a = heap->AllocNear(1000, 2);  // no arena of pool 2 yet: one is made
  ASSERT_NE(nullptr, a);
  ASSERT_EQ(2, heap->ArenaCount());
  EXPECT_EQ(2, heap->ArenaKind(1));
  void* b = heap->AllocNear(1000, 0);
  void* c = heap->AllocNear(100000, 2);  // above the direct-run size: the primary arena
  EXPECT_TRUE(heap->OwnsBlock(a) && heap->OwnsBlock(b) && heap->OwnsBlock(c));
  void* d = heap->AllocBlockNear(2);
  EXPECT_EQ(736u, heap->GetBlockSize(d));  // 512 bytes: the 736-byte class
  // 3000 bytes do not fit a's block, so the contents move and a is no longer valid. That is why
  // the loop below frees e and leaves a out.
  void* e = heap->ReallocNear(a, 3000, 2);
  EXPECT_TRUE(heap->OwnsBlock(e));
  for (void* p : {b, c, d, e}) heap->Free(p);
  EXPECT_TRUE(heap->Validate());
  heap->CheckPointer(nullptr);
  EXPECT_EQ(1, heap->ArenaCount());
}

TEST(HeapEdges, HandlersAreCalledInOrderOnceForEachRegistration) {
  auto heap = MakeHeap(8 * kMiB);
  Events events;
  // A null handler is accepted with MW_OK but never called, as the recorded codes show.
  EXPECT_EQ(MW_OK, heap->AddMemoryHandler(nullptr, &events));
  EXPECT_EQ(MW_OK, heap->AddMemoryHandler(&RecordEvent, &events));
  EXPECT_EQ(MW_OK, heap->AddMemoryHandler(&OtherHandler, &events));
  EXPECT_EQ(MW_OK, heap->AddMemoryHandler(&RecordEvent, &events));
  EXPECT_EQ(1, heap->NotifyMemoryEvent(3));
  EXPECT_EQ((std::vector<int>{3, 103, 3}), events.codes);
  events.codes.clear();
  // Removes the first matching registration only. The later RecordEvent stays behind OtherHandler,
  // hence 101 before 1. A match needs both the function and the context, and finding none still
  // answers MW_OK.
  EXPECT_EQ(MW_OK, heap->RemoveMemoryHandler(&RecordEvent, &events));
  EXPECT_EQ(MW_OK, heap->RemoveMemoryHandler(&RecordEvent, nullptr));  // no match
  EXPECT_EQ(1, heap->NotifyMemoryEvent(1));
  EXPECT_EQ((std::vector<int>{101, 1}), events.codes);
  EXPECT_EQ(0, heap->NotifyMemoryEvent(1));  // same code again: nothing
}

struct SelfRemover {
  mwHeap* heap;
  int calls = 0;
};
// Changes the handler list while the heap is going through it. The rest of that round must still
// be delivered.
void RemoveSelf(void* context, int) {
  auto* s = static_cast<SelfRemover*>(context);
  ++s->calls;
  s->heap->RemoveMemoryHandler(&RemoveSelf, s);
}

TEST(HeapEdges, AHandlerMayRemoveItselfWhileCalled) {
  auto heap = MakeHeap(8 * kMiB);
  SelfRemover s{heap.get()};
  Events events;
  heap->AddMemoryHandler(&RemoveSelf, &s);
  heap->AddMemoryHandler(&RecordEvent, &events);
  heap->NotifyMemoryEvent(0);
  heap->NotifyMemoryEvent(1);
  EXPECT_EQ(1, s.calls);
  // Code 0 is the event during which the handler ahead removed itself. Its presence shows that the
  // removal did not make the heap skip the next handler.
  EXPECT_EQ((std::vector<int>{0, 1}), events.codes);
}

TEST(HeapEdges, AlignedBlocks) {
  auto heap = MakeHeap(2 * kMiB);
  std::vector<std::pair<void*, size_t>> blocks;
  // AllocAligned takes one number that is both the size and the alignment, so n bytes are written
  // and n has to be passed again when the block is freed.
  for (size_t n : {size_t(1), size_t(8), size_t(16), size_t(64), size_t(4096), size_t(8192), size_t(65536)}) {
    for (int k = 0; k < 3; ++k) {
      void* p = heap->AllocAligned(n);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % n);
      std::memset(p, 0x5A, n);
      blocks.push_back({p, n});
    }
  }
  EXPECT_TRUE(heap->Validate());
  // Larger than the arena can hold: from the platform, raw address kept
  // behind the block.
  void* big = heap->AllocAligned(4 * kMiB);
  ASSERT_NE(nullptr, big);
  EXPECT_FALSE(heap->OwnsBlock(big));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(big) % (4 * kMiB));
  std::memset(big, 1, 4 * kMiB);
  heap->FreeAligned(big, 4 * kMiB);
  EXPECT_EQ(nullptr, heap->AllocAligned(0));
  // 24 is not a power of two and is refused, just as 0 is.
  EXPECT_EQ(nullptr, heap->AllocAligned(24));
  for (auto& [p, n] : blocks) heap->FreeAligned(p, n);
  heap->FreeAligned(nullptr, 16);
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, AlignedBlocksFromFreeRunsSplitAroundTheBlock) {
  REAL_HEAP_ONLY();
  auto heap = MakeHeap(4 * kMiB);
  // A large free run in the middle of the run area.
  void* top = heap->Alloc(10000);
  // The live blocks on both sides keep this space, once freed, from merging with a neighbour or
  // returning to the gap.
  void* mid = heap->Alloc(300000);
  void* low = heap->Alloc(10000);
  heap->Free(mid);
  void* p = heap->AllocAligned(65536);
  ASSERT_NE(nullptr, p);
  EXPECT_TRUE(heap->OwnsBlock(p));
  EXPECT_GE(reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(mid));
  // The extra 256 allows for rounding: 300000 + 40 takes 1173 units, which leaves 300248 usable
  // bytes from mid.
  EXPECT_LE(reinterpret_cast<uintptr_t>(p) + 65536, reinterpret_cast<uintptr_t>(mid) + 300000 + 256);
  EXPECT_TRUE(heap->Validate());
  void* q = heap->AllocAligned(32);  // a small alignment fits the leftovers
  EXPECT_TRUE(heap->Validate());
  heap->FreeAligned(p, 65536);
  heap->FreeAligned(q, 32);
  heap->Free(top);
  heap->Free(low);
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, StatusRecord) {
  auto heap = MakeHeap(4 * kMiB, 6 * kMiB);
  mwMemoryStatus s;
  // Fills the record with a known pattern first, so a field that GetStatus leaves alone can be
  // recognised.
  std::memset(&s, 0xEE, sizeof s);
  heap->GetStatus(&s);
  EXPECT_EQ(uint32_t(6 * kMiB), s.limit);
  EXPECT_EQ(uint32_t(4 * kMiB), s.arenaBytes);
  EXPECT_EQ(uint32_t(heap->FreeBytes()), s.freeBytes);
  EXPECT_EQ(s.arenaBytes - s.freeBytes, s.usedBytes);
  // The limit of 6 MiB less the arena of 4 MiB leaves 2 MiB that may still be taken, and these
  // count as available on top of the free bytes.
  EXPECT_EQ(s.freeBytes + uint32_t(2 * kMiB), s.availableBytes);
  EXPECT_EQ(0u, s.platformBytes);
  EXPECT_EQ(4u, s.lastEvent);
  EXPECT_EQ(0xEEEEEEEEu, s.reserved3);  // not written
  EXPECT_GT(s.freeBytes, uint32_t(3 * kMiB));
}

TEST(HeapEdges, TheHeapServesTheEngineAllocatorWhileItLives) {
  void* before = fw_Alloc(100);  // the platform allocator
  ASSERT_NE(nullptr, before);
  // Declared outside the heap's scope because this block has to outlive the heap.
  void* fallback = nullptr;
  {
    auto heap = MakeHeap(1 * kMiB);
    void* p = fw_Alloc(100);
    EXPECT_TRUE(heap->OwnsBlock(p));
    void* empty = fw_Alloc(0);  // a zero-size request still gives a block
    EXPECT_NE(nullptr, empty);
    fw_Free(empty);
    fw_Free(p);
    fw_Free(before);  // a platform block given back through the heap
    // The block was taken before the heap existed and was never in its count, so freeing it must
    // leave the count at 0.
    EXPECT_EQ(0u, heap->PlatformBytes());
    std::vector<void*> blocks;
    while (!fallback) {
      void* q = fw_Alloc(100 * 1024);
      ASSERT_NE(nullptr, q);
      if (!heap->OwnsBlock(q)) fallback = q;
      else blocks.push_back(q);
    }
    for (void* q : blocks) fw_Free(q);
  }
  // The heap is gone: its platform block is still freed by the platform.
  void* after = fw_Alloc(64);
  ASSERT_NE(nullptr, after);
  EXPECT_EQ(FW_PLATFORM_HEAP_BLOCK, fw_PlatformBlockKind(after));
  fw_Free(after);
  fw_Free(fallback);
}

TEST(HeapEdges, ExhaustionAnswersNullAndKeepsTheOldBlock) {
  auto heap = MakeHeap(1 * kMiB);
  const size_t huge = size_t(1) << 60;
  EXPECT_EQ(nullptr, heap->Alloc(huge));
  EXPECT_EQ(nullptr, heap->AllocNear(huge, 2));
  EXPECT_EQ(nullptr, heap->TryAlloc(huge));
  char* p = static_cast<char*>(heap->Alloc(32));
  std::strcpy(p, "still here");
  // A failed resize must not free or change the old block, which stays the caller's to free.
  EXPECT_EQ(nullptr, heap->Realloc(p, huge));
  EXPECT_STREQ("still here", p);
  // A power of two, so it passes as an alignment and fails on size alone.
  EXPECT_EQ(nullptr, heap->AllocAligned(size_t(1) << 62));
  heap->Free(p);
  EXPECT_TRUE(heap->Validate());
}

TEST(HeapEdges, WithoutAPrimaryArenaEverythingComesFromThePlatform) {
  REAL_HEAP_ONLY();
  // Built directly because MakeHeap expects Init to succeed. After a failed Init the heap can
  // still be used: Alloc goes to the platform, while TryAlloc, which may not, answers null.
  mwHeap heap;
  EXPECT_EQ(0, heap.Init(1024, 0, 0, 0));  // far too small for an arena
  void* p = heap.Alloc(100);
  ASSERT_NE(nullptr, p);
  EXPECT_FALSE(heap.OwnsBlock(p));
  EXPECT_EQ(100u, heap.GetBlockSize(p));
  EXPECT_EQ(nullptr, heap.TryAlloc(100));
  heap.Free(p);
  EXPECT_EQ(0u, heap.PlatformBytes());
}

}  // namespace

namespace {

TEST(HeapShared, BuiltOnceInTheSharedContext) {
  // The heap pointer is kept in the shared context, so the context has to exist before mw_GetHeap
  // and is destroyed after the heap.
  ASSERT_EQ(1, fw_CreateSharedContext());
  mwHeap* heap = mw_GetHeap();
  ASSERT_NE(nullptr, heap);
  EXPECT_EQ(heap, mw_GetHeap());
  EXPECT_EQ(heap, fw_GetSharedContext()->heap);
  EXPECT_EQ(4, heap->LastMemoryEvent());
  // mw_GetHeap builds a heap without an arena. Init gives it one, and from then on fw_Alloc is
  // served from it.
  ASSERT_EQ(1, heap->Init(2 * kMiB, 0, 0, 0));
  void* p = fw_Alloc(64);
  EXPECT_TRUE(heap->OwnsBlock(p));
  fw_Free(p);
  mw_DestroyHeap();
  EXPECT_EQ(nullptr, fw_GetSharedContext()->heap);
  void* q = fw_Alloc(64);  // the platform allocator again
  EXPECT_EQ(FW_PLATFORM_HEAP_BLOCK, fw_PlatformBlockKind(q));
  fw_Free(q);
  mwHeap* again = mw_GetHeap();  // a new, empty heap
  ASSERT_NE(nullptr, again);
  EXPECT_FALSE(again->HasPrimaryArena());
  mw_DestroyHeap();
  fw_DestroySharedContext();
}

}  // namespace
