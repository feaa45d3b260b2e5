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

namespace {

class ComponentChainLayers final : public nwChainLayers {
 public:
  nwProtocolSession* HttpHandler(nwProtocolFactory* factory, uint8_t underPluginSession) override {
    return nwHttpHandler::Make(factory, underPluginSession);
  }
  nwProtocolSession* WapHandler(nwProtocolFactory* factory) override {
    return nwWapPushHandler::Make(factory, nw_Context().WapServices());
  }
  nwProtocolSession* PluginSession(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                   nwProtocolLayer* lower) override {
    return nwProtocolPluginAdapter::Make(factory, plugin, bit, lower);
  }
  nwProtocolLayer* PluginLayer(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                               nwProtocolLayer* lower) override {
    return nwPluginLayerAdapter::Make(factory, plugin, bit, lower, nw_Context().LayerServices());
  }
  nwProtocolLayer* PipelinedSession(nwProtocolFactory* factory) override {
    return nwPipelinedSession::Make(factory, nw_Context().PipelineServices());
  }
  nwProtocolLayer* OtaSession(nwProtocolFactory* factory) override {
    return nwOTA::Make(factory, nw_Context().PushServices());
  }
  nwProtocolLayer* WtpBearer(nwProtocolFactory* factory) override {
    return nwWtpBearer::Make(factory, nw_Context().WapServices());
  }
  nwProtocolLayer* OtaBearer(nwProtocolFactory* factory) override {
    return nwOTABearer::Make(factory, nw_Context().PushServices());
  }
  nwProtocolLayer* WspSession(nwProtocolFactory* factory) override {
    return new (std::nothrow) nwWspSession(factory, factory->OptionByte(), nw_Context().WapServices());
  }
  nwProtocolLayer* StreamTransport(nwProtocolFactory* factory) override {
    return new (std::nothrow) nwRtspSession(factory, factory->OptionByte(), nw_Context().LayerServices());
  }
  nwProtocolLayer* DatagramTransport(nwProtocolFactory* factory) override {
    return new (std::nothrow) nwRtpChannel(factory, nw_Context().LayerServices());
  }
};

}  // namespace

nwChainLayers& nw_ComponentChainLayers() {
  static constinit ComponentChainLayers layers;
  return layers;
}
