// A protocol layer of the tests that only has a type and a layer below it:
// chains for the lookups that walk down by type. Every transport operation
// fails.
#pragma once

#include <cstdint>

#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwProtocolLayer.h"

namespace nwtest {

class TypedLayer final : public nwProtocolLayer {
 public:
  TypedLayer(uint32_t type, nwProtocolLayer* below)
      : nwProtocolLayer(nw_Context().LayerServices()), m_type(type), m_below(below) {}
  uint32_t GetType() override { return m_type; }
  nwProtocolLayer* GetLower() override { return m_below; }
  fwResult OpenAddress(const fwSocketAddress&, uint32_t) override { return FW_FAIL; }
  fwResult Send(const void*, int32_t, int32_t*) override { return FW_FAIL; }
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult Receive(void*, int32_t, int32_t*) override { return FW_FAIL; }
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult OpenSocket() override { return FW_FAIL; }

 private:
  uint32_t m_type;
  nwProtocolLayer* m_below;
};

}  // namespace nwtest
