/*
 * Runs and paints one button of a group in which selecting one switches the others off. The
 * confirm key, gaining focus and releasing a press all lead to Select, which turns this button on,
 * turns off siblings with the same non-zero group number, repaints them and calls the handler.
 * Painting takes one measure from Side and builds ring, shade and dot from thirds of it. The value
 * is only stored and handed back and plays no part in selection.
 */
#include "middleware/controls/mwRadioButton.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwControlColors.h"
#include "middleware/controls/mwControlDraw.h"
#include "middleware/windows/mwTheme.h"

namespace {

// The press is taken; nothing further handles it.
constexpr fwResult kPressTaken = MW_HANDLED;
// The ring of a disabled radio button.
constexpr mwColor kDisabledRing = 0xC0C0C0;
// The outline of the dot.
constexpr mwColor kDotOutline = 0x0C0C0C;

using mwdraw::Line;
using mwdraw::Fill;

// The figure's strokes set the brush as well as the pen.
void UsePen(mwCanvas* canvas, mwColor colour) {
  mwdraw::UsePen(canvas, colour);
  canvas->SetBrushColor(&colour, nullptr);
}

// A filled octagon: the rectangle `core`, then `steps` vertical lines on
// each side (from `left` leftwards and from `right` rightwards), the first
// from `top` to `bottom` and each further one a pixel shorter at both ends.
void Octagon(mwCanvas* canvas, mwColor colour, const fwRect& core, int32_t left, int32_t right, int32_t top,
             int32_t bottom, int32_t steps) {
  if (!core.IsRectEmpty()) Fill(canvas, colour, core);
  UsePen(canvas, colour);
  for (int32_t k = 0; k < steps; ++k) {
    // Ends the sides early when the lines would turn inside out: from top 1 and bottom 10, five
    // lines are drawn, the last from 5 to 6, however large `steps` is.
    if (top + k > bottom - k) break;
    Line(canvas, left - k, top + k, left - k, bottom - k);
    Line(canvas, right + k, top + k, right + k, bottom - k);
  }
}

}  // namespace

mwRadioButton* mw_RadioButtonOf(IBase* object) {
  return object ? dynamic_cast<mwRadioButton*>(object) : nullptr;
}

mwRadioButton::mwRadioButton() : mwOnOffControl(3) {}

// Select relies on the IID_RADIO_BUTTON answer to tell radio buttons from other siblings.
fwResult mwRadioButton::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case CLSID_RADIO_BUTTON:
    case IID_RADIO_BUTTON: *out = static_cast<IRadioButton*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwRadioButton::Create(uint32_t group, const fwRect* rect, IBase* parent, uintptr_t userData) {
  m_group = group;
  mwWindow* parentWindow = mw_WindowOf(parent);
  fwRect place;
  // Without a rectangle the button takes its parent's; with neither, the base receives null.
  if (rect) place = *rect;
  else if (parentWindow) parentWindow->GetRect(0, &place);
  const fwResult result = mwWindow::Create(0, rect || parentWindow ? &place : nullptr, parent, userData);
  InitFontSize();
  return result;
}

fwResult mwRadioButton::SetValue(uint32_t value) {
  m_value = value;
  return MW_OK;
}

fwResult mwRadioButton::GetValue(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_value;
  return MW_OK;
}

// Touches this button's state alone: no repaint, no notification and no change to the rest of the
// group.
fwResult mwRadioButton::ClearState() {
  m_state = MW_RADIO_OFF;
  return MW_OK;
}

// The larger of font size less 2 and half the height: font size 14 and height 30 give 12 and 15,
// so 15. GetPreferredSize and painting share it, so the preferred size depends on the present
// height.
int32_t mwRadioButton::Side() const {
  int32_t fromFont = int32_t(Property(MW_CPROP_FONT_SIZE)) - 2;
  if (fromFont < 0) fromFont = 1;
  const int32_t fromHeight = m_rect.Height() / 2;
  return fromFont > fromHeight ? fromFont : fromHeight;
}

fwResult mwRadioButton::GetPreferredSize(fwSize* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  const int32_t side = Side();
  *out = fwSize(side, side);
  return MW_OK;
}

fwResult mwRadioButton::Select() {
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // Only the off state is changed; any other state is kept. Selecting a button that is already on
  // still goes through the group and calls the handler again.
  if (m_state == MW_RADIO_OFF) m_state = MW_RADIO_ON;
  // Without a parent there is no group, and the method ends before the repaint and the handler
  // call.
  if (!m_parent) return MW_OK;
  // Every other radio button of the group under the same parent goes off.
  mwWindow* child = m_parent->Children().PeekFirst();
  // The top layer is searched only when the ordinary child list is empty.
  if (!child) child = m_parent->TopLayer().PeekFirst();
  for (; child; child = child->FindNextSibling()) {
    if (child == static_cast<mwWindow*>(this)) continue;
    void* itf = nullptr;
    if (!fw_Succeeded(child->QueryInterface(IID_RADIO_BUTTON, &itf)) || !itf) continue;
    mwRadioButton* partner = mw_RadioButtonOf(static_cast<IRadioButton*>(itf));
    // Group 0 means ungrouped: such a button switches nobody off and stays as it is when others
    // are selected.
    if (!partner || m_group == 0 || partner->m_group != m_group) continue;
    partner->SetState(MW_RADIO_OFF);
    partner->Redraw();
  }
  Redraw();
  // Only the handler hears of it: no event to the parent.
  if (mwControlNotifyHandler handler = NotifyHandler()) {
    // Sent after the whole group is updated, so the handler finds the partners already off. The
    // event lives on the stack and is valid only during the call.
    fwEvent event = {MW_RBN_SELECTED, 0, reinterpret_cast<uintptr_t>(static_cast<IRadioButton*>(this)), 0};
    handler(&event, m_userData);
  }
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwRadioButton::OnKeyDown(mwKeyInput input) {
  if (input.key != KC_OK) return MW_OK;
  Select();
  return MW_KEY_NOT_USED;
}

// Focus alone selects, so moving the focus through a group moves the selection with it.
fwResult mwRadioButton::OnSetFocus() {
  Select();
  return MW_OK;
}

fwResult mwRadioButton::OnMouseDown(mwPointerInput) { return kPressTaken; }

fwResult mwRadioButton::OnMouseUp(mwPointerInput input) {
  // A release without the pressed-here flag does not select.
  if (!(input.state & mwPointerInput::kPressedHere)) return MW_FAIL;
  Select();
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwRadioButton::OnDrawControl(mwCanvas* canvas, const fwRect*) {
  if (!canvas) return MW_OK;
  const int32_t W = m_rect.Width(), H = m_rect.Height();
  if (W < 1 || H < 1) return MW_FAIL;
  const mwRadioButtonColors colours = ColorsInUse();
  const mwColor* c = colours.colors;
  const int32_t d = Side();
  // The square of side d is centred, and r is the third that forms each corner. A 30 by 30 button
  // with d = 15 gets x0 = y0 = 7 and r = 5.
  const int32_t x0 = (W - d) / 2, y0 = (H - d) / 2, r = d / 3;
  const int32_t halfH = H / 2;
  fwRect client;
  GetClientRect(&client);
  // Background and the disc inside the ring.
  Fill(canvas, c[0], client);
  Octagon(canvas, c[18], fwRect(x0 + r, y0, x0 + 2 * r, y0 + d - 1), x0 + r - 1, x0 + 2 * r + 1, y0 + 1, y0 + d - 2,
          r);
  // Covers the disc as well, so the ring, shade and dot must be drawn after it.
  if (m_highlighted) Fill(canvas, c[6], client);
  // The ring.
  const int32_t n = halfH > 0 ? d / (3 * halfH) + 1 : 1;
  UsePen(canvas, !Enabled() ? kDisabledRing : m_highlighted ? c[10] : c[4]);
  for (int32_t i = 0; i < n; ++i) {
    // Each pass draws the octagon one pixel further in; its slanted strokes are dropped once the
    // corner has no room for them.
    const bool diagonals = i <= r - 2;
    Line(canvas, x0 + r, y0, x0 + 2 * r, y0);
    if (diagonals) Line(canvas, x0 + 2 * r + 1, y0 + 1, x0 + 3 * r - 1 - i, y0 + r - 1 - i);
    Line(canvas, x0 + 3 * r - i, y0 + r - i, x0 + 3 * r - i, y0 + 2 * r - i);
    if (diagonals) Line(canvas, x0 + 3 * r - 1 - i, y0 + 2 * r + 1 - i, x0 + 2 * r + 1, y0 + 3 * r - 1 - 2 * i);
    Line(canvas, x0 + 2 * r, y0 + 3 * r - 2 * i, x0 + r, y0 + 3 * r - 2 * i);
    if (diagonals) Line(canvas, x0 + r - 1, y0 + 3 * r - 1 - 2 * i, x0 + 1 + i, y0 + 2 * r + 1 - i);
    Line(canvas, x0 + i, y0 + 2 * r - i, x0 + i, y0 + r - i);
    if (diagonals) Line(canvas, x0 + 1 + i, y0 + r - 1 - i, x0 + r - 1, y0 + 1);
  }
  // The inner shade: light at the upper left while highlighted, else shade
  // at the lower right.
  const int32_t cc = n - 1;
  // The shade starts n - 1 pixels further in, so that it lies inside the ring however thick that
  // is.
  UsePen(canvas, m_highlighted ? c[11] : c[5]);
  for (int32_t i = 0; i < n; ++i) {
    if (m_highlighted) {
      Line(canvas, x0 + cc + 1 + i, y0 + r, x0 + cc + 1 + i, y0 + 2 * r);
      if (i <= r - 3) Line(canvas, x0 + cc + 2 + i, y0 + r - 1, x0 + cc + r - 1, y0 + 2 + i);
      Line(canvas, x0 + r, y0 + cc + 1 + i, x0 + 2 * r, y0 + cc + 1 + i);
    } else {
      Line(canvas, x0 + d - 2 - cc - i, y0 + r, x0 + d - 2 - cc - i, y0 + 2 * r);
      if (i <= r - 3) Line(canvas, x0 + d - 3 - cc - i, y0 + 2 * r + 1, x0 + d - cc - r, y0 + 3 * r - 2 - i);
      if (x0 + r <= x0 + d - cc - r - 1)
        Line(canvas, x0 + d - cc - r - 1, y0 + 3 * r - 1 - i, x0 + r, y0 + 3 * r - 1 - i);
    }
  }
  // The dot with its outline.
  if (m_state != MW_RADIO_OFF) {
    // For d = 15 at x0 = y0 = 7, dd is 5 and q is 1, so L = 14, T = 12 and R = 16. The octagon
    // adds one column on each side, giving a dot five pixels wide and five high.
    const int32_t dd = d / 3, q = dd / 3;
    const int32_t L = x0 + (d - q) / 2, T = y0 + (d - dd) / 2, R = L - 2 * q + dd - 1;
    Octagon(canvas, m_highlighted ? c[7] : c[1], fwRect(L, T, R, T + dd - 1), L - 1, R + 1, T + 1, T + dd - 2, q);
    const int32_t m = halfH > 0 ? dd / (3 * halfH) + 1 : 1;
    UsePen(canvas, kDotOutline);
    // These passes grow outwards from the dot, whereas the ring's passes grow inwards.
    for (int32_t j = 0; j < m; ++j) {
      Line(canvas, L, T - 1 - j, R, T - 1 - j);
      Line(canvas, R + 1, T - j, R + q + j, T + q - 1);
      Line(canvas, R + q + 1 + j, T + q, R + q + 1 + j, T + dd - q - 1);
      Line(canvas, R + q + j, T + dd - q, R + 1, T + dd - 1 + j);
      Line(canvas, R, T + dd + j, L, T + dd + j);
      Line(canvas, L - 1, T + dd - 1 + j, L - q - j, T + dd - q);
      Line(canvas, L - q - 1 - j, T + dd - q - 1, L - q - 1 - j, T + q);
      Line(canvas, L - q - j, T + q - 1, L - 1, T - j);
    }
  }
  return MW_OK;
}
