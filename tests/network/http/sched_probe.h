// What the scheduler, transaction and session tests share: a protocol
// session that keeps its transaction until the test tells it to finish, the
// chain builder that makes them, callbacks that log what reaches the caller,
// and a started engine with the network marked started.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "network/http/text/nwLexer.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwSession.h"
#include "network/http/nwTransaction.h"
#include "network/http/url/nwUrl.h"
#include "tests/network/http/context_fakes.h"
#include "tests/common/net/engine_fixture.h"

namespace schedtest {

// A protocol session that keeps its transaction until Finish; Abort ends the
// transaction through Complete as a real session does (unless told not to).
class Probe final : public nwProtocolSession {
 public:
  fwResult Start(const char* url, nwTransactionBase* transaction) override {
    ++starts;
    startedUrl = url ? url : "";
    txn = static_cast<nwTransaction*>(transaction);
    return startAnswer;
  }
  fwResult Abort() override {
    ++aborts;
    if (completeOnAbort && txn) Finish();
    return NW_OK;
  }
  fwResult OnPromptAnswer(uintptr_t answer, nwTransactionBase*) override {
    prompts.push_back(answer);
    return NW_OK;
  }
  fwResult SetCredentials(const char* user, const char* password) override {
    credentials = std::string(user ? user : "") + ":" + (password ? password : "");
    return NW_OK;
  }
  void SetTransaction(nwTransactionBase* transaction) override { txn = static_cast<nwTransaction*>(transaction); }
  uint32_t GetPromptMode() override { return promptMode; }
  void SetPromptMode(uint32_t mode) override { promptMode = mode; }

  // Ends the exchange: the transaction completes.
  void Finish() {
    nwTransaction* t = txn;
    txn = nullptr;
    if (t) t->Complete();
  }

  nwTransaction* txn = nullptr;
  int starts = 0;
  int aborts = 0;
  bool completeOnAbort = true;
  fwResult startAnswer = NW_OK;
  std::string startedUrl;
  std::string credentials;
  std::vector<uintptr_t> prompts;
  uint32_t promptMode = 0;
  nwChainRequest request = {};
};

// Every probe the builder made, in order.
inline std::vector<std::unique_ptr<Probe>>& Probes() {
  static std::vector<std::unique_ptr<Probe>> probes;
  return probes;
}

inline nwProtocolSession* BuildProbe(const nwChainRequest& request) {
  Probes().push_back(std::make_unique<Probe>());
  Probes().back()->request = request;
  return Probes().back().get();
}

// The transaction's chain builder in these tests: it calls a function (null
// builds nothing, as when no chain can be built).
using BuildFunction = nwProtocolSession* (*)(const nwChainRequest& request);
class FunctionBuilder final : public nwChainBuilder {
 public:
  nwProtocolSession* Build(const nwChainRequest& request) override { return build ? build(request) : nullptr; }
  BuildFunction build = nullptr;
};
// The builder the fixture's scheduler hands its transactions.
inline FunctionBuilder& ProbeChains() {
  static FunctionBuilder builder;
  return builder;
}
inline void SetChainBuilder(BuildFunction build) { ProbeChains().build = build; }
// The maker of the fixture's scheduler: the component's, over the probe
// builder and the context's dispatcher.
inline nwTransactionFactory& ProbeTransactions() {
  static nwTransactionFactory maker(ProbeChains(), nw_Context().DispatcherSource());
  return maker;
}

// The probes whose transaction is still with them.
inline int Running() {
  int n = 0;
  for (auto& p : Probes()) n += p->txn != nullptr;
  return n;
}

// What reached the caller, as "<context>:<event>" lines.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

inline std::string Tag(uintptr_t context, const std::string& what) { return std::to_string(context) + ":" + what; }

inline void OnStarted(uintptr_t c) { Log().push_back(Tag(c, "started")); }
inline void OnData(uintptr_t c, int32_t length, const uint8_t* bytes) {
  Log().push_back(Tag(c, "data " + std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)) +
                             (bytes[length] == 0 ? "" : " unterminated")));
}
inline void OnDropped(uintptr_t c) { Log().push_back(Tag(c, "dropped")); }
inline void OnAuth(uintptr_t c) { Log().push_back(Tag(c, "auth")); }
inline uint32_t OnEvent(uintptr_t c, uint32_t code, uintptr_t, uintptr_t p2, uintptr_t) {
  Log().push_back(Tag(c, "event " + std::to_string(code) + " " + std::to_string(p2)));
  return 0x40000000u | code;
}
inline void OnClosed(uintptr_t c) { Log().push_back(Tag(c, "closed")); }

inline nwSessionCallbacks Callbacks(uintptr_t context) {
  return nwSessionCallbacks{OnStarted, OnData, OnDropped, OnAuth, OnEvent, OnClosed, context};
}

inline int Count(const std::string& line) {
  int n = 0;
  for (auto& l : Log()) n += l == line;
  return n;
}

// A request for the URL (kind = cache mode), with one reference.
inline nwRequest* NewRequest(const char* url, int32_t kind = 0) {
  nwRequest* r = new nwRequest();
  r->AddRef();
  nwUrl* u = new nwUrl();
  u->AddRef();
  u->Parse(url);
  r->Init(u, nullptr, kind, nullptr, 0);
  u->Release();
  return r;
}

class SchedFixture : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // The network component is loaded, as a client's first use loads it, so
    // that it is also shut down with the engine (its lexer tables live on
    // the engine heap).
    ASSERT_NE(fw_GetNetworkService(), nullptr);
    Probes().clear();
    Log().clear();
    nw_Context().Settings()->started = 1;
    nw_Context().Settings()->stopped = 0;
    SetChainBuilder(BuildProbe);
    // The sessions file their requests with the scheduler of the context:
    // the fixture's, made with its pools and probe transactions in place of the
    // one the component's start built.
    if (nwScheduler* built = nw_Context().scheduler) built->Destroy();
    ASSERT_NE(S(), nullptr);
  }
  void TearDown() override {
    // Everything still running ends; the queued ones go with the scheduler's
    // cancellation.
    for (auto& p : Probes()) p->Finish();
    if (nwScheduler* s = nw_Context().scheduler) s->CancelAll(1);
    for (auto& p : Probes()) p->Finish();
    Pump();
    for (nwSession* s : sessions_) s->Release();
    sessions_.clear();
    Pump();
    if (nwScheduler* s = nw_Context().scheduler) s->Destroy();
    SetChainBuilder(nullptr);
    engine::EngineTest::TearDown();
    Probes().clear();
  }
  void Pump() { E().host().Pump(); }
  // The context's scheduler; one is made with the fixture's pools and
  // probe transactions when there is none.
  nwScheduler* S() {
    if (nwScheduler* s = nw_Context().scheduler) return s;
    return nwScheduler::Make(pools_, ProbeTransactions(), nw_Context().SchedulerHost(), &nw_Context().scheduler,
                             &nw_Context().schedulerControl);
  }
  // A session with one reference, released at the end of the test; it
  // reads the global proxies from `proxies`.
  nwSession* NewSession(nwProxySource& proxies = nw_Context().Proxies()) {
    nwSession* s = nwSession::Create(nullptr, proxies, nw_Context());
    s->AddRef();
    sessions_.push_back(s);
    return s;
  }
  // Submits a request for the URL through a new session; the session's
  // context is `context`.
  fwResult Submit(const char* url, uint32_t value, uintptr_t context, int32_t kind = 0, nwSession** out = nullptr) {
    nwSession* s = NewSession();
    nwRequest* r = NewRequest(url, kind);
    nwSessionCallbacks cb = Callbacks(context);
    fwResult result = s->SubmitRequestWithValue(r, &cb, value);
    r->Release();
    if (out) *out = s;
    return result;
  }

  nwtest::PoolsFake pools_;
  std::vector<nwSession*> sessions_;
};

}  // namespace schedtest
