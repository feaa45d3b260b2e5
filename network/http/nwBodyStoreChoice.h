// The choice of the body store for a response or one part of it: the
// protocol chain under the asking layer decides between the push store
// factory (a chain with the OTA push layer) and the HTTP cache store
// factory, both handed out by the network context. Runs on the UI thread;
// no locks.
#pragma once

#include <cstdint>

class IHTTPcache;
class nwProtocolLayer;

// Layer types the choice looks at.
constexpr uint32_t NW_LAYER_TYPE_OTA_PUSH = 0x10000;

// The store for a response of the URL, made by the factory the chain from
// `layer` down chooses: type 0 none, the OTA push layer the push factory,
// a type above it the layer below, any other the HTTP cache factory. Null
// when no layer decides or the factory makes none.
IHTTPcache* nw_CreateCacheStore(nwProtocolLayer* layer, const char* url, uint32_t cacheId, int32_t stream,
                                const char* path);
// The store for a part named by its Content-ID: the key "cid:" followed by
// the text (the texts "cid:" and "CID:" alone are used as they are); an
// empty or null text gives none.
IHTTPcache* nw_CreateCidCacheStore(nwProtocolLayer* layer, const char* contentId, uint32_t cacheId, int32_t stream,
                                   const char* path);
