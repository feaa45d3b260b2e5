// The network service on a started library: the data connection and its
// observers, network events through the event queue, the idle close on a
// driven clock, host-name lookups with the address cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/ids/fwEventIds.h"
#include "framework/port/fwDns.h"
#include "framework/port/fwTimer.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSocket.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwScheduler.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/common/support/debug_lines.h"

namespace {

// Drives the one mwNetwork instance through its public calls and compares three views after a
// step: the service's own state and counts, the port's connection state, and what the callbacks
// recorded. Observe and OnResolved append to the file-wide vectors g_heard and g_looked, which
// SetUp empties, so a test reads its own notifications and not an earlier test's. The idle tests
// move time with Tick, and the lookups that answer later need the host pumped before their result
// can be read.
struct Heard {
  uint32_t code;
  uintptr_t context;
};
std::vector<Heard> g_heard;

// The context is kept as a plain number and not dereferenced, so tests can tell observers apart by
// small integers passed through Ctx.
fwResult Observe(uint32_t code, void* context) {
  g_heard.push_back({code, reinterpret_cast<uintptr_t>(context)});
  return MW_OK;
}
void* Ctx(uintptr_t n) { return reinterpret_cast<void*>(n); }

struct Looked {
  std::string name;
  uint32_t address;
};
std::vector<Looked> g_looked;
// A failed lookup arrives with this same code, so the address, 0 on failure, is what tells the
// outcomes apart.
fwResult OnResolved(uint32_t code, void* data) {
  EXPECT_EQ(code, NET_CODE_LOOKUP_DONE);
  const auto* r = static_cast<const mwNetLookupResult*>(data);
  g_looked.push_back({r->name, r->address});
  return MW_OK;
}

// Keeps the order of arrival. Comparing the result with a whole vector such as {1} proves both
// that observer 1 heard the code once and that nobody else did.
std::vector<uintptr_t> Contexts(uint32_t code) {
  std::vector<uintptr_t> out;
  for (const Heard& h : g_heard) {
    if (h.code == code) out.push_back(h.context);
  }
  return out;
}

class NetworkService : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    // The service's own bookkeeping: without the network's scheduler, which
    // from the network's start is one more observer of the data connection
    // (the tear-down builds it again).
    if (nwScheduler* s = nw_Context().scheduler) s->Destroy();
    net_ = E().Create<mwNetwork>(CLSID_NETWORK);
    ASSERT_NE(net_, nullptr);
    g_heard.clear();
    g_looked.clear();
    uint32_t port = 0;
    // The port has to start closed: OpenConnection takes a different course when the port is
    // already open, and the observer counts in the tests assume a disconnected start.
    fw_GetDataConnectionState(&port);
    ASSERT_EQ(port, NET_STATE_DISCONNECTED);
  }
  void TearDown() override {
    // Closes what a test left open while the library still runs. The null check matters because
    // TearDown also runs after a failed assertion in SetUp.
    if (net_) net_->CloseConnection(Observe, Ctx(999));
    nw_Context().Build();
    engine::EngineTest::TearDown();
  }
  // One tick of the platform timer, 100 ms later on the driven clock, as
  // the host hands it back.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the message goes out, so the handler already sees the new time. Ten
      // ticks make one second.
      engine::ManualTicks::Advance(100);
      E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
    }
  }
  // Asks the port directly instead of net_->State(), so that a service and a port that disagree
  // show up.
  uint32_t PortState() {
    uint32_t s = 0;
    fw_GetDataConnectionState(&s);
    return s;
  }

  // As a member it exists before SetUp starts the library and outlives TearDown.
  engine::ManualTicks ticks_;
  // Not owned: references on the service are not counted, so the fixture has nothing to release.
  mwNetwork* net_ = nullptr;
};

TEST_F(NetworkService, OneServiceByClassIdWithoutReferences) {
  EXPECT_EQ(net_, mwNetwork::GetInstance());
  EXPECT_EQ(E().Create<mwNetwork>(CLSID_NETWORK), net_);
  void* out = nullptr;
  EXPECT_EQ(net_->QueryInterface(CLSID_NETWORK, &out), MW_OK);
  // The result is compared as an INetwork pointer because a void* carries no type: a base class
  // may lie at another address than the whole object.
  EXPECT_EQ(out, static_cast<INetwork*>(net_));
  EXPECT_EQ(net_->QueryInterface(CLSID_SOCKET, &out), MW_FAIL);
  // The failed query clears the pointer that the successful one had stored.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(net_->AddRef(), FW_OK);
  EXPECT_EQ(net_->Release(), FW_OK);
  EXPECT_EQ(net_->Release(), FW_OK);
  EXPECT_EQ(mwNetwork::PeekInstance(), net_) << "releases count nothing";
}

TEST_F(NetworkService, ParametersAreChecked) {
  uint32_t address = 0;
  EXPECT_EQ(net_->OpenConnection(nullptr, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(net_->CloseConnection(nullptr, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(net_->GetConnectionState(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(net_->ResolveHost(nullptr, "localhost", &address, nullptr, 0), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(net_->ResolveHost(OnResolved, nullptr, &address, nullptr, 0), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(net_->ResolveHost(OnResolved, "localhost", nullptr, nullptr, 0), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(net_->SetDisabled(1), FW_OK);
  EXPECT_EQ(net_->OpenConnection(Observe, Ctx(1)), MW_FAIL);
  EXPECT_EQ(net_->SetDisabled(0), FW_OK);
  // Observe was passed to the disabled open as well, so this shows that a refusal is told by the
  // return value alone.
  EXPECT_TRUE(g_heard.empty());

  EXPECT_EQ(net_->SetTimeouts(9), MW_OK);
  EXPECT_EQ(net_->ConnectTimeout(), 9u);
  EXPECT_EQ(net_->CloseTimeout(), 9u);
  EXPECT_EQ(net_->SetTimeout(1, 3), MW_OK);
  EXPECT_EQ(net_->SetTimeout(3, 4), MW_OK);
  // Selector 1 sets the connect timeout and 3 the close timeout. Selector 2 is accepted too, but
  // its 7 appears in neither of the values read below.
  EXPECT_EQ(net_->SetTimeout(2, 7), MW_OK);
  EXPECT_EQ(net_->ConnectTimeout(), 3u);
  EXPECT_EQ(net_->CloseTimeout(), 4u);
}

TEST_F(NetworkService, ObserversHearOpenAndCloseButNeverTheCaller) {
  uint32_t state = 77;
  EXPECT_EQ(net_->GetConnectionState(&state), MW_OK);
  EXPECT_EQ(state, NET_STATE_DISCONNECTED) << "taken from the port while the service knows none";

  EXPECT_EQ(net_->AddObserver(Observe, Ctx(1)), MW_OK);
  EXPECT_EQ(net_->WaiterCount(), 1u) << "disconnected: a waiter only";
  EXPECT_EQ(net_->HolderCount(), 0u);

  EXPECT_EQ(net_->OpenConnection(Observe, Ctx(2)), MW_OK);
  EXPECT_EQ(net_->State(), NET_STATE_CONNECTED);
  EXPECT_EQ(PortState(), NET_STATE_CONNECTED);
  EXPECT_EQ(Contexts(NET_CODE_CONNECTED), std::vector<uintptr_t>{1}) << "the caller hears nothing";
  EXPECT_EQ(net_->WaiterCount(), 0u);

  g_heard.clear();
  EXPECT_EQ(net_->AddObserver(Observe, Ctx(3)), MW_OK);
  EXPECT_EQ(net_->AddObserver(Observe, Ctx(3)), MW_OK);
  EXPECT_EQ(net_->WaiterCount(), 0u) << "connected: a holder only, once";
  // Exactly one holder, context 3: neither the waiter told of the connection (1) nor the caller
  // that opened it (2) was turned into a holder.
  EXPECT_EQ(net_->HolderCount(), 1u);

  EXPECT_EQ(net_->CloseConnection(Observe, Ctx(4)), MW_OK);
  EXPECT_EQ(net_->State(), NET_STATE_DISCONNECTED);
  EXPECT_EQ(PortState(), NET_STATE_DISCONNECTED);
  EXPECT_EQ(Contexts(NET_CODE_DISCONNECTED), std::vector<uintptr_t>{3});
  EXPECT_EQ(net_->HolderCount(), 0u);

  // The port already open: every waiter but the caller hears "connected".
  g_heard.clear();
  EXPECT_EQ(net_->AddObserver(Observe, Ctx(5)), MW_OK);
  EXPECT_EQ(net_->AddObserver(Observe, Ctx(6)), MW_OK);
  EXPECT_EQ(net_->RemoveObserver(Observe, Ctx(6)), MW_OK);
  EXPECT_EQ(net_->RemoveObserver(Observe, Ctx(6)), MW_FAIL);
  // Opened behind the service's back, at the port. Context 7 then registers and is also the
  // caller, so it is left out, while 5 is told although it uses the same function: callback and
  // context together identify an observer.
  ASSERT_EQ(fw_OpenDataConnection(), FW_PORT_OK);
  EXPECT_EQ(net_->AddObserver(Observe, Ctx(7)), MW_OK);
  EXPECT_EQ(net_->OpenConnection(Observe, Ctx(7)), MW_OK);
  EXPECT_EQ(Contexts(NET_CODE_CONNECTED), std::vector<uintptr_t>{5});
}

TEST_F(NetworkService, NetworkEventsArriveThroughTheQueue) {
  struct Step {
    uint32_t code;
    uintptr_t data;
    uint32_t state;
  };
  // The order of the rows matters. The last one carries a code the others do not use and expects
  // the state left by the row before it. State is read right after each post, with no pumping
  // between.
  const Step steps[] = {
      {NET_CODE_CONNECTING, 0, NET_STATE_CONNECTING}, {NET_CODE_STATE_RESET, 0, NET_STATE_NONE},
      {NET_CODE_CONNECTED, 60, NET_STATE_CONNECTED},  {NET_CODE_CLOSING, 0, NET_STATE_CLOSING},
      {NET_CODE_DISCONNECTED, 0, NET_STATE_DISCONNECTED}, {0x1234, 0, NET_STATE_DISCONNECTED},
  };
  for (const Step& s : steps) {
    mwNetwork::PostNetworkEvent(s.code, s.data);
    EXPECT_EQ(net_->State(), s.state) << std::hex << s.code;
  }
  // The 60 came with the third row and outlasts the closing and disconnected events after it.
  EXPECT_EQ(net_->IdleTime(), 60) << "a connect with data sets an idle time when none was set";
  EXPECT_EQ(net_->IdleCountdown(), 60);
  mwNetwork::PostNetworkEvent(NET_CODE_CONNECTED, 5);
  EXPECT_EQ(net_->IdleTime(), 60) << "but never replaces one";
  // A socket event for a socket nobody holds is dropped.
  mwNetwork::PostSocketEvent(424242, 4);
  mwNetwork::PostSocketEvent(424242, 64);
  EXPECT_EQ(net_->SocketCount(), 0u);
}

TEST_F(NetworkService, IdleCloseAfterTheSetSecondsWithoutActivity) {
  ASSERT_EQ(net_->OpenConnection(Observe, Ctx(1)), MW_OK);
  ASSERT_EQ(net_->AddObserver(Observe, Ctx(2)), MW_OK);
  ASSERT_EQ(net_->SetIdleClose(1, 30), MW_OK);
  ASSERT_TRUE(net_->HasIdleTimer());
  // Tick passes this handle in WM_TIMER, so without a timer the seconds below would not be
  // counted.
  ASSERT_NE(fw_GetPlatformTimer(), nullptr);
  Tick(300);  // 30 seconds
  // 300 ticks take the countdown from 30 to 0 without closing. The close comes with the next full
  // second, which finds it already at 0.
  EXPECT_EQ(net_->IdleCountdown(), 0);
  EXPECT_EQ(PortState(), NET_STATE_CONNECTED);
  EXPECT_TRUE(g_heard.empty());
  Tick(10);  // the 31st second
  EXPECT_EQ(PortState(), NET_STATE_DISCONNECTED);
  EXPECT_EQ(Contexts(NET_CODE_DISCONNECTED), std::vector<uintptr_t>{2});
  EXPECT_FALSE(net_->HasIdleTimer()) << "the close stops the idle timer";
}

TEST_F(NetworkService, SocketActivityRestartsTheIdleCountdown) {
  ASSERT_EQ(net_->OpenConnection(Observe, Ctx(1)), MW_OK);
  ASSERT_EQ(net_->SetIdleClose(1, 3), MW_OK);
  mwSocket* socket = E().Create<mwSocket>(CLSID_SOCKET);
  ASSERT_NE(socket, nullptr);
  // Eight seconds are well past the limit of 3. Each pass counts one second down, and the open and
  // close put the countdown back to 3.
  for (int second = 0; second < 8; ++second) {
    Tick(10);
    // Opening and closing count as activity.
    ASSERT_EQ(socket->Open(0), MW_OK);
    ASSERT_EQ(socket->Close(), FW_PORT_OK);
    EXPECT_EQ(net_->IdleCountdown(), 3);
  }
  EXPECT_EQ(PortState(), NET_STATE_CONNECTED);
  socket->Release();
  // Four seconds: three to count down from 3 to 0 and one more to close.
  Tick(40);
  EXPECT_EQ(PortState(), NET_STATE_DISCONNECTED);
}

TEST_F(NetworkService, CloseConnectionClosesOpenSockets) {
  ASSERT_EQ(net_->OpenConnection(Observe, Ctx(1)), MW_OK);
  mwSocket* socket = E().Create<mwSocket>(CLSID_SOCKET);
  ASSERT_NE(socket, nullptr);
  ASSERT_EQ(socket->Open(0), MW_OK);
  // One reference from the creation and one held while the socket is open.
  EXPECT_EQ(socket->RefCount(), 2);
  EXPECT_EQ(net_->CloseConnection(Observe, Ctx(2)), MW_OK);
  EXPECT_EQ(socket->IsOpen(), MW_FAIL);
  EXPECT_EQ(socket->RefCount(), 1) << "the close gave back the open reference";
  EXPECT_EQ(PortState(), NET_STATE_DISCONNECTED);
  socket->Release();
  EXPECT_EQ(net_->SocketCount(), 0u);
}

TEST_F(NetworkService, LookupsAreCachedAndNotStartedTwice) {
  testdebug::DebugLines caught;
  // Started lookups are counted by their debug line, so this text must match the emitted one
  // exactly. The later check for 1 guards against a mismatch that would let the check for 0 pass.
  auto queries = [&] { return caught.CountHolding("]DSN Query ["); };
  uint32_t address = 0;
  ASSERT_EQ(net_->ResolveHost(OnResolved, "localhost", &address, nullptr, 0), MW_OK);
  EXPECT_EQ(address, 0x0100007Fu);
  EXPECT_EQ(net_->CacheCount(), 1u);
  // Cleared so that the next check proves the cached call wrote the address.
  address = 0;
  ASSERT_EQ(net_->ResolveHost(OnResolved, "localhost", &address, Ctx(5), 1), MW_OK) << "from the cache";
  EXPECT_EQ(address, 0x0100007Fu);
  EXPECT_EQ(net_->CacheCount(), 1u);
  EXPECT_EQ(queries(), 0) << "no lookup started";
  EXPECT_EQ(net_->ResolveHost(OnResolved, "LOCALHOST", &address, nullptr, 0), MW_OK);
  EXPECT_EQ(net_->CacheCount(), 2u) << "the cache compares names exactly";

  // Under way: the same caller again starts nothing.
  ASSERT_EQ(net_->ResolveHost(OnResolved, "127.0.0.1", &address, Ctx(1), 1), MW_E_WOULD_BLOCK);
  EXPECT_EQ(net_->ResolveHost(OnResolved, "127.0.0.1", &address, Ctx(1), 1), MW_E_WOULD_BLOCK);
  // With 0 as the last argument the caller does not wait for the lookup under way: it gets a plain
  // failure, and no second query starts.
  EXPECT_EQ(net_->ResolveHost(OnResolved, "127.0.0.1", &address, Ctx(1), 0), MW_FAIL);
  EXPECT_EQ(queries(), 1);
  EXPECT_EQ(net_->PendingLookupCount(), 1u);
  ASSERT_TRUE(E().host().PumpUntil(
      [&] {
        E().Send(WM_ACTIVATE, 1);
        return !g_looked.empty();
      },
      5000));
  // Two identical requests were answered with "would block", yet one callback comes.
  ASSERT_EQ(g_looked.size(), 1u);
  EXPECT_EQ(g_looked[0].name, "127.0.0.1");
  EXPECT_EQ(g_looked[0].address, 0x0100007Fu);
  EXPECT_EQ(net_->PendingLookupCount(), 0u);
  EXPECT_EQ(net_->CachedAddress("127.0.0.1"), 0x0100007Fu);
  address = 0;
  EXPECT_EQ(net_->ResolveHost(OnResolved, "127.0.0.1", &address, Ctx(1), 0), MW_OK);
  EXPECT_EQ(address, 0x0100007Fu);
}

TEST_F(NetworkService, FailedLookupReachesEveryWaiterOfTheNameAndIsNotCached) {
  if (!peer::Isolated()) GTEST_SKIP() << "no private network: an unknown name is not looked up";
  // The top-level name "invalid" is reserved and never resolves.
  const char* name = "nobody-here.invalid";
  uint32_t address = 0;
  ASSERT_EQ(net_->ResolveHost(OnResolved, name, &address, Ctx(1), 1), MW_E_WOULD_BLOCK);
  ASSERT_EQ(net_->ResolveHost(OnResolved, name, &address, Ctx(2), 1), MW_E_WOULD_BLOCK);
  // The contexts differ, so both requests wait, unlike the repeated identical request in the test
  // above.
  EXPECT_EQ(net_->PendingLookupCount(), 2u);
  EXPECT_EQ(net_->ResolveHost(OnResolved, name, &address, Ctx(3), 0), MW_FAIL) << "synchronous: not found";
  ASSERT_TRUE(E().host().PumpUntil(
      [&] {
        E().Send(WM_ACTIVATE, 1);
        // Waiting for the port's own lists to empty as well gives a surplus callback time to
        // arrive before the count is checked.
        return fw_PendingLookupCount() == 0 && fw_FinishedLookupCount() == 0 && g_looked.size() >= 2;
      },
      5000));
  ASSERT_EQ(g_looked.size(), 2u) << "both waiters of the name, once each";
  for (const Looked& l : g_looked) {
    EXPECT_EQ(l.name, name);
    EXPECT_EQ(l.address, 0u);
  }
  EXPECT_EQ(net_->CacheCount(), 0u);
  EXPECT_EQ(net_->PendingLookupCount(), 0u);
}

}  // namespace
