// The stand-in core's focus moved by keys: the links and form fields of a
// laid-out page (cvLayout) in document order, the step from one to the next
// that the up and down keys take within what the view shows, and the ring a
// focused one is drawn with. The view (cvView) keeps which one has the
// focus; these are plain functions of a layout. UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/mwWindowTables.h"
#include "framework/fwRect.h"
#include "standins/core/cvLayout.h"

// A link (its number, from 1, as FollowLink counts) or a form field (its
// element index) that takes the focus, with its box at scale 1: the union
// of its runs.
struct cvFocusTarget {
  int32_t link = 0;
  int32_t field = -1;
  fwRect box;

  bool Same(const cvFocusTarget& other) const { return link == other.link && field == other.field; }
  bool Empty() const { return link == 0 && field < 0; }
};

// The targets of a page in document order: every link that shows text, and
// every field that shows a box and is not disabled.
std::vector<cvFocusTarget> cv_FocusTargets(const cvPage& page, const cvLayout& layout);

// The box of a target in a layout (the union of its runs); false when the
// layout shows none of it.
bool cv_FocusBox(const cvLayout& layout, const cvFocusTarget& target, fwRect* box);

// The index of the target in `targets` the focus moves to from `current`
// (an index, or -1 for none) by one step forward or back, when it is in the
// view, the page's rows [top, bottom) at scale 1: the first target after
// the current one (back: the last before it) that is not wholly past the
// view's near edge, provided some of it is inside the view. A current
// target wholly outside the view counts as none. -1 when the step finds
// nothing in view (the page is scrolled instead).
int cv_StepFocus(const std::vector<cvFocusTarget>& targets, int current, bool forward, int32_t top, int32_t bottom);

// The ring around a focused box (at scale 1), drawn at `scale` into the
// canvas for the page rectangle `area` placed at (x, y), within it.
void cv_DrawFocusRing(ICanvas* canvas, const fwRect& box, float scale, const fwRect& area, int32_t x, int32_t y);

// The ring's colour and width.
constexpr mwColor kCvFocusColour = mw_Rgb(255, 128, 0);
constexpr int32_t kCvFocusWidth = 2;
