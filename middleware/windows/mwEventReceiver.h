// A receiver of a window's events inside the library: the toolkit's window
// is one. Installed on a middleware window (mwWindow::SetEventReceiver), it
// takes the user event handler's place, sees every event the handler would
// see and answers by the same rule: only an answer whose low 20 bits are
// those of FW_E_EVT_PROCESS_DEF_HANDLER lets the window's own handler run.
// The window does not own it. Called on the UI thread.
#pragma once

#include "framework/fwResult.h"
#include "framework/fwTypes.h"

class mwEventReceiver {
 public:
  virtual fwResult OnWindowEvent(fwEvent* event) = 0;

 protected:
  ~mwEventReceiver() = default;
};
