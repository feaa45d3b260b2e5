// The colour record of a control: a control keeps its own copy on the engine
// heap once one is set, and draws with the theme's colour group until then.
// Shared by the controls whose record starts with an array `colors` of theme
// words. UI thread only, as the controls themselves.
#pragma once

#include <cstdint>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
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
