// The middleware's conversions, sort, scaling, character classes and error
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "middleware/mwErrorNames.h"
#include "middleware/mwRuntime.h"

namespace {

// Checks the middleware's small runtime against fixed tables and reference results: number parsing
// and printing, character classes, sorting, percentage scaling, error names and the growing text
// buffer. The sort tests build raw elements, run the sort with a comparison that watches it, and
// compare the outcome with std::sort or with keys chosen during the run. That comparison and the
// test allocator keep their state in static members, because plain function pointers carry no
// context, so each test resets the state it relies on.
TEST(MwConvert, AtoI) {
  struct Case {
    const char* text;
    // Parsing stops at the first character that is not a digit, and values wrap to 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1.
    int32_t value;
  } cases[] = {
      {"  -0042x", -42}, {"+", 0},           {"\xC2" "5", 0},      {"\t\n\v\f\r 17", 17}, {"123", 123},
      {"-2147483648", INT32_MIN}, {"2147483648", INT32_MIN}, {"4294967297", 1}, {"+7", 7}, {"--7", 0},
      {"", 0}, {"0x1F", 0}, {"12 34", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, mw_AtoI(c.text)) << c.text;
  EXPECT_EQ(0, mw_AtoI(nullptr));
}

TEST(MwConvert, IToA) {
  // The longest result is 32 binary digits and a zero, 33 bytes.
  char buffer[40];
  struct Case {
    // Only radix 10 prints a sign. Other radixes show the 32-bit pattern, so -255 in radix 16 is
    // ffffff01.
    int32_t value;
    int radix;
    const char* text;
  } cases[] = {
      {-255, 16, "ffffff01"}, {-255, 10, "-255"}, {0, 10, "0"},           {0, 2, "0"},
      {255, 2, "11111111"},   {35, 36, "z"},      {INT32_MIN, 10, "-2147483648"},
      {-1, 2, "11111111111111111111111111111111"}, {123456, 8, "361100"},
  };
  for (const Case& c : cases) {
    // The filler makes a missing terminating zero visible.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(buffer, mw_IToA(c.value, buffer, c.radix));
    EXPECT_STREQ(c.text, buffer);
  }
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(nullptr, mw_IToA(5, buffer, 1));
  EXPECT_EQ(nullptr, mw_IToA(5, buffer, 37));
  // A refused radix leaves the buffer untouched.
  EXPECT_EQ('#', buffer[0]);
  EXPECT_EQ(nullptr, mw_IToA(5, nullptr, 10));
}

TEST(MwConvert, AtoFixed) {
  struct Case {
    const char* text;
    // Fixed point with 7 fraction bits, so 1.0 is 128 and 1.5 is 192. Negative exponents lose
    // precision: "5e-1" gives 60, not the 64 of "0.5", which matches 5 times a tenth cut down to
    // 12/128.
    int32_t value;
  } cases[] = {
      {"1.5", 192},   {"0.0078125", 0}, {"2e1", 2560}, {"5e-1", 60}, {"-1.5", -192}, {"  3", 384},
      {"1e-2", 1},    {"1e-3", 0},      {"7", 896},    {"0.5", 64},  {"1.25e+1", 1600},
      {"1e-30", 0},   {"1e40", 0},  // huge exponents neither divide by zero nor loop
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, mw_AtoFixed(c.text)) << c.text;
  EXPECT_EQ(0, mw_AtoFixed(nullptr));
}

TEST(MwConvert, AtoF) {
  EXPECT_EQ(150.0f, mw_AtoF("1.5e2"));
  EXPECT_EQ(-0.25f, mw_AtoF(" -0.25"));
  EXPECT_EQ(3.0f, mw_AtoF("3"));
  EXPECT_EQ(0.0f, mw_AtoF(nullptr));
  EXPECT_FLOAT_EQ(0.015f, mw_AtoF("1.5e-2"));
  // The exponent does not fit in 32 bits; the result must be infinity, and zero for its negative
  // twin.
  EXPECT_TRUE(std::isinf(mw_AtoF("1e4000000000")));  // stops once infinite
  EXPECT_EQ(0.0f, mw_AtoF("1e-4000000000"));
}

TEST(MwConvert, CharacterClasses) {
  EXPECT_EQ(0x38, mw_CharClass('\t'));
  EXPECT_EQ(0x28, mw_CharClass('\n'));
  EXPECT_EQ(0x18, mw_CharClass(' '));
  EXPECT_EQ(0x20, mw_CharClass(0x7F));
  EXPECT_EQ(0x01, mw_CharClass('~'));
  // Classes are sums of bits, and a bit can occur in more than one kind of character: 0x08 is in
  // the value of 'C' and also in that of the space.
  EXPECT_EQ(0x0C, mw_CharClass('C'));
  EXPECT_EQ(0x04, mw_CharClass('Q'));
  EXPECT_EQ(0x0D, mw_CharClass('f'));
  EXPECT_EQ(0x05, mw_CharClass('g'));
  EXPECT_EQ(0x02, mw_CharClass('9'));
  EXPECT_EQ(0x00, mw_CharClass(0xE9));
  // A negative code, as a signed char can produce, yields no class instead of indexing ahead of
  // the table.
  EXPECT_EQ(0x00, mw_CharClass(-3));
  for (int c = 0x80; c < 0x100; ++c) EXPECT_EQ(0, mw_CharClassTable[c]);
  int spaces = 0;
  for (int c = 0; c < 256; ++c) spaces += mw_IsSpaceClass(c);
  // Tab, line feed, vertical tab, form feed, carriage return and space. The sum works because the
  // function returns exactly 1 for each.
  EXPECT_EQ(6, spaces);
}

// Counts the comparisons and checks that they only ever see the array.
struct SortProbe {
  static inline long calls = 0;
  // The array's bounds as a half-open range, set before each sort.
  static inline const char* lo = nullptr;
  static inline const char* hi = nullptr;
};
// The keys are copied out with memcpy because elements may lie at unaligned addresses. They are
// compared rather than subtracted, since the difference of two random keys can overflow.
template <class T>
int CompareCounted(const void* a, const void* b) {
  ++SortProbe::calls;
  EXPECT_TRUE(static_cast<const char*>(a) >= SortProbe::lo && static_cast<const char*>(a) < SortProbe::hi);
  EXPECT_TRUE(static_cast<const char*>(b) >= SortProbe::lo && static_cast<const char*>(b) < SortProbe::hi);
  T x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x.key < y.key ? -1 : x.key > y.key ? 1 : 0;
}

// The tail repeats the low byte of the key, so an element moved only in part is noticed.
template <size_t N>
struct Record {
  int32_t key;
  unsigned char tail[N];
};

// Takes the keys by value because they are sorted in place as the reference. The eight spare bytes
// in the storage leave room for the offset.
template <size_t N>
void SortAndCompare(std::vector<int32_t> keys, size_t offset) {
  using R = Record<N>;
  std::vector<unsigned char> storage(keys.size() * sizeof(R) + 8);
  unsigned char* base = storage.data() + offset;  // offset 1 makes the base unaligned
  for (size_t i = 0; i < keys.size(); ++i) {
    R r{};
    r.key = keys[i];
    std::memset(r.tail, int(keys[i] & 0xFF), N);
    std::memcpy(base + i * sizeof(R), &r, sizeof r);
  }
  SortProbe::lo = reinterpret_cast<const char*>(base);
  SortProbe::hi = SortProbe::lo + keys.size() * sizeof(R);
  mw_QSort(base, keys.size(), sizeof(R), &CompareCounted<R>);
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size(); ++i) {
    R r;
    std::memcpy(&r, base + i * sizeof(R), sizeof r);
    ASSERT_EQ(keys[i], r.key) << "at " << i;
    for (size_t k = 0; k < N; ++k) ASSERT_EQ(static_cast<unsigned char>(keys[i] & 0xFF), r.tail[k]);
  }
}

TEST(MwSort, OrdersAsStdSortForManyShapes) {
  // A fixed seed gives the same inputs on every run.
  std::mt19937 rng(99);
  for (size_t n : {2u, 3u, 6u, 7u, 8u, 40u, 41u, 100u, 1000u, 5000u}) {
    std::vector<std::vector<int32_t>> inputs;
    std::vector<int32_t> v(n);
    for (auto& x : v) x = int32_t(rng());
    inputs.push_back(v);                                        // random
    for (auto& x : v) x = int32_t(rng() % 5);
    inputs.push_back(v);                                        // many equal keys
    std::iota(v.begin(), v.end(), 0);
    inputs.push_back(v);                                        // sorted
    std::reverse(v.begin(), v.end());
    inputs.push_back(v);                                        // reversed
    // Rises and then falls; for n = 8 the keys are 0 1 2 3 4 3 2 1.
    for (size_t i = 0; i < n; ++i) v[i] = int32_t(i < n / 2 ? i : n - i);
    inputs.push_back(v);                                        // organ pipe
    std::fill(v.begin(), v.end(), 7);
    inputs.push_back(v);                                        // all equal
    for (const auto& keys : inputs) {
      SortAndCompare<0>(keys, 0);   // 4-byte elements: single words
      SortAndCompare<4>(keys, 0);   // 8-byte elements: words
      SortAndCompare<1>(keys, 0);   // 5-byte elements: bytes
      SortAndCompare<8>(keys, 1);   // unaligned base: bytes
      // An ASSERT in the helper only leaves the helper, so the loop has to stop itself.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(MwSort, SmallAndSortedInputs) {
  std::vector<int32_t> keys = {5};
  SortProbe::calls = 0;
  SortAndCompare<0>(keys, 0);
  SortAndCompare<0>({}, 0);
  // One element or none needs no comparison at all.
  EXPECT_EQ(0, SortProbe::calls);
  // Below 7 elements: insertion only, so sorted input costs n - 1 compares.
  SortProbe::calls = 0;
  SortAndCompare<0>({1, 2, 3, 4, 5, 6}, 0);
  EXPECT_EQ(5, SortProbe::calls);
  // Sorted distinct keys: one partition pass moves nothing, and insertion
  // sort finishes the nearly ordered range in linear time.
  std::vector<int32_t> sorted(10000);
  std::iota(sorted.begin(), sorted.end(), 0);
  SortProbe::calls = 0;
  SortAndCompare<0>(sorted, 0);
  // A full n log n sort would take about 10000 x 13 = 130000 comparisons, far over this bound.
  EXPECT_LT(SortProbe::calls, 4 * 10000);
}

TEST(MwScale, PointsSizesAndRectangles) {
  fwRect r(10, 10, 20, 20);
  EXPECT_EQ(1, mw_ScaleRect(&r, 150));
  EXPECT_EQ(fwRect(15, 15, 30, 30).left, r.left);
  EXPECT_EQ(15, r.top);
  EXPECT_EQ(30, r.right);
  EXPECT_EQ(30, r.bottom);
  fwRect same(1, 2, 3, 4);
  // The result is 0 when nothing was changed, as at 100 percent.
  EXPECT_EQ(0, mw_ScaleRect(&same, 100));
  EXPECT_EQ(1, same.left);
  EXPECT_EQ(4, same.bottom);
  EXPECT_EQ(0, mw_ScaleRect(nullptr, 50));
  // The width is converted on its own, so edges stay consistent.
  fwRect odd(1, 1, 4, 4);
  EXPECT_EQ(1, mw_ScaleRect(&odd, 50));
  EXPECT_EQ(1, odd.left);   // 0.5 rounds up
  EXPECT_EQ(2, odd.right);  // 0.5 + 1.5 = 2
  fwRect back(15, 15, 30, 30);
  EXPECT_EQ(1, mw_UnscaleRect(&back, 150));
  EXPECT_EQ(10, back.left);
  EXPECT_EQ(20, back.right);
  fwPoint p(-30, 45);
  EXPECT_EQ(1, mw_UnscalePoint(&p, 150));
  // Negative coordinates scale too: -30 / 1.5 = -20.
  EXPECT_EQ(-20, p.x);
  EXPECT_EQ(30, p.y);
  fwSize s(200, 7);
  EXPECT_EQ(1, mw_ScaleSize(&s, 50));
  EXPECT_EQ(100, s.width);
  EXPECT_EQ(4, s.height);  // 3.5 rounds up
  EXPECT_EQ(1, mw_UnscaleSize(&s, 50));
  EXPECT_EQ(200, s.width);
  // Unscaling by 0 percent would divide by zero: refused, unchanged.
  EXPECT_EQ(0, mw_UnscaleSize(&s, 0));
  EXPECT_EQ(0, mw_UnscalePoint(&p, 0));
  EXPECT_EQ(0, mw_UnscaleRect(&back, 0));
  EXPECT_EQ(200, s.width);
}

TEST(MwErrorNames, NamesByTheLowTwentyBits) {
  char buffer[MW_ERROR_NAME_SIZE];
  EXPECT_EQ(0x40360100u, mw_GetErrorName(0x80320403u, buffer));
  EXPECT_STREQ("eSEN_CANNOT_FOUND_IMPLEMENTATION", buffer);
  // The top bits differ from the first code, but the low twenty, 0x20403, are the same and so is
  // the name.
  mw_GetErrorName(0x40320403u, buffer);
  EXPECT_STREQ("eSEN_CANNOT_FOUND_IMPLEMENTATION", buffer);
  mw_GetErrorName(0x80360407u, buffer);
  EXPECT_STREQ("eSEN_PAL_NET_URL_NO_NEED_TO_ENCODING:", buffer);
  mw_GetErrorName(0x805A0104u, buffer);
  EXPECT_STREQ("eSEN_STG_CANNOT_STREAM_HANDLE", buffer);
  mw_GetErrorName(0x12345678u, buffer);
  EXPECT_STREQ("UNKNOWN Error Types", buffer);
  mw_GetErrorName(0x40000000u, buffer);
  // Low bits of zero have a name of their own, distinct from the text for codes not in the table.
  EXPECT_STREQ("eSEN_UNKNOWN", buffer);
  EXPECT_EQ(0x80300000u, mw_GetErrorName(0x80320403u, nullptr));
}

TEST(MwErrorNames, TheSingletonGoesWithTheMiddlewaresObjects) {
  // Instance only looks and never creates; GetInstance creates on first use.
  EXPECT_EQ(nullptr, mwErrorNames::Instance());
  mwErrorNames* names = mwErrorNames::GetInstance();
  ASSERT_NE(nullptr, names);
  EXPECT_EQ(names, mwErrorNames::GetInstance());
  EXPECT_STREQ("middleware", names->ComponentName());
  // Destruction goes by component name, and the singleton's pointer is cleared with it.
  fw_DestroyComponentObjects("middleware");
  EXPECT_EQ(nullptr, mwErrorNames::Instance());
}

}  // namespace

namespace {

// McIlroy's adversary ("A Killer Adversary for Quicksort", 1999), mirrored:
// it decides the keys while the sort runs, freezing the largest keys first,
// so that every pivot is among the largest and the part below it is as big as
// it can be. The sort must still keep its stack small.
struct Adversary {
  // Keys by item number. The sorted array holds only these numbers, so keys can be decided while
  // items move.
  static inline std::vector<int> val;
  // The key of items not yet decided. It lies below every frozen key.
  static inline int gas = 0;
  static inline int solid = 0;
  // The undecided item compared last, taken as the likely pivot.
  static inline int candidate = -1;
  static inline uintptr_t lowestStack = UINTPTR_MAX;
  static int Compare(const void* a, const void* b) {
    volatile char probe = 0;
    // With a stack that grows downwards, the lowest address seen marks the deepest call.
    lowestStack = std::min(lowestStack, reinterpret_cast<uintptr_t>(&probe));
    int x = *static_cast<const int*>(a);
    int y = *static_cast<const int*>(b);
    // Two undecided items cannot be ordered, so one is frozen, preferably the candidate. Frozen
    // keys count down from the array's size: each new one is below all earlier ones and above the
    // undecided value, so answers already given stay true.
    if (val[x] == gas && val[y] == gas) {
      if (x == candidate) {
        val[x] = int(val.size()) - solid++;
      } else {
        val[y] = int(val.size()) - solid++;
      }
    }
    if (val[x] == gas) {
      candidate = x;
    } else if (val[y] == gas) {
      candidate = y;
    }
    return val[x] < val[y] ? -1 : val[x] > val[y] ? 1 : 0;
  }
};

TEST(MwSort, AnAdversaryCannotDeepenTheStack) {
  const int n = 6000;
  Adversary::val.assign(n, -1);
  Adversary::gas = -1;
  Adversary::solid = 0;
  Adversary::candidate = -1;
  std::vector<int> items(n);
  std::iota(items.begin(), items.end(), 0);
  volatile char top = 0;
  Adversary::lowestStack = UINTPTR_MAX;
  mw_QSort(items.data(), items.size(), sizeof(int), &Adversary::Compare);
  // 32 KB for 6000 items is about 5 bytes per item, so a recursion whose depth grows with the item
  // count would not fit.
  uintptr_t depth = reinterpret_cast<uintptr_t>(&top) - Adversary::lowestStack;
  EXPECT_LT(depth, 32u * 1024) << "stack depth in bytes";
  // Checks against the final keys; items never decided share the lowest key and may stand in any
  // order.
  for (int i = 1; i < n; ++i) ASSERT_LE(Adversary::val[items[i - 1]], Adversary::val[items[i]]);
}

// The engine allocator for the text buffer tests: malloc, recording the
// sizes asked for, or refusing everything.
struct RecordingAllocator {
  // Installs the allocator for the lifetime of this object. Buffers that use it must be gone
  // first, which is why the test keeps its buffer in an inner block.
  RecordingAllocator() { fw_SetEngineAllocator(Alloc, Free); }
  ~RecordingAllocator() { fw_SetEngineAllocator(nullptr, nullptr); }
  static void* Alloc(size_t size) {
    // Recorded before the refusal is decided, so refused requests are listed as well.
    sizes.push_back(size);
    return refuse ? nullptr : std::malloc(size);
  }
  static void Free(void* p) { std::free(p); }
  static inline std::vector<size_t> sizes;
  static inline bool refuse = false;
};

TEST(MwTextBuffer, GrowsByItsStepAndKeepsAZero) {
  RecordingAllocator heap;
  RecordingAllocator::sizes.clear();
  RecordingAllocator::refuse = false;
  {
    mwTextBuffer text(8);
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_TRUE(text.Append("", 0));
    EXPECT_TRUE(RecordingAllocator::sizes.empty());
    EXPECT_TRUE(text.Append("abc"));
    EXPECT_TRUE(text.Append("defgh"));  // exactly one step
    EXPECT_TRUE(text.Append("i"));      // a second step
    EXPECT_STREQ(text.Text(), "abcdefghi");
    EXPECT_EQ(text.Length(), 9u);
    // Steps of 8 plus one for the zero: 8 + 1 = 9 holds "abcdefgh", and the ninth character asks
    // for 16 + 1 = 17.
    EXPECT_EQ(RecordingAllocator::sizes, (std::vector<size_t>{9, 17}));
    EXPECT_TRUE(text.Reserve(40));  // whole steps: 40 characters and the zero
    EXPECT_EQ(RecordingAllocator::sizes.back(), 41u);
    EXPECT_STREQ(text.Text(), "abcdefghi");

    // Quoting escapes quotes and backslashes; no text is the empty one.
    EXPECT_TRUE(text.AppendQuoted("a\"b\\c"));
    EXPECT_TRUE(text.AppendQuoted(nullptr));
    // Null adds an empty pair of quotes.
    EXPECT_STREQ(text.Text(), "abcdefghi\"a\\\"b\\\\c\"\"\"");

    // Without memory nothing is appended, and the text stays as it was.
    RecordingAllocator::refuse = true;
    std::string before = text.Text();
    // The text has 20 characters by now; 40 more exceed the reserved 40, so the buffer would have
    // to grow.
    EXPECT_FALSE(text.Append(std::string(40, 'x').c_str()));
    EXPECT_FALSE(text.Reserve(100));
    EXPECT_EQ(text.Text(), before);
    EXPECT_EQ(text.Length(), before.size());
    EXPECT_TRUE(text.Reserve(before.size()));  // room it already has
    // The flag is static and would otherwise stay set for later users of this allocator.
    RecordingAllocator::refuse = false;
  }
}

}  // namespace
