// What the processor offers beyond the x86-64 baseline (SSE2), asked once
// with cpuid on first use and kept for the life of the process. Units with
// faster paths pick them from here once and keep their portable code for
// processors without the instructions. Any thread; the answer never changes.
#pragma once

struct fwCpuFeatures {
  bool ssse3 = false;
  bool sse41 = false;
  bool avx2 = false;  // with the operating system saving the YMM registers
  bool sha = false;   // the SHA-1/SHA-256 instructions
  bool bmi2 = false;  // mulx among them
  bool adx = false;   // adcx and adox: two carry chains side by side
  // The 52-bit multiply-add instructions on 512-bit vectors (with AVX-512F
  // and VL), the operating system saving the ZMM registers and mask registers.
  bool avx512ifma = false;
};

const fwCpuFeatures& fw_CpuFeatures();
