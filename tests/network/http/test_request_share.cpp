/*
 * Checks what happens when two request handles share one record and one of them is used. Snapshot
 * turns a record into a text, which the tests compare before and after a write together with the
 * record pointers and share counts. Some slots first give the writer a private copy, while others
 * write into the shared record so that both handles see it; the large table fixes which slot does
 * which. The parsed URLs and the part chain can stay shared even between separate records.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "network/http/wire/nwHeaderList.h"
#include "tests/network/http/request_fixture.h"

namespace reqtest {
namespace {

// Every field a writing slot can change, as one text, so that a change of
// any of them shows.
std::string Snapshot(nwRequest* r) {
  // The fields are read directly and not through the slots, because GetPart would split a shared
  // record and reading the post data folds the form fields into it. A null text shows as "-",
  // which keeps it apart from an empty one. auxText is not included, so a test that needs it
  // compares it separately.
  nwRequestData* d = r->Record();
  if (!d) return "(no record)";
  auto t = [](const char* s) { return std::string(s ? s : "-"); };
  std::string parts;
  for (nwMultipartPart* p = d->parts; p; p = p->next) parts += t(p->name) + ",";
  std::string s;
  s += "kind=" + std::to_string(d->kind);
  s += " url=" + RequestTest::UrlText(&d->url) + " ref=" + RequestTest::UrlText(&d->referer);
  // Built with the stored length, so bytes behind a zero byte would show as well.
  s += " post=" + (d->postData ? std::string(d->postData, d->postLength) : "-");
  s += " fields=" + std::to_string(d->fields.Count());
  s += " type=" + t(d->contentType) + " headers=" + t(d->headers) + " group=" + std::to_string(d->groupId);
  s += " session=" + t(d->sessionText) + " body=" + t(d->bodyFile);
  s += " put=" + (d->putData ? std::string(d->putData, d->putLength) : "-") + " putfile=" + t(d->putFile);
  s += " puttype=" + t(d->putContentType) + " parts=" + parts;
  s += " proto=" + std::to_string(d->protocolSet) + t(d->protocolText) + std::to_string(d->protocolType);
  s += " caller=" + std::to_string(d->callerWord) + " flag=" + std::to_string(d->sessionFlag);
  return s;
}

class RequestShareTest : public RequestTest {
 protected:
  // A request with something in every field.
  nwRequest* Full() {
    nwRequest* r = NewRequest();
    // Init goes first because the session, body file and PUT slots fail without a record. EXPECT
    // is used throughout, since ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(r->Init(Url("http://h/p"), Url("http://r/"), 8, "a=1", 5), NW_OK);
    EXPECT_EQ(r->SetHeaders("X: 1"), NW_OK);
    EXPECT_EQ(r->SetSessionText("s1"), NW_OK);
    EXPECT_EQ(r->SetBodyFile("b1"), NW_OK);
    EXPECT_EQ(r->SetPutData("put1", 4), NW_OK);
    EXPECT_EQ(r->SetPutFile("pf1"), NW_OK);
    EXPECT_EQ(r->SetPutContentType("pt1", 3), NW_OK);
    EXPECT_EQ(r->SetProtocol("wsp", 1), NW_OK);
    EXPECT_EQ(r->SetCallerWord(11), NW_OK);
    // The flag is 0 here so that the table's write of 1 shows as a change.
    EXPECT_EQ(r->SetSessionFlag(0), NW_OK);
    nwPartDesc p = {};
    p.name = const_cast<char*>("p0");
    p.data = const_cast<char*>("d");
    p.dataLength = 1;
    EXPECT_EQ(r->AddPart(&p, 0), NW_OK);
    return r;
  }
  nwHeaderList* List() {
    auto* l = new nwHeaderList();
    l->AddRef();
    objects_.push_back(l);
    l->SetHeader("Y", "2");
    return l;
  }
};

TEST_F(RequestShareTest, EveryWritingSlotOnASharedRecord) {
  struct Case {
    const char* slot;
    std::function<fwResult(nwRequest*)> write;
    bool inPlace;  // both handles see the change
  };
  // Each write uses a value that Full did not set. The same value again would leave the snapshot
  // unchanged and trip the check that the write did something.
  const std::vector<Case> cases = {
      {"6 Init", [&](nwRequest* r) { return r->Init(Url("http://h/i"), nullptr, 1, "q=1", 9); }, false},
      {"8 SetKind", [](nwRequest* r) { return r->SetKind(1); }, false},
      {"9 SetUrl", [&](nwRequest* r) { return r->SetUrl(Url("http://h/other")); }, false},
      {"10 SetReferer", [&](nwRequest* r) { return r->SetReferer(Url("http://r2/")); }, false},
      {"12 SetHeaders", [](nwRequest* r) { return r->SetHeaders("X: 2"); }, false},
      {"14 SetPostData", [](nwRequest* r) { return r->SetPostData("b=2", 0); }, false},
      {"15 AddField", [](nwRequest* r) { return r->AddField("f", "1"); }, false},
      {"19 AddPart",
       [](nwRequest* r) {
         nwPartDesc p = {};
         p.name = const_cast<char*>("p1");
         return r->AddPart(&p, 0);
       },
       false},
      {"21 SetProtocol", [](nwRequest* r) { return r->SetProtocol("wtp", 2); }, false},
      {"22 AppendHeaders", [&](nwRequest* r) { return r->AppendHeaders(List()); }, false},
      {"17 SetGroupId", [](nwRequest* r) { return r->SetGroupId(6); }, true},
      {"20 SetContentType", [](nwRequest* r) { return r->SetContentType("text/x"); }, true},
      {"26 SetSessionText", [](nwRequest* r) { return r->SetSessionText("s2"); }, true},
      {"30 SetBodyFile", [](nwRequest* r) { return r->SetBodyFile("b2"); }, true},
      {"31 SetPutData", [](nwRequest* r) { return r->SetPutData("put2", 4); }, true},
      {"33 SetPutFile", [](nwRequest* r) { return r->SetPutFile("pf2"); }, true},
      {"35 SetPutContentType", [](nwRequest* r) { return r->SetPutContentType("pt2", 3); }, true},
      {"37 SetCallerWord", [](nwRequest* r) { return r->SetCallerWord(12); }, true},
      {"38 SetSessionFlag", [](nwRequest* r) { return r->SetSessionFlag(1); }, true},
  };
  for (const Case& c : cases) {
    for (bool writeOnCopy : {true, false}) {  // the writer is the newer handle, or the first
      nwRequest* a = Full();
      nwRequest* b = SharedWith(a);
      ASSERT_EQ(a->Record(), b->Record());
      ASSERT_EQ(a->Record()->shareCount, 2);
      nwRequest* writer = writeOnCopy ? b : a;
      nwRequest* other = writeOnCopy ? a : b;
      // Both handles still share the record at this point, so this text is also the writer's state
      // before the write.
      const std::string before = Snapshot(other);
      nwRequestData* shared = other->Record();
      EXPECT_EQ(c.write(writer), NW_OK) << c.slot;
      EXPECT_NE(Snapshot(writer), before) << c.slot << ": the write changed nothing";
      if (c.inPlace) {
        EXPECT_EQ(writer->Record(), other->Record()) << c.slot;
        EXPECT_EQ(Snapshot(other), Snapshot(writer)) << c.slot;
        EXPECT_EQ(shared->shareCount, 2) << c.slot;
      } else {
        // The writer is the one that moves to a new record, whichever handle came first. The other
        // keeps the old record with its contents, whose count falls from 2 to 1, and the copy
        // starts with a count of 1.
        EXPECT_NE(writer->Record(), other->Record()) << c.slot;
        EXPECT_EQ(other->Record(), shared) << c.slot;
        EXPECT_EQ(Snapshot(other), before) << c.slot;
        EXPECT_EQ(shared->shareCount, 1) << c.slot;
        EXPECT_EQ(writer->Record()->shareCount, 1) << c.slot;
      }
    }
  }
}

TEST_F(RequestShareTest, CopyCarriesEveryFieldAndSharesUrlsAndParts) {
  nwRequest* a = Full();
  ASSERT_EQ(a->AddField("f", "1"), NW_OK);
  // Four bytes hold "aux" and its zero byte. The field is filled directly on the record so that
  // the copy made below has something to carry over.
  a->Record()->auxText = static_cast<char*>(fw_Alloc(4));
  std::strcpy(a->Record()->auxText, "aux");
  nwRequest* b = SharedWith(a);
  ASSERT_EQ(b->SetKind(8), NW_OK);  // same value, but a write: b copies
  ASSERT_NE(a->Record(), b->Record());
  EXPECT_EQ(Snapshot(a), Snapshot(b));
  EXPECT_EQ(a->Compare(b), FW_OK);
  EXPECT_STREQ(b->Record()->auxText, "aux");
  // The URLs share the parsed records; the part chain is shared and counted.
  EXPECT_EQ(a->Record()->url.Record(), b->Record()->url.Record());
  EXPECT_EQ(a->Record()->referer.Record(), b->Record()->referer.Record());
  EXPECT_EQ(a->Record()->parts, b->Record()->parts);
  EXPECT_EQ(a->Record()->parts->shareCount, 2u);
  // A part added on one side leaves the other's chain alone.
  nwPartDesc p = {};
  p.name = const_cast<char*>("p1");
  ASSERT_EQ(b->AddPart(&p, 0), NW_OK);
  // Before the split both records pointed at one chain with a count of 2. Adding to it in place
  // would have shown p1 in a as well, so b gets its own chain, p0 and p1, and the count of a's
  // chain falls back to 1.
  EXPECT_NE(a->Record()->parts, b->Record()->parts);
  EXPECT_EQ(a->Record()->parts->next, nullptr);
  EXPECT_EQ(a->Record()->parts->shareCount, 1u);
  EXPECT_STREQ(b->Record()->parts->next->name, "p1");
}

TEST_F(RequestShareTest, FoldingFieldsWritesIntoTheSharedRecord) {
  nwRequest* a = NewRequest();
  ASSERT_EQ(a->AddField("a", "1"), NW_OK);
  nwRequest* b = SharedWith(a);
  // Reading the post data changes the record, because the fields are folded into postData at that
  // moment. No private copy is taken for this, so a finds the text too although only b was read.
  EXPECT_EQ(PostData(b), "?a=1");
  EXPECT_EQ(a->Record(), b->Record());
  EXPECT_EQ(std::string(a->Record()->postData), "?a=1");
}

TEST_F(RequestShareTest, ReadsAndGetPartLeaveOrSplitAsDocumented) {
  nwRequest* a = Full();
  nwRequest* b = SharedWith(a);
  char buf[64];
  int32_t size = sizeof buf;
  int32_t kind = 0;
  // Readers share on.
  ASSERT_EQ(b->GetHeaders(buf, &size), NW_OK);
  ASSERT_EQ(b->GetKind(&kind), NW_OK);
  IUrl* u = nullptr;
  ASSERT_EQ(b->GetUrl(&u), NW_OK);
  // GetUrl gave the caller a reference, which has to be returned even though only the sharing is
  // of interest here.
  u->Release();
  EXPECT_EQ(a->Record(), b->Record());
  // GetPart takes a private record first, with the same contents.
  nwPartDesc out = {};
  ASSERT_EQ(b->GetPart(&out, 0), NW_OK);
  for (char* p : {out.disposition, out.name, out.fileName, out.filePath, out.contentType, out.contentId, out.data})
    fw_Free(p);
  EXPECT_NE(a->Record(), b->Record());
  EXPECT_EQ(Snapshot(a), Snapshot(b));
  // The last handle of a record ends it; the other keeps its own.
  nwRequest* c = SharedWith(a);
  EXPECT_EQ(a->Record()->shareCount, 2);
  c->Share(b);
  EXPECT_EQ(a->Record()->shareCount, 1);
  EXPECT_EQ(b->Record()->shareCount, 2);
}

}  // namespace
}  // namespace reqtest
