// The protocol chain factory on a started library: the layer masks that
// URLs, ports, proxies and settings give (a table), host checks, preset
// masks, https without a secure transport, and the chains that come out
// (WSP session over the stream transport in an HTTP chain).
#include <algorithm>
#include "network/http/nwNetworkContext.h"
#include "tests/network/http/chain_fixture.h"

#include "network/http/transport/nwConnectionPool.h"
#include "network/http/plugin/nwPluginLayer.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/http/transport/nwRtspSession.h"
#include "network/wap/nwWspSession.h"

namespace {

using chain::ChainTest;
using chain::g_log;

constexpr uint32_t kHttp = NW_LAYER_HTTP;
constexpr uint32_t kWsp = NW_LAYER_WAP;
constexpr uint32_t kPipe = NW_LAYER_PIPELINE;
constexpr uint32_t kOta = NW_LAYER_OTA;
constexpr uint32_t kT = NW_LAYER_TRANSPORT;

TEST_F(ChainTest, MasksOfUrlsPortsProxiesAndSettings) {
  RegisterPlugins(true);
  struct Case {
    const char* name;
    int32_t kind;
    const char* url;
    bool defaultPipeline;
    int32_t poolLimit;
    const char* proxyHost;  // selected entry (selector 1) when set
    uint8_t proxyPipelining;
    uint32_t mask;  // 0: no chain
    const char* hop;  // the host of the first hop
  } cases[] = {
      {"http", 1, "http://a.test/", false, 1, nullptr, 0, kHttp | kWsp | kT, "a.test"},
      {"http, explicit port without plug-in", 1, "http://a.test:8080/", false, 1, nullptr, 0, kHttp | kWsp | kT,
       "a.test"},
      {"http, port plug-in", 1, "http://a.test:9201/", false, 1, nullptr, 0, kHttp | kWsp | 0x20 | kT, "a.test"},
      {"http, DEFAULT_PIPELINE", 1, "http://a.test/", true, 1, nullptr, 0, kHttp | kPipe | kT, "a.test"},
      {"http, poolLimit 0", 1, "http://a.test/", false, 0, nullptr, 0, kHttp | kT, "a.test"},
      {"http, DEFAULT_PIPELINE, poolLimit 0", 1, "http://a.test/", true, 0, nullptr, 0, kHttp | kPipe | kT,
       "a.test"},
      {"http, pipelining proxy", 1, "http://a.test/", false, 1, "proxy.test", 1, kHttp | kPipe | kT, "proxy.test"},
      {"http, proxy without pipelining", 1, "http://a.test/", false, 1, "proxy.test", 0, kHttp | kWsp | kT,
       "proxy.test"},
      {"https", 1, "https://a.test/", false, 1, nullptr, 0, kHttp | 4096 | kWsp | kT, "a.test"},
      {"https, DEFAULT_PIPELINE", 1, "https://a.test/", true, 1, nullptr, 0, kHttp | 4096 | kWsp | kT, "a.test"},
      {"https, pipelining proxy", 1, "https://a.test/", false, 1, "proxy.test", 1, kHttp | 4096 | kWsp | kT,
       "proxy.test"},
      {"https, poolLimit 0", 1, "https://a.test/", false, 0, nullptr, 0, kHttp | 4096 | kT, "a.test"},
      {"push", 1, "push://a.test/x", false, 1, nullptr, 0, kHttp | kOta | kWsp | kT, "a.test"},
      {"push, DEFAULT_PIPELINE", 1, "push://a.test/x", true, 1, nullptr, 0, kHttp | kOta | kPipe | kT, "a.test"},
      {"push, poolLimit 0", 1, "push://a.test/x", false, 0, nullptr, 0, kHttp | kOta | kT, "a.test"},
      {"other scheme with plug-in", 1, "other://a.test/", false, 1, nullptr, 0, kHttp | 0x800 | kWsp | kT, "a.test"},
      {"other scheme without plug-in", 1, "nothing://a.test/", false, 1, nullptr, 0, kHttp | kWsp | kT, "a.test"},
      {"ftp", 1, "ftp://a.test/", false, 1, nullptr, 0, kHttp | kWsp | kT, "a.test"},
      {"kind 2 without entry", 2, "http://a.test/", false, 1, nullptr, 0, 0, ""},
      {"kind 2", 2, "http://a.test/", false, 1, "gw.test", 0, kHttp | kWsp | kT, "gw.test"},
      {"kind 2, DEFAULT_PIPELINE", 2, "http://a.test/", true, 1, "gw.test", 1, kHttp | kWsp | kT, "gw.test"},
      {"kind 2, https", 2, "https://a.test/", false, 1, "gw.test", 0, kHttp | 128 | kWsp | kT, "gw.test"},
      {"kind 2, push", 2, "push://a.test/x", false, 0, "gw.test", 0, kHttp | kOta | kWsp | kT, "gw.test"},
      {"kind 2, port plug-in", 2, "http://a.test:9201/", false, 1, "gw.test", 0, kHttp | kWsp | 0x20 | kT,
       "gw.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDefaultPipeline(c.defaultPipeline);
    SetPoolLimit(c.poolLimit);
    config_.firstProxy.Clear();
    config_.proxySelector = 0;
    if (c.proxyHost) UseProxy(c.proxyHost, 8080, c.proxyPipelining);
    nwProtocolFactory* f = Factory(c.kind, c.url);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BuildChain(), nullptr) << "the test gives no HTTP handler";
    EXPECT_EQ(f->Mask(), c.mask);
    delete f;
    EXPECT_EQ(g_log.live, 0);
  }
  SetDefaultPipeline(false);
}

TEST_F(ChainTest, HostChecksPresetMasksAndKinds) {
  RegisterPlugins(true);
  SetDefaultPipeline(false);
  nwConnectionPool* pool = nw_Context().ConnectionPool();
  ASSERT_NE(pool, nullptr);
  const int max = pool->MaxPerHost();
  auto crowd = [&](const char* host, int count) { pool->FindHost(host, 1)->connectionCount = uint8_t(count); };
  auto built = [&](int32_t kind, const char* url, uint32_t preset = 0) {
    nwProtocolFactory* f = Factory(kind, url, preset);
    f->BuildChain();
    const uint32_t mask = f->Mask();
    delete f;
    return mask;
  };
  struct Case {
    const char* name;
    int32_t kind;
    const char* proxy;  // selected first entry
    const char* crowded;
    int count;
    bool chain;
  } cases[] = {
      {"host at its limit", 1, nullptr, "a.test", max, true},  // at most, not below
      {"host over its limit", 1, nullptr, "a.test", max + 1, false},
      {"proxy's host is the first hop", 1, "proxy.test", "a.test", max + 1, true},
      {"proxy over its limit", 1, "proxy.test", "proxy.test", max + 1, false},
      {"gateway over its limit", 2, "gw.test", "gw.test", max + 1, false},
      {"gateway, server crowded", 2, "gw.test", "a.test", max + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* h : {"a.test", "proxy.test", "gw.test"}) crowd(h, 0);
    config_.firstProxy.Clear();
    config_.proxySelector = 0;
    if (c.proxy) UseProxy(c.proxy, 8080, 0);
    crowd(c.crowded, c.count);
    EXPECT_EQ(built(c.kind, "http://a.test/") != 0, c.chain);
    // A preset mask replaces the computed one, host checks included.
    EXPECT_EQ(built(c.kind, "http://a.test/", kHttp | 0x40 | kT), kHttp | 0x40 | kT);
  }
  // A pipeline that can take the request passes the host check of a
  // crowded host (the pipelining settings read DEFAULT_PIPELINE once).
  config_.proxySelector = 0;
  crowd("a.test", max + 1);
  SetDefaultPipeline(true);
  if (nwPipelineSettings* p = nw_Context().pipelineSettings) p->Destroy();
  nw_Context().Build();
  ASSERT_EQ(nw_Context().PipelineSettings()->PipelineDefault(), 1);
  EXPECT_EQ(built(1, "http://a.test/"), kHttp | kPipe | kT);
  SetDefaultPipeline(false);

  // Kinds other than 1 and 2 make no factory.
  EXPECT_EQ(nwProtocolFactory::Create(0, 0, layers_, nw_Context().ChainChecks()), nullptr);
  EXPECT_EQ(nwProtocolFactory::Create(3, kHttp, layers_, nw_Context().ChainChecks()), nullptr);
  // A kind 2 entry without host is no gateway; neither is no entry.
  UseProxy(nullptr, 0, 0, 3);
  EXPECT_EQ(built(2, "http://a.test/"), 0u);
  config_.proxySelector = 7;
  EXPECT_EQ(built(2, "http://a.test/"), 0u);
}

TEST_F(ChainTest, HttpsChainsCarryTheSecureTransport) {
  // "NET:Protocol:https:" gives the secure transport: every https chain
  // has its layer, so the exchange never goes out in the clear.
  RegisterPlugins(false);
  static int s_handlers;
  s_handlers = 0;
  layers_.httpHandler = [](nwProtocolFactory* f, uint8_t under) -> nwProtocolSession* {
    ++s_handlers;
    return new (std::nothrow) chain::TestHandler(f, under);
  };
  for (int32_t kind : {1, 2}) {
    SCOPED_TRACE(kind);
    if (kind == 2) UseProxy("gw.test", 9201, 0);
    nwProtocolFactory* f = Factory(kind, "https://a.test/");
    nwProtocolSession* top = f->BuildChain();
    EXPECT_EQ(f->SchemePluginBit(), kind == 1 ? 4096u : 128u);
    if (top) {
      auto* handler = static_cast<chain::TestHandler*>(top);
      const std::vector<uint32_t> types = chain::ChainTypes(handler->lower);
      EXPECT_NE(std::find(types.begin(), types.end(), f->SchemePluginBit()), types.end())
          << "an https chain without the secure layer";
      // The plug-in's adapters end the way a closing connection ends them:
      // the close completed from below runs through the plug-in and ends
      // both; the layers below are the handler's to delete.
      if (auto* adapter = dynamic_cast<nwPluginLayerAdapter*>(handler->lower); adapter && adapter->Link()) {
        nwProtocolLayer* below = adapter->GetLower();
        adapter->Link()->OnCloseCompleted();
        handler->lower = below;
      }
    }
    delete top;
    delete f;
  }
  s_handlers = 0;
  // The same chain for http is built.
  config_.proxySelector = 0;
  nwProtocolFactory* f = Factory(1, "http://a.test/");
  nwProtocolSession* top = f->BuildChain();
  delete f;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(s_handlers, 1);
  delete top;
}

TEST_F(ChainTest, AnHttpChainIsHandlerWspSessionAndStreamTransport) {
  RegisterPlugins(true);
  SetDefaultPipeline(false);
  layers_.httpHandler = [](nwProtocolFactory* f, uint8_t under) -> nwProtocolSession* {
    return new (std::nothrow) chain::TestHandler(f, under);
  };
  config_.sessionValue = 45;
  nwProtocolFactory* f = Factory(1, "http://a.test/");
  auto* top = static_cast<chain::TestHandler*>(f->BuildChain());
  EXPECT_EQ(f->Mask(), kT) << "every bit above the transport was created; the transport asks for nothing";
  delete f;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->underPluginSession, 0);
  EXPECT_EQ(chain::ChainTypes(top->lower), (std::vector<uint32_t>{kWsp, kT}));
  auto* wsp = static_cast<nwWspSession*>(top->lower);
  EXPECT_EQ(wsp->NoPark(), 0) << "an HTTP chain's WSP layer parks";
  EXPECT_EQ(wsp->ProxyKind(), 1);
  nwProtocolLayer* transport = wsp->GetLower();
  EXPECT_EQ(wsp->Transport(), static_cast<nwLayerConnection*>(transport));
  EXPECT_EQ(transport->GetUpper(), static_cast<nwLayerEvents*>(wsp));
  EXPECT_EQ(transport->GetIdleTimeout(), 45) << "the descriptor's second word";
  EXPECT_NE(dynamic_cast<nwRtspSession*>(transport), nullptr);
  EXPECT_TRUE(registry_->IsRegistered(transport));
  delete top;
  EXPECT_EQ(registry_->LayerCount(), 0u) << "the chain went whole";

  // The option byte reaches the WSP layer as its no-park flag.
  config_.immediateStart = 1;
  f = Factory(1, "http://a.test/");
  top = static_cast<chain::TestHandler*>(f->BuildChain());
  delete f;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(static_cast<nwWspSession*>(top->lower)->NoPark(), 1);
  EXPECT_EQ(static_cast<nwRtspSession*>(top->lower->GetLower())->Option(), 1);
  delete top;

  // Kind 2: the transport is the datagram transport; the WTP bearer is not
  // built yet, so the chain below the WAP handler stops there.
  config_.immediateStart = 0;
  UseProxy("gw.test", 9201, 0);
  f = Factory(2, "http://a.test/", kT);
  EXPECT_EQ(f->BuildChain(), nullptr) << "no top bit";
  auto* layer = f->CreateNextLayer(0);
  EXPECT_NE(dynamic_cast<nwRtpChannel*>(layer), nullptr);
  EXPECT_EQ(f->CreateNextLayer(kT), nullptr);
  delete layer;
  delete f;
}

TEST_F(ChainTest, HighestBitFirstAndEachLayerPassesItsBitBack) {
  RegisterPlugins(true);
  // A preset mask of plug-in bits: each layer's constructor passes its bit
  // back and gets the next one down.
  static std::vector<uint32_t> s_bits;
  s_bits.clear();
  struct Adapter : layers::TestLayer {
    Adapter(nwProtocolFactory* f, uint32_t bit) : bit_(bit) {
      s_bits.push_back(bit);
      lower_ = f->CreateNextLayer(bit);
    }
    ~Adapter() override { delete lower_; }
    uint32_t GetType() override { return bit_; }
    nwProtocolLayer* GetLower() override { return lower_; }
    uint32_t bit_;
    nwProtocolLayer* lower_;
  };
  layers_.pluginLayer = [](nwProtocolFactory* f, INetProtocolPlugin*, uint32_t bit,
                                   nwProtocolLayer*) -> nwProtocolLayer* { return new Adapter(f, bit); };
  layers_.httpHandler = [](nwProtocolFactory* f, uint8_t under) -> nwProtocolSession* {
    return new (std::nothrow) chain::TestHandler(f, under);
  };
  // The port plug-in (0x20) is cached by the lookup and created below the
  // handler; the transport below it.
  SetPoolLimit(0);
  SetDefaultPipeline(false);
  nwProtocolFactory* f = Factory(1, "http://a.test:9201/");
  auto* top = static_cast<chain::TestHandler*>(f->BuildChain());
  EXPECT_EQ(f->PortPluginBit(), 0x20u);
  EXPECT_STREQ(f->PortText(), ":9201");
  delete f;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(s_bits, (std::vector<uint32_t>{0x20}));
  EXPECT_EQ(chain::ChainTypes(top->lower), (std::vector<uint32_t>{0x20, kT}));
  delete top;

  // Push:App:POLayer by name for 0x200 in kind 1; other bits without a
  // plug-in give none.
  s_bits.clear();
  f = Factory(1, "http://a.test/", kHttp | NW_LAYER_PUSH_APP | 0x40 | kT);
  top = static_cast<chain::TestHandler*>(f->BuildChain());
  delete f;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(s_bits, (std::vector<uint32_t>{NW_LAYER_PUSH_APP}));
  EXPECT_EQ(chain::ChainTypes(top->lower), (std::vector<uint32_t>{NW_LAYER_PUSH_APP})) << "0x40 had no plug-in";
  delete top;

  // Kind 2 serves any bit without a plug-in by "NET:Protocol:SMSbasedWDP".
  s_bits.clear();
  UseProxy("gw.test", 9201, 0);
  f = Factory(2, "http://a.test/", 0x40);
  EXPECT_EQ(f->BuildChain(), nullptr);
  nwProtocolLayer* wdp = f->CreateNextLayer(0);
  delete f;
  ASSERT_NE(wdp, nullptr);
  EXPECT_EQ(s_bits, (std::vector<uint32_t>{0x40}));
  delete wdp;
  EXPECT_EQ(g_log.live, 0);
}

TEST_F(ChainTest, PluginPreparationHandsUrlAndModeWord) {
  RegisterPlugins(true);
  static uint8_t s_under;
  static int s_sessions;
  s_under = 9;
  s_sessions = 0;
  layers_.httpHandler = [](nwProtocolFactory* f, uint8_t under) -> nwProtocolSession* {
    s_under = under;
    return new (std::nothrow) chain::TestHandler(f, under);
  };
  // The plug-in session adapter double asks for the layer below itself.
  struct SessionAdapter : chain::StubSession {
    SessionAdapter(nwProtocolFactory* f, uint32_t bit) {
      below = f->CreateTopLayer(bit, f->PortText());
    }
    ~SessionAdapter() override { delete below; }
    nwProtocolSession* below = nullptr;
  };
  layers_.pluginSession = [](nwProtocolFactory* f, INetProtocolPlugin*, uint32_t bit,
                                     nwProtocolLayer*) -> nwProtocolSession* {
    ++s_sessions;
    return new SessionAdapter(f, bit);
  };
  SetPoolLimit(0);
  nwProtocolFactory* f = Factory(1, "sess://a.test/x");
  auto* top = static_cast<SessionAdapter*>(f->BuildChain());
  EXPECT_EQ(f->PluginSessionFlag(), 1);
  nwUrlData* record = url_.Record();
  delete f;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(s_sessions, 1);
  EXPECT_EQ(s_under, 1) << "the handler knows it runs beneath a plug-in session";
  ASSERT_EQ(g_log.urls.size(), 1u);
  EXPECT_EQ(g_log.urls[0], "sess://a.test/x");
  ASSERT_EQ(g_log.modeWords.size(), 1u);
  EXPECT_EQ(g_log.modeWords[0], g_log.objects[0]) << "the word holds the plug-in itself, pointer-sized";
  EXPECT_EQ(record->useCount, 0) << "composing for the plug-in is counted back";
  delete top;

  // A refusing port plug-in session is replaced by a new object of its name,
  // which gets the URL once more.
  g_log = chain::PluginLog{};
  g_log.refuseFirstUrls = 1;
  s_sessions = 0;
  f = Factory(1, "http://a.test:9300/y");
  top = static_cast<SessionAdapter*>(f->BuildChain());
  delete f;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(s_sessions, 1);
  EXPECT_EQ(g_log.created, 2);
  EXPECT_EQ(g_log.urls, (std::vector<std::string>{"http://a.test:9300/y", "http://a.test:9300/y"}));
  ASSERT_EQ(g_log.objects.size(), 1u);
  EXPECT_EQ(g_log.live, 0) << "the refused object and the replacement's factory reference are gone";
  delete top;
}

TEST_F(ChainTest, TheTransactionBuilderAndRedirects) {
  RegisterPlugins(true);
  layers_.httpHandler = [](nwProtocolFactory* f, uint8_t under) -> nwProtocolSession* {
    return new (std::nothrow) chain::TestHandler(f, under);
  };
  // The transactions' builder over the fixture's layers.
  nwFactoryChainBuilder builder(layers_, nw_Context().ChainChecks());
  nwUrl url;
  ASSERT_EQ(url.Parse("http://a.test/p"), NW_OK);
  nwChainRequest request = {};
  request.chainKind = 1;
  request.url = &url;
  request.config = &config_;
  nwProtocolSession* first = builder.Build(request);
  ASSERT_NE(first, nullptr);
  // Same scheme and port: the chain is kept.
  nwUrl same;
  ASSERT_EQ(same.Parse("http://a.test/q"), NW_OK);
  request.newLocation = &same;
  request.current = first;
  EXPECT_EQ(builder.Build(request), first);
  // Another scheme: a new chain for the new location.
  nwUrl other;
  ASSERT_EQ(other.Parse("https://a.test/q"), NW_OK);
  request.newLocation = &other;
  nwProtocolSession* second = builder.Build(request);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // A push request's type bits are the preset mask.
  request.newLocation = nullptr;
  request.pushType = kHttp | kT;
  nwProtocolSession* third = builder.Build(request);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(chain::ChainTypes(static_cast<chain::TestHandler*>(third)->lower), (std::vector<uint32_t>{kT}));
  // Chain kinds other than 1 and 2 build nothing.
  request.chainKind = 3;
  EXPECT_EQ(builder.Build(request), nullptr);
  delete first;
  delete second;
  delete third;
}

}  // namespace
