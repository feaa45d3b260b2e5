// The protocol chain factory: one short-lived object per chain being built.
// From the URL, the connection's descriptor (the session configuration with
// its chain kind and proxy group), the settings and the protocol plug-ins
// that the registry offers it computes a mask of layer type bits and creates
// the layers from the highest bit down: the top layer itself, every lower
// layer when the layer above asks for it while it is constructed. Also the
// chain builder that the transaction calls. Runs on the UI thread; no locks.
//
// Layers never keep the factory beyond their constructor. The factory holds
// one reference on each cached plug-in and releases them when it goes.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/exchange/nwProtocolSession.h"
#include "network/http/transport/nwConnectionTargets.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/url/nwUrl.h"

class nwProtocolLayer;
class nwSessionConfig;

// Layer type bits (a layer answers its bit through GetType).
enum nwLayerType : uint32_t {
  NW_LAYER_NONE = 0,
  NW_LAYER_TRANSPORT = 8,         // stream transport (kind 1), datagram transport (kind 2)
  NW_LAYER_WAP = 0x100,           // WSP session (kind 1), WTP bearer (kind 2)
  NW_LAYER_PUSH_APP = 0x200,      // "Push:App:POLayer" through the plug-in layer adapter
  NW_LAYER_OTA = 0x10000,         // OTA session (kind 1), OTA bearer (kind 2)
  NW_LAYER_PIPELINE = 0x20000,    // pipelined HTTP session (kind 1)
  NW_LAYER_HTTP = 0x100000,       // HTTP protocol handler (kind 1), WAP handler (kind 2)
};
// Bits above NW_LAYER_HTTP are plug-in sessions; other bits below it are
// plug-in layers.

// The plug-in contract's operations beyond the type (a protocol plug-in
// object created by its "NET:Protocol:" name), in table order.
class INetProtocolPlugin : public IProtocolPlugin {
 public:
  virtual fwResult Reserved7() = 0;                              // 7
  virtual fwResult SetTransportTable(const void* table) = 0;     // 8
  virtual fwResult GetTransportTable(void* table) = 0;           // 9
  virtual fwResult SetNotifyTable(const void* table) = 0;        // 10
  virtual fwResult GetNotifyTable(void* table) = 0;              // 11
  virtual fwResult GetFunctionTable(void* table) = 0;            // 12
  // The address of a pointer-sized word holding the plug-in object itself;
  // the plug-in copies the word during the call.
  virtual fwResult SetMode(uintptr_t* word) = 0;                 // 13
  virtual fwResult NeedsUrl(uint8_t* out) = 0;                   // 14
  // A result with bit 31 set is a refusal.
  virtual fwResult SetUrl(const char* text) = 0;                 // 15
};

class nwProtocolFactory;

// Makers of the layer classes that other units build (the HTTP protocol
// handler comes with the request writer, the pipelined session with the
// pipelining, the adapters with the plug-in contract, the WAP handler, the
// WSP, WTP and OTA layers with the WAP and push code, the transports with
// the socket code). The factory is made with its makers: the component's
// own layers (nwComponentChainLayers.h), or a test's stand-ins. A maker
// that yields null leaves the chain
// without a layer at that level (a missing top layer fails the
// connection).
class nwChainLayers {
 public:
  // The HTTP protocol handler, told whether it runs beneath a plug-in
  // session.
  virtual nwProtocolSession* HttpHandler(nwProtocolFactory* factory, uint8_t underPluginSession) = 0;
  // The WAP handler of a kind 2 chain.
  virtual nwProtocolSession* WapHandler(nwProtocolFactory* factory) = 0;
  // The plug-in session adapter (bits above NW_LAYER_HTTP) and the plug-in
  // layer adapter (bits below); each takes a reference of its own on the
  // plug-in. `lower` is an existing layer to splice the plug-in above, or
  // null.
  virtual nwProtocolSession* PluginSession(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                           nwProtocolLayer* lower) = 0;
  virtual nwProtocolLayer* PluginLayer(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                       nwProtocolLayer* lower) = 0;
  virtual nwProtocolLayer* PipelinedSession(nwProtocolFactory* factory) = 0;  // kind 1, 0x20000
  virtual nwProtocolLayer* OtaSession(nwProtocolFactory* factory) = 0;        // kind 1, 0x10000
  virtual nwProtocolLayer* WtpBearer(nwProtocolFactory* factory) = 0;         // kind 2, 0x100
  virtual nwProtocolLayer* OtaBearer(nwProtocolFactory* factory) = 0;         // kind 2, 0x10000
  virtual nwProtocolLayer* WspSession(nwProtocolFactory* factory) = 0;        // kind 1, 0x100
  // The transports (8): the stream transport of kind 1, the datagram
  // transport of kind 2. The factory gives them the descriptor's idle time.
  virtual nwProtocolLayer* StreamTransport(nwProtocolFactory* factory) = 0;
  virtual nwProtocolLayer* DatagramTransport(nwProtocolFactory* factory) = 0;

 protected:
  ~nwChainLayers() = default;
};

// What a factory asks of the component's pools and settings before it
// builds a chain, asked each time (the records behind the answers are made
// and ended apart from the factories).
class nwChainChecks {
 public:
  // The pipelining settings' DEFAULT_PIPELINE byte, and whether a pipeline
  // can take one more request for the host and port.
  virtual bool PipelineDefault() = 0;
  virtual bool PipelineCanAccept(const char* host, int32_t port, uint8_t priority) = 0;
  // Whether the connection pool lets one more connection to the host open.
  virtual bool PoolCanOpen(const char* host) = 0;
  // The network settings' pool limit (1 without settings).
  virtual int32_t PoolLimit() = 0;
  // Whether the first kind-1 proxy entry pipelines.
  virtual bool FirstProxyPipelines() = 0;
  // Whether the session registry a WAP handler needs exists (the network's
  // start makes it, its stop ends it).
  virtual bool HasSessionRegistry() = 0;

 protected:
  ~nwChainChecks() = default;
};

class nwProtocolFactory final : public nwChainSource {
 public:
  // A factory of kind 1 or 2 with the preset mask (0: none) that builds its
  // layers with `layers` after asking `checks`; null for any other kind or
  // without memory.
  static nwProtocolFactory* Create(int32_t kind, uint32_t presetMask, nwChainLayers& layers, nwChainChecks& checks);
  // Releases the port plug-in, then the scheme plug-in, and the descriptor.
  ~nwProtocolFactory();
  nwProtocolFactory(const nwProtocolFactory&) = delete;
  nwProtocolFactory& operator=(const nwProtocolFactory&) = delete;

  // What the connection copies in before BuildChain. The URL's record is
  // shared; the descriptor is counted while the factory holds it.
  void SetPriority(uint8_t priority) { m_priority = priority; }
  void SetUrl(const nwUrl* url);
  void SetDescriptor(nwSessionConfig* descriptor);

  bool HasPresetTypes() const { return m_preset != 0; }               // 1
  void SetPresetTypes(uint32_t mask) { m_preset = mask; }             // 2
  // Computes the mask and creates the top layer; null when the chain cannot
  // be built (host checks, an https chain without secure transport, no top
  // layer).
  nwProtocolSession* BuildChain();                                    // 4
  // The layer of the highest remaining bit when it is NW_LAYER_HTTP or
  // above; else null.
  nwProtocolSession* CreateTopLayer(uint32_t doneBits, const char* portText);  // 5
  // The layer of the highest remaining bit when it is below NW_LAYER_HTTP;
  // else null. Each layer's constructor calls it with its own bit.
  nwProtocolLayer* CreateNextLayer(uint32_t doneBits) override;      // 6
  // Like 5 and 6 for one given bit, the mask untouched; `lower` goes to the
  // plug-in adapters.
  nwProtocolSession* CreateTopLayerOfType(uint32_t bit, nwProtocolLayer* lower);  // 7
  nwProtocolLayer* CreateLayerOfType(uint32_t bit, nwProtocolLayer* lower);       // 8

  // The cached plug-in of the bit with a reference for the caller, or null.
  INetProtocolPlugin* GetPlugin(uint32_t bit);

  int32_t Kind() const { return m_kind; }
  uint32_t Mask() const { return m_mask; }
  uint8_t Priority() const override { return m_priority; }
  uint8_t PluginSessionFlag() const { return m_pluginSession; }
  nwUrl* Url() override { return &m_url; }
  // The connection's descriptor, counted while the chain is being built.
  nwSessionConfig* Descriptor() const { return m_descriptor; }
  bool ActiveProxy(nwTargetProxy* out) const override;
  // The proxy a configuration has active (null: none): false when none.
  static bool ProxyOf(nwSessionConfig* config, nwTargetProxy* out);
  // The descriptor's option byte handed to the stream transport and the WSP
  // session: the configuration's immediateStart byte (0 unless the request
  // asked to start at once). The transport keeps its socket non-blocking
  // whatever it says (the engine runs every socket on its one UI thread);
  // the WSP session reads it as its no-park flag, so that an HTTP chain's
  // WSP layer parks its connection by default.
  uint8_t OptionByte() const;
  // The descriptor's second word (its per-session idle time-out in
  // seconds) handed to the transports.
  int32_t SecondWord() const;
  const char* PortText() const { return m_portText; }
  uint32_t SchemePluginBit() const { return m_plugins.schemeBit; }
  uint32_t PortPluginBit() const { return m_plugins.portBit; }

 private:
  nwProtocolFactory(int32_t kind, nwChainLayers& layers, nwChainChecks& checks)
      : m_layers(layers), m_checks(checks), m_kind(kind) {}

  nwProtocolSession* BuildHttpChain();
  nwProtocolSession* BuildWapChain();
  uint32_t TakeHighestBit(uint32_t doneBits);
  // The active proxy entry's host and port (false when the descriptor's
  // selector picks none).
  bool ActiveProxy(const char** host, uint16_t* port, uint8_t* pipelining) const;
  void FormatPortText();
  // Plug-in preparation for the operation (5 to 8). False only when a
  // refused port plug-in cannot be replaced (operation 5 of kind 1).
  bool Prepare(INetProtocolPlugin*& plugin, uint32_t bit, int operation);
  nwProtocolSession* TopOfBit(uint32_t bit, nwProtocolLayer* lower, int operation);
  nwProtocolLayer* NextOfBit(uint32_t bit, nwProtocolLayer* lower, int operation);
  nwProtocolLayer* PluginPath(uint32_t bit, nwProtocolLayer* lower, int operation);
  // The transport with the descriptor's idle time when that is above 0 (a
  // time of 0 or less would make every idle second a time-out: the layer
  // then keeps the settings' time-out).
  nwProtocolLayer* WithIdleTimeout(nwProtocolLayer* transport) const;

  nwChainLayers& m_layers;
  nwChainChecks& m_checks;
  int32_t m_kind;
  nwUrl m_url;  // shares the request URL's record
  uint32_t m_mask = 0;
  nwSessionConfig* m_descriptor = nullptr;
  uint8_t m_pluginSession = 0;
  uint8_t m_priority = 0;
  nwPluginHolders m_plugins;
  uint32_t m_preset = 0;
  char m_portText[16] = {};
};

// The transaction's chain builder: a factory of the request's chain kind
// (the push request's type bits as its preset mask) builds the protocol
// session; a redirect keeps the current session or builds a new chain for
// the new location (nw_CheckRedirect). Its factories make their layers with
// the builder's makers and ask the builder's checks.
class nwFactoryChainBuilder final : public nwChainBuilder {
 public:
  nwFactoryChainBuilder(nwChainLayers& layers, nwChainChecks& checks) : m_layers(layers), m_checks(checks) {}
  nwProtocolSession* Build(const nwChainRequest& request) override;

 private:
  nwChainLayers& m_layers;
  nwChainChecks& m_checks;
};
