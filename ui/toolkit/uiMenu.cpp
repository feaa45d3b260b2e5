// The popup menu (see uiMenu.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiMenu.h"

#include <new>

#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPanel.h"

namespace {
// Builds a popup around one list and turns clicks on that list into menu events. Create makes the
// popup first, because CreateList needs its panel as the parent, and the menu then listens to the
// list. A click comes back through OnEvent to ActivateItem, which either reports a sub-menu or
// reports a command and hides the menu.
constexpr uint32_t kListStyle = 0x22;
}  // namespace

uiMenu::uiMenu() {
  m_maxRows = kMaxRows;
  m_reserved[0] = 100;
  m_reserved[1] = 100;
  m_popupStyle = kStyle;
  m_listInset = kListInset;
  m_opening = 1;
}

uiMenu::~uiMenu() = default;

int uiMenu::Create(uiWindow* parent, const fwRect* rect, uintptr_t unused, uint32_t style) {
  uiPopupWindow::Create(parent, rect, unused, style);
  CreateList();
  return 1;
}

int uiMenu::CreateList() {
  if (!m_panel || m_list) return m_list ? 1 : 0;
  auto* list = new (std::nothrow) uiListView();
  if (!list) return 0;
  list->SetListStyle(list->ListStyle() | UILS_WRAP);
  const fwRect r(0, 0, m_clientRect.Width(), m_clientRect.Height());
  if (!list->Create(m_panel, &r)) {
    delete list;
    return 0;
  }
  // Stored only once the list's window exists, so after a failure m_list stays null and a later
  // call can try again.
  m_list = list;
  list->SetStyle(kListStyle);
  list->SetItemBorderColour(0);
  list->SetItemTextColour(kItemTextColour);
  m_panel->AddControl(list, 1);
  list->AddListener(this);
  return 1;
}

// Takes the item over in every case: one that cannot be added is deleted here, so the caller must
// not free it.
void uiMenu::AddItem(uiListItem* item) {
  if (!item) return;
  if (!m_list || !m_list->AddItem(item)) {
    delete item;  // the list could not take it
    return;
  }
  if (m_popupStyle & UIPS_ITEMS_HOOK) OnItemsAdded();
}

fwResult uiMenu::OnSize(int32_t, int32_t) {
  if (m_list) {
    const fwRect r(0, 0, m_clientRect.Width(), m_clientRect.Height());
    m_list->SetRect(&r, 1);
  }
  return UI_DONE;
}

fwResult uiMenu::OnEvent(const uiEvent& event) {
  // The null test matters while there is no list: an event without a window would otherwise equal
  // the null m_list.
  if (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_list) return ActivateItem(event);
  return UI_NOT_HANDLED;
}

fwResult uiMenu::ActivateItem(const uiEvent& event) {
  uiListItem* item = m_list ? m_list->GetItem(event.Index()) : nullptr;
  if (!item) return UI_HANDLED;
  const uint32_t command = item->RowWord();
  if (item->RowByte2()) {
    // The former sub-menu is dropped and reported closed before the new one is reported, so
    // listeners see the two events in that order.
    if (m_subMenu) {
      SetSubMenu(nullptr);
      Report(UIEV_SUBMENU_CLOSED, 0, 0);
    }
    FinishSlide(command);
    Report(UIEV_SUBMENU_OPENED, command, reinterpret_cast<uintptr_t>(m_subMenu));
    return UI_HANDLED_SUCCESS;
  }
  Report(UIEV_MENU_COMMAND, command, 0);
  HideAll();
  return UI_HANDLED_SUCCESS;
}
