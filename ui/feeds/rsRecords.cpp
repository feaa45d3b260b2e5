// Feed and item records: texts, ids, item lists, filters and copies.
#include "ui/feeds/rsRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "ui/feeds/rsFetcher.h"

namespace {

// A feed's unread count comes from its file and may hold any value: it
// moves by one without passing the ends of its range.
void CountUp(int32_t* count) {
  if (*count < std::numeric_limits<int32_t>::max()) ++*count;
}
void CountDown(int32_t* count) {
  if (*count > std::numeric_limits<int32_t>::min()) --*count;
}

}  // namespace

bool rs_SetTextBytes(rsText* target, const char* bytes, uint32_t n) {
  if (!target) return false;
  rs_FreeText(target);
  if (!bytes || n == 0) return true;
  auto* copy = static_cast<char*>(fw_Alloc(size_t(n) + 1));
  if (!copy) return false;
  std::memcpy(copy, bytes, n);
  copy[n] = 0;
  target->text = copy;
  target->length = n;
  return true;
}

bool rs_SetText(rsText* target, const char* text) {
  return rs_SetTextBytes(target, text, text ? uint32_t(std::strlen(text)) : 0);
}

void rs_FreeText(rsText* target) {
  if (!target) return;
  fw_Free(target->text);
  target->text = nullptr;
  target->length = 0;
}

uint32_t rs_NewId(uint32_t start, bool (*taken)(const void* set, uint32_t id), const void* set, uint32_t largest) {
  // Stepping c to (c >> 1) + (c << 1) spreads ids made in one millisecond;
  // it has fixed points (0 and 0xAAAAAAAB) and cycles, so the steps are
  // bounded and the largest id + 1 is the way out.
  uint32_t c = start;
  for (int step = 0; step < 64; ++step) {
    if (c != 0 && !taken(set, c)) return c;
    c = (c >> 1) + (c << 1);
  }
  if (largest + 1 != 0 && !taken(set, largest + 1)) return largest + 1;
  // The largest id is the highest there is: the smallest free one, which
  // a set of fewer than 2^32 - 1 records always leaves.
  for (uint32_t probe = 1; probe != 0; ++probe)
    if (!taken(set, probe)) return probe;
  return 1;
}

rsItem::rsItem() { std::memset(&info, 0, sizeof info); }

rsItem::~rsItem() {
  rs_FreeText(&info.title);
  rs_FreeText(&info.link);
  rs_FreeText(&info.description);
  rs_FreeText(&info.author);
}

rsFeed::rsFeed(const char* title, const char* url) {
  rs_SetText(&info.title, title);
  rs_SetText(&info.url, url);
}

rsFeed::~rsFeed() {
  DestroyFetcher();
  rs_FreeText(&info.title);
  rs_FreeText(&info.documentTitle);
  rs_FreeText(&info.description);
  rs_FreeText(&info.author);
  rs_FreeText(&info.url);
  rs_FreeText(&info.link);
  // Items that are still listed belong to the record.
  m_filtered.RemoveAll();
  while (rsItem* item = m_items.GetFirst()) {
    m_items.Remove(item);
    delete item;
  }
}

rsItem* rsFeed::ItemAt(int32_t position) {
  if (position < 0 || uint32_t(position) >= m_items.GetCount()) return nullptr;
  return m_items.GetAt(position);
}

rsItem* rsFeed::FilteredAt(int32_t position) {
  if (position < 0 || uint32_t(position) >= m_filtered.GetCount()) return nullptr;
  return m_filtered.GetAt(position);
}

rsItem* rsFeed::FindItem(uint32_t id) {
  if (id != 0 && !HasItemId(id)) return nullptr;
  for (rsItem* item : m_items)
    if (item->info.id == id) return item;
  return nullptr;
}

// ------------------------------------------------------------ id index

bool rsFeed::HasItemId(uint32_t id) const {
  if (id == 0) return false;
  if (m_idIndexLost) {
    for (rsItem* item : m_items)
      if (item->info.id == id) return true;
    return false;
  }
  return m_idCounts.find(id) != m_idCounts.end();
}

void rsFeed::ResetIdIndex(bool lost) {
  // Swapped with an empty map, so that the buckets go as well.
  std::unordered_map<uint32_t, uint32_t>().swap(m_idCounts);
  m_idIndexLost = lost;
}

void rsFeed::IndexId(uint32_t id) {
  if (m_largestKnown && id > m_largestId) m_largestId = id;
  if (id == 0 || m_idIndexLost) return;
  try {
    // Room for a full list at once (within reason), instead of rehashing
    // as it fills.
    if (m_idCounts.empty()) m_idCounts.reserve(size_t(itemLimit < 16 ? 16 : itemLimit > 65536 ? 65536 : itemLimit));
    ++m_idCounts[id];
  } catch (const std::bad_alloc&) {
    ResetIdIndex(true);
  }
}

void rsFeed::UnindexId(uint32_t id) {
  if (m_largestKnown && id == m_largestId && id != 0) m_largestKnown = false;
  if (id == 0 || m_idIndexLost) return;
  auto it = m_idCounts.find(id);
  if (it != m_idCounts.end() && --it->second == 0) m_idCounts.erase(it);
}

uint32_t rsFeed::LargestId() {
  if (!m_largestKnown) {
    m_largestId = 0;
    for (rsItem* item : m_items)
      if (item->info.id > m_largestId) m_largestId = item->info.id;
    m_largestKnown = true;
  }
  return m_largestId;
}

// ------------------------------------------------------------ title index

namespace {
std::string_view TitleView(const rsItem* item) {
  return item->info.title.text ? std::string_view(item->info.title.text, item->info.title.length) : std::string_view();
}
}  // namespace

void rsFeed::IndexTitle(const rsItem* item) {
  if (m_titleIndexLost || !item->info.title.text || item->info.title.length == 0) return;
  try {
    m_titles.emplace(TitleView(item), const_cast<rsItem*>(item));
  } catch (const std::bad_alloc&) {
    m_titles.clear();
    m_titleIndexLost = true;
  }
}

void rsFeed::UnindexTitle(const rsItem* item) {
  if (m_titleIndexLost || !item->info.title.text || item->info.title.length == 0) return;
  const std::string_view title = TitleView(item);
  for (auto it = m_titles.lower_bound(title); it != m_titles.end() && it->first == title; ++it) {
    if (it->second == item) {
      m_titles.erase(it);
      return;
    }
  }
}

rsItem* rsFeed::FirstTitleStarting(const char* title, uint32_t length, const rsItem* except) const {
  if (!title || length == 0) return nullptr;
  const std::string_view wanted(title, length);
  if (m_titleIndexLost) {
    for (rsItem* item : m_items)
      if (item != except && TitleView(item).substr(0, length) == wanted)
        return item;
    return nullptr;
  }
  // The titles that begin with the text lie together from its place on in
  // byte order; of them the first in the list has the smallest number. A
  // text that begins many titles makes that run long, so the list is walked
  // from its head in step with it: whichever ends first gives the answer,
  // and the cost is that of the shorter of the two.
  rsItem* first = nullptr;
  auto it = m_titles.lower_bound(wanted);
  auto listed = m_items.begin();
  for (;;) {
    if (it == m_titles.end() || it->first.substr(0, length) != wanted) return first;
    rsItem* candidate = it->second;
    if (candidate != except && (!first || candidate->m_order < first->m_order)) first = candidate;
    ++it;
    if (listed != m_items.end()) {
      rsItem* item = *listed;
      if (item != except && TitleView(item).substr(0, length) == wanted) return item;
      ++listed;
    }
  }
}

// ------------------------------------------------------------ items

namespace {
// The room one new item takes between two neighbours at most, so that a
// run of insertions at one place leaves room for the next ones.
constexpr uint64_t kOrderStep = uint64_t(1) << 24;
}  // namespace

bool rsFeed::LinkItem(rsItem* item, fwList::Node* at) {
  fwList::Node* node = m_items.InsertBefore(at, item);
  if (!node) return false;
  item->m_node = node;
  const rsItem* before = fwTypedList<rsItem>::DataOf(node->prev);
  const rsItem* after = fwTypedList<rsItem>::DataOf(at);
  const uint64_t low = before ? before->m_order : 0;
  const uint64_t high = after ? after->m_order : std::numeric_limits<uint64_t>::max();
  if (high - low < 2) {
    RenumberItems();
  } else {
    const uint64_t step = std::min((high - low) / 2, kOrderStep);
    item->m_order = before ? low + step : high - step;
  }
  // An item that comes before the hinted node moves that node one on.
  if (m_hintPosition >= 0 && (!m_hintNode || item->m_order < fwTypedList<rsItem>::DataOf(m_hintNode)->m_order))
    ++m_hintPosition;
  return true;
}

void rsFeed::UnlinkItem(rsItem* item) {
  fwList::Node* node = item->m_node;
  if (m_hintPosition >= 0) {
    if (node == m_hintNode) m_hintNode = node->next;  // the next one takes its position
    else if (!m_hintNode || item->m_order < fwTypedList<rsItem>::DataOf(m_hintNode)->m_order) --m_hintPosition;
  }
  m_items.RemoveNode(node);
  item->m_node = nullptr;
}

void rsFeed::RenumberItems() {
  const uint64_t spacing = std::numeric_limits<uint64_t>::max() / (uint64_t(m_items.GetCount()) + 1);
  uint64_t order = 0;
  for (rsItem* item : m_items) item->m_order = order += spacing;
}

void rsFeed::DestroyItem(rsItem* item) {
  UnlinkItem(item);
  ForgetItem(item);
}

void rsFeed::ForgetItem(rsItem* item) {
  if (item->m_filteredNode) m_filtered.RemoveNode(item->m_filteredNode);
  UnindexId(item->info.id);
  UnindexTitle(item);
  info.itemCount--;
  if (!item->info.read) CountDown(&info.unreadCount);
  delete item;
}

bool rsFeed::AppendItem(rsItem* item) {
  if (!LinkItem(item, nullptr)) return false;
  IndexId(item->info.id);
  IndexTitle(item);
  return true;
}

namespace {
bool ItemIdTaken(const void* set, uint32_t id) { return static_cast<const rsFeed*>(set)->HasItemId(id); }
}  // namespace

bool rsFeed::AddItem(rsItem* item, int32_t position) {
  if (!item) return false;
  // A limit below 1 still keeps the newest item.
  const int32_t limit = itemLimit < 1 ? 1 : itemLimit;
  while (info.itemCount >= limit && m_items.GetCount() > 0) {
    rsItem* last = m_items.PeekLast();
    UnlinkItem(last);
    ForgetItem(last);
  }
  item->info.id = 0;
  // The node the item goes before: found at once when the position is the
  // one after the previous insertion, else by a walk.
  const uint32_t count = m_items.GetCount();
  fwList::Node* at = nullptr;
  int32_t index = int32_t(count);
  if (position >= 0 && uint32_t(position) < count) {
    at = position == m_hintPosition ? m_hintNode : m_items.NodeAt(position);
    index = position;
  }
  if (!LinkItem(item, at)) return false;
  m_hintNode = at;
  m_hintPosition = index + 1;
  // The new item is listed with id 0 while its id is sought, which no
  // candidate is.
  item->info.id = rs_NewId(fw_Ticks(), ItemIdTaken, this, LargestId());
  IndexId(item->info.id);
  IndexTitle(item);
  info.itemCount++;
  if (!item->info.read) CountUp(&info.unreadCount);
  return true;
}

void rsFeed::RemoveItem(uint32_t id) {
  if (rsItem* item = FindItem(id)) DestroyItem(item);
}

void rsFeed::RemoveItemOf(rsItem* item) {
  if (!item) return;
  const uint32_t id = item->info.id;
  if (id != 0 && !m_idIndexLost && item->m_node) {
    auto it = m_idCounts.find(id);
    if (it != m_idCounts.end() && it->second == 1) {
      DestroyItem(item);
      return;
    }
  }
  RemoveItem(id);
}

void rsFeed::DropFiltered() {
  for (rsItem* item : m_filtered) item->m_filteredNode = nullptr;
  m_filtered.RemoveAll();
}

void rsFeed::ClearItems() {
  DropFiltered();
  while (rsItem* item = m_items.GetFirst()) {
    m_items.Remove(item);
    delete item;
  }
  // An empty list: the index starts again, and may be kept again.
  ResetIdIndex(false);
  m_largestId = 0;
  m_largestKnown = true;
  m_titles.clear();
  m_titleIndexLost = false;
  m_hintNode = nullptr;
  m_hintPosition = -1;
  info.itemCount = 0;
  info.unreadCount = 0;
}

bool rsFeed::MarkRead(uint32_t id) {
  rsItem* item = FindItem(id);
  if (!item || item->info.read) return false;
  item->info.read = 1;
  CountDown(&info.unreadCount);
  saved = 0;
  return true;
}

void rsFeed::Filter(const char* text) {
  DropFiltered();
  if (!text) return;
  for (rsItem* item : m_items) {
    const bool inTitle = item->info.title.text && std::strstr(item->info.title.text, text);
    const bool inDescription = item->info.description.text && std::strstr(item->info.description.text, text);
    if (inTitle || inDescription) item->m_filteredNode = m_filtered.InsertBefore(nullptr, item);
  }
}

void rsFeed::CopyFrom(const rsFeedInfo* source) {
  if (!source) return;
  info.reserved = source->reserved;
  info.lastFetch = source->lastFetch;
  for (int i = 0; i < 3; ++i) info.words[i] = source->words[i];
  info.itemCount = 0;
  info.unreadCount = 0;
  rs_SetTextBytes(&info.description, source->description.text, source->description.length);
  rs_SetTextBytes(&info.author, source->author.text, source->author.length);
  rs_SetTextBytes(&info.link, source->link.text, source->link.length);
}

void rsFeed::CopyItems(rsFeed* source) {
  if (!source || source == this) return;
  for (rsItem* from : source->m_items) {
    auto* copy = new (std::nothrow) rsItem();
    if (!copy) return;
    const bool texts = rs_SetTextBytes(&copy->info.title, from->info.title.text, from->info.title.length) &&
                       rs_SetTextBytes(&copy->info.link, from->info.link.text, from->info.link.length) &&
                       rs_SetTextBytes(&copy->info.description, from->info.description.text,
                                       from->info.description.length);
    copy->info.date = from->info.date;
    if (!texts || !AddItem(copy, -1)) {
      delete copy;
      return;
    }
  }
}
