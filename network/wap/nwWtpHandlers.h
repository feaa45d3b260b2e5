// The handling of one datagram from the WAP gateway by its WTP PDU type:
// Result, Segmented Result, Ack and Abort. Each handler is made on the
// stack by the bearer for one datagram, with the bearer's lower layer, the
// gateway's address and the bearer's transaction registry and segment
// store (either may be missing); it keeps the transaction bookkeeping, answers
// with Acks and Negative Acks through the lower layer and puts the reply
// data of a complete result into the caller's buffer. UI thread.
#pragma once

#include <cstdint>

#include "framework/port/fwSocket.h"
#include "network/wap/nwWtpPdu.h"

class nwProtocolLayer;
class nwWspBuffer;
class nwWtpSegmentStore;
class nwWtpTransactionRegistry;

// Handler results.
enum nwWtpOutcome : int32_t {
  NW_WTP_HANDLED = 1,     // handled; a complete result's data is in the buffer
  NW_WTP_MORE = 3,        // more packets are needed (no data)
  NW_WTP_ENDED = 6,       // the transaction ended (Abort, unknown TID verified)
};

class nwWtpHandlerBase {
 public:
  nwWtpHandlerBase(nwProtocolLayer* lower, const fwSocketAddress& peer, nwWtpTransactionRegistry* registry,
                   nwWtpSegmentStore* store)
      : m_lower(lower), m_peer(peer), m_registry(registry), m_store(store) {}
  virtual ~nwWtpHandlerBase() = default;
  nwWtpHandlerBase(const nwWtpHandlerBase&) = delete;
  nwWtpHandlerBase& operator=(const nwWtpHandlerBase&) = delete;

  // The header of the datagram handled (after the call).
  const nwWtpHeader& Header() const { return m_header; }

 protected:
  // Encodes the PDU and sends it to the peer through the lower layer: a
  // send that would block asks for writability, another failure resets
  // the lower layer.
  void Send(const nwWtpPdu& pdu);

  nwProtocolLayer* m_lower;
  fwSocketAddress m_peer;
  nwWtpTransactionRegistry* m_registry;
  nwWtpSegmentStore* m_store;
  nwWtpHeader m_header;
};

class nwWtpResultHandler : public nwWtpHandlerBase {
 public:
  using nwWtpHandlerBase::nwWtpHandlerBase;
  // A Result: a repeat of a completed transaction gives nothing; the
  // first packet of a segmented result (no TTR) is stored and acknowledged
  // when it ends a group; otherwise its data goes to `out`, the TID is
  // done and an Ack answers.
  int32_t OnResult(nwWspBuffer* datagram, nwWspBuffer* out);
};

class nwWtpSegmentHandler : public nwWtpHandlerBase {
 public:
  using nwWtpHandlerBase::nwWtpHandlerBase;
  // A Segmented Result: stored; a group's end is acknowledged (or the
  // missing packets asked for), the last packet joins the segments of its
  // TID into `out` once none is missing.
  int32_t OnSegmentedResult(nwWspBuffer* datagram, nwWspBuffer* out);
};

class nwWtpAckHandler : public nwWtpHandlerBase {
 public:
  using nwWtpHandlerBase::nwWtpHandlerBase;
  // An Ack. A TID verification of an active TID is answered (Tok) with
  // the rest of the datagram in `out`; of an unknown one ends it. Other
  // Acks carry nothing up: 3 when they carry transport information, else
  // 1.
  int32_t OnAck(nwWspBuffer* datagram, nwWspBuffer* out);
  uint16_t Tid() const { return m_header.tid; }
};
