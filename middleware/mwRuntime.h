// The middleware's own runtime functions: text to number, integer to text,
// the array sort, percentage scaling of points, sizes and rectangles, the
// character class table and the names of result codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"

// Character classes (one byte per character value 0-127; characters are
// taken as signed 8-bit values, so bytes 0x80-0xFF and negative values are in
// no class).
constexpr uint8_t MW_CC_PUNCT_OR_LOWER = 0x01;  // punctuation, or lower case for letters
constexpr uint8_t MW_CC_DIGIT = 0x02;
constexpr uint8_t MW_CC_LETTER = 0x04;
constexpr uint8_t MW_CC_SPACE_OR_HEX = 0x08;   // white space, or a hexadecimal letter
constexpr uint8_t MW_CC_BLANK = 0x10;
constexpr uint8_t MW_CC_CONTROL = 0x20;
extern const uint8_t mw_CharClassTable[256];
// The class byte of a character (0 for values outside 0-127 as signed bytes).
uint8_t mw_CharClass(int c);
// White space: tab, line feed, vertical tab, form feed, carriage return, space.
bool mw_IsSpaceClass(int c);
bool mw_IsDigitClass(int c);

// Decimal text to a signed 32-bit value: white space, an optional sign, the
// digits (wrapping in 32 bits); null gives 0.
int32_t mw_AtoI(const char* text);
// The value in a radix 2-36 (digits 0-9 then a-z); in radix 10 a negative
// value gets a '-', in every other radix the value is taken as unsigned
// 32-bit. Answers the buffer (at least 34 bytes), or null for a null buffer
// or a radix outside 2-36 (nothing written then).
char* mw_IToA(int32_t value, char* buffer, int radix);
// Text to a single-precision float, each step rounded to single precision.
float mw_AtoF(const char* text);
// Text to a fixed-point value with 7 fraction bits (1/128 units).
int32_t mw_AtoFixed(const char* text);

typedef int (*mwSortCompare)(const void* a, const void* b);
// Sorts in place (Bentley and McIlroy's quicksort; not stable).
void mw_QSort(void* base, size_t count, size_t size, mwSortCompare compare);

// Percentage scaling in place. 1 when done; 0 (record unchanged) for a null
// record, a percentage of 100, or (unscaling) a percentage of 0.
int mw_UnscalePoint(fwPoint* point, int32_t percent);
int mw_ScaleSize(fwSize* size, int32_t percent);
int mw_UnscaleSize(fwSize* size, int32_t percent);
int mw_ScaleRect(fwRect* rect, int32_t percent);
int mw_UnscaleRect(fwRect* rect, int32_t percent);

// A zero-ended text built in the engine heap; it grows by a fixed step of
// characters at a time.
class mwTextBuffer {
 public:
  explicit mwTextBuffer(size_t step) : m_step(step) {}
  ~mwTextBuffer();
  mwTextBuffer(const mwTextBuffer&) = delete;
  mwTextBuffer& operator=(const mwTextBuffer&) = delete;

  // Room for `length` characters and the zero; false (nothing changed) when
  // memory runs out.
  bool Reserve(size_t length);
  // Appends n bytes; false (nothing appended) when memory runs out.
  bool Append(const char* bytes, size_t n);
  bool Append(const char* text);
  // The text in double quotes, with '"' and '\' escaped by a backslash; a
  // null text is the empty one.
  bool AppendQuoted(const char* text);

  const char* Text() const { return m_text; }  // null while empty
  size_t Length() const { return m_length; }

 private:
  char* m_text = nullptr;
  size_t m_capacity = 0;  // characters, the zero not counted
  size_t m_length = 0;
  size_t m_step;
};

// Longest name, terminating zero included.
constexpr size_t MW_ERROR_NAME_SIZE = 38;
// Copies the "eSEN_" name of the code's low 20 bits (or "UNKNOWN Error
// Types") into the buffer (MW_ERROR_NAME_SIZE bytes). MW_OK, or MW_FAIL for
// a null buffer.
fwResult mw_GetErrorName(fwResult code, char* buffer);
