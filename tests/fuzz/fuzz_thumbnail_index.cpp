// The thumbnail store over any index bytes: the input is "thumbinfo.dat" as
// a run finds it, in a program folder of memory files. The store loads it,
// saves a picture for every URL it holds and for new ones (the oldest then
// leave), reads them back and loads its own index again. Whatever the
// bytes: every record kept names a picture file of the store's own form,
// no URL is kept twice, no file but the index (and its temporary twin) and
// the pictures in "thumbnail" is ever written, renamed or deleted, and the
// index the store writes loads back as the very same list.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/fwIFile.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "ui/app/uiCommon.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/pages/uiThumbnailStore.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::map<std::string, std::string> g_files;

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

// Every path the store changes is one of its own.
void OwnPath(const char* path) {
  const std::string p = path ? path : "";
  if (p != uiThumbnailStore::kIndexFile && p != "thumbinfo.dat.tmp" && p != uiThumbnailStore::kFolder && !PictureName(p))
    fuzz::Fail();
}

class MemoryFile : public IFile {
 public:
  fwResult Open(const char* path, const char* mode) override {
    if (!path || !mode) return FW_FAIL;
    m_path = path;
    m_position = 0;
    if (mode[0] == 'w') {
      OwnPath(path);
      g_files[m_path].clear();
    } else if (!g_files.count(m_path)) {
      return FW_FAIL;
    }
    m_open = true;
    return FW_OK;
  }
  fwResult Close() override {
    m_open = false;
    return FW_OK;
  }
  fwResult Read(void* buffer, uint32_t size, uint32_t* count) override {
    if (!m_open) return FW_FAIL;
    const std::string& bytes = g_files[m_path];
    const size_t n = m_position < bytes.size() ? std::min<size_t>(size, bytes.size() - m_position) : 0;
    std::memcpy(buffer, bytes.data() + m_position, n);
    m_position += n;
    *count = uint32_t(n);
    return FW_OK;
  }
  fwResult Write(const void* buffer, uint32_t size, uint32_t* count) override {
    if (!m_open) return FW_FAIL;
    std::string& bytes = g_files[m_path];
    if (bytes.size() < m_position + size) bytes.resize(m_position + size);
    std::memcpy(bytes.data() + m_position, buffer, size);
    m_position += size;
    *count = size;
    return FW_OK;
  }
  fwResult Seek(int origin, int32_t offset) override {
    if (!m_open) return FW_FAIL;
    const int64_t base = origin == 2 ? int64_t(g_files[m_path].size()) : origin == 1 ? int64_t(m_position) : 0;
    m_position = size_t(std::max<int64_t>(0, base + offset));
    return FW_OK;
  }
  fwResult Tell(int32_t* position) override {
    *position = int32_t(m_position);
    return FW_OK;
  }
  fwResult Reserved12() override { return FW_FAIL; }

 private:
  std::string m_path;
  size_t m_position = 0;
  bool m_open = false;
};

// A 16-bit picture of 2 by 2.
uint8_t g_pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

// The file helper over the memory files (its file object is one of them).
uiFileHelper::uiFileHelper() : m_fileSystem(nullptr), m_file(new MemoryFile()) { m_file->AddRef(); }
uiFileHelper::~uiFileHelper() { m_file->Release(); }
fwResult uiFileHelper::Open(const char* path, const char* mode) {
  if (!path || !*path) return FW_FAIL;
  return m_file->Open(path, mode);
}
fwResult uiFileHelper::DeleteFile(const char* path) {
  OwnPath(path);
  return g_files.erase(path) ? FW_OK : FW_FAIL;
}
fwResult uiFileHelper::FileExists(const char* path) { return g_files.count(path) ? FW_OK : FW_FAIL; }
fwResult uiFileHelper::MakeDirectory(const char* path) {
  OwnPath(path);
  return FW_OK;
}
fwResult uiFileHelper::Rename(const char* from, const char* to) {
  OwnPath(from);
  OwnPath(to);
  if (!g_files.count(from)) return FW_FAIL;
  g_files[to] = g_files[from];
  g_files.erase(from);
  return FW_OK;
}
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
  for (const auto& [path, bytes] : g_files) OwnPath(path.c_str());
  return 0;
}
