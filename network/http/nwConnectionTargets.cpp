/*
 * Picks the host and port a chain connects to, and finds protocol plug-ins by name. Host and port
 * apply the same https test, so an https URL bypasses the proxy's values in both. The plug-in
 * lookup is separate: it creates the object, reads its type bit and may store both in the
 * factory's holders.
 */
#include "network/http/nwConnectionTargets.h"

#include "framework/fwComponentManager.h"
#include "framework/fwString.h"
#include "network/http/nwUrl.h"

namespace {

constexpr const char kPluginPrefix[] = "NET:Protocol:";
constexpr uint32_t kSecureTransportBit = 4096;
constexpr uint32_t kDatagramSecurityBit = 128;

// A holder takes the object with a reference of its own.
void Hold(IBase** holder, IBase* object) {
  // Holding the same object again must not change its count. Otherwise the new reference is taken
  // before the old one is dropped.
  if (*holder == object) return;
  if (object) object->AddRef();
  if (*holder) (*holder)->Release();
  *holder = object;
}

constexpr int32_t kHttpPort = 80;
constexpr int32_t kHttpsPort = 443;

bool IsHttps(const nwUrl* url) {
  const nwUrlData* record = url ? url->Record() : nullptr;
  return record && record->scheme == NW_SCHEME_HTTPS;
}

// Returns 0 when there is no URL, record or explicit port, which lets the caller fall back to a
// default.
int32_t ExplicitPort(const nwUrl* url) {
  const nwUrlData* record = url ? url->Record() : nullptr;
  return record ? record->port : 0;
}

}  // namespace

const char* nw_GetTargetHost(const nwTargetProxy* activeProxy, const nwUrl* url) {
  if (activeProxy && !IsHttps(url)) return activeProxy->host;
  const char* host = url ? url->Component(NW_URL_HOST) : nullptr;
  return host && host[0] ? host : nullptr;
}

int32_t nw_GetTargetPort(const nwTargetProxy* activeProxy, const nwUrl* url) {
  if (!url) return kHttpPort;
  const int32_t port = ExplicitPort(url);
  if (activeProxy) {
    if (IsHttps(url)) return port ? port : kHttpPort;
    // The entry's port is a 16-bit port number: all of it counts.
    return activeProxy->port;
  }
  if (port) return port;
  return IsHttps(url) ? kHttpsPort : kHttpPort;
}

uint32_t nw_LookupPlugin(nwPluginHolders* factory, int32_t kind, int32_t slot, const char* text) {
  if (!text) return 0;
  fwString name(kPluginPrefix);
  if (!name.Append(text)) return 0;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  fwClassId id = 0;
  IBase* object = nullptr;
  // An unregistered name ends here, before an instance is created; the id itself is not used
  // further.
  if (!cm || !fw_Succeeded(cm->GetClassIdByName(name, &id))) return 0;
  if (!fw_Succeeded(cm->CreateInstanceByName(name, &object)) || !object) {
    if (object) object->Release();
    return 0;
  }
  uint32_t bit = 0;
  if (fw_Failed(static_cast<IProtocolPlugin*>(object)->GetType(&bit))) {
    object->Release();
    return 0;
  }
  // For kind 2 a plug-in reporting 4096 is recorded and returned as 128; other bits pass
  // unchanged.
  if (kind == 2 && bit == kSecureTransportBit) bit = kDatagramSecurityBit;
  if (factory && slot == NW_PLUGIN_SLOT_SCHEME) {
    factory->schemeBit = bit;
    Hold(&factory->scheme, object);
  } else if (factory && slot == NW_PLUGIN_SLOT_PORT) {
    factory->portBit = bit;
    Hold(&factory->port, object);
  }
  // Drops the creation reference: the object lives on through the holder's own reference if a slot
  // took it.
  object->Release();
  return bit;
}
