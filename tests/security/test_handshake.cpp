// The SSL 3.0 and TLS 1.0 client handshake against the scripted Python
// server (tests/security/handshake_peer.py), which computes every formula
// on its own: each suite in both versions, the server's flight split and
// packed over records, certificate requests, and the servers the client
// must refuse (another version, a suite it did not offer, export keys
// where they do not belong, a signature block with more than the hash, a
// wrong Finished, a certificate key of no usable type).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "security/spCipherSuite.h"
#include "tests/security/context_units.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/security/test_handshake.h"

using hstest::Hex;

namespace {

constexpr uint32_t kSsl3 = 0x2;
constexpr uint32_t kTls1 = 0x4;

class HandshakeTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    sptest::UseRealUnits();
  }
  void TearDown() override {
    sptest::UseRealUnits();
    EngineTest::TearDown();
  }
};

enum class Key { kRsa, kRsa512, kDsa, kEc };

struct Job {
  Job(const char* n, uint32_t v, uint32_t s, Key k = Key::kRsa, std::string e = "", int32_t f = 0, uint32_t a = 0)
      : name(n), protover(v), suite(s), key(k), extra(std::move(e)), failure(f), available(a) {}
  const char* name;
  uint32_t protover;
  uint32_t suite;
  Key key;
  std::string extra;  // further JSON members, each starting with ","
  int32_t failure;    // the handshake status of a refusal (0: SP_HS_FAILED)
  uint32_t available; // the available-algorithms mask (0: the crypto component's)
};

// Runs the peer with the job and the engine against it; the peer's lines.
struct PeerRun {
  hstest::Outcome outcome;
  std::vector<std::string> lines;
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // The records of a type the client sent before its ChangeCipherSpec, as
  // hex of the whole record.
  std::vector<std::string> Records(int type) const {
    std::vector<std::string> out;
    const std::string prefix = "record " + std::to_string(type) + " ";
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
  }
};

PeerRun RunJob(const Job& j) {
  const hstest::Certs& c = hstest::GetCerts();
  std::string certs, key;
  switch (j.key) {
    case Key::kRsa: certs = "\"" + Hex(c.rsaDer) + "\""; key = c.rsaKey; break;
    case Key::kRsa512: certs = "\"" + Hex(c.rsa512Der) + "\""; key = c.rsa512Key; break;
    case Key::kDsa: certs = "\"" + Hex(c.dsaDer) + "\", \"" + Hex(c.caDer) + "\""; key = c.dsaKey; break;
    case Key::kEc: certs = "\"" + Hex(c.ecDer) + "\""; key = c.ecKey; break;
  }
  std::string escaped;
  for (char ch : key) escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  pktest::TempDir dir;
  const std::string path = dir.File("job.json");
  {
    std::ofstream f(path);
    f << "{\"version\": \"" << (j.protover == kSsl3 ? "ssl3" : "tls1") << "\", \"suite\": " << j.suite
      << ", \"certs\": [" << certs << "], \"key\": \"" << escaped << "\", \"body\": \"page of " << j.name << "\""
      << j.extra << "}";
  }
  peer::Process server({CORVANE_SOURCE_DIR "/tests/security/handshake_peer.py", path}, 60);
  PeerRun run;
  const int port = peer::ReadPort(server);
  if (!port) return run;
  run.outcome = hstest::RunEngine(port, j.protover, "GET / HTTP/1.0\r\n\r\n", j.available);
  for (;;) {
    const std::string line = server.ReadLine(run.outcome.handshake == 0 ? 3000 : 1500);
    if (line.empty()) break;
    run.lines.push_back(line);
    if (line == "done" || line.rfind("eof", 0) == 0) break;
  }
  return run;
}

std::string Lines(const PeerRun& r) {
  std::string out;
  for (const auto& l : r.lines) out += l.substr(0, 120) + "\n";
  return out;
}

// A temporary RSA key as a JSON member.
std::string TempKey(const std::string& pem) {
  std::string escaped;
  for (char ch : pem) escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  return ", \"tempKey\": \"" + escaped + "\"";
}

}  // namespace

// Every suite of the table completes in SSL 3.0 and TLS 1.0 against a
// server that derives its keys on its own: both Finished messages match,
// the request arrives decrypted and the page comes back.
TEST_F(HandshakeTest, EverySuiteCompletesInBothVersions) {
  const hstest::Certs& c = hstest::GetCerts();
  ASSERT_TRUE(c.ok);
  const std::string temp = TempKey(c.temp512Key);
  const Job jobs[] = {
      {"ssl3 RC4-MD5", kSsl3, 0x0004},
      {"ssl3 RC4-SHA", kSsl3, 0x0005},
      {"ssl3 DES-CBC-SHA", kSsl3, 0x0009},
      {"ssl3 3DES-SHA", kSsl3, 0x000A},
      {"ssl3 export RC4-40", kSsl3, 0x0003, Key::kRsa, temp},
      {"ssl3 export DES40", kSsl3, 0x0008, Key::kRsa, temp},
      {"ssl3 DHE-RSA-DES", kSsl3, 0x0015},
      {"ssl3 DHE-RSA-3DES", kSsl3, 0x0016},
      {"ssl3 DHE-DSS-DES", kSsl3, 0x0012, Key::kDsa},
      {"ssl3 DHE-DSS-3DES", kSsl3, 0x0013, Key::kDsa},
      {"ssl3 DHE-RSA export", kSsl3, 0x0014},
      {"ssl3 DHE-DSS export", kSsl3, 0x0011, Key::kDsa},
      {"tls1 RC4-MD5", kTls1, 0x0004},
      {"tls1 DES-CBC-SHA", kTls1, 0x0009},
      {"tls1 export RC4-40", kTls1, 0x0003, Key::kRsa, temp},
      {"tls1 export DES40", kTls1, 0x0008, Key::kRsa, temp},
      {"tls1 DHE-RSA-DES", kTls1, 0x0015},
      {"tls1 DHE-DSS-DES", kTls1, 0x0012, Key::kDsa},
      {"tls1 DHE-RSA export", kTls1, 0x0014},
      {"tls1 DHE-DSS export", kTls1, 0x0011, Key::kDsa},
  };
  for (const Job& j : jobs) {
    SCOPED_TRACE(j.name);
    const PeerRun r = RunJob(j);
    EXPECT_EQ(r.outcome.handshake, 0) << Lines(r);
    EXPECT_TRUE(r.Has("client_finished ok")) << Lines(r);
    EXPECT_TRUE(r.Has("request GET / HTTP/1.0")) << Lines(r);
    const std::string page = std::string("page of ") + j.name;
    EXPECT_NE(r.outcome.response.find("\r\n\r\n" + page), std::string::npos) << r.outcome.response;
    // The offer in the ClientHello: every suite, 2 bytes each.
    EXPECT_TRUE(r.Has(std::string("hello ") + (j.protover == kSsl3 ? "0300" : "0301") +
                              " 0004000300050009000a0008001400150016001100120013"))
        << Lines(r);
    // The pre-master secret carries the version of the states in use.
    const bool rsa = j.suite <= 0x000A;
    if (rsa) {
      EXPECT_TRUE(r.Has(std::string("premaster ") + (j.protover == kSsl3 ? "0300" : "0301"))) << Lines(r);
    }
  }
}

// The RSA ClientKeyExchange body is the block alone in SSL 3.0 and the
// block behind a 2-byte length in TLS 1.0; the block is as long as the
// modulus (256 bytes here).
TEST_F(HandshakeTest, RsaClientKeyExchangeBody) {
  ASSERT_TRUE(hstest::GetCerts().ok);
  for (const uint32_t version : {kSsl3, kTls1}) {
    SCOPED_TRACE(version);
    const PeerRun r = RunJob({"cke", version, 0x000A});
    ASSERT_EQ(r.outcome.handshake, 0) << Lines(r);
    const auto records = r.Records(22);
    ASSERT_EQ(records.size(), 2u) << Lines(r);  // ClientHello, ClientKeyExchange
    const std::string cke = hstest::FromHex(records[1]);
    const size_t body = version == kSsl3 ? 256 : 258;
    ASSERT_EQ(cke.size(), 5 + 4 + body);
    EXPECT_EQ(uint8_t(cke[5]), 16);
    EXPECT_EQ(Hex(cke.substr(6, 3)), Hex(std::string{char(0), char(body >> 8), char(body & 0xFF)}));
    if (version == kTls1) {
      EXPECT_EQ(Hex(cke.substr(9, 2)), "0100");
    }
  }
}

// How the server's flight is cut into records does not matter: a
// Certificate over three records, ServerHello + Certificate +
// ServerHelloDone in one record, a ServerKeyExchange and a ServerHelloDone
// in records of their own, a certificate request with its ServerHelloDone
// in the same record or in the next one. A request is answered in SSL 3.0
// by the no_certificate warning and in TLS 1.0 by an empty Certificate.
TEST_F(HandshakeTest, ServerFlightOverRecords) {
  ASSERT_TRUE(hstest::GetCerts().ok);
  const struct {
    Job job;
    const char* alert;        // the alert record the client must send, hex
    const char* certificate;  // the start of its Certificate record, hex
  } cases[] = {
      {{"certificate over three records", kTls1, 0x000A, Key::kRsa, ", \"splitCertificate\": 3"}, nullptr, nullptr},
      {{"DSA chain over three records, DHE", kTls1, 0x0013, Key::kDsa, ", \"splitCertificate\": 3"}, nullptr,
       nullptr},
      {{"hello, certificate and done in one record", kSsl3, 0x0004, Key::kRsa, ", \"pack\": true"}, nullptr, nullptr},
      {{"packed, TLS", kTls1, 0x0005, Key::kRsa, ", \"pack\": true"}, nullptr, nullptr},
      {{"key exchange and done apart", kTls1, 0x0016}, nullptr, nullptr},
      {{"ssl3 request with done", kSsl3, 0x0004, Key::kRsa, ", \"certRequest\": true"}, "15030000020129", nullptr},
      {{"ssl3 request alone", kSsl3, 0x000A, Key::kRsa, ", \"certRequest\": true, \"requestAlone\": true"},
       "15030000020129", nullptr},
      {{"tls1 request with done", kTls1, 0x0004, Key::kRsa, ", \"certRequest\": true"}, nullptr,
       "16030100070b00000300000016"},
      {{"tls1 request alone", kTls1, 0x000A, Key::kRsa, ", \"certRequest\": true, \"requestAlone\": true"}, nullptr,
       "16030100070b00000300000016"},
      {{"DHE, key exchange then request", kTls1, 0x0016, Key::kRsa, ", \"certRequest\": true, \"requestAlone\": true"},
       nullptr, "16030100070b00000300000016"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job.name);
    const PeerRun r = RunJob(c.job);
    EXPECT_EQ(r.outcome.handshake, 0) << Lines(r);
    EXPECT_TRUE(r.Has("client_finished ok")) << Lines(r);
    EXPECT_TRUE(r.Has("request GET / HTTP/1.0")) << Lines(r);
    const auto alerts = r.Records(21);
    if (c.alert) {
      ASSERT_EQ(alerts.size(), 1u) << Lines(r);
      EXPECT_EQ(alerts[0], c.alert);
    } else {
      EXPECT_TRUE(alerts.empty()) << Lines(r);
    }
    const auto handshakes = r.Records(22);
    if (c.certificate) {
      // ClientHello, the empty Certificate, ClientKeyExchange.
      ASSERT_EQ(handshakes.size(), 3u) << Lines(r);
      EXPECT_EQ(handshakes[1].substr(0, 24), std::string(c.certificate).substr(0, 24));
      EXPECT_EQ(handshakes[1].size(), 24u);
    } else {
      EXPECT_EQ(handshakes.size(), 2u) << Lines(r);
    }
  }
}

// Servers the client refuses: the handshake fails before the client's
// Finished, and no request goes out.
TEST_F(HandshakeTest, RefusedServers) {
  const hstest::Certs& c = hstest::GetCerts();
  ASSERT_TRUE(c.ok);
  const uint32_t noDh = 0xFFFFFFFFu & ~SP_ALG_DH;
  const Job jobs[] = {
      {"ServerHello in SSL 3.0 to a TLS 1.0 hello", kTls1, 0x000A, Key::kRsa, ", \"helloVersion\": \"0300\""},
      {"ServerHello in TLS 1.0 to an SSL 3.0 hello", kSsl3, 0x000A, Key::kRsa, ", \"helloVersion\": \"0301\""},
      {"a suite not offered (no Diffie-Hellman)", kTls1, 0x0016, Key::kRsa, "", 1, noDh},
      {"a suite the table does not know", kTls1, 0x000A, Key::kRsa, ", \"chooseSuite\": 7"},
      {"export suite without its key exchange, 2048-bit certificate", kTls1, 0x0003, Key::kRsa, ""},
      {"export DES40 without its key exchange", kSsl3, 0x0008, Key::kRsa, ""},
      {"export suite with a 1024-bit temporary key", kTls1, 0x0003, Key::kRsa, TempKey(c.temp1024Key)},
      {"temporary key for a suite that is no export suite", kTls1, 0x0004, Key::kRsa, TempKey(c.temp512Key)},
      {"signed block carries a byte more than the hash", kTls1, 0x0016, Key::kRsa, ", \"sigExtra\": true"},
      {"signed block with more than the hash, export key", kSsl3, 0x0003, Key::kRsa,
       TempKey(c.temp512Key) + ", \"sigExtra\": true"},
      {"server Finished wrong in its last byte, TLS", kTls1, 0x000A, Key::kRsa, ", \"badFinished\": true"},
      {"server Finished wrong in its last byte, SSL 3.0", kSsl3, 0x0015, Key::kRsa, ", \"badFinished\": true"},
      {"certificate with an EC key", kTls1, 0x000A, Key::kEc, "", 17},
      {"DSA certificate for an RSA-signed suite", kTls1, 0x0016, Key::kDsa, "", 17},
      // Keys under 1024 bits are for the export suites only.
      {"512-bit certificate, RSA key exchange", kTls1, 0x000A, Key::kRsa512, "", 17},
      {"512-bit certificate, DHE-RSA", kSsl3, 0x0016, Key::kRsa512, "", 17},
  };
  for (const Job& j : jobs) {
    SCOPED_TRACE(j.name);
    const PeerRun r = RunJob(j);
    // The client refused the server's flight (rather than losing the
    // connection).
    EXPECT_EQ(r.outcome.handshake, j.failure ? j.failure : int32_t(SP_HS_FAILED)) << Lines(r);
    EXPECT_FALSE(r.Has("request GET / HTTP/1.0")) << Lines(r);
  }
}

// The export rule of the protocol: an RSA export suite without a
// ServerKeyExchange is taken when the certificate's own key has at most
// 512 bits.
TEST_F(HandshakeTest, ExportSuiteWithSmallCertificateKey) {
  ASSERT_TRUE(hstest::GetCerts().ok);
  for (const uint32_t version : {kSsl3, kTls1}) {
    for (const uint32_t suite : {0x0003u, 0x0008u}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(suite));
      const PeerRun r = RunJob({"export, 512-bit certificate", version, suite, Key::kRsa512});
      EXPECT_EQ(r.outcome.handshake, 0) << Lines(r);
      EXPECT_TRUE(r.Has("client_finished ok")) << Lines(r);
    }
  }
}

// A man in the middle cannot hand the client a page of its own: an
// unsealed application-data record before the server's Finished fails the
// handshake wherever it comes, and nothing of it reaches the response.
TEST_F(HandshakeTest, ApplicationDataBeforeTheFinishedFailsTheHandshake) {
  ASSERT_TRUE(hstest::GetCerts().ok);
  for (const char* where : {"beforeHello", "afterFlight", "beforeCcs"}) {
    for (const uint32_t version : {kSsl3, kTls1}) {
      SCOPED_TRACE(std::string(where) + " " + std::to_string(version));
      const PeerRun r = RunJob({"injected", version, 0x000A, Key::kRsa, std::string(", \"inject\": \"") + where + "\""});
      EXPECT_TRUE(r.Has(std::string("injected ") + where)) << Lines(r);
      EXPECT_EQ(r.outcome.handshake, int32_t(SP_REC_UNEXPECTED_TYPE)) << Lines(r);
      EXPECT_EQ(r.outcome.response.find("INJECTED"), std::string::npos);
      EXPECT_FALSE(r.Has("request GET / HTTP/1.0")) << Lines(r);
    }
  }
}

// A record carries at most 16,384 bytes of plaintext (record_overflow).
TEST_F(HandshakeTest, RecordsOverTheLimitAreRefused) {
  ASSERT_TRUE(hstest::GetCerts().ok);
  for (const uint32_t version : {kSsl3, kTls1}) {
    for (const int size : {16384, 16385}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(size));
      const PeerRun r =
          RunJob({"record size", version, 0x0005, Key::kRsa, ", \"recordSize\": " + std::to_string(size)});
      ASSERT_EQ(r.outcome.handshake, 0) << Lines(r);
      if (size == 16384) {
        EXPECT_EQ(r.outcome.response.size(), 16384u);
      } else {
        EXPECT_TRUE(r.outcome.response.empty());
        EXPECT_EQ(r.outcome.readEnd, int32_t(SP_REC_BAD_DECRYPT));
      }
    }
  }
}
