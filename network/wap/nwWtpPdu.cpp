/*
 * Turns WTP PDU headers into bytes and back. A Set method fills the fields of one PDU type and
 * Encode then appends them to a buffer, so a Set call has to come first; an object with no type
 * set encodes to nothing and still reports success. In the other direction wtp_DecodeHeader
 * consumes the header from a datagram and leaves the payload as the unread rest, and
 * wtp_DecodeAbort adds a check of the type.
 */
#include "network/wap/nwWtpPdu.h"

#include "network/wap/nwWspBuffer.h"

namespace {

bool WriteTid(nwWspBuffer* buffer, uint16_t tid) {
  const uint8_t bytes[2] = {uint8_t(tid >> 8), uint8_t(tid)};
  return buffer->Append(bytes, 2);
}

}  // namespace

void nwWtpPdu::SetInvoke(uint16_t id, bool retransmission) {
  con = 0;
  type = NW_WTP_INVOKE;
  gtr = 0;
  ttr = 1;
  rid = retransmission ? 1 : 0;
  tid = id;
  tidNew = 0;
  userAck = 1;
  transactionClass = 2;
}

void nwWtpPdu::SetSegmentedInvoke(uint16_t id, uint8_t number, bool groupEnd, bool last, bool retransmission) {
  con = 0;
  type = NW_WTP_SEGMENTED_INVOKE;
  // The last packet wins over a group end: with both set, GTR stays 0 and TTR goes out alone.
  gtr = groupEnd && !last ? 1 : 0;
  ttr = last ? 1 : 0;
  rid = retransmission ? 1 : 0;
  tid = id;
  psn = number;
}

void nwWtpPdu::SetAck(uint16_t id, bool tok) {
  con = 0;
  type = NW_WTP_ACK;
  gtr = tok ? 1 : 0;  // the Tve/Tok bit sits where GTR does
  ttr = 0;
  rid = 0;
  tid = id;
  hasPsn = 0;
}

void nwWtpPdu::SetAckWithPsn(uint16_t id, uint8_t number) {
  // Has to run first, since SetAck clears con and hasPsn again.
  SetAck(id, false);
  con = 1;
  hasPsn = 1;
  psn = number;
}

void nwWtpPdu::SetNegativeAck(uint16_t id, const uint8_t* list, int32_t count) {
  con = 0;
  type = NW_WTP_NEGATIVE_ACK;
  gtr = 0;
  ttr = 0;
  rid = 0;
  tid = id;
  if (count < 0) count = 0;
  // The count travels in one byte, so 300 missing PSNs are cut to the first 255.
  if (count > 255) count = 255;
  missingCount = count;
  for (int32_t i = 0; i < count; ++i) missing[i] = list[i];
}

bool nwWtpPdu::Encode(nwWspBuffer* buffer) const {
  if (!buffer) return false;
  const uint8_t first =
      uint8_t((con ? NW_WTP_CON : 0) | ((type & 0x0F) << 3) | (gtr ? NW_WTP_GTR : 0) | (ttr ? NW_WTP_TTR : 0) |
              (rid ? NW_WTP_RID : 0));
  switch (type) {
    case NW_WTP_INVOKE: {
      const uint8_t fourth = uint8_t((tidNew ? 0x20 : 0) | (userAck ? 0x10 : 0) | (transactionClass & 0x03));
      return buffer->WriteByte(first) && WriteTid(buffer, tid) && buffer->WriteByte(fourth);
    }
    case NW_WTP_SEGMENTED_INVOKE:
      return buffer->WriteByte(first) && WriteTid(buffer, tid) && buffer->WriteByte(psn);
    case NW_WTP_ACK:
      if (!buffer->WriteByte(first) || !WriteTid(buffer, tid)) return false;
      return !hasPsn || (buffer->WriteByte(NW_WTP_TPI_PSN) && buffer->WriteByte(psn));
    case NW_WTP_NEGATIVE_ACK:
      if (!buffer->WriteByte(first) || !WriteTid(buffer, tid) || !buffer->WriteByte(uint8_t(missingCount))) {
        return false;
      }
      return missingCount == 0 || buffer->Append(missing, missingCount);
    default: return true;
  }
}

bool wtp_DecodeHeader(nwWspBuffer* datagram, nwWtpHeader* header) {
  if (!datagram || !header || datagram->Left() < 3) return false;
  const uint8_t first = datagram->ReadByte();
  header->type = wtp_PduType(first);
  header->con = (first & NW_WTP_CON) ? 1 : 0;
  header->gtr = (first & NW_WTP_GTR) ? 1 : 0;
  header->ttr = (first & NW_WTP_TTR) ? 1 : 0;
  header->rid = (first & NW_WTP_RID) ? 1 : 0;
  header->tveTok = header->gtr;
  // Adding 0x8000 in 16 bits flips just the top bit: 0x8005 becomes 0x0005.
  header->tid = uint16_t(datagram->ReadInt(2) + 0x8000u);
  // psn, abortReason and tpiFlag are written just for the types that carry them, so a header used
  // again keeps the earlier values.
  switch (header->type) {
    case NW_WTP_SEGMENTED_RESULT:
      if (datagram->Left() < 1) return false;
      header->psn = datagram->ReadByte();
      break;
    case NW_WTP_ABORT:
      if (datagram->Left() < 1) return false;
      header->abortReason = datagram->ReadByte();
      break;
    case NW_WTP_ACK:
      if (header->con) {
        if (datagram->Left() < 1) return false;
        const uint8_t item = datagram->ReadByte();
        header->tpiFlag = (item & 0x18) ? 1 : 0;
        // The low two bits give the item's length: 0x19 announces one byte, the PSN. Both branches
        // below step over the announced length.
        const int32_t itemLength = item & 0x03;
        // A packet sequence number item names the packet acknowledged.
        if ((item & 0x78) == (NW_WTP_TPI_PSN & 0x78) && itemLength >= 1 && datagram->Left() >= 1) {
          header->psn = datagram->ReadByte();
          datagram->Read(itemLength - 1, nullptr);
        } else {
          datagram->Read(itemLength, nullptr);
        }
      }
      break;
    default: break;
  }
  return true;
}

bool wtp_DecodeAbort(nwWspBuffer* datagram, nwWtpHeader* header) {
  // A PDU of another type gives false as well, with its header already consumed.
  return wtp_DecodeHeader(datagram, header) && header->type == NW_WTP_ABORT;
}
