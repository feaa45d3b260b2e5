/*
 * Formats debug lines into a fixed buffer and passes them to the installed sink, to standard error
 * when the environment enables it, or to both; with neither, it returns before formatting.
 */
#include "framework/port/fwDebug.h"

#include <cstdio>
#include <cstdlib>

namespace {
fwDebugSink g_sink = nullptr;
void* g_sinkContext = nullptr;

bool DebugEnabled() {
  static const bool enabled = [] {
    const char* v = std::getenv("CORVANE_DEBUG");
    return v && *v && *v != '0';
  }();
  return enabled;
}
}  // namespace

void fw_SetDebugSink(fwDebugSink sink, void* context) {
  g_sink = sink;
  g_sinkContext = context;
}

void fw_PlatformVPrintf(const char* format, va_list args) {
  if (!format || (!g_sink && !DebugEnabled())) return;
  // Longer text is cut to 2047 characters plus the terminator.
  char line[2048];
  std::vsnprintf(line, sizeof line, format, args);
  if (g_sink) g_sink(line, g_sinkContext);
  if (DebugEnabled()) std::fputs(line, stderr);
}

void fw_PlatformPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fw_PlatformVPrintf(format, args);
  va_end(args);
}
