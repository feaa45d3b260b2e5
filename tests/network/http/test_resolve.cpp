// Host-name resolution through the real network service: dotted addresses
// stored at once, addresses answered from the pool, the failure list on the
// driven clock, a lookup finished through the network component's event
// hook, and a cached address forgotten after its connection failed.
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwString.h"
#include "middleware/services/mwNetwork.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwHostResolver.h"
#include "network/http/nwNetworkContext.h"
#include "tests/network/http/layers_fixture.h"

namespace {

using layers::TestLayer;
using layers::Upper;

// A name that the system's resolver refuses at once, without asking a
// name server (its first label is longer than 63 characters).
const std::string kBadName = std::string(64, 'a').append(".test");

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
    // A fresh pool and host failure list, as the next start builds them.
    Drop();
    nw_Context().Build();
  }
  void TearDown() override {
    Drop();
    layers::LayerTest::TearDown();
  }
  static void Drop() {
    if (nwConnectionPool* p = nw_Context().connectionPool) p->Destroy();
    if (nwHostFailureList* f = nw_Context().hostFailureList) f->Destroy();
  }
  static mwNetwork* Service() { return mwNetwork::GetInstance(); }
  static nwResolverTables Tables() { return nw_Context().ResolverTables(); }
  static nwConnectionPool* Pool() { return nw_Context().ConnectionPool(); }
};

TEST_F(ResolveTest, DottedAndCachedAddressesNeedNoLookup) {
  const uint32_t lookups = Service()->PendingLookupCount();
  const uint32_t cached = Service()->CacheCount();
  nwHostAddress a = {0, 0};
  EXPECT_EQ(nw_ResolveHost(Tables(), "10.1.2.3", &a, nullptr, 1), FW_OK);
  EXPECT_EQ(a.address, htonl(0x0A010203));
  EXPECT_EQ(a.length, 4);
  nwPoolHost* entry = nw_Context().ConnectionPool()->FindHost("10.1.2.3", 0);
  ASSERT_NE(entry, nullptr) << "stored in the pool at once";
  EXPECT_EQ(entry->address, htonl(0x0A010203));
  EXPECT_EQ(entry->addressState, 4);

  // A stored address answers; it is not replaced, and 0 is never stored.
  nw_StoreHostAddress(Pool(), "known.test", htonl(0x7F000005), 4);
  nw_StoreHostAddress(Pool(), "known.test", htonl(0x7F000006), 4);
  nw_StoreHostAddress(Pool(), "zero.test", 0, 4);
  a = {0, 0};
  EXPECT_EQ(nw_ResolveHost(Tables(), "known.test", &a, nullptr, 1), FW_OK);
  EXPECT_EQ(a.address, htonl(0x7F000005));
  EXPECT_EQ(nw_GetCachedHostAddress(Pool(), "zero.test", &a), 0);
  EXPECT_EQ(Service()->PendingLookupCount(), lookups) << "no lookup was started";
  EXPECT_EQ(Service()->CacheCount(), cached);

  // Refusals before anything else.
  EXPECT_EQ(nw_ResolveHost(Tables(), nullptr, &a, nullptr, 1), FW_FAIL);
  EXPECT_EQ(nw_ResolveHost(Tables(), "", &a, nullptr, 1), FW_FAIL);
  EXPECT_EQ(nw_ResolveHost(Tables(), "known.test", nullptr, nullptr, 1), FW_FAIL);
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
    const fwResult r = nw_ResolveHost(Tables(), name, &a, nullptr, 0);
    SCOPED_TRACE(testing::Message() << "at +" << s.wait << " answer " << std::hex << r);
    if (s.refused) {
      EXPECT_EQ(r, NW_FAIL);
    } else {
      EXPECT_TRUE(fw_Failed(r));
      EXPECT_NE(r, NW_FAIL) << "the network service's own failure";
    }
    nwHostFailure* e = nw_Context().HostFailureList()->Find(name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int(e->count), s.count);
    if (!s.refused) {
      EXPECT_EQ(e->lastFailure, engine::ManualClock::Now());
    }
  }

  // A successful lookup takes a name off the list; comparisons are exact.
  nwHostFailureList* list = nw_Context().HostFailureList();
  EXPECT_EQ(list->RecordFailure("localhost"), 1);
  EXPECT_EQ(list->Find("LOCALHOST"), nullptr);
  EXPECT_EQ(nw_ResolveHost(Tables(), "localhost", &a, nullptr, 0), NW_FAIL) << "within 10 s";
  engine::ManualClock::Advance(10);
  EXPECT_EQ(nw_ResolveHost(Tables(), "localhost", &a, nullptr, 0), FW_OK);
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
  EXPECT_TRUE(fw_Failed(nw_ResolveHost(Tables(), host.c_str(), &a, nullptr, 0)));
  EXPECT_NE(nw_Context().HostFailureList()->Find(converted.GetString()), nullptr);
  EXPECT_EQ(nw_Context().HostFailureList()->Find(host.c_str()), nullptr);
  EXPECT_EQ(nw_ResolveHost(Tables(), host.c_str(), &a, nullptr, 0), NW_FAIL);
}

// A lookup that answers later: a layer resolves, the network service
// reports through the component's event hook, the registry hands the
// address to the layer and records it in the pool, where the next
// resolution finds it.
TEST_F(ResolveTest, ALaterAnswerComesThroughTheEventHook) {
  ASSERT_EQ(Service()->CachedAddress("localhost"), 0u);
  TestLayer layer;
  Told told;
  layer.SetResolveObserver(&told);
  fwSocketAddress record = {5, 5};
  const fwResult r = layer.Resolve("localhost", 8080, &record, 1);
  ASSERT_TRUE(fw_IsWouldBlock(r)) << std::hex << r;
  ASSERT_NE(layer.PendingLookup(), nullptr);
  EXPECT_STREQ(layer.PendingLookup()->host, "localhost");
  EXPECT_EQ(layer.PendingLookup()->state, 1) << "to be stored in the pool";
  EXPECT_TRUE(layer.Flags() & NW_LAYER_RESOLVING);
  nwHostAddress a = {0, 0};
  EXPECT_EQ(nw_GetCachedHostAddress(Pool(), "localhost", &a), 0);

  // Finished lookups are handed over after the next host message.
  ASSERT_TRUE(PumpUntil([&] {
    E().Send(WM_ACTIVATE, 1);
    return !told.records.empty();
  }));
  EXPECT_EQ(told.records[0].address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(told.records[0].port, htons(8080));
  EXPECT_EQ(layer.Address(), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(layer.PendingLookup(), nullptr);
  ASSERT_EQ(nw_GetCachedHostAddress(Pool(), "localhost", &a), 1) << "recorded in the pool";
  EXPECT_EQ(a.address, htonl(INADDR_LOOPBACK));

  // The next resolution answers from the pool at once.
  const uint32_t lookups = Service()->PendingLookupCount();
  TestLayer next;
  ASSERT_EQ(next.Resolve("localhost", 80, &record, 1), FW_OK);
  EXPECT_EQ(record.address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(Service()->PendingLookupCount(), lookups);
}

// Finishing a pending record stores its address and hands it to the layers
// that wait for the name; the host text goes in every case.
TEST_F(ResolveTest, FinishingALookupStoresAndDelivers) {
  TestLayer waiting;
  Told told;
  waiting.SetResolveObserver(&told);
  waiting.SetPort(443);
  waiting.Pend("finish.test");
  auto make = [](const char* host, uint32_t address, uint8_t state) {
    auto* r = static_cast<nwHostLookup*>(fw_Alloc(sizeof(nwHostLookup)));
    *r = nwHostLookup{static_cast<char*>(fw_Alloc(std::strlen(host) + 1)), address, state};
    std::strcpy(r->host, host);
    return r;
  };
  // Without an address the record is only cleared.
  nwHostLookup* empty = make("finish.test", 0, 1);
  nw_FinishHostLookup(Pool(), empty);
  EXPECT_EQ(empty->host, nullptr);
  EXPECT_TRUE(told.records.empty());
  EXPECT_EQ(nw_Context().ConnectionPool()->FindHost("finish.test", 0), nullptr);
  nw_FreeHostLookup(empty);

  // A record that is not to be stored still reaches the waiting layer.
  nwHostLookup* unstored = make("finish.test", htonl(0x0A000007), 0);
  nw_FinishHostLookup(Pool(), unstored);
  EXPECT_EQ(unstored->host, nullptr);
  nw_FreeHostLookup(unstored);
  ASSERT_EQ(told.records.size(), 1u);
  EXPECT_EQ(told.records[0].address, htonl(0x0A000007));
  EXPECT_EQ(told.records[0].port, htons(443));
  nwHostAddress a = {0, 0};
  EXPECT_EQ(nw_GetCachedHostAddress(Pool(), "finish.test", &a), 0);

  nwHostLookup* stored = make("finish.test", htonl(0x0A000008), 1);
  nw_FinishHostLookup(Pool(), stored);
  nw_FreeHostLookup(stored);
  ASSERT_EQ(nw_GetCachedHostAddress(Pool(), "finish.test", &a), 1);
  EXPECT_EQ(a.address, htonl(0x0A000008));
  EXPECT_EQ(told.records.size(), 1u) << "the layer no longer waits";
  nw_FinishHostLookup(Pool(), nullptr);
}

// A host that moved: the pool still knows its old address, the connection
// there is refused, the address is forgotten (the pool's and the network
// service's) and the next request looks the name up again.
TEST_F(ResolveTest, AnAddressWhoseConnectionFailsIsForgotten) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << "the Python server did not start";
  nwHostAddress a = {0, 0};
  ASSERT_EQ(nw_ResolveHost(Tables(), "localhost", &a, nullptr, 0), FW_OK) << "the service caches it";
  EXPECT_EQ(Service()->CachedAddress("localhost"), htonl(INADDR_LOOPBACK));
  nw_StoreHostAddress(Pool(), "localhost", htonl(0x7F000003), 4);  // where the host used to be

  ASSERT_EQ(nw_ResolveHost(Tables(), "localhost", &a, nullptr, 0), FW_OK);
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

  nw_ForgetHostAddress(nw_Context().connectionPool, "localhost");
  EXPECT_EQ(nw_GetCachedHostAddress(Pool(), "localhost", &a), 0);
  EXPECT_EQ(Service()->CachedAddress("localhost"), 0u);
  ASSERT_EQ(nw_ResolveHost(Tables(), "localhost", &a, nullptr, 0), FW_OK) << "looked up again";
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
