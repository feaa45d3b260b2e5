// The view commands: flat functions over a view controller and its
// viewport (see uiViewApi.h).
#include "ui/app/view/uiViewApi.h"

#include <new>

#include "framework/fwWString.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/app/view/uiWebViewText.h"

namespace {

// Longest home page the settings hand to GoHome, with its zero byte.
constexpr uint32_t kHomeUrlBuffer = 2048;

// Null when the view, its core or the core's node interface is missing. A pointer that does come
// back holds a reference the caller has to Release, as ui_GetNodeRect and ui_CancelSelection do.
IEngineNodes* NodesOf(uiWebView* view) {
  IEngineView* core = view ? view->CoreView() : nullptr;
  void* out = nullptr;
  if (!core || fw_Failed(fw_QueryInterface(core, CORE_IID_NODES, &out)) || !out) return nullptr;
  return static_cast<IEngineNodes*>(out);
}

// Any output pointer may be null, so a caller can ask for just the parts it needs.
void PutRect(const fwRect& rect, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (x) *x = rect.left;
  if (y) *y = rect.top;
  if (width) *width = rect.Width();
  if (height) *height = rect.Height();
}

}  // namespace

// ------------------------------------------------------------- creation

uiViewport* ui_CreateViewport(int32_t surfaceWidth, int32_t surfaceHeight, int32_t snapshotWidth,
                              int32_t snapshotHeight) {
  auto* viewport = new (std::nothrow) uiViewport();
  if (!viewport) return nullptr;
  // A viewport whose Init answers 0 is deleted here, so the caller gets either an initialised
  // object that it owns or null.
  if (!viewport->Init(surfaceWidth, surfaceHeight, snapshotWidth, snapshotHeight)) {
    delete viewport;
    return nullptr;
  }
  return viewport;
}

// -------------------------------------------------------- view commands

int ui_HoldPage(uiWebView* view) {
  if (!view) return UI_API_NO_VIEW;
  IEngineView* core = view->CoreView();
  // The && binds before the ?:, so a view without a core gives UI_API_FAIL, while a null view has
  // already left with UI_API_NO_VIEW.
  return core && !fw_Failed(core->HoldPage()) ? UI_API_OK : UI_API_FAIL;
}

int ui_ReleasePage(uiWebView* view) {
  if (!view) return UI_API_NO_VIEW;
  IEngineView* core = view->CoreView();
  return core && !fw_Failed(core->ReleasePage()) ? UI_API_OK : UI_API_FAIL;
}

int ui_SyncViewport(uiWebView* view) {
  if (!view) return UI_API_FAIL;
  uiViewport* viewport = view->Viewport();
  // A view without a viewport has nothing to sync and counts as success; only a 0 from
  // SyncWithCore fails.
  if (viewport && viewport->SyncWithCore() == 0) return UI_API_FAIL;
  return UI_API_OK;
}

int ui_EndViewportScroll(uiWebView* view, uint8_t redraw) {
  if (!view) return UI_API_FAIL;
  uiViewport* viewport = view->Viewport();
  if (viewport && viewport->EndScroll(redraw) == 0) return UI_API_FAIL;
  return UI_API_OK;
}

int ui_StartSmartZoom(uiWebView* view) {
  uiViewport* viewport = view ? view->Viewport() : nullptr;
  if (!viewport) return UI_API_FAIL;
  // The update timer is stopped before the zoom begins. UI_API_OK says only that there was a
  // viewport, as nothing is read back from SmartZoom.
  viewport->StopUpdateTimer();
  viewport->SmartZoom();
  return UI_API_OK;
}

// The viewport, when there is one, does the whole scroll. Otherwise the core scrolls with both
// signs turned: a dy of 30 reaches it as -30. That path does not touch the overscroll outputs, so
// callers preset them.
int uiWebView::ScrollBy(int32_t dx, int32_t dy, int32_t* overscrollX, int32_t* overscrollY) {
  if (m_viewport) return m_viewport->ScrollBy(dx, dy, overscrollX, overscrollY);
  if (m_coreView) m_coreView->ScrollBy(-dx, -dy);
  return UI_API_OK;
}

int ui_ClampScroll(uiWebView* view, int32_t dx, int32_t dy, int32_t* overscrollX, int32_t* overscrollY) {
  uiViewport* viewport = view ? view->Viewport() : nullptr;
  if (!viewport) return UI_API_FAIL;
  // The allowed distances start as the full request and stay local; the caller learns only the
  // overscroll.
  int32_t allowedX = dx, allowedY = dy;
  viewport->ClampScroll(dx, dy, &allowedX, &allowedY, overscrollX, overscrollY);
  return UI_API_OK;
}

int ui_GetReferer(uiWebView* view, uintptr_t, uint32_t size, char* buffer) {
  if (!view) return UI_API_NO_VIEW;
  fwString referer;
  if (!view->GetReferer(&referer)) return UI_API_NO_REFERER;
  // Never beyond the caller's size, whole characters, always zero-ended.
  if (buffer && size > 0) {
    // One byte is kept back for the zero: a size of 8 copies at most 7 bytes, or 6 if a two-byte
    // character would straddle the limit. With a null buffer or size 0 the copy is skipped and the
    // result still tells whether there is a referer.
    uint32_t n = uiwv::Utf8Fit(referer.GetString(), uint32_t(referer.GetLength()), size - 1);
    std::memcpy(buffer, referer.GetString(), n);
    buffer[n] = 0;
  }
  return UI_API_OK;
}

int ui_SetViewActive(uiWebView* view, uint8_t active) {
  if (!view) return UI_API_NO_VIEW;
  IEngineView* core = view->CoreView();
  // Without a core there is nothing to switch, which counts as success. A core that refuses
  // answers UI_API_NO_VIEW, the same code as a null view.
  if (!core) return UI_API_OK;
  return fw_Failed(core->SetActive(active)) ? UI_API_NO_VIEW : UI_API_OK;
}

int uiWebView::SetViewSize(int32_t width, int32_t height) {
  if (!m_coreView || fw_Failed(m_coreView->SetViewSize(width, height))) return UI_API_FAIL;
  // Settings are applied again only after the core has accepted the new size.
  ApplySettings();
  return UI_API_OK;
}

int uiWebView::GoHome() {
  char url[kHomeUrlBuffer] = {};
  uint32_t size = sizeof url;
  if (!ui_GetSetting(KEY_HOME_URL, url, &size)) return UI_API_OK;
  // Ends the string at index 2047 whatever the setting wrote, before url is read as text.
  url[sizeof url - 1] = 0;
  // An empty home page loads nothing and is still UI_API_OK.
  if (size == 0 || url[0] == 0) return UI_API_OK;
  LoadUrl(url);
  return UI_API_OK;
}

int ui_FindText(uiWebView* view, const char* text) {
  if (!text) return UI_API_FAIL;
  if (!view) return UI_API_NO_VIEW;
  IEngineView* core = view->CoreView();
  void* out = nullptr;
  if (!core || fw_Failed(fw_QueryInterface(core, CORE_IID_FINDER, &out)) || !out) return UI_API_FAIL;
  auto* finder = static_cast<IEngineFinder*>(out);
  fwWString wide = uiwv::Wide(text);
  fwResult r = wide.IsNull() ? FW_FAIL : finder->Find(wide.GetBuffer());
  // The result is held in r so that the finder is released on every path, including a text that
  // could not be converted.
  finder->Release();
  return fw_Failed(r) ? UI_API_FAIL : UI_API_OK;
}

int ui_GetNodeRect(uiWebView* view, uintptr_t node, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (!view) return UI_API_NO_VIEW;
  fwRect rect;
  if (node) {
    if (IEngineNodes* nodes = NodesOf(view)) {
      // A failed call may have left part of a result, so the rectangle is reset. A zero node, a
      // missing interface and a failed lookup thus all report the default rectangle with
      // UI_API_OK.
      if (fw_Failed(nodes->GetNodeRect(reinterpret_cast<IBase*>(node), &rect))) rect = fwRect();
      nodes->Release();
    }
  }
  PutRect(rect, x, y, width, height);
  return UI_API_OK;
}

int ui_CancelSelection(uiWebView* view) {
  if (!view) return UI_API_NO_VIEW;
  IEngineNodes* nodes = NodesOf(view);
  if (!nodes) return UI_API_FAIL;
  fwResult r = nodes->CancelSelection(0);
  nodes->Release();
  return fw_Failed(r) ? UI_API_FAIL : UI_API_OK;
}

int ui_GetElementRect(uiWebView* view, uintptr_t element, uintptr_t, int32_t* x, int32_t* y, int32_t* width,
                      int32_t* height) {
  if (!view) return UI_API_NO_VIEW;
  fwRect rect;
  // Unlike ui_GetNodeRect, a failure here returns before PutRect and leaves the caller's outputs
  // as they were.
  if (!element || !view->GetElementRect(element, &rect)) return UI_API_FAIL;
  PutRect(rect, x, y, width, height);
  return UI_API_OK;
}

int ui_GetElementPartRect(uiWebView* view, uintptr_t element, int32_t index, int32_t* x, int32_t* y,
                          int32_t* width, int32_t* height) {
  if (!view) return UI_API_NO_VIEW;
  fwRect rect;
  if (!element || !view->GetElementPartRect(element, index, &rect)) return UI_API_FAIL;
  PutRect(rect, x, y, width, height);
  return UI_API_OK;
}

int uiWebView::ReplyDialog(int32_t answer, const char* text) {
  // The core takes the answer to the dialog it raised last.
  IEngineView* core = CoreView();
  void* out = nullptr;
  if (!core || fw_Failed(fw_QueryInterface(core, CORE_IID_DIALOG_REPLY, &out)) || !out) return UI_API_FAIL;
  auto* reply = static_cast<IEngineDialogReply*>(out);
  // uiViewDialog::Answer sends a prompt as 1 with its text, or as 0 with null when there is none.
  // The text is valid only during this call: uiViewMessageBox::OnButton frees it once Answer
  // returns.
  const fwResult r = reply->ReplyDialog(answer, text);
  reply->Release();
  return fw_Failed(r) ? UI_API_FAIL : UI_API_OK;
}

int ui_SetPaintMode(uiWebView* view, int32_t flag) {
  if (!view) return UI_API_NO_VIEW;
  // The core's result is not looked at, and a view without a core also answers UI_API_OK.
  if (IEngineView* core = view->CoreView()) core->SetPaintMode(flag);
  return UI_API_OK;
}
