// The GIF decoder on animations made by ImageMagick and PIL (tests/graphics/images/
// gif_fixtures.py, run once into the build folder): every frame's pixels,
// place, delay and disposal against ImageMagick's reading; frame by frame
// through the image object against PIL's composition (disposals 0-2) and
// the image source's rule for disposal 3; and hand-made files
// (test_gif_writer.h): interlace order, transparency and the pixel format,
// the frame protocol, extensions, and hostile files (minimum code sizes 0,
// 11 and 12, frames beyond the screen, width 0 at an offset, a zero
// screen, truncation, short blocks), in a started engine whose heap serves
// the decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxGifDecoder.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/images/gxImageSource.h"
#include "graphics/images/gxLzwTables.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/graphics/images/still_fixtures.h"
#include "tests/graphics/images/test_gif_writer.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using still_test::BitmapPtr;
using still_test::PixelWord;
using still_test::ReadFile;
using still_test::Stream;

std::string GifDir() { return CORVANE_IMAGES_FIXTURES "/gif"; }

struct FrameMeta {
  int x, y, w, h, delay, disposal;
};

struct Animation {
  std::string name;
  int frames = 0, screenW = 0, screenH = 0;
  Bytes file;
  std::vector<FrameMeta> meta;
  std::vector<Bytes> raw;  // ImageMagick: frame k's own RGBA pixels
  std::vector<Bytes> pil;  // PIL: the screen after frame k, RGBA
};

std::vector<Animation> Animations() {
  std::vector<Animation> all;
  std::ifstream in(GifDir() + "/manifest.txt");
  Animation a;
  while (in >> a.name >> a.frames >> a.screenW >> a.screenH) {
    Animation b = a;
    const std::string base = GifDir() + "/" + b.name;
    b.file = ReadFile(base + ".gif");
    std::ifstream meta(base + ".meta");
    FrameMeta m;
    while (meta >> m.x >> m.y >> m.w >> m.h >> m.delay >> m.disposal) b.meta.push_back(m);
    for (int k = 0; k < b.frames; ++k) {
      b.raw.push_back(ReadFile(base + ".raw." + std::to_string(k)));
      b.pil.push_back(ReadFile(base + ".pil." + std::to_string(k)));
    }
    all.push_back(b);
  }
  return all;
}

gxFrameBitmap* AsFrame(const BitmapPtr& b) { return dynamic_cast<gxFrameBitmap*>(b.get()); }

uint16_t To565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3); }

// The word a GIF pixel (opaque, or fully transparent) gives in a bitmap of
// the format: transparent pixels are 0 in every format.
uint32_t Expected(const uint8_t* rgba, int32_t format) {
  if (rgba[3] == 0) return 0;
  switch (format) {
    case GX_PIXEL_ARGB8888:
    case GX_PIXEL_RGB888:
      return 0xff000000u | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    default:
      return To565(rgba[0], rgba[1], rgba[2]);
  }
}

// A canvas pixel against the expected word: equal, or on an ARGB canvas
// the expected colour as an RGB565 frame composed there gives it (channels
// cut to 5, 6 and 5 bits).
bool CanvasMatch(uint32_t got, uint32_t want) {
  return got == want || (want >> 24 == 0xff && got == (want & 0xfff8fcf8u));
}

// The screen as the image source composes it (premultiplied blending of
// opaque or transparent pixels is a copy or nothing): frame 0 on a cleared
// screen; before frame n, frame n - 1's disposal 2 clears its rectangle, its
// disposal 3 replays frames 0 .. n - 2 on a cleared screen (disposal 2
// clearing, 3 passed over, the others drawn).
class ScreenModel {
 public:
  ScreenModel(const Animation& a) : a_(a), rgba_(size_t(a.screenW) * a.screenH * 4, 0) {}
  void Show(int n) {
    if (n == 0) {
      Clear();
      Draw(0);
      return;
    }
    switch (a_.meta[size_t(n - 1)].disposal) {
      case 2:
        ClearRect(n - 1);
        break;
      case 3:
        Clear();
        for (int k = 0; k < n - 1; ++k) {
          const int d = a_.meta[size_t(k)].disposal;
          if (d == 2) ClearRect(k);
          else if (d != 3) Draw(k);
        }
        break;
      default:
        break;
    }
    Draw(n);
  }
  const uint8_t* At(int x, int y) const { return &rgba_[(size_t(y) * a_.screenW + x) * 4]; }

 private:
  void Clear() { std::fill(rgba_.begin(), rgba_.end(), 0); }
  void ClearRect(int k) {
    const FrameMeta& m = a_.meta[size_t(k)];
    for (int y = m.y; y < m.y + m.h; ++y)
      for (int x = m.x; x < m.x + m.w; ++x) std::memset(&rgba_[(size_t(y) * a_.screenW + x) * 4], 0, 4);
  }
  void Draw(int k) {
    const FrameMeta& m = a_.meta[size_t(k)];
    const Bytes& raw = a_.raw[size_t(k)];
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        const uint8_t* p = &raw[(size_t(y) * m.w + x) * 4];
        if (p[3] == 0) continue;
        std::memcpy(&rgba_[(size_t(y + m.y) * a_.screenW + x + m.x) * 4], p, 4);
      }
  }
  const Animation& a_;
  Bytes rgba_;
};

class Gif : public engine::EngineTest {
 protected:
  static void SetUpTestSuite() {
    still_test::MakeFixturesOnce("gif_fixtures.py", GifDir(), "manifest.txt");
  }
  void TearDown() override {
    decoder.Reset();
    engine::EngineTest::TearDown();
  }

  BitmapPtr Decode(const Stream& stream, int32_t format, int32_t* frames = nullptr) {
    int32_t count = -1;
    gxBitmap* b = decoder.Decode(stream.s, format, stream.s->Size(), &count);
    if (frames) *frames = b ? count : -1;
    return BitmapPtr(b);
  }

  // Every pixel of a decoded frame against ImageMagick's RGBA of it.
  static void ExpectFramePixels(gxBitmap* b, const Bytes& raw, const std::string& what) {
    ASSERT_EQ(raw.size(), size_t(b->Width()) * b->Height() * 4) << what;
    int bad = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) {
        const uint8_t* p = &raw[(size_t(y) * b->Width() + x) * 4];
        const uint32_t want = Expected(p, b->Format());
        const uint32_t got = PixelWord(b, x, y);
        if (got != want && bad++ < 3)
          ADD_FAILURE() << what << " pixel " << x << "," << y << " got " << std::hex << got << " want " << want;
      }
    EXPECT_EQ(bad, 0) << what;
  }

  gxGifDecoder decoder;
};

// ---------------------------------------------------------------- files of ImageMagick and PIL

TEST_F(Gif, EveryFrameMatchesImageMagick) {
  const auto all = Animations();
  ASSERT_GE(all.size(), 7u);
  for (const Animation& a : all) {
    for (int32_t asked : {GX_PIXEL_ARGB8888, GX_PIXEL_RGB888, GX_PIXEL_RGB565}) {
      const std::string what = a.name + " format " + std::to_string(asked);
      Stream stream(a.file);
      int32_t count = 0;
      BitmapPtr first = Decode(stream, asked, &count);
      ASSERT_TRUE(first) << what;
      EXPECT_EQ(count, a.frames) << what;
      EXPECT_EQ(decoder.ScreenWidth(), a.screenW);
      EXPECT_EQ(decoder.ScreenHeight(), a.screenH);
      for (int k = 0; k < a.frames; ++k) {
        BitmapPtr b = k == 0 ? std::move(first) : BitmapPtr(decoder.DecodeNextFrame(0));
        ASSERT_TRUE(b) << what << " frame " << k;
        gxFrameBitmap* f = AsFrame(b);
        ASSERT_NE(f, nullptr);
        const FrameMeta& m = a.meta[size_t(k)];
        int32_t x = -1, y = -1, w = -1, h = -1, sw = -1, sh = -1;
        f->GetPosition(&x, &y);
        f->GetSize(&w, &h);
        f->GetScreenSize(&sw, &sh);
        EXPECT_EQ(x, m.x) << what << " frame " << k;
        EXPECT_EQ(y, m.y) << what << " frame " << k;
        EXPECT_EQ(w, m.w);
        EXPECT_EQ(h, m.h);
        EXPECT_EQ(b->Width(), m.w);
        EXPECT_EQ(b->Height(), m.h);
        EXPECT_EQ(sw, a.screenW);
        EXPECT_EQ(sh, a.screenH);
        EXPECT_EQ(f->GetDelay(), m.delay * 10) << what << " frame " << k;
        EXPECT_EQ(f->GetDisposal(), m.disposal) << what << " frame " << k;
        EXPECT_EQ(f->DecoderByte(), 1);
        bool transparent = false;
        for (size_t i = 3; i < a.raw[size_t(k)].size(); i += 4) transparent |= a.raw[size_t(k)][i] == 0;
        // A transparent frame is ARGB whatever was asked; frame 0 keeps the
        // asked format otherwise, and the later frames are ARGB once any
        // frame of the file is transparent (seen while counting).
        if (transparent || (k > 0 && decoder.PixelFormat() == GX_PIXEL_ARGB8888 && asked != 0))
          EXPECT_EQ(b->Format(), GX_PIXEL_ARGB8888) << what << " frame " << k;
        else
          EXPECT_EQ(b->Format(), asked) << what << " frame " << k;
        ExpectFramePixels(b.get(), a.raw[size_t(k)], what + " frame " + std::to_string(k));
      }
      EXPECT_EQ(decoder.DecodeNextFrame(0), nullptr) << what;
      decoder.Reset();
    }
  }
}

TEST_F(Gif, ImageObjectComposesLikePil) {
  for (const Animation& a : Animations()) {
    if (a.frames < 2) continue;
    bool previous = false;
    for (const FrameMeta& m : a.meta) previous |= m.disposal == 3;
    gxImage* image = gxImage::New();
    ASSERT_NE(image, nullptr);
    image->AddRef();
    ASSERT_EQ(image->LoadMemory(a.file.data(), int32_t(a.file.size()), 0), MW_OK) << a.name;
    ASSERT_EQ(image->Decode(0), MW_OK) << a.name;
    int32_t count = 0;
    EXPECT_EQ(image->GetFrameCount(&count), FW_OK);
    EXPECT_EQ(count, a.frames) << a.name;
    ScreenModel model(a);
    // Twice round, so frame 0 comes again after the last.
    for (int step = 0; step < 2 * a.frames; ++step) {
      const int n = step % a.frames;
      const std::string what = a.name + " frame " + std::to_string(n);
      ASSERT_EQ(image->AdvanceFrame(n, 0), MW_OK) << what;
      gxBitmap* canvas = image->Source()->Canvas();
      ASSERT_NE(canvas, nullptr) << what;
      ASSERT_EQ(canvas->Width(), a.screenW);
      ASSERT_EQ(canvas->Height(), a.screenH);
      model.Show(n);
      int badModel = 0, badPil = 0;
      for (int y = 0; y < a.screenH; ++y)
        for (int x = 0; x < a.screenW; ++x) {
          const uint32_t got = PixelWord(canvas, x, y);
          const uint32_t want = Expected(model.At(x, y), canvas->Format());
          if (!CanvasMatch(got, want) && badModel++ < 3)
            ADD_FAILURE() << what << " at " << x << "," << y << " got " << std::hex << got << " rule " << want;
          if (!previous) {
            const uint8_t* p = &a.pil[size_t(n)][(size_t(y) * a.screenW + x) * 4];
            const uint32_t pil = Expected(p, canvas->Format());
            if (!CanvasMatch(got, pil) && badPil++ < 3)
              ADD_FAILURE() << what << " at " << x << "," << y << " got " << std::hex << got << " PIL " << pil;
          }
        }
      EXPECT_EQ(badModel, 0) << what;
      EXPECT_EQ(badPil, 0) << what;
      int32_t ms = 0;
      EXPECT_EQ(image->GetFrameDelay(n, &ms), FW_OK);
      const int32_t delay = a.meta[size_t(n)].delay * 10;
      EXPECT_EQ(ms, delay < GX_MIN_FRAME_DELAY ? GX_MIN_FRAME_DELAY : delay) << what;
    }
    image->Release();
  }
}

TEST_F(Gif, TheGraphicsServiceHandsOutOneSharedDecoder) {
  gxImageDecoder* shared = gx_CreateDecoderForFormat(GX_FORMAT_GIF);
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(dynamic_cast<gxGifDecoder*>(shared), nullptr);
  EXPECT_EQ(gx_CreateDecoderForFormat(GX_FORMAT_GIF), shared);
  const Animation a = Animations().at(0);
  gxImageSize size = {0, 0};
  Stream stream(a.file);
  EXPECT_EQ(gx_ReadStreamHeader(stream.s, &size), GX_OK);
  EXPECT_EQ(size.width, a.screenW);
  EXPECT_EQ(size.height, a.screenH);
}

// ---------------------------------------------------------------- hand-made files

using gif_test::File;
using gif_test::Frame;

// A w x h frame whose pixel (x, y) is f(x, y).
template <typename F>
Frame MakeFrame(int w, int h, F f) {
  Frame fr;
  fr.width = w;
  fr.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fr.pixels.push_back(uint8_t(f(x, y)));
  return fr;
}

std::vector<uint32_t> Grey(int n) {
  std::vector<uint32_t> t;
  for (int i = 0; i < n; ++i) t.push_back(uint32_t(i) * 0x010101u);
  return t;
}

uint32_t Argb(uint32_t rgb) { return 0xff000000u | rgb; }

TEST_F(Gif, InterlacedRowsArriveInPassOrder) {
  // Row r holds index r; stored in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  EXPECT_EQ(gif_test::RowOrder(10, true), (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  for (int h : {1, 2, 3, 5, 9, 10, 17}) {
    File file;
    file.screenW = 3;
    file.screenH = h;
    file.global = Grey(32);
    Frame f = MakeFrame(3, h, [](int, int y) { return y; });
    f.interlace = true;
    file.frames.push_back(f);
    Stream stream(gif_test::Write(file));
    BitmapPtr b = Decode(stream, GX_PIXEL_ARGB8888);
    ASSERT_TRUE(b) << h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelWord(b.get(), x, y), Argb(uint32_t(y) * 0x010101u)) << h << " " << y;
    decoder.Reset();
  }
}

TEST_F(Gif, VersionsAndSignature) {
  File file;
  file.screenW = 2;
  file.screenH = 2;
  file.global = {0xff0000, 0x00ff00};
  file.frames.push_back(MakeFrame(2, 2, [](int x, int y) { return (x + y) & 1; }));
  for (const char* sig : {"GIF87a", "GIF89a", "GIF8zz"}) {
    file.signature = sig;
    Stream stream(gif_test::Write(file));
    int32_t frames = 0;
    BitmapPtr b = Decode(stream, GX_PIXEL_RGB888, &frames);
    ASSERT_TRUE(b) << sig;
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(PixelWord(b.get(), 0, 0), Argb(0xff0000));
    EXPECT_EQ(PixelWord(b.get(), 1, 0), Argb(0x00ff00));
    gxImageSize size = {0, 0};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 1);
    EXPECT_EQ(size.width, 2);
    decoder.Reset();
  }
  file.signature = "GIF7 a";
  Stream bad(gif_test::Write(file));
  EXPECT_FALSE(Decode(bad, 0));
  gxImageSize size = {0, 0};
  EXPECT_EQ(decoder.ReadHeader(bad.s, &size), 0);
  Stream shortHeader(Bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0});
  EXPECT_FALSE(Decode(shortHeader, 0));
  EXPECT_EQ(decoder.Decode(nullptr, 0, 0, nullptr), nullptr);
}

TEST_F(Gif, TransparencyForcesArgbOnThisFrameAndTheOnesAfter) {
  File file;
  file.screenW = 4;
  file.screenH = 2;
  file.global = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
  Frame opaque = MakeFrame(4, 2, [](int x, int) { return x; });
  opaque.gce = true;
  opaque.delay = 7;
  opaque.disposalField = 5;
  Frame clear = opaque;
  clear.transparent = 2;
  clear.disposalField = 2;
  file.frames = {opaque, clear, opaque};
  Stream stream(gif_test::Write(file));
  for (int32_t asked : {GX_PIXEL_RGB888, GX_PIXEL_RGB565}) {
    int32_t frames = 0;
    BitmapPtr first = Decode(stream, asked, &frames);
    ASSERT_TRUE(first);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(first->Format(), asked);
    EXPECT_EQ(AsFrame(first)->GetDelay(), 70);
    EXPECT_EQ(AsFrame(first)->GetDisposal(), 4);  // field 5
    BitmapPtr second(decoder.DecodeNextFrame(0));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Format(), GX_PIXEL_ARGB8888);
    EXPECT_EQ(AsFrame(second)->GetDisposal(), 2);
    EXPECT_EQ(PixelWord(second.get(), 2, 0), 0u);
    EXPECT_EQ(PixelWord(second.get(), 2, 1), 0u);
    EXPECT_EQ(PixelWord(second.get(), 1, 0), Argb(0x00ff00));
    BitmapPtr third(decoder.DecodeNextFrame(0));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Format(), GX_PIXEL_ARGB8888);
    EXPECT_EQ(PixelWord(third.get(), 2, 0), Argb(0x0000ff));
    EXPECT_EQ(decoder.DecodeNextFrame(0), nullptr);
    decoder.Reset();
  }
}

// The image object over a hand-made file, stepped frame by frame.
class Animated {
 public:
  explicit Animated(const File& file) : bytes_(gif_test::Write(file)), image_(gxImage::New()) {
    image_->AddRef();
    ok_ = image_->LoadMemory(bytes_.data(), int32_t(bytes_.size()), 0) == MW_OK && image_->Decode(0) == MW_OK;
  }
  ~Animated() { image_->Release(); }
  bool Ok() const { return ok_; }
  gxImage* operator->() const { return image_; }
  gxImage* Image() const { return image_; }
  // The canvas after frame n (null when the step fails).
  gxBitmap* Show(int n) { return image_->AdvanceFrame(n, 0) == MW_OK ? image_->Source()->Canvas() : nullptr; }

 private:
  Bytes bytes_;
  gxImage* image_;
  bool ok_ = false;
};

// An opaque pixel of a canvas as RGB (an RGB565 canvas's channels widened).
uint32_t CanvasRgb(gxBitmap* canvas, int x, int y) {
  const uint32_t w = PixelWord(canvas, x, y);
  if (canvas->Format() != GX_PIXEL_RGB565) return w & 0xf8fcf8u;
  return ((w >> 11) << 19) | (((w >> 5) & 0x3f) << 10) | ((w & 0x1f) << 3);
}

TEST_F(Gif, ImageObjectStepsSkipsAndPromotes) {
  // Two opaque full frames (red, then green) and a white frame with a
  // transparent hole at x 2: the hole shows the green under it.
  File file;
  file.screenW = 4;
  file.screenH = 2;
  file.global = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
  Frame red = MakeFrame(4, 2, [](int, int) { return 0; });
  red.gce = true;
  red.disposalField = 1;
  Frame green = red;
  green.pixels.assign(8, 1);
  Frame holed = MakeFrame(4, 2, [](int x, int) { return x == 2 ? 2 : 3; });
  holed.gce = true;
  holed.disposalField = 1;
  holed.transparent = 2;
  file.frames = {red, green, holed};
  const uint32_t kRed = 0xf80000, kGreen = 0x00fc00, kWhite = 0xf8fcf8;
  {
    Animated a(file);
    ASSERT_TRUE(a.Ok());
    for (int n = 0; n < 3; ++n) {
      gxBitmap* canvas = a.Show(n);
      ASSERT_NE(canvas, nullptr) << n;
      // The image shows the canvas, never a frame freed by the step.
      EXPECT_EQ(a->Bitmap(), canvas) << n;
      uint8_t depth = 0;
      EXPECT_TRUE(fw_Succeeded(a->GetBitDepth(&depth)));
      // An opaque canvas shows every pixel (no all-clear mask under it).
      if (uint8_t* mask = canvas->AlphaMask()) {
        for (int i = 0; i < 8; ++i) EXPECT_EQ(mask[i], 0xff) << n << " " << i;
      }
    }
    gxBitmap* last = a->Source()->Canvas();
    EXPECT_EQ(last->Format(), GX_PIXEL_ARGB8888);
    EXPECT_EQ(CanvasRgb(last, 2, 0), kGreen);
    EXPECT_EQ(CanvasRgb(last, 1, 1), kWhite);
    EXPECT_EQ(PixelWord(last, 2, 1) >> 24, 0xffu);
  }
  {
    // Straight from frame 0 to frame 2: composed on the canvas of frame 1.
    Animated a(file);
    ASSERT_TRUE(a.Ok());
    ASSERT_NE(a.Show(0), nullptr);
    EXPECT_EQ(CanvasRgb(a->Source()->Canvas(), 2, 0), kRed);
    gxBitmap* canvas = a.Show(2);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(CanvasRgb(canvas, 2, 0), kGreen);
    EXPECT_EQ(CanvasRgb(canvas, 0, 0), kWhite);
    // And back to frame 0: only it.
    canvas = a.Show(0);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(CanvasRgb(canvas, 2, 0), kRed);
  }
}

TEST_F(Gif, FramesInTheirPlaceOnTheScreen) {
  File file;
  file.screenW = 6;
  file.screenH = 4;
  file.global = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
  // One 2 x 2 frame at (3, 1): a 6 x 4 image, clear outside the frame.
  Frame small = MakeFrame(2, 2, [](int, int) { return 1; });
  small.left = 3;
  small.top = 1;
  file.frames = {small};
  {
    Animated a(file);
    ASSERT_TRUE(a.Ok());
    gxBitmap* shown = a->Bitmap();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Width(), 6);
    ASSERT_EQ(shown->Height(), 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= 3 && x < 5 && y >= 1 && y < 3;
        EXPECT_EQ(PixelWord(shown, x, y), inside ? 0xff00fc00u : 0u) << x << "," << y;
      }
    fwSize size;
    EXPECT_EQ(a->GetSize(&size), MW_OK);
    EXPECT_EQ(size, fwSize(6, 4));
  }
  // A frame reaching past the screen's corner is cut there, and the frames
  // after it still play.
  Frame full = MakeFrame(6, 4, [](int, int) { return 0; });
  full.gce = true;
  full.disposalField = 1;
  Frame over = MakeFrame(3, 3, [](int, int) { return 2; });
  over.left = 4;
  over.top = 2;
  over.gce = true;
  over.disposalField = 1;
  Frame last = MakeFrame(1, 1, [](int, int) { return 3; });
  file.frames = {full, over, last};
  Animated a(file);
  ASSERT_TRUE(a.Ok());
  int32_t count = 0;
  EXPECT_EQ(a->GetFrameCount(&count), FW_OK);
  EXPECT_EQ(count, 3);
  gxBitmap* canvas = a.Show(1);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(CanvasRgb(canvas, 5, 3), 0x0000f8u);
  EXPECT_EQ(CanvasRgb(canvas, 3, 3), 0xf80000u);
  canvas = a.Show(2);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(CanvasRgb(canvas, 0, 0), 0xf8fcf8u);
  EXPECT_EQ(CanvasRgb(canvas, 4, 2), 0x0000f8u);
  // Frame 0 smaller than the screen and reaching past its corner, decoded
  // again for a replay: the animation keeps the screen's size.
  Frame tall = MakeFrame(4, 3, [](int, int) { return 1; });
  tall.left = 3;
  tall.top = 2;
  tall.gce = true;
  tall.disposalField = 1;
  file.frames = {tall, over, last};
  Animated b(file);
  ASSERT_TRUE(b.Ok());
  ASSERT_NE(b.Show(1), nullptr);
  ASSERT_NE(b.Show(0), nullptr);  // frame 0 decoded anew
  EXPECT_EQ(b->Source()->Height(), 4);
  canvas = b.Show(2);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(b->Source()->Width(), 6);
  EXPECT_EQ(b->Source()->Height(), 4);
  EXPECT_EQ(canvas->Height(), 4);
  EXPECT_EQ(CanvasRgb(canvas, 3, 2), 0x00fc00u);
  EXPECT_EQ(CanvasRgb(canvas, 4, 2), 0x0000f8u);
  EXPECT_EQ(PixelWord(canvas, 2, 3), 0u);
}

TEST_F(Gif, FrameProtocolExtensionsAndRewind) {
  File file;
  file.screenW = 3;
  file.screenH = 3;
  file.global = Grey(4);
  for (int k = 0; k < 3; ++k) {
    Frame f = MakeFrame(3, 3, [k](int, int) { return k + 1; });
    f.gce = true;
    f.delay = 10 * (k + 1);
    file.frames.push_back(f);
  }
  // A looping application block, a comment and a plain-text block (with its
  // sub-blocks) between the frames: read and dropped.
  file.frames[0].before = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  file.frames[1].before = {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 2, 'x', 'y', 0};
  file.frames[2].before = {0x21, 0x01, 12, 0, 0, 0, 0, 3, 0, 3, 0, 1, 1, 0, 1, 4, 't', 'e', 'x', 't', 0};
  Stream stream(gif_test::Write(file));
  int32_t frames = 0;
  BitmapPtr first = Decode(stream, GX_PIXEL_ARGB8888, &frames);
  ASSERT_TRUE(first);
  EXPECT_EQ(frames, 3);
  auto grey = [](int k) { return Argb(uint32_t(k) * 0x010101u); };
  EXPECT_EQ(PixelWord(first.get(), 1, 1), grey(1));
  gxImageSize size = {0, 0};
  EXPECT_EQ(decoder.GetSize(&size), 1);
  EXPECT_EQ(size.width, 3);
  for (int round = 0; round < 2; ++round) {
    BitmapPtr second(decoder.DecodeNextFrame(0));
    ASSERT_TRUE(second) << round;
    EXPECT_EQ(PixelWord(second.get(), 0, 0), grey(2));
    EXPECT_EQ(AsFrame(second)->GetDelay(), 200);
    BitmapPtr third(decoder.DecodeNextFrame(0));
    ASSERT_TRUE(third);
    EXPECT_EQ(PixelWord(third.get(), 2, 2), grey(3));
    EXPECT_EQ(AsFrame(third)->GetDelay(), 300);
    EXPECT_EQ(decoder.DecodeNextFrame(0), nullptr);
    // Back behind frame 0: the next frame is frame 1 again.
    int32_t again = 0;
    EXPECT_EQ(decoder.DecodeFrame(stream.s, GX_PIXEL_ARGB8888, stream.s->Size(), &again, 1), nullptr);
    EXPECT_EQ(again, 3);
  }
  // Skipping passes over a frame.
  EXPECT_EQ(decoder.DecodeNextFrame(1), nullptr);
  BitmapPtr third(decoder.DecodeNextFrame(0));
  ASSERT_TRUE(third);
  EXPECT_EQ(PixelWord(third.get(), 0, 0), grey(3));
  // After a reset the decoder holds nothing of the stream.
  decoder.Reset();
  EXPECT_FALSE(decoder.HasLzwState());
  EXPECT_EQ(decoder.DecodeNextFrame(0), nullptr);
  EXPECT_EQ(decoder.GetSize(&size), 0);
  // A header-only pass after the shared decoder read another image counts
  // this one's frames again.
  File other = file;
  other.frames.resize(1);
  Stream otherStream(gif_test::Write(other));
  int32_t one = 0;
  BitmapPtr single = Decode(otherStream, 0, &one);
  EXPECT_EQ(one, 1);
  int32_t again = 0;
  decoder.DecodeFrame(stream.s, GX_PIXEL_ARGB8888, stream.s->Size(), &again, 1);
  EXPECT_EQ(again, 3);
  BitmapPtr second(decoder.DecodeNextFrame(0));
  ASSERT_TRUE(second);
  EXPECT_EQ(PixelWord(second.get(), 0, 0), grey(2));
}

TEST_F(Gif, FramesOutsideTheScreen) {
  File base;
  base.screenW = 4;
  base.screenH = 4;
  base.global = Grey(4);
  for (int k = 0; k < 3; ++k) base.frames.push_back(MakeFrame(2, 2, [](int, int) { return 1; }));
  struct Case {
    const char* what;
    int frame;
    int left, top, width, height;
    int32_t frames;  // -1: Decode fails
  } cases[] = {
      // Frames reaching past the screen are kept (cut where drawn): the
      // animation goes on after them.
      {"first frame wider", 0, 3, 0, 2, 2, 3},
      {"first frame lower", 0, 0, 3, 2, 2, 3},
      {"later frame wider", 1, 3, 0, 2, 2, 3},
      {"third frame lower", 2, 0, 3, 2, 2, 3},
      {"fits at the edge", 1, 2, 2, 2, 2, 3},
      // Frames starting off the screen, or larger than it, are not.
      {"negative left", 0, -1, 0, 2, 2, -1},
      {"first frame wider than the screen", 0, 0, 0, 5, 2, -1},
      {"later frame taller than the screen", 2, 0, 0, 2, 5, 2},
      {"first frame right of the screen", 0, 4, 0, 2, 2, -1},
      {"later frame below the screen", 1, 0, 4, 2, 2, 1},
      {"width 0 at an offset", 0, 1, 0, 0, 2, -1},
      {"height 0 at an offset", 0, 0, 1, 2, 0, -1},
  };
  for (const Case& c : cases) {
    File file = base;
    Frame& f = file.frames[size_t(c.frame)];
    f.left = c.left;
    f.top = c.top;
    f.width = c.width;
    f.height = c.height;
    f.pixW = 2;
    f.pixH = 2;
    Stream stream(gif_test::Write(file));
    int32_t frames = 0;
    BitmapPtr b = Decode(stream, 0, &frames);
    if (c.frames < 0) {
      EXPECT_FALSE(b) << c.what;
    } else {
      ASSERT_TRUE(b) << c.what;
      EXPECT_EQ(frames, c.frames) << c.what;
    }
    decoder.Reset();
  }
  // A width and height of 0 at (0, 0) take the screen's.
  File file = base;
  file.frames.resize(1);
  file.frames[0] = MakeFrame(4, 4, [](int x, int) { return x; });
  file.frames[0].width = 0;
  file.frames[0].height = 0;
  file.frames[0].pixW = 4;
  file.frames[0].pixH = 4;
  Stream stream(gif_test::Write(file));
  BitmapPtr b = Decode(stream, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width(), 4);
  EXPECT_EQ(b->Height(), 4);
  EXPECT_EQ(PixelWord(b.get(), 3, 3), Argb(0x030303));
  decoder.Reset();
  // A zero logical screen is refused.
  for (int zero = 0; zero < 2; ++zero) {
    File z = base;
    (zero ? z.screenW : z.screenH) = 0;
    z.frames.resize(1);
    z.frames[0].width = 0;
    z.frames[0].height = 0;
    Stream s(gif_test::Write(z));
    EXPECT_FALSE(Decode(s, 0)) << zero;
    gxImageSize size = {0, 0};
    EXPECT_EQ(decoder.ReadHeader(s.s, &size), 0);
    decoder.Reset();
  }
}

TEST_F(Gif, MinimumCodeSizes) {
  // Sizes 1-11 decode; 12 would make table entries beyond the tables and
  // is refused; 0 (one-bit codes, the clear code 1) decodes its zeros.
  for (int s = 0; s <= 12; ++s) {
    File file;
    file.screenW = 5;
    file.screenH = 3;
    file.global = Grey(256);
    const int colours = s == 0 ? 1 : std::min(1 << s, 256);
    Frame f = MakeFrame(5, 3, [colours](int x, int y) { return (x + 5 * y) % colours; });
    f.codeSize = s;
    f.endCode = s != 0;  // one-bit codes cannot say "end"
    file.frames.push_back(f);
    Stream stream(gif_test::Write(file));
    BitmapPtr b = Decode(stream, GX_PIXEL_ARGB8888);
    if (s == 12) {
      EXPECT_FALSE(b);
    } else {
      ASSERT_TRUE(b) << s;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
          EXPECT_EQ(PixelWord(b.get(), x, y), Argb(uint32_t((x + 5 * y) % colours) * 0x010101u)) << s;
    }
    decoder.Reset();
  }
  // Hostile code sizes over garbage data stay inside the tables.
  for (int s : {0, 1, 11, 12, 255}) {
    File file;
    file.screenW = 64;
    file.screenH = 64;
    file.global = Grey(256);
    Frame f = MakeFrame(64, 64, [](int, int) { return 0; });
    f.codeSize = s;
    f.rawData = true;
    for (int i = 0; i < 3000; ++i) f.data.push_back(uint8_t(i * 7919 >> 3));
    file.frames = {f, f};
    Stream stream(gif_test::Write(file));
    int32_t frames = 0;
    BitmapPtr b = Decode(stream, GX_PIXEL_RGB565, &frames);
    if (s > 11) {
      EXPECT_FALSE(b) << s;
    }
    decoder.Reset();
  }
}

TEST_F(Gif, ShortBlocksEndAFrameAfterFifty) {
  // One pixel per row; the data ends after row 0 without an end code. Every
  // later row but the last misses its code: a short block each.
  for (int h : {52, 53}) {
    File file;
    file.screenW = 1;
    file.screenH = h;
    file.global = Grey(128);
    Frame f = MakeFrame(1, h, [](int, int) { return 9; });
    f.pixH = 1;
    f.pixels.resize(1);
    f.endCode = false;
    f.height = h;
    file.frames = {f};
    Stream stream(gif_test::Write(file));
    BitmapPtr b = Decode(stream, GX_PIXEL_ARGB8888);
    if (h == 52) {
      ASSERT_TRUE(b);
      EXPECT_EQ(decoder.ShortBlocks(), 50);
      EXPECT_EQ(PixelWord(b.get(), 0, 0), Argb(0x090909));
      EXPECT_EQ(PixelWord(b.get(), 0, 30), Argb(0));  // missing codes read as 0
    } else {
      EXPECT_FALSE(b);
      EXPECT_EQ(decoder.ErrorCode(), GX_LZW_ERROR_SHORT_BLOCKS);
      EXPECT_EQ(decoder.ShortBlocks(), 51);
    }
    decoder.Reset();
  }
  // A later frame that comes short ends the count there.
  File file;
  file.screenW = 1;
  file.screenH = 60;
  file.global = Grey(128);
  Frame good = MakeFrame(1, 60, [](int, int) { return 3; });
  Frame cut = good;
  cut.pixH = 1;
  cut.pixels.resize(1);
  cut.endCode = false;
  file.frames = {good, good, cut, good};
  Stream stream(gif_test::Write(file));
  int32_t frames = 0;
  BitmapPtr b = Decode(stream, 0, &frames);
  ASSERT_TRUE(b);
  EXPECT_EQ(frames, 2);
}

TEST_F(Gif, SubBlocksOfAnyLengthAndDataAfterTheRows) {
  // Sub-blocks of 1, 2 and 3 bytes hold 8-bit codes across their borders;
  // data left after the last row (a second end code, a stray block) is
  // passed over and the next frame is found with its control block.
  for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(255)}) {
    File file;
    file.screenW = 7;
    file.screenH = 5;
    file.global = Grey(128);
    Frame a = MakeFrame(7, 5, [](int x, int y) { return (x * 3 + y * 11) % 128; });
    a.blockSize = block;
    a.codeSize = 8;  // 9-bit codes
    a.gce = true;
    a.delay = 3;
    Frame b = MakeFrame(7, 5, [](int x, int y) { return (x + y) % 5; });
    b.blockSize = block;
    b.gce = true;
    b.delay = 4;
    b.transparent = 0;
    b.disposalField = 3;
    file.frames = {a, b};
    file.frames[0].rawData = true;
    file.frames[0].data = gif_test::LiteralData(a);
    file.frames[0].data.insert(file.frames[0].data.end(), {0x01, 0x02, 0x00, 0xff});
    Stream stream(gif_test::Write(file));
    int32_t frames = 0;
    BitmapPtr first = Decode(stream, GX_PIXEL_RGB888, &frames);
    ASSERT_TRUE(first) << block;
    EXPECT_EQ(frames, 2) << block;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(PixelWord(first.get(), x, y), Argb(uint32_t((x * 3 + y * 11) % 128) * 0x010101u)) << block;
    BitmapPtr second(decoder.DecodeNextFrame(0));
    ASSERT_TRUE(second) << block;
    EXPECT_EQ(AsFrame(second)->GetDelay(), 40);
    EXPECT_EQ(AsFrame(second)->GetDisposal(), 3);
    EXPECT_EQ(second->Format(), GX_PIXEL_ARGB8888);
    EXPECT_EQ(PixelWord(second.get(), 0, 0), 0u);
    EXPECT_EQ(PixelWord(second.get(), 1, 0), Argb(0x010101));
    decoder.Reset();
  }
}

TEST_F(Gif, TruncatedFilesFailOrDecodeCleanly) {
  for (const Animation& a : Animations()) {
    if (a.file.size() > 4000) continue;
    for (size_t cut = 0; cut < a.file.size(); cut += (cut < 64 ? 1 : 7)) {
      Bytes part(a.file.begin(), a.file.begin() + long(cut));
      Stream stream(part);
      int32_t frames = 0;
      BitmapPtr b = Decode(stream, GX_PIXEL_RGB565, &frames);
      if (b) {
        EXPECT_GE(frames, 1);
        EXPECT_LE(frames, a.frames);
        EXPECT_NE(b->Pixels(), nullptr);
        for (int k = 1; k < frames; ++k) BitmapPtr next(decoder.DecodeNextFrame(0));
      }
      decoder.Reset();
    }
  }
}

TEST_F(Gif, NoColoursOfAnEarlierImage) {
  // A red image, then one without any colour table: its pixels are those of
  // a cleared table (0), never the red of the image before.
  File red;
  red.screenW = 2;
  red.screenH = 2;
  red.global = {0xff0000, 0xff0000};
  red.frames.push_back(MakeFrame(2, 2, [](int, int) { return 1; }));
  Stream redStream(gif_test::Write(red));
  BitmapPtr r = Decode(redStream, GX_PIXEL_ARGB8888);
  ASSERT_TRUE(r);
  EXPECT_EQ(PixelWord(r.get(), 1, 1), Argb(0xff0000));
  File none = red;
  none.global.clear();
  Stream noneStream(gif_test::Write(none));
  BitmapPtr n = Decode(noneStream, GX_PIXEL_ARGB8888);
  ASSERT_TRUE(n);
  EXPECT_EQ(PixelWord(n.get(), 1, 1), 0u);
}

TEST_F(Gif, TablesTakenAgainForEveryFrame) {
  // Another LZW user frees the shared tables between two frames.
  const Animation a = Animations().at(0);
  Stream stream(a.file);
  BitmapPtr first = Decode(stream, GX_PIXEL_ARGB8888);
  ASSERT_TRUE(first);
  gx_FreeLzwTables();
  EXPECT_EQ(gx_LzwTableCapacity(), 0);
  BitmapPtr second(decoder.DecodeNextFrame(0));
  ASSERT_TRUE(second);
  EXPECT_EQ(gx_LzwTableCapacity(), gxLzwDecoder::kTableEntries);
  ExpectFramePixels(second.get(), a.raw[1], "frame 1 after the tables went");
}

TEST_F(Gif, ScaledFrames) {
  // A 20x10 screen decoded at 10x5: every frame at half size and position.
  File file;
  file.screenW = 20;
  file.screenH = 10;
  file.global = Grey(4);
  file.frames.push_back(MakeFrame(20, 10, [](int x, int) { return x < 10 ? 1 : 2; }));
  Frame small = MakeFrame(4, 2, [](int, int) { return 3; });
  small.left = 6;
  small.top = 4;
  file.frames.push_back(small);
  Stream stream(gif_test::Write(file));
  decoder.SetTargetSize(10, 5);
  int32_t frames = 0;
  BitmapPtr first = Decode(stream, GX_PIXEL_ARGB8888, &frames);
  ASSERT_TRUE(first);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(first->Width(), 10);
  EXPECT_EQ(first->Height(), 5);
  EXPECT_FALSE(first->ScaledRows());
  EXPECT_EQ(PixelWord(first.get(), 4, 2), Argb(0x010101));
  EXPECT_EQ(PixelWord(first.get(), 5, 2), Argb(0x020202));
  int32_t sw = 0, sh = 0;
  AsFrame(first)->GetScreenSize(&sw, &sh);
  EXPECT_EQ(sw, 10);
  EXPECT_EQ(sh, 5);
  BitmapPtr second(decoder.DecodeNextFrame(0));
  ASSERT_TRUE(second);
  int32_t x = 0, y = 0, w = 0, h = 0;
  AsFrame(second)->GetPosition(&x, &y);
  AsFrame(second)->GetSize(&w, &h);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(PixelWord(second.get(), 1, 0), Argb(0x030303));
}

}  // namespace
