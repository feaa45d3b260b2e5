// Update and Final of the digest states, shared by MD4, MD5, SHA-0, SHA-1 and
// SHA-256. Included by the file of each algorithm, which defines its
// compression function and instantiates the state there.
#pragma once

#include <cstring>

#include "crypto/clHashBytes.h"
#include "crypto/clHashStates.h"

namespace cl_hash_detail {

template <bool kBigEndian>
constexpr int ByteShift(int pos) {
  return kBigEndian ? 24 - 8 * (pos & 3) : 8 * (pos & 3);
}

template <bool kBigEndian>
inline uint32_t LoadWord(const uint8_t* p) {
  return kBigEndian ? cl_LoadBE32(p) : cl_LoadLE32(p);
}

template <bool kBigEndian>
inline void StoreWord(uint8_t* p, uint32_t v) {
  if constexpr (kBigEndian) {
    cl_StoreBE32(p, v);
  } else {
    cl_StoreLE32(p, v);
  }
}

// Writes n bytes into the word block from byte position pos (pos + n <= 64).
// Bytes already held before pos are kept; a word begun here is cleared first
// so that its unfilled bytes read as zero.
template <bool kBigEndian>
inline void PutBytes(uint32_t* block, int pos, const uint8_t* p, size_t n) {
  while (n != 0 && (pos & 3) != 0) {
    block[pos >> 2] |= uint32_t(*p++) << ByteShift<kBigEndian>(pos);
    ++pos;
    --n;
  }
  while (n >= 4) {
    block[pos >> 2] = LoadWord<kBigEndian>(p);
    pos += 4;
    p += 4;
    n -= 4;
  }
  if (n != 0) {
    uint32_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint32_t(p[i]) << ByteShift<kBigEndian>(pos + int(i));
    block[pos >> 2] = w;
  }
}

}  // namespace cl_hash_detail

template <class A>
void clHashState<A>::PutBytes(int pos, const uint8_t* p, size_t n) {
  if constexpr (A::kBlockAsWords) {
    cl_hash_detail::PutBytes<A::kBigEndian>(block, pos, p, n);
  } else {
    std::memcpy(block + pos, p, n);
  }
}

template <class A>
void clHashState<A>::ClearBytes(int from, int to) {
  if constexpr (A::kBlockAsWords) {
    // The bytes after the last one held in a word are zero already, so the
    // clearing starts at the next whole word.
    for (int i = (from + 3) >> 2; i < (to >> 2); ++i) block[i] = 0;
  } else {
    std::memset(block + from, 0, size_t(to - from));
  }
}

template <class A>
void clHashState<A>::CompressBlock() {
  if constexpr (A::kBlockAsWords) {
    ProcessWords(block, 1);
  } else {
    ProcessBytes(block, 1);
    std::memset(block, 0, sizeof block);
  }
}

template <class A>
void clHashState<A>::Reset() {
  for (int i = 0; i < A::kChainingWords; ++i) chaining[i] = A::kInitial[i];
  bitCountLow = 0;
  bitCountHigh = 0;
  std::memset(block, 0, sizeof block);
  blockUsed = 0;
}

template <class A>
void clHashState<A>::ProcessWords(const uint32_t* words, size_t blocks)
  requires A::kBlockAsWords
{
  if constexpr (requires { A::CompressWordsFast(chaining, words, blocks); }) {
    if (A::CompressWordsFast(chaining, words, blocks)) return;
  }
  uint32_t x[16];
  for (; blocks != 0; --blocks, words += 16) {
    std::memcpy(x, words, sizeof x);
    A::Compress(chaining, x);
  }
}

template <class A>
void clHashState<A>::ProcessBytes(const uint8_t* bytes, size_t blocks) {
  if constexpr (requires { A::CompressBytesFast(chaining, bytes, blocks); }) {
    if (A::CompressBytesFast(chaining, bytes, blocks)) return;
  }
  uint32_t x[16];
  for (; blocks != 0; --blocks, bytes += 64) {
    for (int i = 0; i < 16; ++i) x[i] = cl_hash_detail::LoadWord<A::kBigEndian>(bytes + 4 * i);
    A::Compress(chaining, x);
  }
}

template <class A>
int clHashState<A>::Update(const void* data, int32_t length) {
  if (data == nullptr || length < 0) return 0;
  UpdateLarge(data, static_cast<size_t>(length));
  return 1;
}

template <class A>
void clHashState<A>::UpdateLarge(const void* data, size_t length) {
  if (length == 0 || data == nullptr) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  cl_AddBitCount(bitCountLow, bitCountHigh, length);
  if (blockUsed > 0) {
    const size_t room = size_t(kBlockSize - blockUsed);
    if (length < room) {
      PutBytes(blockUsed, p, length);
      blockUsed += int32_t(length);
      return;
    }
    PutBytes(blockUsed, p, room);
    CompressBlock();
    blockUsed = 0;
    p += room;
    length -= room;
  }
  const size_t blocks = length / kBlockSize;
  if (blocks != 0) {
    ProcessBytes(p, blocks);
    p += blocks * kBlockSize;
    length -= blocks * kBlockSize;
  }
  if (length != 0) PutBytes(0, p, length);
  blockUsed = int32_t(length);
}

template <class A>
int clHashState<A>::Final(uint8_t* out) {
  if (out == nullptr) return 0;
  const uint8_t pad = 0x80;
  int used = blockUsed;
  PutBytes(used++, &pad, 1);
  if (used > kBlockSize - 8) {
    // No room left for the length: it goes into a block of its own.
    ClearBytes(used, kBlockSize);
    CompressBlock();
    used = 0;
  }
  ClearBytes(used, kBlockSize - 8);
  // The 64-bit bit count in the algorithm's byte order.
  uint8_t count[8];
  if constexpr (A::kBigEndian) {
    cl_StoreBE32(count, bitCountHigh);
    cl_StoreBE32(count + 4, bitCountLow);
  } else {
    cl_StoreLE32(count, bitCountLow);
    cl_StoreLE32(count + 4, bitCountHigh);
  }
  PutBytes(kBlockSize - 8, count, 8);
  CompressBlock();
  for (int i = 0; i < A::kChainingWords; ++i) cl_hash_detail::StoreWord<A::kBigEndian>(out + 4 * i, chaining[i]);
  blockUsed = 0;
  return 1;
}
