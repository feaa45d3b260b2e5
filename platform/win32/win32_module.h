// Libraries loaded at run time.
//
// LoadLibraryW("X.dll") (any folder part ignored) loads "libX.so" from the
// library folder, the name compared without regard to ASCII case when no file
// has the exact spelling: the folder named by the
// environment variable CORVANE_LIB_DIR when it is set, else the folder of the
// running executable. A name without ".dll" is tried in the library folder
// and then as given (the system's search for a bare name, the path itself for
// a name with "/"). Libraries are opened with RTLD_NOW | RTLD_LOCAL.
//
// GetModuleFileNameW(NULL) answers the program's device path, so that the
// program folder lies in the device root: "\Program Files\<name>\<name>.exe",
// <name> being the executable's file name; the environment variable
// CORVANE_PROGRAM_PATH, when set, gives that device path instead. For a
// loaded library it answers the library's host path.
#pragma once

#include "platform/win32/win32_base.h"

// The generic function pointer type: callers cast it to the procedure's real
// type. It has no parameters and no result so that the compiler lets such
// casts pass without a warning.
typedef void(WINAPI* FARPROC)(void);

extern "C" {

HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
// Procedures are found by name; ordinals are not offered.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// NULL: the program itself. A name: the library of that name if it is loaded
// (no reference is added), else NULL with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR name);
// Size rules of the Win32 call: the answer is the length without the
// terminator; a buffer that is too small receives the cut, terminated text,
// and the call answers `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

}  // extern "C"
