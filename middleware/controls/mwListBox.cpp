// The list box's interface, items, selection, keys, pointer and focus.
#include "middleware/controls/mwListBox.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwCheckBox.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwPointer.h"
#include "middleware/windows/mwTheme.h"

namespace {

constexpr uint32_t kUtf8 = 70;
// Key codes that move like KC_UP and KC_DOWN.
constexpr uint32_t kKeyUp2 = 2064;
constexpr uint32_t kKeyDown2 = 2065;
// OnKeyDown drops keys outside this closed range before it compares codes, so a key that it
// handles has to lie between these two values.
constexpr uint32_t kFirstListKey = KC_UP;
constexpr uint32_t kLastListKey = kKeyDown2;
// The pointer's step was used: the pointer stays where it is.
constexpr fwResult kStepUsed = MW_HANDLED;
constexpr uint32_t kMarqueeDefaultMs = 500;

// Null text gives an empty string, so the UTF-8 entry points take null as "no text".
fwWString FromUtf8(const char* text) {
  fwWString wide;
  if (text) wide.Decode(kUtf8, text);
  return wide;
}

// Stands for "no item" as the index of a notification. Going through intptr_t fills the whole
// width of the word, so a handler that casts back to a signed type reads -1.
uintptr_t Minus1() { return uintptr_t(intptr_t(-1)); }

}  // namespace

mwListBox* mw_ListBoxOf(IBase* object) { return object ? dynamic_cast<mwListBox*>(object) : nullptr; }

// ------------------------------------------------------------ life cycle

mwListBox::mwListBox() : mwTabledControl(MW_KIND_LIST_BOX) {}

// The items and their array came from fw_Alloc with placement new, so destructors are called by
// hand before fw_Free. The array holds the items as plain words and does not destroy them, which
// is why they are freed one by one before it goes.
mwListBox::~mwListBox() {
  RemoveBar(1, false);
  StopMarquee();
  if (m_items) {
    for (uint32_t i = 0; i < m_items->GetCount(); ++i) FreeItem(reinterpret_cast<mwListItem*>(m_items->GetAt(i)));
    m_items->~nwPtrArray();
    fw_Free(m_items);
    m_items = nullptr;
  }
  m_currentItem = nullptr;
  m_selectedItem = nullptr;
  DestroyRows();
  fw_Free(m_colors);
  m_colors = nullptr;
  fw_Free(m_drawInfo);
  m_drawInfo = nullptr;
}

// Each case casts to the requested base before storing, because the bases of this object can sit
// at different addresses and the void pointer carries no type to correct that later. An unknown id
// clears the output, and no reference is added here.
fwResult mwListBox::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case CLSID_LIST_BOX: *out = static_cast<IListBox*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwListBox::Create(const fwRect* rect, IBase* parent, uintptr_t userData) {
  const fwResult result = mwWindow::Create(MWS_VSCROLL, rect, parent, userData);
  if (DropDown()) SetProperty(MW_PROP_ORDER, uintptr_t(0x7fffffff));
  InitFontSize();
  return result;
}

fwResult mwListBox::OnCreate() {
  mwControl::OnCreate();
  Measure();
  // The list keeps its bar itself from now on: the one the window style
  // made goes again.
  if (m_style & MWS_VSCROLL) {
    m_managesScrollBar = 1;
    mwWindow::SetStyle(m_style & ~MWS_VSCROLL);
  }
  LayoutRowsForWindow();
  SetColors(nullptr);
  if (mwEventManager* shell = Shell()) {
    uintptr_t callback = 0, metrics = 0, context = 0;
    // The lookup uses the list style as it is at this moment, and SetListStyle does not repeat it.
    // A style that should pick a custom drawing callback has to be set before the window is
    // created.
    if (shell->FindCustomDraw(CLSID_LIST_BOX, m_listStyle, &callback, &metrics, &context) && callback) {
      SetOwnerDraw(callback, context);
      SetOwnerDrawActive(1);
      // Allocated once and kept until the destructor frees it.
      if (!m_drawInfo) m_drawInfo = static_cast<mwListDrawInfo*>(fw_AllocZero(sizeof(mwListDrawInfo)));
    }
  }
  return MW_OK;
}

fwResult mwListBox::OnDestroy() {
  RemoveVScrollBar();
  return MW_OK;
}

// The width of "A" serves as the column width in GetPreferredSize, and the text height plus 2 is
// the row height in GetItemHeight, SizeFor and MoveWindow. If "A" is 8 wide, 20 columns count as
// 160.
void mwListBox::Measure() {
  const fwSize a = MeasureText("A");
  m_charWidth = a.width;
  m_lineHeight = a.height;
}

fwResult mwListBox::SetFont(IBase* font) {
  // The font has to be in place before Measure runs, otherwise the sizes of the old font would be
  // kept.
  const fwResult result = mwControl::SetFont(font);
  Measure();
  return result;
}

// ------------------------------------------------------------ items

mwListItem* mwListBox::NewItem(const char16_t* text, uint32_t tag, uintptr_t data) {
  auto* item = static_cast<mwListItem*>(fw_Alloc(sizeof(mwListItem)));
  if (!item) return nullptr;
  // The index starts as a placeholder: AddItem sets it directly and InsertItem gets it from
  // Renumber. The raw block and placement new are matched by FreeItem, not by delete.
  new (item) mwListItem{0, data, 0, tag, 0, fwWString(text), nullptr};
  return item;
}

// Two allocators meet here: the colours came from ISystem in SetItemColors, the item itself from
// fw_Alloc, and each block goes back to its own. Rows, the current item and the selected item may
// still point at the item, so callers clear those pointers themselves.
void mwListBox::FreeItem(mwListItem* item) {
  if (!item) return;
  if (item->itemColors) {
    if (ISystem* system = fw_GetSystem()) system->Free(item->itemColors);
    item->itemColors = nullptr;
  }
  item->~mwListItem();
  fw_Free(item);
}

// Restores the rule that an item's index equals its position in the array. After inserting at 2
// into a list of five, positions 2 to 5 are rewritten and 0 and 1 were right already.
void mwListBox::Renumber(int32_t from) {
  for (int32_t i = from < 0 ? 0 : from; i < Count(); ++i) ItemAt(i)->index = i;
}

// Rows hold bare pointers to items, so this has to run before the item is freed; a row would
// otherwise draw from released memory.
void mwListBox::ForgetInRows(const mwListItem* item) {
  for (int32_t k = 0; k < RowCount(); ++k) {
    mwListRow* row = RowAt(k);
    if (row->item == item) BindRow(row, nullptr);
  }
}

fwResult mwListBox::AddItemUtf8(const char* text, uint32_t tag, uintptr_t data) {
  // The converted string is a local on purpose: it owns the buffer that AddItem reads during the
  // call.
  const fwWString wide = FromUtf8(text);
  return AddItem(wide.GetBuffer(), tag, data);
}

fwResult mwListBox::AddItem(const char16_t* text, uint32_t tag, uintptr_t data) {
  // The array is made with the first item. Until then GetCount fails, while after RemoveAll the
  // empty array remains and GetCount gives 0.
  if (!m_items) {
    void* block = fw_Alloc(sizeof(nwPtrArray));
    if (!block) return MW_FAIL;
    m_items = new (block) nwPtrArray();
  }
  mwListItem* item = NewItem(text, tag, data);
  if (!item) return MW_FAIL;
  // Taken before the item is added, when the count still equals the position it is about to get.
  item->index = Count();
  if (!m_items->Add(reinterpret_cast<fwWord>(item))) {
    FreeItem(item);
    return MW_FAIL;
  }
  // The first items show from the top.
  if (m_firstVisible < 0) {
    // A negative first index means that no view has been set yet. With five visible rows the view
    // becomes 0 to 4, even while the list holds fewer items.
    m_firstVisible = 0;
    m_lastVisible = m_visibleRows - 1;
  }
  RepaintItem(item);
  if (m_currentIndex == item->index) StartMarquee(item);
  UpdateScrollBar();
  return MW_OK;
}

fwResult mwListBox::InsertItemUtf8(const char* text, uint32_t tag, int32_t index) {
  const fwWString wide = FromUtf8(text);
  return InsertItem(wide.GetBuffer(), tag, index);
}

// A negative index is refused, but one at or past the end appends: with three items, both 3 and 10
// put the new one at position 3.
fwResult mwListBox::InsertItem(const char16_t* text, uint32_t tag, int32_t index) {
  if (index < 0) return MW_E_INVALID_PARAMETER;
  if (!m_items || index >= Count()) return AddItem(text, tag, 0);
  mwListItem* item = NewItem(text, tag, 0);
  if (!item) return MW_FAIL;
  if (!m_items->InsertAt(uint32_t(index), reinterpret_cast<fwWord>(item))) {
    FreeItem(item);
    return MW_FAIL;
  }
  Renumber(index);
  // An insertion at or before the current item pushes it down, so its index follows: current 4
  // becomes 5 after an insertion at 2. The value -1 for "none" is left alone, since index is not
  // negative here.
  if (m_currentIndex >= index) ++m_currentIndex;
  // Rows above the insertion keep their items. With a view of 3 to 7, inserting at 5 rebinds from
  // 5, inserting at 1 rebinds from 3, and inserting at 8 touches no row.
  if (index <= m_lastVisible) BindRowsFrom(index < m_firstVisible ? m_firstVisible : index);
  UpdateScrollBar();
  return MW_OK;
}

// Shared core of RemoveItem and RemoveLastItem. Counts, rows and pointers are settled while the
// item still exists, then it is freed and the later items are renumbered. m_currentIndex is not
// adjusted here; both callers have to do that afterwards.
void mwListBox::TakeOut(int32_t index, mwListItem* item) {
  m_items->RemoveAt(uint32_t(index));
  if (item == m_selectedItem) {
    m_selectedItem = nullptr;
    // Losing the selected item also moves the view up by one while it keeps its length: with five
    // rows, 3 to 7 becomes 2 to 6.
    if (m_firstVisible > 0) {
      --m_firstVisible;
      m_lastVisible = m_firstVisible + m_visibleRows - 1;
    }
  }
  if ((item->flags & MW_LIF_SELECTED) && m_selectedCount > 0) --m_selectedCount;
  if ((item->flags & MW_LIF_DISABLED) && m_disabledCount > 0) --m_disabledCount;
  ForgetInRows(item);
  if (item == m_currentItem) m_currentItem = nullptr;
  FreeItem(item);
  Renumber(index);
}

fwResult mwListBox::RemoveItem(int32_t index) {
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  const bool wasCurrent = m_currentIndex == index;
  TakeOut(index, item);
  // The rows from the removed one on show the items that moved up.
  if (index <= m_lastVisible) BindRowsFrom(index < m_firstVisible ? m_firstVisible : index);
  if (Count() == 0) {
    m_currentIndex = -1;
    m_currentItem = nullptr;
  } else if (wasCurrent) {
    // The item that moved into the gap becomes current, and the owner is notified through
    // MakeCurrent. Removing current item 2 of five makes the former item 3 current at index 2;
    // removing the current last item leaves none.
    if (mwListItem* next = ItemAt(index)) {
      MakeCurrent(next);
    } else {
      m_currentIndex = -1;
      m_currentItem = nullptr;
    }
  } else if (m_currentItem) {
    // The current item may have moved up by one.
    m_currentIndex = m_currentItem->index;
  }
  UpdateScrollBar();
  return MW_OK;
}

// No remaining item changes its position here, so a current item other than the removed one needs
// no correction.
fwResult mwListBox::RemoveLastItem() {
  const int32_t last = Count() - 1;
  mwListItem* item = ItemAt(last);
  if (!item) return MW_FAIL;
  const bool wasCurrent = m_currentIndex == last;
  TakeOut(last, item);
  if (Count() == 0) {
    m_currentIndex = -1;
    m_currentItem = nullptr;
  } else if (wasCurrent) {
    mwListItem* newLast = ItemAt(Count() - 1);
    // The new last item becomes current only if it is on screen; otherwise the list is left
    // without a current item instead of scrolling to it.
    if (InView(newLast->index)) {
      MakeCurrent(newLast);
    } else {
      m_currentIndex = -1;
      m_currentItem = nullptr;
    }
  }
  UpdateScrollBar();
  return MW_OK;
}

fwResult mwListBox::RemoveAll() {
  if (!m_items) return MW_FAIL;
  // The rows let go of their items before these are freed, for the same reason as in ForgetInRows.
  for (int32_t k = 0; k < RowCount(); ++k) RowAt(k)->item = nullptr;
  for (uint32_t i = 0; i < m_items->GetCount(); ++i) FreeItem(reinterpret_cast<mwListItem*>(m_items->GetAt(i)));
  m_items->Free();
  m_disabledCount = 0;
  m_selectedCount = 0;
  m_selectedItem = nullptr;
  m_currentItem = nullptr;
  if (!UpdateScrollBar()) {
    for (int32_t k = 0; k < RowCount(); ++k) BindRow(RowAt(k), nullptr);
    InvalidateRect(nullptr, 0);
    Update();
  }
  m_currentIndex = -1;
  m_currentItem = nullptr;
  m_firstVisible = 0;
  m_lastVisible = m_visibleRows - 1;
  return MW_OK;
}

fwResult mwListBox::GetCount(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (!m_items) return MW_FAIL;
  *out = Count();
  return MW_OK;
}

// The caller receives a zero-terminated block from the ISystem allocator and has to release it
// there. An empty text, or one that fails to encode, still succeeds and yields an empty string;
// the output stays null when the index or the allocation fails.
fwResult mwListBox::GetItemTextUtf8(int32_t index, char** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = nullptr;
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  ISystem* system = fw_GetSystem();
  if (!system) return MW_FAIL;
  fwString bytes;
  const int length = item->text.GetLength() > 0 && item->text.Encode(kUtf8, bytes) ? bytes.GetLength() : 0;
  char* block = static_cast<char*>(system->Alloc(size_t(length) + 1));
  if (!block) return MW_FAIL;
  if (length) std::memcpy(block, bytes.GetBuffer(), size_t(length));
  block[length] = 0;
  *out = block;
  return MW_OK;
}

fwResult mwListBox::GetItemText(int32_t index, fwWString* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  *out = item->text;
  return MW_OK;
}

fwResult mwListBox::SetItemData(int32_t index, uintptr_t data) {
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  item->data = data;
  return MW_OK;
}

fwResult mwListBox::GetItemData(int32_t index, uintptr_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  *out = item->data;
  return MW_OK;
}

// m_disabledCount moves only when the flag really changes, so disabling the same item twice counts
// it once.
fwResult mwListBox::EnableItem(int32_t index, int enabled) {
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  const bool wasDisabled = (item->flags & MW_LIF_DISABLED) != 0;
  if (enabled && wasDisabled) {
    item->flags &= ~MW_LIF_DISABLED;
    if (m_disabledCount > 0) --m_disabledCount;
  } else if (!enabled && !wasDisabled) {
    item->flags |= MW_LIF_DISABLED;
    ++m_disabledCount;
  }
  RepaintItem(item);
  return MW_OK;
}

fwResult mwListBox::SetItemUnfocusable(int32_t index, uint8_t flag) {
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  item->unfocusable = flag ? 1 : 0;
  RepaintItem(item);
  return MW_OK;
}

// The item keeps its own copy, and the caller must supply MW_LIST_ITEM_COLOR_WORDS entries. A
// second call overwrites the existing block, and null frees it so that the item has no colours of
// its own.
fwResult mwListBox::SetItemColors(int32_t index, const mwColor* colors) {
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  ISystem* system = fw_GetSystem();
  if (!colors) {
    if (item->itemColors && system) system->Free(item->itemColors);
    item->itemColors = nullptr;
  } else {
    if (!item->itemColors && system)
      item->itemColors = static_cast<mwColor*>(system->Alloc(MW_LIST_ITEM_COLOR_WORDS * sizeof(mwColor)));
    if (!item->itemColors) return MW_FAIL;
    std::memcpy(item->itemColors, colors, MW_LIST_ITEM_COLOR_WORDS * sizeof(mwColor));
  }
  RepaintItem(item);
  return MW_OK;
}

// A record must hold MW_LIST_COLOR_WORDS entries and is copied; null loads the colours from the
// theme. The block starts zeroed, so without a theme a fresh set reads as zeros.
fwResult mwListBox::SetColors(const mwColor* record) {
  if (!m_colors) {
    m_colors = static_cast<mwColor*>(fw_AllocZero(MW_LIST_COLOR_WORDS * sizeof(mwColor)));
    if (!m_colors) return MW_FAIL;
  }
  if (record) {
    std::memcpy(m_colors, record, MW_LIST_COLOR_WORDS * sizeof(mwColor));
  } else if (mwTheme* theme = mwTheme::GetInstance()) {
    for (int i = 0; i < MW_LIST_COLOR_WORDS; ++i) m_colors[i] = theme->Color(MW_THEME_LIST_BOX, uint32_t(i));
  }
  return MW_OK;
}

// ------------------------------------------------------------ style, sizes

fwResult mwListBox::SetListStyle(uint32_t style) {
  // Some styles imply others. The check box line has to add MW_LBS_SELECT itself, because the test
  // for MW_LBS_MULTIPLE has already passed by then. The wide marquee is resolved before the period
  // is tested, so asking for it alone also gets the default of 500 ms.
  if (style & MW_LBS_MULTIPLE) style |= MW_LBS_SELECT;
  if (style & MW_LBS_CHECKBOXES) style |= MW_LBS_SELECT | MW_LBS_MULTIPLE;
  if (style & MW_LBS_MARQUEE_WIDE) style |= MW_LBS_MARQUEE;
  if ((style & MW_LBS_MARQUEE) && m_marqueePeriod == 0) m_marqueePeriod = kMarqueeDefaultMs;
  m_listStyle = style;
  if (style & MW_LBS_CHECKBOXES) {
    CreateRowCheckBoxes();
  } else {
    for (int32_t k = 0; k < RowCount(); ++k) DropRowCheckBox(RowAt(k));
  }
  InvalidateRect(nullptr, 0);
  Update();
  return MW_OK;
}

fwResult mwListBox::GetListStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_listStyle;
  return MW_OK;
}

// With a line height of 16, text 160 wide and five rows give 166 by 96, since 18 * 5 + 6 is 96; a
// scroll bar makes the width 184. Entry 17 of the colour record can add 2 to the width or 9 to the
// height.
fwResult mwListBox::SizeFor(int32_t textWidth, int32_t rows, int withScrollBar, fwSize* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  // Sizes may be asked for before OnCreate has loaded the colours, and entry 17 is needed below.
  if (!m_colors) SetColors(nullptr);
  int32_t width = textWidth + 6;
  int32_t height = (m_lineHeight + 2) * rows + 6;
  if (m_listStyle & MW_LBS_CHECKBOXES) {
    int32_t box = int32_t(Property(MW_CPROP_FONT_SIZE)) - 2;
    // A font size of 12 adds 10. A size below 2 would make the term negative, and then 1 is added
    // instead.
    width += box < 0 ? 1 : box;
  }
  if (withScrollBar) width += 18;
  const mwColor mark = m_colors ? m_colors[17] : 0;
  if (mark == 1) width += 2;
  else if (mark == 2) height += 9;
  *out = fwSize(width, height);
  return MW_OK;
}

fwResult mwListBox::GetPreferredSize(int32_t columns, int32_t rows, int withScrollBar, fwSize* out) {
  return SizeFor(m_charWidth * columns, rows, withScrollBar, out);
}

fwResult mwListBox::ComputeTextSize(const char16_t* text, int32_t rows, int withScrollBar, fwSize* out) {
  // Uses the real width of this text, unlike GetPreferredSize, which multiplies a column count by
  // the width of "A".
  return SizeFor(MeasureWideText(fwWString(text)).width, rows, withScrollBar, out);
}

fwResult mwListBox::GetTextSize(const char16_t* text, int32_t rows, int withScrollBar, fwSize* out) {
  return ComputeTextSize(text, rows, withScrollBar, out);
}

fwResult mwListBox::GetTextSizeUtf8(const char* text, int32_t rows, int withScrollBar, fwSize* out) {
  const fwWString wide = FromUtf8(text);
  return GetTextSize(wide.GetBuffer(), rows, withScrollBar, out);
}

fwResult mwListBox::GetItemHeight(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_lineHeight + 2;
  return MW_OK;
}

fwResult mwListBox::SetMarqueePeriod(int32_t ms) {
  // Zero means that the marquee is off. A later SetListStyle with MW_LBS_MARQUEE takes that zero
  // as "not set" and puts the default period back.
  m_marqueePeriod = ms < 1 ? 0 : ms;
  if (ms < 1) StopMarquee();
  else StartMarquee(m_currentItem);
  return MW_OK;
}

fwResult mwListBox::SetNotifyHandler(mwControlNotifyHandler handler) {
  mwControl::SetNotifyHandler(handler);
  return MW_OK;
}

fwResult mwListBox::SetHighlight(uint8_t flag) {
  if (flag == m_highlighted) return MW_OK;
  m_highlighted = flag;
  InvalidateRect(nullptr, 0);
  Update();
  return MW_OK;
}

// Succeeds with -1 when there is no current item, so callers have to test the value as well as the
// result.
fwResult mwListBox::GetCurrentIndex(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_currentIndex;
  return MW_OK;
}

fwResult mwListBox::GetFirstVisible(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_firstVisible;
  return MW_OK;
}

// ------------------------------------------------------------ current item, selection

void mwListBox::MakeCurrent(mwListItem* item) {
  if (!item) return;
  // Pointer and index are set together before the owner is told, so a handler that asks for the
  // current index gets the new one.
  m_currentItem = item;
  m_currentIndex = item->index;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // The handler may remove this very item. The test below therefore compares pointers before it
  // reads item->index; TakeOut and RemoveAll clear m_currentItem when its item goes.
  Notify(MW_LBN_CURRENT, uintptr_t(intptr_t(item->index)), item->data, 0);
  // The handler may have changed the list: the item is looked up again.
  if (m_currentItem == item && InView(item->index)) StartMarquee(item);
}

fwResult mwListBox::SetCurrentIndex(int32_t index) {
  if (index < 0 || index >= Count()) return MW_E_INVALID_PARAMETER;
  // Moves the current item but leaves the selection flags alone; SetSelected and Activate change
  // those.
  MakeCurrent(ItemAt(index));
  UpdateScrollBar();
  return MW_OK;
}

void mwListBox::SetCurrentItemAt(int32_t index) {
  if (mwListItem* item = ItemAt(index)) MakeCurrent(item);
}

// Does nothing without MW_LBS_SELECT or when the item is already in the wanted state, so a
// repeated call sends no second notification.
void mwListBox::Select(mwListItem* item, bool selected) {
  if (!item || !(m_listStyle & MW_LBS_SELECT)) return;
  if (((item->flags & MW_LIF_SELECTED) != 0) == selected) return;
  if (selected && !(m_listStyle & MW_LBS_MULTIPLE)) {
    if (item == m_selectedItem) {
      item->flags |= MW_LIF_SELECTED;
      RepaintItem(item);
      return;
    }
    // In a single-selection list the old item gives up its flag and its place in the count first,
    // so the count goes from 1 to 0 and back to 1.
    if (mwListItem* previous = m_selectedItem) {
      previous->flags &= ~MW_LIF_SELECTED;
      if (m_selectedCount > 0) --m_selectedCount;
      RepaintItem(previous);
    }
    m_selectedItem = nullptr;
  }
  if (selected) {
    m_selectedItem = item;
    ++m_selectedCount;
    item->flags |= MW_LIF_SELECTED;
  } else {
    if (m_selectedCount > 0) --m_selectedCount;
    m_selectedItem = m_selectedCount > 0 ? item : nullptr;
    item->flags &= ~MW_LIF_SELECTED;
  }
  // A single-selection list sends nothing from here; its owner learns of a choice through
  // MW_LBN_ACTIVATED from Activate.
  if (m_listStyle & MW_LBS_MULTIPLE)
    Notify(selected ? MW_LBN_SELECTED : MW_LBN_DESELECTED, uintptr_t(intptr_t(item->index)), item->data, 0);
  RepaintItem(item);
}

fwResult mwListBox::SetSelected(int32_t index, int selected) {
  mwListItem* item = ItemAt(index);
  if (!item) return MW_FAIL;
  Select(item, selected != 0);
  if (selected && !(m_listStyle & MW_LBS_MULTIPLE) && !InView(index)) {
    // The item goes to the top row unless that would leave empty rows below the last item. With 20
    // items and five rows, index 3 gives first 3, while index 18 gives 15. Fewer items than rows
    // would give a negative value, which becomes 0.
    int32_t first = Count() - m_visibleRows;
    if (index < first) first = index;
    SetFirstVisible(first < 0 ? 0 : first, 0);
  }
  return MW_OK;
}

// On success the caller owns a block from the ISystem allocator with the indices in ascending
// order. An empty selection is reported as a failure with null and 0, not as an empty list.
fwResult mwListBox::GetSelectedItems(int32_t** indices, int32_t* count) {
  if (!indices || !count) return MW_E_INVALID_PARAMETER;
  *indices = nullptr;
  *count = 0;
  if (Count() == 0 || m_selectedCount <= 0) return MW_FAIL;
  ISystem* system = fw_GetSystem();
  if (!system) return MW_FAIL;
  auto* block = static_cast<int32_t*>(system->Alloc(size_t(m_selectedCount) * sizeof(int32_t)));
  if (!block) return MW_FAIL;
  int32_t found = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!(ItemAt(i)->flags & MW_LIF_SELECTED)) continue;
    // More flags than the count says: the two disagree.
    if (found == m_selectedCount) {
      // The block has room for m_selectedCount entries, so the loop stops before writing past it.
      // The -1 can't equal the count, which sends the code into the failure branch below; too few
      // flags end there too.
      found = -1;
      break;
    }
    block[found++] = i;
  }
  if (found != m_selectedCount) {
    system->Free(block);
    return MW_FAIL;
  }
  *indices = block;
  *count = found;
  return MW_OK;
}

void mwListBox::Activate() {
  mwListItem* item = ItemAt(m_currentIndex);
  if (!item) return;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  if (!InView(m_currentIndex)) {
    int32_t first = m_currentIndex;
    // Pulls the view back so that it ends with the last item: with ten items, four rows and
    // current index 8, the first row becomes 6.
    if (first + m_visibleRows > Count()) first = Count() - m_visibleRows;
    SetFirstVisible(first < 0 ? 0 : first, 0);
  }
  // Copied out because the item may be gone once the handler for the activation has run.
  const uintptr_t index = uintptr_t(intptr_t(item->index));
  // The owner still hears of an activation on an item that can't be selected, but no selection
  // follows.
  if (!Selectable(item)) {
    Notify(MW_LBN_ACTIVATED, index, item->data, 0);
    return;
  }
  m_currentIndex = item->index;
  m_currentItem = item;
  // The owner hears of the activation first, then of the selection it made.
  Notify(MW_LBN_ACTIVATED, index, item->data, 0);
  // If the handler removed or moved the item, another pointer or null is found at its old position
  // and the selection is dropped. The comparison does not read the item.
  if (ItemAt(int32_t(index)) != item) return;
  // A list with check boxes and without MW_LBS_NOFOCUSFRAME switches a selected item off again. In
  // other lists a repeated activation leaves the item selected.
  const bool toggles = (m_listStyle & MW_LBS_CHECKBOXES) && !(m_listStyle & MW_LBS_NOFOCUSFRAME);
  Select(item, !(toggles && (item->flags & MW_LIF_SELECTED)));
  RepaintItem(item);
  if (!(m_listStyle & MW_LBS_SELECT)) Notify(MW_LBN_LEAVE, index, item->data, 0);
}

// ------------------------------------------------------------ keys

bool mwListBox::MoveUp() {
  // Returns true only when another item became current. Scrolling by a line, reaching the end or
  // finding no candidate returns false, which the wheel and pointer handlers use to decide whether
  // the step was used.
  m_wrappedToFirst = m_wrappedToLast = 0;
  const int32_t count = Count();
  if (count == 0) {
    // The first value tells the direction of the end that was hit: 0 here, 1 in MoveDown.
    Notify(MW_LBN_END, 0, 0, 0);
    Notify(MW_LBN_LEAVE, Minus1(), 0, 0);
    return false;
  }
  mwListItem* target = nullptr;
  if (m_currentItem) {
    for (int32_t i = m_currentIndex - 1; i >= 0 && !target; --i) target = Selectable(ItemAt(i)) ? ItemAt(i) : nullptr;
  } else {
    if (m_currentIndex == -1) return false;
    for (int32_t i = 0; i < count && !target; ++i) target = Selectable(ItemAt(i)) ? ItemAt(i) : nullptr;
  }
  if (!target) {
    // Nothing above can be selected, yet items are still hidden there. Scrolling line by line lets
    // the user see them before the list reports its end or wraps.
    if (m_firstVisible > 0) {
      ScrollUpOne();
      return false;
    }
    if (!(m_listStyle & MW_LBS_WRAP)) {
      Notify(MW_LBN_END, 0, 0, 0);
      Notify(MW_LBN_LEAVE, Minus1(), 0, 0);
      return false;
    }
    for (int32_t i = count - 1; i >= 0 && !target; --i) target = Selectable(ItemAt(i)) ? ItemAt(i) : nullptr;
    if (!target) return false;
    m_wrappedToLast = 1;
  }
  // Wrapping can come round to the item it started from when no other is selectable; that is no
  // move.
  if (target == m_currentItem) return false;
  mwListItem* old = m_currentItem;
  // Has to be read before SetFirstVisible changes the view, as the new position depends on it.
  const bool oldInView = old && InView(old->index);
  const int32_t index = target->index;
  m_currentIndex = index;
  const int32_t place = m_wrappedToFirst ? 0 : m_wrappedToLast ? count - 1 : index;
  if (InView(place)) {
    if (old) RepaintItem(old);
    RepaintItem(target);
  } else {
    int32_t first;
    // With 20 items and five rows, going from 6 to 5 at the top of the view puts 5 in the top row.
    // If the old item was out of view, first becomes 5 - 5 + 1 = 1 and the target lands in the
    // bottom row. Near the end the last full page is shown, so wrapping to 19 gives 15.
    if (index + m_visibleRows < count) first = oldInView ? index : index - m_visibleRows + 1;
    else first = count - m_visibleRows;
    if (first < 0) first = index;
    SetFirstVisible(first, 0);
  }
  MakeCurrent(target);
  return true;
}

bool mwListBox::MoveDown() {
  m_wrappedToFirst = m_wrappedToLast = 0;
  const int32_t count = Count();
  if (count == 0) {
    Notify(MW_LBN_END, 1, 0, 0);
    Notify(MW_LBN_LEAVE, Minus1(), 0, 0);
    return false;
  }
  mwListItem* target = nullptr;
  // Without a current item the search starts at the top, so the first step down lands on the first
  // selectable item.
  const int32_t from = m_currentItem ? m_currentIndex + 1 : 0;
  for (int32_t i = from; i < count && !target; ++i) target = Selectable(ItemAt(i)) ? ItemAt(i) : nullptr;
  if (!target) {
    // True while items remain below the view. With 12 items, five rows and first 6, 12 > 11
    // scrolls once more; at first 7 the end has been reached.
    if (count > m_visibleRows + m_firstVisible) {
      ScrollDownOne();
      return false;
    }
    if (!(m_listStyle & MW_LBS_WRAP)) {
      Notify(MW_LBN_END, 1, 0, 0);
      Notify(MW_LBN_LEAVE, Minus1(), 0, 0);
      return false;
    }
    for (int32_t i = 0; i < count && !target; ++i) target = Selectable(ItemAt(i)) ? ItemAt(i) : nullptr;
    if (!target) return false;
    m_wrappedToFirst = 1;
  }
  if (target == m_currentItem) return false;
  mwListItem* old = m_currentItem;
  const bool oldInView = old && InView(old->index);
  const int32_t index = target->index;
  m_currentIndex = index;
  const int32_t place = m_wrappedToFirst ? 0 : m_wrappedToLast ? count - 1 : index;
  if (InView(place)) {
    if (old) RepaintItem(old);
    RepaintItem(target);
  } else {
    int32_t first;
    // A step from a visible item scrolls just far enough: with five rows, moving from 7 to 8 gives
    // first 4 and puts 8 in the bottom row. Coming from an item out of view, the target goes to
    // the top row unless the last page starts earlier. A wrap to 0 gives -4, which becomes 0.
    if (!oldInView) first = index + m_visibleRows >= count ? count - m_visibleRows : index;
    else first = index - m_visibleRows + 1;
    if (first < 0) first = 0;
    SetFirstVisible(first, 0);
  }
  MakeCurrent(target);
  return true;
}

fwResult mwListBox::OnKeyDown(mwKeyInput input) {
  const uint32_t key = input.key;
  // Replaces the pointer state that OnMouseDown and OnMouseUp store here.
  m_lastPointerParam = -1;
  if (!m_hasFocus) return FW_FAIL;
  if (key < kFirstListKey || key > kLastListKey) return MW_KEY_NOT_USED;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  if (key == KC_UP || key == kKeyUp2) MoveUp();
  else if (key == KC_DOWN || key == kKeyDown2) MoveDown();
  else if (key == KC_LEFT || key == KC_RIGHT) Notify(MW_LBN_LEAVE, Minus1(), 0, 0);
  return MW_KEY_NOT_USED;
}

fwResult mwListBox::OnKeyUp(mwKeyInput input) {
  m_lastPointerParam = -1;
  if (!m_hasFocus) return FW_FAIL;
  // Activation waits for the release, so repeated key-downs while the key is held activate
  // nothing.
  if (input.key == KC_OK) Activate();
  return MW_OK;
}

// ------------------------------------------------------------ pointer and wheel

mwListRow* mwListBox::RowAtPoint(int32_t x, int32_t y) const {
  // A row that is hit may have no item, as rows can outnumber the items; callers test row->item as
  // well.
  for (int32_t k = 0; k < RowCount(); ++k) {
    mwListRow* row = RowAt(k);
    if (row->rect.PtInRect(fwPoint(x, y))) return row;
  }
  return nullptr;
}

void mwListBox::OnPointer(fwPoint at, bool release) {
  mwListRow* row = RowAtPoint(at.x, at.y);
  if (!row || !row->item) return;
  mwListItem* item = row->item;
  if (!Selectable(item)) {
    if (!m_selectedItem && m_currentItem && InView(m_currentIndex)) m_selectedItem = m_currentItem;
    return;
  }
  if (item != m_currentItem) {
    if (mwListItem* old = m_currentItem) {
      // In this style the selection does not stay behind when the current item moves on. The flag
      // is cleared directly instead of through Select, so no MW_LBN_DESELECTED is sent.
      if ((m_listStyle & MW_LBS_NOFOCUSFRAME) && (old->flags & MW_LIF_SELECTED)) {
        old->flags &= ~MW_LIF_SELECTED;
        if (m_selectedCount > 0) --m_selectedCount;
        if (m_selectedItem == old) m_selectedItem = nullptr;
      }
      RepaintItem(old);
    }
    if (InView(item->index)) {
      MakeCurrent(item);
      RepaintItem(item);
    }
  }
  // The row under the release has usually just become current above, so pressing on one row and
  // releasing on another activates the second.
  if (release && item == m_currentItem) Activate();
}

fwResult mwListBox::OnMouseDown(mwPointerInput input) {
  m_lastPointerParam = int32_t(input.state);
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // Focus comes first because OnSetFocus may choose a current item of its own; the row under the
  // pointer then replaces it.
  SetFocus();
  OnPointer(input.ContentPoint(), false);
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwListBox::OnMouseUp(mwPointerInput input) {
  m_lastPointerParam = int32_t(input.state);
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  SetFocus();
  OnPointer(input.ContentPoint(), true);
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwListBox::OnMouseMove(int32_t x, int32_t y) {
  mwListRow* row = RowAtPoint(x, y);
  // Moving over a row selects its item but never toggles it off, and a list without MW_LBS_SELECT
  // ignores it.
  if (row && row->item) SetSelected(row->item->index, 1);
  return MW_E_NOT_IMPLEMENTED;
}

fwResult mwListBox::OnMouseWheel(mwWheelInput input) {
  if (input.keyState != mwWheelInput::kShiftOnly) {
    mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
    // A positive distance moves up. A step that makes no new item current falls through to the
    // parent.
    if (input.distance > 0 ? MoveUp() : MoveDown()) return MW_OK;
  }
  return WheelToParent(input);
}

fwResult mwListBox::OnPointerScroll(mwPointerScroll scroll) {
  // A step with no vertical part is not the list's.
  if (scroll.dy == 0) return MW_E_NOT_IMPLEMENTED;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // The sign is the reverse of the wheel's: a negative dy moves up.
  const bool moved = scroll.dy < 0 ? MoveUp() : MoveDown();
  return moved ? kStepUsed : MW_E_NOT_IMPLEMENTED;
}

// ------------------------------------------------------------ focus and size

fwResult mwListBox::OnSetFocus() {
  if (m_currentIndex == -1) {
    // Takes the first enabled item that may have focus. Disabled ones are remembered on the way,
    // so if all are disabled the last focusable one stays current. The members are set directly,
    // so the owner gets no MW_LBN_CURRENT for this.
    for (int32_t i = 0; i < Count(); ++i) {
      mwListItem* item = ItemAt(i);
      if (item->unfocusable) continue;
      m_currentItem = item;
      m_currentIndex = i;
      if (!(item->flags & MW_LIF_DISABLED)) break;
    }
  }
  auto bringIntoView = [this]() {
    if (m_currentIndex < 0 || InView(m_currentIndex)) return;
    // Puts the current item in the bottom row: index 9 with four rows gives a view of 6 to 9. If
    // that would start below 0, the item goes to the top row.
    const int32_t first = m_currentIndex - m_visibleRows + 1;
    SetFirstVisible(first < 0 ? m_currentIndex : first, 0);
  };
  // In a list without multiple selection the selected item overrides the current one, so focus
  // returns to the user's choice. A multiple list resumes at its current item.
  if (!(m_listStyle & MW_LBS_MULTIPLE)) {
    if (m_selectedItem) {
      m_currentItem = m_selectedItem;
      m_currentIndex = m_selectedItem->index;
      bringIntoView();
    }
  } else {
    bringIntoView();
  }
  m_hasFocus = 1;
  Update();
  InvalidateRect(nullptr, 0);
  if (mwEventManager* shell = Shell()) shell->SetDitheringFor(1, this);
  return MW_OK;
}

fwResult mwListBox::OnKillFocus() {
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // Sent before anything is cleared, so a handler can still ask for the current index.
  Notify(MW_LBN_LEAVE, Minus1(), 0, 0);
  m_hasFocus = 0;
  // A multiple list keeps its place for the next focus; in other lists OnSetFocus has to find it
  // again from the selected item or the first usable one.
  if (!(m_listStyle & MW_LBS_MULTIPLE)) {
    m_currentIndex = -1;
    m_currentItem = nullptr;
  }
  InvalidateRect(nullptr, 0);
  Update();
  if (mwManager* manager = mw_PeekManager()) {
    if (mwPointer* pointer = manager->Pointer()) pointer->SetFieldSkip(true);
  }
  if (mwEventManager* shell = Shell()) shell->SetDitheringFor(0, this);
  return MW_OK;
}

fwResult mwListBox::OnSize(const fwSize*) {
  if (!UpdateScrollBar()) {
    LayoutRowsForWindow();
    UpdateScrollBar();
  }
  return MW_OK;
}

fwResult mwListBox::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
  const int32_t R = m_lineHeight + 2;
  if (m_currentIndex < 0) return mwControl::MoveWindow(x, y, width, height, repaint);
  // The row height is tested because it is the divisor.
  const int32_t rows = R > 0 ? height / R : 0;
  if ((m_listStyle & MW_LBS_KEEP_CURRENT) && height > m_rect.Height()) {
    m_visibleRows = rows;
    // The view is set before the base call so that the growing window starts with the current
    // item. With 20 items and ten rows, current 4 gives 4 to 13. Current 15 would end at 24, so
    // the end is cut to 19 and the view becomes 10 to 19.
    m_lastVisible = m_visibleRows + m_currentIndex - 1;
    if (m_lastVisible > Count() - 1) m_lastVisible = Count() - 1;
    m_firstVisible = m_lastVisible - m_visibleRows + 1;
    if (m_firstVisible < 0) m_firstVisible = m_currentIndex;
    return mwControl::MoveWindow(x, y, width, height, repaint);
  }
  m_visibleRows = rows;
  const fwResult result = mwControl::MoveWindow(x, y, width, height, repaint);
  // A smaller window can push the current item out of view; it is then brought back in the bottom
  // row, as in OnSetFocus.
  if (m_currentIndex >= 0 && !InView(m_currentIndex)) {
    const int32_t first = m_currentIndex - m_visibleRows + 1;
    SetFirstVisible(first < 0 ? m_currentIndex : first, 0);
  }
  return result;
}
