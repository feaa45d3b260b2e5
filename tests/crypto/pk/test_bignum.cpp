// Big numbers and modular arithmetic: known answers from Python's integers
// over random sizes up to 4096 bits, plus the small cases that pin down signs,
// rounding and the separate exponentiation paths.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "crypto/clBigNum.h"
#include "crypto/clBigNumLimbs52.h"
#include "crypto/clBigNumWords.h"
#include "crypto/clModArith.h"
#include "crypto/clRandom.h"
#include "tests/crypto/pk/pk_test_util.h"

using pktest::Num;

namespace {

// Owns a pool of temporary numbers for one test and converts to the plain pointer that the
// arithmetic calls take.
struct Ctx {
  clBigNumberContext* c = clBigNumberContext::Create();
  ~Ctx() { clBigNumberContext::Free(c); }
  operator clBigNumberContext*() const { return c; }
  // Every operation must leave the pool as it found it.
  void ExpectBalanced() const {
    EXPECT_EQ(c->depth, 0);
    EXPECT_EQ(c->next, 0);
  }
};

// Runs the Python generator with a fixed seed and splits each output line into words: the
// operation first, then its operands, then the expected results. A failed run is only recorded
// here, because ASSERT cannot be used in a function that returns a value; the caller's check on
// the number of cases stops the test.
std::vector<std::vector<std::string>> LoadVectors(int seed) {
  std::string script = std::string(CORVANE_SOURCE_DIR "/tests/crypto/pk/bignum_vectors.py");
  int status = 0;
  std::string out = pktest::Run("/usr/bin/python3 " + script + " " + std::to_string(seed), &status);
  EXPECT_EQ(status, 0);
  std::vector<std::vector<std::string>> cases;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> f;
    std::string w;
    while (ls >> w) f.push_back(w);
    if (!f.empty()) cases.push_back(f);
  }
  return cases;
}

// Whether the kernel runs on this processor for the modulus (the limbs
// kernel takes 16-, 32- and 64-word moduli, others go to the double words).
bool Runs(clwKernel k, const clBigNumber* m) {
  return clw_KernelAvailable(k) && (k != CLW_LIMBS52 || clw_Limbs52For(m->used));
}

// Reads one word from hexadecimal text. Shift counts come this way too, so "20" means a shift by
// 32.
uint32_t Word(const std::string& hex) { return uint32_t(std::stoul(hex, nullptr, 16)); }

// A Montgomery context over m on the given products, freed at the end of
// the scope.
struct Mont {
  Mont(clwKernel kernel, bool dualCarry, const clBigNumber* m, clBigNumberContext* ctx)
      : p(clMontgomeryContext::Create(kernel, dualCarry)) {
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(p && clMontgomeryContext::Set(p, m, ctx));
  }
  ~Mont() { clMontgomeryContext::Free(p); }
  Mont(const Mont&) = delete;
  Mont& operator=(const Mont&) = delete;
  operator clMontgomeryContext*() const { return p; }
  clMontgomeryContext* p;
};

}  // namespace

// Each vector is run first into a separate result and then, for the basic operations, with the
// result written over an operand. The in-place run comes second because it destroys the operand.
TEST(BigNumVectors, AgreeWithPythonIntegers) {
  auto cases = LoadVectors(20240611);
  // Without this floor, a generator that printed little or nothing would let the loop pass without
  // testing anything.
  ASSERT_GT(cases.size(), 3000u);
  Ctx ctx;
  const clwKernel kKernels[] = {CLW_WORDS32, CLW_WORDS64, CLW_LIMBS52};
  std::map<std::string, int> seen;
  for (const auto& f : cases) {
    const std::string& op = f[0];
    seen[op]++;
    // The trace shows only the first 40 digits, as operands can be a thousand digits long.
    SCOPED_TRACE(op + " " + f[1].substr(0, 40));
    Num r, r2;
    if (op == "add" || op == "sub" || op == "mul") {
      Num a(f[1]), b(f[2]);
      int ok = op == "add" ? clBigNumber::Add(r, a, b)
               : op == "sub" ? clBigNumber::Sub(r, a, b)
                             : clBigNumber::Mul(r, a, b, ctx);
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(r.Hex(), f[3]);
      // The same with the result on top of the first operand.
      int ok2 = op == "add" ? clBigNumber::Add(a, a, b)
                : op == "sub" ? clBigNumber::Sub(a, a, b)
                              : clBigNumber::Mul(a, a, b, ctx);
      ASSERT_EQ(ok2, 1);
      EXPECT_EQ(a.Hex(), f[3]);
    } else if (op == "sqr") {
      Num a(f[1]);
      ASSERT_EQ(clBigNumber::Sqr(r, a, ctx), 1);
      EXPECT_EQ(r.Hex(), f[2]);
      ASSERT_EQ(clBigNumber::Sqr(a, a, ctx), 1);
      EXPECT_EQ(a.Hex(), f[2]);
    } else if (op == "div") {
      Num a(f[1]), b(f[2]);
      // The quotient goes to r and the remainder to r2, matching f[3] and f[4].
      ASSERT_EQ(clBigNumber::Div(r, r2, a, b, ctx), 1);
      EXPECT_EQ(r.Hex(), f[3]);
      EXPECT_EQ(r2.Hex(), f[4]);
      // Quotient over the numerator, remainder over the divisor.
      ASSERT_EQ(clBigNumber::Div(a, b, a, b, ctx), 1);
      EXPECT_EQ(a.Hex(), f[3]);
      EXPECT_EQ(b.Hex(), f[4]);
    } else if (op == "shl" || op == "shr") {
      Num a(f[1]);
      int k = int(Word(f[2]));
      ASSERT_EQ(op == "shl" ? clBigNumber::ShiftLeft(r, a, k) : clBigNumber::ShiftRight(r, a, k), 1);
      EXPECT_EQ(r.Hex(), f[3]);
      ASSERT_EQ(op == "shl" ? clBigNumber::ShiftLeft(a, a, k) : clBigNumber::ShiftRight(a, a, k), 1);
      EXPECT_EQ(a.Hex(), f[3]);
    } else if (op == "addw" || op == "subw" || op == "mulw") {
      Num a(f[1]);
      uint32_t w = Word(f[2]);
      int ok = op == "addw" ? clBigNumber::AddWord(a, w)
               : op == "subw" ? clBigNumber::SubWord(a, w)
                              : clBigNumber::MulWord(a, w);
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(a.Hex(), f[3]);
    } else if (op == "modexp") {
      Num a(f[1]), e(f[2]), m(f[3]);
      // Every product kernel the processor has, with the sliding windows of
      // public exponents and the fixed windows of secret ones.
      // The double words both on two carry chains (where the processor has
      // them) and on the plain instructions.
      for (clwKernel k : kKernels) {
        // Kernels that this processor or this modulus length cannot use are skipped, so the
        // coverage depends on the machine.
        if (!Runs(k, m)) continue;
        for (bool dual : {true, false}) {
          // The carry-chain choice matters only for the double words. The other kernels run once,
          // with dual false, instead of repeating the same path.
          if (dual && (k != CLW_WORDS64 || !clw_DualCarryAvailable())) continue;
          Mont mont(k, dual, m, ctx);
          ASSERT_EQ(clBigNumber::ModExp(r, a, e, m, ctx, mont), 1);
          EXPECT_EQ(r.Hex(), f[4]) << "kernel " << k << " dual " << dual;
          ASSERT_EQ(clBigNumber::ModExpSecret(r, a, e, m, ctx, mont), 1);
          EXPECT_EQ(r.Hex(), f[4]) << "secret exponent, kernel " << k << " dual " << dual;
        }
      }
      // Raised together with a second power over m + 2 (the same length
      // but for the rarest moduli), both ways round, on the double words'
      // two carry chains and on their plain products; the second power's
      // answer is the one raised alone.
      Num m2, a2, e2, want2, got2;
      // The modulus m is odd, so m + 2 is odd too, as Montgomery arithmetic requires. The second
      // base, m - 1, is already below that modulus.
      ASSERT_EQ(clBigNumber::Copy(m2, m), m2.get());
      ASSERT_EQ(clBigNumber::AddWord(m2, 2), 1);
      ASSERT_EQ(clBigNumber::Copy(a2, m), a2.get());
      ASSERT_EQ(clBigNumber::SubWord(a2, 1), 1);
      // The second exponent is e / 8 + 1, so it is never zero and usually a few bits shorter than
      // e. For e = 10001 it is 2001 in hexadecimal. The pair thus has to cope with exponents of
      // different lengths.
      ASSERT_EQ(clBigNumber::ShiftRight(e2, e, 3), 1);
      ASSERT_EQ(clBigNumber::AddWord(e2, 1), 1);
      // The second power has no vector of its own, so its expected value comes from raising it
      // alone.
      ASSERT_EQ(clBigNumber::ModExpSecret(want2, a2, e2, m2, ctx, nullptr), 1);
      for (bool dual : {true, false}) {
        Mont mont1(CLW_WORDS64, dual, m, ctx), mont2(CLW_WORDS64, dual, m2, ctx);
        ASSERT_EQ(clBigNumber::ModExpSecretPair(r, a, e, m, mont1, got2, a2, e2, m2, mont2, ctx), 1);
        EXPECT_EQ(r.Hex(), f[4]) << "pair, dual " << dual;
        EXPECT_EQ(got2.Hex(), want2.Hex()) << "pair, dual " << dual;
        // Swapping the two halves shows that neither position is favoured and that no result lands
        // in the other's number.
        ASSERT_EQ(clBigNumber::ModExpSecretPair(got2, a2, e2, m2, mont2, r, a, e, m, mont1, ctx), 1);
        EXPECT_EQ(r.Hex(), f[4]) << "pair swapped, dual " << dual;
        EXPECT_EQ(got2.Hex(), want2.Hex()) << "pair swapped, dual " << dual;
      }
      // With a cached Montgomery context too.
      clMontgomeryContext* mont = clMontgomeryContext::Create();
      // This context comes from Create without arguments, so it also covers the default choice of
      // kernel.
      ASSERT_EQ(clMontgomeryContext::Set(mont, m, ctx), 1);
      ASSERT_EQ(clBigNumber::ModExp(r2, a, e, m, ctx, mont), 1);
      EXPECT_EQ(r2.Hex(), f[4]);
      clMontgomeryContext::Free(mont);
    } else if (op == "modexpw") {
      Num e(f[2]), m(f[3]);
      ASSERT_EQ(clBigNumber::ModExpWord(r, Word(f[1]), e, m, ctx, nullptr), 1);
      EXPECT_EQ(r.Hex(), f[4]);
    } else if (op == "modexp2") {
      Num a1(f[1]), e1(f[2]), a2(f[3]), e2(f[4]), m(f[5]);
      // The first call has no context and must build its own. The loop below passes a ready one
      // for each kernel.
      ASSERT_EQ(clBigNumber::ModExp2(r, a1, e1, a2, e2, m, ctx, nullptr), 1);
      EXPECT_EQ(r.Hex(), f[6]);
      for (clwKernel k : kKernels) {
        if (!Runs(k, m)) continue;
        Mont mont(k, true, m, ctx);
        ASSERT_EQ(clBigNumber::ModExp2(r, a1, e1, a2, e2, m, ctx, mont), 1);
        EXPECT_EQ(r.Hex(), f[6]) << "kernel " << k;
      }
    } else if (op == "modmul") {
      Num a(f[1]), b(f[2]), m(f[3]);
      ASSERT_EQ(clBigNumber::ModMul(r, a, b, m, ctx), 1);
      EXPECT_EQ(r.Hex(), f[4]);
    } else if (op == "inv") {
      Num a(f[1]), n(f[2]);
      // Success is reported by returning the result number itself, and failure by null.
      ASSERT_EQ(clBigNumber::ModInverse(r, a, n, ctx), r.get());
      EXPECT_EQ(r.Hex(), f[3]);
    } else if (op == "noinv") {
      Num a(f[1]), n(f[2]);
      EXPECT_EQ(clBigNumber::ModInverse(r, a, n, ctx), nullptr);
    } else {
      // An operation name without a branch here counts as a failure, so cases added to the script
      // cannot go unchecked unnoticed.
      ADD_FAILURE() << "unknown case " << op;
    }
    // The check runs after each vector, so the trace names the case that left a frame open.
    ctx.ExpectBalanced();
  }
  // Each operation must appear more than ten times; the total alone would not show that one of
  // them had vanished from the script.
  for (const char* op : {"add", "sub", "mul", "sqr", "div", "shl", "shr", "addw", "subw", "mulw", "modexp",
                         "modexpw", "modexp2", "modmul", "inv", "noinv"})
    EXPECT_GT(seen[op], 10) << op;
}

TEST(BigNumVectors, MontgomeryProductMatchesDefinition) {
  // a b R^-1 mod N against a plain product and a modular inverse of R.
  Ctx ctx;
  // The moduli are one small word, one nearly full word, two words with a gap between the set
  // bits, and a long one. All are odd, as the method needs.
  for (const char* mod : {"3", "fffffffb", "100000001", "c90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404ddef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7edee386bfb5a899fa5ae9f24117c4b1fe649286651ece45b3dc2007cb8a163bf0598da48361c55d39a69163fa8fd24cf5f83655d23dca3ad961c62f356208552bb9ed529077096966d670c354e4abc9804f1746c08ca237327ffffffffffffffff"}) {
    SCOPED_TRACE(mod);
    Num N(mod), a("123456789abcdef0123456789"), b("fedcba9876543210fedcba98765432"), r, t, R, Ri, expect;
    // Both factors are first brought below N, because the Montgomery product gives a fully reduced
    // result only for reduced inputs.
    clBigNumber::Div(nullptr, a, a, N, ctx);
    clBigNumber::Div(nullptr, b, b, N, ctx);
    clMontgomeryContext* mont = clMontgomeryContext::Create();
    ASSERT_EQ(clMontgomeryContext::Set(mont, N, ctx), 1);
    // nPrime is the negated inverse of the lowest word of N modulo 2^32, so their product is -1 in
    // 32 bits. For N = 3 it is 55555555, and three times that is ffffffff.
    EXPECT_EQ(uint32_t(N->words[0] * mont->nPrime), 0xFFFFFFFFu);
    ASSERT_EQ(clMontgomeryContext::Mul(r, a, b, mont, ctx), 1);
    clBigNumber::Zero(R);
    // R is the power of two with exponent ri. It has an inverse because N is odd.
    clBigNumber::SetBit(R, mont->ri);
    ASSERT_NE(clBigNumber::ModInverse(Ri, R, N, ctx), nullptr);
    clBigNumber::ModMul(t, a, b, N, ctx);
    clBigNumber::ModMul(expect, t, Ri, N, ctx);
    EXPECT_EQ(r.Hex(), expect.Hex());
    // Reduce of the plain product gives the same.
    clBigNumber::Mul(t, a, b, ctx);
    // Here t holds the full product of a and b, not reduced by N, which is the input Reduce
    // expects.
    ASSERT_EQ(clMontgomeryContext::Reduce(r, t, mont, ctx), 1);
    EXPECT_EQ(r.Hex(), expect.Hex());
    // And the square.
    ASSERT_EQ(clMontgomeryContext::Mul(r, a, a, mont, ctx), 1);
    clBigNumber::ModMul(t, a, a, N, ctx);
    clBigNumber::ModMul(expect, t, Ri, N, ctx);
    EXPECT_EQ(r.Hex(), expect.Hex());
    clMontgomeryContext::Free(mont);
    ctx.ExpectBalanced();
  }
}

TEST(BigNum, BytesBitsAndSetters) {
  Num n;
  const uint8_t b4[] = {0, 0, 1, 0};
  ASSERT_EQ(clBigNumber::FromBytes(b4, 4, n), n.get());
  EXPECT_EQ(n->used, 1);
  // The bytes are big-endian, so 00 00 01 00 is 256; the two leading zeros take no extra word.
  EXPECT_EQ(n->words[0], 256u);
  uint8_t out[8] = {};
  // Output is the shortest form, 01 00, without the leading zeros that were read in.
  EXPECT_EQ(clBigNumber::ToBytes(n, out), 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  // A null buffer writes nothing and returns 0, so the needed size has to come from NumBytes.
  EXPECT_EQ(clBigNumber::ToBytes(n, nullptr), 0);
  ASSERT_EQ(clBigNumber::FromBytes(b4, 0, n), n.get());
  EXPECT_TRUE(clBigNumber::IsZero(n));
  EXPECT_EQ(clBigNumber::ToBytes(n, out), 0);
  // With no target given, FromBytes allocates the number and the caller has to free it.
  clBigNumber* made = clBigNumber::FromBytes(b4, 4, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->flags & clBigNumber::kMalloced, clBigNumber::kMalloced);
  clBigNumber::Free(made);

  clBigNumber::One(n);
  EXPECT_EQ(clBigNumber::NumBits(n), 1);
  EXPECT_TRUE(clBigNumber::IsOne(n));
  clBigNumber::Zero(n);
  clBigNumber::SetBit(n, 32);
  // Bit 32 is the lowest bit of the second word, and counting from bit 0 makes the length 33.
  EXPECT_EQ(clBigNumber::NumBits(n), 33);
  EXPECT_TRUE(clBigNumber::IsBitSet(n, 32));
  EXPECT_FALSE(clBigNumber::IsBitSet(n, 31));
  // Positions below zero or beyond the stored words read as clear instead of touching memory
  // outside the array.
  EXPECT_FALSE(clBigNumber::IsBitSet(n, -1));
  EXPECT_FALSE(clBigNumber::IsBitSet(n, 64));
  EXPECT_EQ(n->words[0], 0u);  // words between are zero-filled

  // Negative one is a word 1 but not One.
  Num m("-1");
  EXPECT_TRUE(clBigNumber::IsWord(m, 1));
  EXPECT_FALSE(clBigNumber::IsOne(m));
  // Zero has no used words, so IsWord does not match it even against 0. Use IsZero for that.
  EXPECT_FALSE(clBigNumber::IsWord(Num("0"), 0));
}

TEST(BigNum, SignedComparisons) {
  Num a("5"), b("-7"), c("-3"), z("0");
  // A null pointer sorts after a real number, and two nulls are equal.
  EXPECT_EQ(clBigNumber::Compare(nullptr, a), 1);
  EXPECT_EQ(clBigNumber::Compare(a, nullptr), -1);
  EXPECT_EQ(clBigNumber::Compare(nullptr, nullptr), 0);
  EXPECT_EQ(clBigNumber::Compare(a, b), 1);
  EXPECT_EQ(clBigNumber::Compare(b, c), -1);  // larger magnitude is smaller when negative
  EXPECT_EQ(clBigNumber::Compare(c, b), 1);
  EXPECT_EQ(clBigNumber::Compare(z, c), 1);
  // Only the magnitudes count here, so -7 is above 5.
  EXPECT_EQ(clBigNumber::CompareAbs(b, a), 1);
}

// Division rounds towards zero and the remainder takes the numerator's sign, so n = q d + r holds:
// -7 = 2 * (-3) - 1, and 7 = (-2) * (-3) + 1.
TEST(BigNum, TruncatingDivisionSigns) {
  struct Case {
    const char *n, *d, *q, *r;
  } cases[] = {
      {"-7", "2", "-3", "-1"}, {"7", "-2", "-3", "1"}, {"-7", "-2", "3", "-1"},
      {"5", "7", "0", "5"},    {"-5", "7", "0", "-5"}, {"6", "-3", "-2", "0"},
  };
  Ctx ctx;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.n) + " / " + c.d);
    Num n(c.n), d(c.d), q, r;
    ASSERT_EQ(clBigNumber::Div(q, r, n, d, ctx), 1);
    EXPECT_EQ(q.Hex(), c.q);
    EXPECT_EQ(r.Hex(), c.r);
    // The flag is checked directly because the hex text of zero never shows a sign. For -5 / 7 the
    // quotient is 0 and must not be marked negative.
    EXPECT_EQ(q->negative, c.q[0] == '-' ? 1 : 0);
    // Only the quotient, only the remainder.
    Num q2, r2;
    // Either output may be null when only the other one is wanted.
    ASSERT_EQ(clBigNumber::Div(q2, nullptr, n, d, ctx), 1);
    ASSERT_EQ(clBigNumber::Div(nullptr, r2, n, d, ctx), 1);
    EXPECT_EQ(q2.Hex(), c.q);
    EXPECT_EQ(r2.Hex(), c.r);
  }
  Num n("1234"), zero("0"), q, r;
  // Division by zero returns 0, and this early exit must leave the pool balanced as well.
  EXPECT_EQ(clBigNumber::Div(q, r, n, zero, ctx), 0);
  ctx.ExpectBalanced();
}

// Adding or subtracting a word can change the sign, so the magnitudes must sometimes be subtracted
// the other way round: 3 - 5 = -2 and -3 + 5 = 2.
TEST(BigNum, WordOperationsCrossZero) {
  Num a("3");
  ASSERT_EQ(clBigNumber::SubWord(a, 5), 1);
  EXPECT_EQ(a.Hex(), "-2");
  Num b("-3");
  ASSERT_EQ(clBigNumber::AddWord(b, 5), 1);
  EXPECT_EQ(b.Hex(), "2");
  Num c("-3");
  ASSERT_EQ(clBigNumber::AddWord(c, 3), 1);
  EXPECT_EQ(c.Hex(), "0");
  // The sum -3 + 3 must clear the sign; Hex prints "0" either way, so the flag is read itself.
  EXPECT_EQ(c->negative, 0);
  Num d("0");
  ASSERT_EQ(clBigNumber::SubWord(d, 9), 1);
  EXPECT_EQ(d.Hex(), "-9");
  Num e("ffffffffffffffff");
  // The carry runs through two full words into a new third one. The subtraction below borrows it
  // back, and the used count must then drop from 3 to 2.
  ASSERT_EQ(clBigNumber::AddWord(e, 1), 1);
  EXPECT_EQ(e.Hex(), "10000000000000000");
  ASSERT_EQ(clBigNumber::SubWord(e, 1), 1);
  EXPECT_EQ(e.Hex(), "ffffffffffffffff");
  EXPECT_EQ(e->used, 2);
}

// Numbers are lent within frames: Start opens one, Get lends from the pool, and End returns what
// that frame took. Once the 32 numbers are out, Get gives null and tooMany stays set until the
// frame ends.
TEST(BigNum, ContextLendsThirtyTwoAndBalances) {
  Ctx ctx;
  clBigNumberContext::Start(ctx);
  for (int i = 0; i < 32; ++i) ASSERT_NE(clBigNumberContext::Get(ctx), nullptr) << i;
  EXPECT_EQ(clBigNumberContext::Get(ctx), nullptr);
  EXPECT_NE(ctx.c->tooMany, 0u);
  clBigNumberContext::End(ctx);
  EXPECT_EQ(ctx.c->tooMany, 0u);
  ctx.ExpectBalanced();
  // Frames deeper than twelve are counted but lend nothing.
  for (int i = 0; i < 13; ++i) clBigNumberContext::Start(ctx);
  EXPECT_EQ(clBigNumberContext::Get(ctx), nullptr);
  // Closing the thirteenth frame leaves twelve open, and in the twelfth Get lends again.
  clBigNumberContext::End(ctx);
  EXPECT_NE(clBigNumberContext::Get(ctx), nullptr);
  for (int i = 0; i < 12; ++i) clBigNumberContext::End(ctx);
  ctx.ExpectBalanced();
  // End with no open frame changes nothing.
  clBigNumberContext::End(ctx);
  ctx.ExpectBalanced();
  // A null context is accepted, so cleanup code may call End without a check.
  clBigNumberContext::End(nullptr);
}

TEST(BigNum, ExhaustedContextFailsCleanly) {
  Ctx ctx;
  // Leave only two temporaries: operations that need more fail and still
  // close their frames.
  clBigNumberContext::Start(ctx);
  // Thirty of the 32 numbers are now taken by the test's own frame.
  for (int i = 0; i < 30; ++i) clBigNumberContext::Get(ctx);
  // The modulus is odd, so ModExp cannot fail on account of an even modulus; the lack of
  // temporaries is what stops it.
  Num a("123456789abcdef123456789abcdef"), b("fedcba987654321"), q, r, m("fffffffffffffffffffffffffffffff1");
  EXPECT_EQ(clBigNumber::Div(q, r, a, b, ctx), 0);
  EXPECT_EQ(clBigNumber::ModExp(r, a, b, m, ctx, nullptr), 0);
  EXPECT_EQ(clBigNumber::ModInverse(r, a, m, ctx), nullptr);
  // Just the test's frame and its thirty numbers may remain, which shows that the failed
  // operations closed their frames on the way out.
  EXPECT_EQ(ctx.c->depth, 1);
  EXPECT_EQ(ctx.c->next, 30);
  clBigNumberContext::End(ctx);
  ctx.ExpectBalanced();
}

TEST(BigNum, ExpandLimits) {
  Num n;
  // The largest size accepted is ffffff words, roughly 64 MB. One word more is refused.
  EXPECT_EQ(clBigNumber::Expand(n, 0x1000000), nullptr);
  EXPECT_EQ(clBigNumber::Expand(n, 0xFFFFFF), n.get());  // attempted, and the heap grants it here
  EXPECT_EQ(n->capacity, 0xFFFFFF);
  // A number whose array it does not own cannot grow.
  uint32_t fixed[3] = {1, 2, 0};
  // This number lives on the stack over a borrowed array, with two words in use and room for two.
  clBigNumber s{fixed, 2, 2, 0, clBigNumber::kStaticData};
  // Two words already fit, so nothing has to grow. Three would need a new array, which is refused
  // for borrowed storage.
  EXPECT_EQ(clBigNumber::Expand(&s, 2), &s);
  EXPECT_EQ(clBigNumber::Expand(&s, 3), nullptr);
  // Neither the number nor its array came from the heap, so Free keeps both and only marks the
  // number as freed.
  clBigNumber::Free(&s);
  EXPECT_EQ(s.words, fixed);
  EXPECT_NE(s.flags & clBigNumber::kFreed, 0u);
}

// ------------------------------------------------------------ modular powers

TEST(ModArith, SmallPowersOnEveryPath) {
  Ctx ctx;
  // The numbers are hexadecimal: d is 13 and 1f1 is 497. 4^13 = 67108864 = 135027 * 497 + 445.
  Num b("4"), e("d"), m("1f1"), one("1"), zero("0"), r;  // 4^13 mod 497
  ASSERT_EQ(clBigNumber::ModExp(r, b, e, m, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "1bd");  // 445
  ASSERT_EQ(clBigNumber::ModExpWord(r, 4, e, m, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "1bd");
  // The other factor is 1^0 = 1, so the double power must equal the single one, whichever side it
  // stands on.
  ASSERT_EQ(clBigNumber::ModExp2(r, b, e, one, zero, m, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "1bd");
  ASSERT_EQ(clBigNumber::ModExp2(r, one, zero, b, e, m, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "1bd");

  Num ten("a"), eleven("b"), three("3"), x22("16"), five("5");
  // An even modulus is refused by all three functions, since Montgomery reduction needs an odd
  // one. A modulus of zero fails as well.
  EXPECT_EQ(clBigNumber::ModExp(r, three, five, ten, ctx, nullptr), 0);
  EXPECT_EQ(clBigNumber::ModExpWord(r, 3, five, ten, ctx, nullptr), 0);
  EXPECT_EQ(clBigNumber::ModExp2(r, three, five, three, five, ten, ctx, nullptr), 0);
  EXPECT_EQ(clBigNumber::ModExp(r, three, five, zero, ctx, nullptr), 0);
  ASSERT_EQ(clBigNumber::ModExp(r, three, zero, eleven, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "1");
  // The base 22 is twice the modulus 11, so it reduces to zero before any power is taken.
  ASSERT_EQ(clBigNumber::ModExp(r, x22, five, eleven, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "0");
  ASSERT_EQ(clBigNumber::ModExpWord(r, 22, five, eleven, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "0");
  // A base that reduces to zero with exponent 0 is a factor 1: the product
  // is the other power. With an exponent above 0 the product is zero.
  ASSERT_EQ(clBigNumber::ModExp2(r, x22, zero, three, five, eleven, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "1");  // 3^5 = 243 = 22 * 11 + 1
  ASSERT_EQ(clBigNumber::ModExp2(r, x22, zero, three, zero, eleven, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "1");
  ASSERT_EQ(clBigNumber::ModExp2(r, x22, five, three, five, eleven, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "0");
  Num thirteen("d"), two("2");
  // The second base equals the modulus and reduces to zero, but its exponent 0 still makes it a
  // factor 1, leaving 25 mod 13 = 12.
  ASSERT_EQ(clBigNumber::ModExp2(r, five, two, thirteen, zero, thirteen, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "c");  // (5^2 * 13^0) mod 13 = 12
  // Modulo 1 every power is 0, the empty one included.
  Num modOne("1");
  // A power usually starts from 1, and 1 itself must be reduced here. Without that, exponent 0
  // would return 1, which is not below the modulus.
  ASSERT_EQ(clBigNumber::ModExp(r, three, zero, modOne, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "0");
  ASSERT_EQ(clBigNumber::ModExpWord(r, 3, zero, modOne, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "0");
  ASSERT_EQ(clBigNumber::ModExp2(r, three, zero, three, zero, modOne, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "0");
  ASSERT_EQ(clBigNumber::ModExp(r, three, five, modOne, ctx, nullptr), 1);
  EXPECT_EQ(r.Hex(), "0");
  // Negative bases are reduced first.
  Num neg("-4");
  ASSERT_EQ(clBigNumber::ModExp(r, neg, e, m, ctx, nullptr), 1);
  // The exponent 13 is odd, so the sign survives: 497 - 445 = 52, which is 34 in hexadecimal.
  EXPECT_EQ(r.Hex(), "34");  // (-4)^13 mod 497 = 497 - 445
  ctx.ExpectBalanced();
}

// A longer exponent pays for a larger table of powers. The cases stand on both sides of each step:
// 79 bits still use a window of 3 and 80 bits use 4. Width 2 is not used, as the step at 24 bits
// goes from 1 to 3.
TEST(ModArith, WindowSizes) {
  struct {
    int bits, w;
  } cases[] = {{1, 1}, {23, 1}, {24, 3}, {79, 3}, {80, 4}, {239, 4}, {240, 5}, {671, 5}, {672, 6}, {4096, 6}};
  for (auto c : cases) EXPECT_EQ(cl_ExpWindowBits(c.bits), c.w) << c.bits;
}

TEST(ModArith, WordPowerFlushesAgreeWithFullPower) {
  // Bases whose powers overflow a word after one, two or five squarings,
  // across moduli of one and several words.
  Ctx ctx;
  const char* mods[] = {"1f1", "fffffffb", "f123456789abcdef1",
                        "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404ddef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ee386bfb5a899fa5ae9f24117c4b1fe649286651ece65381ffffffffffffffff"};
  // 65535 squared still fits 32 bits, while 65536 squared is the first value that does not. The
  // last two overflow at the first squaring.
  const uint32_t bases[] = {2, 3, 5, 65535, 65536, 65537, 0xFFFFFFFFu, 0x80000000u};
  // Exponent 1 needs no squaring, 1f and ff multiply at each bit, and 10001 has a long run of
  // squarings between two set bits.
  const char* exps[] = {"1", "2", "3", "1f", "ff", "10001", "123456789abcdef0fedcba987654321"};
  for (const char* mh : mods) {
    Num m(mh);
    for (uint32_t w : bases) {
      for (const char* eh : exps) {
        Num e(eh), base, r1, r2;
        clBigNumber::SetWord(base, w);
        ASSERT_EQ(clBigNumber::ModExpWord(r1, w, e, m, ctx, nullptr), 1);
        // The general power serves as the reference, since it takes the same base as an ordinary
        // number.
        ASSERT_EQ(clBigNumber::ModExp(r2, base, e, m, ctx, nullptr), 1);
        EXPECT_EQ(r1.Hex(), r2.Hex()) << mh << " " << w << " " << eh;
      }
    }
  }
  ctx.ExpectBalanced();
}

// Covers odd and even moduli. For example, 3 * 5 = 2 * 7 + 1, and for 11 mod 1a in hexadecimal, 17
// * 23 = 15 * 26 + 1. The pairs 2, 4 and 10, 15 share a factor and have no inverse.
TEST(ModArith, InversesBothMethods) {
  Ctx ctx;
  struct {
    const char *a, *n, *inv;
  } cases[] = {{"3", "7", "5"}, {"-3", "7", "2"}, {"2", "4", nullptr}, {"a", "f", nullptr},
               {"3", "8", "3"}, {"11", "1a", "17"}};
  for (auto c : cases) {
    Num a(c.a), n(c.n), r;
    clBigNumber* got = clBigNumber::ModInverse(r, a, n, ctx);
    if (c.inv) {
      ASSERT_EQ(got, r.get()) << c.a << " mod " << c.n;
      // The result is always the one from 1 to n - 1, also for a negative input: -3 is 4 mod 7,
      // and 4 * 2 = 8 = 7 + 1.
      EXPECT_EQ(r.Hex(), c.inv);
    } else {
      EXPECT_EQ(got, nullptr) << c.a << " mod " << c.n;
    }
  }
  // Without a result argument, the number is made here.
  Num a("3"), n("7");
  clBigNumber* made = clBigNumber::ModInverse(nullptr, a, n, ctx);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(pktest::ToHex(made), "5");
  clBigNumber::Free(made);
  ctx.ExpectBalanced();
}

// -------------------------------------------------------------- randomness

namespace {
using pktest::FailingSource;
// Succeeds with all bits clear, so what is left in a drawn number is just the bits Random forces.
bool ZeroSource(uint8_t* b, size_t n) {
  memset(b, 0, n);
  return true;
}
}  // namespace

TEST(Random, BitsAndBounds) {
  for (int i = 0; i < 200; ++i) {
    Num r;
    ASSERT_EQ(clBigNumber::Random(r, 9, 1, 0), 1);
    // With 1 as third argument the two top bits are set. For 9 bits that gives at least 256 + 128
    // = 384 and at most 511.
    ASSERT_GE(r->words[0], 384u);
    ASSERT_LE(r->words[0], 511u);
    ASSERT_EQ(clBigNumber::Random(r, 1023, 0, 1), 1);
    // With 0 only the top bit is forced, which fixes the length at exactly 1023 bits; the last
    // argument makes the number odd.
    ASSERT_EQ(clBigNumber::NumBits(r), 1023);
    ASSERT_TRUE(clBigNumber::IsOdd(r));
    ASSERT_EQ(clBigNumber::Random(r, 100, 1, 0), 1);
    ASSERT_TRUE(clBigNumber::IsBitSet(r, 99) && clBigNumber::IsBitSet(r, 98));
    ASSERT_EQ(clBigNumber::Random(r, 77, -1, 0), 1);
    // With -1 no top bit is forced, so the number may turn out shorter than asked.
    ASSERT_LE(clBigNumber::NumBits(r), 77);
  }
  Num r, one("1"), zero("0"), neg("-5"), bound("100000000000000000000000001");
  ASSERT_EQ(clBigNumber::Random(r, 0, 0, 0), 1);
  EXPECT_TRUE(clBigNumber::IsZero(r));
  EXPECT_EQ(clBigNumber::Random(r, 1, 1, 0), 0);  // two top bits do not fit in one
  // The bound itself is excluded, so a bound of 1 leaves only 0. No value lies below zero or a
  // negative bound, and those calls fail.
  ASSERT_EQ(clBigNumber::RandomRange(r, one), 1);
  EXPECT_TRUE(clBigNumber::IsZero(r));
  EXPECT_EQ(clBigNumber::RandomRange(r, zero), 0);
  EXPECT_EQ(clBigNumber::RandomRange(r, neg), 0);
  // Just above a power of two: the folded draw; and a general bound.
  Num other("bfffffffffffffff");
  bool sawHigh = false;
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(clBigNumber::RandomRange(r, bound), 1);
    ASSERT_LT(clBigNumber::CompareAbs(r, bound), 0);
    ASSERT_EQ(clBigNumber::RandomRange(r, other), 1);
    ASSERT_LT(clBigNumber::CompareAbs(r, other), 0);
    // About a third of the values below this bound have bit 63 set. In 300 draws one is
    // practically certain, unless the draw wrongly leaves out the upper part of the range.
    if (clBigNumber::NumBits(r) == 64) sawHigh = true;
  }
  EXPECT_TRUE(sawHigh);
}

TEST(Random, BytesComeFromTheSystemAndFailuresPropagate) {
  // Two draws in the same second differ (a time-seeded generator repeats).
  uint8_t a[32], b[32];
  ASSERT_EQ(cl_RandomBytes(a, 32), 32);
  ASSERT_EQ(cl_RandomBytes(b, 32), 32);
  EXPECT_NE(memcmp(a, b, 32), 0);
  EXPECT_EQ(cl_RandomBytes(a, 6), 6);
  EXPECT_EQ(cl_RandomBytes(a, 0), 0);

  Num r, bound("ffff");
  // The byte function reports a failing source with -1, while the number functions built on it
  // return 0. Callers have to test for the right value.
  EXPECT_EQ(cl_RandomBytes(a, 6, FailingSource), -1);
  EXPECT_EQ(clBigNumber::Random(r, 64, 0, 0, FailingSource), 0);
  EXPECT_EQ(clBigNumber::RandomRange(r, bound, FailingSource), 0);
  ASSERT_EQ(clBigNumber::Random(r, 64, 0, 1, ZeroSource), 1);
  // The source gives only zeros, so bit 63 comes from the forced length and bit 0 from the odd
  // flag.
  EXPECT_EQ(r.Hex(), "8000000000000001");
}

TEST(Blinding, ConvertInvertRoundTrip) {
  Ctx ctx;
  // A = r and Ai = r^-1: without the exponentiation in between, Invert
  // undoes Convert. The factors plain and in Montgomery form, over a
  // modulus of 256 bits and a prime of 1024 (the products on double words).
  const char* kMods[] = {
      "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff1",
      "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404ddef9519b3cd3a"
      "431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7edee386bfb5a899fa5ae9f2411"
      "7c4b1fe649286651ece65381ffffffffffffffff"};
  for (const char* modHex : kMods) {
    for (bool montgomery : {false, true}) {
      SCOPED_TRACE(std::string(modHex).substr(0, 8) + (montgomery ? " montgomery" : " plain"));
      Num mod(modHex), r, A, Ai, x, y, want;
      ASSERT_EQ(clBigNumber::RandomRange(r, mod), 1);
      ASSERT_NE(clBigNumber::ModInverse(Ai, r, mod, ctx), nullptr);
      // The test keeps its own A to follow the factor inside the blinding object, and squares it
      // at the end of each round: r, r^2, r^4.
      clBigNumber::Copy(A, r);
      clMontgomeryContext* mont = nullptr;
      if (montgomery) {
        mont = clMontgomeryContext::Create();
        ASSERT_EQ(clMontgomeryContext::Set(mont, mod, ctx), 1);
      }
      clBlinding* bl = clBlinding::Create(A, Ai, mod, mont, ctx);
      ASSERT_NE(bl, nullptr);
      for (int i = 0; i < 3; ++i) {
        // x A is the blinded value (A squared after each use), and (x A) Ai
        // = x; the factors move on after each use.
        clBigNumber::SetWord(x, 12345 + i);
        // The expected value must be computed first, because Convert overwrites x.
        ASSERT_EQ(clBigNumber::ModMul(want, x, A, mod, ctx), 1);
        Num before;
        // A snapshot of the current factor, used below to show that one round of Convert and
        // Invert has changed it.
        clBigNumber::Copy(before, bl->A);
        ASSERT_EQ(clBlinding::Convert(x, bl, ctx), 1);
        EXPECT_EQ(x.Hex(), want.Hex());
        // Invert must follow its own Convert, while Ai is still the inverse of the A that was
        // used.
        ASSERT_EQ(clBlinding::Invert(x, bl, ctx), 1);
        clBigNumber::SetWord(y, 12345 + i);
        EXPECT_EQ(x.Hex(), y.Hex());
        EXPECT_NE(pktest::ToHex(bl->A), before.Hex());
        ASSERT_EQ(clBigNumber::ModMul(A, A, A, mod, ctx), 1);
      }
      clBigNumber::Free(bl->A);
      // The pointer is cleared so that Free does not release the number twice. With the factor
      // gone, both operations must fail.
      bl->A = nullptr;
      EXPECT_EQ(clBlinding::Convert(x, bl, ctx), 0);
      EXPECT_EQ(clBlinding::Invert(x, bl, ctx), 0);
      clBlinding::Free(bl);
      // The Montgomery context belongs to the test, not to the blinding object, and is released
      // after it. In the plain run it is null.
      clMontgomeryContext::Free(mont);
      ctx.ExpectBalanced();
    }
  }
}
