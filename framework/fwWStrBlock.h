// The UTF-16 string block (framework/fwWString.h builds the string on it).
// Blocks cross into the outside core engine, which hands texts back as
// blocks the library releases, so the layout and the functions that lay one
// out and read it are defined here, header-only.
//
// Block: a 32-bit header (bits 0-23 the length in UTF-16 units, bits 24-31
// the reference count), the units, and one 0 unit; (length + 3) * 2 bytes
// from the engine allocator. Lengths count UTF-16 units and are limited to
// 0xFFFFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct fwWStrBlock {
  uint32_t header;
  // The units follow the header.
  char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
  const char16_t* Units() const { return reinterpret_cast<const char16_t*>(this + 1); }
};

inline constexpr uint32_t fw_kWStrMaxLength = 0xFFFFFF;
inline constexpr uint32_t fw_kWStrMaxRefCount = 255;
inline constexpr uint32_t fw_kWStrLengthMask = 0xFFFFFFu;
inline constexpr int fw_kWStrCountShift = 24;

// Bytes of a block of n units (0 <= n <= fw_kWStrMaxLength).
constexpr size_t fw_WStrBlockBytes(int n) { return (static_cast<size_t>(n) + 3) * sizeof(char16_t); }

// Lays out a block of n units in memory of fw_WStrBlockBytes(n) bytes: a
// copy of the units (zeros when units is null), the terminator and count 1.
inline fwWStrBlock* fw_WStrLayOut(void* memory, const char16_t* units, int n) {
  auto* block = static_cast<fwWStrBlock*>(memory);
  block->header = (1u << fw_kWStrCountShift) | static_cast<uint32_t>(n);
  char16_t* text = block->Units();
  if (units && n > 0) {
    std::memcpy(text, units, static_cast<size_t>(n) * sizeof(char16_t));
  } else if (n > 0) {
    std::memset(text, 0, static_cast<size_t>(n) * sizeof(char16_t));
  }
  text[n] = 0;
  return block;
}

inline char16_t* fw_WStrText(fwWStrBlock* block) { return block ? block->Units() : nullptr; }
inline int fw_WStrLength(const fwWStrBlock* block) {
  return block ? static_cast<int>(block->header & fw_kWStrLengthMask) : 0;
}
inline int fw_WStrRefCount(const fwWStrBlock* block) {
  return block ? static_cast<int>(block->header >> fw_kWStrCountShift) : 0;
}
