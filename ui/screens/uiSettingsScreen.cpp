// The settings screen: its window, controls, keys and the windows it opens
// (see uiSettingsScreen.h; the stored values are in
// uiSettingsScreenValues.cpp).
#include "ui/screens/uiSettingsScreen.h"

#include <cstring>
#include <new>

#include "framework/fwISystem.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/screens/uiBookmarkPickDialog.h"
#include "ui/screens/uiBrowserSettingsWindow.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiSettingsOptionDialog.h"
#include "ui/screens/uiSettingsPanel.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {


constexpr uint32_t kHeaderIcon = 91;
// The home page's keyboard: the URL input mode.
constexpr uint32_t kUrlInputMode = 3;
// Goes into the URL field and into the keyboard request, so both start from the same text.
constexpr const char* kAssignNewText = "http://www.";

// Layout rectangles of the four labels and of the fourteen rows (0: the
// row has no place on the screen).
constexpr uint32_t kLabelLayouts[4] = {185, 188, 190, 192};
// Indexed by form row. Rows 6 and 7 have no rectangle; they are check rows 2 and 3, "Enable
// handheld media" and "Enable xml stylesheet". Their boxes are still created, with an empty
// rectangle.
constexpr uint32_t kRowLayouts[14] = {186, 187, 189, 191, 193, 194, 0, 0, 195, 196, 197, 198, 199, 200};
// The form rows of the on/off rows, in CheckRow order.
constexpr int kFirstCheckRow = 4;
constexpr int kAdvancedRow = 12;
constexpr int kRestoreRow = 13;

struct TextOption {
  uint32_t id;
  const char* fallback;
};
// The position in this table is the value that m_startWith holds and ApplyHomePageChoice switches
// on, so the order must agree with kMrlHome, kLastPage and the other choice constants.
constexpr TextOption kHomeOptions[5] = {
    {523, "MRL Home"}, {524, "Last Page"}, {525, "Use Current"}, {526, "Use Favorites"}, {527, "Assign New"}};
constexpr TextOption kFontOptions[5] = {
    {249, "X-small"}, {250, "Small"}, {251, "Normal"}, {252, "Large"}, {253, "X-large"}};
// Entry i labels m_rows[i], which sits in form row 4 + i: "Block Pop-ups" is entry 7 and uses row
// 11.
constexpr TextOption kRowLabels[uiSettingsScreen::kCheckRows] = {
    {552, "Load Image"},         {554, "Enable JavaScript"},  {555, "Enable handheld media"},
    {556, "Enable xml stylesheet"}, {557, "Enable Flash"},   {558, "Auto Text Wrapping"},
    {561, "Auto Page Fitting"},  {553, "Block Pop-ups"}};
constexpr const char* kSearchProviders[6] = {"MRL Search", "Google", "Naver", "Daum", "Yahoo", "Bisk"};

// Gives a window up through uiDeferredRelease instead of deleting it on the spot. It is used where
// the window may be the one whose event is being handled. The slot is cleared first, so code run
// by End finds it empty.
template <class T>
void EndOwned(T*& window) {
  if (T* w = window) {
    window = nullptr;
    uiDeferredRelease::End(w);
  }
}

// Deletes at once, for the destructor and for a slot about to be refilled. Forget comes first so
// that the deferred release does not keep a pointer to the deleted window.
template <class T>
void DeleteOwned(T*& window) {
  if (T* w = window) {
    window = nullptr;
    uiDeferredRelease::Forget(w);
    delete w;
  }
}

// The fades of the command bar and the screen are both added before the single run, so they play
// together.
void FadeIn(uiWindow* screen) {
  uiMainFrame* frame = uiMainFrame::Current();
  if (frame && frame->CommandBar()) ui_AddFadeTransition(frame->CommandBar(), 1, 0, UITRANSITION_MS);
  ui_AddFadeTransition(screen, 1, 0, UITRANSITION_MS);
  ui_RunTransition(1);
}

}  // namespace

const uiScreenMaker uiSettingsScreen::kMaker = {ui_MakeScreen<uiSettingsScreen>, nullptr};

// ------------------------------------------------------------ life

uiSettingsScreen::uiSettingsScreen() = default;

// Destroy takes the windows down while the members are still whole; then the objects are deleted.
// m_listChoice is left out because it merely points at one of the three choice boxes.
uiSettingsScreen::~uiSettingsScreen() {
  uiSettingsScreen::Destroy();
  DeleteOwned(m_popup);
  DeleteOwned(m_choiceList);
  DeleteOwned(m_pickDialog);
  DeleteOwned(m_restoreDialog);
  DeleteOwned(m_advancedWindow);
  DeleteOwned(m_urlField);
  DeleteOwned(m_homeChoice);
  DeleteOwned(m_searchChoice);
  DeleteOwned(m_fontChoice);
  for (uiStaticText*& row : m_rows) DeleteOwned(row);
  DeleteOwned(m_advancedButton);
  DeleteOwned(m_restoreButton);
}

void uiSettingsScreen::Destroy() {
  // Returning to the browser applies to a live window only, so the second pass from the destructor
  // does not repeat it. It comes before the child windows are taken down.
  if (m_state != UISTATE_DESTROYED && m_native) {
    uiMainFrame* frame = uiMainFrame::Current();
    if (frame && frame->ViewMode() == 0) ui_CloseScreenToBrowser();
  }
  // The pointers are copied into an array first, so a slot that is cleared while the loop runs
  // does not disturb it. The objects are kept for the destructor.
  uiWindow* owned[] = {m_popup,      m_choiceList,   m_urlField,       m_homeChoice,
                       m_fontChoice, m_rows[0],      m_rows[1],        m_rows[2],
                       m_rows[3],    m_rows[4],      m_rows[5],        m_rows[6],
                       m_rows[7],    m_advancedButton, m_restoreButton, m_pickDialog,
                       m_restoreDialog, m_searchChoice, m_advancedWindow};
  for (uiWindow* window : owned) {
    if (window) window->Destroy();
  }
  uiDialog::Destroy();
}

int uiSettingsScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent) return 0;
  fwRect whole;
  // Without a rectangle the screen fills the client area. `whole` is declared outside this block
  // because `rect` points at it until the end of the method.
  if (!rect) {
    const fwSize size = uiWindowManager::ClientAreaSize();
    whole = fwRect(0, 0, size.width, size.height);
    rect = &whole;
  }
  const int32_t titleHeight = ui_LayoutRect(kLayoutHeader).Height();
  if (!uiDialog::Create(parent, rect, titleHeight, uiAppContext::Text(kTextTitle, "Setting"), 0, 1)) return 0;
  // The panel is exchanged before its font, listener and controls are set up, since these would
  // otherwise be given to the panel that is thrown away.
  ReplacePanel();
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  // The control rectangles must be known before CreateControls uses them.
  ReadRects();
  if (m_panel) {
    m_panel->SetFont(ui_ScaledFontHeight(kFontHeight), 0);
    m_panel->AddListener(this);
  }
  CreateControls();
  // The stored values go into the controls, so the controls have to exist by now. m_creating is
  // cleared after this step; until then ApplyHomePageChoice does not overwrite a stored address or
  // open the keyboard.
  LoadValues(kAllGroups);
  m_creating = 0;
  return 1;
}

// The frame made a plain client panel; the screen's own paints the labels.
bool uiSettingsScreen::ReplacePanel() {
  if (!m_panel) return false;
  auto* panel = new (std::nothrow) uiSettingsPanel();
  fwRect client = m_clientRect;
  // If the new panel fails, the plain one stays in use: the screen still works but paints no
  // section labels.
  if (!panel || !panel->Create(this, &client, m_panel->Style())) {
    delete panel;
    return false;
  }
  panel->SetStyle(m_panel->Style());
  panel->SetWrapAround(true);
  fwRect visible;
  panel->GetClientRect(&visible);
  panel->SetVisibleRect(visible);
  // The panel keeps this pointer and reads the array at every paint. ReadRects can therefore
  // refill the array later, here and after a layout change, without telling the panel.
  panel->SetLabels(m_labelRects);
  uiPanel* old = m_panel;
  // The member is switched before the old panel is destroyed, so whatever runs during that
  // destruction already sees the new panel.
  m_panel = panel;
  old->Destroy();
  delete old;
  return true;
}

void uiSettingsScreen::ReadRects() {
  for (int i = 0; i < 4; ++i) m_labelRects[i] = ui_LayoutRect(kLabelLayouts[i]);
  for (int i = 0; i < kFormRows; ++i) m_rowRects[i] = kRowLayouts[i] ? ui_LayoutRect(kRowLayouts[i]) : fwRect();
}

void uiSettingsScreen::CreateControls() {
  if (!m_panel) return;
  const int32_t font = ui_ScaledFontHeight(kFontHeight);
  m_homeChoice = ui_CreateFormChoice(this, m_rowRects[0], font);
  if (m_homeChoice) {
    for (const TextOption& option : kHomeOptions) m_homeChoice->AddItem(uiAppContext::Text(option.id, option.fallback));
  }
  m_urlField = ui_CreateFormField(this, m_rowRects[1], int32_t(kUrlMax));
  if (m_urlField) m_urlField->SetFont(font, 0);
  m_searchChoice = ui_CreateFormChoice(this, m_rowRects[2], font);
  uiBrowser* active = ui_ActiveBrowser();
  // The provider names are added only when there is an active browser with a controller; otherwise
  // the search box stays empty.
  if (m_searchChoice && active && active->Controller()) {
    for (const char* name : kSearchProviders) m_searchChoice->AddItem(name);
  }
  m_fontChoice = ui_CreateFormChoice(this, m_rowRects[3], font);
  if (m_fontChoice) {
    for (const TextOption& option : kFontOptions) m_fontChoice->AddItem(uiAppContext::Text(option.id, option.fallback));
  }
  for (int i = 0; i < kCheckRows; ++i) {
    m_rows[i] = ui_CreateFormCheckBox(this, m_rowRects[kFirstCheckRow + i],
                                      uiAppContext::Text(kRowLabels[i].id, kRowLabels[i].fallback), font);
  }
  m_advancedButton = ui_CreateFormButton(this, m_rowRects[kAdvancedRow],
                                         uiAppContext::Text(231, "Advanced Setting"), font);
  m_restoreButton = ui_CreateFormButton(this, m_rowRects[kRestoreRow],
                                        uiAppContext::Text(679, "Restore Default"), font);
  // Measured after the last control has been made, so that the scroll range covers them.
  if (m_panel) m_panel->UpdateContentSize();
}

// Maps a form row to its control, using the same row numbers as m_rowRects. Rows 4 to 11 are the
// check boxes, so row 9 gives m_rows[5]. The result is null for a row outside the form or a
// control that was not made.
uiWindow* uiSettingsScreen::FormControl(int row) const {
  switch (row) {
    case 0: return m_homeChoice;
    case 1: return m_urlField;
    case 2: return m_searchChoice;
    case 3: return m_fontChoice;
    case kAdvancedRow: return m_advancedButton;
    case kRestoreRow: return m_restoreButton;
    default: return row >= kFirstCheckRow && row < kFirstCheckRow + kCheckRows ? m_rows[row - kFirstCheckRow] : nullptr;
  }
}

// Applies m_rowRects to the existing controls, so ReadRects must have run for the new layout.
void uiSettingsScreen::PlaceControls() {
  for (int row = 0; row < kFormRows; ++row) {
    if (uiWindow* control = FormControl(row)) {
      control->SetRect(&m_rowRects[row], 1);
      control->SetContentSize(m_rowRects[row].Width(), m_rowRects[row].Height());
    }
  }
}

// ------------------------------------------------------------ command bar and commands

void uiSettingsScreen::OnActivate() {
  ui_ShowSoftKeys(this, {{kCommandSave, 17, "Save"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, 5, "Close"}});
}

fwResult uiSettingsScreen::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    // Save without a change closes the screen with no write and no notice.
    if (HasChanges()) SaveAndNotify();
    else Close();
    return UI_HANDLED;
  }
  if (commandId == UI_COMMAND_CLOSE_BACK) {
    if (HasChanges()) {
      // The answer arrives in OnDialogEvent as EV_POPUP_ANSWER with this event id as its code. The
      // screen stays open until then.
      ShowPopup(kTextSaveChanges, "Save Changes?", UI_MSGBOX_YES_NO, EV_SAVE_CHANGES_ANSWER, 0);
    } else {
      Close();
    }
    return UI_HANDLED;
  }
  return UI_NOT_HANDLED;
}

// Both notices carry the same event id, so the screen closes after the notice whether or not the
// values were stored.
void uiSettingsScreen::SaveAndNotify() {
  // The notice says whether the settings file took the values.
  if (SaveValues()) {
    ShowPopup(kTextSaved, "Saved.", UI_MSGBOX_TIMED, EV_SETTINGS_SAVED_POPUP_DONE, kSavedNoticeMs);
  } else {
    ShowPopup(kTextFailedToSave, "Failed to Save!", UI_MSGBOX_TIMED, EV_SETTINGS_SAVED_POPUP_DONE, kSavedNoticeMs);
  }
}

void uiSettingsScreen::Close() { Destroy(); }

// ------------------------------------------------------------ message box

void uiSettingsScreen::ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent,
                                 uint32_t timeoutMs) {
  // Just one message box exists at a time. This is also how the saved notice takes the place of
  // the question when the user answers Yes.
  EndOwned(m_popup);
  m_popup = ui_ShowGrowingBox(this, uiAppContext::Text(textId, fallback), kind, answerEvent, timeoutMs);
  if (!m_popup) return;
  // A timed notice asks for no answer, so the focus goes back to the control that had it.
  if (kind == UI_MSGBOX_TIMED && m_panel) {
    uiWindow* current = m_panel->GetActiveControl();
    if (current) current->SetFocus(1, 0);
  }
}

void uiSettingsScreen::HidePopup() { ui_HideShrinkingBox(m_popup); }

// ------------------------------------------------------------ events

fwResult uiSettingsScreen::OnEvent(const uiEvent& event) {
  uiMainFrame* frame = uiMainFrame::Current();
  bool pass = false;
  switch (event.Id()) {
    case EV_SETTINGS_ITEM_CHANGED:
    case EV_COMMAND:
    case EV_SAVE_CHANGES_ANSWER:
    // These four are accepted when addressed to the screen itself: the restore dialog's answer, a
    // command, the delayed close after No, and the end of a child window.
    case UIEV_CHILD_DESTROYED: pass = event.Window() == this; break;
    case EV_POPUP_ANSWER: pass = event.Window() && event.Window() == m_popup; break;
    // The keyboard belongs to the main frame, not to this screen, so its window is looked up
    // there.
    case EV_TEXT_INPUT_DONE: pass = event.Window() && frame && event.Window() == frame->InputKeyboard(); break;
    case UIEV_VALUE_CHANGED: pass = event.Window() && event.Window() == m_pickDialog; break;
    case EV_KEY_DOWN:
    case EV_CHAR:
    case UIEV_FOCUSED: pass = event.Window() && event.Window() == m_panel; break;
    case UIEV_CLICKED:
      // A click without a window would otherwise match a control that is null because it could not
      // be made.
      if (!event.Window()) break;
      if (event.Window() == m_homeChoice || event.Window() == m_searchChoice || event.Window() == m_fontChoice) {
        OpenChoiceList(static_cast<uiChoiceBox*>(event.Window()));
        return UI_HANDLED_SUCCESS;
      }
      // Picking an entry in the open list is handled with the other answers in OnDialogEvent.
      if (event.Window() == m_choiceList) return OnDialogEvent(event);
      if (event.Window() == m_advancedButton) {
        OpenAdvancedWindow();
        return UI_HANDLED_SUCCESS;
      }
      if (event.Window() == m_restoreButton) {
        OpenRestoreDialog();
        return UI_HANDLED_SUCCESS;
      }
      break;
    default: break;
  }
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiSettingsScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_SETTINGS_ITEM_CHANGED:
      if (event.Code() == UI_ANSWER_FIRST) {
        // The value is the restore dialog's bit mask; 9, for example, stands for its boxes 0 and
        // 3.
        RestoreDefaults(event.Value());
        return UI_HANDLED_SUCCESS;
      }
      break;
    case EV_SAVE_CHANGES_ANSWER:
      // Reached through the event posted below after the answer No.
      Close();
      return UI_HANDLED_SUCCESS;
    case EV_POPUP_ANSWER:
      if (event.Code() == EV_SETTINGS_SAVED_POPUP_DONE) {
        // The box is hidden only while the screen still has a window; Close then follows in either
        // case.
        if (m_native) HidePopup();
        Close();
        return UI_HANDLED_SUCCESS;
      }
      if (event.Code() == EV_SAVE_CHANGES_ANSWER) {
        if (event.Value() == UI_ANSWER_FIRST) {
          SaveAndNotify();
        } else {
          HidePopup();
          // The close is posted rather than called, so the message box's answer is dealt with
          // completely before the screen that owns the box goes down.
          fwEvent close = {EV_SAVE_CHANGES_ANSWER, 0, 0, 0};
          if (m_native) m_native->PostEvent(&close);
        }
        return UI_HANDLED_SUCCESS;
      }
      break;
    case EV_TEXT_INPUT_DONE:
      OnTextInput(event.Source(), event.Pointer<const char>());
      break;
    case UIEV_VALUE_CHANGED:
      OnPickAnswer(event.Pointer<const char>());
      return UI_HANDLED_SUCCESS;
    case UIEV_CLICKED:
      if (event.Window() && event.Window() == m_choiceList) {
        if (event.Source() == m_homeChoice) ApplyHomePageChoice();
        else OnChoiceListAnswer(event.Subject<const char>());
        return UI_HANDLED_SUCCESS;
      }
      break;
    case EV_KEY_DOWN:
    case EV_CHAR: {
      const fwResult result = OnKey(event.Id(), event.Key(), event.SecondWord());
      // A key that OnKey declines goes on to the base class. For Up and Down, OnKey may have told
      // the panel to skip a control before that.
      if (result != UI_NOT_HANDLED) return result;
      break;
    }
    case UIEV_CHILD_DESTROYED: return OnChildDestroyed(event.Source());
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

fwResult uiSettingsScreen::OnKey(uint32_t id, uint32_t key, uintptr_t param2) {
  if (id == EV_CHAR) {
    if (key == KC_LEFT || key == KC_RIGHT) {
      ui_FormCaretKey(this, key, param2);
      return UI_HANDLED_SUCCESS;
    }
    return UI_NOT_HANDLED;
  }
  // While the URL is being edited, this key belongs to the field and must not reach the base
  // class.
  if (key == KC_DELETE && m_urlField && m_urlField->IsEditing()) return UI_HANDLED_SUCCESS;
  // The URL field, row 1, lies between the home page choice, row 0, and the search choice, row 2.
  // Unless "Assign New" is chosen the field is read-only, so Down from the first and Up from the
  // second step over it.
  if (m_panel && m_startWith != kAssignNew) {
    uiWindow* active = m_panel->GetActiveControl();
    if ((key == KC_UP && active && active == m_searchChoice) || (key == KC_DOWN && active && active == m_homeChoice)) {
      m_panel->SetSkipOne(true);
    }
  }
  return UI_NOT_HANDLED;
}

// Releases a child whose window has gone and puts the screen back in order. EndOwned is used
// because the child's own event may still be in progress.
fwResult uiSettingsScreen::OnChildDestroyed(uiWindow* child) {
  if (!child) return uiDialog::OnDialogEvent(uiEvent(UIEV_CHILD_DESTROYED, this, 0, 0));
  if (child == m_pickDialog || child == m_restoreDialog || child == m_advancedWindow) {
    if (child == m_pickDialog) EndOwned(m_pickDialog);
    else if (child == m_restoreDialog) EndOwned(m_restoreDialog);
    else EndOwned(m_advancedWindow);
    // One of the windows that covered the screen has closed. This undoes what OpenOver did: the
    // screen fades in, the panel gets its scroll bar back, and the soft keys become Save and Close
    // again.
    FadeIn(this);
    if (m_panel) m_panel->ShowScrollBar(1);
    OnActivate();
    return UI_HANDLED_SUCCESS;
  }
  if (child == m_panel) return UI_HANDLED_SUCCESS;
  if (child == m_choiceList) {
    EndOwned(m_choiceList);
    // Without its list, a late answer must not be applied to this choice box; OnChoiceListAnswer
    // returns when the pointer is null.
    m_listChoice = nullptr;
  } else if (child == m_popup) {
    EndOwned(m_popup);
  }
  // The event is built again from `child`, since this method receives only the window and not the
  // event.
  return uiDialog::OnDialogEvent(uiEvent(UIEV_CHILD_DESTROYED, this, reinterpret_cast<uintptr_t>(child), 0));
}

// ------------------------------------------------------------ choices

void uiSettingsScreen::OpenChoiceList(uiChoiceBox* choice) {
  // An open list is released first, so one list exists at a time. m_listChoice is set only when
  // the new list opened, which keeps the two members in agreement.
  EndOwned(m_choiceList);
  m_listChoice = nullptr;
  m_choiceList = ui_OpenChoiceList(this, choice, kLayoutChoiceList);
  if (m_choiceList) m_listChoice = choice;
}

void uiSettingsScreen::OnChoiceListAnswer(const char* text) {
  uiChoiceBox* choice = m_listChoice;
  if (!choice) return;
  // The answer comes as text and is looked up among the box's items. A text that matches none
  // leaves the selection as it was.
  const int32_t found = choice->FindItem(text ? text : "");
  if (found < 0) return;
  choice->SelectItem(found);
  if (choice != m_homeChoice) return;
  if (m_urlField) m_urlField->SetEditable(found == kAssignNew ? 1 : 0);
  // Tells ApplyHomePageChoice that the user made this choice, so "Use Favorites" may open the pick
  // dialog. Calls that do not set the flag leave the dialog closed.
  m_pickFlag = 1;
  ApplyHomePageChoice();
}

// Brings the URL field into line with the selected home page choice. The field is made read-only
// first, and only "Assign New" opens it again, so the remaining cases need not care about it.
void uiSettingsScreen::ApplyHomePageChoice() {
  // Kept so that OnPickAnswer can go back to this choice when the pick dialog is cancelled.
  m_previousChoice = m_startWith;
  m_startWith = m_homeChoice ? m_homeChoice->Current() : 0;
  if (!m_urlField) return;
  m_urlField->SetEditable(0);
  switch (m_startWith) {
    case kMrlHome:
      if (m_homeChoice) m_homeChoice->SelectItem(kMrlHome);
      m_urlField->SetText(uiAppContext::Text(kTextHomepageUrl, "http://homepage"));
      break;
    case kLastPage: m_urlField->SetText(""); break;
    case kUseCurrent: {
      fwString url;
      if (uiBrowser* active = ui_ActiveBrowser()) {
        active->GetUrl(&url);
        m_urlField->SetText(url.GetString());
      } else {
        m_urlField->SetText(uiAppContext::Text(kTextBlank, "about:blank"));
      }
      break;
    }
    case kUseFavorites:
      if (m_pickFlag) {
        // The flag is used up, so one selection opens the dialog once. The field keeps its text
        // until OnPickAnswer delivers an address.
        m_pickFlag = 0;
        OpenPickDialog();
      }
      break;
    case kAssignNew: {
      m_urlField->SetEditable(1);
      // During Create the field becomes editable but keeps its text, and neither focus nor
      // keyboard is touched.
      if (m_creating) break;
      m_urlField->SetText(kAssignNewText);
      if (!m_panel) break;
      // The focus is taken from the old control before the URL field becomes the active one, so
      // two controls do not show it together.
      if (uiWindow* focused = m_panel->GetActiveControl()) focused->SetFocus(0, 0);
      m_panel->SetActiveControl(m_urlField);
      m_urlField->SetFocus(1, 0);
      m_urlField->SetActive(1);
      if (!ui_MainFrame::InputByte()) {
        if (uiMainFrame* frame = uiMainFrame::Current()) {
          uiKeyboardRequest request = {0, m_urlField, kUrlInputMode, this, kAssignNewText, UI_URL_REQUEST_STYLE,
                                        uint32_t(kUrlMax)};
          fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
          // The request lives on the stack, so the event is dispatched here; a posted event could
          // be read after the request is gone.
          uiWindow::DispatchEvent(frame, &event);
        }
      }
      break;
    }
    default: break;
  }
  m_urlField->Redraw();
}

void uiSettingsScreen::OnPickAnswer(const char* url) {
  if (url) {
    if (m_urlField) {
      char copy[kUrlMax + 1] = {};
      // strncpy adds no zero when the address has kUrlMax characters or more. The extra zeroed
      // byte ends the text, and a longer address is cut.
      std::strncpy(copy, url, kUrlMax);
      m_urlField->SetText(copy);
      m_urlField->Redraw();
    }
    return;
  }
  // No address means the pick was cancelled. Going from "Last Page" (1) to "Use Favorites" (3) and
  // cancelling selects 1 again.
  if (m_previousChoice >= 0 && m_homeChoice) m_homeChoice->SelectItem(m_previousChoice);
  m_startWith = m_previousChoice;
}

void uiSettingsScreen::OnTextInput(uiWindow* field, const char* text) {
  if (!field || field != m_urlField) return;
  // A missing text, an empty one and "about:blank" are treated alike, as no address.
  const bool blank = !text || !*text || std::strcmp(text, "about:blank") == 0;
  if (!blank) {
    m_urlField->SetText(text);
    m_urlField->Redraw();
    return;
  }
  // A blank address under "Assign New" is kept and shown as "about:blank". Under another choice it
  // turns the setting into "Last Page", and ApplyHomePageChoice then empties the field.
  if (!m_homeChoice || m_homeChoice->Current() != kAssignNew) {
    if (m_homeChoice) m_homeChoice->SelectItem(kLastPage);
    ApplyHomePageChoice();
  } else {
    m_urlField->SetText(uiAppContext::Text(kTextBlank, "about:blank"));
    m_urlField->Redraw();
  }
}

// ------------------------------------------------------------ windows over the screen

template <class Window>
void uiSettingsScreen::OpenOver(Window*& slot) {
  // Shared by the three windows that cover the screen. A previous window in the slot is deleted
  // first, and the panel's scroll bar is hidden while the new one is on top.
  DeleteOwned(slot);
  if (m_panel) m_panel->ShowScrollBar(0);
  auto* window = new (std::nothrow) Window();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  if (!window->Create(this, &rect)) {
    // The window never reached the slot, so it is taken down and deleted here, and the scroll bar
    // returns because nothing covers the screen.
    window->Destroy();
    delete window;
    if (m_panel) m_panel->ShowScrollBar(1);
    return;
  }
  // The slot is filled before the window is listened to and shown, because OnChildDestroyed
  // recognises a closing window by comparing it with the slots.
  slot = window;
  window->AddListener(this);
  ui_ShowScreenWithSlide(window);
}

void uiSettingsScreen::OpenPickDialog() { OpenOver(m_pickDialog); }

void uiSettingsScreen::OpenRestoreDialog() { OpenOver(m_restoreDialog); }

void uiSettingsScreen::OpenAdvancedWindow() { OpenOver(m_advancedWindow); }

// ------------------------------------------------------------ layout

void uiSettingsScreen::OnLayoutChanged(uint32_t value) {
  // The offset from before the turn: moving the panel resets its own.
  int32_t x = 0, y = 0;
  if (m_panel) m_panel->GetScrollPosition(&x, &y);
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  // The order matters: the rectangles for the new layout are read first, then PlaceControls moves
  // the controls to them. The panel needs no call for its labels, as it reads the same array when
  // painting.
  ReadRects();
  OnActivate();
  PlaceControls();
  if (m_choiceList) {
    const fwRect list = ui_LayoutRect(kLayoutChoiceList);
    m_choiceList->SetRect(&list, 1);
  }
  uiDialog::OnLayoutChanged(value);
  if (m_panel) {
    // Restores the vertical offset only; the horizontal one starts again at 0. The last argument
    // is the height below the header with both edges counted: bottoms of 479 and 59 give 421.
    ui_RestorePanelScroll(m_panel, 0, y, rect.bottom - ui_LayoutRect(kLayoutHeader).bottom + 1);
    uiWindowManager* manager = uiAppContext::WindowManager();
    // When another window is the active frame, the scroll bar stays hidden, as OpenOver left it,
    // until OnChildDestroyed shows it again.
    if (manager && manager->GetActiveFrame() != this) m_panel->ShowScrollBar(0);
  }
}
