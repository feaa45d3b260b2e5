// The "Use Favorites" dialog of the settings screen: a grid of the top
// level of the favorites (its folders and the carrier's "MRL Home" in child
// order, then its bookmarks and feeds). The user ticks one bookmark and
// presses Set: the dialog answers UIEV_CHECK_TOGGLED {the dialog, the URL}
// and closes; Cancel answers with a null URL. Opening a folder shows it in
// the folder bookmark chooser, whose answer is passed on the same way. The
// dialog owns its grid and the chooser it opened last. UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiBookmarkPickBase.h"

class uiBookmarkChooserWindow;

class uiBookmarkPickDialog : public uiBookmarkPickBase {
 public:
  static constexpr int32_t kOpenFolder = 82;
  static constexpr uint32_t kTextTitle = 448;
  static constexpr int32_t kTopLevel = 1;

  uiBookmarkPickDialog();
  ~uiBookmarkPickDialog() override;                                              // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnPaint(const fwRect* update) override;                                // 13
  fwResult OnKeyDown(uint32_t key) override;                                    // 17
  fwResult OnPointerDown(int32_t x, int32_t y) override;                         // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                         // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                           // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  // Shows the current folder tile in the chooser (code 82 only).
  virtual void OpenFolder(int32_t code);

  // 1 with the window and the filled grid; 0 when the window cannot be
  // made.
  int Create(uiWindow* parent, const fwRect* rect);
  // Refills the grid with the folder's tiles: 1, or 0 when the bookmark
  // query cannot run (the top level's folders and home tile stay).
  int Reload(int32_t folder);
  // Whether the current tile is a folder (in *folder); 0 without one.
  int IsCurrentFolder(uint8_t* folder) const;

  uiBookmarkChooserWindow* Chooser() const { return m_chooser; }

 private:
  uiBookmarkChooserWindow* m_chooser = nullptr;  // owned
  uint8_t m_ownsCommandBar = 1;
};
