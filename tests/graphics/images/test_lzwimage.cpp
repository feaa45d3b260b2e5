// The LZW image decoder: the LZW data of PIL-written GIFs wrapped in the
// format's header and table block (icolzw_fixtures.py) decodes to PIL's
// decode of the GIF, with the GIF's table, its transparent index, no table
// block, or a marker of 0 (the built-in palette at PIL's indices), up to
// where the code table fills (this format then stops decoding); header
// cases; the minimum code size limit; a table that fills to 4096 entries
// stops the decode; data that ends early; scaling; the built-in palette;
// the LZW tables shared with the GIF decoder; the service's instance.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxGifDecoder.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/images/gxLzwImageDecoder.h"
#include "graphics/images/gxLzwTables.h"
#include "graphics/service/gxGraphicsService.h"
#include "tests/graphics/images/icolzw_test.h"
#include "tests/graphics/images/test_gif_writer.h"

namespace {

using still_test::BitmapPtr;
using still_test::Stream;
using Bytes = std::vector<uint8_t>;

std::string LzwDir() { return icolzw_test::Dir("lzw"); }

using LzwImage = icolzw_test::DecoderTest<gxLzwImageDecoder>;

struct Case {
  std::string name, kind;
  int32_t width = 0, height = 0;
  int32_t full = 0;  // pixels decoded when the table reached 4096 entries (0: never)
};
std::istream& operator>>(std::istream& in, Case& c) {
  return in >> c.name >> c.width >> c.height >> c.kind >> c.full;
}

// The pixel whose index pixel i shows. Once the table holds 4096 entries
// nothing more is decoded: the rest of that row keeps the row above, and
// the rows below repeat that row.
size_t Source(const Case& c, size_t i) {
  if (c.full == 0 || i < size_t(c.full)) return i;
  const size_t w = size_t(c.width), x = i % w;
  const size_t stopRow = size_t(c.full) / w, stopX = size_t(c.full) % w;
  if (x < stopX) return stopRow * w + x;
  return (stopRow - 1) * w + x;
}

std::vector<Case> Manifest() {
  std::vector<Case> cases;
  std::ifstream in(LzwDir() + "/manifest.txt");
  Case c;
  while (in >> c) cases.push_back(c);
  return cases;
}

uint32_t DefaultWord(uint8_t index, int32_t format) {
  const uint8_t* c = gxLzwImageDefaultPalette[index];
  return still_test::OpaqueWord(c[0], c[1], c[2], format);
}

// The expected word of pixel i of a case in `format` (the format the
// bitmap has).
uint32_t Expected(const Case& c, const Bytes& rgba, const Bytes& idx, size_t i, int32_t format) {
  i = Source(c, i);
  if (c.kind == "notable" || c.kind == "marker0") return DefaultWord(idx[i], format);
  const uint8_t* p = &rgba[i * 4];
  if (p[3] == 0) return 0;  // transparent: the whole premultiplied word
  return still_test::OpaqueWord(p[0], p[1], p[2], format);
}

// A hand-made image: header, optional table block, code size and the codes
// packed into sub-blocks of `block` bytes.
Bytes Image(int w, int h, int flags, const Bytes& table, int codeSize, const std::vector<std::pair<int, int>>& codes,
            size_t block = 255) {
  Bytes out = {uint8_t(w), uint8_t(h), uint8_t(flags)};
  out.insert(out.end(), table.begin(), table.end());
  out.push_back(uint8_t(codeSize));
  const Bytes data = gif_test::PackCodes(codes);
  for (size_t at = 0; at < data.size(); at += block) {
    const size_t n = std::min(block, data.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  out.push_back(0);
  return out;
}

// Literal codes of minimum size s for `indices`: a clear first, and the
// widths the decoder follows (each code after the first adds an entry while
// the table has room; the width grows when the next entry reaches its limit).
std::vector<std::pair<int, int>> Literals(const std::vector<int>& indices, int s, bool end = true) {
  std::vector<std::pair<int, int>> codes;
  int width = s + 1, next = (1 << s) + 2;
  codes.push_back({1 << s, width});
  for (size_t i = 0; i < indices.size(); ++i) {
    codes.push_back({indices[i], width});
    if (i > 0 && next < 4096) ++next;
    if (next >= 1 << width && width < 12) ++width;
  }
  if (end) codes.push_back({(1 << s) + 1, width});
  return codes;
}

// The table block: marker, entries, transparent index.
Bytes Table(int marker, const std::vector<uint32_t>& entries, int transparent) {
  Bytes out = {uint8_t(marker), uint8_t(marker >> 8)};
  for (uint32_t c : entries) out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  out.insert(out.end(), {uint8_t(transparent), uint8_t(transparent >> 8)});
  return out;
}

const std::vector<uint32_t> kFour = {0x102030, 0x405060, 0x708090, 0xa0b0c0};

TEST_F(LzwImage, PilGifsWrappedDecodeToPilsPixels) {
  const std::vector<Case> cases = Manifest();
  ASSERT_EQ(cases.size(), 9u);
  std::set<std::string> kinds;
  int filled = 0;
  for (const Case& c : cases) {
    filled += c.full > 0;
    const Bytes file = still_test::ReadFile(LzwDir() + "/" + c.name + ".lzw");
    const Bytes rgba = still_test::ReadFile(LzwDir() + "/" + c.name + ".rgba");
    const Bytes idx = still_test::ReadFile(LzwDir() + "/" + c.name + ".idx");
    const size_t n = size_t(c.width) * c.height;
    ASSERT_EQ(rgba.size(), n * 4) << c.name;
    ASSERT_EQ(idx.size(), n) << c.name;
    for (int32_t format : {0, 1, 2}) {
      BitmapPtr b = Decode(file, format);
      ASSERT_TRUE(b) << c.name;
      ASSERT_EQ(b->Width(), c.width);
      ASSERT_EQ(b->Height(), c.height);
      // A transparent image is 32-bit whatever was asked.
      const int32_t got = c.kind == "trans" ? 0 : format;
      ASSERT_EQ(b->Format(), got) << c.name << " " << format;
      int transparent = 0;
      for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
          const size_t i = size_t(y) * c.width + x;
          const uint32_t want = Expected(c, rgba, idx, i, got);
          transparent += c.kind == "trans" && want == 0;
          ASSERT_EQ(still_test::PixelWord(b.get(), x, y), want)
              << c.name << " format " << format << " (" << x << "," << y << ") index " << int(idx[i]);
        }
      if (c.kind == "trans") {
        EXPECT_GT(transparent, 0) << c.name;
      }
      EXPECT_EQ(gxActivePalette.entries, decoder.Palette());
      EXPECT_EQ(gxActivePalette.count, 256);
      decoder.Reset();
    }
    kinds.insert(c.kind);
  }
  EXPECT_EQ(kinds.size(), 4u);
  EXPECT_GE(filled, 1);  // PIL's encoder let the table fill in at least one
}

TEST_F(LzwImage, TheSnifferKnowsTheTwelveByTwelveHeader) {
  const Bytes file = still_test::ReadFile(LzwDir() + "/marker0.lzw");
  ASSERT_GE(file.size(), 3u);
  int32_t code = 0;
  ASSERT_TRUE(gx_SniffImageFormat(&code, file.data(), int32_t(file.size())));
  EXPECT_EQ(code, GX_FORMAT_LZW);
  BitmapPtr b = Decode(file, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(decoder.ColorCount(), 256);
  EXPECT_EQ(decoder.Palette()[0], 0xff99090au);  // the built-in palette
}

TEST_F(LzwImage, HeaderAndTableBlocks) {
  const std::vector<int> px = {0, 1, 2, 3, 3, 2};  // 3 x 2
  const struct {
    const char* what;
    Bytes bytes;
    int32_t header, width, height;  // ReadHeader's answer and size
    bool decodes;
    int32_t format;                  // of the bitmap when format 2 is asked
    uint32_t words[6];               // in that format
  } cases[] = {
      {"four-entry table", Image(3, 2, 0x81, Table(4, kFour, 0xffff), 2, Literals(px, 2)), 1, 3, 2, true, 2,
       {0x1106, 0x428c, 0x7412, 0xa598, 0xa598, 0x7412}},
      {"transparent index 2", Image(3, 2, 0x81, Table(4, kFour, 2), 2, Literals(px, 2)), 1, 3, 2, true, 0,
       {0xff102030, 0xff405060, 0, 0xffa0b0c0, 0xffa0b0c0, 0}},
      {"transparent 0x8000 is none", Image(3, 2, 0x81, Table(4, kFour, 0x8000), 2, Literals(px, 2)), 1, 3, 2, true,
       2, {0x1106, 0x428c, 0x7412, 0xa598, 0xa598, 0x7412}},
      {"marker 0: built-in palette", Image(3, 2, 0x81, Table(0, {}, 0xffff), 2, Literals(px, 2)), 1, 3, 2, true, 2,
       {}},
      {"negative marker: built-in palette", Image(3, 2, 0x81, Table(0x8001, {}, 0xffff), 2, Literals(px, 2)), 1, 3,
       2, true, 2, {}},
      {"no table block", Image(3, 2, 0x01, {}, 2, Literals(px, 2)), 1, 3, 2, true, 2, {}},
      {"width 0", Image(0, 2, 0x01, {}, 2, Literals(px, 2)), 1, 0, 2, false, 0, {}},
      {"height 0", Image(3, 0, 0x01, {}, 2, Literals(px, 2)), 1, 3, 0, false, 0, {}},
      {"one byte", {3}, 0, 0, 0, false, 0, {}},
      {"empty", {}, 0, 0, 0, false, 0, {}},
  };
  for (const auto& c : cases) {
    Stream stream(c.bytes);
    gxImageSize size = {-1, -1};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), c.header) << c.what;
    if (c.header) {
      EXPECT_EQ(size.width, c.width) << c.what;
      EXPECT_EQ(size.height, c.height) << c.what;
      gxImageSize again = {-1, -1};
      EXPECT_EQ(decoder.GetSize(&again), 1);
      EXPECT_EQ(again.width, c.width);
    }
    decoder.Reset();
    BitmapPtr b = Decode(c.bytes, 2);
    ASSERT_EQ(b != nullptr, c.decodes) << c.what;
    if (b) {
      ASSERT_EQ(b->Format(), c.format) << c.what;
      for (int i = 0; i < 6; ++i) {
        const uint32_t want = c.words[0] || c.words[1] ? c.words[i] : DefaultWord(uint8_t(px[size_t(i)]), 2);
        EXPECT_EQ(still_test::PixelWord(b.get(), i % 3, i / 3), want) << c.what << " " << i;
      }
    }
    decoder.Reset();
  }
  // Pixel formats other than 0-2 are refused.
  const Bytes file = Image(3, 2, 0x81, Table(4, kFour, 0xffff), 2, Literals(px, 2));
  for (int32_t format : {-1, 3}) {
    EXPECT_FALSE(Decode(file, format)) << format;
    decoder.Reset();
  }
}

TEST_F(LzwImage, MinimumCodeSizesAbove11AreRefused) {
  const std::vector<int> px = {7, 9, 11, 13};
  for (int s : {8, 11}) {
    BitmapPtr b = Decode(Image(2, 2, 0x07, {}, s, Literals(px, s)), 0);
    ASSERT_TRUE(b) << s;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(still_test::PixelWord(b.get(), i % 2, i / 2), DefaultWord(uint8_t(px[size_t(i)]), 0)) << s;
    decoder.Reset();
  }
  for (int s : {12, 13, 255}) {
    // Code widths of 13 bits and more would index past the tables.
    Bytes file = Image(2, 2, 0x07, {}, 11, Literals(px, 11));
    file[3] = uint8_t(s);
    EXPECT_FALSE(Decode(file, 0)) << s;
    decoder.Reset();
  }
}

TEST_F(LzwImage, AFullTableEndsTheDecode) {
  // 255 x 20 pixels; one clear, then literal codes only: every code after
  // the first adds an entry, so after 1 + 3838 codes the table holds all
  // 4096 entries and nothing more is decoded, though more codes follow.
  const int w = 255, h = 20, decoded = 1 + 3838;
  std::vector<int> px;
  for (int i = 0; i < decoded; ++i) px.push_back((i * 7 + i / 255) % 256);
  std::vector<int> more = px;
  for (int i = 0; i < 400; ++i) more.push_back(42);
  std::vector<std::pair<int, int>> codes = Literals(more, 8, false);
  // Past the full table the encoder's widths stay 12 bits.
  const Bytes file = Image(w, h, 0x07, {}, 8, codes);
  BitmapPtr b = Decode(file, 0);
  ASSERT_TRUE(b);
  // Row r holds pixels r*w .. r*w + w - 1 while they were decoded; the
  // rest of the row where the decode stopped keeps the row above, and the
  // rows after it are copies of that row.
  const int stopRow = decoded / w, stopX = decoded % w;
  ASSERT_EQ(stopRow, 15);
  auto index = [&](int x, int y) -> int {
    if (y < stopRow || (y == stopRow && x < stopX)) return px[size_t(y) * w + x];
    if (x < stopX) return px[size_t(stopRow) * w + x];
    return px[size_t(stopRow - 1) * w + x];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(still_test::PixelWord(b.get(), x, y), DefaultWord(uint8_t(index(x, y)), 0)) << x << "," << y;
}

TEST_F(LzwImage, DataEndingEarlyRepeatsTheLastIndices) {
  const Case plasma{"plasma", "table", 97, 61, 0};
  Bytes file = still_test::ReadFile(LzwDir() + "/plasma.lzw");
  const Bytes rgba = still_test::ReadFile(LzwDir() + "/plasma.rgba");
  ASSERT_GT(file.size(), 1000u);
  file.resize(file.size() / 2);
  BitmapPtr b = Decode(file, 0);
  ASSERT_TRUE(b);
  // The first rows are whole and right; the last two are equal.
  for (int x = 0; x < plasma.width; ++x) {
    EXPECT_EQ(still_test::PixelWord(b.get(), x, 0), Expected(plasma, rgba, {}, size_t(x), 0)) << x;
    EXPECT_EQ(still_test::PixelWord(b.get(), x, 59), still_test::PixelWord(b.get(), x, 60)) << x;
  }
}

TEST_F(LzwImage, ScaledDecodeFollowsTheRowMap) {
  const Bytes file = still_test::ReadFile(LzwDir() + "/trans.lzw");
  BitmapPtr natural = Decode(file, 0);
  ASSERT_TRUE(natural);
  decoder.Reset();
  for (auto [tw, th] : {std::pair{40, 30}, std::pair{200, 100}}) {
    decoder.SetTargetSize(tw, th);
    BitmapPtr b = Decode(file, 2);
    ASSERT_TRUE(b);
    EXPECT_TRUE(decoder.IsScaled());
    ASSERT_EQ(b->Width(), tw);
    ASSERT_EQ(b->Format(), 0);
    EXPECT_FALSE(b->ScaledRows());
    const int64_t cs = int64_t(natural->Width()) * 128 / tw, rs = int64_t(natural->Height()) * 128 / th;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x)
        ASSERT_EQ(still_test::PixelWord(b.get(), x, y),
                  still_test::PixelWord(natural.get(), int((cs * x) >> 7), int((rs * y) >> 7)))
            << x << "," << y;
    decoder.Reset();
    EXPECT_FALSE(decoder.IsScaled());
  }
}

TEST_F(LzwImage, TheBuiltInPaletteHas256DistinctColours) {
  std::set<std::tuple<int, int, int>> seen;
  for (const auto& c : gxLzwImageDefaultPalette) seen.insert({c[0], c[1], c[2]});
  EXPECT_EQ(seen.size(), 256u);
  const struct {
    int index, r, g, b;
  } given[] = {{0, 0x99, 0x09, 0x0A}, {1, 0xF6, 0x5D, 0x5E}, {7, 0xFB, 0xC2, 0xCE},
               {248, 0x6C, 0x6C, 0x6C}, {253, 0x08, 0x08, 0x08}, {254, 0x01, 0x01, 0x01}, {255, 0, 0, 0}};
  for (const auto& g : given) {
    const uint8_t* c = gxLzwImageDefaultPalette[g.index];
    EXPECT_EQ(std::make_tuple(int(c[0]), int(c[1]), int(c[2])), std::make_tuple(g.r, g.g, g.b)) << g.index;
  }
  // The table ends with greys.
  for (int i = 240; i < 256; ++i) {
    const uint8_t* c = gxLzwImageDefaultPalette[i];
    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << i;
  }
}

TEST_F(LzwImage, TheLzwTablesAreSharedWithTheGifDecoder) {
  // The GIF the wrapped image was made from decodes the same pixels, before
  // and after this decoder frees the shared tables.
  const Bytes gif = still_test::ReadFile(LzwDir() + "/plasma.gif");
  const Bytes lzw = still_test::ReadFile(LzwDir() + "/plasma.lzw");
  gxGifDecoder gifDecoder;
  auto decodeGif = [&]() {
    Stream stream(gif);
    int32_t frames = 0;
    return BitmapPtr(gifDecoder.Decode(stream.s, 0, stream.s->Size(), &frames));
  };
  BitmapPtr fromGif = decodeGif();
  ASSERT_TRUE(fromGif);
  BitmapPtr mine = Decode(lzw, 0);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(decoder.HasLzwState());
  EXPECT_EQ(gx_LzwTableCapacity(), 4096);
  decoder.Reset();  // frees the process-wide tables
  EXPECT_FALSE(decoder.HasLzwState());
  EXPECT_EQ(gx_LzwTableCapacity(), 0);
  BitmapPtr again = decodeGif();
  ASSERT_TRUE(again);
  BitmapPtr mineAgain = Decode(lzw, 0);
  ASSERT_TRUE(mineAgain);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 97; ++x) {
      const uint32_t v = still_test::PixelWord(fromGif.get(), x, y);
      ASSERT_EQ(still_test::PixelWord(mine.get(), x, y), v) << x << "," << y;
      ASSERT_EQ(still_test::PixelWord(again.get(), x, y), v) << x << "," << y;
      ASSERT_EQ(still_test::PixelWord(mineAgain.get(), x, y), v) << x << "," << y;
    }
  gifDecoder.Reset();
}

TEST_F(LzwImage, TheServiceHandsOutOneSharedLzwImageDecoder) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  ASSERT_NE(service, nullptr);
  auto* shared = static_cast<gxImageDecoder*>(service->GetDecoder(GX_SERVICE_LZW));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(service->GetDecoder(GX_SERVICE_LZW), shared);
  ASSERT_NE(dynamic_cast<gxLzwImageDecoder*>(shared), nullptr);
  gxImageSize size = {0, 0};
  EXPECT_EQ(shared->GetSize(&size), 0);
  const Bytes file = still_test::ReadFile(LzwDir() + "/four.lzw");
  Stream stream(file);
  int32_t frames = 0;
  BitmapPtr b(shared->DecodeFrame(stream.s, 1, stream.s->Size(), &frames, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(b->Format(), 1);
  EXPECT_EQ(shared->DecodeNextFrame(0), nullptr);
  EXPECT_EQ(shared->Reset(), GX_OK);
}

TEST_F(LzwImage, AnImageThroughTheImageObject) {
  // Sniffed by its first bytes 0C 0C F7 and decoded by the service's
  // shared decoder (to RGB565 there), with the built-in palette.
  const Bytes file = still_test::ReadFile(LzwDir() + "/marker0.lzw");
  const Bytes idx = still_test::ReadFile(LzwDir() + "/marker0.idx");
  ASSERT_EQ(idx.size(), 144u);
  gxImage* image = gxImage::New();
  ASSERT_NE(image, nullptr);
  image->AddRef();
  ASSERT_EQ(image->LoadMemory(file.data(), int32_t(file.size()), 0), MW_OK);
  EXPECT_EQ(image->NaturalSize(), fwSize(12, 12));
  ASSERT_EQ(image->Decode(0), MW_OK);
  gxBitmap* b = image->Bitmap();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Width(), 12);
  const int32_t format = b->Format();
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x)
      ASSERT_EQ(still_test::PixelWord(b, x, y), DefaultWord(idx[size_t(y) * 12 + x], format)) << x << "," << y;
  image->Release();
}

}  // namespace
