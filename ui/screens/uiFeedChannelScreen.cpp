// The feed channel list (see uiFeedChannelScreen.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiFeedChannelScreen.h"

#include <iterator>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiSettings.h"
#include "ui/screens/uiFeedItemsScreen.h"
#include "ui/feeds/uiFeedView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFeedFolderDialog.h"
#include "ui/screens/uiFeedFolderNameScreen.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiOptionMenu.h"
#include "ui/screens/uiRssFeedListScreen.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Texts.
constexpr uint32_t kTextUpdating = 125;
constexpr uint32_t kTextNoItems = 143;
constexpr uint32_t kTextDeleted = 345;
constexpr uint32_t kTextDeleteOne = 365;
constexpr uint32_t kTextDeleteAll = 366;
constexpr uint32_t kTextFailed = 457;
constexpr uint32_t kTextSucceeded = 458;
constexpr uint32_t kTextLowMemory = 467;
// Timeout given to the "Updating..." box. When that box answers with EV_UPDATING_POPUP_DONE,
// OnDialogEvent cancels the client's updates.
constexpr uint32_t kUpdatingMs = 3000;

// One line of an option menu: OpenMenu looks the text up by id with the fallback beside it, and
// RunMenuCommand takes the command back when EV_FEED_ITEM_CHOSEN arrives.
struct MenuRow {
  uint32_t textId;
  const char* fallback;
  int32_t command;
};
// Opened by the left soft key; it mixes commands for the current row with commands for the whole
// list.
constexpr MenuRow kFullMenuRows[] = {{137, "Update", uiFeedChannelScreen::kMenuUpdate},
                                 {138, "Update All", uiFeedChannelScreen::kMenuUpdateAll},
                                 {139, "Edit", uiFeedChannelScreen::kMenuEdit},
                                 {479, "New Folder", uiFeedChannelScreen::kMenuNewFolder},
                                 {140, "Move", uiFeedChannelScreen::kMenuMove},
                                 {141, "Delete", uiFeedChannelScreen::kMenuDelete},
                                 {142, "Delete All", uiFeedChannelScreen::kMenuDeleteAll}};
// Opened beside a row on EV_ROW_EVENT_35, so it holds only commands that act on that row.
constexpr MenuRow kRowMenuRows[] = {{137, "Update", uiFeedChannelScreen::kMenuUpdate},
                                {139, "Edit", uiFeedChannelScreen::kMenuEdit},
                                {141, "Delete", uiFeedChannelScreen::kMenuDelete}};
// Opened by the "Option" command; none of its commands needs a current row.
constexpr MenuRow kShortMenuRows[] = {{138, "Update All", uiFeedChannelScreen::kMenuUpdateAll},
                                  {479, "New Folder", uiFeedChannelScreen::kMenuNewFolder},
                                  {142, "Delete All", uiFeedChannelScreen::kMenuDeleteAll}};

// Both heading kinds count as folders: they toggle instead of opening, and they are edited by name
// instead of with the feed form.
bool IsFolderKind(int32_t kind) { return kind == UIFEED_HEADING || kind == UIFEED_HEADING2; }

// Gives up an owned window. The member is cleared before End, so code that runs during the release
// already sees null, and a second call for the same member does nothing. The window goes to
// uiDeferredRelease instead of being deleted here, because callers such as ForgetChild run while
// an event about that very window is being handled.
template <class Window>
void EndOwned(Window** window) {
  Window* w = *window;
  *window = nullptr;
  if (w) uiDeferredRelease::End(w);
}

int MakeScreen(const uiScreenRequest* request, uiWindow** out) { return uiFeedChannelScreen::Make(request, out); }

}  // namespace

const uiScreenMaker uiFeedChannelScreen::kMaker = {&MakeScreen, nullptr};

// Returns 0 for a null argument without touching *out. Otherwise *out is written before Create
// runs, so after a 0 it may still hold a screen whose Create failed; it is null only when the
// allocation failed.
int uiFeedChannelScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  auto* screen = new (std::nothrow) uiFeedChannelScreen();
  *out = screen;
  return screen ? screen->Create(request->parent, &request->rect) : 0;
}

// ------------------------------------------------------------ life

uiFeedChannelScreen::uiFeedChannelScreen() = default;

uiFeedChannelScreen::~uiFeedChannelScreen() {
  Destroy();
  // Owned windows the close did not reach (the screen never had a window).
  EndForms();
  // These calls do nothing for windows Close has already ended, since EndOwned leaves null behind.
  EndOwned(&m_itemsScreen);
  EndOwned(&m_menu);
  EndOwned(&m_list);
  ui_EndFormPopup(&m_popup);
}

// Points the client's progress reports at this screen. The object's address travels as the user
// value and OnUpdateProgress casts it back, so the registration must not outlive the screen. Runs
// at creation and again after the feed form closes.
bool uiFeedChannelScreen::RegisterCallback() {
  IRssClient* client = m_listener.Client();
  if (!client || !fw_Succeeded(client->SetProgressCallback(&OnUpdateProgress, reinterpret_cast<uintptr_t>(this)))) {
    return false;
  }
  // Set only after the client accepted the callback; Close reads it to decide whether there is a
  // registration to remove.
  m_callbackSet = 1;
  return true;
}

// Builds the dialog, then the callback, the command bar and the list, in that order. A 0 can come
// after the dialog window already exists, when the callback cannot be registered.
int uiFeedChannelScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent || !rect) return 0;
  if (!uiDialog::Create(parent, rect, ui_LayoutRect(kTitleBandLayout).bottom,
                        uiAppContext::Text(kTextTitle, "RSS Reader"), 0, 1)) {
    return 0;
  }
  // The screen listens to its panel because OnEvent accepts the panel as a sender equal to the
  // screen itself. Only the scrollbar bit is removed from the style; the others stay.
  if (m_panel) {
    m_panel->AddListener(this);
    m_panel->SetStyle(m_panel->Style() & ~UIWS_SCROLLBAR);
  }
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  // Without the callback no update could report its end or refill the list, so the screen refuses
  // to open.
  if (!RegisterCallback()) return 0;
  OnActivate();
  m_list = ui_CreateFeedScreenList(this);
  // The update on opening needs at least one row and the setting at 0. It is posted as an event
  // instead of called, so that Create can finish before Update shows a box over the screen.
  if (FillList() && ui_GetSettingInt(KEY_CHECK_FOR_UPDATE) == 0) {
    uiWindow::PostEvent(this, kEventUpdateAll, this, 0);
  }
  return 1;
}

// Ends the three forms that slide in over the list. Each function that opens one calls this first,
// so at most one of them is held at a time.
void uiFeedChannelScreen::EndForms() {
  EndOwned(&m_folderNameScreen);
  EndOwned(&m_feedForm);
  EndOwned(&m_moveDialog);
}

// Only destroys the window; m_itemsScreen keeps its pointer until ForgetChild or another EndOwned
// call releases it.
void uiFeedChannelScreen::DestroySubScreen() {
  if (m_itemsScreen) m_itemsScreen->Destroy();
}

// The pointer may outlive its window, so the state and the native window are checked as well.
int uiFeedChannelScreen::HasSubScreen() {
  return m_itemsScreen && m_itemsScreen->State() != UISTATE_DESTROYED && m_itemsScreen->Native() ? 1 : 0;
}

// Takes the screen down: popup and child windows first, then the client, and the base class last.
// It can run again without harm to the members, since each one is cleared as it is ended.
void uiFeedChannelScreen::Close() {
  // The browser is brought back only when this screen really has a live window; the destructor
  // also gets here for a screen that never had one.
  if (State() != UISTATE_DESTROYED && Native()) ui_CloseScreenToBrowser();
  ui_EndFormPopup(&m_popup);
  EndOwned(&m_itemsScreen);
  EndForms();
  EndOwned(&m_menu);
  EndOwned(&m_list);
  if (IRssClient* client = m_listener.Client()) {
    // The client holds this object's address as the user value, so the callback has to go before
    // the object does.
    if (m_callbackSet) client->SetProgressCallback(nullptr, 0);
    client->SaveAllFeeds();
  }
  m_callbackSet = 0;
  uiFeedScreen::Close();
}

// ------------------------------------------------------------ list

int32_t uiFeedChannelScreen::CurrentRow() const { return m_list ? m_list->Selection() : -1; }

// Turns a list row into the page storage index kept as its row data. -1 stands for no list or no
// such row, and callers test for a negative value.
int32_t uiFeedChannelScreen::RowItem(int32_t row) const {
  uiDetailRow* detail = m_list ? m_list->Row(row) : nullptr;
  return detail ? int32_t(uiFeedView::RowData(detail)) : -1;
}

// Rebuilds the list from storage and returns 1 when it has rows. Callers use the result to choose
// between a success text and "No Items.", so an empty list and a missing list both give 0.
int uiFeedChannelScreen::FillList() {
  if (!m_list) return 0;
  // Read before the rows are rebuilt, so that the user's place can be restored afterwards.
  const int32_t remembered = m_list->Selection();
  uiFeedView view(m_list, 1);
  view.ShowFolder(PAGE_RSSFEED_INDEX, -1);
  m_list->Layout();
  const int32_t rows = m_list->RowCount();
  if (rows > 0) {
    // Keeps the old position within the new rows: with row 4 remembered and 4 rows left, current
    // becomes 3; with nothing selected (-1) it becomes 0.
    int32_t current = remembered < 0 ? 0 : remembered;
    if (current > rows - 1) current = rows - 1;
    m_list->ScrollToRow(current, 1);
    const fwRect visible = ui_FeedScreenListRect(this);
    m_list->RowAt(&visible);
  }
  m_list->Redraw();
  return rows > 0 ? 1 : 0;
}

// Shows a box in the single popup slot m_popup. A nonzero answerEvent returns as the code of
// EV_POPUP_ANSWER; with 0 the box just closes and is noticed through UIEV_CHILD_DESTROYED.
void uiFeedChannelScreen::ShowMessage(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent,
                                      uint32_t timeoutMs) {
  ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(textId, fallback), kind, answerEvent, timeoutMs);
}

// Opens a feed's items in a new screen, or expands or collapses a folder in place. Nothing happens
// without a current row.
void uiFeedChannelScreen::OpenCurrent() {
  const int32_t row = CurrentRow();
  uiDetailRow* detail = m_list ? m_list->Row(row) : nullptr;
  if (!detail) return;
  if (IsFolderKind(detail->Kind())) {
    RunCommand(kRunToggleFolder);
    return;
  }
  uiFeedView view(m_list, 1);
  rsFeedInfo* feed = view.GetSelectedFeed();
  if (!feed) return;
  // The previous items screen is ended before its pointer is reused, or its ownership would be
  // lost.
  EndOwned(&m_itemsScreen);
  auto* screen = new (std::nothrow) uiFeedItemsScreen();
  if (!screen) return;
  const fwRect rect = ui_LayoutRect(kScreenLayout);
  if (!screen->Create(this, &rect, feed, 0)) {
    uiDeferredRelease::End(screen);
    return;
  }
  screen->SetOwnerScreen(this);
  // Stored only after Create succeeded; from here on ForgetChild recognises the screen when it
  // closes.
  m_itemsScreen = screen;
  Slide(screen);
}

void uiFeedChannelScreen::Slide(uiWindow* screen) {
  screen->Show(1, 1, 1);
  uiScreenFactory::SlideIn(screen);
}

// ------------------------------------------------------------ updates

void uiFeedChannelScreen::Update(int32_t row) {
  IRssClient* client = m_listener.Client();
  if (!client || !m_list) return;
  // A negative row means all feeds, which needs at least one feed to exist; zero or more must name
  // an existing row.
  if (row < 0) {
    int32_t count = 0;
    if (!fw_Succeeded(client->GetFeedCount(&count)) || count == 0) {
      ShowMessage(kTextFailed, "RSS Download Failed.", UI_MSGBOX_TIMED, 0, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      return;
    }
  } else if (!m_list->Row(row)) {
    return;
  }
  uiFeedView view(m_list, 1);
  // The view gets the address of the same byte OnProgress sets on RSS_PROGRESS_STOPPED. It is read
  // below to tell a memory stop from an ordinary download failure.
  view.SetStopByte(&m_memoryWarning);
  if (!view.Update(row)) {
    ui_EndFormPopup(&m_popup);
    if (m_memoryWarning) {
      ShowMessage(kTextLowMemory, "Insufficient memory", UI_MSGBOX_OK, 0, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
    } else {
      ShowMessage(kTextFailed, "RSS Download Failed.", UI_MSGBOX_TIMED, 0, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
    }
    return;
  }
  if (!m_memoryWarning) ShowMessage(kTextUpdating, "Updating...", UI_MSGBOX_BUSY, EV_UPDATING_POPUP_DONE, kUpdatingMs);
}

// The client calls a plain function, so this one recovers the screen from the user value
// RegisterCallback passed. The two numbers in between are not used.
void uiFeedChannelScreen::OnUpdateProgress(int32_t state, int32_t, int32_t, uintptr_t user) {
  if (auto* screen = reinterpret_cast<uiFeedChannelScreen*>(user)) screen->OnProgress(state);
}

// Reacts to the end of an update, whole or failed, by refilling the list and reporting the
// outcome; an empty list reports "No Items." in both cases. Other progress states are ignored.
void uiFeedChannelScreen::OnProgress(int32_t state) {
  switch (state) {
    case RSS_PROGRESS_ALL_DONE:
      if (FillList()) {
        ShowMessage(kTextSucceeded, "RSS Download Successed.", UI_MSGBOX_TIMED, 0, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      } else {
        ShowMessage(kTextNoItems, "No Items.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      }
      break;
    case RSS_PROGRESS_FEED_FAILED:
      if (FillList()) {
        ShowMessage(kTextFailed, "RSS Download Failed.", UI_MSGBOX_TIMED, 0, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      } else {
        ShowMessage(kTextNoItems, "No Items.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      }
      break;
    case RSS_PROGRESS_STOPPED:
      // The flag lets the memory message appear only on the first stop while it is set.
      if (!m_memoryWarning) {
        ShowMessage(kTextLowMemory, "Insufficient memory", UI_MSGBOX_OK, 0, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      }
      m_memoryWarning = 1;
      // Posted, so that CancelUpdates is called from the event handler and not from inside the
      // client's own callback.
      uiWindow::PostEvent(this, EV_FEED_EVENT_55, this, 0);
      break;
    default: break;
  }
}

// ------------------------------------------------------------ commands

void uiFeedChannelScreen::OnActivate() {
  // Puts this screen's commands on the bar, with the middle place empty. It is called again
  // whenever a popup, menu or form goes away, since those may have left other commands there.
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandOption, 8, "Option"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE_BACK, 5, "Close"));
}

fwResult uiFeedChannelScreen::OnCommand(int32_t commandId) {
  if (commandId == UI_COMMAND_CLOSE_BACK) {
    RunCommand(kRunClose);
    return UI_HANDLED;
  }
  if (commandId == kCommandOption) {
    OpenMenu(kShortMenu);
    return UI_HANDLED;
  }
  return UI_NOT_HANDLED;
}

// Runs the commands that arrive as EV_COMMAND or are called directly. kRunClose destroys the
// window, so a caller must check the state before using the dialog further.
void uiFeedChannelScreen::RunCommand(int32_t id) {
  switch (id) {
    case kRunToggleFolder: {
      const int32_t row = CurrentRow();
      // CurrentRow gives -1 without a list, so this test also protects the uses of m_list below.
      if (row < 0) return;
      uiFeedView view(m_list, 1);
      if (!view.ExpandRow(row)) return;
      // Expanding or collapsing changes the rows, so they are laid out again before scrolling
      // relies on their positions.
      m_list->Layout();
      m_list->ScrollToRow(row, 1);
      const fwRect visible = ui_FeedScreenListRect(this);
      m_list->RowAt(&visible);
      m_list->Redraw();
      return;
    }
    case kRunClose: Destroy(); return;
    case kRunEdit: Edit(); return;
    case kRunNewFolder: OpenFolderNameScreen(-1); return;
    default: return;
  }
}

void uiFeedChannelScreen::OpenMenu(MenuForm form) {
  // An earlier menu is ended even when the new one then fails to open.
  EndOwned(&m_menu);
  const MenuRow* rows = kShortMenuRows;
  size_t count = std::size(kShortMenuRows);
  if (form == kFullMenu) {
    rows = kFullMenuRows;
    count = std::size(kFullMenuRows);
  } else if (form == kRowMenu) {
    rows = kRowMenuRows;
    count = std::size(kRowMenuRows);
  }
  int anchored = 0;
  int32_t anchor = 0;
  if (form == kRowMenu) {
    uiDetailRow* row = m_list ? m_list->Row(CurrentRow()) : nullptr;
    if (!row) return;
    int32_t sx = 0, sy = 0;
    m_list->GetScrollPosition(&sx, &sy);
    anchored = 1;
    // Converts the row's top from list content to the visible area: a row at 240 in a list
    // scrolled by 100 gives the anchor 140.
    anchor = row->Rect().top - sy;
  }
  auto* menu = new (std::nothrow) uiOptionMenu();
  if (!menu) return;
  if (!menu->Create(this, anchored, anchor, 1)) {
    delete menu;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    menu->AddItem(uiAppContext::Text(rows[i].textId, rows[i].fallback), rows[i].command, 1);
  }
  m_menu = menu;
  menu->Show(1, 1, 1);
}

// Ends the menu first, so that the box or form a command opens does not share the screen with it.
// The delete commands only ask; the deletion runs when the answer arrives in OnDialogEvent.
void uiFeedChannelScreen::RunMenuCommand(int32_t command) {
  EndOwned(&m_menu);
  switch (command) {
    case kMenuUpdate:
      // The test matters because Update takes a negative row as "all feeds".
      if (CurrentRow() >= 0) Update(CurrentRow());
      break;
    case kMenuUpdateAll: Update(-1); break;
    case kMenuEdit: Edit(); break;
    case kMenuNewFolder: OpenFolderNameScreen(-1); break;
    case kMenuMove: OpenMoveDialog(); break;
    case kMenuDelete:
      if (CurrentRow() >= 0) {
        ShowMessage(kTextDeleteOne, "Delete?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ANSWER, 0);
      }
      break;
    case kMenuDeleteAll:
      ShowMessage(kTextDeleteAll, "Delete All?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ALL_ANSWER, 0);
      break;
    default: break;
  }
}

// Folders go to the name screen and feeds to the feed form, both with the entry's storage index.
void uiFeedChannelScreen::Edit() {
  const int32_t row = CurrentRow();
  uiDetailRow* detail = m_list ? m_list->Row(row) : nullptr;
  if (!detail) return;
  const int32_t item = RowItem(row);
  if (IsFolderKind(detail->Kind())) {
    OpenFolderNameScreen(item);
    return;
  }
  // Needed only on the feed path, because OpenFolderNameScreen ends the forms itself.
  EndForms();
  auto* form = new (std::nothrow) uiRssFeedListScreen();
  if (!form) return;
  if (!form->Create(this, UI_FEEDFORM_EDIT, item)) {
    uiDeferredRelease::End(form);
    return;
  }
  m_feedForm = form;
  Slide(form);
}

// The "New Folder" commands pass -1; Edit passes the storage index of an existing folder.
void uiFeedChannelScreen::OpenFolderNameScreen(int32_t folder) {
  EndForms();
  auto* screen = new (std::nothrow) uiFeedFolderNameScreen();
  if (!screen) return;
  if (!screen->Create(this, folder)) {
    uiDeferredRelease::End(screen);
    return;
  }
  m_folderNameScreen = screen;
  Slide(screen);
}

void uiFeedChannelScreen::OpenMoveDialog() {
  const int32_t item = RowItem(CurrentRow());
  // Covers a missing list, no selection and a row that is gone, since RowItem gives -1 for each.
  if (item < 0) return;
  EndForms();
  auto* dialog = new (std::nothrow) uiFeedFolderDialog();
  if (!dialog) return;
  if (!dialog->Create(this, ui_PageStorage_GetParentIndex(item), item)) {
    uiDeferredRelease::End(dialog);
    return;
  }
  m_moveDialog = dialog;
  Slide(dialog);
}

// Deletes the current entry or all of them, refills the list and posts the result. With no current
// entry it returns without posting, so no message appears.
void uiFeedChannelScreen::DeleteEntries(bool all) {
  uiFeedView view(m_list, 1);
  if (all) {
    view.DeleteAll();
  } else {
    const int32_t item = RowItem(CurrentRow());
    if (item < 0) return;
    view.DeleteItem(item);
  }
  const int rows = FillList();
  // 1 leads to "Deleted."; 0, for an emptied list, leads to "No Items.", whose answer closes the
  // screen.
  uiWindow::PostEvent(this, kEventDeleted, this, uint32_t(rows ? 1 : 0));
}

// Reorders entries inside one folder. The two words are row pointers of the current list, so their
// storage indexes are read before FillList rebuilds the rows.
void uiFeedChannelScreen::OnDrop(uintptr_t dragged, uintptr_t target) {
  auto* from = reinterpret_cast<uiDetailRow*>(dragged);
  auto* onto = reinterpret_cast<uiDetailRow*>(target);
  if (!from || !onto || !m_list) return;
  const auto item = int32_t(uiFeedView::RowData(from));
  const auto targetItem = int32_t(uiFeedView::RowData(onto));
  const int32_t parent = ui_PageStorage_GetParentIndex(item);
  // A drop onto an entry with another parent is ignored; changing folders is done with the move
  // dialog.
  if (parent != ui_PageStorage_GetParentIndex(targetItem)) return;
  fwPoint drop;
  const fwRect& r = onto->Rect();
  // The lower half of the target row means "after it". For a row from 100 to 140 the middle is
  // 120: y 130 drops after, y 120 drops before, and so does a drop without a known point.
  const bool below = m_list->DropPoint(&drop) && drop.y > r.top + r.Height() / 2;
  if (ui_MoveFeedEntry(item, targetItem, !below) != PAGE_OK) return;
  FillList();
  // The old row pointers are no use after the refill, so the parent folder is looked up by its
  // storage index. If no folder row has it, nothing is toggled.
  for (int32_t i = 0; i < m_list->RowCount(); ++i) {
    uiDetailRow* row = m_list->Row(i);
    if (IsFolderKind(row->Kind()) && int32_t(uiFeedView::RowData(row)) == parent) {
      // Must come before the toggle, because kRunToggleFolder acts on the current row.
      m_list->ScrollToRow(i, 1);
      RunCommand(kRunToggleFolder);
      break;
    }
  }
}

// ------------------------------------------------------------ events

fwResult uiFeedChannelScreen::OnKey(uint32_t key) {
  switch (key) {
    case KC_SOFT_RIGHT: return OnCommand(UI_COMMAND_CLOSE_BACK);
    case KC_DELETE: return OnBack();
    case KC_SOFT_LEFT: OpenMenu(kFullMenu); return UI_HANDLED;
    case KC_OK: OpenCurrent(); return UI_HANDLED;
    default:
      // Keys without a meaning here are passed on to the list's native window as a fresh key
      // event. They count as handled even when there is no list.
      if (m_list && m_list->Native()) {
        fwEvent event = {EV_KEY_DOWN, 0, key, 0};
        m_list->Native()->PostEvent(&event);
      }
      return UI_HANDLED;
  }
}

// Releases an owned window that has closed and returns true, or false when the window is not one
// of ours. After a form or the items screen the list is refilled, as entries may have changed;
// after the menu only the command bar is restored.
bool uiFeedChannelScreen::ForgetChild(uiWindow* child) {
  // Without this test a null source would match a member that is null.
  if (!child) return false;
  if (child == m_menu) {
    // Closed without a command.
    EndOwned(&m_menu);
    OnActivate();
    return true;
  }
  if (child == m_itemsScreen) {
    EndOwned(&m_itemsScreen);
  } else if (child == m_folderNameScreen) {
    EndOwned(&m_folderNameScreen);
  } else if (child == m_feedForm) {
    EndOwned(&m_feedForm);
    // The form had the client's progress callback while it was open.
    RegisterCallback();
  } else if (child == m_moveDialog) {
    EndOwned(&m_moveDialog);
  } else {
    return false;
  }
  FillList();
  OnActivate();
  return true;
}

// Sorts events by sender before OnDialogEvent sees them: most must come from the screen or its
// panel, row events from the list, answers from the current popup. An event from another sender
// goes to the base class.
fwResult uiFeedChannelScreen::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this || (event.Window() && event.Window() == m_panel);
  // The window is tested first so that an event without a sender does not match a missing list.
  const bool fromList = event.Window() && event.Window() == m_list;
  switch (event.Id()) {
    case EV_KEY_DOWN:
    case kEventUpdateAll:
    case kEventDeleted:
    case UIEV_CHILD_DESTROYED:
    case UIEV_COMMAND_KEY:
    case EV_COMMAND:
    case EV_FEED_ITEM_CHOSEN:
    case EV_LIST_ITEM_OPEN:
    case EV_FEED_EVENT_55:
    case EV_UI_REFRESH:
      if (fromSelf) return OnDialogEvent(event);
      break;
    case UIEV_CLICKED:
    case EV_ROW_EVENT_33:
    case EV_ROW_EVENT_35:
      if (fromList) return OnDialogEvent(event);
      break;
    case EV_POPUP_ANSWER:
      if (event.Window() && event.Window() == m_popup) return OnDialogEvent(event);
      break;
    case EV_ROW_EVENT_3C:
      // Goes straight to the base handler, past this class's own OnDialogEvent.
      if (event.Window() && event.Window() == m_panel) return uiDialog::OnDialogEvent(event);
      break;
    default: break;
  }
  return uiDialog::OnEvent(event);
}

// Carries out the events OnEvent let through. Cases that return are finished; those that break are
// also offered to the base dialog, provided the screen still exists.
fwResult uiFeedChannelScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_KEY_DOWN: return OnKey(event.Key());
    case UIEV_COMMAND_KEY: OnCommand(event.SignedCode()); return UI_HANDLED;
    case kEventDeleted:
      // The answer codes differ on purpose: EV_INFO_POPUP_DONE only closes the box, while
      // EV_FEED_EVENT_57 also destroys the screen.
      if (event.Value() != 0) ShowMessage(kTextDeleted, "Deleted.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, 0);
      else ShowMessage(kTextNoItems, "No Items.", UI_MSGBOX_TIMED, EV_FEED_EVENT_57, 0);
      return UI_HANDLED;
    case EV_POPUP_ANSWER: {
      // The answered box is released and the command bar restored before acting on the answer,
      // since the action may destroy the screen or lead to another box.
      ui_EndFormPopup(&m_popup);
      OnActivate();
      if (event.Code() == EV_UPDATING_POPUP_DONE) {
        if (m_listener.Client()) m_listener.Client()->CancelUpdates();
      } else if (event.Code() == EV_FEED_EVENT_57) {
        // Only UI_ANSWER_FIRST deletes in the two branches that follow; any other answer just
        // closes the question.
        Destroy();
      } else if (event.Code() == EV_CONFIRM_DELETE_ANSWER && event.Value() == UI_ANSWER_FIRST) {
        DeleteEntries(false);
      } else if (event.Code() == EV_CONFIRM_DELETE_ALL_ANSWER && event.Value() == UI_ANSWER_FIRST) {
        DeleteEntries(true);
      }
      return UI_HANDLED;
    }
    case kEventUpdateAll: Update(-1); break;
    case UIEV_CHILD_DESTROYED:
      if (event.Window() == this && event.Source() == m_popup && m_popup) {
        // A box without an answer event closed by itself.
        ui_EndFormPopup(&m_popup);
        OnActivate();
        return UI_HANDLED;
      }
      if (ForgetChild(event.Source())) return UI_HANDLED;
      break;
    case EV_COMMAND: RunCommand(event.SignedCode()); break;
    case EV_FEED_ITEM_CHOSEN: RunMenuCommand(event.SignedCode()); break;
    case EV_LIST_ITEM_OPEN: Destroy(); return UI_HANDLED;
    case EV_FEED_EVENT_55:
      if (m_listener.Client()) m_listener.Client()->CancelUpdates();
      break;
    case EV_UI_REFRESH:
      EndOwned(&m_menu);
      EndOwned(&m_moveDialog);
      break;
    case UIEV_CLICKED:
      // A negative index leaves the selection alone, and OpenCurrent then works on the row already
      // selected.
      if (m_list && event.Index() >= 0) m_list->ScrollToRow(event.Index(), 1);
      OpenCurrent();
      return UI_HANDLED;
    case EV_ROW_EVENT_33: OnDrop(event.FirstWord(), event.SecondWord()); return UI_HANDLED;
    case EV_ROW_EVENT_35: OpenMenu(kRowMenu); return UI_HANDLED;
    default: break;
  }
  // kRunClose may have destroyed the screen in the switch above; the base handler must not run on
  // it then.
  if (State() == UISTATE_DESTROYED) return UI_HANDLED;
  return uiDialog::OnDialogEvent(event);
}

// The screen takes its new rectangle first, because the list is then placed inside it; the base
// class follows last.
void uiFeedChannelScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kScreenLayout);
  ui_SetWindowRect(this, &rect);
  OnActivate();
  ui_PlaceFeedScreenList(this, m_list);
  uiDialog::OnLayoutChanged(value);
}
