// The select-list dialog: the popup in which the user picks the options of
// a page's selection list. The main frame opens it over itself, adds the
// element's options (single or multiple choice, with group headings whose
// options are indented) and shows it; the dialog shows them as check rows
// inside an eight-piece image frame, lets the user tick them and reports
// the end to its parent with EV_MENU_ITEM {1 for OK or 5 for Cancel, the
// dialog}. A single-choice tap answers OK at once; multiple choice waits
// for its OK or Cancel button; a release on the modal background cancels.
// The parent reads the ticks back from the rows and deletes the dialog.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiButton;
class uiCheckRow;
class uiListView;

// The answers of EV_MENU_ITEM (param1).
constexpr uintptr_t UI_SELECT_LIST_OK = 1;
constexpr uintptr_t UI_SELECT_LIST_CANCEL = 5;

class uiSelectListDialog : public uiDialog {
 public:
  // The frame images in the order of the size table: top-left corner, top
  // edge, top-right corner, left edge, right edge, bottom-left corner,
  // bottom edge, bottom-right corner.
  static constexpr uint32_t kFrameImages[8] = {542, 541, 543, 539, 540, 537, 536, 538};
  // Height of the row of the two buttons in multiple choice, and the room
  // the list leaves for it.
  static constexpr int32_t kButtonRowHeight = 56;
  static constexpr int32_t kButtonRoom = 70;

  uiSelectListDialog();
  ~uiSelectListDialog() override;                                            // 0
  void Destroy() override;                                                   // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;        // 2
  void OnLayoutChanged(uint32_t value) override;                            // 9
  fwResult OnPaint(const fwRect* update) override;                            // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                // 41

  // The dialog over layout rectangle 424 with its list (and in multiple
  // choice its OK and Cancel buttons). 1, or 0 when the dialog window cannot
  // be made.
  int Create(uiWindow* parent, int multiple);
  // Appends one option (UTF-16 text). A group heading is not chosen itself;
  // options after one are indented. In single choice a selected option
  // becomes the selected one. 1, or 0 when the row cannot be added.
  int AddOption(const char16_t* text, int group, int enabled, int selected);

  // The dialog's rectangle for `rows` rows (see the .cpp).
  fwRect ComputeRect(int32_t rows) const;

  uiListView* List() const { return m_list; }
  uiButton* OkButton() const { return m_okButton; }
  uiButton* CancelButton() const { return m_cancelButton; }
  uiCheckRow* RowAt(int32_t index) const;
  int32_t RowCount() const;
  bool IsMultiple() const { return m_multiple != 0; }
  int32_t SelectedIndex() const { return m_selectedIndex; }
  bool LayoutPending() const { return m_layoutPending != 0; }
  const fwRect& ListRect() const { return m_listRect; }
  const fwRect& OkRect() const { return m_okRect; }
  const fwRect& CancelRect() const { return m_cancelRect; }

 private:
  void LoadFrameSizes();
  void LayoutParts();
  void CreateControls();
  uiButton* CreateButton(const fwRect& rect, uint32_t textId, const char* fallback);
  void Relayout();
  // Posts EV_MENU_ITEM {answer, this} to the parent when it has a window.
  void Report(uintptr_t answer);
  void ScrollRowIntoView(int32_t index);

  uiListView* m_list = nullptr;          // owned
  uiButton* m_okButton = nullptr;        // owned, multiple choice only
  uiButton* m_cancelButton = nullptr;    // owned, multiple choice only
  fwRect m_listRect;
  fwRect m_okRect;
  fwRect m_cancelRect;
  uint8_t m_multiple = 0;
  uint8_t m_groupSeen = 0;
  int32_t m_selectedIndex = -1;
  uint8_t m_layoutPending = 0;
  fwSize m_frameSizes[8];
};
