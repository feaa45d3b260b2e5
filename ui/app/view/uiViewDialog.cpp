// The view's message popup: the request holder, the popup kinds, and the
// answers that go from the popup to the engine view.
#include "ui/app/view/uiViewDialog.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiMainFrameHooks.h"

namespace {

// The system option a view dialog sets while it is open.
constexpr uint32_t kDialogOption = 10;
uiViewAnswerObserver g_observer = nullptr;

}  // namespace

// ------------------------------------------------------------ uiViewMessageBox

uiViewMessageBox::~uiViewMessageBox() {
  uiDeferredRelease::Forget(this);
  if (m_owner) m_owner->PopupGone(this);
}

uint32_t uiViewMessageBox::ConfirmCode(uint32_t code) {
  if (code != UI_ANSWER_CONFIRM) return code;
  uiWindow* active = m_panel ? m_panel->ActiveControl() : nullptr;
  switch (m_kind) {
    case UI_MSGBOX_PROGRESS:
      if (active && active == m_button3) return UI_ANSWER_CANCEL;
      break;
    case UI_MSGBOX_YES:
    case UI_MSGBOX_OK:
      if (active && active == m_button1) return UI_ANSWER_FIRST;
      break;
    case UI_MSGBOX_NEVER:
    case UI_MSGBOX_YES_NO:
      if (active && active == m_button1) return UI_ANSWER_FIRST;
      if (active && active == m_button2) return UI_ANSWER_SECOND;
      break;
    default: break;
  }
  return code;
}

fwResult uiViewMessageBox::OnButton(uint32_t code) {
  code = ConfirmCode(code);
  // The popup goes while the answer is handed on: what the answer needs is
  // read first.
  uiWebView* target = m_target;
  const uint32_t kind = m_kind;
  uiViewDialog* owner = m_owner;
  auto close = [owner, this]() {
    // Without a dialog (it replaced this popup meanwhile) the window only goes.
    if (owner) owner->Close();
    else Destroy();
  };
  switch (code) {
    case UI_ANSWER_FIRST: {
      if (kind == UI_MSGBOX_INPUT) {
        char* text = nullptr;
        if (m_edit1) {
          const size_t size = m_edit1->TextBytes();
          text = static_cast<char*>(fw_Alloc(size ? size : 1));
          if (text && !m_edit1->GetText(text, size ? size : 1)) {
            fw_Free(text);
            text = nullptr;
          }
        }
        close();
        // A copy that could not be made answers with no text.
        uiViewDialog::Answer(target, uiViewAnswer::kPrompt, 0, text);
        fw_Free(text);
      } else if (kind == UI_MSGBOX_OK) {
        close();
        uiViewDialog::Answer(target, uiViewAnswer::kAlertClosed, 0, nullptr);
      } else {
        close();
        uiViewDialog::Answer(target, uiViewAnswer::kReply, 1, nullptr);
      }
      return kConsumed;
    }
    case UI_ANSWER_CLOSE:
    case UI_ANSWER_SECOND:
      close();
      if (kind == UI_MSGBOX_INPUT) uiViewDialog::Answer(target, uiViewAnswer::kPrompt, 0, nullptr);
      else if (kind == UI_MSGBOX_OK) uiViewDialog::Answer(target, uiViewAnswer::kAlertClosed, 0, nullptr);
      else uiViewDialog::Answer(target, uiViewAnswer::kReply, 0, nullptr);
      return kConsumed;
    case UI_ANSWER_CANCEL:
    case UI_ANSWER_NEVER:
    case UI_ANSWER_OTHER:
      return kConsumed;
    default:
      return kNotHandled;
  }
}

// ------------------------------------------------------------ uiViewDialog

uiViewDialog::~uiViewDialog() { Close(); }

void uiViewDialog::SetAnswerObserver(uiViewAnswerObserver observer) { g_observer = observer; }

void uiViewDialog::Answer(uiWebView* target, uiViewAnswer what, int32_t value, const char* text) {
  // A missing target skips the engine but the popup has closed all the same.
  if (!target) return;
  // Every dialog's answer goes back to the core: a confirm's yes or no, a
  // prompt's text (none: cancelled), an alert's closing.
  if (what == uiViewAnswer::kReply) target->ReplyDialog(value);
  else if (what == uiViewAnswer::kPrompt) target->ReplyDialog(text ? 1 : 0, text);
  else if (what == uiViewAnswer::kAlertClosed) target->ReplyDialog(1);
  if (g_observer) g_observer(target, what, value, text);
}

uint32_t uiViewDialog::PopupKind(uint32_t requestKind) {
  if (requestKind == 1) return UI_MSGBOX_OK;
  if (requestKind == 6) return UI_MSGBOX_INPUT;
  return UI_MSGBOX_YES_NO;
}

fwResult uiViewDialog::Show(uiWebView* target, uint32_t requestKind, const char* text, const char* editText,
                            DoneCallback doneCallback) {
  if (!ui_MainFrame::ActiveView()) return UI_VIEWDIALOG_NO_VIEW;
  m_requestKind = requestKind;
  m_doneCallback = doneCallback;
  if (ISystem* system = fw_GetSystem()) system->SetOption(kDialogOption, 1);
  if (!text) return UI_VIEWDIALOG_NO_VIEW;
  const fwString shown(*text ? text : "Message");
  if (m_popup) {
    // The previous request goes without an answer and without a done call.
    uiViewMessageBox* old = m_popup;
    m_popup = nullptr;
    old->ForgetOwner();
    old->Destroy();
    if (uiDeferredRelease::Depth() == 0 || !uiDeferredRelease::Add(static_cast<uiWindow*>(old))) delete old;
  }
  auto* popup = new (std::nothrow) uiViewMessageBox(target, this);
  if (!popup) return UI_VIEWDIALOG_NO_POPUP;
  if (!popup->Show(uiAppContext::MainFrame(), shown.GetString(), PopupKind(requestKind), 0, 0)) {
    popup->ForgetOwner();
    delete popup;
    return UI_VIEWDIALOG_NO_POPUP;
  }
  m_popup = popup;
  if (editText && popup->Edit1()) popup->Edit1()->SetText(editText);
  return UI_VIEWDIALOG_SHOWN;
}

void uiViewDialog::Close() {
  uiViewMessageBox* popup = m_popup;
  if (!popup) return;
  m_popup = nullptr;
  popup->ForgetOwner();
  popup->Destroy();
  if (m_doneCallback) {
    if (auto* view = dynamic_cast<uiBrowser*>(ui_MainFrame::ActiveView())) m_doneCallback(view);
  }
  // Inside the popup's own dispatch (an answer button) it is deleted once
  // that dispatch has run; outside any dispatch at once.
  if (uiDeferredRelease::Depth() == 0 || !uiDeferredRelease::Add(static_cast<uiWindow*>(popup))) delete popup;
}
