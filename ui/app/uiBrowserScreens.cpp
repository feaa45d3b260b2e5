// The browser's screen table. See uiBrowserScreens.h. Constant data only.
#include "ui/app/uiBrowserScreens.h"

#include <iterator>

#include "ui/app/uiDownloadListener.h"
#include "ui/screens/uiFeedChannelScreen.h"
#include "ui/screens/uiFeedItemsScreen.h"
#include "ui/screens/uiBrowserInfoScreen.h"
#include "ui/screens/uiCertificateInfoScreen.h"
#include "ui/screens/uiDownloadScreen.h"
#include "ui/screens/uiFavoriteEditScreen.h"
#include "ui/screens/uiFavoritesScreen.h"
#include "ui/screens/uiFeedSubscribeFrame.h"
#include "ui/screens/uiFindDialog.h"
#include "ui/screens/uiHistoryScreen.h"
#include "ui/screens/uiOfflineFavoritesScreen.h"
#include "ui/screens/uiPageInfoScreen.h"
#include "ui/screens/uiRecentPagesScreen.h"
#include "ui/screens/uiRssFeedListScreen.h"
#include "ui/screens/uiScrapbookScreen.h"
#include "ui/screens/uiSelectFeedScreen.h"
#include "ui/screens/uiSettingsScreen.h"
#include "ui/screens/uiWindowsScreen.h"
#include "ui/screens/uiZoomScreen.h"

namespace {

// Slots 6 (the download listener, below), 11 and 20 have no screen here.
constexpr uiScreenRow kRows[] = {
    {UISLOT_PAGE_INFO, &uiPageInfoScreen::kMaker},
    {UISLOT_CERTIFICATE_INFO, &uiCertificateInfoScreen::kMaker},
    {UISLOT_BROWSER_INFO, &uiBrowserInfoScreen::kMaker},
    {UISLOT_SETTINGS, &uiSettingsScreen::kMaker},
    {UISLOT_FIND, &uiFindDialog::kMaker},
    {UISLOT_HISTORY, &uiHistoryScreen::kMaker},
    {UISLOT_WINDOWS, &uiWindowsScreen::kMaker},
    {UISLOT_FAVORITES, &uiFavoritesScreen::kMaker},
    {UISLOT_ADD_FAVORITE, &uiFavoriteEditScreen::kMaker},
    {UISLOT_OFFLINE_FAVORITES, &uiOfflineFavoritesScreen::kMaker},
    {UISLOT_ZOOM, &uiZoomScreen::kMaker},
    {UISLOT_RECENT_PAGES, &uiRecentPagesScreen::kMaker},
    {UISLOT_SCRAPBOOK, &uiScrapbookScreen::kMaker},
    {UISLOT_FEED_CHANNELS, &uiFeedChannelScreen::kMaker},
    {UISLOT_FEED_SUBSCRIBE, &uiFeedSubscribeFrame::kMaker},
    {UISLOT_FEED_ITEMS, &uiFeedItemsScreen::kMaker},
    {UISLOT_FEED_LIST, &uiRssFeedListScreen::kMaker},
    {UISLOT_SELECT_FEED, &uiSelectFeedScreen::kMaker},
    {UISLOT_DOWNLOADS, &uiDownloadScreen::kMaker},
};

// The row count comes from the array itself, 19 at present, so a screen is added or removed by
// editing kRows alone. Each row holds only the address of a maker and the listener is given as a
// function pointer, so the table is built at compile time and no screen or listener exists until
// somebody calls its maker. The listener stands apart from the rows because its maker returns a
// uiDownloadSink; Make allocates without throwing and can therefore yield null.
constexpr uiScreenTable kScreens = {kRows, std::size(kRows), &uiDownloadListener::Make};

}  // namespace

// Hands out the address of static storage: it is the same pointer on each call, the caller must
// not free it, and it stays valid while the library is loaded.
const uiScreenTable* ui_BrowserScreens() { return &kScreens; }
