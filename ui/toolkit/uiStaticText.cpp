// The toggle label (see uiStaticText.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiStaticText.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Paints a text over a background picked by style and state, and flips a toggle on a tap or the OK
// key. Pointer events pass through the gesture tracker, which calls back into OnTap; the key goes
// straight to OnCommandKey, and both flip, redraw and then dispatch the event. OnPaint reads the
// public properties afresh, so a changed property shows at the next repaint.
constexpr uint32_t kIndentMetric = 13;

}  // namespace

uiStaticText::uiStaticText() { textIndent = ui_LayoutMetric(kIndentMetric); }

uiStaticText::~uiStaticText() {
  fw_Free(m_text);
  m_text = nullptr;
}

void uiStaticText::Destroy() {
  fw_Free(m_text);
  // Cleared because the destructor frees the same member after Destroy has run.
  m_text = nullptr;
  uiControl::Destroy();
}

int uiStaticText::Create(uiWindow* parent, const fwRect* rect, const char* text) {
  if (!parent) return 0;
  m_parent = parent;
  if (text) SetText(text);
  // Create overwrites these image properties, so a screen that wants other images must set them
  // afterwards.
  toggledImage = kToggledImage;
  untoggledImage = 0;
  focusedBackground[0] = kFocusedImage;
  normalBackground[0] = kNormalImage;
  const fwRect none;
  uiWindow::Create(parent, rect ? rect : &none, 0);
  return 1;
}

void uiStaticText::SetText(const char* text) {
  char* copy = nullptr;
  if (text) {
    const size_t n = std::strlen(text);
    copy = static_cast<char*>(fw_Alloc(n + 1));
    if (copy) {
      std::memset(copy, 0, n + 1);
      std::memcpy(copy, text, n);
    }
  }
  // Freed only after the copy is made, so the new text may point into the old one. If the
  // allocation fails, the control ends up without text.
  fw_Free(m_text);
  m_text = copy;
}

void uiStaticText::RedrawWithParent() {
  if ((style & UIST_REDRAW_PARENT) && m_parent) {
    if (m_parent->Style() & UIWS_OFFSCREEN) m_parent->InvalidateRect(nullptr);
    m_parent->Redraw();
  }
  Redraw();
}

// ------------------------------------------------------------ painting

void uiStaticText::DrawScaledAtOrigin(uiPainter& painter, uint32_t id, const fwRect& client) {
  const fwSize size = uiAppContext::ImageSize(id);
  // Scales the image's own size by the layout factors and drops fractions: 21 pixels at 1.5 become
  // 31. Without a layout manager the size is unchanged.
  float sx = 1.0f, sy = 1.0f;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    sx = layout->scaleX();
    sy = layout->scaleY();
  }
  painter.DrawImageStretched(id, client.left, client.top, int32_t(float(size.width) * sx),
                             int32_t(float(size.height) * sy), 255);
}

fwResult uiStaticText::OnPaint(const fwRect*) {
  fwRect client;
  GetClientRect(&client);
  fwRect area = client;
  // Three-part labels are centred, so an indent would push them off centre.
  if (!(style & UIST_THREE_PART)) area.left += textIndent;
  // A positive height confines the text to a band at the top, and it is centred vertically within
  // that band; backgrounds still use the whole client area.
  if (textHeight > 0) area.bottom = area.top + textHeight;
  uiPainter painter(this);
  const bool focused = HasFocus() != 0;
  // The first matching style bit wins. UIST_STRETCHED is set by default, so the other two
  // backgrounds appear only once it is cleared.
  if (style & UIST_STRETCHED) {
    const uint32_t id = focused ? focusedBackground[0] : normalBackground[0];
    if (id) painter.DrawImageStretched(id, client.left, client.top, client.Width(), client.Height(), 255);
  } else if (style & UIST_AT_ORIGIN) {
    const uint32_t id = focused ? focusedBackground[0] : normalBackground[0];
    if (id) DrawScaledAtOrigin(painter, id, client);
  } else if (style & UIST_THREE_PART) {
    // Toggled outranks focused here, because this style shows the toggled state through its
    // background and not through a mark.
    const uint32_t* ids = toggled ? toggledBackground : focused ? focusedBackground : normalBackground;
    ui_DrawThreePartImage(&painter, ui_ThreePartImage(client, ids, 0));
  }
  const uint32_t mark = (toggled && !(style & UIST_THREE_PART)) ? toggledImage : untoggledImage;
  if (mark) DrawScaledAtOrigin(painter, mark, client);
  ICanvas* canvas = painter.Canvas();
  // The clip is set after the images, which may cover the client area, and limits only the text.
  fwRect clip = area;
  if (canvas) canvas->SetClipRect(&clip);
  painter.SetAlignment((style & UIST_THREE_PART) ? UIALIGN_CENTER : UIALIGN_LEFT, UIALIGN_MIDDLE);
  if (m_text && m_text[0]) {
    // A copy is shortened and m_text stays whole, so a wider control can show more of it at a
    // later paint.
    fwString shown(m_text);
    ui_EllipsizeText(&shown, &painter, area.Width());
    painter.DrawTextAligned(&area, shown.GetString(), focused ? focusedTextColour : textColour, 1);
  }
  if (canvas) {
    canvas->Present();
    canvas->ResetClipRect();
  }
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ input

void uiStaticText::Flip() {
  // Keeps the value at exactly 0 or 1, which is what the event passes on.
  toggled = toggled ? 0 : 1;
}

fwResult uiStaticText::OnPointerDown(int32_t x, int32_t y) {
  SetFocus(1, 1);
  m_pressed = 1;
  ResetScrollParameters();
  // Capture keeps pointer events coming while the finger is outside the control; OnPointerUp
  // releases it.
  if (m_native) m_native->SetCapture();
  if (m_tracker) m_tracker->OnPointerDown(x, y);
  return UI_HANDLED_SUCCESS;
}

fwResult uiStaticText::OnPointerMove(int32_t x, int32_t y) {
  if (m_tracker) m_tracker->OnPointerMove(x, y);
  return UI_HANDLED;
}

fwResult uiStaticText::OnPointerUp(int32_t x, int32_t y) {
  if ((style & UIST_REDRAW_PARENT) && m_parent) m_parent->Redraw();
  Redraw();
  SetFocus(0, 1);
  m_pressed = 0;
  if (m_native) m_native->ReleaseCapture();
  // The tracker reports a tap at once (OnTap); nothing is touched after it.
  if (m_tracker) m_tracker->OnPointerUp(x, y);
  return UI_HANDLED;
}

fwResult uiStaticText::OnTap(int32_t, int32_t) {
  Flip();
  if ((style & UIST_REDRAW_PARENT) && m_parent) {
    if (m_parent->Style() & UIWS_OFFSCREEN) m_parent->InvalidateRect(nullptr);
    m_parent->Redraw();
  }
  Redraw();
  // Built after the flip, so it carries the new state. The dispatch comes last, as listeners run
  // before it returns and no member is used after it.
  fwEvent event = {UIEV_VALUE_TOGGLED, 0, reinterpret_cast<uintptr_t>(this), toggled};
  uiWindow::DispatchEvent(this, &event);
  return UI_HANDLED;
}

fwResult uiStaticText::OnCommandKey(uint32_t key) {
  // Other keys leave the state alone and send no event.
  if (key != KC_OK) return UI_DONE;
  Flip();
  // RedrawWithParent redraws the control as well, so the plain redraw is needed only without the
  // parent style.
  if (style & UIST_REDRAW_PARENT) RedrawWithParent();
  else Redraw();
  fwEvent event = {UIEV_VALUE_TOGGLED, 0, reinterpret_cast<uintptr_t>(this), toggled};
  uiWindow::DispatchEvent(this, &event);
  return UI_HANDLED_SUCCESS;
}
