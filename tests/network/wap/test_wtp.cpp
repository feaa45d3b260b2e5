// The WTP side of the gateway chain: the PDU headers the terminal writes,
// the transaction bookkeeping, the handling of the gateway's Results,
// Segmented Results, Acks and Aborts, and the WTP bearer over the real
// datagram transport against a gateway played by a UDP socket of the test
// on loopback: Invokes, one retransmission on the transport's timer,
// segmented requests and results, datagrams of strangers, Aborts, the
// time-out that ends a silent exchange, and the gateway connection that a
// push handler's bearer takes back from the connection pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "network/http/transport/nwRtpChannel.h"
#include "network/wap/nwWspBuffer.h"
#include "network/wap/nwWtpBearer.h"
#include "network/wap/nwWtpHandlers.h"
#include "network/wap/nwWtpPdu.h"
#include "network/wap/nwWtpTransactions.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwSession.h"
#include "network/wap/nwCapabilityProfiles.h"
#include "network/wap/nwSessionRegistry.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/nwWapPushHandler.h"
#include "network/wap/nwWapServices.h"
#include "tests/network/http/http_session_probe.h"
#include "tests/network/http/layers_fixture.h"
#include "tests/network/wap/wsp_bytes.h"

namespace {

using layers::LayerTest;
using wsptest::FromHex;
using wsptest::ToHex;
using wsptest::Written;

std::string Encoded(const nwWtpPdu& pdu) {
  nwWspBuffer b;
  EXPECT_TRUE(pdu.Encode(&b));
  return ToHex(Written(b));
}

std::string Tid(uint16_t tid) { return std::string{char(tid >> 8), char(tid & 0xFF)}; }
// The TID as the gateway writes it (top bit flipped).
std::string Flipped(uint16_t tid) { return Tid(uint16_t(tid ^ 0x8000)); }

TEST(WtpPdu, HeadersTheTerminalWrites) {
  struct Case {
    const char* name;
    std::function<void(nwWtpPdu&)> make;
    const char* hex;
  };
  const uint8_t missing[] = {1, 4};
  const Case cases[] = {
      {"invoke, TID below 256", [](nwWtpPdu& p) { p.SetInvoke(255, false); }, "0a00ff12"},
      {"invoke", [](nwWtpPdu& p) { p.SetInvoke(0x1234, false); }, "0a123412"},
      {"retransmitted invoke", [](nwWtpPdu& p) { p.SetInvoke(0x1234, true); }, "0b123412"},
      {"ack", [](nwWtpPdu& p) { p.SetAck(0x1234, false); }, "181234"},
      {"tid verification answer", [](nwWtpPdu& p) { p.SetAck(0x1234, true); }, "1c1234"},
      {"segment ack", [](nwWtpPdu& p) { p.SetAckWithPsn(0x1234, 2); }, "9812341902"},
      {"negative ack", [&](nwWtpPdu& p) { p.SetNegativeAck(0x1234, missing, 2); }, "381234020104"},
      {"segmented invoke", [](nwWtpPdu& p) { p.SetSegmentedInvoke(7, 1, false, false, false); }, "28000701"},
      {"segmented invoke ending a group", [](nwWtpPdu& p) { p.SetSegmentedInvoke(7, 2, true, false, false); },
       "2c000702"},
      {"last segmented invoke", [](nwWtpPdu& p) { p.SetSegmentedInvoke(7, 3, true, true, true); }, "2b000703"},
  };
  for (const Case& c : cases) {
    nwWtpPdu pdu;
    c.make(pdu);
    EXPECT_EQ(Encoded(pdu), c.hex) << c.name;
  }
  nwWtpPdu other;  // a type the terminal never writes
  other.type = NW_WTP_RESULT;
  EXPECT_EQ(Encoded(other), "");
}

TEST(WtpPdu, HeadersTheGatewayWrites) {
  struct Case {
    const char* hex;
    uint8_t type, gtr, ttr, rid, psn, reason, tpi;
    uint16_t tid;
  };
  const Case cases[] = {
      {"12b234", NW_WTP_RESULT, 0, 1, 0, 0, 0, 0, 0x3234},
      {"153234", NW_WTP_RESULT, 1, 0, 1, 0, 0, 0, 0xB234},
      {"32923405", NW_WTP_SEGMENTED_RESULT, 0, 1, 0, 5, 0, 0, 0x1234},
      {"2080ffe0", NW_WTP_ABORT, 0, 0, 0, 0, 0xE0, 0, 0x00FF},
      {"989234190a", NW_WTP_ACK, 0, 0, 0, 10, 0, 1, 0x1234},
      {"1c9234", NW_WTP_ACK, 1, 0, 0, 0, 0, 0, 0x1234},
  };
  for (const Case& c : cases) {
    nwWspBuffer b;
    wsptest::Fill(&b, FromHex(c.hex));
    nwWtpHeader h;
    ASSERT_TRUE(wtp_DecodeHeader(&b, &h)) << c.hex;
    EXPECT_EQ(h.type, c.type) << c.hex;
    EXPECT_EQ(h.tid, c.tid) << c.hex;
    EXPECT_EQ(h.gtr, c.gtr) << c.hex;
    EXPECT_EQ(h.ttr, c.ttr) << c.hex;
    EXPECT_EQ(h.rid, c.rid) << c.hex;
    EXPECT_EQ(h.psn, c.psn) << c.hex;
    EXPECT_EQ(h.abortReason, c.reason) << c.hex;
    EXPECT_EQ(h.tpiFlag, c.tpi) << c.hex;
    EXPECT_EQ(b.Left(), 0) << c.hex;
  }
  for (const char* shortOnes : {"12", "1234", "3292", "208000"}) {
    nwWspBuffer b;
    wsptest::Fill(&b, FromHex(shortOnes));
    nwWtpHeader h;
    EXPECT_FALSE(wtp_DecodeHeader(&b, &h)) << shortOnes;
  }
}

// The gateway of the tests: a UDP socket on 127.0.0.1 (or another loopback
// address, a stranger) and the datagram transport the terminal uses.
class WtpTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_NE(gateway_.port(), 0);
    peer_ = engine::Loopback(uint16_t(gateway_.port()));
  }
  void TearDown() override {
    if (nwWtpSegmentStore* s = nw_Context().wtpSegmentStore) s->Clear();
    LayerTest::TearDown();
  }
  // A datagram transport with its socket open (sends from a free port).
  void Open(nwRtpChannel* channel) {
    ASSERT_TRUE(fw_Succeeded(channel->Connect(0)));
    ASSERT_EQ(channel->OpenAddress(peer_, 0), FW_OK);
  }
  // The port the channel sends from (host order).
  static int LocalPortOf(nwRtpChannel* channel) {
    return engine::LocalPort(static_cast<mwSocket*>(channel->Socket())->PlatformSocket());
  }
  // A datagram the gateway sent arrives at the channel's socket.
  std::string Next(int ms = 2000) { return ToHex(gateway_.Receive(ms)); }
  // A datagram from the gateway handed to the handler of its PDU type, as
  // the transport does; `out` gets the data it gives the layer above.
  int32_t Handle(nwRtpChannel* channel, const std::string& datagram, std::string* out) {
    nwWspBuffer in, data;
    wsptest::Fill(&in, datagram);
    int32_t r = 0;
    // The component's bookkeeping, which the bearers are handed.
    nwWtpTransactionRegistry* registry = nw_Context().WtpTransactionRegistry();
    nwWtpSegmentStore* store = nw_Context().WtpSegmentStore();
    switch (wtp_PduType(uint8_t(datagram[0]))) {
      case NW_WTP_RESULT: r = nwWtpResultHandler(channel, peer_, registry, store).OnResult(&in, &data); break;
      case NW_WTP_SEGMENTED_RESULT:
        r = nwWtpSegmentHandler(channel, peer_, registry, store).OnSegmentedResult(&in, &data);
        break;
      default: r = nwWtpAckHandler(channel, peer_, registry, store).OnAck(&in, &data); break;
    }
    *out = Written(data);
    return r;
  }

  peer::Datagrams gateway_;
  fwSocketAddress peer_ = {0, 0};
};

TEST_F(WtpTest, TidsStartAtTheTimeAndStayWithinFifteenBits) {
  EXPECT_EQ(nwWtpTidGenerator::StartValue(0x12345), 0x1234);
  // (t >> 4) in 16 bits above 32767 is reduced modulo 32767.
  EXPECT_EQ(nwWtpTidGenerator::StartValue(0xFFFFF0), 1);
  EXPECT_EQ(nwWtpTidGenerator::StartValue(0x100000), 0);
  nwWtpTidGenerator* g = nw_Context().WtpTidGenerator();
  ASSERT_NE(g, nullptr);
  g->Reset(0x1234);
  EXPECT_EQ(g->Next(), 0x1235);
  g->Reset(0x7FFE);
  EXPECT_EQ(g->Next(), 0x7FFF);
  EXPECT_EQ(g->Next(), 0) << "the top bit of the TID field tells the direction";
}

TEST_F(WtpTest, ResultsAreAcknowledgedOnceAndSegmentsJoinedByTransaction) {
  nwRtpChannel channel(nullptr, nw_Context().LayerServices());
  Open(&channel);
  nwWtpTransactionRegistry* registry = nw_Context().WtpTransactionRegistry();
  ASSERT_NE(registry, nullptr);
  auto handle = [&](const std::string& datagram, std::string* out) { return Handle(&channel, datagram, out); };
  std::string out;

  // A whole Result: its data, an Ack 18 TID, the TID done.
  registry->Begin(0x0101);
  EXPECT_EQ(handle(FromHex("12") + Flipped(0x0101) + "page", &out), NW_WTP_HANDLED);
  EXPECT_EQ(out, "page");
  EXPECT_EQ(Next(), "180101");
  EXPECT_TRUE(registry->IsDone(0x0101));
  // Its repeat carries nothing and is not answered.
  EXPECT_EQ(handle(FromHex("13") + Flipped(0x0101) + "page", &out), NW_WTP_HANDLED);
  EXPECT_EQ(out, "");
  EXPECT_EQ(Next(200), "");
  // The TID used again for a new transaction (the counter came round):
  // its Result is no repeat.
  registry->Begin(0x0101);
  EXPECT_EQ(handle(FromHex("12") + Flipped(0x0101) + "next", &out), NW_WTP_HANDLED);
  EXPECT_EQ(out, "next");
  EXPECT_EQ(Next(), "180101");

  // A segmented result of TID 0x0202 with segments of 0x0303 between:
  // each joins its own, one Ack 98 TID 19 02 at the end.
  registry->Begin(0x0202);
  registry->Begin(0x0303);
  EXPECT_EQ(handle(FromHex("10") + Flipped(0x0202) + "A-", &out), NW_WTP_MORE);
  EXPECT_EQ(handle(FromHex("10") + Flipped(0x0303) + "x-", &out), NW_WTP_MORE);
  EXPECT_EQ(handle(FromHex("30") + Flipped(0x0303) + FromHex("01") + "y-", &out), NW_WTP_MORE);
  EXPECT_EQ(handle(FromHex("30") + Flipped(0x0202) + FromHex("01") + "B-", &out), NW_WTP_MORE);
  EXPECT_EQ(Next(200), "") << "nothing is answered before a group ends";
  EXPECT_EQ(handle(FromHex("32") + Flipped(0x0202) + FromHex("02") + "C", &out), NW_WTP_HANDLED);
  EXPECT_EQ(out, "A-B-C");
  EXPECT_EQ(Next(), "9802021902");
  EXPECT_TRUE(registry->IsDone(0x0202));
  EXPECT_EQ(nw_Context().WtpSegmentStore()->Count(), 2u) << "the other transaction's segments stay";

  // The last packet while PSN 1 is missing: a Negative Ack, no data.
  registry->Begin(0x0404);
  EXPECT_EQ(handle(FromHex("10") + Flipped(0x0404) + "0", &out), NW_WTP_MORE);
  EXPECT_EQ(handle(FromHex("30") + Flipped(0x0404) + FromHex("02") + "2", &out), NW_WTP_MORE);
  EXPECT_EQ(handle(FromHex("32") + Flipped(0x0404) + FromHex("03") + "3", &out), NW_WTP_MORE);
  EXPECT_EQ(out, "");
  EXPECT_EQ(Next(), "3804040101");
  // The missing packet and the last once more: complete.
  EXPECT_EQ(handle(FromHex("31") + Flipped(0x0404) + FromHex("01") + "1", &out), NW_WTP_MORE);
  EXPECT_EQ(handle(FromHex("33") + Flipped(0x0404) + FromHex("03") + "3", &out), NW_WTP_HANDLED);
  EXPECT_EQ(out, "0123");
  EXPECT_EQ(Next(), "9804041903");

  // A group's end is acknowledged with its PSN.
  registry->Begin(0x0505);
  EXPECT_EQ(handle(FromHex("10") + Flipped(0x0505) + "0", &out), NW_WTP_MORE);
  EXPECT_EQ(handle(FromHex("34") + Flipped(0x0505) + FromHex("01") + "1", &out), NW_WTP_MORE);
  EXPECT_EQ(Next(), "9805051901");

  // TID verification: an active TID is confirmed (1C), an unknown one ends.
  registry->Begin(0x0606);
  EXPECT_EQ(handle(FromHex("1c") + Flipped(0x0606), &out), NW_WTP_HANDLED);
  EXPECT_EQ(Next(), "1c0606");
  EXPECT_EQ(handle(FromHex("1c") + Flipped(0x0707), &out), NW_WTP_ENDED);
  // A plain Ack carries nothing up.
  EXPECT_EQ(handle(FromHex("18") + Flipped(0x0606), &out), NW_WTP_HANDLED);
  EXPECT_EQ(handle(FromHex("98") + Flipped(0x0606) + FromHex("1902"), &out), NW_WTP_MORE);
  EXPECT_EQ(Next(200), "");
}

TEST_F(WtpTest, SegmentsOfAHostileStreamStayWithinTheirBoundsAndGoWithTheirTransaction) {
  engine::ManualClock clock;
  nwRtpChannel channel(nullptr, nw_Context().LayerServices());
  Open(&channel);
  nwWtpTransactionRegistry* registry = nw_Context().WtpTransactionRegistry();
  nwWtpSegmentStore* store = nw_Context().WtpSegmentStore();
  ASSERT_NE(registry, nullptr);
  ASSERT_NE(store, nullptr);
  std::string out;
  auto handle = [&](const std::string& datagram) { return Handle(&channel, datagram, &out); };
  // Our transaction under way has its first packet.
  registry->Begin(0x0A00);
  ASSERT_EQ(handle(FromHex("10") + Flipped(0x0A00) + "A-"), NW_WTP_MORE);
  ASSERT_EQ(store->Count(), 1u);

  // What anyone at the gateway's address may send: TID verifications
  // (which make TIDs active), first packets and segments of full size for
  // random TIDs and for those made active, never-ending groups, whole
  // Results for random TIDs (completed TIDs).
  const std::string full(1400, 'x');
  uint32_t seed = 161;
  auto random = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  std::vector<uint16_t> verified = {0x0A00};
  constexpr int kDatagrams = 8000;
  std::vector<double> seconds(kDatagrams);
  for (int i = 0; i < kDatagrams; ++i) {
    const uint16_t any = uint16_t(random() & 0x7FFF);
    const uint16_t active = verified[random() % verified.size()];
    std::string d;
    switch (i % 8) {
      case 0:
        d = FromHex("1c") + Flipped(any);
        break;
      case 1: d = FromHex("10") + Flipped(any) + full; break;
      case 2: d = FromHex("12") + Flipped(any) + "x"; break;
      case 3: d = FromHex("10") + Flipped(active) + full; break;
      case 4: d = FromHex(i % 64 == 4 ? "32" : "30") + Flipped(active) + char(1 + random() % 254) + full; break;
      default: d = FromHex("30") + Flipped(i % 2 ? any : active) + char(1 + random() % 254) + full; break;
    }
    const auto start = std::chrono::steady_clock::now();
    handle(d);
    seconds[size_t(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (i % 8 == 0 && registry->IsActive(any) && verified.size() < 16) verified.push_back(any);
    ASSERT_LE(store->Bytes(), nwWtpSegmentStore::kMaxBytes) << i;
    ASSERT_LE(store->Transactions(), nwWtpSegmentStore::kMaxTransactions) << i;
    ASSERT_LE(store->Count(), nwWtpSegmentStore::kMaxTransactions * 256) << i;
    for (uint16_t t : verified) ASSERT_LE(store->Bytes(t), nwWtpSegmentStore::kMaxTransactionBytes) << i;
    ASSERT_LE(registry->ActiveCount(), nwWtpTransactionRegistry::kMaxActive) << i;
    ASSERT_LE(registry->DoneCount(), nwWtpTransactionRegistry::kMaxDone) << i;
    if (i % 500 == 0) Next(0);  // the Negative Acks the gateway got
  }
  EXPECT_GT(verified.size(), 4u) << "the stream made TIDs active and kept segments of them";
  // The time a datagram takes does not grow with what came before.
  double first = 0, last = 0;
  for (int i = 0; i < kDatagrams / 10; ++i) {
    first += seconds[size_t(i)];
    last += seconds[size_t(kDatagrams - 1 - i)];
  }
  EXPECT_LT(last, first * 5 + 0.25) << "first tenth " << first << " s, last tenth " << last << " s";

  // A transaction whose segments pass its bound keeps none of them.
  registry->Begin(0x0B00);
  ASSERT_EQ(handle(FromHex("10") + Flipped(0x0B00) + full), NW_WTP_MORE);
  uint32_t most = 0;
  for (int psn = 1; psn < 250; ++psn) {
    handle(FromHex("30") + Flipped(0x0B00) + char(psn) + full);
    most = std::max(most, store->Bytes(0x0B00));
    ASSERT_LE(store->Bytes(0x0B00), nwWtpSegmentStore::kMaxTransactionBytes) << psn;
  }
  EXPECT_GT(most, nwWtpSegmentStore::kMaxTransactionBytes - 1500);
  EXPECT_LT(store->Bytes(0x0B00), most) << "the segment past the bound ended the transaction's segments";

  // Segments older than the age go with the next one that comes.
  ASSERT_GT(store->Count(), 1u);
  engine::ManualClock::Advance(nwWtpSegmentStore::kMaxAgeSeconds + 1);
  registry->Begin(0x0C00);
  ASSERT_EQ(handle(FromHex("10") + Flipped(0x0C00) + "C-"), NW_WTP_MORE);
  EXPECT_EQ(store->Count(), 1u);
  // A transaction that completes takes its segments with it.
  ASSERT_EQ(handle(FromHex("32") + Flipped(0x0C00) + char(1) + "D"), NW_WTP_HANDLED);
  EXPECT_EQ(out, "C-D");
  EXPECT_EQ(store->Count(), 0u);
  EXPECT_EQ(store->Bytes(), 0u);
}

// The layer above the bearer: reads what becomes ready.
class BearerUpper : public layers::Upper {
 public:
  explicit BearerUpper(nwWtpBearer* b) : Upper(b), bearer(b) {}
  nwWtpBearer* bearer;
  std::string reply;
  fwResult last = 0;
  fwResult OnReadable() override {
    events.push_back("readable");
    int32_t size = 0;
    fwSocketAddress from = {0, 0};
    last = nw_LayerReceiveFrom(bearer, nullptr, 0, &from, &size);
    if (fw_Succeeded(last) && size > 0) {
      std::string buffer(size_t(size), '\0');
      // Too small a buffer keeps the reply whole for the next read.
      EXPECT_EQ(nw_LayerReceiveFrom(bearer, buffer.data(), size - 1, &from, &size), NW_E_BUFFER_TOO_SMALL);
      last = nw_LayerReceiveFrom(bearer, buffer.data(), int32_t(buffer.size()), &from, &size);
      if (fw_Succeeded(last)) reply.assign(buffer.data(), size_t(size));
    }
    return FW_OK;
  }
};

TEST_F(WtpTest, BearerSendsInvokesRetransmitsOnceAndReadsTheResult) {
  engine::ManualTicks ticks;
  auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
  nwWtpBearer bearer(channel, nw_Context().WapServices());
  BearerUpper upper(&bearer);
  bearer.SetUpper(&upper);
  Open(channel);
  EXPECT_EQ(bearer.GetType(), 0x100u);
  nw_Context().WtpTidGenerator()->Reset(0x0400);

  // A would-block receive before anything was sent is refused; the states.
  int32_t n = 0;
  EXPECT_EQ(nw_LayerReceiveFrom(&bearer, nullptr, 0, nullptr, &n), FW_FAIL);
  const std::string get = std::string("\x40") + std::string(199, 'g');
  ASSERT_EQ(nw_LayerSendTo(&bearer, get.data(), int32_t(get.size()), &peer_, &n), FW_OK);
  EXPECT_EQ(n, 200);
  EXPECT_EQ(bearer.State(), nwWtpBearer::STATE_WAITING);
  EXPECT_EQ(bearer.CurrentTid(), 0x0401);
  std::string first = gateway_.Receive(2000);
  ASSERT_EQ(first.size(), 204u);
  EXPECT_EQ(ToHex(first.substr(0, 4)), "0a040112");
  EXPECT_EQ(first.substr(4), get);
  // Nothing waits: the read would block and asks for readability.
  EXPECT_TRUE(fw_IsWouldBlock(nw_LayerReceiveFrom(&bearer, nullptr, 0, nullptr, &n)));
  EXPECT_EQ(bearer.State(), nwWtpBearer::STATE_RECEIVE_BLOCKED);

  // No Result before the timer: the same PDU once more with RID.
  engine::ManualTicks::Advance(20 * NW_CHANNEL_TIMER_UNIT_MS + 100);
  std::string again;
  ASSERT_TRUE(PumpUntil([&] {
    again = gateway_.Receive(20);
    return !again.empty();
  }));
  EXPECT_EQ(ToHex(again.substr(0, 4)), "0b040112");
  EXPECT_EQ(again.substr(4), get);

  // A stranger's Result for the TID is dropped; the gateway's is read
  // whole and acknowledged.
  peer::Datagrams stranger("127.0.0.2");
  ASSERT_NE(stranger.port(), 0);
  const int local = LocalPortOf(channel);
  ASSERT_TRUE(stranger.SendTo(local, FromHex("12") + Flipped(0x0401) + "forged"));
  ASSERT_TRUE(PumpUntil([&] { return upper.Count("readable") >= 1; }));
  EXPECT_EQ(upper.reply, "");
  ASSERT_TRUE(gateway_.SendTo(local, FromHex("12") + Flipped(0x0401) + "the reply"));
  ASSERT_TRUE(PumpUntil([&] { return !upper.reply.empty(); }));
  EXPECT_EQ(upper.reply, "the reply");
  EXPECT_EQ(Next(), "180401");
  EXPECT_EQ(bearer.State(), nwWtpBearer::STATE_READING);
  // The retransmission timer went with the Result: nothing else is sent.
  engine::ManualTicks::Advance(100 * NW_CHANNEL_TIMER_UNIT_MS);
  E().host().PumpFor(300);
  EXPECT_EQ(Next(100), "");
  EXPECT_EQ(upper.Count("timeout"), 0);
}

// The component's WAP services but for the WTP bookkeeping, which is a
// test's own.
class OwnBookkeeping final : public nwWapServices {
 public:
  OwnBookkeeping() = default;
  ~OwnBookkeeping() {
    tids->Destroy();
    registry->Destroy();
    store->Destroy();
  }
  OwnBookkeeping(const OwnBookkeeping&) = delete;
  OwnBookkeeping& operator=(const OwnBookkeeping&) = delete;

  nwWtpTidGenerator* WtpTidGenerator() override { return tids; }
  nwWtpTransactionRegistry* WtpTransactionRegistry() override { return registry; }
  nwWtpSegmentStore* WtpSegmentStore() override { return store; }
  nwPushStorage* PushStorage() override { return Component().PushStorage(); }
  nwPushCacheFactory* PushCacheFactory() override { return Component().PushCacheFactory(); }
  nwStorageSource& Storage() override { return Component().Storage(); }
  char* SendBuffer(uint32_t* size) override { return Component().SendBuffer(size); }
  nwLayerServices& LayerServices() override { return Component().LayerServices(); }
  nwCookieStore* CookieStore() override { return Component().CookieStore(); }
  nwHeadObserver* SessionHeads() override { return Component().SessionHeads(); }
  nwProxySettings* ProxySettings() override { return Component().ProxySettings(); }
  nwConnectionPool* ConnectionPool() override { return Component().ConnectionPool(); }
  nwSessionRegistry* SessionRegistry() override { return Component().SessionRegistry(); }
  nwCapabilityProfiles* CapabilityProfiles() override { return Component().CapabilityProfiles(); }
  nwScheduler* Scheduler() override { return Component().Scheduler(); }
  nwConnectionPool* PeekConnectionPool() override { return Component().PeekConnectionPool(); }
  nwSessionRegistry* PeekSessionRegistry() override { return Component().PeekSessionRegistry(); }
  nwWapPushTaker* MakePushTaker(nwProtocolLayer* bearer, nwSessionConfig* config) override {
    return new nwWapPushHandler(bearer, config, nw_Context().SessionServices(), *this);
  }

  nwWtpTidGenerator* const tids = new nwWtpTidGenerator();
  nwWtpTransactionRegistry* const registry = new nwWtpTransactionRegistry();
  nwWtpSegmentStore* const store = new nwWtpSegmentStore();

 private:
  static nwWapServices& Component() { return nw_Context().WapServices(); }
};

// A bearer keeps its transactions in the bookkeeping it is made with: its
// TIDs come from that generator, the first packet of a segmented result is
// kept only for a transaction that registry has under way, and the result
// completes it there; the component's bookkeeping sees none of it.
TEST_F(WtpTest, BearerKeepsItsTransactionsInTheBookkeepingItIsMadeWith) {
  OwnBookkeeping own;
  own.tids->Reset(0x0700);
  nwWtpTransactionRegistry* shared = nw_Context().WtpTransactionRegistry();
  nwWtpSegmentStore* sharedStore = nw_Context().WtpSegmentStore();
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(sharedStore, nullptr);
  auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
  nwWtpBearer bearer(channel, own);
  BearerUpper upper(&bearer);
  bearer.SetUpper(&upper);
  Open(channel);

  int32_t n = 0;
  const std::string get = "\x40page";
  ASSERT_EQ(nw_LayerSendTo(&bearer, get.data(), int32_t(get.size()), &peer_, &n), FW_OK);
  EXPECT_EQ(bearer.CurrentTid(), 0x0701);
  EXPECT_TRUE(own.registry->IsActive(0x0701));
  EXPECT_FALSE(shared->IsActive(0x0701));
  ASSERT_EQ(ToHex(gateway_.Receive(2000).substr(0, 4)), "0a070112");

  const int local = LocalPortOf(channel);
  const uint32_t sharedBefore = sharedStore->Count();
  ASSERT_TRUE(gateway_.SendTo(local, FromHex("10") + Flipped(0x0701) + "first-"));
  ASSERT_TRUE(PumpUntil([&] { return own.store->Count() == 1; }));
  EXPECT_EQ(sharedStore->Count(), sharedBefore);
  ASSERT_TRUE(gateway_.SendTo(local, FromHex("12") + Flipped(0x0701) + "the reply"));
  ASSERT_TRUE(PumpUntil([&] { return !upper.reply.empty(); }));
  EXPECT_EQ(upper.reply, "the reply");
  EXPECT_TRUE(own.registry->IsDone(0x0701));
  EXPECT_FALSE(shared->IsDone(0x0701));
}

TEST_F(WtpTest, BearerTellsTheLayerAboveWhenTheGatewayStaysSilentOrAborts) {
  engine::ManualTicks ticks;
  auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
  nwWtpBearer bearer(channel, nw_Context().WapServices());
  BearerUpper upper(&bearer);
  bearer.SetUpper(&upper);
  Open(channel);
  int32_t n = 0;
  ASSERT_EQ(nw_LayerSendTo(&bearer, "\x40x", 2, &peer_, &n), FW_OK);
  const uint16_t tid = bearer.CurrentTid();
  EXPECT_EQ(Next().substr(0, 2), "0a");
  // The first packet of a result that never completes is kept until the
  // transaction times out.
  ASSERT_TRUE(gateway_.SendTo(LocalPortOf(channel), FromHex("10") + Flipped(tid) + "part"));
  nwWtpSegmentStore* store = nw_Context().WtpSegmentStore();
  ASSERT_TRUE(PumpUntil([&] { return store->Count() == 1; }));
  // One retransmission, then the layer above hears of the time-out.
  for (int step = 0; step < 2; ++step) {
    engine::ManualTicks::Advance(60 * NW_CHANNEL_TIMER_UNIT_MS);
    E().host().PumpFor(300);
  }
  ASSERT_TRUE(PumpUntil([&] { return upper.Count("timeout") == 1; }));
  EXPECT_EQ(Next().substr(0, 2), "0b");
  EXPECT_EQ(Next(100), "") << "one retransmission only";
  EXPECT_EQ(store->Count(), 0u) << "the timed-out transaction's segments went";

  // A new transaction that the gateway aborts: the read fails, the bearer
  // is idle.
  ASSERT_EQ(nw_LayerSendTo(&bearer, "\x40y", 2, &peer_, &n), FW_OK);
  EXPECT_NE(bearer.CurrentTid(), tid);
  EXPECT_EQ(Next().substr(0, 2), "0a");
  // A late Abort of the earlier transaction leaves this one waiting.
  upper.events.clear();
  ASSERT_TRUE(gateway_.SendTo(LocalPortOf(channel), FromHex("20") + Flipped(tid) + FromHex("e0")));
  ASSERT_TRUE(PumpUntil([&] { return upper.Count("readable") >= 1; }));
  EXPECT_TRUE(fw_Succeeded(upper.last)) << std::hex << upper.last;
  EXPECT_EQ(bearer.State(), nwWtpBearer::STATE_WAITING);
  upper.events.clear();
  ASSERT_TRUE(gateway_.SendTo(LocalPortOf(channel), FromHex("20") + Flipped(bearer.CurrentTid()) + FromHex("e0")));
  ASSERT_TRUE(PumpUntil([&] { return upper.Count("readable") >= 1; }));
  EXPECT_EQ(upper.last, NW_E_NO_DATA);
  EXPECT_EQ(upper.reply, "");
  EXPECT_EQ(bearer.State(), nwWtpBearer::STATE_IDLE);
}

TEST_F(WtpTest, LargeRequestsAndResultsGoInSegmentGroups) {
  engine::ManualTicks ticks;
  auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
  nwWtpBearer bearer(channel, nw_Context().WapServices());
  BearerUpper upper(&bearer);
  bearer.SetUpper(&upper);
  Open(channel);

  // 3,000 bytes: one group (Invoke, Segmented Invokes 1 and 2, TTR).
  const std::string post = peer::Bytes(3000, 7);
  int32_t n = 0;
  ASSERT_EQ(nw_LayerSendTo(&bearer, post.data(), int32_t(post.size()), &peer_, &n), FW_OK);
  uint16_t tid = bearer.CurrentTid();
  const int local = LocalPortOf(channel);
  std::string p0 = gateway_.Receive(2000), p1 = gateway_.Receive(2000), p2 = gateway_.Receive(2000);
  EXPECT_EQ(ToHex(p0.substr(0, 4)), "08" + ToHex(Tid(tid)) + "12");
  EXPECT_EQ(ToHex(p1.substr(0, 4)), "28" + ToHex(Tid(tid)) + "01");
  EXPECT_EQ(ToHex(p2.substr(0, 4)), "2a" + ToHex(Tid(tid)) + "02");
  EXPECT_EQ(p0.substr(4) + p1.substr(4) + p2.substr(4), post);
  EXPECT_EQ(p0.size(), 1404u);

  // 5,000 bytes: a group of three ends in GTR and waits for its Ack.
  const std::string big = peer::Bytes(5000, 8);
  ASSERT_EQ(nw_LayerSendTo(&bearer, big.data(), int32_t(big.size()), &peer_, &n), FW_OK);
  tid = bearer.CurrentTid();
  std::string joined;
  for (const char* head : {"08", "28", "2c"}) {
    std::string p = gateway_.Receive(2000);
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(ToHex(p.substr(0, 1)), head);
    joined += p.substr(4);
  }
  EXPECT_EQ(Next(200), "") << "the next group waits for the Ack";
  ASSERT_TRUE(gateway_.SendTo(local, FromHex("98") + Flipped(tid) + FromHex("1902")));
  std::string last;
  ASSERT_TRUE(PumpUntil([&] {
    last = gateway_.Receive(20);
    return !last.empty();
  }));
  EXPECT_EQ(ToHex(last.substr(0, 4)), "2a" + ToHex(Tid(tid)) + "03");
  EXPECT_EQ(joined + last.substr(4), big);

  // A 10 KB result: a Result and seven Segmented Results in groups of
  // three ending in GTR, the last with TTR; each group acknowledged, the
  // reply read whole.
  const std::string page = peer::Bytes(10240, 9);
  for (int psn = 0; psn * 1400 < int(page.size()); ++psn) {
    const bool lastOne = (psn + 1) * 1400 >= int(page.size());
    const bool groupEnd = psn % 3 == 2;
    uint8_t first = psn == 0 ? 0x10 : 0x30;
    if (lastOne) first |= NW_WTP_TTR;
    else if (groupEnd) first |= NW_WTP_GTR;
    std::string d = std::string(1, char(first)) + Flipped(tid);
    if (psn) d += char(psn);
    d += page.substr(size_t(psn) * 1400, 1400);
    ASSERT_TRUE(gateway_.SendTo(local, d));
    if (groupEnd || lastOne) {
      std::string ack;
      ASSERT_TRUE(PumpUntil([&] {
        ack = gateway_.Receive(10);
        return !ack.empty();
      }));
      EXPECT_EQ(ToHex(ack), "98" + ToHex(Tid(tid)) + "19" + ToHex(std::string(1, char(psn))));
    }
  }
  ASSERT_TRUE(PumpUntil([&] { return !upper.reply.empty(); }));
  EXPECT_EQ(upper.reply.size(), page.size());
  EXPECT_TRUE(upper.reply == page);
}

TEST_F(WtpTest, WithASecondGatewayASilentOneIsLeftForIt) {
  engine::ManualTicks ticks;
  nwProxySettings* proxies = nw_Context().ProxySettings();
  ASSERT_NE(proxies, nullptr);
  ASSERT_TRUE(fw_Succeeded(nw_SetProxyHost(proxies, 2, 0, "127.0.0.1", uint16_t(gateway_.port()), 1)));
  ASSERT_TRUE(fw_Succeeded(nw_SetProxyHost(proxies, 2, 1, "127.0.0.1", 9, 0)));
  proxies->SetSelection(2, 1);
  auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
  nwWtpBearer bearer(channel, nw_Context().WapServices());
  BearerUpper upper(&bearer);
  bearer.SetUpper(&upper);
  Open(channel);
  int32_t n = 0;
  ASSERT_EQ(nw_LayerSendTo(&bearer, "\x40x", 2, &peer_, &n), FW_OK);
  EXPECT_EQ(Next().substr(0, 2), "0a");
  engine::ManualTicks::Advance(60 * NW_CHANNEL_TIMER_UNIT_MS);
  ASSERT_TRUE(PumpUntil([&] { return !gateway_.Receive(10).empty(); })) << "the retransmission";
  engine::ManualTicks::Advance(60 * NW_CHANNEL_TIMER_UNIT_MS);
  ASSERT_TRUE(PumpUntil([&] { return proxies->Selection(2) == 3; }));
  EXPECT_EQ(upper.Count("timeout"), 0) << "the request goes on through the second gateway";
  EXPECT_EQ(bearer.State(), nwWtpBearer::STATE_IDLE);
  EXPECT_NE(channel->Flags() & NW_LAYER_SERVICE, 0u) << "the transport asks for a new start";
}

// Connects of the bearer of a push handler whose gateway is a name of the
// pool: a connection parked for the gateway's host and port (a datagram
// socket of another transport, open and sending to the gateway) is taken
// into the bearer's transport, and the next Invoke leaves from it; without
// one a connect with a host fails and one without a host lets the layer
// below open a socket of its own.
TEST_F(WtpTest, BearerTakesTheGatewaysParkedConnectionBack) {
  struct Case {
    const char* name;
    bool withHost;       // Connect(gateway, port), else Connect(nullptr, 0)
    bool parkedForPort;  // parked for the gateway's port, else for another one
    fwResult answer;
    bool takesParked;
  };
  const Case cases[] = {
      {"the gateway's host and port", true, true, FW_OK, true},
      {"no host: the owner's gateway", false, true, FW_OK, true},
      {"a host with nothing parked for its port", true, false, FW_FAIL, false},
      {"no host and nothing parked: the layer below connects", false, false, FW_OK, false},
  };
  nwConnectionPool* pool = nw_Context().ConnectionPool();
  ASSERT_NE(pool, nullptr);
  const uint16_t gatewayPort = uint16_t(gateway_.port());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gateway = "wap-gateway-" + std::to_string(index++) + ".test";
    // The parked connection.
    auto* donor = new nwRtpChannel(nullptr, nw_Context().LayerServices());
    Open(donor);
    // The gateway knows the parked connection by the port it sends from.
    int32_t n = 0;
    ASSERT_TRUE(fw_Succeeded(nw_LayerSendTo(donor, "hello", 5, &peer_, &n)));
    int parkedPort = 0;
    ASSERT_EQ(gateway_.Receive(5000, &parkedPort), "hello");
    ASSERT_NE(parkedPort, 0);
    ISocket* socket = nullptr;
    ASSERT_EQ(donor->DetachSocket(&socket), FW_OK);
    ASSERT_NE(socket, nullptr);
    delete donor;
    pool->Put(gateway.c_str(), c.parkedForPort ? gatewayPort : uint16_t(gatewayPort + 1),
              nwConnectionHandle::Make(socket, 0, 60000));
    ASSERT_EQ(pool->Count(), 1);

    auto* config = new nwSessionConfig();
    config->AddRef();
    config->connectionKind = 2;
    config->firstProxy.SetHost(gateway.c_str(), gatewayPort);
    config->proxySelector = 1;
    auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
    auto* bearer = new nwWtpBearer(channel, nw_Context().WapServices());
    auto* handler = new nwWapPushHandler(bearer, config, nw_Context().SessionServices(), nw_Context().WapServices());
    config->Release();
    EXPECT_EQ(bearer->Owner(), handler);
    // What the gateway answered in an earlier session: the handler loads it
    // with the parked connection.
    nwConnectionBlock negotiated;
    negotiated.clientSduSize = 4321;
    nw_Context().CapabilityProfiles()->AddProfile(gateway.c_str(), &negotiated);
    ASSERT_NE(handler->Capabilities().clientSduSize, 4321u);

    const fwResult r = c.withHost ? bearer->Connect(gateway.c_str(), gatewayPort) : bearer->Connect(nullptr, 0);
    EXPECT_EQ(fw_Succeeded(r), fw_Succeeded(c.answer)) << std::hex << r;
    EXPECT_EQ(pool->Count(), c.takesParked ? 0 : 1);
    EXPECT_EQ(handler->Capabilities().clientSduSize == 4321u, c.takesParked);
    if (fw_Succeeded(r)) {
      ASSERT_NE(channel->Socket(), nullptr);
      if (!c.takesParked) {
        ASSERT_EQ(channel->OpenAddress(peer_, 0), FW_OK);
      }
      ASSERT_EQ(nw_LayerSendTo(bearer, "\x40x", 2, &peer_, &n), FW_OK);
      int from = 0;
      const std::string invoke = gateway_.Receive(5000, &from);
      ASSERT_EQ(ToHex(invoke.substr(0, 1)), "0a");
      EXPECT_EQ(invoke.substr(4), "\x40x");
      EXPECT_EQ(from == parkedPort, c.takesParked) << "sent from " << from << ", parked " << parkedPort;
    } else {
      EXPECT_EQ(channel->Socket(), nullptr) << "no socket of its own";
    }
    delete handler;
    EXPECT_EQ(bearer->Owner(), nullptr);
    delete bearer;
    pool->CloseAll();
  }
}

// The WSP PDU of an Invoke the gateway received (after the 4-byte header).
std::string InvokedPdu(const std::string& datagram) { return datagram.size() > 4 ? datagram.substr(4) : ""; }
uint16_t TidOf(const std::string& datagram) {
  return datagram.size() >= 3 ? uint16_t((uint8_t(datagram[1]) << 8) | uint8_t(datagram[2])) : 0;
}

TEST_F(WtpTest, HandlerFollowsARedirectForItselfAndKeepsItsSessionForTheNextRequest) {
  engine::ManualTicks ticks;
  peer::Datagrams second;  // where the gateway sends the handler
  ASSERT_NE(second.port(), 0);
  auto* config = new nwSessionConfig();
  config->AddRef();
  config->connectionKind = 2;
  config->firstProxy.SetHost("127.0.0.1", uint16_t(gateway_.port()));
  config->proxySelector = 1;
  auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
  auto* bearer = new nwWtpBearer(channel, nw_Context().WapServices());
  auto* handler = new nwWapPushHandler(bearer, config, nw_Context().SessionServices(), nw_Context().WapServices());
  config->Release();
  hsession::TestTransaction t;
  handler->SetTransaction(&t);
  handler->SetDirect();
  handler->url.Parse("http://origin.example/a");
  handler->cacheMode = 4;
  Open(channel);
  const int local = [&] {
    EXPECT_EQ(handler->OpenLower(peer_), FW_OK);
    handler->OnConnected();  // the Connect goes out
    return LocalPortOf(channel);
  }();

  std::string d = gateway_.Receive(2000);
  ASSERT_GE(d.size(), 5u);
  EXPECT_EQ(uint8_t(InvokedPdu(d)[0]), 0x01) << "Connect";
  // Redirect (flags 0x40) to 127.0.0.1:<second>.
  const std::string redirect = FromHex("0340") + FromHex("44") + Tid(uint16_t(second.port())) + FromHex("7f000001");
  ASSERT_TRUE(gateway_.SendTo(local, FromHex("12") + Flipped(TidOf(d)) + redirect));
  std::string connect;
  ASSERT_TRUE(PumpUntil([&] {
    connect = second.Receive(20);
    return !connect.empty();
  }));
  EXPECT_EQ(uint8_t(InvokedPdu(connect)[0]), 0x01) << "the Connect again, at the new address";
  EXPECT_EQ(ToHex(gateway_.Receive(2000)), "18" + ToHex(Tid(TidOf(d)))) << "the Redirect acknowledged";
  const char* proxyHost = nullptr;
  uint16_t proxyPort = 0;
  EXPECT_FALSE(nw_ProxyHost(nw_Context().ProxySettings(), 2, 0, &proxyHost, &proxyPort) &&
               proxyPort == second.port())
      << "the network's gateway stays as it is";

  // Session id 0 is a session: the Get follows, and later the Disconnect.
  ASSERT_TRUE(second.SendTo(local, FromHex("12") + Flipped(TidOf(connect)) + FromHex("02000000")));
  std::string get;
  ASSERT_TRUE(PumpUntil([&] {
    get = second.Receive(20);
    return !get.empty() && uint8_t(get[0]) == 0x0a;
  }));
  EXPECT_TRUE(handler->HasSessionId());
  EXPECT_EQ(handler->SessionId(), 0u);
  EXPECT_EQ(ToHex(InvokedPdu(get)), "4017" + ToHex(std::string("http://origin.example/a")));
  // The Reply reaches the transaction; the next request of the transaction
  // sends only its Get on the same session.
  t.cacheInfoMode = 4;
  handler->url.Parse("http://origin.example/b");
  ASSERT_TRUE(second.SendTo(local, FromHex("12") + Flipped(TidOf(get)) + FromHex("04200182") + "first"));
  std::string next;
  ASSERT_TRUE(PumpUntil([&] {
    next = second.Receive(20);
    return !next.empty() && uint8_t(next[0]) == 0x0a;
  }));
  EXPECT_EQ(t.delivered, "first");
  EXPECT_EQ(uint8_t(InvokedPdu(next)[0]), 0x40) << "no second Connect";
  // The last Reply; the session ends with its Disconnect (id 0).
  t.cacheInfoMode = 0;
  ASSERT_TRUE(second.SendTo(local, FromHex("12") + Flipped(TidOf(next)) + FromHex("04200182") + "second"));
  std::string disconnect;
  ASSERT_TRUE(PumpUntil([&] {
    disconnect = second.Receive(20);
    return !disconnect.empty() && uint8_t(disconnect[0]) == 0x0a;
  }));
  EXPECT_EQ(ToHex(InvokedPdu(disconnect)), "0500");
  EXPECT_EQ(t.delivered, "firstsecond");
  // The chain goes by itself once its transport is closed.
  ASSERT_TRUE(PumpUntil([&] {
    nwSessionRegistry* r = nw_Context().sessionRegistry;
    return !r || r->Count() == 0;
  }));
}

// Our datagrams read by tshark's WTP dissector: Invokes of a segmented
// request, a retransmission, Acks and a Negative Ack.
TEST_F(WtpTest, TsharkReadsOurDatagrams) {
  if (!peer::HaveTshark()) GTEST_SKIP() << "tshark is not installed (tools/install-deps.sh)";
  engine::ManualTicks ticks;
  auto* channel = new nwRtpChannel(nullptr, nw_Context().LayerServices());
  nwWtpBearer bearer(channel, nw_Context().WapServices());
  BearerUpper upper(&bearer);
  bearer.SetUpper(&upper);
  Open(channel);
  nw_Context().WtpTidGenerator()->Reset(0x10);
  std::vector<std::string> packets;
  // A Post of a form (its URI, the type 0x92 and the body) in three packets.
  const std::string uri = "http://a.example/p";
  const std::string post =
      FromHex("60") + char(uri.size()) + char(1) + uri + FromHex("92") + std::string(2979, 'q');
  int32_t n = 0;
  ASSERT_EQ(nw_LayerSendTo(&bearer, post.data(), int32_t(post.size()), &peer_, &n), FW_OK);
  for (int i = 0; i < 3; ++i) packets.push_back(gateway_.Receive(2000));
  engine::ManualTicks::Advance(20 * NW_CHANNEL_TIMER_UNIT_MS + 100);
  std::string again;
  ASSERT_TRUE(PumpUntil([&] {
    again = gateway_.Receive(20);
    return !again.empty();
  }));
  packets.push_back(again);
  nwWtpPdu ack, nack, tok;
  ack.SetAckWithPsn(0x11, 2);
  tok.SetAck(0x11, true);
  const uint8_t missing[] = {1};
  nack.SetNegativeAck(0x11, missing, 1);
  for (const nwWtpPdu* p : {&ack, &tok, &nack}) {
    nwWspBuffer b;
    ASSERT_TRUE(p->Encode(&b));
    packets.push_back(Written(b));
  }
  const std::string output = peer::TsharkFields(
      packets, "-u 40000,9201",
      "-E 'separator=|' -e wtp.pdu_type -e wtp.TID -e wtp.RID -e wtp.header.sequence -e wtp.inv.transaction_class"
      " -e wtp.tpi.psn -e wtp.ack.tvetok -e wtp.header.missing_packets -e _ws.malformed");
  // The group (Invoke of class 2, Segmented Invokes 1 and 2) reassembled
  // into a well-formed Post, the retransmitted Invoke with RID, the Ack of
  // packet 2, the Tok answer and the Negative Ack of packet 1.
  EXPECT_EQ(output,
            "0x01|0x0011|0||0x02||||\n"
            "0x05|0x0011|0|1|||||\n"
            "0x05|0x0011|0|2|||||\n"
            "0x01|0x0011|1||0x02||||\n"
            "0x03|0x0011|0|||2|0||\n"
            "0x03|0x0011|0||||1||\n"
            "0x07|0x0011|0|1||||1|\n");
}

}  // namespace
