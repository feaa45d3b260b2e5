// The folder bookmark chooser: one favorites folder as a grid of tiles
// behind a first tile "<<Back". The user ticks one bookmark and presses
// Set: the window answers UIEV_CHECK_TOGGLED {its parent, the URL} and
// closes. "<<Back", Cancel and Back close it without an answer. Sub-folders
// are shown but not entered. The window owns its grid; the pick dialog that
// opened it owns the window. UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiBookmarkPickBase.h"

class uiBookmarkChooserWindow : public uiBookmarkPickBase {
 public:
  uiBookmarkChooserWindow();
  ~uiBookmarkChooserWindow() override;                                           // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnKeyDown(uint32_t key) override;                                    // 17
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // Nonzero with the window and the folder's tiles; 0 when the item is not
  // a folder or the window cannot be made.
  int Create(uiWindow* parent, const fwRect* rect, int32_t folder);
  // Refills the grid: 1, or 0 for a negative folder or when the bookmark
  // query cannot run (the back tile stays).
  int Fill(int32_t folder);

  int32_t Folder() const { return m_folder; }

 private:
  int32_t m_folder = -1;
};
