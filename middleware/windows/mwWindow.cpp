#include "middleware/windows/mwWindow.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwEventManager.h"

mwWindow::~mwWindow() {
  if (m_eventManager) m_eventManager->UnregisterWindow(this);
}

fwResult mwWindow::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (localId == CLSID_WINDOW) {
    *out = this;
    return MW_OK;
  }
  *out = nullptr;
  return MW_E_INVALID_PARAMETER;
}

fwResult mwWindow::DispatchEvent(fwEvent* event, int) {
  if (!event) return MW_E_INVALID_PARAMETER;
  if (event->id == EV_PAINT) {
    // What is painted now is no longer invalid, whatever the handler does.
    if (const auto* area = reinterpret_cast<const fwRect*>(event->param2)) {
      if (area->ContainsRect(m_invalid)) Validate();
    } else {
      Validate();
    }
  }
  return OnEvent(event);
}

fwResult mwWindow::OnEvent(fwEvent*) { return FW_E_EVT_PROCESS_DEF_HANDLER; }

fwResult mwWindow::Update(mwWindow*, int) {
  if (!IsInvalid()) return MW_OK;
  if (!m_eventManager) return MW_FAIL;
  return m_eventManager->PaintWindow(nullptr);
}

fwResult mwWindow::InvalidateRect(const fwRect* rect, int) {
  fwRect area(0, 0, m_rect.Width(), m_rect.Height());
  if (rect) area.IntersectWith(*rect);
  if (area.IsRectEmpty()) return MW_OK;
  if (m_invalid.IsRectEmpty()) m_invalid = area;
  else m_invalid.UnionWith(area);
  return MW_OK;
}

fwResult mwWindow::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
  if (width < 0 || height < 0) return MW_E_INVALID_PARAMETER;
  m_rect.SetRect(x, y, fw_geometry::Add(x, width), fw_geometry::Add(y, height));
  // The invalid area is in window positions: keep what still lies inside.
  m_invalid.IntersectWith(0, 0, width, height);
  if (m_invalid.IsRectEmpty()) m_invalid.SetRectEmpty();
  if (repaint) InvalidateRect(nullptr, 1);
  return MW_OK;
}
