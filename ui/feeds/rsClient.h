// The RSS client: the one object of the component "rssc" (class 45058),
// reached through IRssClient. It keeps the subscribed feeds and one preview
// feed in memory, stores them under "rss/storage/", fetches them (at most
// three update fetches at a time, the others queued) and reports update
// progress to one callback. One instance per process; UI thread only,
// network completions arrive on it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/fwContainers.h"
#include "framework/fwCoreTables.h"
#include "framework/ids/rsClassIds.h"
#include "ui/feeds/rsRecords.h"


// Results of IRssClient.
constexpr fwResult RS_OK = 0x41000000u;
constexpr fwResult RS_FAIL = 0x81000000u;
constexpr fwResult RS_COUNTED = FW_OK;  // AddRef, Release, ReloadFeeds
constexpr fwResult RS_UPDATE_STARTED = 0x41060109u;
constexpr fwResult RS_UPDATE_NOT_STARTED = 0x81060109u;

// Progress states of the callback (state, finished, started, user).
enum rsProgressState : int32_t {
  RSS_PROGRESS_START = 0,
  RSS_PROGRESS_FEED_DONE = 1,
  RSS_PROGRESS_ALL_DONE = 2,
  RSS_PROGRESS_FEED_FAILED = 3,
  RSS_PROGRESS_STOPPED = 4,
};
typedef void (*rsProgressFn)(int32_t state, int32_t finished, int32_t started, uintptr_t user);

// Update fetches that run at once.
constexpr int32_t RS_MAX_FETCHES = 3;

// Feed references are pointers to a feed's 32-bit id: callers pass the
// rsFeedInfo pointer they got.
class IRssClient : public fwObject {
 public:
  virtual fwResult AddFeed(const char* title, const char* url, uint32_t* id) = 0;                // 6
  virtual fwResult ReloadFeeds() = 0;                                                            // 7
  virtual fwResult SetFeed(const char* title, const char* url, int32_t edit, uint32_t* id) = 0;  // 8
  virtual fwResult RemoveFeed(uint32_t id) = 0;                                                  // 9
  virtual fwResult ClearFeeds() = 0;                                                             // 10
  virtual fwResult GetFeedCount(int32_t* count) = 0;                                             // 11
  virtual fwResult GetFeedAt(int32_t position, rsFeedInfo** info) = 0;                           // 12
  virtual fwResult GetFeedById(uint32_t id, rsFeedInfo** info) = 0;                              // 13
  virtual fwResult AddParsedFeed(const rsFeedInfo* info, const char* title, uint32_t* id) = 0;   // 14
  virtual fwResult GetItemCount(const uint32_t* feed, int32_t* count) = 0;                       // 15
  virtual fwResult GetItem(const uint32_t* feed, int32_t position, rsItemInfo** info) = 0;       // 16
  virtual fwResult MarkItemRead(const uint32_t* feed, uint32_t itemId) = 0;                      // 17
  virtual fwResult RemoveItem(const uint32_t* feed, uint32_t itemId) = 0;                        // 18
  virtual fwResult ClearFeedItems(const uint32_t* feed) = 0;                                     // 19
  virtual fwResult UpdateAllFeeds() = 0;                                                         // 20
  virtual fwResult QueueUpdate(uint32_t id) = 0;                                                 // 21
  virtual fwResult SetProgressCallback(rsProgressFn callback, uintptr_t user) = 0;               // 22
  virtual fwResult CancelUpdates() = 0;                                                          // 23
  virtual fwResult SaveAllFeeds() = 0;                                                           // 24
  virtual fwResult SaveFeed(uint32_t id) = 0;                                                    // 25
  virtual fwResult FilterItems(const uint32_t* feed, const char* text) = 0;                      // 26
  virtual fwResult GetFilteredCount(const uint32_t* feed, int32_t* count) = 0;                   // 27
  virtual fwResult GetFilteredItem(const uint32_t* feed, int32_t position, rsItemInfo** info) = 0;  // 28
  virtual fwResult FetchPreview(const char* url) = 0;                                            // 29
  virtual fwResult CancelPreview() = 0;                                                          // 30
  virtual fwResult GetPreviewFeed(rsFeedInfo** info) = 0;                                        // 31
  virtual fwResult GetPreviewItem(int32_t position, rsItemInfo** info) = 0;                      // 32
};

class rsClient final : public fwRefCounted<IRssClient> {
 public:
  // The process's client, made (and its store loaded) on first use.
  static rsClient* GetInstance();
  // The client when one lives, without making one.
  static rsClient* PeekInstance();

  fwResult AddFeed(const char* title, const char* url, uint32_t* id) override;
  fwResult ReloadFeeds() override;
  fwResult SetFeed(const char* title, const char* url, int32_t edit, uint32_t* id) override;
  fwResult RemoveFeed(uint32_t id) override;
  fwResult ClearFeeds() override;
  fwResult GetFeedCount(int32_t* count) override;
  fwResult GetFeedAt(int32_t position, rsFeedInfo** info) override;
  fwResult GetFeedById(uint32_t id, rsFeedInfo** info) override;
  fwResult AddParsedFeed(const rsFeedInfo* info, const char* title, uint32_t* id) override;
  fwResult GetItemCount(const uint32_t* feed, int32_t* count) override;
  fwResult GetItem(const uint32_t* feed, int32_t position, rsItemInfo** info) override;
  fwResult MarkItemRead(const uint32_t* feed, uint32_t itemId) override;
  fwResult RemoveItem(const uint32_t* feed, uint32_t itemId) override;
  fwResult ClearFeedItems(const uint32_t* feed) override;
  fwResult UpdateAllFeeds() override;
  fwResult QueueUpdate(uint32_t id) override;
  fwResult SetProgressCallback(rsProgressFn callback, uintptr_t user) override;
  fwResult CancelUpdates() override;
  fwResult SaveAllFeeds() override;
  fwResult SaveFeed(uint32_t id) override;
  fwResult FilterItems(const uint32_t* feed, const char* text) override;
  fwResult GetFilteredCount(const uint32_t* feed, int32_t* count) override;
  fwResult GetFilteredItem(const uint32_t* feed, int32_t position, rsItemInfo** info) override;
  fwResult FetchPreview(const char* url) override;
  fwResult CancelPreview() override;
  fwResult GetPreviewFeed(rsFeedInfo** info) override;
  fwResult GetPreviewItem(int32_t position, rsItemInfo** info) override;

  // Records and the store (rsClientStore.cpp).
  rsFeed* CreateFeed(const char* title, const char* url);
  rsFeed* FindFeed(uint32_t id);
  bool SaveIndex();
  bool LoadStore();

  // Update cycles (rsClientUpdates.cpp).
  static void OnFeedFetched(int state, rsFeed* feed, uintptr_t spare, void* client);
  static void OnPreviewFetched(int state, rsFeed* feed, uintptr_t spare, void* client);
  static void OnLowMemory(void* client, int memoryState);

  int32_t UpdateMode() const { return m_mode; }
  int32_t StartedCount() const { return m_started; }
  int32_t FinishedCount() const { return m_finished; }
  uint32_t QueueLength() const { return m_queue.GetCount(); }
  bool Stopped() const { return m_stopFlag != 0; }

 protected:
  void OnLastRelease() override;

 private:
  rsClient();
  ~rsClient() override;

  rsFeed* FeedOf(const uint32_t* reference);
  // Takes a feed out of the list and the queue and destroys it with its
  // items; its file is deleted when asked.
  void DropFeed(rsFeed* feed, bool deleteFile);
  void FreeFeeds();
  // Adds the readable feed files to the feed list, but for those of the
  // `skipped` ids (an index that is missing or damaged, or one whose listed
  // ids did not all load), and writes the index; true when the list then
  // holds a feed.
  bool RebuildFromFiles(const std::vector<uint32_t>& skipped = {});
  void DeleteStoreFiles();
  void Report(int32_t state, int32_t finished, int32_t started);
  // Starts queued feeds from the head until one starts.
  void StartQueued();
  void DestroyPreview();

  fwTypedList<rsFeed> m_feeds;
  rsProgressFn m_progress = nullptr;
  uintptr_t m_user = 0;
  int32_t m_mode = 0;
  int32_t m_started = 0;
  int32_t m_finished = 0;
  fwTypedList<rsFeed> m_queue;
  uint8_t m_stopFlag = 0;
  uint8_t m_starting = 0;
  rsFeed* m_preview = nullptr;
};
