// The HTTP session's start and connection through the real chain (the WSP
// session layer over the stream transport) against a Python server on
// loopback that accepts one connection: a small session of the tests
// derived from the base sends "ping" and reads "pong". Connecting, a second
// exchange on the parked connection, the questions before plain and secure
// connections, the URL check, the reconnects when no socket can be had, a
// failed and a held-back lookup, the pool key of a secure URL behind a
// proxy, a response that may not keep its connection, and a connection
// refused at a cached address.
#include <atomic>
#include <string>
#include <vector>

#include "framework/port/fwDns.h"
#include "middleware/services/mwSocket.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwHostResolver.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwRtspSession.h"
#include "network/wap/nwWspSession.h"
#include "tests/network/http/chain_fixture.h"
#include "tests/network/http/http_session_probe.h"
#include "tests/network/http/wire_session.h"

namespace {

using hsession::Event;
using hsession::TestTransaction;
using wire::g_log;
using wire::Log;
using wire::MakeWireSession;
using wire::WireSession;

constexpr uint32_t kChain = NW_LAYER_HTTP | NW_LAYER_WAP | NW_LAYER_TRANSPORT;
// The transaction's answer that the user is to be asked first.
constexpr fwResult kAskUser = 0x80080016u;

// A server that accepts one connection only (its listening socket is closed
// after it) and answers each "ping" line with "pong".
const char kOneConnectionServer[] = R"PY(
from peer_socket import listen
srv = listen()
c, _ = srv.accept()
srv.close()
print('accepted', flush=True)
f = c.makefile('rb')
for line in f:
    if line.strip() == b'ping':
        c.sendall(b'pong\n')
print('eof', flush=True)
)PY";

// A name lookup that does not answer while it is held.
std::atomic<bool> g_hold{false};
std::atomic<int> g_heldLookups{0};
uint32_t HeldLookup(const char*) {
  ++g_heldLookups;
  while (g_hold.load()) Sleep(5);
  return 0;
}

class SessionStartTest : public chain::ChainTest {
 protected:
  void SetUp() override {
    chain::ChainTest::SetUp();
    layers_.httpHandler = &MakeWireSession;
  }
  void TearDown() override {
    for (Log* log : logs_) {
      if (log->alive) ADD_FAILURE() << "a session was left";
    }
    for (Log* log : logs_) delete log;
    if (nwProxySettings* s = nw_Context().proxySettings) s->Destroy();
    chain::ChainTest::TearDown();
  }
  // The session at the top of a new chain for the URL (WSP session and
  // stream transport below it); its log in *log.
  WireSession* Session(const char* url, Log** log, bool preset = false) {
    logs_.push_back(new Log());
    *log = logs_.back();
    g_log = *log;
    nwProtocolFactory* f = Factory(1, url, preset ? kChain : 0);
    if (!f) return nullptr;
    nwProtocolSession* top = f->BuildChain();
    delete f;
    auto* session = dynamic_cast<WireSession*>(top);
    if (session) {
      EXPECT_NE(session->lower, nullptr);
      EXPECT_EQ(session->lower ? session->lower->GetType() : 0u, uint32_t(NW_LAYER_WAP));
      EXPECT_NE(session->stream, nullptr);
      EXPECT_NE(session->transport, nullptr);
    }
    return session;
  }
  // The registry's dispatch that destroys closing layers: the chain goes
  // and the session with it.
  void Dismantle() { registry_->Dispatch(true, nullptr, NW_EVENT_NONE, 0); }
  // Closes a live session's connection and lets the chain go.
  void CloseSession(WireSession* session, Log* log) {
    if (!log->alive) return;
    session->ReleaseConnection(1);
    Dismantle();
    EXPECT_FALSE(log->alive) << "the session destroyed itself with its chain";
  }
  bool StartOneConnectionServer() {
    server_ = std::make_unique<peer::Process>(std::vector<std::string>{"-c", kOneConnectionServer}, 60);
    port_ = uint16_t(peer::ReadPort(*server_));
    return port_ != 0;
  }
  std::string Url(const char* host = "127.0.0.1", const char* scheme = "http") {
    return std::string(scheme) + "://" + host + ":" + std::to_string(port_) + "/";
  }
  int PooledCount() {
    nwConnectionPool* pool = nw_Context().connectionPool;
    return pool ? pool->Count() : 0;
  }

  uint16_t port_ = 0;
  std::vector<Log*> logs_;
};

// Connects, exchanges, parks the connection; a second session on a new chain
// takes the parked connection back and exchanges on it: one connection.
TEST_F(SessionStartTest, ConnectsThenASecondExchangeRunsOnTheParkedConnection) {
  ASSERT_TRUE(StartOneConnectionServer());
  const std::string url = Url();
  Log* log1 = nullptr;
  WireSession* first = Session(url.c_str(), &log1);
  ASSERT_NE(first, nullptr);
  TestTransaction t1;
  EXPECT_EQ(first->Start(url.c_str(), &t1), NW_OK) << "pending while the connect runs";
  EXPECT_EQ(t1.Count(NW_HEV_ASK_PLAIN), 1) << "asked before a plain connection";
  EXPECT_EQ(t1.Count(NW_HEV_CONNECTING), 2) << "127.0.0.1 reports event 19 before connecting (start and connect)";
  EXPECT_EQ(log1->Count(NW_HEV_LOOKUP), 1);
  EXPECT_EQ(log1->Count(NW_HEV_CONNECT_PENDING), 1);
  EXPECT_EQ(first->connectStage, 4u);
  ASSERT_TRUE(PumpUntil([&] { return log1->received == "pong\n"; }));
  EXPECT_TRUE(log1->Has("connected"));
  EXPECT_EQ(server_->ReadLine(5000), "accepted");
  nwPoolHost* host = nw_Context().connectionPool->FindHost("127.0.0.1", 0);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->connectionCount, 1) << "counted for the host";

  // Kept: parked in the pool for 127.0.0.1 and the port.
  EXPECT_EQ(first->ReleaseConnection(0), 1);
  EXPECT_EQ(PooledCount(), 1);
  EXPECT_EQ(log1->exchangeEnds, 1) << "the layer's abort report ends the exchange";
  Dismantle();
  EXPECT_FALSE(log1->alive) << "the session went with its chain";
  EXPECT_EQ(t1.dropped, 1) << "after telling its transaction";

  Log* log2 = nullptr;
  WireSession* second = Session(url.c_str(), &log2);
  ASSERT_NE(second, nullptr);
  TestTransaction t2;
  EXPECT_EQ(second->Start(url.c_str(), &t2), FW_OK) << "connected at once: reused";
  EXPECT_EQ(second->connectStage, 5u);
  EXPECT_EQ(PooledCount(), 0) << "taken back";
  EXPECT_EQ(log2->Count(NW_HEV_LOOKUP), 0) << "nothing resolved";
  EXPECT_EQ(t2.Count(NW_HEV_CONNECTING), 0) << "nothing opened";
  ASSERT_TRUE(PumpUntil([&] { return log2->received == "pong\n"; }));
  EXPECT_EQ(server_->ReadLine(300), "") << "no second connection";
  CloseSession(second, log2);
  EXPECT_EQ(server_->ReadLine(5000), "eof") << "the close reached the server";
}

// The answers to the questions and the URL check, with no traffic before
// the check passed.
TEST_F(SessionStartTest, QuestionsAndTheUrlCheck) {
  ASSERT_TRUE(StartOneConnectionServer());
  struct Case {
    const char* name;
    std::string url;
    fwResult answer;
    fwResult result;
    uint32_t promptMode;
    int32_t state;
    int plainQuestions;
    int secureQuestions;
  } cases[] = {
      {"port 65535 passes the check (the plain question parks)", "http://127.0.0.1:65535/", kAskUser, NW_OK, 3,
       NW_HTTP_NONE, 1, 0},
      {"port 65536 is refused", "http://127.0.0.1:65536/", kAskUser, FW_FAIL, 0, NW_HTTP_INVALID_URL, 0, 0},
      {"a refused plain connection", "http://127.0.0.1:65535/", NW_FAIL, FW_FAIL, 0, NW_HTTP_NONE, 1, 0},
      {"the secure question parks", "https://127.0.0.1/", kAskUser, NW_OK, 4, NW_HTTP_NONE, 0, 1},
      {"a failed secure question", "https://127.0.0.1/", NW_FAIL, FW_FAIL, 0, NW_HTTP_SECURE_QUESTION_FAILED, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log* log = nullptr;
    WireSession* session = Session(c.url.c_str(), &log, true);
    ASSERT_NE(session, nullptr);
    TestTransaction t;
    t.questionAnswer = c.answer;
    EXPECT_EQ(session->Start(c.url.c_str(), &t), c.result);
    EXPECT_EQ(session->promptMode, c.promptMode);
    EXPECT_EQ(session->state, c.state);
    EXPECT_EQ(t.Count(NW_HEV_ASK_PLAIN), c.plainQuestions);
    EXPECT_EQ(t.Count(NW_HEV_ASK_SECURE), c.secureQuestions);
    EXPECT_EQ(log->Count(NW_HEV_LOOKUP), 0) << "nothing resolved";
    EXPECT_EQ(t.Count(NW_HEV_CONNECTING), 0) << "nothing opened";
    auto* transport = dynamic_cast<nwRtspSession*>(session->lower->GetLower());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->Socket(), nullptr) << "no socket";
    if (c.result == FW_FAIL) {
      // The connection was released: the chain goes with the next dispatch.
      EXPECT_TRUE(session->lower->GetLower()->IsClosing());
      Dismantle();
      EXPECT_FALSE(log->alive);
    } else {
      CloseSession(session, log);
    }
  }
  EXPECT_EQ(server_->ReadLine(300), "") << "the server saw no connection";
}

// With the socket limit reached and no layer active the session waits
// 3000 ms and tries again, twice; then it reports error 18.
TEST_F(SessionStartTest, NoSocketGivesTwoDelayedRetriesThenError18) {
  engine::ManualTicks ticks;
  ASSERT_TRUE(StartOneConnectionServer());
  // Sockets still closing fill the limit.
  const int32_t limit = nw_GetMaxOpenSockets(nw_Context().Settings());
  ASSERT_GT(limit, 1);
  for (int32_t i = 0; i < limit; ++i) {
    ISocket* socket = E().Create<ISocket>(CLSID_SOCKET);
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(sockets_->AddClosing(socket), 1);
  }
  ASSERT_FALSE(sockets_->HasRoom());
  const std::string url = Url();
  Log* log = nullptr;
  WireSession* session = Session(url.c_str(), &log, true);
  ASSERT_NE(session, nullptr);
  TestTransaction t;
  EXPECT_EQ(session->Start(url.c_str(), &t), NW_FAIL) << "no socket now";
  EXPECT_NE(session->reconnectTimer, nullptr);
  // Event 19 from the start and from the connect attempt.
  EXPECT_EQ(t.Count(NW_HEV_CONNECTING), 2);
  Tick(2900);
  EXPECT_EQ(t.Count(NW_HEV_CONNECTING), 2) << "not before 3000 ms";
  Tick(200);
  EXPECT_EQ(t.Count(NW_HEV_CONNECTING), 3) << "first retry";
  EXPECT_EQ(session->reconnectsLeft, 1);
  Tick(3000);
  EXPECT_EQ(t.Count(NW_HEV_CONNECTING), 4) << "second retry";
  EXPECT_EQ(session->reconnectsLeft, 0);
  EXPECT_EQ(log->Count(NW_HEV_ERROR), 0);
  Tick(3000);
  EXPECT_EQ(t.Count(NW_HEV_CONNECTING), 4) << "no third retry";
  ASSERT_EQ(log->Count(NW_HEV_ERROR), 1);
  EXPECT_EQ(log->events.back(), (Event{NW_HEV_ERROR, 0, NW_HTTP_RECONNECTS_USED_UP, 0, ""}));
  EXPECT_EQ(t.completes, 1) << "the exchange was finished";
  Dismantle();
  EXPECT_FALSE(log->alive);
  EXPECT_EQ(server_->ReadLine(300), "") << "never connected";
}

// A name that cannot be found ends with state 2; so does a lookup that does
// not answer within 90 s of driven time. The failed lookup answers at once
// (the machine's resolver may take many seconds to give up on a name).
uint32_t FailedLookup(const char*) { return 0; }

TEST_F(SessionStartTest, FailedAndHeldBackLookupsGiveState2) {
  {
    fw_SetLookupFunction(FailedLookup);
    Log* log = nullptr;
    const char* url = "http://nowhere.invalid/";
    WireSession* session = Session(url, &log, true);
    ASSERT_NE(session, nullptr);
    TestTransaction t;
    const fwResult r = session->Start(url, &t);
    EXPECT_TRUE(r == NW_OK || r == NW_FAIL) << std::hex << r;
    ASSERT_TRUE(PumpUntil([&] { return !log->alive || session->state == NW_HTTP_LOOKUP_FAILED; }));
    if (log->alive) {
      EXPECT_EQ(session->state, NW_HTTP_LOOKUP_FAILED);
      Dismantle();
    }
    EXPECT_EQ(log->Count(NW_HEV_LOOKUP), 1);
    ASSERT_EQ(log->Count(NW_HEV_ERROR), 1);
    EXPECT_EQ(log->events.back(), (Event{NW_HEV_ERROR, 0, NW_HTTP_LOOKUP_FAILED, 0, ""}));
    EXPECT_FALSE(log->alive);
    fw_SetLookupFunction(nullptr);
  }
  {
    engine::ManualTicks ticks;
    g_hold = true;
    g_heldLookups = 0;
    // A failed assertion below must not leave the lookup thread held: the
    // engine's stop waits for it.
    struct Unhold {
      ~Unhold() {
        g_hold = false;
        fw_SetLookupFunction(nullptr);
      }
    } unhold;
    fw_SetLookupFunction(HeldLookup);
    Log* log = nullptr;
    const char* url = "http://held.test/";
    WireSession* session = Session(url, &log, true);
    ASSERT_NE(session, nullptr);
    TestTransaction t;
    EXPECT_EQ(session->Start(url, &t), NW_OK) << "pending lookup";
    EXPECT_EQ(session->connectStage, 3u);
    ASSERT_NE(session->lookupTimer, nullptr);
    Tick(60000);
    Tick(29900);
    EXPECT_EQ(session->state, NW_HTTP_NONE) << "still waiting before 90 s";
    Tick(200);
    // The session may be gone already: its aborted layer ends at the
    // registry's own kick.
    if (log->alive) {
      EXPECT_EQ(session->state, NW_HTTP_LOOKUP_FAILED);
    }
    ASSERT_EQ(log->Count(NW_HEV_ERROR), 1);
    for (const Event& e : log->events) {
      if (e.code == NW_HEV_ERROR) {
        EXPECT_EQ(e, (Event{NW_HEV_ERROR, 0, NW_HTTP_LOOKUP_FAILED, 0, ""}));
      }
    }
    EXPECT_EQ(t.completes, 1);
    if (log->alive) Dismantle();
    EXPECT_FALSE(log->alive);
    // The lookup ends; nothing waits for its answer any more.
    g_hold = false;
    // Host messages run the drain of finished lookups.
    EXPECT_TRUE(PumpUntil([&] {
      Tick(0);
      return fw_PendingLookupCount() == 0 && fw_FinishedLookupCount() == 0;
    }));
    EXPECT_EQ(g_heldLookups.load(), 1);
    fw_SetLookupFunction(nullptr);
  }
}

// A secure URL reached through a kind-1 proxy is given back and looked up
// under the same key: the origin host with the URL's port, 443 without one.
TEST_F(SessionStartTest, ASecureUrlBehindAProxyIsParkedAndFoundUnderOneKey) {
  ASSERT_TRUE(StartOneConnectionServer());
  nwProxySettings* proxies = nw_Context().ProxySettings();
  ASSERT_EQ(proxies->Entry(1, 0)->SetHost("proxy.test", 8080), NW_OK);
  proxies->SetSelection(1, 1);
  ASSERT_EQ(proxies->IsProxyEnabled(), 1);

  // A first exchange over a plain URL connects.
  const std::string url = Url();
  Log* log = nullptr;
  WireSession* session = Session(url.c_str(), &log);
  ASSERT_NE(session, nullptr);
  TestTransaction t;
  EXPECT_EQ(session->Start(url.c_str(), &t), NW_OK);
  ASSERT_TRUE(PumpUntil([&] { return log->received == "pong\n"; }));

  struct Case {
    const char* url;
    uint16_t key;
  } cases[] = {{"https://origin.test/", 443}, {"https://origin.test:8443/", 8443}};
  TestTransaction next[std::size(cases)];
  size_t k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The exchange's URL becomes the secure one; the connection is given
    // back under its key.
    session->url.Parse(c.url);
    EXPECT_EQ(session->ReleaseConnection(0), 1);
    Dismantle();
    EXPECT_FALSE(log->alive);
    nwPoolHost* host = nw_Context().connectionPool->FindHost("origin.test", 0);
    ASSERT_NE(host, nullptr) << "parked under the origin host";
    ASSERT_EQ(PooledCount(), 1);
    ASSERT_NE(host->ports.PeekFirst(), nullptr);
    EXPECT_EQ(host->ports.PeekFirst()->port, c.key);

    // A session for the secure URL finds it again.
    session = Session(c.url, &log, true);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Start(c.url, &next[k++]), FW_OK) << "reused";
    EXPECT_EQ(PooledCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return log->received == "pong\n"; }));
  }
  EXPECT_EQ(server_->ReadLine(5000), "accepted");
  EXPECT_EQ(server_->ReadLine(300), "") << "one connection carried all three";
  CloseSession(session, log);
}

// A response whose description lost its keep-alive bits closes the
// connection on a release that would keep it.
TEST_F(SessionStartTest, AResponseWithoutKeepAliveBitsClosesTheConnection) {
  struct Case {
    uint32_t persist;
    int pooled;
  } cases[] = {{NW_INFO_PERSIST_KEEP_ALIVE, 1}, {NW_INFO_PERSIST_CLOSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.persist);
    ASSERT_TRUE(StartOneConnectionServer());
    const std::string url = Url();
    Log* log = nullptr;
    WireSession* session = Session(url.c_str(), &log);
    ASSERT_NE(session, nullptr);
    session->BeginRequest();
    ASSERT_NE(session->holder, nullptr);
    TestTransaction t;
    EXPECT_EQ(session->Start(url.c_str(), &t), NW_OK);
    ASSERT_TRUE(PumpUntil([&] { return log->received == "pong\n"; }));
    nwRequestInfo* info = session->holder->GetInfo();
    info->flags = (info->flags & ~uint32_t(NW_INFO_PERSIST_MASK)) | c.persist;
    EXPECT_EQ(session->ReleaseConnection(0), 1);
    Dismantle();
    EXPECT_FALSE(log->alive);
    EXPECT_EQ(PooledCount(), c.pooled);
    if (c.pooled == 0) {
      EXPECT_EQ(server_->ReadLine(5000), "accepted");
      EXPECT_EQ(server_->ReadLine(5000), "eof") << "closed";
    }
    if (nwConnectionPool* pool = nw_Context().connectionPool) pool->CloseAll();
  }
}

// A connect refused at a cached address makes the address forgotten, so
// that the next request looks the name up again.
TEST_F(SessionStartTest, AConnectRefusedAtACachedAddressForgetsIt) {
  // A port nobody listens on: the server's, after it ended.
  {
    ASSERT_TRUE(StartOneConnectionServer());
    server_.reset();
  }
  nw_StoreHostAddress(nw_Context().ConnectionPool(), "stale.test", htonl(INADDR_LOOPBACK), 4);
  nwHostAddress cached = {0, 0};
  ASSERT_EQ(nw_GetCachedHostAddress(nw_Context().ConnectionPool(), "stale.test", &cached), 1);
  const std::string url = Url("stale.test");
  Log* log = nullptr;
  WireSession* session = Session(url.c_str(), &log, true);
  ASSERT_NE(session, nullptr);
  TestTransaction t;
  const fwResult r = session->Start(url.c_str(), &t);
  ASSERT_TRUE(r == NW_OK) << std::hex << r;
  EXPECT_EQ(log->Count(NW_HEV_LOOKUP), 1);
  nwConnectionPool* pool = nw_Context().ConnectionPool();
  ASSERT_TRUE(PumpUntil([&] { return nw_GetCachedHostAddress(pool, "stale.test", nullptr) == 0; }))
      << "the refused connect forgot the address";
  EXPECT_TRUE(log->Has("refused"));
  CloseSession(session, log);
}

}  // namespace

namespace {

// Without a data connection that may be opened (the no-connect byte, the
// data connection down) a request to 127.0.0.1 still connects, while one
// to a name gives state 32 before anything is looked up.
TEST_F(SessionStartTest, TheLoopbackAddressSkipsTheDataConnection) {
  ASSERT_TRUE(StartOneConnectionServer());
  ASSERT_EQ(fw_CloseDataConnection(), FW_PORT_OK);
  uint32_t dc = 0;
  ASSERT_TRUE(fw_Succeeded(fw_GetDataConnectionState(&dc)));
  ASSERT_NE(dc, 1u) << "down";
  config_.immediateStart = 1;
  {
    const std::string url = Url("localhost");
    Log* log = nullptr;
    WireSession* session = Session(url.c_str(), &log, true);
    ASSERT_NE(session, nullptr);
    TestTransaction t;
    EXPECT_EQ(session->Start(url.c_str(), &t), FW_FAIL);
    EXPECT_EQ(session->state, NW_HTTP_NO_DATA_CONNECTION);
    EXPECT_EQ(log->Count(NW_HEV_LOOKUP), 0) << "nothing looked up";
    Dismantle();
    EXPECT_FALSE(log->alive);
  }
  {
    const std::string url = Url();
    Log* log = nullptr;
    WireSession* session = Session(url.c_str(), &log, true);
    ASSERT_NE(session, nullptr);
    TestTransaction t;
    EXPECT_TRUE(fw_Succeeded(session->Start(url.c_str(), &t)));
    EXPECT_GE(t.Count(NW_HEV_CONNECTING), 1);
    ASSERT_TRUE(PumpUntil([&] { return log->received == "pong\n"; }));
    EXPECT_EQ(session->state, NW_HTTP_NONE);
    CloseSession(session, log);
  }
  ASSERT_TRUE(fw_Succeeded(fw_GetDataConnectionState(&dc)));
  EXPECT_NE(dc, 1u) << "still down: the loopback request did not open it";
  fw_OpenDataConnection();
}

// A proxy whose name cannot be looked up gives way to the second proxy:
// at once when the lookup fails at once (the request then goes to the
// second proxy), and when a pending lookup fails (the session is set to
// start again).
TEST_F(SessionStartTest, AProxyNameThatCannotBeFoundSwitchesToTheSecondProxy) {
  if (!peer::Isolated()) GTEST_SKIP() << "lookups of .invalid names could leave the machine";
  ASSERT_TRUE(StartOneConnectionServer());
  ASSERT_EQ(fw_OpenDataConnection(), FW_PORT_OK);
  nwProxySettings* proxies = nw_Context().ProxySettings();
  struct Case {
    const char* name;
    uint8_t noConnect;  // 1: the lookup answers at once
    const char* proxy;  // a name of its own (a failed name is refused for a while)
  } cases[] = {{"a lookup that fails at once", 1, "first.invalid"}, {"a pending lookup that fails", 0, "later.invalid"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(proxies->Entry(1, 0)->SetHost(c.proxy, 8080), NW_OK);
    ASSERT_EQ(proxies->Entry(1, 1)->SetHost("127.0.0.1", port_), NW_OK);
    proxies->SetSelection(1, 1);
    UseProxy(c.proxy, 8080, 0, 1);
    ASSERT_TRUE(config_.secondProxy.SetHost("127.0.0.1", port_));
    config_.immediateStart = c.noConnect;
    const char* url = "http://origin.test/";
    Log* log = nullptr;
    WireSession* session = Session(url, &log, true);
    ASSERT_NE(session, nullptr);
    TestTransaction t;
    const fwResult r = session->Start(url, &t);
    if (c.noConnect) {
      EXPECT_EQ(r, NW_OK);
      EXPECT_EQ(proxies->Selection(1), 3);
      EXPECT_EQ(config_.proxySelector, 3);
      ASSERT_TRUE(PumpUntil([&] { return log->received == "pong\n"; })) << "through the second proxy";
      CloseSession(session, log);
    } else {
      EXPECT_EQ(r, NW_OK) << "pending lookup";
      ASSERT_TRUE(PumpUntil([&] { return proxies->Selection(1) == 3; }));
      EXPECT_EQ(config_.proxySelector, 3);
      EXPECT_EQ(session->state, NW_HTTP_NONE);
      EXPECT_EQ(session->connectStage, 2u);
      EXPECT_EQ(session->retriesLeft, session->retries);
      EXPECT_EQ(log->Count(NW_HEV_ERROR), 0);
      // The transport asked for service: the registry hands it to the
      // session, which starts again through the second proxy.
      EXPECT_TRUE(PumpUntil([&] { return log->Has("service"); }));
      CloseSession(session, log);
    }
  }
}

}  // namespace
