// The request scheduler on a started engine, with protocol sessions that
// keep their transactions until the test finishes them: per-host slot
// limits, priority transactions, the same-URL hold-back, immediate starts,
// reservations, push requests, cancellation of everything, the data
// connection's loss, the kick posted once, the timers on the driven clock,
// and refusals that leave nothing behind when memory runs out.
#include <cstring>
#include <string>

#include "framework/fwMemory.h"
#include "framework/port/fwTimer.h"
#include "middleware/mwHeap.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwRequestLink.h"
#include "network/http/nwNetworkComponent.h"
#include "network/http/nwNetworkStart.h"
#include "framework/engine/nwICache.h"
#include "middleware/services/mwNetwork.h"
#include "framework/fwComponentManager.h"
#include "middleware/mwSystem.h"
#include "platform/win32/win32.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/sched_probe.h"

using namespace schedtest;

namespace {

class Scheduler : public SchedFixture {};

// A distinct URL of the host (the same URL would be held back).
std::string Url(const char* host, int i) { return std::string("http://") + host + "/r" + std::to_string(i); }

// Ordinary transactions of one host: how many start with p priority
// transactions already running.
TEST_F(Scheduler, OrdinaryTransactionsPerHostDependOnRunningPriorityOnes) {
  struct Case {
    int priority;
    int ordinaryStarted;
  } cases[] = {{0, 3}, {1, 1}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    for (int i = 0; i < c.priority; ++i)
      ASSERT_EQ(Submit(Url("a.test", 100 + i).c_str(), static_cast<uint32_t>(i + 1), 100 + i), NW_OK);
    int before = static_cast<int>(Probes().size());
    EXPECT_EQ(before, c.priority) << "priority transactions are never held by the slots";
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Submit(Url("a.test", 200 + i).c_str(), 0, 200 + i), NW_OK);
    EXPECT_EQ(static_cast<int>(Probes().size()) - before, c.ordinaryStarted);
    // Another host is not affected.
    ASSERT_EQ(Submit("http://b.test/o", 0, 300), NW_OK);
    EXPECT_EQ(static_cast<int>(Probes().size()) - before, c.ordinaryStarted + 1);
    // Clean up for the next case.
    for (auto& p : Probes()) p->Finish();
    S()->CancelAll(1);
    Pump();
    for (auto& p : Probes()) p->Finish();
    Pump();
    ASSERT_TRUE(S()->Hosts().IsEmpty());
    Probes().clear();
  }
}

TEST_F(Scheduler, SlotTableFromTheBase) {
  EXPECT_EQ(S()->SlotLimit(0), 3);
  EXPECT_EQ(S()->SlotLimit(1), 1);
  for (int i = 2; i < 14; ++i) EXPECT_EQ(S()->SlotLimit(i), 0) << i;
  // A pipelining first proxy takes the pipelining limit as its base.
  S()->Destroy();
  pools_.firstProxyPipelines = [] { return 1; };
  nwScheduler* s = S();
  ASSERT_NE(s, nullptr);
  int32_t expected[] = {6, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(s->SlotLimit(i), expected[i]) << i;
  EXPECT_EQ(s->SlotLimit(11), 0) << "past the table: no ordinary transaction";
  // A large base: entries 0-10 count down, the 11th and later give 0.
  s->Destroy();
  pools_.firstProxyPipelines = [] { return 0; };
  nw_Context().Settings()->maxConnections = 4096;
  s = S();
  EXPECT_EQ(s->SlotLimit(10), 4);
  EXPECT_EQ(s->SlotLimit(11), 0);
  EXPECT_EQ(s->SlotLimit(40), 0);
  nw_Context().Settings()->maxConnections = 3;
}

TEST_F(Scheduler, FinishedOrdinaryTransactionLetsTheNextStartFromTheEventLoop) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), 0, i), NW_OK);
  ASSERT_EQ(Probes().size(), 3u);
  Probes()[0]->Finish();
  EXPECT_EQ(Probes().size(), 3u) << "the next one waits for the scheduler kick";
  EXPECT_EQ(S()->SchedulePosted(), 1);
  // A second end in the same turn posts no second kick.
  Probes()[1]->Finish();
  EXPECT_EQ(S()->SchedulePosted(), 1);
  Pump();
  EXPECT_EQ(S()->SchedulePosted(), 0);
  EXPECT_EQ(Probes().size(), 4u);
  EXPECT_EQ(Running(), 2);
  Probes()[2]->Finish();
  EXPECT_EQ(S()->SchedulePosted(), 1) << "after the kick was handled a new one is posted";
  Pump();
}

TEST_F(Scheduler, HoldBackWhileAnotherTransactionFetchesTheSameUrl) {
  struct Case {
    int32_t mode;
    int32_t modeWhileHeld;
  } cases[] = {{0, 2}, {1, 2}, {5, 2}, {11, 2}, {3, 3}, {4, 4}, {6, 6}, {10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(Submit("http://a.test/same", 0, 1), NW_OK);
    ASSERT_EQ(Probes().size(), 1u);
    nwSession* s = nullptr;
    ASSERT_EQ(Submit("http://a.test/same", 0, 2, c.mode, &s), NW_OK);
    EXPECT_EQ(Probes().size(), 1u) << "held back";
    nwScheduledTransaction* held = nullptr;
    for (nwHostQueue* q : S()->Hosts()) held = q->queuedOrdinary.PeekFirst();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->CacheMode(), static_cast<uint32_t>(c.modeWhileHeld));
    // A priority request for the same URL is held back too.
    ASSERT_EQ(Submit("http://a.test/same", 1, 3, 3), NW_OK);
    EXPECT_EQ(Probes().size(), 1u);
    Probes()[0]->Finish();
    Pump();
    EXPECT_EQ(Probes().size(), 2u) << "one at a time";
    Probes()[1]->Finish();
    Pump();
    EXPECT_EQ(Probes().size(), 3u);
    Probes()[2]->Finish();
    Pump();
    ASSERT_TRUE(S()->Hosts().IsEmpty());
    Probes().clear();
  }
}

TEST_F(Scheduler, NoHoldBackWhenTheOtherTransactionSavesElsewhere) {
  const char* targets[] = {"wps://download/file", "wps://cache"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    nwSession* s = NewSession();
    nwRequest* r = NewRequest("http://a.test/file");
    r->SetSessionText(target);
    nwSessionCallbacks cb = Callbacks(1);
    ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
    r->Release();
    ASSERT_EQ(Submit("http://a.test/file", 0, 2, 5), NW_OK);
    bool elsewhere = std::strcmp(target, "wps://cache") != 0;
    EXPECT_EQ(Probes().size(), elsewhere ? 2u : 1u);
    for (auto& p : Probes()) p->Finish();
    Pump();
    for (auto& p : Probes()) p->Finish();
    Pump();
    Probes().clear();
  }
}

TEST_F(Scheduler, ImmediateStartPassesTheLimitsAndSkipsTheDispatch) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), 0, i), NW_OK);
  ASSERT_EQ(Submit("http://a.test/y", 0, 9), NW_OK);
  ASSERT_EQ(Probes().size(), 3u);
  nwSession* s = NewSession();
  nwRequest* r = NewRequest(Url("a.test", 0).c_str());
  r->SetSessionFlag(1);
  nwSessionCallbacks cb = Callbacks(7);
  ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
  r->Release();
  ASSERT_EQ(Probes().size(), 4u) << "started from Enqueue, past the limit and the hold-back";
  EXPECT_EQ(s->Config()->immediateStart, 1);
}

TEST_F(Scheduler, ReservationOfAGatewayIsHeldUntilItsTransactionEnds) {
  auto gatewaySession = [&]() {
    nwSession* s = NewSession();
    s->SetConnectionKind(2);
    s->SetProxy("gw.test", 9201);
    return s;
  };
  nwSessionCallbacks cb = Callbacks(1);
  nwRequest* r = NewRequest("http://a.test/w");
  ASSERT_EQ(gatewaySession()->SubmitRequest(r, &cb), NW_OK);
  EXPECT_EQ(S()->ReservationCount(), 1u);
  EXPECT_EQ(gatewaySession()->SubmitRequest(r, &cb), NW_FAIL) << "the gateway is taken";
  EXPECT_EQ(S()->ReservationCount(), 1u);
  ASSERT_EQ(Probes().size(), 1u);
  EXPECT_EQ(Probes()[0]->request.chainKind, 2);
  Probes()[0]->Finish();
  EXPECT_EQ(S()->ReservationCount(), 0u) << "freed when the transaction ends";
  Pump();
  EXPECT_EQ(S()->ReservationCount(), 0u);
  ASSERT_EQ(gatewaySession()->SubmitRequest(r, &cb), NW_OK);
  EXPECT_EQ(S()->ReservationCount(), 1u);
  r->Release();
}

TEST_F(Scheduler, PushRequestsByApplicationAndInQueuesOfTheirOwn) {
  struct Case {
    const char* app;
    fwResult result;
  } cases[] = {{"Wap1xPushSMS", NW_OK}, {"Wap2xPOPush", NW_OK}, {"OtherPush", NW_FAIL}, {nullptr, NW_OK}};
  int accepted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app ? c.app : "(none)");
    nwSession* s = NewSession();
    nwRequest* r = new nwRequest();
    r->AddRef();
    // No URL at all: a push request is not checked for one.
    r->SetProtocol(c.app, 0x10000);
    nwSessionCallbacks cb = Callbacks(1);
    EXPECT_EQ(s->SubmitRequest(r, &cb), c.result);
    r->Release();
    accepted += c.result == NW_OK;
  }
  int queues = 0;
  for (nwHostQueue* q : S()->Hosts()) {
    ++queues;
    EXPECT_EQ(q->host, nullptr);
  }
  EXPECT_EQ(queues, accepted) << "two push transactions never share a queue";
  ASSERT_EQ(static_cast<int>(Probes().size()), accepted);
  EXPECT_EQ(Probes()[0]->request.pushType, 0x10000u);
}

TEST_F(Scheduler, HostHashOverSignedBytes) {
  EXPECT_EQ(nwScheduler::HostHash(nullptr), 0u);
  EXPECT_EQ(nwScheduler::HostHash(""), 1u);
  EXPECT_EQ(nwScheduler::HostHash("a"), 0x1003Fu + 'a');
  // A byte above 0x7F counts as negative.
  EXPECT_EQ(nwScheduler::HostHash("\xE9"), 0x1003Fu - 23u);
  uint32_t h = 1;
  for (const char* p = "x.test"; *p; ++p) h = h * 0x1003Fu + static_cast<uint32_t>(*p);
  EXPECT_EQ(nwScheduler::HostHash("x.test"), h);
}

TEST_F(Scheduler, CancelAllAbortsTheActiveAndDestroysTheQueued) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), 0, i), NW_OK);
  ASSERT_EQ(Submit("http://b.test/x", 1, 9), NW_OK);
  ASSERT_EQ(Probes().size(), 4u);
  for (auto& p : Probes()) p->completeOnAbort = false;
  EXPECT_EQ(S()->CancelAll(1), 1);
  for (auto& p : Probes()) EXPECT_EQ(p->aborts, 1);
  Pump();
  EXPECT_EQ(Count("3:closed"), 1) << "a queued transaction ends";
  EXPECT_EQ(Count("4:closed"), 1);
  EXPECT_EQ(Count("3:dropped"), 0);
  // The aborted ones end through their own completion.
  for (auto& p : Probes()) p->Finish();
  Pump();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Count(Tag(i, "closed")), 1) << i;
  EXPECT_TRUE(S()->Hosts().IsEmpty());
  EXPECT_EQ(Probes().size(), 4u) << "nothing started after the cancellation";
}

TEST_F(Scheduler, DataConnectionLossFailsEveryTransaction) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), 0, i), NW_OK);
  ASSERT_EQ(Probes().size(), 3u);
  S()->FailAll(0x21);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Count(Tag(i, "event 21 33")), 1) << i;
  for (auto& p : Probes()) EXPECT_EQ(p->aborts, 1);
  Pump();
  EXPECT_EQ(Count("3:dropped"), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Count(Tag(i, "dropped")), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Count(Tag(i, "closed")), 1) << i;
  EXPECT_TRUE(S()->Hosts().IsEmpty());
}

// Cancelling from inside the callbacks of a running transaction: the walk
// over the active list survives transactions that end while it runs.
TEST_F(Scheduler, CancelAllWhileSessionsCompleteInsideTheWalk) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), 0, i), NW_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Submit(Url("b.test", i).c_str(), 0, 10 + i), NW_OK);
  ASSERT_EQ(Probes().size(), 6u);
  S()->CancelAll(1);
  EXPECT_TRUE(S()->Hosts().IsEmpty()) << "every session completed inside its abort";
  Pump();
  EXPECT_EQ(Probes().size(), 6u);
}

TEST_F(Scheduler, CredentialsReachTheRunningSession) {
  nwSession* s = nullptr;
  ASSERT_EQ(Submit("http://a.test/x", 0, 1, 0, &s), NW_OK);
  ASSERT_EQ(s->SetCredentials("user", "secret"), NW_OK);
  EXPECT_EQ(Probes()[0]->credentials, "user:secret");
  ASSERT_EQ(s->AnswerPrompt(5), NW_OK);
  EXPECT_EQ(Probes()[0]->prompts, std::vector<uintptr_t>{5});
}

// The stop timer completes a pending stop 3000 ms later at the latest; the
// pool timer lives while the pool holds idle connections and no handle.
class SchedulerTimers : public SchedFixture {
 protected:
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      engine::ManualTicks::Advance(100);
      E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
    }
  }
  engine::ManualTicks ticks_;
};

int g_finishes = 0;
int g_sweeps = 0;
int g_idle = 0;
int g_kicks = 0;

void StopDone(int32_t done, void* context) {
  ++g_finishes;
  EXPECT_EQ(done, 1);
  EXPECT_EQ(context, reinterpret_cast<void*>(0x5EED));
}

TEST_F(SchedulerTimers, StopTimerFinishesAPendingStopOnce) {
  g_finishes = 0;
  nw_InitialisedWord() = 1;
  nw_Context().Settings()->stopped = 0;
  S()->SetPendingStop(StopDone, reinterpret_cast<void*>(0x5EED));
  S()->StartStopTimer();
  ASSERT_NE(S()->StopTimer(), nullptr);
  Tick(29);
  EXPECT_EQ(g_finishes, 0);
  Tick(1);
  EXPECT_EQ(g_finishes, 1) << "3000 ms later the stop is finished and its callback runs";
  EXPECT_EQ(nw_Context().Settings()->stopped, 1);
  EXPECT_EQ(nw_Context().Settings()->started, 0);
  nwStopWords words;
  S()->TakeStopWords(&words);
  EXPECT_EQ(words.callback, nullptr) << "the words were taken";
  Tick(60);
  EXPECT_EQ(g_finishes, 1) << "the timer stopped itself";
  // A stop that finished before the timer is not finished again.
  nw_InitialisedWord() = 1;
  S()->SetPendingStop(StopDone, reinterpret_cast<void*>(0x5EED));
  S()->StartStopTimer();
  Tick(31);
  EXPECT_EQ(g_finishes, 0 + 1);
  S()->SetPendingStop(nullptr, nullptr);
}

TEST_F(SchedulerTimers, ProgressTimerWhileHandlesLivePoolTimerAfterwards) {
  g_sweeps = 0;
  g_idle = 1;
  g_kicks = 0;
  pools_.poolSweep = [] { ++g_sweeps; };
  pools_.poolHasIdle = [] { return g_idle; };
  // The layer registry as the network's kick reaches it: kicks counted.
  struct KickCounter final : nwLayerControl {
    void OnConnected(uint32_t) override {}
    void OnDisconnected(uint32_t) override {}
    void Dispatch(bool allLayers, ISocket*, uint32_t code, uintptr_t) override {
      if (allLayers && code == 0) ++g_kicks;
    }
  } kicks;
  nwtest::InContext<nwLayerControl> useKicks(&nw_Context().layerControl, &kicks);
  nwSession* s = nullptr;
  ASSERT_EQ(Submit("http://a.test/x", 0, 1, 0, &s), NW_OK);
  EXPECT_EQ(S()->HandleCount(), 1u);
  ASSERT_NE(S()->ProgressTimer(), nullptr);
  Tick(10);
  EXPECT_EQ(g_kicks, 1) << "one kick a second";
  Probes()[0]->Finish();
  Pump();
  EXPECT_EQ(S()->HandleCount(), 0u);
  EXPECT_EQ(S()->ProgressTimer(), nullptr);
  EXPECT_EQ(g_sweeps, 1) << "a sweep when the last handle went";
  ASSERT_NE(S()->PoolTimer(), nullptr);
  Tick(10);
  EXPECT_EQ(g_sweeps, 2);
  g_idle = 0;
  Tick(10);
  EXPECT_EQ(g_sweeps, 3);
  EXPECT_EQ(S()->PoolTimer(), nullptr) << "no idle connection left";
  // A new handle stops the pool timer at once.
  g_idle = 1;
  ASSERT_EQ(Submit("http://a.test/y", 0, 2), NW_OK);
  // The progress timer stopped with the first handle runs again.
  ASSERT_NE(S()->ProgressTimer(), nullptr);
  const int kicksBefore = g_kicks;
  Tick(10);
  EXPECT_EQ(g_kicks, kicksBefore + 1) << "the progress timer kicks again";
  Probes()[1]->Finish();
  Pump();
  EXPECT_EQ(S()->ProgressTimer(), nullptr);
  ASSERT_NE(S()->PoolTimer(), nullptr);
  const int sweeps = g_sweeps;
  Tick(10);
  EXPECT_EQ(g_sweeps, sweeps + 1) << "the pool timer sweeps again";
  ASSERT_EQ(Submit("http://a.test/z", 0, 3), NW_OK);
  EXPECT_EQ(S()->PoolTimer(), nullptr);
  Tick(10);
  EXPECT_EQ(g_sweeps, sweeps + 1) << "a stopped pool timer sweeps no more";
  EXPECT_EQ(g_kicks, kicksBefore + 2);
}

// Memory that runs out at any allocation of a submission: the submission is
// refused and nothing of it stays behind.
// The engine heap stays the allocator: these only pass through to it (the
// heap takes its own functions out again when it goes).
int g_allowed = -1;
mwHeap* g_heap = nullptr;
void* LimitedAlloc(size_t n) {
  if (g_allowed == 0) return nullptr;
  if (g_allowed > 0) --g_allowed;
  return g_heap->Alloc(n ? n : 1);
}
void HeapFree(void* p) { g_heap->Free(p); }

TEST_F(Scheduler, RefusedSubmissionLeavesNothingBehindWhenMemoryRunsOut) {
  nwSession* s = NewSession();
  s->SetConnectionKind(2);
  s->SetProxy("gw.test", 9201);
  nwRequest* r = NewRequest("http://a.test/x");
  nwSessionCallbacks cb = Callbacks(1);
  // The singletons of the component exist already: the refusals are the
  // submission's own.
  ASSERT_NE(S(), nullptr);
  ASSERT_NE(nw_Context().Dispatcher(), nullptr);
  g_heap = static_cast<mwSystem*>(fw_GetSystem())->Heap();
  ASSERT_NE(g_heap, nullptr);
  fw_SetEngineAllocator(LimitedAlloc, HeapFree);
  bool accepted = false;
  int refusals = 0;
  for (int allowed = 0; allowed < 60 && !accepted; ++allowed) {
    g_allowed = allowed;
    fwResult result = s->SubmitRequest(r, &cb);
    g_allowed = -1;
    if (result == NW_OK) {
      accepted = true;
      break;
    }
    ++refusals;
    EXPECT_EQ(result, NW_FAIL);
    EXPECT_TRUE(S()->Hosts().IsEmpty()) << allowed;
    EXPECT_EQ(S()->ReservationCount(), 0u) << allowed;
    EXPECT_EQ(S()->HandleCount(), 0u) << allowed;
    EXPECT_EQ(s->Link(), nullptr) << allowed;
    EXPECT_TRUE(Log().empty()) << allowed;
    EXPECT_TRUE(Probes().empty()) << allowed;
  }
  EXPECT_TRUE(accepted);
  EXPECT_GE(refusals, 4) << "handle, reservation, transaction, link, queue";
  EXPECT_EQ(Count("1:started"), 1);
  r->Release();
}

}  // namespace

namespace {

int g_stopCalls = 0;
void* g_stopContext = nullptr;
void OnStopDone(int32_t done, void* context) {
  EXPECT_EQ(done, 1);
  ++g_stopCalls;
  g_stopContext = context;
}

// The network's service interface reaches the real scheduler: IsBusy
// follows the live request handles, a stop cancels the traffic, a pending
// stop finishes only when the data connection goes, failing every
// transaction with 0x21 on the way.
TEST_F(Scheduler, ServiceInterfaceReachesTheScheduler) {
  ICache* cache = static_cast<ICache*>(fw_GetNetworkService());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->IsBusy(), NW_FAIL);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), 0, i), NW_OK);
  EXPECT_EQ(cache->IsBusy(), NW_OK);

  // A stop of another mode is pending whatever the traffic.
  g_stopCalls = 0;
  nw_InitialisedWord() = 1;
  int context = 0;
  ASSERT_EQ(cache->ResetStorage(2, OnStopDone, &context), NW_E_STOP_PENDING);
  EXPECT_EQ(g_stopCalls, 0);
  EXPECT_EQ(Probes().size(), 2u) << "nothing cancelled yet";
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  Pump();
  EXPECT_EQ(g_stopCalls, 1) << "finished when the data connection went";
  EXPECT_EQ(g_stopContext, &context);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Count(Tag(i, "event 21 33")), 1) << i;
  for (auto& p : Probes()) EXPECT_EQ(p->aborts, 1);
  Pump();
  EXPECT_EQ(cache->IsBusy(), NW_FAIL);

  // Started again, a stop that keeps the data connection cancels at once.
  nw_Context().Settings()->started = 1;
  nw_Context().Settings()->stopped = 0;
  nw_InitialisedWord() = 1;
  ASSERT_EQ(Submit(Url("b.test", 0).c_str(), 0, 7), NW_OK);
  ASSERT_EQ(Probes().size(), 3u);
  EXPECT_EQ(cache->ResetStorage(1, OnStopDone, &context), FW_OK);
  EXPECT_EQ(Probes()[2]->aborts, 1);
  EXPECT_EQ(g_stopCalls, 1) << "the callback is not called on this path";
  Pump();
  EXPECT_EQ(Count("7:closed"), 1);
}

}  // namespace

namespace {

// The transactions a scheduler files are its own: a scheduler beside the
// context's, with a maker of its own, is the one their link names, the one
// a cancellation reaches and the one they leave when they end; the
// context's scheduler never sees them.
TEST_F(Scheduler, TransactionsBelongToTheSchedulerThatFiledThem) {
  FunctionBuilder chains;
  chains.build = BuildProbe;
  nwTransactionFactory maker(chains, nw_Context().DispatcherSource());
  nwScheduler* side = nullptr;
  ASSERT_NE(nwScheduler::Make(pools_, maker, nw_Context().SchedulerHost(), &side, nullptr), nullptr);
  nwSession* s = NewSession();
  nwSessionCallbacks cb = Callbacks(4);
  ASSERT_EQ(s->SetCallbacks(&cb), NW_OK);
  auto submit = [&](const char* url) {
    nwRequestHandle* handle = nwRequestHandle::Create(s);
    nwRequest* r = NewRequest(url);
    const int accepted = handle ? side->Submit(handle, r, 0) : 0;
    r->Release();
    return accepted;
  };
  ASSERT_EQ(submit("http://a.test/ends"), 1);
  ASSERT_EQ(Probes().size(), 1u);
  ASSERT_NE(s->Link(), nullptr);
  EXPECT_EQ(s->Link()->scheduler, side);
  EXPECT_EQ(side->Hosts().GetCount(), 1u);
  EXPECT_TRUE(S()->Hosts().IsEmpty());
  Probes()[0]->Finish();
  EXPECT_TRUE(side->Hosts().IsEmpty()) << "removed from the scheduler that filed it";
  Pump();
  EXPECT_EQ(Count("4:closed"), 1);

  ASSERT_EQ(submit("http://a.test/cancelled"), 1);
  ASSERT_EQ(Probes().size(), 2u);
  ASSERT_EQ(s->Abort(1), NW_OK);
  EXPECT_EQ(Probes()[1]->aborts, 1) << "the cancellation went to the scheduler of the link";
  EXPECT_TRUE(side->Hosts().IsEmpty());
  Pump();
  side->Destroy();
  EXPECT_EQ(side, nullptr);
  EXPECT_EQ(S()->HandleCount(), 0u);
}

TEST_F(Scheduler, TransactionsStillFiledEndQuietlyWithTheScheduler) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), i == 3 ? 1 : 0, i), NW_OK);
  ASSERT_EQ(Submit(Url("a.test", 9).c_str(), 0, 9), NW_OK);
  ASSERT_EQ(Probes().size(), 4u);
  for (auto& p : Probes()) p->txn = nullptr;  // the sessions go with the component
  Log().clear();
  S()->Destroy();
  EXPECT_EQ(nw_Context().scheduler, nullptr);
  Pump();
  EXPECT_TRUE(Log().empty()) << "nothing is reported";
}

}  // namespace

namespace {

std::vector<std::string> g_asked;
int g_accept = 0;

// Pipelined hosts: the pipelining pool decides instead of the slot table.
TEST_F(Scheduler, PipelinedHostsAskThePipeliningPool) {
  g_asked.clear();
  g_accept = 0;
  pools_.pipelineCanAccept = [](const char* host, int32_t port, uint8_t priority) {
    g_asked.push_back(std::string(host ? host : "-") + ":" + std::to_string(port) + "/" + std::to_string(priority));
    return g_accept;
  };
  // A proxy entry with its pipelining flag: the pool is asked with its host.
  // (One session per request: a session follows the request it started
  // last.)
  auto submitPiped = [&](const std::string& url, uint32_t value, uintptr_t context) {
    nwSession* s = NewSession();
    s->SetProxy("pipe.test", 8080);
    s->Config()->firstProxy.secondFlag = 1;
    nwSessionCallbacks cb = Callbacks(context);
    nwRequest* r = NewRequest(url.c_str());
    fwResult result = s->SubmitRequestWithValue(r, &cb, value);
    r->Release();
    return result;
  };
  ASSERT_EQ(submitPiped("http://a.test/p0", 0x102, 1), NW_OK);
  EXPECT_TRUE(Probes().empty()) << "the pool has no room";
  EXPECT_EQ(g_asked, std::vector<std::string>{"pipe.test:8080/2"}) << "the value's low byte";
  g_accept = 1;
  for (int i = 1; i < 6; ++i) ASSERT_EQ(submitPiped(Url("a.test", i), 0, 10 + i), NW_OK);
  EXPECT_EQ(Probes().size(), 6u) << "no slot limit for a pipelined host";
  EXPECT_EQ(Probes()[0]->startedUrl, "http://a.test/p0") << "the priority one first";

  // DEFAULT_PIPELINE without proxy: asked with the URL's host, port 80.
  for (auto& p : Probes()) p->Finish();
  Pump();
  g_asked.clear();
  g_accept = 0;
  pools_.pipelineDefault = [] { return 1; };
  ASSERT_EQ(Submit("http://b.test/d", 0, 2), NW_OK);
  ASSERT_EQ(Submit("http://c.test:8001/d", 5000, 3), NW_OK);
  // Every schedule asks again for the host that waits.
  EXPECT_EQ(g_asked, (std::vector<std::string>{"b.test:80/0", "b.test:80/0", "c.test:8001/136"}));
  EXPECT_EQ(Probes().size(), 6u);
}

}  // namespace

namespace {

// A queued request of a cache group waits while a transaction of that group
// runs; the running one can start it by name (event 30), past the slots.
TEST_F(Scheduler, GroupHoldAndLinkedStart) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Submit(Url("a.test", i).c_str(), 0, i), NW_OK);
  ASSERT_EQ(Probes().size(), 3u);
  nwTransaction* t0 = Probes()[0]->txn;
  t0->Notify(27, 0, 7, 0);
  // A request of group 7 on another host: held by the group, not the slots.
  nwSession* s = NewSession();
  nwRequest* r = NewRequest("http://b.test/part");
  r->SetGroupId(7);
  nwSessionCallbacks cb = Callbacks(9);
  ASSERT_EQ(s->SubmitRequest(r, &cb), NW_OK);
  r->Release();
  EXPECT_EQ(Probes().size(), 3u) << "held while group 7 runs";
  EXPECT_EQ(S()->FindQueuedByUrl("http://b.test/part", 7) != nullptr, true);
  EXPECT_EQ(S()->FindQueuedByUrl("http://b.test/part", 8), nullptr);
  // Event 30 names it: it starts now.
  t0->Notify(30, reinterpret_cast<uintptr_t>("http://b.test/part"), 7, 0);
  ASSERT_EQ(Probes().size(), 4u);
  EXPECT_EQ(Probes()[3]->startedUrl, "http://b.test/part");
  // Unknown names, group 0 and empty texts start nothing.
  t0->Notify(30, reinterpret_cast<uintptr_t>("http://b.test/none"), 7, 0);
  t0->Notify(30, reinterpret_cast<uintptr_t>(""), 7, 0);
  t0->Notify(30, reinterpret_cast<uintptr_t>("http://b.test/part"), 0, 0);
  EXPECT_EQ(Probes().size(), 4u);
}

TEST_F(Scheduler, CancelAfterTheTransactionEndedOnlyLetsGoOfTheLink) {
  nwSession* s = nullptr;
  ASSERT_EQ(Submit("http://a.test/done", 0, 1, 0, &s), NW_OK);
  nwRequestLink* link = s->Link();
  ASSERT_NE(link, nullptr);
  Probes()[0]->Finish();
  EXPECT_EQ(link->transaction, nullptr) << "the transaction is gone, its end still queued";
  ASSERT_EQ(s->Abort(0), NW_OK);
  EXPECT_EQ(Probes()[0]->aborts, 0);
  EXPECT_EQ(s->Link(), nullptr);
  Pump();
  EXPECT_EQ(Count("1:closed"), 1) << "Abort(0) kept the handle with the session";
  EXPECT_EQ(S()->HandleCount(), 0u);
}

}  // namespace
