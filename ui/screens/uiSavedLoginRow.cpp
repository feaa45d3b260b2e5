// The saved-login list's row (see uiSavedLoginRow.h).
#include "ui/screens/uiSavedLoginRow.h"

#include "ui/app/base/uiApi.h"
#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {
constexpr uint32_t kTextColour = 0x191919;
constexpr uint32_t kSelectedTextColour = 0xffffff;
constexpr uint32_t kSelection[3] = {246, 247, 254};
constexpr uint32_t kSeparator[3] = {359, 360, 361};
constexpr uint32_t kIconFrame = 393;
constexpr uint32_t kNoIcon = 335;
constexpr uint32_t kDeleteButton[2] = {203, 204};  // plain, pressed
}  // namespace

// A negative index survives the trip through the user word, because it is widened as a signed
// value here and Index() narrows it back the same way. A null url leaves m_url empty and m_favicon
// null, and DrawIcon then paints kNoIcon instead.
uiSavedLoginRow::uiSavedLoginRow(const char* label, const char* url, int32_t index)
    : uiListRow(label, uintptr_t(intptr_t(index))) {
  m_url = url ? url : "";
  m_height = ui_LayoutRect(kRowLayout).Height();
  m_favicon = url ? ui_GetFaviconImage(url) : nullptr;
}

uiSavedLoginRow::~uiSavedLoginRow() {
  if (IBase* favicon = m_favicon) {
    m_favicon = nullptr;
    ui_ReleaseFaviconImage(favicon);
  }
}

// The mode that allows the highlight is also the one that hides the delete button, so a row shows
// one or the other but not both.
bool uiSavedLoginRow::ShowsSelected() const { return m_selected && ui_MainFramePointerMode() != 0; }

// The part rectangles are offsets from the row's top left corner, so they go stale as soon as
// m_rect moves.
void uiSavedLoginRow::LayoutParts() {
  const int32_t x = m_rect.left, y = m_rect.top;
  m_frameRect = ui_LayoutRectAt(kIconFrameLayout, x, y);
  m_faviconRect = ui_LayoutRectAt(kFaviconLayout, x, y);
  m_textRect = ui_LayoutRectAt(kTextLayout, x, y);
  m_buttonRect = ui_LayoutRectAt(kButtonLayout, x, y);
}

void uiSavedLoginRow::PrepareDraw(uiPainter*) { LayoutParts(); }

int uiSavedLoginRow::HitTest(int32_t x, int32_t y) {
  // Laid out again here because the row may have moved since it was last drawn.
  LayoutParts();
  const fwPoint p(x, y);
  // Tested before the body, so a point inside both rectangles counts as the button.
  if (!ui_MainFramePointerMode() && m_buttonRect.PtInRect(p)) return UISL_PART_DELETE;
  return m_rect.PtInRect(p) ? UISL_PART_BODY : UISL_PART_NONE;
}

void uiSavedLoginRow::DrawDecoration(uiPainter* painter) { DrawBackground(painter); }

void uiSavedLoginRow::DrawBackground(uiPainter* painter) {
  if (ShowsSelected()) {
    ui_DrawThreePartImage(painter, ui_ThreePartImage(m_rect, kSelection));
    return;
  }
  ui_DrawBottomSeparator(painter, m_rect, kSeparator);
}

void uiSavedLoginRow::DrawIcon(uiPainter* painter) {
  painter->DrawImageStretched(kIconFrame, m_frameRect.left, m_frameRect.top, m_frameRect.Width(),
                              m_frameRect.Height(), 255);
  if (m_favicon) {
    const fwPoint at = m_faviconRect.TopLeft();
    const fwSize size = m_faviconRect.Size();
    painter->StretchBitmap(m_favicon, &at, &size);
  } else {
    painter->DrawImageStretched(kNoIcon, m_faviconRect.left, m_faviconRect.top, m_faviconRect.Width(),
                                m_faviconRect.Height(), 255);
  }
  // The same condition as in HitTest, so the button is drawn just when it can be hit.
  if (!ui_MainFramePointerMode()) {
    const uint32_t image = kDeleteButton[IsPartPressedByte(UISL_PART_DELETE) ? 1 : 0];
    painter->DrawImage(image, m_buttonRect.left, m_buttonRect.top, 0, 0, 255);
  }
}

void uiSavedLoginRow::DrawText(uiPainter* painter) {
  if (!m_text) return;
  DrawTextRun(painter, ShowsSelected() ? kSelectedTextColour : kTextColour);
}
