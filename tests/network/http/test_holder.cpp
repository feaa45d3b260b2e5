// The request-description holder (its count, the challenge it takes from a
// body record, the receiver made once on the first bytes, the parser made
// and destroyed per exchange) and the chain lookups.
#include <gtest/gtest.h>

#include <vector>

#include "network/http/transport/nwProtocolLayer.h"
#include "tests/network/http/typed_layer.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "tests/network/http/context_fakes.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// What the fake receiver and parser saw.
struct Seen {
  int receiversMade = 0;
  int receiversGone = 0;
  int parsersMade = 0;
  int parsersGone = 0;
  nwRequestInfoHolder* holder = nullptr;
  nwRequestInfo* info = nullptr;
  int32_t mode = 0;
  std::vector<int32_t> lengths;
  std::vector<int32_t> flags;
};
// Shared by the fakes and the tests, because the fakes are reached only through the holder. It
// outlives the holder, so the counts can still be read after the last Release.
Seen g_seen;

// Stand-ins for the body receiver and the response parser: a counted
// receiver that takes every byte, and a parser with nothing inside.
struct FakeReceiver {
  // Starts at one, the reference handed to whoever called NewReceiver. A single ReceiverRelease
  // therefore deletes it.
  int count = 1;
};
struct FakeParser {
  int id;
};

// The holder's parts as the fakes above; `receivers` and `parsers` false:
// none can be made.
class FakeParts final : public nwHolderParts {
 public:
  bool receivers = true;
  bool parsers = true;
  nwBodyReceiver* NewReceiver(nwRequestInfoHolder* holder, nwRequestInfo* info, int32_t mode) override {
    if (!receivers) return nullptr;
    ++g_seen.receiversMade;
    g_seen.holder = holder;
    g_seen.info = info;
    g_seen.mode = mode;
    // The fakes pass their own structs off as the opaque type. Such a pointer may only be cast
    // back to FakeReceiver, as ReceiverRelease does before deleting; reading it as a real
    // nwBodyReceiver would be undefined.
    return reinterpret_cast<nwBodyReceiver*>(new FakeReceiver());
  }
  int32_t ReceiverData(nwBodyReceiver*, const uint8_t*, int32_t length, int32_t flag) override {
    g_seen.lengths.push_back(length);
    g_seen.flags.push_back(flag);
    // Reports the whole block as consumed. OnData is expected to hand this number back to its
    // caller.
    return length;
  }
  void ReceiverFlush(nwBodyReceiver*) override {}
  void ReceiverRelease(nwBodyReceiver* r) override {
    auto* fake = reinterpret_cast<FakeReceiver*>(r);
    if (--fake->count == 0) {
      ++g_seen.receiversGone;
      delete fake;
    }
  }
  nwResponseParser* NewParser() override {
    if (!parsers) return nullptr;
    ++g_seen.parsersMade;
    return reinterpret_cast<nwResponseParser*>(new FakeParser{g_seen.parsersMade});
  }
  void DestroyParser(nwResponseParser* p) override {
    // Counts every call, even one with null, so the count also shows whether the holder passed a
    // null parser on.
    ++g_seen.parsersGone;
    delete reinterpret_cast<FakeParser*>(p);
  }
};

class HolderTest : public ::testing::Test {
 protected:
  // g_seen is global, so counts left by one test would otherwise leak into the next.
  void SetUp() override { g_seen = Seen(); }
  FakeParts parts_;
};

TEST_F(HolderTest, WithoutBodyRecordTheChallengeIsNone) {
  nwRequestInfoHolder* h = nwRequestInfoHolder::Create(parts_);
  ASSERT_NE(h, nullptr);
  // A new holder starts at zero, so its creator must call AddRef before a Release can balance.
  EXPECT_EQ(h->RefCount(), 0);
  ASSERT_NE(h->GetInfo(), nullptr);
  EXPECT_EQ(h->GetInfo()->challenge.kind, uint32_t(NW_AUTH_NONE));
  EXPECT_EQ(h->GetReceiver(), nullptr);
  EXPECT_EQ(h->GetListener(), nullptr);
  // A made-up address that is only stored and compared, never dereferenced.
  auto* listener = reinterpret_cast<nwResponseListener*>(uintptr_t(0x1230));
  h->SetListener(listener);
  EXPECT_EQ(h->GetListener(), listener);
  h->AddRef();
  h->AddRef();
  h->Release();
  EXPECT_EQ(h->RefCount(), 1);
  h->Release();  // destroyed at 0 (the sanitizer build checks the memory)
}

TEST_F(HolderTest, TakesTheChallengeOfTheBodyRecord) {
  struct Case {
    uint32_t kind;
    bool dataMoves;
  };
  const Case cases[] = {{NW_AUTH_BASIC, true}, {NW_AUTH_NTLM, true}, {NW_AUTH_MSN, true}, {NW_AUTH_NONE, false}};
  for (const Case& c : cases) {
    nwBodyRecord record;
    record.kind = c.kind;
    record.proxy = 1;
    // NW_AUTH_NONE carries no data, so its case expects a null pointer in the challenge.
    auto* text = c.dataMoves ? new nwAuthSchemeText() : nullptr;
    if (text) text->text = "realm";
    record.data = text;
    record.extra = new nwAuthChallenge();
    // Differs from every kind in the table, so a challenge filled from the extra record instead of
    // the body record would fail the kind check.
    record.extra->kind = NW_AUTH_DIGEST;
    // Kept aside because Create clears record.extra. The test deletes neither this nor the text,
    // since both go over to the holder's challenge.
    nwAuthChallenge* extra = record.extra;
    nwRequestInfoHolder* h = nwRequestInfoHolder::Create(parts_, &record);
    ASSERT_NE(h, nullptr);
    h->AddRef();
    const nwAuthChallenge& got = h->GetInfo()->challenge;
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.proxy, 1);
    EXPECT_EQ(got.data, static_cast<void*>(text));
    EXPECT_EQ(got.next, extra);
    EXPECT_EQ(record.data, nullptr) << "the record gives up what it handed over";
    EXPECT_EQ(record.extra, nullptr);
    h->Release();
  }
  // The Digest kind moves its field set.
  nwBodyRecord digest;
  digest.kind = NW_AUTH_DIGEST;
  auto* set = new nwFieldSet();
  digest.data = set;
  nwRequestInfoHolder* h = nwRequestInfoHolder::Create(parts_, &digest);
  h->AddRef();
  EXPECT_EQ(h->GetInfo()->challenge.DigestData(), set);
  h->Release();
}

TEST_F(HolderTest, MakesOneReceiverOnTheFirstBytesAndDropsItWithTheHolder) {
  nwRequestInfoHolder* h = nwRequestInfoHolder::Create(parts_);
  h->AddRef();
  const uint8_t bytes[] = "HTTP/1.1 200 OK\r\n";
  // 17 is the text without its terminating zero: 15 characters of status line plus CR and LF.
  EXPECT_EQ(h->OnData(bytes, 17, 0), 17);
  // The second call must reuse the receiver made by the first, and its flag of -1 must arrive
  // unchanged.
  EXPECT_EQ(h->OnData(bytes, 5, -1), 5);
  EXPECT_EQ(g_seen.receiversMade, 1);
  EXPECT_EQ(g_seen.holder, h);
  EXPECT_EQ(g_seen.info, h->GetInfo());
  EXPECT_EQ(g_seen.mode, 1);
  EXPECT_EQ(g_seen.lengths, (std::vector<int32_t>{17, 5}));
  EXPECT_EQ(g_seen.flags, (std::vector<int32_t>{0, -1}));
  EXPECT_NE(h->GetReceiver(), nullptr);
  EXPECT_EQ(h->RefCount(), 1) << "the call's own reference is given back";
  h->Release();
  EXPECT_EQ(g_seen.receiversGone, 1);
}

TEST_F(HolderTest, WithoutReceiverUnitTheBytesAreRefused) {
  parts_.receivers = false;
  nwRequestInfoHolder* h = nwRequestInfoHolder::Create(parts_);
  h->AddRef();
  const uint8_t bytes[] = "abc";
  // Refusal is -1, not 0, and the count checked below must stay balanced on this path too.
  EXPECT_EQ(h->OnData(bytes, 3, 0), -1);
  EXPECT_EQ(h->GetReceiver(), nullptr);
  EXPECT_EQ(h->RefCount(), 1);
  h->Release();
}

TEST_F(HolderTest, ParsersAreMadeAndDestroyedPerExchange) {
  nwRequestInfoHolder* h = nwRequestInfoHolder::Create(parts_);
  h->AddRef();
  nwResponseParser* a = h->CreateParser();
  ASSERT_NE(a, nullptr);
  h->DestroyParser(a);
  nwResponseParser* b = h->CreateParser();
  h->DestroyParser(b);
  // Null must stop in the holder: the fake would count it and parsersGone would be 3.
  h->DestroyParser(nullptr);
  EXPECT_EQ(g_seen.parsersMade, 2);
  EXPECT_EQ(g_seen.parsersGone, 2);
  // Changed after Create, yet it takes effect, because the holder asks this same parts object on
  // each call. parts_ must therefore outlive the holder.
  parts_.parsers = false;
  EXPECT_EQ(h->CreateParser(), nullptr);
  h->Release();
}

using nwtest::TypedLayer;

class ChainLookups : public engine::EngineTest {};

TEST_F(ChainLookups, StreamPrefersThePipelineElseTheTransport) {
  // Built from the bottom up, since each layer takes the one below it: top, pipeline, plugin,
  // transport.
  TypedLayer transport(8, nullptr);
  TypedLayer plugin(0x400, &transport);
  TypedLayer pipeline(0x20000, &plugin);
  TypedLayer top(0x100000, &pipeline);

  struct Case {
    nwProtocolLayer* first;
    nwLayerConnection* stream;
    nwLayerResolveSide* resolve;
  };
  // The stream lookup stops at type 0x20000 if the walk meets it, else at type 8; the transport
  // lookup passes the pipeline and goes on to type 8. From top they give pipeline and transport,
  // from plugin transport twice.
  const Case cases[] = {
      {&top, &pipeline, &transport},
      {&pipeline, &pipeline, &transport},
      {&plugin, &transport, &transport},  // no pipelined session below
      {&transport, &transport, &transport},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nwProtocolChain::FindStreamLayer(c.first), c.stream);
    EXPECT_EQ(nwProtocolChain::FindTransportLayer(c.first), c.resolve);
  }
  EXPECT_EQ(nwProtocolChain::FindLayer(&top, 0x400), &plugin);
  EXPECT_EQ(nwProtocolChain::FindLayer(&top, 0x100000), &top);
  // 0x20008 is 0x20000 and 8 combined, so a lookup testing bits instead of equality would wrongly
  // return the pipeline or the transport.
  EXPECT_EQ(nwProtocolChain::FindLayer(&top, 0x20008), nullptr) << "the type must match exactly";
  EXPECT_EQ(nwProtocolChain::FindLayer(&pipeline, 0x100000), nullptr) << "the walk goes down only";

  // Type 0x100 is neither pipeline nor transport and nothing lies below, so both walks run off the
  // end and give null.
  TypedLayer lonely(0x100, nullptr);
  EXPECT_EQ(nwProtocolChain::FindStreamLayer(&lonely), nullptr);
  EXPECT_EQ(nwProtocolChain::FindTransportLayer(&lonely), nullptr);
}

}  // namespace
