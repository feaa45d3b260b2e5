// The bitmap shader.
#include "graphics/raster/shade/gxBitmapShader.h"

#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxShaderRead.h"

// Produces spans by sampling a bitmap in two steps: the sampling state's index map turns device
// positions into packed row and column words, then a fetch proc reads the pixels those words name.
// PrepareToDraw must return true first, because it runs the state's Setup and works out the flags
// that GetFlags reports. The state holds its own copy of the bitmap, locked during preparation,
// while BeginShading and EndShading lock and unlock m_bitmap. Flatten and the reading constructor
// share one field order: base, bitmap, x mode, y mode.
gxBitmapShader::gxBitmapShader(const gxRasterBitmap& bitmap, uint8_t tileX, uint8_t tileY) : m_bitmap(bitmap) {
  m_state.xTileMode = tileX;
  m_state.yTileMode = tileY;
}

gxBitmapShader::gxBitmapShader(gxFlattenReader& reader) : gxShader(reader) {
  m_bitmap.Unflatten(reader);
  m_state.xTileMode = uint8_t(reader.ReadU32());
  m_state.yTileMode = uint8_t(reader.ReadU32());
}

gxStorableObject* gxBitmapShader::CreateFromReader(gxFlattenReader& reader) { return gx_ReadShader<gxBitmapShader>(reader); }

gxBitmapShader* gx_CreateBitmapShader(const gxRasterBitmap& bitmap, uint8_t tileX, uint8_t tileY) {
  return new (std::nothrow) gxBitmapShader(bitmap, tileX, tileY);
}

bool gxBitmapShader::Flatten(gxFlattenWriter& writer) const {
  return gxShader::Flatten(writer) && m_bitmap.Flatten(writer) && writer.Write32(m_state.xTileMode) &&
         writer.Write32(m_state.yTileMode);
}

bool gxBitmapShader::PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) {
  if (!PrepareToDrawBase(target, paint, matrix)) return false;
  m_state.bitmap = m_bitmap;
  m_state.bitmap.LockPixels();
  // Pixels are tested only once the lock is held, and the lock just taken is given back before
  // failing.
  if (!m_state.bitmap.Pixels()) {
    m_state.bitmap.UnlockPixels();
    return false;
  }
  if (!m_state.Setup(TotalInverse(), paint)) return false;

  // The flags are judged from m_state.source, the bitmap the fetch procs read, so this has to
  // follow Setup.
  const gxRasterBitmap& sampled = *m_state.source;
  const bool opaque = sampled.IsOpaque() && !(paint.Flags() & GX_PAINT_FILTER_BITMAP);
  // Both alphas must be full: an opaque bitmap under a paint alpha of 0x80 gets 0 here. The
  // assignment also clears flags left from the previous draw.
  m_flags = opaque && (paint.color >> 24) == 0xff ? uint32_t(kOpaqueAlpha) : 0u;
  if (sampled.Config() == GX_CONFIG_RGB565)
    m_flags |= kHasSpan16 | kSpan16NoDither;
  else if ((sampled.Config() == GX_CONFIG_INDEX8 || sampled.Config() == GX_CONFIG_ARGB8888) && opaque)
    m_flags |= kHasSpan16;
  return true;
}

// Chunks of 128 pixels (64 when filtering): index words into one stack
// buffer, then the fetch proc writes the chunk.
template <class Out, class Fetch>
void gxBitmapShader::Shade(int x, int y, Out* out, int count, Fetch fetch) const {
  // 128 words cover the largest layout: a filtered span under a general matrix takes two words a
  // pixel, and 64 pixels x 2 = 128.
  uint32_t words[kChunk];
  const int chunk = m_state.filter ? kFilterChunk : kChunk;
  while (count > 0) {
    const int n = count < chunk ? count : chunk;
    // Each chunk is mapped afresh from its own x, so 300 unfiltered pixels go as 128, 128 and 44.
    m_state.indexMap(m_state, words, n, x, y);
    fetch(m_state, words, n, out);
    x += n;
    out += n;
    count -= n;
  }
}

void gxBitmapShader::ComputeSpan(int x, int y, uint32_t* out, int count) { Shade(x, y, out, count, m_state.fetch); }

void gxBitmapShader::ComputeSpan16(int x, int y, uint16_t* out, int count) {
  if (m_state.fetch16) Shade(x, y, out, count, m_state.fetch16);  // ARGB4444 and A8: 32-bit spans only
}

bool gxBitmapShader::SpanRowKey(int y, uint32_t* key) {
  // A row's index words are its row word and columns that depend on x
  // only; the fetch reads nothing else of the row.
  if (!m_state.indexMap || (m_state.matrixType & (GX_MATRIX_AFFINE | GX_MATRIX_PERSPECTIVE))) return false;
  // A count of 0 asks for no columns, so only the row word is written and `key` needs room for one
  // word.
  m_state.indexMap(m_state, key, 0, 0, y);
  return true;
}

void gxBitmapShader::BeginShading(const gxRasterBitmap&, const gxPaint&) { m_bitmap.LockPixels(); }

void gxBitmapShader::EndShading() { m_bitmap.UnlockPixels(); }

bool gxBitmapShader::GetSourceBitmap(gxRasterBitmap* bitmap, gxMatrix* matrix, gxTileMode modes[2]) {
  if (bitmap) *bitmap = m_bitmap;
  if (matrix) matrix->Reset();
  if (modes) {
    modes[0] = gxTileMode(m_state.xTileMode);
    modes[1] = gxTileMode(m_state.yTileMode);
  }
  return true;
}
