// Socket objects on a started library against real loopback peers: an
// HTTP/1.0 GET from Python's http.server, datagrams with a Python echo
// server, listen and accept with a Python client; and the object's handler
// rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/ids/fwMessages.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSocket.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"

namespace {

using engine::Loopback;
using engine::LocalPort;

// The context is kept as a number, so a test can give each handler a number of its own and see
// from the record which entry was called.
struct Fired {
  uint32_t event;
  uintptr_t context;
};
std::vector<Fired> g_fired;
// Does not install itself again. After one call the entry stays empty, which is what the one-shot
// checks rely on.
fwResult Record(uint32_t event, void* context) {
  g_fired.push_back({event, reinterpret_cast<uintptr_t>(context)});
  return MW_OK;
}
// Turns a small number into a context value. The pointer is only compared and never followed.
void* Ctx(uintptr_t n) { return reinterpret_cast<void*>(n); }

class SocketObjects : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    g_fired.clear();
  }
  // An open socket holds a reference to itself, so releasing it without closing would leave it
  // alive. Both steps come before the engine's own teardown, while the library is still running.
  void TearDown() override {
    for (mwSocket* s : sockets_) {
      if (s->IsOpen() == MW_OK) s->Close();
      s->Release();
    }
    sockets_.clear();
    engine::EngineTest::TearDown();
  }
  // The list owns the reference that creation gives, and callers only borrow the pointer. A test
  // that releases a socket itself must also take it off the list, or TearDown would release it
  // twice.
  mwSocket* New() {
    mwSocket* s = E().Create<mwSocket>(CLSID_SOCKET);
    if (s) sockets_.push_back(s);
    return s;
  }
  std::vector<mwSocket*> sockets_;
};

// ------------------------------------------------------------ HTTP/1.0 GET

struct HttpGet {
  // The whole structure is the handlers' context and lives on the test's stack, so it has to
  // outlast the pumping.
  mwSocket* socket = nullptr;
  std::string request;
  std::string response;
  // Set on success and on failure alike, so that the pump loop ends at once in both cases. The
  // failed flag then tells which it was.
  bool done = false;
  bool failed = false;
  int reads = 0;
};

// Declared ahead because the connect handler installs it, and it also installs itself.
fwResult OnHttpRead(uint32_t, void* context);

fwResult OnHttpConnected(uint32_t event, void* context) {
  auto* get = static_cast<HttpGet*>(context);
  EXPECT_EQ(event, SOCK_EV_CONNECT);
  size_t offset = 0;
  // A send may take only part of the data. If 40 of the 43 request bytes were taken, the next turn
  // would start at offset 40 with 3 left. An answer other than success, would-block included, ends
  // the exchange as failed.
  while (offset < get->request.size()) {
    int32_t sent = 0;
    fwResult r = get->socket->Send(get->request.data() + offset, int32_t(get->request.size() - offset), &sent);
    if (r != FW_PORT_OK) {
      get->failed = true;
      get->done = true;
      return MW_FAIL;
    }
    offset += size_t(sent);
  }
  // Reading is watched only once the whole request is out, so the read handler never runs with
  // part of the request unsent.
  get->socket->SetEventHandler(SOCK_EV_READ, OnHttpRead, get);
  return MW_OK;
}

fwResult OnHttpRead(uint32_t event, void* context) {
  auto* get = static_cast<HttpGet*>(context);
  EXPECT_EQ(event, SOCK_EV_READ);
  ++get->reads;
  char buffer[16384];
  // Reads until the socket has nothing more for now, instead of once per event. The body alone is
  // 307217 bytes, so with this buffer it takes at least 19 successful reads.
  for (;;) {
    int32_t n = 0;
    fwResult r = get->socket->Recv(buffer, sizeof buffer, &n);
    if (r == FW_E_WOULD_BLOCK) {
      // The read handler is empty now: installing it watches again.
      EXPECT_FALSE(get->socket->HasHandler(SOCK_EV_READ));
      get->socket->SetEventHandler(SOCK_EV_READ, OnHttpRead, get);
      return MW_OK;
    }
    if (r != FW_PORT_OK) {
      get->failed = true;
      get->done = true;
      return MW_FAIL;
    }
    // Success with zero bytes means that the server has closed its side, which ends the response
    // here. Closing our side before returning is what the final checks on IsOpen and CloseState
    // look at.
    if (n == 0) {
      get->done = true;
      get->socket->Close();
      return MW_OK;
    }
    get->response.append(buffer, size_t(n));
  }
}

TEST_F(SocketObjects, HttpGetFromAPythonServer) {
  peer::TempDir dir;
  // The size, 300 * 1024 + 17 = 307217, is not a multiple of the read buffer, so a partly filled
  // read has to be handled as well.
  const std::string body = dir.WriteFile("page.bin", 300 * 1024 + 17, 42);
  peer::HttpServer server(dir.path());
  ASSERT_NE(server.port(), 0) << "the Python server did not start";

  HttpGet get;
  get.socket = New();
  ASSERT_NE(get.socket, nullptr);
  ASSERT_EQ(get.socket->Open(0), MW_OK);
  get.request = "GET /page.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  fwSocketAddress to = Loopback(server.port());
  fwResult r = get.socket->Connect(&to);
  // Either answer is accepted, since a loopback connect may be complete at once. Only in the
  // would-block case must the socket still count as unconnected.
  ASSERT_TRUE(r == FW_E_WOULD_BLOCK || r == FW_PORT_OK) << std::hex << r;
  if (r == FW_E_WOULD_BLOCK) {
    EXPECT_EQ(get.socket->Connected(), 0);
  }
  // Cleared before the handler is installed, because installing starts the watch. The readiness
  // posts counted later therefore belong to this exchange.
  E().host().ClearMessages();
  ASSERT_EQ(get.socket->SetEventHandler(SOCK_EV_CONNECT, OnHttpConnected, &get), MW_OK);

  // Only the host's pump: readiness comes from the poll thread as 2033.
  ASSERT_TRUE(E().host().PumpUntil([&] { return get.done; }, 20000));
  ASSERT_FALSE(get.failed);
  // A dispatch serves what becomes ready while its callbacks run, so the
  // whole exchange may come in fewer posts than events.
  EXPECT_GE(E().host().Count(WM_CB_SOCKET_READY), 1);
  EXPECT_GE(get.reads, 1);

  // The first empty line ends the header. Its four bytes are skipped when the body is cut out
  // below.
  size_t headerEnd = get.response.find("\r\n\r\n");
  ASSERT_NE(headerEnd, std::string::npos);
  std::string header = get.response.substr(0, headerEnd);
  EXPECT_EQ(header.rfind("HTTP/1.0 200", 0), 0u) << header;
  EXPECT_NE(header.find("Content-Length: " + std::to_string(body.size())), std::string::npos) << header;
  std::string received = get.response.substr(headerEnd + 4);
  EXPECT_EQ(received.size(), body.size());
  // Compared as a plain truth value, so a mismatch does not print both bodies of some 300 KB.
  EXPECT_TRUE(received == body) << "the bytes are the served file's";
  EXPECT_EQ(get.socket->IsOpen(), MW_FAIL);
  EXPECT_EQ(get.socket->CloseState(), 3u);
}

// ------------------------------------------------------------- datagrams

struct Echo {
  mwSocket* socket = nullptr;
  std::string got;
  fwSocketAddress from = {};
};

fwResult OnEchoRead(uint32_t event, void* context) {
  auto* echo = static_cast<Echo*>(context);
  EXPECT_EQ(event, SOCK_EV_READ);
  char buffer[256];
  int32_t n = 0;
  // The sender's address is stored along with the data. If the receive fails, the text stays empty
  // and the pump condition stays false.
  if (echo->socket->RecvFrom(buffer, sizeof buffer, &echo->from, &n) == FW_PORT_OK) echo->got.assign(buffer, size_t(n));
  return MW_OK;
}

TEST_F(SocketObjects, DatagramsWithAPythonEchoServer) {
  // The server sends the bytes back reversed, so an answer cannot be mistaken for the data that
  // went out. Its 20-second timeout ends the process if no datagram comes.
  peer::Process server({"-c", R"PY(
import socket
from peer_socket import listen
s = listen(kind=socket.SOCK_DGRAM)
s.settimeout(20)
while True:
    data, addr = s.recvfrom(65536)
    s.sendto(data[::-1], addr)
)PY"});
  int port = peer::ReadPort(server);
  ASSERT_NE(port, 0);

  Echo echo;
  echo.socket = New();
  // Open takes 1 for a datagram socket and 0 for a stream socket, as the other tests here use it.
  ASSERT_EQ(echo.socket->Open(1), MW_OK);
  fwSocketAddress to = Loopback(port);
  int32_t sent = 0;
  ASSERT_EQ(echo.socket->SendTo("datagram", 8, &to, &sent), FW_PORT_OK);
  EXPECT_EQ(sent, 8);
  // The first read readiness of a socket that never connected stands for
  // the connect; the waiting read handler is kept and hears the next one.
  ASSERT_EQ(echo.socket->SetEventHandler(SOCK_EV_READ, OnEchoRead, &echo), MW_OK);
  ASSERT_TRUE(E().host().PumpUntil([&] { return !echo.got.empty(); }, 10000));
  EXPECT_EQ(echo.got, "margatad");
  EXPECT_EQ(echo.from.address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(echo.from.port), port);
  // Connect was never called. The first readiness alone moved the socket to the connected state.
  EXPECT_EQ(echo.socket->Connected(), 1);
}

// ------------------------------------------------------- listen and accept

struct Server {
  // Both objects are made before anyone connects. The client one has no platform socket until
  // Accept fills it.
  mwSocket* listener = nullptr;
  mwSocket* client = nullptr;
  fwSocketAddress peer = {};
  std::string got;
  bool answered = false;
};

// If nothing could be read yet, the handler installs itself again, because its entry was emptied
// by this call. Closing after the answer lets the Python client's receive loop end, and only then
// does it print its line.
fwResult OnClientRead(uint32_t, void* context) {
  auto* s = static_cast<Server*>(context);
  char buffer[64];
  int32_t n = 0;
  if (s->client->Recv(buffer, sizeof buffer, &n) == FW_PORT_OK && n > 0) {
    s->got.assign(buffer, size_t(n));
    int32_t sent = 0;
    EXPECT_EQ(s->client->Send("world", 5, &sent), FW_PORT_OK);
    s->client->Close();
    s->answered = true;
  } else {
    s->client->SetEventHandler(SOCK_EV_READ, OnClientRead, s);
  }
  return MW_OK;
}

TEST_F(SocketObjects, ListenAndAcceptAPythonClient) {
  Server server;
  server.listener = New();
  server.client = New();
  ASSERT_EQ(server.listener->Open(0), MW_OK);
  // Port 0 lets the platform pick a free port. It is read back with getsockname and turned from
  // network to host order before it is given to the client process.
  fwSocketAddress any = Loopback(0);
  ASSERT_EQ(server.listener->Bind(&any), FW_PORT_OK);
  ASSERT_EQ(server.listener->Listen(4), FW_PORT_OK);
  EXPECT_EQ(server.listener->Listening(), 1);
  sockaddr_in sa;
  int length = sizeof sa;
  ASSERT_EQ(getsockname(server.listener->PlatformSocket(), reinterpret_cast<sockaddr*>(&sa), &length), 0);
  int port = ntohs(sa.sin_port);

  fwSocketAddress peerAddress = {};
  EXPECT_EQ(server.listener->Accept(server.client, &peerAddress), FW_E_WOULD_BLOCK) << "nobody there yet";
  EXPECT_EQ(server.client->IsOpen(), MW_FAIL) << "a failed accept leaves the new object without a socket";
  // One reference, the test's own: the failed accept added none, so the same object can be used
  // for the real accept later.
  EXPECT_EQ(server.client->RefCount(), 1);

  ASSERT_EQ(server.listener->SetEventHandler(
                SOCK_EV_ACCEPT,
                [](uint32_t event, void* context) -> fwResult {
                  auto* s = static_cast<Server*>(context);
                  EXPECT_EQ(event, SOCK_EV_ACCEPT);
                  // Taken before the accept, so the check after it sees just the one socket that
                  // the accept added.
                  uint32_t open = fw_GetSocketPollerInfo().openSockets;
                  EXPECT_EQ(s->listener->Accept(s->client, &s->peer), FW_PORT_OK);
                  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, open + 1);
                  EXPECT_EQ(s->client->Connected(), 1);
                  // One reference is the test's and the other is held by the socket while it is
                  // open.
                  EXPECT_EQ(s->client->RefCount(), 2) << "the accepted socket holds its open reference";
                  // Installed inside the accept callback, so the watch for the client's "hello"
                  // begins as soon as the connection exists.
                  s->client->SetEventHandler(SOCK_EV_READ, OnClientRead, s);
                  return MW_OK;
                },
                &server),
            MW_OK);

  peer::Process client({"-c", R"PY(
import socket, sys
c = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10)
c.sendall(b'hello')
data = b''
while True:
    chunk = c.recv(100)
    if not chunk:
        break
    data += chunk
print('got', data.decode(), c.getsockname()[1], flush=True)
)PY", std::to_string(port)});
  ASSERT_TRUE(E().host().PumpUntil([&] { return server.answered; }, 10000));
  EXPECT_EQ(server.got, "hello");
  std::string line = client.ReadLine(10000);
  int clientPort = 0;
  char word[16] = {};
  // The width 15 leaves room for the closing zero in the 16-byte word.
  ASSERT_EQ(std::sscanf(line.c_str(), "got %15s %d", word, &clientPort), 2) << line;
  EXPECT_STREQ(word, "world");
  // The client prints its own local port, which must be the one that Accept reported for the peer.
  EXPECT_EQ(ntohs(server.peer.port), clientPort);
  EXPECT_EQ(server.peer.address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(client.Wait(5000), 0);
}

// ----------------------------------------------------------- the object

TEST_F(SocketObjects, WithoutAPlatformSocketEveryOperationRefuses) {
  mwSocket* s = New();
  char buffer[4];
  int32_t count = 5;
  fwSocketAddress a = Loopback(1);
  EXPECT_EQ(s->SetEventHandler(SOCK_EV_READ, Record, nullptr), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->Connect(&a), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->Close(), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->Send(buffer, 1, &count), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->Recv(buffer, 1, &count), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->SetBlocking(1), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->IsOpen(), MW_FAIL);
  EXPECT_EQ(s->SendTo(buffer, 1, &a, &count), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->RecvFrom(buffer, 1, &a, &count), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->Bind(&a), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->Listen(1), MW_E_NOT_OPEN_SOCKET);
  EXPECT_EQ(s->Accept(s, &a), MW_E_NOT_OPEN_SOCKET);
  // The value set at the start is still there, so none of the refused calls wrote a byte count.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(s->Bound(), -1) << "nothing was marked";

  void* out = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_SOCKET, &out), MW_OK);
  EXPECT_EQ(out, static_cast<ISocket*>(s));
  EXPECT_EQ(s->QueryInterface(CLSID_SOCKET, &out), MW_OK);
  EXPECT_EQ(s->QueryInterface(CLSID_NETWORK, &out), MW_FAIL);
  // The pointer held the socket from the query before, so null here shows that a refused query
  // clears it.
  EXPECT_EQ(out, nullptr);
}

TEST_F(SocketObjects, DispatchPicksTheHandlerByBitAndState) {
  struct Row {
    const char* state;
    uint32_t bit;
    uint32_t reported;  // 0: nothing is called
  };
  // Reads as state, incoming bit, reported event. On a fresh socket the first read or write stands
  // for the connect, on a listening one a read means a waiting client, and a write on a bound
  // socket has an event of its own. Bits 0 and 64 match no handler.
  const Row rows[] = {
      {"fresh", SOCK_EV_CONNECT, SOCK_EV_CONNECT},   {"fresh", SOCK_EV_SHUTDOWN, SOCK_EV_SHUTDOWN},
      {"fresh", SOCK_EV_READ, SOCK_EV_CONNECT},      {"fresh", SOCK_EV_WRITE, SOCK_EV_CONNECT},
      {"fresh", SOCK_EV_ACCEPT, SOCK_EV_ACCEPT},     {"fresh", SOCK_EV_CLOSE, SOCK_EV_CLOSE},
      {"fresh", 0, 0},                               {"fresh", 64, 0},
      {"connected", SOCK_EV_READ, SOCK_EV_READ},     {"connected", SOCK_EV_WRITE, SOCK_EV_WRITE},
      {"bound", SOCK_EV_WRITE, SOCK_EV_BOUND_WRITE}, {"listening", SOCK_EV_READ, SOCK_EV_ACCEPT},
      {"listening", SOCK_EV_WRITE, SOCK_EV_BOUND_WRITE},
  };
  const uint32_t handlers[] = {SOCK_EV_CONNECT, SOCK_EV_SHUTDOWN,     SOCK_EV_READ,       SOCK_EV_WRITE,
                               SOCK_EV_ACCEPT,  SOCK_EV_CLOSE, SOCK_EV_BOUND_WRITE, SOCK_EV_LISTEN_WRITE};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.state) + " bit " + std::to_string(row.bit));
    mwSocket* s = New();
    ASSERT_EQ(s->Open(0), MW_OK);
    fwSocketAddress any = Loopback(0);
    // Sent before any handler is installed, so it only moves the socket to the connected state and
    // nothing is recorded.
    if (std::strcmp(row.state, "connected") == 0) s->Dispatch(SOCK_EV_CONNECT);
    if (std::strcmp(row.state, "bound") == 0 || std::strcmp(row.state, "listening") == 0) {
      ASSERT_EQ(s->Bind(&any), FW_PORT_OK);
    }
    if (std::strcmp(row.state, "listening") == 0) {
      ASSERT_EQ(s->Listen(2), FW_PORT_OK);
    }
    // Every entry is filled, with its own event as the context. A wrong choice would therefore
    // show up as a wrong number instead of as silence.
    for (uint32_t h : handlers) ASSERT_EQ(s->SetEventHandler(h, Record, Ctx(h)), MW_OK);
    g_fired.clear();
    s->Dispatch(row.bit);
    if (!row.reported) {
      EXPECT_TRUE(g_fired.empty());
      continue;
    }
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].event, row.reported);
    EXPECT_EQ(g_fired[0].context, uintptr_t(row.reported)) << "the entry of the reported event";
    EXPECT_FALSE(s->HasHandler(row.reported)) << "one-shot";
    g_fired.clear();
    s->Dispatch(row.bit);
    // Take the fresh row with the read bit. The first dispatch reports a connect and marks the
    // socket connected, so the second reports a read from an entry that is still filled. In the
    // connected row the read entry is already empty and nothing is reported.
    if (row.bit == SOCK_EV_READ || row.bit == SOCK_EV_WRITE) {
      // The state may have moved on (a connect): whatever is reported now
      // is another entry, never the emptied one again.
      for (const Fired& f : g_fired) EXPECT_NE(f.event, row.reported);
    } else {
      EXPECT_TRUE(g_fired.empty()) << "an emptied entry hears nothing";
    }
  }
  // A socket that listens without being bound reports writes as such.
  mwSocket* s = New();
  // Left unbound on purpose: the bound state would turn the write into the other event, as the
  // listening rows above show.
  ASSERT_EQ(s->Open(0), MW_OK);
  ASSERT_EQ(s->Listen(2), FW_PORT_OK);
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_LISTEN_WRITE, Record, nullptr), MW_OK);
  g_fired.clear();
  s->Dispatch(SOCK_EV_WRITE);
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(g_fired[0].event, SOCK_EV_LISTEN_WRITE);
  // Event bit 2 marks the close state once.
  EXPECT_EQ(s->CloseState(), 0u);
  s->Dispatch(SOCK_EV_SHUTDOWN);
  EXPECT_EQ(s->CloseState(), 1u);
}

TEST_F(SocketObjects, HandlersWatchTheSocketOnlyWhenTheEntryWasEmpty) {
  mwSocket* s = New();
  ASSERT_EQ(s->Open(0), MW_OK);
  // The first argument of the query below selects the set, true for writes and false for reads. It
  // returns the count and fills this array.
  fwSocketHandle set[8];
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_READ, Record, Ctx(1)), MW_OK);
  ASSERT_EQ(fw_GetWatchedSockets(false, set, 8), 1u);
  EXPECT_EQ(set[0], s->PlatformSocket());
  // Unwatched by hand: a new callback for an installed entry does not watch
  // again (it only replaces the entry).
  fw_WatchSocket(s->PlatformSocket(), fwSocketWatch::Read, nullptr);
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_READ, Record, Ctx(2)), MW_OK);
  // The handler is installed, yet nothing is watched: the entry was not empty, so the second call
  // changed only what it holds.
  EXPECT_EQ(fw_GetWatchedSockets(false, set, 8), 0u);
  // Removing the handler empties the entry, so the next install counts as a first one and starts
  // the watch again.
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_READ, nullptr, nullptr), MW_OK);
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_READ, Record, Ctx(3)), MW_OK);
  EXPECT_EQ(fw_GetWatchedSockets(false, set, 8), 1u);
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_READ, nullptr, nullptr), MW_OK);
  EXPECT_EQ(fw_GetWatchedSockets(false, set, 8), 0u);
  EXPECT_EQ(s->SetEventHandler(0, Record, nullptr), MW_FAIL);

  // Which set a handler watches: writes and connects the write set, reads
  // and accepts the read set; the other bits are only stored.
  struct Row {
    uint32_t bit;
    uint32_t write;
    uint32_t read;
  };
  const Row rows[] = {{SOCK_EV_CONNECT, 1, 0}, {SOCK_EV_WRITE, 1, 0},      {SOCK_EV_READ, 0, 1},
                      {SOCK_EV_ACCEPT, 0, 1},  {SOCK_EV_SHUTDOWN, 0, 0},          {SOCK_EV_CLOSE, 0, 0},
                      {SOCK_EV_BOUND_WRITE, 0, 0}, {SOCK_EV_LISTEN_WRITE, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bit);
    ASSERT_EQ(s->SetEventHandler(row.bit, Record, Ctx(row.bit)), MW_OK);
    EXPECT_TRUE(s->HasHandler(row.bit));
    EXPECT_EQ(fw_GetWatchedSockets(true, set, 8), row.write);
    EXPECT_EQ(fw_GetWatchedSockets(false, set, 8), row.read);
    // Emptied before the next row. Otherwise its watch would be counted there, and a filled entry
    // would not start a new one.
    ASSERT_EQ(s->SetEventHandler(row.bit, nullptr, nullptr), MW_OK);
    EXPECT_EQ(fw_GetWatchedSockets(true, set, 8) + fw_GetWatchedSockets(false, set, 8), 0u);
  }

  // A blocking socket takes no handlers.
  ASSERT_EQ(s->SetBlocking(1), FW_PORT_OK);
  // The call reports success although the handler is not stored, so the result alone does not tell
  // that a handler is in place.
  EXPECT_EQ(s->SetEventHandler(SOCK_EV_WRITE, Record, nullptr), MW_OK);
  EXPECT_FALSE(s->HasHandler(SOCK_EV_WRITE));
  EXPECT_EQ(fw_GetWatchedSockets(true, set, 8), 0u);
}

TEST_F(SocketObjects, ConnectCompletesAsConnectThenWriteAndRecvWouldBlockEmptiesTheReader) {
  mwSocket* listener = New();
  ASSERT_EQ(listener->Open(0), MW_OK);
  fwSocketAddress any = Loopback(0);
  ASSERT_EQ(listener->Bind(&any), FW_PORT_OK);
  // No accept is needed later: the platform completes a connection to a listening socket by itself
  // and keeps it in the queue.
  ASSERT_EQ(listener->Listen(2), FW_PORT_OK);
  sockaddr_in sa;
  int length = sizeof sa;
  ASSERT_EQ(getsockname(listener->PlatformSocket(), reinterpret_cast<sockaddr*>(&sa), &length), 0);

  mwSocket* s = New();
  ASSERT_EQ(s->Open(0), MW_OK);
  fwSocketAddress to = Loopback(ntohs(sa.sin_port));
  ASSERT_EQ(s->Connect(&to), FW_E_WOULD_BLOCK);
  // The writer is installed before the connect handler, so the order of the two events below comes
  // from the socket's state and not from the order of installing.
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_WRITE, Record, Ctx(8)), MW_OK);
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_CONNECT, Record, Ctx(1)), MW_OK);
  ASSERT_TRUE(E().host().PumpUntil([] { return g_fired.size() >= 2; }, 5000));
  // Exactly two: both entries are empty after their call, so further write readiness finds nobody
  // to tell.
  ASSERT_EQ(g_fired.size(), 2u);
  EXPECT_EQ(g_fired[0].event, SOCK_EV_CONNECT) << "the first write readiness is the connect";
  EXPECT_EQ(g_fired[1].event, SOCK_EV_WRITE) << "and the waiting writer hears the next";
  EXPECT_EQ(s->Connected(), 1);

  char buffer[8];
  int32_t n = 0;
  ASSERT_EQ(s->SetEventHandler(SOCK_EV_READ, Record, Ctx(4)), MW_OK);
  // The listener's side sends nothing, so there is nothing to read. No messages are pumped in
  // between, so it is the receive call itself that empties the entry and not a dispatch.
  EXPECT_EQ(s->Recv(buffer, sizeof buffer, &n), FW_E_WOULD_BLOCK);
  EXPECT_FALSE(s->HasHandler(SOCK_EV_READ));
}

TEST_F(SocketObjects, OpenRulesAndTheRegistry) {
  mwNetwork* net = mwNetwork::GetInstance();
  mwSocket* a = New();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->RefCount(), 1);
  mwSocket* b = New();
  EXPECT_EQ(net->SocketCount(), 2u) << "a socket held by its user stays registered before it opens";

  ASSERT_EQ(a->Open(0), MW_OK);
  // Opening adds a reference that the socket holds on itself, and Close gives it back. The refused
  // second open in between must not add another.
  EXPECT_EQ(a->RefCount(), 2);
  fwSocketHandle first = a->PlatformSocket();
  EXPECT_EQ(a->Open(0), MW_FAIL) << "a second open would lose the first socket";
  EXPECT_EQ(a->PlatformSocket(), first);
  EXPECT_EQ(a->RefCount(), 2);
  ASSERT_EQ(a->Close(), FW_PORT_OK);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(a->Close(), MW_E_NOT_OPEN_SOCKET);

  // Released while open: only its own reference is left; the next purge
  // closes it and it goes.
  ASSERT_EQ(b->Open(0), MW_OK);
  // Counted while b is open, so that the check below can show that the purge really closed its
  // platform socket.
  uint32_t open = fw_GetSocketPollerInfo().openSockets;
  // Here b is the last entry, so this removes just b. TearDown must not touch it after the release
  // below.
  sockets_.pop_back();
  b->Release();
  EXPECT_EQ(net->SocketCount(), 2u);
  // Creating a socket runs the purge. The count stays at 2 because b goes as c is added, leaving a
  // and c.
  mwSocket* c = New();
  EXPECT_EQ(net->SocketCount(), 2u) << "b left, c came";
  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, open - 1);
  // This one was never opened and has no reference of its own, so the release removes it at once,
  // without waiting for a purge. Only a is left.
  c->Release();
  sockets_.pop_back();
  EXPECT_EQ(net->SocketCount(), 1u);
}

}  // namespace
