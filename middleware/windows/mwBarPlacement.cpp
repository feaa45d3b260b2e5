/*
 * Builds look records from plain words and turns their placement codes into bar positions. The
 * constructor derives the overlay byte from the kind once, so the words must be complete when they
 * are passed in. PlaceBars works on copies of the ordinary rectangles and changes just the sides
 * that a code asks for, with the bar's arrow length as its thickness.
 */
#include "middleware/windows/mwBarPlacement.h"

#include <cstring>
#include <new>

#include "middleware/windows/mwScrollBar.h"

mwScrollLook::mwScrollLook(const uint32_t* words) {
  if (words) std::memcpy(m_words, words, sizeof m_words);
  else std::memset(m_words, 0, sizeof m_words);
  m_overlay = Kind() > 2 ? 1 : 0;
  m_valid = 1;
}

mwScrollLook* mwScrollLook::NewBarDefault() {
  uint32_t words[kScrollLookWords] = {};
  static constexpr uint32_t kSet[MW_LOOK_SET_WORDS] = {0x000000, 0x000000, 0x000000, 0xffb27b,
                                                       0xc65900, 0xeeeeee, 0xeeeeee};
  // The same colours go into all three sets; the kind, placement and theme words keep the zeros
  // from the initialiser.
  for (int set = 0; set < 3; ++set) {
    std::memcpy(words + MW_LOOK_SET0 + MW_LOOK_SET_WORDS * set, kSet, sizeof kSet);
  }
  return new (std::nothrow) mwScrollLook(words);
}

namespace {

void MoveBar(mwScrollBar* bar, int32_t x, int32_t y, int32_t width, int32_t height) {
  bar->MoveWindow(x, y, width, height, 1);
}

void MoveBar(mwScrollBar* bar, const fwRect& r) { MoveBar(bar, r.left, r.top, r.Width(), r.Height()); }

}  // namespace

void mwScrollLook::PlaceBars(const fwRect& window, mwScrollBar* vbar, mwScrollBar* hbar, const fwRect& v,
                             const fwRect& h) const {
  const int32_t width = window.Width();
  const int32_t height = window.Height();
  const uint32_t kind = Kind();
  const uint32_t vplace = m_words[MW_LOOK_VPLACE];
  const uint32_t hplace = m_words[MW_LOOK_HPLACE];
  if (kind >= 3 && kind <= 6) {
    if (hbar) {
      fwRect r = h;
      const int32_t a = hbar->ArrowLength();
      // Where the vertical bar sits decides which end of the horizontal bar
      // gives way to it. A vertical placement outside 0-2 counts as 0.
      static constexpr int kAdjust[3] = {2, 0, 1};
      const int adjust = kAdjust[vplace <= 2 ? vplace : 0];
      if (adjust != 0 && (hplace == 0 || hplace == 2) && vbar) {
        if (adjust == 1) {
          r.left = h.left;
          r.right = h.right - a;
        } else {
          r.left = h.left + a;
          r.right = h.right;
        }
      }
      // Code 1 centres the bar and code 2 puts it at the top; other codes keep the ordinary top
      // and bottom. In a window 100 high with an arrow length of 16, code 1 gives 42 to 58.
      if (hplace == 1) {
        r.top = (height - a) / 2;
        r.bottom = r.top + a;
      } else if (hplace == 2) {
        r.top = 0;
        r.bottom = a;
      }
      MoveBar(hbar, r);
    }
    if (vbar) {
      fwRect r = v;
      const int32_t a = vbar->ArrowLength();
      if (vplace == 1) {
        r.left = (width - a) / 2;
        r.right = r.left + a;
      } else if (vplace == 2) {
        r.left = 0;
        r.right = a;
      }
      MoveBar(vbar, r);
    }
    return;
  }
  // These kinds shrink each bar to two arrow lengths, and the horizontal code alone places both.
  // With code 1, a window of 200 x 100 and arrow length 16, the horizontal bar gets 0, 42 at 32 x
  // 16 and the vertical one 184, 34 at 16 x 32.
  if (kind >= 7 && kind <= 10) {
    if (hplace > 2) return;
    if (hbar) {
      const int32_t a = hbar->ArrowLength();
      if (hplace == 0) MoveBar(hbar, 0, h.top, 2 * a, h.Height());
      else if (hplace == 1) MoveBar(hbar, 0, (height - a) / 2, 2 * a, a);
      else MoveBar(hbar, 0, 0, 2 * a, a);
    }
    if (vbar) {
      const int32_t a = vbar->ArrowLength();
      if (hplace == 0) MoveBar(vbar, v.left, v.bottom - 2 * a, v.Width(), 2 * a);
      else if (hplace == 1) MoveBar(vbar, width - a, height / 2 - a, a, 2 * a);
      else MoveBar(vbar, width - a, 0, a, 2 * a);
    }
  }
}
