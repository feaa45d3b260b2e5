/*
 * Runs WSP PDUs as WTP transactions over a datagram layer, one at a time. SendPdu keeps a copy of
 * the PDU, cuts it into packets and sends the first group; ReceiveReply then reads datagrams,
 * where the Ack of a group releases the next and a complete result is held for the reader. m_state
 * gates both calls, while m_savedTid, m_groupEnd and m_nextPacket tie later Acks, Negative Acks
 * and timeouts to the saved copy. An unanswered group is resent once by OnTimeout, which then
 * tries the second gateway before it tells the layer above.
 */
#include "network/wap/nwWtpBearer.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/services/mwSocket.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/auth/nwSessionConfig.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/wap/nwWapServices.h"
#include "network/wap/nwWtpHandlers.h"
#include "network/wap/nwWtpPdu.h"
#include "network/wap/nwWtpTransactions.h"

namespace {

constexpr int32_t kGatewayKind = 2;
constexpr int32_t kSecondGateway = 3;

// Walks down from the given layer, itself included. Null when the chain holds no transport, so
// users of m_transport test it first.
nwLayerConnection* FindTransport(nwProtocolLayer* layer) {
  for (nwProtocolLayer* l = layer; l; l = l->GetLower()) {
    if (l->GetType() == NW_LAYER_TRANSPORT) return l;
  }
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ life

nwWtpBearer::nwWtpBearer(nwProtocolFactory* factory, nwWapServices& services)
    : nwProtocolLayer(services.LayerServices()), m_services(services) {
  if (!factory) return;
  if (nwSessionConfig* config = factory->Descriptor()) {
    // This reference keeps the configuration alive for FallBack; the destructor gives it back.
    config->AddRef();
    m_config = config;
  }
  AttachLower(factory->CreateNextLayer(GetType()));
}

nwWtpBearer::nwWtpBearer(nwProtocolLayer* lower, nwWapServices& services)
    : nwProtocolLayer(services.LayerServices()), m_services(services) {
  AttachLower(lower);
}

nwWtpBearer::~nwWtpBearer() {
  // The timer is stopped while m_channel still points at a live layer, since the lower layer may
  // be deleted below.
  Disarm();
  delete m_saved;
  delete m_reply;
  if (nwProtocolLayer* lower = m_lower) {
    m_lower = nullptr;
    // Cleared only while it still names this bearer, so a layer already handed to another upper
    // object keeps that one.
    if (lower->GetUpper() == this) lower->SetUpper(nullptr);
    if (!lower->IsClosing()) delete lower;
  }
  if (m_config) m_config->Release();
}

nwProtocolLayer* nwWtpBearer::Make(nwProtocolFactory* factory, nwWapServices& services) {
  auto* bearer = new (std::nothrow) nwWtpBearer(factory, services);
  // A bearer with nothing below it could not send, so the caller gets null; deleting it also
  // releases the configuration reference.
  if (bearer && !bearer->GetLower()) {
    delete bearer;
    return nullptr;
  }
  return bearer;
}

// Sets the three pointers into the chain together so that they agree. m_channel is null when the
// layer directly below is not an nwRtpChannel, and then no retransmission timer runs; m_transport
// may lie further down.
void nwWtpBearer::AttachLower(nwProtocolLayer* lower) {
  m_lower = lower;
  m_channel = dynamic_cast<nwRtpChannel*>(lower);
  m_transport = FindTransport(lower);
  if (lower) lower->SetUpper(this);
}

void nwWtpBearer::SetLower(nwProtocolLayer* layer) { AttachLower(layer); }

// --------------------------------------------------------- layer slots

fwResult nwWtpBearer::OpenAddress(const fwSocketAddress& record, uint32_t flags) {
  m_state = STATE_IDLE;
  return m_lower ? m_lower->OpenAddress(record, flags) : FW_FAIL;
}

fwResult nwWtpBearer::Connect(uint32_t flag) { return m_lower ? m_lower->Connect(flag) : FW_FAIL; }

bool nwWtpBearer::TakeParked(const char* host, uint16_t port) {
  nwConnectionPool* pool = m_services.PeekConnectionPool();
  if (!m_transport || !pool || !host || !*host || port == 0) return false;
  nwConnectionHandle* parked = pool->TakeParked(host, port);
  if (!parked) return false;
  // The transport takes the socket with its stamp and period; the record
  // is freed.
  nw_AttachPooledSocket(m_transport, parked, 1);
  if (m_owner) m_owner->LoadGatewayCapabilities();
  return true;
}

fwResult nwWtpBearer::Connect(const char* host, uint16_t port) {
  // A caller that names host and port gets that parked connection or FW_FAIL, with no new connect
  // behind its back. Only the form without them goes on to Connect(0).
  if (host && *host && port != 0) return TakeParked(host, port) ? FW_OK : FW_FAIL;
  const char* gateway = nullptr;
  uint16_t gatewayPort = 0;
  if (m_owner && m_owner->GatewayHostPort(&gateway, &gatewayPort) && TakeParked(gateway, gatewayPort)) return FW_OK;
  return Connect(0);
}

fwResult nwWtpBearer::Abort() {
  Disarm();
  m_state = STATE_IDLE;
  if (!m_lower) return FW_FAIL;
  ISocket* socket = nullptr;
  // Asked before the close, because having had a socket decides the answer: with one the result is
  // FW_OK whatever the lower layer returned. The Release below balances this call.
  if (m_transport) m_transport->GetSocket(&socket);
  const fwResult r = m_lower->Abort();
  if (!socket) return r;
  socket->Release();
  return FW_OK;
}

fwResult nwWtpBearer::Reset() {
  Disarm();
  m_state = STATE_IDLE;
  return m_lower ? m_lower->Reset() : FW_FAIL;
}

fwResult nwWtpBearer::IsOpen() { return m_lower ? m_lower->IsOpen() : FW_FAIL; }
fwResult nwWtpBearer::IsConnected() { return m_lower ? m_lower->IsConnected() : FW_FAIL; }

void nwWtpBearer::Mark(uint32_t flags) {
  if (m_lower) m_lower->Mark(flags);
}

void nwWtpBearer::Unmark(uint32_t flags) {
  if (m_lower) m_lower->Unmark(flags);
}

fwResult nwWtpBearer::SendTo(uintptr_t word, uintptr_t) {
  // The word carries the address of the caller's nwDatagramCall. Its count field receives the
  // bytes sent, or in ReceiveFrom the size of the reply.
  auto* call = reinterpret_cast<nwDatagramCall*>(word);
  if (!call || !call->peer) return FW_FAIL;
  return SendPdu(static_cast<const uint8_t*>(call->data), call->length, *call->peer, call->count);
}

fwResult nwWtpBearer::ReceiveFrom(uintptr_t word, uintptr_t) {
  auto* call = reinterpret_cast<nwDatagramCall*>(word);
  if (!call) return FW_FAIL;
  return ReceiveReply(static_cast<uint8_t*>(call->buffer), call->length, call->peer, call->count);
}

// ------------------------------------------------------------- sending

int32_t nwWtpBearer::PacketCount() const {
  if (!m_saved) return 0;
  const int32_t length = m_saved->End();
  // Rounds up: 1400 bytes give (1400 + 1399) / 1400 = 1 packet, 1401 give 2 and 3000 give 3.
  return length < kSduSize ? 1 : (length + kSduSize - 1) / kSduSize;
}

fwResult nwWtpBearer::SendPackets(int32_t first, int32_t last, bool retransmission) {
  const int32_t count = PacketCount();
  const bool segmented = m_saved && m_saved->End() >= kSduSize;
  fwResult r = FW_OK;
  // The test against count makes a packet number beyond the PDU send nothing, which matters for
  // numbers read from a Negative Ack.
  for (int32_t psn = first; psn <= last && psn < count; ++psn) {
    nwWtpPdu header;
    const bool isLast = psn == count - 1;
    // Groups end at packets 2, 5, 8 and so on, and at the last packet even if its group is short.
    const bool groupEnd = isLast || (psn % kGroupSize) == kGroupSize - 1;
    if (psn == 0) {
      header.SetInvoke(m_savedTid, retransmission);
      // Packet 0 of a longer PDU must not claim to be the whole message, so its TTR flag is
      // cleared; GTR is set only if the group ends here.
      if (segmented && !isLast) {
        header.ttr = 0;
        header.gtr = groupEnd ? 1 : 0;
      }
    } else {
      header.SetSegmentedInvoke(m_savedTid, uint8_t(psn), groupEnd, isLast, retransmission);
    }
    nwWspBuffer packet;
    const int32_t offset = segmented ? psn * kSduSize : 0;
    // For 3000 bytes the packets are 0 to 1399, 1400 to 2799 and the remaining 200 from offset
    // 2800.
    const int32_t size = segmented ? (isLast ? m_saved->End() - offset : kSduSize) : m_saved->End();
    if (!header.Encode(&packet) || !packet.Append(m_saved->Data() + offset, size)) return NW_E_NO_MEMORY;
    int32_t sent = 0;
    r = nw_LayerSendTo(m_lower, packet.Data(), packet.End(), &m_peer, &sent);
    if (!fw_Succeeded(r)) return r;
  }
  return r;
}

void nwWtpBearer::ArmRetransmission() {
  // Each new group starts again at attempt 1, so the first wait is 20 * 1 = 20 timer units.
  m_attempt = 1;
  m_armed = 1;
  if (m_channel) m_channel->StartTimer(kIntervalUnits * m_attempt, m_attempt);
}

void nwWtpBearer::Disarm() {
  m_armed = 0;
  if (m_channel) m_channel->StopTimer();
}

fwResult nwWtpBearer::SendPdu(const uint8_t* pdu, int32_t length, const fwSocketAddress& peer, int32_t* sent) {
  if (sent) *sent = 0;
  if (!pdu || length < 1 || !m_lower) return FW_FAIL;
  // Refused while a send or a receive is blocked. STATE_READING is accepted because the state
  // stays there after a reply has been read.
  if (m_state != STATE_IDLE && m_state != STATE_CONNECTED && m_state != STATE_WAITING && m_state != STATE_READING) {
    return FW_FAIL;
  }
  nwWtpTidGenerator* generator = m_services.WtpTidGenerator();
  nwWtpTransactionRegistry* registry = m_services.WtpTransactionRegistry();
  if (!generator || !registry) return NW_E_NO_MEMORY;
  // The copy is made before anything of the previous transaction is touched, so running out of
  // memory leaves that one as it was.
  auto* saved = new (std::nothrow) nwWspBuffer();
  if (!saved || !saved->Append(pdu, length)) {
    delete saved;
    return NW_E_NO_MEMORY;
  }
  // A transaction left for a new one keeps no segments.
  if (m_saved) {
    if (nwWtpSegmentStore* store = m_services.WtpSegmentStore()) store->Clear(m_tid);
  }
  // The registry must know the TID before the first packet leaves, since the handlers drop result
  // segments of a TID that is not active.
  m_tid = generator->Next();
  registry->Begin(m_tid);
  delete m_saved;
  m_saved = saved;
  m_savedTid = m_tid;
  m_peer = peer;
  // An unread reply belongs to the previous transaction and would otherwise be handed out as the
  // answer to this PDU.
  delete m_reply;
  m_reply = nullptr;
  const int32_t count = PacketCount();
  // The last packet of the first group: 0 for a single packet, 1 for two packets, 2 for three or
  // more.
  const int32_t groupEnd = count == 1 ? 0 : (kGroupSize - 1 < count - 1 ? kGroupSize - 1 : count - 1);
  const fwResult r = SendPackets(0, groupEnd, false);
  if (fw_Succeeded(r)) {
    m_state = STATE_WAITING;
    m_nextPacket = groupEnd + 1;
    m_groupEnd = groupEnd;
    if (sent) *sent = length;
    ArmRetransmission();
    // The answer is awaited.
    m_lower->Mark(NW_LAYER_READ);
    return FW_OK;
  }
  // In this state both SendPdu and ReceiveReply refuse, until OnConnected, Reset or the like sets
  // the state anew.
  if (fw_IsWouldBlock(r)) {
    m_state = STATE_SEND_BLOCKED;
    m_lower->Mark(NW_LAYER_WRITE);
    return r;
  }
  m_state = STATE_IDLE;
  m_lower->Reset();
  return r;
}

// ----------------------------------------------------------- receiving

fwResult nwWtpBearer::ReceiveReply(uint8_t* buffer, int32_t capacity, fwSocketAddress* peer, int32_t* length) {
  if (length) *length = 0;
  // A held reply is served without touching the lower layer, so a size query and the copying call
  // after it see the same data.
  if (!m_reply) {
    if (m_state != STATE_WAITING && m_state != STATE_RECEIVE_BLOCKED) return FW_FAIL;
    int32_t size = 0;
    fwSocketAddress from = {0, 0};
    // The call without a buffer asks only for the size of the waiting datagram; the second call
    // below fetches it into a buffer of that size.
    fwResult r = nw_LayerReceiveFrom(m_lower, nullptr, 0, &from, &size);
    if (fw_IsWouldBlock(r)) {
      m_state = STATE_RECEIVE_BLOCKED;
      m_lower->Mark(NW_LAYER_READ);
      return r;
    }
    // An empty datagram counts as a failure too, so success with size 0 is answered as FW_FAIL.
    // The lower layer is reset here only if FallBack has not already done so.
    if (!fw_Succeeded(r) || size <= 0) {
      m_state = STATE_IDLE;
      if (!FallBack()) m_lower->Reset();
      return fw_Succeeded(r) ? FW_FAIL : r;
    }
    nwWspBuffer datagram;
    if (!datagram.Append(nullptr, size)) return NW_E_NO_MEMORY;
    r = nw_LayerReceiveFrom(m_lower, const_cast<uint8_t*>(datagram.Data()), size, &from, &size);
    if (!fw_Succeeded(r)) return r;
    // Reading goes on after this datagram, as a segmented result or an Ack followed by a result
    // takes several.
    m_state = STATE_WAITING;
    m_lower->Mark(NW_LAYER_READ);
    // Only the gateway answers a transaction: anything else is dropped.
    if (from.address != m_peer.address) return FW_OK;
    auto* reply = new (std::nothrow) nwWspBuffer();
    if (!reply) return NW_E_NO_MEMORY;
    int32_t outcome = NW_WTP_HANDLED;
    nwWtpTransactionRegistry* registry = m_services.WtpTransactionRegistry();
    nwWtpSegmentStore* store = m_services.WtpSegmentStore();
    // Peek leaves the type octet in place, because the handlers decode the header from its start.
    // An unknown type keeps the default outcome and ends as a datagram without data.
    switch (wtp_PduType(datagram.Peek())) {
      case NW_WTP_RESULT:
        outcome = nwWtpResultHandler(m_lower, from, registry, store).OnResult(&datagram, reply);
        break;
      case NW_WTP_SEGMENTED_RESULT:
        outcome = nwWtpSegmentHandler(m_lower, from, registry, store).OnSegmentedResult(&datagram, reply);
        break;
      case NW_WTP_ACK: {
        nwWtpAckHandler handler(m_lower, from, registry, store);
        outcome = handler.OnAck(&datagram, reply);
        // The gateway took a group of a segmented request: the next one.
        const nwWtpHeader& h = handler.Header();
        // Only the Ack for the end of the group in flight moves on, so a repeated Ack of an
        // earlier group sends nothing. With 7000 bytes, 5 packets, the first group is 0 to 2; the
        // Ack with PSN 2 sends 3 and 4, as last is cut from 5 to 4.
        if (h.tid == m_savedTid && h.tpiFlag && h.psn == m_groupEnd && m_nextPacket < PacketCount()) {
          const int32_t count = PacketCount();
          const int32_t first = m_nextPacket;
          int32_t last = first + kGroupSize - 1;
          if (last > count - 1) last = count - 1;
          if (fw_Succeeded(SendPackets(first, last, false))) {
            m_nextPacket = last + 1;
            m_groupEnd = last;
            ArmRetransmission();
          }
        }
        break;
      }
      case NW_WTP_NEGATIVE_ACK: {
        // The gateway misses packets of our request: they go again.
        datagram.ReadByte();
        // The gateway's TID has its top bit inverted, and adding 0x8000 in 16 bits turns it back:
        // 0x8005 becomes 0x0005.
        const uint16_t tid = uint16_t(datagram.ReadInt(2) + 0x8000u);
        const int32_t count = datagram.ReadByte();
        // Left() bounds the loop when the datagram holds fewer packet numbers than its count octet
        // says.
        for (int32_t i = 0; i < count && tid == m_savedTid && datagram.Left() > 0; ++i) {
          const int32_t psn = datagram.ReadByte();
          SendPackets(psn, psn, true);
        }
        break;
      }
      case NW_WTP_ABORT: {
        nwWtpHeader header;
        wtp_DecodeAbort(&datagram, &header);
        if (registry) registry->MarkDone(header.tid);
        if (store) store->Clear(header.tid);
        // Only the transaction under way ends: the gateway's late Abort of
        // an earlier one (the answer to a Disconnect) leaves it alone.
        outcome = header.tid == m_tid ? NW_WTP_ENDED : NW_WTP_MORE;
        break;
      }
      default: break;
    }
    if (outcome == NW_WTP_ENDED) {
      delete reply;
      Disarm();
      m_state = STATE_IDLE;
      m_lower->Reset();
      return NW_E_NO_DATA;
    }
    // Nothing for the reader yet, as after an Ack, a stored segment or a repeated result. FW_OK
    // with *length 0 says so, and the timer keeps running.
    if (outcome != NW_WTP_HANDLED || reply->End() == 0) {
      delete reply;
      return FW_OK;
    }
    // The answer is complete, so a timeout must no longer resend the request.
    Disarm();
    m_state = STATE_READING;
    m_reply = reply;
  }
  if (peer) *peer = m_peer;
  if (!buffer) {
    if (length) *length = m_reply->End();
    return FW_OK;
  }
  // The reply stays held, so the caller can come back with a larger buffer.
  if (capacity < m_reply->End()) return NW_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, m_reply->Data(), size_t(m_reply->End()));
  if (length) *length = m_reply->End();
  delete m_reply;
  m_reply = nullptr;
  return FW_OK;
}

// ------------------------------------------------------------ fall-back

bool nwWtpBearer::FallBack() {
  nwProxySettings* proxies = m_services.ProxySettings();
  if (!proxies || !proxies->HasAltProxy(kGatewayKind)) return false;
  const int32_t selection = proxies->Selection(kGatewayKind);
  // Selection 3 is what this method sets itself, so a second failure on the second gateway returns
  // false and the caller reports it.
  if (selection == 3 || selection == 4) return false;
  proxies->SetSelection(kGatewayKind, kSecondGateway);
  if (m_config) m_config->proxySelector = kSecondGateway;
  Disarm();
  m_state = STATE_IDLE;
  if (m_lower) m_lower->Reset();
  // Comes after the reset, so that the transport starts again from a closed connection and with
  // the new selection in place.
  if (m_transport) m_transport->SetServiceRequest(1);
  return true;
}

// ------------------------------------------------------ reports from below

fwResult nwWtpBearer::OnConnected() {
  m_state = STATE_CONNECTED;
  return m_upper ? m_upper->OnConnected() : FW_OK;
}

fwResult nwWtpBearer::OnWritable() { return m_upper ? m_upper->OnWritable() : FW_OK; }
fwResult nwWtpBearer::OnData(const uint8_t* data, int32_t length) {
  return m_upper ? m_upper->OnData(data, length) : FW_OK;
}
fwResult nwWtpBearer::OnReadable() { return m_upper ? m_upper->OnReadable() : FW_OK; }
fwResult nwWtpBearer::OnError(uint32_t flag) { return m_upper ? m_upper->OnError(flag) : FW_OK; }

fwResult nwWtpBearer::OnTimeout() {
  if (m_armed) {
    // The saved PDU is resent only while it belongs to the current transaction.
    if (m_attempt < kMaxAttempts && m_saved && m_savedTid == m_tid) {
      ++m_attempt;
      // The group in flight goes again with RID set.
      const int32_t first = m_groupEnd - (m_groupEnd % kGroupSize);
      // The group's first packet comes from its end: end 4 gives 4 - 1 = 3, so 3 and 4 go again;
      // end 2 gives 0.
      const fwResult r = SendPackets(first, m_groupEnd, true);
      if (fw_IsWouldBlock(r)) {
        m_lower->Mark(NW_LAYER_WRITE);
      } else if (!fw_Succeeded(r)) {
        m_lower->Reset();
      }
      // Clearing this makes the next timeout skip the resend and give up. That last wait is 20 * 2
      // = 40 units, as m_attempt is now 2.
      m_armed = 0;
      // One more period for the answer to the retransmission.
      if (m_channel) m_channel->StartTimer(kIntervalUnits * m_attempt, 1);
      return FW_OK;
    }
  }
  Disarm();
  // The transaction timed out: what it received of a result goes.
  if (nwWtpSegmentStore* store = m_services.WtpSegmentStore()) store->Clear(m_tid);
  if (FallBack()) return FW_OK;
  return m_upper ? m_upper->OnTimeout() : FW_OK;
}

fwResult nwWtpBearer::OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) {
  return m_upper ? m_upper->OnDataConnectionReady(argument, reconnectsLeft) : FW_OK;
}
fwResult nwWtpBearer::OnAborted() { return m_upper ? m_upper->OnAborted() : FW_OK; }
fwResult nwWtpBearer::OnClosed() { return m_upper ? m_upper->OnClosed() : FW_OK; }
fwResult nwWtpBearer::OnServiceRequest() { return m_upper ? m_upper->OnServiceRequest() : FW_OK; }

fwResult nwWtpBearer::OnCloseCompleted() {
  // Kept in a local because m_upper is cleared before the call.
  nwLayerEvents* upper = m_upper;
  m_upper = nullptr;
  m_owner = nullptr;
  // The registry destroys the closing layer below.
  if (m_lower && m_lower->GetUpper() == this) m_lower->SetUpper(nullptr);
  // With these pointers null the destructor neither deletes the lower layer nor stops a timer on
  // it.
  m_lower = nullptr;
  m_channel = nullptr;
  m_transport = nullptr;
  const fwResult r = upper ? upper->OnCloseCompleted() : FW_OK;
  // Must stay last: no member may be used afterwards, which is why the result is held in a local.
  delete this;
  return r;
}
