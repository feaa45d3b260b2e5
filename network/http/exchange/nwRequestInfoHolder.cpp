/*
 * Makes the holder in two steps, construction and then the description, so a caller gets a
 * complete holder or null. OnData creates the receiver when bytes first need one and shares the
 * holder's description with it. Receiver and parser go back to the parts object that made them,
 * while the holder deletes the description itself. The chain lookups keep no state.
 */
#include "network/http/exchange/nwRequestInfoHolder.h"

#include <new>

#include "network/http/transport/nwProtocolLayer.h"

nwRequestInfoHolder* nwRequestInfoHolder::Create(nwHolderParts& parts, nwBodyRecord* record) {
  auto* holder = new (std::nothrow) nwRequestInfoHolder(parts);
  if (!holder) return nullptr;
  // The destructor accepts a holder without description or receiver, so a half-built one can be
  // deleted.
  if (!holder->InitInfo(record)) {
    delete holder;
    return nullptr;
  }
  return holder;
}

bool nwRequestInfoHolder::InitInfo(nwBodyRecord* record) {
  m_info = new (std::nothrow) nwRequestInfo();
  if (!m_info) return false;
  nwRequestInfo* info = m_info;
  info->Reset();
  nw_TakeBodyRecord(&info->challenge, record);
  return true;
}

void nw_TakeBodyRecord(nwAuthChallenge* challenge, nwBodyRecord* record) {
  if (!challenge) return;
  challenge->Clear();
  if (!record) return;
  challenge->kind = record->kind;
  challenge->proxy = record->proxy;
  // For a kind outside this range, such as 5, the data pointer stays with the record.
  if (record->kind <= NW_AUTH_MSN) {
    challenge->data = record->data;
    record->data = nullptr;
  }
  // The challenges chained behind the first one.
  delete challenge->next;
  challenge->next = record->extra;
  record->extra = nullptr;
}

nwRequestInfoHolder::~nwRequestInfoHolder() {
  if (m_info) {
    m_info->Reset();
    delete m_info;
    m_info = nullptr;
  }
  if (m_receiver) {
    m_parts.ReceiverRelease(m_receiver);
    m_receiver = nullptr;
  }
}

int32_t nwRequestInfoHolder::OnData(const uint8_t* data, int32_t length, int32_t flag) {
  // Keeps the holder alive if the receiver drops another reference during the call. The caller
  // must already hold one: from count 0 this pair would go 0, 1, 0 and destroy the holder.
  AddRef();
  int32_t result = -1;
  if (!m_receiver) m_receiver = m_parts.NewReceiver(this, m_info, 1);
  if (m_receiver) result = m_parts.ReceiverData(m_receiver, data, length, flag);
  Release();
  return result;
}

nwResponseParser* nwRequestInfoHolder::CreateParser() {
  return m_parts.NewParser();
}

void nwRequestInfoHolder::DestroyParser(nwResponseParser* parser) {
  if (!parser) return;
  m_parts.DestroyParser(parser);
}

namespace nwProtocolChain {

nwProtocolLayer* FindLayer(nwProtocolLayer* first, uint32_t type) {
  for (nwProtocolLayer* layer = first; layer; layer = layer->GetLower()) {
    if (layer->GetType() == type) return layer;
  }
  return nullptr;
}

nwLayerResolveSide* FindTransportLayer(nwProtocolLayer* first) {
  nwProtocolLayer* layer = FindLayer(first, kTransportType);
  return layer ? static_cast<nwLayerResolveSide*>(layer) : nullptr;
}

nwLayerConnection* FindStreamLayer(nwProtocolLayer* first) {
  nwProtocolLayer* layer = FindLayer(first, kPipelineType);
  // The whole chain is searched for a pipeline layer first, so one below a transport still wins.
  if (!layer) layer = FindLayer(first, kTransportType);
  return layer ? static_cast<nwLayerConnection*>(layer) : nullptr;
}

}  // namespace nwProtocolChain
