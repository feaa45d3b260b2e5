// The observer registry: one record per (callback, context) pair, calls in
// registration order, and callbacks that add or remove pairs while they are
// told.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "network/http/nwObserverRegistry.h"

namespace {

// Two recording callbacks append a line to a shared call log, so each test can compare the exact
// order and arguments of what the registry told them. The fixture empties the log and fetches the
// registry before a test, then destroys the network component's objects after it, so no pairs
// carry over to the next test.
std::vector<std::string> g_calls;
// Run by First after it has logged its call, which lets a test change the registry in the middle
// of Notify.
std::function<void(uintptr_t)> g_during;

// The record is read as a C string, so a Notify that reaches this callback must pass
// null-terminated text.
fwResult First(int32_t kind, const void* record, uintptr_t context) {
  g_calls.push_back("first " + std::to_string(kind) + " " + std::to_string(context) + " " +
                    static_cast<const char*>(record));
  if (g_during) g_during(context);
  return FW_OK;
}
fwResult Second(int32_t kind, const void*, uintptr_t context) {
  g_calls.push_back("second " + std::to_string(kind) + " " + std::to_string(context));
  return FW_OK;
}

class ObserverRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_during = nullptr;
    r_ = nwObserverRegistry::GetInstance();
    ASSERT_NE(r_, nullptr);
  }
  void TearDown() override {
    // The hook may hold a lambda that captured this fixture, so it is dropped before the fixture
    // goes away.
    g_during = nullptr;
    fw_DestroyComponentObjects("network");
    EXPECT_EQ(nwObserverRegistry::PeekInstance(), nullptr);
  }
  nwObserverRegistry* r_ = nullptr;
  using Calls = std::vector<std::string>;
};

TEST_F(ObserverRegistry, OneRecordPerPair) {
  struct Step {
    bool add;
    nwObserverFn callback;
    uintptr_t context;
    fwResult result;
    // Count after the step; a refused step leaves it as it was, as when the second Add of (First,
    // 1) fails and it stays 1.
    uint32_t count;
  } steps[] = {
      {true, &First, 1, FW_OK, 1},     {true, &First, 1, FW_FAIL, 1},   {true, &First, 2, FW_OK, 2},
      {true, &Second, 1, FW_OK, 3},    {true, nullptr, 1, FW_FAIL, 3},  {false, &Second, 2, FW_FAIL, 3},
      {false, &First, 1, FW_OK, 2},    {false, &First, 1, FW_FAIL, 2},  {true, &First, 1, FW_OK, 3},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(s.add ? r_->Add(s.callback, s.context) : r_->Remove(s.callback, s.context), s.result);
    EXPECT_EQ(r_->Count(), s.count);
  }
  // Registration order: (First, 2), (Second, 1), then (First, 1) again.
  EXPECT_EQ(r_->Notify(NW_OBSERVE_REQUEST_TEXT, "x"), FW_OK);
  EXPECT_EQ(g_calls, (Calls{"first 1 2 x", "second 1 1", "first 1 1 x"}));
}

TEST_F(ObserverRegistry, AnEmptyRegistryTellsNobody) {
  EXPECT_TRUE(r_->IsEmpty());
  EXPECT_EQ(r_->Notify(NW_OBSERVE_CONNECTED, "x"), FW_OK);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ObserverRegistry, PairsRemovedOrAddedDuringANotificationAreHandledSafely) {
  r_->Add(&First, 1);
  r_->Add(&Second, 2);
  r_->Add(&Second, 3);
  // The first callback removes the next pair and adds a new one.
  g_during = [this](uintptr_t) {
    r_->Remove(&Second, 2);
    r_->Add(&Second, 4);
  };
  r_->Notify(NW_OBSERVE_REQUEST, "y");
  // (Second, 2) is removed before its turn and is not called, while (Second, 4) has to wait for
  // the next notification.
  EXPECT_EQ(g_calls, (Calls{"first 2 1 y", "second 2 3"}));
  g_calls.clear();
  g_during = nullptr;
  r_->Notify(NW_OBSERVE_TRANSACTION, "z");
  EXPECT_EQ(g_calls, (Calls{"first 3 1 z", "second 3 3", "second 3 4"}));
}

}  // namespace
