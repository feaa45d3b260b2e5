// The stream-socket transport (layer type 8): the TCP connection at the
// bottom of every HTTP chain, and the RTSP client's connection to its
// server. It opens, connects, sends and receives on the layer's middleware
// socket (class 4115); everything else is the protocol layer base's. It
// keeps the time of its last send and, at the first receive after it, takes
// the midpoint of the two as the connection's activity time (the stamp that
// goes with the socket into the connection pool). Runs on the UI thread; no
// locks.
#pragma once

#include <cstdint>

#include "network/http/plugin/nwProtocolLayer.h"

class nwProtocolFactory;

class nwRtspSession : public nwProtocolLayer {
 public:
  // The factory that builds a chain (null for the RTSP client's own
  // instance; the transport is the bottom and asks it for nothing) and the
  // connection's option byte. The option byte is kept but never makes the
  // socket blocking: every socket of the engine is served by its one UI
  // thread, and a blocking call would stall it.
  nwRtspSession(nwProtocolFactory* factory, uint8_t option);
  ~nwRtspSession() override = default;

  uint32_t GetType() override { return NW_LAYER_TYPE_TRANSPORT; }
  // Connects the socket to the address record (network order): FW_OK when
  // already connected, the socket's Connect answer otherwise (would-block
  // while the connect is under way). FW_FAIL without a socket.
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  // Stamps the send time, then the socket's Send. FW_FAIL without socket.
  fwResult Send(const void* data, int32_t length, int32_t* sent) override;
  // Datagrams do not pass: FW_FAIL.
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  // Takes the activity time when a send is stamped, then the socket's Recv.
  // FW_FAIL without socket.
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override;
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  // Opens a stream socket, non-blocking.
  fwResult OpenSocket() override;

  // The activity time (millisecond ticks; 0 until a receive after a send)
  // and the send stamp (1: no send pending).
  uint32_t ActivityTime() const { return m_pooledStamp; }
  uint32_t SendStamp() const { return m_carried; }
  uint8_t Option() const { return m_option; }

 protected:
  // The activity rule shared with the datagram transport.
  void TakeActivityTime();
  void StampSend();

 private:
  uint8_t m_option;
};
