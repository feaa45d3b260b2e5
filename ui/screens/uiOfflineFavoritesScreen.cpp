// The offline favorites screen (see uiOfflineFavoritesScreen.h).
#include "ui/screens/uiOfflineFavoritesScreen.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiScreenTransitions.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiPageListWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

const uiScreenMaker kMaker = {&uiOfflineFavoritesScreen::Make, nullptr};

}  // namespace

void uiOfflineFavoritesScreen::Register() { uiScreenFactory::SetMaker(UISLOT_OFFLINE_FAVORITES, &kMaker); }

int uiOfflineFavoritesScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  auto* screen = new (std::nothrow) uiOfflineFavoritesScreen();
  *out = screen;
  return screen ? screen->Create(request->parent, uint32_t(request->values[0]), &request->rect) : 0;
}

uiOfflineFavoritesScreen::uiOfflineFavoritesScreen() = default;

uiOfflineFavoritesScreen::~uiOfflineFavoritesScreen() {
  uiOfflineFavoritesScreen::Destroy();
  ui_EndOwnedWindow(m_folderWindow);
}

void uiOfflineFavoritesScreen::Destroy() {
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
  if (!AddFolderContents(folder)) {
    m_grid->Redraw();
    return 0;
  }
  m_grid->SelectRow(0);
  if (m_activateAfterFill) OnActivate();
  return 1;
}

void uiOfflineFavoritesScreen::Refill() { FillFolder(PAGE_BOOKMARK_INDEX); }

void uiOfflineFavoritesScreen::AddContentTile(int32_t item) {
  if (ui_PageStorage_GetItemType(item) != PAGEITEM_TYPE_BOOKMARK) return;
  const fwString title = ItemTitle(item);
  if (title.IsEmpty() || title == uiMainFrame::kHomeBookmarkTitle) return;
  AddPickTile(item, title, false);
}

// ------------------------------------------------------------ commands

fwResult uiOfflineFavoritesScreen::OnCommand(int32_t commandId) {
  if (commandId == kCommandCancel) {
    StopApplication();
  } else if (commandId == kCommandOpenTile && CurrentTile() >= 0) {
    const int32_t item = CurrentItem();
    if (ui_PageStorage_GetItemType(item) == PAGEITEM_TYPE_BOX) DoCommand(kOpenFolder);
    else ExportBookmark(item);
  }
  return UI_HANDLED_SUCCESS;
}

void uiOfflineFavoritesScreen::DoCommand(int32_t code) {
  if (code != kOpenFolder || CurrentTile() < 0) return;
  ui_EndOwnedWindow(m_folderWindow);
  auto* window = new (std::nothrow) uiPageListWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(uiScreenFactory::kLayoutScreen);
  if (!window->Create(this, &rect, CurrentItem())) {
    window->Destroy();
    delete window;
    return;
  }
  m_folderWindow = window;
  window->AddListener(this);
  ui_BeginTransition(0);
  window->Show(1, 1, 1);
  m_activateAfterFill = 0;
}

// ------------------------------------------------------------ events

fwResult uiOfflineFavoritesScreen::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }
fwResult uiOfflineFavoritesScreen::OnPointerDown(int32_t, int32_t) { return MW_OK; }
fwResult uiOfflineFavoritesScreen::OnPointerMove(int32_t, int32_t) { return MW_OK; }
fwResult uiOfflineFavoritesScreen::OnPointerUp(int32_t, int32_t) { return MW_OK; }

fwResult uiOfflineFavoritesScreen::OnEvent(uint32_t id, uiWindow* window, uintptr_t param1, uintptr_t param2) {
  const bool fromGrid = window && window == m_grid;
  if (fromGrid && (id == EV_MOUSE_DOWN || id == EV_MOUSE_MOVE || id == EV_MOUSE_UP)) {
    const int32_t x = ui_PointX(param1), y = ui_PointY(param1);
    const fwResult r = id == EV_MOUSE_DOWN ? OnPointerDown(x, y) : id == EV_MOUSE_MOVE ? OnPointerMove(x, y)
                                                                                      : OnPointerUp(x, y);
    return ui_StopsRoute(r) ? UI_HANDLED_SUCCESS : MW_OK;
  }
  if (((id == EV_KEY_DOWN || id == UIEV_CHILD_DESTROYED) && window == this) ||
      ((id == UIEV_CLICKED || id == EV_ROW_EVENT_34) && fromGrid)) {
    return OnDialogEvent(id, window, param1, param2);
  }
  return uiDialog::OnEvent(id, window, param1, param2);
}

fwResult uiOfflineFavoritesScreen::OnDialogEvent(uint32_t id, uiWindow* window, uintptr_t param1, uintptr_t param2) {
  switch (id) {
    case EV_KEY_DOWN:
      // Delete ends the application like Cancel.
      if (param1 == KC_DELETE) param1 = KC_SOFT_RIGHT;
      return HandleKey(param1, param2);
    case UIEV_CHILD_DESTROYED:
      if (m_folderWindow && param1 == reinterpret_cast<uintptr_t>(static_cast<uiWindow*>(m_folderWindow))) {
        uiPageListWindow* gone = m_folderWindow;
        m_folderWindow = nullptr;
        if (!uiDeferredRelease::Add(gone)) delete gone;
        // The command bar is the screen's again.
        OnActivate();
      } else {
        OnChildGone(param1);
      }
      break;
    case UIEV_CLICKED: OnCommand(kCommandOpenTile); break;
    default: break;
  }
  return uiDialog::OnDialogEvent(id, window, param1, param2);
}

void uiOfflineFavoritesScreen::OnLayoutChanged(uint32_t value) {
  PlaceDialog();
  OnActivate();
  PlaceGrid();
  FillFolder(PAGE_BOOKMARK_INDEX);
  uiDialog::OnLayoutChanged(value);
}
