#include "crypto/clBigNumWords.h"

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

clwKernel BestKernel() { return clw_Limbs52Available() ? CLW_LIMBS52 : CLW_WORDS64; }

clwKernel g_kernel = BestKernel();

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

void clw_SetKernel(clwKernel k) { g_kernel = k; }
clwKernel clw_Kernel() { return g_kernel; }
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
template <int kN>
void MontMulDualCarry(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, uint64_t n0) {
  static_assert(kN >= 2, "two double words at least");
  uint64_t t[kN + 2] = {};
  uint64_t t0 = 0;
  for (int i = 0; i < kN; ++i) {
    uint64_t bi = b[i], lo, hi, c, z;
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
  r[0] = t0;
  for (int i = 1; i < kN; ++i) r[i] = t[i];
  FinalSubtract2(r, N, kN, t[kN]);
}
#endif

bool DualCarryAvailable() {
#ifdef CL_DUAL_CARRY
  return fw_CpuFeatures().bmi2 && fw_CpuFeatures().adx;
#else
  return false;
#endif
}

bool g_dualCarry = DualCarryAvailable();

}  // namespace

void clw_SetDualCarry(bool on) { g_dualCarry = on && DualCarryAvailable(); }
bool clw_DualCarry() { return g_dualCarry; }

void clw_MontMul2(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, int n, uint64_t n0,
                  uint64_t* m) {
#ifdef CL_DUAL_CARRY
  if (g_dualCarry) {
    switch (n) {
      case 8: return MontMulDualCarry<8>(r, a, b, N, n0);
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

// At the fixed sizes the unrolled product of a with itself beats forming the
// cross products once: the column's doubling and its separate accumulator
// cost more than the products saved.
void clw_MontSqr2(uint64_t* r, const uint64_t* a, const uint64_t* N, int n, uint64_t n0, uint64_t* m) {
  switch (n) {
    case 8:
    case 16:
    case 32: return clw_MontMul2(r, a, a, N, n, n0, m);
    default: return MontSqr2<0>(r, a, N, n, n0, m);
  }
}
