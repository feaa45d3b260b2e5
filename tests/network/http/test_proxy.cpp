// Proxy settings and proxy entries through the component: ICache's proxy
// slots, entry objects of class 0x300A made by the component manager, the
// selection words, entry copies that keep long credentials whole, the
// entry's size convention, and what sessions read of the global proxies
// through the source of the settings they are made with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/ids/nwClassIds.h"
#include "network/auth/nwProxySettings.h"
#include "network/auth/nwProxySettingsSource.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwSession.h"
#include "framework/engine/nwICache.h"
#include "network/http/nwNetworkStart.h"
#include "tests/common/net/engine_fixture.h"

namespace {

class ProxyTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // Fresh proxy settings, as the next start builds them.
    Drop();
    nw_Context().Build();
  }
  void TearDown() override {
    Drop();
    engine::EngineTest::TearDown();
  }
  static void Drop() {
    if (nwProxySettings* s = nw_Context().proxySettings) s->Destroy();
  }
  ICache* Cache() { return static_cast<ICache*>(fw_GetNetworkService()); }
  // An entry object made by class id (one reference).
  IProxyEntry* NewEntry() {
    IBase* object = nullptr;
    EXPECT_EQ(fwComponentManager::GetInstance()->CreateInstance(CLSID_NW_PROXY_ENTRY, &object), NW_OK);
    void* itf = nullptr;
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_NW_PROXY_ENTRY, &itf), NW_OK);
    EXPECT_EQ(itf, static_cast<void*>(object));
    return static_cast<IProxyEntry*>(object);
  }
};

TEST_F(ProxyTest, SelectionWordsDecideWhichEntryIsInUse) {
  ICache* cache = Cache();
  ASSERT_NE(cache, nullptr);
  nwProxySettings* s = nw_Context().ProxySettings();
  // Fresh: kind 1 has no proxy; kind 2 uses its first entry once it has a host.
  EXPECT_EQ(s->IsProxyEnabled(), 0);
  EXPECT_EQ(s->IsProxyUsable(NW_PROXY_HTTP), 0);
  EXPECT_EQ(s->IsProxyUsable(NW_PROXY_WAP), 0);
  s->Entry(NW_PROXY_WAP, 0)->SetHost("gw.test", 9201);
  EXPECT_EQ(s->IsProxyUsable(NW_PROXY_WAP), 1);
  EXPECT_EQ(s->Group(NW_PROXY_WAP)->set, 0);

  // The second entry of kind 1: present but not in use until selected.
  EXPECT_EQ(cache->SetAltProxy(NW_PROXY_HTTP, "alt.test", 3128), NW_OK);
  EXPECT_EQ(s->HasAltProxy(NW_PROXY_HTTP), 1);
  EXPECT_EQ(s->IsAltProxyUsable(NW_PROXY_HTTP), 0);
  EXPECT_EQ(s->IsProxyEnabled(), 0);
  EXPECT_EQ(s->Selection(NW_PROXY_HTTP), 0) << "the second entry's setters leave the word";
  struct Case {
    int32_t selection;
    int first, alt, enabled;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 1, 1}, {4, 0, 1, 1}, {5, 0, 0, 0}};
  for (const Case& c : cases) {
    s->SetSelection(NW_PROXY_HTTP, c.selection);
    EXPECT_EQ(s->IsProxyUsable(NW_PROXY_HTTP), c.first) << c.selection;
    EXPECT_EQ(s->IsAltProxyUsable(NW_PROXY_HTTP), c.alt) << c.selection;
    EXPECT_EQ(s->IsProxyEnabled(), c.enabled) << c.selection;
  }

  // SetProxy: first entry, group set, word 1.
  EXPECT_EQ(cache->SetProxy(NW_PROXY_HTTP, "proxy.test", 8080), NW_OK);
  EXPECT_EQ(s->Selection(NW_PROXY_HTTP), 1);
  EXPECT_EQ(s->Group(NW_PROXY_HTTP)->set, 1);
  EXPECT_EQ(s->IsProxyEnabled(), 1);
  char host[32];
  int32_t size = sizeof host;
  uint16_t port = 0;
  EXPECT_EQ(cache->GetProxy(NW_PROXY_HTTP, host, &size, &port), NW_OK);
  EXPECT_STREQ(host, "proxy.test");
  EXPECT_EQ(port, 8080);
  size = sizeof host;
  EXPECT_EQ(cache->GetAltProxy(NW_PROXY_HTTP, host, &size, &port), NW_OK);
  EXPECT_STREQ(host, "alt.test");
  EXPECT_EQ(port, 3128);
  // An empty host is refused by the entry, which keeps its host.
  EXPECT_EQ(cache->SetProxy(NW_PROXY_HTTP, "", 1), NW_OK);
  EXPECT_STREQ(s->Entry(NW_PROXY_HTTP, 0)->Host(), "proxy.test");
  EXPECT_EQ(cache->SetProxy(NW_PROXY_HTTP, nullptr, 1), NW_OK);
  EXPECT_EQ(s->Entry(NW_PROXY_HTTP, 0)->Host(), nullptr);
  EXPECT_EQ(s->Entry(NW_PROXY_HTTP, 0)->Port(), 0);
  EXPECT_EQ(cache->SetProxy(7, "p.test", 1), NW_OK) << "other kinds change nothing";
  EXPECT_EQ(s->Selection(7), 0);
}

TEST_F(ProxyTest, EntryObjectsGoInAndOutWhole) {
  ICache* cache = Cache();
  IProxyEntry* entry = NewEntry();
  ASSERT_NE(entry, nullptr);
  const std::string user(50, 'u');
  const std::string password(80, 'p');
  EXPECT_EQ(entry->SetHost("entry.test", 8888), NW_OK);
  EXPECT_EQ(entry->SetEnabled(1), NW_OK);
  EXPECT_EQ(entry->SetSecondFlag(1), NW_OK);
  EXPECT_EQ(entry->SetOption(9), NW_OK);
  EXPECT_EQ(entry->SetCredentials(2, user.c_str(), password.c_str()), NW_OK);
  EXPECT_EQ(entry->SetCredentials(2, nullptr, "x"), NW_FAIL);
  EXPECT_EQ(cache->SetProxyEntry(NW_PROXY_HTTP, entry), NW_OK);
  entry->Release();

  nwProxySettings* s = nw_Context().ProxySettings();
  nwProxyEntry* first = s->Entry(NW_PROXY_HTTP, 0);
  EXPECT_STREQ(first->Host(), "entry.test");
  EXPECT_EQ(first->Port(), 8888);
  EXPECT_EQ(first->Enabled(), 1);
  EXPECT_EQ(first->SecondFlag(), 1);
  EXPECT_EQ(first->Option(), 9);
  EXPECT_EQ(first->AuthType(), 2);
  EXPECT_EQ(std::string(first->User().GetString()), user) << "50 characters and more are copied whole";
  EXPECT_EQ(std::string(first->Password().GetString()), password);
  EXPECT_EQ(first->RefCount(), 0) << "the settings' own entry counts no references";
  EXPECT_EQ(s->Selection(NW_PROXY_HTTP), 1);
  EXPECT_EQ(s->Group(NW_PROXY_HTTP)->set, 1);

  // And back out into a fresh object.
  IProxyEntry* out = NewEntry();
  EXPECT_EQ(cache->GetProxyEntry(NW_PROXY_HTTP, out), NW_OK);
  auto* copy = static_cast<nwProxyEntry*>(out);
  EXPECT_STREQ(copy->Host(), "entry.test");
  EXPECT_EQ(std::string(copy->Password().GetString()), password);
  EXPECT_EQ(copy->RefCount(), 1) << "Assign leaves the reference count";
  // The second entry; the word stays.
  s->SetSelection(NW_PROXY_HTTP, 0);
  EXPECT_EQ(cache->SetAltProxyEntry(NW_PROXY_HTTP, out), NW_OK);
  EXPECT_STREQ(s->Entry(NW_PROXY_HTTP, 1)->Host(), "entry.test");
  EXPECT_EQ(s->Selection(NW_PROXY_HTTP), 0);
  out->Release();
  EXPECT_EQ(cache->SetProxyEntry(NW_PROXY_HTTP, nullptr), NW_FAIL);

  // An object that is no proxy entry.
  IBase* url = nullptr;
  ASSERT_EQ(fwComponentManager::GetInstance()->CreateInstance(CLSID_NW_URL, &url), NW_OK);
  EXPECT_EQ(cache->SetProxyEntry(NW_PROXY_HTTP, url), NW_FAIL);
  url->Release();
}

TEST_F(ProxyTest, CredentialsAndHostFollowTheSizeConvention) {
  nwProxyEntry entry;
  const std::string user(60, 'u');
  ASSERT_EQ(entry.SetCredentials(7, user.c_str(), "secret"), NW_OK);
  struct Case {
    int32_t userSize, passwordSize;
    std::string user, password;
  } cases[] = {
      {61, 7, user, "secret"},
      {60, 6, "", ""},  // as long as the text: emptied
      {200, 200, user, "secret"},
  };
  for (const Case& c : cases) {
    char u[256], p[256];
    std::strcpy(u, "old");
    std::strcpy(p, "old");
    EXPECT_EQ(entry.GetCredentials(u, c.userSize, p, c.passwordSize), 7);
    EXPECT_EQ(std::string(u), c.user) << c.userSize;
    EXPECT_EQ(std::string(p), c.password) << c.passwordSize;
  }

  // Assign copies everything, including an empty source's lack of host.
  nwProxyEntry target("old.test", 1);
  target.SetCredentials(1, "a", "b");
  EXPECT_TRUE(target.Assign(entry));
  EXPECT_EQ(target.Host(), nullptr);
  EXPECT_EQ(target.Port(), 0);
  EXPECT_EQ(std::string(target.User().GetString()), user);
  EXPECT_EQ(target.AuthType(), 7);
  EXPECT_TRUE(target.Assign(target));

  // GetHost.
  nwProxyEntry host("abcd.test", 80);
  struct HostCase {
    bool withBuffer, withSize;
    int32_t capacity;
    fwResult result;
    int32_t sizeOut;
    const char* text;
  } hostCases[] = {
      {true, true, 10, NW_OK, 9, "abcd.test"},
      {true, true, 9, NW_E_BUFFER_TOO_SMALL, 9, ""},  // exactly as long as the host
      {false, true, 0, NW_OK, 9, nullptr},            // length query
      {true, false, 0, NW_FAIL, 0, ""},
  };
  for (const HostCase& c : hostCases) {
    char buffer[32];
    std::strcpy(buffer, "old");
    int32_t size = c.capacity;
    uint16_t port = 0;
    EXPECT_EQ(host.GetHost(c.withBuffer ? buffer : nullptr, c.withSize ? &size : nullptr, &port), c.result)
        << c.capacity;
    if (c.withSize) {
      EXPECT_EQ(size, c.sizeOut);
      EXPECT_EQ(port, 80);
    }
    if (c.text) {
      EXPECT_STREQ(buffer, c.text);
    }
  }
  nwProxyEntry none;
  char buffer[8] = "old";
  int32_t size = sizeof buffer;
  EXPECT_EQ(none.GetHost(buffer, &size, nullptr), NW_OK);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(none.SetHost("", 1), NW_FAIL);
  uint8_t flag = 9;
  EXPECT_EQ(none.GetEnabled(nullptr), NW_FAIL);
  EXPECT_EQ(none.GetSecondFlag(&flag), NW_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(none.Option(), 1);
  EXPECT_EQ(none.AuthType(), 5);
}

TEST_F(ProxyTest, SessionsReadTheGlobalProxies) {
  ICache* cache = Cache();
  ASSERT_EQ(cache->SetProxy(NW_PROXY_HTTP, "proxy.test", 8080), NW_OK);
  nw_Context().ProxySettings()->Entry(NW_PROXY_HTTP, 0)->SetSecondFlag(1);
  nwProxySource& source = nw_Context().Proxies();
  nwSessionProxy copy;
  ASSERT_TRUE(source.GetEntry(NW_PROXY_HTTP, 0, &copy));
  EXPECT_STREQ(copy.host, "proxy.test");
  EXPECT_EQ(copy.port, 8080);
  EXPECT_EQ(copy.secondFlag, 1);
  EXPECT_FALSE(source.GetEntry(NW_PROXY_HTTP, 1, &copy)) << "no second entry";
  EXPECT_EQ(source.GetSelection(NW_PROXY_HTTP), 1);
  source.SetSelection(NW_PROXY_HTTP, 0);
  EXPECT_EQ(nw_Context().ProxySettings()->IsProxyEnabled(), 0);
  EXPECT_EQ(source.GetFirstSecondFlag(), 1);
  source.ClearFirstSecondFlag();
  EXPECT_EQ(source.GetFirstSecondFlag(), 0);
}

// The sessions' view asks its source for the settings on every call: a
// view made before a stop reads the settings made after it, and without
// settings every answer is empty (as are the ICache slots' helpers).
TEST_F(ProxyTest, TheSessionsViewAsksItsSourceEachTime) {
  struct Source final : nwProxySettingsSource {
    nwProxySettings* settings = nullptr;
    nwProxySettings* ProxySettings() override { return settings; }
  } source;
  nwSettingsProxies proxies(source);
  nwSessionProxy copy;
  EXPECT_FALSE(proxies.GetEntry(NW_PROXY_HTTP, 0, &copy));
  EXPECT_EQ(proxies.GetSelection(NW_PROXY_WAP), 0);
  EXPECT_EQ(proxies.GetFirstSecondFlag(), 0);
  proxies.SetSelection(NW_PROXY_HTTP, 1);
  proxies.ClearFirstSecondFlag();
  const char* host = nullptr;
  EXPECT_FALSE(nw_ProxyHost(nullptr, NW_PROXY_HTTP, 0, &host, nullptr));
  EXPECT_EQ(nw_SetProxyHost(nullptr, NW_PROXY_HTTP, 0, "p.test", 1, 1), NW_FAIL);
  for (const char* name : {"first.test", "second.test"}) {
    Drop();
    nw_Context().Build();
    source.settings = nw_Context().ProxySettings();
    ASSERT_NE(source.settings, nullptr);
    ASSERT_EQ(nw_SetProxyHost(source.settings, NW_PROXY_HTTP, 0, name, 8080, 1), NW_OK);
    ASSERT_TRUE(proxies.GetEntry(NW_PROXY_HTTP, 0, &copy)) << name;
    EXPECT_STREQ(copy.host, name);
    EXPECT_EQ(proxies.GetSelection(NW_PROXY_HTTP), 1) << name;
  }
}

}  // namespace
