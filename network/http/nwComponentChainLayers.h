// The component's own protocol layers for the chain factory: the HTTP and
// WAP handlers, the plug-in adapters, the pipelined session, the WSP, WTP
// and OTA layers and the transports, which the network context hands the
// chain builder of its scheduler (nwNetworkContext::ChainLayers). They live
// as long as the process and hold no state but the context they make the
// layers with; UI thread only.
#pragma once

#include "network/http/plugin/nwProtocolFactory.h"

class nwNetworkContext;

// The makers over a network context: each layer is made with the context's
// services for its kind.
class nwComponentChainLayers final : public nwChainLayers {
 public:
  explicit nwComponentChainLayers(nwNetworkContext& context) : m_context(context) {}

  nwProtocolSession* HttpHandler(nwProtocolFactory* factory, uint8_t underPluginSession) override;
  nwProtocolSession* WapHandler(nwProtocolFactory* factory) override;
  nwProtocolSession* PluginSession(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                   nwProtocolLayer* lower) override;
  nwProtocolLayer* PluginLayer(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                               nwProtocolLayer* lower) override;
  nwProtocolLayer* PipelinedSession(nwProtocolFactory* factory) override;
  nwProtocolLayer* OtaSession(nwProtocolFactory* factory) override;
  nwProtocolLayer* WtpBearer(nwProtocolFactory* factory) override;
  nwProtocolLayer* OtaBearer(nwProtocolFactory* factory) override;
  nwProtocolLayer* WspSession(nwProtocolFactory* factory) override;
  nwProtocolLayer* StreamTransport(nwProtocolFactory* factory) override;
  nwProtocolLayer* DatagramTransport(nwProtocolFactory* factory) override;

 private:
  nwNetworkContext& m_context;
};
