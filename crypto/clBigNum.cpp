/*
 * Does signed integer arithmetic on sign and magnitude, from allocation up to long division.
 * Expand is where a word array is allocated or grown, so the operations ask it for room first and
 * fetch word pointers only afterwards. They then work on the raw words, with the clw_ helpers
 * running many of the inner loops, and set used and negative last. Comparisons and bit counts rely
 * on the top used word being non-zero, which Trim restores after results that may have shrunk.
 * Mul, Sqr and Div borrow temporaries from a clBigNumberContext through a frame, which hands them
 * back when the function returns.
 */
#include "crypto/clBigNum.h"

#include <cstring>

#include "crypto/clBigNumWords.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"

namespace {

// Zero is handled apart because __builtin_clz is undefined for 0.
inline int BitLength(uint32_t w) { return w ? 32 - __builtin_clz(w) : 0; }

// Makes room for count words without keeping the value (the caller rewrites
// every word it uses).
inline bool Reserve(clBigNumber* n, int32_t count) { return clBigNumber::Expand(n, count) != nullptr; }

}  // namespace

// ---------------------------------------------------------------- records

clBigNumber* clBigNumber::Create() {
  // An all-zero record is already a valid number: the value zero with no array. The first
  // operation that needs a word gets the array from Expand.
  auto* n = static_cast<clBigNumber*>(fw_AllocZero(sizeof(clBigNumber)));
  if (n) n->flags = kMalloced;
  return n;
}

void clBigNumber::Free(clBigNumber* n) {
  if (n && (n->flags & kMalloced)) {
    // The debug line shows the low 32 bits of the record's address.
    fw_DebugPrintf("clBigNumber::Free(%x)\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(n)));
  }
  FreeQuiet(n);
}

void clBigNumber::FreeQuiet(clBigNumber* n) {
  if (!n) return;
  // The cleared length is capacity + 1 because Expand allocates one spare word. Words marked
  // kStaticData are neither cleared nor freed, and their record keeps pointing at them.
  if (n->words && !(n->flags & kStaticData)) {
    // Key material lives in these words: clear them before they go back.
    std::memset(n->words, 0, (size_t(n->capacity) + 1) * sizeof(uint32_t));
    fw_Free(n->words);
  }
  if (!(n->flags & kStaticData)) {
    n->words = nullptr;
    n->used = n->capacity = 0;
  }
  n->flags |= kFreed;
  if (n->flags & kMalloced) fw_Free(n);
}

// Grows by moving the used words to a new array, then wiping and freeing the old one. On failure
// the number is unchanged. After success any pointer taken earlier from n->words may be stale, so
// callers read it again. A number with kStaticData cannot grow and passes only if its capacity
// already suffices.
clBigNumber* clBigNumber::Expand(clBigNumber* n, int32_t count) {
  if (count <= n->capacity) return n;
  if (count > kMaxWords) return nullptr;
  if (n->flags & kStaticData) return nullptr;
  auto* a = static_cast<uint32_t*>(fw_Alloc((size_t(count) + 1) * sizeof(uint32_t)));
  if (!a) return nullptr;
  int32_t keep = n->used < 0 ? 0 : n->used;
  if (keep && n->words) std::memcpy(a, n->words, size_t(keep) * sizeof(uint32_t));
  std::memset(a + keep, 0, (size_t(count) + 1 - keep) * sizeof(uint32_t));
  if (n->words) {
    std::memset(n->words, 0, (size_t(n->capacity) + 1) * sizeof(uint32_t));
    fw_Free(n->words);
  }
  n->words = a;
  n->capacity = count;
  return n;
}

// ------------------------------------------------------------ conversions

clBigNumber* clBigNumber::FromBytes(const uint8_t* bytes, int32_t length, clBigNumber* n) {
  clBigNumber* made = nullptr;
  // made stays null when the caller supplied n, so the Free(made) calls on the failure paths
  // release only a number created here.
  if (!n) {
    n = made = Create();
    if (!n) return nullptr;
  }
  if (length <= 0 || !bytes) {
    if (!Zero(n)) {
      Free(made);
      return nullptr;
    }
    return n;
  }
  // Keeps 8 * length below inside an int32_t and the word count asked of Expand within kMaxWords.
  if (length > kMaxWords * 4 - 8) {
    Free(made);
    return nullptr;
  }
  if (n->capacity < (8 * length + 47) / 32 && !Expand(n, (length + 2) * 8 / 32 + 1)) {
    Free(made);
    return nullptr;
  }
  // Rounds up to whole words. The five bytes 01 02 03 04 05 need (5 - 1) / 4 + 1 = 2 words:
  // words[0] becomes 0x02030405 and words[1] becomes 0x01.
  int32_t words = (length - 1) / 4 + 1;
  // The first byte is the most significant byte of the top word.
  const uint8_t* p = bytes + length;  // walks backward from the least significant byte
  for (int32_t i = 0; i < words; ++i) {
    uint32_t w = 0;
    for (int s = 0; s < 32 && p > bytes; s += 8) w |= uint32_t(*--p) << s;
    n->words[i] = w;
  }
  n->used = words;
  n->negative = 0;
  Trim(n);
  return n;
}

// The buffer must hold NumBytes(n) bytes, since no size is passed to check against. The sign is
// not written.
int32_t clBigNumber::ToBytes(const clBigNumber* n, uint8_t* out) {
  if (!out) return 0;
  int32_t count = NumBytes(n);
  for (int32_t i = 0; i < count; ++i) {
    int32_t byteIndex = count - 1 - i;  // from the least significant end
    out[i] = uint8_t(n->words[byteIndex / 4] >> (8 * (byteIndex % 4)));
  }
  return count;
}

int32_t clBigNumber::NumBits(const clBigNumber* n) {
  if (n->used <= 0) return 0;
  // Counts full words below the top one, then the bits of the top word, so an untrimmed number
  // would give too large a result. For words {0, 5} this is 32 + 3 = 35.
  return 32 * (n->used - 1) + BitLength(n->words[n->used - 1]);
}

int clBigNumber::SetWord(clBigNumber* n, uint32_t w) {
  if (n->capacity < 1 && !Expand(n, 2)) return 0;
  n->negative = 0;
  // Only word 0 is written. Words above used may hold old contents anywhere in this code, so
  // whoever raises used must fill them first.
  n->words[0] = w;
  n->used = w ? 1 : 0;
  return 1;
}

int clBigNumber::SetBit(clBigNumber* n, int32_t bit) {
  if (bit < 0) return 0;
  int32_t w = bit / 32;
  if (n->used <= w) {
    if (!Expand(n, w + 1)) return 0;
    // Words between the old top and the new one may hold leftovers, so they are zeroed before they
    // start to count. Setting bit 70 in a one-word number clears words 1 and 2, then sets bit 6 of
    // word 2.
    for (int32_t i = n->used; i <= w; ++i) n->words[i] = 0;
    n->used = w + 1;
  }
  n->words[w] |= 1u << (bit % 32);
  return 1;
}

bool clBigNumber::IsBitSet(const clBigNumber* n, int32_t bit) {
  if (bit < 0) return false;
  int32_t w = bit / 32;
  if (w >= n->used) return false;
  return (n->words[w] >> (bit % 32)) & 1u;
}

clBigNumber* clBigNumber::Copy(clBigNumber* dst, const clBigNumber* src) {
  if (dst == src) return dst;
  if (!Expand(dst, src->used)) return nullptr;
  // A zero source may have no array at all, so the copy is skipped for it.
  if (src->used) std::memcpy(dst->words, src->words, size_t(src->used) * sizeof(uint32_t));
  dst->used = src->used;
  dst->negative = src->negative;
  return dst;
}

int clBigNumber::CompareAbs(const clBigNumber* a, const clBigNumber* b) {
  // More words means a larger magnitude only because both numbers are trimmed.
  if (a->used != b->used) return a->used > b->used ? 1 : -1;
  for (int32_t i = a->used - 1; i >= 0; --i) {
    if (a->words[i] != b->words[i]) return a->words[i] > b->words[i] ? 1 : -1;
  }
  return 0;
}

int clBigNumber::Compare(const clBigNumber* a, const clBigNumber* b) {
  // A null sorts after every number, and two nulls are equal.
  if (!a || !b) {
    if (a) return -1;
    if (b) return 1;
    return 0;
  }
  if (a->negative != b->negative) return a->negative ? -1 : 1;
  int c = CompareAbs(a, b);
  if (c == 0) return 0;
  return a->negative ? -c : c;
}

// ------------------------------------------------------------- add / sub

int clBigNumber::AddAbs(clBigNumber* r, const clBigNumber* a, const clBigNumber* b) {
  if (a->used < b->used) {
    const clBigNumber* t = a;
    a = b;
    b = t;
  }
  int32_t na = a->used, nb = b->used;
  // Growing r may move its array, and r may be a or b, so the inputs' word pointers are read only
  // after this call.
  if (!Expand(r, na + 1)) return 0;
  // r may be a or b: each word is read before it is written.
  uint32_t carry = clw_Add(r->words, a->words, b->words, nb);
  const uint32_t* ap = a->words;
  for (int32_t i = nb; i < na; ++i) {
    uint64_t s = uint64_t(ap[i]) + carry;
    r->words[i] = uint32_t(s);
    carry = uint32_t(s >> 32);
  }
  // The carry is 0 or 1 and doubles as the length increase: 0xFFFFFFFF + 1 gives words {0, 1} and
  // used 2, while without a carry the extra word stays outside used.
  r->words[na] = carry;
  r->used = na + int32_t(carry);
  r->negative = 0;
  return 1;
}

// Requires abs(a) >= abs(b); Add and Sub compare first and order the operands to meet this.
int clBigNumber::SubAbs(clBigNumber* r, const clBigNumber* a, const clBigNumber* b) {
  int32_t na = a->used, nb = b->used;
  if (nb > na) return 0;
  if (!Expand(r, na)) return 0;
  uint32_t borrow = clw_Sub(r->words, a->words, b->words, nb);
  const uint32_t* ap = a->words;
  for (int32_t i = nb; i < na; ++i) {
    uint64_t d = uint64_t(ap[i]) - borrow;
    r->words[i] = uint32_t(d);
    // When the word is smaller than the borrow, the 64-bit difference wraps and its top bit is
    // set, which gives the next borrow.
    borrow = uint32_t(d >> 63);
  }
  if (borrow) return 0;  // abs(a) < abs(b): outside the contract
  r->used = na;
  r->negative = 0;
  Trim(r);
  return 1;
}

int clBigNumber::Add(clBigNumber* r, const clBigNumber* a, const clBigNumber* b) {
  if (a->negative == b->negative) {
    // The sign is saved first because r may be a, and AddAbs clears r->negative.
    int32_t neg = a->negative;
    if (!AddAbs(r, a, b)) return 0;
    r->negative = r->used ? neg : 0;
    return 1;
  }
  // With opposite signs the smaller magnitude is taken from the larger, whose sign wins: -5 + 3
  // becomes 5 - 3 = 2 with the sign of -5, so -2.
  int c = CompareAbs(a, b);
  if (c == 0) return Zero(r);
  const clBigNumber* big = c > 0 ? a : b;
  const clBigNumber* small = c > 0 ? b : a;
  int32_t neg = big->negative;
  if (!SubAbs(r, big, small)) return 0;
  r->negative = r->used ? neg : 0;
  return 1;
}

int clBigNumber::Sub(clBigNumber* r, const clBigNumber* a, const clBigNumber* b) {
  // With opposite signs the magnitudes add up under a's sign: 3 - (-5) = 8 and -3 - 5 = -8.
  if (a->negative != b->negative) {
    int32_t neg = a->negative;
    if (!AddAbs(r, a, b)) return 0;
    r->negative = r->used ? neg : 0;
    return 1;
  }
  // For two negatives a - b equals abs(b) - abs(a), so the operands swap: -3 - (-5) is worked out
  // as 5 - 3 = 2.
  const clBigNumber* x = a->negative ? b : a;
  const clBigNumber* y = a->negative ? a : b;
  if (CompareAbs(x, y) >= 0) {
    if (!SubAbs(r, x, y)) return 0;
    r->negative = 0;
    return 1;
  }
  if (!SubAbs(r, y, x)) return 0;
  r->negative = r->used ? 1 : 0;
  return 1;
}

// ------------------------------------------------------------ word forms

int clBigNumber::AddWord(clBigNumber* n, uint32_t w) {
  if (w == 0) return 1;
  // Uses -(m) + w = -(m - w): SubWord runs on the magnitude and the sign is then flipped. For -3 +
  // 5 it yields 3 - 5 = -2, which flips to 2.
  if (n->negative) {
    n->negative = 0;
    int ok = SubWord(n, w);
    if (n->used) n->negative = !n->negative;
    return ok;
  }
  if (!Expand(n, n->used + 1)) return 0;
  uint64_t carry = w;
  for (int32_t i = 0; carry && i < n->used; ++i) {
    carry += n->words[i];
    n->words[i] = uint32_t(carry);
    carry >>= 32;
  }
  // Also covers n being zero: the loop does not run and w itself becomes word 0, in the room
  // Expand made above.
  if (carry) n->words[n->used++] = uint32_t(carry);
  return 1;
}

int clBigNumber::SubWord(clBigNumber* n, uint32_t w) {
  if (w == 0) return 1;
  if (n->used == 0 || n->negative) {
    // The sign is cleared first so that AddWord takes its positive path instead of calling back
    // here. The result is -(abs(n) + w).
    n->negative = 0;
    int ok = AddWord(n, w);
    n->negative = 1;
    return ok;
  }
  // The one case where a positive n drops below zero: 3 - 5 stores 2 and sets the sign. A longer
  // trimmed number exceeds any single word, so the loop below always ends without a borrow.
  if (n->used == 1 && n->words[0] < w) {
    n->words[0] = w - n->words[0];
    n->negative = 1;
    return 1;
  }
  uint32_t borrow = w;
  for (int32_t i = 0; borrow && i < n->used; ++i) {
    uint32_t old = n->words[i];
    n->words[i] = old - borrow;
    borrow = old < borrow ? 1 : 0;
  }
  Trim(n);
  return 1;
}

int clBigNumber::MulWord(clBigNumber* n, uint32_t w) {
  if (n->used == 0) return 1;
  if (w == 0) return Zero(n);
  uint32_t carry = clw_Mul(n->words, n->words, n->used, w);
  if (carry) {
    // The low words already hold the product here, and Expand carries them over if the array
    // moves.
    if (!Expand(n, n->used + 1)) return 0;
    n->words[n->used++] = carry;
  }
  return 1;
}

// ----------------------------------------------------------------- shifts

int clBigNumber::ShiftLeft(clBigNumber* r, const clBigNumber* a, int32_t bits) {
  if (bits < 0) return 0;
  int32_t nw = bits / 32, lb = bits % 32;
  int32_t na = a->used;
  if (na == 0) return Zero(r);
  if (int64_t(na) + nw + 1 > kMaxWords) return 0;
  int32_t neg = a->negative;
  if (!Expand(r, na + nw + 1)) return 0;
  uint32_t* rw = r->words;
  const uint32_t* aw = a->words;  // still valid: a is r, or a was not grown
  // From the top down, so that r may be a.
  if (lb == 0) {
    for (int32_t i = na - 1; i >= 0; --i) rw[i + nw] = aw[i];
    rw[na + nw] = 0;
  } else {
    uint32_t carry = 0;
    // Each word splits into a part for the word above and a carry for its own place. Shifting
    // {0x80000001} by 33 (nw 1, lb 1) writes 1 to word 2, then 2 to word 1, and the loop after
    // this zeroes word 0: {0, 2, 1}.
    for (int32_t i = na - 1; i >= 0; --i) {
      uint32_t l = aw[i];
      rw[i + nw + 1] = carry | (l >> (32 - lb));
      carry = l << lb;
    }
    rw[nw] = carry;
  }
  for (int32_t i = 0; i < nw; ++i) rw[i] = 0;
  r->used = na + nw + 1;
  r->negative = neg;
  Trim(r);
  return 1;
}

// Shifts the magnitude and keeps the sign, so negative numbers round toward zero: -5 shifted by 1
// gives -2.
int clBigNumber::ShiftRight(clBigNumber* r, const clBigNumber* a, int32_t bits) {
  if (bits < 0) return 0;
  int32_t nw = bits / 32, lb = bits % 32;
  if (a->used == 0 || nw >= a->used) return Zero(r);
  int32_t na = a->used, nr = na - nw;
  int32_t neg = a->negative;
  if (!Expand(r, nr)) return 0;
  uint32_t* rw = r->words;
  const uint32_t* aw = a->words;
  // From the bottom up, so that r may be a.
  if (lb == 0) {
    for (int32_t i = 0; i < nr; ++i) rw[i] = aw[i + nw];
  } else {
    for (int32_t i = 0; i < nr - 1; ++i) rw[i] = (aw[i + nw] >> lb) | (aw[i + nw + 1] << (32 - lb));
    // The top word has no word above it to take bits from, so it is done outside the loop.
    rw[nr - 1] = aw[na - 1] >> lb;
  }
  r->used = nr;
  r->negative = neg;
  Trim(r);
  return 1;
}

int clBigNumber::ShiftLeft1(clBigNumber* r, const clBigNumber* a) { return ShiftLeft(r, a, 1); }

int clBigNumber::ShiftRight1(clBigNumber* r, const clBigNumber* a) { return ShiftRight(r, a, 1); }

// ------------------------------------------------------ product and square

int clBigNumber::Mul(clBigNumber* r, const clBigNumber* a, const clBigNumber* b, clBigNumberContext* ctx) {
  if (a->used == 0 || b->used == 0) return Zero(r);
  if (int64_t(a->used) + b->used > kMaxWords) return 0;
  // Opened even when no temporary is needed, so ctx must not be null unless a factor is zero.
  clBigNumberFrame frame(ctx);
  clBigNumber* out = r;
  // The rows below read both factors while writing the product, so an aliased result is built in a
  // temporary and copied at the end.
  if (r == a || r == b) {
    out = frame.Get();
    if (!out) return 0;
  }
  const clBigNumber* lng = a->used >= b->used ? a : b;
  const clBigNumber* sht = a->used >= b->used ? b : a;
  int32_t nl = lng->used, ns = sht->used, nr = nl + ns;
  if (!Reserve(out, nr)) return 0;
  uint32_t* rw = out->words;
  const uint32_t* lw = lng->words;
  const uint32_t* sw = sht->words;
  rw[nl] = clw_Mul(rw, lw, nl, sw[0]);
  // Schoolbook rows, each one word higher than the last. The row's carry lands in rw[nl + i],
  // which no earlier row has written, so the reserved words need no clearing beforehand.
  for (int32_t i = 1; i < ns; ++i) rw[nl + i] = clw_MulAdd(rw + i, lw, nl, sw[i]);
  out->used = nr;
  out->negative = a->negative ^ b->negative;
  Trim(out);
  if (out != r && !Copy(r, out)) return 0;
  return 1;
}

int clBigNumber::Sqr(clBigNumber* r, const clBigNumber* a, clBigNumberContext* ctx) {
  int32_t n = a->used;
  if (n == 0) return Zero(r);
  if (int64_t(n) * 2 > kMaxWords) return 0;
  clBigNumberFrame frame(ctx);
  clBigNumber* out = r;
  if (r == a) {
    out = frame.Get();
    if (!out) return 0;
  }
  clBigNumber* diag = frame.Get();
  if (!diag) return 0;
  int32_t nr = 2 * n;
  if (!Reserve(out, nr) || !Reserve(diag, nr)) return 0;
  uint32_t* rw = out->words;
  const uint32_t* aw = a->words;
  // Cross products a[i] a[j], i < j.
  rw[0] = 0;
  // The cross-product rows end at word nr - 2, yet the doubling below reads all nr words, so the
  // lowest and highest are zeroed here.
  rw[nr - 1] = 0;
  if (n > 1) {
    rw[n] = clw_Mul(rw + 1, aw + 1, n - 1, aw[0]);
    for (int32_t i = 1; i < n - 1; ++i) rw[n + i] = clw_MulAdd(rw + 2 * i + 1, aw + i + 1, n - 1 - i, aw[i]);
  } else {
    rw[1] = 0;
  }
  // Doubled, then the squares of the single words added.
  clw_Add(rw, rw, rw, nr);
  clw_SqrDiag(diag->words, aw, n);
  // For a = {2, 3} the cross product 6 sits in word 1 and doubles to 12; adding the squares {4, 0,
  // 9, 0} gives {4, 12, 9, 0}. No carry is lost, as a square of n words fits in 2n.
  clw_Add(rw, rw, diag->words, nr);
  out->used = nr;
  out->negative = 0;
  Trim(out);
  if (out != r && !Copy(r, out)) return 0;
  return 1;
}

// ---------------------------------------------------------------- division

int clBigNumber::Div(clBigNumber* q, clBigNumber* rem, const clBigNumber* num, const clBigNumber* div,
                     clBigNumberContext* ctx) {
  if (div->used == 0 || (div->used == 1 && div->words[0] == 0)) return 0;
  if (CompareAbs(num, div) < 0) {
    // The remainder is copied before the quotient is zeroed because q may be the same object as
    // num.
    if (rem && !Copy(rem, num)) return 0;
    if (q && !Zero(q)) return 0;
    return 1;
  }
  clBigNumberFrame frame(ctx);
  clBigNumber* sn = frame.Get();  // shifted numerator, one extra top word
  clBigNumber* sd = frame.Get();  // shifted divisor
  clBigNumber* qt = frame.Get();  // quotient
  if (!sn || !sd || !qt) return 0;
  // Both signs are taken now, since rem or q may be num or div and is overwritten at the end.
  int32_t qneg = num->negative ^ div->negative;
  int32_t rneg = num->negative;

  // Normalise so the divisor's top bit is set.
  int shift = (32 - NumBits(div) % 32) % 32;
  if (!ShiftLeft(sd, div, shift)) return 0;
  sd->negative = 0;
  if (!ShiftLeft(sn, num, shift)) return 0;
  sn->negative = 0;
  int32_t n = sd->used;
  int32_t nn = sn->used;
  // Room for a zero word above the numerator so every window has n + 1 words.
  if (!Expand(sn, nn + 1)) return 0;
  // Written explicitly because the word above used may hold leftovers from an earlier use of the
  // temporary.
  sn->words[nn] = 0;
  int32_t nq = nn - n + 1;
  if (!Reserve(qt, nq + 1)) return 0;

  const uint32_t* dw = sd->words;
  uint32_t d0 = dw[n - 1];
  uint32_t d1 = n > 1 ? dw[n - 2] : 0;
  // Taken after Expand, which may have moved the array.
  uint32_t* u = sn->words;
  for (int32_t j = nq - 1; j >= 0; --j) {
    // Window u[j .. j + n], top word u[j + n].
    uint32_t w0 = u[j + n];
    uint32_t w1 = u[j + n - 1];
    uint32_t w2 = n > 1 ? u[j + n - 2] : 0;
    uint32_t qh;
    // The running remainder is below the divisor, so w0 never exceeds d0. When they are equal the
    // two-word quotient would not fit in 32 bits, so the largest digit is the estimate.
    if (w0 == d0) {
      qh = 0xFFFFFFFFu;
    } else {
      qh = clw_DivPair(w0, w1, d0);
    }
    // Lower the estimate while d1 q exceeds (r, w2); stop once r no longer
    // fits in a word.
    uint64_t top = (uint64_t(w0) << 32) | w1;
    uint64_t rr = top - uint64_t(qh) * d0;
    while ((rr >> 32) == 0) {
      uint64_t lhs = uint64_t(d1) * qh;
      uint64_t rhs = (rr << 32) | w2;
      // With a one-word divisor d1 is 0, so this breaks at once and the estimate is exact.
      // Otherwise the test leaves the estimate at most one too large.
      if (lhs <= rhs) break;
      --qh;
      rr += d0;
    }
    // Subtract qh times the divisor from the window.
    uint32_t* win = u + j;
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (int32_t i = 0; i < n; ++i) {
      // carry holds the product's high half for the next word. A full product plus a 32-bit carry
      // still fits in 64 bits.
      carry += uint64_t(dw[i]) * qh;
      uint64_t d = uint64_t(win[i]) - uint32_t(carry) - borrow;
      win[i] = uint32_t(d);
      borrow = uint32_t(d >> 63);
      carry >>= 32;
    }
    uint64_t d = uint64_t(win[n]) - uint32_t(carry) - borrow;
    win[n] = uint32_t(d);
    borrow = uint32_t(d >> 63);
    if (borrow) {
      // One too many: add the divisor back once.
      --qh;
      uint32_t c = clw_Add(win, win, dw, n);
      // The carry out of the addition cancels the borrow, bringing the window's top word back to
      // 0.
      win[n] += c;
    }
    qt->words[j] = qh;
  }
  qt->used = nq;
  qt->negative = 0;
  Trim(qt);
  if (qt->used) qt->negative = qneg;

  if (rem) {
    sn->used = n;  // what is left of the numerator sits in its low n words
    Trim(sn);
    // Undoes the scaling. In 100 / 7 the digit 14 leaves 0x40000000, which shifted right by 29 is
    // the remainder 2.
    if (!ShiftRight(rem, sn, shift)) return 0;
    rem->negative = rem->used ? rneg : 0;
  }
  if (q && !Copy(q, qt)) return 0;
  return 1;
}

// ----------------------------------------------------------------- context

clBigNumberContext* clBigNumberContext::Create() {
  auto* c = static_cast<clBigNumberContext*>(fw_AllocZero(sizeof(clBigNumberContext)));
  if (c) c->flags = kMalloced;
  return c;
}

void clBigNumberContext::Start(clBigNumberContext* ctx) {
  // Deeper frames are counted but not recorded. Get refuses to lend in them, so next does not move
  // and End has nothing to restore.
  if (ctx->depth < kRecordedFrames) ctx->positions[ctx->depth] = ctx->next;
  ++ctx->depth;
}

clBigNumber* clBigNumberContext::Get(clBigNumberContext* ctx) {
  // Both limits give null, so borrowers must test what they get. Loans come in order from one
  // array, and a frame's loans end together.
  if (ctx->depth > kRecordedFrames || ctx->next >= kTemporaries) {
    if (!ctx->tooMany) ctx->tooMany = 1;
    return nullptr;
  }
  return &ctx->temporaries[ctx->next++];
}

void clBigNumberContext::End(clBigNumberContext* ctx) {
  if (!ctx) return;
  // An End without a matching Start opens a frame first, so depth cannot go below zero and next
  // stays as it was.
  if (ctx->depth == 0) Start(ctx);
  ctx->tooMany = 0;
  --ctx->depth;
  if (ctx->depth < kRecordedFrames) ctx->next = ctx->positions[ctx->depth];
}

void clBigNumberContext::Free(clBigNumberContext* ctx) {
  if (!ctx) return;
  for (auto& t : ctx->temporaries) {
    uint32_t keep = t.flags & clBigNumber::kMalloced;  // never set on temporaries
    // Temporaries live inside the context's own block, so with this bit clear Free releases their
    // word arrays but never passes a record's address to fw_Free.
    t.flags &= ~clBigNumber::kMalloced;
    clBigNumber::Free(&t);
    t.flags |= keep;
  }
  if (ctx->flags & kMalloced) fw_Free(ctx);
}
