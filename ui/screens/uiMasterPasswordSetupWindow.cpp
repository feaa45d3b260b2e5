// The master password setup window (see uiMasterPasswordSetupWindow.h).
#include "ui/screens/uiMasterPasswordSetupWindow.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/base/uiMasterPassword.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {
// Lets the user set a master password or replace the present one. Create fixes the mode, and the
// mode then decides which rectangles, fields, checks and labels are used. Save reads the fields,
// stops at the first failed check with a notice, and stores the new text only after the checks
// have passed. The notices share one popup pointer, and their answers come back through OnEvent to
// OnDialogEvent: an error returns the user to the form, while success posts the event meant for
// the owner.
constexpr int32_t kFont = 28;
}  // namespace

// The qualified call runs this class's own Destroy, so the windows are down before the field
// objects are deleted.
uiMasterPasswordSetupWindow::~uiMasterPasswordSetupWindow() {
  uiMasterPasswordSetupWindow::Destroy();
  ui_DeleteFormWindow(m_currentField);
  ui_DeleteFormWindow(m_newField);
  ui_DeleteFormWindow(m_confirmField);
  m_currentField = m_newField = m_confirmField = nullptr;
  ui_EndFormPopup(&m_popup);
}

// Takes the windows down but keeps the objects and pointers, which the destructor releases. It
// runs on Cancel and again from the destructor, so it must bear a second call.
void uiMasterPasswordSetupWindow::Destroy() {
  uiWindow* windows[4] = {m_currentField, m_newField, m_confirmField, m_popup};
  for (uiWindow* window : windows) {
    if (window) window->Destroy();
  }
  uiDialog::Destroy();
}

// Entries 0 to 2 are labels and 3 to 5 the fields that belong to them, so label i goes with field
// i + 3. In mode 1, if layout 296 ends at 120, a new-password field laid out at top 40 moves to
// 160.
void uiMasterPasswordSetupWindow::LoadLayout() {
  // In mode 1 the lower labels and fields stand below the current password.
  const int32_t below = m_mode == 1 ? ui_LayoutRect(kLayouts[3]).bottom : 0;
  for (int i = 0; i < 6; ++i) {
    const bool first = i == 0 || i == 3;
    if (first && m_mode != 1) {
      m_rects[i] = fwRect();
      continue;
    }
    m_rects[i] = ui_LayoutRect(kLayouts[i]);
    if (!first) m_rects[i].OffsetRect(0, below);
  }
}

// The mode is stored first because LoadLayout reads it. In mode 0 m_currentField stays null, and
// after a failed dialog creation so do all three fields.
int uiMasterPasswordSetupWindow::Create(uiWindow* parent, const fwRect* rect, uint8_t mode) {
  m_mode = mode;
  const bool edit = mode == 1;
  const char* title = edit ? uiAppContext::Text(613, "Edit Master Password") : uiAppContext::Text(614, "Set Master Password");
  if (!ui_CreateLoginDialog(this, parent, rect, title, kFont)) return 0;
  LoadLayout();
  if (edit) m_currentField = ui_CreateLoginField(this, m_rects[3], kMaxChars, true);
  m_newField = ui_CreateLoginField(this, m_rects[4], kMaxChars, true);
  m_confirmField = ui_CreateLoginField(this, m_rects[5], kMaxChars, true);
  return 1;
}

void uiMasterPasswordSetupWindow::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandSave, 17, "Save"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE, 4, "Cancel"));
}

void uiMasterPasswordSetupWindow::ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answer,
                                            uint32_t timeoutMs) {
  ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(textId, fallback), kind, answer, timeoutMs);
}

// The current password is checked before the new one is looked at, so a wrong one stops everything
// else. A failed step leaves the window open with its notice.
fwResult uiMasterPasswordSetupWindow::Save() {
  if (m_mode == 1) {
    const fwString current = ui_LoginFieldText(m_currentField, kMaxChars);
    if (current.IsEmpty()) {
      ShowPopup(600, "Empty Current Password!", UI_MSGBOX_OK, EV_ERROR_POPUP_DONE, 0);
      return UI_HANDLED;
    }
    if (!ui_CheckMasterPassword(current.GetString())) {
      ShowPopup(604, "Current Password is\r\n incorrect!", UI_MSGBOX_OK, EV_INVALID_INPUT_POPUP_DONE, 0);
      return UI_HANDLED;
    }
  }
  const fwString fresh = ui_LoginFieldText(m_newField, kMaxChars);
  const fwString again = ui_LoginFieldText(m_confirmField, kMaxChars);
  // Trimming serves only this test: three blanks count as empty, but " ab " passes and keeps its
  // blanks.
  if (ui_TrimFormText(fresh.GetString()).IsEmpty()) {
    ShowPopup(601, "Empty New Password!", UI_MSGBOX_OK, EV_ERROR_POPUP_DONE, 0);
    return UI_HANDLED;
  }
  // The comparison is exact, so "abc" and "abc " differ.
  if (fresh != again) {
    ShowPopup(603, "Different password!\nPlease input again.", UI_MSGBOX_OK, EV_INVALID_INPUT_POPUP_DONE, 0);
    return UI_HANDLED;
  }
  // The untrimmed text is the password.
  if (!ui_StoreMasterPassword(fresh.GetString())) {
    ShowPopup(343, "Failed to Save!", UI_MSGBOX_OK, EV_ERROR_POPUP_DONE, 0);
    return UI_HANDLED;
  }
  // The window stays open here; the answer EV_INFO_POPUP_DONE makes OnDialogEvent post the closing
  // event.
  ShowPopup(341, "Saved.", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, UI_MSGBOX_DEFAULT_TIMEOUT_MS);
  return MW_OK;
}

fwResult uiMasterPasswordSetupWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) return Save();
  if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) Destroy();
  return MW_OK;
}

fwResult uiMasterPasswordSetupWindow::OnEvent(const uiEvent& event) {
  // The test for a non-null sender matters while m_popup is null, since a sender of null would
  // otherwise match it.
  if ((event.Id() == EV_CHAR && event.Window() && event.Window() == m_panel) || (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup))
    return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiMasterPasswordSetupWindow::OnDialogEvent(const uiEvent& event) {
  if (event.Id() == EV_CHAR && (event.Key() == KC_LEFT || event.Key() == KC_RIGHT)) {
    ui_FormCaretKey(this, event.Key(), event.SecondWord());
    return UI_HANDLED_SUCCESS;
  }
  // Only the notice goes; the fields are not cleared here, so the user can correct the input and
  // save again.
  if (event.Id() == EV_POPUP_ANSWER && (event.Code() == EV_INVALID_INPUT_POPUP_DONE || event.Code() == EV_ERROR_POPUP_DONE)) {
    ui_EndFormPopup(&m_popup);
    return UI_HANDLED;
  }
  if (event.Id() == EV_POPUP_ANSWER && event.Code() == EV_INFO_POPUP_DONE) {
    ui_EndFormPopup(&m_popup);
    uiWindow::PostEvent(this, EV_SETTINGS_EVENT_45, this, 0);
    return UI_HANDLED;
  }
  return uiDialog::OnDialogEvent(event);
}

// The base handles Back only when no field is being edited. In mode 0 the first entry is null.
fwResult uiMasterPasswordSetupWindow::OnBack() {
  uiHeaderBar* fields[3] = {m_currentField, m_newField, m_confirmField};
  return ui_AnyFieldEditing(fields, 3) ? UI_HANDLED_SUCCESS : uiDialog::OnBack();
}

fwResult uiMasterPasswordSetupWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  const bool edit = m_mode == 1;
  // In mode 0 rectangle 0 is empty and its label is left out.
  if (edit) ui_PaintLoginLabel(this, &painter, m_rects[0], uiAppContext::Text(615, "Current Password"));
  ui_PaintLoginLabel(this, &painter, m_rects[1],
                     edit ? uiAppContext::Text(616, "New Password") : uiAppContext::Text(617, "Set User Master Password"));
  ui_PaintLoginLabel(this, &painter, m_rects[2],
                     edit ? uiAppContext::Text(618, "Re-input New Password") : uiAppContext::Text(619, "Re-input Password"));
  return MW_OK;
}

void uiMasterPasswordSetupWindow::OnLayoutChanged(uint32_t value) {
  // The rectangles must be reloaded before the fields are placed. &m_rects[3] is the first field
  // rectangle, in the same order as the array above.
  LoadLayout();
  uiHeaderBar* fields[3] = {m_currentField, m_newField, m_confirmField};
  ui_PlaceLoginWindow(this, fields, &m_rects[3], 3);
  uiDialog::OnLayoutChanged(value);
}
