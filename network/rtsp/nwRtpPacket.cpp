/*
 * Reads RTP headers and RTCP datagrams, keeps reception statistics, writes receiver reports from
 * them and holds received packets in sequence order. A header that was read serves both the
 * statistics and the packet list, which copies the payload and gives it out by timestamp. The
 * sender's figures reach a handler while RTCP is read; once counted into the statistics, they fill
 * the report's last-report and delay fields. The statistics must be initialised before anything is
 * counted.
 */
#include "network/rtsp/nwRtpPacket.h"

#include <cstdlib>
#include <cstring>

#include "framework/fwMemory.h"

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The caller
// must have checked that the bytes are there.
uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Half(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void PutWord(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The list holds plain words, so packet pointers are stored as such and cast back here; a word of
// 0 reads as null, which the callers take as no packet.
nwRtpPacket* Packet(fwWord word) { return reinterpret_cast<nwRtpPacket*>(word); }

}  // namespace

// ----------------------------------------------------------------- RTP header

int32_t nw_ReadRtpHeader(const uint8_t* data, int32_t length, nwRtpHeader* header) {
  // The result is the offset of the payload, or -1. After a -1 from a later check the header is
  // already partly filled and must not be used.
  if (!data || !header || length < NW_RTP_HEADER_SIZE) return -1;
  header->version = data[0] >> 6;
  header->padding = (data[0] & 0x20) ? 1 : 0;
  header->extension = (data[0] & 0x10) ? 1 : 0;
  header->csrcCount = data[0] & 0x0F;
  header->marker = (data[1] & 0x80) ? 1 : 0;
  header->payloadType = data[1] & 0x7F;
  header->sequence = Half(data + 2);
  header->timestamp = Word(data + 4);
  header->ssrc = Word(data + 8);
  header->profile = 0;
  header->extensionLength = 0;
  // With two CSRC entries the size is 12 + 8 = 20; an extension of length 3 adds (3 + 1) * 4 = 16,
  // so the payload starts at 36.
  int32_t size = NW_RTP_HEADER_SIZE + 4 * header->csrcCount;
  if (size > length) return -1;
  if (header->extension) {
    // The extension's own four bytes must fit before its length is read; the check after it covers
    // the words that length announces.
    if (size + 4 > length) return -1;
    header->profile = Half(data + size);
    header->extensionLength = Half(data + size + 2);
    size += (int32_t(header->extensionLength) + 1) * 4;
    if (size > length) return -1;
  }
  return size;
}

// ------------------------------------------------------------- statistics

void nw_InitRtpStats(nwRtpStats* stats) {
  std::memset(stats, 0, sizeof *stats);
  // No sequence number is below 0, so a zeroed field would stay the lowest for good.
  stats->lowestSequence = NW_RTP_NO_SEQUENCE;
}

void nw_CountRtpPacket(nwRtpStats* stats, const nwRtpHeader& header, uint32_t now) {
  // The first packet only sets the reference, since jitter needs two arrivals.
  if (stats->firstArrival == 0) {
    stats->previousTimestamp = header.timestamp;
    stats->firstArrival = now;
    stats->previousArrival = now;
  } else {
    // The transit difference of RFC 3550 (A.8), ticks against timestamp
    // units as they are.
    const uint32_t d = (stats->previousArrival - stats->previousTimestamp) - now + header.timestamp;
    stats->previousTimestamp = header.timestamp;
    // d wraps modulo 2^32, and reading it as signed keeps a small step small across a wrap. It is
    // widened first because the magnitude of the lowest int32_t does not fit in 32 bits.
    const int64_t magnitude = std::llabs(int64_t(int32_t(d)));
    const int64_t jitter = int32_t(stats->jitter);
    // Arrivals 1000 and 1030 with timestamps 8000 and 8160 give d = 130; from a jitter of 0 the
    // new value is 130 / 16 = 8.
    stats->jitter = uint32_t(int32_t(jitter + (magnitude - jitter) / 16));  // toward zero
    stats->previousArrival = now;
  }
  stats->ssrc = header.ssrc;
  stats->lastSequence = header.sequence;
  if (header.sequence < stats->lowestSequence) stats->lowestSequence = header.sequence;
  if (header.sequence > stats->highestSequence) stats->highestSequence = header.sequence;
  ++stats->received;
}

void nw_CountSenderReport(nwRtpStats* stats, const nwRtcpSenderInfo& info, uint32_t now) {
  stats->srNtpSeconds = info.ntpSeconds;
  stats->srNtpFraction = info.ntpFraction;
  stats->srRtpTimestamp = info.rtpTimestamp;
  stats->srOctets = info.octetCount;
  stats->srPackets = info.packetCount;
  // The report writer measures its delay from this time and takes 0 as no sender report yet.
  stats->srArrival = now;
}

void nw_WriteReceiverReport(nwRtpStats* stats, uint32_t now, uint8_t out[NW_RTCP_RECEIVER_REPORT_SIZE]) {
  static_assert(NW_RTCP_RECEIVER_REPORT_SIZE % 4 == 0, "RTCP packets are whole words");
  constexpr int32_t kLength = NW_RTCP_RECEIVER_REPORT_SIZE / 4 - 1;  // words after the first
  // Version 2, no padding, one report block.
  out[0] = 0x81;
  out[1] = NW_RTCP_RR;
  out[2] = uint8_t(kLength >> 8);
  out[3] = uint8_t(kLength);
  PutWord(out + 4, NW_RTCP_OUR_SSRC);
  PutWord(out + 8, stats->ssrc);
  // Before the first packet nothing is expected and nothing lost.
  int64_t expected = 0, lost = 0;
  if (stats->received > 0) {
    expected = int64_t(stats->highestSequence) - int64_t(stats->lowestSequence) + 1;
    lost = expected - int64_t(stats->received);
  }
  // With 100 expected and 90 received, 10 * 256 / 100 gives 25. At least one packet has arrived
  // here, so lost stays below expected and the result fits a byte. Duplicates can make lost
  // negative, which counts as 0.
  const uint32_t fraction = (lost > 0 && expected > 0) ? uint32_t((lost * 256) / expected) : 0;
  // This writes all four bytes, so the fraction must follow it into the top one. A negative loss
  // goes out as 24-bit two's complement: -1 becomes FFFFFF.
  PutWord(out + 12, uint32_t(lost) & 0xFFFFFFu);
  out[12] = uint8_t(fraction);
  PutWord(out + 16, stats->highestSequence);
  PutWord(out + 20, stats->jitter);
  // The middle 32 bits of the NTP time: seconds 0x12345678 and fraction 0x9ABCDEF0 give
  // 0x56789ABC.
  PutWord(out + 24, stats->srNtpSeconds << 16 | stats->srNtpFraction >> 16);
  // 1/65536 s units: ms x 8192 / 125, wide enough for any gap.
  const uint32_t delay = stats->srArrival ? uint32_t((uint64_t(now - stats->srArrival) << 13) / 125) : 0;
  // A gap of 2000 ms gives 131072, which is two seconds.
  PutWord(out + 28, delay);
  const uint32_t profile = ((stats->buffer[0] << 6 | (stats->buffer[1] & 0x3F)) << 20) |
                           ((stats->buffer[1] & 0xFFF) << 8) | (stats->reportCounter & 0xFF);
  PutWord(out + 32, uint32_t(NW_RTCP_PROFILE_EXTENSION) << 16 | NW_RTCP_PROFILE_EXTENSION_SIZE);
  PutWord(out + 36, profile);
  // Raised after use, so the first report carries 0; only the low eight bits are sent, and 255 is
  // followed by 0.
  ++stats->reportCounter;
}

// ------------------------------------------------------------------- RTCP

int32_t nw_ReadRtcp(const uint8_t* data, int32_t length, nwRtcpHandler* handler) {
  if (!data || !handler) return 0;
  int32_t packets = 0;
  int32_t at = 0;
  while (length - at >= 8) {
    const uint8_t* p = data + at;
    const int32_t count = p[0] & 0x1F;
    const uint8_t type = p[1];
    // The length field counts words less one, so 6 means 28 bytes. The size is at least 4, hence
    // the position moves on each round and the loop ends.
    const int32_t size = (int32_t(Half(p + 2)) + 1) * 4;
    // A packet that claims more than the datagram holds is not read.
    if (size > length - at) break;
    const uint32_t ssrc = size >= 8 ? Word(p + 4) : 0;
    const int32_t blocks = count * RTCP_REPORT_BLOCK_SIZE;
    // The declared size must cover the fixed part and every block before a block is read. A packet
    // that fails this reaches no handler call, but is still counted and stepped over, as are other
    // types.
    if (type == NW_RTCP_SR && size >= 28 + blocks) {
      const nwRtcpSenderInfo info = {Word(p + 8), Word(p + 12), Word(p + 16), Word(p + 20), Word(p + 24)};
      handler->OnSenderReport(ssrc, info);
      for (int32_t i = 0; i < count; ++i) {
        rtcpReportBlock block;
        rtcp_ParseReportBlock(&block, p + 28 + i * RTCP_REPORT_BLOCK_SIZE);
        handler->OnReportBlock(type, i, count, block);
      }
    } else if (type == NW_RTCP_RR && size >= 8 + blocks) {
      for (int32_t i = 0; i < count; ++i) {
        rtcpReportBlock block;
        rtcp_ParseReportBlock(&block, p + 8 + i * RTCP_REPORT_BLOCK_SIZE);
        handler->OnReportBlock(type, i, count, block);
      }
    } else if (type == NW_RTCP_BYE && size >= 4 + 4 * count) {
      handler->OnBye(ssrc);
    }
    ++packets;
    at += size;
  }
  return packets;
}

// ------------------------------------------------------------ packet list

void nwRtpPacketList::Free(nwRtpPacket* packet) {
  if (!packet) return;
  fw_Free(packet->payload);
  fw_Free(packet);
}

uint32_t nwRtpPacketList::Extend(uint16_t sequence) {
  // The first number starts a cycle above 0, so that one from just before
  // it still has a cycle below.
  if (m_highest == 0) return m_highest = 0x10000u + sequence;
  // The signed 16-bit distance picks the nearest cycle. With 0x1FFFE as highest, sequence 1 is 3
  // ahead and becomes 0x20001; a late 0xFFFD is then 4 behind and becomes 0x1FFFD, leaving the
  // highest alone.
  const int16_t delta = int16_t(uint16_t(sequence - uint16_t(m_highest)));
  const uint32_t extended = uint32_t(int64_t(m_highest) + delta);
  if (delta > 0) m_highest = extended;
  return extended;
}

bool nwRtpPacketList::Add(const nwRtpHeader& header, const uint8_t* payload, int32_t length) {
  if (length < 0) return false;
  auto* packet = static_cast<nwRtpPacket*>(fw_AllocZero(sizeof(nwRtpPacket)));
  if (!packet) return false;
  packet->timestamp = header.timestamp;
  packet->marker = header.marker;
  packet->sequence = header.sequence;
  packet->payloadType = header.payloadType;
  packet->extended = Extend(header.sequence);
  packet->length = length;
  // The extra byte keeps the request above zero for an empty payload, so null can only mean that
  // memory ran out.
  packet->payload = static_cast<uint8_t*>(fw_Alloc(size_t(length) + 1));
  if (!packet->payload) {
    Free(packet);
    return false;
  }
  if (length > 0) std::memcpy(packet->payload, payload, size_t(length));
  const fwWord word = reinterpret_cast<fwWord>(packet);
  bool listed = false;
  const nwRtpPacket* last = Packet(m_packets.PeekLast());
  if (!last || last->extended <= packet->extended) {
    // In order: the usual case, without a walk.
    listed = m_packets.AddTail(word);
  } else {
    int32_t position = 0;
    for (fwList::Node* n = m_packets.Head(); n; n = n->next, ++position) {
      // Stopping at the first greater number puts an equal one behind those already listed: 8 goes
      // into 5, 7, 9 at position 2.
      if (Packet(n->data)->extended > packet->extended) break;
    }
    const uint32_t before = m_packets.GetCount();
    // InsertAt's answer is compared with the old count, and an unchanged count means that nothing
    // was inserted.
    listed = m_packets.InsertAt(word, position) != before;
  }
  if (!listed) {
    Free(packet);
    return false;
  }
  while (m_packets.GetCount() > NW_RTP_MAX_LISTED) Free(Packet(m_packets.RemoveAt(0)));
  // Also true when the trim above freed this very packet, as happens to one older than all others
  // in a full list.
  return true;
}

int32_t nwRtpPacketList::Get(uint32_t timestamp, int32_t* sequence, uint8_t* marker, uint8_t* buffer, int32_t* size,
                             uint8_t* payloadType) {
  if (!marker || !buffer || !size) return 0;
  while (const nwRtpPacket* head = Packet(m_packets.PeekFirst())) {
    // The signed difference survives a timestamp wrap: a head at 0xFFFFFFF0 is 32 before 0x10 and
    // is dropped. Asking for a timestamp therefore gives up the earlier packets at the head, even
    // when nothing is found.
    if (int32_t(head->timestamp - timestamp) >= 0) break;
    Free(Packet(m_packets.RemoveAt(0)));
  }
  nwRtpPacket* found = nullptr;
  // The first match has the lowest sequence, so repeated calls with one timestamp hand out its
  // packets in order.
  for (fwList::Node* n = m_packets.Head(); n; n = n->next) {
    if (Packet(n->data)->timestamp == timestamp) {
      found = Packet(n->data);
      break;
    }
  }
  if (!found) return 0;
  // *size comes in as the buffer's capacity and goes out as the packet's length.
  if (*size >= found->length) {
    if (sequence) *sequence = found->sequence;
    *marker = found->marker;
    if (payloadType) *payloadType = found->payloadType;
    *size = found->length;
    if (found->length > 0) std::memcpy(buffer, found->payload, size_t(found->length));
    m_packets.Remove(reinterpret_cast<fwWord>(found));
    Free(found);
    return 1;
  }
  // The packet stays listed and *size tells the room it needs, so the caller can ask again with a
  // larger buffer. When nothing is found, *size is left untouched.
  if (sequence) *sequence = 0;
  *marker = 0;
  if (payloadType) *payloadType = 0;
  *size = found->length;
  return 0;
}

void nwRtpPacketList::Remove(uint32_t timestamp, int32_t sequence) {
  for (fwList::Node* n = m_packets.Head(); n; n = n->next) {
    nwRtpPacket* p = Packet(n->data);
    if (p->timestamp == timestamp && int32_t(p->sequence) == sequence) {
      m_packets.Remove(n->data);
      Free(p);
      // The walk must end here, because the node it stands on has been removed.
      return;
    }
  }
}

// m_highest is kept, so packets added afterwards go on in the same numbering.
void nwRtpPacketList::Flush() {
  while (!m_packets.IsEmpty()) Free(Packet(m_packets.RemoveAt(0)));
}

// The list still owns the packet; the pointer is good only until that packet is taken, removed,
// trimmed or flushed.
const nwRtpPacket* nwRtpPacketList::At(int32_t position) { return Packet(m_packets.GetAt(position)); }
