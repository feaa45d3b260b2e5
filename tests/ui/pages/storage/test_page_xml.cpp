// The list-file form: element texts byte for byte, reading whole files,
// writing lists through a file object.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "middleware/services/mwFile.h"
#include "tests/ui/pages/storage/page_capture_file.h"
#include "tests/ui/pages/storage/page_test_util.h"
#include "tests/common/testhost/testhost.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageXml.h"

using namespace pagetest;

using pagetest::CaptureFile;

namespace {

// Checks the XML text of page lists in both directions: items built in memory are written and
// compared byte for byte with expected text, and text is read into an empty list whose children
// and fields are then inspected. The text builders here and the login builder from the test
// utilities supply both the expected output and the input for reading, so a change to the element
// form shows up in both directions. Small helpers wrap the item, reader and writer calls, and a
// capture file stands in for a disk file where the sequence of writes matters. Tests that seal
// passwords or open real files first set up a device root of their own.
std::string Bookmark(int index, int parent, const std::string& title, const std::string& url,
                     const std::string& property = "_NONE_", const std::string& date = "0", int key = 0,
                     const std::string& type = "BOOKMARK") {
  return "<PAGEITEM>\n\t<TYPE>" + type + "</TYPE>\n\t<INDEX>" + std::to_string(index) + "</INDEX>\n\t<PARENTINDEX>" +
         std::to_string(parent) + "</PARENTINDEX>\n\t<TITLE>" + title + "</TITLE>\n\t<URL>" + url +
         "</URL>\n\t<PROPERTY>" + property + "</PROPERTY>\n\t<DATE>" + date + "</DATE>\n\t<STOKEY>" +
         std::to_string(key) + "</STOKEY>\n</PAGEITEM>\n";
}

// A folder element has the same order of fields as an item element but no URL line, and its type
// text is fixed.
std::string Box(int index, int parent, const std::string& title, const std::string& property = "_NONE_",
                const std::string& date = "0", int key = 0) {
  return "<PAGEITEM>\n\t<TYPE>PAGE_BOX</TYPE>\n\t<INDEX>" + std::to_string(index) + "</INDEX>\n\t<PARENTINDEX>" +
         std::to_string(parent) + "</PARENTINDEX>\n\t<TITLE>" + title + "</TITLE>\n\t<PROPERTY>" + property +
         "</PROPERTY>\n\t<DATE>" + date + "</DATE>\n\t<STOKEY>" + std::to_string(key) + "</STOKEY>\n</PAGEITEM>\n";
}

// Also checks for each text produced that GetXmlLength gives the length without the closing zero.
// ToXml allocates the text, so it is copied and then released with fw_Free. A refused item gives
// "(none)", which equals no element text.
std::string Text(const uiPageItem& item) {
  char* text = nullptr;
  if (item.ToXml(&text) != PAGE_OK) return "(none)";
  std::string s = text;
  fw_Free(text);
  EXPECT_EQ(item.GetXmlLength(), static_cast<int>(s.size()));
  return s;
}

// The result is handed back unchecked, because many inputs are meant to end in PAGE_BROKEN_FILE
// while still leaving good items in the list. The length excludes the closing zero.
int Read(uiPageFolder* list, const std::string& text) {
  return ui_PageXml_ReadItems(list, text.c_str(), static_cast<int>(text.size()));
}

// A caller that needs to look at the single writes passes its own capture file; otherwise a local
// one is dropped after its content is copied. Success is expected here, so tests of failing writes
// call the writers directly.
std::string Write(uiPageFolder* list, bool feeds = false, CaptureFile* into = nullptr) {
  CaptureFile local;
  CaptureFile* file = into ? into : &local;
  int r = feeds ? ui_PageXml_WriteFeeds(list, file) : ui_PageXml_WriteList(list, file);
  EXPECT_EQ(r, PAGE_OK);
  return file->Content();
}

TEST(PageXml, ElementTexts) {
  std::unique_ptr<uiPageItem> bookmark(Item(PAGEITEM_TYPE_BOOKMARK, 7, "Site", "http://site/", 1700000000));
  bookmark->m_parentIndex = 1;
  // The property is a set of bits written as joined names: 5 is 1 + 4 and gives _PROTECTED_
  // followed by _HIDDEN_, while the folder below with 3, or 1 + 2, gives _PROTECTED_ followed by
  // _LOCKED_.
  bookmark->m_property = 5;
  bookmark->m_storageKey = -3;
  EXPECT_EQ(Text(*bookmark), Bookmark(7, 1, "Site", "http://site/", "_PROTECTED__HIDDEN_", "1700000000", -3));

  // Type 9 has no name, yet the element is still written, with an empty TYPE. These items are not
  // put into a folder, so their parent index is still -1.
  const struct { uint32_t type; const char* text; } types[] = {
      {PAGEITEM_TYPE_SCRAP, "SCRAP"}, {PAGEITEM_TYPE_HISTORY, "HISTORY"}, {PAGEITEM_TYPE_FEED, "FEED"}, {9, ""}};
  for (const auto& t : types) {
    std::unique_ptr<uiPageItem> item(Item(t.type, 6, "T", "u"));
    EXPECT_EQ(Text(*item), Bookmark(6, -1, "T", "u", "_NONE_", "0", 0, t.text));
  }
  std::unique_ptr<uiPageFolder> box(Folder(8, "Box"));
  box->m_parentIndex = 5;
  box->m_property = 3;
  box->m_date = 5;
  box->m_storageKey = 9;
  EXPECT_EQ(Text(*box), Box(8, 5, "Box", "_PROTECTED__LOCKED_", "5", 9));

  // A password is written sealed under the key of the device root in use.
  ScopedRoot root;
  uiPageUserInfo login;
  login.m_index = 6;
  login.m_parentIndex = 4;
  login.SetTitle("Bank");
  login.SetUrl("https://bank/login");
  login.SetUserInfo("me", "secret", 0);
  // The sealed text cannot be compared with a fixed string, so the test first makes sure that the
  // plain password is absent, then undoes the sealing and compares the whole element.
  const std::string sealed = Text(login);
  EXPECT_EQ(sealed.find("secret"), std::string::npos);
  EXPECT_EQ(Unsealed(sealed), Login(6, "Bank", "https://bank/login", "me", "secret", 0));
  // With user name and password empty there is nothing to seal, so this text is compared directly.
  // The last argument, 1, marks the login as excepted and must appear in the element.
  login.SetUserInfo("", "", 1);
  EXPECT_EQ(Text(login), Login(6, "Bank", "https://bank/login", "", "", 1));
  login.m_type = PAGEITEM_TYPE_FEED;  // a login answers no feed text
  EXPECT_NE(Text(login).find("<TYPE></TYPE>"), std::string::npos);

  // Texts that the element needs: none without them.
  std::unique_ptr<uiPageItem> noUrl(Item(PAGEITEM_TYPE_BOOKMARK, 6, "T", nullptr));
  // The pointer starts with a value other than null so that the check below proves ToXml clears it
  // on failure. It is not dereferenced or freed.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(noUrl->ToXml(&out), PAGE_EMPTY);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(noUrl->GetXmlLength(), 0);
  EXPECT_EQ(noUrl->ToXml(nullptr), PAGE_BAD_ARGUMENT);
  uiPageFolder untitled;
  EXPECT_EQ(untitled.ToXml(&out), PAGE_EMPTY);
}

TEST(PageXml, FindHelpers) {
  // Byte positions used below: the B start tag is at 10 to 12, "two" at 13 to 15, its end tag at
  // 16 to 19, and the unclosed C starts at 20. The text has 27 bytes without the closing zero.
  const char text[] = "<A>one</A><B>two</B><C>open";
  int n = 99;
  // The result points into the searched text and has no zero of its own at the end of the element,
  // so the length in n is needed to cut out "two".
  const char* a = ui_PageXml_FindElement(text, sizeof text - 1, "B", &n);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a, n), "two");
  n = 99;
  EXPECT_EQ(ui_PageXml_FindElement(text, sizeof text - 1, "D", &n), nullptr);
  EXPECT_EQ(n, 99);  // no start tag: untouched
  EXPECT_EQ(ui_PageXml_FindElement(text, sizeof text - 1, "C", &n), nullptr);
  // A start tag without its end tag is told apart from a missing element by the length: both
  // answer null, but here n becomes -1.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(ui_PageXml_FindElement(text, 12, "B", &n), nullptr);  // end tag beyond the range
  EXPECT_EQ(n, -1);

  // A match must lie wholly inside the given length: "two" starts at 13 and needs 3 bytes, so 16
  // finds it and 15 does not. A pattern may fill the range exactly, as "<A>" does with 3, and an
  // empty pattern matches nothing.
  struct Case { const char* pattern; int length; int at; } cases[] = {
      {"two", 27, 13}, {"two", 16, 13}, {"two", 15, -1}, {"", 27, -1}, {"zzz", 27, -1}, {"<A>", 3, 0}};
  for (const Case& c : cases) {
    const char* p = ui_PageXml_FindBytes(text, c.pattern, c.length);
    EXPECT_EQ(p ? static_cast<int>(p - text) : -1, c.at) << c.pattern << " " << c.length;
  }
}

TEST(PageXml, WriteListOrderAndForm) {
  // Bookmark list: loose 9, folder 6 (7, sub-folder 11 with 12, 8), loose 10, folder 13.
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 9, "Nine", "http://9"), true, true);
  // Folders are inserted first and filled afterwards, so the raw pointer must stay valid once the
  // parent has it. Parent indexes are not set by hand; the expected texts show the index of the
  // folder each item was put into.
  uiPageFolder* six = Folder(6, "Six");
  list->InsertChild(six, true, true);
  six->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 7, "Seven", "http://7"), true, true);
  uiPageFolder* deep = Folder(11, "Deep");
  six->InsertChild(deep, true, true);
  deep->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 12, "Twelve", "http://12"), true, true);
  six->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 8, "Eight", "http://8"), true, true);
  list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 10, "Ten", "http://10"), true, true);
  list->InsertChild(Folder(13, "Thirteen"), true, true);

  // WriteList puts folders first, each followed by its own items, and loose items last, so 9 moves
  // behind 13 although it was inserted first. Folder 11 and its item 12 lie one level too deep and
  // are left out.
  const std::string golden = Box(6, 1, "Six") + Bookmark(7, 6, "Seven", "http://7") + Bookmark(8, 6, "Eight", "http://8") +
                             Box(13, 1, "Thirteen") + Bookmark(9, 1, "Nine", "http://9") + Bookmark(10, 1, "Ten", "http://10");
  EXPECT_EQ(Write(list.get()), golden);
  // The feed order: the children as they lie, each folder with its items.
  const std::string feeds = Bookmark(9, 1, "Nine", "http://9") + Box(6, 1, "Six") + Bookmark(7, 6, "Seven", "http://7") +
                            Bookmark(8, 6, "Eight", "http://8") + Bookmark(10, 1, "Ten", "http://10") + Box(13, 1, "Thirteen");
  // The feed writer keeps 9 in front of folder 6, since it does not gather the folders first. It
  // leaves out the nested folder as well.
  EXPECT_EQ(Write(list.get(), true), feeds);
  EXPECT_EQ(golden.find('\r'), std::string::npos);

  // Read back, write again: the same bytes (the folder below a folder is gone).
  std::unique_ptr<uiPageFolder> again(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  EXPECT_EQ(Read(again.get(), golden), PAGE_OK);
  EXPECT_EQ(Write(again.get()), golden);
}

TEST(PageXml, BufferingInvisible) {
  // Loose items needing more than twice the buffer, then one longer than it.
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    // The letter changes with each item and the number ends the URL, so a piece that is lost,
    // repeated or out of order at a buffer boundary changes the result.
    std::string url = "http://host/" + std::string(200, static_cast<char>('a' + i % 26)) + std::to_string(i);
    list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 6 + i, ("t" + std::to_string(i)).c_str(), url.c_str()), true, true);
    expected += Bookmark(6 + i, 1, "t" + std::to_string(i), url);
  }
  std::string huge = "http://big/" + std::string(40000, 'x');
  // This URL alone has 40011 characters, more than the buffer can hold. The short item after it
  // proves that buffering goes on correctly once an oversized element has been written.
  list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 400, "big", huge.c_str()), true, true);
  expected += Bookmark(400, 1, "big", huge);
  list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 401, "after", "http://after"), true, true);
  expected += Bookmark(401, 1, "after", "http://after");

  CaptureFile file;
  EXPECT_EQ(Write(list.get(), false, &file), expected);
  ASSERT_GE(file.writes.size(), 4u);
  for (const auto& w : file.writes) {
    // A write larger than the buffer is allowed just for the oversized element, and it must hold
    // that element alone: what was buffered before it has to go out first, or the order in the
    // file would change.
    if (w.size() > static_cast<size_t>(kPageXmlBufferSize)) {
      EXPECT_EQ(w, Bookmark(400, 1, "big", huge));
    }
  }
  EXPECT_LT(file.writes.size(), 10u);  // a few buffered writes, not one per item

  // Every write is checked: a failure anywhere answers 9.
  for (int failAt : {0, 1, 2}) {
    // A fresh file for each failure point keeps the count of writes from carrying over. The list
    // needs at least four writes, as asserted above, so each of the three points comes before the
    // end of the output.
    CaptureFile failing;
    failing.failFrom = failAt;
    EXPECT_EQ(ui_PageXml_WriteList(list.get(), &failing), PAGE_FILE_FAILED) << failAt;
    EXPECT_EQ(ui_PageXml_WriteFeeds(list.get(), &failing), PAGE_FILE_FAILED) << failAt;
  }
}

TEST(PageXml, ReadCases) {
  // The rule behind the table: a broken or dropped element costs itself and items that depend on
  // it, the rest is kept, and the result still reports PAGE_BROKEN_FILE. A parent must come
  // earlier in the text, so item 7 naming folder 6 is dropped when that folder follows it.
  // Duplicates are judged by title for bookmarks and by URL for logins, with the later one
  // winning, while history keeps both. A repeated index keeps both items but counts as damage.
  struct Case {
    const char* name;
    int32_t listIndex;
    // Several inputs are cut at fixed positions of the element form. The start tag is 10 bytes
    // long, so substr(10) removes exactly that tag. Position 18 is the first letter of the type,
    // so replacing it turns PAGE_BOX into QAGE_BOX. The first 40 bytes end inside the INDEX start
    // tag. Changing the layout in the builders moves these positions.
    std::string text;
    int result;
    // Indexes of the direct children in list order, joined by commas. Items inside a folder do not
    // show: in the case where folder 6 holds a 7 and a 6, the expected text is still "6,7".
    const char* children;  // of the list
  } cases[] = {
      {"empty", 1, "", PAGE_OK, ""},
      {"no elements", 1, "garbage", PAGE_BROKEN_FILE, ""},
      {"missing end tag", 1, Bookmark(6, 1, "a", "u").substr(0, 40), PAGE_BROKEN_FILE, ""},
      {"end tag missing after good ones", 1, Bookmark(6, 1, "a", "u") + "<PAGEITEM>\n", PAGE_BROKEN_FILE, "6"},
      {"unknown type passed over", 1, Bookmark(6, 1, "a", "u", "_NONE_", "0", 0, "WIDGET") + Bookmark(7, 1, "b", "v"), PAGE_BROKEN_FILE, "7"},
      {"type by prefix", 1, Bookmark(6, 1, "a", "u", "_NONE_", "0", 0, "BOOKMARKED"), PAGE_OK, "6"},
      {"index below 6 costs that element", 1, Bookmark(5, 1, "a", "u") + Bookmark(7, 1, "b", "v"), PAGE_BROKEN_FILE, "7"},
      {"negative parent", 1, Bookmark(6, -1, "a", "u") + Bookmark(7, 1, "b", "v"), PAGE_BROKEN_FILE, "7"},
      {"empty property", 1, Bookmark(6, 1, "a", "u", "") + Bookmark(7, 1, "b", "v"), PAGE_BROKEN_FILE, "7"},
      {"no type tags", 1, "<PAGEITEM><INDEX>6</INDEX></PAGEITEM>" + Bookmark(7, 1, "b", "v"), PAGE_BROKEN_FILE, "7"},
      {"history keeps both of one index", 3,
       Bookmark(6, 3, "a", "u", "_NONE_", "0", 0, "HISTORY") + Bookmark(6, 3, "b", "v", "_NONE_", "0", 0, "HISTORY"), PAGE_BROKEN_FILE, "6,6"},
      {"history keeps equal urls", 3,
       Bookmark(6, 3, "a", "u", "_NONE_", "0", 0, "HISTORY") + Bookmark(7, 3, "a", "u", "_NONE_", "0", 0, "HISTORY"), PAGE_OK, "6,7"},
      {"later bookmark of one title wins", 1, Bookmark(6, 1, "a", "u") + Bookmark(7, 1, "a", "v"), PAGE_BROKEN_FILE, "7"},
      {"parent later in the file: dropped", 1, Bookmark(7, 6, "a", "u") + Box(6, 1, "F"), PAGE_BROKEN_FILE, "6"},
      {"parent is a bookmark: dropped", 1, Bookmark(6, 1, "a", "u") + Bookmark(7, 6, "b", "v"), PAGE_BROKEN_FILE, "6"},
      {"an INDEX used in another folder: both kept", 1,
       Box(6, 1, "F") + Bookmark(7, 6, "a", "u") + Bookmark(7, 1, "b", "v") + Bookmark(6, 6, "c", "w"), PAGE_BROKEN_FILE, "6,7"},
      {"an INDEX used twice in one folder: both kept", 1, Bookmark(6, 1, "a", "u") + Bookmark(6, 1, "b", "v"), PAGE_BROKEN_FILE,
       "6,6"},
      {"damaged start tag", 1, Bookmark(6, 1, "a", "u") + "<PAGEITEN>" + Bookmark(7, 1, "b", "v").substr(10) + Bookmark(8, 1, "c", "w"),
       PAGE_BROKEN_FILE, "6,8"},
      {"damaged end tag", 1, Bookmark(6, 1, "a", "u").replace(Bookmark(6, 1, "a", "u").find("</PAGEITEM>"), 3, "<xP") +
       Bookmark(7, 1, "b", "v"), PAGE_BROKEN_FILE, "7"},
      {"damaged folder type drops its children: damaged", 1, Box(6, 1, "F").replace(18, 1, "Q") + Bookmark(7, 6, "b", "v") +
       Bookmark(8, 1, "c", "w"), PAGE_BROKEN_FILE, "8"},
      {"bytes after the last item", 1, Bookmark(6, 1, "a", "u") + "x", PAGE_BROKEN_FILE, "6"},
      {"blank lines between items", 1, Bookmark(6, 1, "a", "u") + "\r\n \t\n" + Bookmark(7, 1, "b", "v"), PAGE_OK, "6,7"},
      {"logins replaced by url", 4, Login(6, "a", "u", "x", "y", 0) + Login(7, "a", "u", "p", "q", 0), PAGE_BROKEN_FILE, "7"},
      {"logins of one title kept", 4, Login(6, "a", "u", "x", "y", 0) + Login(7, "a", "v", "p", "q", 0), PAGE_OK, "6,7"},
  };
  for (const Case& c : cases) {
    // The list kind is the same for each case, so the different handling of duplicates comes from
    // the list index and the element types.
    std::unique_ptr<uiPageFolder> list(Folder(c.listIndex, "List", PAGE_LIST_BOOKMARK));
    EXPECT_EQ(Read(list.get(), c.text), c.result) << c.name;
    EXPECT_EQ(Children(list.get()), c.children) << c.name;
  }
}

TEST(PageXml, FieldsReadBack) {
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_RSSFEED_INDEX, "RssFeed", PAGE_LIST_FEED));
  // The group names 5, the index of the feed list, as its parent, and the feed names the group.
  // The spaces around " Feed " are there to be trimmed, and the date is above 2147483647, the
  // largest signed 32-bit value.
  std::string text = Box(6, 5, "Group", "_HIDDEN_", "5", 9) +
                     Bookmark(7, 6, " Feed ", "http://f", "_LOCKED_", "4000000000", 12, "FEED");
  ASSERT_EQ(Read(list.get(), text), PAGE_OK);
  uiPageItem* box = nullptr;
  uiPageItem* feed = nullptr;
  ASSERT_EQ(list->FindItem(6, &box, true), PAGE_OK);
  // Item 7 lies inside folder 6, not directly in the list, and is found with true as the last
  // argument. The logins further down are direct children and are found with false.
  ASSERT_EQ(list->FindItem(7, &feed, true), PAGE_OK);
  EXPECT_EQ(box->m_date, 5u);
  EXPECT_EQ(box->m_storageKey, 9);
  EXPECT_EQ(box->m_property, 4u);
  // The element text holds no list kind, so a folder that is read takes it from the list it is
  // read into.
  EXPECT_EQ(static_cast<uiPageFolder*>(box)->m_listKind, PAGE_LIST_FEED);
  EXPECT_EQ(feed->m_type, PAGEITEM_TYPE_FEED);
  EXPECT_STREQ(feed->m_title, "Feed");
  EXPECT_EQ(feed->m_date, 4000000000u);  // unsigned
  EXPECT_EQ(feed->m_storageKey, 12);
  EXPECT_EQ(feed->m_property, 2u);

  // Writing the logins further down seals the password of login 8 under this root's key, and
  // Unsealed has to open it again, so the root must outlive both steps.
  ScopedRoot root;
  std::unique_ptr<uiPageFolder> logins(Folder(PAGE_USERINFO_INDEX, "PageUserInfo", PAGE_LIST_USERINFO));
  ASSERT_EQ(Read(logins.get(), Login(6, "a", "u", "", "", 1) + Login(7, "b", "v", "me", "", 0) +
                                   Login(8, "c", "w", "me", "pw", 0)), PAGE_OK);
  // A login with a user name but an empty password loses the name: 7 is read with "me" and no
  // password and ends with a null user name, just like the excepted 6. Writing the list again
  // therefore gives both fields empty for 7.
  const struct { int32_t index; uint8_t excepted; const char* user; } expect[] = {
      {6, 1, nullptr}, {7, 0, nullptr}, {8, 0, "me"}};
  for (const auto& e : expect) {
    uiPageItem* item = nullptr;
    ASSERT_EQ(logins->FindItem(e.index, &item, false), PAGE_OK);
    auto* login = static_cast<uiPageUserInfo*>(item);
    EXPECT_EQ(login->m_excepted, e.excepted);
    EXPECT_STREQ(login->m_userName, e.user);
  }
  EXPECT_EQ(Unsealed(Write(logins.get())),
            Login(6, "a", "u", "", "", 1) + Login(7, "b", "v", "", "", 0) + Login(8, "c", "w", "me", "pw", 0));
}

TEST(PageXml, TextsCannotBreakTheFile) {
  // Each of these would cut, break or rewrite the element if it went out raw.
  const char* titles[] = {"a </TITLE> & b", "x</PAGEITEM><PAGEITEM>y", "t<URL>x</URL>", "ends in <", "&amp; literal",
                          "line\nbreak"};
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  for (int i = 0; i < 6; ++i) {
    list->InsertChild(Item(PAGEITEM_TYPE_BOOKMARK, 6 + i, titles[i], ("http://h/?a=1&b=" + std::to_string(i)).c_str()), true,
                      true);
  }
  // Just the "<" needs replacing to keep a title from forming a tag; ">" stays as it is. A line
  // break is turned into a space.
  std::string first = Write(list.get());
  // A plain "&" stays as it is; only one that would read back as an entity
  // is written "&amp;".
  EXPECT_NE(first.find("<TITLE>a &lt;/TITLE> & b</TITLE>"), std::string::npos);
  // The title "&amp; literal" would read back as "& literal" if written unchanged, so its "&"
  // becomes "&amp;". In the URL, "&b=0" forms no entity and keeps its plain "&".
  EXPECT_NE(first.find("<TITLE>&amp;amp; literal</TITLE>"), std::string::npos);
  EXPECT_NE(first.find("<URL>http://h/?a=1&b=0</URL>"), std::string::npos);
  EXPECT_EQ(first.find("line\nbreak"), std::string::npos);
  std::unique_ptr<uiPageFolder> back(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  ASSERT_EQ(Read(back.get(), first), PAGE_OK);
  // This stops the test if an item is missing, because the loop below uses the found pointers
  // without checking the result of FindItem.
  ASSERT_EQ(Children(back.get()), "6,7,8,9,10,11");
  for (int i = 0; i < 6; ++i) {
    uiPageItem* item = nullptr;
    back->FindItem(6 + i, &item, false);
    // Item 11 is the one text that does not come back as it was: its line break was already a
    // space in the file. The second write still gives the same bytes, since the space is now part
    // of the title.
    std::string expected = i == 5 ? "line break" : titles[i];
    EXPECT_EQ(item->m_title, expected);
    EXPECT_EQ(item->m_url, "http://h/?a=1&b=" + std::to_string(i));
  }
  EXPECT_EQ(Write(back.get()), first);
}

TEST(PageXml, FilesThatEscapedEveryAmpersandStillRead) {
  // Files written before plain "&" was kept hold "&amp;" for every "&".
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  // Entities are decoded once: "&amp;lt;" becomes the text "&lt;" and must not go on to become
  // "<".
  ASSERT_EQ(Read(list.get(), Bookmark(6, 1, "Q &amp; A", "http://h/?a=1&amp;b=2") + Bookmark(7, 1, "&amp;lt;", "u")), PAGE_OK);
  uiPageItem* item = nullptr;
  ASSERT_EQ(list->FindItem(6, &item, false), PAGE_OK);
  EXPECT_EQ(item->m_title, std::string("Q & A"));
  EXPECT_EQ(item->m_url, std::string("http://h/?a=1&b=2"));
  ASSERT_EQ(list->FindItem(7, &item, false), PAGE_OK);
  EXPECT_EQ(item->m_title, std::string("&lt;"));
  // The old form is not kept on writing: "Q &amp; A" goes out as "Q & A". The title "&lt;" would
  // be read as an entity, so its "&" is escaped again and item 7 returns to its old bytes.
  EXPECT_EQ(Write(list.get()), Bookmark(6, 1, "Q & A", "http://h/?a=1&b=2") + Bookmark(7, 1, "&amp;lt;", "u"));
}

TEST(PageXml, ElementsStayInTheirOwnItem) {
  // The first item lacks DATE: it is broken, and does not borrow the second's.
  std::string first = Bookmark(6, 1, "a", "u");
  // Removes the whole DATE line with its tab and line end, 16 bytes, and leaves the other fields
  // in place.
  first.erase(first.find("\t<DATE>"), std::strlen("\t<DATE>0</DATE>\n"));
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK));
  // The second item's date of 77 is the next DATE in the text, which a search running past the
  // first item's end tag would find. Item 6 must be dropped instead.
  EXPECT_EQ(Read(list.get(), first + Bookmark(7, 1, "b", "v", "_NONE_", "77")), PAGE_BROKEN_FILE);
  EXPECT_EQ(Children(list.get()), "7");
}

TEST(PageXml, RealFileRoundTrip) {
  ScopedRoot root;
  std::unique_ptr<uiPageFolder> list(Folder(PAGE_SCRAP_INDEX, "Scrap", PAGE_LIST_SCRAP));
  uiPageFolder* folder = Folder(6, "Saved");
  list->InsertChild(folder, true, true);
  folder->InsertChild(Item(PAGEITEM_TYPE_SCRAP, 7, "Page", "file://page.html", 42), true, true);
  list->InsertChild(Item(PAGEITEM_TYPE_SCRAP, 8, "Other", "file://other.html", 43), true, true);
  const std::string golden = Box(6, 2, "Saved") + Bookmark(7, 6, "Page", "file://page.html", "_NONE_", "42", 0, "SCRAP") +
                             Bookmark(8, 2, "Other", "file://other.html", "_NONE_", "43", 0, "SCRAP");
  // The returned path is not used: the call is here for its effect on the program folder, ahead of
  // the open below.
  ProgramFile("scrap.xml");
  mwFile* file = new mwFile();
  file->AddRef();
  // A set top bit in the result means failure, so the test masks that bit instead of comparing
  // with one success code.
  ASSERT_EQ(file->Open("/scrap.xml", "wb") & 0x80000000u, 0u);
  EXPECT_EQ(ui_PageXml_WriteList(list.get(), file), PAGE_OK);
  // The file is closed before it is read back by name, so that the written bytes are complete on
  // disk. Release then gives up the reference taken by AddRef.
  file->Close();
  file->Release();
  size_t length = 0;
  // The caller owns the returned buffer and frees it with fw_Free. Its size comes from the length
  // argument, which the comparison and the reader use instead of looking for a closing zero.
  char* text = mwFile::ReadWholeFile("/scrap.xml", &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, length), golden);
  std::unique_ptr<uiPageFolder> back(Folder(PAGE_SCRAP_INDEX, "Scrap", PAGE_LIST_SCRAP));
  EXPECT_EQ(ui_PageXml_ReadItems(back.get(), text, static_cast<int>(length)), PAGE_OK);
  // The buffer is freed before the list is written again, so the last check also shows that the
  // items hold their own copies of the texts and do not point into the file's bytes.
  fw_Free(text);
  EXPECT_EQ(Write(back.get()), golden);
}

}  // namespace
