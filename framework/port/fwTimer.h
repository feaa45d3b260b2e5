// The engine's one platform timer: a Windows timer on the host window whose
// WM_TIMER messages come back through the host's message loop. The timer
// manager multiplexes every engine timer over it.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

// The record of the platform timer (engine heap); its address is the Windows
// timer identifier and the wParam of every WM_TIMER message of the timer.
struct fwPlatformTimer {
  uintptr_t callback;  // not used by this port: 0
  uintptr_t argument;  // not used by this port: 0
  uint32_t period;     // milliseconds
};

// Kills the running timer when one is known, creates the record when there
// is none, stores its address in *record (when given) and sets the timer on
// the host window. SetTimer's answer: 0 on failure (the record stays).
uintptr_t fw_StartPlatformTimer(fwPlatformTimer** record, uint32_t period);
// Starts the timer only when the slot holds no record.
void fw_EnsurePlatformTimer(fwPlatformTimer** slot, uint32_t period);
// Frees the record and kills the timer. Always FW_PORT_FAIL (callers ignore
// it).
fwResult fw_StopPlatformTimer();
// Sends WM_TIMER for the record to the host window at once: FW_OK, or
// FW_FAIL without a record.
fwResult fw_FirePlatformTimer(fwPlatformTimer* record);

// For checks: the current record (null when none) and the timer id that
// SetTimer answered (0 when none is known).
fwPlatformTimer* fw_GetPlatformTimer();
uintptr_t fw_GetPlatformTimerId();
