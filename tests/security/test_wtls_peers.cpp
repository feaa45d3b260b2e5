// The WTLS handshake against the scripted WTLS server on loopback
// (tests/security/wtls_peer.py, which decrypts the client's secret, derives
// the master secret, both key blocks and the Finished data with hmac, and
// keeps its own WTLS records with RC5-CBC written from RFC 2040, DES and
// triple DES): the ClientHello as the server reads it, the handshake and
// data both ways for every bulk cipher and MAC, key refreshes every 8
// records over 40 records each way, the servers the client refuses, and
// https pages through the network component (a WTLS certificate checked
// against the trusted authorities; a bare server key refused).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "crypto/clCertFileStore.h"
#include "crypto/clCertStore.h"
#include "crypto/clComponent.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"
#include "security/spCipherSuite.h"
#include "security/spEngine.h"
#include "security/spMessage.h"
#include "security/spSecurityContext.h"
#include "tests/crypto/cert/folder_io.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/peer.h"
#include "tests/security/script_peer.h"
#include "tests/security/secure_fixture.h"
#include "tests/security/test_handshake.h"

using hstest::Hex;

namespace {

constexpr uint32_t kWtls = 0x8;
constexpr char kRequest[] = "GET / HTTP/1.0\r\n\r\n";

// The WTLS certificates of the run, made once by the peer script.
struct WtlsCerts {
  bool ok = false;
  std::string ca, ca2, leaf, leafKey;
  std::vector<std::string> keyIds;  // hex SHA-1 of each authority's modulus
};

const WtlsCerts& GetWtlsCerts() {
  static WtlsCerts certs;
  static bool made = false;
  if (made) return certs;
  made = true;
  static pktest::TempDir dir;
  int status = -1;
  pktest::Run("/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/security/wtls_peer.py --certs " + dir.path(), &status);
  const auto read = [&](const std::string& name) {
    const pktest::Bytes b = pktest::ReadFile(dir.File(name));
    return std::string(b.begin(), b.end());
  };
  certs.ca = read("ca.wtls");
  certs.ca2 = read("ca2.wtls");
  certs.leaf = read("leaf.wtls");
  certs.leafKey = read("leaf.key");
  const std::string ids = read("keyids.txt");
  for (size_t at = 0; at + 40 <= ids.size(); at += 41) certs.keyIds.push_back(ids.substr(at, 40));
  certs.ok = status == 0 && !certs.ca.empty() && !certs.leaf.empty() && certs.keyIds.size() == 2;
  return certs;
}

// The scripted server with the job's members (each starting with ",").
class WtlsPeer : public sptest::ScriptPeer {
 public:
  WtlsPeer(const std::string& key, const std::string& extra)
      : ScriptPeer("wtls_peer.py", "{\"key\": \"" + hstest::JsonText(key) + "\"" + extra + "}") {}
};

using sptest::Has;
using sptest::HasPrefix;
using sptest::Joined;
using sptest::Response;

// The certificate entries of a job: [[format, hex], ...].
std::string Certs(const std::vector<std::pair<int, std::string>>& entries) {
  std::string out = ", \"certs\": [";
  for (size_t i = 0; i < entries.size(); ++i)
    out += (i ? ", [" : "[") + std::to_string(entries[i].first) + ", \"" + Hex(entries[i].second) + "\"]";
  return out + "]";
}

class WtlsPeerTest : public sptest::SecureTest {
 protected:
  void SetUp() override {
    SecureTest::SetUp();
    ASSERT_TRUE(GetWtlsCerts().ok);
    ASSERT_TRUE(hstest::GetCerts().ok);
    // The trusted-CA store over a folder of the test, with the two WTLS
    // authorities.
    io_ = std::make_unique<certtest::FolderIo>(dir_.path());
    fw_DestroyComponentObjects(clCrypto::kName);
    cl_SetCertStoreIo(io_.get());
    IBase* store = E().Create<IBase>(CL_CLSID_TRUSTED_CA_STORE);
    ASSERT_NE(store, nullptr);
    for (const std::string* ca : {&GetWtlsCerts().ca, &GetWtlsCerts().ca2})
      ASSERT_EQ(static_cast<ICertStoreBase*>(store)->AddCertificate(
                    CL_CERT_KIND_WTLS, reinterpret_cast<const uint8_t*>(ca->data()), int32_t(ca->size())),
                CL_OK);
    // The key ids as the store lists them, in its order.
    int32_t count = 0;
    ASSERT_EQ(static_cast<ICertStoreBase*>(store)->GetCount(&count), CL_OK);
    for (int32_t i = 0; i < count; ++i) {
      uint8_t id[20] = {};
      uint32_t got = 0;
      ASSERT_EQ(static_cast<ICertStoreBase*>(store)->GetAttributeAt(i, CL_STORE_ATTR_KEY_ID, id, 20, &got), CL_OK);
      storeKeyIds_.push_back(Hex(std::string(reinterpret_cast<char*>(id), got)));
    }
    store->Release();
  }
  void TearDown() override {
    fw_DestroyComponentObjects(clCrypto::kName);
    cl_SetCertStoreIo(nullptr);
    SecureTest::TearDown();
  }
  // The server's own WTLS certificate and key.
  static std::string LeafJob() { return Certs({{1, GetWtlsCerts().leaf}}); }
  const std::string& LeafKey() const { return GetWtlsCerts().leafKey; }
  // https://127.0.0.1:port/ through the network component with the real
  // engine and PROTOVER 8, certificate errors reported without asking.
  e2e::Fetch FetchPage(int port) {
    SetSetting("PROTOVER", int32_t(kWtls));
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

  pktest::TempDir dir_;
  std::unique_ptr<certtest::FolderIo> io_;
  std::vector<std::string> storeKeyIds_;
};

}  // namespace

// The ClientHello as the server reads it on a system with RSA, RC5, SHA-1
// and MD5 and two trusted authorities: version 1, a 16-byte random, no
// session, client_key_ids of 34 bytes (suites 8, 5, 7, 6, each with a
// 4-byte binary identifier of zeros), trusted_key_ids of 48 bytes (suite 8,
// a key hash each, in store order), the RC5 suites with SHA-1 and MD5,
// compression "null" only, sequence numbers in every record, key_refresh
// 16. Without RSA the client names no key exchange, and the ServerHello,
// which must name one of them, fails.
TEST_F(WtlsPeerTest, ClientHelloFields) {
  ASSERT_EQ(storeKeyIds_.size(), 2u);
  std::vector<std::string> sorted = storeKeyIds_;
  std::vector<std::string> expectedIds = GetWtlsCerts().keyIds;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expectedIds.begin(), expectedIds.end());
  EXPECT_EQ(sorted, expectedIds);
  const std::string clientIds = "0020"
                                "0800020400000000"
                                "0500020400000000"
                                "0700020400000000"
                                "0600020400000000";
  const std::string trustedIds = "002e0800fe" + storeKeyIds_[0] + "0800fe" + storeKeyIds_[1];

  WtlsPeer server(LeafKey(), LeafJob());
  ASSERT_NE(server.port(), 0);
  const hstest::Outcome o = hstest::RunEngine(server.port(), kWtls, kRequest);
  const std::vector<std::string> lines = server.Lines(3000);
  EXPECT_EQ(o.handshake, 0) << Joined(lines);
  EXPECT_TRUE(Has(lines, "hello 01 16 0 " + clientIds + " " + trustedIds + " 0403030307 0100 2 16")) << Joined(lines);

  WtlsPeer noRsa(LeafKey(), LeafJob());
  ASSERT_NE(noRsa.port(), 0);
  const uint32_t withoutRsa = SP_ALG_RC5 | SP_ALG_SHA1 | SP_ALG_MD5 | SP_ALG_DES;
  const hstest::Outcome refused = hstest::RunEngine(noRsa.port(), kWtls, kRequest, withoutRsa, 5000);
  const std::vector<std::string> noRsaLines = noRsa.Lines(2000);
  EXPECT_EQ(refused.handshake, SP_HS_FAILED);
  EXPECT_TRUE(HasPrefix(noRsaLines, "hello 01 16 0 0000 " + trustedIds + " ")) << Joined(noRsaLines);
  EXPECT_FALSE(HasPrefix(noRsaLines, "key_exchange")) << Joined(noRsaLines);
}

// The handshake completes against a server that derives every key on its
// own and the page comes back: RC5 with SHA-1 and with MD5 (the Finished
// over the transcript's SHA-1 or MD5), DES and triple DES (which the server
// may pick though the client offered RC5 only), the key from a WTLS
// certificate, from an X.509 certificate, or a bare key; the server's
// first flight in one record or in one record per message.
TEST_F(WtlsPeerTest, HandshakeCompletesAndServesData) {
  const hstest::Certs& x509 = hstest::GetCerts();
  const struct {
    const char* name;
    std::string key;
    std::string extra;
    uint32_t suite;
  } cases[] = {
      {"RC5, SHA-1, WTLS certificate", LeafKey(), LeafJob(), 0x0303},
      {"RC5, MD5, flight in one record", LeafKey(), LeafJob() + ", \"mac\": 7, \"pack\": true", 0x0307},
      {"DES, SHA-1", LeafKey(), LeafJob() + ", \"bulk\": 5", 0x0503},
      {"triple DES, MD5, not offered", LeafKey(), LeafJob() + ", \"bulk\": 6, \"mac\": 7", 0x0607},
      {"RC5, SHA-1, X.509 certificate", x509.rsaKey, Certs({{2, x509.rsaDer}}), 0x0303},
      {"RC5, SHA-1, bare key", x509.rsaKey, ", \"bareKey\": true", 0x0303},
      {"page over records of 700 bytes", LeafKey(),
       LeafJob() + ", \"recordSize\": 700, \"body\": \"" + std::string(5000, 'w') + "\"", 0x0303},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.extra.find("\"body\"") == std::string::npos ? "hello" : std::string(5000, 'w');
    WtlsPeer server(c.key, c.extra);
    ASSERT_NE(server.port(), 0);
    const hstest::Outcome o = hstest::RunEngine(server.port(), kWtls, kRequest);
    const std::vector<std::string> lines = server.Lines(3000);
    EXPECT_EQ(o.handshake, 0) << Joined(lines);
    EXPECT_EQ(o.suite, c.suite);
    EXPECT_TRUE(HasPrefix(lines, "key_exchange ")) << Joined(lines);
    // The encrypted secret is as long as the modulus; the secret is 20
    // bytes beginning with the client version.
    EXPECT_TRUE(HasPrefix(lines, "key_exchange ") &&
                std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                  return l.rfind("key_exchange ", 0) == 0 && l.size() > 13 && l.substr(l.size() - 6) == " 20 01";
                }))
        << Joined(lines);
    EXPECT_TRUE(Has(lines, "client_finished ok")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "request GET / HTTP/1.0")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "done")) << Joined(lines);
    EXPECT_TRUE(o.response == Response(text)) << o.response.substr(0, 200);
    EXPECT_EQ(o.readEnd, SP_ENGINE_CLOSED);
  }
}

// key_refresh 3: both directions renew their MAC secret, key and IV every 8
// records (at sequence numbers 8, 16, 24, 32, 40, from seeds beginning with
// those numbers), over 40 records each way, with RC5 (a fresh IV per
// record) and triple DES (a new chain from each new IV). A key_refresh of
// 16 or more renews nothing within the 16-bit sequence numbers.
TEST_F(WtlsPeerTest, KeyRefreshOverFortyRecords) {
  const struct {
    const char* name;
    std::string extra;
    uint32_t interval;
    bool refreshes;
  } cases[] = {
      {"RC5, interval 8", ", \"keyRefresh\": 3", 8, true},
      {"triple DES, MD5, interval 8", ", \"keyRefresh\": 3, \"bulk\": 6, \"mac\": 7", 8, true},
      {"key_refresh 16", ", \"keyRefresh\": 16", 0, false},
      {"key_refresh 31", ", \"keyRefresh\": 31", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WtlsPeer server(LeafKey(), LeafJob() + c.extra + ", \"echo\": 40");
    ASSERT_NE(server.port(), 0);
    std::vector<std::string> records;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
      records.push_back("record " + std::to_string(i) + " " + std::string(size_t(i % 13) * 7, char('a' + i % 26)));
      expected += "re:" + records.back();
    }
    const hstest::Outcome o = hstest::RunEngine(server.port(), kWtls, records);
    const std::vector<std::string> lines = server.Lines(5000);
    EXPECT_EQ(o.handshake, 0) << Joined(lines);
    EXPECT_EQ(o.refreshInterval, c.interval);
    EXPECT_TRUE(Has(lines, "client_finished ok")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "echo 40")) << Joined(lines);
    EXPECT_TRUE(o.response == expected) << o.response.substr(0, 200);
    for (int s : {8, 16, 24, 32, 40}) {
      EXPECT_EQ(Has(lines, "refresh read " + std::to_string(s)), c.refreshes) << s << Joined(lines);
      EXPECT_EQ(Has(lines, "refresh write " + std::to_string(s)), c.refreshes) << s << Joined(lines);
    }
    EXPECT_FALSE(HasPrefix(lines, "bad")) << Joined(lines);
  }
}

// Servers the client refuses: the handshake fails before the client's
// key exchange (or, for a wrong Finished, after the client's own Finished)
// and no request reaches the server. Malformed bodies replace the server's
// message of that type whole. (The ServerHello's other fields are tested
// on the state itself, test_wtls_states.cpp.)
TEST_F(WtlsPeerTest, RefusedServers) {
  // ServerHello bodies: version 1, random, session id, client_key_id,
  // bulk, MAC, compression, sequence mode, key_refresh.
  const std::string random(32, '5');
  const std::string good = "01" + random + "00" + "00" + "0303" + "00" + "02" + "03";
  const struct {
    const char* name;
    std::string extra;
    int32_t status;
    const char* absent;  // a line the server must not print
  } cases[] = {
      {"sequence number mode 1", ", \"sequenceMode\": 1", SP_HS_FAILED, "key_exchange"},
      {"cipher suite (4, 3)", ", \"bulk\": 4", SP_HS_FAILED, "key_exchange"},
      {"client_key_id beyond the four", ", \"clientKeyId\": 4", SP_HS_FAILED, "key_exchange"},
      {"first certificate of format 3", Certs({{3, GetWtlsCerts().leaf}, {1, GetWtlsCerts().leaf}}), SP_HS_FAILED,
       "key_exchange"},
      {"certificate of format 5", Certs({{5, GetWtlsCerts().leaf}}), SP_HS_FAILED, "key_exchange"},
      {"an empty certificate list", Certs({}), SP_HS_BAD_CERTIFICATE, "key_exchange"},
      {"a WTLS certificate that does not parse", Certs({{1, "not a certificate"}}), SP_HS_FAILED, "key_exchange"},
      {"ServerHello cut inside its session id", ", \"bodies\": {\"2\": \"01" + random + "20" + "0000\"}",
       SP_HS_FAILED, "key_exchange"},
      {"ServerHello without its key_refresh", ", \"bodies\": {\"2\": \"" + good.substr(0, good.size() - 2) + "\"}",
       SP_HS_FAILED, "key_exchange"},
      {"certificate entry longer than the message", ", \"bodies\": {\"11\": \"0040" + std::string(20, 'a') + "\"}",
       SP_HS_FAILED, "key_exchange"},
      {"certificate entry of length 0", ", \"bodies\": {\"11\": \"0000\"}", SP_HS_FAILED, "key_exchange"},
      {"key exchange modulus longer than the message",
       ", \"bareKey\": true, \"bodies\": {\"12\": \"000001030080" + std::string(40, 'c') + "\"}", SP_HS_FAILED,
       "key_exchange"},
      {"key exchange with a parameter index", ", \"bareKey\": true, \"bodies\": {\"12\": \"01000103000101\"}",
       SP_HS_FAILED, "key_exchange"},
      {"ServerHelloDone with a body", ", \"bodies\": {\"14\": \"00\"}", SP_HS_FAILED, "key_exchange"},
      {"server Finished wrong in one byte", ", \"badFinished\": true", SP_HS_FAILED, "request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ownCerts =
        c.extra.find("\"certs\"") != std::string::npos || c.extra.find("bareKey") != std::string::npos;
    WtlsPeer server(LeafKey(), (ownCerts ? std::string() : LeafJob()) + c.extra);
    ASSERT_NE(server.port(), 0);
    const hstest::Outcome o = hstest::RunEngine(server.port(), kWtls, kRequest, 0, 5000);
    const std::vector<std::string> lines = server.Lines(2000);
    EXPECT_EQ(o.handshake, c.status) << Joined(lines);
    EXPECT_TRUE(HasPrefix(lines, "hello 01 ")) << Joined(lines);
    EXPECT_FALSE(HasPrefix(lines, c.absent)) << Joined(lines);
    EXPECT_FALSE(HasPrefix(lines, "request")) << Joined(lines);
    EXPECT_TRUE(o.response.empty());
  }
}

// An https page through the network component from the WTLS server: its
// WTLS certificate is signed by a trusted authority, so the page loads
// without a certificate error. A server that sends only a bare key has
// nothing that vouches for it: the connection fails its certificate check
// and no request reaches the server.
TEST_F(WtlsPeerTest, PagesThroughTheNetwork) {
  {
    WtlsPeer server(LeafKey(), LeafJob() + ", \"body\": \"WTLS page\"");
    ASSERT_NE(server.port(), 0);
    const e2e::Fetch f = FetchPage(server.port());
    const std::vector<std::string> lines = server.Lines(2000);
    EXPECT_TRUE(f.finished) << f.Describe() << Joined(lines);
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    ASSERT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe() << Joined(lines);
    EXPECT_EQ(f.body, "WTLS page");
    EXPECT_TRUE(HasPrefix(lines, "request GET / HTTP/1.")) << Joined(lines);
  }
  {
    WtlsPeer server(hstest::GetCerts().rsaKey, ", \"bareKey\": true, \"body\": \"never\"");
    ASSERT_NE(server.port(), 0);
    const e2e::Fetch f = FetchPage(server.port());
    const std::vector<std::string> lines = server.Lines(2000);
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_FALSE(f.Errors().empty()) << f.Describe();
    EXPECT_TRUE(f.Statuses().empty()) << f.Describe();
    EXPECT_TRUE(f.body.empty());
    EXPECT_FALSE(HasPrefix(lines, "key_exchange")) << Joined(lines);
    EXPECT_FALSE(HasPrefix(lines, "request")) << Joined(lines);
  }
}

// Once the read keys are in force a record whose header says it is not
// encrypted is refused like a wrong MAC: nothing of it reaches the page.
TEST_F(WtlsPeerTest, AnUnencryptedRecordAfterTheKeysIsRefused) {
  WtlsPeer server(LeafKey(), LeafJob() + ", \"forge\": true");
  ASSERT_NE(server.port(), 0);
  const hstest::Outcome o = hstest::RunEngine(server.port(), kWtls, kRequest);
  const std::vector<std::string> lines = server.Lines(3000);
  ASSERT_EQ(o.handshake, 0) << Joined(lines);
  EXPECT_TRUE(Has(lines, "forged")) << Joined(lines);
  EXPECT_EQ(o.response.find("FORGED"), std::string::npos) << o.response.substr(0, 200);
  EXPECT_TRUE(o.response.empty()) << o.response.substr(0, 200);
  EXPECT_EQ(o.readEnd, SP_ENGINE_BAD_MAC);
}
