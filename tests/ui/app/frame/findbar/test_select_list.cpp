// The select-list dialog on real toolkit windows of the toolkit tests'
// started engine, driven through the headless host: its rectangle for the
// row counts on both screens, single and multiple choice answers, the keys,
// a release on the modal background, group headings and text conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>

#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/view/uiSelectListDialog.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiModalBackground.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

using viewtest::ViewTest;


// One row handed to AddOption. The text is UTF-16, while the rows give it back as UTF-8. A
// non-zero group makes the row a heading, which cannot be chosen. A disabled option cannot be
// tapped but may still start selected.
struct Option {
  std::u16string text;
  int group = 0;
  int enabled = 1;
  int selected = 0;
};

class SelectListTest : public ViewTest {
 protected:
  // Subclasses choose the screen by setting width_ and height_ before this runs. At 480x800 the
  // engine started by the base fixture is kept; for another size it is stopped and a new one
  // started.
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    if (width_ != 480 || height_ != 800) {
      // The same library on a screen of another shape.
      StopEngine();
      engine_ = std::make_unique<engine::Engine>(root_.path(), fwHostCallbacks{}, width_, height_);
      ASSERT_TRUE(engine_->started());
      ASSERT_NE(Frame(), nullptr);
      // The new engine has a new main frame, so a fresh probe must listen to it; otherwise Answers
      // would find nothing.
      probe_ = new viewtest::EventProbe();
      Frame()->AddListener(probe_);
    }
    // Set before a dialog is opened, because the cancel test taps outside the dialog and relies on
    // the modal background being there to receive the release.
    uiWindowManager::SetModalBackgroundMaker(&uiModalBackground::Make);
    ASSERT_NE(uiAppContext::LayoutManager(), nullptr);
  }
  // The dialogs go first, newest before oldest, then the deferred releases are drained, and then
  // the base fixture tears down. The windows are thus gone before the engine they live in.
  void TearDown() override {
    while (!dialogs_.empty()) dialogs_.pop_back();
    uiDeferredRelease::Drain();
    ViewTest::TearDown();
  }
  // The main frame's calling order: create, add every option, show with the
  // focus.
  uiSelectListDialog* Open(const std::vector<Option>& options, int multiple, uiWindow* parent = nullptr) {
    // The dialog goes into dialogs_ at once, so a failed check further on does not leak it. The
    // returned pointer is borrowed and dangles once its entry is popped or cleared.
    auto* dialog = new uiSelectListDialog();
    dialogs_.emplace_back(dialog);
    // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(dialog->Create(parent ? parent : Frame(), multiple), 1);
    for (const Option& o : options) EXPECT_EQ(dialog->AddOption(o.text.c_str(), o.group, o.enabled, o.selected), 1);
    dialog->Show(1, 1, 1);
    Pump(60);
    return dialog;
  }
  static fwRect LayoutRect(uint32_t id) {
    fwRect r;
    uiAppContext::LayoutManager()->GetRect(id, &r);
    return r;
  }
  // Builds n enabled options without headings. The default of -1 equals no index, so nothing
  // starts selected. The labels are ASCII, which is why copying them char by char into UTF-16 is
  // correct.
  static std::vector<Option> Plain(int n, int selected = -1) {
    std::vector<Option> out;
    for (int i = 0; i < n; ++i) {
      std::string label = "Option " + std::to_string(i);
      out.push_back({std::u16string(label.begin(), label.end()), 0, 1, i == selected ? 1 : 0});
    }
    return out;
  }
  static fwRect ScreenRect(uiWindow* w) {
    fwRect r;
    w->GetClientRect(&r);
    w->ClientToScreen(&r);
    return r;
  }
  static int32_t ScrollY(uiWindow* w) {
    int32_t x = 0, y = 0;
    w->GetScrollPosition(&x, &y);
    return y;
  }
  // The centre of row i on the screen.
  static fwPoint Row(uiSelectListDialog* dialog, int i) {
    // Row rectangles are in the list's content coordinates, so the scroll position is subtracted
    // to reach the screen. A row from 1050 to 1120 in a list scrolled by 600 has its centre 1085 -
    // 600 = 485 pixels below the list's top.
    const fwRect list = ScreenRect(dialog->List());
    const fwRect& row = dialog->List()->GetItem(i)->Rect();
    return fwPoint(list.left + (row.left + row.right) / 2, list.top + (row.top + row.bottom) / 2 - ScrollY(dialog->List()));
  }
  // Goes through the host like a real tap, so hit testing and the modal background take part. The
  // pump delivers what the release posted before the caller checks anything.
  void Click(fwPoint p) {
    engine_->host().Press(p.x, p.y);
    engine_->host().Release(p.x, p.y);
    Pump(30);
  }
  // One entry per row in order, headings included, so the positions match the indices passed to
  // AddOption and Row.
  static std::vector<int> Ticks(uiSelectListDialog* dialog) {
    std::vector<int> out;
    for (int32_t i = 0; i < dialog->RowCount(); ++i) out.push_back(dialog->RowAt(i)->IsTicked() ? 1 : 0);
    return out;
  }
  // The answers the main frame received from the dialog (posted: they
  // arrive with the next pump).
  std::vector<uintptr_t> Answers(uiSelectListDialog* dialog) {
    Pump(60);
    std::vector<uintptr_t> out;
    // The list is read but not emptied, so a second call returns the earlier answers again,
    // followed by the new ones. The filter is the dialog's address, which a later dialog may reuse
    // after a delete; tests therefore clear probe_->seen between dialogs.
    for (const viewtest::EventProbe::Seen& s : probe_->seen) {
      if (s.id == EV_MENU_ITEM && s.param2 == reinterpret_cast<uintptr_t>(dialog)) out.push_back(s.param1);
    }
    return out;
  }

  struct RectCase {
    int multiple;
    int rows;
    int32_t expectedHeight;  // 0: the whole of layout rectangle 424
  };
  // Opens one dialog per case and deletes it at the end of the pass, so each is measured alone. If
  // the ASSERT on the OK button fails, the function returns early and TearDown deletes the dialog.
  void CheckRects(const std::vector<RectCase>& cases) {
    for (const RectCase& c : cases) {
      SCOPED_TRACE("multiple " + std::to_string(c.multiple) + " rows " + std::to_string(c.rows));
      uiSelectListDialog* dialog = Open(Plain(c.rows), c.multiple);
      const fwRect area = LayoutRect(424);
      const fwRect r = ScreenRect(dialog);
      EXPECT_EQ(r.left, area.left);
      EXPECT_EQ(r.right, area.right);
      if (c.expectedHeight == 0) {
        EXPECT_EQ(r.top, area.top);
        EXPECT_EQ(r.bottom, area.bottom);
      } else {
        EXPECT_EQ(r.Height(), c.expectedHeight);
        // The halving is an integer division: with 565 pixels available and a height of 286, the
        // offset is 279 / 2 = 139.
        EXPECT_EQ(r.top, area.top + (area.Height() - c.expectedHeight) / 2) << "centred in rectangle 424";
      }
      EXPECT_FALSE(dialog->LayoutPending());
      // The list keeps the frame inset; in multiple choice the buttons share
      // the bottom row.
      const fwRect list = ScreenRect(dialog->List());
      // This inset of 3 on each side is the 6 added to the row heights in the expected values.
      EXPECT_EQ(list.top, r.top + 3);
      EXPECT_EQ(list.left, r.left + 3);
      if (c.multiple) {
        ASSERT_NE(dialog->OkButton(), nullptr);
        const fwRect ok = ScreenRect(dialog->OkButton());
        const fwRect cancel = ScreenRect(dialog->CancelButton());
        EXPECT_EQ(ok.bottom, r.bottom - 3);
        EXPECT_EQ(ok.Height(), 56);
        EXPECT_EQ(ok.right, cancel.left);
        // The list gives up 70 pixels for the button row while the buttons are 56 high, which
        // leaves 14 pixels between the list and the buttons.
        EXPECT_EQ(list.bottom, r.bottom - 3 - 70);
      } else {
        EXPECT_EQ(dialog->OkButton(), nullptr);
        EXPECT_EQ(list.bottom, r.bottom - 3);
      }
      dialogs_.pop_back();  // deletes the dialog
    }
  }

  int width_ = 480;
  int height_ = 800;
  // Owns every dialog the tests open; removing an entry deletes its dialog.
  std::vector<std::unique_ptr<uiSelectListDialog>> dialogs_;
};

// The same on a screen wider than high.
class WideSelectListTest : public SelectListTest {
 protected:
  void SetUp() override {
    // The size must be set before the base SetUp, which compares it with 480x800 to decide on a
    // restart.
    width_ = 800;
    height_ = 480;
    SelectListTest::SetUp();
  }
};

TEST_F(SelectListTest, TheRectangleFollowsTheRowCount) {
  // Rectangle 424 is 565 pixels high here. Seven single-choice rows need 7 * 70 + 6 = 496 and fit;
  // eight need 566, one too many, so the dialog takes the whole rectangle. The button row costs as
  // much as one option, so multiple choice reaches that limit at seven rows.
  CheckRects({{0, 4, 4 * 70 + 6}, {0, 1, 70 + 6}, {0, 7, 7 * 70 + 6}, {0, 8, 0}, {0, 12, 0},
              {1, 6, 6 * 70 + 6 + 70}, {1, 7, 0}});
  // Four single-choice options on 480x800: 286 pixels, centred in 424.
  uiSelectListDialog* four = Open(Plain(4), 0);
  EXPECT_EQ(ScreenRect(four).Height(), 286);
  EXPECT_EQ(ScreenRect(four).top, 136 + (565 - 286) / 2);
}

TEST_F(WideSelectListTest, OnAWideScreenFiveRowsFillTheRectangle) {
  // The limit comes sooner here: a height of 286 still fits, while 356, from five rows or from
  // four rows plus buttons, gives the whole rectangle.
  CheckRects({{0, 4, 4 * 70 + 6}, {0, 5, 0}, {1, 3, 3 * 70 + 6 + 70}, {1, 4, 0}});
}

TEST_F(SelectListTest, SingleChoiceShowsTheSelectedRowAndATapAnswersOkAtOnce) {
  uiSelectListDialog* dialog = Open(Plain(3, 1), 0);
  EXPECT_EQ(dialog->SelectedIndex(), 1);
  EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 1, 0}));
  EXPECT_EQ(dialog->List()->CurrentIndex(), 1) << "the selected row is current when shown";
  EXPECT_EQ(dialog->RowAt(0)->BoxImage(), 243u) << "radio images in single choice";
  EXPECT_EQ(dialog->RowAt(0)->MarkImage(), 245u);
  // A tap in single choice moves the tick, updates the selected index and posts the answer, all
  // without an OK button.
  Click(Row(dialog, 2));
  EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 0, 1}));
  EXPECT_EQ(dialog->SelectedIndex(), 2);
  EXPECT_EQ(Answers(dialog), std::vector<uintptr_t>({UI_SELECT_LIST_OK}));
  EXPECT_NE(dialog->State(), UISTATE_DESTROYED) << "the parent deletes it after the answer";
  dialogs_.clear();
  probe_->seen.clear();
  // without a parent a tap ticks but reports nothing.
  {
    auto* dialog = new uiSelectListDialog();
    dialogs_.emplace_back(dialog);
    ASSERT_EQ(dialog->Create(nullptr, 0), 1);
    for (const Option& o : Plain(3, 0)) dialog->AddOption(o.text.c_str(), o.group, o.enabled, o.selected);
    dialog->Show(1, 1, 1);
    Pump(30);
    // The click notice is sent straight to the dialog as if from its list; the last argument is
    // the row index, so row 1 takes the tick from row 0.
    EXPECT_EQ(dialog->OnEvent(uiEvent(UIEV_CLICKED, dialog->List(), reinterpret_cast<uintptr_t>(dialog->List()), 1)),
              UI_HANDLED_SUCCESS);
    EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 1, 0}));
    EXPECT_TRUE(Answers(dialog).empty());
  }
}

TEST_F(SelectListTest, MultipleChoiceTogglesUntilOkOrCancel) {
  uiSelectListDialog* dialog = Open(Plain(3, 0), 1);
  EXPECT_EQ(dialog->SelectedIndex(), -1) << "no selected index in multiple choice";
  EXPECT_EQ(Ticks(dialog), std::vector<int>({1, 0, 0}));
  EXPECT_EQ(dialog->RowAt(0)->BoxImage(), 235u) << "check boxes in multiple choice";
  EXPECT_EQ(dialog->RowAt(0)->MarkImage(), 234u);
  // Row 2 goes on, row 0 goes off, and row 1 goes on and off again, which leaves row 2 as the one
  // tick.
  Click(Row(dialog, 2));
  Click(Row(dialog, 0));
  Click(Row(dialog, 1));
  Click(Row(dialog, 1));
  EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 0, 1}));
  EXPECT_TRUE(Answers(dialog).empty()) << "taps on rows report nothing";
  const fwRect ok = ScreenRect(dialog->OkButton());
  Click(fwPoint((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2));
  EXPECT_EQ(Answers(dialog), std::vector<uintptr_t>({UI_SELECT_LIST_OK}));
  const fwRect cancel = ScreenRect(dialog->CancelButton());
  // The dialog stays open after OK until its owner deletes it, so Cancel can still be pressed and
  // its answer follows the first.
  Click(fwPoint((cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2));
  EXPECT_EQ(Answers(dialog), std::vector<uintptr_t>({UI_SELECT_LIST_OK, UI_SELECT_LIST_CANCEL}));
  EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 0, 1})) << "the ticks stay for the parent to read";
}

TEST_F(SelectListTest, AReleaseOnTheModalBackgroundCancels) {
  for (int multiple : {0, 1}) {
    probe_->seen.clear();
    uiSelectListDialog* dialog = Open(Plain(2, 0), multiple);
    // The point is above rectangle 424, which starts at 136, so it misses the dialog whatever its
    // height.
    Click(fwPoint(10, 10));
    EXPECT_EQ(Answers(dialog), std::vector<uintptr_t>({UI_SELECT_LIST_CANCEL})) << multiple;
    EXPECT_EQ(Ticks(dialog), std::vector<int>({1, 0})) << "nothing changes";
    dialogs_.pop_back();  // deletes the dialog
  }
}

TEST_F(SelectListTest, TheOkKeyTicksTheCurrentRowAndOtherKeysPass) {
  uiSelectListDialog* dialog = Open(Plain(4, 0), 0);
  // Makes row 2 current without a tap: the tick stays on row 0 until the OK key moves it.
  dialog->List()->SetItemSelected(2, 1);
  fwEvent other = {EV_KEY_DOWN, 0, KC_SOFT_LEFT, 0};
  uiWindow::DispatchEvent(dialog->List(), &other);
  EXPECT_TRUE(Answers(dialog).empty());
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  uiWindow::DispatchEvent(dialog->List(), &ok);
  EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 0, 1, 0}));
  // A tap does update this index, so after a key press the ticks tell the choice and SelectedIndex
  // does not.
  EXPECT_EQ(dialog->SelectedIndex(), 0) << "the key leaves the selected index alone";
  EXPECT_EQ(Answers(dialog), std::vector<uintptr_t>({UI_SELECT_LIST_OK}));
  EXPECT_EQ(dialog->OnEvent(uiEvent(UIEV_COMMAND_KEY, dialog->List(), 1, 0)), UI_NOT_HANDLED);
  EXPECT_TRUE(Answers(dialog).size() == 1) << "command keys of the list are not handled";
  dialogs_.clear();
  probe_->seen.clear();
  // group headings have no tick and indent their options.
  {
    // Fruit is a heading, and Pear is both disabled and selected, which shows that disabling
    // blocks taps and not the initial tick.
    std::vector<Option> options = {{u"Fruit", 1, 1, 0}, {u"Apple", 0, 1, 0}, {u"Pear", 0, 0, 1}, {u"Plum", 0, 1, 0}};
    uiSelectListDialog* dialog = Open(options, 0);
    EXPECT_EQ(dialog->RowAt(0)->BoxImage(), 0u) << "a heading in single choice shows no image";
    EXPECT_EQ(dialog->RowAt(0)->MarkImage(), 0u);
    EXPECT_FALSE(dialog->RowAt(0)->IsSelectable());
    EXPECT_FALSE(dialog->RowAt(2)->IsSelectable()) << "a disabled option cannot be chosen";
    EXPECT_EQ(dialog->SelectedIndex(), 2) << "a disabled option can still start selected";
    EXPECT_EQ(dialog->RowAt(1)->TextRect().left - dialog->RowAt(0)->TextRect().left, 29) << "options after a heading";
    // A tap on the heading or the disabled option changes nothing.
    Click(Row(dialog, 0));
    Click(Row(dialog, 2));
    EXPECT_TRUE(Answers(dialog).empty());
    EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 0, 1, 0}));
    // Choosing Plum takes the tick from Pear even though Pear is disabled.
    Click(Row(dialog, 3));
    EXPECT_EQ(Ticks(dialog), std::vector<int>({0, 0, 0, 1}));
    EXPECT_EQ(Answers(dialog), std::vector<uintptr_t>({UI_SELECT_LIST_OK}));
  }
  dialogs_.clear();
  probe_->seen.clear();
  // text is converted from utf16.
  {
    // The last character is a surrogate pair in UTF-16 and must become one four-byte UTF-8
    // sequence, not two of three bytes. The empty text covers a conversion with nothing to
    // convert.
    std::vector<Option> options = {{u"Caf\u00e9 \u4e2d\U0001F600", 0, 1, 0}, {u"", 0, 1, 0}};
    uiSelectListDialog* dialog = Open(options, 0);
    EXPECT_STREQ(dialog->RowAt(0)->Text(), "Caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80");
    EXPECT_STREQ(dialog->RowAt(1)->Text(), "");
  }
  dialogs_.clear();
  probe_->seen.clear();
  // a far selected row is scrolled into view when shown.
  {
    uiSelectListDialog* dialog = Open(Plain(20, 15), 0);
    EXPECT_EQ(dialog->List()->CurrentIndex(), 15);
    fwRect view;
    dialog->List()->GetClientRect(&view);
    const fwRect& row = dialog->RowAt(15)->Rect();
    const int32_t y = ScrollY(dialog->List());
    // With 70-pixel rows, row 15 ends at 1120 and the list is 565 - 6 = 559 high, so the scroll
    // position is 561.
    EXPECT_EQ(y + view.Height(), row.bottom) << "the smallest scroll that shows the row whole";
    // A row already in view keeps the scroll position.
    uiSelectListDialog* near = Open(Plain(20, 2), 0);
    EXPECT_EQ(ScrollY(near->List()), 0);
  }
}

}  // namespace
