// What the two screens of the offline favorites mode share (the start text
// "offline:favorite": the favorites screen and the page list window of one
// folder): the favorites' tile grid in which the user picks a bookmark to
// hand over to the platform's media store, the command bar (nothing, "OK"
// in key mode, "Cancel"), the hand-over of the current tile with its notice
// ("My Media Saved!" or "Failed to Save!"), and the end of the application
// on Cancel and once that notice has gone. A bookmark the platform reports
// linked already is shown without the choice. UI thread only.
#pragma once

#include <cstdint>

#include "middleware/services/mwTimerHandle.h"
#include "ui/screens/uiFavoritesGridDialog.h"


class uiOfflinePickDialog : public uiFavoritesGridDialog {
 public:
  // Commands: open the current tile, and end the application.
  static constexpr int32_t kCommandOpenTile = 2;
  static constexpr int32_t kCommandCancel = 5;
  static constexpr uint32_t kBookmarkImage = 200;
  static constexpr uint32_t kFolderImage = 202;

  uiOfflinePickDialog();
  ~uiOfflinePickDialog() override;
  void OnActivate() override;  // 41

  // Whether the bookmark's store key is one the platform links already.
  static bool IsLinked(int32_t item);
  // Ends the application (from a timer, after the event being handled).
  void StopApplication();

 protected:
  // The current tile: OnCommand with kCommandOpenTile.
  void OpenCurrent() override;
  // A bookmark tile (the page thumbnail, the linked mark; a linked one
  // cannot be chosen) or a folder tile, without corner button.
  uiBookmarkRow* AddPickTile(int32_t item, const char* title, bool folder);
  // Hands the bookmark over under a new key from the platform and shows
  // the outcome: nothing for a linked bookmark or without a key.
  void ExportBookmark(int32_t item);
  // A window of the screen that went: the notice ends the application;
  // the pieces of the base are deleted. True when it was the notice.
  bool OnChildGone(uintptr_t child);

 private:
  static fwResult OnStopTimer(void* context);

  mwTimerHandle m_stopTimer;
};
