// The saved-login list window (see uiSavedLoginListWindow.h).
#include "ui/screens/uiSavedLoginListWindow.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/screens/uiSavedLoginDetailsWindow.h"
#include "ui/screens/uiSavedLoginRow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"

namespace {

constexpr int32_t kListFont = 28;
constexpr uint32_t kListStyleMask = 0x0e;
constexpr uint32_t kListStyleBits = 0x02;
constexpr uint32_t kOptionPanelStyle = 0x40;

// Ends a window this screen owns. The member is cleared first, so code reached during the release
// no longer finds the window through it. The release is deferred because the callers often run
// inside an event which that same window sent.
template <class T>
void EndOwned(T*& window) {
  if (T* w = window) {
    window = nullptr;
    uiDeferredRelease::End(w);
  }
}

// Null when there is no list, when GetItem yields nothing, or when the item is of another row
// type, so callers need one test.
uiSavedLoginRow* RowAt(uiPartListView* list, int32_t index) {
  return list ? dynamic_cast<uiSavedLoginRow*>(list->GetItem(index)) : nullptr;
}

}  // namespace

uiSavedLoginListWindow::~uiSavedLoginListWindow() {
  uiSavedLoginListWindow::Destroy();
  ui_EndFormPopup(&m_popup);
  ui_DeleteFormWindow(m_list);
  m_list = nullptr;
  ui_DeleteFormWindow(m_details);
  m_details = nullptr;
  ui_DeleteFormWindow(m_optionMenu);
  m_optionMenu = nullptr;
}

// The pointers stay set for the destructor, which deletes the objects. Closing the list by command
// runs this once and the destructor runs it again.
void uiSavedLoginListWindow::Destroy() {
  uiWindow* windows[4] = {m_popup, m_details, m_optionMenu, m_list};
  for (uiWindow* window : windows) {
    if (window) window->Destroy();
  }
  uiDialog::Destroy();
}

int uiSavedLoginListWindow::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent || !ui_CreateLoginDialog(this, parent, rect, uiAppContext::Text(621, "View Saved Passwords"), 0))
    return 0;
  CreateList();
  FillList();
  return 1;
}

// The panel's client area, shortened at the bottom by the title layout's bottom edge: a client
// bottom of 400 and a title bottom of 40 give 360. OnLayoutChanged uses the same sum, so the list
// keeps its fit.
fwRect uiSavedLoginListWindow::ListRect() {
  fwRect area;
  if (m_panel) m_panel->GetClientRect(&area);
  area.bottom -= ui_LayoutRect(UI_LOGIN_TITLE_LAYOUT).bottom;
  return area;
}

void uiSavedLoginListWindow::CreateList() {
  if (!m_panel) return;
  const fwRect area = ListRect();
  auto* list = new (std::nothrow) uiRowPartListView();
  // A list that fails here has not been registered anywhere, so it can be deleted directly. m_list
  // then stays null, which the other methods test for.
  if (!list || !list->Create(m_panel, &area)) {
    delete list;
    return;
  }
  // The bits under the mask are cleared before the wanted one is set: a style of 0x0d keeps 0x01
  // and becomes 0x03, plus the transparent bit.
  list->SetStyle((list->Style() & ~kListStyleMask) | kListStyleBits | UIWS_TRANSPARENT);
  list->SetFont(ui_LoginWindowFont(kListFont), 0);
  AddControl(list, 1);
  // Clicks and row events reach OnEvent through this registration; it recognises them by comparing
  // the sender with m_list.
  list->AddListener(this);
  m_list = list;
}

int32_t uiSavedLoginListWindow::RowCount() const { return m_list ? m_list->GetItemCount() : 0; }

void uiSavedLoginListWindow::SelectCurrentRow() {
  if (!m_list || !ui_MainFramePointerMode() || RowCount() == 0) return;
  int32_t row = m_list->CurrentIndex();
  // A current row that is missing or hidden gives way to the one at the scroll position, and
  // failing that to row 0. With row 7 hidden and row 3 at the scroll position, row 3 is selected.
  if (row < 0 || m_list->IsCurrentItemHidden()) row = m_list->FindItemAtScrollPosition();
  if (row < 0) row = 0;
  m_list->SelectItem(row, 1);
}

// Rebuilds the list from page storage. Row pointers taken before this call are stale afterwards.
void uiSavedLoginListWindow::FillList() {
  if (!m_list) return;
  m_list->RemoveAllItems();
  m_list->ScrollTo(0, 0);
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetChildIndex(PAGE_USERINFO_INDEX, i);
    char title[kPageUserNameMax + 1] = {};
    char url[kPageUrlMax + 1] = {};
    ui_PageStorage_GetTitle(index, kPageUserNameMax, title);
    ui_PageStorage_GetUserInfoUrl(index, 0, url);
    // Logins without a title or URL get no row, so row numbers can differ from child positions. If
    // the second of three children has no title, row 1 stands for the third child; this is why the
    // row carries its storage index.
    if (!title[0] || !url[0]) continue;
    uint8_t excepted = 0;
    ui_PageStorage_GetExcepted(index, &excepted);
    fwString label;
    if (excepted) label = uiAppContext::Text(664, "[Excepted Site] ");
    label.Append(title);
    auto* row = new (std::nothrow) uiSavedLoginRow(label.GetString(), url, index);
    // The list takes over a row it accepts; a refused one is still ours to delete.
    if (row && !m_list->AddItem(row)) delete row;
  }
  SelectCurrentRow();
  m_list->InvalidateRect(nullptr);
  m_list->Redraw();
}

void uiSavedLoginListWindow::OnActivate() {
  if (ui_MainFramePointerMode()) {
    ui_SetScreenCommandBar(this, ui_CommandItem(kCommandOption, 8, "Option"), ui_CommandItem(kCommandOk, 1, "OK"),
                           ui_CommandItem(UI_COMMAND_CLOSE_BACK, 5, "Close"));
    SelectCurrentRow();
  } else {
    // Whether "Delete All" is on the bar depends on the storage count at this moment, so
    // OnActivate has to run again after a deletion that may empty the folder.
    const bool any = ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX) > 0;
    ui_SetScreenCommandBar(this,
                           any ? ui_CommandItem(kCommandBarDeleteAll, 420, "Delete All") : ui_CommandItem(0, 0, ""),
                           ui_CommandItem(0, 0, ""), ui_CommandItem(UI_COMMAND_CLOSE_BACK, 4, "Cancel"));
  }
  if (m_list) {
    m_list->InvalidateRect(nullptr);
    m_list->Redraw();
  }
}

void uiSavedLoginListWindow::ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answer) {
  // Other kinds wait for the user, so they get no timeout. The answer code comes back as
  // event.Code() in EV_POPUP_ANSWER; 0 matches none of the codes OnDialogEvent looks for.
  const uint32_t timeout = kind == UI_MSGBOX_TIMED ? UI_MSGBOX_DEFAULT_TIMEOUT_MS : 0;
  ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(textId, fallback), kind, answer, timeout);
}

fwResult uiSavedLoginListWindow::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandOk:
    case kCommandOpen: OpenDetails(); return UI_NOT_HANDLED;
    case UI_COMMAND_CLOSE_BACK: Destroy(); return UI_NOT_HANDLED;
    case kCommandBarDeleteAll:
      if (RowCount() == 0) return UI_HANDLED;
      // The bar has its own id for this command, translated here to the one the option menu uses,
      // so both share one confirmation.
      DoCommand(kCommandDeleteAll);
      return UI_NOT_HANDLED;
    case kCommandOption: ShowOptionMenu(); return UI_NOT_HANDLED;
    default: return UI_HANDLED;
  }
}

// The two commands are not alike. kCommandDelete deletes at once, so the caller must have asked
// already. kCommandDeleteAll just asks; the deletion follows in OnDialogEvent when the answer
// arrives.
bool uiSavedLoginListWindow::DoCommand(int32_t id) {
  if (id == kCommandDelete) {
    if (!DeleteSelected()) ShowPopup(443, "Can't delete this Item", UI_MSGBOX_OK, 0);
    return true;
  }
  if (id == kCommandDeleteAll) {
    if (RowCount() > 0) ShowPopup(366, "Delete All?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ALL_ANSWER);
    return true;
  }
  return false;
}

int uiSavedLoginListWindow::DeleteSelected() {
  uiSavedLoginRow* row = m_list ? RowAt(m_list, m_list->CurrentIndex()) : nullptr;
  if (!row) return 0;
  if (ui_PageStorage_DeleteUserInfo(row->Index()) != PAGE_OK) return 0;
  // Refilling drops the old rows, so row must not be used after this line.
  FillList();
  return 1;
}

int uiSavedLoginListWindow::OpenDetails() {
  uiSavedLoginRow* row = m_list ? RowAt(m_list, m_list->CurrentIndex()) : nullptr;
  if (!row || row->Index() < kFirstStoredIndex) return 0;
  // A details window closed with Cancel has been destroyed but its object is still held in
  // m_details, so it is deleted before a new one is made.
  ui_DeleteFormWindow(m_details);
  m_details = nullptr;
  auto* details = new (std::nothrow) uiSavedLoginDetailsWindow();
  if (!details) return 0;
  const fwRect rect = ui_LayoutRect(UI_LOGIN_SCREEN_LAYOUT);
  if (!details->Create(this, &rect, row->Index())) {
    ui_DeleteFormWindow(details);
    return 0;
  }
  // Without this the list would not hear EV_USERINFO_EVENT_46 and would keep showing the old entry
  // after a save.
  details->AddListener(this);
  details->Show(1, 1, 1);
  m_details = details;
  return 1;
}

void uiSavedLoginListWindow::ShowOptionMenu() {
  // An open menu is replaced, not reused. OnLayoutChanged relies on this to rebuild the menu at
  // its new place.
  EndOwned(m_optionMenu);
  auto* menu = new (std::nothrow) uiItemListPanel();
  if (!menu) return;
  const fwRect rect = ui_LayoutRect(kOptionMenuLayout);
  if (!menu->Create(this, &rect, 0, kOptionPanelStyle)) {
    ui_DeleteFormWindow(menu);
    return;
  }
  // What can be chosen is settled when the menu opens. Both rows are shown in every case: an empty
  // list makes both unselectable, and a filled list without a current row leaves just "Delete
  // All".
  const int32_t current = m_list ? m_list->CurrentIndex() : -1;
  const struct {
    int32_t command;
    uint32_t text;
    int flag;
    bool selectable;
  } rows[2] = {{kCommandDelete, 418, 0, RowCount() > 0 && current >= 0},
               {kCommandDeleteAll, 420, 1, RowCount() > 0}};
  for (const auto& r : rows) {
    auto* row = new (std::nothrow) uiIconTextRow(r.command, r.text, r.flag);
    if (!row) continue;
    if (!r.selectable) row->SetFlags(row->Flags() & ~UILI_SELECTABLE);
    menu->AddItem(row);
  }
  m_optionMenu = menu;
  menu->Show(1, 1, 0);
}

void uiSavedLoginListWindow::CloseOptionMenu() { EndOwned(m_optionMenu); }

fwResult uiSavedLoginListWindow::OnEvent(const uiEvent& event) {
  // Events pass to OnDialogEvent if they come from a window held here or, for taps and commands,
  // from this window itself. A command from the option menu is sent on with this window as sender
  // and both data words kept, so event.Code() still gives the chosen command.
  const bool mine = (event.Id() == EV_USERINFO_EVENT_46 && event.Window() && event.Window() == m_details) ||
                    ((event.Id() == EV_ROW_EVENT_30 || event.Id() == UIEV_CLICKED) && event.Window() && event.Window() == m_list) ||
                    (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup) ||
                    ((event.Id() == UIEV_OUTSIDE_TAP || event.Id() == EV_COMMAND) && event.Window() == this);
  if (mine) return OnDialogEvent(event);
  // The option menu reports to its owner, this window.
  if (event.Id() == EV_COMMAND && event.Window() && event.Window() == m_optionMenu) return OnDialogEvent(uiEvent(event.Id(), this, event.FirstWord(), event.SecondWord()));
  return uiDialog::OnEvent(event);
}

fwResult uiSavedLoginListWindow::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_COMMAND:
      // The menu goes before a question is shown. It may be the source of this very event, which
      // is why its release is deferred.
      CloseOptionMenu();
      if (event.Code() == uint32_t(kCommandDelete)) {
        ShowPopup(344, "Delete?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ANSWER);
      } else if (event.Code() == uint32_t(kCommandDeleteAll)) {
        DoCommand(kCommandDeleteAll);
      }
      return UI_HANDLED;
    case UIEV_OUTSIDE_TAP:
      CloseOptionMenu();
      return uiDialog::OnDialogEvent(event);
    case UIEV_CLICKED:
      OpenDetails();
      return UI_HANDLED;
    case EV_ROW_EVENT_30:
      // The question does not remember a row: a yes deletes whichever row is current when the
      // answer arrives.
      ShowPopup(344, "Delete?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ANSWER);
      return uiDialog::OnDialogEvent(event);
    case EV_POPUP_ANSWER:
      if (event.Code() == EV_CONFIRM_DELETE_ANSWER && event.Value() == UI_ANSWER_FIRST) {
        // Ended before the deletion, because DoCommand may need m_popup again to say that the item
        // can't be deleted.
        ui_EndFormPopup(&m_popup);
        DoCommand(kCommandDelete);
        return uiDialog::OnDialogEvent(event);
      }
      if (event.Code() == EV_CONFIRM_DELETE_ALL_ANSWER && event.Value() == UI_ANSWER_FIRST) {
        ui_EndFormPopup(&m_popup);
        // Every saved login goes, and the user-info list is written.
        const int deleted = ui_PageStorage_DeleteFolder(PAGE_USERINFO_INDEX);
        // PAGE_ROOT_EMPTIED counts as success beside PAGE_OK.
        if (deleted == PAGE_OK || deleted == PAGE_ROOT_EMPTIED) {
          ShowPopup(606, "Add Saved Password is\r\n Deleted.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
        } else {
          ShowPopup(443, "Can't delete this Item", UI_MSGBOX_OK, 0);
        }
        // Done after a failure too, so the list shows what storage really holds. OnActivate then
        // sets the command bar to match the new count.
        FillList();
        OnActivate();
        return UI_HANDLED;
      }
      // What arrives here is a refused question or the end of the notice; the popup is closed and
      // nothing is deleted.
      if (event.Code() == EV_CONFIRM_DELETE_ANSWER || event.Code() == EV_CONFIRM_DELETE_ALL_ANSWER || event.Code() == EV_INFO_POPUP_DONE)
        ui_EndFormPopup(&m_popup);
      return uiDialog::OnDialogEvent(event);
    case EV_USERINFO_EVENT_46:
      if (event.Window() == m_details) {
        // The details window sent this event, so its release is deferred. The refill matters even
        // for an unchanged title: saving clears the excepted flag, and with it the "[Excepted
        // Site] " prefix.
        EndOwned(m_details);
        FillList();
        return UI_HANDLED;
      }
      break;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiSavedLoginListWindow::OnLayoutChanged(uint32_t value) {
  const fwRect screen = ui_LayoutRect(UI_LOGIN_SCREEN_LAYOUT);
  // The window gets its new rectangle before ListRect measures the panel for the list.
  ui_SetWindowRect(this, &screen);
  OnActivate();
  if (m_list) {
    const fwRect area = ListRect();
    ui_SetWindowRect(m_list, &area);
    m_list->Layout();
    // A changed list height can move the current row out of sight, so it is scrolled back once the
    // rows are laid out.
    m_list->ScrollToCurrent(nullptr);
  }
  if (m_optionMenu) ShowOptionMenu();
  uiDialog::OnLayoutChanged(value);
}
