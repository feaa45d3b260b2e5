// The SSL 2.0 compatible hello and the SSL 2.0 handshake against real
// peers on loopback: the scripted SSL 2.0 server (tests/security/
// ssl2_peer.py, which decrypts the master key, derives KEY-MATERIAL and
// keeps the SSL 2.0 records on its own) with RC4_128_WITH_MD5 and
// DES_192_EDE3_CBC_WITH_MD5 and the servers the client must refuse; and
// gnutls-serv answering the compatible hello of PROTOVER 7 in TLS 1.0, a
// page loaded through the switch. Both also through the network component.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "security/spEngine.h"
#include "security/spMessage.h"
#include "security/spSecurityContext.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/peer.h"
#include "tests/security/script_peer.h"
#include "tests/security/secure_fixture.h"
#include "tests/security/test_handshake.h"

using hstest::Hex;

namespace {

constexpr uint32_t kSsl2 = 0x1;
constexpr uint32_t kDefault = 0x7;  // the setting's default: SSL 2.0 hello, SSL 3.0, TLS 1.0
constexpr char kRequest[] = "GET / HTTP/1.0\r\n\r\n";

// A job of the scripted server: further JSON members, each starting with
// ",".
struct Job {
  const char* name;
  uint32_t protover;
  std::string extra;
};

// The scripted server, started with the RSA certificate and key of the
// handshake tests and the job.
class Ssl2Peer : public sptest::ScriptPeer {
 public:
  Ssl2Peer(const Job& job, const std::string& body) : ScriptPeer("ssl2_peer.py", JobText(job, body)) {}

 private:
  static std::string JobText(const Job& job, const std::string& body) {
    const hstest::Certs& c = hstest::GetCerts();
    std::string key;
    for (char ch : c.rsaKey) key += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return "{\"cert\": \"" + Hex(c.rsaDer) + "\", \"key\": \"" + key + "\", \"body\": \"" + body + "\"" +
           job.extra + "}";
  }
};

using sptest::Has;
using sptest::HasPrefix;
using sptest::Response;
std::string Joined(const std::vector<std::string>& lines) { return sptest::Joined(lines, 160); }

class Ssl2PeerTest : public sptest::SecureTest {
 protected:
  void SetUp() override {
    SecureTest::SetUp();
    ASSERT_TRUE(hstest::GetCerts().ok);
  }
  // https://127.0.0.1:port/ through the network component with the real
  // engine and PROTOVER 7, certificate errors reported without asking.
  e2e::Fetch FetchPage(int port) {
    SetSetting("PROTOVER", int32_t(kDefault));
    SetSetting("VERIFYSERVER", 0);
    sp_Context().engineFactory = nullptr;
    e2e::Fetch f;
    if (ISession* session = e2e::MakeSession()) {
      e2e::Run(E(), session, "https://127.0.0.1:" + std::to_string(port) + "/", e2e::kGet, &f, 15000);
      session->Release();
    }
    E().host().PumpFor(20);
    return f;
  }
};

// The body of a page of `n` bytes as the scripted server makes it
// ("bodyBytes"): hex text of a SHA-256 chain.
std::string SeededPage(size_t n) {
  int status = -1;
  const std::string out = pktest::Run(
      "/usr/bin/python3 -c 'import hashlib\ns=hashlib.sha256(b\"ssl2 page\").digest()\nd=b\"\"\n"
      "while len(d)<" + std::to_string(n) + ":\n s=hashlib.sha256(s).digest()\n d+=s.hex().encode()\n"
      "print(d[:" + std::to_string(n) + "].decode())'",
      &status);
  EXPECT_EQ(status, 0);
  return out.substr(0, n);
}

}  // namespace

// The SSL 2.0 handshake completes against a server that derives every key
// on its own, and the page comes back through the SSL 2.0 records: RC4
// (KEY-MATERIAL of 32 bytes, no key argument) and triple DES (48 bytes, an
// 8-byte key argument; taken though the client offered only RC4, as the
// server may pick a kind the client knows), with PROTOVER 1 and 7, and a
// page over many records of both ciphers. The server pads as SSL 2.0
// servers do: as few random bytes as fill the last block, none when the MAC
// and data fill it already (the records of 1000 bytes: 16 + 1000 is a
// whole number of blocks), so the client's MAC must cover the padding as it
// came.
TEST_F(Ssl2PeerTest, HandshakeCompletesAndServesData) {
  const struct {
    Job job;
    const char* hello;
    const char* masterKey;
    const char* keyMaterial;
    size_t pageBytes;  // 0: a short text page
  } cases[] = {
      {{"RC4, SSL 2.0 only", kSsl2, ", \"kinds\": [\"010080\"]"}, "hello 0002 010080 0 16",
       "master_key 010080 0 256 0 16", "key_material 32", 0},
      {{"RC4, the default PROTOVER", kDefault, ", \"kinds\": [\"010080\"]"}, "hello 0301 ",
       "master_key 010080 0 256 0 16", "key_material 32", 0},
      {{"triple DES before RC4 in the server's order", kSsl2, ", \"kinds\": [\"0700c0\", \"010080\"]"},
       "hello 0002 010080 0 16", "master_key 0700c0 0 256 8 24", "key_material 48", 0},
      {{"triple DES, 40000 bytes in records of 1000", kDefault,
        ", \"kinds\": [\"0700c0\"], \"bodyBytes\": 40000, \"recordSize\": 1000"},
       "hello 0301 ", "master_key 0700c0 0 256 8 24", "key_material 48", 40000},
      {{"RC4, 40000 bytes in records of 7001", kSsl2,
        ", \"kinds\": [\"010080\"], \"bodyBytes\": 40000, \"recordSize\": 7001"},
       "hello 0002 010080 0 16", "master_key 010080 0 256 0 16", "key_material 32", 40000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job.name);
    const std::string text = std::string("page of ") + c.job.name;
    Ssl2Peer server(c.job, text);
    ASSERT_NE(server.port(), 0);
    const hstest::Outcome o = hstest::RunEngine(server.port(), c.job.protover, kRequest);
    const std::vector<std::string> lines = server.Lines(3000);
    EXPECT_EQ(o.handshake, 0) << Joined(lines);
    EXPECT_TRUE(HasPrefix(lines, c.hello)) << Joined(lines);
    EXPECT_TRUE(Has(lines, c.masterKey)) << Joined(lines);
    EXPECT_TRUE(Has(lines, c.keyMaterial)) << Joined(lines);
    EXPECT_TRUE(Has(lines, "client_finished ok")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "request GET / HTTP/1.0")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "done")) << Joined(lines);
    const std::string expected = Response(c.pageBytes ? SeededPage(c.pageBytes) : text);
    EXPECT_EQ(o.response.size(), expected.size());
    EXPECT_TRUE(o.response == expected) << o.response.substr(0, 200);
    // The server closed at a record boundary.
    EXPECT_EQ(o.readEnd, SP_ENGINE_CLOSED);
  }
}

// Servers the client refuses: the handshake fails, no CLIENT-FINISHED and
// no request reach the server.
TEST_F(Ssl2PeerTest, RefusedServers) {
  const struct {
    Job job;
    int32_t status;
    const char* absent;  // a line the server must not print
  } cases[] = {
      {{"an RC2-only server", kSsl2, ", \"kinds\": [\"030080\"]"}, SP_HS_FAILED, "master_key"},
      {{"SERVER-VERIFY wrong in one byte, RC4", kSsl2, ", \"badVerify\": true"}, SP_HS_FAILED, "client_finished"},
      {{"SERVER-VERIFY wrong in one byte, triple DES", kDefault, ", \"kinds\": [\"0700c0\"], \"badVerify\": true"},
       SP_HS_FAILED, "client_finished"},
      {{"certificate type 2", kDefault, ", \"certType\": 2"}, SP_HS_NOT_SSL2, "master_key"},
      {{"server version 00 03", kSsl2, ", \"serverVersion\": \"0003\""}, SP_HS_FAILED, "master_key"},
      {{"only kinds the client does not know", kSsl2, ", \"kinds\": [\"060040\", \"020080\"]"}, SP_HS_FAILED,
       "master_key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job.name);
    Ssl2Peer server(c.job, "refused");
    ASSERT_NE(server.port(), 0);
    const hstest::Outcome o = hstest::RunEngine(server.port(), c.job.protover, kRequest);
    const std::vector<std::string> lines = server.Lines(2000);
    EXPECT_EQ(o.handshake, c.status) << Joined(lines);
    EXPECT_TRUE(HasPrefix(lines, "hello ")) << Joined(lines);
    EXPECT_FALSE(HasPrefix(lines, c.absent)) << Joined(lines);
    EXPECT_FALSE(HasPrefix(lines, "request")) << Joined(lines);
  }
}

// An SSL 2.0 server is answered in SSL 2.0 only because PROTOVER's bit
// 0x1 asks for it: with SSL 3.0 and TLS 1.0 alone (6) the client opens with
// a TLS 1.0 ClientHello and never completes an SSL 2.0 handshake.
TEST_F(Ssl2PeerTest, Ssl2ServerNeedsTheSsl2Bit) {
  Ssl2Peer server({"TLS 1.0 and SSL 3.0 only", 0x6, ""}, "never served");
  ASSERT_NE(server.port(), 0);
  const hstest::Outcome o = hstest::RunEngine(server.port(), 0x6, kRequest, 0, 3000);
  EXPECT_NE(o.handshake, 0);
  EXPECT_TRUE(o.response.empty());
  const std::vector<std::string> lines = server.Lines(500);
  EXPECT_FALSE(HasPrefix(lines, "hello 0")) << Joined(lines);
  EXPECT_FALSE(HasPrefix(lines, "master_key")) << Joined(lines);
}

// An https page through the network component from the SSL 2.0 server:
// the real engine in the secure layer, certificate errors of the
// self-signed certificate reported without asking.
TEST_F(Ssl2PeerTest, PageThroughTheNetwork) {
  Ssl2Peer server({"triple DES", kDefault, ", \"kinds\": [\"0700c0\"]"}, "SSL 2.0 page");
  ASSERT_NE(server.port(), 0);
  const e2e::Fetch f = FetchPage(server.port());
  const std::vector<std::string> lines = server.Lines(2000);
  EXPECT_TRUE(f.finished) << f.Describe() << Joined(lines);
  EXPECT_TRUE(f.Errors().empty()) << f.Describe();
  ASSERT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe() << Joined(lines);
  EXPECT_EQ(f.body, "SSL 2.0 page");
  EXPECT_TRUE(HasPrefix(lines, "request GET / HTTP/1.")) << Joined(lines);
}

namespace {

class Ssl2GnutlsTest : public Ssl2PeerTest {
 protected:
  void SetUp() override {
    Ssl2PeerTest::SetUp();
    if (!peer::Isolated()) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  }
  static peer::TlsServer* Start() {
    const hstest::Certs& c = hstest::GetCerts();
    return new peer::TlsServer(
        c.rsaCertPem, c.rsaKeyPem,
        {"--priority=NONE:+VERS-TLS1.0:+3DES-CBC:+RSA:+SHA1:+COMP-NULL:+SIGN-ALL:%COMPAT"}, 60);
  }
};

constexpr char kGnutlsSuite[] = "Ciphersuite</TD><TD>RSA_3DES_EDE_CBC_SHA1<";

}  // namespace

// gnutls-serv answers the SSL 2.0-format CLIENT-HELLO offering 03 01 with a
// TLS 1.0 ServerHello: the engine switches to TLS 1.0 (client random = 16
// zero bytes + the challenge, the SSL 2.0 hello in the Finished hashes) and
// the page loads; with SSL 2.0 alone offered (PROTOVER 1) it refuses.
TEST_F(Ssl2GnutlsTest, CompatibleHelloSwitchesToTls) {
  std::unique_ptr<peer::TlsServer> server(Start());
  ASSERT_NE(server->port(), 0);
  const hstest::Outcome o = hstest::RunEngine(server->port(), kDefault, kRequest);
  EXPECT_EQ(o.handshake, 0);
  EXPECT_EQ(o.response.compare(0, 15, "HTTP/1.0 200 OK"), 0) << o.response.substr(0, 200);
  EXPECT_NE(o.response.find(kGnutlsSuite), std::string::npos) << o.response;

  std::unique_ptr<peer::TlsServer> second(Start());
  ASSERT_NE(second->port(), 0);
  const hstest::Outcome refused = hstest::RunEngine(second->port(), kSsl2, kRequest, 0, 5000);
  EXPECT_NE(refused.handshake, 0);
  EXPECT_TRUE(refused.response.empty());
}

// With the default PROTOVER 7 an https page loads through the network
// component and the switch.
TEST_F(Ssl2GnutlsTest, PageThroughTheNetwork) {
  std::unique_ptr<peer::TlsServer> server(Start());
  ASSERT_NE(server->port(), 0);
  const e2e::Fetch f = FetchPage(server->port());
  EXPECT_TRUE(f.finished) << f.Describe();
  EXPECT_TRUE(f.Errors().empty()) << f.Describe();
  ASSERT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
  EXPECT_NE(f.body.find(kGnutlsSuite), std::string::npos) << f.body;
}
