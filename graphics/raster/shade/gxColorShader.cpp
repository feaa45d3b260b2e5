// The colour shader.
#include "graphics/raster/shade/gxColorShader.h"

#include <cstring>
#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxShaderRead.h"

// Reduces the paint and an optional own colour to one premultiplied word and one RGB565 value,
// which the span methods then copy to every pixel. PrepareToDraw computes both and has to run
// before spans or flags are asked for. The stored form has a colour word only when the inherit
// flag is clear, so reading and Flatten must branch alike.
gxColorShader::gxColorShader(gxFlattenReader& reader) : gxShader(reader) {
  m_inherit = (reader.ReadU32() & 0xff) != 0;
  if (!m_inherit) m_color = reader.ReadU32();
}

gxStorableObject* gxColorShader::CreateFromReader(gxFlattenReader& reader) { return gx_ReadShader<gxColorShader>(reader); }

bool gxColorShader::Flatten(gxFlattenWriter& writer) const {
  if (!gxShader::Flatten(writer) || !writer.Write32(m_inherit ? 1 : 0)) return false;
  return m_inherit || writer.Write32(m_color);
}

bool gxColorShader::PrepareToDraw(const gxRasterBitmap& target, const gxPaint& paint, const gxMatrix& matrix) {
  if (!PrepareToDrawBase(target, paint, matrix)) return false;
  uint32_t color, a;
  if (m_inherit) {
    color = paint.color;
    a = color >> 24;
  } else {
    color = m_color;
    const uint32_t paintAlpha = paint.color >> 24;
    // Adding the top bit turns 255 into 256, so a full paint alpha changes nothing. Own alpha 128
    // under paint alpha 128 gives 128 * 129 >> 8 = 64.
    a = ((color >> 24) * (paintAlpha + (paintAlpha >> 7))) >> 8;
  }
  uint32_t r = (color >> 16) & 0xff, g = (color >> 8) & 0xff, b = color & 0xff;
  m_color565 = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));  // from the unpremultiplied colour
  if (a < 255) {
    // With a = 128 the scale is 129, and a red of 200 becomes 25800 >> 8 = 100.
    const uint32_t scale = a + (a >> 7);
    r = (r * scale) >> 8;
    g = (g * scale) >> 8;
    b = (b * scale) >> 8;
  }
  m_premultiplied = a << 24 | r << 16 | g << 8 | b;
  return true;
}

void gxColorShader::ComputeSpan(int, int, uint32_t* out, int count) { gx_FillU32(out, m_premultiplied, count); }

void gxColorShader::ComputeSpan16(int, int, uint16_t* out, int count) { gx_FillU16(out, m_color565, count); }

void gxColorShader::ComputeSpanAlpha(int, int, uint8_t* out, int count) {
  // A negative count would turn into a huge size_t, hence the test.
  if (count > 0) std::memset(out, int(m_premultiplied >> 24), size_t(count));
}
