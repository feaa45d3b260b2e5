// A small application component for the tests: it stands in for
// "browseruiapp" (its entry replaces the library's placeholder), registers
// "Ostrafe:App:browseruiapp", and when started makes an event manager the
// shell with a filter hook that records every event it delivers. Exit
// (EV_EXIT_APP) stops the application through the system interface, as the
// browser application does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/fwTypes.h"

class mwEventManager;

namespace probe {

struct Event {
  uint32_t id;
  uintptr_t param1;
  uintptr_t param2;
  std::string text;  // EV_COPYDATA: the text param2 points to
};

struct State {
  std::vector<Event> events;
  int starts = 0;
  int stops = 0;
  intptr_t lastStopA = 0, lastStopB = 0;
  uintptr_t startParameter = 0;
  fwHostCallbacks* startCallbacks = nullptr;
  mwEventManager* shell = nullptr;
  bool stopOnExit = true;
  uintptr_t exitArg1 = 0x11, exitArg2 = 0x22;
  // Called for every recorded event before the hook answers (may be empty).
  std::function<void(const Event&)> onEvent;
};

State& Get();
void Reset();
// Recorded events with this id.
std::vector<Event> Of(uint32_t id);

}  // namespace probe
