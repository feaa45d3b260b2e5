// The page thumbnails: entries, the index file and the picture files. See
// uiThumbnailStore.h.
#include "ui/pages/uiThumbnailStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"
#include "graphics/images/gxImage.h"
#include "platform/win32/win32.h"
#include "ui/pages/uiImagePixels.h"
#include "ui/pages/uiFileHelper.h"

namespace {

constexpr const char* kTemporaryIndex = "thumbinfo.dat.tmp";
constexpr const char* kNameFormat = "thumbnail/thumb_%d.bmp";
constexpr size_t kWriteBuffer = 32768;
constexpr uint32_t kHeaderBytes = 8;
// Without a screen to measure, pictures up to this side are taken.
constexpr int64_t kFallbackSide = 2048;





// True for a name the store itself makes: "thumbnail/thumb_<n>.bmp" with
// <n> a decimal int as "%d" writes it for n >= 0 (no sign, no leading zero).
// A name read from the index that is not of this form (another file of the
// program, a path out of the folder, a device path) is never used.
bool IsStoreName(const char* name) {
  static const char kPrefix[] = "thumbnail/thumb_";
  static const char kSuffix[] = ".bmp";
  const size_t prefix = sizeof kPrefix - 1;
  if (std::strncmp(name, kPrefix, prefix) != 0) return false;
  const char* digits = name + prefix;
  const char* p = digits;
  int64_t number = 0;
  while (*p >= '0' && *p <= '9') {
    number = number * 10 + (*p - '0');
    if (number > INT32_MAX) return false;
    ++p;
  }
  if (p == digits || (*digits == '0' && p - digits > 1)) return false;
  return std::strcmp(p, kSuffix) == 0;
}

// The screen's side of a display-info kind (1 width, 2 height).
int64_t ScreenSide(uint32_t kind) {
  ISystem* system = fw_GetSystem();
  uintptr_t value = 0;
  if (system && fw_Succeeded(system->GetDisplayInfo(kind, &value)) && value > 0) return int64_t(value);
  return kFallbackSide;
}

}  // namespace

uiThumbnailStore::~uiThumbnailStore() { Clear(); }

void uiThumbnailStore::Clear() {
  while (Entry* entry = m_entries.GetFirst()) {
    m_entries.Remove(entry);
    fw_Free(entry);
  }
}

const char* uiThumbnailStore::UrlAt(int32_t position) const {
  int32_t i = 0;
  for (Entry* entry : m_entries)
    if (i++ == position) return entry->url;
  return nullptr;
}

const char* uiThumbnailStore::FileAt(int32_t position) const {
  int32_t i = 0;
  for (Entry* entry : m_entries)
    if (i++ == position) return entry->file;
  return nullptr;
}

uiThumbnailStore::Entry* uiThumbnailStore::Find(const char* url) const {
  if (!url) return nullptr;
  for (Entry* entry : m_entries)
    if (strncmp(entry->url, url, kUrlField) == 0) return entry;
  return nullptr;
}

bool uiThumbnailStore::NameInUse(const char* name, const Entry* skip) const {
  for (Entry* entry : m_entries)
    if (entry != skip && strncmp(entry->file, name, kNameField) == 0) return true;
  return false;
}

void uiThumbnailStore::NewName(char* out, const Entry* skip) const {
  for (int number = 0;; ++number) {
    std::snprintf(out, kNameField, kNameFormat, number);
    if (!NameInUse(out, skip)) return;
  }
}

// ------------------------------------------------------------ the index

int uiThumbnailStore::Load() {
  uint32_t size = 0;
  uiFileHelper::GetFileSize(kIndexFile, &size);
  uiFileHelper file;
  if (fw_Failed(file.Open(kIndexFile, "rb"))) return UI_THUMB_FILE_FAILED;
  Clear();
  auto* record = static_cast<uint8_t*>(fw_Alloc(kRecordSize));
  if (!record) {
    file.File()->Close();
    return UI_THUMB_OK;
  }
  for (uint32_t at = 0; at + kRecordSize <= size; at += uint32_t(kRecordSize)) {
    if (!uiFileHelper::ReadAll(file.File(), record, uint32_t(kRecordSize))) break;
    auto* entry = static_cast<Entry*>(fw_AllocZero(sizeof(Entry)));
    if (!entry) break;
    // Both fields end with a zero byte whatever the file holds.
    std::memcpy(entry->url, record, kUrlField - 1);
    std::memcpy(entry->file, record + kUrlField, kNameField - 1);
    if (!IsStoreName(entry->file) || Find(entry->url) || !m_entries.AddTail(entry)) fw_Free(entry);
  }
  fw_Free(record);
  file.File()->Close();
  return UI_THUMB_OK;
}

int uiThumbnailStore::WriteIndex() {
  if (m_entries.IsEmpty()) return UI_THUMB_OK;
  // The index is written beside the old one and then replaces it, so that
  // a cut write leaves the old index whole.
  uiFileHelper file;
  if (fw_Failed(file.Open(kTemporaryIndex, "wb"))) return UI_THUMB_FILE_FAILED;
  auto* buffer = static_cast<uint8_t*>(fw_Alloc(kWriteBuffer));
  bool ok = buffer != nullptr;
  size_t used = 0;
  for (Entry* entry : m_entries) {
    if (!ok) break;
    if (used + kRecordSize > kWriteBuffer) {
      ok = uiFileHelper::WriteAll(file.File(), buffer, uint32_t(used));
      used = 0;
    }
    std::memcpy(buffer + used, entry->url, kUrlField);
    std::memcpy(buffer + used + kUrlField, entry->file, kNameField);
    used += kRecordSize;
  }
  if (ok && used) ok = uiFileHelper::WriteAll(file.File(), buffer, uint32_t(used));
  fw_Free(buffer);
  file.File()->Close();
  if (!ok || !uiFileHelper::ReplaceFile(kTemporaryIndex, kIndexFile)) {
    uiFileHelper::DeleteFile(kTemporaryIndex);
    return UI_THUMB_WRITE_FAILED;
  }
  return UI_THUMB_OK;
}

// ------------------------------------------------------------ pictures

int uiThumbnailStore::WritePicture(const char* name, IBase* image) {
  uiImagePixels pixels;
  if (!ui_GetImagePixels(image, &pixels)) return UI_THUMB_NO_IMAGE;
  const int64_t width = pixels.size.width, height = pixels.size.height;
  const int64_t rowBytes = width * 2;
  // Only 16-bit pictures are written: the reader takes every picture as
  // 16-bit pixels.
  if (pixels.depth != 16 || width <= 0 || height <= 0 || rowBytes * height > int64_t(pixels.bytes)) {
    return UI_THUMB_NO_IMAGE;
  }
  // The bitmap's rows may be padded; the file's rows are not.
  const int64_t stride = int64_t(pixels.bytes) / height;
  uiFileHelper file;
  if (fw_Failed(file.Open(name, "wb"))) {
    uiFileHelper::MakeDirectory(kFolder);
    if (fw_Failed(file.Open(name, "wb"))) return UI_THUMB_FILE_FAILED;
  }
  uint8_t header[kHeaderBytes];
  uiFileHelper::PutLe32(header, uint32_t(width));
  uiFileHelper::PutLe32(header + 4, uint32_t(height));
  bool ok = uiFileHelper::WriteAll(file.File(), header, kHeaderBytes);
  if (ok && stride == rowBytes) {
    ok = uiFileHelper::WriteAll(file.File(), pixels.data, uint32_t(rowBytes * height));
  } else {
    for (int64_t row = 0; ok && row < height; ++row)
      ok = uiFileHelper::WriteAll(file.File(), pixels.data + row * stride, uint32_t(rowBytes));
  }
  file.File()->Close();
  if (!ok) {
    // A cut picture is never kept.
    uiFileHelper::DeleteFile(name);
    return UI_THUMB_FILE_FAILED;
  }
  return UI_THUMB_OK;
}

int uiThumbnailStore::Save(const char* url, IBase* image) {
  if (!url || !*url || !image) return UI_THUMB_NO_IMAGE;
  Entry* entry = Find(url);
  if (entry) {
    // A file name an earlier entry also has (a damaged index) gets a new one.
    bool shared = false;
    for (Entry* other : m_entries) {
      if (other == entry) break;
      if (strncmp(other->file, entry->file, kNameField) == 0) shared = true;
    }
    if (shared) NewName(entry->file, entry);
    m_entries.Remove(entry);
    if (!m_entries.AddTail(entry)) {
      fw_Free(entry);
      return UI_THUMB_NO_IMAGE;
    }
  } else {
    // The oldest go first, so that the new picture takes the number the
    // oldest freed.
    while (Count() >= kMaxEntries) {
      Entry* oldest = m_entries.GetFirst();
      m_entries.Remove(oldest);
      if (!NameInUse(oldest->file, nullptr)) uiFileHelper::DeleteFile(oldest->file);
      fw_Free(oldest);
    }
    entry = static_cast<Entry*>(fw_AllocZero(sizeof(Entry)));
    if (!entry) return UI_THUMB_NO_IMAGE;
    std::strncpy(entry->url, url, kUrlField - 1);
    NewName(entry->file, nullptr);
    if (!m_entries.AddTail(entry)) {
      fw_Free(entry);
      return UI_THUMB_NO_IMAGE;
    }
  }
  const int written = WritePicture(entry->file, image);
  if (written != UI_THUMB_OK) return written;
  return WriteIndex();
}

int uiThumbnailStore::Get(const char* url, IBase** out) {
  if (!out) return UI_THUMB_NO_IMAGE;
  *out = nullptr;
  if (!url) return UI_THUMB_NOT_FOUND;
  Entry* entry = Find(url);
  const size_t length = std::strlen(url);
  if (!entry && (length == 0 || url[length - 1] != '/') && length + 1 < kUrlField) {
    char slashed[kUrlField];
    std::snprintf(slashed, sizeof slashed, "%s/", url);
    entry = Find(slashed);
  }
  if (!entry) return UI_THUMB_NOT_FOUND;

  uint32_t fileSize = 0;
  uiFileHelper::GetFileSize(entry->file, &fileSize);
  uiFileHelper file;
  if (fw_Failed(file.Open(entry->file, "rb"))) return UI_THUMB_FILE_FAILED;
  uint8_t header[kHeaderBytes];
  if (!uiFileHelper::ReadAll(file.File(), header, kHeaderBytes)) {
    file.File()->Close();
    return UI_THUMB_BAD_PICTURE;
  }
  // The sizes are taken as signed words and multiplied in 64 bits; the
  // pixels must fill the rest of the file exactly and fit the screen.
  const int64_t width = int32_t(uiFileHelper::GetLe32(header)), height = int32_t(uiFileHelper::GetLe32(header + 4));
  const int64_t bytes = width * height * 2;
  // A picture taken in the other orientation fits the screen's longer side.
  const int64_t side = std::max(ScreenSide(1), ScreenSide(2));
  if (width <= 0 || height <= 0 || width > side || height > side ||
      bytes != int64_t(fileSize) - int64_t(kHeaderBytes)) {
    file.File()->Close();
    return UI_THUMB_BAD_PICTURE;
  }
  auto* pixels = static_cast<uint8_t*>(fw_Alloc(size_t(bytes)));
  if (!pixels) {
    file.File()->Close();
    return UI_THUMB_NO_IMAGE;
  }
  const bool read = uiFileHelper::ReadAll(file.File(), pixels, uint32_t(bytes));
  file.File()->Close();
  if (!read) {
    fw_Free(pixels);
    return UI_THUMB_BAD_PICTURE;
  }
  fwRef holder;
  IImage* image = nullptr;
  if (fw_CreateInstance(&holder, CLSID_IMAGE) && holder) image = static_cast<IImage*>(holder.Get());
  gxPixelDescription description = {};
  description.width = int32_t(width);
  description.height = int32_t(height);
  description.bitsPerPixel = 16;
  description.pixels = pixels;
  const bool made = image && fw_Succeeded(image->CreateFromPixels(&description, 0, GX_PIXELS_COPY));
  fw_Free(pixels);
  if (!made) return UI_THUMB_NO_IMAGE;
  *out = holder.Detach();
  return UI_THUMB_OK;
}
