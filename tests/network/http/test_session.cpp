// The session object on a started engine: the submission values of its
// three submitting slots, refusal while the network is not started, which
// events reach the caller at once and which from the event loop, the guards
// around the caller's event callback (a nested notification, Cancel and
// Abort inside it), GetProperty, the proxy slots, the form POST that takes
// the global proxy once, and the callback holder.
#include <cstring>
#include <string>

#include "framework/ids/nwClassIds.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwRequestLink.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/sched_probe.h"

using namespace schedtest;

namespace {

// Adds nothing to the shared fixture and only gives these tests a suite name of their own.
// Googletest builds a new fixture object for each test, but the g_ variables of this file live on
// from one test to the next, so a test that reads one sets it first.
class Session : public SchedFixture {};

// Each case uses a host of its own, so neither the slot limit nor the same-URL hold-back can delay
// it and the transaction starts inside the submitting call. Slot 7 gives value 0. Slot 8 turns its
// argument into one of two values, 0 into 5000 and anything else tried here (1, 3) into 1. Slot 9
// passes its argument through.
TEST_F(Session, SubmissionValuesOfTheThreeSlots) {
  struct Case {
    int slot;
    uint32_t argument;
    uint32_t value;
  } cases[] = {{7, 0, 0}, {8, 0, 5000}, {8, 3, 1}, {8, 1, 1}, {9, 77, 77}, {9, 0, 0}};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    nwSession* s = NewSession();
    std::string url = "http://v" + std::to_string(i) + ".test/";
    nwRequest* r = NewRequest(url.c_str());
    nwSessionCallbacks cb = Callbacks(static_cast<uintptr_t>(i));
    fwResult result = c.slot == 7 ? s->SubmitRequest(r, &cb)
                      : c.slot == 8 ? s->SubmitRequestFlagged(r, &cb, c.argument)
                                    : s->SubmitRequestWithValue(r, &cb, c.argument);
    r->Release();
    ASSERT_EQ(result, NW_OK);
    // No transaction is finished in this loop, so the probes add up, one for each case, and back()
    // is the one just submitted.
    ASSERT_EQ(Probes().size(), static_cast<size_t>(i + 1));
    ASSERT_NE(Probes().back()->txn, nullptr);
    EXPECT_EQ(Probes().back()->txn->Value(), c.value);
    // The priority is the low byte of the value: 5000 is 0x1388, which leaves 0x88, or 136.
    EXPECT_EQ(Probes().back()->request.priority, static_cast<uint8_t>(c.value));
    ++i;
  }
  // A null request, and an object that is no request.
  nwSession* s = NewSession();
  nwSessionCallbacks cb = Callbacks(1);
  EXPECT_EQ(s->SubmitRequest(nullptr, &cb), NW_E_MISSING_ARGUMENT);
  EXPECT_EQ(s->SubmitRequestFlagged(nullptr, &cb, 0), NW_E_MISSING_ARGUMENT);
  EXPECT_EQ(s->SubmitRequestWithValue(nullptr, &cb, 0), NW_E_MISSING_ARGUMENT);
  EXPECT_EQ(s->SubmitRequest(s, &cb), NW_FAIL);
}

TEST_F(Session, RefusedWhileTheNetworkIsNotStarted) {
  nw_Context().Settings()->started = 0;
  // The count is taken before the submission, so a handle made for the refused request and not
  // freed again would show as a difference.
  uint32_t handles = S()->HandleCount();
  EXPECT_EQ(Submit("http://a.test/", 0, 1), NW_FAIL);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(S()->HandleCount(), handles);
  Pump();
  EXPECT_TRUE(Log().empty()) << "no callback, not even later";
  // A refusal of the scheduler frees the handle the same way.
  nw_Context().Settings()->started = 1;
  nwSession* s = NewSession();
  // Built by hand instead of by NewRequest, so that it has no URL. The network is started again by
  // now, which leaves the missing URL as the reason for the refusal.
  nwRequest* r = new nwRequest();
  r->AddRef();
  nwSessionCallbacks cb = Callbacks(2);
  EXPECT_EQ(s->SubmitRequest(r, &cb), NW_FAIL) << "no URL";
  EXPECT_EQ(S()->HandleCount(), handles);
  r->Release();
}

TEST_F(Session, WhichEventsArriveAtOnceAndWhichFromTheEventLoop) {
  nwSession* s = nullptr;
  ASSERT_EQ(Submit("http://a.test/e", 0, 1, 0, &s), NW_OK);
  nwTransaction* t = Probes()[0]->txn;
  EXPECT_EQ(Log(), std::vector<std::string>{"1:started"});
  // The X lies past the length of 2 given to DeliverData. It would appear in the log if the length
  // were ignored.
  uint8_t bytes[] = {'a', 'b', 'X'};
  t->DeliverData(2, bytes);
  EXPECT_EQ(Log().back(), "1:data ab");
  s->Config()->authKind = 2;
  t->ReportConnectionWord();
  EXPECT_EQ(Log().back(), "1:auth");
  // The third argument, 5, is what the log shows after the code. The result is 0x40000000 with the
  // code 12 (0xC) in its low bits.
  EXPECT_EQ(t->Notify(12, 0, 5, 0), 0x4000000Cu);
  EXPECT_EQ(Log().back(), "1:event 12 5");
  size_t before = Log().size();
  t->OnDropped();
  EXPECT_EQ(Log().size(), before) << "a drop waits for the event loop";
  Pump();
  EXPECT_EQ(Log().back(), "1:dropped");
  Probes()[0]->Finish();
  EXPECT_EQ(Log().back(), "1:dropped") << "so does the end";
  // The handle outlives the transaction: Finish only queues the end, and the handle goes when the
  // event loop delivers it.
  EXPECT_EQ(S()->HandleCount(), 1u);
  Pump();
  EXPECT_EQ(Log().back(), "1:closed");
  EXPECT_EQ(S()->HandleCount(), 0u) << "the end frees the handle";
  EXPECT_EQ(s->Link(), nullptr);
}

// Cancel or Abort from inside OnEvent: nothing more reaches the caller, and
// the session is released once, from the event loop, where the request is
// cancelled.
nwSession* g_session = nullptr;
int g_mode = 0;  // 0 Cancel, 1 Abort(0), 2 Abort(1)
// Logs through the ordinary OnEvent first, so the test can count the event, and then ends the
// request while Notify is still on the stack. ClosePending is 1 straight afterwards because the
// real work is put off to the event loop. The callback is a plain function, so it takes the
// session and the mode from globals, which must be set before the submission.
uint32_t CancellingEvent(uintptr_t c, uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  OnEvent(c, code, p1, p2, p3);
  fwResult r = g_mode == 0 ? g_session->Cancel() : g_session->Abort(g_mode == 1 ? 0 : 1);
  EXPECT_EQ(r, NW_OK);
  EXPECT_EQ(g_session->ClosePending(), 1);
  return NW_OK;
}

// The loop variable is the global g_mode itself, which is how CancellingEvent learns the mode of
// the round. All three modes must behave alike here, unlike outside a callback, where Abort(0)
// still reports the end.
TEST_F(Session, CancelOrAbortInsideTheEventCallback) {
  for (g_mode = 0; g_mode < 3; ++g_mode) {
    SCOPED_TRACE(g_mode);
    Log().clear();
    Probes().clear();
    nwSession* s = NewSession();
    g_session = s;
    nwRequest* r = NewRequest(("http://c" + std::to_string(g_mode) + ".test/").c_str());
    nwSessionCallbacks cb = Callbacks(1);
    cb.OnEvent = CancellingEvent;
    ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
    r->Release();
    Probe* p = Probes()[0].get();
    nwTransaction* t = p->txn;
    // Read before the event, so that the extra reference held for the posted release can be seen
    // to come and, after Pump, to go.
    int32_t refs = s->RefCount();
    EXPECT_EQ(t->Notify(8, 0, 1, 0), NW_OK);
    EXPECT_EQ(Count("1:event 8 1"), 1);
    EXPECT_EQ(s->RefCount(), refs + 1) << "kept for the posted release";
    EXPECT_EQ(p->aborts, 0) << "nothing is cancelled inside the callback";
    // No further callback reaches the caller.
    EXPECT_EQ(t->Notify(9, 0, 0, 0), NW_FAIL);
    uint8_t bytes[] = {'x', 0};
    t->DeliverData(1, bytes);
    // The two entries are the start and event 8. Event 9 and the data byte, both sent after the
    // cancellation, must add none.
    EXPECT_EQ(Log().size(), 2u);
    Pump();
    EXPECT_EQ(p->aborts, 1) << "cancelled from the event loop";
    EXPECT_EQ(s->ClosePending(), 0);
    EXPECT_EQ(s->RefCount(), refs) << "released once";
    EXPECT_EQ(s->Link(), nullptr);
    // A second turn of the event loop, because the cancellation itself ran in the first one and an
    // end queued by it would arrive only now.
    Pump();
    EXPECT_EQ(Log().size(), 2u) << "no end reported: " << Log().back();
    EXPECT_EQ(S()->HandleCount(), 0u);
  }
}

// Three outcomes are told apart: mode 0 keeps the callbacks and reports the end, mode 1 frees them
// so no end can arrive, and mode 2 keeps them but reports no end either. In each mode the
// transaction is aborted at once and its handle is gone after the event loop has run.
TEST_F(Session, AbortOutsideACallbackByMode) {
  // Mode 0 keeps the callbacks and still reports the end; mode 1 frees them.
  for (uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    Log().clear();
    Probes().clear();
    nwSession* s = nullptr;
    ASSERT_EQ(Submit(("http://m" + std::to_string(mode) + ".test/").c_str(), 0, 1, 0, &s), NW_OK);
    ASSERT_EQ(s->Abort(mode), NW_OK);
    EXPECT_EQ(Probes()[0]->aborts, 1);
    EXPECT_EQ(s->Callbacks() != nullptr, mode != 1);
    Pump();
    EXPECT_EQ(Count("1:closed"), mode == 0 ? 1 : 0);
    EXPECT_EQ(S()->HandleCount(), 0u);
  }
  // Cancel outside a callback: cancelled now, callbacks freed, no end.
  Log().clear();
  nwSession* s = nullptr;
  ASSERT_EQ(Submit("http://cancel.test/", 0, 2, 0, &s), NW_OK);
  ASSERT_EQ(s->Cancel(), NW_OK);
  // The probe of the mode 2 round is still in the list, so the new one is found at the back and
  // not at index 0.
  EXPECT_EQ(Probes().back()->aborts, 1);
  EXPECT_EQ(s->Callbacks(), nullptr);
  Pump();
  EXPECT_EQ(Count("2:closed"), 0);
}

TEST_F(Session, ReleasedWhileItsRequestRunsCancelsIt) {
  // Made here and not by NewSession, so that the test decides when its reference goes. After the
  // Release below the session must not be touched; the checks therefore look at the probe, the
  // scheduler and the log.
  nwSession* s = nwSession::Create(nullptr, nw_Context().Proxies(), nw_Context());
  s->AddRef();
  nwRequest* r = NewRequest("http://gone.test/");
  nwSessionCallbacks cb = Callbacks(1);
  ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
  r->Release();
  s->Release();
  EXPECT_EQ(Probes()[0]->aborts, 1);
  Pump();
  EXPECT_EQ(S()->HandleCount(), 0u);
  EXPECT_EQ(Count("1:closed"), 0);
}

// The size is the buffer's capacity on entry and the text length without the terminator on return.
// The terminator needs room too: "proxy" has 5 characters, so a capacity of 6 succeeds, while 5 is
// refused with the size 5 and an empty text. An unknown kind such as 7 fails and leaves the size
// at 16, whereas a session that was asked nothing yet fails and sets it to 0.
TEST_F(Session, AuthenticationTypeProperty) {
  nwSession* s = NewSession();
  char buffer[16];
  int32_t size = 16;
  EXPECT_EQ(s->GetProperty("AuthenticationType", buffer, &size), NW_FAIL);
  EXPECT_EQ(size, 0) << "nothing asked yet";
  struct Case {
    int32_t kind;
    int32_t capacity;
    fwResult result;
    int32_t size;
    const char* text;
  } cases[] = {{2, 6, NW_OK, 5, "proxy"},     {2, 5, NW_E_BUFFER_TOO_SMALL, 5, ""},
               {1, 4, NW_OK, 3, "www"},       {1, 3, NW_E_BUFFER_TOO_SMALL, 3, ""},
               {7, 16, NW_FAIL, 16, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.capacity);
    s->Config()->authKind = c.kind;
    // Filled with z so that a missing terminator would show in the comparison below.
    std::memset(buffer, 'z', sizeof buffer);
    size = c.capacity;
    EXPECT_EQ(s->GetProperty("AuthenticationType", buffer, &size), c.result);
    EXPECT_EQ(size, c.size);
    if (c.text) {
      EXPECT_EQ(std::string(buffer), c.text);
    }
  }
  s->Config()->authKind = 2;
  // With a null buffer even a capacity of 0 is accepted. The returned 5 leaves out the terminator,
  // so a caller has to allocate 6.
  size = 0;
  EXPECT_EQ(s->GetProperty("AuthenticationType", nullptr, &size), NW_OK);
  EXPECT_EQ(size, 5) << "a length query";
  size = 16;
  EXPECT_EQ(s->GetProperty("Other", buffer, &size), NW_FAIL);
  EXPECT_EQ(s->GetProperty(nullptr, buffer, &size), NW_FAIL);
  // Without a size the call fails, yet it still empties the buffer, so no old text can be taken
  // for a result.
  buffer[0] = 'q';
  EXPECT_EQ(s->GetProperty("AuthenticationType", buffer, nullptr), NW_FAIL);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(Session, AuthenticationEventSetsTheKind) {
  nwSession* s = nullptr;
  ASSERT_EQ(Submit("http://auth.test/", 0, 1, 0, &s), NW_OK);
  // The kind is written into the configuration by the test. What is checked is that it can still
  // be read as text after the event has gone out to the caller.
  s->Config()->authKind = 2;
  Probes()[0]->txn->ReportConnectionWord();
  char buffer[8];
  int32_t size = 8;
  ASSERT_EQ(s->GetProperty("AuthenticationType", buffer, &size), NW_OK);
  EXPECT_EQ(std::string(buffer), "proxy");
}

// The proxy settings as these tests give them.
uint8_t g_secondFlag = 0;
// These record what the proxy settings objects below were asked to do. They are reset at the start
// of a test, not by the objects.
int g_selectionSets = 0;
// Starts at -1, which no call here passes, so a 0 proves that SetSelection was reached.
int32_t g_lastSelection = -1;

TEST_F(Session, ProxySlots) {
  struct Selections final : nwtest::ForwardingProxies {
    void SetSelection(int32_t kind, int32_t value) override {
      EXPECT_EQ(kind, 1);
      ++g_selectionSets;
      g_lastSelection = value;
    }
  } proxies;
  g_selectionSets = 0;
  nwSession* s = NewSession(proxies);
  char buffer[32];
  int32_t size = sizeof buffer;
  // Starts at 1 so that the 0 written for a session without a proxy can be seen. Having no proxy
  // counts as success with an empty host, not as a failure.
  uint16_t port = 1;
  EXPECT_EQ(s->GetProxy(buffer, &size, &port), NW_OK);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(port, 0);
  ASSERT_EQ(s->SetProxy("proxy.test", 8080), NW_OK);
  EXPECT_EQ(g_selectionSets, 1) << "the global kind-1 proxy is switched off";
  EXPECT_EQ(g_lastSelection, 0);
  EXPECT_EQ(s->Config()->proxySelector, 1) << "the session keeps its own";
  size = sizeof buffer;
  ASSERT_EQ(s->GetProxy(buffer, &size, &port), NW_OK);
  EXPECT_EQ(std::string(buffer), "proxy.test");
  EXPECT_EQ(size, 10);
  EXPECT_EQ(port, 8080);
  size = 0;
  EXPECT_EQ(s->GetProxy(nullptr, &size, &port), NW_OK);
  EXPECT_EQ(size, 10) << "the host length";
  EXPECT_EQ(port, 0) << "and port 0";
  // "proxy.test" has 10 characters, so 10 is one short of the room needed with the terminator. The
  // call is refused and the buffer emptied.
  size = 10;
  EXPECT_EQ(s->GetProxy(buffer, &size, &port), NW_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(s->GetProxy(buffer, nullptr, &port), NW_FAIL);
  // The second entry; the selector stays.
  ASSERT_EQ(s->SetAltProxy("alt.test", 3128), NW_OK);
  size = sizeof buffer;
  ASSERT_EQ(s->GetAltProxy(buffer, &size, &port), NW_OK);
  EXPECT_EQ(std::string(buffer), "alt.test");
  EXPECT_EQ(port, 3128);
  EXPECT_EQ(s->Config()->proxySelector, 1);
  // Entry objects: a null object is refused.
  EXPECT_EQ(s->SetProxyEntry(nullptr), NW_FAIL);
  EXPECT_EQ(s->GetProxyEntry(nullptr), NW_FAIL);
  EXPECT_EQ(s->SetAltProxyEntry(nullptr), NW_FAIL);
  EXPECT_EQ(s->GetAltProxyEntry(nullptr), NW_FAIL);
}

// The flag in the global settings works as a one-time token. The first form POST finds it at 1,
// clears it and switches its session to the first proxy; the second finds 0 and changes nothing. A
// request of another kind must leave both the flag and its session's selector alone.
TEST_F(Session, FormPostTakesTheGlobalProxyOnce) {
  struct FormProxy final : nwtest::ForwardingProxies {
    uint8_t GetFirstSecondFlag() override { return g_secondFlag; }
    void ClearFirstSecondFlag() override { g_secondFlag = 0; }
    // Offers only entry 0 of kind 1 and passes the current flag along with it, so a session
    // created after the flag was cleared gets a copy without it.
    bool GetEntry(int32_t kind, int which, nwSessionProxy* out) override {
      if (kind != 1 || which != 0) return false;
      out->SetHost("form.test", 8000);
      out->secondFlag = g_secondFlag;
      return true;
    }
    // No global proxy is selected, so new sessions start with selector 0 and a later 1 can only
    // come from the submission.
    int32_t GetSelection(int32_t) override { return 0; }
  } proxies;
  g_secondFlag = 1;
  nwSessionCallbacks cb = Callbacks(1);
  nwSession* first = NewSession(proxies);
  EXPECT_EQ(first->Config()->proxySelector, 0);
  // The second argument sets the kind of request: 7 is the form POST, while the 0 used further
  // down is not. The same request object serves the first two sessions and is released once at the
  // end.
  nwRequest* r = NewRequest("http://post.test/", 7);
  ASSERT_EQ(first->SubmitRequest(r, &cb), NW_OK);
  EXPECT_EQ(g_secondFlag, 0) << "the flag is cleared";
  EXPECT_EQ(first->Config()->proxySelector, 1);
  ASSERT_NE(first->Config()->firstProxy.host, nullptr);
  EXPECT_EQ(std::string(first->Config()->firstProxy.host), "form.test");
  nwSession* second = NewSession(proxies);
  // The session's own copy was made at creation; a second form POST does
  // not select it again.
  second->Config()->firstProxy.Clear();
  ASSERT_EQ(second->SubmitRequest(r, &cb), NW_OK);
  EXPECT_EQ(second->Config()->proxySelector, 0);
  EXPECT_EQ(second->Config()->firstProxy.host, nullptr);
  // Another kind of request never takes it.
  g_secondFlag = 1;
  nwSession* third = NewSession(proxies);
  third->Config()->firstProxy.Clear();
  nwRequest* get = NewRequest("http://get.test/", 0);
  ASSERT_EQ(third->SubmitRequest(get, &cb), NW_OK);
  EXPECT_EQ(g_secondFlag, 1);
  EXPECT_EQ(third->Config()->proxySelector, 0);
  get->Release();
  r->Release();
}

TEST_F(Session, ConfigurationSlotsAndHeaders) {
  nwSession* s = NewSession();
  EXPECT_EQ(s->Config()->connectionKind, nw_Context().Settings()->proxyKind);
  EXPECT_EQ(s->Config()->sessionValue, nw_Context().Settings()->sessionValue);
  int32_t kind = 0;
  EXPECT_EQ(s->GetConnectionKind(nullptr), NW_FAIL);
  ASSERT_EQ(s->SetConnectionKind(2), NW_OK);
  ASSERT_EQ(s->GetConnectionKind(&kind), NW_OK);
  EXPECT_EQ(kind, 2);
  ASSERT_EQ(s->SetSessionValue(45), NW_OK);
  EXPECT_EQ(s->Config()->sessionValue, 45);
  // Starts at 9 so that the default of 1 can be seen to be written by the call.
  uint8_t parts = 9;
  EXPECT_EQ(s->GetPartsFlag(nullptr), NW_FAIL);
  ASSERT_EQ(s->GetPartsFlag(&parts), NW_OK);
  EXPECT_EQ(parts, 1);
  ASSERT_EQ(s->SetPartsFlag(0), NW_OK);
  ASSERT_EQ(s->GetPartsFlag(&parts), NW_OK);
  EXPECT_EQ(parts, 0);
  nwHeaderList* in = new nwHeaderList();
  in->AddRef();
  in->SetHeader("X-A", "1");
  in->SetHeader("X-B", "2");
  ASSERT_EQ(s->SetHeaders(in), NW_OK);
  // Added after SetHeaders, to show that the session does not share the caller's list: it stays at
  // two headers.
  in->SetHeader("X-C", "3");
  EXPECT_EQ(s->Config()->headers.Count(), 2u) << "a copy";
  nwHeaderList* out = new nwHeaderList();
  out->AddRef();
  ASSERT_EQ(s->GetHeaders(out), NW_OK);
  EXPECT_EQ(out->Count(), 2u);
  EXPECT_EQ(s->SetHeaders(nullptr), NW_FAIL);
  EXPECT_EQ(s->GetHeaders(nullptr), NW_FAIL);
  EXPECT_EQ(s->SetHeaders(s), NW_FAIL) << "not a header list";
  in->Release();
  out->Release();
  EXPECT_EQ(s->SetCallbacks(nullptr), NW_E_MISSING_ARGUMENT);
  EXPECT_EQ(s->SetCredentials("u", "p"), NW_FAIL) << "no request";
  int32_t size = 0;
  EXPECT_EQ(s->RenderRequestText(nullptr, nullptr, &size), NW_E_MISSING_ARGUMENT);
  void* q = nullptr;
  EXPECT_EQ(s->QueryInterface(CLSID_NW_SESSION, &q), NW_OK);
  // The void pointer must be the address of the ISession part of the object, since callers cast it
  // straight back to ISession.
  EXPECT_EQ(q, static_cast<ISession*>(s));
  EXPECT_EQ(s->QueryInterface(IID_NW_REQUEST, &q), NW_FAIL);
}

TEST_F(Session, MadeByTheClassFactory) {
  ISession* s = E().Create<ISession>(CLSID_NW_SESSION);
  ASSERT_NE(s, nullptr);
  // The factory hands the object over with one reference, so the single Release below ends it.
  EXPECT_EQ(static_cast<nwSession*>(s)->RefCount(), 1);
  s->Release();
  IBase* holder = E().Create<IBase>(CLSID_NW_CALLBACK_HOLDER);
  ASSERT_NE(holder, nullptr);
  void* q = nullptr;
  ASSERT_EQ(holder->QueryInterface(CLSID_NW_CALLBACK_HOLDER, &q), NW_OK);
  EXPECT_EQ(holder->QueryInterface(CLSID_NW_SESSION, &q), NW_FAIL);
  // The cast goes down in two steps, through fwRefObject, and relies on the class having been
  // confirmed by the QueryInterface above.
  auto* h = static_cast<nwCallbackHolder*>(static_cast<fwRefObject*>(holder));
  EXPECT_EQ(h->Reserved6(), nwCallbackHolder::kReserved6);
  // Static because the lambda below must do without captures to serve as a plain callback, and so
  // cannot reach local variables.
  static uintptr_t seen[3];
  EXPECT_EQ(h->Invoker()->Invoke(1, 2), FW_OK) << "nothing set: nothing happens";
  // The context given here arrives first, followed by the two arguments of Invoke: 9, then 4 and
  // 5.
  h->SetCallback([](uintptr_t c, uintptr_t a, uintptr_t b) { seen[0] = c, seen[1] = a, seen[2] = b; }, 9);
  EXPECT_EQ(h->Invoker()->Invoke(4, 5), FW_OK);
  EXPECT_EQ(seen[0], 9u);
  EXPECT_EQ(seen[1], 4u);
  EXPECT_EQ(seen[2], 5u);
  holder->Release();
}

}  // namespace

namespace {

// A session follows one request at a time. The two hosts differ so that the second request starts
// at once and is not held back by slots. Both submissions use context 1, so the log cannot tell
// them apart; the end is therefore counted twice, 0 after the first request was cancelled and 1
// after the second finished.
TEST_F(Session, ANewRequestReplacesAndCancelsThePreviousOne) {
  nwSession* s = NewSession();
  nwSessionCallbacks cb = Callbacks(1);
  nwRequest* a = NewRequest("http://a.test/first");
  nwRequest* b = NewRequest("http://b.test/second");
  ASSERT_EQ(s->SubmitRequest(a, &cb), NW_OK);
  ASSERT_EQ(s->SubmitRequest(b, &cb), NW_OK);
  a->Release();
  b->Release();
  ASSERT_EQ(Probes().size(), 2u);
  EXPECT_EQ(Probes()[0]->aborts, 1) << "the first request is cancelled";
  EXPECT_EQ(s->Link()->transaction, Probes()[1]->txn);
  Pump();
  EXPECT_EQ(Count("1:closed"), 0) << "the first one's end no longer reaches the session";
  // The cancelled request's handle is freed although its end was not reported. The one left
  // belongs to the second request.
  EXPECT_EQ(S()->HandleCount(), 1u);
  Probes()[1]->Finish();
  Pump();
  EXPECT_EQ(Count("1:closed"), 1);
  EXPECT_EQ(S()->HandleCount(), 0u);
}

}  // namespace
