// The font metrics of a typeface holder measured through a paint at text
// size 2000, for the font object's ascent and descent. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class gxTypefaceHolder;

// The integer metrics the font object keeps (the fields the measurement
// fills; rounded from 16.16).
struct gxFontMetricsRec {
  int32_t ascent;
  int32_t descent;
  int32_t leading;
};

// Fills ascent, descent and leading of `out` at text size 2000 (the second
// argument is not used): FW_PORT_OK, FW_PORT_FAIL for a null out.
fwResult gx_GetFontMetrics(gxTypefaceHolder* holder, int32_t ignored, gxFontMetricsRec* out);
