// Where a protocol chain connects to: the host and port of its first hop,
// either the active proxy of the session configuration or the URL's own
// server, and the protocol plug-in registered for the URL's scheme or port.
// The protocol factory asks these for the chain it builds. Runs on the UI
// thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "network/auth/nwSessionConfig.h"

class nwUrl;

// A protocol plug-in object, created by its registry name, as the lookup
// sees it; the rest of its table is the plug-in contract's.
class IProtocolPlugin : public fwObject {
 public:
  // 6: the plug-in's type bit (the secure transport: 4096).
  virtual fwResult GetType(uint32_t* out) = 0;
};

// The plug-in bits and holders of a protocol factory that the lookup fills.
struct nwPluginHolders {
  uint32_t schemeBit = 0;
  IBase* scheme = nullptr;  // one reference
  uint32_t portBit = 0;
  IBase* port = nullptr;    // one reference
};

// Slots of nw_LookupPlugin.
constexpr int32_t NW_PLUGIN_SLOT_SCHEME = 1;
constexpr int32_t NW_PLUGIN_SLOT_PORT = 2;

// Creates the plug-in registered as "NET:Protocol:" + text (the scheme with
// its colon, or ":" and the port) and answers its type bit; 0 for a null
// text, no such plug-in, or one that refuses to tell its type. For chain
// kind 2 a bit of 4096 counts as 128. Slot 1 stores bit and object as the
// scheme plug-in, slot 2 as the port plug-in (the holder releases what it
// held); other slots store nothing.
uint32_t nw_LookupPlugin(nwPluginHolders* factory, int32_t kind, int32_t slot, const char* text);

// The proxy entry that a session configuration has active (its selector
// names the first entry for 1 or 2, the second for 3 or 4); callers pass
// null when the selector names none.
struct nwTargetProxy {
  const char* host;  // may be null
  uint16_t port;
};

// The proxy's host while there is an active proxy and the URL is not https
// (no parsed record, or another scheme); otherwise the URL's host when it
// has a non-empty one; else null.
const char* nw_GetTargetHost(const nwTargetProxy* activeProxy, const nwUrl* url);

// With an active proxy: 80 without URL; for an https URL its explicit port,
// or 80 when it has none (the proxy is not used for https); for any other
// URL the proxy's port. Without: 80 without URL; the URL's explicit port;
// 443 for https; 80 otherwise.
int32_t nw_GetTargetPort(const nwTargetProxy* activeProxy, const nwUrl* url);

// Whether a transaction that follows a new location keeps its chain or
// needs a new one. The factory answers its current session for
// NW_REDIRECT_KEEP; for NW_REDIRECT_REBUILD it keeps the configuration, the
// priority and the new URL and builds a new chain, which is its answer.
enum nwRedirectDecision : int32_t {
  NW_REDIRECT_KEEP = 0,
  NW_REDIRECT_REBUILD = 1,
};

// `pipelined`: the pipelining settings' PipelineDefault() is set, or the
// first proxy entry of kind 1 has its second flag; `activeProxy`: the
// factory's configuration has an active proxy entry.
// - No current or new URL, a new URL without record, or without a path:
//   keep.
// - Pipelined: keep when an active proxy carries two http URLs; rebuild
//   when both URLs have hosts and the hosts or the explicit ports differ.
// - When the new URL has a scheme text ("https:" and "http:" for those
//   schemes) and both URLs compose to texts: keep for the same scheme text
//   and port, else rebuild.
// - Otherwise keep.
// The URLs' use counts are left as they were.
nwRedirectDecision nw_CheckRedirect(nwUrl* current, nwUrl* next, bool pipelined, bool activeProxy);
