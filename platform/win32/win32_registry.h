// The registry, read-only: one text file under the device root,
// "\Windows\registry.reg", in the regedit form:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\QM730]
//   "UserID"=dword:00000007
//   "Name"="text with \" and \\ escaped"
// Key and value names match without regard to case. Only REG_DWORD and
// REG_SZ values exist. The file is read at every query, so a change by
// another program is seen at once.
#pragma once

#include "platform/win32/win32_base.h"

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(uintptr_t)0x80000003u)

#define REG_SZ 1u
#define REG_DWORD 4u
#define KEY_READ 0x20019u

#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif

extern "C" {
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, BYTE* data, LPDWORD dataSize);
LONG RegCloseKey(HKEY key);
}
