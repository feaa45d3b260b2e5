/*
 * Encrypts and decrypts with DES, from the bare block function up to a cipher object that stores
 * its own keys and IVs. A key is expanded into 32 schedule words; each block is split into two
 * 32-bit halves that pass through the initial permutation, one or three runs of sixteen rounds and
 * the final permutation. The rounds read tables built at compile time, whose layout must match the
 * schedule's. On the object, SetMode comes first because it resets the key and IV counts, then
 * SetKey and SetIv fill the slots, and Run picks the engine function by mode.
 */
#include "crypto/clDes.h"

#include <array>
#include <bit>
#include <cstring>

#include "crypto/clCipherChain.h"
#include "framework/ids/clClassIds.h"

namespace {

// ---------------------------------------------------------------- tables
// FIPS 46-3. Bit numbers count from 1 at the most significant bit.

constexpr uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// Permutation P of the round function's output.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Permuted choice 1 (64 key bits -> C and D, 28 bits each).
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Permuted choice 2 (C and D -> the 48-bit round key).
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of C and D before each round.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Checks at compile time that each S-box row holds 0 to 15 once each. A typing error that repeats
// a value fails the build; two values exchanged within a row would still pass.
constexpr bool SBoxRowsArePermutations() {
  for (const auto& box : kS) {
    for (const auto& row : box) {
      unsigned seen = 0;
      // Sixteen entries can set all sixteen bits only if none repeats: a second 7 would leave some
      // other bit clear.
      for (uint8_t v : row) seen |= 1u << v;
      if (seen != 0xFFFFu) return false;
    }
  }
  return true;
}
static_assert(SBoxRowsArePermutations());

// The eight S-boxes with P folded in: kSp[i][v] is P applied to S-box i's
// output for the 6-bit input v, placed in S-box i's four output bits.
constexpr std::array<std::array<uint32_t, 64>, 8> MakeSp() {
  std::array<std::array<uint32_t, 64>, 8> sp{};
  for (int i = 0; i < 8; ++i) {
    for (unsigned v = 0; v < 64; ++v) {
      // The outer two bits of v choose the row and the middle four the column. For v = 27 (011011)
      // that is row 1, column 13, so S-box 0 gives 5.
      unsigned row = ((v >> 4) & 2) | (v & 1);
      unsigned col = (v >> 1) & 15;
      uint32_t s = uint32_t(kS[i][row][col]) << (28 - 4 * i);
      uint32_t p = 0;
      // Output bit j + 1 of P comes from input bit kP[j], both counted from the top. The 5 from
      // S-box 0 sets bits 2 and 4, which P moves to places 17 and 31, so kSp[0][27] is 0x00008002.
      for (int j = 0; j < 32; ++j) p |= ((s >> (32 - kP[j])) & 1u) << (31 - j);
      sp[i][v] = p;
    }
  }
  return sp;
}
constexpr auto kSp = MakeSp();

// The expansion E gives S-box i the standard bits 4i .. 4i+5 of the right
// half (bit 0 meaning bit 32); rotating left by 4i+5 brings them to the low
// six bits. Rotating by 5 and by 9 puts the even and the odd S-box inputs at
// bits 0, 24, 16 and 8, where the schedule words hold their key bits.
inline uint32_t F(uint32_t r, uint32_t kEven, uint32_t kOdd) {
  uint32_t x = std::rotl(r, 5) ^ kEven;
  uint32_t y = std::rotl(r, 9) ^ kOdd;
  // The mask 63 drops the neighbouring bits that the rotation leaves beside each six-bit input.
  // The eight table values never share a set bit, because P sends each S-box's output to its own
  // four places, so XOR simply merges them.
  return kSp[0][x & 63] ^ kSp[2][(x >> 24) & 63] ^ kSp[4][(x >> 16) & 63] ^
         kSp[6][(x >> 8) & 63] ^ kSp[1][y & 63] ^ kSp[3][(y >> 24) & 63] ^
         kSp[5][(y >> 16) & 63] ^ kSp[7][(y >> 8) & 63];
}

// Exchanges the bits of a selected by (mask << shift) with the bits of b
// selected by mask.
inline void SwapBits(uint32_t& a, uint32_t& b, int shift, uint32_t mask) {
  // t marks the places where the two selected groups differ, and flipping those bits in both words
  // exchanges them. Applying the same call again restores both words, which FinalPermutation
  // relies on.
  uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
inline uint64_t Join(uint32_t l, uint32_t r) { return (uint64_t(l) << 32) | r; }

}  // namespace

// ------------------------------------------------------------------ engine

void clDesEngine::SetKey(const uint8_t key[8], Schedule& ks) {
  uint64_t k = 0;
  // Loads the key with its first byte on top, so that bit n of the tables is reached by a right
  // shift of 64 - n.
  for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
  uint64_t cd = 0;  // 56 bits, C in the upper 28
  // The first entry, 57, shifts by 7 and takes the top bit of key[7] to the top of C. No multiple
  // of 8 occurs in kPc1, so the lowest bit of every key byte is ignored: keys that differ only
  // there give the same schedule, and parity is not checked.
  for (int j = 0; j < 56; ++j) cd |= ((k >> (64 - kPc1[j])) & 1u) << (55 - j);
  uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFFu;
  uint32_t d = uint32_t(cd) & 0x0FFFFFFFu;
  for (int round = 0; round < 16; ++round) {
    int s = kShifts[round];
    // Rotates within 28 bits; the mask removes what the left shift pushes above bit 27. The
    // rotations accumulate from round to round, so the rounds must be computed in order.
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFFu;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFFu;
    uint64_t joined = (uint64_t(c) << 28) | d;
    uint64_t sub = 0;  // 48 bits
    for (int j = 0; j < 48; ++j) sub |= ((joined >> (56 - kPc2[j])) & 1u) << (47 - j);
    uint32_t chunk[8];
    // Cuts the 48-bit round key into eight six-bit pieces, the one for S-box 0 on top (shift 42)
    // and the one for S-box 7 at the bottom (shift 0).
    for (int i = 0; i < 8; ++i) chunk[i] = uint32_t(sub >> (42 - 6 * i)) & 63;
    // The even word holds the pieces for S-boxes 0, 2, 4 and 6 at bits 0, 24, 16 and 8, and the
    // odd word those for 1, 3, 5 and 7. F reads its inputs at the same places, so the two layouts
    // can only be changed together.
    ks.k[2 * round] = chunk[0] | (chunk[2] << 24) | (chunk[4] << 16) | (chunk[6] << 8);
    ks.k[2 * round + 1] = chunk[1] | (chunk[3] << 24) | (chunk[5] << 16) | (chunk[7] << 8);
  }
}

void clDesEngine::InitialPermutation(uint32_t& l, uint32_t& r) {
  SwapBits(l, r, 4, 0x0F0F0F0Fu);
  SwapBits(l, r, 16, 0x0000FFFFu);
  SwapBits(r, l, 2, 0x33333333u);
  SwapBits(r, l, 8, 0x00FF00FFu);
  SwapBits(l, r, 1, 0x55555555u);
}

void clDesEngine::FinalPermutation(uint32_t& l, uint32_t& r) {
  // Runs the five exchanges of InitialPermutation in reverse order. Each undoes itself, so the
  // whole sequence is the exact inverse.
  SwapBits(l, r, 1, 0x55555555u);
  SwapBits(r, l, 8, 0x00FF00FFu);
  SwapBits(r, l, 2, 0x33333333u);
  SwapBits(l, r, 16, 0x0000FFFFu);
  SwapBits(l, r, 4, 0x0F0F0F0Fu);
}

void clDesEngine::Rounds(uint32_t& left, uint32_t& right, const Schedule& ks, bool encrypt) {
  uint32_t l = left, r = right;
  const uint32_t* k = ks.k;
  if (encrypt) {
    // Each pass does two rounds with the halves changing roles, which saves swapping them after
    // every round.
    for (int i = 0; i < 32; i += 4) {
      l ^= F(r, k[i], k[i + 1]);
      r ^= F(l, k[i + 2], k[i + 3]);
    }
  } else {
    // Decryption is the same network with the round keys taken backwards. The pair inside a round
    // keeps its even, odd order: the first pass uses words 30 and 31, then 28 and 29, and the last
    // ends with words 0 and 1.
    for (int i = 30; i > 0; i -= 4) {
      l ^= F(r, k[i], k[i + 1]);
      r ^= F(l, k[i - 2], k[i - 1]);
    }
  }
  // The halves leave crossed, as DES requires before the final permutation. That crossing is also
  // what lets a second run with the reversed schedule undo the first, and what lets the triple
  // forms chain runs directly.
  left = r;
  right = l;
}

void clDesEngine::EncryptBlock(uint32_t& left, uint32_t& right, const Schedule& ks, bool encrypt) {
  InitialPermutation(left, right);
  Rounds(left, right, ks, encrypt);
  FinalPermutation(left, right);
}

void clDesEngine::Encrypt3(uint32_t& left, uint32_t& right, const Schedule& k1,
                           const Schedule& k2, const Schedule& k3) {
  // The permutations are needed only at the two ends, because a final permutation followed at once
  // by an initial one cancels out. With k1 equal to k2 the first two runs cancel and the result is
  // single DES under k3.
  InitialPermutation(left, right);
  Rounds(left, right, k1, true);
  Rounds(left, right, k2, false);
  Rounds(left, right, k3, true);
  FinalPermutation(left, right);
}

void clDesEngine::Decrypt3(uint32_t& left, uint32_t& right, const Schedule& k1,
                           const Schedule& k2, const Schedule& k3) {
  // Undoes Encrypt3 step by step, so both the key order and the direction of each run are
  // reversed.
  InitialPermutation(left, right);
  Rounds(left, right, k3, false);
  Rounds(left, right, k2, true);
  Rounds(left, right, k1, false);
  FinalPermutation(left, right);
}

uint64_t clDesEngine::CryptBlock(uint64_t block, const Schedule& ks, bool encrypt) {
  // The rounds work on numeric halves, with the left half in the upper 32 bits; the block is
  // converted on the way in and back on the way out.
  uint64_t be = cl_BlockToBe(block);
  uint32_t l = uint32_t(be >> 32), r = uint32_t(be);
  EncryptBlock(l, r, ks, encrypt);
  return cl_BeToBlock(Join(l, r));
}

namespace {

inline uint64_t Ede3Block(uint64_t block, const clDesEngine::Schedule& k1,
                          const clDesEngine::Schedule& k2, const clDesEngine::Schedule& k3,
                          bool encrypt) {
  uint64_t be = cl_BlockToBe(block);
  uint32_t l = uint32_t(be >> 32), r = uint32_t(be);
  if (encrypt) {
    clDesEngine::Encrypt3(l, r, k1, k2, k3);
  } else {
    clDesEngine::Decrypt3(l, r, k1, k2, k3);
  }
  return cl_BeToBlock(Join(l, r));
}

}  // namespace

// Handles exactly one block and takes no length; Run does the stepping.
void clDesEngine::Ecb(const uint8_t* in, uint8_t* out, const Schedule& ks, bool encrypt) {
  cl_Store64(out, CryptBlock(cl_Load64(in), ks, encrypt));
}

void clDesEngine::Ede3Ecb(const uint8_t* in, uint8_t* out, const Schedule& k1, const Schedule& k2,
                          const Schedule& k3, bool encrypt) {
  cl_Store64(out, Ede3Block(cl_Load64(in), k1, k2, k3, encrypt));
}

void clDesEngine::Cbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks,
                      uint8_t iv[8], bool encrypt) {
  cl_Cbc(in, out, len, iv, encrypt, [&](uint64_t b) { return CryptBlock(b, ks, true); },
         [&](uint64_t b) { return CryptBlock(b, ks, false); });
}

void clDesEngine::Pcbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks,
                       const uint8_t iv[8], bool encrypt) {
  // The chaining register is local and iv is const, so nothing carries over to the next call: two
  // calls on two halves of a message do not give the same result as one call on the whole.
  uint64_t reg = cl_Load64(iv);
  if (encrypt) {
    cl_EncryptBlocks(in, out, len, [&](uint64_t p) {
      uint64_t c = CryptBlock(p ^ reg, ks, true);
      // The register becomes plaintext XOR ciphertext in both directions, so the decrypting side
      // rebuilds the same sequence from the p it has just recovered.
      reg = p ^ c;
      return c;
    });
  } else {
    cl_DecryptBlocks(in, out, len, [&](uint64_t c) {
      uint64_t p = CryptBlock(c, ks, false) ^ reg;
      reg = p ^ c;
      return p;
    });
  }
}

void clDesEngine::Ede3Cbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& k1,
                          const Schedule& k2, const Schedule& k3, uint8_t iv[8], bool encrypt) {
  cl_Cbc(in, out, len, iv, encrypt, [&](uint64_t b) { return Ede3Block(b, k1, k2, k3, true); },
         [&](uint64_t b) { return Ede3Block(b, k1, k2, k3, false); });
}

void clDesEngine::Ede3Cbcm(const uint8_t* in, uint8_t* out, size_t len, const Schedule& k1,
                           const Schedule& k2, const Schedule& k3, uint8_t mask[8],
                           uint8_t prev[8], bool encrypt) {
  uint64_t m = cl_Load64(mask);
  uint64_t q = cl_Load64(prev);
  if (encrypt) {
    cl_EncryptBlocks(in, out, len, [&](uint64_t p) {
      // The mask is encrypted under k3 once per block before use. The decrypting branch also
      // encrypts it, because both sides must produce the same mask sequence; k3 never touches the
      // data itself.
      m = CryptBlock(m, k3, true);
      uint64_t t = CryptBlock(p ^ q, k1, true) ^ m;
      t = CryptBlock(t, k2, false) ^ m;
      // The outer steps both use k1, and the ciphertext is kept in q to be mixed into the next
      // plaintext block.
      return q = CryptBlock(t, k1, true);
    });
  } else {
    cl_DecryptBlocks(in, out, len, [&](uint64_t c) {
      m = CryptBlock(m, k3, true);
      uint64_t t = CryptBlock(c, k1, false) ^ m;
      t = CryptBlock(t, k2, true) ^ m;
      // Uses the previous ciphertext block still held in q; the new one may replace it only after
      // this line.
      uint64_t p = CryptBlock(t, k1, false) ^ q;
      q = c;
      return p;
    });
  }
  // Writing both values back lets the next call continue the chain. In clDes they are m_iv[0] and
  // m_iv[1], so after encrypting, both IVs must be set again before the same data can be
  // decrypted.
  cl_Store64(mask, m);
  cl_Store64(prev, q);
}

void clDesEngine::XCbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks,
                       uint8_t iv[8], const uint8_t inWhitening[8],
                       const uint8_t outWhitening[8], bool encrypt) {
  uint64_t w1 = cl_Load64(inWhitening);
  uint64_t w2 = cl_Load64(outWhitening);
  // Whitening wraps only the block function, inside the chaining. Decryption removes w2 first and
  // w1 last, the reverse of how they were applied.
  cl_Cbc(in, out, len, iv, encrypt, [&](uint64_t b) { return CryptBlock(b ^ w1, ks, true) ^ w2; },
         [&](uint64_t b) { return CryptBlock(b ^ w2, ks, false) ^ w1; });
}

// ------------------------------------------------------------------ object

namespace {

// How many key and IV slots must be filled before Run accepts a mode. The IV slots carry more than
// chaining values: CBCM keeps its mask and previous ciphertext there, and DESX its IV followed by
// the input and output whitening.
struct ModeNeeds {
  uint32_t keys;
  uint32_t ivs;
};

// Keys and IVs that modes 8 to 14 take.
constexpr ModeNeeds kModeNeeds[7] = {
    {3, 2},  // 8  triple DES CBCM
    {1, 0},  // 9  ECB
    {2, 0},  // 10 two-key triple DES ECB
    {3, 1},  // 11 triple DES CBC
    {1, 1},  // 12 CBC
    {1, 1},  // 13 PCBC
    {1, 3},  // 14 DESX CBC
};

// This range also bounds the index into kModeNeeds, so the mode constants must stay contiguous and
// in the table's order.
bool IsDesMode(uint32_t mode) { return mode >= CL_MODE_DES_EDE3_CBCM && mode <= CL_MODE_DESX_CBC; }

}  // namespace

clDes::clDes() : clCipher(CL_CLSID_DES) {}

clDes::~clDes() {
  // The schedules consist of key bits, so they are wiped along with the IVs before the memory is
  // given up.
  cl_WipeKeyMaterial(m_ks, sizeof(m_ks));
  cl_WipeKeyMaterial(m_iv, sizeof(m_iv));
}

fwResult clDes::SetMode(uint32_t mode) {
  // A refused mode changes nothing: the earlier mode, keys and IVs stay in use.
  if (!IsDesMode(mode)) return CL_E_INVALID_SELECTOR;
  const ModeNeeds& needs = kModeNeeds[mode - CL_MODE_DES_EDE3_CBCM];
  m_mode = mode;
  m_keysRequired = needs.keys;
  m_ivsRequired = needs.ivs;
  // Only the counts are reset, not the stored bytes, but Run refuses to work until the slots have
  // been filled again. Keys or IVs set before this call therefore do not count.
  m_keysSet = 0;
  m_ivsSet = 0;
  return CL_OK;
}

fwResult clDes::SetKey(const uint8_t* key, uint32_t length, uint32_t which) {
  if (!key || length == 0) return CL_E_MISSING_ARGUMENT;
  // The schedule takes exactly 8 bytes: a shorter key would be read past its
  // end, a longer one would be cut without notice.
  if (length != kKeySize) return CL_E_MISSING_ARGUMENT;
  uint32_t slot;
  // Selector 0 starts over at the first slot and selector 1 appends. Three keys are loaded as 0,
  // 1, 1; using 0 again later drops the count to 1, so the other keys must be appended again too.
  if (which == 0) {
    slot = 0;
  } else if (which == 1) {
    // Without this stop an append to a full set would go past the slots the mode uses.
    if (m_keysSet == m_keysRequired) return CL_E_TOO_MANY_PARAMETERS;
    slot = m_keysSet;
  } else {
    return CL_E_INVALID_SELECTOR;
  }
  clDesEngine::SetKey(key, m_ks[slot]);
  m_keysSet = slot + 1;
  return CL_OK;
}

fwResult clDes::SetIv(const uint8_t* iv, uint32_t which) {
  if (!iv) return CL_E_MISSING_ARGUMENT;
  // The ECB modes take no IV, so even selector 0 is refused for them.
  if (m_ivsRequired == 0) return CL_E_TOO_MANY_PARAMETERS;
  uint32_t slot;
  if (which == 0) {
    slot = 0;
  } else if (which == 1) {
    if (m_ivsSet == m_ivsRequired) return CL_E_TOO_MANY_PARAMETERS;
    slot = m_ivsSet;
  } else {
    return CL_E_INVALID_SELECTOR;
  }
  // No length is passed in, so the caller must supply at least 8 readable bytes. The slots fill in
  // the order of the calls, which fixes what each value is used for.
  std::memcpy(m_iv[slot], iv, 8);
  m_ivsSet = slot + 1;
  return CL_OK;
}

fwResult clDes::Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) {
  return Run(input, length, output, true);
}

fwResult clDes::Decrypt(const uint8_t* input, uint32_t length, uint8_t* output) {
  return Run(input, length, output, false);
}

fwResult clDes::Run(const uint8_t* in, uint32_t length, uint8_t* out, bool encrypt) {
  if (!in || !out || length == 0) return CL_E_MISSING_ARGUMENT;
  // The counts must match exactly; a triple mode with two of its three keys is not ready.
  if (m_ivsSet != m_ivsRequired || m_keysSet != m_keysRequired) return CL_E_NOT_READY;
  switch (m_mode) {
    case CL_MODE_DES_EDE3_CBCM:
      clDesEngine::Ede3Cbcm(in, out, length, m_ks[0], m_ks[1], m_ks[2], m_iv[0], m_iv[1], encrypt);
      return CL_OK;
    case CL_MODE_DES_ECB:
    case CL_MODE_DES_EDE2_ECB:
      // Every block of a whole number of blocks; a part block is refused.
      if (length % 8) return CL_FAIL;
      // The length was checked before the loop, so a refused input such as 20 bytes leaves the
      // output untouched.
      for (uint32_t at = 0; at < length; at += 8) {
        if (m_mode == CL_MODE_DES_ECB) {
          clDesEngine::Ecb(in + at, out + at, m_ks[0], encrypt);
        } else {
          // The two-key form passes the first schedule again as the third key.
          clDesEngine::Ede3Ecb(in + at, out + at, m_ks[0], m_ks[1], m_ks[0], encrypt);
        }
      }
      return CL_OK;
    case CL_MODE_DES_EDE3_CBC:
      clDesEngine::Ede3Cbc(in, out, length, m_ks[0], m_ks[1], m_ks[2], m_iv[0], encrypt);
      return CL_OK;
    case CL_MODE_DES_CBC:
      clDesEngine::Cbc(in, out, length, m_ks[0], m_iv[0], encrypt);
      return CL_OK;
    case CL_MODE_DES_PCBC:
      clDesEngine::Pcbc(in, out, length, m_ks[0], m_iv[0], encrypt);
      return CL_OK;
    case CL_MODE_DESX_CBC:
      clDesEngine::XCbc(in, out, length, m_ks[0], m_iv[0], m_iv[1], m_iv[2], encrypt);
      return CL_OK;
    default:
      // SetMode stores only the modes handled above, so this is reached only when m_mode was not
      // set through it.
      return CL_E_INVALID_SELECTOR;
  }
}
