// The test agent's page commands on pages the stand-in core loads through
// the network component from a Python server on 127.0.0.1 (no page given
// by the tests): UOPEN reports the page, GETURL gives its addresses, INPUT
// and SELECT fill its fields.
#include <string>
#include <vector>

#include "tests/common/net/peer.h"
#include "tests/testagent/agent_fixture.h"

namespace agenttest {
namespace {

using Pieces = std::vector<std::string>;

class NetworkPages : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    ASSERT_NE(Pages(), nullptr) << "the stand-in core engine did not load";
    ASSERT_NE(server_.port(), 0) << "the page server did not start";
    Unmute();
    Line("*NQR*NEWPAGE=1");
    Take();
  }
  // UOPEN and the pieces of its report, once the load ended.
  Pieces Open(const std::string& url) {
    Line("*NQR*UOPEN=" + url);
    host_->PumpUntil(
        [] {
          std::string all = Captured().Joined();
          return all.find("UOPEN:0") != std::string::npos || all.find("TITLE:") != std::string::npos;
        },
        10000);
    host_->PumpFor(50);
    return Take();
  }

  peer::ScriptServer server_{std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py")};
};

TEST_F(NetworkPages, UopenGeturlInputAndSelectWorkOnALoadedPage) {
  Pieces report = Open(server_.Url("/form"));
  ASSERT_GE(report.size(), 4u);
  EXPECT_EQ(report[0], "\r\n\r\nOK\r\n\r\n");
  EXPECT_EQ(report[1], "TEXT:");
  EXPECT_NE(report[2].find("<input type=\"text\" name=\"q\" value=\"start\">"), std::string::npos);
  std::string joined;
  for (const std::string& p : report) joined += p;
  EXPECT_NE(joined.find("TITLE:Form Page\r\n"), std::string::npos) << joined;
  EXPECT_NE(joined.find("INPUT:[input-type:text]:start\r\n"), std::string::npos) << joined;

  Line("*NQR*GETURL=0");
  EXPECT_EQ(Take(), (Pieces{"GETURL:0,", server_.Url("/form"), "\r\n"}));
  Line("*NQR*GETURL=1");  // the page's relative link, made absolute
  EXPECT_EQ(Take(), (Pieces{"GETURL:1,", server_.Url("/plain"), "\r\n"}));

  Line("*NQR*INPUT=typed");
  EXPECT_EQ(Take(), Pieces{"INPUT:1\r\n"});
  EXPECT_EQ(ElementAttribute("input", 0, "value"), "typed");
  Line("*NQR*SELECT=2");
  EXPECT_EQ(Take(), Pieces{"SELECT:1\r\n"});
  EXPECT_EQ(ElementAttribute("select", 0, "value"), "b");
  EXPECT_EQ(ElementAttribute("select", 0, "selectedindex"), "1");

  // One GET, with the headers of the network's settings.
  const std::vector<std::string>& lines = server_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" {")), "req GET /form");
  EXPECT_NE(lines[0].find("\"User-Agent\": "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"Accept\": "), std::string::npos) << lines[0];
}

TEST_F(NetworkPages, AFailedLoadGivesItsReason) {
  EXPECT_EQ(Open(server_.Url("/missing")), (Pieces{"UOPEN:0", " [", "INVALID_HTTP_RESPONSE", "]\r\n"}));
}

}  // namespace
}  // namespace agenttest
