// The page thumbnails: small screen pictures of pages kept by URL, at most
// 50, each in its own file "thumbnail/thumb_<n>.bmp" (a raw picture: width
// and height as 4-byte little-endian words, then the 16-bit pixels row by
// row), with the index "thumbinfo.dat" mapping URLs to file names (2304-byte
// records: the URL in 2048 bytes, the file name in 256, zero-filled, oldest
// first). Paths are relative to the program's file root. The page-storage
// tree owns the one store and answers ui_PageStorage_SaveThumbnail and
// ui_PageStorage_GetThumbnail through it. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwContainers.h"

class IBase;

// Answers of the store.
constexpr int UI_THUMB_OK = 1;
constexpr int UI_THUMB_NO_IMAGE = 3;      // no out word, or no image can be made
constexpr int UI_THUMB_NOT_FOUND = 4;     // no entry for the URL
constexpr int UI_THUMB_FILE_FAILED = 9;   // a file does not open or cannot be written
constexpr int UI_THUMB_BAD_PICTURE = 10;  // a picture file that is empty or damaged
constexpr int UI_THUMB_WRITE_FAILED = 11; // the index could not be written whole

class uiThumbnailStore {
 public:
  static constexpr int32_t kMaxEntries = 50;
  static constexpr size_t kUrlField = 2048;
  static constexpr size_t kNameField = 256;
  static constexpr size_t kRecordSize = kUrlField + kNameField;
  static constexpr const char* kIndexFile = "thumbinfo.dat";
  static constexpr const char* kFolder = "thumbnail";

  uiThumbnailStore() = default;
  virtual ~uiThumbnailStore();
  uiThumbnailStore(const uiThumbnailStore&) = delete;
  uiThumbnailStore& operator=(const uiThumbnailStore&) = delete;

  // Reads the index; a later record of a URL already listed is dropped.
  // 1, or 9 when the index does not open (the list stays as it was).
  int Load();
  // Stores a 16-bit picture as the URL's thumbnail (the most recent): 1; 3
  // for a missing URL or image or one that is not 16 bits deep; 9 when the
  // picture or the index cannot be opened; 11 when the index cannot be
  // written whole (the old index stays).
  int Save(const char* url, IBase* image);
  // A new image of the URL's thumbnail (a URL without a final "/" also
  // finds one stored with it): 1; 3 without `out` or when no image can be
  // made; 4 no entry; 9 the picture does not open; 10 the picture is empty
  // or damaged (sizes that do not match the file, or larger than the
  // screen).
  int Get(const char* url, IBase** out);
  // Frees every entry.
  void Clear();

  int32_t Count() const { return int32_t(m_entries.GetCount()); }
  // The URL and picture file of the entry at a position (oldest first).
  const char* UrlAt(int32_t position) const;
  const char* FileAt(int32_t position) const;

 private:
  struct Entry {
    char url[kUrlField];
    char file[kNameField];
  };
  Entry* Find(const char* url) const;
  bool NameInUse(const char* name, const Entry* skip) const;
  // The name with the smallest number that no entry uses.
  void NewName(char* out, const Entry* skip) const;
  int WriteIndex();
  static int WritePicture(const char* name, IBase* image);

  fwTypedList<Entry> m_entries;
};
