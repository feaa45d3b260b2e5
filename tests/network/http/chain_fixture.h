// Helpers of the protocol chain tests: protocol plug-ins of a test component
// registered under "NET:Protocol:" names (they record what the factory hands
// them), doubles of the layer makers that other units provide (an HTTP
// handler that asks for its lower layer as the real one does), and a
// fixture with a started library, a session configuration and the layer
// registry of the layer tests.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "library/components/lbComponentTable.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/http/nwSession.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/layers_fixture.h"
#include "tests/network/http/test_component.h"

namespace chain {

// What the plug-ins saw.
struct PluginLog {
  int live = 0;
  int created = 0;
  std::vector<std::string> urls;     // texts handed to SetUrl
  std::vector<uintptr_t> modeWords;  // words read through SetMode
  std::vector<uintptr_t> objects;    // the plug-ins the words belong to
  int refuseFirstUrls = 0;           // the first N SetUrl calls are refused
};
inline PluginLog g_log;

class TestPlugin : public fwRefCounted<INetProtocolPlugin> {
 public:
  TestPlugin(uint32_t bit, bool wantsUrl) : bit_(bit), wantsUrl_(wantsUrl) {
    ++g_log.live;
    ++g_log.created;
  }
  ~TestPlugin() override { --g_log.live; }
  fwResult GetType(uint32_t* out) override {
    *out = bit_;
    return NW_OK;
  }
  fwResult Reserved7() override { return NW_OK; }
  fwResult SetTransportTable(const void*) override { return NW_OK; }
  fwResult GetTransportTable(void*) override { return NW_OK; }
  fwResult SetNotifyTable(const void*) override { return NW_OK; }
  fwResult GetNotifyTable(void*) override { return NW_OK; }
  fwResult GetFunctionTable(void*) override { return NW_OK; }
  fwResult SetMode(uintptr_t* word) override {
    g_log.modeWords.push_back(*word);
    g_log.objects.push_back(reinterpret_cast<uintptr_t>(static_cast<INetProtocolPlugin*>(this)));
    return NW_OK;
  }
  fwResult NeedsUrl(uint8_t* out) override {
    *out = wantsUrl_ ? 1 : 0;
    return NW_OK;
  }
  fwResult SetUrl(const char* text) override {
    g_log.urls.push_back(text ? text : "(null)");
    if (g_log.refuseFirstUrls > 0) {
      --g_log.refuseFirstUrls;
      return NW_FAIL;
    }
    return NW_OK;
  }

 private:
  uint32_t bit_;
  bool wantsUrl_;
};

// Class offsets of the test component's informal block and their names.
struct PluginClass {
  const char* name;
  uint32_t bit;
  bool wantsUrl;
};
inline const PluginClass kPluginClasses[] = {
    {"NET:Protocol:https:", 4096, true},             // 1: a secure transport
    {"NET:Protocol::9201", 0x20, false},              // 2: a port plug-in layer
    {"NET:Protocol:sess:", 0x200000, true},           // 3: a plug-in session
    {"NET:Protocol::9300", 0x400000, true},           // 4: a port plug-in session
    {"NET:Protocol:SMSbasedWDP", 0x40, false},        // 5
    {"Push:App:POLayer", 0x200, false},               // 6
    {"NET:Protocol:other:", 0x800, true},             // 7: a scheme plug-in layer
};

inline IBase* MakePlugin(fwClassId localId) {
  if (localId < 1 || localId > std::size(kPluginClasses)) return nullptr;
  const PluginClass& c = kPluginClasses[localId - 1];
  return new (std::nothrow) TestPlugin(c.bit, c.wantsUrl);
}
inline constexpr char kPluginComponent[] = "nwchaintest";
using PluginComponent = nwtest::TestComponent<kPluginComponent, &MakePlugin>;

// A protocol session that answers every call with success.
class StubSession : public nwProtocolSession {
 public:
  fwResult Start(const char*, nwTransactionBase*) override { return NW_OK; }
  fwResult Abort() override { return NW_OK; }
  fwResult OnPromptAnswer(uintptr_t, nwTransactionBase*) override { return NW_OK; }
  fwResult SetCredentials(const char*, const char*) override { return NW_OK; }
  void SetTransaction(nwTransactionBase*) override {}
  uint32_t GetPromptMode() override { return 0; }
  void SetPromptMode(uint32_t) override {}
};

// The HTTP handler double: a protocol session that asks the factory for its
// lower layer while it is constructed, as the handler does.
class TestHandler : public StubSession {
 public:
  TestHandler(nwProtocolFactory* factory, uint8_t underPluginSession) : underPluginSession(underPluginSession) {
    lower = factory->CreateNextLayer(NW_LAYER_HTTP);
  }
  ~TestHandler() override { delete lower; }

  uint8_t underPluginSession;
  nwProtocolLayer* lower = nullptr;
};

// The types of a chain from the top layer's lower layer down.
inline std::vector<uint32_t> ChainTypes(nwProtocolLayer* layer) {
  std::vector<uint32_t> types;
  for (; layer; layer = layer->GetLower()) types.push_back(layer->GetType());
  return types;
}

class ChainTest : public layers::LayerTest {
 protected:
  void SetUp() override {
    layers::LayerTest::SetUp();
    g_log = PluginLog{};
    // The chain tests start without the HTTP handler, the WAP handler and
    // the WTP bearer (those that want one give a maker).
    layers_.httpHandler = [](nwProtocolFactory*, uint8_t) -> nwProtocolSession* { return nullptr; };
    layers_.wapHandler = &nwtest::ChainMakers::NoSession;
    layers_.wtpBearer = &nwtest::ChainMakers::NoLayer;
    PluginComponent::Install(rows_);
    config_.AddRef();
  }
  void TearDown() override {
    // What the fixture's objects hold lives on the engine heap.
    url_.Clear();
    config_.firstProxy.Clear();
    config_.secondProxy.Clear();
    config_.SetText(nullptr);
    layers::LayerTest::TearDown();
    lb_InstallComponentTable();
    EXPECT_EQ(g_log.live, 0) << "every plug-in reference was given back";
  }
  // Registers the test plug-ins; with `secure` also "NET:Protocol:https:"
  // (otherwise the library's placeholder answers it).
  void RegisterPlugins(bool secure) {
    fwRef* registry = fwComponentManager::GetInstance()->Registry();
    uint32_t block = 0;
    ASSERT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(registry, "nwchaintest", "nwchaintest", &block)));
    for (uint32_t i = 0; i < std::size(kPluginClasses); ++i) {
      if (i == 0 && !secure) continue;
      ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, kPluginClasses[i].name, block + i + 1)));
    }
  }
  void SetDefaultPipeline(bool on) {
    fwRef holder;
    ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_SETTINGS_STORE));
    auto* store = holder.As<ISettingsStore>();
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_SETTING", "DEFAULT_PIPELINE", &entry)));
    const uint8_t value = on ? 1 : 0;
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_BOOL, &value, 1)));
  }
  void SetPoolLimit(int32_t limit) { nw_Context().Settings()->poolLimit = limit; }
  // A proxy entry of the configuration, selected.
  void UseProxy(const char* host, uint16_t port, uint8_t pipelining, int32_t selector = 1) {
    nwSessionProxy& entry = selector <= 2 ? config_.firstProxy : config_.secondProxy;
    if (host) {
      ASSERT_TRUE(entry.SetHost(host, port));
    } else {
      entry.Clear();
    }
    entry.secondFlag = pipelining;
    config_.proxySelector = selector;
  }
  // A factory of the kind for the URL text with this fixture's
  // configuration.
  nwProtocolFactory* Factory(int32_t kind, const char* url, uint32_t preset = 0) {
    url_.Clear();
    if (url) url_.Parse(url);
    nwProtocolFactory* f = nwProtocolFactory::Create(kind, preset, layers_, nw_Context().ChainChecks());
    if (!f) return nullptr;
    f->SetUrl(&url_);
    f->SetDescriptor(&config_);
    return f;
  }

  nwSessionConfig config_;
  nwUrl url_;
  nwtest::ChainMakers layers_;
  std::vector<fwStaticComponent> rows_;
};

}  // namespace chain
