#include "crypto/clBigNumWords.h"

#include <string.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "crypto/clBigNumLimbs52.h"
#include "framework/port/fwCpu.h"

namespace {

inline uint64_t Mul64(uint32_t a, uint32_t b) { return uint64_t(a) * b; }

// A 96-bit column accumulator: lo holds the low 64 bits, hi the rest.
struct Acc {
  uint64_t lo = 0;
  uint64_t hi = 0;
  inline void Add(uint64_t p) {
    lo += p;
    hi += (lo < p);
  }
  inline uint32_t Low() const { return uint32_t(lo); }
  inline void Shift32() {
    lo = (lo >> 32) | (hi << 32);
    hi >>= 32;
  }
};

// r = r - N over n words when (carry, r) >= N. The same words are read and
// written either way (the products carry secret exponents' powers): one
// pass finds the borrow of r - N, a second subtracts N under a mask.
inline void FinalSubtract(uint32_t* r, const uint32_t* N, int n, uint64_t carry) {
  uint32_t borrow = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t d = uint64_t(r[i]) - N[i] - borrow;
    borrow = uint32_t(d >> 63);
  }
  const uint32_t mask = 0u - (uint32_t(carry != 0) | (borrow ^ 1u));
  borrow = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t d = uint64_t(r[i]) - (N[i] & mask) - borrow;
    r[i] = uint32_t(d);
    borrow = uint32_t(d >> 63);
  }
}

}  // namespace

uint32_t clw_Mul(uint32_t* r, const uint32_t* a, int n, uint32_t w) {
  uint64_t c = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    c += Mul64(a[i], w);
    r[i] = uint32_t(c);
    c >>= 32;
    c += Mul64(a[i + 1], w);
    r[i + 1] = uint32_t(c);
    c >>= 32;
    c += Mul64(a[i + 2], w);
    r[i + 2] = uint32_t(c);
    c >>= 32;
    c += Mul64(a[i + 3], w);
    r[i + 3] = uint32_t(c);
    c >>= 32;
  }
  for (; i < n; ++i) {
    c += Mul64(a[i], w);
    r[i] = uint32_t(c);
    c >>= 32;
  }
  return uint32_t(c);
}

uint32_t clw_MulAdd(uint32_t* r, const uint32_t* a, int n, uint32_t w) {
  // (2^32-1)^2 + 2 (2^32-1) = 2^64 - 1: one word of r and the carry always fit.
  uint64_t c = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    c += Mul64(a[i], w) + r[i];
    r[i] = uint32_t(c);
    c >>= 32;
    c += Mul64(a[i + 1], w) + r[i + 1];
    r[i + 1] = uint32_t(c);
    c >>= 32;
    c += Mul64(a[i + 2], w) + r[i + 2];
    r[i + 2] = uint32_t(c);
    c >>= 32;
    c += Mul64(a[i + 3], w) + r[i + 3];
    r[i + 3] = uint32_t(c);
    c >>= 32;
  }
  for (; i < n; ++i) {
    c += Mul64(a[i], w) + r[i];
    r[i] = uint32_t(c);
    c >>= 32;
  }
  return uint32_t(c);
}

void clw_SqrDiag(uint32_t* r, const uint32_t* a, int n) {
  for (int i = 0; i < n; ++i) {
    uint64_t s = Mul64(a[i], a[i]);
    r[2 * i] = uint32_t(s);
    r[2 * i + 1] = uint32_t(s >> 32);
  }
}

uint32_t clw_Add(uint32_t* r, const uint32_t* a, const uint32_t* b, int n) {
  uint64_t c = 0;
  for (int i = 0; i < n; ++i) {
    c += uint64_t(a[i]) + b[i];
    r[i] = uint32_t(c);
    c >>= 32;
  }
  return uint32_t(c);
}

uint32_t clw_Sub(uint32_t* r, const uint32_t* a, const uint32_t* b, int n) {
  uint32_t borrow = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t d = uint64_t(a[i]) - b[i] - borrow;
    r[i] = uint32_t(d);
    borrow = uint32_t(d >> 63);
  }
  return borrow;
}

uint32_t clw_DivPair(uint32_t h, uint32_t l, uint32_t d) {
  if (d == 0) return 0xFFFFFFFFu;
  return uint32_t(((uint64_t(h) << 32) | l) / d);
}

// Product scanning with the reduction folded into each column: column i
// collects a[j] b[i-j] and m[j] N[i-j]; in the low half the new m[i] clears
// the column's low word, in the high half the column's low word is a word of
// the result.
void clw_MontMul(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* N, int n, uint32_t n0,
                 uint32_t* m) {
  Acc acc;
  for (int i = 0; i < n; ++i) {
    const uint32_t* bi = b + i;
    const uint32_t* Ni = N + i;
    for (int j = 0; j < i; ++j) {
      acc.Add(Mul64(a[j], bi[-j]));
      acc.Add(Mul64(m[j], Ni[-j]));
    }
    acc.Add(Mul64(a[i], b[0]));
    uint32_t mi = acc.Low() * n0;
    m[i] = mi;
    acc.Add(Mul64(mi, N[0]));
    acc.Shift32();
  }
  for (int i = n; i < 2 * n; ++i) {
    const uint32_t* bi = b + i;
    const uint32_t* Ni = N + i;
    for (int j = i - n + 1; j < n; ++j) {
      acc.Add(Mul64(a[j], bi[-j]));
      acc.Add(Mul64(m[j], Ni[-j]));
    }
    r[i - n] = acc.Low();
    acc.Shift32();
  }
  FinalSubtract(r, N, n, acc.lo);
}

void clw_MontSqr(uint32_t* r, const uint32_t* a, const uint32_t* N, int n, uint32_t n0, uint32_t* m) {
  Acc acc;
  for (int i = 0; i < n; ++i) {
    Acc cross;
    const uint32_t* ai = a + i;
    for (int j = 0; j < i - j; ++j) cross.Add(Mul64(a[j], ai[-j]));
    acc.Add(cross.lo << 1);
    acc.hi += (cross.hi << 1) | (cross.lo >> 63);
    if (!(i & 1)) acc.Add(Mul64(a[i >> 1], a[i >> 1]));
    const uint32_t* Ni = N + i;
    for (int j = 0; j < i; ++j) acc.Add(Mul64(m[j], Ni[-j]));
    uint32_t mi = acc.Low() * n0;
    m[i] = mi;
    acc.Add(Mul64(mi, N[0]));
    acc.Shift32();
  }
  for (int i = n; i < 2 * n; ++i) {
    Acc cross;
    const uint32_t* ai = a + i;
    int j0 = i - n + 1;
    for (int j = j0; j < i - j; ++j) cross.Add(Mul64(a[j], ai[-j]));
    acc.Add(cross.lo << 1);
    acc.hi += (cross.hi << 1) | (cross.lo >> 63);
    if (!(i & 1)) acc.Add(Mul64(a[i >> 1], a[i >> 1]));
    const uint32_t* Ni = N + i;
    for (int j = j0; j < n; ++j) acc.Add(Mul64(m[j], Ni[-j]));
    r[i - n] = acc.Low();
    acc.Shift32();
  }
  FinalSubtract(r, N, n, acc.lo);
}

// ------------------------------------------------------- double words

namespace {

typedef unsigned __int128 u128;

// A 192-bit column accumulator of 128-bit products.
struct Acc2 {
  uint64_t c0 = 0, c1 = 0, c2 = 0;
  inline uint64_t C0() const { return c0; }
  inline void Mac(uint64_t a, uint64_t b) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The product and its three-word sum in registers: compilers keep the
    // 128-bit product's halves in memory and rebuild the carries with setb.
    uint64_t hi;
    __asm__("mulq %[b]\n\t"
            "addq %%rax, %[c0]\n\t"
            "adcq %%rdx, %[c1]\n\t"
            "adcq $0, %[c2]"
            : [c0] "+r"(c0), [c1] "+r"(c1), [c2] "+r"(c2), "+a"(a), "=d"(hi)
            : [b] "rm"(b)
            : "cc");
    (void)hi;
#else
    u128 p = u128(a) * b;
    uint64_t pl = uint64_t(p), ph = uint64_t(p >> 64);
    c0 += pl;
    ph += (c0 < pl);  // ph <= 2^64 - 2: no overflow
    c1 += ph;
    c2 += (c1 < ph);
#endif
  }
  inline void Add(const Acc2& o) {
    c0 += o.c0;
    uint64_t k = o.c1 + (c0 < o.c0);
    uint64_t k2 = o.c2 + (k < o.c1);
    c1 += k;
    c2 += k2 + (c1 < k);
  }
  inline void Double() {
    c2 = (c2 << 1) | (c1 >> 63);
    c1 = (c1 << 1) | (c0 >> 63);
    c0 <<= 1;
  }
  inline void Shift() {
    c0 = c1;
    c1 = c2;
    c2 = 0;
  }
};

// The same over double words, in the same two passes.
inline void FinalSubtract2(uint64_t* r, const uint64_t* N, int n, uint64_t carry) {
  uint64_t borrow = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t x = r[i], y = N[i];
    borrow = (x < y) | ((x == y) & borrow);
  }
  const uint64_t mask = uint64_t(0) - (uint64_t(carry != 0) | (borrow ^ 1u));
  borrow = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t x = r[i], y = N[i] & mask;
    uint64_t d = x - y - borrow;
    borrow = (x < y) | ((x == y) & borrow);
    r[i] = d;
  }
}

}  // namespace

clwKernel clw_BestKernel() { return clw_Limbs52Available() ? CLW_LIMBS52 : CLW_WORDS64; }
bool clw_KernelAvailable(clwKernel k) { return k != CLW_LIMBS52 || clw_Limbs52Available(); }

uint64_t clw_NegInverse64(uint64_t n0) {
  uint64_t x = n0;  // right to 3 bits for odd n0; each step doubles that
  for (int i = 0; i < 5; ++i) x *= 2 - n0 * x;
  return 0 - x;
}

namespace {

// The products with the double-word count fixed at compile time where kN is
// not 0 (the moduli of RSA-1024/2048 and their CRT halves), else taken from
// count.
template <int kN>
void MontMul2(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, int count, uint64_t n0,
              uint64_t* m) {
  const int n = kN ? kN : count;
  Acc2 acc;
  for (int i = 0; i < n; ++i) {
    const uint64_t* bi = b + i;
    const uint64_t* Ni = N + i;
    for (int j = 0; j < i; ++j) {
      acc.Mac(a[j], bi[-j]);
      acc.Mac(m[j], Ni[-j]);
    }
    acc.Mac(a[i], b[0]);
    uint64_t mi = acc.C0() * n0;
    m[i] = mi;
    acc.Mac(mi, N[0]);
    acc.Shift();
  }
  for (int i = n; i < 2 * n; ++i) {
    const uint64_t* bi = b + i;
    const uint64_t* Ni = N + i;
    for (int j = i - n + 1; j < n; ++j) {
      acc.Mac(a[j], bi[-j]);
      acc.Mac(m[j], Ni[-j]);
    }
    r[i - n] = acc.C0();
    acc.Shift();
  }
  FinalSubtract2(r, N, n, acc.C0());
}

template <int kN>
void MontSqr2(uint64_t* r, const uint64_t* a, const uint64_t* N, int count, uint64_t n0, uint64_t* m) {
  const int n = kN ? kN : count;
  Acc2 acc;
  for (int i = 0; i < n; ++i) {
    Acc2 col;
    const uint64_t* ai = a + i;
    for (int j = 0; j < i - j; ++j) col.Mac(a[j], ai[-j]);
    col.Double();
    if (!(i & 1)) col.Mac(a[i >> 1], a[i >> 1]);
    const uint64_t* Ni = N + i;
    for (int j = 0; j < i; ++j) col.Mac(m[j], Ni[-j]);
    acc.Add(col);
    uint64_t mi = acc.C0() * n0;
    m[i] = mi;
    acc.Mac(mi, N[0]);
    acc.Shift();
  }
  for (int i = n; i < 2 * n; ++i) {
    Acc2 col;
    const uint64_t* ai = a + i;
    int j0 = i - n + 1;
    for (int j = j0; j < i - j; ++j) col.Mac(a[j], ai[-j]);
    col.Double();
    if (!(i & 1)) col.Mac(a[i >> 1], a[i >> 1]);
    const uint64_t* Ni = N + i;
    for (int j = j0; j < n; ++j) col.Mac(m[j], Ni[-j]);
    acc.Add(col);
    r[i - n] = acc.C0();
    acc.Shift();
  }
  FinalSubtract2(r, N, n, acc.C0());
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CL_DUAL_CARRY 1

// Operand scanning on two carry chains (mulx, adcx, adox): for each double
// word of b, one pass adds a b[i] into t, then one pass adds m N with m =
// t[0] n0 and moves t down a double word. t (kN + 2 double words, below 2N
// after each step) stays on the stack but for t[0], which is kept in a
// register (t0) because m waits on it; the passes are unrolled by the
// assembler. The same instructions run whatever the numbers.
// One step of the product below: t = (t + a bi + m N) / 2^64.
template <int kN>
inline void MulStep(uint64_t* t, uint64_t& t0, const uint64_t* a, uint64_t bi, const uint64_t* N, uint64_t n0) {
  static_assert(kN >= 2, "two double words at least");
  uint64_t lo, hi, c, z;
  // Volatile: its work is on t in memory, not only in the outputs.
  __asm__ volatile(
      // t += a b[i]: the low halves with t on the OF chain, the high
      // halves of the position below on the CF chain.
      "xorl %k[c], %k[c]\n\t"
      "mulx (%[a]), %[lo], %[hi]\n\t"
      "adox %[t0], %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[lo], %[t0]\n\t"
      "movq %[hi], %[c]\n\t"
      ".set cl_at%=, 8\n\t"
      ".rept %c[n] - 1\n\t"
      "mulx cl_at%=(%[a]), %[lo], %[hi]\n\t"
      "adox cl_at%=(%[t]), %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[lo], cl_at%=(%[t])\n\t"
      "movq %[hi], %[c]\n\t"
      ".set cl_at%=, cl_at%= + 8\n\t"
      ".endr\n\t"
      "movl $0, %k[z]\n\t"
      "adcx cl_at%=(%[t]), %[c]\n\t"
      "adox %[z], %[c]\n\t"
      "movq %[c], cl_at%=(%[t])\n\t"
      "movq cl_at%= + 8(%[t]), %[hi]\n\t"
      "adcx %[z], %[hi]\n\t"
      "adox %[z], %[hi]\n\t"
      "movq %[hi], cl_at%= + 8(%[t])\n\t"
      // m = t[0] n0; t = (t + m N) / 2^64, the low double word (zero)
      // dropped and the next one kept in t0.
      "movq %[t0], %%rdx\n\t"
      "imulq %[n0], %%rdx\n\t"
      "xorl %k[c], %k[c]\n\t"
      "mulx (%[N]), %[lo], %[hi]\n\t"
      "adox %[t0], %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[hi], %[c]\n\t"
      "mulx 8(%[N]), %[lo], %[hi]\n\t"
      "adox 8(%[t]), %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[lo], %[t0]\n\t"
      "movq %[hi], %[c]\n\t"
      ".set cl_at%=, 16\n\t"
      ".rept %c[n] - 2\n\t"
      "mulx cl_at%=(%[N]), %[lo], %[hi]\n\t"
      "adox cl_at%=(%[t]), %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[lo], cl_at%= - 8(%[t])\n\t"
      "movq %[hi], %[c]\n\t"
      ".set cl_at%=, cl_at%= + 8\n\t"
      ".endr\n\t"
      "movl $0, %k[z]\n\t"
      "adcx cl_at%=(%[t]), %[c]\n\t"
      "adox %[z], %[c]\n\t"
      "movq %[c], cl_at%= - 8(%[t])\n\t"
      "movq cl_at%= + 8(%[t]), %[hi]\n\t"
      "adcx %[z], %[hi]\n\t"
      "adox %[z], %[hi]\n\t"
      "movq %[hi], cl_at%=(%[t])\n\t"
      "movq %[z], cl_at%= + 8(%[t])"
      : "+d"(bi), [t0] "+r"(t0), [lo] "=&r"(lo), [hi] "=&r"(hi), [c] "=&r"(c), [z] "=&r"(z)
      : [a] "r"(a), [t] "r"(t), [N] "r"(N), [n0] "r"(n0), [n] "n"(kN)
      : "cc", "memory");
}

// r = t - N when (carry, t) >= N, else t, over kN double words: one chain
// of subtractions with borrow into a copy, then each double word taken from
// the copy or from t under a mask, so the same instructions run either way.
template <int kN>
inline void FinalSubtractFixed(uint64_t* r, const uint64_t* t, const uint64_t* N, uint64_t carry) {
  unsigned long long d[kN];
  unsigned char borrow = 0;
#pragma GCC unroll 32
  for (int i = 0; i < kN; ++i) borrow = _subborrow_u64(borrow, t[i], N[i], &d[i]);
  const uint64_t mask = uint64_t(0) - (uint64_t(carry != 0) | uint64_t(borrow ^ 1u));
#pragma GCC unroll 32
  for (int i = 0; i < kN; ++i) r[i] = (d[i] & mask) | (t[i] & ~mask);
}

template <int kN>
void MontMulDualCarry(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, uint64_t n0) {
  uint64_t t[kN + 2] = {};
  uint64_t t0 = 0;
  for (int i = 0; i < kN; ++i) MulStep<kN>(t, t0, a, b[i], N, n0);
  t[0] = t0;
  FinalSubtractFixed<kN>(r, t, N, t[kN]);
}

// The product at 8 double words with the running sum in registers: the same
// two passes per double word of b as MulStep, but t (ten registers, named
// one place further round after each step as t moves down) never goes
// through memory. a, N, b and n0 are copied next to one another so that one
// address reaches them all (ten registers for t, three for the products
// and one for the address: the fourteen that remain where the compiler keeps
// a frame pointer).
void MontMul8Registers(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, uint64_t n0) {
  uint64_t in[25];
  memcpy(in, a, 64);
  memcpy(in + 8, N, 64);
  memcpy(in + 16, b, 64);
  in[24] = n0;
  uint64_t x0 = 0, x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0, x7 = 0, x8 = 0, x9 = 0, lo, hi, d;
  // Step i: T0..T8 the running sum (T8 0 or 1), T9 free. The first pass
  // adds a b[i] and leaves the carries in T9; the second adds m N, after
  // which T0 is zero and the sum is T1..T9.
  __asm__(
      ".macro cl_mul8_step bi, T0, T1, T2, T3, T4, T5, T6, T7, T8, T9\n\t"
      "movq \\bi(%[in]), %%rdx\n\t"
      "xorl %k[lo], %k[lo]\n\t"
      "mulx 0(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T0\n\t adcx %[hi], \\T1\n\t"
      "mulx 8(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T1\n\t adcx %[hi], \\T2\n\t"
      "mulx 16(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T2\n\t adcx %[hi], \\T3\n\t"
      "mulx 24(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T3\n\t adcx %[hi], \\T4\n\t"
      "mulx 32(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T4\n\t adcx %[hi], \\T5\n\t"
      "mulx 40(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T5\n\t adcx %[hi], \\T6\n\t"
      "mulx 48(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T6\n\t adcx %[hi], \\T7\n\t"
      "mulx 56(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T7\n\t adcx %[hi], \\T8\n\t"
      "movq $0, \\T9\n\t"
      "movq $0, %[lo]\n\t"
      "adox \\T9, \\T8\n\t"
      "adcx \\T9, \\T9\n\t"
      "adox %[lo], \\T9\n\t"
      "movq \\T0, %%rdx\n\t"
      "imulq 192(%[in]), %%rdx\n\t"
      "xorl %k[lo], %k[lo]\n\t"
      "mulx 64(%[in]), %[lo], %[hi]\n\t adox \\T0, %[lo]\n\t adcx %[hi], \\T1\n\t"
      "mulx 72(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T1\n\t adcx %[hi], \\T2\n\t"
      "mulx 80(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T2\n\t adcx %[hi], \\T3\n\t"
      "mulx 88(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T3\n\t adcx %[hi], \\T4\n\t"
      "mulx 96(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T4\n\t adcx %[hi], \\T5\n\t"
      "mulx 104(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T5\n\t adcx %[hi], \\T6\n\t"
      "mulx 112(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T6\n\t adcx %[hi], \\T7\n\t"
      "mulx 120(%[in]), %[lo], %[hi]\n\t adox %[lo], \\T7\n\t adcx %[hi], \\T8\n\t"
      "movq $0, %[lo]\n\t"
      "adox %[lo], \\T8\n\t"
      "adcx %[lo], \\T9\n\t"
      "adox %[lo], \\T9\n\t"
      ".endm\n\t"
      "cl_mul8_step 128, %[x0], %[x1], %[x2], %[x3], %[x4], %[x5], %[x6], %[x7], %[x8], %[x9]\n\t"
      "cl_mul8_step 136, %[x1], %[x2], %[x3], %[x4], %[x5], %[x6], %[x7], %[x8], %[x9], %[x0]\n\t"
      "cl_mul8_step 144, %[x2], %[x3], %[x4], %[x5], %[x6], %[x7], %[x8], %[x9], %[x0], %[x1]\n\t"
      "cl_mul8_step 152, %[x3], %[x4], %[x5], %[x6], %[x7], %[x8], %[x9], %[x0], %[x1], %[x2]\n\t"
      "cl_mul8_step 160, %[x4], %[x5], %[x6], %[x7], %[x8], %[x9], %[x0], %[x1], %[x2], %[x3]\n\t"
      "cl_mul8_step 168, %[x5], %[x6], %[x7], %[x8], %[x9], %[x0], %[x1], %[x2], %[x3], %[x4]\n\t"
      "cl_mul8_step 176, %[x6], %[x7], %[x8], %[x9], %[x0], %[x1], %[x2], %[x3], %[x4], %[x5]\n\t"
      "cl_mul8_step 184, %[x7], %[x8], %[x9], %[x0], %[x1], %[x2], %[x3], %[x4], %[x5], %[x6]\n\t"
      ".purgem cl_mul8_step"
      : [x0] "+r"(x0), [x1] "+r"(x1), [x2] "+r"(x2), [x3] "+r"(x3), [x4] "+r"(x4), [x5] "+r"(x5),
        [x6] "+r"(x6), [x7] "+r"(x7), [x8] "+r"(x8), [x9] "+r"(x9), [lo] "=&r"(lo), [hi] "=&r"(hi),
        "=&d"(d)
      : [in] "r"(in)
      : "cc", "memory");
  // After eight steps the sum is x8, x9, x0 .. x5 with x6 on top.
  uint64_t t[8] = {x8, x9, x0, x1, x2, x3, x4, x5};
  FinalSubtractFixed<8>(r, t, N, x6);
}

// Two independent products, their steps taken in turn: each product's
// steps wait on one another, and the other's fill the time.
template <int kN>
void MontMulPairDualCarry(uint64_t* r1, const uint64_t* a1, const uint64_t* b1, const uint64_t* N1, uint64_t n01,
                          uint64_t* r2, const uint64_t* a2, const uint64_t* b2, const uint64_t* N2, uint64_t n02) {
  uint64_t t[2][kN + 2] = {};
  uint64_t t0[2] = {0, 0};
  for (int i = 0; i < kN; ++i) {
    MulStep<kN>(t[0], t0[0], a1, b1[i], N1, n01);
    MulStep<kN>(t[1], t0[1], a2, b2[i], N2, n02);
  }
  t[0][0] = t0[0];
  t[1][0] = t0[1];
  FinalSubtractFixed<kN>(r1, t[0], N1, t[0][kN]);
  FinalSubtractFixed<kN>(r2, t[1], N2, t[1][kN]);
}

// The square's cross products a[I] a[J] (J > I) into t: row I adds a[I]
// a[I+1..] at t[2I+1..] and sets t[I+kN], which no row before reached.
template <int kN, int I>
inline __attribute__((always_inline)) void CrossRows(uint64_t* t, const uint64_t* a) {
  if constexpr (I < kN - 1) {
    uint64_t d = a[I], lo, hi, c, z;
    __asm__ volatile(
        "xorl %k[c], %k[c]\n\t"
        ".set cl_at%=, 0\n\t"
        ".rept %c[n]\n\t"
        "mulx cl_at%=(%[pa]), %[lo], %[hi]\n\t"
        "adox cl_at%=(%[pt]), %[lo]\n\t"
        "adcx %[c], %[lo]\n\t"
        "movq %[lo], cl_at%=(%[pt])\n\t"
        "movq %[hi], %[c]\n\t"
        ".set cl_at%=, cl_at%= + 8\n\t"
        ".endr\n\t"
        "movl $0, %k[z]\n\t"
        "adcx %[z], %[c]\n\t"
        "adox %[z], %[c]\n\t"
        "movq %[c], cl_at%=(%[pt])"
        : "+d"(d), [lo] "=&r"(lo), [hi] "=&r"(hi), [c] "=&r"(c), [z] "=&r"(z)
        : [pa] "r"(a + I + 1), [pt] "r"(t + 2 * I + 1), [n] "n"(kN - 1 - I)
        : "cc", "memory");
    CrossRows<kN, I + 1>(t, a);
  }
}

// The square's cross products doubled and its squares a[i]^2 added:
// t = 2 t + the squares over 2kN double words.
template <int kN>
inline void SqrDouble(uint64_t* t, const uint64_t* a) {
  uint64_t d, lo, hi, x0, x1;
  __asm__ volatile(
      // t = 2 t + the squares: the doubling on the CF chain, the squares
      // on the OF chain.
      "xorl %k[x0], %k[x0]\n\t"
      ".set cl_at%=, 0\n\t"
      ".rept %c[n]\n\t"
      "movq cl_at%=(%[a]), %%rdx\n\t"
      "mulx %%rdx, %[lo], %[hi]\n\t"
      "movq 2 * cl_at%=(%[t]), %[x0]\n\t"
      "movq 2 * cl_at%= + 8(%[t]), %[x1]\n\t"
      "adcx %[x0], %[x0]\n\t"
      "adcx %[x1], %[x1]\n\t"
      "adox %[lo], %[x0]\n\t"
      "adox %[hi], %[x1]\n\t"
      "movq %[x0], 2 * cl_at%=(%[t])\n\t"
      "movq %[x1], 2 * cl_at%= + 8(%[t])\n\t"
      ".set cl_at%=, cl_at%= + 8\n\t"
      ".endr"
      : "=&d"(d), [lo] "=&r"(lo), [hi] "=&r"(hi), [x0] "=&r"(x0), [x1] "=&r"(x1)
      : [a] "r"(a), [t] "r"(t), [n] "n"(kN)
      : "cc", "memory");
}

// One pass of the square's reduction at pt = t + i: m = t[i] n0, t += m N
// 2^(64 i); t[i], which m waits on, comes in a register (next) from the
// pass before rather than through memory, and the pass's carry out of
// t[i + kN] goes to the next one in extra.
template <int kN>
inline void ReduceStep(uint64_t* pt, uint64_t& extra, uint64_t& next, const uint64_t* N, uint64_t n0) {
  uint64_t d, lo, hi, c, z;
  __asm__ volatile(
      "movq %[next], %%rdx\n\t"
      "imulq %[n0], %%rdx\n\t"
      "xorl %k[c], %k[c]\n\t"
      "mulx (%[N]), %[lo], %[hi]\n\t"
      "adox %[next], %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[hi], %[c]\n\t"
      "mulx 8(%[N]), %[lo], %[hi]\n\t"
      "adox 8(%[pt]), %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[lo], %[next]\n\t"
      "movq %[lo], 8(%[pt])\n\t"
      "movq %[hi], %[c]\n\t"
      ".set cl_at%=, 16\n\t"
      ".rept %c[n] - 2\n\t"
      "mulx cl_at%=(%[N]), %[lo], %[hi]\n\t"
      "adox cl_at%=(%[pt]), %[lo]\n\t"
      "adcx %[c], %[lo]\n\t"
      "movq %[lo], cl_at%=(%[pt])\n\t"
      "movq %[hi], %[c]\n\t"
      ".set cl_at%=, cl_at%= + 8\n\t"
      ".endr\n\t"
      "movl $0, %k[z]\n\t"
      "adcx cl_at%=(%[pt]), %[c]\n\t"
      "adox %[extra], %[c]\n\t"
      "movq %[c], cl_at%=(%[pt])\n\t"
      "movl $0, %k[extra]\n\t"
      "adcx %[z], %[extra]\n\t"
      "adox %[z], %[extra]"
      : "=&d"(d), [extra] "+r"(extra), [next] "+r"(next), [lo] "=&r"(lo), [hi] "=&r"(hi), [c] "=&r"(c),
        [z] "=&r"(z)
      : [pt] "r"(pt), [N] "r"(N), [n0] "r"(n0), [n] "n"(kN)
      : "cc", "memory");
}

// The square on the same two chains: each cross product formed once (about
// half the products), the sum doubled and the squares added, then the
// Montgomery reduction of the 2kN double words, one pass per double word.
template <int kN>
void MontSqrDualCarry(uint64_t* r, const uint64_t* a, const uint64_t* N, uint64_t n0) {
  uint64_t t[2 * kN];  // cleared where read before written, as below
  for (int i = 0; i < kN; ++i) t[i] = 0;
  t[2 * kN - 1] = 0;
  CrossRows<kN, 0>(t, a);
  SqrDouble<kN>(t, a);
  uint64_t extra = 0, next = t[0];
  for (int i = 0; i < kN; ++i) ReduceStep<kN>(t + i, extra, next, N, n0);
  FinalSubtractFixed<kN>(r, t + kN, N, extra);
}

// Two independent squares, their passes taken in turn as in the products.
template <int kN>
void MontSqrPairDualCarry(uint64_t* r1, const uint64_t* a1, const uint64_t* N1, uint64_t n01, uint64_t* r2,
                          const uint64_t* a2, const uint64_t* N2, uint64_t n02) {
  // Only the double words read before they are written are cleared: the
  // first cross row's and the two ends (a string store for the whole array
  // costs more than the square's first row).
  uint64_t t[2][2 * kN];
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < kN; ++i) t[k][i] = 0;
    t[k][2 * kN - 1] = 0;
  }
  CrossRows<kN, 0>(t[0], a1);
  CrossRows<kN, 0>(t[1], a2);
  SqrDouble<kN>(t[0], a1);
  SqrDouble<kN>(t[1], a2);
  uint64_t extra[2] = {0, 0}, next[2] = {t[0][0], t[1][0]};
  for (int i = 0; i < kN; ++i) {
    ReduceStep<kN>(t[0] + i, extra[0], next[0], N1, n01);
    ReduceStep<kN>(t[1] + i, extra[1], next[1], N2, n02);
  }
  FinalSubtractFixed<kN>(r1, t[0] + kN, N1, extra[0]);
  FinalSubtractFixed<kN>(r2, t[1] + kN, N2, extra[1]);
}
#endif

}  // namespace

bool clw_DualCarryAvailable() {
#ifdef CL_DUAL_CARRY
  static const bool available = fw_CpuFeatures().bmi2 && fw_CpuFeatures().adx;
  return available;
#else
  return false;
#endif
}

__attribute__((noinline)) void clw_ClearStack() {
  // Deeper than the deepest product's frames below an exponentiation (the
  // pair of 32-double-word squares keeps 1 KiB of sums).
  unsigned char area[4096];
  explicit_bzero(area, sizeof area);
  __asm__ volatile("" : : "r"(area) : "memory");
}

void clw_MontMul2(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, int n, uint64_t n0,
                  uint64_t* m, [[maybe_unused]] bool dualCarry) {
#ifdef CL_DUAL_CARRY
  if (dualCarry) {
    switch (n) {
      case 8: return MontMul8Registers(r, a, b, N, n0);
      case 16: return MontMulDualCarry<16>(r, a, b, N, n0);
      case 32: return MontMulDualCarry<32>(r, a, b, N, n0);
      default: break;
    }
  }
#endif
  switch (n) {
    case 8: return MontMul2<8>(r, a, b, N, n, n0, m);
    case 16: return MontMul2<16>(r, a, b, N, n, n0, m);
    case 32: return MontMul2<32>(r, a, b, N, n, n0, m);
    default: return MontMul2<0>(r, a, b, N, n, n0, m);
  }
}

void clw_MontMul2Pair(uint64_t* r1, const uint64_t* a1, const uint64_t* b1, const uint64_t* N1, uint64_t n01,
                      uint64_t* m1, uint64_t* r2, const uint64_t* a2, const uint64_t* b2, const uint64_t* N2,
                      uint64_t n02, uint64_t* m2, int n, bool dualCarry) {
#ifdef CL_DUAL_CARRY
  if (dualCarry) {
    switch (n) {
      case 8:
        MontMul8Registers(r1, a1, b1, N1, n01);
        return MontMul8Registers(r2, a2, b2, N2, n02);
      case 16: return MontMulPairDualCarry<16>(r1, a1, b1, N1, n01, r2, a2, b2, N2, n02);
      case 32: return MontMulPairDualCarry<32>(r1, a1, b1, N1, n01, r2, a2, b2, N2, n02);
      default: break;
    }
  }
#endif
  clw_MontMul2(r1, a1, b1, N1, n, n01, m1, dualCarry);
  clw_MontMul2(r2, a2, b2, N2, n, n02, m2, dualCarry);
}

void clw_MontSqr2Pair(uint64_t* r1, const uint64_t* a1, const uint64_t* N1, uint64_t n01, uint64_t* m1,
                      uint64_t* r2, const uint64_t* a2, const uint64_t* N2, uint64_t n02, uint64_t* m2, int n,
                      bool dualCarry) {
#ifdef CL_DUAL_CARRY
  if (dualCarry) {
    switch (n) {
      case 8:
        MontMul8Registers(r1, a1, a1, N1, n01);
        return MontMul8Registers(r2, a2, a2, N2, n02);
      case 16: return MontSqrPairDualCarry<16>(r1, a1, N1, n01, r2, a2, N2, n02);
      case 32: return MontSqrPairDualCarry<32>(r1, a1, N1, n01, r2, a2, N2, n02);
      default: break;
    }
  }
#endif
  clw_MontSqr2(r1, a1, N1, n, n01, m1, dualCarry);
  clw_MontSqr2(r2, a2, N2, n, n02, m2, dualCarry);
}

// At the fixed sizes the unrolled product of a with itself beats forming the
// cross products once: the column's doubling and its separate accumulator
// cost more than the products saved.
void clw_MontSqr2(uint64_t* r, const uint64_t* a, const uint64_t* N, int n, uint64_t n0, uint64_t* m,
                  bool dualCarry) {
#ifdef CL_DUAL_CARRY
  if (dualCarry) {
    // At 8 double words the product's passes, short enough to overlap one
    // another, beat the square's three phases.
    switch (n) {
      case 8: return MontMul8Registers(r, a, a, N, n0);
      case 16: return MontSqrDualCarry<16>(r, a, N, n0);
      case 32: return MontSqrDualCarry<32>(r, a, N, n0);
      default: break;
    }
  }
#endif
  switch (n) {
    case 8:
    case 16:
    case 32: return clw_MontMul2(r, a, a, N, n, n0, m, dualCarry);
    default: return MontSqr2<0>(r, a, N, n, n0, m);
  }
}
