// What a response head says that matters beyond its request description,
// for the session that owns the exchange to act on: each header name (the
// host rules watch them), a Content-Eternity group stamp (for the cache),
// and the media types seen (the load's content kind). The response parser
// reports them as it reads them and decides nothing about them; whoever
// builds a parser hands it the observer. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

class nwUrl;

class nwHeadObserver {
 public:
  // A header name token of a response to the request URL (the name with
  // what the lexer took along).
  virtual void OnHeaderName(nwUrl* requestUrl, const char* line) = 0;
  // The group named by a Content-Eternity group stamp.
  virtual void OnGroupStamp(const char* group) = 0;
  // The media-type code of a Content-Type (nwMediaTypeClassifier's codes,
  // after the MIME plug-in check).
  virtual void OnMediaType(uint32_t mediaCode) = 0;
  // The "type" parameter of a multipart Content-Type.
  virtual void OnMultipartType(const char* type) = 0;

 protected:
  ~nwHeadObserver() = default;
};
