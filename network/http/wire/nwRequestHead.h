// The record of one HTTP request as the HTTP session fills it for the
// request writer, and the request kinds (the session's cache modes). The
// authentication store reads the method, the URL and the body of it to
// answer a Digest challenge. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/url/nwUrl.h"

class IHTTPcache;
class nwRequestInfo;

// Request kinds (the session's cache mode).
enum : int32_t {
  NW_KIND_GET = 1,
  NW_KIND_FROM_CACHE = 2,  // answered from the cache, never written
  NW_KIND_RELOAD = 3,      // GET with "Cache-Control: no-cache"
  NW_KIND_POST = 7,
  NW_KIND_POST2 = 8,
  NW_KIND_MULTIPART = 9,
  NW_KIND_POST3 = 10,
  NW_KIND_HEAD = 11,
  NW_KIND_CONNECT = 12,
  NW_KIND_BARE = 13,       // no method word
  NW_KIND_TRACE = 14,
  NW_KIND_OPTIONS = 15,
  NW_KIND_PUT = 16,
  NW_KIND_DELETE = 17,
};

// The record the request writer reads, as the HTTP session fills it. Texts
// and the body made by the session's PrepareRequest are engine-heap copies
// owned by the record (Clear frees them); the other pointers are borrowed.
struct nwRequestHead {
  int32_t kind = 0;                 // 1: request kind (the cache mode)
  char* referer = nullptr;          // 2: owned
  nwUrl url;                        // 3-6: shares the request URL's record
  IHTTPcache* cacheEntry = nullptr; // 7
  nwRequestInfo* info = nullptr;    // 8: its challenges are read and cleared
  uintptr_t unused = 0;             // 9
  int8_t authRetries = 0;           // 10
  const char* headerText = nullptr; // 11: the session's cacheGroup
  char* contentType = nullptr;      // 12: owned
  uint8_t* body = nullptr;          // 13: owned, bodyLength bytes and a zero byte
  const char* bodyFile = nullptr;   // 14
  int32_t bodyLength = 0;           // 15
  uint8_t httpVersion = 11;         // 16
  uint8_t secureAsked = 0;          // 17
  const uint8_t* putData = nullptr; // 18
  int32_t putLength = 0;            // 19
  const char* putFile = nullptr;    // 20
  const char* putContentType = nullptr;  // 21
  uint32_t promptMode = 0;          // 22
  uintptr_t observerWords[2] = {};  // 23-24
  // Set by the authentication store once a Digest line of this request
  // took a nonce count ([0] server, [1] proxy): asked again for the same
  // request, the store answers without counting a second time.
  uint8_t digestCounted[2] = {};

  nwRequestHead() = default;
  ~nwRequestHead() { Clear(); }
  nwRequestHead(const nwRequestHead&) = delete;
  nwRequestHead& operator=(const nwRequestHead&) = delete;
  // Frees the owned texts and body.
  void Clear();
};
