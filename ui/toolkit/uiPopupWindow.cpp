// The sliding popup window (see uiPopupWindow.h).
#include "ui/toolkit/uiPopupWindow.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {
constexpr uint8_t kSlideTimerMode = 0;
constexpr int32_t kOffScreen = 1000;
}  // namespace

// The qualified call runs this class's own Destroy. Each owned member is cleared before its
// delete, so nothing reached from that delete finds a half-gone popup or list here.
uiPopupWindow::~uiPopupWindow() {
  uiPopupWindow::Destroy();
  if (uiPopupWindow* sub = m_subMenu) {
    m_subMenu = nullptr;
    delete sub;
  }
  if (uiListView* list = m_list) {
    m_list = nullptr;
    delete list;
  }
  StopSlideTimer();
}

void uiPopupWindow::Destroy() {
  // The timer carries a bare pointer to this popup, so it stops before any window goes; a later
  // step would move windows already torn down.
  StopSlideTimer();
  if (m_subMenu) m_subMenu->Destroy();
  if (m_list) m_list->Destroy();
  if (m_panel) m_panel->Destroy();
  uiWindow::Destroy();
}

void uiPopupWindow::SetSubMenu(uiPopupWindow* popup) {
  // Setting the same popup again has to end here, or the delete below would free the one just
  // kept.
  if (m_subMenu == popup) return;
  uiPopupWindow* old = m_subMenu;
  m_subMenu = popup;
  delete old;
}

int uiPopupWindow::Create(uiWindow* parent, const fwRect* rect, uintptr_t, uint32_t style) {
  // The bits are added even when the frame already exists, but the frame style is used only at
  // creation: UIPS_MODAL given later does not change the frame.
  m_popupStyle |= style;
  const uint32_t frameStyle = (m_popupStyle & UIPS_MODAL) ? (UIWS_ABSOLUTE | UIWS_TOPLEVEL) : UIWS_ABSOLUTE;
  if (!m_native && !uiFrame::Create(parent, rect, 0, frameStyle)) return 0;
  return 1;
}

void uiPopupWindow::OnItemsAdded() {}

void uiPopupWindow::HideAll() {
  uiWindow::Show(0, 0, 1);
  if (m_titleObject) m_titleObject->Show(0, 0, 1);
  if (m_panel) m_panel->Show(0, 0, 1);
}

void uiPopupWindow::AddItem(uiListItem* item) {
  if (!item) return;
  // The item belongs to the popup from the call on, even when the list refuses it, so a caller
  // must not count on its pointer afterwards.
  if (!m_list || !m_list->AddItem(item)) {
    delete item;  // the list could not take it
    return;
  }
  m_hasItems = 1;
}

void uiPopupWindow::RemoveAllItems() {
  if (m_list) m_list->RemoveAllItems();
}

// ------------------------------------------------------------ sliding

fwRect uiPopupWindow::ParentScreenRect() {
  fwRect r;
  if (m_parent && m_parent->Native()) {
    m_parent->Native()->GetRect(2, &r);
  } else {
    // Without a parent the popup rises from the bottom of the screen.
    const fwSize size = uiWindowManager::ClientAreaSize();
    r = fwRect(0, 0, size.width, size.height);
  }
  return r;
}

void uiPopupWindow::PlaceList() {
  if (!m_list) return;
  fwRect client;
  GetClientRect(&client);
  // The list lives in the client panel: its positions start at the panel's.
  fwRect r(0, 0, m_clientRect.Width(), m_clientRect.Height());
  if (r.IsRectEmpty()) r = fwRect(0, 0, client.Width(), client.Height());
  // With m_maxRows 5, m_listInset 8 and a width of 200, six rows give a list from 8 to 192, while
  // five rows keep 0 to 200.
  if (m_list->GetItemCount() > m_maxRows) {
    r.left += m_listInset;
    r.right -= m_listInset;
  }
  m_list->SetRect(&r, 1);
}

void uiPopupWindow::StartSlideTimer() {
  // SlideStep never starts the timer again; it only stops it at either end of the slide.
  m_slideTimer.Start(kSlideIntervalMs, &uiPopupWindow::OnSlideTimer, this, kSlideTimerMode);
}

void uiPopupWindow::StopSlideTimer() { m_slideTimer.Stop(); }

fwResult uiPopupWindow::OnSlideTimer(void* popup) {
  if (popup) static_cast<uiPopupWindow*>(popup)->SlideStep();
  return FW_OK;
}

fwResult uiPopupWindow::Show(int visible, int focus, int slide) {
  // The hook runs before the height is read below, so a size it changes still counts for the
  // slide.
  if (visible && (m_popupStyle & UIPS_ITEMS_HOOK) && m_hasItems) OnItemsAdded();
  if (!slide) {
    fwResult result = uiWindow::Show(visible, 0, 1);
    if (m_titleObject) result = m_titleObject->Show(visible, 0, 1);
    if (m_panel) result = m_panel->Show(visible, focus, 1);
    return result;
  }
  if (visible) {
    m_opening = 1;
    fwRect r;
    if (m_native) m_native->GetRect(2, &r);
    // The full height seeds the step as well, because SlideStep halves the step before it moves
    // anything.
    m_slideHeight = m_slideStep = r.Height();
    // Off screen until the first step places it.
    r.OffsetRect(0, kOffScreen);
    SetRect(&r, 0);
    PlaceList();
    m_slideOffset = 0;
    StartSlideTimer();
    return uiFrame::Show(visible, focus, 1);
  }
  if (!IsVisible()) return FW_OK;
  // m_slideOffset is left as it is, so a popup closed in mid-rise sinks from where it stands.
  m_slideStep = m_slideHeight;
  m_opening = 0;
  StartSlideTimer();
  return FW_OK;
}

void uiPopupWindow::SlideStep() {
  const fwRect parent = ParentScreenRect();
  // A height of 100 gives steps of 50, 25, 12, 6, 5 and 5, so the offset runs 50, 75, 87, 93, 98,
  // 103. The minimum keeps the slide from stalling once halving reaches zero.
  int32_t step = m_slideStep / 2;
  if (step < 6) step = kMinStep;
  m_slideStep = step;
  fwRect r;
  if (m_native) m_native->GetRect(2, &r);
  if (m_opening) {
    m_slideOffset += step;
    if (m_slideOffset <= m_slideHeight) {
      r.top = parent.bottom - m_slideOffset;
      r.bottom = r.top + m_slideHeight;
      // While rising, the frame is cut at the parent's bottom edge, so it grows upwards instead of
      // hanging below.
      if (r.bottom > parent.bottom) r.bottom = parent.bottom;
      SetRect(&r, 1);
      PlaceList();
    } else {
      // The last step usually overshoots (103 for a height of 100), so the exact end position is
      // set here and not taken from the offset.
      r.top = parent.bottom - m_slideHeight;
      r.bottom = r.top + m_slideHeight;
      m_slideOffset = m_slideHeight;
      StopSlideTimer();
      SetRect(&r, 1);
      PlaceList();
      Redraw();
    }
    return;
  }
  // Closing takes the same steps downwards. The frame stays visible until the offset reaches zero
  // or less, and only then is it hidden.
  m_slideOffset -= step;
  if (m_slideOffset > 0) {
    r.top = parent.bottom - m_slideOffset;
    r.bottom = r.top + m_slideHeight;
    SetRect(&r, 1);
    PlaceList();
    return;
  }
  m_slideOffset = 0;
  StopSlideTimer();
  uiFrame::Show(0, 0, 1);
}

int uiPopupWindow::FinishSlide(uint32_t) { return SnapToFinalPosition(); }

int uiPopupWindow::SnapToFinalPosition() {
  // A closing slide is caught here too and ends fully open.
  if (m_slideTimer.IsRunning()) {
    StopSlideTimer();
    const fwRect parent = ParentScreenRect();
    int32_t scrollX = 0, scrollY = 0;
    if (m_parent) m_parent->GetScrollPosition(&scrollX, &scrollY);
    fwRect r;
    if (m_native) m_native->GetRect(2, &r);
    r.top = parent.bottom - m_slideHeight + scrollY;
    r.bottom = r.top + m_slideHeight;
    m_slideOffset = m_slideHeight;
    SetRect(&r, 1);
    PlaceList();
  }
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
  return 1;
}

// ------------------------------------------------------------ events

fwResult uiPopupWindow::Report(uint32_t id, uintptr_t param1, uintptr_t param2) {
  fwEvent event = {id, 0, param1, param2};
  return uiWindow::DispatchEvent(this, &event);
}

fwResult uiPopupWindow::OnKeyDown(uint32_t key) {
  // Keys are swallowed during a slide, so no sub-menu event is sent from a popup that is still
  // moving.
  if (m_slideTimer.IsRunning()) return UI_HANDLED;
  if (key != KC_LEFT && key != KC_RIGHT) return UI_NOT_HANDLED;
  const uintptr_t back = (m_popupStyle & UIPS_RIGHT_IS_BACK) ? KC_RIGHT : KC_LEFT;
  if (key == back) {
    Report(UIEV_SUBMENU_CLOSED, key, reinterpret_cast<uintptr_t>(this));
    return UI_HANDLED;
  }
  if (m_list) {
    uiListItem* item = m_list->GetItem(m_list->CurrentIndex());
    // Only a row with RowByte2 set opens anything; on another row, or with no current row, the
    // forward key is still consumed.
    if (item && item->RowByte2()) {
      const uint32_t command = item->RowWord();
      FinishSlide(command);
      Report(UIEV_SUBMENU_OPENED, command, reinterpret_cast<uintptr_t>(m_subMenu));
    }
  }
  return UI_HANDLED;
}

fwResult uiPopupWindow::OnEvent(const uiEvent&) { return UI_NOT_HANDLED; }
