// The HTTP protocol handler through the whole chain (handler, WSP session,
// stream transport) against Python servers on loopback: the request texts
// that arrive, the response head reaching the request description through
// the parser, pieces of at most 4096 bytes with event 13, a proxy that
// sees the absolute target, a refused connect, event 35 and the observers.
#include <string>
#include <vector>

#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwHostResolver.h"
#include "tests/network/http/handler_fixture.h"

namespace {

using namespace handlertest;

// The body (bytes after the head's empty line) and the Content-Length the
// head announces (-1 without one).
std::pair<std::string, long> BodyAndLength(const std::string& request) {
  const size_t end = request.find("\r\n\r\n");
  if (end == std::string::npos) return {"", -1};
  const std::string head = request.substr(0, end + 2);
  const size_t at = head.find("\r\nContent-Length: ");
  const long length = at == std::string::npos ? -1 : std::stol(head.substr(at + 18));
  return {request.substr(end + 4), length};
}

// The kinds' texts arrive byte for byte, with the transaction's post data,
// part chain and PUT fields; a multipart body parses back with Python's
// email parser; the response head reaches the description through the
// parser.
TEST_F(HandlerTest, GoldenRequestsArriveAndTheResponseHeadReachesTheDescription) {
  const std::string file = writertest::MakeDeviceFile("notes.txt", "file body");
  writertest::PartChain parts;
  parts.Add("form-data", "title", nullptr, nullptr, nullptr, nullptr, "Hello", 5);
  parts.Add(nullptr, "upfile", "notes.txt", file.c_str(), nullptr, nullptr, nullptr, 0);
  int ran = 0;
  for (const golden::Request& g : golden::kRequests) {
    // Kind 12 without a port names a host no loopback peer answers for:
    // the tunnel test sends it to a proxy.
    if (std::strstr(g.url, "{HOST}") == nullptr) continue;
    SCOPED_TRACE(g.name);
    ++ran;
    t_ = Transaction();
    if (g.kind == 7) t_.post = "a=1&b=two+3";
    if (g.kind == 9) t_.parts = parts.First();
    if (g.kind == 16) {
      t_.putData = "hello";
      t_.putContentType = "text/plain";
    }
    const uint16_t port = StartServer(kOk);
    ASSERT_NE(port, 0);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    nwHttpHandler* h = Run(golden::WithHost(g.url, host), uint32_t(g.kind));
    ASSERT_NE(h, nullptr);
    const std::string request = Captured();
    EXPECT_EQ(request, golden::WithHost(g.text, host));
    const auto [body, length] = BodyAndLength(request);
    if (length >= 0) {
      EXPECT_EQ(size_t(length), body.size()) << "Content-Length counts the bytes after the head";
    }
    if (g.kind == 9) {
      EXPECT_EQ(report_,
                "length ok\n"
                "multipart/form-data True 0\n"
                "part title None text/plain None b'Hello'\n"
                "part upfile notes.txt application/octet-stream None b'file body'\n");
      const auto totals = t_.Of(NW_HEV_UPLOAD_TOTALS);
      ASSERT_EQ(totals.size(), 1u);
      EXPECT_EQ(totals[0].b, 1u) << "one file";
      EXPECT_EQ(totals[0].c, 9u) << "of 9 bytes";
    }
    ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8 && h->receivedBytes >= 54; }));
    nwRequestInfo* info = h->holder ? h->holder->GetInfo() : nullptr;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->statusCode, 200);
    EXPECT_EQ(info->httpVersion, 11);
    EXPECT_EQ(info->contentLength, 5);
    ASSERT_NE(info->rawHeaders, nullptr);
    EXPECT_NE(std::string(info->rawHeaders).find("X-Test: yes"), std::string::npos) << info->rawHeaders;
    EXPECT_EQ(t_.Of(NW_HEV_CONNECTED).size(), 1u);
    EXPECT_EQ(t_.Of(NW_HEV_REQUEST_SENT).size(), 1u);
    const auto sent = t_.Of(NW_HEV_SENT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].b, golden::WithHost(g.text, host).size());
    Close();
  }
  EXPECT_EQ(ran, 8) << "kinds 1, 3, 7, 9, 11, 12, 16 and 17";
}

// A 10000-byte form body behind the head goes out in pieces of at most
// 4096 bytes, event 13 after each; the server reads the whole body.
TEST_F(HandlerTest, ALargeBodyGoesInPiecesWithEvent13AfterEach) {
  const uint16_t port = StartServer(kOk);
  ASSERT_NE(port, 0);
  t_.post.assign(10000, 'x');
  for (size_t i = 0; i < t_.post.size(); i += 97) t_.post[i] = char('a' + i % 26);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/form";
  nwHttpHandler* h = Run(url, 7);
  ASSERT_NE(h, nullptr);
  const std::string request = Captured();
  const size_t end = request.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(request.substr(end + 4), t_.post);
  EXPECT_NE(request.find("Content-Length: 10000\r\n"), std::string::npos);
  ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8; }));
  const auto sent = t_.Of(NW_HEV_SENT);
  ASSERT_GE(sent.size(), 3u) << "at least three pieces";
  uintptr_t previous = 0;
  for (const Event& e : sent) {
    EXPECT_EQ(e.a, 0u);
    EXPECT_GT(e.b, previous);
    EXPECT_LE(e.b - previous, 4096u) << "no piece above 4096 bytes";
    EXPECT_EQ(e.c, request.size());
    previous = e.b;
  }
  EXPECT_EQ(previous, request.size());
}

// Through a proxy the target is absolute; the proxy keep-alive line is used.
TEST_F(HandlerTest, AProxySeesTheAbsoluteTarget) {
  const uint16_t port = StartServer(kOk);
  ASSERT_NE(port, 0);
  config_.firstProxy.SetHost("127.0.0.1", port);
  config_.proxySelector = 1;
  nwHttpHandler* h = Run("http://origin.test/path?q=1", 1);
  ASSERT_NE(h, nullptr);
  const std::string request = Captured();
  EXPECT_EQ(request.rfind("GET http://origin.test/path?q=1 HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Host: origin.test\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("Proxy-Connection: Keep-Alive\r\n"), std::string::npos) << request;
}

// A refused connect shows at the first send: the exchange ends as a broken
// connection (0x48), no request was counted sent.
TEST_F(HandlerTest, ARefusedConnectEndsTheExchangeAsABrokenConnection) {
  uint16_t port = 0;
  {
    peer::Process probe({"-c",
                         "import socket\ns=socket.socket()\ns.bind(('127.0.0.1',0))\n"
                         "print('port', s.getsockname()[1], flush=True)\ns.close()\n"},
                        20);
    port = uint16_t(peer::ReadPort(probe));
  }
  ASSERT_NE(port, 0);
  // Mode 4: no cache lookup (this chain has no cache to ask).
  nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/", 4);
  ASSERT_NE(h, nullptr);
  // The connection is given up as a broken one: the exchange end tries a
  // new connection while "RETRY" (2) lasts (the layers' service requests
  // are dispatched as the scheduler does), then reports error 36; the
  // chain goes with the handler.
  ASSERT_TRUE(PumpUntil([&] {
    registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
    return !g_alive;
  }));
  EXPECT_EQ(g_lastFlags, 0x48);
  const std::vector<Event> retries = t_.Of(NW_HEV_RETRY);
  ASSERT_EQ(retries.size(), 2u);
  EXPECT_EQ(retries[0].b, 1u);
  EXPECT_EQ(retries[1].b, 2u);
  ASSERT_EQ(t_.Of(NW_HEV_ERROR).size(), 1u);
  EXPECT_EQ(t_.Of(NW_HEV_ERROR)[0].b, uintptr_t(NW_HTTP_RETRIES_USED_UP));
  EXPECT_EQ(t_.completes, 1) << "the exchange was finished";
  EXPECT_EQ(t_.Of(NW_HEV_CONNECTED).size(), 1u) << "reported as connected first, the retries quietly";
  EXPECT_EQ(t_.Of(NW_HEV_SENT).size(), 0u);
  EXPECT_EQ(t_.Of(NW_HEV_REQUEST_SENT).size(), 0u);
}

// Stored credentials: event 35 carries the URL and, for Basic, the Base64
// value; for Digest no value. Observers get kinds 1 and 2.
char* g_credentials = nullptr;
std::vector<int32_t> g_kinds;
std::vector<nwObservedRequest> g_requests;
std::vector<std::string> g_urls;
void Observer(int32_t kind, void* record, void*) {
  g_kinds.push_back(kind);
  if (kind == NW_OBSERVE_REQUEST) {
    auto* r = static_cast<nwObservedRequest*>(record);
    g_requests.push_back(*r);
    g_urls.emplace_back(r->url ? std::string(r->url, r->urlLength) : "");
  }
}

TEST_F(HandlerTest, Event35AndTheObserverKinds) {
  struct Case {
    const char* name;
    const char* stored;
    const char* basic;
  } cases[] = {
      {"basic", "Authorization: Basic dXNlcjpwYXNz\r\n", "dXNlcjpwYXNz"},
      {"digest", "Authorization: Digest username=\"u\", nonce=\"n\"\r\n", "(none)"},
  };
  ASSERT_EQ(nw_Context().ObserverRegistry()->Add(&Observer, nullptr), FW_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_kinds.clear();
    g_requests.clear();
    g_urls.clear();
    t_.credentials.clear();
    const size_t n = std::strlen(c.stored);
    g_credentials = static_cast<char*>(fw_Alloc(n + 1));
    std::memcpy(g_credentials, c.stored, n + 1);
    // The stored credentials of the URL (the writer asks, then the handler).
    writer_.applyCredentials = [](nwSessionConfig*, int32_t, nwUrl*, nwRequestHead*) -> char* {
      const size_t length = std::strlen(g_credentials);
      char* text = static_cast<char*>(fw_Alloc(length + 1));
      std::memcpy(text, g_credentials, length + 1);
      return text;
    };
    const uint16_t port = StartServer(kOk);
    ASSERT_NE(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/secret";
    nwHttpHandler* h = Run(url, 1);
    ASSERT_NE(h, nullptr);
    Captured();
    ASSERT_TRUE(PumpUntil([&] { return h->connectStage >= 7; }));
    ASSERT_EQ(t_.credentials.size(), 1u);
    EXPECT_EQ(t_.credentials[0].first, url);
    EXPECT_EQ(t_.credentials[0].second, c.basic);
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_urls[0], url);
    EXPECT_EQ(g_requests[0].methodClass, 0);
    EXPECT_GT(g_requests[0].requestLength, 0u);
    EXPECT_NE(g_requests[0].transport, 0u) << "the socket identifies the connection";
    // After the connect report (kind 0): the request text, then the request.
    std::vector<int32_t> request;
    for (int32_t k : g_kinds)
      if (k != NW_OBSERVE_CONNECTED) request.push_back(k);
    EXPECT_EQ(request, (std::vector<int32_t>{NW_OBSERVE_REQUEST_TEXT, NW_OBSERVE_REQUEST}));
    Close();
    if (g_credentials) fw_Free(g_credentials);
    g_credentials = nullptr;
  }
  nw_Context().ObserverRegistry()->Remove(&Observer, nullptr);
}

}  // namespace

namespace {

using namespace handlertest;

// The layer's failures: which ones mark the exchange for a retry on a new
// connection (0x48), and the state each leaves.
TEST_F(HandlerTest, FailuresOfTheLayerBelowMapOntoStateAndRetryFlags) {
  struct Case {
    const char* name;
    int op;  // 0 error, 1 time-out, 2 closed
    uint32_t code;
    uint32_t stage;
    uint8_t direct;
    uint8_t flags;
    int32_t state;
  } cases[] = {
      {"error 1 while sending", 0, 1, 6, 0, 0x48, 1},
      {"error 4 is not retried", 0, 4, 6, 0, 0, 4},
      {"error 17 is not retried", 0, 17, 5, 0, 0, 17},
      {"error 18 is retried", 0, 18, 7, 0, 0x48, 18},
      {"error 22 is not retried", 0, 22, 7, 0, 0, 22},
      {"error 23 is retried", 0, 23, 2, 0, 0x48, 23},
      {"error after the response began", 0, 1, 8, 0, 0, 1},
      {"error on a direct session", 0, 1, 6, 1, 0x08, 1},
      {"time-out while waiting", 1, 0, 7, 0, 0x48, NW_HTTP_TIMED_OUT},
      {"time-out after the response began", 1, 0, 8, 0, 0, NW_HTTP_TIMED_OUT},
      {"closed before the response", 2, 0, 7, 0, 0x48, NW_HTTP_RETRIES_USED_UP},
      {"closed while the response arrives", 2, 0, 8, 0, 0, NW_HTTP_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nwProtocolFactory* f = Factory(1, "http://127.0.0.1:9/", 0);
    ASSERT_NE(f, nullptr);
    auto* h = dynamic_cast<nwHttpHandler*>(f->BuildChain());
    delete f;
    ASSERT_NE(h, nullptr);
    Transaction t;
    h->SetTransaction(&t);
    h->connectStage = c.stage;
    h->direct = c.direct;
    if (c.op == 0) h->OnError(c.code);
    if (c.op == 1) h->OnTimeout();
    if (c.op == 2) h->OnClosed();
    EXPECT_EQ(h->responseFlags, c.flags);
    EXPECT_EQ(h->state, c.state);
    registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
    EXPECT_FALSE(g_alive) << "the connection was given up and the chain went";
  }
}

// Only a connect that shows refused at its first send forgets the host's
// cached address; a kept connection (or the next request on one) whose
// send or read fails leaves it, as no connect failed. The chain's socket
// is not open, so every send and read through it fails.
TEST_F(HandlerTest, OnlyARefusedConnectForgetsTheCachedAddress) {
  struct Case {
    const char* name;
    int path;  // 0 the connect's report, 1 kept: writable, 2 kept: readable, 3 the next request
    bool forgotten;
  } cases[] = {
      {"the first send after the connect's report fails", 0, true},
      {"the first send on a kept connection fails", 1, false},
      {"a kept connection's read fails before anything went out", 2, false},
      {"the next request on the connection cannot be sent", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nw_StoreHostAddress(nw_Context().ConnectionPool(), "kept.test", 0x0100007F, 4);  // 127.0.0.1 in network order
    ASSERT_EQ(nw_GetCachedHostAddress(nw_Context().ConnectionPool(), "kept.test", nullptr), 1);
    nwProtocolFactory* f = Factory(1, "http://kept.test:9/", 0);
    ASSERT_NE(f, nullptr);
    auto* h = dynamic_cast<nwHttpHandler*>(f->BuildChain());
    delete f;
    ASSERT_NE(h, nullptr);
    h->url.Parse("http://kept.test:9/");
    Transaction t;
    t.cacheInfo = true;
    t.cacheKind = 1;
    h->SetTransaction(&t);
    h->cacheMode = 1;
    h->connectStage = c.path == 3 ? 8 : 5;  // where a taken-up kept connection stands
    if (c.path == 0) h->OnConnected();
    if (c.path == 1) h->OnWritable();
    if (c.path == 2) h->OnReadable();
    if (c.path == 3) h->OnResponseDone();
    registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
    EXPECT_FALSE(g_alive) << "the exchange failed and the chain went";
    EXPECT_EQ(nw_GetCachedHostAddress(nw_Context().ConnectionPool(), "kept.test", nullptr), c.forgotten ? 0 : 1);
  }
}

// Events: without a transaction none; 29 and 30 held back while a redirect
// is pending; other events go to the transaction unchanged.
TEST_F(HandlerTest, ReportEventFiltersAndJoins) {
  nwProtocolFactory* f = Factory(1, "http://127.0.0.1:9/", 0);
  ASSERT_NE(f, nullptr);
  auto* h = dynamic_cast<nwHttpHandler*>(f->BuildChain());
  delete f;
  ASSERT_NE(h, nullptr);
  static const char kHead[] = "HTTP/1.1 200 OK\r\n\r\n";
  static const char kKey[] = "cid:part";
  const nwSessionEvent head = nwSessionEvent::Response(kHead, 200);
  EXPECT_EQ(h->ReportEvent(head), FW_FAIL) << "no transaction";
  Transaction t;
  h->SetTransaction(&t);
  EXPECT_EQ(h->ReportEvent(head), NW_OK);
  h->responseFlags = NW_RF_REDIRECT;
  EXPECT_EQ(h->ReportEvent(nwSessionEvent::StoredPart(nwSessionEventKind::RootDone, kKey, 2)), NW_FAIL);
  EXPECT_EQ(h->ReportEvent(nwSessionEvent::StoredPart(nwSessionEventKind::PartDone, kKey, 2)), NW_FAIL);
  h->responseFlags = 0;
  EXPECT_EQ(h->ReportEvent(nwSessionEvent::StoredPart(nwSessionEventKind::RootDone, kKey, 2)), NW_OK);
  ASSERT_EQ(t.notified.size(), 2u);
  EXPECT_EQ(t.notified[0], (Event{5, reinterpret_cast<uintptr_t>(kHead), 200, 0, ""}));
  EXPECT_EQ(t.notified[1], (Event{29, reinterpret_cast<uintptr_t>(kKey), 2, 0, ""}));
  h->ReleaseConnection(1);
  registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  EXPECT_FALSE(g_alive);
}

// The caller's callbacks may run a message loop in which the chain's close
// completes (a dialog, say): the session is held for its calls into the
// transaction and goes only when the call is over, never while it still
// reads its own fields.
TEST_F(HandlerTest, AChainClosedInsideTheCallerCallbackEndsTheSessionAfterTheCall) {
  const uint16_t port = StartServer(kOk, 2);
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  enum class Call { Finish, BodyPiece };
  for (Call call : {Call::Finish, Call::BodyPiece}) {
    SCOPED_TRACE(call == Call::Finish ? "the finish" : "a body piece");
    nwHttpHandler* h = Run(url, 4);
    ASSERT_NE(h, nullptr);
    int closes = 0;
    const auto closeAll = [&] {
      ++closes;
      h->ReleaseConnection(1);
      registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
      EXPECT_TRUE(g_alive) << "held while the call runs";
    };
    const uint8_t piece[] = "piece";
    if (call == Call::Finish) {
      t_.onComplete = closeAll;
      h->Finish(1);
    } else {
      t_.onDeliver = closeAll;
      h->OnBody(piece, 5, 5, 5);
    }
    t_.onComplete = nullptr;
    t_.onDeliver = nullptr;
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(g_alive) << "gone once the call is over";
    handler_ = nullptr;
  }
}

// The same on the write path: a request on a kept connection is sent at
// once inside Start, and the events of the send (connected, bytes sent,
// request sent) reach the transaction there.
TEST_F(HandlerTest, AChainClosedInsideASendReportEndsTheSessionAfterTheCall) {
  for (uint32_t code : {NW_HEV_CONNECTED, NW_HEV_SENT, NW_HEV_REQUEST_SENT}) {
    SCOPED_TRACE(code);
    const uint16_t port = StartServer(kOk, 2);
    ASSERT_NE(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    nwHttpHandler* h = Run(url, 4);
    ASSERT_NE(h, nullptr);
    // kOk is 56 bytes on the wire.
    ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8 && h->receivedBytes >= 56; }));
    ASSERT_EQ(h->ReleaseConnection(0), 1) << "parked";
    registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
    ASSERT_FALSE(g_alive);
    ASSERT_EQ(nw_Context().connectionPool->Count(), 1);

    int closes = 0;
    t_.onNotify = [&](uint32_t seen) {
      if (seen != code || closes++) return;
      handler_->ReleaseConnection(1);
      registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
      EXPECT_TRUE(g_alive) << "held while the call runs";
    };
    Run(url, 4);
    t_.onNotify = nullptr;
    EXPECT_EQ(closes, 1) << "sent inside Start on the kept connection";
    EXPECT_FALSE(g_alive) << "gone once the call is over";
    handler_ = nullptr;
  }
}

}  // namespace
