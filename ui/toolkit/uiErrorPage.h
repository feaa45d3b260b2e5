// The HTML pages shown in place of a page that failed to load, and the
// progress words of a load still under way. Two page styles: the first (a
// 1000x405 picture with the message over its blue panel) for every UI
// language but Spanish, the second (a small table with a title, an icon of
// the page store and the message) for Spanish. Plain functions without
// state; each call overwrites the buffer. UI thread (or any one thread).
#pragma once

#include <cstddef>
#include <cstdint>

// Room of the resource manager's page buffer: the builders write at most
// this many bytes, the end byte included.
constexpr size_t UI_ERROR_PAGE_SIZE = 25600;
// The second style is formatted in a work area of this size first.
constexpr size_t UI_COMPACT_PAGE_WORK_SIZE = 2048;

// Page states: 2-5 are progress words ("Conn..", "Send..", "Recv..",
// "Wait..") and leave the buffer alone; 6 builds a page; any other state
// answers "". errorKind picks the message; detail is an HTTP status for kind
// 4, a zero-ended message text (or 0) for a kind without a message of its
// own, else unused. The detail text comes from outside: it is HTML-escaped
// and cut, at a whole character, to the room the page leaves for it. A
// status without a text of its own shows "HTTP " and its number, so a
// failed load never gets a blank page. `buffer` holds UI_ERROR_PAGE_SIZE
// bytes. The answer is the buffer or a constant text, never null.
const char* ui_BuildErrorPage(int32_t state, int32_t errorKind, uintptr_t detail, char* buffer);
const char* ui_BuildCompactErrorPage(int32_t state, int32_t errorKind, uintptr_t detail, char* buffer);

// The status text of an HTTP status code for the first and the second style
// ("HTTP 404 Page not found"); null for a code without one (every code but
// 400-417 and 500-505).
const char* ui_HttpStatusText(int32_t code);
const char* ui_CompactHttpStatusText(int32_t code);

// The first style's background picture: a 1000x405 PNG as base64 text
// (generated from ui/res/errorpage.png by tools/imgpack/imgpack.py).
extern const char ui_kErrorPagePicture[];
extern const uint32_t ui_kErrorPagePictureLength;
