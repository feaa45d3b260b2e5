// The history screen's row (see uiHistoryRow.h).
#include "ui/screens/uiHistoryRow.h"

#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiCommon.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Lays out, draws and hit-tests one row of the history list, either a heading or an entry with an
// address. Layout works out the rectangles from the row's position and state; PrepareDraw and
// HitTest both run it, so drawing and hits agree on the places. The drawing methods use those
// rectangles and record the button image and address text they drew. The row owns its thumbnail
// and favicon, and each goes back through its own release function.
constexpr uint32_t kLayoutHeadingRow = 140;
constexpr uint32_t kLayoutHeadingTitle = 141;
constexpr uint32_t kLayoutHeadingButton = 142;
constexpr uint32_t kLayoutEntryRow = 143;
constexpr uint32_t kLayoutThumbnail = 144;
constexpr uint32_t kLayoutFavicon = 145;
constexpr uint32_t kLayoutEntryTitle = 146;
constexpr uint32_t kLayoutAddress = 147;
constexpr uint32_t kLayoutEntryButton = 148;

constexpr uint32_t kTitleColour = 0x191919;
constexpr uint32_t kSelectedTitleColour = 0xffffff;
constexpr uint32_t kPlainSelection = 0xffd104;
constexpr uint32_t kThumbnailOutline = 0x6b6051;
constexpr uint16_t kUnderlineWidth = 2;

constexpr uint32_t kNoIcon = 335;
constexpr uint32_t kHeadingLine = 351;
constexpr uint32_t kSeparator[3] = {359, 360, 361};

// Button images: an entry's (plain, pressed), a heading's expanded and
// collapsed (plain, pressed).
constexpr uint32_t kEntryButton[2] = {343, 344};
constexpr uint32_t kExpandedButton[2] = {352, 353};
constexpr uint32_t kCollapsedButton[2] = {354, 355};

}  // namespace

uiHistoryRow::uiHistoryRow(const char* title, const char* address, uintptr_t userData)
    : uiListRow(title, userData) {
  m_rowWord = UIHR_ROW_KIND;
  // Only the pointer decides: null makes a heading, while an empty address still makes an entry.
  // It must be set before the height, which depends on it.
  m_heading = address ? 0 : 1;
  if (address) {
    m_address = address;
    m_favicon = ui_GetFaviconImage(address);
  }
  m_height = ui_LayoutRectAt(m_heading ? kLayoutHeadingRow : kLayoutEntryRow, 0, 0).Height();
}

uiHistoryRow::~uiHistoryRow() {
  SetThumbnail(nullptr);
  if (IBase* favicon = m_favicon) {
    m_favicon = nullptr;
    ui_ReleaseFaviconImage(favicon);
  }
}

void uiHistoryRow::SetThumbnail(IBase* thumbnail) {
  // Without this check, setting the same image again would release it and then keep it.
  if (thumbnail == m_thumbnail) return;
  if (IBase* old = m_thumbnail) {
    m_thumbnail = nullptr;
    ui_PageStorage_ReleaseObject(old);
  }
  // The row now owns the image and releases it when another is set or the row ends. The icon
  // rectangle follows at the next Layout.
  m_thumbnail = thumbnail;
}

bool uiHistoryRow::ShowsSelected() const {
  if (!m_selected) return false;
  // A selected entry is highlighted in either mode, a selected heading only in pointer mode.
  return !m_heading || ui_MainFramePointerMode() != 0;
}

void uiHistoryRow::Layout() {
  const int32_t x = m_rect.left, y = m_rect.top;
  m_iconRect = ui_LayoutRectAt(m_thumbnail ? kLayoutThumbnail : kLayoutFavicon, x, y);
  m_textRect = ui_LayoutRectAt(m_heading ? kLayoutHeadingTitle : kLayoutEntryTitle, x, y);
  m_addressRect = ui_LayoutRectAt(kLayoutAddress, x, y);
  // A row without a button has no button rectangle: nothing is drawn or
  // hit there.
  m_buttonRect = m_hasButton ? ui_LayoutRectAt(m_heading ? kLayoutHeadingButton : kLayoutEntryButton, x, y) : fwRect();
}

void uiHistoryRow::PrepareDraw(uiPainter*) { Layout(); }

int uiHistoryRow::HitTest(int32_t x, int32_t y) {
  // The row may have moved or changed since it was last drawn, so the rectangles are worked out
  // afresh.
  Layout();
  const fwPoint p(x, y);
  // The button lies within the row, so it is tested before the body. In pointer mode it is no
  // target of its own, and a point on it counts as the body.
  if (m_hasButton && !ui_MainFramePointerMode() && m_buttonRect.PtInRect(p)) {
    return m_heading ? UIHR_PART_HEADING_BUTTON : UIHR_PART_ENTRY_BUTTON;
  }
  return m_rect.PtInRect(p) ? UIHR_PART_BODY : UIHR_PART_NONE;
}

void uiHistoryRow::DrawDecoration(uiPainter* painter) { DrawBackground(painter); }

void uiHistoryRow::DrawBackground(uiPainter* painter) {
  if (ShowsSelected()) {
    const uint32_t* ids = m_backgroundImages;
    // All three pieces are needed for the image; if one id is 0 the row is filled with a plain
    // colour.
    if (!ids[0] || !ids[1] || !ids[2]) {
      painter->FillRect(&m_rect, kPlainSelection);
      return;
    }
    ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, ids));
    return;
  }
  if (m_heading) {
    const fwSize line = uiAppContext::ImageSize(kHeadingLine);
    // A heading has its line along the top edge, an entry its separator at the bottom. A selected
    // row returned above and gets neither.
    painter->DrawImageStretched(kHeadingLine, m_rect.left, m_rect.top, m_rect.Width(), line.height, 255);
    return;
  }
  ui_DrawBottomSeparator(painter, m_rect, kSeparator);
}

void uiHistoryRow::DrawIcon(uiPainter* painter) {
  if (m_thumbnail) {
    const fwPoint at = m_iconRect.TopLeft();
    const fwSize size = m_iconRect.Size();
    painter->StretchBitmap(m_thumbnail, &at, &size);
    painter->DrawRect(&m_iconRect, kThumbnailOutline, 1);
  } else if (m_favicon) {
    const fwPoint at = m_iconRect.TopLeft();
    const fwSize size = m_iconRect.Size();
    painter->StretchBitmap(m_favicon, &at, &size);
  } else {
    painter->DrawImage(kNoIcon, m_iconRect.left, m_iconRect.top, 0, 0, 255);
  }
  // Reset at each draw, so a row that shows no button does not keep the last image id.
  m_drawnButton = 0;
  if (!m_hasButton) return;
  if (m_heading) {
    // An expanded heading shows 352, or 353 while pressed; a collapsed one 354 or 355. Unlike an
    // entry's, this button is also drawn in pointer mode.
    const uint32_t* ids = m_expanded ? kExpandedButton : kCollapsedButton;
    m_drawnButton = ids[IsPartPressedByte(UIHR_PART_HEADING_BUTTON) ? 1 : 0];
  } else if (!ui_MainFramePointerMode()) {
    m_drawnButton = kEntryButton[IsPartPressedByte(UIHR_PART_ENTRY_BUTTON) ? 1 : 0];
  }
  if (m_drawnButton) painter->DrawImage(m_drawnButton, m_buttonRect.left, m_buttonRect.top, 0, 0, 255);
}

void uiHistoryRow::DrawText(uiPainter* painter) {
  if (m_text) DrawTextRun(painter, ShowsSelected() ? kSelectedTitleColour : kTitleColour);
  // Emptied before the return below, so a row without an address keeps no old text.
  m_drawnAddress.Empty();
  if (m_address.IsEmpty()) return;
  const uint32_t colour = m_selected ? m_selectedAddressColour : m_addressColour;
  ui_DrawRowRun(painter, m_addressRect, m_address.GetString(), colour, &m_drawnAddress);
  if (!m_underline) return;
  fwSize size;
  // Measures the text that ui_DrawRowRun reported as drawn, not the full address, so the underline
  // matches what is seen.
  painter->MeasureText(m_drawnAddress.GetString(), &size);
  // The line's two pixels end at the rectangle's bottom edge.
  const fwPoint from(m_addressRect.left, m_addressRect.bottom - 1);
  const fwPoint to(m_addressRect.left + size.width, m_addressRect.bottom - 1);
  ICanvas* canvas = painter->Canvas();
  // Keeps the line inside the address rectangle; the clip must be reset afterwards or it would cut
  // later drawing.
  if (canvas) canvas->SetClipRect(&m_addressRect);
  painter->DrawLine(&from, &to, colour, kUnderlineWidth);
  if (canvas) canvas->ResetClipRect();
}
