// The radio button (form-control kind 3, class 4127): an octagonal mark
// that is on or off and belongs to a numbered group. Turning one on turns
// off every other radio button of its group under the same parent window.
// It draws itself with lines and fills. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "middleware/controls/mwControlColors.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"

// Answered by radio buttons only: how the grouping finds its partners.
constexpr uint32_t IID_RADIO_BUTTON = 4102;
// Notification of a selected radio button.
constexpr uint32_t MW_RBN_SELECTED = 0x4400;
// States.
constexpr uint32_t MW_RADIO_ON = 1;
constexpr uint32_t MW_RADIO_OFF = 2;

// The colour record (theme colour group 6 has this layout).
constexpr int MW_RADIO_BUTTON_COLOR_WORDS = 19;
struct mwRadioButtonColors {
  // 0 background; 1 dot; 4 ring; 5 ring's inner shade; 6 fill while
  // highlighted; 7 dot, 10 ring, 11 inner shade while highlighted; 18 the
  // disc inside the ring.
  mwColor colors[MW_RADIO_BUTTON_COLOR_WORDS];
};

// The primary table, after the six slots of IBase.
class IRadioButton : public fwObject {
 public:
  virtual fwResult Create(uint32_t group, const fwRect* rect, IBase* parent, uintptr_t userData) = 0;  // 6
  virtual fwResult SetValue(uint32_t value) = 0;                                                      // 7
  virtual fwResult GetValue(uint32_t* out) = 0;                                                       // 8
  virtual fwResult SetState(uint32_t state) = 0;                                                      // 9
  virtual fwResult GetState(uint32_t* out) = 0;                                                       // 10
  virtual fwResult ClearState() = 0;                                                                  // 11
  virtual fwResult SetNotifyCallback(mwControlNotifyHandler handler) = 0;                             // 12
  virtual fwResult GetPreferredSize(fwSize* out) = 0;                                                 // 13
  virtual fwResult SetHighlight(uint8_t flag) = 0;                                                    // 14
  virtual fwResult SetColors(const mwRadioButtonColors* colors) = 0;                                  // 15
  virtual fwResult Select() = 0;                                                                      // 16
};

class mwRadioButton final : public mwOnOffControl<IRadioButton, mwRadioButtonColors, MW_RADIO_BUTTON_COLOR_WORDS,
                                                  MW_THEME_RADIO_BUTTON, MW_RADIO_OFF> {
 public:
  mwRadioButton();

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- IRadioButton
  using mwWindow::Create;
  fwResult Create(uint32_t group, const fwRect* rect, IBase* parent, uintptr_t userData) override;
  fwResult SetValue(uint32_t value) override;
  fwResult GetValue(uint32_t* out) override;
  fwResult ClearState() override;
  fwResult GetPreferredSize(fwSize* out) override;
  fwResult Select() override;

  // --- window handlers replaced
  fwResult OnKeyDown(mwKeyInput input) override;
  fwResult OnSetFocus() override;
  fwResult OnMouseDown(mwPointerInput input) override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  uint32_t Group() const { return m_group; }
  // The side of the figure: the larger of the font size less 2 (1 when
  // that is negative) and half the window's height.
  int32_t Side() const;

 private:
  uint32_t m_value = 0;
  uint32_t m_group = 0;
};

mwRadioButton* mw_RadioButtonOf(IBase* object);
