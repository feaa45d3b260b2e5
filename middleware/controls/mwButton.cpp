/*
 * Draws a push button and turns pointer, key and focus events into a short pressed state. Painting
 * picks a face and a text colour from the colours in use, lays out the label if its cached place
 * is stale, and draws it. Changes to the text, the position or the ellipsis style drop that cached
 * place, so measuring waits for a paint, when a canvas and a font are at hand. A timer ends the
 * pressed state, and hooks taken from the theme or set later can decide the preferred size and
 * take part in painting.
 */
#include "middleware/controls/mwButton.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwControlDraw.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwTextLines.h"
#include "middleware/controls/mwControlColors.h"
#include "middleware/windows/mwTheme.h"

namespace {

constexpr uint32_t kUtf8 = 70;
constexpr uint32_t kPressMs = 100;
// Hook answers are compared by their error part, so the remaining bits of the code don't matter.
constexpr uint32_t kHookDecides = fw_ErrorPart(FW_E_EVT_PASS_DEF_HANDLER);
// Drawing without a canvas.
constexpr fwResult kNoCanvas = MW_E_MISSING_OBJECT;
constexpr mwColor kDisabledText = 0xC0C0C0u;

enum Face { kNormal, kHighlighted, kPressed };

// Null gives an empty string, which SetLabel treats as no label.
fwWString FromUtf8(const char* text) {
  fwWString wide;
  if (text) wide.Decode(kUtf8, text);
  return wide;
}

using mwdraw::Line;
using mwdraw::UsePen;
using mwdraw::Fill;

}  // namespace

// The label: its text and the place it is drawn in (client positions).
struct mwButton::Label {
  // The place holds good only once LayoutLabel has run for this text.
  fwWString text;
  fwRect place;
};

mwButton* mw_ButtonOf(IBase* object) { return object ? dynamic_cast<mwButton*>(object) : nullptr; }

// ------------------------------------------------------------ life cycle

mwButton::mwButton() : mwColoredControl(1) {
  // Without a theme, or without a pair at index 0, the hooks stay null and the button sizes
  // itself.
  if (mwTheme* theme = mwTheme::GetInstance()) {
    uintptr_t hook = 0, value = 0;
    if (theme->FirstPair(0, &hook, &value)) {
      m_sizeHook = reinterpret_cast<mwButtonSizeHook>(hook);
      m_sizeHookValue = value;
    }
    if (theme->SecondPair(0, &hook, &value)) {
      m_drawHook = reinterpret_cast<mwButtonDrawHook>(hook);
      m_drawHookValue = value;
    }
  }
}

mwButton::~mwButton() {
  delete m_label;
  m_label = nullptr;
  // The timer was given a bare pointer to this button, so it must not fire once the object is
  // gone.
  m_pressTimer.Stop();
}

fwResult mwButton::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_BUTTON) {
    if (!out) return MW_E_INVALID_PARAMETER;
    *out = static_cast<IButton*>(this);
    return MW_OK;
  }
  return mwControl::QueryInterface(localId, out);
}

// ------------------------------------------------------------ IButton

fwResult mwButton::CreateUtf8(const fwRect* rect, IBase* parent, uintptr_t userData, const char* label) {
  const fwWString wide = FromUtf8(label);
  return Create(rect, parent, userData, wide.GetBuffer());
}

fwResult mwButton::Create(const fwRect* rect, IBase* parent, uintptr_t userData, const char16_t* label) {
  // Without a rectangle: the parent's client area (the window's own rule
  // when there is no parent either).
  fwRect place;
  mwWindow* parentWindow = mw_WindowOf(parent);
  if (rect) place = *rect;
  else if (parentWindow) parentWindow->GetRect(0, &place);
  // The local rectangle is passed only when one of the two branches above filled it. The label is
  // set whatever the window's creation answers, and that answer is what the caller gets.
  const fwResult result = mwWindow::Create(0, rect || parentWindow ? &place : nullptr, parent, userData);
  InitFontSize();
  SetLabel(label);
  return result;
}

fwResult mwButton::SetButtonStyle(uint32_t style) {
  // Testing old and new bits together catches the ellipsis being switched on, switched off, or
  // changed in length: 0x200 to 0x220 drops the layout. From 0 to 0x20 keeps it, since the short
  // form counts only with the ellipsis bit.
  if ((style | m_buttonStyle) & MW_BS_ELLIPSIS) m_layoutValid = 0;
  m_buttonStyle = style;
  return MW_OK;
}

fwResult mwButton::GetButtonStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_buttonStyle;
  return MW_OK;
}

fwResult mwButton::PreferredSize(int32_t count, const fwWString* text, fwSize* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (m_sizeHook) {
    const mwButtonSizeQuery query = {static_cast<IButton*>(this), text ? text->GetLength() : count};
    fwRect decided(0, 0, 0, 0);
    const fwResult answer = m_sizeHook(&query, &decided, m_sizeHookValue);
    // A hook that answers otherwise, or leaves the rectangle null, falls through to the button's
    // own measuring.
    if (fw_ErrorPart(answer) == kHookDecides && !decided.IsRectNull()) {
      *out = fwSize(decided.Width(), decided.Height());
      return MW_OK;
    }
  }
  // The margins leave room for the border and the light and shadow lines: text measuring 40 by 12
  // gives 45 by 16.
  fwSize size = text ? MeasureWideText(*text) : MeasureCharsWidth(count);
  *out = fwSize(size.width + 5, size.height + 4);
  return MW_OK;
}

fwResult mwButton::GetPreferredSize(int32_t count, fwSize* out) { return PreferredSize(count, nullptr, out); }

fwResult mwButton::GetTextSizeUtf8(const char* text, fwSize* out) {
  const fwWString wide = FromUtf8(text);
  return GetTextSize(wide.GetBuffer(), out);
}

fwResult mwButton::GetTextSize(const char16_t* text, fwSize* out) {
  const fwWString wide(text);
  return PreferredSize(0, &wide, out);
}

fwResult mwButton::GetColors(mwButtonColors* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = ColorsInUse();
  return MW_OK;
}

fwResult mwButton::SetLabelUtf8(const char* text) {
  const fwWString wide = FromUtf8(text);
  return SetLabel(wide.GetBuffer());
}

fwResult mwButton::SetLabel(const char16_t* text) {
  if (!text || !*text) {
    // The layout flag may stay set here: nothing is laid out or drawn without a label, and the
    // next label clears it.
    delete m_label;
    m_label = nullptr;
  } else {
    if (!m_label) m_label = new (std::nothrow) Label();
    if (!m_label) return MW_FAIL;
    m_label->text = text;
    m_layoutValid = 0;
  }
  Redraw();
  return MW_OK;
}

fwResult mwButton::GetLabel(fwWString* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (m_label) *out = m_label->text;
  else *out = u"";
  return MW_OK;
}

fwResult mwButton::SetSizeHook(mwButtonSizeHook hook, uintptr_t userValue) {
  m_sizeHook = hook;
  m_sizeHookValue = userValue;
  return MW_OK;
}

fwResult mwButton::SetDrawHook(mwButtonDrawHook hook, uintptr_t userValue) {
  m_drawHook = hook;
  m_drawHookValue = userValue;
  return MW_OK;
}

fwResult mwButton::GetPressed(uint8_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_pressed;
  return MW_OK;
}

fwResult mwButton::SetLabelOffset(int32_t dx) {
  m_labelOffset = dx;
  return MW_OK;
}

fwRect mwButton::LabelRect() const { return m_label ? m_label->place : fwRect(); }

// ------------------------------------------------------------ press

void mwButton::Press() {
  // Set even while the timer runs, so a second press shows at once but ends with the first one's
  // timer. Down at 0 ms, up at 40 and down again at 60 shows the face until about 100.
  m_pressed = 1;
  // One press timer at a time: a press while it runs keeps the first one.
  if (m_pressTimer.IsRunning()) return;
  m_pressTimer.Start(kPressMs, &mwButton::OnPressTimer, this, 0);
}

fwResult mwButton::OnPressTimer(void* context) {
  auto* self = static_cast<mwButton*>(context);
  if (!self) return MW_OK;
  // The hold lasts until the return, spanning the repaint and the Stop, which both still need the
  // button.
  mwHold<mwWindow> hold(static_cast<mwWindow*>(self));
  self->m_pressed = 0;
  self->InvalidateRect(nullptr, 1);
  self->Update();
  // Stopping on the first tick makes the timer a one-shot and lets a later Press start it again.
  self->m_pressTimer.Stop();
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwButton::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
  // Both centring and the ellipsis cut depend on the client size, so the next paint must lay the
  // label out again.
  m_layoutValid = 0;
  return mwControl::MoveWindow(x, y, width, height, repaint);
}

fwResult mwButton::OnKeyDown(mwKeyInput input) {
  if (input.key == KC_OK) {
    Press();
    Redraw();
    // Notify comes last, and no member is touched after it, whatever the owner does in its
    // handler.
    Notify(MW_BN_PRESSED, reinterpret_cast<uintptr_t>(static_cast<IButton*>(this)), 0, 0);
  }
  // The OK key too is reported as not used, although it was acted on.
  return MW_KEY_NOT_USED;
}

fwResult mwButton::OnSetFocus() {
  Press();
  Redraw();
  return MW_OK;
}

fwResult mwButton::OnMouseDown(mwPointerInput) {
  SetFocus();
  // If taking the focus has already run OnSetFocus, this second Press finds the timer running and
  // leaves it alone.
  Press();
  Redraw();
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwButton::OnMouseUp(mwPointerInput) {
  // Ends the pressed face early. The timer runs on, and its tick then clears a flag that is
  // already clear.
  m_pressed = 0;
  Redraw();
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwButton::OnMouseDoubleClick(int32_t, int32_t) {
  Redraw();
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwButton::OnOwnerDraw(mwCanvas* canvas, const fwRect* update) {
  if (!m_drawHook) return MW_OK;
  mwButtonDrawRecord record = {static_cast<IButton*>(this), canvas, fwRect()};
  if (update) record.rect = *update;
  else GetClientRect(&record.rect);
  return m_drawHook(&record, m_drawHookValue);
}

// ------------------------------------------------------------ drawing

void mwButton::DrawFace(mwCanvas* canvas, const mwButtonColors& colors, const fwRect& r, int face) {
  const mwColor* c = colors.colors;
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  const fwRect inner(L + 2, T + 2, R - 2, B - 2);
  auto border = [&](mwColor colour) {
    // The four lines stop one short of each corner, which leaves the corner points open: in a
    // rectangle 0, 0, 100, 30 the top line goes from (1, 0) to (99, 0).
    UsePen(canvas, colour);
    Line(canvas, L + 1, T, R - 1, T);
    Line(canvas, L, T + 1, L, B - 1);
    Line(canvas, R, T + 1, R, B - 1);
    Line(canvas, L + 1, B, R - 1, B);
  };
  auto light = [&](mwColor colour) {
    UsePen(canvas, colour);
    Line(canvas, L + 2, T + 1, R - 1, T + 1);
    Line(canvas, L + 1, T + 1, L + 1, B - 2);
  };
  auto shadow = [&](mwColor colour) {
    UsePen(canvas, colour);
    Line(canvas, R - 1, T + 2, R - 1, B - 1);
    Line(canvas, L + 1, B - 1, R - 2, B - 1);
  };
  switch (face) {
    case kNormal:
      border(c[2]);
      light(c[4]);
      shadow(c[3]);
      Fill(canvas, c[1], inner);
      break;
    case kHighlighted:
      // This frame does not use border() because it closes the corners: the top and bottom lines
      // start at L, and the right line runs the full height.
      UsePen(canvas, c[11]);
      Line(canvas, L, T, R - 1, T);
      Line(canvas, L, T + 1, L, B - 1);
      Line(canvas, R, T, R, B);
      Line(canvas, L, B, R - 1, B);
      UsePen(canvas, c[14]);
      Line(canvas, L + 1, T + 1, R - 2, T + 1);
      Line(canvas, L + 1, T + 2, L + 1, B - 2);
      UsePen(canvas, c[12]);
      Line(canvas, R - 1, T + 1, R - 1, B - 1);
      Line(canvas, L + 1, B - 1, R - 2, B - 1);
      Fill(canvas, c[10], inner);
      break;
    default:
      border(c[20]);
      light(c[21]);
      shadow(c[23]);
      UsePen(canvas, c[25]);
      Line(canvas, L + 2, T + 2, R - 2, T + 2);
      Line(canvas, L + 2, T + 3, R - 2, T + 3);
      UsePen(canvas, c[26]);
      Line(canvas, L + 2, T + 4, R - 2, T + 4);
      Fill(canvas, c[19], inner);
      break;
  }
}

fwResult mwButton::DrawImageFace(mwCanvas* canvas, const mwButtonColors& colors, const fwRect& r,
                                 bool* usedStretched) {
  const mwColor* c = colors.colors;
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  Fill(canvas, c[1], fwRect(L + 2, T + 2, R - 2, B - 2));
  UsePen(canvas, c[0]);
  const fwPoint origin(0, 0);
  const fwSize size(m_rect.Width(), m_rect.Height());
  *usedStretched = colors.stretchedImage != nullptr;
  if (colors.stretchedImage) {
    canvas->DrawImageScaled(colors.stretchedImage, &origin, &size, &size, nullptr, nullptr, 0, 0, 0);
  } else if (colors.cornerImage) {
    // Once, at its own size: the paint's clip keeps it inside the button
    // (a clip size would tile the image over it).
    canvas->DrawImage(colors.cornerImage, &origin, nullptr, nullptr, nullptr, 0, 0);
  }
  if (m_highlighted) {
    Fill(canvas, c[10], fwRect(L + 2, T + 2, R - 2, B - 2));
    const mwColor frame = c[11];
    canvas->SetBrushColor(&frame, nullptr);
    // Four filled strips, one unit thick, lie inside the rectangle: for 0, 0, 100, 30 the right
    // one covers 99 to 100.
    for (const fwRect& side : {fwRect(L, T, L + 1, B), fwRect(L, T, R, T + 1), fwRect(R - 1, T, R, B),
                               fwRect(L, B - 1, R, B)})
      canvas->FillRect(&side);
  }
  return MW_OK;
}

fwResult mwButton::OnDrawControl(mwCanvas* canvas, const fwRect*) {
  if (!canvas) return kNoCanvas;
  const mwButtonColors colors = ColorsInUse();
  fwRect r;
  GetClientRect(&r);
  mwColor text = colors.colors[0];
  if (!colors.stretchedImage) {
    // The pressed face needs the highlight as well: a pressed button that is not highlighted keeps
    // the normal face and text colour.
    if (!m_highlighted) {
      DrawFace(canvas, colors, r, kNormal);
    } else if (m_pressed) {
      DrawFace(canvas, colors, r, kPressed);
      text = colors.colors[18];
    } else {
      DrawFace(canvas, colors, r, kHighlighted);
      text = colors.colors[9];
    }
    // With no image the face drawn above is final. A corner image continues below and keeps the
    // text colour chosen here.
    if (!colors.cornerImage) return DrawLabel(canvas, text);
  }
  bool usedStretched = false;
  DrawImageFace(canvas, colors, r, &usedStretched);
  // A stretched image stands in for the whole button, so no label is drawn over it.
  if (usedStretched) return MW_OK;
  return DrawLabel(canvas, text);
}

void mwButton::LayoutLabel(mwCanvas* canvas, IBase* font) {
  if (m_layoutValid || !m_label) return;
  const fwSize whole = mw_MeasureString(m_label->text, canvas, font);
  fwRect client;
  GetClientRect(&client);
  const int32_t W = client.Width(), H = client.Height();
  int32_t drawn = whole.width;
  // -1 means the label is not cut. 0 is a real cut, with the ellipsis alone showing.
  m_cutWidth = -1;
  if ((m_buttonStyle & MW_BS_ELLIPSIS) && whole.width > W) {
    mwEllipsis ellipsis = {};
    mw_MeasureEllipsis((m_buttonStyle & MW_BS_SHORT_ELLIPSIS) ? 1 : 0, canvas, font, &ellipsis);
    // The text gets what the ellipsis leaves over. With W 100, a label of 130 and an ellipsis of
    // 12, lines are laid out in 88; if the first measures 84, the place spans 84 and the dots
    // follow. If not even the ellipsis fits, the label stays uncut and is merely clipped.
    if (W - ellipsis.size.width > 0) {
      mwTextLines lines(canvas, font, uint32_t(W - ellipsis.size.width), m_label->text.GetBuffer());
      lines.Layout();
      const char16_t* first = lines.LineAt(0);
      drawn = first ? mw_MeasureString(fwWString(first), canvas, font).width : 0;
      m_cutWidth = drawn;
    }
  }
  fwRect place;
  // The full width decides, even for a cut label: a label too wide starts at the left edge so that
  // its beginning shows. A narrower one is centred: 60 in 100 goes from 20 to 80.
  if (whole.width >= W) {
    place.left = client.left;
    place.right = place.left + drawn;
  } else {
    place.left = (W - whole.width) / 2;
    place.right = place.left + whole.width;
  }
  if (whole.height >= H) {
    place.top = client.top;
    place.bottom = client.bottom;
  } else {
    place.top = (H - whole.height) / 2;
    place.bottom = place.top + whole.height;
  }
  // Applied after centring, so an offset of 3 moves 20 to 80 on to 23 to 83.
  place.OffsetRect(m_labelOffset, 0);
  m_label->place = place;
  m_layoutValid = 1;
}

fwResult mwButton::DrawLabel(mwCanvas* canvas, mwColor text) {
  if (!m_label) return MW_OK;
  fwRef font;
  *font.Slot() = GetFont();
  // Leaves before the canvas is changed, so there is nothing to restore.
  if (!font) return GX_E_FONT_NOT_CREATED;
  // Must come before the drawing below, which relies on the place and the cut width it sets.
  LayoutLabel(canvas, font.Get());
  // Overrides the colour chosen for the face, whichever it was.
  if (!Enabled()) text = kDisabledText;
  const mwColor none = MW_COLOR_NONE;
  mwColor oldBrush = 0;
  mwPen oldPen = {0, 1};
  const mwPen pen = {text, 1};
  canvas->SetBrushColor(&none, &oldBrush);
  canvas->SetPen(&pen, &oldPen);
  const fwRect place = m_label->place;
  // The whole text is handed to the canvas even when the label is cut. This clip is what hides the
  // part beyond the cut.
  canvas->SetClipRect(&place);
  static_cast<ICanvasText*>(canvas)->DrawWideText(font.Get(), m_label->text.GetBuffer(), 0,
                                                   m_label->text.GetLength(), &place, MW_WS_KEEP, 0);
  // The dots lie to the right of the label's place, so the clip has to go before they are drawn.
  canvas->ResetClipRect();
  if (m_cutWidth >= 0) {
    mwEllipsis ellipsis = {};
    // The layout keeps only the cut width, so the ellipsis is measured again, with the same style
    // bits as in LayoutLabel.
    mw_MeasureEllipsis((m_buttonStyle & MW_BS_SHORT_ELLIPSIS) ? 1 : 0, canvas, font.Get(), &ellipsis);
    fwRect client;
    GetClientRect(&client);
    int32_t right = place.right + ellipsis.size.width;
    // Keeps the dots inside the client area, for instance when a label offset has moved the text
    // to the right.
    if (right > client.right) right = client.right;
    const fwRect dots(place.right, place.top, right, place.bottom);
    canvas->DrawText(font.Get(), ellipsis.text, 0, ellipsis.length, &dots);
  }
  // Puts back the pen and brush saved above, so later drawing on this canvas finds them as they
  // were.
  canvas->SetPen(&oldPen, nullptr);
  canvas->SetBrushColor(&oldBrush, nullptr);
  return MW_OK;
}
