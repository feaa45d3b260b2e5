// The sessions' side of a response head: what the response parser reports
// beyond the request description, applied to the network's shared records:
// header names offered to the host rules, group stamps to the cache index,
// the first media type of a load to its content kind. It keeps no state of
// its own; the records are those of the network context it is made with
// (nwNetworkContext::SessionHeads), asked at every call. Runs on the UI
// thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/wire/nwHeadObserver.h"

class nwNetworkContext;

class nwSessionHeads final : public nwHeadObserver {
 public:
  explicit nwSessionHeads(nwNetworkContext& context) : m_context(context) {}

  void OnHeaderName(nwUrl* requestUrl, const char* line) override;
  void OnGroupStamp(const char* group) override;
  void OnMediaType(uint32_t mediaCode) override;
  void OnMultipartType(const char* type) override;

 private:
  nwNetworkContext& m_context;
};
