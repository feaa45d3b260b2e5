// The stream-socket transport (layer type 8): the TCP connection at the
// bottom of every HTTP chain, and the RTSP client's connection to its
// server. It opens, connects, sends and receives on the layer's middleware
// socket (class 4115); everything else is the protocol layer base's. It
// keeps the time of its last send and, at the first receive after it, takes
// the midpoint of the two as the connection's activity time (the stamp that
// goes with the socket into the connection pool). Runs on the UI thread; no
// locks.
//
// Reading ahead: the layers above take small pieces (the send piece size),
// but each receive from the socket costs a trip through the kernel, so the
// transport reads as much as the socket has into one block of its own
// (allocated at the first receive, kept for the layer's life) and serves
// the pieces from it. The socket is asked again only once the block is
// empty, so the peer's end or a failure is reported after every byte that
// came before it. Bytes in the block make the socket no longer readable:
// when a reader asks for read interest while bytes wait here, the registry
// is told to deliver the readiness itself. The bytes belong to the socket
// they came from: they go when the socket is closed or replaced, and a
// socket with bytes waiting is closed instead of being given back for the
// pool (they would reach the next exchange).
#pragma once

#include <cstdint>

#include "network/http/transport/nwProtocolLayer.h"

class nwProtocolFactory;

// The size of the transport's read-ahead block.
constexpr uint32_t NW_READ_AHEAD_BYTES = 64 * 1024;

class nwRtspSession : public nwProtocolLayer {
 public:
  // The factory that builds a chain (null for the RTSP client's own
  // instance; the transport is the bottom and asks it for nothing), the
  // connection's option byte and the layer's services. The option byte is kept but never makes the
  // socket blocking: every socket of the engine is served by its one UI
  // thread, and a blocking call would stall it.
  nwRtspSession(nwProtocolFactory* factory, uint8_t option, nwLayerServices& services);
  // Frees the read-ahead block.
  ~nwRtspSession() override;

  uint32_t GetType() override { return NW_LAYER_TYPE_TRANSPORT; }
  // Connects the socket to the address record (network order): FW_OK when
  // already connected, the socket's Connect answer otherwise (would-block
  // while the connect is under way). FW_FAIL without a socket.
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  // Stamps the send time, then the socket's Send. FW_FAIL without socket.
  fwResult Send(const void* data, int32_t length, int32_t* sent) override;
  // Datagrams do not pass: FW_FAIL.
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  // Takes the activity time when a send is stamped, then serves the bytes
  // read ahead, or the socket's Recv through the block. FW_FAIL without
  // socket.
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override;
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  // Opens a stream socket, non-blocking.
  fwResult OpenSocket() override;
  // Each drops the bytes read ahead, then the base's.
  fwResult Abort() override;
  fwResult Reset() override;
  fwResult AttachSocket(ISocket* socket, uint32_t stamp, int32_t period, uint8_t registerInterest) override;
  // With bytes read ahead the socket is closed and *out gets null.
  fwResult DetachSocket(ISocket** out) override;
  // The base's; read interest while bytes wait in the block asks the
  // registry for a readiness of its own.
  void Mark(uint32_t flags) override;
  nwReadAhead ReadAhead() override { return {m_aheadEnd - m_aheadStart, m_handedUp}; }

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
  void DropReadAhead() { m_aheadStart = m_aheadEnd = 0; }

  uint8_t m_option;
  uint8_t* m_ahead = nullptr;  // engine heap, NW_READ_AHEAD_BYTES
  uint32_t m_aheadStart = 0;
  uint32_t m_aheadEnd = 0;
  uint32_t m_handedUp = 0;  // bytes served to readers (wraps)
};
