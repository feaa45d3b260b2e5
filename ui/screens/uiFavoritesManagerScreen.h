// The favorites manager: one favorites folder as a grid of tiles, opened by
// the favorites screen for a folder tile. The first tile, "<<Back", closes
// it again and takes bookmarks dropped on it back to the bookmark root;
// then the folder's sub-folders and bookmarks in page-storage order. A tap
// on a bookmark opens it in the active view (the favorites screen hears
// EV_LIST_ITEM_OPEN first and closes); its corner button opens the context
// menu (edit, home page, export, delete); "Options" adds a favorite to the
// folder (and in key mode offers the rest); a bookmark dragged onto a
// folder tile moves there. Every change is announced to the main frame
// with EV_FAVORITES_CHANGED, and a move to the screen's listeners with
// EV_LIST_SELECTION_CHANGED.
//
// Owned by the favorites screen that opened it. UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiFavoritesGridDialog.h"

class uiFavoritesManagerScreen : public uiFavoritesGridDialog {
 public:
  static constexpr uint32_t kTextBack = 627;
  static constexpr uint32_t kBackImage = 342;

  uiFavoritesManagerScreen();
  ~uiFavoritesManagerScreen() override;
  void OnLayoutChanged(uint32_t value) override;                                                // 9
  fwResult OnKeyDown(uint32_t key) override;                                                    // 17
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  virtual fwResult OnMenuCommand(int32_t command);                                               // 45
  virtual fwResult OnShortcut(int32_t code);                                                     // 46
  // The favorite dialog for the current bookmark; 1 when it opened.
  virtual int EditCurrent();                                                                     // 47

  // The screen in the parent over `rect` for a folder of page storage; 0
  // when the index is no folder or the dialog cannot be made.
  int Create(uiWindow* parent, const fwRect* rect, int32_t folder);
  // The "<<Back" tile and the folder's items; 0 when the listing fails
  // (only "<<Back" is left).
  int Populate(int32_t folder);

  int32_t CurrentFolder() const { return m_currentFolder; }

 protected:
  void Refill() override;
  void OpenCurrent() override;

 private:
  // The current tile's item when it is a bookmark, else -1.
  int32_t SelectedBookmark() const;
  void ShowOptionsMenu();
  void ShowContextMenu();
  // Deletes the current bookmark after the question; true when deleted.
  bool DeleteCurrent();
  void EditTitle();
  void OnTextInput(const char* text);
  // A move with the selection event to the listeners after it.
  void MoveAndAnnounce(int32_t item, int32_t target, bool overwrite);

  int32_t m_currentFolder = -1;
  int32_t m_createdFolder = -1;
};
