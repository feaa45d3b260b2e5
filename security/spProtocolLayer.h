// The protocol-layer base of the secure transport: private copies of the
// two tables the network gives the plug-in (the upper adapter's transport
// callbacks, the lower adapter's notify callbacks), the 24 entries that
// forward every event and request unchanged, and the function table the
// plug-in hands out, whose entries call the context layer's operation of
// the same slot. spConnection overrides what it handles itself. Runs on the
// UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/plugin/nwProtocolPlugin.h"

struct fwSocketAddress;

constexpr uint32_t SP_LAYER_TYPE_HTTPS = 0x1000;
// Notice code (OnNotice) for certificate details and errors.
constexpr uint32_t SP_EVENT_CERTIFICATE = 34;
// Event-interest bits of UnmarkEvents/MarkEvents.
constexpr uint32_t SP_INTEREST_WRITE = 4;
constexpr uint32_t SP_INTEREST_READ = 8;
constexpr uint32_t SP_INTEREST_WAIT = 38;
constexpr uint32_t SP_PASS_THROUGH_BIT = 64;

// The two words of an event or request this layer passes on unread.
struct spLayerWords {
  uintptr_t first = 0;
  uintptr_t second = 0;
};

// A data connection is ready: the network's argument and how many
// reconnections are left.
struct spDataConnection {
  uintptr_t argument = 0;
  int32_t reconnectsLeft = 0;
};

// A notice for the layer above: its code, the record it carries and an
// error code (certificate errors).
struct spNotice {
  uint32_t code = 0;
  uintptr_t record = 0;
  uint32_t error = 0;
};

// A datagram to a peer, and the plaintext count that went out.
struct spDatagramSend {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  uintptr_t peer = 0;
  int32_t* sent = nullptr;
};

// A datagram from a peer, and the count received.
struct spDatagramReceive {
  uint8_t* buffer = nullptr;
  int32_t capacity = 0;
  uintptr_t peer = 0;
  int32_t* received = nullptr;
};

// One private copy of a network table, on the engine heap.
class spCallbackTableCopy {
 public:
  spCallbackTableCopy() = default;
  ~spCallbackTableCopy() { Set(nullptr); }
  spCallbackTableCopy(const spCallbackTableCopy&) = delete;
  spCallbackTableCopy& operator=(const spCallbackTableCopy&) = delete;

  // Copies the table into a fresh block; null frees the held one. False
  // when the block could not be had (the holder is empty then).
  bool Set(const nwPluginTable* table);
  nwPluginTable* Get() const { return m_table; }
  // Hands the block to the caller (who frees it with fw_Free).
  nwPluginTable* Take() {
    nwPluginTable* t = m_table;
    m_table = nullptr;
    return t;
  }

 private:
  nwPluginTable* m_table = nullptr;
};

// The events from the layer below (group 1 of the function table) and the
// requests from the layer above (group 2), each forwarded unchanged by
// default. The table's slot of each is in its comment; the order is the
// network's (nwPluginEvent, nwPluginOperation).
class spProtocolLayer {
 public:
  spProtocolLayer() = default;
  virtual ~spProtocolLayer() = default;
  spProtocolLayer(const spProtocolLayer&) = delete;
  spProtocolLayer& operator=(const spProtocolLayer&) = delete;

  virtual uint32_t LayerType() = 0;
  virtual uint32_t CanShareLowerLayer() = 0;
  virtual fwResult SetUrl(const char* text) = 0;

  virtual fwResult OnConnected();                                 // 1
  virtual fwResult OnWritable(const spLayerWords& words);         // 2
  virtual fwResult OnData(const uint8_t* bytes, int32_t length);  // 3
  virtual fwResult OnReadable(const spLayerWords& words);         // 4
  // A failure or refusal (NW_PLUGIN_ERROR_*).
  virtual fwResult OnError(uint32_t code);                        // 5
  virtual fwResult OnTimeout(const spLayerWords& words);          // 6
  virtual fwResult OnDataConnection(const spDataConnection& ready);  // 7
  virtual fwResult OnAborted(const spLayerWords& words);          // 8
  virtual fwResult OnClosed(uintptr_t word);                      // 9
  virtual fwResult OnServiceRequest(const spLayerWords& words);   // 10
  // Detach: the upper copy leaves the layer before the layer above hears
  // of it.
  virtual fwResult OnCloseCompleted();                            // 11
  virtual fwResult OnNotice(const spNotice& notice);              // 12

  virtual fwResult Open(const fwSocketAddress* address, uint32_t flags);       // 1
  virtual fwResult Send(const uint8_t* data, int32_t length, int32_t* sent);   // 2
  virtual fwResult SendTo(const spDatagramSend& datagram);                     // 3
  virtual fwResult Receive(uint8_t* buffer, int32_t capacity, int32_t* received);  // 4
  virtual fwResult ReceiveFrom(const spDatagramReceive& datagram);             // 5
  virtual fwResult IsOpen(const spLayerWords& words);                          // 6
  // The host and port the channel is for (both empty: ask the layer below
  // whether it is connected).
  virtual fwResult SetTarget(const char* host, uint32_t port);                 // 7
  virtual fwResult Abort();                                                    // 8
  virtual fwResult Reset();                                                    // 9
  virtual fwResult IsConnected(const spLayerWords& words);                     // 10
  // Event interest of the layer below: bits off, bits on.
  virtual void UnmarkEvents(uint32_t mask, uintptr_t word);                    // 11
  virtual void MarkEvents(uint32_t mask, uintptr_t word);                      // 12

  spCallbackTableCopy& Upper() { return m_upper; }
  spCallbackTableCopy& Lower() { return m_lower; }
  uintptr_t Mode() const { return m_mode; }
  void SetMode(uintptr_t mode) { m_mode = mode; }

 private:
  // An event to the upper copy's entry (NW_FAIL without a copy).
  fwResult Up(nwPluginEvent event, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0);
  // Up for the error, timeout and closed events: success becomes
  // SP_OK; a failed answer (or none) aborts the connection.
  fwResult UpOrClose(nwPluginEvent event, uintptr_t a, uintptr_t b);
  // A request to the lower copy's entry (NW_FAIL without a copy).
  fwResult Down(nwPluginOperation operation, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0);

  spCallbackTableCopy m_upper;
  spCallbackTableCopy m_lower;
  uintptr_t m_mode = 0;
};

// Fills a table with the layer's entries: version 2, the mode word, the
// layer type, the 24 entries and the layer as both contexts; words 2 and 17
// stay as they were.
void sp_FillFunctionTable(spProtocolLayer* layer, nwPluginTable* out);
