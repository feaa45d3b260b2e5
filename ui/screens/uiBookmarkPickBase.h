// What the favorites pick dialog and the folder bookmark chooser share: a
// full-screen dialog with the favorites' tile grid, the soft keys "Set",
// "OK" (key mode) or an empty item, and "Cancel", tiles of page-storage
// items of which at most one is ticked at a time, and the answer
// UIEV_CHECK_TOGGLED {param1, the ticked bookmark's URL or null} dispatched
// on the dialog so that its owner (a listener) hears it. The grid and its
// tiles are owned here. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiBookmarkRow;
class uiRowListView;

class uiBookmarkPickBase : public uiDialog {
 public:
  // Soft-key commands.
  static constexpr int32_t kCommandSet = 1;
  static constexpr int32_t kCommandOpen = 2;
  static constexpr int32_t kCommandCancel = 5;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr size_t kUrlMax = 2048;

  // The kinds of tiles.
  enum class Tile { kFolder, kHome, kBookmark, kFeed, kBack };

  uiBookmarkPickBase();
  ~uiBookmarkPickBase() override;
  void Destroy() override;  // 1

  uiRowListView* Grid() const { return m_grid; }
  uiBookmarkRow* TileAt(int32_t tile) const;
  // The page item of a tile; -1 for none.
  int32_t ItemOfTile(int32_t tile) const;
  int32_t CurrentTile() const;
  // The first ticked tile in grid order, or -1.
  int32_t TickedTile() const;

 protected:
  // The dialog over `rect` with the title (header icon 90, the client panel
  // without its scroll bar, listened to) and the empty grid. false when the
  // dialog window cannot be made.
  bool CreatePickDialog(uiWindow* parent, const fwRect* rect, const char* title, int headerFlag);
  // Appends a tile of the kind for a page item (the back tile's item is 1).
  uiBookmarkRow* AddPickTile(Tile kind, int32_t item, const char* title);
  // Runs the recursive bookmark query and calls `each` with every result
  // whose parent is `folder` and whose title is not empty, in result order;
  // false when the query cannot run.
  template <class Each>
  static bool ForEachInFolder(int32_t folder, Each each);
  static bool QueryFolder(int32_t folder, void (*each)(void* context, int32_t item), void* context);
  // Clears the tick of every tile but `tile`.
  void UntickOthers(int32_t tile);
  // OK on a tile with a check box: its tick flips and every other tile's
  // goes; false when the current tile has no check box (or there is none).
  bool ToggleCurrentTick();
  // The ticked bookmark's URL as the answer; false (nothing sent) without a
  // tick or when the bookmark has no URL.
  bool AnswerTicked(uintptr_t param1);
  void Answer(uintptr_t param1, const char* url);
  // OK without a check box: the command of the bar's middle item.
  fwResult RunMiddleCommand();
  // Another key goes to the grid (posted).
  fwResult PassKeyToGrid(uint32_t key, uintptr_t param2);
  // "Set", "OK" in key mode (else an empty item), "Cancel".
  void ShowPickSoftKeys();
  // The dialog on the screen area and the grid over its client area again.
  void PlacePickDialog();
  static bool KeyMode();

  uiRowListView* m_grid = nullptr;  // owned
};

template <class Each>
bool uiBookmarkPickBase::ForEachInFolder(int32_t folder, Each each) {
  return QueryFolder(
      folder, [](void* context, int32_t item) { (*static_cast<Each*>(context))(item); }, &each);
}
