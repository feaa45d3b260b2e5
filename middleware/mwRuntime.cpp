/*
 * Classifies characters, converts numbers from and to text, sorts arrays, scales points, sizes and
 * rectangles by a percentage, names result codes and builds growing text. The parsers share one
 * path: skip white space, take an optional sign, then run over digits, with the class table
 * deciding what is a space or a digit, so the locale has no say. Fixed-point parsing and
 * percentage scaling both work in 1/128 units. Calls share nothing but constant tables; only the
 * text buffer keeps state, and it owns its block.
 */
#include "middleware/mwRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"

// ---------------------------------------------------------------------------
// Character classes.

namespace {
// Tab and 0x0A to 0x0D must be tested before the general control range, which would swallow them.
// The hex letters differ from the other letters by the extra bit 0x08.
constexpr uint8_t ClassOfChar(int c) {
  if (c == 0x09) return 0x38;
  if (c >= 0x0A && c <= 0x0D) return 0x28;
  if (c < 0x20 || c == 0x7F) return 0x20;
  if (c == 0x20) return 0x18;
  if (c >= '0' && c <= '9') return 0x02;
  if (c >= 'A' && c <= 'F') return 0x0C;
  if (c >= 'G' && c <= 'Z') return 0x04;
  if (c >= 'a' && c <= 'f') return 0x0D;
  if (c >= 'g' && c <= 'z') return 0x05;
  if (c < 0x80) return 0x01;  // the remaining printable characters are punctuation
  return 0x00;
}

struct ClassBytes {
  uint8_t v[256];
};
constexpr ClassBytes MakeClassBytes() {
  ClassBytes t{};
  for (int c = 0; c < 256; ++c) t.v[c] = ClassOfChar(c);
  return t;
}
constexpr ClassBytes kClassBytes = MakeClassBytes();
}  // namespace

// Initialised from constants alone, so it is ready before any dynamic initialiser runs. The macro
// spells out the elements because an array cannot be initialised from another array.
const uint8_t mw_CharClassTable[256] = {
#define MW_ROW(r)                                                                                      \
  kClassBytes.v[r + 0], kClassBytes.v[r + 1], kClassBytes.v[r + 2], kClassBytes.v[r + 3],              \
      kClassBytes.v[r + 4], kClassBytes.v[r + 5], kClassBytes.v[r + 6], kClassBytes.v[r + 7],          \
      kClassBytes.v[r + 8], kClassBytes.v[r + 9], kClassBytes.v[r + 10], kClassBytes.v[r + 11],        \
      kClassBytes.v[r + 12], kClassBytes.v[r + 13], kClassBytes.v[r + 14], kClassBytes.v[r + 15]
    MW_ROW(0),   MW_ROW(16),  MW_ROW(32),  MW_ROW(48),  MW_ROW(64),  MW_ROW(80),  MW_ROW(96),  MW_ROW(112),
    MW_ROW(128), MW_ROW(144), MW_ROW(160), MW_ROW(176), MW_ROW(192), MW_ROW(208), MW_ROW(224), MW_ROW(240),
#undef MW_ROW
};

uint8_t mw_CharClass(int c) {
  // Only the low byte counts, read as signed: bytes from 0x80 on turn negative and get class 0. A
  // sign-extended char, such as -23 for 0xE9, therefore never becomes a table index.
  int s = static_cast<int8_t>(static_cast<uint8_t>(c));
  return s < 0 ? 0 : mw_CharClassTable[s];
}

// Bit 0x08 alone is not enough, since hex letters carry it too: space (0x18) leaves 0x08 under the
// mask, 'A' (0x0C) leaves 0x0C. The terminating zero has class 0x20, which stops SkipSpace at the
// end of the text.
bool mw_IsSpaceClass(int c) { return (mw_CharClass(c) & 0x0C) == 0x08; }
bool mw_IsDigitClass(int c) { return (mw_CharClass(c) & MW_CC_DIGIT) != 0; }

// ---------------------------------------------------------------------------
// Conversions.

namespace {
const char* SkipSpace(const char* p) {
  while (mw_IsSpaceClass(*p)) ++p;
  return p;
}
inline int Digit(char c) { return c - '0'; }

// Steps over an optional sign; true when it was '-'.
bool TakeSign(const char*& p) {
  // Takes one sign at most: in "+-5" the '-' stays at p, no digit is found there and the parsers
  // read 0.
  if (*p != '-' && *p != '+') return false;
  return *p++ == '-';
}

// The decimal digits at p as an unsigned 32-bit value (wrapping), stepped
// over.
uint32_t TakeDigits(const char*& p) {
  uint32_t v = 0;
  while (mw_IsDigitClass(*p)) v = v * 10u + uint32_t(Digit(*p++));
  return v;
}
}  // namespace

int32_t mw_AtoI(const char* text) {
  if (!text) return 0;
  const char* p = SkipSpace(text);
  bool negative = TakeSign(p);
  uint32_t v = TakeDigits(p);
  // Negating as unsigned avoids signed overflow: for "-2147483648", 0 - 0x80000000 is 0x80000000
  // again, the right bit pattern. Text after the digits is ignored, so "-12px" gives -12.
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// The buffer must hold the longest result with its terminating zero: 33 bytes for radix 2, 12 for
// radix 10.
char* mw_IToA(int32_t value, char* buffer, int radix) {
  if (!buffer || radix < 2 || radix > 36) return nullptr;
  char scratch[33];
  int n = 0;
  // Only radix 10 shows a sign; other radices print the 32-bit pattern, so -1 in radix 16 gives
  // "ffffffff".
  bool negative = radix == 10 && value < 0;
  uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Digits come out lowest first and are copied backwards below. Testing u at the end gives the
  // value 0 its one digit.
  do {
    uint32_t d = u % uint32_t(radix);
    scratch[n++] = char(d < 10 ? '0' + d : 'a' + (d - 10));
    u /= uint32_t(radix);
  } while (u);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (n) *out++ = scratch[--n];
  *out = '\0';
  return buffer;
}

float mw_AtoF(const char* text) {
  if (!text) return 0.0f;
  const char* p = SkipSpace(text);
  float sign = TakeSign(p) ? -1.0f : 1.0f;
  // Every step in double precision, each result rounded to single.
  float m = 0.0f;
  // Digits on both sides of the point gather in m, while d grows with each fraction digit: "1.25"
  // leaves m = 125 and d = 100.
  float d = 1.0f;
  while (mw_IsDigitClass(*p)) m = float(double(m) * 10.0 + Digit(*p++));
  if (*p == '.') {
    ++p;
    while (mw_IsDigitClass(*p)) {
      m = float(double(m) * 10.0 + Digit(*p++));
      d = float(double(d) * 10.0);
    }
  }
  // The signed reciprocal of d is rounded to single before it meets m. Dividing m by d instead
  // could change the last bit of results.
  float r = float(double(float(double(sign) / double(d))) * double(m));
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negativeExponent = TakeSign(p);
    uint32_t e = TakeDigits(p);
    float f = 1.0f;
    // Once the factor is infinite more steps change nothing.
    for (uint32_t i = 0; i < e && !std::isinf(f); ++i) f = float(double(f) * 10.0);
    if (negativeExponent) f = float(1.0 / double(f));
    r = float(double(r) * double(f));
  }
  return r;
}

// The result is in 1/128 units: "1.5" has m = 15 and scale = 10, and 1920 x 128 / 1280 = 192. The
// sign is applied after the division, so the cut is toward zero.
int32_t mw_AtoFixed(const char* text) {
  if (!text) return 0;
  const char* p = SkipSpace(text);
  bool negative = TakeSign(p);
  uint32_t m = TakeDigits(p);
  uint32_t scale = 1;
  if (*p == '.') {
    ++p;
    // Fraction digits count while they stand before text position 8.
    while (mw_IsDigitClass(*p)) {
      // The position counts from the start of text, spaces and sign included, so "3.1415926" is
      // read as 3.141592. At most seven fraction digits can count, which keeps scale x 128 within
      // 1280000000 and so inside 32 bits. Later digits are still stepped over to reach an
      // exponent.
      if (p - text < 8) {
        m = m * 10u + uint32_t(Digit(*p));
        scale *= 10u;
      }
      ++p;
    }
  }
  int32_t m128 = static_cast<int32_t>(m * 128u);
  int32_t p128 = static_cast<int32_t>(scale * 128u);
  int64_t v = (int64_t(m128) * 128) / int64_t(p128);
  if (negative) v = -v;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negativeExponent = TakeSign(p);
    uint32_t e = TakeDigits(p);
    int64_t factor;
    if (negativeExponent) {
      // 16384 / (10^e x 128): 128, 12, 1, then 0 for good.
      factor = e == 0 ? 128 : e == 1 ? 12 : e == 2 ? 1 : 0;
    } else {
      // 10^e x 128 as a 32-bit word (0 from e = 25 on).
      uint32_t f = 128;
      for (uint32_t i = 0; i < e && i < 32; ++i) f *= 10u;
      factor = static_cast<int32_t>(f);
    }
    // The factor is in 1/128 units too, so the shift removes the surplus 128: "1.5e2" gives 192 x
    // 12800 >> 7 = 19200, which is 150. The shift rounds down, so "0.5e-2" gives 0 but "-0.5e-2"
    // gives -1.
    v = (v * factor) >> 7;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// ---------------------------------------------------------------------------
// Sort: Bentley and McIlroy, "Engineering a Sort Function" (1993).

namespace {
// Sorts in place for one call, holding the element size, the comparison and the way to swap. Equal
// elements may change their order.
class Sorter {
 public:
  Sorter(char* base, size_t size, mwSortCompare compare) : m_size(size), m_compare(compare) {
    // Every element lies a multiple of size from base, so an aligned base and a size divisible by
    // 4 make all of them word aligned.
    bool wordy = (reinterpret_cast<uintptr_t>(base) % 4 == 0) && (size % 4 == 0);
    m_swapType = !wordy ? 2 : (size == 4 ? 0 : 1);
  }

  void Sort(char* a, size_t n) const {
    const size_t es = m_size;
    for (;;) {
      if (n < 7) {
        Insertion(a, n);
        return;
      }
      char* pm = a + (n / 2) * es;
      // Seven elements use the middle one as pivot, up to 40 the median of first, middle and last,
      // larger ranges the median of three medians. With 80 elements the samples are 0, 10, 20,
      // then 30, 40, 50, then 59, 69, 79.
      if (n > 7) {
        char* pl = a;
        char* pn = a + (n - 1) * es;
        if (n > 40) {
          size_t d = (n / 8) * es;
          pl = Med3(pl, pl + d, pl + 2 * d);
          pm = Med3(pm - d, pm, pm + d);
          pn = Med3(pn - 2 * d, pn - d, pn);
        }
        pm = Med3(pl, pm, pn);
      }
      // The pivot is parked at a, outside the scanned range, so that both scans can compare
      // against a fixed place.
      Swap(a, pm);
      // Three-way partition: equal keys gather at both ends first.
      char* pa = a + es;
      char* pb = pa;
      char* pc = a + (n - 1) * es;
      char* pd = pc;
      bool swapped = false;
      // Kept throughout: a to before pa equals the pivot, pa to before pb is smaller, after pc up
      // to pd is larger, and everything after pd equals the pivot.
      for (;;) {
        int r;
        while (pb <= pc && (r = m_compare(pb, a)) <= 0) {
          if (r == 0) {
            swapped = true;
            Swap(pa, pb);
            pa += es;
          }
          pb += es;
        }
        while (pb <= pc && (r = m_compare(pc, a)) >= 0) {
          if (r == 0) {
            swapped = true;
            Swap(pc, pd);
            pd -= es;
          }
          pc -= es;
        }
        if (pb > pc) break;
        Swap(pb, pc);
        swapped = true;
        pb += es;
        pc -= es;
      }
      // The pivot still stands at a, so the whole range is sorted here, not just the two parts.
      if (!swapped) {
        // Nothing moved: the range is (nearly) in order already.
        Insertion(a, n);
        return;
      }
      char* pn = a + n * es;
      // Brings the equal keys from the ends to the middle. Exchanging the shorter of two
      // neighbouring blocks is enough: 2 equal and 5 smaller keys need 2 swaps. pd is the last
      // slot before the right-hand equal keys, hence the extra es below.
      size_t r = std::min<size_t>(pa - a, pb - pa);
      VecSwap(a, pb - r, r);
      r = std::min<size_t>(pd - pc, pn - pd - es);
      VecSwap(pb, pn - r, r);
      // Keys equal to the pivot are now in their final place and belong to neither part; a range
      // of equal keys ends with both counts 0.
      size_t left = size_t(pb - pa) / es;
      size_t right = size_t(pd - pc) / es;
      char* rightBase = pn - (pd - pc);
      // The smaller part by recursion, the larger one in this loop: the stack
      // stays logarithmic whatever the input.
      if (left <= right) {
        if (left > 1) Sort(a, left);
        if (right <= 1) return;
        a = rightBase;
        n = right;
      } else {
        if (right > 1) Sort(rightBase, right);
        if (left <= 1) return;
        n = left;
      }
    }
  }

 private:
  void Swap(char* a, char* b) const {
    if (m_swapType == 0) {
      uint32_t x, y;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      std::memcpy(a, &y, 4);
      std::memcpy(b, &x, 4);
      return;
    }
    VecSwap(a, b, m_size);
  }

  void VecSwap(char* a, char* b, size_t n) const {
    if (m_swapType <= 1) {
      for (size_t i = 0; i < n; i += 4) {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        std::memcpy(a + i, &y, 4);
        std::memcpy(b + i, &x, 4);
      }
      return;
    }
    for (size_t i = 0; i < n; ++i) std::swap(a[i], b[i]);
  }

  char* Med3(char* a, char* b, char* c) const {
    return m_compare(a, b) < 0 ? (m_compare(b, c) < 0 ? b : (m_compare(a, c) < 0 ? c : a))
                               : (m_compare(b, c) > 0 ? b : (m_compare(a, c) < 0 ? a : c));
  }

  void Insertion(char* a, size_t n) const {
    const size_t es = m_size;
    for (char* pm = a + es; pm < a + n * es; pm += es) {
      // Stopping at an equal key saves swaps and keeps equal neighbours in order within this step.
      for (char* pl = pm; pl > a && m_compare(pl - es, pl) > 0; pl -= es) Swap(pl, pl - es);
    }
  }

  size_t m_size;
  mwSortCompare m_compare;
  int m_swapType;  // 0 one word, 1 words, 2 bytes
};
}  // namespace

void mw_QSort(void* base, size_t count, size_t size, mwSortCompare compare) {
  if (!base || !compare || size == 0 || count < 2) return;
  Sorter(static_cast<char*>(base), size, compare).Sort(static_cast<char*>(base), count);
}

// ---------------------------------------------------------------------------
// Percentage scaling, in 1/128 units rounded to the nearest whole.

namespace {
// The product wraps at 32 bits, so v x num has to stay below 2^31 in size: with num = 100, v may
// reach 21474836.
inline int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// v x num / den in 1/128 units (truncated).
inline int64_t Units(int32_t v, int32_t num, int32_t den) { return (int64_t(Mul32(v, num)) * 128) / den; }
// Adding 64, half of 128, before the shift sends halves upward: 64 units give 1, -64 units give 0.
inline int32_t Round(int64_t units) { return static_cast<int32_t>(static_cast<uint64_t>((units + 64) >> 7)); }
inline int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Position and extent are added before rounding, so the far edge carries the fraction of the near
// one. Edges 1 and 2 at 50 percent are 64 and 64 + 64 units, and both become 1; rounding the
// extent alone would put high at 2. Both values must be computed before low is overwritten.
void ScaleEdges(int32_t& low, int32_t& high, int32_t num, int32_t den) {
  int64_t l = Units(low, num, den);
  int64_t w = Units(Sub32(high, low), num, den);
  low = Round(l);
  high = Round(l + w);
}
}  // namespace

// Returns 1 when the point was scaled, 0 when it was left alone. Percent 0 is refused because it
// is the divisor. Negative values are applied, so the -1 that ZoomSetting answers for no zoom must
// be filtered by the caller.
int mw_UnscalePoint(fwPoint* point, int32_t percent) {
  if (!point || percent == 100 || percent == 0) return 0;
  point->x = Round(Units(point->x, 100, percent));
  point->y = Round(Units(point->y, 100, percent));
  return 1;
}

// Width 33 at 50 percent is 1650 x 128 / 100 = 2112 units, which rounds to 17. Percent 0 is valid
// here and gives an empty size.
int mw_ScaleSize(fwSize* size, int32_t percent) {
  if (!size || percent == 100) return 0;
  size->width = Round(Units(size->width, percent, 100));
  size->height = Round(Units(size->height, percent, 100));
  return 1;
}

int mw_UnscaleSize(fwSize* size, int32_t percent) {
  if (!size || percent == 100 || percent == 0) return 0;
  size->width = Round(Units(size->width, 100, percent));
  size->height = Round(Units(size->height, 100, percent));
  return 1;
}

int mw_ScaleRect(fwRect* rect, int32_t percent) {
  if (!rect || percent == 100) return 0;
  ScaleEdges(rect->left, rect->right, percent, 100);
  ScaleEdges(rect->top, rect->bottom, percent, 100);
  return 1;
}

int mw_UnscaleRect(fwRect* rect, int32_t percent) {
  if (!rect || percent == 100 || percent == 0) return 0;
  ScaleEdges(rect->left, rect->right, 100, percent);
  ScaleEdges(rect->top, rect->bottom, 100, percent);
  return 1;
}

// ---------------------------------------------------------------------------
// Names of result codes.

namespace {
struct ErrorName {
  uint32_t code;
  const char* name;
};
constexpr ErrorName kErrorNames[] = {
    {0x00000, "eSEN_UNKNOWN"},
    {0x20100, "eSEN_INVALID_HANDLE"},
    {0x20101, "eSEN_INVALID_PARAMETER"},
    {0x20400, "eSEN_CANNOT_CREATE_INSTANCE"},
    {0x20403, "eSEN_CANNOT_FOUND_IMPLEMENTATION"},
    {0x20700, "eSEN_INSUFFICIENT_MEMORY"},
    {0x60100, "eSEN_PAL_EVT_PROCESS_DEF_HANDLER"},
    {0x60101, "eSEN_PAL_EVT_PASS_DEF_HANDLER"},
    {0x60102, "eSEN_PAL_EVT_UNKNOWN_EVENT"},
    {0x60103, "eSEN_PAL_EVT_INVALID_TARGETWINDOW"},
    {0x60400, "eSEN_PAL_NET_WOULDBLOCK"},
    {0x60401, "eSEN_PAL_NET_INADDRNONE"},
    {0x60402, "eSEN_PAL_NET_NOT_OPEN_PPP"},
    {0x60403, "eSEN_PAL_NET_NOT_OPEN_SOCKET"},
    {0x60404, "eSEN_PAL_NET_INVALID_HOST_INFO"},
    {0x60405, "eSEN_PAL_NET_NOT_CLOSE_SOCKET"},
    {0x60406, "eSEN_PAL_NET_NOT_SUPPORT_BLOCKING"},
    {0x60407, "eSEN_PAL_NET_URL_NO_NEED_TO_ENCODING:"},
    {0x60408, "eSEN_PAL_NET_URL_NO_NEED_TO_DECODING"},
    {0x60409, "eSEN_PAL_NET_NO_DATA_TRANSMISSION"},
    {0x60700, "eSEN_PAL_COMMON_NO_SHELL"},
    {0x60A00, "eSEN_PAL_DC_NO_DC"},
    {0x60A01, "eSEN_PAL_DC_ASSIGNMENT_FAIL"},
    {0x60D00, "eSEN_PAL_MEM_INVALID_PTR"},
    {0x60D01, "eSEN_PAL_INSUFFICIENT_MEMORY"},
    {0x61000, "eSEN_PAL_CONTROLS_LIST_NOITEM"},
    {0x61001, "eSEN_PAL_CONTROLS_MSGBOX_TIMEOUT"},
    {0x61300, "eSEN_PAL_IMAGE_INVALID_PATH"},
    {0x61301, "eSEN_PAL_IMAGE_DECODE_FAIL"},
    {0x61600, "eSEN_PAL_SOUNDPLAYER_INVALID_MEDIA"},
    {0x61900, "eSEN_PAL_FILE_SUCCESS"},
    {0x61901, "eSEN_PAL_FILE_FAIL"},
    {0x61902, "eSEN_PAL_FILE_NOT_FOUND"},
    {0x61903, "eSEN_PAL_FILE_DIR_NOT_FOUND"},
    {0x61904, "eSEN_PAL_FILE_BAD_FILENAME"},
    {0x61905, "eSEN_PAL_FILE_BAD_HANDLE"},
    {0x61906, "eSEN_PAL_FILE_BAD_SEEK"},
    {0x61907, "eSEN_PAL_FILE_UNKNOWN"},
    {0xA0100, "eSEN_STG_STORAGE_NOT_FOUND"},
    {0xA0101, "eSEN_STG_INVALID_INPUT"},
    {0xA0102, "eSEN_STG_STREAM_NOT_EXIST"},
    {0xA0103, "eSEN_STG_STREAM_ISOPEN"},
    {0xA0104, "eSEN_STG_CANNOT_STREAM_HANDLE"},
    {0xE0102, "eSEN_SDK_CANNOT_LOAD_LIBRARY"},
    {0xE0103, "eSEN_SDK_CANNOT_FOUND_EXPORT_API"},
};
static_assert(sizeof(kErrorNames) / sizeof(kErrorNames[0]) == 45, "45 names");

// Checked at compile time, terminating zero included, because mw_GetErrorName copies without a
// length check.
constexpr bool NamesFit() {
  for (const ErrorName& e : kErrorNames) {
    size_t n = 0;
    while (e.name[n]) ++n;
    if (n + 1 > MW_ERROR_NAME_SIZE) return false;
  }
  return true;
}
static_assert(NamesFit(), "every name fits the name buffer");
}  // namespace

// The buffer needs MW_ERROR_NAME_SIZE bytes. An unlisted code still returns MW_OK with the
// fallback text, which is shorter than the longest checked name and so fits as well.
fwResult mw_GetErrorName(fwResult code, char* buffer) {
  if (!buffer) return MW_FAIL;
  const char* name = "UNKNOWN Error Types";
  // Bits above the low 20 are ignored: 0x80060D01 finds the entry 0x60D01.
  uint32_t key = code & 0xFFFFFu;
  for (const ErrorName& e : kErrorNames) {
    if (e.code == key) {
      name = e.name;
      break;
    }
  }
  std::memcpy(buffer, name, std::strlen(name) + 1);
  return MW_OK;
}

// ---------------------------------------------------------------------------
// Text buffer.

mwTextBuffer::~mwTextBuffer() { fw_Free(m_text); }

// Grows in whole steps: with a step of 64, a need of 100 raises capacity 0 to 128. m_step must be
// above zero or the loop would not end. Capacity leaves out the terminating zero, hence the extra
// byte allocated.
bool mwTextBuffer::Reserve(size_t length) {
  size_t capacity = m_capacity;
  while (capacity < length) capacity += m_step;
  if (capacity == m_capacity) return true;
  auto* block = static_cast<char*>(fw_AllocZero(capacity + 1));
  // The old block is freed only after the new one exists, so a failure leaves the text and its
  // length as they were.
  if (!block) return false;
  if (m_text) std::memcpy(block, m_text, m_length);
  fw_Free(m_text);
  m_text = block;
  m_capacity = capacity;
  return true;
}

// The bytes must not point into this buffer's own text, since Reserve may free that block before
// they are copied.
bool mwTextBuffer::Append(const char* bytes, size_t n) {
  if (n == 0) return true;
  if (!Reserve(m_length + n)) return false;
  std::memcpy(m_text + m_length, bytes, n);
  m_length += n;
  m_text[m_length] = 0;
  return true;
}

bool mwTextBuffer::Append(const char* text) { return Append(text, std::strlen(text)); }

// Puts a backslash before quotes and backslashes only; other characters go in unchanged, and null
// text gives an empty pair of quotes. If an append fails midway, the part already written stays in
// the buffer.
bool mwTextBuffer::AppendQuoted(const char* text) {
  if (!Append("\"", 1)) return false;
  for (const char* p = text ? text : ""; *p; ++p) {
    if ((*p == '"' || *p == '\\') && !Append("\\", 1)) return false;
    if (!Append(p, 1)) return false;
  }
  return Append("\"", 1);
}
