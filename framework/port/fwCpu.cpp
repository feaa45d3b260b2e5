// cpuid, read once.
#include "framework/port/fwCpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

fwCpuFeatures Probe() {
  fwCpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return f;
  const unsigned maxLeaf = a;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
  f.ssse3 = (c & (1u << 9)) != 0;
  f.sse41 = (c & (1u << 19)) != 0;
  const bool osxsave = (c & (1u << 27)) != 0;
  const bool avx = (c & (1u << 28)) != 0;
  bool ymmSaved = false, zmmSaved = false;
  // XGETBV raises an invalid-opcode exception unless the operating system has set OSXSAVE, so this
  // test must come before it.
  if (osxsave && avx) {
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    // XCR0 bits 1 and 2 (mask 6) cover the XMM and YMM state; 0xE6 adds bits 5 to 7 for the mask
    // and ZMM state. The whole mask must be set, not just part of it.
    ymmSaved = (lo & 6u) == 6u;
    zmmSaved = (lo & 0xE6u) == 0xE6u;
  }
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = ymmSaved && (b & (1u << 5)) != 0;
    f.sha = (b & (1u << 29)) != 0 && f.ssse3 && f.sse41;
    f.bmi2 = (b & (1u << 8)) != 0;
    f.adx = (b & (1u << 19)) != 0;
    const bool avx512f = (b & (1u << 16)) != 0, ifma = (b & (1u << 21)) != 0, vl = (b & (1u << 31)) != 0;
    f.avx512ifma = zmmSaved && avx512f && ifma && vl;
  }
#endif
  return f;
}

}  // namespace

const fwCpuFeatures& fw_CpuFeatures() {
  // A function-local static is initialised once even when threads race here; later calls only read
  // it.
  static const fwCpuFeatures features = Probe();
  return features;
}
