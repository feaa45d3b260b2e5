// Helpers that the title bar, the main frame, the browser view and the
// screens share on top of the toolkit's (uiShared.h, included here): the
// screens' command bar, the way back from a screen to the page, favicon
// pixels, and the favorites' look-ups and export to the platform. UI thread
// only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/pages/uiImagePixels.h"
#include "ui/toolkit/uiShared.h"

class IBase;
class IMemoryStream;
class uiBrowser;
class uiPainter;
class uiWindow;
struct uiCommandItem;

// A favicon as the platform gets it: 32 x 32 pixels of 16 bits.
constexpr int32_t UI_FAVICON_SIDE = 32;
constexpr uint32_t UI_FAVICON_BYTES = 2048;

// The main frame's command bar for a screen in front: the three items, the
// owner hearing their commands at once (screen mode, no label bubble).
void ui_SetScreenCommandBar(uiWindow* owner, const uiCommandItem& left, const uiCommandItem& middle,
                            const uiCommandItem& right);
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
