// The window that sets (mode 0, "Set Master Password") or changes (mode 1,
// "Edit Master Password", asking for the current password first) the
// master password that guards the saved logins: up to three masked fields
// of 32 characters under their labels, Save and Cancel on the command bar.
// Save checks the fields (current password given and right, a new password
// that is not blank, the same twice), stores the new password's hash
// (uiMasterPassword.h) and shows "Saved."; when that notice closes the
// window posts EV_SETTINGS_EVENT_45 {the window, 0} to itself for its
// owner. Back is swallowed while a field is edited. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiHeaderBar;
class uiMessageBox;

class uiMasterPasswordSetupWindow : public uiDialog {
 public:
  static constexpr int32_t kMaxChars = 32;
  static constexpr int32_t kCommandSave = 28;
  static constexpr uint32_t kLayouts[6] = {295, 297, 299, 296, 298, 300};  // labels, then fields

  uiMasterPasswordSetupWindow() = default;
  ~uiMasterPasswordSetupWindow() override;                                                 // 0
  void Destroy() override;                                                                  // 1
  void OnLayoutChanged(uint32_t value) override;                                           // 9
  fwResult OnPaint(const fwRect* update) override;                                           // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                               // 41
  fwResult OnCommand(int32_t commandId) override;                                           // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  fwResult OnBack() override;                                                               // 44
  // 1, or 0 when the dialog window is not made.
  virtual int Create(uiWindow* parent, const fwRect* rect, uint8_t mode);                   // 45

  uint8_t Mode() const { return m_mode; }
  uiHeaderBar* CurrentField() const { return m_currentField; }
  uiHeaderBar* NewField() const { return m_newField; }
  uiHeaderBar* ConfirmField() const { return m_confirmField; }
  uiMessageBox* Popup() const { return m_popup; }

 private:
  void LoadLayout();
  fwResult Save();
  void ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answer, uint32_t timeoutMs);

  uiMessageBox* m_popup = nullptr;         // owned
  uiHeaderBar* m_currentField = nullptr;   // owned, mode 1 only
  uiHeaderBar* m_newField = nullptr;       // owned
  uiHeaderBar* m_confirmField = nullptr;   // owned
  uint8_t m_mode = 0;
  fwRect m_rects[6];  // label 1, label 2, label 3, field 1, field 2, field 3
};
