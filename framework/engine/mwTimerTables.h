// The middleware's timer (class 4118, interface ITimer) as its callers reach
// it: the library's own subsystems and the outside core engine's library,
// which times a page's refresh with it. Header-only: the table crosses into
// the core's library, and the middleware's timer (mwTimer,
// middleware/services/mwTimer.h) implements it. Callbacks run on the host's
// UI thread.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"

// callback(context), called every interval until the timer stops.
typedef fwResult (*mwTimerCallback)(void* context);

// Slots 6-10 after the IBase slots.
class ITimer : public fwRefObject {
 public:
  // Restarts the timer: stops it, then calls the callback every `interval`
  // milliseconds (measured in ticks); a class above 2 counts as 2. MW_OK.
  virtual fwResult Start(uint32_t interval, mwTimerCallback callback, void* context, uint8_t timerClass,
                         uintptr_t unused) = 0;                        // 6
  virtual fwResult Stop() = 0;                                        // 7
  virtual fwResult Reserved8() = 0;                                   // 8
  virtual fwResult Reserved9() = 0;                                   // 9
  virtual fwResult Reserved10() = 0;                                  // 10
};
