// The feed adapters between the feed screens, the page storage and the RSS
// client. The page storage holds the tree the user sees under the feed root
// (PAGE_RSSFEED_INDEX): folders and FEED items, each FEED item carrying the
// RSS client's feed id as its store key; the client holds the feeds' data
// and items. uiFeedSource keeps the two in step (adding, deleting and
// updating feeds); uiFeedFolderChooser fills a folder choice box;
// uiFeedUpdateListener holds the client for a screen's progress callback.
// The list rows are made by uiFeedView (uiFeedView.h). Each object holds one
// reference on the client of uiMainFrame::FeedClient. The adapters show no
// messages: they answer -1, 0 or false and the screens tell the user.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "ui/feeds/rsClient.h"

class uiChoiceBox;
class uiPageQuery;
class uiPageQueryResult;

// The longest title and URL the adapters read from the page storage.
constexpr int32_t UI_FEED_TITLE_MAX = 256;
constexpr int32_t UI_FEED_URL_MAX = 2048;

// Every folder and FEED item below the feed root, folders first, through
// every sub-folder (a sorted page-storage query); empty when the query
// cannot be set up or run (Ok() false), also for an empty feed root.
class uiFeedListQuery {
 public:
  uiFeedListQuery();
  ~uiFeedListQuery();
  uiFeedListQuery(const uiFeedListQuery&) = delete;
  uiFeedListQuery& operator=(const uiFeedListQuery&) = delete;
  bool Ok() const { return m_result != nullptr; }
  int32_t Count() const;
  // The page index at a position, -1 past the end.
  int32_t At(int32_t position) const;

 private:
  uiPageQuery* m_query = nullptr;
  uiPageQueryResult* m_result = nullptr;
};

// An item's title (at most UI_FEED_TITLE_MAX bytes) and a FEED item's URL
// (at most UI_FEED_URL_MAX bytes); "" when missing.
fwString ui_FeedItemTitle(int32_t index);
fwString ui_FeedItemUrl(int32_t index);

// The first child of the folder other than `excluded` that matches: without
// folder mode a FEED item whose title equals `title` (when given) and whose
// URL equals `url` (when given); in folder mode a folder whose title equals
// `title`. The page index, -1 when none.
int32_t ui_FindFeedInFolder(int32_t folder, const char* title, const char* url, int32_t excluded, int folderMode);
// Moves a feed entry next to another of its folder (before it or after it)
// and writes the feed list, so that the order the user chose is kept:
// PAGE_OK, or the page storage's answer.
int ui_MoveFeedEntry(int32_t item, int32_t target, bool before);
// FEED items below the feed root, counted through every sub-folder.
int32_t ui_CountFeeds();

class uiFeedSource {
 public:
  uiFeedSource();
  virtual ~uiFeedSource();
  uiFeedSource(const uiFeedSource&) = delete;
  uiFeedSource& operator=(const uiFeedSource&) = delete;

  IRssClient* Client() const { return m_client; }
  // The owning screen's stop byte: while it is non-zero nothing is queued.
  void SetStopByte(const uint8_t* stop) { m_stop = stop; }
  bool Stopped() const { return m_stop && *m_stop; }

  // Creates the client feed (its store index and file written), then the
  // FEED item in the folder; the new page index, or -1. When the page
  // storage refuses the item the client feed is removed again.
  int32_t AddFeed(int32_t folder, const char* title, const char* url);
  // A folder with everything below it, or a FEED item with its client
  // feed; other items are left alone. True when done.
  bool DeleteItem(int32_t index);
  bool DeleteFolderTree(int32_t folder);
  // Every client feed, then everything below the feed root.
  bool DeleteAll();
  // Queues the update of a FEED item's feed; true when queued.
  bool QueueIfFeed(int32_t index);
  // The item itself and the FEED items directly in it; true when at least
  // one was queued.
  bool UpdateFolder(int32_t index);

  // The text parsed as a URL and composed again; `out` unchanged when the
  // text does not parse.
  static void NormalizeUrl(const char* text, fwString* out);
  // A relative link resolved against the active browser view's URL; true
  // when `link` was replaced.
  static bool ResolveLinkUrl(fwString* link);

 protected:
  IRssClient* m_client = nullptr;  // one reference
  const uint8_t* m_stop = nullptr;  // not owned
};

// Fills a folder choice box: "No Folder" first, then the feed folders.
class uiFeedFolderChooser : public uiFeedSource {
 public:
  // Neither is owned; the names list gets the folder names (owned by the
  // list's owner, who frees them).
  uiFeedFolderChooser(uiChoiceBox* choice, fwTypedList<fwString>* names);
  // The box emptied and filled; with a page index above 0 the entry equal
  // to that item's title is selected. False when the query fails.
  bool FillFolderChoice(int32_t index);

 private:
  uiChoiceBox* m_choice;
  fwTypedList<fwString>* m_names;
};

// The client reference of a screen that registers a progress callback.
class uiFeedUpdateListener : public uiFeedSource {};

// The URL an item's link opens: a relative link resolved against the
// feed's URL; only http and https links are answered (a "javascript:",
// "file:" or other link of a remote document is not followed). False when
// the item has no such link.
bool ui_FeedItemLinkUrl(const rsFeedInfo* feed, const rsItemInfo* item, fwString* out);

// Exchange sorts of item lists.
void ui_SortFeedItemsByTitle(fwTypedList<rsItemInfo>* items, int ascending);
void ui_SortFeedItemsByDate(fwTypedList<rsItemInfo>* items, int ascending);
// An item's date as its row shows it: " 9: 5 AM " style for today (the
// device zone's day), else the month's name and the two-digit day.
void ui_FormatFeedItemDate(uint32_t seconds, fwString* out);
