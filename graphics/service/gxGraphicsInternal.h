// Inside the graphics context: the 16.16 conversions its units share
// (gxGraphics.cpp the state, clip stack, pixel reads and drawn bounds,
// gxGraphicsDraw.cpp the shape, text and bitmap draws). UI thread.
#pragma once

#include <cstdint>

#include "graphics/service/gxGraphics.h"

namespace gx_graphics {

constexpr gxFixed Fx(int32_t v) { return gxFixed(uint32_t(v) << 16); }

// A float times 65536 as 16.16, truncated toward zero and saturated.
gxFixed FloatToFixed(float v);

}  // namespace gx_graphics
