// HTTP pipelining on a started library with DEFAULT_PIPELINE switched on:
// nginx with an access log of its connections (also while idle kept
// connections fill the open-socket limit), and a Python server that
// records how requests arrive on one connection (several requests in one
// piece), answers in HTTP/1.0, resets a connection once or always, or
// answers bytes that are no response. Also the keep-alive check and the
// acceptance limit of one pipeline.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/engine/nwICache.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwPipeline.h"
#include "tests/common/support/debug_lines.h"
#include "tests/network/http/e2e_fixture.h"
#include "tests/network/http/typed_layer.h"

namespace {

using e2e::Fetch;

class PipelineE2E : public e2e::EndToEndTest {
 protected:
  void SetUp() override {
    e2e::EndToEndTest::SetUp();
    SetBool("DEFAULT_PIPELINE", true);
    nwPipelineSettings* s = nw_Context().PipelineSettings();
    ASSERT_NE(s, nullptr);
    oldDefault_ = s->PipelineDefault();
    s->SetPipelineDefault(1);
    debug_ = std::make_unique<testdebug::DebugLines>();
  }
  void TearDown() override {
    debug_.reset();
    if (nwPipelineSettings* s = nw_Context().pipelineSettings) {
      s->CloseAllPipelines();
      s->SetPipelineDefault(oldDefault_);
    }
    E().host().PumpFor(100);
    e2e::EndToEndTest::TearDown();
  }

  std::vector<Fetch> FetchAll(const std::vector<std::string>& urls, int timeoutMs = 30000) {
    std::vector<Fetch> fetches;
    e2e::RunAll(E(), urls, &fetches, timeoutMs);
    return fetches;
  }

  // The named targets of the Python server, all at once; each must come
  // whole with its own answer.
  std::vector<Fetch> FetchNames(const peer::PipelineServer& server, const std::vector<std::string>& names) {
    std::vector<std::string> urls;
    for (const std::string& n : names) urls.push_back("http://127.0.0.1:" + std::to_string(server.port()) + "/" + n);
    std::vector<Fetch> fetches = FetchAll(urls);
    for (size_t i = 0; i < fetches.size(); ++i) {
      EXPECT_TRUE(fetches[i].finished) << i << " " << fetches[i].Describe();
      EXPECT_EQ(fetches[i].body, peer::PipelineServer::Body(names[i])) << i << " " << fetches[i].Describe();
    }
    return fetches;
  }

  // The debug lines so far, one after the other.
  std::string Log() const { return debug_ ? debug_->Text() : std::string(); }
  int Count(const std::string& text) const {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  std::unique_ptr<testdebug::DebugLines> debug_;
  uint8_t oldDefault_ = 0;
};

// ------------------------------------------------------------------ nginx

const char kHttpBlock[] = "  log_format conn '$connection $connection_requests \"$request\" $status';\n";
const char kServerBlock[] =
    "    access_log conn.log conn;\n"
    "    keepalive_requests 1000;\n";

// `count` files of varied sizes on an nginx of their own, and their URLs.
struct NginxFiles {
  NginxFiles(int count, const std::string& prefix) {
    for (int i = 0; i < count; ++i)
      files.push_back({"www/" + prefix + std::to_string(i) + ".bin", peer::Bytes(300 + 977 * size_t(i), unsigned(i) + 7)});
    nginx = std::make_unique<peer::NginxServer>(kServerBlock, files, 60, kHttpBlock);
    for (int i = 0; i < count; ++i)
      urls.push_back("http://127.0.0.1:" + std::to_string(nginx->port()) + "/" + prefix + std::to_string(i) + ".bin");
  }
  // Each fetch ended with status 200, no error and its own file, whole.
  void ExpectWhole(const std::vector<Fetch>& fetches) const {
    for (size_t i = 0; i < fetches.size(); ++i) {
      ASSERT_TRUE(fetches[i].finished) << i << " " << fetches[i].Describe();
      EXPECT_TRUE(fetches[i].Errors().empty()) << i << " " << fetches[i].Describe();
      EXPECT_EQ(fetches[i].Statuses(), std::vector<int>{200}) << i << " " << fetches[i].Describe();
      EXPECT_TRUE(fetches[i].body == files[i].second) << i << " got " << fetches[i].body.size() << " bytes";
    }
  }
  std::vector<std::pair<std::string, std::string>> files;
  std::unique_ptr<peer::NginxServer> nginx;
  std::vector<std::string> urls;
};

TEST_F(PipelineE2E, TwentyGetsTravelOnTheAllowedConnectionsInOrder) {
  NginxFiles served(20, "f");
  ASSERT_NE(served.nginx->port(), 0);
  // Each answer reached the request it belongs to, whole.
  served.ExpectWhole(FetchAll(served.urls));
  // The access log: connections and the requests each carried.
  std::map<std::string, int> perConnection;
  for (const std::string& line : served.nginx->LogLines("conn.log", 20)) ++perConnection[line.substr(0, line.find(' '))];
  // Two ordinary pipelines per host with the default of three connections.
  EXPECT_LE(perConnection.size(), 2u);
  int most = 0;
  for (const auto& c : perConnection) most = std::max(most, c.second);
  EXPECT_GE(most, 5) << "requests shared a connection";
}

// Connections kept idle by the pool fill the open-socket limit: a pipeline
// that needs a socket gets one (an idle kept connection gives way) and
// every pipelined request comes whole, with no connect failure.
TEST_F(PipelineE2E, IdleKeptConnectionsGiveWayToAPipelineThatNeedsASocket) {
  NginxFiles served(8, "k");
  ASSERT_NE(served.nginx->port(), 0);
  const int32_t sockets = nw_GetMaxOpenSockets(nw_Context().Settings());
  ASSERT_NE(nw_Context().connectionPool, nullptr) << "the pool is made at the start and follows the limit set since";
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  ASSERT_TRUE(fw_Succeeded(cache->SetPoolLimit(sockets)));
  // Without pipelining, as many requests at once as there are sockets: their
  // connections are kept by the pool.
  auto pipelining = [&](bool on) {
    SetBool("DEFAULT_PIPELINE", on);
    nw_Context().PipelineSettings()->SetPipelineDefault(on ? 1 : 0);
  };
  pipelining(false);
  const std::vector<std::string> first(served.urls.begin(), served.urls.begin() + sockets);
  for (const Fetch& f : FetchAll(first)) ASSERT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
  nwConnectionPool* pool = nw_Context().connectionPool;
  ASSERT_NE(pool, nullptr);
  ASSERT_TRUE(E().host().PumpUntil([&] { return pool->Count() == sockets; }, 5000)) << pool->Count();
  pipelining(true);
  served.ExpectWhole(FetchAll(served.urls));
  EXPECT_LT(pool->Count(), sockets) << "a kept connection gave way";
}

// --------------------------------------------------------- Python server

std::string Url(const peer::PipelineServer& s, const std::string& name) {
  return "http://127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}

std::vector<std::string> Names(int n, const char* prefix) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST_F(PipelineE2E, RequestsGoOutWithoutWaitingOnceTheConnectionPersists) {
  peer::PipelineServer server("http11");
  ASSERT_NE(server.port(), 0);
  std::vector<std::string> names = Names(12, "p");
  FetchNames(server, names);
  std::set<int> connections;
  std::map<int, std::vector<std::string>> order;
  for (const auto& r : server.Requests()) {
    connections.insert(r.first);
    order[r.first].push_back(r.second);
  }
  EXPECT_LE(connections.size(), 2u);
  EXPECT_EQ(server.Requests().size(), names.size()) << "no request was sent twice";
  // The first request of a connection goes alone; later ones are pipelined.
  EXPECT_GE(server.MostInOnePiece(), 2);
}

// Multipart answers framed by their Content-Length, without a close
// delimiter, on pipelined connections: each ends at its length with every
// byte of its part, and the answer behind it on the connection is the next
// request's own.
TEST_F(PipelineE2E, MultipartAnswersEndAtTheirLengthAndTheNextIsItsOwn) {
  peer::PipelineServer server("multipart");
  ASSERT_NE(server.port(), 0);
  FetchNames(server, Names(10, "mp"));
  EXPECT_EQ(server.Requests().size(), 10u) << "no request was sent twice";
  EXPECT_GE(server.MostInOnePiece(), 2) << "answers followed each other on one connection";
}

// Answers that come packed together in one send are cut apart, each whole
// to its own request.
TEST_F(PipelineE2E, AnswersPackedInOneSendAreCutApart) {
  peer::PipelineServer server("packed");
  ASSERT_NE(server.port(), 0);
  FetchNames(server, Names(12, "pk"));
  EXPECT_EQ(server.Requests().size(), 12u) << "no request was sent twice";
  int most = 0;
  for (const std::string& line : server.Lines())
    if (line.rfind("packed ", 0) == 0) most = std::max(most, std::stoi(line.substr(line.rfind(' ') + 1)));
  EXPECT_GE(most, 2) << "answers went out together";
}

TEST_F(PipelineE2E, AnHttp10FirstAnswerKeepsTheOthersFromJoining) {
  peer::PipelineServer server("http10");
  ASSERT_NE(server.port(), 0);
  std::vector<std::string> names = Names(5, "o");
  FetchNames(server, names);
  std::map<int, int> perConnection;
  for (const auto& r : server.Requests()) ++perConnection[r.first];
  EXPECT_EQ(perConnection.size(), names.size());
  for (const auto& c : perConnection) EXPECT_EQ(c.second, 1) << "connection " << c.first;
  EXPECT_EQ(server.MostInOnePiece(), 1);
}

TEST_F(PipelineE2E, AResetAfterTwoAnswersIsRetriedAndEveryRequestCompletes) {
  peer::PipelineServer server("reset");
  ASSERT_NE(server.port(), 0);
  std::vector<std::string> names = Names(8, "r");
  FetchNames(server, names);
  bool reset = false;
  for (const std::string& line : server.Lines()) reset |= line.rfind("reset ", 0) == 0;
  ASSERT_TRUE(reset) << "the server reset a connection";
  EXPECT_GE(Count("pipeline: server close\r\n") + Count("pipeline: server error("), 1) << Log();
  EXPECT_GE(Count("Retry "), 1) << Log();
  // Requests that were waiting when the connection went were sent again.
  EXPECT_GT(server.Requests().size(), names.size());
}

TEST_F(PipelineE2E, BytesThatAreNoResponseFailTheFirstRequestAndClose) {
  SetInt("RETRY", 0);  // the session does not ask again either
  peer::PipelineServer server("garbage");
  ASSERT_NE(server.port(), 0);
  std::vector<Fetch> first = FetchAll({Url(server, "g0")});
  ASSERT_TRUE(first[0].finished) << first[0].Describe();
  EXPECT_TRUE(first[0].Statuses().empty()) << first[0].Describe();
  EXPECT_TRUE(first[0].body.empty());
  EXPECT_GE(Count(" pipeline\r\n"), 1) << "the pipeline closed: " << Log();
  // The next request gets a new connection and its answer.
  std::vector<Fetch> next = FetchAll({Url(server, "g1")});
  ASSERT_TRUE(next[0].finished) << next[0].Describe();
  EXPECT_EQ(next[0].body, peer::PipelineServer::Body("g1"));
}

TEST_F(PipelineE2E, AServerThatAlwaysResetsIsNotReconnectedWithoutEnd) {
  SetInt("RETRY", 2);
  peer::PipelineServer server("resetall");
  ASSERT_NE(server.port(), 0);
  std::vector<Fetch> fetches = FetchAll({Url(server, "a0"), Url(server, "a1")}, 40000);
  for (const Fetch& f : fetches) {
    ASSERT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.Statuses().empty());
  }
  E().host().PumpFor(2500);  // nothing keeps reconnecting
  std::set<int> connections;
  for (const auto& r : server.Requests()) connections.insert(r.first);
  const size_t seen = connections.size();
  // Each pipeline retries at most RETRY times without an answer, and each
  // session asks at most RETRY times again.
  EXPECT_LE(seen, 2u * 3u * 3u);
  E().host().PumpFor(2500);
  connections.clear();
  for (const auto& r : server.Requests()) connections.insert(r.first);
  EXPECT_EQ(connections.size(), seen);
}

// ------------------------------------------- a pipeline on a test layer

// The upper object of a pipelined session: counts what reaches it.
struct Recorder : nwLayerEvents {
  fwResult OnConnected() override { ++connected; return FW_OK; }
  fwResult OnWritable() override { return FW_OK; }
  fwResult OnData(const uint8_t* data, int32_t length) override {
    pieces.push_back(std::string(reinterpret_cast<const char*>(data), size_t(length)));
    return FW_OK;
  }
  fwResult OnReadable() override { return FW_OK; }
  fwResult OnError(uint32_t) override { return FW_OK; }
  fwResult OnTimeout() override { return FW_OK; }
  fwResult OnDataConnectionReady(uintptr_t, int32_t) override { return FW_OK; }
  fwResult OnAborted() override { ++aborted; return FW_OK; }
  fwResult OnClosed() override { ++closed; return FW_OK; }
  fwResult OnServiceRequest() override { return FW_OK; }
  fwResult OnCloseCompleted() override { return FW_OK; }
  int connected = 0, aborted = 0, closed = 0;
  std::vector<std::string> pieces;
};

TEST_F(PipelineE2E, RetriesStopAfterRetryTimesWithoutAnAnswer) {
  SetInt("RETRY", 2);
  nwPipelinedSession session(nw_Context().PipelineServices(), nullptr);
  Recorder upper;
  session.SetUpper(&upper);
  nwPipeline* p = nwPipeline::Create(nw_Context().PipelineServices(), &session, "h.test", 80);
  ASSERT_NE(p, nullptr);
  auto* transport = new nwtest::TypedLayer(8, nullptr);
  p->SetTransport(transport);
  p->MarkEvents(&session, 0x26);
  p->OnClosed();
  p->OnClosed();
  EXPECT_EQ(Count("Retry "), 2) << Log();
  EXPECT_EQ(p->State(), NW_PIPE_RETRY);
  // The third close without an answer in between is not retried: the
  // pipeline closes and its session is told.
  const int before = upper.closed;
  p->OnClosed();
  EXPECT_EQ(Count("Retry "), 2) << Log();
  EXPECT_EQ(Count("pipeline: server close\r\n"), 3);
  EXPECT_EQ(p->State(), NW_PIPE_CLOSED);
  EXPECT_GT(upper.closed, before);
  // The transport's completed close (what the layer registry reports
  // after the abort) takes the pipeline with it.
  ASSERT_NE(session.Pipeline(), nullptr);
  p->OnCloseCompleted();
  EXPECT_EQ(session.Pipeline(), nullptr);
  delete transport;
}

TEST_F(PipelineE2E, AnAnswerCompletedResetsTheRetryCount) {
  SetInt("RETRY", 1);
  nwPipelinedSession session(nw_Context().PipelineServices(), nullptr);
  Recorder upper;
  session.SetUpper(&upper);
  nwPipeline* p = nwPipeline::Create(nw_Context().PipelineServices(), &session, "h.test", 80);
  ASSERT_NE(p, nullptr);
  // Without transport: the queue stays and nothing is read.
  p->MarkEvents(&session, 0x26);
  p->OnClosed();
  EXPECT_EQ(p->Retries(), 1);
  int32_t sent = 0;
  ASSERT_TRUE(fw_Succeeded(p->Send(&session, "GET / HTTP/1.1\r\n\r\n", 18, &sent)));
  p->ResponseData("x", 1, 1);  // its answer completed
  EXPECT_EQ(upper.pieces, std::vector<std::string>{"x"});
  EXPECT_EQ(p->Retries(), 0);
  p->OnClosed();
  EXPECT_EQ(Count("Retry "), 2) << Log();
  delete p;
}

TEST_F(PipelineE2E, TheAnswerOfASessionThatLeftIsNotHandedToTheNext) {
  nwPipelinedSession first(nw_Context().PipelineServices(), nullptr), second(nw_Context().PipelineServices(), nullptr);
  Recorder firstUpper, secondUpper;
  first.SetUpper(&firstUpper);
  second.SetUpper(&secondUpper);
  nwPipeline* p = nwPipeline::Create(nw_Context().PipelineServices(), &first, "h.test", 80);
  ASSERT_NE(p, nullptr);
  p->AddSession(&second);
  int32_t sent = 0;
  p->Send(&first, "A", 1, &sent);
  p->Send(&second, "B", 1, &sent);
  EXPECT_EQ(p->WaitingCount(), 2u);
  // The first session goes while its request is in flight.
  p->RemoveSession(&first);
  p->ResponseData("answer of A", 11, 1);
  EXPECT_TRUE(firstUpper.pieces.empty());
  EXPECT_TRUE(secondUpper.pieces.empty()) << "A's answer went to B";
  EXPECT_EQ(p->WaitingCount(), 1u);
  p->ResponseData("answer of B", 11, 1);
  EXPECT_EQ(secondUpper.pieces, std::vector<std::string>{"answer of B"});
  EXPECT_EQ(p->ResponsesCompleted(), 2);
  delete p;
  EXPECT_EQ(second.Pipeline(), nullptr);
}

// --------------------------------------------------- the keep-alive check

class PipelineUnit : public engine::EngineTest {};

TEST_F(PipelineUnit, KeepAliveCheckOfTheFirstResponse) {
  struct Case {
    const char* name;
    const char* head;
    int32_t state;
  };
  const Case cases[] = {
      {"1.0 200 without Connection", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 0},
      {"1.1 200", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 1},
      {"1.1 404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0},
      {"1.1 304", "HTTP/1.1 304 Not Modified\r\n\r\n", 1},
      {"1.1 302", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", 1},
      {"1.1 401", "HTTP/1.1 401 Unauthorized\r\n\r\n", 1},
      {"1.1 200 Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0},
      {"1.0 Connection: keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n", 0},
      {"Proxy-Connection without keep-alive wins", "HTTP/1.1 200 OK\r\nProxy-Connection: close\r\nConnection: keep-alive\r\n\r\n", 0},
      {"Proxy-Connection keep-alive on 1.0", "HTTP/1.0 200 OK\r\nProxy-Connection: Keep-Alive\r\n\r\n", 1},
  };
  for (const Case& c : cases) {
    nwPipeline* p = nwPipeline::Create(nw_Context().PipelineServices(), nullptr, "h.test", 80);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->KeepAliveState(), -1);
    p->ResponseHead(c.head, int32_t(std::strlen(c.head)));
    EXPECT_EQ(p->KeepAliveState(), c.state) << c.name;
    EXPECT_EQ(p->CanAccept(80), c.state == 1 ? 1 : 0) << c.name;
    EXPECT_EQ(p->CanAccept(81), 0) << c.name;
    delete p;
  }
}

// A transport that takes at most `chunk` bytes a call and `budget` bytes in
// all before it would block; it keeps what it took.
class MeteredTransport final : public nwProtocolLayer {
 public:
  MeteredTransport() : nwProtocolLayer(nw_Context().LayerServices()) {}
  fwResult OpenAddress(const fwSocketAddress&, uint32_t) override { return FW_FAIL; }
  fwResult Send(const void* data, int32_t length, int32_t* sent) override {
    const int32_t n = std::min({length, chunk, budget});
    if (n <= 0) return FW_E_WOULD_BLOCK;
    taken.append(static_cast<const char*>(data), size_t(n));
    budget -= n;
    *sent = n;
    return FW_OK;
  }
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult Receive(void*, int32_t, int32_t*) override { return FW_E_WOULD_BLOCK; }
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult OpenSocket() override { return FW_FAIL; }
  int32_t chunk = 97;
  int32_t budget = 0;
  std::string taken;
};

// Requests queued while the connection is slow leave in the order they
// were sent, whole, through many appends and partial writes between them.
TEST_F(PipelineUnit, TheSendQueueKeepsTheOrderThroughPartialWrites) {
  MeteredTransport transport;
  nwPipelinedSession session(nw_Context().PipelineServices(), nullptr);
  nwPipeline* p = nwPipeline::Create(nw_Context().PipelineServices(), &session, "h.test", 80);
  ASSERT_NE(p, nullptr);
  p->SetTransport(&transport);
  std::string sent;
  for (int i = 0; i < 400; ++i) {
    const std::string request = "GET /r" + std::to_string(i) + "?" + std::string(size_t(i % 53), char('a' + i % 26)) + "\r\n\r\n";
    sent += request;
    int32_t accepted = 0;
    ASSERT_TRUE(fw_Succeeded(p->Send(&session, request.data(), int32_t(request.size()), &accepted))) << i;
    EXPECT_EQ(accepted, int32_t(request.size())) << i;
    if (i % 40 == 39) {  // the connection takes some, not all
      transport.budget = 150 + 7 * i;
      p->OnWritable();
      ASSERT_EQ(p->QueuedBytes(), int32_t(sent.size() - transport.taken.size())) << i;
    }
  }
  transport.budget = INT32_MAX;
  p->OnWritable();
  EXPECT_EQ(p->QueuedBytes(), 0);
  EXPECT_TRUE(transport.taken == sent) << "took " << transport.taken.size() << " of " << sent.size() << " bytes";
  delete p;
}

// A transport without socket whose connect succeeds only while `room` is
// set; it keeps the addresses it is opened with.
class GatedTransport final : public nwProtocolLayer {
 public:
  GatedTransport() : nwProtocolLayer(nw_Context().LayerServices()) {}
  fwResult Connect(uint32_t) override { return room ? FW_OK : FW_FAIL; }
  fwResult OpenAddress(const fwSocketAddress& address, uint32_t) override {
    opened.push_back(address);
    return FW_E_WOULD_BLOCK;
  }
  fwResult Send(const void*, int32_t, int32_t*) override { return FW_E_WOULD_BLOCK; }
  fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult Receive(void*, int32_t, int32_t*) override { return FW_E_WOULD_BLOCK; }
  fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
  fwResult OpenSocket() override { return FW_FAIL; }
  bool room = false;
  std::vector<fwSocketAddress> opened;
};

// A pipeline whose transport gets no socket waits for one: its open answers
// "not yet" (no connect failure for the request), and the layer registry's
// wake-up of waiting layers reopens it with the address it was given.
TEST_F(PipelineUnit, APipelineWithoutASocketWaitsAndReopensWhenOneIsFree) {
  ASSERT_NE(nw_Context().Scheduler(), nullptr);
  nwLayerRegistry* registry = nwLayerRegistry::Current();
  ASSERT_NE(registry, nullptr);
  auto* transport = new GatedTransport();
  nwPipelinedSession session(nw_Context().PipelineServices(), nullptr);
  Recorder upper;
  session.SetUpper(&upper);
  nwPipeline* p = nwPipeline::Create(nw_Context().PipelineServices(), &session, "h.test", 80);
  ASSERT_NE(p, nullptr);
  p->SetTransport(transport);
  EXPECT_EQ(session.Connect(0), FW_OK);
  EXPECT_EQ(p->State(), NW_PIPE_RETRY);
  const fwSocketAddress address = engine::Loopback(8081);
  EXPECT_EQ(session.OpenAddress(address, 0), fwResult(NW_E_NOT_YET));
  EXPECT_TRUE(transport->opened.empty());
  registry->CheckWaiting();  // still no socket: it keeps waiting
  EXPECT_TRUE(transport->opened.empty());
  EXPECT_EQ(p->State(), NW_PIPE_RETRY);
  transport->room = true;
  registry->CheckWaiting();
  ASSERT_EQ(transport->opened.size(), 1u);
  EXPECT_EQ(transport->opened[0].address, address.address);
  EXPECT_EQ(transport->opened[0].port, address.port);
  EXPECT_EQ(p->State(), NW_PIPE_CONNECTING);
  delete p;
  delete transport;
}

TEST_F(PipelineUnit, ASixthSessionIsRefusedWhileFiveAreInFlight) {
  nwPipeline* p = nwPipeline::Create(nw_Context().PipelineServices(), nullptr, "h.test", 80);
  ASSERT_NE(p, nullptr);
  const char head[] = "HTTP/1.1 200 OK\r\n\r\n";
  p->ResponseHead(head, int32_t(sizeof head - 1));
  std::vector<std::unique_ptr<nwPipelinedSession>> sessions;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p->CanAccept(80), 1) << i;
    sessions.push_back(std::make_unique<nwPipelinedSession>(nw_Context().PipelineServices(), nullptr));
    p->AddSession(sessions.back().get());
  }
  EXPECT_EQ(p->InFlight(), 5u);
  EXPECT_EQ(p->CanAccept(80), 0);
  EXPECT_EQ(p->RemoveSession(sessions[0].get()), 4u);
  EXPECT_EQ(p->CanAccept(80), 1);
  delete p;
}

}  // namespace
