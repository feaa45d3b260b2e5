// The browser view's place on the screen: the layout change (the view's
// rectangle, the core view's size, the zoom that follows the width, the
// scroll position brought back into the page), the find bar sliding in
// above the page and out again, the small snapshot of the view for history
// and favorites, and scrap mode (the selection the user drags over the page
// and the scrap bar it ends in).
#include <algorithm>
#include <new>

#include "framework/fwObject.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiFindBar.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiNoticeWindow.h"
#include "ui/app/view/uiScrapBar.h"
#include "ui/app/view/uiScrapSelector.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewOverlay.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"

namespace {

constexpr uint32_t kLayoutView = 0;
constexpr uint32_t kLayoutFindBar = 178;
constexpr uint32_t kFindSlideMs = 300;
constexpr uint32_t kFindMoveOutMs = 150;
constexpr int32_t kSnapshotPercent = 25;

uiFindBar* (*g_findScreen)() = nullptr;

fwRect ScreenRect(uiWindow* window) {
  fwRect rect;
  if (window && window->Native()) window->Native()->GetRect(2, &rect);
  return rect;
}

// The frame keyboard: the input keyboard the frame holds, while it shows.
uiWindow* VisibleKeyboard(uiViewHost* frame) {
  uiWindow* keyboard = frame ? frame->InputKeyboard() : nullptr;
  return keyboard && keyboard->Native() && keyboard->IsVisible() ? keyboard : nullptr;
}


// The scrap unit's windows for the selector.
class ScrapWindows final : public uiScrapWindowMaker {
 public:
  uiWindow* CreateHint(uiWindow* parent, const fwRect* rect) override {
    auto* notice = new (std::nothrow) uiNoticeWindow();
    if (!notice) return nullptr;
    if (!notice->Create(parent, rect)) {
      delete notice;
      return nullptr;
    }
    return notice;
  }
  uiWindow* CreateDialog(uiWindow* parent, const fwRect* rect, IBase* image, int32_t width, int32_t height) override {
    auto* bar = new (std::nothrow) uiScrapBar();
    if (!bar) return nullptr;
    bar->Create(parent, rect, image, width, height);
    if (!bar->Native()) {
      bar->Destroy();
      delete bar;
      return nullptr;
    }
    return bar;
  }
};

ScrapWindows g_scrapWindows;

}  // namespace

void uiBrowser::SetFindScreenSource(uiFindBar* (*source)()) { g_findScreen = source; }

int32_t uiBrowser::FollowWidthZoom(int32_t zoom, int32_t newWidth, int32_t oldWidth, int32_t maximum,
                                   int32_t minimum) {
  // No old width, no ratio: the zoom stays.
  if (oldWidth == 0) return zoom;
  const float ratio = float(newWidth) / float(oldWidth);
  const float product = float(zoom) * ratio;
  int32_t result = int32_t(double(product) + 0.5);
  if (result > maximum) result = maximum;
  if (result < minimum) result = minimum;
  return result;
}

int32_t uiBrowser::IntoPageAxis(int32_t position, int32_t view, int32_t document) {
  if (position < 0) return position;
  if (position + view > document) return position + view - document;
  return 0;
}

void uiBrowser::OnLayoutChanged(uint32_t) {
  // 1. The zoom steps stop.
  m_stepTimer.Stop();
  // 2. The old place and the new one.
  fwRect old;
  if (Native()) Native()->GetRect(1, &old);
  fwRect rect = ui_LayoutRect(kLayoutView);
  m_createRect = rect;
  uiViewHost* frame = uiViewHost::Current();
  // 3. Room above the page.
  rect.top += RoomAbove();
  // 4. Room below for the command bar and the keyboard of an edited field
  // (which stands above the bar).
  rect.bottom -= RoomBelow();
  uiWindow* keyboard = VisibleKeyboard(frame);
  if (FieldEdited() && keyboard) rect.bottom -= ScreenRect(keyboard).Height();
  // 5.
  if (IsActiveView()) SetupCommandBar();
  // 6.
  if (m_controller) m_controller->SetRect(rect.left, rect.top, rect.Width(), rect.Height());
  uiWindow::SetRect(&rect, 1);
  SetContentSize(rect.Width(), rect.Height());
  // 7. A key zoom is ended by a turn of the screen.
  if ((m_mode == BVMODE_ZOOM || m_mode == BVMODE_KEY_ZOOM) && (m_lastKey == KC_UP || m_lastKey == KC_DOWN))
    EndZoomMode();
  if (m_controller) {
    // 8. The core view's size: the part of the page that is seen, so that
    // its end can be scrolled into view above the command bar.
    m_controller->SetViewSize(rect.Width(), rect.Height());
    // 9. The zoom follows the width unless the page fixed its own.
    if (m_controller->MetaZoom() <= 0) {
      int32_t zoom = 0;
      m_controller->GetZoomPercent(&zoom);
      m_controller->SetZoomPercent(FollowWidthZoom(zoom, rect.Width(), old.Width(), m_controller->GetMaxZoomPercent(),
                                                   m_controller->GetMinZoomPercent()));
    }
    // 10. The scroll position back into the page.
    if (uiViewport* viewport = m_controller->Viewport()) {
      int32_t docW = 0, docH = 0, x = 0, y = 0;
      m_controller->GetDocumentSize(&docW, &docH);
      const int32_t viewW = m_controller->Width(), viewH = m_controller->Height();
      if (docW < viewW) docW = viewW;
      if (docH < viewH) docH = viewH;
      m_controller->GetScrollPosition(&x, &y, 0);
      const int32_t dx = IntoPageAxis(x, viewW, docW), dy = IntoPageAxis(y, viewH, docH);
      if (dx != 0 || dy != 0) {
        viewport->SyncWithCore();
        m_controller->ScrollBy(dx, dy, nullptr, nullptr);
        viewport->EndScroll(1);
      }
    }
  }
  // 11. The notice overlay keeps its band above the page.
  if ((!m_controller || !m_controller->MainFrameLoading()) && m_findBarMode != 1 && m_overlay.shown) {
    fwRect below = m_createRect;
    below.top += NoticeOverlayHeight() + 1;
    MoveWithinCreationRect(below);
  }
  // 12. A selection in progress ends without a capture.
  if (m_scrapMode) FinishScrapSelection(0, 0, 0);
}

int32_t uiBrowser::RoomAbove() const {
  uiViewHost* frame = uiViewHost::Current();
  uiWindow* title = ui_MainFrame::TitleBar();
  const bool titleShown = title && title->Native() && title->IsVisible();
  // A title bar on the screen always has the page below it: under it the
  // page's top could be neither seen nor reached.
  const int32_t titleHeight = titleShown ? ScreenRect(title).Height() : 0;
  if (m_findBarMode == 1) return std::max(ui_LayoutRect(kLayoutFindBar).Height(), titleHeight);
  if (!frame) return 0;
  const uint32_t mode = frame->ViewMode();
  if (titleShown || (!ui_GetSettingInt(KEY_OPTIMIZATION_MODE) && (mode == 0 || mode == 2)))
    return title ? ScreenRect(title).Height() : 0;
  return 0;
}

int32_t uiBrowser::RoomBelow() const {
  uiViewHost* frame = uiViewHost::Current();
  uiWindow* bar = frame ? frame->CommandBar() : nullptr;
  // A command bar on the screen has the page above it: under it the page's
  // end could be neither seen nor reached.
  return bar && bar->Native() && bar->IsVisible() ? ScreenRect(bar).Height() : 0;
}

void uiBrowser::MoveWithinCreationRect(const fwRect& rect) {
  const fwRect keep = m_createRect;
  ui_SetWindowRect(this, &rect);
  m_createRect = keep;
}

int32_t uiBrowser::NoticeOverlayHeight() const {
  return m_overlay.shown && m_viewOverlay ? ScreenRect(m_viewOverlay).Height() : 0;
}

void uiBrowser::SetViewMode(uint32_t mode) {
  if (mode == m_findBarMode) return;
  m_findBarMode = mode;
  uiFindBar* findBar = g_findScreen ? g_findScreen() : nullptr;
  if (mode == 0) {
    ui_BeginTransition();
    int queued = 0;
    if (findBar) {
      queued = ui_AddSlideOutTransition(findBar, UIDIR_UP, 0, kFindSlideMs);
      findBar->Show(0, 0, 1);
    }
    const fwRect old = ScreenRect(this);
    fwRect rect = m_createRect;
    rect.top += RoomAbove();
    rect.bottom -= RoomBelow();
    if (const int32_t notice = NoticeOverlayHeight()) {
      rect.top += notice;
      m_viewOverlay->Show(1, 1, 1);
    }
    MoveWithinCreationRect(rect);
    if (m_controller) m_controller->SetViewSize(rect.Width(), rect.Height());
    const fwPoint from(old.left, old.top);
    const int moved =
        ui_AddWindowTransition(this, UIDIR_UP, &from, old.top - rect.top, 0, kFindMoveOutMs, UIEASE_LINEAR);
    if (queued && moved) ui_RunTransition(1);
    return;
  }
  // Showing: without a find screen the mode is stored and nothing moves.
  if (!findBar) return;
  const fwRect barRect = ui_LayoutRect(kLayoutFindBar);
  findBar->Create(uiAppContext::MainFrame(), &barRect);
  findBar->Show(1, 0, 1);
  ui_BeginTransition();
  const int32_t height = barRect.Height();
  const int slid = ui_AddSlideTransition(findBar, UIDIR_DOWN, 0, kFindSlideMs);
  const fwPoint from(m_createRect.left, m_createRect.top);
  const int moved = ui_AddWindowTransition(this, UIDIR_DOWN, &from, height, 0, kFindSlideMs, UIEASE_LINEAR);
  if (slid && moved) ui_RunTransition(1);
  fwRect rect = m_createRect;
  rect.top += RoomAbove();
  rect.bottom -= RoomBelow();
  MoveWithinCreationRect(rect);
  if (m_controller) m_controller->SetViewSize(rect.Width(), rect.Height());
}

int uiBrowser::CaptureSnapshot(IBase** out) {
  if (ui_GetSettingInt(KEY_OPTIMIZATION_MODE)) return 2;
  if (!out) return 3;
  *out = nullptr;
  fwRect client;
  GetClientRect(&client);
  const fwSize size(client.right * kSnapshotPercent / 100, client.bottom * kSnapshotPercent / 100);
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT) || !object) return 3;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  if (!itf) return 3;
  fwRef held(static_cast<IBase*>(itf));
  static_cast<IBase*>(itf)->Release();  // `held` keeps one
  auto* snapshot = static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
  if (fw_Failed(snapshot->Create(&size, 0))) return 3;
  if (fw_Failed(snapshot->SetScalePercent(kSnapshotPercent))) return 3;
  // The core paints the page under the client rectangle into the snapshot's
  // canvas, scaled down: a page the core holds still (scrap mode, a gesture)
  // leaves its window unpainted, and a capture of the window would be black.
  // Without a core view to ask, the window is captured as it paints.
  mwCanvas* canvas = nullptr;
  snapshot->GetCanvas(&canvas);
  bool painted = false;
  int32_t zoom = 0;
  if (m_controller && canvas && fw_Succeeded(canvas->SetZoom(kSnapshotPercent)) &&
      fw_Succeeded(canvas->GetZoom(&zoom)) && zoom == kSnapshotPercent) {
    painted = m_controller->PaintViewArea(canvas, 0, 0, client.Width(), client.Height());
    canvas->SetZoom(100);
  }
  if (!painted && (!Native() || fw_Failed(snapshot->CaptureWindow(Native(), &client)))) return 3;
  IBase* image = nullptr;
  if (fw_Failed(snapshot->GetImage(&image)) || !image) return 3;
  *out = image;
  return 1;
}

void uiBrowser::EnterScrapMode() {
  uiViewHost* frame = uiViewHost::Current();
  if (frame) frame->SetViewMode(1);
  // The keyboard goes away and the view takes its whole rectangle again.
  if (VisibleKeyboard(frame)) {
    frame->DestroyInputKeyboard();
    OnLayoutChanged(0);
  }
  uiScrapSelector::SetWindowMaker(&g_scrapWindows);
  delete m_scrapSelector;
  m_scrapSelector = new (std::nothrow) uiScrapSelector();
  if (m_scrapSelector) m_scrapSelector->ShowNotice();
  m_scrapMode = 1;
  if (m_controller) m_controller->HoldPage();
}

fwResult uiBrowser::OnScrapPointerDown(int32_t x, int32_t y) {
  ui_SyncViewport(m_controller);
  if (m_controller) m_controller->ScrollBy(0, 0, &m_kinetic.bounceX, &m_kinetic.bounceY);
  // The selector hides its hint, marks the press and keeps the page's
  // scroll position at the press.
  m_scrapSelector->Press(x, y);
  return UI_HANDLED_SUCCESS;
}

fwResult uiBrowser::OnScrapPointerMove(int32_t x, int32_t y) {
  if (m_mode == BVMODE_IDLE) m_scrapSelector->Move(x, y);
  return UI_HANDLED_SUCCESS;
}

fwResult uiBrowser::OnScrapPointerUp(int32_t x, int32_t y) {
  if (m_mode == BVMODE_IDLE) FinishScrapSelection(x, y, 1);
  return UI_HANDLED_SUCCESS;
}

void uiBrowser::FinishScrapSelection(int32_t x, int32_t y, int commit) {
  m_movedPage = 1;
  if (m_controller && m_controller->CoreView()) m_controller->CoreView()->ReleasePage();
  m_scrapMode = 0;
  if (m_scrapSelector) {
    // Release captures the rectangle and opens the scrap bar, or tells that
    // the rectangle is unsuitable; Abandon only ends the drag.
    if (commit) m_scrapSelector->Release(x, y);
    else m_scrapSelector->Abandon(x, y);
  }
  if (m_controller && m_controller->Viewport()) m_controller->Viewport()->EndScroll(1);
}

void uiBrowser::ExitScrapMode() {
  // A selection still on holds the core page: it ends first (without a
  // capture), or the page would stay held with its window unpainted.
  if (m_scrapMode) FinishScrapSelection(0, 0, 0);
  if (!m_scrapSelector) return;
  uiScrapSelector* selector = m_scrapSelector;
  m_scrapSelector = nullptr;
  selector->HideNotice();
  selector->ReleaseOverlays();
  delete selector;
}
