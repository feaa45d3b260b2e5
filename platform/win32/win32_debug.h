// Debug output. Every call is silent unless the environment variable
// CORVANE_DEBUG is set to a non-empty value other than "0"; then the text goes
// to standard error, one write per call so that lines of several threads do
// not interleave.
#pragma once

#include <cstdarg>

#include "platform/win32/win32_base.h"

extern "C" {

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
// printf-style debug line; the text is written as formatted (no newline added).
void Corvane_DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Corvane_DebugVPrintf(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
// Whether debug output is on (read from the environment at each call).
BOOL Corvane_DebugEnabled(void);

}  // extern "C"
