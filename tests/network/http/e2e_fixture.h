// The end-to-end tests' fixture: a started library whose network component
// takes requests through its public objects (see e2e_client.h), settings of
// "HTTP_SETTING" written by the tests, and fetches bounded in time.
#pragma once

#include <gtest/gtest.h>

#include "middleware/services/mwSettingsStore.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"

namespace e2e {

class EndToEndTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // The component is loaded as a client's first use loads it.
    ASSERT_NE(fw_GetNetworkService(), nullptr);
    ASSERT_NE(nw_Context().settings, nullptr);
    ASSERT_EQ(nw_Context().settings->started, 1);
    // The client says it takes gzip and deflate, so nginx compresses text.
    SetText("ACCEPT_ENCODING", "gzip, deflate", "HTTP_HEADER");
    session_ = MakeSession();
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    EndSession();
    engine::EngineTest::TearDown();
  }
  // Lets the test's session go and puts the settings back.
  void EndSession() {
    if (session_) {
      session_->Cancel();
      session_->Release();
      session_ = nullptr;
    }
    E().host().PumpFor(50);
    RestoreSettings();
  }

  // Settings the test writes, put back as they were when it ends: the
  // settings file can outlive the test's device root (the program folder
  // is kept for the whole process), and other tests read these keys.
  void SetInt(const char* key, int32_t value, const char* section = "HTTP_SETTING") {
    Write(section, key, CFG_TYPE_INT, &value, 4);
  }
  void SetBool(const char* key, bool value, const char* section = "HTTP_SETTING") {
    const uint8_t v = value ? 1 : 0;
    Write(section, key, CFG_TYPE_BOOL, &v, 1);
  }
  void SetText(const char* key, const char* value, const char* section = "HTTP_SETTING") {
    Write(section, key, CFG_TYPE_STRING, value, uint32_t(std::strlen(value)));
  }

  // Submits the request through the test's session; bounded in time.
  Fetch Get(const std::string& url, int32_t kind = kGet, int timeoutMs = 20000) {
    Fetch f;
    e2e::Run(E(), session_, url, kind, &f, timeoutMs);
    return f;
  }
  // A form POST (kind 8) of the body.
  Fetch Post(const std::string& url, const char* form, int timeoutMs = 20000) {
    Fetch f;
    e2e::Run(E(), session_, url, kPost, &f, timeoutMs, form);
    return f;
  }

  struct Saved {
    mwSettingsEntry* entry;
    uint32_t type;
    bool present;
    std::string value;
  };
  void Write(const char* section, const char* key, uint32_t type, const void* value, uint32_t size) {
    ISettingsStore* store = mwSettingsStore::GetInstance();
    ASSERT_NE(store, nullptr);
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(store->Find(section, key, &entry)));
    bool known = false;
    for (const Saved& s : saved_) known |= s.entry == entry;
    if (!known) {
      char old[256] = {};
      uint32_t length = type == CFG_TYPE_STRING ? sizeof old : type == CFG_TYPE_INT ? 4 : 1;
      const bool present = fw_Succeeded(store->Read(entry, type, old, &length));
      saved_.push_back(Saved{entry, type, present,
                             std::string(old, type == CFG_TYPE_STRING ? std::strlen(old) : length)});
    }
    ASSERT_TRUE(fw_Succeeded(store->Write(entry, type, value, size)));
  }
  void RestoreSettings() {
    ISettingsStore* store = mwSettingsStore::GetInstance();
    if (!store) return;
    for (auto s = saved_.rbegin(); s != saved_.rend(); ++s) {
      if (s->present) {
        store->Write(s->entry, s->type, s->value.data(), uint32_t(s->value.size()));
      } else if (s->type == CFG_TYPE_STRING) {
        // A value of another type reads as no value, as a missing key does.
        const int32_t none = 0;
        store->Write(s->entry, CFG_TYPE_INT, &none, 4);
      } else {
        store->Write(s->entry, CFG_TYPE_STRING, "", 0);
      }
    }
    saved_.clear();
  }

  std::vector<Saved> saved_;
  ISession* session_ = nullptr;
};

// A suite whose Python server (the program's text, which prints "port N"
// first) is started once for the suite; each test finds its port.
template <const char* Program>
class PythonServerTest : public EndToEndTest {
 protected:
  static void SetUpTestSuite() { server_ = new peer::Process({"-c", Program}, 120); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    port_ = 0;
  }
  void SetUp() override {
    EndToEndTest::SetUp();
    if (!port_) port_ = peer::ReadPort(*server_);
    ASSERT_NE(port_, 0) << "the Python server did not start";
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  static inline peer::Process* server_ = nullptr;
  static inline int port_ = 0;
};

}  // namespace e2e
