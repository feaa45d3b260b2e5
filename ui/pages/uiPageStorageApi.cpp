// The page-storage calls over the tree of the page-storage manager. UI
// thread only.
#include "ui/pages/uiPageStorageApi.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "framework/fwWrappers.h"
#include "ui/pages/uiPageQuery.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiThumbnailStore.h"

namespace {

// The storage's tree, made on first use; `noStorage` when it cannot be made.
struct Access {
  // The order of the two members matters: they are set in the order they are declared, and the
  // tree's line reads storage.
  uiPageStorage* storage = uiPageStorage::GetInstance();
  // A tree without a root counts as no tree here, so the calls that test a.tree answer PAGE_EMPTY
  // for both cases.
  uiPageTree* tree = storage && storage->Tree() && storage->Tree()->Root() ? storage->Tree() : nullptr;
  // Null stands for a missing tree as well as for an unknown INDEX; a caller that must tell the
  // two apart tests storage and tree first.
  uiPageItem* Item(int32_t index) const { return tree ? tree->Find(index) : nullptr; }
  uiPageFolder* Folder(int32_t index) const {
    uiPageItem* item = Item(index);
    return item ? item->AsFolder() : nullptr;
  }
};

// The value starts at 0, so a clock call that leaves its argument alone gives the date 0 and not a
// random one.
uint32_t Now() {
  uint32_t seconds = 0;
  fw_GetCurrentTime(&seconds);
  return seconds;
}

// Only blank, tab, CR and LF count as blank, byte by byte. " \t" is blank, " a" stops at its
// second byte and is not, and a UTF-8 no-break space counts as text.
bool IsBlank(const char* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  }
  return true;
}

// Copies a text of at most `limit` bytes without its zero: 3 when absent or
// empty, 4 without a buffer or when longer.
int CopyLimited(const char* text, char* buffer, int limit) {
  // The text is tested before the buffer, so an empty text answers PAGE_EMPTY even when the buffer
  // is null.
  if (!text || !*text) return PAGE_EMPTY;
  int length = static_cast<int>(std::strlen(text));
  // A text is copied whole or not at all. With a limit of 32, a text of 32 bytes fits because no
  // zero follows it, and one of 33 bytes is refused with the buffer untouched.
  if (!buffer || length > limit) return PAGE_BAD_ARGUMENT;
  // The buffer gets no zero, so the caller must learn the length some other way, such as from a
  // length call or by clearing the buffer first.
  std::memcpy(buffer, text, static_cast<size_t>(length));
  return PAGE_OK;
}

// A new item of the tree in a folder of the given list kind; its INDEX, or
// -1 when the folder is not of that list or the insertion refuses it.
int32_t AddItem(const Access& a, uiPageItem* item, int32_t folderIndex, uint32_t listKind, const char* title,
                const char* url, bool checkTitle, bool replace) {
  // The item belongs to this function from here on: it ends up in the tree or is deleted. After -1
  // the caller must not touch its pointer again.
  uiPageFolder* folder = a.Folder(folderIndex);
  // The tree and the folder are tested first because the list kind is asked of the tree. The kind
  // test keeps, for example, a feed out of a bookmark folder.
  if (!a.tree || !folder || a.tree->ListKindOf(folderIndex) != listKind || item->SetTitle(title) != PAGE_OK ||
      item->SetUrl(url) != PAGE_OK) {
    delete item;
    return -1;
  }
  item->m_index = a.tree->NextFreeIndex();
  item->m_date = Now();
  // A negative INDEX means none was free, and it is tested before the insertion so that such an
  // item never enters the tree. When InsertChild refuses, the item is still ours to delete.
  if (item->m_index < 0 || folder->InsertChild(item, checkTitle, replace) != PAGE_OK) {
    delete item;
    return -1;
  }
  // Nothing has been written yet. Bookmarks and feeds are saved by the caller through KeepOrUndo,
  // history is only noted as changed, and a login is saved by ui_PageStorage_SetUserInfo.
  return item->m_index;
}

// Writes the list that a new item went into; when the list cannot be
// written the item goes again, so what the lists hold is what their files
// hold, and the caller hears of the failure (-1).
int32_t KeepOrUndo(const Access& a, int32_t index, int saved) {
  // The caller runs the save while it builds the arguments, so the write has already been tried,
  // with the item in the tree, when this line is reached.
  if (saved == PAGE_OK) return index;
  // The item is found again by its INDEX and its folder through the parent INDEX, so the callers
  // need not carry pointers from AddItem to here.
  uiPageItem* item = a.Item(index);
  uiPageFolder* folder = item ? a.Folder(item->m_parentIndex) : nullptr;
  if (folder) folder->RemoveChild(index, true);
  return -1;
}

// Deletes an item of one type from its folder and writes its list.
int DeleteOfType(int32_t index, uint32_t type, int32_t* oldParent) {
  // Set first, so that every early return leaves the caller a defined value.
  if (oldParent) *oldParent = -1;
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  uiPageFolder* folder = item ? a.Folder(item->m_parentIndex) : nullptr;
  // The root can't be deleted this way; ui_PageStorage_DeleteFolder handles it by dropping the
  // whole storage.
  if (!item || !folder || item == a.tree->Root()) return PAGE_BAD_ARGUMENT;
  if (item->m_type != type) return PAGE_WRONG_TYPE;
  // The list kind comes from the folder, which stays in the tree when its child goes, and is read
  // before the tree changes.
  uint32_t kind = a.tree->ListKindOf(folder->m_index);
  if (oldParent) *oldParent = folder->m_index;
  int r = folder->RemoveChild(index, true);
  if (r != PAGE_OK) return r;
  // A failure answered here comes from the write: the item has already left the tree and is not
  // put back, unlike a failed add, which KeepOrUndo takes back.
  return type == PAGEITEM_TYPE_FEED ? a.tree->SaveFeeds() : a.tree->SaveListOf(kind);
}

// Tells a missing URL (0) from an item that is missing or of another type (-1). A missing storage
// or tree also ends in -1, because the lookup then finds nothing.
int32_t UrlLengthOfType(int32_t index, uint32_t type) {
  Access a;
  uiPageItem* item = a.Item(index);
  if (!item || item->m_type != type) return -1;
  return item->m_url ? static_cast<int32_t>(std::strlen(item->m_url)) : 0;
}

// An item of another type answers PAGE_BAD_ARGUMENT here, whereas DeleteOfType has PAGE_WRONG_TYPE
// for it.
int CopyUrlOfType(int32_t index, uint32_t type, char* buffer, int limit) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  if (!item || item->m_type != type) return PAGE_BAD_ARGUMENT;
  return CopyLimited(item->m_url, buffer, limit);
}

// The parts of a URL that decide whether a saved login belongs to a page.
struct Origin {
  // The rest holds everything from the path on, with query and fragment, in its own letter case.
  // The port is text, so ports are compared as strings.
  std::string scheme, host, port, rest;
  // Splits a URL into its parts. Scheme and host are appended to, so a fresh Origin is needed for
  // each URL. The authority "me:pw@Host:8443" gives host "host" and port "8443".
  bool Parse(const char* url) {
    const char* sep = url ? std::strstr(url, "://") : nullptr;
    // A text without "://", or with nothing before it, has no scheme and is refused.
    if (!sep || sep == url) return false;
    // Lower case makes scheme and host compare without regard to case. The cast to unsigned char
    // is needed because tolower is undefined for negative values other than EOF.
    for (const char* p = url; p < sep; ++p) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const char* authority = sep + 3;
    // When none of the three characters occurs, strcspn stops at the final zero, so end is a valid
    // position in the text either way.
    const char* end = authority + std::strcspn(authority, "/?#");
    const char* at = authority;
    // The loop runs on after a hit, so the last '@' decides: "a@b@host" leaves "host".
    for (const char* p = authority; p < end; ++p) {
      if (*p == '@') at = p + 1;  // user information is not part of the origin
    }
    const char* colon = nullptr;
    // The search starts after the user information; otherwise the colon in "me:pw@host" would be
    // taken for the one before a port.
    for (const char* p = at; p < end; ++p) {
      if (*p == ':') colon = p;
    }
    const char* hostEnd = colon ? colon : end;
    for (const char* p = at; p < hostEnd; ++p) host += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    // An authority that is empty, as in a file URL with three slashes, has no host to compare.
    if (host.empty()) return false;
    if (colon) port.assign(colon + 1, end);
    // With the default filled in, an https page that names port 443 matches a login stored without
    // a port. Other schemes keep the empty port.
    if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
    rest = *end ? end : "/";
    // A query straight after the host gets a slash in front: "?q=1" becomes "/?q=1", so a stored
    // rest of "/" still begins it.
    if (rest[0] != '/') rest = "/" + rest;
    return true;
  }
};

}  // namespace

// ---- reading ------------------------------------------------------------------------

uint32_t ui_PageStorage_GetItemType(int32_t index) {
  // The temporary Access ends with this statement, but the item belongs to the tree and remains
  // valid after it.
  uiPageItem* item = Access().Item(index);
  return item ? item->m_type : 0;
}

// Answers 0 without a storage, but -1 when the tree is missing or the INDEX names no folder, so a
// caller must not read every failure as an empty folder.
int32_t ui_PageStorage_GetChildCount(int32_t folder) {
  Access a;
  if (!a.storage) return 0;
  uiPageFolder* f = a.Folder(folder);
  return f ? f->GetChildCount(true, false) : -1;
}

int32_t ui_PageStorage_GetChildIndex(int32_t folder, int32_t position) {
  uiPageFolder* f = Access().Folder(folder);
  return f ? f->GetChildAt(position, true) : -1;
}

int32_t ui_PageStorage_GetParentIndex(int32_t index) {
  uiPageItem* item = Access().Item(index);
  return item ? item->m_parentIndex : -1;
}

// 0 means no storage or no title; -1 means no tree or no such item.
int32_t ui_PageStorage_GetTitleLength(int32_t index) {
  Access a;
  if (!a.storage) return 0;
  uiPageItem* item = a.Item(index);
  if (!item) return -1;
  return item->m_title ? static_cast<int32_t>(std::strlen(item->m_title)) : 0;
}

int ui_PageStorage_GetTitle(int32_t index, int size, char* buffer) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  return item ? item->CopyTitle(buffer, size) : PAGE_BAD_ARGUMENT;
}

// Now can give 0, so 0 could not mark a missing item here.
uint32_t ui_PageStorage_GetDate(int32_t index) {
  uiPageItem* item = Access().Item(index);
  return item ? item->m_date : 0xFFFFFFFFu;
}

// A missing item answers 0, the same as an item whose key is 0; ui_PageStorage_GetFeedKey answers
// -1 instead.
int32_t ui_PageStorage_GetStoreKey(int32_t index) {
  uiPageItem* item = Access().Item(index);
  return item ? item->m_storageKey : 0;
}

int ui_PageStorage_GetFolderFlag(int32_t folder, uint8_t* flag) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  uiPageFolder* f = a.Folder(folder);
  // A missing tree also ends here, since the folder lookup then gives null. The caller's flag is
  // left untouched on failure.
  if (!f || !flag) return PAGE_BAD_ARGUMENT;
  *flag = f->m_folderFlag;
  return PAGE_OK;
}

// ---- changing ------------------------------------------------------------------------

int ui_PageStorage_SetTitle(int32_t index, const char* title) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  if (!item || IsBlank(title)) return PAGE_BAD_ARGUMENT;  // the old title stays
  if (item->SetTitle(title) != PAGE_OK) return PAGE_BAD_ARGUMENT;
  // The list to write is found through the parent folder, so the title of a sub-folder is saved
  // with the list it lies in.
  return a.tree->SaveListOf(a.tree->ListKindOf(item->m_parentIndex));
}

int ui_PageStorage_SetDate(int32_t index, uint32_t date) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  if (!item) return PAGE_BAD_ARGUMENT;
  item->m_date = date;
  // Only a history item reports its new date to the tree; for other types this call just sets the
  // field.
  if (item->m_type == PAGEITEM_TYPE_HISTORY) a.tree->NoteHistoryChanged();
  return PAGE_OK;
}

int ui_PageStorage_SetStoreKey(int32_t index, int32_t key) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  int r = PAGE_OK;
  if (!a.tree) {
    r = PAGE_EMPTY;
  } else if (uiPageItem* item = a.Item(index)) {
    // An unchanged key leaves the file as it is.
    if (item->m_storageKey != key) {
      item->m_storageKey = key;
      a.tree->SaveListOf(PAGE_LIST_BOOKMARK);
    }
  } else {
    r = PAGE_BAD_ARGUMENT;
  }
  return r;
}

int ui_PageStorage_SetFolderFlag(int32_t folder, uint8_t flag) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  uiPageFolder* f = a.Folder(folder);
  if (!f) return PAGE_BAD_ARGUMENT;
  // The flag is held in memory: this call saves nothing, and the XML text of a folder has no
  // element for it.
  f->m_folderFlag = flag;
  return PAGE_OK;
}

int ui_PageStorage_MoveItem(int32_t index, int32_t target, int32_t* oldParent) {
  if (oldParent) *oldParent = -1;
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  uiPageFolder* from = item ? a.Folder(item->m_parentIndex) : nullptr;
  uiPageFolder* to = a.Folder(target);
  if (!item || !from || !to || to == item) return PAGE_BAD_ARGUMENT;
  if (item->IsFolder()) {
    uiPageItem* inside = nullptr;
    // A target found below the moved folder would leave the two holding each other, cut off from
    // the root.
    if (item->AsFolder()->FindItem(target, &inside, true) == PAGE_OK) return PAGE_BAD_ARGUMENT;  // into itself
  }
  uint32_t fromKind = a.tree->ListKindOf(from->m_index);
  uint32_t toKind = a.tree->ListKindOf(target);
  // An item stays within its own list kind, except that a target of kind PAGE_LIST_ALL takes items
  // from any list.
  if (fromKind != toKind && toKind != PAGE_LIST_ALL) return PAGE_WRONG_LIST;
  int32_t previous = from->m_index;
  // The item goes into the new folder before it leaves the old one, so a refusal, for example over
  // a title already there, leaves it where it was.
  int r = to->InsertChild(item, true, false);
  if (r != PAGE_OK) {
    // A refused insertion must not leave the item naming another parent, since lookups and deletes
    // find the folder through this field.
    item->m_parentIndex = previous;
    return r;
  }
  // Only the pointer is taken off the old list. The item itself must live on, as the target's list
  // now holds the same pointer.
  from->m_children->Remove(reinterpret_cast<fwWord>(item));
  if (oldParent) *oldParent = previous;
  return a.tree->SaveListOf(toKind);
}

void ui_PageStorage_HoldSaves() {
  Access a;
  if (a.tree) a.tree->HoldSaves();
}

int ui_PageStorage_ReleaseSaves() {
  uiPageStorage* storage = uiPageStorage::Peek();
  // The root is not asked for here, unlike in Access, so a hold also ends on a tree that has no
  // root.
  uiPageTree* tree = storage ? storage->Tree() : nullptr;
  return tree ? tree->ReleaseSaves() : PAGE_NO_STORAGE;
}

int32_t ui_PageStorage_CreateFolder(int32_t parent, const char* title) {
  Access a;
  uiPageFolder* folder = a.Folder(parent);
  // The parent must lie between the two fixed INDEX values, both included; folders with any other
  // INDEX are refused.
  if (!folder || parent < PAGE_ROOT_INDEX || parent > PAGE_RSSFEED_INDEX || IsBlank(title)) return -1;
  auto* box = new uiPageFolder();
  box->SetTitle(title);
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    // Only sub-folders directly in the parent are compared, byte for byte: "News" and "news" can
    // stand side by side. The comparison uses the title as the new folder holds it, after
    // SetTitle.
    if (child->IsFolder() && child->m_title && std::strcmp(child->m_title, box->m_title) == 0) {
      delete box;
      return -1;
    }
  }
  // The tree needs no test of its own, because the parent folder could not have been found without
  // it.
  box->m_index = a.tree->NextFreeIndex();
  box->m_date = Now();
  if (box->m_index < 0 || folder->InsertChild(box, true, false) != PAGE_OK) {
    delete box;
    return -1;
  }
  return KeepOrUndo(a, box->m_index, a.tree->SaveListOf(a.tree->ListKindOf(parent)));
}

int ui_PageStorage_DeleteFolder(int32_t index, uintptr_t, uintptr_t) {
  if (index == PAGE_ROOT_INDEX) {
    if (!uiPageStorage::GetInstance()) return PAGE_NO_STORAGE;
    // Deleting the root drops the whole storage, so tree and item pointers taken earlier must not
    // be used afterwards.
    uiPageStorage::Destroy();
    return PAGE_OK;
  }
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  return ui_PageStorage_ClearFolder(a.tree, index);
}

int ui_PageStorage_ClearFolder(uiPageTree* tree, int32_t index, uintptr_t, uintptr_t) {
  // Tested here as well because the tree comes from the caller: ui_PageStorage_DeleteFolder may
  // pass null and leaves the answer to this line.
  if (!tree || !tree->Root()) return PAGE_EMPTY;
  uiPageItem* item = tree->Find(index);
  uiPageFolder* parent = item ? tree->Find(item->m_parentIndex) ? tree->Find(item->m_parentIndex)->AsFolder() : nullptr
                              : nullptr;
  if (!item || !item->IsFolder() || !parent) return PAGE_BAD_ARGUMENT;
  uint32_t kind = tree->ListKindOf(parent->m_index);
  // The folder itself is taken out of its parent, not just its contents.
  int r = parent->RemoveChild(index, true);
  // PAGE_ROOT_EMPTIED still means that the folder is gone, so the list is saved all the same.
  if (r != PAGE_OK && r != PAGE_ROOT_EMPTIED) return r;
  int saved = tree->SaveListOf(kind);
  // A failed write outranks the removal's answer; otherwise the caller may get PAGE_ROOT_EMPTIED
  // and must not take it for a failure.
  return saved == PAGE_OK ? r : saved;
}

// ---- bookmarks --------------------------------------------------------------------------

int32_t ui_PageStorage_AddBookmark(int32_t folder, const char* title, const char* url, uintptr_t) {
  Access a;
  // Titles are checked and nothing is replaced, so a bookmark whose title is already taken in the
  // folder is refused with -1.
  int32_t index = AddItem(a, new uiPageItem(PAGEITEM_TYPE_BOOKMARK), folder, PAGE_LIST_BOOKMARK, title, url, true, false);
  return index >= 0 ? KeepOrUndo(a, index, a.tree->SaveListOf(PAGE_LIST_BOOKMARK)) : index;
}

int ui_PageStorage_DeleteBookmark(int32_t index, int32_t* oldParent) {
  return DeleteOfType(index, PAGEITEM_TYPE_BOOKMARK, oldParent);
}

int32_t ui_PageStorage_GetUrlLength(int32_t index) { return UrlLengthOfType(index, PAGEITEM_TYPE_BOOKMARK); }

int ui_PageStorage_GetUrl(int32_t index, int size, char* buffer) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  if (!item || item->m_type != PAGEITEM_TYPE_BOOKMARK) return PAGE_BAD_ARGUMENT;
  return item->CopyUrl(buffer, size);
}

// ---- feeds --------------------------------------------------------------------------------

int32_t ui_PageStorage_AddFeed(int32_t folder, const char* title, const char* url, uintptr_t, uintptr_t, int32_t feedKey) {
  Access a;
  auto* feed = new uiPageItem(PAGEITEM_TYPE_FEED);
  // The key is set before AddItem, so the first save already holds it; afterwards the feed may
  // have been deleted and its pointer is of no use.
  feed->m_storageKey = feedKey;
  int32_t index = AddItem(a, feed, folder, PAGE_LIST_FEED, title, url, true, false);
  return index >= 0 ? KeepOrUndo(a, index, a.tree->SaveFeeds()) : index;
}

int ui_PageStorage_DeleteFeed(int32_t index) { return DeleteOfType(index, PAGEITEM_TYPE_FEED, nullptr); }

int32_t ui_PageStorage_GetFeedUrlLength(int32_t index) { return UrlLengthOfType(index, PAGEITEM_TYPE_FEED); }

// No size is passed in, so the buffer must have room for kPageUrlMax (2048) bytes. A longer URL is
// refused, not cut.
int ui_PageStorage_GetFeedUrl(int32_t index, uintptr_t, char* buffer) {
  return CopyUrlOfType(index, PAGEITEM_TYPE_FEED, buffer, kPageUrlMax);
}

int ui_PageStorage_SetFeedUrl(int32_t index, const char* url) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  if (!item || item->m_type != PAGEITEM_TYPE_FEED || IsBlank(url)) return PAGE_BAD_ARGUMENT;
  if (item->SetUrl(url) != PAGE_OK) return PAGE_BAD_ARGUMENT;
  return a.tree->SaveFeeds();
}

int32_t ui_PageStorage_GetFeedKey(int32_t index) {
  uiPageItem* item = Access().Item(index);
  return item && item->m_type == PAGEITEM_TYPE_FEED ? item->m_storageKey : -1;
}

int ui_PageStorage_MoveFeed(int32_t item, int32_t target, uintptr_t, uintptr_t, int before) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  return a.tree->List(PAGE_RSSFEED_INDEX)->MoveNextTo(item, target, before != 0);
}

// ---- history ------------------------------------------------------------------------------

int32_t ui_PageStorage_AddHistory(uintptr_t, const char* title, const char* url, uintptr_t) {
  Access a;
  // With both flags false, a page visited twice may appear twice in the history.
  int32_t index = AddItem(a, new uiPageItem(PAGEITEM_TYPE_HISTORY), PAGE_HISTORY_INDEX, PAGE_LIST_HISTORY, title, url,
                          false, false);
  if (index < 0) return -1;
  uiPageFolder* history = a.tree->List(PAGE_HISTORY_INDEX);
  // With 40 entries held, the new one makes 41 and the child at position 0 goes. The loop, rather
  // than a single test, also trims a list that was longer to begin with.
  while (history->GetChildCount(false, false) > kPageHistoryLimit) {
    history->RemoveChild(history->GetChildAt(0, false), true);
  }
  // The tree is only told of the change, so unlike the bookmark and feed calls this one does not
  // take the entry back over a failed write.
  a.tree->NoteHistoryChanged();
  return index;
}

int ui_PageStorage_DeleteHistory(int32_t index) { return DeleteOfType(index, PAGEITEM_TYPE_HISTORY, nullptr); }

int32_t ui_PageStorage_GetHistoryUrlLength(int32_t index) { return UrlLengthOfType(index, PAGEITEM_TYPE_HISTORY); }

int ui_PageStorage_GetHistoryUrl(int32_t index, uintptr_t, char* buffer) {
  return CopyUrlOfType(index, PAGEITEM_TYPE_HISTORY, buffer, kPageUrlMax);
}

// ---- saved logins ---------------------------------------------------------------------------

int32_t ui_PageStorage_AddUserInfo(uintptr_t, const char* title, const char* url, uintptr_t) {
  Access a;
  // Titles may repeat, but a login already held for the same URL gives way to the new one. This
  // call writes no file; ui_PageStorage_SetUserInfo, called with the INDEX answered here, fills in
  // the login and saves the list.
  return AddItem(a, new uiPageUserInfo(), PAGE_USERINFO_INDEX, PAGE_LIST_USERINFO, title, url, false, true);
}

int ui_PageStorage_SetUserInfo(int32_t index, const char* userName, const char* password, uint8_t excepted) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  uiPageItem* item = a.Item(index);
  if (!item || item->m_type != PAGEITEM_TYPE_USERINFO) return PAGE_BAD_ARGUMENT;
  int r = item->SetUserInfo(userName, password, excepted);
  if (r != PAGE_OK) return r;
  return a.tree->SaveListOf(PAGE_LIST_USERINFO);
}

int ui_PageStorage_DeleteUserInfo(int32_t index) { return DeleteOfType(index, PAGEITEM_TYPE_USERINFO, nullptr); }

// Goes through the saved logins in list order and stops at the first match, even if a later one
// has a longer path.
int32_t ui_PageTree_FindUserInfoByUrl(uiPageTree* tree, const char* url) {
  Origin page;
  if (!tree || !tree->Root() || !page.Parse(url)) return -1;
  for (const fwList::Node* n = tree->List(PAGE_USERINFO_INDEX)->FirstChild(); n; n = n->next) {
    uiPageItem* item = uiPageFolder::ItemOf(n);
    if (item->m_type != PAGEITEM_TYPE_USERINFO || !item->m_url) continue;
    size_t length = std::strlen(item->m_url);
    // Made anew for each item, since Parse appends to what the strings already hold.
    Origin stored;
    if (length < 1 || length > static_cast<size_t>(kPageUrlMax) || !stored.Parse(item->m_url)) continue;
    // A page rest of "/in?x=1" matches a stored "/in", as its first three bytes are equal. A
    // stored rest longer than the page's can't match, because the lengths then differ.
    if (stored.scheme == page.scheme && stored.host == page.host && stored.port == page.port &&
        page.rest.compare(0, stored.rest.size(), stored.rest) == 0) {
      return item->m_index;
    }
  }
  return -1;
}

int32_t ui_PageStorage_FindUserInfo(const char* url) { return ui_PageTree_FindUserInfoByUrl(Access().tree, url); }

int ui_PageStorage_GetUserInfoUrl(int32_t index, uintptr_t, char* buffer) {
  return CopyUrlOfType(index, PAGEITEM_TYPE_USERINFO, buffer, kPageUrlMax);
}

namespace {
int CopyLogin(uiPageTree* tree, int32_t index, char* buffer, int size, bool password) {
  uiPageItem* item = tree ? tree->Find(index) : nullptr;
  if (!item || item->m_type != PAGEITEM_TYPE_USERINFO) return PAGE_BAD_ARGUMENT;
  // The cast rests on the type test above: only an item of the login type may be read as a
  // uiPageUserInfo.
  auto* login = static_cast<uiPageUserInfo*>(item);
  const char* text = password ? login->m_password : login->m_userName;
  // Tested before CopyLimited, which would answer PAGE_EMPTY for null: a login without the text is
  // thus told from one whose text is empty.
  if (!text) return PAGE_BAD_ARGUMENT;
  if (!*text) return PAGE_EMPTY;
  return CopyLimited(text, buffer, size);
}
}  // namespace

int ui_PageTree_CopyUserName(uiPageTree* tree, int32_t index, char* buffer, int size) {
  return CopyLogin(tree, index, buffer, size, false);
}

int ui_PageTree_CopyPassword(uiPageTree* tree, int32_t index, char* buffer, int size) {
  return CopyLogin(tree, index, buffer, size, true);
}

int ui_PageStorage_GetUserName(int32_t index, uintptr_t, char* buffer) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  return ui_PageTree_CopyUserName(a.tree, index, buffer, kPageUserNameMax);
}

// The buffer must hold kPagePasswordMax (32) bytes, and a longer password answers
// PAGE_BAD_ARGUMENT with nothing copied.
int ui_PageStorage_GetPassword(int32_t index, uintptr_t, char* buffer) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  if (!a.tree) return PAGE_EMPTY;
  return ui_PageTree_CopyPassword(a.tree, index, buffer, kPagePasswordMax);
}

int ui_PageStorage_GetUserInfoExcepted(uiPageStorage* storage, int32_t index, uint8_t* excepted) {
  if (!storage) return PAGE_NO_STORAGE;
  uiPageTree* tree = storage->Tree();
  if (!tree || !tree->Root()) return PAGE_EMPTY;
  uiPageItem* item = tree->Find(index);
  if (!item || item->m_type != PAGEITEM_TYPE_USERINFO || !excepted) return PAGE_BAD_ARGUMENT;
  *excepted = static_cast<uiPageUserInfo*>(item)->m_excepted;
  return PAGE_OK;
}

int ui_PageStorage_GetExcepted(int32_t index, uint8_t* excepted) {
  return ui_PageStorage_GetUserInfoExcepted(uiPageStorage::GetInstance(), index, excepted);
}

// ---- thumbnails -----------------------------------------------------------------------------

// The thumbnail store is not part of this unit: until it exists the tree
// holds none, so saving answers 3 (no store) and reading finds nothing.
namespace {

// The store and the URL of an item, or the answer that stops the call.
int ThumbnailOf(const Access& a, int32_t index, uiThumbnailStore** store, const char** url) {
  *store = a.storage && a.storage->Tree() ? a.storage->Tree()->Thumbnails() : nullptr;
  // The tree is tested along with the store, since the store is fetched even when the tree has no
  // root.
  if (!a.tree || !*store) return UI_THUMB_NO_IMAGE;
  uiPageItem* item = a.Item(index);
  *url = item ? item->Url() : nullptr;
  if (!*url || !**url) return UI_THUMB_NOT_FOUND;
  return UI_THUMB_OK;
}

}  // namespace

int ui_PageStorage_SaveThumbnail(int32_t index, IBase* image) {
  Access a;
  if (!a.storage) return PAGE_NO_STORAGE;
  uiThumbnailStore* store = nullptr;
  const char* url = nullptr;
  const int found = ThumbnailOf(a, index, &store, &url);
  return found == UI_THUMB_OK ? store->Save(url, image) : found;
}

// Each failure ends as null, so the caller can't tell a missing storage from an item without a
// picture.
IBase* ui_PageStorage_GetThumbnail(int32_t index) {
  Access a;
  uiThumbnailStore* store = nullptr;
  const char* url = nullptr;
  IBase* image = nullptr;
  if (ThumbnailOf(a, index, &store, &url) == UI_THUMB_OK) store->Get(url, &image);
  return image;
}

int ui_PageStorage_ReleaseObject(IBase* object) {
  // Releasing never makes the storage (a row may let its picture go after
  // the frame deleted the storage), and an object handed out is released
  // with or without it.
  if (object) {
    object->Release();
    return PAGE_OK;
  }
  return uiPageStorage::Peek() ? PAGE_OK : PAGE_NO_STORAGE;
}

// ---- queries -----------------------------------------------------------------------------------

uiPageQuery* ui_PageStorage_CreateQuery() {
  if (!uiPageStorage::GetInstance()) return nullptr;
  // The query takes nothing from the storage here; the tree is handed to it by
  // ui_PageStorage_RunQuery. Null also means that memory ran out.
  return new (std::nothrow) uiPageQuery();
}

int ui_PageStorage_SetQuery(uiPageQuery* query, int mode, int options, int sortCode, const char* filter) {
  if (!query || !uiPageStorage::GetInstance()) return PAGE_EMPTY;
  return query->Set(mode, options, sortCode, filter);
}

uiPageQueryResult* ui_PageStorage_RunQuery(uiPageQuery* query) {
  Access a;
  if (!query || !a.tree) return nullptr;
  uiPageQueryResult* result = nullptr;
  return query->Run(a.tree, &result) == PAGE_OK ? result : nullptr;
}

int32_t ui_PageStorage_GetResultCount(uiPageQueryResult* result) {
  if (!uiPageStorage::GetInstance()) return -1;
  // A null result counts as 0 entries, so a query that failed to run reads like one that found
  // nothing; -1 is kept for a missing storage.
  return result ? result->GetCount() : 0;
}

int32_t ui_PageStorage_GetResultIndex(uiPageQueryResult* result, int32_t position) {
  if (!uiPageStorage::GetInstance() || !result) return -1;
  // GetAt may give null, which ends as -1 like the other failures.
  uiPageItem* item = result->GetAt(position);
  return item ? item->m_index : -1;
}

int ui_PageStorage_ReleaseQuery(uiPageQuery* query) {
  // A query outlives the storage it was made for: it is freed all the same,
  // and the storage is not made again for it.
  if (!query) return PAGE_EMPTY;
  delete query;
  return PAGE_OK;
}
