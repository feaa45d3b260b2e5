// Protocol layers over real sockets on loopback, their readiness only
// through the poll thread and message 2033: connecting within the
// open-socket limit, the socket list's re-schedule, the registry's dispatch
// rules, idle time-outs on the driven clock, and the socket interest a layer
// keeps.
#include <unistd.h>

#include "framework/ids/fwMessages.h"
#include "middleware/services/mwNetwork.h"
#include "network/http/nwCacheService.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/transport/nwHostResolver.h"
#include "network/http/transport/nwLayerServices.h"
#include "tests/network/http/layers_fixture.h"

namespace {

using layers::LayerTest;
using layers::TestLayer;
using layers::Upper;

TEST_F(LayerTest, ConnectsToAPythonServerAndExchangesLines) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << "the Python server did not start";

  TestLayer layer;
  Upper upper(&layer);
  layer.SetUpper(&upper);
  EXPECT_EQ(layer.GetUpper(), &upper);
  EXPECT_TRUE(registry_->IsRegistered(&layer));
  EXPECT_EQ(layer.Flags(), NW_LAYER_REGISTERED);
  EXPECT_EQ(layer.GetIdleTimeout(), 20) << "the settings' default";
  EXPECT_EQ(layer.GetType(), NW_LAYER_TYPE_TRANSPORT);
  EXPECT_EQ(layer.GetObject(), &layer);
  EXPECT_EQ(layer.IsOpen(), FW_FAIL);
  Aim(layer, port);
  EXPECT_EQ(layer.GetPort(), port);

  upper.onConnected = [&] {
    EXPECT_TRUE(upper.Say("ping\n"));
    layer.Mark(NW_LAYER_READ);
  };
  // The network's observers hear of the new socket with its peer.
  static std::vector<nwObservedConnect> s_observed;
  s_observed.clear();
  nwObserverCallback observe = [](int32_t kind, void* record, void*) {
    if (kind == NW_OBSERVE_CONNECTED) s_observed.push_back(*static_cast<const nwObservedConnect*>(record));
  };
  void* const context = &s_observed;
  ASSERT_EQ(nw_Context().ObserverRegistry()->Add(observe, context), FW_OK);
  E().host().ClearMessages();
  ASSERT_EQ(layer.Connect(0), MW_OK) << "the socket's open test";
  EXPECT_EQ(layer.Flags(), NW_LAYER_REGISTERED | NW_LAYER_IN_USE | NW_LAYER_ERROR | NW_LAYER_CLOSE | NW_LAYER_CONNECT);
  EXPECT_EQ(sockets_->OpenCount(), 1u);
  EXPECT_TRUE(sockets_->IsOpenSocket(layer.Socket()));
  EXPECT_EQ(layer.IsConnected(), FW_FAIL) << "connected only when the connect event arrives";
  ASSERT_EQ(s_observed.size(), 1u);
  EXPECT_EQ(s_observed[0].address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(s_observed[0].port, htons(uint16_t(port)));
  EXPECT_EQ(nw_Context().ObserverRegistry()->Remove(observe, context), FW_OK);

  ASSERT_TRUE(PumpUntil([&] { return upper.received == "pong\n"; }));
  // Readiness comes through the socket-ready message; a dispatch serves in
  // further rounds what becomes ready while its callbacks run, so the answer
  // may come in the same dispatch as the connect.
  EXPECT_GE(E().host().Count(WM_CB_SOCKET_READY), 1) << "readiness came as 2033";
  EXPECT_EQ(upper.Count("connected"), 1);
  EXPECT_EQ(layer.IsConnected(), FW_OK);
  EXPECT_EQ(layer.ConnectedByte(), 1);

  // A second Connect on the open socket only registers it again.
  EXPECT_EQ(layer.Connect(0), MW_OK);
  EXPECT_EQ(layer.opens, 2);
  EXPECT_EQ(sockets_->OpenCount(), 1u);
  EXPECT_EQ(layer.Connect(1), 0u) << "a non-zero flag answers 0 at once";

  // The server closes: the end of the stream reads as 0 bytes.
  ASSERT_TRUE(upper.Say("bye\n"));
  ASSERT_TRUE(PumpUntil([&] { return upper.ended; }));

  mwSocket* socket = layer.Middleware();
  ASSERT_NE(socket, nullptr);
  socket->AddRef();
  EXPECT_EQ(layer.Reset(), FW_OK);
  EXPECT_EQ(layer.Socket(), nullptr);
  EXPECT_EQ(socket->IsOpen(), MW_FAIL) << "closed";
  EXPECT_EQ(socket->RefCount(), 1) << "only the check's own reference is left";
  socket->Release();
  EXPECT_EQ(layer.ConnectedByte(), 0);
  EXPECT_EQ(layer.GetServiceByte(), 0);
  EXPECT_EQ(sockets_->OpenCount(), 0u);
  EXPECT_TRUE(sockets_->TimerRunning());
  EXPECT_EQ(layer.Flags() & (NW_LAYER_IN_USE | NW_LAYER_READ | NW_LAYER_WRITE), 0u);
}

TEST_F(LayerTest, AFourthConnectFailsWhileThreeSocketsAreOpenOrClosing) {
  engine::ManualTicks ticks;
  const int port = StartServer();
  ASSERT_NE(port, 0);

  struct Case {
    int open;
    int closing;
  };
  for (const Case c : {Case{3, 0}, Case{2, 1}, Case{1, 2}}) {
    SCOPED_TRACE(testing::Message() << c.open << " open, " << c.closing << " closing");
    std::vector<std::unique_ptr<TestLayer>> held;
    for (int i = 0; i < c.open; ++i) {
      held.push_back(std::make_unique<TestLayer>());
      Aim(*held.back(), port);
      ASSERT_EQ(held.back()->Connect(0), MW_OK);
    }
    // Sockets whose close is pending count against the limit too.
    std::vector<mwSocket*> closing;
    for (int i = 0; i < c.closing; ++i) {
      mwSocket* s = E().Create<mwSocket>(CLSID_SOCKET);
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s->Open(0), MW_OK);
      s->AddRef();
      EXPECT_EQ(sockets_->AddClosing(s), 1);
      closing.push_back(s);
    }
    EXPECT_EQ(sockets_->OpenCount() + sockets_->ClosingCount(), 3u);

    TestLayer fourth;
    Aim(fourth, port);
    EXPECT_EQ(fourth.Connect(0), FW_FAIL);
    EXPECT_EQ(fourth.Socket(), nullptr) << "nothing is created";
    EXPECT_EQ(fourth.opens, 0);
    EXPECT_EQ(fourth.Flags(), NW_LAYER_REGISTERED);

    // One goes: the scheduler runs again 100 ms later, not earlier.
    const int before = schedules_;
    if (c.closing > 0) {
      // Its close event comes: no layer and no pool owns the socket, so the
      // socket list's close is finished.
      registry_->Dispatch(false, closing.back(), NW_EVENT_CLOSED, 0);
      EXPECT_EQ(closing.back()->IsOpen(), MW_FAIL);
      EXPECT_EQ(sockets_->ClosingCount(), uint32_t(c.closing - 1));
      EXPECT_EQ(closing.back()->RefCount(), 1) << "only the test's reference is left";
    } else {
      held.back()->Reset();
    }
    EXPECT_TRUE(sockets_->TimerRunning());
    Tick(50);
    EXPECT_EQ(schedules_, before);
    Tick(50);
    EXPECT_EQ(schedules_, before + 1);
    EXPECT_FALSE(sockets_->TimerRunning()) << "the timer goes once it has run";
    Tick(200);
    EXPECT_EQ(schedules_, before + 1);

    EXPECT_EQ(fourth.Connect(0), MW_OK) << "a socket is free again";
    EXPECT_EQ(sockets_->OpenCount() + sockets_->ClosingCount(), 3u);
    for (mwSocket* s : closing) {
      s->AddRef();
      sockets_->RemoveClosing(s);
      s->Close();
      s->Release();
    }
    held.clear();
    // The fourth goes with the test's scope; the list is empty again then.
  }
  EXPECT_EQ(sockets_->OpenCount(), 0u);
  EXPECT_EQ(sockets_->ClosingCount(), 0u);
}

TEST_F(LayerTest, TheLimitComesFromTheSettings) {
  nw_Context().Settings()->maxOpenSockets = 1;
  nwSocketList one(nw_Context().SchedulerHost(), nullptr, nullptr);
  EXPECT_EQ(one.Limit(), 1);
  nw_Context().Settings()->maxOpenSockets = 0;
  nwSocketList none(nw_Context().SchedulerHost(), nullptr, nullptr);
  EXPECT_EQ(none.Limit(), 0);
  nw_Context().Settings()->maxOpenSockets = 2;
  EXPECT_TRUE(none.HasRoom()) << "a limit of 0 is asked again at the check";
  EXPECT_EQ(none.Limit(), 2);
  nw_Context().Settings()->sessionValue = 7;
  TestLayer layer;
  EXPECT_EQ(layer.GetIdleTimeout(), 7);
}

TEST_F(LayerTest, IdleTimeoutIsStrictlyLongerThanTheSetSeconds) {
  engine::ManualClock clock;
  const int port = StartServer();
  ASSERT_NE(port, 0);
  // The sweep runs from the scheduler's kick (its progress timer), which
  // dispatches the registry only while the network is started.
  nw_Context().Settings()->started = 1;
  struct Case {
    uint32_t idleSeconds;
    int32_t timeout;
    int expected;
  };
  for (const Case c : {Case{20, 20, 0}, Case{21, 20, 1}, Case{0, 20, 0}, Case{5, 4, 1}, Case{4, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.idleSeconds << " s idle, time-out " << c.timeout);
    TestLayer layer;
    Upper upper(&layer);
    layer.SetUpper(&upper);
    if (c.timeout != 20) layer.SetIdleTimeout(c.timeout);
    Aim(layer, port);
    // The registry's own time is stale here: the layer is stamped with now.
    ASSERT_EQ(layer.Connect(0), MW_OK);
    EXPECT_EQ(layer.LastActivity(), engine::ManualClock::Now());
    nw_KickScheduler();
    EXPECT_EQ(upper.Count("timeout"), 0);
    engine::ManualClock::Advance(c.idleSeconds);
    nw_KickScheduler();
    EXPECT_EQ(upper.Count("timeout"), c.expected);
    if (c.expected) {
      EXPECT_EQ(layer.LastActivity(), engine::ManualClock::Now()) << "the time-out counts as activity";
      nw_KickScheduler();
      EXPECT_EQ(upper.Count("timeout"), 1);
      nw_Context().Settings()->started = 0;
      engine::ManualClock::Advance(100);
      nw_KickScheduler();
      EXPECT_EQ(upper.Count("timeout"), 1) << "no sweep while the network is stopped";
      nw_Context().Settings()->started = 1;
    }
  }
}

TEST_F(LayerTest, OneEventReachesOneConnectedLayerAndTheOthersOnlyTheTimeoutCheck) {
  engine::ManualClock clock;
  const int port = StartServer();
  ASSERT_NE(port, 0);
  TestLayer idle, first, second;
  Upper idleUpper(&idle), firstUpper(&first), secondUpper(&second);
  idle.SetUpper(&idleUpper);
  first.SetUpper(&firstUpper);
  second.SetUpper(&secondUpper);
  for (Upper* u : {&idleUpper, &firstUpper, &secondUpper}) u->readOnReadable = false;
  Aim(first, port);
  Aim(second, port);
  ASSERT_EQ(first.Connect(0), MW_OK);
  ASSERT_EQ(second.Connect(0), MW_OK);
  first.SetIdleTimeout(100);
  engine::ManualClock::Advance(30);

  // For all layers with an event: the first connected layer in registration
  // order takes it, the later one is only checked for its time-out.
  registry_->Dispatch(1, nullptr, NW_EVENT_READABLE, 0);
  EXPECT_TRUE(idleUpper.events.empty()) << "no socket in use";
  EXPECT_EQ(firstUpper.events, std::vector<std::string>{"readable"});
  EXPECT_EQ(secondUpper.events, std::vector<std::string>{"timeout"});
  EXPECT_EQ(first.LastActivity(), engine::ManualClock::Now());

  // For one socket: only its layer; without allLayers nobody else is swept.
  engine::ManualClock::Advance(30);
  firstUpper.events.clear();
  secondUpper.events.clear();
  registry_->Dispatch(0, second.Socket(), NW_EVENT_WRITABLE, 0);
  EXPECT_EQ(secondUpper.events, std::vector<std::string>{"writable"});
  EXPECT_TRUE(firstUpper.events.empty());

  // A readable event for a socket whose layer has no socket in use calls
  // nothing and sweeps nothing.
  mwSocket* loose = E().Create<mwSocket>(CLSID_SOCKET);
  ASSERT_NE(loose, nullptr);
  loose->AddRef();
  idle.AttachSocket(loose, 0, -1, 0);
  EXPECT_EQ(idle.Flags() & NW_LAYER_IN_USE, 0u);
  engine::ManualClock::Advance(200);
  secondUpper.events.clear();
  registry_->Dispatch(0, idle.Socket(), NW_EVENT_READABLE, 0);
  EXPECT_TRUE(idleUpper.events.empty());
  EXPECT_TRUE(firstUpper.events.empty());
  EXPECT_TRUE(secondUpper.events.empty());

  // A consumed count or an error reaches the upper object as an error.
  registry_->Dispatch(0, first.Socket(), NW_EVENT_READABLE, 1);
  registry_->Dispatch(0, first.Socket(), NW_EVENT_ERROR, 0);
  EXPECT_EQ(firstUpper.events, (std::vector<std::string>{"error1", "error1"}));
  registry_->Dispatch(0, first.Socket(), NW_EVENT_CLOSED, 0);
  EXPECT_EQ(firstUpper.events.back(), "closed");
  loose->Release();
}

TEST_F(LayerTest, MarkStopsWhereTheLayerHasNoSocket) {
  struct Case {
    uint32_t mark;
    uint32_t flags;  // besides the registration
  };
  // Bits are treated in the order 0x800, 0x400, 0x200000, 1, 4, 8, 2, 0x20:
  // the first socket bit is set, the later ones stay as they are.
  const Case cases[] = {
      {NW_LAYER_READ | NW_LAYER_WRITE | NW_LAYER_CLOSE, NW_LAYER_READ},
      {NW_LAYER_ERROR | NW_LAYER_CLOSE, NW_LAYER_CLOSE},
      {NW_LAYER_IN_USE | NW_LAYER_RESOLVING | NW_LAYER_WRITE | NW_LAYER_CONNECT,
       NW_LAYER_IN_USE | NW_LAYER_RESOLVING | NW_LAYER_CONNECT},
      {NW_LAYER_ERROR, NW_LAYER_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mark);
    TestLayer fresh;
    fresh.Mark(c.mark);
    EXPECT_EQ(fresh.Flags(), NW_LAYER_REGISTERED | c.flags);
    fresh.Unmark(NW_LAYER_CONNECT | NW_LAYER_READ | NW_LAYER_WRITE | NW_LAYER_CLOSE | NW_LAYER_ERROR);
    EXPECT_EQ(fresh.Flags(), NW_LAYER_REGISTERED | c.flags) << "no socket: the socket bits stay";
  }

  // Once the socket exists, Mark installs the handler and Unmark removes it.
  TestLayer layer;
  mwSocket* socket = E().Create<mwSocket>(CLSID_SOCKET);
  ASSERT_NE(socket, nullptr);
  ASSERT_EQ(socket->Open(0), MW_OK);
  layer.Mark(NW_LAYER_READ);
  EXPECT_TRUE(layer.Flags() & NW_LAYER_READ);
  layer.AttachSocket(socket, 7, 30, 0);  // consumes the creation's reference
  EXPECT_EQ(layer.ConnectedByte(), 1);
  EXPECT_EQ(layer.GetStamp(), 7u);
  EXPECT_EQ(layer.GetKeepAlivePeriod(), 30);
  EXPECT_FALSE(socket->HasHandler(SOCK_EV_READ)) << "register 0: no interest";
  EXPECT_EQ(layer.Flags() & NW_LAYER_IN_USE, 0u);
  layer.Mark(NW_LAYER_READ | NW_LAYER_ERROR);
  EXPECT_TRUE(socket->HasHandler(SOCK_EV_READ));
  EXPECT_TRUE(socket->HasHandler(SOCK_EV_CLOSE));
  layer.Unmark(NW_LAYER_READ);
  EXPECT_FALSE(socket->HasHandler(SOCK_EV_READ));
  EXPECT_EQ(layer.Flags() & NW_LAYER_READ, 0u);
  EXPECT_TRUE(layer.Flags() & NW_LAYER_ERROR);
}

// A socket's handlers are one-shot: its readiness event, a read that would
// block and an Unmark each take one away, and the next interest in that bit
// must put it back, however often it was asked for while in place.
TEST_F(LayerTest, InterestAskedAgainPutsBackAHandlerTheSocketGaveUp) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << "the Python server did not start";
  TestLayer layer;
  Upper upper(&layer);
  layer.SetUpper(&upper);
  Aim(layer, port);
  upper.onConnected = [&] { layer.Mark(NW_LAYER_READ); };
  ASSERT_EQ(layer.Connect(0), MW_OK);
  ASSERT_TRUE(PumpUntil([&] { return upper.Count("connected") == 1; }));
  mwSocket* socket = layer.Middleware();
  ASSERT_NE(socket, nullptr);
  EXPECT_TRUE(socket->HasHandler(SOCK_EV_READ));

  // Read readiness uses the handler up; the reader's interest after its
  // reads puts it back, so every answer is heard.
  for (size_t round = 1; round <= 3; ++round) {
    ASSERT_TRUE(upper.Say("ping\n"));
    ASSERT_TRUE(PumpUntil([&] { return upper.received.size() == 5 * round; })) << "answer " << round;
    EXPECT_TRUE(socket->HasHandler(SOCK_EV_READ));
  }
  EXPECT_EQ(upper.Count("readable"), 3);

  // The other ways, each twice; the peer's shutdown last.
  struct Case {
    const char* what;
    uint32_t bit;
    uint32_t socketBit;
    std::function<void()> takeAway;
  };
  const Case cases[] = {
      {"a read that would block", NW_LAYER_READ, SOCK_EV_READ,
       [&] {
         char b[8];
         int32_t n = 0;
         EXPECT_TRUE(fw_IsWouldBlock(layer.Receive(b, sizeof b, &n)));
       }},
      {"an Unmark of read", NW_LAYER_READ, SOCK_EV_READ, [&] { layer.Unmark(NW_LAYER_READ); }},
      {"the socket's close event", NW_LAYER_ERROR, SOCK_EV_CLOSE, [&] { socket->Dispatch(SOCK_EV_CLOSE); }},
      {"the socket's shutdown event", NW_LAYER_CLOSE, SOCK_EV_SHUTDOWN, [&] { socket->Dispatch(SOCK_EV_SHUTDOWN); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 2; ++round) {
      ASSERT_NE(layer.Socket(), nullptr);
      layer.Mark(c.bit);
      layer.Mark(c.bit);  // asked again while in place
      ASSERT_TRUE(socket->HasHandler(c.socketBit));
      c.takeAway();
      EXPECT_FALSE(socket->HasHandler(c.socketBit));
      layer.Mark(c.bit);
      EXPECT_TRUE(socket->HasHandler(c.socketBit)) << "round " << round;
    }
  }
}

// Registration: a layer is listed once however often it asks, leaves the
// list with its Unmark and joins it again after; the walks reach each
// listed layer once.
TEST_F(LayerTest, ALayerIsListedOnceAndCanLeaveAndComeBack) {
  TestLayer a;
  TestLayer b;
  ASSERT_EQ(registry_->LayerCount(), 2u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    a.Mark(NW_LAYER_REGISTERED);
    a.Mark(NW_LAYER_REGISTERED | NW_LAYER_RESOLVING);
    EXPECT_EQ(registry_->LayerCount(), 2u) << "asked again: still listed once";
    EXPECT_TRUE(registry_->IsRegistered(&a));
    a.Unmark(NW_LAYER_REGISTERED | NW_LAYER_RESOLVING);
    EXPECT_EQ(registry_->LayerCount(), 1u);
    EXPECT_FALSE(registry_->IsRegistered(&a));
    EXPECT_EQ(a.Flags() & NW_LAYER_REGISTERED, 0u);
    a.Mark(NW_LAYER_REGISTERED);
    EXPECT_EQ(registry_->LayerCount(), 2u) << "back in the list";
    EXPECT_TRUE(registry_->IsRegistered(&a));
  }
  fwTypedArray<nwProtocolLayer> walk;
  registry_->CopyLayers(walk);
  int seenA = 0;
  int seenB = 0;
  for (nwProtocolLayer* layer : walk) {
    seenA += layer == &a;
    seenB += layer == &b;
  }
  EXPECT_EQ(seenA, 1);
  EXPECT_EQ(seenB, 1);
}

TEST_F(LayerTest, AttachAndDetachASocket) {
  mwSocket* socket = E().Create<mwSocket>(CLSID_SOCKET);
  ASSERT_NE(socket, nullptr);
  socket->AddRef();  // the test's own
  TestLayer layer;
  layer.AttachSocket(socket, 3, 12, 1);
  EXPECT_EQ(socket->RefCount(), 2) << "the test's and the layer's";
  EXPECT_EQ(layer.Flags(),
            NW_LAYER_REGISTERED | NW_LAYER_IN_USE | NW_LAYER_ERROR | NW_LAYER_WRITE | NW_LAYER_CLOSE);
  layer.SetWaitingForDataConnection(1);
  layer.SetServiceRequest(1);
  EXPECT_EQ(registry_->WaitingCount(), 1u);

  // Not open: handed out with a reference of its own, and kept.
  ISocket* out = nullptr;
  ASSERT_EQ(layer.DetachSocket(&out), FW_OK);
  EXPECT_EQ(out, socket);
  EXPECT_EQ(layer.Socket(), socket);
  EXPECT_EQ(socket->RefCount(), 3);
  EXPECT_EQ(layer.ConnectedByte(), 0);
  EXPECT_EQ(registry_->WaitingCount(), 0u);
  EXPECT_EQ(layer.Flags() & (NW_LAYER_WAITING | NW_LAYER_SERVICE), 0u);
  EXPECT_EQ(layer.Flags() & (NW_LAYER_IN_USE | NW_LAYER_WRITE), NW_LAYER_IN_USE | NW_LAYER_WRITE);
  out->Release();

  // Open: the layer gives it up.
  ASSERT_EQ(socket->Open(0), MW_OK);
  layer.Mark(NW_LAYER_WRITE | NW_LAYER_READ);
  EXPECT_TRUE(socket->HasHandler(SOCK_EV_WRITE));
  ASSERT_EQ(layer.DetachSocket(&out), FW_OK);
  EXPECT_EQ(out, socket);
  EXPECT_EQ(layer.Socket(), nullptr);
  EXPECT_FALSE(socket->HasHandler(SOCK_EV_WRITE));
  EXPECT_EQ(layer.Flags() & (NW_LAYER_IN_USE | NW_LAYER_WRITE), 0u);
  EXPECT_TRUE(layer.Flags() & NW_LAYER_READ) << "read interest is not given up";
  out->Release();
  EXPECT_EQ(layer.DetachSocket(&out), FW_OK);
  EXPECT_EQ(out, nullptr);
  socket->Close();
  socket->Release();
}

TEST_F(LayerTest, ResolveAnswersForEmptyAndDottedHosts) {
  TestLayer layer;
  fwSocketAddress record = {5, 5};
  EXPECT_EQ(layer.Resolve("", 8080, &record, 1), NW_FAIL);
  EXPECT_EQ(layer.GetPort(), 8080) << "the port is kept";
  EXPECT_EQ(record.address, 0u);
  EXPECT_EQ(record.port, 0u);
  EXPECT_EQ(layer.Resolve(nullptr, 81, &record, 0), NW_FAIL);
  EXPECT_EQ(layer.GetPort(), 81);
  ASSERT_EQ(layer.Resolve("10.1.2.3", 443, &record, 1), FW_OK);
  EXPECT_EQ(record.address, htonl(0x0A010203));
  EXPECT_EQ(record.port, htons(443));
  EXPECT_EQ(layer.Flags() & NW_LAYER_RESOLVING, 0u);
}

// A layer asks only the services it was made with: its idle time-out, its
// host names and the report of its connects go there, not to the component.
TEST_F(LayerTest, ALayerAsksTheServicesItIsMadeWith) {
  class Services final : public nwLayerServices {
   public:
    int32_t IdleTimeout() override { return 33; }
    void OnConnectStarted(uint32_t address, uint16_t port) override { connects.push_back({address, port}); }
    fwResult ResolveHost(const char* host, uint32_t* address, nwHostLookup**, uintptr_t) override {
      asked.emplace_back(host);
      if (std::strcmp(host, "own.test") != 0) return NW_FAIL;
      *address = htonl(INADDR_LOOPBACK);
      return FW_OK;
    }
    std::vector<std::string> asked;
    std::vector<fwSocketAddress> connects;
  } services;
  const int port = StartServer();
  ASSERT_NE(port, 0);
  TestLayer layer(services);
  EXPECT_EQ(layer.GetIdleTimeout(), 33);
  fwSocketAddress record = {0, 0};
  EXPECT_EQ(layer.Resolve("10.1.2.3", 80, &record, 0), NW_FAIL) << "even a dotted host is the services' to answer";
  ASSERT_EQ(layer.Resolve("own.test", uint16_t(port), &record, 0), FW_OK);
  EXPECT_EQ(record.address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(record.port, htons(uint16_t(port)));
  EXPECT_EQ(services.asked, (std::vector<std::string>{"10.1.2.3", "own.test"}));
  EXPECT_EQ(nw_GetCachedHostAddress(nw_Context().ConnectionPool(), "own.test", nullptr), 0)
      << "nothing reached the component's address cache";
  layer.peer = record;
  ASSERT_EQ(layer.Connect(0), MW_OK);
  ASSERT_EQ(services.connects.size(), 1u);
  EXPECT_EQ(services.connects[0].address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(services.connects[0].port, htons(uint16_t(port)));
}

TEST_F(LayerTest, AbortedLayerIsDestroyedAtTheNextDispatch) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  auto* layer = new TestLayer;
  Upper upper(layer);
  layer->SetUpper(&upper);
  Aim(*layer, port);
  ASSERT_EQ(layer->Connect(0), MW_OK);
  ASSERT_TRUE(PumpUntil([&] { return upper.Count("connected") == 1; }));
  mwSocket* socket = layer->Middleware();
  socket->AddRef();

  // The kick is asked for once while one is posted.
  int posts = 0;
  registry_->SetCallbacks({nullptr, &posts, [](void* c, nwLayerRegistry*) {
                             ++*static_cast<int*>(c);
                             return true;
                           }});
  EXPECT_EQ(layer->Abort(), FW_OK);
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(registry_->KickPosted());
  registry_->PostDispatchKick();
  EXPECT_EQ(posts, 1) << "no second kick while one is posted";
  EXPECT_EQ(upper.events.back(), "aborted");
  EXPECT_EQ(socket->IsOpen(), MW_FAIL);
  EXPECT_EQ(layer->Socket(), nullptr);
  EXPECT_EQ(layer->IsClosing(), 1);
  EXPECT_EQ(sockets_->OpenCount(), 0u);
  EXPECT_TRUE(registry_->IsRegistered(layer));

  registry_->OnDispatchKick();  // as the dispatcher's handler runs it
  EXPECT_FALSE(registry_->KickPosted());
  EXPECT_FALSE(registry_->IsRegistered(layer)) << "destroyed";
  EXPECT_EQ(upper.events.back(), "closecompleted");
  EXPECT_EQ(registry_->LayerCount(), 0u);
  registry_->PostDispatchKick();
  EXPECT_EQ(posts, 2) << "after the kick ran a new one is posted";
  EXPECT_EQ(socket->RefCount(), 1);
  socket->Release();

  // Without a dispatcher the kick is not posted and not marked.
  registry_->OnDispatchKick();
  registry_->SetCallbacks({nullptr, nullptr, nullptr});
  registry_->PostDispatchKick();
  EXPECT_FALSE(registry_->KickPosted());
}

TEST_F(LayerTest, AnAbortedLayerEndsByItsRegistrysOwnKick) {
  // A registry beside the scheduler's kicks itself through the network's
  // dispatcher: the aborted layer ends with no other event to come.
  const int port = StartServer();
  ASSERT_NE(port, 0);
  auto* layer = new TestLayer;
  Upper upper(layer);
  layer->SetUpper(&upper);
  Aim(*layer, port);
  ASSERT_EQ(layer->Connect(0), MW_OK);
  ASSERT_TRUE(PumpUntil([&] { return upper.Count("connected") == 1; }));
  EXPECT_EQ(layer->Abort(), FW_OK);
  EXPECT_TRUE(registry_->KickPosted());
  ASSERT_TRUE(PumpUntil([&] { return !registry_->IsRegistered(layer); }));
  EXPECT_EQ(upper.events.back(), "closecompleted");
  EXPECT_FALSE(registry_->KickPosted());
}

TEST_F(LayerTest, ServiceRequestsAreServedWhenAllLayersAreDispatched) {
  TestLayer layer;
  Upper upper(&layer);
  layer.SetUpper(&upper);
  int restarts = 0;
  registry_->SetCallbacks({[](void* c) { ++*static_cast<int*>(c); }, &restarts, nullptr});
  layer.SetServiceRequest(1);
  EXPECT_EQ(layer.GetServiceByte(), 1);
  registry_->Dispatch(0, nullptr, NW_EVENT_NONE, 0);
  EXPECT_TRUE(upper.events.empty()) << "only a dispatch for all layers serves it";
  registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  EXPECT_EQ(upper.events, std::vector<std::string>{"service"});
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(layer.Flags() & NW_LAYER_SERVICE, 0u);
  EXPECT_EQ(layer.GetServiceByte(), 0);

  // Flush reads every layer with read interest and serves requests too.
  layer.Mark(NW_LAYER_READ);
  layer.SetServiceRequest(1);
  upper.readOnReadable = false;
  ASSERT_EQ(static_cast<ICache*>(nw_GetCacheService())->FlushRequests(), NW_OK);
  EXPECT_EQ(upper.events, (std::vector<std::string>{"service", "readable", "service"}));
  EXPECT_EQ(restarts, 2);
}

// An upper object that destroys another layer while it handles its own
// event: the walk over the copy must not touch the destroyed one.
TEST_F(LayerTest, LayersDestroyedDuringTheWalkAreSkipped) {
  auto* first = new TestLayer;
  auto* second = new TestLayer;
  Upper firstUpper(first), secondUpper(second);
  first->SetUpper(&firstUpper);
  second->SetUpper(&secondUpper);
  first->SetServiceRequest(1);
  second->SetServiceRequest(1);
  registry_->SetCallbacks({[](void* c) { ++*static_cast<int*>(c); }, &schedules_, nullptr});
  // The first's service request destroys the second layer.
  struct Killer : Upper {
    using Upper::Upper;
    TestLayer* victim = nullptr;
    fwResult OnServiceRequest() override {
      delete victim;
      victim = nullptr;
      return Upper::OnServiceRequest();
    }
  } killer(first);
  killer.victim = second;
  first->SetUpper(&killer);
  registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  EXPECT_EQ(killer.Count("service"), 1);
  EXPECT_TRUE(secondUpper.events.empty());
  EXPECT_EQ(registry_->LayerCount(), 1u);
  delete first;
  EXPECT_EQ(registry_->LayerCount(), 0u);
}

// Socket handlers are one-shot: an event that arrives while a dispatch runs
// has used up its socket's handler. It must still reach its layer.
TEST_F(LayerTest, AnEventArrivingDuringADispatchIsDeliveredAfterIt) {
  const int port = StartServer(2);
  ASSERT_NE(port, 0);
  TestLayer a, b;
  Upper ua(&a), ub(&b);
  a.SetUpper(&ua);
  b.SetUpper(&ub);
  for (auto pair : {std::make_pair(&a, &ua), std::make_pair(&b, &ub)}) {
    TestLayer* layer = pair.first;
    Upper* upper = pair.second;
    Aim(*layer, port);
    upper->onConnected = [layer, upper] {
      EXPECT_TRUE(upper->Say("ready\n"));
      layer->Mark(NW_LAYER_READ);
    };
  }
  ASSERT_EQ(a.Connect(0), MW_OK);
  ASSERT_EQ(b.Connect(0), MW_OK);
  ASSERT_TRUE(PumpUntil([&] { return ua.Count("connected") == 1 && ub.Count("connected") == 1; }));
  // Both lines are there before the host looks at its queue again.
  std::string line;
  for (int i = 0; i < 3 && line != "sent"; ++i) line = server_->ReadLine(5000);
  ASSERT_EQ(line, "sent");
  usleep(200 * 1000);
  ASSERT_TRUE(ua.received.empty() && ub.received.empty());

  // A dispatch for all layers from outside the event loop (as a submission
  // runs one); while the upper object serves its request it lets the port
  // deliver what is ready, so both readable events arrive inside it.
  a.SetServiceRequest(1);
  ua.onService = [] { Browser_DispatchSocketEvent(); };
  registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  EXPECT_EQ(ua.Count("service"), 1);
  EXPECT_EQ(registry_->DeferredTotal(), 2u) << "both arrived inside the dispatch";
  EXPECT_EQ(registry_->DeferredCount(), 0u);
  // Delivered when the dispatch ended, without waiting for anything else.
  EXPECT_EQ(ua.received.rfind("data-", 0), 0u) << ua.received;
  EXPECT_EQ(ub.received.rfind("data-", 0), 0u) << ub.received;
  EXPECT_NE(ua.received, ub.received);
  // And the layers hear their sockets again afterwards.
  ASSERT_TRUE(ua.Say("ping\n"));
  ASSERT_TRUE(PumpUntil([&] { return ua.received.find("pong\n") != std::string::npos; }, 5000));
}

}  // namespace

namespace {

struct Told : nwResolveObserver {
  std::vector<fwSocketAddress> records;
  fwResult OnResolved(const fwSocketAddress& record) override {
    records.push_back(record);
    return FW_OK;
  }
};

TEST_F(LayerTest, HostNameResultsReachTheLayersWaitingForThatHost) {
  TestLayer waiting, other;
  auto* notWaiting = new TestLayer;  // the registry destroys it
  Told told, otherTold, notTold;
  waiting.SetResolveObserver(&told);
  other.SetResolveObserver(&otherTold);
  notWaiting->SetResolveObserver(&notTold);
  waiting.SetPort(8080);
  waiting.Pend("example.test");
  other.Pend("other.test");
  notWaiting->Pend("example.test");
  notWaiting->Unmark(NW_LAYER_RESOLVING);
  EXPECT_TRUE(waiting.Flags() & NW_LAYER_RESOLVING);

  // Through a dispatch, as the network hook passes the service's result.
  mwNetLookupResult result = {"example.test", htonl(0x0A000001)};
  registry_->Dispatch(1, nullptr, NW_EVENT_HOST_RESOLVED, reinterpret_cast<uintptr_t>(&result));
  ASSERT_EQ(told.records.size(), 1u);
  EXPECT_EQ(told.records[0].address, htonl(0x0A000001));
  EXPECT_EQ(told.records[0].port, htons(8080));
  EXPECT_EQ(waiting.Address(), htonl(0x0A000001));
  EXPECT_EQ(waiting.PendingLookup(), nullptr) << "the lookup record is freed";
  EXPECT_EQ(waiting.Flags() & NW_LAYER_RESOLVING, 0u);
  EXPECT_TRUE(otherTold.records.empty()) << "another host";
  EXPECT_TRUE(notTold.records.empty()) << "not waiting for a result";
  EXPECT_NE(other.PendingLookup(), nullptr);

  // Through the registry's own call: a failed lookup is told as {0, 0}.
  nwHostLookup failed = {const_cast<char*>("other.test"), 0, 0};
  EXPECT_EQ(registry_->OnHostResolved(&failed), 1);
  ASSERT_EQ(otherTold.records.size(), 1u);
  EXPECT_EQ(otherTold.records[0].address, 0u);
  EXPECT_EQ(otherTold.records[0].port, 0u);
  EXPECT_EQ(other.Address(), 0u);
  EXPECT_EQ(other.PendingLookup(), nullptr);
  EXPECT_EQ(registry_->OnHostResolved(nullptr), 0);
  nwHostLookup nameless = {nullptr, 1, 4};
  EXPECT_EQ(registry_->OnHostResolved(&nameless), 0);

  // An aborted layer gives its lookup up.
  notWaiting->Mark(NW_LAYER_RESOLVING);
  EXPECT_EQ(notWaiting->Abort(), FW_FAIL) << "no socket";
  EXPECT_EQ(notWaiting->PendingLookup(), nullptr);
  EXPECT_EQ(notWaiting->Flags() & NW_LAYER_RESOLVING, 0u);
  EXPECT_EQ(notWaiting->IsClosing(), 1);
  registry_->Dispatch(0, nullptr, NW_EVENT_NONE, 0);
  EXPECT_FALSE(registry_->IsRegistered(notWaiting)) << "destroyed by the registry";
}

}  // namespace

namespace {

TEST(LayerRegistryChain, TheNewestLiveRegistryIsCurrent) {
  nwLayerRegistry* before = nwLayerRegistry::Current();
  auto* first = new nwLayerRegistry(nw_Context().RegistryHost());
  auto* second = new nwLayerRegistry(nw_Context().RegistryHost());
  auto* third = new nwLayerRegistry(nw_Context().RegistryHost());
  EXPECT_EQ(nwLayerRegistry::Current(), third);
  delete second;  // out of order
  EXPECT_EQ(nwLayerRegistry::Current(), third);
  delete third;
  EXPECT_EQ(nwLayerRegistry::Current(), first);
  delete first;
  EXPECT_EQ(nwLayerRegistry::Current(), before);
}

}  // namespace

namespace {


TEST_F(LayerTest, APendingCloseIsFinishedByTheSocketListWhenItsEventComes) {
  struct Case {
    const char* how;
    bool abort;
  };
  for (const Case c : {Case{"reset", false}, Case{"abort", true}}) {
    SCOPED_TRACE(c.how);
    auto* socket = new PendingCloseSocket;
    socket->AddRef();  // the test's
    auto* layer = new TestLayer;
    Upper upper(layer);
    layer->SetUpper(&upper);
    socket->AddRef();
    layer->AttachSocket(socket, 0, -1, 1);
    socket->AddRef();
    sockets_->Open(socket);
    layer->SetWaitingForDataConnection(1);
    EXPECT_EQ(socket->RefCount(), 3);

    EXPECT_EQ(c.abort ? layer->Abort() : layer->Reset(), FW_OK);
    EXPECT_EQ(layer->Socket(), nullptr) << "the layer gave the socket up";
    EXPECT_EQ(sockets_->OpenCount(), 0u);
    EXPECT_EQ(sockets_->ClosingCount(), 1u) << "its close is pending";
    EXPECT_EQ(socket->RefCount(), 2) << "the test's and the closing list's";
    EXPECT_TRUE(socket->Installed(NW_EVENT_CLOSED)) << "the close event is listened for";
    EXPECT_EQ(registry_->WaitingCount(), 0u);
    EXPECT_EQ(upper.Count("aborted"), c.abort ? 1 : 0);
    EXPECT_TRUE(sockets_->TimerRunning());
    if (c.abort) {
      registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
      EXPECT_EQ(upper.Count("closecompleted"), 1);
      EXPECT_EQ(registry_->LayerCount(), 0u) << "the aborted layer is gone";
    }

    // The close event comes and the close is still pending: listened for
    // again. Then it finishes.
    socket->handlers.clear();
    nwLayerRegistry::OnSocketEvent(NW_EVENT_CLOSED, socket);  // as its handler reports it
    EXPECT_EQ(sockets_->ClosingCount(), 1u);
    EXPECT_TRUE(socket->Installed(NW_EVENT_CLOSED));
    socket->closePending = false;
    nwLayerRegistry::OnSocketEvent(NW_EVENT_CLOSED, socket);  // as its handler reports it
    EXPECT_EQ(sockets_->ClosingCount(), 0u);
    EXPECT_FALSE(socket->open);
    EXPECT_EQ(socket->RefCount(), 1);
    EXPECT_EQ(upper.Count("closed"), 0) << "no layer owns it any more";
    if (!c.abort) delete layer;
    socket->Release();
  }
}

}  // namespace
