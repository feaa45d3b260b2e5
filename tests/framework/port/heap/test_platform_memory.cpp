// The platform allocator, aligned platform blocks and the engine allocator's
// path before any heap is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/port/fwPlatformMemory.h"

namespace {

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
