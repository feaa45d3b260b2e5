// Download and history rows in a part list view, pressed and released
// through the headless host: a row's buttons send their parts' events (and
// show their pressed images while held), the body is a click, and in key
// mode the touch-only buttons are plain body.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ui/screens/rows/rows_fixture.h"
#include "ui/screens/uiDownloadRow.h"
#include "ui/screens/uiHistoryRow.h"
#include "ui/toolkit/uiPartListView.h"

namespace rowstest {
namespace {

using listtest::Listener;

// One list with the heading at index 0, the entry at 1 and the download at 2. Taps go in through
// the host and listener_ collects what the list sends. The row and list pointers are borrowed from
// lists_ and dangle once it is cleared.
class RowParts : public RowsTest {
 protected:
  void SetUp() override {
    RowsTest::SetUp();
    // A fatal failure or skip in the base SetUp only returns from that function, so it has to be
    // checked here before any row is made.
    if (HasFatalFailure() || IsSkipped()) return;
    heading_ = new uiHistoryRow("Today", nullptr, uintptr_t(-1));
    entry_ = new uiHistoryRow("Example", "http://www.example.com/", 1);
    download_ = new uiDownloadRow("video.mp4", UIDL_KIND_VIDEO, 2);
    download_->ShowButtons(1);
    download_->SetButtonText("Open");
    list_ = Show<uiPartListView>({heading_, entry_, download_});
    listener_ = std::make_unique<Listener>();
    list_->AddListener(listener_.get());
  }
  void TearDown() override {
    // The list was given a bare pointer to the listener, so the list goes first and the listener
    // after it.
    lists_.clear();
    listener_.reset();
    RowsTest::TearDown();
  }
  // The events of the list's own that a tap at the content point sent.
  struct Seen {
    size_t clicked, event30, event37;
    uintptr_t index;
  };
  Seen TapAt(fwPoint content) {
    // Forgets the events of earlier taps, so the counts belong to this one alone.
    listener_->seen.clear();
    const fwPoint p = OnScreen(content);
    Host().Press(p.x, p.y);
    Host().Release(p.x, p.y);
    // The index starts at -2, which is no row's index, so a tap that sent none of the three events
    // cannot pass for one on row 0.
    Seen s = {listener_->Of(UIEV_CLICKED).size(), listener_->Of(EV_ROW_EVENT_30).size(),
              listener_->Of(EV_ROW_EVENT_37).size(), uintptr_t(-2)};
    for (const Listener::Seen& e : listener_->seen)
      if (e.id == UIEV_CLICKED || e.id == EV_ROW_EVENT_30 || e.id == EV_ROW_EVENT_37) s.index = e.param2;
    return s;
  }

  uiHistoryRow* heading_ = nullptr;
  uiHistoryRow* entry_ = nullptr;
  uiDownloadRow* download_ = nullptr;
  uiPartListView* list_ = nullptr;
  std::unique_ptr<Listener> listener_;
};

TEST_F(RowParts, TapsOnButtonsAndBodies) {
  struct Case {
    const char* what;
    uint8_t keyMode;
    uiListItem* row;
    uint32_t rect;
    size_t clicked, event30, event37;
    uintptr_t index;
  };
  // The rect column is a layout rectangle id and the last column the row's index. In key mode the
  // second download button is the exception: it still sends event 37, while the other buttons turn
  // into a click.
  const Case cases[] = {
      {"heading button", 0, heading_, 142, 0, 0, 1, 0},
      {"heading title", 0, heading_, 141, 1, 0, 0, 0},
      {"entry button", 0, entry_, 148, 0, 1, 0, 1},
      {"entry address", 0, entry_, 147, 1, 0, 0, 1},
      {"first download button", 0, download_, 170, 0, 1, 0, 2},
      {"second download button", 0, download_, 171, 0, 0, 1, 2},
      {"download name", 0, download_, 169, 1, 0, 0, 2},
      {"heading button in key mode", 1, heading_, 142, 1, 0, 0, 0},
      {"entry button in key mode", 1, entry_, 148, 1, 0, 0, 1},
      {"first download button in key mode", 1, download_, 170, 1, 0, 0, 2},
      {"second download button in key mode", 1, download_, 171, 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetKeyMode(c.keyMode);
    const Seen s = TapAt(Centre(At(c.row, c.rect)));
    // All three counts are compared, zeros too, so a button that also sent a click would fail.
    EXPECT_EQ(s.clicked, c.clicked);
    EXPECT_EQ(s.event30, c.event30);
    EXPECT_EQ(s.event37, c.event37);
    EXPECT_EQ(s.index, c.index);
  }
  SetKeyMode(0);
}

TEST_F(RowParts, AHeldButtonShowsItsPressedImage) {
  const fwPoint button = OnScreen(Centre(At(entry_, 148)));
  Host().Press(button.x, button.y);
  EXPECT_TRUE(entry_->IsPartPressedByte(UIHR_PART_ENTRY_BUTTON));
  // The press sets the part's state at once, but the drawn image is known only after a paint.
  RedrawList(list_);
  EXPECT_EQ(entry_->DrawnButton(), 344u);
  Host().Release(button.x, button.y);
  RedrawList(list_);
  EXPECT_EQ(entry_->DrawnButton(), 343u);

  const fwPoint second = OnScreen(Centre(At(download_, 171)));
  Host().Press(second.x, second.y);
  RedrawList(list_);
  // This is the only download row, so neither 377 nor 378 can have been asked for by another one.
  EXPECT_TRUE(recorder_->Asked(378));
  EXPECT_FALSE(recorder_->Asked(377));
  Host().Release(second.x, second.y);
  RedrawList(list_);
  EXPECT_TRUE(recorder_->Asked(377));
  EXPECT_FALSE(recorder_->Asked(378));
}

}  // namespace
}  // namespace rowstest
