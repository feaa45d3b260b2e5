// Pieces the saved-login windows share (the master password setup and
// check windows, the saved-login details window): their masked or plain
// text fields, texts read back whole-character cut to a byte limit, the
// labels they paint, the window font, and the on-screen keyboard offered
// again for a field after an error. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"

class uiDialog;
class uiFrame;
class uiHeaderBar;
class uiPainter;
class uiWindow;

// Field colour words: text, background and two spare words.
constexpr uint32_t UI_LOGIN_FIELD_COLOURS[4] = {0x664228, 0xffffe1ff, 0, 0};
constexpr uint32_t UI_LOGIN_HEADER_IMAGE = 91;
constexpr uint32_t UI_LOGIN_SCREEN_LAYOUT = 93;
constexpr uint32_t UI_LOGIN_TITLE_LAYOUT = 94;

// The window's dialog over `rect` with the title band of layout rectangle
// 94, the header image, the window font (`fontBase`, scaled; none for 0)
// and the window listening to its client panel. 1, or 0 when the dialog is
// not made.
int ui_CreateLoginDialog(uiDialog* window, uiWindow* parent, const fwRect* rect, const char* title, int32_t fontBase);
// A layout change: the window takes layout rectangle 93 again and its
// command bar, and each field (null ones skipped) its rectangle.
void ui_PlaceLoginWindow(uiDialog* window, uiHeaderBar* const* fields, const fwRect* rects, int count);
// Whether any of the fields (null ones skipped) is being edited.
bool ui_AnyFieldEditing(uiHeaderBar* const* fields, int count);
// A form field of the window's client panel holding at most `maxChars`
// characters; every character shown as "*" when `masked`. Null when it
// cannot be made.
uiHeaderBar* ui_CreateLoginField(uiFrame* window, const fwRect& rect, int32_t maxChars, bool masked);
// The field's text (UTF-8) cut to at most `maxBytes` bytes between whole
// characters; "" without a field.
fwString ui_LoginFieldText(uiHeaderBar* field, size_t maxBytes);
// A label left aligned and vertically centred in `rect` (client-panel
// positions below the title band), moved by the panel's scroll position.
void ui_PaintLoginLabel(uiFrame* window, uiPainter* painter, fwRect rect, const char* text);
// The font height of the windows for a base height (0 in orientations
// other than the two screens').
int32_t ui_LoginWindowFont(int32_t base);
// In touch style, asks the main frame for the on-screen keyboard for the
// field with `listener` hearing it; nothing in key mode.
void ui_OfferKeyboard(uiWindow* listener, uiWindow* field);
