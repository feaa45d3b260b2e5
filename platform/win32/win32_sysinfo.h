// The device's identity as Windows CE tells it to a program: the maker's
// text of the device model (SystemParametersInfoW with SPI_GETOEMINFO) and
// the system's version (GetVersionExW). On Linux the model is the firmware's
// product name (/sys/class/dmi/id/product_name), else the machine's kind
// that uname reports, and the version is the kernel release's first three
// numbers. Any thread; nothing is kept between calls.
#pragma once

#include "platform/win32/win32_base.h"

constexpr UINT SPI_GETPLATFORMTYPE = 257;
constexpr UINT SPI_GETOEMINFO = 258;
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;

extern "C" {

// SPI_GETOEMINFO and SPI_GETPLATFORMTYPE: the text into `pv`, `param` being
// its size in bytes, zero-ended; FALSE (ERROR_INSUFFICIENT_BUFFER) when it
// does not fit, FALSE (ERROR_INVALID_PARAMETER) for any other action.
BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT winIni);
// FALSE (ERROR_INVALID_PARAMETER) unless dwOSVersionInfoSize is the record's.
BOOL GetVersionExW(LPOSVERSIONINFOW info);

}  // extern "C"
