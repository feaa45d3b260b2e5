// Tunnels kept open between requests. An https exchange through a proxy
// runs over a CONNECT tunnel with the secure layer on top of it; when its
// response leaves the connection open, the whole session (the handler with
// its secure layer and socket, the channel's keys inside) is kept here, and
// the next https request for the same origin through the same proxy takes
// it instead of building a chain, connecting, asking the proxy again and
// shaking hands. A kept session has no transaction; it leaves the park when
// it is taken or when it is destroyed (the peer closed the tunnel, its idle
// time ran out, the network stopped), whatever comes first. The park owns
// nothing: the layer registry keeps the sessions' layers as it keeps every
// other. Runs on the UI thread; no locks.
#pragma once

#include <cstddef>

class nwSessionConfig;
class nwUrl;
struct nwTargetProxy;

// What the park asks of a session whose tunnel it keeps (the HTTP session
// implements it).
class nwKeptTunnel {
 public:
  // The tunnel stands and the connection beneath it is open.
  virtual bool TunnelOpen() = 0;
  // The URL of the session's last exchange.
  virtual nwUrl* TunnelUrl() = 0;
  // The proxy the session's configuration has active: false when none.
  virtual bool TunnelProxy(nwTargetProxy* out) = 0;
  // A transaction holds the session.
  virtual bool TunnelBusy() = 0;
  // The tunnel is taken up for the next transaction with its configuration.
  virtual void TakeOverTunnel(nwSessionConfig* config) = 0;
  // Ends the session and its layers (the network stops).
  virtual void CloseTunnel() = 0;

 protected:
  ~nwKeptTunnel() = default;
};

namespace nwTunnelPark {

// At most this many tunnels are kept; a further one is not.
constexpr size_t kCapacity = 4;

// Keeps the session (its tunnel stands and its connection is open): true
// when it is kept. It can be taken once its transaction let go of it.
bool Put(nwKeptTunnel* session);
// The kept session of the URL's origin through `proxy` (the configuration's
// active proxy, null when it has none), taken out of the park and made the
// configuration's; null when none is kept or its connection went.
nwKeptTunnel* Take(nwUrl* url, const nwTargetProxy* proxy, nwSessionConfig* config);
// The session leaves the park (called as every session ends): true when
// it was kept.
bool Forget(nwKeptTunnel* session);
// Closes every kept tunnel (the network stops).
void CloseAll();
size_t Count();

}  // namespace nwTunnelPark
