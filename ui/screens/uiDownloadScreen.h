// The download folder screen (SCREEN_DOWNLOADS): a full-screen dialog that
// browses the folder tree under "download". In open mode the user picks a
// file; in save mode the user picks a folder, types a file name and can make
// new folders. The chosen path ("download\<folder>\<name>") or a cancel is
// reported to the requester (the main frame, which the screen factory sets,
// with EV_DOWNLOAD_SCREEN_RESULT) or, without one, to the screen itself as
// EV_DOWNLOAD_DONE. Built of a path field, a name field and a part list
// view with one uiDownloadRow per entry: folders first, then files, each
// by their lower-cased names.
//
// Owned by the screen factory (slot 22). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

struct uiScreenMaker;
class uiHeaderBar;
class uiMessageBox;
class uiPartListView;
struct uiScreenRequest;

// Modes.
constexpr int32_t UI_DLSCREEN_OPEN = 1;
constexpr int32_t UI_DLSCREEN_SAVE = 2;

class uiDownloadScreen : public uiDialog {
 public:
  // One listed entry.
  struct Entry {
    uint32_t kind;  // 2 a folder
    char name[256];
  };
  static constexpr uint32_t kFolderKind = 2;
  // Names longer than this are refused for a new folder.
  static constexpr size_t kMaxFolderName = 245;
  // From this entry on the screen tells that it is busy.
  static constexpr uint32_t kBusyFromEntry = 52;
  // Fields hold at most this many characters.
  static constexpr int32_t kFieldMax = 260;

  uiDownloadScreen();
  ~uiDownloadScreen() override;
  void Destroy() override;
  void OnLayoutChanged(uint32_t value) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;

  // The screen in open mode (1), or 0 without a parent.
  int Create(uiWindow* parent, const fwRect* rect, int32_t mode);
  void SetRequester(uiWindow* requester, uint32_t resultEvent) {
    m_requester = requester;
    m_resultEvent = resultEvent;
  }

  // Lists the current folder again.
  void ListFolder();
  // The path of the current folder, each folder followed by "/".
  fwString FolderText() const;

  int32_t Mode() const { return m_mode; }
  uint32_t EntryCount() const { return m_entries.GetCount(); }
  const Entry* EntryAt(uint32_t index) const;
  const char* ChosenPath() const { return m_chosen.GetString(); }
  uint32_t FolderDepth() const { return m_folders.GetCount(); }
  bool HasFolder() const { return m_hasFolder != 0; }
  uiPartListView* List() const { return m_list; }
  uiHeaderBar* PathField() const { return m_pathField; }
  uiHeaderBar* NameField() const { return m_nameField; }
  uiMessageBox* Popup() const { return m_popup; }
  // How many times the busy notice was shown by the last listing.
  uint32_t BusyNotices() const { return m_busyNotices; }

  // Makes the screen for the factory's slot 22.
  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;
  // The row icon kind of a file name (folders are 7).
  static int32_t KindOfName(const char* name);

 private:
  void BuildControls();
  void FreeEntries();
  void ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);
  void RebuildCommandBar();
  void Report(const char* path);
  void OpenEntry(int32_t index);
  void MakeFolder(const char* name);
  void AskForName(bool newFolder);
  void SaveHere();

  int32_t m_mode = UI_DLSCREEN_OPEN;
  fwTypedList<fwString> m_folders;
  fwTypedList<Entry> m_entries;
  uint8_t m_hasFolder = 1;
  uint8_t m_newFolderMode = 0;
  fwString m_chosen;
  uiWindow* m_requester = nullptr;
  uint32_t m_resultEvent = 0;
  uiHeaderBar* m_pathField = nullptr;
  uiHeaderBar* m_nameField = nullptr;
  uiPartListView* m_list = nullptr;
  uiMessageBox* m_popup = nullptr;
  uint32_t m_busyNotices = 0;
};
