// What the push units reach of the network component, handed to each when
// it is made: the storage that holds their files, the push inbox
// (nwPushStorage), the push content's body-store
// factory, which makes the OTA spools, what the parsers of a posted
// message's headers are made with (the cookie store and the observer of
// response heads), and what their protocol layers are made with.
//
// The component's (nwNetworkContext::PushServices) answers its own
// services, each made on its first use as the component's other units make
// them, so a push unit made before a service exists meets the same one as
// everyone else; a test may hand its own. Lives as long as the units it is
// handed to; UI thread only.
#pragma once

#include <cstdint>

class nwCookieStore;
class nwLayerServices;
class nwStorageSource;
class nwHeadObserver;
class nwPushCacheFactory;
class nwPushStorage;

class nwPushServices {
 public:
  // Made when missing; null without memory.
  virtual nwPushStorage* PushStorage() = 0;
  virtual nwPushCacheFactory* PushCacheFactory() = 0;
  // The storage the push units keep their files in.
  virtual nwStorageSource& Storage() = 0;
  // The parsers' cookie store and head observer (null: none).
  virtual nwCookieStore* CookieStore() = 0;
  virtual nwHeadObserver* SessionHeads() = 0;
  // The component's shared send buffer (nw_GetSendBuffer): *size receives
  // the bytes the caller may use; null (size 0) when there is none.
  virtual char* SendBuffer(uint32_t* size) = 0;
  // What the push and WAP layers are made with.
  virtual nwLayerServices& LayerServices() = 0;

 protected:
  ~nwPushServices() = default;
};
