// The description of one exchange as the response head gave it
// (nwRequestInfo) and the authentication challenges it carries
// (nwAuthChallenge). The response parser fills it, the HTTP session, the
// cache and the WAP code read it. Owned texts are zero-ended copies on the
// engine heap. UI thread only; no locks.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "network/http/url/nwUrl.h"

// Flag word of nwRequestInfo.
enum : uint32_t {
  NW_INFO_PERSIST_MASK = 0xF,  // 15 not known, 0 close, 1 keep-alive
  NW_INFO_PERSIST_UNKNOWN = 0xF,
  NW_INFO_PERSIST_CLOSE = 0x0,
  NW_INFO_PERSIST_KEEP_ALIVE = 0x1,
  NW_INFO_READ_ONLY = 0x10,
  NW_INFO_NO_STORE = 0x20,
  NW_INFO_NO_CACHE = 0x40,
  NW_INFO_MUST_REVALIDATE = 0x100,
  NW_INFO_ETERNITY = 0x200,
  NW_INFO_ENCODED = 0x400,
  NW_INFO_CHUNKED = 0x800,
};

// Content-Transfer-Encoding codes.
enum : uint32_t {
  NW_TE_OTHER = 0,
  NW_TE_BASE64 = 1,
  NW_TE_QUOTED_PRINTABLE = 2,
  NW_TE_8BIT = 3,
  NW_TE_7BIT = 4,
  NW_TE_BINARY = 5,
};

// Authentication scheme kinds.
enum : uint32_t {
  NW_AUTH_BASIC = 0,
  NW_AUTH_DIGEST = 1,
  NW_AUTH_NTLM = 2,  // NTLM or Negotiate
  NW_AUTH_DPA = 3,
  NW_AUTH_MSN = 4,
  NW_AUTH_NONE = 5,
};

// The eight parameters of a Digest challenge.
struct nwFieldSet {
  static constexpr int kCount = 8;
  fwString fields[kCount];
  // Destroys the strings in reverse order, then frees the record.
  static void Clear(nwFieldSet* set);
};

// The scheme text of a Basic, NTLM, DPA or MSN challenge, with the step
// byte of the multi-step schemes.
struct nwAuthSchemeText {
  fwString text;
  uint8_t step = 0;
};
// Steps of a multi-step scheme: its first challenge, and the challenge that
// carries the server's token.
constexpr uint8_t NW_AUTH_STEP_FIRST = 1;
constexpr uint8_t NW_AUTH_STEP_TOKEN = 3;

class nwAuthChallenge {
 public:
  nwAuthChallenge() = default;
  ~nwAuthChallenge() { FreeChain(this); }
  nwAuthChallenge(const nwAuthChallenge&) = delete;
  nwAuthChallenge& operator=(const nwAuthChallenge&) = delete;

  // Proxy flag 0, scheme data freed, kind 5 (none); next is kept.
  void Clear();
  // Clears the record and frees every record chained behind it; next null.
  static void FreeChain(nwAuthChallenge* first);

  // Clears the record and gives it fresh scheme data of the kind; null when
  // memory ran out (the record is then cleared).
  nwFieldSet* MakeDigestData();
  nwAuthSchemeText* MakeTextData(uint32_t kind);
  // The scheme data as its kind has it, null otherwise.
  nwFieldSet* DigestData() const { return kind == NW_AUTH_DIGEST ? static_cast<nwFieldSet*>(data) : nullptr; }
  nwAuthSchemeText* TextData() const {
    return (kind == NW_AUTH_BASIC || (kind >= NW_AUTH_NTLM && kind <= NW_AUTH_MSN)) ? static_cast<nwAuthSchemeText*>(data)
                                                                                   : nullptr;
  }
  // A new record chained behind this one's last; null when memory ran out.
  nwAuthChallenge* AppendNew();

  uint32_t kind = NW_AUTH_NONE;
  uint8_t proxy = 0;
  void* data = nullptr;  // nwFieldSet (Digest) or nwAuthSchemeText
  nwAuthChallenge* next = nullptr;
};

// Content-Range record.
struct nwContentRange {
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t total = 0;
};

// Parameters of a multipart response.
struct nwMultipartInfo {
  uint32_t word = 0;
  char* boundary = nullptr;
  uint32_t boundaryLength = 0;
  char* start = nullptr;
  char* startInfo = nullptr;
  uint32_t typeCode = 0;
  // Frees the three texts and the record.
  static void Free(nwMultipartInfo* info);
};

class nwRequestInfo {
 public:
  nwRequestInfo();
  ~nwRequestInfo();
  nwRequestInfo(const nwRequestInfo&) = delete;
  nwRequestInfo& operator=(const nwRequestInfo&) = delete;

  // Frees the owned texts and records and sets every field back to its
  // initial value, except the refresh URL and the cache group.
  void Reset();

  // Replaces an owned text by a copy of n bytes of text (n < 0: up to the
  // zero byte); a null or empty text leaves none. False when memory ran
  // out (the field is then empty).
  static bool SetText(char** field, const char* text, int n = -1);
  static void FreeText(char** field);

  uint16_t statusCode = 0;
  uint32_t date = 0;
  uint32_t expiry = 0;
  uint32_t lastModified = 0;
  uint32_t charset = 0;
  uint32_t transferEncoding = NW_TE_OTHER;
  nwUrl location;
  nwUrl contentLocation;
  char* etag = nullptr;
  char* contentId = nullptr;
  char* headerContentType = nullptr;  // a WSP Content-Type header field's text
  uint32_t protocol = 0;              // 20 for a WSP response
  char* contentUri = nullptr;         // WSP push: X-Wap-Content-URI
  char* initiatorUri = nullptr;       // WSP push: X-Wap-Initiator-URI
  char* contentType = nullptr;
  char* rawHeaders = nullptr;
  char* callbackNumber = nullptr;
  int32_t contentLength = -1;
  int32_t refreshDelay = -1;
  nwUrl refreshUrl;
  uint32_t pushFlag = 0;  // WSP push: the Push-Flag value
  uint32_t mediaCode = 0;
  uint8_t httpVersion = 0;  // 11, 10 or 0
  uint32_t flags = NW_INFO_PERSIST_UNKNOWN;
  uint32_t eternity = 0;
  uint8_t etagWeak = 0;
  fwString cacheGroup;
  char* dispositionType = nullptr;
  char* dispositionParam = nullptr;
  int32_t keepAliveTimeoutMs = -1;
  int16_t keepAliveMax = -1;
  char* applicationId = nullptr;
  char* reportSpam = nullptr;
  nwAuthChallenge challenge;
  nwContentRange* contentRange = nullptr;
  nwMultipartInfo* multipart = nullptr;

 private:
  void FreeOwned();
};
