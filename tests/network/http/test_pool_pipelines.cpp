// The pipelining pool with pipelines of the tests: the limits per host and
// port (N/3 priority, 2N/3 ordinary pipelines, fewer than 5 requests in
// flight per pipeline), idle pipelines closed when room is needed, and the
// settings read once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/transport/nwConnectionFactory.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwNetworkStart.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// A pipeline of the tests: host, port, keep-alive state and requests in
// flight as the test sets them.
class FakePipeline : public nwPooledPipeline {
 public:
  FakePipeline(const char* h, uint32_t p) : host(h), port(p) {}
  const char* Host() const override { return host.c_str(); }
  uint32_t Port() const override { return port; }
  int32_t KeepAliveState() const override { return state; }
  uint32_t InFlight() const override { return inFlight; }
  bool HasActiveRecords() const override { return records > 0; }
  // Runs when a request joins an existing pipeline. The request a pipeline was made for is already
  // in the starting counts of 1, so a second GetSession on the same pipeline gives 2 in flight,
  // not 3.
  void AddSession(void*) override {
    ++inFlight;
    ++records;
  }
  // Four requests in flight still leave room and the fifth fills the pipeline. The argument plays
  // no part, so tests steer the answer through inFlight alone.
  int CanAccept(uint32_t) override { return inFlight < 5 ? 1 : 0; }
  void Tick() override { ++ticks; }
  // Takes the pipeline off the settings' lists but does not delete it, so a test can still read
  // closes afterwards. The removal happens even when closeResult is 0, the value that plays a
  // failed close.
  int Close() override {
    ++closes;
    if (nwPipelineSettings* s = nw_Context().pipelineSettings) s->RemoveSession(this);
    return closeResult;
  }

  std::string host;
  uint32_t port;
  // 1 stands for established; the tests use 0 and -1 for pipelines that are not.
  int32_t state = 1;
  uint32_t inFlight = 1;
  uint32_t records = 1;
  int ticks = 0;
  int closes = 0;
  int closeResult = 1;
};

// Owns every pipeline the fake factory makes, while the settings' lists hold plain pointers to
// them. The objects are held by unique_ptr, so those pointers stay valid when the vector grows.
std::vector<std::unique_ptr<FakePipeline>> g_made;

// Fake pipelines in place of connections.
class FakeFactory final : public nwConnectionFactory {
 public:
  nwPooledPipeline* NewPipeline(void*, const char* host, uint32_t port) override {
    g_made.push_back(std::make_unique<FakePipeline>(host, port));
    return g_made.back().get();
  }
};

class PipelineTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // Ends any settings object left from the engine's start, so that Pipelines() makes one with
    // the fake factory instead of returning that one.
    Drop();
    // N is 3 in these tests, which allows 3/3 = 1 priority and 2*3/3 = 2 ordinary pipelines per
    // host and port.
    nw_Context().Settings()->maxConnections = 3;
  }
  void TearDown() override {
    Drop();
    engine::EngineTest::TearDown();
  }
  // The order matters: the lists are emptied before Destroy, so it meets no pipelines, and the
  // pipelines themselves go last, when no list points at them.
  static void Drop() {
    if (nwPipelineSettings* s = nw_Context().pipelineSettings) {
      s->PriorityPipes().Free();
      s->OrdinaryPipes().Free();
      s->Destroy();
    }
    g_made.clear();
  }
  // The context's pipelining settings; made with the fake factory when
  // there are none.
  nwPipelineSettings* Pipelines() {
    nwNetworkContext& c = nw_Context();
    if (!c.pipelineSettings) {
      // The settings object also gets the address of the context's member. That member has to be
      // null again after Destroy, because a later call makes a new object only then.
      c.pipelineSettings = new nwPipelineSettings(factory_, c.PoolServices(), &c.pipelineSettings);
    }
    return nw_Context().pipelineSettings;
  }
  // The array's elements are read back as nwPooledPipeline, the type the factory returns, and only
  // then cast down to FakePipeline.
  static FakePipeline* At(nwPtrArray& a, uint32_t i) {
    return static_cast<FakePipeline*>(reinterpret_cast<nwPooledPipeline*>(a.GetAt(i)));
  }
  void WriteFlag(const char* key, uint8_t value) {
    ISettingsStore* store = E().Create<ISettingsStore>(CLSID_SETTINGS_STORE);
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_SETTING", key, &entry)));
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_BOOL, &value, 1)));
    store->Release();
  }

  FakeFactory factory_;
  // Only its address is used, as a requester that is not null.
  int requester_ = 0;
};

TEST_F(PipelineTest, PipelinesPerHostFollowTheLimits) {
  nwPipelineSettings* s = Pipelines();
  ASSERT_NE(s, nullptr);
  // Priority: N/3 = 1 pipeline per host and port; a second is not made while
  // the first accepts.
  nwPooledPipeline* p1 = s->GetSession(&requester_, "a.test", 80, 1);
  ASSERT_NE(p1, nullptr);
  nwPooledPipeline* p2 = s->GetSession(&requester_, "a.test", 80, 1);
  EXPECT_EQ(p2, p1);
  EXPECT_EQ(s->PriorityPipes().GetCount(), 1u);
  EXPECT_EQ(static_cast<FakePipeline*>(p1)->inFlight, 2u) << "the request joined it";
  // Another port is another pipeline.
  EXPECT_NE(s->GetSession(&requester_, "a.test", 8080, 1), p1);

  // Ordinary: 2N/3 = 2; the third request joins the one with fewer in flight.
  nwPooledPipeline* o1 = s->GetSession(&requester_, "a.test", 80, 0);
  nwPooledPipeline* o2 = s->GetSession(&requester_, "a.test", 80, 0);
  EXPECT_NE(o1, o2);
  // o1 now has 3 in flight against 1 in o2, so the third request goes to o2.
  static_cast<FakePipeline*>(o1)->inFlight = 3;
  nwPooledPipeline* o3 = s->GetSession(&requester_, "a.test", 80, 0);
  EXPECT_EQ(o3, o2);
  EXPECT_EQ(s->OrdinaryPipes().GetCount(), 2u);
  EXPECT_EQ(At(s->OrdinaryPipes(), 1), o2) << "the pipeline used last moves to the end";
  // When none accepts, a pipeline is made beyond the limits.
  static_cast<FakePipeline*>(o1)->inFlight = 5;
  static_cast<FakePipeline*>(o2)->inFlight = 5;
  nwPooledPipeline* o4 = s->GetSession(&requester_, "a.test", 80, 0);
  EXPECT_NE(o4, o1);
  EXPECT_NE(o4, o2);
  EXPECT_EQ(s->OrdinaryPipes().GetCount(), 3u);
  EXPECT_EQ(s->GetSession(nullptr, "a.test", 80, 0), nullptr) << "no requester";
}

TEST_F(PipelineTest, CanAcceptCountsPipelinesAndRequestsInFlight) {
  nwPipelineSettings* s = Pipelines();
  EXPECT_EQ(s->CanAccept("a.test", 80, 1), 1) << "no pipelines";
  EXPECT_EQ(s->CanAccept("", 80, 1), 1);
  EXPECT_EQ(s->CanAccept(nullptr, 80, 1), 1);
  auto* p = static_cast<FakePipeline*>(s->GetSession(&requester_, "a.test", 80, 1));
  struct Case {
    int32_t state;
    uint32_t inFlight;
    int answer;
  } cases[] = {
      {1, 4, 1},   // established with room
      {1, 5, 0},   // five in flight do not make it accept; the one priority pipeline is the limit
      {0, 1, 0},   // not established
      {-1, 1, 0},
  };
  for (const Case& c : cases) {
    p->state = c.state;
    p->inFlight = c.inFlight;
    EXPECT_EQ(s->CanAccept("a.test", 80, 1), c.answer) << c.state << " " << c.inFlight;
  }
  EXPECT_EQ(s->CanAccept("b.test", 80, 1), 1) << "another host has room";
  EXPECT_TRUE(nw_Context().SchedulerPools().PipelineCanAccept("b.test", 80, 1));
  // b.test has no pipeline of its own, so only the session total can change the answer here: 4 is
  // over N = 3, while 3 is not.
  s->sessionCount = 4;
  EXPECT_EQ(s->CanAccept("b.test", 80, 1), 0) << "more than N sessions";
  s->sessionCount = 3;
  EXPECT_EQ(s->CanAccept("b.test", 80, 1), 1) << "N sessions still may";
}

TEST_F(PipelineTest, EstablishedPipelineWithRoomAccepts) {
  nwPipelineSettings* s = Pipelines();
  auto* p = static_cast<FakePipeline*>(s->GetSession(&requester_, "a.test", 80, 0));
  auto* q = static_cast<FakePipeline*>(s->GetSession(&requester_, "a.test", 80, 0));
  // The second request got its own pipeline although the first had room, since one ordinary
  // pipeline is below the limit of 2. With both made, only joining one can give a yes below.
  ASSERT_NE(p, q);
  p->inFlight = q->inFlight = 5;
  EXPECT_EQ(s->CanAccept("a.test", 80, 0), 0) << "two ordinary pipelines, both full";
  q->inFlight = 4;
  EXPECT_EQ(s->CanAccept("a.test", 80, 0), 1);
  q->state = 0;
  EXPECT_EQ(s->CanAccept("a.test", 80, 0), 0) << "room, but not established";
}

TEST_F(PipelineTest, IdlePipelinesCloseAndTicksReachEveryPipeline) {
  nwPipelineSettings* s = Pipelines();
  auto* busy = static_cast<FakePipeline*>(s->GetSession(&requester_, "a.test", 80, 0));
  auto* idle = static_cast<FakePipeline*>(s->GetSession(&requester_, "b.test", 80, 1));
  auto* established = static_cast<FakePipeline*>(s->GetSession(&requester_, "c.test", 80, 0));
  // Each pipeline fails or meets one condition: busy is not established but has a record,
  // established has no record but is in use by its state, and only idle has neither.
  busy->state = 0;
  idle->state = -1;
  idle->records = 0;
  established->records = 0;
  s->busy = 1;
  s->TickAll();
  EXPECT_EQ(s->busy, 0);
  for (FakePipeline* p : {busy, idle, established}) EXPECT_EQ(p->ticks, 1);
  EXPECT_EQ(s->CloseIdle(), 1);
  EXPECT_EQ(idle->closes, 1);
  EXPECT_EQ(busy->closes, 0) << "it has an active record";
  EXPECT_EQ(established->closes, 0);
  EXPECT_EQ(s->PriorityPipes().GetCount(), 0u);
  EXPECT_EQ(s->OrdinaryPipes().GetCount(), 2u);
  // Without a record busy now counts as idle too, so CloseIdle tries it and passes on its failure.
  busy->records = 0;
  busy->closeResult = 0;
  EXPECT_EQ(s->CloseIdle(), 0) << "a failed close";
  // The dispatcher's pipeline kick ticks them too.
  nw_Context().DispatchTarget().PipelineTick();
  // One tick came from TickAll and one from the kick. busy is not checked, as its Close took it
  // off the list.
  EXPECT_EQ(established->ticks, 2);
}

TEST_F(PipelineTest, SettingsAreReadOnce) {
  WriteFlag("DEFAULT_PIPELINE", 1);
  WriteFlag("DEFAULT_PRIORITY_DOWNLOAD", 1);
  nwPipelineSettings* s = Pipelines();
  EXPECT_EQ(s->PipelineDefault(), 1);
  EXPECT_EQ(s->PriorityDownload(), 1);
  EXPECT_EQ(s->proxyConnectionLimit, 6);
  EXPECT_TRUE(nw_Context().SchedulerPools().PipelineDefault());
  WriteFlag("DEFAULT_PIPELINE", 0);
  EXPECT_EQ(s->PipelineDefault(), 1) << "not read again";
  // A new settings object is needed to see the changed flag, since the old one keeps the value it
  // read.
  Drop();
  EXPECT_EQ(Pipelines()->PipelineDefault(), 0);
  WriteFlag("DEFAULT_PRIORITY_DOWNLOAD", 0);
}

}  // namespace
