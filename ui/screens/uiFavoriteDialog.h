// The favorite dialog: the form in which the user adds a bookmark, edits a
// bookmark, creates a folder or gives a folder a new title (the modes of
// uiMessagePopup). It brings the favorites rules (uiFavorites.h) to its
// base: the checks with their messages, the replacing save of a bookmark,
// the folder names and the folder writes. The opener sets the mode, calls
// Open, fills the fields, sets the folder when it is not the bookmark root
// and shows it; it learns the outcome from EV_FORM_OK (bookmark saved,
// folder retitled) or EV_FORM_CANCEL (folder created) and deletes the
// dialog once its windows are gone (UIEV_CHILD_DESTROYED). UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiMessagePopup.h"

class uiFavoriteDialog : public uiMessagePopup {
 public:
  static constexpr uint32_t kHeaderIcon = 90;
  static constexpr uint32_t kTextSave = 17;
  static constexpr uint32_t kTextAdd = 589;
  static constexpr uint32_t kTextClose = 5;
  static constexpr uint32_t kTextNewFolder = 499;
  static constexpr uint32_t kTextAddFavorite = 498;
  static constexpr uint32_t kTextEditFavorite = 496;
  static constexpr uint32_t kTextEditFolder = 497;

  uiFavoriteDialog();
  ~uiFavoriteDialog() override;
  void OnLayoutChanged(uint32_t value) override;                              // 9
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                  // 41
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  // ListFolderNames: text 508 "No Folder" and the title of every folder of
  // the favorites. 1, or 3 when the listing fails.
  int ResetItems() override;                                                   // 45
  fwResult SaveBookmark(int overwriteTitle, int overwriteAddress) override;    // 46
  // SaveFolderName: the edited folder takes the name of the name field.
  fwResult SaveFolder(int flag) override;                                      // 47
  // 0 save, 1 an empty field, 2 full, 3 the title in use, 4 the URL in use.
  int ValidateBookmark() override;                                             // 48
  int Reserved49() override { return 1; }                                      // 49
  int CreateFolder() override;                                                 // 50

  // The dialog over layout rectangle 93 in the parent for `item` (-1 none)
  // with the title; 1, or 0 when it cannot be made.
  int Open(uiWindow* parent, int32_t item, const char* title);
  // 1 when the name of the name field may be a folder's; else its notice
  // is shown.
  int CheckFolderName(const char* name);

  int32_t SavedIndex() const { return m_savedIndex; }
  int32_t ItemIndex() const { return m_itemIndex; }
  int32_t Folder() const { return m_folder; }
  void SetFolder(int32_t folder) { m_folder = folder; }

 private:
  void ShowText(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent);

  int32_t m_savedIndex = -1;
  int32_t m_itemIndex = -1;
  uint8_t m_flags[2] = {0, 0};
  int32_t m_folder = 1;
};
