// Streams, file handles and folder operations on folded device paths.
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "platform/win32/win32_handle_table.h"
#include "platform/win32/win32_text.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace corvane::win32 {
namespace {

// Serves file calls in the Win32 style on top of POSIX descriptors. Each call that takes a device
// path first folds it to a host path, runs the matching system call on that, and turns a failing
// errno into a last-error code. CreateFileW wraps its descriptor in the object below and puts it
// in the handle table; the calls taking a handle look the object up again and work on its
// descriptor, so the file position is shared by all users of one handle. Streams bypass the table
// and answer a plain FILE.
class FileObject : public KernelObject {
 public:
  // Takes over the descriptor: from here on the destructor closes it, and nobody else may.
  explicit FileObject(int fd) : KernelObject(ObjectKind::File), fd(fd) {}
  ~FileObject() override { ::close(fd); }
  const int fd;
};

// Fills `host` for use only when the answer is true. A null path gives ERROR_INVALID_PARAMETER,
// while a path that cannot be decoded or folded gives ERROR_INVALID_NAME.
bool Fold(LPCWSTR path, std::string& host, std::string* last = nullptr, bool mayCreate = false) {
  std::string narrow;
  if (!DevicePathToUtf8(path, narrow) || !FoldDevicePath(narrow, host, last, mayCreate)) {
    SetLastError(path ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// "/root/a/b" gives "/root/a"; "/a" and a text without a slash both give "/", so the answer is
// never empty.
std::string ParentOf(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : host.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts as one; a failing stat counts as no
// folder.
bool IsDirectory(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Win32 tells a missing file (its folder exists) from a missing folder.
DWORD MissingError(const std::string& host) {
  return IsDirectory(ParentOf(host)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Takes the error as a value because the ENOENT branch calls stat, which can overwrite errno.
// `host` must be the path the failed call was about, since its parent decides which code is set.
void SetErrnoError(int err, const std::string& host) {
  if (err == ENOENT) {
    SetLastError(MissingError(host));
  } else if (err == EISDIR) {
    // A writable open of a folder ends here, with the same code that the read-only opens set by
    // hand after their fstat.
    SetLastError(ERROR_ACCESS_DENIED);
  } else if (err == ENOTDIR) {
    // Some component before the last is a file, so the path leads nowhere.
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else {
    SetLastError(ErrnoToWin32(err));
  }
}

// The shared pointer keeps the object, and so its descriptor, open until the caller lets go, even
// when the handle is removed from the table in the middle of a call.
std::shared_ptr<FileObject> LookupFile(HANDLE handle) {
  return LookupHandleAs<FileObject>(handle, ObjectKind::File);
}

// On a handle opened without the needed access, the system says EBADF.
void SetIoError(int err) { SetLastError(err == EBADF ? ERROR_ACCESS_DENIED : ErrnoToWin32(err)); }

}  // namespace

// Only the owner's write bit decides read-only, and NORMAL is given only when nothing else
// applies: a file of mode 0644 gives 0x80, a file of mode 0444 gives 0x01, a folder of mode 0555
// gives 0x11.
DWORD AttributesFromMode(unsigned mode) {
  DWORD attributes = 0;
  if (S_ISDIR(mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace corvane::win32

using namespace corvane::win32;

namespace {

// Opens a stream with a mode whose units are read one by one; `utf8Path`
// gives the UTF-8 device path (kept in the string it is handed when it needs
// one), or null for a malformed path. The mode is checked first.
template <class Unit, class PathFn>
FILE* OpenStream(const Unit* mode, PathFn utf8Path) {
  // Mode: r, w or a, then any of "+", "b", "t" ("t" means nothing here).
  std::string cmode;
  int flags = O_CLOEXEC;
  bool plus = false;
  // Goes through the unsigned type first, so that a negative char such as 0xE9 becomes 0xE9 and
  // not a sign-extended 0xFFFFFFE9.
  const auto unit = [](Unit u) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u)); };
  // Units from 0x80 up become 0 and are refused; cutting them to a char would let 0x0172 pass as
  // 'r' (0x72). An empty mode also gives 0, so the loop below never starts beyond the terminator.
  char kind = static_cast<char>(unit(mode[0]) < 0x80 ? unit(mode[0]) : 0);
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (const Unit* p = mode + 1; *p; ++p) {
    if (unit(*p) == '+') {
      plus = true;
    } else if (unit(*p) != 'b' && unit(*p) != 't') {
      errno = EINVAL;
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  // The mode for fopen is rebuilt from the checked parts alone: "rb+" becomes "r+e" and "wt"
  // becomes "we".
  cmode.push_back(kind);
  if (plus) cmode.push_back('+');
  // fopen works out its own flags from `cmode`; the access bits set here serve the folder test
  // after the open, so the two must stay in step.
  switch (kind) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    default: flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
  }
  // `narrow` must live as long as `path`, which may point into it.
  std::string narrow, host;
  const char* path = utf8Path(narrow);
  // Modes w and a may create the file, and the folding is told so.
  if (!path || !FoldDevicePath(path, host, nullptr, kind != 'r')) {
    SetLastError(ERROR_INVALID_NAME);
    errno = EINVAL;
    return nullptr;
  }
  // The stream opens the file itself with the flags above ("e": close on
  // exec), which spares asking a descriptor for its flags again.
  cmode.push_back('e');
  FILE* file = std::fopen(host.c_str(), cmode.c_str());
  if (!file) {
    // Saved because choosing the last error may call stat; errno is put back afterwards, as stdio
    // callers read that one.
    int err = errno;
    SetErrnoError(err, host);
    errno = err;
    return nullptr;
  }
  // Only a read-only open succeeds on a folder (a writable one says EISDIR).
  struct stat st;
  if ((flags & O_ACCMODE) == O_RDONLY && (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode))) {
    // Closed before errno is set, since fclose may change it.
    std::fclose(file);
    SetLastError(ERROR_ACCESS_DENIED);
    errno = EACCES;
    return nullptr;
  }
  return file;
}

}  // namespace

extern "C" FILE* _wfopen(const char16_t* path, const char16_t* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenStream(mode, [path](std::string& narrow) {
    return DevicePathToUtf8(path, narrow) ? narrow.c_str() : nullptr;
  });
}

extern "C" FILE* Corvane_OpenStreamA(const char* devicePathUtf8, const char* mode) {
  if (!devicePathUtf8 || !mode) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenStream(mode, [devicePathUtf8](std::string&) -> const char* {
    // Plain ASCII needs no decoding to be known well formed.
    const char* p = devicePathUtf8;
    while (static_cast<unsigned char>(*p) - 1u < 0x7Fu) ++p;
    // The scan stops at the terminator or at the first byte from 0x80 up: 0 - 1u wraps to a huge
    // value and 0x80 - 1 is 0x7F, so both fail the test. Only in the second case is the whole path
    // decoded, and an answer of 0 or less means malformed UTF-8.
    if (*p && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, devicePathUtf8, -1, nullptr, 0) <= 0) {
      return nullptr;
    }
    return devicePathUtf8;
  });
}

// The unnamed parameters (sharing, security, flags, template) have no effect. The last error is
// set on success too, so callers can tell an opened file from a created one.
extern "C" HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                              HANDLE) {
  std::string host;
  const bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  if (!Fold(path, host, nullptr, mayCreate)) return INVALID_HANDLE_VALUE;
  int flags = O_CLOEXEC;
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  // Access with neither generic bit opens read-only, so the folder test further down covers it as
  // well.
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  bool create = false, exclusive = false, truncate = false;
  switch (disposition) {
    case CREATE_NEW: create = exclusive = true; break;
    case CREATE_ALWAYS: create = truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: create = true; break;
    case TRUNCATE_EXISTING:
      // Emptying a file needs write access; without it the call fails before the file is touched.
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncate = true;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (truncate) flags |= O_TRUNC;
  int fd = -1;
  bool existed = false;
  if (exclusive) {
    // O_EXCL makes the test for an existing file and its creation one step, so two callers cannot
    // both create it.
    fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
  } else if (create) {
    // Open first, create when missing: this tells whether the file was there,
    // which the call reports with ERROR_ALREADY_EXISTS.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      // With CREATE_ALWAYS the flags hold O_TRUNC, so an existing file is emptied by this open.
      fd = ::open(host.c_str(), flags);
      if (fd >= 0) {
        existed = true;
        break;
      }
      if (errno != ENOENT) break;
      // EEXIST means someone created the file since the open above, so the loop tries to open it
      // again. A dangling symbolic link answers ENOENT there and EEXIST here each time, which is
      // why the attempts are bounded.
      fd = ::open(host.c_str(), (flags & ~O_TRUNC) | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
  } else {
    fd = ::open(host.c_str(), flags);
  }
  if (fd < 0) {
    SetErrnoError(errno, host);
    return INVALID_HANDLE_VALUE;
  }
  // Only a read-only open succeeds on a folder (a writable one says EISDIR).
  struct stat st;
  if ((flags & O_ACCMODE) == O_RDONLY && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The object owns the descriptor from here; the folder test above still had to close it by hand.
  HANDLE handle = InsertHandle(std::make_shared<FileObject>(fd));
  // Set after the handle is inserted, so that nothing done there replaces it. ERROR_ALREADY_EXISTS
  // comes with a valid handle.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  // Cleared before any check, so a refused call reports zero bytes.
  if (read) *read = 0;
  std::shared_ptr<FileObject> file = LookupFile(handle);
  if (!file) return FALSE;
  if (overlapped || (!buffer && toRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t done = 0;
  // read may deliver less than asked, so it is repeated until the request is filled or the file
  // ends. A request of 0 bytes succeeds without reading.
  while (done < toRead) {
    ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetIoError(errno);
      // Bytes that arrived before the error are still counted, as the file position has moved past
      // them.
      if (read) *read = static_cast<DWORD>(done);
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with what was read
    done += static_cast<size_t>(n);
  }
  if (read) *read = static_cast<DWORD>(done);
  return TRUE;
}

extern "C" BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  std::shared_ptr<FileObject> file = LookupFile(handle);
  if (!file) return FALSE;
  if (overlapped || (!buffer && toWrite > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t done = 0;
  // Repeats after a short write: 100 bytes of which 60 were taken continue at offset 60. On an
  // error the count tells how much was written.
  while (done < toWrite) {
    ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetIoError(errno);
      if (written) *written = static_cast<DWORD>(done);
      return FALSE;
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = static_cast<DWORD>(done);
  return TRUE;
}

extern "C" DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  std::shared_ptr<FileObject> file = LookupFile(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Both halves go through uint32_t, or a negative low half would spread its sign over the high
  // one. High -1 with low -10 gives 0xFFFFFFFFFFFFFFF6, which is -10; without a high half
  // `distance` keeps its own sign.
  int64_t move = distanceHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : distance;
  int64_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = lseek(file->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetIoError(errno);
    return INVALID_SET_FILE_POINTER;
  }
  // `base` is not negative here, so adding a negative move cannot overflow; the upper limit is
  // tested by subtraction because the sum itself could.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = base + move;
  if (!distanceHigh && target > 0xFFFFFFFELL) {
    // Without the high word the answer could not tell the position.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // All checks come before this seek, so a refused move leaves the position alone. Seeking past
  // the end is allowed and does not grow the file by itself.
  if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetIoError(errno);
    return INVALID_SET_FILE_POINTER;
  }
  // A position of 0x100000005 gives 1 here and 5 as the answer.
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(ERROR_SUCCESS);  // tells a position of 0xFFFFFFFF from a failure
  return static_cast<DWORD>(target);
}

extern "C" DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  std::shared_ptr<FileObject> file = LookupFile(handle);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(file->fd, &st) != 0) {
    SetIoError(errno);
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE; the cleared error tells them
  // apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

extern "C" BOOL SetEndOfFile(HANDLE handle) {
  std::shared_ptr<FileObject> file = LookupFile(handle);
  if (!file) return FALSE;
  // The current position becomes the size: at 10, a file of 4 bytes grows to 10 with zeros, and
  // one of 50 is cut.
  off_t position = lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd, position) != 0) {
    // ftruncate may answer EINVAL for a descriptor not open for writing; as EBADF it becomes
    // ERROR_ACCESS_DENIED.
    SetIoError(errno == EINVAL ? EBADF : errno);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL FlushFileBuffers(HANDLE handle) {
  std::shared_ptr<FileObject> file = LookupFile(handle);
  if (!file) return FALSE;
  // EINVAL means the descriptor's kind cannot be synced, which counts as success.
  if (fsync(file->fd) != 0 && errno != EINVAL) {
    SetIoError(errno);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!Fold(path, host)) return FALSE;
  if (mkdir(host.c_str(), 0777) != 0) {
    int err = errno;
    // The folder itself is expected to be missing, so ENOENT can only concern its parent.
    SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(err));
    if (err == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string host;
  if (!Fold(path, host)) return FALSE;
  // Paths such as "\" fold to the root itself, which must stay.
  if (host == Corvane_DeviceRoot()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (rmdir(host.c_str()) != 0) {
    int err = errno;
    if (err == ENOTDIR) {
      SetLastError(ERROR_DIRECTORY);
    } else if (err == EEXIST || err == ENOTEMPTY) {
      // POSIX lets rmdir report a filled folder by either code.
      SetLastError(ERROR_DIR_NOT_EMPTY);
    } else {
      SetErrnoError(err, host);
    }
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL DeleteFileW(LPCWSTR path) {
  std::string host;
  if (!Fold(path, host)) return FALSE;
  struct stat st;
  // lstat does not follow links, so a link to a folder is not taken for a folder and unlink
  // removes the link.
  if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    SetErrnoError(errno, host);
    return FALSE;
  }
  return TRUE;
}

namespace {

// Renames a file; with replace, over an existing file in one step (rename(2)
// is atomic, so a reader sees the old file or the new one, never neither).
BOOL MoveOne(LPCWSTR existing, LPCWSTR target, bool replace, bool writeThrough) {
  std::string from, to, toLast;
  if (!Fold(existing, from) || !Fold(target, to, &toLast)) return FALSE;
  struct stat st;
  // The source is checked first, so that a missing one is reported against its own folder and not
  // the target's.
  if (lstat(from.c_str(), &st) != 0) {
    SetErrnoError(errno, from);
    return FALSE;
  }
  if (from == Corvane_DeviceRoot() || to == Corvane_DeviceRoot()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (from == to) {
    // The new name differs from the old one only in case, or not at all: a
    // rename to the spelling asked for.
    to = ParentOf(from) + "/" + toLast;
    if (to == from) return TRUE;
    if (::rename(from.c_str(), to.c_str()) != 0) {
      SetErrnoError(errno, to);
      return FALSE;
    }
    return TRUE;
  }
  int err = 0;
  if (replace) {
    struct stat old;
    // rename would let a folder replace an empty folder; this refuses every folder as a target.
    if (lstat(to.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
      SetErrnoError(errno, to);
      return FALSE;
    }
  } else if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // A file system without no-replace renames: check, then rename.
      if (lstat(to.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      err = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (err == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // Zero here means that the plain rename of the fallback went through.
    if (err) {
      SetErrnoError(err, to);
      return FALSE;
    }
  }
  if (writeThrough) {
    // The new name is on the disk before the call returns.
    int dir = ::open(ParentOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return TRUE;
}

}  // namespace

// An existing target fails the call, unless it is the source itself under another spelling.
extern "C" BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) { return MoveOne(existing, target, false, false); }

extern "C" BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  // Any other flag is refused before a path is looked at, so nothing is silently ignored.
  if (flags & ~DWORD(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return MoveOne(existing, target, (flags & MOVEFILE_REPLACE_EXISTING) != 0, (flags & MOVEFILE_WRITE_THROUGH) != 0);
}

extern "C" DWORD GetFileAttributesW(LPCWSTR path) {
  std::string host;
  if (!Fold(path, host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  // Follows links: a link is described by its target, and a dangling one is reported as missing.
  if (stat(host.c_str(), &st) != 0) {
    SetErrnoError(errno, host);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesFromMode(st.st_mode);
}
