// Text search and sorted collection over the page-storage tree. UI thread only.
#include "ui/pages/uiPageQuery.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "ui/pages/uiPageStorage.h"

namespace {

// Searches the page tree for text or collects one kind of item in sorted order, gathering pointers
// to items that the tree still owns. A query is set first and then run: its list code picks the
// starting folder and the item type, and the run makes a fresh result, fills it by walking the
// folders recursively and publishes it as the engine's list. A search appends its hits in walk
// order, while a sorted run places each item by bisection through the shared comparison. The query
// owns its result, so the next run frees the one handed out before.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Null counts as empty text. Bytes are compared unsigned, so UTF-8 bytes above 127 order after
// ASCII letters, and a text that is a prefix of the other comes first because its ending zero is
// the smaller byte.
int CompareLower(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    unsigned char x = Lower(*p), y = Lower(*q);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

// Tries the filter at each start in the text; the test of p[i] ends a try at the text's end
// instead of reading past it. Neither pointer may be null, and an empty filter matches any text.
bool ContainsLower(const char* text, const char* filter) {
  size_t n = std::strlen(filter);
  for (const char* p = text; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && Lower(static_cast<unsigned char>(p[i])) == Lower(static_cast<unsigned char>(filter[i]))) ++i;
    if (i == n) return true;
  }
  return n == 0;
}

// The folder a list code starts from.
uiPageFolder* StartFolder(uiPageTree* tree, int code) {
  switch (code) {
    case 2: case 3: return tree->List(PAGE_BOOKMARK_INDEX);
    case 4: case 5: return tree->List(PAGE_SCRAP_INDEX);
    case 6: case 7: return tree->List(PAGE_HISTORY_INDEX);
    case 9: case 10: return tree->List(PAGE_RSSFEED_INDEX);
    // Codes 0, 1 and 8 start here. Code 8 still names the history type, so it walks the whole tree
    // for history items.
    default: return tree->Root();
  }
}

// The item type a list code names (0 for codes without one).
uint32_t CodeType(int code) {
  switch (code) {
    case 2: case 3: return PAGEITEM_TYPE_BOOKMARK;
    case 4: case 5: return PAGEITEM_TYPE_SCRAP;
    case 6: case 7: case 8: return PAGEITEM_TYPE_HISTORY;
    case 9: case 10: return PAGEITEM_TYPE_FEED;
    default: return 0;
  }
}

}  // namespace

// Both items must be non-null. The folder test returns before the direction is applied, which
// keeps folders in front in descending order too.
int ui_PageItemCompare(const uiPageItem* a, const uiPageItem* b, int key, int ascending) {
  if (a->m_type != b->m_type) {
    if (a->IsFolder()) return -1;
    if (b->IsFolder()) return 1;
    return 0;
  }
  int r = 0;
  if (a->IsFolder() || key == PAGE_KEY_TITLE) {
    r = CompareLower(a->m_title, b->m_title);
  } else if (key == PAGE_KEY_URL) {
    r = CompareLower(a->m_url, b->m_url);
  } else if (key == PAGE_KEY_DATE) {
    // Compared rather than subtracted, so distant dates cannot overflow or wrap into the wrong
    // sign.
    r = a->m_date < b->m_date ? -1 : (a->m_date > b->m_date ? 1 : 0);
  }
  // r is -1, 0 or 1 here, and an unknown key leaves 0, so such items count as equal.
  return ascending ? r : -r;
}

// ---- uiPageQueryResult -------------------------------------------------------

uiPageQueryResult::~uiPageQueryResult() {
  if (m_items) fw_Free(m_items);
}

// Grows the array by doubling from 16 entries, and copies before it frees, so a failed allocation
// leaves the old entries and the count untouched.
bool uiPageQueryResult::InsertAt(int position, uiPageItem* item) {
  if (m_count == m_capacity) {
    int capacity = m_capacity ? m_capacity * 2 : 16;
    auto* grown = static_cast<uiPageItem**>(fw_Alloc(sizeof(uiPageItem*) * static_cast<size_t>(capacity)));
    if (!grown) return false;
    if (m_count) std::memcpy(grown, m_items, sizeof(uiPageItem*) * static_cast<size_t>(m_count));
    if (m_items) fw_Free(m_items);
    m_items = grown;
    m_capacity = capacity;
  }
  // A position outside 0 to m_count means append, and this keeps the length of the move below from
  // going negative.
  if (position < 0 || position > m_count) position = m_count;
  std::memmove(m_items + position + 1, m_items + position, sizeof(uiPageItem*) * static_cast<size_t>(m_count - position));
  m_items[position] = item;
  ++m_count;
  return true;
}

int uiPageQueryResult::Add(uiPageItem* item, bool sorted, int ascending, int key) {
  if (!sorted) return item && InsertAt(m_count, item) ? PAGE_OK : PAGE_SORT_FAILED;
  return InsertSorted(item, ascending, key) == PAGE_OK ? PAGE_OK : PAGE_SORT_FAILED;
}

// Needs at least one entry, with high a valid position. For titles A, C, E, G and a new D, the
// bounds 0-3 split at 1; the half 0-1 gives -1 as D orders after C, then 1-3 narrows to 1-2 and
// answers 2, in front of E.
int uiPageQueryResult::FindInsertPosition(const uiPageItem* item, int ascending, int key, int low, int high) const {
  if (ui_PageItemCompare(item, m_items[high], key, ascending) > 0) return -1;
  int mid = (low + high) / 2;
  // The bounds are adjacent or equal, so the halving stops here. The smallest answer is therefore
  // 1, and the caller has to deal with position 0 itself.
  if (mid == low) return low + 1;
  int r = FindInsertPosition(item, ascending, key, low, mid);
  if (r > low) return r;
  r = FindInsertPosition(item, ascending, key, mid, high);
  return r > mid ? r : -1;
}

int uiPageQueryResult::InsertSorted(uiPageItem* item, int ascending, int key) {
  if (!item) return PAGE_EMPTY;
  int n = m_count;
  // For bookmarks, and for folders not directly under the feed list, entry 0 keeps its place and
  // is not compared. Bookmarks titled M, C and A, added in that order ascending, end up as M, A,
  // C.
  bool firstKept = item->m_type == PAGEITEM_TYPE_BOOKMARK ||
                   (item->IsFolder() && item->m_parentIndex != PAGE_RSSFEED_INDEX);
  if (firstKept) {
    if (n < 2) return InsertAt(n, item) ? PAGE_OK : PAGE_EMPTY;
    if (ui_PageItemCompare(item, m_items[1], key, ascending) < 0) return InsertAt(1, item) ? PAGE_OK : PAGE_EMPTY;
  } else {
    if (n == 0) return InsertAt(0, item) ? PAGE_OK : PAGE_EMPTY;
    if (ui_PageItemCompare(item, m_items[0], key, ascending) < 0) return InsertAt(0, item) ? PAGE_OK : PAGE_EMPTY;
  }
  int p = FindInsertPosition(item, ascending, key, 0, n - 1);
  // Without a position the item orders after the last entry and is appended. An item equal to
  // entries past the first goes in front of them, so equal items do not keep the order they were
  // added in.
  return InsertAt(p < 1 ? n : p, item) ? PAGE_OK : PAGE_EMPTY;
}

void uiPageQueryResult::Publish() {
  // Emptied first, so publishing twice does not double the entries.
  m_list.RemoveAll();
  for (int i = 0; i < m_count; ++i) m_list.AddTail(reinterpret_cast<fwWord>(m_items[i]));
}

// ---- uiPageQuery -----------------------------------------------------------------

uiPageQuery::~uiPageQuery() {
  ui_PageFreeText(&m_filter);
  delete m_result;
}

// The old filter is freed only once the copy exists. A call with no filter, or one whose copy
// fails, leaves the old text in place, and a later search run still uses it.
int uiPageQuery::Set(int mode, int option, int listCode, const char* filter) {
  m_mode = mode;
  m_option = option;
  m_listCode = listCode;
  if (filter && *filter) {
    char* copy = ui_PageDupText(filter, -1);
    if (copy) {
      ui_PageFreeText(&m_filter);
      m_filter = copy;
      return PAGE_OK;
    }
  }
  return mode == PAGE_QUERY_SEARCH ? PAGE_EMPTY : PAGE_OK;
}

int uiPageQuery::Run(uiPageTree* tree, uiPageQueryResult** out) {
  if (!tree) return PAGE_EMPTY;
  // The tree is checked before this, so a run without a tree leaves the earlier result alive. From
  // here on, pointers to that result are dead.
  delete m_result;
  m_result = new uiPageQueryResult();
  if (out) *out = m_result;
  uiPageFolder* start = StartFolder(tree, m_listCode);
  int r;
  if (m_mode == PAGE_QUERY_SEARCH) r = SearchText(start, m_result);
  else if (m_mode == PAGE_QUERY_SORTED) r = CollectSorted(start, m_result);
  else r = PAGE_BAD_ARGUMENT;
  // Published after a failed walk as well, so the engine's list agrees with the array in every
  // case.
  m_result->Publish();
  return r;
}

// Option 0 ignores ASCII case, 2 wants the whole text equal, and any other value looks for a
// case-sensitive part. The filter must not be null, which SearchText checks before it calls.
bool uiPageQuery::Matches(const char* text) const {
  if (!text || !*text) return false;
  if (m_option == 0) return ContainsLower(text, m_filter);
  if (m_option == 2) return std::strcmp(text, m_filter) == 0;
  return std::strstr(text, m_filter) != nullptr;
}

// Adds the matching children of a folder before it goes down into its subfolders, so hits nearer
// the top of a branch come first. PAGE_OK means that the walk was made, not that anything matched.
int uiPageQuery::SearchText(uiPageFolder* folder, uiPageQueryResult* result) {
  if (!m_filter || !*m_filter || !folder || !result) return PAGE_EMPTY;
  if (!folder->HasChildren()) return PAGE_NOT_FOUND;
  uint32_t type = CodeType(m_listCode);
  bool byUrl = m_listCode == 3 || m_listCode == 5 || m_listCode == 7 || m_listCode == 10;
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    bool hit = false;
    if (m_listCode == 0) {
      // Code 0 searches every type; folders are matched by title alone.
      hit = Matches(child->m_title) || (!child->IsFolder() && Matches(child->m_url));
    } else if (m_listCode == 1) {
      hit = child->IsFolder() && Matches(child->m_title);
    } else if (type && m_listCode != 8 && child->m_type == type) {
      hit = Matches(byUrl ? child->m_url : child->m_title);
    }
    if (hit) result->Add(child, false, 0, 0);
  }
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    if (child->IsFolder()) SearchText(static_cast<uiPageFolder*>(child), result);
  }
  return PAGE_OK;
}

// The walk order matters little here, since each Add sorts into the shared result. Results from
// subfolders are dropped, so an empty subfolder does not turn the whole run into PAGE_NOT_FOUND.
int uiPageQuery::CollectSorted(uiPageFolder* folder, uiPageQueryResult* result) {
  if (!folder || !result) return PAGE_EMPTY;
  if (!folder->HasChildren()) return PAGE_NOT_FOUND;
  uint32_t type = CodeType(m_listCode);
  bool collects = m_listCode >= 1 && m_listCode <= 10;
  int key = m_listCode == 8 ? PAGE_KEY_DATE
            : (m_listCode == 3 || m_listCode == 5 || m_listCode == 7 || m_listCode == 10) ? PAGE_KEY_URL
                                                                                           : PAGE_KEY_TITLE;
  int ascending = m_option == 0 ? 1 : 0;
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    // Folders are collected with every code from 1 to 10, whatever the type. Code 1 has no type
    // and so gives folders alone, and code 0 gives nothing.
    if (collects && (child->IsFolder() || (type && child->m_type == type))) result->Add(child, true, ascending, key);
  }
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    if (child->IsFolder()) CollectSorted(static_cast<uiPageFolder*>(child), result);
  }
  return PAGE_OK;
}
