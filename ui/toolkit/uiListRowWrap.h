// Title wrapping shared by every row that shows its text on more than one
// line (the grid's tiles, the feed rows, and the screens' rows after them).
// UTF-8 is walked one whole character at a time with bounds: a lead byte
// tells the length (0xF0-0xF4 are four bytes), a sequence cut short by the
// end of the text or by a byte that is not a continuation byte ends there,
// and nothing past the text's end is ever read. Lines are only cut between
// characters. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"

class uiPainter;

// The byte length (1-4) of the UTF-8 character at text[0], never more than
// `available` (at least 1 when `available` is at least 1; 0 for 0).
size_t ui_Utf8CharLength(const char* text, size_t available);

// Cuts the text into at most `maxLines` lines (1-8) that fit `width` pixels
// in the painter's font, into lines[0 .. result - 1]. A line feed ends a
// line; leading blanks of each line are dropped; when text is left over
// after the last line, that line takes the next character too and is then
// shortened with ".." to the width. The number of lines stored.
int32_t ui_WrapTitle(const char* text, uiPainter* painter, int32_t width, int32_t maxLines, fwString* lines);

// One line of a row's text: the text (null as "") shortened with ".." to
// the rectangle's width into *drawn, drawn left-aligned and vertically
// centred in `colour`, clipped to the rectangle, in the painter's font. The
// painter's alignment is kept.
void ui_DrawRowRun(uiPainter* painter, const fwRect& rect, const char* text, uint32_t colour, fwString* drawn);

// A font height given for the reference screens, in pixels of this screen:
// multiplied by the layout manager's vertical factor when that is not 1
// (truncated); the base height when there is no layout manager.
int32_t ui_ScaledFontHeight(int32_t base);
