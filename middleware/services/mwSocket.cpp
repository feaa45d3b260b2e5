#include "middleware/services/mwSocket.h"

#include "framework/ids/fwResultCodes.h"
#include "middleware/services/mwNetwork.h"

namespace {

// Watches the platform socket for an event bit (a handler for it arrived) or
// stops watching it. The port watches the four directions; a handler of
// another bit is only stored and hears its bit when an engine event brings
// it.
void Watch(fwSocketHandle socket, uint32_t bit, bool on) {
  fwSocketWatch kind;
  switch (bit) {
    case SOCK_EV_CONNECT: kind = fwSocketWatch::Connect; break;
    case SOCK_EV_READ: kind = fwSocketWatch::Read; break;
    case SOCK_EV_WRITE: kind = fwSocketWatch::Write; break;
    case SOCK_EV_ACCEPT: kind = fwSocketWatch::Accept; break;
    default: return;
  }
  fw_WatchSocket(socket, kind, on ? mwNetwork::PostSocketEvent : nullptr);
}

}  // namespace

mwSocket::mwSocket() {
  if (mwNetwork* network = mwNetwork::GetInstance()) {
    network->PurgeSockets();
    network->AddSocket(this);
  }
}

mwSocket::~mwSocket() {
  if (mwNetwork* network = mwNetwork::PeekInstance()) network->RemoveSocket(this);
  if (m_socket) {
    RestartIdle();
    fw_SocketClose(m_socket);
    m_socket = 0;
    m_closeState = 3;
  }
}

fwResult mwSocket::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_FAIL;
  if (localId == CLSID_SOCKET || localId == IID_SOCKET) {
    *out = static_cast<ISocket*>(this);
    return MW_OK;
  }
  *out = nullptr;
  return MW_FAIL;
}

int mwSocket::HandlerIndex(uint32_t bit) {
  switch (bit) {
    case SOCK_EV_CONNECT: return 0;
    case SOCK_EV_ACCEPT: return 1;
    case SOCK_EV_SHUTDOWN: return 2;
    case SOCK_EV_READ: return 3;
    case SOCK_EV_WRITE: return 4;
    case SOCK_EV_CLOSE: return 5;
    case SOCK_EV_BOUND_WRITE: return 6;
    case SOCK_EV_LISTEN_WRITE: return 7;
    default: return 0;
  }
}

void mwSocket::RestartIdle() {
  if (mwNetwork* network = mwNetwork::PeekInstance()) network->RestartIdleCountdown();
}

fwResult mwSocket::SetEventHandler(uint32_t bit, mwSocketHandler handler, void* context) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  if (m_blocking) return MW_OK;
  if (bit == 0) return MW_FAIL;
  Handler& entry = m_handlers[HandlerIndex(bit)];
  mwSocketHandler old = entry.handler;
  entry.handler = handler;
  entry.context = context;
  if (!old && handler) Watch(m_socket, bit, true);
  else if (old && !handler) Watch(m_socket, bit, false);
  return MW_OK;
}

fwResult mwSocket::Open(uint8_t datagram) {
  if (m_socket) return MW_FAIL;
  if (mwNetwork* network = mwNetwork::GetInstance()) {
    uint32_t state = 0;
    network->GetConnectionState(&state);
  }
  RestartIdle();
  fwSocketHandle s = fw_SocketCreate(datagram);
  if (!s) return MW_E_NOT_OPEN_SOCKET;
  m_socket = s;
  m_closeState = 0;
  // A new platform socket is neither connected, bound nor listening, even
  // when this object held an earlier one.
  m_connected = 0;
  m_listening = -1;
  m_bound = -1;
  AddRef();
  return MW_OK;
}

fwResult mwSocket::Connect(const fwSocketAddress* address) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  RestartIdle();
  fwResult r = fw_SocketConnect(m_socket, address);
  if (fw_Failed(r) && !fw_IsWouldBlock(r)) return r;
  // A connect that would block completes with the first write readiness,
  // which is then reported as the connect.
  m_connected = fw_Succeeded(r) ? 1 : 0;
  return r;
}

fwResult mwSocket::Close() {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  if (m_closeState != 1) RestartIdle();
  fwResult r = fw_SocketClose(m_socket);
  if (fw_IsWouldBlock(r)) {
    m_closeState = 2;
    return r;
  }
  m_socket = 0;
  m_closeState = 3;
  // Gives back the reference that Open took; this may destroy the object.
  Release();
  return r;
}

fwResult mwSocket::Send(const void* buffer, int32_t length, int32_t* count) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  RestartIdle();
  return fw_SocketSend(m_socket, buffer, length, count);
}

fwResult mwSocket::Recv(void* buffer, int32_t capacity, int32_t* count) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  RestartIdle();
  fwResult r = fw_SocketRecv(m_socket, buffer, capacity, count);
  // The next read handler installed then watches the socket again.
  if (fw_IsWouldBlock(r)) m_handlers[HandlerIndex(SOCK_EV_READ)] = Handler{nullptr, nullptr};
  return r;
}

fwResult mwSocket::SetBlocking(uint8_t blocking) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  m_blocking = blocking;
  return fw_SocketSetBlocking(m_socket, blocking);
}

fwResult mwSocket::IsOpen() { return m_socket ? MW_OK : MW_FAIL; }

fwResult mwSocket::SendTo(const void* buffer, int32_t length, const fwSocketAddress* to, int32_t* count) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  RestartIdle();
  return fw_SocketSendTo(m_socket, buffer, length, to, count);
}

fwResult mwSocket::RecvFrom(void* buffer, int32_t capacity, fwSocketAddress* from, int32_t* count) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  RestartIdle();
  return fw_SocketRecvFrom(m_socket, buffer, capacity, from, count);
}

fwResult mwSocket::Bind(const fwSocketAddress* address) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  fwResult r = fw_SocketBind(m_socket, address);
  m_bound = 1;
  return r;
}

fwResult mwSocket::Listen(int32_t backlog) {
  if (!m_socket) return MW_E_NOT_OPEN_SOCKET;
  fwResult r = fw_SocketListen(m_socket, backlog);
  if (fw_Succeeded(r)) m_listening = 1;
  return r;
}

fwResult mwSocket::Accept(ISocket* newSocket, fwSocketAddress* peer) {
  if (!m_socket || !peer) return MW_E_NOT_OPEN_SOCKET;
  if (!newSocket) return MW_E_INVALID_PARAMETER;
  void* itf = nullptr;
  if (fw_Failed(newSocket->QueryInterface(IID_SOCKET, &itf)) || !itf) return MW_E_INVALID_PARAMETER;
  auto* target = static_cast<mwSocket*>(static_cast<ISocket*>(itf));
  // The target must not hold a socket of its own: it would be lost.
  if (target->m_socket) return MW_FAIL;
  // A failed accept leaves the target untouched (without a socket): storing
  // the platform's "invalid socket" there would make it look open.
  fwSocketHandle accepted = 0;
  fwResult r = fw_SocketAccept(m_socket, &accepted, peer);
  if (fw_Failed(r)) return r;
  RestartIdle();
  target->m_socket = accepted;
  target->m_closeState = 0;
  target->m_listening = -1;
  target->m_bound = -1;
  target->AddRef();
  target->m_connected = 1;
  return r;
}

void mwSocket::Dispatch(uint32_t bit) {
  uint32_t reported = 0;
  switch (bit) {
    case SOCK_EV_CONNECT:
      reported = SOCK_EV_CONNECT;
      m_connected = 1;
      break;
    case SOCK_EV_SHUTDOWN:
      reported = SOCK_EV_SHUTDOWN;
      if (m_closeState == 0) m_closeState = 1;
      break;
    case SOCK_EV_READ:
      if (m_listening == 1) {
        reported = SOCK_EV_ACCEPT;
      } else if (m_connected == 1) {
        reported = SOCK_EV_READ;
      } else {
        reported = SOCK_EV_CONNECT;
        m_connected = 1;
        // The readiness was used for the connect: keep a waiting reader.
        if (m_handlers[HandlerIndex(SOCK_EV_READ)].handler) {
          Watch(m_socket, SOCK_EV_READ, true);
        }
      }
      break;
    case SOCK_EV_WRITE:
      if (m_bound == 1) {
        reported = SOCK_EV_BOUND_WRITE;
      } else if (m_listening == 1) {
        reported = SOCK_EV_LISTEN_WRITE;
      } else if (m_connected != 1) {
        reported = SOCK_EV_CONNECT;
        m_connected = 1;
        if (m_handlers[HandlerIndex(SOCK_EV_WRITE)].handler) {
          Watch(m_socket, SOCK_EV_WRITE, true);
        }
      } else {
        reported = SOCK_EV_WRITE;
      }
      break;
    case SOCK_EV_ACCEPT: reported = SOCK_EV_ACCEPT; break;
    case SOCK_EV_CLOSE: reported = SOCK_EV_CLOSE; break;
    default: return;
  }
  AddRef();
  Handler& entry = m_handlers[HandlerIndex(reported)];
  if (entry.handler) {
    Handler h = entry;
    entry = Handler{nullptr, nullptr};
    h.handler(reported, h.context);
  }
  Release();
}
