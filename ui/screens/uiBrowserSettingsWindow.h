// The "Advanced Setting" window that the settings screen's button opens:
// whether passwords are saved for sites (and the way to the saved ones,
// guarded by the master password windows), the user agent the browser sends
// (nine options, the first a text of the user's own), and the buttons of the
// gesture, feed, security and memory windows. The window keeps working
// copies of what those windows edit (eight gesture actions, two feed words,
// the security flag word) and writes nothing before Save; leaving with
// changes asks "Save Changes?". It owns every control, popup, value list and
// sub-window it opens; the owner learns of its end from
// UIEV_CHILD_DESTROYED. UI thread only.
//
// The security flag word: bit 0 KEY_ALLOW_COOKIE, 1 KEY_AUTOFILL, 2
// KEY_SUPPORT_REFERRER, 3 KEY_VERIFYSERVER, 4-6 bits 1, 0 and 2 of
// KEY_PROTOVER (SSL 3.0, SSL 2.0, TLS 1.0).
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiButton;
class uiChoiceBox;
class uiFeedSettingsWindow;
class uiGestureSettingsWindow;
class uiHeaderBar;
class uiMasterPasswordCheckWindow;
class uiMasterPasswordSetupWindow;
class uiMemoryManagerWindow;
class uiMessageBox;
class uiSavedLoginListWindow;
class uiSecuritySettingsWindow;
class uiStaticText;
class uiValueListDialog;

class uiBrowserSettingsWindow : public uiDialog {
 public:
  static constexpr int kUserAgents = 9;
  static constexpr int kGestures = 8;
  static constexpr uint32_t kTextTitle = 231;
  static constexpr uint32_t kTextSaved = 341;
  static constexpr uint32_t kTextFailedToSave = 343;
  static constexpr uint32_t kTextSaveChanges = 597;
  static constexpr uint32_t kTextFirstUserAgent = 721;
  static constexpr uint32_t kTextFirstAgentString = 730;  // 730 portrait "MRL(default)", 731 landscape, 732-738
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutFirst = 203;  // 203-213
  static constexpr uint32_t kLayoutChoiceList = 215;
  static constexpr int32_t kFontHeight = 28;
  static constexpr int32_t kCommandSave = 28;
  static constexpr uint32_t kSavedNoticeMs = 300;
  static constexpr int32_t kUserAgentMax = 2048;
  // Bits of the security flag word.
  static constexpr uint32_t kFlagCookies = 0x01;
  static constexpr uint32_t kFlagAutoFill = 0x02;
  static constexpr uint32_t kFlagReferrer = 0x04;
  static constexpr uint32_t kFlagVerifyServer = 0x08;
  static constexpr uint32_t kFlagSsl3 = 0x10;
  static constexpr uint32_t kFlagSsl2 = 0x20;
  static constexpr uint32_t kFlagTls1 = 0x40;

  uiBrowserSettingsWindow();
  ~uiBrowserSettingsWindow() override;                                           // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnPaint(const fwRect* update) override;                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // 1 with the window, its controls and the stored values loaded; 0 when
  // the dialog window is not created (the opener deletes the object).
  virtual int Create(uiWindow* parent, const fwRect* rect);  // 45

  // Whether anything differs from what is stored (the user agent's own
  // text too, while "User Defined" is chosen).
  bool HasChanges();
  // Writes every working value (see the .cpp for the order) and shows
  // "Saved.", after which the window closes.
  void Save();
  // The string option `index` (1-8) sends; "" for others.
  static const char* PresetUserAgent(int32_t index);

  uiStaticText* SavePasswordsCheck() const { return m_savePasswordsCheck; }
  uiButton* SavedPasswordsButton() const { return m_savedPasswordsButton; }
  uiChoiceBox* UserAgentChoice() const { return m_userAgentChoice; }
  uiHeaderBar* UserAgentField() const { return m_userAgentField; }
  uiButton* GestureButton() const { return m_gestureButton; }
  uiButton* FeedButton() const { return m_feedButton; }
  uiButton* SecurityButton() const { return m_securityButton; }
  uiButton* MemoryButton() const { return m_memoryButton; }
  uiMessageBox* Popup() const { return m_popup; }
  uiValueListDialog* ChoiceList() const { return m_choiceList; }
  uiGestureSettingsWindow* GestureWindow() const { return m_gestureWindow; }
  uiFeedSettingsWindow* FeedWindow() const { return m_feedWindow; }
  uiSecuritySettingsWindow* SecurityWindow() const { return m_securityWindow; }
  uiMemoryManagerWindow* MemoryWindow() const { return m_memoryWindow; }
  uiMasterPasswordCheckWindow* MasterCheckWindow() const { return m_masterCheckWindow; }
  uiMasterPasswordSetupWindow* MasterSetupWindow() const { return m_masterSetupWindow; }
  uiSavedLoginListWindow* SavedLoginList() const { return m_savedLoginList; }
  int32_t UserAgentIndex() const { return m_userAgentIndex; }
  uint32_t SecurityFlags() const { return m_securityFlags; }
  const int32_t* GestureActions() const { return m_gestureActions; }
  const int32_t* FeedValues() const { return m_feedValues; }
  // The rectangle of layout id 203 + `i` (0-10) as read.
  const fwRect& LayoutRectAt(int i) const { return m_rects[i]; }

 private:
  enum Rect : int {
    kPasswordsLabel = 0, kSaveCheck, kSavedButton, kUserAgentLabel, kAgentChoice, kAgentField,
    kGestureButton, kFeedButton, kSecurityButton, kMemoryButton, kContentEnd, kRects
  };
  void ReadRects();
  void CreateControls();
  void PlaceControls();
  void LoadValues();
  void UpdateUserAgentField();
  void SetSavedPasswordsEnabled(bool on);
  // The stored user-agent text of the current orientation.
  static fwString StoredUserAgent();
  void OpenChoiceList();
  void OnTextInput(uiWindow* field, const char* text);
  // Runs the opening of a sub-window that `Create` already made; deletes
  // it and answers false when creation failed.
  template <class Window>
  bool ShowOpened(Window*& slot, Window* window, bool created, bool listen);
  void OpenGestureWindow();
  void OpenFeedWindow();
  void OpenSecurityWindow();
  void OpenMemoryWindow();
  void OpenSavedPasswords();
  void OpenMasterSetup(uint8_t mode);
  void OpenSavedLoginList();
  fwResult OnButton(uiWindow* button);
  fwResult OnKey(uint32_t key);
  fwResult OnChildDestroyed(uiWindow* child);
  void ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);
  void HidePopup();
  void RequestClose();

  uiMessageBox* m_popup = nullptr;                 // owned
  uiValueListDialog* m_choiceList = nullptr;       // owned
  uiButton* m_gestureButton = nullptr;             // owned
  uiButton* m_feedButton = nullptr;                // owned
  uiButton* m_memoryButton = nullptr;              // owned
  uiButton* m_securityButton = nullptr;            // owned
  uiHeaderBar* m_userAgentField = nullptr;         // owned
  uiChoiceBox* m_userAgentChoice = nullptr;        // owned
  int32_t m_userAgentIndex = 0;
  int32_t m_previousUserAgentIndex = 0;
  uint32_t m_securityFlags = 0;
  uint32_t m_loadedSecurityFlags = 0;
  uiButton* m_savedPasswordsButton = nullptr;      // owned
  uiStaticText* m_savePasswordsCheck = nullptr;    // owned
  uiMasterPasswordSetupWindow* m_masterSetupWindow = nullptr;  // owned
  uiSavedLoginListWindow* m_savedLoginList = nullptr;          // owned
  uiMasterPasswordCheckWindow* m_masterCheckWindow = nullptr;  // owned
  uiFeedSettingsWindow* m_feedWindow = nullptr;                // owned
  uiMemoryManagerWindow* m_memoryWindow = nullptr;             // owned
  uiSecuritySettingsWindow* m_securityWindow = nullptr;        // owned
  uiGestureSettingsWindow* m_gestureWindow = nullptr;          // owned
  int32_t m_gestureActions[kGestures] = {};
  int32_t m_loadedGestureActions[kGestures] = {};
  int32_t m_feedValues[2] = {};
  int32_t m_loadedFeedValues[2] = {};
  fwRect m_rects[kRects];
};
