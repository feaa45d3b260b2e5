// The list dialog: a small modal popup with a vertical list of rows inside a
// nine-piece image frame, over a screen-covering modal background. It closes
// itself when a row is chosen (after telling its listeners: UIEV_CLICKED
// {row text, the dialog}), on a tap outside it, on Back and on commands 5 and
// 6 (without an answer). uiValueListDialog is the form that chooses one
// value of a setting and marks the row of the current value. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiListRow;
class uiModalBackground;
class uiRadioListView;

// The command that answers with the list's current row.
constexpr int32_t UI_COMMAND_CHOOSE = 1;

class uiPainter;

// The popup frame of the list dialogs and the favorites popup: the sizes of
// its eight pieces (corners and edges, images 536-543) and the corners at
// their own sizes with the edges stretched between them around `area`.
void ui_LoadPopupFrameSizes(fwSize sizes[8]);
void ui_DrawPopupFrame(uiPainter& painter, const fwRect& area, const fwSize sizes[8]);

class uiListDialog : public uiDialog {
 public:
  uiListDialog();
  ~uiListDialog() override;
  void Destroy() override;                                                        // 1
  void OnLayoutChanged(uint32_t value) override;                                 // 9
  fwResult OnPaint(const fwRect* update) override;                                 // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                     // 41
  fwResult OnCommand(int32_t commandId) override;                                 // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // A hidden dialog over `rect` in the parent, its list and its modal
  // background; 1, or 0 when the dialog window cannot be made.
  int Create(uiWindow* parent, const fwRect* rect);
  // Appends a row the caller made (the list takes it).
  int AddRow(uiListRow* row);
  // Scrolls down by (last - first + 1) row heights.
  void ScrollByRows(int32_t first, int32_t last);

  uiRadioListView* List() const { return m_list; }
  uiModalBackground* Background() const { return m_background; }
  int32_t RowCount() const { return m_rowCount; }
  const fwSize& FramePieceSize(int index) const { return m_pieces[index & 7]; }
  const fwRect& DialogRect() const { return m_rect; }

 protected:
  int CreateList();
  fwRect ListRect();

  uiRadioListView* m_list = nullptr;  // owned
  fwSize m_pieces[8];
  fwRect m_rect;
  uiModalBackground* m_background = nullptr;  // owned
  int32_t m_rowCount = 0;
};

class uiValueListDialog : public uiListDialog {
 public:
  uiValueListDialog();
  ~uiValueListDialog() override;
  void Destroy() override;

  // One row per text, in order; rows whose text equals the current value
  // (exact bytes) carry the check mark.
  void AddItems(fwTypedList<fwString>* texts);
  void SetCurrentValue(const char* value) { m_currentValue = value; }
  void SetContext(uint32_t context) { m_context = context; }
  uint32_t Context() const { return m_context; }

 private:
  const char* m_currentValue = nullptr;  // not owned, read by AddItems only
  uint32_t m_context = 0;
};
