// The folder bookmark chooser (see uiBookmarkChooserWindow.h).
#include "ui/screens/uiBookmarkChooserWindow.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoritesGridDialog.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

// Code of a UIEV_COMMAND_KEY from the client panel that makes the dialog show itself again.
constexpr uint32_t kCommandReshow = 9;
// Fill adds the back tile first, straight after the reset, so it sits at position 0. It is told by
// this position and not by its item, which is a plain 1.
constexpr int32_t kBackTile = 0;

}  // namespace

uiBookmarkChooserWindow::uiBookmarkChooserWindow() = default;

uiBookmarkChooserWindow::~uiBookmarkChooserWindow() { uiBookmarkChooserWindow::Destroy(); }

void uiBookmarkChooserWindow::Destroy() { uiBookmarkPickBase::Destroy(); }

// The type is checked before a window exists, so a wrong item leaves nothing to undo. The result
// of Fill is not used: if the query cannot run, the window still opens with its back tile.
int uiBookmarkChooserWindow::Create(uiWindow* parent, const fwRect* rect, int32_t folder) {
  if (ui_PageStorage_GetItemType(folder) != PAGEITEM_TYPE_BOX) return 0;
  const fwString title = uiFavoritesGridDialog::ItemTitle(folder);
  if (!CreatePickDialog(parent, rect, title, 1)) return 0;
  m_folder = folder;
  Fill(folder);
  return 1;
}

// The back tile goes in before the query, which keeps it at position 0 and leaves the user a way
// out when the query fails. Items other than folders and bookmarks, such as feeds, get no tile.
int uiBookmarkChooserWindow::Fill(int32_t folder) {
  if (folder < 0 || !m_grid) return 0;
  m_grid->Reset();
  AddPickTile(Tile::kBack, 1, nullptr);
  const bool queried = ForEachInFolder(folder, [this](int32_t item) {
    const int32_t type = ui_PageStorage_GetItemType(item);
    if (type == PAGEITEM_TYPE_BOX) AddPickTile(Tile::kFolder, item, uiFavoritesGridDialog::ItemTitle(item));
    else if (type == PAGEITEM_TYPE_BOOKMARK) AddPickTile(Tile::kBookmark, item, uiFavoritesGridDialog::ItemTitle(item));
  });
  if (!queried) return 0;
  if (KeyMode()) m_grid->SelectRow(0);
  m_grid->Redraw();
  return 1;
}

void uiBookmarkChooserWindow::OnActivate() { ShowPickSoftKeys(); }

fwResult uiBookmarkChooserWindow::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }

fwResult uiBookmarkChooserWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandSet) {
    // The answer goes out before the window is destroyed. With nothing ticked AnswerTicked returns
    // false and the window stays open.
    if (AnswerTicked(reinterpret_cast<uintptr_t>(m_parent))) Destroy();
  } else if (commandId == kCommandCancel) {
    Destroy();
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiBookmarkChooserWindow::OnEvent(const uiEvent& event) {
  // The null test matters: an event without a window would otherwise match a grid that was never
  // made.
  const bool fromGrid = event.Window() && event.Window() == m_grid;
  const bool pass = ((event.Id() == UIEV_CLICKED || event.Id() == EV_ROW_EVENT_34) && fromGrid) ||
                    ((event.Id() == EV_KEY_DOWN || event.Id() == UIEV_APP_ACTIVATE) && event.Window() == this) ||
                    (event.Id() == UIEV_COMMAND_KEY && event.Window() && event.Window() == m_panel);
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiBookmarkChooserWindow::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CLICKED:
      if (CurrentTile() == kBackTile) {
        Destroy();
        return UI_HANDLED_SUCCESS;
      }
      break;
    // Index() is the tile that keeps its state; the rest lose their tick, so at most one bookmark
    // stays ticked.
    case EV_ROW_EVENT_34: UntickOthers(event.Index()); return UI_HANDLED_SUCCESS;
    case EV_KEY_DOWN:
      switch (event.Key()) {
        case KC_SOFT_LEFT: return OnCommand(kCommandSet);
        case KC_SOFT_RIGHT: return OnCommand(kCommandCancel);
        case KC_DELETE: return OnBack();
        case KC_OK: {
          const int32_t current = CurrentTile();
          if (current == kBackTile) {
            Destroy();
            return MW_OK;
          }
          // ToggleCurrentTick flips the tick as it is tested. It returns false on a folder tile,
          // which has no check box; OK then runs the middle soft key, in key mode the same command
          // as Set.
          if (current < 0 || ToggleCurrentTick()) return MW_OK;
          return RunMiddleCommand();
        }
        default: return PassKeyToGrid(event.Key(), event.SecondWord());
      }
    case UIEV_COMMAND_KEY:
      if (event.Code() == kCommandReshow) Show(1, 1, 1);
      break;
    case UIEV_APP_ACTIVATE:
      if (m_header) m_header->SetEnabled(KeyMode() ? 0 : 1);
      break;
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiBookmarkChooserWindow::OnLayoutChanged(uint32_t value) {
  PlacePickDialog();
  OnActivate();
  // Tiles take their size when they are made, so a new layout needs new ones; no tick is carried
  // over. The folder is -1 until Create has made the dialog.
  if (m_folder != -1) Fill(m_folder);
  uiDialog::OnLayoutChanged(value);
}
