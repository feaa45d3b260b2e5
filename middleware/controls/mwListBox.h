// The list box (form-control kind 5, class 4130): a scrolling list of text
// items in a bordered window, with one current item, optional single or
// multiple selection, optional check boxes in front of the items, a marquee
// that scrolls the current item's text, and a vertical scroll bar that it
// keeps itself. It reports what the user does through control
// notifications 0x4401-0x4407. The rows, scrolling, check boxes, marquee
// and painting are in mwListBoxRows.cpp. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwWString.h"
#include "middleware/controls/mwTabledControl.h"
#include "middleware/services/mwTimerHandle.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"

class mwCheckBox;
class mwListBox;

// Notifications.
constexpr uint32_t MW_LBN_SELECTED = 0x4401;
constexpr uint32_t MW_LBN_LEAVE = 0x4403;
constexpr uint32_t MW_LBN_ACTIVATED = 0x4404;
constexpr uint32_t MW_LBN_CURRENT = 0x4405;
constexpr uint32_t MW_LBN_DESELECTED = 0x4406;
constexpr uint32_t MW_LBN_END = 0x4407;

// Style bits.
constexpr uint32_t MW_LBS_SELECT = 0x1;
constexpr uint32_t MW_LBS_MULTIPLE = 0x2;
constexpr uint32_t MW_LBS_CHECKBOXES = 0x20;
constexpr uint32_t MW_LBS_NOFOCUSFRAME = 0x40;
constexpr uint32_t MW_LBS_WRAP = 0x80;
constexpr uint32_t MW_LBS_MARQUEE = 0x200;
constexpr uint32_t MW_LBS_MARQUEE_WIDE = 0x400;
constexpr uint32_t MW_LBS_KEEP_CURRENT = 0x800;

// Item flags.
constexpr uint32_t MW_LIF_SELECTED = 0x1;
constexpr uint32_t MW_LIF_DISABLED = 0x2;

// Words of the list's colour record (theme colour group 4) and of an item's
// own block.
constexpr int MW_LIST_COLOR_WORDS = 18;
constexpr int MW_LIST_ITEM_COLOR_WORDS = 6;

struct mwListItem {
  int32_t index;
  uintptr_t data;  // the caller's value (it may be an address)
  uint32_t flags;
  uint32_t tag;
  uint8_t unfocusable;
  fwWString text;
  mwColor* itemColors;  // MW_LIST_ITEM_COLOR_WORDS words or null, the system's heap
};

struct mwListRow {
  mwListBox* owner;
  mwListItem* item;
  mwCheckBox* checkBox;  // one reference, or null
  fwRect rect;           // client positions
  uint8_t needsPaint;
  uint8_t checkBoxShown;
  int32_t textOffset;
};

// What the owner-draw callback is handed: one element per item.
struct mwListDrawItem {
  const char* text;  // UTF-8, zero-ended
  int16_t index;
  int16_t tag;
  uint8_t enabled;
  const mwColor* itemColors;
};

struct mwListDrawInfo {
  mwListBox* listBox;
  uint8_t highlighted;
  int16_t firstVisible;
  int16_t visibleRows;
  int16_t count;
  int16_t* selected;  // selectedCount indices
  int16_t selectedCount;
  int16_t current;
  uint8_t checkBoxes;
  mwListDrawItem* items;
  uint32_t style;
};

// The owner-draw callback of a custom-draw entry: (0, 0, context, info).
typedef fwResult (*mwListOwnerDraw)(uintptr_t reserved1, uintptr_t reserved2, uintptr_t context,
                                    mwListDrawInfo* info);

// The primary table, after the six slots of IBase.
class IListBox : public fwObject {
 public:
  virtual fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) = 0;               // 6
  virtual fwResult SetStyle(uint32_t style) = 0;                                                  // 7
  virtual fwResult GetStyle(uint32_t* out) = 0;                                                   // 8
  virtual fwResult GetPreferredSize(int32_t columns, int32_t rows, int withScrollBar, fwSize* out) = 0;
  virtual fwResult SetSelected(int32_t index, int selected) = 0;                                  // 10
  virtual fwResult EnableItem(int32_t index, int enabled) = 0;
  virtual fwResult AddItemUtf8(const char* text, uint32_t tag, uintptr_t data) = 0;
  virtual fwResult AddItem(const char16_t* text, uint32_t tag, uintptr_t data) = 0;
  virtual fwResult RemoveLastItem() = 0;
  virtual fwResult GetCount(int32_t* out) = 0;                                                    // 15
  virtual fwResult GetSelectedItems(int32_t** indices, int32_t* count) = 0;
  virtual fwResult SetNotifyHandler(mwControlNotifyHandler handler) = 0;
  virtual fwResult SetHighlight(uint8_t flag) = 0;
  virtual fwResult GetItemTextUtf8(int32_t index, char** out) = 0;
  virtual fwResult GetItemText(int32_t index, fwWString* out) = 0;                                // 20
  virtual fwResult GetCurrentIndex(int32_t* out) = 0;
  virtual fwResult GetTextSizeUtf8(const char* text, int32_t rows, int withScrollBar, fwSize* out) = 0;
  virtual fwResult GetTextSize(const char16_t* text, int32_t rows, int withScrollBar, fwSize* out) = 0;
  virtual fwResult RemoveItem(int32_t index) = 0;
  virtual fwResult InsertItemUtf8(const char* text, uint32_t tag, int32_t index) = 0;            // 25
  virtual fwResult InsertItem(const char16_t* text, uint32_t tag, int32_t index) = 0;
  virtual fwResult SetItemColors(int32_t index, const mwColor* colors) = 0;
  virtual fwResult SetColors(const mwColor* record) = 0;
  virtual fwResult GetItemHeight(int32_t* out) = 0;
  virtual fwResult SetMarqueePeriod(int32_t ms) = 0;                                              // 30
  virtual fwResult SetItemData(int32_t index, uintptr_t data) = 0;
  virtual fwResult GetItemData(int32_t index, uintptr_t* out) = 0;
  virtual fwResult RemoveAll() = 0;
  virtual fwResult SetItemUnfocusable(int32_t index, uint8_t flag) = 0;
  virtual fwResult ComputeTextSize(const char16_t* text, int32_t rows, int withScrollBar, fwSize* out) = 0;
  virtual fwResult SetCurrentIndex(int32_t index) = 0;
  virtual fwResult GetFirstVisible(int32_t* out) = 0;                                             // 37
};

// The window part has SetStyle and GetStyle of its own with the same
// signatures: the list's two slots reach it through other names.
class mwListBoxTable : public IListBox {
 public:
  fwResult SetStyle(uint32_t style) final { return SetListStyle(style); }
  fwResult GetStyle(uint32_t* out) final { return GetListStyle(out); }
  virtual fwResult SetListStyle(uint32_t style) = 0;
  virtual fwResult GetListStyle(uint32_t* out) = 0;
};

class mwListBox final : public mwTabledControl<mwListBoxTable> {
 public:
  mwListBox();
  ~mwListBox() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IListBox
  using mwWindow::Create;
  fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) override;
  fwResult SetListStyle(uint32_t style) override;
  fwResult GetListStyle(uint32_t* out) override;
  fwResult GetPreferredSize(int32_t columns, int32_t rows, int withScrollBar, fwSize* out) override;
  fwResult SetSelected(int32_t index, int selected) override;
  fwResult EnableItem(int32_t index, int enabled) override;
  fwResult AddItemUtf8(const char* text, uint32_t tag, uintptr_t data) override;
  fwResult AddItem(const char16_t* text, uint32_t tag, uintptr_t data) override;
  fwResult RemoveLastItem() override;
  fwResult GetCount(int32_t* out) override;
  fwResult GetSelectedItems(int32_t** indices, int32_t* count) override;
  fwResult SetNotifyHandler(mwControlNotifyHandler handler) override;
  fwResult SetHighlight(uint8_t flag) override;
  fwResult GetItemTextUtf8(int32_t index, char** out) override;
  fwResult GetItemText(int32_t index, fwWString* out) override;
  fwResult GetCurrentIndex(int32_t* out) override;
  fwResult GetTextSizeUtf8(const char* text, int32_t rows, int withScrollBar, fwSize* out) override;
  fwResult GetTextSize(const char16_t* text, int32_t rows, int withScrollBar, fwSize* out) override;
  fwResult RemoveItem(int32_t index) override;
  fwResult InsertItemUtf8(const char* text, uint32_t tag, int32_t index) override;
  fwResult InsertItem(const char16_t* text, uint32_t tag, int32_t index) override;
  fwResult SetItemColors(int32_t index, const mwColor* colors) override;
  fwResult SetColors(const mwColor* record) override;
  fwResult GetItemHeight(int32_t* out) override;
  fwResult SetMarqueePeriod(int32_t ms) override;
  fwResult SetItemData(int32_t index, uintptr_t data) override;
  fwResult GetItemData(int32_t index, uintptr_t* out) override;
  fwResult RemoveAll() override;
  fwResult SetItemUnfocusable(int32_t index, uint8_t flag) override;
  fwResult ComputeTextSize(const char16_t* text, int32_t rows, int withScrollBar, fwSize* out) override;
  fwResult SetCurrentIndex(int32_t index) override;
  fwResult GetFirstVisible(int32_t* out) override;

  // --- IControl: the font's "A" is measured again.
  fwResult SetFont(IBase* font) override;

  // --- window handlers replaced
  fwResult MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) override;
  fwResult OnKeyDown(mwKeyInput input) override;
  fwResult OnCreate() override;
  fwResult OnDestroy() override;
  fwResult OnKeyUp(mwKeyInput input) override;
  fwResult OnSetFocus() override;
  fwResult OnSize(const fwSize* size) override;
  fwResult OnMouseDown(mwPointerInput input) override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnMouseMove(int32_t x, int32_t y) override;
  fwResult OnMouseWheel(mwWheelInput input) override;
  fwResult OnPointerScroll(mwPointerScroll scroll) override;
  fwResult OnKillFocus() override;
  fwResult OnOwnerDraw(mwCanvas* canvas, const fwRect* update) override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // --- for the combo box: makes the item at the position current (0x4405)
  // without scrolling; nothing when no item stands there.
  void SetCurrentItemAt(int32_t index);

  // --- rows and scrolling (mwListBoxRows.cpp)
  // Rows for a window of width x height.
  void LayoutRows(int32_t width, int32_t height);
  // Rows for the window rectangle.
  void LayoutRowsForWindow() { LayoutRows(m_rect.Width(), m_rect.Height()); }
  // Binds the rows from the item at the position on (nothing outside the
  // view), invalidates them and updates the window.
  void BindRowsFrom(int32_t index);
  // Rebinds and invalidates the row that shows the item (nothing when out
  // of view).
  void RepaintItem(mwListItem* item);
  void SetFirstVisible(int32_t index, int force);
  void ScrollDownOne();
  void ScrollUpOne();
  // Adds or removes the list's own bar; whether it laid the rows out again.
  bool UpdateScrollBar();
  // The scroll bar's notification handler (user data: the list box).
  static fwResult ScrollHandler(fwEvent* event, uintptr_t userData);
  fwResult OnScrollNotify(const fwEvent* event);
  // Check boxes for every row that shows a focusable item.
  void CreateRowCheckBoxes();
  void StartMarquee(mwListItem* item);
  void StopMarquee();

  // --- state for checks
  int32_t Count() const { return m_items ? int32_t(m_items->GetCount()) : 0; }
  mwListItem* ItemAt(int32_t index) const {
    return m_items && index >= 0 ? reinterpret_cast<mwListItem*>(m_items->GetAt(uint32_t(index))) : nullptr;
  }
  int32_t RowCount() const { return int32_t(m_rows.GetCount()); }
  mwListRow* RowAt(int32_t k) const { return reinterpret_cast<mwListRow*>(m_rows.GetAt(uint32_t(k))); }
  bool InView(int32_t index) const { return index >= m_firstVisible && index <= m_lastVisible; }
  bool EverHadItems() const { return m_items != nullptr; }
  uint32_t ListStyle() const { return m_listStyle; }
  int32_t FirstVisible() const { return m_firstVisible; }
  int32_t LastVisible() const { return m_lastVisible; }
  int32_t VisibleRows() const { return m_visibleRows; }
  int32_t LineHeight() const { return m_lineHeight; }
  int32_t CharWidth() const { return m_charWidth; }
  int32_t RowTextWidth() const { return m_rowTextWidth; }
  int32_t CurrentIndexValue() const { return m_currentIndex; }
  mwListItem* CurrentItem() const { return m_currentItem; }
  mwListItem* SelectedItem() const { return m_selectedItem; }
  int32_t SelectedCount() const { return m_selectedCount; }
  int32_t DisabledCount() const { return m_disabledCount; }
  bool HasFocus() const { return m_hasFocus != 0; }
  bool ManagesScrollBar() const { return m_managesScrollBar != 0; }
  int32_t DragDown() const { return m_dragDown; }
  int32_t DragUp() const { return m_dragUp; }
  int32_t MarqueePeriod() const { return m_marqueePeriod; }
  int32_t MarqueeOffset() const { return m_marqueeOffset; }
  int32_t MarqueeStep() const { return m_marqueeStep; }
  ITimer* MarqueeTimer() const { return m_marqueeTimer.Get(); }
  const mwColor* Colors() const { return m_colors; }
  mwListDrawInfo* DrawInfo() const { return m_drawInfo; }

 private:
  // Width and height of "A" in the control's font.
  void Measure();
  mwListItem* NewItem(const char16_t* text, uint32_t tag, uintptr_t data);
  void FreeItem(mwListItem* item);
  // Clears the item from every row that shows it.
  void ForgetInRows(const mwListItem* item);
  void Renumber(int32_t from);
  bool Selectable(const mwListItem* item) const {
    return item && !(item->flags & MW_LIF_DISABLED) && !item->unfocusable;
  }
  void MakeCurrent(mwListItem* item);
  void Activate();
  void Select(mwListItem* item, bool selected);
  bool MoveUp();
  bool MoveDown();
  void OnPointer(fwPoint at, bool release);
  // The row under a point (client positions), or null.
  mwListRow* RowAtPoint(int32_t x, int32_t y) const;
  // The bookkeeping of an item that leaves the list at `index`.
  void TakeOut(int32_t index, mwListItem* item);
  void BindRow(mwListRow* row, mwListItem* item);
  void DestroyRows();
  void MakeRowCheckBox(mwListRow* row);
  void DropRowCheckBox(mwListRow* row);
  static fwResult CheckBoxHandler(fwEvent* event, uintptr_t userData);
  static fwResult MarqueeTick(void* context);
  void OnMarqueeTick();
  fwResult SizeFor(int32_t textWidth, int32_t rows, int withScrollBar, fwSize* out);
  // Drawing (mwListBoxRows.cpp).
  void ColoursOf(const mwListItem* item, bool focusedCurrent, mwColor* background, mwColor* text) const;
  void DrawRow(mwCanvas* canvas, IBase* font, const mwListRow* row, bool focusedCurrent);
  void DrawMarqueeRow(mwCanvas* canvas, IBase* font, const mwListRow* row);
  void DrawFrame(mwCanvas* canvas);

  mwListDrawInfo* m_drawInfo = nullptr;  // engine heap
  mwColor* m_colors = nullptr;           // MW_LIST_COLOR_WORDS words, engine heap
  nwPtrArray* m_items = nullptr;         // of mwListItem; null until the first item
  mwListItem* m_selectedItem = nullptr;
  mwListItem* m_currentItem = nullptr;
  nwPtrArray m_rows;                     // of mwListRow
  mwTimerHandle m_marqueeTimer;
  fwRect m_clientRect;
  fwRect m_paintRect;
  uint32_t m_listStyle = 0;
  uint8_t m_hasFocus = 0;
  uint8_t m_highlighted = 0;
  uint8_t m_managesScrollBar = 0;
  int32_t m_disabledCount = 0;
  int32_t m_selectedCount = 0;
  int32_t m_firstVisible = -1;
  int32_t m_lastVisible = 0;
  int32_t m_currentIndex = -1;
  int32_t m_marqueeOffset = 0;
  int32_t m_marqueeTextWidth = 0;
  int32_t m_marqueeStep = 0;
  int32_t m_marqueePeriod = 0;
  int32_t m_visibleRows = 0;
  int32_t m_lineHeight = 0;
  int32_t m_charWidth = 0;
  int32_t m_rowTextWidth = 0;
  uint8_t m_wrappedToFirst = 0;
  uint8_t m_wrappedToLast = 0;
  int32_t m_dragDown = 0;
  int32_t m_dragUp = 0;
  int32_t m_lastPointerParam = -1;
};

mwListBox* mw_ListBoxOf(IBase* object);
