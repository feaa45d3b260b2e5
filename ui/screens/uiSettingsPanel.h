// The client panel of the settings screen: a plain panel that paints the
// screen's four section labels ("Homepage", "Search Engine", "Font size",
// "Web Contents") between the controls. A label that the update touches is
// repainted whole. The label rectangles are the owner's, in the panel's
// content. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiPanel.h"

class uiSettingsPanel : public uiPanel {
 public:
  static constexpr int kLabels = 4;
  static constexpr uint32_t kLabelTexts[kLabels] = {574, 575, 576, 580};
  static constexpr uint32_t kLabelColour = 0x191919;
  static constexpr uint32_t kBackground = 0xffffff;

  uiSettingsPanel() = default;
  ~uiSettingsPanel() override;
  // `parameter` may point at the update rectangle in content coordinates;
  // 0 repaints the whole visible content.
  fwResult OnPaint(const fwRect* update) override;  // 13

  // The label rectangles (content coordinates), read at every paint.
  void SetLabels(const fwRect* labels) { m_labels = labels; }
  // The update rectangle grown so that every label it touches is whole.
  static fwRect GrowToLabels(fwRect update, const fwRect (&labels)[kLabels]);

 private:
  const fwRect* m_labels = nullptr;  // the owner's array of kLabels
};

// The name the label painting goes by.
using uiSettingsScreenPanel = uiSettingsPanel;
