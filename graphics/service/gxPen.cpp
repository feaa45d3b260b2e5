// Pens and their stroking paints: cap and join mapping, widths, and the
// dash effect of the dash styles. UI thread.
#include "graphics/service/gxPen.h"

#include <new>

#include "graphics/raster/geometry/gxDashEffect.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"

namespace {

// Any value other than 1 or 2, negative ones included, becomes a butt cap; MapJoin falls back to
// miter in the same way.
int MapCap(int32_t cap) {
  if (cap == 1) return GX_CAP_SQUARE;
  if (cap == 2) return GX_CAP_ROUND;
  return GX_CAP_BUTT;
}

int MapJoin(int32_t join) {
  if (join == 1) return GX_JOIN_BEVEL;
  if (join == 2) return GX_JOIN_ROUND;
  return GX_JOIN_MITER;
}

// n × w in 16.16, saturated instead of wrapping.
gxFixed Times(int n, gxFixed w) {
  // The product is formed in 64 bits so it can be tested before narrowing: 4 times 1.5 (98304) is
  // 393216, or 6.0, while 4 times 8192.0 would be 2^31 and is held at INT32_MAX.
  const int64_t v = int64_t(n) * w;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : gxFixed(v);
}

}  // namespace

gxPen::gxPen() = default;

gxPen::~gxPen() {
  delete m_paint;
  m_dashes.Free();
}

uint32_t gxPen::Assign(const gxPen& other) {
  // Without this test, self-assignment would free the dash list before copying it.
  if (&other == this) return GX_OK;
  style = other.style;
  cap = other.cap;
  join = other.join;
  width = other.width;
  miterLimit = other.miterLimit;
  brush.Assign(other.brush);
  dashPhase = other.dashPhase;
  m_dashes.Free();
  uint32_t result = GX_OK;
  for (uint32_t i = 0; i < other.m_dashes.GetCount(); ++i) {
    // A failed add does not stop the copy; the other fields and dashes still arrive, and the
    // result reports the loss.
    if (!m_dashes.Add(other.m_dashes.GetAt(i))) result = GX_FAIL;
  }
  changed = 1;
  return result;
}

bool gxPen::AddDash(const gxDashEntry* entry) {
  // The pointer itself is stored, not a copy, and Assign passes it on, so the entry must outlive
  // every pen holding it.
  if (!entry || !m_dashes.Add(reinterpret_cast<fwWord>(entry))) return false;
  changed = 1;
  return true;
}

// Writes only the returned number of entries. Dash-dot at width 2.0 returns 4 with 8.0, 4.0, 2.0,
// 4.0; styles outside the table return 0 and leave out unwritten.
int gxPen::DashIntervals(int32_t style, gxFixed w, gxFixed out[6]) {
  static const int8_t kPatterns[4][6] = {
      {4, 2, 0, 0, 0, 0},  // 2 dash
      {1, 2, 0, 0, 0, 0},  // 3 dot
      {4, 2, 1, 2, 0, 0},  // 4 dash-dot
      {4, 2, 1, 2, 1, 2},  // 5 dash-dot-dot
  };
  static const int kCounts[4] = {2, 2, 4, 6};
  if (style < GX_PEN_DASH || style > GX_PEN_DASH_DOT_DOT) return 0;
  const int k = style - GX_PEN_DASH;
  for (int i = 0; i < kCounts[k]; ++i) out[i] = Times(kPatterns[k][i], w);
  return kCounts[k];
}

// The pen owns the returned paint and reuses it until changed is set; a field altered without
// setting it has no effect here.
gxPaint* gxPen::GetPaint() {
  // No pen has no paint, whatever was cached before.
  if (style == GX_PEN_NONE || style == GX_PEN_NULL) {
    changed = 0;
    return nullptr;
  }
  if (!changed) return m_paint;
  changed = 0;
  if (m_paint)
    m_paint->Reset();
  else if (!(m_paint = new (std::nothrow) gxPaint()))
    return nullptr;
  // Replaces the whole paint, so it must precede the stroke settings below.
  if (const gxPaint* brushPaint = brush.GetPaint()) *m_paint = *brushPaint;

  m_paint->SetStyle(GX_STYLE_STROKE);
  m_paint->SetStrokeCap(MapCap(cap));
  m_paint->SetStrokeJoin(MapJoin(join));
  // A negative miter limit or width keeps the value already in the paint.
  if (miterLimit >= 0) m_paint->miterLimit = miterLimit;
  if (width >= 0) m_paint->strokeWidth = width;

  gxDashEffect* effect = nullptr;
  if (style == GX_PEN_CUSTOM) {
    const int32_t count = DashCount();
    // Fewer than two entries leave the stroke solid.
    if (count >= 2) {
      gxFixed* intervals = static_cast<gxFixed*>(gx_Alloc(sizeof(gxFixed) * size_t(count)));
      if (intervals) {
        for (int32_t i = 0; i < count; ++i) intervals[i] = Dash(i)->interval;
        effect = new (std::nothrow) gxDashEffect(intervals, count, dashPhase);
        gx_Free(intervals);
      }
    }
  } else {
    gxFixed intervals[6];
    const int count = DashIntervals(style, width, intervals);
    if (count > 0) effect = new (std::nothrow) gxDashEffect(intervals, count, 0);
  }
  // The paint of a solid pen carries no path effect (Reset cleared any).
  m_paint->SetPathEffect(effect);
  // Gives up this function's own reference; effect is null for a solid pen.
  gx_SafeUnref(effect);
  return m_paint;
}
