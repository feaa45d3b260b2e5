/*
 * Serves the two certificate folders as flat volumes of the store. A "wps:/" path is stripped,
 * matched against the folder table by its first component, and the rest is taken as one file name,
 * which becomes a platform path. Opening hands back a stream that wraps one platform file, used
 * either for reading or for writing; deleting and testing a file go straight to the file system,
 * and directory calls build a sorted list. A stream has to be closed through its volume, which
 * counts the open ones but leaves deleting the object to the caller.
 */
#include "storage/stCertVolume.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/port/fwFile.h"
#include "storage/stUtil.h"

namespace {

struct CertFolder {
  const char* name;    // the volume's name, the path's first component
  const char* folder;  // its platform folder, under the program folder
  const char* leaf;    // the folder's name in kSecurity
};
constexpr const char kSecurity[] = "/security";
constexpr CertFolder kFolders[] = {
    {"CertTrustedCA", "/security/certtrustedca/", "certtrustedca"},
    {"CertPublic", "/security/certpublic/", "certpublic"},
};
// Longest file name taken (the platform's paths hold 260 units).
constexpr size_t kMaxName = 200;

const CertFolder* FolderOf(const char* stripped) {
  if (!stripped) return nullptr;
  while (st_IsSeparator(*stripped)) ++stripped;
  for (const CertFolder& f : kFolders) {
    const size_t n = std::strlen(f.name);
    // The character after the name must end the component. "CertPublic2/x" agrees in the first 10
    // characters, but '2' follows, so it names no volume here.
    if (std::strncmp(stripped, f.name, n) == 0 && (stripped[n] == 0 || st_IsSeparator(stripped[n]))) return &f;
  }
  return nullptr;
}

// Port seek origins: 0 from the current position, 1 from the start, 2 from
// the end.
int PortOrigin(int32_t origin) {
  switch (origin) {
    case STG_SEEK_END:
      return 2;
    case STG_SEEK_SET:
      return 1;
    case STG_SEEK_CUR:
      return 0;
    default:
      return -1;
  }
}

// Whether the folder exists: its parent lists it as a folder.
bool FolderExists(const CertFolder& f) {
  IFileSystem* fs = st_FileSystem();
  fwDirEntry entry;
  if (!fs || !fw_Succeeded(fs->FindFirst(kSecurity, &entry))) return false;
  do {
    // Bit 2 of the kind marks a folder, so a plain file that happens to bear the leaf name does
    // not count.
    if ((entry.kind & 2) && std::strcmp(entry.name, f.leaf) == 0) return true;
  } while (fw_Succeeded(fs->FindNext(1, &entry)));
  return false;
}

}  // namespace

const char* st_CertVolumeFolder(const char* stripped) {
  const CertFolder* f = FolderOf(stripped);
  return f ? f->folder : nullptr;
}

// ---------------------------------------------------------------- stCertStream

stCertStream::~stCertStream() { Close(); }

fwResult stCertStream::Open(const char* path, uint32_t mode) {
  if (m_file || !path) return ST_FAIL;
  const char* how = nullptr;
  // The mode must match exactly: writing without STG_OPEN_CREATE is refused, because "wb" cuts an
  // existing file to nothing and no mode here keeps its contents.
  if (mode == STG_OPEN_READ) how = "rb";
  if (mode == (STG_OPEN_WRITE | STG_OPEN_CREATE)) how = "wb";
  if (!how) return ST_E_NOT_SUPPORTED;
  m_file = st_OpenFile(path, how);
  m_writing = mode != STG_OPEN_READ;
  return m_file ? ST_OK : ST_FAIL;
}

fwResult stCertStream::Read(void* buffer, int32_t size, int32_t* count) {
  if (count) *count = 0;
  // The count is zeroed before the checks, so a caller that ignores the result still sees no
  // bytes. A stream opened for writing cannot be read back.
  if (!m_file || !buffer || size < 0 || m_writing) return ST_FAIL;
  uint32_t got = 0;
  if (!fw_Succeeded(m_file->Read(buffer, uint32_t(size), &got))) return ST_FAIL;
  if (count) *count = int32_t(got);
  return ST_OK;
}

fwResult stCertStream::Write(const void* buffer, int32_t size, int32_t* count) {
  if (count) *count = 0;
  // A null buffer passes when size is 0. The platform write is then skipped, put stays 0 and
  // equals size, and the answer is ST_OK.
  if (!m_file || (!buffer && size) || size < 0 || !m_writing) return ST_FAIL;
  uint32_t put = 0;
  if (size && !fw_Succeeded(m_file->Write(buffer, uint32_t(size), &put))) return ST_FAIL;
  if (count) *count = int32_t(put);
  // A short write fails, though the count already tells how many bytes were taken.
  return put == uint32_t(size) ? ST_OK : ST_FAIL;
}

fwResult stCertStream::GetSize(int32_t* size) {
  if (!m_file || !size) return ST_FAIL;
  int32_t at = 0;
  int32_t end = -1;
  // The size is found by moving to the end, so the position is noted first and restored afterwards
  // with origin 1, from the start. A caller can ask for the size between two reads without losing
  // its place.
  if (!fw_Succeeded(m_file->Tell(&at)) || !fw_Succeeded(m_file->Seek(2, 0)) || !fw_Succeeded(m_file->Tell(&end)) ||
      !fw_Succeeded(m_file->Seek(1, at)) || end < 0)
    return ST_FAIL;
  *size = end;
  return ST_OK;
}

fwResult stCertStream::Seek(int32_t origin, int32_t offset) {
  const int port = PortOrigin(origin);
  if (!m_file || port < 0) return ST_FAIL;
  return fw_Succeeded(m_file->Seek(port, offset)) ? ST_OK : ST_FAIL;
}

fwResult stCertStream::Tell(int32_t* position) {
  if (!m_file || !position) return ST_FAIL;
  return fw_Succeeded(m_file->Tell(position)) ? ST_OK : ST_FAIL;
}

fwResult stCertStream::Close() {
  if (!m_file) return ST_FAIL;
  const bool closed = fw_Succeeded(m_file->Close());
  // The file is let go whether or not its close succeeded, so a second Close answers ST_FAIL and
  // the destructor's call does nothing after an explicit one.
  st_ReleaseFile(m_file);
  m_file = nullptr;
  // A write that did not reach the file on close is a failure.
  return closed ? ST_OK : ST_FAIL;
}

// ---------------------------------------------------------------- stCertVolume

stCertVolume::stCertVolume(const char* path) {
  const CertFolder* f = FolderOf(st_StripPath(path));
  if (!f) return;
  // The name is an engine-heap copy that the destructor frees, while m_folder points into the
  // constant table and must not be freed. For an unknown path both stay null.
  m_name = st_StrDup(f->name);
  m_folder = f->folder;
}

stCertVolume::~stCertVolume() { fw_Free(m_name); }

char* stCertVolume::FilePath(const char* path) const {
  if (!m_name) return nullptr;
  const char* stripped = st_StripPath(path);
  const CertFolder* f = FolderOf(stripped);
  // Comparing pointers is enough, since both come from the same entry of kFolders. A path of the
  // other certificate volume is refused here.
  if (!f || f->folder != m_folder) return nullptr;
  const char* name = stripped + std::strlen(f->name);
  if (!st_IsSeparator(*name)) return nullptr;
  ++name;
  const size_t n = std::strlen(name);
  // What is left must be one file name. For "CertPublic/a.cer" the name starts after 10 characters
  // and the separator, giving "/security/certpublic/a.cer"; an empty rest, "..", a further
  // separator or a ':' gives null, so neither a subfolder nor the parent can be named.
  if (n == 0 || n > kMaxName || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return nullptr;
  for (size_t i = 0; i < n; ++i)
    if (st_IsSeparator(name[i]) || name[i] == ':') return nullptr;
  return st_Format("%s%s", m_folder, name);
}

bool stCertVolume::IsDirectory(const char* path) const {
  const char* stripped = st_StripPath(path);
  const CertFolder* f = FolderOf(stripped);
  if (!f || f->folder != m_folder) return false;
  const char* rest = stripped + std::strlen(f->name);
  while (st_IsSeparator(*rest)) ++rest;
  return *rest == 0;
}

IStorageStream* stCertVolume::Open(const char* path, uint32_t mode) {
  char* file = FilePath(path);
  if (!file) return nullptr;
  if (mode & STG_OPEN_CREATE) {
    // The folders come with the device's layout; one missing is made.
    if (IFileSystem* fs = st_FileSystem()) {
      fs->CreateDirectory(kSecurity);
      // The folder is made by its name without the last '/', as "/security/certpublic". The
      // results are ignored, because the folders usually exist already; a real failure shows when
      // the file is opened.
      char* folder = st_StrNDup(m_folder, std::strlen(m_folder) - 1);
      if (folder) fs->CreateDirectory(folder);
      fw_Free(folder);
    }
  }
  auto* s = new (std::nothrow) stCertStream();
  if (s && !fw_Succeeded(s->Open(file, mode))) {
    delete s;
    s = nullptr;
  }
  fw_Free(file);
  // Counted after the stream has opened, so a failed Open leaves the count as it was. Close lowers
  // it even when closing reports a failure, since the platform file is released either way.
  if (s) ++m_openCount;
  return s;
}

fwResult stCertVolume::Close(IStorageStream* s) {
  if (!s) return ST_E_NO_STREAM;
  const fwResult r = s->Close();
  if (m_openCount > 0) --m_openCount;
  return r;
}

template <class Call>
fwResult stCertVolume::OnFile(const char* path, Call call) {
  char* file = FilePath(path);
  if (!file) return ST_E_BAD_PATH;
  IFileSystem* fs = st_FileSystem();
  // Every failure of the platform call, and a file system that cannot be had, comes out as
  // ST_E_NO_FILE.
  const bool ok = fs && fw_Succeeded(call(fs, file));
  fw_Free(file);
  return ok ? ST_OK : ST_E_NO_FILE;
}

fwResult stCertVolume::Delete(const char* path, int32_t) {
  return OnFile(path, [](IFileSystem* fs, const char* file) { return fs->DeleteFile(file); });
}

fwResult stCertVolume::Exists(const char* path) {
  return OnFile(path, [](IFileSystem* fs, const char* file) { return fs->FileExists(file); });
}

char* stCertVolume::List(int32_t* count) const {
  *count = 0;
  IFileSystem* fs = st_FileSystem();
  const CertFolder* f = FolderOf(m_name);
  if (!fs || !f) return nullptr;
  // The names, each an engine-heap copy, in a growing array.
  char** names = nullptr;
  int32_t n = 0;
  int32_t capacity = 0;
  bool failed = false;
  fwDirEntry entry;
  if (fw_Succeeded(fs->FindFirst(m_folder, &entry))) {
    do {
      // In a do-while loop continue goes to the condition, so a skipped entry still moves on to
      // the next one.
      if (entry.kind & 2) continue;  // folders
      if (!entry.name[0]) continue;
      if (n == capacity) {
        const int32_t grown = capacity ? capacity * 2 : 32;
        auto** more = static_cast<char**>(fw_Alloc(sizeof(char*) * size_t(grown)));
        if (!more) {
          failed = true;
          break;
        }
        if (n) std::memcpy(more, names, sizeof(char*) * size_t(n));
        fw_Free(names);
        names = more;
        capacity = grown;
      }
      // n is raised only after the slot is filled, so the clean-up at the end frees just the names
      // that exist, also after a failed allocation.
      if (!(names[n] = st_StrDup(entry.name))) {
        failed = true;
        break;
      }
      ++n;
    } while (fw_Succeeded(fs->FindNext(1, &entry)));
  } else if (!FolderExists(*f)) {
    // The port lists an empty folder and a missing one alike.
    return nullptr;
  }
  char* list = nullptr;
  if (!failed) {
    std::sort(names, names + n, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    // The extra byte is the empty name that ends the list. "a" and "bc" need 1 + 2 + 3 = 6 bytes;
    // an empty folder gives a list of one zero byte, not null, which lets callers tell it from a
    // failure.
    size_t total = 1;
    for (int32_t i = 0; i < n; ++i) total += std::strlen(names[i]) + 1;
    list = static_cast<char*>(fw_Alloc(total));
    if (list) {
      size_t at = 0;
      for (int32_t i = 0; i < n; ++i) {
        const size_t len = std::strlen(names[i]) + 1;
        std::memcpy(list + at, names[i], len);
        at += len;
      }
      list[at] = 0;
      *count = n;
    }
  }
  for (int32_t i = 0; i < n; ++i) fw_Free(names[i]);
  fw_Free(names);
  return list;
}

fwResult stCertVolume::GetEntryCount(const char* path, int32_t* count) {
  if (!count) return ST_FAIL;
  *count = 0;
  if (!IsDirectory(path)) return ST_E_BAD_PATH;
  int32_t n = 0;
  char* list = List(&n);
  // Counting builds the whole list and drops it, so the number agrees with the names PathControl
  // hands out by the same route.
  if (!list) return ST_FAIL;
  fw_Free(list);
  *count = n;
  return ST_OK;
}

fwResult stCertVolume::PathControl(const char* path, uintptr_t value) {
  // The value is the address of the caller's char*, and the caller owns the list written there.
  // The pointer is untouched on every failing path.
  auto** out = reinterpret_cast<char**>(value);
  if (!out) return ST_FAIL;
  if (!IsDirectory(path)) return ST_E_BAD_PATH;
  int32_t n = 0;
  char* list = List(&n);
  if (!list) return ST_FAIL;
  *out = list;
  return ST_OK;
}
