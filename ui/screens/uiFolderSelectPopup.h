// The folder selection popup: the list dialog in which a favorites form
// chooses the folder of an entry. Row 0 stands for the top level and reads
// text 684 "No Folder"; the further rows are the folder names with the
// folder icon; the entry's current folder ("Favorites" for the top level)
// carries the check mark and is scrolled to be the last visible row. A
// chosen row answers the owner as every list dialog does (UIEV_CLICKED
// {row text, the popup}); cancel, Back and a tap outside close it without
// an answer. ui_GetPopupListRect sizes such popup lists. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiListDialog.h"

class uiFolderSelectPopup : public uiListDialog {
 public:
  // The current folder text that stands for the top level.
  static constexpr const char* kTopLevel = "Favorites";
  static constexpr uint32_t kNoFolderText = 684;
  // Layout metric: the rows that fit in a popup list.
  static constexpr uint32_t kVisibleRowsMetric = 18;
  // Item flags of a row (selectable among them).
  static constexpr uint32_t kRowFlags = 22;

  uiFolderSelectPopup();
  ~uiFolderSelectPopup() override;
  void Destroy() override;                     // 1
  void OnLayoutChanged(uint32_t value) override;  // 9
  void OnActivate() override;                  // 41

  // The popup for the folders (element 0 the top level; not owned, read
  // while the rows are made) with `current` (read only here) checked. 0 and
  // nothing made for a missing or empty list, or when the dialog cannot be
  // made; else 1.
  int Open(uiWindow* parent, const char* current, fwTypedList<fwString>* folders);
  void AddFolders();

  int32_t CurrentRow() const { return m_currentIndex; }

 private:
  uint8_t m_isCurrent = 0;
  const char* m_currentFolder = nullptr;      // not owned
  fwTypedList<fwString>* m_folders = nullptr;  // not owned
  int32_t m_currentIndex = 0;
};

// The rectangle of a popup list of `count` rows: layout rectangle 114 as it
// is in landscape and for as many rows as fit; in portrait, fewer rows (at
// least 5) give a rectangle moved in by 28 pixels from the top and 12 from
// each side per row missing, as high as its rows.
fwRect ui_GetPopupListRect(int32_t count);
