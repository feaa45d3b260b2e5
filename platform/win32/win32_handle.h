// Kernel handles as callers see them: CloseHandle, the security attributes
// that creating calls take, and the pseudo-handle of the calling thread. The
// table behind the handles is the layer's own (win32_handle_table.h).
#pragma once

#include "platform/win32/win32_base.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// The pseudo-handle that GetCurrentThread answers; every thread function
// accepts it for the calling thread. CloseHandle on it does nothing.
#define CORVANE_CURRENT_THREAD_HANDLE ((HANDLE)(intptr_t)-2)

#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

extern "C" {
BOOL CloseHandle(HANDLE handle);
}
