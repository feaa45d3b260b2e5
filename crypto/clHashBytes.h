// Byte-order helpers of the digest code: words are always assembled from
// bytes in an explicit order, whatever the host's order and the alignment.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t cl_ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }

inline uint32_t cl_LoadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = cl_ByteSwap32(v);
  return v;
}

inline uint32_t cl_LoadBE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = cl_ByteSwap32(v);
  return v;
}

inline void cl_StoreLE32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = cl_ByteSwap32(v);
  std::memcpy(p, &v, 4);
}

inline void cl_StoreBE32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = cl_ByteSwap32(v);
  std::memcpy(p, &v, 4);
}

// Adds a byte count to a message bit count kept as two 32-bit words.
inline void cl_AddBitCount(uint32_t& low, uint32_t& high, size_t bytes) {
  const uint32_t add = static_cast<uint32_t>(bytes << 3);
  const uint32_t before = low;
  low += add;
  if (low < before) ++high;
  high += static_cast<uint32_t>(static_cast<uint64_t>(bytes) >> 29);
}
