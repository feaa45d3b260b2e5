// The view commands: the flat functions through which the application, the
// main frame and the screens reach a view controller and its viewport
// without knowing their classes. They take the controller (the view handle)
// first and answer the numbers of uiApi.h (UI_API_OK, UI_API_FAIL,
// UI_API_NO_VIEW, UI_API_NO_REFERER). UI thread only.
#pragma once

#include <cstdint>

#include "ui/app/base/uiApi.h"

class mwWindow;
class uiWebView;
class uiViewport;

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
