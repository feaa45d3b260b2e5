// The page thumbnails in a started library on a device root of their own:
// the bytes of a picture file and of the index, the limit of 50 with the
// oldest picture's number taken again, the "/" fallback, duplicate index
// records, damaged picture files, and the page-storage calls over them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/ui/pages/storage/page_test_util.h"
#include "ui/app/base/uiCommon.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/pages/uiThumbnailStore.h"

using namespace pagetest;

namespace {

std::string Le32(uint32_t v) {
  return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
}

// A 16-bit picture whose pixels follow `seed`.
std::vector<uint16_t> Pattern(int32_t width, int32_t height, uint16_t seed) {
  std::vector<uint16_t> pixels(size_t(width) * size_t(height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(seed + i * 7);
  return pixels;
}

class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<engine::Engine>(root_.path());
    ASSERT_TRUE(engine_->started());
    ASSERT_NE(Store(), nullptr);
    // The program folder is there on a device; "thumbnail" is made by the
    // store.
    File("thumbinfo.dat");
    ASSERT_FALSE(Exists(File("thumbnail")));
  }
  void TearDown() override {
    for (IBase* image : images_) image->Release();
    uiPageStorage::Destroy();
    engine_.reset();
  }
  static uiThumbnailStore* Store() { return uiPageStorage::GetInstance()->Tree()->Thumbnails(); }
  static std::string File(const std::string& name) { return ProgramFile(name); }
  // An image of 16-bit pixels, released at the end of the test.
  IBase* Picture(int32_t width, int32_t height, uint16_t seed, int32_t bits = 16) {
    fwRef holder;
    EXPECT_TRUE(fw_CreateInstance(&holder, CLSID_IMAGE));
    auto* image = static_cast<IImage*>(holder.Get());
    std::vector<uint16_t> pixels = Pattern(width, height, seed);
    std::vector<uint32_t> wide(pixels.begin(), pixels.end());
    gxPixelDescription d{width, height, bits, bits == 16 ? static_cast<void*>(pixels.data()) : wide.data(), 0, 0, 0};
    EXPECT_EQ(image->CreateFromPixels(&d, 0, GX_PIXELS_COPY), MW_OK);
    IBase* out = holder.Detach();
    images_.push_back(out);
    return out;
  }
  static std::vector<uint16_t> PixelsOf(IBase* image) {
    uiImagePixels pixels;
    if (!ui_GetImagePixels(image, &pixels)) return {};
    const auto* p = reinterpret_cast<const uint16_t*>(pixels.data);
    return std::vector<uint16_t>(p, p + size_t(pixels.size.width) * size_t(pixels.size.height));
  }
  static void PutPicture(const std::string& name, uint32_t width, uint32_t height, size_t pixelBytes) {
    std::ofstream(File(name), std::ios::binary) << Le32(width) + Le32(height) + std::string(pixelBytes, '\x5a');
  }

  ScopedRoot root_;
  std::unique_ptr<engine::Engine> engine_;
  std::vector<IBase*> images_;
};

TEST_F(ThumbnailTest, APictureFileAndItsIndexRecordByteForByte) {
  const int32_t bookmark = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Page", "http://a.example/p");
  ASSERT_GT(bookmark, 0);
  ASSERT_EQ(ui_PageStorage_SaveThumbnail(bookmark, Picture(120, 80, 3)), UI_THUMB_OK);

  const std::vector<uint16_t> pattern = Pattern(120, 80, 3);
  const std::string picture = Slurp(File("thumbnail/thumb_0.bmp"));
  ASSERT_EQ(picture.size(), 8u + 120 * 80 * 2);
  EXPECT_EQ(picture.substr(0, 8), Le32(120) + Le32(80));
  EXPECT_EQ(picture.substr(8), std::string(reinterpret_cast<const char*>(pattern.data()), 120 * 80 * 2));
  const std::string index = Slurp(File("thumbinfo.dat"));
  ASSERT_EQ(index.size(), 2304u);
  std::string url = "http://a.example/p", name = "thumbnail/thumb_0.bmp";
  EXPECT_EQ(index, url + std::string(2048 - url.size(), '\0') + name + std::string(256 - name.size(), '\0'));
  EXPECT_FALSE(Exists(File("thumbinfo.dat.tmp"))) << "the index replaced its old self";

  // Read back through page storage and after a restart from the files.
  IBase* back = ui_PageStorage_GetThumbnail(bookmark);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PixelsOf(back), pattern);
  ui_PageStorage_ReleaseObject(back);
  uiPageStorage::Destroy();
  ASSERT_EQ(Store()->Count(), 1);
  back = ui_PageStorage_GetThumbnail(bookmark);
  ASSERT_NE(back, nullptr);
  fwSize size;
  static_cast<IImage*>(back)->GetSize(&size);
  EXPECT_EQ(size, fwSize(120, 80));
  ui_PageStorage_ReleaseObject(back);

  // The page-storage calls' own answers.
  EXPECT_EQ(ui_PageStorage_SaveThumbnail(9999, Picture(2, 2, 1)), UI_THUMB_NOT_FOUND);
  EXPECT_EQ(ui_PageStorage_SaveThumbnail(bookmark, nullptr), UI_THUMB_NO_IMAGE);
  EXPECT_EQ(ui_PageStorage_SaveThumbnail(PAGE_BOOKMARK_INDEX, Picture(2, 2, 1)), UI_THUMB_NOT_FOUND) << "no URL";
  EXPECT_EQ(ui_PageStorage_SaveThumbnail(bookmark, Picture(2, 2, 1, 32)), UI_THUMB_NO_IMAGE) << "16 bits only";
  EXPECT_EQ(ui_PageStorage_GetThumbnail(9999), nullptr);
}

TEST_F(ThumbnailTest, TheFiftyFirstUrlTakesTheOldestPicturesNumber) {
  uiThumbnailStore* store = Store();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(store->Save(("http://u/" + std::to_string(i)).c_str(), Picture(2, 2, uint16_t(i))), 1);
  ASSERT_EQ(store->Count(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(Exists(File("thumbnail/thumb_" + std::to_string(i) + ".bmp"))) << i;
  // Saving an old URL again makes it the most recent, in its own file.
  ASSERT_EQ(store->Save("http://u/0", Picture(2, 2, 100)), 1);
  EXPECT_STREQ(store->UrlAt(49), "http://u/0");
  EXPECT_STREQ(store->FileAt(49), "thumbnail/thumb_0.bmp");
  // The 51st URL pushes the oldest (now u/1) out and reuses its number.
  ASSERT_EQ(store->Save("http://u/new", Picture(2, 2, 200)), 1);
  EXPECT_EQ(store->Count(), 50);
  EXPECT_STREQ(store->UrlAt(0), "http://u/2");
  EXPECT_STREQ(store->UrlAt(49), "http://u/new");
  EXPECT_STREQ(store->FileAt(49), "thumbnail/thumb_1.bmp");
  IBase* image = nullptr;
  EXPECT_EQ(store->Get("http://u/1", &image), UI_THUMB_NOT_FOUND);
  ASSERT_EQ(store->Get("http://u/new", &image), 1);
  EXPECT_EQ(PixelsOf(image), Pattern(2, 2, 200));
  image->Release();
  EXPECT_EQ(Slurp(File("thumbinfo.dat")).size(), 50u * 2304);
}

TEST_F(ThumbnailTest, SlashFallbackAndDuplicateIndexRecords) {
  uiThumbnailStore* store = Store();
  ASSERT_EQ(store->Save("http://a/", Picture(4, 2, 1)), 1);
  ASSERT_EQ(store->Save("http://b", Picture(4, 2, 2)), 1);
  IBase* image = nullptr;
  EXPECT_EQ(store->Get("http://a", &image), 1) << "found with a final slash";
  if (image) image->Release();
  EXPECT_EQ(store->Get("http://b/", &image), UI_THUMB_NOT_FOUND) << "a final slash is sought unchanged";
  EXPECT_EQ(store->Get("http://c", &image), UI_THUMB_NOT_FOUND);
  EXPECT_EQ(store->Get("http://a/", nullptr), UI_THUMB_NO_IMAGE);

  // An index naming one URL twice keeps the first record; a short tail is
  // no record.
  auto record = [](const std::string& url, const std::string& name) {
    return url + std::string(2048 - url.size(), '\0') + name + std::string(256 - name.size(), '\0');
  };
  std::ofstream(File("thumbinfo.dat"), std::ios::binary)
      << record("http://d/", "thumbnail/thumb_7.bmp") + record("http://e/", "thumbnail/thumb_8.bmp") +
             record("http://d/", "thumbnail/thumb_9.bmp") + std::string(100, 'x');
  ASSERT_EQ(store->Load(), 1);
  ASSERT_EQ(store->Count(), 2);
  EXPECT_STREQ(store->UrlAt(0), "http://d/");
  EXPECT_STREQ(store->FileAt(0), "thumbnail/thumb_7.bmp");
  ::unlink(File("thumbinfo.dat").c_str());
  EXPECT_EQ(store->Load(), UI_THUMB_FILE_FAILED);
  EXPECT_EQ(store->Count(), 2) << "the list stays when the index is missing";
}

// An index record whose file name is not one the store makes is dropped
// when the index loads: no picture is then written over, read from or
// deleted at the named place (another file of the program, a path out of
// the folder or a device path), and the records beside it stay.
TEST_F(ThumbnailTest, IndexRecordsNamingOtherFilesAreDropped) {
  uiThumbnailStore* store = Store();
  auto record = [](const std::string& url, const std::string& name) {
    return url + std::string(2048 - url.size(), '\0') + name + std::string(256 - name.size(), '\0');
  };
  const struct {
    const char* name;
    const char* victim;  // the file the name reaches, relative to the program folder ("" none)
  } cases[] = {
      {"pagestorage/bookmark_list.xml", "pagestorage/bookmark_list.xml"},
      {"cwconfiguration.ini", "cwconfiguration.ini"},
      {"../outside.txt", "../outside.txt"},
      {"thumbnail/../cwconfiguration.ini", "cwconfiguration.ini"},
      {"thumbnail/thumb_1.bmp/../../cwconfiguration.ini", "cwconfiguration.ini"},
      {"\\Temp\\thumb_1.bmp", ""},
      {"/Temp/thumb_1.bmp", ""},
      {"thumbnail/thumb_01.bmp", "thumbnail/thumb_01.bmp"},
      {"thumbnail/thumb_-1.bmp", "thumbnail/thumb_-1.bmp"},
      {"thumbnail/thumb_.bmp", "thumbnail/thumb_.bmp"},
      {"thumbnail/thumb_4294967296.bmp", "thumbnail/thumb_4294967296.bmp"},
      {"thumbnail/thumb_3.bmp.txt", "thumbnail/thumb_3.bmp.txt"},
      {"thumbnail/Thumb_3.bmp", "thumbnail/Thumb_3.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.victim) std::ofstream(File(c.victim), std::ios::binary) << "keep";
    std::ofstream(File("thumbinfo.dat"), std::ios::binary)
        << record("http://bad/", c.name) + record("http://good/", "thumbnail/thumb_2.bmp");
    ASSERT_EQ(store->Load(), 1);
    ASSERT_EQ(store->Count(), 1);
    EXPECT_STREQ(store->UrlAt(0), "http://good/");
    IBase* image = nullptr;
    EXPECT_EQ(store->Get("http://bad/", &image), UI_THUMB_NOT_FOUND);
    // A new picture of that URL goes to a name of the store's own.
    ASSERT_EQ(store->Save("http://bad/", Picture(2, 2, 5)), 1);
    EXPECT_TRUE(std::string(store->FileAt(1)).rfind("thumbnail/thumb_", 0) == 0) << store->FileAt(1);
    if (*c.victim) {
      EXPECT_EQ(Slurp(File(c.victim)), "keep");
      ::unlink(File(c.victim).c_str());
    }
  }
}

TEST_F(ThumbnailTest, DamagedPictureFilesAreRefused) {
  uiThumbnailStore* store = Store();
  ASSERT_EQ(store->Save("http://p/", Picture(4, 2, 1)), 1);
  const std::string name = "thumbnail/thumb_0.bmp";
  const struct {
    uint32_t width, height;
    size_t pixelBytes;
    const char* what;
  } cases[] = {
      {0, 80, 0, "no width"},
      {120, 0, 0, "no height"},
      {0xffffffffu, 80, 160, "a negative width"},
      // 65537 x 32768 x 2 is 65536 in 32 bits: a small buffer for a huge
      // picture.
      {65537, 32768, 65536, "sizes whose product wraps"},
      {120, 80, 120 * 80 * 2 - 1, "a short file"},
      {120, 80, 120 * 80 * 2 + 1, "bytes beyond the pixels"},
      {4000, 2, 16000, "wider than the screen"},
  };
  IBase* image = nullptr;
  for (const auto& c : cases) {
    PutPicture(name, c.width, c.height, c.pixelBytes);
    EXPECT_EQ(store->Get("http://p/", &image), UI_THUMB_BAD_PICTURE) << c.what;
    EXPECT_EQ(image, nullptr) << c.what;
  }
  std::ofstream(File(name), std::ios::binary) << "abc";
  EXPECT_EQ(store->Get("http://p/", &image), UI_THUMB_BAD_PICTURE) << "no header";
  PutPicture(name, 3, 1, 6);
  ASSERT_EQ(store->Get("http://p/", &image), 1) << "a whole small picture is read";
  image->Release();
  ::unlink(File(name).c_str());
  EXPECT_EQ(store->Get("http://p/", &image), UI_THUMB_FILE_FAILED);
}

}  // namespace
