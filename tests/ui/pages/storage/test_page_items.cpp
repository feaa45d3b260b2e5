// The page items and the folder operations of the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/ui/pages/storage/page_test_util.h"
#include "tests/common/testhost/testhost.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorage.h"

using namespace pagetest;

namespace {

// Bookmark list 1 holding folder 6 (bookmarks 7, 8) and bookmarks 9, 10.
std::unique_ptr<uiPageFolder> SmallList() {
  // Titles, URLs and INDEX values all differ, so these inserts replace nothing even though
  // checkTitle and replace are on. After PAGE_OK an item belongs to its folder, and the caller's
  // unique_ptr to the list is the single handle on the whole tree. Tests that change the list take
  // a fresh one from here.
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  uiPageFolder* sub = Folder(6, "News");
  EXPECT_EQ(list->InsertChild(sub, true, true), PAGE_OK);
  EXPECT_EQ(sub->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 7, "Seven", "http://s/7"), true, true), PAGE_OK);
  EXPECT_EQ(sub->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 8, "Eight", "http://s/8"), true, true), PAGE_OK);
  EXPECT_EQ(list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 9, "Nine", "http://s/9"), true, true), PAGE_OK);
  EXPECT_EQ(list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 10, "Ten", "http://s/10"), true, true), PAGE_OK);
  return list;
}

// Types and list kinds are compared with plain numbers rather than their constants, so renumbering
// a constant fails here. An INDEX of -1 marks an item that has no place in a tree yet; InsertChild
// fills in m_parentIndex later.
TEST(PageItem, ConstructionValues) {
  uiPageItem item(PAGEITEM_TYPE_HISTORY);
  uiPageFolder folder;
  uiPageUserInfo login;
  EXPECT_EQ(item.m_index, -1);
  EXPECT_EQ(item.m_parentIndex, -1);
  EXPECT_EQ(item.m_property, 0u);
  EXPECT_EQ(item.m_storageKey, 0);
  EXPECT_EQ(item.m_date, 0u);
  EXPECT_EQ(item.m_title, nullptr);
  EXPECT_EQ(item.m_type, 4u);
  EXPECT_EQ(folder.m_type, 1u);
  EXPECT_EQ(folder.m_children, nullptr);
  EXPECT_EQ(folder.m_listKind, 0u);
  EXPECT_EQ(login.m_type, 6u);
  EXPECT_EQ(login.m_userName, nullptr);
}

TEST(PageFolder, FindItem) {
  uiPageFolder empty;
  empty.m_index = 6;
  // The pointer starts out non-null on purpose: the null check after the call then proves that
  // FindItem clears its output even when it answers PAGE_EMPTY.
  uiPageItem* out = reinterpret_cast<uiPageItem*>(&empty);
  EXPECT_EQ(empty.FindItem(6, &out, true), PAGE_EMPTY);  // not even itself
  EXPECT_EQ(out, nullptr);

  auto list = SmallList();
  // A folder with children does find itself (1 gives 1), unlike the empty one above. INDEX 7 sits
  // inside folder 6, so it is missed without recursion and found with it. An INDEX of -1 is
  // refused as an argument, while 11 is merely not found.
  struct Case { int32_t index; bool recursive; int result; int32_t found; } cases[] = {
      {1, true, PAGE_OK, 1},   {6, false, PAGE_OK, 6},  {7, false, PAGE_NOT_FOUND, -1},
      {7, true, PAGE_OK, 7},   {8, true, PAGE_OK, 8},   {10, true, PAGE_OK, 10},
      {11, true, PAGE_NOT_FOUND, -1}, {-1, true, PAGE_BAD_ARGUMENT, -1},
  };
  for (const Case& c : cases) {
    // Clearing out before each call keeps a hit of the previous case from passing as this one's; a
    // null result is then reported as -1.
    out = nullptr;
    EXPECT_EQ(list->FindItem(c.index, &out, c.recursive), c.result) << c.index;
    EXPECT_EQ(out ? out->m_index : -1, c.found) << c.index;
  }
  EXPECT_EQ(list->FindItem(7, nullptr, true), PAGE_BAD_ARGUMENT);
}

TEST(PageFolder, InsertRules) {
  // A replacing insert removes the old item and appends the new one at the end, so INDEX 9 over
  // "6,9,10" leaves "6,10,9", not the old position. Titles clash only between items of the same
  // type: a history item "Nine" is accepted beside the bookmark "Nine". With checkTitle off, an
  // equal URL is tolerated, or replaced when replace is on. A bookmark without a URL is refused
  // whatever the flags.
  struct Case {
    const char* name;
    uint32_t type;
    int32_t index;
    const char* title;
    const char* url;
    bool checkTitle, replace;
    int result;
    const char* children;  // of the list afterwards
  } cases[] = {
      {"same index", PAGEITEM_TYPE_BOOKMARK, 9, "Other", "http://o", true, false, PAGE_DUPLICATE_INDEX, "6,9,10"},
      {"same index, replace", PAGEITEM_TYPE_BOOKMARK, 9, "Other", "http://o", true, true, PAGE_OK, "6,10,9"},
      {"same title", PAGEITEM_TYPE_BOOKMARK, 11, "Nine", "http://o", true, false, PAGE_DUPLICATE_TITLE, "6,9,10"},
      {"same title, replace", PAGEITEM_TYPE_BOOKMARK, 11, "Nine", "http://o", true, true, PAGE_OK, "6,10,11"},
      {"same title, other type", PAGEITEM_TYPE_HISTORY, 11, "Nine", "http://o", true, false, PAGE_OK, "6,9,10,11"},
      {"same url kept", PAGEITEM_TYPE_BOOKMARK, 11, "Eleven", "http://s/9", false, false, PAGE_OK, "6,9,10,11"},
      {"same url replaced", PAGEITEM_TYPE_BOOKMARK, 11, "Eleven", "http://s/9", false, true, PAGE_OK, "6,10,11"},
      {"no url", PAGEITEM_TYPE_BOOKMARK, 11, "Eleven", nullptr, true, true, PAGE_BAD_ARGUMENT, "6,9,10"},
      {"folder title", PAGEITEM_TYPE_BOX, 11, "News", nullptr, true, false, PAGE_DUPLICATE_TITLE, "6,9,10"},
  };
  for (const Case& c : cases) {
    // Each case gets its own list, since a successful insert changes the children that the next
    // case would be compared with.
    auto list = SmallList();
    uiPageItem* item = c.type == PAGEITEM_TYPE_BOX ? Folder(c.index, c.title) : Item(c.type, c.index, c.title, c.url);
    int r = list->InsertChild(item, c.checkTitle, c.replace);
    EXPECT_EQ(r, c.result) << c.name;
    // The children are compared after refusals too, which shows that a rejected insert leaves the
    // list as it was, with nothing removed in advance.
    EXPECT_EQ(Children(list.get()), c.children) << c.name;
    // Ownership follows the result: after PAGE_OK the list frees the item, and after any other
    // code it is still the caller's to delete. Deleting in both cases would free it twice.
    if (r == PAGE_OK) EXPECT_EQ(item->m_parentIndex, 1) << c.name;
    else delete item;
  }
  EXPECT_EQ(SmallList()->InsertChild(nullptr, true, true), PAGE_BAD_ARGUMENT);
  // A new folder takes the list's kind.
  auto list = SmallList();
  // Folder leaves the kind at PAGE_LIST_NONE here, so the value checked below can only come from
  // InsertChild.
  uiPageFolder* folder = Folder(20, "Kind");
  ASSERT_EQ(list->InsertChild(folder, true, true), PAGE_OK);
  EXPECT_EQ(folder->m_listKind, PAGE_LIST_BOOKMARK);
}

TEST(PageFolder, RemoveAndDetach) {
  ScopedRoot root;  // the tree saves its history when it goes
  // The tree must be declared after the root: locals are destroyed in reverse order, so the
  // temporary folder is still in place when the tree's destructor writes to it.
  uiPageTree tree;
  tree.BuildRoots();
  uiPageFolder* bookmarks = tree.List(PAGE_BOOKMARK_INDEX);
  ASSERT_EQ(bookmarks->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 6, "A", "http://a"), true, true), PAGE_OK);
  // Removing one of the five list folders from the root empties it but leaves it in place. The
  // count stays 5, and the bookmarks pointer taken earlier is still good for the calls below.
  EXPECT_EQ(tree.Root()->RemoveChild(PAGE_BOOKMARK_INDEX, true), PAGE_ROOT_EMPTIED);
  EXPECT_EQ(tree.Root()->GetChildCount(true, false), 5);
  EXPECT_FALSE(bookmarks->HasChildren());
  // A folder without children answers PAGE_EMPTY for an INDEX it no longer holds; a folder with
  // other children answers PAGE_NOT_FOUND, as below.
  EXPECT_EQ(bookmarks->RemoveChild(6, true), PAGE_EMPTY);

  auto list = SmallList();
  EXPECT_EQ(list->RemoveChild(1, true), PAGE_NOT_FOUND);  // its own INDEX
  EXPECT_EQ(list->RemoveChild(7, true), PAGE_NOT_FOUND);  // direct children only
  EXPECT_EQ(list->RemoveChild(9, true), PAGE_OK);
  EXPECT_EQ(Children(list.get()), "6,10");
  // DetachItem answers PAGE_BAD_ARGUMENT where RemoveChild answers PAGE_NOT_FOUND, both for the
  // list's own INDEX and for an absent one. Its last argument lets it reach below the direct
  // children: bookmark 8 in folder 6 is refused with false and taken out with true, leaving "7"
  // there.
  EXPECT_EQ(list->DetachItem(1, true, true), PAGE_BAD_ARGUMENT);
  EXPECT_EQ(list->DetachItem(99, true, true), PAGE_BAD_ARGUMENT);
  EXPECT_EQ(list->DetachItem(8, true, false), PAGE_BAD_ARGUMENT);
  EXPECT_EQ(list->DetachItem(8, true, true), PAGE_OK);
  uiPageItem* out = nullptr;
  EXPECT_EQ(list->FindItem(6, &out, false), PAGE_OK);
  EXPECT_EQ(Children(out->AsFolder()), "7");
}

TEST(PageFolder, FindByTitleAndUrl) {
  auto list = SmallList();
  // Type and title must both match, and the title match is case-sensitive: "nine" misses "Nine".
  // An empty or null title is accepted as input and simply matches nothing. "Seven" lies in folder
  // 6, so it needs the recursive search.
  struct Case { const char* title; uint32_t type; bool recursive; int32_t found; } cases[] = {
      {"Nine", PAGEITEM_TYPE_BOOKMARK, false, 9}, {"Seven", PAGEITEM_TYPE_BOOKMARK, false, -1},
      {"Seven", PAGEITEM_TYPE_BOOKMARK, true, 7}, {"Nine", PAGEITEM_TYPE_HISTORY, true, -1},
      {"nine", PAGEITEM_TYPE_BOOKMARK, true, -1}, {"", PAGEITEM_TYPE_BOOKMARK, true, -1},
      {nullptr, PAGEITEM_TYPE_BOOKMARK, true, -1}, {"News", PAGEITEM_TYPE_BOX, false, 6},
  };
  for (const Case& c : cases) {
    uiPageItem* hit = list->FindChildByTitle(c.title, c.type, c.recursive);
    EXPECT_EQ(hit ? hit->m_index : -1, c.found) << (c.title ? c.title : "(none)");
  }
  uiPageItem* hit = list->FindChildByUrl("http://s/10", PAGEITEM_TYPE_BOOKMARK);
  EXPECT_EQ(hit ? hit->m_index : -1, 10);
  // The URL search looks at direct children and has no recursive form here: bookmark 7 has this
  // URL but lies in folder 6.
  EXPECT_EQ(list->FindChildByUrl("http://s/7", PAGEITEM_TYPE_BOOKMARK), nullptr);
}

TEST(PageFolder, MoveNextTo) {
  // Feeds: 6 (folder with 7, 8), 9, 10.
  auto feeds = [] {
    // A lambda rather than a shared list, because each successful move reorders the tree and the
    // next case must start from 6, 9, 10 with 7 and 8 in the group.
    std::unique_ptr<uiPageFolder> list(Folder(PAGE_RSSFEED_INDEX, "RssFeed", PAGE_LIST_FEED));
    uiPageFolder* sub = Folder(6, "Group");
    list->InsertChild(sub, true, true);
    sub->InsertChild(Item(PAGEITEM_TYPE_FEED, 7, "F7", "http://f/7"), true, true);
    sub->InsertChild(Item(PAGEITEM_TYPE_FEED, 8, "F8", "http://f/8"), true, true);
    list->InsertChild(Item(PAGEITEM_TYPE_FEED, 9, "F9", "http://f/9"), true, true);
    list->InsertChild(Item(PAGEITEM_TYPE_FEED, 10, "F10", "http://f/10"), true, true);
    return list;
  };
  // The target's folder decides where the item lands, so moving next to 7 also means moving into
  // folder 6. For instance 9 before 7 turns "6,9,10" and "7,8" into "6,10" and "9,7,8". An item
  // can't be its own target, and an absent target is refused in the same way; both leave the order
  // unchanged.
  struct Case { int32_t index, target; bool before; int result; const char* top; const char* group; } cases[] = {
      {10, 6, true, PAGE_OK, "10,6,9", "7,8"},      // before the first: at the head
      {6, 10, false, PAGE_OK, "9,10,6", "7,8"},     // after the last: at the end
      {9, 7, true, PAGE_OK, "6,10", "9,7,8"},       // into the group
      {7, 9, false, PAGE_OK, "6,9,7,10", "8"},      // out of the group
      {9, 9, false, PAGE_BAD_ARGUMENT, "6,9,10", "7,8"},
      {9, 99, false, PAGE_BAD_ARGUMENT, "6,9,10", "7,8"},
  };
  for (const Case& c : cases) {
    auto list = feeds();
    EXPECT_EQ(list->MoveNextTo(c.index, c.target, c.before), c.result) << c.index << "->" << c.target;
    EXPECT_EQ(Children(list.get()), c.top) << c.index << "->" << c.target;
    uiPageItem* group = nullptr;
    list->FindItem(6, &group, true);
    EXPECT_EQ(Children(group->AsFolder()), c.group) << c.index << "->" << c.target;
  }
  // A title already used in the target folder: 6 and nothing moves.
  auto list = feeds();
  uiPageItem* f9 = nullptr;
  list->FindItem(9, &f9, false);
  // The clash is made by renaming 9 in place. It does no harm in the top folder, but the target 8
  // lives in the group, where 7 is already called "F7".
  f9->SetTitle("F7");
  EXPECT_EQ(list->MoveNextTo(9, 8, true), PAGE_DUPLICATE_TITLE);
  EXPECT_EQ(Children(list.get()), "6,9,10");
  // The unchanged parent shows that the title is checked before the item is unlinked, or that the
  // item is fully put back.
  EXPECT_EQ(f9->m_parentIndex, PAGE_RSSFEED_INDEX);
}

TEST(PageFolder, CountsAndPositions) {
  auto list = SmallList();
  // The first flag counts folders as well, the second goes into sub-folders. Of 6, 9, 10 at the
  // top and 7, 8 below, that gives 3 with folders, 2 without, 4 for the bookmarks of both levels
  // and 5 for everything.
  EXPECT_EQ(list->GetChildCount(true, false), 3);
  EXPECT_EQ(list->GetChildCount(false, false), 2);
  EXPECT_EQ(list->GetChildCount(false, true), 4);
  EXPECT_EQ(list->GetChildCount(true, true), 5);
  EXPECT_EQ(list->CountFolders(), 1);
  // Positions start at 0 and run over the direct children that the flag admits: skipping folders
  // shifts 9 from position 1 to 0. A position before the start or past the end yields -1.
  struct Case { int position; bool folders; int32_t index; } cases[] = {
      {0, false, 9}, {1, false, 10}, {2, false, -1}, {0, true, 6}, {2, true, 10}, {3, true, -1}, {-1, true, -1}};
  for (const Case& c : cases) EXPECT_EQ(list->GetChildAt(c.position, c.folders), c.index) << c.position;
  EXPECT_EQ(list->RemoveAllChildren(), PAGE_OK);
  // An emptied folder goes back to a null m_children, the same state as a newly constructed one,
  // so code that tests for null sees no difference.
  EXPECT_EQ(list->m_children, nullptr);
  EXPECT_EQ(list->GetChildCount(true, true), 0);
}

TEST(PageItem, TextFields) {
  // White space is trimmed at both ends and kept inside, so "\tx y " is stored as "x y". Text with
  // nothing left after trimming is refused, yet it still clears the old value.
  struct Case { const char* text; int result; const char* stored; } cases[] = {
      {"  Title\r\n", PAGE_OK, "Title"}, {"\tx y ", PAGE_OK, "x y"}, {"   ", PAGE_BAD_ARGUMENT, nullptr},
      {"", PAGE_BAD_ARGUMENT, nullptr},
  };
  for (const Case& c : cases) {
    uiPageItem item(PAGEITEM_TYPE_BOOKMARK);
    // Both fields get a value first; without it a null afterwards would not show whether the
    // refused text cleared them.
    item.SetTitle("old");
    item.SetUrl("old");
    EXPECT_EQ(item.SetTitle(c.text), c.result) << c.text;
    EXPECT_EQ(item.SetUrl(c.text), c.result) << c.text;
    EXPECT_STREQ(item.m_title, c.stored);
    EXPECT_STREQ(item.m_url, c.stored);
  }
  uiPageItem item(PAGEITEM_TYPE_BOOKMARK);
  item.SetTitle("kept");
  // Null differs from empty text: it is refused as well but leaves the stored title alone.
  EXPECT_EQ(item.SetTitle(nullptr), PAGE_BAD_ARGUMENT);
  EXPECT_STREQ(item.m_title, "kept");

  char buffer[8];
  // The filler makes writes past the title visible: after copying the four characters of "kept",
  // the fifth byte must still be '#'.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(item.CopyTitle(buffer, 4), PAGE_OK);
  EXPECT_EQ(std::string(buffer, 5), "kept#");  // no terminating zero
  // The size is that of the bare text: 4 is enough for "kept", while 3 is refused rather than
  // filled with a shortened title.
  EXPECT_EQ(item.CopyTitle(buffer, 3), PAGE_BAD_ARGUMENT);
  EXPECT_EQ(item.CopyTitle(nullptr, 8), PAGE_BAD_ARGUMENT);
  EXPECT_EQ(item.CopyUrl(buffer, 8), PAGE_EMPTY);
}

TEST(PageItem, UserInfo) {
  // An excepted login succeeds but keeps neither user name nor password, even when both are
  // passed. An empty name or password is refused and also wipes what was stored before.
  struct Case { const char* user; const char* password; uint8_t excepted; int result; const char* storedUser; } cases[] = {
      {"me", "pw", 0, PAGE_OK, "me"},          {"me", "pw", 1, PAGE_OK, nullptr},
      {"me", "", 0, PAGE_BAD_ARGUMENT, nullptr}, {"", "pw", 0, PAGE_BAD_ARGUMENT, nullptr},
  };
  for (const Case& c : cases) {
    uiPageUserInfo login;
    login.SetUserInfo("old", "old", 0);
    EXPECT_EQ(login.SetUserInfo(c.user, c.password, c.excepted), c.result);
    EXPECT_STREQ(login.m_userName, c.storedUser);
    // User name and password are stored or dropped together; a login never ends up here with just
    // one of them.
    EXPECT_EQ(login.m_password == nullptr, c.storedUser == nullptr);
    EXPECT_EQ(login.m_excepted, c.excepted);
  }
  uiPageUserInfo login;
  login.SetUserInfo("me", "pw", 0);
  // As with titles, a null user name is refused without touching the stored login, while an empty
  // one clears it.
  EXPECT_EQ(login.SetUserInfo(nullptr, "x", 0), PAGE_BAD_ARGUMENT);
  EXPECT_STREQ(login.m_userName, "me");
  uiPageItem bookmark(PAGEITEM_TYPE_BOOKMARK);
  EXPECT_EQ(bookmark.SetUserInfo("a", "b", 0), PAGE_BAD_ARGUMENT);
}

TEST(PageItem, Flags) {
  char text[uiPageItem::kFlagTextMax];
  // Bit 1 is protected, 2 locked and 4 hidden, and the names are joined in that order, so 5 gives
  // "_PROTECTED__HIDDEN_". Bits outside these are ignored: 8 alone reads as "_NONE_".
  struct Case { uint32_t flags; const char* text; } formats[] = {
      {0, "_NONE_"}, {1, "_PROTECTED_"}, {3, "_PROTECTED__LOCKED_"}, {5, "_PROTECTED__HIDDEN_"},
      {7, "_PROTECTED__LOCKED__HIDDEN_"}, {8, "_NONE_"}};
  for (const Case& c : formats) EXPECT_STREQ(uiPageItem::FormatFlags(c.flags, text), c.text);
  // Parsing looks for each name anywhere in the text, in any order: "_HIDDEN__LOCKED_" gives 4 + 2
  // = 6. Case and the surrounding underscores matter, so "protected" sets nothing.
  struct Parse { const char* text; uint32_t flags; } parses[] = {
      {"", 0}, {"_NONE_", 0}, {"_HIDDEN__LOCKED_", 6}, {"x_PROTECTED_y", 1}, {"_LOCKED_", 2}, {"protected", 0}};
  for (const Parse& c : parses) EXPECT_EQ(uiPageItem::ParseFlags(c.text), c.flags) << c.text;
  EXPECT_EQ(uiPageItem::ParseFlags(nullptr), 0u);
}

TEST(PageTree, SkeletonAndIndices) {
  ScopedRoot root;
  uiPageTree tree;
  tree.BuildRoots();
  EXPECT_EQ(Children(tree.Root()), "1,2,3,4,5");
  const char* titles[] = {"PageStorage_Root", "Bookmark", "Scrap", "History", "PageUserInfo", "RssFeed"};
  const uint32_t kinds[] = {7, 2, 3, 4, 6, 5};
  // List(0) is the root itself. Kinds are not the INDEX values: list 4 has kind 6 and list 5 has
  // kind 5. Property 3 means protected and locked.
  for (int i = 0; i <= 5; ++i) {
    uiPageFolder* folder = tree.List(i);
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->m_title, titles[i]);
    EXPECT_EQ(folder->m_listKind, kinds[i]);
    EXPECT_EQ(folder->m_property, 3u);
    EXPECT_EQ(tree.ListKindOf(i), kinds[i]);
  }
  EXPECT_EQ(tree.NextFreeIndex(), 6);
  uiPageFolder* group = Folder(6, "G");
  tree.List(PAGE_SCRAP_INDEX)->InsertChild(group, true, true);
  group->InsertChild(Item(PAGEITEM_TYPE_SCRAP, 7, "s", "http://s"), true, true);
  tree.List(PAGE_HISTORY_INDEX)->InsertChild(Item(PAGEITEM_TYPE_HISTORY, 9, "h", "http://h"), false, false);
  // The lowest unused INDEX of the whole tree is handed out, not the highest plus one. With 1 to 7
  // and 9 taken, including 7 inside the group, the gap at 8 comes first; once 8 is filled, the
  // answer is 10.
  EXPECT_EQ(tree.NextFreeIndex(), 8);
  EXPECT_EQ(tree.ListKindOf(6), PAGE_LIST_SCRAP);
  EXPECT_EQ(tree.ListKindOf(7), 0u);  // no folder
  EXPECT_EQ(tree.ListKindOf(99), 0u);
  tree.List(PAGE_BOOKMARK_INDEX)->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 8, "b", "http://b"), true, true);
  EXPECT_EQ(tree.NextFreeIndex(), 10);
}

}  // namespace
