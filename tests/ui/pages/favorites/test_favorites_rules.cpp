// The favorites rules on the real page storage of a started library (the
// main frame made "FavoriteBar" and "MRL Home" at its start), the bookmark
// list file read back with Python's xml.etree, the platform hooks answered
// by a recording platform, and the notices the main frame hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/ui/pages/favorites/favorites_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"

namespace favoritestest {
namespace {

// Runs the favorites rules against real page storage with a recording platform in place of the
// usual one. Tests build a small tree with the fixture's helpers, which go straight to page
// storage, and then call the ui_Favorites functions under test. Results are checked by the
// returned codes and indices, by the bookmark list file read back from disk, by the exports the
// platform recorded, and by the change notices collected in the probe. The platform has to be
// swapped in after the base fixture has started the library and swapped out before the base ends
// it.
class FavoritesRulesTest : public viewtest::ViewTest {
 protected:
  // A fatal assertion in the base only leaves the base's own SetUp, so the failure is asked for
  // here before anything uses the library.
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    previous_ = ui_PortSetPlatform(&platform_);
    bar_ = ui_FindFavoriteBarFolder();
    home_ = ui_FindHomeBookmark();
    ASSERT_GE(bar_, 0);
    ASSERT_GE(home_, 0);
  }
  // platform_ is a member of the fixture, so the earlier platform goes back in while the recording
  // one still exists.
  void TearDown() override {
    ui_PortSetPlatform(previous_);
    ViewTest::TearDown();
  }
  int32_t Add(int32_t folder, const std::string& title, const std::string& url = "") {
    const std::string u = url.empty() ? "http://x/" + title : url;
    const int32_t index = ui_PageStorage_AddBookmark(folder, title.c_str(), u.c_str(), 1);
    EXPECT_GE(index, 0) << title;
    return index;
  }
  int32_t Folder(const std::string& title) {
    const int32_t index = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, title.c_str());
    EXPECT_GE(index, 0) << title;
    return index;
  }
  std::vector<StoredItem> Stored() { return ReadBookmarkList(); }
  // Pumps first so that notices still queued are counted. The count covers everything the probe
  // has seen so far, so a test that wants one step's notices compares with a count taken before
  // it.
  int Changes(intptr_t folder) {
    Pump(20);
    int n = 0;
    for (const auto& s : probe_->seen) n += s.id == EV_FAVORITES_CHANGED && intptr_t(s.param1) == folder;
    return n;
  }

  RecordingPlatform platform_;
  uiPortPlatform* previous_ = nullptr;
  int32_t bar_ = -1, home_ = -1;
};

// The limit counts bookmarks at every depth, the favorites bar's and "MRL
// Home" among them; an add at 40 is refused, an edit is not; the list file
// holds the 40 bookmarks.
TEST_F(FavoritesRulesTest, FortyBookmarksOverTheRootItsFoldersAndTheBarFillTheFavorites) {
  const int32_t folder = Folder("Work");
  // 13 on the bar, 14 in the folder and 11 in the root make 38 bookmarks. The folders themselves
  // do not count towards the limit.
  for (int i = 0; i < 13; ++i) Add(bar_, "bar" + std::to_string(i));
  for (int i = 0; i < 14; ++i) Add(folder, "work" + std::to_string(i));
  for (int i = 0; i < 11; ++i) Add(PAGE_BOOKMARK_INDEX, "root" + std::to_string(i));
  EXPECT_EQ(ui_Favorites_Count(), 39) << "38 and MRL Home";
  EXPECT_EQ(ui_Favorites_CheckBookmark(folder, "new", "http://new", -1, true), uiBookmarkCheck::kOk);
  const int32_t last = Add(folder, "work14");
  EXPECT_EQ(ui_Favorites_Count(), 40);
  EXPECT_EQ(ui_Favorites_CheckBookmark(folder, "new", "http://new", -1, true), uiBookmarkCheck::kFull);
  // The favorites are still full here, but naming `last` as the edited bookmark and passing false
  // as the fifth argument keeps the limit from refusing.
  EXPECT_EQ(ui_Favorites_CheckBookmark(folder, "edited", "http://edited", last, false), uiBookmarkCheck::kOk);
  // An edit replaces the bookmark: removed, then added at the end of the
  // folder; the same count.
  const int32_t first = ui_PageStorage_GetChildIndex(folder, 0);
  const int32_t again = ui_Favorites_SaveBookmark(folder, "edited", "http://edited", first, true, true);
  ASSERT_GE(again, 0);
  EXPECT_EQ(ui_PageStorage_GetChildIndex(folder, ui_PageStorage_GetChildCount(folder) - 1), again);
  EXPECT_EQ(ui_PageStorage_GetChildCount(folder), 15);
  EXPECT_EQ(ui_Favorites_Count(), 40);
  int bookmarks = 0;
  // Folders have records in the file too, so only those of type BOOKMARK are counted.
  for (const StoredItem& item : Stored()) bookmarks += item.type == "BOOKMARK";
  EXPECT_EQ(bookmarks, 40) << "the file holds what the rules counted";
}

// Checks in their order over a table of cases on one folder.
TEST_F(FavoritesRulesTest, BookmarkChecksComeInTheirOrder) {
  const int32_t target = Folder("Target");
  const int32_t other = Folder("Other");
  Add(other, "Elsewhere", "http://elsewhere/");
  const int32_t sameUrl = Add(target, "First", "http://shared/");
  Add(target, "Second", "http://second/");
  struct Case {
    const char* title;
    const char* url;
    int32_t edited;
    uiBookmarkCheck expected;
    int32_t match;
  } cases[] = {
      {"  ", "http://a/", -1, uiBookmarkCheck::kEmptyTitle, -1},
      {"T", " \t", -1, uiBookmarkCheck::kEmptyUrl, -1},
      {"Elsewhere", "http://elsewhere/", -1, uiBookmarkCheck::kOk, -1},  // another folder's
      {" Second ", "http://shared/", -1, uiBookmarkCheck::kUrlInUse, sameUrl},  // the child order decides
      {"First", "http://new/", -1, uiBookmarkCheck::kTitleInUse, sameUrl},
      {"first", "http://new/", -1, uiBookmarkCheck::kOk, -1},  // titles compare exactly
      {"First", "http://shared/", sameUrl, uiBookmarkCheck::kOk, -1},  // the edited one is excepted
  };
  for (const Case& c : cases) {
    // No row expects -2, so a check that leaves the match unwritten fails even where -1 is
    // expected.
    int32_t match = -2;
    EXPECT_EQ(ui_Favorites_CheckBookmark(target, c.title, c.url, c.edited, true, &match), c.expected) << c.title;
    EXPECT_EQ(match, c.match) << c.title;
  }
}

// Folder names are trimmed and compared without regard to case, unlike bookmark titles: "FOLDER2 "
// clashes with "Folder2". The reserved name is refused for a rename as well as for a new folder,
// and is reported as reserved although a folder of that name is in the root.
TEST_F(FavoritesRulesTest, FolderNamesAndTheOfferedName) {
  EXPECT_EQ(ui_Favorites_NewFolderName(), "Folder1");
  // The higher number is made first. A single pass that raised its number on each match would pass
  // Folder2 while trying 1, meet Folder1, and offer Folder2, which is taken. Each number has to be
  // tried against the whole root to reach Folder3.
  const int32_t two = Folder("Folder2");
  const int32_t one = Folder("Folder1");
  EXPECT_EQ(ui_Favorites_NewFolderName(), "Folder3") << "Folder2 before Folder1 in the root";
  struct Case {
    const char* name;
    int32_t edited;
    uiFolderNameCheck expected;
  } cases[] = {
      {" ", -1, uiFolderNameCheck::kEmpty},
      {"favoritebar", -1, uiFolderNameCheck::kReserved},
      {"FAVORITEBAR", one, uiFolderNameCheck::kReserved},
      {"folder1", -1, uiFolderNameCheck::kInUse},
      {"Folder1", one, uiFolderNameCheck::kOk},  // keeping its own name
      {"FOLDER2 ", one, uiFolderNameCheck::kInUse},
      {"Folder3", two, uiFolderNameCheck::kOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui_Favorites_CheckFolderName(PAGE_BOOKMARK_INDEX, c.name, c.edited), c.expected) << c.name;
  }
}

TEST_F(FavoritesRulesTest, OnlyAUrlWithoutSchemeGetsHttp) {
  const std::map<std::string, std::string> cases = {
      {"x.org/a", "http://x.org/a"}, {"https://x", "https://x"},     {"about:blank", "about:blank"},
      {"ftp://f/", "ftp://f/"},      {"http://h/", "http://h/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ui_Favorites_CompleteUrl(in.c_str()), out.c_str()) << in;
  const int32_t index = ui_Favorites_SaveBookmark(PAGE_BOOKMARK_INDEX, " Plain ", " plain.org ", -1, false, false);
  ASSERT_GE(index, 0);
  // Without this flag the loop would pass when the file had no record of the new index.
  bool found = false;
  for (const StoredItem& item : Stored()) {
    if (item.index != index) continue;
    found = true;
    EXPECT_EQ(item.title, "Plain");
    EXPECT_EQ(item.url, "http://plain.org");
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(Changes(PAGE_BOOKMARK_INDEX), 1);
}

// Yes to "URL in use" removes the bookmark of that URL; when the add is then
// refused (a bookmark of the title stays) the removed one comes back.
TEST_F(FavoritesRulesTest, AFailedReplacementLeavesTheFolderAsItWas) {
  const int32_t folder = Folder("F");
  const int32_t first = Add(folder, "A", "http://u1/");
  ui_PageStorage_SetStoreKey(first, 0x105);
  Add(folder, "B", "http://u2/");
  EXPECT_EQ(ui_Favorites_SaveBookmark(folder, "B", "http://u1/", -1, false, true), -1);
  std::vector<std::string> kept;
  for (const StoredItem& item : Stored()) {
    if (item.parent == folder) kept.push_back(item.title + " " + item.url + " " + std::to_string(item.key));
  }
  // A returns with its store key, 0x105 being 261, but at the end of the folder, so B now comes
  // first.
  EXPECT_EQ(kept, (std::vector<std::string>{"B http://u2/ 0", "A http://u1/ 261"}));
  EXPECT_TRUE(platform_.exports.empty()) << "nothing was removed for the platform";
  // Replacing by title works.
  const int32_t replaced = ui_Favorites_SaveBookmark(folder, "B", "http://u3/", -1, true, false);
  EXPECT_GE(replaced, 0);
  EXPECT_EQ(ui_PageStorage_GetChildCount(folder), 2);
}

// Export to the platform: operation 1 on export, 2 for an exported bookmark
// replaced by the dialog (the key goes on), 3 before a deletion, also of a
// folder holding one.
TEST_F(FavoritesRulesTest, ExportOperationsReachThePlatform) {
  const int32_t folder = Folder("Media");
  const int32_t a = Add(folder, "A", "http://a/");
  const int32_t b = Add(folder, "B", "http://b/");
  platform_.syncEnabled = false;
  EXPECT_FALSE(ui_Favorites_CanExport(a));
  platform_.syncEnabled = true;
  EXPECT_TRUE(ui_Favorites_CanExport(a));
  EXPECT_FALSE(ui_Favorites_CanExport(folder));
  // A key of 0 counts as a failed export and leaves no record: after three calls the platform
  // holds two exports.
  platform_.nextKey = 0;
  EXPECT_FALSE(ui_Favorites_Export(a)) << "key 0";
  // Keys count up from here, so A gets 0x21 and B gets 0x22, the key expected when the folder is
  // deleted at the end.
  platform_.nextKey = 0x21;
  ASSERT_TRUE(ui_Favorites_Export(a));
  ASSERT_TRUE(ui_Favorites_Export(b));
  ASSERT_EQ(platform_.exports.size(), 2u);
  EXPECT_EQ(platform_.exports[0].operation, 1u);
  EXPECT_EQ(platform_.exports[0].key, 0x21u);
  EXPECT_EQ(platform_.exports[0].title, "A");
  EXPECT_EQ(platform_.exports[0].url, "http://a/");
  EXPECT_EQ(ui_PageStorage_GetStoreKey(a), 0x21);
  platform_.linked = true;
  EXPECT_FALSE(ui_Favorites_CanExport(a)) << "linked already";

  const int before = Changes(folder);
  // The edit makes a new item with its own index, so the store key has to be carried from `a` to
  // `a2`. The platform then sees an update under 0x21 instead of a deletion and a new export.
  const int32_t a2 = ui_Favorites_SaveBookmark(folder, "A2", "http://a2/", a, true, true);
  EXPECT_GT(Changes(folder), before) << "the replacement";
  ASSERT_GE(a2, 0);
  ASSERT_EQ(platform_.exports.size(), 3u);
  EXPECT_EQ(platform_.exports[2].operation, 2u);
  EXPECT_EQ(platform_.exports[2].key, 0x21u);
  EXPECT_EQ(platform_.exports[2].title, "A2");
  EXPECT_EQ(platform_.exports[2].url, "http://a2/");
  EXPECT_FALSE(platform_.exports[2].favicon);
  EXPECT_EQ(ui_PageStorage_GetStoreKey(a2), 0x21);

  EXPECT_EQ(ui_Favorites_DeleteQuestion(a2), UI_TEXT_DELETE_FAVORITE);
  EXPECT_TRUE(ui_Favorites_DeleteBookmark(a2));
  ASSERT_EQ(platform_.exports.size(), 4u);
  EXPECT_EQ(platform_.exports[3].operation, 3u);
  EXPECT_EQ(platform_.exports[3].key, 0x21u);
  EXPECT_TRUE(platform_.exports[3].title.empty());
  EXPECT_GT(Changes(folder), before + 1) << "the deletion";

  EXPECT_EQ(ui_Favorites_DeleteQuestion(folder), UI_TEXT_DELETE_FAVORITE_FOLDER);
  // Only B is left in the folder, so its key is the one reported.
  EXPECT_TRUE(ui_Favorites_DeleteFolder(folder));
  ASSERT_EQ(platform_.exports.size(), 5u);
  EXPECT_EQ(platform_.exports[4].operation, 3u);
  EXPECT_EQ(platform_.exports[4].key, 0x22u);
}

TEST_F(FavoritesRulesTest, DeleteAllKeepsTheEmptiedBarAndTheHomeBookmark) {
  const int32_t folder = Folder("Folder1");
  Add(folder, "inside");
  Add(bar_, "on the bar");
  Add(PAGE_BOOKMARK_INDEX, "loose");
  // A question id of 0 marks an item that may not be deleted. The delete calls refuse such items
  // themselves, so the protection does not depend on the caller asking first.
  EXPECT_EQ(ui_Favorites_DeleteQuestion(bar_), 0u);
  EXPECT_EQ(ui_Favorites_DeleteQuestion(home_), 0u);
  EXPECT_FALSE(ui_Favorites_DeleteFolder(bar_));
  EXPECT_FALSE(ui_Favorites_DeleteBookmark(home_));
  EXPECT_EQ(ui_Favorites_DeleteAll(), 3);
  EXPECT_EQ(platform_.scans, 1);
  std::vector<std::string> left;
  for (const StoredItem& item : Stored()) left.push_back(item.type + " " + item.title);
  // Sorted so that the comparison does not depend on the order of records in the file.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"BOOKMARK MRL Home", "PAGE_BOX FavoriteBar"}));
  EXPECT_EQ(ui_PageStorage_GetChildCount(bar_), 0);
  // The whole run is announced by a single notice with folder 0.
  EXPECT_EQ(Changes(0), 1);
}

// Two settings change together, KEY_START_WITH and KEY_HOME_URL, and the notice carries the title
// in brackets. A folder is refused.
TEST_F(FavoritesRulesTest, SetAsHomePageWritesTheSettingsAndSaysSo) {
  const int32_t index = Add(PAGE_BOOKMARK_INDEX, "Start", "http://start.example/");
  fwString notice;
  ASSERT_TRUE(ui_Favorites_SetAsHomePage(index, &notice));
  EXPECT_EQ(notice, "[Start] is set as homepage.");
  EXPECT_EQ(ui_GetSettingInt(KEY_START_WITH), 4);
  char url[256] = {};
  uint32_t size = sizeof url;
  ASSERT_EQ(ui_GetSetting(KEY_HOME_URL, url, &size), 1);
  EXPECT_STREQ(url, "http://start.example/");
  EXPECT_FALSE(ui_Favorites_SetAsHomePage(bar_, &notice)) << "folders are no home page";
}

// Moving into a folder that holds the title asks; Yes replaces.
TEST_F(FavoritesRulesTest, MovingOntoATitleInUseReplacesAfterYes) {
  const int32_t folder = Folder("Dest");
  Add(folder, "Same", "http://old/");
  const int32_t moving = Add(PAGE_BOOKMARK_INDEX, "Same", "http://new/");
  // The refused move changes nothing and returns the reason, which the caller hands on to
  // ui_Favorites_MoveReplacing once the user agrees.
  EXPECT_EQ(ui_Favorites_MoveItem(moving, folder), PAGE_DUPLICATE_TITLE);
  EXPECT_EQ(ui_Favorites_MoveReplacing(moving, folder, PAGE_DUPLICATE_TITLE), PAGE_OK);
  ASSERT_EQ(ui_PageStorage_GetChildCount(folder), 1);
  // A moved bookmark keeps its index, whereas an edited one gets a new item.
  EXPECT_EQ(ui_PageStorage_GetChildIndex(folder, 0), moving);
  EXPECT_EQ(Changes(PAGE_BOOKMARK_INDEX), 1) << "the old parent";
  EXPECT_GE(Changes(folder), 1) << "the replaced bookmark and the move";
}

}  // namespace
}  // namespace favoritestest
