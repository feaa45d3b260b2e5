// Page items of the page storage: bookmarks, saved pages, history entries and
// feeds (uiPageItem), folders (uiPageFolder) and saved logins
// (uiPageUserInfo), with the folder operations of the item tree. Texts are
// owned blocks of the engine heap. UI thread only; nothing here locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"

class IFile;

// Results of the page-storage operations: small integers, not fwResult.
enum uiPageResult : int {
  PAGE_OK = 1,
  PAGE_EMPTY = 3,           // no children, no such text, or a refused field
  PAGE_BAD_ARGUMENT = 4,    // bad argument, missing item, buffer too small
  PAGE_DUPLICATE_INDEX = 5,
  PAGE_DUPLICATE_TITLE = 6,
  PAGE_FILE_FAILED = 9,     // a list file could not be written or opened
  PAGE_BROKEN_FILE = 10,    // a list file holds a broken element
  PAGE_UNREADABLE = 12,     // a list file could not be read into memory
  PAGE_NOT_FOUND = 19,
  PAGE_SORT_FAILED = 21,
  PAGE_ROOT_EMPTIED = 25,
  PAGE_WRONG_LIST = 22,     // a move between two different lists
};

enum uiPageItemType : uint32_t {
  PAGEITEM_TYPE_BOX = 1,
  PAGEITEM_TYPE_BOOKMARK = 2,
  PAGEITEM_TYPE_SCRAP = 3,
  PAGEITEM_TYPE_HISTORY = 4,
  PAGEITEM_TYPE_FEED = 5,
  PAGEITEM_TYPE_USERINFO = 6,
};

enum : uint32_t {
  PAGEITEM_FLAG_PROTECTED = 1,
  PAGEITEM_FLAG_LOCKED = 2,
  PAGEITEM_FLAG_HIDDEN = 4,
};

// List kinds of folders.
enum : uint32_t {
  PAGE_LIST_NONE = 0,
  PAGE_LIST_BOOKMARK = 2,
  PAGE_LIST_SCRAP = 3,
  PAGE_LIST_HISTORY = 4,
  PAGE_LIST_FEED = 5,
  PAGE_LIST_USERINFO = 6,
  PAGE_LIST_ALL = 7,
};

// INDEX values of the six root folders; user items start at 6.
enum : int32_t {
  PAGE_ROOT_INDEX = 0,
  PAGE_BOOKMARK_INDEX = 1,
  PAGE_SCRAP_INDEX = 2,
  PAGE_HISTORY_INDEX = 3,
  PAGE_USERINFO_INDEX = 4,
  PAGE_RSSFEED_INDEX = 5,
  PAGE_FIRST_USER_INDEX = 6,
};

class uiPageFolder;

class uiPageItem {
 public:
  explicit uiPageItem(uint32_t type) : m_type(type) {}
  virtual ~uiPageItem();                                   // 0
  uiPageItem(const uiPageItem&) = delete;
  uiPageItem& operator=(const uiPageItem&) = delete;

  // 1: the length of the element text ToXml builds; 0 when it builds none.
  virtual int GetXmlLength() const;
  // 2: the element text in a new engine-heap block (fw_Free it); 1, 3 when
  // a text it needs is absent, 4 without an out place.
  virtual int ToXml(char** out) const;
  // 3: reads the fields from an element body (the text after "<PAGEITEM>",
  // `length` bytes up to its end tag); 1, 10 for a missing element, 3 for a
  // refused value.
  virtual int FromXml(const char* body, int length);

  bool IsFolder() const { return m_type == PAGEITEM_TYPE_BOX; }
  uiPageFolder* AsFolder();

  // Field setters: trimmed copies of the text; 4 for a missing or blank
  // text (the field is then empty), else 1.
  int SetTitle(const char* text);
  int SetUrl(const char* text);
  // The text's bytes without a terminating zero: 3 when the field is empty,
  // 4 without a buffer or when size is below the text's length.
  int CopyTitle(char* buffer, int size) const;
  int CopyUrl(char* buffer, int size) const;
  // Saved logins only (see uiPageUserInfo); any other item answers 4.
  virtual int SetUserInfo(const char* userName, const char* password, uint8_t excepted);

  // "_PROTECTED_", "_LOCKED_", "_HIDDEN_" run together, or "_NONE_".
  static const char* FormatFlags(uint32_t flags, char* buffer);  // buffer of kFlagTextMax
  static uint32_t ParseFlags(const char* text);
  static constexpr int kFlagTextMax = 32;

  const char* Title() const { return m_title; }
  const char* Url() const { return m_url; }

  int32_t m_index = -1;
  int32_t m_parentIndex = -1;
  uint32_t m_property = 0;
  int32_t m_storageKey = 0;
  uint32_t m_type;
  char* m_title = nullptr;
  char* m_url = nullptr;
  uint32_t m_date = 0;

 protected:
  // The shared tail of the element readers and writers.
  int ReadCommon(const char* body, int length, bool needUrl, bool readStorageKey);
};

class uiPageFolder : public uiPageItem {
 public:
  uiPageFolder() : uiPageItem(PAGEITEM_TYPE_BOX) {}
  ~uiPageFolder() override;

  int GetXmlLength() const override;
  int ToXml(char** out) const override;
  int FromXml(const char* body, int length) override;

  // Tree operations (results above).
  int FindItem(int32_t index, uiPageItem** out, bool recursive);
  int InsertChild(uiPageItem* item, bool checkTitle, bool replace);
  int RemoveChild(int32_t index, bool deleteItem);
  int DetachItem(int32_t index, bool deleteItem, bool recursive);
  uiPageItem* FindChildByTitle(const char* title, uint32_t type, bool recursive);
  uiPageItem* FindChildByUrl(const char* url, uint32_t type);
  int MoveNextTo(int32_t index, int32_t targetIndex, bool before);
  int GetChildCount(bool countFolders, bool recursive) const;
  int CountFolders() const;
  int32_t GetChildAt(int position, bool includeFolders) const;
  int RemoveAllChildren();

  bool HasChildren() const { return m_children && m_children->GetCount() > 0; }
  const fwList::Node* FirstChild() const { return m_children ? m_children->Head() : nullptr; }
  static uiPageItem* ItemOf(const fwList::Node* node) { return reinterpret_cast<uiPageItem*>(node->data); }

  fwList* m_children = nullptr;
  uint32_t m_listKind = PAGE_LIST_NONE;
  uint8_t m_folderFlag = 0;

 private:
  // The child and the folder whose list holds it, walked like FindItem.
  int Locate(int32_t index, bool recursive, uiPageItem** item, uiPageFolder** holder);
};

class uiPageUserInfo : public uiPageItem {
 public:
  uiPageUserInfo() : uiPageItem(PAGEITEM_TYPE_USERINFO) {}
  ~uiPageUserInfo() override;

  int GetXmlLength() const override;
  int ToXml(char** out) const override;
  int FromXml(const char* body, int length) override;
  // Both texts must be given (else 4, nothing changed). The old texts go;
  // with excepted set none are kept (1); otherwise both must be non-empty
  // (4 leaves both empty) and are copied (1).
  int SetUserInfo(const char* userName, const char* password, uint8_t excepted) override;

  char* m_userName = nullptr;
  char* m_password = nullptr;
  uint8_t m_excepted = 0;
};

// Texts of the engine heap.
char* ui_PageDupText(const char* text, int length);
void ui_PageFreeText(char** text);
