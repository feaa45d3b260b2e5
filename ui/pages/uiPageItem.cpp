// The page items and the folder operations of the page-storage tree. The
// element text of each class (slots 1-3) lives in uiPageXml.cpp.
#include "ui/pages/uiPageItem.h"

#include <cstring>

#include "framework/fwMemory.h"

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A missing text equals nothing, not even another missing text, so items without a title or url
// never match a search.
bool TextEquals(const char* a, const char* b) {
  if (!a || !b) return false;
  return std::strcmp(a, b) == 0;
}

// A trimmed copy of the text into the field (old copy freed first).
int SetTrimmed(char** field, const char* text) {
  // A null text leaves the field as it was, while a blank one clears it, because the old copy is
  // freed before the trimming.
  if (!text) return PAGE_BAD_ARGUMENT;
  // The text is read after this, so it must not point into the field's own block.
  ui_PageFreeText(field);
  const char* start = text;
  const char* end = text + std::strlen(text);
  while (start < end && IsTrimmed(*start)) ++start;
  while (end > start && IsTrimmed(end[-1])) --end;
  // Inner blanks stay: "  a b " is stored as "a b", and a text of blanks alone ends here with the
  // field null.
  if (end == start) return PAGE_BAD_ARGUMENT;
  *field = ui_PageDupText(start, static_cast<int>(end - start));
  return *field ? PAGE_OK : PAGE_BAD_ARGUMENT;
}

int CopyText(const char* field, char* buffer, int size) {
  if (!field || !*field) return PAGE_EMPTY;
  int length = static_cast<int>(std::strlen(field));
  // No terminator is copied, so a size equal to the length is enough: "abc" fits a buffer of 3,
  // and the caller must know the length.
  if (!buffer || size < length) return PAGE_BAD_ARGUMENT;
  std::memcpy(buffer, field, static_cast<size_t>(length));
  return PAGE_OK;
}

}  // namespace

char* ui_PageDupText(const char* text, int length) {
  if (!text) return nullptr;
  // A negative length means the whole text up to its zero; otherwise exactly that many bytes are
  // copied, which lets callers cut a piece out of a longer text.
  if (length < 0) length = static_cast<int>(std::strlen(text));
  char* copy = static_cast<char*>(fw_Alloc(static_cast<size_t>(length) + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = 0;
  return copy;
}

// The pointer is nulled after the free, so a second call on the same field does nothing.
void ui_PageFreeText(char** text) {
  if (*text) fw_Free(*text);
  *text = nullptr;
}

// ---- uiPageItem ------------------------------------------------------------

uiPageItem::~uiPageItem() {
  ui_PageFreeText(&m_title);
  ui_PageFreeText(&m_url);
}

// The cast rests on m_type alone, so an item of type PAGEITEM_TYPE_BOX must really be a
// uiPageFolder.
uiPageFolder* uiPageItem::AsFolder() { return IsFolder() ? static_cast<uiPageFolder*>(this) : nullptr; }

int uiPageItem::SetTitle(const char* text) { return SetTrimmed(&m_title, text); }
int uiPageItem::SetUrl(const char* text) { return SetTrimmed(&m_url, text); }
int uiPageItem::CopyTitle(char* buffer, int size) const { return CopyText(m_title, buffer, size); }
int uiPageItem::CopyUrl(char* buffer, int size) const { return CopyText(m_url, buffer, size); }

int uiPageItem::SetUserInfo(const char*, const char*, uint8_t) { return PAGE_BAD_ARGUMENT; }

// The buffer is not checked. All three names together take 11 + 8 + 8 characters and a zero, 28
// bytes, which fits kFlagTextMax.
const char* uiPageItem::FormatFlags(uint32_t flags, char* buffer) {
  buffer[0] = 0;
  if (flags & PAGEITEM_FLAG_PROTECTED) std::strcat(buffer, "_PROTECTED_");
  if (flags & PAGEITEM_FLAG_LOCKED) std::strcat(buffer, "_LOCKED_");
  if (flags & PAGEITEM_FLAG_HIDDEN) std::strcat(buffer, "_HIDDEN_");
  if (!buffer[0]) std::strcpy(buffer, "_NONE_");
  return buffer;
}

// Each name is searched for anywhere in the text, so order does not matter; "_NONE_" and unknown
// names give 0.
uint32_t uiPageItem::ParseFlags(const char* text) {
  uint32_t flags = 0;
  if (!text || !*text) return 0;
  if (std::strstr(text, "_PROTECTED_")) flags |= PAGEITEM_FLAG_PROTECTED;
  if (std::strstr(text, "_LOCKED_")) flags |= PAGEITEM_FLAG_LOCKED;
  if (std::strstr(text, "_HIDDEN_")) flags |= PAGEITEM_FLAG_HIDDEN;
  return flags;
}

// ---- uiPageUserInfo ----------------------------------------------------------

uiPageUserInfo::~uiPageUserInfo() {
  ui_PageFreeText(&m_userName);
  ui_PageFreeText(&m_password);
}

int uiPageUserInfo::SetUserInfo(const char* userName, const char* password, uint8_t excepted) {
  if (!userName || !password) return PAGE_BAD_ARGUMENT;
  ui_PageFreeText(&m_userName);
  ui_PageFreeText(&m_password);
  // Set before the texts are checked, so it takes the new value even when the call then answers 4.
  m_excepted = excepted;
  if (excepted) return PAGE_OK;
  if (!*userName || !*password) return PAGE_BAD_ARGUMENT;
  m_userName = ui_PageDupText(userName, -1);
  m_password = ui_PageDupText(password, -1);
  // A login keeps both texts or neither, so one failed copy drops the other too.
  if (!m_userName || !m_password) {
    ui_PageFreeText(&m_userName);
    ui_PageFreeText(&m_password);
    return PAGE_BAD_ARGUMENT;
  }
  return PAGE_OK;
}

// ---- uiPageFolder ------------------------------------------------------------

uiPageFolder::~uiPageFolder() { RemoveAllChildren(); }

int uiPageFolder::RemoveAllChildren() {
  // Each child leaves the list before its destructor runs. Deleting a folder comes back here
  // through its destructor, so the whole subtree is freed.
  if (m_children) {
    while (m_children->GetCount() > 0) delete reinterpret_cast<uiPageItem*>(m_children->RemoveAt(0));
    delete m_children;
    m_children = nullptr;
  }
  return PAGE_OK;
}

// Walks depth first: a child is compared, then its subtree is searched before the next sibling. A
// match on this folder itself leaves holder null, and a folder without children answers PAGE_EMPTY
// even for its own index.
int uiPageFolder::Locate(int32_t index, bool recursive, uiPageItem** item, uiPageFolder** holder) {
  *item = nullptr;
  if (holder) *holder = nullptr;
  if (!HasChildren()) return PAGE_EMPTY;
  if (index < 0) return PAGE_BAD_ARGUMENT;
  if (index == m_index) {
    *item = this;
    return PAGE_OK;
  }
  for (const fwList::Node* n = FirstChild(); n; n = n->next) {
    uiPageItem* child = ItemOf(n);
    if (child->m_index == index) {
      *item = child;
      if (holder) *holder = this;
      return PAGE_OK;
    }
    if (recursive && child->IsFolder()) {
      uiPageFolder* sub = static_cast<uiPageFolder*>(child);
      if (sub->HasChildren() && sub->Locate(index, true, item, holder) == PAGE_OK) return PAGE_OK;
    }
  }
  return PAGE_NOT_FOUND;
}

int uiPageFolder::FindItem(int32_t index, uiPageItem** out, bool recursive) {
  if (out) *out = nullptr;
  if (!HasChildren()) return PAGE_EMPTY;
  if (index < 0 || !out) return PAGE_BAD_ARGUMENT;
  return Locate(index, recursive, out, nullptr);
}

// On PAGE_OK the folder owns the item and will delete it; on any other answer it was not added and
// stays with the caller. The item must not already be a child here, since replacing deletes the
// child with the same index.
int uiPageFolder::InsertChild(uiPageItem* item, bool checkTitle, bool replace) {
  if (!item) return PAGE_BAD_ARGUMENT;
  if (!m_children) m_children = new fwList();
  uiPageItem* found = nullptr;
  for (const fwList::Node* n = FirstChild(); n; n = n->next) {
    if (ItemOf(n)->m_index == item->m_index) {
      found = ItemOf(n);
      break;
    }
  }
  if (found) {
    if (!replace) return PAGE_DUPLICATE_INDEX;
    RemoveChild(found->m_index, true);
  }
  // Titles clash only within one type, so a folder and a bookmark may share one. Items without a
  // title skip the check.
  if (checkTitle && item->m_title && *item->m_title) {
    uiPageItem* same = FindChildByTitle(item->m_title, item->m_type, false);
    if (same) {
      if (!replace) return PAGE_DUPLICATE_TITLE;
      RemoveChild(same->m_index, true);
    }
  }
  if (!item->IsFolder()) {
    if (!item->m_url || !*item->m_url) return PAGE_BAD_ARGUMENT;
    // A repeated url is looked for only when replacing; otherwise it is accepted.
    uiPageItem* same = replace ? FindChildByUrl(item->m_url, item->m_type) : nullptr;
    if (same) RemoveChild(same->m_index, true);
  } else {
    uiPageFolder* folder = static_cast<uiPageFolder*>(item);
    // A folder without a list kind takes over its parent's; one already set is kept.
    if (folder->m_listKind == PAGE_LIST_NONE) folder->m_listKind = m_listKind;
  }
  item->m_parentIndex = m_index;
  m_children->AddTail(reinterpret_cast<fwWord>(item));
  return PAGE_OK;
}

// Looks at direct children only. With deleteItem false the unlinked item belongs to the caller.
int uiPageFolder::RemoveChild(int32_t index, bool deleteItem) {
  if (!HasChildren()) return PAGE_EMPTY;
  if (index < 0) return PAGE_BAD_ARGUMENT;
  int position = 0;
  for (const fwList::Node* n = FirstChild(); n; n = n->next, ++position) {
    uiPageItem* child = ItemOf(n);
    if (child->m_index != index) continue;
    // Indexes 0-5 are the root folders, which stay in the tree: removing index 3 empties the
    // history folder and answers PAGE_ROOT_EMPTIED.
    if (child->m_index < PAGE_FIRST_USER_INDEX) {
      if (child->IsFolder()) static_cast<uiPageFolder*>(child)->RemoveAllChildren();
      return PAGE_ROOT_EMPTIED;
    }
    m_children->RemoveAt(position);
    if (deleteItem) delete child;
    return PAGE_OK;
  }
  return PAGE_NOT_FOUND;
}

int uiPageFolder::DetachItem(int32_t index, bool deleteItem, bool recursive) {
  if (!HasChildren()) return PAGE_EMPTY;
  if (index == m_index) return PAGE_BAD_ARGUMENT;
  uiPageItem* item = nullptr;
  uiPageFolder* holder = nullptr;
  // A failed search is reported as PAGE_BAD_ARGUMENT, not PAGE_NOT_FOUND.
  if (Locate(index, recursive, &item, &holder) != PAGE_OK || !holder) return PAGE_BAD_ARGUMENT;
  // The item keeps its old m_parentIndex, so whoever puts it elsewhere must set it, as MoveNextTo
  // does.
  holder->m_children->Remove(reinterpret_cast<fwWord>(item));
  if (deleteItem) delete item;
  return PAGE_OK;
}

uiPageItem* uiPageFolder::FindChildByTitle(const char* title, uint32_t type, bool recursive) {
  if (!title || !*title || !HasChildren()) return nullptr;
  for (const fwList::Node* n = FirstChild(); n; n = n->next) {
    uiPageItem* child = ItemOf(n);
    if (child->m_type == type && TextEquals(child->m_title, title)) return child;
    if (recursive && child->IsFolder()) {
      uiPageItem* hit = static_cast<uiPageFolder*>(child)->FindChildByTitle(title, type, true);
      if (hit) return hit;
    }
  }
  return nullptr;
}

uiPageItem* uiPageFolder::FindChildByUrl(const char* url, uint32_t type) {
  if (!url) return nullptr;
  for (const fwList::Node* n = FirstChild(); n; n = n->next) {
    uiPageItem* child = ItemOf(n);
    if (child->m_type == type && TextEquals(child->m_url, url)) return child;
  }
  return nullptr;
}

int uiPageFolder::MoveNextTo(int32_t index, int32_t targetIndex, bool before) {
  if (index == targetIndex) return PAGE_BAD_ARGUMENT;
  uiPageItem* item = nullptr;
  uiPageItem* target = nullptr;
  if (FindItem(index, &item, true) != PAGE_OK || FindItem(targetIndex, &target, true) != PAGE_OK) return PAGE_BAD_ARGUMENT;
  if (item == this || target == this) return PAGE_BAD_ARGUMENT;
  uiPageFolder* folder = nullptr;
  // The target's folder must be this one or one of its direct children; a target nested deeper is
  // refused below.
  if (target->m_parentIndex == m_index) {
    folder = this;
  } else {
    for (const fwList::Node* n = FirstChild(); n; n = n->next) {
      if (ItemOf(n)->m_index == target->m_parentIndex) {
        folder = ItemOf(n)->AsFolder();
        break;
      }
    }
  }
  if (!folder || !folder->HasChildren()) return PAGE_BAD_ARGUMENT;
  const char* title = item->m_title ? item->m_title : "";
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* other = ItemOf(n);
    // Unlike InsertChild this ignores the type, and missing titles count as "", so two untitled
    // items clash. The item itself is skipped so that it can move within its own folder.
    if (other != item && std::strcmp(other->m_title ? other->m_title : "", title) == 0) return PAGE_DUPLICATE_TITLE;
  }
  // The checks above come first, so a refused move leaves the tree unchanged.
  if (DetachItem(index, false, true) != PAGE_OK) return PAGE_BAD_ARGUMENT;
  item->m_parentIndex = folder->m_index;
  fwWord word = reinterpret_cast<fwWord>(item);
  // Positions are read after the detach, which may have shifted them. Moving A behind C in A, B, C
  // leaves B, C, so p is 1, count is 2 and A goes to the tail.
  int32_t p = folder->m_children->IndexOf(reinterpret_cast<fwWord>(target));
  int32_t count = static_cast<int32_t>(folder->m_children->GetCount());
  if (before) {
    folder->m_children->InsertAt(word, p);  // position 0 puts it at the head
  } else if (p + 1 >= count) {
    folder->m_children->AddTail(word);
  } else {
    folder->m_children->InsertAt(word, p + 1);
  }
  return PAGE_OK;
}

// For a folder holding one bookmark and a subfolder with two, recursive counting gives 3 without
// folders and 4 with them; a flat count with folders gives 2.
int uiPageFolder::GetChildCount(bool countFolders, bool recursive) const {
  int count = 0;
  for (const fwList::Node* n = FirstChild(); n; n = n->next) {
    uiPageItem* child = ItemOf(n);
    if (!child->IsFolder()) {
      ++count;
      continue;
    }
    if (countFolders) ++count;
    if (recursive) count += static_cast<uiPageFolder*>(child)->GetChildCount(countFolders, true);
  }
  return count;
}

int uiPageFolder::CountFolders() const {
  int count = 0;
  for (const fwList::Node* n = FirstChild(); n; n = n->next) count += ItemOf(n)->IsFolder() ? 1 : 0;
  return count;
}

// Gives the child's index, not its position. Skipped folders do not advance the count: with folder
// 6, bookmarks 7 and 8, position 1 without folders gives 8. Past the end it gives -1.
int32_t uiPageFolder::GetChildAt(int position, bool includeFolders) const {
  if (position < 0) return -1;
  int at = 0;
  for (const fwList::Node* n = FirstChild(); n; n = n->next) {
    uiPageItem* child = ItemOf(n);
    if (!includeFolders && child->IsFolder()) continue;
    if (at++ == position) return child->m_index;
  }
  return -1;
}
