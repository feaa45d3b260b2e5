// The list dialog, its single-choice list and its rows, driven through the
// headless host with taps at points computed from the layout table.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/toolkit/grid/grid_fixture.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiModalBackground.h"
#include "ui/toolkit/uiRadioListView.h"

namespace gridtest {
namespace {

// The owner: records the answers (copying the row text while the event is
// handled) and the child-destroyed notices.
class Owner : public Listener {
 public:
  // A click counts as an answer only if its second word is the dialog itself and its first word,
  // the text, is not null. Every event still goes on to Listener, so Of() finds it later.
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == UIEV_CLICKED && event.SecondWord() == reinterpret_cast<uintptr_t>(event.Window()) && event.FirstWord()) {
      answers.push_back(event.Subject<const char>());
      auto* dialog = static_cast<uiListDialog*>(event.Window());
      // Taken while the event is handled, because the rows are gone once the dialog has closed. A
      // value of -1 means that there was no list.
      marksAtAnswer = dialog->List() ? dialog->List()->CurrentMarkCount() : -1;
      // Keeps the index of the last marked row. Together with a mark count of 1 it identifies the
      // chosen row.
      for (int32_t i = 0; dialog->List() && i < dialog->List()->GetItemCount(); ++i)
        if (static_cast<uiListDialogRow*>(dialog->List()->GetItem(i))->IsCurrent()) markedAtAnswer = i;
    }
    return Listener::OnEvent(event);
  }
  std::vector<std::string> answers;
  int32_t marksAtAnswer = -1;
  int32_t markedAtAnswer = -1;
};

class ListDialogTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    if (HasFatalFailure()) return;
    owner = new Owner();
    lists_.emplace_back(owner);
    const fwRect whole(0, 0, 480, 800);
    ASSERT_EQ(owner->Create(nullptr, &whole, UIWS_VISIBLE), 1);
  }
  // The owner's calling order.
  uiValueListDialog* Open(std::vector<std::string> values, const char* current) {
    auto* dialog = new uiValueListDialog();
    lists_.emplace_back(dialog);
    EXPECT_EQ(dialog->Create(owner, &rect), 1);
    // The current value goes in before the rows, so that AddItems has something to compare their
    // texts with.
    dialog->SetCurrentValue(current);
    fwTypedList<fwString> texts;
    // Owns the strings, while the typed list holds only pointers to them. They are freed when Open
    // returns, so the rows need their own copies of the text.
    std::vector<std::unique_ptr<fwString>> keep;
    for (const std::string& v : values) {
      keep.push_back(std::make_unique<fwString>(v.c_str()));
      texts.AddTail(keep.back().get());
    }
    dialog->AddItems(&texts);
    // Locals are destroyed in reverse order, so the strings go before the list. Emptying it here
    // leaves no pointers to freed strings in it.
    texts.RemoveAll();
    dialog->SetContext(7);
    dialog->AddListener(owner);
    dialog->Show(1, 1, 1);
    // The separator, highlight and mark checks ask what a row has drawn, so a paint has to come
    // first.
    PaintAll();
    return dialog;
  }
  // The centre of row i on the screen (list inset by metrics 46 and 47).
  fwPoint Row(int i) const {
    // With rows 68 high, Row(2) is x = 40 + 200 = 240 and y = 200 + 3 + 136 + 34 = 373. The scroll
    // offset is not included, so this holds for an unscrolled list.
    const int32_t height = LayoutRect(137).Height();
    return fwPoint(rect.left + rect.Width() / 2, rect.top + 3 + height * i + height / 2);
  }
  static std::vector<int> Marks(uiListDialog* dialog) {
    std::vector<int> out;
    for (int32_t i = 0; i < dialog->List()->GetItemCount(); ++i)
      out.push_back(static_cast<uiListDialogRow*>(dialog->List()->GetItem(i))->IsCurrent() ? 1 : 0);
    return out;
  }
  static bool Gone(uiWindow* w) { return w->State() == UISTATE_DESTROYED; }

  Owner* owner = nullptr;
  const fwRect rect{40, 200, 440, 600};
};

TEST_F(ListDialogTest, AddItemsMarksTheRowsOfTheCurrentValue) {
  // The match is exact and covers duplicates: "Medium" marks rows 1 and 3, while "medium" marks
  // none. A value missing from the list leaves all rows unmarked.
  const struct {
    const char* current;
    std::vector<int> marks;
  } cases[] = {
      {"Medium", {0, 1, 0, 1}}, {"Small", {1, 0, 0, 0}}, {"Huge", {0, 0, 0, 0}}, {"medium", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    uiValueListDialog* dialog = Open({"Small", "Medium", "Large", "Medium"}, c.current);
    EXPECT_EQ(Marks(dialog), c.marks) << c.current;
    EXPECT_EQ(dialog->RowCount(), 4);
    EXPECT_EQ(dialog->List()->CurrentIndex(), -1) << "without key mode no row is current";
    auto* last = static_cast<uiListDialogRow*>(dialog->List()->GetItem(3));
    EXPECT_TRUE(last->IsLast());
    EXPECT_FALSE(last->DrewSeparator()) << "no line under the last row";
    EXPECT_TRUE(static_cast<uiListDialogRow*>(dialog->List()->GetItem(0))->DrewSeparator());
    dialog->Destroy();
  }
  // Set before the dialog opens, as the first row becomes current during opening. The current row
  // and the mark are separate: row 0 has the highlight while row 1 has the mark of the current
  // value.
  KeyMode() = 1;
  uiValueListDialog* keyed = Open({"Small", "Medium"}, "Medium");
  EXPECT_EQ(keyed->List()->CurrentIndex(), 0);
  EXPECT_EQ(keyed->List()->GetItem(0)->IsSelected(), 1);
  PaintAll();
  EXPECT_TRUE(static_cast<uiListDialogRow*>(keyed->List()->GetItem(0))->DrewHighlight());
  EXPECT_EQ(static_cast<uiListDialogRow*>(keyed->List()->GetItem(1))->DrawnMark(), 365u);
}

TEST_F(ListDialogTest, PressOnTwoReleaseOnThreeChoosesNothing) {
  uiValueListDialog* dialog = Open({"A", "B", "C", "D", "E"}, "B");
  // A choice needs press and release on the same row. The mark also stays on row 1, so the press
  // alone does not move it.
  Host().Press(Row(2).x, Row(2).y);
  Host().Release(Row(3).x, Row(3).y);
  Pump(2);
  EXPECT_TRUE(owner->answers.empty());
  EXPECT_EQ(Marks(dialog), std::vector<int>({0, 1, 0, 0, 0}));
  EXPECT_FALSE(Gone(dialog));
  // Below the last row: nothing either.
  Host().Press(Row(4).x, Row(5).y);
  Host().Release(Row(4).x, Row(5).y);
  Pump(2);
  EXPECT_TRUE(owner->answers.empty());
  EXPECT_EQ(Marks(dialog), std::vector<int>({0, 1, 0, 0, 0}));
}

TEST_F(ListDialogTest, PressAndReleaseOnThreeAnswersThenCloses) {
  uiValueListDialog* dialog = Open({"A", "B", "C", "Line\nfeed", "E"}, "B");
  Host().Press(Row(3).x, Row(3).y);
  Host().Release(Row(3).x, Row(3).y);
  // No Pump is needed: the answer and the close both happen within the release. The line feed in
  // the value arrives as a space.
  ASSERT_EQ(owner->answers, std::vector<std::string>({"Line feed"})) << "the row's own copy of its text";
  // The mark has already moved from row 1 to row 3 when the owner is told, so the owner never sees
  // the old choice or two marks.
  EXPECT_EQ(owner->marksAtAnswer, 1) << "exactly one row carries the mark when the answer goes";
  EXPECT_EQ(owner->markedAtAnswer, 3);
  EXPECT_TRUE(Gone(dialog));
  // The dialog and list objects can still be read after closing; just their windows and rows are
  // gone.
  EXPECT_EQ(dialog->List()->GetItemCount(), 0) << "the rows went with the windows";
  EXPECT_EQ(dialog->Context(), 7u);
  Pump(2);
  auto destroyed = owner->Of(UIEV_CHILD_DESTROYED);
  ASSERT_FALSE(destroyed.empty());
  // The notice carries the window id in param2, which lets the owner tell which child has closed.
  EXPECT_EQ(destroyed.back().param2, uintptr_t(dialog->WindowId()));
}

TEST_F(ListDialogTest, AnOutsideTapBackAndCancelCloseWithoutAnswer) {
  uiValueListDialog* dialog = Open({"A", "B"}, "A");
  ASSERT_NE(dialog->Background(), nullptr);
  // The dialog covers 40 to 440 by 200 to 600, so this point lies outside it and the tap falls on
  // the modal background.
  Host().Press(10, 10);
  Host().Release(10, 10);
  Pump(2);
  EXPECT_TRUE(Gone(dialog));
  EXPECT_TRUE(owner->answers.empty());
  EXPECT_EQ(dialog->Background(), nullptr);

  // Delete goes through the panel as a key event, while 5 and 6 are handed to OnCommand directly.
  // All three have to end without an answer.
  for (uintptr_t how : {uintptr_t(KC_DELETE), uintptr_t(5), uintptr_t(6)}) {
    uiValueListDialog* d = Open({"A", "B"}, "A");
    if (how == KC_DELETE) {
      fwEvent key = {EV_KEY_DOWN, 0, KC_DELETE, 0};
      uiWindow::DispatchEvent(d->Panel(), &key);
    } else {
      d->OnCommand(int32_t(how));
    }
    Pump(2);
    EXPECT_TRUE(Gone(d)) << how;
  }
  EXPECT_TRUE(owner->answers.empty());
  // An empty list: Back closes without an answer; command 1 too.
  uiValueListDialog* empty = Open({}, "A");
  EXPECT_EQ(empty->List()->GetItemCount(), 0);
  // With no rows there is no current row to answer with, so choosing just closes the dialog.
  empty->OnCommand(UI_COMMAND_CHOOSE);
  EXPECT_TRUE(Gone(empty));
  EXPECT_TRUE(owner->answers.empty());
}

TEST_F(ListDialogTest, ScrollByRowsMovesByRowHeights) {
  std::vector<std::string> many;
  for (int i = 0; i < 20; ++i) many.push_back("Value " + std::to_string(i));
  uiValueListDialog* dialog = Open(many, "Value 3");
  dialog->ScrollByRows(2, 4);
  EXPECT_EQ(ListTest::ScrollY(dialog->List()), 3 * LayoutRect(137).Height());
  // A release whose point lies outside the visible rows changes nothing.
  auto* list = dialog->List();
  // Calls the list's handlers directly, without the host. The press is at y = 214 and the release
  // 600 lower at 814, a distance greater than the 400 high dialog can show.
  list->OnPointerDown(100, 3 * 68 + 10);
  list->OnPointerUp(100, 3 * 68 + 10 + 600);
  EXPECT_EQ(list->PressedRow(), nullptr);
  // Row 3 matched the current value when the dialog opened, and a release that hits no visible row
  // leaves that mark alone.
  EXPECT_EQ(Marks(dialog)[3], 1);
  EXPECT_FALSE(list->IsPressed()) << "the press ends";
}

}  // namespace
}  // namespace gridtest

namespace gridtest {
namespace {

TEST_F(ListDialogTest, AnActivationMakesRowZeroCurrent) {
  uiValueListDialog* dialog = Open({"A", "B", "C"}, "C");
  // Activation goes to row 0 although the mark is on "C". The current index is set in either mode,
  // but the row is shown as selected only in key mode.
  dialog->OnEvent(uiEvent(UIEV_APP_ACTIVATE, dialog, 0, 0));
  EXPECT_EQ(dialog->List()->CurrentIndex(), 0);
  EXPECT_EQ(dialog->List()->GetItem(0)->IsSelected(), 0) << "plain without key mode";
  KeyMode() = 1;
  dialog->OnEvent(uiEvent(UIEV_APP_ACTIVATE, dialog, 0, 0));
  EXPECT_EQ(dialog->List()->GetItem(0)->IsSelected(), 1);
  // The OK key answers with the current row.
  bar_.AddItem(9, 0, 0, 0, 0);
  bar_.AddItem(UI_COMMAND_CHOOSE, 0, 0, 0, 0);
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  uiWindow::DispatchEvent(dialog->Panel(), &ok);
  // OK answers with the current row "A", not with the marked row "C".
  EXPECT_EQ(owner->answers, std::vector<std::string>({"A"}));
  EXPECT_TRUE(Gone(dialog));
}

TEST_F(ListDialogTest, ARotationKeepsTheCurrentRowInView) {
  std::vector<std::string> many;
  for (int i = 0; i < 20; ++i) many.push_back("Value " + std::to_string(i));
  uiValueListDialog* dialog = Open(many, "Value 3");
  // Row 15 starts far below the first view, since a 400 high dialog has room for at most five full
  // rows of 68. The layout change therefore has to scroll to keep it visible.
  dialog->List()->SelectItem(15, 1);
  UseScreen(800, 480);
  dialog->OnLayoutChanged(1);
  // Offset and row rectangle are both read after the layout change, so the check does not depend
  // on the old row height.
  const int32_t y = ListTest::ScrollY(dialog->List());
  const fwRect& row = dialog->List()->GetItem(15)->Rect();
  fwRect client;
  dialog->List()->GetClientRect(&client);
  // The two checks together mean the whole row is visible: its top is not above the view and its
  // bottom is not below it.
  EXPECT_LE(y, row.top);
  EXPECT_GE(y + client.Height(), row.bottom);
}

}  // namespace
}  // namespace gridtest
