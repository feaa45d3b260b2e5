// The protocol plug-in contract through test plug-ins of a test component:
// "NET:Protocol:xor:" (a plug-in layer that xors every byte, talking to a
// Python server behind the same xor), "NET:Protocol:psess:" (a plug-in
// session above the HTTP protocol handler that passes everything through)
// and "NET:Protocol:xnull:" (a plug-in whose function table leaves an entry
// empty). Also the adapters on their own: splicing above an existing layer,
// the shortcut of a plug-in that holds a notify table, the mapping of
// operations and events, null contexts and the ends of both adapters.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "library/components/lbComponentTable.h"
#include "network/http/nwHttpHandler.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/plugin/nwPluginLayer.h"
#include "network/http/plugin/nwPluginSession.h"
#include "network/http/plugin/nwProtocolPlugin.h"
#include "tests/network/http/test_component.h"
#include "tests/network/http/e2e_fixture.h"
#include "tests/network/http/typed_layer.h"

namespace {

using e2e::Fetch;

int g_live = 0;                   // plug-in objects alive
std::vector<std::string> g_log;   // what plug-ins and upper objects saw, in order
std::string g_chain;              // the chain a plug-in found itself in
std::string g_url;                // the URL handed with SetUrl

constexpr uint32_t kXorBit = 0x40;
constexpr uint32_t kSessionBit = 0x200000;

// A test plug-in of either variant. The layer variant xors the bytes it
// passes (when `xorBytes`) and forwards operations down and events up; the
// session variant passes the session operations down and the transaction
// operations up.
class TestPlugin : public fwRefCounted<INetProtocolPlugin> {
 public:
  TestPlugin(uint32_t bit, bool leaveNull = false) : bit_(bit), leaveNull_(leaveNull) {
    ++g_live;
    std::memset(&up_, 0, sizeof up_);
    std::memset(&down_, 0, sizeof down_);
  }
  ~TestPlugin() override { --g_live; }

  fwResult GetType(uint32_t* out) override {
    *out = bit_;
    return NW_OK;
  }
  fwResult Reserved7() override { return NW_OK; }
  fwResult SetTransportTable(const void* table) override {
    if (table) std::memcpy(&up_, table, sizeof up_); else std::memset(&up_, 0, sizeof up_);
    return NW_OK;
  }
  fwResult GetTransportTable(void* table) override {
    if (up_.version) std::memcpy(table, &up_, sizeof up_);
    return NW_OK;
  }
  fwResult SetNotifyTable(const void* table) override {
    if (table) std::memcpy(&down_, table, sizeof down_); else std::memset(&down_, 0, sizeof down_);
    return NW_OK;
  }
  fwResult GetNotifyTable(void* table) override {
    if (down_.version) std::memcpy(table, &down_, sizeof down_);
    return NW_OK;
  }
  fwResult GetFunctionTable(void* out) override {
    spFunctionTable t;
    std::memset(&t, 0, sizeof t);
    t.version = NW_PLUGIN_TABLE_VERSION;
    t.mode = mode_;
    t.type = bit_;
    const uintptr_t self = reinterpret_cast<uintptr_t>(this);
    if (bit_ < 0x100000) {
      Fill<0>(t.layer.group1, t.layer.group2);
      t.layer.context1 = t.layer.context2 = self;
      if (leaveNull_) t.layer.group2[NW_PLUGIN_OP_IS_OPEN] = nullptr;
    } else {
      FillSession<0>(t.session.group1, t.session.group2);
      t.session.context1 = t.session.context2 = self;
      if (leaveNull_) t.session.group1[3] = nullptr;
    }
    std::memcpy(out, &t, sizeof t);
    return NW_OK;
  }
  fwResult SetMode(uintptr_t* word) override {
    mode_ = word ? *word : 0;
    return NW_OK;
  }
  fwResult NeedsUrl(uint8_t* out) override {
    *out = needsUrl_;
    return NW_OK;
  }
  fwResult SetUrl(const char* text) override {
    g_url = text ? text : "";
    return NW_OK;
  }

  nwTransportCallbacks up_;
  nwNotifyCallbacks down_;
  uintptr_t mode_ = 0;
  uint8_t needsUrl_ = 1;
  bool xorBytes = true;
  bool forward = true;  // operations go down (layer variant)
  // The last operation that reached group 2: entry and words.
  int lastOp = -1;
  uintptr_t opWords[3] = {};

 private:
  static TestPlugin* Self(uintptr_t c) { return reinterpret_cast<TestPlugin*>(c); }

  // Group 1, layer variant: an event from below goes up.
  template <int K>
  static fwResult Event(uintptr_t c, uintptr_t a, uintptr_t b, uintptr_t, uintptr_t) {
    TestPlugin* p = Self(c);
    g_log.push_back("plugin event " + std::to_string(K));
    nwPluginFn up = p->up_.layer.group1[K];
    return up ? up(p->up_.layer.context1, a, b, 0, 0) : NW_FAIL;
  }
  // Group 2, layer variant: an operation from above goes down.
  template <int K>
  static fwResult Operation(uintptr_t c, uintptr_t a, uintptr_t b, uintptr_t d, uintptr_t) {
    TestPlugin* p = Self(c);
    p->lastOp = K;
    p->opWords[0] = a;
    p->opWords[1] = b;
    p->opWords[2] = d;
    if (K == NW_PLUGIN_OP_OPEN) p->NoteChain();
    if (!p->forward) return 0x40400000u + uint32_t(K);
    nwPluginFn down = p->down_.layer.group2[K];
    if (!down) return NW_FAIL;
    uintptr_t context = p->down_.layer.context2;
    if (K == NW_PLUGIN_OP_SEND && p->xorBytes) {
      std::string coded(reinterpret_cast<const char*>(a), size_t(b));
      for (char& ch : coded) ch = char(ch ^ peer::XorServer::kKey);
      return down(context, reinterpret_cast<uintptr_t>(coded.data()), b, d, 0);
    }
    const fwResult r = down(context, a, b, d, 0);
    if (K == NW_PLUGIN_OP_RECEIVE && p->xorBytes && fw_Succeeded(r) && d) {
      auto* bytes = reinterpret_cast<uint8_t*>(a);
      for (int32_t i = 0; i < *reinterpret_cast<int32_t*>(d); ++i) bytes[i] ^= peer::XorServer::kKey;
    }
    return r;
  }
  template <int K>
  static void Fill(nwPluginFn* g1, nwPluginFn* g2) {
    if constexpr (K < NW_PLUGIN_LAYER_GROUP) {
      g1[K] = &Event<K>;
      g2[K] = &Operation<K>;
      Fill<K + 1>(g1, g2);
    }
  }

  // Group 1, session variant: a transaction operation of the handler goes
  // up to the transaction through the transport functions.
  template <int K>
  static fwResult TransactionOp(uintptr_t c, uintptr_t a, uintptr_t b, uintptr_t d, uintptr_t e) {
    TestPlugin* p = Self(c);
    g_log.push_back("plugin transaction " + std::to_string(K));
    nwPluginFn up = p->up_.session.group1[K];
    return up ? up(p->up_.session.context1, a, b, d, e) : NW_FAIL;
  }
  // Group 2, session variant: a session operation goes down to the handler.
  template <int K>
  static fwResult SessionOp(uintptr_t c, uintptr_t a, uintptr_t b, uintptr_t, uintptr_t) {
    TestPlugin* p = Self(c);
    g_log.push_back("plugin session " + std::to_string(K));
    if (K == NW_PLUGIN_SOP_START) p->NoteSessionChain();
    nwPluginFn down = p->down_.session.group2[K];
    return down ? down(p->down_.session.context2, a, b, 0, 0) : NW_FAIL;
  }
  template <int K>
  static void FillSession(nwPluginFn* g1, nwPluginFn* g2) {
    if constexpr (K < NW_PLUGIN_SESSION_GROUP1) {
      g1[K] = &TransactionOp<K>;
      if constexpr (K < NW_PLUGIN_SESSION_GROUP2) g2[K] = &SessionOp<K>;
      FillSession<K + 1>(g1, g2);
    }
  }

  // Where the layer adapters put the plug-in: the layer adapter under the
  // handler, the link adapter over the transport.
  void NoteChain() {
    auto* adapter = reinterpret_cast<nwPluginLayerAdapter*>(up_.layer.context1);
    auto* link = reinterpret_cast<nwPluginLinkAdapter*>(down_.layer.context2);
    g_chain.clear();
    if (adapter && dynamic_cast<nwHttpHandler*>(adapter->GetUpper())) g_chain += "handler,";
    if (adapter && adapter->GetType() == bit_ && adapter->Link() == link) g_chain += "layer adapter,plug-in,link adapter,";
    if (link && link->GetLower() && link->GetLower()->GetType() == 8 && adapter->GetLower() == link->GetLower())
      g_chain += "transport";
  }
  void NoteSessionChain() {
    auto* adapter = reinterpret_cast<nwProtocolPluginAdapter*>(up_.session.context1);
    g_chain.clear();
    if (!adapter) return;
    g_chain += adapter->GetLower() == nullptr ? "hidden," : "visible,";
    if (dynamic_cast<nwHttpHandler*>(adapter->LowerSession())) g_chain += "handler beneath";
  }

  uint32_t bit_;
  bool leaveNull_;
};

enum : uint32_t { kXor = 1, kSession = 2, kNull = 3 };

IBase* MakePlugin(fwClassId localId) {
  switch (localId) {
    case kXor: return new (std::nothrow) TestPlugin(kXorBit);
    case kSession: return new (std::nothrow) TestPlugin(kSessionBit);
    case kNull: return new (std::nothrow) TestPlugin(kXorBit, true);
    default: return nullptr;
  }
}
constexpr char kPluginComponent[] = "nwxortest";
using PluginComponent = nwtest::TestComponent<kPluginComponent, &MakePlugin>;

class PluginChain : public e2e::EndToEndTest {
 protected:
  void SetUp() override {
    e2e::EndToEndTest::SetUp();
    g_log.clear();
    g_chain.clear();
    g_url.clear();
    PluginComponent::Install(rows_);
    fwRef* registry = fwComponentManager::GetInstance()->Registry();
    uint32_t block = 0;
    ASSERT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(registry, "nwxortest", "nwxortest", &block)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:Protocol:xor:", block + kXor)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:Protocol:psess:", block + kSession)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:Protocol:xnull:", block + kNull)));
    // Chains without the WSP layer: the plug-in sits right on the
    // transport.
    nwNetworkSettings* settings = nw_Context().Settings();
    ASSERT_NE(settings, nullptr);
    oldPoolLimit_ = settings->poolLimit;
    settings->poolLimit = 0;
  }
  void TearDown() override {
    if (nwNetworkSettings* settings = nw_Context().settings) settings->poolLimit = oldPoolLimit_;
    e2e::EndToEndTest::TearDown();
    lb_InstallComponentTable();
    EXPECT_EQ(g_live, 0) << "every plug-in reference was given back";
  }

  std::vector<fwStaticComponent> rows_;
  int32_t oldPoolLimit_ = 1;
};

TEST_F(PluginChain, XorUrlTravelsXoredThroughThePlugin) {
  peer::XorServer server;
  ASSERT_NE(server.port(), 0);
  const std::string base = "xor://127.0.0.1:" + std::to_string(server.port());
  Fetch f = Get(base + "/hello.txt");
  ASSERT_TRUE(f.finished) << f.Describe();
  EXPECT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The server read the request only after undoing the xor; the answer came
  // back plain through the plug-in.
  EXPECT_EQ(requests[0], "GET /hello.txt HTTP/1.1");
  EXPECT_EQ(f.body, peer::XorServer::XorBody(requests[0]));
  EXPECT_EQ(g_chain, "handler,layer adapter,plug-in,link adapter,transport");
  EXPECT_EQ(g_url, base + "/hello.txt");
  // A second fetch builds its own chain and plug-in.
  Fetch again = Get(base + "/again");
  ASSERT_TRUE(again.finished) << again.Describe();
  EXPECT_EQ(again.body, peer::XorServer::XorBody("GET /again HTTP/1.1"));
}

TEST_F(PluginChain, APluginSessionSitsAboveTheHandler) {
  peer::PipelineServer server("http11");
  ASSERT_NE(server.port(), 0);
  Fetch f = Get("psess://127.0.0.1:" + std::to_string(server.port()) + "/s1", e2e::kGet, 8000);
  std::string seen;
  for (const std::string& line : g_log) seen += line + "; ";
  ASSERT_TRUE(f.finished) << f.Describe() << " plug-in: " << seen << " chain: " << g_chain;
  EXPECT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
  EXPECT_EQ(f.body, peer::PipelineServer::Body("s1"));
  // The transaction's session is the adapter; the lower session is reached
  // through the session operations only.
  EXPECT_EQ(g_chain, "hidden,handler beneath");
  bool started = false, completed = false;
  for (const std::string& line : g_log) {
    started |= line == "plugin session 1";
    completed |= line == "plugin transaction 10";
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(completed);
}

TEST_F(PluginChain, APluginWithAnEmptyEntryGetsNoChain) {
  peer::XorServer server;
  ASSERT_NE(server.port(), 0);
  Fetch f = Get("xnull://127.0.0.1:" + std::to_string(server.port()) + "/x", e2e::kGet, 5000);
  EXPECT_TRUE(f.Statuses().empty()) << f.Describe();
  EXPECT_TRUE(server.Requests().empty());
}

// ------------------------------------------------- the adapters on their own

struct Upper : nwLayerEvents {
  fwResult OnConnected() override { return Note("connected"); }
  fwResult OnWritable() override { return Note("writable"); }
  fwResult OnData(const uint8_t*, int32_t length) override {
    Note("data " + std::to_string(length));
    return 0x40400123u;
  }
  fwResult OnReadable() override { return Note("readable"); }
  fwResult OnError(uint32_t code) override { return Note("error " + std::to_string(code)); }
  fwResult OnTimeout() override { return Note("timeout"); }
  fwResult OnDataConnectionReady(uintptr_t a, int32_t n) override {
    return Note("ready " + std::to_string(a) + " " + std::to_string(n));
  }
  fwResult OnAborted() override { return Note("aborted"); }
  fwResult OnClosed() override { return Note("closed"); }
  fwResult OnServiceRequest() override { return Note("service"); }
  fwResult OnCloseCompleted() override { return Note("close completed"); }
  fwResult Note(const std::string& what) {
    g_log.push_back("upper " + what);
    return FW_OK;
  }
};

class PluginAdapters : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    g_log.clear();
  }
  void TearDown() override {
    engine::EngineTest::TearDown();
    EXPECT_EQ(g_live, 0);
  }
};

TEST_F(PluginAdapters, AnEmptyEntryIsRefusedAndTheReferencesStayBalanced) {
  auto* plugin = new TestPlugin(kXorBit, true);
  plugin->AddRef();
  EXPECT_EQ(nwPluginLayerAdapter::Create(nullptr, plugin, kXorBit, nullptr, nw_Context().LayerServices()), nullptr);
  EXPECT_EQ(plugin->RefCount(), 1);
  EXPECT_EQ(plugin->up_.version, 0u) << "the transport table was taken back";
  auto* session = new TestPlugin(kSessionBit, true);
  session->AddRef();
  EXPECT_EQ(nwProtocolPluginAdapter::Create(nullptr, session, kSessionBit, nullptr), nullptr);
  EXPECT_EQ(session->RefCount(), 1);
  plugin->Release();
  session->Release();
}

TEST_F(PluginAdapters, APluginHoldingANotifyTableGetsNoLinkAndNoLowerLayer) {
  auto* plugin = new TestPlugin(kXorBit);
  plugin->AddRef();
  nwNotifyCallbacks held;
  std::memset(&held, 0, sizeof held);
  held.version = NW_PLUGIN_TABLE_VERSION;
  held.layer.context2 = 0xBEEF;
  plugin->SetNotifyTable(&held);
  nwPluginLayerAdapter* adapter = nwPluginLayerAdapter::Create(nullptr, plugin, kXorBit, nullptr, nw_Context().LayerServices());
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->Link(), nullptr);
  EXPECT_EQ(adapter->LinkWord(), 0xBEEFu);
  EXPECT_EQ(adapter->GetLower(), nullptr);
  EXPECT_EQ(adapter->GetUpper(), nullptr);
  EXPECT_EQ(plugin->down_.layer.context2, 0xBEEFu) << "no new notify table";
  EXPECT_EQ(plugin->RefCount(), 2);
  delete adapter;
  EXPECT_EQ(plugin->RefCount(), 1);
  plugin->Release();
}

TEST_F(PluginAdapters, SplicedAboveALayerWithOperationsAndEventsMapped) {
  auto* plugin = new TestPlugin(kXorBit);
  plugin->AddRef();
  plugin->forward = false;
  auto* lower = new nwtest::TypedLayer(8, nullptr);
  Upper upper;
  lower->SetUpper(&upper);
  nwPluginLayerAdapter* adapter = nwPluginLayerAdapter::Create(nullptr, plugin, kXorBit, lower, nw_Context().LayerServices());
  ASSERT_NE(adapter, nullptr);
  nwPluginLinkAdapter* link = adapter->Link();
  ASSERT_NE(link, nullptr);
  // L's old upper object is the plug-in's upper; the link is L's upper.
  EXPECT_EQ(adapter->GetUpper(), &upper);
  EXPECT_EQ(lower->GetUpper(), link);
  EXPECT_EQ(adapter->GetLower(), lower);
  EXPECT_EQ(adapter->GetType(), kXorBit);
  EXPECT_EQ(plugin->RefCount(), 3);

  // Layer operations 7 to 18 run group 2 entries 0 to 11 with their words.
  fwSocketAddress record = {1, 2};
  int32_t count = 0;
  char buffer[8];
  struct Op {
    int entry;
    fwResult (*call)(nwPluginLayerAdapter*, fwSocketAddress*, int32_t*, char*);
    uintptr_t first;
  };
  const Op ops[] = {
      {NW_PLUGIN_OP_OPEN, [](nwPluginLayerAdapter* a, fwSocketAddress* r, int32_t*, char*) { return a->OpenAddress(*r, 5); }, 0},
      {NW_PLUGIN_OP_SEND, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t* n, char* b) { return a->Send(b, 3, n); }, 1},
      {NW_PLUGIN_OP_RECEIVE, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t* n, char* b) { return a->Receive(b, 8, n); }, 1},
      {NW_PLUGIN_OP_IS_OPEN, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t*, char*) { return a->IsOpen(); }, 2},
      {NW_PLUGIN_OP_CONNECT, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t*, char*) { return a->Connect(7); }, 3},
      {NW_PLUGIN_OP_ABORT, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t*, char*) { return a->Abort(); }, 2},
      {NW_PLUGIN_OP_RESET, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t*, char*) { return a->Reset(); }, 2},
      {NW_PLUGIN_OP_IS_CONNECTED, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t*, char*) { return a->IsConnected(); }, 2},
      {NW_PLUGIN_OP_UNMARK, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t*, char*) { a->Unmark(0x26); return fwResult(0); }, 4},
      {NW_PLUGIN_OP_MARK, [](nwPluginLayerAdapter* a, fwSocketAddress*, int32_t*, char*) { a->Mark(0x2E); return fwResult(0); }, 5},
  };
  for (const Op& op : ops) {
    const fwResult r = op.call(adapter, &record, &count, buffer);
    EXPECT_EQ(plugin->lastOp, op.entry);
    if (op.entry != NW_PLUGIN_OP_UNMARK && op.entry != NW_PLUGIN_OP_MARK) {
      EXPECT_EQ(r, 0x40400000u + uint32_t(op.entry));
    }
    switch (op.first) {
      case 0: EXPECT_EQ(plugin->opWords[0], reinterpret_cast<uintptr_t>(&record)); EXPECT_EQ(plugin->opWords[1], 5u); break;
      case 1: EXPECT_EQ(plugin->opWords[0], reinterpret_cast<uintptr_t>(buffer)); EXPECT_EQ(plugin->opWords[2], reinterpret_cast<uintptr_t>(&count)); break;
      case 3: EXPECT_EQ(plugin->opWords[0], 7u); break;
      case 4: EXPECT_EQ(plugin->opWords[0], 0x26u); break;
      case 5: EXPECT_EQ(plugin->opWords[0], 0x2Eu); break;
      default: break;
    }
  }

  // Transport functions 0 to 9: events 1 to 10 of the upper object; the
  // third passes the upper object's answer on, the others answer success.
  const nwTransportCallbacks& up = plugin->up_;
  const uintptr_t c = up.layer.context1;
  g_log.clear();
  EXPECT_EQ(up.layer.group1[NW_PLUGIN_EV_CONNECTED](c, 0, 0, 0, 0), NW_OK);
  EXPECT_EQ(up.layer.group1[NW_PLUGIN_EV_DATA](c, 0, 12, 0, 0), 0x40400123u);
  EXPECT_EQ(up.layer.group1[NW_PLUGIN_EV_ERROR](c, 33, 0, 0, 0), NW_OK);
  EXPECT_EQ(up.layer.group1[NW_PLUGIN_EV_DATA_CONNECTION](c, 4, 2, 0, 0), NW_OK);
  EXPECT_EQ(up.layer.group1[NW_PLUGIN_EV_CLOSED](c, 0, 0, 0, 0), NW_OK);
  EXPECT_EQ(g_log, (std::vector<std::string>{"upper connected", "upper data 12", "upper error 33", "upper ready 4 2",
                                              "upper closed"}));
  // Events from below run group 1 through the link.
  g_log.clear();
  link->OnReadable();
  link->OnError(9);
  EXPECT_EQ(g_log, (std::vector<std::string>{"plugin event 3", "upper readable", "plugin event 4", "upper error 9"}));

  // Null contexts answer without forwarding.
  const nwNotifyCallbacks& down = plugin->down_;
  EXPECT_EQ(up.layer.group1[0](0, 0, 0, 0, 0), NW_PLUGIN_NO_CONTEXT);
  EXPECT_EQ(down.layer.group2[NW_PLUGIN_OP_SEND](0, 0, 0, 0, 0), NW_PLUGIN_NO_CONTEXT);
  EXPECT_EQ(down.layer.group2[NW_PLUGIN_OP_UNMARK](0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(down.layer.group2[NW_PLUGIN_OP_MARK](0, 0, 0, 0, 0), 0u);
  // The notify functions reach the lower layer and pass its answer on (the
  // test layer refuses sending).
  int32_t sent = 0;
  EXPECT_EQ(down.layer.group2[NW_PLUGIN_OP_SEND](down.layer.context2, reinterpret_cast<uintptr_t>("abc"), 3,
                                                  reinterpret_cast<uintptr_t>(&sent), 0),
            FW_FAIL);

  // The close from below: group 1 entry 10 runs, the plug-in's transport
  // function 10 gives the upper object OnCloseCompleted and ends the layer
  // adapter, then the link ends.
  g_log.clear();
  link->OnCloseCompleted();
  EXPECT_EQ(g_log, (std::vector<std::string>{"plugin event 10", "upper close completed"}));
  EXPECT_EQ(plugin->RefCount(), 1) << "both adapters gave their reference back";
  plugin->Release();
  delete lower;
}

TEST_F(PluginAdapters, ALinkWithoutLowerLayerEndsOnAbort) {
  auto* plugin = new TestPlugin(kXorBit);
  plugin->AddRef();
  nwPluginLayerAdapter* adapter = nwPluginLayerAdapter::Create(nullptr, plugin, kXorBit, nullptr, nw_Context().LayerServices());
  ASSERT_NE(adapter, nullptr);
  Upper upper;
  adapter->SetUpper(&upper);
  ASSERT_NE(adapter->Link(), nullptr);
  EXPECT_EQ(adapter->GetLower(), nullptr);
  // Without a layer below, the operations answer the component's failure;
  // the abort ends the link (and, through the plug-in, the adapter).
  EXPECT_EQ(adapter->Link()->LowerOperation(NW_PLUGIN_OP_SEND, 0, 0, 0), NW_FAIL);
  g_log.clear();
  EXPECT_EQ(adapter->Abort(), NW_FAIL);
  EXPECT_EQ(g_log, (std::vector<std::string>{"plugin event 10", "upper close completed"}));
  EXPECT_EQ(plugin->RefCount(), 1);
  plugin->Release();
}

}  // namespace
