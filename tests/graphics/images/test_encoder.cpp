// The image encoders in a started engine: BMP headers byte by byte (1 x 1
// and 3 x 2), 16-bit pixels widened (the mask as alpha), PNG files that
// pass pngcheck and read back in PIL as the straight RGBA we wrote (the
// colours un-premultiplied), BMPs read by PIL and ImageMagick, a failed
// growth of the output failing the encode with the stream untouched, the
// hand-over of the finished block to the memory stream, the encoder's own
// slots, and gxImage::SaveFile end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxImageEncoder.h"
#include "graphics/images/gxPngEncoder.h"
#include "graphics/images/gxRowConverters.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes small bitmaps of known pixels into memory streams, then compares the bytes directly or
// after outside programs have decoded them from disk. MakeBitmap builds the source, an encoder
// fills a Stream, Contents copies the bytes out, Write puts them in the test's directory and
// PilRgba returns what PIL sees. The helpers share dir_ and fixed file names in it, so each
// PilRgba call overwrites the script and results of the call before. Bitmaps are plain pointers
// that the tests delete themselves, while a Stream releases its object at the end of its scope.
class Encoder : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // A writable array, because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/corvane-enc-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // The budget is not held by the fixture, so it would outlast the test. It is lifted before the
    // engine is torn down.
    gx_SetAllocationBudget(-1);
    std::system(("rm -rf " + dir_).c_str());
    engine::EngineTest::TearDown();
  }
  std::string Write(const std::string& name, const Bytes& b) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete when a
    // caller hands the path to another program.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
  }
  // A file that cannot be opened gives an empty vector and no error, so callers check the size or
  // the whole contents.
  Bytes Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Runs a Python script with PIL; its exit status.
  int Python(const std::string& script) {
    const std::string py = dir_ + "/run.py";
    std::ofstream(py) << "from PIL import Image\n" << script << "\n";
    // This is std::system's raw status, to be compared with 0: a script that raises an exception
    // ends with a nonzero value.
    return std::system(("/usr/bin/python3 " + py).c_str());
  }
  // The RGBA bytes PIL reads from a file, and its mode.
  Bytes PilRgba(const std::string& path, std::string* mode = nullptr) {
    const std::string out = dir_ + "/pil.rgba";
    // The mode is saved from the image as opened, since after convert it would be RGBA for any
    // file. The check is an EXPECT because ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_EQ(Python("im = Image.open('" + path + "')\nopen('" + dir_ + "/pil.mode', 'w').write(im.mode)\n" +
                     "open('" + out + "', 'wb').write(im.convert('RGBA').tobytes())"),
              0);
    if (mode) {
      std::ifstream m(dir_ + "/pil.mode");
      m >> *mode;
    }
    return Slurp(out);
  }
  std::string dir_;
};

// A memory stream with one reference.
struct Stream {
  Stream() : s(mw_NewMemoryStream()) { s->AddRef(); }
  ~Stream() { s->Release(); }
  // Moves the stream's position to the start as a side effect. The bytes are copied, so the result
  // stays valid after the stream is changed or released; a null buffer gives an empty vector.
  Bytes Contents() {
    uint8_t* at = nullptr;
    int32_t n = 0;
    s->Seek(MW_SEEK_START, 0);
    s->GetBuffer(&at, &n);
    return at ? Bytes(at, at + n) : Bytes();
  }
  mwMemoryStream* s;
};

// A platform bitmap of the format with the given pixels (32-bit words or
// 16-bit values) and an optional mask.
gxBitmap* MakeBitmap(int32_t format, int32_t w, int32_t h, const std::vector<uint32_t>& pixels,
                     const Bytes* mask = nullptr) {
  // The caller owns the bitmap and must delete it.
  gxBitmap* b = new gxBitmap(format);
  EXPECT_EQ(b->Allocate(w, h, format, GX_ALLOC_UNLIMITED), GX_OK);
  // Pixels are stored as one run without padding between rows. The 16-bit bitmaps made here have a
  // single row, so row alignment does not matter to them.
  for (int32_t i = 0; i < w * h; ++i) {
    // Any format but ARGB8888 is filled as 16-bit words, so this helper does not suit 24-bit
    // bitmaps; the refusal test allocates its own.
    if (format == GX_PIXEL_ARGB8888)
      reinterpret_cast<uint32_t*>(b->Pixels())[i] = pixels[size_t(i)];
    else
      reinterpret_cast<uint16_t*>(b->Pixels())[i] = uint16_t(pixels[size_t(i)]);
  }
  if (mask) {
    // The mask needs one byte per pixel: its whole size is copied with no check against w * h.
    EXPECT_EQ(b->AllocateAlphaMask(), GX_OK);
    std::memcpy(b->AlphaMask(), mask->data(), mask->size());
  }
  return b;
}

// Reads four bytes without a bounds check, so the tests assert the size first. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would not fit an int. BMP bytes
// B, G, R, A come out as an 0xAARRGGBB word, comparable with a source pixel.
uint32_t LE32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(Encoder, BmpHeadersAndRowsExactly) {
  struct Case {
    int32_t w, h;
    // The file size is 54 header bytes plus w * 4 * h: 54 + 4 = 58 for 1 x 1 and 54 + 24 = 78 for
    // 3 x 2. Rows of 32-bit pixels need no padding.
    uint32_t fileSize, imageSize;
  } cases[] = {{1, 1, 58, 4}, {3, 2, 78, 24}};
  for (const Case& c : cases) {
    std::vector<uint32_t> px;
    // Each pixel differs from the others in all three colours (0x010203, 0x020406 and so on), so
    // swapped channels, columns or rows show up.
    for (int32_t i = 0; i < c.w * c.h; ++i) px.push_back(0xff000000u | uint32_t(i + 1) * 0x10203u);
    gxBitmap* b = MakeBitmap(GX_PIXEL_ARGB8888, c.w, c.h, px);
    Stream s;
    ASSERT_EQ(gx_EncodeImage(b, GX_ENCODE_BMP, 0, s.s), FW_OK);
    const Bytes f = s.Contents();
    ASSERT_EQ(f.size(), c.fileSize);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    // The pixels begin at 54, after headers of 14 and 40 bytes. The height is positive, which in a
    // BMP means bottom-up rows. Offsets 26 and 28 are absent because they hold 16-bit fields,
    // checked separately below.
    const struct {
      size_t at;
      uint32_t value;
    } fields[] = {{2, c.fileSize}, {6, 0}, {10, 54}, {14, 40}, {18, uint32_t(c.w)}, {22, uint32_t(c.h)},
                  {30, 0}, {34, c.imageSize}, {38, 3780}, {42, 3780}, {46, 0}, {50, 0}};
    for (const auto& field : fields) EXPECT_EQ(LE32(f, field.at), field.value) << c.w << " at " << field.at;
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, 32);
    // Bottom-up rows: the top row last.
    const size_t rowBytes = size_t(c.w) * 4;
    // Row y lies h - 1 - y rows after the headers. In the 3 x 2 case row 1 is at 54 and row 0 at
    // 54 + 12 = 66.
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x)
        EXPECT_EQ(LE32(f, 54 + size_t(c.h - 1 - y) * rowBytes + size_t(x) * 4), px[size_t(y * c.w + x)]);
    if (c.w == 3) {
      EXPECT_EQ(LE32(f, 66), px[0]);  // the top row at 66
    }
    delete b;
  }
}

TEST_F(Encoder, SixteenBitPixelsAreWidenedWithTheMaskAsAlpha) {
  // 0xF800 without a mask: red 0xF8, green 0, blue 0, alpha 0xFF.
  gxBitmap* plain = MakeBitmap(GX_PIXEL_RGB565, 2, 1, {0xF800, 0x07E0});
  Stream bmp;
  ASSERT_EQ(gx_EncodeImage(plain, GX_ENCODE_BMP, 0, bmp.s), FW_OK);
  const Bytes f = bmp.Contents();
  // 54 + 2 * 4: the file holds 32-bit pixels although the source has 16.
  ASSERT_EQ(f.size(), 62u);
  EXPECT_EQ(LE32(f, 54), 0xFFF80000u);
  EXPECT_EQ(LE32(f, 58), 0xFF00FC00u);  // no low-bit fill
  Stream png;
  ASSERT_EQ(gx_EncodeImage(plain, GX_ENCODE_PNG, 0, png.s), FW_OK);
  EXPECT_EQ(PilRgba(Write("plain.png", png.Contents())), (Bytes{0xF8, 0, 0, 0xFF, 0, 0xFC, 0, 0xFF}));
  delete plain;

  // With a mask: its bytes become the alpha, read back straight.
  const Bytes mask = {0x00, 0x80, 0xFF};
  // White under mask 0 must lose its colour, red gets a partial alpha, and blue under 0xFF must
  // come back unchanged.
  gxBitmap* masked = MakeBitmap(GX_PIXEL_RGB565, 3, 1, {0xFFFF, 0xF800, 0x001F}, &mask);
  Stream out;
  ASSERT_EQ(gx_EncodeImage(masked, GX_ENCODE_PNG, 0, out.s), FW_OK);
  const Bytes rgba = PilRgba(Write("masked.png", out.Contents()));
  ASSERT_EQ(rgba.size(), 12u);
  EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 4), (Bytes{0, 0, 0, 0}));
  // Rounding may move a colour that passes through alpha 0x80: 248 * 128 / 255 is about 124.5, and
  // 124 or 125 divide back to 247 or 249. The alpha has no such tolerance.
  EXPECT_NEAR(rgba[4], 0xF8, 2);
  EXPECT_EQ(rgba[7], 0x80);
  EXPECT_EQ(Bytes(rgba.begin() + 8, rgba.end()), (Bytes{0, 0, 0xF8, 0xFF}));
  delete masked;
}

TEST_F(Encoder, PngPassesPngcheckAndReadsBackStraight) {
  // Straight colours of every alpha, premultiplied as the system keeps them.
  const int32_t w = 37, h = 23;
  // A fixed seed gives the same pixels in every run, so a failing index can be reproduced.
  std::mt19937 rng(7);
  std::vector<uint32_t> straight, stored;
  for (int32_t i = 0; i < w * h; ++i) {
    uint32_t c = rng();
    if (i % 5 == 0) c |= 0xff000000u;
    // Comes after the opaque case and wins where both apply, as at i = 0 and i = 55, which end up
    // with alpha 0.
    if (i % 11 == 0) c &= 0x00ffffffu;
    straight.push_back(c);
    stored.push_back(gx_PremultiplyArgb(c));
  }
  gxBitmap* b = MakeBitmap(GX_PIXEL_ARGB8888, w, h, stored);
  Stream s;
  ASSERT_EQ(gx_EncodeImage(b, GX_ENCODE_PNG, 0, s.s), FW_OK);
  const std::string path = Write("a.png", s.Contents());
  const std::string check = dir_ + "/check.txt";
  // Both output streams go to the file, so the checks below can print pngcheck's full report when
  // one fails.
  EXPECT_EQ(std::system(("pngcheck -v " + path + " > " + check + " 2>&1").c_str()), 0);
  const Bytes report = Slurp(check);
  const std::string text(report.begin(), report.end());
  EXPECT_NE(text.find("37 x 23 image, 32-bit RGB+alpha, non-interlaced"), std::string::npos) << text;
  EXPECT_NE(text.find("chunk bKGD"), std::string::npos) << text;
  EXPECT_NE(text.find("red = 0x00ff, green = 0x00ff, blue = 0x00ff"), std::string::npos) << text;
  EXPECT_NE(text.find("chunk pHYs"), std::string::npos) << text;
  EXPECT_NE(text.find("72x72 pixels/meter"), std::string::npos) << text;
  std::string mode;
  const Bytes rgba = PilRgba(path, &mode);
  EXPECT_EQ(mode, "RGBA");
  ASSERT_EQ(rgba.size(), size_t(w * h * 4));
  int worst = 0;
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t p = stored[size_t(i)], a = p >> 24;
    for (int ch = 0; ch < 3; ++ch) {
      const uint32_t c = (p >> (16 - 8 * ch)) & 0xff;
      // Division by alpha rounded to nearest, with alpha 0 kept away from the division. For colour
      // 0x40 at alpha 0x80 this is (64 * 255 + 64) / 128 = 128.
      const uint32_t expected = a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a);
      EXPECT_EQ(rgba[size_t(i) * 4 + size_t(ch)], expected) << i;
      // Against the straight source: only what premultiplying lost.
      if (a >= 128) worst = std::max(worst, std::abs(int(rgba[size_t(i) * 4 + size_t(ch)]) - int((straight[size_t(i)] >> (16 - 8 * ch)) & 0xff)));
    }
    EXPECT_EQ(rgba[size_t(i) * 4 + 3], a);
  }
  // Covers alphas from 128 up, where one step of a premultiplied colour is worth at most 255 /
  // 128, just under 2. Lower alphas lose far more: at alpha 1 a colour can come back only as 0 or
  // 255.
  EXPECT_LE(worst, 2);
  delete b;
}

TEST_F(Encoder, TranslucentPixelsAreWrittenUnpremultiplied) {
  gxBitmap* b = MakeBitmap(GX_PIXEL_ARGB8888, 2, 1, {0x80400000u, 0x00000000u});
  Stream s;
  ASSERT_EQ(gx_EncodeImage(b, GX_ENCODE_PNG, 0, s.s), FW_OK);
  EXPECT_EQ(PilRgba(Write("t.png", s.Contents())), (Bytes{0x80, 0, 0, 0x80, 0, 0, 0, 0}));
  delete b;
}

TEST_F(Encoder, UnpremultiplyRowTable) {
  // Alpha 0 clears the colour bits too. In 0x80400020 the blue gives (32 * 255 + 64) / 128 = 64,
  // which is 0x40. Output bytes are in the order R, G, B, A.
  struct Case {
    uint32_t pixel;
    Bytes withAlpha;
  } cases[] = {
      {0x00123456, {0, 0, 0, 0}},
      {0xff123456, {0x12, 0x34, 0x56, 0xff}},
      {0x80400020, {0x80, 0, 0x40, 0x80}},
      {0x01010000, {0xff, 0, 0, 0x01}},
      {0x10ff0000, {0xff, 0, 0, 0x10}},  // a colour above its alpha stays at 255
  };
  for (const Case& c : cases) {
    uint8_t out[4];
    gx_UnpremultiplyRow(&c.pixel, out, 1, true);
    EXPECT_EQ(Bytes(out, out + 4), c.withAlpha) << std::hex << c.pixel;
    // Filled with 9 so that a write past the three colour bytes shows: without alpha the fourth
    // byte must stay as it was.
    uint8_t three[4] = {9, 9, 9, 9};
    gx_UnpremultiplyRow(&c.pixel, three, 1, false);
    EXPECT_EQ(Bytes(three, three + 3), Bytes(c.withAlpha.begin(), c.withAlpha.begin() + 3));
    EXPECT_EQ(three[3], 9);
  }
}

TEST_F(Encoder, BmpsReadInPilAndImageMagick) {
  const int32_t w = 5, h = 3;
  std::vector<uint32_t> px;
  // With i at most 14 the channels stay within a byte: red reaches 238, green falls to 129 and
  // blue reaches 42.
  for (int32_t i = 0; i < w * h; ++i) px.push_back(0xff000000u | uint32_t(i * 17) << 16 | uint32_t(255 - i * 9) << 8 | uint32_t(i * 3));
  gxBitmap* b = MakeBitmap(GX_PIXEL_ARGB8888, w, h, px);
  Stream s;
  ASSERT_EQ(gx_EncodeImage(b, GX_ENCODE_BMP, 0, s.s), FW_OK);
  const std::string path = Write("a.bmp", s.Contents());
  Bytes expected;
  for (uint32_t p : px) expected.insert(expected.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xff});
  const Bytes pil = PilRgba(path);
  ASSERT_EQ(pil.size(), expected.size());
  // The fourth byte is left out, so the result does not depend on whether the reader takes it for
  // alpha.
  for (size_t i = 0; i < pil.size(); i += 4) EXPECT_EQ(Bytes(pil.begin() + long(i), pil.begin() + long(i) + 3), Bytes(expected.begin() + long(i), expected.begin() + long(i) + 3));
  const std::string rgb = dir_ + "/im.rgb";
  // The rgb: output is bare pixels of three bytes without a header, hence the step of 3 here
  // against 4 in the expected bytes.
  ASSERT_EQ(std::system(("convert " + path + " -depth 8 rgb:" + rgb).c_str()), 0);
  const Bytes im = Slurp(rgb);
  ASSERT_EQ(im.size(), size_t(w * h * 3));
  for (size_t i = 0; i < size_t(w * h); ++i)
    EXPECT_EQ(Bytes(im.begin() + long(i * 3), im.begin() + long(i * 3) + 3),
              Bytes(expected.begin() + long(i * 4), expected.begin() + long(i * 4) + 3));
  delete b;
}

TEST_F(Encoder, RefusalsAndTheirAnswers) {
  gxBitmap* b = MakeBitmap(GX_PIXEL_ARGB8888, 2, 2, {1, 2, 3, 4});
  gxBitmap* rgb = new gxBitmap(GX_PIXEL_RGB888);
  ASSERT_EQ(rgb->Allocate(2, 2, GX_PIXEL_RGB888, GX_ALLOC_UNLIMITED), GX_OK);
  Stream s;
  struct Case {
    const char* name;
    gxBitmap* bitmap;
    int32_t format;
    IMemoryStream* stream;
    // A null stream is answered with 0, unlike the other refusals, which give FW_FAIL.
    fwResult expected;
  } cases[] = {
      {"null stream", b, GX_ENCODE_PNG, nullptr, 0},
      {"null bitmap", nullptr, GX_ENCODE_PNG, s.s, FW_FAIL},
      {"format 5", b, 5, s.s, FW_FAIL},
      {"24-bit", rgb, GX_ENCODE_PNG, s.s, FW_FAIL},
      {"24-bit bmp", rgb, GX_ENCODE_BMP, s.s, FW_FAIL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gx_EncodeImage(c.bitmap, c.format, 0, c.stream), c.expected) << c.name;
    // The cases share one stream, so a refusal that wrote anything would show here and in the
    // cases after it.
    EXPECT_EQ(s.s->Size(), 0) << c.name;
  }
  // The BMP and PNG encoders are also called without gx_EncodeImage in front, to test their own
  // handling of null input.
  EXPECT_EQ(gx_EncodeBmp(nullptr, 0, s.s), FW_FAIL);
  gxPngEncoder encoder;
  EXPECT_EQ(encoder.Encode(nullptr, 0, 2, 2, 8, 1, 0, s.s), FW_FAIL);
  delete rgb;
  delete b;
}

TEST_F(Encoder, AnOutputThatCannotGrowFailsTheEncode) {
  // Noise does not compress below the first 512 bytes.
  std::mt19937 rng(3);
  std::vector<uint32_t> px(64 * 64);
  for (uint32_t& p : px) p = rng() | 0xff000000u;
  gxBitmap* b = MakeBitmap(GX_PIXEL_ARGB8888, 64, 64, px);
  // The first block and the row buffer come; the first growth is refused.
  Stream s;
  // Bytes already in the stream show whether a failed encode touches it.
  const uint8_t keep[3] = {1, 2, 3};
  s.s->Reserve(3);
  s.s->Write(keep, 3, nullptr);
  gx_SetAllocationBudget(2);
  // An EXPECT, so that the budget is lifted on the next line even when this check fails.
  EXPECT_EQ(gx_EncodeImage(b, GX_ENCODE_PNG, 0, s.s), FW_FAIL);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(s.Contents(), (Bytes{1, 2, 3}));
  // With room it succeeds.
  ASSERT_EQ(gx_EncodeImage(b, GX_ENCODE_PNG, 0, s.s), FW_OK);
  // The random colours alone are 64 * 64 * 3 = 12288 bytes that cannot be compressed, so a
  // complete file must be larger.
  EXPECT_GT(s.s->Size(), 64 * 64 * 3);
  delete b;
}

TEST_F(Encoder, TheStreamTakesTheFinishedBlockOver) {
  Stream s;
  // Taken from the framework's heap because the stream will free it. The test must not free it
  // after the hand-over.
  uint8_t* block = static_cast<uint8_t*>(fw_Alloc(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) block[i] = uint8_t(i);
  // A refused call leaves the block with the caller: the same block is handed over successfully
  // just below.
  EXPECT_EQ(s.s->TakeOverBlock(nullptr, 16), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(s.s->TakeOverBlock(block, 0), MW_E_INVALID_PARAMETER);
  ASSERT_EQ(s.s->TakeOverBlock(block, 16), MW_OK);
  EXPECT_EQ(s.s->Size(), 16);
  // The same address shows that the block was adopted and not copied.
  EXPECT_EQ(s.s->FlatBlock(), block);
  // Starts at 1 so that the query has to overwrite it.
  uint32_t readOnly = 1;
  s.s->Query(MW_STREAM_QUERY_READ_ONLY, &readOnly);
  EXPECT_EQ(readOnly, 0u);
  uint8_t back[16];
  int32_t done = 0;
  // There is no Seek before this read, so the hand-over must leave the position at the start.
  ASSERT_EQ(s.s->Read(back, 16, &done), MW_OK);
  EXPECT_EQ(done, 16);
  EXPECT_EQ(back[15], 15);
  // The stream frees it (a second owner would free it twice).
  EXPECT_EQ(s.s->Free(), MW_OK);
  EXPECT_EQ(s.s->Size(), 0);
  EXPECT_EQ(s.s->FlatBlock(), nullptr);

  // The encoders' output: owned by the stream, writable, freed with it.
  gxBitmap* b = MakeBitmap(GX_PIXEL_ARGB8888, 1, 1, {0xff102030});
  {
    Stream t;
    ASSERT_EQ(gx_EncodeImage(b, GX_ENCODE_BMP, 0, t.s), FW_OK);
    EXPECT_EQ(t.s->Size(), 58);
    EXPECT_FALSE(t.s->IsReadOnly());
    // The Release at the end of this scope then meets a stream that is already empty.
    EXPECT_EQ(t.s->Free(), MW_OK);
    EXPECT_EQ(t.s->Size(), 0);
  }
  delete b;
}

TEST_F(Encoder, PngEncoderSlots) {
  gxPngEncoder e;
  // A value other than 0, so that the answer 0 can only come from the call.
  uint8_t flag = 7;
  EXPECT_EQ(e.GetMultiFrame(nullptr), FW_FAIL);
  EXPECT_EQ(e.GetMultiFrame(&flag), FW_OK);
  EXPECT_EQ(flag, 0);
  int32_t pending = -1;
  EXPECT_EQ(e.GetPending(&pending), FW_FAIL);
  EXPECT_EQ(e.IsReady(), FW_FAIL);
  const gxPngHeader bad = {0, 4};
  // A failed Begin leaves the encoder usable: the same object accepts the good header next.
  EXPECT_EQ(e.Begin(&bad), FW_FAIL);
  const gxPngHeader header = {3, 2};
  ASSERT_EQ(e.Begin(&header), FW_OK);
  EXPECT_EQ(e.IsReady(), FW_OK);
  // Three layouts of the same two rows.
  const uint8_t rgba[12] = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0};
  // The same three pixels as words, which lie in memory as B, G, R, A on a little-endian machine.
  // The premultiplied form below stores the green as 0x40, which alpha 0x80 turns back into 128.
  const uint32_t bgra[3] = {0xffff0000u, 0x80008000u, 0};
  const uint32_t premultiplied[3] = {0xffff0000u, 0x80004000u, 0};
  ASSERT_EQ(e.WriteRows(rgba, 1, 12, GX_PNG_ROWS_RGBA), FW_OK);
  ASSERT_EQ(e.WriteRows(reinterpret_cast<const uint8_t*>(bgra), 1, 12, GX_PNG_ROWS_BGRA), FW_OK);
  // The refused call must add nothing to the file: exactly the two rows written above are read
  // back later.
  EXPECT_EQ(e.WriteRows(rgba, 1, 12, 3), FW_FAIL);
  ASSERT_EQ(e.Finish(), FW_OK);
  EXPECT_EQ(e.IsReady(), FW_FAIL);  // the write structure is gone
  ASSERT_EQ(e.GetPending(&pending), FW_OK);
  EXPECT_EQ(pending, e.Used());
  // Eight bytes larger than the output, so that the second read can ask for more than is left.
  Bytes file(size_t(pending) + 8);
  int32_t read = 0;
  ASSERT_EQ(e.ReadOutput(file.data(), 10, &read), FW_OK);
  EXPECT_EQ(read, 10);
  // ReadOutput keeps its own position: this call goes on after the first 10 bytes and reports the
  // rest, pending - 10.
  ASSERT_EQ(e.ReadOutput(file.data() + 10, int32_t(file.size()), &read), FW_OK);
  EXPECT_EQ(read, pending - 10);
  // At the end a read succeeds with 0 bytes and must leave the buffer alone, since the start of
  // the file is still needed below.
  ASSERT_EQ(e.ReadOutput(file.data(), 4, &read), FW_OK);
  EXPECT_EQ(read, 0);
  file.resize(size_t(pending));
  EXPECT_EQ(PilRgba(Write("slots.png", file)),
            (Bytes{255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0, 255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0}));
  // The premultiplied layout gives the same straight bytes.
  gxPngEncoder p;
  const gxPngHeader one = {3, 1};
  ASSERT_EQ(p.Begin(&one), FW_OK);
  ASSERT_EQ(p.WriteRows(reinterpret_cast<const uint8_t*>(premultiplied), 1, 12, GX_PNG_ROWS_PREMULTIPLIED), FW_OK);
  ASSERT_EQ(p.Finish(), FW_OK);
  // Copied out before FreeOutput, after which the encoder has no output to report.
  Bytes second(p.Output(), p.Output() + p.Used());
  EXPECT_EQ(PilRgba(Write("pre.png", second)), (Bytes{255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0}));
  EXPECT_EQ(p.FreeOutput(), FW_OK);
  EXPECT_EQ(p.GetPending(&pending), FW_FAIL);
}

TEST_F(Encoder, ImageSaveFileEndToEnd) {
  gxImage* image = gxImage::New();
  ASSERT_NE(image, nullptr);
  image->AddRef();
  Stream s;
  EXPECT_EQ(image->SaveFile(6, 0, nullptr), MW_FAIL);
  // Nothing may be written here, as the same stream must hold exactly the 78 bytes of the BMP
  // afterwards.
  EXPECT_EQ(image->SaveFile(6, 0, s.s), 0u);  // nothing decoded
  // These pixels are premultiplied: 0x80808080 is white at alpha 128, and the PNG gives it back as
  // 255, 255, 255, 128.
  uint32_t px[6] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80808080, 0x00000000, 0xffffffff};
  gxPixelDescription d = {3, 2, 32, px, 0, 0, 0};
  ASSERT_EQ(image->CreateFromPixels(&d, 0, GX_PIXELS_COPY), MW_OK);
  ASSERT_EQ(image->SaveFile(4, 0, s.s), FW_OK);
  const Bytes bmp = s.Contents();
  ASSERT_EQ(bmp.size(), 78u);
  // The first source pixel, found at 54 + 12 because the top row is stored last.
  EXPECT_EQ(LE32(bmp, 66), 0xffff0000u);
  Stream p;
  ASSERT_EQ(image->SaveFile(6, 0, p.s), FW_OK);
  EXPECT_EQ(PilRgba(Write("img.png", p.Contents())),
            (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128, 0, 0, 0, 0, 255, 255, 255, 255}));
  image->Release();
}

}  // namespace
