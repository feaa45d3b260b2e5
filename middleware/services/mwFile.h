// The port's file layer as objects: the file-system service (a singleton of
// directory operations) and file objects on platform files or on shared
// in-memory files named "ramstorage/...".
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwIFile.h"
#include "framework/fwObject.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSeek.h"


struct mwMemoryFile {
  uint8_t* data;
  int32_t size;
  int32_t position;
  uint32_t openCount;
  char* name;  // the path without a leading "/"
};

class mwFileSystem : public IFileSystem, public fwNamedObject {
 public:
  static mwFileSystem* GetInstance();
  static mwFileSystem* PeekInstance();

  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult FindFirst(const char* folder, fwDirEntry* entry) override { return fw_FindFirst(folder, entry); }
  fwResult FindNext(uintptr_t token, fwDirEntry* entry) override { return fw_FindNext(token, entry); }
  fwResult Reserved8() override { return MW_E_NOT_IMPLEMENTED; }
  fwResult GetFreeSpace(uint32_t* bytes) override { return fw_GetFreeSpace(bytes); }
  fwResult CreateDirectory(const char* path) override { return fw_CreateDirectory(path); }
  fwResult RemoveDirectory(const char* path) override { return fw_RemoveDirectory(path); }
  fwResult DeleteFile(const char* path) override { return fw_DeleteFile(path); }
  fwResult MoveFile(const char* oldPath, const char* newPath) override { return fw_MoveFile(oldPath, newPath); }
  fwResult FileExists(const char* path) override { return fw_FileExists(path); }

  // Named-object side: destroyed with the middleware.
  void Destroy() override { delete this; }

  mwMemoryFile* OpenMemoryFile(const char* name);
  void CloseMemoryFile(mwMemoryFile* file);

 private:
  mwFileSystem();
  ~mwFileSystem() override;
  fwTypedList<mwMemoryFile> m_memoryFiles;
};

class mwFile : public IFile {
 public:
  mwFile() = default;
  ~mwFile() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;
  fwResult Open(const char* path, const char* mode) override;
  fwResult Close() override;
  fwResult Read(void* buffer, uint32_t size, uint32_t* count) override;
  fwResult Write(const void* buffer, uint32_t size, uint32_t* count) override;
  fwResult Seek(int origin, int32_t offset) override;
  fwResult Tell(int32_t* position) override;
  fwResult Reserved12() override { return MW_E_NOT_IMPLEMENTED; }

  bool IsOpen() const { return m_platform != 0 || m_memory != nullptr; }

  // The whole content of a file, opened with `mode`, in a zero-filled
  // engine-heap block one byte longer than the file (so it ends with a
  // zero), and its length; null (length 0) when the file cannot be opened,
  // is empty, does not fit in memory or cannot be read to its end. The
  // caller fw_Frees the block.
  static char* ReadWholeFile(const char* path, size_t* length, const char* mode = "r+b");

 private:
  uintptr_t m_platform = 0;
  mwMemoryFile* m_memory = nullptr;
};
