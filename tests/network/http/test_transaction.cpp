// Transactions between the scheduler, the caller's session and a protocol
// session that keeps them until told: the start event with its link, the
// answers of Start, Notify's own codes and its silence once cancelled, the
// end event exactly once, redirects through the chain builder, and the
// request read back through the transaction's operations.
#include <cstring>
#include <string>

#include "network/http/transport/nwRequestLink.h"
#include "tests/network/http/sched_probe.h"

using namespace schedtest;

namespace {

class Transaction : public SchedFixture {
 protected:
  // One running transaction for the URL (context 1); its probe.
  Probe* StartOne(const char* url = "http://a.test/t", nwSession** session = nullptr, int32_t kind = 0) {
    size_t before = Probes().size();
    EXPECT_EQ(Submit(url, 0, 1, kind, session), NW_OK);
    if (Probes().size() != before + 1) return nullptr;
    return Probes().back().get();
  }
};

TEST_F(Transaction, AnnouncesItselfWithItsLinkBeforeSubmitReturns) {
  nwSession* s = nullptr;
  Probe* p = StartOne("http://a.test/t", &s);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>{"1:started"});
  ASSERT_NE(s->Link(), nullptr);
  EXPECT_EQ(s->Link()->transaction, p->txn);
  EXPECT_EQ(p->txn->Link(), s->Link());
  EXPECT_EQ(s->Link()->refCount, 3) << "the transaction, the session and the handle";
  EXPECT_EQ(p->startedUrl, "http://a.test/t");
  EXPECT_EQ(p->request.url->GetText(), std::string("http://a.test/t"));
}

TEST_F(Transaction, StartAnswers) {
  // Chain kind 3: reported as started, no protocol session is built.
  nwSession* s = NewSession();
  s->SetConnectionKind(3);
  nwRequest* r = NewRequest("http://a.test/k3");
  nwSessionCallbacks cb = Callbacks(1);
  ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
  EXPECT_TRUE(Probes().empty());
  ASSERT_EQ(S()->Hosts().GetCount(), 1u);
  EXPECT_EQ(S()->Hosts().PeekFirst()->activeOrdinary.GetCount(), 1u);
  EXPECT_TRUE(S()->Hosts().PeekFirst()->queuedOrdinary.IsEmpty());
  r->Release();
  // Cancelled, it ends at once: nothing else would end it.
  S()->CancelAll(1);
  EXPECT_TRUE(S()->Hosts().IsEmpty());
  Pump();
  EXPECT_EQ(Count("1:closed"), 1);

  // No chain can be built: the transaction stays queued and starts later.
  SetChainBuilder(nullptr);
  ASSERT_EQ(Submit("http://a.test/later", 0, 2), NW_OK);
  ASSERT_EQ(S()->Hosts().GetCount(), 1u);
  EXPECT_EQ(S()->Hosts().PeekFirst()->queuedOrdinary.GetCount(), 1u);
  EXPECT_TRUE(S()->Hosts().PeekFirst()->activeOrdinary.IsEmpty());
  SetChainBuilder(BuildProbe);
  S()->Schedule();
  ASSERT_EQ(Probes().size(), 1u);
  EXPECT_EQ(Probes()[0]->startedUrl, "http://a.test/later");
  // A start that fails after the session was built still counts as started.
  Probes()[0]->Finish();
  Pump();
  SetChainBuilder([](const nwChainRequest& request) -> nwProtocolSession* {
    nwProtocolSession* p = BuildProbe(request);
    static_cast<Probe*>(p)->startAnswer = NW_FAIL;
    return p;
  });
  ASSERT_EQ(Submit("http://a.test/failed", 0, 3), NW_OK);
  ASSERT_EQ(Probes().size(), 2u);
  EXPECT_EQ(S()->Hosts().PeekFirst()->activeOrdinary.GetCount(), 1u);
}

TEST_F(Transaction, NotifyReachesTheCallerUntilCancelled) {
  Probe* p = StartOne();
  ASSERT_NE(p, nullptr);
  nwTransaction* t = p->txn;
  EXPECT_EQ(t->Notify(8, 0, 77, 0), 0x40000008u) << "the caller's answer";
  EXPECT_EQ(Count("1:event 8 77"), 1);
  // Group id (27) and location (6) are taken by the transaction too.
  EXPECT_EQ(t->Notify(27, 0, 1234, 0), 0x4000001Bu);
  EXPECT_EQ(t->GroupId(), 1234u);
  EXPECT_EQ(S()->FindActiveByGroup(1234), t);
  p->completeOnAbort = false;
  t->MarkCancelled();
  Log().clear();
  EXPECT_EQ(t->Notify(8, 0, 1, 0), FW_FAIL);
  EXPECT_EQ(t->Notify(6, reinterpret_cast<uintptr_t>("http://b.test/new"), 0, 0), NW_OK)
      << "the parse result";
  EXPECT_EQ(t->Notify(6, reinterpret_cast<uintptr_t>(""), 0, 0) & 0x80000000u, 0x80000000u);
  EXPECT_TRUE(Log().empty()) << "a cancelled transaction reports nothing";
}

TEST_F(Transaction, NestedNotificationIsNotDelivered) {
  Probe* p = StartOne();
  ASSERT_NE(p, nullptr);
  static nwTransaction* t;
  static uint32_t inner;
  t = p->txn;
  inner = 0;
  nwSessionCallbacks cb = Callbacks(1);
  cb.OnEvent = [](uintptr_t, uint32_t code, uintptr_t, uintptr_t, uintptr_t) -> uint32_t {
    if (code == 8) inner = t->Notify(9, 0, 0, 0);
    return NW_OK;
  };
  ASSERT_EQ(sessions_.back()->SetCallbacks(&cb), NW_OK);
  EXPECT_EQ(t->Notify(8, 0, 0, 0), NW_OK);
  EXPECT_EQ(inner, NW_FAIL);
}

TEST_F(Transaction, EndIsReportedOnceByCompleteOrByDestruction) {
  Probe* p = StartOne("http://a.test/one");
  ASSERT_NE(p, nullptr);
  p->Finish();
  EXPECT_EQ(Count("1:closed"), 0) << "through the event loop";
  Pump();
  EXPECT_EQ(Count("1:closed"), 1);
  EXPECT_TRUE(S()->Hosts().IsEmpty());
  // Destroyed by the scheduler while queued: still one end, one removal.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Submit(("http://a.test/r" + std::to_string(i)).c_str(), 0, 10 + i), NW_OK);
  ASSERT_EQ(Submit("http://a.test/queued", 0, 20), NW_OK);
  for (auto& probe : Probes()) probe->completeOnAbort = false;
  S()->CancelAll(1);
  Pump();
  EXPECT_EQ(Count("20:closed"), 1);
  EXPECT_EQ(S()->Hosts().GetCount(), 1u) << "the aborted ones are still active";
  for (auto& probe : Probes()) probe->Finish();
  Pump();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Count(Tag(10 + i, "closed")), 1);
  EXPECT_TRUE(S()->Hosts().IsEmpty());
  EXPECT_EQ(S()->HandleCount(), 0u);
}

TEST_F(Transaction, CancelledQueuedTransactionIsDroppedAtItsNextStart) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Submit(("http://a.test/r" + std::to_string(i)).c_str(), 0, i), NW_OK);
  nwSession* s = nullptr;
  ASSERT_EQ(Submit("http://a.test/q", 0, 9, 0, &s), NW_OK);
  ASSERT_EQ(Probes().size(), 3u);
  // Abort(0): the handle stays with the session, so the end is reported.
  ASSERT_EQ(s->Abort(0), NW_OK);
  EXPECT_EQ(s->Link(), nullptr);
  Probes()[0]->Finish();
  Pump();
  EXPECT_EQ(Count("9:dropped"), 1);
  EXPECT_EQ(Count("9:closed"), 1);
  EXPECT_EQ(Probes().size(), 3u) << "the dropped one never started";
}

TEST_F(Transaction, RedirectBuildsTheNextSessionOnTheNewLocation) {
  Probe* first = StartOne("http://a.test/old");
  ASSERT_NE(first, nullptr);
  nwTransaction* t = first->txn;
  first->promptMode = 4;
  EXPECT_EQ(t->Notify(6, reinterpret_cast<uintptr_t>("http://b.test/new"), 0, 0), 0x40000006u)
      << "the caller's answer";
  uint32_t mode = 0;
  uint32_t group = 0;
  t->GetCacheInfo(&mode, &group, nullptr, 0);
  EXPECT_EQ(mode, 0u) << "not redirected yet";
  S()->RestartRedirected();
  ASSERT_EQ(Probes().size(), 2u);
  Probe* second = Probes()[1].get();
  EXPECT_EQ(first->aborts, 1);
  EXPECT_EQ(first->txn, nullptr);
  EXPECT_EQ(second->txn, t);
  EXPECT_EQ(second->startedUrl, "http://b.test/new");
  EXPECT_EQ(second->promptMode, 4u) << "the prompt mode moves to the new session";
  EXPECT_EQ(first->promptMode, 0u);
  ASSERT_NE(second->request.newLocation, nullptr);
  EXPECT_EQ(second->request.current, first);
  t->GetCacheInfo(&mode, &group, nullptr, 0);
  EXPECT_EQ(mode, 1u) << "redirected";
  // Nothing more to follow.
  S()->RestartRedirected();
  EXPECT_EQ(Probes().size(), 2u);
  // A location that does not parse leaves nothing to follow.
  t->Notify(6, reinterpret_cast<uintptr_t>(""), 0, 0);
  S()->RestartRedirected();
  EXPECT_EQ(Probes().size(), 2u);
}

TEST_F(Transaction, PostDataByBufferSize) {
  nwSession* s = NewSession();
  nwRequest* r = new nwRequest();
  r->AddRef();
  nwUrl* u = new nwUrl();
  u->AddRef();
  u->Parse("http://a.test/post");
  const char body[] = "abcdefghijkl";  // 12 bytes
  ASSERT_EQ(r->Init(u, nullptr, 7, body, 0), NW_OK);
  u->Release();
  nwSessionCallbacks cb = Callbacks(1);
  ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
  ASSERT_EQ(Probes().size(), 1u);
  nwTransaction* t = Probes()[0]->txn;
  const char* stored = r->Record()->postData;
  ASSERT_NE(stored, nullptr);
  int32_t size = 0;
  EXPECT_EQ(t->GetPostData(nullptr, &size), 12);
  struct Case {
    int32_t capacity;
    bool copied;
    bool address;
  } cases[] = {{13, true, false}, {40, true, false}, {12, false, true}, {8, false, true}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    size = c.capacity;
    EXPECT_EQ(t->GetPostData(buffer, &size), 12);
    if (c.copied) {
      EXPECT_EQ(std::string(buffer), "abcdefghijkl") << "the bytes and a zero byte";
    }
    if (c.address) {  // NOLINT
      uintptr_t word = 0;
      std::memcpy(&word, buffer, sizeof word);
      EXPECT_EQ(word, reinterpret_cast<uintptr_t>(stored)) << "a whole pointer-sized word";
      EXPECT_EQ(buffer[sizeof word], 'x') << "nothing past the word";
    }
    if (!c.copied && !c.address) {
      EXPECT_EQ(buffer[0], 'x') << "a buffer without room for a word is left alone";
    }
  }
  r->Release();
}

TEST_F(Transaction, RequestReadBackThroughTheTransaction) {
  nwSession* s = NewSession();
  nwRequest* r = NewRequest("http://a.test/read", 4);
  nwUrl* ref = new nwUrl();
  ref->AddRef();
  ref->Parse("http://a.test/from");
  r->SetReferer(ref);
  ref->Release();
  r->SetHeaders("X-One: 1");
  r->SetContentType("text/plain");
  r->SetGroupId(55);
  nwSessionCallbacks cb = Callbacks(1);
  ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
  nwTransaction* t = Probes()[0]->txn;
  char buffer[64];
  ASSERT_EQ(t->GetUrlText(buffer, sizeof buffer), NW_OK);
  EXPECT_EQ(std::string(buffer), "http://a.test/from");
  ASSERT_EQ(t->GetContentType(buffer, sizeof buffer), NW_OK);
  EXPECT_EQ(std::string(buffer), "text/plain");
  EXPECT_EQ(t->GetContentType(buffer, 10), NW_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer[0], 0);
  uint32_t mode = 0;
  uint32_t group = 0;
  ASSERT_EQ(t->GetCacheInfo(&mode, &group, buffer, sizeof buffer), NW_OK);
  EXPECT_EQ(mode, 4u);
  EXPECT_EQ(group, 55u);
  EXPECT_EQ(std::string(buffer), "X-One: 1");
  // Body bytes reach the caller at once, followed by a zero byte.
  uint8_t bytes[] = {'h', 'e', 'y', '!'};
  ASSERT_EQ(t->DeliverData(3, bytes), NW_OK);
  EXPECT_EQ(Count("1:data hey"), 1);
  EXPECT_EQ(bytes[3], '!') << "the byte behind is given back";
  r->Release();
}

// The user and password of the request URL through the transaction's URL
// operation, as the request composer asks for them: lengths first, then
// the texts.
TEST_F(Transaction, UrlOperationAnswersTheUserAndPassword) {
  nwSession* s = NewSession();
  const struct {
    const char* url;
    const char* user;
    const char* password;
  } cases[] = {{"http://ann:s3cret@a.test/p", "ann", "s3cret"}, {"http://bob@a.test/p", "bob", nullptr},
               {"http://a.test/p", nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    nwRequest* r = NewRequest(c.url, 4);
    nwSessionCallbacks cb = Callbacks(1);
    ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
    ASSERT_FALSE(Probes().empty());
    nwTransaction* t = Probes().back()->txn;
    const std::pair<uintptr_t, const char*> parts[] = {{NW_URLOP_USER, c.user}, {NW_URLOP_PASSWORD, c.password}};
    for (const auto& part : parts) {
      int32_t size = 0;
      const fwResult asked = t->UrlOperation(part.first, 0, reinterpret_cast<uintptr_t>(&size), 0);
      if (!part.second) {
        EXPECT_EQ(asked, NW_FAIL);
        continue;
      }
      ASSERT_EQ(asked, NW_OK);
      ASSERT_EQ(size, int32_t(std::strlen(part.second)));
      char small[2] = {'x', 'x'};
      int32_t smallSize = 2;
      EXPECT_EQ(t->UrlOperation(part.first, reinterpret_cast<uintptr_t>(small), reinterpret_cast<uintptr_t>(&smallSize), 0),
                NW_E_BUFFER_TOO_SMALL);
      EXPECT_EQ(small[0], 0);
      char buffer[16];
      size = size + 1;
      ASSERT_EQ(t->UrlOperation(part.first, reinterpret_cast<uintptr_t>(buffer), reinterpret_cast<uintptr_t>(&size), 0),
                NW_OK);
      EXPECT_STREQ(buffer, part.second);
    }
    r->Release();
  }
}

}  // namespace
