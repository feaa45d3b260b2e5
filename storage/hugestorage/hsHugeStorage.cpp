/*
 * Gives byte access to single files in the program folder through opaque handles. Open reads the
 * transfer kind from the path, has hs_ResolveName turn the rest into a checked file path, and
 * allocates the handle that the other calls cast back. A download keeps its position and size in
 * the handle and opens its file at the first read or write that needs it, while an upload opens
 * its file at once and relies on that file's own position. Close must end each opened handle,
 * since it releases the file, the path and the handle. The component class registers the plug-in
 * and creates its instances.
 */
#include "storage/hugestorage/hsHugeStorage.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/fwIniFile.h"
#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "storage/stUtil.h"

namespace {

// These are the origins the file object takes; callers pass STG_SEEK_ values, which Seek
// translates.
constexpr int kFileSeekCur = 0;
constexpr int kFileSeekSet = 1;
constexpr int kFileSeekEnd = 2;

// A handle is the plain address of its record, so the callers can detect only a null one, not one
// that was already closed.
HugeStorageHandle* AsHandle(uintptr_t h) { return reinterpret_cast<HugeStorageHandle*>(h); }

// Opens the download's platform file when it is not open yet: for writing
// it is created when missing; for reading a missing file stays closed.
bool OpenDownload(HugeStorageHandle* h, bool forWrite) {
  if (h->file) return true;
  // The file is opened once and then reused, so even a read asks for "r+b": a later write through
  // the same handle needs it.
  h->file = st_OpenFile(h->path, "r+b", forWrite ? "w+b" : nullptr);
  return h->file != nullptr;
}

// A failed close is reported through result if one is given, but the file object is released and
// the pointer cleared either way.
void CloseFile(HugeStorageHandle* h, fwResult* result) {
  if (!h->file) return;
  if (!fw_Succeeded(h->file->Close()) && result) *result = HS_FAIL;
  st_ReleaseFile(h->file);
  h->file = nullptr;
}

class hsHugeStorage final : public fwComponent {
 public:
  hsHugeStorage() : fwComponent("hugestorage") {}

  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    if (out) *out = nullptr;
    if (localId != 0) return HS_FAIL;
    auto* store = new (std::nothrow) HugeStoragePlugIn();
    if (out) *out = store;
    return FW_PORT_OK;
  }

  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    uint32_t block = 0;
    if (!fw_Succeeded(fw_RegisterInformalComponent(registry, HS_INFORMAL_NAME, moduleName, &block))) {
      // Registered before: take the block it received then.
      char value[32] = {};
      IIniFile* ini = registry ? registry->As<IIniFile>() : nullptr;
      // Passing one byte less than the zeroed buffer keeps a terminator in place for fw_ParseHex.
      if (ini && fw_Succeeded(ini->GetString("INFORMAL-COMPONENT", HS_INFORMAL_NAME, value, sizeof value - 1))) {
        block = fw_ParseHex(value);
      }
    }
    // Block 0 means that neither registration nor lookup gave a number, so no class is registered.
    if (block) fw_RegisterClass(registry, HS_CLASS_NAME, block);
    return FW_PORT_OK;
  }

  fwResult UnregisterClasses(fwRef*) override { return FW_PORT_OK; }
};

}  // namespace

// Builds the full path of a plain file name, or answers null. The caller owns the result and frees
// it with fw_Free.
char* hs_ResolveName(const char* name, uint32_t maxLength) {
  if (!name || !*name) return nullptr;
  size_t n = std::strlen(name);
  if (n > maxLength) return nullptr;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return nullptr;
  for (const char* p = name; *p; ++p) {
    // The unsigned cast keeps bytes from 0x80 up out of the control character test, so non-ASCII
    // names pass.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ':' || c < 0x20) return nullptr;
  }
  const char* folder = fw_GetProgramFolder();
  if (!folder || !*folder) return nullptr;
  char* path = st_Format("%s\\%s", folder, name);
  if (!path) return nullptr;
  // The file must land directly in the folder.
  std::string hostFolder, hostFile;
  // Both paths are compared as mapped host paths. With folder "/a/b", "/a/b/x" passes, "/a/bc/x"
  // fails for lack of a slash after the folder, and "/a/b/c/x" fails on its second slash.
  bool inside = Corvane_MapDevicePath(folder, hostFolder) && Corvane_MapDevicePath(path, hostFile) &&
                hostFile.size() > hostFolder.size() + 1 && hostFile.compare(0, hostFolder.size(), hostFolder) == 0 &&
                hostFile[hostFolder.size()] == '/' && hostFile.find('/', hostFolder.size() + 1) == std::string::npos;
  if (!inside) {
    fw_Free(path);
    return nullptr;
  }
  return path;
}

fwResult HugeStoragePlugIn::Open(uintptr_t* handle, const char* path, uint32_t mode) {
  (void)mode;
  if (handle) *handle = 0;
  // The length check keeps rest within the string; a path of just the prefix leaves it empty and
  // matches no kind.
  if (!handle || !path || std::strlen(path) < kHsPrefixLength) return HS_FAIL;
  const char* rest = path + kHsPrefixLength;
  uint32_t kind = HS_KIND_NONE;
  const char* name = nullptr;
  if (std::strncmp(rest, "Download/", 9) == 0) {
    kind = HS_KIND_DOWNLOAD;
    name = rest + 9;
  } else if (std::strncmp(rest, "Upload/", 7) == 0) {
    kind = HS_KIND_UPLOAD;
    name = rest + 7;
  }
  if (kind == HS_KIND_NONE) return HS_FAIL;
  // Longer names do not fit the 1024-byte name buffer: refused, not cut.
  char* file = hs_ResolveName(name, kind == HS_KIND_DOWNLOAD ? 1014u : 1016u);
  if (!file) return HS_FAIL;
  // Zeroed memory starts the handle at position 0 with no file open, the state OpenDownload relies
  // on.
  auto* h = static_cast<HugeStorageHandle*>(fw_AllocZero(sizeof(HugeStorageHandle)));
  if (!h) {
    fw_Free(file);
    return HS_FAIL;
  }
  h->kind = kind;
  // From here the handle refers to the path, and Close frees it.
  h->path = file;
  if (kind == HS_KIND_DOWNLOAD) {
    // A missing download is no error: it opens with size 0, and the first write creates the file.
    int32_t size = st_PlatformFileSize(file);
    h->size = size > 0 ? size : 0;
  } else {
    IFile* f = st_NewFile();
    // An upload is read from its file, which is never changed here.
    if (!f || !fw_Succeeded(f->Open(file, "rb"))) {
      st_ReleaseFile(f);
      fw_Free(file);
      fw_Free(h);
      return HS_FAIL;
    }
    h->file = f;
  }
  *handle = reinterpret_cast<uintptr_t>(h);
  return HS_OK;
}

fwResult HugeStoragePlugIn::Read(uintptr_t handle, void* buffer, int32_t size, int32_t* count) {
  HugeStorageHandle* h = AsHandle(handle);
  if (count) *count = 0;
  if (!h || !count || (h->kind != HS_KIND_DOWNLOAD && h->kind != HS_KIND_UPLOAD)) return HS_FAIL;
  if (!buffer || size < 0) return HS_FAIL;
  if (size == 0) return HS_OK;
  if (h->kind == HS_KIND_DOWNLOAD) {
    // The end of a download is a success with a count of 0, not a failure.
    if (h->position >= h->size) return HS_OK;
    if (!OpenDownload(h, false)) return HS_OK;
    // Seek changes only h->position for downloads, so the file is placed anew before each
    // transfer.
    if (!fw_Succeeded(h->file->Seek(kFileSeekSet, h->position))) return HS_FAIL;
    // The read is cut at the known size: at position 200 of 250, a request for 100 bytes reads 50.
    int32_t want = size < h->size - h->position ? size : h->size - h->position;
    uint32_t got = 0;
    if (!fw_Succeeded(h->file->Read(buffer, uint32_t(want), &got))) return HS_FAIL;
    *count = int32_t(got);
    h->position += int32_t(got);
    return HS_OK;
  }
  // An upload's position lives in the file object, so reading simply continues from there.
  uint32_t got = 0;
  if (fw_Succeeded(h->file->Read(buffer, uint32_t(size), &got))) *count = int32_t(got);
  return HS_OK;
}

fwResult HugeStoragePlugIn::Write(uintptr_t handle, const void* buffer, int32_t size, int32_t* count) {
  HugeStorageHandle* h = AsHandle(handle);
  if (count) *count = 0;
  if (!h || !count || (h->kind != HS_KIND_DOWNLOAD && h->kind != HS_KIND_UPLOAD)) return HS_FAIL;
  if (!buffer || size < 0) return HS_FAIL;
  if (h->kind == HS_KIND_UPLOAD) return HS_FAIL;  // uploads are only read
  if (size == 0) return HS_OK;
  // The sum is made in 64 bits because positions are int32_t: at 2147483640, 7 more bytes fit and
  // 8 are refused.
  if (int64_t(h->position) + size > INT32_MAX) return HS_FAIL;
  if (!OpenDownload(h, true)) return HS_FAIL;
  if (!fw_Succeeded(h->file->Seek(kFileSeekSet, h->position))) return HS_FAIL;
  uint32_t put = 0;
  fwResult r = h->file->Write(buffer, uint32_t(size), &put);
  // A failed write counts as nothing written, so position and size stay as they were.
  if (!fw_Succeeded(r)) put = 0;
  *count = int32_t(put);
  h->position += int32_t(put);
  // Only a write past the end enlarges the download: 20 bytes at position 90 of 100 make it 110,
  // while 5 bytes leave it at 100.
  if (h->position > h->size) h->size = h->position;
  // A short write fails too, though the position has moved on by the bytes that were written.
  return fw_Succeeded(r) && int32_t(put) == size ? HS_OK : HS_FAIL;
}

fwResult HugeStoragePlugIn::GetSize(uintptr_t handle, int32_t* size) {
  HugeStorageHandle* h = AsHandle(handle);
  if (!h || !size) return HS_FAIL;
  if (h->kind == HS_KIND_DOWNLOAD) {
    // An empty or missing download answers failure and leaves *size untouched.
    if (h->size <= 0) return HS_FAIL;
    *size = h->size;
    return HS_OK;
  }
  if (h->kind != HS_KIND_UPLOAD) return HS_FAIL;
  // The upload is measured by moving to its end; the saved position is then restored so that the
  // next Read continues where it was.
  int32_t saved = 0, end = 0;
  h->file->Tell(&saved);
  h->file->Seek(kFileSeekEnd, 0);
  h->file->Tell(&end);
  h->file->Seek(kFileSeekSet, saved);
  *size = end;
  return HS_OK;
}

fwResult HugeStoragePlugIn::Seek(uintptr_t handle, int32_t origin, int32_t offset) {
  HugeStorageHandle* h = AsHandle(handle);
  if (!h) return HS_FAIL;
  if (h->kind == HS_KIND_DOWNLOAD) {
    // The sum is made in 64 bits and then held between 0 and the size. With size 100, STG_SEEK_END
    // and -30 give 70, while +10 gives 100. An unknown origin leaves the position alone.
    int64_t pos = h->position;
    if (origin == STG_SEEK_END) pos = int64_t(h->size) + offset;
    else if (origin == STG_SEEK_SET) pos = offset;
    else if (origin == STG_SEEK_CUR) pos += offset;
    if (pos < 0) pos = 0;
    if (pos > h->size) pos = h->size;
    h->position = int32_t(pos);
    return HS_OK;
  }
  if (h->kind != HS_KIND_UPLOAD) return HS_FAIL;
  if (origin == STG_SEEK_END) h->file->Seek(kFileSeekEnd, offset);
  else if (origin == STG_SEEK_SET) h->file->Seek(kFileSeekSet, offset);
  else if (origin == STG_SEEK_CUR) h->file->Seek(kFileSeekCur, offset);
  return HS_OK;
}

fwResult HugeStoragePlugIn::Tell(uintptr_t handle, int32_t* position) {
  HugeStorageHandle* h = AsHandle(handle);
  if (!h || !position) return HS_FAIL;
  if (h->kind == HS_KIND_DOWNLOAD) {
    *position = h->position;
    return HS_OK;
  }
  if (h->kind != HS_KIND_UPLOAD) return HS_FAIL;
  h->file->Tell(position);
  return HS_OK;
}

// The handle is gone after this call even when it answers failure, which reports only that closing
// the file failed.
fwResult HugeStoragePlugIn::Close(uintptr_t handle) {
  HugeStorageHandle* h = AsHandle(handle);
  if (!h) return HS_FAIL;
  fwResult r = HS_OK;
  CloseFile(h, &r);
  fw_Free(h->path);
  fw_Free(h);
  return r;
}

int hs_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) hsHugeStorage();
  return 1;
}
