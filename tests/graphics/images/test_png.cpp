// The PNG decoder on files made by PIL and ImageMagick (tests/graphics/images/
// png_fixtures.py, run once into the build folder): every depth and colour
// type, tRNS, Adam7, the 128-byte prefix, scaled decodes, truncated and
// bit-flipped files, in a started engine whose heap serves the decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxPngDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/graphics/images/still_fixtures.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using still_test::BitmapPtr;
using still_test::PixelWord;
using still_test::ReadFile;
using still_test::Stream;

std::string PngDir() { return CORVANE_IMAGES_FIXTURES "/png"; }

struct Case {
  std::string name;
  int32_t width, height, depth, colorType, interlace, transparent;
};

std::vector<Case> Manifest() {
  std::vector<Case> cases;
  std::ifstream in(PngDir() + "/manifest.txt");
  Case c;
  while (in >> c.name >> c.width >> c.height >> c.depth >> c.colorType >> c.interlace >> c.transparent)
    cases.push_back(c);
  return cases;
}

using still_test::Mul255;
uint32_t Premul(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(a) << 24 | Mul255(r, a) << 16 | Mul255(g, a) << 8 | Mul255(b, a);
}
uint16_t To565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// The word PIL's pixel must give in a bitmap of the format.
uint32_t Expected(const uint8_t* rgba, int32_t format) {
  switch (format) {
    case GX_PIXEL_ARGB8888:
      return Premul(rgba[0], rgba[1], rgba[2], rgba[3]);
    case GX_PIXEL_RGB888:
      return 0xff000000u | static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
    default:
      return To565(rgba[0], rgba[1], rgba[2]);
  }
}

class Png : public engine::EngineTest {
 protected:
  static void SetUpTestSuite() {
    still_test::MakeFixturesOnce("png_fixtures.py", PngDir(), "manifest.txt");
  }
  void SetUp() override {
    engine::EngineTest::SetUp();
    ASSERT_FALSE(Manifest().empty());
  }
  void TearDown() override {
    decoder.Reset();
    engine::EngineTest::TearDown();
  }

  BitmapPtr Decode(const std::vector<uint8_t>& bytes, int32_t format, int32_t* frames = nullptr) {
    Stream stream(bytes);
    int32_t count = -1;
    gxBitmap* b = decoder.Decode(stream.s, format, stream.s->Size(), &count);
    EXPECT_FALSE(decoder.HasLibraryState());
    if (b) {
      EXPECT_EQ(count, 1);
    }
    if (frames) *frames = count;
    return BitmapPtr(b);
  }

  gxPngDecoder decoder;
};

TEST_F(Png, EveryDepthAndColourTypeMatchesPil) {
  const std::vector<uint8_t> prefix(128, 0x5a);
  int checked = 0;
  for (const Case& c : Manifest()) {
    const std::vector<uint8_t> file = ReadFile(PngDir() + "/" + c.name + ".png");
    const std::vector<uint8_t> rgba = ReadFile(PngDir() + "/" + c.name + ".rgba");
    ASSERT_EQ(rgba.size(), static_cast<size_t>(c.width) * c.height * 4) << c.name;
    for (int withPrefix = 0; withPrefix < 2; ++withPrefix) {
      std::vector<uint8_t> bytes = file;
      if (withPrefix) bytes.insert(bytes.begin(), prefix.begin(), prefix.end());
      for (int32_t asked : {0, 1, 2}) {
        BitmapPtr b = Decode(bytes, asked);
        ASSERT_TRUE(b) << c.name << " prefix " << withPrefix << " format " << asked;
        const int32_t want = c.transparent ? GX_PIXEL_ARGB8888 : asked;
        EXPECT_EQ(b->Format(), want) << c.name;
        ASSERT_EQ(b->Width(), c.width);
        ASSERT_EQ(b->Height(), c.height);
        int bad = 0;
        for (int32_t y = 0; y < c.height && bad < 3; ++y)
          for (int32_t x = 0; x < c.width && bad < 3; ++x) {
            const uint32_t got = PixelWord(b.get(), x, y);
            const uint32_t exp = Expected(&rgba[(static_cast<size_t>(y) * c.width + x) * 4], want);
            if (got != exp) {
              ++bad;
              ADD_FAILURE() << c.name << " format " << want << " (" << x << "," << y << ") got " << std::hex << got
                            << " want " << exp;
            }
          }
        decoder.Reset();
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 28 * 6);
}

TEST_F(Png, A64BytePrefixIsNotAccepted) {
  std::vector<uint8_t> bytes = ReadFile(PngDir() + "/rgb8.png");
  bytes.insert(bytes.begin(), 64, 0);
  EXPECT_FALSE(Decode(bytes, 2));
  gxImageSize size = {-1, -1};
  Stream stream(bytes);
  EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 0);
  EXPECT_FALSE(decoder.HasLibraryState());
}

TEST_F(Png, ReadHeaderGivesTheSizeAndGetSizeNothing) {
  for (size_t prefix : {0, 128}) {
    std::vector<uint8_t> bytes = ReadFile(PngDir() + "/big.png");
    bytes.insert(bytes.begin(), prefix, 1);
    Stream stream(bytes);
    stream.s->Seek(MW_SEEK_START, 5);  // where the sniffer left it
    gxImageSize size = {0, 0};
    EXPECT_EQ(decoder.ReadHeader(stream.s, &size), 1) << prefix;
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 200);
    EXPECT_FALSE(decoder.HasLibraryState());
    EXPECT_EQ(decoder.Reset(), GX_OK);
  }
  gxImageSize size = {7, 7};
  EXPECT_EQ(decoder.GetSize(&size), 0);
  EXPECT_EQ(decoder.ReadHeader(nullptr, &size), 0);
}

TEST_F(Png, RowModesAndPublishedPalettes) {
  struct ModeCase {
    const char* name;
    int32_t rowMode, paletteSize, colorCount;
    std::vector<uint32_t> head;  // first palette entries
  } cases[] = {
      {"g1", 1, 2, 2, {0xff000000u, 0xffffffffu}},
      {"g2", 4, 16, 4, {0xff000000u, 0xff555555u, 0xffaaaaaau, 0xffffffffu, 0}},
      {"g4", 4, 16, 16, {0xff000000u, 0xff111111u, 0xff222222u}},
      {"g8", 8, 256, 256, {0xff000000u, 0xff010101u}},
      {"g16", 8, 256, 256, {0xff000000u}},
      {"p4", 4, 16, 16, {}},
      {"p1", 1, 2, 2, {}},
      {"rgb8", 16, 0, 0, {}},
      {"ga8", 16, 0, 0, {}},
  };
  for (const ModeCase& c : cases) {
    BitmapPtr b = Decode(ReadFile(PngDir() + "/" + c.name + ".png"), 2);
    ASSERT_TRUE(b) << c.name;
    EXPECT_EQ(decoder.RowMode(), c.rowMode) << c.name;
    EXPECT_EQ(decoder.PaletteSize(), c.paletteSize) << c.name;
    EXPECT_EQ(decoder.ColorCount(), c.colorCount) << c.name;
    if (c.paletteSize) {
      EXPECT_EQ(gxActivePalette.entries, decoder.Palette()) << c.name;
      EXPECT_EQ(gxActivePalette.count, c.paletteSize) << c.name;
      for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(decoder.Palette()[i], c.head[i]) << c.name << " " << i;
    }
    decoder.Reset();
    EXPECT_EQ(decoder.Palette(), nullptr);
    EXPECT_EQ(gxActivePalette.entries, nullptr);
  }
}

TEST_F(Png, InterlacedTrueColourEqualsItsTwin) {
  BitmapPtr plain = Decode(ReadFile(PngDir() + "/big.png"), 0);
  decoder.Reset();
  BitmapPtr inter = Decode(ReadFile(PngDir() + "/bigi.png"), 0);
  ASSERT_TRUE(plain && inter);
  EXPECT_EQ(decoder.Interlace(), 1);
  EXPECT_EQ(std::memcmp(plain->Pixels(), inter->Pixels(), 300 * 200 * 4), 0);
}

TEST_F(Png, ScaledDecodesWriteThroughTheRowMap) {
  const std::vector<uint8_t> rgb = ReadFile(PngDir() + "/big.rgb");
  for (const char* name : {"big", "bigi"}) {
    for (int32_t format : {0, 1, 2}) {
      decoder.SetTargetSize(150, 100);
      BitmapPtr b = Decode(ReadFile(PngDir() + "/" + name + ".png"), format);
      ASSERT_TRUE(b) << name;
      EXPECT_TRUE(decoder.IsScaled());
      EXPECT_FALSE(b->ScaledRows());  // row maps freed
      ASSERT_EQ(b->Width(), 150);
      ASSERT_EQ(b->Height(), 100);
      for (int32_t y = 0; y < 100; y += 7)
        for (int32_t x = 0; x < 150; x += 3) {
          const uint8_t* s = &rgb[(static_cast<size_t>(2 * y) * 300 + 2 * x) * 3];
          const uint8_t px[4] = {s[0], s[1], s[2], 255};
          ASSERT_EQ(PixelWord(b.get(), x, y), Expected(px, format)) << name << " " << x << "," << y;
        }
      decoder.Reset();
      EXPECT_FALSE(decoder.IsScaled());
    }
  }
  // A palette image at a larger size; the target equal to the image is not scaled.
  decoder.SetTargetSize(74, 46);
  BitmapPtr p = Decode(ReadFile(PngDir() + "/p8t.png"), 2);
  ASSERT_TRUE(p);
  const std::vector<uint8_t> rgba = ReadFile(PngDir() + "/p8t.rgba");
  EXPECT_EQ(p->Format(), GX_PIXEL_ARGB8888);
  for (int32_t y = 0; y < 46; ++y)
    for (int32_t x = 0; x < 74; ++x)
      ASSERT_EQ(PixelWord(p.get(), x, y), Expected(&rgba[(static_cast<size_t>(y / 2) * 37 + x / 2) * 4], 0));
  decoder.Reset();
  decoder.SetTargetSize(37, 23);
  BitmapPtr same = Decode(ReadFile(PngDir() + "/p8.png"), 2);
  ASSERT_TRUE(same);
  EXPECT_FALSE(decoder.IsScaled());
  decoder.Reset();
  // Only one of the two values given: natural size.
  decoder.SetTargetSize(10, 0);
  BitmapPtr natural = Decode(ReadFile(PngDir() + "/p8.png"), 2);
  ASSERT_TRUE(natural);
  EXPECT_EQ(natural->Width(), 37);
}

TEST_F(Png, TruncatedFilesGiveNoBitmap) {
  for (const char* name : {"rgb8", "p8t", "g1", "rgba8i", "g2i"}) {
    const std::vector<uint8_t> file = ReadFile(PngDir() + "/" + std::string(name) + ".png");
    ASSERT_GT(file.size(), 100u);
    // Every cut before the end of the image data (its last bytes are the
    // zlib check and the chunk CRC, which the rows do not need; chunks
    // behind the data are not read).
    size_t dataEnd = 0;
    for (size_t pos = 8; pos + 8 <= file.size();) {
      const size_t len = static_cast<size_t>(file[pos]) << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3];
      if (std::memcmp(&file[pos + 4], "IDAT", 4) == 0) dataEnd = pos + 8 + len;
      pos += 12 + len;
    }
    ASSERT_GT(dataEnd, 40u);
    for (size_t cut = 0; cut + 16 < dataEnd; cut += (cut < 64 ? 1 : 5)) {
      std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
      EXPECT_FALSE(Decode(part, 2)) << name << " cut at " << cut;
      decoder.Reset();
    }
  }
  // An empty stream delivers nothing at all.
  EXPECT_FALSE(Decode({}, 0));
}

TEST_F(Png, BitFlippedFilesNeverCrash) {
  std::mt19937 rng(1234);
  int decoded = 0, refused = 0;
  for (const char* name : {"rgb8", "p4t", "g1i", "rgba16", "p2", "g8t"}) {
    const std::vector<uint8_t> file = ReadFile(PngDir() + "/" + std::string(name) + ".png");
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> bytes = file;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      BitmapPtr b = Decode(bytes, static_cast<int32_t>(rng() % 3));
      if (b) {
        ++decoded;
        EXPECT_GT(b->Width(), 0);
        EXPECT_GT(b->Height(), 0);
      } else {
        ++refused;
      }
      decoder.Reset();
    }
  }
  EXPECT_GT(refused, 0);
}

TEST_F(Png, PaletteImageWithoutPlteFails) {
  std::vector<uint8_t> bytes = ReadFile(PngDir() + "/p8.png");
  // Drop the PLTE chunk (length, type, data, CRC).
  for (size_t pos = 8; pos + 8 <= bytes.size();) {
    const uint32_t len = static_cast<uint32_t>(bytes[pos]) << 24 | bytes[pos + 1] << 16 | bytes[pos + 2] << 8 | bytes[pos + 3];
    if (std::memcmp(&bytes[pos + 4], "PLTE", 4) == 0) {
      bytes.erase(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + 12 + len));
      break;
    }
    pos += 12 + len;
  }
  EXPECT_FALSE(Decode(bytes, 2));
}

TEST_F(Png, TheServiceHandsOutOneSharedPngDecoder) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  ASSERT_NE(service, nullptr);
  auto* shared = static_cast<gxImageDecoder*>(service->GetDecoder(GX_SERVICE_PNG));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(service->GetDecoder(GX_SERVICE_PNG), shared);
  EXPECT_NE(dynamic_cast<gxPngDecoder*>(shared), nullptr);
  EXPECT_EQ(shared->Users(), 1);
  Stream stream(ReadFile(PngDir() + "/rgba8.png"));
  int32_t count = 0;
  shared->SetOutputFormat(0);
  BitmapPtr b(shared->DecodeFrame(stream.s, 2, stream.s->Size(), &count, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(b->Format(), GX_PIXEL_ARGB8888);
  EXPECT_EQ(shared->DecodeFrame(stream.s, 2, stream.s->Size(), &count, 1), nullptr);
  EXPECT_EQ(shared->DecodeNextFrame(0), nullptr);
  EXPECT_EQ(shared->Reset(), GX_OK);
}

}  // namespace
