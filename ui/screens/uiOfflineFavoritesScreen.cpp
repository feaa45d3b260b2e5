// The offline favorites screen (see uiOfflineFavoritesScreen.h).
#include "ui/screens/uiOfflineFavoritesScreen.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiPageListWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiRowListView.h"

// Shows the bookmark root as a grid of tiles and turns a choice into a hand-over of the bookmark
// or a window over the folder. Make builds the object and Create fills it through FillFolder,
// which also runs again on every layout change. Grid clicks pass from OnEvent to OnDialogEvent and
// on to OnCommand, which either exports the bookmark or has DoCommand open the folder.
// m_folderWindow holds that window until its UIEV_CHILD_DESTROYED arrives here, and the command
// bar is then taken back.
const uiScreenMaker uiOfflineFavoritesScreen::kMaker = {&uiOfflineFavoritesScreen::Make, nullptr};

int uiOfflineFavoritesScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  // The object goes into *out even when Create then fails, so the caller gets 0 together with a
  // screen it still has to release; *out is null only when the allocation failed.
  auto* screen = new (std::nothrow) uiOfflineFavoritesScreen();
  *out = screen;
  return screen ? screen->Create(request->parent, uint32_t(request->values[0]), &request->rect) : 0;
}

uiOfflineFavoritesScreen::uiOfflineFavoritesScreen() = default;

uiOfflineFavoritesScreen::~uiOfflineFavoritesScreen() {
  // Closes the windows while the object is still whole; the folder window's object is dealt with
  // after that.
  uiOfflineFavoritesScreen::Destroy();
  ui_EndOwnedWindow(m_folderWindow);
}

void uiOfflineFavoritesScreen::Destroy() {
  // The folder window lies over this screen, so it is closed before the base takes down the screen
  // itself.
  if (m_folderWindow) m_folderWindow->Destroy();
  uiOfflinePickDialog::Destroy();
}

int uiOfflineFavoritesScreen::Create(uiWindow* parent, uint32_t, const fwRect* rect) {
  if (!parent) return 0;
  if (!CreateGridDialog(parent, rect, uiAppContext::Text(kTextTitle, "Bookmarks"), 0)) return 0;
  FillFolder(PAGE_BOOKMARK_INDEX);
  return 1;
}

// ------------------------------------------------------------ tiles

int uiOfflineFavoritesScreen::FillFolder(int32_t folder) {
  // Every call empties the grid and rebuilds it in passes over the same children. With the
  // children bookmark A, folder F, home bookmark H, folder G, the first pass adds F and G, the
  // second adds H, and A comes from the listing.
  if (!m_grid) return 0;
  m_grid->Reset();
  // The folders in child order, then the carrier home bookmarks.
  const int32_t count = ui_PageStorage_GetChildCount(folder);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(folder, i);
    if (ui_PageStorage_GetItemType(child) == PAGEITEM_TYPE_BOX) AddPickTile(child, ItemTitle(child), true);
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(folder, i);
    if (ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOOKMARK) continue;
    if (ItemTitle(child) == uiMainFrame::kHomeBookmarkTitle) AddPickTile(child, uiMainFrame::kHomeBookmarkTitle, false);
  }
  // On failure OnActivate is skipped as well, and the early return needs its own Redraw to show
  // the tiles added so far.
  if (!AddFolderContents(folder)) {
    m_grid->Redraw();
    return 0;
  }
  m_grid->SelectRow(0);
  // The flag starts at 1, so the first fill sets the command bar. DoCommand clears it once a
  // folder window is up, so that a later Refill does not take the bar from that window.
  if (m_activateAfterFill) OnActivate();
  return 1;
}

void uiOfflineFavoritesScreen::Refill() { FillFolder(PAGE_BOOKMARK_INDEX); }

void uiOfflineFavoritesScreen::AddContentTile(int32_t item) {
  if (ui_PageStorage_GetItemType(item) != PAGEITEM_TYPE_BOOKMARK) return;
  const fwString title = ItemTitle(item);
  // The home bookmarks already have their tiles from the second pass of FillFolder; without this
  // test they would appear twice. Untitled bookmarks get no tile.
  if (title.IsEmpty() || title == uiMainFrame::kHomeBookmarkTitle) return;
  AddPickTile(item, title, false);
}

// ------------------------------------------------------------ commands

fwResult uiOfflineFavoritesScreen::OnCommand(int32_t commandId) {
  if (commandId == kCommandCancel) {
    // Shown over a browser window (the text reached a running program),
    // Cancel goes back to the page; as the whole program it ends it.
    if (ui_MainFrame::ActiveView()) {
      ui_CloseScreenToBrowser();
      Destroy();
    } else {
      StopApplication();
    }
  } else if (commandId == kCommandOpenTile && CurrentTile() >= 0) {
    const int32_t item = CurrentItem();
    if (ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX) DoCommand(kOpenFolder);
    else ExportBookmark(item);
  }
  return UI_HANDLED_SUCCESS;
}

void uiOfflineFavoritesScreen::DoCommand(int32_t code) {
  if (code != kOpenFolder || CurrentTile() < 0) return;
  // One folder window at a time: the previous one is ended before the next is made.
  ui_EndOwnedWindow(m_folderWindow);
  auto* window = new (std::nothrow) uiPageListWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(uiScreenFactory::kLayoutScreen);
  if (!window->Create(this, &rect, CurrentItem())) {
    window->Destroy();
    delete window;
    return;
  }
  // Stored only after Create succeeded, and before the window can send events, so that
  // OnDialogEvent recognises it by this pointer.
  m_folderWindow = window;
  window->AddListener(this);
  ui_BeginTransition(0);
  window->Show(1, 1, 1);
  m_activateAfterFill = 0;
}

// ------------------------------------------------------------ events

fwResult uiOfflineFavoritesScreen::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }
// The three pointer handlers do nothing and do not call the base; a tile is chosen by the grid's
// UIEV_CLICKED instead.
fwResult uiOfflineFavoritesScreen::OnPointerDown(int32_t, int32_t) { return MW_OK; }
fwResult uiOfflineFavoritesScreen::OnPointerMove(int32_t, int32_t) { return MW_OK; }
fwResult uiOfflineFavoritesScreen::OnPointerUp(int32_t, int32_t) { return MW_OK; }

fwResult uiOfflineFavoritesScreen::OnEvent(const uiEvent& event) {
  // The first test matters while there is no grid: an event without a window would otherwise equal
  // the null m_grid.
  const bool fromGrid = event.Window() && event.Window() == m_grid;
  if (fromGrid && (event.Id() == EV_MOUSE_DOWN || event.Id() == EV_MOUSE_MOVE || event.Id() == EV_MOUSE_UP)) {
    const int32_t x = event.X(), y = event.Y();
    const fwResult r = event.Id() == EV_MOUSE_DOWN ? OnPointerDown(x, y) : event.Id() == EV_MOUSE_MOVE ? OnPointerMove(x, y)
                                                                                      : OnPointerUp(x, y);
    return ui_StopsRoute(r) ? UI_HANDLED_SUCCESS : MW_OK;
  }
  // Only these events take the way through this class's OnDialogEvent; all others go straight to
  // uiDialog.
  if (((event.Id() == EV_KEY_DOWN || event.Id() == UIEV_CHILD_DESTROYED) && event.Window() == this) ||
      ((event.Id() == UIEV_CLICKED || event.Id() == EV_ROW_EVENT_34) && fromGrid)) {
    return OnDialogEvent(event);
  }
  return uiDialog::OnEvent(event);
}

fwResult uiOfflineFavoritesScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_KEY_DOWN:
      // Delete ends the application like Cancel.
      return HandleKey(event.Key() == KC_DELETE ? KC_SOFT_RIGHT : event.Key(), event.SecondWord());
    case UIEV_CHILD_DESTROYED:
      if (m_folderWindow && event.Source() == m_folderWindow) {
        // The member is cleared first, so nothing here reaches the window again. Its deletion is
        // deferred because the event comes from that very window; it is deleted at once only if
        // the deferral is refused.
        uiPageListWindow* gone = m_folderWindow;
        m_folderWindow = nullptr;
        if (!uiDeferredRelease::Add(gone)) delete gone;
        // The command bar is the screen's again.
        OnActivate();
      } else {
        // When the window that went is the export notice, this call ends the application.
        OnChildGone(event.FirstWord());
      }
      break;
    case UIEV_CLICKED: OnCommand(kCommandOpenTile); break;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiOfflineFavoritesScreen::OnLayoutChanged(uint32_t value) {
  PlaceDialog();
  OnActivate();
  PlaceGrid();
  // The tiles are rebuilt only after the grid has its new place; a successful fill puts the
  // selection back on the first tile.
  FillFolder(PAGE_BOOKMARK_INDEX);
  uiDialog::OnLayoutChanged(value);
}
