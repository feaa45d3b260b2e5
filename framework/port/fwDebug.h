// The platform's debug printf: quiet unless CORVANE_DEBUG is set in the
// environment, then to standard error. Tests can capture the lines.
#pragma once

#include <cstdarg>

void fw_PlatformPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fw_PlatformVPrintf(const char* format, va_list args);

// Test hook: every formatted line also goes to this sink while it is set.
typedef void (*fwDebugSink)(const char* line, void* context);
void fw_SetDebugSink(fwDebugSink sink, void* context);
