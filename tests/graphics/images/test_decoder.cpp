// The decoder contract's base slots, the row converters, the published
// palette, the LZW tables (in a started engine, whose heap serves them) and
// the row sampler.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxImageDecoder.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "tests/graphics/images/still_fixtures.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// Exact rounding of c * a / 255 (never half-way: 255 is odd).
using still_test::Mul255;
// Reference for the converter tests: alpha stays as it is and each colour is scaled on its own.
// 0x80ff8040 gives 0xff -> 0x80, 0x80 -> 0x40 and 0x40 -> 0x20, so 0x80804020; an alpha of 0 makes
// the whole word 0.
uint32_t Premul(uint32_t argb) {
  const uint32_t a = argb >> 24;
  return a << 24 | Mul255((argb >> 16) & 0xff, a) << 16 | Mul255((argb >> 8) & 0xff, a) << 8 | Mul255(argb & 0xff, a);
}
// Truncates rather than rounds, and drops alpha, so a translucent colour has to go through Premul
// first. 0xff123456 gives 2, 13 and 10 for red, green and blue, packed as 0x11aa.
uint16_t To565(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// A decoder whose pure slots record what they were given.
class RecordingDecoder : public gxImageDecoder {
 public:
  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t length, int32_t* frameCount) override {
    ++decodes;
    lastStream = stream;
    lastFormat = pixelFormat;
    lastLength = length;
    lastCount = frameCount;
    // The address of marker stands in for a bitmap. It may only be compared, never dereferenced,
    // because no gxBitmap lives there.
    return reinterpret_cast<gxBitmap*>(&marker);
  }
  int32_t ReadHeader(IMemoryStream*, gxImageSize*) override { return 0; }
  int32_t GetSize(gxImageSize*) override { return 0; }
  // Sets the base class flag directly, so that a test of Reset has a set flag to see cleared.
  void ForceScaled() { m_scaled = 1; }

  int decodes = 0;
  IMemoryStream* lastStream = nullptr;
  // Starting at -1 keeps "never called" distinct from a call that passed 0.
  int32_t lastFormat = -1, lastLength = -1;
  int32_t* lastCount = nullptr;
  int marker = 0;
};

// Publishes a palette for the length of a scope, so that one test's palette does not reach the
// next. The destructor publishes nothing at all instead of restoring an earlier palette: after a
// nested scope ends, the outer one no longer has its palette in place. Callers declare the entries
// before the scope, so the entries outlive it.
class PaletteScope {
 public:
  explicit PaletteScope(const std::vector<uint32_t>& entries) {
    gx_PublishPalette(entries.data(), static_cast<int32_t>(entries.size()));
  }
  // Takes pointer and count separately so that a test can publish a mismatched pair, such as a
  // null pointer with a count of 2.
  PaletteScope(const uint32_t* entries, int32_t count) { gx_PublishPalette(entries, count); }
  ~PaletteScope() { gx_PublishPalette(nullptr, 0); }
};

}  // namespace

TEST(DecoderBase, FreshDecoderHasOneUserAndNoTarget) {
  RecordingDecoder d;
  // The count starts at one for the creator, so two additions and one removal leave 1 + 2 - 1 = 2.
  EXPECT_EQ(d.Users(), 1);
  EXPECT_EQ(d.TargetWidth(), 0);
  EXPECT_EQ(d.TargetHeight(), 0);
  EXPECT_FALSE(d.IsScaled());
  EXPECT_EQ(d.OutputKind(), 0);
  d.AddUser();
  d.AddUser();
  d.RemoveUser();
  EXPECT_EQ(d.Users(), 2);
}

TEST(DecoderBase, DecodeFrameHeaderOnlyDecodesNothing) {
  RecordingDecoder d;
  int32_t count = 0;
  // Any distinct address will do as the stream, since RecordingDecoder stores the pointer and
  // never reads through it.
  auto* stream = reinterpret_cast<IMemoryStream*>(&count);
  // A last argument of 1 has to return null without reaching Decode, which the unchanged call
  // counter proves.
  EXPECT_EQ(d.DecodeFrame(stream, 2, 99, &count, 1), nullptr);
  EXPECT_EQ(d.decodes, 0);
  // Without the flag the first four arguments reach slot 1.
  EXPECT_EQ(d.DecodeFrame(stream, 2, 99, &count, 0), reinterpret_cast<gxBitmap*>(&d.marker));
  EXPECT_EQ(d.decodes, 1);
  EXPECT_EQ(d.lastStream, stream);
  EXPECT_EQ(d.lastFormat, 2);
  EXPECT_EQ(d.lastLength, 99);
  EXPECT_EQ(d.lastCount, &count);
  // RecordingDecoder does not override this slot, so the null for both arguments is the base
  // class's own answer.
  EXPECT_EQ(d.DecodeNextFrame(0), nullptr);
  EXPECT_EQ(d.DecodeNextFrame(1), nullptr);
}

TEST(DecoderBase, ResetClearsTargetAndScaledFlagButNotOutputKind) {
  RecordingDecoder d;
  d.SetTargetSize(40, 30);
  // Any value other than the fresh decoder's 0 works here; it must still be there after Reset,
  // unlike the size and the scaled flag.
  d.SetOutputFormat(7);
  d.ForceScaled();
  EXPECT_EQ(d.TargetWidth(), 40);
  EXPECT_EQ(d.TargetHeight(), 30);
  EXPECT_EQ(d.Reset(), FW_OK);
  EXPECT_EQ(d.TargetWidth(), 0);
  EXPECT_EQ(d.TargetHeight(), 0);
  EXPECT_FALSE(d.IsScaled());
  EXPECT_EQ(d.OutputKind(), 7);
}

// ------------------------------------------------------------ converters

TEST(RowConverters, PremultiplyRoundsExactlyForEveryColourAndAlpha) {
  // One pixel for every pair of alpha and colour value. Red runs through c, green through 255 - c
  // and blue through c ^ a, which for a fixed a is also a permutation of 0 to 255, so each of the
  // three channels meets all 65536 pairs while the channels of one pixel mostly differ.
  std::vector<uint32_t> src(256 * 256), dst(256 * 256);
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c) src[a * 256 + c] = a << 24 | c << 16 | (255 - c) << 8 | (c ^ a);
  ASSERT_EQ(gx_RowArgbToPremul(dst.data(), src.data(), 256 * 256, false), GX_OK);
  // ASSERT stops at the first wrong pixel, which is printed in hex, instead of reporting up to
  // 65536 failures.
  for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(dst[i], Premul(src[i])) << std::hex << src[i];
}

TEST(RowConverters, ArgbTo565AndRgbPremultiplyAndFillTheAlphaRow) {
  // An opaque, a half transparent and a fully transparent pixel. The last has white colour bits
  // that must vanish, since with alpha 0 the premultiplied colour is 0.
  const uint32_t src[3] = {0xff123456u, 0x80ff8040u, 0x00ffffffu};
  uint16_t d565[3] = {};
  uint8_t rgb[9] = {}, alpha[3] = {}, alpha2[3] = {};
  EXPECT_EQ(gx_RowArgbTo565(d565, src, 3, alpha, false), GX_OK);
  EXPECT_EQ(gx_RowArgbToRgb(rgb, src, 3, alpha2, false), GX_OK);
  for (int i = 0; i < 3; ++i) {
    // Both formats lack an alpha channel, so the colour is expected already premultiplied, while
    // the separate alpha row receives the source alpha unchanged.
    const uint32_t p = Premul(src[i]);
    EXPECT_EQ(d565[i], To565(p)) << i;
    EXPECT_EQ(rgb[3 * i], (p >> 16) & 0xff);
    EXPECT_EQ(rgb[3 * i + 1], (p >> 8) & 0xff);
    EXPECT_EQ(rgb[3 * i + 2], p & 0xff);
    EXPECT_EQ(alpha[i], src[i] >> 24);
    EXPECT_EQ(alpha2[i], src[i] >> 24);
  }
  // No alpha row: nothing else is written.
  uint16_t one = 0;
  EXPECT_EQ(gx_RowArgbTo565(&one, src, 1, nullptr, false), GX_OK);
  EXPECT_EQ(one, To565(src[0]));
}

TEST(RowConverters, OrFlagMergesIntoTheDestination) {
  const uint32_t src[2] = {0xff0000f0u, 0xff00000fu};
  uint32_t argb[2] = {0x0000ff00u, 0x00000001u};
  // With the flag set, the converted pixel is ORed into what the destination holds: 0xff0000f0 |
  // 0x0000ff00 is 0xff00fff0. In the second pixel the old bit is already part of the new value, so
  // it leaves no trace.
  gx_RowArgbToPremul(argb, src, 2, true);
  EXPECT_EQ(argb[0], 0xff00fff0u);
  EXPECT_EQ(argb[1], 0xff00000fu);
  const uint8_t bgr[3] = {0x01, 0x02, 0x04};
  uint32_t a1 = 0x00100000u;
  // The bytes are blue 1, green 2, red 4, so the pixel is 0xff040201, and the old 0x00100000 turns
  // its red into 0x14.
  gx_RowRgbToArgb(&a1, bgr, 1, GX_ORDER_BGR, true);
  EXPECT_EQ(a1, 0xff140201u);
  uint8_t rgb[3] = {0x10, 0x20, 0x40};
  // The output is red first whatever the source order, so the old bytes combine as 0x10 | 4, 0x20
  // | 2 and 0x40 | 1.
  gx_RowRgbToRgb(rgb, bgr, 1, GX_ORDER_BGR, true);
  EXPECT_EQ(rgb[0], 0x14);
  EXPECT_EQ(rgb[1], 0x22);
  EXPECT_EQ(rgb[2], 0x41);
  uint16_t p = 0x0001;
  const uint8_t red[3] = {0xff, 0, 0};
  gx_RowRgbTo565(&p, red, 1, GX_ORDER_RGB, true);
  EXPECT_EQ(p, 0xf801);
  uint8_t alpha = 0x0f;
  uint16_t q = 0;
  const uint32_t half = 0xf0000000u;
  // The flag covers the alpha row as well: 0x0f | 0xf0 is 0xff, where a plain store would leave
  // 0xf0.
  gx_RowArgbTo565(&q, &half, 1, &alpha, true);
  EXPECT_EQ(alpha, 0xff);
}

TEST(RowConverters, ThreeByteOrders) {
  const uint8_t src[3] = {0x11, 0x22, 0x33};
  // The order values 0 and 7 are expected to be read like GX_ORDER_BGR, so an unrecognised order
  // falls back to blue first instead of failing.
  struct Case {
    int32_t order;
    uint32_t argb;
  } cases[] = {{GX_ORDER_RGB, 0xff112233u}, {GX_ORDER_BGR, 0xff332211u}, {0, 0xff332211u}, {7, 0xff332211u}};
  for (const Case& c : cases) {
    uint32_t argb = 0;
    uint8_t rgb[3] = {};
    uint16_t p = 0;
    gx_RowRgbToArgb(&argb, src, 1, c.order, false);
    gx_RowRgbToRgb(rgb, src, 1, c.order, false);
    gx_RowRgbTo565(&p, src, 1, c.order, false);
    EXPECT_EQ(argb, c.argb) << c.order;
    // Green is the middle byte in either order, so only the outer two bytes can tell the orders
    // apart.
    EXPECT_EQ(rgb[0], (c.argb >> 16) & 0xff);
    EXPECT_EQ(rgb[2], c.argb & 0xff);
    EXPECT_EQ(p, To565(c.argb));
  }
}

TEST(RowConverters, FiveFiveFiveRows) {
  // White, black, pure red, and green with blue; together they show a channel that leaks into its
  // neighbour.
  const uint16_t src[4] = {0x7fff, 0x0000, 0x7c00, 0x03e0 | 0x001f};
  uint16_t d565[4];
  uint8_t rgb[12];
  uint32_t argb[4];
  gx_Row555To565(d565, src, 4);
  gx_Row555ToRgb(rgb, src, 4);
  gx_Row555ToArgb(argb, src, 4);
  for (int i = 0; i < 4; ++i) {
    const uint32_t v = src[i], r5 = (v >> 10) & 0x1f, g5 = (v >> 5) & 0x1f, b5 = v & 0x1f;
    // Five bits of green go into the upper five of the six, leaving the lowest bit 0, so white
    // 0x7fff becomes 0xffdf and not 0xffff.
    EXPECT_EQ(d565[i], static_cast<uint16_t>(r5 << 11 | g5 << 6 | b5)) << i;
    // Widening to eight bits is a plain shift without copying the top bits down, so the full value
    // 31 becomes 248 and not 255.
    EXPECT_EQ(rgb[3 * i], r5 << 3);
    EXPECT_EQ(rgb[3 * i + 1], g5 << 3);
    EXPECT_EQ(rgb[3 * i + 2], b5 << 3);
    EXPECT_EQ(argb[i], 0xff000000u | r5 << 19 | g5 << 11 | b5 << 3);
  }
}

// Every palette converter, called the same way.
struct PaletteCall {
  const char* name;
  int bytesOut;  // destination bytes per pixel
  std::function<fwResult(void*, const void*, int32_t)> call;
};

// Gives all the palette converters one signature, with lambdas filling in the extra arguments. The
// keys 99 and 999 lie above the largest 4-bit index, 15, and the largest 8-bit index, 255, so no
// pixel can match them. alphaIn is static because its lambda uses it after this function has
// returned; it is opaque and has to cover the pixel count a caller passes, at most 64.
std::vector<PaletteCall> PaletteCalls() {
  uint8_t* noAlpha = nullptr;
  static uint8_t alphaIn[64];
  std::memset(alphaIn, 0xff, sizeof alphaIn);
  return {
      {"Index1To565", 2, gx_RowIndex1To565},
      {"Index1ToRgb", 3, gx_RowIndex1ToRgb},
      {"Index1ToArgb", 4, gx_RowIndex1ToArgb},
      {"Index4To565", 2, gx_RowIndex4To565},
      {"Index4ToRgb", 3, gx_RowIndex4ToRgb},
      {"Index4ToArgb", 4, gx_RowIndex4ToArgb},
      {"Index4KeyToArgb", 4, [](void* d, const void* s, int32_t n) { return gx_RowIndex4KeyToArgb(d, s, n, 99); }},
      {"Index8To565", 2, gx_RowIndex8To565},
      {"Index8ToRgb", 3, gx_RowIndex8ToRgb},
      {"Index8ToArgb", 4, gx_RowIndex8ToArgb},
      {"Index8AlphaToArgb", 4, [](void* d, const void* s, int32_t n) { return gx_RowIndex8AlphaToArgb(d, s, n, alphaIn); }},
      {"Index8KeyTo565", 2, [noAlpha](void* d, const void* s, int32_t n) { return gx_RowIndex8KeyTo565(d, s, n, noAlpha, 999); }},
      {"Index8KeyToRgb", 3, [noAlpha](void* d, const void* s, int32_t n) { return gx_RowIndex8KeyToRgb(d, s, n, noAlpha, 999); }},
      {"Index8KeyToArgb", 4, [](void* d, const void* s, int32_t n) { return gx_RowIndex8KeyToArgb(d, s, n, 999); }},
  };
}

TEST(RowConverters, PaletteConvertersFailWithoutAPublishedPaletteAndTouchNothing) {
  const uint32_t entries[2] = {0xff000000u, 0xffffffffu};
  const uint8_t src[8] = {1, 0, 1, 0, 1, 0, 1, 0};
  for (const PaletteCall& c : PaletteCalls()) {
    for (int variant = 0; variant < 2; ++variant) {
      // No entries at all, or entries with a count of 0.
      PaletteScope scope(variant == 0 ? nullptr : entries, variant == 0 ? 2 : 0);
      // Four pixels need at most 16 bytes. The rest of the buffer also shows a write past the row,
      // since all 64 bytes must keep their fill value.
      uint8_t dst[64];
      std::memset(dst, 0xa5, sizeof dst);
      EXPECT_EQ(c.call(dst, src, 4), GX_FAIL) << c.name << " " << variant;
      for (uint8_t b : dst) ASSERT_EQ(b, 0xa5) << c.name;
    }
  }
}

TEST(RowConverters, IndexBeyondThePublishedCountGivesColourZero) {
  // Three entries on the heap, exactly: a read past them is caught by the
  // sanitizer build.
  std::vector<uint32_t> entries = {0xff102030u, 0xff405060u, 0xff708090u};
  PaletteScope scope(entries);
  // Only index 1 is inside the palette. Index 3 equals the count and is therefore the first one
  // outside, which catches an off-by-one limit.
  const uint8_t idx8[4] = {1, 3, 200, 255};
  const uint8_t idx4[2] = {0x2f, 0x3e};  // 2, 15, 3, 14
  const uint8_t idx1[1] = {0x80};
  uint32_t argb[4];
  uint16_t p565[4];
  uint8_t rgb[12];
  ASSERT_EQ(gx_RowIndex8ToArgb(argb, idx8, 4), GX_OK);
  EXPECT_EQ(argb[0], entries[1]);
  // The whole word is 0, alpha included: an index out of range becomes transparent, not opaque
  // black.
  EXPECT_EQ(argb[1], 0u);
  EXPECT_EQ(argb[2], 0u);
  EXPECT_EQ(argb[3], 0u);
  ASSERT_EQ(gx_RowIndex8To565(p565, idx8, 4), GX_OK);
  EXPECT_EQ(p565[0], To565(entries[1]));
  EXPECT_EQ(p565[3], 0);
  // The nonzero fill proves that the zeros checked below were written: byte 3 starts pixel 1 and
  // byte 11 ends pixel 3.
  std::memset(rgb, 0x55, sizeof rgb);
  ASSERT_EQ(gx_RowIndex8ToRgb(rgb, idx8, 4), GX_OK);
  EXPECT_EQ(rgb[3], 0);
  EXPECT_EQ(rgb[11], 0);
  ASSERT_EQ(gx_RowIndex4ToArgb(argb, idx4, 4), GX_OK);
  EXPECT_EQ(argb[0], entries[2]);
  EXPECT_EQ(argb[1], 0u);
  EXPECT_EQ(argb[2], 0u);
  EXPECT_EQ(argb[3], 0u);
  // Pixel 2 has index 200 and alpha 0x80. The expected result is 0 and not 0x80000000, so the
  // alpha row does not apply to an index beyond the count.
  const uint8_t alpha[4] = {255, 255, 0x80, 0x80};
  ASSERT_EQ(gx_RowIndex8AlphaToArgb(argb, idx8, 4, alpha), GX_OK);
  EXPECT_EQ(argb[2], 0u);
  uint8_t a[4];
  // The key is 1, so pixel 0 gets alpha 0 although its entry is opaque; index 3 gets alpha 0 for
  // lying beyond the count.
  ASSERT_EQ(gx_RowIndex8KeyTo565(p565, idx8, 4, a, 1), GX_OK);
  EXPECT_EQ(a[0], 0);  // the key
  EXPECT_EQ(a[1], 0);  // beyond the count
  // A one-entry palette: index 1 of a 1-bit row is beyond it.
  PaletteScope one(entries.data(), 1);
  // The inner scope has replaced the three entries with one. The bits of 0x80 start 1, 0, so the
  // first pixel is out of range and the second takes entry 0.
  ASSERT_EQ(gx_RowIndex1ToArgb(argb, idx1, 2), GX_OK);
  EXPECT_EQ(argb[0], 0u);
  EXPECT_EQ(argb[1], entries[0]);
}

TEST(RowConverters, OddFourBitRowConvertsExactlyTheCount) {
  std::vector<uint32_t> entries(16);
  // Grey steps that differ for each index, for example 5 -> 0xff555555, so a swapped nibble or a
  // shifted pixel shows up.
  for (uint32_t i = 0; i < 16; ++i) entries[i] = 0xff000000u | i * 0x111111u;
  PaletteScope scope(entries);
  const uint8_t src[3] = {0x12, 0x34, 0x5f};  // 5 pixels: 1 2 3 4 5 (the f is not used)
  uint32_t argb[6];
  // The sixth slot is a sentinel: a converter that always writes both pixels of a byte would
  // overwrite it with the unused nibble f.
  std::fill(std::begin(argb), std::end(argb), 0xdeadbeefu);
  ASSERT_EQ(gx_RowIndex4ToArgb(argb, src, 5), GX_OK);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(argb[i], entries[i + 1]) << i;
  EXPECT_EQ(argb[5], 0xdeadbeefu);
  uint16_t p[6];
  std::fill(std::begin(p), std::end(p), 0xbeef);
  ASSERT_EQ(gx_RowIndex4To565(p, src, 5), GX_OK);
  EXPECT_EQ(p[4], To565(entries[5]));
  EXPECT_EQ(p[5], 0xbeef);
  uint8_t rgb[18];
  std::memset(rgb, 0x77, sizeof rgb);
  ASSERT_EQ(gx_RowIndex4ToRgb(rgb, src, 5), GX_OK);
  // Pixel 4 occupies bytes 12 to 14, so byte 14 is its blue and byte 15 is the first one that must
  // stay untouched.
  EXPECT_EQ(rgb[14], entries[5] & 0xff);
  EXPECT_EQ(rgb[15], 0x77);
}

TEST(RowConverters, IndexedEntriesArePremultipliedByTheirAlpha) {
  // The first entry becomes 0x80804020, the opaque one is unchanged, and the last becomes 0 in
  // spite of its white colour bits.
  std::vector<uint32_t> entries = {0x80ff8040u, 0xff00ff00u, 0x00ffffffu};
  PaletteScope scope(entries);
  const uint8_t idx8[3] = {0, 1, 2};
  const uint8_t idx4[2] = {0x01, 0x20};
  uint32_t a8[3], a4[3];
  gx_RowIndex8ToArgb(a8, idx8, 3);
  gx_RowIndex4ToArgb(a4, idx4, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a8[i], Premul(entries[i])) << i;
    EXPECT_EQ(a4[i], Premul(entries[i])) << i;
  }
  // The alpha row's byte replaces the entry's alpha.
  const uint8_t alpha[3] = {0x40, 0xff, 0x10};
  uint32_t out[3];
  // The entry's own alpha is discarded, not multiplied in. Entry 2 has alpha 0, yet with a row
  // byte of 0x10 it is expected as 0x10101010.
  gx_RowIndex8AlphaToArgb(out, idx8, 3, alpha);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(out[i], Premul((entries[i] & 0xffffffu) | static_cast<uint32_t>(alpha[i]) << 24)) << i;
}

TEST(RowConverters, OneBitRowsAreMostSignificantBitFirst) {
  std::vector<uint32_t> entries = {0xff000000u, 0xffffffffu};
  PaletteScope scope(entries);
  // Nine pixels cross into a second byte, and the ninth must come from that byte's top bit.
  const uint8_t src[2] = {0xa5, 0x80};  // 1010 0101 1
  uint32_t argb[9];
  uint16_t p[9];
  uint8_t rgb[27];
  gx_RowIndex1ToArgb(argb, src, 9);
  gx_RowIndex1To565(p, src, 9);
  gx_RowIndex1ToRgb(rgb, src, 9);
  const int bits[9] = {1, 0, 1, 0, 0, 1, 0, 1, 1};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(argb[i], entries[bits[i]]) << i;
    EXPECT_EQ(p[i], bits[i] ? 0xffff : 0) << i;
    EXPECT_EQ(rgb[3 * i], bits[i] ? 0xff : 0) << i;
  }
}

TEST(RowConverters, KeyConverters) {
  std::vector<uint32_t> entries = {0xff112233u, 0x80ff0000u, 0xff00ff00u};
  PaletteScope scope(entries);
  const uint8_t idx[3] = {0, 1, 2};
  uint32_t argb[3];
  uint16_t p[3];
  uint8_t rgb[9], alpha[3], alpha2[3];
  // The key is a palette index, not a colour. Index 2 becomes fully transparent although its entry
  // is opaque green.
  gx_RowIndex8KeyToArgb(argb, idx, 3, 2);
  gx_RowIndex8KeyTo565(p, idx, 3, alpha, 2);
  gx_RowIndex8KeyToRgb(rgb, idx, 3, alpha2, 2);
  for (int i = 0; i < 3; ++i) {
    const uint32_t want = i == 2 ? 0 : Premul(entries[i]);
    EXPECT_EQ(argb[i], want) << i;
    EXPECT_EQ(p[i], To565(want)) << i;
    // The alpha row receives the entry's alpha, or 0 for the key, giving 0xff, 0x80, 0 here.
    EXPECT_EQ(alpha[i], want >> 24) << i;
    EXPECT_EQ(alpha2[i], want >> 24) << i;
    EXPECT_EQ(rgb[3 * i + 1], (want >> 8) & 0xff) << i;
  }
  const uint8_t idx4[2] = {0x01, 0x20};
  // The nibbles are 0, 1, 2 and the key is now 1, so only the middle pixel is cleared. Entry 2 is
  // opaque, which is why it can be compared without Premul.
  gx_RowIndex4KeyToArgb(argb, idx4, 3, 1);
  EXPECT_EQ(argb[0], Premul(entries[0]));
  EXPECT_EQ(argb[1], 0u);
  EXPECT_EQ(argb[2], entries[2]);
}

TEST(RowConverters, ClearTransparentRows) {
  const uint32_t key = 0xff10f820u;
  uint16_t row[4] = {To565(key), 0x1234, To565(key), To565(0xff10f821u)};  // the last differs below 565 precision
  uint8_t alpha[4] = {9, 9, 9, 9};
  // The key is compared after reduction to 565. Blue 0x20 and 0x21 both reduce to 4, so the last
  // pixel is cleared together with the exact matches.
  EXPECT_EQ(gx_ClearTransparent565(row, alpha, 4, key), GX_OK);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[1], 0x1234);
  EXPECT_EQ(row[2], 0);
  EXPECT_EQ(row[3], 0);  // same 565 value as the key
  EXPECT_EQ(alpha[0], 0);
  EXPECT_EQ(alpha[1], 9);
  // Three-byte rows keep full precision, so here the pixel with blue 0x21 is not the key and keeps
  // both its colour and its alpha.
  uint8_t rgb[9] = {0x10, 0xf8, 0x20, 0x10, 0xf8, 0x21, 0x10, 0xf8, 0x20};
  uint8_t a2[3] = {7, 7, 7};
  EXPECT_EQ(gx_ClearTransparent888(rgb, a2, 3, key), GX_OK);
  EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
  EXPECT_EQ(rgb[5], 0x21);
  EXPECT_EQ(rgb[6] | rgb[7] | rgb[8], 0);
  EXPECT_EQ(a2[0], 0);
  EXPECT_EQ(a2[1], 7);
  EXPECT_EQ(a2[2], 0);
  // A key that is not opaque never matches three bytes.
  uint8_t one[3] = {0x10, 0xf8, 0x20};
  gx_ClearTransparent888(one, nullptr, 1, 0x7f10f820u);
  EXPECT_EQ(one[1], 0xf8);
}

// ------------------------------------------------------------ LZW tables

class LzwTables : public engine::EngineTest {
 protected:
  // The order matters: the allocation budget goes back to -1 so that later code is not refused
  // memory, and the tables are freed while the engine whose heap holds them is still running.
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    gx_FreeLzwTables();
    engine::EngineTest::TearDown();
  }
};

TEST_F(LzwTables, GrowNeverShrinkAndFreeClears) {
  // The tables are shared state outside the fixture, so the test first brings them to a known
  // empty start.
  gx_FreeLzwTables();
  EXPECT_EQ(gx_LzwTableCapacity(), 0);
  uint16_t** t = gx_GetLzwTables(4096);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(t[i], nullptr);
    // Writing the last entry of each table proves that all three hold 4096 entries, and leaves a
    // different mark in each.
    t[i][4095] = static_cast<uint16_t>(i + 1);
  }
  EXPECT_EQ(gx_LzwTableCapacity(), 4096);
  // A smaller request is answered from the existing tables: same pointer array, same capacity, and
  // the mark 3 still at the end of the third table.
  uint16_t** again = gx_GetLzwTables(100);
  EXPECT_EQ(again, t);
  EXPECT_EQ(gx_LzwTableCapacity(), 4096);
  EXPECT_EQ(again[2][4095], 3);
  // Growing keeps the contents.
  again[0][10] = 0xbeef;
  uint16_t** grown = gx_GetLzwTables(8192);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(gx_LzwTableCapacity(), 8192);
  EXPECT_EQ(grown[0][10], 0xbeef);
  grown[1][8191] = 1;
  gx_FreeLzwTables();
  EXPECT_EQ(gx_LzwTableCapacity(), 0);
  EXPECT_EQ(gx_LzwTableWord(), 0);
  // After a free, a request for 0 entries still returns a pointer array that can be indexed, but
  // its first table is null.
  EXPECT_EQ(gx_GetLzwTables(0)[0], nullptr);
}

TEST_F(LzwTables, FailedGrowthAnswersNullAndKeepsTheOldCapacity) {
  gx_FreeLzwTables();
  ASSERT_NE(gx_GetLzwTables(256), nullptr);
  // Budgets of 0, 1 and 2 make the first, second and third table's allocation fail in turn, so
  // each point of a partial growth is covered.
  for (int refused = 0; refused < 3; ++refused) {
    // The first `refused` tables grow, the next one is refused.
    gx_SetAllocationBudget(refused);
    EXPECT_EQ(gx_GetLzwTables(1 << 20), nullptr) << refused;
    gx_SetAllocationBudget(-1);
    // The capacity may only rise once all three tables have grown. With a budget of 2, two are
    // already larger, but the third still has 256 entries, so 256 is the only size valid for all.
    EXPECT_EQ(gx_LzwTableCapacity(), 256);
    uint16_t** t = gx_GetLzwTables(256);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 3; ++i) t[i][255] = 1;  // still 256 entries each
  }
}

// ------------------------------------------------------------ sampler

TEST(RowSampler, SetupCells) {
  // The output size is the source size divided by the sample, but at least 1; the step is the
  // sample, limited to the source size; the start is half the step. 10 x 4 with sample 8 gives 1 x
  // 1, steps 8 and 4, starts 4 and 2. Samples of 0 or below count as 1, which starts at 0.
  struct Case {
    int32_t w, h, sample, outW, outH, sx, sy, stepX, stepY;
  } cases[] = {
      {10, 4, 3, 3, 1, 1, 1, 3, 3},   {10, 4, 0, 10, 4, 0, 0, 1, 1},   {10, 4, 1, 10, 4, 0, 0, 1, 1},
      {10, 4, -5, 10, 4, 0, 0, 1, 1}, {10, 4, 8, 1, 1, 4, 2, 8, 4},    {2, 9, 4, 1, 2, 1, 2, 2, 4},
      {640, 480, 2, 320, 240, 1, 1, 2, 2},
  };
  for (const Case& c : cases) {
    gxRowSampler s = {};
    // A non-null procedure makes it visible that Setup clears it when sampling down, so Begin has
    // to come after Setup.
    s.proc = gx_SampleRgbToArgb;
    s.Setup(c.w, c.h, c.sample);
    EXPECT_EQ(s.outWidth, c.outW) << c.w << "x" << c.h << "/" << c.sample;
    EXPECT_EQ(s.outHeight, c.outH);
    EXPECT_EQ(s.startX, c.sx);
    EXPECT_EQ(s.startY, c.sy);
    EXPECT_EQ(s.stepX, c.stepX);
    EXPECT_EQ(s.stepY, c.stepY);
    if (c.sample > 1) {
      EXPECT_EQ(s.proc, nullptr);
    }
  }
}

TEST(RowSampler, BeginChoosesTheProcedure) {
  // A null want marks a pair of config and layout that Begin must refuse, including the layouts -1
  // and 5. bytes is the size of a source pixel: layouts 2 and 3 share the RGB procedures and
  // differ only in 3 against 4 bytes. Dithering changes nothing for ARGB8888 or for index copies,
  // and RGB565 handles layout 4 with the plain RGB procedures.
  struct Case {
    gxBitmapConfig config;
    int32_t layout;
    bool dither;
    gxSampleProc want;
    int32_t bytes;
  } cases[] = {
      {GX_CONFIG_ARGB8888, 0, false, gx_SampleGrayToArgb, 1},
      {GX_CONFIG_ARGB8888, 0, true, gx_SampleGrayToArgb, 1},
      {GX_CONFIG_ARGB8888, 1, false, nullptr, 0},
      {GX_CONFIG_ARGB8888, 2, false, gx_SampleRgbToArgb, 3},
      {GX_CONFIG_ARGB8888, 3, true, gx_SampleRgbToArgb, 4},
      {GX_CONFIG_ARGB8888, 4, false, gx_SampleRgbaToPremul, 4},
      {GX_CONFIG_RGB565, 0, false, gx_SampleGrayTo565, 1},
      {GX_CONFIG_RGB565, 0, true, gx_SampleGrayTo565Dither, 1},
      {GX_CONFIG_RGB565, 1, false, nullptr, 0},
      {GX_CONFIG_RGB565, 2, true, gx_SampleRgbTo565Dither, 3},
      {GX_CONFIG_RGB565, 4, false, gx_SampleRgbTo565, 4},
      {GX_CONFIG_RGB565, 4, true, gx_SampleRgbTo565Dither, 4},
      {GX_CONFIG_ARGB4444, 0, true, gx_SampleGrayTo4444Dither, 1},
      {GX_CONFIG_ARGB4444, 3, false, gx_SampleRgbTo4444, 4},
      {GX_CONFIG_ARGB4444, 4, false, gx_SampleRgbaTo4444, 4},
      {GX_CONFIG_ARGB4444, 4, true, gx_SampleRgbaTo4444Dither, 4},
      {GX_CONFIG_INDEX8, 1, true, gx_SampleIndexCopy, 1},
      {GX_CONFIG_INDEX8, 2, false, nullptr, 0},
      {GX_CONFIG_A8, 0, false, nullptr, 0},
      {GX_CONFIG_ARGB8888, 5, false, nullptr, 0},
      {GX_CONFIG_ARGB8888, -1, false, nullptr, 0},
  };
  uint32_t pixels[16] = {};
  for (const Case& c : cases) {
    gxRasterBitmap bm;
    bm.SetConfig(c.config, 4, 4);
    bm.SetPixels(pixels);
    gxRowSampler s = {};
    s.Setup(4, 4, 1);
    // A leftover row number shows that Begin rewinds the sampler to row 0.
    s.row = 9;
    const bool found = s.Begin(&bm, c.layout, c.dither);
    EXPECT_EQ(found, c.want != nullptr) << int(c.config) << " " << c.layout;
    // After a refusal only the return value is checked; the sampler's other fields carry no
    // promise here.
    if (!found) continue;
    EXPECT_EQ(s.proc, c.want) << int(c.config) << " " << c.layout << " " << c.dither;
    EXPECT_EQ(s.srcBytesPerPixel, c.bytes);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.dstPixels, reinterpret_cast<uint8_t*>(pixels));
    EXPECT_EQ(s.dstRowBytes, static_cast<int32_t>(bm.RowBytes()));
  }
}

TEST(RowSampler, SamplesTheMiddleOfEachCell) {
  // 10 x 4 RGB source whose pixel (x, y) is (x, y, 7).
  uint8_t src[4][10 * 3];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) {
      // Each pixel stores its own coordinates, so the output shows directly which source pixel was
      // picked.
      src[y][3 * x] = static_cast<uint8_t>(x);
      src[y][3 * x + 1] = static_cast<uint8_t>(y);
      src[y][3 * x + 2] = 7;
    }
  uint32_t out[3] = {};
  gxRasterBitmap bm;
  bm.SetConfig(GX_CONFIG_ARGB8888, 3, 1);
  bm.SetPixels(out);
  gxRowSampler s = {};
  s.Setup(10, 4, 3);
  ASSERT_TRUE(s.Begin(&bm, GX_SAMPLE_RGB, false));
  // The step is in bytes, not pixels: 3 pixels of 3 bytes each.
  EXPECT_EQ(s.SourceStep(), 9);
  // Begin does not apply the start offsets; the caller has to point at the first sample itself,
  // here row 1, pixel 1.
  const uint8_t* first = &src[s.startY][s.startX * 3];
  EXPECT_EQ(s.proc(s.dstPixels, first, s.outWidth, s.SourceStep(), 0), 0);
  // The samples come from x = 1, 4 and 7 in row 1, the centres of the three cells; column 9
  // belongs to no full cell and is left out.
  EXPECT_EQ(out[0], 0xff010107u);
  EXPECT_EQ(out[1], 0xff040107u);
  EXPECT_EQ(out[2], 0xff070107u);
}

TEST(RowSampler, RgbaProceduresReportTranslucency) {
  struct Case {
    uint8_t lastAlpha;
    int32_t want;
  } cases[] = {{255, 0}, {254, 1}, {0, 1}};
  const gxSampleProc procs[] = {gx_SampleRgbaToPremul, gx_SampleRgbaTo4444, gx_SampleRgbaTo4444Dither};
  for (gxSampleProc proc : procs) {
    for (const Case& c : cases) {
      // Only the last pixel varies, so a procedure that skips the end of the row or keeps just the
      // first alpha would give the wrong answer. The result is 1 as soon as an alpha is below 255,
      // even at 254.
      uint8_t src[12] = {1, 2, 3, 255, 4, 5, 6, 255, 200, 100, 50, c.lastAlpha};
      uint32_t dst[3];
      EXPECT_EQ(proc(dst, src, 3, 4, 0), c.want) << int(c.lastAlpha);
    }
  }
  // Source bytes are in the order red, green, blue, alpha, so this pixel is 0x80c86432 as a word
  // and 0x80643219 once premultiplied.
  uint8_t src[4] = {200, 100, 50, 128};
  uint32_t d = 0;
  gx_SampleRgbaToPremul(&d, src, 1, 4, 0);
  EXPECT_EQ(d, Premul(0x80c86432u));
}

TEST(RowSampler, PlainAndDitheredPixelRules) {
  const uint8_t grey[4] = {0x9c, 0x9c, 0x9c, 0x9c};
  uint16_t g565[4], g565d[4], g4444[4], g4444d[4];
  gx_SampleGrayTo565(g565, grey, 4, 1, 0);
  gx_SampleGrayTo4444(g4444, grey, 4, 1, 0);
  const uint32_t v = 0x9c;
  for (int x = 0; x < 4; ++x) {
    // (v & 0xfc) << 3 is the same as (v >> 2) << 5. For 0x9c the fields are 19, 39 and 19.
    EXPECT_EQ(g565[x], (v >> 3) << 11 | (v & 0xfc) << 3 | v >> 3);
    // Each colour keeps its top nibble, 9, and the alpha nibble in the lowest bits is fully
    // opaque.
    EXPECT_EQ(g4444[x], 0x999f);
  }
  // Row 4 is included to check that the dither pattern repeats after four rows.
  for (int32_t y = 0; y < 5; ++y) {
    gx_SampleGrayTo565Dither(g565d, grey, 4, 1, y);
    gx_SampleGrayTo4444Dither(g4444d, grey, 4, 1, y);
    for (int x = 0; x < 4; ++x) {
      // Each table word holds one row of four 4-bit values, with column 0 in the lowest nibble.
      const uint32_t d = (gx_Dither4x4[y & 3] >> (x * 4)) & 15;
      // Each channel is first reduced by a small share of itself so that the dither value cannot
      // push it out of range. For 0x9c, green starts at 156 - 2 = 154, which reduces to 38, and a
      // dither value of 4 adds 2 and lifts it to 39. Green gets half the value because it loses
      // only two bits, not three.
      const uint32_t r = v - (v >> 5) + d, g = v - (v >> 6) + (d >> 1);
      EXPECT_EQ(g565d[x], (r >> 3) << 11 | (g >> 2) << 5 | r >> 3) << x << "," << y;
      const uint32_t d4 = (gxDither4444[y & 3] >> (x * 4)) & 15;
      // The same idea for four bits: 156 - 9 = 147 gives 9, and a dither value of 13 or more
      // reaches 160 and gives 10.
      const uint32_t c = (v - (v >> 4) + d4) >> 4;
      EXPECT_EQ(g4444d[x], c << 12 | c << 8 | c << 4 | 15) << x << "," << y;
    }
  }
  // The reductions keep white within range under the largest dither value.
  const uint8_t white[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  uint16_t w[4];
  // White is the limiting case: 255 - 7 + 7 for five bits, 255 - 3 + 3 for six and 255 - 15 + 15
  // for four all end at exactly 255. A larger sum would carry into the neighbouring field.
  for (int32_t y = 0; y < 4; ++y) {
    gx_SampleRgbTo565Dither(w, white, 4, 3, y);
    for (uint16_t p : w) EXPECT_EQ(p, 0xffff);
    gx_SampleRgbTo4444Dither(w, white, 4, 3, y);
    for (uint16_t p : w) EXPECT_EQ(p, 0xffff);
  }
  // RGBA 4444: premultiplied, alpha nibble a >> 4.
  const uint8_t px[4] = {0xff, 0x80, 0x00, 0x80};
  uint16_t q;
  gx_SampleRgbaTo4444(&q, px, 1, 4, 0);
  // Premultiplied, the colours are 128, 64 and 0, so the pixel is 0x8408.
  EXPECT_EQ(q, (Mul255(0xff, 0x80) >> 4) << 12 | (Mul255(0x80, 0x80) >> 4) << 8 | 0 << 4 | 0x8);
  gx_SampleRgbaTo4444Dither(&q, px, 1, 4, 0);  // dither value 0 at (0, 0)
  const uint32_t r = Mul255(0xff, 0x80), g = Mul255(0x80, 0x80);
  // Alpha is treated differently from colour: at dither value 0 the colours get nothing added,
  // while alpha gets 15. Red is 120 >> 4 = 7 and green 60 >> 4 = 3, but alpha is 135 >> 4 = 8,
  // giving 0x7308, with no colour nibble above the alpha nibble.
  EXPECT_EQ(q, ((r - (r >> 4)) >> 4) << 12 | ((g - (g >> 4)) >> 4) << 8 | 0 << 4 | (0x80 - 8 + 15) >> 4);
}

TEST(RowSampler, IndexCopy) {
  const uint8_t src[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t dst[4] = {};
  gx_SampleIndexCopy(dst, src, 4, 1, 0);
  EXPECT_EQ(std::memcmp(dst, src, 4), 0);
  // Starting at the second byte with a step of 3 reads offsets 1, 4 and 7 of src, which a plain
  // block copy would get wrong.
  gx_SampleIndexCopy(dst, src + 1, 3, 3, 0);
  EXPECT_EQ(dst[0], 2);
  EXPECT_EQ(dst[1], 5);
  EXPECT_EQ(dst[2], 8);
}
