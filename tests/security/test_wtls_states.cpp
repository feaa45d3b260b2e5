// The WTLS ServerHello state on its own, in an engine that holds it: the
// client_key_id as a position in the key-exchange list (which it empties),
// the RSA key-exchange suites, the bulk cipher and MAC codes, compression
// and sequence number mode, the key refresh interval 2^k by shift (none
// from k = 16 on), messages that have not fully arrived, and lengths that
// overrun the message.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "security/spCipherSuite.h"
#include "security/spEngine.h"
#include "security/spHandshakeContext.h"
#include "security/spWtlsHandshake.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/support/hex.h"

namespace {

using Bytes = std::string;

using testbytes::FromHex;

// A ServerHello message: version, random, session id, client_key_id,
// bulk, MAC, compression, sequence mode, key_refresh.
struct Hello {
  uint8_t version = 1;
  Bytes session = FromHex("a1a2a3");
  uint8_t keyId = 1, bulk = 3, mac = 3, compression = 0, mode = 2, refresh = 3;
  Bytes Message(size_t cut = 0) const {
    Bytes body = std::string(1, char(version)).append(Random()) + char(session.size()) + session + char(keyId) +
                 char(bulk) + char(mac) + char(compression) + char(mode) + char(refresh);
    body.resize(body.size() - cut);
    return std::string(1, '\x02') + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
  }
  static Bytes Random() { return "0123456789abcdef"; }
};

class WtlsStateTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine_.reset(sp_CreateEngine(0x8, nullptr, nullptr));
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    engine_.reset();
    EngineTest::TearDown();
  }
  spHandshakeContext* C() { return engine_->Context(); }
  // The ServerHello state made current, after a hello that named the
  // key-exchange suites in this order.
  void Expect(std::initializer_list<uint32_t> suites) {
    C()->ClearKeyExchangeIds();
    for (uint32_t s : suites) {
      auto* id = new spWtlsKeyExchangeId();
      id->suite = s;
      ASSERT_TRUE(C()->keyExchangeIds.AddTail(id));
    }
    engine_->SetState(new spWtlsServerHello(engine_.get()));
  }
  int32_t Feed(const Bytes& message, int32_t* took) {
    *took = -1;
    return engine_->State()->Process(nullptr, reinterpret_cast<const uint8_t*>(message.data()),
                                     int32_t(message.size()), took);
  }

  std::unique_ptr<spEngine> engine_;
};

}  // namespace

// What a ServerHello that is taken leaves behind: the server random and
// session id, the suite of the codes, the interval, an empty key-exchange
// list, a fresh server key, and the key-exchange state as the next one.
TEST_F(WtlsStateTest, ServerHelloTaken) {
  const struct {
    const char* name;
    Hello hello;
    uint32_t cipherBit, macBit, keyMaterial, interval;
  } cases[] = {
      {"client_key_id 1 selects suite 5; RC5, SHA-1", Hello{}, SP_ALG_RC5, SP_ALG_SHA1, 16, 8},
      {"(5, 3): DES with SHA-1", [] { Hello h; h.bulk = 5; return h; }(), SP_ALG_DES, SP_ALG_SHA1, 8, 8},
      {"(6, 7): triple DES with MD5", [] { Hello h; h.bulk = 6; h.mac = 7; return h; }(), SP_ALG_DES, SP_ALG_MD5, 24,
       8},
      {"key_refresh 0", [] { Hello h; h.refresh = 0; return h; }(), SP_ALG_RC5, SP_ALG_SHA1, 16, 1},
      {"key_refresh 15", [] { Hello h; h.refresh = 15; return h; }(), SP_ALG_RC5, SP_ALG_SHA1, 16, 32768},
      {"key_refresh 16: no refresh", [] { Hello h; h.refresh = 16; return h; }(), SP_ALG_RC5, SP_ALG_SHA1, 16, 0},
      {"key_refresh 31", [] { Hello h; h.refresh = 31; return h; }(), SP_ALG_RC5, SP_ALG_SHA1, 16, 0},
      {"key_refresh 255", [] { Hello h; h.refresh = 255; return h; }(), SP_ALG_RC5, SP_ALG_SHA1, 16, 0},
      {"client_key_id 2, suite 8", [] { Hello h; h.keyId = 2; return h; }(), SP_ALG_RC5, SP_ALG_SHA1, 16, 8},
      {"an empty session id", [] { Hello h; h.session.clear(); return h; }(), SP_ALG_RC5, SP_ALG_SHA1, 16, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Expect({4, 5, 8, 11});
    const Bytes m = c.hello.Message();
    int32_t took = 0;
    ASSERT_EQ(Feed(m, &took), SP_HS_WAIT_PEER);
    EXPECT_EQ(took, int32_t(m.size()));
    ASSERT_NE(C()->cipherSuite, nullptr);
    EXPECT_EQ(C()->cipherSuite->cipherBit, c.cipherBit);
    EXPECT_EQ(C()->cipherSuite->macBit, c.macBit);
    EXPECT_EQ(C()->cipherSuite->keyMaterialLength, c.keyMaterial);
    EXPECT_EQ(C()->keyRefreshInterval, c.interval);
    EXPECT_EQ(C()->keyExchangeIds.GetCount(), 0u);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(C()->serverRandom.data), C()->serverRandom.length), Hello::Random());
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(C()->sessionId.data), C()->sessionId.length), c.hello.session);
    EXPECT_TRUE(C()->serverKey);
    EXPECT_NE(dynamic_cast<spWtlsServerKeyExchange*>(engine_->State()), nullptr);
  }
}

// ServerHellos that fail, the state staying current; and one that has not
// fully arrived, which waits with nothing taken.
TEST_F(WtlsStateTest, ServerHelloRefused) {
  const struct {
    const char* name;
    Hello hello;
    size_t cut;
  } cases[] = {
      {"client_key_id 0 names suite 4, no RSA suite", [] { Hello h; h.keyId = 0; return h; }(), 0},
      {"client_key_id 3 names suite 11", [] { Hello h; h.keyId = 3; return h; }(), 0},
      {"client_key_id 4: no such entry", [] { Hello h; h.keyId = 4; return h; }(), 0},
      {"version 2", [] { Hello h; h.version = 2; return h; }(), 0},
      {"(4, 3)", [] { Hello h; h.bulk = 4; return h; }(), 0},
      {"bulk code 2", [] { Hello h; h.bulk = 2; return h; }(), 0},
      {"bulk code 10", [] { Hello h; h.bulk = 10; return h; }(), 0},
      {"MAC code 4", [] { Hello h; h.mac = 4; return h; }(), 0},
      {"compression 1", [] { Hello h; h.compression = 1; return h; }(), 0},
      {"sequence number mode 1", [] { Hello h; h.mode = 1; return h; }(), 0},
      {"sequence number mode 0", [] { Hello h; h.mode = 0; return h; }(), 0},
      {"body one byte short", Hello{}, 1},
      {"body without the fields after the session id", Hello{}, 6},
      {"session id longer than the body", [] { Hello h; h.session = Bytes(40, 's'); return h; }(), 40},
      {"body of the version alone", Hello{}, 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Expect({4, 5, 8, 11});
    spMessage* before = engine_->State();
    int32_t took = 0;
    EXPECT_EQ(Feed(c.hello.Message(c.cut), &took), SP_HS_FAILED);
    EXPECT_EQ(engine_->State(), before);
    EXPECT_EQ(C()->serverRandom.length, 0u);
  }
  // Without RSA the client named no key exchange: any ServerHello fails.
  Expect({});
  int32_t took = 0;
  EXPECT_EQ(Feed(Hello{}.Message(), &took), SP_HS_FAILED);

  // Another message type fails; a part of the message waits.
  Expect({4, 5, 8, 11});
  EXPECT_EQ(Feed(FromHex("0e0000"), &took), SP_HS_FAILED);
  const Bytes whole = Hello{}.Message();
  for (size_t n : {size_t(1), size_t(2), size_t(3), whole.size() - 1}) {
    spMessage* before = engine_->State();
    EXPECT_EQ(Feed(whole.substr(0, n), &took), SP_HS_WAIT_PEER) << n;
    EXPECT_EQ(took, 0);
    EXPECT_EQ(engine_->State(), before);
  }
  EXPECT_EQ(Feed(whole, &took), SP_HS_WAIT_PEER);
  EXPECT_EQ(took, int32_t(whole.size()));
}
