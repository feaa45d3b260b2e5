// The layer registry, part of the request scheduler: it knows every live
// protocol layer and the state of the device's data connection. It turns
// socket events, host-name results and the passing of time into calls on the
// layers' upper objects, keeps each layer's socket handlers in step with its
// flags, sweeps idle layers for time-outs, and opens and closes the data
// connection through the middleware's network service. Runs on the UI
// thread; no locks: re-entry is held off by the dispatching byte, and every
// walk goes over a copy of the layer list, looking each layer up again (the
// walks of a dispatch copy into one array the registry keeps, so walking
// for a socket event allocates nothing).
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/transport/nwSchedulerControl.h"

class ISocket;
class INetwork;
class nwDispatcherSource;
class nwSocketList;
class nwLayerRegistry;

// Data-connection states of the registry.
constexpr uint32_t NW_DC_CONNECTING = 0;
constexpr uint32_t NW_DC_CONNECTED = 1;
constexpr uint32_t NW_DC_DISCONNECTING = 2;
constexpr uint32_t NW_DC_DISCONNECTED = 3;

// The data-connection observer: a record whose first word is a table of
// plain callbacks; an empty entry is skipped.
struct nwDataConnectionCallbacks {
  void (*connecting)(nwLayerRegistry* registry);
  void (*connected)(uint32_t flag);
  void (*disconnecting)(nwLayerRegistry* registry);
  void (*disconnected)(uint32_t flag);
  void (*reserved5)(nwLayerRegistry* registry);  // not called by the registry
  void (*failed)(nwLayerRegistry* registry);
  void (*stopped)(void* scheduler);  // the network stop's completion
};
struct nwDataConnectionObserver {
  const nwDataConnectionCallbacks* table;
};

// What one registry asks of its owner: callbacks of that registry alone
// (the scheduler sets its own for the registry it holds, a test for a
// registry it makes). An empty entry answers as an owner without it would:
// no redirected transaction to restart, no kick posted (the bytes are
// cleared again so that a later kick can be posted). A registry starts with
// its own kick through its host's dispatcher.
struct nwRegistryCallbacks {
  // The scheduler's RestartRedirected.
  void (*restartRedirected)(void* context);
  void* schedulerContext;
  // The dispatcher posts its dispatch-kick event, whose handler calls
  // OnDispatchKick; true when it was posted. The context is
  // schedulerContext.
  bool (*postDispatchKick)(void* context, nwLayerRegistry* registry);
};

// A network event hook of the middleware's service: hook(code, context).
typedef fwResult (*nwNetworkHook)(uint32_t code, void* context);

// What a registry reaches of the component around it; a registry is made
// with it (the scheduler hands its own host, a test the network context's
// or a stand-in). Asked each time: the pool and the dispatcher are made
// and ended apart from the registry.
class nwRegistryHost {
 public:
  // Where the registry's own dispatch kick is posted.
  virtual nwDispatcherSource& Dispatchers() = 0;
  // The connection pool's claim on a closed socket (consumes the reference
  // that comes with it): 1 when the socket was a pooled one. Without a pool
  // no socket is pooled.
  virtual int OfferClosedSocket(ISocket* socket) = 0;
  // Records a host-name result in the host-name cache (the connection
  // pool's address of the name).
  virtual void StoreHostAddress(const char* host, uint32_t address) = 0;
  // The component's hook on the network service's events: the one handed
  // to the service when the data connection is opened unless another is
  // set.
  virtual nwNetworkHook NetworkHook() = 0;
  // The component's socket event function (OnSocketEvent hands each
  // socket event on to it).
  virtual void ForwardSocketEvent(uint32_t event, ISocket* socket) = 0;

 protected:
  ~nwRegistryHost() = default;
};

class nwLayerRegistry final : public nwLayerControl {
 public:
  explicit nwLayerRegistry(nwRegistryHost& host);
  // Every layer still registered loses its registry; deferred events are
  // dropped.
  ~nwLayerRegistry();
  nwLayerRegistry(const nwLayerRegistry&) = delete;
  nwLayerRegistry& operator=(const nwLayerRegistry&) = delete;

  // The registry that layers made now join: the newest one alive (the
  // scheduler's, or one a test makes beside it). Null when none exists.
  // The component's calls into the layer registry reach it.
  static nwLayerRegistry* Current();
  // The socket callback that Mark installs (context: the socket): the
  // current registry's host forwards the event (the component's
  // nw_ForwardLayerEvent, which runs Dispatch(false, socket, event, 0) for
  // the events 1, 2, 4, 8 and 0x20). Answers 0.
  static fwResult OnSocketEvent(uint32_t event, void* socket);

  nwRegistryHost& Host() const { return m_host; }
  void SetSocketList(nwSocketList* sockets) { m_sockets = sockets; }
  nwSocketList* Sockets() const { return m_sockets; }
  void SetCallbacks(const nwRegistryCallbacks& callbacks) { m_callbacks = callbacks; }
  void SetObserver(nwDataConnectionObserver* observer) { m_observer = observer; }
  nwDataConnectionObserver* Observer() const { return m_observer; }
  // Tells the data-connection observer (its seventh entry) that the
  // network's stop has completed.
  void NotifyStopped(void* scheduler);
  // The hook handed to the network service when the data connection is
  // opened: the host's network event hook unless another is set.
  void SetNetworkHook(nwNetworkHook hook, void* context);

  void Mark(nwProtocolLayer* layer, uint32_t flags);
  void Unmark(nwProtocolLayer* layer, uint32_t flags);
  // Delivers one event and sweeps time-outs. A socket event that arrives
  // while a dispatch runs is kept and delivered when that dispatch ends.
  // For NW_EVENT_HOST_RESOLVED the data is the network service's lookup
  // result (mwNetLookupResult).
  void Dispatch(bool allLayers, ISocket* target, uint32_t code, uintptr_t data) override;
  void Flush();
  // An asynchronous host-name result: 1 when delivered, 0 for a null result
  // or one without host.
  int OnHostResolved(const nwHostLookup* result);
  void CopyLayers(fwTypedList<nwProtocolLayer>& out) const;
  void CopyLayers(fwTypedArray<nwProtocolLayer>& out) const;
  bool IsRegistered(nwProtocolLayer* layer) const { return m_layers.Contains(layer); }
  uint32_t LayerCount() const { return m_layers.GetCount(); }

  // Data connection (1 done, 0 pending or failed).
  uint32_t QueryState();
  int Connect();
  void OnConnected(uint32_t flag) override;
  int Disconnect();
  void OnDisconnected(uint32_t flag) override;
  int CloseAll(uint8_t keepDataConnection);
  int CheckWaiting();

  // A transport holds bytes it read ahead while its readers want more: the
  // socket will not report them, so the layer's upper object is told it is
  // readable when the running dispatch ends (outside a dispatch, at a
  // kick's), as long as bytes are still held then.
  void HoldReadable(nwProtocolLayer* layer);

  // Asks the dispatcher for one later Dispatch of all layers; no second one
  // while one is posted.
  void PostDispatchKick();
  // The dispatcher's handler of the kick.
  void OnDispatchKick();
  // The dispatcher's handler of a registry's own kick (the value it was
  // posted with): the kick of that registry while it is alive.
  // The registry is only compared with the live ones, never reached.
  static void OnPostedKick(const nwLayerRegistry* registry);

  uint32_t State() const { return m_state; }
  uint32_t CloseStep() const { return m_closeStep; }
  uint32_t WaitingCount() const { return m_waitingCount; }
  bool Dispatching() const { return m_dispatching != 0; }
  bool KickPosted() const { return m_dispatchKickPosted != 0; }
  uint32_t Now() const { return m_now; }
  uint32_t DeferredCount() const { return m_deferred.GetCount(); }
  // Socket events kept back so far because a dispatch was running.
  uint32_t DeferredTotal() const { return m_deferredTotal; }

 private:
  friend class nwProtocolLayer;
  struct Deferred {
    ISocket* socket;  // one reference
    uint32_t code;
  };

  INetwork* Network();
  // The kick a registry starts with: its own, through its host's
  // dispatcher.
  static bool PostOwnKick(void* context, nwLayerRegistry* registry);
  void RefreshNow();
  // Looks the layer up again (layers may go while upper objects run).
  bool Alive(nwProtocolLayer* layer) const { return m_layers.Contains(layer); }
  // The same for a layer of a copy of the list made when `removals` layers
  // had been taken out: with none taken out since, every layer of the copy
  // is still registered, and a walk over it need not search the list for
  // each (with many connections and their sessions that search dominated a
  // dispatch).
  bool AliveSince(nwProtocolLayer* layer, uint32_t removals) const {
    return m_removals == removals || Alive(layer);
  }
  // Installs (or removes) this registry's handler of the bit on the layer's
  // socket; false when the socket refused it.
  bool SetSocketHandler(nwProtocolLayer* layer, uint32_t bit, bool on);
  // The socket used up its handler of the event: the layers on it no longer
  // count the bit as installed.
  void HandlerUsed(ISocket* socket, uint32_t event);
  // Whether this registry is the current one or one made before it.
  bool InChain() const {
    for (const nwLayerRegistry* r = Current(); r; r = r->m_previous) {
      if (r == this) return true;
    }
    return false;
  }
  void DeliverToLayer(nwProtocolLayer* layer, uint8_t allLayers, ISocket* target, uint32_t& code,
                      uint32_t& consume, uintptr_t data, bool& closeDelivered);
  // Finishes an aborted layer: OnCloseCompleted and destruction.
  void FinishClosing(nwProtocolLayer* layer);
  void ServiceRequest(nwProtocolLayer* layer);
  void FinishOrphanClose(ISocket* socket);
  void Defer(ISocket* socket, uint32_t code);
  void DrainDeferred();
  // The readiness of the layers that hold read-ahead bytes (inside the
  // dispatch that ends).
  void DeliverHeld();
  void RestartRedirected();
  void ChangeWaitingCount(int delta);
  void CallFailed();
  // The close is done: state 3, close step 3, the observer told once.
  void FinishClose();

  nwRegistryHost& m_host;
  fwTypedList<nwProtocolLayer> m_layers;
  // The copy the walks of Dispatch and Flush go over (they never nest: the
  // dispatching byte holds a second one off); emptied after each walk, it
  // keeps its block.
  fwTypedArray<nwProtocolLayer> m_walk;
  // How many times a layer was taken out of `m_layers` (wraps).
  uint32_t m_removals = 0;
  nwDataConnectionObserver* m_observer = nullptr;
  uint32_t m_state = NW_DC_DISCONNECTED;
  uint32_t m_closeStep = 0;
  uint32_t m_waitingCount = 0;
  uint8_t m_resolving = 0;
  uint8_t m_dispatching = 0;
  uint8_t m_dispatchKickPosted = 0;
  uint8_t m_dispatchKickPosting = 0;
  uint8_t m_draining = 0;
  uint32_t m_now = 0;
  nwSocketList* m_sockets = nullptr;
  nwRegistryCallbacks m_callbacks = {nullptr, nullptr, nullptr};
  nwNetworkHook m_hook;
  void* m_hookContext;
  fwTypedList<Deferred> m_deferred;
  uint32_t m_deferredTotal = 0;
  fwTypedList<nwProtocolLayer> m_held;  // layers with read-ahead bytes for a reader
  nwLayerRegistry* m_previous;  // the registry that was current before
};
