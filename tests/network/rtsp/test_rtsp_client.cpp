// The streaming client of class 0x3006 on a started library against
// GStreamer's RTSP server on loopback: DESCRIBE, a SETUP per track, the
// setup-complete event and PLAY; packets through OnPacket and GetPacket in
// sequence order; Pause, Play, Close; a stream that ends with BYE; a server
// that goes away; hostile datagrams. And the RTP session alone: its report
// period, our receiver report as tshark decodes it, and the end of the
// stream three report ticks after BYE.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ids/nwClassIds.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/url/nwUrl.h"
#include "network/rtsp/nwRtspClient.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"

namespace {

// Everything the listener heard.
struct Heard {
  nwRtspClient* client = nullptr;
  int connecting = 0;
  int descriptions = 0;
  std::vector<int> tracks;
  std::vector<std::string> events;          // "id code detail"
  std::map<int, std::vector<int>> packets;  // sequences per track, as they came
  std::vector<int> foreign;                 // sequences of payload type 127
  int ended = 0;
  int bufferQueries = 0;
  std::vector<std::string> parameters;  // "get|set <cseq> <body>"
  uint32_t senderReportTick = 0;        // of track 1, when its BYE came

  bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  bool Failed() const {
    return std::any_of(events.begin(), events.end(), [](const std::string& e) { return e.rfind("21 ", 0) == 0; });
  }
};

Heard& Of(uintptr_t context) { return *reinterpret_cast<Heard*>(context); }

nwRtspListener MakeListener(Heard* heard) {
  nwRtspListener l = {};
  l.OnConnecting = [](uintptr_t c) { ++Of(c).connecting; };
  l.OnDescription = [](uintptr_t c, nwSdpSession*) { ++Of(c).descriptions; };
  l.OnTrack = [](uintptr_t c, int32_t track, nwSdpMedia*) { Of(c).tracks.push_back(track); };
  l.OnPacket = [](uintptr_t c, int32_t track, int32_t sequence, const uint8_t*, int32_t, uint32_t, uint8_t,
                  uint8_t type) {
    if (type == 127)
      Of(c).foreign.push_back(sequence);
    else
      Of(c).packets[track].push_back(sequence);
  };
  l.OnBufferQuery = [](uintptr_t c, int32_t, uint32_t* a, uint32_t* b, uint32_t* d) {
    ++Of(c).bufferQueries;
    *a = 1;
    *b = 2;
    *d = 3;
  };
  l.OnEndOfStream = [](uintptr_t c) { ++Of(c).ended; };
  l.OnGetParameter = [](uintptr_t c, const uint8_t* body, int32_t length, int32_t cseq) {
    Heard& h = Of(c);
    h.parameters.push_back("get " + std::to_string(cseq) + " " +
                           std::string(reinterpret_cast<const char*>(body), size_t(length)));
    // The first is answered at once, later ones not.
    if (cseq == 100) { EXPECT_EQ(h.client->AnswerGetParameter("pong\r\n", cseq), NW_OK); }
  };
  l.OnSetParameter = [](uintptr_t c, const uint8_t* body, int32_t length, int32_t cseq) {
    Of(c).parameters.push_back("set " + std::to_string(cseq) + " " +
                               std::string(reinterpret_cast<const char*>(body), size_t(length)));
  };
  l.OnEvent = [](uintptr_t c, int32_t id, int32_t, int32_t code, int32_t detail) {
    Heard& h = Of(c);
    h.events.push_back(std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(detail));
    if (id == NW_RTSP_EVENT_BYE && detail == 1 && h.client && h.client->RtpSession()) {
      if (nwRtpMember* m = h.client->RtpSession()->Member(1)) h.senderReportTick = m->Stats().srArrival;
    }
  };
  l.context = reinterpret_cast<uintptr_t>(heard);
  return l;
}

class RtspClientTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    listener_ = MakeListener(&heard_);
    client_ = static_cast<nwRtspClient*>(E().Create<IRtspClient>(CLSID_NW_RTSP_CLIENT));
    ASSERT_NE(client_, nullptr) << "the network component makes the client of 0x3006";
    heard_.client = client_;
  }
  void TearDown() override {
    if (client_) client_->Release();
    engine::EngineTest::TearDown();
  }
  void Initialize(const std::string& url) {
    auto* request = new nwRequest();
    request->AddRef();
    nwUrl parsed;
    parsed.Parse(url.c_str());
    ASSERT_TRUE(fw_Succeeded(request->Init(&parsed, nullptr, 0, nullptr, 0)));
    EXPECT_EQ(client_->Initialize(request, &listener_), NW_OK);
    request->Release();
  }
  bool PumpUntil(const std::function<bool()>& done, int ms = 15000) { return E().host().PumpUntil(done, ms); }
  // Set up and playing with at least `packets` packets on every track.
  bool Playing(int tracks, size_t packets) {
    return PumpUntil([&] {
             if (heard_.Failed()) return true;
             for (int t = 1; t <= tracks; ++t) {
               if (heard_.packets[t].size() < packets) return false;
             }
             return true;
           }) &&
           !heard_.Failed();
  }
  std::vector<int> Listed(int track) {
    std::vector<int> out;
    nwRtpMember* m = client_->RtpSession() ? client_->RtpSession()->Member(track) : nullptr;
    for (int32_t i = 0; m && m->Packets().At(i); ++i) out.push_back(m->Packets().At(i)->sequence);
    return out;
  }

  Heard heard_;
  nwRtspListener listener_ = {};
  nwRtspClient* client_ = nullptr;
};

TEST_F(RtspClientTest, CallsBeforeTheirTimeChangeNothing) {
  void* out = nullptr;
  EXPECT_EQ(client_->QueryInterface(CLSID_NW_RTSP_CLIENT, &out), NW_OK);
  EXPECT_EQ(out, static_cast<IRtspClient*>(client_));
  EXPECT_EQ(client_->QueryInterface(CLSID_NW_REQUEST, &out), NW_FAIL);
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_FAIL);
  EXPECT_EQ(client_->Initialize(nullptr, &listener_), NW_FAIL);
  EXPECT_EQ(client_->Pause(), NW_FAIL);
  EXPECT_EQ(client_->Close(), NW_FAIL);
  int32_t sequence = 0, size = 4;
  uint8_t marker = 0, type = 0, buffer[4];
  EXPECT_EQ(client_->GetPacket(1, 0, &sequence, &marker, buffer, &size, &type), NW_FAIL);
  EXPECT_EQ(client_->FlushTrack(1), NW_FAIL);
  EXPECT_EQ(client_->AnswerGetParameter("x", 1), NW_FAIL);
  EXPECT_EQ(client_->State(), NW_RTSP_IDLE);
  EXPECT_EQ(heard_.connecting, 0);
}

TEST_F(RtspClientTest, TwoLiveTracksPlayPausePlayAndClose) {
  peer::RtspServer server(2);
  ASSERT_NE(server.port(), 0) << "GStreamer's RTSP server did not start (tools/install-deps.sh)";
  Initialize(server.Url());
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
  ASSERT_TRUE(Playing(2, 20)) << ::testing::PrintToString(heard_.events);
  EXPECT_EQ(heard_.connecting, 1);
  EXPECT_EQ(heard_.descriptions, 1);
  EXPECT_EQ(heard_.tracks, (std::vector<int>{1, 2}));
  EXPECT_EQ(heard_.events.front(), "4 0 0");
  EXPECT_EQ(client_->State(), NW_RTSP_CONNECTED);
  ASSERT_EQ(client_->RtpSession()->MemberCount(), 2u);
  for (int t : {1, 2}) {
    const nwRtpPorts& p = client_->RtpSession()->Member(t)->Ports();
    EXPECT_EQ(p.clientRtp % 2, 0) << t;
    EXPECT_EQ(p.clientRtcp, p.clientRtp + 1);
    EXPECT_GT(p.serverRtp, 0);
    EXPECT_TRUE(std::is_sorted(heard_.packets[t].begin(), heard_.packets[t].end()));
    const std::vector<int> listed = Listed(t);
    EXPECT_GE(listed.size(), 20u);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  }
  EXPECT_NE(client_->RtpSession()->Member(1)->Ports().clientRtp, client_->RtpSession()->Member(2)->Ports().clientRtp);

  // The head of track 1 hands over whole; the packet then leaves the list.
  const nwRtpPacket* head = client_->RtpSession()->Member(1)->Packets().At(0);
  const uint32_t timestamp = head->timestamp;
  const int headSequence = head->sequence;
  const int32_t length = head->length;
  std::vector<uint8_t> buffer(size_t(length) + 8);
  int32_t sequence = -1, size = int32_t(buffer.size());
  uint8_t marker = 9, type = 0;
  EXPECT_EQ(client_->GetPacket(1, timestamp, &sequence, &marker, buffer.data(), &size, &type), NW_OK);
  EXPECT_EQ(sequence, headSequence);
  EXPECT_EQ(size, length);
  EXPECT_EQ(type, 96);
  EXPECT_EQ(client_->GetPacket(1, timestamp, &sequence, &marker, buffer.data(), &size, &type), NW_FAIL);
  EXPECT_EQ(client_->GetPacket(0, timestamp, &sequence, &marker, buffer.data(), &size, &type), NW_FAIL);
  EXPECT_EQ(client_->GetPacket(3, timestamp, &sequence, &marker, buffer.data(), &size, &type), NW_FAIL);
  EXPECT_EQ(client_->FlushTrack(2), NW_OK);
  EXPECT_TRUE(Listed(2).empty());

  // The report timer asks for the user's figures before each report.
  EXPECT_EQ(client_->RtpSession()->Period(), 1000u);
  ASSERT_TRUE(PumpUntil([&] { return heard_.bufferQueries >= 1; }, 5000));

  EXPECT_EQ(client_->Pause(), NW_OK);
  ASSERT_TRUE(PumpUntil([&] { return client_->Paused() || heard_.Failed(); }));
  EXPECT_EQ(client_->Pause(), FW_OK) << "already paused: nothing sent";
  const size_t before = heard_.packets[1].size();
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
  ASSERT_TRUE(
      PumpUntil([&] { return (!client_->Paused() && heard_.packets[1].size() > before + 5) || heard_.Failed(); }));
  EXPECT_FALSE(heard_.Failed()) << ::testing::PrintToString(heard_.events);

  EXPECT_EQ(client_->Close(), NW_OK);
  EXPECT_EQ(client_->State(), NW_RTSP_STARTING);
  EXPECT_EQ(client_->RtpSession(), nullptr);
  EXPECT_EQ(client_->Close(), NW_FAIL);
  E().host().PumpFor(200);
  EXPECT_FALSE(heard_.Failed()) << "a closed client tells nothing more";
}

TEST_F(RtspClientTest, AStreamThatEndsSaysByeThenEndOfStream) {
  peer::RtspServer server(1, 60, "audiotestsrc is-live=true num-buffers=40 samplesperbuffer=400");
  ASSERT_NE(server.port(), 0);
  Initialize(server.Url());
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
  ASSERT_TRUE(PumpUntil([&] { return heard_.ended > 0 || heard_.Failed(); }, 20000))
      << ::testing::PrintToString(heard_.events);
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"4 0 0", "37 0 1"}));
  EXPECT_EQ(heard_.ended, 1);
  EXPECT_NE(heard_.senderReportTick, 0u) << "the sender report of the closing compound";
  EXPECT_GE(heard_.packets[1].size(), 20u);
  EXPECT_TRUE(client_->StreamEnded());
  EXPECT_EQ(client_->RtpSession()->MemberCount(), 0u);
  EXPECT_EQ(client_->Close(), NW_OK);
}

TEST_F(RtspClientTest, AServerThatGoesAwayEndsTheDialogueAndPlayStartsOver) {
  auto server = std::make_unique<peer::RtspServer>(1);
  ASSERT_NE(server->port(), 0);
  Initialize(server->Url());
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
  ASSERT_TRUE(Playing(1, 5));
  server.reset();
  ASSERT_TRUE(PumpUntil([&] { return heard_.Failed(); }));
  EXPECT_EQ(heard_.events.back(), "21 35 0");
  EXPECT_EQ(client_->State(), NW_RTSP_STARTING);
  EXPECT_EQ(client_->RtpSession(), nullptr);
  EXPECT_EQ(client_->ClientRequests(), nullptr);
  EXPECT_EQ(client_->Description()->TrackCount(), 0);
  // Nobody listens any more: the new DESCRIBE's connection is refused,
  // told as a failed connect (1) or, when the socket reported itself
  // connected first, as the failed send of the DESCRIBE (38).
  heard_.events.clear();
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
  ASSERT_TRUE(PumpUntil([&] { return heard_.Failed(); }));
  ASSERT_EQ(heard_.events.size(), 1u);
  EXPECT_TRUE(heard_.events[0] == "21 1 0" || heard_.events[0] == "21 38 0") << heard_.events[0];
  EXPECT_EQ(client_->State(), NW_RTSP_STARTING);
  EXPECT_EQ(heard_.connecting, 1) << "connecting is told from the idle state only";
}

TEST_F(RtspClientTest, SetUpWithoutPlayingUntilAPlayOfAnotherKind) {
  peer::RtspServer server(1);
  ASSERT_NE(server.port(), 0);
  Initialize(server.Url());
  nwRtspTime none = {};
  none.kind = NW_RTSP_TIME_NONE;
  EXPECT_EQ(client_->Play(&none, nullptr), NW_OK);
  ASSERT_TRUE(PumpUntil([&] { return heard_.Has("4 0 0") || heard_.Failed(); }));
  ASSERT_NE(client_->ClientRequests(), nullptr);
  EXPECT_EQ(client_->ClientRequests()->FindByType(NW_RTSP_PLAY), nullptr) << "no PLAY after the SETUP phase";
  EXPECT_EQ(client_->SavedStart()->kind, NW_RTSP_TIME_NONE);
  nwRtspTime start = {};
  start.seconds = 0;
  EXPECT_EQ(client_->Play(&start, nullptr), NW_OK);
  ASSERT_TRUE(Playing(1, 5)) << ::testing::PrintToString(heard_.events);
  EXPECT_EQ(client_->SavedStart()->kind, NW_RTSP_TIME_NPT);

  // While a PLAY waits for its answer a second one queues; the caller's
  // records are gone before it is written.
  auto playFrom = [&](uint32_t seconds) {
    nwRtspTime from = {};
    from.seconds = seconds;
    return client_->Play(&from, nullptr);
  };
  EXPECT_EQ(playFrom(0), NW_OK);
  EXPECT_EQ(playFrom(0), NW_OK);
  ASSERT_TRUE(PumpUntil([&] { return !client_->ClientRequests()->FindByType(NW_RTSP_PLAY) || heard_.Failed(); }));
  EXPECT_FALSE(heard_.Failed()) << ::testing::PrintToString(heard_.events);
}

// An RTSP server of the test that describes one track and, once playing,
// sends requests of its own: GET_PARAMETER (100) in one write after the
// answer to PLAY, OPTIONS (101), after their answers another GET_PARAMETER
// (103), and SET_PARAMETER (104) in one write before the answer to PAUSE.
// It prints "got <request line> <body>" per request and "answer <CSeq>
// <body>" per answer of the client. With the argument "split" the OPTIONS
// goes in two writes cut after its first 10 bytes, and the SET_PARAMETER
// in two cut inside its body (the answer to PAUSE with the second), with a
// pause between the writes.
// What the two RTSP servers of the tests share: one connection taken, each
// message read whole (message()), requests of their own made (request()),
// and the answers to DESCRIBE (a track) and SETUP (serve_setup()).
const char kRtspServerBase[] = R"PY(
import socket, sys, time
from peer_socket import listen, read_head
srv = listen()
conn, _ = srv.accept()
buf = b""
# Acknowledged at once: the client's answers, each a write of its own, do
# not wait for a delayed acknowledgement.
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)

def message():
    global buf
    head, rest = read_head(conn, buf)
    if head is None:
        sys.exit(0)
    lines = head.decode().split("\r\n")
    fields = {l.split(":", 1)[0].strip().lower(): l.split(":", 1)[1].strip() for l in lines[1:] if ":" in l}
    length = int(fields.get("content-length", "0"))
    while len(rest) < length:
        rest += conn.recv(4096)
    buf = rest[length:]
    return lines[0], fields, rest[:length].decode()

def request(method, cseq, body="", extra=""):
    text = "%s rtsp://127.0.0.1/x RTSP/1.0\r\nCSeq: %d\r\n%s" % (method, cseq, extra)
    if body:
        text += "Content-Length: %d\r\n" % len(body)
    return text + "\r\n" + body

SDP = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\nm=audio 0 RTP/AVP 96\r\n"
       "a=rtpmap:96 L16/8000\r\na=control:track1\r\n")

# Answers DESCRIBE and SETUP; False for any other method.
def serve_setup(method, url, fields, head):
    if method == "DESCRIBE":
        conn.sendall((head + "Content-Type: application/sdp\r\nContent-Base: %s/\r\nContent-Length: %d\r\n\r\n%s"
                      % (url, len(SDP), SDP)).encode())
    elif method == "SETUP":
        ports = fields["transport"].split("client_port=")[1].split(";")[0]
        conn.sendall((head + "Session: 42\r\nTransport: RTP/AVP;unicast;client_port=%s;server_port=40000-40001\r\n\r\n"
                      % ports).encode())
    else:
        return False
    return True
)PY";

const char kServerRequests[] = R"PY(
split = sys.argv[1:] == ["split"]

def send(text, cut=0):
    data = text.encode()
    if split and cut:
        conn.sendall(data[:cut])
        time.sleep(0.5)
        data = data[cut:]
    conn.sendall(data)

while True:
    first, fields, body = message()
    cseq = fields.get("cseq", "0")
    if first.startswith("RTSP/1.0"):
        print("answer %s %s" % (cseq, body.strip()), flush=True)
        if cseq == "100":
            send(request("OPTIONS", 101), 10)
        elif cseq == "101":
            conn.sendall(request("GET_PARAMETER", 103, "later\r\n").encode())
        continue
    print("got %s %s" % (first, body.strip()), flush=True)
    method, url = first.split(" ")[:2]
    head = "RTSP/1.0 200 OK\r\nCSeq: %s\r\n" % cseq
    if serve_setup(method, url, fields, head):
        pass
    elif method == "PLAY":
        conn.sendall((head + "Session: 42\r\nRange: npt=0.000-\r\n\r\n" + request("GET_PARAMETER", 100, "ping\r\n")).encode())
    elif method == "PAUSE":
        text = request("SET_PARAMETER", 104, "volume: 5\r\n")
        send(text + head + "Session: 42\r\n\r\n", text.index("volu") + 4)
)PY";

// Each server request is read whole and answered in turn, also when it
// comes in two writes (the first too short to tell whose message it is, or
// ending inside the body with the answer to PAUSE behind the rest).
TEST_F(RtspClientTest, ServerRequestsAreAnsweredInTurnWithTheClientsOwn) {
  for (const char* mode : {"whole", "split"}) {
    SCOPED_TRACE(mode);
    if (std::string(mode) == "split") {
      client_->Release();
      heard_ = Heard();
      client_ = static_cast<nwRtspClient*>(E().Create<IRtspClient>(CLSID_NW_RTSP_CLIENT));
      ASSERT_NE(client_, nullptr);
      heard_.client = client_;
    }
    peer::Process server(std::vector<std::string>{"-c", std::string(kRtspServerBase) + kServerRequests, mode}, 60);
    const int port = peer::ReadPort(server);
    ASSERT_NE(port, 0);
    Initialize("rtsp://127.0.0.1:" + std::to_string(port) + "/x");
    std::vector<std::string> lines;
    // Reads the server's lines until one begins with the prefix (5 s each).
    auto heardLine = [&](const std::string& prefix) {
      auto seen = [&] {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
      };
      while (!seen()) {
        const std::string l = server.ReadLine(5000);
        if (l.empty()) return false;
        lines.push_back(l);
      }
      return true;
    };
    EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
    ASSERT_TRUE(PumpUntil([&] { return heard_.parameters.size() >= 2 || heard_.Failed(); }))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(heard_.parameters, (std::vector<std::string>{"get 100 ping\r\n", "get 103 later\r\n"}));
    EXPECT_TRUE(heardLine("answer 101"));
    // The user has not answered 103: when the client's PAUSE is to go, the
    // question is answered as not understood, then the PAUSE goes.
    EXPECT_EQ(client_->Pause(), NW_OK);
    ASSERT_TRUE(PumpUntil([&] { return heard_.parameters.size() >= 3 || heard_.Failed(); }));
    EXPECT_EQ(heard_.parameters.back(), "set 104 volume: 5\r\n");
    EXPECT_EQ(client_->AnswerGetParameter("late", 103), NW_FAIL);
    EXPECT_TRUE(client_->Paused());
    ASSERT_TRUE(heardLine("got PAUSE"));
    std::vector<std::string> order;
    for (const std::string& l : lines) order.push_back(l.substr(0, l.find(' ', l.find(' ') + 1)));
    EXPECT_EQ(order, (std::vector<std::string>{"got DESCRIBE", "got SETUP", "got PLAY", "answer 100", "answer 101",
                                               "answer 103", "got PAUSE"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "answer 100 pong"), lines.end());
    EXPECT_FALSE(heard_.Failed()) << ::testing::PrintToString(heard_.events);
  }
}

// A server that, once playing, sends a long session of its own requests
// in batches of ten in one write each: OPTIONS, GET_PARAMETER without a
// body (a keep-alive) and with one (a question the user leaves), a
// SET_PARAMETER, an ANNOUNCE with a description, a REDIRECT, and so on,
// each batch ending with an OPTIONS. After each batch it reads the client's
// answers to all ten. It prints "status <method> <code>" once for every
// pair seen, then "answered <n> of <m>" and "times <first tenth>
// <last tenth>" (seconds of the batches' round trips).
const char kLongSession[] = R"PY(
batches = int(sys.argv[1])

while True:
    first, fields, body = message()
    cseq = fields.get("cseq", "0")
    method, url = first.split(" ")[:2]
    head = "RTSP/1.0 200 OK\r\nCSeq: %s\r\n" % cseq
    if serve_setup(method, url, fields, head):
        pass
    elif method == "PLAY":
        conn.sendall((head + "Session: 42\r\nRange: npt=0.000-\r\n\r\n").encode())
        break

kinds = [("OPTIONS", ""), ("GET_PARAMETER", ""), ("GET_PARAMETER", "position\r\n"),
         ("SET_PARAMETER", "volume: %d\r\n" + "x" * 200 + "\r\n"), ("ANNOUNCE", SDP * 4), ("REDIRECT", ""),
         ("GET_PARAMETER", "jitter\r\n"), ("SET_PARAMETER", ""), ("GET_PARAMETER", ""), ("OPTIONS", "")]
seen = {}
answered = asked = 0
times = []
cseq = 1000
for b in range(batches):
    sent = {}
    text = ""
    for method, body in kinds:
        cseq += 1
        if "%d" in body:
            body = body % cseq
        extra = "Location: rtsp://127.0.0.1/y\r\n" if method == "REDIRECT" else ""
        extra += "Content-Type: application/sdp\r\n" if method == "ANNOUNCE" else ""
        text += request(method, cseq, body, "Session: 42\r\n" + extra)
        sent[str(cseq)] = method
    asked += len(sent)
    start = time.monotonic()
    conn.sendall(text.encode())
    while sent:
        first, fields, body = message()
        if not first.startswith("RTSP/1.0 "):
            continue
        method = sent.pop(fields.get("cseq", ""), None)
        if method:
            answered += 1
            seen.setdefault((method, first.split(" ")[1]), 1)
    times.append(time.monotonic() - start)
for method, code in sorted(seen):
    print("status %s %s" % (method, code), flush=True)
tenth = max(1, len(times) // 10)
print("answered %d of %d" % (answered, asked), flush=True)
print("times %.4f %.4f" % (sum(times[:tenth]), sum(times[-tenth:])), flush=True)
conn.recv(1)
)PY";

// A long session of the server's own requests: every one is answered as it
// is read (the question the user leaves as not understood once the next
// request comes), none is kept once answered, and the time a batch takes
// does not grow with the session.
TEST_F(RtspClientTest, ALongSessionOfServerRequestsIsAnsweredAndNotKept) {
  constexpr int kBatches = 300;
  // About a batch: what one read brings, and a question left to the user.
  constexpr uint32_t kMostKept = 24;
  peer::Process server(
      std::vector<std::string>{"-c", std::string(kRtspServerBase) + kLongSession, std::to_string(kBatches)}, 120);
  const int port = peer::ReadPort(server);
  ASSERT_NE(port, 0);
  Initialize("rtsp://127.0.0.1:" + std::to_string(port) + "/x");
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
  // While the session runs: the requests the client keeps, answered or not.
  uint32_t most = 0;
  auto sets = [&] {
    return size_t(std::count_if(heard_.parameters.begin(), heard_.parameters.end(),
                                [](const std::string& p) { return p.rfind("set ", 0) == 0; }));
  };
  // The server's summary comes once the last batch was answered.
  std::vector<std::string> lines;
  std::string times;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (nwRtspRequestList* kept = client_->ServerRequests()) {
          most = std::max(most, kept->Active().GetCount() + kept->DoneList().GetCount());
        }
        for (std::string l; !(l = server.ReadLine(0)).empty();) {
          if (l.rfind("times ", 0) == 0) times = l;
          else lines.push_back(l);
        }
        return !times.empty() || heard_.Failed() || most > kMostKept;
      },
      60000))
      << sets() << " " << ::testing::PrintToString(lines);
  EXPECT_FALSE(heard_.Failed()) << ::testing::PrintToString(heard_.events);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "status ANNOUNCE 501", "status GET_PARAMETER 200", "status GET_PARAMETER 451",
                       "status OPTIONS 200", "status REDIRECT 501", "status SET_PARAMETER 200",
                       "status SET_PARAMETER 451", "answered 3000 of 3000"}));
  EXPECT_LE(most, kMostKept) << "no more than about a batch is kept at a time";
  ASSERT_NE(client_->ServerRequests(), nullptr);
  EXPECT_LE(client_->ServerRequests()->Active().GetCount() + client_->ServerRequests()->DoneList().GetCount(), 12u);
  EXPECT_EQ(heard_.parameters.size(), size_t(kBatches) * 3) << "two questions and one SET_PARAMETER a batch";
  EXPECT_EQ(sets(), size_t(kBatches));
  // The round trips of the last tenth of the batches against the first.
  double first = 0, last = 0;
  ASSERT_EQ(std::sscanf(times.c_str(), "times %lf %lf", &first, &last), 2) << times;
  EXPECT_LT(last, first * 5 + 0.5) << times;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// An RTP datagram of payload type 127 (not the server's) and a sequence.
std::string Foreign(int sequence, int first = 0x80, const std::string& rest = "") {
  return Bytes({first, 127, sequence >> 8, sequence & 0xFF, 0, 0, 0, 1, 0, 0, 0, 2}) + rest;
}

TEST_F(RtspClientTest, HostileDatagramsAndForeignSendersAreNotRead) {
  peer::RtspServer server(1);
  ASSERT_NE(server.port(), 0);
  Initialize(server.Url());
  EXPECT_EQ(client_->Play(nullptr, nullptr), NW_OK);
  ASSERT_TRUE(Playing(1, 3));
  nwRtpMember* member = client_->RtpSession()->Member(1);
  const int rtp = member->Ports().clientRtp, rtcp = member->Ports().clientRtcp;
  peer::Datagrams local, elsewhere("127.0.0.2");
  ASSERT_NE(elsewhere.port(), 0) << "127.0.0.2 is a loopback address";
  ASSERT_TRUE(elsewhere.SendTo(rtp, Foreign(60000)));
  ASSERT_TRUE(local.SendTo(rtp, Foreign(60001, 0x8F)));                                   // 15 CSRCs in 12 bytes
  ASSERT_TRUE(local.SendTo(rtp, Foreign(60002, 0x90, Bytes({0xBE, 0xDE, 0, 9, 1, 2}))));  // extension past the end
  ASSERT_TRUE(local.SendTo(rtp, Foreign(60003)));
  const std::string bye = Bytes({0x81, 203, 0, 1, 0, 0, 0, 2});
  ASSERT_TRUE(elsewhere.SendTo(rtcp, bye));
  ASSERT_TRUE(local.SendTo(rtcp, Bytes({0x9F, 201, 0, 6, 0, 0, 0, 2}) + std::string(20, '\0')));  // 31 blocks
  ASSERT_TRUE(local.SendTo(rtcp, Bytes({0x80, 201, 0, 0})));                                      // length 0
  ASSERT_TRUE(local.SendTo(rtcp, Bytes({0x81, 203, 0, 40, 0, 0, 0, 2})));                         // past the end
  ASSERT_TRUE(PumpUntil([&] { return !heard_.foreign.empty(); }, 5000));
  EXPECT_EQ(heard_.foreign, (std::vector<int>{60003}));
  EXPECT_GE(member->RtpReceiver()->Refused(), 1u);
  // Datagrams of one socket are read in order: the BYE of the server comes
  // after every hostile one.
  ASSERT_TRUE(local.SendTo(rtcp, bye));
  ASSERT_TRUE(PumpUntil([&] { return heard_.Has("37 0 1"); }, 5000));
  EXPECT_GE(member->RtcpReceiver()->Refused(), 1u);
  EXPECT_EQ(std::count(heard_.events.begin(), heard_.events.end(), "37 0 1"), 1);
  EXPECT_FALSE(heard_.Failed());
}

// ------------------------------------------------------------- RTP session

// A sink that counts, and ends the stream as the client does.
struct CountingSink final : IRtpSink {
  fwResult OnPacket(int32_t, int32_t, const uint8_t*, int32_t, uint32_t, uint8_t, uint8_t) override {
    ++packets;
    return NW_OK;
  }
  fwResult OnBufferQuery(int32_t, uint32_t* a, uint32_t* b, uint32_t* c) override {
    *a = 2;
    *b = 0x41;
    *c = 0;
    return NW_OK;
  }
  fwResult OnEndOfStream() override {
    ++ended;
    if (session) session->RemoveMembers();
    return NW_OK;
  }
  fwResult OnTrackBye(int32_t track) override {
    byes.push_back(track);
    return NW_OK;
  }
  nwRtpSession* session = nullptr;
  int packets = 0;
  int ended = 0;
  std::vector<int> byes;
};

using RtpSessionTest = engine::EngineTest;

// A UDP port that was free a moment ago.
uint16_t FreeUdpPort() { return uint16_t(peer::Datagrams().port()); }

nwRtpPorts PortsTo(uint16_t serverRtcp) {
  nwRtpPorts p;
  p.clientRtp = FreeUdpPort();
  p.clientRtcp = FreeUdpPort();
  p.serverRtp = serverRtcp;
  p.serverRtcp = serverRtcp;
  p.server = htonl(INADDR_LOOPBACK);
  return p;
}

TEST_F(RtpSessionTest, ReportPeriodTurnsAndEveryReportOfARunAsTsharkReadsIt) {
  if (!peer::HaveTshark()) GTEST_SKIP() << "tshark is not installed (tools/install-deps.sh)";
  CountingSink sink;
  {
    nwRtpSession two(&sink, 50, nw_Context().RtspServices());
    ASSERT_TRUE(two.AddMember(1, PortsTo(9)));
    ASSERT_TRUE(two.AddMember(2, PortsTo(9)));
    two.StartReports();
    EXPECT_EQ(two.Period(), 2500u) << "X-RTCPcfg 50 over two tracks";
  }
  {
    nwRtpSession one(&sink, 0, nw_Context().RtspServices());
    ASSERT_TRUE(one.AddMember(1, PortsTo(9)));
    one.StartReports();
    EXPECT_EQ(one.Period(), 1000u);
  }
  // A run on the report timer (X-RTCPcfg 1: every 100 ms) while the server
  // sends packets and a sender report: the reports carry the statistics and,
  // from the second on, the sink's buffer figures in the profile word.
  peer::Datagrams server;
  nwRtpSession run(&sink, 1, nw_Context().RtspServices());
  ASSERT_TRUE(run.AddMember(1, PortsTo(uint16_t(server.port()))));
  const nwRtpPorts& ports = run.Member(1)->Ports();
  for (int sequence : {7, 8, 10}) {
    ASSERT_TRUE(server.SendTo(ports.clientRtp, Bytes({0x80, 96, 0, sequence, 0, 0, 0, sequence, 0, 0, 0x12, 0x34, 1})));
  }
  ASSERT_TRUE(server.SendTo(ports.clientRtcp, Bytes({0x80, 200, 0, 6, 0, 0, 0x12, 0x34, 0, 0, 0xAB, 0xCD, 0x56, 0x78,
                                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3})));
  ASSERT_TRUE(E().host().PumpUntil([&] { return sink.packets == 3 && run.Member(1)->Stats().srArrival != 0; }, 10000));
  run.StartReports();
  EXPECT_EQ(run.Period(), 100u);
  std::vector<std::string> reports;
  ASSERT_TRUE(E().host().PumpUntil(
      [&] {
        for (std::string r = server.Receive(0); !r.empty(); r = server.Receive(0)) reports.push_back(r);
        return reports.size() >= 6;
      },
      20000))
      << reports.size() << " reports";
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_NE(reports[i].substr(reports[i].size() - 4), std::string(4, '\0')) << "report " << i << " has its word";
  }

  // Every report of the run, decoded as RTCP: a receiver report of one
  // block whose length counts all its bytes, its block as sent, the profile
  // word as an extension that ends with the packet, nothing malformed.
  const std::string dst = std::to_string(server.port());
  const std::string fields = peer::TsharkFields(
      reports, "-u 5000," + dst,
      "-d udp.port==" + dst +
          ",rtcp -E separator=, -e rtcp.pt -e rtcp.rc -e rtcp.length -e rtcp.senderssrc -e rtcp.ssrc.identifier "
          "-e rtcp.ssrc.cum_nr -e rtcp.ssrc.high_seq -e rtcp.ssrc.lsr -e rtcp.profile-specific-extension.length "
          "-e _ws.malformed -e _ws.expert.severity");
  std::vector<std::string> lines;
  std::istringstream in(fields);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), reports.size()) << fields;
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].size() % 4, 0u);
    EXPECT_EQ(lines[i], "201,1," + std::to_string(reports[i].size() / 4 - 1) +
                            ",0x00003039,0x00001234,1,10," + std::to_string(0xABCD5678u) + ",8,,")
        << "report " << i;
  }
}

TEST_F(RtpSessionTest, TheStreamEndsAtTheThirdReportTickAfterBye) {
  CountingSink sink;
  peer::Datagrams server;
  nwRtpSession session(&sink, 0, nw_Context().RtspServices());
  sink.session = &session;
  ASSERT_TRUE(session.AddMember(1, PortsTo(uint16_t(server.port()))));
  const int rtcp = session.Member(1)->Ports().clientRtcp;
  ASSERT_TRUE(server.SendTo(rtcp, Bytes({0x81, 203, 0, 1, 0, 0, 0, 2})));
  ASSERT_TRUE(E().host().PumpUntil([&] { return !sink.byes.empty(); }, 5000));
  EXPECT_EQ(sink.byes, (std::vector<int>{1}));
  session.StartReports();
  session.OnReportTick();
  session.OnReportTick();
  EXPECT_EQ(sink.ended, 0);
  EXPECT_EQ(server.Receive(0), "") << "a track that said BYE gets no report";
  session.OnReportTick();
  EXPECT_EQ(sink.ended, 1);
  EXPECT_EQ(session.MemberCount(), 0u);
  EXPECT_FALSE(session.ReportsStarted());
}

}  // namespace
