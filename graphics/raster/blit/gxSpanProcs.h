// Whole-span kernels of the hot blits: dst-in and xor over 32-bit pixels
// without coverage, the translucent ARGB8888 row onto RGB565 (the sprite and
// shader blitters' blend row), the RGB565 fill and the plain copy of rows.
// Each comes as plain C and in vector forms; the set the processor allows is
// chosen once, on first use, from cpuid, and every form gives the same
// pixels bit for bit. Any thread; the tables are constant.
#pragma once

#include <cstddef>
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
  // memmove: `bytes` bytes from src to dst, the two blocks may overlap. The
  // blitters' plain copies of rows (sprites, the source transfer, repeated
  // shader rows, scrolls) go through it: the C library's copy takes a
  // string-move instruction from about 2 KB up that is slow on some
  // processors.
  void (*copy)(void* dst, const void* src, size_t bytes);
};

// The set in use: the widest vector form the processor runs.
const gxSpanProcs& gx_SpanProcs();
// The plain C forms, the reference the vector forms are checked against.
const gxSpanProcs& gx_PlainSpanProcs();
// Tests: every set this processor can run, the plain one first; n gets the
// number of sets.
const gxSpanProcs* const* gx_AvailableSpanProcs(int* n);
