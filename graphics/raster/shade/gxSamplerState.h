// The state with which a bitmap is sampled under a matrix: the matrix in use
// (normalised to fractions of the bitmap for tiling, scaled for a mip
// level), the start values and steps of a row, the tile procedures, and the
// two procedures chosen for it — an index-map proc that turns device pixels
// into source indices and a fetch proc that reads and blends the source
// pixels. Owned by the bitmap shader, set up once per drawing; UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/shade/gxShader.h"  // gxTileMode

class gxPaint;
struct gxSamplerState;

// Index words are read as 16-bit columns behind the row word: the buffer is
// a uint32_t array, so the 16-bit view must be allowed to alias it.
typedef uint16_t gxIndex16 __attribute__((may_alias));

// Writes the source indices of `count` device pixels of row y from column x.
typedef void (*gxIndexMapProc)(const gxSamplerState& state, uint32_t* out, int count, int x, int y);
// Reads `count` pixels named by index words into premultiplied colours.
typedef void (*gxFetchProc)(const gxSamplerState& state, const uint32_t* index, int count, uint32_t* out);
// The same into RGB565 pixels.
typedef void (*gxFetchProc16)(const gxSamplerState& state, const uint32_t* index, int count, uint16_t* out);
// A normalised 16.16 position and the last index -> a 16.16 pixel position.
typedef gxFixed (*gxTileProc)(gxFixed v, int32_t last);
// An integer position and the last index -> an index.
typedef int32_t (*gxIndexTileProc)(int32_t i, int32_t last);

struct gxSamplerState {
  gxIndexMapProc indexMap = nullptr;
  gxFetchProc fetch = nullptr;
  gxFetchProc16 fetch16 = nullptr;  // null for ARGB4444 and A8 sources
  gxMatrix adjusted;                // the normalised or mip-scaled copy
  gxTileProc xTile = nullptr;
  gxTileProc yTile = nullptr;
  gxIndexTileProc xIndexTile = nullptr;
  gxIndexTileProc yIndexTile = nullptr;
  gxFixed oneX = 0;  // one source pixel in the units of the positions
  gxFixed oneY = 0;
  const gxRasterBitmap* source = nullptr;  // bitmap or mip
  gxRasterBitmap bitmap;                   // the shader's copy, locked by it
  gxRasterBitmap mip;
  uint32_t paintColor = 0;  // premultiplied for A8 sources
  const gxMatrix* inverse = nullptr;
  gxMatrix::MapXYProc mapProc = nullptr;
  gxFixed sx = 0, sy = 0, ky = 0;
  gxFixed tx = 0, ty = 0;  // centre of device pixel 0 less 1/65536
  uint16_t alphaScale = 256;
  uint8_t matrixType = 0;
  uint8_t xTileMode = GX_TILE_CLAMP;
  uint8_t yTileMode = GX_TILE_CLAMP;
  uint8_t filter = 0;

  // Chooses the matrix, the start values and both procedures for drawing
  // with `paint` through `inverse` (device to bitmap). The bitmap copy and
  // the tile modes are set, and the pixels locked, before. False when
  // nothing can be drawn: an empty bitmap, a configuration without fetch
  // procs (A1, run-length), an Index8 bitmap without colour table.
  bool Setup(const gxMatrix& inverse, const gxPaint& paint);
};
