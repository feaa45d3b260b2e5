// The system interface as the middleware gives it: embedded in the middleware
// component object. Most slots forward, to the middleware manager (created on
// first use), to the engine heap, to the port's runtime or to the
// middleware's runtime functions; services that are not part of the library
// yet answer their failure code.
#pragma once

#include <cstdint>

#include "framework/fwISystem.h"
#include "framework/fwObject.h"

// Declarations are enough here, since this header only stores and passes pointers to the two
// classes.
class mwHeap;
class mwManager;

// The test agent as the test slots (101-107) reach it. The agent lives above
// the middleware (testagent/) and installs the function that gives its one
// instance, created on first use; without one, or when it gives none, the
// slots do nothing. Its table: 0 deleting destructor, 1 Destroy (the named
// object's), then the operations below.
class ITestAgent : public fwNamedObject {
 public:
  using fwNamedObject::fwNamedObject;
  // The order of these declarations sets the numbers at the right, which callers built against
  // this table depend on, so a new operation belongs after the last one.
  virtual void RunCommand(int32_t command, uintptr_t a, uintptr_t b) = 0;                  // 2
  // Reached through the slot TestHandleEvent, not through mwSystem::PostEvent, which goes to the
  // manager.
  virtual void PostEvent(int32_t command, uintptr_t x, uintptr_t y) = 0;                   // 3
  // The slot passes 1 for any nonzero word and 0 otherwise.
  virtual void SetMuted(uint8_t value) = 0;                                                // 4
  virtual uintptr_t Withdraw(int32_t command, uintptr_t x) = 0;                            // 5
  virtual void MarkStart() = 0;                                                            // 6
  virtual uint32_t RecordTime(uint32_t index, uint32_t value, uint32_t startTick) = 0;     // 7
  virtual void Reserved() = 0;                                                             // 8
};
// Called each time a test slot runs, so it should be cheap after the first call and keep giving
// the same agent. It may answer null.
typedef ITestAgent* (*mwTestAgentInstance)();
// Installs the agent's instance function (null: no agent).
void mw_SetTestAgent(mwTestAgentInstance instance);

// The class is a front with very little state of its own: nearly everything a slot changes lives
// in the manager, the heap, the port or the agent. The slot numbers are fixed by ISystem, so the
// order of the overrides here has no effect on callers.
class mwSystem final : public ISystem {
 public:
  // The heap is borrowed and may be null; the slots that use it test for that. It has to outlive
  // this object.
  explicit mwSystem(mwHeap* heap) : m_heap(heap) {}
  // Neither the heap nor the manager is released here, as this object owns neither of them.
  ~mwSystem() override = default;
  // A copy would share the heap but keep a stack mark of its own, so the two objects could give
  // different answers; copying is ruled out.
  mwSystem(const mwSystem&) = delete;
  mwSystem& operator=(const mwSystem&) = delete;

  // May be null, and the caller gets no ownership.
  mwHeap* Heap() const { return m_heap; }

  fwResult StartApplication(const char* name, const char* instanceText, uintptr_t parameter,
                            fwHostCallbacks* callbacks) override;
  fwResult StopApplication(const char* name, uintptr_t unused, uintptr_t exitArg1, uintptr_t exitArg2) override;
  fwResult SetExitCallback(mwExitCallback callback) override;
  fwResult PostEvent(fwHostMessage* message) override;
  // Stores the size and the window in one call, and fails when there is no manager to hold them.
  fwResult SetHostWindow(HWND window, int32_t width, int32_t height) override;
  fwResult GetSystemValue(uint32_t id, uintptr_t* out) override;
  fwResult Reserved6(uintptr_t word) override;
  fwResult UpdateScreen() override;
  fwResult RedrawRect(const fwRect* rect) override;
  fwResult GetHostWindow(HWND* out) override;
  fwResult SetSavedRect(const fwRect* rect) override;
  fwResult GetSavedRect(fwRect* out) override;
  // The untyped pointer receives an mwEventManager*, so the caller must cast it back to exactly
  // that type. It comes with a reference to release.
  fwResult GetShell(void** out) override;
  fwResult SetOption(uint32_t id, uintptr_t value) override;
  fwResult NotifyHost(fwEvent* event) override;
  fwResult SetInputRect(const fwRect* rect) override;
  fwResult GetInputRect(fwRect* out) override;
  fwResult IsPointerEventPending(fwEvent* event) override;
  fwResult GetTextStore(mwTextStore** out) override;
  // The one heap slot here that reports a missing heap as a failure code.
  fwResult GetMemoryStatus(mwMemoryStatus* status) override;
  fwResult AddMemoryHandler(mwMemoryHandler handler, void* context) override;
  fwResult RemoveMemoryHandler(mwMemoryHandler handler, void* context) override;
  fwResult SuppressMemoryEvents(uint8_t flag) override;
  int HasAllocationFailed() override;
  void GetMemoryEventState(int* out) override;
  fwResult Reserved25() override;
  // Gives 0 while no mark is set.
  uintptr_t GetStackBase() override;
  void SetStackBase(uintptr_t address) override;

  // Without a heap, the slots that answer a pointer give null, just as for a failed allocation,
  // and the freeing slots do nothing.
  void* AllocNear(size_t size, int poolId) override;
  void* Alloc(size_t size) override;
  void Free(void* block) override;
  void* ReallocNear(void* block, size_t size, int poolId) override;
  void* Realloc(void* block, size_t size) override;
  void* TryAllocNear(size_t size, int poolId) override;
  void* TryAlloc(size_t size) override;
  void* ReallocNearAlias(void* block, size_t size, int poolId) override;
  void* ReallocAlias(void* block, size_t size) override;
  void* AllocBlockNear(int poolId) override;
  void* AllocBlock() override;
  void FreeBlock(void* block) override;
  void* AllocAligned(size_t n) override;
  void FreeAligned(void* block, size_t n) override;
  size_t GetBlockSize(void* block) override;
  int CheckPointer(void* block) override;
  // These lead to the plain slots above and differ from them in name only, so a change to a plain
  // slot changes its Core twin as well.
  void* CoreAllocNear(size_t size, int poolId) override;
  void* CoreAlloc(size_t size) override;
  void CoreFree(void* block) override;
  void* CoreReallocNear(void* block, size_t size, int poolId) override;
  void* CoreRealloc(void* block, size_t size) override;
  void* CoreAllocBlockNear(int poolId) override;
  void* CoreAllocBlock() override;
  void CoreFreeBlock(void* block) override;
  size_t CoreGetBlockSize(void* block) override;
  int CoreCheckPointer(void* block) override;

  int32_t AtoI(const char* text) override;
  float AtoF(const char* text) override;
  int32_t AtoFixed(const char* text) override;
  double StrToD(const char* text, char** end) override;
  int Rand() override;
  void SRand(uint32_t seed) override;
  int32_t Abs(int32_t value) override;
  double Ceil(double x) override;
  double Floor(double x) override;
  double Sqrt(double x) override;
  double Pow(double x, double y) override;
  double Sin(double x) override;
  double Cos(double x) override;
  double Tan(double x) override;
  // Elements that compare equal may change places, so a caller that needs their order kept must
  // make the compare function break ties. Sorting with the same function first is what makes
  // BSearch valid.
  void Sort(void* base, size_t count, size_t size, mwCompareFn compare) override;
  double FMod(double x, double y) override;
  double FAbs(double x) override;
  double ACos(double x) override;
  double ASin(double x) override;
  double ATan(double x) override;
  // The argument order is the reverse of the C library's atan2: for the point (0, 1) call ATan2(0,
  // 1), x before y.
  double ATan2(double x, double y) override;
  double Exp(double x) override;
  double Log(double x) override;
  // The class tests take any int; values outside 0-127 belong to no class and give 0, so bytes of
  // multi-byte text are neither space nor letter.
  int IsSpace(int c) override;
  int IsXDigit(int c) override;
  int ToLower(int c) override;
  int IsAlpha(int c) override;
  int IsHexDigit(int c) override;
  int IsGraph(int c) override;
  void* BSearch(const void* key, const void* base, size_t count, size_t size, mwCompareFn compare) override;
  fwResult MakeTime(const fwDateTime* record, uint32_t* seconds) override;
  fwResult LocalTime(uint32_t seconds, fwDateTime* record) override;
  fwResult GmTime(uint32_t seconds, fwDateTime* record) override;
  fwResult GetTime(uint32_t* out) override;
  fwResult GetTickCount(uint32_t* out) override;
  // Answers the number of bytes in the text, its ending zero not counted, and not a result code,
  // so fw_Succeeded must not be applied to it.
  int32_t StrFTime(char* buffer, uintptr_t size, uintptr_t format, uintptr_t date) override;
  char* IToA(int32_t value, char* buffer, int radix) override;
  int32_t VSPrintF(char* buffer, const char* format, va_list args) override;
  fwResult InetAddr(const char* text, uint32_t* out) override;
  fwResult InetNtoA(uint32_t address, char* out, uintptr_t word) override;
  fwResult NToHS(uint16_t value, uint16_t* out) override;
  fwResult HToNS(uint16_t value, uint16_t* out) override;
  fwResult HToNL(uint32_t value, uint32_t* out) override;
  fwResult NToHL(uint32_t value, uint32_t* out) override;
  fwResult DebugPrint(const char* text) override;
  fwResult GetErrorName(fwResult code, char* buffer) override;
  fwResult Reserved100() override;

  fwResult TestRunCommand(uint32_t command, uintptr_t a, uintptr_t b) override;
  fwResult TestHandleEvent(uint32_t command, uintptr_t a, uintptr_t b) override;
  fwResult TestSetMuted(uintptr_t value) override;
  fwResult TestMarkStart() override;
  fwResult TestRecordTime(uint32_t phase, uint32_t value, uint32_t startTick) override;
  fwResult TestReserved() override;
  fwResult TestWithdraw(uint32_t command, uintptr_t word) override;
  fwResult Reserved108(uintptr_t word) override;
  // Prints from a local buffer of FW_FORMAT_BUFFER bytes and leaves the caller's argument list
  // unread. A null format prints nothing and still answers MW_OK.
  fwResult DebugPrintF(const char* format, va_list args) override;
  // Only hands out the address of mw_Unload; running it is up to the caller.
  fwResult GetUnloadRoutine(mwUnloadRoutine* out) override;
  // Answers a failure, unlike the other reserved slots without a target, which succeed.
  fwResult Reserved111() override;
  fwResult GetDisplayInfo(uint32_t kind, uintptr_t* out) override;
  fwResult ResizeScreen(int32_t width, int32_t height) override;
  fwResult ProfileMark(const char* text) override;
  fwResult ProfilePrintF(const char* format, va_list args) override;
  fwResult ProfileNavigation(const char* text, uintptr_t identifier, uintptr_t value) override;
  fwResult ProfileFlush() override;

 private:
  // The manager singleton, created on first use (null without memory).
  mwManager* Manager();
  // The slots that forward to the manager: its operation with the slot's
  // arguments, or MW_FAIL when there is no manager.
  template <class... Params, class... Args>
  fwResult ToManager(fwResult (mwManager::*operation)(Params...), Args... args);

  // Just the result of the latest lookup, and read nowhere but in Manager(). Between calls it may
  // point to a manager that no longer exists, so new code should call Manager() instead.
  mwManager* m_manager = nullptr;
  // Set once by the constructor and not replaced afterwards; not owned.
  mwHeap* m_heap;
  // 0 stands for "no mark", which is why an address of 0 cannot be recorded as one.
  uintptr_t m_stackBase = 0;
};
