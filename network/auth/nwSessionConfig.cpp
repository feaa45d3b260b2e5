// The session's configuration and its proxy copies (see nwSessionConfig.h).
#include "network/auth/nwSessionConfig.h"

#include "framework/fwMemory.h"
#include "framework/fwText.h"

// Keeps a session's proxy entries and its text as heap copies. A new copy is made before the old
// one is freed, so when memory runs out the call returns false and the earlier value stays. The
// selector decides which of the two entries requests use.
void nwSessionProxy::Clear() {
  fw_Free(host);
  host = nullptr;
  port = 0;
  enabled = 0;
  secondFlag = 0;
}

// A source without a host still succeeds: the host here is freed, and port and flags are taken
// over.
bool nwSessionProxy::Assign(const nwSessionProxy& other) {
  if (&other == this) return true;
  char* copy = nullptr;
  if (other.host) {
    copy = fw_StrCopy(other.host);
    if (!copy) return false;
  }
  fw_Free(host);
  host = copy;
  port = other.port;
  enabled = other.enabled;
  secondFlag = other.secondFlag;
  return true;
}

bool nwSessionProxy::SetHost(const char* text, uint16_t newPort) {
  // True here means nothing failed: the earlier host and port both stay.
  if (!text || !text[0]) return true;  // an empty host is not stored
  char* copy = fw_StrCopy(text);
  if (!copy) return false;
  fw_Free(host);
  host = copy;
  port = newPort;
  return true;
}

nwSessionConfig::~nwSessionConfig() {
  fw_Free(text);
  text = nullptr;
}

nwSessionProxy* nwSessionConfig::GetActiveProxy() {
  switch (proxySelector) {
    case 1:
    case 2:
      return &firstProxy;
    case 3:
    case 4:
      return &secondProxy;
    default:
      return nullptr;
  }
}

bool nwSessionConfig::SetText(const char* value) {
  if (!value || !value[0]) {
    fw_Free(text);
    text = nullptr;
    return true;
  }
  char* copy = fw_StrCopy(value);
  if (!copy) return false;
  fw_Free(text);
  text = copy;
  return true;
}
