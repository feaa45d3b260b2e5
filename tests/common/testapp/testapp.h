// The tests' stand-in for the browser application: "browseruiapp" with one
// application class. When started it makes an event manager the shell, with
// a filter hook that records every event it delivers and lets host messages
// reach the engine; on EV_EXIT_APP it stops the application through the
// system interface, as the browser application does. The same application
// can stand in for the widget runner's "widgetuiapp". Linking corvane_testapp
// replaces the library's placeholder entry of "browseruiapp".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"

class mwEventManager;

namespace testapp {

struct Event {
  uint32_t id;
  uintptr_t param1;
  uintptr_t param2;
  std::string text;  // EV_COPYDATA: the text param2 points to
  fwRect area;       // EV_PAINT: the area param2 points to (it lives only
                     // as long as the delivery)
};

struct State {
  std::vector<Event> events;
  int starts = 0;
  int stops = 0;
  intptr_t lastStopA = 0, lastStopB = 0;
  uintptr_t startParameter = 0;
  fwHostCallbacks* startCallbacks = nullptr;
  std::string application;  // the name the running application was started by
  mwEventManager* shell = nullptr;  // the running application's shell
  bool stopOnExit = true;
  uintptr_t exitArg1 = 0x11, exitArg2 = 0x22;  // handed to StopApplication on exit
  // Called for every recorded event before the hook answers (may be empty).
  std::function<void(const Event&)> onEvent;
};

// What the application has seen and does; Reset forgets the record and
// restores the defaults.
State& Get();
void Reset();
// Recorded events with this id.
std::vector<Event> Of(uint32_t id);

// The component object the entry creates (for tests that build one
// themselves), serving the application of that name.
fwComponent* NewComponent(const char* name = "browseruiapp");

// The entry of the same application under the widget runner's name
// "widgetuiapp", for a component table row of that name.
int WidgetEntry(fwInitBlock* init);

}  // namespace testapp
