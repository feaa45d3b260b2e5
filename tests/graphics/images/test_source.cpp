// The format sniffer and the image source: sniff codes and their order,
// image types, the frame array, composition on the canvas by disposal
// (frame rectangles reaching outside the canvas included), passed frames
// freed, the JPEG road's sample factor, the header readers' failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/images/gxImageSource.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/graphics/images/test_source_decoder.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using images_test::ScriptedDecoder;
using images_test::ScriptFrame;

TEST(ImageSniff, CodesInTheirOrder) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  const Case cases[] = {
      {{'G', 'I', 'F', '8', '9', 'a'}, GX_FORMAT_GIF},
      {{'G', 'I', 'F', '8', '7', 'a'}, GX_FORMAT_GIF},
      {{0x89, 'P', 'N', 'G', 0x0D}, GX_FORMAT_PNG},
      {{0x00, 0x00, 0x01, 0x00, 0x01}, GX_FORMAT_ICO},  // before the two-byte WBMP test
      {{0x00, 0x00, 0x02}, GX_FORMAT_WBMP},
      {{0x00, 0x00}, GX_FORMAT_WBMP},
      {{0xFF, 0xD8, 0xFF, 0xE0}, GX_FORMAT_JPEG},
      {{'B', 'M', 0x36, 0}, GX_FORMAT_BMP},
      {{0xAA, 0xFF}, GX_FORMAT_AA_FF},
      {{'A', 'B', 'M'}, GX_FORMAT_ABM},
      {{'S', 'A', 'F'}, GX_FORMAT_SIS},
      {{'S', 'I', 'S'}, GX_FORMAT_SIS},
      {{'V', 'I', 'S'}, GX_FORMAT_VIS},
      {{0x80, 1}, GX_FORMAT_0x80},
      {{0x0C, 0x0C, 0xF7}, GX_FORMAT_LZW},
      {{'D', 'M', 'F'}, GX_FORMAT_DMF},
      {{'D', 'C', 'F'}, GX_FORMAT_DCF},
      {{'C', 'x', 'P', 'N', 'G'}, GX_FORMAT_C_PNG},
      {{'C', 'B', 'M'}, GX_FORMAT_CBM},
      {{0x8A, 'M', 'N', 'G'}, GX_FORMAT_MNG},
      {{'x', 'P', 'N', 'G'}, GX_FORMAT_PNG},  // byte 0 is not tested
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    EXPECT_TRUE(gx_SniffImageFormat(&code, c.bytes.data(), int32_t(c.bytes.size())));
    EXPECT_EQ(code, c.code) << "first byte " << int(c.bytes[0]);
  }
}

TEST(ImageSniff, UnrecognisedAndShortData) {
  struct Case {
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {{'R', 'I', 'F', 'F', 0}},
      {{0x00}},             // one zero byte is not the two of WBMP
      {{0x89, 'P', 'N'}},   // the PNG test needs bytes 1-3
      {{'C', 'x', 'P', 'N'}},
      {{0x8A, 'M', 'N'}},
      {{'<', 'h', 't', 'm', 'l'}},
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    EXPECT_FALSE(gx_SniffImageFormat(&code, c.bytes.data(), int32_t(c.bytes.size())));
    EXPECT_EQ(code, GX_FORMAT_NONE);
  }
  int32_t code = -1;
  EXPECT_FALSE(gx_SniffImageFormat(&code, nullptr, 5));
  EXPECT_EQ(code, 0);
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(gx_SniffImageFormat(&code, png, 0));
  EXPECT_FALSE(gx_SniffImageFormat(nullptr, png, 4));
  // Only the first five bytes are looked at: "GIF8" after them is nothing.
  const uint8_t late[] = {'x', 'y', 'z', 'w', 'v', 'G', 'I', 'F', '8'};
  EXPECT_FALSE(gx_SniffImageFormat(&code, late, sizeof late));
}

TEST(ImageSniff, TypesOfFormats) {
  const int32_t expected[] = {0, 1, 4, 2, 5, 11, 7, 8, 10, 12, 13, 32, 31, 39, 28, 3, 6, 33};
  for (int32_t f = 0; f < 18; ++f) EXPECT_EQ(gx_ImageTypeOfFormat(f), expected[f]) << f;
  EXPECT_EQ(gx_ImageTypeOfFormat(18), 0);
  EXPECT_EQ(gx_ImageTypeOfFormat(-1), 0);
  EXPECT_EQ(gx_ImageTypeOfFormat(1000), 0);
}

// A source over GIF bytes, decoded by the scripted decoder.
class Source : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    gx_InstallDecoder(GX_FORMAT_GIF, &decoder_);
  }
  void TearDown() override {
    delete source_;
    source_ = nullptr;
    if (stream_) stream_->Release();
    stream_ = nullptr;
    gx_InstallDecoder(GX_FORMAT_GIF, nullptr);
    engine::EngineTest::TearDown();
  }
  // Decodes frame 0 of the script; the first bitmap.
  gxBitmap* Start(fwResult expected = GX_OK) {
    bytes_ = images_test::GifBytes();
    stream_ = images_test::StreamOver(bytes_.data(), int32_t(bytes_.size()));
    source_ = gxImageSource::FromStream(stream_);
    gxBitmap* first = nullptr;
    int32_t height = 0;
    EXPECT_EQ(source_->Decode(2, &first, 0, &height, 0), expected);
    return first;
  }
  // The canvas pixel at (x, y) of an ARGB8888 canvas.
  uint32_t Pixel32(int32_t x, int32_t y) {
    gxBitmap* c = source_->Canvas();
    return reinterpret_cast<const uint32_t*>(c->Pixels())[size_t(y) * size_t(c->Width()) + size_t(x)];
  }
  uint16_t Pixel16(int32_t x, int32_t y) {
    gxBitmap* c = source_->Canvas();
    return reinterpret_cast<const uint16_t*>(c->Pixels())[size_t(y) * size_t(c->Width()) + size_t(x)];
  }
  gxBitmap* Show(int32_t n) {
    gxBitmap* shown = nullptr;
    EXPECT_EQ(source_->NextFrame(n, &shown), GX_OK) << "frame " << n;
    return shown;
  }

  ScriptedDecoder decoder_;
  std::vector<uint8_t> bytes_;
  mwMemoryStream* stream_ = nullptr;
  gxImageSource* source_ = nullptr;
};

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

TEST_F(Source, FullScreenFramesKeepRgb565) {
  decoder_.screenW = 8, decoder_.screenH = 6;
  for (int i = 0; i < 3; ++i) decoder_.frames.push_back({0, 0, 8, 6, 1, 100, 2, kRed});
  gxBitmap* first = Start();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(source_->FrameCount(), 3);
  EXPECT_EQ(source_->FramePixelFormat(), 2);
  ASSERT_NE(source_->Canvas(), nullptr);
  EXPECT_EQ(source_->Canvas()->Format(), 2);
  EXPECT_EQ(source_->Width(), 8);
  EXPECT_EQ(source_->Height(), 6);
  EXPECT_FALSE(source_->IsUndecoded());
  // The decoder came back behind frame 0 and was reset.
  EXPECT_GE(decoder_.headerOnly, 1);
  EXPECT_GE(decoder_.resets, 1);
}

TEST_F(Source, ASmallerFrameMakesTheCanvasArgb) {
  decoder_.screenW = 8, decoder_.screenH = 6;
  decoder_.frames = {{0, 0, 8, 6, 1, 100, 2, kRed}, {2, 2, 3, 3, 1, 100, 2, kGreen}, {0, 0, 8, 6, 1, 100, 2, kBlue}};
  Start();
  EXPECT_EQ(source_->FramePixelFormat(), 0);
  ASSERT_NE(source_->Canvas(), nullptr);
  EXPECT_EQ(source_->Canvas()->Format(), 0);
  // Frame 0 (565 red) was widened onto the canvas, opaque.
  EXPECT_EQ(Pixel32(0, 0), 0xFFF80000u);
}

TEST_F(Source, FrameZeroClearsTheCanvasFirst) {
  decoder_.screenW = 8, decoder_.screenH = 8;
  decoder_.frames = {{0, 0, 4, 4, 1, 100, 0, kRed}, {4, 4, 4, 4, 1, 100, 0, kGreen}};
  Start();
  Show(1);
  EXPECT_EQ(Pixel32(5, 5), kGreen);
  EXPECT_EQ(Pixel32(1, 1), kRed);
  Show(0);
  EXPECT_EQ(Pixel32(1, 1), kRed);
  EXPECT_EQ(Pixel32(5, 5), 0u);  // frame 1 is gone
  EXPECT_EQ(source_->Current(), 0);
}

TEST_F(Source, DisposalTwoClearsThePreviousRectangle) {
  decoder_.screenW = 8, decoder_.screenH = 8;
  decoder_.frames = {{0, 0, 8, 8, 1, 100, 0, kWhite},
                     {0, 0, 4, 4, 2, 100, 0, kRed},
                     {4, 4, 4, 4, 1, 100, 0, kGreen}};
  Start();
  Show(1);
  EXPECT_EQ(Pixel32(1, 1), kRed);
  EXPECT_EQ(Pixel32(6, 1), kWhite);
  Show(2);
  EXPECT_EQ(Pixel32(1, 1), 0u);       // frame 1's rectangle cleared
  EXPECT_EQ(Pixel32(6, 1), kWhite);   // the rest of the canvas kept
  EXPECT_EQ(Pixel32(5, 5), kGreen);
}

TEST_F(Source, DisposalThreeRestoresTheCanvasBeforeThatFrame) {
  decoder_.screenW = 8, decoder_.screenH = 8;
  decoder_.frames = {{0, 0, 8, 8, 1, 100, 0, kWhite},
                     {0, 0, 4, 4, 3, 100, 0, kRed},
                     {4, 4, 4, 4, 1, 100, 0, kGreen}};
  Start();
  Show(1);
  EXPECT_EQ(Pixel32(1, 1), kRed);
  Show(2);
  EXPECT_EQ(Pixel32(1, 1), kWhite);  // frame 1 is undone: frame 0 shows again
  EXPECT_EQ(Pixel32(5, 5), kGreen);
}

TEST_F(Source, PassedFramesAreFreed) {
  decoder_.screenW = 4, decoder_.screenH = 4;
  for (int i = 0; i < 6; ++i) decoder_.frames.push_back({0, 0, 4, 4, 1, 100, 2, 0xFF000000u | uint32_t(i * 40)});
  Start();
  for (int n = 1; n <= 5; ++n) Show(n);
  EXPECT_NE(source_->Frame(5), nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(source_->Frame(k), nullptr) << k;
  // Frame 0 again: decoded anew from the stream, frame 5 freed behind it.
  Show(0);
  EXPECT_NE(source_->Frame(0), nullptr);
  EXPECT_EQ(source_->Frame(5), nullptr);
  EXPECT_EQ(Pixel16(0, 0), gx_ColorTo565(0xFF000000u));
}

// Frame rectangles come from files: any position and size, clipped to the
// canvas (and to the frame's own pixels).
TEST_F(Source, FrameRectanglesOutsideTheCanvasAreClipped) {
  struct Case {
    ScriptFrame frame;
    int32_t insideX, insideY;    // a canvas pixel the frame covers (-1: none)
    int32_t outsideX, outsideY;  // a canvas pixel it does not
  };
  const int32_t big = 0x7FFFFFFF;
  const Case cases[] = {
      {{-3, -3, 6, 6, 2, 100, 0, kRed}, 2, 2, 3, 3},
      {{6, 6, 10, 10, 2, 100, 0, kRed}, 7, 7, 5, 5},
      {{100, 100, 4, 4, 2, 100, 0, kRed}, -1, -1, 3, 3},
      {{-100, 2, 4, 4, 2, 100, 0, kRed}, -1, -1, 1, 3},
      {{4, 4, big, big, 2, 100, 0, kRed, 2, 2}, 5, 5, 6, 6},      // declared huge, 2 x 2 of pixels
      {{big, big, big, big, 2, 100, 0, kRed, 2, 2}, -1, -1, 7, 7},
      {{-big - 1, -big - 1, big, big, 2, 100, 0, kRed, 2, 2}, -1, -1, 3, 3},
      {{1, 1, -5, -5, 2, 100, 0, kRed, 2, 2}, -1, -1, 1, 1},
  };
  for (const Case& c : cases) {
    delete source_;
    source_ = nullptr;
    if (stream_) stream_->Release();
    stream_ = nullptr;
    decoder_.screenW = 8, decoder_.screenH = 8;
    decoder_.frames = {{0, 0, 8, 8, 1, 100, 0, kWhite}, c.frame, {0, 0, 1, 1, 1, 100, 0, kBlue}};
    Start();
    Show(1);
    if (c.insideX >= 0) {
      EXPECT_EQ(Pixel32(c.insideX, c.insideY), kRed) << c.frame.x << "," << c.frame.y;
    }
    EXPECT_EQ(Pixel32(c.outsideX, c.outsideY), kWhite);
    // Disposal 2 of that frame clears its clipped rectangle only.
    Show(2);
    if (c.insideX >= 0) {
      EXPECT_EQ(Pixel32(c.insideX, c.insideY), 0u);
    }
    EXPECT_EQ(Pixel32(c.outsideX, c.outsideY), kWhite);
  }
}

TEST_F(Source, BlendOfTranslucentFramesOnAnArgbCanvas) {
  decoder_.screenW = 2, decoder_.screenH = 1;
  // Frame 1 is a half-transparent premultiplied red over opaque blue.
  decoder_.frames = {{0, 0, 2, 1, 1, 100, 0, 0xFF0000FFu}, {0, 0, 2, 1, 1, 100, 0, 0x80800000u}};
  Start();
  Show(1);
  // colour = d (255 - a) / 255 + s a / 255 for each channel, alpha =
  // da + (255 - da) a / 255.
  uint32_t a = 0x80;
  uint32_t r = 0 * (255 - a) / 255 + 0x80 * a / 255;
  uint32_t b = 0xFF * (255 - a) / 255 + 0 * a / 255;
  EXPECT_EQ(Pixel32(0, 0), 0xFF000000u | r << 16 | b);
}

TEST_F(Source, NextFrameOutOfRangeFails) {
  decoder_.screenW = 2, decoder_.screenH = 2;
  decoder_.frames = {{0, 0, 2, 2, 1, 100, 2, kRed}, {0, 0, 2, 2, 1, 100, 2, kGreen}};
  Start();
  gxBitmap* shown = nullptr;
  EXPECT_EQ(source_->NextFrame(2, &shown), GX_FAIL);
  EXPECT_EQ(source_->NextFrame(-1, &shown), GX_FAIL);
  EXPECT_EQ(shown, nullptr);
}

TEST_F(Source, ReadInfoOnlyWhileUndecoded) {
  decoder_.screenW = 30, decoder_.screenH = 20;
  decoder_.frames = {{0, 0, 30, 20, 1, 100, 2, kRed}};
  bytes_ = images_test::GifBytes();
  stream_ = images_test::StreamOver(bytes_.data(), int32_t(bytes_.size()));
  source_ = gxImageSource::FromStream(stream_);
  gxImageSize size{0, 0};
  EXPECT_EQ(source_->ReadInfo(&size), GX_OK);
  EXPECT_EQ(size.width, 30);
  EXPECT_EQ(size.height, 20);
  gxBitmap* first = nullptr;
  EXPECT_EQ(source_->Decode(2, &first, 0, nullptr, 0), GX_OK);
  EXPECT_EQ(source_->ReadInfo(&size), GX_FAIL);
  int32_t h = 0;
  EXPECT_EQ(source_->GetFrameHeight(&h), GX_OK);
  EXPECT_EQ(h, 20);
  decoder_.failHeader = true;
  stream_->Seek(1, 0);
  EXPECT_EQ(gx_ReadStreamHeader(stream_, &size), GX_FAIL);
  EXPECT_EQ(gx_ReadStreamHeader(nullptr, &size), GX_FAIL);
  EXPECT_EQ(gx_ReadStreamHeader(stream_, nullptr), GX_FAIL);
}

TEST_F(Source, DecodeFailsWithoutDecoderOrFrame) {
  // No frames in the script: the decode answers no bitmap.
  decoder_.screenW = 2, decoder_.screenH = 2;
  EXPECT_EQ(Start(GX_FAIL), nullptr);
  EXPECT_TRUE(source_->IsUndecoded());
  EXPECT_EQ(source_->Frame(0), nullptr);
  int32_t h = 0;
  EXPECT_EQ(source_->GetFrameHeight(&h), GX_FAIL);
  // Data of no known format.
  static const uint8_t junk[] = {'<', 'h', 't', 'm', 'l', '>'};
  mwMemoryStream* s = images_test::StreamOver(junk, sizeof junk);
  gxImageSource* other = gxImageSource::FromStream(s);
  gxBitmap* b = nullptr;
  EXPECT_EQ(other->Decode(2, &b, 0, nullptr, 0), GX_FAIL);
  EXPECT_EQ(b, nullptr);
  delete other;
  s->Release();
}

TEST_F(Source, CreateMemoryStreamRefusesNullBuffer) {
  gxImageSize size{7, 7};
  EXPECT_EQ(gxImageSource::CreateMemoryStream(nullptr, 10, &size), GX_FAIL);
  const uint8_t one[] = {0x89};
  EXPECT_EQ(gxImageSource::CreateMemoryStream(one, 0, &size), GX_FAIL);
  EXPECT_EQ(size.width, 7);
  decoder_.screenW = 12, decoder_.screenH = 5;
  std::vector<uint8_t> gif = images_test::GifBytes();
  EXPECT_EQ(gxImageSource::CreateMemoryStream(gif.data(), int32_t(gif.size()), &size), GX_OK);
  EXPECT_EQ(size.width, 12);
  EXPECT_EQ(size.height, 5);
}

TEST_F(Source, BitmapSourceIsDecodedFromTheStart) {
  auto* bitmap = new gxBitmap(0);
  ASSERT_EQ(bitmap->Allocate(5, 3, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  gxImageSource s(bitmap);
  EXPECT_EQ(s.FrameCount(), 1);
  EXPECT_EQ(s.Frame(0), bitmap);
  EXPECT_EQ(s.Width(), 5);
  EXPECT_EQ(s.Height(), 3);
  EXPECT_FALSE(s.IsUndecoded());
  gxImageSize size;
  EXPECT_EQ(s.ReadInfo(&size), GX_FAIL);
  gxBitmap* shown = nullptr;
  EXPECT_EQ(s.NextFrame(0, &shown), GX_OK);
  EXPECT_EQ(shown, bitmap);
}

TEST_F(Source, QualityModesSetTheSampleFactor) {
  gxImageSource* s = gxImageSource::FromStream(nullptr);
  ASSERT_NE(s, nullptr);
  const int32_t modes[][2] = {{1, 2}, {0, 1}, {1, 2}, {7, 2}, {2, 1}, {9, 1}};
  for (auto& m : modes) {
    EXPECT_EQ(s->SetQuality(m[0]), FW_OK);
    EXPECT_EQ(s->SampleFactor(), m[1]) << m[0];
  }
  delete s;
}

// The JPEG road with a scripted private decoder: quality mode 2 samples by 2
// above 80000 bytes at 16 bits.
struct JpegDouble : ScriptedDecoder {
  static inline int lastSample = 0;
  static inline int created = 0;
  static gxImageDecoder* Create() {
    ++created;
    auto* d = new JpegDouble();
    d->screenW = width, d->screenH = height;
    return d;
  }
  static gxBitmap* Sampled(gxImageDecoder*, IMemoryStream*, int32_t format, int32_t sample, gxBitmap* frame) {
    lastSample = sample;
    if (frame) return frame;
    auto* b = new gxBitmap(0);
    b->Allocate(width / sample, height / sample, format, GX_ALLOC_LIMITED);
    return b;
  }
  static inline int32_t width = 0, height = 0;
};

TEST_F(Source, JpegQualityTwoSamplesLargeImagesByTwo) {
  static const gxJpegRoad road = {&JpegDouble::Create, &JpegDouble::Sampled};
  static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
  struct Case {
    int32_t w, h, sample;
  };
  const Case cases[] = {{200, 200, 1}, {201, 200, 2}, {10, 10, 1}};
  for (const Case& c : cases) {
    gx_SetJpegRoad(&road);
    JpegDouble::width = c.w, JpegDouble::height = c.h;
    mwMemoryStream* s = images_test::StreamOver(jpeg, sizeof jpeg);
    gxImageSource* src = gxImageSource::FromStream(s);
    src->SetQuality(2);
    gxBitmap* b = nullptr;
    int32_t h = 0;
    EXPECT_EQ(src->Decode(2, &b, 0, &h, 0), GX_OK);
    EXPECT_EQ(JpegDouble::lastSample, c.sample) << c.w << "x" << c.h;
    EXPECT_EQ(src->SampleFactor(), c.sample);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(h, c.h / c.sample);
    EXPECT_EQ(src->FrameCount(), 1);
    delete src;
    s->Release();
  }
  // Without a JPEG decoder the road fails cleanly.
  gx_SetJpegRoad(nullptr);
  mwMemoryStream* s = images_test::StreamOver(jpeg, sizeof jpeg);
  gxImageSource* src = gxImageSource::FromStream(s);
  gxBitmap* b = nullptr;
  EXPECT_EQ(src->Decode(2, &b, 0, nullptr, 0), GX_FAIL);
  EXPECT_EQ(b, nullptr);
  delete src;
  s->Release();
}

}  // namespace
