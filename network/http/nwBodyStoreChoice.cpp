#include "network/http/nwBodyStoreChoice.h"

#include <cstdio>
#include <cstring>

#include "framework/fwMemory.h"
#include "network/http/nwProtocolLayer.h"

nwBodyStoreLinks& nw_BodyStoreLinks() {
  static nwBodyStoreLinks links = {};
  return links;
}

IHTTPcache* nw_CreateCacheStore(nwProtocolLayer* layer, const char* url, uint32_t cacheId, int32_t stream,
                                const char* path) {
  for (nwProtocolLayer* l = layer; l; l = l->GetLower()) {
    const uint32_t type = l->GetType();
    if (type == 0) return nullptr;
    // Layers above the push layer leave the choice to the ones below.
    if (type > NW_LAYER_TYPE_OTA_PUSH) continue;
    const nwBodyStoreLinks& links = nw_BodyStoreLinks();
    if (type == NW_LAYER_TYPE_OTA_PUSH) return links.openPushMessage ? links.openPushMessage(url) : nullptr;
    return links.createHttpStore ? links.createHttpStore(url, cacheId, stream, path) : nullptr;
  }
  return nullptr;
}

IHTTPcache* nw_CreateCidCacheStore(nwProtocolLayer* layer, const char* contentId, uint32_t cacheId, int32_t stream,
                                   const char* path) {
  if (!contentId || !*contentId) return nullptr;
  if (std::strcmp(contentId, "cid:") == 0 || std::strcmp(contentId, "CID:") == 0)
    return nw_CreateCacheStore(layer, contentId, cacheId, stream, path);
  const size_t size = std::strlen(contentId) + 5;
  auto* key = static_cast<char*>(fw_Alloc(size));
  if (!key) return nullptr;
  std::snprintf(key, size, "cid:%s", contentId);
  IHTTPcache* store = nw_CreateCacheStore(layer, key, cacheId, stream, path);
  fw_Free(key);
  return store;
}
