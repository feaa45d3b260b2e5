// The title bar: the bar at the top of the main frame that belongs to the
// browser view. For the active browser window it shows the URL field (a
// uiHeaderBar) with the page's favicon and load progress, the page title in
// portrait or one tab per browser window in landscape, five buttons (back,
// forward, reload/stop, news feed, typed-URL history) and a row of shortcut
// buttons for the bookmarks of the "FavoriteBar" folder with a "more" button
// for those that do not fit. It turns presses, tab and shortcut taps and
// keys into commands for the main frame, grows the URL field over the back
// and forward buttons in URL-input mode, and follows page loads (title, URL,
// favicon, progress, stop/reload).
//
// The main frame creates it once (layout 1 inside its client panel, hidden),
// shows it in browser-view mode and calls it when the active view, the
// title, the URL, the favicon, the history or the load state change. The
// window tabs live in uiWindowTabs.cpp. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/toolkit/uiPanel.h"

class IBase;
class uiBrowser;
class uiButton;
class uiHeaderBar;
class uiPainter;
class uiTextView;

// One shortcut of the favorites bar: favicon (one reference or null), title
// and URL (engine heap copies).
struct uiFavoriteBarRecord {
  IBase* favicon;
  char* title;
  char* url;
};

class uiTitleBar : public uiPanel, public uiAddressBar {
 public:
  // Buffer sizes of the shown title and URL (text and terminator).
  static constexpr size_t kTitleBuffer = 257;
  static constexpr size_t kUrlBuffer = 2049;
  static constexpr int32_t kMaxTabs = 4;
  static constexpr const char* kFavoriteBarTitle = UI_FAVORITE_BAR_TITLE;
  static constexpr const char* kScrapUrlMarker = "file:///scrap/scrapimg";

  // Element rectangles (indexes of ElementRect).
  enum Element : int32_t {
    kUrlField = 0,
    kTitleView,
    kFavicon,
    kBackgroundLeft,
    kBackgroundMiddle,
    kBackgroundRight,
    kFieldBackLeft,
    kFieldBackMiddle,
    kFieldBackRight,
    kProgressLeft,
    kProgressFill,
    kProgressRight,
    kProgressArea,
    kAnimationArea,
    kBackButton,
    kForwardButton,
    kReloadButton,
    kFeedButton,
    kElementCount
  };
  // The five buttons (indexes of Button).
  enum ButtonIndex : int32_t { kBack = 0, kForward, kReload, kFeed, kHistory, kButtonCount };

  uiTitleBar();
  ~uiTitleBar() override;                                                 // 0
  void Destroy() override;                                                // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;     // 2
  void OnLayoutChanged(uint32_t value) override;                         // 9
  fwResult OnPaint(const fwRect* update) override;                         // 13
  fwResult OnKeyDown(uint32_t key) override;                             // 17
  fwResult OnChar(uint32_t key) override;                                // 18
  fwResult OnPointerDown(int32_t x, int32_t y) override;                  // 20
  fwResult OnPointerUp(int32_t x, int32_t y) override;                    // 22
  fwResult OnCommandKey(uint32_t key) override;                          // 28
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Creates the window (hidden), the URL field, the title view, the five
  // buttons and the shortcut row; 1, or 0 when the window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);               // 41
  virtual fwResult Reserved42();                                          // 42
  virtual fwResult OnTitleBarEvent(const uiEvent& event);                     // 43

  // ---- what the main frame and the command handler call
  // Shows the active view's title and URL ("Last Viewed Pages" without one).
  void UpdateFromActiveView();
  // The text (null: the active view's title; "Untitled" when empty),
  // trimmed, shortened to the title view; with updateTab also the active
  // tab's label and favicon.
  void SetTitle(const char* text, int updateTab);
  // Copies the URL (at most 2048 bytes), takes its favicon, shows it. No
  // effect while the main frame has no browser window.
  void SetUrl(const char* url);
  void ShowUrl(const char* url);
  void UpdateFeedButton(int hide);
  void SetHistoryButtons(int canGoBack, int canGoForward);
  // URL-input mode: 1 the field grows over back and forward with a cover
  // window under it; 0 back to normal.
  void SetMode(int32_t mode);
  // A tap on the address: URL-input mode with the field editing (its caret
  // shown) and, where keys do not drive the UI, the keyboard asked for.
  void EditUrl() override;
  void OnLoadStart();
  void OnLoadProgress(const void* status);
  void OnLoadFinished();
  // The bar's rectangle (layout 1; in portrait without shortcuts it ends at
  // the top of the shortcut row).
  void GetBarRect(fwRect* out);
  // The favorites bar: the "FavoriteBar" folder's page index (-1 when none)
  // and a rebuild of the row at the next Show.
  int32_t FindFavoritesBarFolder();
  void MarkFavoritesDirty() { m_favoritesDirty = 1; }
  // Ends the favorites popup (after the event being handled).
  void CloseFavoritesPopup() { DeleteFavoritesPopup(); }
  void ResetFocus();

  // ---- window tabs (uiWindowTabs.cpp)
  void RebuildTabs();
  // Brings the tab row in step with the main frame's windows and its active
  // view (RebuildTabs) while the row is shown: in landscape, with the bar
  // visible. The main frame calls it whenever a window comes or goes or
  // another becomes active.
  void SyncTabs();
  void DeleteTabs();
  void LayoutTabs();
  void GetTabCloseRect(int32_t index, fwRect* out);
  void UpdateTabInfo(uiBrowser* window, int32_t index);
  void ShowNewTabButton();
  // The widths of the active tab and the other tabs for `count` tabs over a
  // tab area `width` pixels wide with `overlap` pixels of overlap; metrics
  // 11 and 12 of the layout.
  static void TabWidths(int32_t count, int32_t width, int32_t overlap, int32_t metric11,
                        int32_t metric12, int32_t* active, int32_t* other);

  // ---- state for the frame and tests
  const char* Title() const { return m_title; }
  const char* Url() const { return m_url; }
  uiHeaderBar* UrlField() const { return m_urlField; }
  uiTextView* TitleView() const { return m_titleView; }
  uiButton* Button(int32_t index) const { return m_buttons[index]; }
  int32_t Mode() const { return m_urlInputMode; }
  bool IsIdle() const { return m_idle != 0; }
  uint32_t ReloadCommand() const;
  uiWindow* CoverWindow() const { return m_cover; }
  const fwRect& ElementRect(int32_t index) const { return m_rects[index]; }
  int32_t TabCount() const { return m_tabCount; }
  int32_t ActiveTab() const { return m_activeTab; }
  uiButton* TabButton(int32_t index) const { return m_tabButtons[index]; }
  const fwRect& TabRect(int32_t index) const { return m_tabRects[index]; }
  uiButton* TabCloseButton() const { return m_tabClose; }
  uiButton* NewTabButton() const { return m_newTab; }
  uint32_t ShortcutCount() const { return m_favorites.GetCount(); }
  uiButton* ShortcutButton(int32_t index) const { return m_shortcuts[index]; }
  uiButton* MoreButton() const { return m_moreButton; }
  uiWindow* FavoritesPopup() const { return m_favoritesPopup; }
  IBase* Favicon() const { return m_favicon; }
  int32_t FontHeight() const { return m_fontHeight; }
  int32_t FocusIndex() const { return m_focusIndex; }
  uint32_t TitleRepaints() const { return m_titleRepaints; }
  bool FeedShown() const { return m_feedShown != 0; }

 private:
  void KeepUrlOffTheFieldEnd();
  void ComputeLayout();
  int32_t ShortcutShift();
  void CreateChildren();
  void PaintBackground(uiPainter& painter);
  void PaintFieldBackground(uiPainter& painter);
  void PaintProgress(uiPainter& painter);
  void PaintFavicon(uiPainter& painter);
  bool ProgressShown();
  void PaintProgressOnly();
  // The load animation: the reload/stop button, moved over the animation
  // area, shows the next of the eight loading frames.
  void ShowNextLoadingFrame();
  // The animation timer's step while a load runs with the compact load
  // display off: the next frame once more than 199 ms have passed since
  // the last one.
  void AnimationTick();
  static fwResult OnAnimationTimer(void* context);
  void OnButton(int32_t index);
  void ToggleUrlHistory();
  void LoadFavoritesBar();
  void FreeFavoritesBar();
  void CreateShortcutButtons();
  void DeleteShortcutButtons();
  void RebuildFavoritesBar();
  void FitToBar();
  void OpenFavoritesPopup();
  void DeleteFavoritesPopup();
  void ResizeChildren();
  // Moves and resizes a button, keeping its rectangle field in step.
  static void PlaceButton(uiButton* button, const fwRect& rect);
  // A rectangle and a metric of the layout table (empty and 0 without a
  // layout manager), shared by the bar and its tabs.
  // Posts an application event {param1, param2} to the main frame's window.
  static void PostToFrame(uint32_t id, uintptr_t param1, uintptr_t param2);
  // Takes a child out of the bar's controls and ends it (after the event
  // when it goes from inside its own click).
  void EndChild(uiWindow* child);
  void ReleaseFavicon();
  void OnTabClicked(int32_t index);
  void OnTabClose();
  void OnNewTab();
  void ApplyTabLook(uiButton* tab, bool active);
  // The focusable items in focus order.
  int32_t FocusItems(uiWindow** items, int32_t capacity);
  void MoveFocus(int32_t step);

  int32_t m_focusIndex = -1;
  uint32_t m_loadingImages[8] = {22, 23, 24, 25, 26, 27, 28, 29};
  uint32_t m_loadingBackdrop = 39;
  uint32_t m_backgroundImages[3] = {45, 46, 47};
  fwRect m_rects[kElementCount];
  char m_title[kTitleBuffer] = {};
  char m_url[kUrlBuffer] = {};
  uiHeaderBar* m_urlField = nullptr;   // owned
  uiTextView* m_titleView = nullptr;   // owned
  IBase* m_favicon = nullptr;          // one reference
  int32_t m_fontHeight = 24;
  uint32_t m_lastAnimationTick = 0;
  uint8_t m_animationFrame = 0;
  uint8_t m_stepping = 0;
  mwTimerHandle m_animationTimer;
  int32_t m_tabCount = 0;
  int32_t m_activeTab = 0;
  int32_t m_tabOverlap = 0;
  IBase* m_tabFavicons[kMaxTabs] = {};
  fwRect m_tabRects[kMaxTabs];
  uiButton* m_tabButtons[kMaxTabs] = {};
  uiButton* m_tabClose = nullptr;
  uiButton* m_newTab = nullptr;
  fwTypedList<uiFavoriteBarRecord> m_favorites;
  int32_t m_favoriteFolder = -1;
  uiWindow* m_favoritesPopup = nullptr;
  uiButton* m_shortcuts[3] = {};
  uiButton* m_moreButton = nullptr;
  int32_t m_stepCounter = 0;
  uint32_t m_lastRepaintTick = 0;
  uint8_t m_toggle = 0;
  uint8_t m_progressOnly = 0;
  uint8_t m_paintedOnce = 0;
  uint8_t m_favoritesDirty = 0;
  uiButton* m_buttons[kButtonCount] = {};
  fwRect m_buttonRects[kButtonCount];
  uint8_t m_idle = 1;
  int32_t m_urlInputMode = 0;
  uiWindow* m_cover = nullptr;         // owned, in URL-input mode only
  uint8_t m_feedShown = 0;
  uint32_t m_titleRepaints = 0;
};
