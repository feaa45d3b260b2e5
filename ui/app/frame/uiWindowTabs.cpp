// The window tabs of the title bar (see uiTitleBar.h): in landscape one tab
// per browser window in place of the title line, the active window's tab on
// top of its neighbours with a close button, and a new-window button while
// fewer than four windows are open.
#include <cstring>
#include <utility>

#include "framework/fwString.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// ApplyTabLook copies these arrays whole into the button's pieces, so they must keep the length
// those have.
constexpr uint32_t kTabNormal[3] = {319, 317, 321};
constexpr uint32_t kTabPressed[3] = {320, 318, 322};
constexpr uint32_t kTabColour = 0x50320f;
// This id and the two text ids below have the same values in uiTitleBarInternal.h; change them
// together.
constexpr uint32_t kNoFavicon = 110;
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextScrap = 464;

constexpr uint32_t kLayoutTabs = 43;
constexpr uint32_t kLayoutFourTabs = 44;
constexpr uint32_t kLayoutTabIcon = 45;
constexpr uint32_t kLayoutActiveLabel = 46;
constexpr uint32_t kLayoutClose = 47;
constexpr uint32_t kLayoutNewTab = 48;
constexpr uint32_t kLayoutOtherLabel = 49;
constexpr uint32_t kMetricTwoTabs = 11;
constexpr uint32_t kMetricThreeTabs = 12;
constexpr uint32_t kMetricClose = 57;

uiMainFrame* Frame() { return uiMainFrame::Current(); }

void StopView(uiWindow* view) {
  auto* browser = static_cast<uiBrowser*>(view);
  // The view is checked for being live before its handle is used, as the pointer may outlast the
  // browser. Null is accepted.
  if (browser && uiBrowser::IsLive(browser)) uiBrowser::ControlTable()->Stop(browser->Handle());
}

// The label of a window's tab: its title, else "Scrap" or "Untitled".
fwString TabLabel(uiBrowser* window) {
  fwString title, url;
  window->GetTitle(&title);
  if (!title.IsEmpty()) return title;
  window->GetUrl(&url);
  if (std::strstr(url.GetString(), uiTitleBar::kScrapUrlMarker)) return uiAppContext::Text(kTextScrap, "Scrap");
  return uiAppContext::Text(kTextUntitled, "Untitled");
}

}  // namespace

// Shares out the row so that the tabs, less their overlaps, fill it exactly. With width 400 and
// overlap 10, two tabs and metric11 220 give 220 and 190, and 220 + 190 - 10 = 400. Three tabs and
// metric12 160 give 160 and twice 130; four give 190 and three times 80. Any other count gets the
// full width for both.
void uiTitleBar::TabWidths(int32_t count, int32_t width, int32_t overlap, int32_t metric11, int32_t metric12,
                           int32_t* active, int32_t* other) {
  int32_t a = width, b = width;
  switch (count) {
    case 2:
      a = metric11;
      b = width + overlap - metric11;
      break;
    case 3: {
      const int32_t q = (width - metric12) / 2;
      b = overlap + q;
      // Taken from q and not from metric12, so the active tab absorbs the odd unit: width 401 and
      // metric12 160 give q 120 and an active width of 161.
      a = width - 2 * q;
      break;
    }
    case 4: {
      const int32_t q = width / 5;
      b = q;
      a = width - 3 * (q - overlap);
      break;
    }
    default: break;
  }
  if (active) *active = a;
  if (other) *other = b;
}

void uiTitleBar::LayoutTabs() {
  const int32_t n = m_tabCount;
  if (n < 1) return;
  const fwRect t = ui_LayoutRect(n == kMaxTabs ? kLayoutFourTabs : kLayoutTabs);
  const int32_t w = t.right - t.left + 1;
  int32_t a = 0, b = 0;
  TabWidths(n, w, m_tabOverlap, ui_LayoutMetric(kMetricTwoTabs), ui_LayoutMetric(kMetricThreeTabs), &a, &b);
  uiMainFrame* frame = Frame();
  uiWindow* active = frame ? frame->ActiveView() : nullptr;
  int32_t left = t.left;
  for (int32_t i = 0; i < n && i < kMaxTabs; ++i) {
    uiBrowser* window = frame ? frame->WindowAt(uint32_t(i)) : nullptr;
    // The active tab is found through the frame and not through m_activeTab, so the frame's view
    // has to be switched before this method is called. A single tab counts as active in any case.
    const bool isActive = n == 1 || (window && window == active);
    m_tabRects[i] = fwRect(left, t.top, left + (isActive ? a : b), t.bottom);
    // The next tab starts inside this one: a right edge of 220 and an overlap of 10 put it at 210.
    left = m_tabRects[i].right - m_tabOverlap;
  }
}

void uiTitleBar::GetTabCloseRect(int32_t index, fwRect* out) {
  if (!out) return;
  fwRect r = ui_LayoutRect(kLayoutClose);
  const int32_t width = r.Width();
  // Top, bottom and width come from the layout; only the horizontal place follows the tab. The
  // index must be that of a tab already laid out.
  r.left = m_tabRects[index].right - ui_LayoutMetric(kMetricClose);
  r.right = r.left + width;
  *out = r;
}

void uiTitleBar::DeleteTabs() {
  for (IBase*& icon : m_tabFavicons) {
    if (icon) ui_ReleaseFaviconImage(icon);
    icon = nullptr;
  }
  // A tab's button may go from inside its own click.
  EndChild(std::exchange(m_tabClose, nullptr));
  for (uiButton*& tab : m_tabButtons) EndChild(std::exchange(tab, nullptr));
  EndChild(std::exchange(m_newTab, nullptr));
  // With the count at 0, RebuildTabs cannot take its early return and builds the tabs afresh.
  m_tabCount = 0;
}

void uiTitleBar::ApplyTabLook(uiButton* tab, bool active) {
  // Assigned, not added, so a repeated call on the same tab starts from the same flags.
  tab->style = UIBS_THREE_PART | UIBS_ELLIPSIZE;
  std::memcpy(tab->normalPieces, kTabNormal, sizeof kTabNormal);
  std::memcpy(tab->focusedPieces, kTabPressed, sizeof kTabPressed);
  tab->normalTextColour = kTabColour;
  tab->focusedTextColour = 0xffffff;
  tab->flatTextColour = kTabColour;
  const fwRect label = ui_LayoutRect(active ? kLayoutActiveLabel : kLayoutOtherLabel);
  tab->insetLeft = label.left;
  tab->insetTop = label.top;
  tab->insetRight = label.right;
  tab->insetBottom = label.bottom;
  tab->SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  // The active tab gets order 0 and the others -1, which puts it on top where neighbours overlap.
  tab->SetProperty(MW_PROP_ORDER, active ? 0 : uintptr_t(-1));
}

void uiTitleBar::RebuildTabs() {
  uiMainFrame* frame = Frame();
  if (!frame) return;
  const int32_t windows = int32_t(frame->WindowCount());
  // Nothing is rebuilt while the number of windows is the same and the active tab still stands for
  // the active view.
  if (m_tabCount == windows && m_tabCount > 0 && m_activeTab < m_tabCount &&
      frame->WindowAt(uint32_t(m_activeTab)) == frame->ActiveView()) {
    return;
  }
  DeleteTabs();
  m_tabCount = windows < kMaxTabs ? windows : kMaxTabs;
  LayoutTabs();
  for (int32_t i = 0; i < m_tabCount; ++i) {
    uiBrowser* window = frame->WindowAt(uint32_t(i));
    // The slot stays null, so code that walks m_tabButtons has to test each entry.
    if (!window) continue;
    const bool active = m_tabCount == 1 || window == frame->ActiveView();
    auto* tab = new uiButton();
    // Stored before it is created, so DeleteTabs also ends a button whose creation failed.
    m_tabButtons[i] = tab;
    const fwString label = TabLabel(window);
    if (!tab->CreateWithText(this, &m_tabRects[i], label.GetString())) continue;
    ApplyTabLook(tab, active);
    // Three quarters of the bar's font height, so 20 becomes 15.
    tab->SetFont(FontHeight() * 3 / 4, 0);
    tab->decorationRect = ui_LayoutRect(kLayoutTabIcon);
    if (active) m_activeTab = i;
    tab->AddListener(this);
    AddControl(tab, 1);
    tab->Show(1, 0, 0);
    UpdateTabInfo(window, i);
  }
  // The close button is made for two or more tabs, so a lone window has none.
  if (m_tabCount >= 2 && m_activeTab < m_tabCount) {
    fwRect r;
    GetTabCloseRect(m_activeTab, &r);
    m_tabClose = new uiButton();
    if (m_tabClose->Create(this, &r, 0, 325, 326)) {
      m_tabClose->style |= UIBS_IMAGE;
      m_tabClose->AddListener(this);
      AddControl(m_tabClose, 1);
      m_tabClose->Show(1, 0, 0);
      m_tabClose->SetProperty(MW_PROP_ORDER, 0);
    }
  }
  if (windows < kMaxTabs) ShowNewTabButton();
}

void uiTitleBar::SyncTabs() {
  // In portrait, or while the bar is hidden, no tabs are built and existing ones are left as they
  // are.
  if (Native() && IsVisible() && ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE) RebuildTabs();
}

void uiTitleBar::UpdateTabInfo(uiBrowser* window, int32_t index) {
  if (index < 0 || index >= kMaxTabs || !window) return;
  // The old favicon is given back before the new one is fetched, so each slot holds one at most.
  // The method does not redraw the tab; SetTitle does that after the call.
  if (m_tabFavicons[index]) {
    ui_ReleaseFaviconImage(m_tabFavicons[index]);
    m_tabFavicons[index] = nullptr;
  }
  uiButton* tab = m_tabButtons[index];
  fwString url;
  window->GetUrl(&url);
  if (!url.IsEmpty()) m_tabFavicons[index] = ui_GetFaviconImage(url.GetString());
  if (!tab) return;
  tab->decorationRect = ui_LayoutRect(kLayoutTabIcon);
  tab->decorationBitmap = m_tabFavicons[index];
  // Either the bitmap or the stock image is set, so a window without a favicon still shows an
  // icon.
  tab->decorationImage = m_tabFavicons[index] ? 0 : kNoFavicon;
}

void uiTitleBar::ShowNewTabButton() {
  if (!m_newTab) {
    const fwRect r = ui_LayoutRect(kLayoutNewTab);
    m_newTab = new uiButton();
    if (!m_newTab->Create(this, &r, 0, 323, 324)) return;
    m_newTab->style |= UIBS_IMAGE;
    m_newTab->AddListener(this);
    AddControl(m_newTab, 1);
  }
  m_newTab->Show(1, 0, 0);
}

void uiTitleBar::OnTabClicked(int32_t index) {
  uiMainFrame* frame = Frame();
  if (!frame || index < 0 || index >= m_tabCount) return;
  uiBrowser* window = frame->WindowAt(uint32_t(index));
  if (!window) return;
  if (window != frame->ActiveView()) {
    // The view being left is stopped while it is still the active one. A click on the tab that is
    // already active skips this and just refreshes looks and places.
    StopView(frame->ActiveView());
    // Set before the switch, so that a SetTitle made during it would reach the new tab.
    m_activeTab = index;
    frame->SetActiveView(window);
  }
  for (int32_t i = 0; i < m_tabCount; ++i) {
    if (m_tabButtons[i]) ApplyTabLook(m_tabButtons[i], i == index);
  }
  // Done after the tabs have received their orders, as in RebuildTabs.
  if (m_tabClose) m_tabClose->SetProperty(MW_PROP_ORDER, 0);
  // Widths depend on which tab is active, so all rectangles are computed again before the buttons
  // and the close button are moved.
  LayoutTabs();
  for (int32_t i = 0; i < m_tabCount; ++i) {
    if (!m_tabButtons[i]) continue;
    PlaceButton(m_tabButtons[i], m_tabRects[i]);
    m_tabButtons[i]->Redraw();
  }
  if (m_tabClose) {
    fwRect r;
    GetTabCloseRect(m_activeTab, &r);
    PlaceButton(m_tabClose, r);
    m_tabClose->Redraw();
  }
  PostToFrame(EV_TITLEBAR_MENU, 0, 0);
}

void uiTitleBar::OnTabClose() {
  uiMainFrame* frame = Frame();
  if (!frame) return;
  auto* active = static_cast<uiBrowser*>(frame->ActiveView());
  if (!active || !uiBrowser::IsLive(active)) return;
  StopView(active);
  frame->CloseWindow(active, 0);
  // The active view is read again, because the one held above has just been closed.
  if (auto* next = static_cast<uiBrowser*>(frame->ActiveView())) {
    if (uiBrowser::IsLive(next)) next->SetupCommandBar();
  }
  ui_MainFrame::SetViewMode(0);
  // Runs after the window has gone, so the lower count triggers the rebuild. Focus comes last,
  // since the tabs stand ahead of the field in the focus order.
  SyncTabs();
  ResetFocus();
}

void uiTitleBar::OnNewTab() {
  uiMainFrame* frame = Frame();
  if (!frame) return;
  StopView(frame->ActiveView());
  ui_MainFrame::SetViewMode(0);
  frame->OpenWindowWithUrl("", 0);
  // Comes after the window is opened, as SetUrl does nothing while the frame has no windows.
  SetUrl(uiAppContext::Text(509, "about:blank"));
  SyncTabs();
  ResetFocus();
}
