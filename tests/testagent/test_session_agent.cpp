// ACCTIME end to end through the HTTP session: a request of a session of
// the tests (derived from the HTTP session base, on the real chain of the
// WSP layer and the stream transport) looks "localhost" up and connects to
// a listening socket on loopback; the agent's lookup and connection lines
// come from the network's own events (0x8001 / 0x8010 of the lookup,
// 0x10001 / 0x10010 of the connection).
#include <memory>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSocket.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/http/nwSession.h"
#include "network/http/transport/nwSocketList.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/wire_session.h"
#include "tests/testagent/agent_fixture.h"

namespace agenttest {
namespace {

using Pieces = std::vector<std::string>;

constexpr uint32_t kChain = NW_LAYER_HTTP | NW_LAYER_WAP | NW_LAYER_TRANSPORT;

void NoSchedule(void*) {}

TEST_F(AgentTest, ARequestThroughTheSessionSendsTheLookupAndConnectionLines) {
  Unmute();
  Line("*NQR*ACCTIME=1");
  ASSERT_EQ(Take(), Pieces{"ACCTIME:1\r\n"});

  // The layers' registry and socket list, as the scheduler keeps them.
  auto registry = std::make_unique<nwLayerRegistry>(nw_Context().RegistryHost());
  auto sockets = std::make_unique<nwSocketList>(nw_Context().SchedulerHost(), NoSchedule, nullptr);
  registry->SetSocketList(sockets.get());

  // The peer: a listening socket on loopback.
  IBase* object = nullptr;
  fwComponentManager::GetInstance()->CreateInstance(CLSID_SOCKET, &object);
  auto* listener = static_cast<mwSocket*>(object);
  ASSERT_NE(listener, nullptr);
  ASSERT_EQ(listener->Open(0), MW_OK);
  fwSocketAddress any = engine::Loopback(0);
  ASSERT_EQ(listener->Bind(&any), FW_PORT_OK);
  ASSERT_EQ(listener->Listen(4), FW_PORT_OK);
  const uint16_t port = engine::LocalPort(listener->PlatformSocket());
  ASSERT_NE(port, 0);

  nwtest::ChainMakers layers;
  layers.httpHandler = &wire::MakeWireSession;
  auto* config = new nwSessionConfig();
  config->AddRef();
  const std::string url = "http://localhost:" + std::to_string(port) + "/";
  nwUrl parsed;
  ASSERT_TRUE(fw_Succeeded(parsed.Parse(url.c_str())));
  wire::Log log;
  wire::g_log = &log;
  nwProtocolFactory* factory = nwProtocolFactory::Create(1, kChain, layers, nw_Context().ChainChecks());
  factory->SetUrl(&parsed);
  factory->SetDescriptor(config);
  auto* session = dynamic_cast<wire::WireSession*>(factory->BuildChain());
  delete factory;
  ASSERT_NE(session, nullptr);

  hsession::TestTransaction transaction;
  EXPECT_EQ(session->Start(url.c_str(), &transaction), NW_OK) << "the lookup runs";
  ASSERT_TRUE(host_->PumpUntil([&] { return log.Has("connected"); }, 10000));
  const Pieces lines = Take();
  // The driven clock and tick count stand still: both measurements take
  // 0 ms at 10:00:00.
  const Pieces expected = {"*NQR*ACCTIME : ST=10: 0: 0, FT = 10: 0: 0, DNSQT = 0.000 DNSIP = \r\n",
                           "*NQR*ACCTIME : ST=10: 0: 0, FT = 10: 0: 0, SCT = 0.000\r\n"};
  EXPECT_EQ(lines, expected);

  session->ReleaseConnection(1);
  registry->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  EXPECT_FALSE(log.alive) << "the session went with its chain";
  parsed.Clear();
  config->Release();
  listener->Close();
  listener->Release();
  registry->SetSocketList(nullptr);
  sockets.reset();
  registry.reset();
}

}  // namespace
}  // namespace agenttest
