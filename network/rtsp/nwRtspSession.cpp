/*
 * Runs one stream socket for the layer chain: OpenAddress opens it when needed and starts a
 * connect that may stay pending, and Send and Receive pass straight through to it. Send leaves a
 * stamp in m_carried, which the next Receive turns into m_pooledStamp.
 */
#include "network/rtsp/nwRtspSession.h"

#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/services/mwSocket.h"

namespace {

uint32_t Now() {
  uint32_t ticks = 0;
  fw_GetTickCount(&ticks);
  return ticks;
}

}  // namespace

nwRtspSession::nwRtspSession(nwProtocolFactory* /*factory*/, uint8_t option) : m_option(option) {}

void nwRtspSession::StampSend() { m_carried = Now(); }

void nwRtspSession::TakeActivityTime() {
  // 0 and 1 both mean that no send is waiting: 0 after a stamp was used, 1 after a fresh open.
  if (m_carried > 1) {
    const uint32_t stamp = m_carried;
    // The unsigned difference stays right when the tick counter wraps. Sent at 1000 and received
    // at 1400 gives 1200.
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
  return m_socket->Recv(buffer, capacity, received);
}

fwResult nwRtspSession::OpenSocket() {
  if (!m_socket) return FW_FAIL;
  if (fw_Succeeded(m_socket->IsOpen())) return FW_OK;
  fwResult r = m_socket->Open(0);
  // Left unchanged for the caller, which must not connect then.
  if (fw_Failed(r)) return r;
  // Never blocking, whatever the option byte says.
  m_socket->SetBlocking(0);
  return r;
}
