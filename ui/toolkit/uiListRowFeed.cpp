// The feed rows (see uiListRowFeed.h).
#include "ui/toolkit/uiListRowFeed.h"

#include <cstring>

#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Paints feed rows and tells which part of a row a point hits. uiDetailRow::Draw fixes the order:
// SetRowRect places the boxes, ApplyRowColours picks the pen and, for expanded rows, wraps the
// title to the text box, and then decoration, icon, extra part and text are drawn. uiExtraTextRow
// supplies its own versions of these steps and falls back on uiDetailRow for the common icon and
// text. The wrapped lines and their count pass from the colour step to DrawText, and HitTest works
// on the boxes of the latest SetRowRect.
constexpr uint32_t kDisabledText = 0xb4b4b4;
constexpr uint32_t kDraggedText = 0x46c8c8c8;
constexpr uint32_t kGreyText = 0x787878;
constexpr uint32_t kDarkText = 0x191919;
constexpr uint32_t kNewItemBox = 0xfdca4d;
constexpr uint32_t kDraggedTitle = 0x0a50e6;
constexpr int32_t kLineGap = 2;

bool Expanded(int32_t kind) { return kind == UIFEED_EXPANDED || kind == UIFEED_EXPANDED_GREY; }

// Three images across the rectangle (caps at their own width, the middle
// stretched), at the rectangle's height or along its bottom at their own.
void ThreeAcross(uiPainter* painter, const fwRect& r, uint32_t left, uint32_t middle, uint32_t right, bool bottom) {
  uiThreePartImage image = ui_ThreePartImage(r, left, middle, right);
  // The strip takes the middle image's height: a rectangle ending at 200 with a middle image 4
  // high is drawn from 196 to 200.
  if (bottom) image.rect.top = r.bottom - image.middleHeight;
  ui_DrawThreePartImage(painter, image);
}

}  // namespace

// Keeps a closing counter such as "(3/12)" readable. For "Holiday pictures (3/12)" with a width of
// 200 and a counter 50 wide, only "Holiday pictures " is shortened, to 150, and the counter is
// appended whole. A text that fits comes back unchanged.
fwString ui_ShortenKeepingCounter(const char* text, uiPainter* painter, int32_t width) {
  fwString out = text ? text : "";
  if (!text || !painter) return out;
  fwSize size;
  painter->MeasureText(text, &size);
  if (size.width <= width) return out;
  const char* open = strrchr(text, '(');
  const size_t length = strlen(text);
  // Only the last bracket counts, and it must hold a slash and end the text; "Show (1/2) (live)"
  // is therefore shortened as a whole.
  if (open && strchr(open, '/') && length > 0 && text[length - 1] == ')') {
    fwString head;
    head.Assign(text, int(open - text));
    fwSize counter;
    painter->MeasureText(open, &counter);
    ui_EllipsizeText(&head, painter, width - counter.width);
    head.Append(open);
    return head;
  }
  ui_EllipsizeText(&out, painter, width);
  return out;
}

// ------------------------------------------------------------ uiDetailRow

uiDetailRow::uiDetailRow() = default;

uiDetailRow::~uiDetailRow() { ClearEntryFlags(); }

void uiDetailRow::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  SetRowRect(fwRect(left, top, right, bottom));
  ApplyRowColours(painter);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_rect);
  DrawDecoration(painter);
  DrawIcon(painter);
  DrawExtra(painter);
  DrawText(painter);
  if (canvas) {
    canvas->ResetClipRect();
    canvas->Present();
  }
}

void uiDetailRow::DrawAt(uiPainter* painter, const fwRect& rect) {
  Draw(painter, rect.left, rect.top, rect.right, rect.bottom, 1);
}

int uiDetailRow::HitTest(int32_t x, int32_t y) { return m_hit.PtInRect(fwPoint(x, y)) ? 0 : -1; }

void uiDetailRow::SetRowRect(const fwRect& rect) {
  m_rect = rect;
  m_hit = ui_LayoutRectAt(433, rect.left, rect.top);
}

void uiDetailRow::ApplyRowColours(uiPainter* painter) { ApplyTextColour(painter); }

void uiDetailRow::DrawIcon(uiPainter* painter) {
  // The selected image also marks a drop target; without one the normal icon stays.
  const uint32_t id = (m_selected || m_dropTarget) && m_feedSelectedIcon ? m_feedSelectedIcon : m_feedIcon;
  if (id) painter->DrawImage(id, m_iconBox.left, m_iconBox.top, 0, 0, 255);
}

// Chooses its own colour instead of m_pen, and the order of the tests is the precedence: expanded,
// new item, dragged, selected. An expanded row stays grey even while selected.
void uiDetailRow::DrawText(uiPainter* painter) {
  const bool expanded = Expanded(m_kind);
  uint32_t colour = kDarkText;
  if (expanded) colour = kGreyText;
  else if (m_newItem) colour = 0;
  else if (m_dragged && !ui_MainFramePointerMode()) colour = kDraggedTitle;
  else if (m_selected) colour = 0xffffff;
  const int32_t h = painter->HorizontalAlignment(), v = painter->VerticalAlignment();
  // Must be the same font ApplyRowColours wrapped with, or the lines would no longer fit the text
  // box.
  if (expanded) UseFont(painter, 28, 0);
  painter->SetAlignment(UIALIGN_LEFT, expanded ? UIALIGN_TOP : UIALIGN_MIDDLE);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_textBox);
  // One line or none is shortened to the box, with one pixel of tolerance. A title that did not go
  // through wrapping has a count of 0 and is taken from m_text.
  if (m_lineCount < 2) {
    m_drawn = ui_ShortenKeepingCounter(m_lineCount == 1 ? m_lines[0].GetString() : (m_text ? m_text : ""), painter,
                                       m_textBox.Width() + 1);
    painter->DrawTextAligned(&m_textBox, m_drawn.GetString(), colour, 1);
  } else {
    int32_t y = m_textBox.top;
    for (int32_t i = 0; i < m_lineCount && i < kMaxLines; ++i) {
      fwSize size;
      painter->MeasureText(m_lines[i].GetString(), &size);
      const fwRect line(m_textBox.left, y, m_textBox.right, y + size.height);
      painter->DrawTextAligned(&line, m_lines[i].GetString(), colour, 1);
      y += size.height + kLineGap;
    }
  }
  // The title's font goes back before the extra text's UseFont, since the row can remember only
  // one previous font.
  if (expanded) RestoreFont(painter);
  // Clips are a stack: the text's goes before the extra text's comes.
  if (canvas) canvas->ResetClipRect();
  if (m_hasExtra) {
    UseFont(painter, 24, 0);
    if (canvas) canvas->SetClipRect(&m_extraBox);
    painter->DrawTextAligned(&m_extraBox, m_extraText.GetString(), kGreyText, 1);
    if (canvas) canvas->ResetClipRect();
    RestoreFont(painter);
  }
  painter->SetAlignment(h, v);
}

// ------------------------------------------------------------ uiExtraTextRow

uiExtraTextRow::uiExtraTextRow() = default;

uiExtraTextRow::~uiExtraTextRow() { ClearEntryFlags(); }

void uiExtraTextRow::SetExtraText(const char* text) {
  m_extraText = text ? text : "";
  // Null removes the extra text, while an empty string still counts as one and keeps the layout
  // that makes room for it.
  m_hasExtra = text ? 1 : 0;
}

void uiExtraTextRow::SetSelected(int flag) {
  m_selected = uint8_t(flag);
  if (!flag) ClearEntryFlags();
}

// The small parts are tested before the row's general area, so a point on the mark, icon or button
// is reported as that part. The mark answers only in mode 1, and the button only for
// UIFEED_EXPANDED, although DrawExtra also paints it on grey rows.
int uiExtraTextRow::HitTest(int32_t x, int32_t y) {
  const fwPoint p(x, y);
  if (m_markMode == 1 && m_markBox.PtInRect(p)) return UIFEED_PART_MARK;
  if (m_iconBox.PtInRect(p)) return UIFEED_PART_ICON;
  if (m_kind == UIFEED_EXPANDED && m_buttonBox.PtInRect(p)) return UIFEED_PART_BUTTON;
  if (m_hit.PtInRect(p)) return 0;
  return -1;
}

void uiExtraTextRow::DrawAt(uiPainter* painter, const fwRect& rect) {
  Draw(painter, rect.left, rect.top, rect.right, rect.bottom, 0);
}

void uiExtraTextRow::SetRowRect(const fwRect& rect) {
  m_rect = rect;
  const int32_t x = rect.left, y = rect.top;
  m_hit = ui_LayoutRectAt(433, x, y);
  const bool compact = m_layoutMode == 5 || m_markMode == 2;
  m_iconBox = ui_LayoutRectAt(compact ? 434 : 435, x, y);
  // The text box depends on what shares the row: expanded rows come first, then rows with extra
  // text, then ordinary rows that are not compact; headings and compact rows keep 437.
  uint32_t textId = 437;
  if (Expanded(m_kind)) textId = 441;
  else if (m_hasExtra) textId = 439;
  else if (m_kind != UIFEED_HEADING && m_kind != UIFEED_HEADING2 && !compact) textId = 438;
  m_textBox = ui_LayoutRectAt(textId, x, y);
  m_markBox = ui_LayoutRectAt(436, x, y);
  // Leaves 3 pixels before the mark: with the mark at 400, a box reaching to 420 ends at 397. This
  // has to happen before the title is wrapped to the box's width.
  if (m_markMode && m_textBox.right > m_markBox.left - 3) m_textBox.right = m_markBox.left - 3;
  m_extraBox = ui_LayoutRectAt(440, x, y);
  m_buttonBox = ui_LayoutRectAt(443, x, y);
}

void uiExtraTextRow::ApplyRowColours(uiPainter* painter) {
  if (!IsSelectable()) m_textColour = kDisabledText;
  if (m_newItem) m_pen = 0;
  else if (m_selected || m_dropTarget) m_pen = (m_dragged && !ui_MainFramePointerMode()) ? kDraggedText : m_selectedTextColour;
  else m_pen = m_textColour;
  // Reset on every paint, so a row that is no longer expanded does not draw lines wrapped earlier.
  m_lineCount = 0;
  if (Expanded(m_kind) && m_text) {
    UseFont(painter, 28, 0);
    m_lineCount = ui_WrapTitle(m_text, painter, m_textBox.Width(), kMaxLines, m_lines);
    RestoreFont(painter);
  }
}

void uiExtraTextRow::DrawDecoration(uiPainter* painter) {
  if (Expanded(m_kind)) return;
  // A dragged row gets the plain bottom line even when selected. That line starts at x = 0, not at
  // the row's left edge, and Draw's clip cuts off what lies outside the row.
  if ((!m_selected && !m_dropTarget) || m_dragged) {
    ThreeAcross(painter, fwRect(0, m_rect.top, m_rect.right, m_rect.bottom), 359, 360, 361, true);
  } else {
    ThreeAcross(painter, m_rect, 246, 247, 254, false);
  }
}

void uiExtraTextRow::DrawIcon(uiPainter* painter) {
  uiDetailRow::DrawIcon(painter);
  m_drawnMark = 0;
  if (m_markMode == 1 && !ui_MainFramePointerMode()) {
    m_drawnMark = IsZonePressed(UIFEED_PART_MARK) ? 594 : 593;
  } else if (m_markMode == 2 && m_selected) {
    // In mode 2 only the selected row has a mark: position 1 gives 616, position 3 gives 617 and
    // any other 615.
    m_drawnMark = m_position == 1 ? 616 : m_position == 3 ? 617 : 615;
  }
  if (m_drawnMark) painter->DrawImage(m_drawnMark, m_markBox.left, m_markBox.top, 0, 0, 255);
}

void uiExtraTextRow::DrawExtra(uiPainter* painter) {
  if (!Expanded(m_kind)) return;
  const bool lit = m_selected || IsZonePressed(UIFEED_PART_BUTTON);
  if (lit) ThreeAcross(painter, m_buttonBox, 240, 241, 242, false);
  else ThreeAcross(painter, m_buttonBox, 237, 238, 239, false);
  const uint32_t colour = lit ? 0xffffff : m_kind == UIFEED_EXPANDED_GREY ? kGreyText : kDarkText;
  IResourceManager* resources = uiAppContext::ResourceManager();
  const char* label = resources ? resources->GetString(144) : nullptr;
  // Without a label the button's images stay and the method leaves before font or alignment are
  // touched, so nothing needs restoring.
  if (!label || !*label) return;
  UseFont(painter, 28, 0);
  const int32_t h = painter->HorizontalAlignment(), v = painter->VerticalAlignment();
  painter->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  painter->DrawTextAligned(&m_buttonBox, label, colour, 1);
  painter->SetAlignment(h, v);
  RestoreFont(painter);
}

void uiExtraTextRow::DrawText(uiPainter* painter) {
  // The box is filled before the text so that it lies underneath. When the title wrapped to a
  // single line the box loses one line's height: 60 high with a line of 30 leaves 30.
  if (m_newItem) {
    fwRect box = m_textBox;
    if (m_lineCount == 1) {
      fwSize size;
      painter->MeasureText(m_lines[0].GetString(), &size);
      box.bottom -= size.height;
    }
    painter->FillRect(&box, kNewItemBox);
  }
  uiDetailRow::DrawText(painter);
}
