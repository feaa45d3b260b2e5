// The native text edit: while a text input of a page is being edited, a
// child window of the platform's "EDIT" class lies over the engine's drawing
// at the input's rectangle. This port keeps its text, style, selection,
// length limit, input format and font, filters what the input format
// forbids, and reports Enter, Escape, F1 and F2 back to the engine as host
// messages. Everything runs on the UI thread.
//
// 8-bit texts of these calls are UTF-8.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/fwTypes.h"

// Room of the expanded input format (63 characters and a zero) and of the
// copy of the last text set (511 UTF-16 units and a zero; 1024 bytes).
constexpr int FW_EDIT_MASK_SIZE = 64;
constexpr int FW_EDIT_TEXT_COPY_UNITS = 512;

struct fwNativeEdit {
  uint32_t focused;   // 1 while the edit has the focus (low byte cleared on loss)
  HFONT font;
  HWND window;
  HWND companion;     // shown and destroyed with the edit when set; 0 here
  char formatMask[FW_EDIT_MASK_SIZE];
  char starFormat;    // the format character after "*", 0 when none
  int32_t starPosition;  // mask position from which the star format applies; -1 none
  uint32_t caretPosition;
  uint32_t lengthLimit;
  char16_t textCopy[FW_EDIT_TEXT_COPY_UNITS];
};

// Style bits of fw_EditSetPassword and fw_EditGetStyle.
constexpr uint32_t FW_EDIT_SINGLE_LINE = 1;
constexpr uint32_t FW_EDIT_MULTI_LINE = 2;
constexpr uint32_t FW_EDIT_PASSWORD = 4;
constexpr uint32_t FW_EDIT_READ_ONLY = 8;
constexpr uint32_t FW_EDIT_CENTER = 32;
constexpr uint32_t FW_EDIT_RIGHT = 64;

// The edit window's style at creation: WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL.
constexpr uint32_t FW_EDIT_WINDOW_STYLE = 0x50000080u;
// WM_COMMAND wParam posted to the parent for Enter typed as a character and
// pressed as a key (the latter is the engine's edit kill-focus notification).
constexpr uintptr_t FW_EDIT_ENTER_CHAR = 0x2000000u;
constexpr uintptr_t FW_EDIT_ENTER_KEY = 512u;

struct fwEditColors {
  uint32_t text;
  uint32_t background;
};

// FW_PORT_FAIL, *out null and no current edit when the EDIT window cannot be
// made (the record is freed again).
fwResult fw_EditCreate(const fwRect* rect, uintptr_t ignored1, uintptr_t ignored2, HWND parent, fwNativeEdit** out,
                       uint8_t flag1, uint8_t flag2);
fwResult fw_EditDestroy(uintptr_t ignored, fwNativeEdit* edit);
fwResult fw_EditSetPassword(fwNativeEdit* edit, uint32_t styleBits);
fwResult fw_EditGetStyle(fwNativeEdit* edit, uint32_t* styleBits);
fwResult fw_EditSetColors(fwNativeEdit* edit, const fwEditColors* colors);
fwResult fw_EditClear(fwNativeEdit* edit);
fwResult fw_EditSetSelection(fwNativeEdit* edit, uint32_t position);
fwResult fw_EditGetSelection(fwNativeEdit* edit, uint32_t* start);
fwResult fw_EditSetText(fwNativeEdit* edit, const char* text);
fwResult fw_EditSetMaxLength(fwNativeEdit* edit, uint32_t limit);
fwResult fw_EditGetMaxLength(fwNativeEdit* edit, uint32_t* limit);
// A new engine-heap block (fw_Free it) with the window text in UTF-8.
fwResult fw_EditGetText(fwNativeEdit* edit, char** text);
fwResult fw_EditGetTextLength(fwNativeEdit* edit, uint32_t* length);
fwResult fw_EditSetFormatMask(fwNativeEdit* edit, const char* format);
// Character counts to pixels: width = width * charWidth + 5, height = height * lineHeight + 5.
fwResult fw_EditCalcSize(uintptr_t ignored1, uintptr_t ignored2, uintptr_t charWidth, uintptr_t lineHeight,
                         fwSize* size);
fwResult fw_EditShow(fwNativeEdit* edit);
fwResult fw_EditSetFocus(fwNativeEdit* edit);
fwResult fw_EditKillFocus(fwNativeEdit* edit);
fwResult fw_EditSetFont(fwNativeEdit* edit, int32_t height);

// Process-wide state: the last edit created, its window, the parent (host)
// window given at creation, and whether an edit window exists.
fwNativeEdit* fw_EditCurrent();
HWND fw_EditCurrentWindow();
HWND fw_EditParentWindow();
bool fw_EditIsActive();

// The face the edit's font asks for, and the installed face it is mapped to
// on this platform (the first of a few known fonts found on the machine; the
// device face itself when none is).
extern const char16_t FW_EDIT_DEVICE_FACE[];
const char16_t* fw_EditFontFace();

// Messages for the engine go through ISystem PostEvent. A test or a host
// without the middleware may take them instead (null restores the default).
typedef fwResult (*fwEditPostFunction)(fwHostMessage* message);
void fw_EditSetPostFunction(fwEditPostFunction function);
