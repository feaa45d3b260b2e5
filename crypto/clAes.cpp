// AES encryption: the S-box is derived once from its definition (the inverse
// in GF(2^8) followed by the affine map) rather than typed in.
#include "crypto/clAes.h"

#include <cstring>

#include "crypto/clCipher.h"

namespace {

// Doubling in GF(2^8): a bit shifted out at the top is folded back in as 0x1b, so 0x40 gives 0x80
// and 0x80 gives 0x1b.
uint8_t Times2(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

// Adds (by XOR) a doubled copy of a for each set bit of b; for example, 2 times 0x8d gives 1, so
// these two are inverses.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = Times2(a);
    b >>= 1;
  }
  return product;
}

uint8_t Rotate(uint8_t a, int n) { return static_cast<uint8_t>((a << n) | (a >> (8 - n))); }

struct SBox {
  uint8_t table[256];
  SBox() {
    for (int x = 0; x < 256; ++x) {
      uint8_t inverse = 0;
      // Zero has no inverse, so x = 0 skips the search and keeps 0, which makes table[0] 0x63; x =
      // 1 is its own inverse and gives 0x7c.
      for (int y = 1; x && y < 256; ++y) {
        if (Multiply(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inverse = static_cast<uint8_t>(y);
          break;
        }
      }
      table[x] = static_cast<uint8_t>(inverse ^ Rotate(inverse, 1) ^ Rotate(inverse, 2) ^ Rotate(inverse, 3) ^
                                      Rotate(inverse, 4) ^ 0x63);
    }
  }
};

const uint8_t* Sub() {
  static const SBox box;
  return box.table;
}

}  // namespace

// The schedule begins with the key itself, so it is wiped with the object.
clAes::~clAes() { cl_WipeKeyMaterial(m_roundKeys, sizeof m_roundKeys); }

bool clAes::SetKey(const uint8_t* key, size_t length) {
  // Cleared first, so after a rejected key EncryptBlock does nothing rather than use the earlier
  // schedule.
  m_rounds = 0;
  if (!key || (length != 16 && length != 24 && length != 32)) return false;
  const uint8_t* s = Sub();
  const int nk = static_cast<int>(length / 4);
  const int rounds = nk + 6;
  // One 16-byte round key per round plus the initial one: a 16-byte key takes 10 rounds and 44
  // words, a 32-byte key 14 rounds and 60 words (240 bytes).
  const int words = 4 * (rounds + 1);
  uint8_t* w = m_roundKeys;
  std::memcpy(w, key, length);
  uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    uint8_t t[4];
    std::memcpy(t, w + 4 * (i - 1), 4);
    if (i % nk == 0) {
      // t[0] is overwritten before the rotation needs it for t[3].
      uint8_t first = t[0];
      t[0] = static_cast<uint8_t>(s[t[1]] ^ rcon);
      t[1] = s[t[2]];
      t[2] = s[t[3]];
      t[3] = s[first];
      rcon = Times2(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Only 32-byte keys (nk = 8) get this extra substitution, halfway between two rotated words.
      for (uint8_t& b : t) b = s[b];
    }
    for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<uint8_t>(w[4 * (i - nk) + j] ^ t[j]);
  }
  m_rounds = rounds;
  return true;
}

void clAes::EncryptBlock(const uint8_t* input, uint8_t* output) const {
  if (!m_rounds || !input || !output) return;
  const uint8_t* s = Sub();
  uint8_t state[kBlockSize];
  for (int k = 0; k < kBlockSize; ++k) state[k] = input[k] ^ m_roundKeys[k];
  for (int round = 1; round <= m_rounds; ++round) {
    // Bytes are held column by column: row r of column c is state[r + 4c].
    uint8_t shifted[kBlockSize];
    for (int c = 0; c < 4; ++c) {
      // Row r moves left by r columns: for c = 3, r = 1 the byte comes from state[1].
      for (int r = 0; r < 4; ++r) shifted[r + 4 * c] = s[state[r + 4 * ((c + r) % 4)]];
    }
    // The last round leaves out the column mixing.
    if (round < m_rounds) {
      for (int c = 0; c < 4; ++c) {
        uint8_t* a = shifted + 4 * c;
        uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        uint8_t all = static_cast<uint8_t>(a0 ^ a1 ^ a2 ^ a3);
        // Works out to 2*a0 ^ 3*a1 ^ a2 ^ a3; the saved copies matter because a is overwritten in
        // place.
        a[0] = static_cast<uint8_t>(a0 ^ all ^ Times2(static_cast<uint8_t>(a0 ^ a1)));
        a[1] = static_cast<uint8_t>(a1 ^ all ^ Times2(static_cast<uint8_t>(a1 ^ a2)));
        a[2] = static_cast<uint8_t>(a2 ^ all ^ Times2(static_cast<uint8_t>(a2 ^ a3)));
        a[3] = static_cast<uint8_t>(a3 ^ all ^ Times2(static_cast<uint8_t>(a3 ^ a0)));
      }
    }
    const uint8_t* roundKey = m_roundKeys + kBlockSize * round;
    for (int k = 0; k < kBlockSize; ++k) state[k] = shifted[k] ^ roundKey[k];
  }
  // Output is written only here, so it may be the input buffer.
  std::memcpy(output, state, kBlockSize);
  cl_WipeKeyMaterial(state, sizeof state);
}

// XORs the input with encrypted counter blocks, so the same call also decrypts. The caller's
// counter is not advanced.
void clAes::Ctr(const uint8_t counter[kBlockSize], const uint8_t* input, size_t length, uint8_t* output) const {
  if (!counter || !input || !output) return;
  uint8_t block[kBlockSize];
  uint8_t stream[kBlockSize];
  std::memcpy(block, counter, kBlockSize);
  for (size_t done = 0; done < length; done += kBlockSize) {
    EncryptBlock(block, stream);
    // The last block may be partial: 20 bytes are done as 16 and 4.
    size_t n = length - done < kBlockSize ? length - done : kBlockSize;
    for (size_t k = 0; k < n; ++k) output[done + k] = input[done + k] ^ stream[k];
    // Big-endian increment: the carry moves left only while a byte wraps to 0, so an ending of 00
    // ff becomes 01 00.
    for (int k = kBlockSize - 1; k >= 0 && ++block[k] == 0; --k) {
    }
  }
  cl_WipeKeyMaterial(stream, sizeof stream);
}
