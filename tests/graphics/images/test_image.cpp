// The image object: loading from a storage file and from memory (the
// 20-byte minimum, the pixel limit in 64 bits), decoding at the first draw,
// PNGs made by PIL decoded to the pixels PIL reads, truncated data, the
// observer protocol, frames and delays, rotated sizes, encoded-data queries,
// built images (pixels, empty, off-screen, scrolling) and the sample factor
// in draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/fwIStorageFile.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "graphics/images/gxImageSniff.h"
#include "graphics/images/gxImageSource.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphics.h"
#include "graphics/service/gxSurface.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwTimer.h"
#include "tests/graphics/images/test_source_decoder.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A PNG made by PIL: `script` builds the image `im` (PIL's Image is in
// scope); the file's bytes, and the RGBA pixels PIL reads back from it.
struct PilImage {
  Bytes file;
  Bytes rgba;  // width x height x 4
  // Both stay 0 when PIL could not build the image, so an assertion on w also tells whether the
  // script ran.
  int w = 0, h = 0;
};

// Writes a Python script into a fresh temporary directory, runs it and reads back the three files
// it leaves: the PNG, its RGBA pixels and its size. `script` is pasted unindented between the
// import and the save, so it has to be top-level Python that ends with `im` set.
PilImage MakePng(const std::string& script) {
  PilImage out;
  // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/corvane-img-XXXXXX";
  if (!mkdtemp(dir)) return out;
  std::string base = dir;
  std::string py = base + "/make.py";
  {
    // The enclosing braces close the stream, which flushes the script to disk before Python is
    // started on it.
    std::ofstream f(py);
    // The reference pixels come from reopening the saved PNG, not from `im`, so they reflect what
    // the file holds. The conversion to RGBA gives images without alpha an alpha of 255, and
    // Expected565 can then treat both kinds alike.
    f << "from PIL import Image\n"
      << script << "\n"
      << "im.save('" << base << "/a.png')\n"
      << "back = Image.open('" << base << "/a.png').convert('RGBA')\n"
      << "open('" << base << "/a.rgba', 'wb').write(back.tobytes())\n"
      << "open('" << base << "/a.size', 'w').write('%d %d' % back.size)\n";
  }
  std::string cmd = "/usr/bin/python3 " + py;
  // A non-zero exit leaves the vectors empty and w and h at 0, the same result as a failed
  // mkdtemp.
  if (std::system(cmd.c_str()) != 0) return out;
  // Read whole: the pixels of the large pictures run to tens of megabytes.
  auto slurp = [](const std::string& p) {
    // Opening at the end makes tellg the file's size; the seek back to 0 is needed before the
    // read. A file that cannot be opened gives an empty vector.
    std::ifstream f(p, std::ios::binary | std::ios::ate);
    Bytes bytes(f ? size_t(f.tellg()) : 0);
    f.seekg(0);
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
  };
  out.file = slurp(base + "/a.png");
  out.rgba = slurp(base + "/a.rgba");
  std::ifstream s(base + "/a.size");
  s >> out.w >> out.h;
  // The directory may go only now, after the three result files have been read.
  std::system(("rm -rf " + base).c_str());
  return out;
}

// The 565 value of a PIL pixel as the decoder writes it: premultiplied by
// its alpha ((t + (t >> 8)) >> 8, t = c a + 128), then 5-6-5.
uint16_t Expected565(const uint8_t* p) {
  // Rounded division by 255 without a divide. For c = 200 and a = 128, t is 25728 and (25728 +
  // 100) >> 8 is 100, where 200 x 128 / 255 is about 100.4.
  auto pre = [](uint32_t c, uint32_t a) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  uint32_t a = p[3];
  uint32_t r = a == 255 ? p[0] : pre(p[0], a), g = a == 255 ? p[1] : pre(p[1], a), b = a == 255 ? p[2] : pre(p[2], a);
  // Red keeps its top five bits, green its top six and blue its top five. The opaque pixel (10,
  // 20, 30) gives 0x0800 | 0x00A0 | 0x0003 = 0x08A3.
  return uint16_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3);
}

// A storage file over bytes, the image's data source.
class MemoryFile : public fwRefCounted<IStorageFile> {
 public:
  // The file holds its own bytes, so the vector it was made from may change or go away afterwards.
  explicit MemoryFile(Bytes data) : data_(std::move(data)) {}
  // Set by a test to make GetSize fail while the data itself is still there to read.
  bool failSize = false;
  // Close only counts and leaves the object usable, so a test that holds a reference can look at
  // the count after the image has gone.
  int closes = 0;
  fwResult Open(const char*, uint32_t) override { return MW_OK; }
  fwResult Read(void* buffer, int32_t size, int32_t* count) override {
    // A read past the end is shortened, not refused: asking for 20 bytes of a 19-byte file gives a
    // count of 19 and MW_OK, and at the end the count is 0. The caller learns of a short file from
    // the count alone. A negative size counts as 0.
    int32_t n = std::max(0, std::min<int32_t>(size, int32_t(data_.size()) - pos_));
    if (n > 0) std::memcpy(buffer, data_.data() + pos_, size_t(n));
    pos_ += n;
    if (count) *count = n;
    return MW_OK;
  }
  fwResult Write(const void*, int32_t, int32_t*) override { return MW_FAIL; }
  fwResult GetSize(int32_t* size) override {
    // The output is left untouched on failure, so a caller cannot take a size from it.
    if (failSize) return MW_FAIL;
    *size = int32_t(data_.size());
    return MW_OK;
  }
  fwResult Seek(int32_t origin, int32_t offset) override {
    // The sum is made in 64 bits so that a large offset cannot wrap past the range check. An
    // origin other than the first two counts from the end.
    int64_t base = origin == STG_SEEK_SET ? 0 : origin == STG_SEEK_CUR ? pos_ : int64_t(data_.size());
    int64_t p = base + offset;
    // Seeking exactly to the end is allowed, and the next read then returns 0 bytes. A refused
    // seek keeps the old position.
    if (p < 0 || p > int64_t(data_.size())) return MW_FAIL;
    pos_ = int32_t(p);
    return MW_OK;
  }
  fwResult Tell(int32_t* position) override {
    *position = pos_;
    return MW_OK;
  }
  fwResult Close() override {
    ++closes;
    return MW_OK;
  }
  fwResult StreamControl(uintptr_t) override { return MW_FAIL; }

 private:
  Bytes data_;
  int32_t pos_ = 0;
};

// An observer that counts its calls and answers what it is told.
struct Observer {
  // The callback is a plain function without an object, so its record has to be static. It
  // therefore outlives a test, and SetUp clears it through Clear.
  static inline int calls = 0;
  static inline uintptr_t lastKey = 0;
  static inline int32_t lastEvent = 0;
  static inline fwResult answer = MW_OK;
  static fwResult Callback(uintptr_t key, int32_t event) {
    ++calls;
    lastKey = key;
    lastEvent = event;
    // The image sees this as the observer's verdict; a test sets `answer` to MW_FAIL to hold a
    // decode back.
    return answer;
  }
  // A second callback that leaves the counters alone, so that `calls` counts just the entries
  // registered with Callback.
  static fwResult Other(uintptr_t, int32_t) { return MW_OK; }
  static void Clear() {
    calls = 0;
    lastKey = 0;
    lastEvent = 0;
    answer = MW_OK;
  }
};

// A companion that counts stops.
class Companion : public ITimer {
 public:
  // Stop is the one timer call that leaves a trace; the others just answer MW_OK.
  int stops = 0;
  fwResult Start(uint32_t, mwTimerCallback, void*, uint8_t, uintptr_t) override { return MW_OK; }
  fwResult Stop() override {
    ++stops;
    return MW_OK;
  }
  fwResult Reserved8() override { return MW_OK; }
  fwResult Reserved9() override { return MW_OK; }
  fwResult Reserved10() override { return MW_OK; }
};

// Gives each test a new gxImage on top of the engine fixture, with one reference that the fixture
// owns. A test may release the image itself if it then sets image_ to null.
class Image : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    image_ = gxImage::New();
    ASSERT_NE(image_, nullptr);
    // This is the reference that TearDown gives back.
    image_->AddRef();
    Observer::Clear();
  }
  void TearDown() override {
    // The image may already be gone: LargerPngThroughTheStreamReader releases it early to watch
    // the source being closed.
    if (image_) image_->Release();
    image_ = nullptr;
    // Tests install a scripted decoder that lives on their own stack. It has ended by now, so its
    // address must leave the table before another test loads a GIF.
    gx_InstallDecoder(GX_FORMAT_GIF, nullptr);
    engine::EngineTest::TearDown();
  }
  // A 16-bit target of w x h filled white, and a context over it.
  gxSurface* Target(int32_t w, int32_t h) {
    // The caller owns the surface and deletes it.
    gxSurface* s = gxSurface::gxSurfaceOffscreen(w, h);
    EXPECT_NE(s, nullptr);
    return s;
  }
  static uint16_t At(gxBitmap* b, int32_t x, int32_t y) {
    // Valid for 16-bit bitmaps whose rows follow each other without padding: in a bitmap 5 wide,
    // (2, 1) is element 7.
    return reinterpret_cast<const uint16_t*>(b->Pixels())[size_t(y) * size_t(b->Width()) + size_t(x)];
  }

  gxImage* image_ = nullptr;
};

TEST_F(Image, ClassIdAndInterfaces) {
  void* out = nullptr;
  EXPECT_EQ(image_->QueryInterface(CLSID_IMAGE, &out), MW_OK);
  EXPECT_EQ(out, image_);
  EXPECT_EQ(image_->QueryInterface(IID_IMAGE_BASE, &out), MW_OK);
  EXPECT_EQ(out, image_);
  // An id the image does not know also has to clear the output, which still holds the pointer from
  // the query before.
  EXPECT_EQ(image_->QueryInterface(4111, &out), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(out, nullptr);
  // The middleware's factory hands out image objects for 4110.
  IBase* made = E().Create<IBase>(CLSID_IMAGE);
  ASSERT_NE(made, nullptr);
  // The cast checks the concrete class, since the factory returns no more than an IBase.
  EXPECT_NE(dynamic_cast<gxImage*>(made), nullptr);
  made->Release();
}

TEST_F(Image, LoadFileRefusals) {
  struct Case {
    Bytes data;
    bool failSize;
    fwResult expected;
  };
  // The eight signature bytes are whole, so this file is refused for its length and not for its
  // type.
  Bytes png19 = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png19.resize(19, 0);
  Bytes html(40, 'x');
  const Case cases[] = {
      {png19, false, GX_E_IMAGE_DECODE_FAIL},         // 19 bytes: fewer than 20 read
      {html, false, GX_E_IMAGE_DECODE_FAIL},          // no image type
      {Bytes(), false, GX_E_IMAGE_INVALID_PATH},      // size 0
      {html, true, GX_E_IMAGE_INVALID_PATH},          // the size cannot be read
  };
  // One image takes the refused loads in turn, so a refusal also must not spoil the next load.
  for (const Case& c : cases) {
    auto* file = new MemoryFile(c.data);
    // The test's own reference keeps the file alive across LoadFile, whatever the image does with
    // its own.
    file->AddRef();
    file->failSize = c.failSize;
    EXPECT_EQ(image_->LoadFile(file), c.expected) << c.data.size();
    file->Release();
  }
  // A null file is accepted as nothing to load, and no bitmap appears.
  EXPECT_EQ(image_->LoadFile(nullptr), MW_OK);
  EXPECT_EQ(image_->Bitmap(), nullptr);
}

TEST_F(Image, PngFromAFileDecodesAtTheFirstDraw) {
  PilImage png = MakePng(
      "im = Image.new('RGB', (7, 5))\n"
      "im.putdata([((x * 37) % 256, (y * 51) % 256, (x * y * 13) % 256) for y in range(5) for x in range(7)])");
  // Stops here if PIL did not run; the pixel comparison below would otherwise index an empty
  // vector.
  ASSERT_EQ(png.w, 7);
  auto* file = new MemoryFile(png.file);
  file->AddRef();
  ASSERT_EQ(image_->LoadFile(file), MW_OK);
  EXPECT_EQ(image_->SniffedType(), 6);
  EXPECT_EQ(image_->NaturalSize(), fwSize(7, 5));
  EXPECT_EQ(image_->RequestedSize(), fwSize(7, 5));
  EXPECT_EQ(image_->Bitmap(), nullptr);  // nothing decoded at load
  int32_t type = -1;
  // The type was sniffed at load, yet this query fails until there is a decoded bitmap. It still
  // writes its output, turning the -1 into 0.
  EXPECT_EQ(image_->GetImageType(&type), MW_FAIL);
  EXPECT_EQ(type, 0);

  gxSurface* target = Target(10, 8);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(target), GX_OK);
  fwPoint at(2, 1);
  fwSize size(7, 5);
  // The first draw is what triggers the decode. The size equals the natural 7 x 5, so nothing is
  // scaled and the target can be compared pixel by pixel.
  EXPECT_EQ(image_->DrawFrame(&g, &at, &size, nullptr, nullptr, 0, 0), MW_OK);
  ASSERT_NE(image_->Bitmap(), nullptr);
  EXPECT_EQ(image_->GetImageType(&type), MW_OK);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(image_->DrawCount(), 1);
  gxBitmap* b = image_->Bitmap();
  // An opaque PNG decodes to 16 bits, the layout that At and Expected565 assume.
  ASSERT_EQ(b->Format(), GX_PIXEL_RGB565);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      uint16_t want = Expected565(&png.rgba[size_t(y * 7 + x) * 4]);
      EXPECT_EQ(At(b, x, y), want) << x << "," << y;
      // The draw position (2, 1) shifts each image pixel by that much in the target.
      EXPECT_EQ(At(target, x + 2, y + 1), want) << "drawn " << x << "," << y;
    }
  EXPECT_EQ(At(target, 0, 0), 0xFFFF);  // outside the image: still white
  delete target;
  file->Release();
}

// A file larger than the stream reader's 500-byte buffer: the decoder's
// reads run past it into the file.
TEST_F(Image, LargerPngThroughTheStreamReader) {
  // Random pixels hardly compress, which keeps the file large; the fixed seed makes each run use
  // the same picture.
  PilImage png = MakePng(
      "import random\n"
      "random.seed(7)\n"
      "im = Image.new('RGB', (64, 48))\n"
      "im.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for i in range(64 * 48)])");
  ASSERT_EQ(png.w, 64);
  // Guards the point of the test: a file that fitted the reader's buffer would not exercise the
  // refill.
  ASSERT_GT(png.file.size(), 2000u);
  auto* file = new MemoryFile(png.file);
  file->AddRef();
  ASSERT_EQ(image_->LoadFile(file), MW_OK);
  ASSERT_EQ(image_->Decode(0), MW_OK);
  gxBitmap* b = image_->Bitmap();
  ASSERT_NE(b, nullptr);
  // Mismatches are added up so that a broken decode gives one failure and not up to 3072 messages.
  int wrong = 0;
  for (int i = 0; i < 64 * 48; ++i)
    wrong += reinterpret_cast<const uint16_t*>(b->Pixels())[i] != Expected565(&png.rgba[size_t(i) * 4]);
  EXPECT_EQ(wrong, 0);
  // Released here, ahead of TearDown, so that closing the source can be observed. The null keeps
  // TearDown from releasing it again.
  image_->Release();
  image_ = nullptr;
  EXPECT_GE(file->closes, 1);  // the reader closes its source
  file->Release();
}

TEST_F(Image, PngWithAlphaFromMemory) {
  // Alpha runs 0, 50, 100, 150, 200, 250 along a row, so the first column is fully clear and the
  // rest partly transparent.
  PilImage png = MakePng(
      "im = Image.new('RGBA', (6, 4))\n"
      "im.putdata([(200, 100 + x * 20, y * 60, (x * 50) % 256) for y in range(4) for x in range(6)])");
  ASSERT_EQ(png.w, 6);
  ASSERT_EQ(image_->LoadMemory(png.file.data(), int32_t(png.file.size()), 0), MW_OK);
  EXPECT_EQ(image_->Decode(0), MW_OK);
  gxBitmap* b = image_->Bitmap();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Format(), GX_PIXEL_ARGB8888);  // transparency: premultiplied ARGB
  for (int i = 0; i < 24; ++i) {
    const uint8_t* p = &png.rgba[size_t(i) * 4];
    uint32_t a = p[3];
    auto pre = [a](uint32_t c) {
      uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    // Traced for x = 1, y = 1: (200, 120, 60) with alpha 50 becomes 39, 24 and 12, so the word is
    // 0x3227180C.
    uint32_t want = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    if (a == 255) want = a << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(b->Pixels())[i], want) << i;
  }
  uint8_t depth = 0;
  EXPECT_EQ(image_->GetBitDepth(&depth), FW_OK);
  // The depth follows the decoded bitmap, so a PNG with transparency reports 32.
  EXPECT_EQ(depth, 32);
}

TEST_F(Image, TheLoadOptionIsKeptAndNamesTheDecodeSize) {
  PilImage png = MakePng("im = Image.new('RGB', (8, 6), (10, 20, 30))");
  // The load option is the address of this size passed as an integer, so `half` has to stay alive
  // while the image may read it. Here it lasts through load and decode.
  const fwSize half(4, 3);
  ASSERT_EQ(image_->LoadMemory(png.file.data(), int32_t(png.file.size()), reinterpret_cast<uintptr_t>(&half)), MW_OK);
  EXPECT_EQ(image_->LoadOption(), reinterpret_cast<uintptr_t>(&half));
  fwSize size;
  ASSERT_EQ(image_->GetSize(&size), MW_OK);
  // The asked size is already reported before anything has been decoded.
  EXPECT_EQ(size, half);
  ASSERT_EQ(image_->Decode(0), MW_OK);
  ASSERT_NE(image_->Bitmap(), nullptr);
  EXPECT_EQ(image_->Bitmap()->Width(), 4);
  EXPECT_EQ(image_->Bitmap()->Height(), 3);

  // Option 0 keeps the size asked before; a new image decodes at its own.
  gxImage* other = gxImage::New();
  other->AddRef();
  ASSERT_EQ(other->LoadMemory(png.file.data(), int32_t(png.file.size()), 0), MW_OK);
  EXPECT_EQ(other->LoadOption(), 0u);
  ASSERT_EQ(other->Decode(0), MW_OK);
  ASSERT_NE(other->Bitmap(), nullptr);
  EXPECT_EQ(other->Bitmap()->Width(), 8);
  other->Release();
}

TEST_F(Image, PixelLimitComparedInSixtyFourBits) {
  struct Case {
    int w, h;
    fwResult expected;
  };
  // 2048 x 1536 and 1024 x 3072 are both 3145728 pixels and are accepted, so the limit applies to
  // the product and not to a side. One more row, 2048 x 1537, makes 3147776 and is refused.
  const Case cases[] = {{2048, 1536, MW_OK}, {2000, 2000, GX_E_IMAGE_DECODE_FAIL}, {1024, 3072, MW_OK},
                        {2048, 1537, GX_E_IMAGE_DECODE_FAIL}};
  for (const Case& c : cases) {
    // Only the header is read at load; nothing is decoded.
    PilImage png = MakePng("im = Image.new('L', (" + std::to_string(c.w) + ", " + std::to_string(c.h) + "))");
    // The signature and the IHDR chunk take 33 bytes (8 + 25), so a longer file holds at least the
    // whole header.
    ASSERT_GT(png.file.size(), 33u);
    const Bytes& head = png.file;
    gxImage* img = gxImage::New();
    img->AddRef();
    EXPECT_EQ(img->LoadMemory(head.data(), int32_t(head.size()), 0), c.expected) << c.w << "x" << c.h;
    if (c.expected == MW_OK) {
      EXPECT_EQ(img->NaturalSize(), fwSize(c.w, c.h));
      EXPECT_EQ(img->Bitmap(), nullptr);
    }
    img->Release();
  }
}

// A header whose width x height wraps to a small 32-bit product is refused.
TEST_F(Image, WrappingProductsAreRefused) {
  images_test::ScriptedDecoder d;
  gx_InstallDecoder(GX_FORMAT_GIF, &d);
  // In 32 bits, 65536 x 65537 wraps to 65536 and 0x10000 squared to 0, both far below the limit.
  // The negative pairs cover a product that is positive again (4000000) and one below zero, which
  // a plain upper bound would let through.
  const int32_t sizes[][2] = {{65536, 65537}, {0x10000, 0x10000}, {-2, -2000000}, {-1, 5}};
  for (auto& s : sizes) {
    // The size comes from the scripted decoder, so the same GIF bytes serve for each case.
    d.screenW = s[0], d.screenH = s[1];
    Bytes gif = images_test::GifBytes();
    EXPECT_EQ(image_->LoadMemory(gif.data(), int32_t(gif.size()), 0), GX_E_IMAGE_DECODE_FAIL) << s[0] << "x" << s[1];
  }
}

TEST_F(Image, TruncatedAndCorruptPngsFailCleanly) {
  PilImage png = MakePng(
      "im = Image.new('RGB', (40, 30))\n"
      "im.putdata([((x * 7) % 256, (y * 9) % 256, (x + y) % 256) for y in range(30) for x in range(40)])");
  ASSERT_GT(png.file.size(), 100u);
  // Cut points: in IHDR, just after it, in IDAT, before IEND.
  const size_t cuts[] = {20, 30, 40, 60, png.file.size() / 2, png.file.size() - 13};
  // The first cut leaves exactly the 20 bytes that a load needs. The last removes the 12-byte IEND
  // chunk and one byte of the chunk before it.
  for (size_t cut : cuts) {
    Bytes part(png.file.begin(), png.file.begin() + long(cut));
    gxImage* img = gxImage::New();
    img->AddRef();
    fwResult loaded = img->LoadMemory(part.data(), int32_t(part.size()), 0);
    // Whether a cut file loads is left open, since the load needs no more than the header. What is
    // checked is how a decode after it ends.
    if (fw_Succeeded(loaded)) {
      fwResult decoded = img->Decode(0);
      // A decoder may keep the rows it got or give up; any other result code is an error.
      EXPECT_TRUE(decoded == MW_OK || decoded == GX_E_IMAGE_DECODE_FAIL) << cut;
      if (decoded != MW_OK) {
        // A failed decode must not leave a partly filled bitmap behind.
        EXPECT_EQ(img->Bitmap(), nullptr);
      }
    }
    img->Release();
  }
  // Flipped bytes through the whole file.
  for (size_t i = 8; i < png.file.size(); i += 7) {
    // Starting at byte 8 keeps the signature whole, so the damage gets past the type check to the
    // PNG decoder. XOR with a non-zero value guarantees that the byte really changes.
    Bytes bad = png.file;
    bad[i] ^= 0x5A;
    gxImage* img = gxImage::New();
    img->AddRef();
    // No result is expected here; the loop passes if each damaged file is handled without a crash.
    if (fw_Succeeded(img->LoadMemory(bad.data(), int32_t(bad.size()), 0))) img->Decode(0);
    img->Release();
  }
}

TEST_F(Image, ObserversAreToldAndCanHoldTheDecodeBack) {
  PilImage png = MakePng("im = Image.new('RGB', (3, 3), (10, 20, 30))");
  ASSERT_EQ(image_->LoadMemory(png.file.data(), int32_t(png.file.size()), 0), MW_OK);
  // The key identifies the entry: 77 and 78 register two observers, and later calls with the same
  // key act on the same entry.
  EXPECT_EQ(image_->SetObserver(&Observer::Callback, 77), MW_OK);
  EXPECT_EQ(image_->SetObserver(&Observer::Other, 78), MW_OK);
  EXPECT_EQ(image_->ObserverCount(), 2u);
  EXPECT_FALSE(image_->IsCurrent());
  EXPECT_EQ(image_->Decode(0), MW_OK);
  // One call in total for the IsCurrent and the Decode above.
  EXPECT_EQ(Observer::calls, 1);
  EXPECT_EQ(Observer::lastKey, 77u);
  EXPECT_EQ(Observer::lastEvent, 1);
  // Current: no decode and no call.
  EXPECT_TRUE(image_->IsCurrent());
  EXPECT_EQ(image_->Decode(0), MW_OK);
  EXPECT_EQ(Observer::calls, 1);

  // Replacing and removing entries; the last one out stops the companion.
  auto* companion = new Companion();
  // This reference is the test's, so the stop count can still be read after the image has dropped
  // the companion.
  companion->AddRef();
  image_->AttachCompanion(companion);
  // A known key replaces the callback in place, which leaves the count at 2.
  EXPECT_EQ(image_->SetObserver(&Observer::Other, 77), MW_OK);
  EXPECT_EQ(image_->ObserverCount(), 2u);
  // A null callback removes the entry with that key.
  EXPECT_EQ(image_->SetObserver(nullptr, 77), MW_OK);
  EXPECT_EQ(image_->ObserverCount(), 1u);
  // Observer 78 is still registered, so the companion must keep running.
  EXPECT_EQ(companion->stops, 0);
  EXPECT_EQ(image_->SetObserver(nullptr, 999), MW_OK);  // unknown key: nothing
  EXPECT_EQ(image_->SetObserver(nullptr, 78), MW_OK);
  EXPECT_EQ(image_->ObserverCount(), 0u);
  EXPECT_EQ(companion->stops, 1);
  EXPECT_EQ(companion->RefCount(), 1);  // the image let its reference go
  companion->Release();
}

TEST_F(Image, AFailingObserverKeepsAnImageFromDecodingAgain) {
  images_test::ScriptedDecoder d;
  gx_InstallDecoder(GX_FORMAT_GIF, &d);
  d.screenW = 4, d.screenH = 4;
  // The second frame has just 2 rows, which makes a later height comparison with the first one
  // fail.
  d.frames = {{0, 0, 4, 4, 1, 0, 2, 0xFFFF0000u}, {0, 0, 4, 2, 1, 0, 2, 0xFF00FF00u}};
  Bytes gif = images_test::GifBytes();
  ASSERT_EQ(image_->LoadMemory(gif.data(), int32_t(gif.size()), 0), MW_OK);
  ASSERT_EQ(image_->Decode(0), MW_OK);
  image_->SetObserver(&Observer::Callback, 5);
  // Frame 1 (2 rows) is current now: its height differs from the decoded 4.
  ASSERT_EQ(image_->AdvanceFrame(1, 0), MW_OK);
  // Taken after AdvanceFrame, so that the comparison below sees just the decodes that Decode(0)
  // causes.
  int decodes = d.decodes;
  Observer::calls = 0;
  Observer::answer = MW_FAIL;
  // The heights differ, so the image would count as out of date; the observer is asked and its
  // failure makes the image count as current.
  EXPECT_TRUE(image_->IsCurrent());
  EXPECT_EQ(Observer::calls, 1);
  EXPECT_EQ(image_->Decode(0), MW_OK);
  // Decode reports success without running the decoder, because the image passed for current.
  EXPECT_EQ(d.decodes, decodes);
  Observer::answer = MW_OK;
  // With the observer agreeing again, the height difference decides and the image is out of date.
  EXPECT_FALSE(image_->IsCurrent());
}

TEST_F(Image, FramesDelaysAndIndices) {
  images_test::ScriptedDecoder d;
  gx_InstallDecoder(GX_FORMAT_GIF, &d);
  d.screenW = 4, d.screenH = 4;
  // The sixth value is the delay: 0, 500 and 150 come back as 200, 500 and 200, so the short ones
  // are raised and 500 is kept.
  d.frames = {{0, 0, 4, 4, 1, 0, 2, 0xFFFF0000u}, {0, 0, 4, 4, 1, 500, 2, 0xFF00FF00u},
              {0, 0, 4, 4, 1, 150, 2, 0xFF0000FFu}};
  Bytes gif = images_test::GifBytes();
  EXPECT_EQ(image_->NextFrameIndex(), FW_FAIL);  // no source yet
  ASSERT_EQ(image_->LoadMemory(gif.data(), int32_t(gif.size()), 0), MW_OK);
  EXPECT_EQ(image_->SniffedType(), 3);
  int32_t count = 0;
  EXPECT_EQ(image_->GetFrameCount(&count), FW_OK);
  EXPECT_EQ(count, 3);
  uint8_t animated = 0;
  EXPECT_EQ(image_->IsAnimated(&animated), MW_OK);
  EXPECT_EQ(animated, 1);
  int32_t ms = 0;
  EXPECT_EQ(image_->GetFrameDelay(0, &ms), FW_OK);
  EXPECT_EQ(ms, 200);  // 0 ms becomes 200
  EXPECT_EQ(image_->GetFrameDelay(1, &ms), FW_FAIL);  // not decoded yet
  // A failed query leaves the caller's value alone.
  EXPECT_EQ(ms, 200);
  EXPECT_EQ(image_->GetFrameDelay(7, &ms), FW_FAIL);
  // NextFrameIndex goes 0, 1, 2, 0; each draw composes the frame shown.
  gxSurface* target = Target(4, 4);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(target), GX_OK);
  fwPoint at(0, 0);
  fwSize size(4, 4);
  const uint16_t colours[] = {0xF800, 0x07E0, 0x001F};
  const int32_t delays[] = {200, 500, 200};
  // Four steps over three frames show 0, 1, 2 and 0 again, so the wrap is drawn too. The advance
  // after the fourth step leaves index 1.
  for (int step = 0; step < 4; ++step) {
    int32_t index = image_->FrameIndex();
    EXPECT_EQ(index, step % 3);
    EXPECT_EQ(image_->DrawFrame(&g, &at, &size, nullptr, nullptr, 0, 0), GX_OK);
    EXPECT_EQ(At(target, 1, 1), colours[index]) << step;
    // The draw has just decoded this frame, so its delay can be answered; for frame 1 the same
    // query failed before the loop.
    EXPECT_EQ(image_->GetFrameDelay(index, &ms), FW_OK);
    EXPECT_EQ(ms, delays[index]);
    EXPECT_EQ(image_->NextFrameIndex(), FW_OK);
  }
  EXPECT_EQ(image_->FrameIndex(), 1);
  EXPECT_EQ(image_->SetFrameIndex(2), FW_OK);
  EXPECT_EQ(image_->FrameIndex(), 2);
  // Valid indices are 0 to 2. One past the end and a negative one are refused, and the index stays
  // at 2.
  EXPECT_EQ(image_->SetFrameIndex(3), FW_FAIL);
  EXPECT_EQ(image_->SetFrameIndex(-1), FW_FAIL);
  EXPECT_EQ(image_->FrameIndex(), 2);
  delete target;
}

TEST_F(Image, OneFrameImagesAnswerTwoHundred) {
  PilImage png = MakePng("im = Image.new('RGB', (2, 2))");
  ASSERT_EQ(image_->LoadMemory(png.file.data(), int32_t(png.file.size()), 0), MW_OK);
  int32_t ms = 0;
  // The delay is answered without a decode, unlike that of a later frame in an animation.
  EXPECT_EQ(image_->GetFrameDelay(0, &ms), FW_OK);
  EXPECT_EQ(ms, 200);
  // Starts at 9 so that the 0 written by the call can be told from an untouched value.
  uint8_t animated = 9;
  EXPECT_EQ(image_->IsAnimated(&animated), MW_OK);
  EXPECT_EQ(animated, 0);
  EXPECT_EQ(image_->IsAnimated(nullptr), MW_E_INVALID_PARAMETER);
}

TEST_F(Image, RotatedSizes) {
  struct Case {
    float angle;
    int32_t w, h, ow, oh;
  };
  const float pi = 3.14159265358979f;
  // The result is the box around the turned rectangle, |w cos| + |h sin| wide. A 10 x 10 square at
  // 45 degrees gives 7.07 + 7.07 = 14.14, reported as 14; a quarter turn swaps the sides whatever
  // its sign.
  const Case cases[] = {{0, 10, 20, 10, 20}, {pi / 2, 10, 20, 20, 10}, {pi, 10, 20, 10, 20},
                        {pi / 4, 10, 10, 14, 14}, {-pi / 2, 7, 3, 3, 7}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(image_->GetRotatedSize(c.angle, c.w, c.h, &w, &h), MW_OK);
    EXPECT_EQ(w, c.ow) << c.angle;
    EXPECT_EQ(h, c.oh) << c.angle;
  }
  int32_t w = 0;
  // Both outputs are required; missing either one fails the call.
  EXPECT_EQ(image_->GetRotatedSize(0, 1, 1, &w, nullptr), MW_FAIL);
  EXPECT_EQ(image_->GetRotatedSize(0, 1, 1, nullptr, &w), MW_FAIL);
  // No size for a turn that is not a number.
  w = 5;
  // The 5s are markers: a refused angle must leave both outputs as they were.
  int32_t h = 5;
  EXPECT_EQ(image_->GetRotatedSize(std::nanf(""), 10, 20, &w, &h), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(image_->GetRotatedSize(INFINITY, 10, 20, &w, &h), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 5);
}

TEST_F(Image, QueryEncodedData) {
  PilImage png = MakePng("im = Image.new('RGB', (13, 9))");
  mwMemoryStream* s = images_test::StreamOver(png.file.data(), int32_t(png.file.size()));
  int32_t out[2] = {-1, -1};
  // Query 0 writes the type but returns MW_FAIL even for a recognised PNG, so a caller has to look
  // at out[0] and not at the result code.
  EXPECT_EQ(image_->QueryEncodedData(s, 0, out), MW_FAIL);
  EXPECT_EQ(out[0], 6);
  // Query 1 writes width and height. The stream is not rewound here after query 0, so the query
  // has to find the start of the data itself.
  EXPECT_EQ(image_->QueryEncodedData(s, 1, out), GX_OK);
  EXPECT_EQ(out[0], 13);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(image_->QueryEncodedData(s, 2, out), MW_FAIL);
  EXPECT_EQ(image_->QueryEncodedData(s, 0, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(image_->QueryEncodedData(nullptr, 0, out), MW_E_INVALID_PARAMETER);
  // Begins like a RIFF container but holds no image, so a check of the first four bytes alone
  // would be misled.
  static const uint8_t text[] = "RIFF....WAVE";
  s->Attach(text, sizeof text);
  // Set back to -1 so that the 0 below is seen to be written.
  out[0] = -1;
  EXPECT_EQ(image_->QueryEncodedData(s, 0, out), MW_FAIL);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(image_->QueryEncodedData(s, 1, out), MW_FAIL);
  EXPECT_EQ(out[0], 0);
  s->Release();
  // The object itself is untouched.
  EXPECT_EQ(image_->Bitmap(), nullptr);
  // The query works on the stream passed to it and does not load that data into the image.
  EXPECT_EQ(image_->DataSize(), 0);
}

TEST_F(Image, CreateFromPixels) {
  // Caller's pixels copied (24 bits), then filled.
  uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  gxPixelDescription d{2, 2, 24, rgb, 0, 0, 0};
  ASSERT_EQ(image_->CreateFromPixels(&d, 0, GX_PIXELS_COPY), MW_OK);
  ASSERT_NE(image_->Bitmap(), nullptr);
  EXPECT_EQ(image_->Bitmap()->Format(), GX_PIXEL_RGB888);
  // A different address with equal contents proves a copy. The 12 bytes compare in one piece
  // because the 24-bit rows have no padding.
  EXPECT_NE(image_->Bitmap()->Pixels(), rgb);
  EXPECT_EQ(std::memcmp(image_->Bitmap()->Pixels(), rgb, sizeof rgb), 0);
  int32_t type = 0;
  EXPECT_EQ(image_->GetImageType(&type), MW_OK);
  EXPECT_EQ(type, 4);
  fwSize size;
  EXPECT_EQ(image_->GetSize(&size), MW_OK);
  EXPECT_EQ(size, fwSize(2, 2));
  // Taken over (32 bits).
  uint32_t argb[3] = {0xFF112233u, 0xFF445566u, 0xFF778899u};
  gxPixelDescription d32{3, 1, 32, argb, 0, 0, 0};
  ASSERT_EQ(image_->CreateFromPixels(&d32, 0, GX_PIXELS_ATTACH), MW_OK);
  // The bitmap uses the caller's array directly, so that array has to live as long as the bitmap
  // uses it. Here the next CreateFromPixels replaces the bitmap while `argb` is still in scope.
  EXPECT_EQ(static_cast<void*>(image_->Bitmap()->Pixels()), static_cast<void*>(argb));
  // No pixels: allocated, the address written back, filled.
  gxPixelDescription d16{4, 3, 16, nullptr, 0, 0, 0};
  ASSERT_EQ(image_->CreateFromPixels(&d16, 0xFF00FF00u, GX_PIXELS_FILL), MW_OK);
  ASSERT_NE(d16.pixels, nullptr);
  // The address written back is the bitmap's own store, not a second buffer.
  EXPECT_EQ(d16.pixels, static_cast<void*>(image_->Bitmap()->Pixels()));
  // The 32-bit fill colour, opaque green, is converted to the bitmap's 16-bit format.
  EXPECT_EQ(At(image_->Bitmap(), 3, 2), 0x07E0);
  uint8_t depth = 0;
  EXPECT_EQ(image_->GetBitDepth(&depth), FW_OK);
  EXPECT_EQ(depth, 16);
  EXPECT_EQ(image_->CreateFromPixels(nullptr, 0, 0), MW_E_INVALID_PARAMETER);
  // A store above the 10 MiB of a copy fails without a bitmap change.
  static uint8_t one[4] = {};
  // 4000 x 4000 x 4 is 64000000 bytes. The source really has 4 bytes, so the refusal has to come
  // before any pixel is copied.
  gxPixelDescription huge{4000, 4000, 32, one, 0, 0, 0};
  gxBitmap* before = image_->Bitmap();
  EXPECT_EQ(image_->CreateFromPixels(&huge, 0, GX_PIXELS_COPY), MW_FAIL);
  EXPECT_EQ(image_->Bitmap(), before);
}

TEST_F(Image, CreateEmptyMakeOffscreenAndScroll) {
  mwMemoryStreamEx* raster = nullptr;
  ASSERT_EQ(image_->CreateEmpty(6, 4, &raster), MW_OK);
  ASSERT_NE(raster, nullptr);
  gxBitmap* b = image_->Bitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 6);
  EXPECT_EQ(At(b, 5, 3), 0xFFFF);  // the off-screen surface starts white
  EXPECT_EQ(image_->Type(), 4);
  // CreateEmpty hands the caller a reference of its own, which is given back here.
  raster->Release();

  fwRect r{0, 0, 5, 3};
  EXPECT_EQ(image_->MakeOffscreen(30, &r), FW_OK);
  EXPECT_EQ(image_->Type(), 30);
  ASSERT_NE(image_->Bitmap(), nullptr);
  EXPECT_EQ(image_->RequestedSize(), fwSize(5, 3));
  // Type 31 fails, yet the type is stored all the same, as the next check shows.
  EXPECT_EQ(image_->MakeOffscreen(31, &r), FW_FAIL);
  EXPECT_EQ(image_->Type(), 31);

  // Rows 0..2 carry 1, 2, 3: scrolling up by 1 moves row 1 to row 0.
  b = image_->Bitmap();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) reinterpret_cast<uint16_t*>(b->Pixels())[y * 5 + x] = uint16_t(y + 1);
  // A null area means the whole bitmap.
  EXPECT_EQ(image_->ScrollContent(0, 1, 0, 0, nullptr), MW_OK);
  EXPECT_EQ(At(b, 2, 0), 2);
  EXPECT_EQ(At(b, 2, 1), 3);
  // The area used for a scroll does not stay set on the bitmap.
  EXPECT_TRUE(b->ScrollArea().IsRectEmpty());
  // Right by x2 columns inside an area of row 0.
  for (int x = 0; x < 5; ++x) reinterpret_cast<uint16_t*>(b->Pixels())[x] = uint16_t(10 + x);
  fwRect area{0, 0, 5, 1};
  // Row 0 holds 10 to 14. Moved right by two, 10 lands on x = 2 and 12 on x = 4, while 13 and 14
  // fall off the edge.
  EXPECT_EQ(image_->ScrollContent(0, 0, 2, 0, &area), MW_OK);
  EXPECT_EQ(At(b, 2, 0), 10);
  EXPECT_EQ(At(b, 4, 0), 12);
  EXPECT_EQ(At(b, 2, 1), 3);  // outside the area: unchanged
}

TEST_F(Image, AnswersWithoutADecodedBitmap) {
  // An invalid non-null marker that is never dereferenced; it shows that the failing call sets the
  // output to null.
  mwMemoryStreamEx* view = reinterpret_cast<mwMemoryStreamEx*>(1);
  EXPECT_EQ(image_->GetBitmap(&view), FW_E_INVALID_HANDLE);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(image_->GetBitmap(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(image_->GetRasterBitmap(nullptr), MW_E_INVALID_PARAMETER);
  uint32_t key = 0xFFFFFFFFu;
  EXPECT_EQ(image_->ApplyColorKey(0, &key), GX_E_IMAGE_NOT_DECODED);
  EXPECT_EQ(image_->SetOpacity(0x80), GX_E_IMAGE_NOT_DECODED);
  EXPECT_EQ(image_->SetDither(1), GX_E_IMAGE_NOT_DECODED);
  // Dither is already 0, so there is nothing to apply and no bitmap is needed; a change to 1 needs
  // one.
  EXPECT_EQ(image_->SetDither(0), MW_OK);  // unchanged flag
  uint8_t depth = 7;
  EXPECT_EQ(image_->GetBitDepth(&depth), FW_FAIL);
  EXPECT_EQ(depth, 0);
  fwSize size;
  EXPECT_EQ(image_->GetSize(&size), GX_E_IMAGE_DECODE_FAIL);
  mwMemoryStream* s = mw_NewMemoryStream();
  s->AddRef();
  EXPECT_EQ(image_->SaveFile(4, 0, nullptr), MW_FAIL);
  EXPECT_EQ(image_->SaveFile(4, 0, s), 0u);  // nothing decoded: 0, not a success code
  EXPECT_EQ(image_->Decode(0), GX_E_IMAGE_DECODE_FAIL);
  gxSurface* target = Target(2, 2);
  gxGraphics g;
  g.SetTarget(target);
  fwPoint at(0, 0);
  fwSize one(1, 1);
  EXPECT_EQ(image_->DrawFrame(&g, &at, &one, nullptr, nullptr, 0, 0), GX_E_IMAGE_NOT_DECODED);
  // A refused draw does not count.
  EXPECT_EQ(image_->DrawCount(), 0);
  // Decoded: the encoders write it (tests/graphics/images/test_encoder.cpp).
  PilImage png = MakePng("im = Image.new('RGB', (2, 2))");
  ASSERT_EQ(image_->LoadMemory(png.file.data(), int32_t(png.file.size()), 0), MW_OK);
  ASSERT_EQ(image_->Decode(0), MW_OK);
  EXPECT_EQ(image_->SaveFile(6, 0, s), FW_OK);
  EXPECT_EQ(image_->SetOpacity(0x180), GX_OK);
  // Just the low byte is compared: 0x180 leaves 0x80.
  EXPECT_EQ(image_->Bitmap()->Opacity() & 0xFF, 0x80);
  EXPECT_EQ(image_->SetDither(1), MW_OK);
  EXPECT_EQ(image_->Dither(), 1);
  // One reference, as GetBitmap gives: the caller's release leaves the
  // image's own.
  ASSERT_EQ(image_->GetRasterBitmap(&view), GX_OK);
  ASSERT_NE(view, nullptr);
  mwMemoryStreamEx* again = nullptr;
  ASSERT_EQ(image_->GetBitmap(&again), GX_OK);
  EXPECT_EQ(again, view);
  EXPECT_EQ(view->RefCount(), 3) << "the image's own and one per caller";
  view->Release();
  again->Release();
  s->Release();
  delete target;
}

// SetDrawSize changes the bitmap's size only within the pixels it holds.
TEST_F(Image, SetDrawSizeStaysWithinTheAllocation) {
  PilImage png = MakePng("im = Image.new('RGB', (6, 4), (0, 255, 0))");
  ASSERT_EQ(image_->LoadMemory(png.file.data(), int32_t(png.file.size()), 0), MW_OK);
  ASSERT_EQ(image_->Decode(0), MW_OK);
  gxBitmap* b = image_->Bitmap();
  struct Case {
    fwSize asked;
    fwSize bitmap;
  };
  // The cases build on each other. 60 x 40 and 7 x 4 exceed the bitmap's 6 x 4, 3 x 4 fits and
  // shrinks it, and zero or negative sizes change nothing. The final 6 x 4 does not grow it back,
  // since it is larger than the 3 x 4 now set.
  const Case cases[] = {{fwSize(60, 40), fwSize(6, 4)}, {fwSize(7, 4), fwSize(6, 4)}, {fwSize(3, 4), fwSize(3, 4)},
                        {fwSize(0, 9), fwSize(3, 4)}, {fwSize(-1, -1), fwSize(3, 4)}, {fwSize(6, 4), fwSize(3, 4)}};
  for (const Case& c : cases) {
    EXPECT_EQ(image_->SetDrawSize(&c.asked), MW_OK);
    // The requested size is recorded as asked, even where the bitmap does not follow.
    EXPECT_EQ(image_->RequestedSize(), c.asked);
    EXPECT_EQ(fwSize(b->Width(), b->Height()), c.bitmap) << c.asked.width << "x" << c.asked.height;
  }
  EXPECT_EQ(image_->Source()->Width(), 3);
}

TEST_F(Image, SettingsSlots) {
  EXPECT_EQ(image_->QualityMode(), 0);
  int32_t q = 2;
  EXPECT_EQ(image_->SetQualityByRef(&q), FW_OK);
  EXPECT_EQ(image_->QualityMode(), 2);  // the value pointed to
  EXPECT_EQ(image_->SetQualityByRef(nullptr), FW_FAIL);
  EXPECT_EQ(image_->SetQuality(1), FW_OK);
  EXPECT_EQ(image_->QualityMode(), 1);
  EXPECT_EQ(image_->SetKeepDecoded(0), MW_OK);
  EXPECT_EQ(image_->KeepDecoded(), 0);
  EXPECT_EQ(image_->SetScalePercent(0x1234), FW_OK);
  // SetScalePercent and StoreScalePercent write different values: the first is read back through
  // PassedValue, the second through ScalePercent.
  EXPECT_EQ(image_->PassedValue(), 0x1234u);
  EXPECT_EQ(image_->StoreScalePercent(150), MW_OK);
  EXPECT_EQ(image_->ScalePercent(), 150);
  EXPECT_EQ(image_->SetLoopMode(1, 0, 0), MW_OK);
  EXPECT_EQ(image_->LoopMode(), 1);
  EXPECT_EQ(image_->OnFrameDrawn(1), MW_OK);
  EXPECT_EQ(image_->SetDrawSize(nullptr), FW_FAIL);
}

// Quality mode 1 decodes a JPEG at half size; draws divide the caller's
// source values by the factor and scale the bitmap over the full size.
TEST_F(Image, SampleFactorInDraws) {
  // Stands in for the JPEG decoder. Its two functions are static because the road table holds
  // plain function pointers.
  struct Jpeg : images_test::ScriptedDecoder {
    static gxImageDecoder* Create() {
      auto* d = new Jpeg();
      d->screenW = 8, d->screenH = 8;
      return d;
    }
    static gxBitmap* Sampled(gxImageDecoder*, IMemoryStream*, int32_t format, int32_t sample, gxBitmap*) {
      auto* b = new gxBitmap(0);
      // The bitmap is made at the reduced size: a sample of 2 turns 8 x 8 into 4 x 4.
      b->Allocate(8 / sample, 8 / sample, format, GX_ALLOC_LIMITED);
      // Left half red, right half blue, at the decoded size.
      for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
          reinterpret_cast<uint16_t*>(b->Pixels())[y * b->Width() + x] = x < b->Width() / 2 ? 0xF800 : 0x001F;
      return b;
    }
  };
  static const gxJpegRoad road = {&Jpeg::Create, &Jpeg::Sampled};
  gx_SetJpegRoad(&road);
  // The header at load comes from the shared JPEG decoder.
  Jpeg shared;
  shared.screenW = 8, shared.screenH = 8;
  // This decoder is on the stack and TearDown clears just the GIF entry, so the test removes it
  // itself at the end.
  gx_InstallDecoder(GX_FORMAT_JPEG, &shared);
  // A start marker and a JFIF header, exactly the 20 bytes that a load needs. The size comes from
  // the scripted decoder, not from these bytes.
  static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  image_->SetQuality(1);
  ASSERT_EQ(image_->LoadMemory(jpeg, sizeof jpeg, 0), MW_OK);
  // The natural size stays that of the full image, although the bitmap will be half as wide and
  // high.
  EXPECT_EQ(image_->NaturalSize(), fwSize(8, 8));
  gxSurface* target = Target(8, 8);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(target), GX_OK);
  fwPoint at(0, 0);
  fwSize size(8, 8);
  EXPECT_EQ(image_->DrawFrame(&g, &at, &size, nullptr, nullptr, 0, 0), MW_OK);
  EXPECT_EQ(image_->SampleFactor(), 2);
  ASSERT_NE(image_->Bitmap(), nullptr);
  EXPECT_EQ(image_->Bitmap()->Width(), 4);
  // Scaled back over the full 8 x 8.
  EXPECT_EQ(At(target, 1, 6), 0xF800);
  // Target column 6 maps to decoded column 3, in the blue half; column 1 maps to column 0, in the
  // red half.
  EXPECT_EQ(At(target, 6, 6), 0x001F);
  // Source offset 4 for the full-size image is 2 in the decoded bitmap: the
  // blue half only, scaled over the target.
  gxSurface* second = Target(8, 8);
  gxGraphics g2;
  ASSERT_EQ(g2.SetTarget(second), GX_OK);
  fwSize half(4, 8);
  // The source is 4 x 8 at x = 4 in full-size units, which is 2 x 4 at x = 2 in the decoded
  // bitmap. Without the division the offset would lie at the bitmap's right edge.
  EXPECT_EQ(image_->DrawScaled(&g2, &at, &size, 0, nullptr, &half, 4, 0), MW_OK);
  EXPECT_EQ(At(second, 1, 1), 0x001F);
  EXPECT_EQ(At(second, 7, 7), 0x001F);
  // Both hooks are global, so they are cleared before the next test can load a JPEG.
  gx_SetJpegRoad(nullptr);
  gx_InstallDecoder(GX_FORMAT_JPEG, nullptr);
  delete target;
  delete second;
}

TEST_F(Image, ReloadingReplacesTheDecodedImage) {
  PilImage a = MakePng("im = Image.new('RGB', (3, 2), (255, 0, 0))");
  PilImage b = MakePng("im = Image.new('RGB', (5, 4), (0, 0, 255))");
  ASSERT_EQ(image_->LoadMemory(a.file.data(), int32_t(a.file.size()), 0), MW_OK);
  ASSERT_EQ(image_->Decode(0), MW_OK);
  EXPECT_EQ(image_->Bitmap()->Width(), 3);
  // A requested size stays: the second load keeps 3 x 2 as requested.
  fwSize zero(0, 0);
  // A size of 0 x 0 withdraws the earlier request, which lets the second image decode at its own 5
  // x 4.
  image_->SetDrawSize(&zero);
  ASSERT_EQ(image_->LoadMemory(b.file.data(), int32_t(b.file.size()), 0), MW_OK);
  // Loading drops the old bitmap at once, so a caller cannot draw the previous picture under the
  // new size.
  EXPECT_EQ(image_->Bitmap(), nullptr);
  EXPECT_EQ(image_->NaturalSize(), fwSize(5, 4));
  ASSERT_EQ(image_->Decode(0), MW_OK);
  EXPECT_EQ(image_->Bitmap()->Width(), 5);
  EXPECT_EQ(At(image_->Bitmap(), 4, 3), 0x001F);
  // At a requested size: the decoder is given the target size.
  gxImage* sized = gxImage::New();
  sized->AddRef();
  fwSize want(10, 8);
  ASSERT_EQ(sized->LoadMemoryAtSize(b.file.data(), int32_t(b.file.size()), &want), MW_OK);
  ASSERT_EQ(sized->Decode(0), MW_OK);
  EXPECT_EQ(sized->Bitmap()->Width(), 10);
  EXPECT_EQ(sized->Bitmap()->Height(), 8);
  // Null data is refused even though the length and the wanted size are valid.
  EXPECT_EQ(sized->LoadMemoryAtSize(nullptr, 4, &want), GX_E_IMAGE_INVALID_PATH);
  sized->Release();
}

}  // namespace
