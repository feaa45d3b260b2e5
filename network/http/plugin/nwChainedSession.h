// What the chain factory and the plug-ins' session adapter ask of a
// protocol session that stands on layers of its own (the HTTP session):
// the layer beneath it and a new request of its transaction on the
// connection it holds. Interface only; the session runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class nwProtocolLayer;

class nwChainedSession {
 public:
  // The layer beneath the session (null when none could be made).
  virtual nwProtocolLayer* GetLower() = 0;
  // Runs a new request of the transaction on the connection the session
  // holds: the URL text and the plug-in's argument.
  virtual fwResult Restart(const char* url, uintptr_t argument) = 0;

 protected:
  ~nwChainedSession() = default;
};
