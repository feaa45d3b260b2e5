/*
 * Keeps the process-wide list of gateway sessions, made on first use, so that they can be found by
 * proxy host or closed together. PeekInstance and ClearAll never create it; GetInstance returns
 * null without memory.
 */
#include "network/http/nwSessionRegistry.h"

#include <cstring>
#include <new>

#include "network/http/nwNetworkStart.h"

namespace {
nwSessionRegistry* g_registry = nullptr;

}  // namespace

nwSessionRegistry* nwSessionRegistry::GetInstance() {
  if (!g_registry) g_registry = new (std::nothrow) nwSessionRegistry();
  return g_registry;
}

nwSessionRegistry* nwSessionRegistry::PeekInstance() { return g_registry; }

nwSessionRegistry::~nwSessionRegistry() {
  // ClearAll has already cleared the pointer when it deletes the registry, so a registry made
  // meanwhile is not forgotten here.
  if (g_registry == this) g_registry = nullptr;
  m_members.RemoveAll();
}

bool nwSessionRegistry::Add(nwGatewaySession* member) { return member && m_members.AddTail(member); }

bool nwSessionRegistry::Remove(nwGatewaySession* member) {
  return member && m_members.Remove(member) == member;
}

int nwSessionRegistry::RemoveByProxyHost(const char* host) {
  if (!host) return 0;
  for (nwGatewaySession* member : m_members) {
    const char* proxyHost = member->ActiveProxyHost();
    if (proxyHost && std::strcmp(proxyHost, host) == 0) {
      // Removing inside the loop works because the method returns before the iterator is used
      // again.
      m_members.Remove(member);
      return 1;
    }
  }
  return 0;
}

void nwSessionRegistry::ClearAll() {
  nwSessionRegistry* registry = g_registry;
  if (!registry) return;
  // Forgotten first: a closing member finds no registry (it is unlinked
  // already), and a new one is made only by the next use.
  g_registry = nullptr;
  while (nwGatewaySession* member = registry->m_members.RemoveAt(0)) member->Close();
  delete registry;
}

