/*
 * Decodes one 24-byte RTCP report block into a record, reading its words in network byte order.
 */
#include "network/rtsp/rtcpReportBlock.h"

namespace {

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

int32_t rtcp_ParseReportBlock(rtcpReportBlock* record, const uint8_t* bytes) {
  record->source = Word(bytes);
  record->fractionLost = bytes[4];
  // Shares its word with the fraction: 0x05000010 gives fraction 5 and count 16.
  record->cumulativeLost = Word(bytes + 4) & 0xFFFFFFu;
  record->highestSequence = Word(bytes + 8);
  record->jitter = Word(bytes + 12);
  record->lastSenderReport = Word(bytes + 16);
  record->delaySinceLast = Word(bytes + 20);
  return RTCP_REPORT_BLOCK_SIZE;
}
