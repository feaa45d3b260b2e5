// The platform calls that the XML reader's file and code-page paths make,
// as the feed harness has them: no files and no code pages. The harness
// parses UTF-16 text in memory only, so none of these is reached.
#include <cstdio>

#include "framework/port/fwDebug.h"
#include "platform/win32/win32.h"

extern "C" int MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int) { return 0; }
extern "C" int WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, BOOL*) { return 0; }
FILE* _wfopen(const char16_t*, const char16_t*) { return nullptr; }
void fw_PlatformPrintf(const char*, ...) {}
