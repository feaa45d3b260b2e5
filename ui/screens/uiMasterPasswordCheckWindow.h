// The window "Check Master Password" that guards the saved logins: one
// masked field under "Input Master Password" and an "Edit Master Password"
// button; OK and Cancel on the command bar. A typed text that matches the
// master password (uiMasterPassword.h) posts EV_SETTINGS_EVENT_43 {the
// window, 0} to itself for its owner, the button EV_SETTINGS_EVENT_44; a
// wrong or empty text shows "Input Valid Password!" and, in touch style,
// offers the keyboard again. Nothing is stored and attempts are not
// counted. Back is swallowed while the field is edited. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiButton;
class uiHeaderBar;
class uiMessageBox;

class uiMasterPasswordCheckWindow : public uiDialog {
 public:
  static constexpr int32_t kMaxChars = 32;
  static constexpr int32_t kCommandOk = 1;
  static constexpr uint32_t kLabelLayout = 292;
  static constexpr uint32_t kFieldLayout = 293;
  static constexpr uint32_t kButtonLayout = 294;

  uiMasterPasswordCheckWindow() = default;
  ~uiMasterPasswordCheckWindow() override;                                                  // 0
  void Destroy() override;                                                                   // 1
  void OnLayoutChanged(uint32_t value) override;                                            // 9
  fwResult OnPaint(const fwRect* update) override;                                            // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                                // 41
  fwResult OnCommand(int32_t commandId) override;                                            // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  fwResult OnBack() override;                                                                // 44
  // 1, or 0 when the dialog window is not made.
  virtual int Create(uiWindow* parent, const fwRect* rect);                                  // 45

  uiHeaderBar* PasswordField() const { return m_passwordField; }
  uiButton* EditButton() const { return m_editButton; }
  uiMessageBox* Popup() const { return m_popup; }

 private:
  void LoadLayout();
  void CreateControls();

  uiMessageBox* m_popup = nullptr;          // owned
  uiHeaderBar* m_passwordField = nullptr;   // owned
  uiButton* m_editButton = nullptr;         // owned
  fwRect m_labelRect, m_fieldRect, m_buttonRect;
};
