// The feed adapters (see uiFeedAdapters.h).
#include "ui/feeds/uiFeedAdapters.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/fwTypes.h"
#include "framework/fwWrappers.h"
#include "framework/ids/nwClassIds.h"
#include "framework/engine/nwClientTables.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiMainFrameHooks.h"

namespace {

// The sorted query code of the feed list.
constexpr int kFeedListCode = 9;
constexpr uint32_t kTextNoFolder = 508;
// The twelve month names are read as consecutive text ids from here on, so month 0 is text 690 and
// month 11 is text 701.
constexpr uint32_t kTextJanuary = 690;

// A parsed URL object, or an empty reference.
bool ParseUrl(const char* text, fwRef* url) {
  // The new object is tested before use because As<IUrl>() is dereferenced unchecked below. When
  // Parse fails, `url` already holds an object, so callers must go by the bool and not by the
  // reference.
  if (!text || !fw_CreateInstance(url, CLSID_NW_URL) || !*url) return false;
  return fw_Succeeded(url->As<IUrl>()->Parse(text));
}

// The composed text of a URL object ("" when it has none).
fwString UrlText(IUrl* url) {
  // Two calls are needed: the first has no buffer and asks only for the size, the second gets a
  // capacity of size + 1 to leave room for the terminator. A size of 20 gives a capacity of 21.
  int32_t size = 0;
  if (!url || !fw_Succeeded(url->GetText(nullptr, &size)) || size <= 0) return fwString();
  fwString text;
  if (!text.SetLength(size)) return fwString();
  int32_t capacity = size + 1;
  if (!fw_Succeeded(url->GetText(text.GetBuffer(), &capacity))) return fwString();
  return fwString(text.GetString());
}

fwString Lowered(const rsText& text) {
  fwString s;
  // The text is copied by its stored length and not up to a zero byte; a null pointer gives an
  // empty string.
  if (text.text) s.Assign(text.text, int(text.length));
  s.MakeLower();
  return s;
}

// The exchange sort of the items screen: entries i and j swap when
// `outOfOrder` says so.
template <class Pred>
void ExchangeSort(fwTypedList<rsItemInfo>* items, Pred outOfOrder) {
  if (!items) return;
  const int32_t n = int32_t(items->GetCount());
  // After pass i the entry at position i is final. Dates 3, 1, 2 in ascending order become 1, 3, 2
  // in pass 0 and 1, 2, 3 in pass 1. Both entries are fetched anew for every comparison, because a
  // swap changes what stands at i.
  for (int32_t i = 0; i + 1 < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      if (outOfOrder(items->GetAt(i), items->GetAt(j))) items->Swap(i, j);
    }
  }
}

bool ChildOf(int32_t index, int32_t folder) { return ui_PageStorage_GetParentIndex(index) == folder; }

}  // namespace

// ------------------------------------------------------------ queries

uiFeedListQuery::uiFeedListQuery() {
  m_query = ui_PageStorage_CreateQuery();
  // A result exists only when the query was created and its setup accepted. Otherwise m_result
  // stays null, Ok() is false and Count() is 0, so a caller that just loops sees an empty list.
  if (m_query && ui_PageStorage_SetQuery(m_query, 1, 0, kFeedListCode, "") == PAGE_OK) {
    m_result = ui_PageStorage_RunQuery(m_query);
  }
}

uiFeedListQuery::~uiFeedListQuery() {
  if (m_query) ui_PageStorage_ReleaseQuery(m_query);
}

int32_t uiFeedListQuery::Count() const {
  const int32_t n = m_result ? ui_PageStorage_GetResultCount(m_result) : 0;
  return n > 0 ? n : 0;
}

int32_t uiFeedListQuery::At(int32_t position) const {
  // A position out of range, or a query without a result, gives -1 and never reaches the storage.
  return m_result && position >= 0 && position < Count() ? ui_PageStorage_GetResultIndex(m_result, position) : -1;
}

fwString ui_FeedItemTitle(int32_t index) {
  // The buffer is zeroed and one byte longer than the limit passed on, so a title that fills all
  // 256 bytes still ends in a zero.
  char title[UI_FEED_TITLE_MAX + 1] = {};
  if (ui_PageStorage_GetTitle(index, UI_FEED_TITLE_MAX, title) != PAGE_OK) return fwString();
  return fwString(title);
}

fwString ui_FeedItemUrl(int32_t index) {
  char url[kPageUrlMax + 1] = {};
  if (ui_PageStorage_GetFeedUrl(index, sizeof url, url) != PAGE_OK) return fwString();
  return fwString(url);
}

int32_t ui_FindFeedInFolder(int32_t folder, const char* title, const char* url, int32_t excluded, int folderMode) {
  const int32_t count = ui_PageStorage_GetChildCount(folder);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(folder, i);
    // Skipping `excluded` lets an existing item be checked against its siblings without matching
    // itself. Passing -1 excludes nothing, as negative children are skipped anyway.
    if (child < 0 || child == excluded) continue;
    const uint32_t type = ui_PageStorage_GetItemType(child);
    if (folderMode) {
      // In folder mode the URL is ignored and a null title matches nothing.
      if (type == PAGEITEM_TYPE_BOX && title && ui_FeedItemTitle(child) == title) return child;
      continue;
    }
    if (type != PAGEITEM_TYPE_FEED) continue;
    // Here a null title or URL is a wildcard. With both null the first FEED item in the folder is
    // the answer.
    if (title && !(ui_FeedItemTitle(child) == title)) continue;
    if (url && !(ui_FeedItemUrl(child) == url)) continue;
    return child;
  }
  return -1;
}

int32_t ui_CountFeeds() {
  uiFeedListQuery query;
  int32_t feeds = 0;
  for (int32_t i = 0; i < query.Count(); ++i) {
    if (ui_PageStorage_GetItemType(query.At(i)) == PAGEITEM_TYPE_FEED) ++feeds;
  }
  return feeds;
}

// ------------------------------------------------------------ uiFeedSource

uiFeedSource::uiFeedSource() {
  // Without a main frame m_client stays null, which is why the methods that need the client test
  // it first.
  if (uiMainFrame* frame = uiMainFrame::Current()) m_client = static_cast<IRssClient*>(frame->FeedClient());
}

uiFeedSource::~uiFeedSource() {
  if (m_client) m_client->Release();
  m_client = nullptr;
}

int32_t uiFeedSource::AddFeed(int32_t folder, const char* title, const char* url) {
  if (!m_client) return -1;
  uint32_t id = 0;
  if (!fw_Succeeded(m_client->SetFeed(title, url, 0, &id))) return -1;
  rsFeedInfo* info = nullptr;
  if (!fw_Succeeded(m_client->GetFeedById(id, &info)) || !info) return -1;
  m_client->SaveFeed(id);
  // The client feed has to exist before the page item, since its id is stored as the item's key.
  // DeleteItem and the update methods later find the client feed through that key alone.
  const int32_t index = ui_PageStorage_AddFeed(folder, title, url, 0, 0, int32_t(id));
  // A feed without its page item could never be reached again.
  if (index < 0) m_client->RemoveFeed(id);
  return index;
}

bool uiFeedSource::DeleteItem(int32_t index) {
  switch (ui_PageStorage_GetItemType(index)) {
    case PAGEITEM_TYPE_BOX: return DeleteFolderTree(index);
    case PAGEITEM_TYPE_FEED: {
      // The key is read before the page item is deleted, because it can no longer be asked for
      // afterwards. The page item goes first, so a refusal by the storage leaves the client feed
      // untouched.
      const int32_t key = ui_PageStorage_GetFeedKey(index);
      if (ui_PageStorage_DeleteFeed(index) != PAGE_OK) return false;
      return m_client && fw_Succeeded(m_client->RemoveFeed(uint32_t(key)));
    }
    default: return false;
  }
}

bool uiFeedSource::DeleteFolderTree(int32_t folder) {
  // The children first (the query's items go with them, so their indices
  // are taken before anything is deleted).
  fwTypedList<void> children;
  {
    // The inner block ends the query before the first deletion; only the copied indices are used
    // after it.
    uiFeedListQuery query;
    if (!query.Ok()) return false;
    for (int32_t i = 0; i < query.Count(); ++i) {
      const int32_t index = query.At(i);
      // The query runs through every sub-folder, but only direct children are kept. Deeper items
      // are reached by recursion through DeleteItem: if folder 5 holds feed 7 and folder 8, and 8
      // holds feed 9, the order is 7, 9, 8, 5. The index itself is stored in the pointer-sized
      // word, so there is nothing to free.
      if (ChildOf(index, folder)) children.AddTail(reinterpret_cast<void*>(intptr_t(index)));
    }
  }
  for (void* word : children) DeleteItem(int32_t(reinterpret_cast<intptr_t>(word)));
  children.RemoveAll();
  return ui_PageStorage_DeleteFolder(folder) == PAGE_OK;
}

bool uiFeedSource::DeleteAll() {
  // The client is cleared first; if it refuses, the page tree stays as it was.
  if (!m_client || !fw_Succeeded(m_client->ClearFeeds())) return false;
  const int r = ui_PageStorage_DeleteFolder(PAGE_RSSFEED_INDEX);
  // Two answers count as done for the feed root, whereas DeleteFolderTree accepts only PAGE_OK.
  return r == PAGE_OK || r == PAGE_ROOT_EMPTIED;
}

bool uiFeedSource::QueueIfFeed(int32_t index) {
  if (Stopped() || !m_client || ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_FEED) return false;
  return fw_Succeeded(m_client->QueueUpdate(uint32_t(ui_PageStorage_GetFeedKey(index))));
}

bool uiFeedSource::UpdateFolder(int32_t index) {
  // Trying the item itself first lets one call serve both kinds of row: a FEED item is queued
  // here, a folder is not and has its children queued below.
  bool queued = QueueIfFeed(index);
  if (Stopped() || !m_client) return queued;
  const int32_t count = ui_PageStorage_GetChildCount(index);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(index, i);
    if (ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_FEED) continue;
    if (fw_Succeeded(m_client->QueueUpdate(uint32_t(ui_PageStorage_GetFeedKey(child))))) queued = true;
  }
  return queued;
}

void uiFeedSource::NormalizeUrl(const char* text, fwString* out) {
  if (!out) return;
  fwRef url;
  // Text that parses but has no full form, such as a relative link, does not stop here; it sets
  // `out` to an empty string.
  if (!ParseUrl(text, &url)) return;
  *out = UrlText(url.As<IUrl>());
}

bool uiFeedSource::ResolveLinkUrl(fwString* link) {
  if (!link) return false;
  auto* view = dynamic_cast<uiBrowser*>(ui_MainFrame::ActiveView());
  if (!view || !uiBrowser::IsLive(view)) return false;
  fwString baseText;
  view->GetUrl(&baseText);
  fwRef base, own;
  // `link` is written only in the last step, so each false answer leaves it as it was.
  if (!ParseUrl(baseText.GetString(), &base) || !ParseUrl(link->GetString(), &own)) return false;
  // Only a relative link has no full text of its own.
  if (!UrlText(own.As<IUrl>()).IsEmpty()) return false;
  // Resolve is called on the base but changes `own` in place, so the result is read from `own`.
  if (!fw_Succeeded(base.As<IUrl>()->Resolve(own.Get()))) return false;
  const fwString resolved = UrlText(own.As<IUrl>());
  if (resolved.IsEmpty()) return false;
  *link = resolved;
  return true;
}

bool ui_FeedItemLinkUrl(const rsFeedInfo* feed, const rsItemInfo* item, fwString* out) {
  if (!item || !item->link.text || !item->link.length || !out) return false;
  fwString link;
  link.Assign(item->link.text, int(item->link.length));
  fwRef own;
  if (!ParseUrl(link.GetString(), &own)) return false;
  // A relative link takes the document's own address; an absolute one
  // stays as it is (the resolution refuses it).
  fwString baseText;
  if (feed && feed->url.text) baseText.Assign(feed->url.text, int(feed->url.length));
  fwRef base;
  // The answer of Resolve is not needed. An absolute link keeps its text, and a relative link that
  // found no base has an empty text and fails the scheme test below.
  if (ParseUrl(baseText.GetString(), &base)) base.As<IUrl>()->Resolve(own.Get());
  const fwString text = UrlText(own.As<IUrl>());
  // Only this copy is lowered for the scheme test. `out` gets the text in its own case, since the
  // case of a path can matter.
  fwString lower = text;
  lower.MakeLower();
  const char* s = lower.GetString();
  if (std::strncmp(s, "http://", 7) != 0 && std::strncmp(s, "https://", 8) != 0) return false;
  *out = text;
  return true;
}

int ui_MoveFeedEntry(int32_t item, int32_t target, bool before) {
  const int moved = ui_PageStorage_MoveFeed(item, target, 0, 0, before ? 1 : 0);
  // A refused move returns before anything is written, so the feed list is saved only after a real
  // change.
  if (moved != PAGE_OK) return moved;
  uiPageStorage* storage = uiPageStorage::GetInstance();
  uiPageTree* tree = storage ? storage->Tree() : nullptr;
  return tree ? tree->SaveFeeds() : PAGE_NO_STORAGE;
}

// ------------------------------------------------------------ uiFeedFolderChooser

uiFeedFolderChooser::uiFeedFolderChooser(uiChoiceBox* choice, fwTypedList<fwString>* names)
    : m_choice(choice), m_names(names) {}

bool uiFeedFolderChooser::FillFolderChoice(int32_t index) {
  if (!m_choice) return false;
  m_choice->ClearItems();
  const char* noFolder = uiAppContext::Text(kTextNoFolder, "No Folder");
  // This entry is added before the query runs, so the box still offers it when the query fails.
  m_choice->AddItem(noFolder);
  m_choice->SetText(noFolder);
  uiFeedListQuery query;
  if (!query.Ok()) return false;
  const fwString wanted = index > 0 ? ui_FeedItemTitle(index) : fwString();
  for (int32_t i = 0; i < query.Count(); ++i) {
    const int32_t item = query.At(i);
    if (ui_PageStorage_GetItemType(item) != PAGEITEM_TYPE_BOX) continue;
    const fwString title = ui_FeedItemTitle(item);
    m_choice->AddItem(title.GetString());
    if (m_names) {
      // Each name is a heap copy that passes to the list; a copy the list refuses is freed here.
      // "No Folder" gets no name, so in a list that started empty the first name belongs to choice
      // entry 1.
      auto* copy = new (std::nothrow) fwString(title);
      if (copy && !m_names->AddTail(copy)) delete copy;
    }
    // The match is by title and not by page index. When two folders share the title, the later one
    // ends up selected.
    if (index > 0 && title == wanted) m_choice->SelectItem(m_choice->ItemCount() - 1);
  }
  return true;
}

// ------------------------------------------------------------ sorting and dates

void ui_SortFeedItemsByTitle(fwTypedList<rsItemInfo>* items, int ascending) {
  ExchangeSort(items, [ascending](rsItemInfo* a, rsItemInfo* b) {
    // Both lowered copies are temporaries that live until the end of this statement, so the
    // pointers stay valid during the comparison.
    const int order = std::strcmp(Lowered(a->title).GetString(), Lowered(b->title).GetString());
    // Descending order also swaps equal titles. The sort still ends, because its loops are counted
    // and do not wait for a pass without swaps.
    return ascending ? order > 0 : order <= 0;
  });
}

void ui_SortFeedItemsByDate(fwTypedList<rsItemInfo>* items, int ascending) {
  ExchangeSort(items, [ascending](rsItemInfo* a, rsItemInfo* b) {
    return ascending ? a->date > b->date : a->date < b->date;
  });
}

void ui_FormatFeedItemDate(uint32_t seconds, fwString* out) {
  if (!out) return;
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  // Today is the device zone's day, as the month below.
  fwDateTime item{}, today{};
  fw_SecondsToDate(seconds, &item);
  fw_SecondsToDate(now, &today);
  char text[64];
  // The year is compared too, as the same day number occurs in every year.
  if (item.year == today.year && item.yearDay == today.yearDay) {
    const bool morning = item.hour < 12;
    // Both numbers are padded with a space and not a zero: 15:07 gives hour 15 - 12 = 3 and the
    // text " 3: 7 PM ".
    std::snprintf(text, sizeof text, morning ? "%2d:%2d AM " : "%2d:%2d PM ", morning ? item.hour : item.hour - 12,
                  item.minute);
  } else {
    // A month outside 0 to 11 falls back to 0, which keeps the text id within the month names.
    // Month 2 reads text 692.
    const int month = item.month >= 0 && item.month < 12 ? item.month : 0;
    const char* name = uiAppContext::Text(kTextJanuary + uint32_t(month), "");
    std::snprintf(text, sizeof text, "%s %02d", name ? name : "", item.day);
  }
  *out = text;
}
