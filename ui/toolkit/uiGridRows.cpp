// The grid's tiles (see uiGridRows.h).
#include "ui/toolkit/uiGridRows.h"

#include "framework/fwCoreTables.h"
#include "graphics/images/gxImage.h"
#include "ui/toolkit/uiShared.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Draws the tiles of a grid and tells which part of a tile lies under a point. A draw runs in a
// fixed order: layout, text preparation, frame, icon, title; the bookmark tile overrides single
// steps and falls back on the base versions for the shared work. Hit tests use the rectangles
// stored by the latest layout, so they answer for the place where the tile was last drawn.
// Selection, drop highlight, pressed parts and the dimmed flag are plain fields that the drawing
// steps read to pick colours and images.
constexpr uint32_t kDisabledText = 0xb4b4b4;
constexpr uint32_t kDimmedFrame = 0x66ffc878;
constexpr uint32_t kDimmedAlpha = 153;
constexpr uint32_t kTitlePressedText = 0xf0e1c8;
constexpr uint32_t kTitlePressedFill = 0x664228;
constexpr uint32_t kDragImageText = 0x46c8c8c8;
constexpr int32_t kFrameBar = 6;
constexpr int32_t kLineSpacing = 2;

}  // namespace

// ------------------------------------------------------------ uiThumbnailRow

uiThumbnailRow::uiThumbnailRow() = default;

uiThumbnailRow::~uiThumbnailRow() {
  if (IBase* thumbnail = m_thumbnail) {
    // The field is cleared before the release, so code that reaches this tile during the release
    // finds no thumbnail.
    m_thumbnail = nullptr;
    ui_PageStorage_ReleaseObject(thumbnail);
  }
}

// Takes over the caller's reference and gives back the one held before. Setting the image already
// held returns early, because releasing it would drop the reference the tile still relies on.
void uiThumbnailRow::SetThumbnail(IBase* thumbnail) {
  if (thumbnail == m_thumbnail) return;
  if (IBase* old = m_thumbnail) {
    m_thumbnail = nullptr;
    ui_PageStorage_ReleaseObject(old);
  }
  m_thumbnail = thumbnail;
}

void uiThumbnailRow::Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int dimmed) {
  if (!painter) return;
  // Layout has to come first: the clip below uses m_drawRect, and wrapping the title needs the
  // width of m_textRect.
  Layout(left, top, right, bottom);
  PrepareText(painter);
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_drawRect);
  m_dimmed = dimmed ? 1 : 0;
  // The qualified call runs this class's frame for a bookmark tile too, while the icon and title
  // steps go to the overrides.
  uiThumbnailRow::DrawFrame(painter);
  DrawIcon(painter);
  DrawText(painter);
  if (canvas) {
    canvas->ResetClipRect();
    canvas->Present();
  }
}

void uiThumbnailRow::SetText(const char* text) {
  uiListItem::SetText(text);
  // Wrapping needs a painter and the text width, so it waits for the next draw; until then
  // LineCount and Line still report the old title.
  m_linesValid = 0;
}

int uiThumbnailRow::HitTest(int32_t x, int32_t y) {
  return m_iconRect.PtInRect(fwPoint(x, y)) ? UIROW_PART_BODY : UIROW_PART_NONE;
}

void uiThumbnailRow::DrawDragImage(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Draw(painter, left, top, right, bottom, 1);
}

void uiThumbnailRow::Layout(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_drawRect = fwRect(left, top, right, bottom);
  // The parts are placed from the left and top edges alone; right and bottom affect only
  // m_drawRect.
  m_iconRect = ui_LayoutRectAt(126, left, top);
  m_imageRect = ui_LayoutRectAt(127, left, top);
  m_thumbRect = ui_LayoutRectAt(128, left, top);
  m_textRect = ui_LayoutRectAt(129, left, top);
}

void uiThumbnailRow::PrepareText(uiPainter* painter) {
  if (!IsSelectable()) m_textColour = kDisabledText;
  m_pen = m_selected ? m_selectedTextColour : m_textColour;
  // The wrapped lines are kept between draws. A new title discards them, but a change of the text
  // rectangle's width does not.
  if (!m_linesValid) WrapText(painter);
}

void uiThumbnailRow::ClearLines() {
  for (fwString& line : m_lines) line.Empty();
  m_lineCount = 0;
  m_linesValid = 0;
}

void uiThumbnailRow::WrapText(uiPainter* painter) {
  ClearLines();
  if (m_text) m_lineCount = ui_WrapTitle(m_text, painter, m_textRect.Width(), 2, m_lines);
  // Set even when there is no text, so an untitled tile counts as wrapped with zero lines and is
  // not wrapped again at each draw.
  m_linesValid = 1;
}

void uiThumbnailRow::DrawText(uiPainter* painter) {
  ICanvas* canvas = painter->Canvas();
  if (canvas) canvas->SetClipRect(&m_textRect);
  painter->SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  int32_t y = m_textRect.top;
  for (int32_t i = 0; i < m_lineCount && i < 2; ++i) {
    fwSize size;
    painter->MeasureText(m_lines[i].GetString(), &size);
    // Centres each line by hand: with left 10, width 100 and a 60-pixel line, x is 10 + 20 = 30. A
    // line wider than the rectangle gets a negative offset and starts left of it, where the clip
    // cuts it.
    const int32_t x = m_textRect.left + (m_textRect.Width() - size.width) / 2;
    const fwRect line(x, y, m_textRect.right, y + size.height);
    painter->DrawTextAligned(&line, m_lines[i].GetString(), m_pen, 1);
    y += size.height + kLineSpacing;
  }
  if (canvas) canvas->ResetClipRect();
}

void uiThumbnailRow::DrawBackground(uiPainter* painter) {
  painter->FillRect(&m_drawRect, m_selected ? m_selectionColour : m_separatorColour);
}

void uiThumbnailRow::DrawFrame(uiPainter* painter) {
  uint32_t brush = m_selected ? m_selectionColour : m_separatorColour;
  if (m_dimmed) brush = kDimmedFrame;
  const fwRect& r = m_iconRect;
  // A tile set to have no frame still gets the bars while selected, as they mark the selection.
  // They lie outside the icon rectangle: one from 10 to 110 across is framed from 4 to 116.
  if (m_noFrame == 0 || m_selected) {
    const fwRect bars[4] = {
        {r.left - kFrameBar, r.top - kFrameBar, r.right + kFrameBar, r.top},
        {r.left - kFrameBar, r.bottom, r.right + kFrameBar, r.bottom + kFrameBar},
        {r.left - kFrameBar, r.top - kFrameBar, r.left, r.bottom + kFrameBar},
        {r.right, r.top - kFrameBar, r.right + kFrameBar, r.bottom + kFrameBar},
    };
    for (const fwRect& bar : bars) painter->FillRect(&bar, brush);
  }
  // A thumbnail takes the place of the frame image, except on a homepage bookmark, which gets
  // both.
  if (m_noFrame == 0 && (!m_thumbnail || ui_IsHomepageBookmark(int32_t(m_userWord)))) {
    painter->DrawImageStretched(m_selected ? m_frameSelected : m_frameNormal, r.left, r.top, r.Width(),
                                r.Height(), m_dimmed ? kDimmedAlpha : 255);
  }
}

void uiThumbnailRow::DrawIcon(uiPainter* painter) {
  if (m_thumbnail) {
    const fwPoint at = m_thumbRect.TopLeft();
    const fwSize size = m_thumbRect.Size();
    // A dimmed tile (the drag image) shows its thumbnail see-through for
    // this call only: the picture is shared with the page storage.
    auto* image = static_cast<IImage*>(m_thumbnail);
    if (m_dimmed) image->SetOpacity(kDimmedAlpha);
    painter->StretchBitmap(m_thumbnail, &at, &size);
    if (m_dimmed) image->SetOpacity(255);
    painter->DrawRect(&m_thumbRect, 0, 1);
    return;
  }
  const uint32_t id = m_selected ? m_icon[1] : m_icon[0];
  painter->DrawImageStretched(id, m_imageRect.left, m_imageRect.top + ui_LayoutMetric(42), m_imageRect.Width(),
                              m_imageRect.Height(), m_dimmed ? kDimmedAlpha : 255);
}

// ------------------------------------------------------------ uiBookmarkRow

uiBookmarkRow::uiBookmarkRow() { m_cornerButton = 0; }

uiBookmarkRow::~uiBookmarkRow() = default;

void uiBookmarkRow::SetSelected(int flag) {
  m_selected = uint8_t(flag);
  // Deselecting also drops pressed parts, so a title or corner button is not left drawn as
  // pressed.
  if (!flag) ClearPressed();
}

// The first match wins, so title, corner button and check box take precedence over the body where
// they overlap it. A part that is switched off is skipped, and its point may still count as body.
int uiBookmarkRow::HitTest(int32_t x, int32_t y) {
  const fwPoint p(x, y);
  if (m_titleTappable && m_textRect.PtInRect(p)) return UIROW_PART_TITLE;
  if (m_cornerButton && m_hitRect.PtInRect(p)) return UIROW_PART_CORNER;
  if ((m_checkA || m_checkB) && m_checkRect.PtInRect(p)) return UIROW_PART_CHECK;
  if (m_iconRect.PtInRect(p)) return UIROW_PART_BODY;
  return UIROW_PART_NONE;
}

void uiBookmarkRow::DrawDragImage(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // PrepareText and the frame choice read this flag, so it is set for exactly this one draw.
  m_dragImage = 1;
  uiThumbnailRow::Draw(painter, left, top, right, bottom, 1);
  m_dragImage = 0;
}

void uiBookmarkRow::Layout(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  uiThumbnailRow::Layout(left, top, right, bottom);
  m_hitRect = ui_LayoutRectAt(130, left, top);
  m_checkRect = ui_LayoutRectAt(131, left, top);
  m_badgeRect = ui_LayoutRectAt(132, left, top);
  m_badge2Rect = ui_LayoutRectAt(133, left, top);
}

void uiBookmarkRow::PrepareText(uiPainter* painter) {
  if (!IsSelectable()) m_textColour = kDisabledText;
  // A pressed title outranks selection and drop highlight. The drag image's paler text applies
  // only to a selected or highlighted tile; otherwise the normal colour stays.
  if (IsPartPressed(UIROW_PART_TITLE)) m_pen = kTitlePressedText;
  else if (!m_selected && !m_dropHighlight) m_pen = m_textColour;
  else m_pen = m_dragImage ? kDragImageText : m_selectedTextColour;
  if (!m_linesValid) WrapText(painter);
}

void uiBookmarkRow::DrawText(uiPainter* painter) {
  if (IsPartPressed(UIROW_PART_TITLE)) {
    fwRect fill = m_textRect;
    // A single line gets a fill as wide as its text and one line height shorter than the
    // rectangle: for a rectangle 10 to 110 by 50 to 90 and a 60 by 16 line, the fill is 30 to 90
    // by 50 to 74. Other line counts fill the whole rectangle.
    if (m_lineCount == 1) {
      fwSize size;
      painter->MeasureText(m_lines[0].GetString(), &size);
      fill.left = m_textRect.left + (m_textRect.Width() - size.width) / 2;
      fill.right = fill.left + size.width;
      fill.bottom -= size.height;
    }
    painter->FillRect(&fill, kTitlePressedFill);
  }
  uiThumbnailRow::DrawText(painter);
}

void uiBookmarkRow::DrawBackground(uiPainter* painter) {
  const bool selected = m_selected || m_dropHighlight;
  painter->FillRect(&m_drawRect, selected ? m_selectionColour : m_separatorColour);
}

void uiBookmarkRow::DrawFrame(uiPainter* painter) {
  uint32_t id = m_frameNormal;
  if (m_dragImage) id = m_frameDrag;
  else if (m_selected || m_dropHighlight) id = m_frameSelected;
  painter->DrawImageStretched(id, m_iconRect.left, m_iconRect.top, m_iconRect.Width(), m_iconRect.Height(),
                              m_dimmed ? kDimmedAlpha : 255);
}

void uiBookmarkRow::DrawIcon(uiPainter* painter) {
  const uint8_t selected = m_selected;
  // The base class picks the icon by m_selected, so a drop target poses as selected for that call.
  // The real value is back before the check boxes are drawn, which therefore ignore the highlight.
  if (m_dropHighlight) m_selected = 1;
  uiThumbnailRow::DrawIcon(painter);
  m_selected = selected;
  const uint32_t alpha = m_dimmed ? kDimmedAlpha : 255;
  if (m_cornerButton && !ui_MainFrame::InputByte()) {
    painter->DrawImageStretched(IsPartPressed(UIROW_PART_CORNER) ? 594 : 593, m_hitRect.left, m_hitRect.top,
                                m_hitRect.Width(), m_hitRect.Height(), alpha);
  }
  // Both check box kinds share one rectangle and one checked state, and the mark goes on after its
  // box so that it stays visible. Boxes and badges are drawn at full opacity even on a dimmed
  // tile.
  if (m_checkA) {
    painter->DrawImage(m_selected ? 236 : 235, m_checkRect.left, m_checkRect.top, 0, 0, 255);
    if (m_checked) painter->DrawImage(234, m_checkRect.left, m_checkRect.top, 0, 0, 255);
  }
  if (m_checkB) {
    painter->DrawImage(m_selected ? 244 : 243, m_checkRect.left, m_checkRect.top, 0, 0, 255);
    if (m_checked) painter->DrawImage(245, m_checkRect.left, m_checkRect.top, 0, 0, 255);
  }
  if (m_linked) painter->DrawImage(620, m_badgeRect.left, m_badgeRect.top, 0, 0, 255);
  if (m_secondBadge) painter->DrawImage(205, m_badge2Rect.left, m_badge2Rect.top, 0, 0, 255);
}
