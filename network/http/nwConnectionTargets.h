// Where a protocol chain connects to: the host and port of its first hop,
// either the active proxy of the session configuration or the URL's own
// server. The protocol factory asks these for the chain it builds. Runs on
// the UI thread; no locks.
#pragma once

#include <cstdint>

class nwUrl;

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
