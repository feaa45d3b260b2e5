// The platform layer's helpers in standard-library form: whole-string UTF
// conversions, device paths folded into host paths, and command lines split
// into arguments. The C forms they build on are in win32_text.h,
// win32_file.h and win32_process.h; this header is apart so that the common
// window and kernel headers stay free of the standard containers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

namespace corvane::win32 {
// Whole-string conversions with U+FFFD replacement; they answer false when a
// replacement was needed.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);

// Folds a UTF-8 device path (see above). `lastComponent`, when given,
// receives the path's last component as written (empty for the root).
// `mayCreate` says the caller is about to make the file when it is missing
// (a new name is then the likelier case); the answer is the same either way.
bool FoldDevicePath(std::string_view devicePath, std::string& out, std::string* lastComponent = nullptr,
                    bool mayCreate = false);
// Converts a UTF-16 device path to UTF-8; false for a null or malformed one.
bool DevicePathToUtf8(const char16_t* devicePath, std::string& out);

// Splits a parameter text as the Windows command-line rules do: blanks and
// tabs separate; double quotes group (a doubled quote inside quotes is one
// quote); 2n backslashes before a quote are n backslashes, 2n+1 are n and a
// literal quote; other backslashes are literal.
std::vector<std::u16string> SplitCommandLine(const std::u16string& text);
}  // namespace corvane::win32

// A device path as a host path (see Corvane_MapDevicePathBuffer in
// win32_file.h), built in the caller's own string.
namespace corvane::win32 {
template <class Char>
bool MapDevicePathInto(const Char* path, std::string& out,
                       long (*map)(const Char*, char*, size_t)) {
  out.clear();
  char small[512];
  long n = map(path, small, sizeof small);
  if (n < 0) return false;
  if (size_t(n) < sizeof small) {
    out.assign(small, size_t(n));
    return true;
  }
  out.resize(size_t(n) + 1);
  if (map(path, out.data(), out.size()) != n) {
    out.clear();
    return false;
  }
  out.resize(size_t(n));
  return true;
}
}  // namespace corvane::win32

inline bool Corvane_MapDevicePath(const char16_t* devicePath, std::string& out) {
  return corvane::win32::MapDevicePathInto(devicePath, out, Corvane_MapDevicePathBuffer);
}
inline bool Corvane_MapDevicePath(const char* devicePathUtf8, std::string& out) {
  return corvane::win32::MapDevicePathInto(devicePathUtf8, out, Corvane_MapDevicePathBufferA);
}
