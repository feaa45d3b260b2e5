/*
 * Carries datagrams over a UDP socket and lets a layer above reach it through two word-sized
 * slots. The nw_Layer helpers pack a send or receive into a call record; the slot methods unpack
 * it and call the overloads that talk to the socket. A size query reads the datagram into a held
 * block, and the next real receive is served from that block before the socket is touched. Bind
 * needs the socket that OpenReceiverSocket makes. The timer only reports time-outs upward; it
 * sends nothing itself.
 */
#include "network/http/transport/nwRtpChannel.h"

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"

namespace {
// The largest datagram a UDP socket can hand over.
constexpr int32_t kMaxDatagram = 65535;
constexpr fwResult kTimerHandled = NW_TIMER_HANDLED;
}  // namespace

fwResult nw_LayerSendTo(nwProtocolLayer* layer, const void* data, int32_t length, const fwSocketAddress* to,
                        int32_t* sent) {
  if (!layer) return FW_FAIL;
  // The record's peer pointer is not const, so the caller's address is copied. Copy and record
  // live on this stack frame and are valid only until the slot returns.
  fwSocketAddress peer = to ? *to : fwSocketAddress{0, 0};
  nwDatagramCall call = {data, nullptr, length, to ? &peer : nullptr, sent};
  return layer->SendTo(reinterpret_cast<uintptr_t>(&call), 0);
}

fwResult nw_LayerReceiveFrom(nwProtocolLayer* layer, void* buffer, int32_t capacity, fwSocketAddress* from,
                             int32_t* received) {
  if (!layer) return FW_FAIL;
  nwDatagramCall call = {nullptr, buffer, capacity, from, received};
  return layer->ReceiveFrom(reinterpret_cast<uintptr_t>(&call), 0);
}

nwRtpChannel::nwRtpChannel(nwProtocolFactory* factory, nwLayerServices& services)
    : nwRtspSession(factory, 0, services) {}

nwRtpChannel::~nwRtpChannel() {
  // Stopped before the release, so that no tick reaches a channel that is being destroyed.
  StopTimer();
  if (m_timer) {
    m_timer->Release();
    m_timer = nullptr;
  }
  DropHeld();
}

void nwRtpChannel::DropHeld() {
  fw_Free(m_held);
  m_held = nullptr;
  m_heldLength = 0;
}

fwResult nwRtpChannel::SendTo(uintptr_t word, uintptr_t) {
  auto* call = reinterpret_cast<nwDatagramCall*>(word);
  if (!call) return FW_FAIL;
  int32_t sent = 0;
  const fwResult r = SendTo(call->data, call->length, call->peer, &sent);
  // A failed send reports 0 bytes, whatever the socket left in the count.
  if (call->count) *call->count = fw_Succeeded(r) ? sent : 0;
  return r;
}

fwResult nwRtpChannel::ReceiveFrom(uintptr_t word, uintptr_t) {
  auto* call = reinterpret_cast<nwDatagramCall*>(word);
  if (!call) return FW_FAIL;
  if (call->count) *call->count = 0;
  if (!call->buffer) {
    if (!m_held) {
      // The size of a waiting datagram is learned here by reading it, so it goes into a block of
      // the largest size and is then copied to one of its own length: a 1400-byte datagram keeps
      // 1400 bytes, not 65535.
      auto* block = static_cast<uint8_t*>(fw_Alloc(kMaxDatagram));
      if (!block) return NW_E_NO_MEMORY;
      int32_t count = 0;
      fwSocketAddress from = {0, 0};
      const fwResult r = ReceiveFrom(block, kMaxDatagram, &count, &from);
      // A successful read of 0 bytes is answered with FW_FAIL and nothing is held; a failure such
      // as would-block passes through unchanged.
      if (!fw_Succeeded(r) || count <= 0) {
        fw_Free(block);
        return fw_Succeeded(r) ? FW_FAIL : r;
      }
      m_held = static_cast<uint8_t*>(fw_Alloc(size_t(count)));
      if (!m_held) {
        fw_Free(block);
        return NW_E_NO_MEMORY;
      }
      std::memcpy(m_held, block, size_t(count));
      fw_Free(block);
      m_heldLength = count;
      m_heldFrom = from;
    }
    if (call->peer) *call->peer = m_heldFrom;
    if (call->count) *call->count = m_heldLength;
    return FW_OK;
  }
  int32_t count = 0;
  const fwResult r = ReceiveFrom(call->buffer, call->length, &count, call->peer);
  if (call->count) *call->count = fw_Succeeded(r) ? count : 0;
  return r;
}

fwResult nwRtpChannel::StartTimer(int32_t interval, int32_t count) {
  if (!m_timer) {
    fwRef holder;
    if (!fw_CreateInstance(&holder, CLSID_TIMER) || !holder) return FW_FAIL;
    m_timer = static_cast<ITimer*>(holder.Detach());
  }
  // A running timer is stopped first, so a restart counts from now with the new interval. Interval
  // and count are raised to at least 1: an interval of 5 gives 500 ms, one of 0 gives 100 ms.
  m_timer->Stop();
  m_timerCount = count > 0 ? count : 1;
  const uint32_t ms = uint32_t(interval > 0 ? interval : 1) * NW_CHANNEL_TIMER_UNIT_MS;
  return m_timer->Start(ms, OnTimer, this, 1, 0);
}

void nwRtpChannel::StopTimer() {
  if (m_timer) m_timer->Stop();
  m_timerCount = 0;
}

fwResult nwRtpChannel::OnTimer(void* context) {
  auto* channel = static_cast<nwRtpChannel*>(context);
  if (!channel) return kTimerHandled;
  // The count is settled before the call upward, so OnTimeout may call StartTimer again without
  // its new count being cleared. With a count of 3, the third tick brings it to 0 and stops the
  // timer.
  if (--channel->m_timerCount <= 0) channel->StopTimer();
  if (nwLayerEvents* upper = channel->m_upper) upper->OnTimeout();
  return kTimerHandled;
}

fwResult nwRtpChannel::OpenAddress(const fwSocketAddress& /*record*/, uint32_t /*flags*/) {
  if (!m_socket || fw_Failed(m_socket->IsOpen())) return FW_FAIL;
  m_connected = 1;
  return FW_OK;
}

fwResult nwRtpChannel::OpenSocket() {
  if (!m_socket) return FW_FAIL;
  if (fw_Succeeded(m_socket->IsOpen())) return FW_OK;
  fwResult r = m_socket->Open(1);
  if (fw_Failed(r)) return r;
  m_socket->SetBlocking(0);
  return r;
}

fwResult nwRtpChannel::OpenReceiverSocket() {
  if (!m_socket) {
    fwComponentManager* manager = fwComponentManager::GetInstance();
    if (!manager) return FW_FAIL;
    IBase* object = nullptr;
    const fwResult r = manager->CreateInstance(CLSID_SOCKET, &object);
    if (fw_Failed(r)) return r;
    if (!object) return FW_FAIL;
    m_socket = static_cast<ISocket*>(object);
  }
  const fwResult r = OpenSocket();
  if (fw_Failed(r)) return r;
  Mark(NW_LAYER_IN_USE | NW_LAYER_ERROR | NW_LAYER_CLOSE);
  m_carried = 1;
  m_pooledStamp = 0;
  return FW_OK;
}

fwResult nwRtpChannel::SendTo(const void* data, int32_t length, const fwSocketAddress* to, int32_t* sent) {
  if (!m_socket || !to || length <= 0 || !data) return FW_FAIL;
  StampSend();
  const fwSocketAddress copy = *to;
  return m_socket->SendTo(data, length, &copy, sent);
}

fwResult nwRtpChannel::ReceiveFrom(void* buffer, int32_t capacity, int32_t* received, fwSocketAddress* from) {
  if (m_held) {
    // The datagram whose size was asked for: whole, or kept.
    if (!buffer || capacity < m_heldLength) return NW_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, m_held, size_t(m_heldLength));
    if (received) *received = m_heldLength;
    if (from) *from = m_heldFrom;
    // Released only after both the bytes and the sender have been copied out.
    DropHeld();
    return FW_OK;
  }
  if (!m_socket) return FW_FAIL;
  TakeActivityTime();
  return m_socket->RecvFrom(buffer, capacity, from, received);
}

fwResult nwRtpChannel::Bind(const fwSocketAddress* local, const fwSocketAddress* remote) {
  if (!m_socket || !local) return FW_FAIL;
  uint16_t port = 0;
  ISystem* system = fw_GetSystem();
  if (!system || fw_Failed(system->HToNS(local->port, &port))) return FW_FAIL;
  // Any local address: datagrams the server sends to the client port arrive
  // whatever interface they come in on.
  const fwSocketAddress any = {0, port};
  fwResult r = m_socket->Bind(&any);
  if (fw_Failed(r)) return r;
  if (remote) m_remote = *remote;
  Mark(NW_LAYER_READ);
  return FW_OK;
}
