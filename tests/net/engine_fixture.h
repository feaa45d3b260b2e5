// The network and timer tests' fixture: a started library per test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/net/engine.h"

namespace engine {

// A fixture with a started engine.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<Engine>();
    ASSERT_TRUE(engine_->started());
  }
  void TearDown() override { engine_.reset(); }
  Engine& E() { return *engine_; }

  std::unique_ptr<Engine> engine_;
};

}  // namespace engine
