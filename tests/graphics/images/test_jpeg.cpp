// The JPEG decoder against djpeg of the same libjpeg-turbo: full decodes
// equal `djpeg -ppm` put through the row converters' rules, sampled decodes
// equal `djpeg -dct fast -scale 1/N` put through the row sampler's cell
// choice and 4x4 dither; baseline, progressive, 4:4:4, restart-marker and
// grey files; broken-off files, CMYK, hostile headers; the shared decoder of
// the graphics service and the image source's sampled road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/images/gxImageSource.h"
#include "graphics/images/gxJpegDecoder.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/pixels/gxRasterMemoryStream.h"
#include "graphics/service/gxGraphicsService.h"
#include "tests/graphics/images/still_fixtures.h"

namespace {

using still_test::BitmapPtr;
using still_test::Pnm;
using still_test::Stream;

std::string JpegDir() { return still_test::FixtureDir("jpeg"); }
// Takes a fixture's base name without its extension, so one name serves both the .jpg here and the
// .pnm references built beside it.
std::vector<uint8_t> File(const std::string& name) { return still_test::ReadFile(JpegDir() + "/" + name + ".jpg"); }

// One line of the fixture manifest. A non-zero grey is what IsGray() has to confirm after a
// decode.
struct Case {
  std::string name;
  int32_t width, height, grey;
  friend std::istream& operator>>(std::istream& in, Case& c) { return in >> c.name >> c.width >> c.height >> c.grey; }
};

// Every file but the CMYK one.
std::vector<Case> Manifest() {
  std::vector<Case> cases = still_test::ReadManifest<Case>("jpeg");
  // The decoder refuses CMYK, while the loops over this list assert that every file decodes, so
  // the file has to be taken out here. It gets a test of its own below.
  cases.erase(std::remove_if(cases.begin(), cases.end(), [](const Case& c) { return c.name == "cmyk"; }), cases.end());
  return cases;
}

// The expected sampled bitmap: djpeg's decode at the library's scale, each
// output pixel the middle sample of its cell, dithered to RGB565.
struct Sampled {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
};

// Repeats the sampled road in two stages, first the library's own reduction, then the row sampler.
// It starts from the ".fast" references even at sample 1, because the sampled road uses the fast
// DCT and the ".full" files would differ in single pixel values.
Sampled ExpectSampled(const std::string& name, int32_t imageWidth, int32_t sample) {
  // The library's share is the largest of 1, 2, 4 and 8 that does not exceed the sample: 3 gives
  // 2, 5 gives 4, 16 gives 8. A sample of 0 counts as 1.
  const int32_t denominator = sample >= 8 ? 8 : sample >= 4 ? 4 : sample >= 2 ? 2 : 1;
  const Pnm lib = still_test::ReadPnm(JpegDir() + "/" + name + ".fast" + std::to_string(denominator) + ".pnm");
  Sampled out;
  // An empty reference gives an empty result with width 0, which also keeps the divisions below
  // away from it. The sampled comparison asserts a width above 0 before it looks at pixels.
  if (lib.width == 0) return out;
  // What the sampler still has to do is worked out from the real widths, since the library rounds
  // its output up. Width 640 at sample 16 leaves 80 * 16 / 640 = 2; width 97 at sample 2 leaves 49
  // * 2 / 97 = 1, so nothing more is dropped.
  const int32_t rest = static_cast<int32_t>(int64_t(lib.width) * std::max(sample, 1) / imageWidth);
  int32_t sx = 1, sy = 1;
  if (rest > 1) {
    // A step no larger than the reduced picture leaves at least one pixel in each direction,
    // however big the sample is.
    sx = std::min(rest, lib.width);
    sy = std::min(rest, lib.height);
  }
  out.width = lib.width / sx;
  out.height = lib.height / sy;
  // One word for each row of the 4x4 pattern, with column 0 in the lowest four bits. For y = 0 and
  // x = 1 the shift is 4, and 0x5140 >> 4 ends in 4, so d is 4.
  static const uint16_t kDither[4] = {0x5140, 0x3726, 0x4051, 0x2637};
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      // The middle of the cell is at half the step, rounded down: a step of 3 reads columns 1, 4,
      // 7. The division that set out.width drops an incomplete last cell, so the index stays
      // inside the reference.
      const uint8_t* p = lib.At(sx / 2 + x * sx, sy / 2 + y * sy);
      const uint32_t d = (kDither[y & 3] >> ((x & 3) * 4)) & 15;
      // Taking off the top bits first makes room for the dither, so a channel cannot overflow its
      // field: 255 - 7 + 7 is 255, which becomes 31 in five bits. Green keeps six bits, so its
      // steps are half as wide and it gets half of d: 255 - 3 + 3 is 255, which becomes 63.
      const uint32_t r = p[0] - (p[0] >> 5) + d, g = p[1] - (p[1] >> 6) + (d >> 1), b = p[2] - (p[2] >> 5) + d;
      out.pixels.push_back(static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3));
    }
  return out;
}

// Rows of the bitmap equal to the reference from `from` to `to`; the first
// differing pixel is reported.
::testing::AssertionResult RowsEqualFull(const gxBitmap* b, const Pnm& ref, int32_t from, int32_t to) {
  // The range is half open, so passing the first white row as `to` compares just the rows above
  // it.
  for (int32_t y = from; y < to; ++y)
    for (int32_t x = 0; x < ref.width; ++x) {
      const uint8_t* p = ref.At(x, y);
      // The reference pixel is turned into the word the bitmap's own format would hold, so one
      // reference file serves all three formats.
      const uint32_t want = still_test::OpaqueWord(p[0], p[1], p[2], b->Format());
      const uint32_t got = still_test::PixelWord(b, x, y);
      if (got != want)
        return ::testing::AssertionFailure() << "(" << x << "," << y << ") got " << std::hex << got << " want " << want;
    }
  return ::testing::AssertionSuccess();
}

bool RowIsWhite(const gxBitmap* b, int32_t y) {
  for (int32_t x = 0; x < b->Width(); ++x)
    if (still_test::PixelWord(b, x, y) != still_test::OpaqueWord(255, 255, 255, b->Format())) return false;
  return true;
}

// Wraps both decoding roads so that each call also checks that the library's state is gone
// afterwards, whether it succeeded or failed. The decoder itself is reused within a test, which is
// why the loops call Reset() between files.
class Jpeg : public still_test::DecoderTest<gxJpegDecoder> {
 protected:
  BitmapPtr Decode(const std::vector<uint8_t>& bytes, int32_t format) {
    BitmapPtr b = still_test::DecoderTest<gxJpegDecoder>::Decode(bytes, format);
    EXPECT_FALSE(decoder.HasLibraryState());
    return b;
  }

  BitmapPtr Sample(const std::vector<uint8_t>& bytes, int32_t sample) {
    Stream stream(bytes);
    // A null pointer going in asks the decoder to make the bitmap itself; the returned BitmapPtr
    // then owns it.
    gxBitmap* b = nullptr;
    const int32_t ok = decoder.DecodeSampled(stream.s, 2, sample, &b);
    EXPECT_FALSE(decoder.HasLibraryState());
    // The return value and the pointer must agree, so a failed decode may not hand out a partly
    // filled bitmap.
    EXPECT_EQ(ok != 0, b != nullptr);
    return BitmapPtr(b);
  }
};

TEST_F(Jpeg, DecodeEqualsDjpegInEveryPixelFormat) {
  int checked = 0;
  for (const Case& c : Manifest()) {
    const Pnm ref = still_test::ReadPnm(JpegDir() + "/" + c.name + ".full.pnm");
    // Stops here if the reference is missing or belongs to another picture, before its pixels are
    // used.
    ASSERT_EQ(ref.width, c.width) << c.name;
    for (int32_t format : {0, 1, 2}) {
      BitmapPtr b = Decode(File(c.name), format);
      ASSERT_TRUE(b) << c.name << " format " << format;
      // Asked before Reset(), while the decoder still holds what it learned from this file.
      EXPECT_EQ(decoder.IsGray(), c.grey != 0) << c.name;
      EXPECT_EQ(b->Format(), format);
      ASSERT_EQ(b->Width(), c.width);
      ASSERT_EQ(b->Height(), c.height);
      EXPECT_TRUE(RowsEqualFull(b.get(), ref, 0, c.height)) << c.name << " format " << format;
      decoder.Reset();
      ++checked;
    }
  }
  // Without this count an empty or shortened manifest would let the loop pass with nothing
  // compared.
  EXPECT_EQ(checked, 8 * 3);
}

TEST_F(Jpeg, DecodeSampledEqualsDjpegFastThroughTheSamplerAndDither) {
  int checked = 0;
  for (const Case& c : Manifest()) {
    // 0 must behave like 1, 3 and 5 lie between the library's scales, and 16 goes past its largest
    // reduction, so the row sampler has to do the rest.
    for (int32_t sample : {0, 1, 2, 3, 4, 5, 8, 16}) {
      const Sampled want = ExpectSampled(c.name, c.width, sample);
      ASSERT_GT(want.width, 0) << c.name;
      BitmapPtr b = Sample(File(c.name), sample);
      ASSERT_TRUE(b) << c.name << " sample " << sample;
      EXPECT_EQ(b->Format(), GX_PIXEL_RGB565);
      ASSERT_EQ(b->Width(), want.width) << c.name << " sample " << sample;
      ASSERT_EQ(b->Height(), want.height) << c.name << " sample " << sample;
      int bad = 0;
      // Both loops give up after three wrong pixels, so a broken picture does not flood the log.
      for (int32_t y = 0; y < want.height && bad < 3; ++y)
        for (int32_t x = 0; x < want.width && bad < 3; ++x) {
          const uint32_t got = still_test::PixelWord(b.get(), x, y);
          const uint32_t exp = want.pixels[static_cast<size_t>(y) * want.width + x];
          if (got != exp) {
            ++bad;
            ADD_FAILURE() << c.name << " sample " << sample << " (" << x << "," << y << ") got " << std::hex << got
                          << " want " << exp;
          }
        }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 8 * 8);
}

// Two more of the cases worked through: 7 gives 1/4 in the library and 160 * 7 / 640 = 1, so
// 160x120 stays; 24 gives 1/8 and a step of 3, so 80x60 becomes 80 / 3 = 26 by 60 / 3 = 20.
TEST_F(Jpeg, SampleSizesOfA640x480Image) {
  // 3: the library halves and the sampler keeps every pixel; 16: the library
  // takes 1/8 and the sampler every second row and column.
  const struct {
    int32_t sample, width, height;
  } cases[] = {{1, 640, 480}, {2, 320, 240}, {3, 320, 240}, {4, 160, 120}, {7, 160, 120}, {8, 80, 60}, {16, 40, 30},
               {24, 26, 20}};
  for (const auto& c : cases) {
    BitmapPtr b = Sample(File("big"), c.sample);
    ASSERT_TRUE(b) << c.sample;
    EXPECT_EQ(b->Width(), c.width) << c.sample;
    EXPECT_EQ(b->Height(), c.height) << c.sample;
  }
}

TEST_F(Jpeg, SampledIntoTheCallersBitmap) {
  gxBitmap* mine = new gxBitmap(0);
  // Starts with a size and format that both differ from the result, so the checks below show that
  // the decoder set this same object up anew.
  ASSERT_EQ(mine->Allocate(5, 5, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED), GX_OK);
  Stream stream(File("base"));
  gxBitmap* b = mine;
  EXPECT_EQ(decoder.DecodeSampled(stream.s, 2, 2, &b), 1);
  EXPECT_EQ(b, mine);
  EXPECT_EQ(mine->Format(), GX_PIXEL_RGB565);
  // The library rounds up when it halves: 97x61 becomes 49x31.
  EXPECT_EQ(mine->Width(), 49);
  EXPECT_EQ(mine->Height(), 31);
  // A failure leaves the caller's bitmap alone.
  Stream none(std::vector<uint8_t>{0xFF, 0xD8, 0xFF});
  EXPECT_EQ(decoder.DecodeSampled(none.s, 2, 2, &b), 0);
  EXPECT_EQ(b, mine);
  // Decoding into the caller's bitmap does not pass ownership to the decoder, so the test frees
  // it.
  delete mine;
  gxBitmap* out = nullptr;
  EXPECT_EQ(decoder.DecodeSampled(nullptr, 2, 2, &out), 0);
  Stream empty(std::vector<uint8_t>{});
  EXPECT_EQ(decoder.DecodeSampled(empty.s, 2, 2, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST_F(Jpeg, TheRasterDecoderReadsTheMemoryStream) {
  const std::vector<uint8_t> file = File("base");
  // The stream's own reads: counts, skips, the length query, rewinding.
  gxRasterMemoryStream m;
  EXPECT_EQ(m.Read(nullptr, 0), 0u);
  // The false means no copy is made: the stream reads straight from `file`, which therefore has to
  // outlive it.
  ASSERT_TRUE(m.SetMemory(file.data(), file.size(), false));
  EXPECT_EQ(m.GetMemoryBase(), file.data());
  EXPECT_EQ(m.Read(nullptr, 0), file.size()) << "a null buffer and 0: the length";
  uint8_t head[4] = {};
  // With a real buffer, 0 is an ordinary read of nothing. Only a null buffer turns it into the
  // length query.
  EXPECT_EQ(m.Read(head, 0), 0u);
  EXPECT_EQ(m.Read(head, 2), 2u);
  EXPECT_EQ(head[0], 0xFF);
  EXPECT_EQ(head[1], 0xD8);
  // A null buffer with a count moves forward without copying, so the position becomes 2 + 10 = 12.
  EXPECT_EQ(m.Read(nullptr, 10), 10u) << "skipped";
  EXPECT_EQ(m.Position(), 12u);
  EXPECT_EQ(m.Read(nullptr, 1u << 30), file.size() - 12) << "never past the end";
  EXPECT_EQ(m.Read(head, 4), 0u);
  EXPECT_TRUE(m.Rewind());
  EXPECT_EQ(m.Position(), 0u);

  // Over the caller's block or over a copy, the raster decoder gives the
  // picture the sampled road gives through the middleware stream.
  BitmapPtr want = Sample(file, 2);
  ASSERT_TRUE(want);
  gxRasterMemoryStream copy;
  ASSERT_TRUE(copy.SetMemory(file.data(), file.size(), true));
  EXPECT_NE(copy.GetMemoryBase(), file.data());
  for (gxRasterMemoryStream* stream : {&m, &copy}) {
    gxRasterJpegDecoder raster;
    raster.sampleSize = 2;
    gxRasterBitmap sized;
    ASSERT_TRUE(raster.Decode(stream, &sized, GX_CONFIG_RGB565, 0));
    EXPECT_EQ(sized.Pixels(), nullptr) << "mode 0: the size only";
    EXPECT_EQ(int32_t(sized.Width()), want->Width());
    gxRasterBitmap decoded;
    // The test does not rewind between the two decodes, so the size query before must not keep
    // this one from finding the start of the file.
    ASSERT_TRUE(raster.Decode(stream, &decoded, GX_CONFIG_RGB565, 1));
    ASSERT_EQ(int32_t(decoded.Height()), want->Height());
    // The pixel addresses are read below, so the lock is held for the whole comparison.
    gxPixelLockScope lock(decoded);
    // RGB565 takes two bytes a pixel. The expected rows lie directly one after another, while the
    // decoded rows are found through GetAddr, so the raster bitmap's row length is not assumed.
    for (int32_t y = 0; y < want->Height(); ++y)
      ASSERT_EQ(std::memcmp(decoded.GetAddr(0, y), want->Pixels() + size_t(y) * size_t(want->Width()) * 2,
                            size_t(want->Width()) * 2),
                0)
          << y;
  }
  // An owned copy goes with SetMemory; an empty stream decodes nothing.
  ASSERT_TRUE(copy.SetMemory(nullptr, 0, false));
  EXPECT_EQ(copy.Read(nullptr, 0), 0u);
  gxRasterJpegDecoder raster;
  gxRasterBitmap none;
  EXPECT_FALSE(raster.Decode(&copy, &none, GX_CONFIG_RGB565, 1));
}

TEST_F(Jpeg, ScaledDecodesWriteThroughTheRowMap) {
  for (const char* name : {"big", "bigg"}) {
    const Pnm ref = still_test::ReadPnm(JpegDir() + "/" + std::string(name) + ".full.pnm");
    for (int32_t format : {0, 1, 2}) {
      // Set again on each round, because Reset() drops the target size, as the last check in the
      // loop shows.
      decoder.SetTargetSize(320, 240);
      BitmapPtr b = Decode(File(name), format);
      ASSERT_TRUE(b) << name;
      EXPECT_TRUE(decoder.IsScaled());
      // The finished bitmap no longer works through the row map; its 240 rows are ordinary rows.
      EXPECT_FALSE(b->ScaledRows());
      ASSERT_EQ(b->Width(), 320);
      ASSERT_EQ(b->Height(), 240);
      for (int32_t y = 0; y < 240; y += 7)
        for (int32_t x = 0; x < 320; x += 3) {
          // Halving 640x480 picks pixels and averages nothing: output (x, y) is source (2x, 2y).
          // The strides of 7 and 3 check only part of the picture to save time.
          const uint8_t* p = ref.At(2 * x, 2 * y);
          ASSERT_EQ(still_test::PixelWord(b.get(), x, y), still_test::OpaqueWord(p[0], p[1], p[2], format))
              << name << " " << x << "," << y;
        }
      decoder.Reset();
      EXPECT_FALSE(decoder.IsScaled());
    }
  }
}

TEST_F(Jpeg, AColourFileCutInHalfKeepsItsTopRowsAndIsWhiteBelow) {
  for (const char* name : {"base", "big", "rst", "s444"}) {
    std::vector<uint8_t> bytes = File(name);
    bytes.resize(bytes.size() / 2);
    const Pnm ref = still_test::ReadPnm(JpegDir() + "/" + std::string(name) + ".full.pnm");
    for (int32_t format : {0, 2}) {
      BitmapPtr b = Decode(bytes, format);
      // A broken-off colour file still gives a bitmap, and Failed() is the way to tell it from a
      // complete one.
      ASSERT_TRUE(b) << name;
      EXPECT_TRUE(decoder.Failed());
      // The first white row is taken as the place where the data ended, which works as long as the
      // picture has no fully white row above it.
      int32_t first = 0;
      while (first < b->Height() && !RowIsWhite(b.get(), first)) ++first;
      // Half the bytes are not exactly half the rows, so the break may fall anywhere between one
      // fifth and four fifths, for 480 rows between 96 and 384. The limits still catch a decode
      // that lost nearly everything or was hardly cut.
      EXPECT_GT(first, ref.height / 5) << name;
      EXPECT_LT(first, ref.height * 4 / 5) << name;
      EXPECT_TRUE(RowsEqualFull(b.get(), ref, 0, first)) << name;
      for (int32_t y = first; y < b->Height(); ++y) ASSERT_TRUE(RowIsWhite(b.get(), y)) << name << " row " << y;
      decoder.Reset();
    }
    // The sampled road does the same.
    BitmapPtr s = Sample(bytes, 2);
    ASSERT_TRUE(s) << name;
    EXPECT_FALSE(RowIsWhite(s.get(), 0));
    EXPECT_TRUE(RowIsWhite(s.get(), s->Height() - 1));
  }
}

// Unlike colour files, cut grey files give no bitmap at all, on either road and in each format.
TEST_F(Jpeg, AGreyFileCutInHalfFails) {
  for (const char* name : {"gray", "bigg"}) {
    std::vector<uint8_t> bytes = File(name);
    bytes.resize(bytes.size() / 2);
    for (int32_t format : {0, 1, 2}) EXPECT_FALSE(Decode(bytes, format)) << name;
    EXPECT_FALSE(Sample(bytes, 2)) << name;
  }
  // A progressive file needs all its scans before the first row.
  std::vector<uint8_t> prog = File("bigp");
  prog.resize(prog.size() / 2);
  EXPECT_FALSE(Decode(prog, 2));
}

TEST_F(Jpeg, CmykIsRefusedByBothRoads) {
  const std::vector<uint8_t> cmyk = File("cmyk");
  for (int32_t format : {0, 1, 2}) EXPECT_FALSE(Decode(cmyk, format)) << format;
  EXPECT_FALSE(Sample(cmyk, 1));
  EXPECT_FALSE(Sample(cmyk, 4));
  // Its header still reads.
  Stream stream(cmyk);
  gxImageSize size = {0, 0};
  // A readable header is therefore no promise that the picture can be decoded.
  EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 1);
  EXPECT_EQ(size.width, 97);
  EXPECT_EQ(size.height, 61);
}

TEST_F(Jpeg, ReadHeaderAnswersZeroWithoutAHeader) {
  const std::vector<uint8_t> base = File("base");
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t answer;
  } cases[] = {
      {"whole file", base, 1},
      {"no JPEG", std::vector<uint8_t>(200, 0x41), 0},
      {"empty", {}, 0},
      {"signature only", {0xFF, 0xD8}, 0},
      {"cut inside the header", std::vector<uint8_t>(base.begin(), base.begin() + 120), 0},
  };
  for (const auto& c : cases) {
    Stream stream(c.bytes);
    // Moves the stream off its start, to byte 5 or to the end of shorter data, so that only a
    // decoder that goes back to the beginning finds the header.
    stream.s->Seek(MW_SEEK_START, std::min<int32_t>(5, static_cast<int32_t>(c.bytes.size())));
    gxImageSize size = {-7, -7};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), c.answer) << c.what;
    EXPECT_FALSE(decoder.HasLibraryState()) << c.what;
    if (c.answer) {
      EXPECT_EQ(size.width, 97);
      EXPECT_EQ(size.height, 61);
      gxImageSize again = {0, 0};
      // The size from the last good header stays available through GetSize() until Reset(). After
      // a failed header there is none, and GetSize() answers 0.
      EXPECT_EQ(decoder.GetSize(&again), 1);
      EXPECT_EQ(again.width, 97);
      EXPECT_EQ(again.height, 61);
    } else {
      gxImageSize again = {0, 0};
      EXPECT_EQ(decoder.GetSize(&again), 0) << c.what;
    }
    EXPECT_EQ(decoder.Reset(), GX_OK);
    gxImageSize after = {0, 0};
    EXPECT_EQ(decoder.GetSize(&after), 0);
  }
  gxImageSize size;
  EXPECT_EQ(decoder.ReadHeader(nullptr, &size), 0);
}

TEST_F(Jpeg, EmptyAndNonJpegStreamsFail) {
  EXPECT_FALSE(Decode({}, 2));
  EXPECT_FALSE(Decode({0xFF, 0xD8, 0x00, 0x11, 0x22}, 2));
  EXPECT_FALSE(Decode(std::vector<uint8_t>(300, 0xFF), 2));
  int32_t count = 0;
  EXPECT_EQ(decoder.Decode(nullptr, 2, 10, &count), nullptr);
  // A length of 0 fails at once, whatever the stream holds.
  Stream stream(File("base"));
  // The length is an argument of its own and counts even when the stream has data.
  EXPECT_EQ(decoder.Decode(stream.s, 2, 0, &count), nullptr);
}

// Offset of the SOF0/SOF2 segment's height field.
size_t SofSize(const std::vector<uint8_t>& b) {
  // Searches for the marker bytes without walking the segments. The height follows the marker (2
  // bytes), the length (2) and the precision (1), hence i + 5; the bound keeps all four size
  // bytes, up to i + 8, inside the file. A result of 0 means none was found.
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i + 5;
  return 0;
}

TEST_F(Jpeg, HostileSizesFailWithoutHugeMemory) {
  for (const char* name : {"base", "bigp", "gray"}) {
    const std::vector<uint8_t> file = File(name);
    const size_t at = SofSize(file);
    ASSERT_GT(at, 0u) << name;
    const struct {
      // Height comes before width, as in the file, so {65500, 1} is a tall, narrow picture.
      uint16_t height, width;
    } sizes[] = {{65000, 65000}, {0, 97}, {61, 0}, {1, 65500}, {65500, 1}};
    for (const auto& s : sizes) {
      std::vector<uint8_t> bytes = file;
      // JPEG stores these numbers with the high byte first.
      bytes[at] = static_cast<uint8_t>(s.height >> 8);
      bytes[at + 1] = static_cast<uint8_t>(s.height);
      bytes[at + 2] = static_cast<uint8_t>(s.width >> 8);
      bytes[at + 3] = static_cast<uint8_t>(s.width);
      // Two bytes a pixel, counted in 64 bits because 65000 * 65000 * 2 is 8,450,000,000 and does
      // not fit in 32. The long thin sizes take only 131,000 bytes, so for them either outcome is
      // accepted.
      const bool huge = int64_t(s.width) * s.height * 2 > int64_t(GX_PIXEL_STORE_LIMIT);
      BitmapPtr b = Decode(bytes, 2);
      if (huge || s.width == 0 || s.height == 0) {
        EXPECT_FALSE(b) << name << " " << s.width << "x" << s.height;
      }
      decoder.Reset();
      BitmapPtr one = Sample(bytes, 1);
      if (huge || s.width == 0 || s.height == 0) {
        EXPECT_FALSE(one) << name << " " << s.width << "x" << s.height;
      }
      BitmapPtr eighth = Sample(bytes, 8);
      // An eighth of a huge picture may fit the limit, so success is allowed here as long as the
      // result itself stays within it.
      if (eighth) {
        EXPECT_LE(int64_t(eighth->Width()) * eighth->Height() * 2, int64_t(GX_PIXEL_STORE_LIMIT));
      }
    }
  }
}

TEST_F(Jpeg, BitFlippedAndCutFilesNeverCrash) {
  // The fixed seed makes each run damage the files in the same way, so a failure can be repeated.
  std::mt19937 rng(4321);
  int refused = 0;
  for (const char* name : {"base", "prog", "gray", "rst"}) {
    const std::vector<uint8_t> file = File(name);
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> bytes = file;
      const int flips = 1 + static_cast<int>(rng() % 6);
      // Flips one to six bits. This has to come before the cut, which can leave the file empty and
      // would make the modulo a division by zero.
      for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      if (round & 1) bytes.resize(rng() % bytes.size());
      BitmapPtr b = Decode(bytes, static_cast<int32_t>(rng() % 3));
      if (b) {
        EXPECT_GT(b->Width(), 0);
      } else {
        ++refused;
      }
      decoder.Reset();
      BitmapPtr s = Sample(bytes, 1 + static_cast<int32_t>(rng() % 9));
      if (s) {
        EXPECT_GT(s->Width(), 0);
      }
    }
  }
  // Shows that the damage was real: at least one file has to be refused. The rest of the test
  // mainly asks that each call returns.
  EXPECT_GT(refused, 0);
}

TEST_F(Jpeg, TheServiceHandsOutOneSharedJpegDecoder) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  ASSERT_NE(service, nullptr);
  auto* shared = static_cast<gxImageDecoder*>(service->GetDecoder(GX_SERVICE_JPEG));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(service->GetDecoder(GX_SERVICE_JPEG), shared);
  EXPECT_NE(dynamic_cast<gxJpegDecoder*>(shared), nullptr);
  // Asking for the decoder twice leaves the count at 1, so handing it out does not add a user.
  EXPECT_EQ(shared->Users(), 1);
  Stream stream(File("base"));
  int32_t count = 0;
  BitmapPtr b(shared->DecodeFrame(stream.s, 1, stream.s->Size(), &count, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Format(), GX_PIXEL_RGB888);
  // A JPEG has a single picture, so there is no next frame to give.
  EXPECT_EQ(shared->DecodeNextFrame(0), nullptr);
  // The decoder belongs to the service and is shared, so this file's state is dropped before
  // others use it.
  EXPECT_EQ(shared->Reset(), GX_OK);
}

TEST_F(Jpeg, TheImageSourceDecodesThroughTheSampledRoad) {
  // The registration comes before the first FromStream(), which has to recognise the file as a
  // JPEG.
  gx_RegisterJpegDecoder();
  for (int32_t quality : {0, 1}) {
    Stream stream(File("base"));
    gxImageSource* source = gxImageSource::FromStream(stream.s);
    ASSERT_NE(source, nullptr);
    source->SetQuality(quality);
    gxBitmap* bitmap = nullptr;
    int32_t height = 0;
    ASSERT_EQ(source->Decode(0, &bitmap, 0, &height, 0), GX_OK) << quality;
    ASSERT_NE(bitmap, nullptr);
    // Quality 1 stands for a sample of 2 and quality 0 for the full size, so the 97x61 file comes
    // out as 49x31 or 97x61, dithered to RGB565 either way.
    const Sampled want = ExpectSampled("base", 97, quality == 1 ? 2 : 1);
    ASSERT_EQ(bitmap->Width(), want.width);
    ASSERT_EQ(height, want.height);
    for (int32_t y = 0; y < want.height; ++y)
      for (int32_t x = 0; x < want.width; ++x)
        ASSERT_EQ(still_test::PixelWord(bitmap, x, y), want.pixels[static_cast<size_t>(y) * want.width + x]);
    delete source;
  }
}

}  // namespace
