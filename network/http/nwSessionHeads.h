// The sessions' side of a response head: what the response parser reports
// beyond the request description, applied to the network's shared records:
// header names offered to the host rules, group stamps to the cache index,
// the first media type of a load to its content kind. It keeps no state of
// its own; the records are the network context's. Runs on the UI thread; no
// locks.
#pragma once

#include <cstdint>

#include "network/http/wire/nwHeadObserver.h"

class nwSessionHeads final : public nwHeadObserver {
 public:
  void OnHeaderName(nwUrl* requestUrl, const char* line) override;
  void OnGroupStamp(const char* group) override;
  void OnMediaType(uint32_t mediaCode) override;
  void OnMultipartType(const char* type) override;
};

// The observer the network's sessions hand the parsers they build.
nwHeadObserver* nw_SessionHeads();
