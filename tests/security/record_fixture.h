// The record-layer and engine tests' pieces: a scripted lower I/O (writes
// that would block on a rhythm, reads a few bytes at a time, a peer close),
// a cipher-suite descriptor, ciphers keyed by hand, scripted handshake
// states, and records made by the Python golden maker.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "security/spCipherSuite.h"
#include "security/spEngine.h"
#include "security/spMessage.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/support/hex.h"
#include "tests/security/context_units.h"

namespace rectest {

using Bytes = std::string;

// The bytes of a hex text.
inline Bytes Hex(std::string_view hex) { return testbytes::FromHex(hex); }
using testbytes::ToHex;
// n bytes of a simple pattern that starts at `seed`.
Bytes Pattern(size_t n, uint8_t seed);

// The engine's lower I/O, played by the test.
class ScriptedLower final : public spLowerIo {
 public:
  fwResult ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) override;
  fwResult WriteLower(const uint8_t* data, int32_t length, int32_t* sent) override;
  fwResult RequestClose() override { return 0x40400000u; }

  // Bytes the peer sent, not yet read.
  Bytes inbound;
  // At most this many bytes per read (0: as many as asked).
  int32_t readChunk = 0;
  // Every other read answers "would block" even with bytes waiting.
  bool blockEveryOtherRead = false;
  // After the inbound bytes: the peer has closed (reads of 0 bytes).
  bool closed = false;
  // Every second write answers "would block" and takes nothing.
  bool blockEverySecondWrite = false;
  // Every write fails.
  bool failWrites = false;
  // What went out, and the writes that took something.
  Bytes written;
  int writes = 0;
  int writeCalls = 0;
  int reads = 0;

 private:
  bool readBlocked_ = false;
};

// A descriptor with the sizes and bits of a suite; keys are set by hand.
class TestSuite final : public spCipherSuite {
 public:
  TestSuite(uint32_t block, uint32_t mode, uint32_t cipher, uint32_t mac) {
    blockSize = block;
    cipherMode = mode;
    cipherBit = cipher;
    macBit = mac;
  }
  int32_t SetKey(IBlockCipher*, const uint8_t*, int32_t) override { return -1; }
  int32_t SetIv(IBlockCipher*, const uint8_t*, int32_t) override { return -1; }
};

// What a record layer needs of one direction.
struct Direction {
  std::string cipher;  // "rc4", "des", "3des", "rc5"
  Bytes key, iv, macKey;
};

// One case of the record tables.
struct Suite {
  const char* name;
  const char* version;  // "ssl2", "ssl3", "tls1", "wtls"
  uint32_t protover;
  std::string cipher;
  uint32_t block, mode, cipherBit, macBit;
  size_t keyLength;
  bool recordIv;  // WTLS: cipher mode 0 gives a fresh IV per record
};

// A cipher object of the crypto component keyed for one direction.
fwRef MakeCipher(const Direction& d, uint32_t mode);
// Installs the suite and both directions' keys into the engine's context,
// with encryption on in both directions.
void InstallKeys(spEngine* engine, const Suite& s, const Direction& client, const Direction& server);
// The directions of a case (fixed keys of the right lengths).
Direction ClientKeys(const Suite& s);
Direction ServerKeys(const Suite& s);

// Records sealed by the Python maker with those keys, one per (type, data).
std::vector<Bytes> Golden(const Suite& s, const Direction& d, const std::vector<std::pair<int, Bytes>>& records);

// A scripted handshake: each step writes its bytes or reads (recording
// what it was given), answers its status and hands over to the next step;
// a step marked `fail` answers its status without handing over.
struct Step {
  uint32_t contentType = SP_CT_HANDSHAKE;
  bool write = false;
  Bytes bytes;          // written, or the expected start of what is read
  int32_t status = SP_HS_WAIT_PEER;
  int32_t consume = -1; // bytes a read step takes (-1: all it was given)
  bool fail = false;
  bool noSuccessor = false;  // CreateNext fails
  Bytes challenge;      // stored into the context when the step runs
};
struct Script {
  std::vector<Step> steps;
  // Where the SSL 2.0 handler's switch to a later version starts.
  size_t serverHelloStep = 0;
  // What the read steps were given, by step.
  std::vector<Bytes> seen;
  std::vector<int> processed;  // steps run, in order
  int alive = 0;               // states not yet deleted
};
Script& CurrentScript();
spMessage* ScriptedStateFactory(int32_t kind, spStateHolder* holder);
// The scripted states as the security context's state factory.
class ScriptedStates final : public spStateFactory {
 public:
  spMessage* MakeState(int32_t kind, spStateHolder* holder) override;
};

class RecordTest : public engine::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // An engine for the PROTOVER value over `lower`.
  std::unique_ptr<spEngine> MakeEngine(uint32_t protover);
  // A fresh lower layer and an engine of the suite's version with both
  // directions keyed (ClientKeys, ServerKeys), expecting application data.
  std::unique_ptr<spEngine> MakeKeyedEngine(const Suite& s);

  ScriptedLower lower;
  ScriptedStates scriptedStates;
};

}  // namespace rectest
