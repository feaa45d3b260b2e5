// Set-up of the bitmap sampling state.
#include "graphics/raster/shade/gxSamplerState.h"

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/shade/gxFetchProcs.h"
#include "graphics/raster/shade/gxIndexMap.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

// Bases are 8 apart because alpha, simple matrix and filter add 1, 2 and 4 to the index within a
// configuration.
int ConfigBase(gxBitmapConfig config) {
  switch (config) {
    case GX_CONFIG_ARGB8888:
      return 0;
    case GX_CONFIG_RGB565:
      return 8;
    case GX_CONFIG_INDEX8:
      return 16;
    case GX_CONFIG_ARGB4444:
      return 24;
    case GX_CONFIG_A8:
      return 32;
    default:
      return -1;
  }
}

}  // namespace

bool gxSamplerState::Setup(const gxMatrix& shaderInverse, const gxPaint& paint) {
  if (bitmap.Width() == 0 || bitmap.Height() == 0) return false;

  // Tiling works on fractions of the bitmap: 1.0 is the whole width.
  const uint8_t inverseType = shaderInverse.GetType() & 15;
  // Taken from the matrix as passed in, before tiling or a mip level changes it; the matrix type
  // and the filter choice below both rely on it.
  const bool scaled = inverseType > GX_MATRIX_TRANSLATE;
  const gxMatrix* use = &shaderInverse;
  if (scaled && (xTileMode != GX_TILE_CLAMP || yTileMode != GX_TILE_CLAMP)) {
    adjusted = shaderInverse;
    if (!adjusted.PostIntDivide(int32_t(bitmap.Width()), int32_t(bitmap.Height()))) return false;
    use = &adjusted;
  }

  source = &bitmap;
  const int level = gxRasterBitmap::ExtractMipLevel(bitmap, &mip, use->Get(gxMatrix::kScaleX),
                                                    use->Get(gxMatrix::kSkewY));
  if (level > 0) {
    // The caller's matrix is const, so it is copied before scaling; a matrix already normalised
    // for tiling is changed in place.
    if (use != &adjusted) {
      adjusted = *use;
      use = &adjusted;
    }
    adjusted.PostScale(0x10000 >> level, 0x10000 >> level);
    source = &mip;
  }

  inverse = use;
  matrixType = use->GetType() & 15;
  // A mip level that lands exactly on scale 1 keeps the scale procs.
  if (matrixType < GX_MATRIX_SCALE && scaled) matrixType |= GX_MATRIX_SCALE;
  // Indexed by the matrix's own type, without the scale bit that may have been forced into
  // matrixType.
  mapProc = gxMatrix::MapProcs.one[use->GetType() & 15];

  sx = use->Get(gxMatrix::kScaleX);
  sy = use->Get(gxMatrix::kScaleY);
  ky = use->Get(gxMatrix::kSkewY);
  // Half a step reaches the pixel centre, and the 1 taken off makes exact ties fall to the lower
  // index: with sx = 0x20000 and no translation, tx is 0xffff, column 0 instead of 1. The unsigned
  // sum wraps without signed overflow.
  tx = int32_t(uint32_t(use->Get(gxMatrix::kTransX)) + uint32_t(sx >> 1) - 1);
  ty = int32_t(uint32_t(use->Get(gxMatrix::kTransY)) + uint32_t(sy >> 1) - 1);

  const uint32_t alpha = paint.color >> 24;
  alphaScale = uint16_t(gx_AlphaToScale(alpha));
  // Sides stay below 16384 because gx_PackFilter leaves 14 bits for each neighbour beside the
  // 4-bit weight.
  filter = (paint.Flags() & GX_PAINT_FILTER_BITMAP) && scaled && source->Width() < 16384 &&
                   source->Height() < 16384
               ? 1
               : 0;

  indexMap = gx_ChooseIndexMapProc(*this);
  if (!indexMap) return false;

  const int base = ConfigBase(source->Config());
  if (base < 0) return false;
  if (source->Config() == GX_CONFIG_INDEX8 && !source->ColorTable()) return false;
  if (!source->Pixels()) return false;
  paintColor = source->Config() == GX_CONFIG_A8 ? gx_PremultiplyColor(paint.color) : paint.color;

  // An RGB565 source at full scale with a scale matrix and filtering gives 0 + 2 + 4 + 8 = 14.
  const int index = (alphaScale < 256 ? 1 : 0) + (matrixType <= (GX_MATRIX_TRANSLATE | GX_MATRIX_SCALE) ? 2 : 0) +
                    (filter ? 4 : 0) + base;
  fetch = gx_FetchProcs32[index];
  // Dropping the low bit removes the alpha choice: 14 and 15 both lead to entry 7.
  fetch16 = gx_FetchProcs16[index >> 1];
  return true;
}
