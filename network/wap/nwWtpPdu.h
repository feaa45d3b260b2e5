// The wire side of WTP transaction class 2: the PDU headers the terminal
// writes (Invoke, Segmented Invoke, Ack, Negative Ack) and the fixed
// headers it reads (Result, Segmented Result, Ack, Abort). Transaction ids
// are two bytes, big-endian; the gateway's PDUs carry the terminal's TID
// with the top bit flipped, which every decoder takes back. Plain objects
// of the caller; UI thread.
#pragma once

#include <cstdint>

class nwWspBuffer;

// PDU types (bits 6-3 of the first byte).
enum nwWtpPduType : uint8_t {
  NW_WTP_INVOKE = 1,
  NW_WTP_RESULT = 2,
  NW_WTP_ACK = 3,
  NW_WTP_ABORT = 4,
  NW_WTP_SEGMENTED_INVOKE = 5,
  NW_WTP_SEGMENTED_RESULT = 6,
  NW_WTP_NEGATIVE_ACK = 7,
};

// First-byte flags.
constexpr uint8_t NW_WTP_CON = 0x80;
constexpr uint8_t NW_WTP_GTR = 0x04;
constexpr uint8_t NW_WTP_TTR = 0x02;
constexpr uint8_t NW_WTP_RID = 0x01;
constexpr uint8_t NW_WTP_TVE_TOK = 0x04;
// The transport information item of a segmented result's Ack: the packet
// sequence number, one byte.
constexpr uint8_t NW_WTP_TPI_PSN = 0x19;
// The largest WTP TID (the top bit of the field flags the direction).
constexpr uint16_t NW_WTP_TID_MASK = 0x7FFF;

// The PDU type of a datagram's first byte.
inline uint8_t wtp_PduType(uint8_t first) { return uint8_t((first & 0x78) >> 3); }

// One PDU header being written.
class nwWtpPdu {
 public:
  nwWtpPdu() = default;
  virtual ~nwWtpPdu() = default;
  nwWtpPdu(const nwWtpPdu&) = delete;
  nwWtpPdu& operator=(const nwWtpPdu&) = delete;

  // The terminal's Invoke of class 2 (TTR, U/P): 0A/0B, TID, 12. A
  // segmented request's first packet clears TTR (and sets GTR when it ends
  // a group).
  void SetInvoke(uint16_t tid, bool retransmission);
  // A Segmented Invoke: type 5 with GTR or TTR as the packet ends a group
  // or the message, then the TID and the PSN.
  void SetSegmentedInvoke(uint16_t tid, uint8_t psn, bool gtr, bool ttr, bool retransmission);
  // An Ack: 18 TID; with tok 1C TID; with a PSN (a segmented result's
  // packet) 98 TID 19 PSN.
  void SetAck(uint16_t tid, bool tok);
  void SetAckWithPsn(uint16_t tid, uint8_t psn);
  // A Negative Ack (38 TID, the count, each missing PSN).
  void SetNegativeAck(uint16_t tid, const uint8_t* missing, int32_t count);

  // Appends the header of the type held; other types append nothing.
  // False when memory ran out.
  bool Encode(nwWspBuffer* buffer) const;

  uint8_t con = 0;
  uint8_t type = 0;
  uint8_t gtr = 0;
  uint8_t ttr = 0;
  uint8_t rid = 0;
  uint16_t tid = 0;
  uint8_t tidNew = 0;
  uint8_t userAck = 0;
  uint8_t transactionClass = 0;
  uint8_t psn = 0;
  uint8_t hasPsn = 0;  // an Ack with the PSN item
  int32_t missingCount = 0;
  uint8_t missing[256] = {};
};

// The fixed header of a PDU from the gateway, read at the buffer's read
// position (left just after it). `tid` is the terminal's TID (flipped
// back).
struct nwWtpHeader {
  uint8_t type = 0;
  uint8_t con = 0;
  uint8_t gtr = 0;
  uint8_t ttr = 0;
  uint8_t rid = 0;
  uint8_t tveTok = 0;
  uint16_t tid = 0;
  uint8_t psn = 0;
  uint8_t abortReason = 0;
  // An Ack's transport information flag (bits 4-3 of its item byte).
  uint8_t tpiFlag = 0;
};

// Reads the header of a Result, Segmented Result (with its PSN), Ack (with
// a CON item passed over) or Abort (with its reason). False when the
// datagram is shorter than its header.
bool wtp_DecodeHeader(nwWspBuffer* datagram, nwWtpHeader* header);
// Reads an Abort's header and reason; false when it is shorter than that.
bool wtp_DecodeAbort(nwWspBuffer* datagram, nwWtpHeader* header);
