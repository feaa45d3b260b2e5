// The WTP side of the gateway chain over any datagrams, as the bearer
// hands them on (no lower layer: nothing is sent): Results, Segmented
// Results, Acks and Aborts by their PDU type, with TIDs begun and the clock
// moved by the input between them. The header readers read nothing past a
// datagram; the segment store stays within its bounds per transaction, in
// all and in transactions, its byte count agrees with what it holds, the
// TID lists stay within theirs, and a complete result is never larger than
// a transaction may keep.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/fwWrappers.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/wap/nwWspBuffer.h"
#include "network/wap/nwWtpHandlers.h"
#include "network/wap/nwWtpPdu.h"
#include "network/wap/nwWtpTransactions.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The clock of the harness, moved by the input.
uint32_t g_now = 1000000;

}  // namespace

fwResult fw_GetCurrentTime(uint32_t* seconds) {
  if (seconds) *seconds = g_now;
  return FW_OK;
}

// The handlers send only through a lower layer, and the harness gives none.
fwResult nw_LayerSendTo(nwProtocolLayer*, const void*, int32_t, const fwSocketAddress*, int32_t*) {
  fuzz::Fail();
  return FW_FAIL;
}


namespace {

void CheckBounds(nwWtpSegmentStore* store, nwWtpTransactionRegistry* registry) {
  if (store->Bytes() > nwWtpSegmentStore::kMaxBytes) fuzz::Fail();
  if (store->Transactions() > nwWtpSegmentStore::kMaxTransactions) fuzz::Fail();
  if (store->Count() > nwWtpSegmentStore::kMaxTransactions * 256) fuzz::Fail();
  if (registry->ActiveCount() > nwWtpTransactionRegistry::kMaxActive) fuzz::Fail();
  if (registry->DoneCount() > nwWtpTransactionRegistry::kMaxDone) fuzz::Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // The bookkeeping the handlers are made with, as a bearer hands them its
  // own: one of each for every input.
  static nwWtpSegmentStore* const store = new nwWtpSegmentStore();
  static nwWtpTransactionRegistry* const registry = new nwWtpTransactionRegistry();
  store->Clear();
  registry->Clear();
  g_now = 1000000;
  const fwSocketAddress peer = {0x0100007F, 9201};
  // Datagrams: a length byte, then that many bytes. A first byte 0xFF
  // begins the TID of the next two bytes; 0xFE moves the clock on by the
  // next byte in units of 8 seconds.
  std::vector<uint16_t> tids;
  size_t at = 0;
  while (at < size) {
    const size_t length = data[at++];
    const size_t n = length < size - at ? length : size - at;
    const uint8_t* d = data + at;
    at += n;
    if (n == 0) continue;
    if (d[0] == 0xFF && n >= 3) {
      registry->Begin(uint16_t((d[1] << 8 | d[2]) & 0x7FFF));
      CheckBounds(store, registry);
      continue;
    }
    if (d[0] == 0xFE && n >= 2) {
      g_now += uint32_t(d[1]) * 8;
      continue;
    }
    nwWspBuffer datagram, out;
    if (!datagram.Append(d, int32_t(n))) fuzz::Fail();
    int32_t outcome = NW_WTP_HANDLED;
    uint16_t tid = 0;
    switch (wtp_PduType(d[0])) {
      case NW_WTP_RESULT: {
        nwWtpResultHandler handler(nullptr, peer, registry, store);
        outcome = handler.OnResult(&datagram, &out);
        tid = handler.Header().tid;
        break;
      }
      case NW_WTP_SEGMENTED_RESULT: {
        nwWtpSegmentHandler handler(nullptr, peer, registry, store);
        outcome = handler.OnSegmentedResult(&datagram, &out);
        tid = handler.Header().tid;
        if (outcome == NW_WTP_HANDLED && out.End() > 0 && store->Bytes(tid) != 0) fuzz::Fail();
        break;
      }
      case NW_WTP_ACK: {
        nwWtpAckHandler handler(nullptr, peer, registry, store);
        outcome = handler.OnAck(&datagram, &out);
        tid = handler.Header().tid;
        break;
      }
      case NW_WTP_ABORT: {
        nwWtpHeader header;
        if (wtp_DecodeAbort(&datagram, &header)) {
          registry->MarkDone(header.tid);
          store->Clear(header.tid);
          if (store->Bytes(header.tid) != 0) fuzz::Fail();
        }
        break;
      }
      default: {
        nwWtpHeader header;
        wtp_DecodeHeader(&datagram, &header);
        break;
      }
    }
    if (outcome != NW_WTP_HANDLED && outcome != NW_WTP_MORE && outcome != NW_WTP_ENDED) fuzz::Fail();
    if (std::find(tids.begin(), tids.end(), tid) == tids.end()) tids.push_back(tid);
    if (datagram.Position() > datagram.End() || out.Position() > out.End()) fuzz::Fail();
    if (uint32_t(out.End()) > nwWtpSegmentStore::kMaxTransactionBytes + uint32_t(n)) fuzz::Fail();
    if (store->Bytes(tid) > nwWtpSegmentStore::kMaxTransactionBytes) fuzz::Fail();
    CheckBounds(store, registry);
  }
  // The byte count agrees with the segments held (all of TIDs the input
  // named).
  uint32_t sum = 0;
  for (uint16_t t : tids) sum += store->Bytes(t);
  if (sum != store->Bytes()) fuzz::Fail();
  // Headers the terminal writes read back as a gateway's would.
  if (size >= 3) {
    nwWtpPdu ack;
    const uint16_t tid = uint16_t((data[0] << 8 | data[1]) & 0x7FFF);
    ack.SetAckWithPsn(tid, data[2]);
    nwWspBuffer b;
    if (!ack.Encode(&b) || b.End() != 5) fuzz::Fail();
    nwWtpHeader header;
    if (!wtp_DecodeHeader(&b, &header) || header.type != NW_WTP_ACK) fuzz::Fail();
  }
  store->Clear();
  return 0;
}
