// Recent-input lists: entry rules, matching, the file format with its
// escaping, damaged files, the file name's confinement and password fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "middleware/services/mwRecentInput.h"
#include "tests/middleware/services/misc/misc_test_util.h"

using misctest::ProgramFolder;

namespace {

// Tests how values entered in fields are kept in lists, saved to one file in the program folder
// and read back. The store is a single shared instance: AddValue finds or creates a list by name
// or key, Save writes the lists that have entries, and a new store reads the file at its first
// lookup. A file name must therefore be set before a save or a load. TearDown destroys the store
// so that neither lists nor the file name carry over to the next test, and the folder member gives
// each test its own files.
class RecentInput : public ::testing::Test {
 protected:
  void SetUp() override { store = mwAutofillStore::GetInstance(); }
  void TearDown() override {
    if (mwAutofillStore* s = mwAutofillStore::PeekInstance()) s->Destroy();
  }
  // A new store over the same file, as after a restart.
  void Restart() {
    // The name is copied because the pointer belongs to the store that is destroyed on the next
    // line.
    std::string name = store->FileName() ? store->FileName() : "";
    store->Destroy();
    store = mwAutofillStore::GetInstance();
    // A store without a file name stays without one, since SetFileName refuses an empty string.
    if (!name.empty()) {
      ASSERT_EQ(store->SetFileName(name.c_str()), MW_OK);
    }
  }
  static std::vector<std::string> Entries(mwAutofillList* list) {
    std::vector<std::string> out;
    // The null check turns a missing list into an empty result, so a caller that must tell the two
    // apart has to use FindList itself.
    for (uint32_t i = 0; list && i < list->EntryCount(); ++i) out.push_back(list->EntryAt(int32_t(i)));
    return out;
  }
  std::vector<std::string> Entries(const char* name, const char* key) {
    mwAutofillList* list = nullptr;
    // The result is ignored because the pointer stays null when nothing is found. As a lookup,
    // this call can also trigger the loading of the file.
    store->FindList(name, key, &list);
    return Entries(list);
  }

  ProgramFolder folder;
  mwAutofillStore* store = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(RecentInput, EntriesAreNewestLastWithoutDuplicatesAndLimited) {
  ASSERT_EQ(store->AddValue("f", nullptr, "A"), MW_OK);
  store->AddValue("f", nullptr, "B");
  // Adding a value again moves it to the end: A, B and then A leaves B, A.
  store->AddValue("f", nullptr, "A");
  EXPECT_EQ(Entries("f", nullptr), (Strings{"B", "A"}));
  store->AddValue("f", nullptr, "A");
  EXPECT_EQ(Entries("f", nullptr), (Strings{"B", "A"}));
  EXPECT_EQ(store->AddValue("f", nullptr, ""), MW_OK);  // success, nothing added
  EXPECT_EQ(Entries("f", nullptr).size(), 2u);
  EXPECT_EQ(store->AddValue("f", nullptr, nullptr), MW_FAIL);
  EXPECT_EQ(store->AddValue(nullptr, nullptr, "x"), MW_FAIL);

  // The list holds ten entries, so the eleventh value pushes out the oldest, t0.
  for (int i = 0; i < 11; ++i) store->AddValue("other", nullptr, ("t" + std::to_string(i)).c_str());
  Strings other = Entries("other", nullptr);
  ASSERT_EQ(other.size(), 10u);
  EXPECT_EQ(other.front(), "t1");
  EXPECT_EQ(other.back(), "t10");
  // The list called "History" has a higher limit of 40. Of u0 to u44 the first five are dropped,
  // which leaves u5 in front.
  for (int i = 0; i < 45; ++i) store->AddValue("History", nullptr, ("u" + std::to_string(i)).c_str());
  Strings history = Entries("History", nullptr);
  ASSERT_EQ(history.size(), 40u);
  EXPECT_EQ(history.front(), "u5");
}

TEST_F(RecentInput, ListsMatchByNameElseByKey) {
  store->AddValue("name", nullptr, "1");   // a list with a name only
  store->AddValue(nullptr, "key", "2");    // a list with a key only
  store->AddValue("both", "bkey", "3");    // created with the name only
  // A null in the last field means that the lookup must fail. The name is tried first and the key
  // only if no name matches, so "name" with "key" gives "1" and "nope" with "key" gives "2". Case
  // counts in names, and "bkey" finds nothing because a list created with a name does not keep the
  // key.
  struct Case {
    const char* name;
    const char* key;
    const char* first;
  } cases[] = {
      {"name", nullptr, "1"}, {"name", "key", "1"}, {"nope", "key", "2"}, {nullptr, "key", "2"},
      {"both", nullptr, "3"}, {nullptr, "bkey", nullptr}, {"Name", nullptr, nullptr}, {"x", "y", nullptr},
  };
  for (const Case& c : cases) {
    mwAutofillList* list = nullptr;
    fwResult r = store->FindList(c.name, c.key, &list);
    if (c.first) {
      EXPECT_EQ(r, MW_OK) << (c.name ? c.name : "-") << "/" << (c.key ? c.key : "-");
      ASSERT_TRUE(list);
      EXPECT_STREQ(list->EntryAt(0), c.first);
    } else {
      EXPECT_EQ(r, MW_FAIL);
      EXPECT_EQ(list, nullptr);
    }
  }
  mwAutofillList* list = nullptr;
  EXPECT_EQ(store->FindList(nullptr, nullptr, &list), MW_FAIL);
  EXPECT_EQ(store->FindList("name", nullptr, nullptr), MW_FAIL);

  EXPECT_EQ(store->RemoveValue("name", nullptr, "1"), MW_OK);
  // The first removal took the value out, so the second finds nothing and fails.
  EXPECT_EQ(store->RemoveValue("name", nullptr, "1"), MW_FAIL);
  EXPECT_EQ(store->RemoveValue(nullptr, nullptr, "1"), MW_FAIL);
  EXPECT_EQ(store->ClearList(nullptr, "key"), MW_OK);
  EXPECT_TRUE(Entries(nullptr, "key").empty());
  EXPECT_EQ(store->ClearList("none", nullptr), MW_FAIL);
  store->FindList("both", nullptr, &list);
  EXPECT_EQ(store->ClearListValues(list), MW_OK);
  // Clearing removes the entries but keeps the list itself, so the pointer stays usable.
  EXPECT_EQ(list->EntryCount(), 0u);
  EXPECT_EQ(store->ClearListValues(nullptr), MW_FAIL);

  // The walk over all lists.
  std::vector<mwAutofillList*> seen;
  // The step that runs past the last list fails and sets the pointer to null, which ends the loop.
  for (fwResult r = store->GetFirstList(&list); r == MW_OK; r = store->GetNextList(&list)) seen.push_back(list);
  // The emptied lists still count: "name", the one with "key", and "both".
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(list, nullptr);
}

TEST_F(RecentInput, CollectMatchesAndNames) {
  for (const char* t : {"apple pie", "apple", "Apple", "grape"}) store->AddValue("fruit", nullptr, t);
  // Added last and containing "apple" in its middle, this value shows that a match may start
  // anywhere in the entry and that the newest comes first.
  store->AddValue("fruit", nullptr, "pineapple");
  mwAutofillList* list = nullptr;
  ASSERT_EQ(store->FindList("fruit", nullptr, &list), MW_OK);
  mwAutofillMatches result{0, nullptr, nullptr};
  EXPECT_EQ(list->CollectMatches("apple", &result), FW_OK);
  Strings found;
  // The caller owns the matches and frees them one by one. The next pointer is read before
  // fw_Free, since the node is gone afterwards.
  for (mwAutofillMatch* m = result.first; m;) {
    found.push_back(m->text);
    mwAutofillMatch* next = m->next;
    fw_Free(m);
    m = next;
  }
  EXPECT_EQ(found, (Strings{"pineapple", "apple", "apple pie"}));  // newest first, case counts
  EXPECT_EQ(result.count, 3u);
  EXPECT_EQ(list->CollectMatches(nullptr, &result), FW_FAIL);
  EXPECT_EQ(list->CollectMatches("x", nullptr), FW_FAIL);

  uint32_t length = 0;
  // Without a buffer the call fails but still reports the length, 5 for "fruit", so a caller can
  // ask for the size first.
  EXPECT_EQ(list->GetName(nullptr, &length), FW_FAIL);
  EXPECT_EQ(length, 5u);
  char buf[8] = {};
  EXPECT_EQ(list->GetName(buf, &length), FW_OK);
  EXPECT_EQ(std::string(buf, length), "fruit");
  EXPECT_EQ(list->GetName(buf, nullptr), FW_FAIL);
  store->AddValue(nullptr, "k", "v");
  mwAutofillList* keyed = nullptr;
  store->FindList(nullptr, "k", &keyed);
  // Starts at a wrong value so that the 0 below must have been written by the call. A list that
  // has only a key has no name to return.
  length = 9;
  EXPECT_EQ(keyed->GetName(buf, &length), FW_FAIL);
  EXPECT_EQ(length, 0u);

  void* out = nullptr;
  EXPECT_EQ(list->QueryInterface(CLSID_AUTOFILL_LIST, &out), MW_OK);
  EXPECT_EQ(out, list);
  // The pointer still holds the list from the query above, so this also shows that an unknown id
  // resets it to null.
  EXPECT_EQ(list->QueryInterface(4141, &out), MW_FAIL);
  EXPECT_EQ(out, nullptr);
}

TEST_F(RecentInput, FileFormatWithEscapingRoundTrips) {
  ASSERT_EQ(store->SetFileName("uiAutoFillData.dat"), MW_OK);
  store->AddValue("History", nullptr, "http://a/");
  store->AddValue("History", nullptr, "say \"hi\"");
  store->AddValue("empty", nullptr, "gone");
  store->ClearList("empty", nullptr);                      // a list without entries is not written
  store->AddValue("q\"uo\\te", nullptr, "x");              // name with a quote and a backslash
  store->AddValue(nullptr, "k=\"1\"", "a=b \"c\" \\d");   // keyed list; entry with quotes
  ASSERT_EQ(store->Save(), MW_OK);
  std::string expected =
      "[S]\r\nI=\"History\"\r\nN=\"\"\r\nD=http://a/\nD=say \"hi\"\n"
      "\r\n[S]\r\nI=\"q\\\"uo\\\\te\"\r\nN=\"\"\r\nD=x\n"
      "\r\n[S]\r\nI=\"\"\r\nN=\"k=\\\"1\\\"\"\r\nD=a=b \"c\" \\d\n";
  EXPECT_EQ(misctest::ReadAll(folder.File("uiAutoFillData.dat")), expected);

  Restart();
  EXPECT_EQ(Entries("History", nullptr), (Strings{"http://a/", "say \"hi\""}));
  EXPECT_EQ(Entries("q\"uo\\te", nullptr), (Strings{"x"}));
  EXPECT_EQ(Entries(nullptr, "k=\"1\""), (Strings{"a=b \"c\" \\d"}));
  // Four lists existed before the restart, but "empty" had no entries and was not written.
  EXPECT_EQ(store->ListCount(), 3u);
  // Saved again, the same bytes.
  ASSERT_EQ(store->Save(), MW_OK);
  EXPECT_EQ(misctest::ReadAll(folder.File("uiAutoFillData.dat")), expected);
}

TEST_F(RecentInput, EmptyListsWriteNoFileAndLoadingIsLazy) {
  ASSERT_EQ(store->SetFileName("lists.dat"), MW_OK);
  store->AddValue("a", nullptr, "1");
  ASSERT_EQ(store->Save(), MW_OK);
  ASSERT_TRUE(std::filesystem::exists(folder.File("lists.dat")));
  store->ClearList("a", nullptr);
  // With no entries left, saving succeeds by removing the file, so old values cannot come back at
  // the next start.
  ASSERT_EQ(store->Save(), MW_OK);
  EXPECT_FALSE(std::filesystem::exists(folder.File("lists.dat")));  // the old file was deleted

  // Puts "a" back on disk, so that the lookup after the restart fails because the file is not
  // loaded, not because it is absent.
  store->AddValue("a", nullptr, "1");
  store->Save();
  Restart();
  // Texts added before the first lookup go into new lists; the file is then
  // never loaded.
  store->AddValue("b", nullptr, "2");
  mwAutofillList* list = nullptr;
  EXPECT_EQ(store->FindList("a", nullptr, &list), MW_FAIL);
  EXPECT_EQ(store->ListCount(), 1u);

  EXPECT_EQ(store->Clear(), MW_OK);
  EXPECT_EQ(store->ListCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("lists.dat")));
  // The file name survives Clear: saving still succeeds here, while the nameless store below
  // fails.
  EXPECT_EQ(store->Save(), MW_OK);

  mwAutofillStore::PeekInstance()->Destroy();
  store = mwAutofillStore::GetInstance();
  EXPECT_EQ(store->Save(), MW_FAIL);  // no file name yet
}

TEST_F(RecentInput, DamagedFilesAreDeletedAndUnreadableOnesLeftAlone) {
  // The first four cases each break one rule of the format, and the last is well formed apart from
  // a CR before the line feed of a value.
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"other section letter", "[X]\r\nI=\"a\"\r\nN=\"\"\r\nD=1\n", true},
      {"section without CR LF", "[S]\nI=\"a\"\r\n", true},
      {"D without equals", "[S]\r\nI=\"a\"\r\nN=\"\"\r\nD", true},
      {"key without quote", "[S]\r\nI=a\r\nD=1\n", true},
      {"good", "[S]\r\nI=\"a\"\r\nN=\"\"\r\nD=1\r\nD=2\n", false},
  };
  for (const Case& c : cases) {
    misctest::WriteAll(folder.File("d.dat"), c.bytes);
    // The file is read at a store's first lookup, so each case needs a new store, created after
    // the bytes are in place.
    store->Destroy();
    store = mwAutofillStore::GetInstance();
    ASSERT_EQ(store->SetFileName("d.dat"), MW_OK);
    mwAutofillList* list = nullptr;
    fwResult r = store->FindList("a", nullptr, &list);
    if (c.damaged) {
      EXPECT_EQ(r, MW_FAIL) << c.what;
      // Damage discards the load as a whole: the third case has a complete name and key before its
      // bad D line, yet no list remains.
      EXPECT_EQ(store->ListCount(), 0u) << c.what;
      EXPECT_FALSE(std::filesystem::exists(folder.File("d.dat"))) << c.what;
    } else {
      EXPECT_EQ(r, MW_OK) << c.what;
      EXPECT_EQ(Entries(list), (Strings{"1", "2"}));  // CR dropped from the value
    }
  }
  // An empty file is not loaded and stays.
  misctest::WriteAll(folder.File("e.dat"), "");
  store->SetFileName("e.dat");
  store->Destroy();
  store = mwAutofillStore::GetInstance();
  store->SetFileName("e.dat");
  mwAutofillList* list = nullptr;
  // Walking the lists is a lookup too, and it fails because there is no list. Having no bytes does
  // not count as damage, so the file is kept.
  EXPECT_EQ(store->GetFirstList(&list), MW_FAIL);
  EXPECT_TRUE(std::filesystem::exists(folder.File("e.dat")));
}

// The file name comes from form controls: one path component only.
TEST_F(RecentInput, FileNameStaysInTheProgramFolder) {
  // Covers both kinds of slash, a drive colon, the two dot names, an empty name and a control
  // character.
  for (const char* bad : {"../escape.dat", "a/b.dat", "a\\b.dat", "C:evil.dat", "..", ".", "", "tab\tname"})
    EXPECT_EQ(store->SetFileName(bad), MW_FAIL) << bad;
  EXPECT_EQ(store->SetFileName(nullptr), MW_FAIL);
  // A refused name is not kept, not even in part.
  EXPECT_EQ(store->FileName(), nullptr);
  ASSERT_EQ(store->SetFileName("form.dat"), MW_OK);
  store->AddValue("f", nullptr, "v");
  ASSERT_EQ(store->Save(), MW_OK);
  EXPECT_TRUE(std::filesystem::exists(folder.File("form.dat")));
  EXPECT_FALSE(std::filesystem::exists(folder.Folder().parent_path() / "escape.dat"));
  // SetFilePath refuses a path that leaves the folder as well, and the name set earlier stays in
  // force.
  EXPECT_EQ(store->SetFilePath("../x"), MW_FAIL);
  EXPECT_STREQ(store->FileName(), "form.dat");
}

// Values of password fields never reach the file.
TEST_F(RecentInput, PasswordFieldValuesAreNeverStored) {
  ASSERT_EQ(store->SetFileName("p.dat"), MW_OK);
  // The last argument holds flag bits. With 1 alone the value is stored like any other; the bit 4
  // marks a password field, also when combined as 4 | 1.
  store->AddFieldValue("user", nullptr, "alice", 1);
  store->AddValue("pass", nullptr, "old-secret");  // stored before the field was known
  // Reports success although the value is dropped. The call also empties the list, so "old-secret"
  // is gone before the save, and closes it to later AddValue calls.
  EXPECT_EQ(store->AddFieldValue("pass", nullptr, "hunter2", 4 | 1), MW_OK);
  store->AddValue("pass", nullptr, "again");  // the list stays closed
  // Without a name or key there is no list to close, so the call fails.
  EXPECT_EQ(store->AddFieldValue(nullptr, nullptr, "x", 4), MW_FAIL);
  EXPECT_TRUE(Entries("pass", nullptr).empty());
  ASSERT_EQ(store->Save(), MW_OK);
  std::string file = misctest::ReadAll(folder.File("p.dat"));
  EXPECT_NE(file.find("alice"), std::string::npos);
  // The field name "pass" is missing too, because a list without entries is not written.
  for (const char* secret : {"hunter2", "old-secret", "again", "pass"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
}

// An entry with a line feed would split its line: it is not written, and the
// file stays readable.
TEST_F(RecentInput, EntriesWithLineFeedsDoNotDamageTheFile) {
  ASSERT_EQ(store->SetFileName("lf.dat"), MW_OK);
  store->AddValue("f", nullptr, "one");
  // Values are written without escaping, so this one would end at its line feed and leave I="x"
  // behind as a line of its own.
  store->AddValue("f", nullptr, "two\nI=\"x\"");
  store->AddValue("f", nullptr, "three");
  ASSERT_EQ(store->Save(), MW_OK);
  Restart();
  // Leaving out the one value does not affect its neighbours, which keep their order.
  EXPECT_EQ(Entries("f", nullptr), (Strings{"one", "three"}));
}

// A list counts references by the engine's one rule: the last Release ends
// it, and a Release of a list nobody counts changes nothing.
TEST_F(RecentInput, ListsCountReferencesByTheOneRule) {
  // Created with new because the last Release deletes the list. It starts with a count of 0, so
  // the Release that follows has nothing to end.
  auto* list = new mwAutofillList();
  list->Release();  // at 0
  ASSERT_TRUE(list->SetName("kept"));
  EXPECT_TRUE(list->AddEntry("still here"));
  EXPECT_STREQ(list->Name(), "kept");
  list->AddRef();
  list->AddRef();
  list->Release();
  // Two AddRef calls and one Release leave 1, so the list and its entry must still be there.
  EXPECT_EQ(list->RefCount(), 1);
  EXPECT_EQ(Entries(list), (Strings{"still here"}));
  list->Release();  // the last one ends it
}

}  // namespace
