// The bytes of RTP and RTCP (RFC 3550) as the streaming client's receivers
// read and write them: the RTP header reader, the reception statistics with
// the interarrival jitter, the RTCP compound reader, the 40-byte receiver
// report, and the per-track list of received packets kept in sequence order
// for the user to collect. Every reader is bounded by the datagram's length
// and answers a failure for a header or a report that runs past it. No
// engine state beyond the heap; one thread at a time per object.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "network/rtsp/rtcpReportBlock.h"

// The fixed part of an RTP header.
constexpr int32_t NW_RTP_HEADER_SIZE = 12;
// The lowest sequence number before any packet: above every 16-bit value.
constexpr uint32_t NW_RTP_NO_SEQUENCE = 66535;
// Our sender SSRC in receiver reports.
constexpr uint32_t NW_RTCP_OUR_SSRC = 12345;
// Our receiver report: the header, one report block and the profile word
// as a profile-specific extension of its own: a 16-bit type and a 16-bit
// length in bytes that counts the extension's header and the word, so that
// a reader that walks the extensions by their lengths ends where the
// packet ends. The packet's length field counts every word it carries.
constexpr int32_t NW_RTCP_RECEIVER_REPORT_SIZE = 40;
constexpr uint16_t NW_RTCP_PROFILE_EXTENSION = 0x8000;  // a type no profile assigns
constexpr uint16_t NW_RTCP_PROFILE_EXTENSION_SIZE = 8;
// RTCP packet types.
enum : uint8_t {
  NW_RTCP_SR = 200,
  NW_RTCP_RR = 201,
  NW_RTCP_SDES = 202,
  NW_RTCP_BYE = 203,
  NW_RTCP_APP = 204,
};

struct nwRtpHeader {
  uint8_t version;
  uint8_t padding;
  uint8_t extension;
  uint8_t csrcCount;
  uint8_t marker;
  uint8_t payloadType;
  uint32_t timestamp;
  uint32_t ssrc;
  uint16_t sequence;
  uint16_t profile;          // extension profile word
  uint16_t extensionLength;  // in 32-bit words
};

// Reads the header of an RTP datagram: the header's length (12 + 4 x CSRC
// count, plus (extension length + 1) x 4 with the extension flag), or -1
// when the datagram is shorter than 12 bytes or its header runs past it.
// The padding flag does not shorten the payload.
int32_t nw_ReadRtpHeader(const uint8_t* data, int32_t length, nwRtpHeader* header);

// Reception statistics of one track, shared by its RTP and RTCP receivers.
struct nwRtpStats {
  uint32_t previousTimestamp;
  uint32_t ssrc;
  uint32_t lastSequence;
  uint32_t highestSequence;
  uint32_t lowestSequence;  // NW_RTP_NO_SEQUENCE before the first packet
  uint32_t received;
  uint32_t srNtpSeconds;
  uint32_t srNtpFraction;
  uint32_t srRtpTimestamp;
  uint32_t srOctets;
  uint32_t srPackets;
  uint32_t jitter;
  uint32_t unused;
  uint32_t previousArrival;  // ms ticks
  uint32_t firstArrival;     // 0 until a packet arrived
  uint32_t srArrival;        // 0 until a sender report arrived
  uint32_t buffer[3];        // the user's buffer figures
  uint32_t reportCounter;
};

void nw_InitRtpStats(nwRtpStats* stats);
// A packet arrived at `now` (ms): jitter, SSRC, sequence numbers, count.
void nw_CountRtpPacket(nwRtpStats* stats, const nwRtpHeader& header, uint32_t now);

// The sender information of a sender report.
struct nwRtcpSenderInfo {
  uint32_t ntpSeconds;
  uint32_t ntpFraction;
  uint32_t rtpTimestamp;
  uint32_t packetCount;
  uint32_t octetCount;
};
// A sender report arrived at `now`: its figures and the tick are kept.
void nw_CountSenderReport(nwRtpStats* stats, const nwRtcpSenderInfo& info, uint32_t now);

// Writes our receiver report of the statistics at `now` (40 bytes, one
// report block and the profile word in its extension) and counts it.
void nw_WriteReceiverReport(nwRtpStats* stats, uint32_t now, uint8_t out[NW_RTCP_RECEIVER_REPORT_SIZE]);

// What the RTCP reader finds in a compound packet.
class nwRtcpHandler {
 public:
  virtual void OnSenderReport(uint32_t ssrc, const nwRtcpSenderInfo& info) = 0;
  // Block `index` of a report of `type` (NW_RTCP_SR or NW_RTCP_RR) of
  // `count` blocks.
  virtual void OnReportBlock(uint8_t type, int32_t index, int32_t count, const rtcpReportBlock& block) = 0;
  virtual void OnBye(uint32_t ssrc) = 0;

 protected:
  ~nwRtcpHandler() = default;
};

// Reads a compound RTCP datagram packet by packet, each skipped by its
// length field. A packet that runs past the datagram ends the reading; a
// report whose blocks run past its packet is dropped whole. Answers the
// number of packets read.
int32_t nw_ReadRtcp(const uint8_t* data, int32_t length, nwRtcpHandler* handler);

// One received packet: its payload is a copy on the engine heap.
struct nwRtpPacket {
  uint32_t timestamp;
  uint8_t marker;
  uint16_t sequence;
  uint8_t* payload;
  int32_t length;
  uint8_t payloadType;
  // The sequence number extended by its cycles (RFC 3550 A.1): the list's
  // order, which a wrap of the 16-bit number does not turn round.
  uint32_t extended;
};

// The packets of one track that the user has not collected, in sequence
// order. A user that never collects would make it grow without end: beyond
// NW_RTP_MAX_LISTED packets the oldest (the head) is dropped, which at the
// 50 packets per second of a 20 ms audio frame keeps about 80 seconds.
constexpr uint32_t NW_RTP_MAX_LISTED = 4096;

class nwRtpPacketList {
 public:
  nwRtpPacketList() = default;
  ~nwRtpPacketList() { Flush(); }
  nwRtpPacketList(const nwRtpPacketList&) = delete;
  nwRtpPacketList& operator=(const nwRtpPacketList&) = delete;

  // Copies the payload into a new record listed before the first packet
  // with a greater extended sequence number (at the end when none): the
  // number is extended with the cycle that puts it nearest the highest one
  // seen, so that after a wrap 0 follows 65535. False without memory
  // (nothing listed).
  bool Add(const nwRtpHeader& header, const uint8_t* payload, int32_t length);
  // Drops the packets at the head older than `timestamp` (signed
  // comparison), then hands over the first one of exactly that timestamp:
  // 1 when it fitted into *size bytes (copied, removed; *size its length);
  // else 0 (sequence, marker and payload type 0, *size the length needed
  // when there is one). Marker, buffer and size must be given.
  int32_t Get(uint32_t timestamp, int32_t* sequence, uint8_t* marker, uint8_t* buffer, int32_t* size,
              uint8_t* payloadType);
  // Removes the first packet of that timestamp and sequence number.
  void Remove(uint32_t timestamp, int32_t sequence);
  void Flush();
  uint32_t Count() const { return m_packets.GetCount(); }
  // The packet at a position (0 the first), or null.
  const nwRtpPacket* At(int32_t position);

 private:
  static void Free(nwRtpPacket* packet);
  // The extended number of a sequence number; the highest one rises with it.
  uint32_t Extend(uint16_t sequence);
  fwList m_packets;
  uint32_t m_highest = 0;  // the highest extended sequence number (0: none yet)
};
