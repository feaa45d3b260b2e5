// The glyph caches and their files: entry sizes, header fields, composite
// parts field by field, ring wrap-around, two runs in child processes that
// keep their glyphs in the files, and damaged files that are dropped.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxFontManager.h"
#include "graphics/fonts/gxFontSettings.h"
#include "graphics/fonts/gxGlyphCaches.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/graphics/fonts/freetype_ref.h"
#include "platform/win32/win32_strings.h"

namespace fs = std::filesystem;

namespace {

using fonts_test::FontEngine;
using fonts_test::FreeTypeRef;

TEST(CacheLayout, SizesFieldsAndParts) {
  EXPECT_EQ(gxOutlineCache::OutlineEntryBytes(true, 2, 10), 80u);
  EXPECT_EQ(gxOutlineCache::OutlineEntryBytes(false, 2, 10), 120u);
  EXPECT_EQ(gxOutlineCache::OutlineEntryBytes(true, 0, 0), 24u);
  EXPECT_EQ(gxBitmapCache::EntryBytes(true, 7, 10), 52u);
  EXPECT_EQ(gxBitmapCache::EntryBytes(false, 7, 10), 84u);
  struct Field {
    uint32_t value;
    int size;
    std::vector<uint8_t> bytes;
  } const fields[] = {
      {6, 2, {0x06, 0, 0, 0, 0, 0, 0x0D, 0x0A}},
      {1, 1, {0x01, 0, 0, 0, 0, 0, 0x0D, 0x0A}},
      {807648, 4, {0xE0, 0x52, 0x0C, 0x00, 0, 0, 0x0D, 0x0A}},
      {0xFFFF, 2, {0xFF, 0xFF, 0, 0, 0, 0, 0x0D, 0x0A}},
  };
  for (const Field& f : fields) {
    uint8_t out[8];
    gxCacheFile::EncodeField(f.value, f.size, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), f.bytes) << f.value;
    uint32_t back = 0;
    EXPECT_TRUE(gxCacheFile::DecodeField(out, f.size, &back));
    EXPECT_EQ(back, f.value);
    out[f.size] = 1;  // a byte that should be 0
    if (f.size < 6) {
      EXPECT_FALSE(gxCacheFile::DecodeField(out, f.size, &back));
    }
  }
  // A composite part is 30 bytes, little-endian, field by field.
  const gxCompositePart part = {0x01020304, 0xA0B0, -2, 7, 0x10000, -3, 4, 0x8000};
  uint8_t bytes[30];
  part.Write(bytes);
  const std::vector<uint8_t> want = {4, 3, 2, 1, 0xB0, 0xA0, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 1,
                                     0, 0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0, 0x80, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 30), want);
  const gxCompositePart back = gxCompositePart::Read(bytes);
  EXPECT_EQ(back.index, part.index);
  EXPECT_EQ(back.flags, part.flags);
  EXPECT_EQ(back.arg1, -2);
  EXPECT_EQ(back.xy, -3);
  EXPECT_EQ(back.yy, 0x8000);
}

TEST(CacheLayout, EntryCountsOfTheCacheTypes) {
  for (const char* type : {"Asian_Cache", "English_Cache"}) {
    gxCacheSettings s;
    ASSERT_TRUE(s.ApplyCacheType(type));
    const bool asian = type[0] == 'A';
    std::vector<uint8_t> block(s.bitmapBytes + s.outlineBytes + s.unhintedBytes);
    gxBitmapCache bitmaps;
    bitmaps.Init(s, block.data(), nullptr);
    EXPECT_EQ(bitmaps.EntryCount(), asian ? 26863u : 6745u);
    EXPECT_EQ(bitmaps.DataSize(), s.bitmapBytes - 18 * (bitmaps.EntryCount() + 1));
    gxOutlineCache outlines, unhinted;
    outlines.Init(s, GX_CACHE_OUTLINE, block.data() + s.bitmapBytes, nullptr);
    unhinted.Init(s, GX_CACHE_UNHINTED, block.data() + s.bitmapBytes + s.outlineBytes, nullptr);
    EXPECT_EQ(outlines.EntryCount(), asian ? 2692u : 995u);
    EXPECT_EQ(unhinted.EntryCount(), asian ? 1706u : 153u);
  }
}

TEST(CacheLayout, FullDataAreaWrapsAndEvictsTheOldestFirst) {
  gxCacheSettings s;
  s.ApplyCacheType("Asian_Cache");
  s.bitmapBytes = 34 * 12;  // 11 entries, 18 x 12 bytes of arrays, 192 bytes of data
  std::vector<uint8_t> block(s.bitmapBytes);
  gxBitmapCache cache;
  cache.Init(s, block.data(), nullptr);
  ASSERT_EQ(cache.EntryCount(), 11u);
  ASSERT_EQ(cache.DataSize(), 192u);
  // 7 x 10 packed: 52 bytes each, so three fit.
  std::vector<uint8_t> pixels(8 * 10);
  gxGlyphBitmap h = {7, 10, 8, 7, -10, 0};
  for (uint32_t c = 1; c <= 6; ++c) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(c * 40 + i);
    ASSERT_TRUE(cache.Store(cache.Key(c, 0), h, pixels.data())) << c;
    EXPECT_LE(cache.UsedBytes() + cache.Carried(), cache.DataSize());
  }
  for (uint32_t c = 1; c <= 3; ++c) EXPECT_LT(cache.Lookup(cache.Key(c, 0)), 0) << "evicted " << c;
  std::vector<uint8_t> out(8 * 10);
  for (uint32_t c = 4; c <= 6; ++c) {
    const int32_t slot = cache.Lookup(cache.Key(c, 0));
    ASSERT_GE(slot, 0) << c;
    gxGlyphBitmap got = {};
    ASSERT_TRUE(cache.Fetch(&got, out.data(), uint32_t(out.size()), slot));
    EXPECT_EQ(got.width, 7);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 7; ++x) {
        const uint8_t n = uint8_t(c * 40 + y * 8 + x) >> 4;
        EXPECT_EQ(out[y * 8 + x], n == 15 ? 255 : n * 16);
      }
  }
  EXPECT_EQ(cache.RingCount(), 3u);
  // An entry as large as the data area is never stored.
  gxGlyphBitmap huge = {200, 200, 200, 0, 0, 0};
  std::vector<uint8_t> big(200 * 200);
  EXPECT_FALSE(cache.Store(cache.Key(99, 0), huge, big.data()));
}

// A cleared ring cache writes nothing of its memory, not even its hash
// arrays: a large cache over fresh pages that is never filled takes none of
// them. Pages counted with mincore over an anonymous mapping of its own
// (huge pages off, so that a touched byte maps one page).
TEST(CacheLayout, ClearingTouchesNoPageOfTheBlock) {
  gxCacheSettings s;
  ASSERT_TRUE(s.ApplyCacheType("Asian_Cache"));
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* what;
    uint32_t bytes;
    std::function<uint32_t(uint8_t*)> init;  // answers the entry count
  } const cases[] = {
      {"outlines", s.outlineBytes,
       [&](uint8_t* block) {
         gxOutlineCache c;
         c.Init(s, GX_CACHE_OUTLINE, block, nullptr);
         return c.EntryCount();
       }},
      {"unhinted outlines", s.unhintedBytes,
       [&](uint8_t* block) {
         gxOutlineCache c;
         c.Init(s, GX_CACHE_UNHINTED, block, nullptr);
         return c.EntryCount();
       }},
      {"bitmaps", s.bitmapBytes,
       [&](uint8_t* block) {
         gxBitmapCache c;
         c.Init(s, block, nullptr);
         return c.EntryCount();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t pages = (c.bytes + page - 1) / page;
    void* map = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    madvise(map, pages * page, MADV_NOHUGEPAGE);
    const uint32_t n = c.init(static_cast<uint8_t*>(map));
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(map, pages * page, resident.data()), 0);
    size_t touched = 0;
    for (unsigned char r : resident) touched += r & 1;
    munmap(map, pages * page);
    // The hash arrays too are cleared only where a store writes them.
    EXPECT_GT(n, 0u);
    EXPECT_EQ(touched, 0u) << "of " << pages << " pages";
  }
}

// Hash slots that no store has written are empty whatever the memory under
// them holds: over memory whose every word is a key, that key is not found,
// and keys that share their first slot find their own entries along a probe
// sequence that runs into slots never written.
TEST(CacheLayout, UnwrittenHashSlotsAreEmptyWhateverTheMemoryHeld) {
  gxCacheSettings s;
  ASSERT_TRUE(s.ApplyCacheType("Asian_Cache"));
  gxBitmapCache cache;
  const uint32_t ghost = cache.Key(3, 0);
  std::vector<uint32_t> block(s.bitmapBytes / 4, ghost);
  cache.Init(s, reinterpret_cast<uint8_t*>(block.data()), nullptr);
  const uint32_t n = cache.EntryCount();
  ASSERT_GT(n, 1024u);
  EXPECT_LT(cache.Lookup(ghost), 0);
  const gxGlyphBitmap h = {4, 4, 4, 5, -4, 0};
  std::vector<uint8_t> pixels(16), out(16);
  // Two characters n apart share their first slot; the probe step of n / 19
  // slots is longer than the 1024 slots cleared at a time.
  ASSERT_GT(n / 19, 1024u);
  const int kSharing = 2;
  ASSERT_LT(5 + uint64_t(kSharing) * n, 0x10000u);
  for (int j = 0; j < kSharing; ++j) {
    std::fill(pixels.begin(), pixels.end(), uint8_t(16 * j));
    ASSERT_TRUE(cache.Store(cache.Key(5 + j * n, 0), h, pixels.data())) << j;
  }
  for (int j = 0; j < kSharing; ++j) {
    const int32_t slot = cache.Lookup(cache.Key(5 + j * n, 0));
    ASSERT_GE(slot, 0) << j;
    gxGlyphBitmap got = {};
    ASSERT_TRUE(cache.Fetch(&got, out.data(), uint32_t(out.size()), slot)) << j;
    EXPECT_EQ(out[0], 16 * j) << j;
  }
  EXPECT_LT(cache.Lookup(ghost), 0);
}

// Fetched pixels are always the cache's entry as Fetch decodes it: through
// stores that evict entries, keys stored again with other pixels, copies
// that share a table slot and a ring of copies that comes round, checked
// against Fetch after every step of a seeded run. A key fetched again
// while nothing else happened gives the same copy, and an entry too large
// for a copy comes in the caller's buffer. An engine gives the copies their
// memory.
TEST(CacheLayout, FetchedPixelsAreTheEntryThroughEvictionsAndCopiesComingRound) {
  FontEngine e("");
  ASSERT_TRUE(e.ready());
  gxCacheSettings s;
  ASSERT_TRUE(s.ApplyCacheType("English_Cache"));
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "8 bits");
    s.bitmapPacked = packed;
    s.bitmapBytes = 16384;  // about 7.7 KB of entries, 4 KB of copies with 64 table slots
    std::vector<uint8_t> block(s.bitmapBytes);
    gxBitmapCache cache;
    cache.Init(s, block.data(), nullptr);
    cache.SelectFace(1, 12);
    std::vector<uint8_t> buffer(264 * 257), want(264 * 257), pixels(264 * 257);
    // Shapes from the character: widths 0 to 22, odd and even, pitches of
    // the width rounded up to 8, some above the 256 bytes a copy may take.
    auto shape = [](uint32_t c) {
      const uint16_t width = uint16_t(c % 23), rows = uint16_t(1 + c % 11);
      return gxGlyphBitmap{width, rows, uint16_t((width + 7) & ~7), uint16_t(c % 9), int16_t(-rows), int16_t(c % 3)};
    };
    uint32_t copies = 0, buffered = 0;
    auto check = [&](uint32_t c) {
      const uint32_t key = cache.Key(c, 0);
      gxGlyphBitmap got = {}, ref = {};
      const uint8_t* p = cache.FetchPixels(key, &got, buffer.data(), uint32_t(buffer.size()));
      const int32_t slot = cache.Lookup(key);
      if (slot < 0) {
        EXPECT_EQ(p, nullptr) << c;
        return p;
      }
      EXPECT_TRUE(cache.Fetch(&ref, want.data(), uint32_t(want.size()), slot)) << c;
      EXPECT_NE(p, nullptr) << c;
      if (!p) return p;
      EXPECT_EQ(std::memcmp(&got, &ref, sizeof got), 0) << c;
      EXPECT_EQ(std::memcmp(p, want.data(), size_t(ref.pitch) * ref.rows), 0) << c;
      ++(p == buffer.data() ? buffered : copies);
      return p;
    };
    std::mt19937 random(7);
    uint32_t version[200] = {};
    for (int step = 0; step < 3000 && !HasFailure(); ++step) {
      const uint32_t c = 1 + random() % 199;
      if (random() % 3 == 0) {
        // Stores of other pixels under a key that was evicted.
        const gxGlyphBitmap h = shape(c);
        if (cache.Lookup(cache.Key(c, 0)) < 0) ++version[c];
        for (size_t i = 0; i < size_t(h.pitch) * h.rows; ++i) pixels[i] = uint8_t(c * 37 + version[c] * 101 + i * 13);
        cache.Store(cache.Key(c, 0), h, pixels.data());
      } else {
        const uint8_t* first = check(c);
        if (first && first != buffer.data()) {
          EXPECT_EQ(check(c), first) << "the same copy again, " << c;
        }
      }
    }
    EXPECT_GT(cache.DecodedBytes(), 0u);
    EXPECT_GT(copies, 500u);
    EXPECT_GT(buffered, 20u) << "entries too large for a copy";
  }
}

// A glyph outline of `points` points in one contour, its points from `seed`.
std::unique_ptr<gxSlotCopy> Outline(int points, int seed) {
  auto g = std::make_unique<gxSlotCopy>();
  *g = {};
  g->format = GX_TAG_OUTLINE;
  g->advanceX = 64 * (seed + 3);
  g->nContours = 1;
  g->nPoints = int16_t(points);
  for (int i = 0; i < 2 * points; ++i) g->points[i] = (seed * 37 + i * 11) % 900 - 100;
  for (int i = 0; i < points; ++i) g->tags[i] = char(1);
  g->contours[0] = short(points - 1);
  return g;
}

// ------------------------------------------------------------ two runs

const uint32_t kCharacters[] = {'H', 'e', 'l', 'o', 0xD55C, 0xAE00, '7', '&'};

// Renders the characters twice in DejaVu Sans and NanumGothic at 16 px and
// writes {engine loads, bitmaps of the second pass} to `out`.
void RenderRun(const std::string& root, const std::string& out) {
  FontEngine e(fonts_test::TwoFamilies(true, true), root);
  ASSERT_TRUE(e.ready());
  gxFontManager* m = gx_GetFontManager();
  gxGlyphStore* store = gx_GetGlyphStore();
  ASSERT_TRUE(m && store);
  std::ofstream file(out, std::ios::binary);
  std::vector<uint8_t> second;
  for (const char* family : {"DejaVuSans", "NanumGothic"}) {
    int32_t found = 0;
    ASSERT_EQ(store->SelectSize(m->FindFace(family, 0, &found), 16, 0, nullptr), 1);
    for (int pass = 0; pass < 2; ++pass)
      for (uint32_t c : kCharacters) {
        const gxGlyphBitmap* b = store->GetGlyphBitmap(c);
        ASSERT_NE(b, nullptr);
        if (pass == 0) continue;
        const uint8_t head[6] = {uint8_t(b->width), uint8_t(b->rows), uint8_t(b->top), uint8_t(b->left),
                                 uint8_t(b->advance), 0};
        second.insert(second.end(), head, head + 6);
        for (int y = 0; y < b->rows; ++y)
          second.insert(second.end(), store->Pixels() + y * b->pitch,
                        store->Pixels() + y * b->pitch + b->width);
      }
  }
  file << store->EngineLoads() << "\n";
  file.write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size()));
}

// Run by the parent test in a child process.
TEST(CacheRun, DISABLED_Child) {
  const char* root = getenv("FONTS_TEST_ROOT");
  const char* out = getenv("FONTS_TEST_OUT");
  ASSERT_TRUE(root && out);
  RenderRun(root, out);
}

struct RunResult {
  unsigned loads = ~0u;
  std::string bitmaps;
};

RunResult ReadRun(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  RunResult r;
  in >> r.loads;
  in.get();
  r.bitmaps.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

bool RunChild(const std::string& root, const std::string& out) {
  const std::string command = "FONTS_TEST_ROOT='" + root + "' FONTS_TEST_OUT='" + out +
                              "' timeout 120 /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_also_run_disabled_tests --gtest_filter=CacheRun.DISABLED_Child "
                              ">/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

class CacheFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Layout());
    out_ = root_.Path("run.out");
    std::string folder;
    Corvane_SetDeviceRoot(root_.path().c_str());
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    program_ = folder;
  }
  std::string File(const char* name) const { return (fs::path(program_) / name).string(); }
  corvane::testhost::DeviceRoot root_;
  std::string out_;
  std::string program_;
};

// What a cache file holds does not depend on what the cache's memory held
// before: a cache over memory of old bytes saves the same file as one over
// memory that holds a cleared block, and that file is the header and the
// block as that cache holds it. Each saved file loads back with its entries.
TEST_F(CacheFiles, SavedCacheIsTheClearedBlockWhateverTheMemoryHeld) {
  FontEngine e(fonts_test::TwoFamilies(true, false), root_.path());
  ASSERT_TRUE(e.ready());
  gxCacheSettings s;
  ASSERT_TRUE(s.ApplyCacheType("Asian_Cache"));
  std::vector<uint8_t> pixels(8 * 10);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 29);
  const gxGlyphBitmap h = {7, 10, 8, 7, -10, 0};
  // Runs `glyphs` stores into a cache over `block` (bitmaps when `bitmaps`,
  // else outlines), saves it and answers the file; `check` sees a cache
  // loaded from that file over memory of old bytes.
  auto run = [&](bool bitmaps, uint32_t bytes, uint32_t glyphs, std::vector<uint8_t>& block,
                 const std::function<void(gxRingCache&)>& check) {
    gxCacheFile file;
    gxCacheSettings settings = s;
    (bitmaps ? settings.bitmapBytes : settings.outlineBytes) = bytes;
    const int kind = bitmaps ? GX_CACHE_BITMAP : GX_CACHE_OUTLINE;
    if (bitmaps) {
      gxBitmapCache c;
      c.Init(settings, block.data(), nullptr);
      for (uint32_t g = 1; g <= glyphs; ++g) EXPECT_TRUE(c.Store(c.Key(g, 0), h, pixels.data())) << g;
      c.Save(&file);
    } else {
      gxOutlineCache c;
      c.Init(settings, kind, block.data(), nullptr);
      for (uint32_t g = 1; g <= glyphs; ++g) EXPECT_TRUE(c.Store(g, *Outline(int(g % 40) + 3, int(g)), 0)) << g;
      c.Save(&file);
    }
    std::ifstream in(File(gx_CacheFileName(kind)), std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> again(bytes, 0x5A);
    if (bitmaps) {
      gxBitmapCache c;
      c.Init(settings, again.data(), &file);
      check(c);
    } else {
      gxOutlineCache c;
      c.Init(settings, kind, again.data(), &file);
      check(c);
    }
    return saved;
  };
  struct Case {
    const char* what;
    bool bitmaps;
    uint32_t bytes;
    uint32_t glyphs;
    uint32_t ringAfter;  // entries once loaded
  } const cases[] = {
      {"bitmaps", true, s.bitmapBytes, 40, 40},
      {"bitmaps wrapping in a small block", true, 34 * 12, 8, 3},
      {"outlines", false, s.outlineBytes, 60, 60},
      {"outlines wrapping in a small block", false, 4096, 40, 0},
  };
  // The block as a clear of the whole hash leaves it: every hash key empty
  // (all ones), everything else zero. A bitmap block holds the ring keys in
  // front of the hash keys, an outline block the hash keys first.
  auto clearedBlock = [&](bool bitmaps, uint32_t bytes) {
    gxCacheSettings settings = s;
    (bitmaps ? settings.bitmapBytes : settings.outlineBytes) = bytes;
    std::vector<uint8_t> block(bytes, 0), scratch(bytes, 0);
    uint32_t n = 0;
    if (bitmaps) {
      gxBitmapCache c;
      c.Init(settings, scratch.data(), nullptr);
      n = c.EntryCount();
    } else {
      gxOutlineCache c;
      c.Init(settings, GX_CACHE_OUTLINE, scratch.data(), nullptr);
      n = c.EntryCount();
    }
    std::fill_n(block.begin() + (bitmaps ? 4 * (ptrdiff_t(n) + 1) : 0), 4 * size_t(n), uint8_t(0xFF));
    return block;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t loadedRing = ~0u;
    std::vector<uint8_t> cleared = clearedBlock(c.bitmaps, c.bytes), old(c.bytes, 0xA5);
    auto count = [&](gxRingCache& cache) { loadedRing = cache.RingCount(); };
    const std::string fromCleared = run(c.bitmaps, c.bytes, c.glyphs, cleared, count);
    const uint32_t clearedRing = loadedRing;
    const std::string fromOld = run(c.bitmaps, c.bytes, c.glyphs, old, count);
    ASSERT_EQ(fromCleared.size(), 64u + c.bytes);
    EXPECT_TRUE(fromOld == fromCleared) << "the file kept bytes the cache never wrote";
    EXPECT_TRUE(fromCleared.compare(64, std::string::npos, reinterpret_cast<const char*>(cleared.data()), c.bytes) == 0)
        << "the file is not the block";
    EXPECT_EQ(loadedRing, clearedRing);
    if (c.ringAfter) EXPECT_EQ(loadedRing, c.ringAfter);
    else EXPECT_GT(loadedRing, 0u);
  }
}

TEST_F(CacheFiles, SecondRunDrawsTheFirstRunsGlyphsWithoutFreeType) {
  ASSERT_TRUE(RunChild(root_.path(), out_));
  const RunResult first = ReadRun(out_);
  EXPECT_GT(first.loads, 0u);
  for (const char* name : {"ftglyphcache.dat", "ftnohintglyphcache.dat", "ftbitmapcache.dat"}) {
    ASSERT_TRUE(fs::exists(File(name))) << name;
    std::ifstream in(File(name), std::ios::binary);
    uint8_t head[8];
    in.read(reinterpret_cast<char*>(head), 8);
    EXPECT_EQ(head[6], 0x0D);
    EXPECT_EQ(head[7], 0x0A);
  }
  EXPECT_FALSE(fs::exists(File("ftglyphoptioncache.dat"))) << "the advance cache is off";
  EXPECT_EQ(fs::file_size(File("ftbitmapcache.dat")), 64u + 913408u);
  EXPECT_EQ(fs::file_size(File("ftglyphcache.dat")), 64u + 807648u);
  ASSERT_TRUE(RunChild(root_.path(), out_));
  const RunResult second = ReadRun(out_);
  EXPECT_EQ(second.loads, 0u) << "every glyph came from the cache files";
  EXPECT_FALSE(second.bitmaps.empty());
  EXPECT_EQ(second.bitmaps, first.bitmaps);
}

// Damaged files, in this process (the sanitizer build runs it): each is
// dropped and the glyphs come out as FreeType draws them.
TEST_F(CacheFiles, DamagedFilesAreDroppedAndGlyphsStayRight) {
  ASSERT_TRUE(RunChild(root_.path(), out_));
  std::vector<std::string> names = {"ftglyphcache.dat", "ftnohintglyphcache.dat", "ftbitmapcache.dat"};
  std::vector<std::string> good;
  for (const std::string& n : names) {
    std::ifstream in(File(n.c_str()), std::ios::binary);
    good.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(good.back().size(), 64u);
  }
  std::mt19937 rng(42);
  auto put16 = [](std::string& s, size_t at, uint16_t v) {
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
  };
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
  };
  struct Damage {
    const char* what;
    std::function<std::string(const std::string&, size_t)> make;
  } const damages[] = {
      {"truncated", [](const std::string& s, size_t) { return s.substr(0, s.size() / 2); }},
      {"header only", [](const std::string& s, size_t) { return s.substr(0, 64); }},
      {"random", [&](const std::string& s, size_t) {
         std::string r(s.size(), 0);
         for (char& c : r) c = char(rng());
         return r;
       }},
      {"ring count beyond the entries", [&](const std::string& s, size_t k) {
         std::string r = s;
         put16(r, k == 2 ? 40 : 24, 0xFFFF);
         return r;
       }},
      {"wild hash values", [&](const std::string& s, size_t k) {
         // Every hash value word of the block points far away.
         std::string r = s;
         const size_t n = k == 2 ? 26863 : (k == 0 ? 2692 : 1706);
         const size_t values = 64 + (k == 2 ? 4 * (n + 1) + 4 * n : 4 * n);
         for (size_t i = 0; i < n; ++i) put32(r, values + 4 * i, 0x7ffffff0u - uint32_t(i) * 4);
         return r;
       }},
      {"wild entry contents", [&](const std::string& s, size_t k) {
         // The data area overwritten, the arrays kept: every entry lies.
         std::string r = s;
         const size_t n = k == 2 ? 26863 : (k == 0 ? 2692 : 1706);
         for (size_t i = 64 + 18 * (n + 1); i < r.size(); ++i) r[i] = char(rng() | 0x40);
         return r;
       }},
  };
  FreeTypeRef dejavu(fonts_test::kDejaVu), nanum(fonts_test::kNanum);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    for (size_t k = 0; k < names.size(); ++k) {
      std::ofstream out(File(names[k].c_str()), std::ios::binary | std::ios::trunc);
      const std::string bytes = d.make(good[k], k);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    FontEngine e(fonts_test::TwoFamilies(true, true), root_.path());
    ASSERT_TRUE(e.ready());
    gxGlyphStore* store = gx_GetGlyphStore();
    gxFontManager* m = gx_GetFontManager();
    ASSERT_TRUE(store && m && store->BitmapCache() && store->OutlineCache());
    EXPECT_EQ(store->BitmapCache()->RingCount(), 0u) << "the bitmap file was dropped";
    EXPECT_EQ(store->OutlineCache()->RingCount(), 0u) << "the outline file was dropped";
    int32_t found = 0;
    for (auto [family, ref] : {std::pair{"DejaVuSans", &dejavu}, std::pair{"NanumGothic", &nanum}}) {
      ASSERT_EQ(store->SelectSize(m->FindFace(family, 0, &found), 16, 0, nullptr), 1);
      for (uint32_t c : kCharacters) {
        if (!ref->Index(c)) continue;
        const gxGlyphBitmap* b = store->GetGlyphBitmap(c);
        ASSERT_NE(b, nullptr);
        const fonts_test::RefBitmap want = ref->Render(c, 16);
        EXPECT_EQ(b->width, want.width);
        EXPECT_EQ(b->rows, want.rows);
        std::vector<uint8_t> got;
        for (int y = 0; y < b->rows; ++y)
          got.insert(got.end(), store->Pixels() + y * b->pitch, store->Pixels() + y * b->pitch + b->width);
        EXPECT_EQ(got, want.pixels) << c;
      }
    }
  }
}

// The advance cache, switched on: the store keeps FreeType's advances in
// it, writes "ftglyphoptioncache.dat" at shutdown and reads the records and
// cursor back at the next start; a damaged file is refused (an empty
// cache) and the advances stay right.
TEST_F(CacheFiles, AdvanceCacheAcrossARestartAndDamaged) {
  FreeTypeRef dejavu(fonts_test::kDejaVu);
  constexpr uint32_t kBytes = 368640;  // "Asian_Cache"
  // Asks every character's advance twice (the second from the cache) and
  // checks them against FreeType, on a store of the test's own made with
  // the switch on beside the font host's (which has it off); the store
  // saves its caches when it is destroyed, before the engine stops.
  auto run = [&](uint16_t* cursor, std::string* block) {
    FontEngine e(fonts_test::TwoFamilies(false, true), root_.path());
    ASSERT_TRUE(e.ready());
    gxFontManager* m = gx_GetFontManager();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(gx_GetGlyphStore()->AdvanceCache(), nullptr);
    std::unique_ptr<gxGlyphStore, void (*)(gxGlyphStore*)> own(gxGlyphStore::Create(true), gxGlyphStore::Destroy);
    ASSERT_NE(own, nullptr);
    gxGlyphStore* store = own.get();
    store->SetManager(m);
    ASSERT_EQ(store->Init(), FW_OK);
    store->SetLibrary(gx_GetFreeTypeLibrary());
    gxAdvanceCache* cache = store->AdvanceCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->BlockBytes(), kBytes);
    *cursor = cache->Cursor();
    block->assign(reinterpret_cast<const char*>(cache->Block()), kBytes);
    int32_t found = 0;
    ASSERT_EQ(store->SelectSize(m->FindFace("DejaVuSans", 0, &found), 16, 0, nullptr), 1);
    for (int pass = 0; pass < 2; ++pass)
      for (uint32_t c : kCharacters) {
        if (!dejavu.Index(c)) continue;
        EXPECT_EQ(store->GetAdvance(c), dejavu.Render(c, 16).advance) << c << " pass " << pass;
        uint32_t record[3];
        EXPECT_TRUE(cache->Lookup(c, record)) << c;
      }
  };
  const size_t records = size_t(4 * (kBytes / 20) + 4 * (kBytes / 20 - 1));
  uint16_t cursor = 0;
  std::string block;
  run(&cursor, &block);
  const uint16_t fresh = uint16_t(kBytes / 20 - 2);
  EXPECT_EQ(cursor, fresh) << "no file yet: an empty cache";
  EXPECT_EQ(block.find_first_not_of('\0', records), std::string::npos);
  ASSERT_TRUE(fs::exists(File("ftglyphoptioncache.dat")));
  EXPECT_EQ(fs::file_size(File("ftglyphoptioncache.dat")), 16u + kBytes);
  std::string saved;
  {
    std::ifstream in(File("ftglyphoptioncache.dat"), std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }

  // The restart takes the records and the cursor of the first run.
  run(&cursor, &block);
  EXPECT_NE(cursor, fresh);
  EXPECT_EQ(uint8_t(saved[8]) | uint8_t(saved[9]) << 8, cursor);
  EXPECT_EQ(block.substr(records), saved.substr(16 + records));

  struct Damage {
    const char* what;
    std::function<std::string(const std::string&)> make;
  } const damages[] = {
      {"truncated", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
      {"header only", [](const std::string& s) { return s.substr(0, 16); }},
      {"other block size", [](const std::string& s) {
         std::string r = s;
         r[0] = char(r[0] + 20);
         return r;
       }},
      {"cursor beyond the ring", [](const std::string& s) {
         std::string r = s;
         r[8] = r[9] = char(0xff);
         return r;
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    {
      std::ofstream out(File("ftglyphoptioncache.dat"), std::ios::binary | std::ios::trunc);
      const std::string bytes = d.make(saved);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    run(&cursor, &block);
    EXPECT_EQ(cursor, fresh) << "refused";
    EXPECT_EQ(block.find_first_not_of('\0', records), std::string::npos);
  }
}

}  // namespace
