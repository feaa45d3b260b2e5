// The URL unit on a started library: class 0x3007 through the component
// manager, the service's URL cleaning and decoding slots, and the setting
// "TrovikUnkProtocol" that keeps URLs of unknown schemes without a path.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "framework/engine/nwICache.h"
#include "network/http/url/nwUrl.h"
#include "tests/common/net/engine_fixture.h"

namespace {

class UrlEngineTest : public engine::EngineTest {
 protected:
  // Writes the boolean setting of "HTTP_SETTING" through the settings store.
  void SetUnknownSchemeSetting(bool on) {
    auto* store = E().Create<ISettingsStore>(CLSID_SETTINGS_STORE);
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_SETTING", "TrovikUnkProtocol", &entry)));
    uint8_t value = on ? 1 : 0;
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_BOOL, &value, 1)));
    store->Release();
  }
};

// Each test starts and stops a library: the lexer's tables, which live on the
// engine heap, must go with the network's shutdown and come back with its
// start, or the next library's URLs would be read with freed tables.
TEST_F(UrlEngineTest, UrlsReadAfterTheLibraryWasStoppedAndStartedAgain) {
  for (int round = 0; round < 2; ++round) {
    nwUrl url;
    ASSERT_EQ(url.Parse("http://again.example/p"), NW_OK) << round;
    EXPECT_STREQ(url.GetText(), "http://again.example/p");
    url.Clear();
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>();
    ASSERT_TRUE(engine_->started());
  }
}

TEST_F(UrlEngineTest, TheFactoryMakesUrlObjectsOwnedByTheComponent) {
  IBase* object = nullptr;
  ASSERT_EQ(fwComponentManager::GetInstance()->CreateInstance(CLSID_NW_URL, &object), NW_OK);
  ASSERT_NE(object, nullptr);
  void* out = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_NW_URL, &out), NW_OK);
  auto* url = static_cast<IUrl*>(out);
  EXPECT_NE(url->Owner(), nullptr);
  EXPECT_EQ(url->Parse("https://factory.example:8443/x?y#z"), NW_OK);
  char buffer[64];
  int32_t size = sizeof buffer;
  EXPECT_EQ(url->GetText(buffer, &size), NW_OK);
  EXPECT_STREQ(buffer, "https://factory.example:8443/x?y");
  EXPECT_EQ(static_cast<nwUrl*>(url)->RefCount(), 1);
  object->Release();  // the last reference ends it
}

TEST_F(UrlEngineTest, TheServiceCleansAndDecodesThroughThisUnit) {
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  ASSERT_NE(cache, nullptr);
  int32_t size = -1;
  EXPECT_EQ(cache->NormalizeUrl("HTTP://h/a b", nullptr, &size), NW_OK);
  EXPECT_EQ(size, 14);  // "HTTP://h/a%20b"
  char buffer[32];
  EXPECT_EQ(cache->UnescapeUrl("a%20b%zz", buffer), NW_OK);
  EXPECT_STREQ(buffer, "a b%zz");
}

TEST_F(UrlEngineTest, UnknownSchemesKeepNoPathWhenTheSettingSaysSo) {
  SetUnknownSchemeSetting(true);
  nwUrl url;
  ASSERT_EQ(url.Parse("foo://host"), NW_OK);
  EXPECT_EQ(url.Record()->path, nullptr);
  EXPECT_EQ(url.Record()->pathForm, NW_PATH_ABSOLUTE);
  EXPECT_STREQ(url.GetText(), "foo://host");
  // Known schemes get their "/" whatever the setting.
  ASSERT_EQ(url.Parse("http://host"), NW_OK);
  EXPECT_STREQ(url.GetText(), "http://host/");
  SetUnknownSchemeSetting(false);
  ASSERT_EQ(url.Parse("foo://host"), NW_OK);
  EXPECT_STREQ(url.GetText(), "foo://host/");
}

}  // namespace
