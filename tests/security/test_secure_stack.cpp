// The secure layer with real peers on loopback: plain HTTP through the
// handler in pass-through to a Python HTTP server, https requests of the
// network component against a TLS server when the connection has no
// protocol engine or its engine has no handshake states yet (they fail
// cleanly, without waiting for a time-out), and
// https through a CONNECT tunnel of a Python proxy.
#include <chrono>
#include <string>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/nwNetworkContext.h"
#include "framework/engine/nwICache.h"
#include "network/http/transport/nwConnectionTargets.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/peer.h"
#include "tests/security/loopback_socket.h"
#include "tests/security/secure_fixture.h"

using namespace sptest;

namespace {

uintptr_t W(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The lower side's send and receive over the socket in Recorder::user.
int SocketOf(Recorder* r) { return int(reinterpret_cast<intptr_t>(r->user)); }
fwResult SocketSend(Recorder* r, const uint8_t* data, int32_t length, int32_t* sent) {
  const int64_t n = SendAll(SocketOf(r), data, length);
  if (sent) *sent = n > 0 ? int32_t(n) : 0;
  return n >= 0 ? NW_OK : NW_FAIL;
}
fwResult SocketReceive(Recorder* r, uint8_t* buffer, int32_t capacity, int32_t* received) {
  const int64_t n = ReceiveSome(SocketOf(r), buffer, capacity);
  if (received) *received = n > 0 ? int32_t(n) : 0;
  return n >= 0 ? NW_OK : NW_FAIL;
}

// A self-signed certificate for the name and its key: cert.pem and key.pem
// in the folder.
bool MakeCertificate(pktest::TempDir& dir, const std::string& name) {
  int status = -1;
  pktest::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout " + dir.File("key.pem") + " -out " +
                  dir.File("cert.pem") + " -subj /CN=" + name + " -addext subjectAltName=" +
                  (name.find_first_not_of("0123456789.") == std::string::npos ? "IP:" : "DNS:") + name +
                  " 2>/dev/null",
              &status);
  return status == 0;
}

}  // namespace

// The handler the network finds by name, switched to pass-through, carries
// a request and its answer unchanged between the layer above and a real
// server.
TEST_F(SecureTest, PassThroughToHttpServer) {
  peer::TempDir folder;
  const std::string file = folder.WriteFile("page.bin", 200000, 7);
  peer::HttpServer server(folder.path(), 30);
  ASSERT_NE(server.port(), 0);

  nwPluginHolders holders;
  ASSERT_EQ(nw_LookupPlugin(&holders, 1, NW_PLUGIN_SLOT_SCHEME, "https:"), SP_LAYER_TYPE_HTTPS);
  auto* handler = static_cast<INetProtocolPlugin*>(holders.scheme);
  const int s = DialLoopback(server.port());
  ASSERT_GE(s, 0);
  lower.user = reinterpret_cast<void*>(intptr_t(s));
  lower.onSend = SocketSend;
  lower.onReceive = SocketReceive;
  ASSERT_EQ(handler->SetTransportTable(upper.Table()), NW_OK);
  ASSERT_EQ(handler->SetNotifyTable(lower.Table()), NW_OK);
  nwPluginTable f{};
  ASSERT_EQ(handler->GetFunctionTable(&f), NW_OK);
  auto down = [&f](int k, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
    return f.layer.group2[k](f.layer.context2, a, b, c, 0);
  };

  down(11, SP_PASS_THROUGH_BIT);
  const std::string request = "GET /page.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  int32_t sent = 0;
  ASSERT_EQ(down(1, W(request.data()), request.size(), W(&sent)), NW_OK);
  EXPECT_EQ(sent, int32_t(request.size()));
  std::string answer;
  uint8_t buffer[16384];
  for (;;) {
    int32_t got = 0;
    if (fw_Failed(down(3, W(buffer), sizeof buffer, W(&got))) || got == 0) break;
    answer.append(reinterpret_cast<const char*>(buffer), size_t(got));
  }
  CloseSocket(s);
  const size_t head = answer.find("\r\n\r\n");
  ASSERT_NE(head, std::string::npos);
  EXPECT_EQ(answer.compare(0, 15, "HTTP/1.0 200 OK"), 0) << answer.substr(0, 40);
  EXPECT_TRUE(answer.substr(head + 4) == file);
  // Nothing reached the layer above: the exchange was the caller's.
  EXPECT_TRUE(upper.calls.empty());
  handler->Release();
}

// An https request through the network component to a TLS server: without
// a protocol engine, or with the real engine speaking WTLS, which the
// server does not understand, the secure layer fails the connection, and
// the request ends with an error instead of hanging.
TEST_F(SecureTest, HttpsWithoutEngineFailsCleanly) {
  pktest::TempDir dir;
  ASSERT_TRUE(MakeCertificate(dir, "127.0.0.1"));
  peer::TlsServer server(dir.File("cert.pem"), dir.File("key.pem"), 30);
  ASSERT_NE(server.port(), 0);

  const struct {
    const char* what;
    int32_t protover;
    bool scriptedUnits;
  } cases[] = {{"no version selected", 0, true}, {"the real engine speaking WTLS", 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetSetting("PROTOVER", c.protover);
    if (!c.scriptedUnits) UseRealUnits();
    const int made = ScriptedEngine::created;
    ISession* session = e2e::MakeSession();
    ASSERT_NE(session, nullptr);
    e2e::Fetch f;
    const auto start = std::chrono::steady_clock::now();
    e2e::Run(E(), session, "https://127.0.0.1:" + std::to_string(server.port()) + "/", e2e::kGet, &f, 10000);
    const auto took = std::chrono::steady_clock::now() - start;
    session->Release();
    E().host().PumpFor(20);
    EXPECT_TRUE(f.submitted);
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_LT(took, std::chrono::seconds(5)) << f.Describe();
    EXPECT_FALSE(f.Errors().empty()) << f.Describe();
    EXPECT_TRUE(f.Statuses().empty()) << f.Describe();
    EXPECT_TRUE(f.body.empty());
    EXPECT_EQ(ScriptedEngine::created, made);
  }
}

// https through the active proxy: the CONNECT line and its Host field reach
// the proxy in clear, the secure layer stays in pass-through until a 2xx
// answer and then shakes hands (with the host and port of the origin, not
// of the proxy); a refused tunnel ends the request with state 39 and the
// proxy's status; a 407 asks the caller for the proxy's credentials (here
// empty ones, which the proxy refuses until the attempts are used up: error
// 30 with 407, and the proxy's page is not shown). Every request ends in
// time with an error for the caller.
TEST_F(SecureTest, HttpsThroughProxyTunnel) {
  pktest::TempDir dir;
  ASSERT_TRUE(MakeCertificate(dir, "localhost"));
  peer::TlsServer server(dir.File("cert.pem"), dir.File("key.pem"), 60);
  ASSERT_NE(server.port(), 0);
  const std::string origin = "localhost:" + std::to_string(server.port());

  nwProxySettings* settings = nw_Context().ProxySettings();
  ASSERT_NE(settings, nullptr);
  nwProxyEntry* entry = settings->Entry(NW_PROXY_HTTP, 0);
  ASSERT_NE(entry, nullptr);

  const struct {
    const char* what;
    const char* tunnel;   // the proxy's CONNECT policy
    bool scriptedEngine;  // else no engine is built in
    const char* verdict;  // of the proxy's connect line
    int refusedWith;      // the status of a refused tunnel, 0 when it stood
    bool asked;           // the caller is asked for credentials
  } cases[] = {
      {"tunnel, the engine's first step fails", "open", true, "ok", 0, false},
      {"tunnel forbidden", "forbid", true, "forbidden", 403, false},
      {"proxy credentials wanted", "auth", true, "none", 407, true},
      {"tunnel, the real engine without handshake states", "open", false, "ok", 0, false},  // last: the stand-ins go
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEngine::stepTargets.clear();
    if (c.scriptedEngine) {
      Log().script = {SP_ENGINE_FATAL};
    } else {
      UseRealUnits();
    }
    peer::Process proxy({CORVANE_SOURCE_DIR "/tests/network/auth/proxy_server.py", "basic", c.tunnel}, 60);
    const int proxyPort = peer::ReadPort(proxy);
    ASSERT_NE(proxyPort, 0);
    ASSERT_EQ(entry->SetHost("127.0.0.1", uint16_t(proxyPort)), NW_OK);
    settings->SetSelection(NW_PROXY_HTTP, 1);
    ISession* session = e2e::MakeSession();
    ASSERT_NE(session, nullptr);
    e2e::AuthFetch f;
    const auto start = std::chrono::steady_clock::now();
    e2e::RunWithCredentials(E(), session, "https://" + origin + "/", &f, nullptr, nullptr, e2e::kGet, 10000);
    const auto took = std::chrono::steady_clock::now() - start;
    session->Release();
    E().host().PumpFor(20);
    entry->SetHost(nullptr, 0);
    settings->SetSelection(NW_PROXY_HTTP, 0);

    EXPECT_EQ(proxy.ReadLine(2000), "connect CONNECT " + origin + " HTTP/1.1 host=" + origin + " " + c.verdict);
    EXPECT_EQ(f.asked > 0, c.asked) << f.Describe();
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_LT(took, std::chrono::seconds(5)) << f.Describe();
    for (int status : f.Statuses()) EXPECT_EQ(status, 407) << f.Describe();
    EXPECT_TRUE(f.body.empty());
    const std::vector<e2e::Notice> errors = f.Of(NW_HEV_ERROR);
    ASSERT_FALSE(errors.empty()) << f.Describe();
    if (c.asked) {
      EXPECT_EQ(errors.front().p2, uintptr_t(NW_HTTP_AUTH_USED_UP)) << f.Describe();
      EXPECT_EQ(errors.front().p3, uintptr_t(c.refusedWith)) << f.Describe();
      EXPECT_TRUE(ScriptedEngine::stepTargets.empty());
    } else if (c.refusedWith) {
      EXPECT_EQ(errors.front().p2, uintptr_t(NW_HTTP_TUNNEL_REFUSED)) << f.Describe();
      EXPECT_EQ(errors.front().p3, uintptr_t(c.refusedWith)) << f.Describe();
      EXPECT_TRUE(ScriptedEngine::stepTargets.empty());
    } else if (c.scriptedEngine) {
      // Each handshake step saw the origin as the connection's target.
      ASSERT_FALSE(ScriptedEngine::stepTargets.empty());
      for (const auto& [host, port] : ScriptedEngine::stepTargets) {
        EXPECT_EQ(host, "localhost");
        EXPECT_EQ(port, uint32_t(server.port()));
      }
    }
  }
}

// Without a proxy the origin is the target as well: the handshake step of a
// direct https request sees the URL's host and port.
TEST_F(SecureTest, DirectHttpsGivesTheOriginToTheSecureLayer) {
  pktest::TempDir dir;
  ASSERT_TRUE(MakeCertificate(dir, "127.0.0.1"));
  peer::TlsServer server(dir.File("cert.pem"), dir.File("key.pem"), 30);
  ASSERT_NE(server.port(), 0);
  Log().script = {SP_ENGINE_FATAL};
  ISession* session = e2e::MakeSession();
  ASSERT_NE(session, nullptr);
  e2e::Fetch f;
  e2e::Run(E(), session, "https://127.0.0.1:" + std::to_string(server.port()) + "/", e2e::kGet, &f, 10000);
  session->Release();
  E().host().PumpFor(20);
  EXPECT_TRUE(f.finished) << f.Describe();
  EXPECT_FALSE(f.Errors().empty()) << f.Describe();
  ASSERT_FALSE(ScriptedEngine::stepTargets.empty());
  for (const auto& [host, port] : ScriptedEngine::stepTargets) {
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, uint32_t(server.port()));
  }
}
