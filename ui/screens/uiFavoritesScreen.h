// The favorites screen (SCREEN_FAVORITES): the bookmark root's contents as
// a grid of tiles in the order "FavoriteBar", the other folders, "MRL
// Home", the other bookmarks. A tap on a bookmark opens it in the active
// view and closes the screen, a tap on a folder opens the favorites manager
// for it; the options panel adds favorites and folders, edits, deletes (one
// or all), sets a home page, exports to the platform; a tile's option
// button opens the same for that tile beside it; a bookmark dragged onto a
// folder moves there; a left flick goes on to the history screen. Changes
// are announced to the main frame with EV_FAVORITES_CHANGED by the rules
// of uiFavorites.h.
//
// Owned by the screen factory (slot 9); it owns the manager it opens. UI
// thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiFavoritesGridDialog.h"

struct uiScreenMaker;
class uiFavoritesManagerScreen;
class uiImageView;
struct uiScreenRequest;

class uiFavoritesScreen : public uiFavoritesGridDialog {
 public:
  // Actions (DoCommand).
  static constexpr int32_t kActionNewFolder = 74;
  static constexpr int32_t kActionDeleteAll = 80;
  static constexpr int32_t kActionCloseOptions = 81;
  static constexpr int32_t kActionOpenFolder = 82;
  static constexpr int32_t kActionClose = 83;
  // Commands of the screen beyond the shared ones.
  static constexpr int32_t kCommandNewFolder = 27;
  // At most this many folder tiles may be shown before "New Folder" greys.
  static constexpr int32_t kFolderTileLimit = 11;
  // Images of the decorations and the tiles.
  static constexpr uint32_t kDecorationImage = 376;
  static constexpr uint32_t kCornerImage = 535;

  uiFavoritesScreen();
  ~uiFavoritesScreen() override;
  void Destroy() override;                                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                                // 9
  fwResult OnKeyDown(uint32_t key) override;                                                    // 17
  fwResult OnPointerDown(int32_t x, int32_t y) override;                                         // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                                         // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                                           // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  virtual void DoCommand(int32_t code);
  virtual fwResult OnMenuCommand(int32_t menuId);
  virtual void ShowOptions(int open);
  virtual void EditFolder();
  virtual void EditBookmark();

  // The screen in the parent over `rect` showing folder 1. 1, or 0 when
  // the dialog cannot be made.
  int Create(uiWindow* parent, const fwRect* rect);
  // Fills the grid from folder 1 (the only folder this screen shows); 0
  // when the listing fails (the grid stays empty).
  int FillFolder(int32_t folder);

  uiFavoritesManagerScreen* FolderScreen() const { return m_folderScreen; }
  uiImageView* Decoration(int i) const { return i == 0 ? m_decoration : m_corner; }
  int32_t FolderTileCount() const;
  // The bookmark tiles of the grid, which Send sends.
  int32_t BookmarkTileCount() const;

  // Makes the screen for the factory's slot 9.
  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 protected:
  void Refill() override;
  void OpenCurrent() override;

 private:
  bool CurrentIsFolder() const;
  bool CurrentIsReserved() const;
  int32_t TileCountOfType(int32_t type) const;
  void ShowContext();
  void StartNewFolder();
  void StartRename();
  void OfferNameAgain();
  void OnTextInput(const char* text);
  void DeleteCurrent(bool confirmed);
  void OpenFolder();
  void Close();
  void RefillKeeping();
  uiImageView* MakeDecoration(uint32_t image, uint32_t layoutId);
  void PlaceDecoration(uiImageView* view, uint32_t layoutId);

  uiFavoritesManagerScreen* m_folderScreen = nullptr;  // owned
  uiImageView* m_decoration = nullptr;                 // owned, image 376
  uiImageView* m_corner = nullptr;                     // owned, image 535
  uint8_t m_newFolderInput = 0;
  int32_t m_pressX = 0;
  int32_t m_pressY = 0;
  uint8_t m_activateAfterFill = 1;
  int32_t m_folder = 1;
};
