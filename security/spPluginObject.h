// The state all secure connections of a run share: the certificates the
// user accepted (host, port and the certificate's SHA-1, so that a "Yes"
// covers that certificate of that server and nothing else) and whether a
// certificate prompt is open anywhere. The security context makes it and
// holds it; it is destroyed with the component "secureprotocolplugin".
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "security/spSecurityContext.h"

// The key of an accepted-host node.
struct spAcceptedKey {
  const char* host;
  uint32_t port;
  const uint8_t* certificateSha1;  // SP_CERT_HASH_LENGTH bytes
};

// An accepted host: a copy of the host, the port (low 16 bits) and the
// certificate's SHA-1. Nodes order by host, then port, then hash; a node
// without a host is greater than every key.
class spAcceptedHost final : public fwTreeNode {
 public:
  ~spAcceptedHost() override;
  int Compare(fwWord key) const override;

  char* host = nullptr;
  uint32_t port = 0;
  uint8_t certificateSha1[SP_CERT_HASH_LENGTH] = {};
};

class spPluginObject final : public fwNamedObject {
 public:
  // Made by the context, whose member the destructor clears.
  explicit spPluginObject(spSecurityContext* context);
  ~spPluginObject() override;

  spAcceptedHost* Find(const spAcceptedKey& key) const;
  // True when inserted; false when already present (or no host, or memory
  // ran out).
  bool AddAcceptedHost(const char* host, uint32_t port, const uint8_t* certificateSha1);

  bool promptOpen = false;

 private:
  spSecurityContext* m_context;
  fwTree m_hosts;
};
