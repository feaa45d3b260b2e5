// Decorated text: the eleven text effects (shadowed outline, hollow,
// engraved, rough, dotted, hatched ...) as stacked rasterizers of layer
// paints, and the effect objects their recipes make that no other unit has:
// the jitter path effect and the two lattice effects (dots, lines). The
// blur mask filter is gxMaskBlur's. Reference counted and storable. UI
// thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxLatticeEffect.h"
#include "graphics/raster/geometry/gxPaintEffects.h"

class gxPaint;
class gxPath;

enum gxTextEffectKind : int32_t {
  GX_TEXT_EFFECT_NONE = 0,
  GX_TEXT_EFFECT_FIRST = 1,  // 1-4: blurred shadow (blur styles 0-3) under an outline
  GX_TEXT_EFFECT_LAST = 11,
};

// The graphics context's effect record: only the kind is read; the recipe
// leaves the constants it used in the working fields (offsets and widths
// as 16.16, alpha values 0-255).
struct gxTextEffect {
  uintptr_t contextWord = 0;
  int32_t kind = GX_TEXT_EFFECT_NONE;
  gxFixed offset[2] = {0, 0};
  gxFixed width[2] = {0, 0};
  uint8_t alpha[2] = {0, 0};
};

// Sets the text paint's rasterizer to the stacked layers of the effect's
// kind: true for kinds 1-11. Any other kind, or a heap that refuses the
// rasterizer or a layer, leaves the paint without a rasterizer (the text is
// then drawn plainly) and answers false.
bool gx_SetTextEffect(gxTextEffect* effect, gxPaint* textPaint);
// The same for a kind alone (for holders that keep only the kind).
bool gx_SetTextEffect(int32_t kind, gxPaint* textPaint);

// Roughens contours: each is cut into about `segment`-long steps whose
// points move sideways by up to `deviation`, by a pseudo-random sequence
// seeded from the first contour's length, so the same path always gets the
// same outline.
class gxJitterPathEffect : public gxPathEffect {
 public:
  gxJitterPathEffect(gxFixed segment, gxFixed deviation) : m_segment(segment), m_deviation(deviation) {}

  gxFactory GetFactory() const override { return &Create; }  // 1
  bool Flatten(gxFlattenWriter& writer) const override;       // 2: segment, deviation
  bool Filter(gxPath* dst, const gxPath& src, gxFixed* width) override { return ReshapePath(dst, src, width); }  // 3
  // A negative width (a fill) closes every contour and needs three segments
  // of length where an open stroke needs two; shorter contours are copied.
  bool ReshapePath(gxPath* destination, const gxPath& source, gxFixed* width);

  static gxStorableObject* Create(gxFlattenReader& reader);
  gxFixed Segment() const { return m_segment; }
  gxFixed Deviation() const { return m_deviation; }

  // The generator: the seed of a contour length, one step, and the
  // displacement a state gives for a deviation.
  static uint32_t Seed(gxFixed length);
  static uint32_t Step(uint32_t state) { return state * 1664525u + 1013904223u; }
  static gxFixed Displacement(uint32_t state, gxFixed deviation) {
    return gx_FixedMul(deviation, int32_t(state) >> 15);
  }

 private:
  gxFixed m_segment;
  gxFixed m_deviation;
};

// A circle of the radius at every covered lattice cell's centre.
class gxLatticeDotEffect : public gxLatticeEffect {
 public:
  gxLatticeDotEffect(const gxMatrix& lattice, gxFixed radius) : gxLatticeEffect(lattice), m_radius(radius) {}

  gxFactory GetFactory() const override { return &Create; }  // 1
  bool Flatten(gxFlattenWriter& writer) const override;       // 2: the matrix, the radius
  void Next(const gxPoint& center, int u, int v, gxPath* destination) override;

  static gxStorableObject* Create(gxFlattenReader& reader);
  gxFixed Radius() const { return m_radius; }

 private:
  gxFixed m_radius;
};

// A line through the centres of every run of two or more covered cells of
// a lattice row; the result is stroked with the line width.
class gxLatticeLineEffect : public gxLatticeEffect {
 public:
  gxLatticeLineEffect(const gxMatrix& lattice, gxFixed width) : gxLatticeEffect(lattice), m_width(width) {}

  gxFactory GetFactory() const override { return &Create; }  // 1
  bool Flatten(gxFlattenWriter& writer) const override;       // 2: the matrix, the width
  // The lattice's cells, then the in/out width becomes the line width.
  bool Filter(gxPath* dst, const gxPath& src, gxFixed* width) override;
  void NextSpan(int u, int v, int count, gxPath* destination) override;

  static gxStorableObject* Create(gxFlattenReader& reader);
  gxFixed LineWidth() const { return m_width; }

 private:
  gxFixed m_width;
};
