/*
 * RC2 as static engine functions over a Schedule, and a cipher object that owns one schedule and
 * lends it to them. SetKey stretches the key to 128 bytes, narrows it to the effective bits and
 * packs it into 64 words. Encryption uses these words from first to last and decryption from last
 * to first, so both directions share one schedule. The object marks itself keyed once the engine
 * has filled the schedule; ECB and CBC runs only read it.
 */
#include "crypto/clRc2.h"

#include <bit>
#include <cstring>

#include "crypto/clCipherChain.h"
#include "framework/ids/clClassIds.h"

namespace {

// PITABLE: a permutation of the byte values derived from the digits of pi.
constexpr uint8_t kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

// Evaluated while compiling: 256 entries without a repeat must cover every byte value, so a
// mistyped entry that doubles another stops the build.
constexpr bool IsPermutation() {
  bool seen[256] = {};
  for (uint8_t v : kPiTable) {
    if (seen[v]) return false;
    seen[v] = true;
  }
  return true;
}
static_assert(IsPermutation());

}  // namespace

// ------------------------------------------------------------------ engine

void clRc2Engine::SetKey(Schedule& ks, uint32_t length, const uint8_t* key,
                         uint32_t effectiveBits) {
  // With a length of 0 the expansion below would begin by reading l[-1].
  if (!key || length == 0) return;
  if (effectiveBits == 0 || effectiveBits > kMaxEffectiveBits) effectiveBits = kMaxEffectiveBits;
  uint8_t l[128];
  uint32_t t = length < kMaxKeyBytes ? length : kMaxKeyBytes;
  std::memcpy(l, key, t);
  // Each new byte is looked up from the sum, modulo 256, of the byte before it and the one t
  // places back: a 5-byte key gives l[5] from l[4] + l[0].
  for (uint32_t i = t; i < 128; ++i) l[i] = kPiTable[uint8_t(l[i - 1] + l[i - t])];
  uint32_t t8 = (effectiveBits + 7) / 8;
  // Mask for the top byte of the effective key: 63 bits give t8 = 8 and 0xFF >> 1 = 0x7F, whole
  // bytes give 0xFF.
  uint8_t tm = uint8_t(0xFFu >> (8 * t8 - effectiveBits));
  l[128 - t8] = kPiTable[l[128 - t8] & tm];
  // The bytes below are rebuilt from the last t8 alone, so no more than the effective bits reach
  // the schedule. With t8 = 8 this starts at l[119], from l[120] ^ l[127]; with t8 = 128 it starts
  // at -1 and does nothing, hence the signed i.
  for (int i = 127 - int(t8); i >= 0; --i) l[i] = kPiTable[l[i + 1] ^ l[i + t8]];
  for (int i = 0; i < 64; ++i) ks.k[i] = uint16_t(l[2 * i] | (l[2 * i + 1] << 8));
  cl_WipeKeyMaterial(l, sizeof(l));
}

uint64_t clRc2Engine::EncryptBlock(uint64_t block, const Schedule& ks) {
  uint64_t le = cl_BlockToLe(block);
  uint16_t r0 = uint16_t(le), r1 = uint16_t(le >> 16), r2 = uint16_t(le >> 32),
           r3 = uint16_t(le >> 48);
  const uint16_t* k = ks.k;
  int j = 0;
  // The bits of one word choose between two others: where r3 has a 1 the bit of r2 is added,
  // elsewhere that of r1. The sum is cut to 16 bits before it is rotated, and each line uses the
  // words already changed above it.
  auto mixRound = [&] {
    r0 = std::rotl(uint16_t(r0 + k[j] + (r3 & r2) + (~r3 & r1)), 1);
    r1 = std::rotl(uint16_t(r1 + k[j + 1] + (r0 & r3) + (~r0 & r2)), 2);
    r2 = std::rotl(uint16_t(r2 + k[j + 2] + (r1 & r0) + (~r1 & r3)), 3);
    r3 = std::rotl(uint16_t(r3 + k[j + 3] + (r2 & r1) + (~r2 & r0)), 5);
    j += 4;
  };
  // The low six bits of the neighbouring word index the 64 schedule words: r3 = 0x1234 picks
  // k[52].
  auto mashRound = [&] {
    r0 = uint16_t(r0 + k[r3 & 63]);
    r1 = uint16_t(r1 + k[r0 & 63]);
    r2 = uint16_t(r2 + k[r1 & 63]);
    r3 = uint16_t(r3 + k[r2 & 63]);
  };
  // The 16 mixing rounds take four words each and so use k[0] to k[63] once; mashing does not move
  // j.
  for (int i = 0; i < 5; ++i) mixRound();
  mashRound();
  for (int i = 0; i < 6; ++i) mixRound();
  mashRound();
  for (int i = 0; i < 5; ++i) mixRound();
  return cl_LeToBlock(uint64_t(r0) | (uint64_t(r1) << 16) | (uint64_t(r2) << 32) |
                      (uint64_t(r3) << 48));
}

uint64_t clRc2Engine::DecryptBlock(uint64_t block, const Schedule& ks) {
  uint64_t le = cl_BlockToLe(block);
  uint16_t r0 = uint16_t(le), r1 = uint16_t(le >> 16), r2 = uint16_t(le >> 32),
           r3 = uint16_t(le >> 48);
  const uint16_t* k = ks.k;
  int j = 63;
  // Undoes a mixing round backwards: r3 was changed last, from the new r0, r1 and r2, so it is
  // restored first, rotated back before the subtraction.
  auto mixRound = [&] {
    r3 = uint16_t(std::rotr(r3, 5) - k[j] - (r2 & r1) - (~r2 & r0));
    r2 = uint16_t(std::rotr(r2, 3) - k[j - 1] - (r1 & r0) - (~r1 & r3));
    r1 = uint16_t(std::rotr(r1, 2) - k[j - 2] - (r0 & r3) - (~r0 & r2));
    r0 = uint16_t(std::rotr(r0, 1) - k[j - 3] - (r3 & r2) - (~r3 & r1));
    j -= 4;
  };
  auto mashRound = [&] {
    r3 = uint16_t(r3 - k[r2 & 63]);
    r2 = uint16_t(r2 - k[r1 & 63]);
    r1 = uint16_t(r1 - k[r0 & 63]);
    r0 = uint16_t(r0 - k[r3 & 63]);
  };
  for (int i = 0; i < 5; ++i) mixRound();
  mashRound();
  for (int i = 0; i < 6; ++i) mixRound();
  mashRound();
  for (int i = 0; i < 5; ++i) mixRound();
  return cl_LeToBlock(uint64_t(r0) | (uint64_t(r1) << 16) | (uint64_t(r2) << 32) |
                      (uint64_t(r3) << 48));
}

void clRc2Engine::Ecb(const uint8_t* in, uint8_t* out, const Schedule& ks, bool encrypt) {
  uint64_t b = cl_Load64(in);
  cl_Store64(out, encrypt ? EncryptBlock(b, ks) : DecryptBlock(b, ks));
}

void clRc2Engine::Cbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks,
                      uint8_t iv[8], bool encrypt) {
  cl_Cbc(in, out, len, iv, encrypt, [&](uint64_t b) { return EncryptBlock(b, ks); },
         [&](uint64_t b) { return DecryptBlock(b, ks); });
}

// ------------------------------------------------------------------ object

clRc2::clRc2() : clCipherBlock(CL_CLSID_RC2, CL_MODE_RC2_CBC, CL_E_MISSING_ARGUMENT) {}

clRc2::~clRc2() { cl_WipeKeyMaterial(&m_ks, sizeof(m_ks)); }

fwResult clRc2::SetKey(const uint8_t* key, uint32_t length, uint32_t /*which*/) {
  // Refused here because the engine returns silently on an empty key, and MarkKeyed would then
  // follow without a new schedule.
  if (!key || length == 0) return CL_E_MISSING_ARGUMENT;
  clRc2Engine::SetKey(m_ks, length, key);
  MarkKeyed();
  return CL_OK;
}

clCipherBlock::Chaining clRc2::ChainingOf(uint32_t mode) const {
  if (mode == CL_MODE_RC2_ECB) return Chaining::kEcb;
  if (mode == CL_MODE_RC2_CBC) return Chaining::kCbc;
  return Chaining::kNone;
}

void clRc2::RunEcb(const uint8_t* input, uint8_t* output, bool encrypt) {
  clRc2Engine::Ecb(input, output, m_ks, encrypt);
}

void clRc2::RunCbc(const uint8_t* input, uint32_t length, uint8_t* output, uint8_t iv[8],
                   bool encrypt) {
  clRc2Engine::Cbc(input, output, length, m_ks, iv, encrypt);
}
