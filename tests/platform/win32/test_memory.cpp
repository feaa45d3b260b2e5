#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_memory.h"
#include "tests/platform/win32/pages.h"

namespace {

// Names as the engine's fallback allocator makes them: the slot number in
// base 5.
std::u16string SlotName(int slot) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + slot % 5));
    slot /= 5;
  } while (slot != 0);
  return digits;
}

}  // namespace

TEST(Win32Memory, ViewsShareZeroedMemory) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10000, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* first = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(first[i], 0) << i;
  std::memset(first, 0xAB, 10000);
  auto* second = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 100));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[99], 0xAB);
  // A view keeps the memory after its handle is closed.
  EXPECT_TRUE(CloseHandle(mapping));
  first[5] = 7;
  EXPECT_EQ(second[5], 7);
  EXPECT_TRUE(UnmapViewOfFile(first));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_FALSE(UnmapViewOfFile(second));
  EXPECT_FALSE(UnmapViewOfFile(nullptr));
}

TEST(Win32Memory, NamedMappingsAreSharedInsideTheProcess) {
  HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"corvane-test-map");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"corvane-test-map");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* va = static_cast<char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* vb = static_cast<char*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(va, nullptr);
  ASSERT_NE(vb, nullptr);
  std::strcpy(va, "shared");
  EXPECT_STREQ(vb, "shared");
  UnmapViewOfFile(va);
  UnmapViewOfFile(vb);
  CloseHandle(a);
  CloseHandle(b);
  // Once nothing refers to it, the name is free and the memory fresh.
  HANDLE c = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"corvane-test-map");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* vc = static_cast<char*>(MapViewOfFile(c, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc[0], 0);
  UnmapViewOfFile(vc);
  CloseHandle(c);
}

TEST(Win32Memory, HundredAndOneNamedSlots) {
  // The fallback allocator's pattern: size + 4 bytes under the slot's name,
  // a header word, and the block after it.
  std::vector<HANDLE> handles;
  std::vector<unsigned char*> views;
  for (int slot = 0; slot < 101; ++slot) {
    const size_t size = 100 + static_cast<size_t>(slot);
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size + 4),
                                  SlotName(slot).c_str());
    ASSERT_NE(h, nullptr) << slot;
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << slot;
    auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr) << slot;
    uint32_t guard = 0x11111111;
    std::memcpy(view, &guard, 4);
    std::memset(view + 4, slot, size);
    handles.push_back(h);
    views.push_back(view);
  }
  EXPECT_EQ(SlotName(7), u"12");
  EXPECT_EQ(SlotName(99), u"344");
  for (int slot = 0; slot < 101; ++slot) {
    EXPECT_EQ(views[static_cast<size_t>(slot)][4 + 99], static_cast<unsigned char>(slot)) << slot;
    EXPECT_TRUE(UnmapViewOfFile(views[static_cast<size_t>(slot)]));
    EXPECT_TRUE(CloseHandle(handles[static_cast<size_t>(slot)]));
  }
}

TEST(Win32Memory, RefusedRequests) {
  struct Case {
    const char* name;
    HANDLE file;
    DWORD protect;
    DWORD high, low;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {"size 0", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, 0, ERROR_INVALID_PARAMETER},
      {"bad protection", INVALID_HANDLE_VALUE, 0x40, 0, 4096, ERROR_INVALID_PARAMETER},
      {"a file's mapping", nullptr, PAGE_READWRITE, 0, 4096, ERROR_NOT_SUPPORTED},
      {"more than the address space", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0xFFFFFFFFu, 0xFFFFFFFFu,
       ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingW(c.file, nullptr, c.protect, c.high, c.low, nullptr), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }

  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x30000, nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 100, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0x10000, 0x20001), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0x30000, 0), nullptr);
  auto* whole = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* part = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0x10000, 0x20000));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part, whole + 0x10000);
  part[0x1FFFF] = 'z';
  EXPECT_EQ(whole[0x2FFFF], 'z');
  UnmapViewOfFile(part);
  UnmapViewOfFile(whole);
  CloseHandle(mapping);

  HANDLE readOnly = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  void* view = MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, 0);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(readOnly);

  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(MapViewOfFile(event, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

TEST(Win32Memory, MemoryStatusFromTheSystem) {
  uint64_t memTotal = 0;
  FILE* file = std::fopen("/proc/meminfo", "r");
  ASSERT_NE(file, nullptr);
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    unsigned long long kb;
    if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) memTotal = kb * 1024u;
  }
  std::fclose(file);
  ASSERT_GT(memTotal, 0u);

  MEMORYSTATUS status;
  std::memset(&status, 0xEE, sizeof status);
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_GT(status.dwAvailPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
  EXPECT_LE(status.dwTotalPhys, 0xFFFFFFFFu);
  EXPECT_LE(status.dwAvailPhys, 0xFFFFFFFFu);
  EXPECT_LE(status.dwAvailPageFile, 0xFFFFFFFFu);
  EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
  // At most the machine's memory; a machine of 4 GiB or more reads as full
  // 32-bit words unless a smaller group limit applies.
  EXPECT_LE(status.dwTotalPhys, memTotal);
  EXPECT_EQ(status.dwTotalVirtual, 0xFFFFFFFFu);
}

// Mapping a block's pages for writing maps every page lying wholly inside it
// and changes no byte inside or around it; blocks of fewer than two whole
// pages are left to their first touch.
TEST(Win32Memory, MapPagesForWritingMapsWholePagesAndKeepsBytes) {
  if (!pagestest::SystemMapsPagesOnRequest()) GTEST_SKIP() << "the system cannot map pages on request";
  const size_t page = pagestest::PageSize();
  struct Case {
    const char* what;
    size_t offset;  // from the start of a fresh mapping of 64 pages
    size_t bytes;
    bool mapsPages;  // every whole page of the block is mapped afterwards
  };
  const Case cases[] = {
      {"page-aligned block of 40 pages", 0, 40 * page, true},
      {"block starting and ending inside pages", page / 2, 20 * page, true},
      {"block ending at the mapping's end", 60 * page + 100, 4 * page - 100, true},
      {"block holding one whole page", 3 * page + 8, 2 * page + 100, false},
      {"empty block", 5 * page, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t total = 64 * page;
    auto* map = static_cast<unsigned char*>(
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    // Bytes written before, in and around the block, on pages that are then
    // mapped; every other page is still unmapped.
    const size_t marks[] = {c.offset > 0 ? c.offset - 1 : 0, c.offset, c.offset + c.bytes};
    for (size_t at : marks) {
      if (at < total) map[at] = static_cast<unsigned char>(0xA0 + at % 31);
    }
    const size_t unmappedBefore = pagestest::UnmappedWholePages(map + c.offset, c.bytes);
    corvane::win32::MapPagesForWriting(map + c.offset, c.bytes);
    const size_t unmappedAfter = pagestest::UnmappedWholePages(map + c.offset, c.bytes);
    if (c.mapsPages) {
      EXPECT_GT(unmappedBefore, 0u);
      EXPECT_EQ(unmappedAfter, 0u);
    } else {
      EXPECT_EQ(unmappedAfter, unmappedBefore);  // left to the first touch
    }
    for (size_t i = 0; i < total; ++i) {
      bool marked = false;
      for (size_t at : marks) marked = marked || at == i;
      const unsigned char want = marked ? static_cast<unsigned char>(0xA0 + i % 31) : 0;
      if (map[i] != want) {
        ADD_FAILURE() << "byte " << i << " is " << int(map[i]) << ", not " << int(want);
        break;
      }
    }
    munmap(map, total);
  }
  // Null and empty blocks are nothing to map.
  corvane::win32::MapPagesForWriting(nullptr, 1 << 20);
}

// A pixel block is zero bytes whatever the heap held before: one from
// 128 KiB up is fresh from the system, none of its pages touched even where
// the heap has a freed block of that size full of other bytes; a block of
// 768 KiB and more starts on a huge page's boundary; freeing gives the
// whole mapping back.
TEST(Win32Memory, ZeroedBlocksAreFreshPagesWhateverTheHeapHeld) {
  const size_t page = pagestest::PageSize();
  const size_t hugePage = size_t{2} << 20;
  struct Case {
    const char* what;
    size_t bytes;
    bool ownMapping;  // fresh from the system, untouched, unmapped when freed
    bool onHugePages;
  };
  const Case cases[] = {
      {"small block from the heap", 20000, false, false},
      {"bitmap of 400 x 200 32-bit pixels", 400 * 200 * 4, true, false},
      {"bitmap of 1000 x 513 16-bit pixels", 1000 * 513 * 2, true, true},
      {"surface of 1000 x 511 32-bit pixels", 1000 * 511 * 4, true, true},
      {"surface of 1024 x 768 32-bit pixels", 1024 * 768 * 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A freed block of the same size that the heap keeps, full of other bytes.
    void* used = std::malloc(c.bytes);
    ASSERT_NE(used, nullptr);
    std::memset(used, 0xAB, c.bytes);
    std::free(used);
    auto* block = static_cast<unsigned char*>(corvane::win32::AllocateZeroedBlock(c.bytes));
    ASSERT_NE(block, nullptr);
    if (c.ownMapping) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u);
      EXPECT_EQ(pagestest::UnmappedWholePages(block, c.bytes), c.bytes / page) << "pages touched before drawing";
    }
    if (c.onHugePages) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % hugePage, 0u);
    }
    size_t nonZero = 0;
    for (size_t i = 0; i < c.bytes; ++i) nonZero += block[i] != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, 0u);
    block[c.bytes - 1] = 1;  // the whole block is writable
    corvane::win32::FreeZeroedBlock(block, c.bytes);
    if (c.ownMapping) {
      unsigned char resident = 0;
      EXPECT_NE(mincore(block, page, &resident), 0) << "the mapping stays after it was freed";
      EXPECT_NE(mincore(block + (c.bytes - 1) / page * page, page, &resident), 0);
      if (c.onHugePages) {
        EXPECT_NE(mincore(block + (c.bytes + hugePage - 1) / hugePage * hugePage - page, page, &resident), 0);
      }
    }
  }
  corvane::win32::FreeZeroedBlock(nullptr, size_t{4} << 20);  // nothing to free
}
