// The protocol engine and the handshake state frame with scripted states:
// the version a PROTOVER mask picks, the byte buffer, the handshake
// context, the random bytes, the hand-over rule, whole scripted handshakes
// over a lower layer that would-blocks every second write and delivers
// one byte per read, the sequence resets of ChangeCipherSpec, the SSL 2.0
// hello answered in TLS 1.0, and what the connection makes of the
// engine's statuses.
#include <cstring>
#include <set>

#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "crypto/clRandom.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/spResultCodes.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "security/spSsl2Handler.h"
#include "security/spSsl3Handler.h"
#include "security/spWtlsHandler.h"
#include "tests/security/record_fixture.h"
#include "tests/security/secure_fixture.h"

using namespace rectest;

namespace {

const uint8_t* U(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }
Bytes B(const spByteBuffer& b) { return Bytes(reinterpret_cast<const char*>(b.Begin()), size_t(b.Size())); }
Bytes Seq(const uint8_t* s) { return Bytes(reinterpret_cast<const char*>(s), 8); }
Bytes SeqOf(int n) {
  Bytes s(8, '\0');
  s[7] = char(n);
  return s;
}

Step Write(uint32_t type, const Bytes& b, int32_t status) {
  Step s;
  s.contentType = type;
  s.write = true;
  s.bytes = b;
  s.status = status;
  return s;
}
Step Read(uint32_t type, int32_t status, int32_t consume = -1) {
  Step s;
  s.contentType = type;
  s.status = status;
  s.consume = consume;
  return s;
}
Step Failing(int32_t status, bool noSuccessor) {
  Step s = Read(SP_CT_HANDSHAKE, status);
  s.fail = !noSuccessor;
  s.noSuccessor = noSuccessor;
  return s;
}

// A plain SSL 3.0 / TLS 1.0 record.
Bytes Record(int type, const Bytes& body, const char* version = "0301") {
  return Bytes(1, char(type)) + Hex(version) + Bytes{char(body.size() >> 8), char(body.size() & 0xFF)} + body;
}

}  // namespace

TEST_F(RecordTest, VersionPickedByProtover) {
  const struct {
    uint32_t protover;
    const char* handler;  // null: no engine
  } cases[] = {{0x01, "ssl2"}, {0x04, "tls1"}, {0x02, "ssl3"}, {0x08, "wtls"}, {0x06, "tls1"},
               {0x0F, "ssl2"}, {0x0A, "ssl3"}, {0x0C, "tls1"}, {0x00, nullptr}, {0x10, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protover);
    auto engine = MakeEngine(c.protover);
    if (!c.handler) {
      EXPECT_FALSE(engine);
      continue;
    }
    ASSERT_TRUE(engine);
    spVersionHandler* h = engine->Handler();
    const std::string got = dynamic_cast<spSsl2Handler*>(h)   ? "ssl2"
                            : dynamic_cast<spTls1Handler*>(h) ? "tls1"
                            : dynamic_cast<spWtlsHandler*>(h) ? "wtls"
                            : dynamic_cast<spSsl3Handler*>(h) ? "ssl3"
                                                              : "?";
    EXPECT_EQ(got, c.handler);
    EXPECT_EQ(h->Holder(), static_cast<spStateHolder*>(engine.get()));
    EXPECT_EQ(engine->Context()->protocolVersions, c.protover);
  }
}

TEST(ByteBuffer, GrowsByDoublingAndClears) {
  spByteBuffer b;
  const Bytes x = Pattern(3000, 1);
  EXPECT_EQ(b.Append(nullptr, 0, 5), 0);
  EXPECT_EQ(b.Append(U(x), -1, 5), 0);
  EXPECT_EQ(b.Append(U(x), 0, 0), 0);
  EXPECT_EQ(b.Capacity(), 0);
  ASSERT_EQ(b.Append(U(x), 0, 10), 1);
  EXPECT_EQ(b.Capacity(), 1024);
  ASSERT_EQ(b.Append(U(x) + 10, 7, 1500), 1);  // the position is only tested
  EXPECT_EQ(b.Capacity(), 2048);
  ASSERT_EQ(b.Append(U(x) + 1510, 0, 1490), 1);
  EXPECT_EQ(b.Capacity(), 4096);
  EXPECT_EQ(B(b), x);
  uint8_t* block = b.Begin();
  b.Clear();
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Capacity(), 4096);
  EXPECT_EQ(b.Begin(), block);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
}

TEST_F(RecordTest, HandshakeContext) {
  spHandshakeContext c(0x07);
  // Every algorithm of the crypto component but index 6 (and never the
  // second SHA class).
  EXPECT_EQ(c.availableAlgorithms, 0xDFFu);
  EXPECT_EQ(c.protocolVersions, 7u);
  const struct {
    uint32_t bit, cipher, mac;
  } maps[] = {{1, CL_CLSID_DES, 0},          {2, CL_CLSID_RC4, 0},         {4, CL_CLSID_RC5, 0},
              {128, CL_CLSID_RC2, 0},        {256, CL_CLSID_IDEA, 0},      {16, 0, CL_CLSID_SHA1ALT},
              {32, 0, CL_CLSID_MD4},         {64, 0, CL_CLSID_MD5},        {512, 0, CL_CLSID_SHA0},
              {8, 0, 0},                     {1024, 0, 0}};
  for (const auto& m : maps) {
    EXPECT_EQ(sp_CipherClassIdOfBit(m.bit), m.cipher) << m.bit;
    EXPECT_EQ(sp_MacClassIdOfBit(m.bit), m.mac) << m.bit;
  }
  // Bit 512 is SHA-0, never an alias of SHA-1 (0x600D).
  EXPECT_EQ(sp_MacClassIdOfBit(512), 0x600Cu);
  EXPECT_NE(sp_MacClassIdOfBit(512), sp_MacClassIdOfBit(16));

  const Bytes secret = Pattern(48, 3);
  EXPECT_EQ(sp_AssignBytes(U(secret), 48, &c.masterSecret), 1);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(c.masterSecret.data), c.masterSecret.length), secret);
  EXPECT_EQ(sp_AssignBytes(U(secret), 0, &c.masterSecret), 0);
  EXPECT_EQ(c.masterSecret.data, nullptr);
  EXPECT_EQ(c.masterSecret.length, 0u);

  sp_AssignBytes(U(secret), 32, &c.clientRandom);
  ASSERT_TRUE(c.AddCertificate(1, U(secret), 10));
  ASSERT_TRUE(c.AddCertificate(2, U(secret) + 10, 5));
  EXPECT_EQ(c.CertificateCount(), 2);
  EXPECT_EQ(c.CertificateAt(1)->kind, 2);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(c.CertificateAt(1)->data), 5), secret.substr(10, 5));
  sp_AssignCipherSuite(&c, new TestSuite(8, 11, 1, 16));
  EXPECT_EQ(c.MacLength(), 20);
  EXPECT_EQ(sp_CipherClassId(&c), CL_CLSID_DES);
  fwRef dh, rc4;
  ASSERT_TRUE(fw_CreateInstance(&dh, CL_CLSID_DIFFIE_HELLMAN));
  ASSERT_TRUE(fw_CreateInstance(&rc4, CL_CLSID_RC4));
  sp_AssignServerDhKey(&c, dh.Get());
  sp_AssignReadCipher(&c, rc4.Get());
  c.status = 5;
  c.readActive = c.writeActive = 1;
  c.expectedContentType = 23;
  c.keyRefreshInterval = 8;
  sp_IncrementSequence(c.writeSequence);
  sp_IncrementSequence(c.readSequence);
  c.Reset();
  EXPECT_EQ(c.CertificateCount(), 0);
  EXPECT_EQ(c.clientRandom.data, nullptr);
  EXPECT_EQ(c.cipherSuite, nullptr);
  EXPECT_EQ(c.ReadCipher(), nullptr);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.readActive + c.writeActive, 0);
  EXPECT_EQ(c.expectedContentType, 0u);
  EXPECT_EQ(c.keyRefreshInterval, 0u);
  EXPECT_EQ(Seq(c.writeSequence), SeqOf(0));
  EXPECT_EQ(Seq(c.readSequence), SeqOf(0));
  // What Reset keeps.
  EXPECT_EQ(c.serverDhKey.Get(), dh.Get());
  EXPECT_EQ(c.availableAlgorithms, 0xDFFu);
  EXPECT_EQ(c.protocolVersions, 7u);
  EXPECT_NE(c.HandshakeMd5(), nullptr);
  EXPECT_NE(c.HandshakeSha1(), nullptr);
}

TEST(SequenceNumbers, CarryTowardsTheFirstByte) {
  uint8_t s[8] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  sp_IncrementSequence(s);
  EXPECT_EQ(Seq(s), Hex("0000000000010000"));
  std::memset(s, 0xFF, 8);
  sp_IncrementSequence(s);
  EXPECT_EQ(Seq(s), SeqOf(0));
}

namespace {
bool FailingSource(uint8_t*, size_t) { return false; }
}  // namespace

// The random bytes come from the operating system: two draws differ, and a
// pre-master secret drawn right after a client random shares nothing with
// it (a generator reseeded with the second would repeat it).
TEST(RandomBytes, FromTheOperatingSystem) {
  uint8_t random[32], premaster[48], again[32];
  ASSERT_EQ(sp_RandomBytes(random, 32), 32);
  ASSERT_EQ(sp_RandomBytes(premaster, 48), 48);
  ASSERT_EQ(sp_RandomBytes(again, 32), 32);
  EXPECT_NE(std::memcmp(random, again, 32), 0);
  EXPECT_NE(std::memcmp(random, premaster, 32), 0);
  std::set<uint32_t> groups;
  for (int i = 0; i < 32; i += 4) groups.insert(uint32_t(random[i]) << 24 | random[i + 1] << 16 | random[i + 2] << 8 | random[i + 3]);
  int shared = 0;
  for (int i = 0; i < 48; i += 4)
    shared += int(groups.count(uint32_t(premaster[i]) << 24 | premaster[i + 1] << 16 | premaster[i + 2] << 8 |
                               premaster[i + 3]));
  EXPECT_EQ(shared, 0);
  uint8_t six[6] = {};
  EXPECT_EQ(sp_RandomBytes(six, 6), 6);
  EXPECT_EQ(sp_RandomBytes(nullptr, 6), 0);
  // A source that fails fails the step that asked.
  EXPECT_EQ(sp_RandomBytes(six, 6, FailingSource), -1);
}

// A whole scripted TLS handshake: the client's flight of three messages
// (hello, ChangeCipherSpec, finished) goes out in one lower write, the
// server's answer arrives one byte per read. Then the same over a lower
// layer that would-blocks every second write.
TEST_F(RecordTest, ScriptedHandshakeThroughTheFrame) {
  for (bool hostile : {false, true}) {
    SCOPED_TRACE(hostile ? "would-block every second write, one byte per read" : "plain lower layer");
    Script& s = CurrentScript();
    s = Script();
    s.steps = {
        Write(SP_CT_HANDSHAKE, Bytes("\x01hello", 6), SP_HS_SEND_MORE),
        Write(SP_CT_CHANGE_CIPHER_SPEC, Bytes("\x01", 1), SP_HS_SEND_MORE),
        Write(SP_CT_HANDSHAKE, Bytes("\x14" "fin", 4), SP_HS_WAIT_PEER),
        Read(SP_CT_HANDSHAKE, SP_HS_WAIT_PEER, 4),
        Read(SP_CT_HANDSHAKE, SP_HS_WAIT_PEER, 1),
        Read(SP_CT_CHANGE_CIPHER_SPEC, SP_HS_WAIT_PEER),
        Read(SP_CT_HANDSHAKE, SP_HS_COMPLETE),
    };
    lower = ScriptedLower();
    lower.blockEverySecondWrite = hostile;
    if (hostile) {
      lower.writeCalls = 1;  // the flight's first write would block
      lower.readChunk = 1;
      lower.blockEveryOtherRead = true;
    }
    // Two handshake messages in one record, then ChangeCipherSpec, then the
    // last message.
    lower.inbound = Record(22, Bytes("\x02srv\x0e", 5)) + Record(20, Bytes("\x01", 1)) + Record(22, Bytes("\x14" "done"));
    auto engine = MakeEngine(0x04);
    ASSERT_TRUE(engine);
    int32_t status = -1;
    int calls = 0;
    for (; calls < 200 && status != SP_ENGINE_OK; ++calls) {
      int32_t count = 0;
      status = engine->Handshake(&count);
      ASSERT_TRUE(status == SP_ENGINE_OK || status == SP_ENGINE_WRITE || status == SP_ENGINE_WANT_READ ||
                  status == SP_ENGINE_WANT_MORE)
          << status;
    }
    ASSERT_EQ(status, SP_ENGINE_OK);
    // The flight went out whole, once, in one write that was taken.
    EXPECT_EQ(ToHex(lower.written), ToHex(Record(22, Bytes("\x01hello", 6)) + Record(20, Bytes("\x01", 1)) +
                                          Record(22, Bytes("\x14" "fin", 4))));
    EXPECT_EQ(lower.writes, 1);
    if (hostile) {
      EXPECT_GT(calls, 20);
    }
    EXPECT_EQ(s.seen[3], "\x02srv");
    EXPECT_EQ(s.seen[4], "\x0e");
    EXPECT_EQ(s.seen[6], "\x14" "done");
    EXPECT_EQ(s.processed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // ChangeCipherSpec counts itself, then sets its direction back to 0;
    // the finished messages are record 0 of the new keys.
    EXPECT_EQ(Seq(engine->Context()->writeSequence), SeqOf(1));
    EXPECT_EQ(Seq(engine->Context()->readSequence), SeqOf(1));
    EXPECT_EQ(engine->Context()->status, SP_HS_COMPLETE);
    // One state is current: the successor of the last.
    EXPECT_EQ(s.alive, 1);
    // The transcript holds the handshake messages, written and read, and
    // no ChangeCipherSpec.
    fwRef md5;
    ASSERT_TRUE(fw_CreateInstance(&md5, CL_CLSID_MD5));
    const Bytes transcript = Bytes("\x01hello", 6) + "\x14" "fin" + "\x02srv\x0e" + "\x14" "done";
    uint8_t expected[16], got[16];
    md5.As<IHash>()->Digest(transcript.data(), int32_t(transcript.size()), expected);
    engine->Context()->HandshakeMd5()->Final(got);
    EXPECT_EQ(std::memcmp(expected, got, 16), 0);
  }
}

// The hand-over rule: a failing state stays current (and its status is
// kept); so does a state whose successor cannot be made.
TEST_F(RecordTest, FailureKeepsTheState) {
  const struct {
    const char* what;
    Step second;
    int32_t status;
  } cases[] = {
      {"state fails", Failing(SP_HS_FAILED, false), SP_HS_FAILED},
      {"bad certificate", Failing(SP_HS_BAD_CERTIFICATE, false), SP_HS_BAD_CERTIFICATE},
      {"not SSL 2.0", Failing(SP_HS_NOT_SSL2, false), SP_HS_NOT_SSL2},
      {"no successor", Failing(SP_HS_WAIT_PEER, true), SP_HS_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentScript() = Script();
    CurrentScript().steps = {Write(SP_CT_HANDSHAKE, Bytes("hi"), SP_HS_WAIT_PEER), c.second};
    lower = ScriptedLower();
    auto engine = MakeEngine(0x04);
    int32_t count = 0;
    // Written, then nothing to read yet.
    ASSERT_EQ(engine->Handshake(&count), SP_ENGINE_WANT_MORE);
    EXPECT_EQ(count, 2);
    lower.inbound = Record(22, Bytes("xyz"));
    spMessage* reader = engine->State();
    EXPECT_EQ(engine->Handshake(&count), c.status);
    EXPECT_EQ(engine->State(), reader);
    EXPECT_EQ(engine->Context()->status, c.status);
    EXPECT_EQ(CurrentScript().alive, 1);
  }
}

// The SSL 2.0 hello answered with 16 03 01: the engine goes on as TLS 1.0
// with the challenge as the low bytes of the client random, and the same
// record reaches the TLS ServerHello state. 16 03 02 fails.
TEST_F(RecordTest, Ssl2HelloAnsweredInTls) {
  const Bytes challenge = Pattern(16, 0x33);
  const struct {
    const char* version;
    int32_t status;
    const char* handler;
  } cases[] = {{"0301", SP_HS_CLIENT_TURN, "tls1"}, {"0300", SP_HS_CLIENT_TURN, "ssl3"}, {"0302", 1, "ssl2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    CurrentScript() = Script();
    Step hello = Write(SP_CT_HANDSHAKE, Bytes("\x01\x00\x02", 3), SP_HS_WAIT_PEER);
    hello.challenge = challenge;
    CurrentScript().steps = {hello, Read(SP_CT_HANDSHAKE, SP_HS_CLIENT_TURN)};
    CurrentScript().serverHelloStep = 1;
    lower = ScriptedLower();
    const Bytes serverHello = Bytes("\x02\x00\x00\x02\x03\x01", 6);
    lower.inbound = Record(22, serverHello, c.version);
    auto engine = MakeEngine(0x01);
    int32_t count = 0;
    EXPECT_EQ(engine->Handshake(&count), c.status);
    // The CLIENT-HELLO went out in a 2-byte SSL 2.0 header.
    EXPECT_EQ(ToHex(lower.written), "8003010002");
    spVersionHandler* h = engine->Handler();
    const std::string got = dynamic_cast<spSsl2Handler*>(h)   ? "ssl2"
                            : dynamic_cast<spTls1Handler*>(h) ? "tls1"
                            : dynamic_cast<spSsl3Handler*>(h) ? "ssl3"
                                                              : "?";
    EXPECT_EQ(got, c.handler);
    if (c.status != SP_HS_CLIENT_TURN) continue;
    const spBytes& random = engine->Context()->clientRandom;
    ASSERT_EQ(random.length, 32u);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(random.data), 32), Bytes(16, '\0') + challenge);
    ASSERT_GE(CurrentScript().seen.size(), 2u);
    EXPECT_EQ(CurrentScript().seen[1], serverHello);
  }
}

// A write the lower layer would block: the record waits (3), the flush
// writes it and reports its plaintext, not its padded body.
TEST_F(RecordTest, BlockedWriteIsFlushed) {
  const Suite s = {"TLS 1.0 3DES-EDE-CBC-SHA", "tls1", 0x04, "3des", 8, CL_MODE_DES_EDE3_CBC, 1, 16, 24, false};
  auto engine = MakeEngine(s.protover);
  InstallKeys(engine.get(), s, ClientKeys(s), ServerKeys(s));
  lower.blockEverySecondWrite = true;
  lower.writeCalls = 1;  // the next write is the second
  const Bytes p = Pattern(100, 1);
  int32_t written = -1;
  EXPECT_EQ(engine->WriteApplicationData(U(p), 100, &written), SP_ENGINE_WRITE);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(engine->Blocked());
  EXPECT_TRUE(lower.written.empty());
  int32_t flushed = -1;
  EXPECT_EQ(engine->FlushPendingSend(&flushed), SP_ENGINE_OK);
  EXPECT_EQ(flushed, 100);
  EXPECT_FALSE(engine->Blocked());
  EXPECT_EQ(ToHex(lower.written), ToHex(Golden(s, ClientKeys(s), {{23, p}})[0]));
  // A lower layer that fails drops the record: 6.
  lower.failWrites = true;
  EXPECT_EQ(engine->WriteApplicationData(U(p), 100, &written), SP_ENGINE_FATAL);
  EXPECT_EQ(engine->FlushPendingSend(&flushed), SP_ENGINE_OK);
  EXPECT_EQ(flushed, 0);
}

// What the connection makes of the engine's read statuses: the end of the
// stream is a read of 0 bytes, record errors fail the read.
using sptest::SecureTest;
TEST_F(SecureTest, ReadStatusesReachTheNetwork) {
  const struct {
    int32_t status;
    fwResult answer;
  } cases[] = {{SP_ENGINE_OK, SP_OK},          {SP_ENGINE_CLOSED, SP_OK},
               {SP_ENGINE_WANT_READ, SP_WOULD_BLOCK}, {SP_ENGINE_WANT_MORE, SP_WOULD_BLOCK},
               {SP_ENGINE_BAD_MAC, SP_FAIL},   {SP_ENGINE_BAD_DECRYPT, SP_FAIL},
               {SP_ENGINE_ALERT, SP_FAIL},     {SP_ENGINE_TRUNCATED, SP_FAIL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    sptest::Log().script = {SP_ENGINE_OK};
    spConnection conn;
    Connect(&conn);
    ASSERT_EQ(UpEntry(0), NW_OK);  // established
    sptest::Log().engine->readStatus = c.status;
    uint8_t buffer[16];
    int32_t got = -1;
    EXPECT_EQ(DownEntry(3, reinterpret_cast<uintptr_t>(buffer), sizeof buffer, reinterpret_cast<uintptr_t>(&got)),
              c.answer);
    EXPECT_EQ(got, 0);
  }
}
