/*
 * Decides which layers a connection needs for one request and makes them from the top down. The
 * builder at the end first keeps the current session or takes a parked tunnel, and otherwise fills
 * a short-lived factory and asks it for a chain. The factory works out a bit mask from the URL's
 * scheme and port, the active proxy and the connection checks, unless a preset mask replaces all
 * that. Layers are then taken from the mask, highest bit first, with the mask, the plug-in slots
 * and the port text as shared state. URL and descriptor must therefore be set before the chain is
 * built.
 */
#include "network/http/plugin/nwProtocolFactory.h"

#include <cstdio>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwSessionConfig.h"
#include "network/http/plugin/nwChainedSession.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/transport/nwTunnelPark.h"
#include "network/http/text/nwTextUtil.h"

namespace {

constexpr uint16_t kDefaultPort = 80;
constexpr const char kPushPluginName[] = "Push:App:POLayer";
constexpr const char kWdpPluginName[] = "NET:Protocol:SMSbasedWDP";
constexpr const char kPluginPrefix[] = "NET:Protocol:";

// The factory operations, for the plug-in preparation rules.
constexpr int kOpTop = 5;
constexpr int kOpNext = 6;
constexpr int kOpTopOfType = 7;
constexpr int kOpOfType = 8;

// The comparison is signed, so bit 31 turns negative and does not count as a plug-in session,
// although TakeHighestBit can return it.
bool IsPluginSessionBit(uint32_t bit) { return int32_t(bit) > int32_t(NW_LAYER_HTTP); }

// DEFAULT_PIPELINE of "HTTP_SETTING" as a one-byte boolean; false when it
// is missing or cannot be read.
bool ReadDefaultPipeline() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return false;
  auto* store = holder.As<ISettingsStore>();
  mwSettingsEntry* entry = nullptr;
  if (!store || !fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, "DEFAULT_PIPELINE", &entry)) || !entry)
    return false;
  uint8_t value = 0;
  uint32_t size = 1;
  if (!fw_Succeeded(store->Read(entry, CFG_TYPE_BOOL, &value, &size))) return false;
  return value != 0;
}

// A plug-in created by a registry name (one reference), or null.
INetProtocolPlugin* CreatePluginByName(const char* name) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm || !name) return nullptr;
  fwClassId id = 0;
  // The id itself is not used afterwards; the lookup only stops a name the component manager does
  // not know before an object is created for it.
  if (!fw_Succeeded(cm->GetClassIdByName(name, &id))) return nullptr;
  IBase* object = nullptr;
  if (!fw_Succeeded(cm->CreateInstanceByName(name, &object)) || !object) {
    // A failed call may still have handed out an object, and its reference has to be given back
    // here.
    if (object) object->Release();
    return nullptr;
  }
  return static_cast<INetProtocolPlugin*>(object);
}

// The plug-in gets the address of a local word that holds its own pointer. That address is valid
// only until SetMode returns.
void SetModeWord(INetProtocolPlugin* plugin) {
  uintptr_t word = reinterpret_cast<uintptr_t>(plugin);
  plugin->SetMode(&word);
}

}  // namespace

// ------------------------------------------------------------------ life

nwProtocolFactory* nwProtocolFactory::Create(int32_t kind, uint32_t presetMask, nwChainLayers& layers,
                                             nwChainChecks& checks) {
  // Every later test of m_kind relies on this check: whatever is not NW_CHAIN_HTTP is handled as
  // the WAP chain.
  if (kind != NW_CHAIN_HTTP && kind != NW_CHAIN_WAP) return nullptr;
  auto* factory = new (std::nothrow) nwProtocolFactory(kind, layers, checks);
  if (!factory) return nullptr;
  factory->SetPresetTypes(presetMask);
  return factory;
}

nwProtocolFactory::~nwProtocolFactory() {
  // The slot is emptied before the release, so nothing that runs during Release can find the old
  // pointer in it.
  if (IBase* p = m_plugins.port) {
    m_plugins.port = nullptr;
    p->Release();
  }
  if (IBase* s = m_plugins.scheme) {
    m_plugins.scheme = nullptr;
    s->Release();
  }
  if (m_descriptor) m_descriptor->Release();
}

void nwProtocolFactory::SetUrl(const nwUrl* url) {
  m_url.Clear();
  if (url) m_url.Assign(url);
}

void nwProtocolFactory::SetDescriptor(nwSessionConfig* descriptor) {
  // The new descriptor gets its reference before the old one is released, so setting the same
  // descriptor again cannot destroy it in between.
  if (descriptor) descriptor->AddRef();
  if (m_descriptor) m_descriptor->Release();
  m_descriptor = descriptor;
}

uint8_t nwProtocolFactory::OptionByte() const { return m_descriptor ? m_descriptor->immediateStart : 0; }

int32_t nwProtocolFactory::SecondWord() const { return m_descriptor ? m_descriptor->sessionValue : 0; }

bool nwProtocolFactory::ProxyOf(nwSessionConfig* config, nwTargetProxy* out) {
  nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;
  if (!proxy) return false;
  *out = nwTargetProxy{proxy->host, proxy->port};
  return true;
}

bool nwProtocolFactory::ActiveProxy(nwTargetProxy* out) const { return ProxyOf(m_descriptor, out); }

// The caller receives a reference of its own and must release it; the slot keeps the factory's. If
// both slots carry the same bit, the scheme plug-in wins. Null means that neither slot serves the
// bit.
INetProtocolPlugin* nwProtocolFactory::GetPlugin(uint32_t bit) {
  IBase* plugin = nullptr;
  if (m_plugins.scheme && bit == m_plugins.schemeBit) {
    plugin = m_plugins.scheme;
  } else if (m_plugins.port && bit == m_plugins.portBit) {
    plugin = m_plugins.port;
  }
  if (plugin) plugin->AddRef();
  return static_cast<INetProtocolPlugin*>(plugin);
}

// ------------------------------------------------------------- the mask

bool nwProtocolFactory::ActiveProxy(const char** host, uint16_t* port, uint8_t* pipelining) const {
  // The host text is not copied: it stays with the descriptor's proxy entry. On false the outputs
  // are untouched, so callers set their defaults first.
  nwSessionProxy* entry = m_descriptor ? m_descriptor->GetActiveProxy() : nullptr;
  if (!entry) return false;
  *host = entry->host;
  *port = entry->port;
  *pipelining = entry->secondFlag;
  return true;
}

void nwProtocolFactory::FormatPortText() {
  const nwUrlData* record = m_url.Record();
  static_assert(sizeof m_portText >= NW_PORT_TEXT_SIZE);
  nw_FormatPortText(record ? record->port : 0, m_portText);
}

nwProtocolSession* nwProtocolFactory::BuildChain() {
  // Emptied for every build, because only an http URL with a port fills it and Prepare later
  // appends it to a plug-in name.
  m_portText[0] = 0;
  nwProtocolSession* top = m_kind == NW_CHAIN_HTTP ? BuildHttpChain() : BuildWapChain();
  // A session whose layers below could not be made (a refused plug-in)
  // could never connect, and nothing would ever end it: no chain.
  auto* chained = dynamic_cast<nwChainedSession*>(top);
  if (chained && !chained->GetLower()) {
    delete top;
    return nullptr;
  }
  return top;
}

nwProtocolSession* nwProtocolFactory::BuildHttpChain() {
  // A preset mask is taken as it stands: the host checks, the plug-in lookups and the pipeline
  // choice below are all skipped.
  if (m_preset) {
    m_mask = m_preset;
    return CreateTopLayer(0, m_portText);
  }
  const nwUrlData* record = m_url.Record();
  const char* host = nullptr;
  uint16_t port = 0;
  uint8_t pipelining = 0;
  const bool hasEntry = ActiveProxy(&host, &port, &pipelining);
  // Without a usable proxy host the checks look at the URL's own host. An entry with a null host
  // still counts as an entry for the pipelining choice further down.
  if (!hasEntry || !host) {
    host = m_url.Component(NW_URL_HOST);
    port = record ? uint16_t(record->port) : 0;
  }
  // Host checks: a pipeline that can take the request, or room for one more
  // connection to the host.
  bool accepted = false;
  if (m_checks.PipelineDefault() || pipelining) {
    // A port of 0 is asked about as 80. When a pipeline accepts the request, the pool is not asked
    // at all.
    accepted = m_checks.PipelineCanAccept(host, port ? port : kDefaultPort, m_priority);
  }
  if (!accepted && !m_checks.PoolCanOpen(host)) return nullptr;

  uint32_t mask = NW_LAYER_HTTP | NW_LAYER_TRANSPORT;
  const uint8_t scheme = record ? record->scheme : uint8_t(NW_SCHEME_NONE);
  switch (scheme) {
    case NW_SCHEME_OTHER:
      // A lookup that yields 0 adds nothing to the mask, so the chain then goes on without a
      // scheme plug-in.
      mask |= nw_LookupPlugin(&m_plugins, NW_CHAIN_HTTP, NW_PLUGIN_SLOT_SCHEME, m_url.Component(NW_URL_SCHEME_TEXT));
      break;
    case NW_SCHEME_HTTPS: {
      const uint32_t bit = nw_LookupPlugin(&m_plugins, NW_CHAIN_HTTP, NW_PLUGIN_SLOT_SCHEME, "https:");
      // Without a secure transport the exchange would go out in the clear
      // (cookies and credentials included): no chain.
      if (bit == 0) return nullptr;
      mask |= bit;
      break;
    }
    // This replaces the mask instead of adding to it, but the pipeline or WAP bit can still be
    // added below.
    case NW_SCHEME_PUSH: mask = NW_LAYER_HTTP | NW_LAYER_OTA | NW_LAYER_TRANSPORT; break;
    default: break;
  }
  if (scheme == NW_SCHEME_HTTPS) {
    // Never pipelined.
    if (m_checks.PoolLimit() != 0) mask |= NW_LAYER_WAP;
  } else if (hasEntry && pipelining) {
    // The order decides: the proxy's flag first, then the stored setting, then the pool limit. At
    // most one of the pipeline and WAP bits is added here.
    mask |= NW_LAYER_PIPELINE;
  } else if (ReadDefaultPipeline()) {
    mask |= NW_LAYER_PIPELINE;
  } else if (m_checks.PoolLimit() != 0) {
    mask |= NW_LAYER_WAP;
  }
  // Only an http URL with a port of its own can bring in a port plug-in. The formatted text stays
  // in m_portText, since Prepare needs it to make a replacement plug-in.
  if (scheme == NW_SCHEME_HTTP && record && record->port != 0) {
    FormatPortText();
    mask |= nw_LookupPlugin(&m_plugins, NW_CHAIN_HTTP, NW_PLUGIN_SLOT_PORT, m_portText);
  }
  m_mask = mask;
  return CreateTopLayer(0, m_portText);
}

nwProtocolSession* nwProtocolFactory::BuildWapChain() {
  if (!m_preset) {
    const char* host = nullptr;
    uint16_t port = 0;
    uint8_t pipelining = 0;
    // A gateway chain needs its gateway: no fall-back to the URL's host.
    if (!ActiveProxy(&host, &port, &pipelining) || !host) return nullptr;
    if (!m_checks.PoolCanOpen(host)) return nullptr;
    const nwUrlData* record = m_url.Record();
    const uint8_t scheme = record ? record->scheme : uint8_t(NW_SCHEME_NONE);
    uint32_t mask = NW_LAYER_HTTP | NW_LAYER_WAP | NW_LAYER_TRANSPORT;
    switch (scheme) {
      case NW_SCHEME_OTHER:
        mask |= nw_LookupPlugin(&m_plugins, NW_CHAIN_WAP, NW_PLUGIN_SLOT_SCHEME, m_url.Component(NW_URL_SCHEME_TEXT));
        break;
      case NW_SCHEME_HTTPS: {
        const uint32_t bit = nw_LookupPlugin(&m_plugins, NW_CHAIN_WAP, NW_PLUGIN_SLOT_SCHEME, "https:");
        if (bit == 0) return nullptr;  // no exchange in the clear
        mask |= bit;
        break;
      }
      case NW_SCHEME_PUSH: mask = NW_LAYER_HTTP | NW_LAYER_OTA | NW_LAYER_WAP | NW_LAYER_TRANSPORT; break;
      case NW_SCHEME_HTTP:
        // A missing record gives NW_SCHEME_NONE above, so there is a record in this case.
        if (record->port != 0) {
          FormatPortText();
          mask |= nw_LookupPlugin(&m_plugins, NW_CHAIN_WAP, NW_PLUGIN_SLOT_PORT, m_portText);
        }
        break;
      default: break;
    }
    m_mask = mask;
  } else {
    // A preset skips the gateway check here, but TopOfBit still refuses the WAP handler when the
    // descriptor has no active proxy.
    m_mask = m_preset;
  }
  return CreateTopLayer(0, m_portText);
}

// Clears the finished bits for good and returns the highest one left, or 0. The returned bit stays
// in the mask, so the caller must pass it as done next time or get the same layer again. With mask
// 0x13 and doneBits 0x10, the mask becomes 0x03 and the result is 0x02.
uint32_t nwProtocolFactory::TakeHighestBit(uint32_t doneBits) {
  m_mask &= ~doneBits;
  if (m_mask == 0) return 0;
  uint32_t bit = 1u << 31;
  while (!(m_mask & bit)) bit >>= 1;
  return bit;
}

// ------------------------------------------------- plug-in preparation

bool nwProtocolFactory::Prepare(INetProtocolPlugin*& plugin, uint32_t bit, int operation) {
  const bool whole = operation == kOpTop || operation == kOpTopOfType;
  // Lower layers of a WAP chain get the mode only and are not asked whether they need the URL.
  if (!whole && m_kind == NW_CHAIN_WAP) {
    SetModeWord(plugin);
    return true;
  }
  uint8_t wantsUrl = 0;
  plugin->NeedsUrl(&wantsUrl);
  if (wantsUrl) {
    nwUrlData* record = m_url.Record();
    // Every way out of this block has to count the use down again, including the early returns
    // below.
    const char* text = m_url.GetText();  // composing counts one use
    if (!whole) {
      // Lower layers get the text once; the answer is not looked at.
      plugin->SetUrl(text);
    } else if (fw_Failed(plugin->SetUrl(text))) {
      if (operation == kOpTop && m_kind == NW_CHAIN_HTTP) {
        if (plugin == m_plugins.port) {
          // The refusing port plug-in is replaced by a new object of its
          // name.
          plugin->Release();
          // Two references go: the caller's just before and now the factory's, so the slot has to
          // be emptied as well.
          m_plugins.port->Release();
          m_plugins.port = nullptr;
          fwString name(kPluginPrefix);
          name.Append(m_portText);
          INetProtocolPlugin* fresh = CreatePluginByName(name.GetString());
          if (!fresh) {
            plugin = nullptr;
            if (record) record->CountDownUse();
            return false;
          }
          // The new object's one reference now belongs to the slot. GetPlugin adds another for the
          // caller, which balances the release at the end of TopOfBit.
          m_plugins.port = fresh;  // the factory's reference
          plugin = GetPlugin(bit);
          if (!plugin) {
            if (record) record->CountDownUse();
            return false;
          }
          plugin->SetUrl(text);
        }
      } else {
        // Asked once more; the answer is not looked at.
        if (INetProtocolPlugin* again = GetPlugin(bit)) {
          again->SetUrl(text);
          again->Release();
        }
      }
    }
    if (record) record->CountDownUse();
  }
  SetModeWord(plugin);
  return true;
}

// ------------------------------------------------------------- creation

nwProtocolSession* nwProtocolFactory::TopOfBit(uint32_t bit, nwProtocolLayer* lower, int operation) {
  if (bit == 0) return nullptr;
  nwChainLayers& layers = m_layers;
  if (bit == NW_LAYER_HTTP) {
    if (operation == kOpTopOfType) return nullptr;
    if (m_kind == NW_CHAIN_HTTP) return layers.HttpHandler(this, m_pluginSession);
    // The WAP handler needs the session registry and a gateway entry.
    if (!m_checks.HasSessionRegistry()) return nullptr;
    if (!m_descriptor || !m_descriptor->GetActiveProxy()) return nullptr;
    return layers.WapHandler(this);
  }
  INetProtocolPlugin* plugin = GetPlugin(bit);
  if (!plugin) return nullptr;
  nwProtocolSession* result = nullptr;
  if (Prepare(plugin, bit, operation) && plugin) {
    if (IsPluginSessionBit(bit)) {
      // Set before the adapter is made, so that an HTTP handler requested from this factory from
      // then on is told that a plug-in session is in use.
      if (m_kind == NW_CHAIN_HTTP) m_pluginSession = 1;
      result = layers.PluginSession(this, plugin, bit, lower);
    }
  }
  if (plugin) plugin->Release();
  return result;
}

nwProtocolLayer* nwProtocolFactory::PluginPath(uint32_t bit, nwProtocolLayer* lower, int operation) {
  INetProtocolPlugin* plugin = GetPlugin(bit);
  if (plugin) {
    // The result can be ignored: the operations that lead here are the lower-layer ones, and for
    // these Prepare neither fails nor exchanges the plug-in.
    Prepare(plugin, bit, operation);
  } else {
    const char* name = nullptr;
    if (m_kind == NW_CHAIN_HTTP) {
      // Other bits leave the name null in an HTTP chain, and CreatePluginByName then returns null.
      // A WAP chain falls back to the one WDP name whatever the bit.
      if (bit == NW_LAYER_PUSH_APP) name = kPushPluginName;
    } else {
      name = kWdpPluginName;
    }
    plugin = CreatePluginByName(name);
    if (!plugin) return nullptr;
    // A plug-in made by name gets its mode but is not offered the URL.
    SetModeWord(plugin);
  }
  nwProtocolLayer* result = nullptr;
  if (bit < NW_LAYER_HTTP) result = m_layers.PluginLayer(this, plugin, bit, lower);
  // The adapter holds a reference of its own.
  plugin->Release();
  return result;
}

nwProtocolLayer* nwProtocolFactory::NextOfBit(uint32_t bit, nwProtocolLayer* lower, int operation) {
  if (bit == 0 || bit >= NW_LAYER_HTTP) return nullptr;
  nwChainLayers& layers = m_layers;
  // By type, only layers made from plug-ins can be had; the built-in ones are refused. The
  // pipeline bit is built in for HTTP chains only, so in a WAP chain it goes on to PluginPath.
  if (operation == kOpOfType) {
    if (bit == NW_LAYER_TRANSPORT || bit == NW_LAYER_WAP || bit == NW_LAYER_OTA) return nullptr;
    if (m_kind == NW_CHAIN_HTTP && bit == NW_LAYER_PIPELINE) return nullptr;
    return PluginPath(bit, lower, operation);
  }
  if (m_kind == NW_CHAIN_HTTP) {
    switch (bit) {
      case NW_LAYER_PIPELINE: return layers.PipelinedSession(this);
      case NW_LAYER_OTA: return layers.OtaSession(this);
      case NW_LAYER_TRANSPORT: return WithIdleTimeout(layers.StreamTransport(this));
      // The same bit means different layers by chain kind: a WSP session here, a WTP bearer in the
      // WAP chain below.
      case NW_LAYER_WAP: return layers.WspSession(this);
      default: return PluginPath(bit, lower, operation);
    }
  }
  switch (bit) {
    case NW_LAYER_TRANSPORT: return WithIdleTimeout(layers.DatagramTransport(this));
    case NW_LAYER_WAP: return layers.WtpBearer(this);
    case NW_LAYER_OTA: return layers.OtaBearer(this);
    default: return PluginPath(bit, lower, operation);
  }
}

nwProtocolLayer* nwProtocolFactory::WithIdleTimeout(nwProtocolLayer* transport) const {
  // A value of zero or less leaves the transport's timeout as it was, and a null transport is
  // passed through.
  if (transport && SecondWord() > 0) transport->SetIdleTimeout(SecondWord());
  return transport;
}

nwProtocolSession* nwProtocolFactory::CreateTopLayer(uint32_t doneBits, const char* /*portText*/) {
  const uint32_t bit = TakeHighestBit(doneBits);
  // Also covers the 0 of an empty mask. A mask with only lower layers left has no top session to
  // offer.
  if (bit < NW_LAYER_HTTP) return nullptr;
  return TopOfBit(bit, nullptr, kOpTop);
}

nwProtocolLayer* nwProtocolFactory::CreateNextLayer(uint32_t doneBits) {
  const uint32_t bit = TakeHighestBit(doneBits);
  // Going down the chain relies on the caller naming the bits already built; the mask remembers
  // them between calls.
  return NextOfBit(bit, nullptr, kOpNext);
}

nwProtocolSession* nwProtocolFactory::CreateTopLayerOfType(uint32_t bit, nwProtocolLayer* lower) {
  if (bit == NW_LAYER_HTTP) return nullptr;
  return TopOfBit(bit, lower, kOpTopOfType);
}

nwProtocolLayer* nwProtocolFactory::CreateLayerOfType(uint32_t bit, nwProtocolLayer* lower) {
  return NextOfBit(bit, lower, kOpOfType);
}

// ------------------------------------------------- the transaction's seam

nwProtocolSession* nwFactoryChainBuilder::Build(const nwChainRequest& request) {
  nwUrl* url = request.url;
  if (request.newLocation) {
    const bool pipelined = m_checks.PipelineDefault() || m_checks.FirstProxyPipelines();
    const bool activeProxy = request.config && request.config->GetActiveProxy();
    // When the redirect check says keep, the current session is handed back and no factory is
    // made.
    if (nw_CheckRedirect(request.url, request.newLocation, pipelined, activeProxy) == NW_REDIRECT_KEEP) {
      return request.current;
    }
    url = request.newLocation;
  }
  // An https request through a proxy takes a kept tunnel to its origin.
  nwTargetProxy proxy = {nullptr, 0};
  const bool proxied = nwProtocolFactory::ProxyOf(request.config, &proxy);
  // A tunnel found here is used as it is, so neither the host checks nor the mask come into play.
  if (nwKeptTunnel* kept = nwTunnelPark::Take(url, proxied ? &proxy : nullptr, request.config)) {
    return dynamic_cast<nwProtocolSession*>(kept);
  }
  nwProtocolFactory* factory = nwProtocolFactory::Create(request.chainKind, request.pushType, m_layers, m_checks);
  if (!factory) return nullptr;
  factory->SetPriority(request.priority);
  factory->SetUrl(url);
  factory->SetDescriptor(request.config);
  nwProtocolSession* top = factory->BuildChain();
  // The factory lives only for this one build, so layers must take what they need from it before
  // BuildChain returns. Its destructor gives back the slot plug-ins and the descriptor reference.
  delete factory;
  return top;
}
