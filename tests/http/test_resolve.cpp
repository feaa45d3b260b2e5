// Host-name resolution through the real network service: dotted addresses
// stored at once, addresses answered from the pool, the failure list on the
// driven clock, a lookup finished through the network component's event
// hook, and a cached address forgotten after its connection failed.
#include <string>
#include <vector>

#include "framework/fwString.h"
#include "middleware/services/mwNetwork.h"
#include "network/http/nwConnectionPool.h"
#include "network/http/nwHostResolver.h"
#include "tests/http/layers_fixture.h"

namespace {

using layers::TestLayer;
using layers::Upper;

// A name that the system's resolver refuses at once, without asking a
// name server (its first label is longer than 63 characters).
const std::string kBadName = std::string(64, 'a') + ".test";

class Told : public nwResolveObserver {
 public:
  std::vector<fwSocketAddress> records;
  fwResult OnResolved(const fwSocketAddress& record) override {
    records.push_back(record);
    return FW_OK;
  }
};

class ResolveTest : public layers::LayerTest {
 protected:
  void SetUp() override {
    layers::LayerTest::SetUp();
    Drop();
  }
  void TearDown() override {
    Drop();
    layers::LayerTest::TearDown();
  }
  static void Drop() {
    if (nwConnectionPool* p = nwConnectionPool::PeekInstance()) p->Destroy();
    if (nwHostFailureList* f = nwHostFailureList::PeekInstance()) f->Destroy();
  }
  static mwNetwork* Service() { return mwNetwork::GetInstance(); }
};

TEST_F(ResolveTest, DottedAndCachedAddressesNeedNoLookup) {
  const uint32_t lookups = Service()->PendingLookupCount();
  const uint32_t cached = Service()->CacheCount();
  nwHostAddress a = {0, 0};
  EXPECT_EQ(nw_ResolveHost("10.1.2.3", &a, nullptr, 1), FW_OK);
  EXPECT_EQ(a.address, htonl(0x0A010203));
  EXPECT_EQ(a.length, 4);
  nwPoolHost* entry = nwConnectionPool::GetInstance()->FindHost("10.1.2.3", 0);
  ASSERT_NE(entry, nullptr) << "stored in the pool at once";
  EXPECT_EQ(entry->address, htonl(0x0A010203));
  EXPECT_EQ(entry->addressState, 4);

  // A stored address answers; it is not replaced, and 0 is never stored.
  nw_StoreHostAddress("known.test", htonl(0x7F000005), 4);
  nw_StoreHostAddress("known.test", htonl(0x7F000006), 4);
  nw_StoreHostAddress("zero.test", 0, 4);
  a = {0, 0};
  EXPECT_EQ(nw_ResolveHost("known.test", &a, nullptr, 1), FW_OK);
  EXPECT_EQ(a.address, htonl(0x7F000005));
  EXPECT_EQ(nw_GetCachedHostAddress("zero.test", &a), 0);
  EXPECT_EQ(Service()->PendingLookupCount(), lookups) << "no lookup was started";
  EXPECT_EQ(Service()->CacheCount(), cached);

  // Refusals before anything else.
  EXPECT_EQ(nw_ResolveHost(nullptr, &a, nullptr, 1), FW_FAIL);
  EXPECT_EQ(nw_ResolveHost("", &a, nullptr, 1), FW_FAIL);
  EXPECT_EQ(nw_ResolveHost("known.test", nullptr, nullptr, 1), FW_FAIL);
}

TEST_F(ResolveTest, TheFailureListRefusesForABoundedTime) {
  engine::ManualClock clock;
  engine::ManualClock::Advance(1000000);
  nwHostAddress a = {0, 0};
  const char* name = kBadName.c_str();
  // Each step: seconds since the previous one, the answer, the count after.
  struct Step {
    uint32_t wait;
    bool refused;
    int count;  // -1: no entry
  } steps[] = {
      {0, false, 0},   // looked up, fails: recorded with count 0
      {9, true, 0},    // within 10 s of a failure
      {1, false, 1},   // 10 s passed: looked up again
      {10, false, 2},
      {10, false, 3},  // the fourth failure
      {10, true, 3},   // now refused for longer ...
      {49, true, 3},   // ... up to 60 s after the last failure
      {1, false, 4},   // then looked up again, not refused until unload
      {59, true, 4},
      {1, false, 5},
  };
  for (const Step& s : steps) {
    engine::ManualClock::Advance(s.wait);
    const fwResult r = nw_ResolveHost(name, &a, nullptr, 0);
    SCOPED_TRACE(testing::Message() << "at +" << s.wait << " answer " << std::hex << r);
    if (s.refused) {
      EXPECT_EQ(r, NW_FAIL);
    } else {
      EXPECT_TRUE(fw_Failed(r));
      EXPECT_NE(r, NW_FAIL) << "the network service's own failure";
    }
    nwHostFailure* e = nwHostFailureList::GetInstance()->Find(name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int(e->count), s.count);
    if (!s.refused) {
      EXPECT_EQ(e->lastFailure, engine::ManualClock::Now());
    }
  }

  // A successful lookup takes a name off the list; comparisons are exact.
  nwHostFailureList* list = nwHostFailureList::GetInstance();
  EXPECT_EQ(list->RecordFailure("localhost"), 1);
  EXPECT_EQ(list->Find("LOCALHOST"), nullptr);
  EXPECT_EQ(nw_ResolveHost("localhost", &a, nullptr, 0), NW_FAIL) << "within 10 s";
  engine::ManualClock::Advance(10);
  EXPECT_EQ(nw_ResolveHost("localhost", &a, nullptr, 0), FW_OK);
  EXPECT_EQ(a.address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(list->Find("localhost"), nullptr);
  EXPECT_EQ(list->RecordFailure(""), 0);
  EXPECT_EQ(list->RecordFailure(nullptr), 0);
  EXPECT_EQ(list->Remove("never.test"), 0);
}

TEST_F(ResolveTest, TheFailureListIsKeyedByTheConvertedName) {
  engine::ManualClock clock;
  // A converted name that the resolver refuses at once: a non-ASCII first
  // label, then a label of more than 63 characters.
  const std::string host = "\xea\xb0\x80." + kBadName;
  fwString converted(host.c_str());
  ASSERT_TRUE(nw_ToAsciiHost(host.c_str(), &converted));
  ASSERT_EQ(std::string(converted.GetString(), 4), "xn--");
  nwHostAddress a = {0, 0};
  EXPECT_TRUE(fw_Failed(nw_ResolveHost(host.c_str(), &a, nullptr, 0)));
  EXPECT_NE(nwHostFailureList::GetInstance()->Find(converted.GetString()), nullptr);
  EXPECT_EQ(nwHostFailureList::GetInstance()->Find(host.c_str()), nullptr);
  EXPECT_EQ(nw_ResolveHost(host.c_str(), &a, nullptr, 0), NW_FAIL);
}

// A lookup that answers later: the network service reports through the
// component's event hook, the registry hands the address to the layer that
// waits for the name, and finishing the lookup stores it in the pool.
TEST_F(ResolveTest, ALaterAnswerComesThroughTheEventHook) {
  nwHostAddress a = {0, 0};
  nwHostLookup* pending = nullptr;
  ASSERT_EQ(Service()->CachedAddress("localhost"), 0u);
  const fwResult r = nw_ResolveHost("localhost", &a, &pending, 1);
  ASSERT_TRUE(fw_IsWouldBlock(r)) << std::hex << r;
  ASSERT_NE(pending, nullptr);
  EXPECT_STREQ(pending->host, "localhost");
  EXPECT_EQ(pending->state, 1) << "to be stored in the pool";

  TestLayer layer;
  Told told;
  layer.SetResolveObserver(&told);
  layer.SetPort(8080);
  layer.Pend("localhost");
  // Finished lookups are handed over after the next host message.
  ASSERT_TRUE(PumpUntil([&] {
    E().Send(WM_ACTIVATE, 1);
    return !told.records.empty();
  }));
  EXPECT_EQ(told.records[0].address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(layer.Address(), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(nw_GetCachedHostAddress("localhost", &a), 0) << "not in the pool until the lookup is finished";

  pending->address = told.records[0].address;
  nw_FinishHostLookup(pending);
  EXPECT_EQ(pending->host, nullptr) << "the host text is freed";
  nw_FreeHostLookup(pending);
  ASSERT_EQ(nw_GetCachedHostAddress("localhost", &a), 1);
  EXPECT_EQ(a.address, htonl(INADDR_LOOPBACK));

  // A record without an address is only cleared.
  auto* empty = static_cast<nwHostLookup*>(fw_Alloc(sizeof(nwHostLookup)));
  *empty = nwHostLookup{static_cast<char*>(fw_Alloc(8)), 0, 1};
  std::strcpy(empty->host, "x.test");
  nw_FinishHostLookup(empty);
  EXPECT_EQ(empty->host, nullptr);
  EXPECT_EQ(nwConnectionPool::GetInstance()->FindHost("x.test", 0), nullptr);
  nw_FreeHostLookup(empty);
}

// A host that moved: the pool still knows its old address, the connection
// there is refused, the address is forgotten (the pool's and the network
// service's) and the next request looks the name up again.
TEST_F(ResolveTest, AnAddressWhoseConnectionFailsIsForgotten) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << "the Python server did not start";
  nwHostAddress a = {0, 0};
  ASSERT_EQ(nw_ResolveHost("localhost", &a, nullptr, 0), FW_OK) << "the service caches it";
  EXPECT_EQ(Service()->CachedAddress("localhost"), htonl(INADDR_LOOPBACK));
  nw_StoreHostAddress("localhost", htonl(0x7F000003), 4);  // where the host used to be

  ASSERT_EQ(nw_ResolveHost("localhost", &a, nullptr, 0), FW_OK);
  ASSERT_EQ(a.address, htonl(0x7F000003));
  TestLayer layer;
  Upper upper(&layer);
  layer.SetUpper(&upper);
  layer.peer = fwSocketAddress{a.address, htons(uint16_t(port))};
  // The connect completes with the refusal: writing or reading then fails.
  bool failed = false;
  upper.onConnected = [&] {
    if (upper.Say("ping\n")) {
      layer.Mark(NW_LAYER_READ);
    } else {
      failed = true;
    }
  };
  ASSERT_EQ(layer.Connect(0), MW_OK);
  ASSERT_TRUE(PumpUntil([&] { return failed || upper.ended || upper.Count("error1") > 0; }))
      << "nothing listens at 127.0.0.3: " << testing::PrintToString(upper.events);
  EXPECT_EQ(upper.received, "");

  nw_ForgetHostAddress("localhost");
  EXPECT_EQ(nw_GetCachedHostAddress("localhost", &a), 0);
  EXPECT_EQ(Service()->CachedAddress("localhost"), 0u);
  ASSERT_EQ(nw_ResolveHost("localhost", &a, nullptr, 0), FW_OK) << "looked up again";
  EXPECT_EQ(a.address, htonl(INADDR_LOOPBACK));

  TestLayer again;
  Upper againUpper(&again);
  again.SetUpper(&againUpper);
  again.peer = fwSocketAddress{a.address, htons(uint16_t(port))};
  againUpper.onConnected = [&] {
    EXPECT_TRUE(againUpper.Say("ping\n"));
    again.Mark(NW_LAYER_READ);
  };
  ASSERT_EQ(again.Connect(0), MW_OK);
  ASSERT_TRUE(PumpUntil([&] { return againUpper.received == "pong\n"; }));
}

}  // namespace
