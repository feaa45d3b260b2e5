// The component's own protocol layers (see nwComponentChainLayers.h).
#include "network/http/nwComponentChainLayers.h"

#include <new>

#include "network/http/nwHttpHandler.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/plugin/nwPluginLayer.h"
#include "network/http/plugin/nwPluginSession.h"
#include "network/http/transport/nwPipeline.h"
#include "network/push/nwOTA.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/http/transport/nwRtspSession.h"
#include "network/http/nwWapPushHandler.h"
#include "network/wap/nwWapServices.h"
#include "network/wap/nwWspSession.h"
#include "network/wap/nwWtpBearer.h"

// Makes the layers of a protocol chain when the chain factory asks for them, passing on the
// services they need from the network context. The makers keep no pointer to what they return. A
// result can be null, since nwHttpHandler::Make and the direct allocations use the non-throwing
// new. Making the HTTP handler also starts the layers under it, because its constructor asks the
// same factory for the next one.
nwProtocolSession* nwComponentChainLayers::HttpHandler(nwProtocolFactory* factory, uint8_t) {
  return nwHttpHandler::Make(factory, m_context.HolderParts(), m_context.SessionServices());
}

nwProtocolSession* nwComponentChainLayers::WapHandler(nwProtocolFactory* factory) {
  return nwWapPushHandler::Make(factory, m_context.SessionServices(), m_context.WapServices());
}

nwProtocolSession* nwComponentChainLayers::PluginSession(nwProtocolFactory* factory, INetProtocolPlugin* plugin,
                                                         uint32_t bit, nwProtocolLayer* lower) {
  return nwProtocolPluginAdapter::Make(factory, plugin, bit, lower);
}

// Here the lower layer comes in as an argument; unlike the plug-in session, this adapter is also
// given the context's layer services.
nwProtocolLayer* nwComponentChainLayers::PluginLayer(nwProtocolFactory* factory, INetProtocolPlugin* plugin,
                                                     uint32_t bit, nwProtocolLayer* lower) {
  return nwPluginLayerAdapter::Make(factory, plugin, bit, lower, m_context.LayerServices());
}

nwProtocolLayer* nwComponentChainLayers::PipelinedSession(nwProtocolFactory* factory) {
  return nwPipelinedSession::Make(factory, m_context.PipelineServices());
}

nwProtocolLayer* nwComponentChainLayers::OtaSession(nwProtocolFactory* factory) {
  return nwOTA::Make(factory, m_context.PushServices());
}

nwProtocolLayer* nwComponentChainLayers::WtpBearer(nwProtocolFactory* factory) {
  return nwWtpBearer::Make(factory, m_context.WapServices());
}

nwProtocolLayer* nwComponentChainLayers::OtaBearer(nwProtocolFactory* factory) {
  return nwOTABearer::Make(factory, m_context.PushServices());
}

nwProtocolLayer* nwComponentChainLayers::WspSession(nwProtocolFactory* factory) {
  // The factory is dereferenced for its option byte, so it must not be null. Running out of memory
  // gives a null layer, not an exception.
  return new (std::nothrow) nwWspSession(factory, factory->OptionByte(), m_context.WapServices());
}

nwProtocolLayer* nwComponentChainLayers::StreamTransport(nwProtocolFactory* factory) {
  return new (std::nothrow) nwRtspSession(factory, factory->OptionByte(), m_context.LayerServices());
}

nwProtocolLayer* nwComponentChainLayers::DatagramTransport(nwProtocolFactory* factory) {
  return new (std::nothrow) nwRtpChannel(factory, m_context.LayerServices());
}

nwChainLayers& nwNetworkContext::ChainLayers() {
  // Built on the first call and bound to that call's context; later calls return the same object,
  // whichever context they are made on.
  static nwComponentChainLayers layers(*this);
  return layers;
}
