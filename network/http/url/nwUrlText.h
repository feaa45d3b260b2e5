// Text helpers of URLs: the clean-up of URL text before it is read
// (nw_NormalizeUrl), percent decoding (nw_UnescapeUrl) and the table of
// charset names (nw_CharsetCode) that the "data:" reader and the response
// header parser use. Plain functions on caller buffers; UI thread.
#pragma once

#include <cstdint>

// Cleans a URL text: "\" becomes "/", TAB, LF and CR are dropped, "&amp;"
// becomes "&", blanks, quotes, "<>^`{}", control bytes and bytes from 127 up
// become "%XX" (kept as they are in "file:" URLs), trailing white space is
// cut. Answers 0 when the text needs no cleaning, else the length of the
// cleaned text. Without a target it only counts; a target must hold the
// count + 1 bytes.
int32_t nw_NormalizeUrl(const char* source, char* target);

// Copies the source into the target, replacing "%" and two hexadecimal
// digits by the byte they give; answers 1. The target holds the source's
// length + 1 bytes. The length of the result is strlen(target) unless the
// text decodes to a zero byte: nw_UnescapeUrlLength gives the true length.
int32_t nw_UnescapeUrl(const char* source, char* target);
// As nw_UnescapeUrl, answering the number of bytes written (without the
// terminating zero).
int32_t nw_UnescapeUrlLength(const char* source, char* target);

// The code of a charset name (case does not matter), 0 for an unknown name.
uint32_t nw_CharsetCode(const char* name);
