// The response listener: how the body receiver and its handlers report a
// response to the HTTP session that owns the exchange (the session's fifth
// entry point). The session implements the first operations and the
// parse-error, part and main-part operations; the derived session supplies
// the multipart operations and the response completion. The holder keeps
// a plain pointer: the session clears it before it goes. UI thread; no
// locks.
#pragma once

#include <cstdint>

class nwUrl;

class nwResponseListener {
 public:
  nwResponseListener() = default;
  nwResponseListener(const nwResponseListener&) = delete;
  nwResponseListener& operator=(const nwResponseListener&) = delete;

  virtual ~nwResponseListener() = default;                                              // 0
  // Puts the request URL's parsed record into the URL object.
  virtual void GetRequestUrl(nwUrl* url) = 0;                                           // 1
  // The response head is parsed into the holder's description.
  virtual void OnHeaders() = 0;                                                         // 2
  virtual void OnRawHeaders(const char* text) = 0;                                      // 3
  // Body bytes: received counts this piece, expected is the content
  // length (-1 unknown).
  virtual void OnBody(const uint8_t* data, int32_t length, int32_t received, int32_t expected) = 0;  // 4
  virtual void OnComplete(int32_t received) = 0;                                        // 5
  // A multipart level begins.
  virtual void OnMultipartBegin() {}                                                    // 6
  // The raw head of a part.
  virtual void OnPartRawHead(const char* /*text*/, int32_t /*length*/) {}               // 7
  // The head of a part is parsed; root 1 for the root part.
  virtual void OnPartHeaders(int32_t /*root*/) {}                                       // 8
  virtual void OnPartData(const uint8_t* /*data*/, int32_t /*length*/, int32_t /*soFar*/, int32_t /*limit*/) {}  // 9
  virtual void OnPartDataEnd() {}                                                       // 10
  // A nested multipart level is closed.
  virtual void OnMultipartEnd() {}                                                      // 11
  // 0 decoding failed, 1 malformed chunked coding, 2 unexpected multipart
  // boundary, 3 a head that cannot be read.
  virtual void OnParseError(int32_t code) = 0;                                          // 12
  // Whether a content-type handler serves the request URL and type: 0 no.
  virtual int32_t AddPart(nwUrl* url, const char* contentType) = 0;                    // 13
  virtual void MarkMainPart(nwUrl* url) = 0;                                            // 14
  virtual void OnResponseComplete() {}                                                  // 15
};
