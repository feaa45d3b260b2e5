// The state all secure connections of a run share: the certificates the
// user accepted (host, port and the certificate's SHA-1, so that a "Yes"
// covers that certificate of that server and nothing else) and whether a
// certificate prompt is open anywhere. One instance per run, destroyed
// with the component "secureprotocolplugin". UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "security/spSeams.h"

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
  // The instance, made on first use; null when memory runs out (tried
  // again on the next call).
  static spPluginObject* GetInstance();
  // The instance if there is one, never making it.
  static spPluginObject* Peek();
  ~spPluginObject() override;

  spAcceptedHost* Find(const spAcceptedKey& key) const;
  // 1 inserted, 0 already present (or no host, or memory ran out).
  int AddAcceptedHost(const char* host, uint32_t port, const uint8_t* certificateSha1);

  bool promptOpen = false;

 private:
  spPluginObject();
  fwTree m_hosts;
};

// The seams' defaults.
bool sp_IsHostAccepted(const char* host, uint32_t port, const uint8_t* certificateSha1);
int spPlugin_AddAcceptedHost(const char* host, uint32_t port, const uint8_t* certificateSha1);
