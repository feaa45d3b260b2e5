// The MNG decoder on animations made by ImageMagick (`convert x.gif x.mng`,
// tests/graphics/images/mng_fixtures.py, run once into the build folder): the GIF's
// frame count, every frame in order against PIL's frame of the GIF composed
// on white, and the GIF's delays; hand-made files for the canvas (size
// limit, background, pixel formats, scaling), the frame protocol and
// hostile files (endless and nested loops, a repeating TERM over nothing,
// many frames, a huge embedded image, short streams), which must end in
// bounded time with the library's memory bounded and given back. In a
// started engine whose heap serves the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/images/gxImageSource.h"
#include "graphics/images/gxMngDecoder.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "tests/graphics/images/still_fixtures.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using still_test::BitmapPtr;
using still_test::OpaqueWord;
using still_test::PixelWord;
using still_test::ReadFile;
using still_test::Stream;

std::string MngDir() { return CORVANE_IMAGES_FIXTURES "/mng"; }
Bytes Fixture(const std::string& name) { return ReadFile(MngDir() + "/" + name + ".mng"); }

struct Animation {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<int32_t> delays;
  std::vector<Bytes> rgb;  // PIL: frame k of the GIF composed on white
};

std::vector<Animation> Animations() {
  std::vector<Animation> all;
  std::ifstream in(MngDir() + "/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Animation a;
    int32_t frames = 0;
    if (!(fields >> a.name >> a.width >> a.height >> frames)) continue;
    for (int32_t i = 0; i < frames; ++i) {
      int32_t d = 0;
      fields >> d;
      a.delays.push_back(d);
      a.rgb.push_back(ReadFile(MngDir() + "/" + a.name + ".f" + std::to_string(i) + ".rgb"));
    }
    all.push_back(a);
  }
  return all;
}

class Mng : public engine::EngineTest {
 protected:
  static void SetUpTestSuite() { still_test::MakeFixturesOnce("mng_fixtures.py", MngDir(), "manifest.txt"); }
  void TearDown() override {
    decoder.Reset();
    EXPECT_EQ(gxMngDecoder::LiveBytes(), 0u);
    engine::EngineTest::TearDown();
  }

  BitmapPtr Decode(const Stream& stream, int32_t format, int32_t* frames = nullptr) {
    int32_t count = -1;
    gxBitmap* b = decoder.Decode(stream.s, format, stream.s->Size(), &count);
    if (frames) *frames = b ? count : -1;
    return BitmapPtr(b);
  }

  static int32_t DelayOf(gxBitmap* b) { return b ? b->GetDelay() : -1; }

  // Every pixel against 8-bit red, green, blue rows, within `tolerance` per
  // channel (formats 0 and 1; format 2 against the 565 of the colour).
  static void ExpectPixels(gxBitmap* b, const Bytes& rgb, int tolerance, const std::string& what) {
    ASSERT_NE(b, nullptr) << what;
    ASSERT_EQ(rgb.size(), size_t(b->Width()) * b->Height() * 3) << what;
    int bad = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) {
        const uint8_t* p = &rgb[(size_t(y) * b->Width() + x) * 3];
        const uint32_t got = PixelWord(b, x, y);
        bool same;
        if (b->Format() == GX_PIXEL_RGB565) {
          same = got == OpaqueWord(p[0], p[1], p[2], GX_PIXEL_RGB565);
        } else {
          same = (got >> 24) == 0xff;
          for (int c = 0; c < 3; ++c) same = same && std::abs(int((got >> (16 - 8 * c)) & 0xff) - p[c]) <= tolerance;
        }
        if (!same && bad++ < 3)
          ADD_FAILURE() << what << " pixel " << x << "," << y << " got " << std::hex << got << " want "
                        << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
      }
    EXPECT_EQ(bad, 0) << what;
  }

  static Bytes Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    Bytes out;
    for (int32_t i = 0; i < w * h; ++i) out.insert(out.end(), {r, g, b});
    return out;
  }

  gxMngDecoder decoder;
};

// ---------------------------------------------------------------- ImageMagick's MNGs of GIFs

TEST_F(Mng, EveryFrameInOrderAgainstTheGifComposedOnWhite) {
  const auto all = Animations();
  ASSERT_EQ(all.size(), 3u);
  for (const Animation& a : all) {
    for (int32_t format : {GX_PIXEL_ARGB8888, GX_PIXEL_RGB888, GX_PIXEL_RGB565}) {
      const std::string what = a.name + " format " + std::to_string(format);
      Stream stream(Fixture(a.name));
      int32_t frames = 0;
      BitmapPtr first = Decode(stream, format, &frames);
      ASSERT_NE(first, nullptr) << what;
      // Its TERM repeats for ever: one pass is counted.
      EXPECT_EQ(frames, int32_t(a.delays.size())) << what;
      EXPECT_EQ(first->Width(), a.width) << what;
      EXPECT_EQ(first->Height(), a.height) << what;
      EXPECT_EQ(first->Format(), format) << what;
      EXPECT_EQ(first->GetFlag(), 1) << what;
      ExpectPixels(first.get(), a.rgb[0], 0, what + " frame 0");
      EXPECT_EQ(DelayOf(first.get()), a.delays[0]) << what;
      for (size_t k = 1; k < a.delays.size(); ++k) {
        BitmapPtr next(decoder.DecodeNextFrame(0));
        ASSERT_NE(next, nullptr) << what << " frame " << k;
        ExpectPixels(next.get(), a.rgb[k], 0, what + " frame " + std::to_string(k));
        EXPECT_EQ(DelayOf(next.get()), a.delays[k]) << what << " frame " << k;
        int32_t x = -1, y = -1, w = 0, h = 0;
        EXPECT_EQ(next->GetPosition(&x, &y), GX_OK);
        EXPECT_EQ(next->GetSize(&w, &h), GX_OK);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, a.width);
        EXPECT_EQ(h, a.height);
      }
      decoder.Reset();
    }
  }
}

TEST_F(Mng, HeaderOnlyDecodeStillComesBackBehindFrameZero) {
  const Animation a = Animations().at(0);
  Stream stream(Fixture(a.name));
  BitmapPtr first = Decode(stream, GX_PIXEL_RGB888);
  ASSERT_NE(first, nullptr);
  BitmapPtr one(decoder.DecodeNextFrame(1));
  ASSERT_NE(one, nullptr);
  // Again with the header-only flag: frame 0 and the count, then frame 1.
  int32_t frames = 0;
  BitmapPtr again(decoder.DecodeFrame(stream.s, GX_PIXEL_RGB888, stream.s->Size(), &frames, 1));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(frames, int32_t(a.delays.size()));
  ExpectPixels(again.get(), a.rgb[0], 0, "again frame 0");
  BitmapPtr next(decoder.DecodeNextFrame(1));
  ExpectPixels(next.get(), a.rgb[1], 0, "again frame 1");
}

TEST_F(Mng, SameCountTwiceThroughTheSharedInstance) {
  gxImageDecoder* shared = gx_CreateDecoderForFormat(GX_FORMAT_MNG);
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(dynamic_cast<gxMngDecoder*>(shared), nullptr);
  EXPECT_EQ(gx_CreateDecoderForFormat(GX_FORMAT_MNG), shared);
  const Animation a = Animations().at(1);
  for (int round = 0; round < 2; ++round) {
    Stream stream(Fixture(a.name));
    int32_t frames = 0;
    BitmapPtr first(shared->Decode(stream.s, GX_PIXEL_ARGB8888, stream.s->Size(), &frames));
    ASSERT_NE(first, nullptr) << round;
    EXPECT_EQ(frames, int32_t(a.delays.size())) << round;
    shared->Reset();
  }
  gxImageSize size = {0, 0};
  Stream stream(Fixture(a.name));
  EXPECT_EQ(gx_ReadStreamHeader(stream.s, &size), GX_OK);
  EXPECT_EQ(size.width, a.width);
  EXPECT_EQ(size.height, a.height);
}

TEST_F(Mng, ImageObjectPlaysEveryFrameInOrder) {
  for (const Animation& a : Animations()) {
    const Bytes file = Fixture(a.name);
    gxImage* image = gxImage::New();
    ASSERT_NE(image, nullptr);
    image->AddRef();
    ASSERT_EQ(image->LoadMemory(file.data(), int32_t(file.size()), 0), MW_OK) << a.name;
    ASSERT_EQ(image->Decode(0), MW_OK) << a.name;
    int32_t count = 0;
    EXPECT_EQ(image->GetFrameCount(&count), FW_OK);
    EXPECT_EQ(count, int32_t(a.delays.size())) << a.name;
    // Twice round, so frame 0 comes again after the last.
    for (int32_t step = 0; step < 2 * count; ++step) {
      const int32_t n = step % count;
      const std::string what = a.name + " frame " + std::to_string(n);
      ASSERT_EQ(image->AdvanceFrame(n, 0), MW_OK) << what;
      gxBitmap* canvas = image->Source()->Canvas();
      ASSERT_NE(canvas, nullptr) << what;
      ASSERT_EQ(canvas->Width(), a.width);
      ASSERT_EQ(canvas->Height(), a.height);
      int bad = 0;
      for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
          const uint8_t* p = &a.rgb[size_t(n)][(size_t(y) * a.width + x) * 3];
          const uint32_t got = PixelWord(canvas, x, y);
          const uint32_t want = canvas->Format() == GX_PIXEL_RGB565
                                    ? OpaqueWord(p[0], p[1], p[2], GX_PIXEL_RGB565)
                                    : 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
          // A canvas of 32 bits may hold the frame's 16-bit colours.
          if (got != want && got != (want & 0xfff8fcf8u) && bad++ < 3)
            ADD_FAILURE() << what << " at " << x << "," << y << " got " << std::hex << got << " want " << want;
        }
      EXPECT_EQ(bad, 0) << what;
      int32_t ms = 0;
      EXPECT_EQ(image->GetFrameDelay(n, &ms), FW_OK);
      EXPECT_EQ(ms, std::max(a.delays[size_t(n)], GX_MIN_FRAME_DELAY)) << what;
    }
    image->Release();
  }
}

// ---------------------------------------------------------------- hand-made files

TEST_F(Mng, OneFrameInEveryPixelFormat) {
  for (int32_t format : {GX_PIXEL_ARGB8888, GX_PIXEL_RGB888, GX_PIXEL_RGB565}) {
    Stream stream(Fixture("one"));
    int32_t frames = 0;
    BitmapPtr b = Decode(stream, format, &frames);
    ASSERT_NE(b, nullptr) << format;
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(DelayOf(b.get()), 100);
    EXPECT_EQ(b->Width(), 8);
    EXPECT_EQ(b->Height(), 6);
    EXPECT_EQ(decoder.BitsPerPixel(), 24);
    EXPECT_EQ(decoder.State().canvasRowBytes, 24);
    ExpectPixels(b.get(), Solid(8, 6, 255, 0, 0), 0, "one");
    int32_t sw = 0, sh = 0;
    EXPECT_EQ(b->GetScreenSize(&sw, &sh), GX_OK);
    EXPECT_EQ(sw, 8);
    EXPECT_EQ(sh, 6);
    gxImageSize size = {0, 0};
    EXPECT_EQ(decoder.GetSize(&size), 1);
    EXPECT_EQ(size.width, 8);
    EXPECT_EQ(size.height, 6);
    decoder.Reset();
    EXPECT_FALSE(decoder.HasHandle());
    EXPECT_FALSE(decoder.HasCanvas());
    EXPECT_EQ(decoder.GetSize(&size), 0);
  }
}

TEST_F(Mng, TransparencyIsComposedOnWhite) {
  Stream stream(Fixture("alpha"));
  BitmapPtr b = Decode(stream, GX_PIXEL_RGB888);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(decoder.State().minusOne, 0);
  EXPECT_EQ(decoder.State().backgroundRed, 0xff);
  EXPECT_EQ(decoder.State().backgroundGreen, 0xff);
  EXPECT_EQ(decoder.State().backgroundBlue, 0xff);
  // Row 0: blue, clear, green at 128/255, blue; row 1: clear, blue, clear, green at 128/255.
  const Bytes want = {0, 0, 255, 255, 255, 255, 127, 255, 127, 0, 0, 255,
                      255, 255, 255, 0, 0, 255, 255, 255, 255, 127, 255, 127};
  ExpectPixels(b.get(), want, 1, "alpha");
}

TEST_F(Mng, CanvasesFrom786432PixelsAreRefused) {
  {
    Stream stream(Fixture("big1024"));
    EXPECT_EQ(Decode(stream, GX_PIXEL_RGB565), nullptr);
    EXPECT_FALSE(decoder.HasCanvas());
    gxImageSize size = {0, 0};
    decoder.Reset();
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 0);
    decoder.Reset();
  }
  Stream stream(Fixture("big1023"));
  gxImageSize size = {0, 0};
  EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 1);
  EXPECT_EQ(size.width, 1023);
  EXPECT_EQ(size.height, 768);
  decoder.Reset();
  int32_t frames = 0;
  BitmapPtr b = Decode(stream, GX_PIXEL_RGB565, &frames);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(b->Width(), 1023);
  EXPECT_EQ(b->Height(), 768);
  // 1023 x 3 = 3069 bytes, rounded up by the 31 and down to a multiple of 4.
  EXPECT_EQ(decoder.State().canvasRowBytes, 3072);
  ExpectPixels(b.get(), Solid(1023, 768, 0x80, 0x80, 0x80), 0, "big1023");
}

TEST_F(Mng, EachFrameCarriesTheWaitAskedAfterIt) {
  Stream stream(Fixture("delays"));
  int32_t frames = 0;
  BitmapPtr first = Decode(stream, GX_PIXEL_RGB888, &frames);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(frames, 3);
  ExpectPixels(first.get(), Solid(8, 8, 1, 0, 0), 0, "frame 0");
  EXPECT_EQ(DelayOf(first.get()), 40);
  BitmapPtr second(decoder.DecodeNextFrame(0));
  ExpectPixels(second.get(), Solid(8, 8, 2, 0, 0), 0, "frame 1");
  EXPECT_EQ(DelayOf(second.get()), 70);
  // The animation does not repeat: after its last frame the library only
  // marks the end, so the frame gets the default.
  BitmapPtr third(decoder.DecodeNextFrame(0));
  ExpectPixels(third.get(), Solid(8, 8, 3, 0, 0), 0, "frame 2");
  EXPECT_EQ(DelayOf(third.get()), 100);
  // Past the end: the canvas as it stands.
  BitmapPtr beyond(decoder.DecodeNextFrame(0));
  ExpectPixels(beyond.get(), Solid(8, 8, 3, 0, 0), 0, "beyond");
}

TEST_F(Mng, ScaledOnlyWhenTheTargetDiffers) {
  const Animation a = Animations().at(0);
  {
    decoder.SetTargetSize(a.width, a.height);
    Stream stream(Fixture(a.name));
    BitmapPtr b = Decode(stream, GX_PIXEL_RGB888);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(decoder.IsScaled());
    ExpectPixels(b.get(), a.rgb[0], 0, "unscaled");
    decoder.Reset();
  }
  decoder.SetTargetSize(a.width / 2, a.height / 3);
  Stream stream(Fixture(a.name));
  BitmapPtr b = Decode(stream, GX_PIXEL_RGB888);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(decoder.IsScaled());
  EXPECT_EQ(b->Width(), a.width / 2);
  EXPECT_EQ(b->Height(), a.height / 3);
  EXPECT_FALSE(b->ScaledRows());
  int32_t w = 0, h = 0;
  EXPECT_EQ(b->GetSize(&w, &h), GX_OK);
  EXPECT_EQ(w, a.width / 2);
  // Frame 1 of "plain" is one colour: every sampled pixel has it.
  BitmapPtr next(decoder.DecodeNextFrame(0));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Width(), a.width / 2);
  const Bytes& blue = a.rgb[1];
  ExpectPixels(next.get(), Solid(a.width / 2, a.height / 3, blue[0], blue[1], blue[2]), 0, "scaled frame 1");
}

TEST_F(Mng, RestartAndRenderNext) {
  const Animation a = Animations().at(0);
  Stream stream(Fixture(a.name));
  BitmapPtr first = Decode(stream, GX_PIXEL_RGB888);
  ASSERT_NE(first, nullptr);
  // Restart shows frame 1 and the animation still runs.
  EXPECT_TRUE(decoder.Restart());
  BitmapPtr target(new gxBitmap(0));
  ASSERT_EQ(target->Allocate(a.width, a.height, GX_PIXEL_RGB888, GX_ALLOC_LIMITED), GX_OK);
  EXPECT_TRUE(decoder.RenderNext(target.get()));
  ExpectPixels(target.get(), a.rgb[1], 0, "render 1");
  EXPECT_TRUE(decoder.RenderNext(target.get()));
  ExpectPixels(target.get(), a.rgb[2], 0, "render 2");
  // A bitmap of another size is not written.
  BitmapPtr small(new gxBitmap(0));
  ASSERT_EQ(small->Allocate(3, 3, GX_PIXEL_RGB888, GX_ALLOC_LIMITED), GX_OK);
  EXPECT_FALSE(decoder.RenderNext(small.get()));
  EXPECT_FALSE(decoder.RenderNext(nullptr));
}

// ---------------------------------------------------------------- hostile files

struct Hostile {
  const char* name;
  int32_t frames;  // -1: no bitmap
  bool refused;    // an allocation of the library was refused
};

TEST_F(Mng, HostileFilesEndInBoundedTimeAndMemory) {
  // The bound catches a decode that does not end; the sanitizer build on a
  // loaded machine runs the large cases many times slower.
#if defined(CORVANE_SANITIZED)
  const int64_t boundMs = 60000;
#else
  const int64_t boundMs = 10000;
#endif
  const Hostile cases[] = {
      {"endless", 1, false},    // 2^31 - 1 iterations around nothing
      {"zeroloop", 1, false},   // frames of no wait in a loop: all shown in one go
      {"nested", 1, false},     // three such loops nested
      {"termonly", -1, false},  // a repeating TERM over nothing: stopped at its second end
      {"many", 1000, false},    // 5,000 frames of 10 ms: 1,000 are counted
      {"bigmany", 85, false},   // 1023 x 768 frames: 64 Mi pixels in all
      {"hugeobj", -1, true},    // the library's 48 MB object is refused
      {"flood", -1, true},      // over 1 GiB allocated in all: refused from there on
  };
  for (const Hostile& c : cases) {
    Stream stream(Fixture(c.name));
    const auto start = std::chrono::steady_clock::now();
    int32_t frames = 0;
    BitmapPtr b = Decode(stream, GX_PIXEL_RGB565, &frames);
    if (c.frames < 0) {
      EXPECT_EQ(b, nullptr) << c.name;
    } else {
      ASSERT_NE(b, nullptr) << c.name;
      EXPECT_EQ(frames, c.frames) << c.name;
    }
    EXPECT_EQ(decoder.State().refused != 0, c.refused) << c.name;
    // Frames go on within the pass and stop after it.
    for (int32_t k = 1; k < std::min(frames, 5) + 2; ++k) delete decoder.DecodeNextFrame(1);
    EXPECT_LE(decoder.LiveBytes(), GX_MNG_LIVE_LIMIT) << c.name;
    decoder.Reset();
    EXPECT_EQ(gxMngDecoder::LiveBytes(), 0u) << c.name;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, boundMs) << c.name;
  }
}

TEST_F(Mng, LoopCountsReachTheLibraryLowered) {
  Stream stream(Fixture("nested"));
  BitmapPtr b = Decode(stream, GX_PIXEL_RGB888);
  ASSERT_NE(b, nullptr);
  // 1,000 for the outer loop, 1 for each inside it.
  EXPECT_EQ(decoder.LoopPatches(), 3);
  decoder.Reset();
  // Only the maximum is lowered; the library still runs the 3 iterations.
  Stream minmax(Fixture("minmax"));
  int32_t frames = 0;
  BitmapPtr three = Decode(minmax, GX_PIXEL_RGB888, &frames);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(decoder.LoopPatches(), 1);
  decoder.Reset();
  // A loop within the bound is left as it is.
  Stream many(Fixture("many"));
  BitmapPtr b1000 = Decode(many, GX_PIXEL_RGB888, &frames);
  EXPECT_EQ(frames, 1000);
  EXPECT_EQ(decoder.LoopPatches(), 1);
  decoder.Reset();
  Stream one(Fixture("one"));
  BitmapPtr b1 = Decode(one, GX_PIXEL_RGB888);
  EXPECT_EQ(decoder.LoopPatches(), 0);
}

TEST_F(Mng, ShortStreamsAreNeverReadPastTheirLength) {
  const Bytes file = Fixture("delays");
  for (int32_t length : {0, 7, 8, 40, int32_t(file.size()) / 2, int32_t(file.size()) - 13}) {
    Stream stream(file);
    int32_t frames = 0;
    BitmapPtr b(decoder.Decode(stream.s, GX_PIXEL_RGB888, length, &frames));
    // Without MEND the library refuses the file.
    EXPECT_EQ(b, nullptr) << length;
    EXPECT_LE(decoder.State().readPosition, std::max(length, 0)) << length;
    decoder.Reset();
  }
  Stream stream(file);
  EXPECT_EQ(decoder.Decode(nullptr, 0, 100, nullptr), nullptr);
  gxImageSize size = {0, 0};
  EXPECT_EQ(decoder.ReadHeader(nullptr, &size), 0);
}

TEST_F(Mng, RefusedAllocationsFailTheDecodeCleanly) {
  const Bytes file = Fixture("delays");
  int decoded = 0;
  for (int budget = 0; budget < 200; budget += 3) {
    Stream stream(file);
    gx_SetAllocationBudget(budget);
    int32_t frames = 0;
    BitmapPtr b(decoder.Decode(stream.s, GX_PIXEL_RGB888, stream.s->Size(), &frames));
    for (int k = 0; k < 3; ++k) delete decoder.DecodeNextFrame(0);
    gx_SetAllocationBudget(-1);
    if (b) {
      ++decoded;
      EXPECT_GE(frames, 1) << budget;
    }
    decoder.Reset();
    EXPECT_EQ(gxMngDecoder::LiveBytes(), 0u) << budget;
  }
  EXPECT_GT(decoded, 0);
}

}  // namespace
