// A started library for the test agent's tests: the real exports on a
// headless host, an application component of the tests as "browseruiapp",
// a network component of the tests whose service is a small proxy and cache
// table, the real storage, and the stand-in core engine loaded from its
// module. Reply pieces are captured through the agent's transport; the
// agent's clock and the tick count are driven by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/fwISystem.h"
#include "framework/engine/nwICache.h"
#include "standins/core/cvStandIn.h"
#include "tests/common/testhost/testhost.h"

class mwTestAgent;

namespace agenttest {

// The network is the real component with its proxy settings; the tests put
// a stand-in of the HTTP cache's index into its context whose deletion of
// every record counts and answers a set result.
class TestCache {
 public:
  struct Proxy {
    bool set = false;
    std::string host;
    uint16_t port = 0;
  };
  // Through the real service (ICache slot 24).
  fwResult SetProxy(int32_t kind, const char* host, int16_t port);
  // The first proxy entry of the kind as the proxy settings hold it.
  Proxy ProxyOf(int32_t kind) const;

  void Reset();
  fwResult deleteResult = NW_OK;
  int deletes = 0;
};

TestCache& Cache();
// Puts the index stand-in into the network context (Plug) or takes it out
// again, leaving the context as it was.
void PlugTestCache();
void UnplugTestCache();
// While set, the stand-in answers as a cache that cannot be made: the
// deletion fails.
void SetNoNetworkService(bool none);
// The network service as the agent finds it.
ICache* Service();

// Reply pieces as the transport saw them.
struct Transport {
  std::vector<std::string> pieces;
  std::vector<uintptr_t> opened;  // receivers handed to open
  int isConnectedCalls = 0;
  int linkStateCalls = 0;
  std::string Joined() const;
};
Transport& Captured();

// The agent's wall clock (seconds since 1970) and the tick count.
void SetClock(uint32_t seconds);
void SetTicks(uint32_t ticks);
void AdvanceTicks(uint32_t ms);

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ISystem* System() const;
  mwTestAgent* Agent() const;
  // The agent answering and acting (ISystem slot 103 with 0).
  void Unmute();
  // Feeds one command line through the line receiver.
  void Line(const std::string& line);
  // The pieces captured since the last call, and forgets them.
  std::vector<std::string> Take();
  std::string TakeJoined();
  // The stand-in engine's page registry (null when the engine module does
  // not load).
  ICoreStandInPages* Pages();
  // Writes a file of the storage ("wps:/...").
  bool PutStored(const std::string& path, const std::string& bytes);
  void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<corvane::testhost::HeadlessHost> host_;
  fwHostCallbacks callbacks_ = {};
  ICoreStandInPages* pages_ = nullptr;
  IBase* storage_ = nullptr;  // keeps the storage component loaded
};

// Reads the page shown through the engine's interfaces, as the agent sees
// it: an attribute or the text of the index-th element of a tag ("<none>"
// when the element or the attribute is missing).
std::string ElementAttribute(const char* tag, int index, const char* name);
std::string ElementText(const char* tag, int index);

}  // namespace agenttest
