// The plain copy of rows of pixels (memmove: the two blocks may overlap),
// in the C library's form and in a vector form for the row lengths where the
// C library takes a string-move instruction that is slow on some
// processors. The blitters reach it through their span procs; the bitmap's
// scrolls through gx_CopyBytes(). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void (*gxCopyBytesProc)(void* dst, const void* src, size_t bytes);

void gx_CopyBytesPlain(void* dst, const void* src, size_t bytes);
#if defined(__x86_64__)
// Needs AVX2: only where fw_CpuFeatures().avx2.
void gx_CopyBytesAvx2(void* dst, const void* src, size_t bytes);
#endif
// The form this processor runs best, chosen once.
gxCopyBytesProc gx_CopyBytes();
