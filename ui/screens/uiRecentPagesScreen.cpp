// The recent-pages strip (see uiRecentPagesScreen.h).
#include "ui/screens/uiRecentPagesScreen.h"

#include <new>

#include "graphics/images/gxImage.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {

constexpr uint32_t kMetricGap = 4;
constexpr uint32_t kRectHeader = 284;
constexpr uint32_t kRectHeaderButtons = 285;
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextAboutBlank = 509;
// The page-storage query of a history URL: a flat listing matched exactly,
// in history order.
constexpr int kQueryMode = 0;
constexpr int kQueryExact = 2;
constexpr int kQueryHistory = 7;

int MakeRecentPages(const uiScreenRequest* request, uiWindow** out) { return uiRecentPagesScreen::Make(request, out); }


// The stored thumbnail of a history URL, or null.
IBase* ThumbnailOf(const char* url) {
  // The query is released on every path once it exists. The thumbnail goes to the caller, who must
  // hand it to a card or give it back through ui_PageStorage_ReleaseObject.
  uiPageQuery* query = ui_PageStorage_CreateQuery();
  if (!query) return nullptr;
  IBase* thumbnail = nullptr;
  if (ui_PageStorage_SetQuery(query, kQueryMode, kQueryExact, kQueryHistory, url) == PAGE_OK) {
    uiPageQueryResult* result = ui_PageStorage_RunQuery(query);
    if (result && ui_PageStorage_GetResultCount(result) >= 1) {
      thumbnail = ui_PageStorage_GetThumbnail(ui_PageStorage_GetResultIndex(result, 0));
    }
  }
  ui_PageStorage_ReleaseQuery(query);
  return thumbnail;
}

}  // namespace

void uiRecentPageEntry::DrawImage(uiPainter* painter, uint32_t alpha) {
  auto* image = static_cast<IImage*>(m_object);
  const fwRect& picture = PictureRect();
  const fwPoint at(picture.left, picture.top);
  const fwSize size(picture.Width(), picture.Height());
  // Opacity is a state of the image, not of this one draw, so it goes back to 255 afterwards.
  // Without that, a draw at 153 would leave the image faded for whoever draws it next.
  image->SetOpacity(alpha);
  painter->StretchBitmap(m_object, &at, &size);
  image->SetOpacity(255);
}

const uiScreenMaker uiRecentPagesScreen::kMaker = {&MakeRecentPages, nullptr};

int uiRecentPagesScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  // The pointer is stored in `out` before Create runs, so after a failed Create the caller still
  // holds the object. A failed allocation leaves null there.
  auto* screen = new (std::nothrow) uiRecentPagesScreen();
  *out = screen;
  if (!screen) return 0;
  const fwRect rect = request->hasRect ? request->rect : ui_LayoutRect(278);
  return screen->Create(request->parent, &rect, request->style ? request->style : 0x21);
}

uiRecentPagesScreen::uiRecentPagesScreen() = default;
uiRecentPagesScreen::~uiRecentPagesScreen() = default;

int uiRecentPagesScreen::Create(uiWindow* parent, const fwRect* rect, uint32_t style) {
  return CreateStrip(parent, rect, style);
}

int32_t uiRecentPagesScreen::EntryGap() const { return ui_LayoutMetric(kMetricGap); }

fwRect uiRecentPagesScreen::ClosePressArea() const {
  fwRect area = ui_LayoutRect(kRectHeaderButtons);
  // The area keeps the left, top and right of the button rectangle but ends at the header's top
  // edge.
  area.bottom = ui_LayoutRect(kRectHeader).top;
  return area;
}

int uiRecentPagesScreen::LoadEntries() {
  uiBrowser* view = ui_ActiveBrowser();
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (!controller) return 0;
  // The old cards go only once a controller is known, so a return of 0 leaves the strip as it was,
  // while FW_FAIL below leaves it empty.
  FreeEntries();
  const int32_t back = controller->GetBackCount();
  const int32_t total = back + controller->GetForwardCount() + 1;
  // A total of 1 is the current page alone, which gives nothing to move to.
  if (total < 2) return int(FW_FAIL);
  // With 2 pages back and 3 forward the total is 6 and the cards run from -2 to 3. With 12 back
  // and 3 forward the total is 16, the first offset is -9 and ten cards end at 0, so no forward
  // page gets one.
  const int32_t first = FirstOffset(back);
  const int32_t count = CardCount(total);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t offset = first + k;
    char title[257] = {};
    char url[2049] = {};
    // Both lengths are passed by address and so are set afresh for each entry. They are one less
    // than the buffers, which keeps a byte for the terminator.
    uint32_t titleLength = 256, urlLength = 2048;
    if (controller->GetHistoryEntry(offset, &titleLength, &urlLength, title, url) != 1) continue;
    // The lookup needs the URL as the history gave it, before "about:blank" stands in for an empty
    // one.
    IBase* thumbnail = ThumbnailOf(url);
    const char* shownTitle = title[0] ? title : uiAppContext::Text(kTextUntitled, "Untitled");
    const char* shownUrl = url[0] ? url : uiAppContext::Text(kTextAboutBlank, "about:blank");
    auto* entry = new (std::nothrow) uiRecentPageEntry(shownTitle, shownUrl, thumbnail, offset);
    if (!entry) {
      // No card took the thumbnail over, so it is released here.
      if (thumbnail) ui_PageStorage_ReleaseObject(thumbnail);
      continue;
    }
    if (!AddEntry(entry)) continue;
    // The selection is a list position, which falls behind k when an entry was skipped: from
    // offset -3 with one skipped, the current page has k = 3 but position 2.
    if (offset == 0) SetSelected(EntryCount() - 1);
  }
  return 1;
}

void uiRecentPagesScreen::OpenEntry(uiStripCard* entry) {
  if (uiBrowser* view = ui_ActiveBrowser()) view->GoToHistoryEntry(entry->Value());
}
