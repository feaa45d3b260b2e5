// The favorites screen and the favorites manager end to end: the library
// started with the real main frame in the headless host, a page-storage
// tree built through page storage's own API, the screen reached by tapping
// the browser view's command bar, then taps, drags, flicks and keys, the
// questions answered with the host's taps. After each scenario the bookmark
// list file is read back with Python and compared with the expected tree;
// bookmarks load from the tests' page server; reviewed pictures per
// orientation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/ui/pages/favorites/favorites_fixture.h"
#include "tests/common/testhost/testhost.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoriteDialog.h"
#include "ui/screens/uiFavoritesManagerScreen.h"
#include "ui/screens/uiFavoritesScreen.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/screens/uiSendUrlDialog.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiRowListView.h"

namespace favoritestest {
namespace {

class FavoritesScreenTest : public viewtest::ViewTest {
 protected:
  FavoritesScreenTest() { imagePack_ = true; }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    previous_ = ui_PortSetPlatform(&platform_);
    ASSERT_TRUE(LoadHost(Url("/page/0")));
    Active()->SetupCommandBar();
    bar_ = ui_FindFavoriteBarFolder();
    home_ = ui_FindHomeBookmark();
    ASSERT_GE(bar_, 0);
    ASSERT_GE(home_, 0);
    work_ = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Work");
    travel_ = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Travel");
    news_ = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "News", Url("/page/2").c_str(), 1);
    maps_ = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Maps", Url("/page/3").c_str(), 1);
    weather_ = ui_PageStorage_AddBookmark(work_, "Weather", Url("/page/4").c_str(), 1);
    ASSERT_GE(weather_, 0);
    Pump(30);
  }
  void TearDown() override {
    ui_PortSetPlatform(previous_);
    Frame()->SetPointerModeFlag(0);
    ViewTest::TearDown();
  }

  uiFavoritesScreen* Screen() {
    return dynamic_cast<uiFavoritesScreen*>(Frame()->ScreenFactory()->Slot(UISLOT_FAVORITES));
  }
  void Tap(const fwRect& r) {
    engine_->host().Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(40);
  }
  // The command bar's item of a command, tapped.
  void TapCommand(int32_t command) {
    uiCommandBar* bar = Frame()->CommandBar();
    const int32_t count = int32_t(bar->ItemCount());
    for (int32_t i = 0; i < count; ++i) {
      if (bar->ItemAt(i)->commandId != command) continue;
      const fwRect r = OnScreen(bar);
      const int32_t cell = r.Width() / count;
      engine_->host().Tap(r.left + cell * i + cell / 2, (r.top + r.bottom) / 2);
      Pump(40);
      return;
    }
    ADD_FAILURE() << "no command-bar item for " << command;
  }
  uiFavoritesScreen* OpenFavorites() {
    TapCommand(SCREEN_FAVORITES);
    engine_->host().PumpUntil([&] { return Screen() && Screen()->IsVisible(); }, 10000);
    Pump(50);
    engine_->host().Paint();
    return Screen();
  }
  // A tile's rectangle on the screen as the grid shows it now.
  fwRect TileRect(uiRowListView* grid, int32_t tile, bool corner = false) {
    engine_->host().Paint();
    auto* row = static_cast<uiBookmarkRow*>(grid->RowAt(tile));
    EXPECT_NE(row, nullptr) << "tile " << tile;
    if (!row) return fwRect();
    int32_t sx = 0, sy = 0;
    grid->GetScrollPosition(&sx, &sy);
    fwRect r = corner ? row->CornerRect() : row->IconRect();
    if (r.IsRectEmpty()) r = row->Rect();
    r.OffsetRect(-sx, -sy);
    return OnScreen(grid, r);
  }
  void TapTile(uiRowListView* grid, int32_t tile) { Tap(TileRect(grid, tile)); }
  void TapCorner(uiRowListView* grid, int32_t tile) { Tap(TileRect(grid, tile, true)); }
  void Drag(uiRowListView* grid, int32_t from, int32_t to) {
    const fwRect a = TileRect(grid, from), b = TileRect(grid, to);
    const int x0 = (a.left + a.right) / 2, y0 = (a.top + a.bottom) / 2;
    const int x1 = (b.left + b.right) / 2, y1 = (b.top + b.bottom) / 2;
    engine_->host().Press(x0, y0);
    for (int step = 1; step <= 6; ++step) engine_->host().Move(x0 + (x1 - x0) * step / 6, y0 + (y1 - y0) * step / 6);
    engine_->host().Release(x1, y1);
    Pump(60);
  }
  std::vector<std::string> Titles(uiRowListView* grid) {
    std::vector<std::string> titles;
    for (int32_t i = 0; i < grid->RowCount(); ++i) titles.push_back(static_cast<uiBookmarkRow*>(grid->RowAt(i))->Text());
    return titles;
  }
  int32_t TileOfQuiet(uiRowListView* grid, const std::string& title) {
    for (int32_t i = 0; i < grid->RowCount(); ++i) {
      if (static_cast<uiBookmarkRow*>(grid->RowAt(i))->Text() == title) return i;
    }
    return -1;
  }
  int32_t TileOf(uiRowListView* grid, const std::string& title) {
    const int32_t tile = TileOfQuiet(grid, title);
    if (tile < 0) ADD_FAILURE() << "no tile " << title;
    return tile;
  }
  // The box of a screen once it shows.
  uiMessageBox* BoxOf(uiFavoritesGridDialog* screen) {
    engine_->host().PumpUntil([&] { return screen->Popup() && screen->Popup()->IsVisible(); }, 10000);
    return screen->Popup();
  }
  // The text of the next message the screen shows after `count` were
  // shown (notices close by themselves after a while: it may be gone).
  std::string NextMessage(uiFavoritesGridDialog* screen, uint32_t count) {
    engine_->host().PumpUntil([&] { return screen->MessageCount() > count; }, 10000);
    return screen->MessageCount() > count ? screen->LastMessage().GetString() : "";
  }
  // A notice still shown is answered by a tap beside it.
  void Dismiss(uiFavoritesGridDialog* screen) {
    uiMessageBox* box = screen->Popup();
    if (!box || !box->IsVisible()) return;
    engine_->host().Tap(4, OnScreen(box).top - 8);
    Pump(40);
    ASSERT_TRUE(engine_->host().PumpUntil([&] { return !screen->Popup() || !screen->Popup()->IsVisible(); }, 10000));
    Pump(40);
  }
  void Answer(uiFavoritesGridDialog* screen, bool yes) {
    uiMessageBox* box = BoxOf(screen);
    ASSERT_NE(box, nullptr);
    uiButton* button = yes ? box->Button1() : box->Button2();
    ASSERT_NE(button, nullptr);
    Tap(OnScreen(button));
    Pump(60);
  }
  // The rows of a panel: {command, selectable}.
  std::vector<std::pair<int32_t, bool>> Rows(uiItemListPanel* panel) {
    std::vector<std::pair<int32_t, bool>> rows;
    for (int32_t i = 0; panel && panel->List() && i < panel->List()->GetItemCount(); ++i) {
      uiListItem* item = panel->List()->GetItem(i);
      rows.emplace_back(int32_t(static_cast<uiListRow*>(item)->CommandId()), item->IsSelectable());
    }
    return rows;
  }
  void TapRow(uiItemListPanel* panel, int32_t i) {
    engine_->host().Paint();
    Tap(OnScreen(panel->List(), panel->List()->GetItem(i)->Rect()));
  }
  // Where the bookmark list file puts an item of that title (-2: not there).
  int32_t StoredParent(const std::string& title) {
    for (const StoredItem& item : ReadBookmarkList()) {
      if (item.title == title) return item.parent;
    }
    return -2;
  }
  int StoredCount(const std::string& title) {
    int n = 0;
    for (const StoredItem& item : ReadBookmarkList()) n += item.title == title;
    return n;
  }
  int Changes(intptr_t folder) {
    Pump(20);
    int n = 0;
    for (const auto& s : probe_->seen) n += s.id == EV_FAVORITES_CHANGED && intptr_t(s.param1) == folder;
    return n;
  }
  void ExpectPicture(const std::string& name) {
    Pump(60);
    ExpectFavoritesPicture(engine_->host(), "screen_" + name);
  }
  // The send dialog for the screen's bookmarks. No panel row offers
  // sending: the command comes as a panel reports one.
  uiSendUrlDialog* OpenSend(uiFavoritesScreen* screen) {
    fwEvent send = {EV_COMMAND, 0, uintptr_t(uiFavoritesGridDialog::kActionSend), 0};
    screen->Native()->PostEvent(&send);
    EXPECT_TRUE(engine_->host().PumpUntil([&] { return screen->SendDialog() != nullptr; }, 10000));
    uiSendUrlDialog* dialog = screen->SendDialog();
    if (!dialog) return nullptr;
    fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
    uiWindow::DispatchEvent(dialog, &ok);
    return dialog;
  }

  RecordingPlatform platform_;
  uiPortPlatform* previous_ = nullptr;
  int32_t bar_ = -1, home_ = -1, work_ = -1, travel_ = -1, news_ = -1, maps_ = -1, weather_ = -1;
};

// The command bar's Favorites item opens the screen over the page: tiles in
// their order with their images and marks, three columns in portrait, the
// screen's command bar; a tapped bookmark loads in the active view and the
// screen goes.
TEST_F(FavoritesScreenTest, OpensFromTheCommandBarAndATappedBookmarkLoads) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  uiRowListView* grid = screen->Grid();
  ASSERT_NE(grid, nullptr);
  // Folders and bookmarks each in the listing's order (by title).
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{"FavoriteBar", "Travel", "Work", "MRL Home", "Maps", "News"}));
  EXPECT_EQ(grid->Columns(), 3);
  const uint32_t icons[6] = {202, 202, 202, 200, 200, 200};
  const bool corner[6] = {true, false, false, true, true, true};
  for (int32_t i = 0; i < 6; ++i) {
    auto* tile = static_cast<uiBookmarkRow*>(grid->RowAt(i));
    EXPECT_EQ(tile->IconId(0), icons[i]) << i;
    EXPECT_EQ(tile->CornerButton() != 0, corner[i]) << i;
    EXPECT_EQ(tile->NoFrame() != 0, i < 3) << "folders have the folder look " << i;
  }
  EXPECT_STREQ(screen->Header()->Title(), "Favorites");
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_EQ(bar->ItemCount(), 3u);
  EXPECT_EQ(bar->ItemAt(0)->commandId, uiFavoritesGridDialog::kCommandOptions);
  EXPECT_STREQ(bar->ItemAt(0)->label, "Options");
  EXPECT_EQ(bar->ItemAt(1)->commandId, 0) << "no OK in touch mode";
  EXPECT_EQ(bar->ItemAt(2)->commandId, UI_COMMAND_CLOSE_BACK);

  TapTile(grid, TileOf(grid, "Maps"));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Screen() == nullptr; }, 10000)) << "the screen closes";
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()) == Url("/page/3"); }, 10000));
  ASSERT_TRUE(WaitIdle(Active()));
  EXPECT_EQ(TitleOf(Active()), "Page 3");
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(2)->commandId, int32_t(SCREEN_FAVORITES)) << "the view's bar is back";
}

// A tile's option button opens the context panel beside it; "Set as
// homepage" says so, and the Home command then loads that page.
TEST_F(FavoritesScreenTest, TheOptionButtonsSetAsHomepageThatHomeLoads) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  const int32_t tile = TileOf(screen->Grid(), "News");
  TapCorner(screen->Grid(), tile);
  uiItemListPanel* panel = screen->ContextPanel();
  ASSERT_NE(panel, nullptr) << "EV_ROW_EVENT_37 opens the context panel";
  EXPECT_EQ(screen->Grid()->CurrentIndex(), tile);
  using R = std::vector<std::pair<int32_t, bool>>;
  EXPECT_EQ(Rows(panel), (R{{76, true}, {77, true}, {78, true}, {79, true}}));
  fwRect r;
  panel->GetClientRect(&r);
  EXPECT_EQ(r.Width(), 269 - 6);
  EXPECT_EQ(r.Height(), 306 - 6);
  // The home tile offers neither edit nor delete.
  engine_->host().Tap(5, 700);
  Pump(40);
  TapCorner(screen->Grid(), TileOf(screen->Grid(), "MRL Home"));
  EXPECT_EQ(Rows(screen->ContextPanel()), (R{{76, false}, {77, true}, {78, true}, {79, false}}));
  engine_->host().Tap(5, 700);
  Pump(40);
  EXPECT_EQ(screen->ContextPanel(), nullptr) << "a tap beside the panel closes it";

  TapCorner(screen->Grid(), tile);
  const uint32_t shown = screen->MessageCount();
  TapRow(screen->ContextPanel(), 1);
  EXPECT_EQ(NextMessage(screen, shown), "[News] is set as homepage.");
  char url[256] = {};
  uint32_t size = sizeof url;
  ASSERT_EQ(ui_GetSetting(KEY_HOME_URL, url, &size), 1);
  EXPECT_EQ(std::string(url), Url("/page/2"));
  Dismiss(screen);
  TapCommand(UI_COMMAND_CLOSE_BACK);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Screen() == nullptr; }, 10000));
  Pump(50);
  TapCommand(CMD_HOME);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()) == Url("/page/2"); }, 10000));
  EXPECT_TRUE(WaitIdle(Active()));
}

// A bookmark dragged onto "FavoriteBar" moves there (the file says so, the
// bar is announced, the title bar's favorites row shows it); onto a folder
// that has its title: the question, No keeps both, Yes replaces.
TEST_F(FavoritesScreenTest, DragsMoveIntoFoldersAndATitleClashAsksFirst) {
  const int32_t other = ui_PageStorage_AddBookmark(work_, "Maps", "http://old.example/", 1);
  ASSERT_GE(other, 0);
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  uiRowListView* grid = screen->Grid();
  Drag(grid, TileOf(grid, "News"), 0);
  EXPECT_EQ(StoredParent("News"), bar_);
  EXPECT_GE(Changes(bar_), 1);
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{"FavoriteBar", "Travel", "Work", "MRL Home", "Maps"}));

  Drag(grid, TileOf(grid, "Maps"), TileOf(grid, "Work"));
  uiMessageBox* box = BoxOf(screen);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Text(), "This title is already in use.\nOverwrite?");
  EXPECT_EQ(box->Kind(), UI_MSGBOX_YES_NO);
  Answer(screen, false);
  EXPECT_EQ(StoredCount("Maps"), 2);
  EXPECT_EQ(StoredParent("Maps"), work_) << "the folder's own first in the file";
  Drag(grid, TileOf(grid, "Maps"), TileOf(grid, "Work"));
  Answer(screen, true);
  EXPECT_EQ(StoredCount("Maps"), 1);
  EXPECT_EQ(StoredParent("Maps"), work_);
  bool fromRoot = false;
  for (const StoredItem& item : ReadBookmarkList()) fromRoot |= item.title == "Maps" && item.url == Url("/page/3");
  EXPECT_TRUE(fromRoot) << "the dragged bookmark replaced the folder's";
  EXPECT_EQ(screen->MoveSource(), -1);

  TapCommand(UI_COMMAND_CLOSE_BACK);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Screen() == nullptr; }, 10000));
  auto* title = dynamic_cast<uiTitleBar*>(Frame()->TitleBar());
  ASSERT_NE(title, nullptr);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return title->ShortcutCount() >= 1; }, 10000));
  bool shown = false;
  for (uint32_t i = 0; i < title->ShortcutCount(); ++i) {
    if (uiButton* button = title->ShortcutButton(int32_t(i))) shown |= button->Text() && std::string(button->Text()) == "News";
  }
  EXPECT_TRUE(shown) << "the favorites bar shows the bookmark";
}

// A move that page storage refuses twice: "Failed to Save!" and no notice.
TEST_F(FavoritesScreenTest, AMoveThatFailsSaysSoAndAnnouncesNothing) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  uiRowListView* grid = screen->Grid();
  probe_->seen.clear();
  // A bookmark "dropped" on a bookmark, as the grid would report it.
  fwEvent drop = {EV_ROW_EVENT_33, 0, reinterpret_cast<uintptr_t>(grid->RowAt(TileOf(grid, "News"))),
                  reinterpret_cast<uintptr_t>(grid->RowAt(TileOf(grid, "Maps")))};
  const uint32_t shown = screen->MessageCount();
  uiWindow::DispatchEvent(grid, &drop);
  EXPECT_EQ(NextMessage(screen, shown), "Failed to Save!");
  Pump(50);
  EXPECT_EQ(probe_->Count(EV_FAVORITES_CHANGED), 0);
  EXPECT_EQ(StoredParent("News"), PAGE_BOOKMARK_INDEX);
}

// Delete from the context panel asks and then deletes, selecting the tile
// in the deleted one's place; "Delete All" keeps the bar and the home.
TEST_F(FavoritesScreenTest, DeleteAndDeleteAll) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  uiRowListView* grid = screen->Grid();
  const int32_t last = grid->RowCount() - 1;
  ASSERT_EQ(Titles(grid)[last], "News");
  TapCorner(grid, last);
  TapRow(screen->ContextPanel(), 3);
  uiMessageBox* box = BoxOf(screen);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Kind(), UI_MSGBOX_YES_NO);
  const uint32_t shown = screen->MessageCount();
  Answer(screen, true);
  EXPECT_EQ(NextMessage(screen, shown), "Deleted.");
  EXPECT_EQ(StoredCount("News"), 0);
  EXPECT_EQ(grid->CurrentIndex(), last - 1) << "the new last tile";
  Dismiss(screen);

  TapCommand(uiFavoritesGridDialog::kCommandOptions);
  using R = std::vector<std::pair<int32_t, bool>>;
  ASSERT_NE(screen->OptionsPanel(), nullptr);
  EXPECT_EQ(Rows(screen->OptionsPanel()), (R{{73, true}, {74, true}, {61, true}, {80, true}}));
  TapRow(screen->OptionsPanel(), 3);
  box = BoxOf(screen);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Text(), "Are you sure you want to \ndelete All Favorites?");
  Answer(screen, true);
  std::vector<std::string> left;
  for (const StoredItem& item : ReadBookmarkList()) {
    if (item.parent == PAGE_BOOKMARK_INDEX || item.parent == bar_) left.push_back(item.title);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"FavoriteBar", "MRL Home"}));
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{"FavoriteBar", "MRL Home"}));
  EXPECT_GE(Changes(0), 1);
}

// Eleven folder tiles grey "New Folder"; in key mode the options add the
// tile's commands and the bar its OK.
TEST_F(FavoritesScreenTest, OptionRowsFollowTheFoldersAndTheKeyMode) {
  for (int i = 0; i < 8; ++i) ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, ("F" + std::to_string(i)).c_str());
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FolderTileCount(), 11);
  TapCommand(uiFavoritesGridDialog::kCommandOptions);
  using R = std::vector<std::pair<int32_t, bool>>;
  EXPECT_EQ(Rows(screen->OptionsPanel()), (R{{73, true}, {74, false}, {61, true}, {80, true}}));
  TapRow(screen->OptionsPanel(), 1);
  EXPECT_EQ(screen->FavoriteDialog(), nullptr) << "a greyed row does nothing";
  // Send offers the grid's bookmarks.
  EXPECT_EQ(screen->BookmarkTileCount(), 3) << "MRL Home, Maps, News";
  TapRow(screen->OptionsPanel(), 2);
  ASSERT_NE(screen->SendDialog(), nullptr);
  EXPECT_EQ(screen->OptionsPanel(), nullptr);
  screen->SendDialog()->OnCommand(UI_COMMAND_CLOSE_BACK);

  Frame()->SetPointerModeFlag(1);
  screen->OnActivate();
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(1)->commandId, uiFavoritesGridDialog::kCommandOpen);
  screen->Grid()->SelectRow(TileOf(screen->Grid(), "News"));
  screen->ShowOptions(1);
  EXPECT_EQ(Rows(screen->OptionsPanel()),
            (R{{76, true}, {73, true}, {74, false}, {61, true}, {77, true}, {78, true}, {79, true}, {80, true}}));
  screen->Grid()->SelectRow(0);
  screen->ShowOptions(1);
  EXPECT_EQ(Rows(screen->OptionsPanel()), (R{{76, false}, {73, true}, {74, false}, {61, true}, {79, false}, {80, true}}))
      << "the bar's folder";
  // OK opens the current tile: the bar's folder in the manager.
  screen->ShowOptions(0);
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  uiWindow::DispatchEvent(screen, &ok);
  uiFavoritesManagerScreen* manager = screen->FolderScreen();
  ASSERT_NE(manager, nullptr);
  EXPECT_STREQ(manager->Header()->Title(), "FavoriteBar");
  EXPECT_EQ(manager->Grid()->CurrentIndex(), 0) << "key mode selects \"<<Back\"";
  manager->OnCommand(uiFavoritesGridDialog::kCommandOptions);
  EXPECT_EQ(Rows(manager->OptionsPanel()), (R{{76, false}, {73, true}, {77, false}, {79, false}, {78, false}}));
  // The right soft key is the bar's Close.
  manager->OnCommand(uiFavoritesGridDialog::kCommandCloseOptions);
  fwEvent close = {EV_KEY_DOWN, 0, KC_SOFT_RIGHT, 0};
  uiWindow::DispatchEvent(manager, &close);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->FolderScreen() == nullptr; }, 10000));
}

// A left flick goes on to the history screen and closes favorites; a
// mostly vertical one does not.
TEST_F(FavoritesScreenTest, ALeftFlickAsksForHistory) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  probe_->seen.clear();
  fwEvent vertical = {UIEV_FLICK, 0, uintptr_t(uint32_t(-150)), uintptr_t(uint32_t(-900))};
  uiWindow::DispatchEvent(screen->Grid(), &vertical);
  Pump(50);
  EXPECT_EQ(Screen(), screen);
  // The gesture tracker's report of a fast leftward flick.
  fwEvent left = {UIEV_FLICK, 0, uintptr_t(uint32_t(-900)), uintptr_t(uint32_t(120))};
  uiWindow::DispatchEvent(screen->Grid(), &left);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Screen() == nullptr; }, 10000)) << "favorites closes";
  bool history = false;
  for (const auto& seen : probe_->seen) history |= seen.id == EV_COMMAND && seen.param1 == SCREEN_HISTORY;
  EXPECT_TRUE(history);
}

// New Folder opens the favorite dialog with the offered name; Save makes
// the folder. A refused inline title comes back in the keyboard.
TEST_F(FavoritesScreenTest, NewFolderAndARefusedTitleComesBack) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  TapCommand(uiFavoritesGridDialog::kCommandOptions);
  TapRow(screen->OptionsPanel(), 1);
  uiFavoriteDialog* dialog = screen->FavoriteDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Mode(), UI_FORM_NEW_FOLDER);
  char name[64] = {};
  dialog->NameField()->GetText(name, sizeof name);
  EXPECT_STREQ(name, "Folder1");
  TapCommand(UI_FORM_COMMAND_SAVE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->FavoriteDialog() == nullptr; }, 10000));
  EXPECT_EQ(StoredParent("Folder1"), PAGE_BOOKMARK_INDEX);
  EXPECT_EQ(Titles(screen->Grid())[1], "Folder1");
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, uiFavoritesGridDialog::kCommandOptions)
      << "the screen has its bar back";

  screen->Grid()->SelectRow(TileOf(screen->Grid(), "Work"));
  static char travel[] = "Travel";
  fwEvent input = {EV_TEXT_INPUT_DONE, 0, 0, reinterpret_cast<uintptr_t>(travel)};
  uiWindow::DispatchEvent(screen, &input);
  uiMessageBox* box = BoxOf(screen);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Text(), "This title is already in use.");
  EXPECT_TRUE(screen->PendingTextValid());
  const uint32_t keyboards = Frame()->KeyboardCount();
  Answer(screen, true);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->KeyboardCount() > keyboards; }, 10000));
  EXPECT_EQ(Frame()->LastKeyboard().text, "Travel");
  EXPECT_EQ(Frame()->LastKeyboard().listener, screen);
  EXPECT_EQ(Frame()->LastKeyboard().style, 0x111u);
  EXPECT_EQ(Frame()->LastKeyboard().maxLength, 256u);
  static char trips[] = " Trips ";
  fwEvent rename = {EV_TEXT_INPUT_DONE, 0, 0, reinterpret_cast<uintptr_t>(trips)};
  uiWindow::DispatchEvent(screen, &rename);
  Pump(30);
  EXPECT_EQ(StoredParent("Trips"), PAGE_BOOKMARK_INDEX);
  EXPECT_EQ(StoredCount("Work"), 0);
}

// A folder tile opens the manager: "<<Back" and the folder's bookmarks; the
// corner button opens its context menu; a bookmark dropped on "<<Back"
// goes to the bookmark root, both folders announced; "<<Back" closes.
TEST_F(FavoritesScreenTest, TheManagerShowsAFolderAndTakesDropsOnBack) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  TapTile(screen->Grid(), TileOf(screen->Grid(), "Work"));
  uiFavoritesManagerScreen* manager = screen->FolderScreen();
  ASSERT_NE(manager, nullptr);
  Pump(60);
  EXPECT_STREQ(manager->Header()->Title(), "Work");
  uiRowListView* grid = manager->Grid();
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{"<<Back", "Weather"}));
  auto* back = static_cast<uiBookmarkRow*>(grid->RowAt(0));
  EXPECT_EQ(back->IconId(0), 342u);
  EXPECT_EQ(back->UserWord(), uintptr_t(PAGE_BOOKMARK_INDEX));
  EXPECT_TRUE(back->AcceptsDrop());
  EXPECT_EQ(back->CornerButton(), 0);
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, uiFavoritesGridDialog::kCommandOptions);

  TapCorner(grid, 1);
  using R = std::vector<std::pair<int32_t, bool>>;
  ASSERT_NE(manager->ContextPanel(), nullptr) << "the corner button opens the context menu";
  EXPECT_EQ(Rows(manager->ContextPanel()), (R{{76, true}, {77, true}, {78, true}, {79, true}}));
  engine_->host().Tap(5, 700);
  Pump(40);
  EXPECT_EQ(manager->ContextPanel(), nullptr);
  TapCommand(uiFavoritesGridDialog::kCommandOptions);
  EXPECT_EQ(Rows(manager->OptionsPanel()), (R{{73, true}})) << "touch mode: only Add Favorite";
  engine_->host().Tap(5, 700);
  Pump(40);

  probe_->seen.clear();
  Drag(grid, 1, 0);
  EXPECT_EQ(StoredParent("Weather"), PAGE_BOOKMARK_INDEX);
  EXPECT_GE(Changes(PAGE_BOOKMARK_INDEX), 1);
  EXPECT_GE(Changes(work_), 1);
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{"<<Back"}));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return TileOfQuiet(screen->Grid(), "Weather") >= 0; }, 10000))
      << "the list screen follows";

  TapTile(grid, 0);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->FolderScreen() == nullptr; }, 10000));
  EXPECT_EQ(Screen(), screen);
  EXPECT_EQ(Frame()->CommandBar()->owner, screen);
}

// In the manager: delete asks 344 and selects the tile before the deleted
// last one; a blank title is refused and offered again; a good one is
// stored; a refused move says so; a bookmark opens and both screens go.
TEST_F(FavoritesScreenTest, TheManagerDeletesRenamesAndOpens) {
  ASSERT_GE(ui_PageStorage_AddBookmark(work_, "Radar", Url("/page/5").c_str(), 1), 0);
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  TapTile(screen->Grid(), TileOf(screen->Grid(), "Work"));
  uiFavoritesManagerScreen* manager = screen->FolderScreen();
  ASSERT_NE(manager, nullptr);
  Pump(60);
  uiRowListView* grid = manager->Grid();
  ASSERT_EQ(Titles(grid), (std::vector<std::string>{"<<Back", "Radar", "Weather"}));

  probe_->seen.clear();
  TapCorner(grid, 2);
  ASSERT_NE(manager->ContextPanel(), nullptr);
  TapRow(manager->ContextPanel(), 3);
  uiMessageBox* box = BoxOf(manager);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->Text(), "Delete?");
  uint32_t shown = manager->MessageCount();
  Answer(manager, true);
  EXPECT_EQ(NextMessage(manager, shown), "Deleted.");
  EXPECT_EQ(StoredCount("Weather"), 0);
  EXPECT_GE(Changes(work_), 1);
  EXPECT_EQ(Titles(grid), (std::vector<std::string>{"<<Back", "Radar"}));
  EXPECT_EQ(grid->CurrentIndex(), 1) << "the tile before the deleted last one";
  Dismiss(manager);

  static char blank[] = "   ";
  fwEvent input = {EV_TEXT_INPUT_DONE, 0, 0, reinterpret_cast<uintptr_t>(blank)};
  const uint32_t keyboards = Frame()->KeyboardCount();
  shown = manager->MessageCount();
  uiWindow::DispatchEvent(manager, &input);
  EXPECT_EQ(NextMessage(manager, shown), "Title is empty.");
  Dismiss(manager);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Frame()->KeyboardCount() > keyboards; }, 10000));
  EXPECT_EQ(Frame()->LastKeyboard().text, "   ") << "the typed text again";
  EXPECT_EQ(Frame()->LastKeyboard().listener, manager);
  static char storm[] = "Storm";
  fwEvent rename = {EV_TEXT_INPUT_DONE, 0, 0, reinterpret_cast<uintptr_t>(storm)};
  uiWindow::DispatchEvent(manager, &rename);
  Pump(30);
  EXPECT_EQ(StoredParent("Storm"), work_);
  EXPECT_STREQ(static_cast<uiBookmarkRow*>(grid->RowAt(1))->Text(), "Storm");

  probe_->seen.clear();
  fwEvent drop = {EV_ROW_EVENT_33, 0, reinterpret_cast<uintptr_t>(grid->RowAt(1)),
                  reinterpret_cast<uintptr_t>(grid->RowAt(1))};
  shown = manager->MessageCount();
  uiWindow::DispatchEvent(grid, &drop);
  EXPECT_EQ(NextMessage(manager, shown), "Failed to Save!");
  Pump(50);
  EXPECT_EQ(probe_->Count(EV_FAVORITES_CHANGED), 0);
  EXPECT_EQ(probe_->Count(EV_LIST_SELECTION_CHANGED), 0);
  Dismiss(manager);

  TapTile(grid, 1);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Screen() == nullptr; }, 10000)) << "both screens close";
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(Active()) == Url("/page/5"); }, 10000));
  EXPECT_TRUE(WaitIdle(Active()));
}

// "Set as my media" hands the bookmark to the platform with a new key; once
// the platform links it the tile wears the badge and the row greys.
TEST_F(FavoritesScreenTest, SetAsMyMediaExportsAndTheTileShowsTheLink) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  TapCorner(screen->Grid(), TileOf(screen->Grid(), "Maps"));
  ASSERT_NE(screen->ContextPanel(), nullptr);
  const uint32_t shown = screen->MessageCount();
  TapRow(screen->ContextPanel(), 2);
  EXPECT_EQ(NextMessage(screen, shown), "My Media Saved!");
  ASSERT_EQ(platform_.exports.size(), 1u);
  EXPECT_EQ(platform_.exports[0].operation, 1u);
  EXPECT_EQ(platform_.exports[0].title, "Maps");
  int32_t key = 0;
  for (const StoredItem& item : ReadBookmarkList()) {
    if (item.title == "Maps") key = item.key;
  }
  EXPECT_EQ(key, 0x21) << "the store key is kept";
  Dismiss(screen);

  platform_.linked = true;
  probe_->seen.clear();
  fwEvent changed = {EV_FORM_OK, 0, 0, 0};
  uiWindow::DispatchEvent(screen, &changed);
  const int32_t tile = TileOf(screen->Grid(), "Maps");
  EXPECT_EQ(static_cast<uiBookmarkRow*>(screen->Grid()->RowAt(tile))->LinkedBadge(), 1);
  EXPECT_EQ(static_cast<uiBookmarkRow*>(screen->Grid()->RowAt(TileOf(screen->Grid(), "News")))->LinkedBadge(), 0);
  TapCorner(screen->Grid(), tile);
  using R = std::vector<std::pair<int32_t, bool>>;
  EXPECT_EQ(Rows(screen->ContextPanel()), (R{{76, true}, {77, true}, {78, false}, {79, true}}));
}

// A layout change keeps the current tile and rebuilds the open panels over
// the refilled grid; the manager keeps its folder.
TEST_F(FavoritesScreenTest, ALayoutChangeRebuildsWhatIsOpen) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  const int32_t news = TileOf(screen->Grid(), "News");
  TapCorner(screen->Grid(), news);
  uiItemListPanel* before = screen->ContextPanel();
  ASSERT_NE(before, nullptr);
  ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Zebra", "http://zebra.example/", 1);
  screen->OnLayoutChanged(0);
  Pump(40);
  EXPECT_EQ(screen->Grid()->CurrentIndex(), news);
  EXPECT_GE(TileOf(screen->Grid(), "Zebra"), 0) << "refilled";
  ASSERT_NE(screen->ContextPanel(), nullptr);
  EXPECT_EQ(Rows(screen->ContextPanel()).size(), 4u);
  EXPECT_EQ(Frame()->CommandBar()->owner, screen);
  engine_->host().Tap(5, 700);
  Pump(40);

  TapTile(screen->Grid(), TileOf(screen->Grid(), "Work"));
  uiFavoritesManagerScreen* manager = screen->FolderScreen();
  ASSERT_NE(manager, nullptr);
  TapCommand(uiFavoritesGridDialog::kCommandOptions);
  ASSERT_NE(manager->OptionsPanel(), nullptr);
  manager->OnLayoutChanged(0);
  Pump(40);
  EXPECT_EQ(Titles(manager->Grid()), (std::vector<std::string>{"<<Back", "Weather"}));
  ASSERT_NE(manager->OptionsPanel(), nullptr) << "opened again";
  EXPECT_EQ(Frame()->CommandBar()->owner, manager);
}

// The send dialog of the screen: one tile per bookmark, ticked with OK,
// "Send" says what this device cannot do; closing gives the bar back.
TEST_F(FavoritesScreenTest, SendOffersTheBookmarks) {
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  uiSendUrlDialog* dialog = OpenSend(screen);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->EntryCount(), 3) << "MRL Home, News, Maps";
  EXPECT_EQ(static_cast<uiBookmarkRow*>(dialog->Grid()->RowAt(0))->Checked(), 1) << "OK ticks";
  TapCommand(uiSendUrlDialog::kCommandSend);
  engine_->host().PumpUntil([&] { return dialog->Popup() && dialog->Popup()->IsVisible(); }, 10000);
  ASSERT_NE(dialog->Popup(), nullptr);
  EXPECT_STREQ(dialog->Popup()->Text(), "Failed to launch Email");
  Tap(OnScreen(dialog->Popup()->Button1()));
  TapCommand(UI_COMMAND_CLOSE_BACK);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->SendDialog() == nullptr; }, 10000));
  EXPECT_EQ(Frame()->CommandBar()->owner, screen);
  EXPECT_EQ(Screen(), screen);
}

class FavoritesScreenPictures : public FavoritesScreenTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  FavoritesScreenPictures() {
    screenWidth_ = GetParam().width;
    screenHeight_ = GetParam().height;
  }
};

// Every picture reached by taps: the screen, its panels, the favorite
// dialog's modes, a folder in the manager, the send dialog and its notice.
TEST_P(FavoritesScreenPictures, ScreensPanelsAndDialogs) {
  // The edited bookmark's address is shown: one that does not change.
  ASSERT_GE(ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Mail", "http://mail.example/", 1), 0);
  uiFavoritesScreen* screen = OpenFavorites();
  ASSERT_NE(screen, nullptr);
  // As many tiles of layout rectangle 125 as the width holds.
  const int32_t cell = ui_LayoutRect(125).right + ui_LayoutMetric(21);
  EXPECT_EQ(screen->Grid()->Columns(), (GetParam().width - ui_LayoutMetric(20)) / cell);
  if (GetParam().width == 480) {
    EXPECT_EQ(screen->Grid()->Columns(), 3);
  }
  ExpectPicture("favorites");
  TapCommand(uiFavoritesGridDialog::kCommandOptions);
  ExpectPicture("options");
  TapRow(screen->OptionsPanel(), 0);
  ASSERT_NE(screen->FavoriteDialog(), nullptr);
  ExpectPicture("dialog_add");
  TapCommand(UI_FORM_COMMAND_CLOSE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->FavoriteDialog() == nullptr; }, 10000));
  TapCommand(uiFavoritesGridDialog::kCommandOptions);
  TapRow(screen->OptionsPanel(), 1);
  ASSERT_NE(screen->FavoriteDialog(), nullptr);
  ExpectPicture("dialog_new_folder");
  TapCommand(UI_FORM_COMMAND_CLOSE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->FavoriteDialog() == nullptr; }, 10000));
  TapCorner(screen->Grid(), TileOf(screen->Grid(), "Mail"));
  ExpectPicture("context");
  TapRow(screen->ContextPanel(), 0);
  ASSERT_NE(screen->FavoriteDialog(), nullptr);
  EXPECT_EQ(screen->FavoriteDialog()->Mode(), UI_FORM_EDIT_BOOKMARK);
  ExpectPicture("dialog_edit");
  TapCommand(UI_FORM_COMMAND_CLOSE);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->FavoriteDialog() == nullptr; }, 10000));

  uiSendUrlDialog* dialog = OpenSend(screen);
  ASSERT_NE(dialog, nullptr);
  ExpectPicture("send");
  TapCommand(uiSendUrlDialog::kCommandSend);
  ExpectPicture("send_failed");
  Tap(OnScreen(dialog->Popup()->Button1()));
  TapCommand(UI_COMMAND_CLOSE_BACK);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return screen->SendDialog() == nullptr; }, 10000));

  TapTile(screen->Grid(), TileOf(screen->Grid(), "Work"));
  ASSERT_NE(screen->FolderScreen(), nullptr);
  ExpectPicture("manager");
}

INSTANTIATE_TEST_SUITE_P(Orientations, FavoritesScreenPictures, BothOrientations(), ScreenSizeName);

}  // namespace
}  // namespace favoritestest
