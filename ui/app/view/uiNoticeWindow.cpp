// The scrap hint window: background image, hint text centred in its text
// rectangle, and the layout rectangle followed on every layout change.
#include "ui/app/view/uiNoticeWindow.h"

#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwCanvas.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"

namespace {

}  // namespace

// The layout rectangle in m_textRect links the steps here: Create and OnLayoutChanged fetch it,
// and OnPaint centres the hint in it. Painting stretches the background over the client area
// first, so that the text lands on top, and presents the canvas last.
uiNoticeWindow::~uiNoticeWindow() = default;

int uiNoticeWindow::Create(uiWindow* parent, const fwRect* rect) {
  if (!uiWindow::Create(parent, rect, kStyle)) return 0;
  // The caller's rect places the window, but the text follows the layout, so the two may differ
  // until OnLayoutChanged gives both the same rectangle.
  m_textRect = ui_LayoutRect(kLayoutNotice);
  return 1;
}

void uiNoticeWindow::OnLayoutChanged(uint32_t) {
  const fwRect rect = ui_LayoutRect(kLayoutNotice);
  SetRect(&rect, 1);
  SetContentSize(rect.Width(), rect.Height());
  m_textRect = rect;
}

fwResult uiNoticeWindow::OnPaint(const fwRect*) {
  fwRect client;
  GetClientRect(&client);
  uiPainter painter(this);
  painter.DrawImageStretched(kImageBackground, client.left, client.top, client.Width(), client.Height(), 255);
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  painter.SetFont(Font());
  painter.SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  painter.DrawTextAligned(&m_textRect, uiAppContext::Text(kTextHint, "Press and drag screen to scrap"),
                          kTextColour, 1);
  if (ICanvas* canvas = painter.Canvas()) canvas->Present();
  return MW_OK;
}
