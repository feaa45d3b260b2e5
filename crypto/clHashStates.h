// Running states of the five digest algorithms: MD4 (RFC 1320), MD5
// (RFC 1321), SHA-0 (FIPS 180, 1993), SHA-1 and SHA-256 (FIPS 180-2).
//
// Each state is a plain record its users embed by value (the digest objects,
// and code that needs a bare SHA-1 such as RSA OAEP). Update adds bytes,
// Final pads and writes the digest. Final leaves the chaining values and the
// bit count at their final values: a further Update continues from there and
// a further Final pads again; Reset starts a new message.
//
// One state template serves all five: the buffering of the partial block,
// the bit count and the padding are written once (clHashCore.h); each
// algorithm gives its chaining size, byte order, initial values and
// compression function. The states of MD4, MD5, SHA-0 and SHA-1 keep the
// partial block already assembled into 32-bit words in the algorithm's byte
// order (MD4/MD5: byte 4k+j in bits 8j..8j+7 of word k; SHA-0/SHA-1: bits
// 24-8j..31-8j); the unfilled bytes of a partial word are zero. SHA-256
// keeps its block as bytes and clears it whenever it has been compressed.
// Whole blocks are compressed straight from the caller's buffer; SHA-1 and
// SHA-256 use the processor's SHA instructions when it has them
// (clShaExtensions.h), the portable compression otherwise. Nothing here
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct clMd4Algorithm {
  static constexpr int kChainingWords = 4;
  static constexpr int kDigestSize = 16;
  static constexpr bool kBigEndian = false;
  static constexpr bool kBlockAsWords = true;
  static constexpr uint32_t kInitial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  static void Compress(uint32_t* chaining, uint32_t* x);
};

struct clMd5Algorithm {
  static constexpr int kChainingWords = 4;
  static constexpr int kDigestSize = 16;
  static constexpr bool kBigEndian = false;
  static constexpr bool kBlockAsWords = true;
  static constexpr uint32_t kInitial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  static void Compress(uint32_t* chaining, uint32_t* x);
};

// SHA-1 when kRotate, else SHA-0 (the message schedule without the one-bit
// rotation).
template <bool kRotate>
struct clSha160Algorithm {
  static constexpr int kChainingWords = 5;
  static constexpr int kDigestSize = 20;
  static constexpr bool kBigEndian = true;
  static constexpr bool kBlockAsWords = true;
  static constexpr uint32_t kInitial[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
  static void Compress(uint32_t* chaining, uint32_t* x);
  // Whole blocks on the processor's SHA instructions (SHA-1 only); false
  // when they are not in use, nothing done.
  static bool CompressWordsFast(uint32_t* chaining, const uint32_t* words, size_t blocks);
  static bool CompressBytesFast(uint32_t* chaining, const uint8_t* bytes, size_t blocks);
};

struct clSha256Algorithm {
  static constexpr int kChainingWords = 8;
  static constexpr int kDigestSize = 32;
  static constexpr bool kBigEndian = true;
  static constexpr bool kBlockAsWords = false;
  static constexpr uint32_t kInitial[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                           0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  // The 64 round constants (FIPS 180-2, 4.2.2).
  static constexpr uint32_t kRound[64] = {
      0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
      0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,  // not a result word
      0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
      0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
      0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
      0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
      0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
      0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};
  // x: the 16 message words of the block; used as the schedule's ring.
  static void Compress(uint32_t* chaining, uint32_t* x);
  // Whole blocks on the processor's SHA instructions; false when they are
  // not in use, nothing done.
  static bool CompressBytesFast(uint32_t* chaining, const uint8_t* bytes, size_t blocks);
};

template <class Algorithm>
struct clHashState {
  static constexpr int kDigestSize = Algorithm::kDigestSize;
  static constexpr int kBlockSize = 64;
  // A word of the partial block, or a byte of it.
  using BlockUnit = std::conditional_t<Algorithm::kBlockAsWords, uint32_t, uint8_t>;

  uint32_t chaining[Algorithm::kChainingWords];
  uint32_t bitCountLow;   // message length in bits, low word
  uint32_t bitCountHigh;  // message length in bits, high word
  BlockUnit block[kBlockSize / sizeof(BlockUnit)];  // partial block
  int32_t blockUsed;      // bytes held in block (0 to 63)

  clHashState() { Reset(); }
  clHashState(const clHashState&) = default;
  clHashState& operator=(const clHashState&) = default;
  virtual ~clHashState() = default;

  // Initial chaining values, counts 0, empty block.
  void Reset();
  // Adds bytes. Returns 1; 0 (nothing changed) for a null pointer or a
  // negative length. A length of 0 changes nothing.
  int Update(const void* data, int32_t length);
  // Adds any number of bytes (no 32-bit limit); data may be null only when
  // length is 0.
  void UpdateLarge(const void* data, size_t length);
  // Pads, compresses and writes kDigestSize bytes. Returns 1; 0 (nothing
  // changed) for a null output.
  int Final(uint8_t* out);

  // Compress whole blocks: already assembled into words as in block (the
  // word-assembled states only), or read from bytes in the algorithm's byte
  // order.
  void ProcessWords(const uint32_t* words, size_t blocks)
    requires Algorithm::kBlockAsWords;
  void ProcessBytes(const uint8_t* bytes, size_t blocks);

 private:
  // Writes n bytes into block from byte position pos (pos + n <= 64).
  void PutBytes(int pos, const uint8_t* p, size_t n);
  // Clears the bytes of block from position from up to (not including) to.
  void ClearBytes(int from, int to);
  // Compresses the full block held in block.
  void CompressBlock();
};

using clMd4State = clHashState<clMd4Algorithm>;
using clMd5State = clHashState<clMd5Algorithm>;
using clSha0State = clHashState<clSha160Algorithm<false>>;
using clSha1State = clHashState<clSha160Algorithm<true>>;
using clSha256State = clHashState<clSha256Algorithm>;

extern template struct clHashState<clMd4Algorithm>;
extern template struct clHashState<clMd5Algorithm>;
extern template struct clHashState<clSha160Algorithm<false>>;
extern template struct clHashState<clSha160Algorithm<true>>;
extern template struct clHashState<clSha256Algorithm>;
