// The network component's settings record: connection limits, the idle
// time-out of new layers, the connection kind of new sessions, the caller's
// connection block, the send buffer size, and the three state bytes of the
// network's start and stop. One record per process, made with its defaults
// on first use and freed when the component shuts down. Runs on the UI
// thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/wire/nwRequestSettings.h"
#include "network/wap/nwCapabilityProfiles.h"

class nwNetworkSettings {
 public:
  static constexpr int32_t kDefaultMaxOpenSockets = 3;

  // The record lives in the network context, which makes it with its
  // defaults when the component starts. Frees the context's record (and its
  // block's text) and forgets it: the component's stop calls it last.
  static void Destroy();

  // Copies the block's words and a fresh copy of its text into the record's
  // block (the old text is freed; a null text leaves none). A null block
  // changes nothing. NW_OK, or NW_FAIL when the text cannot be copied (the
  // record's block is then unchanged).
  fwResult SetConnectionBlock(const nwConnectionBlock* block);
  // Copies the record's block out with a fresh copy of its text (null when
  // it has none), which the caller frees with fw_Free. A null out changes
  // nothing. NW_OK, or NW_FAIL when the text cannot be copied (the out text
  // is then null, the words copied).
  fwResult GetConnectionBlock(nwConnectionBlock* out) const;

  uint8_t started = 0;       // 1 while the network layer is started
  uint8_t stopped = 1;       // 1 while stopped or a stop has been asked for
  uint8_t stopComplete = 0;  // 1 once an asked-for stop has completed
  int32_t maxConnections = 3;
  int32_t poolLimit = 1;
  int32_t maxOpenSockets = kDefaultMaxOpenSockets;
  int32_t sessionValue = 20;   // idle time-out (seconds) of new layers and sessions
  int32_t timeoutMs = 10000;   // set by ICache::SetTimeout; not read by the network
  int32_t proxyKind = 1;       // connection kind of new sessions: 1 HTTP, 2 WAP gateway
  nwConnectionBlock connectionBlock;
  int32_t sendPieceSize = 4096;  // size of the request writer's shared send buffer
  // The settings the request writer writes every head from, kept between
  // requests until the settings store changes.
  nwRequestSettings requestSettings;

 private:
  friend class nwNetworkContext;
  nwNetworkSettings() = default;
  ~nwNetworkSettings();
  nwNetworkSettings(const nwNetworkSettings&) = delete;
  nwNetworkSettings& operator=(const nwNetworkSettings&) = delete;
};

// The socket list's limit on open sockets: the record's maxOpenSockets, the
// default 3 without a record.
int32_t nw_GetMaxOpenSockets(const nwNetworkSettings* settings);
