// Whole-span kernels of the hot blits: dst-in and xor over 32-bit pixels
// without coverage, the translucent ARGB8888 row onto RGB565 (the sprite and
// shader blitters' blend row) and the RGB565 fill. Each comes as plain C and
// in vector forms; the set the processor allows is chosen once, on first
// use, from cpuid, and every form gives the same pixels bit for bit. Any
// thread; the tables are constant.
#pragma once

#include <cstdint>

struct gxSpanProcs {
  const char* name;
  // dst = gx_ScaleColor(dst, gx_AlphaToScale(alpha of src)).
  void (*dstIn32)(uint32_t* dst, const uint32_t* src, int count);
  // dst = the xor transfer of src over dst.
  void (*xor32)(uint32_t* dst, const uint32_t* src, int count);
  // gx_Row565Blend: premultiplied ARGB8888 over RGB565, 0 leaves the pixel.
  void (*blend8888To565)(uint16_t* dst, const uint32_t* src, int count);
  // count copies of value.
  void (*fill16)(uint16_t* dst, uint16_t value, int count);
};

// The set in use: the widest vector form the processor runs.
const gxSpanProcs& gx_SpanProcs();
// The plain C forms, the reference the vector forms are checked against.
const gxSpanProcs& gx_PlainSpanProcs();
// Tests: every set this processor can run, the plain one first; n gets the
// number of sets.
const gxSpanProcs* const* gx_AvailableSpanProcs(int* n);
