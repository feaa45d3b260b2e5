// The lit-mask shader and blitter.
#include "graphics/raster/scan/gxLitMask.h"

#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxShaderRead.h"

// ------------------------------------------------------------- shader

gxLitMaskShader::gxLitMaskShader(gxShader* inner) { gx_RefAssign(m_inner, inner); }

gxLitMaskShader::gxLitMaskShader(gxFlattenReader& reader) : gxShader(reader) {
  // The fields come back in the order Flatten wrote them: the base part, the wrapped shader, then
  // the colour word.
  gxStorableObject* inner = reader.ReadStoredObject();
  m_inner = dynamic_cast<gxShader*>(inner);
  if (inner && !m_inner) inner->Unref();  // not a shader: the paint colour instead
  m_color = reader.ReadU32();
}

gxLitMaskShader::~gxLitMaskShader() { gx_SafeUnref(m_inner); }

gxStorableObject* gxLitMaskShader::CreateFromReader(gxFlattenReader& reader) { return gx_ReadShader<gxLitMaskShader>(reader); }

bool gxLitMaskShader::Flatten(gxFlattenWriter& writer) const {
  return gxShader::Flatten(writer) && writer.WriteStoredObject(m_inner) && writer.Write32(m_color);
}

// A wrapped shader is prepared first, and its failure stops the draw; the colour word is then left
// alone. Without one, the paint colour is premultiplied here, since ComputeSpan fills spans with
// it.
bool gxLitMaskShader::PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) {
  if (m_inner) return m_inner->PrepareToDraw(target, paint, matrix) && PrepareToDrawBase(target, paint, matrix);
  const uint32_t c = paint.color, a = c >> 24;
  auto scale = [a](uint32_t u) {
    // Divides u * a by 255 with rounding and no division: u 255 with a 128 gives t = 32768, then
    // (32768 + 128) >> 8 = 128.
    const uint32_t t = u * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  m_color = a << 24 | scale((c >> 16) & 0xff) << 16 | scale((c >> 8) & 0xff) << 8 | scale(c & 0xff);
  return PrepareToDrawBase(target, paint, matrix);
}

void gxLitMaskShader::ComputeSpan(int x, int y, uint32_t* out, int count) {
  if (m_inner)
    m_inner->ComputeSpan(x, y, out, count);
  else
    gx_FillU32(out, m_color, count);
  if (!m_mask) return;
  // The three planes lie one after another at equal size, so one address in the coverage plane
  // plus one or two plane sizes reaches the same pixel in the others.
  const size_t plane = m_mask->PlaneBytes();
  const uint8_t* coverage = m_mask->GetAddr(x, y);
  const uint8_t* mul = coverage + plane;
  const uint8_t* add = mul + plane;
  for (int i = 0; i < count; ++i) {
    const uint32_t c = out[i];
    if (!coverage[i]) {
      out[i] = 0;
      continue;
    }
    if (!c) continue;
    // k stretches 0..255 to 0..256, so a multiply byte of 255 keeps the channel exactly under the
    // shift by 8.
    const uint32_t alpha = c >> 24, m = mul[i], k = m + (m >> 7), a = add[i];
    uint32_t result = c & 0xff000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
      const uint32_t v = ((((c >> shift) & 0xff) * k) >> 8) + a;
      // The cut to alpha keeps the colour premultiplied: with alpha 128, channel 100, m 255 and a
      // 60, the sum 160 becomes 128.
      result |= (v < alpha ? v : alpha) << shift;
    }
    out[i] = result;
  }
}

void gxLitMaskShader::BeginShading(const gxRasterBitmap& target, const gxPaint& paint) {
  if (m_inner) m_inner->BeginShading(target, paint);
}

void gxLitMaskShader::EndShading() {
  if (m_inner) m_inner->EndShading();
}

// ------------------------------------------------------------ blitter

gxLitMaskBlitter::gxLitMaskBlitter(gxBlitter* inner, gxLitMaskShader* shader, bool innerInStorage)
    : m_inner(inner), m_shader(shader), m_innerInStorage(innerInStorage) {
  m_shader->Ref();
}

gxLitMaskBlitter::~gxLitMaskBlitter() {
  m_shader->Unref();
  if (m_innerInStorage)
    m_inner->~gxBlitter();
  else
    delete m_inner;
}

void gxLitMaskBlitter::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (mask.format != gxMask::kLit) {
    m_inner->FillMask(mask, clip);
    return;
  }
  gxMask coverage = mask;
  coverage.format = gxMask::kA8;  // the inner blitter reads the first plane
  // The shader only borrows the mask, so the pointer is set just around the inner call. Clearing
  // it afterwards leaves later spans and rectangles unlit.
  m_shader->SetMask(&mask);
  m_inner->FillMask(coverage, clip);
  m_shader->SetMask(nullptr);
}

// ------------------------------------------------------- format query

uint8_t gx_MaskFilterFormat(gxMaskFilter* filter) { return filter ? filter->GetFormat() : uint8_t(gxMask::kA8); }
