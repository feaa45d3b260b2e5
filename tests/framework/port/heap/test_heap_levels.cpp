// Memory levels: each level is reported once as memory fills, the fall-back
// is announced before the first platform block, and the levels climb back as
// memory is released.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "middleware/mwHeap.h"
#include "tests/framework/port/heap/heap_sizes.h"

namespace {


struct Events {
  std::vector<int> codes;
};
void RecordEvent(void* context, int code) { static_cast<Events*>(context)->codes.push_back(code); }

struct LevelCase {
  size_t blockSize;
  bool reverseFree;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.blockSize << (c.reverseFree ? " reverse" : " forward"); }

class HeapLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(HeapLevels, FillAndRelease) {
  const LevelCase c = GetParam();
  auto heap = std::make_unique<mwHeap>();
  ASSERT_EQ(1, heap->Init(4 * kMiB, 0, 0, 0));
  Events events;
  ASSERT_EQ(MW_OK, heap->AddMemoryHandler(&RecordEvent, &events));
  EXPECT_EQ(0, heap->HasAllocationFailed());

  std::vector<void*> blocks;
  while (heap->PlatformBytes() < 256 * 1024) {
    void* p = heap->Alloc(c.blockSize);
    ASSERT_NE(nullptr, p);
    blocks.push_back(p);
    ASSERT_LT(blocks.size(), 200000u);
  }
  EXPECT_EQ((std::vector<int>{3, 1, 0, 17}), events.codes);
  EXPECT_EQ(1, heap->HasAllocationFailed());
  EXPECT_TRUE(heap->Validate());

  events.codes.clear();
  if (c.reverseFree) {
    for (size_t i = blocks.size(); i-- > 0;) heap->Free(blocks[i]);
  } else {
    for (void* p : blocks) heap->Free(p);
  }
  if (c.reverseFree) {
    // The platform blocks went first: the levels climb from 1.
    EXPECT_EQ((std::vector<int>{1, 3, 4}), events.codes);
  } else {
    // While platform blocks are still out, they count against the headroom,
    // so the first level reported may be 0; the levels only climb, to 4.
    ASSERT_FALSE(events.codes.empty());
    for (size_t i = 1; i < events.codes.size(); ++i) EXPECT_LT(events.codes[i - 1], events.codes[i]);
    EXPECT_EQ(4, events.codes.back());
  }
  EXPECT_EQ(0, heap->HasAllocationFailed());
  EXPECT_EQ(4, heap->LastMemoryEvent());
  EXPECT_EQ(0u, heap->PlatformBytes());
  EXPECT_TRUE(heap->Validate());
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeapLevels,
                         ::testing::Values(LevelCase{1000, true}, LevelCase{1000, false}, LevelCase{24, true},
                                           LevelCase{6000, false}, LevelCase{30000, true}));

TEST(HeapLevelsSuppress, SuppressedEventsReachNoHandler) {
  auto heap = std::make_unique<mwHeap>();
  ASSERT_EQ(1, heap->Init(4 * kMiB, 0, 0, 0));
  Events events;
  heap->AddMemoryHandler(&RecordEvent, &events);
  heap->SuppressMemoryEvents(1);
  std::vector<void*> blocks;
  while (heap->PlatformBytes() == 0) blocks.push_back(heap->Alloc(50000));
  EXPECT_TRUE(events.codes.empty());
  EXPECT_EQ(1, heap->HasAllocationFailed());
  heap->SuppressMemoryEvents(0);
  for (void* p : blocks) heap->Free(p);
  heap->RemoveMemoryHandler(&RecordEvent, &events);
}

}  // namespace
