// The feed form base: the full-screen form in which the user enters a news
// feed: a title field, a URL field and a folder choice, each under its label
// ("Title", "URL", "Folder"), in a scrolling dialog. The base owns the
// controls and the form's one message box, lays them out, paints the
// labels, routes the events of its controls and popups, and closes itself
// after the limit, info and updating messages, on commands 5 and 6, on the
// right soft key and on Back outside editing. A derived form supplies the
// command bar, the folder names, the folder popup and the saving
// (uiRssFeedListScreen). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiChoiceBox;
class uiHeaderBar;
class uiMessageBox;

class uiFeedFormScreen : public uiDialog {
 public:
  static constexpr int32_t kTitleMaxChars = 256;
  static constexpr int32_t kUrlMaxChars = 2048;
  // Layout rectangles: labels and fields; 297, 298, 299 and 442 lie below
  // the bottom of 296.
  static constexpr uint32_t kTitleLabelLayout = 295;
  static constexpr uint32_t kTitleFieldLayout = 296;
  static constexpr uint32_t kUrlLabelLayout = 297;
  static constexpr uint32_t kUrlFieldLayout = 298;
  static constexpr uint32_t kFolderLabelLayout = 299;
  static constexpr uint32_t kFolderChoiceLayout = 442;
  static constexpr uint32_t kScreenLayout = 93;
  static constexpr uint32_t kTitleBandLayout = 94;
  // Texts.
  static constexpr uint32_t kTextTitle = 160;
  static constexpr uint32_t kTextUrl = 161;
  static constexpr uint32_t kTextFolder = 162;
  static constexpr uint32_t kTextDefault = 164;
  static constexpr uint32_t kTextSaved = 341;

  uiFeedFormScreen();
  ~uiFeedFormScreen() override;                                                          // 0
  void Destroy() override;                                                               // 1
  void OnLayoutChanged(uint32_t value) override;                                        // 9
  fwResult OnPaint(const fwRect* update) override;                                        // 13
  fwResult OnKeyDown(uint32_t key) override;                                            // 17
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult OnCommand(int32_t commandId) override;                                        // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  // Frees the folder names and makes an empty list; a derived form refills
  // the names and the choice's options.
  virtual void ReloadFolders();                                                          // 45
  // The folder choice was clicked: opens the folder popup.
  virtual void OpenFolderList() = 0;                                                     // 46
  virtual int Reserved47() = 0;                                                          // 47
  virtual int Reserved48() = 0;                                                          // 48
  // Stores the form, replacing an entry of the same title or URL when
  // asked; success when bit 30 is set.
  virtual fwResult Save(int overwrite) = 0;                                              // 49
  // Checks and stores the form.
  virtual fwResult Submit() = 0;                                                         // 50

  // 1, or 0 without a parent or when the dialog cannot be made.
  int Create(uiWindow* parent, const char* title, uint8_t mode);
  // Replaces the message box by one with the text (none: only the old box
  // goes).
  void ShowPopup(const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);
  // Shows the text in the folder choice and selects its option (the first
  // one when no option has that text). 1.
  int SelectFolderChoice(const char* text);
  void ClearFolderNames();

  uint8_t Mode() const { return m_mode; }
  uiHeaderBar* TitleField() const { return m_titleField; }
  uiHeaderBar* UrlField() const { return m_urlField; }
  uiChoiceBox* FolderChoice() const { return m_folderChoice; }
  uiMessageBox* Popup() const { return m_popup; }
  uiWindow* FolderPopup() const { return m_folderPopup; }
  fwTypedList<fwString>* FolderNames() const { return m_folderNames; }
  // The choice box's shown text.
  fwString FolderChoiceText() const;

 protected:
  void LoadLayout();
  void CreateControls();
  void DeleteFolderPopup();
  // Dispatches {id, this screen, value} to the parent at once or posts it.
  void TellParent(uint32_t id, uintptr_t value, bool post);
  bool AnyFieldEditing() const;

  uint8_t m_mode = 0;
  uiHeaderBar* m_titleField = nullptr;     // owned
  uiHeaderBar* m_urlField = nullptr;       // owned
  uiMessageBox* m_popup = nullptr;         // owned
  uiWindow* m_folderPopup = nullptr;       // owned
  uiChoiceBox* m_folderChoice = nullptr;   // owned
  fwTypedList<fwString>* m_folderNames = nullptr;  // owned, with its strings
  fwRect m_titleLabelRect, m_urlLabelRect, m_folderLabelRect, m_titleFieldRect, m_urlFieldRect,
      m_folderChoiceRect, m_windowRect;
};
