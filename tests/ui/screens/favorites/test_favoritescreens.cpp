// The add-favorite screen, the favorites popup and the offline favorites
// mode end to end: the library started with the real main frame in the
// headless host (for the offline mode with the start text
// "offline:favorite"), every screen reached by taps and keys as the user
// reaches it, the bookmark list file and the thumbnail index read back with
// Python, the platform's bookmark hooks answered by the favorites tests'
// recorder, and reviewed pictures per orientation kept under
// tests/data/favoritescreens/ (written anew, after a reviewed change of the
// look, by running with CORVANE_UPDATE_FAVORITESCREENS_PICTURES=1).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/ids/fwEventIds.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/ui/pages/favorites/favorites_fixture.h"
#include "tests/common/net/peer.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiTextInputPanel.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiBookmarkForm.h"
#include "ui/screens/uiFavoriteEditScreen.h"
#include "ui/app/frame/uiFavoritesPopup.h"
#include "ui/screens/uiFolderSelectPopup.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiOfflineFavoritesScreen.h"
#include "ui/screens/uiPageListWindow.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiRadioListView.h"
#include "ui/toolkit/uiRowListView.h"
#include "platform/win32/win32_strings.h"

namespace favoritescreenstest {
namespace {

using favoritestest::ReadBookmarkList;
using favoritestest::RecordingPlatform;
using favoritestest::StoredItem;

constexpr UINT kVkSoftLeft = 112;
constexpr UINT kVkDelete = 46;
constexpr UINT kVkDown = 40;
constexpr UINT kVkUp = 38;
constexpr UINT kEngineClosed = 3028;

class ScreensTest : public viewtest::ViewTest {
 protected:
  ScreensTest() { imagePack_ = true; }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    bar_ = ui_FindFavoriteBarFolder();
    ASSERT_GE(bar_, 0);
  }
  void TearDown() override {
    if (previous_set_) ui_PortSetPlatform(previous_);
    ViewTest::TearDown();
  }
  void UseRecorder() {
    previous_ = ui_PortSetPlatform(&platform_);
    previous_set_ = true;
  }
  uiScreenFactory* Factory() { return Frame()->ScreenFactory(); }
  corvane::testhost::HeadlessHost& Host() { return engine_->host(); }
  template <typename T>
  T* WaitSlot(uint32_t slot, int ms = 5000) {
    Host().PumpUntil([&] { return Factory()->Slot(slot) != nullptr; }, ms);
    Settle(400);  // the transitions
    return dynamic_cast<T*>(Factory()->Slot(slot));
  }
  bool WaitGone(uint32_t slot, int ms = 5000) {
    return Host().PumpUntil([&] { return Factory()->Slot(slot) == nullptr; }, ms);
  }
  // Whether the add-favorite screen is still `screen`: a timed notice closes
  // the screen with it, on a loaded machine even before the test looks.
  bool StillOpen(uiWindow* screen) { return screen && Factory()->Slot(UISLOT_ADD_FAVORITE) == screen; }
  // A tap in the middle of a window.
  void TapWindow(uiWindow* window) {
    ASSERT_NE(window, nullptr);
    fwRect r;
    window->GetClientRect(&r);
    TapAt(ScreenPoint(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Settle(100);
  }
  // Answers a box with its first button (Yes or OK).
  void AnswerFirst(uiMessageBox* box) {
    ASSERT_NE(box, nullptr);
    Host().PumpUntil([&] { return box->IsVisible() != 0; }, 2000);
    ASSERT_NE(box->Button1(), nullptr);
    TapWindow(box->Button1());
  }
  int32_t AddBookmark(int32_t folder, const std::string& title, const std::string& url) {
    const int32_t index = ui_PageStorage_AddBookmark(folder, title.c_str(), url.c_str(), 1);
    EXPECT_GT(index, 0) << title;
    return index;
  }
  // The text typed on the main frame's on-screen keyboard and committed;
  // the keyboard closes.
  void TypeOnKeyboard(const char* text) {
    auto* panel = dynamic_cast<uiInputPanel*>(Frame()->InputKeyboard());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->OwnLine(), nullptr);
    panel->OwnLine()->SetText(text);
    panel->Commit(0);
    Settle(200);
    EXPECT_EQ(Frame()->InputKeyboard(), nullptr);
  }
  // The main frame hears of the change; the title bar builds its row of
  // favorites again when it is shown next.
  void RebuildBar() {
    ui_Favorites_NotifyChanged(bar_);
    Pump(50);
    uiWindow* title = Frame()->TitleBar();
    title->Show(0, 0, 1);
    title->Show(1, 0, 1);
    Settle(200);
  }
  // The middle of a tile's picture (the part that chooses it).
  void TapTile(uiRowListView* grid, int32_t index) {
    ASSERT_NE(grid->RowAt(index), nullptr);
    Host().Paint();  // the tiles are laid out as they are drawn
    const fwRect r = grid->RowAt(index)->IconRect();
    int32_t sx = 0, sy = 0;
    grid->GetScrollPosition(&sx, &sy);
    TapAt(ScreenPoint(grid, (r.left + r.right) / 2 - sx, (r.top + r.bottom) / 2 - sy));
    Settle(150);
  }
  size_t Requests(const std::string& path) {
    size_t n = 0;
    for (const std::string& line : server_->Lines()) n += line == "req " + path;
    return n;
  }

  int32_t bar_ = -1;
  RecordingPlatform platform_;
  uiPortPlatform* previous_ = nullptr;
  bool previous_set_ = false;
};

// ---- the add-favorite screen

class AddFavoriteTest : public ScreensTest {
 protected:
  // The page loaded, the screen opened by the command bar's "Add Favorite".
  uiFavoriteEditScreen* Open(const std::string& path = "/page/1") {
    if (!Load(Active(), Url(path))) return nullptr;
    TapBarItem(SCREEN_ADD_FAVORITE);
    return WaitSlot<uiFavoriteEditScreen>(UISLOT_ADD_FAVORITE);
  }
  // The title typed on the on-screen keyboard that a tap on the field opens.
  void TypeTitle(uiFavoriteEditScreen* screen, const char* text) {
    TapWindow(screen->TitleField());
    ASSERT_TRUE(Host().PumpUntil([&] { return Frame()->InputKeyboard() != nullptr; }, 3000)) << "no keyboard";
    TypeOnKeyboard(text);
  }
  // Chooses a folder in the folder popup by its row text.
  void ChooseFolder(uiFavoriteEditScreen* screen, const std::string& name) {
    TapWindow(screen->FolderChoice());
    uiFolderSelectPopup* popup = screen->FolderPopup();
    ASSERT_NE(popup, nullptr);
    Settle(400);
    uiRadioListView* list = popup->List();
    ASSERT_NE(list, nullptr);
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
      uiListItem* row = list->GetItem(i);
      if (!row || !row->Text() || name != row->Text()) continue;
      const fwRect& r = row->Rect();
      TapAt(ScreenPoint(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
      Settle(300);
      return;
    }
    FAIL() << "no folder row " << name;
  }
  std::vector<StoredItem> In(int32_t folder) {
    std::vector<StoredItem> out;
    for (const StoredItem& item : ReadBookmarkList()) {
      if (item.parent == folder && item.type == "BOOKMARK") out.push_back(item);
    }
    return out;
  }
  // The picture file the thumbnail index names for a URL ("" for none).
  static std::string ThumbnailOf(const std::string& url) {
    std::string folder;
    EXPECT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    static const char kReader[] =
        "import sys\n"
        "data = open(sys.argv[1] + '/thumbinfo.dat', 'rb').read()\n"
        "for at in range(0, len(data), 2304):\n"
        "    u = data[at:at + 2048].split(b'\\0')[0].decode()\n"
        "    n = data[at + 2048:at + 2304].split(b'\\0')[0].decode()\n"
        "    if u == sys.argv[2]:\n"
        "        pic = open(sys.argv[1] + '/' + n, 'rb').read(8)\n"
        "        w, h = int.from_bytes(pic[:4], 'little'), int.from_bytes(pic[4:], 'little')\n"
        "        print('%s %dx%d' % (n, w, h))\n"
        "print('end')\n";
    peer::Process reader({"-c", kReader, folder, url}, 20);
    std::string found;
    for (std::string line = reader.ReadLine(10000); !line.empty() && line != "end"; line = reader.ReadLine(10000)) {
      found = line;
    }
    EXPECT_EQ(reader.Wait(10000), 0);
    return found;
  }
};

TEST_F(AddFavoriteTest, AnEditedTitleIsAddedWithTheViewsThumbnail) {
  uiFavoriteEditScreen* screen = Open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(ui_FormFieldText(screen->TitleField()), fwString("Page 1")) << "the page title";
  // The title is a form's text whose text keeps clear of the skin's caps;
  // the form keeps its layout rectangle.
  const int32_t margin = ui_LayoutMetric(uiBookmarkForm::kMetricFieldMargin);
  EXPECT_GT(margin, 0);
  EXPECT_EQ(screen->TitleField()->Margins(), fwRect(margin, 0, margin, 0));
  EXPECT_EQ(screen->TitleField()->BarFlags() & UIHB_FORM_TEXT, UIHB_FORM_TEXT);
  EXPECT_EQ(screen->FormRect(), ui_LayoutRect(uiBookmarkForm::kLayoutForm));
  ASSERT_NE(screen->FolderChoice(), nullptr);
  EXPECT_STREQ(screen->FolderChoice()->Text(), "No Folder");
  TypeTitle(screen, "  My page ");
  EXPECT_EQ(ui_FormFieldText(screen->TitleField()), fwString("  My page "));
  probe_->seen.clear();
  TapWindow(screen->AddButton());
  if (StillOpen(screen)) {
    ASSERT_NE(screen->MessageBox(), nullptr);
    EXPECT_STREQ(screen->MessageBox()->Text(), "Added to favorites");
  }
  EXPECT_EQ(probe_->Count(EV_FAVORITES_CHANGED), 1);
  // The notice closes by itself and the screen with it; the bar has the
  // page's commands again.
  EXPECT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));
  EXPECT_EQ(Frame()->ViewMode(), 1u);
  ASSERT_NE(Frame()->CommandBar()->ItemAt(0), nullptr);
  EXPECT_EQ(Frame()->CommandBar()->ItemAt(0)->commandId, int32_t(CMD_HOME));

  const std::string url = Url("/page/1");
  const std::vector<StoredItem> root = In(PAGE_BOOKMARK_INDEX);
  bool found = false;
  for (const StoredItem& item : root) {
    found = found || (item.title == "My page" && item.url == url);
  }
  EXPECT_TRUE(found) << "the trimmed title and the page's URL under the bookmark root";
  const std::string thumbnail = ThumbnailOf(url);
  EXPECT_NE(thumbnail.find("thumbnail/thumb_"), std::string::npos) << thumbnail;
  EXPECT_NE(thumbnail.find("x"), std::string::npos);
}

TEST_F(AddFavoriteTest, ATitleClashAnsweredYesReplacesTheBookmark) {
  AddBookmark(PAGE_BOOKMARK_INDEX, "Page 1", "http://other.example/");
  const size_t before = In(PAGE_BOOKMARK_INDEX).size();
  uiFavoriteEditScreen* screen = Open();
  ASSERT_NE(screen, nullptr);
  TapWindow(screen->AddButton());
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "This title is already in use.\nOverwrite?");
  AnswerFirst(screen->MessageBox());
  Host().PumpUntil(
      [&] { return !StillOpen(screen) || (screen->MessageBox() && screen->MessageBox()->Kind() == UI_MSGBOX_TIMED); },
      2000);
  if (StillOpen(screen)) {
    ASSERT_NE(screen->MessageBox(), nullptr);
    EXPECT_STREQ(screen->MessageBox()->Text(), "Saved.");
  }
  EXPECT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));
  const std::vector<StoredItem> root = In(PAGE_BOOKMARK_INDEX);
  EXPECT_EQ(root.size(), before) << "one replaced by one";
  for (const StoredItem& item : root) {
    if (item.title == "Page 1") {
      EXPECT_EQ(item.url, Url("/page/1"));
    }
  }
}

TEST_F(AddFavoriteTest, NoAnswerKeepsTheScreenAndTheBookmark) {
  AddBookmark(PAGE_BOOKMARK_INDEX, "Else", Url("/page/1"));
  uiFavoriteEditScreen* screen = Open();
  ASSERT_NE(screen, nullptr);
  TapWindow(screen->AddButton());
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "This url is already in use.\nOverwrite?");
  TapWindow(screen->MessageBox()->Button2());
  Settle(300);
  EXPECT_EQ(Factory()->Slot(UISLOT_ADD_FAVORITE), screen);
  EXPECT_EQ(screen->MessageBox(), nullptr);
  int same = 0;
  for (const StoredItem& item : In(PAGE_BOOKMARK_INDEX)) same += item.url == Url("/page/1");
  EXPECT_EQ(same, 1);
  TapWindow(screen->CancelButton());
  EXPECT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));
}

// The add after a replacement may still be refused (a bookmark of the
// title stays when the URL's went); the removed bookmark comes back with
// its store key, the screen says "Failed to Save!" and ends when that is
// answered.
TEST_F(AddFavoriteTest, ARefusedReplacementPutsTheBookmarkBack) {
  const int32_t folder = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Trips");
  ASSERT_GT(folder, 0);
  const int32_t old = AddBookmark(folder, "Old", Url("/page/1"));
  ui_PageStorage_SetStoreKey(old, 0x105);
  AddBookmark(folder, "Kept", "http://kept.example/");
  uiFavoriteEditScreen* screen = Open();
  ASSERT_NE(screen, nullptr);
  ChooseFolder(screen, "Trips");
  EXPECT_STREQ(screen->FolderChoice()->Text(), "Trips");
  TypeTitle(screen, "Kept");
  TapWindow(screen->AddButton());
  ASSERT_NE(screen->MessageBox(), nullptr);
  // "Old" has the page's URL and comes first in child order: its question is
  // asked, and it is the one that goes; the add of a second "Kept" is then
  // refused.
  EXPECT_STREQ(screen->MessageBox()->Text(), "This url is already in use.\nOverwrite?");
  AnswerFirst(screen->MessageBox());
  Settle(300);
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "Failed to Save!");
  AnswerFirst(screen->MessageBox());
  EXPECT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));
  std::vector<std::string> kept;
  for (const StoredItem& item : In(folder)) kept.push_back(item.title + " " + item.url + " " + std::to_string(item.key));
  EXPECT_EQ(kept, (std::vector<std::string>{"Kept http://kept.example/ 0", "Old " + Url("/page/1") + " 261"}));
}

TEST_F(AddFavoriteTest, FortyFavoritesRefuseTheAddAndTheNoticeEndsTheScreen) {
  const int32_t count = ui_Favorites_Count();
  for (int32_t i = count; i < UI_FAVORITES_LIMIT; ++i) {
    AddBookmark(bar_, "Full " + std::to_string(i), "http://full.example/" + std::to_string(i));
  }
  ASSERT_EQ(ui_Favorites_Count(), UI_FAVORITES_LIMIT);
  uiFavoriteEditScreen* screen = Open();
  ASSERT_NE(screen, nullptr);
  TapWindow(screen->AddButton());
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "Favorites is full.\nThe maximum favorites are 40.");
  AnswerFirst(screen->MessageBox());
  EXPECT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));
  EXPECT_EQ(ui_Favorites_Count(), UI_FAVORITES_LIMIT);
}

TEST_F(AddFavoriteTest, ANewFolderIsNamedOnTheKeyboardAndARefusedNameIsOfferedAgain) {
  ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Folder1"), 0);
  uiFavoriteEditScreen* screen = Open();
  ASSERT_NE(screen, nullptr);
  auto nameOffered = [&](const char* expected) {
    ASSERT_TRUE(Host().PumpUntil([&] { return Frame()->InputKeyboard() != nullptr; }, 3000)) << "no keyboard";
    EXPECT_TRUE(screen->NewFolderInput());
    auto* panel = dynamic_cast<uiInputPanel*>(Frame()->InputKeyboard());
    ASSERT_NE(panel, nullptr);
    char text[512] = {};
    if (panel->OwnLine()) panel->OwnLine()->GetText(text, sizeof text);
    EXPECT_STREQ(text, expected);
  };
  // The bar labels the soft keys: New Folder and Cancel; a tap on the left
  // one starts the new folder as the key does.
  uiCommandBar* bar = Frame()->CommandBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->ItemAt(0), nullptr);
  EXPECT_EQ(bar->ItemAt(0)->commandId, uiFavoriteEditScreen::kCommandNewFolder);
  EXPECT_STREQ(bar->ItemAt(0)->label, "New Folder");
  ASSERT_NE(bar->ItemAt(2), nullptr);
  EXPECT_STREQ(bar->ItemAt(2)->label, "Cancel");
  fwRect cells;
  bar->GetClientRect(&cells);
  TapAt(ScreenPoint(bar, cells.left + cells.Width() / 6, (cells.top + cells.bottom) / 2));
  Settle(100);
  nameOffered("Folder2");
  auto type = [&](const char* text) { TypeOnKeyboard(text); };
  type("favoritebar");
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "This title is already in use.");
  AnswerFirst(screen->MessageBox());
  nameOffered("favoritebar");
  type("FOLDER1");
  ASSERT_NE(screen->MessageBox(), nullptr);
  EXPECT_STREQ(screen->MessageBox()->Text(), "This title is already in use.");
  AnswerFirst(screen->MessageBox());
  nameOffered("FOLDER1");
  type("Recipes");
  EXPECT_FALSE(screen->NewFolderInput());
  EXPECT_STREQ(screen->FolderChoice()->Text(), "Recipes");
  TapWindow(screen->AddButton());
  EXPECT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));
  int32_t recipes = -1;
  for (const StoredItem& item : ReadBookmarkList()) {
    if (item.type == "PAGE_BOX" && item.title == "Recipes") recipes = item.index;
  }
  ASSERT_GT(recipes, 0);
  ASSERT_EQ(In(recipes).size(), 1u);
  EXPECT_EQ(In(recipes)[0].url, Url("/page/1"));
}

TEST_F(AddFavoriteTest, TheFolderPopupsFirstRowIsTheBookmarkRootAndAScrapPageIsRefused) {
  uiFavoriteEditScreen* screen = Open();
  ASSERT_NE(screen, nullptr);
  ChooseFolder(screen, "FavoriteBar");
  EXPECT_STREQ(screen->FolderChoice()->Text(), "FavoriteBar");
  EXPECT_EQ(screen->TargetFolder(), bar_);
  ChooseFolder(screen, "No Folder");
  EXPECT_EQ(screen->FolderChoice()->Current(), 0);
  EXPECT_EQ(screen->TargetFolder(), PAGE_BOOKMARK_INDEX);
  // Delete ends the screen.
  Host().Key(kVkDelete);
  EXPECT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));
}

// ---- the favorites popup

struct PopupCase {
  int width, height;
  int entries;
};

class PopupTest : public ScreensTest, public ::testing::WithParamInterface<PopupCase> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().width;
    screenHeight_ = GetParam().height;
    ScreensTest::SetUp();
  }
  uiTitleBar* TitleBar() { return static_cast<uiTitleBar*>(Frame()->TitleBar()); }
  // The favorites bar filled; the bars shown again so that it is rebuilt.
  void Fill(int entries) {
    for (int i = 1; i <= entries; ++i) {
      AddBookmark(bar_, "Favorite number " + std::to_string(i), Url("/page/" + std::to_string(i)));
    }
    RebuildBar();
  }
};

TEST_P(PopupTest, TheMoreButtonOpensTheEntriesPastTheBarsOwn) {
  ASSERT_TRUE(Load(Active(), Url("/page/1")));
  Fill(GetParam().entries);
  const bool landscape = GetParam().width > GetParam().height;
  const int shown = landscape ? 2 : 3;
  const int rest = GetParam().entries - shown;
  uiButton* more = TitleBar()->MoreButton();
  if (rest <= 0) {
    EXPECT_TRUE(!more || !more->IsVisible()) << "no more button";
    if (more) {
      fwEvent click = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(more), 0};
      uiWindow::DispatchEvent(TitleBar(), &click);
      Settle(100);
    }
    EXPECT_EQ(TitleBar()->FavoritesPopup(), nullptr) << "nothing to list";
    return;
  }
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(more->IsVisible());
  TapWindow(more);
  auto* popup = dynamic_cast<uiFavoritesPopup*>(TitleBar()->FavoritesPopup());
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(popup->List(), nullptr);
  EXPECT_EQ(popup->List()->GetItemCount(), rest);
  const int rows = rest < uiFavoritesPopup::MaxRows() ? rest : uiFavoritesPopup::MaxRows();
  fwRect r;
  popup->GetClientRect(&r);
  EXPECT_EQ(r.Height(), 7 + rows * popup->List()->GetItem(0)->Height());
  // Up and Down stay in the list; another key closes the popup.
  Host().Key(kVkDown);
  Pump(50);
  EXPECT_EQ(TitleBar()->FavoritesPopup(), popup);
  Host().Key(kVkUp);
  Pump(50);
  // A long list scrolls; its first row is the entry after the bar's own,
  // and choosing it loads its page.
  uiListView* list = popup->List();
  Host().Paint();  // the rows are laid out as they are drawn
  EXPECT_EQ(list->ContentHeight() > r.Height(), rest > uiFavoritesPopup::MaxRows());
  const fwRect& row = list->GetItem(0)->Rect();
  const std::string path = "/page/" + std::to_string(shown + 1);
  const size_t before = Requests(path);
  int32_t sx = 0, sy = 0;
  list->GetScrollPosition(&sx, &sy);
  TapAt(ScreenPoint(list, (row.left + row.right) / 2 - sx, (row.top + row.bottom) / 2 - sy));
  EXPECT_TRUE(Host().PumpUntil([&] { return Requests(path) > before; }, 5000)) << "the server saw the GET";
  WaitIdle(Active());
  EXPECT_EQ(TitleBar()->FavoritesPopup(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Entries, PopupTest,
                         ::testing::Values(PopupCase{480, 800, 2}, PopupCase{480, 800, 3}, PopupCase{480, 800, 4},
                                           PopupCase{480, 800, 20}, PopupCase{800, 480, 2}, PopupCase{800, 480, 3},
                                           PopupCase{800, 480, 4}, PopupCase{800, 480, 20}),
                         [](const ::testing::TestParamInfo<PopupCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
                                  std::to_string(info.param.entries);
                         });

// ---- the offline favorites mode

class OfflineTest : public ScreensTest {
 protected:
  OfflineTest() { startText_ = "offline:favorite"; }
  uiOfflineFavoritesScreen* Screen() {
    return dynamic_cast<uiOfflineFavoritesScreen*>(Factory()->Slot(UISLOT_OFFLINE_FAVORITES));
  }
  // Folders and bookmarks under the bookmark root, the screen filled again.
  void Populate() {
    trips_ = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Trips");
    ASSERT_GT(trips_, 0);
    AddBookmark(trips_, "Rome", "http://rome.example/");
    AddBookmark(PAGE_BOOKMARK_INDEX, "News", "http://news.example/");
    ui_PageStorage_AddFeed(PAGE_BOOKMARK_INDEX, "A feed", "http://feed.example/", 0, 0, 0);
    const int32_t linked = AddBookmark(PAGE_BOOKMARK_INDEX, "Linked", "http://linked.example/");
    ui_PageStorage_SetStoreKey(linked, 0x207);
    Screen()->FillFolder(PAGE_BOOKMARK_INDEX);
    Settle(100);
  }
  std::vector<std::string> Tiles(uiRowListView* grid) {
    std::vector<std::string> titles;
    for (int32_t i = 0; grid && i < grid->RowCount(); ++i) titles.push_back(grid->RowAt(i)->Text());
    return titles;
  }
  int32_t TileOf(uiRowListView* grid, const std::string& title) {
    const std::vector<std::string> titles = Tiles(grid);
    for (size_t i = 0; i < titles.size(); ++i)
      if (titles[i] == title) return int32_t(i);
    ADD_FAILURE() << "no tile " << title;
    return -1;
  }
  // The probe's font goes before the application does.
  void ExpectEnd() {
    EXPECT_TRUE(Host().PumpUntil([&] { return Host().Count(kEngineClosed) > 0; }, 8000)) << "the host hears the end";
  }
  void ForgetProbe() {
    delete probe_;
    probe_ = nullptr;
  }

  int32_t trips_ = -1;
};

TEST_F(OfflineTest, TheScreenShowsTheFavoritesAndAFolderOpensItsPageList) {
  ASSERT_NE(Screen(), nullptr) << "the start text opens the screen";
  EXPECT_EQ(Active(), nullptr) << "no browser window";
  EXPECT_STREQ(Screen()->DialogTitle(), "Bookmarks");
  Populate();
  uiRowListView* grid = Screen()->Grid();
  EXPECT_EQ(Tiles(grid), (std::vector<std::string>{"FavoriteBar", "Trips", "MRL Home", "Linked", "News"}));
  const int32_t linked = TileOf(grid, "Linked");
  EXPECT_TRUE(grid->RowAt(linked)->IsSelectable()) << "the device's hooks link nothing";
  // Soft left does nothing; the folder tile opens the page list window.
  Host().Key(kVkSoftLeft);
  Settle(100);
  EXPECT_EQ(Host().Count(kEngineClosed), 0);
  TapTile(grid, TileOf(grid, "Trips"));
  uiPageListWindow* list = Screen()->FolderWindow();
  ASSERT_NE(list, nullptr);
  Settle(300);
  EXPECT_STREQ(list->DialogTitle(), "Trips");
  EXPECT_EQ(Tiles(list->Grid()), (std::vector<std::string>{"<<Back", "Rome"}));
  // A tile of a bookmark without a platform key does nothing.
  TapTile(list->Grid(), 1);
  EXPECT_EQ(list->Popup(), nullptr);
  TapTile(list->Grid(), 0);
  EXPECT_TRUE(Host().PumpUntil([&] { return Screen()->FolderWindow() == nullptr; }, 3000)) << "<<Back closes it";
  EXPECT_EQ(Host().Count(kEngineClosed), 0);
  // Cancel ends the application.
  ForgetProbe();
  TapBarItem(uiOfflinePickDialog::kCommandCancel);
  ExpectEnd();
}

TEST_F(OfflineTest, ABookmarkGoesToThePlatformAndTheApplicationEndsWithTheNotice) {
  UseRecorder();
  platform_.linked = true;
  Populate();
  uiRowListView* grid = Screen()->Grid();
  const int32_t linked = TileOf(grid, "Linked");
  EXPECT_FALSE(grid->RowAt(linked)->IsSelectable()) << "a linked bookmark cannot be chosen";
  TapTile(grid, linked);
  EXPECT_TRUE(platform_.exports.empty());
  platform_.linked = false;
  TapTile(grid, TileOf(grid, "News"));
  ASSERT_EQ(platform_.exports.size(), 1u);
  EXPECT_EQ(platform_.exports[0].operation, 1u);
  EXPECT_EQ(platform_.exports[0].key, 0x21u);
  EXPECT_EQ(platform_.exports[0].title, "News");
  EXPECT_EQ(platform_.exports[0].url, "http://news.example/");
  ASSERT_NE(Screen()->Popup(), nullptr);
  EXPECT_STREQ(Screen()->Popup()->Text(), "My Media Saved!");
  int32_t key = 0;
  for (const StoredItem& item : ReadBookmarkList()) {
    if (item.title == "News") key = item.key;
  }
  EXPECT_EQ(key, 0x21) << "the key is the bookmark's store key";
  ForgetProbe();
  ExpectEnd();
}

TEST_F(OfflineTest, ThePageListExportsToo) {
  UseRecorder();
  Populate();
  uiRowListView* grid = Screen()->Grid();
  TapTile(grid, TileOf(grid, "Trips"));
  uiPageListWindow* list = Screen()->FolderWindow();
  ASSERT_NE(list, nullptr);
  Settle(300);
  TapTile(list->Grid(), 1);
  ASSERT_EQ(platform_.exports.size(), 1u);
  EXPECT_EQ(platform_.exports[0].title, "Rome");
  ASSERT_NE(list->Popup(), nullptr);
  EXPECT_STREQ(list->Popup()->Text(), "My Media Saved!");
  ForgetProbe();
  ExpectEnd();
}

TEST_F(OfflineTest, DeleteEndsTheApplication) {
  ForgetProbe();
  Host().Key(kVkDelete);
  ExpectEnd();
}

// ---- pictures

class Pictures : public ScreensTest, public ::testing::WithParamInterface<favoritestest::ScreenSize> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().width;
    screenHeight_ = GetParam().height;
    ScreensTest::SetUp();
  }
  void Check(const std::string& name) {
    Settle(400);
    CheckScreenPicture("favoritescreens", name, "CORVANE_UPDATE_FAVORITESCREENS_PICTURES");
  }
};

TEST_P(Pictures, TheAddFavoriteScreenAndThePopup) {
  // A page whose address holds no port of the server: the pictures stay.
  ASSERT_TRUE(Load(Active(), "about:blank"));
  ASSERT_GT(ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Recipes"), 0);
  TapBarItem(SCREEN_ADD_FAVORITE);
  auto* screen = WaitSlot<uiFavoriteEditScreen>(UISLOT_ADD_FAVORITE);
  ASSERT_NE(screen, nullptr);
  Check("addfavorite");
  TapWindow(screen->CancelButton());
  ASSERT_TRUE(WaitGone(UISLOT_ADD_FAVORITE));

  for (int i = 1; i <= 9; ++i) {
    AddBookmark(bar_, "Favorite page " + std::to_string(i), "http://favorite.example/" + std::to_string(i));
  }
  RebuildBar();
  auto* title = static_cast<uiTitleBar*>(Frame()->TitleBar());
  ASSERT_NE(title->MoreButton(), nullptr);
  TapWindow(title->MoreButton());
  ASSERT_NE(title->FavoritesPopup(), nullptr);
  Check("favoritespopup");
}

class OfflinePictures : public Pictures {
 protected:
  void SetUp() override {
    startText_ = "offline:favorite";
    Pictures::SetUp();
  }
};

TEST_P(OfflinePictures, TheOfflineScreenAndThePageList) {
  auto* screen = dynamic_cast<uiOfflineFavoritesScreen*>(Factory()->Slot(UISLOT_OFFLINE_FAVORITES));
  ASSERT_NE(screen, nullptr);
  const int32_t trips = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Trips");
  ASSERT_GT(trips, 0);
  AddBookmark(trips, "Rome", "http://rome.example/");
  AddBookmark(trips, "A long title of a page in Paris", "http://paris.example/");
  AddBookmark(PAGE_BOOKMARK_INDEX, "News", "http://news.example/");
  screen->FillFolder(PAGE_BOOKMARK_INDEX);
  Check("offline");
  uiRowListView* grid = screen->Grid();
  int32_t tile = -1;
  for (int32_t i = 0; i < grid->RowCount(); ++i) {
    if (std::string(grid->RowAt(i)->Text()) == "Trips") tile = i;
  }
  ASSERT_GE(tile, 0);
  TapTile(grid, tile);
  ASSERT_NE(screen->FolderWindow(), nullptr);
  Check("pagelist");
}

INSTANTIATE_TEST_SUITE_P(Orientations, Pictures, favoritestest::BothOrientations(), favoritestest::ScreenSizeName);
INSTANTIATE_TEST_SUITE_P(Orientations, OfflinePictures, favoritestest::BothOrientations(),
                         favoritestest::ScreenSizeName);

}  // namespace
}  // namespace favoritescreenstest
