// The file interfaces of the middleware's file service: the file-system
// object (class id 4111, directory operations) and file objects (4112).
// Slots in order after IBase. Header-only: the outside core engine reads
// files through them.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"

struct fwDirEntry;  // framework/port/fwFile.h

class IFileSystem : public fwObject {
 public:
  virtual fwResult FindFirst(const char* folder, fwDirEntry* entry) = 0;   // 6
  virtual fwResult FindNext(uintptr_t token, fwDirEntry* entry) = 0;       // 7
  virtual fwResult Reserved8() = 0;                                         // 8
  virtual fwResult GetFreeSpace(uint32_t* bytes) = 0;                       // 9
  virtual fwResult CreateDirectory(const char* path) = 0;                   // 10
  virtual fwResult RemoveDirectory(const char* path) = 0;                   // 11
  virtual fwResult DeleteFile(const char* path) = 0;                        // 12
  virtual fwResult MoveFile(const char* oldPath, const char* newPath) = 0;  // 13
  virtual fwResult FileExists(const char* path) = 0;                        // 14
};

class IFile : public fwRefObject {
 public:
  virtual fwResult Open(const char* path, const char* mode) = 0;                       // 6
  virtual fwResult Close() = 0;                                                         // 7
  virtual fwResult Read(void* buffer, uint32_t size, uint32_t* count) = 0;              // 8
  virtual fwResult Write(const void* buffer, uint32_t size, uint32_t* count) = 0;       // 9
  virtual fwResult Seek(int origin, int32_t offset) = 0;                                // 10
  virtual fwResult Tell(int32_t* position) = 0;                                         // 11
  virtual fwResult Reserved12() = 0;                                                    // 12
};
