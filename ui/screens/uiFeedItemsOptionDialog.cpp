// The feed items screen's filter dialog (see uiFeedItemsOptionDialog.h).
#include "ui/screens/uiFeedItemsOptionDialog.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiSettings.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"

namespace {

// Shows three exclusive tick rows and hands the index of the ticked one to the parent as a filter
// value. Create builds the frame, the list and the rows and ticks the starting row; later clicks
// and the OK key go through CheckRow, which notes a real change in m_changed. The OK command reads
// the ticked row back, posts and stores it, then puts up a timed notice whose end returns through
// OnEvent to OnDialogEvent and destroys the dialog. Nothing leaves the dialog before OK, so
// closing it another way drops the choice.
constexpr int32_t kCommandOk = 1;
constexpr const char* kRowFallbacks[3] = {"All", "Read Only", "Unread Only"};

}  // namespace

uiFeedItemsOptionDialog::uiFeedItemsOptionDialog() = default;

// Destroy may have run long before the deletion; it clears m_list, so this second pass does not
// delete the list again.
uiFeedItemsOptionDialog::~uiFeedItemsOptionDialog() { uiFeedItemsOptionDialog::Destroy(); }

int uiFeedItemsOptionDialog::Create(uiWindow* parent, const fwRect* rect, int32_t selected) {
  if (!parent || !rect) return 0;
  const int32_t titleHeight = ui_LayoutRect(kTitleBandLayout).bottom;
  if (!uiDialog::Create(parent, rect, titleHeight, uiAppContext::Text(kTextFilter, "Filter"), 0, 1)) return 0;
  if (m_panel) m_panel->AddListener(this);
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  OnActivate();
  CreateList();
  AddOptions();
  // A list that could not be made does not fail the dialog: it opens without rows and CheckedValue
  // gives 0.
  if (!m_list) return 1;
  // A value outside 0 to 2, such as -1 or 3, starts on row 0. The tick is set directly and not
  // through CheckRow, so m_changed stays 0 and an immediate OK posts nothing.
  if (selected < 0 || selected > 2) selected = 0;
  m_list->SetItemSelected(selected, 1);
  if (auto* row = static_cast<uiCheckRow*>(m_list->GetItem(selected))) row->SetTicked(1);
  return 1;
}

fwRect uiFeedItemsOptionDialog::ListRect() {
  fwRect rect;
  GetClientRect(&rect);
  rect.bottom -= ui_LayoutRect(kTitleBandLayout).Height();
  return rect;
}

void uiFeedItemsOptionDialog::CreateList() {
  if (!m_panel) return;
  auto* list = new (std::nothrow) uiRowPartListView();
  if (!list) return;
  const fwRect rect = ListRect();
  // Until AddControl below, this method alone holds the list, so a failed Create must delete it
  // here.
  if (!list->Create(m_panel, &rect)) {
    delete list;
    return;
  }
  // The old scroll bar bits are cleared first so that two scroll bar modes are not combined.
  list->SetStyle((list->Style() & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
  list->SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  AddControl(list, 1);
  list->AddListener(this);
  m_list = list;
}

void uiFeedItemsOptionDialog::AddOptions() {
  if (!m_list) return;
  const int32_t height = ui_LayoutRect(kTallRowLayout).Height();
  for (int i = 0; i < 3; ++i) {
    auto* row = new (std::nothrow) uiCheckRow(uiAppContext::Text(kRowTexts[i], kRowFallbacks[i]), 0, 0, 0, 0, 0, 0);
    if (!row) continue;
    row->SetHeight(height);
    // A row the list refuses still belongs to this loop and is deleted here.
    if (!m_list->AddItem(row)) delete row;
  }
  LayoutRows();
}

// The hit rectangles are taken from the positions that Layout gives, so the loop must follow it
// and the whole method must run again after each change of the list's size.
void uiFeedItemsOptionDialog::LayoutRows() {
  if (!m_list) return;
  m_list->Layout();
  // A tap anywhere on a row checks it.
  for (int32_t i = 0; i < m_list->GetItemCount(); ++i) {
    if (auto* row = static_cast<uiCheckRow*>(m_list->GetItem(i))) row->SetHitRect(row->Rect());
  }
}

void uiFeedItemsOptionDialog::Destroy() {
  ui_EndFormPopup(&m_popup);
  // m_list is cleared before the deletion, so a call that arrives meanwhile finds no list.
  if (uiPartListView* list = m_list) {
    m_list = nullptr;
    ui_DeleteFormWindow(list);
  }
  uiDialog::Destroy();
}

bool uiFeedItemsOptionDialog::IsRowChecked(int32_t row) const {
  auto* item = m_list ? static_cast<uiCheckRow*>(m_list->GetItem(row)) : nullptr;
  return item && item->IsTicked();
}

int32_t uiFeedItemsOptionDialog::CheckedValue() const {
  for (int32_t i = 0; m_list && i < m_list->GetItemCount(); ++i) {
    if (IsRowChecked(i)) return i;
  }
  return 0;
}

// m_changed is set but not cleared here: going from row 0 to row 1 and back to row 0 leaves it at
// 1, and OK then posts 0 and shows the notice.
fwResult uiFeedItemsOptionDialog::CheckRow(int32_t index) {
  for (int32_t i = 0; m_list && i < m_list->GetItemCount(); ++i) {
    auto* row = static_cast<uiCheckRow*>(m_list->GetItem(i));
    if (!row) continue;
    if (i == index) {
      if (!row->IsTicked()) m_changed = 1;
      row->SetTicked(1);
    } else {
      row->SetTicked(0);
    }
  }
  if (m_list) m_list->InvalidateRect(nullptr);
  return MW_OK;
}

void uiFeedItemsOptionDialog::OnActivate() {
  // The order of the slots matters: OnKey runs slot 0 for the left soft key and slot 2 for the
  // right one.
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandOk, 1, "OK"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE, 4, "Cancel"));
}

fwResult uiFeedItemsOptionDialog::OnCommand(int32_t commandId) {
  if (commandId == kCommandOk) {
    if (!m_changed) {
      Destroy();
    } else {
      ApplyFilter(CheckedValue());
      ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(341, "Saved."), UI_MSGBOX_TIMED, EV_UPDATING_POPUP_DONE,
                       UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      // Without a notice nothing would end the dialog.
      if (!m_popup) Destroy();
    }
    return UI_HANDLED;
  }
  if (commandId == UI_COMMAND_CLOSE) {
    Destroy();
    return UI_HANDLED;
  }
  return UI_HANDLED_SUCCESS;
}

void uiFeedItemsOptionDialog::ApplyFilter(int32_t value) {
  if (m_parent && m_parent->Native()) {
    fwEvent event = {EV_FEED_FILTER_CHANGED, 0, uintptr_t(value), 0};
    // Posted, not called, so the parent refills its list only after this method has returned.
    m_parent->Native()->PostEvent(&event);
  }
  ui_SetSettingInt(KEY_FILTER, value);
}

fwResult uiFeedItemsOptionDialog::OnEvent(const uiEvent& event) {
  // The window is tested for null first, because m_popup may be null and would otherwise match an
  // event without a window.
  if (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup) return OnDialogEvent(event);
  if ((event.Id() == EV_UPDATING_POPUP_DONE || event.Id() == UIEV_COMMAND_KEY) && event.Window() == this) {
    return OnDialogEvent(event);
  }
  if (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_list) return CheckRow(event.Index());
  if ((event.Id() == EV_KEY_DOWN || event.Id() == EV_KEY_UP) && event.Window() && event.Window() == m_panel) return OnKey(event.Id(), event.Key());
  return uiDialog::OnEvent(event);
}

fwResult uiFeedItemsOptionDialog::OnDialogEvent(const uiEvent& event) {
  if (event.Id() == UIEV_COMMAND_KEY) {
    OnCommand(event.SignedCode());
    return UI_HANDLED_SUCCESS;
  }
  // The answer event given to ui_ShowFormPopup comes back as the code of EV_POPUP_ANSWER.
  if (event.Id() == EV_POPUP_ANSWER && event.Code() == EV_UPDATING_POPUP_DONE) {
    ui_EndFormPopup(&m_popup);
    Destroy();
  }
  return MW_OK;
}

fwResult uiFeedItemsOptionDialog::OnKey(uint32_t id, uint32_t key) {
  if (id == EV_KEY_UP) {
    if (key == KC_DELETE) Destroy();
    return MW_OK;
  }
  int32_t command = 0;
  switch (key) {
    case KC_SOFT_LEFT:
      if (CommandOfBarItem(0, &command)) OnCommand(command);
      return MW_OK;
    case KC_SOFT_RIGHT:
      if (CommandOfBarItem(2, &command)) OnCommand(command);
      return MW_OK;
    case KC_DELETE: OnBack(); return MW_OK;
    case KC_OK:
      if (m_list) {
        CheckRow(m_list->CurrentIndex());
        m_list->Redraw();
      }
      return MW_OK;
    default: return UI_NOT_HANDLED;
  }
}

void uiFeedItemsOptionDialog::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(93);
  // The window is resized before ListRect is called, since that reads the client area.
  ui_SetWindowRect(this, &rect);
  if (m_list) {
    const fwRect listRect = ListRect();
    m_list->SetRect(&listRect, 1);
    m_list->SetContentSize(listRect.Width(), listRect.Height());
    LayoutRows();
  }
  OnActivate();
  uiDialog::OnLayoutChanged(value);
}
