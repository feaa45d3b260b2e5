// The saved-login details window (see uiSavedLoginDetailsWindow.h).
#include "ui/screens/uiSavedLoginDetailsWindow.h"

#include <cstring>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFormFields.h"
#include "ui/screens/uiLoginWindows.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {
constexpr int32_t kFont = 28;
// The three ids fill the site field's normalSkin as one block in Load, so the array length must
// match what that member can hold.
constexpr uint32_t kSiteSkin[3] = {347, 348, 349};
}  // namespace

// The qualified call runs this class's own Destroy, which takes the windows down before their
// objects are deleted here. m_focusTarget is an alias of the ID or password field, so it is
// cleared and not deleted.
uiSavedLoginDetailsWindow::~uiSavedLoginDetailsWindow() {
  uiSavedLoginDetailsWindow::Destroy();
  ui_EndFormPopup(&m_popup);
  ui_DeleteFormWindow(m_siteField);
  ui_DeleteFormWindow(m_idField);
  ui_DeleteFormWindow(m_passwordField);
  m_siteField = m_idField = m_passwordField = m_focusTarget = nullptr;
}

// Takes the children down before the dialog and leaves the pointers set, because the destructor
// still has to delete the objects. After a close command the destructor calls this a second time,
// so the steps must bear repeating.
void uiSavedLoginDetailsWindow::Destroy() {
  uiWindow* windows[4] = {m_popup, m_siteField, m_idField, m_passwordField};
  for (uiWindow* window : windows) {
    if (window) window->Destroy();
  }
  uiDialog::Destroy();
}

void uiSavedLoginDetailsWindow::LoadLayout() {
  for (int i = 0; i < 6; ++i) m_rects[i] = ui_LayoutRect(kLayouts[i]);
}

// The order matters: Load reads m_index and places the fields at m_rects[3] to m_rects[5], so both
// must be set before it runs. A field that cannot be made does not turn the answer into 0.
int uiSavedLoginDetailsWindow::Create(uiWindow* parent, const fwRect* rect, int32_t index) {
  m_index = index;
  if (!ui_CreateLoginDialog(this, parent, rect, uiAppContext::Text(620, "Edit Password"), kFont)) return 0;
  LoadLayout();
  Load();
  return 1;
}

void uiSavedLoginDetailsWindow::Load() {
  // With -1 there is no login to show: no field is created and the three pointers stay null.
  if (m_index == -1) return;
  // Zeroed buffers one byte longer than the longest text of each.
  char url[kSiteMaxBytes + 1] = {};
  char user[kIdMaxBytes + 1] = {};
  char password[kPasswordMaxBytes + 1] = {};
  uint8_t excepted = 0;
  ui_PageStorage_GetUserInfoUrl(m_index, 0, url);
  ui_PageStorage_GetExcepted(m_index, &excepted);
  ui_PageStorage_GetUserName(m_index, 0, user);
  ui_PageStorage_GetPassword(m_index, 0, password);

  m_siteField = ui_CreateLoginField(this, m_rects[3], kSiteMaxBytes, false);
  if (m_siteField) {
    std::memcpy(m_siteField->normalSkin, kSiteSkin, sizeof kSiteSkin);
    std::memset(m_siteField->focusSkin, 0, sizeof m_siteField->focusSkin);
    m_siteField->SetText(url);
    m_siteField->SetEditable(0);
    // Shown, never focused.
    RemoveControl(m_siteField, 0);
    AddControl(m_siteField, 0);
  }
  m_idField = ui_CreateLoginField(this, m_rects[4], kIdMaxBytes, false);
  m_passwordField = ui_CreateLoginField(this, m_rects[5], kPasswordMaxBytes, false);
  uiHeaderBar* fields[2] = {m_idField, m_passwordField};
  const char* texts[2] = {user, password};
  const uint32_t placeholders[2] = {662, 663};
  const char* fallbacks[2] = {"ID Not Save", "Password Not Save"};
  // Entry 0 is the ID and entry 1 the password in all four arrays. A field that was not created is
  // skipped without holding up the other, and one excepted flag decides for both.
  for (int i = 0; i < 2; ++i) {
    if (!fields[i]) continue;
    if (excepted) {
      // What the user never saved is no text to store: a grey hint over an
      // empty field.
      fields[i]->SetText("");
      fields[i]->SetHintText(uiAppContext::Text(placeholders[i], fallbacks[i]));
      fields[i]->SetHintColour(uiHeaderBar::kGreyText);
    } else {
      fields[i]->SetText(texts[i]);
    }
  }
}

void uiSavedLoginDetailsWindow::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandSave, 17, "Save"), ui_CommandItem(0, 0, ""),
                         ui_CommandItem(UI_COMMAND_CLOSE, 4, "Cancel"));
}

// Nothing is stored until both texts have passed. The ID is tested first, so with both empty the
// user hears about the ID, and about the password at the next try. m_focusTarget is set before the
// popup opens because OfferEmptyField uses it once the popup is answered.
void uiSavedLoginDetailsWindow::Save() {
  const fwString id = ui_TrimFormText(ui_LoginFieldText(m_idField, kIdMaxBytes).GetString());
  const fwString password = ui_TrimFormText(ui_LoginFieldText(m_passwordField, kPasswordMaxBytes).GetString());
  if (id.IsEmpty()) {
    m_focusTarget = m_idField;
    ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(608, "User ID Empty!"), UI_MSGBOX_OK, EV_ERROR_POPUP_DONE, 0);
    return;
  }
  if (password.IsEmpty()) {
    m_focusTarget = m_passwordField;
    ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(607, "Password Empty!"), UI_MSGBOX_OK, EV_ERROR_POPUP_DONE,
                     0);
    return;
  }
  // A saved login is never excepted again once the user saved it.
  if (ui_PageStorage_SetUserInfo(m_index, id.GetString(), password.GetString(), 0) != PAGE_OK) return;
  // The window stays open behind this timed notice. Its EV_INFO_POPUP_DONE answer is what makes
  // OnDialogEvent tell the owner, so the list is not refreshed before the notice ends.
  ui_ShowFormPopup(this, &m_popup, uiAppContext::Text(341, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE,
                   UI_MSGBOX_DEFAULT_TIMEOUT_MS);
}

fwResult uiSavedLoginDetailsWindow::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    Save();
    return UI_HANDLED;
  }
  // Both close commands call Destroy, which leaves this object alive for its owner to delete. They
  // differ in the answer: UI_COMMAND_CLOSE ends here, while UI_COMMAND_CLOSE_BACK is reported as
  // not handled.
  if (commandId == UI_COMMAND_CLOSE) {
    Destroy();
    return UI_HANDLED_SUCCESS;
  }
  if (commandId == UI_COMMAND_CLOSE_BACK) Destroy();
  return UI_NOT_HANDLED;
}

fwResult uiSavedLoginDetailsWindow::OnEvent(const uiEvent& event) {
  // Keys from the panel and answers from the own popup go straight to OnDialogEvent. The extra
  // test of event.Window() keeps an event without a window from matching while m_popup or m_panel
  // is null.
  if ((event.Id() == EV_CHAR && event.Window() && event.Window() == m_panel) || (event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_popup))
    return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

void uiSavedLoginDetailsWindow::OfferEmptyField() {
  // Unless the input byte is 1, the keyboard is offered for the field Save recorded.
  if (ui_MainFrame::InputByte() != 1) {
    ui_OfferKeyboard(this, m_focusTarget);
    return;
  }
  // Here the field is worked out again from the present texts. An empty ID wins; with ID "bob" and
  // an empty password the password field is taken. The other field is made inactive first, so the
  // two are not active together.
  const bool idEmpty = ui_TrimFormText(ui_LoginFieldText(m_idField, kIdMaxBytes).GetString()).IsEmpty();
  uiHeaderBar* empty = idEmpty ? m_idField : m_passwordField;
  uiHeaderBar* other = idEmpty ? m_passwordField : m_idField;
  if (other) other->SetActive(0);
  if (empty) {
    empty->SetFocus(1, 1);
    empty->SetActive(1);
  }
}

fwResult uiSavedLoginDetailsWindow::OnDialogEvent(const uiEvent& event) {
  if (event.Id() == EV_CHAR && (event.Key() == KC_LEFT || event.Key() == KC_RIGHT)) {
    ui_FormCaretKey(this, event.Key(), event.SecondWord());
    return UI_HANDLED_SUCCESS;
  }
  if (event.Id() == EV_POPUP_ANSWER && event.Code() == EV_ERROR_POPUP_DONE) {
    ui_EndFormPopup(&m_popup);
    OfferEmptyField();
    return UI_HANDLED;
  }
  if (event.Id() == EV_POPUP_ANSWER && event.Code() == EV_INFO_POPUP_DONE) {
    ui_EndFormPopup(&m_popup);
    // The event names this window as its sender, which the list compares with its m_details before
    // it releases the window and reads the logins again.
    uiWindow::PostEvent(this, EV_USERINFO_EVENT_46, this, 0);
    return UI_HANDLED;
  }
  return uiDialog::OnDialogEvent(event);
}

fwResult uiSavedLoginDetailsWindow::OnBack() {
  // m_focusTarget is null until Save has refused a login and afterwards repeats one of the two
  // fields, so this array can hold nulls and a duplicate.
  uiHeaderBar* fields[4] = {m_siteField, m_idField, m_passwordField, m_focusTarget};
  return ui_AnyFieldEditing(fields, 4) ? UI_HANDLED_SUCCESS : uiDialog::OnBack();
}

fwResult uiSavedLoginDetailsWindow::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  const uint32_t texts[3] = {622, 623, 624};
  const char* fallbacks[3] = {"Site", "ID", "Password"};
  const int32_t inset = ui_LayoutMetric(kLabelInsetMetric);
  for (int i = 0; i < 3; ++i) {
    // The inset goes into a copy. Added to m_rects itself, it would push the labels further right
    // at each repaint.
    fwRect rect = m_rects[i];
    rect.left += inset;
    ui_PaintLoginLabel(this, &painter, rect, uiAppContext::Text(texts[i], fallbacks[i]));
  }
  return MW_OK;
}

void uiSavedLoginDetailsWindow::OnLayoutChanged(uint32_t value) {
  // The rectangles are read anew first, because the placing call takes its field positions from
  // m_rects[3] onwards, in the same order as the fields array.
  LoadLayout();
  uiHeaderBar* fields[3] = {m_siteField, m_idField, m_passwordField};
  ui_PlaceLoginWindow(this, fields, &m_rects[3], 3);
  uiDialog::OnLayoutChanged(value);
}
