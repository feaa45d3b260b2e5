/*
 * Picks the factory that makes a body store by walking down the protocol layers until one of them
 * decides. Stores for parts named by a Content-ID take the same path, with a "cid:" key in place
 * of the URL. The factories come from the network context and are looked up for each choice.
 */
#include "network/http/nwBodyStoreChoice.h"

#include <cstdio>
#include <cstring>

#include "framework/fwMemory.h"
#include "network/cache/nwBodyStores.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/push/nwPushCacheFactory.h"

IHTTPcache* nwBodyStoreChoice::Create(nwProtocolLayer* layer, const char* url, uint32_t cacheId, int32_t stream,
                                      const char* path) const {
  // A chain of types 0x20000, 0x10000 skips the first layer and takes the push factory at the
  // second.
  for (nwProtocolLayer* l = layer; l; l = l->GetLower()) {
    const uint32_t type = l->GetType();
    if (type == 0) return nullptr;
    // Layers above the push layer leave the choice to the ones below.
    if (type > NW_LAYER_TYPE_OTA_PUSH) continue;
    // The push factory reads only the URL: the store is the push message's.
    nwBodyStoreFactory* factory = type == NW_LAYER_TYPE_OTA_PUSH ? m_factories.Push() : m_factories.Http();
    // The first deciding layer ends the walk, even when its factory is null or makes no store.
    return factory ? factory->CreateHTTPcache(url, cacheId, stream, path) : nullptr;
  }
  return nullptr;
}

IHTTPcache* nwBodyStoreChoice::CreateForCid(nwProtocolLayer* layer, const char* contentId, uint32_t cacheId,
                                            int32_t stream, const char* path) const {
  if (!contentId || !*contentId) return nullptr;
  if (std::strcmp(contentId, "cid:") == 0 || std::strcmp(contentId, "CID:") == 0)
    return Create(layer, contentId, cacheId, stream, path);
  // Four characters for "cid:" and one for the ending zero: the text "abc" needs 8 bytes.
  const size_t size = std::strlen(contentId) + 5;
  auto* key = static_cast<char*>(fw_Alloc(size));
  if (!key) return nullptr;
  std::snprintf(key, size, "cid:%s", contentId);
  IHTTPcache* store = Create(layer, key, cacheId, stream, path);
  fw_Free(key);
  return store;
}

namespace {

// The network context's two factories, asked at every choice.
class ComponentStoreFactories final : public nwStoreFactories {
 public:
  explicit ComponentStoreFactories(nwNetworkContext& context) : m_context(context) {}
  nwBodyStoreFactory* Http() override { return m_context.HttpCacheFactory(); }
  nwBodyStoreFactory* Push() override { return m_context.PushCacheFactory(); }

 private:
  nwNetworkContext& m_context;
};

}  // namespace

nwStoreFactories& nwNetworkContext::StoreFactories() {
  // Bound to the context of the first call and shared by later ones.
  static ComponentStoreFactories factories(*this);
  return factories;
}
