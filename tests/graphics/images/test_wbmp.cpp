// The WBMP decoder: files made by `convert x.png wbmp:x.wbmp` against
// ImageMagick's own decode, the header's multi-byte integers (cut short,
// longer than 32 bits), refused types and sizes, short files and the
// graphics service's shared instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/images/gxWbmpDecoder.h"
#include "graphics/service/gxGraphicsService.h"
#include "tests/graphics/images/still_fixtures.h"

namespace {

using still_test::BitmapPtr;
using still_test::Stream;

std::string WbmpDir() { return still_test::FixtureDir("wbmp"); }

using Wbmp = still_test::DecoderTest<gxWbmpDecoder>;

// The manifest holds bare names; each one stands for a .wbmp to decode and a .pgm holding the
// expected grey values, and every name is decoded once per pixel format.
TEST_F(Wbmp, ImageMagickFilesMatchItsOwnDecode) {
  std::ifstream in(WbmpDir() + "/manifest.txt");
  std::string name;
  int checked = 0;
  while (in >> name) {
    const still_test::Pnm ref = still_test::ReadPnm(WbmpDir() + "/" + name + ".pgm");
    ASSERT_GT(ref.width, 0) << name;
    for (int32_t format : {0, 1, 2}) {
      BitmapPtr b = Decode(still_test::ReadFile(WbmpDir() + "/" + name + ".wbmp"), format);
      ASSERT_TRUE(b) << name;
      ASSERT_EQ(b->Width(), ref.width);
      ASSERT_EQ(b->Height(), ref.height);
      EXPECT_EQ(b->Format(), format);
      int white = 0;
      for (int32_t y = 0; y < ref.height; ++y)
        for (int32_t x = 0; x < ref.width; ++x) {
          const uint8_t v = ref.At(x, y)[0];
          // A reference value between 0 and 255 would mean the .pgm was scaled or smoothed, and
          // the comparison below would then prove nothing about a one-bit format.
          ASSERT_TRUE(v == 0 || v == 255) << name;
          white += v == 255;
          ASSERT_EQ(still_test::PixelWord(b.get(), x, y), still_test::OpaqueWord(v, v, v, format))
              << name << " (" << x << "," << y << ")";
        }
      // An all-black reference would also match a decoder that writes no pixels, so each picture
      // needs some white.
      EXPECT_GT(white, 0) << name;
      // The active palette is global state set by the decode, so it is read before Reset. It must
      // point at this decoder's own two entries, whatever the output format.
      EXPECT_EQ(gxActivePalette.count, 2);
      EXPECT_EQ(gxActivePalette.entries, decoder.Palette());
      decoder.Reset();
      ++checked;
    }
  }
  // Three names times three formats. If the manifest can't be opened the loop body never runs, and
  // only this count makes the test fail.
  EXPECT_EQ(checked, 9);
}

// Each row is type, fixed header byte, width, height. Integers carry seven bits a byte, high group
// first, with the top bit set on all but the last: 0x81 0x00 is 1 x 128 + 0 = 128, 0x81 0x80 0x01
// is 16384 + 0 + 1 = 16385, and 0xce 0x10 is 78 x 128 + 16 = 10000.
TEST_F(Wbmp, HeaderBytes) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t answer, width, height;
  } cases[] = {
      {"128 x 64", {0x00, 0x00, 0x81, 0x00, 0x40}, 1, 128, 64},
      {"fixed header byte not checked", {0x00, 0x7f, 0x0a, 0x03}, 1, 10, 3},
      {"three-byte width", {0x00, 0x00, 0x81, 0x80, 0x01, 0x02}, 1, 16385, 2},
      {"type 1", {0x01, 0x00, 0x0a, 0x03}, 0, 0, 0},
      {"type 128 (two bytes)", {0x81, 0x00, 0x00, 0x0a, 0x03}, 0, 0, 0},
      {"width 0", {0x00, 0x00, 0x00, 0x03}, 0, 0, 0},
      {"height 0", {0x00, 0x00, 0x03, 0x00}, 0, 0, 0},
      {"cut after a continuation byte", {0x00, 0x00, 0x81}, 0, 0, 0},
      {"width of 35 bits", {0x00, 0x00, 0x90, 0x80, 0x80, 0x80, 0x80, 0x01, 0x01}, 0, 0, 0},
      {"beyond the bitmap limit", {0x00, 0x00, 0xce, 0x10, 0xce, 0x10}, 0, 0, 0},
      {"empty", {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Stream stream(c.bytes);
    gxImageSize size = {-1, -1};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), c.answer) << c.what;
    if (c.answer) {
      EXPECT_EQ(size.width, c.width) << c.what;
      EXPECT_EQ(size.height, c.height) << c.what;
      // GetSize takes no stream: it must repeat what ReadHeader found.
      gxImageSize again = {0, 0};
      EXPECT_EQ(decoder.GetSize(&again), 1);
      EXPECT_EQ(again.width, c.width);
    }
    // A full decode must accept and refuse the same headers as ReadHeader. The byte lists stop
    // after the height, so the accepted ones also show that absent rows don't fail a decode.
    decoder.Reset();
    BitmapPtr b = Decode(c.bytes, 2);
    EXPECT_EQ(b != nullptr, c.answer == 1) << c.what;
    if (b) {
      EXPECT_EQ(b->Width(), c.width);
      EXPECT_EQ(b->Height(), c.height);
    }
    decoder.Reset();
  }
}

// The limit is the number of bytes that may be read. The sum is shifted by seven after each
// continuation byte, so a lone 0x81 leaves 1 << 7 = 128. Five bytes can hold 35 bits: 0x8f gives
// 15 << 28, which still fits in 32, while 0x90 gives 16 << 28 and is refused.
TEST_F(Wbmp, MultiByteIntegers) {
  const struct {
    std::vector<uint8_t> bytes;
    int32_t limit;
    bool ok;
    uint32_t value;
  } cases[] = {
      {{0x05}, 1, true, 5},
      {{0x81, 0x00}, 2, true, 128},
      {{0x81}, 1, true, 128},        // cut after a continuation byte: what was gathered
      {{0x81, 0x05}, 1, true, 128},  // the limit stops it like the end of the stream
      {{0x8f, 0xff, 0xff, 0xff, 0x7f}, 5, true, 0xffffffffu},
      {{0x90, 0x80, 0x80, 0x80, 0x00}, 5, false, 0},
      {{0x05}, 0, true, 0},
  };
  for (const auto& c : cases) {
    Stream stream(c.bytes);
    // Neither 0 nor any expected value, so the case with limit 0 passes only if the function
    // writes its 0.
    uint32_t v = 99;
    EXPECT_EQ(gxWbmpDecoder::ReadMultiByteInt(stream.s, c.limit, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST_F(Wbmp, TenPixelRowsTakeTheirLeadingBits) {
  // Width 10, height 2: rows of two bytes; 1 = white, 0 = black; the six
  // trailing bits of each row are not pixels.
  const std::vector<uint8_t> bytes = {0x00, 0x00, 0x0a, 0x02, 0xa5, 0x7f, 0x0f, 0x80};
  // 0xa5 is 10100101 and the top two bits of 0x7f are 01. The second row starts at a fresh byte,
  // 0x0f, not at the bits left over in 0x7f.
  const char* rows[2] = {"1010010101", "0000111110"};
  for (int32_t format : {0, 1, 2}) {
    BitmapPtr b = Decode(bytes, format);
    ASSERT_TRUE(b);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const uint32_t v = rows[y][x] == '1' ? 255 : 0;
        EXPECT_EQ(still_test::PixelWord(b.get(), x, y), still_test::OpaqueWord(v, v, v, format)) << x << "," << y;
      }
    decoder.Reset();
  }
  // Format 2: white is 0xffff, black 0.
  BitmapPtr b = Decode(bytes, 2);
  ASSERT_TRUE(b);
  EXPECT_EQ(still_test::PixelWord(b.get(), 0, 0), 0xffffu);
  EXPECT_EQ(still_test::PixelWord(b.get(), 1, 0), 0u);
}

TEST_F(Wbmp, AShortFileIsBlackWhereRowsAreMissing) {
  // Something white decoded first, so stale memory would show.
  std::vector<uint8_t> white = {0x00, 0x00, 0x10, 0x10};
  // Four header bytes, then 16 rows of 16 bits, two bytes each.
  white.resize(4 + 2 * 16, 0xff);
  ASSERT_TRUE(Decode(white, 0));
  decoder.Reset();
  std::vector<uint8_t> bytes = {0x00, 0x00, 0x10, 0x10, 0xff, 0xff, 0xff};  // one row and a half
  BitmapPtr b = Decode(bytes, 0);
  ASSERT_TRUE(b);
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(still_test::PixelWord(b.get(), x, 0), 0xffffffffu);
  // The third pixel byte covers x 0 to 7 of row 1; the rest of that row must be opaque black, not
  // transparent.
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(still_test::PixelWord(b.get(), x, 1), x < 8 ? 0xffffffffu : 0xff000000u);
  for (int32_t y = 2; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(still_test::PixelWord(b.get(), x, y), 0xff000000u);
}

TEST_F(Wbmp, ScaledDecode) {
  const std::vector<uint8_t> bytes = {0x00, 0x00, 0x04, 0x02, 0xa0, 0x50};  // 1010 / 0101
  decoder.SetTargetSize(8, 4);
  // The target size has to be set before the decode. Going from 4 x 2 to 8 x 4 turns each source
  // pixel into a 2 x 2 block, so x / 2 and y / 2 find the source pixel, white where their sum is
  // even.
  BitmapPtr b = Decode(bytes, 2);
  ASSERT_TRUE(b);
  EXPECT_TRUE(decoder.IsScaled());
  ASSERT_EQ(b->Width(), 8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(still_test::PixelWord(b.get(), x, y), ((x / 2 + y / 2) % 2 == 0) ? 0xffffu : 0u) << x << "," << y;
}

TEST_F(Wbmp, TheServiceHandsOutOneSharedWbmpDecoder) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  ASSERT_NE(service, nullptr);
  auto* shared = static_cast<gxImageDecoder*>(service->GetDecoder(GX_SERVICE_WBMP));
  ASSERT_NE(shared, nullptr);
  // Asking twice must give the same object, so whatever one user leaves in it is seen by the next.
  EXPECT_EQ(service->GetDecoder(GX_SERVICE_WBMP), shared);
  EXPECT_NE(dynamic_cast<gxWbmpDecoder*>(shared), nullptr);
  gxImageSize size = {0, 0};
  // No header has been read through the shared instance here, as the other tests use the fixture's
  // own decoder, so there is no size to give.
  EXPECT_EQ(shared->GetSize(&size), 0);
  EXPECT_EQ(shared->Reset(), GX_OK);
}

}  // namespace
