// The system interface: the one table through which every component reaches
// memory, the event loop and host window, time, numeric and text functions,
// byte order, debug output, the test agent and the profiler. Virtual
// functions in slot order, each slot's number beside it; the ReservedN slots
// answer a fixed result.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "framework/fwResult.h"
#include "framework/fwTypes.h"

// Pointers and references are all this table needs of these types, so forward declarations do;
// code that reads their members must include their own headers.
struct fwRect;
struct mwMemoryStatus;
class mwTextStore;
// A low-memory handler, called as handler(context, event code).
typedef void (*mwMemoryHandler)(void* context, int code);
// Has the shape that C's qsort and bsearch expect, so a comparison written for those fits here
// unchanged.
typedef int (*mwCompareFn)(const void* a, const void* b);
typedef fwResult (*mwExitCallback)(uintptr_t a, uintptr_t b);
typedef void (*mwUnloadRoutine)(void* component);

// The order of declaration is the contract: a function inserted, removed or moved shifts the slots
// after it, and separately built callers would then call the wrong function. Names are also kept
// distinct, because some compilers group overloads in the table, which would upset the numbering.
class ISystem {
 public:
  // 0-27: host, event loop and memory administration.
  virtual fwResult StartApplication(const char* name, const char* instanceText, uintptr_t parameter,
                                    fwHostCallbacks* callbacks) = 0;  // 0
  // The second argument stays in the signature, so callers still have to pass it to put the two
  // exit words in their places.
  virtual fwResult StopApplication(const char* name, uintptr_t unused, uintptr_t exitArg1,
                                   uintptr_t exitArg2) = 0;  // 1
  // The callback carries no context pointer, unlike a memory handler, so it must find its state by
  // itself.
  virtual fwResult SetExitCallback(mwExitCallback callback) = 0;  // 2
  virtual fwResult PostEvent(fwHostMessage* message) = 0;  // 3
  virtual fwResult SetHostWindow(HWND window, int32_t width, int32_t height) = 0;  // 4
  // The value is a full machine word, wide enough for a pointer; the fwResult reports separately
  // whether the query worked.
  virtual fwResult GetSystemValue(uint32_t id, uintptr_t* out) = 0;  // 5
  virtual fwResult Reserved6(uintptr_t word) = 0;  // 6
  virtual fwResult UpdateScreen() = 0;  // 7
  virtual fwResult RedrawRect(const fwRect* rect) = 0;  // 8
  virtual fwResult GetHostWindow(HWND* out) = 0;  // 9
  virtual fwResult SetSavedRect(const fwRect* rect) = 0;  // 10
  virtual fwResult GetSavedRect(fwRect* out) = 0;  // 11
  // The active event manager (the shell), with a reference for the caller.
  virtual fwResult GetShell(void** out) = 0;  // 12
  virtual fwResult SetOption(uint32_t id, uintptr_t value) = 0;  // 13
  virtual fwResult NotifyHost(fwEvent* event) = 0;  // 14
  virtual fwResult SetInputRect(const fwRect* rect) = 0;  // 15
  virtual fwResult GetInputRect(fwRect* out) = 0;  // 16
  virtual fwResult IsPointerEventPending(fwEvent* event) = 0;  // 17
  // The manager's shared text store, with a reference for the caller.
  virtual fwResult GetTextStore(mwTextStore** out) = 0;  // 18
  virtual fwResult GetMemoryStatus(mwMemoryStatus* status) = 0;  // 19
  virtual fwResult AddMemoryHandler(mwMemoryHandler handler, void* context) = 0;  // 20
  // Takes both values given to AddMemoryHandler, so whoever registers a handler must keep the
  // context as well as the function.
  virtual fwResult RemoveMemoryHandler(mwMemoryHandler handler, void* context) = 0;  // 21
  virtual fwResult SuppressMemoryEvents(uint8_t flag) = 0;  // 22
  // Answers with a plain int, not an fwResult, so fw_Succeeded is the wrong test for it.
  virtual int HasAllocationFailed() = 0;  // 23
  virtual void GetMemoryEventState(int* out) = 0;  // 24
  virtual fwResult Reserved25() = 0;  // 25
  virtual uintptr_t GetStackBase() = 0;  // 26
  virtual void SetStackBase(uintptr_t address) = 0;  // 27

  // 28-53: memory.
  virtual void* AllocNear(size_t size, int poolId) = 0;  // 28
  virtual void* Alloc(size_t size) = 0;  // 29
  virtual void Free(void* block) = 0;  // 30
  virtual void* ReallocNear(void* block, size_t size, int poolId) = 0;  // 31
  // The block may move: continue with the returned pointer, not the old one.
  virtual void* Realloc(void* block, size_t size) = 0;  // 32
  virtual void* TryAllocNear(size_t size, int poolId) = 0;  // 33
  virtual void* TryAlloc(size_t size) = 0;  // 34
  // Second entries of ReallocNear (31) and Realloc (32), doing the same.
  virtual void* ReallocNearAlias(void* block, size_t size, int poolId) = 0;  // 35
  virtual void* ReallocAlias(void* block, size_t size) = 0;  // 36
  // The block calls (37, 38) take no size, so a caller cannot choose one; FreeBlock (39) is their
  // counterpart, not Free.
  virtual void* AllocBlockNear(int poolId) = 0;  // 37
  virtual void* AllocBlock() = 0;  // 38
  virtual void FreeBlock(void* block) = 0;  // 39
  virtual void* AllocAligned(size_t n) = 0;  // 40
  // Unlike Free, this wants the n of the allocation again, so the owner of the block has to
  // remember it.
  virtual void FreeAligned(void* block, size_t n) = 0;  // 41
  virtual size_t GetBlockSize(void* block) = 0;  // 42
  virtual int CheckPointer(void* block) = 0;  // 43
  // Slots 44-53 repeat the signatures of 28-32, 37-39, 42 and 43 in that order. The Try, alias and
  // aligned calls have no such twin.
  virtual void* CoreAllocNear(size_t size, int poolId) = 0;  // 44
  virtual void* CoreAlloc(size_t size) = 0;  // 45
  virtual void CoreFree(void* block) = 0;  // 46
  virtual void* CoreReallocNear(void* block, size_t size, int poolId) = 0;  // 47
  virtual void* CoreRealloc(void* block, size_t size) = 0;  // 48
  virtual void* CoreAllocBlockNear(int poolId) = 0;  // 49
  virtual void* CoreAllocBlock() = 0;  // 50
  virtual void CoreFreeBlock(void* block) = 0;  // 51
  virtual size_t CoreGetBlockSize(void* block) = 0;  // 52
  virtual int CoreCheckPointer(void* block) = 0;  // 53

  // 54-100: conversions, mathematics, characters, time, text, byte order, debug.
  virtual int32_t AtoI(const char* text) = 0;  // 54
  // A float holds 24 significant bits, so the text "16777217" cannot come back exactly and
  // 16777216 is the nearest even neighbour; StrToD keeps such values.
  virtual float AtoF(const char* text) = 0;  // 55
  virtual int32_t AtoFixed(const char* text) = 0;  // 56
  virtual double StrToD(const char* text, char** end) = 0;  // 57
  virtual int Rand() = 0;  // 58
  virtual void SRand(uint32_t seed) = 0;  // 59
  // -2147483648 has no positive counterpart in 32 bits, so callers must keep it out.
  virtual int32_t Abs(int32_t value) = 0;  // 60
  virtual double Ceil(double x) = 0;  // 61
  virtual double Floor(double x) = 0;  // 62
  virtual double Sqrt(double x) = 0;  // 63
  virtual double Pow(double x, double y) = 0;  // 64
  virtual double Sin(double x) = 0;  // 65
  virtual double Cos(double x) = 0;  // 66
  virtual double Tan(double x) = 0;  // 67
  // The comparison receives the addresses of two elements, not the elements: in an array of
  // pointers it gets pointers to pointers.
  virtual void Sort(void* base, size_t count, size_t size, mwCompareFn compare) = 0;  // 68
  // In C's fmod the result takes the sign of x: -7 and 3 give -1, not 2.
  virtual double FMod(double x, double y) = 0;  // 69
  virtual double FAbs(double x) = 0;  // 70
  virtual double ACos(double x) = 0;  // 71
  virtual double ASin(double x) = 0;  // 72
  virtual double ATan(double x) = 0;  // 73
  virtual double ATan2(double x, double y) = 0;  // 74
  virtual double Exp(double x) = 0;  // 75
  virtual double Log(double x) = 0;  // 76
  // The C character tests accept only unsigned char values and EOF, so convert a plain char to
  // unsigned char before passing it to these slots; a byte such as 0xE9 may otherwise arrive
  // negative.
  virtual int IsSpace(int c) = 0;  // 77
  virtual int IsXDigit(int c) = 0;  // 78
  virtual int ToLower(int c) = 0;  // 79
  virtual int IsAlpha(int c) = 0;  // 80
  virtual int IsHexDigit(int c) = 0;  // 81
  virtual int IsGraph(int c) = 0;  // 82
  // A binary search needs the array already sorted in the order that this comparison defines.
  virtual void* BSearch(const void* key, const void* base, size_t count, size_t size,
                        mwCompareFn compare) = 0;  // 83
  // An unsigned 32-bit count of seconds spans about 136 years (4294967296 / 31536000) before it
  // wraps.
  virtual fwResult MakeTime(const fwDateTime* record, uint32_t* seconds) = 0;  // 84
  virtual fwResult LocalTime(uint32_t seconds, fwDateTime* record) = 0;  // 85
  virtual fwResult GmTime(uint32_t seconds, fwDateTime* record) = 0;  // 86
  virtual fwResult GetTime(uint32_t* out) = 0;  // 87
  // The counter wraps at 32 bits, so measure intervals by unsigned subtraction: from 0xFFFFFFF0 to
  // 0x10 gives 0x20, while comparing the two directly gives the wrong order.
  virtual fwResult GetTickCount(uint32_t* out) = 0;  // 88
  // A date as text into the buffer by the port's text hook: the length of
  // the buffer's text, or 0 when the port gives none.
  virtual int32_t StrFTime(char* buffer, uintptr_t size, uintptr_t format, uintptr_t date) = 0;  // 89
  // No size is passed, so the buffer must fit the longest result: 12 bytes in radix 10 for
  // -2147483648 with its zero, 33 in radix 2 for 32 digits and the zero.
  virtual char* IToA(int32_t value, char* buffer, int radix) = 0;  // 90
  // The caller must bound the output, as no buffer size is passed. The va_list is used up by the
  // call; a second pass over the arguments needs a va_copy made beforehand.
  virtual int32_t VSPrintF(char* buffer, const char* format, va_list args) = 0;  // 91
  virtual fwResult InetAddr(const char* text, uint32_t* out) = 0;  // 92
  virtual fwResult InetNtoA(uint32_t address, char* out, uintptr_t word) = 0;  // 93
  // The converted value comes through the pointer, and the return value is only the status. On a
  // little-endian host 0x1234 becomes 0x3412.
  virtual fwResult NToHS(uint16_t value, uint16_t* out) = 0;  // 94
  virtual fwResult HToNS(uint16_t value, uint16_t* out) = 0;  // 95
  virtual fwResult HToNL(uint32_t value, uint32_t* out) = 0;  // 96
  virtual fwResult NToHL(uint32_t value, uint32_t* out) = 0;  // 97
  virtual fwResult DebugPrint(const char* text) = 0;  // 98
  virtual fwResult GetErrorName(fwResult code, char* buffer) = 0;  // 99
  virtual fwResult Reserved100() = 0;  // 100

  // 101-118: test agent, debug formatting, unload, display and profiler.
  virtual fwResult TestRunCommand(uint32_t command, uintptr_t a, uintptr_t b) = 0;  // 101
  virtual fwResult TestHandleEvent(uint32_t command, uintptr_t a, uintptr_t b) = 0;  // 102
  virtual fwResult TestSetMuted(uintptr_t value) = 0;  // 103
  virtual fwResult TestMarkStart() = 0;  // 104
  virtual fwResult TestRecordTime(uint32_t phase, uint32_t value, uint32_t startTick) = 0;  // 105
  virtual fwResult TestReserved() = 0;  // 106
  virtual fwResult TestWithdraw(uint32_t command, uintptr_t word) = 0;  // 107
  virtual fwResult Reserved108(uintptr_t word) = 0;  // 108
  // Takes a va_list, so a wrapper with "..." must call va_start before and va_end after.
  virtual fwResult DebugPrintF(const char* format, va_list args) = 0;  // 109
  virtual fwResult GetUnloadRoutine(mwUnloadRoutine* out) = 0;  // 110
  virtual fwResult Reserved111() = 0;  // 111
  virtual fwResult GetDisplayInfo(uint32_t kind, uintptr_t* out) = 0;  // 112
  virtual fwResult ResizeScreen(int32_t width, int32_t height) = 0;  // 113
  virtual fwResult ProfileMark(const char* text) = 0;  // 114
  virtual fwResult ProfilePrintF(const char* format, va_list args) = 0;  // 115
  virtual fwResult ProfileNavigation(const char* text, uintptr_t identifier, uintptr_t value) = 0;  // 116
  virtual fwResult ProfileFlush() = 0;  // 117
  // Stays last because some compilers give a virtual destructor two table entries; here that moves
  // no numbered slot.
  virtual ~ISystem() = default;  // 118
};
