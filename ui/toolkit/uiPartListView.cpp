// The part list view (see uiPartListView.h).
#include "ui/toolkit/uiPartListView.h"

#include "framework/fwTypes.h"
#include "framework/ids/fwEventIds.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// The event a release on a part sends; 0 for the body (no event).
uint32_t PartEvent(int part) {
  switch (part) {
    case 1: return EV_ROW_EVENT_32;
    case 2: return EV_ROW_EVENT_30;
    case 3: return EV_ROW_EVENT_34;
    case 4: return EV_ROW_EVENT_37;
    default: return 0;
  }
}

}  // namespace

uiPartListView::uiPartListView() = default;

uiPartListView::~uiPartListView() { m_pressedEntry = nullptr; }

int32_t uiPartListView::EntryIndexAt(int32_t x, int32_t y) const {
  const fwPoint point(x, y);
  const int32_t count = GetItemCount();
  for (int32_t i = 0; i < count; ++i) {
    const uiListItem* item = GetItem(i);
    if (item && item->Rect().PtInRect(point)) return i;
  }
  return -1;
}

int uiPartListView::PartAt(uiListItem* item, int32_t x, int32_t y) {
  auto* entry = dynamic_cast<uiListEntry*>(item);
  return entry ? entry->HitTest(x, y) : -1;
}

fwResult uiPartListView::OnPointerDown(int32_t x, int32_t y) {
  m_pressedEntry = nullptr;
  const int32_t index = EntryIndexAt(x, y);
  if (uiListItem* item = GetItem(index)) {
    SetItemSelected(index, 1);
    if (item->IsSelectable()) {
      const int part = PartAt(item, x, y);
      if (part != -1) item->SetPartPressedByte(part);
      m_pressedEntry = dynamic_cast<uiListEntry*>(item);
    }
  }
  SetFocus(1, 1);
  // The pressed mark, the kinetic-scroll reset, the capture and the gesture
  // tracker, as every window does.
  uiWindow::OnPointerDown(x, y);
  return UI_HANDLED;
}

fwResult uiPartListView::OnPointerUp(int32_t x, int32_t y) {
  if (uiListEntry* pressed = m_pressedEntry) {
    SetItemSelected(CurrentIndex(), 0);
    const int32_t index = EntryIndexAt(x, y);
    uint32_t event = 0;
    if (index >= 0 && GetItem(index) == pressed) {
      const int part = pressed->HitTest(x, y);
      if (pressed->IsPartPressedByte(part)) event = PartEvent(part);
    }
    // The row is let go before its event goes out: the handler may remove
    // it (or empty the list), so nothing of it is touched afterwards.
    pressed->ClearPressedParts();
    m_pressedEntry = nullptr;
    Redraw();
    if (event) {
      fwEvent notice = {event, 0, reinterpret_cast<uintptr_t>(this), uintptr_t(intptr_t(index))};
      const fwResult answer = uiWindow::DispatchEvent(this, &notice);
      if (event == EV_ROW_EVENT_30 && (answer & 0xfffffu) == UIPL_END_RELEASE) return UI_HANDLED_SUCCESS;
    }
  }
  SetFocus(0, 1);
  uiWindow::OnPointerUp(x, y);
  return UI_HANDLED;
}

fwResult uiPartListView::OnTap(int32_t x, int32_t y) {
  if (GetItemCount() == 0) return UI_HANDLED_SUCCESS;
  const int32_t index = EntryIndexAt(x, y);
  uiListItem* item = GetItem(index);
  if (!item || !item->IsSelectable()) return UI_HANDLED_SUCCESS;
  if (index != CurrentIndex()) SelectItem(index, 1);
  if (PartAt(item, x, y) == 0) {
    fwEvent notice = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(this), uintptr_t(intptr_t(index))};
    uiWindow::DispatchEvent(this, &notice);
  }
  return UI_HANDLED_SUCCESS;
}
