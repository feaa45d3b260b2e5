// The page-storage tree with its fixed skeleton and its five list files, and
// the manager singleton that owns it. The lists are saved through a
// temporary file that is synced and renamed over the old one, so a list file
// is always either the old list or the new one, whole. UI thread only.
#pragma once

#include <cstdint>

#include "middleware/services/mwTimerHandle.h"
#include "ui/pages/uiPageItem.h"

class uiThumbnailStore;

// The list files, device paths relative to the program's folder.
constexpr const char* kPageBookmarkFile = "pagestorage/bookmark_list.xml";
constexpr const char* kPageScrapFile = "pagestorage/scrap_list.xml";
constexpr const char* kPageHistoryFile = "pagestorage/history_list.xml";
constexpr const char* kPageUserInfoFile = "pagestorage/userinfo_list.xml";
constexpr const char* kPageFeedFile = "pagestorage/newsfeeds.xml";
constexpr const char* kPageFolder = "/pagestorage";

class uiPageTree {
 public:
  uiPageTree() = default;
  // Saves the history list, then deletes every item.
  ~uiPageTree();
  uiPageTree(const uiPageTree&) = delete;
  uiPageTree& operator=(const uiPageTree&) = delete;

  // The root "PageStorage_Root" (0, kind 7) with "Bookmark" (1, kind 2),
  // "Scrap" (2, 3), "History" (3, 4), "PageUserInfo" (4, 6) and "RssFeed"
  // (5, 5), all protected and locked.
  void BuildRoots();
  uiPageFolder* Root() const { return m_root; }
  // The list folder of INDEX 1-5 (the root for 0), else null.
  uiPageFolder* List(int32_t index) const;
  // An item anywhere in the tree by INDEX (the root for 0).
  uiPageItem* Find(int32_t index) const;

  // The five lists in the order bookmarks, saved pages, saved logins,
  // feeds, history, then the history repair.
  void LoadAll();
  // 1; 9 when the file does not open, 12 when it is empty, 10 when it cannot
  // be read or holds a broken element (what was read is kept and the file is
  // set aside as "<name>.bad").
  int LoadList(uiPageFolder* list, const char* fileName);
  // An empty list deletes its file; otherwise 1, or 9 when the file could
  // not be written whole (the old file then stays).
  int SaveList(uiPageFolder* list, const char* fileName);
  // The feed list in list order.
  int SaveFeeds();
  // 2, 3, 4, 6, 5 save their list; 7 all five (feeds by the general rule); 4
  // for any other kind. While saves are held, the list is only noted (1).
  int SaveListOf(uint32_t listKind);
  // Saves asked for between a hold and its release are written when the
  // last hold ends, each list file once however many changes it had: 1, or
  // 9 when a list could not be written.
  void HoldSaves() { ++m_saveHolds; }
  int ReleaseSaves();
  // The history changes with every page shown: its file is written
  // kHistorySaveDelayMs after the first change that it does not hold yet,
  // with every change made until then (at once when no timer can be made).
  void NoteHistoryChanged();
  bool HistorySavePending() const { return m_historyTimer.IsRunning(); }
  static constexpr uint32_t kHistorySaveDelayMs = 1000;
  // A folder's own list kind, else its parent's, 7 at the top; 0 for an
  // index that is no folder.
  uint32_t ListKindOf(int32_t index) const;
  // The smallest INDEX of 6 or more that no item uses; -1 without a root.
  int32_t NextFreeIndex() const;
  // An INDEX names one item of the whole tree: an item (of any list, in
  // load order: bookmarks, scraps, logins, feeds, history) whose INDEX an
  // item before it uses gets a free one, and a folder's items follow it.
  void RepairIndexClashes();
  // The page thumbnails, made empty and loaded from their index (null when
  // memory ran out); deleted with the tree.
  void MakeThumbnailStore();
  uiThumbnailStore* Thumbnails() const { return m_thumbnails; }

 private:
  int WriteFile(uiPageFolder* list, const char* fileName, bool feedOrder);
  int WriteListOf(uint32_t listKind);
  int WriteHeld();
  static fwResult OnHistoryTimer(void* tree);

  uiPageFolder* m_root = nullptr;
  uiPageFolder* m_lists[5] = {};
  uiThumbnailStore* m_thumbnails = nullptr;  // owned
  int m_saveHolds = 0;
  uint32_t m_heldKinds = 0;  // a bit per list kind whose save waits
  mwTimerHandle m_historyTimer;  // runs while a history save waits
};

class uiPageStorage {
 public:
  // The manager, made on first use (skeleton, the lists loaded); null only
  // when memory ran out.
  static uiPageStorage* GetInstance();
  // The manager when it exists, without making it.
  static uiPageStorage* Peek();
  // Saves the history list and frees the tree; the next GetInstance loads
  // the lists again.
  static void Destroy();

  uiPageTree* Tree() const { return m_tree; }

 private:
  uiPageStorage() = default;
  ~uiPageStorage();
  uiPageTree* m_tree = nullptr;
};
