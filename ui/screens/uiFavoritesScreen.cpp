// The favorites screen (see uiFavoritesScreen.h).
#include "ui/screens/uiFavoritesScreen.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageQuery.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoriteDialog.h"
#include "ui/screens/uiFavoritesManagerScreen.h"
#include "ui/screens/uiItemListPanel.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiImageView.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

// Used as the default place of this screen and again for the folder screen, which thus covers the
// same area.
constexpr uint32_t kRectScreen = 93;
constexpr uint32_t kRectDecoration = 106;
constexpr uint32_t kRectCorner = 136;
constexpr uint32_t kRectOptions = 124;
// Only the height counts: ShowOptions uses it to make room for rows.
constexpr uint32_t kRectPanelRow = 427;
// The largest signed 32-bit value, set as the stacking property of the corner image.
constexpr uint32_t kTopmost = 0x7FFFFFFF;
constexpr uint32_t kStackingProperty = 1;
constexpr uint32_t kBookmarkIcon = 200;
constexpr uint32_t kFolderIcon = 202;
// A flick must be faster than this to the left; a speed of exactly 100 is not enough.
constexpr int32_t kFlickSpeed = 100;
// Texts.
constexpr uint32_t kTextTitle = 505;
constexpr uint32_t kTextEdit = 169;
constexpr uint32_t kTextDelete = 170;
constexpr uint32_t kTextAddFavorite = 493;
constexpr uint32_t kTextNewFolder = 494;
constexpr uint32_t kTextSetHome = 491;
constexpr uint32_t kTextSetMedia = 492;
constexpr uint32_t kTextDeleteAll = 490;
constexpr uint32_t kTextSent = 626;
constexpr uint32_t kTextSend = 495;
// Menu commands of the screen's menus and their actions.
struct MenuAction {
  // The id that OnMenuCommand looks up.
  int32_t menuId;
  // The code given to DoCommand for that id.
  int32_t action;
};
constexpr MenuAction kMenuActions[] = {{30, uiFavoritesScreen::kActionNewFolder},
                                       {31, uiFavoritesGridDialog::kActionEdit},
                                       {32, uiFavoritesGridDialog::kActionDelete},
                                       {33, uiFavoritesScreen::kActionDeleteAll},
                                       {61, uiFavoritesGridDialog::kActionSend},
                                       {97, uiFavoritesScreen::kActionClose},
                                       {34, uiFavoritesScreen::kActionCloseOptions}};


// The children of folder 1 of a type with exactly that title.
template <class Visit>
void ForEachChildTitled(uint32_t type, const char* title, Visit visit) {
  // The count is read once before the loop, so visit must not add or remove children of the
  // folder. Every match is visited: two children with the same title and type give two calls.
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, i);
    if (ui_PageStorage_GetItemType(child) == type && uiFavoritesGridDialog::ItemTitle(child) == title) visit(child);
  }
}

}  // namespace

const uiScreenMaker uiFavoritesScreen::kMaker = {&uiFavoritesScreen::Make, nullptr};

int uiFavoritesScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  // Both pointers are checked before anything is allocated. After that *out is set at once, to
  // null when memory is short. When Create fails the result is 0 but *out still holds the new
  // object, so the two must be looked at separately.
  if (!request || !out) return 0;
  auto* screen = new (std::nothrow) uiFavoritesScreen();
  *out = screen;
  if (!screen) return 0;
  const fwRect rect = request->hasRect ? request->rect : ui_LayoutRect(kRectScreen);
  return screen->Create(request->parent, &rect);
}

// ------------------------------------------------------------ life

uiFavoritesScreen::uiFavoritesScreen() = default;

uiFavoritesScreen::~uiFavoritesScreen() {
  // Destroy returns at once when the screen was closed before, so this is harmless after a normal
  // close and covers a screen deleted while still open.
  uiFavoritesScreen::Destroy();
  if (uiFavoritesManagerScreen* folder = m_folderScreen) {
    // The member is cleared before the object is given away. A late UIEV_CHILD_DESTROYED then no
    // longer matches it, and the folder screen is not released a second time.
    m_folderScreen = nullptr;
    uiDeferredRelease::End(folder);
  }
  delete m_decoration;
  delete m_corner;
  m_decoration = nullptr;
  m_corner = nullptr;
}

void uiFavoritesScreen::Destroy() {
  // Guards against a second pass, since closing can be started by a command, by opening a
  // favorite, by a flick and by the destructor.
  if (m_state == UISTATE_DESTROYED) return;
  // The folder screen and the images are closed before the base class takes down the window they
  // belong to. The image objects themselves live on until the destructor deletes them.
  if (m_folderScreen) m_folderScreen->Destroy();
  if (m_decoration) m_decoration->Destroy();
  if (m_corner) m_corner->Destroy();
  uiFavoritesGridDialog::Destroy();
  // The title bar the screen covered is shown again: its favorites row
  // takes the changes made here.
  uiMainFrame* frame = uiMainFrame::Current();
  // The frame, its title bar and the bar's native window may each be missing at this point, for
  // instance during shutdown, so each is tested.
  uiWindow* title = frame ? frame->TitleBar() : nullptr;
  if (title && title->Native() && title->IsVisible()) title->Show(1, 0, 1);
}

// The images are made before OnActivate, which shows or hides the corner. Neither a missing image
// nor a failed listing makes Create fail; only the dialog itself is required.
int uiFavoritesScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!CreateGridDialog(parent, rect, uiAppContext::Text(kTextTitle, "Favorites"), KeyMode() ? 0 : 1)) return 0;
  m_decoration = MakeDecoration(kDecorationImage, kRectDecoration);
  m_corner = MakeDecoration(kCornerImage, kRectCorner);
  if (m_corner) m_corner->SetProperty(kStackingProperty, kTopmost);
  FillFolder(PAGE_BOOKMARK_INDEX);
  OnActivate();
  return 1;
}

// Gives back a shown view or null, never a half-made one. The caller owns the result, and the
// users of m_decoration and m_corner accept null.
uiImageView* uiFavoritesScreen::MakeDecoration(uint32_t image, uint32_t layoutId) {
  auto* view = new (std::nothrow) uiImageView();
  if (!view) return nullptr;
  const fwRect rect = ui_LayoutRect(layoutId);
  if (!view->Create(this, &rect, UIWS_TRANSPARENT)) {
    delete view;
    return nullptr;
  }
  view->imageId = image;
  view->Show(1, 0, 1);
  return view;
}

void uiFavoritesScreen::PlaceDecoration(uiImageView* view, uint32_t layoutId) {
  if (!view) return;
  const fwRect rect = ui_LayoutRect(layoutId);
  view->SetRect(&rect, 1);
}

// ------------------------------------------------------------ tiles

int uiFavoritesScreen::FillFolder(int32_t folder) {
  // The grid is filled in a fixed order: favorites bar folder, other folders, home bookmark, other
  // bookmarks. Bar and home are looked up among the children of PAGE_BOOKMARK_INDEX, the rest
  // comes from a query filtered by folder.
  m_folder = folder;
  if (!m_grid) return 0;
  m_grid->Reset();
  // The favorites bar first: a folder look with an option button.
  ForEachChildTitled(PAGEITEM_TYPE_BOX, uiMainFrame::kFavoriteBarTitle, [this](int32_t child) {
    AddTile(child, uiMainFrame::kFavoriteBarTitle, kFolderIcon, 1 | UIROW_ACCEPTS_DROP, true, false, false);
  });
  uiPageQuery* query = ui_PageStorage_CreateQuery();
  uiPageQueryResult* result = nullptr;
  if (query && ui_PageStorage_SetQuery(query, 1, 0, 2, "") == PAGE_OK) result = ui_PageStorage_RunQuery(query);
  // By now the bar tile may already be in the grid, so a failed query resets it again and leaves
  // an empty grid rather than a partial one.
  if (!result) {
    if (query) ui_PageStorage_ReleaseQuery(query);
    m_grid->Reset();
    return 0;
  }
  const int32_t count = ui_PageStorage_GetResultCount(result);
  // The query is not limited to one folder, so each hit is tested for its parent. Items with an
  // empty title get no tile.
  auto inFolder = [&](int32_t index, uint32_t type) {
    return ui_PageStorage_GetParentIndex(index) == folder && ui_PageStorage_GetItemType(index) == type &&
           ui_PageStorage_GetTitleLength(index) > 0;
  };
  // The results are walked twice, here for folders and below for bookmarks, which puts the folders
  // first whatever order the query returns.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetResultIndex(result, i);
    if (!inFolder(index, PAGEITEM_TYPE_BOX)) continue;
    const fwString title = ItemTitle(index);
    // The reserved titles are skipped here, as ForEachChildTitled places those items itself;
    // without this test the bar folder would appear twice.
    if (title == uiMainFrame::kFavoriteBarTitle || title == uiMainFrame::kHomeBookmarkTitle) continue;
    AddItemTile(index, false);
  }
  // The carrier's home bookmark stays where it is: it is not dragged.
  ForEachChildTitled(PAGEITEM_TYPE_BOOKMARK, uiMainFrame::kHomeBookmarkTitle, [this](int32_t child) {
    AddTile(child, uiMainFrame::kHomeBookmarkTitle, kBookmarkIcon, 1, true, true, true);
  });
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetResultIndex(result, i);
    if (!inFolder(index, PAGEITEM_TYPE_BOOKMARK) || ItemTitle(index) == uiMainFrame::kHomeBookmarkTitle) continue;
    AddItemTile(index, true);
  }
  // The results are read up to the end of the second loop, so the query can be released only here.
  ui_PageStorage_ReleaseQuery(query);
  // Every fill ends on the first tile. Callers that want to stay where they were save CurrentTile
  // before and call SelectTile after.
  m_grid->SelectRow(0);
  if (m_activateAfterFill) OnActivate();
  m_grid->Redraw();
  return 1;
}

void uiFavoritesScreen::Refill() {
  const int32_t tile = CurrentTile();
  FillFolder(PAGE_BOOKMARK_INDEX);
  SelectTile(tile);
}

void uiFavoritesScreen::RefillKeeping() {
  // From here on FillFolder no longer calls OnActivate, so a refill leaves the command bar alone.
  // The flag is not put back, unlike in OnLayoutChanged.
  m_activateAfterFill = 0;
  Refill();
}

int32_t uiFavoritesScreen::TileCountOfType(int32_t type) const {
  int32_t tiles = 0;
  // Counts what the grid shows, not what storage holds: the comparison adds 1 for a match and 0
  // otherwise. Without a grid the result is 0.
  for (int32_t tile = 0; m_grid && tile < m_grid->RowCount(); ++tile) {
    tiles += int32_t(ui_PageStorage_GetItemType(ItemOfTile(tile))) == type;
  }
  return tiles;
}

int32_t uiFavoritesScreen::FolderTileCount() const { return TileCountOfType(PAGEITEM_TYPE_BOX); }
int32_t uiFavoritesScreen::BookmarkTileCount() const { return TileCountOfType(PAGEITEM_TYPE_BOOKMARK); }

bool uiFavoritesScreen::CurrentIsFolder() const {
  return ui_PageStorage_GetItemType(CurrentItem()) == PAGEITEM_TYPE_BOX;
}

bool uiFavoritesScreen::CurrentIsReserved() const { return ui_Favorites_IsReserved(CurrentItem()); }

// ------------------------------------------------------------ commands

void uiFavoritesScreen::OnActivate() {
  FillCommandBar();
  // The corner image is for touch use only and is hidden in key mode.
  if (m_corner) m_corner->Show(KeyMode() ? 0 : 1, 0, 1);
}

fwResult uiFavoritesScreen::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandOpen: OpenCurrent(); break;
    case UI_COMMAND_CLOSE_BACK: DoCommand(kActionClose); break;
    case kCommandCloseOptions: CloseOptions(); break;
    case kCommandOptions: ShowOptions(1); break;
    case kCommandNewFolder: DoCommand(kActionNewFolder); break;
    case kCommandSend: DoCommand(kActionSend); break;
    default: break;
  }
  return UI_HANDLED_SUCCESS;
}

// Translates a menu id through kMenuActions and runs the action; 30, for example, becomes
// kActionNewFolder. Menu events that reach OnDialogEvent already carry action codes and go to
// DoCommand without this table.
fwResult uiFavoritesScreen::OnMenuCommand(int32_t menuId) {
  for (const MenuAction& entry : kMenuActions) {
    if (entry.menuId != menuId) continue;
    DoCommand(entry.action);
    return UI_HANDLED_SUCCESS;
  }
  return UI_NOT_HANDLED;
}

// Command bar, menus, row events and clicks on folders meet here. The options panel is closed
// first, so no action runs with it still open. The frame can be null and is used only where it is
// tested.
void uiFavoritesScreen::DoCommand(int32_t code) {
  CloseOptions();
  uiMainFrame* frame = uiMainFrame::Current();
  switch (code) {
    case kActionSend: OpenSend(); break;
    case kActionAdd:
      OpenFavoriteDialog(UI_FORM_ADD_BOOKMARK, -1, uiFavoriteDialog::kTextAddFavorite, "Add Favorite",
                         uiAppContext::Text(UI_TEXT_UNTITLED, "Untitled"), "http://", PAGE_BOOKMARK_INDEX);
      break;
    case kActionNewFolder:
      if (frame) frame->ReleaseMenuPopup();
      StartNewFolder();
      break;
    case kActionContext: ShowContext(); break;
    case kActionEdit:
      CloseMenus();
      // Folders and bookmarks have different forms, so the type of the current item picks the
      // editor; both editors refuse reserved items.
      if (CurrentIsFolder()) EditFolder();
      else EditBookmark();
      break;
    case kActionHome: SetHomePage(CurrentItem()); break;
    case kActionExport: ExportItem(CurrentItem()); break;
    case kActionDelete:
      if (frame) frame->ReleaseMenuPopup();
      // False asks the question first. The same method runs again with true when the box is
      // answered with yes.
      DeleteCurrent(false);
      break;
    case kActionDeleteAll:
      ShowText(UI_TEXT_DELETE_ALL_FAVORITES, "Are you sure you want to \ndelete All Favorites?", UI_MSGBOX_YES_NO,
               EV_CONFIRM_DELETE_ALL_ANSWER);
      break;
    case kActionOpenFolder: OpenFolder(); break;
    case kActionClose: Close(); break;
    default: break;
  }
}

void uiFavoritesScreen::Close() { Destroy(); }

// A folder goes to OpenFolder through DoCommand, a bookmark is loaded in the active view. An item
// without an address leaves the screen open.
void uiFavoritesScreen::OpenCurrent() {
  const int32_t item = CurrentItem();
  if (item < 0) return;
  if (ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX) {
    DoCommand(kActionOpenFolder);
    return;
  }
  const fwString url = ItemUrl(item);
  if (url.IsEmpty()) return;
  uiMainFrame* frame = uiMainFrame::Current();
  // The address and the frame were fetched before this call, as the current item must not be read
  // once the screen is destroyed. Closing first also leaves the view uncovered when the page
  // loads.
  Destroy();
  if (!frame) return;
  auto* view = static_cast<uiBrowser*>(frame->ActiveView());
  if (view && uiBrowser::IsLive(view)) {
    uiBrowser::ControlTable()->Navigate(view->Handle(), url);
    return;
  }
  // The event holds only a pointer into url, which lives until the function ends.
  fwEvent event = {EV_NAVIGATE_URL, 0, reinterpret_cast<uintptr_t>(url.GetString()), 0};
  uiWindow::DispatchEvent(frame, &event);
}

void uiFavoritesScreen::OpenFolder() {
  const int32_t item = CurrentItem();
  if (item < 1 || ui_PageStorage_GetItemType(item) != PAGEITEM_TYPE_BOX) return;
  // At most one folder screen is held. An earlier one is detached from the member before it is
  // released, so that its closing event is not taken for that of the new screen.
  if (uiFavoritesManagerScreen* old = m_folderScreen) {
    m_folderScreen = nullptr;
    uiDeferredRelease::End(old);
  }
  auto* screen = new (std::nothrow) uiFavoritesManagerScreen();
  if (!screen) return;
  const fwRect rect = ui_LayoutRect(kRectScreen);
  if (!screen->Create(this, &rect, item)) {
    // The failed screen is not yet stored or listened to, so it can be destroyed and deleted on
    // the spot.
    screen->Destroy();
    delete screen;
    return;
  }
  m_folderScreen = screen;
  // Without this the screen would miss the folder's EV_LIST_ITEM_OPEN, its form and move events
  // and its UIEV_CHILD_DESTROYED, on which closing, refilling and release depend.
  screen->AddListener(this);
  // The slide is set up before Show and run after it. If either step fails, the folder screen is
  // still shown, just without movement.
  const int begun = ui_BeginTransition(0);
  const int slid = ui_AddSlideTransition(screen, UIDIR_RIGHT, 0, UITRANSITION_MS);
  screen->Show(1, 1, 1);
  if (begun && slid) ui_RunTransition(1);
  // A refill behind the folder screen must not take the command bar from it.
  m_activateAfterFill = 0;
}

// ------------------------------------------------------------ panels

void uiFavoritesScreen::ShowOptions(int open) {
  if (!open) {
    CloseOptions();
    return;
  }
  const bool keyMode = KeyMode();
  const int32_t item = CurrentItem();
  // Edit and delete need a real item that is not reserved; their rows stay in the panel but are
  // disabled otherwise.
  const bool editable = item >= 1 && !CurrentIsReserved();
  const bool folder = CurrentIsFolder();
  // Exactly enough for the longest case, key mode on a bookmark with eight rows. On a folder in
  // key mode there are six, without key mode four. A new row needs a larger array.
  PanelRow rows[8];
  int count = 0;
  if (keyMode) rows[count++] = {kActionEdit, kTextEdit, editable};
  rows[count++] = {kActionAdd, kTextAddFavorite, true};
  rows[count++] = {kActionNewFolder, kTextNewFolder, FolderTileCount() < kFolderTileLimit};
  // Sending takes the bookmarks of the grid: there must be one.
  rows[count++] = {kActionSend, kTextSend, BookmarkTileCount() > 0};
  if (keyMode && !folder) {
    rows[count++] = {kActionHome, kTextSetHome, true};
    rows[count++] = {kActionExport, kTextSetMedia, ui_Favorites_CanExport(item)};
  }
  if (keyMode) rows[count++] = {kActionDelete, kTextDelete, editable};
  rows[count++] = {kActionDeleteAll, kTextDeleteAll, true};
  fwRect rect = ui_LayoutRect(kRectOptions);
  const int32_t rowHeight = ui_LayoutRect(kRectPanelRow).Height();
  // The panel grows upwards by the Send row.
  rect.top -= rowHeight;
  // Only the top edge moves, so the panel gets taller. With top 300 and rows of 40: without key
  // mode the top returns to 300; in key mode it is 260, and in portrait 220 for a folder or 140
  // for a bookmark. The difference of two rows is home page and export, which folders lack.
  if (!keyMode) {
    rect.top += rowHeight;
  } else if (ui_GetScreenOrientation() == UI_ORIENTATION_PORTRAIT) {
    rect.top -= rowHeight * (folder ? 1 : 3);
  }
  OpenPanel(false, rect, rows, count);
}

void uiFavoritesScreen::ShowContext() {
  // This menu exists for touch use only; in key mode the same actions are in the options panel.
  if (KeyMode()) return;
  const int32_t tile = CurrentTile();
  const int32_t item = ItemOfTile(tile);
  if (item < 0) return;
  const bool home = item == ui_FindHomeBookmark();
  const bool folder = ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX;
  PanelRow rows[4];
  int count = 0;
  // The home bookmark can be neither edited nor deleted, so both rows are shown disabled for it.
  rows[count++] = {kActionEdit, kTextEdit, !home};
  if (!folder) {
    rows[count++] = {kActionHome, kTextSetHome, true};
    rows[count++] = {kActionExport, kTextSetMedia, ui_Favorites_CanExport(item)};
  }
  rows[count++] = {kActionDelete, kTextDelete, !home};
  // True for an ordinary folder; a bookmark or the favorites bar folder passes false to the
  // placement.
  const bool small = folder && item != ui_FindFavoriteBarFolder();
  OpenPanel(true, ContextPanelRect(tile, small), rows, count);
}

// ------------------------------------------------------------ edits

void uiFavoritesScreen::StartNewFolder() {
  // A refused name is offered again before a generated one. It is copied first and the flag
  // cleared after, so it is used for this one dialog.
  const fwString name = m_pendingValid ? m_pendingText : ui_Favorites_NewFolderName();
  // Tells OnTextInput and OfferNameAgain that the text names a new folder and not the current
  // item.
  m_newFolderInput = 1;
  m_pendingValid = 0;
  OpenFavoriteDialog(UI_FORM_NEW_FOLDER, -1, uiFavoriteDialog::kTextNewFolder, "New Folder", name, nullptr,
                     PAGE_BOOKMARK_INDEX);
}

void uiFavoritesScreen::EditFolder() {
  const int32_t item = CurrentItem();
  // Repeats the checks that the menus make, since an edit can also arrive through a row event that
  // has no disabled state.
  if (item < 1 || !CurrentIsFolder() || CurrentIsReserved()) return;
  fwString title = ItemTitle(item);
  if (title.IsEmpty()) title = uiAppContext::Text(UI_TEXT_NO_FOLDER, "No Folder");
  OpenFavoriteDialog(UI_FORM_EDIT_FOLDER, item, uiFavoriteDialog::kTextEditFolder, "Edit Folder", title, nullptr,
                     ui_PageStorage_GetParentIndex(item));
}

void uiFavoritesScreen::EditBookmark() {
  const int32_t item = CurrentItem();
  // Folders and reserved bookmarks are turned away here, before any dialog is made.
  if (item < 1 || ui_PageStorage_GetItemType(item) != PAGEITEM_TYPE_BOOKMARK || CurrentIsReserved()) return;
  fwString title = ItemTitle(item);
  if (title.IsEmpty()) title = uiAppContext::Text(UI_TEXT_UNTITLED, "Untitled");
  OpenFavoriteDialog(UI_FORM_EDIT_BOOKMARK, item, uiFavoriteDialog::kTextEditFavorite, "Edit Favorite", title,
                     ItemUrl(item), ui_PageStorage_GetParentIndex(item));
}

void uiFavoritesScreen::StartRename() {
  const int32_t item = CurrentItem();
  if (item < 1 || CurrentIsReserved()) return;
  const fwString text = m_pendingValid ? m_pendingText : ItemTitle(item);
  // The keyboard is requested only outside key mode. Its text comes back as EV_TEXT_INPUT_DONE and
  // ends in OnTextInput.
  if (!KeyMode()) RequestKeyboard(text);
}

void uiFavoritesScreen::OfferNameAgain() {
  if (m_newFolderInput) StartNewFolder();
  else StartRename();
}

void uiFavoritesScreen::OnTextInput(const char* text) {
  if (uiMainFrame* frame = uiMainFrame::Current()) frame->HideUrlInput();
  // Dropped before the checks, so a text from an earlier attempt is not offered in place of this
  // one.
  m_pendingText.Empty();
  m_pendingValid = 0;
  if (m_newFolderInput) {
    // On a refused name m_newFolderInput stays 1, so that OfferNameAgain leads back to the new
    // folder dialog and not to a rename of the current tile.
    if (!CheckFolderName(PAGE_BOOKMARK_INDEX, -1, text)) return;
    m_newFolderInput = 0;
    // A negative index means the folder was not made. The flag is already cleared by then, so this
    // failure does not start another round.
    if (ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, ui_Favorites_Trim(text)) < 0) {
      ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_TIMED, EV_LIMIT_POPUP_DONE);
      return;
    }
    ui_Favorites_NotifyChanged(PAGE_BOOKMARK_INDEX);
    RefillKeeping();
    return;
  }
  const int32_t item = CurrentItem();
  if (item < 1 || CurrentIsReserved() || !CheckTitle(item, text)) return;
  const fwString title = ui_Favorites_Trim(text);
  if (ui_PageStorage_SetTitle(item, title) != PAGE_OK) return;
  // The tile is changed in place, which keeps order and selection without a refill. Nothing is
  // shown or announced unless storage has accepted the title.
  if (uiBookmarkRow* tile = TileAt(CurrentTile())) tile->SetText(title);
  if (m_grid) m_grid->Redraw();
  ui_Favorites_NotifyChanged(ui_PageStorage_GetParentIndex(item));
}

void uiFavoritesScreen::DeleteCurrent(bool confirmed) {
  const int32_t item = CurrentItem();
  // The question depends on the item, and 0 means there is none to ask, in which case the item is
  // not deleted. The check runs again on the confirmed call, because the item is read afresh from
  // the current tile.
  const uint32_t question = ui_Favorites_DeleteQuestion(item);
  if (!question) return;
  if (!confirmed) {
    ShowText(question, question == UI_TEXT_DELETE_FAVORITE ? "Delete this favorite?" : "Delete this folder?",
             UI_MSGBOX_YES_NO, EV_CONFIRM_DELETE_ANSWER);
    return;
  }
  // FillFolder selects the first tile, so the position is taken now. Deleting tile 3 puts the next
  // item at 3, which then becomes current.
  const int32_t tile = CurrentTile();
  bool deleted = false;
  if (ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX) {
    deleted = ui_Favorites_DeleteFolder(item);
    // The change is announced here for a folder only; the bookmark branch has no call of its own.
    if (deleted) ui_Favorites_NotifyChanged(PAGE_BOOKMARK_INDEX);
  } else {
    deleted = ui_Favorites_DeleteBookmark(item);
  }
  if (!deleted) {
    ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_TIMED, EV_LIMIT_POPUP_DONE);
    return;
  }
  m_activateAfterFill = 0;
  FillFolder(PAGE_BOOKMARK_INDEX);
  SelectTile(tile);
  ShowText(UI_TEXT_DELETED, "Deleted.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
}

// ------------------------------------------------------------ events

fwResult uiFavoritesScreen::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }

fwResult uiFavoritesScreen::OnPointerDown(int32_t x, int32_t y) {
  // The press point is kept in members before the base class handles the press.
  m_pressX = x;
  m_pressY = y;
  return uiFavoritesGridDialog::OnPointerDown(x, y);
}

// Moves and releases end here and are not passed to the base class.
fwResult uiFavoritesScreen::OnPointerMove(int32_t, int32_t) { return UI_HANDLED; }
fwResult uiFavoritesScreen::OnPointerUp(int32_t, int32_t) { return UI_HANDLED; }

fwResult uiFavoritesScreen::OnEvent(const uiEvent& event) {
  // Each id is accepted only from the windows that may send it, and everything else is left to the
  // base class. The null tests matter: an event without a window would otherwise equal a member
  // that is null because its panel is closed.
  const bool fromSelf = event.Window() == this;
  const bool fromGrid = event.Window() && event.Window() == m_grid;
  const bool fromFolder = event.Window() && event.Window() == m_folderScreen;
  bool pass = false;
  switch (event.Id()) {
    case EV_POPUP_ANSWER: pass = event.Window() && event.Window() == m_box; break;
    case EV_COMMAND:
    case UIEV_OUTSIDE_TAP:
    case EV_FORM_CANCEL:
    case EV_LIST_EVENT_51:
    case EV_LIST_EVENT_58:
    case UIEV_CHILD_DESTROYED:
    case EV_KEY_DOWN: pass = fromSelf; break;
    case UIEV_MENU_COMMAND: pass = event.Window() && (event.Window() == m_options || event.Window() == m_context); break;
    case UIEV_CLICKED:
    case UIEV_FLICK:
    case EV_ROW_EVENT_32:
    case EV_ROW_EVENT_33:
    case EV_ROW_EVENT_37: pass = fromGrid; break;
    case EV_LIST_ITEM_OPEN:
    // EV_LIST_ITEM_OPEN comes from the folder screen when a bookmark is opened there, and from
    // this window itself after a flick.
    case EV_FORM_OK: pass = fromSelf || fromFolder; break;
    case EV_LIST_SELECTION_CHANGED: pass = (event.Window() && event.Window() == m_panel) || fromFolder; break;
    case EV_TEXT_INPUT_DONE: pass = IsTextInputSource(event.Window()); break;
    case EV_ROW_EVENT_3C: pass = event.Window() && event.Window() == m_panel; break;
    case UIEV_COMMAND_KEY: pass = fromSelf && event.Code() == uint32_t(kCommandCloseOptions); break;
    default: break;
  }
  if (pass) return OnDialogEvent(event);
  return uiFavoritesGridDialog::OnEvent(event);
}

fwResult uiFavoritesScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_POPUP_ANSWER: {
      // The old box is removed before any branch runs, since several of them show the next one.
      HideMessage();
      const uint32_t answer = event.Code();
      const bool yes = event.Value() == kAnswerYes;
      if (answer == EV_CONFIRM_DELETE_ANSWER && yes) {
        DeleteCurrent(true);
      } else if (answer == EV_CONFIRM_DELETE_ALL_ANSWER && yes) {
        ui_Favorites_DeleteAll();
        RefillKeeping();
        ShowText(UI_TEXT_DELETED, "Deleted.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
      } else if (answer == EV_TITLE_IN_USE_ANSWER) {
        // One answer id stands for two conflicts. With a pending move, yes repeats the move with
        // overwrite and no drops it; otherwise a typed name was already taken and is offered
        // again.
        if (HasPendingMove()) {
          if (yes) MoveItem(m_moveSource, m_moveTarget, true);
        } else {
          OfferNameAgain();
        }
      } else if (answer == EV_ERROR_POPUP_DONE) {
        // After this kind of error the typed text is thrown away, so the dialog starts from the
        // generated or stored name. An invalid input, the next case, keeps it for correction.
        m_pendingValid = 0;
        m_pendingText.Empty();
        OfferNameAgain();
      } else if (answer == EV_INVALID_INPUT_POPUP_DONE) {
        OfferNameAgain();
      }
      return UI_NOT_HANDLED;
    }
    case EV_COMMAND:
      CloseMenus();
      DoCommand(event.SignedCode());
      return UI_HANDLED_SUCCESS;
    case UIEV_OUTSIDE_TAP:
      CloseMenus();
      return UI_HANDLED_SUCCESS;
    case UIEV_MENU_COMMAND:
      DoCommand(event.SignedCode());
      return UI_HANDLED_SUCCESS;
    case UIEV_CLICKED:
      OpenCurrent();
      return UI_HANDLED_SUCCESS;
    case UIEV_FLICK: {
      const int32_t vx = event.SignedCode();
      const int32_t vy = event.Index();
      // Only a fast flick to the left that is more horizontal than vertical counts. A speed of
      // -150 across and 40 down passes; -150 and -200 does not, and neither does -100 across.
      if (vx < -kFlickSpeed && std::abs(vx) > std::abs(vy)) {
        if (!KeyMode() && m_corner) m_corner->Show(0, 0, 1);
        if (uiMainFrame* frame = uiMainFrame::Current(); frame && frame->Native()) {
          // The history screen is requested from the frame first. The second event goes to this
          // window and comes back as EV_LIST_ITEM_OPEN, which closes the screen; posting both
          // avoids destroying it inside its own flick handling.
          fwEvent history = {EV_COMMAND, 0, SCREEN_HISTORY, 0};
          frame->Native()->PostEvent(&history);
        }
        if (m_native) {
          fwEvent open = {EV_LIST_ITEM_OPEN, 0, 0, 0};
          m_native->PostEvent(&open);
        }
        return UI_HANDLED_SUCCESS;
      }
      return UI_NOT_HANDLED;
    }
    case EV_LIST_ITEM_OPEN:
      if (event.Window() && event.Window() == m_folderScreen) ui_MainFrame::SetViewMode(1);
      Destroy();
      return UI_HANDLED_SUCCESS;
    case EV_FORM_OK:
    case EV_LIST_SELECTION_CHANGED:
      RefillKeeping();
      return UI_HANDLED_SUCCESS;
    case EV_FORM_CANCEL: {
      // A cancelled form ends the new folder input, so that a later text is taken as a title for
      // the current item.
      m_newFolderInput = 0;
      RefillKeeping();
      const char* text = event.Pointer<const char>();
      // The event may carry a folder title. The first folder tile with exactly that title is
      // selected; with no text or no match the selection from the refill stays.
      if (text && *text) {
        for (int32_t tile = 0; m_grid && tile < m_grid->RowCount(); ++tile) {
          const int32_t item = ItemOfTile(tile);
          if (ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX && ItemTitle(item) == text) {
            m_grid->SelectRow(tile);
            break;
          }
        }
      }
      return UI_HANDLED_SUCCESS;
    }
    case EV_TEXT_INPUT_DONE:
      OnTextInput(event.Pointer<const char>());
      return UI_HANDLED_SUCCESS;
    case EV_ROW_EVENT_32:
      DoCommand(kActionEdit);
      return UI_HANDLED_SUCCESS;
    case EV_ROW_EVENT_37:
      DoCommand(kActionContext);
      return UI_HANDLED_SUCCESS;
    case EV_ROW_EVENT_33: {
      auto* dragged = event.Subject<uiThumbnailRow>();
      auto* target = event.Pointer<uiThumbnailRow>();
      if (!dragged || !target || !m_grid) return UI_HANDLED_SUCCESS;
      const int32_t item = ItemOfTile(m_grid->IndexOf(dragged));
      const int32_t folder = ItemOfTile(m_grid->IndexOf(target));
      // Kept in members, because a title conflict is answered by a later event that repeats the
      // move from them.
      m_moveSource = item;
      m_moveTarget = folder;
      m_activateAfterFill = 0;
      MoveItem(item, folder, false);
      return UI_HANDLED_SUCCESS;
    }
    case EV_ROW_EVENT_3C: {
      const auto* code = event.Pointer<const int32_t>();
      if (code && *code == kActionSend && ui_PageStorage_GetItemType(CurrentItem()) == PAGEITEM_TYPE_BOOKMARK) {
        ShowText(kTextSent, "Sent Successfully.", UI_MSGBOX_TIMED, 0);
      }
      return UI_HANDLED_SUCCESS;
    }
    case EV_LIST_EVENT_51:
      if (!KeyMode() && m_corner) m_corner->Show(1, 0, 1);
      return UI_HANDLED_SUCCESS;
    case EV_LIST_EVENT_58:
      // Rebuilds the open panel, as its rows and their state depend on the current item.
      if (m_options) ShowOptions(1);
      if (KeyMode()) CloseContext();
      return UI_HANDLED_SUCCESS;
    case UIEV_COMMAND_KEY:
      // Command 9 shows the screen again; the base then carries it out.
      if (event.Code() == uint32_t(kCommandCloseOptions)) Show(1, 1, 1);
      return uiFavoritesGridDialog::OnDialogEvent(event);
    case UIEV_CHILD_DESTROYED: {
      bool wasFolder = false;
      if (m_folderScreen && event.Source() == m_folderScreen) {
        uiWindow* folder = m_folderScreen;
        m_folderScreen = nullptr;
        // The folder screen may still be running the code that sent this event, so its deletion is
        // put off. It is deleted directly only if it cannot be queued.
        if (!uiDeferredRelease::Add(folder)) delete folder;
        wasFolder = true;
      }
      const Piece piece = ReleaseChild(event.FirstWord());
      // A screen that is itself closing must not claim the command bar or start a transition. The
      // child has been released by then.
      if (m_state == UISTATE_DESTROYED) return UI_NOT_HANDLED;
      if (wasFolder || piece == Piece::kFavoriteDialog || piece == Piece::kSendDialog) {
        // The screen takes the command bar back.
        OnActivate();
      }
      if (piece == Piece::kSendDialog) {
        uiMainFrame* frame = uiMainFrame::Current();
        const int begun = ui_BeginTransition(0);
        const int bar = frame && frame->CommandBar() ? ui_AddFadeTransition(frame->CommandBar(), 1) : 0;
        const int self = ui_AddFadeTransition(this, 1);
        // The fade runs if at least one of the two windows joined it; a missing command bar does
        // not stop the screen from fading in.
        if (begun && (bar || self)) ui_RunTransition(1);
      }
      return UI_NOT_HANDLED;
    }
    case EV_KEY_DOWN: return HandleKey(event.Key(), event.SecondWord());
    default: return uiFavoritesGridDialog::OnDialogEvent(event);
  }
}

void uiFavoritesScreen::OnLayoutChanged(uint32_t value) {
  OnActivate();
  PlaceDialog();
  PlaceGrid();
  // The tile is noted before the refill, which would otherwise leave the first one selected.
  const int32_t tile = CurrentTile();
  const bool activate = m_activateAfterFill != 0;
  // OnActivate has already run above, so the flag is held at 0 during the fill to avoid a second
  // call and then restored: 1 becomes 0 and is 1 again afterwards.
  m_activateAfterFill = 0;
  FillFolder(PAGE_BOOKMARK_INDEX);
  m_activateAfterFill = activate ? 1 : 0;
  SelectTile(tile);
  // Open panels are built again after the grid, since their places come from the layout and from
  // the current tile.
  if (m_options) ShowOptions(1);
  if (m_context) {
    CloseContext();
    ShowContext();
  }
  PlaceDecoration(m_decoration, kRectDecoration);
  PlaceDecoration(m_corner, kRectCorner);
  uiFavoritesGridDialog::OnLayoutChanged(value);
}
