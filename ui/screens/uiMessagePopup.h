// The favorites form base: a dialog with one or two one-line input fields
// (a new folder and a folder's new name: "Folder Title"; a bookmark: "Page
// Title" and "Address") and its own notices and questions in a message box
// over it. It builds and lays out the fields of its mode, paints their
// labels, shows and hides the box with a scale transition, turns the
// command bar's commands (6 close, 28 save, 49 add) into the derived form's
// checks and saves, reacts to the box's answers (the keyboard opens on the
// field to correct, Yes replaces an entry, the limit closes the form) and
// tells its owner (the parent window) the outcome with EV_FORM_OK, or
// EV_FORM_CANCEL after a new folder. The derived dialog supplies the checks
// and the page-storage writes (uiFavoriteDialog). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiHeaderBar;
class uiMessageBox;

// Form modes.
constexpr int32_t UI_FORM_NEW_FOLDER = 0;
constexpr int32_t UI_FORM_ADD_BOOKMARK = 1;
constexpr int32_t UI_FORM_EDIT_BOOKMARK = 2;
constexpr int32_t UI_FORM_EDIT_FOLDER = 3;

// The form's commands.
constexpr int32_t UI_FORM_COMMAND_CLOSE = 6;
constexpr int32_t UI_FORM_COMMAND_SAVE = 28;
constexpr int32_t UI_FORM_COMMAND_ADD = 49;

class uiMessagePopup : public uiDialog {
 public:
  static constexpr int32_t kTitleMaxChars = 256;
  static constexpr int32_t kUrlMaxChars = 2048;
  static constexpr uint32_t kLabelColour = 0x191919;
  static constexpr uint32_t kTextFolderTitle = 658;
  static constexpr uint32_t kTextPageTitle = 659;
  static constexpr uint32_t kTextAddress = 660;

  uiMessagePopup();
  ~uiMessagePopup() override;                                                 // 0
  void Destroy() override;                                                    // 1
  void OnLayoutChanged(uint32_t value) override;                             // 9
  fwResult OnPaint(const fwRect* update) override;                             // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult OnCommand(int32_t commandId) override;                             // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  // Frees the item list and makes a new empty one. 1.
  virtual int ResetItems();                                                   // 45
  // Stores the bookmark of the title and address fields, replacing one of
  // the same title or address when asked; success when bit 30 is set.
  virtual fwResult SaveBookmark(int overwriteTitle, int overwriteAddress) = 0;  // 46
  virtual fwResult SaveFolder(int flag) = 0;                                  // 47
  // 0 when the bookmark may be saved; otherwise the derived form has shown
  // its message (ShowMessage) and answers why.
  virtual int ValidateBookmark() = 0;                                         // 48
  virtual int Reserved49() = 0;                                               // 49
  // Creates the folder of the name field: 1 on success.
  virtual int CreateFolder() = 0;                                             // 50

  // After uiDialog::Create with the mode set: the fields of the mode.
  void CreateInputFields();
  void LoadLayout();
  // With `show` 1 a new box (the old one deleted) with the text grows in;
  // otherwise the box shrinks out and stays until its answer is handled.
  void ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent, int show);
  void ClearItems();

  int32_t Mode() const { return m_mode; }
  void SetMode(int32_t mode) { m_mode = mode; }
  uiHeaderBar* TitleField() const { return m_titleField; }
  uiHeaderBar* AddressField() const { return m_addressField; }
  uiHeaderBar* NameField() const { return m_nameField; }
  uiMessageBox* MessageBox() const { return m_box; }
  fwTypedList<fwString>* Items() const { return m_items; }
  const fwString& EntryAddress() const { return m_entryAddress; }
  void SetEntryAddress(const char* text) { m_entryAddress = text ? text : ""; }
  bool KeyboardOpen() const { return m_keyboardOpen != 0; }

 protected:
  // The text of a field (UTF-8, at most 2048 bytes), "" without the field.
  static fwString FieldText(uiHeaderBar* field);
  // Dispatches {id, this popup, 0} to the owner at once.
  void TellOwner(uint32_t id);
  void PostToOwner(uint32_t id, uintptr_t value);
  // Destroys the box's window (the object stays until the next box).
  void DropBox();
  bool IsBookmarkMode() const { return m_mode == UI_FORM_ADD_BOOKMARK || m_mode == UI_FORM_EDIT_BOOKMARK; }
  bool IsFolderMode() const { return m_mode == UI_FORM_NEW_FOLDER || m_mode == UI_FORM_EDIT_FOLDER; }

  fwTypedList<fwString>* m_items = nullptr;  // owned, with its strings
  uiHeaderBar* m_titleField = nullptr;      // owned
  uiHeaderBar* m_addressField = nullptr;    // owned
  uiHeaderBar* m_nameField = nullptr;       // owned
  uiMessageBox* m_box = nullptr;            // owned
  uint8_t m_editingExisting = 0;
  fwRect m_titleRect, m_addressRect, m_nameRect, m_popupRect, m_nameLabelRect, m_titleLabelRect,
      m_addressLabelRect;
  fwString m_entryAddress;
  int32_t m_mode = 0;
  uint8_t m_keyboardOpen = 0;

 private:
  uiHeaderBar* MakeField(const fwRect& rect, int32_t kind, int32_t maxChars);
};
