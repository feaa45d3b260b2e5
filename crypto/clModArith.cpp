#include "crypto/clModArith.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CL_SELECT_AVX2 1
#endif

#include "crypto/clBigNumLimbs52.h"
#include "crypto/clBigNumWords.h"
#include "framework/fwMemory.h"
#include "framework/port/fwCpu.h"

namespace {

#ifdef CL_SELECT_AVX2
// dst = entry index of a table of kN double words an entry, on 32-byte
// vectors: every entry loaded and masked by a comparison of its number with
// index, the result kept in registers.
template <int kN>
__attribute__((target("avx2"))) void SelectAvx2(uint64_t* dst, const uint64_t* table, int entries,
                                                uint32_t index) {
  constexpr int kVectors = kN / 4;
  __m256i acc[kVectors];
  for (int v = 0; v < kVectors; ++v) acc[v] = _mm256_setzero_si256();
  const __m256i want = _mm256_set1_epi64x(index);
  __m256i at = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi64x(1);
  for (int i = 0; i < entries; ++i) {
    const __m256i mask = _mm256_cmpeq_epi64(at, want);
    const __m256i* entry = reinterpret_cast<const __m256i*>(table + size_t(i) * kN);
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) acc[v] = _mm256_or_si256(acc[v], _mm256_and_si256(_mm256_loadu_si256(entry + v), mask));
    at = _mm256_add_epi64(at, one);
  }
#pragma GCC unroll 8
  for (int v = 0; v < kVectors; ++v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst) + v, acc[v]);
}
#endif

// 1 mod m: zero for a modulus of 1, else one.
int SetOneMod(clBigNumber* r, const clBigNumber* m) {
  if (clBigNumber::IsWord(m, 1)) return clBigNumber::Zero(r);
  return clBigNumber::One(r);
}

// Copies the magnitude of a (at most n words) into n words, zero-padded.
inline void Pad(uint32_t* dst, const clBigNumber* a, int n) {
  int k = a->used < n ? a->used : n;
  if (k) std::memcpy(dst, a->words, size_t(k) * sizeof(uint32_t));
  if (k < n) std::memset(dst + k, 0, size_t(n - k) * sizeof(uint32_t));
}

// Stores n words as the (positive) value of r.
int Unpad(clBigNumber* r, const uint32_t* src, int n) {
  if (!clBigNumber::Expand(r, n)) return 0;
  std::memcpy(r->words, src, size_t(n) * sizeof(uint32_t));
  r->used = n;
  r->negative = 0;
  clBigNumber::Trim(r);
  return 1;
}

// The Montgomery context an exponentiation works with: the caller's, or one
// made here for the modulus and freed with this object.
class MontHolder {
 public:
  MontHolder(clMontgomeryContext* given, const clBigNumber* m, clBigNumberContext* ctx) : m_mont(given) {
    if (m_mont) return;
    m_own = clMontgomeryContext::Create();
    if (m_own && clMontgomeryContext::Set(m_own, m, ctx)) m_mont = m_own;
  }
  ~MontHolder() { clMontgomeryContext::Free(m_own); }
  MontHolder(const MontHolder&) = delete;
  MontHolder& operator=(const MontHolder&) = delete;
  clMontgomeryContext* Get() const { return m_mont; }

 private:
  clMontgomeryContext* m_mont = nullptr;
  clMontgomeryContext* m_own = nullptr;
};

// Base reduced into [0, m) when it is negative or not below m; out is a
// temporary when a reduction is needed, else a itself.
const clBigNumber* ReducedBase(const clBigNumber* a, const clBigNumber* m, clBigNumber* tmp,
                               clBigNumberContext* ctx) {
  if (!a->negative && clBigNumber::CompareAbs(a, m) < 0) return a;
  if (!tmp) return nullptr;
  if (!clBigNumber::Div(nullptr, tmp, a, m, ctx)) return nullptr;
  if (!clBigNumber::NonNegMod(tmp, m)) return nullptr;
  return tmp;
}

bool OddModulus(const clBigNumber* m) { return m->used > 0 && (m->words[0] & 1u); }

// The forms a kernel keeps numbers in. Each says how many Words an array
// holds for a modulus, how numbers go in and out, and which products run.

// Words of 32 or 64 bits (the 32-bit words of a number read in pairs).
template <class W>
struct WordForm {
  using Word = W;
  static constexpr int kPer = int(sizeof(W) / sizeof(uint32_t));  // 32-bit words per Word

  static int Count(const clMontgomeryContext* mont) { return mont->N.used / kPer; }
  // dst = the magnitude of a (below the modulus) in n Words.
  static void Load(W* dst, const clBigNumber* a, int n) {
    int used = a->used;
    for (int i = 0; i < n; ++i) {
      W w = 0;
      for (int k = 0; k < kPer; ++k) {
        int idx = i * kPer + k;
        if (idx < used) w |= W(a->words[idx]) << (32 * k);
      }
      dst[i] = w;
    }
  }
  static int Store(clBigNumber* r, const W* src, int n) {
    int words = n * kPer;
    if (!clBigNumber::Expand(r, words)) return 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < kPer; ++k) r->words[i * kPer + k] = uint32_t(src[i] >> (32 * k));
    r->used = words;
    r->negative = 0;
    clBigNumber::Trim(r);
    return 1;
  }
  static void LoadRR(W* dst, const clMontgomeryContext* mont, int n) { Load(dst, &mont->RR, n); }
  static W N0(const clMontgomeryContext* mont, const W* N) {
    if constexpr (kPer == 1) {
      (void)N;
      return mont->nPrime;
    } else {
      (void)mont;
      return clw_NegInverse64(N[0]);
    }
  }
  static void Mul(W* r, const W* a, const W* b, const W* N, int n, W n0, W* scratch, bool dualCarry) {
    if constexpr (kPer == 1) {
      (void)dualCarry;
      clw_MontMul(r, a, b, N, n, n0, scratch);
    } else {
      clw_MontMul2(r, a, b, N, n, n0, scratch, dualCarry);
    }
  }
  static void Sqr(W* r, const W* a, const W* N, int n, W n0, W* scratch, bool dualCarry) {
    if constexpr (kPer == 1) {
      (void)dualCarry;
      clw_MontSqr(r, a, N, n, n0, scratch);
    } else {
      clw_MontSqr2(r, a, N, n, n0, scratch, dualCarry);
    }
  }
  // The products are exact: out of Montgomery form a number is below N.
  static void Finish(W*, const W*, int) {}
  // dst = entry index of a table of n-Word entries, every entry read alike
  // and taken or left under a mask.
  static void Select(W* dst, const W* table, int entries, uint32_t index, int n) {
    // The sizes of RSA-1024/2048 and their halves with the length fixed, so
    // the masked reads run on vectors with the result kept in registers.
    if constexpr (kPer == 2) {
#ifdef CL_SELECT_AVX2
      static const bool avx2 = fw_CpuFeatures().avx2;
      if (avx2) {
        switch (n) {
          case 8: return SelectAvx2<8>(dst, table, entries, index);
          case 16: return SelectAvx2<16>(dst, table, entries, index);
          case 32: return SelectAvx2<32>(dst, table, entries, index);
          default: break;
        }
      }
#endif
      switch (n) {
        case 8: return SelectFixed<8>(dst, table, entries, index, n);
        case 16: return SelectFixed<16>(dst, table, entries, index, n);
        case 32: return SelectFixed<32>(dst, table, entries, index, n);
        default: break;
      }
    }
    SelectFixed<0>(dst, table, entries, index, n);
  }
  // With kN fixed the result gathers in vector registers, 16 bytes at a
  // time, rather than in dst, which the compiler must assume may alias the
  // table.
  template <int kN>
  static void SelectFixed(W* dst, const W* table, int entries, uint32_t index, int count) {
    if constexpr (kN != 0) {
      typedef uint64_t V __attribute__((vector_size(16)));
      constexpr int kVectors = kN * int(sizeof(W)) / 16;
      V acc[kVectors] = {};
      for (int i = 0; i < entries; ++i) {
        const uint32_t diff = uint32_t(i) ^ index;
        const uint64_t m = uint64_t(0) - uint64_t(((diff | (0u - diff)) >> 31) ^ 1u);
        const V mask = {m, m};
        const unsigned char* entry = reinterpret_cast<const unsigned char*>(table + size_t(i) * kN);
#pragma GCC unroll 16
        for (int v = 0; v < kVectors; ++v) {
          V x;
          std::memcpy(&x, entry + 16 * v, 16);
          acc[v] |= x & mask;
        }
      }
      std::memcpy(dst, acc, sizeof(acc));
    } else {
      std::memset(dst, 0, size_t(count) * sizeof(W));
      for (int i = 0; i < entries; ++i) {
        const uint32_t diff = uint32_t(i) ^ index;
        const W mask = W(0) - W(((diff | (0u - diff)) >> 31) ^ 1u);
        const W* entry = table + size_t(i) * count;
        for (int j = 0; j < count; ++j) dst[j] |= entry[j] & mask;
      }
    }
  }
};

// 52-bit limbs in whole vectors (clBigNumLimbs52.h). The products leave
// their results below 2N; only the final one is brought below N.
struct Limb52Form {
  using Word = uint64_t;
  static constexpr uint64_t kMask = (uint64_t(1) << 52) - 1;

  static int Limbs(int n) {
    static constexpr int kSizes[] = {10, 20, 40};
    for (int limbs : kSizes)
      if (n == clw_Limbs52Lanes(limbs)) return limbs;
    return 0;
  }
  static int Count(const clMontgomeryContext* mont) {
    return clw_Limbs52Lanes(clw_Limbs52For(mont->N.used));
  }
  static void Load(uint64_t* dst, const clBigNumber* a, int n) {
    const int limbs = Limbs(n);
    unsigned __int128 bits = 0;
    int have = 0, next = 0;
    for (int i = 0; i < n; ++i) {
      while (i < limbs && have < 52) {
        const uint64_t w = next < a->used ? a->words[next] : 0;
        bits |= static_cast<unsigned __int128>(w) << have;
        have += 32;
        ++next;
      }
      dst[i] = i < limbs ? uint64_t(bits) & kMask : 0;
      if (i < limbs) {
        bits >>= 52;
        have -= 52;
      }
    }
  }
  static int Store(clBigNumber* r, const uint64_t* src, int n) {
    const int limbs = Limbs(n);
    const int words = (52 * limbs + 31) / 32;
    if (!clBigNumber::Expand(r, words)) return 0;
    unsigned __int128 bits = 0;
    int have = 0, out = 0;
    for (int i = 0; i < limbs; ++i) {
      bits |= static_cast<unsigned __int128>(src[i]) << have;
      have += 52;
      for (; have >= 32; have -= 32, bits >>= 32) r->words[out++] = uint32_t(bits);
    }
    if (have > 0) r->words[out++] = uint32_t(bits);
    r->used = out;
    r->negative = 0;
    clBigNumber::Trim(r);
    return 1;
  }
  // R^2 mod N for R = 2^(52 limbs): the context's 2^(2 ri) mod N doubled
  // the missing number of times, each doubling reduced; kept with the
  // context after the first time.
  static void LoadRR(uint64_t* dst, const clMontgomeryContext* mont, int n) {
    if (mont->rr52 && mont->rr52Lanes == n) {
      std::memcpy(dst, mont->rr52, size_t(n) * sizeof(uint64_t));
      return;
    }
    MakeRR(dst, mont, n);
    DropRR(mont);
    mont->rr52 = static_cast<uint64_t*>(fw_Alloc(size_t(n) * sizeof(uint64_t)));
    if (!mont->rr52) return;
    std::memcpy(mont->rr52, dst, size_t(n) * sizeof(uint64_t));
    mont->rr52Lanes = n;
  }
  // Frees the kept R^2, cleared first (it follows from the modulus, which
  // may be a secret prime).
  static void DropRR(const clMontgomeryContext* mont) {
    if (!mont->rr52) return;
    explicit_bzero(mont->rr52, size_t(mont->rr52Lanes) * sizeof(uint64_t));
    fw_Free(mont->rr52);
    mont->rr52 = nullptr;
    mont->rr52Lanes = 0;
  }
  static void MakeRR(uint64_t* dst, const clMontgomeryContext* mont, int n) {
    const int words = mont->N.used;
    uint32_t rr[64], t[64];
    for (int i = 0; i < words; ++i) rr[i] = i < mont->RR.used ? mont->RR.words[i] : 0;
    for (int d = 2 * (52 * Limbs(n) - mont->ri); d > 0; --d) {
      const uint32_t out = rr[words - 1] >> 31;
      for (int i = words - 1; i > 0; --i) rr[i] = (rr[i] << 1) | (rr[i - 1] >> 31);
      rr[0] <<= 1;
      const uint32_t borrow = clw_Sub(t, rr, mont->N.words, words);
      const uint32_t mask = 0u - (out | (borrow ^ 1u));
      for (int i = 0; i < words; ++i) rr[i] = (t[i] & mask) | (rr[i] & ~mask);
    }
    clBigNumber view = {rr, words, words, 0, clBigNumber::kStaticData};
    Load(dst, &view, n);
  }
  static uint64_t N0(const clMontgomeryContext*, const uint64_t* N) { return clw_NegInverse64(N[0]) & kMask; }
  static void Mul(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, int n, uint64_t n0,
                  uint64_t*, bool) {
    clw_Limbs52MontMul(r, a, b, N, Limbs(n), n0);
  }
  static void Sqr(uint64_t* r, const uint64_t* a, const uint64_t* N, int n, uint64_t n0, uint64_t* scratch,
                  bool dualCarry) {
    Mul(r, a, a, N, n, n0, scratch, dualCarry);
  }
  static void Select(uint64_t* dst, const uint64_t* table, int entries, uint32_t index, int n) {
    clw_Limbs52Select(dst, table, entries, index, n);
  }
  // r (at most N) less N when not below it, touching the same limbs either
  // way: one pass for the borrow, one under the mask.
  static void Finish(uint64_t* r, const uint64_t* N, int n) {
    const int limbs = Limbs(n);
    uint64_t borrow = 0;
    for (int i = 0; i < limbs; ++i) borrow = (r[i] - N[i] - borrow) >> 63;
    const uint64_t mask = (borrow ^ 1u) * kMask;
    borrow = 0;
    for (int i = 0; i < limbs; ++i) {
      const uint64_t d = r[i] - (N[i] & mask) - borrow;
      r[i] = d & kMask;
      borrow = d >> 63;
    }
  }
};

// Montgomery products over the modulus in one of the forms above. Each
// kernel owns a heap area holding the modulus in its form and the caller's
// arrays, cleared when it goes.
template <class F>
class Kernel {
 public:
  using Form = F;
  using W = typename F::Word;

  // arrays: how many n-word arrays the caller needs beside the kernel's own.
  Kernel(const clMontgomeryContext* mont, int arrays)
      : m_n(F::Count(mont)), m_words(size_t(m_n) * size_t(arrays + 3)), m_dualCarry(mont->dualCarry) {
    m_area = static_cast<W*>(fw_Alloc(m_words * sizeof(W)));
    if (!m_area) return;
    m_N = m_area;
    m_rr = m_N + m_n;
    m_scratch = m_rr + m_n;
    F::Load(m_N, &mont->N, m_n);
    F::LoadRR(m_rr, mont, m_n);
    m_n0 = F::N0(mont, m_N);
  }
  ~Kernel() {
    if (m_area) {
      std::memset(m_area, 0, m_words * sizeof(W));
      fw_Free(m_area);
    }
  }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  bool Ok() const { return m_area != nullptr; }
  int N() const { return m_n; }
  // The i-th array of the caller's part of the area.
  W* Array(int i) const { return m_scratch + size_t(m_n) * size_t(1 + i); }

  // dst = the magnitude of a (below the modulus).
  void Load(W* dst, const clBigNumber* a) const { F::Load(dst, a, m_n); }
  int Store(clBigNumber* r, const W* src) const { return F::Store(r, src, m_n); }
  void Mul(W* r, const W* a, const W* b) const { F::Mul(r, a, b, m_N, m_n, m_n0, m_scratch, m_dualCarry); }
  void Sqr(W* r, const W* a) const { F::Sqr(r, a, m_N, m_n, m_n0, m_scratch, m_dualCarry); }
  // r = a b here and r2 = a2 b2 in o, a kernel of double words of the same
  // length, the two products interleaved.
  void MulPair(W* r, const W* a, const W* b, const Kernel& o, W* r2, const W* a2, const W* b2) const {
    clw_MontMul2Pair(r, a, b, m_N, m_n0, m_scratch, r2, a2, b2, o.m_N, o.m_n0, o.m_scratch, m_n, m_dualCarry);
  }
  void SqrPair(W* r, const W* a, const Kernel& o, W* r2, const W* a2) const {
    clw_MontSqr2Pair(r, a, m_N, m_n0, m_scratch, r2, a2, o.m_N, o.m_n0, o.m_scratch, m_n, m_dualCarry);
  }
  // Into Montgomery form: the product with R^2.
  void ToMont(W* r, const W* a) const { Mul(r, a, m_rr); }
  // Out of it: the product with 1, below N.
  void FromMont(W* r, const W* a, W* tmp) const {
    std::memset(tmp, 0, size_t(m_n) * sizeof(W));
    tmp[0] = 1;
    Mul(r, a, tmp);
    F::Finish(r, m_N, m_n);
  }
  // The table of every power base^0 .. base^(entries - 1), each in
  // Montgomery form.
  void BuildPowers(W* table, int entries, const clBigNumber* base, W* tmp) const {
    std::memset(tmp, 0, size_t(m_n) * sizeof(W));
    tmp[0] = 1;
    ToMont(table, tmp);
    if (entries < 2) return;
    Load(tmp, base);
    ToMont(table + m_n, tmp);
    for (int i = 2; i < entries; ++i) Mul(table + size_t(i) * m_n, table + size_t(i - 1) * m_n, table + m_n);
  }
  // dst = table[index], reading every entry alike.
  void Select(W* dst, const W* table, int entries, uint32_t index) const {
    F::Select(dst, table, entries, index, m_n);
  }
  // The table of odd powers base^1, base^3, ..., each in Montgomery form.
  void BuildTable(W* table, int entries, const clBigNumber* base, W* tmp) const {
    Load(tmp, base);
    ToMont(table, tmp);
    if (entries > 1) {
      Sqr(tmp, table);
      for (int i = 1; i < entries; ++i) Mul(table + size_t(i) * m_n, table + size_t(i - 1) * m_n, tmp);
    }
  }

 private:
  int m_n;
  size_t m_words;
  bool m_dualCarry;
  W* m_area = nullptr;
  W* m_N = nullptr;
  W* m_rr = nullptr;
  W* m_scratch = nullptr;
  W m_n0 = 0;
};

using Kernel32 = Kernel<WordForm<uint32_t>>;
using Kernel64 = Kernel<WordForm<uint64_t>>;
using Kernel52 = Kernel<Limb52Form>;

// The kernel an exponentiation over the modulus takes: the context's when it
// fits the modulus and the processor, else the next one down.
clwKernel KernelFor(const clMontgomeryContext* mont) {
  const clwKernel chosen = mont->kernel;
  const bool wholeWords = mont->ri == 32 * mont->N.used;
  if (chosen == CLW_LIMBS52 && wholeWords && clw_Limbs52For(mont->N.used) && clw_Limbs52Available())
    return CLW_LIMBS52;
  if (chosen != CLW_WORDS32 && wholeWords && mont->N.used % 2 == 0) return CLW_WORDS64;
  return CLW_WORDS32;
}

// Fixed windows from the top bit down, for a private key's exponent:
// every window costs the same squarings and one product, and its table entry
// is read by a pass over the whole table under masks, so neither the time
// nor the memory touched follows the exponent's bits (only its length).
template <class K>
int PowerFixedWindows(clBigNumber* r, const clBigNumber* base, const clBigNumber* e, int32_t bits,
                      const clMontgomeryContext* mont) {
  using W = typename K::W;
  // Windows of at most 5 bits: for long exponents 6 saves no products
  // (the table doubles) and doubles the table read for each window.
  const int w = cl_ExpWindowBits(bits) < 5 ? cl_ExpWindowBits(bits) : 5;
  const int entries = 1 << w;
  K k(mont, entries + 2);
  if (!k.Ok()) return 0;
  const int n = k.N();
  W* acc = k.Array(0);
  W* tmp = k.Array(1);
  W* table = k.Array(2);
  k.BuildPowers(table, entries, base, tmp);
  const int32_t windows = (bits + w - 1) / w;
  for (int32_t i = windows - 1; i >= 0; --i) {
    const int32_t low = i * w;
    const int width = int(bits - low < w ? bits - low : w);
    uint32_t value = 0;
    for (int b = width - 1; b >= 0; --b) {
      const int32_t bit = low + b;
      value = (value << 1) | ((e->words[bit / 32] >> (bit % 32)) & 1u);
    }
    k.Select(tmp, table, entries, value);
    if (i == windows - 1) {
      std::memcpy(acc, tmp, size_t(n) * sizeof(W));
      continue;
    }
    for (int b = 0; b < width; ++b) k.Sqr(acc, acc);
    k.Mul(acc, acc, tmp);
  }
  k.FromMont(acc, acc, tmp);
  return k.Store(r, acc);
}

// The bits of e at low .. low + width - 1 (above e's words, zeros).
uint32_t WindowValue(const clBigNumber* e, int32_t low, int width) {
  uint32_t value = 0;
  for (int b = width - 1; b >= 0; --b) {
    const int32_t bit = low + b;
    const uint32_t word = bit / 32 < e->used ? e->words[bit / 32] : 0;
    value = (value << 1) | ((word >> (bit % 32)) & 1u);
  }
  return value;
}

// Two fixed-window powers over moduli of the same number of double words
// (the two halves of an RSA key), window by window in step so that each
// product of one is interleaved with the other's. Both run for the longer
// exponent's length; the shorter one's top windows are 0 and select 1.
int PowerFixedWindowsPair(clBigNumber* r1, const clBigNumber* base1, const clBigNumber* e1,
                          const clMontgomeryContext* mont1, clBigNumber* r2, const clBigNumber* base2,
                          const clBigNumber* e2, const clMontgomeryContext* mont2) {
  const int32_t bits1 = clBigNumber::NumBits(e1), bits2 = clBigNumber::NumBits(e2);
  const int32_t bits = bits1 > bits2 ? bits1 : bits2;
  const int w = cl_ExpWindowBits(bits) < 5 ? cl_ExpWindowBits(bits) : 5;
  const int entries = 1 << w;
  Kernel64 k1(mont1, entries + 2), k2(mont2, entries + 2);
  if (!k1.Ok() || !k2.Ok() || k1.N() != k2.N()) return 0;
  const int n = k1.N();
  uint64_t *acc1 = k1.Array(0), *tmp1 = k1.Array(1), *table1 = k1.Array(2);
  uint64_t *acc2 = k2.Array(0), *tmp2 = k2.Array(1), *table2 = k2.Array(2);
  // The tables as BuildPowers makes them, the products in pairs.
  for (int k = 0; k < 2; ++k) {
    const Kernel64& kk = k ? k2 : k1;
    uint64_t *table = k ? table2 : table1, *tmp = k ? tmp2 : tmp1;
    std::memset(tmp, 0, size_t(n) * sizeof(uint64_t));
    tmp[0] = 1;
    kk.ToMont(table, tmp);
    kk.Load(tmp, k ? base2 : base1);
    kk.ToMont(table + n, tmp);
  }
  for (int i = 2; i < entries; ++i)
    k1.MulPair(table1 + size_t(i) * n, table1 + size_t(i - 1) * n, table1 + n, k2, table2 + size_t(i) * n,
               table2 + size_t(i - 1) * n, table2 + n);
  const int32_t windows = (bits + w - 1) / w;
  for (int32_t i = windows - 1; i >= 0; --i) {
    const int32_t low = i * w;
    const int width = int(bits - low < w ? bits - low : w);
    k1.Select(tmp1, table1, entries, WindowValue(e1, low, width));
    k2.Select(tmp2, table2, entries, WindowValue(e2, low, width));
    if (i == windows - 1) {
      std::memcpy(acc1, tmp1, size_t(n) * sizeof(uint64_t));
      std::memcpy(acc2, tmp2, size_t(n) * sizeof(uint64_t));
      continue;
    }
    for (int b = 0; b < width; ++b) k1.SqrPair(acc1, acc1, k2, acc2, acc2);
    k1.MulPair(acc1, acc1, tmp1, k2, acc2, acc2, tmp2);
  }
  k1.FromMont(acc1, acc1, tmp1);
  k2.FromMont(acc2, acc2, tmp2);
  return k1.Store(r1, acc1) && k2.Store(r2, acc2);
}

// Sliding windows from the top bit down (the first window sets acc).
template <class K>
int PowerWindows(clBigNumber* r, const clBigNumber* base, const clBigNumber* e, int32_t bits,
                 const clMontgomeryContext* mont) {
  using W = typename K::W;
  const int w = cl_ExpWindowBits(bits);
  const int entries = 1 << (w - 1);
  K k(mont, entries + 2);
  if (!k.Ok()) return 0;
  const int n = k.N();
  W* acc = k.Array(0);
  W* tmp = k.Array(1);
  W* table = k.Array(2);
  k.BuildTable(table, entries, base, tmp);
  bool start = true;
  int32_t s = bits - 1;
  while (s >= 0) {
    if (!clBigNumber::IsBitSet(e, s)) {
      if (!start) k.Sqr(acc, acc);
      --s;
      continue;
    }
    int value = 1, end = 0;
    for (int i = 1; i < w && s - i >= 0; ++i) {
      if (clBigNumber::IsBitSet(e, s - i)) {
        value = (value << (i - end)) | 1;
        end = i;
      }
    }
    const W* entry = table + size_t(value >> 1) * n;
    if (start) {
      std::memcpy(acc, entry, size_t(n) * sizeof(W));
      start = false;
    } else {
      for (int i = 0; i <= end; ++i) k.Sqr(acc, acc);
      k.Mul(acc, acc, entry);
    }
    s -= end + 1;
  }
  k.FromMont(acc, acc, tmp);
  return k.Store(r, acc);
}

// Two bases, one shared run of squarings; each exponent has its own windows.
template <class K>
int PowerWindows2(clBigNumber* r, const clBigNumber* b1, const clBigNumber* e1, int32_t bits1,
                  const clBigNumber* b2, const clBigNumber* e2, int32_t bits2, const clMontgomeryContext* mont) {
  using W = typename K::W;
  const int w1 = cl_ExpWindowBits(bits1), w2 = cl_ExpWindowBits(bits2);
  const int entries1 = 1 << (w1 - 1), entries2 = 1 << (w2 - 1);
  K k(mont, entries1 + entries2 + 2);
  if (!k.Ok()) return 0;
  const int n = k.N();
  W* acc = k.Array(0);
  W* tmp = k.Array(1);
  W* t1 = k.Array(2);
  W* t2 = t1 + size_t(entries1) * n;
  k.BuildTable(t1, entries1, b1, tmp);
  k.BuildTable(t2, entries2, b2, tmp);

  const clBigNumber* exps[2] = {e1, e2};
  const int wins[2] = {w1, w2};
  const W* tables[2] = {t1, t2};
  int value[2] = {0, 0};  // 0: window empty
  int32_t low[2] = {0, 0};
  bool start = true;
  int32_t top = bits1 > bits2 ? bits1 : bits2;
  for (int32_t b = top - 1; b >= 0; --b) {
    if (!start) k.Sqr(acc, acc);
    for (int j = 0; j < 2; ++j) {
      if (value[j] || !clBigNumber::IsBitSet(exps[j], b)) continue;
      int32_t i = b - wins[j] + 1;
      if (i < 0) i = 0;
      while (!clBigNumber::IsBitSet(exps[j], i)) ++i;  // bit b is set: the search ends there
      int v = 0;
      for (int32_t q = b; q >= i; --q) v = (v << 1) | (clBigNumber::IsBitSet(exps[j], q) ? 1 : 0);
      value[j] = v;
      low[j] = i;
    }
    for (int j = 0; j < 2; ++j) {
      if (!value[j] || low[j] != b) continue;
      const W* entry = tables[j] + size_t(value[j] >> 1) * n;
      if (start) {
        std::memcpy(acc, entry, size_t(n) * sizeof(W));
        start = false;
      } else {
        k.Mul(acc, acc, entry);
      }
      value[j] = 0;
    }
  }
  k.FromMont(acc, acc, tmp);
  return k.Store(r, acc);
}

}  // namespace

int cl_ExpWindowBits(int32_t bits) {
  if (bits > 671) return 6;
  if (bits > 239) return 5;
  if (bits > 79) return 4;
  if (bits > 23) return 3;
  return 1;
}

// ------------------------------------------------------ Montgomery context

clMontgomeryContext* clMontgomeryContext::Create() { return Create(clw_BestKernel(), true); }

clMontgomeryContext* clMontgomeryContext::Create(clwKernel kernel, bool dualCarry) {
  auto* m = static_cast<clMontgomeryContext*>(fw_AllocZero(sizeof(clMontgomeryContext)));
  if (!m) return nullptr;
  m->flags = kMalloced;
  m->kernel = kernel;
  m->dualCarry = dualCarry && clw_DualCarryAvailable();
  return m;
}

void clMontgomeryContext::Free(clMontgomeryContext* mont) {
  if (!mont) return;
  Limb52Form::DropRR(mont);
  clBigNumber::Free(&mont->RR);
  clBigNumber::Free(&mont->N);
  if (mont->flags & kMalloced) fw_Free(mont);
}

bool clMontgomeryContext::Cached(clMontgomeryContext** slot, const clBigNumber* modulus, bool allowed,
                                 clBigNumberContext* ctx) {
  if (*slot || !allowed) return true;
  clMontgomeryContext* m = Create();
  if (!m) return false;
  if (!Set(m, modulus, ctx)) {
    Free(m);
    return false;
  }
  *slot = m;
  return true;
}

void clMontgomeryContext::Discard(clMontgomeryContext** slot) {
  Free(*slot);
  *slot = nullptr;
}

int clMontgomeryContext::Set(clMontgomeryContext* mont, const clBigNumber* modulus, clBigNumberContext* ctx) {
  if (!OddModulus(modulus)) return 0;  // no inverse of 2^32 exists
  Limb52Form::DropRR(mont);  // made for the old modulus
  clBigNumberFrame frame(ctx);
  clBigNumber* R1 = frame.Get();
  clBigNumber* m0 = frame.Get();
  clBigNumber* Ri = frame.Get();
  if (!R1 || !m0 || !Ri) return 0;
  if (!clBigNumber::Copy(&mont->N, modulus)) return 0;
  mont->N.negative = 0;
  mont->ri = (clBigNumber::NumBits(modulus) + 31) / 32 * 32;

  // nPrime from the inverse of 2^32 modulo the lowest word.
  if (!clBigNumber::Zero(R1) || !clBigNumber::SetBit(R1, 32)) return 0;
  if (!clBigNumber::SetWord(m0, modulus->words[0])) return 0;
  if (!clBigNumber::ModInverse(Ri, R1, m0, ctx)) return 0;
  if (!clBigNumber::ShiftLeft(Ri, Ri, 32)) return 0;
  if (clBigNumber::IsZero(Ri)) {
    if (!clBigNumber::SetWord(Ri, 0xFFFFFFFFu)) return 0;
  } else if (!clBigNumber::SubWord(Ri, 1)) {
    return 0;
  }
  if (!clBigNumber::Div(Ri, nullptr, Ri, m0, ctx)) return 0;
  mont->nPrime = Ri->used ? Ri->words[0] : 0;

  // RR = 2^(2 ri) mod N.
  if (!clBigNumber::Zero(&mont->RR) || !clBigNumber::SetBit(&mont->RR, 2 * mont->ri)) return 0;
  if (!clBigNumber::Div(nullptr, &mont->RR, &mont->RR, &mont->N, ctx)) return 0;
  return 1;
}

int clMontgomeryContext::Reduce(clBigNumber* r, const clBigNumber* a, clMontgomeryContext* mont,
                                clBigNumberContext* ctx) {
  const clBigNumber* N = &mont->N;
  int32_t n = N->used;
  int32_t k = mont->ri / 32;
  if (n == 0) return 0;
  clBigNumberFrame frame(ctx);
  clBigNumber* t = frame.Get();
  if (!t) return 0;
  int32_t tw = (a->used > n + k ? a->used : n + k) + 1;
  if (!clBigNumber::Expand(t, tw)) return 0;
  uint32_t* tp = t->words;
  if (a->used) std::memcpy(tp, a->words, size_t(a->used) * sizeof(uint32_t));
  std::memset(tp + a->used, 0, size_t(tw - a->used) * sizeof(uint32_t));
  int32_t neg = a->negative ^ N->negative;

  for (int32_t i = 0; i < n; ++i) {
    uint32_t q = tp[i] * mont->nPrime;
    uint32_t c = clw_MulAdd(tp + i, N->words, n, q);
    for (int32_t j = i + n; c && j < tw; ++j) {
      uint32_t old = tp[j];
      tp[j] = old + c;
      c = tp[j] < old ? 1 : 0;
    }
  }
  t->used = tw;
  t->negative = 0;
  clBigNumber::Trim(t);
  if (t->used <= k) {
    if (!clBigNumber::Zero(r)) return 0;
  } else {
    int32_t nr = t->used - k;
    if (!clBigNumber::Expand(r, nr)) return 0;
    std::memmove(r->words, t->words + k, size_t(nr) * sizeof(uint32_t));
    r->used = nr;
    r->negative = 0;
  }
  if (clBigNumber::CompareAbs(r, N) >= 0 && !clBigNumber::SubAbs(r, r, N)) return 0;
  r->negative = r->used ? neg : 0;
  return 1;
}

int clMontgomeryContext::Mul(clBigNumber* r, const clBigNumber* a, const clBigNumber* b, clMontgomeryContext* mont,
                             clBigNumberContext* ctx) {
  const clBigNumber* N = &mont->N;
  int32_t n = N->used;
  clBigNumberFrame frame(ctx);
  // Reduced operands go through the folded product; anything else through
  // the plain product and the reduction.
  if (n > 0 && n == mont->ri / 32 && !a->negative && !b->negative && clBigNumber::CompareAbs(a, N) < 0 &&
      (a == b || clBigNumber::CompareAbs(b, N) < 0)) {
    if (n % 2 == 0 && n <= 128) {
      // Even word counts up to 4096 bits on double words, in arrays on the
      // stack (R is the same 2^ri either way).
      const int n2 = n / 2;
      uint64_t pa[64], pb[64], pN[64], scratch[64];
      Kernel64::Form::Load(pN, N, n2);
      Kernel64::Form::Load(pa, a, n2);
      const uint64_t n0 = clw_NegInverse64(pN[0]);
      if (a == b) {
        clw_MontSqr2(pa, pa, pN, n2, n0, scratch, mont->dualCarry);
      } else {
        Kernel64::Form::Load(pb, b, n2);
        clw_MontMul2(pa, pa, pb, pN, n2, n0, scratch, mont->dualCarry);
      }
      const int ok = Kernel64::Form::Store(r, pa, n2);
      explicit_bzero(pa, sizeof pa);
      explicit_bzero(pb, sizeof pb);
      explicit_bzero(scratch, sizeof scratch);
      return ok;
    }
    clBigNumber* work = frame.Get();
    if (!work || !clBigNumber::Expand(work, 3 * n)) return 0;
    uint32_t* pa = work->words;
    uint32_t* pb = pa + n;
    uint32_t* scratch = pb + n;
    Pad(pa, a, n);
    if (a == b) {
      clw_MontSqr(pa, pa, N->words, n, mont->nPrime, scratch);
    } else {
      Pad(pb, b, n);
      clw_MontMul(pa, pa, pb, N->words, n, mont->nPrime, scratch);
    }
    return Unpad(r, pa, n);
  }
  clBigNumber* t = frame.Get();
  if (!t) return 0;
  if (a == b) {
    if (!clBigNumber::Sqr(t, a, ctx)) return 0;
  } else if (!clBigNumber::Mul(t, a, b, ctx)) {
    return 0;
  }
  return Reduce(r, t, mont, ctx);
}

// ---------------------------------------------------------- modular forms

int clBigNumber::NonNegMod(clBigNumber* rem, const clBigNumber* m) {
  if (!rem->negative) return 1;
  return m->negative ? Sub(rem, rem, m) : Add(rem, rem, m);
}

int clBigNumber::ModMul(clBigNumber* r, const clBigNumber* a, const clBigNumber* b, const clBigNumber* m,
                        clBigNumberContext* ctx) {
  clBigNumberFrame frame(ctx);
  clBigNumber* t = frame.Get();
  if (!t) return 0;
  if (a == b) {
    if (!Sqr(t, a, ctx)) return 0;
  } else if (!Mul(t, a, b, ctx)) {
    return 0;
  }
  if (!Div(nullptr, r, t, m, ctx)) return 0;
  return NonNegMod(r, m);
}

// ----------------------------------------------------------- powers

namespace {
// a^e mod m by sliding windows, or by fixed windows for a secret exponent.
int PowerMod(clBigNumber* r, const clBigNumber* a, const clBigNumber* e, const clBigNumber* m,
             clBigNumberContext* ctx, clMontgomeryContext* mont, bool secret) {
  if (!OddModulus(m)) return 0;
  int32_t bits = clBigNumber::NumBits(e);
  if (bits == 0) return SetOneMod(r, m);

  clBigNumberFrame frame(ctx);
  MontHolder mh(mont, m, ctx);
  clMontgomeryContext* mc = mh.Get();
  if (!mc) return 0;
  const clBigNumber* base = ReducedBase(a, m, frame.Get(), ctx);
  if (!base) return 0;
  if (clBigNumber::IsZero(base)) return clBigNumber::Zero(r);

  if (secret) {
    int done = 0;
    switch (KernelFor(mc)) {
      case CLW_LIMBS52: done = PowerFixedWindows<Kernel52>(r, base, e, bits, mc); break;
      case CLW_WORDS64: done = PowerFixedWindows<Kernel64>(r, base, e, bits, mc); break;
      default: done = PowerFixedWindows<Kernel32>(r, base, e, bits, mc); break;
    }
    clw_ClearStack();
    return done;
  }
  switch (KernelFor(mc)) {
    case CLW_LIMBS52: return PowerWindows<Kernel52>(r, base, e, bits, mc);
    case CLW_WORDS64: return PowerWindows<Kernel64>(r, base, e, bits, mc);
    default: return PowerWindows<Kernel32>(r, base, e, bits, mc);
  }
}
}  // namespace

int clBigNumber::ModExp(clBigNumber* r, const clBigNumber* a, const clBigNumber* e, const clBigNumber* m,
                        clBigNumberContext* ctx, clMontgomeryContext* mont) {
  return PowerMod(r, a, e, m, ctx, mont, false);
}

int clBigNumber::ModExpSecret(clBigNumber* r, const clBigNumber* a, const clBigNumber* e, const clBigNumber* m,
                              clBigNumberContext* ctx, clMontgomeryContext* mont) {
  return PowerMod(r, a, e, m, ctx, mont, true);
}

int clBigNumber::ModExpSecretPair(clBigNumber* r1, const clBigNumber* a1, const clBigNumber* e1,
                                  const clBigNumber* m1, clMontgomeryContext* mont1, clBigNumber* r2,
                                  const clBigNumber* a2, const clBigNumber* e2, const clBigNumber* m2,
                                  clMontgomeryContext* mont2, clBigNumberContext* ctx) {
  auto apart = [&] {
    return PowerMod(r1, a1, e1, m1, ctx, mont1, true) && PowerMod(r2, a2, e2, m2, ctx, mont2, true);
  };
  if (!OddModulus(m1) || !OddModulus(m2) || m1->used != m2->used || r1 == r2) return apart();
  if (NumBits(e1) == 0 || NumBits(e2) == 0) return apart();
  clBigNumberFrame frame(ctx);
  MontHolder mh1(mont1, m1, ctx), mh2(mont2, m2, ctx);
  clMontgomeryContext *mc1 = mh1.Get(), *mc2 = mh2.Get();
  if (!mc1 || !mc2) return 0;
  // Interleaved only on the two carry chains of the double words.
  if (!mc1->dualCarry || !mc2->dualCarry || KernelFor(mc1) != CLW_WORDS64 || KernelFor(mc2) != CLW_WORDS64)
    return apart();
  const int n = mc1->N.used / 2;
  if (n != 8 && n != 16 && n != 32) return apart();
  const clBigNumber* b1 = ReducedBase(a1, m1, frame.Get(), ctx);
  const clBigNumber* b2 = ReducedBase(a2, m2, frame.Get(), ctx);
  if (!b1 || !b2) return 0;
  if (IsZero(b1) || IsZero(b2)) return apart();
  const int done = PowerFixedWindowsPair(r1, b1, e1, mc1, r2, b2, e2, mc2);
  clw_ClearStack();
  return done;
}

int clBigNumber::ModExp2(clBigNumber* r, const clBigNumber* a1, const clBigNumber* e1, const clBigNumber* a2,
                         const clBigNumber* e2, const clBigNumber* m, clBigNumberContext* ctx,
                         clMontgomeryContext* mont) {
  if (!OddModulus(m)) return 0;
  int32_t bits1 = NumBits(e1), bits2 = NumBits(e2);
  if (bits1 == 0 && bits2 == 0) return SetOneMod(r, m);

  clBigNumberFrame frame(ctx);
  MontHolder mh(mont, m, ctx);
  clMontgomeryContext* mc = mh.Get();
  if (!mc) return 0;
  const clBigNumber* b1 = ReducedBase(a1, m, frame.Get(), ctx);
  if (!b1) return 0;
  const clBigNumber* b2 = ReducedBase(a2, m, frame.Get(), ctx);
  if (!b2) return 0;
  // A base that is 0 modulo m makes its power 0 only with an exponent above
  // 0; with exponent 0 that factor is 1 and the product is the other power.
  if ((bits1 && IsZero(b1)) || (bits2 && IsZero(b2))) return Zero(r);

  switch (KernelFor(mc)) {
    case CLW_LIMBS52: return PowerWindows2<Kernel52>(r, b1, e1, bits1, b2, e2, bits2, mc);
    case CLW_WORDS64: return PowerWindows2<Kernel64>(r, b1, e1, bits1, b2, e2, bits2, mc);
    default: return PowerWindows2<Kernel32>(r, b1, e1, bits1, b2, e2, bits2, mc);
  }
}

int clBigNumber::ModExpWord(clBigNumber* r, uint32_t w, const clBigNumber* e, const clBigNumber* m,
                            clBigNumberContext* ctx, clMontgomeryContext* mont) {
  if (!OddModulus(m)) return 0;
  if (m->used == 1) w %= m->words[0];
  int32_t bits = NumBits(e);
  if (bits == 0) return SetOneMod(r, m);
  if (w == 0) return Zero(r);

  clBigNumberFrame frame(ctx);
  MontHolder mh(mont, m, ctx);
  clMontgomeryContext* mc = mh.Get();
  if (!mc) return 0;
  clBigNumber* acc = frame.Get();  // r in Montgomery form
  clBigNumber* word = frame.Get();
  if (!acc || !word) return 0;
  bool one = true;  // acc still stands for 1
  uint32_t a = w;   // the part of the power kept in a machine word

  auto flush = [&](uint32_t v) -> bool {
    if (one) {
      one = false;
      return SetWord(word, v) && clMontgomeryContext::Mul(acc, word, &mc->RR, mc, ctx);
    }
    return MulWord(acc, v) && Div(nullptr, acc, acc, &mc->N, ctx);
  };

  for (int32_t b = bits - 2; b >= 0; --b) {
    uint64_t next = uint64_t(a) * a;
    if (next >> 32) {
      if (!flush(a)) return 0;
      next = 1;
    }
    a = uint32_t(next);
    if (!one && !clMontgomeryContext::Mul(acc, acc, acc, mc, ctx)) return 0;
    if (IsBitSet(e, b)) {
      next = uint64_t(a) * w;
      if (next >> 32) {
        if (!flush(a)) return 0;
        next = w;
      }
      a = uint32_t(next);
    }
  }
  if (a != 1 && !flush(a)) return 0;
  if (one) return SetOneMod(r, m);
  return clMontgomeryContext::Reduce(r, acc, mc, ctx);
}

// ---------------------------------------------------------------- inverse

clBigNumber* clBigNumber::ModInverse(clBigNumber* in, const clBigNumber* a, const clBigNumber* n,
                                     clBigNumberContext* ctx) {
  if (IsZero(n)) return nullptr;
  clBigNumberFrame frame(ctx);
  clBigNumber* A = frame.Get();
  clBigNumber* B = frame.Get();
  clBigNumber* X = frame.Get();
  clBigNumber* Y = frame.Get();
  clBigNumber* D = frame.Get();
  clBigNumber* M = frame.Get();
  clBigNumber* T = frame.Get();
  clBigNumber* nn = frame.Get();  // abs(n)
  if (!nn) return nullptr;
  clBigNumber* made = nullptr;
  clBigNumber* r = in;
  if (!r) {
    r = made = Create();
    if (!r) return nullptr;
  }
  auto fail = [&]() -> clBigNumber* {
    Free(made);
    return nullptr;
  };

  if (!Copy(nn, n)) return fail();
  nn->negative = 0;
  if (!One(X) || !Zero(Y) || !Copy(B, a) || !Copy(A, nn)) return fail();
  if (B->negative || CompareAbs(B, A) >= 0) {
    if (!Div(nullptr, B, B, A, ctx) || !NonNegMod(B, A)) return fail();
  }
  int sign = -1;

  if (IsOdd(nn) && NumBits(nn) <= 2048) {
    // Binary method: halve, and keep X and Y integral by adding n when odd.
    while (!IsZero(B)) {
      while (!IsOdd(B)) {
        if (!ShiftRight1(B, B)) return fail();
        if (IsOdd(X) && !AddAbs(X, X, nn)) return fail();
        if (!ShiftRight1(X, X)) return fail();
      }
      while (!IsOdd(A)) {
        if (!ShiftRight1(A, A)) return fail();
        if (IsOdd(Y) && !AddAbs(Y, Y, nn)) return fail();
        if (!ShiftRight1(Y, Y)) return fail();
      }
      if (CompareAbs(B, A) >= 0) {
        if (!AddAbs(X, X, Y) || !SubAbs(B, B, A)) return fail();
      } else {
        if (!AddAbs(Y, Y, X) || !SubAbs(A, A, B)) return fail();
      }
    }
  } else {
    // Euclid: A = D B + M, then (A, B) = (B, M), X = D X + Y, Y = old X.
    while (!IsZero(B)) {
      int32_t ba = NumBits(A), bb = NumBits(B);
      uint32_t dword = 0;  // the quotient when it is known to be small
      if (ba == bb) {
        dword = 1;
        if (!SubAbs(M, A, B)) return fail();
      } else if (ba == bb + 1) {
        if (!ShiftLeft1(T, B)) return fail();
        if (CompareAbs(A, T) < 0) {
          dword = 1;
          if (!SubAbs(M, A, B)) return fail();
        } else {
          if (!SubAbs(M, A, T)) return fail();
          if (!AddAbs(T, T, B)) return fail();
          if (CompareAbs(A, T) >= 0) {
            dword = 3;
            if (!SubAbs(M, M, B)) return fail();
          } else {
            dword = 2;
          }
        }
      } else if (!Div(D, M, A, B, ctx)) {
        return fail();
      }
      // New X into T.
      if (dword == 1) {
        if (!AddAbs(T, X, Y)) return fail();
      } else if (dword == 2) {
        if (!ShiftLeft1(T, X) || !AddAbs(T, T, Y)) return fail();
      } else if (dword == 3) {
        if (!Copy(T, X) || !MulWord(T, 3) || !AddAbs(T, T, Y)) return fail();
      } else if (IsWord(D, 4)) {
        if (!ShiftLeft(T, X, 2) || !AddAbs(T, T, Y)) return fail();
      } else if (D->used == 1) {
        if (!Copy(T, X) || !MulWord(T, D->words[0]) || !AddAbs(T, T, Y)) return fail();
      } else {
        if (!Mul(T, D, X, ctx) || !AddAbs(T, T, Y)) return fail();
      }
      // Rotate: A <- B, B <- M, Y <- X, X <- T.
      clBigNumber* oldA = A;
      A = B;
      B = M;
      M = oldA;
      clBigNumber* oldY = Y;
      Y = X;
      X = T;
      T = oldY;
      sign = -sign;
    }
  }

  if (sign < 0 && !Sub(Y, nn, Y)) return fail();
  if (!IsOne(A)) return fail();  // no inverse
  if (!Y->negative && CompareAbs(Y, nn) < 0) {
    if (!Copy(r, Y)) return fail();
  } else {
    if (!Div(nullptr, r, Y, nn, ctx) || !NonNegMod(r, nn)) return fail();
  }
  return r;
}

// ---------------------------------------------------------------- blinding

clBlinding* clBlinding::Create(const clBigNumber* A, const clBigNumber* Ai, const clBigNumber* mod,
                               clMontgomeryContext* mont, clBigNumberContext* ctx) {
  auto* b = static_cast<clBlinding*>(fw_AllocZero(sizeof(clBlinding)));
  if (!b) return nullptr;
  b->A = clBigNumber::Create();
  b->Ai = clBigNumber::Create();
  b->mod = mod;
  b->mont = ctx ? mont : nullptr;
  bool ok = b->A && b->Ai;
  if (ok && b->mont) {
    // Into Montgomery form: the products with R^2.
    ok = clMontgomeryContext::Mul(b->A, A, &mont->RR, mont, ctx) &&
         clMontgomeryContext::Mul(b->Ai, Ai, &mont->RR, mont, ctx);
  } else if (ok) {
    ok = clBigNumber::Copy(b->A, A) && clBigNumber::Copy(b->Ai, Ai);
  }
  if (!ok) {
    Free(b);
    return nullptr;
  }
  return b;
}

void clBlinding::Free(clBlinding* b) {
  if (!b) return;
  clBigNumber::Free(b->A);
  clBigNumber::Free(b->Ai);
  fw_Free(b);
}

namespace {
// r = a f mod m for a factor f of the pair (held times R with a context).
int BlindingProduct(clBigNumber* r, const clBigNumber* a, const clBigNumber* f, clBlinding* b,
                    clBigNumberContext* ctx) {
  if (b->mont) return clMontgomeryContext::Mul(r, a, f, b->mont, ctx);
  return clBigNumber::ModMul(r, a, f, b->mod, ctx);
}
}  // namespace

int clBlinding::Convert(clBigNumber* n, clBlinding* b, clBigNumberContext* ctx) {
  if (!b || !b->A || !b->Ai) return 0;
  return BlindingProduct(n, n, b->A, b, ctx);
}

int clBlinding::Invert(clBigNumber* n, clBlinding* b, clBigNumberContext* ctx) {
  if (!b || !b->A || !b->Ai) return 0;
  int ret = BlindingProduct(n, n, b->Ai, b, ctx);
  if (!BlindingProduct(b->A, b->A, b->A, b, ctx)) return 0;
  if (!BlindingProduct(b->Ai, b->Ai, b->Ai, b, ctx)) return 0;
  return ret;
}
