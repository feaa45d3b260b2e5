// The favorites manager (see uiFavoritesManagerScreen.h).
#include "ui/screens/uiFavoritesManagerScreen.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageQuery.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoriteDialog.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

constexpr uint32_t kRectOptions = 124;
// Only the height of this rectangle is used: it is the unit by which ShowOptionsMenu shifts the
// panel.
constexpr uint32_t kRectPanelRow = 427;
// The tile of "<<Back" and folder tiles: drops accepted, not dragged.
constexpr uint32_t kDropFlags = 1 | UIROW_ACCEPTS_DROP;
// Texts.
constexpr uint32_t kTextEditMenu = 482;
constexpr uint32_t kTextDeleteMenu = 483;
constexpr uint32_t kTextEdit = 169;
constexpr uint32_t kTextDelete = 170;
constexpr uint32_t kTextAddFavorite = 493;
constexpr uint32_t kTextSetHome = 491;
constexpr uint32_t kTextSetMedia = 492;
constexpr uint32_t kTextDeleteQuestion = 344;
constexpr uint32_t kTextSent = 626;
// Action codes of the shortcuts and the menu commands they stand for.
struct Shortcut {
  // Compared with the code that OnShortcut receives.
  int32_t code;
  // Handed to OnMenuCommand, which turns away values outside kActionSend to kActionDelete.
  int32_t command;
};
constexpr Shortcut kShortcuts[] = {{31, uiFavoritesGridDialog::kActionEdit},
                                   {32, uiFavoritesGridDialog::kActionDelete},
                                   {34, 81},
                                   {97, 83},
                                   {61, uiFavoritesGridDialog::kActionSend}};

}  // namespace

uiFavoritesManagerScreen::uiFavoritesManagerScreen() = default;
uiFavoritesManagerScreen::~uiFavoritesManagerScreen() = default;

// The type check comes first, so an index that is no folder costs no window. The result of
// Populate is not tested: a folder that lists nothing still opens with its "<<Back" tile and
// Create returns 1.
int uiFavoritesManagerScreen::Create(uiWindow* parent, const fwRect* rect, int32_t folder) {
  if (ui_PageStorage_GetItemType(folder) != PAGEITEM_TYPE_BOX) return 0;
  const fwString title = ItemTitle(folder);
  if (!CreateGridDialog(parent, rect, title, KeyMode() ? 0 : 1)) return 0;
  m_currentFolder = folder;
  if (folder >= 0) Populate(folder);
  // OnLayoutChanged fills the grid from this member, while Refill, adding and editing use
  // m_currentFolder.
  m_createdFolder = folder;
  return 1;
}

// Reset drops the old rows, so "<<Back" is always added as row 0 and the folder's items follow
// from row 1. OpenCurrent depends on that order, as it takes tile 0 for the way back. Only key
// mode selects a row here; callers that want to keep the selection must save the tile number
// first.
int uiFavoritesManagerScreen::Populate(int32_t folder) {
  if (!m_grid) return 0;
  m_grid->Reset();
  if (uiBookmarkRow* back = AddTile(PAGE_BOOKMARK_INDEX, uiAppContext::Text(kTextBack, "<<Back"), kBackImage,
                                    kDropFlags, false, false, false)) {
    back->SetTitleTappable(0);
  }
  const int listed = AddFolderContents(folder);
  if (KeyMode()) m_grid->SelectRow(0);
  m_grid->Redraw();
  return listed;
}

void uiFavoritesManagerScreen::Refill() {
  // Populate rebuilds every row, so the tile number is taken before it and selected again after
  // it. A negative number means no tile was current, and then nothing is selected.
  const int32_t tile = CurrentTile();
  Populate(m_currentFolder);
  if (tile >= 0) SelectTile(tile);
}

int32_t uiFavoritesManagerScreen::SelectedBookmark() const {
  const int32_t item = CurrentItem();
  // Index 0 and negative indexes count as no bookmark, and so do folders. Callers can therefore
  // test the result with < 0 or > 0 alike.
  return item > 0 && ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOOKMARK ? item : -1;
}

// ------------------------------------------------------------ commands

void uiFavoritesManagerScreen::OnActivate() { FillCommandBar(); }

// Keys are dealt with when EV_KEY_DOWN reaches OnDialogEvent, so this entry leaves them unhandled.
fwResult uiFavoritesManagerScreen::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }

// Command bar entries arrive here. Unknown ids are also reported as handled, so they go no
// further.
fwResult uiFavoritesManagerScreen::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandOpen:
      if (CurrentTile() >= 0) OpenCurrent();
      break;
    case UI_COMMAND_CLOSE_BACK: Destroy(); break;
    case kCommandCloseOptions: CloseOptions(); break;
    case kCommandOptions: ShowOptionsMenu(); break;
    case kCommandSend: OnShortcut(kActionSend); break;
    default: break;
  }
  return UI_HANDLED_SUCCESS;
}

// A listed code counts as handled whatever OnMenuCommand answers. For example, 31 is found in the
// first entry, runs kActionEdit and so ends in EditCurrent; a code without an entry is left to the
// caller.
fwResult uiFavoritesManagerScreen::OnShortcut(int32_t code) {
  for (const Shortcut& shortcut : kShortcuts) {
    if (shortcut.code != code) continue;
    OnMenuCommand(shortcut.command);
    return UI_HANDLED_SUCCESS;
  }
  return UI_NOT_HANDLED;
}

fwResult uiFavoritesManagerScreen::OnMenuCommand(int32_t command) {
  // The panel is closed before the range check, so even a command that is refused takes the
  // options panel away.
  CloseOptions();
  // This test relies on the action codes lying between kActionSend and kActionDelete; a new action
  // with a code outside that range would never reach the switch.
  if (command < kActionSend || command > kActionDelete) return UI_NOT_HANDLED;
  switch (command) {
    case kActionSend: OpenSend(); break;
    case kActionAdd:
      OpenFavoriteDialog(UI_FORM_ADD_BOOKMARK, -1, uiFavoriteDialog::kTextAddFavorite, "Add Favorite",
                         uiAppContext::Text(UI_TEXT_UNTITLED, "Untitled"), "http://", m_currentFolder);
      break;
    case kActionContext:
      CloseContext();
      ShowContextMenu();
      break;
    case kActionEdit: EditCurrent(); break;
    case kActionHome: SetHomePage(SelectedBookmark()); break;
    case kActionExport: ExportItem(SelectedBookmark()); break;
    case kActionDelete:
      // Nothing is deleted yet. The question is only shown for a bookmark, and the deletion
      // follows in OnDialogEvent when EV_POPUP_ANSWER brings EV_CONFIRM_DELETE_ANSWER with yes.
      if (SelectedBookmark() < 0) break;
      if (uiMainFrame* frame = uiMainFrame::Current()) frame->ReleaseMenuPopup();
      ShowText(kTextDeleteQuestion, "Delete?", UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ANSWER);
      break;
    default: break;
  }
  return UI_HANDLED_SUCCESS;
}

void uiFavoritesManagerScreen::OpenCurrent() {
  const int32_t tile = CurrentTile();
  if (tile == 0) {
    Destroy();
    return;
  }
  // The address is copied into a local before any event goes out, because the screen may be closed
  // by the time it is used.
  const fwString url = ItemUrl(ItemOfTile(tile));
  if (url.IsEmpty()) return;
  // The favorites screen listens for this event and answers by destroying itself and this screen
  // with it. The code after the dispatch therefore works with locals and static functions only;
  // keep members out of it.
  fwEvent open = {EV_LIST_ITEM_OPEN, 0, 0, 0};
  uiWindow::DispatchEvent(this, &open);
  uiMainFrame* frame = uiMainFrame::Current();
  if (!frame) return;
  auto* view = static_cast<uiBrowser*>(frame->ActiveView());
  if (view && uiBrowser::IsLive(view)) {
    uiBrowser::ControlTable()->Navigate(view->Handle(), url);
    return;
  }
  // Without a live view the main frame is asked to open the address. The event carries a raw
  // pointer into url, which stays valid until this function returns.
  fwEvent navigate = {EV_NAVIGATE_URL, 0, reinterpret_cast<uintptr_t>(url.GetString()), 0};
  uiWindow::DispatchEvent(frame, &navigate);
}

int uiFavoritesManagerScreen::EditCurrent() {
  const int32_t item = SelectedBookmark();
  if (item < 0) return 0;
  fwString title = ItemTitle(item);
  // A bookmark without a title is shown in the dialog as "Untitled"; storage is not changed by
  // this.
  if (title.IsEmpty()) title = uiAppContext::Text(UI_TEXT_UNTITLED, "Untitled");
  return OpenFavoriteDialog(UI_FORM_EDIT_BOOKMARK, item, uiFavoriteDialog::kTextEditFavorite, "Edit Favorite", title,
                            ItemUrl(item), m_currentFolder)
             ? 1
             : 0;
}

// ------------------------------------------------------------ menus

void uiFavoritesManagerScreen::ShowOptionsMenu() {
  const bool keyMode = KeyMode();
  const int32_t bookmark = SelectedBookmark();
  const bool selected = bookmark > 0;
  // Key mode fills all five entries: edit, add, home, delete and export. Otherwise the only row is
  // the one for adding a favorite. A further row needs a larger array.
  PanelRow rows[5];
  int count = 0;
  if (keyMode) rows[count++] = {kActionEdit, kTextEditMenu, selected};
  rows[count++] = {kActionAdd, kTextAddFavorite, true};
  if (keyMode) {
    rows[count++] = {kActionHome, kTextSetHome, selected};
    rows[count++] = {kActionDelete, kTextDeleteMenu, selected};
    rows[count++] = {kActionExport, kTextSetMedia, ui_Favorites_CanExport(CurrentItem())};
  }
  fwRect rect = ui_LayoutRect(kRectOptions);
  const int32_t rowHeight = ui_LayoutRect(kRectPanelRow).Height();
  // The whole panel is moved, its size stays as it is. With a row height of 40 it goes up by 40 in
  // key mode and down by 120 otherwise.
  rect.OffsetRect(0, keyMode ? -rowHeight : 3 * rowHeight);
  OpenPanel(false, rect, rows, count);
}

void uiFavoritesManagerScreen::ShowContextMenu() {
  const int32_t tile = CurrentTile();
  // Without a grid or without a row at the current tile there is nothing to anchor a menu to, so
  // none is opened.
  const uiThumbnailRow* row = m_grid ? m_grid->RowAt(tile) : nullptr;
  if (!row) return;
  // The flags must match exactly. A tile with this value is "<<Back" or a folder, and the home
  // page and export rows, which need a bookmark, are left out for it.
  const bool dropOnly = row->DragFlags() == kDropFlags;
  PanelRow rows[4];
  int count = 0;
  if (!KeyMode()) {
    rows[count++] = {kActionEdit, kTextEdit, true};
    if (!dropOnly) {
      rows[count++] = {kActionHome, kTextSetHome, true};
      rows[count++] = {kActionExport, kTextSetMedia, ui_Favorites_CanExport(ItemOfTile(tile))};
    }
    rows[count++] = {kActionDelete, kTextDelete, true};
  }
  OpenPanel(true, ContextPanelRect(tile, dropOnly), rows, count);
}

// ------------------------------------------------------------ edits

bool uiFavoritesManagerScreen::DeleteCurrent() {
  const int32_t item = SelectedBookmark();
  return item > 0 && ui_Favorites_DeleteBookmark(item);
}

void uiFavoritesManagerScreen::EditTitle() {
  const int32_t item = CurrentItem();
  if (item < 1) return;
  // A text kept from a refused attempt goes before the stored title. It is copied before the flag
  // is cleared, so it is offered once and the next edit starts from the stored title again.
  const fwString text = m_pendingValid ? m_pendingText : ItemTitle(item);
  m_pendingValid = 0;
  RequestKeyboard(text);
}

void uiFavoritesManagerScreen::OnTextInput(const char* text) {
  if (uiMainFrame* frame = uiMainFrame::Current()) frame->HideUrlInput();
  // The kept text is dropped before the checks run, so whatever is pending afterwards cannot stem
  // from an earlier attempt.
  m_pendingText.Empty();
  m_pendingValid = 0;
  const int32_t item = CurrentItem();
  if (item < 1 || !CheckTitle(item, text)) return;
  // The title is checked as typed but stored and shown trimmed.
  const fwString title = ui_Favorites_Trim(text);
  if (ui_PageStorage_SetTitle(item, title) != PAGE_OK) return;
  // Changing the text of the one tile avoids a refill, so rows and selection stay where they are.
  if (uiBookmarkRow* tile = TileAt(CurrentTile())) tile->SetText(title);
  if (m_grid) m_grid->Redraw();
  ui_Favorites_NotifyChanged(ui_PageStorage_GetParentIndex(item));
}

void uiFavoritesManagerScreen::MoveAndAnnounce(int32_t item, int32_t target, bool overwrite) {
  // The event is posted only after a move that succeeded. The favorites screen, as a listener,
  // refills its own grid on it, so a bookmark dropped on "<<Back" appears there.
  if (!MoveItem(item, target, overwrite) || !m_native) return;
  fwEvent changed = {EV_LIST_SELECTION_CHANGED, 0, 0, 0};
  m_native->PostEvent(&changed);
}

// ------------------------------------------------------------ events

fwResult uiFavoritesManagerScreen::OnEvent(const uiEvent& event) {
  // An event is taken here only when it comes from the window expected for its id; the rest goes
  // to the base class. The members are compared after a null test, since an event without a window
  // would otherwise equal a panel or box that is not open.
  const bool fromSelf = event.Window() == this;
  const bool fromGrid = event.Window() && event.Window() == m_grid;
  bool pass = false;
  switch (event.Id()) {
    case EV_FORM_CANCEL:
    case UIEV_OUTSIDE_TAP:
    case EV_KEY_DOWN:
    case EV_COMMAND:
    case EV_FORM_OK:
    case EV_LIST_EVENT_58:
    case EV_UI_REFRESH:
    case UIEV_CHILD_DESTROYED: pass = fromSelf; break;
    case UIEV_CLICKED:
    case EV_ROW_EVENT_33:
    case EV_ROW_EVENT_30:
    case EV_ROW_EVENT_32:
    // The corner button of a tile reports 37: the context menu as for 30.
    case EV_ROW_EVENT_37: pass = fromGrid; break;
    case UIEV_COMMAND_KEY:
    case EV_ROW_EVENT_3C: pass = event.Window() && event.Window() == m_panel; break;
    case UIEV_MENU_COMMAND: pass = event.Window() && event.Window() == m_options; break;
    case EV_POPUP_ANSWER: pass = event.Window() && event.Window() == m_box; break;
    case EV_TEXT_INPUT_DONE: pass = IsTextInputSource(event.Window()); break;
    default: break;
  }
  if (pass) return OnDialogEvent(event);
  return uiFavoritesGridDialog::OnEvent(event);
}

fwResult uiFavoritesManagerScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_FORM_OK:
      Refill();
      break;
    case UIEV_MENU_COMMAND: return OnMenuCommand(event.SignedCode());
    case EV_KEY_DOWN: {
      // OK runs whatever command the bar shows as item 1, so the key and the bar cannot disagree.
      // The key counts as handled even when that item has no command.
      if (event.Key() == KC_OK) {
        int32_t command = 0;
        if (CommandOfBarItem(1, &command)) OnCommand(command);
        return UI_HANDLED_SUCCESS;
      }
      return HandleKey(event.Key(), event.SecondWord());
    }
    case UIEV_COMMAND_KEY:
      if (event.Code() == uint32_t(kCommandCloseOptions)) Show(1, 1, 1);
      break;
    case UIEV_CLICKED:
      OpenCurrent();
      return UI_HANDLED_SUCCESS;
    case UIEV_OUTSIDE_TAP:
      CloseMenus();
      return UI_HANDLED_SUCCESS;
    case EV_COMMAND:
      CloseMenus();
      return OnMenuCommand(event.SignedCode());
    case EV_POPUP_ANSWER: {
      // The answered box goes first, because the branches below may show a new one.
      HideMessage();
      const uint32_t answer = event.Code();
      const bool yes = event.Value() == kAnswerYes;
      if (answer == EV_CONFIRM_DELETE_ANSWER && yes) {
        // The tile number is kept because Populate rebuilds the grid. After deleting tile 2 of
        // five, the former tile 3 stands at 2 and becomes the current one.
        const int32_t tile = CurrentTile();
        if (DeleteCurrent()) {
          ShowText(UI_TEXT_DELETED, "Deleted.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
          Populate(m_currentFolder);
          SelectTile(tile);
        }
        return UI_NOT_HANDLED;
      }
      // The same answer id serves two questions. With a move pending, yes repeats it with
      // overwrite and no leaves things as they are; without one it concerns a typed title and
      // falls through to EditTitle.
      if (answer == EV_TITLE_IN_USE_ANSWER && HasPendingMove()) {
        if (yes) MoveAndAnnounce(m_moveSource, m_moveTarget, true);
        return UI_NOT_HANDLED;
      }
      // A refused title is offered again with the text typed.
      if (answer == EV_ERROR_POPUP_DONE || answer == EV_INVALID_INPUT_POPUP_DONE || answer == EV_TITLE_IN_USE_ANSWER) {
        EditTitle();
        return UI_NOT_HANDLED;
      }
      return UI_NOT_HANDLED;
    }
    case EV_ROW_EVENT_33: {
      auto* dragged = event.Subject<uiThumbnailRow>();
      auto* target = event.Pointer<uiThumbnailRow>();
      if (!dragged || !target || !m_grid) return UI_HANDLED_SUCCESS;
      // Source and target are stored in members, as the answer to a title conflict comes later as
      // a separate event. For a drop on tile 0 the target is PAGE_BOOKMARK_INDEX, the item that
      // Populate gave to "<<Back".
      m_moveSource = ItemOfTile(m_grid->IndexOf(dragged));
      m_moveTarget = ItemOfTile(m_grid->IndexOf(target));
      MoveAndAnnounce(m_moveSource, m_moveTarget, false);
      return UI_HANDLED_SUCCESS;
    }
    case EV_TEXT_INPUT_DONE:
      OnTextInput(event.Pointer<const char>());
      return UI_HANDLED_SUCCESS;
    case EV_ROW_EVENT_30:
    case EV_ROW_EVENT_37: return OnMenuCommand(kActionContext);
    case EV_ROW_EVENT_32:
      EditCurrent();
      return UI_HANDLED_SUCCESS;
    case EV_ROW_EVENT_3C: {
      const auto* code = event.Pointer<const int32_t>();
      if (event.Source() && code && *code == kActionSend && SelectedBookmark() > 0) {
        ShowText(kTextSent, "Sent Successfully.", UI_MSGBOX_TIMED, 0);
      }
      break;
    }
    case EV_LIST_EVENT_58:
      // An open options panel is built anew, so its rows are enabled according to the bookmark
      // that is current now.
      if (m_options) ShowOptionsMenu();
      if (KeyMode()) CloseContext();
      break;
    case EV_UI_REFRESH:
      if (m_header) m_header->SetEnabled(KeyMode() ? 0 : 1);
      break;
    case UIEV_CHILD_DESTROYED: {
      const Piece piece = ReleaseChild(event.FirstWord());
      // The manager takes the command bar back.
      if ((piece == Piece::kFavoriteDialog || piece == Piece::kSendDialog) && m_state != UISTATE_DESTROYED) {
        OnActivate();
      }
      return UI_NOT_HANDLED;
    }
    default: break;
  }
  return uiFavoritesGridDialog::OnDialogEvent(event);
}

void uiFavoritesManagerScreen::OnLayoutChanged(uint32_t value) {
  PlaceDialog();
  OnActivate();
  PlaceGrid();
  // Read before Populate throws the rows away; the range test below covers a listing that has
  // become shorter.
  const int32_t tile = CurrentTile();
  Populate(m_createdFolder);
  if (tile >= 0 && m_grid && tile < m_grid->RowCount()) m_grid->SelectRow(tile);
  if (m_options) ShowOptionsMenu();
  // The context panel is placed by its tile, so it is closed and opened again once the grid has
  // its new place.
  if (m_context) {
    CloseContext();
    ShowContextMenu();
  }
  uiFavoritesGridDialog::OnLayoutChanged(value);
}
