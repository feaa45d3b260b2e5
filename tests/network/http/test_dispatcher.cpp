// The dispatcher on a started engine: records and kicks are handled from the
// middleware's event queue after the posting call returned; the two queues;
// the sink window's destruction inside and outside a delivery; what a
// queued record leaves behind when the component unloads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwNetworkContext.h"
#include "framework/engine/nwICache.h"
#include "framework/fwComponentManager.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/testapp/testapp.h"

namespace {

// What the units around the dispatcher were asked to do, in order.
std::vector<std::string> g_log;
std::function<void(nwEventRecord*)> g_onDeliver;
int g_depth = 0;  // > 0 while a delivery callback runs

std::string Hex(uintptr_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lx", static_cast<unsigned long>(v));
  return buffer;
}

std::string Hex(const nwRequestHandle* handle) { return Hex(reinterpret_cast<uintptr_t>(handle)); }

void Deliver(nwEventRecord* r) {
  ++g_depth;
  g_log.push_back("deliver " + Hex(r->handle));
  if (g_onDeliver) g_onDeliver(r);
  g_log.push_back("end " + Hex(r->handle));
  --g_depth;
}

// Every kick notes whether it ran inside a delivery or a drain.
std::string Where() {
  nwDispatcher* d = nw_Context().dispatcher;
  bool nested = g_depth > 0 || (d && d->IsDispatching());
  return nested ? " nested" : "";
}

// Where the posts find the context's dispatcher.
nwDispatcherSource& Source() { return nw_Context().DispatcherSource(); }

// The units around the dispatcher, as the test sees them.
class Recorder final : public nwDispatchTarget {
 public:
  void Deliver(nwEventRecord* r) override { ::Deliver(r); }
  void FreeHandle(nwRequestHandle* handle) override {
    g_log.push_back("free " + Hex(handle));
  }
  void SchedulerKick() override { g_log.push_back("scheduler" + Where()); }
  void LayerDispatchKick() override { g_log.push_back("layers" + Where()); }
  void PipelineTick() override { g_log.push_back("pipelines" + Where()); }
  void SessionRelease(nwSession* session) override {
    g_log.push_back("release " + Hex(reinterpret_cast<uintptr_t>(session)) + Where());
  }
};
Recorder g_recorder;

// A record for a handle the test names by number (never dereferenced); a
// notice record owns its notice.
nwEventRecord* NewRecord(uintptr_t handle, nwRequestEventKind kind = nwRequestEventKind::Started) {
  auto* r = static_cast<nwEventRecord*>(fw_AllocZero(sizeof(nwEventRecord)));
  r->handle = reinterpret_cast<nwRequestHandle*>(handle);
  r->kind = kind;
  if (kind == nwRequestEventKind::Notice) {
    auto* notice = static_cast<nwNoticeEvent*>(fw_Alloc(sizeof(nwNoticeEvent)));
    *notice = nwNoticeEvent{1, 2, 3, 4, 5};
    r->notice = notice;
  }
  return r;
}

class Dispatcher : public engine::EngineTest {
 protected:
  void SetUp() override {
    g_log.clear();
    g_onDeliver = nullptr;
    g_depth = 0;
    engine::EngineTest::SetUp();
    // The context's dispatcher hands everything to the recorder.
    if (nwDispatcher* made = nw_Context().dispatcher) made->Destroy();
    nw_Context().dispatcher = new nwDispatcher(g_recorder, &nw_Context().dispatcher);
    testapp::Get().events.clear();
  }
  void TearDown() override {
    // Whatever is still queued is dropped now, while the recorder hears it.
    if (nwDispatcher* d = nw_Context().dispatcher) d->Destroy();
    engine::EngineTest::TearDown();
    g_onDeliver = nullptr;
  }
  // One turn of the host loop.
  void Turn() { E().host().Pump(); }
  // Ids the application's shell saw delivered, of the sink's events only.
  std::vector<uint32_t> SinkEvents() {
    std::vector<uint32_t> out;
    for (const auto& e : testapp::Get().events) {
      if (e.id >= NW_EV_DELIVER_QUEUED && e.id <= NW_EV_SESSION_RELEASE) out.push_back(e.id);
    }
    return out;
  }
  using Log = std::vector<std::string>;
};

TEST_F(Dispatcher, TheSinkIsARegisteredWindowAndItsHookSitsOnTheShell) {
  const int32_t shellRefs = E().Manager()->Shell()->RefCount();
  nwDispatcher* d = nw_Context().Dispatcher();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->Window(), nullptr);
  mwEventManager* shell = E().Manager()->Shell();
  EXPECT_TRUE(shell->IsRegistered(d->Window()));
  EXPECT_FALSE(d->Window()->IsVisible());
  EXPECT_EQ(shell->HookCount(), 1u);
  // The shell stays the application's: the dispatcher holds no reference.
  EXPECT_EQ(shell->RefCount(), shellRefs);
  EXPECT_EQ(nw_Context().Dispatcher(), d);
}

TEST_F(Dispatcher, AKickPostedInACallbackRunsAfterTheCallbackAndTheDrainReturned) {
  g_onDeliver = [](nwEventRecord*) {
    nwDispatcher::PostSchedulerKick(Source());
    g_log.push_back("posted");
  };
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0xA), 0);
  // Nothing happens inside the enqueueing call.
  EXPECT_TRUE(g_log.empty());
  Turn();
  EXPECT_EQ(g_log, (Log{"deliver a", "posted", "end a", "scheduler"}));
  // Two separate events of the loop: the drain, then the kick.
  EXPECT_EQ(SinkEvents(), (std::vector<uint32_t>{NW_EV_DELIVER_QUEUED, NW_EV_SCHEDULER_KICK}));
}

TEST_F(Dispatcher, EveryKickIsHandledFromTheLoopAndNeverInsideThePost) {
  struct Case {
    std::function<void(nwDispatcherSource&)> post;
    const char* done;
    uint32_t event;
  } cases[] = {
      {&nwDispatcher::PostSchedulerKick, "scheduler", NW_EV_SCHEDULER_KICK},
      {&nwDispatcher::PostLayerDispatchKick, "layers", NW_EV_LAYER_DISPATCH_KICK},
      {&nwDispatcher::PostPipelineKick, "pipelines", NW_EV_PIPELINE_KICK},
      {[](nwDispatcherSource& s) { nwDispatcher::PostSessionRelease(s, reinterpret_cast<nwSession*>(0x5e55)); },
       "release 5e55", NW_EV_SESSION_RELEASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.done);
    g_log.clear();
    testapp::Get().events.clear();
    c.post(Source());
    EXPECT_TRUE(g_log.empty());
    Turn();
    EXPECT_EQ(g_log, (Log{c.done}));
    EXPECT_EQ(SinkEvents(), (std::vector<uint32_t>{c.event}));
  }
  // A session release without a session has nothing to release.
  g_log.clear();
  nwDispatcher::PostSessionRelease(Source(), nullptr);
  Turn();
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Dispatcher, RecordsOfValue5000ComeAfterTheOthersInSubmissionOrder) {
  nwDispatcher::EnqueueEvent(Source(), NewRecord(1), NW_QUEUE_VALUE_LOW);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(2), NW_QUEUE_VALUE_LOW);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(3), 0);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(4), 1);
  EXPECT_EQ(nw_Context().dispatcher->QueuedCount(), 4u);
  EXPECT_TRUE(g_log.empty());
  // One enqueued in a delivery goes out in the same drain, by its queue.
  g_onDeliver = [](nwEventRecord* r) {
    if (Hex(r->handle) == "3") nwDispatcher::EnqueueEvent(Source(), NewRecord(5), 7);
  };
  Turn();
  EXPECT_EQ(g_log, (Log{"deliver 3", "end 3", "deliver 4", "end 4", "deliver 5", "end 5", "deliver 1", "end 1",
                        "deliver 2", "end 2"}));
  EXPECT_EQ(nw_Context().dispatcher->QueuedCount(), 0u);
}

TEST_F(Dispatcher, AWindowDestroyedWhileDeliveringLeavesTheDispatcherAndKicksTheScheduler) {
  nwDispatcher* d = nw_Context().Dispatcher();
  mwWindow* sink = d->Window();
  fwResult destroyed = 0;
  g_onDeliver = [&](nwEventRecord* r) {
    if (Hex(r->handle) == "1") destroyed = sink->Destroy();
  };
  nwDispatcher::EnqueueEvent(Source(), NewRecord(1), 0);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(2), 0);
  Turn();
  EXPECT_EQ(destroyed, FW_E_EVT_PASS_DEF_HANDLER);
  // The drain went on; the scheduler ran once, after it.
  EXPECT_EQ(g_log, (Log{"deliver 1", "end 1", "deliver 2", "end 2", "scheduler"}));
  EXPECT_EQ(nw_Context().dispatcher, d);
  EXPECT_EQ(d->Window(), sink);
  EXPECT_FALSE(d->IsDeferred());
  // Still hooked: the next record is delivered as before.
  g_log.clear();
  nwDispatcher::EnqueueEvent(Source(), NewRecord(3), 0);
  Turn();
  EXPECT_EQ(g_log, (Log{"deliver 3", "end 3"}));
}

TEST_F(Dispatcher, AWindowDestroyedOutsideADeliveryEndsTheDispatcher) {
  nwDispatcher* d = nw_Context().Dispatcher();
  mwEventManager* shell = E().Manager()->Shell();
  d->SetPaused(true);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0x51, nwRequestEventKind::End), 0);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0x52, nwRequestEventKind::Notice), NW_QUEUE_VALUE_LOW);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0x53, nwRequestEventKind::End), NW_QUEUE_VALUE_LOW);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0, nwRequestEventKind::End), 0);
  Turn();
  EXPECT_TRUE(g_log.empty());  // paused
  EXPECT_EQ(d->Window()->Destroy(), FW_E_EVT_PASS_DEF_HANDLER);
  EXPECT_EQ(nw_Context().dispatcher, nullptr);
  EXPECT_EQ(shell->HookCount(), 0u);
  // Nothing delivered; the queued release records freed their handles,
  // the main queue first.
  EXPECT_EQ(g_log, (Log{"free 51", "free 53"}));
  // Until the network's next start a record finds no dispatcher and goes
  // nowhere (its block is freed); none is made on use.
  g_log.clear();
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0, nwRequestEventKind::Notice), 0);
  EXPECT_EQ(nw_Context().dispatcher, nullptr) << "made only by the start";
  // The start builds a new one, which hands its records to the network's
  // own units: a record without a handle goes nowhere, its block is freed.
  nw_Context().Build();
  g_log.clear();
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0, nwRequestEventKind::Notice), 0);
  ASSERT_NE(nw_Context().dispatcher, nullptr);
  EXPECT_EQ(nw_Context().dispatcher->QueuedCount(), 1u);
  Turn();
  EXPECT_EQ(nw_Context().dispatcher->QueuedCount(), 0u);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Dispatcher, UnloadFreesTheHandlesOfQueuedReleaseRecords) {
  nw_Context().Dispatcher()->SetPaused(true);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0x71, nwRequestEventKind::Notice), 0);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0x72, nwRequestEventKind::End), NW_QUEUE_VALUE_LOW);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0x73, nwRequestEventKind::End), 0);
  E().Stop();
  EXPECT_EQ(nw_Context().dispatcher, nullptr);
  EXPECT_EQ(g_log, (Log{"free 73", "free 72"}));
}

TEST_F(Dispatcher, APausedDispatcherKeepsItsRecordsForProcessNext) {
  nwDispatcher* d = nw_Context().Dispatcher();
  d->SetPaused(true);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(1, nwRequestEventKind::Notice), NW_QUEUE_VALUE_LOW);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(2), 0);
  Turn();
  EXPECT_EQ(d->ProcessNext(), 0);
  EXPECT_EQ(d->QueuedCount(), 2u);
  d->SetPaused(false);
  EXPECT_EQ(d->ProcessNext(), 1);
  EXPECT_EQ(d->ProcessNext(), 1);
  EXPECT_EQ(d->ProcessNext(), 0);
  EXPECT_EQ(g_log, (Log{"deliver 2", "end 2", "deliver 1", "end 1"}));
}

TEST_F(Dispatcher, WithoutAShellRecordsWaitForProcessNextAndTheNextUseMakesTheSink) {
  mwManager* m = E().Manager();
  mwEventManager* shell = m->Shell();
  // The fixture's dispatcher goes while the shell is there to take its hook
  // off; the new one is made without a shell.
  nw_Context().dispatcher->Destroy();
  m->RemoveShell(shell);
  ASSERT_EQ(m->Shell(), nullptr);
  nwDispatcher* d = nw_Context().dispatcher = new nwDispatcher(g_recorder, &nw_Context().dispatcher);
  EXPECT_EQ(d->Window(), nullptr);
  EXPECT_EQ(shell->HookCount(), 0u);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(1), 0);
  nwDispatcher::PostSchedulerKick(Source());  // nowhere to go: dropped
  Turn();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(d->ProcessNext(), 1);
  EXPECT_EQ(g_log, (Log{"deliver 1", "end 1"}));
  // The shell is back: the next record brings the sink up and goes the
  // usual way.
  m->PushShell(shell);
  g_log.clear();
  nwDispatcher::EnqueueEvent(Source(), NewRecord(2), 0);
  ASSERT_NE(d->Window(), nullptr);
  EXPECT_EQ(shell->HookCount(), 1u);
  EXPECT_TRUE(g_log.empty());
  Turn();
  EXPECT_EQ(g_log, (Log{"deliver 2", "end 2"}));
}

TEST_F(Dispatcher, ProcessConnectionEventDeliversOneQueuedRecord) {
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->ProcessConnectionEvent(), NW_FAIL);  // nothing queued
  nwDispatcher::EnqueueEvent(Source(), NewRecord(1), NW_QUEUE_VALUE_LOW);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(2), 0);
  EXPECT_EQ(cache->ProcessConnectionEvent(), NW_OK);
  EXPECT_EQ(g_log, (Log{"deliver 2", "end 2"}));
  EXPECT_EQ(cache->ProcessConnectionEvent(), NW_OK);
  EXPECT_EQ(cache->ProcessConnectionEvent(), NW_FAIL);
  EXPECT_EQ(g_log, (Log{"deliver 2", "end 2", "deliver 1", "end 1"}));
}

TEST_F(Dispatcher, DeliverNowDeliversAtOnceAndLeavesTheRecordToTheCaller) {
  nwEventRecord record = {};
  record.handle = reinterpret_cast<nwRequestHandle*>(0xD);
  record.kind = nwRequestEventKind::Dropped;
  nwDispatcher::DeliverNow(Source(), &record);
  EXPECT_EQ(g_log, (Log{"deliver d", "end d"}));
  ASSERT_NE(nw_Context().dispatcher, nullptr);
  EXPECT_EQ(nw_Context().dispatcher->QueuedCount(), 0u);
}

TEST_F(Dispatcher, EventsWithoutADispatcherOrOfOtherIdsAreLeftToTheDefault) {
  nwDispatcher* d = nw_Context().Dispatcher();
  fwEvent kick = {NW_EV_SCHEDULER_KICK, 0, 0, 0};
  fwEvent other = {EV_USER + 1, 0, 0, 0};
  EXPECT_EQ(nwDispatcher::OnEvent(&kick, 0), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_EQ(nwDispatcher::OnEvent(nullptr, reinterpret_cast<uintptr_t>(d)), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_EQ(nwDispatcher::OnEvent(&other, reinterpret_cast<uintptr_t>(d)), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(nwDispatcher::OnEvent(&kick, reinterpret_cast<uintptr_t>(d)), NW_OK);
  EXPECT_EQ(g_log, (Log{"scheduler"}));
}

TEST_F(Dispatcher, KicksForUnitsThatAreNotThereAreDropped) {
  // The network's own units without a scheduler and pipelines: none is
  // made, a record without a handle goes nowhere and its block is freed.
  nw_Context().dispatcher->Destroy();
  nw_Context().scheduler->Destroy();
  nw_Context().pipelineSettings->Destroy();
  nw_Context().dispatcher = new nwDispatcher(nw_Context().DispatchTarget(), &nw_Context().dispatcher);
  ASSERT_EQ(nw_Context().scheduler, nullptr);
  ASSERT_EQ(nw_Context().pipelineSettings, nullptr);
  nwDispatcher::PostSchedulerKick(Source());
  nwDispatcher::PostLayerDispatchKick(Source());
  nwDispatcher::PostPipelineKick(Source());
  nwDispatcher::PostSessionRelease(Source(), nullptr);
  nwDispatcher::EnqueueEvent(Source(), NewRecord(0, nwRequestEventKind::Notice), 0);
  Turn();
  EXPECT_EQ(nw_Context().dispatcher->QueuedCount(), 0u);
  EXPECT_EQ(nw_Context().scheduler, nullptr);
  EXPECT_EQ(nw_Context().pipelineSettings, nullptr);
  EXPECT_TRUE(g_log.empty());
}

}  // namespace
