// The shader base (local matrix, total inverse, flattened form) and the
// combined shader. UI thread.
#include "graphics/raster/shade/gxShader.h"

#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxTransferMode.h"

// ------------------------------------------------------------- the base

gxShader::gxShader(gxFlattenReader& reader) {
  if (reader.ReadU32() != 0) {
    gxMatrix local;
    local.Unflatten(&reader);
    // A matrix cut short by a failed read is discarded, which leaves the shader without a local
    // matrix.
    if (!reader.Failed()) SetLocalMatrix(local);
  }
}

gxShader::~gxShader() { gx_Free(m_localMatrix); }

bool gxShader::Flatten(gxFlattenWriter& writer) const {
  if (!writer.Write32(m_localMatrix ? 1 : 0)) return false;
  return !m_localMatrix || m_localMatrix->Flatten(&writer);
}

bool gxShader::SetLocalMatrix(const gxMatrix& matrix) {
  // Identity is stored as a null pointer, so TotalMatrix can copy its input instead of
  // multiplying.
  if ((matrix.GetType() & 0x0f) == 0) {  // identity
    gx_Free(m_localMatrix);
    m_localMatrix = nullptr;
    return true;
  }
  if (!m_localMatrix) {
    void* block = gx_Alloc(sizeof(gxMatrix));
    // Returns before anything is changed. Once a block exists it is reused, so replacing one
    // matrix by another needs no allocation.
    if (!block) return false;
    m_localMatrix = new (block) gxMatrix;
  }
  *m_localMatrix = matrix;
  return true;
}

bool gxShader::GetLocalMatrix(gxMatrix* out) const {
  if (out) {
    if (m_localMatrix)
      *out = *m_localMatrix;
    else
      out->Reset();
  }
  return m_localMatrix != nullptr;
}

bool gxShader::TotalMatrix(const gxMatrix& matrix, gxMatrix* out) const {
  if (!m_localMatrix) {
    *out = matrix;
    return true;
  }
  return gxMatrix::SetProduct(out, matrix, *m_localMatrix);
}

bool gxShader::PrepareToDrawBase(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) {
  // These two are stored before the inversion can fail; after a false return they are new while
  // m_matrixClass still belongs to the earlier drawing.
  m_targetConfig = target.Config();
  m_paintAlpha = uint8_t(paint.color >> 24);
  gxMatrix total;
  if (!TotalMatrix(matrix, &total) || !total.Invert(&m_totalInverse)) return false;
  m_matrixClass = GX_MATRIX_CLASS_AFFINE;
  if (m_totalInverse.GetType() & GX_MATRIX_PERSPECTIVE) {
    // The bounds are exclusive: an entry of 15 or -15 still counts as a fixed step, 16 or -16 as
    // full perspective.
    const int32_t persp = m_totalInverse.Get(gxMatrix::kPersp0);
    m_matrixClass = persp > -16 && persp < 16 ? GX_MATRIX_CLASS_FIXED_STEP : GX_MATRIX_CLASS_PERSPECTIVE;
  }
  return true;
}

void gxShader::ComputeSpanAlpha(int x, int y, uint8_t* out, int count) {
  // Full colours go through a fixed stack buffer, so a span of any length works without the heap:
  // 150 pixels run as 64, 64 and 22.
  uint32_t colours[kChunk];
  while (count > 0) {
    const int n = count < kChunk ? count : kChunk;
    ComputeSpan(x, y, colours, n);
    for (int i = 0; i < n; ++i) out[i] = uint8_t(colours[i] >> 24);
    x += n;
    out += n;
    count -= n;
  }
}

// ------------------------------------------------------- combined shader

gxCombinedShader::gxCombinedShader(gxShader* a, gxShader* b, gxTransferMode* mode) {
  gx_RefAssign(m_a, a);
  gx_RefAssign(m_b, b);
  gx_RefAssign(m_mode, mode);
}

gxCombinedShader::~gxCombinedShader() {
  gx_SafeUnref(m_mode);
  gx_SafeUnref(m_b);
  gx_SafeUnref(m_a);
}

bool gxCombinedShader::Flatten(gxFlattenWriter& writer) const {
  // The order base, A, B, mode is the stored format; CreateFromReader must read in the same order.
  return gxShader::Flatten(writer) && writer.WriteStoredObject(m_a) && writer.WriteStoredObject(m_b) &&
         writer.WriteStoredObject(m_mode);
}

gxStorableObject* gxCombinedShader::CreateFromReader(gxFlattenReader& reader) {
  gxCombinedShader* shader = new (std::nothrow) gxCombinedShader(reader);
  if (!shader) return nullptr;
  // Every stored object is read so the reader stays in step, then checked.
  gxStorableObject* a = reader.ReadStoredObject();
  gxStorableObject* b = reader.ReadStoredObject();
  gxStorableObject* mode = reader.ReadStoredObject();
  // The cast yields null for an object of the wrong type as well as for a missing one. The raw
  // pointers are kept so that a rejected object can still be released.
  shader->m_a = dynamic_cast<gxShader*>(a);
  shader->m_b = dynamic_cast<gxShader*>(b);
  shader->m_mode = dynamic_cast<gxTransferMode*>(mode);
  // A missing mode is valid and means B over A, but a stored object that is not a transfer mode
  // rejects the whole shader.
  const bool whole = shader->m_a && shader->m_b && (mode == nullptr || shader->m_mode);
  // Objects that passed the cast now belong to the shader, whose destructor releases them; the
  // others have no owner and are released here. Doing both for one object would drop its reference
  // twice.
  if (!shader->m_a) gx_SafeUnref(a);
  if (!shader->m_b) gx_SafeUnref(b);
  if (!shader->m_mode) gx_SafeUnref(mode);
  if (!whole) {
    shader->Unref();
    return nullptr;
  }
  return shader;
}

bool gxCombinedShader::PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) {
  if (!m_a || !m_b || !PrepareToDrawBase(target, paint, matrix)) return false;
  // The inner shaders receive the matrix with this shader's local matrix already included, and
  // combine their own local matrices with it in turn.
  gxMatrix total;
  if (!TotalMatrix(matrix, &total)) return false;
  // The inner shaders see the paint opaque; the paint alpha is applied once,
  // here, at the end of every span. The caller's paint is not touched.
  gxPaint opaque(paint);
  opaque.color |= 0xff000000u;
  // When A refuses, B is not prepared at all, so a false result means neither may be used for
  // spans.
  return m_a->PrepareToDraw(target, opaque, total) && m_b->PrepareToDraw(target, opaque, total);
}

void gxCombinedShader::ComputeSpan(int x, int y, uint32_t* out, int count) {
  const uint32_t scale = gx_AlphaToScale(PaintAlpha());
  uint32_t source[kChunk];
  while (count > 0) {
    const int n = count < kChunk ? count : kChunk;
    // A is written straight into the caller's buffer, which then serves as the destination of the
    // blend; B needs the separate buffer.
    m_a->ComputeSpan(x, y, out, n);
    m_b->ComputeSpan(x, y, source, n);
    if (m_mode) {
      // The transfer runs on unfaded colours and the paint alpha follows; fading the inputs first
      // would change the result of modes that depend on alpha.
      m_mode->Transfer32(out, source, n, nullptr);
      if (scale < 256)
        for (int i = 0; i < n; ++i) out[i] = gx_ScaleColor(out[i], scale);
    } else {
      for (int i = 0; i < n; ++i) {
        const uint32_t b = source[i];
        // Colours are premultiplied, so B is added as it is and A is weighted by what B's alpha
        // leaves: an alpha of 192 in B scales A by gx_AlphaToScale(63).
        uint32_t c = b + gx_ScaleColor(out[i], gx_AlphaToScale(255 - (b >> 24)));
        if (scale < 256) c = gx_ScaleColor(c, scale);
        out[i] = c;
      }
    }
    x += n;
    out += n;
    count -= n;
  }
}

void gxCombinedShader::BeginShading(const gxRasterBitmap& target, const gxPaint& paint) {
  // EndShading makes the same test, so the inner shaders get both calls or neither. They receive
  // the caller's paint here, not the opaque copy used in PrepareToDraw.
  if (!m_a || !m_b) return;
  m_a->BeginShading(target, paint);
  m_b->BeginShading(target, paint);
}

void gxCombinedShader::EndShading() {
  if (!m_a || !m_b) return;
  m_a->EndShading();
  m_b->EndShading();
}
