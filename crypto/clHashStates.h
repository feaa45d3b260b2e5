// Running states of the five digest algorithms: MD4 (RFC 1320), MD5
// (RFC 1321), SHA-0 (FIPS 180, 1993), SHA-1 and SHA-256 (FIPS 180-2).
//
// Each state is a plain record its users embed by value (the digest objects,
// and code that needs a bare SHA-1 such as RSA OAEP). Update adds bytes,
// Final pads and writes the digest. Final leaves the chaining values and the
// bit count at their final values: a further Update continues from there and
// a further Final pads again; Reset starts a new message.
//
// The states of MD4, MD5, SHA-0 and SHA-1 keep the partial block already
// assembled into 32-bit words in the algorithm's byte order (MD4/MD5: byte
// 4k+j in bits 8j..8j+7 of word k; SHA-0/SHA-1: bits 24-8j..31-8j); the
// unfilled bytes of a partial word are zero. SHA-256 keeps its block as bytes.
// Whole blocks are compressed straight from the caller's buffer. Nothing here
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>

struct clMd4Algorithm {
  static constexpr int kChainingWords = 4;
  static constexpr int kDigestSize = 16;
  static constexpr bool kBigEndian = false;
  static constexpr uint32_t kInitial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  static void Compress(uint32_t* chaining, uint32_t* x);
};

struct clMd5Algorithm {
  static constexpr int kChainingWords = 4;
  static constexpr int kDigestSize = 16;
  static constexpr bool kBigEndian = false;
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
  static constexpr uint32_t kInitial[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
  static void Compress(uint32_t* chaining, uint32_t* x);
};

template <class Algorithm>
struct clWordHashState {
  static constexpr int kDigestSize = Algorithm::kDigestSize;
  static constexpr int kBlockSize = 64;

  uint32_t chaining[Algorithm::kChainingWords];
  uint32_t bitCountLow;   // message length in bits, low word
  uint32_t bitCountHigh;  // message length in bits, high word
  uint32_t block[16];     // partial block, assembled into words
  int32_t blockUsed;      // bytes held in block (0 to 63)

  clWordHashState() { Reset(); }
  clWordHashState(const clWordHashState&) = default;
  clWordHashState& operator=(const clWordHashState&) = default;
  virtual ~clWordHashState() = default;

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

  // Compress whole blocks: already assembled into words as in block, or
  // read from bytes in the algorithm's byte order.
  void ProcessWords(const uint32_t* words, size_t blocks);
  void ProcessBytes(const uint8_t* bytes, size_t blocks);
};

using clMd4State = clWordHashState<clMd4Algorithm>;
using clMd5State = clWordHashState<clMd5Algorithm>;
using clSha0State = clWordHashState<clSha160Algorithm<false>>;
using clSha1State = clWordHashState<clSha160Algorithm<true>>;

struct clSha256State {
  static constexpr int kDigestSize = 32;
  static constexpr int kBlockSize = 64;

  uint32_t chaining[8];   // H0-H7
  uint32_t bitCountLow;
  uint32_t bitCountHigh;
  uint8_t block[64];      // partial block, as bytes
  int32_t blockUsed;

  clSha256State() { Reset(); }
  clSha256State(const clSha256State&) = default;
  clSha256State& operator=(const clSha256State&) = default;
  virtual ~clSha256State() = default;

  void Reset();
  int Update(const void* data, int32_t length);
  void UpdateLarge(const void* data, size_t length);
  int Final(uint8_t* out);
  void ProcessBytes(const uint8_t* bytes, size_t blocks);
};

extern template struct clWordHashState<clMd4Algorithm>;
extern template struct clWordHashState<clMd5Algorithm>;
extern template struct clWordHashState<clSha160Algorithm<false>>;
extern template struct clWordHashState<clSha160Algorithm<true>>;
