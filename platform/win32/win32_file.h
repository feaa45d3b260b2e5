// Files, folders and directory listings over POSIX, inside the device root.
//
// The device root: every device path lives under one host folder, the device
// root, taken from the environment variable CORVANE_ROOT or, when that is not
// set, from the build's CORVANE_DEFAULT_ROOT. Device paths are folded into it:
//   - "\" and "/" are both separators;
//   - absolute ("\Windows\x", "/NANDFlash/a") and relative ("./Temp/x",
//     "Temp\x") paths alike are taken from the root, never from the process's
//     current folder; a leading drive ("C:") is ignored;
//   - "." components are dropped and ".." removes the previous component;
//     ".." at the root stays at the root, so no path reaches above it (symbolic
//     links placed inside the root by whoever lays it out are followed);
//   - a component that does not exist with its exact spelling meets an
//     existing entry of that folder whose name matches it without regard to
//     ASCII case (the first such name in byte order, when several do).
// Every file call of this header folds its paths this way.
//
// Directory listings do not report "." and "..", as on Windows CE. Entry
// order is byte order of the names. Wildcards: "*" any run of characters,
// "?" any one character, compared without regard to ASCII case; "*.*" is
// every name, with or without a dot.
#pragma once

#include <cstdio>

#include "platform/win32/win32_base.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_time.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

typedef LONG* PLONG;

// Overlapped I/O is not offered: the pointer must be null.
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

extern "C" {

// The device root as an absolute host path without a trailing "/", created
// (with its parents) on first use.
const char* Corvane_DeviceRoot(void);
// Sets the device root for the rest of the run (tests); null goes back to
// the environment's or the built-in one. Earlier answers of
// Corvane_DeviceRoot stay readable.
void Corvane_SetDeviceRoot(const char* hostPath);

// Stream files: the mode is a C mode ("r", "w", "a", "r+", "w+", "a+", with
// "b" or "t"). Folders cannot be opened as streams. The usual stdio calls
// (fread, fwrite, fseek, ftell, fclose...) work on the answer.
FILE* _wfopen(const char16_t* path, const char16_t* mode);
// The same with a UTF-8 path and an 8-bit mode; malformed UTF-8 is refused
// (ERROR_INVALID_NAME) as a malformed UTF-16 path is.
FILE* Corvane_OpenStreamA(const char* devicePathUtf8, const char* mode);

// Sharing modes are accepted and not enforced.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
// Fails with ERROR_ALREADY_EXISTS when the new name exists.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
// MOVEFILE_REPLACE_EXISTING replaces an existing file in one step;
// MOVEFILE_WRITE_THROUGH returns once the new name is on the disk.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
DWORD GetFileAttributesW(LPCWSTR path);

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

}  // extern "C"

// Folds a device path into a host path under the device root (see above).
// Answers false, with `out` cleared and ERROR_INVALID_NAME set, for a null or
// malformed path (unpaired surrogates, bad UTF-8).
// The folding itself lives in the platform library; the text is built in the
// caller's own memory (the inline forms below), so that no block crosses
// between the platform library and a caller with an allocator of its own.
// Both answer the host path's length in bytes, or -1 for a bad path; the
// path and its terminator are written when they fit in `capacity` bytes.
extern "C" long Corvane_MapDevicePathBuffer(const char16_t* devicePath, char* out, size_t capacity);
extern "C" long Corvane_MapDevicePathBufferA(const char* devicePathUtf8, char* out, size_t capacity);


namespace corvane::win32 {
// File attributes of a host file's mode bits (st_mode).
DWORD AttributesFromMode(unsigned mode);
}  // namespace corvane::win32
