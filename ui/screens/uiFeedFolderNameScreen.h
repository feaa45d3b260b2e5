// The feed folder name form: names a new feed folder ("New Folder") or
// renames one ("Edit Folder"). Feed folders lie directly under the feed root
// (PAGE_RSSFEED_INDEX); a name is checked against the reserved names
// ("History", "Scrap", "Favorites", "RSS" in the current language), the
// other folders (letter case ignored) and the limit of 10 folders before the
// page storage is written. After a save the form tells its parent with
// EV_FORM_OK {the form, 0} and closes; a rename that the check did in place
// closes it at once. Opened and deleted by the feed channel list. UI thread
// only.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "ui/screens/uiListScreenBase.h"

// Answers of Validate.
enum uiFolderNameCheck : int {
  UI_FOLDERNAME_VALID = 0,
  UI_FOLDERNAME_EMPTY = 1,
  UI_FOLDERNAME_LIMIT = 2,
  UI_FOLDERNAME_IN_USE = 3,
  UI_FOLDERNAME_NOT_SAVED = 4,
  UI_FOLDERNAME_RENAMED = 5,
  UI_FOLDERNAME_RESERVED = 6,
};

class uiFeedFolderNameScreen : public uiListScreenBase {
 public:
  static constexpr int32_t kMaxFolders = 10;
  // Folder children looked at in all while a default name is sought.
  static constexpr int32_t kDefaultNameScan = 202;
  static constexpr uint32_t kHeaderImage = 597;
  static constexpr int32_t kCommandSave = 28;
  static constexpr uint32_t kTextEditFolder = 168;
  static constexpr uint32_t kTextFolderAdded = 378;
  static constexpr uint32_t kTextFolderLimit = 379;
  static constexpr uint32_t kTextTitleEmpty = 352;
  static constexpr uint32_t kTextReserved = 542;
  static constexpr uint32_t kTextInUse = 543;
  static constexpr uint32_t kTextFailedToSave = 343;

  uiFeedFolderNameScreen();
  ~uiFeedFolderNameScreen() override;
  void Destroy() override;
  fwResult OnKeyDown(uint32_t key) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;
  fwResult Save(int overwrite) override;
  fwResult Submit() override;
  fwString MakeDefaultName() override;
  int Validate();
  // Switches the form into new-folder mode.
  void Reset();

  // 1, or 0 when the form cannot be made.
  int Create(uiWindow* parent, int32_t folder);

  int32_t ResultIndex() const { return m_resultIndex; }
  int32_t FolderIndex() const { return m_folderIndex; }
  bool NewFolderMode() const { return m_newFolderMode != 0; }

 private:
  // The trimmed name.
  fwString Name() const;
  // Runs the check and the save of "Save".
  void Finish();

  int32_t m_resultIndex = -1;
  int32_t m_folderIndex = -1;
  uint8_t m_newFolderMode = 0;
};
