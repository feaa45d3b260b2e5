// What the network component's start and stop, its data-connection hook and
// its ICache slots ask of the request scheduler and of the scheduler's layer
// registry: two small interfaces that the scheduler and the registry
// implement. The network context holds one of each as a service (the
// scheduler puts itself into its member; the layer registries are reached
// through the context's live-registry object), and a test puts its own
// object there. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/engine/nwICache.h"

class ISocket;
class IStorage;

// The scheduler's stop words: a plain function called with 1, and the
// pending ResetStorage callback with its context, called with (1, context).
typedef void (*nwStopNotify)(int32_t done);
struct nwStopWords {
  nwStopNotify notify = nullptr;
  nwStopCallback callback = nullptr;
  void* context = nullptr;
};

class nwSchedulerControl {
 public:
  // Cancels all traffic (keepDataConnection: the stop mode 0 or 1); true
  // when nothing is left to wait for.
  virtual bool CancelAllTraffic(int32_t keepDataConnection) = 0;
  // Fails every transaction with the code.
  virtual void FailAll(uint32_t code) = 0;
  // The scheduler's storage with one reference for the caller, or null.
  virtual IStorage* HeldStorage() = 0;
  // Takes the stop words and clears them.
  virtual void TakeStopWords(nwStopWords* out) = 0;
  // Stores (or, with nulls, forgets) the pending stop callback and context.
  virtual void SetPendingStop(nwStopCallback callback, void* context) = 0;
  // Count of live request handles.
  virtual uint32_t HandleCount() const = 0;

 protected:
  ~nwSchedulerControl() = default;
};

class nwLayerControl {
 public:
  // The data connection came up or went down (flag 1).
  virtual void OnConnected(uint32_t flag) = 0;
  virtual void OnDisconnected(uint32_t flag) = 0;
  // Delivers one event: to every layer (allLayers) or the socket's.
  virtual void Dispatch(bool allLayers, ISocket* target, uint32_t code, uintptr_t data) = 0;

 protected:
  ~nwLayerControl() = default;
};
