// The LZW core shared by the GIF and LZW-image decoders, driven directly:
// data made by a greedy LZW encoder in the test (codes growing to 12 bits,
// clear codes before the table fills, runs that make the "code not yet in
// the table" case) decodes to its indices in rows of any width, in both
// dialects, also when rows end inside a code's string; passing over data
// (discard) reads the same codes and ends at the same place; and the two
// dialects differ where they must: the first code after a clear beyond the
// table, a full table, data that runs out.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "graphics/images/gxLzwDecoder.h"
#include "graphics/images/gxLzwTables.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/graphics/images/test_gif_writer.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Code {
  int value, width;
};

// Follows the decoder's code width: clear resets it, the first code after a
// clear adds nothing, every other code adds an entry while there is room
// (GIF: below the code limit; image: below 4096), and the width grows once
// the next free entry reaches the limit.
struct WidthTracker {
  int s, width, next, run = 0;
  bool gif;
  WidthTracker(int minimum, bool gifDialect) : s(minimum), gif(gifDialect) { Reset(); }
  void Reset() {
    width = s + 1;
    next = (1 << s) + 2;
    run = 0;
  }
  Code Emit(int value) {
    Code c{value, width};
    if (value == 1 << s) {
      Reset();
    } else if (run++ > 0) {
      const int limit = gif ? std::min(1 << width, 4096) : 4096;
      if (next < limit) ++next;
      if (next >= 1 << width && width < 12) ++width;
    }
    return c;
  }
};

// Greedy LZW with a clear code first and whenever the table nears 4096.
std::vector<Code> Encode(const Bytes& indices, int s) {
  const int clear = 1 << s, end = clear + 1, firstFree = clear + 2;
  WidthTracker t(s, true);
  std::vector<Code> out;
  std::map<std::pair<int, int>, int> dict;
  int next = firstFree;
  out.push_back(t.Emit(clear));
  int w = indices.empty() ? -1 : indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const int k = indices[i];
    auto it = dict.find({w, k});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    out.push_back(t.Emit(w));
    if (next < 4094) {
      dict[{w, k}] = next++;
    } else {
      out.push_back(t.Emit(clear));
      dict.clear();
      next = firstFree;
    }
    w = k;
  }
  if (w >= 0) out.push_back(t.Emit(w));
  out.push_back(t.Emit(end));
  return out;
}

// Codes packed least significant bit first, in sub-blocks, with the terminator.
Bytes Pack(const std::vector<Code>& codes, size_t block, bool terminator = true) {
  std::vector<std::pair<int, int>> sized;
  for (const Code& c : codes) sized.push_back({c.value, c.width});
  const Bytes data = gif_test::PackCodes(sized);
  Bytes out;
  for (size_t at = 0; at < data.size(); at += block) {
    const size_t n = std::min(block, data.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

class Lzw : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    stream_ = mw_NewMemoryStream();
    stream_->AddRef();
  }
  void TearDown() override {
    stream_->Release();
    engine::EngineTest::TearDown();
  }
  // Decodes `rows` rows of `width` from the data; the decoder stays for inspection.
  Bytes Run(gxLzwDecoder& d, const Bytes& data, int s, int width, int rows, bool discard = false,
            uint8_t fill = 0xEE) {
    data_ = data;
    data_.push_back(0x3B);  // a record after the data, never read by the core
    stream_->Attach(data_.data(), int32_t(data_.size()));
    stream_->Seek(1, 0);
    EXPECT_TRUE(d.Acquire());
    EXPECT_TRUE(d.TakeTables());
    EXPECT_TRUE(d.Start(stream_, s, 0xFF, discard));
    Bytes out(size_t(width) * size_t(rows), fill);
    for (int y = 0; y < rows; ++y) {
      d.SetRows(y, rows);
      d.DecodeRow(discard ? nullptr : &out[size_t(y) * size_t(width)], width);
    }
    return out;
  }
  mwMemoryStream* stream_ = nullptr;
  Bytes data_;
};

Bytes Pattern(size_t n, int colours, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  // Runs and repeats (long strings, the code-not-yet-in-table case) mixed with noise.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rng() % 10;
    v[i] = r < 5 && i ? v[i - 1] : r < 7 && i > 37 ? v[i - 37] : uint8_t(rng() % uint32_t(colours));
  }
  return v;
}

TEST_F(Lzw, RoundTripInRowsOfAnyWidthBothDialects) {
  struct Case {
    int s, colours;
    size_t pixels;
    size_t block;
  } cases[] = {{2, 4, 3000, 255}, {4, 16, 20000, 255}, {8, 256, 60000, 255}, {8, 256, 5000, 3}, {3, 8, 777, 1}};
  for (const Case& c : cases) {
    const Bytes pixels = Pattern(c.pixels, c.colours, uint32_t(c.pixels));
    const std::vector<Code> codes = Encode(pixels, c.s);
    int maxWidth = 0;
    for (const Code& k : codes) maxWidth = std::max(maxWidth, k.width);
    if (c.pixels >= 20000) {
      EXPECT_EQ(maxWidth, 12) << c.s;
    }
    const Bytes data = Pack(codes, c.block);
    for (gxLzwDialect dialect : {GX_LZW_GIF, GX_LZW_IMAGE}) {
      for (int width : {1, 7, 333, int(c.pixels)}) {
        const int rows = int((c.pixels + size_t(width) - 1) / size_t(width));
        gxLzwDecoder d(dialect);
        Bytes out = Run(d, data, c.s, width, rows);
        out.resize(c.pixels);
        EXPECT_EQ(out, pixels) << "s " << c.s << " dialect " << dialect << " width " << width;
        // The end code is read only when the last row has room left.
        const bool room = c.pixels % size_t(width) != 0;
        EXPECT_EQ(d.Finished(), room);
        EXPECT_EQ(d.Error(), 0);
        EXPECT_EQ(d.ShortBlocks(), 0);
        // The core read exactly its sub-blocks: the record after them is next.
        d.SkipRest();
        EXPECT_EQ(stream_->Position(), int32_t(data.size()));
        // Passing over the same data ends at the same place.
        gxLzwDecoder skip(dialect);
        Run(skip, data, c.s, width, rows, true);
        EXPECT_EQ(skip.Finished(), room);
        EXPECT_EQ(skip.NextFree(), d.NextFree());
        EXPECT_EQ(skip.CodeWidth(), d.CodeWidth());
        skip.SkipRest();
        EXPECT_EQ(stream_->Position(), int32_t(data.size()));
      }
    }
  }
}

TEST_F(Lzw, FirstCodeAfterAClearBeyondTheTable) {
  // s = 2: clear 4, end 5, first free 6; the first code after the clear is 7.
  WidthTracker t(2, true);
  const std::vector<Code> codes = {t.Emit(4), t.Emit(7), t.Emit(1), t.Emit(5)};
  const Bytes data = Pack(codes, 255);
  gxLzwDecoder gif(GX_LZW_GIF);
  EXPECT_EQ(Run(gif, data, 2, 2, 1), (Bytes{0, 1}));
  gxLzwDecoder image(GX_LZW_IMAGE);
  EXPECT_EQ(Run(image, data, 2, 2, 1), (Bytes{7 & 0xFF, 1}));
}

TEST_F(Lzw, AFullTableStopsTheImageDialectOnly) {
  // Literal codes only and never a clear: every code adds an entry until the
  // 4096 entries are there.
  const int s = 8;
  const int n = 4200;
  for (gxLzwDialect dialect : {GX_LZW_GIF, GX_LZW_IMAGE}) {
    WidthTracker t(s, dialect == GX_LZW_GIF);
    std::vector<Code> codes = {t.Emit(256)};
    for (int i = 0; i < n; ++i) codes.push_back(t.Emit(i % 200));
    codes.push_back(t.Emit(257));
    gxLzwDecoder d(dialect);
    const Bytes out = Run(d, Pack(codes, 255), s, n, 1, false, 0xEE);
    EXPECT_EQ(d.NextFree(), 4096);
    // Entries 258 .. 4095 come from codes 1 .. 3838.
    const int filling = 4096 - 258 + 1;
    for (int i = 0; i < n; ++i) {
      const uint8_t want = dialect == GX_LZW_GIF || i < filling ? uint8_t(i % 200) : 0xEE;
      if (out[size_t(i)] != want) {
        ADD_FAILURE() << "dialect " << dialect << " pixel " << i << " got " << int(out[size_t(i)]);
        break;
      }
    }
    EXPECT_EQ(d.Finished(), dialect == GX_LZW_IMAGE);
  }
}

TEST_F(Lzw, DataThatRunsOut) {
  const Bytes pixels = Pattern(400, 16, 3);
  std::vector<Code> codes = Encode(pixels, 4);
  codes.resize(codes.size() / 2);  // no end code
  const Bytes data = Pack(codes, 255);
  // GIF: every missing code of a row before the last counts; past 50 the
  // data fails with error 41.
  gxLzwDecoder gif(GX_LZW_GIF);
  Run(gif, data, 4, 20, 20);
  EXPECT_EQ(gif.Error(), GX_LZW_ERROR_SHORT_BLOCKS);
  EXPECT_EQ(gif.ShortBlocks(), 51);
  gxLzwDecoder skip(GX_LZW_GIF);
  Run(skip, data, 4, 20, 20, true);
  EXPECT_EQ(skip.Error(), GX_LZW_ERROR_SHORT_BLOCKS);
  // The last row counts nothing.
  gxLzwDecoder last(GX_LZW_GIF);
  Run(last, data, 4, 400, 1);
  EXPECT_EQ(last.Error(), 0);
  EXPECT_EQ(last.ShortBlocks(), 0);
  // Image: decoding ends where the data does; the rows keep what they held.
  gxLzwDecoder image(GX_LZW_IMAGE);
  const Bytes out = Run(image, data, 4, 20, 20);
  EXPECT_TRUE(image.Finished());
  EXPECT_EQ(image.Error(), 0);
  EXPECT_EQ(out.back(), 0xEE);
  EXPECT_EQ(out[0], pixels[0]);
}

TEST_F(Lzw, RefusalsAndTheSharedTables) {
  gxLzwDecoder d(GX_LZW_GIF);
  const Bytes data = {1, 0, 0};
  stream_->Attach(data.data(), int32_t(data.size()));
  EXPECT_FALSE(d.Start(stream_, 2, 0xFF));  // before Acquire
  ASSERT_TRUE(d.Acquire());
  EXPECT_EQ(gx_LzwTableCapacity(), gxLzwDecoder::kTableEntries);
  EXPECT_FALSE(d.Start(stream_, 12, 0xFF));
  EXPECT_FALSE(d.Start(stream_, -1, 0xFF));
  EXPECT_FALSE(d.Start(nullptr, 2, 0xFF));
  EXPECT_TRUE(d.Start(stream_, 11, 0xFF));
  // Tables taken again are cleared.
  uint16_t** tables = gx_GetLzwTables(gxLzwDecoder::kTableEntries);
  ASSERT_NE(tables, nullptr);
  tables[1][4000] = 0xFFFF;
  EXPECT_TRUE(d.TakeTables());
  EXPECT_EQ(gx_GetLzwTables(gxLzwDecoder::kTableEntries)[1][4000], 0);
  d.Release();
  EXPECT_FALSE(d.IsReady());
  EXPECT_EQ(gx_LzwTableCapacity(), 0);
}

}  // namespace
