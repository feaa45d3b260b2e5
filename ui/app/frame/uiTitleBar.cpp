// The title bar (see uiTitleBar.h): its life, layout, showing and painting.
#include "framework/ids/uiResultCodes.h"
#include "ui/app/frame/uiTitleBar.h"

#include <cstring>
#include <new>
#include <utility>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiLoadProgressBar.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiUrlInputPopup.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiFavoritesPopup.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTextView.h"
#include "ui/app/frame/uiTitleBarInternal.h"

using namespace ui_titlebar;

namespace ui_titlebar {

bool Landscape() { return ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE; }

uiMainFrame* Frame() { return uiMainFrame::Current(); }

// A window counts as shown when it exists, has a native window and reports itself visible. Null
// gives false, so members that are not created yet can be passed as they are.
bool Visible(uiWindow* window) { return window && window->Native() && window->IsVisible(); }

// The caller's pointer is cleared before the release starts, so whatever runs while the window
// ends finds null instead of a window on its way out. A second call on the same member then does
// nothing.
void DeleteWindow(uiWindow*& window) {
  if (!window) return;
  uiWindow* gone = window;
  window = nullptr;
  // A window of the bar may go from inside its own event (the cover's tap).
  uiDeferredRelease::End(gone);
}

}  // namespace ui_titlebar

// Without a main frame, or before it has a native window, the event is dropped and the caller is
// not told.
void uiTitleBar::PostToFrame(uint32_t id, uintptr_t param1, uintptr_t param2) {
  uiMainFrame* frame = Frame();
  if (!frame || !frame->Native()) return;
  fwEvent event = {id, 0, param1, param2};
  frame->Native()->PostEvent(&event);
}

// For windows that were registered with AddControl: the child leaves the control list first, so
// the list keeps no pointer to a window that is being released. The pointer comes by value, so
// callers clear their own member, as Destroy does with std::exchange.
void uiTitleBar::EndChild(uiWindow* child) {
  if (!child) return;
  RemoveControl(child, 0);
  uiDeferredRelease::End(child);
}

uiTitleBar::uiTitleBar() { m_tabOverlap = ui_LayoutMetric(kMetricOverlap); }

uiTitleBar::~uiTitleBar() { uiTitleBar::Destroy(); }

// The order of the steps matters. The font height must be known before the shortcut buttons are
// made, the favorites must be loaded before ComputeLayout because their number shifts the
// right-hand elements, and CreateChildren takes its rectangles from ComputeLayout.
int uiTitleBar::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent || !rect) return 0;
  if (!uiWindow::Create(parent, rect, UIWS_ABSOLUTE)) return 0;
  SetVisibleRect(fwRect(0, 0, rect->Width(), rect->Height()));
  SetContentSize(rect->Width(), rect->Height());
  m_tabOverlap = ui_LayoutMetric(kMetricOverlap);
  m_fontHeight = 24;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    // The product is cut to a whole number: a scale of 1.5 gives 36, and 1.3 gives 31.2 and so 31.
    if (layout->orientation() <= 1 && layout->scaleY() != 1.0f) m_fontHeight = int32_t(24 * layout->scaleY());
  }
  FindFavoritesBarFolder();
  LoadFavoritesBar();
  CreateShortcutButtons();
  ComputeLayout();
  CreateChildren();
  SetProperty(MW_PROP_ORDER, 1);
  return 1;
}

fwResult uiTitleBar::Reserved42() { return UI_HANDLED; }

void uiTitleBar::CreateChildren() {
  m_urlField = new uiHeaderBar();
  if (m_urlField->Create(this, &m_rects[kUrlField], 1, UIHB_KIND_ADDRESS, 1)) {
    m_urlField->SetBarFlags(m_urlField->BarFlags() | UIHB_ADDRESS_COMMIT);
    m_urlField->ApplyColours();
    m_urlField->SetBackgroundColor(kFieldBackColour);
    m_urlField->AddListener(this);
    // ComputeLayout has already run, but at that time there was no field to take the inset, so it
    // is set here.
    KeepUrlOffTheFieldEnd();
    AddControl(m_urlField, 1);
    m_urlField->Show(1, 0, 0);
    if (uiMainFrame* frame = Frame()) frame->SetAddressEdit(m_urlField);
  }
  m_titleView = new uiTextView();
  if (m_titleView->Create(this, &m_rects[kTitleView], 0)) {
    m_titleView->SetTextColour(kTitleColour);
    m_titleView->SetBackgroundColor(kFieldBackColour);
    m_titleView->SetFont(m_fontHeight, 0);
    m_titleView->SetTextAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
    m_titleView->SetText(m_title);
    if (!Landscape()) m_titleView->Show(1, 0, 0);
  }
  struct Spec {
    uint32_t focused, normal;
  };
  // One row per ButtonIndex, in that order: the focused image, then the normal one. OnPaint puts
  // the reload pair 20 and 21 back after a load, so a change here has to be made there too.
  const Spec specs[kButtonCount] = {{645, 645}, {648, 648}, {20, 21}, {205, 618}, {32, 33}};
  for (int32_t i = 0; i < kButtonCount; ++i) {
    auto* button = new uiButton();
    m_buttons[i] = button;
    if (!button->Create(this, &m_buttonRects[i], 0, specs[i].focused, specs[i].normal)) continue;
    button->style |= UIBS_IMAGE;
    button->AddListener(this);
    AddControl(button, 1);
    if (i != kFeed || m_feedShown) button->Show(1, 0, 0);
  }
  ResetFocus();
}

// The timer stops first, so the remaining steps do not have to reckon with animation ticks. The
// base class comes last, after the children have been taken out of the bar.
void uiTitleBar::Destroy() {
  m_animationTimer.Stop();
  ReleaseFavicon();
  DeleteFavoritesPopup();
  // The shortcut buttons point at the favicons held by the favorites records, so they are ended
  // before FreeFavoritesBar gives those favicons back.
  DeleteShortcutButtons();
  FreeFavoritesBar();
  DeleteTabs();
  DeleteWindow(m_cover);
  // The frame was given the URL field in CreateChildren and has to let go of it before the field
  // ends below, or it would keep a pointer to a released window.
  if (uiMainFrame* frame = Frame()) {
    if (m_urlField) frame->SetAddressEdit(nullptr);
  }
  for (uiButton*& button : m_buttons) EndChild(std::exchange(button, nullptr));
  // The title view was not registered with AddControl, so it goes through DeleteWindow and not
  // EndChild. The local copy is needed because a uiTextView pointer cannot bind to the uiWindow*&
  // parameter.
  if (m_titleView) {
    uiWindow* w = m_titleView;
    m_titleView = nullptr;
    DeleteWindow(w);
  }
  EndChild(std::exchange(m_urlField, nullptr));
  uiPanel::Destroy();
}

// ---- layout

int32_t uiTitleBar::ShortcutShift() {
  // The result is the distance by which the URL field's right end and the reload, feed and history
  // buttons move left to make room for the shortcuts. Portrait has the shortcuts in a row of their
  // own and needs no shift.
  if (!Landscape()) return 0;
  const int32_t records = int32_t(m_favorites.GetCount());
  int32_t k = records > kLandscapeShortcuts ? kLandscapeShortcuts : records;
  if (k < 1) k = 1;
  if (records == 0) return 0;
  const fwRect row = ui_LayoutRect(kLayoutShortcutRow);
  // With two buttons of 100 pixels, a row entry 40 wide and a gap of 5, this gives 200 + 40 + 5 +
  // 1 = 246.
  int32_t s =
      k * ui_LayoutMetric(kMetricShortcutWidth) + (row.right - row.left) + ui_LayoutMetric(kMetricShortcutGap) + 1;
  // When all records fit, the more button stays hidden and the slack is given back.
  // CreateShortcutButtons moves its buttons right by the same amount under the same condition, so
  // both places must change together.
  if (records <= kLandscapeShortcuts) s -= kShortcutSlack;
  return s;
}

// Works out rectangles and background images from the orientation, the input mode, the feed state
// and the favorites, and stores them without moving a window. After a change to one of these it
// has to run again, followed by ResizeChildren to apply the result.
void uiTitleBar::ComputeLayout() {
  const bool landscape = Landscape();
  const int32_t s = ShortcutShift();
  const fwRect a = ui_LayoutRect(m_urlInputMode ? 6 : 5);
  const fwRect b = ui_LayoutRect(m_urlInputMode ? 9 : 8);
  // The second entry is relative to the left edge of the first. With a.left at 100, b from 10 to
  // 300 and a shift of 50, the field runs from 110 to 350.
  fwRect field(a.left + b.left, a.top, a.left + b.right - s, a.bottom);
  // With the feed button shown the field stops short of it: a feed entry starting at 500, a shift
  // of 50 and a gap of 4 end the field at 446, while the button starts at 450.
  if (m_feedShown) field.right = ui_LayoutRect(17).left - s - ui_LayoutMetric(kMetricFeedGap);
  m_rects[kUrlField] = field;
  m_rects[kTitleView] = ui_LayoutRect(2);
  m_rects[kFavicon] = ui_LayoutRect(7);
  m_rects[kAnimationArea] = ui_LayoutRect(12);
  // Both edges move by the same amount, so the width is kept. Back and forward lie outside the
  // shifted group and use their layout entries as they are.
  auto shifted = [s](fwRect r) {
    r.left -= s;
    r.right -= s;
    return r;
  };
  m_buttonRects[kBack] = ui_LayoutRect(3);
  m_buttonRects[kForward] = ui_LayoutRect(4);
  m_buttonRects[kReload] = shifted(ui_LayoutRect(11));
  m_buttonRects[kFeed] = shifted(ui_LayoutRect(17));
  m_buttonRects[kHistory] = shifted(ui_LayoutRect(13));
  // These copies make the button places available through ElementRect. The history button has no
  // Element entry, so its rectangle is found in m_buttonRects alone.
  m_rects[kBackButton] = m_buttonRects[kBack];
  m_rects[kForwardButton] = m_buttonRects[kForward];
  m_rects[kReloadButton] = m_buttonRects[kReload];
  m_rects[kFeedButton] = m_buttonRects[kFeed];

  // The bar's background: left cap, tiled middle, right cap.
  if (!landscape) {
    m_backgroundImages[0] = 45, m_backgroundImages[1] = 46, m_backgroundImages[2] = 47;
  } else if (m_favorites.IsEmpty()) {
    m_backgroundImages[0] = 40, m_backgroundImages[1] = 41, m_backgroundImages[2] = 42;
  } else {
    m_backgroundImages[0] = 34, m_backgroundImages[1] = 35, m_backgroundImages[2] = 36;
  }
  fwRect bar = ui_LayoutRect(kLayoutBar);
  const int32_t width = bar.Width();
  const fwSize left = uiAppContext::ImageSize(m_backgroundImages[0]);
  const fwSize right = uiAppContext::ImageSize(m_backgroundImages[2]);
  m_rects[kBackgroundLeft] = fwRect(0, 0, left.width, left.height);
  m_rects[kBackgroundRight] = fwRect(width - right.width, 0, width, right.height);
  m_rects[kBackgroundMiddle] = fwRect(left.width, 0, width - right.width,
                                      uiAppContext::ImageSize(m_backgroundImages[1]).height);

  // The URL field's backgrounds (from the favicon to the field's end) and
  // the progress track over the same area.
  fwRect back(m_urlInputMode ? field.left : m_rects[kFavicon].left - 4, field.top, field.right, field.bottom);
  // The caps keep the width of their images and the middle takes the rest: an area from 100 to 400
  // with caps of 8 gives 100 to 108, 108 to 392 and 392 to 400. The unfocused images set these
  // widths, and the focused set is stretched into the same places.
  const fwSize fl = uiAppContext::ImageSize(kFieldBack[0]);
  const fwSize fr = uiAppContext::ImageSize(kFieldBack[2]);
  m_rects[kFieldBackLeft] = fwRect(back.left, back.top, back.left + fl.width, back.bottom);
  m_rects[kFieldBackRight] = fwRect(back.right - fr.width, back.top, back.right, back.bottom);
  m_rects[kFieldBackMiddle] = fwRect(back.left + fl.width, back.top, back.right - fr.width, back.bottom);
  m_rects[kProgressArea] = back;
  const fwSize pl = uiAppContext::ImageSize(kProgressImages[0]);
  const fwSize pr = uiAppContext::ImageSize(kProgressImages[2]);
  m_rects[kProgressLeft] = fwRect(back.left, back.top, back.left + pl.width, back.bottom);
  m_rects[kProgressRight] = fwRect(back.right - pr.width, back.top, back.right, back.bottom);
  m_rects[kProgressFill] = fwRect(m_rects[kProgressLeft].right, back.top, m_rects[kProgressRight].left, back.bottom);
  KeepUrlOffTheFieldEnd();
}

// Both rectangles end at the same right edge, so the inset equals the width of the right cap: a
// field ending at 400 with a cap starting at 392 gets 8. It has to be set again whenever the
// rectangles are recomputed.
void uiTitleBar::KeepUrlOffTheFieldEnd() {
  // The field's rounded end is drawn under the address field's right part.
  if (m_urlField) m_urlField->SetRightInset(m_rects[kUrlField].right - m_rects[kFieldBackRight].left);
}

void uiTitleBar::GetBarRect(fwRect* out) {
  if (!out) return;
  *out = ui_LayoutRect(kLayoutBar);
  if (!Landscape() && m_favorites.IsEmpty()) out->bottom = ui_LayoutRect(kLayoutShortcutRow).top;
}

void uiTitleBar::PlaceButton(uiButton* button, const fwRect& rect) {
  if (!button) return;
  button->rect = rect;
  ui_SetWindowRect(button, &rect);
}

// The loop leaves out the back button, whose rectangle does not depend on the favorites or the
// feed. OnLayoutChanged, where its layout entry can change, places it separately.
void uiTitleBar::ResizeChildren() {
  if (m_urlField) {
    ui_SetWindowRect(m_urlField, &m_rects[kUrlField]);
  }
  if (m_titleView) ui_SetWindowRect(m_titleView, &m_rects[kTitleView]);
  for (int32_t i = kForward; i < kButtonCount; ++i) PlaceButton(m_buttons[i], m_buttonRects[i]);
}

// The window is touched only when its rectangle differs from the wanted one. The visible rectangle
// and the content size are in the bar's own coordinates, so they start at 0 and must follow every
// change of size.
void uiTitleBar::FitToBar() {
  fwRect want;
  GetBarRect(&want);
  fwRect now;
  if (Native()) Native()->GetRect(1, &now);
  if (now != want) {
    SetRect(&want, 1);
    SetVisibleRect(fwRect(0, 0, want.Width(), want.Height()));
    SetContentSize(want.Width(), want.Height());
  }
}

// The bar first takes the full layout rectangle and FitToBar trims it at the end. The shortcut
// buttons are made anew instead of moved, because their number and width depend on the
// orientation. They, ComputeLayout and ResizeChildren must be done before the tabs and the input
// mode are set up again.
void uiTitleBar::OnLayoutChanged(uint32_t value) {
  const fwRect bar = ui_LayoutRect(kLayoutBar);
  SetRect(&bar, 0);
  SetVisibleRect(fwRect(0, 0, bar.Width(), bar.Height()));
  SetContentSize(bar.Width(), bar.Height());
  m_tabOverlap = ui_LayoutMetric(kMetricOverlap);
  DeleteShortcutButtons();
  CreateShortcutButtons();
  ComputeLayout();
  ResizeChildren();
  PlaceButton(m_buttons[kBack], m_buttonRects[kBack]);
  if (Landscape()) {
    if (m_titleView) m_titleView->Show(0, 0, 0);
    // A hidden bar gets its tabs later, from Show.
    if (Visible(this)) {
      m_tabCount = 0;  // the rectangles changed: build anew
      RebuildTabs();
    }
  } else {
    DeleteTabs();
    if (m_titleView) m_titleView->Show(1, 0, 0);
  }
  // The cover was made for the old layout, so it is ended before SetMode sets the mode up again
  // with the new rectangles.
  if (m_urlInputMode) {
    DeleteWindow(m_cover);
    SetMode(1);
  }
  if (m_urlField && m_urlField->InputPopup()) {
    fwRect anchor = ui_LayoutRect(kLayoutInputPopup);
    anchor.bottom += 1;
    m_urlField->InputPopup()->SetAnchorRect(&anchor);
  }
  FitToBar();
  uiPanel::OnLayoutChanged(value);
}

// ---- showing

fwResult uiTitleBar::Show(int visible, int focus, int releaseCapture) {
  if (visible) {
    // MarkFavoritesDirty just sets a flag; the row is rebuilt here, before the window appears, so
    // the old shortcuts are not shown first.
    if (m_favoritesDirty) RebuildFavoritesBar();
    if (Landscape()) {
      if (m_titleView) m_titleView->Show(0, 0, 0);
    } else {
      DeleteTabs();
      if (m_titleView) m_titleView->Show(1, 0, 0);
    }
  }
  const fwResult result = uiWindow::Show(visible, focus, releaseCapture);
  // The tabs are built after the window has been shown, in line with OnLayoutChanged, which builds
  // them for a visible bar only.
  if (visible && Landscape()) RebuildTabs();
  return result;
}

// The folder index must go back to -1, because FindFavoritesBarFolder returns a known index
// without searching and would miss a folder that was removed or replaced. The layout follows since
// the number of favorites decides the shift, the background and the height in portrait.
void uiTitleBar::RebuildFavoritesBar() {
  m_favoritesDirty = 0;
  DeleteShortcutButtons();
  FreeFavoritesBar();
  m_favoriteFolder = -1;
  FindFavoritesBarFolder();
  LoadFavoritesBar();
  CreateShortcutButtons();
  ComputeLayout();
  ResizeChildren();
  FitToBar();
}

// ---- painting

bool uiTitleBar::ProgressShown() {
  uiBrowser* view = ui_ActiveBrowser();
  if (!view || view->loadPercent <= 0) return false;
  // With the optimization mode on, any percentage above 0 is shown. With it off, the progress is
  // held back while the main frame is still loading.
  return ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0 || !ui_MainFrameLoading(view);
}

void uiTitleBar::PaintBackground(uiPainter& painter) {
  fwRect client;
  GetClientRect(&client);
  painter.FillRect(&client, 0xffffff);
  const fwRect& l = m_rects[kBackgroundLeft];
  const fwRect& m = m_rects[kBackgroundMiddle];
  const fwRect& r = m_rects[kBackgroundRight];
  painter.DrawImage(m_backgroundImages[0], l.left, l.top, 0, 0, kOpaque);
  const int32_t tile = uiAppContext::ImageSize(m_backgroundImages[1]).width;
  // A width of 0 would keep x from advancing and the loop from ending.
  if (tile > 0) {
    // The last tile may run past the middle: from 10 with tiles of 40 and a right cap at 100,
    // tiles start at 10, 50 and 90. The right cap is therefore drawn afterwards, over the overrun.
    for (int32_t x = m.left; x < r.left - 1; x += tile) {
      painter.DrawImage(m_backgroundImages[1], x, m.top, 0, 0, kOpaque);
    }
  }
  painter.DrawImage(m_backgroundImages[2], r.left, r.top, 0, 0, kOpaque);
}

void uiTitleBar::PaintFieldBackground(uiPainter& painter) {
  uiMainFrame* frame = Frame();
  const bool fullScreen = frame && frame->ViewMode() == 0;
  // The focused look needs view mode 0 and a field that has the focus while its input popup is
  // closed.
  const bool focused = fullScreen && m_urlField && m_urlField->HasFocus() && !m_urlField->IsInputPopupVisible();
  const uint32_t* ids = focused ? kFieldBackFocused : kFieldBack;
  const fwRect& l = m_rects[kFieldBackLeft];
  const fwRect& m = m_rects[kFieldBackMiddle];
  const fwRect& r = m_rects[kFieldBackRight];
  painter.FillRect(&m_rects[kProgressArea], kFieldBackColour);
  painter.DrawImageStretched(ids[0], l.left, l.top, l.Width(), l.Height(), kOpaque);
  painter.DrawImageStretched(ids[1], m.left, m.top, m.Width(), m.Height(), kOpaque);
  painter.DrawImageStretched(ids[2], r.left, r.top, r.Width(), r.Height(), kOpaque);
}

void uiTitleBar::PaintProgress(uiPainter& painter) {
  if (!ProgressShown()) return;
  // ProgressShown has just returned true, which rules out a null browser here.
  const int32_t p = ui_ActiveBrowser()->loadPercent;
  const int32_t w = m_rects[kProgressArea].Width();
  const fwRect& left = m_rects[kProgressLeft];
  const fwRect& right = m_rects[kProgressRight];
  painter.DrawImageStretched(kProgressImages[0], left.left, left.top, left.Width(), left.Height(), kOpaque);
  int32_t fill;
  if (p >= 100) {
    painter.DrawImageStretched(kProgressImages[2], right.left, right.top, right.Width(), right.Height(), kOpaque);
    fill = w - right.Width() - left.Width();
  } else {
    // The fill starts after the left cap, so the cap's width comes off: 50 percent of 300 with a
    // cap of 8 gives 142, ending 150 from the area's left. At 2 percent the result is -2 and the
    // cap stands alone. The 64-bit product cannot overflow.
    fill = int32_t(int64_t(w) * p / 100) - left.Width();
  }
  if (fill > 0) painter.DrawImageStretched(kProgressImages[1], left.right, left.top, fill, left.Height(), kOpaque);
}

void uiTitleBar::PaintFavicon(uiPainter& painter) {
  if (m_urlInputMode) return;  // the field lies over it
  const fwRect& r = m_rects[kFavicon];
  if (m_favicon) {
    const fwPoint at(r.left, r.top);
    const fwSize size(r.Width(), r.Height());
    painter.StretchBitmap(m_favicon, &at, &size);
  } else {
    painter.DrawImageStretched(kNoFavicon, r.left, r.top, r.Width(), r.Height(), kOpaque);
  }
}

// The parts are painted from back to front: bar, field, progress, favicon. When PaintProgressOnly
// calls, the bar's background and the reload button are left alone.
fwResult uiTitleBar::OnPaint(const fwRect*) {
  uiPainter painter(this);
  if (!m_progressOnly) PaintBackground(painter);
  PaintFieldBackground(painter);
  PaintProgress(painter);
  PaintFavicon(painter);
  if (m_buttons[kFeed]) {
    // Show is called only when the button's state differs from the wanted one, so an ordinary
    // repaint does not touch its window.
    if (m_feedShown != (Visible(m_buttons[kFeed]) ? 1 : 0)) m_buttons[kFeed]->Show(m_feedShown, 0, 0);
  }
  if (!m_progressOnly) {
    uiButton* reload = m_buttons[kReload];
    // The loading animation overwrites both images of the button, so an idle bar puts the reload
    // images back and removes the backdrop.
    if (reload && m_idle) {
      reload->normalImage = 21;
      reload->focusedImage = 20;
      reload->decorationImage = 0;
    } else if (reload && ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0) {
      // In this mode a full paint during a load moves the animation on by one frame.
      ShowNextLoadingFrame();
    }
    m_paintedOnce = 1;
  }
  return UI_HANDLED_SUCCESS;
}

void uiTitleBar::ShowNextLoadingFrame() {
  uiButton* reload = m_buttons[kReload];
  if (!reload) return;
  PlaceButton(reload, m_rects[kAnimationArea]);
  reload->decorationImage = m_loadingBackdrop;
  reload->normalImage = reload->focusedImage = m_loadingImages[m_animationFrame];
  reload->Redraw();
  fw_GetTickCount(&m_lastAnimationTick);
  // The mask wraps 7 back to 0 and keeps the index inside the eight loading images, so it has to
  // change with the size of that array.
  m_animationFrame = uint8_t((m_animationFrame + 1) & 7);
}

void uiTitleBar::PaintProgressOnly() {
  // This draws just the field area, so it waits until a full paint has drawn the rest of the bar.
  if (!m_paintedOnce || !Native()) return;
  // The flag must be cleared again after the call, or the next regular paint would leave out the
  // background.
  m_progressOnly = 1;
  OnPaint(0);
  m_progressOnly = 0;
  if (ISystem* system = fw_GetSystem()) {
    // ClientToScreen changes the rectangle in place, so it gets a copy and m_rects stays in the
    // bar's coordinates.
    fwRect area = m_rects[kProgressArea];
    ClientToScreen(&area);
    system->RedrawRect(&area);
  }
}
