// The built-in image pack: the tool reproduces it and its tables from the
// art in the tree, every image decodes to the size Pillow reads from its art
// file, and the sizes the UI's rows rely on hold.
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/ui/res/resource_fixture.h"
#include "ui/toolkit/uiLayoutTable.h"

namespace restest {
namespace {

const std::string kPackInTree = std::string(CORVANE_SOURCE_DIR "/ui/res/imgresfile.irp");

TEST(ImagePack, TheToolReproducesThePackAndTablesFromTheArt) {
  int status = 0;
  std::string out = Shell(kPython + " " + Quote(Tool()) + " check 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
}

TEST(ImagePack, TablesDescribeImagesBackToBack) {
  EXPECT_EQ(ui_kImageOffsets[0], 0);
  for (uint32_t id = 0; id + 1 < UI_IMAGE_COUNT; ++id) {
    EXPECT_EQ(ui_kImageOffsets[id + 1], ui_kImageOffsets[id] + ui_kImageSizes[id]) << id;
  }
  EXPECT_EQ(ui_kImageOffsets[UI_IMAGE_COUNT], 0);
  EXPECT_EQ(ui_kImageSizes[UI_IMAGE_COUNT], 0);
  for (uint32_t id = 0; id < UI_IMAGE_COUNT; ++id) {
    const bool placeholder = id == 0 || id == 3 || id == 9;
    if (placeholder) EXPECT_EQ(ui_kImageSizes[id], 2) << id;
    else EXPECT_GT(ui_kImageSizes[id], 2) << id;
  }
  const int32_t last = int32_t(UI_IMAGE_COUNT) - 1;
  EXPECT_EQ(ui_kImagePackBytes, ui_kImageOffsets[last] + ui_kImageSizes[last]);
  EXPECT_EQ(std::filesystem::file_size(kPackInTree), uint64_t(ui_kImagePackBytes));
}

// {id: (width, height, format)} of the art files as Pillow reads them.
struct Art {
  int32_t width, height;
  std::string format;
};
std::map<uint32_t, Art> ReadArt() {
  const std::string script =
      "import os, sys\n"
      "from PIL import Image\n"
      "d = sys.argv[1]\n"
      "for n in sorted(os.listdir(d)):\n"
      "    with Image.open(os.path.join(d, n)) as im:\n"
      "        print(int(n.split(\".\")[0]), im.size[0], im.size[1], im.format)\n";
  const std::string art = std::string(CORVANE_SOURCE_DIR "/ui/res/art");
  std::string out = Shell(kPython + " -c " + Quote(script) + " " + Quote(art));
  std::map<uint32_t, Art> result;
  std::istringstream in(out);
  uint32_t id;
  Art a;
  while (in >> id >> a.width >> a.height >> a.format) result[id] = a;
  return result;
}

TEST_F(ResourceTest, EveryBuiltInImageDecodesToItsArtSize) {
  const std::string host = HostPath("res/imgresfile.irp");
  ASSERT_FALSE(host.empty());
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file(kPackInTree, host, std::filesystem::copy_options::overwrite_existing);
  const std::map<uint32_t, Art> art = ReadArt();
  ASSERT_EQ(art.size(), size_t(UI_IMAGE_COUNT - 3));
  std::map<std::string, int> formats;
  uiResourceManager rm;
  for (uint32_t id = 1; id < UI_IMAGE_COUNT; ++id) {
    fwSize size;
    IImage* image = nullptr;
    if (id == 3 || id == 9) {
      EXPECT_EQ(rm.GetImage(id, &size, &image), 0) << "a placeholder decodes to nothing";
      continue;
    }
    auto it = art.find(id);
    ASSERT_NE(it, art.end()) << id;
    ASSERT_EQ(rm.GetImage(id, &size, &image), 1) << id << " " << it->second.format;
    EXPECT_EQ(size.width, it->second.width) << id;
    EXPECT_EQ(size.height, it->second.height) << id;
    ++formats[it->second.format];
    uiDeferredRelease::Drain();
  }
  EXPECT_GT(formats["PNG"], 0);
  EXPECT_GT(formats["GIF"], 0);
  EXPECT_GT(formats["JPEG"], 0);
  EXPECT_GT(formats["BMP"], 0);
}

// Sizes the UI's rows rely on, from the built-in art (reference screen
// 480x800, layout rows of the layout table).
TEST(ImagePack, ImageSizesFitTheirRows) {
  const std::map<uint32_t, Art> art = ReadArt();
  auto W = [&](uint32_t id) { return art.at(id).width; };
  auto H = [&](uint32_t id) { return art.at(id).height; };
  auto RowW = [](int row) { return ui_kLayoutRows[row][3] - ui_kLayoutRows[row][1]; };
  auto RowH = [](int row) { return ui_kLayoutRows[row][4] - ui_kLayoutRows[row][2]; };
  // Zoom indicator (row 368): caps at their own height, three digits
  // scaled to the size of 172, the percent sign after them.
  for (uint32_t id = 160; id <= 162; ++id) EXPECT_LE(H(id), RowH(368)) << id;
  for (uint32_t id = 163; id <= 172; ++id) {
    EXPECT_EQ(W(id), W(172)) << id;
    EXPECT_EQ(H(id), H(172)) << id;
  }
  EXPECT_LE(8 + 3 * W(172) + 4 + W(173), RowW(368));
  EXPECT_LE(H(173), RowH(368));
  // Command bar (row 78, 72 high): backgrounds of both modes, separator,
  // windows items, highlight; digit badges 2-3 pixels into a cell of a bar
  // of up to five items.
  for (uint32_t id : {5u, 6u, 7u, 502u, 493u, 503u, 8u, 226u, 227u, 228u}) EXPECT_LE(H(id), RowH(78)) << id;
  for (uint32_t id : {10u, 11u, 12u, 14u, 15u, 16u}) {
    EXPECT_LE(W(id), RowW(78) / 5) << id;
    EXPECT_LE(H(id) + 2, RowH(78)) << id;
  }
  for (uint32_t id = 563; id <= 592; ++id) {
    EXPECT_LE(W(id) + 4, RowW(78) / 5) << id;
    EXPECT_LE(H(id) + 3, RowH(78) / 2) << id;
  }
  // Keyboard: the key area (row 329) holds four rows of keys; both caps of
  // a key fit the narrowest key (ten keys and nine 1-pixel gaps in a row).
  const int keyWidth = (RowW(329) - 9) / 10;
  const int keyHeight = (RowH(329) - 3) / 4;
  for (uint32_t id = 404; id <= 415; ++id) EXPECT_LE(H(id), keyHeight) << id;
  EXPECT_LT(W(406) + W(408), keyWidth);
  EXPECT_LT(W(407) + W(409), keyWidth);
  EXPECT_LT(W(412) + W(414), keyWidth);
  EXPECT_LT(W(413) + W(415), keyWidth);
  for (uint32_t id : {416u, 417u}) {
    EXPECT_LE(W(id), keyWidth);
    EXPECT_LE(H(id), keyHeight);
  }
  // Close handle (row 328) and the scroll indicators' pieces (narrow bars).
  EXPECT_LE(W(402), RowW(328));
  EXPECT_LE(H(402), RowH(328));
  for (uint32_t id : {464u, 465u, 466u, 467u, 468u, 469u, 499u, 500u, 501u}) EXPECT_EQ(W(id), W(499)) << id;
  for (uint32_t id : {508u, 509u, 510u}) EXPECT_EQ(H(id), H(508)) << id;
}

}  // namespace
}  // namespace restest
