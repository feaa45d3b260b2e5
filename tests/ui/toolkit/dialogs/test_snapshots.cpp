// Reviewed pictures of a tile grid, a dialog with its header and a list
// dialog, in both orientations, drawn with the real image pack and DejaVu
// Sans. The pictures are kept under tests/data/dialogs/ and each paint must
// match its picture; after a reviewed change of the look they are written
// anew by running the test with CORVANE_UPDATE_DIALOG_SNAPSHOTS=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ui/toolkit/grid/text_fixture.h"
#include "tests/ui/res/resource_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/toolkit/uiDialog.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiRadioListView.h"
#include "ui/toolkit/uiResourceManager.h"

namespace gridtest {
namespace {

class Screen : public uiDialog {
 public:
  void OnActivate() override {}
};

class Snapshots : public TextTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  void SetUp() override {
    hostWidth_ = GetParam().width;
    hostHeight_ = GetParam().height;
    TextTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    UseScreen(GetParam().width, GetParam().height);
    ASSERT_TRUE(restest::PlaceTreeImagePack());
    resources_ = new uiResourceManager();
    app_.resources = resources_;
  }
  void TearDown() override {
    while (!lists_.empty()) lists_.pop_back();
    uiDeferredRelease::Drain();
    app_.resources = nullptr;
    delete resources_;
    resources_ = nullptr;
    TextTest::TearDown();
  }

  // The screen against its picture (or the picture written anew).
  void Check(const std::string& name) {
    PaintAll();
    const int w = GetParam().width, h = GetParam().height;
    const std::vector<uint32_t> ours = E().host().Snapshot();
    ASSERT_EQ(ours.size(), size_t(w) * size_t(h));
    int ink = 0;
    for (uint32_t p : ours) ink += (p & 0xffffff) != 0xffffff && (p & 0xffffff) != 0;
    EXPECT_GT(ink, w * h / 50) << "the screen is nearly empty";
    const std::string folder = std::string(CORVANE_SOURCE_DIR "/tests/data/dialogs");
    const std::string golden = folder + "/" + name + "_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    EXPECT_EQ(corvane::testhost::ComparePicture(golden, ours, w, h, 8, "CORVANE_UPDATE_DIALOG_SNAPSHOTS"), 0)
        << "differs from its picture (or has none of its size) " << golden;
  }
  bool Landscape() const { return GetParam().width > GetParam().height; }
  // A whole-screen grid of eight tiles: check boxes, a corner button and a
  // badge among them.
  uiRowListView* TileGrid() {
    uiRowListView* grid = Grid(fwRect(0, 0, GetParam().width, GetParam().height), Landscape() ? 5 : 3);
    grid->SetBackgroundColor(0xffffff);
    grid->SetColours(0xe0e0e0, 0xc86e1e, 0x191919, 0x191919);
    grid->SetGaps(6, 14);
    grid->SetOffsets(8, 8);
    const char* titles[] = {"Home", "News of the day from everywhere", "Mail", "Weather forecast for the weekend",
                            "Maps", "Sports results", "Caf\xC3\xA9 cr\xC3\xA8me", "Music"};
    for (int i = 0; i < 8; ++i) {
      auto* tile = new uiBookmarkRow();
      tile->SetCellWidth(140);
      tile->SetHeight(150);
      tile->SetIcons(215, 216);
      tile->SetText(titles[i]);
      if (i == 2) tile->SetCheckBoxA(1);
      if (i == 3) {
        tile->SetCheckBoxB(1);
        tile->SetChecked(1);
      }
      if (i == 4) tile->SetCornerButton(1);
      if (i == 5) tile->SetLinkedBadge(1);
      EXPECT_EQ(grid->AddRow(tile), 1);
    }
    return grid;
  }

  uiResourceManager* resources_ = nullptr;
};

TEST_P(Snapshots, Grid) {
  uiRowListView* grid = TileGrid();
  grid->SelectRow(1);
  Check("grid");
}

// A tile dragged with its thumbnail: the drag image over the empty part of
// the grid shows the white through the dimmed thumbnail, and the tile in
// place stays opaque.
TEST_P(Snapshots, GridDrag) {
  ASSERT_NE(uiPageStorage::GetInstance(), nullptr);
  gxImage* blue = canvas_test::NewImage(40, 40, 32, 0xff0000ffu);
  ASSERT_NE(blue, nullptr);
  uiRowListView* grid = TileGrid();
  auto* tile = static_cast<uiBookmarkRow*>(grid->RowAt(0));
  tile->SetThumbnail(blue);  // the tile's reference
  tile->SetDragFlags(UIROW_DRAGGABLE);
  PaintAll();
  const fwRect thumb = tile->ThumbnailRect();  // the grid stands at 0, 0 unscrolled
  const fwPoint centre((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
  // Pressed on the tile's body, dragged below the last line of tiles.
  const fwRect& body = tile->IconRect();
  const fwPoint press((body.left + body.right) / 2, (body.top + body.bottom) / 2);
  const int32_t dy = Landscape() ? 305 : 460;
  E().host().Press(press.x, press.y);
  EXPECT_EQ(grid->DraggedRow(), tile);
  E().host().Move(press.x, press.y + dy);
  ASSERT_TRUE(grid->IsDragging());
  Check("grid_drag");
  EXPECT_TRUE(Near(Px(centre.x, centre.y + dy), 0x6666ff, 16))
      << std::hex << Px(centre.x, centre.y + dy) << ": blue at 153 over white";
  EXPECT_TRUE(Near(Px(centre.x, centre.y), 0x0000ff, 16)) << std::hex << Px(centre.x, centre.y);
  E().host().Release(press.x, press.y + dy);
  grid->InvalidateRect(nullptr);
  PaintAll();
  EXPECT_TRUE(Near(Px(centre.x, centre.y), 0x0000ff, 16)) << "the thumbnail is opaque again";
  lists_.clear();
  uiPageStorage::Destroy();
}

TEST_P(Snapshots, Header) {
  auto* screen = new Screen();
  lists_.emplace_back(screen);
  const fwRect whole(0, 0, GetParam().width, GetParam().height);
  ASSERT_EQ(screen->Create(nullptr, &whole, LayoutRect(94).Height(),
                           "Favorites and bookmarks of this browser, with a long title", 1, 1),
            1);
  screen->Show(1, 1, 1);
  Check("header");
  EXPECT_EQ(screen->Header()->TitleFontHeight(), 28) << "the long title falls to the smaller font";
  const std::string shown = screen->Header()->DrawnTitle();
  EXPECT_EQ(shown.substr(shown.size() - 2), "..");
}

TEST_P(Snapshots, ListDialog) {
  auto* owner = new Listener();
  lists_.emplace_back(owner);
  const fwRect whole(0, 0, GetParam().width, GetParam().height);
  ASSERT_EQ(owner->Create(nullptr, &whole, UIWS_VISIBLE), 1);
  owner->SetBackgroundColor(0xffffff);
  auto* dialog = new uiValueListDialog();
  lists_.emplace_back(dialog);
  const int32_t w = 400, h = 3 + 5 * LayoutRect(137).Height() + 3;
  const fwRect rect((GetParam().width - w) / 2, (GetParam().height - h) / 2, (GetParam().width + w) / 2,
                    (GetParam().height + h) / 2);
  ASSERT_EQ(dialog->Create(owner, &rect), 1);
  dialog->SetCurrentValue("Medium");
  fwTypedList<fwString> texts;
  fwString values[5] = {"Smallest", "Small", "Medium", "Large", "Largest of all the text sizes on offer"};
  for (fwString& v : values) texts.AddTail(&v);
  dialog->AddItems(&texts);
  texts.RemoveAll();
  dialog->AddListener(owner);
  dialog->Show(1, 1, 1);
  dialog->List()->SelectItem(3, 1);
  Check("listdialog");
}

INSTANTIATE_TEST_SUITE_P(Orientations, Snapshots, testing::Values(ScreenSize{480, 800}, ScreenSize{800, 480}),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace gridtest
