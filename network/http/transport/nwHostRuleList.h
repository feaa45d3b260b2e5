// The network-wide table of hooks for response header lines that the
// response parser does not know: (name, callback, context) entries, the first
// whose name occurs in a line is called with the request URL's text, the
// name and the rest of the line after the name. A named object of
// "network", made by the network context with the slot that points at it.
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"

// callback(URL text or null, name, line after the name, context).
typedef void (*nwHostRuleCallback)(const char* url, const char* name, const char* rest, void* context);

class nwHostRuleList : public fwNamedObject {
 public:
  // Made by the network context with the member that points at it; its
  // destructor clears that member.
  friend class nwNetworkContext;
  ~nwHostRuleList() override;

  // An entry of that exact name gets the callback (its context stays), or
  // is removed when the callback is null; a new name with a callback is
  // appended as a copy. NW_OK, NW_E_MISSING_ARGUMENT for a null or empty
  // name, NW_FAIL when memory ran out or a null callback names no entry.
  fwResult Set(const char* name, nwHostRuleCallback callback, void* context);
  // Frees every entry.
  void Clear();
  // Calls the first entry whose name occurs in the line; true when one did.
  bool Offer(const char* url, const char* line);
  uint32_t GetCount() const { return m_entries.GetCount(); }

 private:
  explicit nwHostRuleList(nwHostRuleList** home);
  struct Entry;
  fwList m_entries;
  nwHostRuleList** m_home;
};

// The seam entries of the component (ICache::SetHostRule and the shutdown's
// clearing), on the context's list (network/http/nwNetworkContext.cpp).
fwResult nw_SetHostRule(const char* name, uintptr_t value, uintptr_t extra);
void nw_ClearHostRules();
