// The folder name form base (see uiListScreenBase.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiListScreenBase.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Runs a one-field form for naming a folder and leaves checking and storing to the derived class.
// Create makes the dialog, then loads the layout, then creates the field from it. Message box
// answers pass from OnEvent to OnDialogEvent, which can call the derived Save with overwrite set.
// Destroy closes the windows, while the objects behind m_nameField and m_popup live until the
// destructor.
constexpr int32_t kScreenFont = 28;

}  // namespace

uiListScreenBase::uiListScreenBase() = default;

uiListScreenBase::~uiListScreenBase() {
  // The windows are closed before their objects are freed. The call is qualified because a derived
  // override can no longer run at this point.
  uiListScreenBase::Destroy();
  ui_EndFormPopup(&m_popup);
  ui_DeleteFormWindow(m_nameField);
  m_nameField = nullptr;
}

void uiListScreenBase::Destroy() {
  if (m_popup) m_popup->Destroy();
  if (m_nameField) m_nameField->Destroy();
  uiDialog::Destroy();
}

int uiListScreenBase::Create(uiWindow* parent, const char* title, uint8_t mode) {
  if (!parent) return 0;
  m_mode = mode;
  fwRect rect = ui_LayoutRect(kScreenLayout);
  const int32_t titleHeight = ui_LayoutRect(kTitleBandLayout).bottom;
  // Tried with a last argument of 1, then of 0; creation fails only when both attempts do.
  if (!uiDialog::Create(parent, &rect, titleHeight, title, 0, 1) &&
      !uiDialog::Create(parent, &rect, titleHeight, title, 0, 0)) {
    return 0;
  }
  if (m_panel) m_panel->AddListener(this);
  SetFont(ui_GetScreenOrientation() <= 1 ? ui_ScaledFontHeight(kScreenFont) : 0, 0);
  LoadLayout();
  m_nameField = ui_CreateFormField(this, m_fieldRect, kNameMaxChars);
  return 1;
}

// The label is painted on the dialog itself, so it is moved below the title band: 10 to 40 becomes
// 60 to 90 with a band ending at 50. The field rectangle is left as loaded.
void uiListScreenBase::LoadLayout() {
  m_labelRect = ui_LayoutRect(kLabelLayout);
  const int32_t below = ui_LayoutRect(kTitleBandLayout).bottom;
  m_labelRect.top += below;
  m_labelRect.bottom += below;
  m_fieldRect = ui_LayoutRect(kFieldLayout);
}

fwString uiListScreenBase::NameText() const { return ui_FormFieldText(m_nameField); }

void uiListScreenBase::ShowPopup(const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs) {
  if (!text) return;
  ui_ShowFormPopup(this, &m_popup, text, kind, answerEvent, timeoutMs);
}

fwResult uiListScreenBase::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  int32_t scrollX = 0, scrollY = 0;
  if (m_panel) m_panel->GetScrollPosition(&scrollX, &scrollY);
  // Works on a copy, so scrolling does not add up in m_labelRect from one paint to the next: a top
  // of 60 scrolled by 20 is drawn at 40.
  fwRect label = m_labelRect;
  label.left += kLabelInset;
  label.top -= scrollY;
  label.bottom -= scrollY;
  painter.DrawTextAligned(&label, uiAppContext::Text(kTextNewFolder, "New Folder"), UI_FORM_LABEL_COLOUR, 1);
  return UI_DONE;
}

fwResult uiListScreenBase::OnEvent(const uiEvent& event) {
  if (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiListScreenBase::OnCommand(int32_t commandId) {
  if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) Destroy();
  return UI_DONE;
}

fwResult uiListScreenBase::OnDialogEvent(const uiEvent& event) {
  // The cast holds because the form handed in is this object; the lambda needs no capture and
  // reaches the derived Save by virtual call.
  if (event.Id() == EV_POPUP_ANSWER && ui_FormPopupAnswer(this, &m_popup, m_nameField, event, [](uiDialog* form) {
        return static_cast<uiListScreenBase*>(form)->Save(1);
      })) {
    return UI_HANDLED_SUCCESS;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiListScreenBase::OnLayoutChanged(uint32_t value) {
  fwRect rect = ui_LayoutRect(kScreenLayout);
  ui_SetWindowRect(this, &rect);
  OnActivate();
  // Must come before the field is moved, since it refreshes m_fieldRect for the new layout.
  LoadLayout();
  if (m_nameField) ui_SetWindowRect(m_nameField, &m_fieldRect);
  uiDialog::OnLayoutChanged(value);
}
