// Host-name lookups at once and on lookup threads, their hand-over to the UI
// thread after host messages, their log lines and their clean-up; network
// start-up; address and byte-order conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "framework/fwStart.h"
#include "framework/port/fwDns.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwNetwork.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/common/support/debug_lines.h"

namespace {

// A name no name server knows. Only looked up when the test program has a
// network of its own, so that no query can leave the machine.
constexpr const char* kUnknownName = "no-such-host.invalid";
// Read from the lowest byte up, this gives the parts of the address in order: 0x7F is 127, then 0,
// 0 and 1.
constexpr uint32_t kLoopback = 0x0100007Fu;  // 127.0.0.1 in network order

// One entry for one call of OnLookup. The name is copied into a string, so a test can read it
// after the callback has returned, whatever becomes of the result record.
struct Delivery {
  uint32_t event;
  std::string name;
  uint32_t address;
  DWORD thread;
};
// Global because the lookup callback gets no context pointer through which a test could pass its
// own list. SetUp empties it, or deliveries of an earlier test would be counted again.
std::vector<Delivery> g_deliveries;

void OnLookup(uint32_t event, fwDnsResult* result) {
  g_deliveries.push_back({event, result->name, result->address, GetCurrentThreadId()});
}

// Polls in steps of 5 ms, 2000 times with the default limit. It neither pumps nor sends messages,
// so waiting here delivers nothing. Delivery takes lookups off the finished count, so wait before
// sending the message that drains them.
bool WaitFinished(uint32_t n, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (fw_FinishedLookupCount() >= n) return true;
    Sleep(5);
  }
  return false;
}

class Lookups : public engine::EngineTest {
 protected:
  // The engine starts first, since the network instance exists only on a started library. The line
  // capture begins after that and ends before the engine is torn down, so it lives wholly inside
  // the engine's life.
  void SetUp() override {
    engine::EngineTest::SetUp();
    ASSERT_NE(mwNetwork::GetInstance(), nullptr);
    g_deliveries.clear();
    debug_.emplace();
  }
  void TearDown() override {
    debug_.reset();
    engine::EngineTest::TearDown();
  }
  // The second name of a pair of lookups: one that fails where that can be
  // done without a name server, else a second one that succeeds.
  static const char* OtherName() { return peer::Isolated() ? kUnknownName : "127.0.0.1"; }
  // Must stay in step with OtherName: a failed lookup is delivered with address 0, and the numeric
  // name with the loopback address.
  static uint32_t OtherAddress() { return peer::Isolated() ? 0u : kLoopback; }

  std::optional<testdebug::DebugLines> debug_;
};

TEST_F(Lookups, SynchronousAnswers) {
  uint32_t address = 0xDEADBEEF;
  EXPECT_EQ(fw_ResolveHost(OnLookup, "localhost", &address, 0), FW_PORT_OK);
  EXPECT_EQ(address, kLoopback);
  // Cleared because the first lookup already left the loopback address here. Without this the next
  // check would pass even if nothing were written.
  address = 0;
  EXPECT_EQ(fw_ResolveHost(OnLookup, "127.0.0.1", &address, 0), FW_PORT_OK);
  EXPECT_EQ(address, kLoopback);
  EXPECT_TRUE(g_deliveries.empty()) << "a synchronous lookup calls nobody";
  if (!peer::Isolated()) GTEST_SKIP() << "no private network: an unknown name is not looked up";
  address = 0xDEADBEEF;
  EXPECT_EQ(fw_ResolveHost(OnLookup, kUnknownName, &address, 0), FW_PORT_FAIL);
  EXPECT_EQ(address, 0xDEADBEEFu) << "a failed lookup leaves the address alone";
}

TEST_F(Lookups, TwoInFlightEachReachTheirCallbackOnceAfterTheNextMessage) {
  // Both lookups get the same variable, preset to a value that no answer has, so a write by either
  // one would show.
  uint32_t address = 0x11111111;
  ASSERT_EQ(fw_ResolveHost(OnLookup, "localhost", &address, 1), FW_E_WOULD_BLOCK);
  ASSERT_EQ(fw_ResolveHost(OnLookup, OtherName(), &address, 1), FW_E_WOULD_BLOCK);
  EXPECT_EQ(address, 0x11111111u) << "the asynchronous answer does not touch the address";
  // Both must have finished before the message is sent. One message drains what is finished at
  // that moment, and the later check expects two deliveries from it.
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(fw_PendingLookupCount(), 0u);
  E().host().Pump();
  EXPECT_TRUE(g_deliveries.empty()) << "finished lookups wait for a host message";

  E().Send(WM_ACTIVATE, 1);  // any message that is not dropped early
  ASSERT_EQ(g_deliveries.size(), 2u);
  EXPECT_EQ(fw_FinishedLookupCount(), 0u);
  // The deliveries are told apart by name and counted, so the order in which the two arrive is
  // left open.
  int seenLocal = 0, seenOther = 0;
  for (const Delivery& d : g_deliveries) {
    EXPECT_EQ(d.event, EV_USER);
    EXPECT_EQ(d.thread, GetCurrentThreadId());
    if (d.name == "localhost") {
      ++seenLocal;
      EXPECT_EQ(d.address, kLoopback);
    } else {
      ++seenOther;
      EXPECT_EQ(d.name, OtherName());
      EXPECT_EQ(d.address, OtherAddress());
    }
  }
  EXPECT_EQ(seenLocal, 1);
  EXPECT_EQ(seenOther, 1);

  // The two log lines of each lookup, with the same record address.
  std::regex query(R"(^\[([0-9a-f]{8})\]DSN Query \[(.*)\]\n$)");
  // For localhost the line ends in [localhost][16777343], which is 0x0100007F in decimal. The
  // query pattern cannot match such a line, because it wants the opening bracket right after
  // "Query ".
  std::regex result(R"(^\[([0-9a-f]{8})\]DSN Query Result \[(.*)\]\[(\d+)\]\n$)");
  std::vector<std::pair<std::string, std::string>> queries, results;
  for (const std::string& line : debug_->Lines()) {
    std::smatch m;
    if (std::regex_match(line, m, query)) queries.emplace_back(m[1], m[2]);
    if (std::regex_match(line, m, result)) {
      results.emplace_back(m[1], m[2]);
      EXPECT_EQ(std::stoul(m[3]), m[2] == "localhost" ? kLoopback : OtherAddress());
    }
  }
  ASSERT_EQ(queries.size(), 2u);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(queries[0].second, "localhost");
  EXPECT_EQ(queries[1].second, OtherName());
  for (const auto& r : results) {
    bool matched = false;
    // The pair holds record address and name, so a result with the right name but the record of
    // the other query does not match.
    for (const auto& q : queries) matched |= (q == r);
    EXPECT_TRUE(matched) << "result line of " << r.second << " names its query's record";
  }

  // A second message of the same kind would deliver again if the first had left anything in the
  // finished list.
  E().Send(WM_ACTIVATE, 1);
  EXPECT_EQ(g_deliveries.size(), 2u) << "each callback exactly once";
}

TEST_F(Lookups, NoDeliveryWhileTheLibraryIsInactive) {
  uint32_t address = 0;
  ASSERT_EQ(fw_ResolveHost(OnLookup, "localhost", &address, 1), FW_E_WOULD_BLOCK);
  ASSERT_TRUE(WaitFinished(1));
  // The first message makes the library inactive, and the second reaches it while it already is.
  // Neither may drain the finished lookup, which has to be kept until the activation below.
  E().Send(WM_ACTIVATE, 0);
  E().Send(WM_ACTIVATE, 0);
  EXPECT_TRUE(g_deliveries.empty());
  E().Send(WM_ACTIVATE, 1);
  ASSERT_EQ(g_deliveries.size(), 1u);
  EXPECT_EQ(g_deliveries[0].address, kLoopback);
}

TEST_F(Lookups, ManyLookupsRunOneAtATimeAndAllArrive) {
  constexpr int kCount = 12;
  uint32_t address = 0;
  for (int i = 0; i < kCount; ++i) {
    // Even turns ask for the number and odd turns for the name, six of each. Both stand for the
    // loopback address, so one check fits the whole list.
    ASSERT_EQ(fw_ResolveHost(OnLookup, i % 2 ? "localhost" : "127.0.0.1", &address, 1), FW_E_WOULD_BLOCK);
  }
  ASSERT_TRUE(WaitFinished(kCount));
  // A single message must hand over the 12 finished lookups together, not one lookup per message.
  E().Send(WM_ACTIVATE, 1);
  ASSERT_EQ(g_deliveries.size(), size_t(kCount));
  for (const Delivery& d : g_deliveries) EXPECT_EQ(d.address, kLoopback) << d.name;
}

TEST_F(Lookups, CleanupDropsUnfinishedAndUndeliveredLookupsWithoutCalls) {
  uint32_t address = 0;
  ASSERT_EQ(fw_ResolveHost(OnLookup, "localhost", &address, 1), FW_E_WOULD_BLOCK);
  // Waiting here makes sure that one lookup is in the finished state before the others are
  // started, so the clean-up meets an undelivered result.
  ASSERT_TRUE(WaitFinished(1));
  // One finished and not delivered, more still running when the library
  // stops: the clean-up waits for the running ones and frees every record.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(fw_ResolveHost(OnLookup, OtherName(), &address, 1), FW_E_WOULD_BLOCK);
  // The closing message stops the library before any drain could run.
  Browser_Finalize();
  ASSERT_FALSE(fw_LibraryState().started);
  EXPECT_TRUE(g_deliveries.empty());
  EXPECT_EQ(fw_PendingLookupCount(), 0u);
  EXPECT_EQ(fw_FinishedLookupCount(), 0u);
  EXPECT_FALSE(fw_GetSocketPollerInfo().exists);
}

TEST_F(Lookups, AddressConversions) {
  struct Row {
    const char* text;
    fwResult result;
    uint32_t address;
  };
  const Row rows[] = {{"127.0.0.1", FW_PORT_OK, kLoopback},
                      {"10.1.2.3", FW_PORT_OK, 0x0302010Au},
                      {"255.255.255.255", FW_PORT_FAIL, 0xFFFFFFFFu},
                      {"not an address", FW_PORT_FAIL, 0xFFFFFFFFu}};
  for (const Row& row : rows) {
    uint32_t a = 0;
    EXPECT_EQ(fw_InetAddr(row.text, &a), row.result) << row.text;
    EXPECT_EQ(a, row.address) << row.text << ": the platform's answer is stored in every case";
    a = 0;
    EXPECT_EQ(E().System()->InetAddr(row.text, &a), row.result) << row.text;
    EXPECT_EQ(a, row.address);
  }

  char text[16];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(fw_InetNtoA(0x0302010Au, text, sizeof text), FW_PORT_OK);
  EXPECT_STREQ(text, "10.1.2.3");
  EXPECT_EQ(E().System()->InetNtoA(kLoopback, text, 10), FW_PORT_OK) << "exactly the text and its zero";
  EXPECT_STREQ(text, "127.0.0.1");
  // Refilled so that the check after the failing call can tell an untouched buffer from the text
  // left by the last success.
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(fw_InetNtoA(kLoopback, text, 9), FW_PORT_FAIL) << "too small: a plain failure";
  EXPECT_EQ(text[0], '#') << "and the buffer is not written";
  EXPECT_EQ(fw_InetNtoA(kLoopback, nullptr, 16), FW_PORT_FAIL);
  EXPECT_TRUE(fw_Failed(E().System()->InetNtoA(kLoopback, nullptr, 0)));
}

TEST_F(Lookups, ByteOrder) {
  uint16_t s = 0;
  uint32_t l = 0;
  ISystem* sys = E().System();
  EXPECT_EQ(fw_HToNS(0x1234, &s), FW_PORT_OK);
  EXPECT_EQ(s, 0x3412);
  // The argument is 32 bits wide. The upper half 0xABCD is dropped and 0x1234 is swapped to
  // 0x3412.
  EXPECT_EQ(fw_NToHS(0xABCD1234u, &s), FW_PORT_OK) << "only the low 16 bits count";
  EXPECT_EQ(s, 0x3412);
  EXPECT_EQ(fw_HToNL(0x12345678u, &l), FW_PORT_OK);
  EXPECT_EQ(l, 0x78563412u);
  EXPECT_EQ(fw_NToHL(0x78563412u, &l), FW_PORT_OK);
  EXPECT_EQ(l, 0x12345678u);
  EXPECT_EQ(sys->HToNS(0x0102, &s), FW_PORT_OK);
  EXPECT_EQ(s, 0x0201);
  EXPECT_EQ(sys->NToHS(0x0201, &s), FW_PORT_OK);
  EXPECT_EQ(s, 0x0102);
  EXPECT_EQ(sys->HToNL(1, &l), FW_PORT_OK);
  EXPECT_EQ(l, 0x01000000u);
  EXPECT_EQ(sys->NToHL(0x01000000u, &l), FW_PORT_OK);
  EXPECT_EQ(l, 1u);
}

// The state is 3 while the connection is closed and 1 while it is open. Closing must bring back
// the same value as before the first opening.
TEST_F(Lookups, DataConnectionState) {
  uint32_t state = 0;
  ASSERT_EQ(fw_GetDataConnectionState(&state), FW_PORT_OK);
  EXPECT_EQ(state, 3u) << "closed until opened";
  EXPECT_EQ(fw_OpenDataConnection(), FW_PORT_OK);
  fw_GetDataConnectionState(&state);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(fw_CloseDataConnection(), FW_PORT_OK);
  fw_GetDataConnectionState(&state);
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(fw_GetDataConnectionState(nullptr), FW_PORT_FAIL);
}

// Start-up without a library around it.
int g_granted = 0x0101;
int g_startupAnswer = 0;
// Stands in for the platform's start-up call. It ignores the requested version and answers with
// the two globals, which the test sets before each start.
int FakeStartup(uint16_t, uint16_t* granted) {
  *granted = uint16_t(g_granted);
  return g_startupAnswer;
}

TEST(NetStartup, FailuresAreReportedAsFailures) {
  struct Row {
    int answer;
    int granted;
    fwResult expected;
    bool poller;
  };
  // A start succeeds only with answer 0 and version 0x0101. The first row shows that a matching
  // version does not outweigh an error answer, and the next two differ from the wanted version in
  // one or both bytes.
  const Row rows[] = {
      {10091, 0x0101, FW_PORT_FAIL, false},  // the platform cannot start
      {0, 0x0202, FW_PORT_FAIL, false},      // another version
      {0, 0x0001, FW_PORT_FAIL, false},
      {0, 0x0101, FW_PORT_OK, true},
  };
  for (const Row& row : rows) {
    g_startupAnswer = row.answer;
    g_granted = row.granted;
    fwResult r = fw_NetStartup(FakeStartup);
    EXPECT_EQ(r, row.expected) << row.answer << " " << row.granted;
    EXPECT_FALSE(fw_Succeeded(r) && fw_Failed(r)) << "never both bits";
    EXPECT_EQ(fw_GetSocketPollerInfo().exists, row.poller);
    // Clean-up also succeeds after a failed start. Running it in each round means that the next
    // row begins without a poller.
    EXPECT_EQ(fw_NetCleanup(), FW_PORT_OK);
    EXPECT_FALSE(fw_GetSocketPollerInfo().exists);
  }
  // The real platform.
  EXPECT_EQ(fw_NetStartup(), FW_PORT_OK);
  uint32_t address = 0;
  EXPECT_EQ(fw_ResolveHost(OnLookup, "localhost", &address, 0), FW_PORT_OK);
  EXPECT_EQ(fw_NetCleanup(), FW_PORT_OK);
}

}  // namespace
