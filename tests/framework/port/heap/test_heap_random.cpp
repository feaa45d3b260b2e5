// Random allocation, release and reallocation against a shadow model: every
// live block is filled with a pattern of its own and checked when it is
// resized or freed, and no two live blocks may overlap. The heap is small
// enough that further arenas, the platform fall-back and the memory levels
// all come into play.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "middleware/mwHeap.h"
#include "tests/framework/port/heap/heap_sizes.h"

namespace {


// Under valgrind the test runs a fraction of the operations.
int Scale() {
  const char* v = std::getenv("CORVANE_HEAP_TEST_SCALE");
  // Text that is not a number gives 0, which becomes 1 below like any negative value, so the
  // division of the operation count never meets a zero.
  int s = v ? std::atoi(v) : 1;
  return s < 1 ? 1 : s;
}

// The size is the one requested, not the usable one, so the pattern covers just the bytes the
// caller was promised.
struct Block {
  unsigned char* p;
  size_t size;
  uint32_t seed;
  size_t alignment;  // 0 for ordinary blocks
};

// 151 is odd, so 256 bytes in a row take every value once, and i >> 8 shifts the next 256 by one.
// With seed 1, byte 0 is 1, byte 1 is 152 and byte 256 is 2, so data moved by a whole 256 bytes is
// noticed too.
inline unsigned char PatternByte(uint32_t seed, size_t i) { return static_cast<unsigned char>(seed + i * 151u + (i >> 8)); }

void Fill(const Block& b) {
  for (size_t i = 0; i < b.size; ++i) b.p[i] = PatternByte(b.seed, i);
}

bool Intact(const unsigned char* p, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != PatternByte(seed, i)) return false;
  }
  return true;
}

struct Stats {
  std::vector<int> events;
  int fallbacks = 0;
};
void OnEvent(void* context, int code) { static_cast<Stats*>(context)->events.push_back(code); }

struct Config {
  const char* name;
  int64_t arena, limit, further, reserve;
  uint32_t seed;
  int operations;
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

class HeapRandom : public ::testing::TestWithParam<Config> {};

TEST_P(HeapRandom, ShadowModel) {
  const Config cfg = GetParam();
  auto heap = std::make_unique<mwHeap>();
  ASSERT_EQ(1, heap->Init(cfg.arena, cfg.limit, cfg.further, cfg.reserve));
  Stats stats;
  ASSERT_EQ(MW_OK, heap->AddMemoryHandler(&OnEvent, &stats));
  const int64_t initialFree = heap->FreeBytes();

  // The seed is fixed for each configuration, so a failure can be repeated with the same sequence
  // of operations.
  std::mt19937 rng(cfg.seed);
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  // About 65% of the sizes are 1 to 256, 25% are 257 to 4080, 8.5% are runs from 4081 to 74080,
  // and the rest reach 569999. Zero never occurs, as a null answer would then not mean failure.
  auto pickSize = [&]() -> size_t {
    uint32_t r = pick(1000);
    if (r < 650) return 1 + pick(256);
    if (r < 900) return 257 + pick(4080 - 256);
    if (r < 985) return 4081 + pick(70000);
    return 70000 + pick(500000);
  };

  std::vector<Block> live;
  std::map<uintptr_t, size_t> ranges;  // start -> size of every live block
  uint32_t nextSeed = 1;
  uint64_t outside = 0;

  // The ranges already in the map do not overlap, so checking the two neighbours is enough. Blocks
  // may touch: 20 bytes at 100 fit before a block at 120. A block's old range has to be erased
  // before its new one is added.
  auto addRange = [&](const Block& b) {
    uintptr_t s = reinterpret_cast<uintptr_t>(b.p);
    auto it = ranges.lower_bound(s);
    if (it != ranges.end()) {
      ASSERT_LE(s + b.size, it->first) << "overlaps the next block";
    }
    if (it != ranges.begin()) {
      auto prev = std::prev(it);
      ASSERT_LE(prev->first + prev->second, s) << "overlaps the previous block";
    }
    ranges[s] = b.size;
  };

  // However large the scale, at least 2000 operations run.
  const int ops = std::max(2000, cfg.operations / Scale());
  for (int op = 0; op < ops; ++op) {
    uint32_t action = pick(100);
    // Allocation takes 46 of 100 actions, release 40 and resizing 14, so the number of live blocks
    // tends to grow and the heap fills. Below 16 live blocks every action allocates.
    if (live.size() < 16 || action < 46) {
      Block b{nullptr, pickSize(), nextSeed++, 0};
      uint32_t how = pick(20);
      bool mayFail = false;
      void* p = nullptr;
      if (how < 10) {
        p = heap->Alloc(b.size);
      } else if (how < 13) {
        p = heap->TryAlloc(b.size);
        mayFail = true;
      } else if (how < 16) {
        static const int pools[] = {0, 2, 5};
        p = heap->AllocNear(b.size, pools[pick(3)]);
      } else if (how < 18) {
        p = heap->TryAllocNear(b.size, int(pick(3)) * 2);
        mayFail = true;
      } else {
        // Gives 8 shifted by 0 to 11, so alignments from 8 to 16384.
        b.alignment = size_t(8) << pick(12);
        b.size = b.alignment;
        p = heap->AllocAligned(b.alignment);
      }
      // Only the Try calls may answer null. The others have the platform behind them, so null from
      // them ends the test.
      if (!p) {
        ASSERT_TRUE(mayFail) << "allocation of " << b.size << " failed";
        continue;
      }
      b.p = static_cast<unsigned char*>(p);
      ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % (b.alignment ? b.alignment : 8));
      if (!b.alignment) {
        ASSERT_GE(heap->GetBlockSize(p), b.size);
      }
      if (mayFail) {
        ASSERT_TRUE(heap->OwnsBlock(p)) << "a Try allocation came from the platform";
      }
      if (!heap->OwnsBlock(p)) ++outside;
      addRange(b);
      Fill(b);
      live.push_back(b);
    } else if (action < 86) {
      size_t i = pick(uint32_t(live.size()));
      Block b = live[i];
      // The contents are checked before the release, as the heap may reuse the bytes once it has
      // the block back.
      ASSERT_TRUE(Intact(b.p, b.size, b.seed)) << "block " << b.seed << " was overwritten";
      ranges.erase(reinterpret_cast<uintptr_t>(b.p));
      if (b.alignment) {
        heap->FreeAligned(b.p, b.alignment);
      } else {
        heap->Free(b.p);
      }
      // The last entry fills the hole, which keeps removal cheap. The order of live blocks does
      // not matter because they are picked at random.
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = pick(uint32_t(live.size()));
      Block& b = live[i];
      if (b.alignment) continue;
      ASSERT_TRUE(Intact(b.p, b.size, b.seed));
      // One time in four the block shrinks to just over half, 1000 to 501 for example, near the
      // point where the heap decides between keeping and moving it. The + 1 keeps the size above
      // zero, which would free the block.
      size_t newSize = pick(4) == 0 ? b.size / 2 + 1 : pickSize();
      bool tryOnly = pick(4) == 0;
      void* p = tryOnly ? heap->TryRealloc(b.p, newSize) : heap->Realloc(b.p, newSize);
      if (!p) {
        ASSERT_TRUE(tryOnly);
        ASSERT_TRUE(Intact(b.p, b.size, b.seed)) << "a failed reallocation damaged the block";
        continue;
      }
      ranges.erase(reinterpret_cast<uintptr_t>(b.p));
      // The old address may be gone by now, so the old pattern is looked for in the new block, up
      // to the smaller of the two sizes. Only then does the block get a new seed.
      ASSERT_TRUE(Intact(static_cast<unsigned char*>(p), std::min(b.size, newSize), b.seed))
          << "reallocation lost the contents";
      b.p = static_cast<unsigned char*>(p);
      b.size = newSize;
      b.seed = nextSeed++;
      ASSERT_GE(heap->GetBlockSize(p), newSize);
      addRange(b);
      Fill(b);
    }
    if (op % 4000 == 0) {
      ASSERT_TRUE(heap->Validate()) << "after operation " << op;
    }
    if (op % 25000 == 0) {
      // Trims empty arenas while other blocks are live, so later operations run on a changed set
      // of arenas.
      heap->CheckPointer(nullptr);
      ASSERT_TRUE(heap->Validate());
    }
  }

  for (const Block& b : live) {
    ASSERT_TRUE(Intact(b.p, b.size, b.seed));
    if (b.alignment) {
      heap->FreeAligned(b.p, b.alignment);
    } else {
      heap->Free(b.p);
    }
  }
  live.clear();
  ASSERT_TRUE(heap->Validate());
  // Further arenas stay after the last release. They have to be trimmed before the arena count and
  // the free bytes can match those of the start.
  heap->CheckPointer(nullptr);
#ifndef CORVANE_HEAP_MALLOC
  EXPECT_EQ(1, heap->ArenaCount());
#endif
  EXPECT_EQ(0u, heap->PlatformBytes());
  EXPECT_EQ(initialFree, heap->FreeBytes());
  // The configuration reaches the fall-back; every event differs from the
  // one before it, and the fall-back was announced.
  EXPECT_GT(outside, 0u);
  ASSERT_FALSE(stats.events.empty());
  for (size_t i = 1; i < stats.events.size(); ++i) EXPECT_NE(stats.events[i - 1], stats.events[i]);
  EXPECT_NE(std::find(stats.events.begin(), stats.events.end(), MW_MEMORY_FALLBACK), stats.events.end());
  // The stats were declared after the heap and are destroyed before it, so the handler is taken
  // off while its context still exists.
  heap->RemoveMemoryHandler(&OnEvent, &stats);
}

// The three set-ups are a heap that can grow by 2 MiB arenas, one with its primary arena alone,
// and one that also has a reserve. The names become part of the test names, so they have to be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Configs, HeapRandom,
                         ::testing::Values(Config{"arenas", 4 * kMiB, 12 * kMiB, 2 * kMiB, 0, 7, 120000},
                                           Config{"primary_only", 3 * kMiB, 0, 0, 0, 11, 120000},
                                           Config{"reserve", 2 * kMiB, 6 * kMiB, 1 * kMiB, 3 * kMiB, 23, 80000}),
                         [](const ::testing::TestParamInfo<Config>& info) { return info.param.name; });

}  // namespace
