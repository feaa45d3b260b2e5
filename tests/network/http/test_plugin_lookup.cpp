// The protocol plug-in lookup on a started engine: plug-ins of a test
// component registered under "NET:Protocol:" names, created by name through
// the component manager; the type bit per chain kind, the holders of the
// factory, refusals and names without a plug-in.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "library/components/lbComponentTable.h"
#include "network/http/transport/nwConnectionTargets.h"
#include "tests/network/http/test_component.h"
#include "tests/common/net/engine_fixture.h"

namespace {

int g_live = 0;  // plug-in objects alive

class TestPlugin : public fwRefCounted<IProtocolPlugin> {
 public:
  TestPlugin(uint32_t bit, fwResult answer) : bit_(bit), answer_(answer) { ++g_live; }
  ~TestPlugin() override { --g_live; }
  fwResult GetType(uint32_t* out) override {
    *out = bit_;
    return answer_;
  }

 private:
  uint32_t bit_;
  fwResult answer_;
};

// Class offsets of the test component's informal block.
enum : uint32_t { kSecure = 1, kLayer = 2, kRefusing = 3, kNothing = 4, kLong = 5 };

// A scheme whose plug-in name is longer than any short name the lookup
// composes on the stack.
constexpr char kLongScheme[] = "a-scheme-whose-name-runs-well-past-sixty-four-characters-of-text:";

IBase* MakePlugin(fwClassId localId) {
  switch (localId) {
    case kSecure: return new (std::nothrow) TestPlugin(4096, NW_OK);
    case kLayer: return new (std::nothrow) TestPlugin(0x20, NW_OK);
    case kRefusing: return new (std::nothrow) TestPlugin(4096, NW_FAIL);
    case kLong: return new (std::nothrow) TestPlugin(0x40, NW_OK);
    default: return nullptr;
  }
}
constexpr char kPluginComponent[] = "nwplugtest";
using PluginComponent = nwtest::TestComponent<kPluginComponent, &MakePlugin>;

// The library's table with the test component as one more row.
std::vector<fwStaticComponent> g_rows;

class PluginLookup : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    PluginComponent::Install(g_rows);
    fwRef* registry = fwComponentManager::GetInstance()->Registry();
    uint32_t block = 0;
    ASSERT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(registry, "nwplugtest", "nwplugtest", &block)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:Protocol:sectest:", block + kSecure)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:Protocol::9201", block + kLayer)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:Protocol:refusing:", block + kRefusing)));
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, "NET:Protocol:nothing:", block + kNothing)));
    std::string longName = "NET:Protocol:";
    longName += kLongScheme;
    ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(registry, longName.c_str(), block + kLong)));
  }
  void TearDown() override {
    engine::EngineTest::TearDown();
    lb_InstallComponentTable();
    EXPECT_EQ(g_live, 0);
  }
  static void Drop(nwPluginHolders& h) {
    if (h.scheme) h.scheme->Release();
    if (h.port) h.port->Release();
    h = nwPluginHolders{};
  }
};

TEST_F(PluginLookup, TheTypeBitByChainKindAndSlot) {
  struct Case {
    int32_t kind;
    int32_t slot;
    const char* text;
    uint32_t bit;
  } cases[] = {
      {1, NW_PLUGIN_SLOT_SCHEME, "sectest:", 4096},
      {2, NW_PLUGIN_SLOT_SCHEME, "sectest:", 128},  // the datagram chain's secure layer
      {2, NW_PLUGIN_SLOT_PORT, ":9201", 0x20},     // only 4096 is turned
      {1, NW_PLUGIN_SLOT_PORT, ":9201", 0x20},
      {1, NW_PLUGIN_SLOT_SCHEME, kLongScheme, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SCOPED_TRACE(c.kind);
    nwPluginHolders h;
    EXPECT_EQ(nw_LookupPlugin(&h, c.kind, c.slot, c.text), c.bit);
    bool scheme = c.slot == NW_PLUGIN_SLOT_SCHEME;
    EXPECT_EQ(scheme ? h.schemeBit : h.portBit, c.bit);
    EXPECT_EQ(scheme ? h.portBit : h.schemeBit, 0u);
    EXPECT_NE(scheme ? h.scheme : h.port, nullptr);
    EXPECT_EQ(scheme ? h.port : h.scheme, nullptr);
    EXPECT_EQ(g_live, 1);  // the holder's reference only
    Drop(h);
    EXPECT_EQ(g_live, 0);
  }
}

TEST_F(PluginLookup, AnotherSlotStoresNothingAndAHolderLetsGoOfItsOldPlugin) {
  nwPluginHolders h;
  EXPECT_EQ(nw_LookupPlugin(&h, 1, 0, "sectest:"), 4096u);
  EXPECT_EQ(h.scheme, nullptr);
  EXPECT_EQ(h.port, nullptr);
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ(nw_LookupPlugin(&h, 1, NW_PLUGIN_SLOT_SCHEME, "sectest:"), 4096u);
  IBase* first = h.scheme;
  EXPECT_EQ(nw_LookupPlugin(&h, 1, NW_PLUGIN_SLOT_SCHEME, ":9201"), 0x20u);
  EXPECT_NE(h.scheme, first);
  EXPECT_EQ(h.schemeBit, 0x20u);
  EXPECT_EQ(g_live, 1);
  Drop(h);
}

TEST_F(PluginLookup, NoPluginGivesZeroAndStoresNothing) {
  struct Case {
    const char* text;
  } cases[] = {{nullptr},         {"unregistered:"}, {"nothing:"},
               {"refusing:"},     {"sectestsuite:"},
               // the long name without its last character
               {"a-scheme-whose-name-runs-well-past-sixty-four-characters-of-text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    nwPluginHolders h;
    EXPECT_EQ(nw_LookupPlugin(&h, 1, NW_PLUGIN_SLOT_SCHEME, c.text), 0u);
    EXPECT_EQ(h.scheme, nullptr);
    EXPECT_EQ(h.schemeBit, 0u);
    EXPECT_EQ(g_live, 0);  // a refusing plug-in is released at once
  }
}

}  // namespace
