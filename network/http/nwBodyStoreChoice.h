// The choice of the body store for a response or one part of it: the
// protocol chain under the asking layer decides between the push store
// factory (a chain with the OTA push layer) and the HTTP cache store
// factory. A choice is made with where it finds the two factories (a
// test's, or the component's: the network context's StoreFactories, each
// made only when it is chosen). Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

class IHTTPcache;
class nwBodyStoreFactory;
class nwProtocolLayer;

// Layer types the choice looks at.
constexpr uint32_t NW_LAYER_TYPE_OTA_PUSH = 0x10000;

// The two factories; either may answer null (no store of that kind can be
// made).
class nwStoreFactories {
 public:
  virtual nwBodyStoreFactory* Http() = 0;
  virtual nwBodyStoreFactory* Push() = 0;

 protected:
  ~nwStoreFactories() = default;
};

class nwBodyStoreChoice {
 public:
  explicit nwBodyStoreChoice(nwStoreFactories& factories) : m_factories(factories) {}

  // The store for a response of the URL, made by the factory the chain from
  // `layer` down chooses: type 0 none, the OTA push layer the push factory,
  // a type above it the layer below, any other the HTTP cache factory. Null
  // when no layer decides or the factory makes none.
  IHTTPcache* Create(nwProtocolLayer* layer, const char* url, uint32_t cacheId, int32_t stream,
                     const char* path) const;
  // The store for a part named by its Content-ID: the key "cid:" followed
  // by the text (the texts "cid:" and "CID:" alone are used as they are);
  // an empty or null text gives none.
  IHTTPcache* CreateForCid(nwProtocolLayer* layer, const char* contentId, uint32_t cacheId, int32_t stream,
                           const char* path) const;

 private:
  nwStoreFactories& m_factories;
};
