/*
 * Gives the system interface its behaviour, mostly by checking an argument or two and passing the
 * call on. Most host slots go through ToManager, which looks the manager up afresh and fails when
 * there is none. The allocation slots go to the heap given at construction and answer null, 0 or
 * nothing without one. Number, text, time and address slots need neither and call the port or the
 * runtime functions directly. The test slots reach an agent through one function pointer shared by
 * every mwSystem object, and the profiling slots ask for the profiler on each call.
 */
#include "middleware/mwSystem.h"

#include <cstring>

#include "framework/port/fwDns.h"
#include "framework/port/fwPlatformMemory.h"
#include "framework/port/fwRuntime.h"
#include "framework/port/fwTime.h"
#include "middleware/mwComponent.h"
#include "middleware/mwFactory.h"
#include "middleware/mwHeap.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwProfiler.h"
#include "middleware/mwRuntime.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwPointer.h"

namespace {
// Answer of the slots whose service is not part of the library yet.
constexpr fwResult kNoService = MW_E_MISSING_OBJECT;
}  // namespace

// The answer can be null, so callers test it. Other methods call this instead of reading
// m_manager, which may still name a manager that has since been destroyed.
mwManager* mwSystem::Manager() {
  // The singleton is looked up on every call: it is destroyed with the
  // middleware's named objects, and a later call makes a new one.
  m_manager = mw_GetManager();
  return m_manager;
}

// Two separate packs let the slot's argument types differ from the operation's: Params comes from
// the member pointer, Args from the values passed, and the usual conversions happen at the call.
// The operation has to be a non-const member that returns fwResult.
template <class... Params, class... Args>
fwResult mwSystem::ToManager(fwResult (mwManager::*operation)(Params...), Args... args) {
  mwManager* m = Manager();
  // MW_FAIL can therefore mean that there was no manager or that the operation itself failed; the
  // slot's caller cannot tell which.
  return m ? (m->*operation)(args...) : MW_FAIL;
}

// ------------------------------------------- host, event loop, administration

fwResult mwSystem::StartApplication(const char* name, const char* instanceText, uintptr_t parameter,
                                    fwHostCallbacks* callbacks) {
  return ToManager(&mwManager::StartApplication, name, instanceText, parameter, callbacks);
}

fwResult mwSystem::StopApplication(const char* name, uintptr_t unused, uintptr_t exitArg1, uintptr_t exitArg2) {
  return ToManager(&mwManager::StopApplication, name, unused, exitArg1, exitArg2);
}

fwResult mwSystem::SetExitCallback(mwExitCallback callback) { return ToManager(&mwManager::SetExitCallback, callback); }

fwResult mwSystem::PostEvent(fwHostMessage* message) { return ToManager(&mwManager::PostEventRecord, message); }

// Looks the manager up once and by hand, because two calls must reach the same object.
fwResult mwSystem::SetHostWindow(HWND window, int32_t width, int32_t height) {
  mwManager* m = Manager();
  if (!m) return MW_FAIL;
  // The size goes in first, so the manager already holds it when the window arrives. The slot's
  // result is that of the window step alone.
  m->SetScreenSize(width, height);
  return m->SetHostWindow(window);
}

fwResult mwSystem::GetSystemValue(uint32_t id, uintptr_t* out) {
  return ToManager(&mwManager::GetSystemValue, id, out);
}

fwResult mwSystem::Reserved6(uintptr_t word) { return ToManager(&mwManager::Reserved6, word); }

fwResult mwSystem::UpdateScreen() { return ToManager(&mwManager::UpdateScreen); }

// A null rectangle is refused before the lookup, so a bad call does not bring a manager into
// being. SetSavedRect and GetSavedRect, by contrast, hand a null on to the manager.
fwResult mwSystem::RedrawRect(const fwRect* rect) {
  if (!rect) return MW_E_INVALID_PARAMETER;
  return ToManager(&mwManager::RedrawRect, rect);
}

fwResult mwSystem::GetHostWindow(HWND* out) { return ToManager(&mwManager::GetHostWindow, out); }

fwResult mwSystem::SetSavedRect(const fwRect* rect) { return ToManager(&mwManager::SetSavedRect, rect); }

fwResult mwSystem::GetSavedRect(fwRect* out) { return ToManager(&mwManager::GetSavedRect, out); }

fwResult mwSystem::GetShell(void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  mwManager* m = Manager();
  // A missing manager and a manager without a shell end the same way: the caller's pointer becomes
  // null and MW_E_NO_SHELL is answered, so no stale value is left in it.
  mwEventManager* shell = m ? m->Shell() : nullptr;
  *out = shell;
  if (!shell) return MW_E_NO_SHELL;
  // The reference taken here belongs to the caller, who has to release it. It is taken only once
  // the shell is known to exist.
  shell->AddRef();
  return MW_OK;
}

fwResult mwSystem::SetOption(uint32_t id, uintptr_t value) {
  // Option ids count from 1 up to and including kOptionCount. Id 0 and anything larger fail here,
  // without a manager being looked up.
  if (id < 1 || id > uint32_t(mwManager::kOptionCount)) return MW_FAIL;
  return ToManager(&mwManager::SetOption, id, value);
}

fwResult mwSystem::NotifyHost(fwEvent* event) { return ToManager(&mwManager::NotifyHost, event); }

fwResult mwSystem::SetInputRect(const fwRect* rect) {
  if (!rect) return MW_E_INVALID_PARAMETER;
  return ToManager(&mwManager::SetInputRect, rect);
}

fwResult mwSystem::GetInputRect(fwRect* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  return ToManager(&mwManager::GetInputRect, out);
}

fwResult mwSystem::IsPointerEventPending(fwEvent* event) { return ToManager(&mwManager::IsPointerEventPending, event); }

fwResult mwSystem::GetTextStore(mwTextStore** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  return ToManager(&mwManager::GetTextStore, out);
}

fwResult mwSystem::GetMemoryStatus(mwMemoryStatus* status) {
  if (!status) return MW_E_INVALID_PARAMETER;
  // Without a heap there are no figures to give, so this slot fails and leaves the record as it
  // was, whereas the three slots below answer MW_OK even then.
  if (!m_heap) return MW_FAIL;
  m_heap->GetStatus(status);
  return MW_OK;
}

// MW_OK does not tell the caller that a handler was registered: the answer is the same when there
// is no heap to take it.
fwResult mwSystem::AddMemoryHandler(mwMemoryHandler handler, void* context) {
  if (m_heap) m_heap->AddMemoryHandler(handler, context);
  return MW_OK;
}

fwResult mwSystem::RemoveMemoryHandler(mwMemoryHandler handler, void* context) {
  if (m_heap) m_heap->RemoveMemoryHandler(handler, context);
  return MW_OK;
}

fwResult mwSystem::SuppressMemoryEvents(uint8_t flag) {
  if (m_heap) m_heap->SuppressMemoryEvents(flag);
  return MW_OK;
}

int mwSystem::HasAllocationFailed() { return m_heap ? m_heap->HasAllocationFailed() : 0; }

// Without a heap the state reads as MW_MEMORY_LEVEL_4. A null pointer is ignored, since the slot
// has no result code to report it with.
void mwSystem::GetMemoryEventState(int* out) {
  if (out) *out = m_heap ? m_heap->LastMemoryEvent() : MW_MEMORY_LEVEL_4;
}

fwResult mwSystem::Reserved25() { return MW_OK; }

uintptr_t mwSystem::GetStackBase() { return m_stackBase; }

// For example, marks of 0x1000 and then 0x2000 leave 0x1000 in place. A 0 clears the mark whoever
// passes it, so a nested caller that does so drops the outer caller's mark too, and the next
// nonzero address is then taken.
void mwSystem::SetStackBase(uintptr_t address) {
  // Only the outermost caller's mark survives nested calls; 0 clears it.
  if (address == 0) m_stackBase = 0;
  else if (m_stackBase == 0) m_stackBase = address;
}

// ----------------------------------------------------------------- memory

void* mwSystem::AllocNear(size_t size, int poolId) { return m_heap ? m_heap->AllocNear(size, poolId) : nullptr; }
void* mwSystem::Alloc(size_t size) { return m_heap ? m_heap->Alloc(size) : nullptr; }
void mwSystem::Free(void* block) {
  if (m_heap) m_heap->Free(block);
}
void* mwSystem::ReallocNear(void* block, size_t size, int poolId) {
  return m_heap ? m_heap->ReallocNear(block, size, poolId) : nullptr;
}
void* mwSystem::Realloc(void* block, size_t size) { return m_heap ? m_heap->Realloc(block, size) : nullptr; }
void* mwSystem::TryAllocNear(size_t size, int poolId) { return m_heap ? m_heap->TryAllocNear(size, poolId) : nullptr; }
void* mwSystem::TryAlloc(size_t size) { return m_heap ? m_heap->TryAlloc(size) : nullptr; }
// The alias slots, like the Core slots further down, call their plain counterparts, so the
// behaviour without a heap is decided in one place.
void* mwSystem::ReallocNearAlias(void* block, size_t size, int poolId) { return ReallocNear(block, size, poolId); }
void* mwSystem::ReallocAlias(void* block, size_t size) { return Realloc(block, size); }
void* mwSystem::AllocBlockNear(int poolId) { return m_heap ? m_heap->AllocBlockNear(poolId) : nullptr; }
void* mwSystem::AllocBlock() { return m_heap ? m_heap->AllocBlock() : nullptr; }
void mwSystem::FreeBlock(void* block) {
  if (m_heap) m_heap->FreeBlock(block);
}
void* mwSystem::AllocAligned(size_t n) { return m_heap ? m_heap->AllocAligned(n) : nullptr; }
void mwSystem::FreeAligned(void* block, size_t n) {
  if (m_heap) m_heap->FreeAligned(block, n);
}
size_t mwSystem::GetBlockSize(void* block) { return m_heap ? m_heap->GetBlockSize(block) : 0; }
// The && binds before the ?:, so the heap is asked only when there is one, and the answer is
// exactly 1 or 0.
int mwSystem::CheckPointer(void* block) { return m_heap && m_heap->CheckPointer(block) ? 1 : 0; }
// Blocks from the Core slots and from the plain slots come from the same heap, so either family
// can free or resize what the other allocated.
void* mwSystem::CoreAllocNear(size_t size, int poolId) { return AllocNear(size, poolId); }
void* mwSystem::CoreAlloc(size_t size) { return Alloc(size); }
void mwSystem::CoreFree(void* block) { Free(block); }
void* mwSystem::CoreReallocNear(void* block, size_t size, int poolId) { return ReallocNear(block, size, poolId); }
void* mwSystem::CoreRealloc(void* block, size_t size) { return Realloc(block, size); }
void* mwSystem::CoreAllocBlockNear(int poolId) { return AllocBlockNear(poolId); }
void* mwSystem::CoreAllocBlock() { return AllocBlock(); }
void mwSystem::CoreFreeBlock(void* block) { FreeBlock(block); }
size_t mwSystem::CoreGetBlockSize(void* block) { return GetBlockSize(block); }
int mwSystem::CoreCheckPointer(void* block) { return CheckPointer(block); }

// ------------------------------------------ numbers, text, time, byte order

int32_t mwSystem::AtoI(const char* text) { return mw_AtoI(text); }
float mwSystem::AtoF(const char* text) { return mw_AtoF(text); }
// The result counts 1/128 units: the text "1.5" gives 192, which is 1.5 * 128.
int32_t mwSystem::AtoFixed(const char* text) { return mw_AtoFixed(text); }
// This goes to the port in double precision, while AtoF uses the middleware's own single-precision
// steps, so the two need not agree in the last digits for the same text.
double mwSystem::StrToD(const char* text, char** end) { return fw_PortStrToD(text, end); }
int mwSystem::Rand() { return fw_PortRand(); }
void mwSystem::SRand(uint32_t seed) { fw_PortSRand(seed); }
int32_t mwSystem::Abs(int32_t value) { return fw_PortAbs(value); }
double mwSystem::Ceil(double x) { return fw_PortCeil(x); }
double mwSystem::Floor(double x) { return fw_PortFloor(x); }
double mwSystem::Sqrt(double x) { return fw_PortSqrt(x); }
double mwSystem::Pow(double x, double y) { return fw_PortPow(x, y); }
double mwSystem::Sin(double x) { return fw_PortSin(x); }
double mwSystem::Cos(double x) { return fw_PortCos(x); }
double mwSystem::Tan(double x) { return fw_Tan(x); }
void mwSystem::Sort(void* base, size_t count, size_t size, mwCompareFn compare) {
  mw_QSort(base, count, size, compare);
}
double mwSystem::FMod(double x, double y) { return fw_FMod(x, y); }
double mwSystem::FAbs(double x) { return fw_PortFAbs(x); }
double mwSystem::ACos(double x) { return fw_ACos(x); }
double mwSystem::ASin(double x) { return fw_ASin(x); }
double mwSystem::ATan(double x) { return fw_ATan(x); }
// The slot takes x first; the port's arc tangent takes y first.
double mwSystem::ATan2(double x, double y) { return fw_ATan2(y, x); }
double mwSystem::Exp(double x) { return fw_Exp(x); }
double mwSystem::Log(double x) { return fw_Log(x); }

namespace {
// The class byte of a character; values outside 0-127 are in no class (the
// table itself would fold them into signed bytes).
uint8_t ClassOf(int c) { return (c >= 0 && c < 128) ? mw_CharClass(c) : 0; }
}  // namespace

// White space and hexadecimal letters share one bit, so the letter bit has to be masked in as
// well. A space leaves 0x08 and matches; 'f' leaves 0x04 | 0x08 = 0x0C and does not.
int mwSystem::IsSpace(int c) { return (ClassOf(c) & (MW_CC_LETTER | MW_CC_SPACE_OR_HEX)) == MW_CC_SPACE_OR_HEX ? 1 : 0; }

// The counterpart of IsSpace: the shared bit counts as hexadecimal only together with the letter
// bit. 'f' has both and passes, 'g' has just the letter bit and fails, and digits pass by their
// own bit.
int mwSystem::IsXDigit(int c) {
  uint8_t cls = ClassOf(c);
  return (cls & MW_CC_DIGIT) || ((cls & MW_CC_LETTER) && (cls & MW_CC_SPACE_OR_HEX)) ? 1 : 0;
}

// Works on A-Z alone, without the class table: 'Q' (81) becomes 'q' (113). Every other value,
// negative ones included, comes back unchanged.
int mwSystem::ToLower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int mwSystem::IsAlpha(int c) { return (ClassOf(c) & MW_CC_LETTER) ? 1 : 0; }

int mwSystem::IsHexDigit(int c) { return IsXDigit(c); }

// Printable characters other than the space: punctuation, digits and letters.
int mwSystem::IsGraph(int c) {
  return (ClassOf(c) & (MW_CC_PUNCT_OR_LOWER | MW_CC_DIGIT | MW_CC_LETTER)) ? 1 : 0;
}

// The array must be in ascending order under the same compare function, which gets the key first
// and the element second. Among equal elements the one met first by the halving is answered, not
// necessarily the lowest. An empty array and a null array or function give null.
void* mwSystem::BSearch(const void* key, const void* base, size_t count, size_t size, mwCompareFn compare) {
  if (count == 0 || !base || !compare) return nullptr;
  size_t lo = 0, hi = count;
  // The match, if there is one, lies in [lo, hi). With five elements and the match at index 3, mid
  // is 2 (lo becomes 3), then 4 (hi becomes 4), then 3, which is answered.
  while (lo < hi) {
    // Written as an offset from lo because lo + hi could overflow for very large counts.
    size_t mid = lo + (hi - lo) / 2;
    const void* element = static_cast<const unsigned char*>(base) + mid * size;
    int r = compare(key, element);
    // mid has been compared already, so both branches leave it out; the range shrinks on each pass
    // and the loop ends.
    if (r < 0) hi = mid;
    else if (r > 0) lo = mid + 1;
    else return const_cast<void*>(element);
  }
  return nullptr;
}

// The clock and the date conversions of the port (framework/port/fwTime.h).
fwResult mwSystem::MakeTime(const fwDateTime* record, uint32_t* seconds) {
  // The port gets null pointers as they are; the test below protects only the reads made here.
  // 0xFFFF8170 is -32400 as a signed value, nine hours before the epoch. At nine hours east, 01:00
  // on 1 January 1970 is -28800 (0xFFFF8F80) and becomes 0. The year test leaves equally large
  // values of later years alone, and the port's result code is passed on either way.
  fwResult r = fw_MakeTime(record, seconds);
  // The first hours of 1970 in a zone east of UTC come out as small negative
  // numbers: they count as 0.
  if (record && seconds && record->year <= 70 && *seconds >= 0xFFFF8170u) *seconds = 0;
  return r;
}
fwResult mwSystem::LocalTime(uint32_t seconds, fwDateTime* record) { return fw_LocalTime(seconds, record); }
fwResult mwSystem::GmTime(uint32_t seconds, fwDateTime* record) { return fw_GmTime(seconds, record); }
fwResult mwSystem::GetTime(uint32_t* out) { return fw_GetTime(out); }
fwResult mwSystem::GetTickCount(uint32_t* out) { return fw_PortGetTickCount(out); }

int32_t mwSystem::StrFTime(char* buffer, uintptr_t size, uintptr_t format, uintptr_t date) {
  // The length is measured only after success, when the buffer holds a text. A return of 0 can
  // thus mean a failure, a null buffer or an empty text.
  if (!fw_Succeeded(fw_GetPlatformText(buffer, size, format, date)) || !buffer) return 0;
  return int32_t(std::strlen(buffer));
}

char* mwSystem::IToA(int32_t value, char* buffer, int radix) { return mw_IToA(value, buffer, radix); }

// No size goes along with the buffer, so the caller has to provide room for the whole formatted
// text.
int32_t mwSystem::VSPrintF(char* buffer, const char* format, va_list args) {
  return fw_VSPrintF(buffer, format, args);
}

// Address conversions and byte order of the port (framework/port/fwDns.h);
// the word after InetNtoA's buffer is the buffer's size in bytes.
fwResult mwSystem::InetAddr(const char* text, uint32_t* out) { return fw_InetAddr(text, out); }
fwResult mwSystem::InetNtoA(uint32_t address, char* out, uintptr_t size) { return fw_InetNtoA(address, out, size); }
fwResult mwSystem::NToHS(uint16_t value, uint16_t* out) { return fw_NToHS(value, out); }
fwResult mwSystem::HToNS(uint16_t value, uint16_t* out) { return fw_HToNS(value, out); }
fwResult mwSystem::HToNL(uint32_t value, uint32_t* out) { return fw_HToNL(value, out); }
fwResult mwSystem::NToHL(uint32_t value, uint32_t* out) { return fw_NToHL(value, out); }

fwResult mwSystem::DebugPrint(const char* text) {
  if (text) fw_DebugPrint(text);
  return MW_OK;
}

fwResult mwSystem::GetErrorName(fwResult code, char* buffer) { return mw_GetErrorName(code, buffer); }

fwResult mwSystem::Reserved100() { return MW_OK; }

// ------------------------------- test agent, debug, unload, display, profiler

namespace {
// Holds the function and not the agent itself, so no agent comes into being until a test slot
// first asks for it.
mwTestAgentInstance g_testAgent = nullptr;

// The installed agent, created on first use; null without one.
ITestAgent* TestAgent() { return g_testAgent ? g_testAgent() : nullptr; }
}  // namespace

// The test slots read the pointer on each call, so a new function, or null, takes effect from the
// next one.
void mw_SetTestAgent(mwTestAgentInstance instance) { g_testAgent = instance; }

// The test slots reach the test agent; they answer MW_OK whatever the agent
// does, and also when there is none.
fwResult mwSystem::TestRunCommand(uint32_t command, uintptr_t a, uintptr_t b) {
  if (ITestAgent* agent = TestAgent()) agent->RunCommand(int32_t(command), a, b);
  return MW_OK;
}
fwResult mwSystem::TestHandleEvent(uint32_t command, uintptr_t a, uintptr_t b) {
  if (ITestAgent* agent = TestAgent()) agent->PostEvent(int32_t(command), a, b);
  return MW_OK;
}
fwResult mwSystem::TestSetMuted(uintptr_t value) {
  // Compared with 0 before narrowing: a plain cast to 8 bits would turn 0x100 into 0, while this
  // gives 1.
  if (ITestAgent* agent = TestAgent()) agent->SetMuted(uint8_t(value != 0));
  return MW_OK;
}
fwResult mwSystem::TestMarkStart() {
  if (ITestAgent* agent = TestAgent()) agent->MarkStart();
  return MW_OK;
}
fwResult mwSystem::TestRecordTime(uint32_t phase, uint32_t value, uint32_t startTick) {
  if (ITestAgent* agent = TestAgent()) agent->RecordTime(phase, value, startTick);
  return MW_OK;
}
fwResult mwSystem::TestReserved() {
  if (ITestAgent* agent = TestAgent()) agent->Reserved();
  return MW_OK;
}
fwResult mwSystem::TestWithdraw(uint32_t command, uintptr_t word) {
  // The agent's answer is dropped, as it is for RecordTime, because the slot's own result is fixed
  // at MW_OK.
  if (ITestAgent* agent = TestAgent()) agent->Withdraw(int32_t(command), word);
  return MW_OK;
}

// Unlike Reserved25 and Reserved100, which only answer MW_OK, this one reaches the manager and so
// can create it.
fwResult mwSystem::Reserved108(uintptr_t word) { return Reserved6(word); }

fwResult mwSystem::DebugPrintF(const char* format, va_list args) {
  if (!format) return MW_OK;
  // Cleared first, so that the line is a valid empty text even if the formatter writes nothing.
  char line[FW_FORMAT_BUFFER] = {};
  va_list copy;
  // Formatting uses up an argument list. Working on a copy leaves the caller's list usable, and
  // the copy needs its own va_end.
  va_copy(copy, args);
  fw_VSPrintF(line, format, copy);
  va_end(copy);
  fw_DebugPrint(line);
  return MW_OK;
}

fwResult mwSystem::GetUnloadRoutine(mwUnloadRoutine* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = mw_Unload;
  return MW_OK;
}

fwResult mwSystem::Reserved111() { return FW_FAIL; }

fwResult mwSystem::GetDisplayInfo(uint32_t kind, uintptr_t* out) { return fw_GetDisplayInfo(kind, out); }

// The surface is resized first and the pointer reset afterwards, so that its new context is not
// tied to the old surface. On failure the pointer is left alone, and whatever code the resize gave
// becomes FW_FAIL. A missing manager or pointer does not spoil the success.
fwResult mwSystem::ResizeScreen(int32_t width, int32_t height) {
  fwResult r = mw_ResizeGraphicsScreen(width, height);
  if (!fw_Succeeded(r)) return FW_FAIL;
  // The pointer draws through a context bound to the old screen surface.
  if (mwManager* manager = mw_PeekManager()) {
    if (mwPointer* pointer = manager->Pointer()) pointer->ResetGraphics();
  }
  return MW_OK;
}

fwResult mwSystem::ProfileMark(const char* text) {
  mwProfiler* p = mwProfiler::GetInstance();
  return p ? p->Mark(text) : MW_FAIL;
}
fwResult mwSystem::ProfilePrintF(const char* format, va_list args) {
  mwProfiler* p = mwProfiler::GetInstance();
  return p ? p->PrintF(format, args) : MW_FAIL;
}
// Without a profiler this slot and ProfileFlush answer the missing-object code, while ProfileMark
// and ProfilePrintF answer MW_FAIL; a caller that tests for one particular code has to know the
// difference.
fwResult mwSystem::ProfileNavigation(const char* text, uintptr_t identifier, uintptr_t value) {
  mwProfiler* p = mwProfiler::GetInstance();
  return p ? p->MarkNavigation(text, identifier, value) : kNoService;
}
fwResult mwSystem::ProfileFlush() {
  mwProfiler* p = mwProfiler::GetInstance();
  return p ? p->FlushRecording() : kNoService;
}
