// The master password check window (see uiMasterPasswordCheckWindow.h).
#include "ui/screens/uiMasterPasswordCheckWindow.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/base/uiMasterPassword.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {
// Asks for the master password and reports the outcome as events instead of acting on it.
// OnCommand reads the field and either posts EV_SETTINGS_EVENT_43 or shows an error box, whose
// answer comes back through OnEvent to OnDialogEvent and offers the keyboard again. The edit
// button takes the same route and posts EV_SETTINGS_EVENT_44. Field, button and box are owned here
// and may each be null, so they are tested before use.
constexpr int32_t kWindowFont = 24;
constexpr int32_t kButtonFont = 28;
// Both arrays hold three pieces in the same order, as CreateControls copies them index by index
// into the button.
constexpr uint32_t kButtonNormal[3] = {237, 238, 239};
constexpr uint32_t kButtonFocused[3] = {240, 241, 242};
// Dark text on the light button, white on the focused one, like every
// other button drawn with these pieces.
constexpr uint32_t kButtonText = 0x50320f;
constexpr uint32_t kButtonFocusedText = 0xffffff;
constexpr uint32_t kButtonFlatText = 0xacacac;
}  // namespace

uiMasterPasswordCheckWindow::~uiMasterPasswordCheckWindow() {
  // Closes the windows first; the objects are freed afterwards, and the pointers passed by value
  // are then cleared by hand.
  uiMasterPasswordCheckWindow::Destroy();
  ui_DeleteFormWindow(m_passwordField);
  m_passwordField = nullptr;
  ui_EndFormPopup(&m_popup);
  ui_DeleteFormWindow(m_editButton);
  m_editButton = nullptr;
}

void uiMasterPasswordCheckWindow::Destroy() {
  uiWindow* windows[3] = {m_passwordField, m_popup, m_editButton};
  for (uiWindow* window : windows) {
    if (window) window->Destroy();
  }
  uiDialog::Destroy();
}

void uiMasterPasswordCheckWindow::LoadLayout() {
  m_labelRect = ui_LayoutRect(kLabelLayout);
  m_fieldRect = ui_LayoutRect(kFieldLayout);
  m_buttonRect = ui_LayoutRect(kButtonLayout);
}

int uiMasterPasswordCheckWindow::Create(uiWindow* parent, const fwRect* rect) {
  if (!ui_CreateLoginDialog(this, parent, rect, uiAppContext::Text(611, "Check Master Password"), kWindowFont))
    return 0;
  // The controls take their rectangles from the members, so the layout is loaded before they are
  // created.
  LoadLayout();
  CreateControls();
  return 1;
}

void uiMasterPasswordCheckWindow::CreateControls() {
  m_passwordField = ui_CreateLoginField(this, m_fieldRect, kMaxChars, true);
  if (!m_panel) return;
  auto* button = new (std::nothrow) uiButton();
  if (!button || !button->CreateWithText(m_panel, &m_buttonRect, uiAppContext::Text(602, "Edit Master Password"))) {
    // Covers both failures, since deleting null does nothing; m_editButton stays null and the
    // window works without the button.
    delete button;
    return;
  }
  button->style = UIBS_THREE_PART;
  for (int k = 0; k < 3; ++k) {
    button->normalPieces[k] = kButtonNormal[k];
    button->focusedPieces[k] = kButtonFocused[k];
  }
  button->normalTextColour = kButtonText;
  button->focusedTextColour = kButtonFocusedText;
  button->flatTextColour = kButtonFlatText;
  button->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  button->SetFont(ui_LoginWindowFont(kButtonFont), 0);
  AddControl(button, 1);
  button->AddListener(this);
  m_editButton = button;
}

// Also runs from ui_PlaceLoginWindow, so the command bar is filled again after a layout change.
// The middle slot stays empty, with command 0.
void uiMasterPasswordCheckWindow::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandOk, 1, "OK"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE, 4, "Cancel"));
}

fwResult uiMasterPasswordCheckWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandOk) {
    // The typed text is taken as it is: blanks count.
    const fwString typed = ui_LoginFieldText(m_passwordField, kMaxChars);
    // Without a field the text is empty and goes through the same check.
    if (ui_CheckMasterPassword(typed.GetString())) {
      // The window does not close itself on success; it stays until something calls Destroy.
      uiWindow::PostEvent(this, EV_SETTINGS_EVENT_43, this, 0);
    } else {
      // The event id given here comes back as the answer's code, which OnDialogEvent compares
      // before it removes the box.
      ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(599, "Input Valid Password!"), UI_MSGBOX_OK,
                       EV_INVALID_INPUT_POPUP_DONE, 0);
    }
    return UI_HANDLED;
  }
  if (commandId == UI_COMMAND_CLOSE) {
    Destroy();
    return UI_HANDLED_SUCCESS;
  }
  // Closes like the cancel command but reports the command as not handled.
  if (commandId == UI_COMMAND_CLOSE_BACK) Destroy();
  return UI_NOT_HANDLED;
}

fwResult uiMasterPasswordCheckWindow::OnEvent(const uiEvent& event) {
  // Each sender is tested for null as well, because the field, button or box it is compared with
  // may not exist.
  if ((event.Id() == EV_CHAR && event.Window() && event.Window() == m_panel) ||
      (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_editButton) ||
      (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup))
    return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiMasterPasswordCheckWindow::OnDialogEvent(const uiEvent& event) {
  // The sender is not tested again: OnEvent lets through clicks of the edit button alone.
  // Admitting another button there would make its clicks post this event too.
  if (event.Id() == UIEV_CLICKED) {
    uiWindow::PostEvent(this, EV_SETTINGS_EVENT_44, this, 0);
    return UI_HANDLED_SUCCESS;
  }
  if (event.Id() == EV_POPUP_ANSWER && event.Code() == EV_INVALID_INPUT_POPUP_DONE) {
    // The box is removed before the keyboard is offered for the field; in key mode the offer does
    // nothing.
    ui_EndFormPopup(&m_popup);
    ui_OfferKeyboard(this, m_passwordField);
    return UI_HANDLED;
  }
  if (event.Id() == EV_CHAR && (event.Key() == KC_LEFT || event.Key() == KC_RIGHT)) {
    ui_FormCaretKey(this, event.Key(), event.SecondWord());
    return UI_HANDLED_SUCCESS;
  }
  return uiDialog::OnDialogEvent(event);
}

fwResult uiMasterPasswordCheckWindow::OnBack() {
  // While the field is being edited, Back is consumed and the window stays; otherwise the base
  // handles it and its result is dropped.
  if (m_passwordField && m_passwordField->IsEditing()) return UI_HANDLED_SUCCESS;
  uiDialog::OnBack();
  return UI_NOT_HANDLED;
}

fwResult uiMasterPasswordCheckWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  // Drawn after the base has painted, so the label ends up on top. m_labelRect is passed as
  // loaded, since the helper adds the title band and scroll offset.
  ui_PaintLoginLabel(this, &painter, m_labelRect, uiAppContext::Text(612, "Input Master Password"));
  return MW_OK;
}

void uiMasterPasswordCheckWindow::OnLayoutChanged(uint32_t value) {
  LoadLayout();
  // The single field pointer and rectangle are passed as arrays of one, which is why the count is
  // 1. The rectangles must be reloaded before this call; the button is not a uiHeaderBar and is
  // moved separately.
  ui_PlaceLoginWindow(this, &m_passwordField, &m_fieldRect, 1);
  if (m_editButton) ui_SetWindowRect(m_editButton, &m_buttonRect);
  uiDialog::OnLayoutChanged(value);
}
