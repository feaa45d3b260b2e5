/*
 * Turns 8-bit engine paths into native ones and runs stdio and Win32 file calls on the result.
 * Paths go through MapInto, which needs the program folder and so has fw_InitTempFolder fill it on
 * first use; a path that does not fit comes out empty. Opening has an 8-bit route for ASCII and a
 * UTF-16 route for the rest, both built from the same template. Stream handles are FILE pointers
 * carried as integers. The directory listing is one process-wide handle, so fw_FindFirst must
 * succeed before fw_FindNext, and starting a second listing ends the first.
 */
#include "framework/port/fwFile.h"

#include <string>

#include <cstdio>
#include <cstring>
#include <sys/statvfs.h>

#include "platform/win32/win32.h"
#include "platform/win32/win32_file.h"

namespace {
constexpr int kPathUnits = MAX_PATH;  // 260

char16_t g_programFolder[kPathUnits] = {};
// UTF-8 needs at most three bytes for a UTF-16 unit (a surrogate pair takes four for its two), so
// 260 units fit in 780 bytes.
char g_programFolder8[kPathUnits * 3] = {};
bool g_programFolderAscii = false;  // set with g_programFolder8
HANDLE g_listing = INVALID_HANDLE_VALUE;

template <class Char>
size_t WLen(const Char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Subtracting 1 in unsigned arithmetic lets one comparison stop at both ends: bytes 1 to 0x7F go
// on, 0 wraps to a huge value, and 0x80 gives 0x7F, which is not below the limit. The text is
// ASCII if the stop was the terminator.
bool IsAscii(const char* s) {
  while (static_cast<unsigned char>(*s) - 1u < 0x7Fu) ++s;
  return *s == 0;
}

// Converts 8-bit text (the ANSI page, UTF-8 here) into out[cap]; false when
// it does not fit.
bool ToWide(const char* in, char16_t* out, int cap) {
  out[0] = 0;
  // With length -1 the terminator is converted and counted too, so even empty text gives 1 and a
  // result of 0 can only mean failure.
  int n = MultiByteToWideChar(CP_ACP, 0, in, -1, reinterpret_cast<LPWSTR>(out), cap);
  if (n <= 0) {
    out[0] = 0;
    return false;
  }
  return true;
}

// The same for text known to be ASCII, which stays 8-bit: one unit a byte,
// so the room is counted as in UTF-16.
bool ToWide(const char* in, char* out, int cap) {
  out[0] = 0;
  size_t n = std::strlen(in);
  if (n + 1 > size_t(cap)) return false;
  std::memcpy(out, in, n + 1);
  return true;
}

template <class Char>
bool AppendAscii(Char* out, const char* tail) {
  size_t a = WLen(out), b = std::strlen(tail);
  // The extra 1 is the terminator: 200 units plus a tail of 59 just fit in 260, a tail of 60 is
  // refused and out stays as it was.
  if (a + b + 1 > size_t(kPathUnits)) return false;
  for (size_t i = 0; i <= b; ++i) out[a + i] = Char(tail[i]);
  return true;
}

template <class Char>
bool Append(Char* out, const Char* tail) {
  size_t a = WLen(out), b = WLen(tail);
  if (a + b + 1 > size_t(kPathUnits)) return false;
  std::memcpy(out + a, tail, (b + 1) * sizeof(Char));
  return true;
}

// The unused pointer only selects the overload, so MapInto gets the folder in the character type
// of its own output.
const char16_t* ProgramFolder(char16_t*) { return g_programFolder; }
const char* ProgramFolder(char*) { return g_programFolder8; }

// The device path of `path` in UTF-16, or in UTF-8 when `path` and the
// program's folder are ASCII (the caller checks); empty when it does not fit.
template <class Char>
void MapInto(Char* out, const char* path) {
  out[0] = 0;
  if (!path) return;
  fw_InitTempFolder();
  if (std::strncmp(path, "file://", 7) == 0) {
    const char* rest = path + 7;
    if (*rest == '/' || *rest == '\\') ++rest;
    ToWide(rest, out, kPathUnits);
    return;
  }
  // A path that already contains the program folder passes unchanged; otherwise text built from
  // fw_GetProgramFolder would get the folder in front a second time.
  if (g_programFolder8[0] && std::strstr(path, g_programFolder8)) {
    ToWide(path, out, kPathUnits);
    return;
  }
  const char* name = path;
  if (*name == '/') ++name;
  else if (name[0] == '.' && name[1] == '/') name += 2;
  Char wname[kPathUnits];
  if (!ToWide(name, wname, kPathUnits)) return;
  // These names live under ./Temp instead of the program folder: "/Storage/a.dat" gives
  // "./Temp/Storage/a.dat". Only the prefix is compared, and case counts.
  if (std::strncmp(name, "Storage", 7) == 0 || std::strncmp(name, "TrustedCA", 9) == 0) {
    if (!AppendAscii(out, "./Temp/") || !Append(out, static_cast<const Char*>(wname))) out[0] = 0;
    return;
  }
  bool drive = ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':' &&
               name[2] == '/';
  // Absolute paths are kept. One leading slash is already gone here, so "/data/a" goes on as
  // "data/a" under the program folder, while "//data/a" arrives as "/data/a" and stays absolute.
  if (std::strncmp(name, "\\Windows\\", 9) == 0 || name[0] == '/' || name[0] == '\\' || drive) {
    std::memcpy(out, wname, (WLen(wname) + 1) * sizeof(Char));
    return;
  }
  const Char* folder = ProgramFolder(out);
  std::memcpy(out, folder, (WLen(folder) + 1) * sizeof(Char));
  if (!AppendAscii(out, "/") || !Append(out, static_cast<const Char*>(wname))) out[0] = 0;
}

FILE* Stream(uintptr_t h) { return reinterpret_cast<FILE*>(h); }

// The first match wins, so the order is a ranking and the kinds are never combined: a hidden
// directory (0x12) reports 1, not 2.
uint32_t KindOf(DWORD attributes) {
  if (attributes & 0x2) return 1;
  if (attributes & 0x10) return 2;
  if (attributes & 0x1) return 4;
  if (attributes & 0x4) return 8;
  return 0;
}

void FillEntry(const WIN32_FIND_DATAW& data, fwDirEntry* entry) {
  entry->kind = KindOf(data.dwFileAttributes);
  int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(data.cFileName), -1, entry->name,
                              int(sizeof entry->name), nullptr, nullptr);
  // The conversion answers 0 when the name needs more than the entry's 256 bytes; the entry then
  // carries an empty name.
  if (n <= 0) entry->name[0] = 0;
  entry->name[sizeof entry->name - 1] = 0;
}
}  // namespace

int fw_InitTempFolder() {
  // A filled folder marks the work as done, which lets every mapping call this cheaply.
  if (g_programFolder[0]) return 0;
  DWORD n = GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(g_programFolder), kPathUnits);
  // A return equal to the buffer size means the path was cut off. Setting the length to 0 leaves
  // no backslash to find, which leads to the fallback folder below.
  if (n >= DWORD(kPathUnits)) n = 0;
  g_programFolder[n] = 0;
  int cut = -1;
  for (int i = int(n) - 1; i >= 1; --i) {
    if (g_programFolder[i] == u'\\') {
      cut = i;
      break;
    }
  }
  if (cut >= 0) g_programFolder[cut] = 0;
  // "C:\app\run.exe" is cut at index 6 and leaves "C:\app". Without a backslash at index 2 or
  // later there is no usable folder, so ./Temp/Corvane is used and created if needed.
  if (cut < 2) {
    const char16_t temp[] = u"./Temp/Corvane";
    std::memcpy(g_programFolder, temp, sizeof temp);
    DWORD attr = GetFileAttributesW(reinterpret_cast<LPCWSTR>(g_programFolder));
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
      CreateDirectoryW(reinterpret_cast<LPCWSTR>(g_programFolder), nullptr);
    }
  }
  WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(g_programFolder), -1, g_programFolder8,
                      int(sizeof g_programFolder8), nullptr, nullptr);
  g_programFolderAscii = IsAscii(g_programFolder8);
  return 0;
}

const char* fw_GetProgramFolder() {
  fw_InitTempFolder();
  return g_programFolder8;
}

int fw_MapPath(char16_t* out, const char* path) {
  MapInto(out, path);
  return 0;
}

fwResult fw_FileOpen(uintptr_t* handle, const char* path, const char* mode) {
  if (handle) *handle = 0;
  if (!handle || !path || !mode) return FW_PORT_FAIL;
  FILE* f;
  fw_InitTempFolder();
  // Both texts must be ASCII because the result joins them. An ASCII folder also has as many bytes
  // as UTF-16 units, so it fits npath, which a longer UTF-8 form might not.
  if (g_programFolderAscii && IsAscii(path)) {
    // ASCII is the same text in UTF-8: no trip through UTF-16 and back.
    char npath[kPathUnits];
    MapInto(npath, path);
    if (!npath[0]) return FW_PORT_FAIL;
    char nmode[11] = {};
    std::strncpy(nmode, mode, 10);
    f = Corvane_OpenStreamA(npath, nmode);
  } else {
    char16_t wpath[kPathUnits];
    fw_MapPath(wpath, path);
    if (!wpath[0]) return FW_PORT_FAIL;
    char16_t wmode[11] = {};
    for (int i = 0; i < 10 && mode[i]; ++i) wmode[i] = char16_t(uint8_t(mode[i]));
    f = _wfopen(reinterpret_cast<LPCWSTR>(wpath), reinterpret_cast<LPCWSTR>(wmode));
  }
  *handle = reinterpret_cast<uintptr_t>(f);
  return f ? FW_PORT_OK : FW_PORT_FAIL;
}

fwResult fw_FileClose(uintptr_t handle) {
  if (!handle) return FW_E_INVALID_HANDLE;
  return std::fclose(Stream(handle)) == 0 ? FW_PORT_OK : FW_PORT_FAIL;
}

fwResult fw_FileRead(uintptr_t handle, void* buffer, uint32_t size, uint32_t* count) {
  if (!handle) return FW_E_INVALID_HANDLE;
  if (!buffer) return FW_E_MISSING_BUFFER;
  size_t n = std::fread(buffer, 1, size, Stream(handle));
  // Nothing read counts as failure, be it the end of the file, an error or a size of 0, and count
  // is then left untouched. A short read succeeds, so callers must look at count.
  if (n == 0) return FW_PORT_FAIL;
  if (count) *count = uint32_t(n);
  return FW_PORT_OK;
}

fwResult fw_FileWrite(uintptr_t handle, const void* buffer, uint32_t size, uint32_t* count) {
  if (!handle) return FW_E_INVALID_HANDLE;
  if (!buffer) return FW_E_MISSING_BUFFER;
  size_t n = std::fwrite(buffer, 1, size, Stream(handle));
  if (n == 0) return FW_PORT_FAIL;
  if (count) *count = uint32_t(n);
  return FW_PORT_OK;
}

fwResult fw_FileSeek(uintptr_t handle, int origin, int32_t offset) {
  if (!handle) return FW_E_INVALID_HANDLE;
  int whence;
  // The origin numbers are the engine's own and need translating: 0 is the current position here,
  // whereas stdio commonly has SEEK_SET as 0.
  switch (origin) {
    case 0: whence = SEEK_CUR; break;
    case 1: whence = SEEK_SET; break;
    case 2: whence = SEEK_END; break;
    default: return FW_PORT_FAIL;
  }
  return std::fseek(Stream(handle), offset, whence) == 0 ? FW_PORT_OK : FW_PORT_FAIL;
}

fwResult fw_FileTell(uintptr_t handle, int32_t* position) {
  if (!handle) return FW_E_INVALID_HANDLE;
  long p = std::ftell(Stream(handle));
  // long may be 64 bits wide, so a position beyond 2147483647 is refused rather than truncated.
  if (p == -1 || p > INT32_MAX) return FW_PORT_FAIL;
  if (position) *position = int32_t(p);
  return FW_PORT_OK;
}

fwResult fw_FileExists(const char* path) {
  uintptr_t h = 0;
  // Existence is tested by opening for reading, so a file that is there but cannot be opened is
  // reported as missing.
  if (!path || !fw_Succeeded(fw_FileOpen(&h, path, "r"))) return FW_PORT_FAIL;
  fw_FileClose(h);
  return FW_PORT_OK;
}

namespace {
// Shared frame of the single-path calls: maps the path, then turns the true or false of fn into a
// result code. fn sees the mapped path only during the call, since it lies in this stack buffer.
template <class Fn>
fwResult OnMapped(const char* path, Fn fn) {
  if (!path) return FW_PORT_FAIL;
  char16_t wpath[kPathUnits];
  fw_MapPath(wpath, path);
  if (!wpath[0] && path[0]) return FW_PORT_FAIL;
  return fn(reinterpret_cast<LPCWSTR>(wpath)) ? FW_PORT_OK : FW_PORT_FAIL;
}
}  // namespace

fwResult fw_DeleteFile(const char* path) {
  return OnMapped(path, [](LPCWSTR p) { return DeleteFileW(p) != 0; });
}

fwResult fw_CreateDirectory(const char* path) {
  return OnMapped(path, [](LPCWSTR p) { return CreateDirectoryW(p, nullptr) != 0; });
}

fwResult fw_CreateDirectoryPath(const char* path) {
  return OnMapped(path, [](LPCWSTR p) {
    // Each folder from the top down; those that exist are passed over.
    std::u16string folder(reinterpret_cast<const char16_t*>(p));
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
    if (folder.empty()) return false;
    // Each separator ends a part, and so does the end of the text: "./Temp/x" tries ".", "./Temp"
    // and "./Temp/x". Starting at 1 avoids an empty part for a leading separator.
    for (size_t i = 1; i <= folder.size(); ++i) {
      if (i < folder.size() && folder[i] != u'\\' && folder[i] != u'/') continue;
      std::u16string part = folder.substr(0, i);
      if (CreateDirectoryW(reinterpret_cast<LPCWSTR>(part.c_str()), nullptr)) continue;
      if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    // ERROR_ALREADY_EXISTS can also come from a plain file of that name, so the last part is
    // checked to be a directory.
    DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(folder.c_str()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  });
}

fwResult fw_RemoveDirectory(const char* path) {
  return OnMapped(path, [](LPCWSTR p) { return RemoveDirectoryW(p) != 0; });
}

fwResult fw_MoveFile(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath) return FW_PORT_FAIL;
  char16_t a[kPathUnits], b[kPathUnits];
  fw_MapPath(a, oldPath);
  fw_MapPath(b, newPath);
  if (!a[0] || !b[0]) return FW_PORT_FAIL;
  return MoveFileW(reinterpret_cast<LPCWSTR>(a), reinterpret_cast<LPCWSTR>(b)) ? FW_PORT_OK : FW_PORT_FAIL;
}

fwResult fw_ReplaceFile(const char* newPath, const char* path) {
  if (!newPath || !path) return FW_PORT_FAIL;
  char16_t a[kPathUnits], b[kPathUnits];
  fw_MapPath(a, newPath);
  fw_MapPath(b, path);
  if (!a[0] || !b[0]) return FW_PORT_FAIL;
  // The new content reaches the disk under its own name first, then takes
  // the old name in one step: an end at any moment leaves the old file or
  // the new one, never a part.
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(a), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  // OPEN_EXISTING never creates the file, so a missing newPath ends here with the old file
  // untouched.
  if (h == INVALID_HANDLE_VALUE) return FW_PORT_FAIL;
  const bool flushed = FlushFileBuffers(h) != 0;
  // Closed before the rename, and on a failed flush too: Windows refuses to rename a file held
  // open without delete sharing.
  CloseHandle(h);
  if (!flushed) return FW_PORT_FAIL;
  return MoveFileExW(reinterpret_cast<LPCWSTR>(a), reinterpret_cast<LPCWSTR>(b),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? FW_PORT_OK
             : FW_PORT_FAIL;
}

fwResult fw_FindFirst(const char* path, fwDirEntry* entry) {
  if (!path || !entry) return FW_PORT_FAIL;
  // The earlier listing is closed even if the new one then fails, so a listing cannot be nested
  // inside another.
  if (g_listing != INVALID_HANDLE_VALUE) {
    FindClose(g_listing);
    g_listing = INVALID_HANDLE_VALUE;
  }
  char16_t pattern[kPathUnits];
  fw_MapPath(pattern, path);
  size_t n = WLen(pattern);
  if (!Append(pattern, (n && pattern[n - 1] == u'/') ? u"*.*" : u"/*.*")) return FW_PORT_FAIL;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern), &data);
  if (h == INVALID_HANDLE_VALUE) return FW_PORT_FAIL;
  g_listing = h;
  FillEntry(data, entry);
  return FW_PORT_OK;
}

fwResult fw_FindNext(uintptr_t token, fwDirEntry* entry) {
  // The token is only checked for being nonzero; the position is kept in g_listing.
  if (!token || !entry) return FW_PORT_FAIL;
  std::memset(entry, 0, sizeof *entry);
  if (g_listing == INVALID_HANDLE_VALUE) return FW_PORT_FAIL;
  WIN32_FIND_DATAW data;
  // The end of the listing closes it, so further calls fail until fw_FindFirst starts another.
  if (!FindNextFileW(g_listing, &data)) {
    FindClose(g_listing);
    g_listing = INVALID_HANDLE_VALUE;
    return FW_PORT_FAIL;
  }
  FillEntry(data, entry);
  return FW_PORT_OK;
}

bool fw_GetDeviceFreeBytes(const char* path, uint64_t* bytes) {
  if (!bytes) return false;
  *bytes = 0;
  char16_t mapped[kPathUnits];
  fw_MapPath(mapped, path ? path : fw_GetProgramFolder());
  char host[4096];
  if (!mapped[0] || Corvane_MapDevicePathBuffer(mapped, host, sizeof host) <= 0) return false;
  // The path itself may not exist yet: the nearest folder above it that
  // does is on the same file system.
  std::string at(host);
  struct statvfs fs;
  // For "/a/b/c" this tries "/a/b/c", "/a/b" and "/a", then gives up instead of asking the root.
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; both are widened
  // first so that the product is formed in 64 bits.
  while (statvfs(at.c_str(), &fs) != 0) {
    const size_t slash = at.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    at.resize(slash);
  }
  *bytes = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
  return true;
}

fwResult fw_GetFreeSpace(uint32_t* bytes) {
  // A fixed answer, the largest that stays positive as a signed 32-bit number;
  // fw_GetDeviceFreeBytes is the call that asks the file system.
  if (bytes) *bytes = 0x7FFFFFFFu;
  return FW_PORT_OK;
}
