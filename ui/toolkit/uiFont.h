// The font holder: the one middleware font object (class 4109) of a toolkit
// window, painter or screen, asked for by pixel height and style. A plain
// record owned by whoever made it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IFont;

class uiFont {
 public:
  uiFont() = default;
  ~uiFont() { Release(); }
  uiFont(const uiFont&) = delete;
  uiFont& operator=(const uiFont&) = delete;

  // Drops the font object held, makes a new one by class id and selects
  // {0, height, 0, style (1-9, else 0), 0, 0, 0, 0} into it with the value 1.
  // The font object's answer; FW_FAIL when no font object could be made
  // (the holder then holds none).
  fwResult Set(int32_t height, int32_t style);
  // Releases the font object and clears the pointer.
  void Release();
  // The font's height from its metrics (first signed 16-bit value); -1 when
  // the font object reports failure or there is none.
  int32_t GetHeight() const;

  // The font object (no reference added), null when none is held.
  IFont* Object() const { return m_font; }
  int32_t Height() const { return m_height; }
  int32_t Style() const { return m_style; }

 private:
  IFont* m_font = nullptr;  // one reference
  int32_t m_height = 0;     // requested pixel height
  int32_t m_style = 0;      // requested style, stored unchanged
};
