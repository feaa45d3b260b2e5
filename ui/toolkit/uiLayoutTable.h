// The built-in layout tables of the browser UI, read-only data for the layout
// manager: 926 rows {flags, left, top, right, bottom} (ids 0-462 for the
// 480x800 portrait screen, then the same ids for 800x480 landscape) and 130
// metrics (65 per orientation). Flags: 4 on the bottom edge, 8 reaching down
// to the bottom edge, 16 centred vertically.
#pragma once

#include <cstdint>

extern const int32_t ui_kLayoutRows[926][5];
extern const int32_t ui_kLayoutMetrics[130];
