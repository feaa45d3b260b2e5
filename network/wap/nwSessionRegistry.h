// The open gateway sessions of the streaming, WAP and push code: members
// add themselves, leave by the host of their active proxy, and are closed
// all at once when the network stops. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"

// What the registry needs of a member.
class nwGatewaySession {
 public:
  // The host of the active proxy entry of the member's session
  // configuration (selector 1 to 4); null when it has none.
  virtual const char* ActiveProxyHost() = 0;
  // The member's close operation (8).
  virtual void Close() = 0;

 protected:
  virtual ~nwGatewaySession() = default;
};

class nwSessionRegistry : public fwNamedObject {
 public:
  // One in the network context, made when the component starts, with the member
  // that points at it (home), which it joins at once and its destructor
  // leaves.
  friend class nwNetworkContext;

  // Appends a member; false for none or without memory.
  bool Add(nwGatewaySession* member);
  // Unlinks (does not close) that member: true when it was there.
  bool Remove(nwGatewaySession* member);
  // Unlinks (does not close) the first member whose active proxy host
  // equals the host, byte for byte: true; none: false.
  bool RemoveByProxyHost(const char* host);
  // Unlinks every member of the registry the member points at (home) and
  // closes it, oldest first; then destroys the registry (the next start makes
  // a new one). The network's stop.
  static void ClearAll(nwSessionRegistry** home);

  uint32_t Count() const { return m_members.GetCount(); }

 private:
  explicit nwSessionRegistry(nwSessionRegistry** home) : fwNamedObject("network"), m_home(home) {
    if (m_home) *m_home = this;
  }
  ~nwSessionRegistry() override;

  nwSessionRegistry** m_home;

  fwTypedList<nwGatewaySession> m_members;  // not owned
};
