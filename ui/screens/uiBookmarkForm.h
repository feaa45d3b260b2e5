// The form base of the add-favorite screen: a frame laid over the browser
// view that dims the page (a translucent fill), draws its box, owns the
// controls (the title field, the folder choice, the Add and Cancel
// buttons), the one message box it shows at a time, the folder popup and
// the folder names in the order of the choice, and routes the clicks of its
// controls. What the buttons and the answers do is the derived screen's:
// saving, checking, the folder list and new folders.
//
// Owned by the screen factory (through the derived screen). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiFrame.h"

class uiButton;
class uiChoiceBox;
class uiFolderSelectPopup;
class uiHeaderBar;
class uiMessageBox;

class uiBookmarkForm : public uiFrame {
 public:
  // Layout rectangles and metrics of the form.
  static constexpr uint32_t kLayoutScreen = 111;
  static constexpr uint32_t kLayoutForm = 95;
  static constexpr uint32_t kLayoutTitleField = 100;
  static constexpr uint32_t kLayoutFolderChoice = 104;
  static constexpr uint32_t kLayoutAdd = 112;
  static constexpr uint32_t kLayoutCancel = 113;
  static constexpr uint32_t kLayoutBox = 116;
  static constexpr uint32_t kLayoutShade = 117;
  static constexpr uint32_t kLayoutBoxTop = 118;
  static constexpr uint32_t kLayoutStar = 119;
  // The side margin of the title field's text.
  static constexpr uint32_t kMetricFieldMargin = 22;
  // The shade over the page (alpha 0x55) and the images of the box.
  static constexpr uint32_t kShade = 0x55888888;
  static constexpr uint32_t kImageBox = 334;
  static constexpr uint32_t kImageBoxTop = 333;
  static constexpr uint32_t kImageStar = 59;

  uiBookmarkForm();
  ~uiBookmarkForm() override;                                                      // 0
  void Destroy() override;                                                         // 1
  void OnLayoutChanged(uint32_t value) override;                                  // 9
  fwResult OnPaint(const fwRect* update) override;                                  // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29

  virtual fwResult Save(int overwrite) = 0;                                       // 41
  // 0 when the entry may be saved; else its message is shown.
  virtual int Validate() = 0;                                                      // 42
  virtual void FillFolderChoice();                                                 // 43
  virtual int Reserved44() { return 1; }                                           // 44
  virtual void OpenFolderPopup() = 0;                                              // 45
  virtual void NewFolder(int reusePending) = 0;                                    // 46
  virtual fwResult HandleEvent(const uiEvent& event);  // 47

  // The controls over their layout rectangles in the client panel, then
  // the folder choice filled.
  void BuildControls();
  // Replaces the message box by a new one over the client panel that grows
  // in (50 to 100 %) with the default time-out; the form listens to it.
  void ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent);
  void CloseMessage();

  uiHeaderBar* TitleField() const { return m_titleField; }
  uiChoiceBox* FolderChoice() const { return m_folderChoice; }
  uiButton* AddButton() const { return m_addButton; }
  uiButton* CancelButton() const { return m_cancelButton; }
  uiMessageBox* MessageBox() const { return m_box; }
  uiFolderSelectPopup* FolderPopup() const { return m_folderPopup; }
  // The form's rectangle in the layout (read with the controls' and again
  // on every layout change).
  const fwRect& FormRect() const { return m_formRect; }
  // The folder names in the order of the choice (the first is "No Folder").
  fwTypedList<fwString>* FolderNames() { return &m_folderNames; }

 protected:
  // Add, Cancel and the folder choice.
  virtual void OnButton(uiWindow* button) = 0;
  void ClearFolderNames();
  void AddFolderName(const char* name);
  // Ends the folder popup (after the event being handled).
  void CloseFolderPopup();
  void PlaceControls();

  fwTypedList<fwString> m_folderNames;  // owned texts
  uiHeaderBar* m_titleField = nullptr;  // owned
  uiButton* m_addButton = nullptr;      // owned
  uiButton* m_cancelButton = nullptr;   // owned
  uiMessageBox* m_box = nullptr;        // owned
  uiChoiceBox* m_folderChoice = nullptr;  // owned
  uiFolderSelectPopup* m_folderPopup = nullptr;  // owned
  uint8_t m_editing = 0;  // the screen only adds
  fwRect m_formRect;
};
