/*
 * Turns one datagram from the gateway into registry and segment store updates, an answer to the
 * gateway and an outcome for the caller. Each handler decodes the header first, drops repeats or
 * unknown TIDs with the help of the registry, and answers through the shared Send. Reply data
 * reaches the caller only through the output buffer, so NW_WTP_HANDLED with an empty buffer means
 * there is nothing to read.
 */
#include "network/wap/nwWtpHandlers.h"

#include "framework/ids/fwResultCodes.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/wap/nwWspBuffer.h"
#include "network/wap/nwWtpTransactions.h"

void nwWtpHandlerBase::Send(const nwWtpPdu& pdu) {
  if (!m_lower) return;
  nwWspBuffer bytes;
  // A PDU that cannot be encoded is dropped without touching the connection.
  if (!pdu.Encode(&bytes) || bytes.End() == 0) return;
  int32_t sent = 0;
  const fwResult r = nw_LayerSendTo(m_lower, bytes.Data(), bytes.End(), &m_peer, &sent);
  if (fw_Succeeded(r)) return;
  if (fw_IsWouldBlock(r)) {
    m_lower->Mark(NW_LAYER_WRITE);
  } else {
    m_lower->Reset();
  }
}

int32_t nwWtpResultHandler::OnResult(nwWspBuffer* datagram, nwWspBuffer* out) {
  if (!wtp_DecodeHeader(datagram, &m_header)) return NW_WTP_HANDLED;
  if (m_registry && m_registry->IsDone(m_header.tid)) return NW_WTP_HANDLED;  // a repeat
  if (!m_header.ttr) {
    // The first packet (PSN 0) of a segmented result: kept only for a
    // transaction under way.
    if (m_registry && !m_registry->IsActive(m_header.tid)) return NW_WTP_MORE;
    if (m_store) m_store->Add(m_header.tid, 0, datagram);
    if (m_header.gtr) {
      nwWtpPdu ack;
      ack.SetAckWithPsn(m_header.tid, 0);
      Send(ack);
    }
    return NW_WTP_MORE;
  }
  if (out && datagram->Left() > 0) out->Append(datagram->Current(), datagram->Left());
  // Marked done so that a repeat of this Result is caught by the check above and its data is not
  // delivered twice.
  if (m_registry) m_registry->MarkDone(m_header.tid);
  nwWtpPdu ack;
  ack.SetAck(m_header.tid, false);
  Send(ack);
  return NW_WTP_HANDLED;
}

int32_t nwWtpSegmentHandler::OnSegmentedResult(nwWspBuffer* datagram, nwWspBuffer* out) {
  if (!wtp_DecodeHeader(datagram, &m_header)) return NW_WTP_MORE;
  if (m_registry && m_registry->IsDone(m_header.tid)) return NW_WTP_HANDLED;  // a repeat
  // Segments of no transaction under way are not kept.
  if (m_registry && !m_registry->IsActive(m_header.tid)) return NW_WTP_MORE;
  if (!m_store) return NW_WTP_MORE;
  const uint16_t tid = m_header.tid;
  const uint8_t psn = m_header.psn;
  // A segment past the transaction's bound ends what it sent: nothing is
  // answered for it.
  if (!m_store->Add(tid, psn, datagram)) return NW_WTP_MORE;
  if (!m_header.gtr && !m_header.ttr) return NW_WTP_MORE;
  // PSN is one octet, so at most 256 packet numbers can be listed.
  uint8_t missing[256];
  const int32_t count = m_store->ListMissing(tid, psn, missing);
  // If packet 1 was lost and packet 2 ends the group, the list holds 1, and the Negative Ack
  // replaces the group's Ack.
  if (count > 0) {
    nwWtpPdu nack;
    nack.SetNegativeAck(tid, missing, count);
    Send(nack);
    return NW_WTP_MORE;
  }
  if (m_header.ttr) {
    // Joined before Clear, which drops the stored segments.
    if (out && !m_store->Join(tid, psn, out)) return NW_WTP_MORE;
    if (m_registry) m_registry->MarkDone(tid);
    m_store->Clear(tid);
  }
  nwWtpPdu ack;
  ack.SetAckWithPsn(tid, psn);
  Send(ack);
  return m_header.ttr ? NW_WTP_HANDLED : NW_WTP_MORE;
}

int32_t nwWtpAckHandler::OnAck(nwWspBuffer* datagram, nwWspBuffer* out) {
  if (!wtp_DecodeHeader(datagram, &m_header)) return NW_WTP_HANDLED;
  if (m_header.tveTok) {
    if (m_registry && m_registry->AddActive(m_header.tid)) {
      if (out && datagram->Left() > 0) out->Append(datagram->Current(), datagram->Left());
      nwWtpPdu ack;
      ack.SetAck(m_header.tid, true);
      Send(ack);
      return NW_WTP_HANDLED;
    }
    // The caller resets its lower layer on this outcome.
    return NW_WTP_ENDED;
  }
  return m_header.tpiFlag ? NW_WTP_MORE : NW_WTP_HANDLED;
}
