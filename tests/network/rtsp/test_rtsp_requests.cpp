// RTSP requests written byte for byte, their answers framed and parsed
// (RFC 2326), the server's requests and what the client answers them, and
// the request texts as tshark's RTSP dissector reads them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/common/net/peer.h"
#include "tests/network/rtsp/rtsp_fixture.h"

namespace {

using RtspRequestTest = rtsp::RtspTest;

// The expected request lines below are built from this URL. It has no trailing slash, so a
// relative control such as trackID=1 is joined to it with one.
constexpr const char kUrl[] = "rtsp://127.0.0.1:8554/test";

// Fills the description straight from SDP text, without a DESCRIBE exchange, so a test gets its
// tracks while the sink's log stays empty.
bool Describe(nwRtspDescription& d, const std::string& sdp) { return d.ParseSdp(sdp.data(), sdp.size()); }

// The client_port value of a Transport line: the RTP port and the RTCP port one above it, so 30000
// gives "30000-30001".
std::string Port(int32_t p) { return std::to_string(p) + "-" + std::to_string(p + 1); }

// The order of the Make calls matters: each request takes the next CSeq, from 1 for DESCRIBE to 8
// for OPTIONS. The SETUP that writes nothing still uses up 4, which is why PLAY carries 5.
TEST_F(RtspRequestTest, RequestsAreWrittenByteForByte) {
  Present(kUrl);
  // Three tracks for three cases of SETUP: a relative control that is appended to the presentation
  // URL, an absolute one that replaces it, and none at all. The second also asks for RTP/AVP/TCP,
  // which has to reach the Transport line, where plain RTP/AVP is written as RTP/AVP/UDP.
  ASSERT_TRUE(Describe(*description_, "v=0\nm=audio 0 RTP/AVP 0\na=control:trackID=1\nm=video 0 RTP/AVP/TCP 96\n"
                                     "a=control:rtsp://media.example/abs/v\nm=text 0 RTP/AVP 98\n"));
  // This is the whole header line, name included and without its line end, so it goes into the
  // expected text as it is.
  const std::string agent = description_->GetUserAgent();
  nwRtspRequest* describe = Make(NW_RTSP_DESCRIBE);
  EXPECT_EQ(Text(describe), std::string("DESCRIBE ") + kUrl + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n"
                                "Accept-Language: en-KR\r\n" + agent + "\r\n\r\n");
  // Read before the first SETUP is written, because each written SETUP takes a pair of ports: the
  // first gets p, the second p + 2, the refused third none, which leaves p + 4 as the next.
  const int32_t p = description_->NextClientPort();
  nwRtspRequest* setup1 = Make(NW_RTSP_SETUP);
  setup1->SetMedia(description_->Track(1));
  EXPECT_EQ(Text(setup1), std::string("SETUP ") + kUrl + "/trackID=1 RTSP/1.0\r\nCSeq: 2\r\n"
                              "Transport: RTP/AVP/UDP;unicast;client_port=" + Port(p) + "\r\n\r\n");
  // Assigned between the two SETUPs to show both forms: the first has no Session line, the second
  // and the PLAY, PAUSE and TEARDOWN after it carry this id.
  description_->SessionId().Assign("1E+eGZwtTde5efCV");
  nwRtspRequest* setup2 = Make(NW_RTSP_SETUP);
  setup2->SetMedia(description_->Track(2));
  EXPECT_EQ(Text(setup2), "SETUP rtsp://media.example/abs/v RTSP/1.0\r\nCSeq: 3\r\n"
                          "Transport: RTP/AVP/TCP;unicast;client_port=" + Port(p + 2) +
                              "\r\nSession: 1E+eGZwtTde5efCV\r\n\r\n");
  // A track without control URL is not set up.
  nwRtspRequest* setup3 = Make(NW_RTSP_SETUP);
  setup3->SetMedia(description_->Track(3));
  EXPECT_EQ(Text(setup3), "");
  EXPECT_EQ(description_->NextClientPort(), p + 4);

  // Both times are zeroed and their kind is left alone, and a range with such a kind is written as
  // npt.
  nwRtspTime start{}, end{};
  start.seconds = 12;
  start.fraction = 500;
  nwRtspRequest* play = Make(NW_RTSP_PLAY);
  play->SetRange(&start, nullptr);
  // An open end leaves the dash in place. Seconds 12 with fraction 500 become 12.5 without
  // trailing zeros, while a zero fraction is still written, as the 30.0 below shows.
  EXPECT_EQ(Text(play), std::string("PLAY ") + kUrl + " RTSP/1.0\r\nCSeq: 5\r\nSession: 1E+eGZwtTde5efCV\r\n"
                            "Range: npt=12.5-\r\n\r\n");
  end.seconds = 30;
  // A new range replaces the old one whole: the start of 12.5 is gone, not merged with the new
  // end. The text is built again from the same request, so its CSeq stays 5.
  play->SetRange(nullptr, &end);
  EXPECT_EQ(Text(play), std::string("PLAY ") + kUrl + " RTSP/1.0\r\nCSeq: 5\r\nSession: 1E+eGZwtTde5efCV\r\n"
                            "Range: npt=-30.0\r\n\r\n");
  // A start without a kind stops the whole request from being written; the Range line is not just
  // left out.
  start.kind = NW_RTSP_TIME_NONE;
  play->SetRange(&start, nullptr);
  EXPECT_EQ(Text(play), "");
  EXPECT_EQ(Text(Make(NW_RTSP_PAUSE)),
            std::string("PAUSE ") + kUrl + " RTSP/1.0\r\nCSeq: 6\r\nSession: 1E+eGZwtTde5efCV\r\n\r\n");
  EXPECT_EQ(Text(Make(NW_RTSP_TEARDOWN)),
            std::string("TEARDOWN ") + kUrl + " RTSP/1.0\r\nCSeq: 7\r\nSession: 1E+eGZwtTde5efCV\r\n\r\n");
  // OPTIONS names "*" instead of the URL and carries no Session line, even though an id is set by
  // now.
  EXPECT_EQ(Text(Make(NW_RTSP_OPTIONS)), "OPTIONS * RTSP/1.0\r\nCSeq: 8\r\n\r\n");
  EXPECT_EQ(nw_CreateRtspRequest(NW_RTSP_CLIENT_REQUEST, 11, &sink_, description_.get()), nullptr);
  EXPECT_EQ(nw_CreateRtspRequest(3, NW_RTSP_PLAY, &sink_, description_.get()), nullptr);
  EXPECT_EQ(requests_->FindByType(NW_RTSP_PLAY), play);
  // Building a text does not change a request's state, so all of them are still queued and the
  // search returns the one made first.
  EXPECT_EQ(requests_->FindByState(NW_RTSP_QUEUED), describe);
}

// Present is not called here. Even OPTIONS, whose text would not contain the URL, yields nothing
// without one.
TEST_F(RtspRequestTest, WithoutPresentationUrlNothingIsBuilt) {
  for (int32_t type : {NW_RTSP_OPTIONS, NW_RTSP_DESCRIBE, NW_RTSP_PLAY, NW_RTSP_PAUSE, NW_RTSP_TEARDOWN})
    EXPECT_EQ(Text(Make(type)), "") << type;
}

TEST_F(RtspRequestTest, SendBufferGrowsBy512PastWhatItHolds) {
  nwRtspSendBuffer buffer;
  // Null is refused before anything is allocated, so the capacity stays 0.
  EXPECT_FALSE(buffer.Append(nullptr));
  EXPECT_EQ(buffer.Capacity(), 0u);
  ASSERT_TRUE(buffer.Append("abc"));
  // The first allocation is 512 flat, not 3 + 512.
  EXPECT_EQ(buffer.Capacity(), 512u);
  const std::string big(600, 'x');
  ASSERT_TRUE(buffer.Append(big.c_str()));
  // Only 509 of the 512 bytes are free after "abc", so 600 more force a new allocation: 3 held,
  // 600 added and 512 spare make 1115.
  EXPECT_EQ(buffer.Capacity(), 3u + 600u + 512u);
  EXPECT_EQ(buffer.Length(), 603u);
  // Data() is read as a C string here, so a terminating zero has to follow the 603 bytes, which
  // Length() does not count.
  EXPECT_EQ(std::string(buffer.Data()), "abc" + big);
}

// A DESCRIBE answer, then the start of the next one in the same read.
TEST_F(RtspRequestTest, AnswersEndWhereTheirLengthSaysAndBodilessOnesAtTheirHead) {
  Present(kUrl);
  const std::string sdp =
      "v=0\r\no=- 7224888346818548487 1 IN IP4 127.0.0.1\r\na=control:*\r\nm=audio 0 RTP/AVP 96\r\n"
      "a=rtpmap:96 L16/8000/1\r\na=control:stream=0\r\nm=audio 0 RTP/AVP 97\r\na=control:stream=1\r\n";
  const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Type: application/sdp\r\n"
                             "Content-Base: rtsp://127.0.0.1:8554/test/\r\nContent-Length: " +
                             std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  const std::string next = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nTransport: RTP/AVP;unicast;client_port=30000-30001;"
                           "server_port=46112-46113;ssrc=4F148CB2;mode=\"PLAY\"\r\nSession: 1E+eGZwtTde5efCV;timeout=60"
                           "\r\n\r\n";
  const std::string after = "RTSP/1.0 454 Session Not Found\r\nCSeq: 3\r\n\r\n";
  nwRtspRequest* describe = Make(NW_RTSP_DESCRIBE);
  // Feed returns how many bytes belonged to this request's answer. The start of the next answer is
  // left over, and the caller has to feed it to the request it answers.
  EXPECT_EQ(Feed(describe, answer + next), int32_t(answer.size()));
  // The description is reported under the answer's Content-Base, with its trailing slash, and not
  // under the URL that was presented.
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"description rtsp://127.0.0.1:8554/test/", "track 1 stream=0",
                                                  "track 2 stream=1", "done 2"}));
  nwRtspRequest* setup = Make(NW_RTSP_SETUP);
  setup->SetMedia(description_->Track(1));
  // Byte by byte: every byte is taken, the answer ends at its empty line.
  const std::string two = next + after;
  int32_t taken = 0;
  // Each call gets one byte and has to return 1, so the sum equals the length only if no byte was
  // refused or counted twice.
  for (size_t i = 0; i < next.size(); ++i) taken += Feed(setup, two.substr(i, 1));
  EXPECT_EQ(taken, int32_t(next.size()));
  // A complete answer takes nothing more, so bytes of a later answer cannot be mixed into it.
  EXPECT_EQ(Feed(setup, after), 0);
  EXPECT_EQ(sink_.log.back(), "done 3");
  EXPECT_EQ(description_->Track(1)->serverRtpPort, 46112);
  EXPECT_EQ(description_->Track(1)->serverRtcpPort, 46113);
  EXPECT_EQ(description_->Track(1)->clientRtpPort, 30000);
  // The id ends at the semicolon; the timeout parameter is not part of what later requests send
  // back.
  EXPECT_STREQ(description_->SessionId().GetString(), "1E+eGZwtTde5efCV");
  // A SETUP answered with an error status fails the presentation.
  nwRtspRequest* second = Make(NW_RTSP_SETUP);
  second->SetMedia(description_->Track(2));
  EXPECT_EQ(Feed(second, after), int32_t(after.size()));
  EXPECT_EQ(sink_.log.back(), "error 4 454");
  // Only the DESCRIBE and the first SETUP count as done; a failed request reports its error
  // instead.
  EXPECT_EQ(sink_.done.size(), 2u);
}

TEST_F(RtspRequestTest, PlayAnswerDeliversRtpInfoEntriesAndItsRange) {
  Present(kUrl);
  ASSERT_TRUE(Describe(*description_, "v=0\nm=audio 0 RTP/AVP 96\na=control:stream=0\nm=audio 0 RTP/AVP 97\n"
                                     "a=control:stream=1\n"));
  // The entries are separated once by a comma with a space and once by a bare comma, and both have
  // to split. The last rtptime, 3632399154, is above 2147483647 and would turn negative in a
  // signed 32-bit value.
  const std::string answer =
      "RTSP/1.0 200 OK\r\nCSeq: 4\r\n"
      "RTP-Info: url=rtsp://127.0.0.1:8554/test/stream=0;seq=12958;rtptime=532283141, "
      "url=rtsp://127.0.0.1:8554/test/stream=9;seq=1;rtptime=2,"
      "url=rtsp://127.0.0.1:8554/test/stream=1;seq=6588;rtptime=3632399154\r\n"
      "Range: npt=now-\r\nSession: 1E+eGZwtTde5efCV\r\n\r\n";
  nwRtspRequest* play = Make(NW_RTSP_PLAY);
  EXPECT_EQ(Feed(play, answer), int32_t(answer.size()));
  // The entry whose url names no track is not delivered.
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"rtpinfo 1 12958 532283141", "rtpinfo 2 6588 3632399154",
                                                  "range npt=0.0-", "done 4"}));
  EXPECT_EQ(play->RangeUnit(), NW_RTSP_TIME_NPT);
  sink_.log.clear();
  // The sink's log prints npt whatever the unit was, so the unit is checked through RangeUnit().
  // The end's frame part, 12.5, does not show up in the delivered time: 0:20:00:12.5 arrives as
  // 0:20:0.0.
  const std::string smpte = "RTSP/1.0 200 OK\r\nCSeq: 5\r\nRange: smpte-25=0:10:00-0:20:00:12.5\r\n\r\n";
  nwRtspRequest* other = Make(NW_RTSP_PLAY);
  EXPECT_EQ(Feed(other, smpte), int32_t(smpte.size()));
  EXPECT_EQ(other->RangeUnit(), NW_RTSP_TIME_SMPTE);
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"range npt=0:10:0.0-0:20:0.0", "done 4"}));
}

TEST_F(RtspRequestTest, FailedAndRefusedDescriptionsDescribeNothing) {
  Present(kUrl);
  const std::string notFound = "RTSP/1.0 404 Not Found\r\nCSeq: 1\r\nContent-Length: 5\r\n\r\nnope.";
  // The five bytes of the error's body are consumed too, otherwise they would be taken for the
  // start of the next answer.
  EXPECT_EQ(Feed(Make(NW_RTSP_DESCRIBE), notFound), int32_t(notFound.size()));
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"error 4 404"}));
  sink_.log.clear();
  // A body past 1 MiB is not kept: the presentation has no tracks.
  std::string body(NW_RTSP_MAX_BODY + 1, 'x');
  // The 26 characters replaced are as many as the new text has, so the body stays one byte over
  // the limit. It now opens with valid SDP, which would yield a track if the body were parsed.
  body.replace(0, 26, "v=0\r\nm=audio 0 RTP/AVP 0\r\n");
  const std::string big = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
  // The oversized body is still read to its end, which keeps the connection in step. With status
  // 200 the request is done, but no description is reported.
  EXPECT_EQ(Feed(Make(NW_RTSP_DESCRIBE), big), int32_t(big.size()));
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"done 2"}));
  EXPECT_EQ(description_->TrackCount(), 0);
  // OPTIONS: a Public list with DESCRIBE is done, one without fails.
  sink_.log.clear();
  EXPECT_GT(Feed(Make(NW_RTSP_OPTIONS), "RTSP/1.0 200 OK\r\nCSeq: 3\r\nPublic: OPTIONS, DESCRIBE, PLAY\r\n\r\n"), 0);
  EXPECT_GT(Feed(Make(NW_RTSP_OPTIONS), "RTSP/1.0 200 OK\r\nCSeq: 4\r\nPublic: OPTIONS\r\n\r\n"), 0);
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"done 1", "event 21 38 0"}));
}

TEST_F(RtspRequestTest, ServerRequestsAreReadAndAnswered) {
  Present(kUrl);
  nwRtspRequest* get = Make(NW_RTSP_GET_PARAMETER, NW_RTSP_SERVER_REQUEST);
  const std::string getText = "GET_PARAMETER rtsp://127.0.0.1:8554/test RTSP/1.0\r\nCSeq: 7\r\n"
                              "Content-Type: text/parameters\r\nContent-Length: 13\r\n\r\npacket_loss\r\n";
  // The body in two reads is handed on once, whole.
  EXPECT_EQ(Feed(get, getText.substr(0, getText.size() - 5)), int32_t(getText.size() - 5));
  EXPECT_TRUE(sink_.log.empty());
  // The last five bytes complete the 13 of Content-Length; "OPTIONS" already belongs to the next
  // message and is not taken.
  EXPECT_EQ(Feed(get, getText.substr(getText.size() - 5) + "OPTIONS"), 5);
  // The number comes from the server's message, not from the client's own count, and the answer
  // has to repeat it.
  EXPECT_EQ(get->CSeq(), 7);
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"get 7 packet_loss\r\n"}));
  // Not answered yet: it stays active and writes nothing.
  EXPECT_FALSE(get->BuildAnswer());
  ASSERT_TRUE(get->SetAnswerText("packet_loss: 0\r\n"));
  ASSERT_TRUE(get->BuildAnswer());
  EXPECT_EQ(std::string(get->SendBuffer()->Data()),
            "RTSP/1.0 200 OK\r\nCSeq: 7\r\nContent-Length: 16\r\nContent-Type: text/parameters\r\n\r\n"
            "packet_loss: 0\r\n");
  // A request of the server is not done when its answer is built, only when it is marked as sent.
  EXPECT_TRUE(sink_.done.empty());
  get->SetState(NW_RTSP_SENT, 2);
  EXPECT_EQ(sink_.log.back(), "done 9");

  // Every other request of the server is answered as it is read, and is
  // done once its answer was written: 200 for what the client handles, 451
  // for parameters it could not take, 501 for what it does not do.
  struct Case {
    int32_t type;
    std::string text;
    std::string userHeard;  // what the sink heard, "" for nothing
    std::string answer;
  } const cases[] = {
      {NW_RTSP_SET_PARAMETER,
       "SET_PARAMETER rtsp://127.0.0.1:8554/test RTSP/1.0\r\nCSeq: 8\r\nContent-Length: 9\r\n\r\nbarparam:",
       "set 8 barparam:", "RTSP/1.0 200 OK\r\nCSeq: 8\r\n\r\n"},
      {NW_RTSP_SET_PARAMETER, "SET_PARAMETER rtsp://127.0.0.1:8554/test RTSP/1.0\r\nCSeq: 12\r\n\r\n", "",
       "RTSP/1.0 451 Parameter Not Understood\r\nCSeq: 12\r\n\r\n"},
      {NW_RTSP_OPTIONS, "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\nSession: 1E+eGZwtTde5efCV\r\n\r\n", "",
       "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n"},
      // A keep-alive: no body, nothing for the user, answered at once.
      {NW_RTSP_GET_PARAMETER, "GET_PARAMETER rtsp://127.0.0.1:8554/test RTSP/1.0\r\nCSeq: 13\r\nSession: 1\r\n\r\n",
       "", "RTSP/1.0 200 OK\r\nCSeq: 13\r\n\r\n"},
      {NW_RTSP_ANNOUNCE,
       "ANNOUNCE rtsp://h/t RTSP/1.0\r\nCSeq: 10\r\nContent-Type: application/sdp\r\nContent-Length: 5\r\n\r\nv=0\r\n",
       "", "RTSP/1.0 501 Not Implemented\r\nCSeq: 10\r\n\r\n"},
      {NW_RTSP_REDIRECT, "REDIRECT rtsp://h/t RTSP/1.0\r\nCSeq: 11\r\nLocation: rtsp://x/y\r\n\r\n", "",
       "RTSP/1.0 501 Not Implemented\r\nCSeq: 11\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sink_.log.clear();
    nwRtspRequest* r = Make(c.type, NW_RTSP_SERVER_REQUEST);
    EXPECT_EQ(Feed(r, c.text), int32_t(c.text.size()));
    // For a request of the server, Answer() holds the message that was read from it, while Text()
    // gives the client's reply.
    ASSERT_NE(r->Answer(), nullptr);
    EXPECT_TRUE(r->Answer()->Complete());
    EXPECT_EQ(sink_.log, c.userHeard.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.userHeard});
    EXPECT_EQ(Text(r), c.answer);
    r->SetState(NW_RTSP_SENT, 2);
    EXPECT_EQ(sink_.log.back(), "done " + std::to_string(c.type));
  }
  // Only the server sends ANNOUNCE and REDIRECT.
  EXPECT_EQ(nw_CreateRtspRequest(NW_RTSP_CLIENT_REQUEST, NW_RTSP_ANNOUNCE, &sink_, description_.get()), nullptr);
  // A question the user does not answer is answered as not understood when
  // it has to give way.
  nwRtspRequest* unanswered = Make(NW_RTSP_GET_PARAMETER, NW_RTSP_SERVER_REQUEST);
  EXPECT_GT(Feed(unanswered, "GET_PARAMETER * RTSP/1.0\r\nCSeq: 14\r\nContent-Length: 4\r\n\r\nabc\n"), 0);
  EXPECT_FALSE(unanswered->BuildAnswer());
  // BuildAnswer waits for the user's text; BuildRefusal does not, and writes a 451 without a body
  // under the same CSeq.
  ASSERT_TRUE(unanswered->BuildRefusal());
  EXPECT_EQ(std::string(unanswered->SendBuffer()->Data()), "RTSP/1.0 451 Parameter Not Understood\r\nCSeq: 14\r\n\r\n");
}

// The request texts in a TCP capture on port 554, read by tshark's RTSP
// dissector: every request is recognised and none is malformed.
TEST_F(RtspRequestTest, TsharkReadsTheRequestsWithoutComplaint) {
  if (!peer::HaveTshark()) GTEST_SKIP() << "tshark is not installed (tools/install-deps.sh)";
  Present(kUrl);
  ASSERT_TRUE(Describe(*description_, "v=0\nm=audio 0 RTP/AVP 96\na=control:stream=0\n"));
  description_->SessionId().Assign("1E+eGZwtTde5efCV");
  nwRtspTime start{};
  start.seconds = 3;
  start.fraction = 5;
  std::vector<std::string> texts;
  for (int32_t type : {NW_RTSP_OPTIONS, NW_RTSP_DESCRIBE, NW_RTSP_SETUP, NW_RTSP_PLAY, NW_RTSP_PAUSE,
                       NW_RTSP_TEARDOWN}) {
    nwRtspRequest* r = Make(type);
    r->SetMedia(description_->Track(1));
    r->SetRange(&start, nullptr);
    texts.push_back(Text(r));
    // An empty text is caught here with its type, before it could show up as a missing row in
    // tshark's output.
    ASSERT_FALSE(texts.back().empty()) << type;
  }
  const std::string output =
      peer::TsharkFields(texts, "-T 40000,554", "-e rtsp.method -e _ws.malformed -e rtsp.transport");
  // Each row is method, malformed mark and transport, separated by tabs. The empty middle column
  // means that no packet was marked malformed, and only SETUP has a transport. The port counter is
  // read after the SETUP was written, hence the step back by 2.
  EXPECT_EQ(output,
            "OPTIONS\t\t\nDESCRIBE\t\t\nSETUP\t\tRTP/AVP/UDP;unicast;client_port=" +
                Port(description_->NextClientPort() - 2) + "\nPLAY\t\t\nPAUSE\t\t\nTEARDOWN\t\t\n");
}

}  // namespace
