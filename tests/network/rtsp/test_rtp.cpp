// The bytes of RTP and RTCP: the RTP header reader on well-formed and
// hostile datagrams, jitter and sequence statistics, the packet list's
// order, hand-over and bound, the RTCP compound reader and our 40-byte
// receiver report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/rtsp/nwRtpPacket.h"
#include "network/rtsp/rtcpReportBlock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 12-byte RTP header (version 2) and a payload.
Bytes Rtp(uint16_t sequence, uint32_t timestamp, Bytes payload = {1, 2, 3}, uint8_t first = 0x80, uint8_t second = 96) {
  Bytes b = {first,
             second,
             uint8_t(sequence >> 8),
             uint8_t(sequence),
             uint8_t(timestamp >> 24),
             uint8_t(timestamp >> 16),
             uint8_t(timestamp >> 8),
             uint8_t(timestamp),
             0x11,
             0x22,
             0x33,
             0x44};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

TEST(RtpHeader, FieldsAndLengthsOfWellFormedAndHostileDatagrams) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t length;  // -1: dropped
  };
  Bytes full = Rtp(0x1234, 0xA0B0C0D0, {}, 0x80 | 0x20 | 0x10 | 2, 0x80 | 97);
  // Two CSRCs, then the extension: profile 0xBEDE, one word.
  const Bytes tail = {0, 0, 0, 1, 0, 0, 0, 2, 0xBE, 0xDE, 0, 1, 9, 9, 9, 9, 0xAA};
  full.insert(full.end(), tail.begin(), tail.end());
  Bytes csrc15 = Rtp(1, 1, {}, 0x8F);
  Bytes extensionPast = Rtp(1, 1, {0xBE, 0xDE, 0, 4, 1, 2, 3, 4}, 0x90);
  Bytes extensionCut = Rtp(1, 1, {0xBE, 0xDE}, 0x90);
  const std::vector<Case> cases = {
      {"plain", Rtp(7, 9), 12},
      {"csrc and extension", full, 28},
      {"csrc count 15 in 12 bytes", csrc15, -1},
      {"extension past the end", extensionPast, -1},
      {"extension word cut", extensionCut, -1},
      {"11 bytes", Bytes(11, 0x80), -1},
  };
  for (const Case& c : cases) {
    nwRtpHeader h{};
    EXPECT_EQ(nw_ReadRtpHeader(c.bytes.data(), int32_t(c.bytes.size()), &h), c.length) << c.name;
  }
  nwRtpHeader h{};
  ASSERT_EQ(nw_ReadRtpHeader(full.data(), int32_t(full.size()), &h), 28);
  EXPECT_EQ(h.version, 2);
  EXPECT_EQ(h.padding, 1);
  EXPECT_EQ(h.extension, 1);
  EXPECT_EQ(h.csrcCount, 2);
  EXPECT_EQ(h.marker, 1);
  EXPECT_EQ(h.payloadType, 97);
  EXPECT_EQ(h.sequence, 0x1234);
  EXPECT_EQ(h.timestamp, 0xA0B0C0D0u);
  EXPECT_EQ(h.ssrc, 0x11223344u);
  EXPECT_EQ(h.profile, 0xBEDE);
  EXPECT_EQ(h.extensionLength, 1);
}

TEST(RtpStats, JitterTruncatesTowardZeroAndSequencesSpanLowestToHighest) {
  nwRtpStats s;
  nw_InitRtpStats(&s);
  EXPECT_EQ(s.lowestSequence, 66535u);
  struct Step {
    uint16_t sequence;
    uint32_t timestamp;
    uint32_t now;
    uint32_t jitter;
  };
  // Timestamps and ticks as they are: equal steps give no jitter; a packet
  // 160 late adds 160/16; a packet on time then decays it by -10/16 -> 0
  // (toward zero), so it stays.
  const Step steps[] = {{10, 1000, 5000, 0}, {11, 1020, 5020, 0}, {9, 1040, 5200, 10}, {12, 1060, 5220, 10}};
  for (const Step& st : steps) {
    nwRtpHeader h{};
    h.sequence = st.sequence;
    h.timestamp = st.timestamp;
    h.ssrc = 77;
    nw_CountRtpPacket(&s, h, st.now);
    EXPECT_EQ(s.jitter, st.jitter) << st.sequence;
  }
  EXPECT_EQ(s.lowestSequence, 9u);
  EXPECT_EQ(s.highestSequence, 12u);
  EXPECT_EQ(s.lastSequence, 12u);
  EXPECT_EQ(s.received, 4u);
  EXPECT_EQ(s.ssrc, 77u);
  EXPECT_EQ(s.firstArrival, 5000u);
}

TEST(RtcpReportBlock, ReadsTheBlockFields) {
  const uint8_t bytes[24] = {0, 0, 0x30, 0x39, 0x40, 0x00, 0x01, 0x02, 0, 1, 0,    5,
                             0, 0, 0,    9,    0xAB, 0xCD, 0xEF, 0x01, 0, 0, 0x10, 0};
  rtcpReportBlock b;
  EXPECT_EQ(rtcp_ParseReportBlock(&b, bytes), 24);
  EXPECT_EQ(b.source, 12345u);
  EXPECT_EQ(b.fractionLost, 64u);
  EXPECT_EQ(b.cumulativeLost, 258u);
  EXPECT_EQ(b.highestSequence, 0x10005u);
  EXPECT_EQ(b.jitter, 9u);
  EXPECT_EQ(b.lastSenderReport, 0xABCDEF01u);
  EXPECT_EQ(b.delaySinceLast, 0x1000u);
}

TEST(ReceiverReport, TheFortyBytesOfOurReport) {
  nwRtpStats s;
  nw_InitRtpStats(&s);
  // Before any packet or sender report: nothing lost, no last SR, no delay.
  uint8_t out[40];
  nw_WriteReceiverReport(&s, 1000, out);
  const Bytes empty = {0x81, 201, 0, 9, 0, 0, 0x30, 0x39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0,    0,   0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 0x80, 0, 0, 8, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(out, out + 40), empty);

  s.ssrc = 0xCAFEBABE;
  s.lowestSequence = 100;
  s.highestSequence = 199;  // 100 expected
  s.received = 75;          // 25 lost: 64/256
  s.jitter = 0x123;
  s.srNtpSeconds = 0x11112222;
  s.srNtpFraction = 0x33334444;
  s.srArrival = 1000;
  s.buffer[0] = 3;
  s.buffer[1] = 0x145;
  s.reportCounter = 0x1FF;
  nw_WriteReceiverReport(&s, 3000, out);  // 2 s: 131072 units
  const Bytes expected = {0x81, 201,  0,    8 + 1, 0,    0,    0x30, 0x39, 0xCA, 0xFE, 0xBA, 0xBE, 64,   0,
                          0,    25,   0,    0,     0,    199,  0,    0,    1,    0x23, 0x22, 0x22, 0x33, 0x33,
                          0,    2,    0,    0,     0x80, 0,    0,    8,    0x0C, 0x51, 0x45, 0xFF};
  EXPECT_EQ(Bytes(out, out + 40), expected);
  EXPECT_EQ(s.reportCounter, 0x200u);
}

// Records what the RTCP reader finds.
struct Found final : nwRtcpHandler {
  void OnSenderReport(uint32_t ssrc, const nwRtcpSenderInfo& info) override {
    log.push_back("sr " + std::to_string(ssrc) + " " + std::to_string(info.ntpSeconds) + " " +
                  std::to_string(info.rtpTimestamp) + " " + std::to_string(info.packetCount) + " " +
                  std::to_string(info.octetCount));
  }
  void OnReportBlock(uint8_t type, int32_t index, int32_t count, const rtcpReportBlock& b) override {
    log.push_back("block " + std::to_string(type) + " " + std::to_string(index) + "/" + std::to_string(count) + " " +
                  std::to_string(b.source) + " " + std::to_string(b.cumulativeLost));
  }
  void OnBye(uint32_t ssrc) override { log.push_back("bye " + std::to_string(ssrc)); }
  std::vector<std::string> log;
};

Bytes Header(uint8_t count, uint8_t type, uint16_t length, uint32_t ssrc) {
  return {uint8_t(0x80 | count), type,
          uint8_t(length >> 8),  uint8_t(length),
          uint8_t(ssrc >> 24),   uint8_t(ssrc >> 16),
          uint8_t(ssrc >> 8),    uint8_t(ssrc)};
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

uint16_t Half(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Word(const uint8_t* p) { return uint32_t(Half(p)) << 16 | Half(p + 2); }

// Every word the report carries is counted, whatever the profile word
// holds: the packet's length field covers the whole report, and the
// profile-specific extensions after the report block, walked by their own
// byte lengths, end where the packet ends.
TEST(ReceiverReport, LengthsCountEveryWordWhateverTheProfileWord) {
  struct Case {
    const char* name;
    uint32_t buffer0, buffer1, counter;
    uint32_t word;
  };
  const std::vector<Case> cases = {
      {"nothing to tell", 0, 0, 0, 0},
      {"the counter alone", 0, 0, 5, 5},
      {"a player's figures", 2, 0x41, 1, 0x08104101},
      {"a low half of 0xFFFF", 0, 0xFF, 0xFF, 0x03F0FFFF},
      {"every bit", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    nwRtpStats s;
    nw_InitRtpStats(&s);
    s.buffer[0] = c.buffer0;
    s.buffer[1] = c.buffer1;
    s.reportCounter = c.counter;
    uint8_t out[64];
    std::memset(out, 0xEE, sizeof out);
    nw_WriteReceiverReport(&s, 1000, out);
    const int32_t size = (Half(out + 2) + 1) * 4;
    EXPECT_EQ(size, NW_RTCP_RECEIVER_REPORT_SIZE) << c.name;
    EXPECT_EQ(out[NW_RTCP_RECEIVER_REPORT_SIZE], 0xEE) << c.name << ": nothing written past the report";
    int32_t at = 8 + (out[0] & 0x1F) * RTCP_REPORT_BLOCK_SIZE;
    int32_t extensions = 0;
    while (at + 4 <= size) {
      const int32_t length = Half(out + at + 2);
      ASSERT_GE(length, 4) << c.name << ": an extension counts at least its own header";
      EXPECT_EQ(Word(out + at + 4), c.word) << c.name;
      at += length;
      ++extensions;
    }
    EXPECT_EQ(at, size) << c.name << ": the extensions end with the packet";
    EXPECT_EQ(extensions, 1) << c.name;
    Found f;
    EXPECT_EQ(nw_ReadRtcp(out, size, &f), 1) << c.name;
    EXPECT_EQ(f.log, (std::vector<std::string>{"block 201 0/1 0 0"})) << c.name;
  }
}

TEST(RtcpCompound, ReadsByLengthAndDropsWhatRunsPast) {
  const Bytes senderInfo = {0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9};
  const Bytes block = {0, 0, 0, 42, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes sdes = Header(1, 202, 2, 1) + Bytes{1, 1, 'x', 0};
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> log;
    int32_t packets;
  };
  const std::vector<Case> cases = {
      {"SR with a block, SDES, BYE",
       Header(1, 200, 12, 1) + senderInfo + block + sdes + Header(1, 203, 1, 1),
       {"sr 1 5 7 8 9", "block 200 0/1 42 258", "bye 1"},
       3},
      {"RR with two blocks",
       Header(2, 201, 13, 3) + block + block,
       {"block 201 0/2 42 258", "block 201 1/2 42 258"},
       1},
      {"RR claiming 31 blocks in 28 bytes", Header(31, 201, 6, 3) + Bytes(20, 0) + Header(0, 203, 1, 4), {"bye 4"}, 2},
      {"SR whose block runs past its packet", Header(1, 200, 6, 1) + senderInfo, {}, 1},
      {"length 0: four bytes, then the next packet", Bytes{0x80, 201, 0, 0} + Header(0, 203, 1, 5), {"bye 5"}, 2},
      {"a packet longer than the datagram", Header(0, 203, 9, 6), {}, 0},
      {"APP skipped", Header(0, 204, 2, 1) + Bytes{'n', 'a', 'm', 'e'} + Header(0, 203, 1, 7), {"bye 7"}, 2},
      {"fewer than 8 bytes", Bytes{0x80, 203, 0, 0}, {}, 0},
  };
  for (const Case& c : cases) {
    Found f;
    EXPECT_EQ(nw_ReadRtcp(c.bytes.data(), int32_t(c.bytes.size()), &f), c.packets) << c.name;
    EXPECT_EQ(f.log, c.log) << c.name;
  }
}

// The sequence numbers of a list, in order.
std::vector<int> Sequences(nwRtpPacketList& list) {
  std::vector<int> out;
  for (int32_t i = 0; const nwRtpPacket* p = list.At(i); ++i) out.push_back(p->sequence);
  return out;
}

nwRtpHeader Head(uint16_t sequence, uint32_t timestamp, uint8_t marker = 0) {
  nwRtpHeader h{};
  h.sequence = sequence;
  h.timestamp = timestamp;
  h.marker = marker;
  h.payloadType = 96;
  return h;
}

TEST(RtpPacketList, SequenceOrderHandOverAndBound) {
  nwRtpPacketList list;
  const uint8_t payload[] = {'a', 'b', 'c', 'd'};
  for (uint16_t s : {5, 3, 4, 8, 6}) ASSERT_TRUE(list.Add(Head(s, s * 100u, s == 8), payload, s == 8 ? 4 : 2));
  EXPECT_EQ(Sequences(list), (std::vector<int>{3, 4, 5, 6, 8}));

  int32_t sequence = -1;
  uint8_t marker = 9, type = 0, buffer[8] = {};
  int32_t size = 8;
  // Older than every packet: nothing to hand over, nothing removed.
  EXPECT_EQ(list.Get(100, &sequence, &marker, buffer, &size, &type), 0);
  EXPECT_EQ(list.Count(), 5u);
  // Newer than some without a packet of its own: the older ones go.
  EXPECT_EQ(list.Get(550, &sequence, &marker, buffer, &size, &type), 0);
  EXPECT_EQ(Sequences(list), (std::vector<int>{6, 8}));
  // Too small a buffer: the older packet goes, the length needed comes
  // back, the packet stays.
  size = 3;
  EXPECT_EQ(list.Get(800, &sequence, &marker, buffer, &size, &type), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(sequence, 0);
  EXPECT_EQ(Sequences(list), (std::vector<int>{8}));
  size = 8;
  EXPECT_EQ(list.Get(800, &sequence, &marker, buffer, &size, &type), 1);
  EXPECT_EQ(sequence, 8);
  EXPECT_EQ(marker, 1);
  EXPECT_EQ(type, 96);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(size)), "abcd");
  // Missing marker, buffer or size pointers: nothing.
  ASSERT_TRUE(list.Add(Head(5, 600), payload, 2));
  ASSERT_TRUE(list.Add(Head(6, 600), payload, 2));
  EXPECT_EQ(list.Get(600, &sequence, nullptr, buffer, &size, &type), 0);
  list.Remove(600, 7);
  EXPECT_EQ(list.Count(), 2u);
  list.Remove(600, 5);
  EXPECT_EQ(list.Count(), 1u);
  list.Remove(600, 6);
  EXPECT_EQ(list.Count(), 0u);

  // A user who never collects: the oldest go beyond the bound.
  for (uint32_t i = 0; i < NW_RTP_MAX_LISTED + 10; ++i) ASSERT_TRUE(list.Add(Head(uint16_t(i), i), payload, 4));
  EXPECT_EQ(list.Count(), NW_RTP_MAX_LISTED);
  EXPECT_EQ(list.At(0)->sequence, 10);
  list.Flush();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(RtpPacketList, OrderAndBoundFollowTheSequenceAcrossAWrap) {
  const uint8_t payload[] = {'p'};
  // Arrival orders around the wrap: the list follows the extended numbers.
  struct Case {
    std::vector<uint16_t> arrivals;
    std::vector<int> listed;
  } const cases[] = {
      {{65534, 65535, 0, 1}, {65534, 65535, 0, 1}},
      {{65535, 1, 0, 65534}, {65534, 65535, 0, 1}},
      {{0, 65535, 1}, {65535, 0, 1}},
      {{2, 65533, 65535, 1}, {65533, 65535, 1, 2}},
  };
  for (const Case& c : cases) {
    nwRtpPacketList list;
    for (uint16_t s : c.arrivals) ASSERT_TRUE(list.Add(Head(s, s), payload, 1));
    EXPECT_EQ(Sequences(list), c.listed);
  }
  // A user who never collects, across a wrap: the bound drops the oldest,
  // so the newest packet is kept and the list ends with it.
  for (const uint32_t start : {65536u - 100, 65536u - NW_RTP_MAX_LISTED - 5, 65536u * 3 - 1}) {
    nwRtpPacketList list;
    const uint32_t total = NW_RTP_MAX_LISTED + 200;
    for (uint32_t i = 0; i < total; ++i) ASSERT_TRUE(list.Add(Head(uint16_t(start + i), i), payload, 1));
    ASSERT_EQ(list.Count(), NW_RTP_MAX_LISTED);
    std::vector<int> want;
    for (uint32_t i = total - NW_RTP_MAX_LISTED; i < total; ++i) want.push_back(uint16_t(start + i));
    EXPECT_EQ(Sequences(list), want) << start;
  }
}

}  // namespace
