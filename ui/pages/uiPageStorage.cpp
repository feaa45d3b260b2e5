// The page-storage tree's skeleton, its list files and the manager
// singleton. UI thread only.
#include "ui/pages/uiPageStorage.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <string>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/pages/uiLoginSeal.h"
#include "ui/pages/uiPageXml.h"
#include "ui/pages/uiThumbnailStore.h"

namespace {

// Builds the fixed skeleton of the page tree, fills its five lists from their files and writes
// them back, either at once, when the last save hold ends, or after a delay for history. The
// singleton makes the tree in a set order: roots first, then the lists, then the thumbnails, since
// loading puts items into folders that must already exist. Saves by list kind go through one gate
// that either writes or notes a bit in a shared mask. Loading ends with a pass that gives every
// clashing index a new value, because items are looked up by index over the whole tree.
uiPageFolder* MakeRoot(int32_t index, const char* title, uint32_t kind) {
  auto* folder = new uiPageFolder();
  folder->m_index = index;
  folder->m_parentIndex = index == PAGE_ROOT_INDEX ? -1 : PAGE_ROOT_INDEX;
  folder->m_listKind = kind;
  folder->m_property = PAGEITEM_FLAG_PROTECTED | PAGEITEM_FLAG_LOCKED;
  folder->SetTitle(title);
  return folder;
}

// Marks the indices in use below a folder, leaving out the folder's own. The array must hold limit
// bytes; indices outside it are skipped, not an error.
void CollectIndices(const uiPageFolder* folder, uint8_t* used, int32_t limit) {
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    const uiPageItem* child = uiPageFolder::ItemOf(n);
    if (child->m_index >= 0 && child->m_index < limit) used[child->m_index] = 1;
    if (child->IsFolder()) CollectIndices(static_cast<const uiPageFolder*>(child), used, limit);
  }
}

// Counts everything below the folder at any depth, without the folder itself.
int CountItems(const uiPageFolder* folder) {
  int n = 0;
  for (const fwList::Node* p = folder->FirstChild(); p; p = p->next) {
    ++n;
    const uiPageItem* child = uiPageFolder::ItemOf(p);
    if (child->IsFolder()) n += CountItems(static_cast<const uiPageFolder*>(child));
  }
  return n;
}

}  // namespace

// ---- uiPageTree ------------------------------------------------------------------

uiPageTree::~uiPageTree() {
  // The timer holds a pointer to this tree, so it is stopped before anything is torn down.
  m_historyTimer.Stop();
  // Held saves are written while the items still exist; the history is then saved even when no
  // change is waiting, which also covers a delayed save that the stopped timer would have made.
  if (m_root) WriteHeld();
  if (m_root) SaveList(m_lists[PAGE_HISTORY_INDEX - 1], kPageHistoryFile);
  delete m_root;
  delete m_thumbnails;
}

void uiPageTree::MakeThumbnailStore() {
  delete m_thumbnails;
  m_thumbnails = new (std::nothrow) uiThumbnailStore();
  // A missing index is an empty store.
  if (m_thumbnails) m_thumbnails->Load();
}

void uiPageTree::BuildRoots() {
  // The old list folders hang under the old root, so every entry of m_lists is stale after this
  // until the loop below fills it again.
  delete m_root;
  m_root = MakeRoot(PAGE_ROOT_INDEX, "PageStorage_Root", PAGE_LIST_ALL);
  static const struct {
    int32_t index;
    const char* title;
    uint32_t kind;
  } kLists[5] = {{PAGE_BOOKMARK_INDEX, "Bookmark", PAGE_LIST_BOOKMARK},
                 {PAGE_SCRAP_INDEX, "Scrap", PAGE_LIST_SCRAP},
                 {PAGE_HISTORY_INDEX, "History", PAGE_LIST_HISTORY},
                 {PAGE_USERINFO_INDEX, "PageUserInfo", PAGE_LIST_USERINFO},
                 {PAGE_RSSFEED_INDEX, "RssFeed", PAGE_LIST_FEED}};
  for (int i = 0; i < 5; ++i) {
    m_lists[i] = MakeRoot(kLists[i].index, kLists[i].title, kLists[i].kind);
    m_root->InsertChild(m_lists[i], false, false);
  }
}

// List 3, for example, is m_lists[2]. Before the roots are built the answer is null for every
// index.
uiPageFolder* uiPageTree::List(int32_t index) const {
  if (index == PAGE_ROOT_INDEX) return m_root;
  if (index < PAGE_BOOKMARK_INDEX || index > PAGE_RSSFEED_INDEX) return nullptr;
  return m_lists[index - 1];
}

uiPageItem* uiPageTree::Find(int32_t index) const {
  if (!m_root) return nullptr;
  uiPageItem* item = nullptr;
  m_root->FindItem(index, &item, true);
  return item;
}

// The results of the single loads are dropped on purpose of the flow: a list whose file is absent
// just stays empty, and the others still load.
void uiPageTree::LoadAll() {
  if (!m_root) return;
  LoadList(m_lists[PAGE_BOOKMARK_INDEX - 1], kPageBookmarkFile);
  LoadList(m_lists[PAGE_SCRAP_INDEX - 1], kPageScrapFile);
  LoadList(m_lists[PAGE_USERINFO_INDEX - 1], kPageUserInfoFile);
  LoadList(m_lists[PAGE_RSSFEED_INDEX - 1], kPageFeedFile);
  LoadList(m_lists[PAGE_HISTORY_INDEX - 1], kPageHistoryFile);
  // Runs last because a clash can lie between two different lists. It changes the items in memory
  // only and writes no file.
  RepairIndexClashes();
}

int uiPageTree::LoadList(uiPageFolder* list, const char* fileName) {
  if (!list || !fileName) return PAGE_BAD_ARGUMENT;
  // Cleared before the file is opened, so a failed open leaves an empty list rather than the old
  // items.
  list->RemoveAllChildren();
  uiFileHelper helper;
  if (!helper.File() || fw_Failed(helper.Open(fileName, "rb"))) return PAGE_FILE_FAILED;
  IFile* file = helper.File();
  int32_t size = 0;
  if (fw_Failed(file->Seek(2, 0)) || fw_Failed(file->Tell(&size)) || fw_Failed(file->Seek(1, 0))) {
    file->Close();
    return PAGE_BROKEN_FILE;
  }
  if (size <= 0) {
    file->Close();
    return PAGE_UNREADABLE;
  }
  // One byte more than the file, for the ending zero that makes the buffer a C string.
  char* text = static_cast<char*>(fw_Alloc(static_cast<size_t>(size) + 1));
  if (!text) {
    file->Close();
    return PAGE_BROKEN_FILE;
  }
  uint32_t total = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the size is reached; a
  // read of 0 bytes ends the loop, and the check below then reports a short file.
  while (total < static_cast<uint32_t>(size)) {
    uint32_t count = 0;
    if (fw_Failed(file->Read(text + total, static_cast<uint32_t>(size) - total, &count)) || count == 0) break;
    total += count;
  }
  file->Close();
  if (total != static_cast<uint32_t>(size)) {
    fw_Free(text);
    return PAGE_BROKEN_FILE;
  }
  text[size] = 0;
  int r = ui_PageXml_ReadItems(list, text, size);
  // A list file is written only with items: one without a single PAGEITEM
  // is damaged, not empty, and the next change must not overwrite it.
  if (r == PAGE_OK && !ui_PageXml_FindBytes(text, "<PAGEITEM>", size)) r = PAGE_BROKEN_FILE;
  fw_Free(text);
  if (r != PAGE_OK) {
    // Keep what was read; the damaged file is set aside, not lost.
    std::string bad = std::string(fileName) + ".bad";
    // An older damaged copy is dropped first, so each list keeps one at most. After the rename the
    // list's own name is free, and the next save writes a new file there.
    uiFileHelper::DeleteFile(bad.c_str());
    uiFileHelper::Rename(fileName, bad.c_str());
    return PAGE_BROKEN_FILE;
  }
  return PAGE_OK;
}

// Writes to "<name>.new" and swaps it in at the end, so every failure before the swap leaves the
// current file alone.
int uiPageTree::WriteFile(uiPageFolder* list, const char* fileName, bool feedOrder) {
  if (!list || !fileName) return PAGE_BAD_ARGUMENT;
  // Deleting fits the loader, which treats a file without any PAGEITEM as damaged and would set an
  // empty list's file aside.
  if (!list->HasChildren()) {
    uiFileHelper::DeleteFile(fileName);
    return PAGE_OK;
  }
  std::string temporary = std::string(fileName) + ".new";
  std::string hostTemporary, hostFinal;
  if (!uiFileHelper::HostPath(temporary.c_str(), &hostTemporary) || !uiFileHelper::HostPath(fileName, &hostFinal)) return PAGE_FILE_FAILED;
  // Saved logins stay readable by their owner only, from the first byte on.
  mode_t mode = std::strcmp(fileName, kPageUserInfoFile) == 0 ? 0600 : 0644;
  // Creates the temporary file early to fix its permissions. The mode given to open is cut by the
  // umask and ignored for a leftover file, so fchmod sets it again before any content is written.
  int fd = ::open(hostTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    // The list folder (and the program folder above it) may not exist yet.
    if (fw_Failed(uiFileHelper::MakeDirectory(kPageFolder))) fw_CreateDirectoryPath(kPageFolder);
    fd = ::open(hostTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  }
  if (fd < 0) return PAGE_FILE_FAILED;
  ::fchmod(fd, mode);
  ::close(fd);

  int r = PAGE_FILE_FAILED;
  {
    uiFileHelper helper;
    if (helper.File() && !fw_Failed(helper.Open(temporary.c_str(), "wb"))) {
      r = feedOrder ? ui_PageXml_WriteFeeds(list, helper.File()) : ui_PageXml_WriteList(list, helper.File());
      // Buffered data may reach the disk only at the close, so a failed close counts as a failed
      // write and stops the swap.
      if (fw_Failed(helper.File()->Close())) r = PAGE_FILE_FAILED;
    }
  }
  // A save cut short at any point leaves the old list or the new one, never
  // a part.
  if (r == PAGE_OK && !uiFileHelper::ReplaceFile(temporary.c_str(), fileName)) r = PAGE_FILE_FAILED;
  if (r != PAGE_OK) {
    fw_DeleteFile(temporary.c_str());
    return PAGE_FILE_FAILED;
  }
  return PAGE_OK;
}

int uiPageTree::SaveList(uiPageFolder* list, const char* fileName) { return WriteFile(list, fileName, false); }

int uiPageTree::SaveFeeds() { return WriteFile(m_lists[PAGE_RSSFEED_INDEX - 1], kPageFeedFile, true); }

// PAGE_OK can mean that the save was only noted. A caller that needs to know about the write
// itself has to look at the result of ReleaseSaves.
int uiPageTree::SaveListOf(uint32_t listKind) {
  if (!m_root) return PAGE_EMPTY;
  // The range check keeps the shift within the mask's bits and lets an unknown kind fall through
  // to the error in WriteListOf. Kind 4, for example, sets bit 0x10.
  if (m_saveHolds > 0 && listKind >= PAGE_LIST_BOOKMARK && listKind <= PAGE_LIST_ALL) {
    m_heldKinds |= 1u << listKind;
    return PAGE_OK;
  }
  return WriteListOf(listKind);
}

int uiPageTree::ReleaseSaves() {
  // Holds nest: with two open, the first release only lowers the count to 1 and the second one
  // writes. A release without a hold does nothing.
  if (m_saveHolds == 0 || --m_saveHolds > 0) return PAGE_OK;
  return WriteHeld();
}

int uiPageTree::WriteHeld() {
  const uint32_t kinds = m_heldKinds;
  // Cleared before writing, so each noted save is tried once; a list that fails is not noted
  // again.
  m_heldKinds = 0;
  // Writing all five covers any single kinds noted beside it, so no list is written twice.
  if (kinds & (1u << PAGE_LIST_ALL)) return WriteListOf(PAGE_LIST_ALL);
  int r = PAGE_OK;
  for (uint32_t kind = PAGE_LIST_BOOKMARK; kind < PAGE_LIST_ALL; ++kind) {
    // A failure is remembered but does not stop the loop, so the remaining lists are still saved.
    // A mask of 0x14 writes kinds 2 and 4.
    if ((kinds & (1u << kind)) && WriteListOf(kind) != PAGE_OK) r = PAGE_FILE_FAILED;
  }
  return r;
}

int uiPageTree::WriteListOf(uint32_t listKind) {
  switch (listKind) {
    case PAGE_LIST_BOOKMARK: return SaveList(m_lists[PAGE_BOOKMARK_INDEX - 1], kPageBookmarkFile);
    case PAGE_LIST_SCRAP: return SaveList(m_lists[PAGE_SCRAP_INDEX - 1], kPageScrapFile);
    case PAGE_LIST_HISTORY: return SaveList(m_lists[PAGE_HISTORY_INDEX - 1], kPageHistoryFile);
    case PAGE_LIST_USERINFO: return SaveList(m_lists[PAGE_USERINFO_INDEX - 1], kPageUserInfoFile);
    case PAGE_LIST_FEED: return SaveFeeds();
    case PAGE_LIST_ALL: {
      int r = PAGE_OK;
      const struct {
        int32_t index;
        const char* file;
      } kOrder[5] = {{PAGE_BOOKMARK_INDEX, kPageBookmarkFile},
                     {PAGE_SCRAP_INDEX, kPageScrapFile},
                     {PAGE_USERINFO_INDEX, kPageUserInfoFile},
                     {PAGE_RSSFEED_INDEX, kPageFeedFile},
                     {PAGE_HISTORY_INDEX, kPageHistoryFile}};
      for (const auto& entry : kOrder) {
        // Feeds go through SaveList here, unlike the single feed kind, which uses the feed writer.
        if (SaveList(m_lists[entry.index - 1], entry.file) != PAGE_OK) r = PAGE_FILE_FAILED;
      }
      return r;
    }
    default: return PAGE_BAD_ARGUMENT;
  }
}

// A running timer is left alone, so steady changes cannot push the save back. Changes at 0, 300
// and 900 ms are all written by the one save due at 1000 ms.
void uiPageTree::NoteHistoryChanged() {
  if (!m_root || m_historyTimer.IsRunning()) return;
  if (!m_historyTimer.Start(kHistorySaveDelayMs, &uiPageTree::OnHistoryTimer, this, 1)) {
    SaveListOf(PAGE_LIST_HISTORY);
  }
}

fwResult uiPageTree::OnHistoryTimer(void* context) {
  auto* tree = static_cast<uiPageTree*>(context);
  // Stopped first, so that the next history change finds no running timer and starts a new delay.
  tree->m_historyTimer.Stop();
  // Goes through the hold check, so a timer that fires during a hold only notes the history, and
  // the release writes it.
  tree->SaveListOf(PAGE_LIST_HISTORY);
  return FW_OK;
}

// Climbs from the folder towards the root until one has a list kind of its own. A folder made by
// the user inside the bookmarks thus answers with the bookmark kind.
uint32_t uiPageTree::ListKindOf(int32_t index) const {
  uiPageItem* item = Find(index);
  if (!item || !item->IsFolder()) return 0;
  while (item) {
    uiPageFolder* folder = item->AsFolder();
    if (folder && folder->m_listKind != PAGE_LIST_NONE) return folder->m_listKind;
    if (item == m_root) break;
    // The parent is looked up by index, so the answer relies on indices being unique. A parent
    // that is not found ends the climb with PAGE_LIST_ALL.
    item = Find(item->m_parentIndex);
  }
  return PAGE_LIST_ALL;
}

int32_t uiPageTree::NextFreeIndex() const {
  if (!m_root) return -1;
  // With N items below the root, the range from the first user index up to the limit has N + 1
  // places, so one is free. Five lists plus items 6 and 7 make N = 7 and a limit of 14, and the
  // answer is 8.
  int32_t limit = CountItems(m_root) + PAGE_FIRST_USER_INDEX + 1;
  auto* used = static_cast<uint8_t*>(fw_AllocZero(static_cast<size_t>(limit)));
  if (!used) return -1;
  CollectIndices(m_root, used, limit);
  int32_t index = PAGE_FIRST_USER_INDEX;
  while (index < limit && used[index]) ++index;
  fw_Free(used);
  return index;
}

// Visits the lists in their load order, so the item met first keeps its index. If a bookmark and a
// scrap both have 8, the scrap gets the smallest free one.
void uiPageTree::RepairIndexClashes() {
  if (!m_root) return;
  // The root and the lists are entered beforehand, so a loaded item can never keep one of their
  // fixed indices.
  std::unordered_set<int32_t> seen{m_root->m_index};
  for (uiPageFolder* list : m_lists)
    if (list) seen.insert(list->m_index);
  std::function<void(uiPageFolder*)> visit = [&](uiPageFolder* folder) {
    for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
      uiPageItem* item = uiPageFolder::ItemOf(n);
      if (!seen.insert(item->m_index).second) {
        // Both would load, and a change to one would land on the other.
        const int32_t fresh = NextFreeIndex();
        // Without memory for the search the item keeps its index, and its subtree is not visited.
        if (fresh < 0) continue;
        item->m_index = fresh;
        seen.insert(fresh);
        if (uiPageFolder* box = item->AsFolder())
          for (const fwList::Node* c = box->FirstChild(); c; c = c->next) uiPageFolder::ItemOf(c)->m_parentIndex = fresh;
      }
      // Goes down after the renumbering, when the direct children already carry the new parent
      // index.
      if (uiPageFolder* box = item->AsFolder()) visit(box);
    }
  };
  for (int32_t index : {PAGE_BOOKMARK_INDEX, PAGE_SCRAP_INDEX, PAGE_USERINFO_INDEX, PAGE_RSSFEED_INDEX, PAGE_HISTORY_INDEX})
    if (uiPageFolder* list = m_lists[index - 1]) visit(list);
}

// ---- uiPageStorage -----------------------------------------------------------------

namespace {
uiPageStorage* g_pageStorage = nullptr;
}

uiPageStorage::~uiPageStorage() { delete m_tree; }

// Not locked, so it must stay on the UI thread. A failed allocation is not remembered, and the
// next call tries again.
uiPageStorage* uiPageStorage::GetInstance() {
  if (g_pageStorage) return g_pageStorage;
  auto* storage = new (std::nothrow) uiPageStorage();
  if (!storage) return nullptr;
  storage->m_tree = new (std::nothrow) uiPageTree();
  if (!storage->m_tree) {
    delete storage;
    return nullptr;
  }
  storage->m_tree->BuildRoots();
  storage->m_tree->LoadAll();
  storage->m_tree->MakeThumbnailStore();
  // Set only after everything is loaded, so Peek answers null while the lists are still being
  // read.
  g_pageStorage = storage;
  return g_pageStorage;
}

uiPageStorage* uiPageStorage::Peek() { return g_pageStorage; }

void uiPageStorage::Destroy() {
  uiPageStorage* storage = g_pageStorage;
  // Cleared before the delete, so Peek does not hand out a manager whose tree is being saved and
  // freed.
  g_pageStorage = nullptr;
  delete storage;
  // The next storage reads the device key again.
  ui_LoginSeal_ForgetKey();
}
