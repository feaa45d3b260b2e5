// The user interface's way to the middleware's file services: one open file
// (the file object, class 4112) and static directory operations over the
// file-system service (class 4111). Paths are device paths relative to the
// program's file root. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/fwIFile.h"

class uiFileHelper {
 public:
  // Makes both service objects; either may be missing when creation failed.
  uiFileHelper();
  virtual ~uiFileHelper();
  uiFileHelper(const uiFileHelper&) = delete;
  uiFileHelper& operator=(const uiFileHelper&) = delete;

  // FW_FAIL for a missing or empty path (the file object is not
  // touched), else the file object's answer.
  fwResult Open(const char* path, const char* mode);
  IFile* File() const { return m_file; }
  IFileSystem* FileSystem() const { return m_fileSystem; }

  // Each makes and releases a file-system service for the call and answers
  // UI_E_NO_FILE_SERVICE when it cannot, else the service's answer.
  static fwResult DeleteFile(const char* path);
  static fwResult FileExists(const char* path);
  static fwResult MakeDirectory(const char* path);
  static fwResult Rename(const char* from, const char* to);
  // Replaces the file `to` by `from` in one step (files of the program
  // folder): true when done.
  static bool ReplaceFile(const char* from, const char* to);
  // The names of the plain files in a folder (no folders), in listing order;
  // false when the folder cannot be listed.
  static bool ListFiles(const char* folder, std::vector<std::string>* names);
  // The size of a file (0 when it cannot be opened, still FW_PORT_OK);
  // FW_PORT_FAIL when no file object can be made.
  static fwResult GetFileSize(const char* path, uint32_t* size);

  // The path by which these services reach the file that a page load reads
  // as "file:///" followed by `name`: that URL itself, which the file layer
  // folds into the device root as the page loader does (a bare relative name
  // would be taken under the program folder instead). A name that is a
  // "file:" URL already is kept. False (and "" in `out`) for a null name or
  // one that does not fit `size` bytes.
  static bool FileUrlPath(const char* name, char* out, size_t size);
  // The host path of a device path, as the file service maps it; false when
  // it cannot be mapped.
  static bool HostPath(const char* devicePath, std::string* out);

  // The whole of `size` bytes written to or read from an open file; false
  // when the file stopped short.
  static bool WriteAll(IFile* file, const void* bytes, uint32_t size);
  static bool ReadAll(IFile* file, void* bytes, uint32_t size);
  // A 32-bit word of a file record, little-endian.
  static void PutLe32(uint8_t* p, uint32_t value);
  static uint32_t GetLe32(const uint8_t* p);

 private:
  IFileSystem* m_fileSystem = nullptr;
  IFile* m_file = nullptr;
};
