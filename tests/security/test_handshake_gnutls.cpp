// The TLS 1.0 client handshake against gnutls-serv on loopback (started by
// the test in the test program's own network namespace, `--http`): the
// suites gnutls still serves, pinned one at a time by priority strings
// (RSA, DHE-RSA, DHE-DSS with a DSA-key certificate under an RSA CA, both
// with parameters from `openssl dhparam`), a certificate request answered
// with the empty Certificate, a page loaded through the network component,
// the certificate details the connection raises with code 34, and a
// SHA-256 chain under a trusted root.
#include <poll.h>

#include <chrono>
#include <string>

#include "crypto/clCertStore.h"
#include "crypto/clComponent.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"
#include "security/spConnection.h"
#include "security/spProtocolLayer.h"
#include "security/spSecurityContext.h"
#include "tests/crypto/cert/folder_io.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/peer.h"
#include "tests/security/loopback_socket.h"
#include "tests/security/secure_fixture.h"
#include "tests/security/test_handshake.h"

using namespace sptest;

namespace {

constexpr uint32_t kTls1 = 0x4;

std::string Priority(const std::string& parts) {
  return "--priority=NONE:+VERS-TLS1.0:" + parts + ":+COMP-NULL:+SIGN-ALL:%COMPAT";
}

struct Server {
  const char* name;
  bool dsa;                         // the DSA certificate under the RSA CA
  std::vector<std::string> args;    // besides the certificate and key
  const char* suite;                // how gnutls names its choice in its page
};

std::vector<Server> Servers() {
  const hstest::Certs& c = hstest::GetCerts();
  const std::string dh = "--dhparams=" + c.dhParamsPem;
  return {
      {"3DES-SHA", false, {Priority("+3DES-CBC:+RSA:+SHA1")}, "Ciphersuite</TD><TD>RSA_3DES_EDE_CBC_SHA1<"},
      {"RC4-SHA", false, {Priority("+ARCFOUR-128:+RSA:+SHA1")}, "Ciphersuite</TD><TD>RSA_ARCFOUR_128_SHA1<"},
      {"RC4-MD5", false, {Priority("+ARCFOUR-128:+RSA:+MD5")}, "Ciphersuite</TD><TD>RSA_ARCFOUR_128_MD5<"},
      {"NORMAL with the old suites", false,
       {"--priority=NORMAL:+VERS-TLS1.0:+3DES-CBC:+ARCFOUR-128:+RSA:+MD5:%COMPAT"}, "Ciphersuite</TD><TD>RSA_"},
      {"DHE-RSA-3DES", false, {Priority("+3DES-CBC:+DHE-RSA:+SHA1"), dh}, "Ciphersuite</TD><TD>DHE_RSA_3DES_EDE_CBC_SHA1<"},
      {"DHE-DSS-3DES", true, {Priority("+3DES-CBC:+DHE-DSS:+SHA1"), dh}, "Ciphersuite</TD><TD>DHE_DSS_3DES_EDE_CBC_SHA1<"},
      {"RSA, certificate requested", false, {Priority("+3DES-CBC:+RSA:+SHA1"), "--verify-client-cert"},
       "Ciphersuite</TD><TD>RSA_3DES_EDE_CBC_SHA1<"},
      {"DHE-RSA, certificate requested", false,
       {Priority("+3DES-CBC:+DHE-RSA:+SHA1"), dh, "--verify-client-cert"}, "Ciphersuite</TD><TD>DHE_RSA_3DES_EDE_CBC_SHA1<"},
  };
}

peer::TlsServer* Start(const Server& s) {
  const hstest::Certs& c = hstest::GetCerts();
  return new peer::TlsServer(s.dsa ? c.dsaChainPem : c.rsaCertPem, s.dsa ? c.dsaKeyPem : c.rsaKeyPem, s.args, 60);
}

class GnutlsTest : public SecureTest {
 protected:
  void SetUp() override {
    SecureTest::SetUp();
    if (!peer::Isolated()) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
    ASSERT_TRUE(hstest::GetCerts().ok);
  }
};

}  // namespace

// Each server completes a TLS 1.0 handshake with the engine alone and
// answers a request with its page, which names the suite it chose.
TEST_F(GnutlsTest, EngineAgainstGnutls) {
  for (const Server& s : Servers()) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<peer::TlsServer> server(Start(s));
    ASSERT_NE(server->port(), 0);
    const hstest::Outcome o = hstest::RunEngine(server->port(), kTls1, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(o.handshake, 0);
    EXPECT_EQ(o.response.compare(0, 15, "HTTP/1.0 200 OK"), 0) << o.response.substr(0, 200);
    EXPECT_NE(o.response.find(s.suite), std::string::npos) << o.response;
  }
}

// An https page through the network component: the real engine in the
// secure layer, errors of the self-made chain reported without asking.
TEST_F(GnutlsTest, PageThroughTheNetwork) {
  SetSetting("PROTOVER", int32_t(kTls1));
  SetSetting("VERIFYSERVER", 0);
  sp_Context().engineFactory = nullptr;
  const std::vector<Server> servers = Servers();
  for (const Server& s : {servers[0], servers[5]}) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<peer::TlsServer> server(Start(s));
    ASSERT_NE(server->port(), 0);
    ISession* session = e2e::MakeSession();
    ASSERT_NE(session, nullptr);
    e2e::Fetch f;
    e2e::Run(E(), session, "https://127.0.0.1:" + std::to_string(server->port()) + "/", e2e::kGet, &f, 15000);
    session->Release();
    E().host().PumpFor(20);
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    ASSERT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
    EXPECT_NE(f.body.find(s.suite), std::string::npos) << f.body;
  }
}

namespace {

// The lower side of a connection over a non-blocking loopback socket.
int SocketOf(Recorder* r) { return int(reinterpret_cast<intptr_t>(r->user)); }
fwResult SocketSend(Recorder* r, const uint8_t* data, int32_t length, int32_t* sent) {
  const int64_t n = SendAll(SocketOf(r), data, length);
  if (sent) *sent = n > 0 ? int32_t(n) : 0;
  return n >= 0 ? NW_OK : NW_FAIL;
}
fwResult SocketPoll(Recorder* r, uint8_t* buffer, int32_t capacity, int32_t* received) {
  *received = 0;
  pollfd p{SocketOf(r), POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return SP_WOULD_BLOCK;
  const int64_t n = ReceiveSome(SocketOf(r), buffer, capacity);
  if (n < 0) return NW_FAIL;
  *received = int32_t(n);
  return NW_OK;
}

struct Described {
  int records = 0;
  std::string serverCn, topCn;
  uintptr_t keyLength = 0;
};
Described g_seen;

}  // namespace

// A completed handshake raises the details of the chain the server sent
// (code 34): its own certificate and the top of the chain.
TEST_F(GnutlsTest, CertificateDetailsOfTheChain) {
  SetSetting("VERIFYSERVER", 0);
  SetSetting("PROTOVER", int32_t(kTls1));
  sp_Context().engineFactory = nullptr;
  const std::vector<Server> servers = Servers();
  const struct {
    const Server& server;
    const char* top;
    uintptr_t keyLength;
  } cases[] = {{servers[0], "127.0.0.1", 256}, {servers[5], "Handshake-CA", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server.name);
    std::unique_ptr<peer::TlsServer> server(Start(c.server));
    ASSERT_NE(server->port(), 0);
    const int s = DialLoopback(server->port());
    ASSERT_GE(s, 0);
    upper.calls.clear();
    lower.calls.clear();
    lower.user = reinterpret_cast<void*>(intptr_t(s));
    lower.onSend = SocketSend;
    lower.onReceive = SocketPoll;
    g_seen = Described();
    upper.onCall = [](Recorder*, const Call& call) {
      if (call.entry != 11 || call.a != SP_EVENT_CERTIFICATE || call.b == 0) return;
      const auto* d = reinterpret_cast<const spCertificateDetails*>(call.b);
      ++g_seen.records;
      g_seen.serverCn = d->server.subject && d->server.subject->texts[4] ? d->server.subject->texts[4] : "";
      g_seen.topCn = d->top.subject && d->top.subject->texts[4] ? d->top.subject->texts[4] : "";
      g_seen.keyLength = d->server.keyLength;
    };
    {
      spConnection conn;
      Connect(&conn);
      DownEntry(6, reinterpret_cast<uintptr_t>("127.0.0.1"), uintptr_t(server->port()));
      fwResult r = UpEntry(0);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (r == SP_WOULD_BLOCK && std::chrono::steady_clock::now() < deadline) {
        pollfd p{s, POLLIN, 50};
        poll(&p, 1, 50);
        r = UpEntry(1);
      }
      EXPECT_EQ(r, NW_OK);
    }
    upper.onCall = nullptr;
    CloseSocket(s);
    EXPECT_EQ(g_seen.records, 1);
    EXPECT_EQ(g_seen.serverCn, "127.0.0.1");
    EXPECT_EQ(g_seen.topCn, c.top);
    if (c.keyLength) {
      EXPECT_EQ(g_seen.keyLength, c.keyLength);
    }
  }
}

// A chain signed with sha256WithRSAEncryption (as every current server
// chain and most of today's roots are), made by the openssl command, loads
// from gnutls-serv with no question even where every error would be asked
// about, once its root is trusted.
TEST_F(GnutlsTest, Sha256ChainUnderATrustedRootLoadsWithoutAQuestion) {
  pktest::TempDir dir;
  const auto f = [&](const std::string& n) { return dir.File(n); };
  int status = -1;
  const auto run = [&](const std::string& cmd) {
    pktest::Run(cmd + " 2>/dev/null", &status);
    return status == 0;
  };
  ASSERT_TRUE(run("openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -keyout " + f("ca.key") + " -out " +
                  f("ca.pem") + " -subj /CN=Sha256-CA -addext basicConstraints=critical,CA:TRUE" +
                  " -addext keyUsage=critical,keyCertSign,cRLSign"));
  ASSERT_TRUE(run("openssl req -new -newkey rsa:2048 -nodes -keyout " + f("leaf.key") + " -out " + f("leaf.csr") +
                  " -subj /CN=127.0.0.1"));
  pktest::Bytes ext;
  const std::string extText = "[v3]\nsubjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
  ext.assign(extText.begin(), extText.end());
  pktest::WriteFile(f("leaf.cnf"), ext);
  ASSERT_TRUE(run("openssl x509 -req -sha256 -days 30 -in " + f("leaf.csr") + " -CA " + f("ca.pem") + " -CAkey " +
                  f("ca.key") + " -CAcreateserial -extfile " + f("leaf.cnf") + " -extensions v3 -out " +
                  f("leaf.pem")));
  ASSERT_TRUE(run("cat " + f("leaf.pem") + " " + f("ca.pem") + " > " + f("chain.pem")));
  ASSERT_TRUE(run("openssl x509 -in " + f("ca.pem") + " -outform DER -out " + f("ca.der")));

  // The root in the trusted-CA store.
  certtest::FolderIo io(dir.path());
  fw_DestroyComponentObjects(clCrypto::kName);
  cl_SetCertStoreIo(&io);
  IBase* store = E().Create<IBase>(CL_CLSID_TRUSTED_CA_STORE);
  ASSERT_NE(store, nullptr);
  const pktest::Bytes ca = pktest::ReadFile(f("ca.der"));
  EXPECT_EQ(static_cast<ICertStoreBase*>(store)->AddCertificate(CL_CERT_KIND_X509, ca.data(), int32_t(ca.size())),
            CL_OK);
  store->Release();

  SetSetting("PROTOVER", int32_t(kTls1));
  SetSetting("VERIFYSERVER", 2);
  sp_Context().engineFactory = nullptr;
  Log().promptCodes.clear();
  {
    peer::TlsServer server(f("chain.pem"), f("leaf.key"), Servers()[0].args, 60);
    ASSERT_NE(server.port(), 0);
    ISession* session = e2e::MakeSession();
    ASSERT_NE(session, nullptr);
    e2e::Fetch fetch;
    e2e::Run(E(), session, "https://127.0.0.1:" + std::to_string(server.port()) + "/", e2e::kGet, &fetch, 15000);
    session->Release();
    E().host().PumpFor(20);
    EXPECT_TRUE(fetch.finished) << fetch.Describe();
    EXPECT_TRUE(fetch.Errors().empty()) << fetch.Describe();
    EXPECT_EQ(fetch.Statuses(), std::vector<int>{200}) << fetch.Describe();
    EXPECT_TRUE(Log().promptCodes.empty());
  }
  fw_DestroyComponentObjects(clCrypto::kName);
  cl_SetCertStoreIo(nullptr);
}
