// The screen factory: every screen of the browser (favorites, history,
// settings, windows, downloads, feeds and the others) and every menu command
// is one number, sent to the main frame as EV_COMMAND and handed here. The
// factory opens the screen or carries out the command, and keeps the open
// screens in 22 slots so that each is open at most once and can be found
// again when its window goes.
//
// The screens are classes of their own units. The factory is made with a
// constant table of them (uiScreenTable: a maker per slot, and the maker of
// the download listener of slot 6); an opener whose slot has no maker in the
// table behaves as for a screen whose creation failed. Frame operations that come with other units (the
// menu list, the overlays, the URL input, proxy profiles, scrap saving) are
// called on the factory's frame through uiScreenFactoryFrame.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/fwRect.h"

class uiBrowser;
class uiDownloadSink;
class uiMainFrame;
class uiWindow;

// The slots, numbered as the factory keeps them.
enum : uint32_t {
  UISLOT_PAGE_INFO = 1,
  UISLOT_CERTIFICATE_INFO = 2,
  UISLOT_BROWSER_INFO = 3,
  UISLOT_SETTINGS = 4,
  UISLOT_FIND = 5,
  UISLOT_DOWNLOAD_LISTENER = 6,
  UISLOT_HISTORY = 7,
  UISLOT_WINDOWS = 8,
  UISLOT_FAVORITES = 9,
  UISLOT_ADD_FAVORITE = 10,
  UISLOT_UNUSED = 11,
  UISLOT_OFFLINE_FAVORITES = 12,
  UISLOT_ZOOM = 13,
  UISLOT_RECENT_PAGES = 14,
  UISLOT_SCRAPBOOK = 15,
  UISLOT_FEED_CHANNELS = 16,
  UISLOT_FEED_SUBSCRIBE = 17,
  UISLOT_FEED_ITEMS = 18,
  UISLOT_FEED_LIST = 19,
  UISLOT_NO_ITEMS = 20,
  UISLOT_SELECT_FEED = 21,
  UISLOT_DOWNLOADS = 22,
  UISLOT_COUNT = 22,
};

// What a screen is made with. Fields a screen does not take stay 0.
struct uiScreenRequest {
  uint32_t slot = 0;
  uiMainFrame* frame = nullptr;
  uiWindow* parent = nullptr;      // the main frame, or the certificate screen's parent
  fwRect rect = {0, 0, 0, 0};
  uint32_t hasRect = 0;            // 0: made without a rectangle
  uint32_t layoutId = 0;           // the layout rectangle the screen was given
  uint32_t style = 0;              // 0x21 for the recent-pages and scrapbook frames
  intptr_t values[2] = {0, 0};     // the screen's own creation values
  uintptr_t feed = 0;              // the feed of the items screen
  const char* title = nullptr;     // the add-favorite screen's title text
  uiBrowser* view = nullptr;       // the active view (discovered feeds)
  uint32_t resultEvent = 0;        // the downloads screen's result event
  uiWindow* resultReceiver = nullptr;
};

// A screen class's entry points. `create` makes the screen and its window
// (for the recent-pages and scrapbook screens it also loads, lays out and
// sizes their entries), storing the object in *out also when it is only
// half made; it answers 1 when the screen is ready. `started`, when set,
// runs after the screen is shown (the "Updating..." displays).
struct uiScreenMaker {
  int (*create)(const uiScreenRequest* request, uiWindow** out);
  void (*started)(uiWindow* screen);
};

// A row of a screen table: the maker of a slot's screen.
struct uiScreenRow {
  uint32_t slot;                // a UISLOT_ name
  const uiScreenMaker* maker;
};

// The screens a factory opens: one row per slot that has a screen, and the
// maker of the download listener (null: no listener is made).
struct uiScreenTable {
  const uiScreenRow* rows;
  size_t count;
  uiDownloadSink* (*downloadMaker)();
};

// The maker of a screen class whose Create takes the parent and the
// rectangle of the request.
template <class Screen>
int ui_MakeScreen(const uiScreenRequest* request, uiWindow** out) {
  auto* screen = new (std::nothrow) Screen();
  *out = screen;
  return screen ? screen->Create(request->parent, &request->rect) : 0;
}

// The listener of one download (slot 6).
class uiDownloadSink {
 public:
  // Starts the download of a request block (URL, then content type).
  virtual int Start(uiMainFrame* frame, const void* request) = 0;
  // A status {code, value} of the running download (the sender is 0): 0
  // once the download has ended.
  virtual int Notify(uintptr_t sender, uintptr_t code, uintptr_t value) = 0;
  // Ends the listener; with 1 it deletes itself.
  virtual void Destroy(int free) = 0;

 protected:
  virtual ~uiDownloadSink() = default;
};

// What the openers ask of the main frame and its active view beyond the
// frame's windows. A factory calls its own frame unless it is made with
// another implementation (tests record the calls).
class uiScreenFactoryFrame {
 public:
  virtual void ShowMenuList() = 0;
  virtual void ReleaseMenuPopup() = 0;
  virtual void HideOverlays() = 0;
  virtual void HideUrlInput() = 0;
  virtual void CloseFavoritesPopup() = 0;
  virtual int32_t GetProxyProfile() = 0;
  virtual void SetProxyProfile(int32_t profile) = 0;
  // Starts the active view's scrap saving.
  virtual void SaveScrap(uiBrowser* view) = 0;
  // The browser view's own screen mode (1 while its find bar is shown).
  virtual void SetBrowserViewMode(uiBrowser* view, uint32_t mode) = 0;

 protected:
  ~uiScreenFactoryFrame() = default;
};

// The transition steps the openers queue: the application's screen
// transitions unless replaced (tests record them).
class uiScreenTransitions {
 public:
  // Captures the background: 1, or 0 when nothing will play.
  virtual int Begin() = 0;
  // Plays what was queued.
  virtual void Run() = 0;
  virtual int Slide(uiWindow* window, uint32_t direction, uint32_t duration) = 0;
  virtual int ViewSwitch(uiWindow* oldView, uiWindow* newView, uint32_t direction) = 0;
  virtual int Fade(uiWindow* window, int fadeIn, uint32_t duration) = 0;

 protected:
  ~uiScreenTransitions() = default;
};

class uiScreenFactory {
 public:
  // Layout rectangles and styles of the screens.
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutPageCards = 278;
  static constexpr uint32_t kLayoutZoom = 362;
  static constexpr uint32_t kPageCardStyle = 0x21;
  static constexpr uint32_t kSlideMs = 300;
  static constexpr uint32_t kNoItemsMs = 2000;
  static constexpr uint32_t kMaxScraps = 8;
  // Codes of OpenFavorites.
  static constexpr uint32_t kFavoritesList = 51;
  static constexpr uint32_t kAddFavorite = 73;
  static constexpr uint32_t kOfflineFavorites = 125;
  // UI texts.
  static constexpr uint32_t kTextNoItems = 143;
  static constexpr uint32_t kTextOfflineFavorites = 447;
  static constexpr uint32_t kTextUntitled = 462;
  static constexpr uint32_t kTextNoFavorite = 686;
  static constexpr uint32_t kTextScrapLimit = 687;

  // The screens come from `screens` (null: none); frame operations go to
  // `frame`, or to `frameCalls` when one is given. Both must outlive the
  // factory.
  uiScreenFactory(uiMainFrame* frame, const uiScreenTable* screens, uiScreenFactoryFrame* frameCalls = nullptr);
  virtual ~uiScreenFactory();
  uiScreenFactory(const uiScreenFactory&) = delete;
  uiScreenFactory& operator=(const uiScreenFactory&) = delete;

  // The maker of a slot in the factory's table, or null.
  const uiScreenMaker* Maker(uint32_t slot) const;
  // Null restores the application's transitions; a replacement must stay
  // until it is taken away again.
  static void SetTransitions(uiScreenTransitions* transitions);
  // Slides a screen that another screen opened, and the main frame's
  // command bar, in from the right (300 ms) through the transitions above.
  static void SlideIn(uiWindow* screen);

  // Opens the screen or carries out the command of an id: 1 when a screen
  // was opened or a command done, 0 otherwise.
  int OpenScreen(uint32_t id, uintptr_t param);
  // 1 when the window was one of the screens (deleted, slot cleared).
  int OnScreenDestroyed(uiWindow* window);
  // EV_SCREENS_NOTIFY with the value to the open screens; 1.
  int NotifyScreens(uint32_t value);
  // Leaves the browser view for settings (0), favorites (1), recent pages
  // (2), windows (3) or history (4).
  int SwitchScreen(uint32_t index);
  int StartDownload(const void* request, uiWindow* window);
  // EV_DOWNLOAD_STATUS {code, value} for the listener. A progress record
  // (code 5) that finds no listener is freed here.
  int OnDownloadStatus(uintptr_t status, uintptr_t param);

  int OpenFavorites(uint32_t code);
  int OpenHistory();
  int OpenSettings();
  int OpenWindows();
  int OpenPageInfo();
  int OpenBrowserInfo();
  int OpenCertificateInfo();
  int OpenFind();
  int OpenRecentPages();
  int OpenScrapbook();
  int OpenZoom();
  int OpenDownloads();
  int OpenFeedChannels();
  int OpenFeedSubscribe();
  int OpenFeedItems(uintptr_t feed);
  int OpenSelectFeed();
  int OpenFeedList();
  int EnterZoomMode();

  // The object of a slot (1-22; the listener's slot reads null here).
  uiWindow* Slot(uint32_t slot) const;
  uiDownloadSink* DownloadListener() const { return m_listener; }
  // Deletes a slot's screen and clears the slot (the frame's downloads
  // screen and add-favorite screen go this way).
  void DeleteSlot(uint32_t slot);

 private:
  uiBrowser* ActiveView() const;
  // Makes the screen of a slot; the slot holds it when created. The
  // request's slot, frame and parent are filled in here.
  int Make(uint32_t slot, uiScreenRequest* request);
  // The usual opener: screen rectangle, slide of the command bar and the
  // screen (or a view switch from `switchFrom`).
  int OpenWithSlide(uint32_t slot, uint32_t direction, uiScreenRequest* request, uint32_t switchFrom,
                    uint32_t switchDirection);
  int OpenPageCards(uint32_t slot);
  void Show(uiWindow* screen);
  void SetFrameViewMode(uint32_t mode);
  void ScreenRect(uint32_t layoutId, fwRect* rect);

  // The frame's own operations, called directly.
  class FrameCalls final : public uiScreenFactoryFrame {
   public:
    explicit FrameCalls(uiMainFrame* frame) : m_frame(frame) {}
    void ShowMenuList() override;
    void ReleaseMenuPopup() override;
    void HideOverlays() override;
    void HideUrlInput() override;
    void CloseFavoritesPopup() override;
    int32_t GetProxyProfile() override;
    void SetProxyProfile(int32_t profile) override;
    void SaveScrap(uiBrowser* view) override;
    void SetBrowserViewMode(uiBrowser* view, uint32_t mode) override;

   private:
    uiMainFrame* m_frame;
  };

  uiMainFrame* m_frame;
  const uiScreenTable* m_screens;
  FrameCalls m_ownFrameCalls;
  uiScreenFactoryFrame* m_frameCalls;
  uiWindow* m_slots[UISLOT_COUNT + 1] = {};   // index 0 not used; 6 and 11 stay null
  uiDownloadSink* m_listener = nullptr;         // slot 6
};
