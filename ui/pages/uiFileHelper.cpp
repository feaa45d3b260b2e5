// The file helper over the middleware's file-system service and file object.
#include "ui/pages/uiFileHelper.h"

#include <cstring>

#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

namespace {

// Reaches files through middleware services created by class id, and adds whole-buffer transfers
// and a fixed byte order on top. An instance keeps one file object for its lifetime: Open comes
// first, WriteAll or ReadAll then work on File(), and the user closes it. Static operations such
// as DeleteFile and ListFiles instead create a file-system service for one call through
// WithFileSystem. CreateService hands its reference to the caller, who must release it and must
// ask for the interface that belongs to the id, as the cast is unchecked.
template <class T>
T* CreateService(fwClassId id) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, id) || !holder) return nullptr;
  return static_cast<T*>(holder.Detach());
}

// The callback must not keep the service pointer, which is released before this returns.
template <class Fn>
fwResult WithFileSystem(Fn fn) {
  IFileSystem* fs = CreateService<IFileSystem>(CLSID_FILE_SYSTEM);
  if (!fs) return UI_E_NO_FILE_SERVICE;
  fwResult r = fn(fs);
  fs->Release();
  return r;
}

}  // namespace

uiFileHelper::uiFileHelper()
    : m_fileSystem(CreateService<IFileSystem>(CLSID_FILE_SYSTEM)), m_file(CreateService<IFile>(CLSID_FILE)) {}

uiFileHelper::~uiFileHelper() {
  if (m_file) m_file->Release();
  if (m_fileSystem) m_fileSystem->Release();
}

fwResult uiFileHelper::Open(const char* path, const char* mode) {
  if (!path || !*path) return FW_FAIL;
  if (!m_file) return UI_E_NO_FILE_SERVICE;
  return m_file->Open(path, mode);
}

fwResult uiFileHelper::DeleteFile(const char* path) {
  return WithFileSystem([&](IFileSystem* fs) { return fs->DeleteFile(path); });
}

bool uiFileHelper::ListFiles(const char* folder, std::vector<std::string>* names) {
  if (!folder || !names) return false;
  names->clear();
  const fwResult r = WithFileSystem([&](IFileSystem* fs) {
    fwDirEntry entry;
    fwResult first = fs->FindFirst(folder, &entry);
    for (fwResult at = first; fw_Succeeded(at); at = fs->FindNext(1, &entry)) {
      entry.name[sizeof entry.name - 1] = 0;
      if (entry.name[0] && !(entry.kind & 2)) names->push_back(entry.name);
    }
    // Only the result of FindFirst is answered; a later failure of FindNext just ends the list.
    return first;
  });
  return fw_Succeeded(r);
}

fwResult uiFileHelper::FileExists(const char* path) {
  return WithFileSystem([&](IFileSystem* fs) { return fs->FileExists(path); });
}

fwResult uiFileHelper::MakeDirectory(const char* path) {
  return WithFileSystem([&](IFileSystem* fs) { return fs->CreateDirectory(path); });
}

fwResult uiFileHelper::Rename(const char* from, const char* to) {
  return WithFileSystem([&](IFileSystem* fs) { return fs->MoveFile(from, to); });
}

bool uiFileHelper::ReplaceFile(const char* from, const char* to) { return fw_Succeeded(fw_ReplaceFile(from, to)); }

// A file that cannot be opened and an empty one both give 0 with FW_PORT_OK, so
// uiGestureTable::Load tests the size as well as the result.
fwResult uiFileHelper::GetFileSize(const char* path, uint32_t* size) {
  if (size) *size = 0;
  IFile* file = CreateService<IFile>(CLSID_FILE);
  if (!file) return FW_PORT_FAIL;
  if (path && *path && !fw_Failed(file->Open(path, "r"))) {
    int32_t position = 0;
    if (!fw_Failed(file->Seek(2, 0)) && !fw_Failed(file->Tell(&position)) && size && position > 0) {
      *size = static_cast<uint32_t>(position);
    }
    file->Close();
  }
  file->Release();
  return FW_PORT_OK;
}

bool uiFileHelper::HostPath(const char* devicePath, std::string* out) {
  if (!devicePath || !out) return false;
  char16_t mapped[1024];
  fw_MapPath(mapped, devicePath);
  return mapped[0] && Corvane_MapDevicePath(mapped, *out);
}

bool uiFileHelper::FileUrlPath(const char* name, char* out, size_t size) {
  if (!out || size == 0) return false;
  // Emptied before the remaining checks so that their failures leave "". The name must therefore
  // not share this buffer.
  out[0] = 0;
  if (!name) return false;
  static constexpr char kPrefix[] = "file:///";
  const bool isUrl = fw_StrNICmp("file:", name, 5) == 0;
  const size_t prefix = isUrl ? 0 : sizeof kPrefix - 1;
  const size_t length = std::strlen(name);
  // "a.htm" needs 8 + 5 + 1 = 14 bytes: the prefix, the name and the closing zero.
  if (prefix + length + 1 > size) return false;
  std::memcpy(out, kPrefix, prefix);
  std::memcpy(out + prefix, name, length + 1);
  return true;
}

bool uiFileHelper::WriteAll(IFile* file, const void* bytes, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t done = 0;
  while (done < size) {
    uint32_t count = 0;
    // One call may take fewer bytes than asked, say 60 of 100, and the next continues with the
    // other 40. A count of 0 is a failure, since the loop would otherwise not end.
    if (!file || fw_Failed(file->Write(p + done, size - done, &count)) || count == 0) return false;
    done += count;
  }
  return true;
}

// On false the buffer may already hold part of the data. uiFaviconCache::LoadIndex uses that
// answer at the end of the file to stop reading records.
bool uiFileHelper::ReadAll(IFile* file, void* bytes, uint32_t size) {
  auto* p = static_cast<uint8_t*>(bytes);
  uint32_t done = 0;
  while (done < size) {
    uint32_t count = 0;
    if (!file || fw_Failed(file->Read(p + done, size - done, &count)) || count == 0) return false;
    done += count;
  }
  return true;
}

// 0x12345678 is stored as 78 56 34 12, whatever the byte order of the host.
void uiFileHelper::PutLe32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

uint32_t uiFileHelper::GetLe32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would run into the sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
