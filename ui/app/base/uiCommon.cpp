// The common UI helpers (see uiCommon.h).
#include "ui/app/base/uiCommon.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiPort.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// Both limits leave out the zero byte; the buffers filled under them are declared one longer.
constexpr int kTitleMax = 256;
constexpr int kUrlMax = 2048;

// Whether the bookmark root has a direct child of the type titled exactly
// `title`.
int32_t BookmarkRootFind(uint32_t type, const char* title) {
  // Children are reached by position, and each position is turned into a storage index, which is
  // what the caller gets. The first match in child order wins, and folders below the root are not
  // entered.
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
  for (int32_t position = 0; position < count; ++position) {
    const int32_t index = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, position);
    if (index < 0 || ui_PageStorage_GetItemType(index) != type) continue;
    char buffer[kTitleMax + 1] = {};
    // An item whose title cannot be read is passed over and the search goes on.
    if (ui_PageStorage_GetTitle(index, kTitleMax, buffer) != 1) continue;
    if (std::strcmp(buffer, title) == 0) return index;
  }
  return -1;
}

}  // namespace

// Drawing into a snapshot and reading that back turns a favicon of another size or depth into the
// one pixel format the platform takes.
int ui_CopyFaviconPixels(IBase* favicon, void* buffer) {
  if (!favicon || !buffer) return 0;
  // The fwRef objects here release what they hold on each early return.
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT)) return 0;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  fwRef held(static_cast<IBase*>(itf));
  if (itf) static_cast<IBase*>(itf)->Release();  // `held` keeps one
  auto* snapshot = static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
  // The snapshot, the target area and the pixel check below must all agree on this one size.
  const fwSize side(UI_FAVICON_SIDE, UI_FAVICON_SIDE);
  if (!snapshot || fw_Failed(snapshot->Create(&side, 0))) return 0;
  mwCanvas* canvas = nullptr;
  snapshot->GetCanvas(&canvas);
  if (!canvas) return 0;
  // The favicon's own size is the source area, so the whole image is stretched or shrunk to 32 x
  // 32.
  fwSize own;
  static_cast<IImage*>(favicon)->GetSize(&own);
  const fwPoint origin(0, 0);
  canvas->DrawImageScaled(favicon, &origin, &side, &side, nullptr, &own, 0, 0, 0);
  canvas->Present();

  IBase* picture = nullptr;
  snapshot->GetImage(&picture);
  if (!picture) return 0;
  fwRef pictureHolder(picture);
  picture->Release();  // `pictureHolder` keeps one
  uiImagePixels pixels;
  // The format is tested before the copy: 32 x 32 pixels of 2 bytes make exactly the 2048 bytes
  // that memcpy reads, and `buffer` stays untouched when the test fails.
  if (!ui_GetImagePixels(picture, &pixels) || pixels.depth != 16 || pixels.size.width != UI_FAVICON_SIDE ||
      pixels.bytes < int32_t(UI_FAVICON_BYTES)) {
    return 0;
  }
  std::memcpy(buffer, pixels.data, UI_FAVICON_BYTES);
  return 1;
}

int ui_GetFaviconBits(const char* url, void* buffer, uint32_t* size, fwSize* dims) {
  // Query mode: the URL is not looked at and no favicon is fetched.
  if (!buffer) {
    if (size) *size = UI_FAVICON_BYTES;
    if (dims) *dims = fwSize(UI_FAVICON_SIDE, UI_FAVICON_SIDE);
    return (size || dims) ? 1 : 0;
  }
  // A size or dimensions that do not suit are refused before the cache is asked, so there is
  // nothing to release on these paths.
  if (size && *size < UI_FAVICON_BYTES) return 0;
  if (dims && (dims->width != UI_FAVICON_SIDE || dims->height != UI_FAVICON_SIDE)) return 0;
  if (!url) return 0;
  IBase* favicon = ui_GetFaviconImage(url);
  if (!favicon) return 0;
  const int copied = ui_CopyFaviconPixels(favicon, buffer);
  // Runs whether or not the copy worked, since the image was obtained either way.
  ui_ReleaseFaviconImage(favicon);  // the cache's use and the reference
  return copied;
}

int ui_ExportBookmarkToPlatform(int32_t index, uint32_t key) {
  // Both buffers start zeroed because the results of the two reads are not checked; a title or URL
  // that is not written stays an empty string.
  char title[kTitleMax + 1] = {};
  char url[kUrlMax + 1] = {};
  ui_PageStorage_GetTitle(index, kTitleMax, title);
  ui_PageStorage_GetUrl(index, kUrlMax, url);
  ui_PageStorage_SetStoreKey(index, int32_t(key));

  uint32_t size = UI_FAVICON_BYTES;
  fwSize dims(UI_FAVICON_SIDE, UI_FAVICON_SIDE);
  // The allocation may give null, and the next call then runs in query mode and answers 1. That is
  // why `copied` alone does not prove that there are pixels.
  auto* pixels = new (std::nothrow) uint8_t[UI_FAVICON_BYTES];
  const int copied = ui_GetFaviconBits(url, pixels, &size, &dims);
  // With a buffer but no favicon neither branch below applies, and the record keeps a null favicon
  // with width and height 0.
  uiPortBookmarkRecord record = {};
  record.operation = 1;
  record.title = title;
  record.url = url;
  if (pixels && copied) {
    record.favicon = pixels;
    record.faviconWidth = UI_FAVICON_SIDE;
    record.faviconHeight = UI_FAVICON_SIDE;
  } else if (!pixels) {
    // The query mode reported the dimensions; there are no pixels to hand.
    record.faviconWidth = uint32_t(dims.width);
    record.faviconHeight = uint32_t(dims.height);
  }
  ui_PortExportBookmark(key, &record);
  // The record points at these pixels and at the local title and URL, so they must last until the
  // export call has returned.
  delete[] pixels;
  return 1;
}

int32_t ui_FindFavoriteBarFolder() { return BookmarkRootFind(PAGEITEM_TYPE_BOX, UI_FAVORITE_BAR_TITLE); }

int32_t ui_FindHomeBookmark() { return BookmarkRootFind(PAGEITEM_TYPE_BOOKMARK, UI_HOME_BOOKMARK_TITLE); }

// Index 0 is a valid find; only a negative index means missing.
int ui_HasFavoriteBarFolder(const char*) { return ui_FindFavoriteBarFolder() >= 0 ? 1 : 0; }

int ui_HasHomeBookmark(const char*) { return ui_FindHomeBookmark() >= 0 ? 1 : 0; }

