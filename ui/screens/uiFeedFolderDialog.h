// The "Move" dialog of the feed channel list: the entries of one feed folder
// (sub-folders open as the page storage keeps them) with the entry to move
// current. The up and down keys carry that entry among the rows (the list's
// row-moving mode), or the user drags it onto another row; "OK" writes the
// new place into the page storage next to the entry it now stands by (when
// both have the same folder) and shows "Saved." or "Failed to Save!", whose
// answer closes the dialog. "OK" without a move, "Cancel", Back and a
// refresh close it at once. Owned by the channel list. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiDialog.h"

class uiFeedListView;
class uiMessageBox;

class uiFeedFolderDialog : public uiDialog {
 public:
  static constexpr uint32_t kHeaderImage = 597;
  static constexpr uint32_t kTitleBandLayout = 94;
  static constexpr uint32_t kScreenLayout = 93;
  static constexpr uint32_t kTextMove = 140;
  static constexpr int32_t kCommandOk = 1;

  uiFeedFolderDialog();
  ~uiFeedFolderDialog() override;
  void Destroy() override;
  void OnLayoutChanged(uint32_t value) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;

  // The result of filling the list (1 when the folder has entries), 0
  // without a parent or when the window cannot be made.
  int Create(uiWindow* parent, int32_t folder, int32_t item);
  // The moved entry and the one it now stands next to, and whether it lies
  // above that one; false when the entry has not moved.
  bool GetMoveTarget(int32_t* moved, int32_t* target, bool* above);
  // Writes the move and shows the outcome; without a move the dialog goes.
  void Apply();

  uiFeedListView* List() const { return m_list; }
  uiMessageBox* Popup() const { return m_popup; }
  int32_t Folder() const { return m_folder; }
  int32_t Item() const { return m_item; }

 private:
  int FillList();
  int32_t RowOfItem() const;
  // A drop of the entry's row carries it next to the target row.
  void OnDrop(uintptr_t dragged, uintptr_t target);

  uiMessageBox* m_popup = nullptr;  // owned
  uiFeedListView* m_list = nullptr;  // owned
  int32_t m_folder = -1;
  int32_t m_item = -1;
  int32_t m_startRow = -1;  // the entry's row when the list was filled
};
