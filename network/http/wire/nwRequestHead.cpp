// The request head record (see nwRequestHead.h).
#include "network/http/wire/nwRequestHead.h"

#include "framework/fwMemory.h"

void nwRequestHead::Clear() {
  fw_Free(referer);
  fw_Free(contentType);
  fw_Free(body);
  referer = nullptr;
  contentType = nullptr;
  body = nullptr;
  bodyLength = 0;
  url.Clear();
}
