// The base of the transport layers of the network's connections. A layer
// owns one middleware socket (class 4115), the peer's address and port, its
// state flags and its idle time-out; it forwards every socket event to its
// upper object (the protocol logic on the connection) through the layer
// registry, in which it is registered for its whole life. Derived layers
// supply the socket's opening and the sending and receiving. Runs on the UI
// thread; no locks.
//
// Sockets handed in or out (AttachSocket, DetachSocket, GetSocket) carry one
// reference: the receiver of a socket owns the reference that comes with it.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "framework/port/fwSocket.h"

class ISocket;
class nwLayerRegistry;
class nwLayerServices;
class nwSocketList;
struct nwTargetProxy;
class nwUrl;

// Layer flags (the registry keeps them in step with the socket's handlers).
constexpr uint32_t NW_LAYER_CONNECT = 0x1;         // connect interest
constexpr uint32_t NW_LAYER_CLOSE = 0x2;           // close interest
constexpr uint32_t NW_LAYER_READ = 0x4;            // read interest
constexpr uint32_t NW_LAYER_WRITE = 0x8;           // write interest
constexpr uint32_t NW_LAYER_ERROR = 0x20;          // error interest
constexpr uint32_t NW_LAYER_IN_USE = 0x400;        // socket in use, activity time-stamped
constexpr uint32_t NW_LAYER_REGISTERED = 0x800;    // in the registry's list
constexpr uint32_t NW_LAYER_WAITING = 0x1000;      // waiting for the data connection
constexpr uint32_t NW_LAYER_SERVICE = 0x2000;      // service requested by the layer
constexpr uint32_t NW_LAYER_RESOLVING = 0x200000;  // waiting for a host-name result

// Event codes of the registry's Dispatch: the socket event bits that the
// sockets report, the host-name result, and none. The codes travel as
// 32-bit words (the sockets' callback and the registry's queue).
enum nwSocketEvent : uint32_t {
  NW_EVENT_NONE = 0,
  NW_EVENT_CONNECTED = 1,
  NW_EVENT_CLOSED = 2,
  NW_EVENT_READABLE = 4,
  NW_EVENT_WRITABLE = 8,
  NW_EVENT_ERROR = 0x20,
  NW_EVENT_HOST_RESOLVED = 0x200000,
};

// What a transport has read ahead of its readers: the bytes it still holds
// and a count of the bytes it has served (wraps), which tells whether a
// reader took any.
struct nwReadAhead {
  uint32_t held;
  uint32_t handedUp;
};

// The layer type bit of a transport.
constexpr uint32_t NW_LAYER_TYPE_TRANSPORT = 8;

// A host-name lookup whose answer comes later (engine heap; the host text is
// an owned copy). State 4 once the answer was delivered.
struct nwHostLookup {
  char* host;
  uint32_t address;
  uint8_t state;
};
// Frees a lookup record and its host text (null is allowed).
void nw_FreeHostLookup(nwHostLookup* lookup);

// What a layer reports to the object above it, in this order.
class nwLayerEvents {
 public:
  virtual ~nwLayerEvents() = default;
  virtual fwResult OnConnected() = 0;
  virtual fwResult OnWritable() = 0;
  // Bytes handed up by a layer that reads for its upper object (the base
  // never calls it).
  virtual fwResult OnData(const uint8_t* data, int32_t length) = 0;
  virtual fwResult OnReadable() = 0;
  virtual fwResult OnError(uint32_t flag) = 0;
  virtual fwResult OnTimeout() = 0;
  virtual fwResult OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) = 0;
  virtual fwResult OnAborted() = 0;
  virtual fwResult OnClosed() = 0;
  virtual fwResult OnServiceRequest() = 0;
  virtual fwResult OnCloseCompleted() = 0;
  // A notice that a layer below raises for the exchange on its connection,
  // with a record that is valid during the call only (the secure transport's
  // certificate details, NW_LAYER_NOTICE_CERTIFICATE). Objects that carry no
  // exchange leave it: FW_FAIL.
  virtual fwResult OnLayerNotice(uint32_t code, uintptr_t record) {
    (void)code;
    (void)record;
    return FW_FAIL;
  }
};

// The notice of the secure transport that carries the server's
// certificates (its notification 34 with a details record).
constexpr uint32_t NW_LAYER_NOTICE_CERTIFICATE = 34;

// Told the outcome of an asynchronous resolution: the peer's address and
// port (network order), or {0, 0} when the lookup failed.
class nwResolveObserver {
 public:
  virtual ~nwResolveObserver() = default;
  virtual fwResult OnResolved(const fwSocketAddress& record) = 0;
};

// The layer's second interface.
class nwLayerResolveSide {
 public:
  virtual ~nwLayerResolveSide() = default;
  virtual void SetResolveObserver(nwResolveObserver* observer) = 0;
};

// The layer's connection interface (third), in this order.
class nwLayerConnection {
 public:
  virtual ~nwLayerConnection() = default;
  // A socket taken from the connection pool (consumes the reference that
  // comes with it).
  virtual fwResult AttachSocket(ISocket* socket, uint32_t stamp, int32_t period, uint8_t registerInterest) = 0;
  // Gives the socket back for the pool: *out gets it with a reference of its
  // own, or null.
  virtual fwResult DetachSocket(ISocket** out) = 0;
  virtual fwResult Resolve(const char* host, uint16_t port, fwSocketAddress* record, uint8_t asynchronous) = 0;
  virtual uint16_t GetPort() = 0;
  // *out gets the socket with a reference of its own, or null.
  virtual fwResult GetSocket(ISocket** out) = 0;
  virtual void SetPort(uint16_t port) = 0;
  virtual uint32_t GetStamp() = 0;
  virtual int32_t GetKeepAlivePeriod() = 0;
  virtual int32_t EnsureDataConnection(uint8_t noConnect) = 0;
  virtual uint32_t GetDataConnectionState() = 0;
  virtual uint8_t IsClosing() = 0;
  virtual uint8_t GetServiceByte() = 0;
  virtual void SetWaitingForDataConnection(uint8_t on) = 0;
  virtual void SetServiceRequest(uint8_t on) = 0;
  virtual void SetIdleTimeout(int32_t seconds) = 0;
  virtual int32_t GetIdleTimeout() = 0;
};

class nwProtocolLayer : public nwLayerResolveSide, public nwLayerConnection {
 public:
  // Takes its idle time-out from the services, which it keeps for its
  // connects and resolutions, and registers itself in the registry (none:
  // the layer works without one).
  explicit nwProtocolLayer(nwLayerServices& services);
  nwProtocolLayer(const nwProtocolLayer&) = delete;
  nwProtocolLayer& operator=(const nwProtocolLayer&) = delete;

  // Primary interface, in this order.
  virtual uint32_t GetType() { return NW_LAYER_TYPE_TRANSPORT; }  // 1
  virtual nwProtocolLayer* GetObject() { return this; }           // 2
  virtual void SetLower(nwProtocolLayer*) {}                      // 3
  virtual uint32_t Reserved4() { return 0; }                      // 4
  virtual nwProtocolLayer* GetLower() { return nullptr; }         // 5
  // Leaves the registry; closes and releases the socket.
  ~nwProtocolLayer() override;                                    // 6
  // Supplied by each derived layer.
  virtual fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) = 0;        // 7
  virtual fwResult Send(const void* data, int32_t length, int32_t* sent) = 0;             // 8
  // A datagram out or in through a call record (its address in `call`);
  // layers without datagrams answer FW_FAIL.
  virtual fwResult SendTo(uintptr_t call, uintptr_t b) = 0;                               // 9
  virtual fwResult Receive(void* buffer, int32_t capacity, int32_t* received) = 0;        // 10
  virtual fwResult ReceiveFrom(uintptr_t call, uintptr_t b) = 0;                          // 11
  // The socket's open test; FW_FAIL without socket.
  virtual fwResult IsOpen();                                      // 12
  // Opens a socket within the open-socket limit (a non-zero flag answers 0).
  virtual fwResult Connect(uint32_t flag);                        // 13
  // Closes the socket; the registry destroys the layer at its next dispatch.
  virtual fwResult Abort();                                       // 14
  // Closes the socket; the layer can be used again.
  virtual fwResult Reset();                                       // 15
  virtual fwResult IsConnected();                                 // 16
  virtual void Unmark(uint32_t flags);                            // 17
  virtual void Mark(uint32_t flags);                              // 18
  virtual nwLayerEvents* GetUpper() { return m_upper; }           // 19
  virtual void SetUpper(nwLayerEvents* upper) { m_upper = upper; }  // 20
  // Supplied by each derived layer: opens the socket held in m_socket and
  // starts its connect to the peer.
  virtual fwResult OpenSocket() = 0;                              // 21
  // Not a slot: the bytes a transport read from its socket ahead of the
  // layers above (none for every other layer).
  virtual nwReadAhead ReadAhead() { return {0, 0}; }

  // Second interface.
  void SetResolveObserver(nwResolveObserver* observer) override { m_resolveObserver = observer; }

  // Connection interface.
  fwResult AttachSocket(ISocket* socket, uint32_t stamp, int32_t period, uint8_t registerInterest) override;
  fwResult DetachSocket(ISocket** out) override;
  fwResult Resolve(const char* host, uint16_t port, fwSocketAddress* record, uint8_t asynchronous) override;
  uint16_t GetPort() override { return m_port; }
  fwResult GetSocket(ISocket** out) override;
  void SetPort(uint16_t port) override { m_port = port; }
  uint32_t GetStamp() override { return m_pooledStamp; }
  int32_t GetKeepAlivePeriod() override { return m_keepAlivePeriod; }
  int32_t EnsureDataConnection(uint8_t noConnect) override;
  uint32_t GetDataConnectionState() override;
  uint8_t IsClosing() override { return m_closing; }
  uint8_t GetServiceByte() override { return m_serviceByte; }
  void SetWaitingForDataConnection(uint8_t on) override;
  void SetServiceRequest(uint8_t on) override;
  void SetIdleTimeout(int32_t seconds) override { m_idleTimeout = seconds; }
  int32_t GetIdleTimeout() override { return m_idleTimeout; }

  // An asynchronous host-name result {host, address, state} (from the
  // registry).
  void OnHostResolved(const nwHostLookup& result);

  // For the derived layers and for checks.
  uint32_t Flags() const { return m_flags; }
  uint32_t Address() const { return m_address; }
  ISocket* Socket() const { return m_socket; }
  uint32_t LastActivity() const { return m_lastActivity; }
  uint8_t ConnectedByte() const { return m_connected; }
  const nwHostLookup* PendingLookup() const { return m_pendingLookup; }
  nwLayerRegistry* Registry() const { return m_registry; }

 protected:
  // Closes the socket (a pending close goes to the socket list). FW_FAIL
  // without socket, else the close result.
  fwResult CloseSocket();
  nwSocketList* Sockets() const;
  void ReleaseSocket();
  // Receives from m_socket; the way every transport reads it. A receive
  // that would block takes the socket's read handler away, which the next
  // read interest then installs again.
  fwResult RecvFromSocket(void* buffer, int32_t capacity, int32_t* received);
  void FreePendingLookup();
  // Clears the waiting flag (with the registry's count) and the service flag.
  void ClearWaitingAndService();

  int32_t m_idleTimeout;
  uint16_t m_port = 80;
  uint32_t m_address = 0;
  uint32_t m_flags = 0;
  nwLayerRegistry* m_registry = nullptr;
  nwHostLookup* m_pendingLookup = nullptr;
  ISocket* m_socket = nullptr;  // one reference
  uint32_t m_pooledStamp = 0;
  uint32_t m_carried = 1;  // kept for derived layers
  int32_t m_keepAlivePeriod = -1;
  uint32_t m_lastActivity = 0;
  uint8_t m_closing = 0;
  uint8_t m_serviceByte = 0;
  uint8_t m_connected = 0;
  // A connect of m_socket is on its way (set by the transport that started
  // it; cleared when it completes or the socket goes).
  uint8_t m_connectPending = 0;
  // The socket bits whose handler the registry put on m_socket and that the
  // socket still holds. The socket's handlers are one-shot (its event, a
  // read that would block or a removal takes one away), so a bit leaves
  // this set with each of those; a Mark of a bit in it finds the handler in
  // place and has nothing to install.
  uint32_t m_armed = 0;
  int32_t m_derivedWord = -1;  // kept for derived layers
  nwResolveObserver* m_resolveObserver = nullptr;
  nwLayerEvents* m_upper = nullptr;
  nwLayerServices& m_services;

 private:
  friend class nwLayerRegistry;
};

// What a layer reads of the chain being built while it is constructed, and
// the maker of the layer beneath it: the chain factory (plugin/) hands
// itself to the layers it makes.
class nwChainSource {
 public:
  // The proxy that the connection's descriptor has active: false when it
  // has none (*out is then left alone).
  virtual bool ActiveProxy(nwTargetProxy* out) const = 0;
  // The request URL of the chain.
  virtual nwUrl* Url() = 0;
  virtual uint8_t Priority() const = 0;
  // The layer of the highest remaining bit below the HTTP handler's, or
  // null; each layer's constructor calls it with its own bit.
  virtual nwProtocolLayer* CreateNextLayer(uint32_t doneBits) = 0;

 protected:
  ~nwChainSource() = default;
};
