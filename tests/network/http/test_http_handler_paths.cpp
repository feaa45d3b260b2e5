// The handler's paths that the whole chain does not show on demand: a layer
// below that takes only part of each piece, reads of zero bytes with and
// without a cache entry, the next request on the connection (a CONNECT
// tunnel through a Python proxy on loopback for an https URL; kind 13
// committing the cache entry), and event 26 for a push URL with an
// application id.
#include <string>
#include <vector>

#include "framework/fwText.h"
#include "network/http/wire/nwRequestInfo.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/handler_fixture.h"

namespace {

using namespace handlertest;

// A layer below the handler without a socket: each send takes at most
// `take` bytes and keeps them; receives answer from a script; marks are
// recorded. It closes nothing (the test owns it).
class ScriptedLayer final : public nwProtocolLayer {
 public:
  ScriptedLayer() : nwProtocolLayer(nw_Context().LayerServices()) {}
  struct Read {
    fwResult result;
    std::string bytes;
  };
  int32_t take = 4096;
  std::string taken;                 // every byte taken, in order
  std::vector<std::string> offered;  // what each send was offered
  std::vector<std::string> calls;    // "mark 2e", "unmark 8", "send", "receive"
  std::vector<Read> reads;           // answered in order; then pending
  int aborts = 0;

  void Clear() {
    taken.clear();
    offered.clear();
    calls.clear();
    reads.clear();
  }

  fwResult OpenAddress(const fwSocketAddress&, uint32_t) override { return FW_OK; }
  fwResult Send(const void* data, int32_t length, int32_t* sent) override {
    calls.push_back("send");
    offered.emplace_back(static_cast<const char*>(data), size_t(length));
    const int32_t n = length < take ? length : take;
    taken.append(static_cast<const char*>(data), size_t(n));
    *sent = n;
    return FW_OK;
  }
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_E_NOT_IMPLEMENTED; }
  fwResult Receive(void* buffer, int32_t capacity, int32_t* received) override {
    calls.push_back("receive");
    *received = 0;
    if (reads.empty()) return NW_E_SEND_PENDING;
    Read r = reads.front();
    reads.erase(reads.begin());
    const int32_t n = int32_t(r.bytes.size()) < capacity ? int32_t(r.bytes.size()) : capacity;
    std::memcpy(buffer, r.bytes.data(), size_t(n));
    *received = n;
    return r.result;
  }
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_E_NOT_IMPLEMENTED; }
  fwResult OpenSocket() override { return FW_FAIL; }
  fwResult Abort() override {
    ++aborts;
    return FW_OK;
  }
  void Mark(uint32_t flags) override { calls.push_back(Hex("mark ", flags)); }
  void Unmark(uint32_t flags) override { calls.push_back(Hex("unmark ", flags)); }

 private:
  static std::string Hex(const char* word, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%x", word, value);
    return text;
  }
};

class HandlerPathTest : public HandlerTest {
 protected:
  void TearDown() override {
    delete own_;
    own_ = nullptr;
    HandlerTest::TearDown();
  }
  // A handler over the scripted layer for the URL and kind, with the
  // fixture's transaction.
  nwHttpHandler* Over(const char* url, uint32_t kind) {
    own_ = new Handler(nullptr);
    own_->AttachLower(&layer_);
    own_->url.Parse(url);
    own_->cacheMode = kind;
    own_->SetTransaction(&t_);
    g_requestUrl = &own_->url;
    return own_;
  }

  ScriptedLayer layer_;
  nwHttpHandler* own_ = nullptr;
};

// A 10000-byte form body behind the head goes to a layer that takes whole
// pieces, or only 1000 bytes of each: every send is offered the request
// from the first byte not taken, as much as remains up to 4096 bytes (the
// head's chunk and the body's together); every partial send asks for
// write interest again, the last one drops it, and event 13 counts what
// went.
TEST_F(HandlerPathTest, PiecesOfAtMost4096BytesContinueAtTheFirstByteNotTaken) {
  for (int32_t take : {4096, 1000}) {
    SCOPED_TRACE(take);
    t_ = Transaction();
    t_.post.assign(10000, 'x');
    for (size_t i = 0; i < t_.post.size(); ++i) t_.post[i] = char('a' + (i * 7) % 26);
    layer_.Clear();
    layer_.take = take;
    nwHttpHandler* h = Over("http://a.test/form", 7);
    EXPECT_EQ(h->OnConnected(), NW_E_SEND_PENDING);
    EXPECT_EQ(h->connectStage, 6u);
    for (int i = 0; i < 40 && h->connectStage == 6; ++i) {
      const size_t before = layer_.taken.size();
      const fwResult r = h->OnWritable();
      if (h->connectStage == 6) {
        EXPECT_EQ(r, NW_E_SEND_PENDING);
      }
      EXPECT_GT(layer_.taken.size(), before);
    }
    ASSERT_EQ(h->connectStage, 7u) << "the request was sent";
    // What the layer took is the whole request: the head, then the body.
    const std::string& request = layer_.taken;
    ASSERT_GT(request.size(), t_.post.size());
    EXPECT_EQ(request.substr(request.size() - t_.post.size()), t_.post);
    EXPECT_NE(request.find("Content-Length: 10000\r\n\r\n"), std::string::npos);
    // Each offer starts where the taken bytes end and holds what remains,
    // up to 4096 bytes.
    size_t at = 0;
    const size_t per = size_t(take);
    ASSERT_EQ(layer_.offered.size(), (request.size() + per - 1) / per);
    for (const std::string& offer : layer_.offered) {
      EXPECT_EQ(offer.size(), std::min<size_t>(4096, request.size() - at)) << "offer at byte " << at;
      EXPECT_EQ(offer, request.substr(at, offer.size())) << "offer at byte " << at;
      at += std::min(offer.size(), per);
    }
    // Event 13 after each send: bytes so far and the total.
    const auto sent = t_.Of(NW_HEV_SENT);
    ASSERT_EQ(sent.size(), layer_.offered.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].b, std::min<size_t>((i + 1) * per, request.size()));
      EXPECT_EQ(sent[i].c, request.size());
    }
    // Write interest after every partial send, dropped after the last;
    // then the response is read (nothing yet: read interest).
    std::vector<std::string> afterSends;
    for (size_t i = 0; i + 1 < layer_.calls.size(); ++i)
      if (layer_.calls[i] == "send") afterSends.push_back(layer_.calls[i + 1]);
    ASSERT_EQ(afterSends.size(), sent.size());
    for (size_t i = 0; i + 1 < afterSends.size(); ++i) EXPECT_EQ(afterSends[i], "mark 2e") << i;
    EXPECT_EQ(afterSends.back(), "unmark 8");
    EXPECT_EQ(layer_.calls.back(), "mark 26");
    EXPECT_EQ(t_.Of(NW_HEV_REQUEST_SENT).size(), 1u);
    delete own_;
    own_ = nullptr;
  }
}

// A read of zero bytes: the end of the body when the session has a cache
// entry and the response may not be kept; otherwise no data where data was
// expected (0x80460409).
TEST_F(HandlerPathTest, AZeroByteReadEndsTheBodyOnlyWithACacheEntry) {
  struct Case {
    const char* name;
    bool entry;
    uint32_t persistence;
    const char* before;  // bytes read first, or ""
    fwResult result;
    int ends;  // end-of-data calls reaching the body receiver
  } cases[] = {
      {"no cache entry", false, 0, "", NW_E_NO_DATA, 0},
      {"cache entry", true, 0, "", FW_OK, 1},
      {"cache entry, kept-alive response", true, 1, "", NW_E_NO_DATA, 0},
      {"cache entry, no response yet", true, NW_INFO_PERSIST_UNKNOWN, "", NW_E_NO_DATA, 0},
      {"response, then the end", true, 0, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", FW_OK, 1},
      {"response without entry, then nothing", false, 0, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc",
       NW_E_NO_DATA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_ = Transaction();
    layer_.reads.clear();
    layer_.calls.clear();
    nwHttpHandler* h = Over("http://a.test/x", 1);
    nwtest::FakeCacheEntry entry;
    entry.keepAlive = true;
    if (c.entry) h->cacheEntry = &entry;
    nwRequestInfo* info = h->holder->GetInfo();
    info->flags = (info->flags & ~0x0Fu) | c.persistence;
    if (*c.before) layer_.reads.push_back({FW_OK, c.before});
    layer_.reads.push_back({FW_OK, ""});
    EXPECT_EQ(h->Receive(), c.result);
    const Receiver* r = g_receivers.empty() ? nullptr : g_receivers.back();
    EXPECT_EQ(r ? r->ends : 0, c.ends);
    if (*c.before) {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->bytes, c.before);
      EXPECT_EQ(h->connectStage, 8u);
      EXPECT_EQ(h->receivedBytes, std::strlen(c.before));
      EXPECT_EQ(layer_.calls[1], "mark 26") << "read interest after the bytes";
    }
    h->cacheEntry = nullptr;
    delete own_;
    own_ = nullptr;
    for (Receiver* rr : g_receivers) delete rr;
    g_receivers.clear();
  }
}

// Event 26: data for a push URL whose description carries an application
// id tells the transaction the id; other URLs, or no id, tell nothing.
TEST_F(HandlerPathTest, PushDataWithAnApplicationIdRaisesEvent26) {
  struct Case {
    const char* url;
    const char* id;
    bool event;
  } cases[] = {
      {"push://127.0.0.1/inbox", "x-wap-application:push.sia", true},
      {"push://127.0.0.1/inbox", nullptr, false},
      {"http://127.0.0.1/inbox", "x-wap-application:push.sia", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.id ? " with id" : ""));
    t_ = Transaction();
    layer_.calls.clear();
    nwHttpHandler* h = Over(c.url, 1);
    ASSERT_EQ(h->url.Record()->scheme, std::strncmp(c.url, "push", 4) == 0 ? NW_SCHEME_PUSH : NW_SCHEME_HTTP);
    nwRequestInfo* info = h->holder->GetInfo();
    if (c.id) info->applicationId = fw_StrCopy(c.id);
    static const char kBytes[] = "pushed bytes";
    EXPECT_EQ(h->OnData(reinterpret_cast<const uint8_t*>(kBytes), 12), FW_OK);
    EXPECT_EQ(h->connectStage, 8u);
    EXPECT_EQ(h->receivedBytes, 12u);
    ASSERT_FALSE(g_receivers.empty());
    EXPECT_EQ(g_receivers.back()->bytes, kBytes);
    EXPECT_EQ(layer_.calls.back(), "mark 26");
    const auto events = t_.Of(NW_HEV_APPLICATION_ID);
    ASSERT_EQ(events.size(), c.event ? 1u : 0u);
    if (c.event) {
      EXPECT_EQ(events[0].text, c.id);
    }
    delete own_;
    own_ = nullptr;
  }
}

// A response of no stated length that the server ends by closing: its
// stored length goes out as a progress count, read through the event's
// first word like every other progress count.
TEST_F(HandlerPathTest, AResponseEndedByTheCloseShowsItsStoredLength) {
  nwHttpHandler* h = Over("http://a.test/x", 1);
  nwtest::FakeCacheEntry entry;
  entry.keepAlive = true;
  entry.body = "seven b";
  h->cacheEntry = &entry;
  nwRequestInfo* info = h->holder->GetInfo();
  info->contentLength = -1;
  EXPECT_EQ(h->OnClosed(), NW_OK);
  const auto progress = t_.Of(NW_HEV_PROGRESS);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].b, 7u);
  EXPECT_EQ(progress[0].c, 0u);
  EXPECT_EQ(t_.shown, std::vector<int32_t>{7});
  h->cacheEntry = nullptr;
  delete own_;
  own_ = nullptr;
  for (Receiver* r : g_receivers) delete r;
  g_receivers.clear();
}

// Kind 13 as the next request: the cache entry's content length becomes
// its body length and it is committed (0, 0); a commit that answers 0
// leaves the entry to the handler, which destroys it. Nothing is sent.
struct CommitSeen {
  int commits = 0;
  int32_t contentLength = -1;
  uint32_t group = 99;
  int32_t decode = 99;
  bool destroyed = false;
};
class RecordingEntry final : public nwtest::FakeCacheEntry {
 public:
  explicit RecordingEntry(CommitSeen* s) : seen(s) { destroyed = &s->destroyed; }
  int32_t Commit(uint32_t id, int32_t decodeFlag) override {
    ++seen->commits;
    seen->contentLength = contentLength;
    seen->group = id;
    seen->decode = decodeFlag;
    return FakeCacheEntry::Commit(id, decodeFlag);
  }
  CommitSeen* seen;
};

TEST_F(HandlerPathTest, Kind13CommitsTheCacheEntryWithItsBodyLength) {
  for (int32_t answer : {1, 0}) {
    SCOPED_TRACE(answer);
    t_ = Transaction();
    t_.cacheInfo = true;
    t_.cacheKind = 13;
    t_.cacheGroupId = 7;
    t_.headers = "X-Next: 1";
    layer_.calls.clear();
    layer_.offered.clear();
    nwHttpHandler* h = Over("http://a.test/x", 1);
    h->connectStage = 8;
    CommitSeen seen;
    auto* entry = new RecordingEntry(&seen);
    entry->body = "abcdef";
    entry->contentLength = 0;
    entry->commitAnswer = answer;
    h->cacheEntry = entry;
    EXPECT_EQ(h->OnResponseDone(), NW_OK);
    EXPECT_EQ(seen.commits, 1);
    EXPECT_EQ(seen.contentLength, 6) << "the body length";
    EXPECT_EQ(seen.group, 0u);
    EXPECT_EQ(seen.decode, 0);
    EXPECT_TRUE(seen.destroyed) << "the entry is gone either way";
    EXPECT_EQ(h->cacheEntry, nullptr);
    ASSERT_NE(h->cacheGroup, nullptr);
    EXPECT_STREQ(h->cacheGroup, "X-Next: 1") << "the transaction's header text is taken";
    EXPECT_EQ(h->groupId, 7u);
    EXPECT_EQ(h->connectStage, 8u) << "no new request";
    EXPECT_TRUE(layer_.offered.empty());
    EXPECT_TRUE(t_.notified.empty());
    delete own_;
    own_ = nullptr;
  }
}

// The next request for an https URL through the session's proxy is a
// tunnel: on the connection to the proxy the handler sends CONNECT with the
// origin's host and port 443 (the secure transport then runs over the
// tunnel; it is not part of this chain).
TEST_F(HandlerTest, AnHttpsRequestThroughTheProxyOpensATunnel) {
  const uint16_t port = StartServer(kOk, 2);
  ASSERT_NE(port, 0);
  UseProxy("127.0.0.1", port, 0);
  // A first request through the proxy.
  nwHttpHandler* h = Run("http://origin.test/page", 1);
  ASSERT_NE(h, nullptr);
  const std::string first = Captured();
  EXPECT_EQ(first.rfind("GET http://origin.test/page HTTP/1.1\r\n", 0), 0u) << first;
  ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8 && h->receivedBytes >= 54; }));
  // Its response is done; the transaction's next request is for a secure
  // URL.
  h->url.Parse("https://secure.test/any");
  t_.cacheInfo = true;
  t_.cacheKind = 12;
  t_.notified.clear();
  const uint32_t received = h->receivedBytes;
  const fwResult r = h->OnResponseDone();
  EXPECT_TRUE(fw_Succeeded(r) || fw_ErrorPart(r) == 0x60400u) << std::hex << r;
  EXPECT_EQ(h->cacheMode, 12u);
  EXPECT_EQ(config_.redirectKind, 12) << "the configuration's cache-mode word";
  std::string expected;
  for (const golden::Request& g : golden::kRequests)
    if (std::string(g.name) == "kind12_connect") expected = g.text;
  ASSERT_FALSE(expected.empty());
  expected.replace(expected.find("Connection: Keep-Alive"), 0, "Proxy-");
  EXPECT_EQ(Captured(), expected) << "CONNECT reaches the proxy";
  ASSERT_TRUE(PumpUntil([&] { return h->receivedBytes >= received + 54; }));
  EXPECT_EQ(t_.Of(NW_HEV_SENT).size(), 1u);
  nwRequestInfo* info = h->holder ? h->holder->GetInfo() : nullptr;
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->statusCode, 200) << "the proxy's answer reached the new description";
}

// A tunnel that cannot be opened (no connection below to open it on) ends
// the exchange for a retry on a new connection.
TEST_F(HandlerTest, ATunnelThatCannotOpenIsRetriedOnANewConnection) {
  UseProxy("127.0.0.1", 9, 0);
  nwHttpHandler* h = Build("http://secure.test/");
  ASSERT_NE(h, nullptr);
  h->url.Parse("https://secure.test/any");
  h->SetTransaction(&t_);
  t_.cacheInfo = true;
  t_.cacheKind = 12;
  EXPECT_TRUE(fw_Failed(h->OnResponseDone()));
  registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  EXPECT_FALSE(g_alive) << "the connection was given up";
  EXPECT_EQ(g_lastFlags, 0x48);
  handler_ = nullptr;
}

// The next request of the transaction on the same connection takes the
// kind and header text the transaction gives and goes out at once.
TEST_F(HandlerTest, TheNextRequestTakesTheTransactionsKindAndHeaderText) {
  const uint16_t port = StartServer(kOk, 2);
  ASSERT_NE(port, 0);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  nwHttpHandler* h = Run("http://" + host + "/path?q=1", 1);
  ASSERT_NE(h, nullptr);
  Captured();
  ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8 && h->receivedBytes >= 54; }));
  t_.cacheInfo = true;
  t_.cacheKind = 11;
  t_.cacheGroupId = 5;
  t_.headers = "X-Second: 1";
  t_.notified.clear();
  h->OnResponseDone();
  EXPECT_EQ(h->cacheMode, 11u);
  EXPECT_EQ(h->groupId, 5u);
  EXPECT_EQ(config_.redirectKind, 11) << "the configuration's cache-mode word";
  std::string expected;
  for (const golden::Request& g : golden::kRequests)
    if (std::string(g.name) == "kind11_head") expected = golden::WithHost(g.text, host);
  ASSERT_FALSE(expected.empty());
  // The golden HEAD is for /path; this connection's URL carries a query.
  expected.replace(expected.find("/path"), 5, "/path?q=1");
  expected.insert(expected.find("\r\n\r\n") + 2, "X-Second: 1\r\n");
  EXPECT_EQ(Captured(), expected);
  ASSERT_TRUE(PumpUntil([&] { return h->receivedBytes >= 108; }));
  EXPECT_EQ(t_.Of(NW_HEV_REQUEST_SENT).size(), 1u);
}

// Without a kind from the transaction there is no next request: the
// connection is given up.
TEST_F(HandlerTest, NoNextKindGivesTheConnectionUp) {
  nwHttpHandler* h = Build("http://127.0.0.1:9/");
  ASSERT_NE(h, nullptr);
  h->url.Parse("http://127.0.0.1:9/");
  h->SetTransaction(&t_);
  t_.cacheInfo = true;
  t_.cacheKind = 0;
  EXPECT_EQ(h->OnResponseDone(), NW_OK);
  registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0);
  EXPECT_FALSE(g_alive) << "the connection was released and the chain went";
  handler_ = nullptr;
}

}  // namespace
