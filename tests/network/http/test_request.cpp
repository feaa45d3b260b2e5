/*
 * Checks the request object slot by slot, looking both at what its getters answer and at the raw
 * fields of the record behind it. A new request has no record; the first successful write makes
 * one, and much of the behaviour tested here turns on whether it exists yet. Many tests are tables
 * whose rows each build their own request, so that no row leans on an earlier one. The comparison
 * tests fill two requests alike, change one, and expect one code for the first difference and a
 * mask for all of them.
 */
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/wire/nwHeaderList.h"
#include "tests/network/http/request_fixture.h"

namespace reqtest {
namespace {

// ---- the content type of a new record and the settings file ----

TEST_F(RequestTest, NewRecordTakesContentTypeFromSettings) {
  WriteSettings("[HTTP_HEADER]\r\nPOST_CONTENT_TYPE=str:text/plain; charset=utf-8\r\n");
  nwRequest* r = NewRequest();
  // The first write makes the record, and contentType is filled in with it, so the settings have
  // to be in place before this call. The whole value after "str:" counts, including the semicolon
  // and the blank.
  ASSERT_EQ(r->SetKind(7), NW_OK);
  ASSERT_NE(r->Record(), nullptr);
  EXPECT_STREQ(r->Record()->contentType, "text/plain; charset=utf-8");
  // The file's text is read only after the settings are unloaded. A value that was found must
  // still stand there as it was.
  UnloadSettings();
  EXPECT_NE(SettingsText().find("POST_CONTENT_TYPE=str:text/plain; charset=utf-8"), std::string::npos);
}

TEST_F(RequestTest, MissingOrUnreadableContentTypeIsWrittenBack) {
  // Three ways to have no usable value: an empty file, the section without the key, and the key
  // typed int where str is wanted. Each row falls back to the form type, and the default then
  // appears in the file.
  struct Case {
    const char* file;
  } cases[] = {{""}, {"[HTTP_HEADER]\r\nUSER_AGENT=str:x\r\n"}, {"[HTTP_HEADER]\r\nPOST_CONTENT_TYPE=int:5\r\n"}};
  for (const Case& c : cases) {
    WriteSettings(c.file);
    nwRequest* r = NewRequest();
    ASSERT_EQ(r->SetHeaders("A: 1"), NW_OK);
    EXPECT_STREQ(r->Record()->contentType, "application/x-www-form-urlencoded") << c.file;
    // Unload comes before the look at the file: the checks below expect the section and the key to
    // have been written by then.
    UnloadSettings();
    std::string text = SettingsText();
    EXPECT_NE(text.find("[HTTP_HEADER]"), std::string::npos) << text;
    EXPECT_NE(text.find("POST_CONTENT_TYPE=str:application/x-www-form-urlencoded"), std::string::npos) << text;
    // Read back by the next store.
    nwRequest* again = NewRequest();
    ASSERT_EQ(again->SetKind(1), NW_OK);
    EXPECT_STREQ(again->Record()->contentType, "application/x-www-form-urlencoded");
    UnloadSettings();
  }
}

// ---- slots without a record and missing arguments ----

TEST_F(RequestTest, SlotsWithoutRecord) {
  nwRequest* r = NewRequest();
  char buf[16] = "untouched";
  int32_t size = sizeof buf;
  int32_t kind = 5;
  uint32_t group = 5;
  uintptr_t word = 5;
  // Without a record these two getters still succeed and answer 0. The 5 put in beforehand shows
  // that the output is really written.
  EXPECT_EQ(r->GetKind(&kind), NW_OK);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(r->GetGroupId(&group), NW_OK);
  EXPECT_EQ(group, 0u);
  // A text getter fails here but still clears its outputs, so a caller who ignores the result
  // finds length 0 and an empty text instead of old bytes.
  EXPECT_EQ(r->GetHeaders(buf, &size), NW_FAIL);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buf, "");
  // The calls run while the list is built, in the order written, because braced initializers are
  // evaluated left to right. The comma expressions set size back to 16 before each getter, since
  // the getter before it may have changed it.
  std::vector<std::pair<std::string, fwResult>> answers = {
      {"SetGroupId", r->SetGroupId(3)},
      {"GetSessionText", (size = 16, r->GetSessionText(buf, &size))},
      {"SetSessionText", r->SetSessionText("s")},
      {"GetBodyFile", (size = 16, r->GetBodyFile(buf, &size))},
      {"SetBodyFile", r->SetBodyFile("f")},
      {"SetPutData", r->SetPutData("x", 1)},
      {"GetPutData", (size = 16, r->GetPutData(buf, &size))},
      {"SetPutFile", r->SetPutFile("f")},
      {"GetPutFile", (size = 16, r->GetPutFile(buf, &size))},
      {"SetPutContentType", r->SetPutContentType("t", 1)},
      {"GetCallerWord", r->GetCallerWord(&word)},
      {"SetCallerWord", r->SetCallerWord(1)},
      {"SetSessionFlag", r->SetSessionFlag(1)},
  };
  // SetGroupId is the exception in this list: it reports success although there is no record to
  // hold the value, so its NW_OK does not mean that the group was kept.
  for (const auto& [slot, result] : answers) EXPECT_EQ(result, slot == "SetGroupId" ? NW_OK : NW_FAIL) << slot;
  // None of them made a record.
  EXPECT_EQ(r->Record(), nullptr);
  // The failed GetCallerWord leaves its output alone, unlike GetKind and GetGroupId above, which
  // write 0.
  EXPECT_EQ(word, 5u);

  // Missing arguments change nothing.
  std::vector<std::pair<std::string, fwResult>> missing = {
      {"Init", r->Init(nullptr, nullptr, 1, "x=1", 0)},
      {"GetKind", r->GetKind(nullptr)},
      {"SetUrl", r->SetUrl(nullptr)},
      {"SetReferer", r->SetReferer(nullptr)},
      {"SetHeaders", r->SetHeaders(nullptr)},
      {"SetPostData", r->SetPostData(nullptr, 0)},
      {"GetGroupId", r->GetGroupId(nullptr)},
      {"GetPart", r->GetPart(nullptr, 0)},
      {"AddPart", r->AddPart(nullptr, 0)},
      {"SetContentType", r->SetContentType(nullptr)},
      {"AppendHeaders", r->AppendHeaders(nullptr)},
      {"Compare", r->Compare(nullptr)},
      {"CompareMask", r->CompareMask(nullptr, &group)},
      {"GetSessionText", r->GetSessionText(buf, nullptr)},
      {"GetUrl", r->GetUrl(nullptr)},
      {"GetReferer", r->GetReferer(nullptr)},
  };
  for (const auto& [slot, result] : missing) EXPECT_EQ(result, NW_E_MISSING_ARGUMENT) << slot;
  // Arguments are checked before a record is made, so even the writing slots in the list leave the
  // request without one.
  EXPECT_EQ(r->Record(), nullptr);
  // A null field name gets the general failure code instead of the missing argument code, and it
  // makes no record either.
  EXPECT_EQ(r->AddField(nullptr, "v"), NW_FAIL);
  EXPECT_EQ(r->Record(), nullptr);
}

TEST_F(RequestTest, QueryInterfaceAndReferences) {
  nwRequest* r = NewRequest();
  for (fwClassId id : {CLSID_NW_REQUEST, IID_NW_REQUEST}) {
    void* out = nullptr;
    EXPECT_EQ(r->QueryInterface(id, &out), NW_OK);
    EXPECT_EQ(out, static_cast<void*>(r));
  }
  // A pointer that is not null to start with shows that a failed query clears the output and does
  // not just leave it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(r->QueryInterface(IID_NW_URL, &out), NW_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(r->AddRef(), FW_OK);
  // Two successful queries came before this, yet a single AddRef brings the count to 2. The query
  // takes no reference of its own, so its result must not be released on its account. AddRef and
  // Release answer a status, not the count.
  EXPECT_EQ(r->RefCount(), 2);
  EXPECT_EQ(r->Release(), FW_OK);
  EXPECT_EQ(r->RefCount(), 1);
}

// ---- the text buffer protocol of slots 11 and 25, and 21 ----

TEST_F(RequestTest, TextBufferProtocol) {
  nwRequest* r = NewRequest();
  ASSERT_EQ(r->SetHeaders("X-A: 12345"), NW_OK);  // 10 characters
  ASSERT_EQ(r->SetSessionText("session-10"), NW_OK);
  // Both texts have 10 characters and need 11 bytes with the zero byte: a capacity of 11 fits, 10
  // is too small and leaves an empty text. A null text in a row stands for the full text of the
  // slot. Without a buffer the call succeeds and only reports the length.
  struct Case {
    int32_t capacity;
    bool withBuffer;
    fwResult result;
    const char* text;
  } cases[] = {{64, true, NW_OK, nullptr}, {11, true, NW_OK, nullptr}, {10, true, NW_E_BUFFER_TOO_SMALL, ""},
               {0, false, NW_OK, "untouched"}};
  for (int slot : {11, 25}) {
    const char* expected = slot == 11 ? "X-A: 12345" : "session-10";
    for (const Case& c : cases) {
      char buf[64] = "untouched";
      int32_t size = c.capacity;
      char* b = c.withBuffer ? buf : nullptr;
      fwResult res = slot == 11 ? r->GetHeaders(b, &size) : r->GetSessionText(b, &size);
      EXPECT_EQ(res, c.result) << slot << " " << c.capacity;
      // The size comes back as the length without the zero byte, on success, on a buffer too small
      // and on a plain query alike. A caller has to add 1 before allocating.
      EXPECT_EQ(size, 10);
      EXPECT_STREQ(buf, c.text ? c.text : expected);
    }
  }
  char buf[8] = "x";
  // A null size is refused, but the buffer is emptied first, so "x" must be gone.
  EXPECT_EQ(r->GetHeaders(buf, nullptr), NW_FAIL);
  EXPECT_STREQ(buf, "");
  // An empty text leaves none.
  ASSERT_EQ(r->SetHeaders(""), NW_OK);
  int32_t size = 8;
  EXPECT_EQ(r->GetHeaders(buf, &size), NW_FAIL);
  ASSERT_EQ(r->SetSessionText(""), NW_OK);
  size = 8;
  EXPECT_EQ(r->GetSessionText(buf, &size), NW_FAIL);
  EXPECT_EQ(size, 0);
  // Slot 21 answers success after storing.
  EXPECT_EQ(r->SetProtocol("wtp", 0x100), NW_OK);
  EXPECT_STREQ(r->Record()->protocolText, "wtp");
  EXPECT_EQ(r->Record()->protocolSet, 1);
  EXPECT_EQ(r->Record()->protocolType, 0x100u);
  // A null text is accepted and drops the one stored before; it does not mean "keep the old text".
  EXPECT_EQ(r->SetProtocol(nullptr, 2), NW_OK);
  EXPECT_EQ(r->Record()->protocolText, nullptr);
}

TEST_F(RequestTest, BodyFileAndPutSlots) {
  nwRequest* r = NewRequest();
  // The body file and PUT slots fail on a request without a record, so SetKind makes one first.
  ASSERT_EQ(r->SetKind(16), NW_OK);
  char buf[32] = "untouched";
  int32_t size = 0;
  // No body file: length 0, an empty text.
  EXPECT_EQ(r->GetBodyFile(nullptr, &size), NW_OK);
  EXPECT_EQ(size, 0);
  size = sizeof buf;
  EXPECT_EQ(r->GetBodyFile(buf, &size), NW_OK);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(r->SetBodyFile("\\Temp\\up.bin"), NW_OK);
  EXPECT_EQ(r->GetBodyFile(nullptr, &size), NW_OK);
  EXPECT_EQ(size, 12);
  // The buffer's capacity is respected.
  std::strcpy(buf, "untouched");
  // The path has 12 characters. A capacity of 12 leaves no room for the zero byte and is refused;
  // 13 is just enough.
  size = 12;
  EXPECT_EQ(r->GetBodyFile(buf, &size), NW_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(buf, "");
  size = 13;
  EXPECT_EQ(r->GetBodyFile(buf, &size), NW_OK);
  EXPECT_STREQ(buf, "\\Temp\\up.bin");

  // PUT data: the bytes with a zero inside, sizes and small buffers.
  const char put[] = {'a', 0, 'b', 'c'};
  ASSERT_EQ(r->SetPutData(put, 4), NW_OK);
  size = 0;
  // The size query for PUT data answers NW_FAIL even though it delivers the size, unlike the body
  // file query above. Here the size counts, not the result.
  EXPECT_EQ(r->GetPutData(nullptr, &size), NW_FAIL);
  EXPECT_EQ(size, 4);
  // The PUT data is raw bytes with nothing added, so 4 bytes need exactly 4: a capacity of 3 fails
  // and 4 succeeds. The comparison uses memcmp because a text comparison would stop at the zero in
  // the second byte.
  size = 3;
  EXPECT_EQ(r->GetPutData(buf, &size), NW_FAIL);
  size = 4;
  EXPECT_EQ(r->GetPutData(buf, &size), NW_OK);
  EXPECT_EQ(std::memcmp(buf, put, 4), 0);
  // Null with length 0 is a valid call that empties the data; the size query then gives 0.
  ASSERT_EQ(r->SetPutData(nullptr, 0), NW_OK);
  size = 0;
  r->GetPutData(nullptr, &size);
  EXPECT_EQ(size, 0);

  // PUT file: no zero byte added.
  size = 8;
  // No PUT file has been stored yet, and unlike the body file slot this one then fails instead of
  // giving an empty text.
  EXPECT_EQ(r->GetPutFile(nullptr, &size), NW_FAIL);
  EXPECT_EQ(r->SetPutFile(nullptr), NW_FAIL);
  ASSERT_EQ(r->SetPutFile("/a/b"), NW_OK);
  EXPECT_EQ(r->GetPutFile(nullptr, &size), NW_OK);
  EXPECT_EQ(size, 4);
  // The filler shows what lies behind the copied text: the fifth byte must still be 'z', so a
  // caller who wants a C string has to end it himself. Capacity 4 is therefore enough for "/a/b",
  // and 3 is not.
  std::memset(buf, 'z', sizeof buf);
  size = 4;
  EXPECT_EQ(r->GetPutFile(buf, &size), NW_OK);
  EXPECT_EQ(std::string(buf, 5), "/a/bz");
  size = 3;
  EXPECT_EQ(r->GetPutFile(buf, &size), NW_E_BUFFER_TOO_SMALL);

  // PUT content type: the bytes given, with a zero byte after them.
  EXPECT_EQ(r->SetPutContentType(nullptr, 3), NW_FAIL);
  EXPECT_EQ(r->SetPutContentType("abc", 0), NW_FAIL);
  // The length decides, not the end of the text: 10 of the 13 characters are kept, which cuts off
  // "XYZ".
  ASSERT_EQ(r->SetPutContentType("text/plainXYZ", 10), NW_OK);
  EXPECT_STREQ(r->Record()->putContentType, "text/plain");

  uintptr_t word = 0;
  uintptr_t address = reinterpret_cast<uintptr_t>(&word);  // a whole address survives
  ASSERT_EQ(r->SetCallerWord(address), NW_OK);
  EXPECT_EQ(r->GetCallerWord(&word), NW_OK);
  EXPECT_EQ(word, address);
  EXPECT_EQ(r->GetCallerWord(nullptr), NW_E_MISSING_ARGUMENT);
  ASSERT_EQ(r->SetSessionFlag(1), NW_OK);
  EXPECT_EQ(r->Record()->sessionFlag, 1u);
}

// ---- POST data and form fields ----

TEST_F(RequestTest, SetPostDataByKind) {
  // Length 0 means a zero-terminated text to be measured; any other length here takes that many
  // bytes untouched. In this table only kind 1 with length 0 is encoded: a blank becomes "+" and
  // "/" becomes "%2F", while the "=" and "&" between the pairs stay.
  struct Case {
    int32_t kind;
    const char* data;
    int32_t length;
    fwResult result;
    std::string stored;
  } cases[] = {
      {1, "q=a b", 0, NW_OK, "q=a+b"},       // form-encoded
      {8, "q=a b", 0, NW_OK, "q=a b"},       // as it is
      {7, "q=a b", 0, NW_OK, "q=a b"},
      {9, "q=a b", 0, NW_OK, "q=a b"},
      {10, "q=a b", 0, NW_OK, "q=a b"},
      {1, "q=a b", 5, NW_OK, "q=a b"},       // a length: as it is
      {1, "q=a b&r=x/y", 0, NW_OK, "q=a+b&r=x%2Fy"},
      {1, "abcdef", 3, NW_OK, "abc"},
      {1, "a b", 0, NW_FAIL, "(none)"},      // no value: the encoder refuses it
  };
  for (const Case& c : cases) {
    nwRequest* r = NewRequest();
    ASSERT_EQ(r->SetKind(c.kind), NW_OK);
    EXPECT_EQ(r->SetPostData(c.data, c.length), c.result) << c.kind << " " << c.data;
    EXPECT_EQ(PostData(r), c.stored) << c.kind << " " << c.data;
    // postLength counts the bytes after encoding: "q=a b&r=x/y" has 11 characters and is stored as
    // 13, since "/" grows to three. Refused data leaves the length at 0.
    EXPECT_EQ(r->Record()->postLength, c.result == NW_OK ? c.stored.size() : 0u);
  }
}

TEST_F(RequestTest, LongFormEncodedBodyKeepsItsLength) {
  nwRequest* r = NewRequest();
  ASSERT_EQ(r->SetKind(1), NW_OK);
  // 70,000 blanks become 70,000 "+": longer than 16 bits can count.
  std::string data = "k=" + std::string(70000, ' ');
  ASSERT_EQ(r->SetPostData(data.c_str(), 0), NW_OK);
  // 2 for "k=" and 70,000 for the blanks. A 16-bit count would wrap to 70,002 - 65,536 = 4,466.
  EXPECT_EQ(r->Record()->postLength, 70002u);
  int32_t size = 0;
  EXPECT_EQ(r->GetPostData(nullptr, &size), NW_OK);
  EXPECT_EQ(size, 70002);
  std::string body = PostData(r);
  EXPECT_EQ(body, "k=" + std::string(70000, '+'));
  // Percent escapes triple the length: 3 * 30,000 + 2.
  std::string slashes = "k=" + std::string(30000, '/');
  ASSERT_EQ(r->SetPostData(slashes.c_str(), 0), NW_OK);
  // The second store replaces the first on the same request, so the length is 90,002 and not a sum
  // of both.
  EXPECT_EQ(r->Record()->postLength, 90002u);
}

TEST_F(RequestTest, PostDataBufferAndNone) {
  nwRequest* r = NewRequest();
  int32_t size = 5;
  char buf[16] = "untouched";
  // With no record the call fails, but size and buffer are still cleared.
  EXPECT_EQ(r->GetPostData(buf, &size), NW_FAIL);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(r->GetPostData(buf, nullptr), NW_FAIL);
  ASSERT_EQ(r->SetKind(8), NW_OK);
  ASSERT_EQ(r->SetPostData("12345", 0), NW_OK);
  std::strcpy(buf, "untouched");
  // A capacity equal to the length is refused here, although no zero byte is ever written: 5 bytes
  // of data need a capacity of 6. GetPutData and GetPutFile accept an exact fit, so the slots must
  // not be given one common check without thought.
  size = 5;
  EXPECT_EQ(r->GetPostData(buf, &size), NW_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(size, 5);
  std::memset(buf, 'z', sizeof buf);
  size = 6;
  EXPECT_EQ(r->GetPostData(buf, &size), NW_OK);
  EXPECT_EQ(std::string(buf, 6), "12345z");  // no zero byte added
}

TEST_F(RequestTest, FormFieldsTable) {
  // The fields become one text that begins with "?" and joins name=value pairs with "&". Names and
  // values are both encoded, and a null value gives the same as an empty one: the name and "="
  // with nothing after it.
  struct Case {
    std::vector<std::pair<const char*, const char*>> fields;
    std::string encoded;
  } cases[] = {
      {{{"a", "1"}, {"bb", "22"}}, "?a=1&bb=22"},
      {{{"a b", "x&y"}}, "?a+b=x%26y"},
      {{{"n", nullptr}, {"m", ""}}, "?n=&m="},
      {{{"only", "1"}}, "?only=1"},
  };
  for (const Case& c : cases) {
    nwRequest* r = NewRequest();
    for (const auto& [name, value] : c.fields) ASSERT_EQ(r->AddField(name, value), NW_OK);
    // Asked before anything reads the post data, so the length is worked out from the fields
    // themselves and has to agree with the text written later. For the first row that is 1 for
    // "?", 3 for "a=1", 1 for "&" and 5 for "bb=22": 10 in all.
    EXPECT_EQ(r->Record()->fields.EncodedLength(), c.encoded.size());
    EXPECT_EQ(PostData(r), c.encoded);
    int32_t size = 0;
    EXPECT_EQ(r->GetPostData(nullptr, &size), NW_OK);
    EXPECT_EQ(size, int32_t(c.encoded.size()));
  }
}

TEST_F(RequestTest, FieldsReplacePostDataAndNewPostDataClearsFields) {
  nwRequest* r = NewRequest();
  ASSERT_EQ(r->SetKind(7), NW_OK);
  ASSERT_EQ(r->SetPostData("raw", 0), NW_OK);
  // The field is not appended to "raw". The next read of the post data folds the fields into a
  // text that takes its place, and this happens for kind 7 as well.
  ASSERT_EQ(r->AddField("a", "1"), NW_OK);
  EXPECT_EQ(PostData(r), "?a=1");
  EXPECT_EQ(PostData(r), "?a=1");  // folding again changes nothing
  // New data has to drop the collected fields, or the next read would fold them again and
  // overwrite "new".
  ASSERT_EQ(r->SetPostData("new", 0), NW_OK);
  EXPECT_EQ(r->Record()->fields.Count(), 0u);
  EXPECT_EQ(PostData(r), "new");
}

// ---- Init ----

TEST_F(RequestTest, InitTable) {
  // The kind decides where the data goes. Kinds 1 and 9 turn it into the query of the request URL
  // and leave no post data; kinds 7, 8 and 10 keep it as post data, unencoded, and leave the URL
  // alone. A query already in the URL is replaced, not extended: "?old=1#frag" with "x=a b" ends
  // as "?x=a+b".
  struct Case {
    int32_t kind;
    const char* url;
    const char* data;
    std::vector<std::pair<const char*, const char*>> fields;  // added before
    std::string requestUrl;
    std::string post;
  } cases[] = {
      {1, "http://h/p", "x=1", {}, "http://h/p?x=1", "(none)"},
      {1, "http://h/p?old=1#frag", "x=a b", {}, "http://h/p?x=a+b", "(none)"},
      {8, "http://h/p", "x=1", {}, "http://h/p", "x=1"},
      {7, "http://h/p", "x y", {}, "http://h/p", "x y"},
      {10, "http://h/p", "x=1", {}, "http://h/p", "x=1"},
      {9, "http://h/p", "x=1", {}, "http://h/p?x=1", "(none)"},
      {1, "http://h/p", "", {}, "http://h/p", "(none)"},
      {1, "http://h/p", nullptr, {}, "http://h/p", "(none)"},
      {1, "http://h/p", "x y", {}, "http://h/p", "(none)"},  // data the encoder refuses
      // Earlier form fields replace the data; the query has one "?".
      {1, "http://h/p", "x=1", {{"a", "1"}, {"bb", "22"}}, "http://h/p?a=1&bb=22", "(none)"},
  };
  for (const Case& c : cases) {
    nwRequest* r = NewRequest();
    for (const auto& [name, value] : c.fields) ASSERT_EQ(r->AddField(name, value), NW_OK);
    nwUrl* url = Url(c.url);
    nwUrl* referer = Url("http://ref/r");
    // Init succeeds on every row, also where the encoder refuses the data, so the result alone
    // does not tell whether a query was set.
    EXPECT_EQ(r->Init(url, referer, c.kind, c.data, 77), NW_OK) << c.kind << " " << c.url;
    EXPECT_EQ(RequestUrl(r), c.requestUrl) << c.kind << " " << c.url;
    EXPECT_EQ(PostData(r), c.post) << c.kind << " " << c.url;
    int32_t kind = 0;
    uint32_t group = 0;
    r->GetKind(&kind);
    r->GetGroupId(&group);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(group, 77u);
    EXPECT_EQ(r->Record()->referer.Record(), referer->Record());
    // The caller's URL object is not changed.
    EXPECT_EQ(UrlText(url), c.url && std::string(c.url).find('#') != std::string::npos
                                ? "http://h/p?old=1"
                                : std::string(c.url));
  }
}

TEST_F(RequestTest, InitSharesTheGivenRecordAndSkipsSpecialScheme) {
  nwRequest* r = NewRequest();
  nwUrl* url = Url("http://h/p");
  ASSERT_EQ(r->Init(url, nullptr, 1, nullptr, 0), NW_OK);
  // With no data to turn into a query there is nothing to change, so the request shares the
  // caller's parsed record instead of copying it.
  EXPECT_EQ(r->Record()->url.Record(), url->Record());
  EXPECT_EQ(r->Record()->referer.Record(), nullptr);
  // The special scheme leaves the request as it was.
  nwRequest* s = NewRequest();
  nwUrl* special = Url("http://s/");
  // The scheme is set by hand on the parsed record. Init then answers NW_OK but stores nothing,
  // not even the kind or the group.
  special->Record()->scheme = NW_SCHEME_SPECIAL;
  EXPECT_EQ(s->Init(special, nullptr, 1, "x=1", 3), NW_OK);
  EXPECT_EQ(s->Record(), nullptr);
  // An argument that is no URL object.
  EXPECT_EQ(s->Init(r, nullptr, 1, nullptr, 0), NW_FAIL);
  EXPECT_EQ(s->Record(), nullptr);
}

TEST_F(RequestTest, UrlAndRefererObjects) {
  nwRequest* r = NewRequest();
  nwUrl* url = Url("http://h/a?b=1");
  ASSERT_EQ(r->SetUrl(url), NW_OK);
  ASSERT_EQ(r->SetReferer(Url("http://r/")), NW_OK);
  IUrl* out = nullptr;
  ASSERT_EQ(r->GetUrl(&out), NW_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(static_cast<nwUrl*>(out)->Record(), url->Record());
  // GetUrl hands out a new URL object over the same parsed record, with one reference that belongs
  // to the caller. Each object fetched here is therefore released before the next one is asked
  // for.
  EXPECT_EQ(static_cast<nwUrl*>(out)->RefCount(), 1);
  EXPECT_EQ(UrlText(out), "http://h/a?b=1");
  out->Release();
  ASSERT_EQ(r->GetReferer(&out), NW_OK);
  EXPECT_EQ(UrlText(out), "http://r/");
  out->Release();
  // SetUrl with an object that is no URL.
  EXPECT_EQ(r->SetUrl(r), NW_FAIL);
  // A referer that is no URL leaves none.
  ASSERT_EQ(r->SetReferer(r), NW_OK);
  EXPECT_EQ(r->Record()->referer.Record(), nullptr);
  // A URL object with nothing parsed leaves the request URL as it was.
  ASSERT_EQ(r->SetUrl(Url(nullptr)), NW_OK);
  EXPECT_EQ(RequestUrl(r), "http://h/a?b=1");
}

// ---- multipart parts ----

nwPartDesc Part(const char* name, const char* data = "d") {
  // Zeroing first leaves the fields not set below null. The description only points at the
  // caller's texts and owns none of them, so it must never be freed the way the output of GetPart
  // is.
  nwPartDesc d = {};
  d.disposition = const_cast<char*>("form-data");
  d.name = const_cast<char*>(name);
  d.contentType = const_cast<char*>("text/plain");
  d.data = const_cast<char*>(data);
  d.dataLength = int32_t(std::strlen(data));
  return d;
}

std::vector<std::string> PartNames(nwRequest* r) {
  std::vector<std::string> names;
  // A request without a record gives an empty list. A part without a name still adds an empty
  // entry, so places in the list match places in the chain.
  for (nwMultipartPart* p = r->Record() ? r->Record()->parts : nullptr; p; p = p->next)
    names.push_back(p->name ? p->name : "");
  return names;
}

TEST_F(RequestTest, AddPartPositions) {
  // The position names the part to insert after, not the place to take: 0 puts the new part behind
  // p0, 1 behind p1. A position past the end means the end, so 7 acts like 2. A negative one is
  // refused and leaves the chain as it was.
  struct Case {
    int32_t position;
    fwResult result;
    std::vector<std::string> names;
  } cases[] = {
      {0, NW_OK, {"p0", "new", "p1", "p2"}},
      {1, NW_OK, {"p0", "p1", "new", "p2"}},
      {2, NW_OK, {"p0", "p1", "p2", "new"}},
      {7, NW_OK, {"p0", "p1", "p2", "new"}},
      {-1, NW_FAIL, {"p0", "p1", "p2"}},
  };
  for (const Case& c : cases) {
    nwRequest* r = NewRequest();
    nwPartDesc p0 = Part("p0"), p1 = Part("p1"), p2 = Part("p2"), added = Part("new");
    ASSERT_EQ(r->AddPart(&p0, 0), NW_OK);
    ASSERT_EQ(r->AddPart(&p1, 0), NW_OK);
    // The first call starts the chain, where position 0 has nothing to follow. Then p1 goes behind
    // index 0 and p2 behind index 1, which gives the order checked next.
    ASSERT_EQ(r->AddPart(&p2, 1), NW_OK);
    ASSERT_EQ(PartNames(r), (std::vector<std::string>{"p0", "p1", "p2"}));
    EXPECT_EQ(r->AddPart(&added, c.position), c.result) << c.position;
    EXPECT_EQ(PartNames(r), c.names) << c.position;
    EXPECT_EQ(r->Record()->parts->shareCount, 1u);
  }
}

TEST_F(RequestTest, GetPartGivesFreshCopies) {
  nwRequest* r = NewRequest();
  nwPartDesc in = Part("file", "abc");
  in.fileName = const_cast<char*>("a.txt");
  in.filePath = const_cast<char*>("\\Temp\\a.txt");
  in.contentId = const_cast<char*>("<id1>");
  in.dataLength = 2;  // the first two bytes only
  ASSERT_EQ(r->AddPart(&in, 0), NW_OK);
  nwPartDesc out = {};
  ASSERT_EQ(r->GetPart(&out, 0), NW_OK);
  EXPECT_STREQ(out.disposition, "form-data");
  EXPECT_STREQ(out.name, "file");
  EXPECT_STREQ(out.fileName, "a.txt");
  EXPECT_STREQ(out.filePath, "\\Temp\\a.txt");
  EXPECT_STREQ(out.contentType, "text/plain");
  EXPECT_STREQ(out.contentId, "<id1>");
  EXPECT_STREQ(out.data, "ab");
  EXPECT_EQ(out.dataLength, 2);
  // The copies must not point into the record: the caller frees each of the seven texts with
  // fw_Free, and a shared pointer would leave the record with freed memory.
  EXPECT_NE(out.name, r->Record()->parts->name);
  for (char* p : {out.disposition, out.name, out.fileName, out.filePath, out.contentType, out.contentId, out.data})
    fw_Free(p);
  // With one part stored only index 0 exists. Unlike AddPart, GetPart does not move a position
  // past the end back to the last part.
  EXPECT_EQ(r->GetPart(&out, 1), NW_FAIL);
  EXPECT_EQ(r->GetPart(&out, -1), NW_FAIL);
}

// ---- comparison ----

// Two requests made alike, then `change` applied to the second.
struct CompareCase {
  const char* what;
  void (*change)(nwRequest* r, RequestTest* t);
  // The code is Compare's single answer; the bits are what CompareMask must add, and they can name
  // several differences at once.
  fwResult code;
  uint32_t bits;
};

class RequestCompareTest : public RequestTest {
 public:
  nwUrl* MakeUrl(const char* text) { return Url(text); }
  // Kind 8 keeps "a=1" as post data and out of the URL, so a row can change one without the other.
  // The function returns void because ASSERT macros need that; a failed one leaves only Fill, and
  // the test goes on.
  void Fill(nwRequest* r) {
    ASSERT_EQ(r->Init(Url("http://h/p"), Url("http://r/"), 8, "a=1", 5), NW_OK);
    ASSERT_EQ(r->SetHeaders("X: 1"), NW_OK);
    ASSERT_EQ(r->SetProtocol("p", 1), NW_OK);
    nwPartDesc p = Part("p0");
    ASSERT_EQ(r->AddPart(&p, 0), NW_OK);
  }
};

TEST_F(RequestCompareTest, FirstDifferenceAndMaskBits) {
  // The change functions are plain function pointers, so their lambdas cannot capture anything.
  // They reach the fixture through this static, which is set on each run before the table is used.
  static RequestCompareTest* self;
  self = this;
  // In the post length row "a=1\0x" matches "a=1" up to the zero byte, so the text comparison
  // finds no difference and only the lengths, 5 and 3, tell the two apart. An added part and a
  // changed byte inside a part both report the same parts code.
  const CompareCase cases[] = {
      {"nothing", [](nwRequest*, RequestTest*) {}, FW_OK, 0},
      {"kind", [](nwRequest* r, RequestTest*) { r->SetKind(7); }, NW_REQUEST_DIFFERS_KIND, NW_REQ_MASK_KIND},
      {"url", [](nwRequest* r, RequestTest*) { r->SetUrl(self->MakeUrl("http://h/q")); }, NW_REQUEST_DIFFERS_URL,
       NW_REQ_MASK_URL},
      {"referer", [](nwRequest* r, RequestTest*) { r->SetReferer(self->MakeUrl("http://r2/")); },
       NW_REQUEST_DIFFERS_REFERER, NW_REQ_MASK_REFERER},
      {"post data", [](nwRequest* r, RequestTest*) { r->SetPostData("a=2", 0); }, NW_REQUEST_DIFFERS_POST_DATA,
       NW_REQ_MASK_POST_DATA},
      {"post length", [](nwRequest* r, RequestTest*) { r->SetPostData("a=1\0x", 5); }, NW_REQUEST_DIFFERS_POST_LENGTH,
       NW_REQ_MASK_POST_LENGTH},
      {"content type", [](nwRequest* r, RequestTest*) { r->SetContentType("text/x"); }, NW_REQUEST_DIFFERS_CONTENT_TYPE,
       NW_REQ_MASK_CONTENT_TYPE},
      {"aux text", [](nwRequest* r, RequestTest*) { r->Record()->auxText = fw_StrDup("aux"); },
       NW_REQUEST_DIFFERS_AUX_TEXT, NW_REQ_MASK_AUX_TEXT},
      {"headers", [](nwRequest* r, RequestTest*) { r->SetHeaders("X: 2"); }, NW_REQUEST_DIFFERS_HEADERS,
       NW_REQ_MASK_HEADERS},
      {"group id", [](nwRequest* r, RequestTest*) { r->SetGroupId(6); }, NW_REQUEST_DIFFERS_GROUP_ID,
       NW_REQ_MASK_GROUP_ID},
      {"parts", [](nwRequest* r, RequestTest*) { nwPartDesc p = Part("p1"); r->AddPart(&p, 0); },
       NW_REQUEST_DIFFERS_PARTS, NW_REQ_MASK_PARTS},
      {"part data", [](nwRequest* r, RequestTest*) { r->Record()->parts->data[0] = 'x'; }, NW_REQUEST_DIFFERS_PARTS,
       NW_REQ_MASK_PARTS},
      {"protocol text", [](nwRequest* r, RequestTest*) { r->SetProtocol("q", 1); }, NW_REQUEST_DIFFERS_PROTOCOL_TEXT,
       NW_REQ_MASK_PROTOCOL_TEXT},
      {"protocol type", [](nwRequest* r, RequestTest*) { r->SetProtocol("p", 2); }, NW_REQUEST_DIFFERS_PROTOCOL_TYPE,
       NW_REQ_MASK_PROTOCOL_TYPE},
      // The first difference in order wins; the mask takes all.
      {"headers and kind", [](nwRequest* r, RequestTest*) { r->SetHeaders("X: 2"); r->SetKind(1); },
       NW_REQUEST_DIFFERS_KIND, NW_REQ_MASK_KIND | NW_REQ_MASK_HEADERS},
  };
  for (const CompareCase& c : cases) {
    nwRequest* a = NewRequest();
    nwRequest* b = NewRequest();
    Fill(a);
    Fill(b);
    c.change(b, this);
    EXPECT_EQ(a->Compare(b), c.code) << c.what;
    EXPECT_EQ(b->Compare(a), c.code) << c.what;
    uint32_t mask = 0x10000;  // not cleared first
    EXPECT_EQ(a->CompareMask(b, &mask), FW_OK) << c.what;
    // CompareMask only adds bits, so the 0x10000 from before survives and a caller who wants this
    // comparison alone starts from 0. Its result is FW_OK even when differences were found.
    EXPECT_EQ(mask, c.bits | 0x10000) << c.what;
  }
}

TEST_F(RequestCompareTest, WithoutRecordsOrParts) {
  nwRequest* a = NewRequest();
  nwRequest* b = NewRequest();
  uint32_t mask = 0;
  // Both sides need a record. Two requests without one do not count as equal, and one record alone
  // is not enough either.
  EXPECT_EQ(a->Compare(b), FW_FAIL);
  EXPECT_EQ(a->CompareMask(b, &mask), FW_FAIL);
  a->SetKind(1);
  EXPECT_EQ(a->Compare(b), FW_FAIL);
  b->SetKind(1);
  // Neither has a URL nor a referer: equal.
  EXPECT_EQ(a->Compare(b), FW_OK);
  EXPECT_EQ(a->Compare(Url("http://h/")), FW_FAIL);  // no request
  EXPECT_EQ(a->CompareMask(b, nullptr), FW_FAIL);
  // Parts in only one record count as equal.
  nwPartDesc p = Part("p0");
  ASSERT_EQ(a->AddPart(&p, 0), NW_OK);
  EXPECT_EQ(a->Compare(b), FW_OK);
  // Only the headers differ.
  ASSERT_EQ(b->SetHeaders("A: 1"), NW_OK);
  EXPECT_EQ(a->Compare(b), NW_REQUEST_DIFFERS_HEADERS);
  mask = 0;
  EXPECT_EQ(a->CompareMask(b, &mask), FW_OK);
  // The header bit is checked by its number here, where the table above uses the named constants.
  // The part that only one side has adds no bit.
  EXPECT_EQ(mask, 0x40u);
}

// ---- AppendHeaders ----

TEST_F(RequestTest, AppendHeadersTable) {
  // Each pair is written as "name: value", with a line break between entries but none after the
  // last. Text already there stays in front, and a line break at its end is not doubled. An empty
  // list changes nothing and does not create headers.
  struct Case {
    const char* before;  // null: none
    std::vector<std::pair<const char*, const char*>> pairs;
    std::string after;
  } cases[] = {
      {nullptr, {{"A", "1"}}, "A: 1"},
      {nullptr, {{"A", "1"}, {"B", "two"}}, "A: 1\r\nB: two"},
      {"X: 0", {{"A", "1"}}, "X: 0\r\nA: 1"},
      {"X: 0\r\nY: 9", {{"A", "1"}, {"B", "2"}}, "X: 0\r\nY: 9\r\nA: 1\r\nB: 2"},
      {"X: 0\r\n", {{"A", "1"}}, "X: 0\r\nA: 1"},  // no empty line in between
      {"X: 0", {}, "X: 0"},
      {nullptr, {}, "(none)"},
  };
  for (const Case& c : cases) {
    nwRequest* r = NewRequest();
    if (c.before) {
      ASSERT_EQ(r->SetHeaders(c.before), NW_OK);
    }
    auto* list = new nwHeaderList();
    list->AddRef();
    objects_.push_back(list);
    for (const auto& [n, v] : c.pairs) ASSERT_EQ(list->SetHeader(n, v), FW_OK);
    EXPECT_EQ(r->AppendHeaders(list), NW_OK);
    EXPECT_EQ(Headers(r), c.after) << (c.before ? c.before : "(none)");
  }
  nwRequest* r = NewRequest();
  // A URL object is no header list. It is refused before the request gets a record.
  EXPECT_EQ(r->AppendHeaders(Url("http://h/")), NW_FAIL);
  EXPECT_EQ(r->Record(), nullptr);
}

}  // namespace
}  // namespace reqtest
