// Arbitrary-precision signed integers for the public-key code, and the
// scratch context that lends temporaries to nested arithmetic.
//
// Magnitudes are arrays of 32-bit words, least significant first; products
// of two words are formed exactly in 64 bits. Operations that can fail
// answer 1 or 0 (or the number, or null); they never write messages. A result
// argument may be the same object as an input unless stated otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/clRandom.h"

struct clBigNumberContext;
struct clMontgomeryContext;

struct clBigNumber {
  static constexpr uint32_t kMalloced = 0x1;    // record freed with the number
  static constexpr uint32_t kStaticData = 0x2;  // word array not owned
  static constexpr uint32_t kFreed = 0x8000;
  static constexpr int32_t kMaxWords = 0xFFFFFF;

  uint32_t* words;   // least significant first; null until the first growth
  int32_t used;      // significant words, 0 for zero
  int32_t capacity;  // words the array may hold (one spare beyond)
  int32_t negative;  // 1 when negative
  uint32_t flags;

  // ---- records and memory
  static clBigNumber* Create();
  // Frees the words (unless not owned) and the record (when made by Create);
  // an embedded record keeps kFreed and no words. Null is ignored. A record
  // made by Create is named on the debug stream (quiet unless debugging is
  // on); FreeQuiet does the same without the line, for the key objects.
  static void Free(clBigNumber* n);
  static void FreeQuiet(clBigNumber* n);
  static clBigNumber* Expand(clBigNumber* n, int32_t count);

  // ---- conversions and inspection
  static clBigNumber* FromBytes(const uint8_t* bytes, int32_t length, clBigNumber* n);
  // Minimal big-endian form; the count written (0 for zero or a null buffer).
  static int32_t ToBytes(const clBigNumber* n, uint8_t* out);
  static int32_t NumBits(const clBigNumber* n);
  static int32_t NumBytes(const clBigNumber* n) { return (NumBits(n) + 7) / 8; }
  static int Zero(clBigNumber* n) { return SetWord(n, 0); }
  static int One(clBigNumber* n) { return SetWord(n, 1); }
  static int SetWord(clBigNumber* n, uint32_t w);
  static bool IsZero(const clBigNumber* n) { return n->used == 0; }
  // The sign is not looked at; zero (no words) is never a word here.
  static bool IsWord(const clBigNumber* n, uint32_t w) { return n->used == 1 && n->words[0] == w; }
  static bool IsOne(const clBigNumber* n) { return IsWord(n, 1) && !n->negative; }
  static bool IsOdd(const clBigNumber* n) { return n->used > 0 && (n->words[0] & 1u); }
  static int SetBit(clBigNumber* n, int32_t bit);
  static bool IsBitSet(const clBigNumber* n, int32_t bit);
  static clBigNumber* Copy(clBigNumber* dst, const clBigNumber* src);
  static int CompareAbs(const clBigNumber* a, const clBigNumber* b);
  static int Compare(const clBigNumber* a, const clBigNumber* b);

  // ---- plain arithmetic
  static int AddAbs(clBigNumber* r, const clBigNumber* a, const clBigNumber* b);
  static int SubAbs(clBigNumber* r, const clBigNumber* a, const clBigNumber* b);
  static int Add(clBigNumber* r, const clBigNumber* a, const clBigNumber* b);
  static int Sub(clBigNumber* r, const clBigNumber* a, const clBigNumber* b);
  static int AddWord(clBigNumber* n, uint32_t w);
  static int SubWord(clBigNumber* n, uint32_t w);
  static int MulWord(clBigNumber* n, uint32_t w);
  static int ShiftLeft(clBigNumber* r, const clBigNumber* a, int32_t bits);
  static int ShiftRight(clBigNumber* r, const clBigNumber* a, int32_t bits);
  static int ShiftLeft1(clBigNumber* r, const clBigNumber* a);
  static int ShiftRight1(clBigNumber* r, const clBigNumber* a);
  static int Mul(clBigNumber* r, const clBigNumber* a, const clBigNumber* b, clBigNumberContext* ctx);
  static int Sqr(clBigNumber* r, const clBigNumber* a, clBigNumberContext* ctx);
  // Quotient truncated toward zero, remainder with the numerator's sign.
  static int Div(clBigNumber* q, clBigNumber* rem, const clBigNumber* num, const clBigNumber* div,
                 clBigNumberContext* ctx);

  // ---- modular arithmetic (clModArith.cpp)
  static int NonNegMod(clBigNumber* rem, const clBigNumber* m);
  static int ModMul(clBigNumber* r, const clBigNumber* a, const clBigNumber* b, const clBigNumber* m,
                    clBigNumberContext* ctx);
  static int ModExp(clBigNumber* r, const clBigNumber* a, const clBigNumber* e, const clBigNumber* m,
                    clBigNumberContext* ctx, clMontgomeryContext* mont);
  // The same for a secret exponent (a private key's): fixed windows and
  // masked table reads, so the time and the memory touched follow only
  // the exponent's length.
  static int ModExpSecret(clBigNumber* r, const clBigNumber* a, const clBigNumber* e, const clBigNumber* m,
                          clBigNumberContext* ctx, clMontgomeryContext* mont);
  // r1 = a1^e1 mod m1 and r2 = a2^e2 mod m2 as ModExpSecret each (r1 and r2
  // distinct); moduli of the same length (the halves of an RSA key) are
  // raised together, their products interleaved, where both contexts run
  // the double-word products on two carry chains.
  static int ModExpSecretPair(clBigNumber* r1, const clBigNumber* a1, const clBigNumber* e1, const clBigNumber* m1,
                              clMontgomeryContext* mont1, clBigNumber* r2, const clBigNumber* a2,
                              const clBigNumber* e2, const clBigNumber* m2, clMontgomeryContext* mont2,
                              clBigNumberContext* ctx);
  static int ModExp2(clBigNumber* r, const clBigNumber* a1, const clBigNumber* e1, const clBigNumber* a2,
                     const clBigNumber* e2, const clBigNumber* m, clBigNumberContext* ctx,
                     clMontgomeryContext* mont);
  static int ModExpWord(clBigNumber* r, uint32_t w, const clBigNumber* e, const clBigNumber* m,
                        clBigNumberContext* ctx, clMontgomeryContext* mont);
  static clBigNumber* ModInverse(clBigNumber* r, const clBigNumber* a, const clBigNumber* n,
                                 clBigNumberContext* ctx);

  // ---- random numbers (clRandom.cpp)
  // Drawn from the byte source. top: -1 nothing forced, 0 the top bit set,
  // 1 the two top bits set. bottom non-zero: odd.
  static int Random(clBigNumber* r, int32_t bits, int top, int bottom, clRandomSource source = cl_SystemRandom);
  // Uniform in [0, bound).
  static int RandomRange(clBigNumber* r, const clBigNumber* bound, clRandomSource source = cl_SystemRandom);

  // Trims leading zero words (and the sign of a zero).
  static void Trim(clBigNumber* n) {
    while (n->used > 0 && n->words[n->used - 1] == 0) --n->used;
    if (n->used == 0) n->negative = 0;
  }
};

// Scratch pool: 32 temporaries lent inside nested frames. Every borrower sets
// a temporary before reading it; arrays are kept between uses.
struct clBigNumberContext {
  static constexpr int kTemporaries = 32;
  static constexpr int kRecordedFrames = 12;
  static constexpr uint32_t kMalloced = 0x1;

  int32_t next;
  clBigNumber temporaries[kTemporaries];
  uint32_t flags;
  int32_t depth;
  int32_t positions[kRecordedFrames];
  uint32_t tooMany;

  static clBigNumberContext* Create();
  static void Start(clBigNumberContext* ctx);
  static clBigNumber* Get(clBigNumberContext* ctx);
  static void End(clBigNumberContext* ctx);
  static void Free(clBigNumberContext* ctx);
};

// Opens a frame for the lifetime of the object, so every exit path closes it.
class clBigNumberFrame {
 public:
  explicit clBigNumberFrame(clBigNumberContext* ctx) : m_ctx(ctx) { clBigNumberContext::Start(ctx); }
  ~clBigNumberFrame() { clBigNumberContext::End(m_ctx); }
  clBigNumberFrame(const clBigNumberFrame&) = delete;
  clBigNumberFrame& operator=(const clBigNumberFrame&) = delete;
  clBigNumber* Get() { return clBigNumberContext::Get(m_ctx); }

 private:
  clBigNumberContext* m_ctx;
};

// Owns a heap number or context until the scope ends (Free).
struct clBigNumberHolder {
  clBigNumber* p = nullptr;
  clBigNumberHolder() = default;
  explicit clBigNumberHolder(clBigNumber* n) : p(n) {}
  ~clBigNumberHolder() { clBigNumber::Free(p); }
  clBigNumberHolder(const clBigNumberHolder&) = delete;
  clBigNumberHolder& operator=(const clBigNumberHolder&) = delete;
  clBigNumber* Release() { clBigNumber* n = p; p = nullptr; return n; }
};

struct clBigNumberContextHolder {
  clBigNumberContext* p;
  clBigNumberContextHolder() : p(clBigNumberContext::Create()) {}
  ~clBigNumberContextHolder() { clBigNumberContext::Free(p); }
  clBigNumberContextHolder(const clBigNumberContextHolder&) = delete;
  clBigNumberContextHolder& operator=(const clBigNumberContextHolder&) = delete;
};
