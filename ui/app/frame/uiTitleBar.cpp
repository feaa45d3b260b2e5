// The title bar (see uiTitleBar.h).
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
#include "ui/app/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/uiCommon.h"
#include "ui/app/frame/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/uiSettings.h"
#include "ui/app/frame/uiUrlInputPopup.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/screens/uiFavoritesPopup.h"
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

namespace {

constexpr fwResult kDone = UI_DONE;
constexpr uint32_t kOpaque = 0xff;

// UI texts.
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextScrap = 464;
constexpr uint32_t kTextBlank = 509;
constexpr uint32_t kTextLastViewed = 655;

// Images.
constexpr uint32_t kNoFavicon = 110;
constexpr uint32_t kFieldBack[3] = {48, 49, 50};
constexpr uint32_t kFieldBackFocused[3] = {598, 599, 600};
constexpr uint32_t kProgressImages[3] = {197, 198, 199};
constexpr uint32_t kShortcutPieces[3] = {315, 314, 316};

// Colours.
constexpr uint32_t kFieldColour = 0x664228;
constexpr uint32_t kFieldBackColour = 0xF0E1C8;
constexpr uint32_t kTitleColour = 0x50320f;
constexpr uint32_t kFlashColour = 0x808080;
constexpr uint32_t kFieldTextColour = 0x191919;

// Layout ids and metrics.
constexpr uint32_t kLayoutBar = 1;
constexpr uint32_t kLayoutShortcutRow = 38;
constexpr uint32_t kLayoutShortcuts = 40;
constexpr uint32_t kLayoutShortcutLabel = 41;
constexpr uint32_t kLayoutShortcutIcon = 42;
constexpr uint32_t kLayoutInputPopup = 18;
constexpr uint32_t kMetricOverlap = 56;
constexpr uint32_t kMetricShortcutWidth = 59;
constexpr uint32_t kMetricShortcutGap = 60;
constexpr uint32_t kMetricFeedGap = 61;
constexpr int32_t kLandscapeShortcuts = 2;
constexpr int32_t kPortraitShortcuts = 3;
constexpr int32_t kShortcutSlack = 70;

bool Landscape() { return ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE; }

uiMainFrame* Frame() { return uiMainFrame::Current(); }

// Copies the text into a buffer of `size` bytes, cut at a whole UTF-8
// character.
void CopyWhole(char* buffer, size_t size, const char* text) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (!text) return;
  const size_t n = uiButton::Utf8Prefix(text, size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

fwString Trimmed(const char* text) {
  if (!text) return fwString("");
  const char* start = text;
  while (*start && IsBlank(*start)) ++start;
  size_t length = std::strlen(start);
  while (length > 0 && IsBlank(start[length - 1])) --length;
  fwString out;
  out.Assign(start, int(length));
  return out;
}

bool IsScrapUrl(const char* url) { return url && std::strstr(url, uiTitleBar::kScrapUrlMarker) != nullptr; }

bool ViewLoading(uiBrowser* view) {
  return view && view->Controller() && view->Controller()->MainFrameLoading() != 0;
}

bool Visible(uiWindow* window) { return window && window->Native() && window->IsVisible(); }

void DeleteWindow(uiWindow*& window) {
  if (!window) return;
  uiWindow* gone = window;
  window = nullptr;
  // A window of the bar may go from inside its own event (the cover's tap).
  uiDeferredRelease::End(gone);
}

}  // namespace

void uiTitleBar::PostToFrame(uint32_t id, uintptr_t param1, uintptr_t param2) {
  uiMainFrame* frame = Frame();
  if (!frame || !frame->Native()) return;
  fwEvent event = {id, 0, param1, param2};
  frame->Native()->PostEvent(&event);
}

void uiTitleBar::EndChild(uiWindow* child) {
  if (!child) return;
  RemoveControl(child, 0);
  uiDeferredRelease::End(child);
}

uiTitleBar::uiTitleBar() { m_tabOverlap = ui_LayoutMetric(kMetricOverlap); }

uiTitleBar::~uiTitleBar() { uiTitleBar::Destroy(); }

int uiTitleBar::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent || !rect) return 0;
  if (!uiWindow::Create(parent, rect, UIWS_ABSOLUTE)) return 0;
  SetVisibleRect(fwRect(0, 0, rect->Width(), rect->Height()));
  SetContentSize(rect->Width(), rect->Height());
  m_tabOverlap = ui_LayoutMetric(kMetricOverlap);
  m_fontHeight = 24;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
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

void uiTitleBar::Destroy() {
  m_animationTimer.Stop();
  ReleaseFavicon();
  DeleteFavoritesPopup();
  DeleteShortcutButtons();
  FreeFavoritesBar();
  DeleteTabs();
  DeleteWindow(m_cover);
  if (uiMainFrame* frame = Frame()) {
    if (m_urlField) frame->SetAddressEdit(nullptr);
  }
  for (uiButton*& button : m_buttons) EndChild(std::exchange(button, nullptr));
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
  if (!Landscape()) return 0;
  const int32_t records = int32_t(m_favorites.GetCount());
  int32_t k = records > kLandscapeShortcuts ? kLandscapeShortcuts : records;
  if (k < 1) k = 1;
  if (records == 0) return 0;
  const fwRect row = ui_LayoutRect(kLayoutShortcutRow);
  int32_t s =
      k * ui_LayoutMetric(kMetricShortcutWidth) + (row.right - row.left) + ui_LayoutMetric(kMetricShortcutGap) + 1;
  if (records <= kLandscapeShortcuts) s -= kShortcutSlack;
  return s;
}

void uiTitleBar::ComputeLayout() {
  const bool landscape = Landscape();
  const int32_t s = ShortcutShift();
  const fwRect a = ui_LayoutRect(m_urlInputMode ? 6 : 5);
  const fwRect b = ui_LayoutRect(m_urlInputMode ? 9 : 8);
  fwRect field(a.left + b.left, a.top, a.left + b.right - s, a.bottom);
  if (m_feedShown) field.right = ui_LayoutRect(17).left - s - ui_LayoutMetric(kMetricFeedGap);
  m_rects[kUrlField] = field;
  m_rects[kTitleView] = ui_LayoutRect(2);
  m_rects[kFavicon] = ui_LayoutRect(7);
  m_rects[kAnimationArea] = ui_LayoutRect(12);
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

void uiTitleBar::ResizeChildren() {
  if (m_urlField) {
    ui_SetWindowRect(m_urlField, &m_rects[kUrlField]);
  }
  if (m_titleView) ui_SetWindowRect(m_titleView, &m_rects[kTitleView]);
  for (int32_t i = kForward; i < kButtonCount; ++i) PlaceButton(m_buttons[i], m_buttonRects[i]);
}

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

void uiTitleBar::OnLayoutChanged(uintptr_t value) {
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
    if (Visible(this)) {
      m_tabCount = 0;  // the rectangles changed: build anew
      RebuildTabs();
    }
  } else {
    DeleteTabs();
    if (m_titleView) m_titleView->Show(1, 0, 0);
  }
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
    if (m_favoritesDirty) RebuildFavoritesBar();
    if (Landscape()) {
      if (m_titleView) m_titleView->Show(0, 0, 0);
    } else {
      DeleteTabs();
      if (m_titleView) m_titleView->Show(1, 0, 0);
    }
  }
  const fwResult result = uiWindow::Show(visible, focus, releaseCapture);
  if (visible && Landscape()) RebuildTabs();
  return result;
}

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
  return ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0 || !ViewLoading(view);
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
  if (tile > 0) {
    for (int32_t x = m.left; x < r.left - 1; x += tile) {
      painter.DrawImage(m_backgroundImages[1], x, m.top, 0, 0, kOpaque);
    }
  }
  painter.DrawImage(m_backgroundImages[2], r.left, r.top, 0, 0, kOpaque);
}

void uiTitleBar::PaintFieldBackground(uiPainter& painter) {
  uiMainFrame* frame = Frame();
  const bool fullScreen = frame && frame->ViewMode() == 0;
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

fwResult uiTitleBar::OnPaint(uintptr_t) {
  uiPainter painter(this);
  if (!m_progressOnly) PaintBackground(painter);
  PaintFieldBackground(painter);
  PaintProgress(painter);
  PaintFavicon(painter);
  if (m_buttons[kFeed]) {
    if (m_feedShown != (Visible(m_buttons[kFeed]) ? 1 : 0)) m_buttons[kFeed]->Show(m_feedShown, 0, 0);
  }
  if (!m_progressOnly) {
    uiButton* reload = m_buttons[kReload];
    if (reload && m_idle) {
      reload->normalImage = 21;
      reload->focusedImage = 20;
      reload->decorationImage = 0;
    } else if (reload && ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0) {
      // One step of the loading frames on the button moved over the
      // animation area.
      PlaceButton(reload, m_rects[kAnimationArea]);
      reload->decorationImage = m_loadingBackdrop;
      reload->normalImage = reload->focusedImage = m_loadingImages[m_animationFrame];
      reload->Redraw();
      fw_GetTickCount(&m_lastAnimationTick);
      m_animationFrame = uint8_t((m_animationFrame + 1) & 7);
    }
    m_paintedOnce = 1;
  }
  return UI_HANDLED_SUCCESS;
}

void uiTitleBar::PaintProgressOnly() {
  if (!m_paintedOnce || !Native()) return;
  m_progressOnly = 1;
  OnPaint(0);
  m_progressOnly = 0;
  if (ISystem* system = fw_GetSystem()) {
    fwRect area = m_rects[kProgressArea];
    ClientToScreen(&area);
    system->RedrawRect(&area);
  }
}

// ---- title and URL

void uiTitleBar::SetTitle(const char* text, int updateTab) {
  fwString chosen;
  if (text) {
    chosen = text;
  } else if (uiBrowser* view = ui_ActiveBrowser()) {
    view->GetTitle(&chosen);
  }
  if (chosen.IsEmpty()) chosen = uiAppContext::Text(kTextUntitled, "Untitled");
  fwString trimmed = Trimmed(chosen.GetString());
  if (m_titleView && m_titleView->Native()) {
    uiPainter painter(m_titleView);
    painter.SetFont(m_titleView->Font());
    fwRect client;
    m_titleView->GetClientRect(&client);
    ui_EllipsizeText(&trimmed, &painter, client.Width());
  }
  char stored[kTitleBuffer];
  CopyWhole(stored, sizeof stored, trimmed.GetString());
  if (std::strcmp(stored, m_title) != 0) {
    std::memcpy(m_title, stored, sizeof m_title);
    if (m_titleView) {
      m_titleView->SetText(m_title);
      m_titleView->Redraw();
      ++m_titleRepaints;
    }
  }
  if (updateTab && m_tabCount > 0 && m_activeTab >= 0 && m_activeTab < m_tabCount) {
    if (uiButton* tab = m_tabButtons[m_activeTab]) {
      tab->SetText(m_title);
      if (uiMainFrame* frame = Frame()) {
        if (uiBrowser* window = frame->WindowAt(uint32_t(m_activeTab))) UpdateTabInfo(window, m_activeTab);
      }
      tab->Redraw();
    }
  }
}

void uiTitleBar::ReleaseFavicon() {
  if (m_favicon) {
    ui_ReleaseFaviconImage(m_favicon);
    m_favicon = nullptr;
  }
}

void uiTitleBar::SetUrl(const char* url) {
  uiMainFrame* frame = Frame();
  if (!frame || frame->WindowCount() == 0) return;
  CopyWhole(m_url, sizeof m_url, url);
  ReleaseFavicon();
  if (m_url[0]) m_favicon = ui_GetFaviconImage(m_url);
  ShowUrl(m_url);
}

void uiTitleBar::ShowUrl(const char* url) {
  if (!m_urlField) return;
  const char* shown = url ? url : "";
  char current[kUrlBuffer] = {};
  m_urlField->GetText(current, sizeof current);
  if (std::strcmp(current, shown) != 0) {
    ReleaseFavicon();
    if (*shown) m_favicon = ui_GetFaviconImage(shown);
  }
  m_urlField->SetText(shown);
  m_urlField->Redraw();
}

void uiTitleBar::UpdateFromActiveView() {
  uiBrowser* view = ui_ActiveBrowser();
  if (!view) {
    SetTitle(uiAppContext::Text(kTextLastViewed, "Last Viewed Pages"), 0);
    m_url[0] = 0;
    ShowUrl("");
  } else {
    fwString url, title;
    view->GetUrl(&url);
    view->GetTitle(&title);
    if (url.IsEmpty()) {
      if (m_urlField) m_urlField->SetText(uiAppContext::Text(kTextBlank, "about:blank"));
      ReleaseFavicon();
      m_url[0] = 0;
    } else {
      CopyWhole(m_url, sizeof m_url, url.GetString());
    }
    const fwString trimmed = Trimmed(title.GetString());
    if (!trimmed.IsEmpty()) {
      SetTitle(trimmed.GetString(), 1);
    } else {
      SetTitle(IsScrapUrl(url.GetString()) ? uiAppContext::Text(kTextScrap, "Scrap")
                                          : uiAppContext::Text(kTextUntitled, "Untitled"),
               1);
    }
    if (!url.IsEmpty()) ShowUrl(m_url);
  }
  if (m_urlField) m_urlField->Show(1, 0, 0);
  InvalidateRect(nullptr);
}

void uiTitleBar::UpdateFeedButton(int hide) {
  uint8_t shown = 0;
  if (!hide) {
    // Feeds found at the load are kept by the view; discovery runs again
    // only when it has none (a second discovery run drops the first's list).
    if (uiBrowser* view = ui_ActiveBrowser()) {
      shown = view->DiscoveredFeeds().GetCount() > 0 || view->DiscoverFeeds() ? 1 : 0;
    }
  }
  if (shown == m_feedShown) return;
  m_feedShown = shown;
  ComputeLayout();
  if (m_urlField) ui_SetWindowRect(m_urlField, &m_rects[kUrlField]);
  if (m_buttons[kFeed]) m_buttons[kFeed]->Show(shown, 0, 0);
  InvalidateRect(nullptr);
}

void uiTitleBar::SetHistoryButtons(int canGoBack, int canGoForward) {
  if (uiButton* back = m_buttons[kBack]) {
    back->normalImage = canGoBack ? 644 : 645;
    back->focusedImage = canGoBack ? 643 : 645;
    back->Redraw();
  }
  if (uiButton* forward = m_buttons[kForward]) {
    forward->normalImage = canGoForward ? 647 : 648;
    forward->focusedImage = canGoForward ? 646 : 648;
    forward->Redraw();
  }
}

uint32_t uiTitleBar::ReloadCommand() const { return m_idle ? CMD_RELOAD : CMD_STOP; }

// ---- load state

void uiTitleBar::OnLoadStart() {
  uiBrowser* view = ui_ActiveBrowser();
  if (view && ViewLoading(view)) {
    m_stepCounter = 1;
    view->loadPercent = 0;
  }
  m_idle = 0;
  if (m_buttons[kReload]) m_buttons[kReload]->Redraw();
}

void uiTitleBar::OnLoadProgress(const void*) {
  // The percent steps only while an animation timer runs, and the bar
  // starts none.
}

void uiTitleBar::OnLoadFinished() {
  m_idle = 1;
  uiBrowser* view = ui_ActiveBrowser();
  if (!view) return;
  if (view->loadPercent != 100) {
    view->loadPercent = 100;
    PaintProgressOnly();
    view->loadPercent = 0;
  }
  m_animationTimer.Stop();
  m_focusIndex = -1;
  m_toggle = 0;
  m_stepCounter = 0;
  m_lastAnimationTick = 0;
  if (uiButton* reload = m_buttons[kReload]) {
    PlaceButton(reload, m_buttonRects[kReload]);
    reload->normalImage = 21;
    reload->focusedImage = 20;
    reload->decorationImage = 0;
    reload->Redraw();
  }
  ResetFocus();
}

// ---- URL-input mode

void uiTitleBar::SetMode(int32_t mode) {
  m_urlInputMode = mode ? 1 : 0;
  if (m_buttons[kBack]) m_buttons[kBack]->Show(m_urlInputMode ? 0 : 1, 0, 0);
  if (m_buttons[kForward]) m_buttons[kForward]->Show(m_urlInputMode ? 0 : 1, 0, 0);
  if (!m_urlInputMode) {
    if (m_urlField) m_urlField->SetProperty(MW_PROP_ORDER, 0);
    if (m_buttons[kHistory]) m_buttons[kHistory]->SetProperty(MW_PROP_ORDER, 0);
    DeleteWindow(m_cover);
    if (m_urlField) {
      m_urlField->SetActive(0);
      if (m_urlField->InputPopup()) m_urlField->InputPopup()->Hide();
      m_urlField->SetSelection(-1, -1);
    }
    uiMainFrame* frame = Frame();
    if (frame && frame->ViewMode() != 0) PostToFrame(EV_HIDE_KEYBOARD, 0, 0);
  } else {
    if (!m_cover) {
      m_cover = new uiWindow();
      fwRect client;
      GetClientRect(&client);
      if (m_cover->Create(this, &client, UIWS_TRANSPARENT)) {
        m_cover->Show(1, 0, 0);
        m_cover->AddListener(this);
      }
    }
    if (m_urlField) m_urlField->SetProperty(MW_PROP_ORDER, 2);
    if (m_buttons[kHistory]) m_buttons[kHistory]->SetProperty(MW_PROP_ORDER, 2);
  }
  ComputeLayout();
  if (m_urlField) ui_SetWindowRect(m_urlField, &m_rects[kUrlField]);
  InvalidateRect(nullptr);
}

// ---- buttons and events

void uiTitleBar::OnButton(int32_t index) {
  if (index == kHistory) {
    ToggleUrlHistory();
    return;
  }
  if (m_urlField && m_urlField->InputPopup()) m_urlField->InputPopup()->Hide();
  uiMainFrame* frame = Frame();
  if (frame && Visible(frame->InputKeyboard())) frame->DestroyInputKeyboard();
  uint32_t command = 0;
  switch (index) {
    case kBack: command = CMD_BACK; break;
    case kForward: command = CMD_FORWARD; break;
    case kReload: command = ReloadCommand(); break;
    case kFeed: command = SCREEN_SELECT_FEED; break;
    default: return;
  }
  PostToFrame(EV_COMMAND, command, reinterpret_cast<uintptr_t>(this));
  if (command == CMD_STOP) m_animationTimer.Stop();
}

void uiTitleBar::ToggleUrlHistory() {
  if (!m_urlField) return;
  if (m_urlField->IsInputPopupVisible()) {
    if (m_urlField->SuggestionMode() != 1) {
      SetMode(0);
      if (m_urlField->InputPopup()) m_urlField->InputPopup()->Hide();
      return;
    }
    m_urlField->RequestKeyboard();
  } else {
    SetMode(1);
    SetActiveControl(m_urlField);
    m_urlField->SetActive(1);
  }
  m_urlField->SetMode(2);
  m_urlField->SyncInputPopup();
}

void uiTitleBar::EditUrl() {
  if (!m_urlField || m_urlField->IsEditing()) return;
  uiMainFrame* frame = Frame();
  if (frame && frame->ViewMode() == 2) return;
  SetMode(1);
  SetActiveControl(m_urlField);
  m_urlField->SetActive(1);
  if (!frame || !frame->PointerModeFlag()) m_urlField->RequestKeyboard();
}

fwResult uiTitleBar::OnPointerDown(int32_t, int32_t) { return UI_HANDLED_SUCCESS; }

fwResult uiTitleBar::OnPointerUp(int32_t x, int32_t y) { return uiPanel::OnPointerUp(x, y); }

fwResult uiTitleBar::OnEvent(uint32_t id, uiWindow* window, uintptr_t param1, uintptr_t param2) {
  switch (id) {
    case UIEV_TEXT_CHANGED:
    case EV_TITLEBAR_URL_PRESSED:
    case EV_TITLEBAR_NOTIFY:
    case EV_POPUP_ANSWER:
    case EV_UI_REFRESH:
    case UIEV_FOCUSED:
    case EV_MOUSE_DOWN:
    case UIEV_CHILD_DESTROYED:
    case UIEV_CLICKED: {
      const fwResult r = OnTitleBarEvent(id, window, param1, param2);
      if (r != UI_NOT_HANDLED) return r;
      break;
    }
    default: break;
  }
  return uiPanel::OnEvent(id, window, param1, param2);
}

fwResult uiTitleBar::OnTitleBarEvent(uint32_t id, uiWindow* window, uintptr_t param1, uintptr_t param2) {
  (void)param2;
  uiMainFrame* frame = Frame();
  switch (id) {
    case UIEV_TEXT_CHANGED:
      if (window != m_urlField || !m_urlField) return UI_NOT_HANDLED;
      if (m_urlField->SuggestionMode() == 2) m_urlField->SetMode(1);
      return kDone;
    case EV_TITLEBAR_URL_PRESSED:
      if (window != m_urlField) return UI_NOT_HANDLED;
      if (m_urlInputMode) SetMode(0);
      InvalidateRect(nullptr);
      if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
      return kDone;
    case EV_TITLEBAR_NOTIFY:
      if (window != this || !m_urlField) return UI_NOT_HANDLED;
      // A press flash of the field's text.
      m_urlField->SetTextColour(kFlashColour);
      m_urlField->Redraw();
      Redraw();
      if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
      m_urlField->SetTextColour(kFieldTextColour);
      m_urlField->Redraw();
      return kDone;
    case EV_POPUP_ANSWER:
      if (param1 != EV_INVALID_URL_POPUP_DONE) return UI_NOT_HANDLED;
      if (frame) {
        // Dispatched at once: the request lives on this stack and names
        // windows of this bar.
        uiKeyboardRequest request = {0, m_urlField, UI_INPUT_MODE_URL, this, "", 0, 0};
        fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
        uiWindow::DispatchEvent(frame, &event);
      }
      return kDone;
    case EV_UI_REFRESH:
      if (window != this) return UI_NOT_HANDLED;
      ComputeLayout();
      ResizeChildren();
      if (m_urlField) {
        fwEvent event = {EV_UI_REFRESH, 0, param1, param2};
        uiWindow::DispatchEvent(m_urlField, &event);
      }
      if (m_favoritesPopup && Visible(this) && frame && frame->ViewMode() != 2) DeleteFavoritesPopup();
      ResetFocus();
      return kDone;
    case UIEV_FOCUSED:
      if (window != this) return UI_NOT_HANDLED;
      if (uiWindow* active = GetActiveControl()) SetActiveControl(active);
      InvalidateRect(nullptr);
      return kDone;
    case EV_MOUSE_DOWN:
      if (!m_cover || window != m_cover) return UI_NOT_HANDLED;
      SetMode(0);
      return kDone;
    case UIEV_CHILD_DESTROYED:
      if (!m_favoritesPopup || reinterpret_cast<uiWindow*>(param1) != m_favoritesPopup) return UI_NOT_HANDLED;
      m_favoritesPopup = nullptr;
      return kDone;
    case UIEV_CLICKED: {
      auto* sender = reinterpret_cast<uiWindow*>(param1);
      if (!sender) sender = window;
      if (frame && frame->ViewMode() == 2 && (sender == m_urlField || sender == m_buttons[kHistory])) {
        fwEvent event = {EV_TITLEBAR_NOTIFY, 0, 0, 0};
        if (Native()) Native()->PostEvent(&event);
        return kDone;
      }
      if (sender && sender == m_moreButton) {
        if (m_urlField && m_urlField->InputPopup()) m_urlField->InputPopup()->Hide();
        if (m_favoritesPopup) DeleteFavoritesPopup();
        else OpenFavoritesPopup();
        return kDone;
      }
      for (int32_t i = 0; i < kButtonCount; ++i) {
        if (sender && sender == m_buttons[i]) {
          OnButton(i);
          return kDone;
        }
      }
      DeleteFavoritesPopup();
      if (sender && sender == m_newTab) {
        OnNewTab();
        return kDone;
      }
      if (sender && sender == m_tabClose) {
        OnTabClose();
        return kDone;
      }
      for (int32_t i = 0; i < m_tabCount; ++i) {
        if (sender && sender == m_tabButtons[i]) {
          OnTabClicked(i);
          return kDone;
        }
      }
      int32_t position = 0;
      for (uiFavoriteBarRecord* record : m_favorites) {
        if (position >= 3) break;
        if (sender && sender == m_shortcuts[position]) {
          uiBrowser* view = ui_ActiveBrowser();
          if (view && record->url) uiBrowser::ControlTable()->Navigate(view->Handle(), record->url);
          return kDone;
        }
        ++position;
      }
      return UI_NOT_HANDLED;
    }
    default: return UI_NOT_HANDLED;
  }
}

// ---- keys

fwResult uiTitleBar::OnKeyDown(uintptr_t key) {
  if (uiWindow* active = ActiveControl()) {
    fwEvent event = {EV_KEY_DOWN, 0, key, 0};
    if (ui_StopsRoute(uiWindow::DispatchEvent(active, &event))) return UI_HANDLED_SUCCESS;
  }
  uiMainFrame* frame = Frame();
  if (key == KC_DELETE && frame && frame->ViewMode() == 0) {
    if (m_urlField && m_urlField->IsInputPopupVisible()) m_urlField->InputPopup()->Hide();
    else if (m_favoritesPopup) DeleteFavoritesPopup();
    else if (ui_MainFrame::MenuListOpen()) ui_MainFrame::HideMenuList();
    else ui_MainFrame::SetViewMode(1);
    return UI_HANDLED_SUCCESS;
  }
  if (key == '1' || key == '2' || key == '3') {
    const int32_t index = key == '1' ? kBack : key == '2' ? kForward : kReload;
    if (m_buttons[index]) m_buttons[index]->Click();
    return UI_HANDLED_SUCCESS;
  }
  if (key == '0' || (key >= '4' && key <= '9')) {
    if (frame && frame->CommandBar()) {
      fwEvent event = {EV_KEY_DOWN, 0, key, 0};
      uiWindow::DispatchEvent(reinterpret_cast<uiWindow*>(frame->CommandBar()), &event);
    }
    return UI_HANDLED_SUCCESS;
  }
  return UI_HANDLED;
}

int32_t uiTitleBar::FocusItems(uiWindow** items, int32_t capacity) {
  int32_t n = 0;
  auto add = [&](uiWindow* w) {
    if (w && w->Native() && n < capacity) items[n++] = w;
  };
  if (Landscape()) {
    for (int32_t i = 0; i < m_tabCount; ++i) add(m_tabButtons[i]);
    add(m_tabClose);
    add(m_newTab);
  }
  if (!m_urlInputMode) {
    add(m_buttons[kBack]);
    add(m_buttons[kForward]);
  }
  add(m_urlField);
  if (m_feedShown) add(m_buttons[kFeed]);
  add(m_buttons[kHistory]);
  add(m_buttons[kReload]);
  for (uiButton* b : m_shortcuts) add(b);
  if (Visible(m_moreButton)) add(m_moreButton);
  return n;
}

void uiTitleBar::MoveFocus(int32_t step) {
  uiWindow* items[16];
  const int32_t n = FocusItems(items, 16);
  if (n == 0) return;
  int32_t index = m_focusIndex;
  for (;;) {
    index += step;
    if (index < 0 || index >= n) {
      m_focusIndex = -1;
      if (Parent()) uiWindow::PostEvent(Parent(), index < 0 ? UIEV_FOCUS_EXIT_LEFT : UIEV_FOCUS_EXIT_RIGHT, this, 0);
      return;
    }
    // A disabled back or forward button is passed over.
    if (items[index] == m_buttons[kBack] && m_buttons[kBack]->normalImage == 645) continue;
    if (items[index] == m_buttons[kForward] && m_buttons[kForward]->normalImage == 648) continue;
    break;
  }
  m_focusIndex = index;
  if (InFocusChain(items[index])) SetActiveControl(items[index]);
}

fwResult uiTitleBar::OnChar(uintptr_t key) {
  if (uiWindow* active = ActiveControl()) {
    fwEvent event = {EV_CHAR, 0, key, 0};
    if (ui_StopsRoute(uiWindow::DispatchEvent(active, &event))) return UI_HANDLED_SUCCESS;
  }
  const bool back = key == KC_UP || key == KC_LEFT;
  const bool forward = key == KC_DOWN || key == KC_RIGHT;
  if (!back && !forward) return UI_HANDLED;
  if (m_urlField && m_urlField->IsInputPopupVisible()) {
    m_urlField->InputPopup()->Hide();
    return UI_HANDLED_SUCCESS;
  }
  MoveFocus(back ? -1 : 1);
  return UI_HANDLED_SUCCESS;
}

fwResult uiTitleBar::OnCommandKey(uintptr_t key) {
  uiMainFrame* frame = Frame();
  if (key == KC_SOFT_LEFT) {
    if (ui_MainFrame::ActiveViewIdle()) PostToFrame(EV_COMMAND, CMD_ZOOM_MODE, reinterpret_cast<uintptr_t>(this));
  } else if (key == KC_SOFT_RIGHT && frame) {
    if (frame->ViewMode() == 1) {
      ui_MainFrame::SetViewMode(0);
    } else if (frame->ViewMode() == 0 && !frame->PopupWindow()) {
      DeleteFavoritesPopup();
      if (!m_urlField || !m_urlField->IsInputPopupVisible()) {
        PostToFrame(EV_COMMAND, CMD_SHOW_MENU, reinterpret_cast<uintptr_t>(frame->ActiveView()));
      }
    }
  }
  return uiPanel::OnCommandKey(key);
}

void uiTitleBar::ResetFocus() {
  if (!m_urlField) return;
  uiWindow* items[16];
  const int32_t n = FocusItems(items, 16);
  for (int32_t i = 0; i < n; ++i) {
    if (items[i] == m_urlField) m_focusIndex = i;
  }
  if (InFocusChain(m_urlField)) SetActiveControlNoScroll(m_urlField);
}

// ---- favorites bar

int32_t uiTitleBar::FindFavoritesBarFolder() {
  if (m_favoriteFolder != -1) return m_favoriteFolder;
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, i);
    if (index < 0 || ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOX) continue;
    char title[kTitleBuffer] = {};
    if (!ui_PageStorage_GetTitle(index, sizeof title, title)) continue;
    title[sizeof title - 1] = 0;
    if (std::strcmp(title, kFavoriteBarTitle) == 0) {
      m_favoriteFolder = index;
      break;
    }
  }
  return m_favoriteFolder;
}

void uiTitleBar::LoadFavoritesBar() {
  if (m_favoriteFolder < 0) return;
  const int32_t count = ui_PageStorage_GetChildCount(m_favoriteFolder);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ui_PageStorage_GetChildIndex(m_favoriteFolder, i);
    const uint32_t type = index >= 0 ? ui_PageStorage_GetItemType(index) : 0;
    if (type != PAGEITEM_TYPE_BOOKMARK && type != PAGEITEM_TYPE_FEED) continue;
    const int32_t titleLength = ui_PageStorage_GetTitleLength(index);
    if (titleLength < 1) continue;
    fwString title, url;
    if (!title.SetLength(titleLength) || !ui_PageStorage_GetTitle(index, titleLength + 1, title.GetBuffer())) continue;
    if (type == PAGEITEM_TYPE_BOOKMARK) {
      const int32_t urlLength = ui_PageStorage_GetUrlLength(index);
      if (urlLength < 1 || !url.SetLength(urlLength)) continue;
      if (!ui_PageStorage_GetUrl(index, urlLength + 1, url.GetBuffer())) continue;
    } else {
      const int32_t urlLength = ui_PageStorage_GetFeedUrlLength(index);
      if (urlLength < 1 || !url.SetLength(urlLength)) continue;
      if (!ui_PageStorage_GetFeedUrl(index, uintptr_t(urlLength + 1), url.GetBuffer())) continue;
    }
    if (url.GetString()[0] == 0) continue;
    auto* record = static_cast<uiFavoriteBarRecord*>(fw_Alloc(sizeof(uiFavoriteBarRecord)));
    if (!record) break;
    record->title = fw_StrCopy(title.GetString());
    record->url = fw_StrCopy(url.GetString());
    record->favicon = record->url ? ui_GetFaviconImage(record->url) : nullptr;
    if (!record->title || !record->url) {
      if (record->favicon) ui_ReleaseFaviconImage(record->favicon);
      fw_Free(record->title);
      fw_Free(record->url);
      fw_Free(record);
      continue;
    }
    m_favorites.AddTail(record);
  }
}

void uiTitleBar::FreeFavoritesBar() {
  for (uiFavoriteBarRecord* record : m_favorites) {
    if (record->favicon) ui_ReleaseFaviconImage(record->favicon);
    fw_Free(record->title);
    fw_Free(record->url);
    fw_Free(record);
  }
  m_favorites.RemoveAll();
}

void uiTitleBar::DeleteShortcutButtons() {
  for (uiButton*& button : m_shortcuts) EndChild(std::exchange(button, nullptr));
  EndChild(std::exchange(m_moreButton, nullptr));
}

void uiTitleBar::CreateShortcutButtons() {
  const bool landscape = Landscape();
  const int32_t records = int32_t(m_favorites.GetCount());
  const int32_t limit = landscape ? kLandscapeShortcuts : kPortraitShortcuts;
  const int32_t n = records < limit ? records : limit;
  if (n == 0) return;
  const fwRect row = ui_LayoutRect(kLayoutShortcuts);
  const fwRect whole = ui_LayoutRect(kLayoutShortcutRow);
  int32_t width, x;
  if (landscape) {
    width = ui_LayoutMetric(kMetricShortcutWidth);
    x = row.right - n * width;
    if (records <= kLandscapeShortcuts) x += kShortcutSlack;
  } else {
    width = row.Width() / n;
    x = row.left;
  }
  const fwRect label = ui_LayoutRect(kLayoutShortcutLabel);
  const fwRect iconArea = ui_LayoutRect(kLayoutShortcutIcon);
  int32_t position = 0;
  for (uiFavoriteBarRecord* record : m_favorites) {
    if (position >= n) break;
    const fwRect r(x + position * width, row.top, x + (position + 1) * width, row.bottom);
    auto* button = new uiButton();
    m_shortcuts[position] = button;
    ++position;
    if (!button->CreateWithText(this, &r, record->title)) continue;
    button->style = UIBS_THREE_PART | UIBS_ELLIPSIZE;
    std::memcpy(button->normalPieces, kShortcutPieces, sizeof kShortcutPieces);
    std::memcpy(button->focusedPieces, kShortcutPieces, sizeof kShortcutPieces);
    button->normalTextColour = kFieldColour;
    button->focusedTextColour = 0xffffff;
    button->flatTextColour = kFieldColour;
    button->insetLeft = label.left;
    button->insetTop = label.top;
    button->insetRight = label.right;
    button->insetBottom = label.bottom;
    button->SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
    button->SetFont(m_fontHeight * 3 / 4, 0);
    button->decorationRect = iconArea;
    if (record->favicon) button->decorationBitmap = record->favicon;
    else button->decorationImage = kNoFavicon;
    button->AddListener(this);
    AddControl(button, 1);
    button->Show(1, 0, 0);
  }
  // The more button: from the last shortcut to the end of the row.
  const int32_t last = x + n * width;
  const int32_t end = whole.right > row.right ? whole.right : row.right;
  const fwRect more(last, row.top, end > last ? end : last + 1, row.bottom);
  m_moreButton = new uiButton();
  if (m_moreButton->Create(this, &more, 0, 37, 38)) {
    m_moreButton->style |= UIBS_IMAGE;
    m_moreButton->AddListener(this);
    AddControl(m_moreButton, 1);
    if (records > limit) m_moreButton->Show(1, 0, 0);
  }
}

void uiTitleBar::OpenFavoritesPopup() {
  DeleteFavoritesPopup();
  const fwRect rect = ui_LayoutRect(uiFavoritesPopup::kLayout);
  auto* popup = new (std::nothrow) uiFavoritesPopup();
  if (!popup) return;
  uiMainFrame* frame = Frame();
  if (frame && frame->IsFrameKeyboardVisible() && frame->Native()) {
    fwEvent hide = {EV_HIDE_KEYBOARD, 0, 0, 0};
    uiWindow::DispatchEvent(frame, &hide);
  }
  if (frame && frame->ScreenFactory()) frame->ScreenFactory()->DeleteSlot(UISLOT_ADD_FAVORITE);
  if (!popup->Create(this, &rect)) {
    delete popup;
    return;
  }
  m_favoritesPopup = popup;
  if (!popup->Open()) {
    DeleteFavoritesPopup();
    return;
  }
  popup->Show(1, 1, 0);
}

void uiTitleBar::DeleteFavoritesPopup() { DeleteWindow(m_favoritesPopup); }
