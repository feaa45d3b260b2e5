// The geometry of HTML 4.01 framesets: a frameset's rows and cols lists of
// lengths, the pixels each length gets, and the frameset that stands in the
// place of a page's body. Pure functions of the page model (cvPage); used by
// the panes of frameset pages (cvFrames.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standins/core/cvPage.h"

// One length of a frameset's rows or cols: pixels ("120"), a percentage of
// the frameset ("25%") or a share of what is left ("2*", "*" is "1*").
struct cvFrameLength {
  enum Kind : uint8_t { kPixels, kPercent, kShare };
  Kind kind = kShare;
  double value = 1.0;
};
// The lengths of a rows or cols list (comma separated); an empty list is one
// length of 100%, an entry that is no length a share of 1.
std::vector<cvFrameLength> cv_ParseFrameLengths(const std::string& list);
// The sizes in pixels of a list's lengths in `total` pixels, summing to
// `total`: pixels and percentages first (cut in proportion when they do not
// fit), the rest shared among the shares by their weights; without shares,
// what is left goes to every length in proportion to its size.
std::vector<int32_t> cv_FrameSizes(const std::string& list, int32_t total);

// The FRAMESET that stands in the place of the page's body, or -1.
int cv_FramesetOf(const cvPage& page);
