// The RTP header reader and the RTCP compound reader over any bytes: they
// read no byte past the datagram (an exact-size copy, so the address
// sanitizer sees a read one byte further), a header length is never more
// than the datagram, every report block belongs to a report that holds it,
// and a listed payload comes back byte for byte. The input as a stream of
// sequence numbers (runs from a start, in any order and across wraps) keeps
// the packet list within its bound, ordered by the extended numbers, with
// the newest packet never the one the bound drops.
#include <cstdlib>
#include <cstring>

#include "network/rtsp/nwRtpPacket.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Checker final : nwRtcpHandler {
  void OnSenderReport(uint32_t, const nwRtcpSenderInfo&) override { ++reports; }
  void OnReportBlock(uint8_t type, int32_t index, int32_t count, const rtcpReportBlock& block) override {
    if ((type != NW_RTCP_SR && type != NW_RTCP_RR) || index < 0 || index >= count || count > 31) fuzz::Fail();
    if (block.fractionLost > 0xFF || block.cumulativeLost > 0xFFFFFF) fuzz::Fail();
  }
  void OnBye(uint32_t) override { ++byes; }
  int reports = 0;
  int byes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  const int32_t length = int32_t(size);

  nwRtpHeader header{};
  const int32_t headerLength = nw_ReadRtpHeader(copy, length, &header);
  if (headerLength > length || (headerLength >= 0 && headerLength < NW_RTP_HEADER_SIZE)) fuzz::Fail();
  if (headerLength >= 0) {
    nwRtpStats stats;
    nw_InitRtpStats(&stats);
    nw_CountRtpPacket(&stats, header, 1000);
    uint8_t report[NW_RTCP_RECEIVER_REPORT_SIZE];
    nw_WriteReceiverReport(&stats, 2000, report);
    nwRtpPacketList list;
    const int32_t payload = length - headerLength;
    if (!list.Add(header, copy + headerLength, payload)) fuzz::Fail();
    auto* out = static_cast<uint8_t*>(std::malloc(size_t(payload) + 1));
    int32_t got = payload, sequence = -1;
    uint8_t marker = 0, type = 0;
    if (list.Get(header.timestamp, &sequence, &marker, out, &got, &type) != 1) fuzz::Fail();
    if (got != payload || sequence != header.sequence ||
        (payload && std::memcmp(out, copy + headerLength, size_t(payload))))
      fuzz::Fail();
    std::free(out);
  }

  Checker checker;
  const int32_t packets = nw_ReadRtcp(copy, length, &checker);
  // Every packet takes at least 4 bytes.
  if (packets < 0 || int64_t(packets) * 4 > int64_t(length)) fuzz::Fail();
  std::free(copy);

  // Three bytes a run: a first sequence number and how many follow it. Past
  // the bound only for inputs whose first byte is 0xFF (the others run many
  // times faster).
  const int32_t most = size > 0 && data[0] == 0xFF ? int32_t(NW_RTP_MAX_LISTED) + 100 : 256;
  nwRtpPacketList list;
  nwRtpHeader packet{};
  uint32_t newest = 0;
  int32_t adds = 0;
  const uint8_t payload[1] = {0};
  for (size_t at = 0; at + 3 <= size && adds < most; at += 3) {
    const uint16_t first = uint16_t(data[at] << 8 | data[at + 1]);
    const int32_t run = 1 + data[at + 2] * 2;
    for (int32_t i = 0; i < run && adds < most; ++i, ++adds) {
      packet.sequence = uint16_t(first + i);
      packet.timestamp = uint32_t(adds);
      if (!list.Add(packet, payload, 1)) fuzz::Fail();
      if (list.Count() > NW_RTP_MAX_LISTED) fuzz::Fail();
      const nwRtpPacket* head = list.At(0);
      const nwRtpPacket* tail = list.At(int32_t(list.Count()) - 1);
      if (!head || !tail || head->extended > tail->extended || tail->extended < newest) fuzz::Fail();
      if ((head->extended & 0xFFFF) != head->sequence || (tail->extended & 0xFFFF) != tail->sequence) fuzz::Fail();
      newest = tail->extended;
    }
  }
  if (list.Count() <= 512) {
    for (int32_t i = 1; i < int32_t(list.Count()); ++i) {
      if (list.At(i - 1)->extended > list.At(i)->extended) fuzz::Fail();
    }
  }
  return 0;
}
