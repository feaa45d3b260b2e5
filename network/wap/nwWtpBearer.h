// The WTP bearer (layer type 0x100 of gateway chains): carries WSP PDUs over
// WTP transaction class 2 on the datagram transport below it. Each PDU sent
// becomes one transaction with a new TID: an Invoke, or for a PDU of the
// SDU size or more an Invoke and Segmented Invokes in groups of three, each
// group awaiting the gateway's Ack. The last Invoke is kept for one
// retransmission on the transport's timer. Datagrams from the gateway's
// address are handled by their PDU type (nwWtpHandlers); the reply of a
// complete result is held until the layer above reads it whole (a receive
// without a buffer answers its size). Datagrams from any other address are
// dropped. Without a result after the retransmission the bearer falls back
// to the second gateway when one is set, else the layer above is told.
// Connected with a host and a port (or, without one, with its owner's
// gateway) the bearer takes a connection parked in the connection pool back
// into its transport instead of opening a new socket. Its TIDs, transaction
// registry, segment store, gateway settings and connection pool come from
// the WAP services it is made with.
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/http/transport/nwProtocolLayer.h"
#include "network/wap/nwWspBuffer.h"

class nwProtocolFactory;
class nwRtpChannel;
class nwSessionConfig;
class nwWapServices;

// What the bearer asks of the WAP handler above it (an HTTP session of the
// component's root, which sets and clears itself as the bearer's owner):
// the gateway to take a parked connection of, and a reload of the
// capabilities the gateway answered before once one was taken.
class nwWtpBearerOwner {
 public:
  // The gateway's host text and port of the owner's configuration: false
  // when it has none.
  virtual bool GatewayHostPort(const char** host, uint16_t* port) = 0;
  // The capabilities kept for the gateway become the owner's.
  virtual void LoadGatewayCapabilities() = 0;

 protected:
  ~nwWtpBearerOwner() = default;
};

class nwWtpBearer : public nwProtocolLayer, public nwLayerEvents {
 public:
  // States.
  enum : int32_t {
    STATE_IDLE = 0,
    STATE_CONNECTED = 2,
    STATE_SEND_BLOCKED = 3,
    STATE_WAITING = 4,
    STATE_RECEIVE_BLOCKED = 5,
    STATE_READING = 6,
  };
  static constexpr int32_t kSduSize = 1400;
  static constexpr int32_t kGroupSize = 3;
  static constexpr int32_t kMaxAttempts = 3;
  static constexpr int32_t kIntervalUnits = 20;

  // Asks the factory for the layer below (its own bit as done bits) and
  // becomes its upper object; keeps the session configuration for the
  // gateway fall-back.
  nwWtpBearer(nwProtocolFactory* factory, nwWapServices& services);
  // For a bearer built over a given layer (no factory).
  nwWtpBearer(nwProtocolLayer* lower, nwWapServices& services);
  // Detaches from the layer below and destroys it unless it is closing.
  ~nwWtpBearer() override;

  // The chain factory's maker.
  static nwProtocolLayer* Make(nwProtocolFactory* factory, nwWapServices& services);

  uint32_t GetType() override { return 0x100; }
  void SetLower(nwProtocolLayer* layer) override;
  nwProtocolLayer* GetLower() override { return m_lower; }

  // State 0, then the lower layer's open.
  fwResult OpenAddress(const fwSocketAddress& record, uint32_t flags) override;
  fwResult Send(const void*, int32_t, int32_t*) override { return FW_FAIL; }
  fwResult Receive(void*, int32_t, int32_t*) override { return FW_FAIL; }
  // Slot 9: the datagram call record's PDU goes out as a new transaction.
  fwResult SendTo(uintptr_t call, uintptr_t) override;
  // Slot 11: reads what the gateway sent (see SendPdu / ReceiveReply).
  fwResult ReceiveFrom(uintptr_t call, uintptr_t) override;
  fwResult OpenSocket() override { return FW_FAIL; }
  fwResult Connect(uint32_t flag) override;
  // Connect with a host and a port: a connection of them parked in the pool
  // goes into the transport, the owner loads its gateway's capabilities and
  // the answer is FW_OK; FW_FAIL when the pool has none. Without a host or
  // port the owner's gateway is tried the same way, and when it gives none
  // the layer below connects (Connect(0)).
  fwResult Connect(const char* host, uint16_t port);
  // The close: the layer below is closed. FW_OK when the transport held a
  // connection, else the layer below's answer.
  fwResult Abort() override;
  fwResult Reset() override;
  fwResult IsOpen() override;
  fwResult IsConnected() override;
  void Mark(uint32_t flags) override;
  void Unmark(uint32_t flags) override;

  // Sends a WSP PDU to the peer as a new transaction: FW_OK, would-block
  // (state 3, write interest asked), or a failure (state 0, the lower
  // layer reset).
  fwResult SendPdu(const uint8_t* pdu, int32_t length, const fwSocketAddress& peer, int32_t* sent);
  // Reads one datagram from the lower layer and handles it; a complete
  // reply is held. With a buffer, a held reply is copied when it fits
  // (NW_E_BUFFER_TOO_SMALL keeps it); without one, its size is answered.
  // *length is 0 when nothing is ready for the layer above.
  fwResult ReceiveReply(uint8_t* buffer, int32_t capacity, fwSocketAddress* peer, int32_t* length);

  // Reports of the layer below.
  fwResult OnConnected() override;
  fwResult OnWritable() override;
  fwResult OnData(const uint8_t* data, int32_t length) override;
  fwResult OnReadable() override;
  fwResult OnError(uint32_t flag) override;
  fwResult OnTimeout() override;
  fwResult OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) override;
  fwResult OnAborted() override;
  fwResult OnClosed() override;
  fwResult OnServiceRequest() override;
  fwResult OnCloseCompleted() override;

  // The push handler that uses this bearer (not owned); it sets and clears
  // itself.
  void SetOwner(nwWtpBearerOwner* owner) { m_owner = owner; }
  nwWtpBearerOwner* Owner() const { return m_owner; }

  int32_t State() const { return m_state; }
  uint16_t CurrentTid() const { return m_tid; }
  int32_t Attempt() const { return m_attempt; }
  bool HasHeldReply() const { return m_reply != nullptr; }

 private:
  void AttachLower(nwProtocolLayer* lower);
  // A parked connection of host and port into the transport: true when one
  // was attached.
  bool TakeParked(const char* host, uint16_t port);
  // Sends packets first..last of the saved PDU (retransmission: RID set).
  fwResult SendPackets(int32_t first, int32_t last, bool retransmission);
  int32_t PacketCount() const;
  void ArmRetransmission();
  void Disarm();
  // The second gateway when one is set and not in use yet: selected, the
  // lower layer reset and the transport asked to start again. False when
  // there is none.
  bool FallBack();

  nwWapServices& m_services;
  nwProtocolLayer* m_lower = nullptr;
  nwRtpChannel* m_channel = nullptr;       // the transport below, when it is one
  nwLayerConnection* m_transport = nullptr;
  nwSessionConfig* m_config = nullptr;     // one reference
  nwWtpBearerOwner* m_owner = nullptr;
  int32_t m_state = STATE_IDLE;
  uint16_t m_tid = 0;
  uint16_t m_savedTid = 0;
  uint8_t m_armed = 0;
  int32_t m_attempt = 1;
  fwSocketAddress m_peer = {0, 0};
  nwWspBuffer* m_saved = nullptr;          // the PDU of the last transaction
  int32_t m_nextPacket = 0;                // segmented: the next packet to send
  int32_t m_groupEnd = 0;                  // segmented: the packet ending the group sent
  nwWspBuffer* m_reply = nullptr;          // a complete reply not read yet
};
