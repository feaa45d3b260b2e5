// Queries over the page-storage tree: a text search over titles and URLs, or
// all items of one list in sorted order. The result points into the tree
// and stays valid until the next run, the release of the query or a change
// of the tree. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "ui/pages/uiPageItem.h"

class uiPageTree;

enum : int { PAGE_QUERY_SEARCH = 0, PAGE_QUERY_SORTED = 1 };
enum : int { PAGE_KEY_TITLE = 0, PAGE_KEY_URL = 1, PAGE_KEY_DATE = 2 };

// Negative when a orders before b. Folders order before every other type
// whatever the direction; two different non-folder types are equal; items
// of one type compare by the key (two folders always by title), titles and
// URLs lower-cased in ASCII, and the answer is negated when descending.
int ui_PageItemCompare(const uiPageItem* a, const uiPageItem* b, int key, int ascending);

class uiPageQueryResult {
 public:
  uiPageQueryResult() = default;
  ~uiPageQueryResult();
  uiPageQueryResult(const uiPageQueryResult&) = delete;
  uiPageQueryResult& operator=(const uiPageQueryResult&) = delete;

  // Appends, or places the item by the sorted-insertion rule; 1, 21 when the
  // sorted insertion failed.
  int Add(uiPageItem* item, bool sorted, int ascending, int key);
  // 1, or 3 without an item.
  int InsertSorted(uiPageItem* item, int ascending, int key);
  // The first position after low whose entry does not order before the item
  // (recursive bisection between low and high), or -1.
  int FindInsertPosition(const uiPageItem* item, int ascending, int key, int low, int high) const;

  int GetCount() const { return m_count; }
  uiPageItem* GetAt(int position) const { return position >= 0 && position < m_count ? m_items[position] : nullptr; }
  // The entries as the engine's list (built when a run ends).
  fwList* GetList() { return &m_list; }
  void Publish();

 private:
  bool InsertAt(int position, uiPageItem* item);

  // The entries in order: the bisection reads them by position, so they are
  // kept in an array rather than walked in a list.
  uiPageItem** m_items = nullptr;
  int m_count = 0;
  int m_capacity = 0;
  fwList m_list;
};

class uiPageQuery {
 public:
  uiPageQuery() = default;
  ~uiPageQuery();
  uiPageQuery(const uiPageQuery&) = delete;
  uiPageQuery& operator=(const uiPageQuery&) = delete;

  // Stores mode, option and list code; a non-empty filter replaces the old
  // one. 3 for a text search without a new filter, else 1.
  int Set(int mode, int option, int listCode, const char* filter);
  // Runs over the tree; the new result (empty when the run fails) is handed
  // out in every case but a missing tree (3).
  int Run(uiPageTree* tree, uiPageQueryResult** out);
  int SearchText(uiPageFolder* folder, uiPageQueryResult* result);
  int CollectSorted(uiPageFolder* folder, uiPageQueryResult* result);

  uiPageQueryResult* m_result = nullptr;
  int m_mode = 0;
  int m_listCode = 0;
  int m_option = 0;
  char* m_filter = nullptr;

 private:
  bool Matches(const char* text) const;
};
