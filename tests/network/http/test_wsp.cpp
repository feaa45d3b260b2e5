// The WSP session layer of an HTTP chain over real sockets on loopback,
// against the Python line server that counts the connections it accepts:
// a connection closed with host and port is parked in the connection pool
// and taken back by the next chain's Connect (one connection accepted); one
// the server closed while parked is dropped by the pool when its close
// event comes and the next Connect opens a new one; the no-park flag; the
// relaying of reports; a taken-back connection that carries nothing or is
// closed while the exchange waits.
#include "network/http/nwNetworkContext.h"
#include "tests/network/http/chain_fixture.h"

#include "middleware/services/mwSocket.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/nwNetworkStart.h"
#include "network/wap/nwSessionRegistry.h"
#include "network/http/transport/nwRtspSession.h"
#include "network/wap/nwWspSession.h"

namespace {

using chain::ChainTest;

constexpr uint32_t kChain = NW_LAYER_HTTP | NW_LAYER_WAP | NW_LAYER_TRANSPORT;

// The layer above the WSP session: records events and the bytes handed up.
class WspUpper : public layers::Upper {
 public:
  using layers::Upper::Upper;
  std::string handedUp;
  fwResult OnData(const uint8_t* data, int32_t length) override {
    events.push_back("data");
    handedUp.append(reinterpret_cast<const char*>(data), size_t(length));
    // The shared buffer holds a zero byte after the bytes.
    terminated = data[length] == 0;
    return FW_OK;
  }
  bool terminated = false;
};

class WspTest : public ChainTest {
 protected:
  // A WSP session over a stream transport, built by the factory of an HTTP
  // chain.
  nwWspSession* Chain(uint8_t noPark = 0) {
    config_.immediateStart = noPark;
    nwProtocolFactory* f = Factory(1, "http://127.0.0.1/", kChain);
    EXPECT_EQ(f->BuildChain(), nullptr);
    auto* wsp = static_cast<nwWspSession*>(f->CreateNextLayer(NW_LAYER_HTTP));
    delete f;
    return wsp;
  }
  // Connects the chain to the server and exchanges one line.
  void Open(nwWspSession* wsp, WspUpper& upper) {
    fwSocketAddress record = {0, 0};
    ASSERT_EQ(wsp->Transport()->Resolve("127.0.0.1", port_, &record, 0), FW_OK);
    ASSERT_EQ(wsp->Connect(0), MW_OK);
    const fwResult r = wsp->OpenAddress(record, 0);
    ASSERT_TRUE(fw_Succeeded(r) || fw_IsWouldBlock(r));
    ASSERT_TRUE(PumpUntil([&] { return upper.Count("connected") == 1; }));
    Exchange(wsp, upper);
  }
  void Exchange(nwWspSession* wsp, WspUpper& upper) {
    upper.received.clear();
    upper.handedUp.clear();
    ASSERT_TRUE(upper.Say("ping\n"));
    wsp->Mark(NW_LAYER_READ);
    ASSERT_TRUE(PumpUntil([&] { return upper.received == "pong\n" || upper.handedUp == "pong\n"; }));
  }
  // Parks the chain's connection and lets the registry dismantle the
  // chain. The parked socket with a reference for the test.
  mwSocket* Park(nwWspSession* wsp, WspUpper& upper, int32_t period) {
    auto* transport = static_cast<nwRtspSession*>(wsp->GetLower());
    auto* socket = static_cast<mwSocket*>(transport->Socket());
    socket->AddRef();
    const uint32_t layers = registry_->LayerCount();
    EXPECT_EQ(wsp->Close("127.0.0.1", port_, period), FW_OK);
    EXPECT_EQ(upper.Count("aborted"), 1) << "the layer above is told";
    EXPECT_EQ(transport->Socket(), nullptr) << "the transport gave it up";
    // The registry destroys the closing transport at its next dispatch (the
    // scheduler's kick); the WSP layer goes with it after telling the layer
    // above.
    registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
    EXPECT_EQ(upper.Count("closecompleted"), 1);
    EXPECT_EQ(registry_->LayerCount(), layers - 2) << "the chain's WSP layer and transport went";
    return socket;
  }
  bool StartLineServer() {
    port_ = uint16_t(StartServer());
    return port_ != 0;
  }
  std::string Accepted() { return server_->ReadLine(5000); }

  uint16_t port_ = 0;
};

TEST_F(WspTest, AParkedConnectionIsTakenBackByTheNextChain) {
  engine::ManualTicks ticks;
  ASSERT_TRUE(StartLineServer());
  nwWspSession* first = Chain();
  ASSERT_NE(first, nullptr);
  WspUpper upper1(first);
  first->SetUpper(&upper1);
  Open(first, upper1);
  const uint32_t stamp = static_cast<nwRtspSession*>(first->GetLower())->ActivityTime();
  EXPECT_NE(stamp, 0u);
  ASSERT_NE(nw_Context().sessionRegistry, nullptr);
  EXPECT_EQ(nw_Context().sessionRegistry->Count(), 0u) << "the WSP layer joins no session registry";

  mwSocket* socket = Park(first, upper1, 5000);
  nwConnectionPool* pool = nw_Context().connectionPool;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->Count(), 1);
  EXPECT_EQ(socket->IsOpen(), MW_OK) << "parked, not closed";

  // The next chain to the same host and port takes it back.
  nwWspSession* second = Chain();
  WspUpper upper2(second);
  second->SetUpper(&upper2);
  EXPECT_EQ(second->Connect("127.0.0.1", uint16_t(port_ + 1)), FW_FAIL) << "another port";
  EXPECT_EQ(second->Connect("other.test", port_), FW_FAIL) << "a host without pool entry";
  ASSERT_EQ(second->Connect("127.0.0.1", port_), FW_OK);
  EXPECT_EQ(second->Pending(), 1);
  EXPECT_EQ(pool->Count(), 0);
  auto* transport = static_cast<nwRtspSession*>(second->GetLower());
  EXPECT_EQ(transport->Socket(), socket);
  EXPECT_EQ(transport->GetStamp(), stamp);
  EXPECT_EQ(transport->GetKeepAlivePeriod(), 5000);
  EXPECT_EQ(transport->GetPort(), port_) << "the port the connection was parked for";
  EXPECT_EQ(transport->IsConnected(), FW_OK);
  fwSocketAddress record = {0, 0};
  EXPECT_EQ(second->OpenAddress(record, 0), FW_OK) << "pending: success at once";
  // The first answer is read into the shared buffer and handed up (no
  // write interest here: a writable report would end the pending state
  // first).
  second->Unmark(NW_LAYER_WRITE);
  Exchange(second, upper2);
  EXPECT_EQ(upper2.handedUp, "pong\n");
  EXPECT_TRUE(upper2.terminated);
  EXPECT_EQ(second->Pending(), 0);

  EXPECT_EQ(Accepted(), "accepted 1");
  EXPECT_EQ(server_->ReadLine(300), "") << "one connection carried both chains";
  socket->Release();
  delete second;
}

TEST_F(WspTest, AConnectionTheServerClosedWhileParkedIsDroppedAndTheNextConnectOpensANewOne) {
  ASSERT_TRUE(StartLineServer());
  nwWspSession* first = Chain();
  WspUpper upper1(first);
  first->SetUpper(&upper1);
  Open(first, upper1);
  mwSocket* socket = Park(first, upper1, -1);
  nwConnectionPool* pool = nw_Context().connectionPool;
  EXPECT_EQ(pool->Count(), 1);

  // The server closes the parked connection (the line protocol's "bye"
  // over the parked socket itself).
  int32_t sent = 0;
  ASSERT_TRUE(fw_Succeeded(socket->Send("bye\n", 4, &sent)));
  const fwSocketHandle handle = socket->PlatformSocket();
  ASSERT_TRUE(PumpUntil([&] {
    char probe[8];
    return recv(handle, probe, sizeof probe, MSG_PEEK) == 0;
  })) << "the server's close arrived";
  // Its close event reaches the pool through the component's socket
  // callback and the layer registry.
  nw_ForwardLayerEvent(NW_EVENT_CLOSED, socket);
  EXPECT_EQ(pool->Count(), 0) << "the pool's close handling dropped it";
  EXPECT_EQ(socket->IsOpen(), MW_FAIL) << "and closed it";
  socket->Release();

  nwWspSession* second = Chain();
  WspUpper upper2(second);
  second->SetUpper(&upper2);
  EXPECT_EQ(second->Connect("127.0.0.1", port_), FW_FAIL) << "nothing parked";
  Open(second, upper2);
  EXPECT_EQ(upper2.received, "pong\n");
  EXPECT_EQ(Accepted(), "accepted 1");
  EXPECT_EQ(Accepted(), "accepted 2") << "a new connection";
  delete second;
}

TEST_F(WspTest, TheNoParkFlagAndTheAbortWithAHost) {
  ASSERT_TRUE(StartLineServer());
  nwConnectionPool* pool = nw_Context().ConnectionPool();
  struct Case {
    const char* name;
    uint8_t noPark;
    bool useDrop;  // the abort with host and port
    int parked;
  } cases[] = {
      {"close, parks by default", 0, false, 1},
      {"close with the no-park flag", 1, false, 0},
      {"abort parks whatever the flag", 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pool->CloseAll();
    nwWspSession* wsp = Chain(c.noPark);
    WspUpper upper(wsp);
    wsp->SetUpper(&upper);
    Open(wsp, upper);
    auto* transport = static_cast<nwRtspSession*>(wsp->GetLower());
    if (c.useDrop) {
      EXPECT_EQ(wsp->Drop("127.0.0.1", port_, 3000), FW_OK);
      EXPECT_EQ(transport->IsClosing(), 0) << "the layer below is left alone";
      EXPECT_EQ(pool->Count(), c.parked);
      delete wsp;
      continue;
    }
    wsp->Close("127.0.0.1", port_, -1);
    EXPECT_EQ(pool->Count(), c.parked);
    EXPECT_EQ(upper.Count("aborted"), 1) << "told once, by the WSP layer or the transport's own close";
    registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
    EXPECT_EQ(upper.Count("closecompleted"), 1);
    EXPECT_EQ(registry_->LayerCount(), 0u);
  }
  pool->CloseAll();
}

TEST_F(WspTest, ReportsFromBelowAreRelayed) {
  nwWspSession* wsp = Chain();
  WspUpper upper(wsp);
  wsp->SetUpper(&upper);
  nwLayerEvents* events = wsp;
  EXPECT_EQ(events->OnData(nullptr, 0), FW_FAIL);
  events->OnError(7);
  events->OnTimeout();
  events->OnAborted();
  events->OnClosed();
  events->OnDataConnectionReady(0, 2);
  events->OnServiceRequest();
  events->OnWritable();
  events->OnConnected();
  EXPECT_EQ(upper.events, (std::vector<std::string>{"error7", "timeout", "aborted", "closed", "ready", "service",
                                                    "writable", "connected"}));
  EXPECT_EQ(wsp->GetType(), uint32_t(NW_LAYER_WAP));
  EXPECT_EQ(wsp->SendTo(0, 0), FW_FAIL);
  EXPECT_EQ(wsp->ReceiveFrom(0, 0), FW_FAIL);
  EXPECT_EQ(wsp->IsOpen(), FW_FAIL) << "the transport's open test: no socket";
  delete wsp;
  EXPECT_EQ(registry_->LayerCount(), 0u) << "the transport went with it";
}

TEST_F(WspTest, ATakenBackConnectionThatCarriesNothingAsksForService) {
  ASSERT_TRUE(StartLineServer());
  nwWspSession* first = Chain();
  WspUpper upper1(first);
  first->SetUpper(&upper1);
  Open(first, upper1);
  // The server will close this connection once it is parked.
  ASSERT_TRUE(upper1.Say("bye\n"));
  mwSocket* socket = Park(first, upper1, -1);

  nwWspSession* second = Chain();
  WspUpper upper2(second);
  second->SetUpper(&upper2);
  ASSERT_EQ(second->Connect("127.0.0.1", port_), FW_OK);
  auto* transport = static_cast<nwRtspSession*>(second->GetLower());
  second->Unmark(NW_LAYER_WRITE);
  second->Mark(NW_LAYER_READ);
  // The end of the stream is read instead of an answer: no bytes go up, the
  // connection is reset and, with nothing else parked, the transport asks
  // for service.
  ASSERT_TRUE(PumpUntil([&] { return transport->GetServiceByte() == 1; }));
  EXPECT_EQ(upper2.Count("data"), 0);
  EXPECT_NE(transport->Flags() & NW_LAYER_SERVICE, 0u);
  EXPECT_EQ(second->Pending(), 1) << "still waiting for a connection";
  EXPECT_EQ(transport->Socket(), nullptr);
  EXPECT_EQ(socket->IsOpen(), MW_FAIL);
  socket->Release();
  delete second;
}

}  // namespace

namespace {

TEST_F(WspTest, ACloseWhileATakenBackConnectionIsPendingTakesTheNextParkedOne) {
  ASSERT_TRUE(StartLineServer());
  SetPoolLimit(2);  // the pool keeps two idle connections
  nwWspSession* a = Chain();
  WspUpper upperA(a);
  a->SetUpper(&upperA);
  Open(a, upperA);
  nwWspSession* b = Chain();
  WspUpper upperB(b);
  b->SetUpper(&upperB);
  Open(b, upperB);
  mwSocket* socketA = Park(a, upperA, -1);
  mwSocket* socketB = Park(b, upperB, -1);
  nwConnectionPool* pool = nw_Context().connectionPool;
  ASSERT_EQ(pool->Count(), 2);

  nwWspSession* c = Chain();
  WspUpper upperC(c);
  c->SetUpper(&upperC);
  ASSERT_EQ(c->Connect("127.0.0.1", port_), FW_OK);
  c->Unmark(NW_LAYER_WRITE);  // a writable report would end the pending state
  auto* transport = static_cast<nwRtspSession*>(c->GetLower());
  ASSERT_EQ(transport->Socket(), socketA) << "the oldest first";
  // The server drops that connection and its close event comes while the
  // exchange waits: the next parked connection is taken instead. (No read
  // interest meanwhile: reading the end of the stream would find the close
  // first.)
  c->Unmark(NW_LAYER_READ);
  ASSERT_TRUE(upperC.Say("bye\n"));
  const fwSocketHandle handle = socketA->PlatformSocket();
  ASSERT_TRUE(PumpUntil([&] {
    char probe[8];
    return recv(handle, probe, sizeof probe, MSG_PEEK) == 0;
  }));
  nw_ForwardLayerEvent(NW_EVENT_CLOSED, socketA);
  EXPECT_EQ(upperC.Count("closed"), 0) << "not reported up while pending";
  EXPECT_EQ(socketA->IsOpen(), MW_FAIL) << "the dropped connection is closed";
  EXPECT_EQ(transport->Socket(), socketB);
  EXPECT_EQ(c->Pending(), 1);
  EXPECT_EQ(pool->Count(), 0);
  c->Unmark(NW_LAYER_WRITE);
  Exchange(c, upperC);
  EXPECT_EQ(upperC.handedUp, "pong\n") << "the answer came through the pending read";

  EXPECT_EQ(Accepted(), "accepted 1");
  EXPECT_EQ(Accepted(), "accepted 2");
  EXPECT_EQ(server_->ReadLine(300), "") << "no third connection";
  socketA->Release();
  socketB->Release();
  delete c;
}

}  // namespace
