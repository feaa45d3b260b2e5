// The record layers of the four versions against records made by the
// Python maker (hashlib, hmac, python3-cryptography, RC5 from RFC 2040):
// what the engine seals is byte-equal to them, and what they seal the
// engine opens. Then the record-level edge cases, one table.
#include <cstring>
#include <random>

#include "crypto/clCipher.h"
#include "framework/ids/spResultCodes.h"
#include "security/spByteBuffer.h"
#include "security/spHandshakeContext.h"
#include "security/spSsl2Handler.h"
#include "security/spSsl3Handler.h"
#include "security/spWtlsHandler.h"
#include "tests/security/record_fixture.h"

using namespace rectest;

namespace {

const uint8_t* U(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

const Suite kSuites[] = {
    {"SSL 3.0 RC4-MD5", "ssl3", 0x02, "rc4", 0, 255, 2, 64, 16, false},
    {"SSL 3.0 DES-CBC-SHA", "ssl3", 0x02, "des", 8, CL_MODE_DES_CBC, 1, 16, 8, false},
    {"TLS 1.0 RC4-SHA", "tls1", 0x04, "rc4", 0, 255, 2, 16, 16, false},
    {"TLS 1.0 3DES-EDE-CBC-SHA", "tls1", 0x04, "3des", 8, CL_MODE_DES_EDE3_CBC, 1, 16, 24, false},
    {"SSL 2.0 RC4-MD5", "ssl2", 0x01, "rc4", 0, 255, 2, 64, 16, false},
    {"SSL 2.0 DES-CBC3-MD5", "ssl2", 0x01, "3des", 8, CL_MODE_DES_EDE3_CBC, 1, 64, 24, false},
    {"WTLS RC5-CBC-SHA", "wtls", 0x08, "rc5", 8, CL_MODE_RC5_CBC_16, 4, 16, 16, true},
    {"WTLS 3DES-CBC-SHA", "wtls", 0x08, "3des", 8, CL_MODE_DES_EDE3_CBC, 1, 16, 24, false},
};

uint32_t AppType(const Suite& s) { return std::string(s.version) == "wtls" ? 4 : 23; }

// Plaintexts of several lengths: one byte, a block boundary, a large one.
std::vector<Bytes> Plaintexts() { return {Pattern(1, 1), Pattern(43, 2), Pattern(64, 3), Pattern(5000, 4)}; }

}  // namespace

TEST_F(RecordTest, SealedRecordsEqualTheGoldenOnes) {
  for (const Suite& s : kSuites) {
    SCOPED_TRACE(s.name);
    auto engine = MakeKeyedEngine(s);
    ASSERT_TRUE(engine);
    const Direction client = ClientKeys(s), server = ServerKeys(s);
    std::vector<std::pair<int, Bytes>> records;
    for (const Bytes& p : Plaintexts()) {
      records.push_back({int(AppType(s)), p});
      const size_t before = lower.written.size();
      int32_t written = 0;
      ASSERT_EQ(engine->WriteApplicationData(U(p), int32_t(p.size()), &written), SP_ENGINE_OK);
      EXPECT_EQ(written, int32_t(p.size()));
      // One record per write, in one lower write.
      EXPECT_GT(lower.written.size(), before);
    }
    EXPECT_EQ(lower.writes, int(records.size()));
    Bytes expected;
    for (const Bytes& r : Golden(s, client, records)) expected += r;
    EXPECT_EQ(ToHex(lower.written), ToHex(expected));
    // Four records counted in the write direction only.
    EXPECT_EQ(engine->Context()->writeSequence[7], 4);
    EXPECT_EQ(engine->Context()->readSequence[7], 0);
  }
}

TEST_F(RecordTest, GoldenRecordsOpen) {
  for (const Suite& s : kSuites) {
    SCOPED_TRACE(s.name);
    auto engine = MakeKeyedEngine(s);
    ASSERT_TRUE(engine);
    const Direction client = ClientKeys(s), server = ServerKeys(s);
    std::vector<std::pair<int, Bytes>> records;
    Bytes all;
    for (const Bytes& p : Plaintexts()) {
      records.push_back({int(AppType(s)), p});
      all += p;
    }
    for (const Bytes& r : Golden(s, server, records)) lower.inbound += r;
    Bytes got;
    uint8_t buffer[1500];
    for (int guard = 0; guard < 100 && got.size() < all.size(); ++guard) {
      int32_t n = 0;
      const int32_t st = engine->ReadApplicationData(buffer, sizeof buffer, &n);
      ASSERT_EQ(st, SP_ENGINE_OK) << got.size();
      got.append(reinterpret_cast<const char*>(buffer), size_t(n));
    }
    EXPECT_EQ(ToHex(got), ToHex(all));
    EXPECT_EQ(engine->Context()->readSequence[7], 4);
    int32_t n = 0;
    EXPECT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), SP_ENGINE_WANT_MORE);
  }
}

// A record whose MAC, padding or body was tampered with fails the read
// (it is never dropped in silence); data before it is handed out first.
TEST_F(RecordTest, DamagedRecordsFailTheRead) {
  const Suite& tls = kSuites[3];  // TLS 1.0 3DES-SHA
  const Suite& ssl3 = kSuites[1];
  const struct {
    const char* what;
    const Suite* suite;
    int record;      // which of the two records is damaged
    size_t offset;   // from the end of that record
    int32_t status;  // of the read that meets it
  } cases[] = {
      {"last ciphertext block (padding)", &tls, 1, 1, SP_ENGINE_BAD_DECRYPT},
      {"a MAC byte", &tls, 1, 20, SP_ENGINE_BAD_MAC},
      {"first record, data byte", &tls, 0, 60, SP_ENGINE_BAD_MAC},
      {"SSL 3.0 padding length beyond a block", &ssl3, 1, 1, SP_ENGINE_BAD_DECRYPT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Suite& s = *c.suite;
    auto engine = MakeKeyedEngine(s);
    ASSERT_TRUE(engine);
    const Direction client = ClientKeys(s), server = ServerKeys(s);
    const Bytes first = Pattern(43, 9), second = Pattern(64, 10);
    std::vector<Bytes> golden = Golden(s, server, {{23, first}, {23, second}});
    ASSERT_EQ(golden.size(), 2u);
    Bytes& damaged = golden[size_t(c.record)];
    damaged[damaged.size() - c.offset] ^= 0x5A;
    lower.inbound = golden[0] + golden[1];
    uint8_t buffer[256];
    int32_t n = 0;
    if (c.record == 1) {
      ASSERT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), SP_ENGINE_OK);
      EXPECT_EQ(Bytes(reinterpret_cast<char*>(buffer), size_t(n)), first);
    }
    EXPECT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), c.status);
    EXPECT_EQ(n, 0);
    // The failure stays: nothing after it is taken for data.
    EXPECT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), c.status);
  }
}

// The end of the stream: close_notify and a close at a record boundary end
// it cleanly (7), another alert or a close inside a record fail it.
TEST_F(RecordTest, AlertsAndPeerCloses) {
  const Suite& s = kSuites[2];  // TLS 1.0 RC4-SHA
  const struct {
    const char* what;
    int alertType;           // 0: none
    Bytes alert;
    bool closeAfter;
    size_t cutLast;          // bytes cut off the last record
    int32_t status;
  } cases[] = {
      {"close_notify", 21, Hex("0100"), false, 0, SP_ENGINE_CLOSED},
      {"fatal alert", 21, Hex("0228"), false, 0, SP_ENGINE_ALERT},
      {"peer close at a record boundary", 0, Bytes(), true, 0, SP_ENGINE_CLOSED},
      {"peer close inside a record", 0, Bytes(), true, 3, SP_ENGINE_TRUNCATED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = MakeKeyedEngine(s);
    ASSERT_TRUE(engine);
    std::vector<std::pair<int, Bytes>> records = {{23, Pattern(100, 5)}};
    if (c.alertType) records.push_back({c.alertType, c.alert});
    records.push_back({23, Pattern(30, 6)});
    std::vector<Bytes> golden = Golden(s, ServerKeys(s), records);
    for (size_t i = 0; i < golden.size(); ++i) {
      if (c.alertType == 0 && i + 1 == golden.size()) {
        if (c.cutLast) lower.inbound += golden[i].substr(0, golden[i].size() - c.cutLast);
        else lower.inbound += golden[i];
      } else {
        lower.inbound += golden[i];
      }
    }
    lower.closed = c.closeAfter;
    uint8_t buffer[256];
    int32_t n = 0;
    ASSERT_EQ(engine->ReadApplicationData(buffer, 100, &n), SP_ENGINE_OK);
    EXPECT_EQ(n, 100);
    if (c.alertType == 0 && c.cutLast == 0) {
      ASSERT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), SP_ENGINE_OK);
      EXPECT_EQ(n, 30);
    }
    EXPECT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), c.status);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), c.status);
  }
}

// ------------------------------------------------------------ edge cases

TEST_F(RecordTest, EdgeCases) {
  // A 20000-byte write with an SHA-1 suite seals 16379 - 20 bytes and
  // reports that count.
  {
    SCOPED_TRACE("20000-byte write");
    const Suite& s = kSuites[2];
    auto engine = MakeKeyedEngine(s);
    ASSERT_TRUE(engine);
    const Bytes big = Pattern(20000, 1);
    int32_t written = 0;
    ASSERT_EQ(engine->WriteApplicationData(U(big), int32_t(big.size()), &written), SP_ENGINE_OK);
    EXPECT_EQ(written, 16359);
    ASSERT_EQ(lower.written.size(), 5u + 16359u + 20u);
    EXPECT_EQ(ToHex(lower.written.substr(0, 5)), "1703013ffb");
    // The record equals the golden one of the first 16359 bytes.
    EXPECT_EQ(ToHex(lower.written), ToHex(Golden(s, ClientKeys(s), {{23, big.substr(0, 16359)}})[0]));
  }
  // A record that arrives in two reads: the first pass keeps it pending
  // (5), the second completes it.
  {
    SCOPED_TRACE("split record");
    const Suite& s = kSuites[3];
    auto engine = MakeKeyedEngine(s);
    ASSERT_TRUE(engine);
    const Bytes p = Pattern(300, 3);
    const Bytes record = Golden(s, ServerKeys(s), {{23, p}})[0];
    lower.inbound = record.substr(0, 100);
    uint8_t buffer[512];
    int32_t n = 0;
    EXPECT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), SP_ENGINE_WANT_READ);
    EXPECT_EQ(engine->PendingBytes(), 100);
    lower.inbound = record.substr(100);
    ASSERT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), SP_ENGINE_OK);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(buffer), size_t(n)), p);
    EXPECT_EQ(engine->PendingBytes(), 0);
  }
  // A record whose padding (every byte equal, as TLS wants) and MAC do not
  // fit its body is refused with 11 before anything is read beyond it.
  {
    SCOPED_TRACE("padding and MAC beyond the body");
    const Suite& s = kSuites[3];
    auto engine = MakeKeyedEngine(s);
    ASSERT_TRUE(engine);
    fwRef cipher = MakeCipher(ServerKeys(s), s.mode);
    Bytes body(24, char(23));  // p = 23: 24 bytes of padding, no room for the MAC
    cipher.As<IBlockCipher>()->Encrypt(U(body), 24, reinterpret_cast<uint8_t*>(&body[0]));
    lower.inbound = Hex("1703010018") + body;
    uint8_t buffer[64];
    int32_t n = 0;
    EXPECT_EQ(engine->ReadApplicationData(buffer, sizeof buffer, &n), SP_ENGINE_BAD_DECRYPT);
    EXPECT_EQ(n, 0);
  }
  // TLS padding for 20 + 43 bytes with B = 8: nine bytes of 8.
  {
    SCOPED_TRACE("TLS padding");
    spTls1Handler tls(nullptr);
    spByteBuffer body;
    EXPECT_EQ(tls.AppendPadding(&body, 63, 8), 9);
    EXPECT_EQ(ToHex(Bytes(reinterpret_cast<char*>(body.Begin()), size_t(body.Size()))), "080808080808080808");
    spSsl3Handler ssl3(nullptr);
    spByteBuffer body3;
    EXPECT_EQ(ssl3.AppendPadding(&body3, 63, 8), 1);
    EXPECT_EQ(body3.Begin()[0], 0);
  }
  // An SSL 3.0 alert of level warning is refused with 16 while the
  // handshake expects handshake records; so is a wrong version.
  {
    SCOPED_TRACE("SSL 3.0 warning alert");
    spHandshakeContext context(0x02);
    context.expectedContentType = 22;
    spSsl3Handler ssl3(nullptr);
    spRecordHeader h;
    const Bytes warning = Hex("15030000020100");
    EXPECT_EQ(ssl3.ParseRecordHeader(&context, U(warning), int32_t(warning.size()), &h), SP_REC_ALERT);
    const Bytes tlsVersion = Hex("16030100020100");
    EXPECT_EQ(ssl3.ParseRecordHeader(&context, U(tlsVersion), 7, &h), SP_REC_ALERT);
    const Bytes unexpected = Hex("14030000020100");
    EXPECT_EQ(ssl3.ParseRecordHeader(&context, U(unexpected), 7, &h), SP_REC_UNEXPECTED_TYPE);
    const Bytes ok = Hex("16030000020100");
    EXPECT_EQ(ssl3.ParseRecordHeader(&context, U(ok), 7, &h), 0);
    EXPECT_EQ(h.bodyLength, 2);
    EXPECT_EQ(ssl3.ParseRecordHeader(&context, U(ok), 4, &h), SP_REC_INCOMPLETE);
  }
}

// WTLS refreshes the keys of a direction when its low 16 sequence bits are
// a non-zero multiple of the interval, never at 0; a refresh that cannot
// be done fails the record.
namespace {
std::vector<std::pair<bool, int>> g_refreshes;
spEngine* g_refreshEngine = nullptr;
class RecordRefresh final : public spWtlsKeyRefresh {
 public:
  bool RefreshKeys(spHandshakeContext* c, bool client) override {
    g_refreshes.push_back({client, (client ? c->writeSequence : c->readSequence)[7]});
    return true;
  }
};
RecordRefresh g_recordRefresh;
}  // namespace

TEST_F(RecordTest, WtlsKeyRefresh) {
  const Suite& s = kSuites[6];
  sp_Context().wtlsKeyRefresh = &g_recordRefresh;
  g_refreshes.clear();
  auto engine = MakeEngine(s.protover);
  g_refreshEngine = engine.get();
  InstallKeys(engine.get(), s, ClientKeys(s), ServerKeys(s));
  engine->Context()->keyRefreshInterval = 4;
  engine->Context()->expectedContentType = 4;
  std::vector<std::pair<int, Bytes>> records;
  for (int i = 0; i < 9; ++i) {
    const Bytes p = Pattern(10 + size_t(i), uint8_t(i));
    records.push_back({4, p});
    int32_t written = 0;
    ASSERT_EQ(engine->WriteApplicationData(U(p), int32_t(p.size()), &written), SP_ENGINE_OK);
  }
  // The refresh hook left the keys as they were: the records are still the
  // golden ones, and the per-record IV follows the sequence number.
  Bytes expected;
  for (const Bytes& r : Golden(s, ClientKeys(s), records)) expected += r;
  EXPECT_EQ(ToHex(lower.written), ToHex(expected));
  for (const Bytes& r : Golden(s, ServerKeys(s), records)) lower.inbound += r;
  uint8_t buffer[64];
  for (int i = 0; i < 9; ++i) {
    int32_t n = 0;
    ASSERT_EQ(engine->ReadApplicationData(buffer, 10 + i, &n), SP_ENGINE_OK) << i;
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(buffer), size_t(n)), records[size_t(i)].second);
  }
  EXPECT_EQ(g_refreshes, (std::vector<std::pair<bool, int>>{{true, 4}, {true, 8}, {false, 4}, {false, 8}}));

  // With the real WTLS key derivation and no master secret the refresh
  // fails, and so does the record that needs it.
  sp_Context().wtlsKeyRefresh = nullptr;
  lower = ScriptedLower();
  auto bare = MakeEngine(s.protover);
  InstallKeys(bare.get(), s, ClientKeys(s), ServerKeys(s));
  bare->Context()->keyRefreshInterval = 2;
  const Bytes p = Pattern(5, 1);
  int32_t written = 0;
  EXPECT_EQ(bare->WriteApplicationData(U(p), 5, &written), SP_ENGINE_OK);
  EXPECT_EQ(bare->WriteApplicationData(U(p), 5, &written), SP_ENGINE_OK);
  EXPECT_EQ(bare->WriteApplicationData(U(p), 5, &written), SP_ENGINE_FATAL);
  EXPECT_EQ(written, 0);
}

// SSL 2.0 headers: 2 bytes without padding, 3 with it; lengths up to the
// limits of each form.
TEST_F(RecordTest, Ssl2Headers) {
  spSsl2Handler h(nullptr);
  spHandshakeContext context(0x01);
  const struct {
    int32_t padding, body;
    const char* hex;
  } cases[] = {{0, 0x1234, "9234"}, {0, 0x7FFF, "ffff"}, {5, 0x1234, "123405"}, {7, 0x3FFF, "3fff07"}};
  for (const auto& c : cases) {
    uint8_t header[5] = {};
    const int32_t n = h.WriteRecordHeader(header, 22, context.writeSequence, false, c.padding, c.body);
    EXPECT_EQ(ToHex(Bytes(reinterpret_cast<char*>(header), size_t(n))), c.hex);
    spRecordHeader r;
    Bytes bytes = Bytes(reinterpret_cast<char*>(header), size_t(n));
    ASSERT_EQ(h.ParseRecordHeader(&context, U(bytes), n, &r), 0);
    EXPECT_EQ(r.bodyLength, c.body);
    EXPECT_EQ(r.headerLength, n);
    EXPECT_EQ(h.HeaderLength(), n);
    EXPECT_EQ(r.padding, c.padding);
  }
}

// Whatever a peer on the path does to the byte stream (a flipped byte, an
// unsealed record slipped in between sealed ones, a record cut short,
// bytes of its own), no byte comes out that the peer did not seal: what is
// read is always a prefix of the sealed plaintext, and nothing past a
// record slipped in.
TEST_F(RecordTest, NoUnsealedByteComesOut) {
  std::mt19937 rng(109);
  for (const Suite& s : kSuites) {
    SCOPED_TRACE(s.name);
    const bool wtls = std::string(s.version) == "wtls";
    const bool ssl2 = std::string(s.version) == "ssl2";
    const std::vector<Bytes> plain = {Pattern(17, 5), Pattern(300, 6), Pattern(41, 7)};
    std::vector<std::pair<int, Bytes>> records;
    for (const Bytes& p : plain) records.push_back({int(AppType(s)), p});
    const std::vector<Bytes> golden = Golden(s, ServerKeys(s), records);
    ASSERT_EQ(golden.size(), plain.size());
    // An unsealed data record in the version's own header.
    const Bytes forged = "FORGED-PLAINTEXT";
    Bytes unsealed;
    if (wtls) unsealed = Hex("C4000100") + char(forged.size()) + forged;
    else if (ssl2) unsealed = Hex("80") + char(forged.size()) + forged;
    else unsealed = Bytes(1, char(23)) + (s.protover == 0x02 ? Hex("0300") : Hex("0301")) + '\0' + char(forged.size()) + forged;
    for (int round = 0; round < 60; ++round) {
      Bytes stream;
      size_t sealedBefore = plain[0].size() + plain[1].size() + plain[2].size();
      const int what = round % 4;
      const size_t at = rng() % golden.size();
      for (size_t i = 0; i < golden.size(); ++i) {
        if (what == 0 && i == at) {
          // An unsealed record in front of this one.
          stream += unsealed;
          sealedBefore = 0;
          for (size_t k = 0; k < i; ++k) sealedBefore += plain[k].size();
        }
        stream += golden[i];
      }
      if (what == 1) {
        stream[rng() % stream.size()] ^= char(1 + rng() % 255);
      } else if (what == 2) {
        stream.resize(rng() % stream.size());
      } else if (what == 3) {
        const size_t n = 1 + rng() % 40;
        Bytes noise;
        for (size_t k = 0; k < n; ++k) noise += char(rng());
        stream.insert(rng() % (stream.size() + 1), noise);
      }
      auto engine = MakeKeyedEngine(s);
      ASSERT_TRUE(engine);
      lower.inbound = stream;
      lower.closed = true;
      Bytes got;
      uint8_t buffer[512];
      for (int guard = 0; guard < 100; ++guard) {
        int32_t n = 0;
        if (engine->ReadApplicationData(buffer, sizeof buffer, &n) != SP_ENGINE_OK || n <= 0) break;
        got.append(reinterpret_cast<const char*>(buffer), size_t(n));
      }
      const Bytes all = plain[0] + plain[1] + plain[2];
      ASSERT_LE(got.size(), all.size()) << round;
      EXPECT_EQ(ToHex(got), ToHex(all.substr(0, got.size()))) << "round " << round;
      EXPECT_EQ(got.find(forged), std::string::npos) << round;
      if (what == 0) {
        EXPECT_LE(got.size(), sealedBefore) << round;
      }
    }
  }
}
