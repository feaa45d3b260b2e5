// Helpers that the title bar, the main frame, the browser view and the
// screens share on top of the toolkit's (uiShared.h, included here): favicon
// pixels, and the favorites' look-ups and export to the platform (what the
// screens share of the main frame is in ui/app/frame/uiScreenCommon.h). UI
// thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/pages/uiImagePixels.h"
#include "ui/toolkit/uiShared.h"

class IBase;
class IMemoryStream;
class uiPainter;
class uiWindow;

// The bookmark root's folder of the favorites bar and the carrier home
// bookmark (exact bytes).
constexpr const char* UI_FAVORITE_BAR_TITLE = "FavoriteBar";
constexpr const char* UI_HOME_BOOKMARK_TITLE = "MRL Home";

// A favicon as the platform gets it: 32 x 32 pixels of 16 bits.
constexpr int32_t UI_FAVICON_SIDE = 32;
constexpr uint32_t UI_FAVICON_BYTES = 2048;

// The URL's favicon as 32 x 32 16-bit pixels into `buffer` (2048 bytes): 1
// when copied. Without a buffer it reports the size and dimensions it needs
// (1 when it could report either). `size` and `dims` may be null.
int ui_GetFaviconBits(const char* url, void* buffer, uint32_t* size, fwSize* dims);
// Steps 4 and 5 of the above for an image at hand: draws it scaled into a
// 32 x 32 snapshot and copies the snapshot's 2048 bytes of pixels. 1 when
// copied; the buffer is not written otherwise.
int ui_CopyFaviconPixels(IBase* favicon, void* buffer);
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
