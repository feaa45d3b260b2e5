// The typed-URL store: the addresses the user typed into an edit with URL
// suggestions, at most 100 distinct ones in memory (lower-cased, trimmed),
// kept across runs in "auto_com_url.dat": one entry after another, each the
// URL as typed (trimmed, case kept) and a zero byte, oldest first, no header.
// It offers the stored URLs that begin with a typed prefix as suggestions in
// a list view. The URL suggestion popup (uiListPopup.h) owns one history.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"

class uiListView;

constexpr const char* UI_TYPED_URL_FILE = "auto_com_url.dat";

class uiUrlStore {
 public:
  // The most URLs the store takes from its own appends, and the most items
  // a suggestion list is filled to.
  static constexpr uint32_t kMaxUrls = 100;
  // Prefixes longer than this give no suggestions.
  static constexpr int kMaxPrefix = 256;

  uiUrlStore() = default;
  virtual ~uiUrlStore();                                   // 0
  // Nothing in the base; 0.
  virtual int Load(const char* path);                      // 1
  virtual void Append(const char* url);                    // 2
  // Adds a new item for each stored URL that is longer than the prefix and
  // begins with it (case-insensitively: stored URLs are lower case) and that
  // the list does not show yet, while the list holds fewer than 100 items.
  // 1 when the list holds an item afterwards.
  virtual int FillSuggestions(const char* prefix, uiListView* list);  // 3
  // Remembers a copy (trimmed, lower-cased) when it is new and fewer than
  // 100 are stored; 1 when it was taken.
  virtual int Add(const char* url);                        // 4
  // 1 when a stored URL equals the text byte for byte.
  virtual int Contains(const char* url);                   // 5

  uiUrlStore(const uiUrlStore&) = delete;
  uiUrlStore& operator=(const uiUrlStore&) = delete;

  uint32_t Count() const { return m_urls.GetCount(); }
  const char* UrlAt(uint32_t position) const;
  int32_t FileCount() const { return m_fileCount; }
  const fwString& Path() const { return m_path; }

 protected:
  fwTypedList<fwString> m_urls;  // owned, oldest first
  int32_t m_fileCount = 0;       // URLs read from the file plus those appended
  fwString m_path;
};

// The store kept in a file.
class uiUrlFileStore : public uiUrlStore {
 public:
  // Reads the file (see above); 0 when it cannot be opened, else 1.
  int Load(const char* path) override;
  // Appends the trimmed URL and its zero byte at the end of the file.
  void Append(const char* url) override;
  int FillSuggestions(const char* prefix, uiListView* list) override;
};

class uiUrlHistory {
 public:
  // Makes the file store and loads `path` into it.
  explicit uiUrlHistory(const char* path = UI_TYPED_URL_FILE);
  virtual ~uiUrlHistory();
  uiUrlHistory(const uiUrlHistory&) = delete;
  uiUrlHistory& operator=(const uiUrlHistory&) = delete;

  // Remembers a typed URL and appends it to the file when it was new.
  void AddUrl(const char* url);
  uiUrlStore* Store() const { return m_store; }

 private:
  uiUrlStore* m_store = nullptr;  // owned
};
