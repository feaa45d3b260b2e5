// Functions on zero-ended 8-bit texts that the library uses beside fwString:
// case-insensitive compares through the library's folding table, substring
// search, duplication on the engine heap and in-place trimming.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The library's folding table: bytes 65-90 fold to 97-122 and bytes 193-218
// to 225-250; every other byte (192 and 219-222 included) folds to itself.
// Names of modules, components and registry keys are compared through it.
constexpr std::array<uint8_t, 256> fw_MakeFoldTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    bool folds = (c >= 65 && c <= 90) || (c >= 193 && c <= 218);
    table[c] = static_cast<uint8_t>(folds ? c + 32 : c);
  }
  return table;
}
inline constexpr std::array<uint8_t, 256> fw_FoldTable = fw_MakeFoldTable();

inline uint8_t fw_FoldByte(uint8_t c) { return fw_FoldTable[c]; }

// Compares byte by byte through the folding table until the folded bytes
// differ or both texts end: folded a-byte minus folded b-byte, 0 when equal.
// A null text reads as the empty text.
int fw_StrICmp(const char* a, const char* b);

// Like fw_StrICmp for at most n bytes (n <= 0 does not limit the compare),
// but answers 0 as soon as a ends without a difference, even when b goes on:
// 0 therefore also means "a is a case-insensitive prefix of b".
int fw_StrNICmp(const char* a, const char* b, int n);

// Offset of the first occurrence of sub in text at or after start; -1 when
// either text is null, start is negative or beyond the text's length, or
// there is none. An empty sub is found at start.
int fw_StrFind(const char* text, const char* sub, int start);

// A copy of the text in a block from the engine allocator (free it with
// fw_Free); null for a null or empty text or when memory runs out.
char* fw_StrDup(const char* text);
// A copy of the text in a block from the engine allocator, the empty text
// included; null for a null text or when memory runs out.
char* fw_StrCopy(const char* text);
// The first n bytes of the text and a terminating zero in a block from the
// engine allocator; null when memory runs out.
char* fw_StrNCopy(const char* text, size_t n);

// True for space, tab, CR, LF and backspace. Takes a whole code unit so that
// UTF-16 cells can be tested too.
inline bool fw_IsSpace(uint32_t c) { return c == 32 || c == 9 || c == 13 || c == 10 || c == 8; }

// The blanks of the trimming operations: space, tab, CR and LF.
inline bool fw_IsTrimBlank(uint32_t c) { return c == 32 || c == 9 || c == 13 || c == 10; }

// Removes leading blanks from buffer[0, *length) in place: the rest of the
// text moves down, *length shrinks and a zero byte follows the text (the
// buffer must hold *length + 1 bytes).
void fw_TrimLeftInPlace(char* buffer, int* length);

// Removes the run of blanks that ends buffer[0, *length): *length becomes
// the run's start and a zero byte is written there. Nothing changes when
// that run begins at or after the first zero byte of the buffer.
void fw_TrimRightInPlace(char* buffer, int* length);

// Reads one UTF-8 sequence from p[0, avail): its length in bytes (1-4) and
// its code point. A byte that does not start a well-formed sequence (stray
// continuation, over-long form, surrogate, beyond U+10FFFF, cut off) is
// answered as 1 byte with 0xFFFFFFFF as its code point. avail must be >= 1.
int fw_Utf8Sequence(const char* p, int avail, uint32_t* codePoint);

// The largest byte count <= maxBytes at which text[0, length) can be cut
// without splitting a UTF-8 sequence (a well-formed sequence that would be
// cut is left out whole; bytes that are not well-formed UTF-8 count one by
// one).
int fw_Utf8CutLength(const char* text, int length, int maxBytes);
