#include "crypto/clModArith.h"

#include <cstring>

#include "crypto/clBigNumWords.h"
#include "framework/fwMemory.h"

namespace {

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

// Word arrays of one exponentiation, taken from the heap in one block and
// cleared before they go back.
class WorkArea {
 public:
  explicit WorkArea(size_t words) : m_words(words) {
    m_p = static_cast<uint32_t*>(fw_Alloc(words * sizeof(uint32_t)));
  }
  ~WorkArea() {
    if (m_p) {
      std::memset(m_p, 0, m_words * sizeof(uint32_t));
      fw_Free(m_p);
    }
  }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;
  uint32_t* Get() const { return m_p; }

 private:
  uint32_t* m_p;
  size_t m_words;
};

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

// The table of odd powers base^1, base^3, ..., base^(2^w - 1) in Montgomery
// form, each n words.
void BuildTable(uint32_t* table, int entries, const uint32_t* base, const clMontgomeryContext* mont,
                const uint32_t* rr, uint32_t* sq, uint32_t* scratch) {
  int n = mont->N.used;
  const uint32_t* N = mont->N.words;
  clw_MontMul(table, base, rr, N, n, mont->nPrime, scratch);
  if (entries > 1) {
    clw_MontSqr(sq, table, N, n, mont->nPrime, scratch);
    for (int i = 1; i < entries; ++i)
      clw_MontMul(table + size_t(i) * n, table + size_t(i - 1) * n, sq, N, n, mont->nPrime, scratch);
  }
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

clMontgomeryContext* clMontgomeryContext::Create() {
  auto* m = static_cast<clMontgomeryContext*>(fw_AllocZero(sizeof(clMontgomeryContext)));
  if (m) m->flags = kMalloced;
  return m;
}

void clMontgomeryContext::Free(clMontgomeryContext* mont) {
  if (!mont) return;
  clBigNumber::FreeQuiet(&mont->RR);
  clBigNumber::FreeQuiet(&mont->N);
  if (mont->flags & kMalloced) fw_Free(mont);
}

int clMontgomeryContext::Set(clMontgomeryContext* mont, const clBigNumber* modulus, clBigNumberContext* ctx) {
  if (!OddModulus(modulus)) return 0;  // no inverse of 2^32 exists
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

int clBigNumber::ModExp(clBigNumber* r, const clBigNumber* a, const clBigNumber* e, const clBigNumber* m,
                        clBigNumberContext* ctx, clMontgomeryContext* mont) {
  if (!OddModulus(m)) return 0;
  int32_t bits = NumBits(e);
  if (bits == 0) return SetOneMod(r, m);

  clBigNumberFrame frame(ctx);
  MontHolder mh(mont, m, ctx);
  clMontgomeryContext* mc = mh.Get();
  if (!mc) return 0;
  const clBigNumber* base = ReducedBase(a, m, frame.Get(), ctx);
  if (!base) return 0;
  if (IsZero(base)) return Zero(r);

  const int n = mc->N.used;
  const int w = cl_ExpWindowBits(bits);
  const int entries = 1 << (w - 1);
  // table | acc | base | RR | one | square | scratch
  WorkArea area(size_t(n) * (entries + 6));
  uint32_t* table = area.Get();
  if (!table) return 0;
  uint32_t* acc = table + size_t(entries) * n;
  uint32_t* pb = acc + n;
  uint32_t* rr = pb + n;
  uint32_t* one = rr + n;
  uint32_t* sq = one + n;
  uint32_t* scratch = sq + n;
  const uint32_t* N = mc->N.words;
  const uint32_t np = mc->nPrime;
  Pad(pb, base, n);
  Pad(rr, &mc->RR, n);
  BuildTable(table, entries, pb, mc, rr, sq, scratch);

  // Sliding windows from the top bit down; the first window sets acc.
  bool start = true;
  int32_t s = bits - 1;
  while (s >= 0) {
    if (!IsBitSet(e, s)) {
      if (!start) clw_MontSqr(acc, acc, N, n, np, scratch);
      --s;
      continue;
    }
    int value = 1, end = 0;
    for (int i = 1; i < w && s - i >= 0; ++i) {
      if (IsBitSet(e, s - i)) {
        value = (value << (i - end)) | 1;
        end = i;
      }
    }
    const uint32_t* entry = table + size_t(value >> 1) * n;
    if (start) {
      std::memcpy(acc, entry, size_t(n) * sizeof(uint32_t));
      start = false;
    } else {
      for (int i = 0; i <= end; ++i) clw_MontSqr(acc, acc, N, n, np, scratch);
      clw_MontMul(acc, acc, entry, N, n, np, scratch);
    }
    s -= end + 1;
  }
  // Out of Montgomery form: the product with 1.
  std::memset(one, 0, size_t(n) * sizeof(uint32_t));
  one[0] = 1;
  clw_MontMul(acc, acc, one, N, n, np, scratch);
  return Unpad(r, acc, n);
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
  if (IsZero(b1) || IsZero(b2)) return Zero(r);

  const int n = mc->N.used;
  const int w1 = cl_ExpWindowBits(bits1), w2 = cl_ExpWindowBits(bits2);
  const int entries1 = 1 << (w1 - 1), entries2 = 1 << (w2 - 1);
  WorkArea area(size_t(n) * (entries1 + entries2 + 6));
  uint32_t* t1 = area.Get();
  if (!t1) return 0;
  uint32_t* t2 = t1 + size_t(entries1) * n;
  uint32_t* acc = t2 + size_t(entries2) * n;
  uint32_t* pb = acc + n;
  uint32_t* rr = pb + n;
  uint32_t* one = rr + n;
  uint32_t* sq = one + n;
  uint32_t* scratch = sq + n;
  const uint32_t* N = mc->N.words;
  const uint32_t np = mc->nPrime;
  Pad(rr, &mc->RR, n);
  Pad(pb, b1, n);
  BuildTable(t1, entries1, pb, mc, rr, sq, scratch);
  Pad(pb, b2, n);
  BuildTable(t2, entries2, pb, mc, rr, sq, scratch);

  const clBigNumber* exps[2] = {e1, e2};
  const int wins[2] = {w1, w2};
  const uint32_t* tables[2] = {t1, t2};
  int value[2] = {0, 0};  // 0: window empty
  int32_t low[2] = {0, 0};
  bool start = true;
  int32_t top = bits1 > bits2 ? bits1 : bits2;
  for (int32_t b = top - 1; b >= 0; --b) {
    if (!start) clw_MontSqr(acc, acc, N, n, np, scratch);
    for (int j = 0; j < 2; ++j) {
      if (value[j] || !IsBitSet(exps[j], b)) continue;
      int32_t i = b - wins[j] + 1;
      if (i < 0) i = 0;
      while (!IsBitSet(exps[j], i)) ++i;  // bit b is set: the search ends there
      int v = 0;
      for (int32_t k = b; k >= i; --k) v = (v << 1) | (IsBitSet(exps[j], k) ? 1 : 0);
      value[j] = v;
      low[j] = i;
    }
    for (int j = 0; j < 2; ++j) {
      if (!value[j] || low[j] != b) continue;
      const uint32_t* entry = tables[j] + size_t(value[j] >> 1) * n;
      if (start) {
        std::memcpy(acc, entry, size_t(n) * sizeof(uint32_t));
        start = false;
      } else {
        clw_MontMul(acc, acc, entry, N, n, np, scratch);
      }
      value[j] = 0;
    }
  }
  std::memset(one, 0, size_t(n) * sizeof(uint32_t));
  one[0] = 1;
  clw_MontMul(acc, acc, one, N, n, np, scratch);
  return Unpad(r, acc, n);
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
    FreeQuiet(made);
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

clBlinding* clBlinding::Create(const clBigNumber* A, const clBigNumber* Ai, const clBigNumber* mod) {
  auto* b = static_cast<clBlinding*>(fw_AllocZero(sizeof(clBlinding)));
  if (!b) return nullptr;
  b->A = clBigNumber::Create();
  b->Ai = clBigNumber::Create();
  b->mod = mod;
  if (!b->A || !b->Ai || !clBigNumber::Copy(b->A, A) || !clBigNumber::Copy(b->Ai, Ai)) {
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

int clBlinding::Convert(clBigNumber* n, clBlinding* b, clBigNumberContext* ctx) {
  if (!b || !b->A || !b->Ai) return 0;
  return clBigNumber::ModMul(n, n, b->A, b->mod, ctx);
}

int clBlinding::Invert(clBigNumber* n, clBlinding* b, clBigNumberContext* ctx) {
  if (!b || !b->A || !b->Ai) return 0;
  int ret = clBigNumber::ModMul(n, n, b->Ai, b->mod, ctx);
  if (!clBigNumber::ModMul(b->A, b->A, b->A, b->mod, ctx)) return 0;
  if (!clBigNumber::ModMul(b->Ai, b->Ai, b->Ai, b->mod, ctx)) return 0;
  return ret;
}
