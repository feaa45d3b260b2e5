// Saved scraps: a captured page area written as a PNG file under "scrap",
// the small HTML page that shows a saved scrap (opened with a "file:///"
// URL), and the preview image of a saved file.
#include <cstdio>
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiFileHelper.h"

namespace {

constexpr const char* kScrapFolder = "scrap";
// The image type of the PNG encoder.
constexpr int32_t kEncodePng = 6;
constexpr int32_t kPreviewSide = 256;
// Room for a scrap path with its "file:///" in front.
constexpr size_t kUrlPathSize = 512;

// The interface of a class on an object, with a reference of its own.
template <class T>
T* Interface(IBase* object, uint32_t classId) {
  if (!object) return nullptr;
  void* itf = nullptr;
  fw_QueryInterface(object, classId, &itf);
  return itf ? static_cast<T*>(static_cast<IBase*>(itf)) : nullptr;
}


}  // namespace

int uiWebView::SaveCapturedScrap(IBase* image, const char* path) {
  if (!image) {
    ReleaseCapture();
    return 3;
  }
  IImage* picture = Interface<IImage>(image, CLSID_IMAGE);
  if (!picture) {
    ReleaseCapture();
    return 3;
  }
  fwSize size;
  picture->GetSize(&size);
  IMemoryStream* stream = nullptr;
  {
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_MEMORY_STREAM)) stream = Interface<IMemoryStream>(holder.Get(), CLSID_MEMORY_STREAM);
  }
  if (!stream) {
    picture->Release();
    return 9;
  }
  const bool encoded = fw_Succeeded(picture->SaveFile(kEncodePng, 0, stream));
  picture->Release();
  int32_t length = 0;
  stream->GetSize(&length);
  if (!encoded || length <= 0) {
    stream->Release();
    return 9;
  }
  // The stream may hold its bytes in pieces: they are copied out in order.
  auto* bytes = static_cast<uint8_t*>(fw_Alloc(size_t(length)));
  int32_t got = 0;
  if (bytes) {
    stream->Seek(MW_SEEK_START, 0);
    while (got < length) {
      int32_t count = 0;
      if (fw_Failed(stream->Read(bytes + got, length - got, &count)) || count <= 0) break;
      got += count;
    }
  }
  stream->Release();
  if (!bytes || got != length) {
    fw_Free(bytes);
    return 9;
  }
  // Scrap files are reached the way their page's "file:///" URL reads them.
  char target[kUrlPathSize];
  char folder[kUrlPathSize];
  uiFileHelper file;
  // The folder is made when the first open fails (a first scrap on a new
  // device has no folder yet). An empty path is no file.
  if (!path || !*path || !uiFileHelper::FileUrlPath(path, target, sizeof target) ||
      !uiFileHelper::FileUrlPath(kScrapFolder, folder, sizeof folder)) {
    fw_Free(bytes);
    return 9;
  }
  if (fw_Failed(file.Open(target, "wb"))) {
    uiFileHelper::MakeDirectory(folder);
    if (fw_Failed(file.Open(target, "wb"))) {
      fw_Free(bytes);
      return 9;
    }
  }
  const bool written = uiFileHelper::WriteAll(file.File(), bytes, uint32_t(length));
  file.File()->Close();
  fw_Free(bytes);
  if (!written) {
    // A short file is no scrap.
    uiFileHelper::DeleteFile(target);
    return 9;
  }
  ReleaseCapture();
  return 1;
}

int uiWebView::SaveScrap(const char* imagePath) {
  // Three characters are cut off the path's end; a path of three or fewer
  // characters leaves no wrapper name.
  if (!imagePath || std::strlen(imagePath) <= 3) return 3;
  const size_t length = std::strlen(imagePath);
  const char* slash = std::strrchr(imagePath, '/');
  const char* fileName = slash ? slash + 1 : imagePath;
  fwString wrapperPath;
  wrapperPath.Append(imagePath, int32_t(length - 3));
  wrapperPath.Append("html");
  fwString page;
  page.Append("<html><head><title>");
  page.Append(wrapperPath.GetString());
  page.Append("</title></head><body><img src=\"");
  page.Append(fileName);
  page.Append("\" /></body></html>");
  // The page is written where its URL leads: the file services take the
  // very text the view then loads.
  char url[kUrlPathSize];
  if (!uiFileHelper::FileUrlPath(wrapperPath.GetString(), url, sizeof url)) return 9;
  uiFileHelper file;
  if (fw_Failed(file.Open(url, "wb"))) return 9;
  const bool written =
      uiFileHelper::WriteAll(file.File(), reinterpret_cast<const uint8_t*>(page.GetString()), uint32_t(page.GetLength()));
  file.File()->Close();
  if (!written) return 9;
  LoadUrl(url);
  return 1;
}

IBase* ui_LoadImageFromFile(const char* path) {
  if (!path || !*path) return nullptr;
  uint32_t size = 0;
  char source[kUrlPathSize];
  if (!uiFileHelper::FileUrlPath(path, source, sizeof source)) return nullptr;
  uiFileHelper file;
  if (fw_Failed(file.Open(source, "rb"))) return nullptr;
  IFile* f = file.File();
  int32_t end = 0;
  if (fw_Failed(f->Seek(MW_SEEK_END, 0)) || fw_Failed(f->Tell(&end)) || end < 1) {
    f->Close();
    return nullptr;
  }
  size = uint32_t(end);
  f->Seek(MW_SEEK_START, 0);
  auto* bytes = static_cast<uint8_t*>(fw_Alloc(size));
  uint32_t got = 0;
  while (bytes && got < size) {
    uint32_t count = 0;
    if (fw_Failed(f->Read(bytes + got, size - got, &count)) || count == 0) break;
    got += count;
  }
  f->Close();
  if (!bytes || got != size) {
    fw_Free(bytes);
    return nullptr;
  }
  IImage* image = nullptr;
  {
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_IMAGE)) image = Interface<IImage>(holder.Get(), CLSID_IMAGE);
  }
  if (!image) {
    fw_Free(bytes);
    return nullptr;
  }
  const fwSize target(kPreviewSide, kPreviewSide);
  const bool loaded = fw_Succeeded(image->LoadMemoryAtSize(bytes, int32_t(size), &target)) &&
                      fw_Succeeded(image->Decode(0));
  fw_Free(bytes);
  if (!loaded) {
    image->Release();
    return nullptr;
  }
  return image;
}
