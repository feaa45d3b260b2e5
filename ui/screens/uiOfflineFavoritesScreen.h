// The offline favorites screen: the whole user interface of the offline
// favorites mode (the start text "offline:favorite", in which the main
// frame opens no browser window). It shows the favorites as tiles: the
// folders of the bookmark root in child order ("FavoriteBar" wherever it
// stands), the carrier home bookmarks ("MRL Home"), then the other
// bookmarks in listing order. Choosing a bookmark hands it over to the
// platform's media store with its notice, and the application ends when
// that notice goes; a folder tile opens the folder's page list window over
// the screen; Cancel, the right soft key and Delete end the application.
//
// Owned by the screen factory (slot 12). UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiOfflinePickDialog.h"

struct uiScreenRequest;
struct uiScreenMaker;
class uiPageListWindow;

class uiOfflineFavoritesScreen : public uiOfflinePickDialog {
 public:
  static constexpr uint32_t kTextTitle = 447;
  // DoCommand's code that opens the current folder.
  static constexpr int32_t kOpenFolder = 82;

  uiOfflineFavoritesScreen();
  ~uiOfflineFavoritesScreen() override;
  void Destroy() override;                                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                                // 9
  fwResult OnKeyDown(uint32_t key) override;                                                    // 17
  fwResult OnPointerDown(int32_t x, int32_t y) override;                                         // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                                         // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                                           // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult OnCommand(int32_t commandId) override;                                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  virtual void DoCommand(int32_t code);

  // The screen in the parent over `rect`, titled "Bookmarks" whatever the
  // title id, with the favorites' tiles; 1, or 0 when it cannot be made.
  int Create(uiWindow* parent, uint32_t titleId, const fwRect* rect);
  // The tiles of the folder (always the bookmark root); 0 when the listing
  // fails (the folder and carrier home tiles stay, nothing is selected).
  int FillFolder(int32_t folder);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;
  static int Make(const uiScreenRequest* request, uiWindow** out);

  uiPageListWindow* FolderWindow() const { return m_folderWindow; }

 protected:
  void Refill() override;
  void AddContentTile(int32_t item) override;

 private:
  uiPageListWindow* m_folderWindow = nullptr;  // owned
  uint8_t m_activateAfterFill = 1;
};
