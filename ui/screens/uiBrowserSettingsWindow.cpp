// The advanced settings window (see uiBrowserSettingsWindow.h).
#include "ui/screens/uiBrowserSettingsWindow.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/nwICache.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiMasterPassword.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiSettings.h"
#include "ui/pages/uiGestureTable.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/screens/uiFeedSettingsWindow.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiGestureSettingsWindow.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/screens/uiMasterPasswordCheckWindow.h"
#include "ui/screens/uiMasterPasswordSetupWindow.h"
#include "ui/screens/uiMemoryManagerWindow.h"
#include "ui/screens/uiSavedLoginListWindow.h"
#include "ui/screens/uiSecuritySettingsWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiListDialog.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

// Edits the browser's advanced settings in one scrolled form and writes them together in Save.
// Create builds the controls and LoadValues fills them; gestures, feed values and security flags
// are kept as an edited copy beside a loaded one, and HasChanges compares the two. The gesture,
// feed and security windows get pointers to the edited copies, so this object must outlive them.
// OnEvent checks who sent an event before OnDialogEvent acts on it, and closing goes through a
// question or a timed notice when something has changed.
constexpr const char* kAgentNames[uiBrowserSettingsWindow::kUserAgents] = {
    "User Defined", "MRL(default)", "IE", "FireFox", "iPhone Safari", "Safari3.1", "Safari4.0", "Android Webkit",
    "Obigo Q7"};
// The look of "View Saved Passwords" while the check box is off.
constexpr uint32_t kButtonText = 0x50320f;
constexpr uint32_t kDisabledText = 0xacacac;
// The four switches of their own keys, in flag-bit order.
constexpr uint32_t kFlagKeys[4] = {KEY_ALLOW_COOKIE, KEY_AUTOFILL, KEY_SUPPORT_REFERRER, KEY_VERIFYSERVER};
// The flag bits of the three protocol versions and their bits in
// KEY_PROTOVER.
constexpr struct {
  // The first value is a bit of m_securityFlags, the second a bit of the stored setting;
  // LoadValues and Save translate between them.
  uint32_t flag;
  int32_t protocol;
} kProtocolBits[3] = {{uiBrowserSettingsWindow::kFlagSsl3, 2},
                      {uiBrowserSettingsWindow::kFlagSsl2, 1},
                      {uiBrowserSettingsWindow::kFlagTls1, 4}};

// Tests for portrait alone, while UserAgentKey below tests for landscape alone; the two are
// separate questions for a square screen.
bool Portrait() { return ui_GetScreenOrientation() == UI_ORIENTATION_PORTRAIT; }

// The user's own User-Agent is kept under the key that the network reads
// for the screen's shape: the landscape key only when the client area is
// wider than high, the portrait key otherwise (a square one included).
uint32_t UserAgentKey() {
  return ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE ? KEY_USER_AGENT_LANDSCAPE : KEY_USER_AGENT_PORTRAIT;
}

// The write carries the key but no value and no size. Save uses it when the user-agent field is
// empty, and without a settings object nothing happens.
void WriteDefault(uint32_t key) {
  if (uiSettings* settings = uiSettings::GetInstance())
    settings->Access(nullptr, UI_SETTING_WRITE, key, nullptr, nullptr, 1);
}

}  // namespace

// ------------------------------------------------------------ life

uiBrowserSettingsWindow::uiBrowserSettingsWindow() {
  for (int k = 0; k < kGestures; ++k) {
    int32_t action = 0;
    // A failed lookup counts as action 0, even if the call has already changed the variable. Both
    // copies start equal, so nothing counts as changed yet.
    if (!ui_GetGestureAction(k, &action)) action = 0;
    m_gestureActions[k] = m_loadedGestureActions[k] = action;
  }
  // The feed values are read here and not in LoadValues, so they are ready before any window
  // exists.
  m_feedValues[0] = m_loadedFeedValues[0] = ui_GetSettingInt(KEY_CHECK_FOR_UPDATE);
  m_feedValues[1] = m_loadedFeedValues[1] = ui_GetSettingInt(KEY_MAXIMUM_FEED_ITEMS);
}

uiBrowserSettingsWindow::~uiBrowserSettingsWindow() {
  // The windows are closed first and deleted afterwards. A new owned window has to be added to the
  // list below and to the one in Destroy.
  uiBrowserSettingsWindow::Destroy();
  ui_DeleteOwnedWindow(m_popup);
  ui_DeleteOwnedWindow(m_choiceList);
  ui_DeleteOwnedWindow(m_gestureButton);
  ui_DeleteOwnedWindow(m_feedButton);
  ui_DeleteOwnedWindow(m_memoryButton);
  ui_DeleteOwnedWindow(m_securityButton);
  ui_DeleteOwnedWindow(m_userAgentField);
  ui_DeleteOwnedWindow(m_userAgentChoice);
  ui_DeleteOwnedWindow(m_savedPasswordsButton);
  ui_DeleteOwnedWindow(m_savePasswordsCheck);
  ui_DeleteOwnedWindow(m_masterSetupWindow);
  ui_DeleteOwnedWindow(m_savedLoginList);
  ui_DeleteOwnedWindow(m_masterCheckWindow);
  ui_DeleteOwnedWindow(m_feedWindow);
  ui_DeleteOwnedWindow(m_memoryWindow);
  ui_DeleteOwnedWindow(m_securityWindow);
  ui_DeleteOwnedWindow(m_gestureWindow);
}

void uiBrowserSettingsWindow::Destroy() {
  uiWindow* owned[] = {m_popup,           m_choiceList,         m_gestureButton,     m_feedButton,
                       m_memoryButton,    m_securityButton,     m_userAgentField,    m_userAgentChoice,
                       m_savedPasswordsButton, m_savePasswordsCheck, m_masterSetupWindow, m_savedLoginList,
                       m_masterCheckWindow, m_feedWindow,       m_memoryWindow,      m_securityWindow,
                       m_gestureWindow};
  // The children go before the dialog itself. The pointers stay set, so the destructor can still
  // delete the objects.
  for (uiWindow* window : owned)
    if (window) window->Destroy();
  uiDialog::Destroy();
}

int uiBrowserSettingsWindow::Create(uiWindow* parent, const fwRect* rect) {
  if (!ui_CreateLoginDialog(this, parent, rect, uiAppContext::Text(kTextTitle, "Advanced Setting"), kFontHeight))
    return 0;
  // The order matters: the controls are built from the rectangles, and LoadValues needs both the
  // controls and the stored user-agent index.
  ReadRects();
  CreateControls();
  m_userAgentIndex = ui_GetSettingInt(KEY_USER_AGENT);
  LoadValues();
  return 1;
}

void uiBrowserSettingsWindow::ReadRects() {
  for (int i = 0; i < kRects; ++i) m_rects[i] = ui_LayoutRect(kLayoutFirst + uint32_t(i));
}

void uiBrowserSettingsWindow::CreateControls() {
  // Without a panel no control is made, which is why the other methods test each control for null.
  if (!m_panel) return;
  const int32_t font = ui_LoginWindowFont(kFontHeight);
  m_savePasswordsCheck =
      ui_CreateFormCheckBox(this, m_rects[kSaveCheck], uiAppContext::Text(562, "Save password for sites"), font);
  m_savedPasswordsButton =
      ui_CreateFormButton(this, m_rects[kSavedButton], uiAppContext::Text(563, "View Saved Passwords"), font);
  m_userAgentChoice = ui_CreateFormChoice(this, m_rects[kAgentChoice], font);
  if (m_userAgentChoice) {
    // An item's position is the number stored under KEY_USER_AGENT, so the order of the names must
    // not change.
    for (int i = 0; i < kUserAgents; ++i)
      m_userAgentChoice->AddItem(uiAppContext::Text(kTextFirstUserAgent + uint32_t(i), kAgentNames[i]));
  }
  // The field takes at most kUserAgentMax characters, the same limit StoredUserAgent uses for its
  // buffer.
  m_userAgentField = ui_CreateFormField(this, m_rects[kAgentField], kUserAgentMax);
  if (m_userAgentField) m_userAgentField->SetFont(font, 0);
  const struct {
    uiButton** slot;
    int rect;
    uint32_t text;
    const char* fallback;
  } buttons[4] = {{&m_gestureButton, kGestureButton, 666, "Gesture Settings"},
                  {&m_feedButton, kFeedButton, 667, "Feed Settings"},
                  {&m_securityButton, kSecurityButton, 669, "Security Settings"},
                  {&m_memoryButton, kMemoryButton, 668, "Manage Memory"}};
  for (const auto& b : buttons)
    *b.slot = ui_CreateFormButton(this, m_rects[b.rect], uiAppContext::Text(b.text, b.fallback), font);
  // Measured last, when all the controls are there to be counted.
  m_panel->UpdateContentSize();
}

void uiBrowserSettingsWindow::PlaceControls() {
  const struct {
    uiWindow* control;
    int rect;
  } controls[8] = {{m_savePasswordsCheck, kSaveCheck}, {m_savedPasswordsButton, kSavedButton},
                   {m_userAgentChoice, kAgentChoice},  {m_userAgentField, kAgentField},
                   {m_gestureButton, kGestureButton},  {m_feedButton, kFeedButton},
                   {m_securityButton, kSecurityButton}, {m_memoryButton, kMemoryButton}};
  for (const auto& c : controls) {
    // The controls are moved, not made again, so their contents survive a layout change; one that
    // could not be made is passed over.
    if (!c.control) continue;
    c.control->SetRect(&m_rects[c.rect], 1);
    c.control->SetContentSize(m_rects[c.rect].Width(), m_rects[c.rect].Height());
  }
}

// ------------------------------------------------------------ values

const char* uiBrowserSettingsWindow::PresetUserAgent(int32_t index) {
  // The default agent has two strings, the first for portrait and the next for other shapes. That
  // moves no later index: 2 still reads kTextFirstAgentString + 2. Index 0 and values outside the
  // list give an empty text.
  if (index == 1) return uiAppContext::Text(Portrait() ? kTextFirstAgentString : kTextFirstAgentString + 1, "");
  if (index >= 2 && index < kUserAgents) return uiAppContext::Text(kTextFirstAgentString + uint32_t(index), "");
  return "";
}

fwString uiBrowserSettingsWindow::StoredUserAgent() {
  // The buffer has one byte more than the size passed on and starts as zeros, so a read that
  // writes nothing gives an empty text and a full one still ends in a zero.
  char text[kUserAgentMax + 1] = {};
  uint32_t size = kUserAgentMax;
  ui_GetSetting(UserAgentKey(), text, &size);
  text[kUserAgentMax] = '\0';
  return fwString(text);
}

void uiBrowserSettingsWindow::SetSavedPasswordsEnabled(bool on) {
  uiButton* button = m_savedPasswordsButton;
  if (!button) return;
  // A disabled button neither takes taps nor looks focused.
  button->focusLook = on ? 1 : 0;
  button->flatTextColour = on ? kButtonText : kDisabledText;
  button->Redraw();
}

void uiBrowserSettingsWindow::LoadValues() {
  // Only the low byte counts, here and in HasChanges: a stored 0x100 would read as off.
  const bool keep = (ui_GetSettingInt(KEY_PASSWORD_MANAGER) & 0xff) != 0;
  if (m_savePasswordsCheck) {
    m_savePasswordsCheck->toggled = keep ? 1 : 0;
    m_savePasswordsCheck->RedrawWithParent();
  }
  SetSavedPasswordsEnabled(keep);
  // A stored index outside the list leaves the box as it is, and the member then takes the index
  // the box really shows.
  if (m_userAgentChoice && m_userAgentIndex >= 0 && m_userAgentIndex < m_userAgentChoice->ItemCount()) {
    m_userAgentChoice->SelectItem(m_userAgentIndex);
  }
  // The stored text has to be set here: UpdateUserAgentField will see index 0 before and after,
  // and in that case it leaves the text alone.
  if (m_userAgentIndex == 0 && m_userAgentField) m_userAgentField->SetText(StoredUserAgent().GetString());
  // The index the box starts with is no new choice: no keyboard at load.
  m_userAgentIndex = m_userAgentChoice ? m_userAgentChoice->Current() : 0;
  UpdateUserAgentField();
  uint32_t flags = 0;
  // A key's position in kFlagKeys is its bit number, so the third key sets bit 2, which is 4.
  for (int bit = 0; bit < 4; ++bit)
    if (ui_GetSettingBool(kFlagKeys[bit])) flags |= 1u << bit;
  const int32_t protocols = ui_GetSettingInt(KEY_PROTOVER);
  // A stored value of 6 is 4 + 2 and sets kFlagTls1 and kFlagSsl3, leaving kFlagSsl2 off.
  for (const auto& p : kProtocolBits)
    if (protocols & p.protocol) flags |= p.flag;
  m_securityFlags = m_loadedSecurityFlags = flags;
}

void uiBrowserSettingsWindow::UpdateUserAgentField() {
  // The index before the change is kept so that a new choice of "User Defined" can be told from a
  // repeated one. Both indices are brought up to date even when there is no field.
  m_previousUserAgentIndex = m_userAgentIndex;
  m_userAgentIndex = m_userAgentChoice ? m_userAgentChoice->Current() : 0;
  uiHeaderBar* field = m_userAgentField;
  if (!field) return;
  // Locked first, and opened again only for index 0; a preset's text is for reading only.
  field->SetEditable(0);
  if (m_userAgentIndex != 0) {
    field->SetText(PresetUserAgent(m_userAgentIndex));
    field->Redraw();
    return;
  }
  field->SetEditable(1);
  // Going from 0 to 0 keeps what the user has typed. Going from 3 to 0 passes this test and loads
  // the stored text.
  if (m_userAgentIndex == m_previousUserAgentIndex) {
    field->Redraw();
    return;
  }
  // "User Defined" newly chosen: the stored text, opened for editing.
  field->SetText(StoredUserAgent().GetString());
  field->Redraw();
  // With InputByte at 0 the text is entered through the offered keyboard and comes back as
  // EV_TEXT_INPUT_DONE. Otherwise the field takes the focus and is edited in place.
  if (!ui_MainFrame::InputByte()) {
    ui_OfferKeyboard(this, field);
    return;
  }
  if (!m_panel) return;
  // The old control gives up the focus before the panel's active control changes, so that two
  // controls do not hold it at once.
  if (uiWindow* focused = m_panel->GetActiveControl()) focused->SetFocus(0, 0);
  m_panel->SetActiveControl(field);
  field->SetFocus(1, 0);
  field->SetActive(1);
}

bool uiBrowserSettingsWindow::HasChanges() {
  // The user-agent choice and the password switch are compared with the settings themselves, the
  // other groups with the copies made at load. A missing control counts as 0, the value Save would
  // write for it.
  const int32_t choice = m_userAgentChoice ? m_userAgentChoice->Current() : 0;
  if (choice != ui_GetSettingInt(KEY_USER_AGENT)) return true;
  const uint8_t checked = m_savePasswordsCheck ? m_savePasswordsCheck->toggled : 0;
  if ((ui_GetSettingInt(KEY_PASSWORD_MANAGER) & 0xff) != checked) return true;
  for (int k = 0; k < kGestures; ++k)
    if (m_gestureActions[k] != m_loadedGestureActions[k]) return true;
  if (m_feedValues[0] != m_loadedFeedValues[0] || m_feedValues[1] != m_loadedFeedValues[1]) return true;
  if (m_securityFlags != m_loadedSecurityFlags) return true;
  // A text of the user's own counts too.
  if (choice == 0 && ui_FormFieldText(m_userAgentField) != StoredUserAgent()) return true;
  return false;
}

// Saving, in this order: the password and user-agent choices, the
// user-agent text of the current orientation, the four switches (the
// network takes the cookie switch at once), the protocol versions, the
// gestures, the feed words; then the notice, which says whether the
// settings file took them.
void uiBrowserSettingsWindow::Save() {
  // The values reach the settings file in one write.
  mwSettingsSaveHold hold;
  ui_SetSettingInt(KEY_PASSWORD_MANAGER, m_savePasswordsCheck ? m_savePasswordsCheck->toggled : 0);
  ui_SetSettingInt(KEY_USER_AGENT, m_userAgentChoice ? m_userAgentChoice->Current() : 0);
  // The text is stored whatever the choice is, so with a preset its string goes under the key of
  // the current orientation. An empty field writes the default instead.
  const fwString text = ui_FormFieldText(m_userAgentField);
  if (text.GetLength() > 0) ui_SetSettingString(UserAgentKey(), text.GetString());
  else WriteDefault(UserAgentKey());
  // Each switch is written as 0 or 1, and only when its box changed: a
  // stored value the boxes cannot show (KEY_VERIFYSERVER 2) stays.
  for (int bit = 0; bit < 4; ++bit) {
    const uint32_t mask = 1u << bit;
    // The exclusive or leaves the changed bits: loaded 0101 and edited 0110 give 0011, so bit 0 is
    // written as 0, bit 1 as 1, and the other two keys are not touched.
    if ((m_securityFlags ^ m_loadedSecurityFlags) & mask) ui_SetSettingInt(kFlagKeys[bit], (m_securityFlags & mask) ? 1 : 0);
  }
  // The cookie switch is passed on at each save, changed or not; without a network service the
  // step is left out.
  if (auto* network = static_cast<ICache*>(fw_GetNetworkService()))
    network->SetCookieEnabled((m_securityFlags & kFlagCookies) ? 1 : 0);
  for (const auto& p : kProtocolBits) {
    // Read again for each bit, so bits outside the table are kept. A stored 10 (8 + 2) with only
    // kFlagSsl2 set becomes 8, then 9, and stays 9.
    int32_t protocols = ui_GetSettingInt(KEY_PROTOVER);
    protocols = (m_securityFlags & p.flag) ? (protocols | p.protocol) : (protocols & ~p.protocol);
    ui_SetSettingInt(KEY_PROTOVER, protocols);
  }
  if (uiGestureTable* table = uiGestureTable::GetInstance()) {
    for (int k = 0; k < kGestures; ++k) table->SetAction(k, m_gestureActions[k]);
    // Releasing the table writes its file; the next reader loads it again.
    uiGestureTable::ReleaseInstance();
  }
  ui_SetSettingInt(KEY_CHECK_FOR_UPDATE, m_feedValues[0]);
  ui_SetSettingInt(KEY_MAXIMUM_FEED_ITEMS, m_feedValues[1]);
  // The loaded copies now equal the edited ones, so HasChanges finds no difference in these groups
  // after a save.
  m_loadedSecurityFlags = m_securityFlags;
  for (int k = 0; k < kGestures; ++k) m_loadedGestureActions[k] = m_gestureActions[k];
  m_loadedFeedValues[0] = m_feedValues[0];
  m_loadedFeedValues[1] = m_feedValues[1];
  // Both notices carry the same answer event, so the window closes after a failed save as it does
  // after a good one.
  if (hold.Release()) {
    ShowPopup(kTextSaved, "Saved.", UI_MSGBOX_TIMED, EV_SETTINGS_SAVED_POPUP_DONE, kSavedNoticeMs);
  } else {
    ShowPopup(kTextFailedToSave, "Failed to Save!", UI_MSGBOX_TIMED, EV_SETTINGS_SAVED_POPUP_DONE, kSavedNoticeMs);
  }
}

// ------------------------------------------------------------ commands and popups

void uiBrowserSettingsWindow::OnActivate() {
  ui_ShowSoftKeys(this, {{kCommandSave, 17, "Save"}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, 5, "Close"}});
}

fwResult uiBrowserSettingsWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    // With nothing changed the window closes at once and without a notice. After a save it stays
    // until the notice has ended.
    if (HasChanges()) Save();
    else Destroy();
    return UI_HANDLED;
  }
  if (commandId == UI_COMMAND_CLOSE_BACK) {
    RequestClose();
    return UI_HANDLED;
  }
  return MW_OK;
}

void uiBrowserSettingsWindow::RequestClose() {
  if (!HasChanges()) {
    Destroy();
    return;
  }
  // The window stays open behind the question; the answer arrives as EV_POPUP_ANSWER with this
  // code.
  ShowPopup(kTextSaveChanges, "Save Changes?", UI_MSGBOX_YES_NO, EV_SAVE_CHANGES_ANSWER, 0);
}

void uiBrowserSettingsWindow::ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent,
                                       uint32_t timeoutMs) {
  // There is one slot for popups, so the one before is ended first; its pointer would be lost
  // otherwise. This is also how the saved notice replaces the question.
  ui_EndOwnedWindow(m_popup);
  m_popup = ui_ShowGrowingBox(this, uiAppContext::Text(textId, fallback), kind, answerEvent, timeoutMs);
  if (!m_popup || kind != UI_MSGBOX_TIMED || !m_panel) return;
  uiWindow* current = m_panel->GetActiveControl();
  // After a timed notice is shown, the panel's active control gets the focus again, or the check
  // box when none is active but the focus chain is not empty. A yes/no question has returned
  // before this.
  if (!current && m_panel->FocusChainLength() != 0) current = m_savePasswordsCheck;
  if (current) current->SetFocus(1, 0);
}

void uiBrowserSettingsWindow::HidePopup() { ui_HideShrinkingBox(m_popup); }

// ------------------------------------------------------------ events

fwResult uiBrowserSettingsWindow::OnEvent(const uiEvent& event) {
  // The frame can be null; the keyboard case below tests it before asking for the input keyboard.
  uiMainFrame* frame = uiMainFrame::Current();
  bool pass = false;
  switch (event.Id()) {
    // The sender is tested for null before it is compared, here and in the cases below, because
    // the member of a window not opened yet is null too.
    case EV_POPUP_ANSWER: pass = event.Window() && event.Window() == m_popup; break;
    case UIEV_FOCUSED:
    case EV_KEY_DOWN:
    case EV_CHAR: pass = event.Window() && event.Window() == m_panel; break;
    case UIEV_CHILD_DESTROYED:
    case EV_COMMAND:
    case EV_SETTINGS_ITEM_CHANGED:
    case EV_SAVE_CHANGES_ANSWER: pass = event.Window() == this; break;
    case UIEV_CHECK_TOGGLED: pass = event.Window() && event.Window() == m_savePasswordsCheck; break;
    case EV_TEXT_INPUT_DONE: pass = event.Window() && frame && event.Window() == frame->InputKeyboard(); break;
    case EV_SETTINGS_EVENT_43:
    case EV_SETTINGS_EVENT_44: pass = event.Window() && event.Window() == m_masterCheckWindow; break;
    case EV_SETTINGS_EVENT_45: pass = event.Window() && event.Window() == m_masterSetupWindow; break;
    case UIEV_CLICKED:
      // Clicks are sorted here: the open list's go on to OnDialogEvent, the user-agent box opens
      // its list, and the five buttons go to OnButton. A click from elsewhere is left to the base
      // class.
      if (!event.Window()) break;
      if (event.Window() == m_choiceList) {
        pass = true;
        break;
      }
      if (event.Window() == m_userAgentChoice) {
        OpenChoiceList();
        return UI_HANDLED;
      }
      if (event.Window() == m_savedPasswordsButton || event.Window() == m_gestureButton || event.Window() == m_feedButton ||
          event.Window() == m_securityButton || event.Window() == m_memoryButton) {
        return OnButton(event.Window());
      }
      break;
    default: break;
  }
  if (pass) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiBrowserSettingsWindow::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    // Only the button's look follows the check box at this point; the setting itself waits for
    // Save.
    case UIEV_CHECK_TOGGLED: SetSavedPasswordsEnabled(event.Value() != 0); break;
    case EV_POPUP_ANSWER:
      if (event.Code() == EV_SETTINGS_SAVED_POPUP_DONE) {
        if (m_native) HidePopup();
        Destroy();
        return UI_HANDLED_SUCCESS;
      }
      if (event.Code() == EV_SAVE_CHANGES_ANSWER) {
        // Save shows its own notice in place of the question, and the end of that notice closes
        // the window.
        if (event.Value() == UI_ANSWER_FIRST) {
          Save();
          return UI_HANDLED_SUCCESS;
        }
        HidePopup();
        // The window is not destroyed inside the popup's own event: it posts this event to itself
        // and closes when that arrives with the window as sender.
        fwEvent close = {EV_SAVE_CHANGES_ANSWER, 0, 0, 0};
        if (m_native) m_native->PostEvent(&close);
        return UI_HANDLED;
      }
      break;
    case EV_SAVE_CHANGES_ANSWER:
      Destroy();
      return UI_HANDLED_SUCCESS;
    // The check window reports 43 to go on to the saved logins and 44 to go to the setup window.
    // Each time it is ended before the next window opens.
    case EV_SETTINGS_EVENT_43:
      ui_EndOwnedWindow(m_masterCheckWindow);
      OpenSavedLoginList();
      return UI_HANDLED;
    case EV_SETTINGS_EVENT_44:
      ui_EndOwnedWindow(m_masterCheckWindow);
      OpenMasterSetup(1);
      return UI_HANDLED;
    case EV_SETTINGS_EVENT_45:
      // The setup window leads on to the saved logins as well, whichever mode it was opened in.
      ui_EndOwnedWindow(m_masterSetupWindow);
      OpenSavedLoginList();
      return UI_HANDLED;
    case EV_SETTINGS_ITEM_CHANGED:
      if (m_parent) {
        // The parent gets the same two words under the same id; the base class still sees the
        // event afterwards.
        fwEvent forwarded = {EV_SETTINGS_ITEM_CHANGED, 0, event.FirstWord(), event.SecondWord()};
        uiWindow::DispatchEvent(m_parent, &forwarded);
      }
      break;
    case EV_TEXT_INPUT_DONE:
      OnTextInput(event.Source(), event.Pointer<const char>());
      break;
    case UIEV_CLICKED:
      // The field is updated only when the list's answer was taken; otherwise the click goes on to
      // the base class.
      if (event.Window() && event.Window() == m_choiceList && ui_TakeChoiceListAnswer(m_userAgentChoice, m_choiceList, event)) {
        UpdateUserAgentField();
        return UI_HANDLED_SUCCESS;
      }
      break;
    case EV_KEY_DOWN: {
      const fwResult result = OnKey(event.Key());
      // OnKey often only prepares the move, so an unhandled key must go on to the base class.
      if (result != UI_NOT_HANDLED) return result;
      break;
    }
    case EV_CHAR:
      // Left and right arriving as characters go to the caret handling; other characters fall
      // through to the base class.
      if (event.Key() == KC_LEFT || event.Key() == KC_RIGHT) {
        ui_FormCaretKey(this, event.Key(), event.SecondWord());
        return UI_HANDLED_SUCCESS;
      }
      break;
    case UIEV_CHILD_DESTROYED: return OnChildDestroyed(event.Source());
    default: break;
  }
  return uiDialog::OnDialogEvent(event);
}

fwResult uiBrowserSettingsWindow::OnKey(uint32_t key) {
  // Delete is held back from the base class while the user-agent field is being edited.
  if (key == KC_DELETE && m_userAgentField && m_userAgentField->IsEditing()) return UI_HANDLED_SUCCESS;
  if (!m_panel) return UI_NOT_HANDLED;
  uiWindow* active = m_panel->GetActiveControl();
  const bool checked = m_savePasswordsCheck && m_savePasswordsCheck->IsToggled();
  const bool fixedAgent = m_userAgentIndex != 0;
  bool skip = false;
  // The controls were made in the order check box, saved passwords, user-agent box, field,
  // gestures. With a preset chosen, moving down from the box passes over the locked field; with
  // the check box off, moving down from it passes over the saved passwords button.
  if (key == KC_DOWN || key == KC_RIGHT) {
    skip = (fixedAgent && active && active == m_userAgentChoice) ||
           (!checked && active && active == m_savePasswordsCheck);
  } else if (key == KC_UP || key == KC_LEFT) {
    // The same two steps in the other direction, starting from the control behind the one to be
    // passed over.
    skip = (fixedAgent && active && active == m_gestureButton) || (!checked && active && active == m_userAgentChoice);
  }
  // This only tells the panel to pass over one control. The key is reported as not handled, so the
  // move itself is left to the base class.
  if (skip) m_panel->SetSkipOne(true);
  return UI_NOT_HANDLED;
}

fwResult uiBrowserSettingsWindow::OnChildDestroyed(uiWindow* child) {
  // With no child named, the base class gets a fresh event that has this window as its sender.
  if (!child) return uiDialog::OnDialogEvent(uiEvent(UIEV_CHILD_DESTROYED, this, 0, 0));
  if (child == m_panel) return UI_HANDLED_SUCCESS;
  if (child == m_choiceList) {
    // The list and the popup are released as soon as they close. The sub-windows below keep their
    // objects until they are opened again or this window is deleted.
    ui_EndOwnedWindow(m_choiceList);
  } else if (child == m_popup) {
    ui_EndOwnedWindow(m_popup);
  } else if (child == m_gestureWindow) {
    OnActivate();
  } else if (child == m_masterCheckWindow || child == m_masterSetupWindow || child == m_savedLoginList ||
             child == m_feedWindow || child == m_memoryWindow || child == m_securityWindow) {
    uiMainFrame* frame = uiMainFrame::Current();
    // The transition runs only if both the command bar and this window could be added to it; the
    // soft keys come back in either case.
    if (frame && frame->CommandBar() && ui_AddFadeTransition(frame->CommandBar(), 1, 0, UITRANSITION_MS) &&
        ui_AddFadeTransition(this, 1, 0, UITRANSITION_MS)) {
      ui_RunTransition(1);
    }
    OnActivate();
    return MW_OK;
  }
  return uiDialog::OnDialogEvent(uiEvent(UIEV_CHILD_DESTROYED, this, reinterpret_cast<uintptr_t>(child), 0));
}

// ------------------------------------------------------------ the user agent

void uiBrowserSettingsWindow::OpenChoiceList() {
  // Ends a list that is still held, so its pointer is not overwritten.
  ui_EndOwnedWindow(m_choiceList);
  m_choiceList = ui_OpenChoiceList(this, m_userAgentChoice, kLayoutChoiceList);
}

void uiBrowserSettingsWindow::OnTextInput(uiWindow* field, const char* text) {
  // Text meant for another field is ignored.
  if (!field || field != m_userAgentField) return;
  if (!text || !*text) {
    // Empty input gives up the user's own agent: the box goes to item 1, and the update locks the
    // field and shows that preset.
    if (m_userAgentChoice) m_userAgentChoice->SelectItem(1);
    UpdateUserAgentField();
    return;
  }
  // The new text lives in the field alone until Save; HasChanges finds it by comparing it with the
  // stored one.
  m_userAgentField->SetText(text);
  m_userAgentField->Redraw();
}

// ------------------------------------------------------------ sub-windows

template <class Window>
bool uiBrowserSettingsWindow::ShowOpened(Window*& slot, Window* window, bool created, bool listen) {
  // Takes over the new window: it is either deleted here or kept in the slot. The caller has to
  // clear the slot beforehand, since an old pointer in it would be overwritten.
  if (!created) {
    window->Destroy();
    delete window;
    return false;
  }
  // The slot and the listener are set before the window is shown, so that its events can be
  // matched to the member from the start.
  slot = window;
  if (listen) window->AddListener(this);
  ui_ShowScreenWithSlide(window);
  return true;
}

fwResult uiBrowserSettingsWindow::OnButton(uiWindow* button) {
  if (button == m_savedPasswordsButton) {
    // Off while the check box is: no way to the saved logins.
    if (m_savePasswordsCheck && m_savePasswordsCheck->IsToggled()) OpenSavedPasswords();
  } else if (button == m_gestureButton) {
    OpenGestureWindow();
  } else if (button == m_feedButton) {
    OpenFeedWindow();
  } else if (button == m_securityButton) {
    OpenSecurityWindow();
  } else if (button == m_memoryButton) {
    OpenMemoryWindow();
  }
  return UI_HANDLED;
}

void uiBrowserSettingsWindow::OpenGestureWindow() {
  if (m_panel) m_panel->UpdateScrollBarPosition();
  // The window from the last visit is still held after it closed, so it is deleted before a new
  // one is made.
  ui_DeleteOwnedWindow(m_gestureWindow);
  auto* window = new (std::nothrow) uiGestureSettingsWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // The window works on m_gestureActions itself, which is how its edits reach HasChanges and Save.
  ShowOpened(m_gestureWindow, window, window->Create(this, &rect, m_gestureActions) != 0, true);
}

void uiBrowserSettingsWindow::OpenFeedWindow() {
  if (m_panel) m_panel->UpdateScrollBarPosition();
  ui_DeleteOwnedWindow(m_feedWindow);
  auto* window = new (std::nothrow) uiFeedSettingsWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // The two feed values are handed over in place, in the order of the constructor: update check
  // first, maximum items second.
  ShowOpened(m_feedWindow, window, window->Create(this, &rect, m_feedValues) != 0, false);
}

void uiBrowserSettingsWindow::OpenSecurityWindow() {
  ui_DeleteOwnedWindow(m_securityWindow);
  auto* window = new (std::nothrow) uiSecuritySettingsWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // One word carries the four switches and the three protocol bits; its loaded copy stays here for
  // the comparison.
  ShowOpened(m_securityWindow, window, window->Create(this, &rect, &m_securityFlags) != 0, true);
}

void uiBrowserSettingsWindow::OpenMemoryWindow() {
  if (m_panel) m_panel->UpdateScrollBarPosition();
  ui_DeleteOwnedWindow(m_memoryWindow);
  auto* window = new (std::nothrow) uiMemoryManagerWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // No value of this object is handed over, so nothing done in the memory window takes part in
  // HasChanges or Save.
  ShowOpened(m_memoryWindow, window, window->Create(this, &rect) != 0, true);
}

void uiBrowserSettingsWindow::OpenSavedPasswords() {
  // Without a master password the way leads through the setup window in mode 0 and then to the
  // list. With one, the check window comes first and its event decides what follows.
  if (!ui_MasterPasswordSet()) {
    OpenMasterSetup(0);
    return;
  }
  ui_DeleteOwnedWindow(m_masterCheckWindow);
  auto* window = new (std::nothrow) uiMasterPasswordCheckWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ShowOpened(m_masterCheckWindow, window, window->Create(this, &rect) != 0, true);
}

void uiBrowserSettingsWindow::OpenMasterSetup(uint8_t mode) {
  if (m_panel) m_panel->UpdateScrollBarPosition();
  ui_EndOwnedWindow(m_masterSetupWindow);
  auto* window = new (std::nothrow) uiMasterPasswordSetupWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ShowOpened(m_masterSetupWindow, window, window->Create(this, &rect, mode) != 0, true);
}

void uiBrowserSettingsWindow::OpenSavedLoginList() {
  // Runs after the check or setup window has reported; a list from an earlier visit is ended
  // before its slot is used again.
  ui_EndOwnedWindow(m_savedLoginList);
  auto* window = new (std::nothrow) uiSavedLoginListWindow();
  if (!window) return;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ShowOpened(m_savedLoginList, window, window->Create(this, &rect) != 0, false);
}

// ------------------------------------------------------------ painting and layout

fwResult uiBrowserSettingsWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  // The two headings are drawn, not controls. They follow a layout change through m_rects alone
  // and are missing from PlaceControls.
  ui_PaintLoginLabel(this, &painter, m_rects[kPasswordsLabel], uiAppContext::Text(578, "Passwords"));
  ui_PaintLoginLabel(this, &painter, m_rects[kUserAgentLabel], uiAppContext::Text(680, "User Agent"));
  return MW_OK;
}

void uiBrowserSettingsWindow::OnLayoutChanged(uint32_t value) {
  int32_t x = 0, y = 0;
  // Read before anything moves, because the steps below can change the scroll position.
  if (m_panel) m_panel->GetScrollPosition(&x, &y);
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  // The new rectangles must be there before PlaceControls uses them.
  ReadRects();
  // The field keeps a text the user typed; a preset follows the orientation.
  if (m_userAgentIndex != 0) UpdateUserAgentField();
  OnActivate();
  PlaceControls();
  if (m_choiceList) {
    // An open list has its own layout rectangle and is not one of the form's controls, so it is
    // moved separately.
    const fwRect list = ui_LayoutRect(kLayoutChoiceList);
    m_choiceList->SetRect(&list, 1);
  }
  uiDialog::OnLayoutChanged(value);
  // Done last, when the base class has finished its own layout. The visible height is the screen's
  // bottom less the header's: 800 and 60 give 740.
  ui_RestorePanelScroll(m_panel, x, y, rect.bottom - ui_LayoutRect(kLayoutHeader).bottom);
}
