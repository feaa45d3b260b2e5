// The list rows (see uiListRow.h).
#include "ui/toolkit/uiListRow.h"

#include <cstring>

#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLabelItem.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Paints the rows a list view stacks. Each Draw stores the rectangle it is handed, places the
// text, settles the pen colour and then paints decoration or background, icon and text in that
// order, so later steps lie on top. uiListRow::DrawText measures the text and chooses between a
// still, a shortened and a scrolling line; for the last, a timer shifts two copies of the text and
// has the owner list repaint, which leads back to DrawText. The derived rows replace single steps
// and share the font helpers. Clip rectangles and the saved font must be set and undone in pairs.
constexpr uint32_t kDisabledText = 0xb4b4b4;
constexpr uint32_t kHighlight = 0x1cb1ff;
constexpr uint32_t kFocusFrame = 0x0000ff;
// Pixels per tick: with a tick every 300 ms (kMarqueePeriod) the text moves about 40 pixels a
// second.
constexpr int32_t kMarqueeStep = 12;
constexpr int32_t kMarqueeGap = 16;
constexpr int32_t kRowFont = 28;
constexpr int32_t kRowFontStyle = 8;

// Folds ASCII letters only, one byte to one byte. Bytes of multi-byte UTF-8 characters pass
// unchanged, so accented letters match only in the same case.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The byte position of the filter in the text, compared ASCII lower-case;
// -1 when it does not occur.
int32_t FindFolded(const char* text, const char* filter) {
  const size_t n = strlen(text), m = strlen(filter);
  // An empty filter counts as not found, and a filter longer than the text leaves before the loop.
  if (m == 0 || m > n) return -1;
  for (size_t i = 0; i + m <= n; ++i) {
    size_t j = 0;
    while (j < m && Lower(text[i + j]) == Lower(filter[j])) ++j;
    if (j == m) return int32_t(i);
  }
  return -1;
}

// Image `id` stretched across the rectangle's width at its own height,
// along the top (atTop) or ending at the bottom edge.
void Separator(uiPainter* painter, uint32_t id, const fwRect& rect, bool atTop) {
  IResourceManager* resources = uiAppContext::ResourceManager();
  const fwSize size = resources ? resources->GetImageSize(id) : fwSize();
  // At the bottom the image ends exactly on the edge: a rectangle from 100 to 140 and an image 2
  // high give y = 138.
  const int32_t y = atTop ? rect.top : rect.bottom - size.height;
  painter->DrawImageStretched(id, rect.left, y, rect.Width(), size.height, 255);
}

}  // namespace

int ui_MainFramePointerMode() {
  // The cast yields null both when there is no main frame and when the frame does not implement
  // the interface; either way the flag reads 0.
  auto* frame = dynamic_cast<uiMainFrameInterface*>(uiAppContext::MainFrame());
  return frame ? frame->PointerModeFlag() : 0;
}

// ------------------------------------------------------------ uiListRow

uiListRow::uiListRow() { InitDefaults(); }

uiListRow::uiListRow(const char* text, uintptr_t userWord) {
  InitDefaults();
  // 0x39 includes UIROW_DECORATION (0x8), UIROW_DECORATION_ROOM (0x10) and UIROW_UNSHORTENED
  // (0x20), so DrawText does not put an ellipsis into such a row's text.
  m_flags = 0x39 | UILI_SELECTABLE;
  m_leftMargin = 12;
  uiListItem::SetText(text);
  m_userWord = userWord;
}

// The timer holds a plain pointer to this row, so it has to stop before the row goes away.
uiListRow::~uiListRow() { StopMarquee(); }

void uiListRow::InitDefaults() {
  m_rowWord = uint32_t(-1);
  m_icon = m_selectedIcon = m_disabledIcon = 0;
  m_background = 0xffffff;
  m_height = ui_LayoutMetric(37);
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    // The metric is scaled once more by the layout's vertical factor and truncated: 37 at 1.5
    // gives 55. A result of zero or less falls back to 36 below.
    if (layout->scaleY() != 1.0f) m_height = int32_t(float(m_height) * layout->scaleY());
  }
  if (m_height <= 0) m_height = 36;
  m_rowByte2 = 0;
  m_filter[0] = 0;
  m_marqueeRunning = 0;
  m_clipWidth = 100;
}

void uiListRow::SetFilter(const char* filter) {
  m_filter[0] = 0;
  if (!filter) return;
  // Never past the field, and never in the middle of a character.
  const size_t total = strnlen(filter, kFilterSize);
  size_t length = 0;
  // Counts whole characters while they fit in 511 bytes. With 510 bytes taken, a two-byte
  // character would make 512, so the copy ends at 510. The loop advances only by what
  // ui_Utf8CharLength returns, which must therefore not be 0.
  while (length < total) {
    const size_t n = ui_Utf8CharLength(filter + length, total - length);
    if (length + n > kFilterSize - 1) break;
    length += n;
  }
  std::memcpy(m_filter, filter, length);
  m_filter[length] = 0;
}

// Rectangles come first, because PrepareDraw, the colour step and the drawing steps may all rely
// on them. With left 0, margin 12 and a height of 40, the icon spans 12 to 52 and the text starts
// at 52; without an icon it starts at 12.
void uiListRow::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  m_rect = fwRect(left, top, right, bottom);
  // A plain row: the icon (when it has one) a square at the left margin,
  // the text after it.
  int32_t x = left + m_leftMargin;
  if (m_icon) {
    m_iconRect = fwRect(x, top, x + (bottom - top), bottom);
    x = m_iconRect.right;
  }
  m_textRect = fwRect(x, top, right, bottom);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_rect);
  PrepareDraw(painter);
  ApplyTextColour(painter);
  if (m_flags & (UIROW_DECORATION | UIROW_DECORATION_ROOM)) DrawDecoration(painter);
  DrawIcon(painter);
  DrawText(painter);
  if (canvas) {
    canvas->ResetClipRect();
    canvas->Present();
  }
}

void uiListRow::ApplyTextColour(uiPainter*) {
  if (!IsSelectable()) m_textColour = kDisabledText;
  // Selection outranks the disabled grey here: a row that is both takes the selected text colour.
  m_pen = m_selected ? m_selectedTextColour : m_textColour;
}

void uiListRow::SetSelected(int flag) {
  m_selected = uint8_t(flag);
  // Any call, even one that repeats the current state, ends the scrolling; the next paint puts the
  // text back at its start and may start the timer again.
  StopMarquee();
}

void uiListRow::StopMarquee() {
  m_marqueeTimer.Stop();
  m_marqueeRunning = 0;
}

fwResult uiListRow::OnMarqueeTimer(void* row) {
  auto* self = static_cast<uiListRow*>(row);
  // A row that lost its selection between two ticks stops for good.
  if (self && self->OnMarqueeTick() == UI_NOT_HANDLED) self->StopMarquee();
  return FW_OK;
}

void uiListRow::DrawBackground(uiPainter* painter) {
  painter->FillRect(&m_rect, m_selected ? m_selectionColour : m_background);
}

void uiListRow::DrawDecoration(uiPainter*) {}

void uiListRow::DrawFocusFrame(uiPainter* painter) { painter->DrawRect(&m_rect, kFocusFrame, 1); }

// The selected and disabled images are optional and fall back to m_icon. Without m_icon the row
// counts as having no icon, whatever the other two hold.
uint32_t uiListRow::CurrentIcon() const {
  if (!m_icon) return 0;
  if (m_selected && m_selectedIcon) return m_selectedIcon;
  if (!IsSelectable() && m_disabledIcon) return m_disabledIcon;
  return m_icon;
}

void uiListRow::DrawIcon(uiPainter* painter) {
  const uint32_t id = CurrentIcon();
  if (!id) return;
  painter->DrawImageStretched(id, m_iconRect.left, m_iconRect.top, m_iconRect.Width(), m_iconRect.Height(), 255);
}

fwResult uiListRow::OnMarqueeTick() {
  uiApplication* app = uiAppContext::Application();
  // Reporting success while the application is suspended or the list is hidden keeps the timer
  // alive without moving anything, so scrolling resumes later from the same place.
  if ((app && app->IsSuspended()) || !m_owner || !m_owner->IsVisible()) return UI_HANDLED_SUCCESS;
  if (!m_selected) return UI_NOT_HANDLED;
  // The first tick only switches to scrolling mode, leaving the text where the last paint placed
  // it; the shift starts with the second tick.
  if (m_marqueeRunning) {
    m_scroll[0].OffsetRect(-kMarqueeStep, 0);
    m_scroll[1].OffsetRect(-kMarqueeStep, 0);
  }
  m_marqueeRunning = 1;
  // The list paints only what is invalid: the row is marked first.
  m_owner->InvalidateRect(&m_rect);
  m_owner->Redraw();
  return UI_HANDLED_SUCCESS;
}

// A hook for derived rows: Draw calls it with the rectangles set and the row's clip active, before
// the colour is chosen.
void uiListRow::PrepareDraw(uiPainter*) {}

// Draws the whole text in the pen colour, then paints the first match again on top in the
// highlight colour. For the text "Blue Moon" and the filter "moon", FindFolded returns 5, "Blue "
// is measured, and "Moon", in the text's own case, is drawn that far from the left.
void uiListRow::DrawHighlightedText(uiPainter* painter, const fwRect& rect) {
  painter->DrawTextAligned(&rect, m_text, m_pen, 1);
  const int32_t at = FindFolded(m_text, m_filter);
  if (at < 0) return;
  fwString before;
  before.Assign(m_text, at);
  fwString match;
  // Folding keeps the byte count, so the filter's length is also the length of the match in the
  // text.
  match.Assign(m_text + at, int(strlen(m_filter)));
  fwSize size;
  painter->MeasureText(before.GetString(), &size);
  const int32_t h = painter->HorizontalAlignment(), v = painter->VerticalAlignment();
  // The offset was measured from the left edge, so the match must be drawn left-aligned; the
  // caller's alignment is put back afterwards.
  painter->SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  const fwRect over(rect.left + size.width, rect.top, rect.right, rect.bottom);
  painter->DrawTextAligned(&over, match.GetString(), kHighlight, 1);
  painter->SetAlignment(h, v);
}

// Shortens a copy, leaving m_text whole for the next paint. `room` may differ from the width of
// `rect`, since it sets only where the ellipsis falls.
void uiListRow::DrawShortened(uiPainter* painter, const fwRect& rect, int32_t room) {
  m_drawn = m_text;
  ui_EllipsizeText(&m_drawn, painter, room);
  painter->DrawTextAligned(&rect, m_drawn.GetString(), m_pen, 1);
}

void uiListRow::DrawTextRun(uiPainter* painter, uint32_t colour) {
  m_pen = colour;
  ui_DrawRowRun(painter, m_textRect, m_text, colour, &m_drawn);
}

void uiListRow::DrawText(uiPainter* painter) {
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_textRect);
  if (!m_text) {
    // The text clip must be taken off on this early way out too, or Draw's own reset would remove
    // the wrong one.
    if (canvas) canvas->ResetClipRect();
    return;
  }
  fwSize size;
  painter->MeasureText(m_text, &size);
  // Comes before the test of m_marqueeRunning, so a text that has become short enough is drawn at
  // rest in this same paint.
  if (size.width <= m_textRect.Width()) StopMarquee();
  else if (m_selected && !m_marqueeTimer.IsRunning() && m_owner) {
    // A selected row whose text is cut scrolls it; without a timer it stays
    // still (the text cut as below).
    m_marqueeTimer.Start(kMarqueePeriod, &uiListRow::OnMarqueeTimer, this, 1);
  }
  // The vertical position is refreshed on every paint so that the copies follow the row when the
  // list moves it; only the tick and the wrap below change the horizontal one while scrolling.
  for (fwRect& r : m_scroll) {
    r.top = m_textRect.top;
    r.bottom = m_textRect.bottom;
  }
  if (m_marqueeRunning) {
    for (int i = 0; i < 2; ++i) {
      // A copy that has left the text rectangle goes behind the other. With the left edge at 10
      // and a text 300 wide, the copies start at 10 and 326; after 25 shifts of 12 the first ends
      // at 10 and is placed at 26 + 300 + 16 = 342.
      if (m_scroll[i].right <= m_textRect.left) {
        m_scroll[i].left = m_scroll[1 - i].right + kMarqueeGap;
        m_scroll[i].right = m_scroll[i].left + size.width;
      }
    }
    for (const fwRect& r : m_scroll) {
      if (m_filter[0]) DrawHighlightedText(painter, r);
      else painter->DrawTextAligned(&r, m_text, m_pen, 1);
    }
    m_drawn = m_text;
  } else {
    // At rest the two copies are laid out from the start on every paint; this is the position the
    // first shift works from.
    m_scroll[0].left = m_textRect.left;
    m_scroll[0].right = m_textRect.left + size.width;
    m_scroll[1].left = m_scroll[0].right + kMarqueeGap;
    m_scroll[1].right = m_scroll[1].left + size.width;
    // The filter highlight takes precedence over shortening, so a long filtered text is cut by the
    // clip and not by an ellipsis.
    if (m_filter[0]) {
      DrawHighlightedText(painter, m_textRect);
      m_drawn = m_text;
    } else if (m_flags & UIROW_UNSHORTENED) {
      painter->DrawTextAligned(&m_textRect, m_text, m_pen, 1);
      m_drawn = m_text;
    } else {
      // The room reaches to the row's right edge, not the text rectangle's. With the row ending at
      // 240, the text starting at 20 and a layout width of 30, a trailing icon leaves 220 - 50 =
      // 170.
      int32_t room = m_rect.right - m_textRect.left;
      if (m_flags & (UIROW_TRAILING_ICON | UIROW_DECORATION_ROOM)) {
        room -= ui_LayoutRectAt(135, 0, 0).Width() + 20;
      }
      DrawShortened(painter, m_textRect, room);
    }
  }
  if (canvas) canvas->ResetClipRect();
}

// The font is rebuilt only when its scaled height or style changes. There is one slot for the
// painter's previous font, so calls must not nest: a second UseFont before RestoreFont would
// overwrite it.
uiFont* uiListRow::UseFont(uiPainter* painter, int32_t height, int32_t style) {
  const int32_t scaled = ui_ScaledFontHeight(height);
  if (!m_rowFont.Object() || m_rowFont.Height() != scaled || m_rowFont.Style() != style) {
    m_rowFont.Set(scaled, style);
  }
  m_savedFont = painter->Font();
  if (m_rowFont.Object()) painter->SetFont(&m_rowFont);
  return &m_rowFont;
}

void uiListRow::RestoreFont(uiPainter* painter) {
  painter->SetFont(m_savedFont);
  m_savedFont = nullptr;
}

// ------------------------------------------------------------ uiCheckRow

uiCheckRow::uiCheckRow(const char* text, int label, int32_t kind, int disabled, int ticked, int indented, int wide)
    : uiListRow(text, 0) {
  // A nonzero kind ignores `label`. A label row keeps its image ids at 0, which makes DrawIcon
  // skip both box and mark.
  if (kind != 0) {
    m_boxImage = 235;
    m_selectedBoxImage = 236;
    m_markImage = 234;
  } else if (!label) {
    m_boxImage = 243;
    m_selectedBoxImage = 244;
    m_markImage = 245;
  } else {
    m_flags &= ~UILI_SELECTABLE;
  }
  if (disabled) m_flags &= ~UILI_SELECTABLE;
  m_ticked = ticked ? 1 : 0;
  m_indented = indented ? 1 : 0;
  m_wide = wide ? 1 : 0;
  m_height = ui_LayoutRectAt(wide ? 430 : 427, 0, 0).Height();
}

uiCheckRow::~uiCheckRow() = default;

void uiCheckRow::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  m_rect = fwRect(left, top, right, bottom);
  m_textRect = ui_LayoutRectAt(m_wide ? 431 : 428, left, top);
  // The indent moves only the text's left edge; the box stays in place and the text has 29 pixels
  // less.
  if (m_indented) m_textRect.left += 29;
  m_boxRect = ui_LayoutRectAt(m_wide ? 432 : 429, left, top);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_rect);
  ApplyTextColour(painter);
  DrawDecoration(painter);
  DrawIcon(painter);
  DrawText(painter);
  if (canvas) {
    canvas->ResetClipRect();
    canvas->Present();
  }
}

void uiCheckRow::DrawDecoration(uiPainter* painter) {
  // All three images are needed for the selected look; if one id is 0, even a selected row gets
  // the separator.
  if (m_selected && m_selectedBackground[0] && m_selectedBackground[1] && m_selectedBackground[2]) {
    ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, m_selectedBackground));
  } else {
    Separator(painter, 358, m_rect, false);
  }
}

void uiCheckRow::DrawIcon(uiPainter* painter) {
  const uint32_t box = m_selected ? m_selectedBoxImage : m_boxImage;
  if (box) painter->DrawImage(box, m_boxRect.left, m_boxRect.top, 0, 0, 255);
  if (m_ticked && m_markImage) painter->DrawImage(m_markImage, m_boxRect.left, m_boxRect.top, 0, 0, 255);
}

// Does not pass through uiListRow::DrawText, so a check row neither scrolls nor highlights a
// filter: text that is too long ends in an ellipsis. The pen set by ApplyTextColour is replaced
// here.
void uiCheckRow::DrawText(uiPainter* painter) {
  if (!m_text) return;
  UseFont(painter, kRowFont, kRowFontStyle);
  m_pen = !IsSelectable() ? 0xc8c8c8 : m_selected ? 0xffffff : 0x191919;
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_textRect);
  DrawShortened(painter, m_textRect, m_textRect.Width());
  if (canvas) canvas->ResetClipRect();
  RestoreFont(painter);
}

// ------------------------------------------------------------ uiMenuRow

uiMenuRow::uiMenuRow(int32_t commandId, uint32_t icon, uint32_t selectedIcon, uint32_t disabledIcon, uint32_t textId,
                     int separator) {
  // The command id lives in m_rowWord, where CommandId reads it back.
  m_rowWord = uint32_t(commandId);
  SetIcons(icon, selectedIcon, disabledIcon);
  IResourceManager* resources = uiAppContext::ResourceManager();
  uiListItem::SetText(resources ? resources->GetString(textId) : "");
  m_flags |= UILI_SELECTABLE;
  m_tileFlag = separator ? 1 : 0;
  m_height = ui_LayoutRectAt(57, 0, 0).Height();
}

uiMenuRow::~uiMenuRow() = default;

void uiMenuRow::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  m_rect = fwRect(left, top, right, bottom);
  m_iconRect = ui_LayoutRectAt(59, left, top);
  if (!m_icon) m_iconRect.right = m_iconRect.left;
  m_textRect = ui_LayoutRectAt(60, left, top);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_rect);
  ApplyTextColour(painter);
  DrawDecoration(painter);
  DrawIcon(painter);
  DrawText(painter);
  // Cleared on every paint so that DrawnBadge reports 0 when no badge is drawn. The badge comes
  // last and lies over icon and text.
  m_drawnBadge = 0;
  if (ui_MainFramePointerMode()) DrawBadge(painter);
  if (canvas) {
    canvas->ResetClipRect();
    canvas->Present();
  }
}

void uiMenuRow::DrawDecoration(uiPainter* painter) {
  painter->FillRect(&m_rect, 0xf5efe5);
  // With this flag an unselected row shows the plain fill alone, without its separator.
  if (!m_selected && (m_flags & UIROW_PLAIN_UNSELECTED)) return;
  if (m_tileFlag) Separator(painter, 358, m_rect, true);
  static const uint32_t kSelected[3] = {362, 363, 364};
  if (m_selected) ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, kSelected));
}

void uiMenuRow::DrawText(uiPainter* painter) {
  // The font must be in place before the base method runs, because that measures the text to
  // decide whether it fits.
  UseFont(painter, kRowFont, kRowFontStyle);
  if (!IsSelectable()) m_pen = 0x808080;
  uiListRow::DrawText(painter);
  RestoreFont(painter);
}

void uiMenuRow::DrawBadge(uiPainter* painter) {
  if (m_rowIndex < 0) return;
  // Index 4 gives image 587, or 577 when selected. Indices should stay within 0 to 9: a selected
  // 10 would give 583, the first unselected image.
  m_drawnBadge = uint32_t((m_selected ? 573 : 583) + m_rowIndex);
  painter->DrawImage(m_drawnBadge, m_rect.left + 4, m_rect.top + 3, 0, 0, 255);
}

// ------------------------------------------------------------ uiIconTextRow

uiIconTextRow::uiIconTextRow(int32_t commandId, uint32_t textId, int separator) {
  m_rowWord = uint32_t(commandId);
  IResourceManager* resources = uiAppContext::ResourceManager();
  uiListItem::SetText(resources ? resources->GetString(textId) : "");
  m_separator = separator ? 1 : 0;
  m_flags |= UILI_SELECTABLE;
  m_userWord = 0;
  m_height = ui_LayoutRectAt(427, 0, 0).Height();
}

uiIconTextRow::~uiIconTextRow() = default;

// Unlike the other rows, this one sets no clip for the whole row and does not call Present. It
// also leaves m_iconRect alone, so an icon is drawn wherever SetIconRect last put it.
void uiIconTextRow::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom, int) {
  if (!painter) return;
  m_rect = fwRect(left, top, right, bottom);
  m_textRect = ui_LayoutRectAt(123, left, top);
  ApplyTextColour(painter);
  DrawBackground(painter);
  DrawIcon(painter);
  DrawText(painter);
  m_drawnShortcut = 0;
  if (ui_MainFrame::InputByte()) DrawShortcutNumber(painter);
}

void uiIconTextRow::DrawBackground(uiPainter* painter) {
  painter->FillRect(&m_rect, 0xf5efe5);
  if (!m_selected && (m_flags & UIROW_PLAIN_UNSELECTED)) return;
  if (m_separator) Separator(painter, 358, m_rect, true);
  static const uint32_t kSelected[3] = {362, 363, 364};
  if (m_selected) ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, kSelected));
}

void uiIconTextRow::DrawText(uiPainter* painter) {
  UseFont(painter, kRowFont, kRowFontStyle);
  const uint32_t pen = m_pen;
  if (!IsSelectable()) m_pen = 0xc8c8c8;
  uiListRow::DrawText(painter);
  // The disabled grey is for this text only; afterwards Pen() again gives the colour
  // ApplyTextColour chose.
  m_pen = pen;
  RestoreFont(painter);
}

void uiIconTextRow::DrawShortcutNumber(uiPainter* painter) {
  if (m_rowIndex < 0) return;
  m_drawnShortcut = uint32_t((m_selected ? 573 : 583) + m_rowIndex);
  painter->DrawImage(m_drawnShortcut, m_rect.left + 4, m_rect.top + 3, 0, 0, 255);
}
