// The HTTP session's cache step before the network: the cache mode the
// transaction asks for (see nwHttpSession.h). Runs on the UI thread; no
// locks.
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwSession.h"
#include "network/http/nwTextUtil.h"

uint32_t nwHttpSession::GetCacheMode(uintptr_t argument) {
  if (!transaction) return 0;
  if (cacheMode != 0) return cacheMode;
  transaction->SetSession(this, argument);
  fw_Free(cacheGroup);
  cacheGroup = nullptr;
  uint32_t mode = 1;
  uint32_t size = 0;
  char* text = nw_GetSendBuffer(&size);
  if (text && size) text[0] = 0;
  if (fw_Failed(transaction->GetCacheInfo(&mode, &groupId, text, text ? int32_t(size) : 0))) mode = 0;
  if (text && size) {
    text[size - 1] = 0;
    if (text[0]) cacheGroup = fw_StrCopy(text);
  }
  if (mode == 0) {
    SetState(NW_HTTP_CACHE_MODE_REFUSED, 0);
    ReleaseConnection(1);
    return 0;
  }
  cacheMode = mode;
  if (config) config->redirectKind = int32_t(mode);
  return mode;
}
