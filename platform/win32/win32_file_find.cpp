// Directory listings: FindFirstFileW / FindNextFileW / FindClose.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "platform/win32/win32_handle_table.h"
#include "platform/win32/win32_text.h"

namespace corvane::win32 {
namespace {

// Lists folders for the Win32 find calls. FindFirstFileW splits the pattern, collects the matching
// names once into the object below, sorts them and answers the first; FindNextFileW then walks on
// from the stored index. The names are thus a snapshot, so later additions do not show, while
// attributes, times and sizes are read when each entry is handed out. Entries that have vanished
// by then are skipped.
class FindObject : public KernelObject {
 public:
  FindObject() : KernelObject(ObjectKind::Find) {}
  // Keeps two threads on one handle from moving `next` together. FindFirstFileW needs no lock, as
  // it fills the object before the handle exists.
  std::mutex lock;
  std::string folder;
  std::vector<std::string> names;  // matching entries, in byte order
  size_t next = 0;
};

// Only A to Z change ('A' 65 becomes 97), so accented letters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// "*" any run, "?" one unit; ASCII letters compare without case.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  // Only the whole pattern "*.*" is special; "*.txt" still needs its dot.
  if (pattern == u"*.*") pattern = u"*";
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      // The star first takes nothing; its place and the name position are kept for a later retry.
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      // On a mismatch the last star takes one more unit and matching restarts behind it. "*ab" on
      // "aab" fails at the second "a", retries from there and succeeds. Earlier stars never need
      // another try.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// Counts steps of 100 ns since 1601: 1 second and 500 ns after 1970 gives 116444736010000005.
FILETIME ToFileTime(const struct timespec& ts) {
  // Seconds between 1601-01-01 and 1970-01-01.
  const int64_t ticks = (static_cast<int64_t>(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
  FILETIME ft;
  // Times before 1601 have no unsigned form and become 0.
  const uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

// Fills the record for one entry; false when the entry is gone or its name
// cannot be given (malformed or longer than the record holds).
bool Fill(const std::string& folder, const std::string& name, WIN32_FIND_DATAW& data) {
  std::u16string wide;
  // Strictly shorter than MAX_PATH, which leaves room for the terminator. Every failing check
  // comes before the record is written, so `data` is then unchanged.
  if (!Utf8ToUtf16(name, wide) || wide.size() >= MAX_PATH) return false;
  struct stat st;
  if (stat((folder + "/" + name).c_str(), &st) != 0) return false;
  std::memset(&data, 0, sizeof data);
  data.dwFileAttributes = AttributesFromMode(st.st_mode);
  // This is the time of the last status change; POSIX stat has no creation time.
  data.ftCreationTime = ToFileTime(st.st_ctim);
  data.ftLastAccessTime = ToFileTime(st.st_atim);
  data.ftLastWriteTime = ToFileTime(st.st_mtim);
  const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  std::copy(wide.begin(), wide.end(), data.cFileName);
  data.cFileName[wide.size()] = 0;
  return true;
}

// The index moves on before the entry is tried, so one that cannot be given is passed over for
// good.
bool FillNext(FindObject& find, WIN32_FIND_DATAW& data) {
  while (find.next < find.names.size()) {
    if (Fill(find.folder, find.names[find.next++], data)) return true;
  }
  return false;
}

}  // namespace
}  // namespace corvane::win32

using namespace corvane::win32;

extern "C" HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  std::string narrow;
  if (!data || !DevicePathToUtf8(pattern, narrow)) {
    SetLastError(pattern && data ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Wildcards count only after the last separator: "\Temp\*.txt" lists "\Temp" with "*.txt".
  const size_t cut = narrow.find_last_of("/\\");
  const std::string folderPart = cut == std::string::npos ? std::string() : narrow.substr(0, cut);
  const std::string last = cut == std::string::npos ? narrow : narrow.substr(cut + 1);
  auto find = std::make_shared<FindObject>();
  if (last.find_first_of("*?") == std::string::npos) {
    // No wildcard: the entry itself, under the name it has in its folder.
    std::string host;
    // A trailing separator, the dot names and the root have no entry name to report within the
    // device root.
    if (last.empty() || last == "." || last == ".." || !FoldDevicePath(narrow, host) ||
        host == Corvane_DeviceRoot()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    const size_t slash = host.rfind('/');
    find->folder = host.substr(0, slash);
    // Existence is not checked here: when the entry is missing, the stat in Fill fails and the
    // call ends with ERROR_FILE_NOT_FOUND.
    find->names.push_back(host.substr(slash + 1));
  } else {
    std::u16string widePattern;
    Utf8ToUtf16(last, widePattern);
    if (!FoldDevicePath(folderPart, find->folder)) {
      SetLastError(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
    DIR* dir = opendir(find->folder.c_str());
    if (!dir) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    while (struct dirent* entry = readdir(dir)) {
      // "." and ".." are not listed, as on Windows CE.
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      std::u16string wideName;
      Utf8ToUtf16(entry->d_name, wideName);
      if (Matches(widePattern, wideName)) find->names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // readdir promises no order. Sorting is by byte, so "B" comes before "a".
    std::sort(find->names.begin(), find->names.end());
  }
  // The first entry is filled before a handle is made, so an empty result leaves nothing to close.
  if (!FillNext(*find, *data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = InsertHandle(find);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  std::shared_ptr<FindObject> find = LookupHandleAs<FindObject>(handle, ObjectKind::Find);
  if (!find) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(find->lock);
  // Once the names are used up, each further call fails the same way and leaves `data` alone.
  if (!FillNext(*find, *data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL FindClose(HANDLE handle) {
  // Checks the kind first, so that a file handle passed here is not removed.
  if (!LookupHandleAs<FindObject>(handle, ObjectKind::Find)) return FALSE;
  if (!RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
