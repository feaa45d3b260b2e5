// Starting programs: CreateProcessW and ShellExecuteExW over posix_spawn.
// The program is a device path under the device root (or a host path); the
// parameter text is split into an argument vector by the Windows command-line
// rules, never handed to a shell. A process handle is waitable and tells the
// exit code once the program ended.
#pragma once

#include "platform/win32/win32_base.h"
#include "platform/win32/win32_handle.h"

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPVOID lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;

#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define STILL_ACTIVE 259u

extern "C" {
// The program is `applicationName` (as on Windows CE, the command line then
// holds only its arguments) or, without one, the first argument of
// `commandLine`. Handles in `info` are closed with CloseHandle; hThread is
// null (the program's threads are its own).
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION info);
// Starts lpFile with lpParameters (verbs other than none and "open" are
// refused). With SEE_MASK_NOCLOSEPROCESS the process handle comes back in
// hProcess; hInstApp is 33 on success, as the shell answers.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
}
