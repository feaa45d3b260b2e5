// The observers of the network's traffic: (callback, context) pairs that a
// client registers through ICache::AddObserver, told in registration order
// about connected sockets, written request text, request reports and
// transaction states. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "framework/engine/nwICache.h"

// Observer kinds and the records they come with.
constexpr int32_t NW_OBSERVE_CONNECTED = 0;     // nwObservedConnect
constexpr int32_t NW_OBSERVE_REQUEST_TEXT = 1;  // nwObservedRequestText
constexpr int32_t NW_OBSERVE_REQUEST = 2;       // nwObservedRequest
constexpr int32_t NW_OBSERVE_TRANSACTION = 3;   // the transaction's state record

// A protocol layer connected its socket.
struct nwObservedConnect {
  uint32_t address;  // IPv4, network order
  uint16_t port;     // network order
};

// Request text was appended to the send queue.
struct nwObservedRequestText {
  const uint8_t* unread;  // the unread bytes of the send queue's first chunk
  uint16_t appended;      // total bytes appended
};

// A request went out.
struct nwObservedRequest {
  uint32_t requestLength;
  uintptr_t transport;  // identifies the transport layer
  int32_t methodClass;
  const char* url;      // the composed URL text
  uint16_t urlLength;
};

// Observers are called as nwObserverCallback(kind, record, context)
// (framework/engine/nwICache.h).

class nwObserverRegistry : public fwNamedObject {
 public:
  // One in the network context, made when the component starts into its
  // member (the home); its destructor leaves the home.
  friend class nwNetworkContext;

  // FW_FAIL for a pair already registered, a null callback, or when no
  // record can be made; else FW_OK. The same callback with another context is another pair.
  fwResult Add(nwObserverCallback callback, void* context);
  // FW_OK when the pair was registered (its record is freed), else FW_FAIL.
  fwResult Remove(nwObserverCallback callback, void* context);
  // Calls every registered pair in registration order; FW_OK. A pair that
  // an earlier callback removed is not called; one added meanwhile waits
  // for the next notification.
  fwResult Notify(int32_t kind, void* record);

  // Callers look before they build a record.
  bool IsEmpty() const { return m_observers.IsEmpty(); }
  uint32_t Count() const { return m_observers.GetCount(); }

 private:
  struct Observer {
    nwObserverCallback callback;
    void* context;
  };

  explicit nwObserverRegistry(nwObserverRegistry** home) : fwNamedObject("network"), m_home(home) {}
  ~nwObserverRegistry() override;
  Observer* Find(nwObserverCallback callback, void* context) const;

  nwObserverRegistry** m_home;
  fwTypedList<Observer> m_observers;  // records from the engine heap
};
