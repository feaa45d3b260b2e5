// The RSS client's records: the feed (rsFeed) with its items (rsItem), the
// views callers read of them (rsFeedInfo, rsItemInfo), item lists, filters,
// copies, and the feed's own file in the store (rsStore.cpp). The client
// (rsClient) owns every record; the fetcher and the parsers fill them. UI
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/fwContainers.h"

class rsFetcher;

// A text of a record: a zero-ended block from the engine heap and its
// length in bytes without the zero; (null, 0) when there is none.
struct rsText {
  char* text;
  uint32_t length;
};

// Replaces a text: frees the old block and stores a copy of a non-empty
// zero-ended text, else leaves (null, 0). False when the copy could not be
// made (the text is then empty).
bool rs_SetText(rsText* target, const char* text);
// The same for n bytes (no zero needed).
bool rs_SetTextBytes(rsText* target, const char* bytes, uint32_t n);
void rs_FreeText(rsText* target);

// The caller-visible part of an item, from its id on.
struct rsItemInfo {
  uint32_t id;
  rsText title;
  rsText link;
  rsText description;
  rsText author;      // filled by the parsers; never saved or copied
  uint32_t date;      // seconds since 1970 UTC, 0 when unknown
  uint8_t read;       // 0 unread, 1 read
};

// The caller-visible part of a feed, from its id on.
struct rsFeedInfo {
  uint32_t id;          // 0 for the preview feed
  uint32_t reserved;    // kept unchanged
  int32_t itemCount;
  int32_t unreadCount;
  rsText title;          // the name the user gave
  rsText documentTitle;  // the document's own title; never saved
  rsText description;
  rsText author;
  rsText url;            // the address fetched
  rsText link;           // the site the document names
  uint32_t lastFetch;    // seconds, at the start of the latest fetch
  uint32_t words[3];     // kept unchanged
};

class rsItem {
 public:
  rsItem();
  virtual ~rsItem();
  rsItem(const rsItem&) = delete;
  rsItem& operator=(const rsItem&) = delete;

  rsItemInfo info;

 private:
  friend class rsFeed;
  // While the item is listed: its node in the feed's list, and a number
  // that grows along the list, so that two listed items are put in list
  // order without a walk.
  fwList::Node* m_node = nullptr;
  uint64_t m_order = 0;
  // Its node in the feed's filtered list while it is there, so that an item
  // that leaves the feed leaves that list without a walk.
  fwList::Node* m_filteredNode = nullptr;
};

// Items a feed keeps when the settings give no number.
constexpr int32_t RS_DEFAULT_ITEM_LIMIT = 25;

// A new id for a record of a set: the tick count, stepped while the set
// holds it, at most 64 steps, then the largest id in use + 1; never 0.
// `taken` tells whether an id is in use.
// The feed ids the index file at `path` lists, in its order; false when it
// cannot be read whole (missing, empty, a field cut or of another length).
bool rs_ReadFeedIndex(const char* path, std::vector<uint32_t>* ids);

uint32_t rs_NewId(uint32_t start, bool (*taken)(const void* set, uint32_t id), const void* set, uint32_t largest);

class rsFeed {
 public:
  // A record with the two texts (either may be null).
  rsFeed(const char* title, const char* url);
  virtual ~rsFeed();
  rsFeed(const rsFeed&) = delete;
  rsFeed& operator=(const rsFeed&) = delete;

  rsFeedInfo info{};
  rsFetcher* fetcher = nullptr;
  uint8_t saved = 0;   // the file matches the record
  uint8_t stored = 0;  // the file exists
  int32_t itemLimit = RS_DEFAULT_ITEM_LIMIT;

  uint32_t ItemListCount() const { return m_items.GetCount(); }
  rsItem* ItemAt(int32_t position);
  rsItem* FindItem(uint32_t id);
  // The item list, newest first. Items enter and leave it only through the
  // record's own operations, which keep its id index.
  const fwTypedList<rsItem>& Items() const { return m_items; }
  // Whether an item of the list has the id (never for 0).
  bool HasItemId(uint32_t id) const;
  // The first listed item (in list order) other than `except` whose title
  // begins with the bytes; null for none or for an empty text.
  rsItem* FirstTitleStarting(const char* title, uint32_t length, const rsItem* except) const;

  // Inserts before the position (negative, or at or past the end: appends),
  // dropping the oldest item first when the limit is reached; gives the
  // item a new id and counts it unread. False (the item not taken) when the
  // list could not grow.
  bool AddItem(rsItem* item, int32_t position);
  // Takes the first item of the id out and destroys it.
  void RemoveItem(uint32_t id);
  // The same for the id of a listed item of this feed; when no other listed
  // item has its id that is the item itself, taken without a walk.
  void RemoveItemOf(rsItem* item);
  void ClearItems();
  // Marks an item read; false when there is none of the id or it was read.
  bool MarkRead(uint32_t id);

  // The items whose title or description holds the text.
  void Filter(const char* text);
  uint32_t FilteredCount() const { return m_filtered.GetCount(); }
  rsItem* FilteredAt(int32_t position);

  // Takes the source's kept words, description, author and link; the
  // counts restart at 0.
  void CopyFrom(const rsFeedInfo* source);
  // Appends copies of the source feed's items (unread, new ids).
  void CopyItems(rsFeed* source);

  // The store (rsStore.cpp): "rss/storage/<id>.chn".
  bool Save();
  bool Load();
  bool DeleteFile();
  // The file's path for an id.
  static void PathOf(uint32_t id, char* buffer, size_t size);

  // Fetching (rsFetcher.cpp).
  bool StartFetch(void (*owner)(int state, rsFeed* feed, uintptr_t spare, void* context), void* context);
  void CancelFetch();
  bool OnFetchComplete();
  void DestroyFetcher();
  // Parsing (rsFeedParser.cpp).
  bool ParseBody(const char* bytes, uint32_t length);

 private:
  void DestroyItem(rsItem* item);
  // Destroys an item already taken out of the list (filter, indexes, counts).
  void ForgetItem(rsItem* item);
  // Empties the filtered list and forgets the items' nodes in it.
  void DropFiltered();
  // Every change of the item list goes through these two, which keep the
  // items' nodes, their list order numbers and the insertion hint. Link
  // puts the item before a node of the list (null: at the end); false when
  // the list could not grow.
  bool LinkItem(rsItem* item, fwList::Node* at);
  void UnlinkItem(rsItem* item);
  // Numbers the list afresh, evenly spread, when two neighbours leave no
  // number between them.
  void RenumberItems();
  // Puts an item at the end of the list with the id it has.
  bool AppendItem(rsItem* item);
  // The id index: how many listed items have each id other than 0, kept
  // as items enter and leave, so that a new id is found without walking
  // the list for every candidate. When it cannot grow it is dropped and the
  // answers come from the list.
  void IndexId(uint32_t id);
  void UnindexId(uint32_t id);
  // Empties the index; `lost` says whether the list answers from now on.
  void ResetIdIndex(bool lost);
  uint32_t LargestId();
  // The titles of the listed items in byte order, so that the titles that
  // begin with a text lie together from the text's place on. Views into
  // the items' own texts, which do not change while they are listed.
  void IndexTitle(const rsItem* item);
  void UnindexTitle(const rsItem* item);

  fwTypedList<rsItem> m_items;
  fwTypedList<rsItem> m_filtered;
  std::unordered_map<uint32_t, uint32_t> m_idCounts;  // id -> items of the id
  bool m_idIndexLost = false;   // an allocation failed: the list answers
  uint32_t m_largestId = 0;     // the largest id listed, when known
  bool m_largestKnown = true;
  std::multimap<std::string_view, rsItem*> m_titles;
  bool m_titleIndexLost = false;  // an insertion failed: the list answers
  // A parse inserts at positions 0, 1, 2 ... while it takes older items
  // out: the node at m_hintPosition (null when that is the end) is kept
  // through every change of the list, so that the next insertion finds its
  // place without a walk. -1: no hint.
  fwList::Node* m_hintNode = nullptr;
  int32_t m_hintPosition = -1;
};
