// The index-map procs of bitmap sampling: 24 procedures in three tables
// (both axes clamp, both repeat, any other pair) that turn a row of device
// pixels into tiled source indices, paired with a neighbour and a 4-bit
// weight when filtering, and the six tile procedures. Pure, UI thread.
#pragma once

#include "graphics/raster/shade/gxSamplerState.h"

// Picks the index-map proc for a state and sets its filter extents and, for
// mixed or mirrored tiling, its tile procedures.
gxIndexMapProc gx_ChooseIndexMapProc(gxSamplerState& state);

gxFixed gx_TileClamp(gxFixed v, int32_t last);
gxFixed gx_TileRepeat(gxFixed v, int32_t last);
gxFixed gx_TileMirror(gxFixed v, int32_t last);
int32_t gx_TileClampIndex(int32_t i, int32_t last);
int32_t gx_TileRepeatIndex(int32_t i, int32_t last);
int32_t gx_TileMirrorIndex(int32_t i, int32_t last);

// A bilinear index word: first neighbour, weight of the second in
// sixteenths, second neighbour.
inline uint32_t gx_PackFilter(uint32_t i0, uint32_t f, uint32_t i1) { return (i0 << 18) | (f << 14) | i1; }
