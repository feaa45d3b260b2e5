// The feed screens' rows (see uiFeedView.h).
#include "ui/feeds/uiFeedView.h"

#include <cstdio>
#include <new>

#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiListRowFeed.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

// Feed flags of folder and feed rows (draggable, accept drops) and of item
// rows.
constexpr uint32_t kTreeRowFlags = UIFEED_DRAGGABLE | UIFEED_ACCEPTS_DROP;
constexpr uint32_t kItemRowFlags = 1;

// A folder row is UIFEED_HEADING while collapsed and UIFEED_HEADING2 while expanded, so a test for
// folders must accept both.
bool IsFolderKind(int32_t kind) { return kind == UIFEED_HEADING || kind == UIFEED_HEADING2; }

bool HasText(const rsText& text) { return text.text && text.length; }

fwString TextOf(const rsText& text) {
  fwString s;
  if (text.text) s.Assign(text.text, int(text.length));
  return s;
}

}  // namespace

uiFeedView::uiFeedView(uiFeedListView* list, int32_t viewKind)
    : m_list(list), m_viewKind(viewKind), m_rowRect(ui_LayoutRect(kRowLayout)) {}

// The word's meaning depends on the list shown: a page index in folder and feed rows, an
// rsItemInfo pointer in item rows. Callers must know which list they are reading before they cast
// it.
uintptr_t uiFeedView::RowData(uiDetailRow* row) { return row ? row->UserWord() : 0; }

// The row index field holds the page index of the parent folder, as set by NewRow, and not the
// row's place in the list.
int32_t uiFeedView::RowParent(uiDetailRow* row) { return row ? row->RowIndex() : -1; }

// The row belongs to the caller until it is handed to Place.
uiDetailRow* uiFeedView::NewRow(int32_t kind, uintptr_t data, int32_t parent, uint32_t image, const char* text) {
  auto* row = new (std::nothrow) uiExtraTextRow();
  if (!row) return nullptr;
  row->SetKind(kind);
  row->SetUserWord(data);
  row->SetRowIndex(parent);
  row->SetFeedIcons(image, image);
  row->SetText(text ? text : "");
  row->SetRowWidth(m_rowRect.Width());
  row->SetHeight(m_rowRect.Height());
  return row;
}

bool uiFeedView::Place(uiDetailRow* row, int32_t anchor) {
  // Place takes over the row in every case and deletes it when it cannot be placed, so a caller
  // must not touch the row after a false answer.
  if (!row || !m_list) {
    delete row;
    return false;
  }
  // A negative anchor appends the row; otherwise it goes in directly below the anchor row, which
  // ShowFolder relies on when it counts positions.
  const int placed = anchor < 0 ? m_list->AddRow(row) : m_list->SetRows(row, uintptr_t(anchor), 1);
  if (!placed) delete row;
  return placed != 0;
}

void uiFeedView::SetFolderRow(uiDetailRow* row, bool expanded) {
  if (!row) return;
  row->SetKind(expanded ? UIFEED_HEADING2 : UIFEED_HEADING);
  const uint32_t image = expanded ? kOpenFolderImage : kFolderImage;
  row->SetFeedIcons(image, image);
  if (m_list) m_list->InvalidateRect(nullptr);
}

// The position found holds only until rows are added or removed, so it is looked up again before
// each use.
int32_t uiFeedView::FolderRowOf(int32_t folder) {
  if (!m_list) return -1;
  for (int32_t i = 0; i < m_list->RowCount(); ++i) {
    uiDetailRow* row = m_list->Row(i);
    if (IsFolderKind(row->Kind()) && RowData(row) == uintptr_t(folder)) return i;
  }
  return -1;
}

int uiFeedView::AddFolderRow(int32_t folder, int32_t anchor) {
  const fwString title = ui_FeedItemTitle(folder);
  // A folder without a title gets no row; the 0 tells ShowFolder not to advance its position.
  if (title.IsEmpty()) return 0;
  // m_folder becomes the row's parent, so ShowFolder must set it before any row is made.
  uiDetailRow* row = NewRow(UIFEED_HEADING, uintptr_t(folder), m_folder, kFolderImage, title.GetString());
  if (!row) return 0;
  row->SetLayoutMode(m_viewKind);
  row->SetFeedFlags(kTreeRowFlags);
  return Place(row, anchor) ? 1 : 0;
}

int uiFeedView::AddFeedRow(int32_t index, int32_t anchor) {
  const fwString title = ui_FeedItemTitle(index);
  if (title.IsEmpty() || ui_FeedItemUrl(index).IsEmpty() || !m_client) return 0;
  rsFeedInfo* info = nullptr;
  if (!fw_Succeeded(m_client->GetFeedById(uint32_t(ui_PageStorage_GetFeedKey(index)), &info)) || !info) return 0;
  // The 48 extra bytes cover the counts: two ints of at most 11 characters, three signs and the
  // terminator need 26.
  char text[UI_FEED_TITLE_MAX + 48];
  // A feed "News" with 3 unread items out of 20 shows as "News(3/20)".
  std::snprintf(text, sizeof text, "%s(%d/%d)", title.GetString(), int(info->unreadCount), int(info->itemCount));
  uiDetailRow* row = NewRow(UIFEED_ENTRY, uintptr_t(index), m_folder, kFeedImage, text);
  if (!row) return 0;
  row->SetLayoutMode(m_viewKind);
  row->SetFeedFlags(kTreeRowFlags);
  return Place(row, anchor) ? 1 : 0;
}

int uiFeedView::ShowFolder(int32_t folder, int32_t anchor) {
  if (!m_list || folder < 0) return 0;
  const bool root = folder == PAGE_RSSFEED_INDEX;
  // Only the feed root starts from an empty list; any other folder is inserted into the rows
  // already there.
  if (root) m_list->Reset();
  m_folder = folder;
  int32_t next = anchor;
  const int32_t count = ui_PageStorage_GetChildCount(folder);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(folder, i);
    const uint32_t type = ui_PageStorage_GetItemType(child);
    int added = 0;
    if (type == PAGEITEM_TYPE_BOX) added = AddFolderRow(child, next);
    else if (type == PAGEITEM_TYPE_FEED) added = AddFeedRow(child, next);
    if (!added) continue;
    // With anchor 4 the first child lands at 5 and `next` becomes 5, so the second lands at 6 and
    // the order is kept. With anchor -1 each row is appended and `next` stays -1. A child that got
    // no row was skipped above and moves nothing.
    const int32_t position = next < 0 ? m_list->RowCount() - 1 : next + 1;
    if (next >= 0) next = position;
    uint8_t expanded = 0;
    if (type == PAGEITEM_TYPE_BOX && ui_PageStorage_GetFolderFlag(child, &expanded) == PAGE_OK && expanded) {
      uiDetailRow* row = m_list->Row(position);
      // The row is marked as expanded only if it really is the child's, in case it does not stand
      // at the computed position.
      if (row && RowData(row) == uintptr_t(child)) SetFolderRow(row, true);
    }
  }
  if (!root) return 0;
  const int32_t rows = m_list->RowCount();
  if (rows == 1) {
    m_list->Row(0)->SetPosition(0);
  } else if (rows > 1) {
    m_list->Row(0)->SetPosition(1);
    m_list->Row(rows - 1)->SetPosition(3);
  }
  // Expanded folders are filled in a second pass, once all top-level rows exist. Each folder's row
  // is searched for anew because earlier fills push it down: with folders at 0 and 1, three rows
  // added under the first move the second to 4.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(PAGE_RSSFEED_INDEX, i);
    uint8_t expanded = 0;
    if (ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOX ||
        ui_PageStorage_GetFolderFlag(child, &expanded) != PAGE_OK || !expanded) {
      continue;
    }
    const int32_t position = FolderRowOf(child);
    if (position >= 0) ShowFolder(child, position);
  }
  // The nested calls left m_folder at a sub-folder, so it is set back to the root.
  m_folder = PAGE_RSSFEED_INDEX;
  return 1;
}

void uiFeedView::KeepCurrentInView() {
  if (!m_list) return;
  fwRect visible;
  m_list->GetClientRect(&visible);
  m_list->RowAt(&visible);
}

// A negative position appends the item's row; any other position opens or closes the description
// below the row that stands there.
int uiFeedView::AddItemRow(rsItemInfo* item, int32_t position) {
  if (!item || !m_list) return 0;
  if (!HasText(item->title) && !HasText(item->link) && !HasText(item->description)) return 0;
  // An item hidden by the filter answers 1, as it was handled and did not fail.
  if ((m_filter == UI_FEED_FILTER_READ && !item->read) || (m_filter == UI_FEED_FILTER_UNREAD && item->read)) return 1;
  const uint32_t image = item->read ? kReadImage : kUnreadImage;
  if (position < 0) {
    const fwString title = TextOf(item->title);
    uiDetailRow* row = NewRow(UIFEED_ENTRY, reinterpret_cast<uintptr_t>(item), PAGE_RSSFEED_INDEX, image,
                              title.GetString());
    if (!row) return 0;
    fwString date;
    ui_FormatFeedItemDate(item->date, &date);
    // The cast holds because NewRow creates only uiExtraTextRow objects.
    static_cast<uiExtraTextRow*>(row)->SetExtraText(date.GetString());
    row->SetFeedFlags(kItemRowFlags);
    // The count is taken before the row is placed, so the first row gets number 0.
    row->SetNumber(m_list->RowCount());
    return Place(row, -1) ? 1 : 0;
  }
  uiDetailRow* row = m_list->Row(position);
  if (!row) return 0;
  if (row->Kind() == UIFEED_ENTRY) {
    const int32_t kind = HasText(item->link) ? UIFEED_EXPANDED : UIFEED_EXPANDED_GREY;
    const fwString description = TextOf(item->description);
    uiDetailRow* detail = NewRow(kind, reinterpret_cast<uintptr_t>(item), PAGE_RSSFEED_INDEX, 0,
                                 description.GetString());
    if (!detail) return 0;
    detail->SetHeight(ui_LayoutRect(kDescriptionLayout).Height());
    detail->SetFeedFlags(kItemRowFlags);
    // The row turns into UIFEED_ENTRY2 only after its detail row is in place; a failed insertion
    // leaves it closed and ready for another try.
    if (!Place(detail, position)) return 0;
    row->SetKind(UIFEED_ENTRY2);
    KeepCurrentInView();
  } else if (row->Kind() == UIFEED_ENTRY2) {
    // This goes by the selection and not by `position`, so the row being closed must be the
    // selected one, with its detail row directly below.
    m_list->SelectRow(m_list->Selection() + 1);
    row->SetKind(UIFEED_ENTRY);
    KeepCurrentInView();
  }
  return 1;
}

int uiFeedView::ShowItems(fwTypedList<rsItemInfo>* items) {
  if (!m_list) return 0;
  m_list->Reset();
  if (items) {
    // The rows keep plain pointers to the items, so the items must outlive the rows. An item
    // without title, link and description is skipped and does not stop the loop.
    for (rsItemInfo* item : *items) AddItemRow(item, -1);
  }
  return 1;
}

int uiFeedView::ExpandRow(int32_t position) {
  uiDetailRow* row = m_list ? m_list->Row(position) : nullptr;
  if (!row) return 0;
  // An expanded folder is collapsed instead, which makes this call a toggle.
  if (row->Kind() == UIFEED_HEADING2) return CollapseRow(position);
  if (row->Kind() != UIFEED_HEADING) return 0;
  const int32_t folder = int32_t(RowData(row));
  // The children go in below the folder, so its own position does not change.
  ShowFolder(folder, position);
  SetFolderRow(row, true);
  // The stored flag makes the next ShowFolder of the root open this folder again.
  ui_PageStorage_SetFolderFlag(folder, 1);
  return 1;
}

int uiFeedView::CollapseRow(int32_t position) {
  uiDetailRow* row = m_list ? m_list->Row(position) : nullptr;
  if (!row || !IsFolderKind(row->Kind())) return 0;
  const int32_t folder = int32_t(RowData(row));
  // Walking from the last row upwards keeps the positions still to be visited unaffected by what
  // happens to row i.
  for (int32_t i = m_list->RowCount() - 1; i > position; --i) {
    if (RowParent(m_list->Row(i)) == folder) m_list->SelectRow(i);
  }
  SetFolderRow(row, false);
  ui_PageStorage_SetFolderFlag(folder, 0);
  return 1;
}

int uiFeedView::Update(int32_t position) {
  bool started = false;
  if (position >= 0) {
    uiDetailRow* row = m_list ? m_list->Row(position) : nullptr;
    if (row) started = UpdateFolder(int32_t(RowData(row)));
  } else if (!Stopped() && m_client) {
    started = fw_Succeeded(m_client->UpdateAllFeeds());
  }
  if (started) return 1;
  // When nothing was started the client's updates are cancelled. A call made while the stop byte
  // is set therefore acts as a cancel and answers 0.
  if (m_client) m_client->CancelUpdates();
  return 0;
}

rsFeedInfo* uiFeedView::GetSelectedFeed() {
  if (!m_list || !m_client || m_list->Selection() < 0) return nullptr;
  uiDetailRow* row = m_list->Row(m_list->Selection());
  if (!row) return nullptr;
  rsFeedInfo* info = nullptr;
  // The row's word is read as a page index, so this works for folder and feed rows and not for
  // item rows.
  const int32_t key = ui_PageStorage_GetFeedKey(int32_t(RowData(row)));
  return fw_Succeeded(m_client->GetFeedById(uint32_t(key), &info)) ? info : nullptr;
}

int32_t uiFeedView::FindSameInFolder(int mode, int32_t folder, int32_t item) {
  // Mode 1 compares titles, any other mode URLs. `item` itself is not left out, so it can be the
  // answer when it lies in `folder`.
  const fwString wanted = mode == 1 ? ui_FeedItemTitle(item) : ui_FeedItemUrl(item);
  uiFeedListQuery query;
  for (int32_t i = 0; i < query.Count(); ++i) {
    const int32_t index = query.At(i);
    if (ui_PageStorage_GetParentIndex(index) != folder) continue;
    const fwString text = mode == 1 ? ui_FeedItemTitle(index) : ui_FeedItemUrl(index);
    if (text == wanted) return index;
  }
  // No match is 0 here, unlike the -1 of ui_FindFeedInFolder.
  return 0;
}

// ------------------------------------------------------------ screen lists

namespace {

constexpr uint32_t kTitleBandLayout = 94;
// Wrap-around navigation without a focus frame.
constexpr uint32_t kScreenListOptions = 0xFFFFFFFEu;

}  // namespace

fwRect ui_FeedScreenListRect(uiFrame* screen) {
  fwRect rect;
  if (screen) screen->GetClientRect(&rect);
  // Only the bottom edge moves: a client area 300 high and a band 40 high leave 260 for the list.
  rect.bottom -= ui_LayoutRect(kTitleBandLayout).Height();
  return rect;
}

uiFeedListView* ui_CreateFeedScreenList(uiFrame* screen) {
  if (!screen || !screen->Panel()) return nullptr;
  auto* list = new (std::nothrow) uiFeedListView();
  if (!list) return nullptr;
  const fwRect rect = ui_FeedScreenListRect(screen);
  // The list is still owned here until Create succeeds, and the screen is told of it only
  // afterwards.
  if (!list->Create(screen->Panel(), &rect, 0)) {
    delete list;
    return nullptr;
  }
  // All scroll bar bits are cleared first, so that only the style set here remains.
  list->SetStyle((list->Style() & ~UIWS_ANY_SCROLLBAR) | UIWS_TRANSPARENT | UIWS_SCROLLBAR);
  list->verticalGap = 0;
  list->horizontalGap = 0;
  list->viewStyle = kScreenListOptions;
  screen->AddControl(list, 1);
  list->AddListener(screen);
  return list;
}

void ui_PlaceFeedScreenList(uiFrame* screen, uiFeedListView* list) {
  if (!list) return;
  // The rectangle comes from the same function as at creation, so the list follows the screen's
  // current size whenever this is called.
  const fwRect rect = ui_FeedScreenListRect(screen);
  list->SetRect(&rect, 1);
  list->Layout();
  fwRect visible;
  list->GetClientRect(&visible);
  list->RowAt(&visible);
}
