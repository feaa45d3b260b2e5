// The page storage's list files and calls in a started library on a
// temporary device root.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/ui/pages/storage/page_test_util.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/pages/uiPageQuery.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/pages/uiPageXml.h"
#include "ui/pages/uiThumbnailStore.h"
#include "platform/win32/win32_strings.h"

using namespace pagetest;

namespace {

const char* const kFiles[] = {"pagestorage/bookmark_list.xml", "pagestorage/scrap_list.xml",
                              "pagestorage/history_list.xml", "pagestorage/userinfo_list.xml",
                              "pagestorage/newsfeeds.xml"};

std::string BookmarkText(int index, int parent, const std::string& title, const std::string& url) {
  return "<PAGEITEM>\n\t<TYPE>BOOKMARK</TYPE>\n\t<INDEX>" + std::to_string(index) + "</INDEX>\n\t<PARENTINDEX>" +
         std::to_string(parent) + "</PARENTINDEX>\n\t<TITLE>" + title + "</TITLE>\n\t<URL>" + url +
         "</URL>\n\t<PROPERTY>_NONE_</PROPERTY>\n\t<DATE>0</DATE>\n\t<STOKEY>0</STOKEY>\n</PAGEITEM>\n";
}

// A started library on a device root of its own.
class PageStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<engine::Engine>(root_.path());
    ASSERT_TRUE(engine_->started());
  }
  void TearDown() override {
    uiPageStorage::Destroy();
    engine_.reset();
  }
  static std::string File(const char* name) { return ProgramFile(name); }
  static void Put(const char* name, const std::string& text) { std::ofstream(File(name), std::ios::binary) << text; }
  static uiPageTree* Tree() { return uiPageStorage::GetInstance()->Tree(); }
  // Restarts the storage: the history is saved, the lists read again.
  static void Restart() {
    ASSERT_EQ(ui_PageStorage_DeleteFolder(PAGE_ROOT_INDEX), PAGE_OK);
    ASSERT_NE(uiPageStorage::GetInstance(), nullptr);
  }

  ScopedRoot root_;
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(PageStorageTest, FileHelper) {
  uiFileHelper helper;
  ASSERT_NE(helper.File(), nullptr);
  ASSERT_NE(helper.FileSystem(), nullptr);
  EXPECT_EQ(helper.Open("", "rb"), 0x80000000u);
  EXPECT_EQ(helper.Open(nullptr, "rb"), 0x80000000u);
  uint32_t size = 99;
  EXPECT_EQ(uiFileHelper::GetFileSize("pagestorage/missing.xml", &size), 0x40300000u);
  EXPECT_EQ(size, 0u);
  Put("pagestorage/seven.txt", "1234567");
  EXPECT_EQ(uiFileHelper::GetFileSize("pagestorage/seven.txt", &size), 0x40300000u);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(uiFileHelper::FileExists("pagestorage/seven.txt") & 0x80000000u, 0u);
  EXPECT_EQ(uiFileHelper::Rename("pagestorage/seven.txt", "pagestorage/eight.txt") & 0x80000000u, 0u);
  EXPECT_TRUE(Exists(File("pagestorage/eight.txt")));
  EXPECT_EQ(uiFileHelper::DeleteFile("pagestorage/eight.txt") & 0x80000000u, 0u);
  EXPECT_FALSE(Exists(File("pagestorage/eight.txt")));
  EXPECT_NE(uiFileHelper::FileExists("pagestorage/eight.txt") & 0x80000000u, 0u);
  EXPECT_EQ(uiFileHelper::MakeDirectory("/pagestorage/sub") & 0x80000000u, 0u);
  EXPECT_TRUE(Exists(File("pagestorage/sub")));
}

TEST_F(PageStorageTest, LoadingTheLists) {
  // Bookmarks well formed; saved pages empty; feeds broken after one good
  // element; history holding an INDEX that a bookmark uses.
  Put(kFiles[0], BookmarkText(6, 1, "One", "http://one/") + BookmarkText(7, 1, "Two", "http://two/"));
  Put(kFiles[1], "");
  const std::string feed = "<PAGEITEM>\n\t<TYPE>FEED</TYPE>\n\t<INDEX>9</INDEX>\n\t<PARENTINDEX>5</PARENTINDEX>\n\t"
                           "<TITLE>F</TITLE>\n\t<URL>http://f/</URL>\n\t<PROPERTY>_NONE_</PROPERTY>\n\t<DATE>0</DATE>\n\t"
                           "<STOKEY>3</STOKEY>\n</PAGEITEM>\n";
  Put(kFiles[4], feed + "<PAGEITEM>\n\t<TYPE>FEED</TYPE>\n");
  std::string history = BookmarkText(7, 3, "Visited", "http://v/");
  history.replace(history.find("BOOKMARK"), 8, "HISTORY");
  Put(kFiles[2], history);

  uiPageTree* tree = Tree();
  EXPECT_EQ(Children(tree->List(1)), "6,7");
  EXPECT_EQ(Children(tree->List(2)), "");
  EXPECT_EQ(Children(tree->List(5)), "9");  // kept what was read
  EXPECT_EQ(ui_PageStorage_GetFeedKey(9), 3);
  EXPECT_EQ(Children(tree->List(3)), "8");  // the clashing entry took the next free INDEX
  EXPECT_EQ(ui_PageStorage_GetItemType(8), static_cast<uint32_t>(PAGEITEM_TYPE_HISTORY));
  EXPECT_FALSE(Exists(File(kFiles[4])));
  EXPECT_EQ(Slurp(File("pagestorage/newsfeeds.xml.bad")), feed + "<PAGEITEM>\n\t<TYPE>FEED</TYPE>\n");

  uiPageFolder scratch;
  scratch.m_index = 2;
  struct Case { const char* file; const char* text; int result; } cases[] = {
      {"pagestorage/none.xml", nullptr, PAGE_FILE_FAILED},
      {"pagestorage/empty.xml", "", PAGE_UNREADABLE},
      {"pagestorage/broken.xml", "<PAGEITEM>", PAGE_BROKEN_FILE},
      // Not a single item: damaged, set aside rather than overwritten.
      {"pagestorage/garbage.xml", "no elements", PAGE_BROKEN_FILE},
  };
  for (const Case& c : cases) {
    if (c.text) Put(c.file, c.text);
    EXPECT_EQ(tree->LoadList(&scratch, c.file), c.result) << c.file;
  }
  EXPECT_FALSE(Exists(File("pagestorage/garbage.xml")));
  EXPECT_EQ(Slurp(File("pagestorage/garbage.xml.bad")), "no elements");
}

TEST_F(PageStorageTest, AnIndexNamesOneItemAcrossTheLists) {
  // A bookmark, then a saved page and a folder of saved pages that use the
  // bookmark's INDEX and the folder's: the later ones get free ones, the
  // folder's page follows its folder.
  Put(kFiles[0], BookmarkText(6, 1, "Bookmark", "http://b/"));
  std::string scrap = BookmarkText(6, 2, "Saved", "http://s/") +
                      "<PAGEITEM>\n\t<TYPE>PAGE_BOX</TYPE>\n\t<INDEX>7</INDEX>\n\t<PARENTINDEX>2</PARENTINDEX>\n\t"
                      "<TITLE>Box</TITLE>\n\t<PROPERTY>_NONE_</PROPERTY>\n\t<DATE>0</DATE>\n\t<STOKEY>0</STOKEY>\n"
                      "</PAGEITEM>\n" +
                      BookmarkText(8, 7, "Inside", "http://i/");
  for (size_t at = 0; (at = scrap.find("BOOKMARK", at)) != std::string::npos;) scrap.replace(at, 8, "SCRAP");
  Put(kFiles[1], scrap);
  Put(kFiles[4], "<PAGEITEM>\n\t<TYPE>FEED</TYPE>\n\t<INDEX>7</INDEX>\n\t<PARENTINDEX>5</PARENTINDEX>\n\t"
                 "<TITLE>F</TITLE>\n\t<URL>http://f/</URL>\n\t<PROPERTY>_NONE_</PROPERTY>\n\t<DATE>0</DATE>\n\t"
                 "<STOKEY>3</STOKEY>\n</PAGEITEM>\n");
  uiPageTree* tree = Tree();
  EXPECT_EQ(Children(tree->List(1)), "6");
  EXPECT_EQ(Children(tree->List(2)), "9,7");
  EXPECT_EQ(Children(tree->List(5)), "10");
  EXPECT_EQ(ui_PageStorage_GetItemType(6), static_cast<uint32_t>(PAGEITEM_TYPE_BOOKMARK));
  EXPECT_EQ(ui_PageStorage_GetItemType(9), static_cast<uint32_t>(PAGEITEM_TYPE_SCRAP));
  EXPECT_EQ(ui_PageStorage_GetParentIndex(8), 7);
  EXPECT_EQ(ui_PageStorage_GetFeedKey(10), 3);
  // A change to the bookmark stays with the bookmark.
  ASSERT_EQ(ui_PageStorage_SetTitle(6, "Renamed"), PAGE_OK);
  char title[32] = {};
  ASSERT_EQ(ui_PageStorage_GetTitle(9, sizeof title, title), PAGE_OK);
  EXPECT_STREQ(title, "Saved");
}

TEST_F(PageStorageTest, WhichChangeWritesWhichFile) {
  const std::string bookmarks = File(kFiles[0]), history = File(kFiles[2]), logins = File(kFiles[3]),
                    feeds = File(kFiles[4]);
  int32_t b = ui_PageStorage_AddBookmark(1, "  Site ", "http://site/");
  ASSERT_EQ(b, 6);
  EXPECT_EQ(Slurp(bookmarks), BookmarkText(6, 1, "Site", "http://site/").replace(
                                  BookmarkText(6, 1, "Site", "http://site/").find("<DATE>0") + 6, 1,
                                  std::to_string(ui_PageStorage_GetDate(6))));
  EXPECT_EQ(ui_PageStorage_AddBookmark(1, "Site", "http://other/"), -1);  // same title
  EXPECT_EQ(ui_PageStorage_AddBookmark(5, "Wrong list", "http://x/"), -1);

  // History: not written at each add (a save waits a moment), 40 kept,
  // equal URLs kept.
  for (int i = 0; i < 41; ++i) {
    ASSERT_GE(ui_PageStorage_AddHistory(0, ("visit " + std::to_string(i)).c_str(), i < 2 ? "http://same/" : "http://v/"),
              0);
  }
  EXPECT_FALSE(Exists(history));
  EXPECT_EQ(ui_PageStorage_GetChildCount(3), 40);
  int32_t first = ui_PageStorage_GetChildIndex(3, 0);
  char title[32] = {};
  ASSERT_EQ(ui_PageStorage_GetTitle(first, 31, title), PAGE_OK);
  EXPECT_STREQ(title, "visit 1");  // the oldest went
  EXPECT_EQ(ui_PageStorage_DeleteHistory(b), PAGE_WRONG_TYPE);
  EXPECT_EQ(ui_PageStorage_DeleteHistory(first), PAGE_OK);
  EXPECT_TRUE(Exists(history));

  // Logins: not written on add, written when the user name is set.
  int32_t login = ui_PageStorage_AddUserInfo(0, "Bank", "https://bank/login?a=1&b=2");
  ASSERT_GT(login, 0);
  EXPECT_FALSE(Exists(logins));
  EXPECT_EQ(ui_PageStorage_SetUserInfo(login, "me", "", 0), PAGE_BAD_ARGUMENT);
  EXPECT_FALSE(Exists(logins));
  EXPECT_EQ(ui_PageStorage_SetUserInfo(login, "me", "secret", 0), PAGE_OK);
  ASSERT_TRUE(Exists(logins));
  struct stat st;
  ASSERT_EQ(::stat(logins.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Feeds: written on add in list order; a move stays in memory.
  int32_t f1 = ui_PageStorage_AddFeed(5, "F1", "http://f/1", 0, 0, 11);
  int32_t f2 = ui_PageStorage_AddFeed(5, "F2", "http://f/2", 0, 0, 12);
  ASSERT_GT(f2, f1);
  std::string before = Slurp(feeds);
  EXPECT_EQ(ui_PageStorage_MoveFeed(f2, f1, 0, 0, 1), PAGE_OK);
  EXPECT_EQ(Slurp(feeds), before);
  EXPECT_EQ(ui_PageStorage_SetFeedUrl(f1, "  http://f/one "), PAGE_OK);
  EXPECT_LT(Slurp(feeds).find("F2"), Slurp(feeds).find("http://f/one"));

  // A list emptied: no file.
  EXPECT_EQ(ui_PageStorage_DeleteBookmark(b, nullptr), PAGE_OK);
  EXPECT_FALSE(Exists(bookmarks));
}

TEST_F(PageStorageTest, HeldSavesWriteEachListOnceAtTheLastRelease) {
  const std::string bookmarks = File(kFiles[0]);
  ui_PageStorage_HoldSaves();
  ui_PageStorage_HoldSaves();
  const int32_t folder = ui_PageStorage_CreateFolder(1, "Bar");
  const int32_t mark = ui_PageStorage_AddBookmark(1, "Home", "http://home/");
  ASSERT_GT(folder, 0);
  ASSERT_GT(mark, 0);
  EXPECT_EQ(ui_PageStorage_SetStoreKey(mark, 1), PAGE_OK);
  EXPECT_EQ(ui_PageStorage_ReleaseSaves(), PAGE_OK);
  EXPECT_FALSE(Exists(bookmarks)) << "written at an inner release";
  EXPECT_EQ(ui_PageStorage_ReleaseSaves(), PAGE_OK);
  const std::string written = Slurp(bookmarks);
  for (const char* part : {"<TITLE>Bar</TITLE>", "<TITLE>Home</TITLE>", "<STOKEY>1</STOKEY>"}) {
    EXPECT_NE(written.find(part), std::string::npos) << part << " missing from " << written;
  }
  EXPECT_FALSE(Exists(bookmarks + ".new"));
  // A key set to what it is leaves the file alone; a new key rewrites it.
  Put(kFiles[0], written + "<!-- untouched -->");
  EXPECT_EQ(ui_PageStorage_SetStoreKey(mark, 1), PAGE_OK);
  EXPECT_NE(Slurp(bookmarks).find("untouched"), std::string::npos);
  EXPECT_EQ(ui_PageStorage_SetStoreKey(mark, 2), PAGE_OK);
  EXPECT_EQ(Slurp(bookmarks).find("untouched"), std::string::npos);
  EXPECT_NE(Slurp(bookmarks).find("<STOKEY>2</STOKEY>"), std::string::npos);
  // A release without a hold writes nothing and fails nothing.
  EXPECT_EQ(ui_PageStorage_ReleaseSaves(), PAGE_OK);
}

TEST_F(PageStorageTest, FailedSaveKeepsTheOldFile) {
  ASSERT_GT(ui_PageStorage_AddBookmark(1, "One", "http://one/"), 0);
  const std::string file = File(kFiles[0]);
  const std::string old = Slurp(file);
  ASSERT_FALSE(old.empty());
  // The temporary file cannot be made: nothing is renamed over the list.
  ASSERT_EQ(::mkdir((file + ".new").c_str(), 0755), 0);
  const int32_t one = ui_PageStorage_GetChildIndex(1, 0);
  EXPECT_EQ(Tree()->SaveListOf(PAGE_LIST_BOOKMARK), PAGE_FILE_FAILED);
  EXPECT_EQ(ui_PageStorage_SetTitle(one, "Un"), PAGE_FILE_FAILED);
  EXPECT_EQ(Slurp(file), old);
  ASSERT_EQ(::rmdir((file + ".new").c_str()), 0);
  EXPECT_EQ(Tree()->SaveListOf(PAGE_LIST_BOOKMARK), PAGE_OK);
  EXPECT_NE(Slurp(file).find("Un"), std::string::npos);
  EXPECT_EQ(Tree()->SaveListOf(1), PAGE_BAD_ARGUMENT);
}

// An item whose list cannot be written is not added: the call answers -1
// (the screens show their failure text), the lists in memory stay as their
// files are, and the next save does not bring the item in after all.
TEST_F(PageStorageTest, AnAddThatCannotBeWrittenIsRefused) {
  ASSERT_GT(ui_PageStorage_AddBookmark(1, "One", "http://one/"), 0);
  ASSERT_GT(ui_PageStorage_AddFeed(5, "Feed one", "http://f/1", 0, 0, 11), 0);
  const struct Case {
    const char* what;
    const char* file;
    int32_t list;
    std::function<int32_t()> add;
  } cases[] = {
      {"a favorite", kFiles[0], 1, [] { return ui_PageStorage_AddBookmark(1, "Two", "http://two/"); }},
      {"a favorites folder", kFiles[0], 1, [] { return ui_PageStorage_CreateFolder(1, "Box"); }},
      {"a feed", kFiles[4], 5, [] { return ui_PageStorage_AddFeed(5, "Feed two", "http://f/2", 0, 0, 12); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = File(c.file);
    const std::string old = Slurp(file);
    ASSERT_FALSE(old.empty());
    const int32_t count = ui_PageStorage_GetChildCount(c.list);
    ASSERT_EQ(::mkdir((file + ".new").c_str(), 0755), 0);
    EXPECT_EQ(c.add(), -1);
    EXPECT_EQ(ui_PageStorage_GetChildCount(c.list), count);
    EXPECT_EQ(Slurp(file), old);
    ASSERT_EQ(::rmdir((file + ".new").c_str()), 0);
    // Once the list can be written the same add goes through.
    const int32_t added = c.add();
    EXPECT_GT(added, 0);
    EXPECT_EQ(ui_PageStorage_GetChildCount(c.list), count + 1);
    EXPECT_NE(Slurp(file), old);
  }
}

// The history is written a moment after it changes, every change of that
// moment in one write, without a shutdown.
TEST_F(PageStorageTest, HistoryIsWrittenSoonAfterItChanges) {
  const std::string history = File(kFiles[2]);
  for (int i = 0; i < 5; ++i) {
    ASSERT_GE(ui_PageStorage_AddHistory(0, ("visit " + std::to_string(i)).c_str(), "http://v/"), 0);
  }
  EXPECT_FALSE(Exists(history));
  EXPECT_TRUE(Tree()->HistorySavePending());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Exists(history); }, 10000)) << "the history was not written";
  EXPECT_FALSE(Tree()->HistorySavePending());
  const std::string written = Slurp(history);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(written.find("<TITLE>visit " + std::to_string(i) + "</TITLE>"), std::string::npos) << i;
  }
  // A later visit arms the next write.
  ASSERT_GE(ui_PageStorage_AddHistory(0, "visit 5", "http://v/5"), 0);
  EXPECT_TRUE(Tree()->HistorySavePending());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Slurp(history).find("visit 5") != std::string::npos; }, 10000));
}

TEST_F(PageStorageTest, FoldersMovesAndClearing) {
  int32_t folder = ui_PageStorage_CreateFolder(1, "Work");
  ASSERT_EQ(folder, 6);
  EXPECT_EQ(ui_PageStorage_CreateFolder(1, "Work"), -1);
  EXPECT_EQ(ui_PageStorage_CreateFolder(folder, "Deeper"), -1);  // only under the fixed folders
  int32_t b = ui_PageStorage_AddBookmark(folder, "Doc", "http://doc/");
  ASSERT_GT(b, 0);
  ASSERT_GE(ui_PageStorage_AddHistory(0, "h", "http://h/"), 0);
  int32_t old = 0;
  EXPECT_EQ(ui_PageStorage_MoveItem(b, 5, &old), PAGE_WRONG_LIST);
  EXPECT_EQ(old, -1);
  EXPECT_EQ(ui_PageStorage_MoveItem(b, folder, &old), PAGE_DUPLICATE_INDEX);
  EXPECT_EQ(ui_PageStorage_MoveItem(folder, folder, &old), PAGE_BAD_ARGUMENT);
  EXPECT_FALSE(Exists(File(kFiles[2])));
  EXPECT_EQ(ui_PageStorage_MoveItem(b, 0, &old), PAGE_OK);  // to the root: all five written
  EXPECT_EQ(old, folder);
  EXPECT_TRUE(Exists(File(kFiles[2])));
  EXPECT_EQ(ui_PageStorage_GetParentIndex(b), 0);
  EXPECT_EQ(ui_PageStorage_MoveItem(b, 1, &old), PAGE_WRONG_LIST);  // the root's items stay there

  EXPECT_EQ(ui_PageStorage_SetTitle(b, "   "), PAGE_BAD_ARGUMENT);
  char title[8] = {};
  EXPECT_EQ(ui_PageStorage_GetTitle(b, 7, title), PAGE_OK);
  EXPECT_STREQ(title, "Doc");
  EXPECT_EQ(ui_PageStorage_GetTitle(b, 2, title), PAGE_BAD_ARGUMENT);
  EXPECT_EQ(ui_PageStorage_SetTitle(99, "x"), PAGE_BAD_ARGUMENT);

  ::unlink(File(kFiles[2]).c_str());
  EXPECT_EQ(ui_PageStorage_ClearFolder(Tree(), 1), PAGE_ROOT_EMPTIED);
  EXPECT_EQ(ui_PageStorage_GetChildCount(1), 0);
  EXPECT_EQ(ui_PageStorage_GetItemType(1), static_cast<uint32_t>(PAGEITEM_TYPE_BOX));
  EXPECT_FALSE(Exists(File(kFiles[0])));
  EXPECT_TRUE(Exists(File(kFiles[2])));  // every list written
  EXPECT_EQ(ui_PageStorage_ClearFolder(nullptr, 1), PAGE_EMPTY);
  EXPECT_EQ(ui_PageStorage_ClearFolder(Tree(), 0), PAGE_BAD_ARGUMENT);
}

TEST_F(PageStorageTest, SavedLogins) {
  int32_t bank = ui_PageStorage_AddUserInfo(0, "Bank", "https://bank/login");
  int32_t mail = ui_PageStorage_AddUserInfo(0, "Mail", "http://mail:8080/");
  ASSERT_GT(mail, bank);
  std::string longName(256, 'u');
  std::string password33(33, 'p');
  EXPECT_EQ(ui_PageStorage_SetUserInfo(bank, longName.c_str(), password33.c_str(), 0), PAGE_OK);
  char name[257] = {};
  char password[33] = {};
  EXPECT_EQ(ui_PageStorage_GetUserName(bank, 0, name), PAGE_OK);
  EXPECT_EQ(std::string(name), longName);
  EXPECT_EQ(ui_PageStorage_GetPassword(bank, 0, password), PAGE_BAD_ARGUMENT);
  EXPECT_EQ(ui_PageStorage_GetPassword(mail, 0, password), PAGE_BAD_ARGUMENT);  // none set
  uint8_t excepted = 9;
  EXPECT_EQ(ui_PageStorage_SetUserInfo(mail, "", "", 1), PAGE_OK);
  EXPECT_EQ(ui_PageStorage_GetExcepted(mail, &excepted), PAGE_OK);
  EXPECT_EQ(excepted, 1);
  EXPECT_EQ(ui_PageStorage_GetExcepted(1, &excepted), PAGE_BAD_ARGUMENT);

  struct Case { const char* page; int32_t found; } cases[] = {
      {"https://bank/login", bank},          {"https://BANK/login?next=1", bank},
      {"https://bank:443/login/x", bank},    {"http://bank/login", -1},
      {"https://bank:444/login", -1},        {"https://evil/?u=https://bank/login", -1},
      {"https://bank/logout", -1},           {"http://mail:8080/inbox", mail},
      {"http://mail/inbox", -1},             {"not a url", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ui_PageStorage_FindUserInfo(c.page), c.found) << c.page;
  // Replaced by URL on add.
  int32_t again = ui_PageStorage_AddUserInfo(0, "Bank again", "https://bank/login");
  EXPECT_EQ(ui_PageStorage_GetItemType(bank), 0u);
  EXPECT_EQ(ui_PageStorage_FindUserInfo("https://bank/login"), again);
  EXPECT_EQ(ui_PageStorage_DeleteUserInfo(mail), PAGE_OK);
  EXPECT_EQ(ui_PageStorage_DeleteUserInfo(again), PAGE_OK);
}

TEST_F(PageStorageTest, QueriesThroughTheCalls) {
  // Sort code 3, options 1: the first item taken stays first, then folders
  // by title descending, then bookmarks by URL descending.
  int32_t b1 = ui_PageStorage_AddBookmark(1, "b1", "http://m/");
  int32_t fa = ui_PageStorage_CreateFolder(1, "a");
  int32_t fz = ui_PageStorage_CreateFolder(1, "z");
  int32_t b2 = ui_PageStorage_AddBookmark(1, "b2", "http://z/");
  int32_t b3 = ui_PageStorage_AddBookmark(fa, "b3", "http://a/");
  uiPageQuery* query = ui_PageStorage_CreateQuery();
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(ui_PageStorage_SetQuery(query, 1, 1, 3, nullptr), PAGE_OK);
  uiPageQueryResult* result = ui_PageStorage_RunQuery(query);
  ASSERT_NE(result, nullptr);
  std::vector<int32_t> order;
  for (int i = 0; i < ui_PageStorage_GetResultCount(result); ++i) order.push_back(ui_PageStorage_GetResultIndex(result, i));
  EXPECT_EQ(order, (std::vector<int32_t>{b1, fz, fa, b2, b3}));
  EXPECT_EQ(ui_PageStorage_GetResultIndex(result, 5), -1);
  EXPECT_EQ(ui_PageStorage_SetQuery(query, 0, 0, 2, ""), PAGE_EMPTY);
  EXPECT_EQ(ui_PageStorage_RunQuery(query), nullptr);
  EXPECT_EQ(ui_PageStorage_GetResultCount(nullptr), 0);
  EXPECT_EQ(ui_PageStorage_ReleaseQuery(query), PAGE_OK);
  EXPECT_EQ(ui_PageStorage_ReleaseQuery(nullptr), PAGE_EMPTY);
  // No picture to store, and none stored.
  EXPECT_EQ(ui_PageStorage_SaveThumbnail(b1, nullptr), PAGE_EMPTY);
  EXPECT_EQ(ui_PageStorage_GetThumbnail(b1), nullptr);
}

TEST_F(PageStorageTest, TextsSurviveRestarts) {
  int32_t b = ui_PageStorage_AddBookmark(1, "a </TITLE> & b", "http://x/?a=1&b=<2>");
  int32_t login = ui_PageStorage_AddUserInfo(0, "Shop", "https://shop/?a=1&b=2");
  ASSERT_GT(b, 0);
  ASSERT_EQ(ui_PageStorage_SetUserInfo(login, "me&you", "p<w", 0), PAGE_OK);
  std::string bookmarks = Slurp(File(kFiles[0])), logins = Slurp(File(kFiles[3]));
  Restart();
  char title[64] = {};
  ASSERT_EQ(ui_PageStorage_GetTitle(b, 63, title), PAGE_OK);
  EXPECT_STREQ(title, "a </TITLE> & b");
  char password[33] = {};
  ASSERT_EQ(ui_PageStorage_GetPassword(login, 0, password), PAGE_OK);
  EXPECT_STREQ(password, "p<w");
  EXPECT_EQ(ui_PageStorage_SaveThumbnail(b, nullptr), PAGE_EMPTY);
  ASSERT_EQ(Tree()->SaveListOf(PAGE_LIST_ALL), PAGE_OK);
  EXPECT_EQ(Slurp(File(kFiles[0])), bookmarks);
  // The password is sealed anew at each write.
  EXPECT_EQ(Unsealed(Slurp(File(kFiles[3]))), Unsealed(logins));
}

// A saved password is written sealed under the device key and read back
// opened; a file written before sealing is read and sealed at its next
// write; what does not open keeps the login without its password.
TEST_F(PageStorageTest, SavedPasswordsAreSealed) {
  const std::string secret = "Hunter2 & <bank>";
  const std::string url = "https://bank/login";
  const int32_t login = ui_PageStorage_AddUserInfo(0, "Bank", url.c_str());
  ASSERT_GT(login, 0);
  ASSERT_EQ(ui_PageStorage_SetUserInfo(login, "me", secret.c_str(), 0), PAGE_OK);
  const std::string first = Slurp(File(kFiles[3]));
  const std::vector<std::string> firstTexts = PasswordTexts(first);
  ASSERT_EQ(firstTexts.size(), 1u);
  EXPECT_EQ(first.find("Hunter2"), std::string::npos) << first;
  EXPECT_EQ(firstTexts[0].rfind(kLoginSealMarker, 0), 0u) << first;
  EXPECT_EQ(firstTexts[0].find_first_of("<>&\n\t"), std::string::npos);
  const std::string keyFile = File(kLoginKeyFile);
  struct stat st;
  ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  const std::string key = Slurp(keyFile);
  // The same password saved again: another text, the same password.
  ASSERT_EQ(ui_PageStorage_SetUserInfo(login, "me", secret.c_str(), 0), PAGE_OK);
  const std::string second = Slurp(File(kFiles[3]));
  EXPECT_NE(PasswordTexts(second), firstTexts);
  EXPECT_EQ(Unsealed(second), Unsealed(first));
  EXPECT_NE(Unsealed(second).find("<PASSWORD>" + secret + "</PASSWORD>"), std::string::npos);

  std::string damaged = second;
  const size_t sealedAt = damaged.find(kLoginSealMarker) + std::strlen(kLoginSealMarker);
  damaged[sealedAt + 30] = damaged[sealedAt + 30] == 'A' ? 'B' : 'A';
  const std::string clearFile = Login(login, "Bank", url, "me", "Hunter2 &amp; &lt;bank>", 0);
  const std::string otherKey(32, 'k');
  struct Case {
    const char* name;
    std::string file;
    const std::string* keyText;  // the key file at start; none: removed
    bool opens;
  } cases[] = {
      {"sealed", second, &key, true},
      {"written before sealing", clearFile, &key, true},
      {"written before sealing, no key yet", clearFile, nullptr, true},
      {"damaged", damaged, &key, false},
      {"key lost", second, nullptr, false},
      {"another key", second, &otherKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uiPageStorage::Destroy();
    Put(kFiles[3], c.file);
    if (c.keyText) Put(kLoginKeyFile, *c.keyText);
    else std::remove(keyFile.c_str());
    ASSERT_NE(uiPageStorage::GetInstance(), nullptr);
    // The login is kept either way.
    EXPECT_EQ(ui_PageStorage_FindUserInfo(url.c_str()), login);
    char password[33] = {};
    if (c.opens) {
      ASSERT_EQ(ui_PageStorage_GetPassword(login, 0, password), PAGE_OK);
      EXPECT_EQ(std::string(password), secret);
    } else {
      EXPECT_EQ(ui_PageStorage_GetPassword(login, 0, password), PAGE_BAD_ARGUMENT);
      EXPECT_STREQ(password, "");
    }
    // The next write of the file seals what was read.
    ASSERT_EQ(Tree()->SaveListOf(PAGE_LIST_USERINFO), PAGE_OK);
    const std::string written = Slurp(File(kFiles[3]));
    EXPECT_EQ(written.find("Hunter2"), std::string::npos) << written;
    const std::vector<std::string> stored = PasswordTexts(Unsealed(written));
    EXPECT_EQ(stored, std::vector<std::string>{c.opens ? secret : ""});
  }
}

TEST(PageStorageKill, SaveKilledMidwayLeavesAWholeList) {
  ScopedRoot root;
  std::string listA, listB;
  for (int i = 0; i < 3000; ++i) {
    listA += BookmarkText(6 + i, 1, "A" + std::to_string(i), "http://a/" + std::to_string(i) + std::string(100, 'a'));
    if (i < 2000) listB += BookmarkText(6 + i, 1, "B" + std::to_string(i), "http://b/" + std::to_string(i) + std::string(100, 'b'));
  }
  for (int delayMs : {1, 5, 20}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      engine::Engine e(root.path());
      uiPageTree tree;
      tree.BuildRoots();
      uiPageFolder* lists[2] = {new uiPageFolder(), new uiPageFolder()};
      for (int k = 0; k < 2; ++k) {
        lists[k]->m_index = 1;
        const std::string& text = k ? listB : listA;
        ui_PageXml_ReadItems(lists[k], text.c_str(), static_cast<int>(text.size()));
      }
      for (int round = 0;; ++round) {
        if (tree.SaveList(lists[round % 2], "pagestorage/bookmark_list.xml") != PAGE_OK) _exit(3);
        if (round == 0 && write(ready[1], "r", 1) != 1) _exit(4);
      }
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    usleep(delayMs * 1000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    std::string text = Slurp(folder + "/pagestorage/bookmark_list.xml");
    EXPECT_TRUE(text == listA || text == listB) << "after " << delayMs << " ms: " << text.size() << " bytes";
  }
}


// An object counted by the test: its count shows whether it was released.
class Counted : public IBase {
 public:
  fwResult AddRef() override {
    ++count;
    return FW_OK;
  }
  fwResult Release() override {
    --count;
    return FW_OK;
  }
  int count = 1;
};

// Letting go of what the storage handed out neither makes the storage again
// (after the frame deleted it) nor keeps the object when there is none.
TEST_F(PageStorageTest, ReleasingAfterTheStorageIsGoneFreesWithoutMakingItAgain) {
  ASSERT_NE(uiPageStorage::GetInstance(), nullptr);
  uiPageQuery* query = ui_PageStorage_CreateQuery();
  ASSERT_NE(query, nullptr);
  Counted picture;
  uiPageStorage::Destroy();
  ASSERT_EQ(uiPageStorage::Peek(), nullptr);
  EXPECT_EQ(ui_PageStorage_ReleaseObject(&picture), PAGE_OK);
  EXPECT_EQ(picture.count, 0) << "the object was kept";
  EXPECT_EQ(uiPageStorage::Peek(), nullptr) << "releasing made the storage again";
  EXPECT_EQ(ui_PageStorage_ReleaseObject(nullptr), PAGE_NO_STORAGE);
  EXPECT_EQ(ui_PageStorage_ReleaseQuery(query), PAGE_OK);  // freed (the leak check sees it)
  EXPECT_EQ(uiPageStorage::Peek(), nullptr);
  // With the storage, a null object is fine too.
  ASSERT_NE(uiPageStorage::GetInstance(), nullptr);
  EXPECT_EQ(ui_PageStorage_ReleaseObject(nullptr), PAGE_OK);
}

// The files the page storage writes (the four lists and the thumbnail
// index), as the program wrote them, then cut at lengths and with one byte
// changed at places all through them, each read at a restart. Whatever the
// damage: the load ends, every item whose bytes (and whose folder's) are
// whole is read, an item lost beside them keeps the file as it was aside
// (".bad"), and a later thumbnail writes nothing outside its own files.
TEST_F(PageStorageTest, CutAndChangedFilesLoseOnlyTheirDamagedItems) {
  namespace fs = std::filesystem;
  // The program's own files.
  const int32_t kilo = ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "Kilo");
  ASSERT_GT(kilo, 0);
  std::vector<int32_t> bookmarks;
  for (const char* title : {"Alpha", "Bravo", "Charlie"})
    bookmarks.push_back(ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, title, ("http://" + std::string(title) + ".example/").c_str()));
  for (const char* title : {"Lima", "Mike"})
    ASSERT_GT(ui_PageStorage_AddBookmark(kilo, title, ("http://" + std::string(title) + ".example/").c_str()), 0);
  for (const char* title : {"Hotel", "India", "Juliett"})
    ASSERT_GT(ui_PageStorage_AddHistory(0, title, ("http://" + std::string(title) + ".example/").c_str()), 0);
  for (const char* title : {"Sierra", "Tango"}) {
    const int32_t login = ui_PageStorage_AddUserInfo(0, title, ("https://" + std::string(title) + ".example/").c_str());
    ASSERT_GT(login, 0);
    ASSERT_EQ(ui_PageStorage_SetUserInfo(login, "user", "secret", 0), PAGE_OK);
  }
  for (const char* title : {"Quebec", "Romeo"})
    ASSERT_GT(ui_PageStorage_AddFeed(PAGE_RSSFEED_INDEX, title, ("http://" + std::string(title) + ".example/rss").c_str(), 0, 0, 7), 0);
  auto picture = [] {
    fwRef holder;
    EXPECT_TRUE(fw_CreateInstance(&holder, CLSID_IMAGE));
    std::vector<uint16_t> pixels(16, 0x1234);
    gxPixelDescription d{4, 4, 16, pixels.data(), 0, 0, 0};
    EXPECT_EQ(static_cast<IImage*>(holder.Get())->CreateFromPixels(&d, 0, GX_PIXELS_COPY), MW_OK);
    return holder;
  };
  for (int32_t bookmark : bookmarks) {
    fwRef image = picture();
    ASSERT_EQ(ui_PageStorage_SaveThumbnail(bookmark, image.Get()), UI_THUMB_OK);
  }
  Restart();  // the history is written too

  // An item of a file: its bytes and its folder's, and the text it is known by.
  struct Item {
    size_t begin, end;
    std::string key;
    size_t parent;  // the index of its folder's item, or SIZE_MAX
  };
  auto field = [](const std::string& text, const char* name) {
    const std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    const size_t a = text.find(open), b = text.find(close);
    return a == std::string::npos || b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
  };
  auto listItems = [&](const std::string& text) {
    std::vector<Item> items;
    for (size_t at = text.find("<PAGEITEM>"); at != std::string::npos; at = text.find("<PAGEITEM>", at + 1)) {
      const size_t end = text.find("</PAGEITEM>\n", at) + 12;
      const std::string body = text.substr(at, end - at);
      items.push_back({at, end, field(body, "TITLE"), SIZE_MAX});
    }
    for (Item& item : items) {
      const std::string parent = field(text.substr(item.begin, item.end - item.begin), "PARENTINDEX");
      for (size_t i = 0; i < items.size(); ++i)
        if (field(text.substr(items[i].begin, items[i].end - items[i].begin), "INDEX") == parent) item.parent = i;
    }
    return items;
  };
  auto thumbItems = [](const std::string& text) {
    std::vector<Item> items;
    for (size_t at = 0; at + 2304 <= text.size(); at += 2304) items.push_back({at, at + 2304, text.substr(at, text.find('\0', at) - at), SIZE_MAX});
    return items;
  };
  // What a restart reads: the titles of a list (with its folders' items),
  // the thumbnails' URLs.
  std::function<void(const uiPageFolder*, std::vector<std::string>*)> titles = [&](const uiPageFolder* folder, std::vector<std::string>* out) {
    for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
      const uiPageItem* item = uiPageFolder::ItemOf(n);
      out->push_back(item->Title() ? item->Title() : "");
      if (item->IsFolder()) titles(static_cast<const uiPageFolder*>(item), out);
    }
  };
  auto read = [&](int32_t list) {
    std::vector<std::string> out;
    if (list) {
      titles(Tree()->List(list), &out);
    } else {
      for (int32_t i = 0; i < Tree()->Thumbnails()->Count(); ++i) out.push_back(Tree()->Thumbnails()->UrlAt(i));
    }
    return out;
  };
  // Every file under the device root but the thumbnail pictures, with its bytes.
  auto files = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_.path())) {
      const std::string path = fs::relative(e.path(), root_.path()).string();
      if (e.is_regular_file() && path.find("thumbnail/thumb_") == std::string::npos) out[path] = Slurp(e.path().string());
    }
    return out;
  };

  const struct {
    const char* file;
    int32_t list;  // 0: the thumbnail index
  } table[] = {{"pagestorage/bookmark_list.xml", PAGE_BOOKMARK_INDEX}, {"pagestorage/history_list.xml", PAGE_HISTORY_INDEX},
               {"pagestorage/userinfo_list.xml", PAGE_USERINFO_INDEX}, {"pagestorage/newsfeeds.xml", PAGE_RSSFEED_INDEX},
               {"thumbinfo.dat", 0}};
  std::map<std::string, std::string> whole;
  for (const auto& t : table) {
    whole[t.file] = Slurp(File(t.file));
    ASSERT_FALSE(whole[t.file].empty()) << t.file;
  }
  const std::map<std::string, std::string> before = files();
  const auto began = std::chrono::steady_clock::now();
  for (const auto& t : table) {
    const std::string& w = whole[t.file];
    const std::vector<Item> items = t.list ? listItems(w) : thumbItems(w);
    ASSERT_EQ(items.size(), t.list == PAGE_BOOKMARK_INDEX ? 6u : t.list == 0 ? 3u : t.list == PAGE_HISTORY_INDEX ? 3u : 2u) << t.file;
    struct Damage {
      std::string bytes;
      size_t from, to;  // the bytes damaged
    };
    std::vector<Damage> damages;
    for (size_t cut = 1; cut < w.size(); cut += 1 + w.size() / 53) damages.push_back({w.substr(0, cut), cut, w.size()});
    // Bytes all through the file, and every byte of where the first item
    // says what it is: a list item's start tag and TYPE, a thumbnail's file
    // name.
    std::vector<size_t> places;
    for (size_t at = 0; at < w.size(); at += 1 + w.size() / 79) places.push_back(at);
    for (size_t at = t.list ? 0 : 2048; at < (t.list ? 40u : 2048u + 24u); ++at) places.push_back(at);
    for (size_t at : places) {
      std::string changed = w;
      changed[at] = char(changed[at] ^ 0x01);
      damages.push_back({changed, at, at + 1});
    }
    for (const Damage& d : damages) {
      SCOPED_TRACE(::testing::Message() << t.file << " damaged at " << d.from << "-" << d.to);
      uiPageStorage::Destroy();
      for (const auto& [name, bytes] : whole) Put(name.c_str(), bytes);
      for (const auto& [name, bytes] : whole) ::unlink((File(name.c_str()) + ".bad").c_str());
      Put(t.file, d.bytes);
      const std::vector<std::string> got = read(t.list);
      // Every whole item is read.
      auto hit = [&](const Item& item) { return item.begin < d.to && d.from < item.end; };
      for (const Item& item : items) {
        if (hit(item) || (item.parent != SIZE_MAX && hit(items[item.parent]))) continue;
        EXPECT_NE(std::find(got.begin(), got.end(), item.key), got.end()) << item.key << " lost";
      }
      // A lost item keeps the file aside: an item a byte of it changed, or
      // the item a cut went into (a list cut between two items is a shorter
      // list; the thumbnails are pictures that are taken again).
      auto lost = [&](const Item& item) { return std::find(got.begin(), got.end(), item.key) == got.end(); };
      const bool cut = d.to == w.size() && d.from + 1 != d.to;
      const bool cutItemLost = std::any_of(items.begin(), items.end(), [&](const Item& item) {
        return item.begin < d.from && d.from < item.end && lost(item);
      });
      if (t.list && (cut ? cutItemLost : got.size() < items.size())) {
        EXPECT_EQ(Slurp(File(t.file) + ".bad"), d.bytes);
      }
      if (!t.list) {
        // New pictures, of the URLs the index held and of a new one, write
        // the pictures and the index, nothing else.
        for (const Item& item : items) {
          fwRef image = picture();
          ASSERT_EQ(Tree()->Thumbnails()->Save(item.key.c_str(), image.Get()), UI_THUMB_OK);
        }
        fwRef image = picture();
        ASSERT_EQ(Tree()->Thumbnails()->Save("http://new.example/", image.Get()), UI_THUMB_OK);
        std::map<std::string, std::string> now = files(), expected = before;
        expected[std::string(fs::relative(File(t.file), root_.path()))] = now[std::string(fs::relative(File(t.file), root_.path()))];
        EXPECT_TRUE(now == expected) << "a file other than the thumbnails' changed";
      }
    }
  }
  // Bounded: some 800 loads, each of a few small files.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(120));
}

}  // namespace
