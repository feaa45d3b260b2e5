// The observer registry: one record per (callback, context) pair, calls in
// registration order, and callbacks that add or remove pairs while they are
// told.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "network/http/nwCacheService.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwObserverRegistry.h"

namespace {

// Checks who is told, in what order and with what arguments, by having the callbacks write each
// call as a line of text into g_calls. First also runs the g_during hook after logging, which lets
// a test change the registry while Notify is still going through it. Both globals outlive a test,
// so the fixture resets them in SetUp. The registry comes from the network context: Build()
// provides it and Tear() takes it away.
std::vector<std::string> g_calls;
std::function<void(uintptr_t)> g_during;

// Contexts are small numbers dressed as pointers; they are only compared and printed, never
// dereferenced.
void* Ctx(uintptr_t n) { return reinterpret_cast<void*>(n); }
std::string Text(void* context) { return std::to_string(reinterpret_cast<uintptr_t>(context)); }

// The record must be zero-terminated text, since it is appended as a string: kind 1, context 2 and
// g_x give "first 1 2 x".
void First(int32_t kind, void* record, void* context) {
  g_calls.push_back("first " + std::to_string(kind) + " " + Text(context) + " " + static_cast<const char*>(record));
  if (g_during) g_during(reinterpret_cast<uintptr_t>(context));
}
void Second(int32_t kind, void*, void* context) {
  g_calls.push_back("second " + std::to_string(kind) + " " + Text(context));
}
char g_x[] = "x";
char g_y[] = "y";
char g_z[] = "z";

class ObserverRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_during = nullptr;
    nw_Context().Build();
    r_ = nw_Context().ObserverRegistry();
    ASSERT_NE(r_, nullptr);
  }
  void TearDown() override {
    // The hook may hold a lambda that captured this fixture, so it is dropped before the fixture
    // goes.
    g_during = nullptr;
    nw_Context().Tear();
    EXPECT_EQ(nw_Context().observerRegistry, nullptr);
  }
  nwObserverRegistry* r_ = nullptr;
  using Calls = std::vector<std::string>;
};

TEST_F(ObserverRegistry, OneRecordPerPair) {
  // Each row is one call with its expected result and the count after it. A refused call leaves
  // the count as it was: adding (First, 1) twice gives FW_OK then FW_FAIL, with the count 1 both
  // times, while (First, 2) is a new pair and makes it 2.
  struct Step {
    bool add;
    nwObserverCallback callback;
    uintptr_t context;
    fwResult result;
    uint32_t count;
  } steps[] = {
      {true, &First, 1, FW_OK, 1},     {true, &First, 1, FW_FAIL, 1},   {true, &First, 2, FW_OK, 2},
      {true, &Second, 1, FW_OK, 3},    {true, nullptr, 1, FW_FAIL, 3},  {false, &Second, 2, FW_FAIL, 3},
      {false, &First, 1, FW_OK, 2},    {false, &First, 1, FW_FAIL, 2},  {true, &First, 1, FW_OK, 3},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(s.add ? r_->Add(s.callback, Ctx(s.context)) : r_->Remove(s.callback, Ctx(s.context)), s.result);
    EXPECT_EQ(r_->Count(), s.count);
  }
  // Registration order: (First, 2), (Second, 1), then (First, 1) again.
  EXPECT_EQ(r_->Notify(NW_OBSERVE_REQUEST_TEXT, g_x), FW_OK);
  EXPECT_EQ(g_calls, (Calls{"first 1 2 x", "second 1 1", "first 1 1 x"}));
}

TEST_F(ObserverRegistry, AnEmptyRegistryTellsNobody) {
  EXPECT_TRUE(r_->IsEmpty());
  EXPECT_EQ(r_->Notify(NW_OBSERVE_CONNECTED, g_x), FW_OK);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ObserverRegistry, PairsRemovedOrAddedDuringANotificationAreHandledSafely) {
  r_->Add(&First, Ctx(1));
  r_->Add(&Second, Ctx(2));
  r_->Add(&Second, Ctx(3));
  // The first callback removes the next pair and adds a new one.
  g_during = [this](uintptr_t) {
    r_->Remove(&Second, Ctx(2));
    r_->Add(&Second, Ctx(4));
  };
  // Context 1 is told first and its hook removes 2 and adds 4. The removed pair is no longer told,
  // 3 still is, and 4 has to wait for the next notification.
  r_->Notify(NW_OBSERVE_REQUEST, g_y);
  EXPECT_EQ(g_calls, (Calls{"first 2 1 y", "second 2 3"}));
  g_calls.clear();
  // Without the hook the second round leaves the pairs alone, so it shows the list as the first
  // one left it: 1, 3, 4.
  g_during = nullptr;
  r_->Notify(NW_OBSERVE_TRANSACTION, g_z);
  EXPECT_EQ(g_calls, (Calls{"first 3 1 z", "second 3 3", "second 3 4"}));
}

TEST_F(ObserverRegistry, TheServiceSlotsReachTheRegistry) {
  ICache* cache = nw_GetCacheService();
  EXPECT_EQ(cache->AddObserver(&First, Ctx(7)), FW_OK);
  EXPECT_EQ(cache->AddObserver(&First, Ctx(7)), FW_FAIL);
  // Counting through r_ shows that the service works on the context's registry and keeps no list
  // of its own.
  EXPECT_EQ(r_->Count(), 1u);
  EXPECT_EQ(cache->RemoveObserver(&First, Ctx(7)), FW_OK);
  EXPECT_EQ(cache->RemoveObserver(&First, Ctx(7)), FW_FAIL);
  EXPECT_TRUE(r_->IsEmpty());
}

}  // namespace
