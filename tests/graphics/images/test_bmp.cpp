// The BMP decoder on files of 1, 4, 8, 16, 24 and 32 bits made by
// ImageMagick (BMP3, and its own version 5 with a 124-byte header), PIL
// and by hand (tests/graphics/images/still_fixtures.py):
// every pixel format, the palette entry rule (colours used 16 and 300, rows
// after a 40-byte header's palette whatever the data offset says), 32-bit alpha
// premultiplied, refused files (run-length, top-down, empty or negative
// sizes), short files, scaled decodes and hostile bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graphics/images/gxBmpDecoder.h"
#include "graphics/service/gxGraphicsService.h"
#include "tests/graphics/images/still_fixtures.h"

namespace {

using still_test::BitmapPtr;
using still_test::Stream;

std::string BmpDir() { return still_test::FixtureDir("bmp"); }
// A name with no file behind it gives an empty vector, not an error, so the mistake shows up only
// in what the caller asserts next.
std::vector<uint8_t> File(const std::string& name) { return still_test::ReadFile(BmpDir() + "/" + name + ".bmp"); }

// One manifest row: name, width, height and bits, parted by white space. A row that fails to parse
// puts the stream in a failed state, and that ends ReadManifest's loop.
struct Case {
  std::string name;
  int32_t width, height, bits;
  friend std::istream& operator>>(std::istream& in, Case& c) { return in >> c.name >> c.width >> c.height >> c.bits; }
};

std::vector<Case> Manifest() { return still_test::ReadManifest<Case>("bmp"); }

using still_test::Mul255;

// The word of an expected RGBA pixel in a bitmap of the format (32-bit
// files: premultiplied ARGB).
uint32_t Expected(const uint8_t* rgba, int32_t format, bool alpha) {
  // Every colour channel is scaled by the pixel's alpha: channel 200 at alpha 128 gives (2 * 200 *
  // 128 + 255) / 510 = 100. The format is not consulted here, as the word is ARGB whichever one
  // was asked for.
  if (alpha)
    return static_cast<uint32_t>(rgba[3]) << 24 | Mul255(rgba[0], rgba[3]) << 16 | Mul255(rgba[1], rgba[3]) << 8 |
           Mul255(rgba[2], rgba[3]);
  return still_test::OpaqueWord(rgba[0], rgba[1], rgba[2], format);
}

// Writes v at byte offset `at`, lowest byte first, the order BMP headers use. There is no bounds
// check, so at + 3 must lie inside the vector. Negative header values are passed as their two's
// complement.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

using Bmp = still_test::DecoderTest<gxBmpDecoder>;

TEST_F(Bmp, EveryDepthMatchesItsReferenceInEveryFormat) {
  int checked = 0;
  for (const Case& c : Manifest()) {
    const std::vector<uint8_t> rgba = still_test::ReadFile(BmpDir() + "/" + c.name + ".rgba");
    ASSERT_EQ(rgba.size(), static_cast<size_t>(c.width) * c.height * 4) << c.name;
    // The formats asked for are ARGB8888, RGB888 and RGB565 in PixelWord's numbering.
    for (int32_t asked : {0, 1, 2}) {
      BitmapPtr b = Decode(File(c.name), asked);
      ASSERT_TRUE(b) << c.name << " format " << asked;
      const bool alpha = c.bits == 32;
      // A 32-bit file keeps its alpha, so it comes back as ARGB8888 even when another format was
      // asked for; other depths honour the request.
      const int32_t format = alpha ? GX_PIXEL_ARGB8888 : asked;
      EXPECT_EQ(b->Format(), format) << c.name;
      EXPECT_EQ(decoder.BitCount(), c.bits) << c.name;
      ASSERT_EQ(b->Width(), c.width);
      ASSERT_EQ(b->Height(), c.height);
      int bad = 0;
      // Both loops stop after three wrong pixels, so a broken decode doesn't flood the log with
      // one failure per pixel.
      for (int32_t y = 0; y < c.height && bad < 3; ++y)
        for (int32_t x = 0; x < c.width && bad < 3; ++x) {
          const uint32_t got = still_test::PixelWord(b.get(), x, y);
          // The reference holds four bytes per pixel with the top row first, so y indexes it
          // directly although the file stores its bottom row first.
          const uint32_t want = Expected(&rgba[(static_cast<size_t>(y) * c.width + x) * 4], format, alpha);
          if (got != want) {
            ++bad;
            ADD_FAILURE() << c.name << " format " << format << " (" << x << "," << y << ") got " << std::hex << got
                          << " want " << want;
          }
        }
      if (c.bits <= 8) {
        // The published palette must be the decoder's own array, not a copy. This has to be
        // checked before Reset, which clears both pointers.
        EXPECT_EQ(gxActivePalette.entries, decoder.Palette()) << c.name;
        EXPECT_EQ(gxActivePalette.count, decoder.PaletteCount()) << c.name;
      }
      decoder.Reset();
      EXPECT_EQ(decoder.Palette(), nullptr);
      EXPECT_EQ(gxActivePalette.entries, nullptr);
      ++checked;
    }
  }
  // A missing manifest gives no cases and the loop would pass without testing anything; the count
  // of 16 files in 3 formats catches that.
  EXPECT_EQ(checked, 16 * 3);
}

TEST_F(Bmp, PaletteEntriesFollowColoursUsed) {
  const struct {
    const char* name;
    int32_t entries;
  } cases[] = {{"used16", 16}, {"used300", 256}, {"im1", 2}, {"h4", 16}, {"im4", 16}};
  // A colours used value of 300 is capped at 256 entries, while 16 is taken as it stands.
  for (const auto& c : cases) {
    BitmapPtr b = Decode(File(c.name), 2);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(decoder.PaletteCount(), c.entries) << c.name;
    decoder.Reset();
  }
}

TEST_F(Bmp, ThirtyTwoBitsWithZeroAlphaIsFullyTransparent) {
  BitmapPtr b = Decode(File("pil32"), 2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Format(), GX_PIXEL_ARGB8888);
  // Premultiplying by alpha 0 wipes the colour as well, so the whole word is 0 and not just its
  // top byte. In row 1 the alpha is 255.
  for (int32_t x = 0; x < b->Width(); ++x) EXPECT_EQ(still_test::PixelWord(b.get(), x, 0), 0u) << x;
  for (int32_t x = 0; x < b->Width(); ++x) EXPECT_EQ(still_test::PixelWord(b.get(), x, 1) >> 24, 0xffu) << x;
}

TEST_F(Bmp, RefusedFiles) {
  const std::vector<uint8_t> good = File("im24");
  // Offsets count from the start of the file: 18 is the width, 22 the height and 30 the
  // compression field.
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    Put32(b, at, v);
    return b;
  };
  std::vector<uint8_t> notBm = good;
  notBm[0] = 'X';
  // The product of the two sizes is +9,000,000, so a check on the area alone would let this header
  // through; each size has to be tested by itself.
  std::vector<uint8_t> bothNegative = patched(18, static_cast<uint32_t>(-3000));
  Put32(bothNegative, 22, static_cast<uint32_t>(-3000));
  // The two cut files end inside the 14-byte file header and inside the 40-byte info header, which
  // ends at byte 54.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"run-length", File("rle8")},
      {"top-down", File("topdown")},
      {"width 0", patched(18, 0)},
      {"height 0", patched(22, 0)},
      {"negative width", patched(18, static_cast<uint32_t>(-37))},
      {"both negative", bothNegative},
      {"bit fields", patched(30, 3)},
      {"not BM", notBm},
      {"short file header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"short info header", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"empty", {}},
      {"beyond the pixel store", patched(22, 100000)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Decode(c.bytes, 0)) << c.what;
    // The same decoder serves every case, so it is reset after each call to keep one header from
    // showing in the next result.
    decoder.Reset();
    if (std::string(c.what) == "beyond the pixel store") continue;  // its header is sound
    Stream stream(c.bytes);
    gxImageSize size = {0, 0};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 0) << c.what;
    decoder.Reset();
  }
  int32_t count = 0;
  EXPECT_EQ(decoder.Decode(nullptr, 0, 0, &count), nullptr);
}

// An unsupported bit count is not refused: the bitmap has the header's size and every ARGB word is
// 0.
TEST_F(Bmp, OtherBitCountsLeaveAClearedBitmap) {
  BitmapPtr b = Decode(File("two"), 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width(), 37);
  EXPECT_EQ(b->Height(), 23);
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) ASSERT_EQ(still_test::PixelWord(b.get(), x, y), 0u);
}

TEST_F(Bmp, NegativeColoursUsedGivesNoPaletteAndClearedRows) {
  // Another image's palette stays published; this file must not use it.
  static const uint32_t foreign[4] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu};
  gx_PublishPalette(foreign, 4);
  std::vector<uint8_t> bytes = File("used16");
  // Offset 46 is the colours used field.
  Put32(bytes, 46, static_cast<uint32_t>(-1));
  BitmapPtr b = Decode(bytes, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(decoder.PaletteCount(), 0);
  for (int32_t y = 0; y < b->Height(); ++y)
    for (int32_t x = 0; x < b->Width(); ++x) ASSERT_EQ(still_test::PixelWord(b.get(), x, y), 0u);
}

TEST_F(Bmp, AShortFileShowsZerosWhereItsRowsAreMissing) {
  const std::vector<uint8_t> rgba = still_test::ReadFile(BmpDir() + "/pil24.rgba");
  // Rows are padded to four bytes: (24 * 37 + 31) / 32 * 4 = 112, which is 111 bytes of pixels and
  // one of padding.
  const int32_t w = 37, h = 23, rowBytes = (24 * w + 31) / 32 * 4;
  // Decode something else first so the heap holds pixels of another image.
  BitmapPtr other = Decode(File("im24"), 0);
  ASSERT_TRUE(other);
  other.reset();
  decoder.Reset();
  std::vector<uint8_t> bytes = File("pil24");
  // 54 + 5 * 112 + 7 = 621 bytes. Rows are stored bottom first, so the five whole ones are y = 22
  // down to 18. Row 17 gets only the 7 spare bytes and is checked by neither branch below.
  bytes.resize(54 + 5 * static_cast<size_t>(rowBytes) + 7);  // five bottom rows and a few bytes
  BitmapPtr b = Decode(bytes, 0);
  ASSERT_TRUE(b);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t got = still_test::PixelWord(b.get(), x, y);
      if (y >= h - 5) {
        ASSERT_EQ(got, Expected(&rgba[(static_cast<size_t>(y) * w + x) * 4], 0, false)) << x << "," << y;
      } else if (y < h - 6) {
        ASSERT_EQ(got, 0xff000000u) << x << "," << y;  // zero bytes: black
      }
    }
}

TEST_F(Bmp, ScaledDecodesWriteThroughTheRowMap) {
  const std::vector<uint8_t> rgba = still_test::ReadFile(BmpDir() + "/im8.rgba");
  for (int32_t format : {0, 1, 2}) {
    // Twice the file's 37 by 23, so each source pixel covers a 2 by 2 block: target (73, 45) comes
    // from source (36, 22). The size is set on every pass because Reset ends scaling.
    decoder.SetTargetSize(74, 46);
    BitmapPtr b = Decode(File("im8"), format);
    ASSERT_TRUE(b);
    EXPECT_TRUE(decoder.IsScaled());
    EXPECT_FALSE(b->ScaledRows());
    ASSERT_EQ(b->Width(), 74);
    ASSERT_EQ(b->Height(), 46);
    for (int32_t y = 0; y < 46; ++y)
      for (int32_t x = 0; x < 74; ++x)
        ASSERT_EQ(still_test::PixelWord(b.get(), x, y),
                  Expected(&rgba[(static_cast<size_t>(y / 2) * 37 + x / 2) * 4], format, false));
    decoder.Reset();
    EXPECT_FALSE(decoder.IsScaled());
  }
}

TEST_F(Bmp, ReadHeaderAndGetSize) {
  gxImageSize size = {0, 0};
  EXPECT_EQ(decoder.GetSize(&size), 0);
  Stream stream(File("im4"));
  // ReadHeader must find the header from the start of the stream, wherever the caller left the
  // position.
  stream.s->Seek(MW_SEEK_START, 5);
  EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 1);
  EXPECT_EQ(size.width, 37);
  EXPECT_EQ(size.height, 23);
  gxImageSize again = {0, 0};
  EXPECT_EQ(decoder.GetSize(&again), 1);
  EXPECT_EQ(again.width, 37);
  EXPECT_EQ(decoder.Reset(), GX_OK);
  EXPECT_EQ(decoder.GetSize(&again), 0);
}

TEST_F(Bmp, HostileBytesNeverCrash) {
  // The fixed seed gives the same damaged files on every run, so a failure can be repeated.
  std::mt19937 rng(99);
  for (const char* name : {"im1", "im4", "im8", "h16", "pil24", "pil32", "used16"}) {
    const std::vector<uint8_t> file = File(name);
    for (int round = 0; round < 50; ++round) {
      std::vector<uint8_t> bytes = file;
      const int flips = 1 + static_cast<int>(rng() % 4);
      // Mostly the headers and the palette.
      for (int f = 0; f < flips; ++f)
        bytes[(round & 1 ? rng() % 120 : rng()) % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      // Every third round also cuts the file to between 0 and size - 1 bytes, so the empty file is
      // possible too.
      if (round % 3 == 0) bytes.resize(rng() % bytes.size());
      BitmapPtr b = Decode(bytes, static_cast<int32_t>(rng() % 3));
      // Refusing a damaged file is as good an outcome as decoding it; only a bitmap that is
      // returned must have a positive size.
      if (b) {
        EXPECT_GT(b->Width(), 0);
        EXPECT_GT(b->Height(), 0);
      }
      decoder.Reset();
    }
  }
}

TEST_F(Bmp, TheServiceHandsOutOneSharedBmpDecoder) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  ASSERT_NE(service, nullptr);
  auto* shared = static_cast<gxImageDecoder*>(service->GetDecoder(GX_SERVICE_BMP));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(service->GetDecoder(GX_SERVICE_BMP), shared);
  EXPECT_NE(dynamic_cast<gxBmpDecoder*>(shared), nullptr);
  Stream stream(File("im24"));
  int32_t count = 0;
  BitmapPtr b(shared->DecodeFrame(stream.s, 2, stream.s->Size(), &count, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(count, 1);
  // TearDown resets only the fixture's own decoder, so the shared one is reset here before other
  // users of the service get it.
  EXPECT_EQ(shared->Reset(), GX_OK);
}

}  // namespace
