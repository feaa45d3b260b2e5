// The body store choice: the factory the protocol chain under the asking
// layer chooses, and the "cid:" keys of parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/cache/nwBodyStores.h"
#include "network/http/nwBodyStoreChoice.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "tests/network/http/typed_layer.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using nwtest::TypedLayer;

// What the factories were asked.
struct Call {
  std::string factory;
  std::string url;
  uint32_t cacheId = 0;
  int32_t stream = 0;
  std::string path;
  // Compares all five members, so one EXPECT_EQ on a Call checks the url, id, stream and path
  // together.
  bool operator==(const Call&) const = default;
};
// Points at the running fixture's calls_ from SetUp to TearDown and is null otherwise, so a
// factory that makes stores may only be asked in between.
std::vector<Call>* g_calls = nullptr;

// A factory that logs what it is asked for and makes a fake store (none
// when `makes` is false).
class LoggingFactory final : public nwBodyStoreFactory {
 public:
  // Keeps the pointer, not a copy, so the name must outlive the factory; the fixture passes string
  // literals.
  explicit LoggingFactory(const char* name) : name_(name) {}
  // A refusal returns before anything is logged, so one log entry stands for one store made.
  // Choose relies on this when it compares the store with the log.
  IHTTPcache* CreateHTTPcache(const char* url, uint32_t id, int32_t stream, const char* path) override {
    if (!makes) return nullptr;
    // The push log keeps just the url and zeroes the rest, so tests can't check the id, stream or
    // path handed to this factory.
    if (name_ == std::string("push")) {
      g_calls->push_back(Call{name_, url ? url : "(null)", 0, 0, ""});
    } else {
      g_calls->push_back(Call{name_, url ? url : "(null)", id, stream, path ? path : ""});
    }
    return new nwtest::FakeCacheEntry();
  }
  nwOTAcache* CreateOTAcache() override { return nullptr; }
  bool makes = true;

 private:
  const char* name_;
};

// The fixture is itself the source of factories handed to choice_, so whatever the choice picks
// ends up in calls_.
class StoreChoiceTest : public engine::EngineTest, public nwStoreFactories {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    g_calls = &calls_;
  }
  void TearDown() override {
    g_calls = nullptr;
    engine::EngineTest::TearDown();
  }
  nwBodyStoreFactory* Http() override { return &http_; }
  nwBodyStoreFactory* Push() override { return &push_; }
  // Runs the choice and answers the call it made (factory "none" when none).
  Call Choose(nwProtocolLayer* layer, const char* url) {
    // Drops earlier entries so that the size check and front() below see this call alone.
    calls_.clear();
    IHTTPcache* store = choice_.Create(layer, url, 7, 1, "wps://x/y");
    EXPECT_EQ(store != nullptr, !calls_.empty());
    delete store;
    if (calls_.empty()) return Call{"none", "", 0, 0, ""};
    EXPECT_EQ(calls_.size(), 1u);
    return calls_.front();
  }
  std::vector<Call> calls_;
  LoggingFactory http_{"http"};
  LoggingFactory push_{"push"};
  // Declared after both factories, so they are already built when the choice receives the fixture.
  nwBodyStoreChoice choice_{*this};
};

TEST_F(StoreChoiceTest, TheChainBelowTheAskingLayerChoosesTheFactory) {
  TypedLayer transport(8, nullptr);
  TypedLayer ota(0x10000, &transport);
  TypedLayer wsp(0x100, &transport);
  TypedLayer pipeline(0x20000, &transport);
  TypedLayer overOta(0x100000, &ota);
  TypedLayer overPipeline(0x100000, &pipeline);
  // Sits on a transport that gives "http" when asked directly, so the "none" expected for overNone
  // shows that the search stops at type 0 instead of going further down.
  TypedLayer none(0, &transport);
  TypedLayer overNone(0x100000, &none);
  TypedLayer alone(0x100000, nullptr);
  struct Case {
    const char* name;
    nwProtocolLayer* layer;
    const char* factory;
  };
  const Case cases[] = {
      {"handler over pipeline over transport", &overPipeline, "http"},
      {"handler over the push layer", &overOta, "push"},
      {"the push layer itself", &ota, "push"},
      {"WSP session", &wsp, "http"},
      {"transport", &transport, "http"},
      {"a layer of type 0 decides: none", &overNone, "none"},
      {"no layer below decides", &alone, "none"},
      {"no layer", nullptr, "none"},
  };
  for (const Case& c : cases) {
    const Call call = Choose(c.layer, "http://h.example/a");
    EXPECT_EQ(call.factory, c.factory) << c.name;
    if (call.factory == std::string("http")) {
      EXPECT_EQ(call, (Call{"http", "http://h.example/a", 7, 1, "wps://x/y"})) << c.name;
    } else if (call.factory == std::string("push")) {
      EXPECT_EQ(call.url, "http://h.example/a") << c.name;
    }
  }
  // Factories that make no store give none.
  http_.makes = false;
  push_.makes = false;
  // Both chains gave a store in the table above, so null here comes from the factory's refusal.
  EXPECT_EQ(choice_.Create(&overPipeline, "http://h.example/a", 0, 0, nullptr), nullptr);
  EXPECT_EQ(choice_.Create(&overOta, "http://h.example/a", 0, 0, nullptr), nullptr);
}

TEST_F(StoreChoiceTest, PartStoresAreKeyedByContentId) {
  TypedLayer transport(8, nullptr);
  struct Case {
    const char* id;
    const char* key;  // null: no store
  };
  // A plain id gets the prefix, "abc" becoming "cid:abc". An id that already starts with it, in
  // either case shown, is kept as it stands, even with nothing after the colon.
  const Case cases[] = {
      {"abc", "cid:abc"},
      {"cid:", "cid:"},
      {"CID:", "CID:"},
      {"part.1@host", "cid:part.1@host"},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    calls_.clear();
    IHTTPcache* store = choice_.CreateForCid(&transport, c.id, 3, 0, "");
    if (!c.key) {
      EXPECT_EQ(store, nullptr) << (c.id ? c.id : "(null)");
      // An empty or null id is turned down before any factory is asked.
      EXPECT_TRUE(calls_.empty());
      continue;
    }
    ASSERT_NE(store, nullptr) << c.id;
    // Freed before the next ASSERT, which would leave the test early and leak the store.
    delete store;
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].url, c.key);
    EXPECT_EQ(calls_[0].cacheId, 3u);
  }
}

}  // namespace
