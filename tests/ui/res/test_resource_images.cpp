// The resource manager's images: real PNG, GIF, JPEG and BMP files made by
// ImageMagick, packed by the pack tool, read and decoded through the file
// service and the image object, and kept in the LRU cache.
#include <filesystem>

#include "framework/fwMemory.h"
#include "graphics/images/gxImage.h"
#include "tests/ui/res/resource_fixture.h"

namespace restest {
namespace {

constexpr int32_t kMiB = 1024 * 1024;

int32_t Depth(IImage* image) {
  uint8_t d = 0;
  return image && fw_Succeeded(image->GetBitDepth(&d)) ? d : -1;
}

// The references an image has now.
uint32_t Refs(IImage* image) { return uint32_t(static_cast<gxImage*>(image)->RefCount()); }

TEST_F(ResourceTest, EveryFormatDecodesToTheSizeIdentifyReads) {
  const std::vector<std::string> files = {
      Make("a.png", "-size 37x21 gradient:red-blue"),
      Make("b.gif", "-size 40x30 gradient:yellow-green"),
      Make("c.jpg", "-size 64x48 gradient:white-black"),
      Make("d.bmp", "-size 33x17 xc:green", "BMP3:"),
      Make("e.png", "-size 5x300 xc:'#80402080'", "PNG32:"),
  };
  TestPack pack = MakePack("formats.irp", files);
  uiResourceManager rm(pack.Pack());
  for (size_t i = 0; i < files.size(); ++i) {
    const uint32_t id = uint32_t(i + 1);
    const fwSize expected = Identify(files[i]);
    ASSERT_GT(expected.width, 0) << files[i];
    fwSize size{-1, -1};
    IImage* image = nullptr;
    ASSERT_EQ(rm.GetImage(id, &size, &image), 1) << files[i];
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size.width, expected.width) << files[i];
    EXPECT_EQ(size.height, expected.height) << files[i];
    const fwSize again = rm.GetImageSize(id);
    EXPECT_EQ(again.width, expected.width);
    EXPECT_EQ(again.height, expected.height);
    // Cost d x w x h / 8 is what the cache counts.
    EXPECT_TRUE(rm.IsCached(id));
  }
  int32_t total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    IImage* image = nullptr;
    fwSize s;
    rm.GetImage(uint32_t(i + 1), &s, &image);
    total += Depth(image) * s.width * s.height / 8;
  }
  EXPECT_EQ(rm.CachedBytes(), total);
  EXPECT_EQ(rm.CachedCount(), files.size());
}

TEST_F(ResourceTest, EachIdIsReadFromThePackOnce) {
  TestPack pack = MakePack("once.irp", {Make("a.png", "-size 8x8 xc:red"), Make("b.gif", "-size 9x9 xc:blue")});
  uiResourceManager rm(pack.Pack());
  fwSize s;
  IImage* first = nullptr;
  IImage* image = nullptr;
  ASSERT_EQ(rm.GetImage(1, &s, &first), 1);
  EXPECT_EQ(rm.FileReads(), 1u);
  ASSERT_EQ(rm.GetImage(2, &s, &image), 1);
  EXPECT_EQ(rm.FileReads(), 2u);
  uint32_t order[4] = {};
  ASSERT_EQ(rm.CachedIds(order, 4), 2u);
  EXPECT_EQ(order[0], 2u);
  // The second request of id 1 only moves it to the newest end.
  ASSERT_EQ(rm.GetImage(1, &s, &image), 1);
  EXPECT_EQ(image, first);
  EXPECT_EQ(rm.FileReads(), 2u);
  ASSERT_EQ(rm.CachedIds(order, 4), 2u);
  EXPECT_EQ(order[0], 1u);
  EXPECT_EQ(order[1], 2u);
  // GetImageSize of a cached id reads nothing either; of another it loads
  // and caches.
  rm.ReleaseImage(2, 0);
  EXPECT_FALSE(rm.IsCached(2));
  EXPECT_EQ(rm.GetImageSize(2).width, 9);
  EXPECT_TRUE(rm.IsCached(2));
  EXPECT_EQ(rm.FileReads(), 3u);
  EXPECT_EQ(rm.GetImageSize(1).width, 8);
  EXPECT_EQ(rm.FileReads(), 3u);
}

TEST_F(ResourceTest, IdsOutsideThePackAreRefused) {
  TestPack pack = MakePack("ids.irp", {Make("a.png", "-size 8x8 xc:red")});
  uiResourceManager rm(pack.Pack());
  for (uint32_t id : {0u, 2u, 662u, 663u, 664u, 1000u, 0xffffffffu}) {
    fwSize s{5, 5};
    IImage* image = reinterpret_cast<IImage*>(uintptr_t(1));
    EXPECT_EQ(rm.GetImage(id, &s, &image), 0) << id;
    EXPECT_EQ(image, nullptr) << id;
    EXPECT_EQ(s.width, 0) << id;
    EXPECT_EQ(s.height, 0) << id;
    EXPECT_EQ(rm.GetImageSize(id).width, 0) << id;
    rm.ReleaseImage(id, 0);  // nothing to drop, nothing happens
  }
  EXPECT_EQ(rm.CachedCount(), 0u);
  EXPECT_EQ(rm.FileReads(), 0u);  // id 0 and the empty entries never open the pack
}

TEST_F(ResourceTest, OnlyAWholeImageIsDecoded) {
  const std::string png = Make("a.png", "-size 40x40 gradient:red-blue");
  TestPack pack = MakePack("short.irp", {png, Make("b.png", "-size 8x8 xc:red")});
  // The pack ends 10 bytes into image 2: the read of id 2 comes back short.
  const std::string host = HostPath(pack.path.c_str());
  std::filesystem::resize_file(host, uint64_t(pack.offsets[2]) + 10);
  uiResourceManager rm(pack.Pack());
  fwSize s;
  IImage* image = nullptr;
  EXPECT_EQ(rm.GetImage(2, &s, &image), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(rm.GetImage(1, &s, &image), 1);
  EXPECT_EQ(s.width, 40);
  // A missing pack fails every id, and the next request tries again.
  std::filesystem::remove(host);
  rm.ReleaseImage(1, 0);
  EXPECT_EQ(rm.GetImage(1, &s, &image), 0);
  EXPECT_EQ(rm.GetImage(1, &s, &image), 0);
  EXPECT_EQ(rm.FileReads(), 2u);  // the missing file counts no read
}

// Images of exactly 1 MiB (512 x 512 at 32 bits), 2 MiB and 8 MiB.
class CacheBudget : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
      char colour[16];
      std::snprintf(colour, sizeof colour, "#%02x3366", i * 20);
      files.push_back(Make("m" + std::to_string(i) + ".png", std::string("-size 512x512 xc:'") + colour + "'",
                           "PNG32:"));
    }
    files.push_back(Make("two.png", "-size 1024x512 xc:'#112233'", "PNG32:"));
    files.push_back(Make("eight.png", "-size 2048x1024 xc:'#445566'", "PNG32:"));
    pack_ = MakePack("budget.irp", files);
  }
  // Ids 1-9 cached, oldest first: 9 MiB.
  void FillNine(uiResourceManager& rm) {
    for (uint32_t id = 1; id <= 9; ++id) {
      fwSize s;
      IImage* image = nullptr;
      ASSERT_EQ(rm.GetImage(id, &s, &image), 1);
      ASSERT_EQ(Depth(image), 32) << "the cost plan assumes 32-bit bitmaps";
    }
    ASSERT_EQ(rm.CachedBytes(), 9 * kMiB);
  }
  TestPack pack_;
};

TEST_F(CacheBudget, TwoMoreMiBDropTheOldestDownToFive) {
  uiResourceManager rm(pack_.Pack());
  FillNine(rm);
  fwSize s;
  IImage* image = nullptr;
  ASSERT_EQ(rm.GetImage(10, &s, &image), 1);
  EXPECT_EQ(s.width, 1024);
  // 9 + 2 > 10: the oldest go until at most 5 MiB remain, then the new one.
  EXPECT_EQ(rm.CachedBytes(), 5 * kMiB + 2 * kMiB);
  uint32_t ids[16] = {};
  ASSERT_EQ(rm.CachedIds(ids, 16), 6u);
  const uint32_t expected[] = {10, 9, 8, 7, 6, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ids[i], expected[i]);
  for (uint32_t id = 1; id <= 4; ++id) EXPECT_FALSE(rm.IsCached(id));
}

TEST_F(CacheBudget, EightMoreMiBEmptyTheCacheAndComeBackUncached) {
  uiResourceManager rm(pack_.Pack());
  FillNine(rm);
  // A caller still draws image 1 in this event.
  fwSize s;
  IImage* old = nullptr;
  ASSERT_EQ(rm.GetImage(1, &s, &old), 1);
  uiDeferredRelease::EnterDispatch();
  IImage* image = nullptr;
  ASSERT_EQ(rm.GetImage(11, &s, &image), 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(s.width, 2048);
  EXPECT_EQ(s.height, 1024);
  EXPECT_EQ(rm.CachedCount(), 0u);
  EXPECT_EQ(rm.CachedBytes(), 0);
  EXPECT_FALSE(rm.IsCached(11));
  // Evicted and refused images stay until the event has been processed.
  EXPECT_EQ(uiDeferredRelease::Count(), 10u);
  EXPECT_EQ(Refs(old), 1u);
  EXPECT_EQ(Refs(image), 1u);
  EXPECT_EQ(Depth(image), 32);
  uiDeferredRelease::LeaveDispatch();
  EXPECT_EQ(uiDeferredRelease::Count(), 0u);
  // The uncached image is loaded again on the next request.
  const uint32_t reads = rm.FileReads();
  ASSERT_EQ(rm.GetImage(11, &s, &image), 1);
  EXPECT_EQ(rm.FileReads(), reads + 1);
}

TEST_F(CacheBudget, AnImageAboveTheLimitIsNeverCachedButAlwaysAnswered) {
  // Ten of the 1 MiB images fit exactly (10 MiB is not above the limit);
  // the 8 MiB image alone fits too.
  uiResourceManager rm(pack_.Pack());
  fwSize s;
  IImage* image = nullptr;
  ASSERT_EQ(rm.GetImage(11, &s, &image), 1);
  EXPECT_TRUE(rm.IsCached(11));
  EXPECT_EQ(rm.CachedBytes(), 8 * kMiB);
  ASSERT_EQ(rm.GetImage(10, &s, &image), 1);
  // 8 + 2 = 10 MiB: still within the limit, nothing dropped.
  EXPECT_EQ(rm.CachedBytes(), 10 * kMiB);
  ASSERT_EQ(rm.GetImage(1, &s, &image), 1);
  // 11 MiB: the 8 MiB image (oldest) goes, leaving 2 + 1.
  EXPECT_EQ(rm.CachedBytes(), 3 * kMiB);
  EXPECT_FALSE(rm.IsCached(11));
}

TEST_F(ResourceTest, ReleaseImageWithdrawsTheHolderOfTheKeyAndFreesAllHolders) {
  TestPack pack = MakePack("holders.irp", {Make("a.png", "-size 8x8 xc:red")});
  uiResourceManager rm(pack.Pack());
  fwSize s;
  IImage* image = nullptr;
  ASSERT_EQ(rm.GetImage(1, &s, &image), 1);
  auto* holders = rm.Holders(1);
  ASSERT_NE(holders, nullptr);
  uiImageHolder* made[2];
  for (int i = 0; i < 2; ++i) {
    made[i] = new (fw_AllocZero(sizeof(uiImageHolder))) uiImageHolder{};
    made[i]->key = uintptr_t(0x100 + i);
    made[i]->items.AddTail(fwWord(0x55));
    ASSERT_TRUE(holders->AddTail(made[i]));
    // Each holder observes the image under its record.
    ASSERT_TRUE(fw_Succeeded(image->SetObserver([](uintptr_t, int32_t) -> fwResult { return FW_OK; },
                                                reinterpret_cast<uintptr_t>(made[i]))));
  }
  auto* gx = static_cast<gxImage*>(image);
  EXPECT_EQ(gx->ObserverCount(), 2u);
  image->AddRef();  // the test keeps the image to look at it afterwards
  uiDeferredRelease::EnterDispatch();
  rm.ReleaseImage(1, 0x101);
  EXPECT_FALSE(rm.IsCached(1));
  EXPECT_EQ(rm.CachedBytes(), 0);
  // Only the holder of the key left the observers (the records are freed:
  // ASan checks that nothing else touches them).
  EXPECT_EQ(gx->ObserverCount(), 1u);
  uiDeferredRelease::LeaveDispatch();
  EXPECT_EQ(Refs(image), 1u);
  image->Release();
}

TEST_F(ResourceTest, DestructionFreesEveryCachedImage) {
  TestPack pack = MakePack("end.irp", {Make("a.png", "-size 8x8 xc:red"), Make("b.bmp", "-size 8x8 xc:red", "BMP3:")});
  IImage* kept[2] = {};
  {
    uiResourceManager rm(pack.Pack());
    for (uint32_t id = 1; id <= 2; ++id) {
      fwSize s;
      ASSERT_EQ(rm.GetImage(id, &s, &kept[id - 1]), 1);
      kept[id - 1]->AddRef();
    }
  }
  EXPECT_EQ(Refs(kept[0]), 1u);
  EXPECT_EQ(Refs(kept[1]), 1u);
  kept[0]->Release();
  kept[1]->Release();
}

TEST_F(ResourceTest, StyleImageIds) {
  uiResourceManager rm(ui_BuiltInImagePack());
  struct Row {
    uint32_t style;
    int32_t kind;
    uint32_t id;
  };
  const Row rows[] = {
      {1, 9, 465}, {2, 9, 468}, {0, 9, 500}, {7, 9, 500}, {1, 8, 464}, {1, 11, 464}, {1, 14, 464},
      {2, 10, 469}, {2, 13, 469}, {2, 16, 469}, {0, 12, 500}, {0, 15, 500}, {0, 16, 501}, {1, 7, 0},
      {2, 7, 0},   {0, 7, 0},   {0, 17, 0},  {1, -8, 0},  {2, 0, 0},
  };
  for (const Row& r : rows) {
    rm.SetImageStyle(r.style);
    EXPECT_EQ(rm.GetStyleImageId(r.kind), r.id) << r.style << " " << r.kind;
    EXPECT_EQ(rm.GetScrollBarImageId(r.kind), r.id);
  }
}

}  // namespace
}  // namespace restest
