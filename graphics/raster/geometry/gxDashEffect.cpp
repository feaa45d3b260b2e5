// Dash path effect. UI thread.
#include "graphics/raster/geometry/gxDashEffect.h"

#include <new>

#include "graphics/raster/geometry/gxContourLength.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"

namespace {
// More intervals than this for one contour make the pattern too fine to
// draw: the effect then leaves the path alone rather than spin.
constexpr int64_t kMaxIntervalsPerContour = 1 << 20;
}  // namespace

gxDashEffect::gxDashEffect(const gxFixed intervals[], int32_t count, gxFixed phase, bool fit) : m_fit(fit ? 1 : 0) {
  if (!intervals || count <= 0) return;
  m_intervals = static_cast<gxFixed*>(gx_Alloc(size_t(count) * sizeof(gxFixed)));
  if (!m_intervals) return;
  m_count = count;
  int64_t sum = 0;
  bool negative = false;
  for (int32_t i = 0; i < count; ++i) {
    m_intervals[i] = intervals[i];
    sum += intervals[i];
    negative = negative || intervals[i] < 0;
  }
  if (negative || sum > GX_FIXED_MAX) return;  // unusable: the walk below would leave the list
  m_sum = gxFixed(sum);
  if (m_sum < 1) return;
  if (phase < 0) {
    gxFixed p = gxFixed(0u - uint32_t(phase));
    if (p < 0 || p > m_sum) p = gx_FixedMod(p < 0 ? GX_FIXED_MAX : p, m_sum);
    phase = m_sum - p;
  } else if (phase >= m_sum) {
    phase = gx_FixedMod(phase, m_sum);
  }
  int32_t i = 0;
  while (i < count - 1 && phase > m_intervals[i]) {
    phase -= m_intervals[i];
    ++i;
  }
  m_firstIndex = i;
  m_firstLength = m_intervals[i] - phase;
}

gxDashEffect::~gxDashEffect() { gx_Free(m_intervals); }

bool gxDashEffect::ReshapePath(gxPath* destination, const gxPath& source, gxFixed* width) {
  if (!destination || (width && *width < 0) || m_firstLength < 0) return false;
  gxContourLength measure(source, false);
  while (measure.BuildNext()) {
    const gxFixed length = measure.Length();
    // Positions along the pattern are scaled by length / span: with the fit
    // flag the span is the pattern repeated floor(length / sum) times (or
    // once, shrunk, when the contour is shorter than it), so the last
    // repeat ends exactly at the contour's end.
    int64_t span = 1;
    int64_t scaled = 1;
    if (m_fit) {
      span = m_sum < length ? int64_t(m_sum) * (length / m_sum) : m_sum;
      scaled = length;
    }
    auto at = [span, scaled](int64_t unscaled) { return unscaled * scaled / span; };
    const int64_t cycle = at(m_sum);
    if (cycle <= 0 || (length / cycle + 1) * m_count > kMaxIntervalsPerContour) {
      destination->Reset();
      return false;
    }
    int32_t i = m_firstIndex;
    int64_t from = 0;                // the interval's start, unscaled
    int64_t to = m_firstLength;      // and its end
    bool skipFirst = measure.IsClosed();
    bool added = false;
    while (at(from) < length) {
      added = false;
      const int64_t start = at(from), stop = at(to);
      if ((i & 1) == 0 && stop > start && !skipFirst) {
        measure.CopyPart(gxFixed(start), gxFixed(stop < length ? stop : length), destination, true);
        added = true;
      }
      skipFirst = false;
      i = (i + 1) % m_count;
      from = to;
      to += m_intervals[i];
    }
    // A closed contour's first dash was left out above: it runs on from the
    // last one when that one was drawn.
    if (measure.IsClosed() && (m_firstIndex & 1) == 0 && m_firstLength > 0)
      measure.CopyPart(0, gxFixed(at(m_firstLength)), destination, !added);
  }
  return true;
}

bool gxDashEffect::Flatten(gxFlattenWriter& writer) const {
  bool ok = writer.Write32(uint32_t(m_count)) && writer.Write32(uint32_t(m_firstIndex)) &&
            writer.Write32(uint32_t(m_firstLength)) && writer.Write32(uint32_t(m_sum)) && writer.Write32(m_fit ? 1 : 0);
  for (int32_t i = 0; ok && i < m_count; ++i) ok = writer.Write32(uint32_t(m_intervals[i]));
  return ok;
}

gxStorableObject* gxDashEffect::Create(gxFlattenReader& reader) {
  const int32_t count = reader.ReadS32();
  const int32_t firstIndex = reader.ReadS32();
  const gxFixed firstLength = reader.ReadS32();
  const gxFixed sum = reader.ReadS32();
  const uint32_t fit = reader.ReadU32();
  if (reader.Failed() || count < 0 || size_t(count) > reader.Remaining() / 4) return nullptr;
  gxDashEffect* effect = new (std::nothrow) gxDashEffect();
  if (!effect) return nullptr;
  if (count > 0) {
    effect->m_intervals = static_cast<gxFixed*>(gx_Alloc(size_t(count) * sizeof(gxFixed)));
    if (!effect->m_intervals) {
      effect->Unref();
      return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) effect->m_intervals[i] = reader.ReadS32();
  }
  effect->m_count = count;
  effect->m_sum = sum;
  effect->m_fit = fit ? 1 : 0;
  // Fields that do not describe a walk within the list leave the effect
  // unusable.
  const bool usable = count > 0 && firstIndex >= 0 && firstIndex < count && firstLength >= 0 && sum >= 1;
  effect->m_firstIndex = usable ? firstIndex : 0;
  effect->m_firstLength = usable ? firstLength : -1;
  return effect;
}
