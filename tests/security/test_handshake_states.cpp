// The SSL 3.0 / TLS 1.0 handshake states one message at a time, without a
// peer: the ClientHello they write, and every length field of the server's
// messages checked against the bytes received (a message whose rest has
// not arrived waits, a length that overruns fails), the DER helpers of the
// DSS signature, and the 4096-bit bound on keys and parameters.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "security/spHandshakeStates.h"
#include "security/spSecurityContext.h"
#include "security/spVersionHandler.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/security/test_handshake.h"

using hstest::FromHex;
using hstest::Hex;

namespace {

// Owns the current state as the engine does.
class Holder final : public spStateHolder {
 public:
  // The context is only borrowed: the destructor frees the current state, while the context
  // belongs to the fixture.
  explicit Holder(spHandshakeContext* c) : context(c) {}
  ~Holder() { delete current; }
  void SetVersionHandler(spVersionHandler*) override {}
  // Takes ownership of the new state and frees the one it replaces. A state can be replaced while
  // its own Process runs, so callers must look up current again after each message instead of
  // keeping a pointer to it.
  void SetState(spMessage* next) override {
    // Installing the current state again must do nothing; otherwise it would be deleted and then
    // used by SetContext below.
    if (next == current) return;
    delete current;
    current = next;
    if (current) current->SetContext(context);
  }
  void SetLowerIo(spLowerIo*) override {}
  spHandshakeContext* context;
  spMessage* current = nullptr;
};

// Writes the low bytes of v, highest first, as TLS lengths are sent: Be(300, 2) gives 01 2C.
// Higher bits that do not fit are dropped.
std::string Be(uint32_t v, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
  return out;
}
// Frames a handshake message: one type byte, a three-byte body length, the body. Message(11, "")
// is 0B 00 00 00. The length always matches the body, so a test that needs a wrong one cuts the
// result or writes the header by hand.
std::string Message(int type, const std::string& body) {
  return std::string(1, char(type)) + Be(uint32_t(body.size()), 3) + body;
}
std::string Vector16(const std::string& v) { return Be(uint32_t(v.size()), 2) + v; }

class StatesTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    context = std::make_unique<spHandshakeContext>(0x4);
    holder = std::make_unique<Holder>(context.get());
  }
  // The holder goes first, because its state was given a raw pointer to the context.
  void TearDown() override {
    holder.reset();
    context.reset();
    EngineTest::TearDown();
  }
  // Feeds bytes to whichever state is current now. took starts at -1, so a Process that never
  // writes it cannot be mistaken for one that consumed 0 bytes.
  int32_t Read(const std::string& bytes, int32_t* took) {
    *took = -1;
    return holder->current->Process(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                                    took);
  }
  // A ServerHello of TLS 1.0 choosing the suite.
  static std::string Hello(uint32_t suite) {
    // The body is 2 + 32 + 1 + 32 + 2 + 1 = 70 bytes, 74 with the header. The compression byte is
    // appended as a char, since a "\0" literal would add nothing.
    return Message(2, "\x03\x01" + std::string(32, 'r') + "\x20" + std::string(32, 's') + Be(suite, 2) + '\0');
  }
  // Runs the states up to the ServerKeyExchange state: hello choosing the
  // suite, the certificate.
  void UpToKeyExchange(uint32_t suite, const std::string& certificate) {
    // Starting from a fresh ServerHello state lets a test call this once per case. The context is
    // not renewed and carries over from the case before.
    holder->SetState(sp_CreateSsl3State(SP_STATE_TLS1_SERVER_HELLO, holder.get()));
    // No ClientHello state runs here, so the client random it would have stored is set by hand;
    // the ServerKeyExchange signature covers it.
    sp_AssignBytes(reinterpret_cast<const uint8_t*>(std::string(32, 'c').data()), 32, &context->clientRandom);
    int32_t took = 0;
    ASSERT_EQ(Read(Hello(suite), &took), SP_HS_WAIT_PEER);
    // The outer length counts the entry's own three length bytes too: a certificate of 800 bytes
    // gives a list of 803.
    ASSERT_EQ(Read(Message(11, Be(uint32_t(certificate.size() + 3), 3) + Be(uint32_t(certificate.size()), 3) +
                                   certificate),
                   &took),
              SP_HS_WAIT_PEER);
    ASSERT_NE(dynamic_cast<spServerKeyExchange*>(holder->current), nullptr);
  }

  std::unique_ptr<spHandshakeContext> context;
  std::unique_ptr<Holder> holder;
};

}  // namespace

// The ClientHello: TLS 1.0 version bytes, the current time, 28 random
// bytes (the client random), no session, the 12 suites, null compression.
TEST_F(StatesTest, ClientHelloContents) {
  holder->SetState(sp_CreateSsl3State(SP_STATE_TLS1_CLIENT_HELLO, holder.get()));
  spByteBuffer out;
  int32_t length = 0;
  // The clock is read on both sides of Process, so the check still holds when the second changes
  // in between.
  const uint32_t before = uint32_t(std::time(nullptr));
  ASSERT_EQ(holder->current->Process(&out, nullptr, 0, &length), SP_HS_WAIT_PEER);
  const uint32_t after = uint32_t(std::time(nullptr));
  const std::string m(reinterpret_cast<const char*>(out.Begin()), size_t(out.Size()));
  ASSERT_EQ(length, out.Size());
  // Header 4, version 2, random 32, session id length 1, suite list length 2, twelve suites of 2
  // bytes, compression 2: 67 bytes. Without the header that leaves 63, the 3f in the next check.
  ASSERT_EQ(m.size(), 4u + 2 + 32 + 1 + 2 + 24 + 2);
  EXPECT_EQ(Hex(m.substr(0, 6)), "0100003f0301");
  // Each char goes through uint8_t first, or a byte above 0x7F would be sign-extended and spoil
  // the higher bits.
  const uint32_t t = uint32_t(uint8_t(m[6])) << 24 | uint32_t(uint8_t(m[7])) << 16 | uint32_t(uint8_t(m[8])) << 8 |
                     uint8_t(m[9]);
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  ASSERT_EQ(context->clientRandom.length, 32u);
  // The stored client random includes the four time bytes: all 32 bytes from offset 6 must match,
  // as both sides derive keys from them.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(context->clientRandom.data), 32), m.substr(6, 32));
  // Reads as 00 for no session id, 0018 for 24 bytes of suites, the suites in order of preference,
  // then 01 00 for one compression method, null.
  EXPECT_EQ(Hex(m.substr(38)), "0000180004000300050009000a00080014001500160011001200130100");
  EXPECT_NE(dynamic_cast<spServerHello*>(holder->current), nullptr);
  // Two hellos never share their random bytes.
  holder->SetState(sp_CreateSsl3State(SP_STATE_TLS1_CLIENT_HELLO, holder.get()));
  spByteBuffer again;
  ASSERT_EQ(holder->current->Process(&again, nullptr, 0, &length), SP_HS_WAIT_PEER);
  // Offset 10 skips the time: a difference there would say nothing about the random bytes.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(again.Begin()) + 10, 28), m.substr(10, 28));
}

// ServerHello: every field against the body; a message cut short waits.
TEST_F(StatesTest, ServerHelloBounds) {
  const std::string good = Hello(0x000A);
  // The 3-byte cut lacks even the header, the 40-byte cut has 40 of 74 bytes; both wait. The row
  // over the limit has only a header, announcing 0x050000 = 327680 bytes, and must fail at once
  // instead of waiting for them. The session id of 33 is consistent in its lengths, so only the
  // protocol's maximum of 32 rules it out. Strings holding a zero byte are built with an explicit
  // size, or they would end there.
  const struct {
    const char* what;
    std::string bytes;
    int32_t status;
    int32_t took;
  } cases[] = {
      {"whole", good, SP_HS_WAIT_PEER, int32_t(good.size())},
      {"whole, more behind it", good + Message(11, ""), SP_HS_WAIT_PEER, int32_t(good.size())},
      {"cut in the header", good.substr(0, 3), SP_HS_WAIT_PEER, 0},
      {"cut in the body", good.substr(0, 40), SP_HS_WAIT_PEER, 0},
      {"another type", Message(11, good.substr(4)), SP_HS_FAILED, 0},
      {"body over the limit", std::string("\x02\x05\x00\x00", 4), SP_HS_FAILED, 0},
      {"session id of 33", Message(2, "\x03\x01" + std::string(32, 'r') + "\x21" + std::string(33, 's') + Be(0x000A, 2) + '\0'),
       SP_HS_FAILED, 0},
      {"session id past the body", Message(2, "\x03\x01" + std::string(32, 'r') + "\x20" + std::string(4, 's')),
       SP_HS_FAILED, 0},
      {"no compression byte", Message(2, "\x03\x01" + std::string(32, 'r') + '\0' + Be(0x000A, 2)), SP_HS_FAILED, 0},
      {"compression 1", Message(2, "\x03\x01" + std::string(32, 'r') + '\0' + Be(0x000A, 2) + '\x01'), SP_HS_FAILED, 0},
      {"SSL 3.0 version", Message(2, std::string("\x03\x00", 2) + std::string(32, 'r') + '\0' + Be(0x000A, 2) + '\0'), SP_HS_FAILED, 0},
      {"unknown suite 0x0007", Hello(0x0007), SP_HS_FAILED, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    holder->SetState(sp_CreateSsl3State(SP_STATE_TLS1_SERVER_HELLO, holder.get()));
    int32_t took = -1;
    EXPECT_EQ(Read(c.bytes, &took), c.status);
    // After a failure the consumed count has no meaning, so it is left unchecked.
    if (c.status != SP_HS_FAILED) {
      EXPECT_EQ(took, c.took);
    }
    // Only the two complete hellos have a took above 0, so this one test also proves that a
    // waiting or failed hello does not move on to the certificate state.
    const bool handedOver = dynamic_cast<spServerCertificate*>(holder->current) != nullptr;
    EXPECT_EQ(handedOver, c.took > 0);
  }
  // The context outlives the cases, so the suite of the good hellos must still be there after the
  // failing ones, the unknown suite last.
  ASSERT_NE(context->cipherSuite, nullptr);
  EXPECT_EQ(context->cipherSuite->number, 0x000Au);
}

// Certificate: the list length and each entry against the body.
TEST_F(StatesTest, CertificateBounds) {
  const hstest::Certs& certs = hstest::GetCerts();
  ASSERT_TRUE(certs.ok);
  const std::string der = certs.rsaDer;
  const std::string entry = Be(uint32_t(der.size()), 3) + der;
  // Broken framing gives SP_HS_FAILED; sound framing without a usable certificate gives
  // SP_HS_BAD_CERTIFICATE. In "entry length cut" the list counts two bytes after the entry, too
  // few for another three-byte length. In "not a certificate" the list of 7 is 3 length bytes plus
  // a 4-byte DER SEQUENCE that holds just a NULL.
  const struct {
    const char* what;
    std::string body;
    int32_t status;
  } cases[] = {
      {"one certificate", Be(uint32_t(entry.size()), 3) + entry, SP_HS_WAIT_PEER},
      {"list length one short", Be(uint32_t(entry.size() - 1), 3) + entry, SP_HS_FAILED},
      {"list length one long", Be(uint32_t(entry.size() + 1), 3) + entry, SP_HS_FAILED},
      {"entry past the list", Be(uint32_t(entry.size()), 3) + Be(uint32_t(der.size() + 1), 3) + der.substr(1),
       SP_HS_FAILED},
      {"entry length cut", Be(uint32_t(entry.size() + 2), 3) + entry + std::string("\x00\x01", 2), SP_HS_FAILED},
      {"empty list", Be(0, 3), SP_HS_BAD_CERTIFICATE},
      {"no list length", "", SP_HS_FAILED},
      {"not a certificate", Be(7, 3) + Be(4, 3) + std::string("\x30\x02\x05\x00", 4), SP_HS_BAD_CERTIFICATE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    holder->SetState(sp_CreateSsl3State(SP_STATE_TLS1_SERVER_HELLO, holder.get()));
    int32_t took = 0;
    ASSERT_EQ(Read(Hello(0x000A), &took), SP_HS_WAIT_PEER);
    EXPECT_EQ(Read(Message(11, c.body), &took), c.status);
    if (c.status == SP_HS_WAIT_PEER) {
      // The consumed count includes the four header bytes.
      EXPECT_EQ(took, int32_t(c.body.size() + 4));
      EXPECT_EQ(context->CertificateCount(), 1);
    }
  }
}

// ServerKeyExchange of a DHE suite: parameters and signature against the
// body, primes above 4096 bits, a signature that does not verify.
TEST_F(StatesTest, KeyExchangeBounds) {
  const hstest::Certs& certs = hstest::GetCerts();
  ASSERT_TRUE(certs.ok);
  // The signature has the 256 bytes a 2048-bit RSA key produces, so its length gives no reason to
  // reject it.
  const std::string p(256, '\xF7'), g("\x02"), ys(256, '\x35'), sig(256, '\x11');
  const std::string params = Vector16(p) + Vector16(g) + Vector16(ys);
  // Each row must fail, so there is no status column. The prime of 513 bytes is 4104 bits, one
  // byte above the bound, with all its lengths consistent. The overrunning rows claim 300 or 257
  // bytes where 256 follow.
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"signature does not verify", params + Vector16(sig)},
      {"prime length past the body", Be(300, 2) + p},
      {"generator missing", Vector16(p)},
      {"public value length past the body", Vector16(p) + Vector16(g) + Be(257, 2) + ys},
      {"empty prime", Vector16("") + Vector16(g) + Vector16(ys) + Vector16(sig)},
      {"prime of 4104 bits", Vector16(std::string(513, '\xF7')) + Vector16(g) + Vector16(ys) + Vector16(sig)},
      {"no signature length", params},
      {"signature length past the body", params + Be(257, 2) + sig},
      {"bytes after the signature", params + Vector16(sig) + "x"},
      {"empty signature", params + Vector16("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Suite 0x0016 is DHE with an RSA signature, hence the RSA certificate.
    UpToKeyExchange(0x0016, certs.rsaDer);
    int32_t took = 0;
    EXPECT_EQ(Read(Message(12, c.body), &took), SP_HS_FAILED);
    EXPECT_NE(dynamic_cast<spServerKeyExchange*>(holder->current), nullptr);
  }
  // A ServerHelloDone without the key exchange a DHE suite needs.
  UpToKeyExchange(0x0016, certs.rsaDer);
  int32_t took = 0;
  EXPECT_EQ(Read(Message(14, ""), &took), SP_HS_FAILED);
}

// The DSS signature's DER: r and s lengths against the SEQUENCE.
TEST_F(StatesTest, DssSignatureBounds) {
  const hstest::Certs& certs = hstest::GetCerts();
  ASSERT_TRUE(certs.ok);
  const std::string params = Vector16(std::string(128, '\xF7')) + Vector16("\x02") + Vector16(std::string(128, '\x35'));
  // Each INTEGER is 2 + 20 = 22 bytes, so the correct SEQUENCE length is 44, 0x2C.
  const std::string r = "\x02\x14" + std::string(20, '\x21'), s = "\x02\x14" + std::string(20, '\x42');
  // The outer vector length is right in each row; only the DER inside is bent. 0x2D and 0x2B miss
  // the true 44 by one, 0x40 claims 64 bytes for r, 0x15 claims 21 for s with 20 left. The row
  // with five length octets encodes the correct 44, but in a form sp_ParseDerLength refuses.
  const struct {
    const char* what;
    std::string der;
  } cases[] = {
      {"does not verify", "\x30\x2C" + r + s},
      {"sequence longer than the signature", "\x30\x2D" + r + s},
      {"sequence shorter than the signature", "\x30\x2B" + r + s},
      {"r past the sequence", "\x30\x2C\x02\x40" + std::string(20, '\x21') + s},
      {"s past the sequence", "\x30\x2C" + r + "\x02\x15" + std::string(20, '\x42')},
      {"s missing", "\x30\x16" + r},
      {"r not an INTEGER", "\x30\x2C\x04\x14" + std::string(20, '\x21') + s},
      {"five length octets", std::string("\x30\x85\x00\x00\x00\x00\x2C", 7) + r + s},
      {"zero identifier", std::string("\x00\x2C", 2) + r + s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpToKeyExchange(0x0013, certs.dsaDer);
    int32_t took = 0;
    EXPECT_EQ(Read(Message(12, params + Vector16(c.der)), &took), SP_HS_FAILED);
  }
}

// The DER helpers.
TEST(DerHelpers, TagAndLength) {
  int32_t tagClass = -1, number = -1, used = 0;
  bool constructed = false;
  EXPECT_FALSE(sp_ParseDerTag(0, &tagClass, &constructed, &number));
  // The top two bits are the class, the next one marks constructed, the low five are the number:
  // 0x30 is 00 1 10000, class 0 and number 16; 0xA3 is 10 1 00011, class 2 and number 3.
  ASSERT_TRUE(sp_ParseDerTag(0x30, &tagClass, &constructed, &number));
  EXPECT_EQ(tagClass, 0);
  EXPECT_TRUE(constructed);
  EXPECT_EQ(number, 16);
  ASSERT_TRUE(sp_ParseDerTag(0xA3, &tagClass, &constructed, &number));
  EXPECT_EQ(tagClass, 2);
  EXPECT_EQ(number, 3);
  // Up to 0x7F the byte is the length itself. Above that its low bits count the octets that
  // follow, so 82 01 00 is 256 and uses 3 bytes. Five octets are refused even for a value of 1, as
  // is the indefinite form 80, and 82 01 lacks its second octet.
  const struct {
    std::string bytes;
    bool ok;
    uint32_t length;
    int32_t used;
  } cases[] = {
      {"\x7F", true, 127, 1},
      {"\x81\x80", true, 128, 2},
      {std::string("\x82\x01\x00", 3), true, 256, 3},
      {"\x84\x01\x02\x03\x04", true, 0x01020304, 5},
      {std::string("\x85\x00\x00\x00\x00\x01", 6), false, 0, 0},
      {"\x82\x01", false, 0, 0},
      {"\x80", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    uint32_t length = 0;
    used = 0;
    EXPECT_EQ(sp_ParseDerLength(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()), &length,
                                &used),
              c.ok);
    if (c.ok) {
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(used, c.used);
    }
  }
}

// The server's Finished: a body of another length fails; one cut short
// waits for its rest.
TEST_F(StatesTest, FinishedBounds) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls);
    // TLS 1.0 sends 12 bytes of verify data, SSL 3.0 an MD5 and a SHA-1 hash, 16 + 20 = 36.
    const int32_t n = tls ? 12 : 36;
    const struct {
      std::string bytes;
      int32_t status;
    } cases[] = {
        {Message(20, std::string(size_t(n + 1), 'f')), SP_HS_FAILED},
        {Message(20, std::string(size_t(n - 1), 'f')), SP_HS_FAILED},
        {Message(20, std::string(size_t(n), 'f')).substr(0, 10), SP_HS_WAIT_PEER},
        {Message(16, std::string(size_t(n), 'f')), SP_HS_FAILED},
    };
    for (const auto& c : cases) {
      // The state is built directly, without the handshake before it; the holder takes ownership
      // and frees it at the next case.
      if (tls) holder->SetState(new spTls1Finished(holder.get(), false));
      else holder->SetState(new spSsl3Finished(holder.get(), false));
      int32_t took = -1;
      EXPECT_EQ(Read(c.bytes, &took), c.status);
      // A waiting state consumes nothing, so the caller keeps the bytes and offers them again once
      // more have arrived.
      if (c.status == SP_HS_WAIT_PEER) {
        EXPECT_EQ(took, 0);
      }
      EXPECT_NE(dynamic_cast<spFinished*>(holder->current), nullptr);
    }
  }
}
