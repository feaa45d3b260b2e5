// Where the units that post to the dispatcher find it: the dispatcher is
// made on its first use and ends with its sink window (or the component's
// stop), and the next use makes another, so a unit that posts asks for it
// each time. The network context implements it; a test hands its own.
// Runs on the UI thread; no locks.
#pragma once

class nwDispatcher;
class nwDispatchTarget;

class nwDispatcherSource {
 public:
  // The dispatcher, made when it is missing; null without memory.
  virtual nwDispatcher* Dispatcher() = 0;
  // The units a record goes to that no dispatcher takes (its handle is
  // freed through them).
  virtual nwDispatchTarget& DispatchTarget() = 0;

 protected:
  ~nwDispatcherSource() = default;
};
