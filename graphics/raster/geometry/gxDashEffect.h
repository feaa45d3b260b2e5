// The dash path effect: cuts every contour of a path into dashes by a list
// of on and off intervals started at a phase, optionally stretching the
// pattern to fit each contour's length whole. Reference counted and
// storable. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxPaintEffects.h"

class gxDashEffect : public gxPathEffect {
 public:
  // Copies the intervals (on, off, on, ...); the effect is unusable (it
  // leaves paths alone) when they sum to less than 1/65536, when one is
  // negative or when there is no memory for them.
  gxDashEffect(const gxFixed intervals[], int32_t count, gxFixed phase, bool fit = false);
  ~gxDashEffect() override;

  gxFactory GetFactory() const override { return &Create; }                         // 1
  bool Flatten(gxFlattenWriter& writer) const override;                              // 2
  bool Filter(gxPath* dst, const gxPath& src, gxFixed* width) override { return ReshapePath(dst, src, width); }  // 3
  // The dashes of `source` into `destination` (the width passes through).
  bool ReshapePath(gxPath* destination, const gxPath& source, gxFixed* width);

  // Count, first dash index, first dash length, sum, fit flag, intervals.
  static gxStorableObject* Create(gxFlattenReader& reader);

  int32_t Count() const { return m_count; }
  const gxFixed* Intervals() const { return m_intervals; }
  int32_t FirstDashIndex() const { return m_firstIndex; }
  gxFixed FirstDashLength() const { return m_firstLength; }
  gxFixed IntervalSum() const { return m_sum; }
  bool Fit() const { return m_fit != 0; }

 private:
  gxDashEffect() = default;

  gxFixed* m_intervals = nullptr;
  int32_t m_count = 0;
  gxFixed m_firstLength = -1;
  int32_t m_firstIndex = 0;
  gxFixed m_sum = 0;
  uint8_t m_fit = 0;
};
