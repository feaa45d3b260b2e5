// The ICO decoder: icons written by ImageMagick (three sizes by
// icon:auto-resize, palette icons with an AND mask) and by PIL (1-, 8-, 24-
// and 32-bit, an 8-bit one with a drawn mask) against PIL's decode of the
// first image; hand-made icons for the depth classes of the bit count, the
// directory checks (a cursor is refused), the mask rules, scaling through
// the row map, short files (zeros, never stale memory) and a stream that
// ends before the information header; the service's shared instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxIcoDecoder.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/service/gxGraphicsService.h"
#include "tests/graphics/images/icolzw_test.h"

namespace {

using still_test::BitmapPtr;
using still_test::Stream;
using Bytes = std::vector<uint8_t>;

std::string IcoDir() { return icolzw_test::Dir("ico"); }

using Ico = icolzw_test::DecoderTest<gxIcoDecoder>;

// The premultiplied word of a straight RGBA pixel (the decoder's rounding).
uint32_t Premul(const uint8_t* rgba) {
  const uint32_t a = rgba[3];
  if (a == 0) return 0;
  return a << 24 | gx_Premultiply(rgba[0], a) << 16 | gx_Premultiply(rgba[1], a) << 8 | gx_Premultiply(rgba[2], a);
}

void Put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A hand-made icon: the directory (type, `images` entries, the first of
// width x height), a 40-byte information header with `bitCount`, then the
// palette, colour rows and mask exactly as given.
struct Icon {
  int type = 1;
  int images = 1;
  int width = 0, height = 0;
  int bitCount = 8;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  Bytes rows;                     // stored bottom row first, padded by the caller
  Bytes mask;
};

Bytes Write(const Icon& icon) {
  Bytes out;
  Put16(out, 0);
  Put16(out, icon.type);
  Put16(out, icon.images);
  for (int i = 0; i < icon.images; ++i) {
    // Later entries name another size; only the first counts.
    out.push_back(uint8_t(i == 0 ? icon.width : 200));
    out.push_back(uint8_t(i == 0 ? icon.height : 100));
    out.insert(out.end(), {0, 0});
    Put16(out, 1);
    Put16(out, icon.bitCount & 0xffff);
    Put32(out, 0);
    Put32(out, 0);
  }
  Put32(out, 40);
  Put32(out, icon.width);
  Put32(out, icon.height * 2);
  Put16(out, 1);
  Put16(out, icon.bitCount & 0xffff);
  for (int i = 0; i < 24; ++i) out.push_back(0);
  for (uint32_t c : icon.palette) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
    out.push_back(uint8_t(c >> 16));
    out.push_back(0x77);  // reserved: ignored
  }
  out.insert(out.end(), icon.rows.begin(), icon.rows.end());
  out.insert(out.end(), icon.mask.begin(), icon.mask.end());
  return out;
}

int RowBytes(int depth, int width) { return ((depth * width + 31) >> 5) * 4; }
int MaskRowBytes(int width) { return ((width + 31) >> 5) * 4; }

// An 8-bit icon of w x h whose pixel (x, y) has index (x + 3y) % 4 over a
// four-colour palette; `mask` as given (empty: none written).
Icon Indexed8(int w, int h, const Bytes& mask) {
  Icon icon;
  icon.width = w;
  icon.height = h;
  icon.bitCount = 8;
  icon.palette = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
  icon.palette.resize(256, 0x123456);
  const int rb = RowBytes(8, w);
  icon.rows.assign(size_t(rb) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) icon.rows[size_t(h - 1 - y) * rb + x] = uint8_t((x + 3 * y) % 4);
  icon.mask = mask;
  return icon;
}
uint32_t Indexed8Word(int x, int y) {
  static const uint32_t kWords[4] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu};
  return kWords[(x + 3 * y) % 4];
}

TEST_F(Ico, ImageMagickAndPilIconsMatchPil) {
  std::ifstream in(IcoDir() + "/manifest.txt");
  std::string name;
  int32_t w, h, bits, images;
  int checked = 0, translucent = 0, masked = 0;
  while (in >> name >> w >> h >> bits >> images) {
    const Bytes file = still_test::ReadFile(IcoDir() + "/" + name + ".ico");
    const Bytes ref = still_test::ReadFile(IcoDir() + "/" + name + ".rgba");
    ASSERT_EQ(ref.size(), size_t(w) * h * 4) << name;
    int32_t code = 0;
    ASSERT_TRUE(gx_SniffImageFormat(&code, file.data(), int32_t(file.size())));
    EXPECT_EQ(code, GX_FORMAT_ICO) << name;
    {
      Stream stream(file);
      gxImageSize size = {-1, -1};
      ASSERT_EQ(decoder.ReadHeader(stream.s, &size), 1) << name;
      EXPECT_EQ(size.width, w);
      EXPECT_EQ(size.height, h);
      EXPECT_EQ(decoder.ImageCount(), images);
      decoder.Reset();
    }
    // The pixel format asked for is ignored: icons are always format 0.
    BitmapPtr b = Decode(file, 2);
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(decoder.Depth(), bits) << name;
    ASSERT_EQ(b->Format(), GX_PIXEL_ARGB8888);
    ASSERT_EQ(b->Width(), w);
    ASSERT_EQ(b->Height(), h);
    int transparent = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* px = &ref[(size_t(y) * w + x) * 4];
        ASSERT_EQ(still_test::PixelWord(b.get(), x, y), Premul(px)) << name << " (" << x << "," << y << ")";
        translucent += px[3] > 0 && px[3] < 255;
        transparent += px[3] == 0;
      }
    if (bits != 32 && transparent > 0) ++masked;
    if (bits <= 8) {
      EXPECT_EQ(gxActivePalette.entries, decoder.Palette());
      EXPECT_EQ(gxActivePalette.count, 1 << bits);
    }
    decoder.Reset();
    ++checked;
  }
  EXPECT_EQ(checked, 10);
  EXPECT_GT(translucent, 0);  // 32-bit alpha reached the pixels
  EXPECT_GE(masked, 4);       // and AND masks of 4- and 8-bit icons
}

TEST_F(Ico, ACursorAndOtherDirectoriesAreRefused) {
  const Bytes good = Write(Indexed8(4, 2, {}));
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"cursor (type 2)", with(2, 2)},
      {"type 0", with(2, 0)},
      {"type 257", with(3, 1)},
      {"reserved 1", with(0, 1)},
      {"no images", with(4, 0)},
      {"directory only", Bytes(good.begin(), good.begin() + 6)},
      {"half an entry", Bytes(good.begin(), good.begin() + 14)},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    Stream stream(c.bytes);
    gxImageSize size = {-1, -1};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 0) << c.what;
    decoder.Reset();
    EXPECT_FALSE(Decode(c.bytes, 0)) << c.what;
    decoder.Reset();
  }
  // The real cursor of an ImageMagick icon.
  Bytes cursor = still_test::ReadFile(IcoDir() + "/im_auto.ico");
  ASSERT_GT(cursor.size(), 6u);
  cursor[2] = 2;
  Stream stream(cursor);
  gxImageSize size = {-1, -1};
  EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 0);
  EXPECT_FALSE(Decode(cursor, 0));
  // Null arguments; no size without a stream.
  decoder.Reset();
  EXPECT_EQ(decoder.ReadHeader(nullptr, &size), 0);
  EXPECT_EQ(decoder.GetSize(&size), 0);
  int32_t frames = 0;
  EXPECT_EQ(decoder.Decode(nullptr, 0, 10, &frames), nullptr);
  Stream ok(good);
  EXPECT_EQ(decoder.Decode(ok.s, 0, 0, &frames), nullptr);  // a length of 0
}

TEST_F(Ico, DepthClassesComeFromTheSignedBitCount) {
  const struct {
    int bitCount, depth, paletteCount;
  } cases[] = {
      {0, 1, 2},   {1, 1, 2},   {2, 4, 16},   {4, 4, 16},   {5, 8, 256},  {8, 8, 256},     {9, 16, 0},
      {16, 16, 0}, {17, 24, 0}, {24, 24, 0},  {25, 32, 0},  {32, 32, 0},  {0xffff, 32, 0}, {0x8000, 32, 0},
  };
  for (const auto& c : cases) {
    Icon icon;
    icon.width = 5;
    icon.height = 3;
    icon.bitCount = c.bitCount;
    icon.palette.assign(size_t(c.paletteCount), 0x808080);
    icon.rows.assign(size_t(RowBytes(c.depth, 5)) * 3, 0);
    icon.mask.assign(size_t(MaskRowBytes(5)) * 3, 0);
    BitmapPtr b = Decode(Write(icon), 0);
    ASSERT_TRUE(b) << c.bitCount;
    EXPECT_EQ(decoder.Depth(), c.depth) << c.bitCount;
    EXPECT_EQ(decoder.PaletteCount(), c.paletteCount) << c.bitCount;
    EXPECT_EQ(decoder.RowBytes(), RowBytes(c.depth, 5)) << c.bitCount;
    decoder.Reset();
  }
}

std::vector<uint32_t> Greys16() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 16; ++i) p.push_back(0x111111u * i);
  return p;
}

TEST_F(Ico, PixelsOfEveryDepth) {
  // Three pixels of each depth, opaque mask; the expected words.
  struct Case {
    int depth;
    Bytes row;  // one stored row (padded)
    std::vector<uint32_t> palette;
    uint32_t words[3];
  };
  const Case cases[] = {
      {1, {0xa0, 0, 0, 0}, {0x102030, 0xa0b0c0}, {0xffa0b0c0u, 0xff102030u, 0xffa0b0c0u}},
      {4, {0x1f, 0x20, 0, 0}, Greys16(), {0xff111111u, 0xffffffffu, 0xff222222u}},
      {8, {2, 0, 1, 0}, {0x000001, 0x000002, 0x0000ff}, {0xff0000ffu, 0xff000001u, 0xff000002u}},
      // x-R5-G5-B5: red 31, green 1, blue 16 shifted left by 3.
      {16, {0x30, 0x7c, 0x00, 0x00, 0xff, 0xff, 0, 0}, {}, {0xfff80880u, 0xff000000u, 0xfff8f8f8u}},
      {24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {}, {0xff030201u, 0xff060504u, 0xff090807u}},
      // Blue, green, red, alpha: premultiplied, alpha kept.
      {32, {200, 100, 50, 255, 200, 100, 50, 128, 9, 9, 9, 0}, {}, {0xff3264c8u, 0x80193264u, 0u}},
  };
  for (const auto& c : cases) {
    Icon icon;
    icon.width = 3;
    icon.height = 1;
    icon.bitCount = c.depth;
    icon.palette = c.palette;
    icon.palette.resize(c.depth <= 8 ? size_t(1) << c.depth : 0, 0);
    icon.rows = c.row;
    icon.mask.assign(4, 0);
    BitmapPtr b = Decode(Write(icon), 0);
    ASSERT_TRUE(b) << c.depth;
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(still_test::PixelWord(b.get(), x, 0), c.words[x]) << "depth " << c.depth << " x " << x;
    decoder.Reset();
  }
}

TEST_F(Ico, ThreeImagesDecodeOnlyTheFirst) {
  Icon icon = Indexed8(6, 4, Bytes(size_t(MaskRowBytes(6)) * 4, 0));
  icon.images = 3;
  const Bytes file = Write(icon);
  Stream stream(file);
  gxImageSize size = {0, 0};
  ASSERT_EQ(decoder.ReadHeader(stream.s, &size), 1);
  EXPECT_EQ(size.width, 6);
  EXPECT_EQ(size.height, 4);
  EXPECT_EQ(decoder.ImageCount(), 3);
  gxImageSize again = {0, 0};
  EXPECT_EQ(decoder.GetSize(&again), 1);
  EXPECT_EQ(again.width, 6);
  decoder.Reset();
  BitmapPtr b = Decode(file, 0);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->Width(), 6);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(still_test::PixelWord(b.get(), x, y), Indexed8Word(x, y));
}

TEST_F(Ico, AWidthByteOfZeroIsASizeOfZero) {
  Icon icon = Indexed8(4, 4, {});
  Bytes file = Write(icon);
  file[6] = 0;  // the 256-pixel icon's width byte
  file[7] = 0;
  Stream stream(file);
  gxImageSize size = {-1, -1};
  ASSERT_EQ(decoder.ReadHeader(stream.s, &size), 1);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  decoder.Reset();
  EXPECT_FALSE(Decode(file, 0));
}

TEST_F(Ico, TheAndMaskBecomesAlpha) {
  const int w = 9, h = 3, mrb = MaskRowBytes(w);
  // All ones: ignored, fully opaque.
  {
    BitmapPtr b = Decode(Write(Indexed8(w, h, Bytes(size_t(mrb) * h, 0xff))), 0);
    ASSERT_TRUE(b);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(still_test::PixelWord(b.get(), x, y), Indexed8Word(x, y));
    decoder.Reset();
  }
  // No mask in the file at all: nothing read, opaque too.
  {
    BitmapPtr b = Decode(Write(Indexed8(w, h, {})), 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(still_test::PixelWord(b.get(), 8, 2), Indexed8Word(8, 2));
    decoder.Reset();
  }
  // Set bits: output row 0 (stored last) has x = 0 and x = 8 set, row 2
  // (stored first) x = 1. Those pixels are 0 as a whole (colour too, as a
  // premultiplied pixel of alpha 0 must be); the others keep their colour.
  Bytes mask(size_t(mrb) * h, 0);
  mask[size_t(2) * mrb + 0] = 0x80;
  mask[size_t(2) * mrb + 1] = 0x80;
  mask[0] = 0x40;
  BitmapPtr b = Decode(Write(Indexed8(w, h, mask)), 0);
  ASSERT_TRUE(b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool clear = (y == 0 && (x == 0 || x == 8)) || (y == 2 && x == 1);
      EXPECT_EQ(still_test::PixelWord(b.get(), x, y), clear ? 0u : Indexed8Word(x, y)) << x << "," << y;
    }
}

TEST_F(Ico, A32BitIconKeepsItsAlphaAndItsMaskIsNotRead) {
  Icon icon;
  icon.width = 2;
  icon.height = 2;
  icon.bitCount = 32;
  // Stored bottom row first: bottom (10,20,30,a=64) (1,2,3,a=255), top
  // (255,255,255,a=0) (40,80,120,a=200); bytes are blue, green, red, alpha.
  icon.rows = {30, 20, 10, 64, 3, 2, 1, 255, 255, 255, 255, 0, 120, 80, 40, 200};
  icon.mask.assign(8, 0xff);  // would make everything transparent if read
  icon.mask[0] = 0x00;
  BitmapPtr b = Decode(Write(icon), 0);
  ASSERT_TRUE(b);
  const uint8_t top1[4] = {40, 80, 120, 200}, bottom0[4] = {10, 20, 30, 64}, bottom1[4] = {1, 2, 3, 255};
  EXPECT_EQ(still_test::PixelWord(b.get(), 0, 0), 0u);
  EXPECT_EQ(still_test::PixelWord(b.get(), 1, 0), Premul(top1));
  EXPECT_EQ(still_test::PixelWord(b.get(), 0, 1), Premul(bottom0));
  EXPECT_EQ(still_test::PixelWord(b.get(), 1, 1), Premul(bottom1));
}

TEST_F(Ico, ScaledIconsMapTheMaskLikeTheColours) {
  const int w = 7, h = 5, mrb = MaskRowBytes(w);
  Bytes mask(size_t(mrb) * h, 0);
  for (int m = 0; m < h; ++m) mask[size_t(m) * mrb] = uint8_t(0x80 >> m);  // a diagonal
  const Bytes file = Write(Indexed8(w, h, mask));
  BitmapPtr natural = Decode(file, 0);
  ASSERT_TRUE(natural);
  decoder.Reset();
  for (auto [tw, th] : {std::pair{14, 10}, std::pair{3, 2}, std::pair{7, 11}}) {
    decoder.SetTargetSize(tw, th);
    BitmapPtr b = Decode(file, 0);
    ASSERT_TRUE(b);
    EXPECT_TRUE(decoder.IsScaled());
    ASSERT_EQ(b->Width(), tw);
    ASSERT_EQ(b->Height(), th);
    EXPECT_FALSE(b->ScaledRows());  // the row map is freed
    const int64_t cs = int64_t(w) * 128 / tw, rs = int64_t(h) * 128 / th;
    int clear = 0;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const int sx = int((cs * x) >> 7), sy = int((rs * y) >> 7);
        const uint32_t want = still_test::PixelWord(natural.get(), sx, sy);
        EXPECT_EQ(still_test::PixelWord(b.get(), x, y), want) << tw << "x" << th << " " << x << "," << y;
        clear += want == 0;
      }
    EXPECT_GT(clear, 0);
    decoder.Reset();
  }
  // The same size as the image is not scaled.
  decoder.SetTargetSize(w, h);
  BitmapPtr same = Decode(file, 0);
  ASSERT_TRUE(same);
  EXPECT_FALSE(decoder.IsScaled());
}

TEST_F(Ico, PngImagesGoThroughThePngDecoder) {
  // 101 bytes: the directory and a 2 x 2 RGBA PNG (red, half-transparent
  // green, blue, clear), as PIL reads it.
  const Bytes file = {
      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x4f, 0x00, 0x00,
      0x00, 0x16, 0x00, 0x00, 0x00, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
      0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00,
      0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf,
      0xc0, 0xf0, 0x1f, 0x08, 0x1b, 0x18, 0x80, 0x34, 0x90, 0xcd, 0xc0, 0x00, 0x00, 0x3a, 0xdc, 0x05, 0x7c,
      0x7d, 0x0b, 0x6b, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const uint8_t rgba[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {0, 0, 0, 0}};
  BitmapPtr b = Decode(file, 0);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->Width(), 2);
  ASSERT_EQ(b->Height(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(still_test::PixelWord(b.get(), i % 2, i / 2), Premul(rgba[i])) << i;
  decoder.Reset();
  // The size comes from the PNG's header, also where the entry says 0 (256).
  Bytes zero = file;
  zero[6] = zero[7] = 0;
  Stream stream(zero);
  gxImageSize size = {-1, -1};
  ASSERT_EQ(decoder.ReadHeader(stream.s, &size), 1);
  EXPECT_EQ(size.width, 2);
  EXPECT_EQ(size.height, 2);
  decoder.Reset();
  // A PNG cut short fails rather than decoding garbage.
  EXPECT_FALSE(Decode(Bytes(file.begin(), file.end() - 40), 0));
}

TEST_F(Ico, AStreamEndingBeforeTheInformationHeaderFails) {
  const Bytes file = Write(Indexed8(4, 2, {}));
  // Directory and entry only; then a header cut at its bit count.
  for (size_t keep : {size_t(22), size_t(22 + 16), size_t(22 + 39)}) {
    const Bytes cut(file.begin(), file.begin() + keep);
    Stream stream(cut);
    gxImageSize size = {0, 0};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 1) << keep;  // the directory is whole
    EXPECT_EQ(size.width, 4);
    decoder.Reset();
    EXPECT_FALSE(Decode(cut, 0)) << keep;
    decoder.Reset();
  }
  // The length argument bounds the reads, not the stream's size.
  Stream stream(file);
  int32_t frames = 0;
  EXPECT_EQ(decoder.Decode(stream.s, 0, 22, &frames), nullptr);
  BitmapPtr whole(decoder.Decode(stream.s, 0, stream.s->Size(), &frames));
  EXPECT_TRUE(whole);
  EXPECT_EQ(frames, 1);
}

TEST_F(Ico, ShortFilesShowZerosNotStaleMemory) {
  // A white 24-bit icon first, so heap blocks hold 0xff bytes.
  const int w = 30, h = 6, rb = RowBytes(24, w);
  Icon white;
  white.width = w;
  white.height = h;
  white.bitCount = 24;
  white.rows.assign(size_t(rb) * h, 0xff);
  white.mask.assign(size_t(MaskRowBytes(w)) * h, 0);
  ASSERT_TRUE(Decode(Write(white), 0));
  decoder.Reset();
  // The same icon cut in the middle of the second stored row (output row
  // h - 2): what is missing reads as black.
  Bytes cut = Write(white);
  const size_t rowsAt = cut.size() - white.mask.size() - white.rows.size();
  cut.resize(rowsAt + size_t(rb) + 12 * 3);
  BitmapPtr b = Decode(cut, 0);
  ASSERT_TRUE(b);
  for (int x = 0; x < w; ++x) EXPECT_EQ(still_test::PixelWord(b.get(), x, h - 1), 0xffffffffu) << x;
  for (int x = 0; x < w; ++x)
    EXPECT_EQ(still_test::PixelWord(b.get(), x, h - 2), x < 12 ? 0xffffffffu : 0xff000000u) << x;
  for (int y = 0; y < h - 2; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(still_test::PixelWord(b.get(), x, y), 0xff000000u) << x << "," << y;
}

TEST_F(Ico, ThePaletteIsPublishedAndFreed) {
  BitmapPtr b = Decode(Write(Indexed8(3, 3, {})), 0);
  ASSERT_TRUE(b);
  ASSERT_NE(decoder.Palette(), nullptr);
  EXPECT_EQ(gxActivePalette.entries, decoder.Palette());
  EXPECT_EQ(gxActivePalette.count, 256);
  EXPECT_EQ(decoder.Palette()[1], 0xff00ff00u);  // the reserved byte is ignored
  EXPECT_EQ(decoder.Reset(), GX_OK);
  EXPECT_EQ(decoder.Palette(), nullptr);
  EXPECT_EQ(gxActivePalette.entries, nullptr);
  gxImageSize size = {0, 0};
  EXPECT_EQ(decoder.GetSize(&size), 0);
}

TEST_F(Ico, TheServiceHandsOutOneSharedIcoDecoder) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  ASSERT_NE(service, nullptr);
  auto* shared = static_cast<gxImageDecoder*>(service->GetDecoder(GX_SERVICE_ICO));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(service->GetDecoder(GX_SERVICE_ICO), shared);
  ASSERT_NE(dynamic_cast<gxIcoDecoder*>(shared), nullptr);
  const Bytes file = Write(Indexed8(5, 2, {}));
  Stream stream(file);
  int32_t frames = 0;
  BitmapPtr b(shared->DecodeFrame(stream.s, 1, stream.s->Size(), &frames, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Format(), GX_PIXEL_ARGB8888);
  EXPECT_EQ(still_test::PixelWord(b.get(), 4, 1), Indexed8Word(4, 1));
  EXPECT_EQ(shared->DecodeNextFrame(0), nullptr);
  EXPECT_EQ(shared->Reset(), GX_OK);
}

TEST_F(Ico, AnIconThroughTheImageObject) {
  // Sniffed, decoded by the service's shared decoder, 32-bit with its mask.
  const Bytes file = still_test::ReadFile(IcoDir() + "/im_mask8.ico");
  const Bytes ref = still_test::ReadFile(IcoDir() + "/im_mask8.rgba");
  gxImage* image = gxImage::New();
  ASSERT_NE(image, nullptr);
  image->AddRef();
  ASSERT_EQ(image->LoadMemory(file.data(), int32_t(file.size()), 0), MW_OK);
  EXPECT_EQ(image->NaturalSize(), fwSize(37, 29));
  ASSERT_EQ(image->Decode(0), MW_OK);
  gxBitmap* b = image->Bitmap();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Width(), 37);
  ASSERT_EQ(b->Height(), 29);
  ASSERT_EQ(b->Format(), GX_PIXEL_ARGB8888);
  ASSERT_EQ(ref.size(), size_t(37) * 29 * 4);
  for (int32_t y = 0; y < 29; ++y)
    for (int32_t x = 0; x < 37; ++x)
      ASSERT_EQ(still_test::PixelWord(b, x, y), Premul(&ref[(size_t(y) * 37 + x) * 4])) << x << "," << y;
  image->Release();
}

}  // namespace
