// The list view (see uiListView.h).
#include "ui/toolkit/uiListView.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// The second codes of up and down.
constexpr uintptr_t kKeyUp2 = 2064;
constexpr uintptr_t kKeyDown2 = 2065;

// A glide snaps to the item boundary once it is this close.
constexpr int32_t kSnapDistance = 10;
constexpr int32_t kGlideDistance = 4;

// InsertAt allocates this many slots first and doubles from there: 8, 16, 32.
constexpr int32_t kFirstCapacity = 8;

}  // namespace

uiListView::uiListView() = default;

// The qualified call names this class's own version, since a derived part is already gone when a
// base destructor runs.
uiListView::~uiListView() { uiListView::Destroy(); }

// Once m_hasList is false, InsertAt and AddItem refuse new items and GetItemCount gives 0, so
// nothing can be added to a destroyed list.
void uiListView::Destroy() {
  FreeItems();
  m_hasList = false;
  uiControl::Destroy();
}

// ------------------------------------------------------------ the item list

uiListItem* uiListView::GetItem(int32_t index) const {
  return (index < 0 || index >= m_count) ? nullptr : m_items[index];
}

int32_t uiListView::GetItemCount() const { return m_hasList ? m_count : 0; }

// Stores the pointer and nothing more; owner, colours and rectangle are the caller's job. The
// index may equal m_count, which appends. On false the array is unchanged and the item still
// belongs to the caller.
bool uiListView::InsertAt(int32_t index, uiListItem* item) {
  if (!m_hasList || index < 0 || index > m_count) return false;
  if (m_count == m_capacity) {
    const int32_t capacity = m_capacity ? m_capacity * 2 : kFirstCapacity;
    auto* grown = static_cast<uiListItem**>(fw_Alloc(sizeof(uiListItem*) * size_t(capacity)));
    // The old array is still in place here, so a failed allocation loses no items.
    if (!grown) return false;
    if (m_count) std::memcpy(grown, m_items, sizeof(uiListItem*) * size_t(m_count));
    fw_Free(m_items);
    m_items = grown;
    m_capacity = capacity;
  }
  // The ranges overlap, hence memmove. Inserting at 1 in a list of 3 moves two pointers up one
  // slot; appending moves none.
  std::memmove(m_items + index + 1, m_items + index, sizeof(uiListItem*) * size_t(m_count - index));
  m_items[index] = item;
  ++m_count;
  return true;
}

// Closes the gap in the array and hands the item to the caller, who must delete it. Rectangles,
// content height and the current index are not adjusted here; RemoveItem does the geometry itself.
uiListItem* uiListView::TakeAt(int32_t index) {
  uiListItem* item = GetItem(index);
  if (!item) return nullptr;
  std::memmove(m_items + index, m_items + index + 1, sizeof(uiListItem*) * size_t(m_count - index - 1));
  --m_count;
  // A pressed item that leaves the list must be forgotten, or OnPointerUp would compare against a
  // dangling pointer.
  if (m_pressedItem == item) m_pressedItem = nullptr;
  return item;
}

void uiListView::FreeItems() {
  m_pressedItem = nullptr;
  while (m_count > 0) {
    // The count drops before the delete, so GetItem can no longer return the item while its
    // destructor runs.
    uiListItem* item = m_items[--m_count];
    delete item;
  }
  if (uiListItem** items = m_items) {
    m_items = nullptr;
    fw_Free(items);
  }
  // With capacity 0 the next insert allocates a new array instead of writing through the null
  // pointer.
  m_capacity = 0;
}

// Deletes the items but keeps the array and its capacity for reuse, unlike FreeItems. Content
// height, cursor and selection stay as they were, unlike in RemoveAllItems.
void uiListView::DeleteItems() {
  m_pressedItem = nullptr;
  while (m_count > 0) delete TakeAt(m_count - 1);
}

// Gives a newly inserted item the list's present colours, replacing any it was given before. Later
// colour changes reach it through ApplyToItems.
void uiListView::Adopt(uiListItem* item) {
  item->SetOwner(this);
  item->SetSeparatorColour(m_itemSeparatorColour);
  item->SetSelectionColour(m_itemSelectionColour);
  item->SetTextColour(m_itemTextColour);
  item->SetSelectedTextColour(m_itemSelectedTextColour);
}

// ------------------------------------------------------------ creation and placement

int uiListView::Create(uiWindow* parent, const fwRect* rect) {
  // A list that already has its native window is not created a second time.
  if (m_native || !rect) return 0;
  // Inside a window with its own off-screen buffer the list draws into
  // that; otherwise it gets a buffer of its own.
  uint32_t style = UIWS_SCROLLBAR_AUTOHIDE | UIWS_OFFSCREEN;
  // The walk starts at the parent and goes up through all ancestors, so a buffer several levels
  // above is enough to drop the off-screen style.
  for (uiWindow* w = parent; w; w = w->Parent()) {
    if (w->HasOwnBuffer()) {
      style = UIWS_SCROLLBAR_AUTOHIDE;
      break;
    }
  }
  if (!uiWindow::Create(parent, rect, style)) return 0;
  GetClientRect(&m_cursor);
  m_cachedScrollX = m_cursor.left;
  m_requestedHeight = rect->Height();
  m_requestedWidth = rect->Width();
  return 1;
}

fwResult uiListView::SetRect(const fwRect* rect, int repaint) {
  // The base window places the scroll bar along the new right edge.
  return uiWindow::SetRect(rect, repaint);
}

// The indent applies to the left side only: with margin 2, indent 10 and a client area from 0 to
// 100, items run from 12 to 98.
void uiListView::SetCursorSides() {
  fwRect client;
  GetClientRect(&client);
  m_cursor.left = m_margin + m_leftIndent + client.left;
  m_cursor.right = client.right - m_margin;
}

// Passes m_contentHeight on to the window only when it differs from what the window holds, and
// keeps the window's content width.
void uiListView::UpdateWindowContentHeight() {
  int32_t width = 0, height = 0;
  GetContentSize(&width, &height);
  if (height != m_contentHeight) SetContentSize(width, m_contentHeight);
}

void uiListView::Layout() {
  SetCursorSides();
  m_cursor.top = 0;
  m_cursor.bottom = 0;
  m_contentHeight = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    uiListItem* item = m_items[i];
    const int32_t height = item->Height();
    const int32_t top = height == 0 ? m_margin + m_cursor.top : m_rowGap + m_cursor.bottom;
    m_cursor.top = top;
    m_cursor.bottom = top + height;
    // Each item counts its height plus one gap: with gap 1, heights 20 and 30 give 52. AddItem,
    // InsertFirstItem and RemoveItem use the same sum, so they must change together.
    m_contentHeight += m_rowGap + height;
    item->SetRect(fwRect(m_cursor.left, top, m_cursor.right, top + height));
  }
  UpdateWindowContentHeight();
}

// Appends an item below the last one and takes ownership on success; items are later freed with
// delete. With margin 2, gap 1, a cursor top of 0 and items 20 high, the first lies at 2 to 22 and
// the second at 23 to 43. A return of 0 leaves the item with the caller.
int uiListView::AddItem(uiListItem* item) {
  if (!item || !m_hasList) return 0;
  SetCursorSides();
  const int32_t height = item->Height();
  const int32_t top = m_count == 0 ? m_margin + m_cursor.top : m_rowGap + m_cursor.bottom;
  const fwRect rect(m_cursor.left, top, m_cursor.right, top + height);
  // The insert comes before the adoption and the cursor update, so a refused item leaves the
  // layout as it was.
  if (!InsertAt(m_count, item)) return 0;
  Adopt(item);
  m_cursor.top = top;
  m_cursor.bottom = top + height;
  item->SetRect(rect);
  m_contentHeight += m_rowGap + height;
  UpdateWindowContentHeight();
  InvalidateRect(&rect);
  Redraw();
  return 1;
}

int uiListView::InsertFirstItem(uiListItem* item) {
  if (!item || !m_hasList) return 0;
  if (m_count == 0) return AddItem(item);
  const fwRect& first = m_items[0]->Rect();
  const int32_t height = item->Height();
  // The new item takes over the left, top and right edges of the old first item, and the rest of
  // the list is then pushed down to make room.
  const fwRect rect(first.left, first.top, first.right, first.top + height);
  if (!InsertAt(0, item)) return 0;
  Adopt(item);
  item->SetRect(rect);
  m_cursor.top = m_rowGap + m_cursor.bottom;
  // The bottom edge now matches the last item after the shift: from 43, with gap 1 and height 20,
  // it becomes 64, the same as 43 + 21. AddItem places the next item from this edge.
  m_cursor.bottom = m_cursor.top + height;
  m_contentHeight += m_rowGap + height;
  UpdateWindowContentHeight();
  const int32_t shift = m_rowGap + height;
  // Starts at 1 because index 0 is the new item, which already has its rectangle.
  for (int32_t i = 1; i < m_count; ++i) {
    fwRect moved = m_items[i]->Rect();
    moved.OffsetRect(0, shift);
    m_items[i]->SetRect(moved);
  }
  return 1;
}

void uiListView::RemoveItem(int32_t index) {
  m_focus = 1;
  uiListItem* item = GetItem(index);
  if (!item) return;
  const bool selectable = item->IsSelectable();
  // Both neighbours are looked up before the item is taken out, while the indexes still match the
  // list. Passing 0 for wrap keeps the search from jumping round to the other end, and a previous
  // item is sought only when no next one exists.
  const int32_t next = FindNextSelectable(index, 0);
  const int32_t previous = next == -1 ? FindPrevSelectable(index, 0) : -1;
  TakeAt(index);
  // The item is out of the list but not yet deleted, so its height can still be read.
  const int32_t shift = m_rowGap + item->Height();
  m_contentHeight -= shift;
  UpdateWindowContentHeight();
  delete item;
  // After TakeAt the first item that has to move up stands at the removed index itself.
  for (int32_t i = index; i < m_count; ++i) {
    fwRect moved = m_items[i]->Rect();
    moved.OffsetRect(0, -shift);
    m_items[i]->SetRect(moved);
  }
  // The cursor keeps describing the last item, so that an item added later
  // closes up to it instead of leaving the removed item's space blank.
  if (m_count == 0) {
    m_cursor.top = 0;
    m_cursor.bottom = 0;
  } else {
    m_cursor.top = m_items[m_count - 1]->Rect().top;
    m_cursor.bottom = m_items[m_count - 1]->Rect().bottom;
  }
  if (selectable) {
    // The next item slid down one place when the array closed up, hence next - 1; a previous item
    // keeps its index. This runs whenever the removed item was selectable, whether or not it was
    // the current one.
    if (next != -1) SetItemSelected(next - 1, 1);
    else if (previous != -1) SetItemSelected(previous, 1);
    else m_current = -1;
    InvalidateRect(nullptr);
    Redraw();
  }
}

void uiListView::RemoveAllItems() {
  m_pressedItem = nullptr;
  while (m_count > 0) delete TakeAt(m_count - 1);
  m_previous = -1;
  m_current = -1;
  m_contentHeight = 0;
  // The sides are worked out again by SetCursorSides when the next item is added.
  m_cursor = fwRect();
  InvalidateRect(nullptr);
  Redraw();
}

// ------------------------------------------------------------ selection

void uiListView::RefreshScrollPosition() { GetScrollPosition(&m_cachedScrollX, &m_cachedScrollY); }

// Makes a selectable item current and sets its highlight from `select`; with 0 the item still
// becomes current, which OnPointerUp uses to drop the highlight but keep the place. Index -1 with
// select 0 clears the current item. Any other unusable index leaves the current item alone. With a
// list present the result is 1 in all these cases.
int uiListView::SetItemSelected(int32_t index, int select) {
  if (!m_hasList) return 0;
  uiListItem* item = GetItem(index);
  if (item && item->IsSelectable()) {
    item->SetSelected(select);
    InvalidateRect(&item->Rect());
    m_previous = m_current;
    m_current = index;
    RefreshScrollPosition();
    // Records whether the item is in view at this scroll position; ScrollToCurrent brings the item
    // into view only when this is set.
    m_currentTracked = IndexInVisibleRange(m_current) ? 1 : 0;
  } else if (index == -1 && select == 0) {
    m_previous = m_current;
    m_current = -1;
  }
  // Selecting the current item again makes both indexes equal, so the highlight just set is not
  // taken away.
  if (m_current != m_previous) {
    if (uiListItem* previous = GetItem(m_previous)) {
      previous->SetSelected(0);
      InvalidateRect(&previous->Rect());
    }
  }
  Redraw();
  return 1;
}

// Works like SetItemSelected, except that the item is marked as tracked even when it is out of
// view, so a following ScrollToCurrent scrolls to it. An index that cannot be selected only causes
// a redraw.
int uiListView::SelectItem(int32_t index, int state) {
  if (!m_hasList) return 0;
  uiListItem* item = GetItem(index);
  if (!item || !item->IsSelectable()) {
    Redraw();
    return 1;
  }
  item->SetSelected(state);
  InvalidateRect(&item->Rect());
  m_previous = m_current;
  m_current = index;
  RefreshScrollPosition();
  m_currentTracked = 1;
  if (m_current != m_previous) {
    if (uiListItem* previous = GetItem(m_previous)) {
      previous->SetSelected(0);
      uiWindow::InvalidateRect(&previous->Rect());
    }
  }
  Redraw();
  return 1;
}

int uiListView::SelectVisibleItem() {
  // A current item that is still partly in view is simply selected again; otherwise the selection
  // moves to the item at the scroll position.
  if (!IsCurrentItemHidden()) return SelectItem(m_current, 1);
  const int32_t found = FindItemAtScrollPosition();
  // The old current item loses its highlight: it is no longer current.
  if (found != m_current) {
    // This must happen before m_current is overwritten: SelectItem will then see the same index as
    // previous and current and will not clear the old highlight.
    if (uiListItem* old = GetItem(m_current)) {
      old->SetSelected(0);
      InvalidateRect(&old->Rect());
    }
  }
  m_firstVisible = found;
  m_current = found;
  return SelectItem(found, 1);
}

// No current item counts as hidden, while an item that just touches an edge counts as visible.
// With scroll position 100 and client bottom 199, a bottom of 99 or a top of 300 is hidden, a
// bottom of 100 or a top of 299 is not.
bool uiListView::IsCurrentItemHidden() {
  uiListItem* item = GetItem(m_current);
  if (!item) return true;
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  fwRect client;
  GetClientRect(&client);
  return item->Rect().bottom < sy || item->Rect().top > client.bottom + sy;
}

void uiListView::SelectFirstSelectable() {
  m_focus = 1;
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  int32_t found = FindNextSelectable(-1, 1);
  if (uiListItem* item = GetItem(found)) {
    // An item cut by the top edge of the view is passed over for the next one: with scroll
    // position 20, an item from 0 to 50 is skipped.
    if (item->Rect().top < sy && item->Rect().bottom > sy) found = FindNextSelectable(found, 1);
  }
  SetItemSelected(found, 1);
}

void uiListView::SelectFirstForKeys(const fwRect* area) {
  uiListItem* first = GetItem(0);
  if (first && first->IsSelectable()) {
    SelectItem(0, 1);
  } else {
    const int32_t next = FindNextSelectable(0, 1);
    // With no usable item the search gives -1, and nothing is selected or scrolled.
    if (next < 1) return;
    SelectItem(next, 1);
  }
  // SelectItem has just refreshed the cached scroll position and marked the item as tracked, and
  // ScrollToCurrent depends on both.
  ScrollToCurrent(area);
  Layout();
}

// Takes a plain function pointer, so the lambdas passed in must not capture; the colour travels as
// the argument. The list is repainted once at the end, not once per item.
void uiListView::ApplyToItems(void (*apply)(uiListItem*, uint32_t), uint32_t colour) {
  for (int32_t i = 0; i < m_count; ++i) apply(m_items[i], colour);
  InvalidateRect(nullptr);
  Redraw();
}

void uiListView::SetItemBorderColour(uint32_t colour) {
  // The colour is kept as well as applied, because Adopt gives it to items added later. The two
  // text colour setters below work the same way.
  m_itemSeparatorColour = colour;
  ApplyToItems([](uiListItem* item, uint32_t c) { item->SetSeparatorColour(c); }, colour);
}

void uiListView::SetItemTextColour(uint32_t colour) {
  m_itemTextColour = colour;
  ApplyToItems([](uiListItem* item, uint32_t c) { item->SetTextColour(c); }, colour);
}

void uiListView::SetItemSelectedTextColour(uint32_t colour) {
  m_itemSelectedTextColour = colour;
  ApplyToItems([](uiListItem* item, uint32_t c) { item->SetSelectedTextColour(c); }, colour);
}

// ------------------------------------------------------------ navigation

int32_t uiListView::FindNextSelectable(int32_t index, int wrap) {
  // Keys may land only on items that are both selectable and visible.
  auto usable = [this](int32_t i) { return m_items[i]->IsSelectable() && m_items[i]->IsVisible(); };
  // The search starts after `index`, so -1 covers the whole list; lower values are raised to 0.
  for (int32_t i = index + 1 < 0 ? 0 : index + 1; i < m_count; ++i) {
    if (usable(i)) return i;
  }
  if ((m_listStyle & UILS_WRAP) && wrap == 1) {
    // The second pass covers the whole list, including `index` itself, so a sole usable item is
    // found again. With five items, index 3 and only item 1 usable, the first pass tries 4 and the
    // second finds 1.
    for (int32_t i = 0; i < m_count; ++i) {
      if (usable(i)) return i;
    }
  }
  return -1;
}

int32_t uiListView::FindPrevSelectable(int32_t index, int wrap) {
  auto usable = [this](int32_t i) { return m_items[i]->IsSelectable() && m_items[i]->IsVisible(); };
  // An index beyond the end is pulled back to the last item. From -1 this loop does not run at
  // all, and only the wrap pass can find something.
  for (int32_t i = (index - 1 >= m_count ? m_count - 1 : index - 1); i >= 0; --i) {
    if (usable(i)) return i;
  }
  if ((m_listStyle & UILS_WRAP) && wrap == 1) {
    for (int32_t i = m_count - 1; i >= 0; --i) {
      if (usable(i)) return i;
    }
  }
  return -1;
}

// Scrolls no further than needed to show the target, then selects it. With client bottom 200,
// margin 2 and scroll position 100 the view ends at 298, so an item from 290 to 320 moves the
// position to 122. The result is 1 or 0 and is used as a truth value by the two methods below.
fwResult uiListView::MoveTo(int32_t target) {
  uiListItem* item = GetItem(target);
  if (!item) return 0;
  fwRect client;
  GetClientRect(&client);
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  const int32_t viewBottom = client.bottom - m_margin + sy;
  int32_t y = sy;
  if (item->Rect().top < sy) y = item->Rect().top;
  else if (item->Rect().bottom > viewBottom) y = sy + (item->Rect().bottom - viewBottom);
  ScrollTo(sx, y);
  // Selecting after the scroll matters, since SetItemSelected caches the scroll position and
  // checks visibility against it.
  SetItemSelected(target, 1);
  return 1;
}

int uiListView::SelectPrevItem() {
  // With one item there is nowhere to go; in a wrapping list the move still counts as done, so
  // OnChar reports the key as handled.
  if (m_count == 1) return (m_listStyle & UILS_WRAP) ? 1 : 0;
  if (m_count == 0) return 0;
  const int32_t target = FindPrevSelectable(m_current, 1);
  if (target == -1) return 0;
  return MoveTo(target) ? 1 : 0;
}

int uiListView::SelectNextItem() {
  if (m_count == 1) return (m_listStyle & UILS_WRAP) ? 1 : 0;
  // Without a current item a step down does nothing, whereas SelectPrevItem in a wrapping list can
  // still start from the end.
  if (m_count == 0 || m_current == -1) return 0;
  const int32_t target = FindNextSelectable(m_current, 1);
  if (target == -1) return 0;
  return MoveTo(target) ? 1 : 0;
}

void uiListView::ScrollToCurrent(const fwRect* viewRect) {
  if (!viewRect) return;
  const int32_t viewHeight = viewRect->bottom - viewRect->top;
  // Content shorter than the view goes back to the top. Otherwise the position is capped: content
  // 500 in a view of 200 allows at most 301.
  if (m_contentHeight < viewHeight) m_cachedScrollY = 0;
  else if (m_cachedScrollY > m_contentHeight - viewHeight + 1) m_cachedScrollY = m_contentHeight - viewHeight + 1;
  uiListItem* item = GetItem(m_current);
  if (m_currentTracked && item) {
    if (item->Rect().top < m_cachedScrollY) m_cachedScrollY = item->Rect().top;
    // Tested after the top edge, so for an item taller than the view the bottom edge wins.
    if (m_cachedScrollY + viewHeight < item->Rect().bottom) m_cachedScrollY = item->Rect().bottom - viewHeight;
  }
  ScrollTo(m_cachedScrollX, m_cachedScrollY);
}

// Binary search for the item at the top of the view; it relies on item rectangles running
// downwards in index order. An empty list makes `mid` 0, where GetItem finds nothing, so the
// result is -1.
int32_t uiListView::FindItemAtScrollPosition() {
  int32_t sx = 0, y = 0;
  GetScrollPosition(&sx, &y);
  int32_t hi = m_count - 1;
  int32_t lo = 0;
  int32_t mid = hi / 2;
  for (;;) {
    uiListItem* item = GetItem(mid);
    if (!item) return -1;
    if (mid == 0) return 0;
    const fwRect& r = item->Rect();
    // The gap above an item counts as part of it. With tops 0, 21, 42 and 63, height 20 and gap 1,
    // position 45 tries item 1, then matches item 2.
    if (y == r.top || y == r.bottom || (r.top <= y + m_rowGap && y < r.bottom)) return mid;
    if (y < r.top) {
      if (hi == mid) return lo;
      hi = mid;
    } else {
      // The range no longer shrinks here, so the upper end is the answer. In the same list
      // position 70 tries item 1, then item 2 twice, and returns 3.
      if (lo == mid) return hi;
      lo = mid;
    }
    mid = (hi + lo) / 2;
  }
}

// ------------------------------------------------------------ painting

fwResult uiListView::OnPaint(const fwRect* given) {
  uiPainter painter(this);
  painter.SetAlignment(m_textHorizontal, m_textVertical);
  ICanvas* canvas = painter.Canvas();
  fwRect visible;
  GetClientRect(&visible);
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  // Item rectangles are in content coordinates, so the visible area is shifted by the scroll
  // position before it is compared with them.
  visible.OffsetRect(sx, sy);
  const fwRect update = given ? *given : visible;
  if (canvas) canvas->SetClipRect(&visible);
  const int32_t first = FindItemAtScrollPosition();
  m_firstVisible = first;
  if (first == -1) {
    painter.FillRect(&visible, m_listBackground);
    if (canvas) canvas->ResetClipRect();
    return UI_HANDLED;
  }
  int32_t metFirst = -1, metLast = -1;
  fwRect met;
  for (int32_t i = first; i < m_count; ++i) {
    const fwRect& r = m_items[i]->Rect();
    // Only items that overlap the update area are collected; `met` grows to enclose all of them in
    // full, since each will be redrawn whole.
    if (!r.Intersect(update).IsRectEmpty()) {
      if (metFirst == -1) metFirst = i;
      metLast = i;
      met.UnionWith(r);
    }
    // Follows the view, not the update area: it advances even for items that need no painting.
    m_lastVisible = i;
    if (r.bottom >= visible.bottom) break;
  }
  if (metFirst != -1) {
    // Adding the update area makes the fill cover gaps and blank space too. The background must
    // come first, then the border, then the items on top.
    met.UnionWith(update);
    painter.FillRect(&met, m_listBackground);
    if (m_listStyle & UILS_BORDER) painter.DrawRect(&visible, m_borderColour, uint16_t(m_margin & 0xffff));
    DrawItemRange(&painter, metFirst, metLast);
    if (canvas) {
      canvas->ResetClipRect();
      // Presented after the last item is drawn, so the finished picture is shown in one go.
      canvas->Present();
    }
  }
  return UI_HANDLED;
}

void uiListView::DrawItemRange(uiPainter* painter, int32_t first, int32_t last) {
  // Both ends are limited to the list, so -1 or an index past the last item does no harm.
  for (int32_t i = first < 0 ? 0 : first; i <= last && i < m_count; ++i) {
    const fwRect& r = m_items[i]->Rect();
    m_items[i]->Draw(painter, r.left, r.top, r.right, r.bottom, 0);
  }
}

void uiListView::DrawFocusFrame(uiPainter* painter) {
  if (!painter || m_focusFrame.top == 0 || m_focusFrameSwitch == 0) return;
  painter->FillRect(&m_focusFrame, m_focusFrameColour);
}

// ------------------------------------------------------------ focus and keys

fwResult uiListView::SetFocus(int focus, int redraw) {
  // Reduced to 0 or 1 so that the comparison sees real changes only. The parent is told when focus
  // is gained, not when it is lost or set again.
  const uint8_t flag = focus ? 1 : 0;
  if (m_hasFocus != flag) {
    m_hasFocus = flag;
    if (flag && m_parent) {
      fwEvent event = {UIEV_FOCUSED, 0, reinterpret_cast<uintptr_t>(this), 0};
      uiWindow::DispatchEvent(m_parent, &event);
    }
  }
  if (redraw) return Redraw();
  return FW_OK;
}

fwResult uiListView::OnKeyDown(uint32_t key) {
  // While a flick direction is recorded, keys are swallowed; OnScrollEnd clears it through its
  // `end` helper.
  if (m_flickDirection != 0 || key == KC_DELETE || key == KC_SPARE_2054 || key == KC_SPARE_2058) {
    return UI_HANDLED_SUCCESS;
  }
  // With the selection out of view, the key press only brings a selection back and is used up by
  // that.
  if (IsCurrentItemHidden()) {
    SelectFirstSelectable();
    return UI_HANDLED_SUCCESS;
  }
  return UI_NOT_HANDLED;
}

fwResult uiListView::OnChar(uint32_t key) {
  int moved = 0;
  if (key == KC_UP || key == kKeyUp2) moved = SelectPrevItem();
  else if (key == KC_DOWN || key == kKeyDown2) moved = SelectNextItem();
  else return UI_NOT_HANDLED;
  // At the end of a list that does not wrap, the key comes back as not handled.
  return moved ? UI_HANDLED_SUCCESS : UI_NOT_HANDLED;
}

fwResult uiListView::OnCommandKey(uint32_t key) {
  if (key != KC_OK) return UI_NOT_HANDLED;
  // The event carries the current index, or -1 when there is none; going through intptr_t keeps
  // the sign in the wider type.
  fwEvent event = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(this), uintptr_t(intptr_t(m_current))};
  uiWindow::DispatchEvent(this, &event);
  return UI_HANDLED_SUCCESS;
}

fwResult uiListView::OnDoubleTap(int32_t, int32_t) { return MW_OK; }

// ------------------------------------------------------------ pointer

int32_t uiListView::ItemIndexAt(int32_t x, int32_t y) const {
  const fwPoint point(x, y);
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_items[i]->Rect().PtInRect(point)) return i;
  }
  // A point in a gap or margin belongs to no item.
  return -1;
}

fwResult uiListView::OnPointerDown(int32_t x, int32_t y) {
  // The rows are counted off by their heights from the top of the content.
  int32_t rest = y;
  int32_t index = 0;
  while (index < m_count) {
    // The gap below a row counts as part of it. With rows of 20 and gap 1, y = 45 leaves 24, then
    // 3, then goes negative at index 2.
    rest -= m_items[index]->Height() + m_rowGap;
    if (rest < 0) break;
    ++index;
  }
  // Below the last row the index equals m_count, and SetItemSelected then leaves the current item
  // as it was.
  SetItemSelected(index, 1);
  // Remembered for OnPointerUp, which reports a click only if the same item is released. A press
  // below the rows counts as the last item.
  m_pressedItem = m_count == 0 ? nullptr : m_items[index < m_count ? index : m_count - 1];
  SetFocus(1, 1);
  return uiWindow::OnPointerDown(x, y);
}

fwResult uiListView::OnPointerMove(int32_t x, int32_t y) {
  // When the content can scroll, OnDrag decides whether the click is lost. The count check also
  // guards the m_count - 1 below.
  if (!ContentExceedsView() && m_count > 0) {
    const int32_t index = ItemIndexAt(x, y);
    uiListItem* under = m_items[index == -1 ? m_count - 1 : index];
    // Moving onto another item cancels the click for good, even if the pointer comes back.
    if (under != m_pressedItem) m_pressedItem = nullptr;
  }
  return uiWindow::OnPointerMove(x, y);
}

fwResult uiListView::OnPointerUp(int32_t x, int32_t y) {
  const int32_t index = ItemIndexAt(x, y);
  uiListItem* found = GetItem(index);
  // Drops the highlight but keeps the item current.
  SetItemSelected(m_current, 0);
  SetFocus(0, 1);
  // Settled before m_pressedItem is cleared and before the handlers run; after this only the
  // result and the index are used, not the item pointer.
  const bool click = found && found->IsSelectable() && found == m_pressedItem &&
                     found->Rect().PtInRect(fwPoint(x, y));
  m_pressedItem = nullptr;
  uiWindow::OnPointerUp(x, y);
  if (click) {
    fwEvent event = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(this), uintptr_t(intptr_t(index))};
    uiWindow::DispatchEvent(this, &event);
  }
  return MW_OK;
}

fwResult uiListView::OnDrag(int32_t dx, int32_t dy) {
  if (ContentExceedsView()) {
    int32_t sx = 0, sy = 0;
    GetScrollPosition(&sx, &sy);
    // The click survives only while the target position is 0. At the top, dragging by dy = 5 is
    // held at 0 and keeps it; dy = -5 gives 5 and cancels it.
    int32_t y = sy - dy;
    if (y < 0) y = 0;
    if (y != 0) m_pressedItem = nullptr;
    return uiWindow::OnDrag(dx, dy);
  }
  if (!m_parent) return UI_NOT_HANDLED;
  // A list whose content fits has nothing to scroll, so the parent receives the movement instead,
  // packed into one value.
  fwEvent event = {UIEV_DRAG, 0, 0, ui_PackPoint(dx, dy)};
  return uiWindow::DispatchEvent(m_parent, &event);
}

// ------------------------------------------------------------ flick and gliding

fwResult uiListView::OnFlick(int32_t vx, int32_t vy) {
  // Recorded before the base class or the parent acts on the flick: 1 for a negative vy, 2 for a
  // positive one, 0 for none. OnKeyDown and OnScrollEnd both read it.
  m_flickDirection = vy < 0 ? 1 : vy > 0 ? 2 : 0;
  if (ContentExceedsView()) return uiWindow::OnFlick(vx, vy);
  if (!m_parent) return UI_NOT_HANDLED;
  fwEvent event = {UIEV_FLICK, 0, ui_SignedWord(vx), ui_SignedWord(vy)};
  return uiWindow::DispatchEvent(m_parent, &event);
}

// Lines the view up with an item boundary after a flick: a close boundary is jumped to, a farther
// one starts a short glide through a posted step event. Paths that finish go through `end`; the
// glide paths leave the flick direction set.
fwResult uiListView::OnScrollEnd() {
  RefreshScrollPosition();
  m_currentTracked = IndexInVisibleRange(m_current) ? 1 : 0;
  const int32_t x = m_cachedScrollX;
  const int32_t y = m_cachedScrollY;
  int32_t contentWidth = 0, contentHeight = 0;
  GetContentSize(&contentWidth, &contentHeight);
  fwRect client;
  GetClientRect(&client);
  auto end = [this]() {
    uiWindow::OnScrollEnd();  // the overscroll offset goes
    m_flickDirection = 0;
    return UI_HANDLED;
  };
  if (x == 0 && y == 0) return end();
  // The far edge is the last full position: content 500 high with client bottom 199 gives 300.
  const bool xAtEdge = x == 0 || x == contentWidth - client.right - 1;
  const bool yAtEdge = y == 0 || y == contentHeight - client.bottom - 1;
  if (xAtEdge && yAtEdge) return end();
  m_firstVisible = FindItemAtScrollPosition();
  uiListItem* item = GetItem(m_firstVisible);
  if (!item) return end();
  const fwRect r = item->Rect();
  // A position exactly on the item's top is already lined up, so nothing needs doing.
  if (!(y > r.top && y < r.bottom + m_rowGap)) return end();
  if (m_flickDirection == 1) {
    // With the item's top at 100, position 108 is 8 away and jumps to 100; position 115 goes on to
    // the glide below.
    if (y - r.top <= kSnapDistance) {
      ScrollTo(x, r.top);
      return end();
    }
    m_kinetic.remainingY = -kGlideDistance;
    m_kinetic.stepY = -1;
    // At the end of the content the glide cannot go on: it ends there
    // (otherwise the recorded direction would swallow every key).
    if (y - client.top + client.bottom >= contentHeight) return end();
    PostEvent(this, UIEV_SCROLL_STEP, nullptr, 0);
    return UI_HANDLED;
  }
  if (m_flickDirection == 2) {
    // The target is the start of the next item. With bottom 120 and gap 1, position 105 is 16
    // short and glides, while 112 is 9 short and jumps to 121.
    if ((r.bottom + m_rowGap) - y > kSnapDistance) {
      m_kinetic.remainingY = kGlideDistance;
      m_kinetic.stepY = 1;
      if (y + client.top <= 0) return end();
      PostEvent(this, UIEV_SCROLL_STEP, nullptr, 0);
      return UI_HANDLED;
    }
    ScrollTo(x, r.bottom + m_rowGap);
    return end();
  }
  // Without a flick direction the view stays where the scroll left it.
  return end();
}
