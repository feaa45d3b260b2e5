// fwWString: the library's UTF-16 string, one pointer to a shared,
// reference-counted block from the engine allocator. Copies share the block;
// a change never writes into a shared block but builds a new one.
//
// Block: see framework/fwWStrBlock.h. The count saturates: sharing a block
// whose count is 255 makes a private copy instead.
//
// Conversion from and to 8-bit text goes through one internal converter,
// keyed by charset id.
#pragma once

#include <cstdint>

#include "framework/fwWStrBlock.h"

class fwString;

// A new block holding a copy of n units (zeros when units is null), the
// terminator and count 1; null when memory runs out or n is negative or
// beyond fw_kWStrMaxLength.
fwWStrBlock* fw_WStrAlloc(const char16_t* units, int n);
// Drops one reference (when the count is above 0) and frees the block when
// the count has dropped to 0. Null is ignored.
void fw_WStrRelease(fwWStrBlock* block);
// A reference to the block for one more holder: the block itself with its
// count raised, or a private copy with count 1 when the count is already at
// 255 (null when that copy cannot be made). Null gives null.
fwWStrBlock* fw_WStrShare(fwWStrBlock* block);

// A new block (count 1) with the zero-ended 8-bit text converted from the
// charset to UTF-16; an empty text gives an empty block. Null when the text
// is null, the conversion fails, the result is longer than
// fw_kWStrMaxLength, or memory runs out.
fwWStrBlock* fw_WStrDecode(uint32_t charset, const char* text);
// Converts all units of the block (null counts as empty) to 8-bit text of
// the charset into out; 1 on success, 0 on failure (out is then empty).
int fw_WStrEncode(const fwWStrBlock* block, uint32_t charset, fwString& out);

// The largest unit count <= maxUnits at which text[0, length) can be cut
// without splitting a surrogate pair.
int fw_Utf16CutLength(const char16_t* text, int length, int maxUnits);

class fwWString {
 public:
  // The one charset for which an empty 8-bit text is decoded (to an empty
  // string) instead of refused.
  static constexpr uint32_t kCharsetEmptyDecodes = 49;

  fwWString() = default;
  // A block of n units set to 0, terminator at n; null when memory runs out.
  explicit fwWString(int n);
  // The one-unit string (also for the unit 0).
  explicit fwWString(char16_t c);
  // Copy of the units up to the first 0; null gives the null string.
  fwWString(const char16_t* text);  // NOLINT: implicit by design
  // Copy of n units; null gives the null string.
  fwWString(const char16_t* units, int n);
  // Shares the other's block (or copies it when its count is at 255).
  fwWString(const fwWString& other) : m_block(fw_WStrShare(other.m_block)) {}
  fwWString(fwWString&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
  ~fwWString() { Empty(); }

  // Assignments. When a new block cannot be made (memory), the string keeps
  // what it had; Assign then answers false.
  fwWString& operator=(const fwWString& other);
  fwWString& operator=(fwWString&& other) noexcept;
  fwWString& operator=(const char16_t* text);
  fwWString& operator=(char16_t c);
  // Copy of n units; a null pointer (or negative n) gives the null string.
  bool Assign(const char16_t* units, int n);
  // Takes a raw block the same way as a copy (share, or copy at 255);
  // nothing happens when it is the current block.
  bool Attach(fwWStrBlock* block);
  // Releases the block; the string becomes null.
  void Empty();

  // Not null: a new block with both texts (count 1); the string is unchanged
  // when it cannot be made. Null: the same as assignment from the other.
  fwWString& operator+=(const fwWString& other);

  // The decimal text of the value ("0", a leading '-' for negatives).
  bool FromInt(int value);

  // The text, null for the null string. Write through it only while this
  // string holds the block's only reference (for example right after
  // fwWString(int)).
  char16_t* GetBuffer() const { return m_block ? fw_WStrText(m_block) : nullptr; }
  // Length in UTF-16 units, 0 for null.
  int GetLength() const { return m_block ? fw_WStrLength(m_block) : 0; }
  fwWStrBlock* GetBlock() const { return m_block; }
  bool IsNull() const { return m_block == nullptr; }

  // Same block, or both not null with equal lengths and units.
  bool operator==(const fwWString& other) const;
  bool operator!=(const fwWString& other) const { return !(*this == other); }
  // False when either side is null; otherwise the text must hold exactly
  // this string's units and end where this string ends.
  bool operator==(const char16_t* text) const;
  bool operator!=(const char16_t* text) const { return !(*this == text); }
  // False when either side is null or the lengths differ (the text measured
  // up to its 0); otherwise every unit equal with A-Z folded to a-z.
  bool EqualsNoCase(const char16_t* text) const;

  // The decimal value of a text made only of the digits '0'-'9', computed
  // modulo 2^32; 0 for any other unit, an empty or a null string.
  int ToInt() const;

  // Without leading and trailing space, tab, CR and LF. Shares this block
  // when nothing is trimmed; null for a null, empty or all-blank string.
  fwWString Trimmed() const;

  // Replaces the content by the 8-bit text converted from the charset.
  // A null text, or an empty one with a charset other than 49, answers false
  // and changes nothing; otherwise answers whether a block was made (the
  // string is null when not).
  bool Decode(uint32_t charset, const char* text);
  // Converts to 8-bit text of the charset into out; false for a null or
  // empty string or when the conversion fails.
  bool Encode(uint32_t charset, fwString& out) const;

 private:
  // Takes a block that already carries the reference for this string.
  void Adopt(fwWStrBlock* block);

  fwWStrBlock* m_block = nullptr;
};
