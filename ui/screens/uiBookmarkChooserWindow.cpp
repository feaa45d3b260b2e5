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

constexpr uint32_t kCommandReshow = 9;
constexpr int32_t kBackTile = 0;

}  // namespace

uiBookmarkChooserWindow::uiBookmarkChooserWindow() = default;

uiBookmarkChooserWindow::~uiBookmarkChooserWindow() { uiBookmarkChooserWindow::Destroy(); }

void uiBookmarkChooserWindow::Destroy() { uiBookmarkPickBase::Destroy(); }

int uiBookmarkChooserWindow::Create(uiWindow* parent, const fwRect* rect, int32_t folder) {
  if (ui_PageStorage_GetItemType(folder) != PAGEITEM_TYPE_BOX) return 0;
  const fwString title = uiFavoritesGridDialog::ItemTitle(folder);
  if (!CreatePickDialog(parent, rect, title, 1)) return 0;
  m_folder = folder;
  Fill(folder);
  return 1;
}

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
    if (AnswerTicked(reinterpret_cast<uintptr_t>(m_parent))) Destroy();
  } else if (commandId == kCommandCancel) {
    Destroy();
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiBookmarkChooserWindow::OnEvent(uint32_t id, uiWindow* window, uintptr_t param1, uintptr_t param2) {
  const bool fromGrid = window && window == m_grid;
  const bool pass = ((id == UIEV_CLICKED || id == EV_ROW_EVENT_34) && fromGrid) ||
                    ((id == EV_KEY_DOWN || id == UIEV_APP_ACTIVATE) && window == this) ||
                    (id == UIEV_COMMAND_KEY && window && window == m_panel);
  if (pass) return OnDialogEvent(id, window, param1, param2);
  return uiDialog::OnEvent(id, window, param1, param2);
}

fwResult uiBookmarkChooserWindow::OnDialogEvent(uint32_t id, uiWindow* window, uintptr_t param1, uintptr_t param2) {
  switch (id) {
    case UIEV_CLICKED:
      if (CurrentTile() == kBackTile) {
        Destroy();
        return UI_HANDLED_SUCCESS;
      }
      break;
    case EV_ROW_EVENT_34: UntickOthers(int32_t(intptr_t(param2))); return UI_HANDLED_SUCCESS;
    case EV_KEY_DOWN:
      switch (param1) {
        case KC_SOFT_LEFT: return OnCommand(kCommandSet);
        case KC_SOFT_RIGHT: return OnCommand(kCommandCancel);
        case KC_DELETE: return OnBack();
        case KC_OK: {
          const int32_t current = CurrentTile();
          if (current == kBackTile) {
            Destroy();
            return MW_OK;
          }
          if (current < 0 || ToggleCurrentTick()) return MW_OK;
          return RunMiddleCommand();
        }
        default: return PassKeyToGrid(param1, param2);
      }
    case UIEV_COMMAND_KEY:
      if (param1 == kCommandReshow) Show(1, 1, 1);
      break;
    case UIEV_APP_ACTIVATE:
      if (m_header) m_header->SetEnabled(KeyMode() ? 0 : 1);
      break;
    default: break;
  }
  return uiDialog::OnDialogEvent(id, window, param1, param2);
}

void uiBookmarkChooserWindow::OnLayoutChanged(uint32_t value) {
  PlacePickDialog();
  OnActivate();
  if (m_folder != -1) Fill(m_folder);
  uiDialog::OnLayoutChanged(value);
}
