// The connection pool over real sockets: what stays when the pool is full,
// ages on the driven tick count (the sweep and the own keep-alive period),
// the per-host limit, close events, and a parked connection taken back by
// another layer (one connection accepted by a Python server).
#include <string>
#include <utility>
#include <vector>

#include "framework/ids/mwClassIds.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwNetworkStart.h"
#include "tests/network/http/layers_fixture.h"

namespace {

using layers::TestLayer;
using layers::Upper;

void DestroyPools() {
  if (nwConnectionPool* p = nw_Context().connectionPool) p->Destroy();
  if (nwPipelineSettings* p = nw_Context().pipelineSettings) p->Destroy();
  if (nwProxySettings* p = nw_Context().proxySettings) p->Destroy();
}

class PoolTest : public layers::LayerTest {
 protected:
  void SetUp() override {
    layers::LayerTest::SetUp();
    DestroyPools();
  }
  void TearDown() override {
    DestroyPools();
    for (mwSocket* s : sockets) s->Release();
    sockets.clear();
    layers::LayerTest::TearDown();
  }
  // The pool with this capacity and per-host maximum; those that
  // DestroyPools ended are built anew, as the next start builds them.
  nwConnectionPool* Pool(int32_t capacity = 1, int32_t maxPerHost = 3) {
    nwNetworkSettings* settings = nw_Context().Settings();
    settings->poolLimit = capacity;
    settings->maxConnections = maxPerHost;
    nw_Context().Build();
    return nw_Context().ConnectionPool();
  }
  // An open platform socket in a record; the test keeps a reference of its
  // own to look at it later.
  nwConnectionHandle* Record(uint32_t stamp, int32_t period, mwSocket** out = nullptr) {
    mwSocket* s = E().Create<mwSocket>(CLSID_SOCKET);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(s->Open(0), MW_OK);
    s->AddRef();
    sockets.push_back(s);
    if (out) *out = s;
    return nwConnectionHandle::Make(s, stamp, period);
  }
  static bool IsOpen(mwSocket* s) { return fw_Succeeded(s->IsOpen()); }

  std::vector<mwSocket*> sockets;
};

TEST_F(PoolTest, OverCapacityTheNewestStays) {
  struct Case {
    int32_t capacity;
    std::vector<std::pair<const char*, uint32_t>> puts;
    std::vector<bool> open;  // per put, afterwards
  } cases[] = {
      {1, {{"a.test", 80}, {"b.test", 80}}, {false, true}},
      // Host a is the oldest host entry, yet its new connection is the newest.
      {1, {{"a.test", 80}, {"b.test", 80}, {"a.test", 80}}, {false, false, true}},
      {1, {{"a.test", 80}, {"a.test", 8080}}, {false, true}},
      {1, {{"a.test", 80}, {"a.test", 80}}, {false, true}},
      {2, {{"a.test", 80}, {"b.test", 80}, {"c.test", 80}}, {false, true, true}},
      {2, {{"a.test", 80}, {"b.test", 80}, {"a.test", 443}, {"b.test", 80}}, {false, false, true, true}},
      {3, {{"a.test", 80}, {"b.test", 80}}, {true, true}},
      {0, {{"a.test", 80}}, {false}},  // a pool of no connections keeps none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", " << c.puts.size() << " puts");
    DestroyPools();
    nwConnectionPool* pool = Pool(c.capacity);
    ASSERT_NE(pool, nullptr);
    std::vector<mwSocket*> put;
    for (const auto& [host, port] : c.puts) {
      mwSocket* s = nullptr;
      pool->Put(host, port, Record(1, -1, &s));
      put.push_back(s);
    }
    for (size_t i = 0; i < put.size(); ++i) EXPECT_EQ(IsOpen(put[i]), c.open[i]) << "put " << i;
    const int32_t expected = std::min<int32_t>(int32_t(c.puts.size()), c.capacity);
    EXPECT_EQ(pool->Count(), expected);
    EXPECT_EQ(pool->HasOpenConnection(), c.capacity > 0 ? 1 : 0);
  }
}

TEST_F(PoolTest, TheSweepClosesAtTheTimeoutNotBefore) {
  engine::ManualTicks ticks;
  struct Case {
    int32_t period;
    uint32_t age;
    bool open;
  } cases[] = {
      {-1, 9999, true},
      {-1, 10000, false},
      {-1, 250000, false},
      {5000, 250000, true},  // an own period is checked when the connection is taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", age " << c.age);
    DestroyPools();
    nwConnectionPool* pool = Pool(4);
    engine::ManualTicks::Advance(1000);
    mwSocket* s = nullptr;
    pool->Put("a.test", 80, Record(engine::ManualTicks::Now(), c.period, &s));
    engine::ManualTicks::Advance(c.age);
    // The scheduler's pool timer reaches the sweep through its peers.
    nw_Context().SchedulerPools().PoolSweep();
    EXPECT_EQ(IsOpen(s), c.open);
    EXPECT_EQ(pool->Count(), c.open ? 1 : 0);
    EXPECT_EQ(nw_Context().SchedulerPools().PoolHasIdle(), c.open);
  }
}

// A pool made outside the network context, with a test's settings.
struct SettingsFake final : nwPoolServices {
  int32_t timeoutMs = 0;
  int32_t MaxConnections() override { return 3; }
  int32_t PoolLimit() override { return 4; }
  int32_t SweepTimeoutMs() override { return timeoutMs; }
  bool FirstProxyPipelines() override { return false; }
  void Schedule() override {}
  void RestartRedirected() override {}
};

TEST_F(PoolTest, TheSweepClosesAtTheSettingsTimeout) {
  engine::ManualTicks ticks;
  struct Case {
    int32_t timeout;
    uint32_t age;
    bool open;
  } cases[] = {
      {500, 499, true},   {500, 500, false}, {60000, 59999, true}, {60000, 60000, false},
      {0, 9999, true},    {0, 10000, false},  // none set: ten seconds
      {-1, 9999, true},   {-1, 10000, false},
  };
  SettingsFake settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time-out " << c.timeout << ", age " << c.age);
    settings.timeoutMs = c.timeout;
    nwConnectionPool* pool = nullptr;
    pool = new nwConnectionPool(settings, &pool);
    EXPECT_EQ(pool->Capacity(), 4);
    engine::ManualTicks::Advance(1000);
    mwSocket* s = nullptr;
    pool->Put("a.test", 80, Record(engine::ManualTicks::Now(), -1, &s));
    engine::ManualTicks::Advance(c.age);
    pool->OnTimer();
    EXPECT_EQ(IsOpen(s), c.open);
    EXPECT_EQ(pool->Count(), c.open ? 1 : 0);
    pool->Destroy();
    EXPECT_EQ(pool, nullptr) << "the pool clears the member that pointed at it";
  }
}

TEST_F(PoolTest, AcquireHandsOutWithinTheOwnPeriod) {
  engine::ManualTicks ticks;
  struct Case {
    bool zeroStamp;
    int32_t period;
    uint32_t age;
    bool handed;
  } cases[] = {
      {false, 5000, 5000, true},
      {false, 5000, 5001, false},
      {true, 5000, 400000, true},  // stamp 0: no age limit by period
      {false, -1, 400000, true},   // no period: left to the sweep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", age " << c.age);
    DestroyPools();
    nwConnectionPool* pool = Pool(4);
    engine::ManualTicks::Advance(1000);
    mwSocket* s = nullptr;
    pool->Put("a.test", 80, Record(c.zeroStamp ? 0 : engine::ManualTicks::Now(), c.period, &s));
    engine::ManualTicks::Advance(c.age);
    EXPECT_EQ(pool->Acquire(pool->FindHost("a.test", 0), 443), nullptr) << "another port";
    nwConnectionHandle* r = pool->Acquire(pool->FindHost("a.test", 0), 80);
    EXPECT_EQ(r != nullptr, c.handed);
    EXPECT_EQ(IsOpen(s), c.handed) << "an outlived connection is closed on the way";
    EXPECT_EQ(pool->Count(), 0);
    if (r) {
      EXPECT_EQ(r->socket, s);
      EXPECT_EQ(r->period, c.period);
    }
    nwConnectionHandle::Release(r);
  }

  // The tick count wraps: a stamp just before the wrap and a time just after.
  DestroyPools();
  nwConnectionPool* pool = Pool(4);
  engine::ManualTicks::Advance(0u - engine::ManualTicks::Now() - 3000u);
  pool->Put("a.test", 80, Record(engine::ManualTicks::Now(), 5000));
  pool->Put("a.test", 80, Record(engine::ManualTicks::Now(), 2000));
  engine::ManualTicks::Advance(4000);
  EXPECT_LT(engine::ManualTicks::Now(), 4000u) << "wrapped";
  nwConnectionHandle* r = pool->Acquire(pool->FindHost("a.test", 0), 80);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->period, 5000) << "the oldest first, and it is still within its period";
  nwConnectionHandle::Release(r);
  EXPECT_EQ(pool->Acquire(pool->FindHost("a.test", 0), 80), nullptr) << "the other outlived its 2000 ms";
}

TEST_F(PoolTest, CanOpenIsAtMostTheMaximum) {
  nwConnectionPool* pool = Pool(1, 3);
  struct Case {
    const char* host;
    int count;  // -1: no host entry
    uint8_t pipeliningProxy;
    int answer;
  } cases[] = {
      {"none.test", -1, 0, 1}, {"a.test", 0, 0, 1}, {"a.test", 3, 0, 1},
      {"a.test", 4, 0, 0},     {"a.test", 4, 1, 1}, {nullptr, -1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.host ? c.host : "null") << " " << c.count);
    if (c.count >= 0) pool->FindHost(c.host, 1)->connectionCount = uint8_t(c.count);
    nw_Context().ProxySettings()->Entry(NW_PROXY_HTTP, 0)->SetSecondFlag(c.pipeliningProxy);
    EXPECT_EQ(pool->CanOpen(c.host), c.answer);
  }
}

TEST_F(PoolTest, CloseEventsEvictionAndCloseAll) {
  nwConnectionPool* pool = Pool(3);
  mwSocket *a = nullptr, *b = nullptr, *c = nullptr;
  pool->Put("a.test", 80, Record(1, -1, &a));
  pool->Put("b.test", 80, Record(1, -1, &b));
  pool->Put("a.test", 80, Record(1, -1, &c));
  ASSERT_EQ(pool->Count(), 3);

  // A close event of a pooled socket: the pool takes it (and the reference
  // that came with it).
  b->AddRef();
  EXPECT_EQ(pool->OnSocketClosed(b), 1);
  EXPECT_FALSE(IsOpen(b));
  EXPECT_EQ(pool->Count(), 2);
  EXPECT_EQ(b->RefCount(), 1) << "only the test's own reference is left";
  // Not a pooled socket: the reference is released, nothing else changes.
  mwSocket* loose = E().Create<mwSocket>(CLSID_SOCKET);
  loose->AddRef();
  EXPECT_EQ(pool->OnSocketClosed(loose), 0);
  EXPECT_EQ(loose->RefCount(), 1);
  loose->Release();
  EXPECT_EQ(pool->Count(), 2);

  // EvictOne closes the oldest.
  EXPECT_EQ(pool->EvictOne(), 1);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_TRUE(IsOpen(c));
  EXPECT_EQ(pool->Count(), 1);

  // CloseAll closes the rest and forgets the hosts with their addresses.
  pool->FindHost("a.test", 0)->address = 0x0100007f;
  pool->CloseAll();
  EXPECT_FALSE(IsOpen(c));
  EXPECT_EQ(pool->Count(), 0);
  EXPECT_EQ(pool->FindHost("a.test", 0), nullptr);
  EXPECT_EQ(pool->HasOpenConnection(), 0);
  EXPECT_EQ(pool->EvictOne(), 0);
  // The scheduler's stop reaches CloseAll through its peers.
  pool->Put("d.test", 80, Record(1, -1, &a));
  nw_Context().SchedulerPools().PoolCloseAll();
  EXPECT_FALSE(IsOpen(a));
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(PoolTest, PutWithoutAHostClosesTheConnection) {
  nwConnectionPool* pool = Pool(3);
  mwSocket* s = nullptr;
  pool->Put(nullptr, 80, Record(1, -1, &s));
  EXPECT_FALSE(IsOpen(s));
  EXPECT_EQ(pool->Count(), 0);
  EXPECT_EQ(pool->FindHost(nullptr, 1), nullptr);
}

TEST_F(PoolTest, APendingCloseIsLeftToTheSocketList) {
  nwConnectionPool* pool = Pool(1);
  auto* pending = new PendingCloseSocket;
  pending->AddRef();  // the test's
  pending->AddRef();  // the record's
  pool->Put("a.test", 80, nwConnectionHandle::Make(pending, 1, -1));
  pool->Put("b.test", 80, Record(1, -1));  // evicts the first
  EXPECT_EQ(pending->closes, 1);
  EXPECT_EQ(pool->Count(), 1);
  EXPECT_EQ(sockets_->ClosingCount(), 1u) << "the close goes on in the socket list";
  EXPECT_TRUE(sockets_->IsClosing((pending->AddRef(), pending)));
  EXPECT_TRUE(pending->Installed(NW_EVENT_CLOSED)) << "its close event is awaited";
  EXPECT_EQ(pending->RefCount(), 2) << "the test's and the socket list's";

  // The close event: nobody owns the socket, the registry finishes it.
  pending->closePending = false;
  registry_->Dispatch(false, pending, NW_EVENT_CLOSED, 0);
  EXPECT_EQ(sockets_->ClosingCount(), 0u);
  EXPECT_FALSE(pending->open);
  EXPECT_EQ(pending->RefCount(), 1);
  pending->Release();
}

// A layer parks its connection; a second layer takes it back: the server
// sees one connection. When the server closes a parked connection, the
// pool drops it and the next request opens a new one.
TEST_F(PoolTest, AParkedConnectionIsTakenBack) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << "the Python server did not start";
  nwConnectionPool* pool = Pool(1);
  ASSERT_EQ(server_->ReadLine(100), "");

  auto talk = [&](TestLayer& layer, Upper& upper, const std::string& expect) {
    upper.received.clear();
    EXPECT_TRUE(upper.Say("ping\n"));
    layer.Mark(NW_LAYER_READ);
    return PumpUntil([&] { return upper.received == expect; });
  };

  uint32_t parkedStamp = 0;
  {
    TestLayer first;
    Upper upper(&first);
    first.SetUpper(&upper);
    Aim(first, port);
    upper.onConnected = [&] {
      EXPECT_TRUE(upper.Say("ping\n"));
      first.Mark(NW_LAYER_READ);
    };
    ASSERT_EQ(first.Connect(0), MW_OK);
    ASSERT_TRUE(PumpUntil([&] { return upper.received == "pong\n"; }));
    EXPECT_EQ(server_->ReadLine(5000), "accepted 1");

    // Park: the layer gives its socket up and the pool keeps it.
    ISocket* socket = nullptr;
    ASSERT_EQ(first.DetachSocket(&socket), FW_OK);
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(first.Socket(), nullptr);
    parkedStamp = 77;
    pool->Put("127.0.0.1", uint32_t(port), nwConnectionHandle::Make(socket, parkedStamp, -1));
    EXPECT_EQ(pool->Count(), 1);
  }  // the first layer goes; the parked socket stays open

  TestLayer second;
  Upper upper(&second);
  second.SetUpper(&upper);
  nwConnectionHandle* record = pool->Acquire(pool->FindHost("127.0.0.1", 0), uint32_t(port));
  ASSERT_NE(record, nullptr);
  ISocket* parked = record->socket;
  ASSERT_EQ(nw_AttachPooledSocket(&second, record, 1), FW_OK);
  EXPECT_EQ(second.Socket(), parked);
  EXPECT_EQ(second.GetStamp(), parkedStamp);
  EXPECT_EQ(second.ConnectedByte(), 1);
  ASSERT_TRUE(talk(second, upper, "pong\n")) << "the same connection answers";
  EXPECT_EQ(server_->ReadLine(500), "") << "no second connection was accepted";

  // Parked again; the server closes it while it waits.
  ISocket* socket = nullptr;
  ASSERT_EQ(second.DetachSocket(&socket), FW_OK);
  socket->AddRef();  // to look at it after the pool let it go
  int32_t sent = 0;
  ASSERT_TRUE(fw_Succeeded(socket->Send("bye\n", 4, &sent)));
  pool->Put("127.0.0.1", uint32_t(port), nwConnectionHandle::Make(socket, 1, -1));
  // The registry hands the close event of a socket to the pool first.
  socket->AddRef();
  // (Until the registry offers close events to the pool, it may close the
  // socket itself; either way the pool must drop the record.)
  ASSERT_TRUE(PumpUntil([&] {
    char b;
    int32_t n = -1;
    return fw_Failed(socket->IsOpen()) || (fw_Succeeded(socket->Recv(&b, 1, &n)) && n == 0);
  }));
  EXPECT_EQ(pool->OnSocketClosed(socket), 1);
  EXPECT_EQ(socket->IsOpen(), MW_FAIL);
  socket->Release();
  EXPECT_EQ(pool->Count(), 0);
  EXPECT_EQ(pool->Acquire(pool->FindHost("127.0.0.1", 0), uint32_t(port)), nullptr);

  // Nothing pooled: the next request connects anew.
  TestLayer third;
  Upper thirdUpper(&third);
  third.SetUpper(&thirdUpper);
  Aim(third, port);
  thirdUpper.onConnected = [&] {
    EXPECT_TRUE(thirdUpper.Say("ping\n"));
    third.Mark(NW_LAYER_READ);
  };
  ASSERT_EQ(third.Connect(0), MW_OK);
  ASSERT_TRUE(PumpUntil([&] { return thirdUpper.received == "pong\n"; }));
  EXPECT_EQ(server_->ReadLine(5000), "accepted 2");
}

}  // namespace
