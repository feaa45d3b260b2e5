#include "middleware/windows/mwWindow.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "platform/win32/win32.h"

namespace {
// Keeps a window alive for the length of a call that may drop its last
// reference (a handler that releases it). A window nobody counts yet is
// left alone.
class HoldWindow {
 public:
  explicit HoldWindow(mwWindow* w) : m_w(w->RefCount() > 0 ? w : nullptr) {
    if (m_w) m_w->AddRef();
  }
  ~HoldWindow() {
    if (m_w) m_w->Release();
  }
  HoldWindow(const HoldWindow&) = delete;
  HoldWindow& operator=(const HoldWindow&) = delete;

 private:
  mwWindow* m_w;
};
}  // namespace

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

fwResult mwWindow::SetEventHandler(mwEventHandler handler) {
  m_handler = handler;
  return MW_OK;
}

fwResult mwWindow::Create(uint32_t style, const fwRect* rect, mwWindow* parent, uintptr_t userData) {
  mwManager* manager = mw_PeekManager();
  mwEventManager* shell = manager ? manager->Shell() : nullptr;
  if (!shell) return MW_E_MISSING_OBJECT;
  if (parent) return MW_E_INVALID_PARAMETER;
  if (rect) {
    m_rect = *rect;
  } else {
    m_rect.SetRect(0, 0, manager->ScreenWidth(), manager->ScreenHeight());
  }
  m_invalid.SetRectEmpty();
  m_userData = userData;
  m_style = style;
  m_visible = 0;
  if (!shell->RegisterWindow(this)) return MW_FAIL;
  fwEvent create = {EV_CREATE, 0, 0, 0};
  return shell->SendEvent(this, &create);
}

fwResult mwWindow::Destroy() {
  mwEventManager* manager = m_eventManager;
  if (!manager) return MW_E_MISSING_OBJECT;
  HoldWindow hold(this);
  m_visible = 0;
  Validate();
  fwEvent destroy = {EV_DESTROY, 0, 0, 0};
  fwResult result = manager->SendEvent(this, &destroy);
  if (fw_Failed(result)) return result;
  m_handler = nullptr;
  m_userData = 0;
  m_style = 0;
  m_rect.SetRectEmpty();
  m_invalid.SetRectEmpty();
  return MW_OK;
}

fwResult mwWindow::PostEvent(const fwEvent* event) {
  if (!event) return MW_E_INVALID_PARAMETER;
  mwManager* manager = mw_PeekManager();
  if (!manager) return MW_FAIL;
  fwResult result = manager->HandleEvent(this, event);
  if (fw_Failed(result) || manager->IsDraining()) return result;
  // Outside a drain nothing would deliver the event before the host's next
  // message: give the host loop a turn. A timer message that names no timer
  // reaches the queue, drains it and is dropped there.
  HWND host = nullptr;
  if (fw_Succeeded(manager->GetHostWindow(&host)) && host) PostMessageW(host, WM_TIMER, 0, 0);
  return result;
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
  HoldWindow hold(this);
  fwResult result = FW_E_EVT_PROCESS_DEF_HANDLER;
  if (m_handler) result = m_handler(event, m_userData);
  if (fw_ErrorPart(result) == fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER)) result = OnEvent(event);
  return result;
}

fwResult mwWindow::OnEvent(fwEvent* event) {
  if (event && (event->id == EV_CREATE || event->id == EV_DESTROY)) return MW_OK;
  return FW_E_EVT_PROCESS_DEF_HANDLER;
}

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
