// The window "Edit Password": one saved login of page storage (a USERINFO
// item) with its site (greyed, not editable), its user ID and its password
// (shown as plain text), Save and Cancel on the command bar. Save trims
// the ID and the password, refuses empty ones ("User ID Empty!",
// "Password Empty!", then offers the empty field for input again), stores
// them with EXCEPTED cleared and shows "Saved."; when that notice closes
// the window posts EV_USERINFO_EVENT_46 {the window, 0} to itself for its
// owner (the saved-login list). A login the user excepted ("never save")
// shows "ID Not Save" and "Password Not Save" as grey placeholders of empty
// fields. Back is swallowed while a field is edited. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiHeaderBar;
class uiMessageBox;

class uiSavedLoginDetailsWindow : public uiDialog {
 public:
  static constexpr int32_t kCommandSave = 28;
  static constexpr int32_t kSiteMaxBytes = 2048;
  static constexpr int32_t kIdMaxBytes = 256;
  static constexpr int32_t kPasswordMaxBytes = 32;
  static constexpr uint32_t kLayouts[6] = {301, 303, 305, 302, 304, 306};  // labels, then fields
  static constexpr uint32_t kLabelInsetMetric = 23;

  uiSavedLoginDetailsWindow() = default;
  ~uiSavedLoginDetailsWindow() override;                                                    // 0
  void Destroy() override;                                                                   // 1
  void OnLayoutChanged(uint32_t value) override;                                            // 9
  fwResult OnPaint(const fwRect* update) override;                                            // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                                // 41
  fwResult OnCommand(int32_t commandId) override;                                            // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  fwResult OnBack() override;                                                                // 44
  // The saved login of that page-storage index; 1, or 0 when the dialog
  // window is not made.
  virtual int Create(uiWindow* parent, const fwRect* rect, int32_t index);                   // 45

  int32_t Index() const { return m_index; }
  uiHeaderBar* SiteField() const { return m_siteField; }
  uiHeaderBar* IdField() const { return m_idField; }
  uiHeaderBar* PasswordField() const { return m_passwordField; }
  uiHeaderBar* FocusTarget() const { return m_focusTarget; }
  uiMessageBox* Popup() const { return m_popup; }

 private:
  void LoadLayout();
  void Load();
  void Save();
  void OfferEmptyField();

  uiMessageBox* m_popup = nullptr;          // owned
  int32_t m_index = -1;
  uiHeaderBar* m_siteField = nullptr;       // owned
  uiHeaderBar* m_idField = nullptr;         // owned
  uiHeaderBar* m_passwordField = nullptr;   // owned
  uiHeaderBar* m_focusTarget = nullptr;     // one of the two above
  fwRect m_rects[6];  // site, ID and password labels, then their fields
};
