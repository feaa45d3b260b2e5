// The authentication store: credentials that a server (WWW-Authenticate)
// or a proxy (Proxy-Authenticate) accepted, remembered per protection space
// and replayed on later requests of that space; Basic and Negotiate lines
// are replayed as first written, Digest lines computed anew for every
// request with the nonce count kept per nonce (RFC 2617, MD5 of the crypto
// library). Nothing persists: the store lives as long as the component.
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "network/http/url/nwUrl.h"

struct nwFieldSet;
struct nwRequestHead;
class nwSessionConfig;

// Fields of a Digest challenge record (nwFieldSet) as the parser fills them.
enum : int {
  NW_DIGEST_DOMAIN = 0,
  NW_DIGEST_NONCE = 1,
  NW_DIGEST_OPAQUE = 2,
  NW_DIGEST_STALE = 3,
  NW_DIGEST_ALGORITHM = 4,
  NW_DIGEST_QOP = 5,
  NW_DIGEST_REALM = 7,
};

// One remembered credential.
struct nwAuthEntry {
  uint8_t kind = 0;         // 0 server, 1 proxy
  nwUrl space;              // carries user and password
  fwString keyText;         // the space's text when remembered
  fwString headerText;      // the line to add, with CR LF
  nwFieldSet* challenge = nullptr;  // Digest only
  uint32_t nonceCount = 0;  // Digest: the requests sent with the nonce
  ~nwAuthEntry();
};

class nwAuthStore : public fwNamedObject {
 public:
  // One in the network context, made by it (see the constructor).

  // Remembers a header line (Basic, Negotiate) or a Digest challenge for
  // the request URL's space (server) or the configured proxy (proxy); an
  // entry of the same text is kept as it is. `nonceCount`: the requests
  // already sent with the challenge's nonce.
  void Remember(nwSessionConfig* config, uint8_t isProxy, nwUrl* url, const char* headerText,
                const nwFieldSet* challenge, uint32_t nonceCount = 1);
  // The header line for the request (owned by the entry), or null.
  const char* ApplyCredentials(nwSessionConfig* config, uint8_t isProxy, nwUrl* url, nwRequestHead* head);
  void RemoveForUrl(nwSessionConfig* config, uint8_t isProxy, nwUrl* url);
  // ICache::ClearCredentials (see the .cpp).
  void RemoveCredentials(const char* serverUrl, const char* proxyUrl);
  int32_t Count() const { return int32_t(m_entries.GetCount()); }

 private:
  friend class nwNetworkContext;
  // Held in `home` (the context's member), which the destructor empties.
  explicit nwAuthStore(nwAuthStore** home);
  ~nwAuthStore() override;
  // The key text of a proxy ("http://host/"), false without a proxy host.
  static bool ProxyKey(nwSessionConfig* config, fwString* key);

  fwList m_entries;  // nwAuthEntry words, newest first
  nwAuthStore** m_home;
};

// The 32-character lower-case hex texts (out holds 33).
void nw_DigestHA1(const char* algorithm, const char* user, const char* realm, const char* password, const char* nonce,
                  const char* cnonce, char* out);
void nw_DigestResponse(const char* ha1, const char* nonce, const char* nc, const char* cnonce, const char* qop,
                       const char* method, const char* uri, const char* entityHash, char* out);
// The whole "Authorization: Digest ..." (or Proxy-) line with CR LF into
// out for the request head, answering the challenge with the credentials
// URL's user and password; nonceCount is the count to send (1 for the
// first request with a nonce). False when nothing can be written.
bool nw_BuildDigestAuthorization(nwRequestHead* head, const nwFieldSet* challenge, fwString* out,
                                 nwUrl* credentials, uint8_t isProxy, uint32_t nonceCount);

// The request writer's view of the store and the Digest and NTLM builders
// (each text on the engine heap, freed by the caller, or null):
// the stored credentials' header line(s) of the store (null: none) for the
// proxy (selector 1) or the server (0);
char* nw_StoredCredentialLine(nwAuthStore* store, nwSessionConfig* config, int32_t proxySelector, nwUrl* url,
                              nwRequestHead* head);
// nwAuthStore::Remember of what the writer sent (nothing without a store);
void nw_RememberCredentials(nwAuthStore* store, nwSessionConfig* config, uint8_t proxy, nwUrl* url,
                            const char* headerLine, nwFieldSet* challenge);
// the first answer to a Digest challenge: count 1 of its nonce, which the
// entry that the writer remembers next starts from;
char* nw_FirstDigestLine(nwRequestHead* head, nwFieldSet* challenge, nwUrl* url, uint8_t proxy);
// the NTLM negotiate message and the authenticate message for the
// challenge text.
char* nw_NtlmNegotiateText();
char* nw_NtlmAuthenticateText(const char* domain, const char* user, const char* password, const char* challenge);
// The qop to answer from a challenge's list ("auth" first; "auth-int" only
// when the body can be hashed); "" for none.
const char* nw_DigestChooseQop(const char* list, bool bodyHashable);
