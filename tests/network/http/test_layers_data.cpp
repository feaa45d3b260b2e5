// The registry's data connection against the middleware's network service:
// the port's connection is up at once, so the service is switched to answer
// "pending" and the port's events are posted as the port would post them.
#include <string>
#include <vector>

#include "middleware/services/mwNetwork.h"
#include "network/http/nwNetworkStart.h"
#include "tests/network/http/layers_fixture.h"

namespace {

using layers::LayerTest;
using layers::TestLayer;
using layers::Upper;

std::vector<std::string> g_told;

void Connecting(nwLayerRegistry*) { g_told.push_back("connecting"); }
void Connected(uint32_t flag) { g_told.push_back("connected" + std::to_string(flag)); }
void Disconnecting(nwLayerRegistry*) { g_told.push_back("disconnecting"); }
void Disconnected(uint32_t flag) { g_told.push_back("disconnected" + std::to_string(flag)); }
void Failed(nwLayerRegistry*) { g_told.push_back("failed"); }
void Stopped(void* scheduler) { g_told.push_back("stopped" + std::to_string(reinterpret_cast<uintptr_t>(scheduler))); }

const nwDataConnectionCallbacks kTable = {Connecting, Connected, Disconnecting, Disconnected, nullptr, Failed,
                                          Stopped};

class DataConnection : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The layers of a registry of the test's own, without the scheduler the
    // component's start built (its stop would tell the observer too).
    if (nwScheduler* scheduler = nw_Context().scheduler) scheduler->Destroy();
    g_told.clear();
    net_ = E().Create<mwNetwork>(CLSID_NETWORK);
    ASSERT_NE(net_, nullptr);
    observer_.table = &kTable;
  }
  mwNetwork* net_ = nullptr;
  nwDataConnectionObserver observer_ = {nullptr};
  engine::ManualTicks ticks_;  // the service's own time-outs stay put
};

TEST_F(DataConnection, WaitingLayersStartWhenTheConnectionComesUp) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  registry_->SetObserver(&observer_);
  net_->SetOpenPending(1);

  TestLayer a, b;
  Upper ua(&a), ub(&b);
  a.SetUpper(&ua);
  b.SetUpper(&ub);
  for (auto pair : {std::make_pair(&a, &ua), std::make_pair(&b, &ub)}) {
    TestLayer* layer = pair.first;
    Upper* upper = pair.second;
    Aim(*layer, port);
    // As a session does: stop waiting and connect.
    upper->onReady = [layer] {
      layer->SetWaitingForDataConnection(0);
      EXPECT_EQ(layer->Connect(0), MW_OK);
    };
  }

  EXPECT_EQ(registry_->State(), NW_DC_DISCONNECTED);
  EXPECT_EQ(a.EnsureDataConnection(1), 0) << "no connect asked for";
  EXPECT_EQ(net_->State(), NET_STATE_DISCONNECTED);
  EXPECT_EQ(a.EnsureDataConnection(0), 0) << "opening is pending";
  EXPECT_EQ(registry_->State(), NW_DC_CONNECTING);
  EXPECT_EQ(a.GetDataConnectionState(), NW_DC_CONNECTING);
  EXPECT_EQ(net_->State(), NET_STATE_CONNECTING);
  EXPECT_EQ(g_told, std::vector<std::string>{"connecting"});
  EXPECT_EQ(b.EnsureDataConnection(0), 0) << "still connecting";

  a.SetWaitingForDataConnection(1);
  b.SetWaitingForDataConnection(1);
  b.SetWaitingForDataConnection(1);
  EXPECT_EQ(registry_->WaitingCount(), 2u);
  EXPECT_TRUE(a.Flags() & NW_LAYER_WAITING);

  // The port reports the connection up.
  mwNetwork::PostNetworkEvent(NET_CODE_CONNECTED, 0);
  EXPECT_EQ(registry_->State(), NW_DC_CONNECTED);
  EXPECT_EQ(ua.events, std::vector<std::string>{"ready"});
  EXPECT_EQ(ub.events, std::vector<std::string>{"ready"});
  EXPECT_EQ(registry_->WaitingCount(), 0u);
  EXPECT_EQ(sockets_->OpenCount(), 2u);
  EXPECT_EQ(g_told, (std::vector<std::string>{"connecting", "connected1"}));
  ASSERT_TRUE(PumpUntil([&] { return ua.Count("connected") == 1 && ub.Count("connected") == 1; }));
  EXPECT_EQ(a.EnsureDataConnection(0), 1);

  // Each registration of the component's hook serves one event; the hook
  // registers itself again once the scheduler exists, which these tests
  // leave out: they register it as it would.
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  // The port loses the connection.
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  EXPECT_EQ(registry_->State(), NW_DC_DISCONNECTED);
  EXPECT_EQ(g_told.back(), "disconnected1");
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  mwNetwork::PostNetworkEvent(NET_CODE_CONNECTED, 0);
  EXPECT_EQ(registry_->State(), NW_DC_CONNECTED);
  ASSERT_EQ(nw_RegisterNetworkHook(), MW_OK);
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  EXPECT_EQ(registry_->State(), NW_DC_DISCONNECTED);

  // An open that fails: the service tells its waiter 0x20000.
  g_told.clear();
  EXPECT_EQ(registry_->Connect(), 0);
  EXPECT_EQ(registry_->State(), NW_DC_CONNECTING);
  mwNetwork::PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  EXPECT_EQ(registry_->State(), NW_DC_DISCONNECTED);
  EXPECT_EQ(g_told, (std::vector<std::string>{"connecting", "disconnected1"}));
}

TEST_F(DataConnection, AnUpperThatKeepsWaitingDoesNotMakeTheConnectEndless) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  net_->SetOpenPending(1);
  TestLayer layer;
  Upper upper(&layer);
  layer.SetUpper(&upper);
  Aim(layer, port);
  upper.onReady = [&] { layer.Connect(0); };  // connects but keeps waiting
  layer.SetWaitingForDataConnection(1);
  EXPECT_EQ(registry_->Connect(), 0);
  mwNetwork::PostNetworkEvent(NET_CODE_CONNECTED, 0);
  EXPECT_EQ(registry_->State(), NW_DC_CONNECTED);
  EXPECT_GE(upper.Count("ready"), 1);
  EXPECT_LE(upper.Count("ready"), 3);
  EXPECT_EQ(registry_->CheckWaiting(), 1) << "it still waits with an open socket";
}

TEST_F(DataConnection, QueryStateMapsTheServiceStates) {
  struct Case {
    uint32_t event;
    uint32_t serviceState;
    uint32_t state;
  };
  const Case cases[] = {
      {NET_CODE_CONNECTING, NET_STATE_CONNECTING, NW_DC_CONNECTING},
      {NET_CODE_CLOSING, NET_STATE_CLOSING, NW_DC_DISCONNECTING},
      {NET_CODE_CONNECTED, NET_STATE_CONNECTED, NW_DC_CONNECTED},
      {NET_CODE_DISCONNECTED, NET_STATE_DISCONNECTED, NW_DC_DISCONNECTED},
      // The service knows none and asks the port, which is closed.
      {NET_CODE_STATE_RESET, NET_STATE_DISCONNECTED, NW_DC_DISCONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.event);
    mwNetwork::PostNetworkEvent(c.event, 0);
    EXPECT_EQ(registry_->QueryState(), c.state);
    EXPECT_EQ(registry_->State(), c.state);
    uint32_t v = 0;
    net_->GetConnectionState(&v);
    EXPECT_EQ(v, c.serviceState);
  }
  EXPECT_TRUE(g_told.empty()) << "no observer installed";

  // With an observer, a change the registry did not see is told first.
  registry_->SetObserver(&observer_);
  mwNetwork::PostNetworkEvent(NET_CODE_CONNECTED, 0);
  EXPECT_EQ(registry_->QueryState(), NW_DC_CONNECTED);
  mwNetwork::PostNetworkEvent(NET_CODE_CLOSING, 0);
  EXPECT_EQ(registry_->QueryState(), NW_DC_DISCONNECTING);
  EXPECT_EQ(g_told, (std::vector<std::string>{"connected1", "disconnected1"}));
}

TEST_F(DataConnection, OpeningAtOnceAndClosing) {
  registry_->SetObserver(&observer_);
  // The port's connection comes up at once.
  EXPECT_EQ(registry_->Connect(), 1);
  EXPECT_EQ(registry_->State(), NW_DC_CONNECTED);
  EXPECT_EQ(net_->State(), NET_STATE_CONNECTED);
  EXPECT_EQ(g_told, (std::vector<std::string>{"connecting", "connected1"}));
  EXPECT_EQ(registry_->CloseAll(1), 1) << "the data connection is kept";
  EXPECT_EQ(registry_->State(), NW_DC_CONNECTED);

  // Closing it: the observer hears "failed" once.
  g_told.clear();
  EXPECT_EQ(registry_->CloseAll(0), 1);
  EXPECT_EQ(registry_->State(), NW_DC_DISCONNECTED);
  EXPECT_EQ(registry_->CloseStep(), 3u);
  EXPECT_EQ(net_->State(), NET_STATE_DISCONNECTED);
  EXPECT_EQ(g_told, (std::vector<std::string>{"disconnecting", "disconnected1", "failed"}));

  // Already closed: nothing to disconnect; still told once.
  g_told.clear();
  EXPECT_EQ(registry_->CloseAll(0), 1);
  EXPECT_EQ(g_told, std::vector<std::string>{"failed"});

  // The network stop's completion reaches the seventh entry.
  g_told.clear();
  registry_->NotifyStopped(reinterpret_cast<void*>(uintptr_t(77)));
  EXPECT_EQ(g_told, std::vector<std::string>{"stopped77"});

  // A refused open ends disconnected.
  g_told.clear();
  net_->SetDisabled(1);
  EXPECT_EQ(registry_->Connect(), 0);
  EXPECT_EQ(registry_->State(), NW_DC_DISCONNECTED);
  EXPECT_EQ(g_told, (std::vector<std::string>{"connecting", "connected0"}));
  net_->SetDisabled(0);
}

}  // namespace
