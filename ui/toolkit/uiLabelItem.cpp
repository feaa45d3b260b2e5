// The URL suggestion row (see uiLabelItem.h).
#include "ui/toolkit/uiLabelItem.h"

#include <cstring>

#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "ui/pages/uiFaviconCache.h"
#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTexts.h"

namespace {

constexpr uint32_t kSearchText = 678;
constexpr uint32_t kSearchIcon = 129;
constexpr uint32_t kDefaultIcon = 258;
constexpr uint32_t kButton = 343;
constexpr uint32_t kButtonPressed = 344;
constexpr uint32_t kIconRect = 15;
constexpr uint32_t kButtonRect = 16;
// Kept on both sides of the text: after the icon and before the button.
constexpr int32_t kTextGap = 12;
constexpr uint32_t kSeparator = 358;
constexpr int32_t kCopyGap = 16;
constexpr int32_t kScrollStep = 12;

}  // namespace

// ------------------------------------------------------------ shared drawing

bool ui_TextStartsWithUiText(const char* text, uint32_t id) {
  if (!text) return false;
  const char* prefix = uiAppContext::Text(id, ui_GetEnglishText(id));
  // An empty prefix would match every text, so it counts as no match.
  if (!prefix || !prefix[0]) return false;
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The length is checked against the size first, so the subtraction cannot wrap below zero. For a
// text of 6 bytes, start 4 with length 2 is valid and start 5 is not. A row's initial start of -1
// means no run.
bool ui_IsValidHighlight(const char* text, int32_t start, int32_t length) {
  if (!text || start < 0 || length <= 0) return false;
  const size_t size = std::strlen(text);
  return size_t(length) <= size && size_t(start) <= size - size_t(length);
}

void ui_DrawCappedBackground(uiPainter* painter, const fwRect& rect, const uint32_t images[3]) {
  const int32_t height = rect.Height();
  const fwSize left = uiAppContext::ImageSize(images[0]);
  const fwSize middle = uiAppContext::ImageSize(images[1]);
  const fwSize right = uiAppContext::ImageSize(images[2]);
  const int32_t rightStart = rect.right - right.width;
  // A width of 0 would keep the tile loop from advancing.
  if (images[1] && middle.width > 0) {
    for (int32_t x = rect.left + left.width; x < rightStart; x += middle.width) {
      painter->DrawImageStretched(images[1], x, rect.top, middle.width, height, 255);
    }
  }
  if (images[0] && left.width > 0) painter->DrawImageStretched(images[0], rect.left, rect.top, left.width, height, 255);
  // The right cap comes last because the final tile is not cut. In a rectangle from 0 to 100 with
  // caps of 10 and tiles of 30, the tiles start at 10, 40 and 70, and the last one reaches 100,
  // under the cap at 90.
  if (images[2] && right.width > 0) painter->DrawImageStretched(images[2], rightStart, rect.top, right.width, height, 255);
}

void ui_DrawItemSeparator(uiPainter* painter, const fwRect& rect, bool top) {
  const fwSize size = uiAppContext::ImageSize(kSeparator);
  if (size.height <= 0) return;
  const int32_t y = top ? rect.top : rect.bottom - size.height;
  painter->DrawImageStretched(kSeparator, rect.left, y, rect.Width(), size.height, 255);
}

int32_t ui_CentredTextTop(const fwRect& rect, int32_t textHeight) {
  // A height of 48 and a text of 19 leave 29, so the text starts 15 below the top.
  const int32_t free = rect.Height() - textHeight;
  return rect.top + (free > 0 ? (free + 1) / 2 : 0);
}

// Sets the horizontal edges only. For a text rectangle from 60 to 300 and a text 400 wide, the
// first copy is 60 to 300 and the second 476 to 876. The second keeps the full width, which
// ui_ScrollItemStep later gives back to the first.
void ui_PlaceScrollCopies(fwRect copies[2], const fwRect& textRect, int32_t textWidth) {
  const int32_t end = textRect.left + textWidth;
  copies[0].left = textRect.left;
  copies[0].right = end < textRect.right ? end : textRect.right;
  copies[1].left = end + kCopyGap;
  copies[1].right = copies[1].left + textWidth;
}

void ui_WrapScrollCopies(fwRect copies[2], const fwRect& textRect) {
  for (int i = 0; i < 2; ++i) {
    // With the copies at -348 to 52 and 68 to 468 and a text rectangle starting at 60, the first
    // copy moves to 484, 16 after the second. Its width is taken before its left edge changes.
    if (copies[i].right < textRect.left) {
      const int32_t width = copies[i].Width();
      copies[i].left = copies[1 - i].right + kCopyGap;
      copies[i].right = copies[i].left + width;
    }
  }
}

void ui_DrawRowText(uiPainter* painter, const char* text, const fwRect& textRect, fwRect copies[2],
                    const uint8_t* scrolling, bool shortenStill, const std::function<void()>& stop,
                    const std::function<void(const char*, const fwRect&)>& drawRun) {
  fwSize size;
  painter->MeasureText(text, &size);
  // This has to run before the scrolling flag is read below: the callback clears the flag, and a
  // text that fits is then drawn still, from its start.
  if (size.width <= textRect.Width()) stop();
  const int32_t top = ui_CentredTextTop(textRect, size.height);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&textRect);
  // The painter's alignment is saved here and put back at the end, because the rectangles computed
  // below only hold for left and top alignment.
  const int32_t h = painter->HorizontalAlignment(), v = painter->VerticalAlignment();
  painter->SetAlignment(UIALIGN_LEFT, UIALIGN_TOP);
  if (!*scrolling) {
    ui_PlaceScrollCopies(copies, textRect, size.width);
    copies[0].top = copies[1].top = top;
    copies[0].bottom = copies[1].bottom = textRect.bottom;
    if (shortenStill) {
      fwString shortened(text);
      // The width is that of the cut first copy, so the shortened text ends inside the text
      // rectangle.
      ui_EllipsizeText(&shortened, painter, copies[0].Width());
      drawRun(shortened.GetString(), copies[0]);
    } else {
      drawRun(text, copies[0]);
    }
  } else {
    ui_WrapScrollCopies(copies, textRect);
    for (int i = 0; i < 2; ++i) {
      copies[i].top = top;
      copies[i].bottom = textRect.bottom;
      drawRun(text, copies[i]);
    }
  }
  painter->SetAlignment(h, v);
  if (canvas) canvas->ResetClipRect();
}

fwResult ui_ScrollItemStep(uiListItem* item, fwRect copies[2], uint8_t* scrolling) {
  uiApplication* app = uiAppContext::Application();
  // A suspended application or a hidden list only skips the tick. The timer keeps running, so
  // scrolling goes on once the list can be seen again.
  if (app && app->IsSuspended()) return UI_HANDLED_SUCCESS;
  uiListView* owner = item ? item->Owner() : nullptr;
  if (!owner || !owner->IsVisible()) return UI_HANDLED_SUCCESS;
  if (!item->IsSelected()) return UILABEL_STOP_SCROLL;
  // The first tick moves nothing: it widens the first copy and sets the flag. Movement begins with
  // the second tick.
  if (*scrolling) {
    copies[0].OffsetRect(-kScrollStep, 0);
    copies[1].OffsetRect(-kScrollStep, 0);
  } else {
    // The first copy was cut at the text rectangle's right edge while it
    // stood still; it moves at the text's whole width (the second copy's).
    copies[0].right = copies[0].left + copies[1].Width();
  }
  *scrolling = 1;
  // Only the row is drawn again.
  owner->InvalidateRect(&item->Rect());
  owner->Redraw();
  return UI_HANDLED_SUCCESS;
}

void ui_DrawHighlightedRun(uiPainter* painter, const char* text, const fwRect& rect, bool selected,
                           int32_t start, int32_t length, uint32_t textColour, uint32_t highlightColour,
                           uint32_t selectedColour) {
  if (!text || !text[0]) return;
  if (selected) {
    painter->DrawTextAligned(&rect, text, selectedColour, 1);
    return;
  }
  // The run is checked against the text passed in, which may be the shortened one. A run that
  // reaches past its end is dropped and the whole text gets the text colour.
  if (!ui_IsValidHighlight(text, start, length)) {
    painter->DrawTextAligned(&rect, text, textColour, 1);
    return;
  }
  // The text is cut into before, inside and after the run. With 10 bytes, start 3 and length 4 the
  // ends are 3, 7 and 10. Empty pieces are skipped, and each piece starts where the measured width
  // of the one before ends.
  const int32_t ends[3] = {start, start + length, int32_t(std::strlen(text))};
  const uint32_t colours[3] = {textColour, highlightColour, textColour};
  int32_t from = 0;
  int32_t x = rect.left;
  for (int i = 0; i < 3; ++i) {
    if (ends[i] > from) {
      fwString part;
      part.Assign(text + from, ends[i] - from);
      const fwRect at(x, rect.top, rect.right, rect.bottom);
      painter->DrawTextAligned(&at, part.GetString(), colours[i], 1);
      fwSize size;
      painter->MeasureText(part.GetString(), &size);
      x += size.width;
    }
    from = ends[i];
  }
}

// ------------------------------------------------------------ uiLabelItem

uiLabelItem::uiLabelItem(const char* text, int hasIcon, int separatorAbove, int hasButton) {
  m_separatorAbove = separatorAbove ? 1 : 0;
  m_hasIcon = hasIcon ? 1 : 0;
  m_hasButton = hasButton ? 1 : 0;
  // The text has to be set before the favicon is loaded, since LoadFavicon looks the icon up by
  // m_text.
  SetText(text);
  m_iconRect = fwRect();
  if (m_hasIcon) LoadFavicon();
}

uiLabelItem::~uiLabelItem() {
  if (IBase* favicon = m_favicon) {
    m_favicon = nullptr;
    ui_ReleaseFaviconImage(favicon);
  }
  // The timer calls back with a plain pointer to this row, so it must be stopped before the row is
  // gone.
  StopScroll();
  ClearPressedParts();
}

bool uiLabelItem::IsSearchRow() const { return ui_TextStartsWithUiText(m_text, kSearchText); }

bool uiLabelItem::HasValidHighlight() const {
  return ui_IsValidHighlight(m_text, m_highlightStart, m_highlightLength);
}

void uiLabelItem::LoadFavicon() {
  // The old image is given back before the early return below, so a row that has become a search
  // row or lost its text keeps no stale icon.
  if (IBase* favicon = m_favicon) {
    m_favicon = nullptr;
    ui_ReleaseFaviconImage(favicon);
  }
  if (!m_text || IsSearchRow()) return;
  m_favicon = ui_GetFaviconImage(m_text);
}

void uiLabelItem::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  // The rectangles are rebuilt on every draw, and HitTest answers from them. The order matters:
  // the icon sets the left edge of the text, DrawButton pulls in its right edge, and only then is
  // the text drawn.
  m_itemRect = fwRect(left, top, right, bottom);
  m_textRect = m_itemRect;
  if (m_hasIcon) {
    m_iconRect = ui_LayoutRectAt(kIconRect, left, top);
    m_textRect.left = m_iconRect.right + kTextGap;
  }
  if (m_flags & (0x8 | 0x10)) DrawBackground(painter);
  if (ui_MainFramePointerMode() == 0 && m_hasButton) DrawButton(painter);
  DrawText(painter);
}

int uiLabelItem::HitTest(int32_t x, int32_t y) {
  const fwPoint point(x, y);
  // The button is tested first because the body would also claim a point inside both rectangles.
  // The mode is tested again since m_buttonRect keeps its last value while the button is not
  // drawn.
  if (ui_MainFramePointerMode() == 0 && m_hasButton && m_buttonRect.PtInRect(point)) return UILABEL_PART_BUTTON;
  if (m_itemRect.PtInRect(point)) return UILABEL_PART_BODY;
  return -1;
}

void uiLabelItem::DrawButton(uiPainter* painter) {
  m_buttonRect = ui_LayoutRectAt(kButtonRect, m_itemRect.left, m_itemRect.top);
  m_textRect.right = m_buttonRect.left - kTextGap;
  const uint32_t image = IsPartPressedByte(UILABEL_PART_BUTTON) ? kButtonPressed : kButton;
  painter->DrawImage(image, m_buttonRect.left, m_buttonRect.top, 0, 0, 255);
}

void uiLabelItem::DrawBackground(uiPainter* painter) {
  if (m_selected) {
    ui_DrawCappedBackground(painter, m_itemRect, m_background);
  } else {
    // For an unselected row this flag leaves out the icon as well as the separator.
    if (m_flags & 0x40) return;
    if (m_text) {
      // A row without an icon has its line at the bottom; a row with one has it at the top, and
      // only when asked for.
      if (!m_hasIcon) ui_DrawItemSeparator(painter, m_itemRect, false);
      else if (m_separatorAbove) ui_DrawItemSeparator(painter, m_itemRect, true);
    }
  }
  if (!m_hasIcon) return;
  const fwPoint at = m_iconRect.TopLeft();
  const fwSize size = m_iconRect.Size();
  // The search text takes precedence over a favicon, and the default icon is used when neither
  // applies.
  if (IsSearchRow()) {
    m_drawnIcon = kSearchIcon;
    painter->DrawImageStretched(kSearchIcon, at.x, at.y, size.width, size.height, 255);
  } else if (m_favicon) {
    m_drawnIcon = 0;
    painter->StretchBitmap(m_favicon, &at, &size);
  } else {
    m_drawnIcon = kDefaultIcon;
    painter->DrawImageStretched(kDefaultIcon, at.x, at.y, size.width, size.height, 255);
  }
}

void uiLabelItem::DrawText(uiPainter* painter) {
  if (!m_text || !m_text[0]) return;
  // The flag is passed by address so that ui_DrawRowText sees it cleared by StopScroll within the
  // same call. The lambdas are used only during the call.
  ui_DrawRowText(painter, m_text, m_textRect, m_scroll, &m_scrolling, true, [this] { StopScroll(); },
                 [this, painter](const char* text, const fwRect& rect) { DrawTextRun(painter, text, rect); });
}

void uiLabelItem::DrawTextRun(uiPainter* painter, const char* text, const fwRect& rect) {
  ui_DrawHighlightedRun(painter, text, rect, m_selected != 0, m_highlightStart, m_highlightLength,
                        m_textColour, m_highlightColour, m_selectedTextColour);
}

fwResult uiLabelItem::ScrollStep() { return ui_ScrollItemStep(this, m_scroll, &m_scrolling); }

// Only the timer starts here; m_scrolling stays as it is until the first effective tick sets it.
int uiLabelItem::StartScroll(uint32_t intervalMs) {
  return m_scrollTimer.Start(intervalMs, &uiLabelItem::OnScrollTimer, this, 1) ? 1 : 0;
}

fwResult uiLabelItem::OnScrollTimer(void* item) {
  auto* self = static_cast<uiLabelItem*>(item);
  // ScrollStep only reports that the row is no longer selected; the timer is stopped here.
  if (self && self->ScrollStep() == UILABEL_STOP_SCROLL) self->StopScroll();
  return FW_OK;
}

void uiLabelItem::StopScroll() {
  m_scrollTimer.Stop();
  // With the flag cleared, the next draw places the copies at the start again.
  m_scrolling = 0;
}
