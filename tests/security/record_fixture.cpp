/*
 * Drives the record layer and the handshake engine without a network. An engine reads and writes
 * through ScriptedLower, which hands out the bytes queued in inbound and collects output in
 * written. InstallKeys fills the engine's context by hand, client keys for writing and server keys
 * for reading, and Golden asks a long-lived Python process for records sealed with given keys.
 * Scripted handshake states share one Script and find their step in it by index; SetUp renews that
 * script, so a test fills it in afterwards.
 */
#include "tests/security/record_fixture.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/spResultCodes.h"
#include "security/spHandshakeContext.h"
#include "tests/common/net/peer.h"
#include "tests/crypto/pk/pk_test_util.h"

namespace rectest {

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n, '\0');
  // The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 0x11, byte 0 is
  // 0x11, byte 1 is 0x18 and byte 256 is 0x12.
  for (size_t i = 0; i < n; ++i) b[i] = char(uint8_t(seed + i * 7 + (i >> 8)));
  return b;
}

fwResult ScriptedLower::ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) {
  ++reads;
  *received = 0;
  // A close gives the same code as a good read, but with 0 bytes. Returning here, ahead of the
  // blocking rhythm, means empty reads do not shift it.
  if (inbound.empty()) return closed ? fwResult(0x40400000u) : fwResult(SP_WOULD_BLOCK);
  if (blockEveryOtherRead) {
    // The flag starts false and flips before the test, so the first read with bytes waiting goes
    // through, the second blocks and the third goes through.
    readBlocked_ = !readBlocked_;
    if (!readBlocked_) return SP_WOULD_BLOCK;
  }
  int32_t n = std::min<int32_t>(capacity, int32_t(inbound.size()));
  if (readChunk > 0) n = std::min(n, readChunk);
  std::memcpy(buffer, inbound.data(), size_t(n));
  inbound.erase(0, size_t(n));
  *received = n;
  return 0x40400000u;
}

fwResult ScriptedLower::WriteLower(const uint8_t* data, int32_t length, int32_t* sent) {
  ++writeCalls;
  *sent = 0;
  if (failWrites) return 0x80400000u;
  // writeCalls is already counted up here, so calls 2, 4 and 6 block.
  if (blockEverySecondWrite && writeCalls % 2 == 0) return SP_WOULD_BLOCK;
  written.append(reinterpret_cast<const char*>(data), size_t(length));
  ++writes;
  *sent = length;
  return 0x40400000u;
}

fwRef MakeCipher(const Direction& d, uint32_t mode) {
  fwRef c;
  const uint32_t id = d.cipher == "rc4" ? CL_CLSID_RC4 : d.cipher == "rc5" ? CL_CLSID_RC5 : CL_CLSID_DES;
  EXPECT_TRUE(fw_CreateInstance(&c, id));
  if (!c) return c;
  auto* cipher = c.As<IBlockCipher>();
  const auto* key = reinterpret_cast<const uint8_t*>(d.key.data());
  if (d.cipher != "rc4") {
    EXPECT_EQ(cipher->SetMode(mode), CL_OK);
  }
  if (d.cipher == "3des") {
    // Triple DES is the DES object given three 8-byte keys from offsets 0, 8 and 16, so d.key must
    // hold 24 bytes; the last argument is 0 for the first key and 1 for the two after it.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cipher->SetKey(key + 8 * k, 8, k ? 1 : 0), CL_OK);
  } else {
    EXPECT_EQ(cipher->SetKey(key, uint32_t(d.key.size()), 0), CL_OK);
  }
  if (!d.iv.empty()) {
    EXPECT_EQ(cipher->SetIv(reinterpret_cast<const uint8_t*>(d.iv.data()), 0), CL_OK);
  }
  return c;
}

namespace {

const uint8_t* U(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

Direction Keys(const Suite& s, uint8_t seed) {
  Direction d;
  d.cipher = s.cipher;
  d.key = Pattern(s.keyLength, seed);
  if (s.block) d.iv = Pattern(8, uint8_t(seed + 0x40));
  // With the client's seed 0x11 the IV starts at 0x51 and the MAC key at 0x91, so the three
  // differ. MAC bit 64, md5 in Golden, takes 16 bytes; other values take 20.
  d.macKey = Pattern(s.macBit == 64 ? 16 : 20, uint8_t(seed + 0x80));
  return d;
}

}  // namespace

Direction ClientKeys(const Suite& s) { return Keys(s, 0x11); }
Direction ServerKeys(const Suite& s) { return Keys(s, 0x5A); }

void InstallKeys(spEngine* engine, const Suite& s, const Direction& client, const Direction& server) {
  spHandshakeContext* c = engine->Context();
  // For a per-record IV the descriptor reports mode 0, while the cipher objects below are still
  // made with the suite's own mode.
  sp_AssignCipherSuite(c, new TestSuite(s.block, s.recordIv ? 0 : s.mode, s.cipherBit, s.macBit));
  fwRef write = MakeCipher(client, s.mode);
  fwRef read = MakeCipher(server, s.mode);
  sp_AssignWriteCipher(c, write.Get());
  sp_AssignReadCipher(c, read.Get());
  fwRef mac;
  // A failed assertion leaves this function at once, before the MAC secrets and the two active
  // flags are set.
  ASSERT_TRUE(fw_CreateInstance(&mac, sp_MacClassIdOfBit(s.macBit)));
  sp_AssignMacHash(c, mac.Get());
  sp_AssignBytes(U(client.macKey), uint32_t(client.macKey.size()), &c->clientMacSecret);
  sp_AssignBytes(U(server.macKey), uint32_t(server.macKey.size()), &c->serverMacSecret);
  sp_AssignBytes(U(client.iv), uint32_t(client.iv.size()), &c->clientIv);
  sp_AssignBytes(U(server.iv), uint32_t(server.iv.size()), &c->serverIv);
  c->writeActive = c->readActive = 1;
}

namespace {

// The golden maker is started once for the program and takes its jobs as
// files in a folder of its own: a Python start per job cost more than the
// jobs did. A maker that stopped answering is started anew for the next job.
class GoldenMaker {
 public:
  ~GoldenMaker() {
    process_.reset();
    folder_.reset();
  }
  // The sealed records of the job, one per line of the maker's answer.
  std::vector<Bytes> Make(const std::string& job) {
    if (!process_) {
      folder_ = std::make_unique<pktest::TempDir>();
      next_ = 0;
      process_ = std::make_unique<peer::Process>(
          std::vector<std::string>{CORVANE_SOURCE_DIR "/tests/security/record_golden.py", "--serve", folder_->path()},
          1800);
    }
    const std::string name = folder_->File(std::to_string(next_));
    // The job is written under another name and then renamed, so a reader waiting for the .json
    // name cannot pick up half a job.
    pktest::WriteFile(name + ".part", pktest::Bytes(job.begin(), job.end()));
    EXPECT_EQ(std::rename((name + ".part").c_str(), (name + ".json").c_str()), 0);
    const std::string end = "end " + std::to_string(next_++);
    std::vector<Bytes> lines;
    for (;;) {
      const std::string line = process_->ReadLine(60000);
      if (line == end) return lines;
      // An empty line counts as no answer within 60 s. The process is then dropped, so the next
      // call starts a new one with a new folder and numbers from 0.
      if (line.empty()) break;
      lines.push_back(Hex(line));
    }
    ADD_FAILURE() << "the golden maker did not answer";
    process_.reset();
    return lines;
  }

 private:
  std::unique_ptr<pktest::TempDir> folder_;
  std::unique_ptr<peer::Process> process_;
  int next_ = 0;
};

}  // namespace

std::vector<Bytes> Golden(const Suite& s, const Direction& d, const std::vector<std::pair<int, Bytes>>& records) {
  std::string job = std::string("{\"version\":\"") + s.version + "\",\"cipher\":\"" + s.cipher + "\",\"key\":\"" +
                     ToHex(d.key) + "\",\"iv\":\"" + ToHex(d.iv) + "\",\"recordIv\":" +
                     (s.recordIv ? "true" : "false") + ",\"mac\":\"" + (s.macBit == 64 ? "md5" : "sha1") +
                     "\",\"macKey\":\"" + ToHex(d.macKey) + "\",\"records\":[";
  for (size_t i = 0; i < records.size(); ++i)
    job += std::string(i ? "," : "") + "{\"type\":" + std::to_string(records[i].first) + ",\"data\":\"" +
            ToHex(records[i].second) + "\"}";
  job += "]}";
  static GoldenMaker maker;
  std::vector<Bytes> lines = maker.Make(job);
  EXPECT_EQ(lines.size(), records.size());
  return lines;
}

// ------------------------------------------------------------ states

Script& CurrentScript() {
  static Script s;
  return s;
}

namespace {

class ScriptedState final : public spMessage {
 public:
  ScriptedState(spStateHolder* holder, size_t index) : spMessage(holder), index_(index) { ++CurrentScript().alive; }
  ~ScriptedState() override { --CurrentScript().alive; }
  uint32_t ContentType() override {
    Script& s = CurrentScript();
    return index_ < s.steps.size() ? s.steps[index_].contentType : SP_CT_HANDSHAKE;
  }
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override {
    Script& s = CurrentScript();
    s.processed.push_back(int(index_));
    // A state past the last step can be created but fails once it runs; its index is still noted
    // in processed.
    if (index_ >= s.steps.size()) return SP_HS_FAILED;
    const Step step = s.steps[index_];
    if (!step.challenge.empty())
      sp_AssignBytes(reinterpret_cast<const uint8_t*>(step.challenge.data()), uint32_t(step.challenge.size()),
                     &m_context->challenge);
    if (step.write) {
      out->Append(reinterpret_cast<const uint8_t*>(step.bytes.data()), 0, int32_t(step.bytes.size()));
      *length = int32_t(step.bytes.size());
    } else {
      // seen is indexed by step, so write steps before a read leave empty entries. With consume 4
      // and 10 bytes offered, 4 are recorded and *length reports 4.
      if (s.seen.size() <= index_) s.seen.resize(index_ + 1);
      const int32_t take = step.consume < 0 ? inLength : std::min(step.consume, inLength);
      s.seen[index_].append(reinterpret_cast<const char*>(in), size_t(take));
      *length = take;
    }
    if (step.fail) return step.status;
    // Everything this state needs is read: the hand-over deletes it.
    return sp_HandOver(this, step.status);
  }
  spMessage* CreateNext() override {
    Script& s = CurrentScript();
    if (index_ < s.steps.size() && s.steps[index_].noSuccessor) return nullptr;
    return new ScriptedState(m_holder, index_ + 1);
  }

 private:
  size_t index_;
};

}  // namespace

spMessage* ScriptedStateFactory(int32_t kind, spStateHolder* holder) {
  const bool serverHello = kind == SP_STATE_SSL3_SERVER_HELLO || kind == SP_STATE_TLS1_SERVER_HELLO;
  return new ScriptedState(holder, serverHello ? CurrentScript().serverHelloStep : 0);
}

spMessage* ScriptedStates::MakeState(int32_t kind, spStateHolder* holder) { return ScriptedStateFactory(kind, holder); }

void RecordTest::SetUp() {
  EngineTest::SetUp();
  sptest::UseRealUnits();
  // States from an earlier test must be gone by now, since their destructors would count down the
  // new script's alive. The factory is set after UseRealUnits, which would clear it.
  CurrentScript() = Script();
  sp_Context().stateFactory = &scriptedStates;
}

void RecordTest::TearDown() {
  // scriptedStates is a member of this fixture, so the global context must drop its address before
  // the fixture dies.
  sptest::UseRealUnits();
  EngineTest::TearDown();
}

std::unique_ptr<spEngine> RecordTest::MakeEngine(uint32_t protover) {
  return std::unique_ptr<spEngine>(sp_CreateEngine(protover, nullptr, &lower));
}

std::unique_ptr<spEngine> RecordTest::MakeKeyedEngine(const Suite& s) {
  // Assigned in place, so the address given to engines stays the same. Queued bytes and flags are
  // lost, so a test sets them after this call.
  lower = ScriptedLower();
  auto engine = MakeEngine(s.protover);
  EXPECT_TRUE(engine);
  if (!engine) return engine;
  InstallKeys(engine.get(), s, ClientKeys(s), ServerKeys(s));
  engine->Context()->expectedContentType = std::string(s.version) == "wtls" ? SP_WTLS_CT_APPLICATION_DATA
                                                                            : SP_CT_APPLICATION_DATA;
  return engine;
}

}  // namespace rectest
