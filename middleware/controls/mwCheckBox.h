// The check box (form-control kind 2, class 4126): a square box drawn by the
// engine with a check mark built from line strokes. The OK key or a pointer
// release toggles it and reports 0x4400 to the owner; the list box uses it
// for its check-box column. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "middleware/controls/mwControlColors.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControl.h"

// Notification of a toggled check box.
constexpr uint32_t MW_CBN_TOGGLED = 0x4400;
// States.
constexpr uint32_t MW_CHECK_ON = 1;
constexpr uint32_t MW_CHECK_OFF = 2;

// The colour record (theme colour group 1 has this layout).
constexpr int MW_CHECK_BOX_COLOR_WORDS = 13;
struct mwCheckBoxColors {
  // 0 background; 1, 2 mark strokes; 3 outline; 4 inner shadow; 5 overlay
  // while highlighted; 6, 7 mark strokes, 8 outline, 9 inner light while
  // highlighted; 10 outline and inner lines when disabled; 11 background
  // when disabled; 12 box fill.
  mwColor colors[MW_CHECK_BOX_COLOR_WORDS];
};

// The check mark of a box of side s in a window of W x H: the numbers of
// its strokes (all divisions rounded toward zero).
struct mwCheckMark {
  int32_t b, t, shortArm, longArm, e;
  fwPoint start, vertex, end;
};
mwCheckMark mw_CheckMarkGeometry(int32_t side, int32_t width, int32_t height);

// The primary table, after the six slots of IBase.
class ICheckBox : public fwObject {
 public:
  virtual fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) = 0;  // 6
  virtual fwResult SetStyle(uint32_t style) = 0;                                     // 7
  virtual fwResult GetStyle(uint32_t* out) = 0;                                      // 8
  virtual fwResult SetState(uint32_t state) = 0;                                     // 9
  virtual fwResult GetState(uint32_t* out) = 0;                                      // 10
  virtual fwResult ClearState() = 0;                                                 // 11
  virtual fwResult SetNotifyCallback(mwControlNotifyHandler handler) = 0;            // 12
  virtual fwResult SetHighlight(uint8_t flag) = 0;                                   // 13
  virtual fwResult SetColors(const mwCheckBoxColors* colors) = 0;                    // 14
  virtual fwResult Toggle() = 0;                                                     // 15
  virtual fwResult GetPreferredSize(fwSize* out) = 0;                                // 16
};

// The window part has SetStyle and GetStyle of its own with the same
// signatures: the check box's two slots reach it through other names.
class mwCheckBoxTable : public ICheckBox {
 public:
  fwResult SetStyle(uint32_t style) final { return SetCheckStyle(style); }
  fwResult GetStyle(uint32_t* out) final { return GetCheckStyle(out); }
  virtual fwResult SetCheckStyle(uint32_t style) = 0;
  virtual fwResult GetCheckStyle(uint32_t* out) = 0;
};

class mwCheckBox final
    : public mwOnOffControl<mwCheckBoxTable, mwCheckBoxColors, MW_CHECK_BOX_COLOR_WORDS, MW_THEME_CHECK_BOX, MW_CHECK_OFF> {
 public:
  mwCheckBox();

  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- ICheckBox
  using mwWindow::Create;
  fwResult Create(const fwRect* rect, IBase* parent, uintptr_t userData) override;
  fwResult SetCheckStyle(uint32_t style) override;
  fwResult GetCheckStyle(uint32_t* out) override;
  fwResult ClearState() override;
  fwResult Toggle() override;
  fwResult GetPreferredSize(fwSize* out) override;

  // --- window handlers replaced
  fwResult OnKeyDown(mwKeyInput input) override;
  fwResult OnSetFocus() override;
  fwResult OnMouseDown(mwPointerInput input) override;
  fwResult OnMouseUp(mwPointerInput input) override;
  fwResult OnDrawControl(mwCanvas* canvas, const fwRect* update) override;

  // The preferred side (the larger of the font size less 2 and two thirds
  // of the window's height).
  int32_t Side() const;

 private:
  uint32_t m_checkStyle = 1;
};

mwCheckBox* mw_CheckBoxOf(IBase* object);
