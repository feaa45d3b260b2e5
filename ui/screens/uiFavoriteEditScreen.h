// The add-favorite screen: what the screen factory opens for "Add
// Favorite". It adds the page of the active browser view to the favorites:
// the page title in an editable field, the folder ("No Folder" for the
// bookmark root, or one of the folders under it, "FavoriteBar" included),
// a new folder named on the on-screen keyboard, and Add or Cancel. The URL
// is always the active view's. It applies the favorites rules
// (uiFavorites.h): the checks with their messages, the replacement of a
// bookmark of the same title or URL, the limit, and the folder names. A
// saved bookmark takes a snapshot of the view as its thumbnail.
//
// Owned by the screen factory (slot 10), which drops it when its window
// goes. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiBookmarkForm.h"

struct uiScreenRequest;
struct uiScreenMaker;
class uiMainFrame;

class uiFavoriteEditScreen : public uiBookmarkForm {
 public:
  // Frame style: absolute placement over the page, transparent.
  static constexpr uint32_t kStyle = 33;
  static constexpr uint32_t kKeyboardMode = 0x111;
  static constexpr uint32_t kKeyboardMax = 256;

  uiFavoriteEditScreen();
  ~uiFavoriteEditScreen() override;
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Answers UI_HANDLED_SUCCESS when saved, UI_HANDLED when not.
  fwResult Save(int overwrite) override;                                           // 41
  // 0 save, 1 an empty field, 2 full, 3 the title or the URL in use.
  int Validate() override;                                                         // 42
  // "No Folder" and every folder of the favorites, in listing order.
  void FillFolderChoice() override;                                                // 43
  void OpenFolderPopup() override;                                                 // 45
  void NewFolder(int reusePending) override;                                       // 46
  fwResult HandleEvent(const uiEvent& event) override;  // 47

  // The frame over layout rectangle 111 in the parent (the main frame) and
  // its controls; `item` is not used (the screen only adds). 1, or 0 when
  // the frame cannot be made.
  int Create(uiWindow* parent, int32_t item);
  void Destroy() override;
  // The command of the left soft key, which starts a new folder.
  static constexpr int32_t kCommandNewFolder = 27;
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;
  static int Make(const uiScreenRequest* request, uiWindow** out);

  // The target folder of the choice: the bookmark root for "No Folder",
  // else the folder of the bookmark root with that title; -1 when none.
  int32_t TargetFolder() const;
  int32_t SavedIndex() const { return m_savedIndex; }
  bool NewFolderInput() const { return m_newFolderInput != 0; }
  const fwString& PendingText() const { return m_pendingText; }

 protected:
  void OnButton(uiWindow* button) override;

 private:
  void GiveBackCommandBar();
  // Title (the field's, trimmed) and URL (the active view's, trimmed).
  fwString EnteredTitle() const;
  static fwString PageUrl();
  // Makes the choice show the entry of that text (the first when none).
  void SelectFolder(const char* text);
  void OnTextInput(const char* text);
  // Ends the screen: back to browser-view mode with the factory dropping
  // the screen once its window has gone.
  void Close();
  // A favorite that could not be written: "Failed to Save!", and the
  // screen closes when it is answered.
  void FailSave();

  int32_t m_savedIndex = -1;
  int32_t m_editedIndex = -1;
  uint8_t m_newFolderInput = 0;
  uint8_t m_pendingValid = 0;
  fwString m_pendingText;
  uiWindow* m_mainFrame = nullptr;  // not owned
};
