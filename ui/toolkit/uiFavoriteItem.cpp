// The favorites popup's row (see uiFavoriteItem.h).
#include "ui/toolkit/uiFavoriteItem.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "ui/pages/uiFaviconCache.h"
#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiLabelItem.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Draws one row of a list: a background or separator, an icon and a title that can be shortened or
// scrolled. The constructor copies the URL and takes a favicon for it, and the destructor gives
// both back. Draw works out the icon and text rectangles first, because DrawBackground and
// DrawText read them from the members. While the scroll timer runs, OnScrollTimer advances the
// title through ScrollStep until that answers UILABEL_STOP_SCROLL.
constexpr uint32_t kDefaultIcon = 110;
constexpr uint32_t kIconRect = 15;
constexpr int32_t kTextGap = 12;

}  // namespace

uiFavoriteItem::uiFavoriteItem(const char* title, const char* url) {
  m_separatorColour = 0x0bb1b1b1;
  m_pressedColour = 0x960000ff;
  m_widthShare = 100;
  m_flags = 5;
  m_visible = 1;
  m_selectedTextColour = 0xffffff;
  m_textColour = 0;
  m_height = 36;
  SetText(title);
  if (url) {
    const size_t length = std::strlen(url);
    if ((m_url = static_cast<char*>(fw_Alloc(length + 1))) != nullptr) std::memcpy(m_url, url, length + 1);
    // Looked up by the caller's string, so a failed copy, which leaves m_url null, does not cost
    // the row its icon.
    m_favicon = ui_GetFaviconImage(url);
  }
}

uiFavoriteItem::~uiFavoriteItem() {
  if (IBase* favicon = m_favicon) {
    m_favicon = nullptr;
    ui_ReleaseFaviconImage(favicon);
  }
  StopScroll();
  if (char* url = m_url) {
    m_url = nullptr;
    fw_Free(url);
  }
  ClearPressedParts();
}

void uiFavoriteItem::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  m_itemRect = fwRect(left, top, right, bottom);
  m_textRect = m_itemRect;
  m_iconRect = ui_LayoutRectAt(kIconRect, left, top);
  m_textRect.left = m_iconRect.right + kTextGap;
  DrawBackground(painter);
  DrawText(painter);
}

void uiFavoriteItem::DrawBackground(uiPainter* painter) {
  if (m_selected) {
    ui_DrawCappedBackground(painter, m_itemRect, m_background);
  } else {
    // Flag 0x40 ends the unselected case here: neither separator nor icon is drawn, and
    // m_drawnIcon keeps its last value.
    if (m_flags & 0x40) return;
    if (m_text && !m_noSeparator) ui_DrawItemSeparator(painter, m_itemRect, false);
  }
  const fwPoint at = m_iconRect.TopLeft();
  const fwSize size = m_iconRect.Size();
  if (m_favicon) {
    m_drawnIcon = 0;
    painter->StretchBitmap(m_favicon, &at, &size);
  } else {
    m_drawnIcon = kDefaultIcon;
    painter->DrawImageStretched(kDefaultIcon, at.x, at.y, size.width, size.height, 255);
  }
}

void uiFavoriteItem::DrawText(uiPainter* painter) {
  // Emptied before the early return, so that DrawnText gives no stale title when there is nothing
  // to draw.
  m_drawn.Empty();
  if (!m_text || !m_text[0]) return;
  m_drawn = m_text;
  // Shortens the copy in m_drawn; m_text keeps the whole title for the next paint, which may have
  // another width.
  if (m_textStyle & UIFAV_ELLIPSIZE) ui_EllipsizeText(&m_drawn, painter, m_textRect.Width());
  ui_DrawRowText(painter, m_drawn.GetString(), m_textRect, m_scroll, &m_scrolling, false, [this] { StopScroll(); },
                 [this, painter](const char* text, const fwRect& rect) { DrawTextRun(painter, text, rect); });
}

void uiFavoriteItem::DrawTextRun(uiPainter* painter, const char* text, const fwRect& rect) {
  ui_DrawHighlightedRun(painter, text, rect, m_selected != 0, m_highlightStart, m_highlightLength,
                        m_textColour, m_selectedTextColour, m_selectedTextColour);
}

fwResult uiFavoriteItem::ScrollStep() { return ui_ScrollItemStep(this, m_scroll, &m_scrolling); }

int uiFavoriteItem::StartScroll(uint32_t intervalMs) {
  return m_scrollTimer.Start(intervalMs, &uiFavoriteItem::OnScrollTimer, this, 1) ? 1 : 0;
}

fwResult uiFavoriteItem::OnScrollTimer(void* item) {
  auto* self = static_cast<uiFavoriteItem*>(item);
  if (self && self->ScrollStep() == UILABEL_STOP_SCROLL) self->StopScroll();
  return FW_OK;
}

void uiFavoriteItem::StopScroll() {
  m_scrollTimer.Stop();
  m_scrolling = 0;
}
