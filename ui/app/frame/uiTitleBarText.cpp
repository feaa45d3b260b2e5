// The title bar (see uiTitleBar.h): its title, address, load state and
// address-input mode.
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
#include "ui/app/frame/uiLoadProgressBar.h"
#include "ui/app/frame/uiMainFrame.h"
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

namespace {

// Copies the text into a buffer of `size` bytes, cut at a whole UTF-8
// character.
void CopyWhole(char* buffer, size_t size, const char* text) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (!text) return;
  // One byte is kept for the closing zero. With a size of 4, "ab" followed by a three-byte
  // character is cut to "ab", because only 3 bytes are free.
  const size_t n = uiButton::Utf8Prefix(text, size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

fwString Trimmed(const char* text) {
  if (!text) return fwString("");
  const char* start = text;
  while (*start && IsBlank(*start)) ++start;
  // Measured from the first character that is not blank, then shortened from the end: " Hi \n"
  // starts at H with length 4 and ends with length 2.
  size_t length = std::strlen(start);
  while (length > 0 && IsBlank(start[length - 1])) --length;
  fwString out;
  out.Assign(start, int(length));
  return out;
}

bool IsScrapUrl(const char* url) { return url && std::strstr(url, uiTitleBar::kScrapUrlMarker) != nullptr; }

}  // namespace

// ---- title and URL

void uiTitleBar::SetTitle(const char* text, int updateTab) {
  fwString chosen;
  if (text) {
    // A given text wins; a null text asks the active view for its title. If either is empty, the
    // "Untitled" text stands in.
    chosen = text;
  } else if (uiBrowser* view = ui_ActiveBrowser()) {
    view->GetTitle(&chosen);
  }
  if (chosen.IsEmpty()) chosen = uiAppContext::Text(kTextUntitled, "Untitled");
  fwString trimmed = Trimmed(chosen.GetString());
  if (m_titleView && m_titleView->Native()) {
    // The painter needs the title view's own font, since the text is shortened to the width it
    // takes up in that font.
    uiPainter painter(m_titleView);
    painter.SetFont(m_titleView->Font());
    fwRect client;
    m_titleView->GetClientRect(&client);
    ui_EllipsizeText(&trimmed, &painter, client.Width());
  }
  char stored[kTitleBuffer];
  CopyWhole(stored, sizeof stored, trimmed.GetString());
  // Comparing first avoids a repaint when the title stays the same; m_titleRepaints counts the
  // real ones.
  if (std::strcmp(stored, m_title) != 0) {
    // Copies the full size of m_title, so that array must not be larger than kTitleBuffer.
    std::memcpy(m_title, stored, sizeof m_title);
    if (m_titleView) {
      m_titleView->SetText(m_title);
      m_titleView->Redraw();
      ++m_titleRepaints;
    }
  }
  // The tab is brought up to date even when the title line did not change, because its favicon may
  // have. The index is checked since m_activeTab can lie outside the present tabs.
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

// The bar holds one favicon at a time and gives it back here before taking another. Clearing the
// pointer makes a second call harmless.
void uiTitleBar::ReleaseFavicon() {
  if (m_favicon) {
    ui_ReleaseFaviconImage(m_favicon);
    m_favicon = nullptr;
  }
}

void uiTitleBar::SetUrl(const char* url) {
  uiMainFrame* frame = Frame();
  // Without a frame or an open window the stored address stays as it was.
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
  // The old text must be read before SetText, or the two would match and the favicon would not be
  // fetched for the new address. The zeroed buffer counts as an empty text if nothing is read.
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
    // With no view there is no tab to rename, hence the 0.
    SetTitle(uiAppContext::Text(kTextLastViewed, "Last Viewed Pages"), 0);
    m_url[0] = 0;
    ShowUrl("");
  } else {
    fwString url, title;
    view->GetUrl(&url);
    view->GetTitle(&title);
    if (url.IsEmpty()) {
      // The field shows the blank-page text while m_url stays empty. ShowUrl is therefore skipped
      // below for an empty address, as it would wipe this text.
      if (m_urlField) m_urlField->SetText(uiAppContext::Text(kTextBlank, "about:blank"));
      ReleaseFavicon();
      m_url[0] = 0;
    } else {
      CopyWhole(m_url, sizeof m_url, url.GetString());
    }
    // Trimmed before the test, so a title made of blanks counts as missing and gets the "Scrap" or
    // "Untitled" text.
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
  // Stored before ComputeLayout, so that the new layout can take the feed button into account; the
  // field is then fitted to its new rectangle.
  m_feedShown = shown;
  ComputeLayout();
  if (m_urlField) ui_SetWindowRect(m_urlField, &m_rects[kUrlField]);
  if (m_buttons[kFeed]) m_buttons[kFeed]->Show(shown, 0, 0);
  InvalidateRect(nullptr);
}

void uiTitleBar::SetHistoryButtons(int canGoBack, int canGoForward) {
  if (uiButton* back = m_buttons[kBack]) {
    // 645 here and 648 below also mark a button as disabled: MoveFocus compares normalImage with
    // them to pass over it. Change the numbers in both places.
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
  if (ui_MainFrameLoading(view)) {
    m_stepCounter = 1;
    view->loadPercent = 0;
    // The bar's own animation runs until the load finishes or is stopped.
    m_animationTimer.Start(kAnimationPeriod, &uiTitleBar::OnAnimationTimer, this, kAnimationTimerClass);
  }
  // Cleared even if the animation was not started, so the reload button acts as stop from now on.
  m_idle = 0;
  if (m_buttons[kReload]) m_buttons[kReload]->Redraw();
}

void uiTitleBar::OnLoadProgress(const void* status) {
  // The percent steps only while the animation runs.
  if (!m_animationTimer.IsRunning()) return;
  // The timer calls this as well; the frame gap inside keeps the two callers from running the
  // animation too fast.
  AnimationTick();
  uiBrowser* view = ui_ActiveBrowser();
  if (ui_StepLoadPercent(view, static_cast<const uiLoadStatus*>(status), &m_toggle, &m_stepCounter,
                         &m_lastRepaintTick)) {
    PaintProgressOnly();
  }
}

void uiTitleBar::AnimationTick() {
  if (m_idle || !m_paintedOnce || ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0) return;
  uint32_t now = 0;
  fw_GetTickCount(&now);
  // Unsigned subtraction gives the right gap even when the tick count wraps round. With a gap over
  // 199 needed and a timer period of 100, a tick after 100 shows nothing and one after 200 does.
  if (uint32_t(now - m_lastAnimationTick) > kAnimationFrameGap) ShowNextLoadingFrame();
}

fwResult uiTitleBar::OnAnimationTimer(void* context) {
  if (auto* bar = static_cast<uiTitleBar*>(context)) bar->AnimationTick();
  return FW_OK;
}

void uiTitleBar::OnLoadFinished() {
  // Set before the check for a view, so the button means reload again even when no view is left.
  m_idle = 1;
  uiBrowser* view = ui_ActiveBrowser();
  if (!view) return;
  if (view->loadPercent != 100) {
    // The full bar is painted while the value is 100; the reset to 0 has to come after the
    // painting.
    view->loadPercent = 100;
    PaintProgressOnly();
    view->loadPercent = 0;
  }
  m_animationTimer.Stop();
  // ResetFocus at the end sets the real position; -1 remains if the field cannot be found.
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
  // Any value but 0 counts as input mode. The flag is set first because the button visibility and
  // FocusItems depend on it.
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
    // In view mode 0 the keyboard is left alone.
    if (frame && frame->ViewMode() != 0) PostToFrame(EV_HIDE_KEYBOARD, 0, 0);
  } else {
    // Entering the mode again keeps the cover that is already there.
    if (!m_cover) {
      m_cover = new uiWindow();
      fwRect client;
      GetClientRect(&client);
      if (m_cover->Create(this, &client, UIWS_TRANSPARENT)) {
        m_cover->Show(1, 0, 0);
        m_cover->AddListener(this);
      }
    }
    // The field and the history button are raised so that presses reach them and not the cover.
    // Leaving the mode sets both back to 0.
    if (m_urlField) m_urlField->SetProperty(MW_PROP_ORDER, 2);
    if (m_buttons[kHistory]) m_buttons[kHistory]->SetProperty(MW_PROP_ORDER, 2);
  }
  ComputeLayout();
  if (m_urlField) ui_SetWindowRect(m_urlField, &m_rects[kUrlField]);
  InvalidateRect(nullptr);
}
