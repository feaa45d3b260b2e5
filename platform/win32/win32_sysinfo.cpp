/*
 * Answers identity queries by asking Linux afresh at each call, so there is no set-up and no
 * shared state to lock. Text queries choose a string and pass it through one routine that checks
 * the caller's buffer and widens it; the version query parses the kernel release into the caller's
 * record. Failures return 0 with the last error set.
 */
#include "platform/win32/win32_sysinfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The first line of a small system file, without its line end; empty when
// it cannot be read.
std::string FirstLine(const char* path) {
  std::string line;
  if (FILE* f = std::fopen(path, "r")) {
    char buffer[256];
    // Takes at most 255 bytes, so a longer line is cut, and copies up to the first zero byte.
    if (std::fgets(buffer, sizeof buffer, f)) line = buffer;
    std::fclose(f);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string Model() {
  std::string model = FirstLine("/sys/class/dmi/id/product_name");
  if (model.empty()) model = FirstLine("/proc/device-tree/model");
  if (model.empty()) {
    struct utsname u;
    if (uname(&u) == 0) model = u.machine;
  }
  return model;
}

// UTF-8 into a zero-ended UTF-16 buffer of `bytes` bytes; false when it does
// not fit. Model texts are ASCII; other bytes become '?'.
BOOL PutText(const std::string& text, UINT bytes, void* pv) {
  // The size is checked before anything is written, so a short buffer stays untouched. "Linux"
  // needs (5 + 1) * 2 = 12 bytes.
  if (!pv || bytes < (text.size() + 1) * sizeof(WCHAR)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto* out = static_cast<WCHAR*>(pv);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out[i] = c < 0x80 ? WCHAR(c) : WCHAR('?');
  }
  out[text.size()] = 0;
  return 1;
}

}  // namespace

extern "C" BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT) {
  switch (action) {
    case SPI_GETOEMINFO: return PutText(Model(), param, pv);
    case SPI_GETPLATFORMTYPE: return PutText("Linux", param, pv);
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

extern "C" BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  // The caller must fill in the size field before the call.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Parts that cannot be read stay 0, and all three do if uname fails.
  DWORD numbers[3] = {0, 0, 0};
  struct utsname u;
  if (uname(&u) == 0) {
    const char* p = u.release;
    for (DWORD& n : numbers) {
      char* end = nullptr;
      n = DWORD(std::strtoul(p, &end, 10));
      // Parsing goes on only past a '.' or '-': "5.15.0-91" gives 5, 15, 0, while "6.1" stops at
      // its end and leaves the third number 0.
      if (end == p || (*end != '.' && *end != '-')) break;
      p = end + 1;
    }
  }
  info->dwMajorVersion = numbers[0];
  info->dwMinorVersion = numbers[1];
  info->dwBuildNumber = numbers[2];
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  info->szCSDVersion[0] = 0;
  return 1;
}
