/*
 * Runs a stream socket for the layers above and serves their small reads from a read-ahead block.
 * OpenAddress opens the socket if needed and starts the connect; Send stamps the time, and the
 * next Receive turns that stamp into the activity time. Receive fills the block when it is empty
 * and serves from it until start meets end. Each path that replaces, resets or opens a socket
 * empties the block first, and Mark tells the registry when unread bytes are waiting.
 */
#include "network/http/transport/nwRtspSession.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/services/mwSocket.h"
#include "network/http/transport/nwLayerRegistry.h"

namespace {

uint32_t Now() {
  uint32_t ticks = 0;
  fw_GetTickCount(&ticks);
  return ticks;
}

}  // namespace

nwRtspSession::nwRtspSession(nwProtocolFactory* /*factory*/, uint8_t option, nwLayerServices& services)
    : nwProtocolLayer(services), m_option(option) {}

nwRtspSession::~nwRtspSession() { fw_Free(m_ahead); }

void nwRtspSession::StampSend() { m_carried = Now(); }

void nwRtspSession::TakeActivityTime() {
  // 0 and 1 both mean that no send is pending. A send at tick 1000 with the receive at 1600 gives
  // 1300; the unsigned difference stays right when the tick counter wraps between the two.
  // Clearing the stamp keeps later receives from moving the result.
  if (m_carried > 1) {
    const uint32_t stamp = m_carried;
    m_pooledStamp = stamp + ((Now() - stamp) >> 1);
    m_carried = 0;
  }
}

fwResult nwRtspSession::OpenAddress(const fwSocketAddress& record, uint32_t /*flags*/) {
  if (!m_socket) return FW_FAIL;
  if (fw_Succeeded(IsConnected())) return FW_OK;
  // A connect of this socket still on its way is not asked again (the
  // socket would refuse it): the caller waits for it like the first one.
  if (m_connectPending && fw_Succeeded(m_socket->IsOpen())) return FW_E_WOULD_BLOCK;
  if (fw_Failed(m_socket->IsOpen())) {
    if (fw_Failed(OpenSocket())) return FW_FAIL;
    // A freshly opened socket has no history: activity time 0, and a send stamp of 1 for none
    // pending.
    m_pooledStamp = 0;
    m_carried = 1;
    Mark(NW_LAYER_IN_USE | NW_LAYER_ERROR | NW_LAYER_CLOSE);
  }
  m_connected = 0;
  Mark(NW_LAYER_CONNECT | NW_LAYER_CLOSE | NW_LAYER_ERROR);
  fwResult r = m_socket->Connect(&record);
  m_connectPending = fw_IsWouldBlock(r) ? 1 : 0;
  if (m_connectPending) Mark(NW_LAYER_CONNECT | NW_LAYER_CLOSE | NW_LAYER_ERROR);
  return r;
}

fwResult nwRtspSession::Send(const void* data, int32_t length, int32_t* sent) {
  if (!m_socket) return FW_FAIL;
  StampSend();
  return m_socket->Send(data, length, sent);
}

fwResult nwRtspSession::Receive(void* buffer, int32_t capacity, int32_t* received) {
  if (!m_socket) return FW_FAIL;
  TakeActivityTime();
  // With a capacity of 4096 and 10000 bytes waiting, one socket read fills the block and three
  // calls get 4096, 4096 and 1808. A capacity of 65536 or more reads straight into the caller's
  // buffer, provided the block is empty.
  if (m_aheadStart == m_aheadEnd && capacity > 0 && uint32_t(capacity) < NW_READ_AHEAD_BYTES) {
    if (!m_ahead) m_ahead = static_cast<uint8_t*>(fw_Alloc(NW_READ_AHEAD_BYTES));
    // Without a block the pieces come from the socket one by one.
    if (!m_ahead) return RecvFromSocket(buffer, capacity, received);
    int32_t n = 0;
    const fwResult r = RecvFromSocket(m_ahead, int32_t(NW_READ_AHEAD_BYTES), &n);
    if (fw_Failed(r) || n <= 0) {
      if (received) *received = n;
      return r;
    }
    m_aheadStart = 0;
    m_aheadEnd = uint32_t(n);
  }
  if (m_aheadStart == m_aheadEnd) return RecvFromSocket(buffer, capacity, received);
  uint32_t n = m_aheadEnd - m_aheadStart;
  if (capacity < 0) capacity = 0;
  if (n > uint32_t(capacity)) n = uint32_t(capacity);
  if (n) std::memcpy(buffer, m_ahead + m_aheadStart, n);
  m_aheadStart += n;
  if (m_aheadStart == m_aheadEnd) DropReadAhead();
  m_handedUp += n;
  if (received) *received = int32_t(n);
  return FW_OK;
}

void nwRtspSession::Mark(uint32_t flags) {
  nwProtocolLayer::Mark(flags);
  if ((flags & NW_LAYER_READ) && m_aheadStart != m_aheadEnd && m_registry) m_registry->HoldReadable(this);
}

fwResult nwRtspSession::Abort() {
  DropReadAhead();
  return nwProtocolLayer::Abort();
}

fwResult nwRtspSession::Reset() {
  DropReadAhead();
  return nwProtocolLayer::Reset();
}

fwResult nwRtspSession::AttachSocket(ISocket* socket, uint32_t stamp, int32_t period, uint8_t registerInterest) {
  // Attaching the same socket again keeps its unread bytes.
  if (socket != m_socket) DropReadAhead();
  return nwProtocolLayer::AttachSocket(socket, stamp, period, registerInterest);
}

fwResult nwRtspSession::DetachSocket(ISocket** out) {
  if (m_aheadStart != m_aheadEnd && m_socket) {
    // The peer sent more than the exchange asked for: the connection
    // cannot carry another one.
    DropReadAhead();
    Unmark(NW_LAYER_RESOLVING | NW_LAYER_IN_USE | NW_LAYER_WRITE | NW_LAYER_READ);
    CloseSocket();
  }
  return nwProtocolLayer::DetachSocket(out);
}

fwResult nwRtspSession::OpenSocket() {
  if (!m_socket) return FW_FAIL;
  if (fw_Succeeded(m_socket->IsOpen())) return FW_OK;
  DropReadAhead();
  fwResult r = m_socket->Open(0);
  if (fw_Failed(r)) return r;
  // Never blocking, whatever the option byte says.
  m_socket->SetBlocking(0);
  return r;
}
