// Brushes and the paints made from them: solid colours, gradient shaders
// from the gradient objects' stops, and pattern bitmaps (cut by their alpha
// mask through a combined shader). UI thread.
#include "graphics/service/gxBrush.h"

#include <new>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

// The gradient shader's tile mode of a brush's tile mode.
int GradientTile(int32_t tileMode) { return tileMode == 1 || tileMode == 2 ? tileMode : 0; }
// The bitmap shader's tile mode of a brush's tile mode.
uint8_t PatternTile(int32_t tileMode) { return tileMode >= 0 && tileMode <= 2 ? uint8_t(tileMode) : 0; }

}  // namespace

gxBrush::gxBrush() = default;

gxBrush::gxBrush(const gxColor& c) : kind(GX_BRUSH_SOLID), colour(c.argb) {}

gxBrush::~gxBrush() {
  delete m_paint;
  delete gradient;
}

void gxBrush::SetSolid(uint32_t argb) {
  kind = GX_BRUSH_SOLID;
  colour.argb = argb;
  changed = 1;
}

uint32_t gxBrush::Assign(const gxBrush& other) {
  if (&other == this) return GX_OK;
  kind = other.kind;
  tileMode = other.tileMode;
  changed = 1;
  switch (kind) {
    case GX_BRUSH_SOLID:
      colour = other.colour;
      break;
    case GX_BRUSH_LINEAR:
    case GX_BRUSH_SWEEP:
    case GX_BRUSH_RADIAL:
      SetGradient(other.gradient);
      break;
    case GX_BRUSH_PATTERN:
      pattern.CopyFrom(const_cast<gxBitmap*>(&other.pattern));  // read through its slots only
      kind = GX_BRUSH_PATTERN;
      break;
    default:
      break;
  }
  return GX_OK;
}

uint32_t gxBrush::SetGradient(const gxGradientBrush* source) {
  // The copy is made before the old object goes, so that a brush can be
  // given its own gradient.
  gxGradientBrush* copy = nullptr;
  if (source) {
    switch (source->GetType(nullptr)) {
      case GX_GRADIENT_LINEAR:
        copy = new (std::nothrow) gxLinearGradientBrush(*static_cast<const gxLinearGradientBrush*>(source));
        if (copy) kind = GX_BRUSH_LINEAR;
        break;
      case GX_GRADIENT_RADIAL:
        copy = new (std::nothrow) gxRadialGradientBrush(*static_cast<const gxRadialGradientBrush*>(source));
        if (copy) kind = GX_BRUSH_RADIAL;
        break;
      case GX_GRADIENT_SWEEP:
        copy = new (std::nothrow) gxSweepGradientBrush(*static_cast<const gxSweepGradientBrush*>(source));
        if (copy) kind = GX_BRUSH_SWEEP;
        break;
      default:
        break;
    }
  }
  delete gradient;
  gradient = copy;
  changed = 1;
  return GX_OK;
}

gxPaint* gxBrush::GetPaint() {
  // A brush of kind none has no paint, whatever was cached before it became
  // none (a background brush reset to none must stop drawing).
  if (kind == GX_BRUSH_NONE) {
    changed = 0;
    return nullptr;
  }
  if (!changed) return m_paint;
  changed = 0;
  switch (kind) {
    case GX_BRUSH_SOLID:
      return MakeSolidPaint();
    case GX_BRUSH_LINEAR:
    case GX_BRUSH_SWEEP:
    case GX_BRUSH_RADIAL:
      return MakeGradientPaint();
    case GX_BRUSH_PATTERN:
      return MakePatternPaint();
    default:
      return nullptr;
  }
}

gxPaint* gxBrush::ResetPaint() {
  if (m_paint)
    m_paint->Reset();
  else
    m_paint = new (std::nothrow) gxPaint();
  return m_paint;
}

gxPaint* gxBrush::MakeSolidPaint() {
  if (!ResetPaint()) return nullptr;
  m_paint->color = colour.argb;
  return m_paint;
}

gxPaint* gxBrush::MakeGradientPaint() {
  if (!gradient) return nullptr;
  gxColorStopList stops;
  gradient->GetStops(&stops);
  const int32_t type = gradient->GetType(nullptr);
  const int32_t count = stops.Count();
  if (count < 2) return nullptr;
  if (!ResetPaint()) return nullptr;

  uint32_t* colours = static_cast<uint32_t*>(gx_Alloc(sizeof(uint32_t) * size_t(count)));
  gxFixed* positions = static_cast<gxFixed*>(gx_Alloc(sizeof(gxFixed) * size_t(count)));
  gxShader* shader = nullptr;
  if (colours && positions) {
    for (int32_t i = 0; i < count; ++i) {
      colours[i] = stops.At(i)->colour.argb;
      positions[i] = stops.At(i)->position;
    }
    const int tile = GradientTile(tileMode);
    if (type == GX_GRADIENT_LINEAR) {
      const auto* g = static_cast<const gxLinearGradientBrush*>(gradient);
      const gxPoint points[2] = {{g->start.x, g->start.y}, {g->end.x, g->end.y}};
      shader = gx_CreateLinearGradient(points, colours, positions, count, tile);
    } else if (type == GX_GRADIENT_RADIAL) {
      const auto* g = static_cast<const gxRadialGradientBrush*>(gradient);
      shader = gx_CreateRadialGradient(gxPoint{g->start.x, g->start.y}, g->radius1, colours, positions, count, tile);
    } else if (type == GX_GRADIENT_SWEEP) {
      const auto* g = static_cast<const gxSweepGradientBrush*>(gradient);
      shader = gx_CreateSweepGradient(g->centre.x, g->centre.y, colours, positions, count);
    }
  }
  m_paint->SetShader(shader);
  gx_SafeUnref(shader);
  gx_Free(colours);
  gx_Free(positions);
  return m_paint;
}

gxPaint* gxBrush::MakePatternPaint() {
  if (!ResetPaint()) return nullptr;
  gxRasterBitmap colourBits;
  gxRasterBitmap::SetFromImage(&pattern, &colourBits);
  const uint8_t tile = PatternTile(tileMode);
  gxShader* shader = gx_CreateBitmapShader(colourBits, tile, tile);
  uint8_t* mask = nullptr;
  if (shader && pattern.GetAlphaMask(&mask) == GX_OK && mask) {
    // The mask's alpha cuts the pattern: destination-in over the colours.
    gxRasterBitmap maskBits;
    maskBits.SetConfig(GX_CONFIG_A8, uint32_t(pattern.Width()), uint32_t(pattern.Height()), uint32_t(pattern.Width()));
    maskBits.SetPixels(mask);
    gxShader* maskShader = gx_CreateBitmapShader(maskBits, tile, tile);
    gxTransferMode* mode = gxTransferMode::Create(GX_MODE_DST_IN);
    gxShader* combined = nullptr;
    if (maskShader && mode) combined = new (std::nothrow) gxCombinedShader(shader, maskShader, mode);
    gx_SafeUnref(mode);
    gx_SafeUnref(maskShader);
    gx_SafeUnref(shader);
    shader = combined;
  }
  m_paint->SetShader(shader);
  gx_SafeUnref(shader);
  return m_paint;
}
