// The feed form base (see uiFeedFormScreen.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiFeedFormScreen.h"

#include <cstring>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/screens/uiFolderSelectPopup.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Supplies the common part of a feed form: a title field, a URL field and a folder choice, with
// labels painted by the form itself. Create makes the window, loads the layout rectangles and then
// builds the controls from them; a layout change loads them again and moves the controls. OnEvent
// filters events of the popups, the folder choice and the form, and OnDialogEvent applies a chosen
// or newly named folder, informs the parent or handles a popup's answer. Destroy closes the
// windows, while the destructor releases them.
constexpr int32_t kChoiceFont = 28;
constexpr int32_t kScreenFont = 24;
// Longest folder name taken from EV_FORM_CANCEL.
constexpr size_t kFolderNameMax = 511;

// Font heights apply to the two orientations only.
int32_t FormFont(int32_t base) { return ui_GetScreenOrientation() <= 1 ? ui_ScaledFontHeight(base) : 0; }

}  // namespace

uiFeedFormScreen::uiFeedFormScreen() = default;

uiFeedFormScreen::~uiFeedFormScreen() {
  // Destroy closes the child windows but leaves the members set, so they can still be deleted and
  // cleared here.
  uiFeedFormScreen::Destroy();
  ui_EndFormPopup(&m_popup);
  ui_DeleteFormWindow(m_titleField);
  ui_DeleteFormWindow(m_urlField);
  ui_DeleteFormWindow(m_folderChoice);
  m_titleField = m_urlField = nullptr;
  m_folderChoice = nullptr;
  DeleteFolderPopup();
}

void uiFeedFormScreen::Destroy() {
  // Some of these may be null, as the popups exist only while in use and a failed Create leaves no
  // controls.
  uiWindow* windows[5] = {m_popup, m_titleField, m_urlField, m_folderPopup, m_folderChoice};
  for (uiWindow* window : windows) {
    if (window) window->Destroy();
  }
  ClearFolderNames();
  uiDialog::Destroy();
}

int uiFeedFormScreen::Create(uiWindow* parent, const char* title, uint8_t mode) {
  if (!parent) return 0;
  m_mode = mode;
  m_windowRect = ui_LayoutRect(kScreenLayout);
  const int32_t titleHeight = ui_LayoutRect(kTitleBandLayout).bottom;
  // The second attempt runs only when the first fails, and differs in its last argument alone. The
  // form is given up when both fail.
  if (!uiDialog::Create(parent, &m_windowRect, titleHeight, title, 0, 1) &&
      !uiDialog::Create(parent, &m_windowRect, titleHeight, title, 0, 0)) {
    return 0;
  }
  if (m_panel) m_panel->AddListener(this);
  SetFont(FormFont(kScreenFont), 0);
  // This has to come before CreateControls, which places the fields by the rectangles loaded here.
  LoadLayout();
  CreateControls();
  ReloadFolders();
  return 1;
}

void uiFeedFormScreen::LoadLayout() {
  m_windowRect = ui_LayoutRect(kScreenLayout);
  m_titleLabelRect = ui_LayoutRect(kTitleLabelLayout);
  m_titleFieldRect = ui_LayoutRect(kTitleFieldLayout);
  // The lower rectangles are laid out relative to the bottom of the title field. If that lies at
  // 60, a URL label with top 10 and bottom 30 ends up at 70 to 90.
  const int32_t below = m_titleFieldRect.bottom;
  fwRect* lower[4] = {&m_urlLabelRect, &m_urlFieldRect, &m_folderLabelRect, &m_folderChoiceRect};
  const uint32_t ids[4] = {kUrlLabelLayout, kUrlFieldLayout, kFolderLabelLayout, kFolderChoiceLayout};
  for (int i = 0; i < 4; ++i) {
    *lower[i] = ui_LayoutRect(ids[i]);
    // The rectangle was read afresh just before, so repeated layout changes do not add the offset
    // twice.
    lower[i]->top += below;
    lower[i]->bottom += below;
  }
}

void uiFeedFormScreen::CreateControls() {
  m_titleField = ui_CreateFormField(this, m_titleFieldRect, kTitleMaxChars);
  m_urlField = ui_CreateFormField(this, m_urlFieldRect, kUrlMaxChars);
  m_folderChoice = ui_CreateFormChoice(this, m_folderChoiceRect, FormFont(kChoiceFont));
}

void uiFeedFormScreen::ClearFolderNames() {
  if (!m_folderNames) return;
  // The list holds pointers to strings the form owns, so each string is deleted before the list
  // itself.
  for (fwString* name : *m_folderNames) delete name;
  delete m_folderNames;
  m_folderNames = nullptr;
}

void uiFeedFormScreen::ReloadFolders() {
  ClearFolderNames();
  // The new list starts empty. If the allocation fails the member stays null, which
  // ClearFolderNames and OnLayoutChanged allow for.
  m_folderNames = new (std::nothrow) fwTypedList<fwString>();
}

void uiFeedFormScreen::DeleteFolderPopup() {
  if (uiWindow* popup = m_folderPopup) {
    // Cleared before the release, so a repeated call does not end the same popup twice.
    m_folderPopup = nullptr;
    uiDeferredRelease::End(popup);
  }
}

void uiFeedFormScreen::ShowPopup(const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs) {
  ui_ShowFormPopup(this, &m_popup, text, kind, answerEvent, timeoutMs);
}

fwString uiFeedFormScreen::FolderChoiceText() const {
  // An empty result stands both for a missing control and for a control without text.
  return m_folderChoice && m_folderChoice->Text() ? fwString(m_folderChoice->Text()) : fwString();
}

int uiFeedFormScreen::SelectFolderChoice(const char* text) {
  if (!m_folderChoice) return 1;
  m_folderChoice->SetText(text ? text : "");
  if (m_folderChoice->ItemCount() > 0) {
    const int32_t found = m_folderChoice->FindItem(text ? text : "");
    // A text that is not among the items selects item 0. With no items at all, the text set above
    // simply stays.
    m_folderChoice->SelectItem(found > 0 ? found : 0);
  }
  m_folderChoice->Redraw();
  return 1;
}

// The event carries this form as its first word and `value` as its second. With `post` false the
// parent handles it before the call returns; with `post` true it is queued, and dropped if the
// parent has no native window.
void uiFeedFormScreen::TellParent(uint32_t id, uintptr_t value, bool post) {
  if (!m_parent) return;
  fwEvent event = {id, 0, reinterpret_cast<uintptr_t>(this), value};
  if (!post) {
    uiWindow::DispatchEvent(m_parent, &event);
  } else if (m_parent->Native()) {
    m_parent->Native()->PostEvent(&event);
  }
}

bool uiFeedFormScreen::AnyFieldEditing() const {
  return (m_titleField && m_titleField->IsEditing()) || (m_urlField && m_urlField->IsEditing());
}

fwResult uiFeedFormScreen::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  int32_t scrollX = 0, scrollY = 0;
  if (m_panel) m_panel->GetScrollPosition(&scrollX, &scrollY);
  // The labels are painted, not child windows, so the panel's scrolling has to be applied by hand.
  // With a title band of 40 and a scroll of 15, a label at top 50 is drawn at 75.
  const int32_t below = ui_LayoutRect(kTitleBandLayout).bottom - scrollY;
  // The rectangle is taken by value, so shifting it leaves the stored layout unchanged for the
  // next paint.
  auto label = [&](fwRect rect, uint32_t textId, const char* fallback) {
    rect.top += below;
    rect.bottom += below;
    painter.DrawTextAligned(&rect, uiAppContext::Text(textId, fallback), UI_FORM_LABEL_COLOUR, 1);
  };
  label(m_titleLabelRect, kTextTitle, "Title");
  label(m_urlLabelRect, kTextUrl, "URL");
  label(m_folderLabelRect, kTextFolder, "Folder");
  return UI_DONE;
}

fwResult uiFeedFormScreen::OnKeyDown(uint32_t key) {
  switch (key) {
    case KC_DELETE:
      // During editing in either field this key leaves the form open, whereas the right soft key
      // closes it regardless.
      if (!AnyFieldEditing()) Destroy();
      return UI_NOT_HANDLED;
    case KC_SOFT_RIGHT: Destroy(); return UI_NOT_HANDLED;
    case KC_OK: return UI_NOT_HANDLED;
    default: return UI_HANDLED_SUCCESS;
  }
}

fwResult uiFeedFormScreen::OnCommand(int32_t commandId) {
  if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) Destroy();
  // Commands other than the two closing ones have no effect here but get the same answer.
  return UI_DONE;
}

fwResult uiFeedFormScreen::OnEvent(const uiEvent& event) {
  // The window is tested for null first, because a null sender would otherwise equal a popup
  // member that is not set.
  if (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_folderPopup) return OnDialogEvent(event);
  if (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup) return OnDialogEvent(event);
  if (event.Id() == EV_FORM_CANCEL && event.Window() == this) return OnDialogEvent(event);
  if (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_folderChoice) {
    OpenFolderList();
    return UI_HANDLED_SUCCESS;
  }
  return uiDialog::OnEvent(event);
}

fwResult uiFeedFormScreen::OnDialogEvent(const uiEvent& event) {
  if (event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_folderPopup) {
    SelectFolderChoice(event.Subject<const char>());
    return uiDialog::OnDialogEvent(event);
  }
  if (event.Id() == EV_FORM_CANCEL && event.Window() == this) {
    ReloadFolders();
    const char* name = event.Pointer<const char>();
    if (name && *name) {
      fwString taken;
      // At most 511 characters are copied, so a name of 600 is cut to its first 511 and the length
      // scan stops there too.
      taken.Assign(name, int(strnlen(name, kFolderNameMax)));
      SelectFolderChoice(taken.GetString());
    } else if (m_folderChoice) {
      // Without a name the choice only shows the default text; no item is selected.
      m_folderChoice->SetText(uiAppContext::Text(kTextDefault, "Default"));
      m_folderChoice->Redraw();
    }
    // Dispatched directly, so the parent has dealt with it before the folder choice becomes the
    // active control.
    TellParent(EV_FORM_CANCEL, event.SecondWord(), false);
    if (m_panel && m_folderChoice) m_panel->SetActiveControl(m_folderChoice);
    return uiDialog::OnDialogEvent(event);
  }
  if (event.Id() != EV_POPUP_ANSWER) return uiDialog::OnDialogEvent(event);

  if (event.Code() == EV_UPDATING_POPUP_DONE) {
    // Posted, so the parent handles it only after this handler has gone on to close the form.
    TellParent(EV_UPDATING_POPUP_DONE, event.SecondWord(), true);
    Destroy();
  } else if (ui_FormPopupAnswer(this, &m_popup, m_titleField, event, [](uiDialog* form) {
               return static_cast<uiFeedFormScreen*>(form)->Save(1);
             })) {
    return UI_HANDLED_SUCCESS;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiFeedFormScreen::OnLayoutChanged(uint32_t value) {
  m_windowRect = ui_LayoutRect(kScreenLayout);
  ui_SetWindowRect(this, &m_windowRect);
  OnActivate();
  // The rectangles must be reloaded before the controls below are moved, since they are placed by
  // these members.
  LoadLayout();
  if (m_titleField) ui_SetWindowRect(m_titleField, &m_titleFieldRect);
  if (m_urlField) ui_SetWindowRect(m_urlField, &m_urlFieldRect);
  if (m_folderChoice) ui_SetWindowRect(m_folderChoice, &m_folderChoiceRect);
  if (m_folderPopup) {
    // The popup's rectangle depends on the number of folder names; a missing list counts as 0.
    const fwRect rect = ui_GetPopupListRect(m_folderNames ? int32_t(m_folderNames->GetCount()) : 0);
    ui_SetWindowRect(m_folderPopup, &rect);
  }
  uiDialog::OnLayoutChanged(value);
}
