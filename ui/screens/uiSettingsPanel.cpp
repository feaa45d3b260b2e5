// The settings screen's client panel (see uiSettingsPanel.h).
#include "ui/screens/uiSettingsPanel.h"

#include "middleware/windows/mwCanvas.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiPainter.h"

namespace {

constexpr const char* kLabelFallbacks[uiSettingsPanel::kLabels] = {"Homepage", "Search Engine", "Font size",
                                                                        "Web Contents"};

// Rectangles that merely share an edge do not touch: a right edge of 10 against a left edge of 10
// fails the strict comparison.
bool Touches(const fwRect& a, const fwRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

uiSettingsPanel::~uiSettingsPanel() = default;

// Works on its own copy. An update from 40 to 50 that meets a label from 45 to 70 becomes 40 to
// 70.
fwRect uiSettingsPanel::GrowToLabels(fwRect update, const fwRect (&labels)[kLabels]) {
  for (const fwRect& label : labels) {
    if (!label.IsRectEmpty() && Touches(label, update)) update.UnionWith(label);
  }
  return update;
}

fwResult uiSettingsPanel::OnPaint(const fwRect* given) {
  // The painter draws in the panel's content: the scroll position is
  // applied by the canvas.
  uiPainter painter(this);
  fwRect update;
  if (given) {
    update = *given;
  } else {
    int32_t x = 0, y = 0;
    GetScrollPosition(&x, &y);
    GetClientRect(&update);
    // Moves the client area into content coordinates: a height of 300 scrolled down by 120 covers
    // 120 to 420.
    update.OffsetRect(x, y);
  }
  fwRect labels[kLabels];
  if (m_labels) {
    for (int i = 0; i < kLabels; ++i) labels[i] = m_labels[i];
  }
  const fwRect paint = GrowToLabels(update, labels);
  ICanvas* canvas = painter.Canvas();
  // The clip is the grown rectangle, because the fill below erases that whole area and the labels
  // inside it must be redrawn completely.
  if (canvas) canvas->SetClipRect(&paint);
  painter.FillRect(&paint, kBackground);
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  for (int i = 0; i < kLabels && m_labels; ++i) {
    if (labels[i].IsRectEmpty()) continue;
    painter.DrawTextAligned(&labels[i], uiAppContext::Text(kLabelTexts[i], kLabelFallbacks[i]), kLabelColour, 1);
  }
  // Later drawing on this canvas must not stay limited to this update.
  if (canvas) canvas->ResetClipRect();
  return UI_HANDLED_SUCCESS;
}
