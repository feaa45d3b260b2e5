/*
 * Implements a string that keeps up to three bytes in the object and longer text in an engine
 * block, with m_length alone deciding which union member is live. A change of length therefore has
 * to move the text when it crosses that border, and an old block must be freed while m_length
 * still marks it as one. Storing, appending and formatting finish reading their source before they
 * release the old block, so the source may lie inside the string. Formatting walks the same
 * arguments twice: CalcFormatLength measures, then FormatInto writes into storage of that size.
 */
#include "framework/fwString.h"

#include <cstdio>
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwText.h"

namespace {

char* AllocZeroed(int bytes) { return static_cast<char*>(fw_AllocZero(static_cast<size_t>(bytes))); }

}  // namespace

fwString::fwString(char c) {
  if (c != 0) TakeInline(&c, 1);
}

fwString::fwString(const fwString& other) {
  int n = other.GetLength();
  if (n == 0) return;
  if (n <= kInlineMax) {
    TakeInline(other.GetString(), n);
    return;
  }
  // The zero-filled block of n + 1 bytes supplies the final zero, which the memcpy below does not
  // copy.
  char* block = AllocZeroed(n + 1);
  if (!block) return;
  std::memcpy(block, other.m_block, static_cast<size_t>(n));
  m_block = block;
  m_length = static_cast<uint32_t>(n);
}

// Copying the word's bytes moves either inline text or the block pointer, as both share the union.
// The source must end at length 0, or its destructor would free the block that now belongs here.
fwString::fwString(fwString&& other) noexcept {
  std::memcpy(m_inline, other.m_inline, sizeof m_inline);
  m_length = other.m_length;
  other.m_length = 0;
  std::memset(other.m_inline, 0, sizeof other.m_inline);
}

void fwString::Empty() {
  if (!IsInline()) fw_Free(m_block);
  m_length = 0;
  std::memset(m_inline, 0, sizeof m_inline);
}

// The bytes go through a local word because they may lie in the block that is freed next. IsInline
// still reads the old length there, so m_length is set last.
void fwString::TakeInline(const char* bytes, int n) {
  char word[sizeof m_inline] = {};
  if (n > 0) std::memcpy(word, bytes, static_cast<size_t>(n));
  if (!IsInline()) fw_Free(m_block);
  std::memcpy(m_inline, word, sizeof m_inline);
  m_length = static_cast<uint32_t>(n);
}

bool fwString::SetLength(int n) {
  if (n < 0 || n > kMaxLength) {
    Empty();
    return false;
  }
  if (n <= kInlineMax) {
    Empty();
    m_length = static_cast<uint32_t>(n);
    return true;
  }
  char* block = AllocZeroed(n + 1);
  Empty();
  if (!block) return false;
  m_block = block;
  m_length = static_cast<uint32_t>(n);
  return true;
}

bool fwString::Assign(const char* text, int n) {
  if (!text || text[0] == 0) {
    Empty();
    return true;
  }
  if (n < 0) {
    size_t length = std::strlen(text);
    // The length is compared as size_t before it is narrowed, since a text beyond the int range
    // could come out negative or too short. The string keeps its old text here.
    if (length > static_cast<size_t>(kMaxLength)) return false;
    n = static_cast<int>(length);
  }
  if (n == 0) {
    Empty();
    return true;
  }
  if (n > kMaxLength) return false;
  return StoreBytes(text, n);
}

bool fwString::StoreBytes(const char* bytes, int n) {
  if (n <= kInlineMax) {
    TakeInline(bytes, n);
    return true;
  }
  // The block's size is not stored, so m_length serves as its lower bound. A 10-byte text can take
  // 6 new bytes in place, but going back to 10 then allocates again.
  if (!IsInline() && static_cast<uint32_t>(n) <= m_length) {
    // The block is large enough: reuse it. The source may lie inside it.
    std::memmove(m_block, bytes, static_cast<size_t>(n));
    m_block[n] = 0;
    m_length = static_cast<uint32_t>(n);
    return true;
  }
  char* block = AllocZeroed(n + 1);
  if (!block) return false;
  std::memcpy(block, bytes, static_cast<size_t>(n));  // before the old block goes
  if (!IsInline()) fw_Free(m_block);
  m_block = block;
  m_length = static_cast<uint32_t>(n);
  return true;
}

char fwString::GetAt(int position) const {
  if (position < 0 || static_cast<uint32_t>(position) > m_length) return 0;
  return Text()[position];
}

int fwString::SetAt(char c, int position) {
  if (position < 0 || static_cast<uint32_t>(position) >= m_length) return 0;
  Text()[position] = c;
  return 1;
}

void fwString::MakeLower() {
  char* text = Text();
  for (uint32_t i = 0; i < m_length && text[i] != 0; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + 32);
  }
}

bool fwString::AppendBytes(const char* bytes, int n) {
  if (n <= 0) return true;
  // The sum is taken in 64 bits: 0x7FFFFFF0 + 0x20 gives 0x80000010, which no longer fits an int.
  uint64_t total = uint64_t(m_length) + uint64_t(n);
  if (total > uint64_t(kMaxLength)) return false;
  int newLength = static_cast<int>(total);
  int oldLength = GetLength();
  // A result this short means the old text was inline too, so m_inline can be read directly. "ab"
  // plus "c" stays inline, while "abc" plus "d" allocates 5 bytes.
  if (newLength <= kInlineMax) {
    char word[sizeof m_inline] = {};
    std::memcpy(word, m_inline, static_cast<size_t>(oldLength));
    std::memcpy(word + oldLength, bytes, static_cast<size_t>(n));
    TakeInline(word, newLength);
    return true;
  }
  // No spare room is kept: the new block is exactly large enough.
  char* block = AllocZeroed(newLength + 1);
  if (!block) return false;
  std::memcpy(block, Text(), static_cast<size_t>(oldLength));
  std::memcpy(block + oldLength, bytes, static_cast<size_t>(n));  // may read the old text
  if (!IsInline()) fw_Free(m_block);
  m_block = block;
  m_length = static_cast<uint32_t>(newLength);
  return true;
}

bool fwString::Append(const char* text) {
  if (!text) return true;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(kMaxLength)) return false;
  return AppendBytes(text, static_cast<int>(n));
}

bool fwString::Append(const char* bytes, int n) {
  if (!bytes || n <= 0) return true;
  return AppendBytes(bytes, n);
}

bool fwString::Append(const fwString& other) { return AppendBytes(other.GetString(), other.GetLength()); }

bool fwString::Append(const fwString& other, int n) {
  if (n > other.GetLength()) n = other.GetLength();
  return AppendBytes(other.GetString(), n);
}

fwString& fwString::operator+=(char c) {
  if (c != 0) AppendBytes(&c, 1);
  return *this;
}

fwString fwString::operator+(const fwString& other) const {
  fwString result(*this);
  result.Append(other.GetString());
  return result;
}

fwString fwString::operator+(const char* text) const {
  fwString result(*this);
  result.Append(text);
  return result;
}

fwString fwString::Mid(int start, int count) const {
  fwString result;
  if (start < 0 || count < 0 || count > 0x100000 || static_cast<uint32_t>(start) > m_length) return result;
  // With length 10, start 7 and count 5, available is 3 and three bytes are taken. A start equal
  // to the length leaves n at 0 and gives an empty result.
  int available = GetLength() - start;
  int n = count < available ? count : available;
  const char* from = GetString() + start;
  const void* zero = std::memchr(from, 0, static_cast<size_t>(n));
  if (zero) n = static_cast<int>(static_cast<const char*>(zero) - from);
  result.AppendBytes(from, n);
  return result;
}

int fwString::Compare(const char* text) const {
  // Unsigned bytes make values above 127 sort after ASCII. Comparing "ab" with "abc" stops at the
  // zero and gives 0 - 99 = -99.
  const unsigned char* a = reinterpret_cast<const unsigned char*>(GetString());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return int(*a) - int(*b);
}

int fwString::Find(const char* sub, int start) const { return fw_StrFind(GetString(), sub, start); }

void fwString::TrimLeft() {
  if (m_length == 0) return;
  int n = GetLength();
  fw_TrimLeftInPlace(Text(), &n);
  if (static_cast<uint32_t>(n) == m_length) return;
  // A block text that shrinks to 3 bytes or fewer must move into the word, or Text would read the
  // pointer's bytes as characters. TakeInline needs m_length unchanged here to see that there is a
  // block to free.
  if (!IsInline() && n <= kInlineMax) {
    TakeInline(m_block, n);
    return;
  }
  m_length = static_cast<uint32_t>(n);
}

void fwString::TrimRight() {
  if (m_length == 0) return;
  int n = GetLength();
  fw_TrimRightInPlace(Text(), &n);
  if (static_cast<uint32_t>(n) == m_length) return;
  if (!IsInline() && n <= kInlineMax) {
    TakeInline(m_block, n);
    return;
  }
  m_length = static_cast<uint32_t>(n);
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

// One parsed conversion of a format.
struct Spec {
  bool zeroFill = false;
  // Width and precision stay 0 when absent. The flags exist for FormatDouble, where a precision of
  // 0 differs from none.
  bool hasWidth = false;
  bool hasPrecision = false;
  int64_t width = 0;
  int64_t precision = 0;
  char letter = 0;  // 0 when the format ended inside the conversion
};

constexpr int64_t kFieldLimit = 0x7FFFFFFF;

// With value capped at 0x7FFFFFFF, the next value * 10 + 9 still fits in 64 bits. Digits past the
// cap are still consumed, and with no digits the result is 0.
int64_t ReadNumber(const char*& p) {
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > kFieldLimit) value = kFieldLimit;  // saturate instead of overflowing
    ++p;
  }
  return value;
}

// Parses what follows a '%' and takes the '*' arguments; p ends after the
// conversion letter.
Spec ParseSpec(const char*& p, va_list& args) {
  Spec spec;
  if (*p == '0') {
    spec.zeroFill = true;
    ++p;
  }
  if (*p == '*') {
    int w = va_arg(args, int);
    ++p;
    if (w >= 0) {
      spec.hasWidth = true;
      spec.width = w;
    }
  } else if (*p >= '0' && *p <= '9') {
    spec.hasWidth = true;
    spec.width = ReadNumber(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      int pr = va_arg(args, int);
      ++p;
      if (pr >= 0) {
        spec.hasPrecision = true;
        spec.precision = pr;
      }
    } else {
      spec.hasPrecision = true;
      spec.precision = ReadNumber(p);
    }
  }
  // In "%-5d" the letter is '-', so "5d" is later copied as text. At the end of the format p stays
  // on the zero, so the callers' loops stop.
  spec.letter = *p;
  if (*p) ++p;
  return spec;
}

// Decimal digits of a value with its sign.
int FormatSigned(int value, char* out) {
  char digits[16];
  int n = 0;
  // Negating as unsigned covers the lowest int: -2147483648 gives the magnitude 2147483648, which
  // int cannot hold.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int length = 0;
  if (value < 0) out[length++] = '-';
  while (n) out[length++] = digits[--n];
  return length;
}

int FormatHex(uint32_t value, char* out) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value);
  int length = 0;
  while (n) out[length++] = digits[--n];
  return length;
}

// The C library's formatting of a double for the given field, as the
// measure and the output both use it. Answers the length or -1.
int FormatDouble(char* out, size_t size, bool hasWidth, int width, bool hasPrecision, int precision,
                 double value) {
  // With a null out and size 0, snprintf stores nothing and returns the length it needs, which is
  // how CalcFormatLength measures.
  if (hasWidth && hasPrecision) return std::snprintf(out, size, "%*.*f", width, precision, value);
  if (hasWidth) return std::snprintf(out, size, "%*f", width, value);
  if (hasPrecision) return std::snprintf(out, size, "%.*f", precision, value);
  return std::snprintf(out, size, "%f", value);
}

// Bounded writer: keeps writing positions but stores only what fits.
struct Sink {
  char* out;
  int64_t capacity;  // bytes for text, the final zero excluded
  int64_t pos = 0;

  void Put(char c) {
    if (pos < capacity) out[pos] = c;
    ++pos;
  }
  void Put(const char* s, int64_t n) {
    for (int64_t i = 0; i < n; ++i) Put(s[i]);
  }
  void Pad(char c, int64_t n) {
    // Padding stops at the capacity, so a width near 2147483647 does not loop on. A negative n,
    // from text wider than its field, pads nothing.
    for (int64_t i = 0; i < n && pos < capacity; ++i) Put(c);
  }
};

int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

}  // namespace

int fwString::CalcFormatLength(const char* format, va_list args) {
  if (!format) return 0;
  va_list ap;
  va_copy(ap, args);
  int64_t total = 0;
  bool failed = false;
  const char* p = format;
  char digits[16];
  while (*p && !failed) {
    if (*p != '%') {
      ++total;
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      ++total;
      ++p;
      continue;
    }
    // FormatInto has to take the same argument type for each letter as this switch does, or the
    // two passes would read different arguments.
    Spec spec = ParseSpec(p, ap);
    switch (spec.letter) {
      case 'c':
      case 'C':
        (void)va_arg(ap, int);
        total += 1;
        break;
      case 'd':
      case 'D':
        // The larger of the digits and width + precision counts: "%5.3d" with 42 measures 8,
        // though FormatInto writes 5 characters. The remaining bytes stay zero and belong to the
        // length.
        total += Max(FormatSigned(va_arg(ap, int), digits), spec.width + spec.precision);
        break;
      case 'x':
      case 'X':
        total += Max(FormatHex(va_arg(ap, unsigned int), digits), spec.width + spec.precision);
        break;
      case 's':
      case 'S': {
        const char* s = va_arg(ap, const char*);
        // 6 is the length of "(NULL)", which FormatInto prints for a null text.
        int64_t length = s ? static_cast<int64_t>(std::strlen(s)) : 6;
        total += Max(length, spec.width);
        break;
      }
      case 'f':
      case 'F': {
        // Measured with a wider field and more decimals than the output
        // uses, so the measure always covers the text.
        double value = va_arg(ap, double);
        // A plain "%f" is measured with width 33 and 13 decimals, so 1.5 counts 33 while the
        // output "1.500000" has 8 characters.
        int64_t width = spec.width ? spec.width : 33;
        int64_t precision = (spec.precision ? spec.precision : 7) + 6;
        if (width > kFieldLimit || precision > kFieldLimit) {
          failed = true;
          break;
        }
        int n = FormatDouble(nullptr, 0, true, static_cast<int>(width), true, static_cast<int>(precision), value);
        if (n < 0) failed = true;
        total += n;
        break;
      }
      default:
        break;  // unknown letter: nothing, no argument
    }
    if (total > kMaxLength) failed = true;
  }
  va_end(ap);
  return failed ? -1 : static_cast<int>(total);
}

void fwString::FormatInto(char* target, int capacity, const char* format, va_list args) {
  if (!target || capacity < 1) return;
  Sink sink{target, capacity - 1};
  va_list ap;
  va_copy(ap, args);
  const char* p = format ? format : "";
  char digits[16];
  while (*p && sink.pos < sink.capacity) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      sink.Put(*p++);
      continue;
    }
    Spec spec = ParseSpec(p, ap);
    char pad = spec.zeroFill ? '0' : ' ';
    switch (spec.letter) {
      case 'c':
      case 'C':
        sink.Put(static_cast<char>(va_arg(ap, int) & 0xFF));
        break;
      case 'd':
      case 'D':
      case 'x':
      case 'X': {
        bool decimal = spec.letter == 'd' || spec.letter == 'D';
        int n = decimal ? FormatSigned(va_arg(ap, int), digits) : FormatHex(va_arg(ap, unsigned int), digits);
        // With 42 and width 5, three pad characters go first. The sign is part of digits, so zero
        // fill comes before it.
        sink.Pad(pad, spec.width - n);
        sink.Put(digits, n);
        break;
      }
      case 's':
      case 'S': {
        const char* s = va_arg(ap, const char*);
        if (!s) s = "(NULL)";
        int64_t n = static_cast<int64_t>(std::strlen(s));
        sink.Pad(' ', spec.width - n);
        sink.Put(s, n);
        break;
      }
      case 'f':
      case 'F': {
        double value = va_arg(ap, double);
        if (spec.width > kFieldLimit || spec.precision > kFieldLimit) break;
        // The loop condition leaves room at 1 or more. snprintf may write room characters plus its
        // zero, which lands at most on the byte held back for the end.
        int64_t room = sink.capacity - sink.pos;
        int n = FormatDouble(target + sink.pos, static_cast<size_t>(room + 1), spec.hasWidth,
                             static_cast<int>(spec.width), spec.hasPrecision, static_cast<int>(spec.precision),
                             value);
        if (n < 0) break;
        int64_t written = n < room ? n : room;
        // snprintf pads with spaces and these become zeros here: "%08.2f" with -3.5 turns "
        // -3.50" into "000-3.50".
        if (spec.zeroFill) {
          for (int64_t i = 0; i < written; ++i) {
            if (target[sink.pos + i] == ' ') target[sink.pos + i] = '0';
          }
        }
        sink.pos += written;
        break;
      }
      default:
        break;
    }
  }
  va_end(ap);
  target[sink.pos < sink.capacity ? sink.pos : sink.capacity] = 0;
}

bool fwString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = FormatV(format, args);
  va_end(args);
  return ok;
}

bool fwString::FormatV(const char* format, va_list args) {
  int length = CalcFormatLength(format, args);
  if (length < 0) return false;
  // The arguments may point into this string: produce the new text before
  // the old storage is given up.
  if (length <= kInlineMax) {
    char word[sizeof m_inline] = {};
    FormatInto(word, kInlineMax + 1, format, args);
    std::memset(word + length, 0, sizeof word - static_cast<size_t>(length));
    TakeInline(word, length);
    return true;
  }
  // A length of 8 gets a 32-byte block, a length of 40 gets 41 bytes. The spare bytes are not
  // recorded, and FormatInto is still limited to length + 1.
  int size = length + 1 < kFormatMinBlock ? kFormatMinBlock : length + 1;
  char* block = AllocZeroed(size);
  if (!block) return false;
  FormatInto(block, length + 1, format, args);
  if (!IsInline()) fw_Free(m_block);
  m_block = block;
  m_length = static_cast<uint32_t>(length);
  return true;
}
