// Block walking shared by the 64-bit block ciphers. A block travels as a
// uint64_t holding its 8 bytes in memory order, so chaining (exclusive or,
// copies) needs no byte-order work; each cipher turns it into its own words.
//
// Encryption takes a final partial block as its bytes followed by zeros and
// writes it whole. Decryption reads the final block whole and writes only the
// bytes asked for. Each block is read before its result is written, so input
// and output may be the same area.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint64_t cl_Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void cl_Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

inline uint64_t cl_LoadPartial64(const uint8_t* p, size_t n) {
  uint8_t b[8] = {};
  std::memcpy(b, p, n);
  return cl_Load64(b);
}

inline void cl_StorePartial64(uint8_t* p, uint64_t v, size_t n) {
  uint8_t b[8];
  cl_Store64(b, v);
  std::memcpy(p, b, n);
}

// Memory-order block <-> the block read as one big- or little-endian number.
inline uint64_t cl_BlockToBe(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}
inline uint64_t cl_BeToBlock(uint64_t v) { return cl_BlockToBe(v); }
inline uint64_t cl_BlockToLe(uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(v);
  return v;
}
inline uint64_t cl_LeToBlock(uint64_t v) { return cl_BlockToLe(v); }

// f(plain block) -> cipher block, called once per block in order.
template <class F>
inline void cl_EncryptBlocks(const uint8_t* in, uint8_t* out, size_t len, F&& f) {
  for (; len >= 8; len -= 8, in += 8, out += 8) cl_Store64(out, f(cl_Load64(in)));
  if (len) cl_Store64(out, f(cl_LoadPartial64(in, len)));
}

// f(cipher block) -> plain block, called once per block in order.
template <class F>
inline void cl_DecryptBlocks(const uint8_t* in, uint8_t* out, size_t len, F&& f) {
  for (; len >= 8; len -= 8, in += 8, out += 8) cl_Store64(out, f(cl_Load64(in)));
  if (len) cl_StorePartial64(out, f(cl_Load64(in)), len);
}

// Standard CBC over a block function; iv is updated to the last ciphertext
// block so that the next call continues the chain.
template <class E>
inline void cl_CbcEncrypt(const uint8_t* in, uint8_t* out, size_t len, uint8_t iv[8], E&& enc) {
  uint64_t q = cl_Load64(iv);
  cl_EncryptBlocks(in, out, len, [&](uint64_t p) { return q = enc(p ^ q); });
  cl_Store64(iv, q);
}

template <class D>
inline void cl_CbcDecrypt(const uint8_t* in, uint8_t* out, size_t len, uint8_t iv[8], D&& dec) {
  uint64_t q = cl_Load64(iv);
  cl_DecryptBlocks(in, out, len, [&](uint64_t c) {
    uint64_t p = dec(c) ^ q;
    q = c;
    return p;
  });
  cl_Store64(iv, q);
}

// CBC in the direction asked, over the cipher's two block functions.
template <class E, class D>
inline void cl_Cbc(const uint8_t* in, uint8_t* out, size_t len, uint8_t iv[8], bool encrypt, E&& enc, D&& dec) {
  if (encrypt) {
    cl_CbcEncrypt(in, out, len, iv, enc);
  } else {
    cl_CbcDecrypt(in, out, len, iv, dec);
  }
}
