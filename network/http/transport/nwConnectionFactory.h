// What the pipelining settings ask for when a host and port need a new
// kept connection. The pipelining unit (nwPipeline) makes the real ones
// (nwPipelineFactory); the pipelining settings are made with a factory,
// and a test makes them with its own to count and steer connections
// without sockets. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

class nwPooledPipeline;

class nwConnectionFactory {
 public:
  // A new pipeline for host and port whose first active record is
  // {requester, 0}; null when none can be made.
  virtual nwPooledPipeline* NewPipeline(void* requester, const char* host, uint32_t port) = 0;

 protected:
  ~nwConnectionFactory() = default;
};
