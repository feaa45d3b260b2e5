// One report block of an RTCP sender or receiver report (RFC 3550, 6.4.1)
// as the RTCP reader keeps it, and its reader. Plain data; any thread.
#pragma once

#include <cstdint>

class rtcpReportBlock {
 public:
  rtcpReportBlock() = default;
  virtual ~rtcpReportBlock() = default;

  uint32_t source = 0;            // SSRC of the reported source
  uint32_t fractionLost = 0;      // 8-bit value
  uint32_t cumulativeLost = 0;    // 24-bit value
  uint32_t highestSequence = 0;   // extended highest sequence number
  uint32_t jitter = 0;            // interarrival jitter
  uint32_t lastSenderReport = 0;  // middle 32 bits of the NTP time
  uint32_t delaySinceLast = 0;    // units of 1/65536 s
};

// The size of a report block on the wire.
constexpr int32_t RTCP_REPORT_BLOCK_SIZE = 24;

// Fills the record from 24 big-endian bytes (the caller checked that they
// are there) and answers the bytes consumed: always 24.
int32_t rtcp_ParseReportBlock(rtcpReportBlock* record, const uint8_t* bytes);
