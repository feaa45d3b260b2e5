// The window side of painting: invalidation, the request for a paint, the
// EV_PAINT path with its canvas, and the collection of the paint list and
// of covering windows that the event manager's paint cycle runs. The
// operations are mwWindow members (declared in mwWindow.h); this unit adds
// the one value it reads from the theme. Runs on the host's UI thread.
#pragma once

#include <cstdint>

// The scroll bars' background colour (theme group 7, word 0) with which a
// scroll-bar corner window is filled.
uint32_t mw_PaintCornerColor();
