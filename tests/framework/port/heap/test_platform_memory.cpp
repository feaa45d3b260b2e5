// The platform allocator, aligned platform blocks, the engine allocator's
// path before any heap is installed, and the process heap's keeping of what
// is freed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <valgrind/valgrind.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/port/fwPlatformMemory.h"

namespace {

long PageFaults() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Takes `total` bytes of the process heap in blocks of `block` bytes,
// writes them all and frees them; answers the page faults that took.
long FillAndFree(size_t total, size_t block) {
  std::vector<void*> blocks;
  blocks.reserve(total / block);
  const long before = PageFaults();
  for (size_t taken = 0; taken + block <= total; taken += block) {
    void* p = std::malloc(block);
    if (!p) break;
    std::memset(p, 0x5A, block);
    blocks.push_back(p);
  }
  const long faults = PageFaults() - before;
  for (void* p : blocks) std::free(p);
  return faults;
}

// Work that takes much of the heap and frees it (a large parsed tree of
// small blocks, a large buffer) finds the same memory again the next time:
// the second round writes pages the process already has.
TEST(ProcessHeap, FreedMemoryServesTheNextRoundWithoutNewPages) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind brings its own allocator";
#ifdef CORVANE_HEAP_MALLOC
  GTEST_SKIP() << "the sanitizer build brings its own allocator";
#endif
  const struct {
    size_t total;
    size_t block;
  } rounds[] = {
      {24u << 20, 24u << 20},  // one block below the mapping limit
      {96u << 20, 1000},       // many small blocks, under the kept top
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(testing::Message() << round.total << " bytes in blocks of " << round.block);
    const long pages = long(round.total / 4096);
    const long first = FillAndFree(round.total, round.block);
    const long second = FillAndFree(round.total, round.block);
    EXPECT_LT(second, pages / 16) << "the first round took " << first;
  }
}

TEST(PlatformMemory, SmallBlocksComeFromTheProcessHeap) {
  for (size_t n : {size_t(0), size_t(1), size_t(100), size_t(4000)}) {
    void* p = fw_Malloc(n);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    EXPECT_EQ(FW_PLATFORM_HEAP_BLOCK, fw_PlatformBlockKind(p));
    EXPECT_EQ(n, fw_PlatformBlockSize(p));
    EXPECT_EQ(0u, fw_PlatformBlockFlags(p));
    std::memset(p, 0x77, n);
    fw_PlatformFree(p);
  }
  fw_PlatformFree(nullptr);
}

TEST(PlatformMemory, LargeBlocksArePrivateZeroedMappings) {
  const size_t n = 3 * 1024 * 1024 + 5;
  auto* p = static_cast<unsigned char*>(fw_Malloc(n));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
#ifndef CORVANE_HEAP_MALLOC
  EXPECT_EQ(FW_PLATFORM_MAPPED_BLOCK, fw_PlatformBlockKind(p));
  for (size_t i = 0; i < n; i += 4093) ASSERT_EQ(0, p[i]);
#endif
  EXPECT_EQ(n, fw_PlatformBlockSize(p));
  p[0] = 1;
  p[n - 1] = 2;
  fw_PlatformFree(p);
}

TEST(PlatformMemory, ImpossibleRequestsAnswerNull) {
  EXPECT_EQ(nullptr, fw_Malloc(size_t(1) << 41));
  EXPECT_EQ(nullptr, fw_Malloc(SIZE_MAX));
  EXPECT_EQ(nullptr, fw_PlatformAllocAligned(size_t(1) << 62));
}

TEST(PlatformMemory, AlignedBlocksKeepTheirOriginalAddress) {
  for (size_t n = 1; n <= (size_t(1) << 20); n <<= 1) {
    SCOPED_TRACE(n);
    auto* p = static_cast<unsigned char*>(fw_PlatformAllocAligned(n));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % n);
    // The original block's address sits in a pointer-sized word behind the
    // n bytes, and it is a block of the platform allocator that holds them.
    void* raw = nullptr;
    std::memcpy(&raw, p + n, sizeof raw);
    EXPECT_EQ(2 * n + sizeof(void*), fw_PlatformBlockSize(raw));
    EXPECT_LE(static_cast<unsigned char*>(raw), p);
    EXPECT_LE(p + n + sizeof(void*), static_cast<unsigned char*>(raw) + 2 * n + sizeof(void*));
    std::memset(p, 0x33, n);
    fw_PlatformFreeAligned(p, n);
  }
  EXPECT_EQ(nullptr, fw_PlatformAllocAligned(0));
  EXPECT_EQ(nullptr, fw_PlatformAllocAligned(12));
  fw_PlatformFreeAligned(nullptr, 8);
}

TEST(PlatformMemory, EngineAllocatorWithoutAHeap) {
  auto* p = static_cast<unsigned char*>(fw_AllocZero(300));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(FW_PLATFORM_HEAP_BLOCK, fw_PlatformBlockKind(p));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(0, p[i]);
  fw_Free(p);
  fw_Free(nullptr);
  int x = 0;
  EXPECT_EQ(&x, fw_CheckPointer(&x));
}

}  // namespace
