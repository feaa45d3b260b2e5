// The favorites form base (see uiMessagePopup.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiMessagePopup.h"

#include <new>

#include "framework/fwISystem.h"
#include "framework/fwComponentManager.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/screens/uiFavoritesGrid.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Runs the form in which a bookmark's title and address or a folder's name is entered. The mode
// chooses the layout, the fields, the labels and which save a command may start. OnCommand
// validates and saves, and on success tells the owner and destroys the form; a failure keeps it
// open. Questions and notices share the single m_box, whose answers reach OnDialogEvent, where the
// answer code decides whether the form returns to input, saves after a confirmed conflict, or
// closes. Owned windows are destroyed first and deleted later.
constexpr uint32_t kRectTitleField = 108;
constexpr uint32_t kRectAddressField = 110;
constexpr uint32_t kRectPopup = 95;
constexpr uint32_t kRectLabel = 107;
constexpr uint32_t kRectAddressLabel = 109;
constexpr uint32_t kRectTitleArea = 94;
constexpr uint32_t kNameFieldOption = 0x100;


// The box may be the window whose answer is being handled: it goes once
// that event has run to its end.
void EndBox(uiMessageBox*& box) {
  // The caller's pointer is cleared before the box is handed over, so code that runs meanwhile
  // finds no box in the member.
  if (uiMessageBox* b = box) {
    box = nullptr;
    uiDeferredRelease::End(b);
  }
}

// Unlike EndBox this deletes at once, so it must not be used on a window whose event is still
// being handled. Clearing the pointer first keeps code reached from Destroy away from the dying
// object.
template <class T>
void DestroyAndDelete(T*& window) {
  if (T* w = window) {
    window = nullptr;
    w->Destroy();
    delete w;
  }
}

}  // namespace

uiMessagePopup::uiMessagePopup() = default;

// Destroy is called with its class name so that this class's version runs. The box goes by the
// deferred way because the form may be ending during the box's own answer.
uiMessagePopup::~uiMessagePopup() {
  uiMessagePopup::Destroy();
  EndBox(m_box);
  DestroyAndDelete(m_titleField);
  DestroyAndDelete(m_addressField);
  DestroyAndDelete(m_nameField);
  m_entryAddress.Empty();
}

// Commands, answers and the destructor all lead here, so it must bear repeated calls. The window
// pointers stay set, since the objects still exist, while ClearItems clears its own pointer.
void uiMessagePopup::Destroy() {
  uiWindow* windows[4] = {m_box, m_titleField, m_addressField, m_nameField};
  for (uiWindow* window : windows) {
    if (window) window->Destroy();
  }
  ClearItems();
  if (m_panel) m_panel->Destroy();
  uiDialog::Destroy();
}

// Folder mode uses the same layout numbers as the bookmark title, 108 for the field and 107 for
// the label. The rectangles of the other mode are not touched.
void uiMessagePopup::LoadLayout() {
  if (IsBookmarkMode()) {
    m_titleRect = ui_LayoutRect(kRectTitleField);
    m_addressRect = ui_LayoutRect(kRectAddressField);
    m_popupRect = ui_LayoutRect(kRectPopup);
    m_titleLabelRect = ui_LayoutRect(kRectLabel);
    m_addressLabelRect = ui_LayoutRect(kRectAddressLabel);
  } else if (IsFolderMode()) {
    m_nameRect = ui_LayoutRect(kRectTitleField);
    m_popupRect = ui_LayoutRect(kRectPopup);
    m_nameLabelRect = ui_LayoutRect(kRectLabel);
  }
}

// The field is made as a child of m_panel, which must exist by then. The caller owns the result;
// null means that allocation or creation failed, with nothing left behind.
uiHeaderBar* uiMessagePopup::MakeField(const fwRect& rect, int32_t kind, int32_t maxChars) {
  auto* field = new (std::nothrow) uiHeaderBar();
  if (!field) return nullptr;
  if (!field->Create(m_panel, &rect, 0, kind, 0)) {
    delete field;
    return nullptr;
  }
  field->UseFieldSkins();
  field->SetMaxLength(maxChars);
  field->SetText("");
  return field;
}

// A field that cannot be made stays null and the others are still created, so later code tests
// each pointer. The title is added before the address, and the form listens to both.
void uiMessagePopup::CreateInputFields() {
  LoadLayout();
  if (IsFolderMode()) {
    m_nameField = MakeField(m_nameRect, UIHB_KIND_PLAIN, kTitleMaxChars);
    if (m_nameField) {
      // The option is added to the bits the field already has, and the colours are applied after
      // that change.
      m_nameField->SetBarFlags(m_nameField->BarFlags() | kNameFieldOption);
      m_nameField->ApplyColours();
      AddControl(m_nameField, 1);
      m_nameField->AddListener(this);
    }
  } else if (IsBookmarkMode()) {
    m_titleField = MakeField(m_titleRect, UIHB_KIND_PLAIN, kTitleMaxChars);
    if (m_titleField) {
      m_titleField->SetFlags(m_titleField->Flags() | UIEDIT_SINGLELINE);
      m_titleField->LayoutText(0);
      AddControl(m_titleField, 1);
      m_titleField->AddListener(this);
    }
    m_addressField = MakeField(m_addressRect, UIHB_KIND_MODE3, kUrlMaxChars);
    if (m_addressField) {
      m_addressField->SetBarFlags(m_addressField->BarFlags() | UIHB_ADDRESS_COMMIT);
      m_addressField->ApplyColours();
      m_addressField->SetFlags(m_addressField->Flags() | UIEDIT_SINGLELINE);
      m_addressField->LayoutText(0);
      AddControl(m_addressField, 1);
      m_addressField->AddListener(this);
    }
  }
  ResetItems();
}

// The old list is freed before a new one is made. The allocation does not throw, so m_items may be
// null afterwards.
int uiMessagePopup::ResetItems() {
  ClearItems();
  m_items = new (std::nothrow) fwTypedList<fwString>();
  return 1;
}

// The list holds pointers to strings owned by this form, so they are deleted before the list.
// Clearing m_items makes a second call do nothing.
void uiMessagePopup::ClearItems() {
  if (!m_items) return;
  for (fwString* text : *m_items) delete text;
  delete m_items;
  m_items = nullptr;
}

// The buffer has four bytes for each allowed character plus the ending zero: a limit of 10
// characters would give 41 bytes. A missing field or a failed read gives an empty text, which
// callers cannot tell from an empty field.
fwString uiMessagePopup::FieldText(uiHeaderBar* field) {
  if (!field) return fwString();
  char buffer[kUrlMaxChars * 4 + 1] = {};
  if (!field->GetText(buffer, sizeof buffer)) return fwString();
  return fwString(buffer);
}

// With show 1 a new box replaces the old one, and a null text leaves the old one in place. With
// another value the present box is hidden and the other arguments are ignored.
void uiMessagePopup::ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent, int show) {
  if (show == 1) {
    if (!text) return;
    EndBox(m_box);
    m_box = ui_ShowGrowingBox(this, text, kind, answerEvent);
    return;
  }
  ui_HideShrinkingBox(m_box);
}

// Only the window is destroyed. The object stays in m_box until the next message or the destructor
// ends it, which matters while that box's answer is still being handled.
void uiMessagePopup::DropBox() {
  if (m_box) m_box->Destroy();
}

// Sends through DispatchEvent, with this form as the sender. The callers here do so before they
// call Destroy.
void uiMessagePopup::TellOwner(uint32_t id) {
  if (!m_parent) return;
  fwEvent event = {id, 0, reinterpret_cast<uintptr_t>(this), 0};
  uiWindow::DispatchEvent(m_parent, &event);
}

// Puts the event in the parent's queue, for use while a box's answer is being handled. It needs
// the parent's native window as well as the parent, and without either the event is dropped.
void uiMessagePopup::PostToOwner(uint32_t id, uintptr_t value) {
  if (m_parent && m_parent->Native()) {
    fwEvent event = {id, 0, reinterpret_cast<uintptr_t>(this), value};
    m_parent->Native()->PostEvent(&event);
  }
}

fwResult uiMessagePopup::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  const int32_t below = ui_LayoutRect(kRectTitleArea).bottom;
  // The stored label positions count from the lower edge of the title area. If that edge is at 60,
  // a label from 10 to 40 is drawn from 70 to 100. The rectangle is taken by value, so repeated
  // painting does not move the stored one further down.
  auto label = [&](fwRect rect, uint32_t textId, const char* fallback) {
    rect.top += below;
    rect.bottom += below;
    painter.DrawTextAligned(&rect, uiAppContext::Text(textId, fallback), kLabelColour, 1);
  };
  if (IsBookmarkMode()) {
    label(m_titleLabelRect, kTextPageTitle, "Page Title");
    label(m_addressLabelRect, kTextAddress, "Address");
  } else if (IsFolderMode()) {
    label(m_nameLabelRect, kTextFolderTitle, "Folder Title");
  }
  return UI_DONE;
}

fwResult uiMessagePopup::OnCommand(int32_t commandId) {
  switch (commandId) {
    case UI_FORM_COMMAND_CLOSE: Destroy(); return UI_HANDLED_SUCCESS;
    case UI_FORM_COMMAND_SAVE:
      if (m_mode == UI_FORM_EDIT_BOOKMARK) {
        // Zero from ValidateBookmark means that the input passed. The && keeps the save from
        // running on rejected input, and only a successful save closes the form.
        if (ValidateBookmark() == 0 && fw_Succeeded(SaveBookmark(1, 1))) {
          ShowMessage(uiAppContext::Text(UI_TEXT_SAVED, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, 1);
          TellOwner(EV_FORM_OK);
          Destroy();
        }
      } else if (m_mode == UI_FORM_EDIT_FOLDER) {
        if (fw_Succeeded(SaveFolder(0))) {
          ShowMessage(uiAppContext::Text(UI_TEXT_SAVED, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, 1);
          TellOwner(EV_FORM_OK);
          Destroy();
        }
      } else if (m_mode == UI_FORM_NEW_FOLDER) {
        if (CreateFolder() == 1) {
          ShowMessage(uiAppContext::Text(UI_TEXT_SAVED, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, 1);
          TellOwner(EV_FORM_CANCEL);
          Destroy();
        }
      }
      return UI_HANDLED_SUCCESS;
    case UI_FORM_COMMAND_ADD:
      // Adding belongs to one mode only; in the others the command counts as handled and does
      // nothing. Here SaveBookmark gets 0, 0, where the edit mode gives it 1, 1.
      if (m_mode == UI_FORM_ADD_BOOKMARK && ValidateBookmark() == 0 && fw_Succeeded(SaveBookmark(0, 0))) {
        ShowMessage(uiAppContext::Text(UI_TEXT_ADDED_TO_FAVORITES, "Added to favorites"), UI_MSGBOX_TIMED,
                    EV_INFO_POPUP_DONE, 1);
        TellOwner(EV_FORM_OK);
        Destroy();
      }
      return UI_HANDLED_SUCCESS;
    default: return UI_DONE;
  }
}

fwResult uiMessagePopup::OnEvent(const uiEvent& event) {
  // The box is compared only for a non-null sender, so that an event without one cannot match a
  // null m_box.
  if ((event.Id() == EV_POPUP_ANSWER && event.Window() && event.Window() == m_box) || (event.Id() == EV_FORM_CANCEL && event.Window() == this)) {
    return OnDialogEvent(event);
  }
  return uiDialog::OnEvent(event);
}

fwResult uiMessagePopup::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_COMMAND_KEY:
      if (event.Key() == KC_OK) {
        if (IsFolderMode()) {
          if (m_nameField) m_nameField->SetActive(1);
        } else if (IsBookmarkMode() && m_titleField && m_addressField) {
          // If the title is being edited, OK ends editing in both fields; otherwise it moves the
          // input to the address.
          if (m_titleField->IsEditing()) {
            m_titleField->SetActive(0);
            m_addressField->SetActive(0);
          } else {
            m_addressField->SetActive(1);
            m_titleField->SetActive(0);
          }
        }
        return UI_HANDLED_SUCCESS;
      }
      // For keys other than OK the event's code is the command number.
      OnCommand(event.SignedCode());
      return UI_HANDLED_SUCCESS;
    case UIEV_CHILD_DESTROYED:
      // The closed child may have held the focus, so the form runs its focus handling again before
      // the base sees the event.
      uiDialog::OnSetFocus();
      return uiDialog::OnDialogEvent(event);
    case UIEV_EVENT_17:
    case UIEV_EVENT_18:
      if (uiMainFrame* frame = uiMainFrame::Current()) frame->SetViewMode(1);
      return uiDialog::OnDialogEvent(event);
    // Only a box's answer leaves the switch this way and reaches the code below.
    case EV_POPUP_ANSWER: break;
    default: return uiDialog::OnDialogEvent(event);
  }

  // A box answered: it shrinks out first.
  ShowMessage(nullptr, UI_MSGBOX_OK, 0, 0);
  switch (event.Code()) {
    case EV_ERROR_POPUP_DONE: {
      uiHeaderBar* field = m_nameField;
      // The title when it is empty as the checks see it (blanks only too).
      if (IsBookmarkMode()) {
        // A title of blanks sends the user back to the title; with the title "News" the address is
        // taken as the field to correct.
        field = ui_Favorites_Trim(FieldText(m_titleField)).IsEmpty() ? m_titleField : m_addressField;
      }
      // Copied before the form is shown again and the keyboard requested, because it is written
      // back to the field at the end.
      const fwString text = FieldText(field);
      Show(1, 1, 1);
      DropBox();
      uiMainFrame* frame = uiMainFrame::Current();
      if (field && frame && !ui_MainFrame::InputByte()) {
        uiKeyboardRequest request = {0, field, 0, this, nullptr, 0, 0};
        fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
        uiWindow::DispatchEvent(frame, &event);
        m_keyboardOpen = 1;
        // Set again, so that the caret stands at its end.
        field->SetText(text.GetString());
      }
      return uiDialog::OnDialogEvent(event);
    }
    // This notice ends the form without sending the owner an event from here.
    case EV_LIMIT_POPUP_DONE:
      Show(0, 1, 1);
      Destroy();
      return uiDialog::OnDialogEvent(event);
    case EV_INFO_POPUP_DONE:
      // Posted rather than dispatched, so that the owner acts on it after this answer has been
      // handled.
      PostToOwner(EV_FORM_OK, 0);
      Destroy();
      return uiDialog::OnDialogEvent(event);
    case EV_TITLE_IN_USE_ANSWER:
    case EV_URL_IN_USE_ANSWER:
      // Only the first answer confirms the conflict; any other drops the box and leaves the form
      // and its input for another try.
      if (event.Value() == UI_ANSWER_FIRST && IsBookmarkMode()) {
        const bool title = event.Code() == EV_TITLE_IN_USE_ANSWER;
        // The flags tell which conflict was confirmed: 1, 0 for the title and 0, 1 for the
        // address. A save that meets the other conflict can therefore still fail.
        if (fw_Succeeded(SaveBookmark(title ? 1 : 0, title ? 0 : 1))) {
          ShowMessage(uiAppContext::Text(UI_TEXT_SAVED, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE, 1);
          PostToOwner(EV_FORM_OK, 0);
          Destroy();
        }
        // A failed save has shown its own message and keeps the form with
        // its input.
        return UI_HANDLED_SUCCESS;
      }
      DropBox();
      return UI_HANDLED_SUCCESS;
    default:
      // Another notice (such as a failed save): the form stays as it is.
      DropBox();
      return uiDialog::OnDialogEvent(event);
  }
}

void uiMessagePopup::OnLayoutChanged(uint32_t value) {
  LoadLayout();
  if (IsBookmarkMode()) {
    if (m_titleField) ui_SetWindowRect(m_titleField, &m_titleRect);
    if (m_addressField) ui_SetWindowRect(m_addressField, &m_addressRect);
  } else if (IsFolderMode()) {
    if (m_nameField) ui_SetWindowRect(m_nameField, &m_nameRect);
  }
  // The next sibling is read after the child's handler returns, so a handler must not remove its
  // own window from the list.
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(value);
}
