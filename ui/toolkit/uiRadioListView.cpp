// The single-choice list view and the list dialog's rows (see
// uiRadioListView.h).
#include "ui/toolkit/uiRadioListView.h"

#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

}  // namespace

// ------------------------------------------------------------ uiListDialogRow

uiListDialogRow::uiListDialogRow(int noIcon, const char* text, int isCurrent, int isLast) {
  m_noIcon = noIcon ? 1 : 0;
  m_isCurrent = isCurrent ? 1 : 0;
  m_isLast = isLast ? 1 : 0;
  uiListItem::SetText(text);
  m_flags |= UILI_SELECTABLE;
  // The height comes from the layout table once, at construction; the text place is worked out
  // again at each paint.
  m_height = ui_LayoutRectAt(137, 0, 0).Height();
  LayoutText();
}

uiListDialogRow::~uiListDialogRow() = default;

void uiListDialogRow::LayoutText() {
  m_textRect = ui_LayoutRectAt(134, m_rect.left, m_rect.top);
  // Without an icon the text moves left by the icon's width: with an icon 40 wide, text laid out
  // at 60 starts at 20.
  if (m_noIcon) m_textRect.OffsetRect(-ui_LayoutRectAt(77, 0, 0).Width(), 0);
}

void uiListDialogRow::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  // The rectangle is stored first because the text, icon and separator places below are all
  // derived from it.
  m_rect = fwRect(left, top, right, bottom);
  LayoutText();
  ApplyTextColour(painter);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_rect);
  DrawBackground(painter);
  DrawIcon(painter);
  DrawText(painter);
  if (canvas) {
    canvas->ResetClipRect();
    canvas->Present();
  }
}

void uiListDialogRow::DrawBackground(uiPainter* painter) {
  m_drewSeparator = 0;
  m_drewHighlight = 0;
  // The highlight needs all three images. If one id is 0, a selected row falls through to the
  // separator, as an unselected one does.
  if (m_selected && m_highlight[0] && m_highlight[1] && m_highlight[2]) {
    ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, m_highlight));
    m_drewHighlight = 1;
  } else if (!m_isLast) {
    const fwSize size = uiAppContext::ImageSize(358);
    painter->DrawImageStretched(358, m_rect.left, m_rect.bottom - size.height, m_rect.Width(), size.height, 255);
    m_drewSeparator = 1;
  }
}

void uiListDialogRow::DrawIcon(uiPainter* painter) {
  uiListRow::DrawIcon(painter);
  // Cleared before the early return, so a paint that draws no mark does not report the previous
  // one.
  m_drawnMark = 0;
  // With this flag an unselected row shows neither icon nor check mark, even when it is the
  // current choice.
  if (!m_selected && (m_flags & UIROW_PLAIN_UNSELECTED)) return;
  if (!m_noIcon) {
    const fwRect place = ui_LayoutRectAt(77, m_rect.left, m_rect.top);
    painter->DrawImage(m_iconImages[m_selected ? 1 : 0], place.left, place.top, 0, 0, 255);
  }
  if (m_isCurrent) {
    const fwRect mark = ui_LayoutRectAt(135, 0, 0);
    m_drawnMark = m_selected ? 366 : 365;
    // The mark is placed from the right edge: with a row ending at 480 and a mark 30 wide it
    // starts at 438. Only the width and top of the layout rectangle are used.
    painter->DrawImage(m_drawnMark, m_rect.right - mark.Width() - 12, m_rect.top + mark.top, 0, 0, 255);
  }
}

void uiListDialogRow::DrawText(uiPainter* painter) {
  UseFont(painter, m_fontHeight, m_fontStyle);
  // The base class draws with m_pen, so the colour is swapped in for that one call and the row's
  // own pen put back after it.
  const uint32_t pen = m_pen;
  m_pen = m_selected ? 0xffffff : 0x191919;
  uiListRow::DrawText(painter);
  m_pen = pen;
  RestoreFont(painter);
}

// ------------------------------------------------------------ uiRadioListView

uiRadioListView::uiRadioListView() = default;

uiRadioListView::~uiRadioListView() { uiRadioListView::Destroy(); }

void uiRadioListView::Destroy() {
  // The pointer refers to a row the list holds, so it is dropped before the list is destroyed.
  m_pressedRow = nullptr;
  uiListView::Destroy();
}

int32_t uiRadioListView::RowAt(int32_t x, int32_t y) const {
  const fwPoint p(x, y);
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    if (GetItem(i)->Rect().PtInRect(p)) return i;
  }
  return -1;
}

int32_t uiRadioListView::CurrentMarkCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    auto* row = dynamic_cast<uiListDialogRow*>(GetItem(i));
    if (row && row->IsCurrent()) ++n;
  }
  return n;
}

fwResult uiRadioListView::OnPointerDown(int32_t x, int32_t y) {
  // A point outside all rows asks for item -1, which has to answer null for the press to count as
  // none.
  m_pressedRow = GetItem(RowAt(x, y));
  return uiListView::OnPointerDown(x, y);
}

fwResult uiRadioListView::OnPointerUp(int32_t x, int32_t y) {
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  fwRect client;
  GetClientRect(&client);
  // The point is in content coordinates and the client area is not: with y 250 and a scroll of
  // 200, the row is tested at 50.
  const int32_t inView = y - sy;
  if (inView < client.top || inView >= client.bottom) {
    // Outside the visible rows nothing is chosen; the press still ends, so
    // the pointer capture is not left behind.
    m_pressedRow = nullptr;
    uiWindow::OnPointerUp(x, y);
    return MW_OK;
  }
  // Sliding off to another row before the release leaves the marks alone. Otherwise all dialog
  // rows are cleared and repainted, then the pressed one is marked, which keeps a single mark.
  if (m_pressedRow && GetItem(RowAt(x, y)) == m_pressedRow) {
    for (int32_t i = 0; i < GetItemCount(); ++i) {
      uiListItem* item = GetItem(i);
      if (auto* row = dynamic_cast<uiListDialogRow*>(item)) row->SetCurrent(0);
      fwRect r = item->Rect();
      InvalidateRect(&r);
    }
    if (auto* row = dynamic_cast<uiListDialogRow*>(m_pressedRow)) row->SetCurrent(1);
  }
  // Cleared before the list handles the release, since a handler may remove the rows; the mark has
  // already moved by then.
  m_pressedRow = nullptr;
  return uiListView::OnPointerUp(x, y);
}
