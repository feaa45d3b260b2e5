// The accepted hosts and the prompt-open flag (see spPluginObject.h). UI
// thread.
#include "security/spPluginObject.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"

namespace {

// Keeps the accepted certificates in a tree searched by host, port and hash. Find and
// AddAcceptedHost pass the tree the address of an spAcceptedKey as its search word, and Compare
// casts that word back. A node owns its host string.
constexpr char kComponentName[] = "secureprotocolplugin";
const uint8_t kNoHash[SP_CERT_HASH_LENGTH] = {};

}  // namespace

spAcceptedHost::~spAcceptedHost() { fw_Free(host); }

// Port 443 against a key port of 8443 gives -1. The key's port is cut to 16 bits like the stored
// one, so 65979 (65536 + 443) matches 443.
int spAcceptedHost::Compare(fwWord word) const {
  const auto* key = reinterpret_cast<const spAcceptedKey*>(word);
  if (!host) return 1;
  if (!key || !key->host) return -1;
  if (const int c = std::strcmp(host, key->host)) return c;
  const uint32_t keyPort = key->port & 0xFFFFu;
  if (port != keyPort) return port > keyPort ? 1 : -1;
  return std::memcmp(certificateSha1, key->certificateSha1 ? key->certificateSha1 : kNoHash, SP_CERT_HASH_LENGTH);
}

spPluginObject::spPluginObject(spSecurityContext* context) : fwNamedObject(kComponentName), m_context(context) {}

// The context's pointer is cleared only while it still names this object, so another object
// installed there stays.
spPluginObject::~spPluginObject() {
  // The tree deletes its nodes.
  if (m_context && m_context->plugin == this) m_context->plugin = nullptr;
}

spAcceptedHost* spPluginObject::Find(const spAcceptedKey& key) const {
  return static_cast<spAcceptedHost*>(m_hosts.Find(reinterpret_cast<fwWord>(&key)));
}

bool spPluginObject::AddAcceptedHost(const char* host, uint32_t port, const uint8_t* sha1) {
  if (!host) return false;
  auto* node = new (std::nothrow) spAcceptedHost();
  if (!node) return false;
  const size_t n = std::strlen(host);
  node->host = static_cast<char*>(fw_Alloc(n + 1));
  if (!node->host) {
    delete node;
    return false;
  }
  std::memcpy(node->host, host, n + 1);
  node->port = port & 0xFFFFu;
  if (sha1) std::memcpy(node->certificateSha1, sha1, SP_CERT_HASH_LENGTH);
  // The key borrows the node's own fields, so the node is inserted under exactly the values it
  // stores.
  const spAcceptedKey key{node->host, node->port, node->certificateSha1};
  const int inserted = m_hosts.Insert(node, reinterpret_cast<fwWord>(&key)) & 0xFF;
  // A refused node is still owned here; its destructor also frees the host copy.
  if (!inserted) delete node;
  return inserted != 0;
}
