/*
 * Runs the IDEA cipher on 64-bit blocks and fits it to the shared block cipher base class. SetKey
 * expands the 16-byte key into 52 encryption subkeys and then derives the decryption subkeys from
 * them, so that order is fixed. One block routine serves both directions: RunEcb and RunCbc choose
 * a table by the encrypt flag, and CBC passes the flag on as well because its chaining differs.
 * Both tables belong to the object and are wiped when it is destroyed.
 */
#include "crypto/clIdea.h"

#include "crypto/clCipherChain.h"
#include "framework/ids/clClassIds.h"

// ------------------------------------------------------------------ engine

void clIdeaEngine::SetEncryptKey(const uint8_t key[16], Subkeys& ek) {
  uint64_t hi = 0, lo = 0;
  for (int i = 0; i < 8; ++i) hi = (hi << 8) | key[i];
  for (int i = 8; i < 16; ++i) lo = (lo << 8) | key[i];
  for (int n = 0; n < 52;) {
    for (int i = 0; i < 8 && n < 52; ++i, ++n) {
      // The cast keeps the low 16 bits of the shifted half: for i = 1 the shift is 32, which
      // leaves key bytes 2 and 3.
      uint64_t word = i < 4 ? hi >> (48 - 16 * i) : lo >> (48 - 16 * (i - 4));
      ek.z[n] = uint16_t(word);
    }
    // The 128-bit key rotated left by 25 bits gives the next eight.
    uint64_t newHi = (hi << 25) | (lo >> 39);
    uint64_t newLo = (lo << 25) | (hi >> 39);
    // Stored only after both halves are computed, since each takes bits from the old value of the
    // other.
    hi = newHi;
    lo = newLo;
  }
}

uint16_t clIdeaEngine::Mul(uint16_t a, uint16_t b) {
  // 65536 * b = -b (mod 65537).
  if (a == 0) return uint16_t(1 - b);
  if (b == 0) return uint16_t(1 - a);
  // The cast keeps the product unsigned; two promoted 16-bit values could overflow int.
  uint32_t p = uint32_t(a) * b;
  // For a = 2 and b = 32768, p is 65536, so lo = 0 and hi = 1; the result 0 - 1 + 1 = 0 stands for
  // 65536.
  uint32_t lo = p & 0xFFFFu, hi = p >> 16;
  // p = hi * 65536 + lo = lo - hi (mod 65537).
  return uint16_t(lo - hi + (lo < hi ? 1u : 0u));
}

uint16_t clIdeaEngine::MulInverse(uint16_t x) {
  if (x <= 1) return x;  // 0 (65536) and 1 are their own inverses
  // x^(65537 - 2) mod 65537.
  uint64_t result = 1, base = x;
  // The exponent has all 16 bits set, so each pass multiplies. For x = 2 the result is 32769, as 2
  // * 32769 = 65538 = 1 (mod 65537).
  for (uint32_t e = 65535; e; e >>= 1) {
    if (e & 1) result = result * base % 65537;
    base = base * base % 65537;
  }
  return uint16_t(result);
}

void clIdeaEngine::SetDecryptKey(const Subkeys& ek, Subkeys& dk) {
  for (int g = 0; g < 9; ++g) {
    // Groups are taken in reverse: g = 0 reads ek.z[48..51], the output transformation, and g = 8
    // reads ek.z[0..3].
    const uint16_t* src = &ek.z[6 * (8 - g)];
    uint16_t* dst = &dk.z[6 * g];
    dst[0] = MulInverse(src[0]);
    // CryptBlock swaps the middle words after each round, so the inner groups need their two
    // additive keys swapped; the first and last groups do not.
    if (g == 0 || g == 8) {
      dst[1] = uint16_t(0 - src[1]);
      dst[2] = uint16_t(0 - src[2]);
    } else {
      dst[1] = uint16_t(0 - src[2]);
      dst[2] = uint16_t(0 - src[1]);
    }
    dst[3] = MulInverse(src[3]);
    // Group 8 has only four subkeys; going on would write past z[51] and read before ek.z[0].
    if (g < 8) {
      const uint16_t* mix = &ek.z[6 * (7 - g)];
      dst[4] = mix[4];
      dst[5] = mix[5];
    }
  }
}

uint64_t clIdeaEngine::CryptBlock(uint64_t block, const Subkeys& table) {
  uint64_t be = cl_BlockToBe(block);
  uint16_t x1 = uint16_t(be >> 48), x2 = uint16_t(be >> 32), x3 = uint16_t(be >> 16),
           x4 = uint16_t(be);
  const uint16_t* z = table.z;
  for (int round = 0; round < 8; ++round, z += 6) {
    x1 = Mul(x1, z[0]);
    x2 = uint16_t(x2 + z[1]);
    x3 = uint16_t(x3 + z[2]);
    x4 = Mul(x4, z[3]);
    uint16_t t1 = Mul(x1 ^ x3, z[4]);
    uint16_t t2 = Mul(uint16_t((x2 ^ x4) + t1), z[5]);
    t1 = uint16_t(t1 + t2);
    // x1 and x3 both take t2, x2 and x4 both take t1, so the XORs that fed the products stay the
    // same and the same mixing keys undo the round.
    x1 ^= t2;
    x4 ^= t1;
    // The middle words change places.
    uint16_t m = x2 ^ t1;
    x2 = x3 ^ t2;
    x3 = m;
  }
  // The output transformation undoes the last exchange.
  uint16_t y1 = Mul(x1, z[0]);
  uint16_t y2 = uint16_t(x3 + z[1]);
  uint16_t y3 = uint16_t(x2 + z[2]);
  uint16_t y4 = Mul(x4, z[3]);
  return cl_BeToBlock((uint64_t(y1) << 48) | (uint64_t(y2) << 32) | (uint64_t(y3) << 16) | y4);
}

void clIdeaEngine::Ecb(const uint8_t* in, uint8_t* out, const Subkeys& table) {
  cl_Store64(out, CryptBlock(cl_Load64(in), table));
}

void clIdeaEngine::Cbc(const uint8_t* in, uint8_t* out, size_t len, const Subkeys& table,
                       uint8_t iv[8], bool encrypt) {
  // The table decides the direction; the chaining differs.
  auto crypt = [&](uint64_t b) { return CryptBlock(b, table); };
  cl_Cbc(in, out, len, iv, encrypt, crypt, crypt);
}

// ------------------------------------------------------------------ object

clIdea::clIdea() : clCipherBlock(CL_CLSID_IDEA, CL_MODE_IDEA_CBC, CL_E_MISSING_ARGUMENT) {}

clIdea::~clIdea() {
  // The first eight encryption subkeys are the key itself, so the tables are as secret as the key.
  cl_WipeKeyMaterial(&m_ek, sizeof(m_ek));
  cl_WipeKeyMaterial(&m_dk, sizeof(m_dk));
}

fwResult clIdea::SetKey(const uint8_t* key, uint32_t length, uint32_t /*which*/) {
  if (!key || length == 0) return CL_E_MISSING_ARGUMENT;
  // The schedule reads exactly 16 bytes.
  if (length != clIdeaEngine::kKeySize) return CL_E_MISSING_ARGUMENT;
  // Refused keys have returned by now, so they leave an earlier schedule untouched.
  clIdeaEngine::SetEncryptKey(key, m_ek);
  clIdeaEngine::SetDecryptKey(m_ek, m_dk);
  MarkKeyed();
  return CL_OK;
}

clCipherBlock::Chaining clIdea::ChainingOf(uint32_t mode) const {
  if (mode == CL_MODE_IDEA_ECB) return Chaining::kEcb;
  if (mode == CL_MODE_IDEA_CBC) return Chaining::kCbc;
  return Chaining::kNone;
}

void clIdea::RunEcb(const uint8_t* input, uint8_t* output, bool encrypt) {
  clIdeaEngine::Ecb(input, output, encrypt ? m_ek : m_dk);
}

void clIdea::RunCbc(const uint8_t* input, uint32_t length, uint8_t* output, uint8_t iv[8],
                    bool encrypt) {
  clIdeaEngine::Cbc(input, output, length, encrypt ? m_ek : m_dk, iv, encrypt);
}
