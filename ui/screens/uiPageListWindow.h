// The page list window of the offline favorites mode: the content of one
// favorites folder as tiles, opened by the offline favorites screen for a
// folder tile. The first tile, "<<Back", closes it again; then the folder's
// sub-folders and bookmarks in listing order. Choosing a bookmark hands it
// over to the platform with its notice; Cancel, and the end of that
// notice, end the application. The header's back button works only in
// touch mode.
//
// Owned by the offline favorites screen. UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiOfflinePickDialog.h"

class uiPageListWindow : public uiOfflinePickDialog {
 public:
  static constexpr uint32_t kTextBack = 627;
  static constexpr uint32_t kBackImage = 342;

  uiPageListWindow();
  ~uiPageListWindow() override;
  void OnLayoutChanged(uint32_t value) override;                                                // 9
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult OnCommand(int32_t commandId) override;                                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // The window in the parent over `rect` for a folder of page storage; 0
  // when the index is no folder or the dialog cannot be made.
  int Create(uiWindow* parent, const fwRect* rect, int32_t folder);
  // The back tile and the folder's items (nothing for a negative index).
  void Fill(int32_t folder);

  int32_t ShownFolder() const { return m_shownFolder; }

 protected:
  void Refill() override { Fill(m_folderIndex); }
  void AddContentTile(int32_t item) override;

 private:
  int32_t m_shownFolder = -1;
  int32_t m_folderIndex = -1;
};
