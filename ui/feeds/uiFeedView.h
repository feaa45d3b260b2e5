// The rows of the feed screens' lists: uiFeedView turns the feed folders
// and FEED items of the page storage and the items of the RSS client into
// uiExtraTextRow rows of a uiFeedListView, expands and collapses folders
// and items in place, and starts updates.
//
// Rows (kind, user word, parent, images):
//   folder, collapsed   1  page index of the folder       shown folder  217
//   folder, expanded    2  same                           same          218
//   feed                3  page index of the FEED item    shown folder  619  "%s(%d/%d)"
//   item, collapsed     3  the rsItemInfo                 5             595 unread, 596 read
//   item, expanded      4  same                           5             same
//   description         6 (with a link) or 7, the rsItemInfo, 5, no image
// The parent is kept in the row's RowIndex, the view kind in its layout
// mode. The list view is not owned; the rows belong to it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "ui/feeds/uiFeedAdapters.h"

class uiDetailRow;
class uiFeedListView;
class uiFrame;

// Item filters.
constexpr int32_t UI_FEED_FILTER_ALL = 0;
constexpr int32_t UI_FEED_FILTER_READ = 1;
constexpr int32_t UI_FEED_FILTER_UNREAD = 2;

class uiFeedView : public uiFeedSource {
 public:
  // Row images.
  static constexpr uint32_t kFolderImage = 217;
  static constexpr uint32_t kOpenFolderImage = 218;
  static constexpr uint32_t kFeedImage = 619;
  static constexpr uint32_t kUnreadImage = 595;
  static constexpr uint32_t kReadImage = 596;
  // Layout rectangles of a row and of a description row.
  static constexpr uint32_t kRowLayout = 433;
  static constexpr uint32_t kDescriptionLayout = 441;

  uiFeedView(uiFeedListView* list, int32_t viewKind);

  // Shows a folder's children (the root empties the list first); with an
  // anchor row the rows follow it, else they are appended. 1 for the root.
  int ShowFolder(int32_t folder, int32_t anchor);
  // Each answers 1 when a row was made.
  int AddFolderRow(int32_t folder, int32_t anchor);
  int AddFeedRow(int32_t index, int32_t anchor);
  // -1 appends an item row; the position of an item row expands it (its
  // description below) or collapses it. 1, 0 for an item without texts.
  int AddItemRow(rsItemInfo* item, int32_t position);
  // The list emptied, then a row for each item. 1.
  int ShowItems(fwTypedList<rsItemInfo>* items);
  int ExpandRow(int32_t row);
  int CollapseRow(int32_t row);
  // The row's folder or feed updated, or every feed for -1; 1 when an
  // update started (else the client's updates are cancelled).
  int Update(int32_t row);
  // The client's record of the current feed row, or null.
  rsFeedInfo* GetSelectedFeed();
  // The first item below the folder whose title (mode 1) or URL (mode 0)
  // equals that of `item`; 0 when none.
  int32_t FindSameInFolder(int mode, int32_t folder, int32_t item);

  void SetFilter(int32_t filter) { m_filter = filter; }
  int32_t Filter() const { return m_filter; }
  int32_t Folder() const { return m_folder; }
  int32_t ViewKind() const { return m_viewKind; }
  uiFeedListView* List() const { return m_list; }
  // A row's page index (or item record), parent and kind.
  static uintptr_t RowData(uiDetailRow* row);
  static int32_t RowParent(uiDetailRow* row);

 private:
  uiDetailRow* NewRow(int32_t kind, uintptr_t data, int32_t parent, uint32_t image, const char* text);
  // Appends the row, or inserts it below the anchor row; false when the
  // list did not take it (the row is deleted then).
  bool Place(uiDetailRow* row, int32_t anchor);
  // The position of a folder's row, -1 when none.
  int32_t FolderRowOf(int32_t folder);
  void SetFolderRow(uiDetailRow* row, bool expanded);
  void KeepCurrentInView();

  uiFeedListView* m_list;  // not owned
  int32_t m_viewKind;
  int32_t m_filter = UI_FEED_FILTER_ALL;
  int32_t m_folder = -1;
  fwRect m_rowRect;
};

// The list of a feed screen: a uiFeedListView over the screen's client
// rectangle less the title band's height (layout rectangle 94), in the
// screen's client panel, transparent, without spacing, wrapping around
// without a focus frame, with a plain scroll bar; a focusable control the
// screen listens to. Null when it cannot be made.
uiFeedListView* ui_CreateFeedScreenList(uiFrame* screen);
// That rectangle.
fwRect ui_FeedScreenListRect(uiFrame* screen);
// The list moved to that rectangle of the screen's new size, laid out, with
// its current row kept in view.
void ui_PlaceFeedScreenList(uiFrame* screen, uiFeedListView* list);
