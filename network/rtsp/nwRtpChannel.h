// The datagram transport (layer type 8 at the bottom of gateway chains), on
// which an RTP or RTCP receiver listens and sends. It binds the socket's
// local port on any local address, so that what the server sends to the
// client port arrives, and sends to the remote record it is given. The
// activity rule is the stream transport's. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/rtsp/nwRtspSession.h"

class nwProtocolFactory;

class nwRtpChannel : public nwRtspSession {
 public:
  // The factory of a gateway chain (null for a receiver's own channel).
  explicit nwRtpChannel(nwProtocolFactory* factory);
  ~nwRtpChannel() override = default;

  // FW_FAIL without an open socket; else the channel counts as connected.
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  // Streams do not pass: FW_FAIL.
  fwResult Send(const void*, int32_t, int32_t*) override { return FW_FAIL; }
  fwResult Receive(void*, int32_t, int32_t*) override { return FW_FAIL; }
  // Opens a datagram socket, non-blocking.
  fwResult OpenSocket() override;

  // Sends one datagram to the record (network order): FW_FAIL without a
  // socket, a record or bytes; else the send time is stamped and the
  // socket's SendTo answers.
  fwResult SendTo(const void* data, int32_t length, const fwSocketAddress* to, int32_t* sent);
  // The activity rule, then the socket's RecvFrom (the sender goes to
  // *from).
  fwResult ReceiveFrom(void* buffer, int32_t capacity, int32_t* received, fwSocketAddress* from);
  // Makes and opens the socket of a stream's receiver. The datagram
  // sockets of a stream are not connections: they do not count against the
  // open-socket limit of the connections (a stream of two tracks needs four
  // beside its RTSP connection). FW_OK, or the failure of the socket's
  // creation or opening.
  fwResult OpenReceiverSocket();
  // Binds the local record's port (host order) on any address and keeps the
  // remote record; then watches for reading. A listen request would mean
  // nothing on a datagram socket and is not made. FW_OK, or the bind's
  // failure (FW_FAIL without a socket or a local record).
  fwResult Bind(const fwSocketAddress* local, const fwSocketAddress* remote);

  const fwSocketAddress& Remote() const { return m_remote; }

 private:
  fwSocketAddress m_remote = {0, 0};
};
