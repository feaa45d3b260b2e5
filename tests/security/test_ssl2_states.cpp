// The SSL 2.0 handshake states one message at a time, without a peer,
// inside a protocol engine that holds them: the CLIENT-HELLO each PROTOVER
// mask writes, every check of SERVER-HELLO (its three lengths against the
// message among them), CLIENT-MASTER-KEY with its KEY-MATERIAL against the
// scripted server's own derivation (tests/security/ssl2_peer.py) and the
// rollback marker of its padding, the refused RC2 kind, SERVER-VERIFY, CLIENT-FINISHED and SERVER-FINISHED.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "crypto/clRsa.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spEngine.h"
#include "security/spHandshakeContext.h"
#include "security/spHandshakeWire.h"
#include "tests/security/context_units.h"
#include "security/spSsl2Handshake.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/security/test_handshake.h"

using hstest::FromHex;
using hstest::Hex;

namespace {

constexpr uint32_t kEverything = 0xFFF;  // every algorithm bit of the mask

std::string Be16(size_t v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string Str(const spBytes& b) { return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : ""; }
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// KEY-MATERIAL as the scripted server derives it.
std::string ReferenceKeyMaterial(const std::string& master, const std::string& challenge,
                                 const std::string& connectionId, size_t length) {
  int status = -1;
  const std::string out = pktest::Run("/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/security/ssl2_peer.py --key-material " +
                                          Hex(master) + " " + Hex(challenge) + " " + Hex(connectionId) + " " +
                                          std::to_string(length),
                                      &status);
  EXPECT_EQ(status, 0) << out;
  return FromHex(out.substr(0, out.find('\n')));
}

// A SERVER-HELLO: code, hit, certificate type, version, the three lengths
// (as given, or those of the parts) and the parts.
struct Hello {
  uint8_t code = 4, hit = 0, certificateType = 1;
  std::string version = std::string("\x00\x02", 2);
  std::string certificate, specs = std::string("\x01\x00\x80", 3), connectionId = std::string(16, 'i');
  int certificateLength = -1, specsLength = -1, connectionIdLength = -1;  // -1: the part's own
  std::string Bytes() const {
    const auto len = [](int given, const std::string& part) { return Be16(given < 0 ? part.size() : size_t(given)); };
    return std::string{char(code), char(hit), char(certificateType)} + version +
           len(certificateLength, certificate) + len(specsLength, specs) + len(connectionIdLength, connectionId) +
           certificate + specs + connectionId;
  }
};

class Ssl2StatesTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    sptest::UseRealUnits();
    ASSERT_TRUE(hstest::GetCerts().ok);
    Make(0x7);
  }
  void TearDown() override {
    protocol_.reset();
    sptest::UseRealUnits();
    EngineTest::TearDown();
  }
  // A fresh engine for PROTOVER `protover` holding a CLIENT-HELLO state.
  void Make(uint32_t protover) {
    protocol_.reset(sp_CreateEngine(protover, nullptr, nullptr));
    ASSERT_NE(protocol_, nullptr);
    C()->availableAlgorithms = kEverything;
    protocol_->SetState(sp_CreateSsl2State(SP_STATE_SSL2_CLIENT_HELLO, protocol_.get()));
    ASSERT_NE(State(), nullptr);
  }
  spHandshakeContext* C() { return protocol_->Context(); }
  spMessage* State() { return protocol_->State(); }
  int32_t Write(std::string* bytes, int32_t* length) {
    spByteBuffer out;
    const int32_t s = State()->Process(&out, nullptr, 0, length);
    bytes->assign(reinterpret_cast<const char*>(out.Begin()), size_t(out.Size()));
    return s;
  }
  int32_t Read(const std::string& bytes, int32_t* took) {
    *took = -1;
    return State()->Process(nullptr, U(bytes), int32_t(bytes.size()), took);
  }
  // CLIENT-HELLO, then the SERVER-HELLO with these cipher specs.
  void UpToMasterKey(const std::string& specs) {
    std::string hello;
    int32_t length = 0;
    ASSERT_EQ(Write(&hello, &length), SP_HS_WAIT_PEER);
    Hello h;
    h.certificate = hstest::GetCerts().rsaDer;
    h.specs = specs;
    int32_t took = 0;
    ASSERT_EQ(Read(h.Bytes(), &took), SP_HS_CLIENT_TURN);
    ASSERT_NE(dynamic_cast<spSsl2ClientMasterKey*>(State()), nullptr);
  }

  std::unique_ptr<spEngine> protocol_;
};

}  // namespace

// CLIENT-HELLO by PROTOVER: the version, the cipher specs in their 3-byte
// form (the SSL 3.0 / TLS 1.0 suites as 00 xx yy, then 01 00 80), no
// session, and a 16-byte challenge that the context keeps.
TEST_F(Ssl2StatesTest, ClientHelloByProtover) {
  const struct {
    uint32_t protover;
    const char* version;
    size_t specs;
  } cases[] = {{0x1, "0002", 3}, {0x3, "0300", 39}, {0x5, "0301", 39},
               {0x7, "0301", 39}, {0x9, "0000", 3},  {0xF, "0000", 39}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protover);
    Make(c.protover);
    std::string m;
    int32_t length = 0;
    ASSERT_EQ(Write(&m, &length), SP_HS_WAIT_PEER);
    ASSERT_EQ(size_t(length), m.size());
    ASSERT_EQ(m.size(), 9 + c.specs + 16);
    EXPECT_EQ(Hex(m.substr(0, 9)), std::string("01") + c.version + Hex(Be16(c.specs)) + "0000" + "0010");
    const std::string specs = m.substr(9, c.specs);
    EXPECT_EQ(Hex(specs.substr(specs.size() - 3)), "010080");
    if (c.specs == 39) {
      EXPECT_EQ(Hex(specs.substr(0, 9)), "000004000003000005");
    }
    EXPECT_EQ(Str(C()->challenge), m.substr(9 + c.specs));
    EXPECT_NE(dynamic_cast<spSsl2ServerHello*>(State()), nullptr);
  }
  // The challenge comes from the generator: no two alike.
  Make(0x7);
  std::string first, second;
  int32_t length = 0;
  ASSERT_EQ(Write(&first, &length), SP_HS_WAIT_PEER);
  Make(0x7);
  ASSERT_EQ(Write(&second, &length), SP_HS_WAIT_PEER);
  EXPECT_NE(first.substr(first.size() - 16), second.substr(second.size() - 16));
}

// A session id of the context is sent; without MD5 no hello is built (and
// the state stays, having written nothing).
TEST_F(Ssl2StatesTest, ClientHelloSessionAndMissingMd5) {
  const std::string session(16, 's');
  sp_AssignBytes(U(session), 16, &C()->sessionId);
  std::string m;
  int32_t length = 0;
  ASSERT_EQ(Write(&m, &length), SP_HS_WAIT_PEER);
  EXPECT_EQ(Hex(m.substr(5, 4)), "00100010");
  EXPECT_EQ(m.substr(9 + 39, 16), session);

  Make(0x1);
  C()->availableAlgorithms = kEverything & ~SP_ALG_MD5;
  EXPECT_EQ(Write(&m, &length), SP_HS_FAILED);
  EXPECT_TRUE(m.empty());
  EXPECT_NE(dynamic_cast<spSsl2ClientHello*>(State()), nullptr);
}

// SERVER-HELLO: each field's check, and the three lengths against the
// message before any of them is used.
TEST_F(Ssl2StatesTest, ServerHelloChecks) {
  const std::string cert = hstest::GetCerts().rsaDer;
  Hello good;
  good.certificate = cert;
  const auto with = [&](auto change) {
    Hello h = good;
    change(h);
    return h.Bytes();
  };
  const struct {
    const char* name;
    std::string bytes;
    int32_t status;
  } cases[] = {
      {"another message code", with([](Hello& h) { h.code = 5; }), SP_HS_NOT_SSL2},
      {"certificate type 2", with([](Hello& h) { h.certificateType = 2; }), SP_HS_NOT_SSL2},
      {"server version 00 03", with([](Hello& h) { h.version = std::string("\x00\x03", 2); }), SP_HS_FAILED},
      {"server version 03 00", with([](Hello& h) { h.version = std::string("\x03\x00", 2); }), SP_HS_FAILED},
      {"no certificate (type 0)",
       with([](Hello& h) {
         h.certificateType = 0;
         h.certificate.clear();
       }),
       SP_HS_FAILED},
      {"certificate type 1, empty", with([](Hello& h) { h.certificate.clear(); }), SP_HS_FAILED},
      {"certificate that does not parse", with([](Hello& h) { h.certificate = h.certificate.substr(0, 100); }),
       SP_HS_FAILED},
      {"only unknown cipher kinds", with([](Hello& h) { h.specs = std::string("\x06\x00\x40\x02\x00\x80", 6); }),
       SP_HS_FAILED},
      {"certificate length past the message",
       with([&](Hello& h) { h.certificateLength = int(cert.size()) + 3 + 16 + 1; }), SP_HS_FAILED},
      {"cipher specs length past the message", with([](Hello& h) { h.specsLength = 3 + 16 + 1; }), SP_HS_FAILED},
      {"connection id length past the message", with([](Hello& h) { h.connectionIdLength = 17; }), SP_HS_FAILED},
      {"all three lengths at their largest",
       with([](Hello& h) { h.certificateLength = h.specsLength = h.connectionIdLength = 0xFFFF; }), SP_HS_FAILED},
      {"cut inside the fixed part", good.Bytes().substr(0, 10), SP_HS_FAILED},
      {"one byte", std::string(1, '\x04'), SP_HS_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(0x7);
    std::string hello;
    int32_t length = 0;
    ASSERT_EQ(Write(&hello, &length), SP_HS_WAIT_PEER);
    int32_t took = 0;
    EXPECT_EQ(Read(c.bytes, &took), c.status);
    EXPECT_EQ(took, 0);
    EXPECT_NE(dynamic_cast<spSsl2ServerHello*>(State()), nullptr);
  }
}

// An accepted SERVER-HELLO: the certificate as the only entry (kind 1), the
// server's first known kind with a fresh MD5 as the MAC hash, the
// connection id, the hit byte, the server key from the certificate; the
// whole message consumed.
TEST_F(Ssl2StatesTest, ServerHelloAccepted) {
  sp_AssignBytes(U(std::string("old")), 3, &C()->connectionId);
  C()->AddCertificate(SP_CERT_WTLS, U(std::string("earlier")), 7);
  std::string hello;
  int32_t length = 0;
  ASSERT_EQ(Write(&hello, &length), SP_HS_WAIT_PEER);
  Hello h;
  h.certificate = hstest::GetCerts().rsaDer;
  h.hit = 1;
  // RC2 is not offered but known; the server's order rules.
  h.specs = std::string("\x06\x00\x40\x07\x00\xC0\x01\x00\x80", 9);
  h.connectionId = std::string(32, 'c');
  const std::string bytes = h.Bytes();
  int32_t took = 0;
  ASSERT_EQ(Read(bytes, &took), SP_HS_CLIENT_TURN);
  EXPECT_EQ(took, int32_t(bytes.size()));
  ASSERT_EQ(C()->CertificateCount(), 1);
  EXPECT_EQ(C()->CertificateAt(0)->kind, SP_CERT_X509);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(C()->CertificateAt(0)->data), size_t(C()->CertificateAt(0)->length)),
            h.certificate);
  ASSERT_NE(C()->cipherSuite, nullptr);
  EXPECT_EQ(C()->cipherSuite->number, 0x0700C0u);
  EXPECT_NE(C()->MacHash(), nullptr);
  EXPECT_EQ(C()->MacLength(), 16);
  EXPECT_EQ(Str(C()->connectionId), h.connectionId);
  EXPECT_EQ(C()->sessionIdHit, 1);
  EXPECT_EQ(sp_RsaModulusBytes(C()->serverKey.As<IPublicKey>()), 256);
  EXPECT_NE(dynamic_cast<spSsl2ClientMasterKey*>(State()), nullptr);
}

// CLIENT-MASTER-KEY for RC4 and triple DES: the kind, no clear key, the
// master key under the 2048-bit key, the key argument; KEY-MATERIAL of 32
// and 48 bytes split into the server's and the client's write keys (and
// MAC secrets) as the scripted server derives it; both directions
// encrypted from the next record on.
TEST_F(Ssl2StatesTest, ClientMasterKeyAndKeyMaterial) {
  const struct {
    const char* name;
    std::string specs;
    const char* kind;
    size_t key, keyArg;
  } cases[] = {{"RC4_128_WITH_MD5", std::string("\x01\x00\x80", 3), "010080", 16, 0},
               {"DES_192_EDE3_CBC_WITH_MD5", std::string("\x07\x00\xC0", 3), "0700c0", 24, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(0x7);
    UpToMasterKey(c.specs);
    std::string m;
    int32_t length = 0;
    ASSERT_EQ(Write(&m, &length), SP_HS_WAIT_PEER);
    EXPECT_EQ(size_t(length), m.size());
    ASSERT_EQ(m.size(), 10 + 256 + c.keyArg);
    EXPECT_EQ(Hex(m.substr(0, 10)), std::string("02") + c.kind + "0000" + "0100" + Hex(Be16(c.keyArg)));
    const std::string master = Str(C()->masterSecret);
    ASSERT_EQ(master.size(), c.key);
    const std::string material =
        ReferenceKeyMaterial(master, Str(C()->challenge), Str(C()->connectionId), 2 * c.key);
    ASSERT_EQ(material.size(), 2 * c.key);
    EXPECT_EQ(Hex(Str(C()->serverWriteKey)), Hex(material.substr(0, c.key)));
    EXPECT_EQ(Hex(Str(C()->serverMacSecret)), Hex(material.substr(0, c.key)));
    EXPECT_EQ(Hex(Str(C()->clientWriteKey)), Hex(material.substr(c.key)));
    EXPECT_EQ(Hex(Str(C()->clientMacSecret)), Hex(material.substr(c.key)));
    EXPECT_NE(C()->ReadCipher(), nullptr);
    EXPECT_NE(C()->WriteCipher(), nullptr);
    EXPECT_NE(C()->ReadCipher(), C()->WriteCipher());
    EXPECT_EQ(C()->readActive, 1);
    EXPECT_EQ(C()->writeActive, 1);
    EXPECT_NE(dynamic_cast<spSsl2ServerVerify*>(State()), nullptr);
  }
}

// The encrypted master key opened with the server's private key: a PKCS #1
// type 2 block whose padding ends in eight 03 bytes exactly when the hello
// offered SSL 3.0 or TLS 1.0 (the rollback marker a server able to speak
// them checks), with the master key after its 00 byte.
TEST_F(Ssl2StatesTest, MasterKeyPaddingMarksAHelloThatOfferedMore) {
  const struct {
    uint32_t protover;
    bool marked;
  } cases[] = {{0x7, true}, {0x5, true}, {0x3, true}, {0x1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protover);
    Make(c.protover);
    UpToMasterKey(std::string("\x01\x00\x80", 3));
    std::string m;
    int32_t length = 0;
    ASSERT_EQ(Write(&m, &length), SP_HS_WAIT_PEER);
    ASSERT_EQ(m.size(), 10u + 256u);
    int status = -1;
    const std::string out = pktest::Run("/usr/bin/python3 " CORVANE_SOURCE_DIR
                                        "/tests/security/ssl2_peer.py --key-block " +
                                            hstest::GetCerts().rsaKeyPem + " " + Hex(m.substr(10)),
                                        &status);
    ASSERT_EQ(status, 0) << out;
    const std::string block = FromHex(out.substr(0, out.find('\n')));
    const std::string master = Str(C()->masterSecret);
    ASSERT_EQ(block.size(), 256u);
    ASSERT_EQ(master.size(), 16u);
    EXPECT_EQ(Hex(block.substr(0, 2)), "0002");
    const size_t zero = block.size() - master.size() - 1;
    EXPECT_EQ(block[zero], '\0');
    EXPECT_EQ(Hex(block.substr(zero + 1)), Hex(master));
    const std::string padding = block.substr(2, zero - 2);
    EXPECT_EQ(padding.find('\0'), std::string::npos);
    EXPECT_EQ(padding.substr(padding.size() - 8) == std::string(8, '\x03'), c.marked) << Hex(padding);
  }
}

// A server that knows only RC2 (16-byte key argument): CLIENT-MASTER-KEY
// fails, writes nothing and puts no keys in force.
TEST_F(Ssl2StatesTest, Rc2OnlyServerFailsTheMasterKey) {
  UpToMasterKey(std::string("\x03\x00\x80", 3));
  ASSERT_NE(C()->cipherSuite, nullptr);
  EXPECT_EQ(C()->cipherSuite->ivLength, 16u);
  std::string m;
  int32_t length = 0;
  EXPECT_EQ(Write(&m, &length), SP_HS_FAILED);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(C()->masterSecret.length, 0u);
  EXPECT_EQ(C()->writeActive, 0);
}

// SERVER-VERIFY must return the challenge whole; CLIENT-FINISHED sends the
// connection id; SERVER-FINISHED completes with the session id and leaves a
// fresh CLIENT-HELLO.
TEST_F(Ssl2StatesTest, VerifyAndFinished) {
  UpToMasterKey(std::string("\x01\x00\x80", 3));
  std::string m;
  int32_t length = 0;
  ASSERT_EQ(Write(&m, &length), SP_HS_WAIT_PEER);
  const std::string challenge = Str(C()->challenge);
  ASSERT_EQ(challenge.size(), 16u);
  std::string oneOff = challenge;
  oneOff[15] = char(oneOff[15] ^ 1);
  std::string firstOff = challenge;
  firstOff[0] = char(firstOff[0] ^ 0x80);
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {{"last challenge byte differs", "\x05" + oneOff},
                 {"first challenge byte differs", "\x05" + firstOff},
                 {"another code", "\x06" + challenge},
                 {"challenge cut short", "\x05" + challenge.substr(0, 15)}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    int32_t took = 0;
    EXPECT_EQ(Read(r.bytes, &took), SP_HS_FAILED);
    EXPECT_EQ(took, 0);
    EXPECT_NE(dynamic_cast<spSsl2ServerVerify*>(State()), nullptr);
  }
  int32_t took = 0;
  ASSERT_EQ(Read("\x05" + challenge, &took), SP_HS_CLIENT_TURN);
  EXPECT_EQ(took, 17);

  ASSERT_EQ(Write(&m, &length), SP_HS_WAIT_PEER);
  EXPECT_EQ(m, "\x03" + std::string(16, 'i'));

  EXPECT_EQ(Read("\x05" + std::string(16, 'z'), &took), SP_HS_FAILED);
  const std::string session = "\x06" + std::string(16, 'S');
  ASSERT_EQ(Read(session, &took), SP_HS_COMPLETE);
  EXPECT_EQ(took, 17);
  EXPECT_EQ(Str(C()->sessionId), std::string(16, 'S'));
  EXPECT_NE(dynamic_cast<spSsl2ClientHello*>(State()), nullptr);
}

// Without a connection id CLIENT-FINISHED fails (so does KEY-MATERIAL).
TEST_F(Ssl2StatesTest, NoConnectionId) {
  std::string hello;
  int32_t length = 0;
  ASSERT_EQ(Write(&hello, &length), SP_HS_WAIT_PEER);
  Hello h;
  h.certificate = hstest::GetCerts().rsaDer;
  h.connectionId.clear();
  int32_t took = 0;
  ASSERT_EQ(Read(h.Bytes(), &took), SP_HS_CLIENT_TURN);
  std::string m;
  EXPECT_EQ(Write(&m, &length), SP_HS_FAILED);

  protocol_->SetState(new spSsl2ClientFinished(protocol_.get()));
  EXPECT_EQ(Write(&m, &length), SP_HS_FAILED);
  EXPECT_TRUE(m.empty());
}

// KEY-MATERIAL: MD5 blocks "0", "1", "2" against the scripted server's,
// cut to the length asked; a missing input, an empty output or more than
// three blocks fails.
TEST_F(Ssl2StatesTest, KeyMaterialBlocks) {
  const std::string master(16, 'm'), challenge(16, 'c'), id(16, 'i');
  for (const uint32_t n : {16u, 20u, 32u, 48u}) {
    SCOPED_TRACE(n);
    uint8_t out[48] = {};
    ASSERT_EQ(sp_Ssl2KeyMaterial(U(master), 16, U(challenge), 16, U(id), 16, out, n), 1);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(out), n)),
              Hex(ReferenceKeyMaterial(master, challenge, id, n)));
  }
  uint8_t out[64] = {};
  EXPECT_EQ(sp_Ssl2KeyMaterial(nullptr, 16, U(challenge), 16, U(id), 16, out, 32), 0);
  EXPECT_EQ(sp_Ssl2KeyMaterial(U(master), 16, nullptr, 16, U(id), 16, out, 32), 0);
  EXPECT_EQ(sp_Ssl2KeyMaterial(U(master), 16, U(challenge), 16, nullptr, 0, out, 32), 0);
  EXPECT_EQ(sp_Ssl2KeyMaterial(U(master), 16, U(challenge), 16, U(id), 16, nullptr, 32), 0);
  EXPECT_EQ(sp_Ssl2KeyMaterial(U(master), 16, U(challenge), 16, U(id), 16, out, 0), 0);
  EXPECT_EQ(sp_Ssl2KeyMaterial(U(master), 16, U(challenge), 16, U(id), 16, out, 49), 0);
}
