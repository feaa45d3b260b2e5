/*
 * Exercises a header list, which keeps name/value pairs and a separate raw text side by side, and
 * a synthetic response, which turns caller-supplied headers into a multipart head and passes it to
 * a holder. The list tests drive the object directly and compare pairs, sizes and buffers after
 * each call. The response tests put a recording holder behind the response: heads and data travel
 * down into it, while multipart events are fed back up through the listener side it was given.
 * Small owner structs hold one reference for the length of a scope, so a holder must be declared
 * before the response that uses it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/wire/nwHeaderList.h"
#include "network/http/nwSyntheticResponse.h"

namespace {

// A fresh list with one reference, as the factory hands it out.
struct ListRef {
  // Owns exactly one reference, released at scope end. Tests that need the raw pointer, as Assign
  // does, read the list member and leave the count alone.
  ListRef() : list(new nwHeaderList()) { list->AddRef(); }
  ~ListRef() { list->Release(); }
  nwHeaderList* operator->() const { return list; }
  nwHeaderList* list;
};

// Copies each pair into its own string in list order, so an expectation checks content and order
// together and stays valid when the list changes later.
std::vector<std::string> PairsOf(const nwHeaderList& l) {
  std::vector<std::string> out;
  for (nwHeaderList::Pair* p : l.Pairs()) out.push_back(std::string(p->name) + ": " + p->value);
  return out;
}

// Setting the same name replaces the value in place, while a name that differs only in case
// becomes a second pair at the end. Lookups in the raw text, tested further down, ignore case
// instead.
TEST(HeaderList, SetHeaderComparesNamesWithCase) {
  ListRef l;
  EXPECT_EQ(l->SetHeader("X-A", "1"), FW_OK);
  EXPECT_EQ(l->SetHeader("X-A", "2"), FW_OK);
  EXPECT_EQ(PairsOf(*l.list), (std::vector<std::string>{"X-A: 2"}));
  EXPECT_EQ(l->SetHeader("x-a", "3"), FW_OK);
  EXPECT_EQ(PairsOf(*l.list), (std::vector<std::string>{"X-A: 2", "x-a: 3"}));
  // A longer, an equal and a shorter value all read back exactly.
  for (const char* v : {"a much longer value", "a much longer value", "s", ""}) {
    // X-A stays the first pair through each replacement, which is why peeking at the first one is
    // enough. The empty string is a valid value here, unlike an empty name.
    EXPECT_EQ(l->SetHeader("X-A", v), FW_OK);
    EXPECT_STREQ(l->Pairs().PeekFirst()->value, v);
  }
  // Refused arguments change nothing.
  EXPECT_EQ(l->SetHeader(nullptr, "v"), FW_FAIL);
  EXPECT_EQ(l->SetHeader("", "v"), FW_FAIL);
  EXPECT_EQ(l->SetHeader("Y", nullptr), FW_FAIL);
  // The two pairs are X-A and x-a; none of the three refused calls added or removed one.
  EXPECT_EQ(l->Count(), 2u);
}

TEST(HeaderList, RemoveHeaderTakesTheExactNameOnly) {
  ListRef l;
  l->SetHeader("A", "1");
  l->SetHeader("B", "2");
  l->SetHeader("C", "3");
  // B is present at this point, so the failure comes from the case of the name alone.
  EXPECT_EQ(l->RemoveHeader("b"), FW_FAIL);
  EXPECT_EQ(l->RemoveHeader(nullptr), FW_FAIL);
  EXPECT_EQ(l->RemoveHeader("B"), FW_OK);
  EXPECT_EQ(l->RemoveHeader("B"), FW_FAIL);
  EXPECT_EQ(PairsOf(*l.list), (std::vector<std::string>{"A: 1", "C: 3"}));
  EXPECT_EQ(l->RemoveAll(), FW_OK);
  EXPECT_EQ(l->Count(), 0u);
}

// The out pointer starts as a non-null dummy, so a refused id is seen to clear it rather than
// merely leave it alone.
TEST(HeaderList, QueryInterfaceAnswersItsTwoIds) {
  ListRef l;
  struct Case {
    fwClassId id;
    fwResult result;
    bool self;
  } cases[] = {{CLSID_NW_HEADER_LIST, NW_OK, true}, {IID_NW_HEADER_LIST, NW_OK, true},
               {IID_NW_REQUEST, NW_FAIL, false}, {CLSID_NW_URL, NW_FAIL, false}};
  for (const Case& c : cases) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(l->QueryInterface(c.id, &out), c.result) << std::hex << c.id;
    EXPECT_EQ(out, c.self ? static_cast<void*>(l.list) : nullptr);
  }
}

// The space check reserves name + value + 6 for each pair, plus one zero byte, though a pair only
// writes name + value + 4. Here that is 3 + 1 + 6 = 10 per pair, so 20 is refused and 21 accepted,
// although the finished text has just 16 characters. At 11 the first pair would fit, but the call
// still answers 0 because the second does not.
TEST(HeaderList, WriteHeadersCountsSixPerPair) {
  ListRef l;
  l->SetHeader("Abc", "1");
  l->SetHeader("Def", "2");
  struct Case {
    int32_t capacity;
    int result;
  } cases[] = {{20, 0}, {21, 1}, {10, 0}, {11, 0}, {0, 0}, {64, 1}};
  for (const Case& c : cases) {
    // One byte more than the stated capacity, filled with z and without a zero byte. A strlen
    // below the capacity therefore proves that the list itself ended the text inside its limit.
    std::vector<char> buf(size_t(c.capacity) + 1, 'z');
    int r = l->WriteHeaders(buf.data(), c.capacity);
    EXPECT_EQ(r, c.result) << c.capacity;
    if (r) {
      EXPECT_STREQ(buf.data(), "Abc: 1\r\nDef: 2\r\n");
      // With capacity 0 there is no room even for a zero byte, so the buffer is unterminated and
      // strlen must not be called on it; the next branch leaves that case out.
      EXPECT_EQ(std::strlen(buf.data()), 16u);
    } else if (c.capacity >= 1) {
      // Never past the capacity: the bytes beyond it are untouched.
      EXPECT_LT(std::strlen(buf.data()), size_t(c.capacity));
    }
  }
  EXPECT_EQ(l->WriteHeaders(nullptr, 64), 0);
  // An empty list writes an empty text.
  ListRef empty;
  char b[4] = "xyz";
  // One byte is enough for an empty list: it holds just the zero byte.
  EXPECT_EQ(empty->WriteHeaders(b, 1), 1);
  EXPECT_STREQ(b, "");
}

// The size is the capacity going in and the text length, without the zero byte, coming out. With
// no raw text set, the call fails but still sets the size to 0 and empties the buffer.
TEST(HeaderList, RawTextBufferProtocol) {
  ListRef l;
  char buf[64] = "untouched";
  int32_t size = sizeof buf;
  EXPECT_EQ(l->GetRawText(buf, &size), FW_FAIL);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(l->GetRawText(buf, nullptr), FW_FAIL);

  l->SetRawText("X: 12345\r\n");
  struct Case {
    int32_t capacity;
    bool withBuffer;
    fwResult result;
    const char* text;
  } cases[] = {{64, true, FW_OK, "X: 12345\r\n"}, {11, true, FW_OK, "X: 12345\r\n"},
               {10, true, FW_FAIL, ""}, {0, false, FW_OK, nullptr}};
  for (const Case& c : cases) {
    std::strcpy(buf, "untouched");
    size = c.capacity;
    EXPECT_EQ(l->GetRawText(c.withBuffer ? buf : nullptr, &size), c.result) << c.capacity;
    // The length is reported on success, on failure and for a null buffer alike. The text has 10
    // characters, so capacity 10 fails for want of the zero byte and 11 succeeds; a caller can ask
    // with a null buffer first and then allocate size + 1.
    EXPECT_EQ(size, 10);
    if (c.text) {
      EXPECT_STREQ(buf, c.text);
    }
  }
  // A shorter text reuses the block, a longer one replaces it; empty frees.
  l->SetRawText("A: 1\r\n");
  EXPECT_STREQ(l->RawText(), "A: 1\r\n");
  l->SetRawText("Longer-Header: with a longer value\r\n");
  EXPECT_STREQ(l->RawText(), "Longer-Header: with a longer value\r\n");
  l->SetRawText("");
  // An empty raw text reads back as null, the same as one that was never set.
  EXPECT_EQ(l->RawText(), nullptr);
}

// Looks names up in the raw text, without regard to case; no pairs are set in these lists. A match
// must be a whole name at the start of a line, so content-length skips the X-Content-Length line
// and yields 10, not 5. A value runs to a line end that no blank or tab follows, and without such
// an end the lookup fails.
TEST(HeaderList, GetRawValueTable) {
  struct Case {
    const char* raw;
    const char* name;
    fwResult result;
    const char* value;
  } cases[] = {
      {"Content-Type: text/html\r\nX: 1\r\n", "content-type", FW_OK, "text/html"},
      {"Content-Type: text/html\r\nX: 1\r\n", "X", FW_OK, "1"},
      {"Content-Type: text/html\r\nX: 1\r\n", "CONTENT-TYPE", FW_OK, "text/html"},
      // A folded value keeps its line break.
      {"X-Long: first\r\n second\r\nY: 2\r\n", "x-long", FW_OK, "first\r\n second"},
      {"X-Long: first\n\tsecond\nY: 2\n", "x-long", FW_OK, "first\n\tsecond"},
      // LF alone ends a line.
      {"A: 1\nB: 22\n", "b", FW_OK, "22"},
      // Blanks and colons before the value are skipped.
      {"A :: value\r\n", "a", FW_OK, "value"},
      // No line end after the value, an empty value, or no such header.
      {"A: 1\r\nB: 2", "b", FW_FAIL, ""},
      {"A:\r\nB: 2\r\n", "a", FW_FAIL, ""},
      {"A: 1\r\n", "c", FW_FAIL, ""},
      // The name inside another header's name or a value is no match.
      {"X-Content-Length: 5\r\nContent-Length: 10\r\n", "content-length", FW_OK, "10"},
      {"A: type\r\nContent-Type: text/plain\r\n", "type", FW_FAIL, ""},
      // A status line before the headers.
      {"HTTP/1.1 200 OK\r\nETag: \"x\"\r\n\r\n", "etag", FW_OK, "\"x\""},
  };
  for (const Case& c : cases) {
    ListRef l;
    l->SetRawText(c.raw);
    char buf[64] = "untouched";
    int32_t size = sizeof buf;
    EXPECT_EQ(l->GetRawValue(c.name, buf, &size), c.result) << c.raw << " / " << c.name;
    EXPECT_STREQ(buf, c.value) << c.raw << " / " << c.name;
    // Failed lookups expect the empty string as value, so this also checks that the size drops to
    // 0.
    EXPECT_EQ(size, int32_t(std::strlen(c.value)));
  }
}

// A value too long for the buffer has its own result code, apart from the plain failure for a
// missing header. The size then still tells the length needed: 9 for text/html, so 10 bytes with
// the zero byte.
TEST(HeaderList, GetRawValueSizes) {
  ListRef l;
  l->SetRawText("Content-Type: text/html\r\nX: 1\r\n");
  char buf[16] = "untouched";
  int32_t size = 0;
  EXPECT_EQ(l->GetRawValue("content-type", nullptr, &size), FW_OK);
  EXPECT_EQ(size, 9);
  size = 9;  // no room for the zero byte
  EXPECT_EQ(l->GetRawValue("content-type", buf, &size), NW_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(size, 9);
  size = 10;
  EXPECT_EQ(l->GetRawValue("content-type", buf, &size), FW_OK);
  EXPECT_STREQ(buf, "text/html");
  EXPECT_EQ(l->GetRawValue("content-type", buf, nullptr), FW_FAIL);
  ListRef none;
  size = sizeof buf;
  std::strcpy(buf, "untouched");
  EXPECT_EQ(none->GetRawValue("x", buf, &size), FW_FAIL);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buf, "");
}

// Assign drops the target's old pairs, so Old disappears, and takes over the source's pairs in
// order.
TEST(HeaderList, AssignCopiesPairsTagAndRawText) {
  ListRef a, b;
  a->SetHeader("A", "1");
  a->SetHeader("B", "2");
  a->SetRawText("R: 1\r\n");
  b->SetHeader("Old", "x");
  b->Assign(a.list);
  EXPECT_EQ(PairsOf(*b.list), (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_STREQ(b->RawText(), "R: 1\r\n");
  uint32_t tag = 7;
  EXPECT_EQ(b->GetTag(&tag), FW_OK);
  // The 7 is overwritten with the tag of a list on which none was ever set.
  EXPECT_EQ(tag, 0u);
  EXPECT_EQ(b->GetTag(nullptr), FW_FAIL);
  // Self-assignment has to be caught early: clearing the target first would also empty the source.
  b->Assign(b.list);  // itself: nothing
  EXPECT_EQ(b->Count(), 2u);
  // Without a raw text on the other side, the own raw text stays.
  ListRef c;
  c->SetHeader("C", "3");
  b->Assign(c.list);
  EXPECT_EQ(PairsOf(*b.list), (std::vector<std::string>{"C: 3"}));
  EXPECT_STREQ(b->RawText(), "R: 1\r\n");
}

// Comparing the pointer with the remembered block shows that equal and shorter texts reuse the
// memory. After the longer text only the content is compared, since an allocator may return any
// address. The final null frees the block and resets the field, so the test leaves nothing
// allocated.
TEST(HeaderList, AssignTextReplacesInPlaceOrAnew) {
  char* field = nullptr;
  ASSERT_TRUE(nw_AssignText(&field, "abc"));
  EXPECT_STREQ(field, "abc");
  char* block = field;
  ASSERT_TRUE(nw_AssignText(&field, "abc"));
  EXPECT_EQ(field, block);
  ASSERT_TRUE(nw_AssignText(&field, "x"));
  EXPECT_EQ(field, block);
  EXPECT_STREQ(field, "x");
  ASSERT_TRUE(nw_AssignText(&field, "longer text"));
  EXPECT_STREQ(field, "longer text");
  ASSERT_TRUE(nw_AssignText(&field, nullptr));
  EXPECT_EQ(field, nullptr);
  EXPECT_FALSE(nw_AssignText(nullptr, "x"));
}

// ---- synthesized response ----

// Records what reaches the holder and how it is counted.
class RecordingHolder : public nwSyntheticHolder {
 public:
  // Only counts and never deletes, so tests can keep the holder on the stack and read the count
  // after the response is gone.
  fwResult AddRef() override {
    ++refs;
    return FW_OK;
  }
  fwResult Release() override {
    --refs;
    return FW_OK;
  }
  void SetListener(nwSyntheticListenerSide* l) override { listener = l; }
  int32_t OnData(const char* data, int32_t length, int32_t mark) override {
    // Copies by length, since the data need not end in a zero byte and may not outlive the call.
    chunks.emplace_back(data, size_t(length));
    marks.push_back(mark);
    return 1;
  }
  int refs = 0;
  nwSyntheticListenerSide* listener = nullptr;
  std::vector<std::string> chunks;
  std::vector<int32_t> marks;
};

// Same ownership as ListRef, for a response. A null holder may be passed.
struct ResponseRef {
  explicit ResponseRef(nwSyntheticHolder* h) : r(new nwSyntheticResponse(h)) { r->AddRef(); }
  ~ResponseRef() { r->Release(); }
  nwSyntheticResponse* operator->() const { return r; }
  nwSyntheticResponse* r;
};

// A stored boundary wins over one in the text and forces the content type to multipart/mixed.
// Without one, a multipart type carrying a boundary passes through unchanged, and a boundary found
// elsewhere in the text is wrapped in multipart/mixed. With no boundary at all the call fails and
// the holder receives nothing. Passed-through names come out in lower case, while the substituted
// line keeps its capitals and takes the place of the line it replaces, or goes last when there is
// none.
TEST(SyntheticResponse, HeadersTable) {
  struct Case {
    const char* text;
    const char* boundary;  // stored before, or null
    fwResult result;
    const char* head;      // what the holder receives
  } cases[] = {
      {"Content-Type: multipart/related; boundary=xyz\r\nX-A: 1\r\n", nullptr, NW_OK,
       "HTTP/1.1 200 OK\r\ncontent-type: multipart/related; boundary=xyz\r\nx-a: 1\r\n\r\n"},
      {"Content-Type: multipart/related; boundary=xyz\r\nX-A: 1\r\n", "boundary=\"stored\"", NW_OK,
       "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed;boundary=\"stored\"\r\nx-a: 1\r\n\r\n"},
      {"Content-Type: text/html\r\n", nullptr, NW_FAIL, nullptr},
      // A multipart type without any boundary fails too.
      {"Content-Type: multipart/related\r\n", nullptr, NW_FAIL, nullptr},
      // Another type with a boundary parameter: the boundary is kept.
      {"X: 1\r\nContent-Type: application/x; boundary=b1\r\n", nullptr, NW_OK,
       "HTTP/1.1 200 OK\r\nx: 1\r\nContent-Type: multipart/mixed;boundary=b1\r\n\r\n"},
      {"Content-Type: text/html\r\nX: 2\r\n", "boundary=s", NW_OK,
       "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed;boundary=s\r\nx: 2\r\n\r\n"},
      // No content type: a boundary line of the text, or the stored one.
      {"X: 1\r\nBoundary=abc\r\n", nullptr, NW_OK,
       "HTTP/1.1 200 OK\r\nx: 1\r\nContent-Type: multipart/mixed;boundary=abc\r\n\r\n"},
      {"X: 1\r\nBoundary=abc\r\nY: 2\r\n", "boundary=s", NW_OK,
       "HTTP/1.1 200 OK\r\nx: 1\r\nContent-Type: multipart/mixed;boundary=s\r\ny: 2\r\n\r\n"},
      {"X: 1\r\n", "boundary=s", NW_OK, "HTTP/1.1 200 OK\r\nx: 1\r\nContent-Type: multipart/mixed;boundary=s\r\n\r\n"},
      {"X: 1\r\n", nullptr, NW_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    RecordingHolder h;
    {
      // The inner scope ends the response before the reference count is checked.
      ResponseRef r(&h);
      if (c.boundary) {
        // The stored text includes the boundary= prefix, and any quotes in it are copied into the
        // head as they are.
        ASSERT_EQ(r->SetBoundary(c.boundary, int32_t(std::strlen(c.boundary))), NW_OK);
      }
      std::string caller = c.text;  // the caller's text stays as it was
      EXPECT_EQ(r->SetHeaders(caller.c_str(), int32_t(caller.size())), c.result) << c.text;
      EXPECT_EQ(caller, c.text);
      if (c.head) {
        ASSERT_EQ(h.chunks.size(), 1u) << c.text;
        EXPECT_EQ(h.chunks[0], c.head);
        EXPECT_EQ(h.marks[0], -1);
      } else {
        EXPECT_TRUE(h.chunks.empty()) << c.text;
      }
    }
    EXPECT_EQ(h.refs, 0);
  }
}

// The length, not the zero byte, ends the header text: cutting right before X-Cut keeps that
// header out of the head.
TEST(SyntheticResponse, LengthCutsTheText) {
  RecordingHolder h;
  ResponseRef r(&h);
  const char* text = "Content-Type: multipart/a; boundary=q\r\nX-Cut: 1\r\n";
  int32_t length = int32_t(std::strstr(text, "X-Cut") - text);
  EXPECT_EQ(r->SetHeaders(text, length), NW_OK);
  ASSERT_EQ(h.chunks.size(), 1u);
  EXPECT_EQ(h.chunks[0], "HTTP/1.1 200 OK\r\ncontent-type: multipart/a; boundary=q\r\n\r\n");
  // Lower-casing keeps the length, so only the 17 characters of the status line with its line end
  // and the 2 of the closing blank line are added: 39 + 19 = 58.
  EXPECT_EQ(int32_t(h.chunks[0].size()), length + 19);
}

TEST(SyntheticResponse, DataListenerAndHolderLife) {
  RecordingHolder h;
  {
    ResponseRef r(&h);
    EXPECT_EQ(h.refs, 1);  // the response counts its reference
    // Construction alone connects the two: the response hands its listener side to the holder
    // before any call is made, and takes it back on destruction.
    EXPECT_EQ(h.listener, r->ListenerSide());
    EXPECT_EQ(r->SendData(nullptr, 3), NW_FAIL);
    EXPECT_EQ(r->SendData("abc", 3), NW_OK);
    ASSERT_EQ(h.chunks.size(), 1u);
    EXPECT_EQ(h.chunks[0], "abc");
    EXPECT_EQ(h.marks[0], -1);
    EXPECT_EQ(r->SetListener(nullptr), NW_FAIL);
    EXPECT_EQ(r->SetBoundary(nullptr, 0), NW_FAIL);
    void* out = nullptr;
    EXPECT_EQ(r->QueryInterface(CLSID_NW_SYNTHETIC_RESPONSE, &out), NW_OK);
    EXPECT_EQ(out, static_cast<void*>(r.r));
    // The pointer still holds the response from the successful query, so the null below shows that
    // a refused id clears it.
    EXPECT_EQ(r->QueryInterface(IID_NW_HEADER_LIST, &out), NW_FAIL);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(h.refs, 0);  // and gives it back
  EXPECT_EQ(h.listener, nullptr);
}

// The client's listener functions have no context: they log into one list.
std::vector<std::string>* g_log = nullptr;

// Plays the holder's part by calling the listener side directly and checks which client functions
// run. The side pointer is fetched once and stays good while the client's listener is exchanged,
// so a new listener takes effect without telling the holder.
TEST(SyntheticResponse, ForwardersCallOnlyWhatIsSet) {
  std::vector<std::string> log;
  g_log = &log;
  // Lambdas without captures convert to plain function pointers, which is why they reach the log
  // through the global pointer. The entries must follow the member order of the struct.
  nwSyntheticListener full = {
      [] { g_log->push_back("begin"); },
      [](const char* t, int32_t n) { g_log->push_back("head " + std::string(t, size_t(n))); },
      [](int32_t root) { g_log->push_back("headers " + std::to_string(root)); },
      [](const char* d, int32_t n, int32_t got, int32_t want) {
        g_log->push_back("data " + std::string(d, size_t(n)) + " " + std::to_string(got) + "/" + std::to_string(want));
      },
      [] { g_log->push_back("end"); },
      [] { g_log->push_back("close"); },
  };
  // Value-initialised, so each function left out is null and its event must be skipped without a
  // call.
  nwSyntheticListener sparse = {};
  sparse.partHeaders = full.partHeaders;

  RecordingHolder h;
  ResponseRef r(&h);
  nwSyntheticListenerSide* side = h.listener;
  ASSERT_NE(side, nullptr);
  auto drive = [&] {
    side->OnMultipartBegin();
    side->OnPartHead("X: 1", 4);
    side->OnPartHeaders(1);
    // The length is 2 for a four-character text, so only ab may be logged; 2 and 10 arrive as
    // received and expected amounts.
    side->OnPartData("abcd", 2, 2, 10);
    side->OnPartDataEnd();
    side->OnMultipartEnd();
  };
  drive();  // no listener yet: nothing is called
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(r->SetListener(&full), NW_OK);
  drive();
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "head X: 1", "headers 1", "data ab 2/10", "end", "close"}));
  log.clear();
  ASSERT_EQ(r->SetListener(&sparse), NW_OK);
  drive();
  EXPECT_EQ(log, (std::vector<std::string>{"headers 1"}));
  // The log is local to this test, so the global must not keep pointing at it.
  g_log = nullptr;
}

// A response can be built and released with a null holder; both calls that would send through it
// answer NW_FAIL.
TEST(SyntheticResponse, WithoutHolderRefusesToSend) {
  ResponseRef r(nullptr);
  EXPECT_EQ(r->SetHeaders("Content-Type: multipart/x; boundary=b\r\n", 0), NW_FAIL);
  EXPECT_EQ(r->SendData("x", 1), NW_FAIL);
}

}  // namespace
