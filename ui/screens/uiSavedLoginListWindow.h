// The window "View Saved Passwords": every saved login of page storage
// (folder 4) as a row of a part list ("[Excepted Site] " before the title
// of a site the user never saves), in page-storage order. Key style (the
// main frame's key-mode flag set): Option, OK and Close on the command bar,
// a current row, and an option menu with "Delete" and "Delete All". Touch
// style: "Delete All" and "Cancel", and a delete button on every row. A
// row opens the details window (uiSavedLoginDetailsWindow), whose save
// refills the list; deleting asks first ("Delete?", "Delete All?"). A
// failed deletion shows "Can't delete this Item". The window closes itself
// on Close, Cancel and Back. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiDialog.h"

class uiItemListPanel;
class uiMessageBox;
class uiPartListView;
class uiSavedLoginDetailsWindow;

class uiSavedLoginListWindow : public uiDialog {
 public:
  static constexpr int32_t kCommandOk = 1;
  static constexpr int32_t kCommandOpen = 2;
  static constexpr int32_t kCommandOption = 10;
  static constexpr int32_t kCommandDelete = 32;
  static constexpr int32_t kCommandDeleteAll = 33;
  static constexpr int32_t kCommandBarDeleteAll = 39;
  static constexpr uint32_t kOptionMenuLayout = 151;
  static constexpr int32_t kFirstStoredIndex = 6;

  uiSavedLoginListWindow() = default;
  ~uiSavedLoginListWindow() override;                                                       // 0
  void Destroy() override;                                                                   // 1
  void OnLayoutChanged(uint32_t value) override;                                            // 9
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                                // 41
  fwResult OnCommand(int32_t commandId) override;                                            // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  // 32 deletes the current row's login, 33 asks "Delete All?"; false for
  // other ids.
  virtual bool DoCommand(int32_t id);                                                        // 45

  // 1, or 0 without a parent or when the dialog window is not made.
  int Create(uiWindow* parent, const fwRect* rect);
  void FillList();
  // Opens the details of the current row (index 6 and up): 1, else 0.
  int OpenDetails();
  // Deletes the current row's saved login and refills the list: 1, else 0.
  int DeleteSelected();
  void ShowOptionMenu();
  void CloseOptionMenu();

  uiPartListView* List() const { return m_list; }
  uiMessageBox* Popup() const { return m_popup; }
  uiSavedLoginDetailsWindow* Details() const { return m_details; }
  uiItemListPanel* OptionMenu() const { return m_optionMenu; }

 private:
  void CreateList();
  fwRect ListRect();
  void ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answer);
  void SelectCurrentRow();
  int32_t RowCount() const;

  uiPartListView* m_list = nullptr;               // owned
  uiMessageBox* m_popup = nullptr;                // owned
  uiSavedLoginDetailsWindow* m_details = nullptr;  // owned
  uiItemListPanel* m_optionMenu = nullptr;        // owned
};
