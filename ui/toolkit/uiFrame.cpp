// The frame (see uiFrame.h).
#include "ui/toolkit/uiFrame.h"

#include <new>

#include "framework/ids/fwResultCodes.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiWindowManager.h"

// Splits a window into a title strip and a panel below it, and passes control calls on to that
// panel. Create makes the window first, since the split is measured from its client area, then the
// panel as its child; SetRect repeats the split and moves the panel to match. Destroy tears down
// the panel before the window but keeps the panel object, which the destructor deletes.
uiFrame::~uiFrame() {
  uiFrame::Destroy();
  if (uiPanel* panel = m_panel) {
    m_panel = nullptr;
    delete panel;
  }
  m_title.Empty();
}

void uiFrame::Destroy() {
  if (m_panel) m_panel->Destroy();
  uiWindow::Destroy();
}

int32_t uiFrame::GetKind() { return UIKIND_FRAME; }

int uiFrame::CreateNative(mwWindow* parent, const fwRect* rect, uint32_t style) {
  // Answering 1 without a native window would let Create go on with none.
  return uiWindow::CreateNative(parent, rect, style);
}

// With a client area from 0 to 320 in y and titleHeight 30, the title gets 0 to 30 and the panel
// 30 to 320. Height 0 leaves m_titleRect untouched.
void uiFrame::SplitClientArea(int32_t titleHeight) {
  fwRect client;
  GetClientRect(&client);
  if (titleHeight != 0) {
    m_titleRect = client;
    m_titleRect.bottom = client.top + titleHeight;
  }
  m_clientRect = client;
  m_clientRect.top += titleHeight;
}

int uiFrame::Create(uiWindow* parent, const fwRect* rect, int32_t titleHeight, uint32_t style) {
  fwRect whole;
  if (!rect) {
    const fwSize size = uiWindowManager::ClientAreaSize();
    whole = fwRect(0, 0, size.width, size.height);
    rect = &whole;
  }
  if (!uiWindow::Create(parent, rect, style) || !m_native) return 0;
  SplitClientArea(titleHeight);
  uiPanel* panel = new (std::nothrow) uiPanel();
  if (panel && panel->Create(this, &m_clientRect, kPanelStyle)) {
    fwRect client;
    panel->GetClientRect(&client);
    panel->SetVisibleRect(client);
    m_panel = panel;
  } else {
    // The pointer is null here when the allocation failed, which delete accepts. m_panel stays
    // null, so AddControl then answers 0.
    delete panel;
  }
  return 1;
}

fwResult uiFrame::Show(int visible, int focus, int releaseCapture) {
  // Focus is passed as 0 here and to the title object; the panel alone receives the caller's
  // value.
  fwResult result = uiWindow::Show(visible, 0, releaseCapture);
  if (m_titleObject) result = m_titleObject->Show(visible, 0, releaseCapture);
  if (m_panel) result = m_panel->Show(visible, focus, releaseCapture);
  return result;
}

fwResult uiFrame::SetRect(const fwRect* rect, int repaint) {
  // The title height is stored nowhere but in this rectangle.
  const int32_t titleHeight = m_titleRect.Height();
  const fwResult result = uiWindow::SetRect(rect, 0);
  SplitClientArea(titleHeight);
  if (m_panel) m_panel->SetRect(&m_clientRect, repaint);
  return result;
}

fwResult uiFrame::OnPaint(const fwRect* update) {
  uiWindow::OnPaint(update);
  if (!m_titleRect.IsRectNull()) {
    uiPainter painter(this);
    DrawTitle(&painter, &m_titleRect);
  }
  return MW_OK;
}

void uiFrame::DrawTitle(uiPainter* painter, const fwRect* rect) {
  if (!painter || !rect) return;
  painter->FillRect(rect, m_titleBackgroundColor);
  if (m_titleObject) return;
  painter->SetAlignment(m_titleHorizontal, m_titleVertical);
  painter->DrawTextAligned(rect, m_title.GetString(), m_titleTextColor, 1);
}

int uiFrame::AddControl(uiWindow* control, int focusable) {
  return m_panel ? m_panel->AddControl(control, focusable) : 0;
}

int uiFrame::RemoveControl(uiWindow* control, uint32_t windowId) {
  return m_panel ? m_panel->RemoveControl(control, windowId) : 0;
}

int uiFrame::RemoveAllControls() { return m_panel ? m_panel->RemoveAllControls() : 0; }
