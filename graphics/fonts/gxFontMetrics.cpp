// Font metrics of a typeface holder at text size 2000.
#include "graphics/fonts/gxFontMetrics.h"

#include "framework/ids/fwResultCodes.h"
#include "graphics/fonts/gxTypefaceHolder.h"
#include "graphics/raster/draw/gxPaint.h"

namespace {
inline int32_t Round(gxFixed v) { return int32_t(int64_t(v) + 0x8000) >> 16; }
}  // namespace

fwResult gx_GetFontMetrics(gxTypefaceHolder* holder, int32_t, gxFontMetricsRec* out) {
  if (!out) return FW_PORT_FAIL;
  gxPaint paint;  // black, size 12, scale 1, miter 4, no effects
  paint.SetTypeface(holder ? holder->Typeface() : nullptr);
  paint.textSize = 0x7D00000;  // 2000.0
  gxFixed metrics[5];
  paint.GetFontMetrics(metrics);
  out->ascent = Round(metrics[1]);
  out->descent = Round(metrics[2]);
  out->leading = Round(metrics[4]);
  return FW_PORT_OK;
}
