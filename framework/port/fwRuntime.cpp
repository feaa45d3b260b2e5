/*
 * Forwards most mathematics and the random numbers straight to the C library, while absolute
 * value, square root and remainder are worked out here with their own edge cases. Both formatting
 * calls end in one NSPR call with a fixed capacity. The trace writer opens and closes its file on
 * each call, so it keeps no state between lines but the file itself.
 */
#include "framework/port/fwRuntime.h"

#include <prprf.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwDebug.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"

double fw_PortStrToD(const char* text, char** end) {
  // With null text the end pointer becomes null as well, so a caller must not measure the consumed
  // length from it.
  if (!text) {
    if (end) *end = nullptr;
    return 0.0;
  }
  return std::strtod(text, end);
}

int fw_PortRand() { return std::rand(); }

void fw_PortSRand(uint32_t seed) { std::srand(seed); }

// For -5 the XOR gives 4 and the added 1 makes 5. The sum is unsigned because the most negative
// value would overflow a signed one.
int32_t fw_PortAbs(int32_t x) {
  uint32_t u = static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 31);
  u += x < 0 ? 1u : 0u;
  return static_cast<int32_t>(u);
}

double fw_PortCeil(double x) { return std::ceil(x); }
double fw_PortFloor(double x) { return std::floor(x); }
double fw_PortPow(double x, double y) { return std::pow(x, y); }
double fw_PortSin(double x) { return std::sin(x); }
double fw_PortCos(double x) { return std::cos(x); }
double fw_Tan(double x) { return std::tan(x); }
double fw_ACos(double x) { return std::acos(x); }
double fw_ASin(double x) { return std::asin(x); }
double fw_ATan(double x) { return std::atan(x); }
double fw_ATan2(double y, double x) { return std::atan2(y, x); }
double fw_Exp(double x) { return std::exp(x); }
double fw_Log(double x) { return std::log(x); }

double fw_PortSqrt(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const uint64_t kExpMask = 0x7FF0000000000000ull;
  const uint64_t kFracMask = 0x000FFFFFFFFFFFFFull;
  if ((bits & kExpMask) == kExpMask) return x * x + x;  // +inf stays, -inf and NaN give NaN
  if ((bits << 1) == 0) return x;                         // +0 and -0
  if (bits >> 63) return (x - x) / (x - x);               // negative: NaN

  // x = m * 2^e with m a 53-bit integer (normalising subnormals).
  uint64_t m = bits & kFracMask;
  int e;
  if (bits & kExpMask) {
    m |= uint64_t(1) << 52;
    // 1075 is the exponent bias 1023 plus the 52 fraction bits, since m is taken as an integer:
    // 1.0 becomes m = 2^52, e = -52.
    e = int((bits & kExpMask) >> 52) - 1075;
  } else {
    e = -1074;
    while (!(m & (uint64_t(1) << 52))) {
      m <<= 1;
      --e;
    }
  }
  // Only an even exponent can be halved exactly; 2.0 goes from 2^52 * 2^-51 to 2^53 * 2^-52.
  if (e & 1) {  // make the exponent even
    m <<= 1;
    --e;
  }
  // sqrt(m * 2^54) has 54 bits: 53 for the result and one to round with. It
  // is found one bit at a time, the remainder carried along.
  unsigned __int128 num = static_cast<unsigned __int128>(m) << 54;
  unsigned __int128 root = 0;
  // m is below 2^54 here, so num is below 2^108. The start must be a power of four, as each step
  // moves down two bits.
  unsigned __int128 bit = static_cast<unsigned __int128>(1) << 108;
  while (bit > num) bit >>= 2;
  while (bit) {
    if (num >= root + bit) {
      num -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  uint64_t q = static_cast<uint64_t>(root);  // in [2^53, 2^54)
  uint64_t mant = q >> 1;
  const bool half = q & 1;
  const bool rest = num != 0;
  if (half || rest) {
    // Inexact: find the rounding direction in force by probing it.
    volatile double one = 1.0;
    // Volatile keeps the probe at run time; folded by the compiler, it would miss the rounding
    // mode in force.
    volatile double tiny = 1e-300;
    double down = one - tiny;
    if (down < 1.0) {
      // Toward zero or downward: the truncated root stands.
    } else {
      double up = one + tiny;
      if (up > 1.0) {
        ++mant;  // upward
      } else if (half && (rest || (mant & 1))) {
        ++mant;  // to nearest, ties to even
      }
    }
  }
  int exp = e / 2 - 26;  // value = mant * 2^exp
  // Rounding up can carry into bit 53; halving brings the mantissa back to 53 bits.
  if (mant >> 53) {
    mant >>= 1;
    ++exp;
  }
  // The root of any finite positive double is a normal number, so no subnormal or overflow case is
  // needed.
  uint64_t biased = uint64_t(exp + 1075);
  return std::bit_cast<double>((biased << 52) | (mant & kFracMask));
}

double fw_FMod(double x, double y) {
  double q = x / y;
  // Written as a negation so that a NaN quotient also takes the fmod path. Otherwise 7.5 and 2
  // give q = 3.75, t = 3 and the answer 1.5.
  if (!(q > -2147483649.0 && q < 2147483648.0)) return std::fmod(x, y);
  int32_t t = static_cast<int32_t>(q);
  return x - y * static_cast<double>(t);
}

double fw_PortFAbs(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t(1) << 63)); }

uint32_t fw_GetPlatformText(char*, uintptr_t, uintptr_t, uintptr_t) { return FW_PORT_OK; }

int32_t fw_VSPrintF(char* buffer, const char* format, va_list args) {
  if (!buffer || !format) return 0;
  PRUint32 n = PR_vsnprintf(buffer, PRUint32(FW_FORMAT_BUFFER), format, args);
  // NSPR reports failure as -1 in an unsigned type.
  if (n == PRUint32(-1)) return 0;
  return int32_t(n);
}

int32_t fw_SPrintF(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = fw_VSPrintF(buffer, format, args);
  va_end(args);
  return n;
}

void fw_DebugPrint(const char* text) {
  // Passed as an argument, not as the format, so percent signs in the text print as they are.
  if (text) fw_PlatformPrintf("%s", text);
}

void fw_AppendTraceFile(const char* text, size_t limit) {
  if (!text) return;
  std::string path;
  if (!Corvane_MapDevicePath("trace.txt", path)) return;
  // Leaves room for one character and CR LF; with a limit of 0 or 1 the unsigned subtraction below
  // would wrap.
  if (limit < 3) limit = 3;
  size_t length = std::strlen(text);
  if (length > limit - 2) length = limit - 2;
  // "r+" keeps existing contents; "w" would empty the file, so it is used only when the first open
  // fails.
  FILE* f = std::fopen(path.c_str(), "r+");
  if (!f) f = std::fopen(path.c_str(), "w");
  if (!f) return;
  long size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // With limit 10, size 6 and length 3, 6 + 3 + 2 = 11 starts a new file. An empty file is never
  // renamed.
  if (size > 0 && size_t(size) + length + 2 > limit) {
    // Full: keep it as the previous file and begin a new one.
    std::fclose(f);
    std::string previous = path + ".1";
    std::rename(path.c_str(), previous.c_str());
    f = std::fopen(path.c_str(), "w");
    if (!f) return;
  }
  std::fwrite(text, 1, length, f);
  std::fwrite("\r\n", 1, 2, f);
  std::fclose(f);
}
