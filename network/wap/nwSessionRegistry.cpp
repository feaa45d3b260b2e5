#include "network/wap/nwSessionRegistry.h"

#include <cstring>
#include <new>


nwSessionRegistry::~nwSessionRegistry() {
  fw_LeaveHome(m_home, this);
  m_members.RemoveAll();
}

bool nwSessionRegistry::Add(nwGatewaySession* member) { return member && m_members.AddTail(member); }

bool nwSessionRegistry::Remove(nwGatewaySession* member) {
  return member && m_members.Remove(member) == member;
}

bool nwSessionRegistry::RemoveByProxyHost(const char* host) {
  if (!host) return false;
  for (nwGatewaySession* member : m_members) {
    const char* proxyHost = member->ActiveProxyHost();
    if (proxyHost && std::strcmp(proxyHost, host) == 0) {
      m_members.Remove(member);
      return true;
    }
  }
  return false;
}

void nwSessionRegistry::ClearAll(nwSessionRegistry** home) {
  nwSessionRegistry* registry = home ? *home : nullptr;
  if (!registry) return;
  // Forgotten first: a closing member finds no registry (it is unlinked
  // already), and a new one is made only by the next start.
  *home = nullptr;
  while (nwGatewaySession* member = registry->m_members.RemoveAt(0)) member->Close();
  delete registry;
}

