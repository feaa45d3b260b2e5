// What the decoders' tests share: fixture files made once into the build
// folder by a script of tests/graphics/images (still_fixtures.py for JPEG, BMP and
// WBMP), a memory
// stream over bytes, owned bitmaps, pixels as comparable words and a PNM
// reader for djpeg's and ImageMagick's reference decodes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/common/net/engine_fixture.h"

namespace still_test {

inline std::string FixtureDir(const std::string& kind) { return CORVANE_IMAGES_FIXTURES "/still/" + kind; }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a fixture script once into its folder: one test process makes the
// files under the lock, the others wait for it and find `marker`, which the
// script writes last.
inline void MakeFixturesOnce(const std::string& script, const std::string& dir, const std::string& marker) {
  if (!ReadFile(dir + "/" + marker).empty()) return;
  const std::string cmd = "mkdir -p " + dir + " && /usr/bin/flock " + dir + ".lock sh -c 'test -s " + dir + "/" +
                          marker + " || /usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/graphics/images/" + script + " " + dir +
                          " > /dev/null'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The JPEG, BMP and WBMP fixtures.
inline void EnsureFixtures() { MakeFixturesOnce("still_fixtures.py", CORVANE_IMAGES_FIXTURES "/still", "done"); }

// A memory stream over a copy of the bytes (one reference, released at the end).
struct Stream {
  explicit Stream(const std::vector<uint8_t>& bytes) : data(bytes) {
    s = mw_NewMemoryStream();
    s->AddRef();
    if (!data.empty()) s->Attach(data.data(), static_cast<int32_t>(data.size()));
  }
  ~Stream() { s->Release(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  std::vector<uint8_t> data;
  mwMemoryStream* s;
};

struct BitmapDeleter {
  void operator()(gxBitmap* b) const { delete b; }
};
using BitmapPtr = std::unique_ptr<gxBitmap, BitmapDeleter>;

// Pixel (x, y): format 0 the ARGB word, format 1 0xff000000 | red, green,
// blue, format 2 the RGB565 value.
// A colour channel premultiplied by an alpha, both 0-255, rounded.
inline uint32_t Mul255(uint32_t c, uint32_t a) { return (2 * c * a + 255) / 510; }

inline uint32_t PixelWord(const gxBitmap* b, int32_t x, int32_t y) {
  const uint8_t* p = b->Pixels() + (static_cast<size_t>(y) * b->Width() + x) * b->BytesPerPixel();
  switch (b->Format()) {
    case GX_PIXEL_ARGB8888: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case GX_PIXEL_RGB888:
      return 0xff000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    default: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
  }
}

// The word an opaque colour gives in a bitmap of the format (the 565 rule
// (r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3).
inline uint32_t OpaqueWord(uint32_t r, uint32_t g, uint32_t b, int32_t format) {
  if (format == GX_PIXEL_RGB565) return (r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3;
  return 0xff000000u | r << 16 | g << 8 | b;
}

// A binary PGM (P5) or PPM (P6) of 8-bit samples, as RGB triples.
struct Pnm {
  int32_t width = 0, height = 0;
  bool grey = false;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline Pnm ReadPnm(const std::string& path) {
  Pnm out;
  const std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return out;
  out.grey = bytes[1] == '5';
  size_t pos = 2;
  int32_t fields[3] = {0, 0, 0};
  for (int f = 0; f < 3; ++f) {
    while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
      if (bytes[pos] == '#')
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      else
        ++pos;
    }
    while (pos < bytes.size() && std::isdigit(bytes[pos])) fields[f] = fields[f] * 10 + (bytes[pos++] - '0');
  }
  ++pos;  // the one whitespace byte after the maximum
  const size_t channels = out.grey ? 1 : 3;
  const size_t n = static_cast<size_t>(fields[0]) * fields[1];
  if (fields[2] != 255 || bytes.size() < pos + n * channels) return out;
  out.width = fields[0];
  out.height = fields[1];
  out.rgb.resize(n * 3);
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) out.rgb[i * 3 + c] = bytes[pos + i * channels + (out.grey ? 0 : c)];
  return out;
}

// The rows of a kind's manifest.txt, each read by Case's operator>>.
template <class Case>
std::vector<Case> ReadManifest(const std::string& kind) {
  std::vector<Case> cases;
  std::ifstream in(FixtureDir(kind) + "/manifest.txt");
  Case c;
  while (in >> c) cases.push_back(c);
  return cases;
}

// A started engine per test, the fixtures and one decoder, reset after
// every test.
template <class Decoder>
class DecoderTest : public engine::EngineTest {
 protected:
  static void SetUpTestSuite() { EnsureFixtures(); }
  void TearDown() override {
    decoder.Reset();
    engine::EngineTest::TearDown();
  }

  // Decode over a stream of the bytes; a bitmap comes with a frame count of 1.
  BitmapPtr Decode(const std::vector<uint8_t>& bytes, int32_t format) {
    Stream stream(bytes);
    int32_t count = -1;
    gxBitmap* b = decoder.Decode(stream.s, format, stream.s->Size(), &count);
    if (b) {
      EXPECT_EQ(count, 1);
    }
    return BitmapPtr(b);
  }

  Decoder decoder;
};

}  // namespace still_test
