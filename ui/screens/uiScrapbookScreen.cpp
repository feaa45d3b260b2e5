// The scrapbook strip (see uiScrapbookScreen.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiScrapbookScreen.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "graphics/images/gxImage.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// The gap between cards, as the metrics table holds it (not scaled).
constexpr uint32_t kMetricGap = 53;
constexpr uint32_t kWhite = 0xffffff;

int MakeScrapbook(const uiScreenRequest* request, uiWindow** out) { return uiScrapbookScreen::Make(request, out); }

}  // namespace

// The longer side of the picture decides the scale, and the result sits at the area's top left,
// not centred. In an area of 100 by 80, a 50 by 100 picture takes the full height and becomes 40
// by 80, while a 200 by 100 picture takes the full width and becomes 100 by 50.
fwRect uiScrapbookEntry::FitPicture(const fwRect& area, int32_t width, int32_t height) {
  // An unusable size gives an empty rectangle, and the divisions below never see a zero.
  if (width < 1 || height < 1) return fwRect(area.left, area.top, area.left, area.top);
  int32_t w = 0, h = 0;
  if (width <= height) {
    h = area.Height();
    // The product is formed in 64 bits so that a large picture can't overflow before the division.
    w = int32_t(int64_t(area.Height()) * width / height);
  } else {
    w = area.Width();
    h = int32_t(int64_t(area.Width()) * height / width);
    if (h > area.Height()) h = area.Height();
  }
  return fwRect(area.left, area.top, area.left + w, area.top + h);
}

void uiScrapbookEntry::DrawImage(uiPainter* painter, uint32_t alpha) {
  const fwRect& picture = PictureRect();
  // The white goes down first because the fitted picture may leave part of the rectangle
  // uncovered.
  painter->FillRect(&picture, kWhite);
  auto* image = static_cast<IImage*>(m_object);
  // The preview is decoded at a fixed size; its proportions are the file's.
  fwSize own = static_cast<gxImage*>(image)->NaturalSize();
  // GetSize is asked only when the natural size is unusable. If it fails too, the card stays plain
  // white.
  if ((own.width < 1 || own.height < 1) && fw_Failed(image->GetSize(&own))) return;
  const fwRect fit = FitPicture(picture, own.width, own.height);
  const fwPoint at(fit.left, fit.top);
  const fwSize size(fit.Width(), fit.Height());
  // The opacity belongs to the image object, not to this one drawing call, so it is put back to
  // 255 afterwards. Otherwise the next user of the image would inherit this alpha.
  image->SetOpacity(alpha);
  painter->StretchBitmap(m_object, &at, &size);
  image->SetOpacity(255);
}

const uiScreenMaker uiScrapbookScreen::kMaker = {&MakeScrapbook, nullptr};

// *out is filled before Create runs, so the caller holds the screen even when the result reports a
// failure. It is null only when the allocation failed.
int uiScrapbookScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  auto* screen = new (std::nothrow) uiScrapbookScreen();
  *out = screen;
  if (!screen) return 0;
  const fwRect rect = request->hasRect ? request->rect : ui_LayoutRect(278);
  return screen->Create(request->parent, &rect, request->style ? request->style : 0x21);
}

uiScrapbookScreen::uiScrapbookScreen() = default;
uiScrapbookScreen::~uiScrapbookScreen() = default;

int uiScrapbookScreen::Create(uiWindow* parent, const fwRect* rect, uint32_t style) {
  return CreateStrip(parent, rect, style);
}

int32_t uiScrapbookScreen::EntryGap() const { return ui_LayoutMetric(kMetricGap); }

// Returns 1 with cards loaded, 0 without a main frame or active view, and FW_FAIL when there is
// nothing to show. The old cards are freed before the count is looked at, so an empty scrap list
// also empties the strip.
int uiScrapbookScreen::LoadEntries() {
  uiMainFrame* frame = uiMainFrame::Current();
  uiBrowser* view = ui_ActiveBrowser();
  if (!frame || !view) return 0;
  FreeEntries();
  const uint32_t count = frame->ScrapNameCount();
  if (count == 0) return int(FW_FAIL);
  // The first eight paths; a picture that cannot be read is left out.
  for (uint32_t i = 0; i < count && i < uint32_t(kMaxEntries); ++i) {
    const char* path = frame->ScrapNameAt(i);
    if (!path || !*path || !view->Controller()) continue;
    IBase* picture = ui_LoadImageFromFile(path);
    if (!picture) continue;
    // The position is the index in the frame's list, not the card number. If the second of three
    // pictures can't be read, the two cards carry positions 0 and 2.
    AddEntry(new (std::nothrow) uiScrapbookEntry(path, picture, int32_t(i)));
  }
  // Nothing readable is nothing to show.
  if (EntryCount() == 0) return int(FW_FAIL);
  SetSelected(0);
  return 1;
}

void uiScrapbookScreen::OpenEntry(uiStripCard* entry) {
  uiBrowser* view = ui_ActiveBrowser();
  if (uiWebView* controller = view ? view->Controller() : nullptr) controller->SaveScrap(entry->Url());
}

fwResult uiScrapbookScreen::OnEvent(const uiEvent& event) {
  if (event.Window() == this && event.Id() == EV_LIST_ITEM_OPEN) {
    Close();
    return UI_HANDLED_SUCCESS;
  }
  if (event.Window() == this && event.Id() == EV_SCRAPBOOK_NOTIFY) {
    const auto index = event.SignedCode();
    // An index outside the strip is ignored but still reported as handled. The card is selected
    // first because OpenSelected works on the selection.
    if (index >= 0 && index < EntryCount()) {
      SetSelected(index);
      OpenSelected();
    }
    return UI_HANDLED_SUCCESS;
  }
  return uiPageStripScreen::OnEvent(event);
}
