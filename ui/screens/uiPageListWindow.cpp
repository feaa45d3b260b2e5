// The page list window (see uiPageListWindow.h).
#include "ui/screens/uiPageListWindow.h"

#include "framework/ids/fwEventIds.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiRowListView.h"

uiPageListWindow::uiPageListWindow() = default;
uiPageListWindow::~uiPageListWindow() = default;

int uiPageListWindow::Create(uiWindow* parent, const fwRect* rect, int32_t folder) {
  // Tested before a window is made, so an index that is no folder costs nothing and returns 0.
  if (ui_PageStorage_GetItemType(folder) != PAGEITEM_TYPE_BOX) return 0;
  if (!CreateGridDialog(parent, rect, ItemTitle(folder), 1)) return 0;
  Fill(folder);
  // Kept for Refill and OnLayoutChanged; while it is -1 a layout change does not fill the grid.
  m_folderIndex = folder;
  return 1;
}

void uiPageListWindow::Fill(int32_t folder) {
  if (folder < 0 || !m_grid) return;
  // Emptied first, since Fill also runs for refills and would otherwise add the tiles again. The
  // back tile has to come first: OnCommand takes tile 0 as "back".
  m_grid->Reset();
  m_shownFolder = folder;
  if (uiBookmarkRow* back = AddTile(PAGE_BOOKMARK_INDEX, uiAppContext::Text(kTextBack, "<<Back"), kBackImage, 1,
                                    false, false, false)) {
    back->SetTitleTappable(0);
  }
  AddFolderContents(folder);
  // Keys need a starting point, which is the back tile; in touch mode nothing is selected.
  if (KeyMode()) m_grid->SelectRow(0);
  m_grid->Redraw();
}

// Items that are neither a folder nor a bookmark get no tile.
void uiPageListWindow::AddContentTile(int32_t item) {
  const uint32_t type = ui_PageStorage_GetItemType(item);
  if (type == PAGEITEM_TYPE_BOX || type == PAGEITEM_TYPE_BOOKMARK) {
    AddPickTile(item, ItemTitle(item), type == PAGEITEM_TYPE_BOX);
  }
}

fwResult uiPageListWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandCancel) {
    StopApplication();
  } else if (commandId == kCommandOpenTile) {
    const int32_t tile = CurrentTile();
    // Tile 0 closes the window, and a bookmark tile is exported. A folder tile, or no current
    // tile, does nothing here.
    if (tile == 0) {
      Destroy();
    } else if (tile > 0 && ui_PageStorage_GetItemType(CurrentItem()) == PAGEITEM_TYPE_BOOKMARK) {
      ExportBookmark(CurrentItem());
    }
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiPageListWindow::OnEvent(const uiEvent& event) {
  bool pass = false;
  switch (event.Id()) {
    case UIEV_CLICKED:
    // The sender is tested for null too, because m_grid, m_panel and m_box may be null and a null
    // sender would then match. Events that do not pass go to uiDialog::OnEvent.
    case EV_ROW_EVENT_34: pass = event.Window() && event.Window() == m_grid; break;
    case EV_KEY_DOWN:
    case UIEV_CHILD_DESTROYED: pass = event.Window() == this; break;
    case EV_UI_REFRESH: pass = event.Window() == this || (event.Window() && event.Window() == m_panel); break;
    case UIEV_COMMAND_KEY: pass = event.Window() && event.Window() == m_panel; break;
    case EV_POPUP_ANSWER: pass = event.Window() && event.Window() == m_box; break;
    default: break;
  }
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiPageListWindow::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CLICKED: OnCommand(kCommandOpenTile); break;
    // Returns directly, so the base class does not see the key a second time.
    case EV_KEY_DOWN: return HandleKey(event.Key(), event.SecondWord());
    case UIEV_CHILD_DESTROYED: OnChildGone(event.FirstWord()); break;
    case EV_UI_REFRESH:
      if (m_header) {
        m_header->SetEnabled(KeyMode() ? 0 : 1);
        m_header->Redraw();
      }
      break;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiPageListWindow::OnLayoutChanged(uint32_t value) {
  PlaceDialog();
  OnActivate();
  PlaceGrid();
  // The tiles are built anew for the new layout, after the grid has its place.
  if (m_folderIndex >= 0) Fill(m_folderIndex);
  uiDialog::OnLayoutChanged(value);
}
