// The common UI helpers (see uiCommon.h).
#include "ui/app/uiCommon.h"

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
#include "ui/app/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiPort.h"
#include "ui/app/frame/uiScreenTransitions.h"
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

constexpr uint32_t kOpaque = 255;
// These are the limits passed to the page storage; the receiving buffers have one byte more for
// the terminator and start zeroed.
constexpr int kTitleMax = 256;
constexpr int kUrlMax = 2048;
// Characters remembered near the estimated cut, to take back one by one.
constexpr int kRemembered = 9;
// Nine start positions lie strictly between estimate - 10 and estimate, which matches kRemembered:
// with an estimate of 20, the steps taken at cuts 11 to 19 are kept.
constexpr int kLookBack = 10;

int32_t Measure(uiPainter* painter, const char* text) {
  fwSize size;
  painter->MeasureText(text, &size);
  return size.width;
}

// The byte length of the UTF-8 character that starts with `lead`.
int CharacterLength(uint8_t lead) {
  // Judges by the lead byte alone: 0x41 gives 1, 0xC3 gives 2 and 0xE2 gives 3. A stray
  // continuation byte (0x80 to 0xBF) counts as 2, so callers must clamp the step to the end of the
  // text.
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  // Four-byte sequences (lead bytes 0xF0-0xF4) are whole characters too:
  // counting them as three would cut inside one.
  if (lead >= 0xF0) return 4;
  return 3;
}

// Whether the bookmark root has a direct child of the type titled exactly
// `title`.
int32_t BookmarkRootFind(uint32_t type, const char* title) {
  // The result is the storage index of the first match in child order, not its position among the
  // children. Items inside subfolders are not looked at.
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
  for (int32_t position = 0; position < count; ++position) {
    const int32_t index = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, position);
    // The type is compared before the title, so a folder and a bookmark with the same title are
    // never confused.
    if (index < 0 || ui_PageStorage_GetItemType(index) != type) continue;
    char buffer[kTitleMax + 1] = {};
    if (ui_PageStorage_GetTitle(index, kTitleMax, buffer) != 1) continue;
    if (std::strcmp(buffer, title) == 0) return index;
  }
  return -1;
}

}  // namespace

// Compares the client area's sides at the time of the call: 480 by 800 is portrait, and equal
// sides, also two zeros, are square.
int32_t ui_GetScreenOrientation() {
  const int32_t width = fw_SystemValue(SYSVAL_CLIENT_WIDTH);
  const int32_t height = fw_SystemValue(SYSVAL_CLIENT_HEIGHT);
  if (width > height) return UI_ORIENTATION_LANDSCAPE;
  if (height > width) return UI_ORIENTATION_PORTRAIT;
  return UI_ORIENTATION_SQUARE;
}

// Shortens the text in place until it fits with two dots at its end. It guesses a cut from the
// average byte width, moves it to a character boundary, then only ever takes characters away, so a
// low guess can leave some room unused. Text that already fits, or a failed allocation, leaves the
// string as it was.
void ui_EllipsizeText(fwString* text, uiPainter* painter, int32_t maxWidth) {
  if (!text || !painter) return;
  const int32_t width = Measure(painter, text->GetString());
  if (width <= maxWidth) return;
  const int32_t length = text->GetLength();
  if (length <= 0) return;
  // Counts bytes, not characters. Adding 1 keeps the divisor above zero and the guess low: a width
  // of 300 over 30 bytes with a limit of 100 gives 100 / 11 = 9 bytes.
  const int32_t estimate = maxWidth / (width / length + 1);
  // The cut can be as large as length, and two dots and the terminator follow it, hence three
  // spare bytes.
  char* buffer = new (std::nothrow) char[size_t(length) + 3];
  if (!buffer) return;
  std::memcpy(buffer, text->GetString(), size_t(length));
  buffer[length] = 0;

  // Whole characters up to the first boundary at or after the estimate;
  // the last few before it are remembered so that they can be taken back.
  int remembered[kRemembered] = {};
  int count = 0;
  int32_t cut = 0;
  while (cut < estimate && cut < length) {
    int step = CharacterLength(uint8_t(buffer[cut]));
    // A sequence broken off at the end of the text must not carry the cut past the copied bytes.
    if (cut + step > length) step = length - cut;
    if (cut > estimate - kLookBack) {
      if (count == kRemembered) {
        std::memmove(remembered, remembered + 1, sizeof remembered - sizeof remembered[0]);
        --count;
      }
      remembered[count++] = step;
    }
    cut += step;
  }
  buffer[cut] = 0;

  int32_t current = Measure(painter, buffer);
  // Stops with one remembered step left, which the room check for the dots below may still use.
  while (current >= maxWidth && count > 1) {
    cut -= remembered[--count];
    buffer[cut] = 0;
    current = Measure(painter, buffer);
  }
  const int32_t dot = painter->Font() ? Measure(painter, ".") : 0;
  // Gives up one more character when the rest is too narrow for the dots: with a limit of 100, a
  // current width of 92 and a dot of 4, the 8 left over are not more than 8, so one goes.
  if (maxWidth - current <= 2 * dot && count > 0) cut -= remembered[--count];
  buffer[cut] = '.';
  buffer[cut + 1] = '.';
  buffer[cut + 2] = 0;
  // Two dots are a little wider than twice one: when the result still does
  // not fit, the characters before the dots give way too (whole ones).
  while (cut > 0 && Measure(painter, buffer) > maxWidth) {
    // Continuation bytes have the form 10xxxxxx; stepping back over them lands on the character's
    // first byte. If even the dots alone are too wide, the loop ends at cut 0 and the text becomes
    // just the two dots.
    int32_t start = cut - 1;
    while (start > 0 && (uint8_t(buffer[start]) & 0xC0) == 0x80) --start;
    cut = start;
    buffer[cut] = '.';
    buffer[cut + 1] = '.';
    buffer[cut + 2] = 0;
  }
  text->Assign(buffer);
  delete[] buffer;
}

uiCommandItem ui_CommandItem(int32_t command, uint32_t textId, const char* fallback) {
  uiCommandItem item;
  item.commandId = command;
  // Text id 0 stands for a blank item; the fallback is not used then.
  const char* label = textId ? uiAppContext::Text(textId, fallback) : "";
  // Labels longer than the item's array are cut to its size, and a null label becomes an empty
  // one.
  std::snprintf(item.label, sizeof item.label, "%s", label ? label : "");
  return item;
}

void ui_SetScreenCommandBar(uiWindow* owner, const uiCommandItem& left, const uiCommandItem& middle,
                            const uiCommandItem& right) {
  uiMainFrame* frame = uiMainFrame::Current();
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  if (!bar) return;
  bar->ClearItems();
  const uiCommandItem* items[3] = {&left, &middle, &right};
  for (int32_t i = 0; i < 3; ++i) {
    // InsertItem takes a pointer to a non-const item, so it gets a local copy and the caller's
    // items stay unchanged.
    uiCommandItem item = *items[i];
    bar->InsertItem(i, &item);
  }
  bar->owner = owner;
  bar->filter = nullptr;
  bar->bubbleEnabled = 0;
  bar->mode = 1;
  // Redrawn last, once items, owner and mode all belong to the new screen.
  bar->Redraw();
}

// The ids run left, middle, right. Each piece is set on the bottom edge by its own height: with a
// bottom of 100 and a height of 4 it starts at 96. The middle fills what the ends leave, 220 of a
// width of 240 with ends of 10.
void ui_DrawBottomSeparator(uiPainter* painter, const fwRect& rect, const uint32_t ids[3]) {
  if (!painter) return;
  const fwSize l = uiAppContext::ImageSize(ids[0]);
  const fwSize m = uiAppContext::ImageSize(ids[1]);
  const fwSize r = uiAppContext::ImageSize(ids[2]);
  painter->DrawImage(ids[0], rect.left, rect.bottom - l.height, 0, 0, kOpaque);
  painter->DrawImageStretched(ids[1], rect.left + l.width, rect.bottom - m.height, rect.Width() - l.width - r.width,
                              m.height, kOpaque);
  painter->DrawImage(ids[2], rect.right - r.width, rect.bottom - r.height, 0, 0, kOpaque);
}

// With fullHeight all three pieces are stretched to the rectangle's height; otherwise they sit at
// its top with their own heights. The result is that of the middle piece's drawing alone, or 0
// without a painter.
int ui_DrawThreePartImage(uiPainter* painter, uiThreePartImage p) {
  if (!painter) return 0;
  const int32_t height = p.rect.Height();
  int result = 0;
  if (p.fullHeight) {
    painter->DrawImageStretched(p.leftImage, p.rect.left, p.rect.top, p.leftWidth, height, kOpaque);
    painter->DrawImageStretched(p.rightImage, p.rect.right - p.rightWidth, p.rect.top, p.rightWidth, height,
                                kOpaque);
  } else {
    painter->DrawImage(p.leftImage, p.rect.left, p.rect.top, p.leftWidth, p.leftHeight, kOpaque);
    painter->DrawImage(p.rightImage, p.rect.right - p.rightWidth, p.rect.top, p.rightWidth, p.rightHeight, kOpaque);
  }
  // The rectangle must be at least as wide as both ends together, or this goes negative.
  const int32_t middleWidth = p.rect.Width() - p.leftWidth - p.rightWidth;
  result = painter->DrawImageStretched(p.middleImage, p.rect.left + p.leftWidth, p.rect.top, middleWidth,
                                       p.fullHeight ? height : p.middleHeight, kOpaque);
  return result;
}

// Image sizes are looked up once here and stored, so ui_DrawThreePartImage needs no look-up; build
// the record again if the images or the rectangle change.
uiThreePartImage ui_ThreePartImage(const fwRect& rect, uint32_t left, uint32_t middle, uint32_t right,
                                   uint8_t fullHeight) {
  const fwSize l = uiAppContext::ImageSize(left);
  const fwSize m = uiAppContext::ImageSize(middle);
  const fwSize r = uiAppContext::ImageSize(right);
  uiThreePartImage image = {};
  image.rect = rect;
  image.leftWidth = l.width;
  image.leftHeight = l.height;
  image.leftImage = left;
  image.middleWidth = m.width;
  image.middleHeight = m.height;
  image.middleImage = middle;
  image.rightWidth = r.width;
  image.rightHeight = r.height;
  image.rightImage = right;
  image.fullHeight = fullHeight;
  return image;
}

void ui_SetWindowRect(uiWindow* window, const fwRect* rect) {
  if (!window || !rect) return;
  // The copy keeps the values steady even if the caller passes the window's own rectangle.
  const fwRect r = *rect;
  window->SetRect(&r, 1);
  window->SetContentSize(r.Width(), r.Height());
  if (window->GetKind() != UIKIND_FRAME) return;
  auto* frame = dynamic_cast<uiFrame*>(window);
  if (!frame || !frame->Panel()) return;
  // The panel gets what lies below the title and one further pixel row: a frame 320 high with a
  // title of 30 leaves 289.
  frame->Panel()->SetContentSize(r.Width(), r.Height() - frame->TitleRect().Height() - 1);
}

// Callers must expect null: there may be no main frame, the active view may be another kind of
// window, or the browser may no longer be listed as live.
uiBrowser* ui_ActiveBrowser() {
  uiMainFrame* frame = uiMainFrame::Current();
  auto* view = frame ? dynamic_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
  return view && uiBrowser::IsLive(view) ? view : nullptr;
}

void ui_CloseScreenToBrowser() {
  ui_MainFrame::SetViewMode(1);
  // The active view is read after the mode switch, and the transition runs only if a fade was
  // really added.
  if (ui_AddFadeTransition(ui_MainFrame::ActiveView(), 1)) ui_RunTransition(1);
}

int ui_CopyFaviconPixels(IBase* favicon, void* buffer) {
  if (!favicon || !buffer) return 0;
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT)) return 0;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  fwRef held(static_cast<IBase*>(itf));
  if (itf) static_cast<IBase*>(itf)->Release();  // `held` keeps one
  auto* snapshot = static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
  const fwSize side(UI_FAVICON_SIDE, UI_FAVICON_SIDE);
  if (!snapshot || fw_Failed(snapshot->Create(&side, 0))) return 0;
  mwCanvas* canvas = nullptr;
  snapshot->GetCanvas(&canvas);
  if (!canvas) return 0;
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
  // At 32 pixels a row and 2 bytes a pixel, 2048 bytes make 32 rows, so the byte count also covers
  // the height. Anything else is refused before the caller's buffer is touched.
  if (!ui_GetImagePixels(picture, &pixels) || pixels.depth != 16 || pixels.size.width != UI_FAVICON_SIDE ||
      pixels.bytes < int32_t(UI_FAVICON_BYTES)) {
    return 0;
  }
  // The data belongs to the stream that `pixels` holds, so it must be copied before that object
  // goes out of scope.
  std::memcpy(buffer, pixels.data, UI_FAVICON_BYTES);
  return 1;
}

// Drops the reference that ui_GetImagePixels left in the object; the data pointer must not be used
// after this.
uiImagePixels::~uiImagePixels() {
  if (stream) stream->Release();
}

// An object that already holds a stream is refused, since overwriting it would lose that
// reference; use a fresh one for each picture. Even after a false return the object may hold a
// stream, which its destructor releases.
bool ui_GetImagePixels(IBase* picture, uiImagePixels* out) {
  if (!picture || !out || out->stream) return false;
  auto* image = static_cast<IImage*>(picture);
  mwMemoryStreamEx* bitmap = nullptr;
  image->GetBitmap(&bitmap);
  if (!bitmap) {
    // An image without a bitmap yet is decoded and asked a second time before giving up.
    image->Decode(0);
    image->GetBitmap(&bitmap);
  }
  if (!bitmap) return false;
  // The image hands its pixels out with a reference for the caller.
  fwRef bitmapHolder(static_cast<IMemoryStream*>(bitmap));
  bitmap->Release();  // `bitmapHolder` keeps one
  image->GetBitDepth(&out->depth);
  image->GetSize(&out->size);
  void* streamItf = nullptr;
  fw_QueryInterface(static_cast<IMemoryStream*>(bitmap), CLSID_MEMORY_STREAM, &streamItf);
  if (!streamItf) return false;
  // The reference from the query passes to `out` and is deliberately not released here.
  out->stream = static_cast<IMemoryStream*>(static_cast<IBase*>(streamItf));
  out->stream->GetBuffer(&out->data, &out->bytes);
  return out->data != nullptr && out->bytes > 0;
}

int ui_GetFaviconBits(const char* url, void* buffer, uint32_t* size, fwSize* dims) {
  if (!buffer) {
    if (size) *size = UI_FAVICON_BYTES;
    if (dims) *dims = fwSize(UI_FAVICON_SIDE, UI_FAVICON_SIDE);
    return (size || dims) ? 1 : 0;
  }
  // The size may be larger than needed, but the dimensions must match exactly. Neither is written
  // when pixels are copied.
  if (size && *size < UI_FAVICON_BYTES) return 0;
  if (dims && (dims->width != UI_FAVICON_SIDE || dims->height != UI_FAVICON_SIDE)) return 0;
  if (!url) return 0;
  IBase* favicon = ui_GetFaviconImage(url);
  if (!favicon) return 0;
  const int copied = ui_CopyFaviconPixels(favicon, buffer);
  // Runs whether or not the copy worked, so each favicon obtained is given back.
  ui_ReleaseFaviconImage(favicon);  // the cache's use and the reference
  return copied;
}

int ui_ExportBookmarkToPlatform(int32_t index, uint32_t key) {
  char title[kTitleMax + 1] = {};
  char url[kUrlMax + 1] = {};
  ui_PageStorage_GetTitle(index, kTitleMax, title);
  ui_PageStorage_GetUrl(index, kUrlMax, url);
  ui_PageStorage_SetStoreKey(index, int32_t(key));

  uint32_t size = UI_FAVICON_BYTES;
  fwSize dims(UI_FAVICON_SIDE, UI_FAVICON_SIDE);
  auto* pixels = new (std::nothrow) uint8_t[UI_FAVICON_BYTES];
  // If the allocation failed, the null buffer turns this into a size query that also answers 1;
  // that is why the test below checks `pixels` as well as `copied`. With a buffer but no favicon,
  // the record keeps a null picture and zero dimensions.
  const int copied = ui_GetFaviconBits(url, pixels, &size, &dims);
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
  // The record only borrows the local title, URL and pixels, which are gone once this function
  // returns.
  ui_PortExportBookmark(key, &record);
  delete[] pixels;
  return 1;
}

int32_t ui_FindFavoriteBarFolder() { return BookmarkRootFind(PAGEITEM_TYPE_BOX, uiMainFrame::kFavoriteBarTitle); }

int32_t ui_FindHomeBookmark() { return BookmarkRootFind(PAGEITEM_TYPE_BOOKMARK, uiMainFrame::kHomeBookmarkTitle); }

// Index 0 is a valid find; only a negative one means missing.
int ui_HasFavoriteBarFolder(const char*) { return ui_FindFavoriteBarFolder() >= 0 ? 1 : 0; }

int ui_HasHomeBookmark(const char*) { return ui_FindHomeBookmark() >= 0 ? 1 : 0; }

// Null without a resource manager, so callers check before comparing.
const char* ui_HomepageMarkerUrl() {
  IResourceManager* resources = uiAppContext::ResourceManager();
  return resources ? resources->GetString(uiMainFrame::kHomeMarkerTextId) : nullptr;
}

int ui_IsHomepageBookmark(int32_t index) {
  const char* marker = ui_HomepageMarkerUrl();
  // Without this check an empty marker would match a bookmark whose URL is empty.
  if (!marker || !*marker) return 0;
  char url[kUrlMax + 1] = {};
  if (ui_PageStorage_GetUrl(index, kUrlMax, url) != 1) return 0;
  // The match is byte for byte, so a difference in case or a trailing slash makes it another page.
  return std::strcmp(url, marker) == 0 ? 1 : 0;
}
