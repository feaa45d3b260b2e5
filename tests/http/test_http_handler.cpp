// The HTTP protocol handler through the whole chain (handler, WSP session,
// stream transport) against Python servers on loopback: the request texts
// that arrive, the response head reaching the request description through
// the parser, pieces of at most 4096 bytes with event 13, a proxy that
// sees the absolute target, a refused connect, event 35 and the observers.
#include <string>
#include <vector>

#include "middleware/services/mwSettingsStore.h"
#include "network/http/nwHttpHandler.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/nwResponseParser.h"
#include "network/http/nwSession.h"
#include "tests/http/chain_fixture.h"
#include "tests/http/http_session_probe.h"
#include "tests/http/request_goldens.h"

namespace {

using hsession::Event;

// A transaction of the tests that keeps what the handler tells it,
// including the texts of event 35 while they are valid.
class Transaction final : public nwTransactionBase {
 public:
  void SetSession(nwProtocolSession*, uintptr_t) override {}
  fwResult GetContentType(char* buffer, int32_t size) override { return Copy(contentType, buffer, size); }
  int32_t GetPostData(void* buffer, int32_t* length) override {
    const int32_t n = int32_t(post.size());
    if (buffer && length && *length > n) {
      std::memcpy(buffer, post.data(), post.size());
      static_cast<char*>(buffer)[n] = 0;
    }
    return n;
  }
  fwResult GetUrlText(char* buffer, int32_t size) override { return Copy("", buffer, size); }
  fwResult DeliverData(int32_t, uint8_t*) override { return NW_OK; }
  void OnDropped() override { ++dropped; }
  int dropped = 0;
  fwResult SetSessionWord(uintptr_t, uint32_t) override { return NW_OK; }
  fwResult GetCacheInfo(uint32_t*, uint32_t*, char*, int32_t) override { return NW_FAIL; }
  fwResult ReportConnectionWord() override { return NW_OK; }
  fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) override {
    if (code == NW_HEV_CREDENTIALS) {
      const auto* r = reinterpret_cast<const nwCredentialsReport*>(p1);
      credentials.push_back({r->url ? r->url : "(none)", r->basic ? r->basic : "(none)"});
    }
    notified.push_back(Event{code, code == 22 || code == 23 || code == 35 ? 0 : p1, p2, p3, ""});
    return NW_OK;
  }
  void Complete() override { ++completes; }
  int completes = 0;
  fwResult GetBodyFileName(char*, int32_t*) override { return NW_FAIL; }
  uintptr_t GetPartChain() override { return 0; }
  fwResult GetPutData(uint8_t*, int32_t*) override { return NW_FAIL; }
  fwResult GetPutFileName(char*, int32_t*) override { return NW_FAIL; }
  fwResult GetPutContentType(char*, int32_t) override { return NW_FAIL; }
  fwResult UrlOperation(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return NW_FAIL; }

  std::string contentType;
  std::string post;
  std::vector<Event> notified;
  std::vector<std::pair<std::string, std::string>> credentials;
  std::vector<Event> Of(uint32_t code) const {
    std::vector<Event> out;
    for (const Event& e : notified)
      if (e.code == code) out.push_back(e);
    return out;
  }

 private:
  static fwResult Copy(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size < 1 || int32_t(text.size()) >= size) return NW_FAIL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return NW_OK;
  }
};

// A body receiver of the tests standing in for the framing unit: it keeps
// the bytes and, once the head is complete, has the holder's parser read
// it into the description.
struct Receiver {
  nwRequestInfoHolder* holder;
  nwRequestInfo* info;
  std::string bytes;
  bool parsed = false;
};
nwUrl* g_requestUrl = nullptr;
std::vector<Receiver*> g_receivers;

// Accepts one connection, prints each request it reads (head and the body
// its Content-Length announces) as hex, and answers it with a fixed
// response. argv: response text.
const char kCaptureServer[] = R"PY(
import socket, sys
response = sys.argv[1].encode().decode('unicode_escape').encode('latin-1')
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(1)
print('port', srv.getsockname()[1], flush=True)
c, _ = srv.accept()
data = b''
while b'\r\n\r\n' not in data:
    more = c.recv(65536)
    if not more: break
    data += more
head, _, body = data.partition(b'\r\n\r\n')
length = 0
for line in head.split(b'\r\n')[1:]:
    k, _, v = line.partition(b':')
    if k.strip().lower() == b'content-length': length = int(v)
while len(body) < length:
    more = c.recv(65536)
    if not more: break
    body += more
print('request', (head + b'\r\n\r\n' + body).hex(), flush=True)
c.sendall(response)
try:
    c.recv(10)
except Exception:
    pass
)PY";

// The handler of the tests: tells when it is gone (it destroys itself with
// its chain).
bool g_alive = false;
uint8_t g_lastFlags = 0;  // responseFlags when the handler went
class Handler final : public nwHttpHandler {
 public:
  explicit Handler(nwProtocolFactory* f) : nwHttpHandler(f) { g_alive = true; }
  ~Handler() override {
    g_alive = false;
    g_lastFlags = responseFlags;
  }
};
nwProtocolSession* MakeHandler(nwProtocolFactory* f, uint8_t) { return new Handler(f); }

class HandlerTest : public chain::ChainTest {
 protected:
  void SetUp() override {
    chain::ChainTest::SetUp();
    nw_ChainLinks().httpHandler = &MakeHandler;
    holderSaved_ = nw_HolderLinks();
    nwHolderLinks& links = nw_HolderLinks();
    links.newReceiver = [](nwRequestInfoHolder* holder, nwRequestInfo* info, int32_t) {
      g_receivers.push_back(new Receiver{holder, info, {}, false});
      return reinterpret_cast<nwBodyReceiver*>(g_receivers.back());
    };
    links.receiverData = [](nwBodyReceiver* r, const uint8_t* data, int32_t length, int32_t) {
      auto* rec = reinterpret_cast<Receiver*>(r);
      if (data && length > 0) rec->bytes.append(reinterpret_cast<const char*>(data), size_t(length));
      const size_t end = rec->bytes.find("\r\n\r\n");
      if (!rec->parsed && end != std::string::npos) {
        rec->parsed = true;
        // The status line, then the header lines.
        const size_t lineEnd = rec->bytes.find("\r\n");
        std::string status = rec->bytes.substr(0, lineEnd);
        uint8_t version = 0;
        rec->info->statusCode = uint16_t(nw_ParseStatusCode(status.data(), &version));
        rec->info->httpVersion = version;
        std::string head = rec->bytes.substr(lineEnd + 2, end + 4 - lineEnd - 2);
        if (nwResponseParser* parser = rec->holder->CreateParser()) {
          parser->ProcessHeaders(g_requestUrl, head.data(), rec->info);
          rec->holder->DestroyParser(parser);
        }
      }
      return length;
    };
    links.receiverRelease = [](nwBodyReceiver*) {};
    links.receiverFlush = [](nwBodyReceiver*) {};
    for (const golden::Setting& s : golden::kSettings) {
      ISettingsStore* store = mwSettingsStore::GetInstance();
      ASSERT_NE(store, nullptr);
      mwSettingsEntry* entry = nullptr;
      ASSERT_TRUE(fw_Succeeded(store->Find(s.section, s.key, &entry)));
      if (s.text) {
        ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_STRING, s.text, uint32_t(std::strlen(s.text)))));
      } else {
        const uint8_t v = s.flag ? 1 : 0;
        ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_BOOL, &v, 1)));
      }
    }
  }
  void TearDown() override {
    if (handler_) Close();
    nw_HolderLinks() = holderSaved_;
    for (Receiver* r : g_receivers) delete r;
    g_receivers.clear();
    g_requestUrl = nullptr;
    config_.proxySelector = 0;
    chain::ChainTest::TearDown();
  }
  uint16_t StartServer(const std::string& response) {
    server_ = std::make_unique<peer::Process>(std::vector<std::string>{"-c", kCaptureServer, response}, 60);
    return uint16_t(peer::ReadPort(*server_));
  }
  // The hex line of the request the server read, decoded.
  std::string Captured() {
    // The engine runs while the server waits for the request.
    std::string line;
    PumpUntil([&] {
      line = server_->ReadLine(5);
      return !line.empty();
    });
    if (line.rfind("request ", 0) != 0) return "(no request: " + line + ")";
    std::string out;
    for (size_t i = 8; i + 1 < line.size(); i += 2) out.push_back(char(std::stoi(line.substr(i, 2), nullptr, 16)));
    return out;
  }
  // The handler at the top of a new chain for the URL, started with the kind.
  nwHttpHandler* Run(const std::string& url, uint32_t kind) {
    nwProtocolFactory* f = Factory(1, url.c_str(), 0);
    if (!f) return nullptr;
    nwProtocolSession* top = f->BuildChain();
    delete f;
    handler_ = dynamic_cast<nwHttpHandler*>(top);
    if (!handler_) return nullptr;
    handler_->cacheMode = kind;
    g_requestUrl = &handler_->url;
    const fwResult r = handler_->Start(url.c_str(), &t_);
    EXPECT_TRUE(r == NW_OK || r == FW_OK) << std::hex << r;
    return handler_;
  }
  void Close() {
    if (g_alive) handler_->ReleaseConnection(1);
    registry_->Dispatch(1, nullptr, NW_EVENT_NONE, 0);
    handler_ = nullptr;
  }

  nwHttpHandler* handler_ = nullptr;
  Transaction t_;
  nwHolderLinks holderSaved_ = {};
};

const char kOk[] = "HTTP/1.1 200 OK\\r\\nContent-Length: 5\\r\\nX-Test: yes\\r\\n\\r\\nhello";

// The kinds' texts arrive byte for byte; the response head reaches the
// description through the parser.
TEST_F(HandlerTest, GoldenRequestsArriveAndTheResponseHeadReachesTheDescription) {
  for (const golden::Request& g : golden::kRequests) {
    if (g.kind != 1 && g.kind != 3) continue;
    SCOPED_TRACE(g.name);
    const uint16_t port = StartServer(kOk);
    ASSERT_NE(port, 0);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    nwHttpHandler* h = Run(golden::WithHost(g.url, host), uint32_t(g.kind));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Captured(), golden::WithHost(g.text, host));
    ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8 && h->receivedBytes >= 54; }));
    nwRequestInfo* info = h->holder ? h->holder->GetInfo() : nullptr;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->statusCode, 200);
    EXPECT_EQ(info->contentLength, 5);
    ASSERT_NE(info->rawHeaders, nullptr);
    EXPECT_NE(std::string(info->rawHeaders).find("X-Test: yes"), std::string::npos) << info->rawHeaders;
    EXPECT_EQ(t_.Of(NW_HEV_CONNECTED).size(), 1u);
    EXPECT_EQ(t_.Of(NW_HEV_REQUEST_SENT).size(), 1u);
    const auto sent = t_.Of(NW_HEV_SENT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].b, golden::WithHost(g.text, host).size());
    Close();
    t_.notified.clear();
  }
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
  nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/", 1);
  ASSERT_NE(h, nullptr);
  // The connection is given up as a broken one: the exchange end tries a
  // new connection while "RETRY" (2) lasts (the layers' service requests
  // are dispatched as the scheduler does), then reports error 36; the
  // chain goes with the handler.
  ASSERT_TRUE(PumpUntil([&] {
    registry_->Dispatch(1, nullptr, NW_EVENT_NONE, 0);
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
  const nwRequestWriterLinks savedWriter = nw_RequestWriterLinks();
  ASSERT_EQ(nwObserverRegistry::GetInstance()->Add(&Observer, nullptr), FW_OK);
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
    nw_RequestWriterLinks().applyCredentials = [](nwSessionConfig*, int32_t, nwUrl*, nwRequestHead*) -> char* {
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
  nwObserverRegistry::GetInstance()->Remove(&Observer, nullptr);
  nw_RequestWriterLinks() = savedWriter;
}

}  // namespace

namespace {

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
    registry_->Dispatch(1, nullptr, NW_EVENT_NONE, 0);
    EXPECT_FALSE(g_alive) << "the connection was given up and the chain went";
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
  EXPECT_EQ(h->ReportEvent(5, 1, 2, 3, nullptr), FW_FAIL) << "no transaction";
  Transaction t;
  h->SetTransaction(&t);
  EXPECT_EQ(h->ReportEvent(5, 1, 2, 3, nullptr), NW_OK);
  h->responseFlags = NW_RF_REDIRECT;
  EXPECT_EQ(h->ReportEvent(29, 1, 2, 3, nullptr), NW_FAIL);
  EXPECT_EQ(h->ReportEvent(30, 1, 2, 3, nullptr), NW_FAIL);
  h->responseFlags = 0;
  EXPECT_EQ(h->ReportEvent(29, 1, 2, 3, nullptr), NW_OK);
  ASSERT_EQ(t.notified.size(), 2u);
  EXPECT_EQ(t.notified[0], (Event{5, 1, 2, 3, ""}));
  EXPECT_EQ(t.notified[1], (Event{29, 1, 2, 3, ""}));
  h->ReleaseConnection(1);
  registry_->Dispatch(1, nullptr, NW_EVENT_NONE, 0);
  EXPECT_FALSE(g_alive);
}

}  // namespace
