// The "Filter" dialog of the feed items screen: three exclusive rows ("All",
// "Read Only", "Unread Only") of which the filter in force is checked. OK
// after a real change posts EV_FEED_FILTER_CHANGED {filter, 0} to the owner
// (its parent), writes KEY_FILTER and shows "Saved." until the notice ends,
// which closes the dialog; OK without a change, Cancel, the right soft key
// and a released Delete close it at once. The owner creates it over layout
// rectangle 93, shows it and deletes it once its window is gone. UI thread
// only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiDialog.h"

class uiMessageBox;
class uiPartListView;

class uiFeedItemsOptionDialog : public uiDialog {
 public:
  static constexpr uint32_t kHeaderImage = 597;
  static constexpr uint32_t kTitleBandLayout = 94;
  static constexpr uint32_t kTallRowLayout = 430;
  static constexpr int32_t kFontHeight = 28;
  static constexpr uint32_t kTextFilter = 127;
  // The rows' texts, in row order; a row's index is its filter value.
  static constexpr uint32_t kRowTexts[3] = {128, 129, 130};

  uiFeedItemsOptionDialog();
  ~uiFeedItemsOptionDialog() override;
  void Destroy() override;
  void OnLayoutChanged(uint32_t value) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override;
  fwResult OnCommand(int32_t commandId) override;
  fwResult OnDialogEvent(const uiEvent& event) override;

  // 1, or 0 without a parent or when the window cannot be made. `selected`
  // (0-2) is checked and current.
  int Create(uiWindow* parent, const fwRect* rect, int32_t selected);
  // Checks the row and unchecks the others; a row checked anew sets the
  // changed flag.
  fwResult CheckRow(int32_t row);
  // The first checked row, 0 when none.
  int32_t CheckedValue() const;
  bool IsRowChecked(int32_t row) const;

  uiPartListView* List() const { return m_list; }
  uiMessageBox* Popup() const { return m_popup; }
  bool Changed() const { return m_changed != 0; }

 private:
  void CreateList();
  void AddOptions();
  void LayoutRows();
  fwRect ListRect();
  void ApplyFilter(int32_t value);
  fwResult OnKey(uint32_t id, uint32_t key);

  uiPartListView* m_list = nullptr;  // owned
  uiMessageBox* m_popup = nullptr;   // owned
  uint8_t m_changed = 0;
};
