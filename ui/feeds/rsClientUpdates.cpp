// Update cycles: at most three update fetches at a time, the other feeds
// queued, progress reported to the one callback; the preview's fetch; the
// stop when memory runs low.
#include "ui/feeds/rsClient.h"
#include "ui/feeds/rsFetcher.h"

// With no callback set, progress is dropped silently; the cycle's counters don't depend on anyone
// listening.
void rsClient::Report(int32_t state, int32_t finished, int32_t started) {
  if (m_progress) m_progress(state, finished, started, m_user);
}

// Starts feeds in list order until three fetches run and queues the rest: with five feeds, three
// start and two wait for OnFeedFetched to start them.
fwResult rsClient::UpdateAllFeeds() {
  m_stopFlag = 0;
  m_starting = 1;
  if (m_feeds.GetCount() == 0) return RS_OK;
  m_mode = 1;
  m_started = 0;
  m_finished = 0;
  bool stopped = false;
  for (rsFeed* feed : m_feeds) {
    if (m_stopFlag) {
      stopped = true;
      break;
    }
    // A feed whose start fails is not counted, so the next feed gets its slot. Contains keeps a
    // feed still waiting from an earlier request from being queued twice.
    if (m_started >= RS_MAX_FETCHES) {
      if (!m_queue.Contains(feed)) m_queue.AddTail(feed);
    } else if (feed->StartFetch(&rsClient::OnFeedFetched, this)) {
      ++m_started;
    }
  }
  if (m_stopFlag) stopped = true;
  if (m_started == 0) return RS_UPDATE_NOT_STARTED;
  // While m_starting is set, OnLowMemory leaves the stop report of a mode 1 cycle to this line, so
  // the callback hears of it once.
  if (stopped) Report(RSS_PROGRESS_STOPPED, 0, 0);
  m_starting = 0;
  return RS_UPDATE_STARTED;
}

// Refuses while the stop flag is set; UpdateAllFeeds and CancelUpdates clear it.
fwResult rsClient::QueueUpdate(uint32_t id) {
  if (m_stopFlag) return RS_FAIL;
  rsFeed* feed = FindFeed(id);
  if (!feed) return RS_FAIL;
  m_mode = 2;
  // A feed whose fetch runs already is not fetched twice: a second start
  // would cancel the first, whose end the cycle waits for.
  if (feed->fetcher && feed->fetcher->Pending()) return RS_OK;
  if (m_started >= RS_MAX_FETCHES) {
    if (!m_queue.Contains(feed)) m_queue.AddTail(feed);
    return RS_OK;
  }
  if (!feed->StartFetch(&rsClient::OnFeedFetched, this)) return RS_FAIL;
  ++m_started;
  return RS_OK;
}

fwResult rsClient::CancelUpdates() {
  m_mode = 0;
  m_started = 0;
  m_finished = 0;
  for (rsFeed* feed : m_feeds)
    if (feed->fetcher) feed->CancelFetch();
  // Clearing the flag lets QueueUpdate accept feeds again.
  m_stopFlag = 0;
  m_queue.RemoveAll();
  return RS_OK;
}

void rsClient::StartQueued() {
  while (rsFeed* feed = m_queue.GetFirst()) {
    // Removed before the start is tried, so a feed that cannot start leaves the queue and the loop
    // ends. One success is enough, as one finished fetch frees one slot.
    m_queue.Remove(feed);
    if (feed->StartFetch(&rsClient::OnFeedFetched, this)) {
      ++m_started;
      return;
    }
  }
}

void rsClient::OnFeedFetched(int state, rsFeed* feed, uintptr_t, void* context) {
  auto* self = static_cast<rsClient*>(context);
  if (!self) return;
  int32_t reported;
  if (state == RS_FETCH_COMPLETED) {
    if (feed) feed->OnFetchComplete();
    reported = RSS_PROGRESS_FEED_DONE;
  } else if (state == RS_FETCH_FAILED) {
    reported = RSS_PROGRESS_FEED_FAILED;
  } else {
    return;
  }
  ++self->m_finished;
  // START is sent when the first fetch ends, just before that feed's own result, not when the
  // fetches begin.
  if (self->m_finished == 1) self->Report(RSS_PROGRESS_START, 0, 0);
  self->Report(reported, self->m_finished, self->m_started);
  // Must come before the comparison below. With 3 started and 2 finished, a feed queued now waits;
  // when the third ends, finished is 3, and starting the queued feed makes started 4, so the cycle
  // goes on instead of reporting ALL_DONE.
  self->StartQueued();
  if (self->m_finished == self->m_started) {
    self->Report(RSS_PROGRESS_ALL_DONE, 0, 0);
    self->m_mode = 0;
    self->m_started = 0;
    self->m_finished = 0;
  }
}

void rsClient::OnPreviewFetched(int state, rsFeed* feed, uintptr_t, void* context) {
  auto* self = static_cast<rsClient*>(context);
  if (!self) return;
  if (state == RS_FETCH_COMPLETED) {
    // A completion for a feed that is no longer the preview is not handed on. The preview leaves
    // the update counters alone.
    if (feed && feed == self->m_preview) feed->OnFetchComplete();
    self->Report(RSS_PROGRESS_ALL_DONE, 0, 0);
  } else if (state == RS_FETCH_FAILED) {
    self->Report(RSS_PROGRESS_FEED_FAILED, 0, 0);
  }
}

// Ignored when no cycle is active or the state lies outside 0 to 3. Sets the flag that ends the
// loop in UpdateAllFeeds and makes QueueUpdate refuse; fetches already running are not cancelled
// here.
void rsClient::OnLowMemory(void* context, int memoryState) {
  auto* self = static_cast<rsClient*>(context);
  if (!self || self->m_mode == 0 || memoryState < 0 || memoryState > 3) return;
  self->m_stopFlag = 1;
  if (self->m_mode == 2 || (self->m_mode == 1 && !self->m_starting)) self->Report(RSS_PROGRESS_STOPPED, 0, 0);
}
