// The send dialog (see uiSendUrlDialog.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiSendUrlDialog.h"

#include <cstdio>
#include <new>

#include "framework/fwObject.h"
#include "middleware/windows/mwWindow.h"
#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiRowListView.h"
#include "ui/toolkit/uiListRowWrap.h"

namespace {

// A chosen tile's command: nothing to open here.
constexpr int32_t kCommandOpen = 1;
constexpr uint32_t kBookmarkIcon = 200;
constexpr uint32_t kHistoryIcon = 201;
// Populate's buffer is one byte larger than this and zeroed, so a title that fills 256 bytes still
// ends in a zero.
constexpr int kTitleMax = 256;
constexpr fwResult kDone = UI_HANDLED_SUCCESS;
constexpr fwResult kGoOn = UI_DONE;
constexpr fwResult kNotHandled = UI_NOT_HANDLED;

}  // namespace

uiSendUrlDialog::uiSendUrlDialog() = default;

// The windows go first, then the objects. The call names the class because virtual dispatch no
// longer reaches a derived class here. The records are freed last: the tiles carry record pointers
// as their user word, so the grid must be gone before FreeEntries runs.
uiSendUrlDialog::~uiSendUrlDialog() {
  uiSendUrlDialog::Destroy();
  if (uiMessageBox* popup = m_popup) {
    m_popup = nullptr;
    uiDeferredRelease::End(popup);
  }
  if (uiRowListView* grid = m_grid) {
    m_grid = nullptr;
    delete grid;
  }
  FreeEntries();
}

// Releases the object a record holds, if there is one, before deleting the record. Emptying the
// list afterwards makes a second call harmless, which matters because Open calls this before it
// takes new records and the destructor calls it again.
void uiSendUrlDialog::FreeEntries() {
  for (uiSendEntry* entry : m_entries) {
    if (!entry) continue;
    if (entry->object) entry->object->Release();
    delete entry;
  }
  m_entries.RemoveAll();
}

// Takes down the windows, children before the dialog. The pointers stay set and the objects stay
// allocated until the destructor, which runs this once more after a normal Close.
void uiSendUrlDialog::Destroy() {
  if (m_popup) m_popup->Destroy();
  if (m_grid) m_grid->Destroy();
  uiDialog::Destroy();
}

uiSendUrlDialog* uiSendUrlDialog::OpenShown(uiWindow* parent, const fwRect* rect,
                                            fwTypedList<uiSendEntry>* entries) {
  // With no list or an empty one there is nothing to free, so this leaves before the cleanup
  // below.
  if (!entries || entries->GetCount() == 0) return nullptr;
  auto* send = new (std::nothrow) uiSendUrlDialog();
  if (!send || !send->Open(parent, rect, entries)) {
    // The records stay the caller's when the dialog did not take them.
    if (!send || send->EntryCount() == 0) {
      for (uiSendEntry* entry : *entries) delete entry;
    }
    if (send) {
      send->Destroy();
      delete send;
    }
    return nullptr;
  }
  send->Show(1, 1, 1);
  return send;
}

int uiSendUrlDialog::Open(uiWindow* parent, const fwRect* rect, fwTypedList<uiSendEntry>* entries) {
  if (!parent || !entries || entries->GetCount() == 0) return 0;
  const char* title = uiAppContext::Text(kTextTitle, "Send Favorites");
  if (!ui_CreateFavoritesDialog(this, parent, rect, title, 0)) return 0;
  m_grid = ui_CreateFavoritesGrid(this);
  // The records are the dialog's from here on.
  FreeEntries();
  // The pointers are copied and the caller's list is left as it was, so the caller must not delete
  // these records afterwards. Each path that returns 0 lies before this line, except for an empty
  // count at the end.
  for (uiSendEntry* entry : *entries) m_entries.AddTail(entry);
  Populate();
  return m_entries.GetCount() ? 1 : 0;
}

// Rebuilds the grid from m_entries. A tile that cannot be allocated is skipped, so the grid can
// have fewer rows than there are records; a tile's record is found through its user word, not its
// row number.
void uiSendUrlDialog::Populate() {
  if (!m_grid) return;
  m_grid->Reset();
  for (uiSendEntry* entry : m_entries) {
    auto* tile = new (std::nothrow) uiBookmarkRow();
    if (!tile) continue;
    char title[kTitleMax + 1] = {};
    uint32_t icon = kBookmarkIcon;
    // Kind 0 gets its stored title and icon 200; kinds 1 and 2 get their title and icon 201.
    // Another kind keeps the empty title and icon 200.
    if (entry->kind == 0 || entry->kind == 1 || entry->kind == 2) {
      ui_PageStorage_GetTitle(entry->index, kTitleMax, title);
      if (entry->kind != 0) icon = kHistoryIcon;
    }
    tile->SetText(title);
    tile->SetIcons(icon, icon, icon);
    tile->SetCornerButton(0);
    tile->SetUserWord(reinterpret_cast<uintptr_t>(entry));
    tile->SetCheckBoxA(1);
    tile->SetThumbnail(ui_PageStorage_GetThumbnail(entry->index));
    tile->SetNoFrame(0);
    tile->SetCellWidth(ui_FavoritesTileWidth());
    tile->SetHeight(ui_FavoritesTileHeight());
    // The grid keeps a tile it accepts; a refused one still belongs to this loop and is deleted
    // here.
    if (!m_grid->AddRow(tile)) delete tile;
  }
  m_grid->SelectRow(0);
}

void uiSendUrlDialog::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandSend, kTextSend, "Send"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE_BACK, kTextClose, "Close"));
}

// Declines the key because keys are handled as EV_KEY_DOWN in OnDialogEvent.
fwResult uiSendUrlDialog::OnKeyDown(uint32_t) { return kNotHandled; }

fwResult uiSendUrlDialog::OnCommand(int32_t commandId) {
  if (commandId == UI_COMMAND_CLOSE_BACK) Destroy();
  else if (commandId == kCommandSend) OnAction(kActionSend);
  // Unknown commands count as handled too, so kCommandOpen from a click ends here without effect.
  return kDone;
}

fwResult uiSendUrlDialog::OnAction(int32_t action) {
  if (action == kActionClose) {
    Destroy();
    return kDone;
  }
  if (action == kActionSend) {
    Send();
    return kDone;
  }
  return kNotHandled;
}

// Counts the ticked tiles by walking the rows, and the count picks the message. A missing grid
// counts as no ticks.
int uiSendUrlDialog::Send() {
  int32_t ticked = 0;
  for (int32_t i = 0; m_grid && i < m_grid->RowCount(); ++i) {
    auto* tile = static_cast<uiBookmarkRow*>(m_grid->RowAt(i));
    if (tile && tile->Checked()) ++ticked;
  }
  if (ticked > 0) {
    ShowMessage(uiAppContext::Text(kTextFailed, "Failed to launch Email"), UI_MSGBOX_OK);
    return 1;
  }
  ShowMessage(uiAppContext::Text(kTextNoItem, "No Item Selected."), UI_MSGBOX_OK);
  return 0;
}

// Shows one message at a time. The old box is detached from m_popup before it is handed over, so
// nothing reaches it through the member any more. If the new box fails, the dialog is left without
// a message.
void uiSendUrlDialog::ShowMessage(const char* text, uint32_t kind) {
  if (!text) return;
  if (uiMessageBox* old = m_popup) {
    m_popup = nullptr;
    uiDeferredRelease::End(old);
  }
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  if (!box->Show(this, text, kind, 0, 0)) {
    delete box;
    return;
  }
  // Stored before the box is shown, so that Destroy can reach it from the moment it is visible.
  m_popup = box;
  box->AddListener(this);
  box->Show(1, 1, 1);
}

fwResult uiSendUrlDialog::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  // Three events count only when addressed to the dialog itself. A click must come from the grid,
  // and the test for a null window keeps a click without a window from matching a grid that was
  // not made.
  if (((event.Id() == UIEV_APP_ACTIVATE || event.Id() == EV_ROW_EVENT_3C || event.Id() == EV_KEY_DOWN) && fromSelf) ||
      (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_grid)) {
    return OnDialogEvent(event);
  }
  return uiDialog::OnEvent(event);
}

fwResult uiSendUrlDialog::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_KEY_DOWN: {
      int32_t command = 0;
      // Left runs bar item 0 and right runs item 2. The key is used up even when that item has no
      // command.
      if (event.Key() == KC_SOFT_RIGHT || event.Key() == KC_SOFT_LEFT) {
        if (CommandOfBarItem(event.Key() == KC_SOFT_RIGHT ? 2 : 0, &command)) OnCommand(command);
        return kDone;
      }
      if (event.Key() == KC_DELETE) return OnBack();
      if (event.Key() == KC_OK) {
        // The cast yields null for a missing row as well as for a row of another type; OK then
        // runs the middle bar item instead of toggling a tick.
        auto* tile = m_grid ? dynamic_cast<uiBookmarkRow*>(m_grid->RowAt(m_grid->CurrentIndex())) : nullptr;
        if (tile) {
          tile->ToggleChecked();
          m_grid->Redraw();
          return kGoOn;
        }
        if (CommandOfBarItem(1, &command)) OnCommand(command);
        return kDone;
      }
      if (m_grid && m_grid->Native()) {
        // Other keys, such as the arrows, are posted to the grid's own window with both words
        // unchanged, so the grid can act on them.
        fwEvent forwarded = {EV_KEY_DOWN, 0, event.FirstWord(), event.SecondWord()};
        m_grid->Native()->PostEvent(&forwarded);
      }
      return kGoOn;
    }
    case UIEV_CLICKED:
      OnCommand(kCommandOpen);
      return uiDialog::OnDialogEvent(event);
    case EV_ROW_EVENT_3C:
      // The payload is a pointer to the code, so it is tested for null before it is read.
      if (event.Source() && event.Pointer<const int32_t>() && *event.Pointer<const int32_t>() == kActionSend) {
        ShowMessage(uiAppContext::Text(kTextSent, "Sent Successfully."), UI_MSGBOX_TIMED);
      }
      return uiDialog::OnDialogEvent(event);
    default: return uiDialog::OnDialogEvent(event);
  }
}

void uiSendUrlDialog::OnLayoutChanged(uint32_t value) {
  // The dialog is placed by itself first, the command bar is set again, and then the dialog is
  // placed together with its grid. The base class hears of the change last.
  ui_PlaceFavoritesDialog(this, nullptr);
  OnActivate();
  ui_PlaceFavoritesDialog(this, m_grid);
  uiDialog::OnLayoutChanged(value);
}
