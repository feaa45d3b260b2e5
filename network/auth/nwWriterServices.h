// What the request writers (HTTP and WSP) reach of the units beside them:
// the system's values, the cookie policy's cookies for a URL, the
// authentication store with the Digest and NTLM builders, the proxy
// entry's credentials and the storage's media type of a file. The
// component's (the network context's WriterServices) answers from its own
// units; a test hands its stand-in. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class nwSessionConfig;
class nwUrl;
struct nwFieldSet;
struct nwRequestHead;
struct nwSessionProxy;

// One decoded cookie as the cookie policy hands it to the writer. The list
// is the policy's; the writer frees every record after use through
// freeCookie.
struct nwWriterCookie {
  const char* name;
  const char* value;   // or null
  uint8_t secure;      // the record has a "secure" field
  nwWriterCookie* next;
};

// What the writer reaches of the units beside it. The writer is made with
// them: the component's own, or a test's stand-in.
class nwWriterServices {
 public:
  // The system value of the id (1 user agent, 2 extra header text) into a
  // zeroed 512-byte buffer (the component's: the system interface's
  // GetSystemValue).
  virtual fwResult SystemValue(uint32_t id, char* buffer) = 0;

  // nwCookiePolicy::GetCookiesForUrl: the cookies for the URL, first to
  // last, or none. The writer frees every record after use through
  // FreeCookie.
  virtual nwWriterCookie* CookiesForUrl(nwUrl* url) = 0;
  virtual void FreeCookie(nwWriterCookie* cookie) = 0;

  // nwAuthStore::ApplyCredentials (configuration, proxy selector 1 proxy /
  // 0 server, URL, head): the whole header line(s) ending in CR LF, engine
  // heap (freed by the caller), or null.
  virtual char* ApplyCredentials(nwSessionConfig* config, int32_t proxySelector, nwUrl* url,
                                 nwRequestHead* head) = 0;
  // nwAuthStore::Remember (configuration, proxy flag, URL, the header line
  // that was written or null, the challenge fields or null).
  virtual void Remember(nwSessionConfig* config, uint8_t proxy, nwUrl* url, const char* headerLine,
                        nwFieldSet* challenge) = 0;
  // nw_BuildDigestAuthorization: the whole line with its CR LF (engine
  // heap), or null (nothing is written, answer 0).
  virtual char* BuildDigest(nwRequestHead* head, nwFieldSet* challenge, nwUrl* url, uint8_t proxy) = 0;
  // nw_NtlmNegotiateMessage (Base64 text) and nw_NtlmAuthenticateMessage
  // (domain or null, user, password, challenge text); engine heap, or null.
  virtual char* NtlmNegotiate() = 0;
  virtual char* NtlmAuthenticate(const char* domain, const char* user, const char* password,
                                 const char* challenge) = 0;

  // nwProxyEntry::GetCredentials for the session's proxy: the
  // authentication type, user and password copied only into buffers larger
  // than they are.
  virtual int32_t ProxyCredentials(const nwSessionProxy* proxy, char* user, int32_t userSize, char* password,
                                   int32_t passwordSize) = 0;
  // The proxy entry's option word.
  virtual int32_t ProxyOption(const nwSessionProxy* proxy) = 0;

  // The media type the storage records for a file (engine heap, freed by
  // the caller), or null (the component's: the storage's query of kind 1,
  // taken when it answers a "type/subtype" text).
  virtual char* StorageContentType(const char* path) = 0;

 protected:
  ~nwWriterServices() = default;
};
