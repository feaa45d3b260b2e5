// The item list panel, the folder selection popup and the favorite dialog
// on a started library with the real main frame, command bar, message boxes
// and on-screen keyboard and the real image pack, driven through the
// headless host (taps, keys), with a screen-sized window as their owner
// that records what it receives, and compared with reviewed pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/ui/pages/favorites/favorites_fixture.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoriteDialog.h"
#include "ui/screens/uiFolderSelectPopup.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/screens/uiSendUrlDialog.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiRowListView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiRadioListView.h"

namespace favoritestest {
namespace {

using viewtest::EventProbe;

// Virtual keys the host passes on.
constexpr WPARAM kVkOk = 13;
// Same value space as kVkOk: codes handed to the host's Key(). The dialogs are also sent KC_ codes
// inside hand-built events, and those two sets are used side by side below, so check which path a
// call takes before reusing a constant.
constexpr WPARAM kVkDelete = 46;

// Shared stage for the tests. SetUp puts an event-counting owner window over layout rectangle 93,
// the Open helpers create a window on it and keep it in a member pointer, and TearDown deletes
// whatever is still held there. A test that deletes one of these objects itself has to null or
// reassign the member before it ends, or it is deleted twice.
class FavoritesUiTest : public viewtest::ViewTest {
 protected:
  // Set in the constructor because ViewTest::SetUp runs before anything the derived SetUp could do
  // after it.
  FavoritesUiTest() { imagePack_ = true; }
  void SetUp() override {
    ViewTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check the
    // lines below would go on using a frame that may not be there.
    if (HasFatalFailure()) return;
    ASSERT_GT(uiAppContext::ImageSize(312).width, 0) << "the image pack is read";
    Frame()->SetViewMode(0);
    owner_ = new EventProbe();
    const fwRect rect = Layout(93);
    ASSERT_EQ(owner_->Create(Frame(), &rect, 0), 1);
    owner_->Show(1, 0, 1);
  }
  // The windows go before the owner they were created on. Deleting a null pointer does nothing, so
  // a test need not have opened all of them; the owner is checked because SetUp can stop before
  // making it. The pointer mode goes back to 0 since the key mode tests set it to 1.
  void TearDown() override {
    delete panel_;
    delete popup_;
    delete dialog_;
    delete send_;
    if (owner_) {
      owner_->Destroy();
      delete owner_;
    }
    Frame()->SetPointerModeFlag(0);
    ViewTest::TearDown();
  }
  static fwRect Layout(uint32_t id) {
    fwRect r;
    uiAppContext::LayoutManager()->GetRect(id, &r);
    return r;
  }
  void TapCentre(const fwRect& r) {
    engine_->host().Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(30);
  }
  // Row i of a list as the screen shows it (the list not scrolled).
  void TapRow(uiListView* list, int32_t i) { TapCentre(OnScreen(list, list->GetItem(i)->Rect())); }
  // Splits the bar into three equal cells and taps the middle of one, so position runs from 0 to
  // 2. On a bar 480 wide starting at x 0, a cell is 160 and the taps land at 80, 240 and 400. A
  // bar with another number of cells would need a different divisor.
  void TapBarItem(int32_t position) {
    uiCommandBar* bar = Frame()->CommandBar();
    const fwRect r = OnScreen(bar);
    const int32_t cell = r.Width() / 3;
    engine_->host().Tap(r.left + cell * position + cell / 2, (r.top + r.bottom) / 2);
    Pump(30);
  }
  // A running total since the owner was made: it is not reset between the steps of a test, so
  // later expectations include earlier events.
  int Seen(uint32_t id) { return owner_->Count(id); }
  // Compares with the running total, so an event of this id that was counted earlier satisfies it
  // at once. To wait for a second one, pass count 2.
  bool WaitFor(uint32_t id, int count = 1) {
    return engine_->host().PumpUntil([&] { return owner_->Count(id) >= count; }, 3000);
  }
  void ExpectPicture(const std::string& name) { ExpectFavoritesPicture(engine_->host(), name); }

  // A panel of rows {command, text id, selectable} over a rectangle of its
  // own, shown.
  struct Row {
    int32_t command;
    uint32_t text;
    bool selectable;
  };
  // The rectangle is 12 larger than the rows both ways, which leaves 6 on each side for the
  // panel's border: three rows need 3 * rowHeight + 12. It is centred across the screen and starts
  // at y 160.
  uiItemListPanel* OpenPanel(std::initializer_list<Row> rows) {
    panel_ = new uiItemListPanel();
    const int32_t rowHeight = Layout(427).Height();
    const int32_t width = Layout(427).Width() + 12;
    const int32_t left = (engine_->host().width() - width) / 2;
    const fwRect rect(left, 160, left + width, 160 + rowHeight * int32_t(rows.size()) + 12);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. The same holds for the other Open helpers, so a failed creation is reported and the
    // helper carries on.
    EXPECT_EQ(panel_->Create(owner_, &rect, 0), 1);
    for (const Row& r : rows) {
      auto* row = new uiIconTextRow(r.command, r.text, 1);
      // Clears the one bit and keeps the row's other flags as its constructor set them.
      if (!r.selectable) row->SetFlags(row->Flags() & ~UILI_SELECTABLE);
      panel_->AddItem(row);
    }
    panel_->Show(1, 1, 0);
    Pump(30);
    return panel_;
  }
  // The mode also indexes kTitles, so it must be 0 to 3. item is the storage index of the bookmark
  // or folder to edit, and -1 stands for none, as when something new is added.
  uiFavoriteDialog* OpenDialog(int32_t mode, int32_t item = -1) {
    dialog_ = new uiFavoriteDialog();
    dialog_->SetMode(mode);
    static const uint32_t kTitles[4] = {499, 498, 496, 497};
    EXPECT_EQ(dialog_->Open(owner_, item, uiAppContext::Text(kTitles[mode], "")), 1);
    dialog_->Show(1, 1, 1);
    Pump(30);
    return dialog_;
  }
  // For the two bookmark forms; the folder forms are filled through NameField instead.
  void Fill(const char* title, const char* url) {
    dialog_->TitleField()->SetText(title);
    dialog_->AddressField()->SetText(url);
  }
  // The message box of the dialog, once shown.
  uiMessageBox* Box() {
    // The box may exist while still hidden, so both conditions are waited for. The result of the
    // wait is dropped: after a timeout the return value can be null, which is why callers assert
    // on it before using it.
    engine_->host().PumpUntil([&] { return dialog_->MessageBox() && dialog_->MessageBox()->IsVisible(); }, 2000);
    return dialog_->MessageBox();
  }
  // Answers the box by tapping its first (18) or second (19) button.
  void Answer(bool first) {
    // Box() does the waiting. The assertions here end this helper but not the calling test, which
    // goes on to its next line.
    uiMessageBox* box = Box();
    ASSERT_NE(box, nullptr);
    uiButton* button = first ? box->Button1() : box->Button2();
    ASSERT_NE(button, nullptr);
    TapCentre(OnScreen(button));
    // Gives the answer time to take effect. Box() returns as soon as a box is visible, so without
    // this a test expecting a follow-up box could get the one just answered.
    Pump(50);
  }
  // Looks at the direct children of the folder, not at nested ones, and returns the storage index
  // of the first title that matches exactly, or -1. The item type is not checked, so a folder of
  // that title matches too. The buffer has one byte more than the 256 passed, and is zeroed so
  // that the text stays terminated.
  int32_t FindBookmark(int32_t folder, const char* title) {
    for (int32_t i = 0; i < ui_PageStorage_GetChildCount(folder); ++i) {
      const int32_t index = ui_PageStorage_GetChildIndex(folder, i);
      char text[257] = {};
      ui_PageStorage_GetTitle(index, 256, text);
      if (std::string(text) == title) return index;
    }
    return -1;
  }
  std::string UrlOf(int32_t index) {
    char url[2049] = {};
    ui_PageStorage_GetUrl(index, 2048, url);
    return url;
  }

  // A send dialog over the screen area for bookmarks (kind 0) of these
  // titles and entries of other kinds; shown.
  uiSendUrlDialog* OpenSend(std::initializer_list<std::pair<int32_t, const char*>> entries) {
    // This list ends with the function while the dialog stays open, so the dialog can't depend on
    // the list object itself. The entries are allocated one by one and are not freed here.
    fwTypedList<uiSendEntry> list;
    for (const auto& [kind, title] : entries) {
      auto* entry = new uiSendEntry();
      entry->kind = kind;
      entry->index = title ? ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, title,
                                                        (std::string("http://send/") + title).c_str(), 1)
                           : -1;
      list.AddTail(entry);
    }
    send_ = new uiSendUrlDialog();
    const fwRect rect = Layout(93);
    EXPECT_EQ(send_->Open(owner_, &rect, &list), 1);
    send_->Show(1, 1, 1);
    Pump(30);
    return send_;
  }
  // The cast is unchecked: i has to be below the grid's RowCount().
  uiBookmarkRow* Tile(int32_t i) { return static_cast<uiBookmarkRow*>(send_->Grid()->RowAt(i)); }
  // The send dialog's box once shown, and its text.
  std::string SendPopupText() {
    // Returns at once if a box is already visible, so a text that replaces another in an open box
    // must have been set before this is called. With no box at all the answer is an empty string.
    engine_->host().PumpUntil([&] { return send_->Popup() && send_->Popup()->IsVisible(); }, 2000);
    return send_->Popup() ? send_->Popup()->Text() : "";
  }
  void KeyToSend(uint32_t key) {
    // Handed straight to the dialog and not typed through the host, so the focus plays no part;
    // key is a KC_ code.
    fwEvent event = {EV_KEY_DOWN, 0, key, 0};
    uiWindow::DispatchEvent(send_, &event);
    Pump(20);
  }

  EventProbe* owner_ = nullptr;
  uiSendUrlDialog* send_ = nullptr;
  uiItemListPanel* panel_ = nullptr;
  uiFolderSelectPopup* popup_ = nullptr;
  uiFavoriteDialog* dialog_ = nullptr;
};

// ------------------------------------------------------------ item list panel

TEST_F(FavoritesUiTest, PanelReportsTapsDeleteRefreshAndOutsideTaps) {
  uiItemListPanel* panel = OpenPanel({{31, 499, true}, {32, 496, false}, {33, 497, true}});
  EXPECT_EQ(panel->Style() & UIWS_TOPLEVEL, UIWS_TOPLEVEL) << "modal although Create got 0";
  ASSERT_NE(panel->List(), nullptr);
  EXPECT_EQ(panel->List()->GetItemCount(), 3);
  const fwRect inner = panel->ListRect();
  fwRect client;
  panel->GetClientRect(&client);
  EXPECT_EQ(inner.left - client.left, 6) << "inset by layout rectangle 426";
  EXPECT_EQ(panel->List()->CurrentIndex(), -1) << "touch mode selects nothing";

  // Rows count from 0, so index 2 is the row with command 33. Besides the command, the owner gets
  // the panel's address in param2, by which it can tell which panel reported.
  TapRow(panel->List(), 2);
  ASSERT_TRUE(WaitFor(EV_COMMAND));
  EXPECT_EQ(owner_->Last(EV_COMMAND)->param1, 33u);
  EXPECT_EQ(owner_->Last(EV_COMMAND)->param2, reinterpret_cast<uintptr_t>(panel));
  EXPECT_FALSE(panel->IsVisible()) << "a chosen row hides the panel";

  // The same panel is shown again, since choosing a row hid it without destroying it.
  panel->Show(1, 1, 0);
  Pump(30);
  TapRow(panel->List(), 1);
  Pump(50);
  EXPECT_EQ(Seen(EV_COMMAND), 1) << "a greyed row reports nothing";

  // Delete goes to the owner at once as command 0; OK does nothing in touch mode.
  engine_->host().Key(kVkDelete);
  // Checked without waiting: the command must have arrived by the time Key() returns. The count is
  // 2 because the tap on the third row is still included.
  ASSERT_EQ(Seen(EV_COMMAND), 2);
  EXPECT_EQ(owner_->Last(EV_COMMAND)->param1, 0u);
  engine_->host().Key(kVkOk);
  Pump(50);
  EXPECT_EQ(Seen(EV_COMMAND), 2);

  // A tap beside the panel reaches the owner; the panel stays.
  engine_->host().Tap(5, 700);
  ASSERT_TRUE(WaitFor(UIEV_OUTSIDE_TAP));
  EXPECT_TRUE(panel->IsVisible());

  // Sent to the inner panel window, not to the item list panel itself; it has to reach the owner
  // as EV_LIST_EVENT_58.
  fwEvent refresh = {EV_UI_REFRESH, 0, 0, 0};
  uiWindow::DispatchEvent(panel->Panel(), &refresh);
  ASSERT_TRUE(WaitFor(EV_LIST_EVENT_58));
}

TEST_F(FavoritesUiTest, PanelInKeyModeSelectsTheFirstSelectableRowAndOkReportsIt) {
  // Has to come before the panel opens, because the first selection is expected as soon as it is
  // shown. Row 0 is greyed here, so the selection falls on index 1, whose command is 42.
  Frame()->SetPointerModeFlag(1);
  uiItemListPanel* panel = OpenPanel({{41, 499, false}, {42, 496, true}, {43, 497, true}});
  EXPECT_EQ(panel->List()->CurrentIndex(), 1);
  engine_->host().Key(kVkOk);
  ASSERT_TRUE(WaitFor(EV_COMMAND));
  EXPECT_EQ(owner_->Last(EV_COMMAND)->param1, 42u);
  // Deleted and nulled so that OpenPanel can store the second panel without losing the first.
  delete panel_;
  panel_ = nullptr;
  uiItemListPanel* greyed = OpenPanel({{51, 499, false}, {52, 496, false}});
  EXPECT_EQ(greyed->List()->CurrentIndex(), -1) << "no selectable row: none selected";
  engine_->host().Key(kVkOk);
  Pump(50);
  // The one command counted is the 42 from the first panel; the greyed panel added none.
  EXPECT_EQ(Seen(EV_COMMAND), 1);
}

// ------------------------------------------------------------ folder popup

TEST_F(FavoritesUiTest, PopupListRectanglesInPortrait) {
  // The rectangle depends on the row count: 3 rows give 368 by 340, 7 give 416 by 476 and 8 give
  // 440 by 556, while 1 and 5 share one size. A long list such as 30 rows gets layout rectangle
  // 114.
  EXPECT_EQ(ui_GetPopupListRect(3), fwRect(57, 220, 425, 560));
  EXPECT_EQ(ui_GetPopupListRect(7), fwRect(33, 164, 449, 640));
  EXPECT_EQ(ui_GetPopupListRect(1), ui_GetPopupListRect(5));
  EXPECT_EQ(ui_GetPopupListRect(8), fwRect(21, 136, 461, 692));
  EXPECT_EQ(ui_GetPopupListRect(30), Layout(114));
}

TEST_F(FavoritesUiTest, PopupMarksTheCurrentFolderAndAnswersTheChosenRow) {
  fwTypedList<fwString> empty;
  popup_ = new uiFolderSelectPopup();
  EXPECT_EQ(popup_->Open(owner_, "Favorites", &empty), 0);
  EXPECT_EQ(popup_->Native(), nullptr) << "nothing made";
  delete popup_;

  std::vector<fwString> texts;
  fwTypedList<fwString> folders;
  std::vector<std::unique_ptr<fwString>> keep;
  // folders holds plain pointers to strings that keep owns, so the list is emptied before the
  // strings are freed. Row 0 is "top" and row i is "Folder" plus i, which makes the number in a
  // name equal to its row index.
  auto fill = [&](int n) {
    folders.RemoveAll();
    keep.clear();
    for (int i = 0; i < n; ++i) {
      // The temporary std::string behind c_str() lives until the end of this full expression, long
      // enough for the fwString to be constructed from it.
      keep.push_back(std::make_unique<fwString>(i == 0 ? "top" : ("Folder" + std::to_string(i)).c_str()));
      folders.AddTail(keep.back().get());
    }
  };
  // Four rows: a separator under every row; five: none under the last.
  for (int n : {4, 5}) {
    fill(n);
    popup_ = new uiFolderSelectPopup();
    ASSERT_EQ(popup_->Open(owner_, "Favorites", &folders), 1);
    auto* last = static_cast<uiListDialogRow*>(popup_->List()->GetItem(n - 1));
    EXPECT_EQ(last->IsLast(), n == 5) << n;
    auto* first = static_cast<uiListDialogRow*>(popup_->List()->GetItem(0));
    EXPECT_TRUE(first->IsCurrent()) << "\"Favorites\" is the top level";
    // The row shows this label and not its list text "top". The name "Favorites" is not in the
    // list at all, yet it marks row 0.
    EXPECT_STREQ(first->Text(), "No Folder");
    delete popup_;
    popup_ = nullptr;
    Pump(20);
  }
  // The tenth of twelve rows is current: scrolled by two rows.
  fill(12);
  popup_ = new uiFolderSelectPopup();
  ASSERT_EQ(popup_->Open(owner_, "Folder9", &folders), 1);
  popup_->AddListener(owner_);
  popup_->Show(1, 1, 1);
  Pump(30);
  EXPECT_EQ(popup_->CurrentRow(), 9);
  EXPECT_TRUE(static_cast<uiListDialogRow*>(popup_->List()->GetItem(9))->IsCurrent());
  int32_t sx = 0, sy = 0;
  popup_->List()->GetScrollPosition(&sx, &sy);
  // Two row heights are scrolled away, so rows 0 and 1 lie above the visible part and the topmost
  // visible row is index 2. That is why the tap below must answer "Folder2".
  EXPECT_EQ(sy, 2 * Layout(137).Height());
  // A tap on the first visible row answers with its text (valid while the
  // answer is delivered).
  std::string answered;
  // Copies the text inside the handler, because the pointer in p1 can't be kept for the check that
  // follows.
  owner_->onEvent = [&](uint32_t id, uintptr_t p1, uintptr_t) {
    if (id == UIEV_CLICKED && p1) answered = reinterpret_cast<const char*>(p1);
  };
  const fwRect listOnScreen = OnScreen(popup_->List());
  engine_->host().Tap((listOnScreen.left + listOnScreen.right) / 2, listOnScreen.top + Layout(137).Height() / 2);
  ASSERT_TRUE(WaitFor(UIEV_CLICKED));
  EXPECT_EQ(answered, "Folder2");
  // The handler refers to the local answered, while the owner lives on until TearDown; leaving it
  // set would let a later event write to a variable that is gone.
  owner_->onEvent = nullptr;
  EXPECT_EQ(owner_->Last(UIEV_CLICKED)->param2, reinterpret_cast<uintptr_t>(popup_));
  // Cancel answers nothing.
  delete popup_;
  popup_ = new uiFolderSelectPopup();
  ASSERT_EQ(popup_->Open(owner_, "Folder3", &folders), 1);
  popup_->AddListener(owner_);
  popup_->Show(1, 1, 1);
  popup_->OnCommand(UI_COMMAND_CLOSE);
  Pump(50);
  // Still the single answer from the popup before; a 2 here would mean that cancelling also
  // reports a row.
  EXPECT_EQ(Seen(UIEV_CLICKED), 1);
}

// ------------------------------------------------------------ favorite dialog

TEST_F(FavoritesUiTest, AddingThroughTheCommandBarSavesAndTellsTheOwner) {
  OpenDialog(UI_FORM_ADD_BOOKMARK);
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_EQ(bar->ItemCount(), 3u);
  EXPECT_EQ(bar->ItemAt(0)->commandId, UI_FORM_COMMAND_ADD);
  EXPECT_STREQ(bar->ItemAt(0)->label, "Add");
  EXPECT_EQ(bar->ItemAt(2)->commandId, UI_FORM_COMMAND_CLOSE);
  EXPECT_EQ(dialog_->TitleField()->MaxLength(), 256);
  EXPECT_EQ(dialog_->AddressField()->MaxLength(), 2048);
  Fill("News", "news.example/today");
  TapBarItem(0);
  ASSERT_TRUE(WaitFor(EV_FORM_OK));
  EXPECT_EQ(owner_->Last(EV_FORM_OK)->param1, reinterpret_cast<uintptr_t>(dialog_));
  // This tells of the window's end, not the object's: dialog_ is still allocated, so its saved
  // index can be read afterwards.
  ASSERT_TRUE(WaitFor(UIEV_CHILD_DESTROYED));
  const int32_t saved = FindBookmark(PAGE_BOOKMARK_INDEX, "News");
  ASSERT_GE(saved, 0);
  EXPECT_EQ(UrlOf(saved), "http://news.example/today");
  EXPECT_EQ(dialog_->SavedIndex(), saved);
}

// An empty title: the error notice, then the keyboard on the title field;
// the form stays with its input.
TEST_F(FavoritesUiTest, AnErrorAnswerOpensTheKeyboardOnTheFieldToCorrect) {
  OpenDialog(UI_FORM_ADD_BOOKMARK);
  // Two blanks, not an empty string: a title of spaces has to be refused like an empty one.
  Fill("  ", "http://x.example/");
  TapBarItem(0);
  uiMessageBox* box = Box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Kind(), UI_MSGBOX_OK);
  EXPECT_STREQ(box->Text(), "Title is empty.");
  Answer(true);
  // The keyboard comes up after the notice is answered, so it is waited for before asking which
  // field and listener it was opened with.
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->IsPanelVisible() != 0; }, 3000));
  EXPECT_EQ(Frame()->LastKeyboard().edit, dialog_->TitleField()) << "the empty field";
  EXPECT_EQ(Frame()->LastKeyboard().listener, dialog_);
  EXPECT_TRUE(dialog_->KeyboardOpen());
  EXPECT_TRUE(dialog_->IsVisible());
  EXPECT_EQ(Seen(EV_FORM_OK), 0);
}

// "No" keeps the form; "Yes" replaces the bookmark of that title.
TEST_F(FavoritesUiTest, TheTitleQuestionAnsweredNoThenYes) {
  const int32_t old = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Same", "http://old/", 1);
  ASSERT_GE(old, 0);
  OpenDialog(UI_FORM_ADD_BOOKMARK);
  Fill("Same", "http://new/");
  TapBarItem(0);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->Kind(), UI_MSGBOX_YES_NO);
  EXPECT_STREQ(Box()->Text(), "This title is already in use.\nOverwrite?");
  Answer(false);
  EXPECT_TRUE(dialog_->IsVisible());
  char title[64] = {};
  dialog_->TitleField()->GetText(title, sizeof title);
  EXPECT_STREQ(title, "Same");
  // Answering No leaves the storage as it was, so the old address is still there, and the
  // unchanged input makes the next tap ask the same question again.
  EXPECT_EQ(UrlOf(FindBookmark(PAGE_BOOKMARK_INDEX, "Same")), "http://old/");
  TapBarItem(0);
  Answer(true);
  ASSERT_TRUE(WaitFor(EV_FORM_OK));
  EXPECT_EQ(UrlOf(FindBookmark(PAGE_BOOKMARK_INDEX, "Same")), "http://new/");
}

// Yes to the URL question while another bookmark keeps the title: the save
// fails, the removed bookmark is back, the form stays with its input.
TEST_F(FavoritesUiTest, AFailedSaveAfterYesKeepsTheForm) {
  // Two different bookmarks stand in the way: Alpha has the address that will be entered and Beta
  // has the title. Alpha was added first, so its address is met first and asked about. Yes gives
  // up Alpha, but Beta's title still blocks the save, and Alpha has to be restored.
  ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Alpha", "http://shared/", 1);
  ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Beta", "http://beta/", 1);
  OpenDialog(UI_FORM_ADD_BOOKMARK);
  Fill("Beta", "http://shared/");
  // The URL comes first in child order.
  TapBarItem(0);
  ASSERT_NE(Box(), nullptr);
  EXPECT_STREQ(Box()->Text(), "This url is already in use.\nOverwrite?");
  Answer(true);
  ASSERT_NE(Box(), nullptr);
  EXPECT_STREQ(Box()->Text(), "Failed to Save!");
  EXPECT_TRUE(dialog_->IsVisible());
  Answer(true);
  EXPECT_TRUE(dialog_->IsVisible());
  Pump(50);
  EXPECT_EQ(Seen(EV_FORM_OK), 0);
  EXPECT_GE(FindBookmark(PAGE_BOOKMARK_INDEX, "Alpha"), 0) << "put back";
}

TEST_F(FavoritesUiTest, AFullListRefusesTheAddAndClosesWithoutResult) {
  // Starts from the present count, so bookmarks already in storage are allowed for. Titles and
  // addresses carry the number and differ from one another: from an empty list, b0 to b39 fill the
  // 40 places.
  for (int i = ui_Favorites_Count(); i < UI_FAVORITES_LIMIT; ++i) {
    ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, ("b" + std::to_string(i)).c_str(),
                               ("http://b/" + std::to_string(i)).c_str(), 1);
  }
  OpenDialog(UI_FORM_ADD_BOOKMARK);
  Fill("One more", "http://more/");
  TapBarItem(0);
  ASSERT_NE(Box(), nullptr);
  EXPECT_STREQ(Box()->Text(), "Favorites is full.\nThe maximum favorites are 40.");
  Answer(true);
  // Unlike the notice for an empty title, answering this one ends the form.
  ASSERT_TRUE(WaitFor(UIEV_CHILD_DESTROYED));
  EXPECT_EQ(Seen(EV_FORM_OK), 0);
  EXPECT_EQ(ui_Favorites_Count(), UI_FAVORITES_LIMIT);
}

TEST_F(FavoritesUiTest, NewFolderRefusesTheBarsNameAndAnswersFormCancel) {
  OpenDialog(UI_FORM_NEW_FOLDER);
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, UI_FORM_COMMAND_SAVE);
  // No folder of this name was made by the test: the name itself is refused, in the words used for
  // a title in use.
  dialog_->NameField()->SetText("FAVORITEBAR");
  TapBarItem(0);
  ASSERT_NE(Box(), nullptr);
  EXPECT_STREQ(Box()->Text(), "This title is already in use.");
  Answer(true);
  EXPECT_TRUE(dialog_->IsVisible());
  // Typed in place in key mode.
  Frame()->SetPointerModeFlag(1);
  // The refused name is still in the field and is cleared first, so that the field holds just what
  // is typed. Focus and active state have to be set before the host types.
  dialog_->NameField()->SetText("");
  dialog_->NameField()->SetFocus(1, 1);
  dialog_->NameField()->SetActive(1);
  engine_->host().Type(u"Trips");
  Pump(30);
  char name[64] = {};
  dialog_->NameField()->GetText(name, sizeof name);
  EXPECT_STREQ(name, "Trips");
  engine_->host().Key(112);  // the left soft key: command-bar item 0
  // The folder has been created, as the search below proves, although the form reports
  // EV_FORM_CANCEL and not EV_FORM_OK. Code that listens for the result must not take this event
  // as a sign that nothing was stored.
  ASSERT_TRUE(WaitFor(EV_FORM_CANCEL));
  EXPECT_EQ(Seen(EV_FORM_OK), 0);
  bool found = false;
  for (int32_t i = 0; i < ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX); ++i) {
    const int32_t index = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, i);
    // The item type is compared as well, since a bookmark titled "Trips" would not prove that a
    // folder was made.
    char title[64] = {};
    ui_PageStorage_GetTitle(index, 63, title);
    found |= ui_PageStorage_GetItemType(index) == PAGEITEM_TYPE_BOX && std::string(title) == "Trips";
  }
  EXPECT_TRUE(found);
}

// Delete closes a form that is not being edited, without a result; in key
// mode OK moves the editing from the title to the address field and ends it.
TEST_F(FavoritesUiTest, DeleteClosesAndOkWalksTheFieldsInKeyMode) {
  Frame()->SetPointerModeFlag(1);
  OpenDialog(UI_FORM_EDIT_BOOKMARK);
  fwEvent ok = {UIEV_COMMAND_KEY, 0, KC_OK, 0};
  uiWindow::DispatchEvent(dialog_, &ok);
  EXPECT_TRUE(dialog_->AddressField()->IsEditing());
  EXPECT_FALSE(dialog_->TitleField()->IsEditing());
  // Puts the editing back on the title by hand. The second OK then ends editing and does not move
  // on to the address field as the first one did.
  dialog_->AddressField()->SetActive(0);
  dialog_->TitleField()->SetActive(1);
  uiWindow::DispatchEvent(dialog_, &ok);
  EXPECT_FALSE(dialog_->TitleField()->IsEditing());
  EXPECT_FALSE(dialog_->AddressField()->IsEditing());
  fwEvent del = {EV_KEY_DOWN, 0, KC_DELETE, 0};
  dialog_->TitleField()->SetActive(1);
  // Calls the handler directly while the title is being edited: here Delete belongs to the text
  // and must not close the form. The same key sent after editing has ended closes it.
  dialog_->OnDialogEvent(uiEvent(EV_KEY_DOWN, dialog_->Panel(), KC_DELETE, 0));
  Pump(30);
  EXPECT_TRUE(dialog_->IsVisible()) << "a field is being edited";
  dialog_->TitleField()->SetActive(0);
  uiWindow::DispatchEvent(dialog_->Panel(), &del);
  ASSERT_TRUE(WaitFor(UIEV_CHILD_DESTROYED));
  EXPECT_EQ(Seen(EV_FORM_OK), 0);
}

TEST_F(FavoritesUiTest, EditingAFolderKeepsItsOwnName) {
  const int32_t folder = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Keep");
  ASSERT_GE(folder, 0);
  // The folder's own index goes in, so its unchanged name must not count as a clash with itself.
  OpenDialog(UI_FORM_EDIT_FOLDER, folder);
  dialog_->NameField()->SetText("Keep");
  TapBarItem(0);
  ASSERT_TRUE(WaitFor(EV_FORM_OK));
  EXPECT_EQ(owner_->Last(EV_FORM_OK)->param1, reinterpret_cast<uintptr_t>(dialog_));
}

// ------------------------------------------------------------ send dialog

// A tile's title takes up to two lines: its text rectangle holds both lines
// of the grid's font (and the two pixels between them), inside the tile.
TEST_F(FavoritesUiTest, ATileHoldsTwoTitleLines) {
  OpenSend({{0, "A title long enough for two lines"}});
  ASSERT_EQ(send_->Grid()->RowCount(), 1);
  uiBookmarkRow* tile = Tile(0);
  send_->Grid()->Redraw();
  Pump(30);
  ASSERT_EQ(tile->LineCount(), 2) << "the title wraps";
  uiPainter painter(send_->Grid());
  fwSize line;
  // "Ag" has both a tall letter and one reaching below the baseline, and the painter is made on
  // the grid so that the grid's font is measured. With a line height of 20, for example, the text
  // rectangle must be at least 2 * 20 + 2 = 42 high.
  painter.MeasureText("Ag", &line);
  ASSERT_GT(line.height, 0);
  const fwRect text = Layout(129);
  EXPECT_GE(text.Height(), 2 * line.height + 2) << "line height " << line.height;
  EXPECT_LE(text.bottom, Layout(125).bottom) << "inside the tile";
  // The tile's height is the bottom edge of rectangle 125, not that rectangle's height, so space
  // above it counts towards the tile.
  EXPECT_EQ(tile->Height(), Layout(125).bottom);
}

TEST_F(FavoritesUiTest, SendDialogTicksTilesAndReportsWhatItCannotSend) {
  fwTypedList<uiSendEntry> none;
  send_ = new uiSendUrlDialog();
  const fwRect rect = Layout(93);
  EXPECT_EQ(send_->Open(owner_, &rect, &none), 0);
  delete send_;
  send_ = nullptr;

  // One entry of each case: a bookmark, a history entry, and a kind with no storage item behind
  // it.
  OpenSend({{0, "Mail"}, {1, "Visited"}, {5, nullptr}});
  ASSERT_EQ(send_->Grid()->RowCount(), 3);
  EXPECT_STREQ(Tile(0)->Text(), "Mail");
  EXPECT_EQ(Tile(0)->IconId(0), 200u);
  EXPECT_EQ(Tile(1)->IconId(0), 201u) << "a history entry";
  EXPECT_STREQ(Tile(2)->Text(), "") << "another kind: no title";
  EXPECT_EQ(Tile(2)->IconId(0), 200u);
  EXPECT_EQ(send_->Grid()->CurrentIndex(), 0);
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_EQ(bar->ItemCount(), 3u);
  EXPECT_EQ(bar->ItemAt(0)->commandId, uiSendUrlDialog::kCommandSend);
  EXPECT_STREQ(bar->ItemAt(0)->label, "Send");
  EXPECT_EQ(bar->ItemAt(2)->commandId, UI_COMMAND_CLOSE_BACK);

  // Tile 0 is the current one, but nothing is ticked, and the ticks decide what is sent.
  TapBarItem(0);
  EXPECT_EQ(SendPopupText(), "No Item Selected.");
  ASSERT_NE(send_->Popup()->Button1(), nullptr);
  TapCentre(OnScreen(send_->Popup()->Button1()));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return !send_->Popup()->IsVisible(); }, 2000)) << "OK closes it";
  // OK ticks the current tile and takes the tick away again.
  KeyToSend(KC_OK);
  EXPECT_EQ(Tile(0)->Checked(), 1);
  KeyToSend(KC_OK);
  EXPECT_EQ(Tile(0)->Checked(), 0);
  // A tap on a tile's check box ticks it.
  Pump(50);
  // The check box rectangle is read after a paint; the assertion below guards against an empty
  // one, whose centre would be a meaningless place to tap.
  send_->Grid()->Redraw();
  engine_->host().Paint();
  const fwRect check = OnScreen(send_->Grid(), Tile(1)->CheckRect());
  ASSERT_FALSE(check.IsRectEmpty());
  TapCentre(check);
  EXPECT_EQ(Tile(1)->Checked(), 1);
  TapBarItem(0);
  EXPECT_EQ(SendPopupText(), "Failed to launch Email");
  EXPECT_EQ(send_->Popup()->Kind(), UI_MSGBOX_OK);
  EXPECT_NE(send_->Popup()->Button1(), nullptr) << "an OK button";
  EXPECT_EQ(Tile(1)->Checked(), 1) << "the ticks stay";
  // A sender's report of a finished send.
  const int32_t code = uiSendUrlDialog::kActionSend;
  // param1 is 1 for success and param2 points to the action code, so code has to stay alive while
  // the event is handled.
  fwEvent sent = {EV_ROW_EVENT_3C, 0, 1, reinterpret_cast<uintptr_t>(&code)};
  uiWindow::DispatchEvent(send_, &sent);
  // The failure notice was not closed, so a box may already be visible here and the new text must
  // have been set during the dispatch above.
  EXPECT_EQ(SendPopupText(), "Sent Successfully.");
  // Close: the windows go; the records go with the dialog (the sanitizer
  // sees them freed once).
  send_->OnCommand(UI_COMMAND_CLOSE_BACK);
  ASSERT_TRUE(WaitFor(UIEV_CHILD_DESTROYED));
}

// ------------------------------------------------------------ pictures

class FavoritesPictures : public FavoritesUiTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  // The size has to be in place before SetUp runs, so it is set here from the test parameter.
  FavoritesPictures() {
    screenWidth_ = GetParam().width;
    screenHeight_ = GetParam().height;
  }
};

TEST_P(FavoritesPictures, PanelPopupAndEveryDialogMode) {
  const bool landscape = GetParam().width > GetParam().height;
  if (landscape) {
    // Three rows would have a rectangle of their own in portrait; in landscape even a short list
    // gets the general one.
    EXPECT_EQ(ui_GetPopupListRect(3), Layout(114)) << "landscape keeps rectangle 114";
  }

  OpenPanel({{1, 499, true}, {2, 496, true}, {3, 497, false}, {4, 498, true}});
  ExpectPicture("panel");
  // Each window is removed before the next is opened, so that it can't show up in the following
  // picture.
  delete panel_;
  panel_ = nullptr;
  Pump(30);

  fwTypedList<fwString> folders;
  std::vector<std::unique_ptr<fwString>> keep;
  for (const char* name : {"top", "Folder1", "Work", "Travel", "Recipes", "News", "Music"}) {
    keep.push_back(std::make_unique<fwString>(name));
    folders.AddTail(keep.back().get());
  }
  popup_ = new uiFolderSelectPopup();
  ASSERT_EQ(popup_->Open(owner_, "Work", &folders), 1);
  popup_->Show(1, 1, 1);
  Pump(30);
  ExpectPicture("popup");
  delete popup_;
  popup_ = nullptr;
  Pump(30);

  // The bookmark is placed inside the new folder, so the edit form is opened on an item that is
  // not at the top level.
  const int32_t folder = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Work");
  const int32_t bookmark = ui_PageStorage_AddBookmark(folder, "Weather", "http://weather.example/", 1);
  // Indexed by mode, so the order has to follow the form constants: new folder, add, edit
  // bookmark, edit folder.
  static const char* const kNames[4] = {"dialog_new_folder", "dialog_add", "dialog_edit", "dialog_edit_folder"};
  for (int32_t mode = 0; mode < 4; ++mode) {
    OpenDialog(mode, mode == UI_FORM_EDIT_BOOKMARK ? bookmark : mode == UI_FORM_EDIT_FOLDER ? folder : -1);
    if (mode == UI_FORM_NEW_FOLDER) dialog_->NameField()->SetText("Folder1");
    if (mode == UI_FORM_ADD_BOOKMARK) Fill("Untitled", "http://");
    if (mode == UI_FORM_EDIT_BOOKMARK) Fill("Weather", "http://weather.example/");
    if (mode == UI_FORM_EDIT_FOLDER) dialog_->NameField()->SetText("Work");
    Pump(30);
    ExpectPicture(kNames[mode]);
    // The window is destroyed and the queue pumped before the object is deleted, so events left
    // from the closing are handled while the dialog still exists.
    dialog_->Destroy();
    Pump(30);
    delete dialog_;
    dialog_ = nullptr;
    Pump(30);
  }
}

TEST_P(FavoritesPictures, SendDialogAndItsFailureNotice) {
  OpenSend({{0, "Mail"}, {0, "Weather"}, {1, "Visited page"}, {0, "Maps"}});
  // The current tile and the ticked tile are different ones, so the picture shows both marks apart
  // from each other.
  send_->Grid()->SelectRow(1);
  Tile(0)->SetChecked(1);
  ExpectPicture("send");
  // Called directly instead of through the command bar; one tile is ticked, so it gets past the
  // "No Item Selected." notice and fails at the launch.
  send_->Send();
  EXPECT_EQ(SendPopupText(), "Failed to launch Email");
  Pump(50);
  ExpectPicture("send_failed");
}

// Runs both picture tests once for each screen size in BothOrientations(), with ScreenSizeName
// giving the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Orientations, FavoritesPictures, BothOrientations(), ScreenSizeName);

}  // namespace
}  // namespace favoritestest
