// The dialog header (see uiDialogHeader.h).
#include "ui/toolkit/uiDialogHeader.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Nominal heights: both pass through ui_ScaledFontHeight before they are used.
constexpr int32_t kTitleFont = 36;
constexpr int32_t kSmallTitleFont = 28;
constexpr int32_t kTitleStyle = 6;

}  // namespace

uiDialogHeader::uiDialogHeader() = default;

uiDialogHeader::~uiDialogHeader() {
  m_title.Empty();
  uiWindow::Destroy();
}

void uiDialogHeader::Destroy() { uiWindow::Destroy(); }

int uiDialogHeader::Create(uiWindow* dialog, const fwRect* rect, const char* title, int enabled) {
  if (!uiWindow::Create(dialog, rect, UIWS_ABSOLUTE)) return 0;
  // A null title becomes an empty string, for which OnPaint skips the whole text part.
  m_title = title ? title : "";
  SetFont(ui_ScaledFontHeight(kSmallTitleFont), 0);
  m_enabled = enabled ? 1 : 0;
  Layout();
  return 1;
}

// Without a layout manager the three rectangles keep their previous values. Create and
// OnLayoutChanged both come through here.
void uiDialogHeader::Layout() {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  if (!layout) return;
  layout->GetRect(98, &m_buttonRect);
  layout->GetRect(96, &m_titleRect);
  layout->GetRect(97, &m_iconRect);
}

void uiDialogHeader::OnLayoutChanged(uint32_t) { Layout(); }

void uiDialogHeader::ShowBackMark(int on) {
  const uint8_t enabled = on ? 1 : 0;
  // Compared after reduction to 0 or 1, so a different non-zero argument is no change and causes
  // no repaint.
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  // Drops a press begun before the switch, so that a later pointer-up does not send the command.
  m_buttonPressed = 0;
  if (Native()) Redraw();
}

fwResult uiDialogHeader::OnPaint(const fwRect*) {
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  fwRect client;
  GetClientRect(&client);
  if (canvas) canvas->SetClipRect(&client);
  ui_DrawThreePartImage(&painter, ui_ThreePartImage(client, 192, 193, 194, 0));

  if (!m_title.IsEmpty()) {
    // The large font is set again at each paint, because an earlier paint may have left the small
    // one selected and the width has to be measured with the large one first.
    SetFont(ui_ScaledFontHeight(kTitleFont), kTitleStyle);
    m_titleFontHeight = ui_ScaledFontHeight(kTitleFont);
    painter.SetFont(Font());
    painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
    fwSize size;
    painter.MeasureText(m_title.GetString(), &size);
    if (size.width > m_titleRect.Width()) {
      SetFont(ui_ScaledFontHeight(kSmallTitleFont), kTitleStyle);
      m_titleFontHeight = ui_ScaledFontHeight(kSmallTitleFont);
    }
    // Shortening works on a copy: m_title keeps the full text, so each paint starts from it again,
    // while m_drawnTitle records what was really shown.
    fwString shown = m_title;
    ui_EllipsizeText(&shown, &painter, m_titleRect.Width());
    painter.DrawTextAligned(&m_titleRect, shown.GetString(), 0, 1);
    m_drawnTitle = shown;
  }

  if (ui_MainFrame::InputByte() || !m_enabled) {
    painter.DrawImageStretched(m_iconImage, m_iconRect.left, m_iconRect.top, m_iconRect.Width(),
                               m_iconRect.Height(), 255);
  } else {
    painter.DrawImageStretched(m_buttonPressed ? m_buttonPressedImage : m_buttonImage, m_buttonRect.left,
                               m_buttonRect.top, m_buttonRect.Width(), m_buttonRect.Height(), 255);
  }
  if (canvas) canvas->ResetClipRect();
  return UI_HANDLED_SUCCESS;
}

// A press only arms the button and shows its pressed image; the command waits for OnPointerUp. The
// base handler runs wherever the press falls, and the result is UI_HANDLED in either case.
fwResult uiDialogHeader::OnPointerDown(int32_t x, int32_t y) {
  if (m_enabled && m_buttonRect.PtInRect(fwPoint(x, y))) {
    m_buttonPressed = 1;
    Redraw();
  }
  uiWindow::OnPointerDown(x, y);
  return UI_HANDLED;
}

fwResult uiDialogHeader::OnPointerUp(int32_t x, int32_t y) {
  if (m_enabled && m_buttonPressed) {
    // The command goes out only if press and release both fall on the button. With a button
    // spanning x 0 to 40, a press at 10 released at 60 merely restores the normal image.
    if (m_buttonRect.PtInRect(fwPoint(x, y)) && m_parent && m_parent->Native()) {
      fwEvent event = {UIEV_COMMAND_KEY, 0, UI_COMMAND_BACK, reinterpret_cast<uintptr_t>(this)};
      // Posted to the dialog's native window, not dispatched directly, so the rest of this method
      // still runs before the dialog acts on the command.
      m_parent->Native()->PostEvent(&event);
    }
    m_buttonPressed = 0;
    Redraw();
  }
  uiWindow::OnPointerUp(x, y);
  return UI_HANDLED;
}
