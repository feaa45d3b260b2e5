// Helpers that the title bar, the main frame, the browser view and the
// screens share: the display orientation, texts shortened with two dots, the
// horizontally stretched three-part image, resizing a window with its
// content, the way back from a screen to the page, and the favorites'
// look-ups and export to the platform. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"

class IBase;
class IMemoryStream;
class uiBrowser;
class uiPainter;
class uiWindow;
struct uiCommandItem;

// Orientations.
constexpr int32_t UI_ORIENTATION_LANDSCAPE = 0;  // wider than high
constexpr int32_t UI_ORIENTATION_PORTRAIT = 1;   // higher than wide
constexpr int32_t UI_ORIENTATION_SQUARE = 2;

// A favicon as the platform gets it: 32 x 32 pixels of 16 bits.
constexpr int32_t UI_FAVICON_SIDE = 32;
constexpr uint32_t UI_FAVICON_BYTES = 2048;

// The three parts of an image stretched across a rectangle: fixed caps on
// both sides and a middle that takes what they leave.
struct uiThreePartImage {
  fwRect rect;
  int32_t leftWidth;
  int32_t leftHeight;
  uint32_t leftImage;  // resource image ids
  int32_t middleWidth;  // not used: the middle takes what the caps leave
  int32_t middleHeight;  // used without the full-height flag
  uint32_t middleImage;
  int32_t rightWidth;
  int32_t rightHeight;
  uint32_t rightImage;
  uint8_t fullHeight;  // 1: every part takes the rectangle's height
};

int32_t ui_GetScreenOrientation();
// Shortens the UTF-8 text in place, by whole characters, so that it fits
// `maxWidth` pixels in the painter's font, ending in "..". A text that
// fits stays as it is.
void ui_EllipsizeText(fwString* text, uiPainter* painter, int32_t maxWidth);
// Left cap, right cap, then the stretched middle, all opaque; the result of
// the last drawing call.
int ui_DrawThreePartImage(uiPainter* painter, uiThreePartImage image);
// The images `left`, `middle` and `right` of the image pack across `rect`,
// each with its own size from the pack; with `fullHeight` every part takes
// the rectangle's height, without it each keeps its own.
uiThreePartImage ui_ThreePartImage(const fwRect& rect, uint32_t left, uint32_t middle, uint32_t right,
                                   uint8_t fullHeight = 1);
// The same for the three ids in order left, middle, right.
inline uiThreePartImage ui_ThreePartImage(const fwRect& rect, const uint32_t ids[3], uint8_t fullHeight = 1) {
  return ui_ThreePartImage(rect, ids[0], ids[1], ids[2], fullHeight);
}
// A command bar item: the command and the UI text `textId` (the fallback
// when the text is missing; an empty label for text 0).
uiCommandItem ui_CommandItem(int32_t command, uint32_t textId, const char* fallback);
// The main frame's command bar for a screen in front: the three items, the
// owner hearing their commands at once (screen mode, no label bubble).
void ui_SetScreenCommandBar(uiWindow* owner, const uiCommandItem& left, const uiCommandItem& middle,
                            const uiCommandItem& right);
// A list row's separator along the bottom of `rect`: the caps (ids[0] and
// ids[2]) at their own size, the middle (ids[1]) stretched between them.
void ui_DrawBottomSeparator(uiPainter* painter, const fwRect& rect, const uint32_t ids[3]);
// Moves and resizes the window and makes its content (and a frame's client
// panel's) that size.
void ui_SetWindowRect(uiWindow* window, const fwRect* rect);
// Back to browser-view mode; the active view fades in.
void ui_CloseScreenToBrowser();
// The main frame's active browser view while it lives, else null.
uiBrowser* ui_ActiveBrowser();
// The URL's favicon as 32 x 32 16-bit pixels into `buffer` (2048 bytes): 1
// when copied. Without a buffer it reports the size and dimensions it needs
// (1 when it could report either). `size` and `dims` may be null.
int ui_GetFaviconBits(const char* url, void* buffer, uint32_t* size, fwSize* dims);
// Steps 4 and 5 of the above for an image at hand: draws it scaled into a
// 32 x 32 snapshot and copies the snapshot's 2048 bytes of pixels. 1 when
// copied; the buffer is not written otherwise.
int ui_CopyFaviconPixels(IBase* favicon, void* buffer);
// The decoded pixels of an image as its bitmap holds them, row after row:
// depth in bits, size, and the buffer of `bytes` bytes, kept while the
// record lives (it holds one reference of the bitmap's stream).
struct uiImagePixels {
  uiImagePixels() = default;
  ~uiImagePixels();
  uiImagePixels(const uiImagePixels&) = delete;
  uiImagePixels& operator=(const uiImagePixels&) = delete;
  uint8_t depth = 0;
  fwSize size;
  uint8_t* data = nullptr;
  int32_t bytes = 0;
  IMemoryStream* stream = nullptr;
};
// Fills an empty record from an image (decoding it first when it holds no
// bitmap yet); false when it has no pixels.
bool ui_GetImagePixels(IBase* image, uiImagePixels* out);
// Stores the key as the bookmark's store key and hands title, URL and
// favicon to the platform. Always 1.
int ui_ExportBookmarkToPlatform(int32_t index, uint32_t key);
// The favorites bar folder ("FavoriteBar", exact bytes) and the carrier
// home bookmark ("MRL Home") among the bookmark root's children: their
// indices, -1 when missing.
int32_t ui_FindFavoriteBarFolder();
int32_t ui_FindHomeBookmark();
// Whether the bookmark root holds the favorites bar folder ("FavoriteBar",
// exact bytes) and the carrier home bookmark ("MRL Home"). The argument is
// not used.
int ui_HasFavoriteBarFolder(const char* unused);
int ui_HasHomeBookmark(const char* unused);
// Whether the item's URL is the home-page marker URL (exact bytes).
int ui_IsHomepageBookmark(int32_t index);
// The home-page marker URL (the UI text of the main frame's carrier home
// bookmark), or null without the resource manager.
const char* ui_HomepageMarkerUrl();
