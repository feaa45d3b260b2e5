// Threads, waits and synchronisation objects.
//
// Suspension: POSIX cannot stop another thread at an arbitrary point, so a
// thread is only ever held at a safe point of its own:
//   - a thread created with CREATE_SUSPENDED waits before its start routine
//     until ResumeThread brings its suspend count to 0;
//   - a thread suspends itself with SuspendThread(GetCurrentThread()) or its
//     own handle, and waits there until another thread resumes it;
//   - SuspendThread on another thread adds to the count only while that thread
//     is already held (counted, as on Windows); on a running thread it fails
//     with (DWORD)-1 and ERROR_NOT_SUPPORTED instead of stopping it at an
//     unknown point.
// A ResumeThread that reaches a running thread is remembered as one permit:
// the thread's next self-suspension consumes it and goes on at once, so a
// resume that overtakes the suspend it answers is not lost. Permits do not
// pile up (a second early resume finds the permit already there), so stray
// resumes cost at most one skipped suspension, like Windows' lost resume.
// Both calls answer the previous suspend count, 0 for a running thread.
#pragma once

#include "platform/win32/win32_base.h"
#include "platform/win32/win32_handle.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define STILL_ACTIVE 259u
#define MAXIMUM_SUSPEND_COUNT 127

// Thread priorities, numbered as on Windows CE (0 is the most urgent).
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#ifndef ERROR_SIGNAL_REFUSED
#define ERROR_SIGNAL_REFUSED 156L
#endif

// A recursive lock, like the Win32 one. The storage holds the native mutex;
// callers only pass its address.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);
HANDLE GetCurrentThread(void);
DWORD GetCurrentThreadId(void);
// Priorities are recorded and answered back; they do not change scheduling.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// Events and mutexes live in this process; a name lets a second create in the
// same process open the same object (ERROR_ALREADY_EXISTS is then set).
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start (the system's boot), 32 bits, wrapping
// after about 49.7 days: compare tick counts by unsigned difference.
DWORD GetTickCount(void);

LONG InterlockedIncrement(LONG volatile* addend);
LONG InterlockedDecrement(LONG volatile* addend);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);
LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value);

}  // extern "C"
