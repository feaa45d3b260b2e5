// The thumbnail store over any index bytes: the input is "thumbinfo.dat" as
// a run finds it, in a program folder of memory files. The store loads it,
// saves a picture for every URL it holds and for new ones (the oldest then
// leave), reads them back and loads its own index again. Whatever the
// bytes: every record kept names a picture file of the store's own form,
// no URL is kept twice, no file but the index (and its temporary twin) and
// the pictures in "thumbnail" is ever written, renamed or deleted, and the
// index the store writes loads back as the very same list.
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwIFile.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "ui/pages/uiImagePixels.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/pages/uiThumbnailStore.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_memory_files.h"

namespace {

auto& g_files = fuzz::MemoryFiles::Map();

// "thumbnail/thumb_<n>.bmp" as "%d" writes n >= 0.
bool PictureName(const std::string& name) {
  const std::string prefix = "thumbnail/thumb_", suffix = ".bmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return std::stoll(digits) <= INT32_MAX;
}

// The paths the store may change: its index, the index's temporary twin,
// its folder and its pictures.
bool OwnPath(const std::string& p) {
  return p == uiThumbnailStore::kIndexFile || p == "thumbinfo.dat.tmp" || p == uiThumbnailStore::kFolder || PictureName(p);
}

// A 16-bit picture of 2 by 2.
uint8_t g_pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

// The file helper over the memory files (its file object is one of them).
uiFileHelper::uiFileHelper() : m_fileSystem(nullptr), m_file(new fuzz::MemoryFile()) { m_file->AddRef(); }
uiFileHelper::~uiFileHelper() { m_file->Release(); }
fwResult uiFileHelper::Open(const char* path, const char* mode) {
  if (!path || !*path) return FW_FAIL;
  return m_file->Open(path, mode);
}
fwResult uiFileHelper::DeleteFile(const char* path) { return fuzz::MemoryFileSystem().DeleteFile(path); }
fwResult uiFileHelper::FileExists(const char* path) { return fuzz::MemoryFileSystem().FileExists(path); }
fwResult uiFileHelper::MakeDirectory(const char* path) { return fuzz::MemoryFileSystem().CreateDirectory(path); }
fwResult uiFileHelper::Rename(const char* from, const char* to) { return fuzz::MemoryFileSystem().MoveFile(from, to); }
bool uiFileHelper::ReplaceFile(const char* from, const char* to) { return fw_Succeeded(Rename(from, to)); }
fwResult uiFileHelper::GetFileSize(const char* path, uint32_t* size) {
  *size = g_files.count(path) ? uint32_t(g_files[path].size()) : 0;
  return FW_OK;
}
bool uiFileHelper::WriteAll(IFile* file, const void* bytes, uint32_t size) {
  uint32_t count = 0;
  return file && fw_Succeeded(file->Write(bytes, size, &count)) && count == size;
}
bool uiFileHelper::ReadAll(IFile* file, void* bytes, uint32_t size) {
  uint32_t count = 0;
  return file && fw_Succeeded(file->Read(bytes, size, &count)) && count == size;
}
void uiFileHelper::PutLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}
uint32_t uiFileHelper::GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// No screen to measure and no image objects: pictures are saved from a
// fixed 16-bit pixel record, and read back only as far as their checks.
ISystem* fw_GetSystem() { return nullptr; }
bool fw_CreateInstance(fwRef*, fwClassId) { return false; }
uiImagePixels::~uiImagePixels() = default;
bool ui_GetImagePixels(IBase* image, uiImagePixels* out) {
  if (!image) return false;
  out->depth = 16;
  out->size = fwSize(2, 2);
  out->data = g_pixels;
  out->bytes = int32_t(sizeof g_pixels);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * uiThumbnailStore::kRecordSize) return 0;
  fuzz::MemoryFiles::Allowed = OwnPath;
  g_files.clear();
  g_files[uiThumbnailStore::kIndexFile].assign(reinterpret_cast<const char*>(data), size);
  IBase* image = reinterpret_cast<IBase*>(g_pixels);  // only handed to ui_GetImagePixels
  uiThumbnailStore store;
  if (store.Load() != UI_THUMB_OK) fuzz::Fail();
  std::vector<std::string> urls;
  for (int32_t i = 0; i < store.Count(); ++i) {
    if (!PictureName(store.FileAt(i))) fuzz::Fail();
    for (const std::string& url : urls)
      if (url == store.UrlAt(i)) fuzz::Fail();
    urls.push_back(store.UrlAt(i));
  }
  for (const std::string& url : urls) {
    if (url.empty()) continue;
    store.Save(url.c_str(), image);
    IBase* out = nullptr;
    store.Get(url.c_str(), &out);
  }
  store.Save("http://fuzz/new", image);
  store.Save("http://fuzz/newer", image);
  // The index as written loads back as the list held.
  uiThumbnailStore again;
  if (again.Load() != UI_THUMB_OK || again.Count() != store.Count()) fuzz::Fail();
  for (int32_t i = 0; i < store.Count(); ++i)
    if (std::strcmp(again.UrlAt(i), store.UrlAt(i)) != 0 || std::strcmp(again.FileAt(i), store.FileAt(i)) != 0) fuzz::Fail();
  for (const auto& [path, bytes] : g_files)
    if (!OwnPath(path)) fuzz::Fail();
  return 0;
}
