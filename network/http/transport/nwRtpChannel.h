// The datagram transport (layer type 8 at the bottom of gateway chains), on
// which an RTP or RTCP receiver listens and sends. It binds the socket's
// local port on any local address, so that what the server sends to the
// client port arrives, and sends to the remote record it is given. The
// activity rule is the stream transport's.
//
// The layers above a gateway chain's channel (the WTP bearer) reach its
// datagram operations through the layer's slots 9 and 11 with a call
// record (nw_LayerSendTo, nw_LayerReceiveFrom); a receive without a buffer
// answers the size of the waiting datagram, which the channel then holds
// for the next receive. The channel also runs the bearer's retransmission
// timer (StartTimer): its time-out reaches the layer above as OnTimeout.
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/transport/nwRtspSession.h"

class ITimer;
class nwProtocolFactory;

// A datagram operation through a layer's SendTo (slot 9) or ReceiveFrom (slot 11).
// Send: `data` and `length` the datagram, `peer` the destination. Receive:
// `buffer` and `length` its room (a null buffer asks for the waiting
// datagram's size), `peer` gets the sender. `count` gets the bytes.
struct nwDatagramCall {
  const void* data;
  void* buffer;
  int32_t length;
  fwSocketAddress* peer;
  int32_t* count;
};

// The datagram send and receive of a layer, through its slots.
fwResult nw_LayerSendTo(nwProtocolLayer* layer, const void* data, int32_t length, const fwSocketAddress* to,
                        int32_t* sent);
fwResult nw_LayerReceiveFrom(nwProtocolLayer* layer, void* buffer, int32_t capacity, fwSocketAddress* from,
                             int32_t* received);

// The unit of the channel's timer intervals, in milliseconds.
constexpr uint32_t NW_CHANNEL_TIMER_UNIT_MS = 100;

class nwRtpChannel : public nwRtspSession {
 public:
  // The factory of a gateway chain (null for a receiver's own channel) and
  // the layer's services.
  nwRtpChannel(nwProtocolFactory* factory, nwLayerServices& services);
  // Stops the timer and frees a held datagram.
  ~nwRtpChannel() override;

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

  // Slot 9: SendTo of the call record (FW_FAIL without one).
  fwResult SendTo(uintptr_t call, uintptr_t) override;
  // Slot 11: ReceiveFrom of the call record. A null buffer reads the
  // waiting datagram, holds it and answers its size (would-block when
  // none waits); the next receive hands the held datagram over, whole or
  // not at all (NW_E_BUFFER_TOO_SMALL keeps it).
  fwResult ReceiveFrom(uintptr_t call, uintptr_t) override;

  // Starts (restarts) the timer: after interval x NW_CHANNEL_TIMER_UNIT_MS
  // the layer above is told OnTimeout, `count` times in all. FW_FAIL when
  // no timer can be had.
  fwResult StartTimer(int32_t interval, int32_t count);
  void StopTimer();

 private:
  static fwResult OnTimer(void* context);
  void DropHeld();

  fwSocketAddress m_remote = {0, 0};
  ITimer* m_timer = nullptr;
  int32_t m_timerCount = 0;
  uint8_t* m_held = nullptr;  // engine heap
  int32_t m_heldLength = 0;
  fwSocketAddress m_heldFrom = {0, 0};
};
