// The page's small blocks cut from chunks: sizes, reuse, chunks given back
// when their last block goes, blocks told from foreign ones by address, a
// retired source's blocks dropped, and a source that has no more.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "standins/core/cvSmallBlocks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CV_TEST_ASAN 1
#endif
#ifdef CV_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace coretest {
namespace {

// The chunks' source: the C library, counted; it can be told to refuse.
struct Chunks {
  static inline int taken = 0;
  static inline int given = 0;
  static inline bool refuse = false;
  static inline std::set<void*> held;
  static void* Take(size_t size) {
    if (refuse) throw std::bad_alloc();
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    ++taken;
    held.insert(p);
    return p;
  }
  static void Give(void* p) {
    ++given;
    held.erase(p);
    std::free(p);
  }
  // The source goes with every chunk it still holds.
  static void Drop() {
    for (void* p : held) std::free(p);
    held.clear();
  }
  static void Reset() {
    taken = given = 0;
    refuse = false;
  }
};

constexpr cvSmallBlocks::Source kSource = {Chunks::Take, Chunks::Give};

TEST(CoreSmallBlocks, BlocksOfEachSizeAreDistinctReusedAndTheirChunksGoBackWithTheLast) {
  const size_t sizes[] = {1, 8, 9, 36, 128, 255, cvSmallBlocks::kLargest};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    Chunks::Reset();
    cvSmallBlocks blocks(kSource);
    // Enough blocks for three chunks or more.
    const size_t count = 3 * cvSmallBlocks::kChunkSize / ((size + 7) / 8 * 8);
    std::vector<unsigned char*> made;
    for (size_t i = 0; i < count; ++i) {
      auto* p = static_cast<unsigned char*>(blocks.Allocate(size));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
      std::memset(p, int(i & 0xFF), size);
      made.push_back(p);
    }
    EXPECT_GE(Chunks::taken, 3);
    EXPECT_EQ(size_t(Chunks::taken), blocks.ChunkCount());
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(made[i][0], i & 0xFF) << "block " << i << " was written over";
      ASSERT_EQ(made[i][size - 1], i & 0xFF) << "block " << i << " was written over";
    }
    // Every other block back, then as many again: the gaps are filled
    // before any new chunk is taken.
    for (size_t i = 0; i < count; i += 2) ASSERT_TRUE(blocks.Release(made[i]));
    const int takenBefore = Chunks::taken;
    for (size_t i = 0; i < count; i += 2) made[i] = static_cast<unsigned char*>(blocks.Allocate(size));
    EXPECT_EQ(Chunks::taken, takenBefore);
    for (unsigned char* p : made) ASSERT_TRUE(blocks.Release(p));
    EXPECT_EQ(blocks.ChunkCount(), 0u);
    EXPECT_EQ(Chunks::given, Chunks::taken);
  }
}

TEST(CoreSmallBlocks, ForeignRetiredAndRefusedBlocks) {
  Chunks::Reset();
  cvSmallBlocks blocks(kSource);
  void* mine = blocks.Allocate(24);
  // Blocks of others are not taken, whatever their address.
  void* foreign = std::malloc(24);
  int local = 0;
  EXPECT_FALSE(blocks.Release(foreign));
  EXPECT_FALSE(blocks.Release(&local));
  std::free(foreign);

  // The source went with its chunks: a block of theirs that comes back is
  // dropped without being read.
  blocks.Retire();
  Chunks::Drop();
  EXPECT_EQ(blocks.ChunkCount(), 0u);
  EXPECT_TRUE(blocks.Release(mine));
  EXPECT_EQ(Chunks::given, 0);
  // New blocks come from new chunks.
  void* again = blocks.Allocate(24);
  EXPECT_EQ(Chunks::taken, 2);
  EXPECT_TRUE(blocks.Release(again));
  EXPECT_EQ(Chunks::given, 1);

  // A source with no more: the allocation throws and nothing is held.
  Chunks::refuse = true;
  EXPECT_THROW(blocks.Allocate(24), std::bad_alloc);
  EXPECT_EQ(blocks.ChunkCount(), 0u);
  Chunks::refuse = false;
}

// Under the address sanitizer a block is checked on its own: the bytes past
// its request and a block given back are out of bounds.
TEST(CoreSmallBlocks, TheSanitizerSeesEachBlock) {
#ifndef CV_TEST_ASAN
  GTEST_SKIP() << "built without the address sanitizer";
#else
  Chunks::Reset();
  cvSmallBlocks blocks(kSource);
  auto* kept = static_cast<unsigned char*>(blocks.Allocate(20));
  auto* p = static_cast<unsigned char*>(blocks.Allocate(20));
  EXPECT_FALSE(__asan_address_is_poisoned(p + 19));
  EXPECT_TRUE(__asan_address_is_poisoned(p + 20));
  EXPECT_TRUE(blocks.Release(p));
  EXPECT_TRUE(__asan_address_is_poisoned(p));
  EXPECT_FALSE(__asan_address_is_poisoned(kept));
  EXPECT_TRUE(blocks.Release(kept));
#endif
}

}  // namespace
}  // namespace coretest
