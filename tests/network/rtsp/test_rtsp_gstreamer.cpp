// The requests against GStreamer's RTSP server on loopback: our DESCRIBE,
// SETUPs, PLAY and PAUSE are answered with 200, and the answers parse into
// the presentation's tracks, ports, session, RTP-Info entries and range.
#include <chrono>
#include <string>

#include "tests/common/net/peer.h"
#include "tests/network/rtsp/rtsp_fixture.h"

namespace {

class RtspServerTest : public rtsp::RtspTest {
 protected:
  // Writes the request, feeds what comes back until its answer is complete
  // (10 s at most): the raw answer, "" when none came.
  std::string Exchange(peer::Connection& c, nwRtspRequest* r) {
    const std::string text = Text(r);
    EXPECT_FALSE(text.empty());
    if (text.empty() || !c.Send(text)) return "";
    r->SetState(NW_RTSP_SENT, 2);
    std::string raw;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(r->Answer() && r->Answer()->Complete()) && std::chrono::steady_clock::now() < end) {
      const std::string bytes = c.Receive(200);
      if (bytes.empty()) continue;
      raw += bytes;
      // One answer per request: every byte is its own.
      EXPECT_EQ(Feed(r, bytes), int32_t(bytes.size()));
    }
    return raw;
  }
};

TEST_F(RtspServerTest, DescribeSetupPlayAndPauseAgainstGStreamer) {
  peer::RtspServer server(2);
  ASSERT_NE(server.port(), 0) << "GStreamer's RTSP server did not start (tools/install-deps.sh)";
  Present(server.Url());
  peer::Connection c(server.port());
  ASSERT_TRUE(c.connected());

  nwRtspRequest* describe = Make(NW_RTSP_DESCRIBE);
  Exchange(c, describe);
  ASSERT_EQ(describe->Status(), 200);
  ASSERT_EQ(sink_.log, (std::vector<std::string>{"description " + server.Url() + "/", "track 1 stream=0",
                                                  "track 2 stream=1", "done 2"}));
  nwSdpSession* s = description_->Session();
  EXPECT_STREQ(s->control, "*");
  EXPECT_EQ(s->extras.rangeBandwidth.range.kind, NW_RTSP_TIME_NPT);
  EXPECT_NE(s->extras.rangeBandwidth.range.start, nullptr);
  EXPECT_EQ(s->extras.rangeBandwidth.range.end, nullptr);
  const size_t digits = std::string(s->origin.sessionId.digits).size();
  EXPECT_GE(digits, 1u);
  EXPECT_LE(digits, 20u);
  EXPECT_STREQ(s->origin.address, "0.0.0.0");
  for (int32_t n : {1, 2}) {
    nwSdpMedia* t = description_->Track(n);
    EXPECT_EQ(t->mediaType, NW_SDP_AUDIO);
    EXPECT_EQ(t->clientRtpPort, 0);
    ASSERT_NE(t->formats, nullptr);
    EXPECT_EQ(t->formats->payloadType, 95 + n);
    EXPECT_STREQ(t->formats->encoding, "L16");
    EXPECT_EQ(t->formats->clockRate, 8000);
  }

  std::string sessionLine;
  for (int32_t n : {1, 2}) {
    nwRtspRequest* setup = Make(NW_RTSP_SETUP);
    setup->SetMedia(description_->Track(n));
    const std::string raw = Exchange(c, setup);
    ASSERT_EQ(setup->Status(), 200) << raw;
    EXPECT_EQ(sink_.log.back(), "done 3");
    nwSdpMedia* t = description_->Track(n);
    EXPECT_GT(t->serverRtpPort, 0);
    EXPECT_EQ(t->serverRtcpPort, t->serverRtpPort + 1);
    EXPECT_EQ(t->clientRtcpPort, t->clientRtpPort + 1);
    const size_t at = raw.find("Session: ");
    ASSERT_NE(at, std::string::npos);
    sessionLine = raw.substr(at + 9, raw.find_first_of(";\r", at) - at - 9);
  }
  // The session id is kept as the server wrote it ('+' and '.' included).
  EXPECT_EQ(description_->SessionId().GetString(), sessionLine);
  EXPECT_NE(description_->Track(1)->clientRtpPort, description_->Track(2)->clientRtpPort);

  sink_.log.clear();
  nwRtspRequest* play = Make(NW_RTSP_PLAY);
  const std::string raw = Exchange(c, play);
  ASSERT_EQ(play->Status(), 200) << raw;
  ASSERT_EQ(sink_.log.size(), 4u) << raw;
  EXPECT_EQ(sink_.log[0].rfind("rtpinfo 1 ", 0), 0u);
  EXPECT_EQ(sink_.log[1].rfind("rtpinfo 2 ", 0), 0u);
  EXPECT_EQ(sink_.log[2], "range npt=0.0-");
  EXPECT_EQ(sink_.log[3], "done 4");
  EXPECT_NE(raw.find("Range: npt=now-"), std::string::npos);

  nwRtspRequest* pause = Make(NW_RTSP_PAUSE);
  Exchange(c, pause);
  EXPECT_EQ(pause->Status(), 200);
  EXPECT_EQ(sink_.log.back(), "done 5");
}

}  // namespace
