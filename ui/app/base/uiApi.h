// The flat functions through which the application, the browser view, the
// screens and the toolkit reach the UI settings and the singletons of
// downloads, favicons and gestures without knowing their classes (the view
// commands over a view controller are in ui/app/view/uiViewApi.h). The
// answers are small numbers: UI_API_OK 1, UI_API_FAIL 2 (no core view, no
// viewport, the core refused, a missing argument), UI_API_NO_VIEW 3 (null
// controller), UI_API_NO_REFERER 26.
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

constexpr int UI_API_OK = 1;
constexpr int UI_API_FAIL = 2;
constexpr int UI_API_NO_VIEW = 3;
constexpr int UI_API_NO_REFERER = 26;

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
