// The network and timer tests' fixture: a started library per test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/port/fwSocket.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine.h"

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

// 127.0.0.1 at a port (host order).
inline fwSocketAddress Loopback(uint16_t portHostOrder) {
  return fwSocketAddress{htonl(INADDR_LOOPBACK), htons(portHostOrder)};
}

// The local port a platform socket is bound to (host order); 0 on failure.
inline uint16_t LocalPort(fwSocketHandle s) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  int length = sizeof sa;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return 0;
  return ntohs(sa.sin_port);
}

}  // namespace engine
