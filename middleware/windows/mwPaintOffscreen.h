// A window's off-screen buffer on the painting side: making, sharing and
// freezing it, the area of it still to be copied to the screen, copying
// that area or a part of the buffer, and shifting the buffer when the
// window scrolls. The window operations are mwWindow members (declared in
// mwWindow.h). Runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

// The part of a buffer still to be copied: x, y, width, height relative to
// the window's origin.
struct mwOffscreenArea {
  int32_t x, y, width, height;
  bool operator==(const mwOffscreenArea&) const = default;
};

// Grows the area by a rectangle (window positions): left and top are taken
// at 0 at least, and the old corner stays while the area is not empty.
mwOffscreenArea mw_OffscreenAreaAdd(const mwOffscreenArea& area, const fwRect& add);
// Cuts the area to a rectangle (window positions); a cut that leaves
// nothing gives a width or height of 0, never a negative one.
mwOffscreenArea mw_OffscreenAreaClip(const mwOffscreenArea& area, const fwRect& clip);
