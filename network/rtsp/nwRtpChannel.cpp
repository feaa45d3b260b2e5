/*
 * Moves the datagrams of an RTP or RTCP receiver through one socket that it shares with the
 * session base class. OpenReceiverSocket creates and opens that socket, Bind then gives it a local
 * port and starts the watch for reading, and SendTo and ReceiveFrom work on it afterwards. Without
 * a socket these last three calls fail at once.
 */
#include "network/rtsp/nwRtpChannel.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSocket.h"

nwRtpChannel::nwRtpChannel(nwProtocolFactory* factory) : nwRtspSession(factory, 0) {}

fwResult nwRtpChannel::OpenAddress(const fwSocketAddress& /*record*/, uint32_t /*flags*/) {
  if (!m_socket || fw_Failed(m_socket->IsOpen())) return FW_FAIL;
  m_connected = 1;
  return FW_OK;
}

fwResult nwRtpChannel::OpenSocket() {
  if (!m_socket) return FW_FAIL;
  // A socket that is already open is kept as it is, so repeated calls are harmless.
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
  // When the opening fails the new socket stays in m_socket, and a later call tries to open it
  // again without creating another.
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
  if (!m_socket) return FW_FAIL;
  TakeActivityTime();
  return m_socket->RecvFrom(buffer, capacity, from, received);
}

fwResult nwRtpChannel::Bind(const fwSocketAddress* local, const fwSocketAddress* remote) {
  if (!m_socket || !local) return FW_FAIL;
  uint16_t port = 0;
  ISystem* system = fw_GetSystem();
  // The record's port is in host order but the socket takes network order: 5004 (0x138C) becomes
  // the bytes 13 8C.
  if (!system || fw_Failed(system->HToNS(local->port, &port))) return FW_FAIL;
  // Any local address: datagrams the server sends to the client port arrive
  // whatever interface they come in on.
  const fwSocketAddress any = {0, port};
  fwResult r = m_socket->Bind(&any);
  if (fw_Failed(r)) return r;
  // Kept only once the bind has succeeded; a null remote leaves the former record in place.
  if (remote) m_remote = *remote;
  Mark(NW_LAYER_READ);
  return FW_OK;
}
