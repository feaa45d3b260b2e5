// The protocol-layer base of the secure transport: private copies of the
// two tables the network gives the plug-in (the upper adapter's transport
// callbacks, the lower adapter's notify callbacks), the 24 entries that
// forward every event and request unchanged, and the function table the
// plug-in hands out, whose entries call the context layer's operation of
// the same name. spConnection overrides what it handles itself. Runs on the
// UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/nwProtocolPlugin.h"

constexpr uint32_t SP_LAYER_TYPE_HTTPS = 0x1000;
// Notification code of UpEvent12 for certificate details and errors.
constexpr uint32_t SP_EVENT_CERTIFICATE = 34;
// Event-interest bits of DownRequest11/12.
constexpr uint32_t SP_INTEREST_WRITE = 4;
constexpr uint32_t SP_INTEREST_READ = 8;
constexpr uint32_t SP_INTEREST_WAIT = 38;
constexpr uint32_t SP_PASS_THROUGH_BIT = 64;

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

// Up entries (events from below) and down entries (requests from above),
// numbered as in the table: UpEvent1 is index 0 of group 1.
class spProtocolLayer {
 public:
  spProtocolLayer() = default;
  virtual ~spProtocolLayer() = default;
  spProtocolLayer(const spProtocolLayer&) = delete;
  spProtocolLayer& operator=(const spProtocolLayer&) = delete;

  virtual uint32_t LayerType() = 0;
  virtual uint32_t CanShareLowerLayer() = 0;
  virtual fwResult SetUrl(const char* text) = 0;

  virtual fwResult UpEvent1();
  virtual fwResult UpEvent2(uintptr_t a, uintptr_t b);
  virtual fwResult UpEvent3(uintptr_t a, uintptr_t b);
  virtual fwResult UpEvent4(uintptr_t a, uintptr_t b);
  virtual fwResult UpEvent5(uintptr_t code);
  virtual fwResult UpEvent6(uintptr_t a, uintptr_t b);
  virtual fwResult UpEvent7(uintptr_t a, uintptr_t b);
  virtual fwResult UpEvent8(uintptr_t a, uintptr_t b);
  virtual fwResult UpEvent9(uintptr_t a);
  virtual fwResult UpEvent10(uintptr_t a, uintptr_t b);
  virtual fwResult UpEvent11();
  virtual fwResult UpEvent12(uintptr_t code, uintptr_t a, uintptr_t b);

  virtual fwResult DownRequest1(uintptr_t address, uintptr_t flags);
  virtual fwResult DownRequest2(uintptr_t data, uintptr_t length, uintptr_t sent);
  virtual fwResult DownRequest3(uintptr_t data, uintptr_t length, uintptr_t peer, uintptr_t sent);
  virtual fwResult DownRequest4(uintptr_t buffer, uintptr_t capacity, uintptr_t received);
  virtual fwResult DownRequest5(uintptr_t buffer, uintptr_t capacity, uintptr_t peer, uintptr_t received);
  virtual fwResult DownRequest6(uintptr_t a, uintptr_t b);
  virtual fwResult DownRequest7(uintptr_t host, uintptr_t port);
  virtual fwResult DownRequest8();
  virtual fwResult DownRequest9();
  virtual fwResult DownRequest10(uintptr_t a, uintptr_t b);
  virtual void DownRequest11(uintptr_t mask, uintptr_t word);
  virtual void DownRequest12(uintptr_t mask, uintptr_t word);

  spCallbackTableCopy& Upper() { return m_upper; }
  spCallbackTableCopy& Lower() { return m_lower; }
  uintptr_t Mode() const { return m_mode; }
  void SetMode(uintptr_t mode) { m_mode = mode; }

 protected:
  // Word k of the upper copy's group 1 (0x80400000 without a copy).
  fwResult Up(int k, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0);
  // Up for UpEvent5, 6 and 9: success becomes 0x40600000; a failed answer
  // (or none) closes the connection through DownRequest8.
  fwResult UpOrClose(int k, uintptr_t a, uintptr_t b);
  // Word k of the lower copy's group 2 (0x80400000 without a copy).
  fwResult Down(int k, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0);

 private:
  spCallbackTableCopy m_upper;
  spCallbackTableCopy m_lower;
  uintptr_t m_mode = 0;
};

// Fills a table with the layer's entries: version 2, the mode word, the
// layer type, the 24 entries and the layer as both contexts; words 2 and 17
// stay as they were.
void sp_FillFunctionTable(spProtocolLayer* layer, nwPluginTable* out);
