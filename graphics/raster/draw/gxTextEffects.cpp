// Text effects and their effect objects. UI thread.
#include "graphics/raster/draw/gxTextEffects.h"

#include <bit>
#include <new>

#include "graphics/raster/geometry/gxContourLength.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/scan/gxStackedRasterizer.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

// Decorated text is made by stacking several drawings of the same glyphs. gx_SetTextEffect checks
// the kind, lets RunRecipe change one working paint step by step and add layers along the way,
// then hangs the finished gxStackedRasterizer on the text paint. The path effects some recipes use
// are here too: jitter resamples contours with pseudo-random sideways shifts, and the lattices
// place dots or lines on a transformed grid. Their Flatten and Create methods must agree on the
// field order.
constexpr gxFixed U = GX_FIXED_ONE;

// More steps than this on one contour would only come from a segment
// length far below a pixel: such a contour is copied as it is.
constexpr int64_t kMaxJitterSteps = 1 << 16;

// How many times the contour measure's BuildNext walks on for the path: a
// contour begins at a move (or, after a close, at the next segment) and
// ends before a move or after a close.
int32_t CountContours(const gxPath& path) {
  const uint8_t* verbs = path.Verbs();
  const int32_t count = path.VerbCount();
  int32_t contours = 0;
  // Every pass takes at least one verb, so the loop ends. Move, line, close, line, move, line
  // gives 3: the line after the close starts a contour of its own.
  for (int32_t i = 0; i < count;) {
    ++contours;
    if (verbs[i] == GX_VERB_MOVE) ++i;
    while (i < count && verbs[i] != GX_VERB_MOVE) {
      if (verbs[i++] == GX_VERB_CLOSE) break;
    }
  }
  return contours;
}

// The contour's point at `distance` moved sideways (along the tangent's
// normal) by the generator's next value.
gxPoint Displaced(gxContourLength& measure, gxFixed distance, uint32_t* state, gxFixed deviation) {
  gxPoint position = {0, 0}, tangent = {0, 0};
  measure.PointAndTangentAt(distance, &position, &tangent);
  *state = gxJitterPathEffect::Step(*state);
  gxPoint normal;
  // Turning the tangent (x, y) into (y, -x) gives the normal: (1, 0) becomes (0, -1). Unsigned
  // arithmetic wraps where signed overflow would be undefined. If no vector can be made, the point
  // stays on the contour, though the generator has already moved on.
  if (gx_SetVectorLength(&normal, tangent.y, int32_t(0u - uint32_t(tangent.x)),
                         gxJitterPathEffect::Displacement(*state, deviation))) {
    position.x = int32_t(uint32_t(position.x) + uint32_t(normal.x));
    position.y = int32_t(uint32_t(position.y) + uint32_t(normal.y));
  }
  return position;
}

// The nearest whole number, halves going up: 2.5 gives 3 and -2.5 gives -2. The 64-bit sum cannot
// overflow near the top of the range.
gxFixed Round(gxFixed v) { return gxFixed((int64_t(v) + GX_FIXED_HALF) >> 16); }

}  // namespace

// ------------------------------------------------------------ jitter

uint32_t gxJitterPathEffect::Seed(gxFixed length) {
  // Depends on the length alone, so the same path is jittered alike on each draw. A rounded length
  // of 100 (0x64) gives 0x64 xor 0x640000, which is 0x640064.
  const uint32_t r = uint32_t(Round(length));
  const uint32_t low = uint32_t(int32_t(int16_t(uint16_t(r))));
  return r ^ std::rotr(low, 16);
}

bool gxJitterPathEffect::ReshapePath(gxPath* destination, const gxPath& source, gxFixed* width) {
  if (!destination) return false;
  const bool fill = width && *width < 0;
  gxContourLength measure(source, fill);
  const int32_t contours = CountContours(source);
  // A negative width is taken as a fill, which must hold at least three segments; otherwise two
  // are enough.
  const int64_t shortest = int64_t(m_segment) * (fill ? 3 : 2);
  uint32_t state = 0;
  bool seeded = false;
  for (int32_t c = 0; c < contours; ++c) {
    if (!measure.BuildNext()) continue;  // a contour of length 0 draws nothing
    const gxFixed length = measure.Length();
    // Only the first contour with a length seeds the generator; later ones go on from its state
    // instead of restarting.
    if (!seeded) {
      state = Seed(length);
      seeded = true;
    }
    // Length over segment, rounded to whole steps: 10.0 with a segment of 4.0 is 2.5 and gives 3
    // steps of about 3.33. As a fill that contour is copied instead, because 3 times 4.0 exceeds
    // 10.0. Testing the segment first avoids a division by zero.
    const int64_t steps = m_segment > 0 ? (int64_t(gx_DivBits(length, m_segment, 16)) + GX_FIXED_HALF) >> 16 : 0;
    if (m_segment <= 0 || shortest > length || steps < 1 || steps > kMaxJitterSteps) {
      measure.CopyPart(0, length, destination, true);
      continue;
    }
    const int32_t n = int32_t(steps);
    const gxFixed d = length / n;
    const bool closed = measure.IsClosed();
    // A closed contour starts half a step in and gets n points, with Close drawing the last edge;
    // for 10.0 in 3 steps they lie near 1.67, 5.0 and 8.33. An open one starts at 0 and gets n + 1
    // points, reaching the end up to rounding.
    gxFixed distance = closed ? d / 2 : 0;
    gxPoint p = Displaced(measure, distance, &state, m_deviation);
    destination->MoveTo(p.x, p.y);
    for (int32_t i = closed ? 1 : 0; i < n; ++i) {
      distance += d;
      p = Displaced(measure, distance, &state, m_deviation);
      destination->LineTo(p.x, p.y);
    }
    if (closed) destination->Close();
  }
  return true;
}

bool gxJitterPathEffect::Flatten(gxFlattenWriter& writer) const {
  return writer.Write32(uint32_t(m_segment)) && writer.Write32(uint32_t(m_deviation));
}

gxStorableObject* gxJitterPathEffect::Create(gxFlattenReader& reader) {
  const gxFixed segment = reader.ReadS32();
  const gxFixed deviation = reader.ReadS32();
  if (reader.Failed()) return nullptr;
  return new (std::nothrow) gxJitterPathEffect(segment, deviation);
}

// ------------------------------------------------------------ lattices

void gxLatticeDotEffect::Next(const gxPoint& center, int, int, gxPath* destination) {
  if (m_radius <= 0) return;
  destination->AddOval(gxRect{center.x - m_radius, center.y - m_radius, center.x + m_radius, center.y + m_radius});
}

bool gxLatticeDotEffect::Flatten(gxFlattenWriter& writer) const {
  return gxLatticeEffect::Flatten(writer) && writer.Write32(uint32_t(m_radius));
}

namespace {

// A lattice effect of the flattened matrix (its inverse computed) and word.
template <class Effect>
gxStorableObject* ReadLatticeWithWord(gxFlattenReader& reader) {
  // Reads in the order the Flatten methods write: the base class's part first, then the derived
  // class's single word.
  gxMatrix m;
  m.Unflatten(&reader);
  const gxFixed word = reader.ReadS32();
  if (reader.Failed()) return nullptr;
  return new (std::nothrow) Effect(m, word);
}

}  // namespace

gxStorableObject* gxLatticeDotEffect::Create(gxFlattenReader& reader) {
  return ReadLatticeWithWord<gxLatticeDotEffect>(reader);
}

void gxLatticeLineEffect::NextSpan(int u, int v, int count, gxPath* destination) {
  if (count <= 1) return;
  // For u 2, v 5 and count 3 the line runs from (2.5, 5.5) to (5.5, 5.5) on the lattice before
  // mapping. The shift leaves the low 16 bits zero, so or-ing in the half adds 0.5, for negative
  // cells as well.
  const gxFixed y = gxFixed(uint32_t(v) << 16) | GX_FIXED_HALF;
  gxPoint points[2] = {{gxFixed(uint32_t(u) << 16) | GX_FIXED_HALF, y},
                       {gxFixed(uint32_t(u + count) << 16) | GX_FIXED_HALF, y}};
  Matrix().MapPoints(points, points, 2);
  destination->MoveTo(points[0].x, points[0].y);
  destination->LineTo(points[1].x, points[1].y);
}

bool gxLatticeLineEffect::Filter(gxPath* dst, const gxPath& src, gxFixed* width) {
  if (!ReshapePath(dst, src, width)) return false;
  // Written only after ReshapePath has seen the caller's width, which it replaces even when the
  // path came in as a fill.
  if (width) *width = m_width;
  return true;
}

bool gxLatticeLineEffect::Flatten(gxFlattenWriter& writer) const {
  return gxLatticeEffect::Flatten(writer) && writer.Write32(uint32_t(m_width));
}

gxStorableObject* gxLatticeLineEffect::Create(gxFlattenReader& reader) {
  return ReadLatticeWithWord<gxLatticeLineEffect>(reader);
}

// ------------------------------------------------------------ recipes

namespace {

// The layer paint and the rasterizer a recipe fills; `ok` falls when a
// layer cannot be added.
struct Recipe {
  gxPaint paint;
  gxStackedRasterizer* layers;
  gxTextEffect* record;
  bool ok = true;

  // AddLayer comes first in the expression, so later layers are still tried after a failure while
  // ok stays false.
  void Layer(gxFixed dx, gxFixed dy) { ok = layers->AddLayer(paint, dx, dy) && ok; }
  void Alpha(int slot, uint8_t a) {
    // Replaces the top byte and keeps the colour: 34 turns 0xff000000 into 0x22000000.
    paint.color = (paint.color & 0x00ffffff) | (uint32_t(a) << 24);
    record->alpha[slot] = a;
  }
  void Stroke(int slot, int style, gxFixed width) {
    paint.SetStyle(style);
    paint.strokeWidth = width;
    record->width[slot] = width;
  }
  // Each object made here goes to the paint, which keeps its own reference;
  // one the heap refused leaves the slot empty.
  void Mode(int mode) {
    gxTransferMode* m = gxTransferMode::Create(mode);
    paint.SetTransferMode(m);
    gx_SafeUnref(m);
  }
  void PathEffect(gxPathEffect* effect) {
    paint.SetPathEffect(effect);
    gx_SafeUnref(effect);
  }
  void MaskFilter(gxMaskFilter* filter) {
    paint.SetMaskFilter(filter);
    gx_SafeUnref(filter);
  }
};

// scale (sx, sy), then the skew of a third.
gxMatrix SkewedLattice(gxFixed sx, gxFixed sy) {
  gxMatrix m;
  m.SetScale(sx, sy);
  m.PostSkewThird();
  return m;
}

void RunRecipe(int32_t kind, Recipe& r) {
  switch (kind) {
    // The paint carries over between layers, so the blur must come off before the outline. These
    // kinds differ only in the blur's second argument, 0 to 3. SRC makes the last fill replace
    // what lies beneath it instead of blending.
    case 1:
    case 2:
    case 3:
    case 4:
      r.MaskFilter(new (std::nothrow) gxBlurMaskFilter(3 * U, kind - 1));
      r.record->offset[0] = 3 * U;
      r.Layer(3 * U, 3 * U);
      r.MaskFilter(nullptr);
      r.Stroke(0, GX_STYLE_STROKE, 2 * U);
      r.Layer(0, 0);
      r.Alpha(0, 34);
      r.paint.SetStyle(GX_STYLE_FILL);
      r.Mode(GX_MODE_SRC);
      r.Layer(0, 0);
      break;
    // The first layer reaches 1.0 beyond the edge and the clearing stroke 0.5 to either side, so a
    // rim 0.5 wide stays around the glyph body.
    case 5:
      r.Stroke(0, GX_STYLE_STROKE_AND_FILL, 2 * U);
      r.Layer(0, 0);
      r.Stroke(1, GX_STYLE_STROKE, U);
      r.Mode(GX_MODE_CLEAR);
      r.Layer(0, 0);
      break;
    case 6:
      r.Stroke(0, GX_STYLE_STROKE, U);
      r.Layer(0, 0);
      r.Alpha(0, 32);
      r.paint.SetStyle(GX_STYLE_FILL);
      r.Mode(GX_MODE_SRC);
      r.Layer(0, 0);
      break;
    // A faint shadow, a cut-out at half its offset, then the glyph itself. Alpha returns to 255
    // first, or the glyph would be faint too.
    case 7:
      r.Alpha(0, 96);
      r.record->offset[0] = 3 * U;
      r.Layer(3 * U, 3 * U);
      r.Alpha(1, 255);
      r.Mode(GX_MODE_CLEAR);
      r.record->offset[1] = 3 * U / 2;
      r.Layer(3 * U / 2, 3 * U / 2);
      r.paint.SetTransferMode(nullptr);
      r.Layer(0, 0);
      break;
    // SRC_OUT keeps the jittered shape where the plain glyph has not painted and erases the glyph
    // where the two meet, leaving ragged pieces along the edge.
    case 8:
      r.Layer(0, 0);
      r.PathEffect(new (std::nothrow) gxJitterPathEffect(4 * U, 3 * U));
      r.Mode(GX_MODE_SRC_OUT);
      r.Layer(0, 0);
      break;
    case 9:
      r.PathEffect(new (std::nothrow) gxLatticeDotEffect(SkewedLattice(2 * U, 2 * U), 2 * U));
      r.Layer(0, 0);
      break;
    case 10:
      r.Layer(0, 0);
      r.PathEffect(new (std::nothrow) gxLatticeDotEffect(SkewedLattice(6 * U, 6 * U), 2 * U));
      r.Mode(GX_MODE_CLEAR);
      r.Layer(0, 0);
      // The dots and the clearing mode must come off, or the outline below would erase instead of
      // draw.
      r.paint.SetPathEffect(nullptr);
      r.paint.SetTransferMode(nullptr);
      r.Stroke(0, GX_STYLE_STROKE, U);
      r.Layer(0, 0);
      break;
    case 11: {
      r.Layer(0, 0);
      gxMatrix scale;
      scale.SetScale(U, 3 * U);
      gxFixed cosine = 0;
      const gxFixed sine = gx_FixedSinCos(gx_FractMul(30 * U, GX_FRACT_DEGREES_TO_RADIANS), &cosine);
      gxMatrix rotation;
      rotation.SetRotationSinCos(sine, cosine, 0, 0);
      gxMatrix lattice;
      gxMatrix::SetProduct(&lattice, rotation, scale);
      r.PathEffect(new (std::nothrow) gxLatticeLineEffect(lattice, 2 * U));
      r.Mode(GX_MODE_CLEAR);
      r.Layer(0, 0);
      r.paint.SetPathEffect(nullptr);
      r.paint.SetTransferMode(nullptr);
      r.Stroke(0, GX_STYLE_STROKE, U);
      r.Layer(0, 0);
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool gx_SetTextEffect(gxTextEffect* effect, gxPaint* textPaint) {
  if (!textPaint) return false;
  // Removed before the checks, so a null effect or a kind out of range still clears an earlier
  // effect, although the result is false.
  textPaint->SetRasterizer(nullptr);
  if (!effect || effect->kind < GX_TEXT_EFFECT_FIRST || effect->kind > GX_TEXT_EFFECT_LAST) return false;
  gxStackedRasterizer* layers = new (std::nothrow) gxStackedRasterizer();
  if (!layers) return false;
  Recipe recipe{gxPaint(), layers, effect};
  recipe.paint.SetAntiAlias(true);
  RunRecipe(effect->kind, recipe);
  // A stack missing a layer is not attached. The Unref then gives up the creator's reference,
  // leaving an attached stack to the paint.
  if (recipe.ok) textPaint->SetRasterizer(layers);
  layers->Unref();
  return recipe.ok;
}

bool gx_SetTextEffect(int32_t kind, gxPaint* textPaint) {
  // The values the recipe records land in this temporary and are dropped.
  gxTextEffect effect;
  effect.kind = kind;
  return gx_SetTextEffect(&effect, textPaint);
}
