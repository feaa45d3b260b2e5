// Inside the text edit control: the timings, timer class and keys its units
// use and the helpers they share (uiEdit.cpp its life, cells and text,
// uiEditKeys.cpp the caret, timers and keys, uiEditPointer.cpp the pointer,
// uiEditPaint.cpp its height and painting). UI thread.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiEdit.h"

namespace ui_edit {

constexpr uint32_t kCaretBlinkMs = 500;
constexpr uint32_t kDragScrollMs = 100;
constexpr uint8_t kTimerClass = 0;
constexpr int32_t kCaretRoom = 3;  // cells at or after the caret move right by this
constexpr uint32_t kKeyAt = 2070;  // the '@' key

// The units of the first character of a text: a surrogate pair is one
// character. 0 for an empty text.
int32_t FirstCharUnits(const char16_t* text);

// A cell's character as UTF-8 (at most 4 bytes and a zero byte).
void CellUtf8(const uiEditCell& cell, char out[8]);

}  // namespace ui_edit
