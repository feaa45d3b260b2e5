/*
 * Sends debug text to standard error when the environment switch is on. Each output path checks
 * the switch before doing any work, turns its input into one block of bytes, and passes that to a
 * shared loop that writes until all of it is out.
 */
#include "platform/win32/win32_debug.h"
#include "platform/win32/win32_strings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"

namespace {

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0) {
      // A signal that interrupts the write is retried; any other error drops the rest of the text,
      // since there is nowhere to report it.
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

extern "C" BOOL Corvane_DebugEnabled(void) {
  const char* value = std::getenv("CORVANE_DEBUG");
  return value && *value && std::strcmp(value, "0") != 0 ? TRUE : FALSE;
}

extern "C" void OutputDebugStringA(LPCSTR text) {
  if (!text || !Corvane_DebugEnabled()) return;
  WriteAll(text, std::strlen(text));
}

extern "C" void OutputDebugStringW(LPCWSTR text) {
  if (!text || !Corvane_DebugEnabled()) return;
  std::string narrow;
  corvane::win32::Utf16ToUtf8(std::u16string_view(text), narrow);
  WriteAll(narrow.data(), narrow.size());
}

extern "C" void Corvane_DebugVPrintf(const char* format, va_list arguments) {
  if (!format || !Corvane_DebugEnabled()) return;
  char small[512];
  va_list copy;
  // Formatting uses up an argument list, so the first attempt works on a copy and the original
  // stays fresh for the second.
  va_copy(copy, arguments);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  // 511 characters still fit with the terminator; from 512 on, the text is formatted again into a
  // buffer of the exact size.
  if (static_cast<size_t>(length) < sizeof small) {
    WriteAll(small, static_cast<size_t>(length));
    return;
  }
  std::vector<char> large(static_cast<size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, arguments);
  WriteAll(large.data(), static_cast<size_t>(length));
}

extern "C" void Corvane_DebugPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Corvane_DebugVPrintf(format, arguments);
  va_end(arguments);
}
