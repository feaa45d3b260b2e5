// The system interface: the one table through which every component reaches
// memory, the event loop and host window, time, numeric and text functions,
// byte order, debug output, the test agent and the profiler. Virtual
// functions in slot order.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "framework/fwResult.h"
#include "framework/fwTypes.h"

struct fwRect;
struct mwMemoryStatus;
class mwTextStore;
// A low-memory handler, called as handler(context, event code).
typedef void (*mwMemoryHandler)(void* context, int code);
typedef int (*mwCompareFn)(const void* a, const void* b);
typedef fwResult (*mwExitCallback)(uintptr_t a, uintptr_t b);
typedef void (*mwUnloadRoutine)(void* component);

class ISystem {
 public:
  // 0-27: host, event loop and memory administration.
  virtual fwResult StartApplication(const char* name, const char* instanceText, uintptr_t parameter,
                                    fwHostCallbacks* callbacks) = 0;
  virtual fwResult StopApplication(const char* name, uintptr_t unused, uintptr_t exitArg1,
                                   uintptr_t exitArg2) = 0;
  virtual fwResult SetExitCallback(mwExitCallback callback) = 0;
  virtual fwResult PostEvent(fwHostMessage* message) = 0;
  virtual fwResult SetHostWindow(HWND window, int32_t width, int32_t height) = 0;
  virtual fwResult GetSystemValue(uint32_t id, uintptr_t* out) = 0;
  virtual fwResult Reserved6(uintptr_t word) = 0;
  virtual fwResult UpdateScreen() = 0;
  virtual fwResult RedrawRect(const fwRect* rect) = 0;
  virtual fwResult GetHostWindow(HWND* out) = 0;
  virtual fwResult SetSavedRect(const fwRect* rect) = 0;
  virtual fwResult GetSavedRect(fwRect* out) = 0;
  virtual fwResult GetShellWindow(void** out) = 0;
  virtual fwResult SetOption(uint32_t id, uintptr_t value) = 0;
  virtual fwResult NotifyHost(fwEvent* event) = 0;
  virtual fwResult SetInputRect(const fwRect* rect) = 0;
  virtual fwResult GetInputRect(fwRect* out) = 0;
  virtual fwResult IsPointerEventPending(fwEvent* event) = 0;
  virtual fwResult GetListObject(mwTextStore** out) = 0;
  virtual fwResult GetMemoryStatus(mwMemoryStatus* status) = 0;
  virtual fwResult AddMemoryHandler(mwMemoryHandler handler, void* context) = 0;
  virtual fwResult RemoveMemoryHandler(mwMemoryHandler handler, void* context) = 0;
  virtual fwResult SuppressMemoryEvents(uint8_t flag) = 0;
  virtual int HasAllocationFailed() = 0;
  virtual void GetMemoryEventState(int* out) = 0;
  virtual fwResult Reserved25() = 0;
  virtual uintptr_t GetStackBase() = 0;
  virtual void SetStackBase(uintptr_t address) = 0;

  // 28-53: memory.
  virtual void* AllocNear(size_t size, int poolId) = 0;
  virtual void* Alloc(size_t size) = 0;
  virtual void Free(void* block) = 0;
  virtual void* ReallocNear(void* block, size_t size, int poolId) = 0;
  virtual void* Realloc(void* block, size_t size) = 0;
  virtual void* TryAllocNear(size_t size, int poolId) = 0;
  virtual void* TryAlloc(size_t size) = 0;
  virtual void* ReallocNear2(void* block, size_t size, int poolId) = 0;
  virtual void* Realloc2(void* block, size_t size) = 0;
  virtual void* AllocBlockNear(int poolId) = 0;
  virtual void* AllocBlock() = 0;
  virtual void FreeBlock(void* block) = 0;
  virtual void* AllocAligned(size_t n) = 0;
  virtual void FreeAligned(void* block, size_t n) = 0;
  virtual size_t GetBlockSize(void* block) = 0;
  virtual int CheckPointer(void* block) = 0;
  virtual void* CoreAllocNear(size_t size, int poolId) = 0;
  virtual void* CoreAlloc(size_t size) = 0;
  virtual void CoreFree(void* block) = 0;
  virtual void* CoreReallocNear(void* block, size_t size, int poolId) = 0;
  virtual void* CoreRealloc(void* block, size_t size) = 0;
  virtual void* CoreAllocBlockNear(int poolId) = 0;
  virtual void* CoreAllocBlock() = 0;
  virtual void CoreFreeBlock(void* block) = 0;
  virtual size_t CoreGetBlockSize(void* block) = 0;
  virtual int CoreCheckPointer(void* block) = 0;

  // 54-100: conversions, mathematics, characters, time, text, byte order, debug.
  virtual int32_t AtoI(const char* text) = 0;
  virtual float AtoF(const char* text) = 0;
  virtual int32_t AtoFixed(const char* text) = 0;
  virtual double StrToD(const char* text, char** end) = 0;
  virtual int Rand() = 0;
  virtual void SRand(uint32_t seed) = 0;
  virtual int32_t Abs(int32_t value) = 0;
  virtual double Ceil(double x) = 0;
  virtual double Floor(double x) = 0;
  virtual double Sqrt(double x) = 0;
  virtual double Pow(double x, double y) = 0;
  virtual double Sin(double x) = 0;
  virtual double Cos(double x) = 0;
  virtual double Tan(double x) = 0;
  virtual void Sort(void* base, size_t count, size_t size, mwCompareFn compare) = 0;
  virtual double FMod(double x, double y) = 0;
  virtual double FAbs(double x) = 0;
  virtual double ACos(double x) = 0;
  virtual double ASin(double x) = 0;
  virtual double ATan(double x) = 0;
  virtual double ATan2(double x, double y) = 0;
  virtual double Exp(double x) = 0;
  virtual double Log(double x) = 0;
  virtual int IsSpace(int c) = 0;
  virtual int IsXDigit(int c) = 0;
  virtual int ToLower(int c) = 0;
  virtual int IsAlpha(int c) = 0;
  virtual int IsHexDigit(int c) = 0;
  virtual int IsGraph(int c) = 0;
  virtual void* BSearch(const void* key, const void* base, size_t count, size_t size, mwCompareFn compare) = 0;
  virtual fwResult MakeTime(const fwDateTime* record, uint32_t* seconds) = 0;
  virtual fwResult LocalTime(uint32_t seconds, fwDateTime* record) = 0;
  virtual fwResult GmTime(uint32_t seconds, fwDateTime* record) = 0;
  virtual fwResult GetTime(uint32_t* out) = 0;
  virtual fwResult GetTickCount(uint32_t* out) = 0;
  virtual int32_t GetPlatformText(char* buffer, uintptr_t a, uintptr_t b, uintptr_t c) = 0;
  virtual char* IToA(int32_t value, char* buffer, int radix) = 0;
  virtual int32_t VSPrintF(char* buffer, const char* format, va_list args) = 0;
  virtual fwResult InetAddr(const char* text, uint32_t* out) = 0;
  virtual fwResult InetNtoA(uint32_t address, char* out, uintptr_t word) = 0;
  virtual fwResult NToHS(uint16_t value, uint16_t* out) = 0;
  virtual fwResult HToNS(uint16_t value, uint16_t* out) = 0;
  virtual fwResult HToNL(uint32_t value, uint32_t* out) = 0;
  virtual fwResult NToHL(uint32_t value, uint32_t* out) = 0;
  virtual fwResult DebugPrint(const char* text) = 0;
  virtual fwResult GetErrorName(fwResult code, char* buffer) = 0;
  virtual fwResult Reserved100() = 0;

  // 101-118: test agent, debug formatting, unload, display and profiler.
  virtual fwResult TestRunCommand(uint32_t command, uintptr_t a, uintptr_t b) = 0;
  virtual fwResult TestHandleEvent(uint32_t command, uintptr_t a, uintptr_t b) = 0;
  virtual fwResult TestSetMuted(uintptr_t value) = 0;
  virtual fwResult TestMarkStart() = 0;
  virtual fwResult TestRecordTime(uint32_t phase, uint32_t value, uint32_t startTick) = 0;
  virtual fwResult TestReserved() = 0;
  virtual fwResult TestWithdraw(uint32_t command, uintptr_t word) = 0;
  virtual fwResult Reserved108(uintptr_t word) = 0;
  virtual fwResult DebugPrintF(const char* format, va_list args) = 0;
  virtual fwResult GetUnloadRoutine(mwUnloadRoutine* out) = 0;
  virtual fwResult Reserved111() = 0;
  virtual fwResult GetDisplayInfo(uint32_t kind, uintptr_t* out) = 0;
  virtual fwResult ResizeScreen(int32_t width, int32_t height) = 0;
  virtual fwResult ProfileMark(const char* text) = 0;
  virtual fwResult ProfilePrintF(const char* format, va_list args) = 0;
  virtual fwResult ProfileNavigation(const char* text, uintptr_t identifier, uintptr_t value) = 0;
  virtual fwResult ProfileFlush() = 0;
  virtual ~ISystem() = default;  // 118
};
