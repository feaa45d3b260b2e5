// The end-to-end tests' fixture: a started library whose network component
// takes requests through its public objects (see e2e_client.h), settings of
// "HTTP_SETTING" written by the tests, and fetches bounded in time.
#pragma once

#include <gtest/gtest.h>

#include "middleware/services/mwSettingsStore.h"
#include "network/http/nwNetworkSettings.h"
#include "tests/http/e2e_client.h"
#include "tests/net/engine_fixture.h"
#include "tests/net/peer.h"

namespace e2e {

class EndToEndTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // The component is loaded as a client's first use loads it.
    ASSERT_NE(fw_GetNetworkService(), nullptr);
    ASSERT_NE(nwNetworkSettings::PeekInstance(), nullptr);
    ASSERT_EQ(nwNetworkSettings::PeekInstance()->started, 1);
    savedCacheMode_ = PlugCacheMode();
    // The client says it takes gzip and deflate, so nginx compresses text.
    SetText("ACCEPT_ENCODING", "gzip, deflate", "HTTP_HEADER");
    session_ = MakeSession();
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    if (session_) {
      session_->Cancel();
      session_->Release();
      session_ = nullptr;
    }
    E().host().PumpFor(50);
    engine::EngineTest::TearDown();
    nw_HttpStartLinks().getCacheMode = savedCacheMode_;
  }

  // Writes an integer or a boolean of "HTTP_SETTING".
  void SetInt(const char* key, int32_t value, const char* section = "HTTP_SETTING") {
    ISettingsStore* store = mwSettingsStore::GetInstance();
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find(section, key, &entry)));
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_INT, &value, 4)));
  }
  void SetText(const char* key, const char* value, const char* section = "HTTP_SETTING") {
    ISettingsStore* store = mwSettingsStore::GetInstance();
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find(section, key, &entry)));
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_STRING, value, uint32_t(std::strlen(value)))));
  }
  void SetBool(const char* key, bool value, const char* section = "HTTP_SETTING") {
    ISettingsStore* store = mwSettingsStore::GetInstance();
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find(section, key, &entry)));
    const uint8_t v = value ? 1 : 0;
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_BOOL, &v, 1)));
  }

  // Submits the request through the test's session; bounded in time.
  Fetch Get(const std::string& url, int32_t kind = kGet, int timeoutMs = 20000) {
    Fetch f;
    e2e::Run(E(), session_, url, kind, &f, timeoutMs);
    return f;
  }

  ISession* session_ = nullptr;
  uint32_t (*savedCacheMode_)(nwHttpSession*, uintptr_t) = nullptr;
};

}  // namespace e2e
