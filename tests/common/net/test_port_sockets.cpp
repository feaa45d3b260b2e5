// The port's socket layer on a started library: watch sets, the poll thread
// and message 2033, the dispatch on the UI thread, and the socket calls
// against real loopback peers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/ids/fwMessages.h"
#include "framework/port/fwDns.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwNetwork.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"

namespace {

using engine::Loopback;
using engine::LocalPort;

struct Call {
  fwSocketHandle socket;
  uint32_t kind;
  DWORD thread;
};
std::vector<Call> g_calls;
// Sockets that a read callback closes when it runs.
std::vector<fwSocketHandle> g_closeOnRead;

void Record(fwSocketHandle s, uint32_t kind) { g_calls.push_back({s, kind, GetCurrentThreadId()}); }
// A socket that a callback watches for reading when it runs.
fwSocketHandle g_watchOnCall = 0;
void RecordAndWatch(fwSocketHandle s, uint32_t kind) {
  Record(s, kind);
  if (g_watchOnCall) fw_WatchSocket(g_watchOnCall, fwSocketWatch::Read, Record);
  g_watchOnCall = 0;
}
// A socket that a callback sends one byte on when it runs, and the peer it
// then waits (a second at most) to see readable.
fwSocketHandle g_sendOnCall = 0;
fwSocketHandle g_sendTo = 0;
void RecordAndSend(fwSocketHandle s, uint32_t kind) {
  Record(s, kind);
  int32_t sent = 0;
  if (g_sendOnCall && fw_SocketSend(g_sendOnCall, "z", 1, &sent) == FW_PORT_OK) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(g_sendTo, &readable);
    timeval second = {1, 0};
    select(0, &readable, nullptr, nullptr, &second);
  }
  g_sendOnCall = 0;
}
// Watches its socket for reading again without reading it.
void RecordAndWatchAgain(fwSocketHandle s, uint32_t kind) {
  Record(s, kind);
  fw_WatchSocket(s, fwSocketWatch::Read, RecordAndWatchAgain);
}
void RecordAndClose(fwSocketHandle s, uint32_t kind) {
  Record(s, kind);
  for (fwSocketHandle c : g_closeOnRead) fw_SocketClose(c);
  g_closeOnRead.clear();
}

class PortSockets : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // The network service starts the network (and with it the poller).
    ASSERT_NE(mwNetwork::GetInstance(), nullptr);
    g_calls.clear();
    g_closeOnRead.clear();
    g_watchOnCall = 0;
    g_sendOnCall = 0;
    g_sendTo = 0;
    ASSERT_TRUE(fw_GetSocketPollerInfo().exists);
  }
  void TearDown() override {
    for (fwSocketHandle s : open_) fw_SocketClose(s);
    open_.clear();
    engine::EngineTest::TearDown();
  }

  fwSocketHandle Open(int datagram = 0) {
    fwSocketHandle s = fw_SocketCreate(datagram);
    if (s) open_.push_back(s);
    return s;
  }
  void Forget(fwSocketHandle s) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (*it == s) {
        open_.erase(it);
        return;
      }
    }
  }
  // A listening TCP socket on 127.0.0.1 with a port of the system's choice.
  fwSocketHandle Listener(uint16_t* port) {
    fwSocketHandle s = Open();
    fwSocketAddress any = Loopback(0);
    if (!s || fw_SocketBind(s, &any) != FW_PORT_OK || fw_SocketListen(s, 5) != FW_PORT_OK) return 0;
    *port = LocalPort(s);
    return s;
  }
  bool PumpUntilCalls(size_t n, int ms = 5000) {
    return E().host().PumpUntil([n] { return g_calls.size() >= n; }, ms);
  }
  // A connected pair: a client and the socket the listener accepted.
  bool Pair(fwSocketHandle* client, fwSocketHandle* server) {
    uint16_t port = 0;
    fwSocketHandle listener = Listener(&port);
    if (!listener) return false;
    *client = Open();
    fwSocketAddress to = Loopback(port);
    fwResult r = fw_SocketConnect(*client, &to);
    if (r != FW_PORT_OK && r != FW_E_WOULD_BLOCK) return false;
    fw_WatchSocket(listener, fwSocketWatch::Accept, Record);
    if (!PumpUntilCalls(g_calls.size() + 1)) return false;
    fwSocketAddress peerAddress = {};
    if (fw_SocketAccept(listener, server, &peerAddress) != FW_PORT_OK) return false;
    open_.push_back(*server);
    g_calls.clear();
    return true;
  }

  std::vector<fwSocketHandle> open_;
};

TEST_F(PortSockets, SelectWithoutWatchedSocketsAnswersMinusOne) {
  EXPECT_EQ(fw_SelectSockets(0), -1);
  EXPECT_EQ(Browser_SelectEvent(0), -1);
  EXPECT_EQ(fw_GetSocketPollerInfo().writeWatched, 0u);
  EXPECT_EQ(fw_GetSocketPollerInfo().readWatched, 0u);
}

TEST_F(PortSockets, WatchSetsAreOrderedSetsOfSixtyFour) {
  // Plain numbers: only the sets are looked at here.
  for (fwSocketHandle s = 5000; s < 5000 + 65; ++s) fw_WatchSocket(s, fwSocketWatch::Write, Record);
  fw_WatchSocket(5000, fwSocketWatch::Connect, Record);
  fwSocketHandle set[80] = {};
  ASSERT_EQ(fw_GetWatchedSockets(true, set, 80), 64u) << "a 65th socket is not watched, a second watch adds none";
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(set[i], 5000 + i);

  fw_WatchSocket(5010, fwSocketWatch::Write, nullptr);
  fw_WatchSocket(4999, fwSocketWatch::Write, nullptr);  // absent: nothing changes
  ASSERT_EQ(fw_GetWatchedSockets(true, set, 80), 63u);
  EXPECT_EQ(set[9], 5009u);
  EXPECT_EQ(set[10], 5011u) << "the later entries move down in order";
  EXPECT_EQ(set[62], 5063u);
  EXPECT_EQ(fw_GetWatchedSockets(false, set, 80), 0u) << "the read set is a set of its own";
  fw_WatchSocket(5000, fwSocketWatch::Read, nullptr);
  EXPECT_EQ(fw_GetWatchedSockets(true, set, 80), 63u) << "unwatching reading leaves the write set";

  for (fwSocketHandle s = 5000; s < 5000 + 65; ++s) fw_WatchSocket(s, fwSocketWatch::Connect, nullptr);
  EXPECT_EQ(fw_GetWatchedSockets(true, set, 80), 0u);
}

void RecordOther(fwSocketHandle s, uint32_t kind) { Record(s, kind + 1000); }

TEST_F(PortSockets, WatchKindsChooseTheSetAndTheCallback) {
  struct Row {
    fwSocketWatch kind;
    uint32_t write;
    uint32_t read;
  };
  // Values outside the four kinds change nothing.
  const Row rows[] = {{fwSocketWatch::Connect, 1, 0}, {fwSocketWatch::Write, 1, 0},
                      {fwSocketWatch::Read, 0, 1},    {fwSocketWatch::Accept, 0, 1},
                      {fwSocketWatch(0), 0, 0},       {fwSocketWatch(2), 0, 0},
                      {fwSocketWatch(32), 0, 0},      {fwSocketWatch(12), 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(uint32_t(row.kind));
    // Both callbacks set to Record first; the watch then replaces only its
    // own direction's.
    fw_WatchSocket(7001, fwSocketWatch::Write, Record);
    fw_WatchSocket(7001, fwSocketWatch::Read, Record);
    fw_WatchSocket(7001, fwSocketWatch::Write, nullptr);
    fw_WatchSocket(7001, fwSocketWatch::Read, nullptr);
    fw_WatchSocket(7000, row.kind, RecordOther);
    fwSocketPollerInfo info = fw_GetSocketPollerInfo();
    EXPECT_EQ(info.writeWatched, row.write);
    EXPECT_EQ(info.readWatched, row.read);
    EXPECT_EQ(info.writeCallback, row.write ? RecordOther : Record);
    EXPECT_EQ(info.readCallback, row.read ? RecordOther : Record);
    fw_WatchSocket(7000, row.kind, nullptr);
    info = fw_GetSocketPollerInfo();
    EXPECT_EQ(info.writeWatched + info.readWatched, 0u);
    EXPECT_EQ(info.writeCallback, row.write ? RecordOther : Record) << "unwatching keeps the stored callback";
    EXPECT_EQ(info.readCallback, row.read ? RecordOther : Record);
  }
}

TEST_F(PortSockets, ReadinessComesThroughThePollThreadOncePerWatch) {
  uint16_t port = 0;
  fwSocketHandle listener = Listener(&port);
  ASSERT_NE(listener, 0u);
  fwSocketHandle client = Open();
  ASSERT_NE(client, 0u);
  fwSocketAddress to = Loopback(port);
  EXPECT_EQ(fw_SocketConnect(client, &to), FW_E_WOULD_BLOCK) << "a non-blocking connect goes on in the background";

  E().host().ClearMessages();
  fw_WatchSocket(client, fwSocketWatch::Write, Record);
  ASSERT_TRUE(PumpUntilCalls(1));
  EXPECT_GE(E().host().Count(WM_CB_SOCKET_READY), 1) << "readiness arrives as message 2033";
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].socket, client);
  EXPECT_EQ(g_calls[0].kind, FW_SOCKET_WRITABLE);
  EXPECT_EQ(g_calls[0].thread, GetCurrentThreadId()) << "callbacks run on the UI thread";
  EXPECT_EQ(fw_GetSocketPollerInfo().writeWatched, 0u) << "a dispatched socket leaves its set";

  // Still writable, but no longer watched: no second call.
  E().host().PumpFor(300);
  EXPECT_EQ(g_calls.size(), 1u);
  fw_WatchSocket(client, fwSocketWatch::Connect, Record);
  ASSERT_TRUE(PumpUntilCalls(2)) << "watching again reports again";

  // The listener's pending connection shows as read readiness.
  fw_WatchSocket(listener, fwSocketWatch::Accept, Record);
  ASSERT_TRUE(PumpUntilCalls(3));
  EXPECT_EQ(g_calls[2].socket, listener);
  EXPECT_EQ(g_calls[2].kind, FW_SOCKET_READABLE);
  uint32_t before = fw_GetSocketPollerInfo().openSockets;
  fwSocketHandle accepted = 0;
  fwSocketAddress from = {};
  ASSERT_EQ(fw_SocketAccept(listener, &accepted, &from), FW_PORT_OK);
  open_.push_back(accepted);
  EXPECT_NE(accepted, 0u);
  EXPECT_EQ(from.address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(from.port), LocalPort(client));
  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, before + 1) << "an accepted socket counts as open";

  const char text[] = "through the loopback";
  int32_t sent = 0;
  ASSERT_EQ(fw_SocketSend(client, text, int32_t(sizeof text), &sent), FW_PORT_OK);
  EXPECT_EQ(sent, int32_t(sizeof text));
  fw_WatchSocket(accepted, fwSocketWatch::Read, Record);
  ASSERT_TRUE(PumpUntilCalls(4));
  char buffer[64] = {};
  int32_t got = 0;
  ASSERT_EQ(fw_SocketRecv(accepted, buffer, sizeof buffer, &got), FW_PORT_OK);
  EXPECT_EQ(got, int32_t(sizeof text));
  EXPECT_STREQ(buffer, text);
  EXPECT_EQ(fw_SocketRecv(accepted, buffer, sizeof buffer, &got), FW_E_WOULD_BLOCK);
  EXPECT_EQ(got, -1) << "the platform's answer is stored";

  // The peer's orderly close: a receive of 0 bytes is a success.
  ASSERT_EQ(fw_SocketClose(client), FW_PORT_OK);
  Forget(client);
  fw_WatchSocket(accepted, fwSocketWatch::Read, Record);
  ASSERT_TRUE(PumpUntilCalls(5));
  got = 77;
  EXPECT_EQ(fw_SocketRecv(accepted, buffer, sizeof buffer, &got), FW_PORT_OK);
  EXPECT_EQ(got, 0);
}

TEST_F(PortSockets, DispatchRunsWritesBeforeReads) {
  fwSocketHandle client = 0, server = 0;
  ASSERT_TRUE(Pair(&client, &server));
  int32_t sent = 0;
  ASSERT_EQ(fw_SocketSend(client, "x", 1, &sent), FW_PORT_OK);
  Sleep(50);
  // Read first, then write, into the sets; one dispatch by hand.
  fw_WatchSocket(server, fwSocketWatch::Read, Record);
  fw_WatchSocket(client, fwSocketWatch::Write, Record);
  EXPECT_EQ(Browser_SelectEvent(0), 2) << "one writable and one readable socket";
  EXPECT_TRUE(fw_IsSocketWritable(client));
  EXPECT_FALSE(fw_IsSocketReadable(client));
  EXPECT_TRUE(fw_IsSocketReadable(server));
  EXPECT_EQ(Browser_DispatchSocketEvent(), 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].socket, client);
  EXPECT_EQ(g_calls[0].kind, FW_SOCKET_WRITABLE);
  EXPECT_EQ(g_calls[1].socket, server);
  EXPECT_EQ(g_calls[1].kind, FW_SOCKET_READABLE);
  EXPECT_EQ(fw_GetSocketPollerInfo().writeWatched + fw_GetSocketPollerInfo().readWatched, 0u);
}

TEST_F(PortSockets, OneCallbackPerDirectionForAllSockets) {
  fwSocketHandle client = 0, server = 0;
  ASSERT_TRUE(Pair(&client, &server));
  fw_WatchSocket(client, fwSocketWatch::Write, Record);
  fw_WatchSocket(client, fwSocketWatch::Write, nullptr);
  EXPECT_EQ(fw_GetSocketPollerInfo().writeWatched, 0u);
  // Both watched for writing; the later callback serves both sockets.
  fw_WatchSocket(client, fwSocketWatch::Write, Record);
  fw_WatchSocket(server, fwSocketWatch::Connect, RecordOther);
  EXPECT_EQ(Browser_DispatchSocketEvent(), 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].socket, client);
  EXPECT_EQ(g_calls[1].socket, server);
  EXPECT_EQ(g_calls[0].kind, FW_SOCKET_WRITABLE + 1000);
  EXPECT_EQ(g_calls[1].kind, FW_SOCKET_WRITABLE + 1000);
}

TEST_F(PortSockets, SocketClosedByAnEarlierCallbackIsNotReported) {
  fwSocketHandle a1 = 0, b1 = 0, a2 = 0, b2 = 0;
  ASSERT_TRUE(Pair(&a1, &b1));
  ASSERT_TRUE(Pair(&a2, &b2));
  int32_t sent = 0;
  ASSERT_EQ(fw_SocketSend(a1, "1", 1, &sent), FW_PORT_OK);
  ASSERT_EQ(fw_SocketSend(a2, "2", 1, &sent), FW_PORT_OK);
  Sleep(50);
  fw_WatchSocket(b1, fwSocketWatch::Read, RecordAndClose);
  fw_WatchSocket(b2, fwSocketWatch::Read, RecordAndClose);
  g_closeOnRead = {b2};
  Forget(b2);
  Browser_DispatchSocketEvent();
  ASSERT_EQ(g_calls.size(), 1u) << "b2 was closed by b1's callback before its turn";
  EXPECT_EQ(g_calls[0].socket, b1);
}

// Readiness that was found and posted, used up on the UI thread
// before the message is dispatched: the data read, or the socket closed and
// its number given to a new socket that is not ready. The dispatch reports
// only what is still ready, and the watch stays for what comes later.
TEST_F(PortSockets, ReadinessUsedUpBeforeTheDispatchIsNotReported) {
  enum class Use { Read, CloseAndReopen };
  for (Use use : {Use::Read, Use::CloseAndReopen}) {
    SCOPED_TRACE(use == Use::Read ? "read" : "closed and reopened");
    g_calls.clear();
    fwSocketHandle client = 0, server = 0;
    ASSERT_TRUE(Pair(&client, &server));
    int32_t sent = 0;
    ASSERT_EQ(fw_SocketSend(client, "x", 1, &sent), FW_PORT_OK);
    E().host().Pump();
    fw_WatchSocket(server, fwSocketWatch::Read, Record);
    // Looked at without taking it: message 2033 waits in the queue, posted by
    // the poll thread or by the queue's own report of the watch.
    MSG waiting = {};
    bool posted = false;
    for (int i = 0; i < 3000 && !posted; ++i) {
      posted = PeekMessageW(&waiting, nullptr, WM_CB_SOCKET_READY, WM_CB_SOCKET_READY, PM_NOREMOVE);
      if (!posted) Sleep(1);
    }
    ASSERT_TRUE(posted) << "the byte was found and message 2033 posted";

    fwSocketHandle watched = server;
    if (use == Use::Read) {
      char byte = 0;
      int32_t got = 0;
      ASSERT_EQ(fw_SocketRecv(server, &byte, 1, &got), FW_PORT_OK);
      ASSERT_EQ(got, 1);
    } else {
      ASSERT_EQ(fw_SocketClose(server), FW_PORT_OK);
      Forget(server);
      watched = Open();
      ASSERT_EQ(watched, server) << "the new socket takes the closed one's number";
      fw_WatchSocket(watched, fwSocketWatch::Read, Record);
    }
    E().host().PumpFor(150);
    EXPECT_TRUE(g_calls.empty()) << "nothing is ready any more";
    EXPECT_EQ(fw_GetSocketPollerInfo().readWatched, 1u) << "the socket stays watched";

    if (use == Use::Read) {
      ASSERT_EQ(fw_SocketSend(client, "y", 1, &sent), FW_PORT_OK);
      ASSERT_TRUE(PumpUntilCalls(1)) << "the next byte is reported";
      EXPECT_EQ(g_calls[0].socket, server);
    } else {
      fw_WatchSocket(watched, fwSocketWatch::Read, nullptr);
    }
  }
}

// Once a post of the poll thread has been answered with a ready socket, the
// watch reports to the host window's queue itself: the host, waiting on its
// queue, wakes on the next readiness with no post of the poll thread between.
TEST_F(PortSockets, ReadinessAfterAnAnsweredPostComesThroughTheQueueItself) {
  fwSocketHandle client = 0, server = 0;
  ASSERT_TRUE(Pair(&client, &server));
  for (size_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const uint32_t posts = fw_GetSocketPollerInfo().posts;
    E().host().ClearMessages();
    fw_WatchSocket(server, fwSocketWatch::Read, Record);
    int32_t sent = 0;
    ASSERT_EQ(fw_SocketSend(client, "x", 1, &sent), FW_PORT_OK);
    ASSERT_TRUE(PumpUntilCalls(round));
    EXPECT_EQ(g_calls.back().socket, server);
    EXPECT_GE(E().host().Count(WM_CB_SOCKET_READY), 1) << "readiness arrives as message 2033";
    char byte = 0;
    int32_t got = 0;
    ASSERT_EQ(fw_SocketRecv(server, &byte, 1, &got), FW_PORT_OK);
    if (round > 1) {
      EXPECT_EQ(fw_GetSocketPollerInfo().posts, posts) << "no post of the poll thread";
    }
  }
}

// A socket that becomes ready while the dispatch runs its callbacks (here:
// because of one of them) is reported by that same dispatch, with no second
// trip through the poll thread; a socket that stays ready and is watched
// again by its own callback does not hold the dispatch for ever.
TEST_F(PortSockets, ReadinessThatComesDuringADispatchIsReportedByIt) {
  fwSocketHandle a1 = 0, b1 = 0, a2 = 0, b2 = 0;
  ASSERT_TRUE(Pair(&a1, &b1));
  ASSERT_TRUE(Pair(&a2, &b2));
  int32_t sent = 0;
  ASSERT_EQ(fw_SocketSend(a1, "1", 1, &sent), FW_PORT_OK);
  Sleep(50);
  // One read callback serves both sockets; it sends once.
  g_sendOnCall = a2;
  g_sendTo = b2;
  fw_WatchSocket(b1, fwSocketWatch::Read, RecordAndSend);
  fw_WatchSocket(b2, fwSocketWatch::Read, RecordAndSend);
  EXPECT_EQ(Browser_DispatchSocketEvent(), 1);
  ASSERT_EQ(g_calls.size(), 2u) << "b2's byte came during b1's callback";
  EXPECT_EQ(g_calls[0].socket, b1);
  EXPECT_EQ(g_calls[1].socket, b2);
  EXPECT_EQ(fw_GetSocketPollerInfo().readWatched, 0u);

  g_calls.clear();
  fw_WatchSocket(b1, fwSocketWatch::Read, RecordAndWatchAgain);
  EXPECT_EQ(Browser_DispatchSocketEvent(), 1);
  EXPECT_GE(g_calls.size(), 1u);
  EXPECT_LE(g_calls.size(), 8u) << "the dispatch ends while b1 stays ready";
  fw_WatchSocket(b1, fwSocketWatch::Read, nullptr);
}

// Watch changes made inside a dispatch (by a callback) or under a wake hold
// reach the poll thread when these end: a socket ready before it is watched
// there is reported, with no other change to set the poll thread looking.
TEST_F(PortSockets, WatchesMadeInADispatchOrAHoldAreReported) {
  enum class Where { Callback, Hold };
  for (Where where : {Where::Callback, Where::Hold}) {
    SCOPED_TRACE(where == Where::Callback ? "in a callback" : "under a hold");
    g_calls.clear();
    fwSocketHandle client = 0, server = 0;
    ASSERT_TRUE(Pair(&client, &server));
    int32_t sent = 0;
    ASSERT_EQ(fw_SocketSend(client, "x", 1, &sent), FW_PORT_OK);
    E().host().PumpFor(50);
    if (where == Where::Callback) {
      // The client's write readiness starts a dispatch whose callback
      // watches the server, readable by then.
      g_watchOnCall = server;
      fw_WatchSocket(client, fwSocketWatch::Write, RecordAndWatch);
      ASSERT_TRUE(PumpUntilCalls(1));
      EXPECT_EQ(g_calls[0].socket, client);
    } else {
      fwSocketWakeHold hold;
      fw_WatchSocket(client, fwSocketWatch::Write, Record);
      fw_WatchSocket(client, fwSocketWatch::Write, nullptr);
      fw_WatchSocket(server, fwSocketWatch::Read, Record);
    }
    // The client's call (in a callback) may be followed at once by the
    // server's, within the same pumping.
    const size_t before = where == Where::Callback ? 1 : 0;
    ASSERT_TRUE(PumpUntilCalls(before + 1)) << "the server's byte is reported";
    EXPECT_EQ(g_calls[before].socket, server);
    EXPECT_EQ(g_calls[before].kind, FW_SOCKET_READABLE);
    E().host().PumpFor(150);
    EXPECT_EQ(g_calls.size(), before + 1) << "nothing else is watched any more";
  }
}

// A socket that is not connected is never readable to select, though the
// system reports it as hung up: watched for reading, it brings no callback
// and does not keep the poll thread posting and looking again and again.
TEST_F(PortSockets, UnconnectedSocketWatchedForReadingKeepsThePollThreadQuiet) {
  fwSocketHandle s = Open();
  ASSERT_NE(s, 0u);
  E().host().PumpFor(150);
  const fwSocketPollerInfo before = fw_GetSocketPollerInfo();
  fw_WatchSocket(s, fwSocketWatch::Read, Record);
  E().host().PumpFor(600);
  const fwSocketPollerInfo after = fw_GetSocketPollerInfo();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_LE(after.posts - before.posts, 2u) << "one post at most before the dispatch finds nothing";
  EXPECT_LE(after.polls - before.polls, 20u) << "two looks per period at most";
  EXPECT_EQ(after.readWatched, 1u);
  fw_WatchSocket(s, fwSocketWatch::Read, nullptr);
}

TEST_F(PortSockets, PollThreadSleepsWhileNoSocketIsOpen) {
  ASSERT_EQ(fw_GetSocketPollerInfo().openSockets, 0u);
  Sleep(150);
  uint32_t polls = fw_GetSocketPollerInfo().polls;
  Sleep(350);
  EXPECT_LE(fw_GetSocketPollerInfo().polls, polls + 1) << "no open socket: the thread is suspended";

  fwSocketHandle s = Open();
  ASSERT_NE(s, 0u);
  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, 1u);
  polls = fw_GetSocketPollerInfo().polls;
  Sleep(650);
  EXPECT_GE(fw_GetSocketPollerInfo().polls, polls + 2) << "the first socket resumes it (one pass every 100 ms)";

  ASSERT_EQ(fw_SocketClose(s), FW_PORT_OK);
  Forget(s);
  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, 0u);
  EXPECT_EQ(fw_SocketPollerRemoveUser(), 0) << "the count was already 0";
  Sleep(150);
  polls = fw_GetSocketPollerInfo().polls;
  Sleep(350);
  EXPECT_LE(fw_GetSocketPollerInfo().polls, polls + 1);
}

TEST_F(PortSockets, CallsWithSocketZeroFailWithoutThePlatform) {
  char buffer[8] = {};
  int32_t count = 1234;
  fwSocketAddress a = Loopback(9);
  EXPECT_EQ(fw_SocketConnect(0, &a), FW_PORT_FAIL);
  EXPECT_EQ(fw_SocketClose(0), FW_PORT_FAIL);
  EXPECT_EQ(fw_SocketSend(0, buffer, 1, &count), FW_PORT_FAIL);
  EXPECT_EQ(fw_SocketRecv(0, buffer, 1, &count), FW_PORT_FAIL);
  EXPECT_EQ(fw_SocketBind(0, &a), FW_PORT_FAIL);
  EXPECT_EQ(fw_SocketSendTo(0, buffer, 1, &a, &count), FW_PORT_FAIL);
  EXPECT_EQ(fw_SocketRecvFrom(0, buffer, 1, &a, &count), FW_PORT_FAIL);
  EXPECT_EQ(count, 1234) << "the count is untouched";
  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, 0u);
}

TEST_F(PortSockets, HandleIsNeverZeroEvenWhenDescriptorZeroIsFree) {
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  fwSocketHandle s = fw_SocketCreate(0);
  fwSocketHandle t = fw_SocketCreate(1);
  dup2(saved, 0);
  close(saved);
  ASSERT_NE(s, 0u);
  ASSERT_NE(t, 0u);
  open_.push_back(s);
  open_.push_back(t);
  fwSocketAddress any = Loopback(0);
  EXPECT_EQ(fw_SocketBind(s, &any), FW_PORT_OK);
  EXPECT_EQ(fw_SocketListen(s, 1), FW_PORT_OK);
  EXPECT_NE(LocalPort(s), 0);
}

TEST_F(PortSockets, DatagramsToAndFromAnEchoPeer) {
  peer::Process echo({"-c", R"PY(
import socket
from peer_socket import listen
s = listen(kind=socket.SOCK_DGRAM)
s.settimeout(20)
while True:
    data, addr = s.recvfrom(65536)
    s.sendto(data, addr)
)PY"});
  int port = peer::ReadPort(echo);
  ASSERT_NE(port, 0);
  fwSocketHandle s = Open(1);
  ASSERT_NE(s, 0u);
  fwSocketAddress to = Loopback(uint16_t(port));
  int32_t count = -5;
  ASSERT_EQ(fw_SocketSendTo(s, "ping", 4, &to, &count), FW_PORT_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(fw_SocketSendTo(s, "ping", 4, &to, nullptr), FW_PORT_FAIL) << "no count: failure";

  fw_WatchSocket(s, fwSocketWatch::Read, Record);
  ASSERT_TRUE(PumpUntilCalls(1));
  char buffer[16] = {};
  fwSocketAddress from = {};
  count = -5;
  ASSERT_EQ(fw_SocketRecvFrom(s, buffer, sizeof buffer, &from, &count), FW_PORT_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  EXPECT_EQ(from.address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(from.port), port);

  // An empty datagram and a missing sender record are failures, reported as
  // plain failures (no stale "would block"), with the count untouched.
  ASSERT_EQ(fw_SocketSendTo(s, "x", 0, &to, &count), FW_PORT_FAIL);
  EXPECT_EQ(count, 0);
  Sleep(100);
  count = 99;
  EXPECT_EQ(fw_SocketRecvFrom(s, buffer, sizeof buffer, &from, &count), FW_PORT_FAIL);
  EXPECT_EQ(count, 99);
  ASSERT_EQ(fw_SocketSendTo(s, "pong", 4, &to, &count), FW_PORT_OK);
  Sleep(100);
  count = 99;
  EXPECT_EQ(fw_SocketRecvFrom(s, buffer, sizeof buffer, nullptr, &count), FW_PORT_FAIL);
  EXPECT_EQ(count, 99);
  EXPECT_EQ(fw_SocketRecvFrom(s, buffer, sizeof buffer, &from, &count), FW_E_WOULD_BLOCK) << "nothing left";
}

// Sockets that stay open while the network stops and starts again are
// counted by the new poller, less those closed while it was stopped; the
// poll thread runs for them at once and sleeps when the last one closes.
TEST_F(PortSockets, SocketsOpenAcrossARestartKeepTheirCount) {
  fwSocketHandle client = 0, server = 0;
  ASSERT_TRUE(Pair(&client, &server));  // a listener, a client and an accepted socket
  fwSocketHandle spare = Open();
  ASSERT_NE(spare, 0u);
  ASSERT_EQ(fw_GetSocketPollerInfo().openSockets, 4u);
  ASSERT_EQ(fw_NetCleanup(), FW_PORT_OK);
  ASSERT_EQ(fw_SocketClose(spare), FW_PORT_OK);
  Forget(spare);
  ASSERT_EQ(fw_NetStartup(), FW_PORT_OK);
  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, 3u);
  fw_WatchSocket(client, fwSocketWatch::Write, Record);
  ASSERT_TRUE(PumpUntilCalls(1)) << "the poll thread runs for the sockets still open";
  EXPECT_EQ(g_calls.back().socket, client);
  for (fwSocketHandle s : open_) fw_SocketClose(s);
  open_.clear();
  EXPECT_EQ(fw_GetSocketPollerInfo().openSockets, 0u);
  EXPECT_EQ(fw_SocketPollerRemoveUser(), 0) << "the count was already 0";
}

TEST_F(PortSockets, PollerStopsAndStartsWhileSocketsAreReady) {
  fwSocketHandle client = 0, server = 0;
  ASSERT_TRUE(Pair(&client, &server));
  // A ready socket keeps the poll thread posting; stop and start the network
  // under it again and again. The thread ends before its record goes.
  for (int i = 0; i < 20; ++i) {
    fw_WatchSocket(client, fwSocketWatch::Write, Record);
    Sleep(i % 3 == 0 ? 15 : 1);
    ASSERT_EQ(fw_NetCleanup(), FW_PORT_OK);
    EXPECT_FALSE(fw_GetSocketPollerInfo().exists);
    ASSERT_EQ(fw_NetStartup(), FW_PORT_OK);
    ASSERT_TRUE(fw_GetSocketPollerInfo().exists);
    // The new poller counts the sockets that stayed open.
    ASSERT_EQ(fw_GetSocketPollerInfo().openSockets, open_.size());
  }
  fw_WatchSocket(client, fwSocketWatch::Write, Record);
  ASSERT_TRUE(PumpUntilCalls(1));
  EXPECT_EQ(g_calls.back().socket, client);
}

}  // namespace
