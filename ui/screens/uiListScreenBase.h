// The folder name form base: a dialog with one text field under the label
// "New Folder" in which the user names a folder. The base owns the field and
// the form's one message box, lays them out, paints the label, and closes
// itself after the limit and info messages and on commands 5 and 6; a
// derived form fills the field, checks and stores the name and fills the
// command bar (uiFeedFolderNameScreen). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiHeaderBar;
class uiMessageBox;

class uiListScreenBase : public uiDialog {
 public:
  static constexpr int32_t kNameMaxChars = 245;
  static constexpr uint32_t kLabelLayout = 295;
  static constexpr uint32_t kFieldLayout = 296;
  static constexpr uint32_t kScreenLayout = 93;
  static constexpr uint32_t kTitleBandLayout = 94;
  static constexpr uint32_t kTextNewFolder = 479;
  static constexpr uint32_t kTextSaved = 341;
  static constexpr int32_t kLabelInset = 5;

  uiListScreenBase();
  ~uiListScreenBase() override;                                                          // 0
  void Destroy() override;                                                               // 1
  void OnLayoutChanged(uint32_t value) override;                                        // 9
  fwResult OnPaint(const fwRect* update) override;                                        // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult OnCommand(int32_t commandId) override;                                        // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  // Stores the name, replacing one of the same title when asked; success
  // when bit 30 is set.
  virtual fwResult Save(int overwrite) = 0;                                              // 45
  // Checks and stores the name.
  virtual fwResult Submit() = 0;                                                         // 46
  // The default name of a new folder.
  virtual fwString MakeDefaultName() = 0;                                                // 47

  // 1, or 0 without a parent or when the dialog cannot be made.
  int Create(uiWindow* parent, const char* title, uint8_t mode);
  // With a text: replaces the message box by one with it; without: nothing.
  void ShowPopup(const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);

  uint8_t Mode() const { return m_mode; }
  uiHeaderBar* NameField() const { return m_nameField; }
  uiMessageBox* Popup() const { return m_popup; }
  // The field's text.
  fwString NameText() const;

 protected:
  void LoadLayout();

  uint8_t m_mode = 0;
  uiHeaderBar* m_nameField = nullptr;  // owned
  uiMessageBox* m_popup = nullptr;     // owned
  fwRect m_labelRect;
  fwRect m_fieldRect;
};
