// The screen rows' fixture: the grid tests' text fixture (DejaVu Sans, a
// layout manager on a chosen reference screen, the key-mode byte of a
// stand-in main frame) with the real image pack behind a resource manager
// that records which images the rows ask for, and part list views.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/ui/toolkit/grid/text_fixture.h"
#include "tests/ui/toolkit/partlist/partlist_fixture.h"
#include "tests/ui/res/resource_fixture.h"
#include "ui/toolkit/uiResourceManager.h"

namespace rowstest {

// The real resource manager, recording the ids of the images asked for
// (the part list tests' recorder).
using partlisttest::RecordingResources;

class RowsTest : public gridtest::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string host = restest::HostPath("res/imgresfile.irp");
    ASSERT_FALSE(host.empty());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR "/ui/res/imgresfile.irp"), host,
                               std::filesystem::copy_options::overwrite_existing);
    real_ = new uiResourceManager();
    recorder_ = new RecordingResources(real_);
    app_.resources = recorder_;
  }
  void TearDown() override {
    if (!root_.ready()) return;
    while (!lists_.empty()) lists_.pop_back();
    uiDeferredRelease::Drain();
    app_.resources = nullptr;
    delete recorder_;
    recorder_ = nullptr;
    delete real_;
    real_ = nullptr;
    TextTest::TearDown();
  }

  // A list view at `top` over the screen's width holding the rows, painted.
  template <class T = uiListView>
  T* Show(std::initializer_list<uiListItem*> rows, int32_t top = 100, int32_t bottom = 0) {
    const int32_t width = gridtest::CurrentScreen().width;
    const int32_t end = bottom ? bottom : gridtest::CurrentScreen().height;
    T* list = List<T>(fwRect(0, top, width, end));
    list->SetBackgroundColor(0xffffff);
    list->SetListBackgroundColour(0xffffff);
    for (uiListItem* row : rows) EXPECT_EQ(list->AddItem(row), 1);
    PaintAll();
    return list;
  }
  void RedrawList(uiListView* list) {
    recorder_->asked.clear();
    list->InvalidateRect(nullptr);
    PaintAll();
  }
  void SetKeyMode(uint8_t on) { frameStandIn_.SetPointerModeFlag(on); }

  // Layout rectangle `id` at the row's place in the list (content
  // coordinates), and its centre.
  fwRect At(uiListItem* row, uint32_t id) const {
    fwRect r = LayoutRect(id);
    r.OffsetRect(row->Rect().left, row->Rect().top);
    return r;
  }
  static fwPoint Centre(const fwRect& r) { return fwPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  // A content point of a list at `top` (not scrolled) on the screen.
  static fwPoint OnScreen(fwPoint p, int32_t top = 100) { return fwPoint(p.x, p.y + top); }

  // The colour of a plain image of the pack's art (images narrower or lower
  // than 12 pixels are filled with their one colour), as the screen shows
  // it (0xRRGGBB).
  static uint32_t ArtColour(uint32_t id) {
    const uint32_t h = uint32_t(uint64_t(id) * 2654435761u);
    const uint32_t r = 60 + (h & 0x7f), g = 60 + ((h >> 8) & 0x7f), b = 90 + ((h >> 16) & 0x7f);
    return (r << 16) | (g << 8) | b;
  }
  // A colour word (red in the low byte) as the screen shows it.
  static uint32_t Screen(uint32_t word) {
    return ((word & 0xff) << 16) | (word & 0xff00) | ((word >> 16) & 0xff);
  }
  int CountNear(const fwRect& r, uint32_t colour, int tolerance = 12) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Near(Px(x, y), colour, tolerance) ? 1 : 0;
    return n;
  }

  uiResourceManager* real_ = nullptr;
  RecordingResources* recorder_ = nullptr;
};

}  // namespace rowstest
