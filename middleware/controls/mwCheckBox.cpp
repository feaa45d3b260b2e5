/*
 * Turns an OK key press or a pointer release into a state change, a repaint and a notification,
 * all through Toggle. The painter reads the state and the highlight and enabled flags, takes the
 * side of the box from Side and the stroke points from mw_CheckMarkGeometry, and paints from back
 * to front. Size and position come from the window's current rectangle, so the box follows a
 * resize at the next paint. State, highlight and user data are held by the base classes.
 */
#include "middleware/controls/mwCheckBox.h"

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

using mwdraw::Line;
using mwdraw::UsePen;
using mwdraw::Fill;

}  // namespace

mwCheckMark mw_CheckMarkGeometry(int32_t s, int32_t W, int32_t H) {
  mwCheckMark m = {};
  m.b = s / 15;
  m.t = (s - 12) / 6;
  if (m.t < 1) m.t = 1;
  m.shortArm = s / 7;
  m.longArm = 2 * s / 5;
  m.e = s - 2 * m.b - 5;
  const int32_t firstShort = m.shortArm;
  // The two arms grow one pixel at a time until together they span m.e, the long arm gaining while
  // it is under three times the short one. For s = 30, b is 2, t is 3 and e is 21; the arms go
  // from 4 and 12 to 6 and 15.
  while (m.e > m.longArm + m.shortArm) {
    if (3 * m.shortArm > m.longArm) ++m.longArm;
    else ++m.shortArm;
  }
  // The x uses the short arm as it was before the loop, the y the grown one. With s, W and H all
  // 30 the start is (6, 14), the vertex (12, 20) and the end (27, 5).
  m.start = fwPoint(firstShort + (W - s) / 2 + m.b, (H - s) / 2 - s / 4 - m.shortArm - m.t + s);
  m.vertex = fwPoint(m.start.x + m.shortArm, m.start.y + m.shortArm);
  m.end = fwPoint(m.vertex.x + m.longArm, m.vertex.y - m.longArm);
  return m;
}

mwCheckBox* mw_CheckBoxOf(IBase* object) { return object ? dynamic_cast<mwCheckBox*>(object) : nullptr; }

mwCheckBox::mwCheckBox() : mwOnOffControl(2) {}

fwResult mwCheckBox::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  // The casts matter: each base has its own address inside the object, so an interface must be
  // handed out through its own type. No reference is added here.
  switch (localId) {
    case CLSID_CHECK_BOX: *out = static_cast<ICheckBox*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwCheckBox::Create(const fwRect* rect, IBase* parent, uintptr_t userData) {
  mwWindow* parentWindow = mw_WindowOf(parent);
  fwRect place;
  if (rect) place = *rect;
  else if (parentWindow) parentWindow->GetClientRect(&place);
  // Of the parent's style bits only MWS_NODITHER is passed on. Without a rectangle the box fills
  // the parent's client area; with neither rectangle nor parent, the window gets a null rectangle.
  const uint32_t style = parentWindow && (parentWindow->Style() & MWS_NODITHER) ? MWS_NODITHER : 0;
  const fwResult result = mwWindow::Create(style, rect || parentWindow ? &place : nullptr, parent, userData);
  InitFontSize();
  return result;
}

fwResult mwCheckBox::SetCheckStyle(uint32_t style) {
  m_checkStyle = style;
  return MW_OK;
}

fwResult mwCheckBox::GetCheckStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_checkStyle;
  return MW_OK;
}

fwResult mwCheckBox::ClearState() {
  // A disabled box keeps its state. Nothing is repainted or reported here, unlike in Toggle.
  if (!Enabled()) return MW_OK;
  m_state = MW_CHECK_OFF;
  return MW_OK;
}

fwResult mwCheckBox::Toggle() {
  m_state = m_state == MW_CHECK_OFF ? MW_CHECK_ON : MW_CHECK_OFF;
  // The owner may drop its reference while handling the notification, so the hold keeps the object
  // alive until this method is done. The state is already changed when the owner hears of it.
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  Redraw();
  Notify(MW_CBN_TOGGLED, reinterpret_cast<uintptr_t>(static_cast<ICheckBox*>(this)), 0, m_userData);
  return MW_OK;
}

int32_t mwCheckBox::Side() const {
  int32_t fromFont = int32_t(Property(MW_CPROP_FONT_SIZE)) - 2;
  if (fromFont < 0) fromFont = 1;
  // With a font size of 20 and a height of 30 the candidates are 18 and 20, so the side is 20. The
  // width plays no part.
  const int32_t fromHeight = m_rect.Height() * 2 / 3;
  return fromFont > fromHeight ? fromFont : fromHeight;
}

fwResult mwCheckBox::GetPreferredSize(fwSize* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  const int32_t side = Side();
  *out = fwSize(side, side);
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwCheckBox::OnKeyDown(mwKeyInput input) {
  if (input.key == KC_OK) Toggle();
  return MW_KEY_NOT_USED;
}

fwResult mwCheckBox::OnSetFocus() { return MW_OK; }

// A press alone changes nothing: the release toggles.
fwResult mwCheckBox::OnMouseDown(mwPointerInput) { return kPressTaken; }

fwResult mwCheckBox::OnMouseUp(mwPointerInput) {
  Toggle();
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwCheckBox::OnDrawControl(mwCanvas* canvas, const fwRect*) {
  if (!canvas) return MW_OK;
  const mwCheckBoxColors colours = ColorsInUse();
  const mwColor* c = colours.colors;
  const bool disabled = !Enabled();
  const int32_t W = m_rect.Width(), H = m_rect.Height();
  const int32_t s = Side();
  const int32_t x0 = (W - s) / 2, y0 = (H - s) / 2;
  fwRect client;
  GetClientRect(&client);
  // Background and box.
  Fill(canvas, disabled ? c[11] : c[0], client);
  Fill(canvas, c[12], fwRect(x0 + 1, y0 + 1, x0 + s - 1, y0 + s - 1));
  // Outline.
  UsePen(canvas, m_highlighted ? c[8] : disabled ? c[10] : c[3]);
  Line(canvas, x0, y0 + 1, x0, y0 + s - 2);
  Line(canvas, x0 + 1, y0, x0 + s - 2, y0);
  Line(canvas, x0 + s - 1, y0 + 1, x0 + s - 1, y0 + s - 2);
  Line(canvas, x0 + 1, y0 + s - 1, x0 + s - 1, y0 + s - 1);
  // Inner lines: light at the top left while highlighted, else shadow at
  // the bottom right.
  if (m_highlighted) {
    UsePen(canvas, c[9]);
    Line(canvas, x0 + 1, y0 + 1, x0 + 1, y0 + s - 2);
    Line(canvas, x0 + 2, y0 + 1, x0 + s - 2, y0 + 1);
  } else {
    UsePen(canvas, disabled ? c[10] : c[4]);
    Line(canvas, x0 + s - 2, y0 + 1, x0 + s - 2, y0 + s - 2);
    Line(canvas, x0 + 1, y0 + s - 2, x0 + s - 2, y0 + s - 2);
  }
  // The check mark: passes of two strokes, each one pixel above the last.
  if (m_state == MW_CHECK_ON) {
    const mwCheckMark m = mw_CheckMarkGeometry(s, W, H);
    fwPoint p = m.start, v = m.vertex, e = m.end;
    // The three points are captured by reference and keep moving up, so the second group of
    // strokes continues where the first stopped. With b = 2 that makes seven passes in two
    // colours.
    auto passes = [&](int count, mwColor colour) {
      UsePen(canvas, colour);
      for (int i = 0; i < count; ++i) {
        Line(canvas, p.x, p.y, v.x, v.y);
        Line(canvas, e.x, e.y, v.x, v.y);
        --p.y;
        --v.y;
        --e.y;
      }
    };
    if (m_highlighted) {
      passes(m.b + 2, c[6]);
      passes(m.b + 1, c[7]);
    } else {
      passes(m.b + 1, c[1]);
      passes(m.b + 2, c[2]);
    }
  }
  // The highlight overlay goes over everything.
  if (m_highlighted) Fill(canvas, c[5], client);
  return MW_OK;
}
