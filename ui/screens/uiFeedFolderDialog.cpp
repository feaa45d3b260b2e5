// The feed move dialog (see uiFeedFolderDialog.h).
#include "ui/screens/uiFeedFolderDialog.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/feeds/uiFeedView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"

// Lets the user carry one entry of a feed folder to another place in a list and stores that place
// on OK. Create fills the list and remembers the entry's starting row; after that, keys and drops
// move rows in the list only. Apply compares the entry's present row with the starting row, takes
// a neighbouring row as target and writes the move through ui_MoveFeedEntry. OnEvent picks out
// events of the dialog, its panel, its popup and its list, and OnDialogEvent turns them into
// commands or hands keys on to the list.
uiFeedFolderDialog::uiFeedFolderDialog() = default;

uiFeedFolderDialog::~uiFeedFolderDialog() { uiFeedFolderDialog::Destroy(); }

int uiFeedFolderDialog::Create(uiWindow* parent, int32_t folder, int32_t item) {
  if (!parent) return 0;
  m_folder = folder;
  m_item = item;
  const fwRect rect = ui_LayoutRect(kScreenLayout);
  if (!uiDialog::Create(parent, &rect, ui_LayoutRect(kTitleBandLayout).bottom, uiAppContext::Text(kTextMove, "Move"),
                        0, 1)) {
    return 0;
  }
  if (m_panel) m_panel->AddListener(this);
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  OnActivate();
  m_list = ui_CreateFeedScreenList(this);
  // A 0 can also come after the window was made, when the folder index is negative or the folder
  // gives no rows.
  return FillList();
}

int32_t uiFeedFolderDialog::RowOfItem() const {
  // The entry is known by the item index kept in its row, so it is found wherever it was carried.
  // Without a list the loop does not start and the answer is -1.
  for (int32_t i = 0; m_list && i < m_list->RowCount(); ++i) {
    if (int32_t(uiFeedView::RowData(m_list->Row(i))) == m_item) return i;
  }
  return -1;
}

int uiFeedFolderDialog::FillList() {
  if (!m_list || m_folder < 0) return 0;
  m_list->Reset();
  uiFeedView view(m_list, 2);
  view.ShowFolder(m_folder, -1);
  // Sub-folders kept open in the page storage show their entries.
  for (int32_t i = m_list->RowCount() - 1; i >= 0; --i) {
    // The rows are visited from last to first, so that rows added below row i do not shift the
    // ones still to be visited.
    uiDetailRow* row = m_list->Row(i);
    const auto child = int32_t(uiFeedView::RowData(row));
    if (row->Kind() == UIFEED_HEADING2) view.ShowFolder(child, i);
  }
  m_list->Layout();
  // Taken after the sub-folders are filled in, because their rows can push the entry further down.
  // GetMoveTarget measures the move from this row.
  m_startRow = RowOfItem();
  if (m_startRow >= 0) {
    m_list->ScrollToRow(m_startRow, 1);
    const fwRect visible = ui_FeedScreenListRect(this);
    m_list->RowAt(&visible);
  }
  m_list->reorderMode = 1;
  return m_list->RowCount() > 0 ? 1 : 0;
}

bool uiFeedFolderDialog::GetMoveTarget(int32_t* moved, int32_t* target, bool* above) {
  const int32_t now = RowOfItem();
  // An entry carried away and back to its starting row counts as not moved.
  if (!m_list || now < 0 || m_startRow < 0 || now == m_startRow) return false;
  // Carried up, it stands above the row that followed it; carried down,
  // below the row before it.
  const bool up = now < m_startRow;
  // From row 4 carried to row 1, the target is row 2 and the entry goes above it. From row 1
  // carried to row 4, the target is row 3 and the entry goes below it.
  uiDetailRow* neighbour = m_list->Row(up ? now + 1 : now - 1);
  if (!neighbour) return false;
  if (moved) *moved = m_item;
  if (target) *target = int32_t(uiFeedView::RowData(neighbour));
  if (above) *above = up;
  return true;
}

void uiFeedFolderDialog::Apply() {
  int32_t moved = -1, target = -1;
  bool above = false;
  if (!GetMoveTarget(&moved, &target, &above)) {
    Destroy();
    return;
  }
  // The entry may have been carried in among the rows of an open sub-folder. Nothing is written
  // then, and the dialog stays open.
  if (ui_PageStorage_GetParentIndex(moved) != ui_PageStorage_GetParentIndex(target)) return;
  const bool saved = ui_MoveFeedEntry(moved, target, above) == PAGE_OK;
  ui_ShowFormPopup(this, &m_popup,
                   saved ? uiAppContext::Text(341, "Saved.") : uiAppContext::Text(343, "Failed to Save!"),
                   UI_MSGBOX_TIMED, EV_FEED_EVENT_57, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
  // The popup's answer closes the dialog, so without a popup it has to be closed here.
  if (!m_popup) Destroy();
}

void uiFeedFolderDialog::OnDrop(uintptr_t dragged, uintptr_t target) {
  auto* from = reinterpret_cast<uiDetailRow*>(dragged);
  auto* onto = reinterpret_cast<uiDetailRow*>(target);
  // Only the entry this dialog was opened for may be dragged; drops of other rows are ignored.
  if (!m_list || !from || !onto || int32_t(uiFeedView::RowData(from)) != m_item) return;
  uintptr_t draggedItem = 0, targetItem = 0;
  int movedDown = 0;
  if (!m_list->GetShownRows(&draggedItem, &targetItem, &movedDown)) return;
  // The row goes where the drop put it, step by step as the keys would.
  int32_t at = RowOfItem();
  m_list->ScrollToRow(at, 1);
  for (int guard = m_list->RowCount(); guard > 0; --guard) {
    at = RowOfItem();
    uiDetailRow* next = m_list->Row(movedDown ? at - 1 : at + 1);
    // The entry stops once the target row lies directly behind it. Going down from row 1 onto row
    // 3, it passes both rows and ends at row 3, with the target now at row 2.
    if (next == onto) break;
    if (movedDown) m_list->MoveRowDown();
    else m_list->MoveRowUp();
    // A step that leaves the entry in place means it can go no further. Together with the guard,
    // which allows one step per row, this ends the loop even if the target is never passed.
    if (RowOfItem() == at) break;
  }
}

void uiFeedFolderDialog::Destroy() {
  ui_EndFormPopup(&m_popup);
  if (uiFeedListView* list = m_list) {
    // The member is cleared before the window is deleted, so a second Destroy, such as the
    // destructor's, finds no list.
    m_list = nullptr;
    ui_DeleteFormWindow(list);
  }
  uiDialog::Destroy();
}

void uiFeedFolderDialog::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandOk, 1, "OK"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE, 4, "Cancel"));
}

fwResult uiFeedFolderDialog::OnCommand(int32_t commandId) {
  if (commandId == kCommandOk) {
    Apply();
    return UI_HANDLED;
  }
  if (commandId == UI_COMMAND_CLOSE) {
    Destroy();
    return UI_HANDLED;
  }
  return UI_NOT_HANDLED;
}

fwResult uiFeedFolderDialog::OnEvent(const uiEvent& event) {
  const bool own = event.Window() == this || (event.Window() && event.Window() == m_panel);
  if (((event.Id() == EV_UI_REFRESH || event.Id() == UIEV_COMMAND_KEY || event.Id() == EV_KEY_DOWN) && own) ||
      (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup)) {
    return OnDialogEvent(event);
  }
  if (event.Id() == EV_ROW_EVENT_33 && event.Window() && event.Window() == m_list) {
    OnDrop(event.FirstWord(), event.SecondWord());
    return UI_HANDLED;
  }
  return uiDialog::OnEvent(event);
}

fwResult uiFeedFolderDialog::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_COMMAND_KEY: OnCommand(event.SignedCode()); return UI_HANDLED;
    case EV_UI_REFRESH: Destroy(); return UI_HANDLED;
    case EV_POPUP_ANSWER:
      ui_EndFormPopup(&m_popup);
      Destroy();
      return UI_HANDLED;
    case EV_KEY_DOWN:
      switch (event.Key()) {
        case KC_DELETE:
        case KC_SOFT_RIGHT: OnCommand(UI_COMMAND_CLOSE); return UI_HANDLED;
        case KC_SOFT_LEFT: OnCommand(kCommandOk); return UI_HANDLED;
        // OK is consumed without effect; the entry is stored by the left soft key or the OK
        // command.
        case KC_OK: return UI_HANDLED;
        default:
          if (m_list && m_list->Native()) {
            // The list carries its current row on the arrows.
            const bool arrow = event.Key() == KC_UP || event.Key() == KC_DOWN;
            // Both event words are passed on unchanged; just the event id differs, EV_CHAR for the
            // arrows and EV_KEY_DOWN for other keys.
            fwEvent forwarded = {arrow ? EV_CHAR : EV_KEY_DOWN, 0, event.FirstWord(), event.SecondWord()};
            m_list->Native()->PostEvent(&forwarded);
          }
          return UI_HANDLED;
      }
    default: return uiDialog::OnDialogEvent(event);
  }
}

// The list is placed again but not refilled, so an entry already carried keeps its row and
// m_startRow stays valid.
void uiFeedFolderDialog::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kScreenLayout);
  ui_SetWindowRect(this, &rect);
  OnActivate();
  ui_PlaceFeedScreenList(this, m_list);
  uiDialog::OnLayoutChanged(value);
}
