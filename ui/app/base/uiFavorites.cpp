// The favorites rules (see uiFavorites.h).
#include "ui/app/base/uiFavorites.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/fwText.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiSettings.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// Byte limits handed to page storage, without the terminator; the read buffers below are one byte
// longer for it.
constexpr int kTitleMax = 256;
constexpr int kUrlMax = 2048;
constexpr int32_t kStartWithHomePage = 4;
// A move refused for a bookmark of the same URL in the target.
constexpr int kDuplicateUrl = 7;

// The children of a folder, in order.
std::vector<int32_t> ChildrenOf(int32_t folder) {
  // The indexes are copied out first, so callers may delete children while they walk the result;
  // reading by position during deletions could skip entries as later ones move up. Negative
  // answers are left out.
  std::vector<int32_t> children;
  const int32_t count = ui_PageStorage_GetChildCount(folder);
  for (int32_t position = 0; position < count; ++position) {
    const int32_t index = ui_PageStorage_GetChildIndex(folder, position);
    if (index >= 0) children.push_back(index);
  }
  return children;
}

// Depth-first over the folders. A folder adds what is inside it but not itself: a root with 3
// bookmarks and one folder holding 2 gives 5.
int32_t CountBookmarks(int32_t folder) {
  int32_t count = 0;
  for (int32_t child : ChildrenOf(folder)) {
    const uint32_t type = ui_PageStorage_GetItemType(child);
    if (type == PAGEITEM_TYPE_BOOKMARK) ++count;
    else if (type == PAGEITEM_TYPE_BOX) count += CountBookmarks(child);
  }
  return count;
}

// An exported bookmark's store key has a non-zero low byte.
bool IsExported(int32_t key) { return (uint32_t(key) & 0xffu) != 0; }

// Has to run while the entry still exists, because the key is read through its index. The key
// itself identifies the bookmark to the platform, so title and URL stay null in the record.
void ReportRemoval(int32_t index) {
  const int32_t key = ui_PageStorage_GetStoreKey(index);
  // Only the low byte decides: key 0x0305 is reported, key 0x0300 is not.
  if (!IsExported(key)) return;
  uiPortBookmarkRecord record = {};
  record.operation = 3;
  ui_PortExportBookmark(uint32_t(key), &record);
}

// Goes through the nested folders as well and must come before the folder is deleted, while the
// tree can still be walked and the keys read.
void ReportRemovalsInside(int32_t folder) {
  for (int32_t child : ChildrenOf(folder)) {
    const uint32_t type = ui_PageStorage_GetItemType(child);
    if (type == PAGEITEM_TYPE_BOOKMARK) ReportRemoval(child);
    else if (type == PAGEITEM_TYPE_BOX) ReportRemovalsInside(child);
  }
}

// A removed bookmark as it is needed to put it back.
struct RemovedBookmark {
  fwString title;
  fwString url;
  // 0 means there is no key to restore; PutBack then leaves the new entry's key alone.
  int32_t key = 0;
  // Filled in by the deletion itself; PutBack needs it to choose the folder and to post the
  // notice.
  int32_t parent = -1;
};

// Takes the copy before deleting, since the index no longer leads to the texts and key afterwards.
// An entry is appended only on success, so after true the caller can rely on removed->back().
// Neither the platform nor the main frame is told here; that is left to the caller.
bool RemoveKeeping(int32_t index, std::vector<RemovedBookmark>* removed) {
  RemovedBookmark kept;
  kept.title = ui_Favorites_ItemTitle(index);
  kept.url = ui_Favorites_ItemUrl(index);
  kept.key = ui_PageStorage_GetStoreKey(index);
  if (ui_PageStorage_DeleteBookmark(index, &kept.parent) != PAGE_OK) return false;
  removed->push_back(kept);
  return true;
}

// Puts removed bookmarks back as they were, in the order they went.
void PutBack(const std::vector<RemovedBookmark>& removed) {
  for (const RemovedBookmark& back : removed) {
    // The entry may come back under a different index, so the key is set through the returned one.
    // A bookmark that cannot be added again is passed over and the rest are still tried.
    const int32_t again = ui_PageStorage_AddBookmark(back.parent, back.title.GetString(), back.url.GetString(), 1);
    if (again >= 0 && back.key != 0) ui_PageStorage_SetStoreKey(again, back.key);
    if (again >= 0) ui_Favorites_NotifyChanged(back.parent);
  }
}

// Refuses non-bookmarks and the reserved entries before anything is reported. `notify` is false
// for ui_Favorites_DeleteAll, which posts a single notice for the whole run instead of one per
// bookmark.
bool DeleteBookmarkNotifying(int32_t index, bool notify) {
  if (ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOOKMARK || ui_Favorites_IsReserved(index)) return false;
  ReportRemoval(index);
  int32_t parent = -1;
  if (ui_PageStorage_DeleteBookmark(index, &parent) != PAGE_OK) return false;
  if (notify) ui_Favorites_NotifyChanged(parent);
  return true;
}

}  // namespace

fwString ui_Favorites_ItemTitle(int32_t index) {
  char buffer[kTitleMax + 1] = {};
  if (ui_PageStorage_GetTitle(index, kTitleMax, buffer) != PAGE_OK) return fwString();
  return fwString(buffer);
}

fwString ui_Favorites_ItemUrl(int32_t index) {
  char buffer[kUrlMax + 1] = {};
  if (ui_PageStorage_GetUrl(index, kUrlMax, buffer) != PAGE_OK) return fwString();
  return fwString(buffer);
}

fwString ui_Favorites_Trim(const char* text) {
  fwString trimmed(text ? text : "");
  trimmed.Trim();
  return trimmed;
}

int32_t ui_Favorites_Count() { return CountBookmarks(PAGE_BOOKMARK_INDEX); }

uiBookmarkCheck ui_Favorites_CheckBookmark(int32_t folder, const char* title, const char* url, int32_t edited,
                                           bool isAdd, int32_t* match) {
  // Set before the early returns, so the caller reads -1 for every answer that names no child.
  if (match) *match = -1;
  const fwString t = ui_Favorites_Trim(title);
  const fwString u = ui_Favorites_Trim(url);
  if (t.IsEmpty()) return uiBookmarkCheck::kEmptyTitle;
  if (u.IsEmpty()) return uiBookmarkCheck::kEmptyUrl;
  // Both comparisons are made on one child before the next is looked at, so child order decides.
  // If the first child has the same URL and the second the same title, the answer is kUrlInUse
  // with the first child.
  for (int32_t child : ChildrenOf(folder)) {
    // Without the `edited` exception a bookmark saved with its title unchanged would clash with
    // itself.
    if (child == edited || ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOOKMARK) continue;
    if (ui_Favorites_ItemTitle(child) == t) {
      if (match) *match = child;
      return uiBookmarkCheck::kTitleInUse;
    }
    if (ui_Favorites_ItemUrl(child) == u) {
      if (match) *match = child;
      return uiBookmarkCheck::kUrlInUse;
    }
  }
  // Tested last, so a duplicate is reported even when the list is full. With 39 bookmarks an add
  // passes, with 40 it is refused; an edit does not raise the number and skips the test.
  if (isAdd && ui_Favorites_Count() >= UI_FAVORITES_LIMIT) return uiBookmarkCheck::kFull;
  return uiBookmarkCheck::kOk;
}

uiFolderNameCheck ui_Favorites_CheckFolderName(int32_t parent, const char* name, int32_t edited) {
  const fwString n = ui_Favorites_Trim(name);
  if (n.IsEmpty()) return uiFolderNameCheck::kEmpty;
  // Applies under every parent and also to a rename, since neither `parent` nor `edited` is
  // considered here.
  if (fw_StrICmp(n.GetString(), UI_FAVORITE_BAR_TITLE) == 0) return uiFolderNameCheck::kReserved;
  for (int32_t child : ChildrenOf(parent)) {
    if (child == edited || ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOX) continue;
    if (fw_StrICmp(ui_Favorites_ItemTitle(child).GetString(), n.GetString()) == 0) return uiFolderNameCheck::kInUse;
  }
  return uiFolderNameCheck::kOk;
}

fwString ui_Favorites_NewFolderName() {
  // Read once, as nothing changes the tree during the search. With "Folder1" and "Folder3"
  // present, n = 1 is taken and "Folder2" is returned.
  const std::vector<int32_t> children = ChildrenOf(PAGE_BOOKMARK_INDEX);
  for (int32_t n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Folder%d", n);
    bool taken = false;
    for (int32_t child : children) {
      if (ui_PageStorage_GetItemType(child) == PAGEITEM_TYPE_BOX && ui_Favorites_ItemTitle(child) == name) {
        taken = true;
        break;
      }
    }
    // At most one name per folder is taken, so a free one comes soon.
    if (!taken) return fwString(name);
  }
}

fwString ui_Favorites_CompleteUrl(const char* url) {
  fwString text(url ? url : "");
  const char* blank = uiAppContext::Text(UI_TEXT_ABOUT_BLANK, "about:blank");
  if (text == (blank ? blank : "about:blank") || text.Find("://") >= 0) return text;
  fwString completed("http://");
  completed += text;
  return completed;
}

int32_t ui_Favorites_SaveBookmark(int32_t folder, const char* title, const char* url, int32_t edited,
                                  bool overwriteTitle, bool overwriteUrl) {
  // Must be read before the edited bookmark is removed below; the key is handed to its successor
  // at the end.
  const int32_t oldKey = edited >= 0 ? ui_PageStorage_GetStoreKey(edited) : 0;
  std::vector<RemovedBookmark> removed;
  // Removals of the replaced bookmarks the platform hears of once the new
  // one stands (the edited bookmark's key goes on with it instead).
  std::vector<int32_t> goneKeys;
  // The edited bookmark goes before the folder is searched, so the loop does not meet it and its
  // key stays out of goneKeys. If this removal fails nothing has changed yet, and there is nothing
  // to put back.
  if (edited >= 0 && (overwriteTitle || overwriteUrl)) {
    if (!RemoveKeeping(edited, &removed)) return -1;
    ui_Favorites_NotifyChanged(removed.back().parent);
  }
  const fwString t = ui_Favorites_Trim(title);
  const fwString trimmedUrl = ui_Favorites_Trim(url);
  for (int32_t child : ChildrenOf(folder)) {
    if (ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOOKMARK) continue;
    // With both flags set only the titles are compared. The loop has no break, so every matching
    // bookmark of the folder goes, not just the first.
    const bool same = overwriteTitle ? ui_Favorites_ItemTitle(child) == t : overwriteUrl && ui_Favorites_ItemUrl(child) == trimmedUrl;
    if (!same) continue;
    const int32_t key = ui_PageStorage_GetStoreKey(child);
    if (!RemoveKeeping(child, &removed)) continue;
    if (IsExported(key)) goneKeys.push_back(key);
    ui_Favorites_NotifyChanged(removed.back().parent);
  }
  const fwString u = ui_Favorites_CompleteUrl(trimmedUrl.GetString());
  const int32_t index = ui_PageStorage_AddBookmark(folder, t.GetString(), u.GetString(), 1);
  // PutBack also restores the store keys, which is why no removal has been reported to the
  // platform up to here.
  if (index < 1) {
    PutBack(removed);
    return -1;
  }
  for (int32_t key : goneKeys) {
    uiPortBookmarkRecord record = {};
    record.operation = 3;
    ui_PortExportBookmark(uint32_t(key), &record);
  }
  // The new bookmark continues the edited one's link: it takes over the same key, and the platform
  // gets an update under that key rather than a removal and a new export.
  if (IsExported(oldKey)) {
    ui_PageStorage_SetStoreKey(index, oldKey);
    uiPortBookmarkRecord record = {};
    record.operation = 2;
    // The record only points into t and u, so both strings must stay alive and unchanged until the
    // export call returns.
    record.title = t.GetString();
    record.url = u.GetString();
    ui_PortExportBookmark(uint32_t(oldKey), &record);
  }
  ui_Favorites_NotifyChanged(folder);
  return index;
}

bool ui_Favorites_Listing(std::vector<int32_t>* items) {
  // Cleared first, so a failure leaves no old items behind. A listing that runs but finds nothing
  // still returns true.
  items->clear();
  uiPageQuery* query = ui_PageStorage_CreateQuery();
  uiPageQueryResult* result = nullptr;
  if (query && ui_PageStorage_SetQuery(query, 1, 0, 2, "") == PAGE_OK) result = ui_PageStorage_RunQuery(query);
  const int32_t count = result ? ui_PageStorage_GetResultCount(result) : 0;
  for (int32_t i = 0; i < count; ++i) items->push_back(ui_PageStorage_GetResultIndex(result, i));
  // The indexes have been copied out by now; after the release the result pointer is only compared
  // with null.
  if (query) ui_PageStorage_ReleaseQuery(query);
  return result != nullptr;
}

int32_t ui_Favorites_AddReplacing(int32_t folder, const char* title, const char* url) {
  const fwString t = ui_Favorites_Trim(title);
  const fwString u = ui_Favorites_Trim(url);
  std::vector<RemovedBookmark> removed;
  for (int32_t child : ChildrenOf(folder)) {
    if (ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOOKMARK) continue;
    if (ui_Favorites_ItemTitle(child) != t && ui_Favorites_ItemUrl(child) != u) continue;
    if (RemoveKeeping(child, &removed)) ui_Favorites_NotifyChanged(removed.back().parent);
    // Ends the search at the first match, even if its removal failed. If one child has the URL and
    // a later one the title, only the earlier child is replaced.
    break;
  }
  const int32_t index = ui_PageStorage_AddBookmark(folder, t.GetString(), u.GetString(), 1);
  if (index < 1) {
    PutBack(removed);
    return -1;
  }
  // Reported only now that the new bookmark stands; after a failed add the old one is back with
  // its key and the platform must not have heard of a removal.
  for (const RemovedBookmark& gone : removed) {
    if (!IsExported(gone.key)) continue;
    uiPortBookmarkRecord record = {};
    record.operation = 3;
    ui_PortExportBookmark(uint32_t(gone.key), &record);
  }
  ui_Favorites_NotifyChanged(folder);
  return index;
}

bool ui_Favorites_IsReserved(int32_t index) {
  // The sign test keeps an index of -1 from being taken for a reserved entry when a lookup finds
  // nothing and answers with a negative value.
  return index >= 0 && (index == ui_FindFavoriteBarFolder() || index == ui_FindHomeBookmark());
}

uint32_t ui_Favorites_DeleteQuestion(int32_t index) {
  if (ui_Favorites_IsReserved(index)) return 0;
  switch (ui_PageStorage_GetItemType(index)) {
    case PAGEITEM_TYPE_BOOKMARK: return UI_TEXT_DELETE_FAVORITE;
    case PAGEITEM_TYPE_BOX: return UI_TEXT_DELETE_FAVORITE_FOLDER;
    default: return 0;
  }
}

bool ui_Favorites_DeleteBookmark(int32_t index) { return DeleteBookmarkNotifying(index, true); }

bool ui_Favorites_DeleteFolder(int32_t index) {
  if (ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOX || ui_Favorites_IsReserved(index)) return false;
  // The store keys disappear with the folder's entries, so the platform is told first. Since no
  // notice is posted here, a caller that shows the tree has to post one.
  ReportRemovalsInside(index);
  return ui_PageStorage_DeleteFolder(index, 1, 1) == PAGE_OK;
}

int32_t ui_Favorites_DeleteAll() {
  ui_PortBeforeBookmarkScan();
  const int32_t bar = ui_FindFavoriteBarFolder();
  const int32_t home = ui_FindHomeBookmark();
  // The listing names what goes; the tree changes only after it.
  std::vector<int32_t> doomed;
  if (uiPageQuery* query = ui_PageStorage_CreateQuery()) {
    if (ui_PageStorage_SetQuery(query, 1, 0, 2, "") == PAGE_OK) {
      uiPageQueryResult* result = ui_PageStorage_RunQuery(query);
      const int32_t count = result ? ui_PageStorage_GetResultCount(result) : 0;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ui_PageStorage_GetResultIndex(result, i);
        if (index < 0 || index == bar || index == home) continue;
        const int32_t parent = ui_PageStorage_GetParentIndex(index);
        const bool inBar = bar >= 0 && parent == bar && ui_PageStorage_GetItemType(index) == PAGEITEM_TYPE_BOOKMARK;
        // Entries deeper in other folders are left out because they go with their folder; listing
        // them too would use their indexes after they were deleted. A folder inside the favorites
        // bar is not chosen either, only the bar's bookmarks.
        if (inBar || parent == PAGE_BOOKMARK_INDEX) doomed.push_back(index);
      }
    }
    ui_PageStorage_ReleaseQuery(query);
  }
  int32_t deleted = 0;
  for (int32_t index : doomed) {
    const uint32_t type = ui_PageStorage_GetItemType(index);
    // Whatever is not a folder takes the bookmark path, which refuses other item types, so those
    // are neither deleted nor counted. A folder counts as one: a folder of 5 bookmarks plus 2
    // single ones gives 3.
    if (type == PAGEITEM_TYPE_BOX ? ui_Favorites_DeleteFolder(index) : DeleteBookmarkNotifying(index, false)) {
      ++deleted;
    }
  }
  ui_Favorites_NotifyChanged(0);
  return deleted;
}

int ui_Favorites_MoveItem(int32_t index, int32_t folder) {
  int32_t oldParent = -1;
  int result = ui_PageStorage_MoveItem(index, folder, &oldParent);
  // The two duplicate answers are left to the user's decision, so they are returned at once; only
  // other failures get the second try.
  if (result != PAGE_OK && result != PAGE_DUPLICATE_TITLE && result != kDuplicateUrl) {
    result = ui_PageStorage_MoveItem(index, folder, &oldParent);
  }
  if (result == PAGE_OK) {
    ui_Favorites_NotifyChanged(folder);
    // A move within the same folder posts one notice instead of two.
    if (oldParent != folder) ui_Favorites_NotifyChanged(oldParent);
  }
  return result;
}

int ui_Favorites_MoveReplacing(int32_t index, int32_t folder, int answer) {
  const fwString title = ui_Favorites_ItemTitle(index);
  const fwString url = ui_Favorites_ItemUrl(index);
  for (int32_t child : ChildrenOf(folder)) {
    if (child == index || ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOOKMARK) continue;
    // Any answer other than PAGE_DUPLICATE_TITLE is treated as a URL clash.
    const bool same = answer == PAGE_DUPLICATE_TITLE ? ui_Favorites_ItemTitle(child) == title : ui_Favorites_ItemUrl(child) == url;
    if (same) {
      DeleteBookmarkNotifying(child, true);
      break;
    }
  }
  // Only one bookmark was deleted, so the move can be refused again, for example with 7 when the
  // title clash is gone but another child has the URL. The caller has to handle the result like
  // that of a first move.
  return ui_Favorites_MoveItem(index, folder);
}

bool ui_Favorites_SetAsHomePage(int32_t index, fwString* notice) {
  if (ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOOKMARK) return false;
  uiSettings* settings = uiSettings::GetInstance();
  if (!settings) return false;
  int32_t startWith = kStartWithHomePage;
  uint32_t size = sizeof startWith;
  settings->Access(nullptr, UI_SETTING_WRITE, KEY_START_WITH, &startWith, &size, 0);
  const fwString url = ui_Favorites_ItemUrl(index);
  const char* text = url.GetString();
  // The size counts the terminator, so a URL of 20 bytes gives 21. For this text setting the
  // address of the pointer is passed, not the text itself, and `url` has to outlive the call.
  size = uint32_t(std::strlen(text) + 1);
  settings->Access(nullptr, UI_SETTING_WRITE, KEY_HOME_URL, &text, &size, 0);
  if (notice) {
    *notice = "[";
    *notice += ui_Favorites_ItemTitle(index);
    *notice += "]";
    *notice += uiAppContext::Text(UI_TEXT_SET_AS_HOMEPAGE, " is set as homepage.");
  }
  return true;
}

bool ui_Favorites_CanExport(int32_t index) {
  if (ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOOKMARK || !ui_PortIsBookmarkSyncEnabled()) return false;
  const uint32_t lowByte = uint32_t(ui_PageStorage_GetStoreKey(index)) & 0xffu;
  // A key alone does not rule the export out: for key 0x0207 the platform is asked about 7, and
  // the bookmark is offered again if that is not linked.
  return lowByte == 0 || !ui_PortIsBookmarkLinked(lowByte, 0, 0);
}

bool ui_Favorites_Export(int32_t index) {
  if (ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOOKMARK) return false;
  const uint32_t key = ui_PortNewBookmarkKey();
  // A bookmark stored with key 0 would count as not exported, so 0 cannot serve as a link.
  if (key == 0) return false;
  return ui_ExportBookmarkToPlatform(index, key) == 1;
}

void ui_Favorites_NotifyChanged(int32_t folder) {
  uiWindow* frame = ui_RunningMainFrame();
  // Without a running main frame or its native window the notice is dropped, not kept for later.
  if (!frame || !frame->Native()) return;
  fwEvent event = {EV_FAVORITES_CHANGED, 0, uintptr_t(intptr_t(folder)), 0};
  frame->Native()->PostEvent(&event);
}
