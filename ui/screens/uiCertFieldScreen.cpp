// The labelled-field certificate screen base (see uiCertFieldScreen.h).
#include "ui/screens/uiCertFieldScreen.h"

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Lays out and draws rows of a label, a value and a three-part separator inside a scrolling
// dialog. The constructor copies the label ids, CreateScreen makes the dialog and reads the row
// rectangles, and derived classes put their texts into m_values. OnPaint shifts the stored
// rectangles by the panel's scroll position and keeps the text it drew in m_drawn. A layout change
// reads the rectangles again, which also resizes the scrolled content.
constexpr uint32_t kSeparator[3] = {359, 360, 361};

}  // namespace

// A count above kMaxRows is cut to it, so 10 becomes 8. The array must hold at least that many
// ids, and is not needed after construction.
uiCertFieldScreen::uiCertFieldScreen(int rows, const uint32_t* labelIds) : m_rows(rows > kMaxRows ? kMaxRows : rows) {
  for (int r = 0; r < m_rows; ++r) m_labelIds[r] = labelIds[r];
}

uiCertFieldScreen::~uiCertFieldScreen() = default;

const char* uiCertFieldScreen::Label(int row) const {
  return row >= 0 && row < m_rows ? uiAppContext::Text(m_labelIds[row], "") : "";
}

const char* uiCertFieldScreen::Value(int row) const {
  return row >= 0 && row < m_rows ? m_values[row].GetString() : "";
}

// Empty until the first paint, and for rows without a value.
const char* uiCertFieldScreen::DrawnValue(int row) const {
  return row >= 0 && row < m_rows ? m_drawn[row].GetString() : "";
}

int uiCertFieldScreen::CreateScreen(uiWindow* parent, const fwRect* rect, uint32_t titleId, const char* fallback) {
  if (!parent) return 0;
  const int32_t titleHeight = ui_LayoutRect(kLayoutHeader).Height();
  if (!uiDialog::Create(parent, rect, titleHeight, uiAppContext::Text(titleId, fallback), 0, 1)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  // Listening to the panel is what lets a derived OnEvent see the panel's key events.
  if (m_panel) m_panel->AddListener(this);
  // Needs the dialog to exist, since it sizes the panel's content from the client rectangle.
  ReadRects();
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  return 1;
}

void uiCertFieldScreen::ReadRects() {
  for (int r = 0; r < m_rows; ++r) {
    // Labels and values alternate: row 0 uses layout ids 344 and 345, row 2 uses 348 and 349.
    m_labelRects[r] = ui_LayoutRect(kLayoutFirstLabel + 2 * uint32_t(r));
    m_valueRects[r] = ui_LayoutRect(kLayoutFirstLabel + 2 * uint32_t(r) + 1);
  }
  // The content ends a pixel below the last value (816 in the reference
  // layouts).
  const int32_t end = m_rows > 0 ? SeparatorLine(m_rows - 1) + 1 : 0;
  // Rectangles are in window coordinates, so the client top is subtracted: an end of 916 with the
  // top at 100 gives 816. The height never goes below 0.
  if (m_panel) m_panel->SetContentSize(m_clientRect.Width(), end > m_clientRect.top ? end - m_clientRect.top : 0);
}

// A row's separator lies right under its value (102 pixels a row in the
// reference layouts): the rows' rectangles grow with the screen, and the
// separators and the content's height follow them rather than a fixed
// pitch, so that no line runs through a value.
int32_t uiCertFieldScreen::SeparatorLine(int row) const { return m_valueRects[row].bottom; }

void uiCertFieldScreen::OnActivate() { ui_ShowCloseOnlyBar(this); }

void uiCertFieldScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // The window is resized before ReadRects, which uses the client rectangle.
  ui_SetWindowRect(this, &rect);
  ReadRects();
  uiDialog::OnLayoutChanged(value);
}

fwResult uiCertFieldScreen::OnPaint(const fwRect* update) {
  // The base paints first, so the rows land on top of it.
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  int32_t scrollX = 0, scrollY = 0;
  if (m_panel) m_panel->GetScrollPosition(&scrollX, &scrollY);
  ICanvas* canvas = painter.Canvas();
  // Nothing of the rows reaches into the header.
  fwRect client = m_clientRect;
  if (canvas) canvas->SetClipRect(&client);
  const fwSize l = uiAppContext::ImageSize(kSeparator[0]);
  const fwSize m = uiAppContext::ImageSize(kSeparator[1]);
  const fwSize r = uiAppContext::ImageSize(kSeparator[2]);
  for (int row = 0; row < m_rows; ++row) {
    const int32_t line = SeparatorLine(row) - scrollY;
    painter.DrawImage(kSeparator[0], m_clientRect.left, line, 0, 0, 255);
    // The middle part fills what the two ends leave: a client 480 wide with ends of 10 gets 460.
    painter.DrawImageStretched(kSeparator[1], m_clientRect.left + l.width, line,
                               m_clientRect.Width() - l.width - r.width, m.height, 255);
    painter.DrawImage(kSeparator[2], m_clientRect.right - r.width, line, 0, 0, 255);
  }
  // The painter's alignment is saved here and put back after the rows.
  const int32_t h = painter.HorizontalAlignment(), v = painter.VerticalAlignment();
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  for (int row = 0; row < m_rows; ++row) {
    fwRect label = m_labelRects[row];
    label.OffsetRect(0, -scrollY);
    painter.DrawTextAligned(&label, Label(row), kLabelColour, 1);
    // Cleared before the empty check, so DrawnValue does not return text of an earlier paint.
    m_drawn[row].Empty();
    if (m_values[row].IsEmpty()) continue;
    m_drawn[row] = m_values[row];
    fwRect valueRect = m_valueRects[row];
    valueRect.OffsetRect(0, -scrollY);
    // Shortening works on the copy in m_drawn; m_values keeps the full text, so a wider rectangle
    // can show more of it later.
    if (m_shortenValues) ui_EllipsizeText(&m_drawn[row], &painter, valueRect.Width());
    painter.DrawTextAligned(&valueRect, m_drawn[row].GetString(), kValueColour, 1);
  }
  painter.SetAlignment(h, v);
  if (canvas) canvas->ResetClipRect();
  return UI_HANDLED_SUCCESS;
}
