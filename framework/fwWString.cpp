#include "framework/fwWString.h"

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/fwText.h"
#include "framework/engine/fwICharset.h"
#include "framework/ids/mwClassIds.h"

namespace {

constexpr uint32_t kLengthMask = fw_kWStrLengthMask;
constexpr int kCountShift = fw_kWStrCountShift;

inline char16_t* Units(fwWStrBlock* block) { return block->Units(); }
inline const char16_t* Units(const fwWStrBlock* block) { return block->Units(); }

size_t Utf16Length(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Conversion between 8-bit text of a charset and UTF-16. Every conversion of
// this file goes through these two functions, which hand it to the
// middleware's charset converter (class id 4123).
//
// Each measures the result once and then asks its caller where to put it:
// reserve(n) gets the number of units (bytes) the result needs, without a
// terminator, and answers where to write them (null refuses). The converter
// answers n, or -1 when the text cannot be converted or reserve refused;
// encoding may write a 0 byte after the n bytes. An empty text reserves 0.
//
// Before the middleware is up there is no converter; the text is then read
// and written as UTF-8, the device's own encoding: bytes that are not
// well-formed UTF-8 become one unit of the byte's value, characters beyond
// U+FFFF become surrogate pairs, and a surrogate unit without its partner
// is written as U+FFFD.

// The converter, or null while none can be had. The holder keeps it.
inline ICharsetConverter* GetConverter(fwRef* holder) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm || !fw_Succeeded(cm->CreateInstance(CLSID_CHARSET_CONVERTER, holder->Slot()))) return nullptr;
  return holder->As<ICharsetConverter>();
}

// The converter reads byte text up to its end mark, and UCS-2 (charsets 48
// and 49, or any charset that falls back to them) two bytes at a time up to
// a 0 unit: a text that ends in a single 0 byte would be read past its end.
// The converter gets a copy followed by three 0 bytes, a whole 0 unit after
// an odd length as after an even one, so that it stops at the end of the
// given length whatever the charset. Small texts are copied on the stack.
class PaddedCopy {
 public:
  PaddedCopy(const char* text, size_t length)
      : m_copy(length + 3 <= sizeof m_small ? m_small : static_cast<char*>(fw_Alloc(length + 3))) {
    if (!m_copy) return;
    std::memcpy(m_copy, text, length);
    m_copy[length] = m_copy[length + 1] = m_copy[length + 2] = 0;
  }
  ~PaddedCopy() {
    if (m_copy != m_small) fw_Free(m_copy);
  }
  PaddedCopy(const PaddedCopy&) = delete;
  PaddedCopy& operator=(const PaddedCopy&) = delete;
  const char* Get() const { return m_copy; }

 private:
  char m_small[256];
  char* m_copy;
};

template <class Reserve>
int64_t ConvertToUtf16(uint32_t charset, const char* text, size_t length, Reserve&& reserve) {
  if (length == 0) return reserve(int64_t{0}) ? 0 : -1;
  fwRef holder;
  if (ICharsetConverter* converter = GetConverter(&holder)) {
    PaddedCopy copy(text, length);
    int32_t units = 0;
    if (!copy.Get() || !fw_Succeeded(converter->GetDecodedLength(charset, copy.Get(), &units)) || units < 0)
      return -1;
    char16_t* out = reserve(int64_t{units});
    if (!out || (units > 0 && !fw_Succeeded(converter->Decode(charset, copy.Get(), out, units)))) return -1;
    return units;
  }
  // Without a converter: one pass measures, a second writes.
  char16_t* out = nullptr;
  int64_t n = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && !(out = reserve(n))) return -1;
    n = 0;
    size_t i = 0;
    while (i < length) {
      size_t left = length - i;
      uint32_t cp;
      int step = fw_Utf8Sequence(text + i, left > 4 ? 4 : static_cast<int>(left), &cp);
      if (cp == 0xFFFFFFFFu) cp = static_cast<uint8_t>(text[i]);
      if (cp >= 0x10000) {
        if (out) {
          out[n] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
          out[n + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        n += 2;
      } else {
        if (out) out[n] = static_cast<char16_t>(cp);
        n += 1;
      }
      i += static_cast<size_t>(step);
    }
  }
  return n;
}

template <class Reserve>
int64_t ConvertFromUtf16(uint32_t charset, const char16_t* units, size_t count, Reserve&& reserve) {
  if (count == 0) return reserve(int64_t{0}) ? 0 : -1;
  fwRef holder;
  if (ICharsetConverter* converter = GetConverter(&holder)) {
    int32_t bytes = 0;
    if (!fw_Succeeded(converter->GetEncodedLength(units, &bytes, charset)) || bytes < 0) return -1;
    char* out = reserve(int64_t{bytes});
    if (!out || (bytes > 0 && !fw_Succeeded(converter->Encode(units, out, bytes, charset)))) return -1;
    return bytes;
  }
  // Without a converter: one pass measures, a second writes.
  char* out = nullptr;
  int64_t n = 0;
  auto put = [&](uint32_t byte) {
    if (out) out[n] = static_cast<char>(byte);
    ++n;
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && !(out = reserve(n))) return -1;
    n = 0;
    for (size_t i = 0; i < count; ++i) {
      uint32_t u = units[i];
      if (u >= 0xD800 && u <= 0xDFFF) {
        if (u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
          uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
          ++i;
          put(0xF0 | (cp >> 18));
          put(0x80 | ((cp >> 12) & 0x3F));
          put(0x80 | ((cp >> 6) & 0x3F));
          put(0x80 | (cp & 0x3F));
          continue;
        }
        u = 0xFFFD;
      }
      if (u < 0x80) {
        put(u);
      } else if (u < 0x800) {
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
      } else {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
      }
    }
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Blocks

fwWStrBlock* fw_WStrAlloc(const char16_t* units, int n) {
  if (n < 0 || static_cast<uint32_t>(n) > fw_kWStrMaxLength) return nullptr;
  void* memory = fw_Alloc(fw_WStrBlockBytes(n));
  return memory ? fw_WStrLayOut(memory, units, n) : nullptr;
}

void fw_WStrRelease(fwWStrBlock* block) {
  if (!block) return;
  uint32_t count = block->header >> kCountShift;
  if (count == 0) return;
  --count;
  if (count == 0) {
    fw_Free(block);
    return;
  }
  block->header = (count << kCountShift) | (block->header & kLengthMask);
}

fwWStrBlock* fw_WStrShare(fwWStrBlock* block) {
  if (!block) return nullptr;
  uint32_t count = block->header >> kCountShift;
  if (count >= fw_kWStrMaxRefCount) return fw_WStrAlloc(Units(block), fw_WStrLength(block));
  block->header += 1u << kCountShift;
  return block;
}

fwWStrBlock* fw_WStrDecode(uint32_t charset, const char* text) {
  if (!text) return nullptr;
  fwWStrBlock* block = nullptr;
  int64_t units = ConvertToUtf16(charset, text, std::strlen(text), [&](int64_t n) -> char16_t* {
    if (n > int64_t(fw_kWStrMaxLength)) return nullptr;
    block = fw_WStrAlloc(nullptr, static_cast<int>(n));
    return block ? Units(block) : nullptr;
  });
  if (units < 0) {
    fw_WStrRelease(block);
    return nullptr;
  }
  return block;
}

int fw_WStrEncode(const fwWStrBlock* block, uint32_t charset, fwString& out) {
  const char16_t* units = block ? Units(block) : u"";
  size_t count = static_cast<size_t>(fw_WStrLength(block));
  int64_t bytes = ConvertFromUtf16(charset, units, count, [&](int64_t n) -> char* {
    if (n > fwString::kMaxLength || !out.SetLength(static_cast<int>(n))) return nullptr;
    return out.GetBuffer();
  });
  if (bytes < 0) {
    out.Empty();
    return 0;
  }
  out.GetBuffer()[bytes] = 0;
  return 1;
}

int fw_Utf16CutLength(const char16_t* text, int length, int maxUnits) {
  if (!text || length <= 0 || maxUnits <= 0) return 0;
  if (maxUnits >= length) return length;
  char16_t last = text[maxUnits - 1];
  char16_t next = text[maxUnits];
  bool splitsPair = last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF;
  return splitsPair ? maxUnits - 1 : maxUnits;
}

// ---------------------------------------------------------------------------
// fwWString

fwWString::fwWString(int n) : m_block(fw_WStrAlloc(nullptr, n)) {}

fwWString::fwWString(char16_t c) : m_block(fw_WStrAlloc(&c, 1)) {}

fwWString::fwWString(const char16_t* text) {
  if (!text) return;
  size_t n = Utf16Length(text);
  if (n <= fw_kWStrMaxLength) m_block = fw_WStrAlloc(text, static_cast<int>(n));
}

fwWString::fwWString(const char16_t* units, int n) {
  if (units) m_block = fw_WStrAlloc(units, n);
}

void fwWString::Adopt(fwWStrBlock* block) {
  fwWStrBlock* old = m_block;
  m_block = block;
  fw_WStrRelease(old);
}

void fwWString::Empty() { Adopt(nullptr); }

fwWString& fwWString::operator=(const fwWString& other) {
  Attach(other.m_block);
  return *this;
}

fwWString& fwWString::operator=(fwWString&& other) noexcept {
  if (this != &other) {
    Adopt(other.m_block);
    other.m_block = nullptr;
  }
  return *this;
}

fwWString& fwWString::operator=(const char16_t* text) {
  if (!text) {
    Empty();
    return *this;
  }
  size_t n = Utf16Length(text);
  if (n <= fw_kWStrMaxLength) Assign(text, static_cast<int>(n));
  return *this;
}

fwWString& fwWString::operator=(char16_t c) {
  Assign(&c, 1);
  return *this;
}

bool fwWString::Assign(const char16_t* units, int n) {
  if (!units || n < 0) {
    Empty();
    return true;
  }
  // Built before the old block goes: units may point into it.
  fwWStrBlock* block = fw_WStrAlloc(units, n);
  if (!block) return false;
  Adopt(block);
  return true;
}

bool fwWString::Attach(fwWStrBlock* block) {
  if (block == m_block) return true;
  if (!block) {
    Empty();
    return true;
  }
  fwWStrBlock* shared = fw_WStrShare(block);
  if (!shared) return false;
  Adopt(shared);
  return true;
}

fwWString& fwWString::operator+=(const fwWString& other) {
  if (!m_block) {
    Attach(other.m_block);
    return *this;
  }
  uint32_t a = static_cast<uint32_t>(GetLength());
  uint32_t b = static_cast<uint32_t>(other.GetLength());
  if (a + b > fw_kWStrMaxLength) return *this;
  fwWStrBlock* block = fw_WStrAlloc(nullptr, static_cast<int>(a + b));
  if (!block) return *this;
  std::memcpy(Units(block), Units(m_block), a * sizeof(char16_t));
  if (b) std::memcpy(Units(block) + a, Units(other.m_block), b * sizeof(char16_t));
  Adopt(block);
  return *this;
}

bool fwWString::FromInt(int value) {
  char16_t digits[12];
  int n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  char16_t text[12];
  int length = 0;
  if (value < 0) text[length++] = u'-';
  while (n) text[length++] = digits[--n];
  return Assign(text, length);
}

bool fwWString::operator==(const fwWString& other) const {
  if (m_block == other.m_block) return true;
  if (!m_block || !other.m_block) return false;
  int n = GetLength();
  if (n != other.GetLength()) return false;
  return std::memcmp(Units(m_block), Units(other.m_block), static_cast<size_t>(n) * sizeof(char16_t)) == 0;
}

bool fwWString::operator==(const char16_t* text) const {
  if (!m_block || !text) return false;
  const char16_t* mine = Units(m_block);
  int n = GetLength();
  for (int i = 0; i <= n; ++i) {
    if (text[i] != mine[i]) return false;
    if (text[i] == 0 && i < n) return false;  // the text ends before this string
  }
  return true;
}

bool fwWString::EqualsNoCase(const char16_t* text) const {
  if (!m_block || !text) return false;
  size_t n = static_cast<size_t>(GetLength());
  if (Utf16Length(text) != n) return false;
  const char16_t* mine = Units(m_block);
  auto fold = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < n; ++i) {
    if (fold(mine[i]) != fold(text[i])) return false;
  }
  return true;
}

int fwWString::ToInt() const {
  int n = GetLength();
  if (n == 0) return 0;
  const char16_t* units = Units(m_block);
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    if (units[i] < u'0' || units[i] > u'9') return 0;
    value = value * 10u + static_cast<uint32_t>(units[i] - u'0');
  }
  return static_cast<int>(value);
}

fwWString fwWString::Trimmed() const {
  fwWString result;
  int n = GetLength();
  if (n == 0) return result;
  const char16_t* units = Units(m_block);
  int begin = 0;
  while (begin < n && fw_IsTrimBlank(units[begin])) ++begin;
  int end = n;
  while (end > begin && fw_IsTrimBlank(units[end - 1])) --end;
  if (begin == end) return result;
  if (begin == 0 && end == n) {
    result.Attach(m_block);
  } else {
    result.Assign(units + begin, end - begin);
  }
  return result;
}

bool fwWString::Decode(uint32_t charset, const char* text) {
  if (!text) return false;
  if (text[0] == 0 && charset != kCharsetEmptyDecodes) return false;
  Adopt(fw_WStrDecode(charset, text));
  return m_block != nullptr;
}

bool fwWString::Encode(uint32_t charset, fwString& out) const {
  if (GetLength() == 0) return false;
  return fw_WStrEncode(m_block, charset, out) != 0;
}
