// The "Security Settings" window that the browser settings window opens:
// seven check boxes, one per bit 0-6 of the flag word its owner hands over
// (cookies, auto complete, referrer, authentication caching, SSL 3.0,
// SSL 2.0, TLS 1.0), and two buttons that open the root certificate list
// and the list of the current page's certificates. Save writes the boxes
// into the owner's word (every other bit cleared) and closes; Close and Back
// leave the word alone. The owner learns of the end from
// UIEV_CHILD_DESTROYED. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiButton;
class uiCertListScreen;
class uiMessageBox;
class uiStaticText;
class uiTrustedCertListScreen;

class uiSecuritySettingsWindow : public uiDialog {
 public:
  static constexpr int kBoxes = 7;
  static constexpr uint32_t kTextTitle = 669;
  static constexpr uint32_t kTextFirstBox = 709;
  static constexpr uint32_t kTextRootButton = 716;
  static constexpr uint32_t kTextCurrentButton = 717;
  static constexpr uint32_t kTextNotSecure = 739;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutFirstControl = 447;
  static constexpr uint32_t kHeaderIcon = 91;
  static constexpr int32_t kFontHeight = 28;
  static constexpr int32_t kCommandSave = 28;

  uiSecuritySettingsWindow();
  ~uiSecuritySettingsWindow() override;                                          // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnPaint(const fwRect* update) override;                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // 1 with the window and its controls, the boxes ticked by the bits of
  // *flags; 0 when the dialog window is not created.
  virtual int Create(uiWindow* parent, const fwRect* rect, uint32_t* flags);  // 45

  uiStaticText* Box(int index) const { return index >= 0 && index < kBoxes ? m_boxes[index] : nullptr; }
  uiButton* RootButton() const { return m_rootButton; }
  uiButton* CurrentButton() const { return m_currentButton; }
  uiTrustedCertListScreen* RootScreen() const { return m_rootScreen; }
  uiCertListScreen* CurrentScreen() const { return m_currentScreen; }
  uiMessageBox* Popup() const { return m_popup; }

 private:
  void ReadRects();
  void CreateControls();
  fwResult OnButton(uiWindow* button);
  void OpenRootList();
  void OpenCurrentList();
  // Opens a list screen of type Screen in `slot`, ending the one there.
  template <class Screen>
  void OpenListScreen(Screen*& slot);
  void ShowNotice(uint32_t textId);

  uiStaticText* m_boxes[kBoxes] = {};          // owned
  uiButton* m_rootButton = nullptr;            // owned
  uiButton* m_currentButton = nullptr;         // owned
  uiMessageBox* m_popup = nullptr;             // owned
  uint32_t* m_flags = nullptr;                 // the owner's
  uiTrustedCertListScreen* m_rootScreen = nullptr;  // owned
  uiCertListScreen* m_currentScreen = nullptr;      // owned
  fwRect m_rects[kBoxes + 2];
};
