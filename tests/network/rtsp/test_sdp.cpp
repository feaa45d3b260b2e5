// SDP descriptions (RFC 4566) read into the session record and the tracks,
// the attributes of the client's own, where a line stops the reading, and
// the User-Agent line.
#include <cstring>
#include <string>

#include "network/http/nwRequestWriter.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/rtsp/rtsp_fixture.h"

namespace {

using SdpTest = rtsp::RtspTest;

// What GStreamer's RTSP server describes for two live audio tracks.
constexpr const char kGStreamerSdp[] =
    "v=0\r\n"
    "o=- 17224888346818548487 1 IN IP4 127.0.0.1\r\n"
    "s=Session streamed with GStreamer\r\n"
    "i=rtsp-server\r\n"
    "t=0 0\r\n"
    "a=tool:GStreamer\r\n"
    "a=type:broadcast\r\n"
    "a=control:*\r\n"
    "a=range:npt=now-\r\n"
    "m=audio 0 RTP/AVP 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:96 L16/8000/1\r\n"
    "a=control:stream=0\r\n"
    "a=ts-refclk:local\r\n"
    "a=mediaclk:sender\r\n"
    "a=ssrc:1326746802 cname:user873765207@host-c23c6e87\r\n"
    "m=audio 0 RTP/AVP 97\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "b=AS:128\r\n"
    "a=rtpmap:97 L16/8000/1\r\n"
    "a=fmtp:97 channel-order=default\r\n"
    "a=control:stream=1\r\n";

// The result tells whether the reading reached the end of the body. On false, the description
// still holds what was read before the line that stopped it.
bool Parse(nwRtspDescription& d, const std::string& body) { return d.ParseSdp(body.data(), body.size()); }

// Lines before the first "m=" describe the session and later ones the latest track, so the same
// attribute lands in different records: "a=control:*" in the session, "a=control:stream=0" in the
// first track.
TEST_F(SdpTest, GStreamerDescriptionGivesItsTracksAndFormats) {
  ASSERT_TRUE(Parse(*description_, kGStreamerSdp));
  nwSdpSession* s = description_->Session();
  ASSERT_NE(s, nullptr);
  // A 20-digit session id is kept whole; its value does not fit 64 bits.
  EXPECT_STREQ(s->origin.sessionId.digits, "17224888346818548487");
  // The id is above the signed 64-bit range but below the unsigned limit of 18446744073709551615,
  // so the field has to stay unsigned.
  EXPECT_EQ(s->origin.sessionId.value, 17224888346818548487ull);
  EXPECT_EQ(s->origin.version.value, 1u);
  // "c=" after "m=" writes the address fields.
  EXPECT_STREQ(s->origin.address, "0.0.0.0");
  EXPECT_STREQ(s->control, "*");
  EXPECT_EQ(s->extras.rangeBandwidth.range.kind, NW_RTSP_TIME_NPT);
  // "now" names no time, yet the start record exists. The missing end is a null pointer, not a
  // zero time.
  ASSERT_NE(s->extras.rangeBandwidth.range.start, nullptr);
  EXPECT_EQ(s->extras.rangeBandwidth.range.end, nullptr);
  // Tracks are numbered from 1. The test stops here on a wrong count, since both are dereferenced
  // below.
  ASSERT_EQ(description_->TrackCount(), 2);
  nwSdpMedia* first = description_->Track(1);
  nwSdpMedia* second = description_->Track(2);
  EXPECT_EQ(first->mediaType, NW_SDP_AUDIO);
  EXPECT_EQ(first->transport, NW_SDP_RTP_UDP);
  EXPECT_EQ(first->clientRtpPort, 0);
  EXPECT_STREQ(first->control, "stream=0");
  ASSERT_NE(first->formats, nullptr);
  EXPECT_EQ(first->formats->payloadType, 96);
  EXPECT_STREQ(first->formats->encoding, "L16");
  EXPECT_EQ(first->formats->clockRate, 8000);
  // The third part of "L16/8000/1" is kept as text, unlike the clock rate before it.
  EXPECT_STREQ(first->formats->encodingParameters, "1");
  EXPECT_STREQ(second->control, "stream=1");
  // A track reaches this record through a pointer that has to be checked, while the session holds
  // its own by value.
  ASSERT_NE(second->extras.rangeBandwidth, nullptr);
  EXPECT_EQ(second->extras.rangeBandwidth->as, 128.0f);
  EXPECT_STREQ(second->formats->parameters, "channel-order=default");
}

// Each row gives the result and the number of tracks left. In the first, audio and video come
// before the bad rtpmap and count, and the text track after it is never reached. Unknown line
// letters stop the reading and letters are case sensitive, but an unknown attribute such as
// "a=recvonly" is passed over. X-IBUFsize stops it when no "m=" came before.
TEST_F(SdpTest, LinesThatStopTheReadingKeepWhatCameBefore) {
  struct Case {
    const char* body;
    bool whole;
    int tracks;
  } cases[] = {
      // An rtpmap of a payload type the "m=" line did not list.
      {"v=0\r\nm=audio 0 RTP/AVP 96\r\nm=video 0 RTP/AVP 97\r\na=rtpmap:98 H264/90000\r\nm=text 0 RTP/AVP 99\r\n",
       false, 2},
      // "b=AS" before any "v=" or "o=".
      {"b=AS:64\r\nv=0\r\nm=audio 0 RTP/AVP 0\r\n", false, 0},
      {"v=0\r\nm=audio 0 UDP/TLS/RTP/SAVP 0\r\n", false, 0},
      {"v=0\r\nm=picture 0 RTP/AVP 0\r\n", false, 0},
      {"v=0\r\no=- 1 1 ATM NSAP x\r\nm=audio 0 RTP/AVP 0\r\n", false, 0},
      {"v=0\r\nm=audio 0 RTP/AVP 0\r\nx=unknown\r\nm=audio 0 RTP/AVP 0\r\n", false, 1},
      {"v=0\r\nm=audio 0 RTP/AVP 0\r\nV=0\r\nm=audio 0 RTP/AVP 0\r\n", false, 1},
      {"v=0\r\na=X-IBUFsize:10\r\n", false, 0},
      // Ignored letters and unknown attributes.
      {"v=0\ne=a@b\np=+1\nr=7d 1h\nz=0 0\nk=clear:x\nu=http://x\na=recvonly\nm=audio 0 RTP/AVP/TCP 8\n", true, 1},
  };
  for (const Case& c : cases) {
    // A new description for each body, so that no track of an earlier row is counted.
    nwRtspDescription d(nw_Context().RtspServices());
    EXPECT_EQ(Parse(d, c.body), c.whole) << c.body;
    EXPECT_EQ(d.TrackCount(), c.tracks) << c.body;
  }
  nwRtspDescription d(nw_Context().RtspServices());
  // Lines may end in a bare "\n" as well as in "\r\n".
  ASSERT_TRUE(Parse(d, "v=0\na=control:rtsp://h/s\nm=video 5004 RTP/AVP/TCP 96 97\na=control:trackID=1\n"));
  EXPECT_STREQ(d.Session()->control, "rtsp://h/s");
  nwSdpMedia* video = d.Track(1);
  EXPECT_EQ(video->mediaType, NW_SDP_VIDEO);
  EXPECT_EQ(video->transport, NW_SDP_RTP_TCP);
  EXPECT_EQ(video->clientRtpPort, 5004);
  // The RTCP port is not in the text: it is the RTP port plus one, 5004 + 1.
  EXPECT_EQ(video->clientRtcpPort, 5005);
  // The "m=" line alone creates the formats, as neither payload type has an rtpmap here.
  EXPECT_NE(video->FindFormat(96), nullptr);
  EXPECT_NE(video->FindFormat(97), nullptr);
  EXPECT_STREQ(video->control, "trackID=1");
}

TEST_F(SdpTest, OwnAttributesAreBoundedByWhatTheTextHolds) {
  nwRtspDescription d(nw_Context().RtspServices());
  // X-MIDI claims 100 bytes but brings 3; X-VTNZ takes its bytes after the
  // last ','; X-RTCPcfg applies at the end; a clock range.
  ASSERT_TRUE(Parse(d,
                    "v=0\r\na=X-RTCPcfg:rr;sr,50,7\r\na=X-MIDI:100,0aFf10\r\na=X-VTNZ:2,abc,CDEF\r\n"
                    "a=range:clock=19961108T142300Z-19961108T143520.5Z\r\nm=audio 0 RTP/AVP 0\r\n"
                    "a=X-IBUFsize:4096\r\nb=X-AB:1:300\r\n"));
  nwSdpSession* s = d.Session();
  // The length kept is what the digits hold, not what the text claims: six hex digits make 3
  // bytes, whatever the 100 says. Upper and lower case digits may be mixed.
  ASSERT_EQ(s->extras.midiLength, 3);
  EXPECT_EQ(s->extras.midi[0], 0x0a);
  EXPECT_EQ(s->extras.midi[1], 0xff);
  EXPECT_EQ(s->extras.midi[2], 0x10);
  // The leading 2 is the length and "abc" is skipped, so the bytes come from "CDEF".
  ASSERT_EQ(s->extras.vtnzLength, 2);
  EXPECT_EQ(s->extras.vtnz[0], 0xcd);
  EXPECT_EQ(s->extras.vtnz[1], 0xef);
  EXPECT_EQ(s->extras.rtcpConfig1, 50);
  EXPECT_EQ(s->extras.rtcpConfig2, 7);
  EXPECT_EQ(s->extras.rangeBandwidth.range.kind, NW_RTSP_TIME_CLOCK);
  // Thousandths again: ".5" is read as 500.
  EXPECT_EQ(s->extras.rangeBandwidth.range.end->fraction, 500);
  // Both this line and "b=X-AB" follow the "m=" line, so they belong to the track.
  EXPECT_EQ(d.Track(1)->extras.ibufSize, 4096);
  EXPECT_EQ(d.Track(1)->extras.rangeBandwidth->xab, 300.0f);
  // Odd or foreign hex digits stop the reading.
  for (const char* bad :
       {"v=0\na=X-MIDI:2,abc\nm=audio 0 RTP/AVP 0\n", "v=0\na=X-MIDI:2,zz11\nm=audio 0 RTP/AVP 0\n"}) {
    nwRtspDescription other(nw_Context().RtspServices());
    EXPECT_FALSE(Parse(other, bad));
    // The bad attribute stands before the "m=" line, so no track was reached.
    EXPECT_EQ(other.TrackCount(), 0);
  }
}

TEST_F(SdpTest, UserAgentLineFromTheBrowserTextOrTheDefault) {
  nwtest::WriterFake writer;
  // Static because the lambda below captures nothing and still has to see each change of the text.
  static const char* agent = nullptr;
  // Fails for a null agent, which leads to the default line, and for any id other than 1.
  writer.systemValue = [](uint32_t id, char* buffer) -> fwResult {
    if (id != 1 || !agent) return FW_FAIL;
    std::strcpy(buffer, agent);
    return FW_OK;
  };
  // Set again here because a static keeps its last value when the test is repeated in one process.
  agent = nullptr;
  // The writer and the services are declared before the description that uses them, so they are
  // destroyed after it.
  nwtest::RtspServicesWith services(writer);
  nwRtspDescription d(services);
  EXPECT_STREQ(d.GetUserAgent(),
               "User-Agent: NQR46QD55401124029425131890229013;163;9;49603;318;2236;vo=1;HwClass=1;"
               "version=0x0202;visualpro=0x000002;audiopro=0x000002;rtppro=0x0000");
  // The browser's text up to its first line end; the flags high byte first.
  agent = "Corvane/1.0 (Linux)\r\nX-Injected: yes";
  uint8_t visual[NW_RTSP_AGENT_FLAGS] = {}, audio[NW_RTSP_AGENT_FLAGS] = {};
  // A flag's index is its bit number: 0, 9 and 23 give 0x000001 + 0x000200 + 0x800000 = 0x800201,
  // and audio flag 16 gives 0x010000.
  visual[0] = visual[9] = visual[23] = 1;
  audio[16] = 1;
  nwRtspProfile profile;
  // In the expected 0x8305 the digits of 0x35 stand in separate bytes, 3 in the high one and 5 in
  // the low one, and the flag is the top bit.
  profile.value = 0x35;
  profile.flag = 1;
  ASSERT_TRUE(d.BuildUserAgent(2, true, visual, audio, &profile));
  // The text is cut at its line end, since anything after it would go out as a header line of its
  // own.
  EXPECT_STREQ(d.GetUserAgent(),
               "User-Agent: Corvane/1.0 (Linux);vo=1;HwClass=2;version=0x030;visualpro=0x800201;"
               "audiopro=0x010000;rtppro=0x8305");
  // The text already ends in ';' and no second one is added before "vo=1". With false as the
  // second argument the line has no HwClass and another version.
  agent = "Agent;";
  ASSERT_TRUE(d.BuildUserAgent(7, false, visual, audio, &profile));
  EXPECT_STREQ(d.GetUserAgent(),
               "User-Agent: Agent;vo=1;version=0x0202;visualpro=0x800201;audiopro=0x010000;rtppro=0x8305");
  EXPECT_FALSE(d.BuildUserAgent(1, false, nullptr, audio, &profile));
  // A refused build also clears the line built before it, so no stale text remains.
  EXPECT_TRUE(d.UserAgent().IsEmpty());
}

// NextClientPort looks without taking. TakeClientPort returns the same port and moves on by two,
// which leaves the odd port after each even one free for RTCP.
TEST_F(SdpTest, ClientPortsStartEvenInTheirRangeAndStepByTwo) {
  // The first port is not fixed, so a few descriptions are tried and just the range and evenness
  // are checked.
  for (int i = 0; i < 3; ++i) {
    nwRtspDescription d(nw_Context().RtspServices());
    const int32_t p = d.NextClientPort();
    EXPECT_EQ(p % 2, 0);
    EXPECT_GE(p, 30000);
    EXPECT_LE(p, 39998);
    EXPECT_EQ(d.TakeClientPort(), p);
    EXPECT_EQ(d.NextClientPort(), p + 2);
  }
}

}  // namespace
