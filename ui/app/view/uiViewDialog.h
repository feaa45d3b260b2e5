// The view's message popup: uiViewDialog holds one page dialog request of
// the core engine (alert, confirm, prompt) and shows it in a
// uiViewMessageBox, a message box whose answers go back to the engine view
// instead of to an owner window. One dialog per browser view; each request
// replaces the previous popup, which lives until an answer closes it. UI
// thread only.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiMessageBox.h"

class uiBrowser;
class uiWebView;
class uiViewDialog;

// Results of uiViewDialog::Show: UI_VIEWDIALOG_SHOWN, UI_VIEWDIALOG_NO_POPUP
// and UI_VIEWDIALOG_NO_VIEW.

// What the popup hands to the engine: the answer of a confirm (1 yes, 0
// no), the text of a prompt (null: no text) and the end of an alert.
enum class uiViewAnswer { kReply, kPrompt, kAlertClosed };
// Sees every answer as it goes to the engine view (null: none).
typedef void (*uiViewAnswerObserver)(uiWebView* target, uiViewAnswer what, int32_t value, const char* text);

class uiViewMessageBox : public uiMessageBox {
 public:
  uiViewMessageBox(uiWebView* target, uiViewDialog* owner) : m_target(target), m_owner(owner) {}
  ~uiViewMessageBox() override;                      // 0
  fwResult OnButton(uint32_t code) override;         // 42

  uiWebView* Target() const { return m_target; }
  uiViewDialog* Owner() const { return m_owner; }
  void ForgetOwner() { m_owner = nullptr; }

 private:
  // Code 1 (a confirm that names no button) as the focus makes it, the way
  // the message box turns it.
  uint32_t ConfirmCode(uint32_t code);

  uiWebView* m_target = nullptr;   // not owned
  uiViewDialog* m_owner = nullptr;  // not owned
};

class uiViewDialog {
 public:
  typedef void (*DoneCallback)(uiBrowser* activeView);

  uiViewDialog() = default;
  virtual ~uiViewDialog();  // closes the popup first

  uiViewDialog(const uiViewDialog&) = delete;
  uiViewDialog& operator=(const uiViewDialog&) = delete;

  // Opens the popup of a request (kind 1 alert: "OK"; 6 prompt: an input
  // field; any other: "Yes" / "No") without showing it: the view shows it.
  // UI_VIEWDIALOG_SHOWN, UI_VIEWDIALOG_NO_POPUP when the popup cannot be
  // made, UI_VIEWDIALOG_NO_VIEW without an active view or a text.
  fwResult Show(uiWebView* target, uint32_t requestKind, const char* text, const char* editText,
                DoneCallback doneCallback);
  // Closes the popup (its window goes now, the object once the event in
  // progress has run) and tells doneCallback.
  void Close();

  // The message box kind of a request kind.
  static uint32_t PopupKind(uint32_t requestKind);
  // Hands an answer to the target's engine view.
  static void Answer(uiWebView* target, uiViewAnswer what, int32_t value, const char* text);
  static void SetAnswerObserver(uiViewAnswerObserver observer);

  uint32_t RequestKind() const { return m_requestKind; }
  uiViewMessageBox* Popup() const { return m_popup; }
  // The popup object left without notice (its destructor calls this).
  void PopupGone(uiViewMessageBox* popup) {
    if (m_popup == popup) m_popup = nullptr;
  }

 private:
  uint32_t m_requestKind = 0;
  uintptr_t m_reserved = 0;
  uiViewMessageBox* m_popup = nullptr;  // owned
  DoneCallback m_doneCallback = nullptr;
};
