// The fetch procs of bitmap sampling: for every source configuration the
// procedures that read the pixels named by index words (nearest or
// bilinear, general or scale-only layout, opaque or scaled by the paint
// alpha) into premultiplied colours or RGB565 pixels. Pure, UI thread.
#pragma once

#include "graphics/raster/shade/gxSamplerState.h"

// The 32-bit fetch procs: index = alpha (1) + scale-only (2) + bilinear (4)
// + configuration base (ARGB8888 0, RGB565 8, Index8 16, ARGB4444 24, A8 32).
extern const gxFetchProc gx_FetchProcs32[40];
// The RGB565 fetch procs: index = scale-only (1) + bilinear (2) + 4 x group
// (ARGB8888, RGB565, Index8); the last eight entries are null.
extern const gxFetchProc16 gx_FetchProcs16[20];

