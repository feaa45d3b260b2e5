/*
 * RC5 on 64-bit blocks, as static engine functions over a KeyArea and a cipher object that owns
 * one. The mode chooses the chaining and, at the moment SetKey runs, the round count, so a mode
 * with another count has to be set before the key. The key area records the count, and the block
 * functions loop by it.
 */
#include "crypto/clRc5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "crypto/clCipherChain.h"
#include "framework/ids/clClassIds.h"

namespace {
// The magic constants of RC5-32: Odd((e - 2) * 2^32) and Odd((phi - 1) * 2^32).
constexpr uint32_t kP32 = 0xB7E15163u;
constexpr uint32_t kQ32 = 0x9E3779B9u;
}  // namespace

// ------------------------------------------------------------------ engine

void clRc5Engine::SetKey(KeyArea& ka, uint32_t length, const uint8_t* key, uint32_t rounds) {
  if (!key || length == 0 || length > kMaxKeyBytes) return;
  // The table s has room for 2 * 16 + 2 = 34 words, so no greater count may get through.
  if (rounds != 8 && rounds != 12 && rounds != 16) rounds = 16;
  std::memset(&ka, 0, sizeof(ka));
  const uint32_t t = 2 * rounds + 2;
  const uint32_t c = (length + 3) / 4;
  uint32_t l[kMaxKeyBytes / 4] = {};
  // Bytes fill each word from its low end; a 5-byte key makes c = 2 words, the second padded with
  // zeros.
  for (uint32_t i = 0; i < length; ++i) l[i / 4] |= uint32_t(key[i]) << (8 * (i % 4));
  ka.rounds = rounds;
  ka.s[0] = kP32;
  for (uint32_t k = 1; k < t; ++k) ka.s[k] = ka.s[k - 1] + kQ32;
  uint32_t a = 0, b = 0, k = 0, m = 0;
  // Three turns through the longer of the two tables: 16 rounds and a 16-byte key give 3 * 34 =
  // 102 steps, the 4 key words being reused in turn.
  for (uint32_t n = 3 * std::max(t, c); n > 0; --n) {
    a = ka.s[k] = std::rotl(ka.s[k] + a + b, 3);
    b = l[m] = std::rotl(l[m] + a + b, int((a + b) & 31));
    k = (k + 1) % t;
    m = (m + 1) % c;
  }
  cl_WipeKeyMaterial(l, sizeof(l));
}

uint64_t clRc5Engine::EncryptBlock(uint64_t block, const KeyArea& ka) {
  uint64_t le = cl_BlockToLe(block);
  uint32_t a = uint32_t(le) + ka.s[0];
  uint32_t b = uint32_t(le >> 32) + ka.s[1];
  const uint32_t r = ka.rounds;
  for (uint32_t i = 1; i <= r; ++i) {
    // The rotation count is the low five bits of the other half, which decryption still holds when
    // it undoes the step.
    a = std::rotl(a ^ b, int(b & 31)) + ka.s[2 * i];
    b = std::rotl(b ^ a, int(a & 31)) + ka.s[2 * i + 1];
  }
  return cl_LeToBlock(uint64_t(a) | (uint64_t(b) << 32));
}

uint64_t clRc5Engine::DecryptBlock(uint64_t block, const KeyArea& ka) {
  uint64_t le = cl_BlockToLe(block);
  uint32_t a = uint32_t(le);
  uint32_t b = uint32_t(le >> 32);
  // The counter is unsigned, so the loop has to end at i = 1; s[0] and s[1] come off after it.
  for (uint32_t i = ka.rounds; i >= 1; --i) {
    b = std::rotr(b - ka.s[2 * i + 1], int(a & 31)) ^ a;
    a = std::rotr(a - ka.s[2 * i], int(b & 31)) ^ b;
  }
  b -= ka.s[1];
  a -= ka.s[0];
  return cl_LeToBlock(uint64_t(a) | (uint64_t(b) << 32));
}

void clRc5Engine::Ecb(const uint8_t* in, uint8_t* out, const KeyArea& ka, bool encrypt) {
  uint64_t b = cl_Load64(in);
  cl_Store64(out, encrypt ? EncryptBlock(b, ka) : DecryptBlock(b, ka));
}

void clRc5Engine::Cbc(const uint8_t* in, uint8_t* out, size_t len, const KeyArea& ka,
                      uint8_t iv[8], bool encrypt) {
  cl_Cbc(in, out, len, iv, encrypt, [&](uint64_t b) { return EncryptBlock(b, ka); },
         [&](uint64_t b) { return DecryptBlock(b, ka); });
}

// ------------------------------------------------------------------ object

clRc5::clRc5() : clCipherBlock(CL_CLSID_RC5, CL_MODE_RC5_CBC_16, CL_E_TOO_MANY_PARAMETERS) {}

clRc5::~clRc5() { cl_WipeKeyMaterial(&m_key, sizeof(m_key)); }

fwResult clRc5::SetKey(const uint8_t* key, uint32_t length, uint32_t /*which*/) {
  if (!key || length == 0) return CL_E_MISSING_ARGUMENT;
  static constexpr uint32_t kRounds[6] = {16, 12, 8, 16, 12, 8};
  // Keeps the mode within the six entries of kRounds.
  if (Mode() > CL_MODE_RC5_ECB_8) return CL_E_NOT_AVAILABLE;
  // The expansion holds 64 key words; a longer key is refused rather than
  // read past the table.
  if (length > clRc5Engine::kMaxKeyBytes) return CL_E_MISSING_ARGUMENT;
  clRc5Engine::SetKey(m_key, length, key, kRounds[Mode()]);
  MarkKeyed();
  return CL_OK;
}

clCipherBlock::Chaining clRc5::ChainingOf(uint32_t mode) const {
  // Relies on the CBC modes being numbered below the ECB ones.
  if (mode <= CL_MODE_RC5_CBC_8) return Chaining::kCbc;
  if (mode <= CL_MODE_RC5_ECB_8) return Chaining::kEcb;
  return Chaining::kNone;
}

void clRc5::RunEcb(const uint8_t* input, uint8_t* output, bool encrypt) {
  clRc5Engine::Ecb(input, output, m_key, encrypt);
}

void clRc5::RunCbc(const uint8_t* input, uint32_t length, uint8_t* output, uint8_t iv[8],
                   bool encrypt) {
  clRc5Engine::Cbc(input, output, length, m_key, iv, encrypt);
}
