// https through a CONNECT tunnel of the tests' Python proxy in front of
// gnutls-serv (TLS 1.0, the real protocol engine, in the test program's own
// network namespace): a proxy that asks for credentials (407) gets them once
// per challenge, by asking the caller or from the authentication store, and
// the page arrives through the tunnel; NTLM's second challenge is answered
// without asking again; the proxy's credentials never travel inside the
// tunnel; a tunnel the origin closed is opened again for the next request.
#include <memory>
#include <string>
#include <vector>

#include "network/auth/nwAuthStore.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/nwNetworkContext.h"
#include "security/spSecurityContext.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/peer.h"
#include "network/http/transport/nwTunnelPark.h"
#include "framework/engine/nwICache.h"
#include "tests/security/script_peer.h"
#include "tests/security/secure_fixture.h"
#include "tests/security/test_handshake.h"

using namespace sptest;

namespace {

constexpr uint32_t kTls1 = 0x4;
constexpr char kProxy[] = CORVANE_SOURCE_DIR "/tests/network/auth/proxy_server.py";

class TunnelTest : public SecureTest {
 protected:
  void SetUp() override {
    SecureTest::SetUp();
    ASSERT_TRUE(hstest::GetCerts().ok);
    SetSetting("PROTOVER", int32_t(kTls1));
    SetSetting("VERIFYSERVER", 0);
    sp_Context().engineFactory = nullptr;
    settings_ = nw_Context().ProxySettings();
    ASSERT_NE(settings_, nullptr);
    entry_ = settings_->Entry(NW_PROXY_HTTP, 0);
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    if (entry_) {
      entry_->SetCredentials(5, "", "");
      entry_->SetHost(nullptr, 0);
      settings_->SetSelection(NW_PROXY_HTTP, 0);
      nw_Context().AuthStore()->RemoveCredentials(nullptr, "http://127.0.0.1/");
    }
    SecureTest::TearDown();
  }

  // gnutls-serv in HTTP mode on the RSA certificate (3DES, TLS 1.0); it
  // answers one request per connection and closes. Its port is 0 where it
  // cannot run (no network namespace of the test program's own).
  static std::unique_ptr<peer::TlsServer> StartOrigin() {
    const hstest::Certs& c = hstest::GetCerts();
    return std::make_unique<peer::TlsServer>(
        c.rsaCertPem, c.rsaKeyPem,
        std::vector<std::string>{"--priority=NONE:+VERS-TLS1.0:+3DES-CBC:+RSA:+SHA1:+COMP-NULL:+SIGN-ALL:%COMPAT"},
        60);
  }

  // The proxy with the scheme, made the active proxy of sessions made
  // afterwards.
  std::unique_ptr<peer::Process> StartProxy(const char* scheme, const char* tunnel = "auth") {
    auto proxy = std::make_unique<peer::Process>(std::vector<std::string>{kProxy, scheme, tunnel}, 60);
    const int port = peer::ReadPort(*proxy);
    EXPECT_NE(port, 0);
    entry_->SetHost("127.0.0.1", uint16_t(port));
    settings_->SetSelection(NW_PROXY_HTTP, 1);
    return proxy;
  }

  // The verdicts of the proxy's CONNECT lines for the origin, read until
  // none comes for a while.
  static std::vector<std::string> ConnectVerdicts(peer::Process& proxy, const std::string& origin) {
    std::vector<std::string> verdicts;
    const std::string prefix = "connect CONNECT " + origin + " HTTP/1.1 host=" + origin + " ";
    for (std::string line = proxy.ReadLine(1000); !line.empty(); line = proxy.ReadLine(300)) {
      verdicts.push_back(line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line);
    }
    return verdicts;
  }

  nwProxySettings* settings_ = nullptr;
  nwProxyEntry* entry_ = nullptr;
};

// The gnutls page after `challenges` answers of the proxy (each reported
// with its status 407): TLS 1.0 with the suite pinned, and the request's
// head as gnutls-serv saw it.
void ExpectPage(const e2e::AuthFetch& f, size_t challenges) {
  EXPECT_TRUE(f.finished) << f.Describe();
  EXPECT_TRUE(f.Errors().empty()) << f.Describe();
  std::vector<int> statuses(challenges, 407);
  statuses.push_back(200);
  ASSERT_EQ(f.Statuses(), statuses) << f.Describe();
  EXPECT_NE(f.body.find("RSA_3DES_EDE_CBC_SHA1"), std::string::npos) << f.body;
  EXPECT_NE(f.body.find("Your HTTP header was"), std::string::npos) << f.body;
  // The proxy's credentials went with the CONNECT only.
  EXPECT_EQ(f.body.find("Proxy-Authorization"), std::string::npos) << f.body;
}

}  // namespace

// A 407 to CONNECT: the caller is asked once per challenge (Basic once,
// NTLM at its first challenge only, its server token answered with the
// same credentials), the CONNECT goes again with them and the page comes
// through the tunnel. The origin closes after its answer; the next request
// opens a new tunnel whose CONNECT carries the stored credentials at once.
TEST_F(TunnelTest, ProxyCredentialsAreAskedOncePerChallengeAndStored) {
  std::unique_ptr<peer::TlsServer> origin = StartOrigin();
  if (origin->port() == 0) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  const std::string authority = "127.0.0.1:" + std::to_string(origin->port());
  const std::string url = "https://" + authority + "/";
  const struct {
    const char* scheme;
    const char* user;
    const char* password;
    int asked;
    std::vector<std::string> first;  // the CONNECT verdicts of the first request
    std::vector<std::string> next;   // and of the next
  } cases[] = {
      {"basic", "pu", "pp", 1, {"none", "ok"}, {"ok"}},
      {"ntlm", "Proxy\\Agent", "Password", 1, {"none", "negotiate", "ok"}, {"ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    std::unique_ptr<peer::Process> proxy = StartProxy(c.scheme);
    ISession* session = e2e::MakeSession();
    ASSERT_NE(session, nullptr);
    e2e::AuthFetch f;
    e2e::RunWithCredentials(E(), session, url, &f, c.user, c.password);
    EXPECT_EQ(f.asked, c.asked) << f.Describe();
    ExpectPage(f, c.first.size() - 1);
    EXPECT_EQ(ConnectVerdicts(*proxy, authority), c.first);

    e2e::AuthFetch next;
    e2e::RunWithCredentials(E(), session, url, &next, nullptr, nullptr);
    EXPECT_EQ(next.asked, 0) << next.Describe();
    ExpectPage(next, 0);
    EXPECT_EQ(ConnectVerdicts(*proxy, authority), c.next);
    session->Release();
    E().host().PumpFor(20);
    entry_->SetCredentials(5, "", "");
    nw_Context().AuthStore()->RemoveCredentials(nullptr, "http://127.0.0.1/");
  }
}

// Wrong credentials: every 407 is answered by exactly one new CONNECT with
// the credentials asked for again, until the attempts are used up; then
// the request ends with error 30 and the proxy's status, and no page.
TEST_F(TunnelTest, WrongProxyCredentialsEndAfterTheAttempts) {
  std::unique_ptr<peer::TlsServer> origin = StartOrigin();
  if (origin->port() == 0) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  const std::string authority = "127.0.0.1:" + std::to_string(origin->port());
  std::unique_ptr<peer::Process> proxy = StartProxy("basic");
  ISession* session = e2e::MakeSession();
  ASSERT_NE(session, nullptr);
  e2e::AuthFetch f;
  e2e::RunWithCredentials(E(), session, "https://" + authority + "/", &f, "pu", "wrong");
  session->Release();
  E().host().PumpFor(20);
  EXPECT_TRUE(f.finished) << f.Describe();
  EXPECT_TRUE(f.body.empty()) << "the proxy's page is not the origin's: " << f.body;
  const std::vector<e2e::Notice> errors = f.Of(NW_HEV_ERROR);
  ASSERT_EQ(errors.size(), 1u) << f.Describe();
  EXPECT_EQ(errors[0].p2, uintptr_t(NW_HTTP_AUTH_USED_UP));
  EXPECT_EQ(errors[0].p3, 407u);
  const std::vector<std::string> verdicts = ConnectVerdicts(*proxy, authority);
  ASSERT_GE(verdicts.size(), 2u);
  EXPECT_EQ(verdicts[0], "none");
  for (size_t i = 1; i < verdicts.size(); ++i) EXPECT_EQ(verdicts[i], "bad") << i;
  // One question per challenge answered, one CONNECT per answer.
  EXPECT_EQ(size_t(f.asked), verdicts.size() - 1) << f.Describe();
}

// While the origin keeps its connection, the next https request to it
// through the proxy goes through the same tunnel: one CONNECT and one
// handshake carry two pages. The origin closes after the second; the closed
// tunnel leaves the park, and the third request opens a new one.
TEST_F(TunnelTest, AnOpenTunnelCarriesTheNextRequest) {
  const hstest::Certs& c = hstest::GetCerts();
  ScriptPeer origin("handshake_peer.py", "{\"version\": \"tls1\", \"suite\": 10, \"certs\": [\"" +
                                             hstest::Hex(c.rsaDer) + "\"], \"key\": \"" + hstest::JsonText(c.rsaKey) +
                                             "\", \"body\": \"page\", \"keepAlive\": 2, \"connections\": 2}");
  ASSERT_NE(origin.port(), 0);
  const std::string authority = "127.0.0.1:" + std::to_string(origin.port());
  std::unique_ptr<peer::Process> proxy = StartProxy("basic", "open");
  ISession* session = e2e::MakeSession();
  ASSERT_NE(session, nullptr);
  const char* paths[] = {"/a", "/b", "/c"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    e2e::Fetch f;
    e2e::Run(E(), session, "https://" + authority + path, e2e::kGet, &f, 15000);
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
    EXPECT_EQ(f.body, std::string("page ") + path);
    if (std::string(path) == "/a") {
      EXPECT_EQ(nwTunnelPark::Count(), 1u) << "the open tunnel is kept";
    } else if (std::string(path) == "/b") {
      // The origin closed after its second page: the tunnel goes.
      EXPECT_TRUE(E().host().PumpUntil([] { return nwTunnelPark::Count() == 0; }, 5000));
    }
  }
  EXPECT_EQ(ConnectVerdicts(*proxy, authority), (std::vector<std::string>{"ok", "ok"}));
  const std::vector<std::string> first = origin.Lines(3000);
  EXPECT_TRUE(Has(first, "request GET /a HTTP/1.1")) << Joined(first);
  EXPECT_TRUE(Has(first, "request GET /b HTTP/1.1")) << Joined(first);
  // The network's stop closes a kept tunnel.
  EXPECT_EQ(nwTunnelPark::Count(), 1u);
  nwTunnelPark::CloseAll();
  EXPECT_EQ(nwTunnelPark::Count(), 0u);
  // The closed layers end at the registry's next walk (the kick its
  // dispatcher runs).
  nwLayerRegistry* registry = nwLayerRegistry::Current();
  ASSERT_NE(registry, nullptr);
  registry->OnDispatchKick();
  const std::vector<std::string> second = origin.Lines(3000);
  EXPECT_TRUE(HasPrefix(second, "client_finished ok")) << Joined(second);
  EXPECT_TRUE(Has(second, "request GET /c HTTP/1.1")) << Joined(second);
  session->Release();
  E().host().PumpFor(50);
}
