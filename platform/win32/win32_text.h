// Text conversion between 8-bit code pages and UTF-16.
//
// The ANSI (CP_ACP) and OEM (CP_OEMCP) code pages are UTF-8 here, like
// CP_UTF8. The rules are those of the Win32 calls:
//   - an input length of -1 means zero-terminated input, and the answer then
//     counts the terminator;
//   - an output size of 0 asks for the size needed (nothing is written);
//   - an output that is too small receives the whole characters that fit and
//     the call answers 0 with ERROR_INSUFFICIENT_BUFFER; a character (a UTF-8
//     sequence or a surrogate pair) is never split;
//   - malformed input (bad or overlong UTF-8, encoded surrogates, values above
//     U+10FFFF, unpaired UTF-16 surrogates) becomes U+FFFD, one per maximal
//     malformed part, or fails with ERROR_NO_UNICODE_TRANSLATION when
//     MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS is given.
#pragma once

#include "platform/win32/win32_base.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u

#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

extern "C" {

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                        int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar);
// Length of a zero-terminated UTF-16 text in units; 0 for a null pointer.
int lstrlenW(LPCWSTR text);

}  // extern "C"
