// The grid tests' fixture: the list fixture's started engine and window
// manager, with a layout manager on a chosen reference screen (480x800 or
// 800x480), the key-mode byte and command bar of a stand-in main frame, grids the fixture
// deletes, and tiles that count their drawings.
#pragma once

#include <string>

#include "tests/ui/toolkit/lists/list_fixture.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "tests/ui/toolkit/widgets/frame_answers.h"
#include "ui/toolkit/uiRowListView.h"

namespace gridtest {

using listtest::Listener;

// A bookmark tile that counts how often it was drawn.
class CountingTile : public uiBookmarkRow {
 public:
  void Draw(uiPainter* painter, int32_t l, int32_t t, int32_t r, int32_t b, int dimmed) override {
    ++drawn;
    uiBookmarkRow::Draw(painter, l, t, r, b, dimmed);
  }
  int drawn = 0;
};

struct ScreenSize {
  int32_t width;
  int32_t height;
};

inline ScreenSize& CurrentScreen() {
  static ScreenSize screen = {480, 800};
  return screen;
}
inline int& KeyMode() {
  static int mode = 0;
  return mode;
}

// The main frame answers the key mode as its input byte.
class KeyModeAnswers final : public tktest::FrameAnswers {
 public:
  uint8_t PointerModeFlag() const override { return uint8_t(KeyMode()); }
};

class GridTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    listtest::ListTest::SetUp();
    if (HasFatalFailure()) return;
    UseScreen(480, 800);
    KeyMode() = 0;
    ui_RegisterMainFrame(&keyModeAnswers_);
    frameStandIn_.SetCommandBar(&bar_);
    app_.mainFrame = &frameStandIn_;
  }
  void TearDown() override {
    frameStandIn_.SetCommandBar(nullptr);
    bar_.ClearItems();
    ui_UnregisterMainFrame(&keyModeAnswers_);
    app_.mainFrame = nullptr;
    app_.layout = nullptr;
    listtest::ListTest::TearDown();
  }

  void UseScreen(int32_t width, int32_t height) {
    CurrentScreen() = {width, height};
    layout_.SetSystemValueReader(&ScreenValue);
    layout_.UpdateScreenMetrics();
    app_.layout = &layout_;
  }
  static fwResult ScreenValue(uint32_t id, uintptr_t* out) {
    if (id == uiLayoutManager::kValueClientWidth) *out = uintptr_t(CurrentScreen().width);
    else if (id == uiLayoutManager::kValueClientHeight) *out = uintptr_t(CurrentScreen().height);
    else *out = 0;
    return FW_OK;
  }
  fwRect LayoutRect(uint32_t id) const {
    fwRect r;
    layout_.GetRect(id, &r);
    return r;
  }

  // A created, shown grid over `rect`, the way the screens make one.
  uiRowListView* Grid(fwRect rect, int32_t columns) {
    auto* grid = new uiRowListView();
    lists_.emplace_back(grid);
    EXPECT_EQ(grid->Create(nullptr, &rect, UIWS_SCROLLBAR_AUTOHIDE), 1);
    grid->Show(1, 0, 1);
    grid->SetColumns(columns);
    return grid;
  }
  // n tiles of the tile size (layout rectangle 125), titled "Tile i".
  static void Fill(uiRowListView* grid, int n, int32_t width = 140, int32_t height = 150) {
    for (int i = 0; i < n; ++i) {
      auto* tile = new CountingTile();
      tile->SetCellWidth(width);
      tile->SetHeight(height);
      tile->SetText(("Tile " + std::to_string(i)).c_str());
      ASSERT_EQ(grid->AddRow(tile), 1);
    }
  }
  static CountingTile* Tile(uiRowListView* grid, int32_t index) {
    return static_cast<CountingTile*>(grid->RowAt(index));
  }
  // A point of layout rectangle `id` of the tile, in screen space for a
  // grid at `origin` that is not scrolled.
  fwPoint Inside(uiRowListView* grid, int32_t index, uint32_t id, fwPoint origin) {
    const fwRect& cell = grid->RowAt(index)->Rect();
    const fwRect r = LayoutRect(id);
    int32_t sx = 0, sy = 0;
    grid->GetScrollPosition(&sx, &sy);
    return fwPoint(origin.x + cell.left + (r.left + r.right) / 2 - sx, origin.y + cell.top + (r.top + r.bottom) / 2 - sy);
  }
  static fwResult Char(uiWindow* w, uintptr_t key) {
    fwEvent e = {EV_CHAR, 0, key, 0};
    return uiWindow::DispatchEvent(w, &e);
  }

  uiLayoutManager layout_;
  // A main frame that is never started: its command bar and pointer-mode
  // byte are what the dialogs and rows read.
  uiMainFrame frameStandIn_;
  uiCommandBar bar_;
  KeyModeAnswers keyModeAnswers_;
};

}  // namespace gridtest
