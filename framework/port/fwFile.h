// The port's file layer: 8-bit engine paths mapped to native paths, stdio
// streams, deletion, directories and one directory listing at a time.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

struct fwDirEntry {
  uint32_t kind;   // 1 hidden, 2 directory, 4 read-only, 8 system, 0 none
  char name[256];
};

// Seek origins: 0 from the current position, 1 from the start, 2 from the end.
fwResult fw_FileOpen(uintptr_t* handle, const char* path, const char* mode);
fwResult fw_FileClose(uintptr_t handle);
fwResult fw_FileRead(uintptr_t handle, void* buffer, uint32_t size, uint32_t* count);
fwResult fw_FileWrite(uintptr_t handle, const void* buffer, uint32_t size, uint32_t* count);
fwResult fw_FileSeek(uintptr_t handle, int origin, int32_t offset);
fwResult fw_FileTell(uintptr_t handle, int32_t* position);
fwResult fw_FileExists(const char* path);
fwResult fw_DeleteFile(const char* path);
fwResult fw_CreateDirectory(const char* path);
// Creates the folder and every missing folder above it; succeeds when the
// folder exists afterwards.
fwResult fw_CreateDirectoryPath(const char* path);
fwResult fw_RemoveDirectory(const char* path);
fwResult fw_MoveFile(const char* oldPath, const char* newPath);
// Replaces the file `path` by the complete file `newPath`: flushed to the
// disk, then renamed over it in one step (the folder's entry written
// through). The caller removes `newPath` when this fails.
fwResult fw_ReplaceFile(const char* newPath, const char* path);
fwResult fw_FindFirst(const char* path, fwDirEntry* entry);
fwResult fw_FindNext(uintptr_t token, fwDirEntry* entry);
fwResult fw_GetFreeSpace(uint32_t* bytes);
// The bytes this program may still write on the file system that holds the
// device path `path` (the program folder for null); false when the file
// system cannot be asked.
bool fw_GetDeviceFreeBytes(const char* path, uint64_t* bytes);
// out holds 260 UTF-16 units; a path whose mapping does not fit gives an
// empty result (and the calls above then fail).
int fw_MapPath(char16_t* out, const char* path);
int fw_InitTempFolder();
// The program folder as 8-bit text (for tests and the application port).
const char* fw_GetProgramFolder();
