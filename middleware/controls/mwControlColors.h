// The colour record of a control: a control keeps its own copy on the engine
// heap once one is set, and draws with the theme's colour group until then.
// Shared by the controls whose record starts with an array `colors` of theme
// words. UI thread only, as the controls themselves.
#pragma once

#include <cstdint>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwTabledControl.h"
#include "middleware/windows/mwControl.h"
#include "middleware/windows/mwTheme.h"

// Copies `colors` into the control's own record, allocating it on first use.
template <typename Colors>
fwResult mw_StoreControlColors(Colors** own, const Colors* colors) {
  if (!colors) return MW_E_INVALID_PARAMETER;
  if (!*own) {
    *own = static_cast<Colors*>(fw_Alloc(sizeof(Colors)));
    if (!*own) return MW_FAIL;
  }
  **own = *colors;
  return MW_OK;
}

// The colours in use: the own record, else the theme's words of `group`
// (the theme's words are 32 bits wide: they carry colours, never images).
template <typename Colors, int Words>
Colors mw_ControlColorsInUse(const Colors* own, uint32_t group) {
  if (own) return *own;
  Colors colors = {};
  if (mwTheme* theme = mwTheme::GetInstance()) {
    for (int i = 0; i < Words; ++i) colors.colors[i] = theme->Color(group, uint32_t(i));
  }
  return colors;
}

// What a control with a colour record and a highlight shares with the
// others of its sort (the push button, the check box, the radio button):
// `Table` is the control's primary table, which has SetNotifyCallback,
// SetHighlight and SetColors; the colours come from theme colour group
// `Group` until the owner sets a record of its own. Pointer moves are
// taken, wheel turns go to the parent and losing the focus repaints.
template <typename Table, typename Colors, int Words, uint32_t Group>
class mwColoredControl : public mwTabledControl<Table> {
 public:
  explicit mwColoredControl(int32_t kind) : mwTabledControl<Table>(kind) {}
  ~mwColoredControl() override {
    fw_Free(m_colors);
    m_colors = nullptr;
  }

  // --- the slots of the primary table every such control answers alike
  fwResult SetNotifyCallback(mwControlNotifyHandler handler) override {
    mwControl::SetNotifyHandler(handler);
    return MW_OK;
  }
  fwResult SetHighlight(uint8_t flag) override {
    m_highlighted = flag;
    Redraw();
    return MW_OK;
  }
  fwResult SetColors(const Colors* colors) override { return mw_StoreControlColors(&m_colors, colors); }

  // --- window handlers replaced
  fwResult OnMouseMove(int32_t, int32_t) override { return MW_OK; }
  fwResult OnMouseWheel(mwWheelInput input) override { return this->WheelToParent(input); }
  fwResult OnKillFocus() override {
    Redraw();
    return MW_OK;
  }

  bool Highlighted() const { return m_highlighted != 0; }
  // The colours in use: the own record or the theme's colour group.
  Colors ColorsInUse() const { return mw_ControlColorsInUse<Colors, Words>(m_colors, Group); }

 protected:
  // Invalidates the whole control and paints it at once.
  void Redraw() {
    this->InvalidateRect(nullptr, 0);
    this->Update();
  }

  Colors* m_colors = nullptr;  // engine heap
  uint8_t m_highlighted = 0;
};

// A coloured control that is on or off (the check box, the radio button):
// a changed state is painted at once.
template <typename Table, typename Colors, int Words, uint32_t Group, uint32_t Off>
class mwOnOffControl : public mwColoredControl<Table, Colors, Words, Group> {
 public:
  explicit mwOnOffControl(int32_t kind) : mwColoredControl<Table, Colors, Words, Group>(kind) {}

  fwResult SetState(uint32_t state) override {
    if (state == m_state) return MW_OK;
    m_state = state;
    this->Redraw();
    return MW_OK;
  }
  fwResult GetState(uint32_t* out) override {
    if (!out) return MW_E_INVALID_PARAMETER;
    *out = m_state;
    return MW_OK;
  }

  uint32_t State() const { return m_state; }

 protected:
  uint32_t m_state = Off;
};
