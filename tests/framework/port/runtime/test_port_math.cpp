// The port's mathematics: the software square root bit for bit against the
// hardware one, the truncating remainder, the absolute values.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "framework/port/fwRuntime.h"

namespace {

// Compares the port's math functions with the standard library's at random, boundary and
// hand-picked inputs. Square roots go through ExpectSame, which computes both answers under the
// rounding mode in force and compares them bit by bit. The other functions are compared by value,
// within a small tolerance where rounding may differ. Random inputs come from fixed seeds, so a
// failing value comes up again on the next run.
uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

// std::sqrt through a volatile so that it runs in the rounding mode in force.
double HardwareSqrt(double x) {
  volatile double v = x;
  return std::sqrt(v);
}

// Comparing bits tells 0.0 from -0.0, which == treats as equal. For NaN only the fact of being NaN
// counts, not its sign or payload.
void ExpectSame(double x) {
  double want = HardwareSqrt(x);
  double got = fw_PortSqrt(x);
  if (std::isnan(want)) {
    ASSERT_TRUE(std::isnan(got)) << std::hexfloat << x;
  } else {
    ASSERT_EQ(Bits(want), Bits(got)) << std::hexfloat << x << " -> " << got << " want " << want;
  }
}

TEST(PortMath, SqrtMatchesTheHardwareOverAMillionValues) {
  std::mt19937_64 rng(20240601);
  for (int i = 0; i < 1000000; ++i) {
    uint64_t bits = rng();
    switch (i % 4) {
      case 0:  // any pattern: every exponent, NaNs, negatives
        break;
      case 1:  // positive normals
        bits &= 0x7FFFFFFFFFFFFFFFull;
        break;
      // Clearing the sign and exponent leaves the 52 fraction bits: a subnormal or zero.
      case 2:  // subnormals
        bits &= 0x000FFFFFFFFFFFFFull;
        break;
      default:  // near 1, where the last bits decide
        // The fixed exponent puts the value in the range from 1 up to, but not including, 2.
        bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
        break;
    }
    ExpectSame(std::bit_cast<double>(bits));
  }
}

TEST(PortMath, SqrtEdgeValues) {
  EXPECT_TRUE(std::isnan(fw_PortSqrt(-1.0)));
  EXPECT_EQ(Bits(-0.0), Bits(fw_PortSqrt(-0.0)));
  EXPECT_EQ(Bits(0.0), Bits(fw_PortSqrt(0.0)));
  EXPECT_EQ(Bits(std::sqrt(2.0)), Bits(fw_PortSqrt(2.0)));
  EXPECT_EQ(Bits(1.4142135623730951), Bits(fw_PortSqrt(2.0)));
  EXPECT_EQ(std::numeric_limits<double>::infinity(), fw_PortSqrt(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(std::isnan(fw_PortSqrt(-std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(fw_PortSqrt(std::numeric_limits<double>::quiet_NaN())));
  for (double x : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::max(), 4.0, 0.25, 1e-300, 9.0, 1.0}) {
    ExpectSame(x);
  }
  EXPECT_EQ(3.0, fw_PortSqrt(9.0));
}

TEST(PortMath, SqrtFollowsTheRoundingMode) {
  // The rounding mode outlives the test body, so it is saved here and put back after the loop;
  // later tests on this thread would otherwise inherit it.
  const int previous = std::fegetround();
  std::mt19937_64 rng(7);
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(0, std::fesetround(mode));
    for (int i = 0; i < 100000; ++i) {
      // Without the sign bit cleared, about half the patterns would be negative and only give NaN.
      uint64_t bits = rng() & 0x7FFFFFFFFFFFFFFFull;
      ExpectSame(std::bit_cast<double>(bits));
    }
  }
  std::fesetround(previous);
}

// Every function at inputs where no two of them agree, so that one that
// ran its neighbour's code would show (at 0 several of them give 0).
TEST(PortMath, EachFunctionIsItsOwn) {
  // With these inputs Floor sees 5.1 and gives 5, and FMod takes 0.3 out of 1.7 five times,
  // leaving about 0.2.
  const double x = 0.3, y = 1.7;
  struct Row {
    const char* name;
    double got;
    double want;
  } rows[] = {
      {"Ceil", fw_PortCeil(x), 1.0},                {"Floor", fw_PortFloor(y * 3), 5.0},
      {"Sqrt", fw_PortSqrt(x), std::sqrt(x)},       {"Pow", fw_PortPow(x, y), std::pow(x, y)},
      {"Sin", fw_PortSin(x), std::sin(x)},          {"Cos", fw_PortCos(x), std::cos(x)},
      {"Tan", fw_Tan(x), std::tan(x)},              {"FMod", fw_FMod(y, x), y - x * 5},
      {"FAbs", fw_PortFAbs(-y * 2), y * 2},         {"ACos", fw_ACos(x), std::acos(x)},
      {"ASin", fw_ASin(x), std::asin(x)},           {"ATan", fw_ATan(x), std::atan(x)},
      {"ATan2", fw_ATan2(y, x), std::atan2(y, x)},  {"Exp", fw_Exp(x), std::exp(x)},
      {"Log", fw_Log(x), std::log(x)},
  };
  // The tolerance of four units in the last place is needed because some wanted values are rounded
  // themselves: in the FMod row x * 5 becomes 1.5 before the subtraction.
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(r.got, r.want) << r.name;
  // The table checks itself: a new row whose wanted value lies within 0.001 of another's fails
  // here, since it could not tell the two functions apart.
  for (const Row& a : rows) {
    for (const Row& b : rows) {
      if (&a == &b) continue;
      EXPECT_GT(std::fabs(a.want - b.want), 1e-3) << a.name << " and " << b.name << " agree";
    }
  }
}

TEST(PortMath, RemainderAbsoluteValuesAndTheRest) {
  EXPECT_EQ(1.5, fw_FMod(7.5, 2.0));
  // The remainder takes the sign of the dividend: -7.5 is -3 times 2 plus -1.5.
  EXPECT_EQ(-1.5, fw_FMod(-7.5, 2.0));
  EXPECT_EQ(std::fmod(1e20, 3.0), fw_FMod(1e20, 3.0));  // quotient beyond 32 bits
  EXPECT_TRUE(std::isnan(fw_FMod(1.0, 0.0)));
  // +2147483648 does not fit in an int32_t, so the smallest value comes back unchanged.
  EXPECT_EQ(INT32_MIN, fw_PortAbs(INT32_MIN));
  EXPECT_EQ(5, fw_PortAbs(-5));
  EXPECT_EQ(5, fw_PortAbs(5));
  EXPECT_EQ(INT32_MAX, fw_PortAbs(-INT32_MAX));
  // Bits are compared because -0.0 would pass an ordinary equality check.
  EXPECT_EQ(Bits(0.0), Bits(fw_PortFAbs(-0.0)));
  EXPECT_EQ(2.5, fw_PortFAbs(-2.5));
  EXPECT_TRUE(std::isnan(fw_PortFAbs(-std::numeric_limits<double>::quiet_NaN())));
  EXPECT_DOUBLE_EQ(M_PI / 2, fw_ATan2(1.0, 0.0));
  EXPECT_EQ(0.0, fw_ATan2(0.0, 1.0));
  char* end = nullptr;
  EXPECT_EQ(2.5, fw_PortStrToD("2.5x", &end));
  EXPECT_EQ('x', *end);
  EXPECT_EQ(0x40300000u, fw_GetPlatformText(nullptr, 1, 2, 3));
  // Seeding twice with the same value must restart the same sequence.
  fw_PortSRand(5);
  int a = fw_PortRand();
  fw_PortSRand(5);
  EXPECT_EQ(a, fw_PortRand());
}

}  // namespace
