#include "ui/app/frame/uiMainFrame.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/ids/rsClassIds.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwTheme.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/base/uiCommon.h"
#include "ui/pages/uiFaviconCache.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/pages/uiGestureTable.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Layout id of the whole frame.
constexpr uint32_t kLayoutFrame = 0;
// The page item that roots the bookmarks.
constexpr int32_t kBookmarkRoot = 1;
// System value added to the surface height when the screen view state is 1.
constexpr uint32_t kSystemValueBarHeight = 8;

int32_t ReadPercentSetting(uiSettings* settings, uint32_t key) {
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (!settings || !settings->Access(nullptr, UI_SETTING_READ, key, &value, &size, 0)) return 100;
  return value;
}

}  // namespace

uiMainFrame* uiMainFrame::Current() { return dynamic_cast<uiMainFrame*>(ui_RunningMainFrame()); }

uiMainFrame::uiMainFrame(const uiScreenTable* screens) : m_screens(screens) {}

void uiMainFrame::SetScreens(const uiScreenTable* screens) {
  m_screens = screens;
  if (!m_screenFactory) return;
  delete m_screenFactory;
  m_screenFactory = new (std::nothrow) uiScreenFactory(this, m_screens);
}

void uiMainFrame::OpenOfflineFavorites() {
  if (!m_screenFactory) return;
  SetViewMode(0);
  m_screenFactory->OpenFavorites(uiScreenFactory::kOfflineFavorites);
}

uiMainFrame::~uiMainFrame() {
  Destroy();
  if (m_feedClient) {
    m_feedClient->Release();
    m_feedClient = nullptr;
  }
  FreeScrapNames();
  FreeRecordList();
  StopOverlayTimer();
  StopPointerTimer();
  m_windows.RemoveAll();
  delete m_surface;
  m_surface = nullptr;
}

IBase* uiMainFrame::FeedClient() {
  if (!m_feedClient) {
    fwRef holder;
    if (!fw_CreateInstance(&holder, CLSID_RSS_CLIENT) || !holder) return nullptr;
    m_feedClient = holder.Detach();
  }
  m_feedClient->AddRef();
  return m_feedClient;
}

int uiMainFrame::Start(const char* startText, fwHostCallbacks* callbacks) {
  fwRect rect = ui_LayoutRect(kLayoutFrame);
  if (!Create(nullptr, &rect, 0, 1)) {
    Destroy();
    return 0;
  }
  SetStyle(0);
  if (Panel()) Panel()->AddListener(this);
  ui_RegisterMainFrame(this);
  Show(1, 0, 0);

  if (!m_screenFactory) m_screenFactory = new (std::nothrow) uiScreenFactory(this, m_screens);
  // The children, each on its layout rectangle; one that cannot be made
  // stays empty and the start goes on.
  CreateKeyboardPanel();
  CreateTitleBar();
  CreateProgressBar();
  CreateStopButton();
  CreateCommandBar();
  LoadScrapNames();

  // The favourites file is written once for both, and only when one was
  // missing.
  ui_PageStorage_HoldSaves();
  if (!ui_HasFavoriteBarFolder(nullptr)) {
    ui_PageStorage_CreateFolder(kBookmarkRoot, kFavoriteBarTitle);
  }
  if (!ui_HasHomeBookmark(nullptr)) {
    IResourceManager* resources = uiAppContext::ResourceManager();
    const char* marker = resources ? resources->GetString(kHomeMarkerTextId) : nullptr;
    if (marker && *marker) {
      int32_t index = ui_PageStorage_AddBookmark(kBookmarkRoot, kHomeBookmarkTitle, marker, 1);
      if (index != -1) ui_PageStorage_SetStoreKey(index, 1);
    }
  }
  ui_PageStorage_ReleaseSaves();

  // The shared drawing surface: percentages of the screen.
  uiSettings* settings = uiSettings::GetInstance();
  int32_t percentX = ReadPercentSetting(settings, KEY_SURFACE_SIZE_X);
  int32_t percentY = ReadPercentSetting(settings, KEY_SURFACE_SIZE_Y);
  int32_t width = fw_SystemValue(SYSVAL_CLIENT_WIDTH);
  int32_t height = fw_SystemValue(SYSVAL_CLIENT_HEIGHT);
  if (ui_PortGetScreenViewState() == 1) height += fw_SystemValue(kSystemValueBarHeight);
  m_surfaceSize.width = int32_t(int64_t(percentX) * width / 100);
  m_surfaceSize.height = int32_t(int64_t(percentY) * height / 100);
  if (!m_surface) m_surface = ui_CreateViewport(m_surfaceSize.width, m_surfaceSize.height, width, height);

  // The start text becomes the home page only when it is a URL: the host
  // hands "" at every start, and "offline:favorite" is a mode.
  if (startText && settings) settings->StoreStartUrl(startText);
  // The offline favorites start shows that screen and opens no browser
  // window. Otherwise the first window decides.
  if (startText && std::strcmp(startText, UIAPP_OFFLINE_FAVORITES) == 0) {
    if (m_screenFactory) m_screenFactory->OpenFavorites(uiScreenFactory::kOfflineFavorites);
    CreateButtonPanel();
    return 1;
  }
  const int opened = OpenWindow(0, 0, startText, callbacks);
  CreateButtonPanel();
  if (!opened) {
    Destroy();
    return 0;
  }
  ShowBars();
  return 1;
}

void uiMainFrame::Destroy() {
  if (m_destroyed) return;
  m_destroyed = 1;
  // Windows still open (a failed or cut-short run) go with the frame; the
  // application is not asked to stop again from here.
  m_activeView = nullptr;
  m_previousActiveView = nullptr;
  while (uiWindow* window = m_windows.PeekLast()) {
    m_windows.Remove(window);
    delete window;
  }
  ui_UnregisterMainFrame(this);
  // The screens go before the windows they cover.
  delete m_screenFactory;
  m_screenFactory = nullptr;
  // The popups, menus, bars and keyboards.
  DestroyBars();
  // The favicon cache, the gesture table (which writes its file), the page
  // storage and the settings go with the frame.
  uiFaviconCache::DestroyInstance();
  uiGestureTable::ReleaseInstance();
  uiPageStorage::Destroy();
  uiSettings::ReleaseInstance();
  uiFrame::Destroy();
}

void uiMainFrame::OnLayoutChanged(uint32_t flag) {
  mwWindow* focus = nullptr;
  if (Native()) Native()->GetFocus(&focus);
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    layout->UpdateScreenMetrics();
    fwRect rect;
    layout->GetRect(kLayoutFrame, &rect);
    SetRect(&rect, 0);
    SetContentSize(rect.Width(), rect.Height());
    if (Panel()) {
      int32_t client = rect.Height() - (TitleRect().Height() + 1);
      Panel()->SetContentSize(rect.Width(), client);
    }
  }
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(flag);
  // A field being edited under the frame keyboard (or edited in place in
  // pointer mode) is scrolled into view again.
  if (auto* active = static_cast<uiBrowser*>(m_activeView)) {
    const uint32_t state = active->TextInputState();
    if ((state == 2 || state == 3) && (IsFrameKeyboardVisible() || m_pointerMode) && active->Native()) {
      fwEvent event = {EV_VIEW_EVENT_42, 0, 0, 0};
      active->Native()->PostEvent(&event);
    }
  }
  if (m_activeView) {
    fwRef theme;
    if (fw_CreateInstance(&theme, CLSID_THEME)) {
      fwRect viewRect;
      m_activeView->GetClientRect(&viewRect);
      theme.As<ITheme>()->SetRectValue(5, &viewRect);
    }
  }
  if (focus) {
    focus->SetFocus();
    focus->Release();
  }
  if (ISystem* system = fw_GetSystem()) {
    system->ResizeScreen(fw_SystemValue(SYSVAL_CLIENT_WIDTH), fw_SystemValue(SYSVAL_CLIENT_HEIGHT));
    if (m_activeView) system->UpdateScreen();
  }
}

fwResult uiMainFrame::OnPaint(const fwRect*) { return UIAPP_NOT_CONSUMED; }
fwResult uiMainFrame::OnSetFocus() { return UIAPP_NOT_CONSUMED; }
fwResult uiMainFrame::OnKillFocus() { return UIAPP_NOT_CONSUMED; }

void uiMainFrame::StopPointerTimer() { m_pointerTimer.Stop(); }

void uiMainFrame::StopOverlayTimer() { m_overlayTimer.Stop(); }

bool uiMainFrame::AddExpiryRecord(const char* url, const char* expires, const char* lastModified) {
  auto* record = new (std::nothrow) uiExpiryRecord();
  if (!record) return false;
  record->url = url ? url : "";
  record->expires = expires ? expires : "";
  record->lastModified = lastModified ? lastModified : "";
  if (m_expiry.GetCount() >= kMaxExpiryRecords) FreeRecord(m_expiry.RemoveAt(0));
  if (!m_expiry.AddTail(record)) {
    FreeRecord(record);
    return false;
  }
  return true;
}

const uiExpiryRecord* uiMainFrame::ExpiryRecordAt(uint32_t position) const {
  uint32_t i = 0;
  for (uiExpiryRecord* record : m_expiry) {
    if (i++ == position) return record;
  }
  return nullptr;
}

void uiMainFrame::FreeRecord(uiExpiryRecord* record) { delete record; }

void uiMainFrame::FreeRecordList() {
  while (uiExpiryRecord* record = m_expiry.RemoveAt(0)) FreeRecord(record);
}
