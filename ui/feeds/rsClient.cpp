// The RSS client's interface: feed and item operations, the preview, and
// the client's life.
#include "ui/feeds/rsClient.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "ui/feeds/rsFetcher.h"

namespace {
// Set by GetInstance and cleared by OnLastRelease. It is still null while the constructor runs.
rsClient* g_client = nullptr;

bool NonEmpty(const char* text) { return text && *text; }
}  // namespace

rsClient* rsClient::GetInstance() {
  // A failed allocation leaves the pointer null, so callers can get null and a later call tries
  // again.
  if (!g_client) g_client = new (std::nothrow) rsClient();
  return g_client;
}

// Unlike GetInstance, this never creates the client.
rsClient* rsClient::PeekInstance() { return g_client; }

rsClient::rsClient() {
  if (!LoadStore()) {
    // Nothing could be read: the store starts empty and consistent. The
    // readable feed files were tried already (LoadStore), so what is left
    // there is unreadable.
    ClearFeeds();
    DeleteStoreFiles();
  }
  if (ISystem* system = fw_GetSystem()) system->AddMemoryHandler(&rsClient::OnLowMemory, this);
  m_stopFlag = 0;
  m_preview = nullptr;
}

rsClient::~rsClient() {
  DestroyPreview();
  FreeFeeds();
  // The handler was registered with this object as its argument, so it must be gone before the
  // object is.
  if (ISystem* system = fw_GetSystem()) system->RemoveMemoryHandler(&rsClient::OnLowMemory, this);
  m_queue.RemoveAll();
}

void rsClient::OnLastRelease() {
  // Clearing the pointer first lets the next GetInstance build a new client instead of returning
  // the deleted one.
  if (g_client == this) g_client = nullptr;
  delete this;
}

// A null reference and an unknown id both give null, which the item methods turn into RS_FAIL.
rsFeed* rsClient::FeedOf(const uint32_t* reference) { return reference ? FindFeed(*reference) : nullptr; }

// Takes the feed out of the list and the queue before deleting it, so neither keeps a dangling
// pointer. The file goes too only if deleteFile is set.
void rsClient::DropFeed(rsFeed* feed, bool deleteFile) {
  m_feeds.Remove(feed);
  m_queue.Remove(feed);
  if (feed->fetcher && feed->fetcher->Pending() && m_mode != 0 && m_started > m_finished) {
    // Its running update fetch ends with it and no longer counts.
    --m_started;
  }
  feed->ClearItems();
  if (deleteFile) feed->DeleteFile();
  delete feed;
  // Dropping the last running feed can complete the cycle. With 3 started and 2 finished, the drop
  // makes it 2 of 2, so the end is reported here, as that fetch will not finish any more.
  if (m_mode != 0 && m_started > 0 && m_finished == m_started) {
    Report(RSS_PROGRESS_ALL_DONE, 0, 0);
    m_mode = m_started = m_finished = 0;
  }
}

// Frees the records but, unlike DropFeed, leaves the files alone and reports nothing.
void rsClient::FreeFeeds() {
  // The fetches end with their records: no cycle is left running.
  m_queue.RemoveAll();
  m_mode = m_started = m_finished = 0;
  while (rsFeed* feed = m_feeds.GetFirst()) {
    m_feeds.Remove(feed);
    feed->ClearItems();
    delete feed;
  }
}

void rsClient::DestroyPreview() {
  rsFeed* preview = m_preview;
  // The member is cleared first, so nothing that runs during the deletion can reach the dying
  // preview through it.
  m_preview = nullptr;
  if (preview) {
    preview->ClearItems();
    delete preview;
  }
}

fwResult rsClient::AddFeed(const char* title, const char* url, uint32_t* id) {
  if (!NonEmpty(title) || !NonEmpty(url) || !id) return RS_FAIL;
  rsFeed* feed = CreateFeed(title, url);
  if (!feed) return RS_FAIL;
  *id = feed->info.id;
  return RS_OK;
}

// Discards the feeds in memory and reads the store again, so changes that were not saved are lost.
// Every rsFeedInfo pointer handed out earlier becomes invalid.
fwResult rsClient::ReloadFeeds() {
  FreeFeeds();
  LoadStore();
  return RS_COUNTED;
}

fwResult rsClient::SetFeed(const char* title, const char* url, int32_t edit, uint32_t* id) {
  if (!NonEmpty(title) || !NonEmpty(url) || !id) return RS_FAIL;
  // With edit 0 the id is an output for the new feed; otherwise it is an input that names the feed
  // to change.
  if (edit == 0) {
    rsFeed* feed = CreateFeed(title, url);
    if (!feed) return RS_FAIL;
    *id = feed->info.id;
    SaveIndex();
    return RS_OK;
  }
  rsFeed* feed = FindFeed(*id);
  if (!feed) return RS_FAIL;
  rs_SetText(&feed->info.title, title);
  rs_SetText(&feed->info.url, url);
  feed->Save();
  return RS_OK;
}

fwResult rsClient::RemoveFeed(uint32_t id) {
  rsFeed* feed = FindFeed(id);
  if (!feed) return RS_FAIL;
  DropFeed(feed, true);
  return RS_OK;
}

// The loop ends because DropFeed unlinks the feed that PeekFirst returned. Each feed's file is
// deleted as well.
fwResult rsClient::ClearFeeds() {
  while (rsFeed* feed = m_feeds.PeekFirst()) DropFeed(feed, true);
  return RS_OK;
}

fwResult rsClient::GetFeedCount(int32_t* count) {
  if (!count) return RS_FAIL;
  *count = int32_t(m_feeds.GetCount());
  return RS_OK;
}

fwResult rsClient::GetFeedAt(int32_t position, rsFeedInfo** info) {
  // The test for a negative position must come before the cast, which would turn it into a large
  // unsigned number. The pointer given out refers to the feed's own record and lasts only as long
  // as the feed.
  if (!info || position < 0 || uint32_t(position) >= m_feeds.GetCount()) return RS_FAIL;
  *info = &m_feeds.GetAt(position)->info;
  return RS_OK;
}

fwResult rsClient::GetFeedById(uint32_t id, rsFeedInfo** info) {
  if (!info) return RS_FAIL;
  rsFeed* feed = FindFeed(id);
  if (!feed) return RS_FAIL;
  *info = &feed->info;
  return RS_OK;
}

fwResult rsClient::AddParsedFeed(const rsFeedInfo* info, const char* title, uint32_t* id) {
  if (!info || !id || !NonEmpty(title)) return RS_FAIL;
  rsFeed* feed = CreateFeed(title, info->url.text);
  if (!feed) return RS_FAIL;
  feed->CopyFrom(info);
  // Only a listed feed of the source's id gives its items (the preview
  // keeps id 0 and is not listed).
  if (rsFeed* source = FindFeed(info->id); source && source != feed) feed->CopyItems(source);
  *id = feed->info.id;
  return RS_OK;
}

fwResult rsClient::GetItemCount(const uint32_t* reference, int32_t* count) {
  rsFeed* feed = FeedOf(reference);
  if (!feed || !count) return RS_FAIL;
  *count = feed->info.itemCount;
  return RS_OK;
}

// RS_OK does not promise an item: if there is none at the position, the pointer is set to null, so
// callers must test it.
fwResult rsClient::GetItem(const uint32_t* reference, int32_t position, rsItemInfo** info) {
  rsFeed* feed = FeedOf(reference);
  if (!feed || !info) return RS_FAIL;
  rsItem* item = feed->ItemAt(position);
  *info = item ? &item->info : nullptr;
  return RS_OK;
}

fwResult rsClient::MarkItemRead(const uint32_t* reference, uint32_t itemId) {
  rsFeed* feed = FeedOf(reference);
  if (!feed) return RS_FAIL;
  feed->MarkRead(itemId);
  return RS_OK;
}

fwResult rsClient::RemoveItem(const uint32_t* reference, uint32_t itemId) {
  rsFeed* feed = FeedOf(reference);
  if (!feed) return RS_FAIL;
  feed->RemoveItem(itemId);
  return RS_OK;
}

fwResult rsClient::ClearFeedItems(const uint32_t* reference) {
  rsFeed* feed = FeedOf(reference);
  if (!feed) return RS_FAIL;
  feed->ClearItems();
  return RS_OK;
}

fwResult rsClient::SetProgressCallback(rsProgressFn callback, uintptr_t user) {
  m_progress = callback;
  m_user = user;
  return RS_OK;
}

fwResult rsClient::SaveAllFeeds() {
  SaveIndex();
  for (rsFeed* feed : m_feeds) feed->Save();
  return RS_OK;
}

fwResult rsClient::SaveFeed(uint32_t id) {
  // The index is written before the id is looked up, so it is saved even when the call then fails
  // for an unknown id.
  SaveIndex();
  rsFeed* feed = FindFeed(id);
  if (!feed) return RS_FAIL;
  feed->Save();
  return RS_OK;
}

// The filter's result stays with the feed, where GetFilteredCount and GetFilteredItem read it. An
// empty text is passed on; only null is refused.
fwResult rsClient::FilterItems(const uint32_t* reference, const char* text) {
  rsFeed* feed = FeedOf(reference);
  if (!feed || !text) return RS_FAIL;
  feed->Filter(text);
  return RS_OK;
}

fwResult rsClient::GetFilteredCount(const uint32_t* reference, int32_t* count) {
  rsFeed* feed = FeedOf(reference);
  if (!feed || !count) return RS_FAIL;
  *count = int32_t(feed->FilteredCount());
  return RS_OK;
}

fwResult rsClient::GetFilteredItem(const uint32_t* reference, int32_t position, rsItemInfo** info) {
  rsFeed* feed = FeedOf(reference);
  if (!feed || !info) return RS_FAIL;
  rsItem* item = feed->FilteredAt(position);
  *info = item ? &item->info : nullptr;
  return RS_OK;
}

// Only one preview exists at a time. The old one is dropped before the address is checked, so an
// empty address also ends it, while a set stop flag leaves it in place. RS_OK means only that the
// fetch has started; OnPreviewFetched is handed over as its callback.
fwResult rsClient::FetchPreview(const char* url) {
  if (m_stopFlag) return RS_FAIL;
  DestroyPreview();
  if (!NonEmpty(url)) return RS_FAIL;
  m_preview = new (std::nothrow) rsFeed(nullptr, url);
  if (!m_preview) return RS_FAIL;
  return m_preview->StartFetch(&rsClient::OnPreviewFetched, this) ? RS_OK : RS_FAIL;
}

// Stops the fetch but keeps the preview record, so GetPreviewFeed still works. Having no preview
// is a success too.
fwResult rsClient::CancelPreview() {
  if (m_preview) m_preview->CancelFetch();
  return RS_OK;
}

// The pointer refers to the preview itself and becomes invalid when the next FetchPreview replaces
// it.
fwResult rsClient::GetPreviewFeed(rsFeedInfo** info) {
  if (!info || !m_preview) return RS_FAIL;
  *info = &m_preview->info;
  return RS_OK;
}

fwResult rsClient::GetPreviewItem(int32_t position, rsItemInfo** info) {
  if (!info || !m_preview) return RS_FAIL;
  rsItem* item = m_preview->ItemAt(position);
  *info = item ? &item->info : nullptr;
  return RS_OK;
}
