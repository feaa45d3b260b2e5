// The screen factory: the ids of EV_COMMAND, the openers of the screens and
// the slots that keep them. See uiScreenFactory.h. UI thread only.
#include "ui/app/frame/uiScreenFactory.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/view/uiFindBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

// The page of a saved scrap image.
// EV_DOWNLOAD_STATUS code of a progress record (engine heap).
constexpr uintptr_t kDownloadProgress = 5;
constexpr const char* kScrapPageMark = "file:///scrap/scrapimg";
// The feed folder of page storage.
constexpr int32_t kFeedRoot = 5;
// The popup kind of an error that only needs an OK.
constexpr uint32_t kPopupError = 5;

// The order in which OnScreenDestroyed looks for a window.
constexpr uint32_t kDestroyedOrder[] = {
    UISLOT_ZOOM, UISLOT_PAGE_INFO, UISLOT_SETTINGS, UISLOT_FIND, UISLOT_HISTORY, UISLOT_WINDOWS,
    UISLOT_FAVORITES, UISLOT_ADD_FAVORITE, UISLOT_OFFLINE_FAVORITES, UISLOT_CERTIFICATE_INFO,
    UISLOT_BROWSER_INFO, UISLOT_RECENT_PAGES, UISLOT_DOWNLOADS, UISLOT_SCRAPBOOK, UISLOT_FEED_CHANNELS,
    UISLOT_FEED_ITEMS, UISLOT_FEED_SUBSCRIBE, UISLOT_FEED_LIST, UISLOT_SELECT_FEED};
// The screens that hear EV_SCREENS_NOTIFY, in order.
constexpr uint32_t kNotifyOrder[] = {
    UISLOT_ZOOM, UISLOT_PAGE_INFO, UISLOT_SETTINGS, UISLOT_FIND, UISLOT_HISTORY, UISLOT_WINDOWS,
    UISLOT_FAVORITES, UISLOT_ADD_FAVORITE, UISLOT_CERTIFICATE_INFO, UISLOT_BROWSER_INFO, UISLOT_RECENT_PAGES,
    UISLOT_SCRAPBOOK};
// The destructor's order (the download listener among them).
constexpr uint32_t kDeleteOrder[] = {
    UISLOT_ZOOM, UISLOT_PAGE_INFO, UISLOT_SETTINGS, UISLOT_FIND, UISLOT_HISTORY, UISLOT_WINDOWS,
    UISLOT_FAVORITES, UISLOT_ADD_FAVORITE, UISLOT_OFFLINE_FAVORITES, UISLOT_BROWSER_INFO,
    UISLOT_CERTIFICATE_INFO, UISLOT_RECENT_PAGES, UISLOT_DOWNLOAD_LISTENER, UISLOT_DOWNLOADS, UISLOT_SCRAPBOOK,
    UISLOT_NO_ITEMS, UISLOT_FEED_CHANNELS, UISLOT_FEED_SUBSCRIBE, UISLOT_FEED_ITEMS, UISLOT_FEED_LIST,
    UISLOT_SELECT_FEED};

// The application's screen transitions.
class AppTransitions final : public uiScreenTransitions {
 public:
  int Begin() override { return ui_BeginTransition(0); }
  void Run() override { ui_RunTransition(1); }
  int Slide(uiWindow* window, uint32_t direction, uint32_t duration) override {
    return ui_AddSlideTransition(window, direction, 0, duration);
  }
  int ViewSwitch(uiWindow* oldView, uiWindow* newView, uint32_t direction) override {
    return ui_AddViewSwitchTransition(oldView, newView, direction);
  }
  int Fade(uiWindow* window, int fadeIn, uint32_t duration) override {
    return ui_AddFadeTransition(window, fadeIn, 0, duration);
  }
};

AppTransitions g_appTransitions;
// Shared by all factories and never null: SetTransitions puts g_appTransitions back for a null
// argument, so the openers call through it without a check.
uiScreenTransitions* g_transitions = &g_appTransitions;

// Ends a screen: destroyed now, deleted at once or, inside an event
// dispatch (the screen may be the window whose event is being routed),
// once the event has run to its end.
void EndScreen(uiWindow* screen) {
  if (!screen) return;
  screen->Destroy();
  // Once Add has taken the screen, the deferred release owns it. If no dispatch is running, or Add
  // refuses, the delete below happens at once, so a caller must treat the pointer as gone in
  // either case.
  if (uiDeferredRelease::Depth() > 0 && uiDeferredRelease::Add(screen)) return;
  delete screen;
}

fwBrowserHandle* HandleOf(uiBrowser* view) {
  // IsLive comes before Handle, so a view that has already gone is not touched and gives null, as
  // a null view does.
  return view && uiBrowser::IsLive(view) ? view->Handle() : nullptr;
}

// The view's controller has its main frame loading.
bool MainFrameStarted(uiBrowser* view) {
  // There is no liveness test here; the callers pass what ActiveView returned, which is either
  // live or null.
  return view && view->Controller() && view->Controller()->MainFrameLoading() != 0;
}

void StopView(uiBrowser* view) {
  if (fwBrowserHandle* handle = HandleOf(view)) handle->control->Stop(handle);
}

void PostTo(uiWindow* window, uint32_t id, uintptr_t param1) {
  // A screen without a native window has no queue to post to, so the event is dropped.
  if (!window || !window->Native()) return;
  fwEvent event = {id, 0, param1, 0};
  window->Native()->PostEvent(&event);
}

}  // namespace

// ------------------------------------------------------------ the table

const uiScreenMaker* uiScreenFactory::Maker(uint32_t slot) const {
  // The first row with the slot wins. The maker in that row may itself be null, so callers test
  // the result even for a slot that is listed.
  if (!m_screens) return nullptr;
  for (size_t i = 0; i < m_screens->count; ++i) {
    if (m_screens->rows[i].slot == slot) return m_screens->rows[i].maker;
  }
  return nullptr;
}

void uiScreenFactory::SetTransitions(uiScreenTransitions* transitions) {
  // The pointer is static, so a replacement takes effect for every factory and for SlideIn, from
  // the next step queued.
  g_transitions = transitions ? transitions : &g_appTransitions;
}

// ------------------------------------------------------------ frame calls

void uiScreenFactory::FrameCalls::ShowMenuList() {
  if (m_frame) m_frame->ShowMenuList();
}
void uiScreenFactory::FrameCalls::ReleaseMenuPopup() {
  if (m_frame) m_frame->ReleaseMenuPopup();
}
void uiScreenFactory::FrameCalls::HideOverlays() {
  if (m_frame) m_frame->HideOverlays();
}
void uiScreenFactory::FrameCalls::HideUrlInput() {
  if (m_frame) m_frame->HideUrlInput();
}
void uiScreenFactory::FrameCalls::CloseFavoritesPopup() {
  if (auto* bar = m_frame ? static_cast<uiTitleBar*>(m_frame->TitleBar()) : nullptr) bar->CloseFavoritesPopup();
}
// Without a frame the profile reads as 0, and setting one does nothing.
int32_t uiScreenFactory::FrameCalls::GetProxyProfile() { return m_frame ? int32_t(m_frame->GetProxyProfile()) : 0; }
void uiScreenFactory::FrameCalls::SetProxyProfile(int32_t profile) {
  if (m_frame) m_frame->SetProxyProfile(profile);
}
void uiScreenFactory::FrameCalls::SaveScrap(uiBrowser* view) {
  // This call and SetBrowserViewMode act on the view and not on m_frame, so they work the same
  // when the factory has no frame.
  if (view) view->EnterScrapMode();
}
void uiScreenFactory::FrameCalls::SetBrowserViewMode(uiBrowser* view, uint32_t mode) {
  if (view) view->SetViewMode(mode);
}

// ------------------------------------------------------------ life

uiScreenFactory::uiScreenFactory(uiMainFrame* frame, const uiScreenTable* screens, uiScreenFactoryFrame* frameCalls)
    : m_frame(frame),
      m_screens(screens),
      m_ownFrameCalls(frame),
      m_frameCalls(frameCalls ? frameCalls : &m_ownFrameCalls) {}

uiScreenFactory::~uiScreenFactory() {
  // The order covers each slot except the unused 11. The listener is not a window and lives in
  // m_listener, so it takes its own branch instead of DeleteSlot.
  for (uint32_t slot : kDeleteOrder) {
    if (slot == UISLOT_DOWNLOAD_LISTENER) {
      uiDownloadSink* listener = m_listener;
      // Cleared before Destroy, so that a status arriving while the listener ends finds none and
      // does not reach a dying object.
      m_listener = nullptr;
      if (listener) listener->Destroy(1);
    } else {
      DeleteSlot(slot);
    }
  }
}

uiWindow* uiScreenFactory::Slot(uint32_t slot) const {
  // Slots count from 1, so 0 and 23 both answer null instead of reading outside the meaning or the
  // bounds of the array.
  return slot >= 1 && slot <= UISLOT_COUNT ? m_slots[slot] : nullptr;
}

void uiScreenFactory::DeleteSlot(uint32_t slot) {
  if (slot < 1 || slot > UISLOT_COUNT) return;
  uiWindow* screen = m_slots[slot];
  // The slot is emptied before the screen ends. Should Destroy lead back into OnScreenDestroyed,
  // the window is no longer found there and is not deleted a second time.
  m_slots[slot] = nullptr;
  EndScreen(screen);
}

uiBrowser* uiScreenFactory::ActiveView() const {
  // Looked up afresh on each call, since the active view can change or go between two steps of an
  // opener. The result must not be kept across events.
  auto* view = m_frame ? static_cast<uiBrowser*>(m_frame->ActiveView()) : nullptr;
  return view && uiBrowser::IsLive(view) ? view : nullptr;
}

void uiScreenFactory::SetFrameViewMode(uint32_t mode) {
  // Mode 1 is the browser view; mode 0 leaves it for a screen.
  if (m_frame) m_frame->SetViewMode(mode);
}

void uiScreenFactory::ScreenRect(uint32_t layoutId, fwRect* rect) {
  *rect = ui_LayoutRect(layoutId);
}

void uiScreenFactory::Show(uiWindow* screen) {
  if (!screen) return;
  screen->Show(1, 1, 0);
  screen->Redraw();
}

// The slot must be empty on entry: the new screen is stored over whatever is there, and an old one
// would be lost without being ended. The openers therefore call DeleteSlot first.
int uiScreenFactory::Make(uint32_t slot, uiScreenRequest* request) {
  request->slot = slot;
  request->frame = m_frame;
  if (!request->parent) request->parent = m_frame;
  const uiScreenMaker* maker = Maker(slot);
  uiWindow* screen = nullptr;
  // A missing maker or a null create counts as a failed creation, so a slot that is not in the
  // table takes the same path as a screen that could not be made.
  const int created = maker && maker->create ? maker->create(request, &screen) : 0;
  if (!created) {
    // A half-made screen is not kept.
    EndScreen(screen);
    return 0;
  }
  // An answer of 1 without an object is a failure too; after a result of 1 the slot is sure to
  // hold a screen.
  if (!screen) return 0;
  m_slots[slot] = screen;
  return 1;
}

// ------------------------------------------------------------ the ids

int uiScreenFactory::OpenScreen(uint32_t id, uintptr_t param) {
  // The recent-pages and scrapbook screens close for any other request;
  // asking for the open one again does nothing.
  if (m_slots[UISLOT_RECENT_PAGES]) {
    if (id == SCREEN_RECENT_PAGES) return 0;
    DeleteSlot(UISLOT_RECENT_PAGES);
  }
  if (m_slots[UISLOT_SCRAPBOOK]) {
    if (id == SCREEN_SCRAPBOOK) return 0;
    DeleteSlot(UISLOT_SCRAPBOOK);
  }
  // Tested only after the two closings above, so even an id out of range, such as 200, has closed
  // an open recent-pages or scrapbook screen before 0 is returned.
  if (id < 1 || id > 124) return 0;
  // Null when no live view is active; each case below has to allow for that.
  uiBrowser* active = ActiveView();
  switch (id) {
    case SCREEN_FAVORITES: return OpenFavorites(kFavoritesList);
    case SCREEN_RSS: return OpenFeedChannels();
    case CMD_ZOOM_MODE: return EnterZoomMode();
    case SCREEN_HISTORY: return OpenHistory();
    case SCREEN_FIND_IN_PAGE: return active ? OpenFind() : 0;
    case SCREEN_SETTINGS: return OpenSettings();
    case SCREEN_RECENT_PAGES: return OpenRecentPages();
    case CMD_TOGGLE_COLUMN_VIEW: {
      uiWebView* controller = active ? active->Controller() : nullptr;
      // Viewport mode 3 is the state being toggled. A view in mode 3 goes to algorithm 2 with text
      // wrapping on and 1 with it off; a view in another mode, or no view at all, gives 3.
      int32_t algorithm = 3;
      if (controller && controller->GetViewportMode() == 3) {
        algorithm = ui_GetSettingInt(KEY_TEXT_WRAPPING) ? 2 : 1;
      }
      // The setting is stored even without an active view, and before the view applies its engine
      // settings and refreshes.
      ui_SetSettingInt(KEY_MOBILE_LAYOUT_ALGORITHM, algorithm);
      SetFrameViewMode(1);
      if (controller) {
        controller->ClearPageMetaFlags();
        active->ApplyEngineSettings();
        controller->RefreshFrame();
      }
      return 1;
    }
    case CMD_SWITCH_PROXY: {
      // Profile 0 becomes 1, and any other value goes back to 0, so a profile of 2 also ends at 0.
      m_frameCalls->SetProxyProfile(m_frameCalls->GetProxyProfile() == 0 ? 1 : 0);
      SetFrameViewMode(1);
      return 1;
    }
    case CMD_SAVE_SCRAP: {
      // With 8 scraps kept the ninth is refused with a notice. The command still answers 1,
      // because it has been dealt with.
      if (m_frame && m_frame->ScrapNameCount() >= kMaxScraps) {
        if (m_frame) m_frame->ShowPopup(kTextScrapLimit, UI_POPUP_NOTICE, EV_INFO_POPUP_DONE);
        return 1;
      }
      // The find bar goes before scrap saving starts on the view, and it goes even when there is
      // no active view to save.
      DeleteSlot(UISLOT_FIND);
      if (active) m_frameCalls->SaveScrap(active);
      return 1;
    }
    case SCREEN_SCRAPBOOK:
      // OpenPageCards may set the mode again: back to 1 when creation fails or a live view is
      // active, so 0 lasts only when the scrapbook opens with no active view.
      SetFrameViewMode(0);
      return OpenScrapbook();
    case SCREEN_WINDOWS: return OpenWindows();
    case CMD_SHOW_MENU:
      m_frameCalls->ReleaseMenuPopup();
      DeleteSlot(UISLOT_ADD_FAVORITE);
      m_frameCalls->ShowMenuList();
      return 1;
    case SCREEN_ZOOM_LEVEL: return OpenZoom();
    case SCREEN_PAGE_INFO: return OpenPageInfo();
    case SCREEN_CERTIFICATE_INFO:
      // Only a page that is still loading is stopped and taken out of browser-view mode; with a
      // finished page the frame keeps its mode.
      if (MainFrameStarted(active)) {
        StopView(active);
        SetFrameViewMode(0);
      }
      return OpenCertificateInfo();
    case SCREEN_BROWSER_INFO: return OpenBrowserInfo();
    case SCREEN_ADD_FAVORITE: {
      fwString url;
      if (active) active->GetUrl(&url);
      // The URL stays empty without an active view, so the scrap test applies only to a real page.
      if (active && std::strstr(url.GetString(), kScrapPageMark)) {
        if (m_frame) m_frame->ShowPopup(kTextNoFavorite, kPopupError, EV_ERROR_POPUP_DONE);
        return 1;
      }
      // An open add-favorite screen is left as it is. OpenFavorites would delete it and make a new
      // one, so this test must come before that call.
      if (m_slots[UISLOT_ADD_FAVORITE]) return 0;
      if (MainFrameStarted(active)) StopView(active);
      m_frameCalls->HideUrlInput();
      m_frameCalls->CloseFavoritesPopup();
      SetFrameViewMode(1);
      // Begin captures the background, so the changes just made to the URL input, the popup and
      // the view mode are brought to the screen first.
      if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
      const int begun = g_transitions->Begin();
      const int opened = OpenFavorites(kAddFavorite);
      uiWindow* screen = m_slots[UISLOT_ADD_FAVORITE];
      // The slide needs the window, so it is queued after opening. When opening failed nothing is
      // queued or run, and the answer depends on the opening alone, not on whether the animation
      // plays.
      const int slid = screen ? g_transitions->Slide(screen, UIDIR_DOWN, kSlideMs) : 0;
      if (begun && slid) g_transitions->Run();
      return opened;
    }
    // Only the low byte travels on: a parameter of 0x103 reaches the screens as 3.
    case CMD_NOTIFY_SCREENS: return NotifyScreens(uint32_t(param & 0xff));
    case SCREEN_DOWNLOADS:
      if (MainFrameStarted(active)) {
        StopView(active);
        SetFrameViewMode(0);
      }
      return OpenDownloads();
    case CMD_EXIT:
      ui_RequestStop();
      return 0;
    case CMD_PORT_HOOK: ui_PortOnCommandHook(); return 1;
    case SCREEN_FEED_SUBSCRIBE:
      // The parameter is the address of the view that asked. It is only compared, never followed,
      // so a request from a view that is no longer active, or has gone, opens nothing.
      return active && param == reinterpret_cast<uintptr_t>(active) ? OpenFeedSubscribe() : 0;
    case SCREEN_FEED_LIST: return OpenFeedList();
    case SCREEN_FEED_ITEMS: return OpenFeedItems(param);
    case SCREEN_SELECT_FEED: return OpenSelectFeed();
    case CMD_TOGGLE_FULL_SCREEN:
    case CMD_SEND_URL:
    case CMD_TOGGLE_OPTIMIZATION_MODE:
    case CMD_GO:
    case CMD_HOME:
    case CMD_RELOAD:
    case CMD_STOP:
    case CMD_FORWARD:
    case CMD_BACK:
    case CMD_NAVIGATE_REQUEST:
    case CMD_LOGIN:
      // The commands on the frame and its active view.
      return m_frame ? m_frame->RunCommand(id, param) : 0;
    default: return 0;
  }
}

// ------------------------------------------------------------ openers

void uiScreenFactory::SlideIn(uiWindow* screen) {
  if (!screen) return;
  // Being static, this has no m_frame and takes the current main frame instead. The screen must
  // already be made and shown by its opener.
  uiMainFrame* frame = uiMainFrame::Current();
  const int begun = g_transitions->Begin();
  uiWindow* bar = frame ? static_cast<uiWindow*>(frame->CommandBar()) : nullptr;
  const int barSlid = bar ? g_transitions->Slide(bar, UIDIR_LEFT, kSlideMs) : 0;
  const int screenSlid = g_transitions->Slide(screen, UIDIR_LEFT, kSlideMs);
  if (begun && barSlid && screenSlid) g_transitions->Run();
}

int uiScreenFactory::OpenWithSlide(uint32_t slot, uint32_t direction, uiScreenRequest* request,
                                   uint32_t switchFrom, uint32_t switchDirection) {
  // Asking for an open screen again replaces it with a fresh one, and the slot is then empty as
  // Make requires.
  DeleteSlot(slot);
  request->layoutId = kLayoutScreen;
  ScreenRect(kLayoutScreen, &request->rect);
  request->hasRect = 1;
  // A failed creation leaves before Begin, so no captured background is left waiting for a run.
  if (!Make(slot, request)) return 0;
  uiWindow* screen = m_slots[slot];
  // Begin captures the background before the new screen is shown; in the other order the screen
  // would already be in the picture it is to slide over.
  const int begun = g_transitions->Begin();
  Show(screen);
  // The switch is used only if the other screen is open. With history open, favorites replaces it
  // by a view switch; otherwise favorites and the command bar slide in. The screen switched from
  // stays in its own slot.
  uiWindow* from = switchFrom ? m_slots[switchFrom] : nullptr;
  int queued = 0;
  if (from) {
    queued = g_transitions->ViewSwitch(from, screen, switchDirection);
  } else {
    uiWindow* bar = m_frame ? static_cast<uiWindow*>(m_frame->CommandBar()) : nullptr;
    const int barSlid = bar ? g_transitions->Slide(bar, direction, kSlideMs) : 0;
    const int screenSlid = g_transitions->Slide(screen, direction, kSlideMs);
    // Bar and screen move together or not at all: without a command bar the first result is 0,
    // nothing is played and the screen simply appears.
    queued = barSlid && screenSlid;
  }
  if (begun && queued) g_transitions->Run();
  return 1;
}

// One opener for three screens, chosen by code and kept in three slots, so the list, the add
// screen and the offline list can be open side by side. Any other code answers 0 and closes
// nothing.
int uiScreenFactory::OpenFavorites(uint32_t code) {
  if (code == kFavoritesList) {
    uiScreenRequest request;
    if (!OpenWithSlide(UISLOT_FAVORITES, UIDIR_RIGHT, &request, UISLOT_HISTORY, UIDIR_RIGHT)) return 0;
    // Posted, not dispatched, so the list handles it from its event queue after this opener has
    // finished showing the screen.
    PostTo(m_slots[UISLOT_FAVORITES], EV_LIST_EVENT_51, 0);
    return 1;
  }
  if (code == kAddFavorite) {
    DeleteSlot(UISLOT_ADD_FAVORITE);
    uiScreenRequest request;
    request.values[0] = -1;
    fwString title;
    if (uiBrowser* active = ActiveView()) active->GetTitle(&title);
    // Covers both a page with an empty title and the case of no active view.
    if (title.IsEmpty()) title = uiAppContext::Text(kTextUntitled, "Untitled");
    // This points into the local title, which ends with this branch. A maker whose screen keeps
    // the text beyond creation has to copy it.
    request.title = title.GetString();
    request.view = ActiveView();
    if (!Make(UISLOT_ADD_FAVORITE, &request)) return 0;
    Show(m_slots[UISLOT_ADD_FAVORITE]);
    return 1;
  }
  if (code == kOfflineFavorites) {
    DeleteSlot(UISLOT_OFFLINE_FAVORITES);
    uiScreenRequest request;
    request.values[0] = kTextOfflineFavorites;
    request.layoutId = kLayoutScreen;
    ScreenRect(kLayoutScreen, &request.rect);
    request.hasRect = 1;
    // Shown without a transition, though it uses the same rectangle as the sliding screens.
    if (!Make(UISLOT_OFFLINE_FAVORITES, &request)) return 0;
    Show(m_slots[UISLOT_OFFLINE_FAVORITES]);
    return 1;
  }
  return 0;
}

int uiScreenFactory::OpenHistory() {
  uiScreenRequest request;
  // The mirror of favorites: history enters to the left and favorites to the right, so moving
  // between the two goes back and forth.
  if (!OpenWithSlide(UISLOT_HISTORY, UIDIR_LEFT, &request, UISLOT_FAVORITES, UIDIR_LEFT)) return 0;
  PostTo(m_slots[UISLOT_HISTORY], EV_LIST_EVENT_51, 0);
  return 1;
}

int uiScreenFactory::OpenSettings() {
  uiScreenRequest request;
  // The zeros mean that there is no screen to switch from, so the command bar and the screen
  // slide.
  return OpenWithSlide(UISLOT_SETTINGS, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenWindows() {
  uiScreenRequest request;
  return OpenWithSlide(UISLOT_WINDOWS, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenPageInfo() {
  uiScreenRequest request;
  // May be null when no view is active; the screen is still opened, so its maker has to accept
  // that.
  request.view = ActiveView();
  return OpenWithSlide(UISLOT_PAGE_INFO, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenBrowserInfo() {
  uiScreenRequest request;
  return OpenWithSlide(UISLOT_BROWSER_INFO, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenCertificateInfo() {
  // This screen is made without a rectangle (hasRect stays 0) and appears without a slide.
  DeleteSlot(UISLOT_CERTIFICATE_INFO);
  uiScreenRequest request;
  request.view = ActiveView();
  request.parent = m_frame;
  if (!Make(UISLOT_CERTIFICATE_INFO, &request)) return 0;
  Show(m_slots[UISLOT_CERTIFICATE_INFO]);
  return 1;
}

int uiScreenFactory::OpenFind() {
  uiBrowser* active = ActiveView();
  DeleteSlot(UISLOT_FIND);
  uiScreenRequest request;
  // The same view is used from here to the end, so the bar is made for the view whose modes are
  // changed below.
  request.view = active;
  if (!Make(UISLOT_FIND, &request)) return 0;
  // A mode left at 1 (a bar that went without hiding) would show nothing.
  if (active) active->ClearFindBarMode();
  // The modes change only after the bar exists; a failed creation has returned above and left
  // frame and view as they were.
  SetFrameViewMode(1);
  if (active) m_frameCalls->SetBrowserViewMode(active, 1);
  Show(m_slots[UISLOT_FIND]);
  // The bar opens ready for its keyword, as a tap on its field opens it.
  if (auto* bar = dynamic_cast<uiFindBar*>(m_slots[UISLOT_FIND]); bar && bar->Native()) bar->OpenFieldForInput();
  return 0;
}

int uiScreenFactory::OpenPageCards(uint32_t slot) {
  // A toggle: a visible screen of the slot only closes.
  if (uiWindow* open = m_slots[slot]) {
    // Visibility is read before DeleteSlot, which may free the window. A hidden leftover does not
    // count as open: it is deleted and a new screen is made. OpenScreen answers a repeated request
    // itself, so the toggle serves direct calls and SwitchScreen.
    const bool visible = open->IsVisible() != 0;
    DeleteSlot(slot);
    if (visible) return 1;
  }
  uiScreenRequest request;
  request.layoutId = kLayoutPageCards;
  ScreenRect(kLayoutPageCards, &request.rect);
  request.hasRect = 1;
  request.style = kPageCardStyle;
  if (!Make(slot, &request)) {
    // Nothing to show: back to the page.
    SetFrameViewMode(1);
    return 0;
  }
  // With a live view the cards lie over the page, so browser-view mode comes back and the overlays
  // go. Without one the mode set by the caller stays.
  if (ActiveView()) {
    SetFrameViewMode(1);
    m_frameCalls->HideOverlays();
  }
  Show(m_slots[slot]);
  return 1;
}

int uiScreenFactory::OpenRecentPages() { return OpenPageCards(UISLOT_RECENT_PAGES); }

int uiScreenFactory::OpenScrapbook() { return OpenPageCards(UISLOT_SCRAPBOOK); }

int uiScreenFactory::OpenZoom() {
  if (uiWindow* open = m_slots[UISLOT_ZOOM]) {
    // The same toggle as for the page cards: asking again while the zoom screen is visible only
    // closes it, and a hidden one is replaced.
    const bool visible = open->IsVisible() != 0;
    DeleteSlot(UISLOT_ZOOM);
    if (visible) return 1;
  }
  // Set before the screen is made, so that a failed creation still leaves the frame showing the
  // page.
  SetFrameViewMode(1);
  m_frameCalls->HideOverlays();
  uiScreenRequest request;
  request.layoutId = kLayoutZoom;
  ScreenRect(kLayoutZoom, &request.rect);
  request.hasRect = 1;
  request.view = ActiveView();
  if (!Make(UISLOT_ZOOM, &request)) return 0;
  Show(m_slots[UISLOT_ZOOM]);
  return 1;
}

int uiScreenFactory::OpenDownloads() {
  // Sets the mode for callers that come here directly; OpenScreen does so beforehand only when it
  // had to stop a loading page.
  SetFrameViewMode(0);
  uiScreenRequest request;
  request.values[0] = 1;
  request.values[1] = 0;
  request.resultEvent = EV_DOWNLOAD_SCREEN_RESULT;
  // The main frame is named as the receiver of the screen's result event.
  request.resultReceiver = m_frame;
  return OpenWithSlide(UISLOT_DOWNLOADS, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenFeedChannels() {
  // A negative count is treated like an empty folder.
  if (ui_PageStorage_GetChildCount(kFeedRoot) <= 0) {
    // "No Items." for a moment instead of an empty screen.
    DeleteSlot(UISLOT_NO_ITEMS);
    auto* box = new (std::nothrow) uiMessageBox();
    if (!box) return 0;
    if (!box->Show(m_frame, uiAppContext::Text(kTextNoItems, "No Items."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE,
                   kNoItemsMs)) {
      // The box is not in its slot yet, so it is ended here directly; DeleteSlot would not find
      // it.
      EndScreen(box);
      return 0;
    }
    // OnScreenDestroyed does not look for the box itself. It stays in the slot until the next
    // empty request, the end of a channels or items screen, or the factory's own end.
    m_slots[UISLOT_NO_ITEMS] = box;
    box->Show(1, 1, 0);
    // 0, because the box is only a notice and no screen was opened.
    return 0;
  }
  uiScreenRequest request;
  return OpenWithSlide(UISLOT_FEED_CHANNELS, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenFeedSubscribe() {
  DeleteSlot(UISLOT_FEED_SUBSCRIBE);
  uiScreenRequest request;
  request.view = ActiveView();
  if (!Make(UISLOT_FEED_SUBSCRIBE, &request)) return 0;
  uiWindow* screen = m_slots[UISLOT_FEED_SUBSCRIBE];
  Show(screen);
  // started runs after Show, so that what it displays has a visible screen to appear on. It is
  // optional, hence the second test.
  if (const uiScreenMaker* maker = Maker(UISLOT_FEED_SUBSCRIBE); maker && maker->started) maker->started(screen);
  return 1;
}

int uiScreenFactory::OpenFeedItems(uintptr_t feed) {
  // The subscribe screen and the old items go even when the feed turns out to be 0; in that case
  // both are closed and nothing opens.
  DeleteSlot(UISLOT_FEED_SUBSCRIBE);
  DeleteSlot(UISLOT_FEED_ITEMS);
  if (!feed) return 0;
  uiScreenRequest request;
  // The feed is passed on as an opaque value; nothing here reads through it.
  request.feed = feed;
  request.values[0] = 1;
  return OpenWithSlide(UISLOT_FEED_ITEMS, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenSelectFeed() {
  uiBrowser* active = ActiveView();
  // A choice needs at least two feeds. With 0 or 1 discovered, or no live view, the feed list
  // opens instead; from 2 on the selection screen does.
  if (!active || active->DiscoveredFeeds().GetCount() < 2) {
    OpenFeedList();
    return 1;
  }
  uiScreenRequest request;
  request.view = active;
  return OpenWithSlide(UISLOT_SELECT_FEED, UIDIR_LEFT, &request, 0, 0);
}

int uiScreenFactory::OpenFeedList() {
  // Follows the order of OpenWithSlide (delete, make, begin, show, slide, run), but the request
  // carries no rectangle or layout and no view switch is possible.
  DeleteSlot(UISLOT_FEED_LIST);
  uiScreenRequest request;
  request.values[0] = 0;
  request.values[1] = -1;
  if (!Make(UISLOT_FEED_LIST, &request)) return 0;
  uiWindow* screen = m_slots[UISLOT_FEED_LIST];
  const int begun = g_transitions->Begin();
  Show(screen);
  uiWindow* bar = m_frame ? static_cast<uiWindow*>(m_frame->CommandBar()) : nullptr;
  const int barSlid = bar ? g_transitions->Slide(bar, UIDIR_LEFT, kSlideMs) : 0;
  const int screenSlid = g_transitions->Slide(screen, UIDIR_LEFT, kSlideMs);
  if (begun && barSlid && screenSlid) g_transitions->Run();
  // Comes after the transition has been run, so the screen's own work starts once it has been slid
  // in.
  if (const uiScreenMaker* maker = Maker(UISLOT_FEED_LIST); maker && maker->started) maker->started(screen);
  return 1;
}

int uiScreenFactory::EnterZoomMode() {
  SetFrameViewMode(1);
  // The frame is in browser-view mode by now, and without an active view the command ends there.
  if (uiBrowser* active = ActiveView()) active->EnterZoomMode();
  return 1;
}

// ------------------------------------------------------------ slots

int uiScreenFactory::OnScreenDestroyed(uiWindow* window) {
  // Needed for correctness: empty slots hold null, so a null window would match the first of them
  // and be reported as a screen.
  if (!window) return 0;
  for (uint32_t slot : kDestroyedOrder) {
    if (m_slots[slot] != window) continue;
    // The window is matched by address alone. Inside an event dispatch its deletion is put off,
    // but the caller must not use the window after an answer of 1.
    DeleteSlot(slot);
    // The "No Items." box belongs to the feed screens and goes with them.
    if (slot == UISLOT_FEED_CHANNELS || slot == UISLOT_FEED_ITEMS) DeleteSlot(UISLOT_NO_ITEMS);
    return 1;
  }
  return 0;
}

int uiScreenFactory::NotifyScreens(uint32_t value) {
  for (uint32_t slot : kNotifyOrder) {
    // Read anew in each round, so a screen that an earlier receiver closed is skipped. The
    // downloads, offline-favorites and feed screens are not in the list and hear nothing.
    uiWindow* screen = m_slots[slot];
    if (!screen) continue;
    fwEvent event = {EV_SCREENS_NOTIFY, 0, value, 0};
    // Dispatched at once, unlike PostTo: each screen has handled the event before the next one
    // gets it.
    uiWindow::DispatchEvent(screen, &event);
  }
  return 1;
}

int uiScreenFactory::SwitchScreen(uint32_t index) {
  // The openers are called directly, so the closings at the start of OpenScreen do not happen
  // here; index 2 while recent pages are visible closes them.
  SetFrameViewMode(0);
  switch (index) {
    case 0: return OpenSettings();
    case 1: return OpenFavorites(kFavoritesList);
    case 2: return OpenRecentPages();
    case 3: return OpenWindows();
    case 4: return OpenHistory();
    default: return 0;
  }
}

// ------------------------------------------------------------ downloads

int uiScreenFactory::StartDownload(const void* request, uiWindow*) {
  // The page stops loading before the download is taken up, even if no listener can be made
  // afterwards.
  StopView(ActiveView());
  // A listener that already exists is used again, so there is at most one. A new one needs a table
  // with a download maker; without it the answer is 0.
  if (!m_listener && m_screens && m_screens->downloadMaker) m_listener = m_screens->downloadMaker();
  if (!m_listener) return 0;
  m_listener->Start(m_frame, request);
  return 1;
}

int uiScreenFactory::OnDownloadStatus(uintptr_t status, uintptr_t param) {
  if (!m_listener) {
    // Only the progress code carries a heap record in param, so other codes must not be freed.
    // When a listener exists the record is handed to Notify and not freed here.
    if (status == kDownloadProgress) fw_Free(reinterpret_cast<void*>(param));
    return 0;
  }
  if (m_listener->Notify(0, status, param) != 0) return 1;
  // The download has ended: back to the page.
  uiDownloadSink* listener = m_listener;
  // Cleared before Destroy, since the listener deletes itself; the next StartDownload then makes a
  // new one.
  m_listener = nullptr;
  listener->Destroy(1);
  // With no live view there is no page to return to, so the frame keeps its mode.
  if (uiBrowser* active = ActiveView()) {
    SetFrameViewMode(1);
    active->Activate();
    if (g_transitions->Fade(active, 1, kSlideMs)) g_transitions->Run();
  }
  return 1;
}
