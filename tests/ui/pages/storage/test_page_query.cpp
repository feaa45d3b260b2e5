// Queries: text search and sorted collection, with a model of the sorted
// insertion as a second opinion on random trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "tests/ui/pages/storage/page_test_util.h"
#include "tests/common/testhost/testhost.h"
#include "ui/pages/uiPageQuery.h"
#include "ui/pages/uiPageStorage.h"

using namespace pagetest;

namespace {

// A tree without files behind it (its history is saved into a temporary
// device root when it goes).
class QueryTest : public ::testing::Test {
 protected:
  // The model test calls this again in each round. The new tree is built before reset destroys the
  // old one, so for a moment both exist.
  void SetUp() override {
    tree_.reset(new uiPageTree());
    tree_->BuildRoots();
  }
  // The tree goes here, while root_ is still alive, so that its history lands in the temporary
  // device root.
  void TearDown() override { tree_.reset(); }
  uiPageFolder* List(int32_t index) { return tree_->List(index); }
  // Inserting with checkTitle and replace off lets a test put equal titles or URLs side by side.
  // The assertion leaves only this helper, so the calling test goes on after a failure.
  void Add(int32_t list, uiPageItem* item) { ASSERT_EQ(List(list)->InsertChild(item, false, false), PAGE_OK); }
  // The INDEX values of a run's result, or "r=<code>" when the run failed.
  std::string Run(int mode, int option, int code, const char* filter) {
    uiPageQuery query;
    query.Set(mode, option, code, filter);
    uiPageQueryResult* result = nullptr;
    int r = query.Run(tree_.get(), &result);
    // A failed run must not hand out items: any left in the result add " not empty" to the text,
    // which then matches no expected code.
    if (r != PAGE_OK) return "r=" + std::to_string(r) + (result && result->GetCount() ? " not empty" : "");
    std::string out;
    fwList* list = result->GetList();
    // The result's own count and that of its list have to agree, as callers may use either.
    EXPECT_EQ(static_cast<int>(list->GetCount()), result->GetCount());
    for (const fwList::Node* n = list->Head(); n; n = n->next) {
      if (!out.empty()) out += ",";
      out += std::to_string(reinterpret_cast<uiPageItem*>(n->data)->m_index);
    }
    return out;
  }

  ScopedRoot root_;
  std::unique_ptr<uiPageTree> tree_;
};

TEST_F(QueryTest, TextSearch) {
  uiPageFolder* work = Folder(6, "Work");
  // Bookmark 7 goes in before folder 6 and 10 after it, so the expected orders below can tell
  // whether sub-folders are visited in place or after their siblings.
  Add(PAGE_BOOKMARK_INDEX, Item(PAGEITEM_TYPE_BOOKMARK, 7, "news of the day", "http://a/NEWS"));
  Add(PAGE_BOOKMARK_INDEX, work);
  work->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 8, "NEWS desk", "http://b"), true, true);
  work->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 9, "NEWS", "http://c"), true, true);
  Add(PAGE_BOOKMARK_INDEX, Item(PAGEITEM_TYPE_BOOKMARK, 10, "Weather", "http://news/"));
  Add(PAGE_HISTORY_INDEX, Item(PAGEITEM_TYPE_HISTORY, 11, "old news", "http://h"));
  Add(PAGE_RSSFEED_INDEX, Item(PAGEITEM_TYPE_FEED, 12, "Feed", "http://feed/news"));
  // Item builds a plain uiPageItem, so the login is put together by hand to have the real
  // uiPageUserInfo type.
  auto* login = new uiPageUserInfo();
  login->m_index = 13;
  login->SetTitle("news login");
  login->SetUrl("http://l");
  Add(PAGE_USERINFO_INDEX, login);
  Add(PAGE_SCRAP_INDEX, Folder(14, "News folder"));

  // Code 0 matches titles or URLs: 10 and 12 are hits by URL alone, and 7, which matches on both,
  // is listed once. Its order shows the walk: 7 and 10 from "Bookmark" itself, then 8 and 9 from
  // "Work", then the other lists. With code 2 the URL doesn't count, so the case-sensitive search
  // drops 7 in spite of "NEWS" in its URL.
  struct Case { int option, code; const char* filter; const char* result; } cases[] = {
      {0, 2, "NEWS", "7,8,9"},        // case-insensitive, folders below "Bookmark" too
      {1, 2, "NEWS", "8,9"},          // case-sensitive containment
      {2, 2, "NEWS", "9"},            // equality
      {0, 3, "news", "7,10"},         // URLs of bookmarks
      {0, 0, "news", "7,10,8,9,14,11,13,12"},  // every list, each folder before its sub-folders
      {0, 1, "news", "14"},           // folder titles
      {0, 6, "news", "11"},
      {0, 9, "feed", "12"},
      {0, 10, "news", "12"},
      {0, 8, "news", ""},             // nothing matches
      {0, 42, "news", ""},
      {0, 4, "x", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(PAGE_QUERY_SEARCH, c.option, c.code, c.filter), c.result) << c.code << " " << c.option;
  }
  EXPECT_EQ(Run(PAGE_QUERY_SEARCH, 0, 5, "x"), "");
  List(PAGE_SCRAP_INDEX)->RemoveAllChildren();
  // A list with no children at all is an error, 19, while a list whose items merely don't match
  // gives PAGE_OK and an empty result. The same search passed with "" above, when folder 14 was
  // still there.
  EXPECT_EQ(Run(PAGE_QUERY_SEARCH, 0, 4, "x"), "r=19");
  EXPECT_EQ(Run(7, 0, 2, "x"), "r=4");

  // An empty filter: Set answers 3, the run 3 with an empty result.
  uiPageQuery query;
  EXPECT_EQ(query.Set(PAGE_QUERY_SEARCH, 0, 2, ""), PAGE_EMPTY);
  // Sorting needs no filter, so a null one is fine in this mode. The search mode has to be set
  // again afterwards, since this call changed it.
  EXPECT_EQ(query.Set(PAGE_QUERY_SORTED, 0, 2, nullptr), PAGE_OK);
  query.Set(PAGE_QUERY_SEARCH, 0, 2, "");
  uiPageQueryResult* result = nullptr;
  EXPECT_EQ(query.Run(tree_.get(), &result), PAGE_EMPTY);
  // Even the refused run sets a result object, so a caller can ask for its count without checking
  // for null first.
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetCount(), 0);
  EXPECT_EQ(query.Run(nullptr, &result), PAGE_EMPTY);
  // A filter once set stays when a later Set brings none.
  EXPECT_EQ(query.Set(PAGE_QUERY_SEARCH, 0, 2, "desk"), PAGE_OK);
  EXPECT_EQ(query.Set(PAGE_QUERY_SEARCH, 0, 2, ""), PAGE_EMPTY);
  // The refused Set left "desk" in force, so this run succeeds and finds just bookmark 8, "NEWS
  // desk".
  EXPECT_EQ(query.Run(tree_.get(), &result), PAGE_OK);
  EXPECT_EQ(result->GetCount(), 1);
}

TEST_F(QueryTest, SortedOrders) {
  // "Bookmark": folder 6 "m" first, then bookmarks and folders.
  uiPageFolder* m = Folder(6, "m");
  Add(PAGE_BOOKMARK_INDEX, m);
  Add(PAGE_BOOKMARK_INDEX, Item(PAGEITEM_TYPE_BOOKMARK, 7, "delta", "http://4"));
  Add(PAGE_BOOKMARK_INDEX, Folder(8, "a"));
  Add(PAGE_BOOKMARK_INDEX, Item(PAGEITEM_TYPE_BOOKMARK, 9, "Bravo", "http://2"));
  Add(PAGE_BOOKMARK_INDEX, Folder(10, "z"));
  m->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 11, "alpha", "http://3"), true, true);
  m->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 12, "charlie", "http://1"), true, true);
  // The first entry keeps its place; folders, then bookmarks, in title order.
  EXPECT_EQ(Run(PAGE_QUERY_SORTED, 0, 2, nullptr), "6,8,10,11,9,12,7");
  EXPECT_EQ(Run(PAGE_QUERY_SORTED, 0, 3, nullptr), "6,8,10,12,9,11,7");
  // Option 1 reverses the order within each group, but folders still come before bookmarks.
  EXPECT_EQ(Run(PAGE_QUERY_SORTED, 1, 2, nullptr), "6,10,8,7,12,9,11");

  // History by date, newest first (code 8 walks from the root: the list
  // folders come first).
  Add(PAGE_HISTORY_INDEX, Item(PAGEITEM_TYPE_HISTORY, 20, "h", "http://h1", 100));
  Add(PAGE_HISTORY_INDEX, Item(PAGEITEM_TYPE_HISTORY, 21, "h", "http://h2", 300));
  Add(PAGE_HISTORY_INDEX, Item(PAGEITEM_TYPE_HISTORY, 22, "h", "http://h3", 200));
  // This date is above the largest signed 32-bit value. Compared as signed it would be negative
  // and sort as the oldest; it has to come first.
  Add(PAGE_HISTORY_INDEX, Item(PAGEITEM_TYPE_HISTORY, 23, "h", "http://h4", 0xF0000000u));
  std::string byDate = Run(PAGE_QUERY_SORTED, 1, 8, nullptr);
  // Cutting at "23" drops the list folders in front. Their INDEX values are single digits
  // separated by commas, so the text can't match earlier.
  EXPECT_EQ(byDate.substr(byDate.find("23")), "23,21,22,20");

  // Two bookmarks of equal lower-cased titles, neither first: the later
  // collected one goes before the earlier one.
  List(PAGE_SCRAP_INDEX)->InsertChild(Item(PAGEITEM_TYPE_SCRAP, 30, "first", "http://s0"), false, false);
  Add(PAGE_BOOKMARK_INDEX, Item(PAGEITEM_TYPE_BOOKMARK, 31, "DELTA", "http://5"));
  EXPECT_EQ(Run(PAGE_QUERY_SORTED, 0, 2, nullptr), "6,8,10,11,9,12,31,7");
  // Codes with no sorted collection give PAGE_OK and an empty result, whereas code 9 starts at the
  // feed list, which has no children here, and fails with 19.
  EXPECT_EQ(Run(PAGE_QUERY_SORTED, 0, 0, nullptr), "");
  EXPECT_EQ(Run(PAGE_QUERY_SORTED, 0, 99, nullptr), "");
  EXPECT_EQ(Run(PAGE_QUERY_SORTED, 0, 9, nullptr), "r=19");
}

TEST(PageCompare, Rules) {
  std::unique_ptr<uiPageItem> a(Item(PAGEITEM_TYPE_BOOKMARK, 6, "Apple", "http://Z", 5));
  std::unique_ptr<uiPageItem> b(Item(PAGEITEM_TYPE_BOOKMARK, 7, "banana", "http://a", 9));
  std::unique_ptr<uiPageItem> h(Item(PAGEITEM_TYPE_HISTORY, 8, "aaa", "http://a", 1));
  std::unique_ptr<uiPageFolder> f(Folder(9, "zzz"));
  std::unique_ptr<uiPageFolder> g(Folder(10, "AAA"));
  struct Case { const uiPageItem* x; const uiPageItem* y; int key, ascending, sign; } cases[] = {
      {a.get(), b.get(), 0, 1, -1}, {a.get(), b.get(), 0, 0, 1},  {a.get(), b.get(), 1, 1, 1},
      {a.get(), b.get(), 2, 1, -1}, {a.get(), b.get(), 2, 0, 1},  {a.get(), b.get(), 7, 1, 0},
      {a.get(), h.get(), 0, 1, 0},  {f.get(), a.get(), 0, 0, -1}, {a.get(), f.get(), 0, 0, 1},
      {f.get(), g.get(), 2, 1, 1},  {f.get(), g.get(), 1, 0, -1}, {a.get(), a.get(), 0, 0, 0},
  };
  for (const auto& c : cases) {
    int r = ui_PageItemCompare(c.x, c.y, c.key, c.ascending);
    // Only the sign is compared, since the size of a nonzero result carries no meaning for the
    // order.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.x->m_index << " " << c.y->m_index << " key " << c.key;
  }
}

// Random trees: the sorted result against the model's, for every code and
// both directions.
TEST_F(QueryTest, MatchesTheModel) {
  // The fixed seed repeats the same trees on every run, so a failing round can be reproduced.
  std::mt19937 random(20261213);
  // Few words, some differing only in case, with a small number added make equal keys frequent,
  // which exercises the tie rule. The number also keeps a title from being empty when the word is
  // "".
  const char* words[] = {"alpha", "Alpha", "beta", "BETA", "gamma", "", "delta", "a", "b"};
  for (int round = 0; round < 8; ++round) {
    SetUp();
    int32_t next = 6;
    std::vector<uiPageFolder*> folders;
    for (int32_t list = 1; list <= 5; ++list) folders.push_back(List(list));
    // Indexed by the list's INDEX, so slot 0 is just a filler.
    const uint32_t types[] = {0, PAGEITEM_TYPE_BOOKMARK, PAGEITEM_TYPE_SCRAP, PAGEITEM_TYPE_HISTORY, PAGEITEM_TYPE_USERINFO,
                              PAGEITEM_TYPE_FEED};
    for (int i = 0; i < 120; ++i) {
      uiPageFolder* parent = folders[random() % folders.size()];
      // This finds the owning list in one step because new folders are made directly under the
      // five lists only. With deeper nesting, m_parentIndex could name another folder and the
      // lookup in types would go out of range.
      int32_t list = parent->m_index <= 5 ? parent->m_index : parent->m_parentIndex;
      std::string title = std::string(words[random() % 9]) + std::to_string(random() % 3);
      std::string url = "http://" + std::string(words[random() % 9]) + std::to_string(random() % 4);
      if (random() % 4 == 0 && parent->m_index <= 5) {
        uiPageFolder* folder = Folder(next++, title.c_str());
        ASSERT_EQ(parent->InsertChild(folder, false, false), PAGE_OK);
        folders.push_back(folder);
      } else {
        uiPageItem* item = Item(types[list], next++, title.c_str(), url.c_str(), random() % 5);
        ASSERT_EQ(parent->InsertChild(item, false, false), PAGE_OK);
      }
    }
    std::string dump;
    // The dump is depth-first in child order, with the parent's INDEX on each line, so the model
    // can rebuild the tree and the collection order that ties depend on. Tabs and line ends are
    // safe as separators, as no generated title or URL contains them.
    std::function<void(const uiPageFolder*)> walk = [&](const uiPageFolder* folder) {
      for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
        const uiPageItem* item = uiPageFolder::ItemOf(n);
        dump += std::to_string(item->m_index) + "\t" + std::to_string(item->m_parentIndex) + "\t" +
                std::to_string(item->m_type) + "\t" + (item->m_title ? item->m_title : "") + "\t" +
                (item->m_url ? item->m_url : "") + "\t" + std::to_string(item->m_date) + "\n";
        if (item->IsFolder()) walk(static_cast<const uiPageFolder*>(item));
      }
    };
    walk(tree_->Root());
    std::string input = root_.Path("model.txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the script reads it.
    std::ofstream(input) << dump;
    std::string command = "timeout 20 /usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/ui/pages/storage/query_model.py < " + input;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string model;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) model.append(buffer, n);
    // A nonzero status, from a failing script or from the 20-second limit, stops the test here
    // instead of comparing partial output.
    ASSERT_EQ(pclose(pipe), 0);
    std::string ours;
    // One line for each code and option, as "2 0:6,8,10", in the order the model prints them; the
    // loops and the script must change together.
    for (int code = 1; code <= 10; ++code) {
      for (int option : {0, 1}) {
        std::string got = Run(PAGE_QUERY_SORTED, option, code, nullptr);
        // Only the empty start folder is levelled out to an empty line; any other failure code
        // stays in the text and shows up as a mismatch.
        if (got == "r=19") got = "";  // an empty start folder
        ours += std::to_string(code) + " " + std::to_string(option) + ":" + got + "\n";
      }
    }
    EXPECT_EQ(ours, model) << "round " << round;
  }
}

}  // namespace
