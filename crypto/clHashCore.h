// Update and Final of the word-assembled digest states, shared by MD4, MD5,
// SHA-0 and SHA-1. Included by the file of each algorithm, which defines its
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
void clWordHashState<A>::Reset() {
  for (int i = 0; i < A::kChainingWords; ++i) chaining[i] = A::kInitial[i];
  bitCountLow = 0;
  bitCountHigh = 0;
  std::memset(block, 0, sizeof block);
  blockUsed = 0;
}

template <class A>
void clWordHashState<A>::ProcessWords(const uint32_t* words, size_t blocks) {
  uint32_t x[16];
  for (; blocks != 0; --blocks, words += 16) {
    std::memcpy(x, words, sizeof x);
    A::Compress(chaining, x);
  }
}

template <class A>
void clWordHashState<A>::ProcessBytes(const uint8_t* bytes, size_t blocks) {
  uint32_t x[16];
  for (; blocks != 0; --blocks, bytes += 64) {
    for (int i = 0; i < 16; ++i) x[i] = cl_hash_detail::LoadWord<A::kBigEndian>(bytes + 4 * i);
    A::Compress(chaining, x);
  }
}

template <class A>
int clWordHashState<A>::Update(const void* data, int32_t length) {
  if (data == nullptr || length < 0) return 0;
  UpdateLarge(data, static_cast<size_t>(length));
  return 1;
}

template <class A>
void clWordHashState<A>::UpdateLarge(const void* data, size_t length) {
  if (length == 0 || data == nullptr) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  cl_AddBitCount(bitCountLow, bitCountHigh, length);
  if (blockUsed > 0) {
    const size_t room = size_t(64 - blockUsed);
    if (length < room) {
      cl_hash_detail::PutBytes<A::kBigEndian>(block, blockUsed, p, length);
      blockUsed += int32_t(length);
      return;
    }
    cl_hash_detail::PutBytes<A::kBigEndian>(block, blockUsed, p, room);
    ProcessWords(block, 1);
    blockUsed = 0;
    p += room;
    length -= room;
  }
  const size_t blocks = length / 64;
  if (blocks != 0) {
    ProcessBytes(p, blocks);
    p += blocks * 64;
    length -= blocks * 64;
  }
  if (length != 0) cl_hash_detail::PutBytes<A::kBigEndian>(block, 0, p, length);
  blockUsed = int32_t(length);
}

template <class A>
int clWordHashState<A>::Final(uint8_t* out) {
  if (out == nullptr) return 0;
  const uint8_t pad = 0x80;
  const int used = blockUsed;
  cl_hash_detail::PutBytes<A::kBigEndian>(block, used, &pad, 1);
  int next = (used >> 2) + 1;  // first word after the one holding the 0x80
  if (used >= 56) {
    for (int i = next; i < 16; ++i) block[i] = 0;
    ProcessWords(block, 1);
    next = 0;
  }
  for (int i = next; i < 14; ++i) block[i] = 0;
  if constexpr (A::kBigEndian) {
    block[14] = bitCountHigh;
    block[15] = bitCountLow;
  } else {
    block[14] = bitCountLow;
    block[15] = bitCountHigh;
  }
  ProcessWords(block, 1);
  for (int i = 0; i < A::kChainingWords; ++i) {
    if constexpr (A::kBigEndian) {
      cl_StoreBE32(out + 4 * i, chaining[i]);
    } else {
      cl_StoreLE32(out + 4 * i, chaining[i]);
    }
  }
  blockUsed = 0;
  return 1;
}
