// The stand-in core's focus moved by keys over a laid-out page.
#include "standins/core/cvKeyFocus.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a layout's runs into an ordered list of links and fields that take the focus, picks the
// one a key step moves to, and paints the ring around it. Boxes are unions of runs at scale 1, and
// only the drawing applies the view's scale. A step works on indexes into one target list, while
// cv_FocusBox finds a target in a layout by its link or field number.
void Grow(fwRect& box, const cvRun& run) {
  // A run without width or height counts as one pixel, so an empty box below can only mean that no
  // run was added yet.
  const fwRect r(run.x, run.y, run.x + std::max(run.width, 1), run.y + std::max(run.height, 1));
  if (box.right <= box.left) {
    box = r;
    return;
  }
  box.left = std::min(box.left, r.left);
  box.top = std::min(box.top, r.top);
  box.right = std::max(box.right, r.right);
  box.bottom = std::max(box.bottom, r.bottom);
}

}  // namespace

std::vector<cvFocusTarget> cv_FocusTargets(const cvPage& page, const cvLayout& layout) {
  std::vector<cvFocusTarget> targets;
  // The runs are in document order: a target takes its place at its first
  // run, and its later runs (a link over two lines) widen its box.
  for (const cvRun& run : layout.runs) {
    cvFocusTarget t;
    if (run.field > 0 && size_t(run.field) <= page.elements.size()) {
      const cvElement& e = page.elements[size_t(run.field) - 1];
      // A field skipped here is not offered as a link either, even when it stands inside one.
      if (e.Find("disabled") || cv_FieldKind(e) == CV_FIELD_HIDDEN) continue;
      t.field = run.field - 1;
    } else if (run.field == 0 && run.link > 0) {
      t.link = run.link;
    } else {
      continue;
    }
    auto it = std::find_if(targets.begin(), targets.end(), [&](const cvFocusTarget& o) { return o.Same(t); });
    if (it == targets.end()) {
      Grow(t.box, run);
      targets.push_back(t);
    } else {
      Grow(it->box, run);
    }
  }
  return targets;
}

bool cv_FocusBox(const cvLayout& layout, const cvFocusTarget& target, fwRect* box) {
  if (target.Empty() || !box) return false;
  fwRect found;
  for (const cvRun& run : layout.runs) {
    // A field inside a link does not widen the link's box, the same split cv_FocusTargets makes.
    if (target.field >= 0 ? run.field == target.field + 1 : (run.field == 0 && run.link == target.link))
      Grow(found, run);
  }
  if (found.right <= found.left) return false;
  *box = found;
  return true;
}

int cv_StepFocus(const std::vector<cvFocusTarget>& targets, int current, bool forward, int32_t top, int32_t bottom) {
  const int count = int(targets.size());
  const auto inView = [&](const cvFocusTarget& t) { return t.box.bottom > top && t.box.top < bottom; };
  // With -1 the loops below start at the first target going forward and at the last going back.
  if (current < 0 || current >= count || !inView(targets[size_t(current)])) current = -1;
  if (forward) {
    for (int i = current + 1; i < count; ++i) {
      const cvFocusTarget& t = targets[size_t(i)];
      if (t.box.bottom <= top) continue;  // wholly above the view
      // The first target not wholly above decides: if it lies below the view, later ones are not
      // tried.
      return t.box.top < bottom ? i : -1;
    }
  } else {
    for (int i = current < 0 ? count - 1 : current - 1; i >= 0; --i) {
      const cvFocusTarget& t = targets[size_t(i)];
      if (t.box.top >= bottom) continue;  // wholly below the view
      return t.box.bottom > top ? i : -1;
    }
  }
  return -1;
}

void cv_DrawFocusRing(ICanvas* canvas, const fwRect& box, float scale, const fwRect& area, int32_t x, int32_t y) {
  if (!canvas || area.right <= area.left || area.bottom <= area.top) return;
  const fwRect dest(x, y, x + (area.right - area.left), y + (area.bottom - area.top));
  // The box at the scale, in the canvas, the ring just outside it.
  const int32_t w = kCvFocusWidth;
  // Rounding goes outward so the ring never cuts into the box: edges 11 and 21 at scale 1.5 become
  // 16 and 32, then 14 and 34 with the width of 2.
  const fwRect outer(int32_t(std::floor(box.left * double(scale))) - area.left + x - w,
                     int32_t(std::floor(box.top * double(scale))) - area.top + y - w,
                     int32_t(std::ceil(box.right * double(scale))) - area.left + x + w,
                     int32_t(std::ceil(box.bottom * double(scale))) - area.top + y + w);
  if (outer.right <= dest.left || outer.left >= dest.right || outer.bottom <= dest.top || outer.top >= dest.bottom)
    return;
  if (fw_Failed(canvas->SetClipRect(&dest))) return;
  const mwColor colour = kCvFocusColour;
  mwColor old = 0;
  canvas->SetBrushColor(&colour, &old);
  // The side bars stop at the top and bottom bars, so no corner is filled twice.
  const fwRect edges[] = {
      fwRect(outer.left, outer.top, outer.right, outer.top + w),
      fwRect(outer.left, outer.bottom - w, outer.right, outer.bottom),
      fwRect(outer.left, outer.top + w, outer.left + w, outer.bottom - w),
      fwRect(outer.right - w, outer.top + w, outer.right, outer.bottom - w),
  };
  for (const fwRect& edge : edges) canvas->FillRect(&edge);
  canvas->SetBrushColor(&old, nullptr);
  canvas->ResetClipRect();
}
