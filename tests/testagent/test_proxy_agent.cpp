// WAPCON and ACCTIME end to end over the real proxy settings: the agent's
// WAPCON sets the HTTP proxy through ICache, its report names host and port
// as the settings keep them, and ACCTIME's lookup line names that host.
#include <string>
#include <vector>

#include "network/auth/nwProxySettings.h"
#include "network/http/nwNetworkContext.h"
#include "testagent/taAgent.h"
#include "testagent/taCommand.h"
#include "tests/testagent/agent_fixture.h"

namespace agenttest {
namespace {

using Pieces = std::vector<std::string>;

constexpr const char* kUrl = "http://example.test/gateway";
constexpr const char* kStored = "wps://temp/gateway.htm";
const std::string kMarkup = "<html><head><title>Gateway</title></head><body>up</body></html>";

std::string Timing(const char* name, int h0, int m0, int s0, int h1, int m1, int s1, const char* duration,
                   const char* extra) {
  char line[200];
  std::snprintf(line, sizeof line, "*NQR*ACCTIME : ST=%2d:%2d:%2d, FT = %2d:%2d:%2d, %s = %s%s\r\n", h0, m0, s0, h1,
                m1, s1, name, duration, extra);
  return line;
}

// The command that connects through a gateway ("host:port") to kUrl.
std::string WapCon(const char* gateway) {
  std::string line = "*NQR*WAPCON:";
  line += gateway;
  line += ',';
  line += kUrl;
  return line;
}

class RealProxyAgent : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    // The real cache index instead of the fixture's stand-in.
    UnplugTestCache();
    DropSettings();
    ASSERT_NE(Pages(), nullptr) << "the stand-in core engine did not load";
    ASSERT_EQ(Pages()->AddPage(kUrl, kMarkup.c_str(), kStored), FW_OK);
    Unmute();
    Line("*NQR*ACCTIME=1");
    ASSERT_EQ(Take(), Pieces{"ACCTIME:1\r\n"});
  }
  void TearDown() override {
    DropSettings();
    AgentTest::TearDown();
  }
  // Fresh proxy settings: the old ones end and the network's build makes
  // new ones.
  static void DropSettings() {
    if (nwProxySettings* s = nw_Context().proxySettings) s->Destroy();
    nw_Context().Build();
  }
  static bool Contains(const Pieces& pieces, const Pieces& part) {
    for (size_t i = 0; i + part.size() <= pieces.size(); ++i) {
      if (Pieces(pieces.begin() + long(i), pieces.begin() + long(i + part.size())) == part) return true;
    }
    return false;
  }
  void Lookup(uint32_t startTicks, uint32_t endTicks) {
    SetClock(12 * 3600 + 30 * 60 + 5);
    SetTicks(startTicks);
    System()->TestHandleEvent(MW_TEST_ACCTIME, 0x8001, 0);
    SetTicks(endTicks);
    System()->TestHandleEvent(MW_TEST_ACCTIME, 0x8010, 0);
  }
};

TEST_F(RealProxyAgent, WapConSetsTheHttpProxyAndTheLookupLineNamesIt) {
  Line(WapCon("10.20.30.40:8080"));
  const Pieces report = Take();
  EXPECT_TRUE(Contains(report, Pieces{"WAPCON:Connected(", "10.20.30.40", "SetEIFInfoData nPort:8080", ",", kUrl,
                                      ")\r\n"}))
      << testing::PrintToString(report);

  nwProxySettings* settings = nw_Context().proxySettings;
  ASSERT_NE(settings, nullptr);
  const nwProxyEntry* first = settings->Entry(NW_PROXY_HTTP, 0);
  EXPECT_STREQ(first->Host(), "10.20.30.40");
  EXPECT_EQ(first->Port(), 8080);
  EXPECT_EQ(settings->Selection(NW_PROXY_HTTP), 1);
  EXPECT_EQ(settings->Group(NW_PROXY_HTTP)->set, 1);
  EXPECT_EQ(settings->IsProxyEnabled(), 1);

  Lookup(1000, 1250);
  EXPECT_EQ(Take(), Pieces{Timing("DNSQT", 12, 30, 5, 12, 30, 5, "0.250", " DNSIP = 10.20.30.40")});

  // A second WAPCON moves the proxy; the port 80 is not reported.
  Line(WapCon("gw.example.test:80"));
  EXPECT_TRUE(Contains(Take(), Pieces{"WAPCON:Connected(", "gw.example.test", ",", kUrl, ")\r\n"}));
  Lookup(3000, 3007);
  EXPECT_EQ(Take(), Pieces{Timing("DNSQT", 12, 30, 5, 12, 30, 5, "0.007", " DNSIP = gw.example.test")});
}

}  // namespace
}  // namespace agenttest
