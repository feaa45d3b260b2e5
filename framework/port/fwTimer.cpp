/*
 * Keeps one platform timer and one record for the whole process, proposing the record's address as
 * the timer id so that a WM_TIMER at the host window identifies the record, whether it comes from
 * Win32 or from fw_FirePlatformTimer.
 */
#include "framework/port/fwTimer.h"

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwISystem.h"
#include "platform/win32/win32.h"

namespace {

fwPlatformTimer* g_record = nullptr;
uintptr_t g_timerId = 0;

HWND HostWindow() {
  HWND window = nullptr;
  if (ISystem* system = fw_GetSystem()) system->GetHostWindow(&window);
  return window;
}

}  // namespace

uintptr_t fw_StartPlatformTimer(fwPlatformTimer** record, uint32_t period) {
  HWND host = HostWindow();
  if (g_timerId) KillTimer(host, g_timerId);
  if (!g_record) {
    g_record = static_cast<fwPlatformTimer*>(fw_AllocZero(sizeof(fwPlatformTimer)));
    if (!g_record) {
      g_timerId = 0;
      return 0;
    }
  }
  // A restart reuses the record and wipes its callback and argument, so callers must set them
  // after this returns.
  g_record->callback = 0;
  g_record->argument = 0;
  g_record->period = period;
  if (record) *record = g_record;
  g_timerId = SetTimer(host, reinterpret_cast<UINT_PTR>(g_record), period, nullptr);
  return g_timerId;
}

void fw_EnsurePlatformTimer(fwPlatformTimer** slot, uint32_t period) {
  // Judges by the caller's slot alone: an empty slot restarts a timer that is already running.
  if (slot && *slot) return;
  fw_StartPlatformTimer(slot, period);
}

fwResult fw_StopPlatformTimer() {
  fw_Free(g_record);
  g_record = nullptr;
  // The id is kept when KillTimer fails, so the next start tries again.
  if (g_timerId && KillTimer(HostWindow(), g_timerId)) g_timerId = 0;
  return FW_PORT_FAIL;
}

fwResult fw_FirePlatformTimer(fwPlatformTimer* record) {
  if (!record) return FW_FAIL;
  // SendMessageW returns only after the window procedure has processed the message.
  SendMessageW(HostWindow(), WM_TIMER, reinterpret_cast<WPARAM>(record), 0);
  return FW_OK;
}

fwPlatformTimer* fw_GetPlatformTimer() { return g_record; }
uintptr_t fw_GetPlatformTimerId() { return g_timerId; }
