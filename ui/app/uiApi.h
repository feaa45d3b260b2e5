// The flat functions through which the application, the browser view, the
// screens and the toolkit reach a view controller, its viewport, the UI
// settings and the singletons of downloads, favicons and gestures without
// knowing their classes. View commands take the controller (the view
// handle) first and answer small numbers: UI_API_OK 1, UI_API_FAIL 2 (no
// core view, no viewport, the core refused, a missing argument),
// UI_API_NO_VIEW 3 (null controller), UI_API_NO_REFERER 26.
//
// UI thread only. The three singletons live from first use to the end of
// the run (the download manager also ends with ui_StopDownload; the gesture
// table with its release, which writes its file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/pages/uiFaviconCache.h"

class IBase;
class mwWindow;
class uiWebView;
class uiViewport;

constexpr int UI_API_OK = 1;
constexpr int UI_API_FAIL = 2;
constexpr int UI_API_NO_VIEW = 3;
constexpr int UI_API_NO_REFERER = 26;

// ---- creation
uiWebView* ui_CreateWebView(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t ignored,
                            mwWindow* parent);
uiViewport* ui_CreateViewport(int32_t surfaceWidth, int32_t surfaceHeight, int32_t snapshotWidth,
                              int32_t snapshotHeight);

// ---- view commands
int ui_HoldPage(uiWebView* view);
int ui_ReleasePage(uiWebView* view);
int ui_SyncViewport(uiWebView* view);
int ui_EndViewportScroll(uiWebView* view, uint8_t redraw);
int ui_StartSmartZoom(uiWebView* view);
int ui_ClampScroll(uiWebView* view, int32_t dx, int32_t dy, int32_t* overscrollX, int32_t* overscrollY);
int ui_GetReferer(uiWebView* view, uintptr_t ignored, uint32_t size, char* buffer);
int ui_SetViewActive(uiWebView* view, uint8_t active);
int ui_FindText(uiWebView* view, const char* text);
int ui_GetNodeRect(uiWebView* view, uintptr_t node, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
int ui_CancelSelection(uiWebView* view);
int ui_GetElementRect(uiWebView* view, uintptr_t element, uintptr_t ignored, int32_t* x, int32_t* y,
                      int32_t* width, int32_t* height);
int ui_GetElementPartRect(uiWebView* view, uintptr_t element, int32_t index, int32_t* x, int32_t* y,
                          int32_t* width, int32_t* height);
int ui_SetPaintMode(uiWebView* view, int32_t flag);

// ---- settings (no view controller)
int32_t ui_GetSettingInt(uint32_t key);
uint8_t ui_GetSettingBool(uint32_t key);
int ui_GetSetting(uint32_t key, void* value, uint32_t* size);
int ui_SetSettingString(uint32_t key, const char* text);
int ui_SetSettingInt(uint32_t key, int32_t value);

// ---- downloads, favicons, gestures
// The download manager's Start on the singleton (made when missing): the
// frame's window receives the steps; the listener is set on the singleton
// first. 1, or 2 for a missing window or URL.
int ui_StartDownload(mwWindow* window, const char* url, const char* contentType, const char* fileName,
                     uint8_t flag);
// Stops a running transfer and ends the manager: 1.
int ui_StopDownload();
// The running transfer's received and expected bytes in words 0 and 1 and
// its file name (zero-ended, cut to fit) from byte 8 of a record of `size`
// bytes: 1, or 2 without a transfer or a record of at least 9 bytes.
int ui_GetDownloadStatus(uint8_t* record, size_t size);
// Favicons, on the favicon cache: 1 stored, else 2.
int ui_AddFavicon(const char* pageUrl, const char* iconUrl, const uint8_t* bytes, uint32_t size);
// The action (0-8) of the first entry of a gesture id in the gesture table
// (made and loaded on first use): 1, or 0 without an out word or an entry.
int ui_GetGestureAction(int32_t gestureId, int32_t* action);

// ---- web search
// The longest search URL with its zero byte: the size of the output buffer.
constexpr size_t UI_SEARCH_URL_BUFFER = 2049;
// The web-search URL of the provider KEY_WEB_SEARCH_ENGINE names (0-5) for a
// query into `output` (UI_SEARCH_URL_BUFFER bytes): the provider's prefix and
// the query's UTF-8 bytes percent-encoded (letters, digits and "-._~" kept).
// 1, or 0 without a buffer or query, for an index outside the providers, or
// when the URL would not fit (the buffer is then left empty).
int ui_BuildSearchUrl(uintptr_t ignored, const char* query, uintptr_t ignored2, char* output);
// The prefix of provider `index` (0-5), or null.
const char* ui_SearchUrlPrefix(int32_t index);
