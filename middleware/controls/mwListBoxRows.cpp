// The list box's visible side: rows and their binding to the items,
// scrolling and the list's own scroll bar, the check boxes of the rows, the
// marquee of the current item, painting with its colour rules, and the
// owner-draw record.
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwCheckBox.h"
#include "middleware/controls/mwControlDraw.h"
#include "middleware/controls/mwListBox.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwScrollBar.h"

namespace {

constexpr uint32_t kUtf8 = 70;
// Serves as the top margin too: row k starts at 3 + k * R, so the rows stay clear of the border
// lines on both sides.
constexpr int32_t kRowLeft = 3;
// Gap between a row's left edge and its text while the row has no check box; MakeRowCheckBox adds
// the box's share and DropRowCheckBox puts this value back.
constexpr int32_t kTextOffset = 2;
// A row step was tried; the bar may move its anchor.
constexpr fwResult kStepped = FW_E_EVT_PROCESS_DEF_HANDLER;
// The event is taken; nothing else handles it.
constexpr fwResult kTaken = MW_HANDLED;
// Manager option 7: item colour blocks do not count for the current item.
constexpr int kOptionNoItemColours = 7;

using mwdraw::Line;
using mwdraw::UsePen;

}  // namespace

// ------------------------------------------------------------ rows

void mwListBox::DropRowCheckBox(mwListRow* row) {
  if (mwCheckBox* box = row->checkBox) {
    // The row lets go of the pointer before the box is destroyed, so anything that runs during
    // Destroy finds a row without a box. The hold covers the Destroy call, and Release then gives
    // up the reference that MakeRowCheckBox took.
    row->checkBox = nullptr;
    mwHold<mwWindow> hold(static_cast<mwWindow*>(box));
    box->Destroy();
    box->Release();
  }
  row->checkBoxShown = 0;
  row->textOffset = kTextOffset;
}

void mwListBox::DestroyRows() {
  for (int32_t k = 0; k < RowCount(); ++k) {
    mwListRow* row = RowAt(k);
    // The box goes before its row is freed, because the box carries the row's address as its user
    // data and CheckBoxHandler reads the row through it.
    DropRowCheckBox(row);
    fw_Free(row);
  }
  m_rows.Free();
}

void mwListBox::LayoutRows(int32_t width, int32_t height) {
  // R is the row pitch used throughout this file: the line height plus 2. It is 2 even while the
  // line height is still 0, so the division below has a nonzero divisor.
  const int32_t R = m_lineHeight + 2;
  if (height <= 0) {
    m_visibleRows = 0;
    return;
  }
  m_visibleRows = height / R;
  // Rows are rebuilt rather than resized, and the new ones start zeroed, with no item and no check
  // box, until BindRowsFrom fills them. With a line height of 14 and a height of 100, R is 16 and
  // 6 rows are made.
  DestroyRows();
  for (int32_t k = 0; k < m_visibleRows; ++k) {
    auto* row = static_cast<mwListRow*>(fw_AllocZero(sizeof(mwListRow)));
    // When memory runs out the list keeps the rows it has. RowCount can then be smaller than
    // m_visibleRows, which is why loops over rows use RowCount.
    if (!row) break;
    row->owner = this;
    row->textOffset = kTextOffset;
    if (!m_rows.Add(reinterpret_cast<fwWord>(row))) {
      fw_Free(row);
      break;
    }
  }
  // The 6 is the margin of 3 on each side. A width of 120 gives rows 114 wide, from 3 to 117; a
  // bar 12 wide reduces that to 102.
  m_rowTextWidth = width - 6;
  if (m_vbar) {
    int32_t barWidth = 0;
    GetClientWidth(3, &barWidth);
    m_rowTextWidth -= barWidth;
  }
  for (int32_t k = 0; k < RowCount(); ++k) {
    const int32_t top = kRowLeft + k * R;
    RowAt(k)->rect = fwRect(kRowLeft, top, m_rowTextWidth + kRowLeft, top + R);
  }
  if (m_listStyle & MW_LBS_CHECKBOXES) CreateRowCheckBoxes();
  // m_firstVisible starts at -1, and until it is set there is nothing to bind. Otherwise the same
  // first item is kept, and the last one follows from the new number of rows.
  if (m_firstVisible >= 0) {
    m_lastVisible = m_firstVisible + m_visibleRows - 1;
    if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) bar->SetPosition(uint32_t(R * m_firstVisible));
    BindRowsFrom(m_firstVisible);
  }
  // With single selection, a layout that leaves the selected item outside the view moves the view
  // to it. With 20 items and 5 rows the last full page starts at 15: selected item 3 becomes the
  // first row, while item 18 gives first = 15. A list shorter than the view gives a negative
  // start, which becomes 0.
  if (m_selectedItem && !(m_listStyle & MW_LBS_MULTIPLE) && !InView(m_selectedItem->index)) {
    int32_t first = Count() - m_visibleRows;
    if (m_selectedItem->index < first) first = m_selectedItem->index;
    if (first < 0) first = 0;
    m_firstVisible = first;
    m_lastVisible = first + m_visibleRows - 1;
    BindRowsFrom(first);
  }
}

void mwListBox::BindRow(mwListRow* row, mwListItem* item) {
  // The row only borrows the item. A null item empties the row, which painting then passes over.
  row->item = item;
  row->needsPaint = item ? 1 : 0;
  if ((m_listStyle & MW_LBS_CHECKBOXES) && item && !item->unfocusable) {
    // The box is made the first time the row needs one and is then reused for whatever item
    // scrolls into the row; only its state is set again.
    if (!row->checkBox) MakeRowCheckBox(row);
    if (mwCheckBox* box = row->checkBox) {
      box->SetState((item->flags & MW_LIF_SELECTED) ? MW_CHECK_ON : MW_CHECK_OFF);
      box->Show(1, 0);
      row->checkBoxShown = 1;
    }
  } else if (item && item->unfocusable) {
    // An unfocusable item has no box at all. Dropping it, rather than hiding it, also returns the
    // text to the plain offset, so such a row's text starts further left than its neighbours'.
    DropRowCheckBox(row);
  } else if (mwCheckBox* box = row->checkBox) {
    // An empty row keeps its box hidden, ready for the next item bound here.
    box->Show(0, 0);
    row->checkBoxShown = 0;
  }
}

void mwListBox::BindRowsFrom(int32_t index) {
  // With no visible rows m_lastVisible is below m_firstVisible, so this test also ends the call
  // then.
  if (index < m_firstVisible || index > m_lastVisible) return;
  int32_t right = 0, bottom = 0;
  // Binding runs to the last row, not just to the last item, so that rows left over after a
  // removal lose their old item pointers.
  for (int32_t k = index - m_firstVisible; k < RowCount(); ++k) {
    mwListRow* row = RowAt(k);
    BindRow(row, ItemAt(m_firstVisible + k));
    if (row->rect.right > right) right = row->rect.right;
    if (row->rect.bottom > bottom) bottom = row->rect.bottom;
  }
  // The invalid area starts at the window's corner and reaches the furthest right and bottom edges
  // of the rows bound, so rows above the first bound one are repainted too.
  const fwRect touched(0, 0, right, bottom);
  InvalidateRect(&touched, 0);
  Update();
}

void mwListBox::RepaintItem(mwListItem* item) {
  if (!item || !InView(item->index)) return;
  mwListRow* row = RowAt(item->index - m_firstVisible);
  // InView goes by m_visibleRows, which can exceed the rows really allocated, hence the test for a
  // missing row.
  if (!row) return;
  // Binding again, not just invalidating, is what brings the check box in line with the item's
  // selected flag.
  BindRow(row, item);
  const fwRect touched(0, 0, row->rect.right, row->rect.bottom);
  InvalidateRect(&touched, 0);
  Update();
}

void mwListBox::SetFirstVisible(int32_t index, int force) {
  if (index < 0) return;
  // A caller passes force when the items changed but the first position did not, so that the rows
  // are bound again. There is no upper limit here; callers keep the index within the list.
  if (!force && index == m_firstVisible) return;
  m_firstVisible = index;
  m_lastVisible = index + m_visibleRows - 1;
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) {
    // The bar counts in pixels of list height, not in items: with R = 16, first item 3 is position
    // 48. UpdateScrollBar sets the range in the same unit.
    bar->SetPosition(uint32_t((m_lineHeight + 2) * index));
    bar->Update();
  }
  BindRowsFrom(index);
}

void mwListBox::ScrollDownOne() {
  // Stops once the last item is in view: with 10 items and 6 rows, first = 4 shows items 4 to 9,
  // and 9 + 1 < 10 fails.
  if (m_lastVisible + 1 < Count()) SetFirstVisible(m_firstVisible + 1, 0);
}

void mwListBox::ScrollUpOne() {
  if (m_firstVisible > 0) SetFirstVisible(m_firstVisible - 1, 0);
}

// ------------------------------------------------------------ scroll bar

bool mwListBox::UpdateScrollBar() {
  // Applies only to a bar the list manages itself. For such a bar, call this after the number of
  // items or the row height changes, since the range is set from both on every call.
  if (!m_managesScrollBar) return false;
  const int32_t R = m_lineHeight + 2;
  const int32_t height = m_rect.Height();
  // Before the first layout there is no row count yet, so it is worked out from the window's
  // height.
  const int32_t rows = m_visibleRows > 0 ? m_visibleRows : height / R;
  const int32_t count = Count();
  bool changed = false;
  if (!m_vbar && count > rows && rows >= 1) {
    int32_t width = 0;
    if (mwEventManager* shell = Shell()) shell->GetDefaultScrollBarWidth(&width);
    // A list of short rows gets a bar no wider than a row's share of the
    // height.
    const int32_t share = height / rows;
    // A height of 100 with 10 rows gives a share of 10, which replaces the default width; with 6
    // rows the share is 16 and the default stands.
    if (share < 11) width = share;
    SetVScrollBarWidth(width);
    CreateVScrollBar();
    changed = m_vbar != nullptr;
  }
  // Creating needs more items than rows, removing needs fewer, so an equal number changes nothing.
  // With 6 rows the bar appears at 7 items, stays at 6 and goes at 5.
  if (m_vbar && m_visibleRows > count) {
    RemoveVScrollBar();
    changed = true;
  }
  void* table = nullptr;
  if (m_vbar && fw_Succeeded(m_vbar->QueryInterface(CLSID_VSCROLLBAR, &table)) && table) {
    auto* bar = static_cast<IScrollBar*>(table);
    if (mwWindow* barWindow = mw_WindowOf(m_vbar)) barWindow->SetUserData(reinterpret_cast<uintptr_t>(this));
    bar->SetNotifyHandler(&mwListBox::ScrollHandler);
    // Range and position repaint the bar themselves when its thumb moves; a
    // new bar is painted whole.
    bar->SetRange(uint32_t(R * count));
    // A list without a first item yet has m_firstVisible = -1, which must not become a huge
    // unsigned position.
    bar->SetPosition(uint32_t(R * (m_firstVisible > 0 ? m_firstVisible : 0)));
    if (changed) {
      if (mwWindow* barWindow = mw_WindowOf(m_vbar)) barWindow->Update();
    }
  }
  // The width left for text depends on whether the bar is there, so the rows are laid out again.
  // The result tells the caller that this has already been done.
  if (changed) LayoutRowsForWindow();
  return changed;
}

fwResult mwListBox::ScrollHandler(fwEvent* event, uintptr_t userData) {
  auto* self = reinterpret_cast<mwListBox*>(userData);
  if (!self || !event) return MW_OK;
  // The list is held for the whole notification, because handling it moves the focus and repaints.
  mwHold<mwWindow> hold(static_cast<mwWindow*>(self));
  return self->OnScrollNotify(event);
}

fwResult mwListBox::OnScrollNotify(const fwEvent* event) {
  const int32_t R = m_lineHeight + 2;
  const int32_t count = Count();
  if (event->id == MW_SBN_VPRESS) {
    SetFocus();
    switch (uint32_t(event->param1)) {
      case MW_SB_LINE_UP:
        if (m_firstVisible > 0) ScrollUpOne();
        return MW_OK;
      case MW_SB_LINE_DOWN: ScrollDownOne(); return MW_OK;
      case MW_SB_PAGE_UP:
        if (count > m_visibleRows && m_firstVisible > 0) {
          const int32_t first = m_firstVisible - m_visibleRows;
          // A page that would start before the first item starts at 0 instead.
          SetFirstVisible(first < 0 ? 0 : first, 0);
        }
        return MW_OK;
      case MW_SB_PAGE_DOWN:
        if (count > m_visibleRows) {
          int32_t first = m_firstVisible + m_visibleRows;
          // The last page is kept full: with 20 items, 6 rows and first = 12, the sum 18 + 6
          // exceeds 20, so first becomes 14.
          if (first + m_visibleRows > count) first = count - m_visibleRows;
          SetFirstVisible(first, 0);
        }
        return MW_OK;
      default: return FW_E_EVT_PROCESS_DEF_HANDLER;
    }
  }
  if (event->id == MW_SBN_VDRAG) {
    // A drag's param2 is a signed distance: positive scrolls down, negative scrolls up.
    const int32_t d = int32_t(intptr_t(event->param2));
    if (d >= 1) {
      bool stepped = false;
      if (d > R) {
        ScrollDownOne();
        // A move longer than a row takes one step and adds the rest to what is pending: d = 20
        // with R = 16 steps once and adds 5.
        m_dragDown = m_dragDown - R + d + 1;
        stepped = true;
      } else {
        m_dragDown += d;
      }
      // Short moves add up until they make a row. With R = 16, three moves of 5 leave 15 pending
      // and give no step; a fourth makes 20, which steps once and keeps 4. One notification steps
      // at most twice.
      if (m_dragDown >= R) {
        ScrollDownOne();
        m_dragDown -= R;
        stepped = true;
      }
      // A step counts as tried even when the list already stood at its end and did not move.
      return stepped ? kStepped : MW_FAIL;
    }
    // Upward moves are acted on only when longer than a row. The comparison negates in 64 bits
    // because the lowest 32-bit value has no positive counterpart.
    if (d < 0 && -int64_t(d) > R) {
      if (m_firstVisible > 0) ScrollUpOne();
      m_dragUp = m_dragUp - R - d + 1;
      if (m_dragUp >= R) {
        if (m_firstVisible > 0) ScrollUpOne();
        m_dragUp -= R;
      }
      return kStepped;
    }
    return MW_FAIL;
  }
  return MW_OK;
}

// ------------------------------------------------------------ check boxes

void mwListBox::MakeRowCheckBox(mwListRow* row) {
  auto* box = new (std::nothrow) mwCheckBox();
  if (!box) return;
  // This reference becomes the row's own when the box is stored below; on a failed Create it is
  // released at once and the row stays without a box. The row must not have a box already, or that
  // one would be lost and the offset added twice.
  box->AddRef();
  box->SetFontAttribute(MW_FONT_ATTR_SIZE, Property(MW_CPROP_FONT_SIZE));
  box->SetFontAttribute(MW_FONT_ATTR_WEIGHT, Property(MW_CPROP_FONT_WEIGHT));
  fwSize size;
  box->GetPreferredSize(&size);
  // The box is centred in the row's height: 12 high in a row of 16 leaves 2 above it. The row's
  // rectangle must therefore be set before this runs.
  const int32_t rowHeight = row->rect.Height();
  const fwRect place(row->rect.left + 2, row->rect.top + (rowHeight - size.height) / 2,
                     row->rect.left + 2 + size.width, row->rect.top + (rowHeight - size.height) / 2 + size.height);
  if (fw_Failed(box->Create(&place, static_cast<mwWindow*>(this), reinterpret_cast<uintptr_t>(row)))) {
    box->Destroy();
    box->Release();
    return;
  }
  box->SetEventHandler(&mwListBox::CheckBoxHandler);
  row->checkBox = box;
  // For a row at left 3 and a box 12 wide the offset goes from 2 to 19. The box covers 5 to 17,
  // and the text starts at 3 + 19 = 22.
  row->textOffset += row->rect.left + 2 + size.width;
}

void mwListBox::CreateRowCheckBoxes() {
  for (int32_t k = 0; k < RowCount(); ++k) {
    mwListRow* row = RowAt(k);
    // Rows not yet bound to an item are passed over; they get their boxes when BindRowsFrom
    // reaches them.
    if (row->item && !row->item->unfocusable) BindRow(row, row->item);
  }
}

fwResult mwListBox::CheckBoxHandler(fwEvent* event, uintptr_t userData) {
  auto* row = reinterpret_cast<mwListRow*>(userData);
  if (!event || !row || !row->owner) return FW_E_EVT_PROCESS_DEF_HANDLER;
  if (event->id != EV_MOUSE_DOWN && event->id != EV_MOUSE_UP) return FW_E_EVT_PROCESS_DEF_HANDLER;
  // List and item are copied out of the row here, and the row is not read again afterwards: a new
  // layout during the calls below would free it.
  mwListBox* list = row->owner;
  mwListItem* item = row->item;
  // Neither the press nor the release goes on to the check box: the list
  // toggles the item itself.
  if (event->id == EV_MOUSE_UP || !item || (item->flags & MW_LIF_DISABLED)) return kTaken;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(list));
  if (list->m_currentItem) list->RepaintItem(list->m_currentItem);
  list->MakeCurrent(item);
  list->Activate();
  list->SetFocus();
  return kTaken;
}

// ------------------------------------------------------------ marquee

void mwListBox::StopMarquee() {
  m_marqueeTimer.Stop();
}

void mwListBox::StartMarquee(mwListItem* item) {
  // With a period of 0 this returns before StopMarquee; a timer still running is then stopped by
  // its own next tick.
  if (m_marqueePeriod == 0 || !item) return;
  const int32_t width = MeasureWideText(item->text).width;
  // The old marquee ends before the style is looked at, so calling this without the marquee style
  // simply leaves it stopped.
  StopMarquee();
  if (!(m_listStyle & MW_LBS_MARQUEE)) return;
  mwListRow* first = RowAt(0);
  const int32_t firstOffset = first ? first->textOffset : kTextOffset;
  // In the wide style only text that fills the room moves. A row 94 wide with an offset of 2 has
  // room for 92: text 80 wide stays still, text 92 wide scrolls. The offset comes from the first
  // row, whichever row shows the item.
  if ((m_listStyle & MW_LBS_MARQUEE_WIDE) && m_rowTextWidth - firstOffset > width) return;
  if (!m_marqueeTimer.Start(uint32_t(m_marqueePeriod), &mwListBox::MarqueeTick, this, 1)) return;
  m_marqueeTextWidth = width;
  m_marqueeOffset = firstOffset;
  // One tick moves the text by the average width of a character, measured over four.
  m_marqueeStep = MeasureCharsWidth(4).width / 4;
}

fwResult mwListBox::MarqueeTick(void* context) {
  if (auto* self = static_cast<mwListBox*>(context)) {
    mwHold<mwWindow> hold(static_cast<mwWindow*>(self));
    self->OnMarqueeTick();
  }
  return MW_OK;
}

void mwListBox::OnMarqueeTick() {
  if (m_marqueePeriod == 0) {
    StopMarquee();
    return;
  }
  if (m_currentIndex < 0 || !InView(m_currentIndex)) {
    m_marqueeOffset = 0;
    return;
  }
  // The repaint is asked for before the offset moves on, so the first tick still shows the text at
  // its starting place.
  RepaintItem(ItemAt(m_currentIndex));
  m_marqueeOffset -= m_marqueeStep;
  // The text has left the row on the left once its right end is below 0. Text 60 wide starting at
  // 2 with a step of 7 reaches -54, then -61, and re-enters from beyond the right edge.
  if (m_marqueeOffset + m_marqueeTextWidth < 0) {
    mwListRow* first = RowAt(0);
    m_marqueeOffset = first ? first->rect.right : 0;
  }
}

// ------------------------------------------------------------ drawing

void mwListBox::ColoursOf(const mwListItem* item, bool focusedCurrent, mwColor* background, mwColor* text) const {
  const mwColor* c = m_colors;
  const bool selected = item && (item->flags & MW_LIF_SELECTED);
  const bool disabled = item && (item->flags & MW_LIF_DISABLED);
  const mwColor* own = item ? item->itemColors : nullptr;
  // The focused current item has rules of its own and returns before the disabled and highlight
  // rules below. m_colors must be loaded by now, which OnDrawControl sees to.
  if (focusedCurrent && item) {
    if (m_listStyle & MW_LBS_SELECT) {
      mwManager* manager = mw_PeekManager();
      // The constant counts options from 1 while GetOption is given one less. With the option set,
      // the item's own block is ignored here but still counts for other rows.
      const mwColor* mine = manager && manager->GetOption(kOptionNoItemColours - 1) ? nullptr : own;
      // This case swaps the item's own words 2 and 3, so its usual text colour becomes the
      // background; the next case leaves them in their normal roles.
      if (m_lastPointerParam == -1 || (m_listStyle & MW_LBS_NOFOCUSFRAME)) {
        *background = mine ? mine[2] : c[7];
        *text = mine ? mine[3] : c[6];
      } else if (!selected) {
        *background = mine ? mine[3] : c[1];
        *text = mine ? mine[2] : c[0];
      } else {
        *background = c[3];
        *text = c[2];
      }
    } else {
      *background = c[7];
      *text = c[6];
    }
    return;
  }
  // Disabled wins over selected. An item's own block covers the disabled and plain states, while a
  // selected row takes the list's colours regardless of it.
  if (disabled) {
    *background = own ? own[5] : c[9];
    *text = own ? own[4] : c[8];
  } else if (!selected) {
    *background = own ? own[3] : c[1];
    *text = own ? own[2] : c[0];
  } else {
    *background = c[3];
    *text = c[2];
  }
  // The highlight replaces the background of plain rows, even one from the item's own block.
  if (m_highlighted && !selected && !disabled) *background = c[13];
}

void mwListBox::DrawRow(mwCanvas* canvas, IBase* font, const mwListRow* row, bool focusedCurrent) {
  mwColor background = 0, text = 0;
  ColoursOf(row->item, focusedCurrent, &background, &text);
  const fwRect r = row->rect;
  // The clip keeps long text and the marks inside this row. The caller must pass a row that has an
  // item, as its text is read without a test.
  canvas->SetClipRect(&r);
  canvas->SetBrushColor(&background, nullptr);
  UsePen(canvas, text);
  canvas->FillRect(&r);
  const fwWString& label = row->item->text;
  if (font && label.GetLength() > 0) {
    const fwRect place(r.left + row->textOffset, r.top, r.right, r.bottom);
    static_cast<ICanvasText*>(canvas)->DrawWideText(font, label.GetBuffer(), 0, label.GetLength(), &place,
                                                     MW_WS_KEEP, 0);
  }
  if (focusedCurrent) {
    // Word 17 of the colour record is used as a choice, not a colour: 1 draws a rectangle one
    // pixel inside the row, 2 draws two triangles near the right edge, and other values draw no
    // mark.
    const mwColor mark = m_colors[17];
    if (mark == 1) {
      const fwRect inner(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
      canvas->DrawRect(&inner);
    } else if (mark == 2) {
      // Triangles fill with the brush: in the text's colour, not the row's.
      canvas->SetBrushColor(&text, nullptr);
      const fwPoint up(r.right - 7, r.top + 3), down(r.right - 7, r.top + 9);
      canvas->DrawTriangle(&up, 3, 3, 1);
      canvas->DrawTriangle(&down, 3, 3, 2);
    }
  }
  canvas->ResetClipRect();
}

void mwListBox::DrawMarqueeRow(mwCanvas* canvas, IBase* font, const mwListRow* row) {
  mwColor background = 0, text = 0;
  ColoursOf(row->item, true, &background, &text);
  const fwRect r = row->rect;
  canvas->SetBrushColor(&background, nullptr);
  UsePen(canvas, text);
  canvas->FillRect(&r);
  fwRect clip = r;
  // The background is filled over the whole row first; then the clip moves to just left of the
  // text's normal start, so moving text does not run over the check box.
  if (m_listStyle & MW_LBS_CHECKBOXES) clip.left = r.left + row->textOffset - 1;
  canvas->SetClipRect(&clip);
  const mwColor none = MW_COLOR_NONE;
  canvas->SetBrushColor(&none, nullptr);
  const fwWString& label = row->item->text;
  if (font && label.GetLength() > 0) {
    // The place is as wide as the whole text and may reach past the row on either side; the clip
    // cuts it.
    const fwRect place(r.left + m_marqueeOffset, r.top, r.left + m_marqueeOffset + m_marqueeTextWidth + 1, r.bottom);
    static_cast<ICanvasText*>(canvas)->DrawWideText(font, label.GetBuffer(), 0, label.GetLength(), &place,
                                                     MW_WS_KEEP, 0);
  }
  canvas->ResetClipRect();
}

void mwListBox::DrawFrame(mwCanvas* canvas) {
  const mwColor* c = m_colors;
  // Relies on OnDrawControl having filled m_clientRect for this paint; outside painting it is
  // empty.
  const int32_t L = m_clientRect.left, T = m_clientRect.top, R = m_clientRect.right, B = m_clientRect.bottom;
  const bool bar = m_vbar != nullptr;
  UsePen(canvas, c[10]);
  Line(canvas, L, T, R, T);
  Line(canvas, L, T + 1, R, T + 1);
  Line(canvas, L, T + 1, L, B - 1);
  Line(canvas, L + 1, T + 1, L + 1, B - 2);
  UsePen(canvas, c[11]);
  // The right-hand lines are left out when the scroll bar takes up that side.
  if (!bar) Line(canvas, R - 1, T + 1, R - 1, B - 1);
  Line(canvas, L + 1, B - 1, R - 1, B - 1);
  UsePen(canvas, c[12]);
  if (!bar) Line(canvas, R, T, R, B);
  Line(canvas, L, B, R, B);
  // The focus lines go over the border already drawn, so they must come last.
  if (m_hasFocus && !(m_listStyle & MW_LBS_NOFOCUSFRAME)) {
    UsePen(canvas, c[15], 5);
    Line(canvas, L, T, R, T);
    Line(canvas, L, T, L, B - 1);
    UsePen(canvas, c[15], 2);
    Line(canvas, R, T, R, B);
    UsePen(canvas, c[15], 5);
    Line(canvas, L, B, R, B);
  }
}

fwResult mwListBox::OnDrawControl(mwCanvas* canvas, const fwRect* update) {
  if (!canvas) return MW_OK;
  // Colours are loaded on the first paint if nobody set them; everything drawn below reads
  // m_colors without a test.
  if (!m_colors && fw_Failed(SetColors(nullptr))) return MW_FAIL;
  const mwColor oldBrush = canvas->Brush();
  const mwPen oldPen = canvas->Pen();
  GetClientRect(&m_clientRect);
  m_paintRect = update ? *update : m_clientRect;
  const mwColor back = m_highlighted ? m_colors[13] : m_colors[1];
  canvas->SetBrushColor(&back, nullptr);
  canvas->FillRect(&m_paintRect);
  fwRef font;
  *font.Slot() = GetFont();
  for (int32_t k = 0; k < RowCount(); ++k) {
    const mwListRow* row = RowAt(k);
    if (!row->item || row->rect.Intersect(m_paintRect).IsRectEmpty()) continue;
    // The focused current row is left for the step after the loop, which picks its special colours
    // or the marquee.
    if (m_hasFocus && row->item->index == m_currentIndex) continue;
    DrawRow(canvas, font.Get(), row, false);
  }
  if (m_currentIndex >= 0 && InView(m_currentIndex)) {
    const mwListRow* row = RowAt(m_currentIndex - m_firstVisible);
    if (row && row->item) {
      if (m_marqueeTimer.IsRunning() && m_hasFocus) DrawMarqueeRow(canvas, font.Get(), row);
      else DrawRow(canvas, font.Get(), row, m_hasFocus != 0);
    }
  }
  DrawFrame(canvas);
  // The overlay covers the whole client area, rows and frame included, so it has to follow them.
  if (m_highlighted) {
    const mwColor overlay = m_colors[16];
    canvas->SetBrushColor(&overlay, nullptr);
    canvas->FillRect(&m_clientRect);
  }
  m_paintRect.SetRectEmpty();
  m_clientRect.SetRectEmpty();
  canvas->SetBrushColor(&oldBrush, nullptr);
  canvas->SetPen(&oldPen, nullptr);
  return MW_OK;
}

// ------------------------------------------------------------ owner draw

fwResult mwListBox::OnOwnerDraw(mwCanvas*, const fwRect*) {
  // A list that never had an item is not painted at all.
  if (!m_items) return MW_FAIL;
  const auto callback = reinterpret_cast<mwListOwnerDraw>(OwnerDrawCallback());
  if (!OwnerDrawActive() || !callback || !m_drawInfo) return MW_OK;
  const int32_t count = Count();
  // At least one element is requested, so an empty list is not mistaken for a failed allocation.
  auto* items = static_cast<mwListDrawItem*>(fw_AllocZero(sizeof(mwListDrawItem) * size_t(count > 0 ? count : 1)));
  auto* selected = static_cast<int16_t*>(fw_AllocZero(sizeof(int16_t) * size_t(m_selectedCount > 0 ? m_selectedCount : 1)));
  auto* texts = static_cast<fwString*>(fw_Alloc(sizeof(fwString) * size_t(count > 0 ? count : 1)));
  if (!items || !selected || !texts) {
    fw_Free(items);
    fw_Free(selected);
    fw_Free(texts);
    return MW_FAIL;
  }
  int32_t selectedFound = 0;
  for (int32_t i = 0; i < count; ++i) {
    const mwListItem* item = ItemAt(i);
    // The string block is raw memory, so each string is constructed in place here and destroyed by
    // hand before the block is freed.
    new (&texts[i]) fwString();
    if (item->text.GetLength() > 0) item->text.Encode(kUtf8, texts[i]);
    // The record borrows the string's buffer, so the text is valid only during the callback. An
    // empty item gets an empty string, never null.
    items[i].text = texts[i].GetLength() > 0 ? texts[i].GetBuffer() : "";
    items[i].index = int16_t(item->index);
    items[i].tag = int16_t(item->tag);
    items[i].enabled = (item->flags & MW_LIF_DISABLED) ? 0 : 1;
    items[i].itemColors = item->itemColors;
    // The buffer was sized from m_selectedCount, so the test keeps the writes inside it; the
    // callback is given the number actually found.
    if ((item->flags & MW_LIF_SELECTED) && selectedFound < m_selectedCount) selected[selectedFound++] = int16_t(i);
  }
  *m_drawInfo = mwListDrawInfo{this,
                               m_highlighted,
                               int16_t(m_firstVisible),
                               int16_t(m_visibleRows),
                               int16_t(count),
                               selected,
                               int16_t(selectedFound),
                               int16_t(m_currentIndex),
                               uint8_t((m_listStyle & MW_LBS_CHECKBOXES) ? 1 : 0),
                               items,
                               m_listStyle};
  callback(0, 0, OwnerDrawContext(), m_drawInfo);
  // m_drawInfo outlives this call and can be reached through DrawInfo, so its pointers are cleared
  // before the arrays are freed.
  m_drawInfo->items = nullptr;
  m_drawInfo->selected = nullptr;
  // Uses the count taken before the callback, so exactly the strings constructed above are
  // destroyed.
  for (int32_t i = 0; i < count; ++i) texts[i].~fwString();
  fw_Free(texts);
  fw_Free(items);
  fw_Free(selected);
  return FW_E_EVT_PASS_DEF_HANDLER;
}
