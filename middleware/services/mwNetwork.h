// The middleware's network service (a singleton): starts and stops the
// network through the port, resolves host names and remembers every address
// found, keeps the state of the device's data connection (opens and closes it
// on request, with time-outs and an optional idle close, and tells observers
// about changes), and keeps the registry of socket objects, to which it
// delivers socket readiness.
//
// Readiness and lookup results reach the service as engine events: the port's
// callbacks post them to the middleware manager, whose queue hands them back
// here on the host's UI thread (EV_NETWORK 0x3000 with a status code, and the
// socket events 0x3001-0x3006 with the platform socket).
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "framework/port/fwDns.h"
#include "framework/port/fwSocket.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimerHandle.h"


// Connection states.
constexpr uint32_t NET_STATE_NONE = 0;
constexpr uint32_t NET_STATE_CONNECTED = 1;
constexpr uint32_t NET_STATE_CONNECTING = 2;
constexpr uint32_t NET_STATE_DISCONNECTED = 3;
constexpr uint32_t NET_STATE_CLOSING = 4;

// Status codes of EV_NETWORK and of the observers' calls.
constexpr uint32_t NET_CODE_CONNECTED = 0;
constexpr uint32_t NET_CODE_CONNECTING = 0x10000;
constexpr uint32_t NET_CODE_CONNECT_FAILED = 0x20000;
constexpr uint32_t NET_CODE_DISCONNECTED = 0x40000;
constexpr uint32_t NET_CODE_CLOSING = 0x80000;
constexpr uint32_t NET_CODE_STATE_RESET = 0x100000;
// A finished host-name lookup.
constexpr uint32_t NET_CODE_LOOKUP_DONE = EV_USER;

// Observers and lookup callers: callback(code, data). Observers get their
// context as data; a finished lookup gives NET_CODE_LOOKUP_DONE and a
// pointer to an mwNetLookupResult, valid only during the call.
typedef fwResult (*mwNetCallback)(uint32_t code, void* data);

// An observer of the data connection, or a caller waiting for it.
struct mwNetObserver {
  mwNetCallback callback;
  void* context;
};

struct mwNetLookupResult {
  const char* name;
  uint32_t address;  // network byte order; 0 when the name was not found
};

class mwSocket;

class INetwork : public fwObject {
 public:
  virtual fwResult ResolveHost(mwNetCallback callback, const char* name, uint32_t* address, void* context,
                               uint8_t asynchronous) = 0;                      // 6
  virtual fwResult OpenConnection(mwNetCallback callback, void* context) = 0;   // 7
  virtual fwResult CloseConnection(mwNetCallback callback, void* context) = 0;  // 8
  virtual fwResult GetConnectionState(uint32_t* state) = 0;                     // 9
  virtual fwResult AddObserver(mwNetCallback callback, void* context) = 0;      // 10
  virtual fwResult RemoveObserver(mwNetCallback callback, void* context) = 0;   // 11
  virtual fwResult SetTimeouts(uint32_t seconds) = 0;                           // 12
  virtual fwResult SetTimeout(uint32_t kind, uint32_t seconds) = 0;             // 13
  virtual fwResult SetIdleClose(uint8_t enable, int32_t seconds) = 0;           // 14
  virtual fwResult SetDisabled(uint8_t flag) = 0;                               // 15
};


class mwNetwork final : public INetwork, public mwNetworkEvents, public fwNamedObject {
 public:
  // The service, created (and the network started) on first use; null
  // without memory.
  static mwNetwork* GetInstance();
  // The service when it exists; never creates it.
  static mwNetwork* PeekInstance();

  // The singleton counts no references.
  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult QueryInterface(fwClassId localId, void** out) override;
  void Destroy() override { delete this; }

  fwResult ResolveHost(mwNetCallback callback, const char* name, uint32_t* address, void* context,
                       uint8_t asynchronous) override;
  fwResult OpenConnection(mwNetCallback callback, void* context) override;
  fwResult CloseConnection(mwNetCallback callback, void* context) override;
  fwResult GetConnectionState(uint32_t* state) override;
  fwResult AddObserver(mwNetCallback callback, void* context) override;
  fwResult RemoveObserver(mwNetCallback callback, void* context) override;
  fwResult SetTimeouts(uint32_t seconds) override;
  fwResult SetTimeout(uint32_t kind, uint32_t seconds) override;
  fwResult SetIdleClose(uint8_t enable, int32_t seconds) override;
  fwResult SetDisabled(uint8_t flag) override;

  // The handlers of EV_NETWORK and of the socket events (mwNetworkEvents).
  fwResult OnNetworkEvent(uintptr_t code, uintptr_t data) override;
  fwResult OnSocketEvent(fwSocketHandle socket, uint32_t eventBit) override;

  // The readiness callback that socket objects hand to the port: posts the
  // socket event of the bit (1, 2, 4, 8, 32, 16 -> 0x3001-0x3006).
  static void PostSocketEvent(fwSocketHandle socket, uint32_t bit);
  // Posts EV_NETWORK with a code and data word.
  static void PostNetworkEvent(uint32_t code, uintptr_t data);

  // The socket registry.
  void AddSocket(mwSocket* socket);
  void RemoveSocket(mwSocket* socket);
  // Sockets held only by their own open reference (their user released them
  // without closing) leave the registry and are closed.
  void PurgeSockets();
  // Socket activity: restarts the idle countdown while idle close is enabled.
  void RestartIdleCountdown();

  // Test switch: opening the data connection answers pending instead of
  // asking the port (whose connection is up at once); the outcome then comes
  // only through posted network events.
  void SetOpenPending(uint8_t on) { m_openPending = on ? 1 : 0; }

  // For checks.
  uint32_t State() const { return m_state; }
  uint32_t SocketCount() const { return m_sockets.GetCount(); }
  uint32_t CacheCount() const { return m_cache.GetCount(); }
  uint32_t PendingLookupCount() const { return m_pendingLookups.GetCount(); }
  uint32_t WaiterCount() const { return m_waiters.GetCount(); }
  uint32_t HolderCount() const { return m_holders.GetCount(); }
  int32_t IdleTime() const { return m_idleTime; }
  int32_t IdleCountdown() const { return m_idleCountdown; }
  uint32_t ConnectTimeout() const { return m_connectTimeout; }
  uint32_t CloseTimeout() const { return m_closeTimeout; }
  bool ClosePending() const { return m_closePending != 0; }
  bool HasIdleTimer() const { return m_idleTimer.IsRunning(); }
  bool HasTimeoutTimer() const { return m_timeoutTimer.IsRunning(); }
  // The address cached for a name (0 when none).
  uint32_t CachedAddress(const char* name) const;
  // Forgets the address cached for a name (a connection to it failed), so
  // that the next lookup asks again.
  void ForgetAddress(const char* name);

 private:
  using Observer = mwNetObserver;
  struct PendingLookup {
    mwNetCallback callback;
    void* context;
    char* name;
  };
  struct CacheEntry {
    char* name;
    uint32_t address;
  };

  mwNetwork();
  ~mwNetwork() override;

  static void OnLookupFinished(uint32_t event, fwDnsResult* result);
  static fwResult OnIdleTick(void* context);
  static fwResult OnConnectTimeout(void* context);
  static fwResult IgnoreCode(uint32_t code, void* data);

  void OnLookupDone(const mwNetLookupResult& result);
  void Notify(uint32_t code, uint32_t previousState);
  bool IsCurrentCaller(const Observer& o) const;
  void AddWaiter(mwNetCallback callback, void* context) { AddObserverTo(m_waiters, callback, context); }
  void AddHolder(mwNetCallback callback, void* context) { AddObserverTo(m_holders, callback, context); }
  bool RemoveWaiter(mwNetCallback callback, void* context) { return RemoveObserversFrom(m_waiters, callback, context); }
  bool RemoveHolder(mwNetCallback callback, void* context) { return RemoveObserversFrom(m_holders, callback, context); }
  // Appends (callback, context) unless the list has it already.
  static void AddObserverTo(fwTypedList<Observer>& list, mwNetCallback callback, void* context);
  // Removes and frees every entry with that callback and context; whether
  // there was one.
  static bool RemoveObserversFrom(fwTypedList<Observer>& list, mwNetCallback callback, void* context);
  // Takes every observer off the list and calls each (unless it is the
  // current caller) with the code and its context.
  void CallAndDrop(fwTypedList<Observer>& list, uint32_t code);
  // The first cache entry of the name (compared exactly), or null.
  const CacheEntry* FindCached(const char* name) const;
  void AddCacheEntry(const char* name, uint32_t address);

  uint8_t m_closePending = 0;
  uint8_t m_idleCloseEnabled = 0;
  uint8_t m_disabled = 0;
  uint8_t m_closeRequested = 0;
  uint8_t m_openPending = 0;
  uint32_t m_connectTimeout = 5;
  uint32_t m_closeTimeout = 5;
  int32_t m_idleTime = 0;
  int32_t m_idleCountdown = 0;
  uint32_t m_state = NET_STATE_NONE;
  fwTypedList<PendingLookup> m_pendingLookups;
  fwTypedList<Observer> m_waiters;
  fwTypedList<Observer> m_holders;
  fwTypedList<CacheEntry> m_cache;
  fwTypedList<mwSocket> m_sockets;
  mwTimerHandle m_timeoutTimer;
  mwTimerHandle m_idleTimer;
  Observer m_currentCaller = {nullptr, nullptr};
};
