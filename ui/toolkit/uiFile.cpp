// The toolkit's file wrapper (see uiFile.h).
#include "ui/toolkit/uiFile.h"

#include <cstring>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSeek.h"

namespace {

constexpr uint32_t kWritingBits = UIFILE_WRITE | UIFILE_APPEND | UIFILE_CREATE | UIFILE_APPEND_READ;

template <class T>
T* NewObject(fwClassId id) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, id) || !holder) return nullptr;
  return static_cast<T*>(holder.Detach());
}

// Runs fn on a file-system service made for the call; 0 without one.
template <class Fn>
int WithFileSystem(Fn fn) {
  IFileSystem* fs = NewObject<IFileSystem>(CLSID_FILE_SYSTEM);
  if (!fs) return 0;
  const int r = fn(fs);
  fs->Release();
  return r;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Whether the parent folder's listing holds `folder` as a folder. The
// service's FileExists opens for reading, which a folder never is: a folder
// that exists is told from a failure this way.
bool IsListedFolder(IFileSystem* fs, const char* folder) {
  size_t end = std::strlen(folder);
  while (end > 0 && IsSeparator(folder[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(folder[start - 1])) --start;
  if (start == end) return false;
  char* parent = static_cast<char*>(fw_Alloc(start + 1));
  if (!parent) return false;
  std::memcpy(parent, folder, start);
  parent[start] = 0;
  const char* name = folder + start;
  const size_t length = end - start;
  bool found = false;
  fwDirEntry entry;
  for (fwResult r = fs->FindFirst(parent, &entry); fw_Succeeded(r) && !found; r = fs->FindNext(1, &entry)) {
    found = (entry.kind & 2) && std::strlen(entry.name) == length && fw_StrNICmp(entry.name, name, int(length)) == 0;
  }
  // Ends the listing when the loop stopped early.
  if (found) {
    while (fw_Succeeded(fs->FindNext(1, &entry))) {
    }
  }
  fw_Free(parent);
  return found;
}

// Tests one folder path and makes it when it is missing; false when the
// folder is not there afterwards.
bool EnsureFolder(IFileSystem* fs, const char* folder) {
  if (fw_Succeeded(fs->FileExists(folder))) return true;
  if (fw_Succeeded(fs->CreateDirectory(folder))) return true;
  return IsListedFolder(fs, folder);
}

}  // namespace

uiFile::~uiFile() { Close(); }

void uiFile::ModeText(uint32_t mode, char* out) {
  const char* text = "";
  if (mode & UIFILE_APPEND_READ) text = "a+";
  else if (mode & UIFILE_CREATE) text = "w+";
  else if (mode & UIFILE_UPDATE) text = "r+";
  else if (mode & UIFILE_APPEND) text = "a";
  else if (mode & UIFILE_WRITE) text = "w";
  else if (mode & UIFILE_READ) text = "r";
  std::strcpy(out, text);
  if (mode & UIFILE_BINARY) std::strcat(out, "b");
}

int uiFile::Open(const char* path, uint32_t mode) {
  Close();
  if (!path) return 0;
  IFile* file = NewObject<IFile>(CLSID_FILE);
  if (!file) return 0;
  m_path = path;
  if (mode & kWritingBits) {
    // The folder part: up to and including the last separator (one at the
    // very start does not count).
    const int32_t length = int32_t(std::strlen(path));
    int32_t cut = -1;
    for (int32_t i = length - 1; i >= 1; --i) {
      if (IsSeparator(path[i])) {
        cut = i;
        break;
      }
    }
    if (cut >= 1) {
      char* folder = static_cast<char*>(fw_Alloc(size_t(cut) + 2));
      if (folder) {
        std::memcpy(folder, path, size_t(cut) + 1);
        folder[cut + 1] = 0;
        CreateDirectories(folder);
        fw_Free(folder);
      }
    }
  }
  char text[4];
  ModeText(mode, text);
  if (fw_Failed(file->Open(path, text))) {
    file->Release();
    return 0;
  }
  m_file = file;
  return 1;
}

void uiFile::Close() {
  if (IFile* file = m_file) {
    m_file = nullptr;
    file->Release();
  }
}

int32_t uiFile::Read(void* buffer, uint32_t count) {
  if (!m_file) return 0;
  uint32_t read = 0;
  if (fw_Failed(m_file->Read(buffer, count, &read))) return -1;
  return int32_t(read);
}

int32_t uiFile::GetSize() {
  if (!m_file) return 0;
  int32_t size = 0;
  if (fw_Failed(m_file->Seek(MW_SEEK_END, 0)) || fw_Failed(m_file->Tell(&size)) ||
      fw_Failed(m_file->Seek(MW_SEEK_START, 0))) {
    return 0;
  }
  return size;
}

int uiFile::DeleteFile(const char* path) {
  if (!path) return 0;
  return WithFileSystem([&](IFileSystem* fs) { return fw_Succeeded(fs->DeleteFile(path)) ? 1 : 0; });
}

int uiFile::Exists(const char* path) {
  if (!path) return 0;
  return WithFileSystem([&](IFileSystem* fs) { return fw_Succeeded(fs->FileExists(path)) ? 1 : 0; });
}

int uiFile::CreateDirectories(const char* path) {
  if (!path || !*path) return 0;
  return WithFileSystem([&](IFileSystem* fs) {
    const size_t length = std::strlen(path);
    char* prefix = static_cast<char*>(fw_Alloc(length + 1));
    if (!prefix) return 0;
    int result = 1;
    for (size_t i = 0; i < length; ++i) {
      prefix[i] = path[i];
      if (!IsSeparator(path[i])) continue;
      prefix[i + 1] = 0;
      if (!EnsureFolder(fs, prefix)) result = 0;
    }
    if (!EnsureFolder(fs, path)) result = 0;
    fw_Free(prefix);
    return result;
  });
}
