// The certificate lists' row (see uiCertRow.h).
#include "ui/screens/uiCertRow.h"

#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Draws one list row: a background picked by m_selected and a single run of text in a matching
// colour. PrepareDraw places the text rectangle from the row's current position, so it has to run
// before the text is drawn.
constexpr uint32_t kSeparator[3] = {359, 360, 361};
constexpr uint32_t kSelection[3] = {246, 247, 254};

}  // namespace

uiCertRow::uiCertRow(const char* text, uintptr_t value) : uiListRow(text, value) {
  // Laid out at origin 0, 0, the rectangle's bottom edge serves directly as the height.
  m_height = ui_LayoutRectAt(kLayoutRow, 0, 0).bottom;
}

uiCertRow::~uiCertRow() = default;

void uiCertRow::PrepareDraw(uiPainter*) { m_textRect = ui_LayoutRectAt(kLayoutText, m_rect.left, m_rect.top); }

void uiCertRow::DrawDecoration(uiPainter* painter) { DrawBackground(painter); }

void uiCertRow::DrawBackground(uiPainter* painter) {
  if (m_selected) {
    ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, kSelection));
    // A selected row returns here, so it gets no separator.
    return;
  }
  ui_DrawBottomSeparator(painter, m_rect, kSeparator);
}

void uiCertRow::DrawText(uiPainter* painter) {
  if (!m_text) return;
  UseFont(painter, kFontHeight, 0);
  DrawTextRun(painter, m_selected ? kSelectedTextColour : kTextColour);
  // Pairs with UseFont above; the early return for a null text comes before both.
  RestoreFont(painter);
}
