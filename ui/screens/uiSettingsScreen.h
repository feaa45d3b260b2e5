// The "Setting" screen: one scrolling form of the general browser settings
// (the home page as a choice and a URL field, the search engine, the font
// size, eight on/off rows of which six are shown, and the buttons of the
// advanced settings window and of the restore-defaults dialog), with the soft keys
// "Save" and "Close". The controls hold a working copy: nothing reaches the
// UI settings before Save, except the restore-defaults dialog's answer,
// which writes the defaults of the chosen groups at once and reloads the
// controls. Close with changes asks "Save Changes?". The screen owns every
// control and every dialog it opens (message box, choice list, favorites
// pick dialog, restore-defaults dialog, advanced settings window), one of a kind at a time; the
// screen factory owns the screen. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

struct uiScreenMaker;
class uiBookmarkPickDialog;
class uiBrowserSettingsWindow;
class uiBrowser;
class uiButton;
class uiChoiceBox;
class uiHeaderBar;
class uiListDialog;
class uiMessageBox;
class uiSettingsOptionDialog;
class uiStaticText;
struct uiScreenRequest;

class uiSettingsScreen : public uiDialog {
 public:
  // The on/off rows, in form order.
  enum CheckRow : int {
    kLoadImage = 0,
    kJavaScript,
    kHandheldMedia,
    kXmlStylesheet,
    kFlash,
    kTextWrapping,
    kAutoFit,
    kBlockPopups,
    kCheckRows
  };
  // The home-page choice's options.
  enum HomeChoice : int32_t { kMrlHome = 0, kLastPage, kUseCurrent, kUseFavorites, kAssignNew };
  // Groups of the restore-defaults dialog.
  static constexpr uint32_t kGroupHomePage = 0x01;
  static constexpr uint32_t kGroupDisplayMode = 0x02;
  static constexpr uint32_t kGroupGestures = 0x04;
  static constexpr uint32_t kGroupFeeds = 0x08;
  static constexpr uint32_t kGroupSecurity = 0x10;
  static constexpr uint32_t kGroupOthers = 0x20;
  static constexpr uint32_t kAllGroups = 0x3f;
  // Commands of the soft keys.
  static constexpr int32_t kCommandSave = 28;
  // Layout rectangles.
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutChoiceList = 215;
  static constexpr int kRects = 18;  // four labels, fourteen rows
  static constexpr int32_t kFontHeight = 28;
  static constexpr uint32_t kSlideMs = 300;
  static constexpr uint32_t kSavedNoticeMs = 300;
  static constexpr size_t kUrlMax = 2048;
  // UI texts.
  static constexpr uint32_t kTextTitle = 79;
  static constexpr uint32_t kTextSaved = 341;
  static constexpr uint32_t kTextFailedToSave = 343;
  static constexpr uint32_t kTextBlank = 509;
  static constexpr uint32_t kTextHomepageUrl = 510;
  static constexpr uint32_t kTextSaveChanges = 597;

  uiSettingsScreen();
  ~uiSettingsScreen() override;                                                  // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;
  // 1 with the window, its controls and the stored values loaded; 0
  // without a parent or when the window cannot be made. Without a
  // rectangle the screen covers the whole screen.
  int Create(uiWindow* parent, const fwRect* rect);

  // An option index (0-4) or a percentage (40, 80, 100, 130, 160) as the
  // percentage the font choice stands for; anything else is 100 ("Normal").
  static int32_t FontPercent(int32_t value);
  static int32_t FontOption(int32_t value);

  // Whether a control differs from what is stored (in the order the stored
  // values are compared).
  bool HasChanges();
  // Writes every value of the form (see the .cpp for the order).
  // False when the settings file could not be written.
  bool SaveValues();
  // Reads the stored values of the groups of `mask` into the controls
  // (0x01 the home page, 0x20 the rest).
  void LoadValues(uint32_t mask);
  // Writes the defaults of the groups of `mask`, then reloads the controls.
  void RestoreDefaults(uint32_t mask);

  uiChoiceBox* HomeChoiceBox() const { return m_homeChoice; }
  uiHeaderBar* UrlField() const { return m_urlField; }
  uiChoiceBox* SearchChoice() const { return m_searchChoice; }
  uiChoiceBox* FontChoice() const { return m_fontChoice; }
  uiStaticText* Row(int row) const { return row >= 0 && row < kCheckRows ? m_rows[row] : nullptr; }
  uiButton* AdvancedButton() const { return m_advancedButton; }
  uiButton* RestoreButton() const { return m_restoreButton; }
  uiMessageBox* Popup() const { return m_popup; }
  uiListDialog* ChoiceList() const { return m_choiceList; }
  uiBookmarkPickDialog* PickDialog() const { return m_pickDialog; }
  uiSettingsOptionDialog* RestoreDialog() const { return m_restoreDialog; }
  uiBrowserSettingsWindow* AdvancedWindow() const { return m_advancedWindow; }
  int32_t StartWith() const { return m_startWith; }
  int32_t PreviousChoice() const { return m_previousChoice; }
  // The rectangle of a form row (0-13) or label (kRects-4 .. kRects-1 are
  // not used; labels are 0-3 of LabelRect) in the panel's content.
  const fwRect& RowRect(int row) const { return m_rowRects[row]; }
  const fwRect& LabelRect(int label) const { return m_labelRects[label]; }

 private:
  static constexpr int kFormRows = 14;
  static int Make(const uiScreenRequest* request, uiWindow** out);

  bool ReplacePanel();
  void ReadRects();
  void CreateControls();
  void PlaceControls();
  // The control of form row `row` (0-13), or null.
  uiWindow* FormControl(int row) const;

  // The home-page rule after a load, a choice or a text entry.
  void ApplyHomePageChoice();
  void SelectFont(int32_t value);
  void OpenChoiceList(uiChoiceBox* choice);
  void OnChoiceListAnswer(const char* text);
  void OnPickAnswer(const char* url);
  void OnTextInput(uiWindow* field, const char* text);
  // A window of the kind in `slot` over the screen (the one there before
  // deleted), slid in with the command bar; nothing when it is not made.
  template <class Window>
  void OpenOver(Window*& slot);
  void OpenPickDialog();
  void OpenRestoreDialog();
  void OpenAdvancedWindow();
  void ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);
  void HidePopup();
  void SaveAndNotify();
  void Close();
  fwResult OnKey(uint32_t id, uint32_t key, uintptr_t param2);
  fwResult OnChildDestroyed(uiWindow* child);
  // The URL field's text (at most kUrlMax bytes).
  fwString UrlText();
  // Every open view drops its pages' own layout modes and takes the
  // settings again.
  static void ReapplyViews();
  // The stored home page, "" for a missing one.
  static fwString StoredHomeUrl();

  uiChoiceBox* m_homeChoice = nullptr;      // owned
  uiHeaderBar* m_urlField = nullptr;        // owned
  uiChoiceBox* m_searchChoice = nullptr;    // owned
  uiChoiceBox* m_fontChoice = nullptr;      // owned
  uiStaticText* m_rows[kCheckRows] = {};    // owned
  uiButton* m_advancedButton = nullptr;     // owned
  uiButton* m_restoreButton = nullptr;      // owned
  uiMessageBox* m_popup = nullptr;          // owned
  uiListDialog* m_choiceList = nullptr;     // owned
  uiChoiceBox* m_listChoice = nullptr;      // the choice the list stands for
  uiBookmarkPickDialog* m_pickDialog = nullptr;        // owned
  uiSettingsOptionDialog* m_restoreDialog = nullptr;   // owned
  uiBrowserSettingsWindow* m_advancedWindow = nullptr; // owned
  fwRect m_labelRects[4];
  fwRect m_rowRects[kFormRows];
  int32_t m_loadedSearch = 0;
  int32_t m_loadedFontPercent = 100;
  int32_t m_startWith = 0;
  int32_t m_previousChoice = 0;
  uint8_t m_pickFlag = 0;
  uint32_t m_reloadMask = kAllGroups;
  uint8_t m_creating = 1;
};
