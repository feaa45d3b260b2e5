// UOPEN, NEWPAGE, WAPCON and DELCACHE end to end: command lines through the
// line receiver, pages of the stand-in core engine, the storage for stored
// pages and the tests' network service. Replies are compared piece by piece.
#include <string>
#include <vector>

#include "testagent/taAgent.h"
#include "testagent/taCommand.h"
#include "tests/testagent/agent_fixture.h"
#include "network/http/nwCacheService.h"

namespace agenttest {
namespace {

using Pieces = std::vector<std::string>;

constexpr const char* kUrl = "http://example.test/page";
constexpr const char* kStored = "wps://temp/page.htm";
const std::string kMarkup =
    "<html><head><title>Corvane Test Page</title></head><body>"
    "<a href=\"http://example.test/one\" accesskey=\"1\">First link</a>"
    "<a href=\"http://example.test/two\"></a>"
    "<wml:anchor href=\"http://example.test/three\" accesskey=\"3\">Third</wml:anchor>"
    "<do label=\"Back\"></do><do></do>"
    "<img src=\"http://example.test/logo.png\">"
    "<input type=\"text\" name=\"q\" value=\"hello\">"
    "<input type=\"password\" name=\"pw\" value=\"s3cret\">"
    "<input type=\"checkbox\" value=\"on\">"
    "<input name=\"untyped\" value=\"x\">"
    "<input type=\"text\" name=\"after\" value=\"unreported\">"
    "<select name=\"s\"><option value=\"a\">Alpha</option><option>Beta</option></select>"
    "<textarea>notes here</textarea>"
    "</body></html>";

class PageCommands : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    ASSERT_NE(Pages(), nullptr) << "the stand-in core engine did not load";
    ASSERT_EQ(Pages()->AddPage(kUrl, kMarkup.c_str(), kStored), FW_OK);
    Unmute();
  }
};

// The pieces of the report of the test page, after its stored text.
Pieces ReportAfterText() {
  return {"TITLE:", "Corvane Test Page", "\r\n",
          "LINK TEXT:", "[", "a", "]:", "First link", "\r\n",
          "LINK TEXT:", "[", "a", "]:", "[No Text In This Tag]", "\r\n",
          "LINK TEXT:", "[", "wml:anchor", "]:", "Third", "\r\n",
          "LINK TEXT:", "[", "do", "]:", "Back", "\r\n",
          "LINK TEXT:", "[", "do", "]:", "\r\n",
          "KEY(MENU):", "[", "a", "]:", "1", ", ", "First link", "\r\n",
          "KEY(MENU):", "[", "wml:anchor", "]:", "3", ", ", "Third", "\r\n",
          "INPUT:", "[", "input", "-type:", "text", "]:", "hello", "\r\n",
          "********", "\r\n",  // the password's value never appears
          "on", "\r\n",
          // the input without a type ends the inputs
          "INPUT:", "[", "textarea", "]:", "notes here", "\r\n"};
}

TEST_F(PageCommands, OpenedPageIsReportedOnceWhileReportingIsOn) {
  Line("*NQR*NEWPAGE=1");
  EXPECT_EQ(Take(), Pieces{"NEWPAGE:1\r\n"});
  Line("*NQR*UOPEN=http://example.test/page");
  Pieces expected = {"\r\n\r\nOK\r\n\r\n", "TEXT:", kMarkup, "\r\n"};
  for (const std::string& p : ReportAfterText()) expected.push_back(p);
  for (const char* p : {"IMAGE:", "http://example.test/logo.png", "\r\n"}) expected.push_back(p);
  EXPECT_EQ(Take(), expected);
  EXPECT_EQ(TakeJoined().find("s3cret"), std::string::npos);

  // The same stored page again: nothing until the engine announces a new page.
  System()->TestHandleEvent(MW_TEST_UOPEN, 0, reinterpret_cast<uintptr_t>(kStored));
  EXPECT_TRUE(Take().empty());
  System()->TestHandleEvent(MW_TEST_UOPEN, uint32_t(-3), 0);
  // The prefix matches in any case (the storage itself knows only "wps:").
  System()->TestHandleEvent(MW_TEST_UOPEN, 0, reinterpret_cast<uintptr_t>("WPS://temp/page.htm"));
  Pieces again = {"\r\n\r\nOK\r\n\r\n"};
  for (const std::string& p : ReportAfterText()) again.push_back(p);
  EXPECT_EQ(Take(), again);
  // Code -2 disarms without a report.
  System()->TestHandleEvent(MW_TEST_UOPEN, uint32_t(-3), 0);
  System()->TestHandleEvent(MW_TEST_UOPEN, uint32_t(-2), 0);
  System()->TestHandleEvent(MW_TEST_UOPEN, 0, reinterpret_cast<uintptr_t>(kStored));
  EXPECT_TRUE(Take().empty());
}

TEST_F(PageCommands, NothingIsReportedWhileReportingIsOff) {
  Line("*NQR*UOPEN=http://example.test/page");
  EXPECT_TRUE(Take().empty());
  System()->TestHandleEvent(MW_TEST_UOPEN, 3, 0);
  EXPECT_TRUE(Take().empty());
  // The page was opened all the same.
  EXPECT_EQ(ElementAttribute("input", 0, "value"), "hello");
  Line("*NQR*NEWPAGE=1");
  Line("*NQR*NEWPAGE=1");
  EXPECT_EQ(Take(), (Pieces{"NEWPAGE:1\r\n", "NEWPAGE:0", " [", "Already Enabled NewPage Check!", "]\r\n"}));
  System()->TestHandleEvent(MW_TEST_UOPEN, 3, 0);
  EXPECT_EQ(Take(), (Pieces{"UOPEN:0", " [", "TIME_OUT", "]\r\n"}));
  Line("*NQR*NEWPAGE=0");
  EXPECT_EQ(Take(), Pieces{"NEWPAGE:1\r\n"});
  System()->TestHandleEvent(MW_TEST_UOPEN, 3, 0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(PageCommands, LoadFailureCodesGiveTheirReasons) {
  Line("*NQR*NEWPAGE=1");
  Take();
  const std::vector<std::pair<int32_t, const char*>> named = {
      {1, "CANNOT_CONNECT_PROXY"}, {2, "CANNOT_SEARCH_DNS"}, {3, "TIME_OUT"}, {4, "INVALID_HTTP_RESPONSE"},
      {6, "INVALID_CHUNK_SIZE"}, {7, "UNKNOWN_ERROR"}, {8, "INTERRUPT_MIME_TYPE"},
      {9, "NOT_FIND_MULTIPART_FILE"}, {10, "CANNOT_REDIRECT"}, {11, "NOT_SURPORT_AUTHENTICATE"},
      {12, "NOT_SURPORT_COMPRESS"}, {13, "NOT_SURPORT_MIMETYPE"}, {14, "BAD_URL"},
      {15, "NOT_FIND_LOCAL_FILE"}, {16, "NOT_SUPPORT_METHOD"}, {17, "NOT_FIND_FILE_OFFLINE"},
      {18, "CANNOT_CREATE_SOCKET"}, {19, "NOT_SUPPORT_PROTOCOL"}, {20, "UNMATCH_RESOURCE_PART_INFO"},
      {21, "NOT_USED_RESOURCE_PART_INFO"}, {22, "CANNOT_WRITE_FILE"}, {23, "ALERT_SSL"},
      {26, "NOT_SURPORT"}, {38, "UNKNOWN_ERROR"}};
  for (const auto& [code, reason] : named) {
    System()->TestHandleEvent(MW_TEST_UOPEN, uint32_t(code), 0);
    EXPECT_EQ(Take(), (Pieces{"UOPEN:0", " [", reason, "]\r\n"})) << code;
  }
  for (int32_t code : {5, 24, 25, 27, 30, 37, 39, 1000}) {
    System()->TestHandleEvent(MW_TEST_UOPEN, uint32_t(code), 0);
    EXPECT_TRUE(Take().empty()) << code;
  }
  // A URL no test gave a page for goes to the network: one of a scheme
  // the engine cannot fetch fails at once; and a registered failure.
  Line("*NQR*UOPEN=gopher://example.test/missing");
  EXPECT_EQ(Take(), (Pieces{"UOPEN:0", " [", "NOT_SUPPORT_PROTOCOL", "]\r\n"}));
  ASSERT_EQ(Pages()->AddFailure("http://example.test/slow", 3), FW_OK);
  Line("*NQR*UOPEN=http://example.test/slow");
  EXPECT_EQ(Take(), (Pieces{"UOPEN:0", " [", "TIME_OUT", "]\r\n"}));
}

TEST_F(PageCommands, StoredTextIsCutToTheReplyBuffer) {
  std::string big;
  for (int i = 0; i < 10000; ++i) big.push_back(char('a' + i % 26));
  ASSERT_TRUE(PutStored("wps://temp/big.htm", big));
  Line("*NQR*NEWPAGE=1");
  Take();
  System()->TestHandleEvent(MW_TEST_UOPEN, 0, reinterpret_cast<uintptr_t>("wps://temp/big.htm"));
  // No page is shown: the report has the stored text only.
  EXPECT_EQ(Take(), (Pieces{"\r\n\r\nOK\r\n\r\n", "TEXT:", big.substr(0, 4096), "\r\n"}));
  // A stored page that does not exist gives no text.
  System()->TestHandleEvent(MW_TEST_UOPEN, uint32_t(-3), 0);
  System()->TestHandleEvent(MW_TEST_UOPEN, 0, reinterpret_cast<uintptr_t>("wps://temp/none.htm"));
  EXPECT_EQ(Take(), Pieces{"\r\n\r\nOK\r\n\r\n"});
}

TEST_F(PageCommands, WalkStopsAtItemsThatAreNotElementsAndAtUnreadableTexts) {
  ASSERT_EQ(Pages()->AddPage("http://example.test/odd",
                             "<a data-standin=\"opaque\">x</a><a accesskey=\"k\">y</a>"
                             "<a data-standin=\"opaque\">z</a><a>w</a>"
                             "<wml:anchor>one</wml:anchor><wml:anchor data-standin=\"unreadable\">two</wml:anchor>"
                             "<wml:anchor>three</wml:anchor>"
                             "<input type=\"text\"><input type=\"\" value=\"v\">",
                             "wps://temp/odd.htm"),
            FW_OK);
  Line("*NQR*NEWPAGE=1");
  Take();
  Line("*NQR*UOPEN=http://example.test/odd");
  Pieces pieces = Take();
  ASSERT_GE(pieces.size(), 4u);
  Pieces report(pieces.begin() + 4, pieces.end());  // after OK and the stored text
  Pieces expected = {
      // a: the first item is skipped, the third ends the walk
      "LINK TEXT:", "[", "a", "]:", "y", "\r\n",
      // wml:anchor: the unreadable text ends the walk
      "LINK TEXT:", "[", "wml:anchor", "]:", "one", "\r\n",
      "KEY(MENU):", "[", "a", "]:", "k", ", ", "y", "\r\n",
      // an input of type text without a value; an empty type ends the inputs
      "INPUT:", "[", "input", "-type:", "text", "]:", "\r\n"};
  EXPECT_EQ(report, expected);
  EXPECT_EQ(Pages()->ForeignItemCount(), 2) << "each walk over the a elements met the foreign item";
}

TEST_F(PageCommands, WapConSetsTheProxyAndReportsTheFirstConnection) {
  Line("*NQR*WAPCON:proxy.test,http://example.test/page");
  EXPECT_EQ(Cache().ProxyOf(1).host, "proxy.test");
  EXPECT_EQ(Cache().ProxyOf(1).port, 9093);
  EXPECT_EQ(Take(), (Pieces{"WAPCON:Connected(", "proxy.test", "SetEIFInfoData nPort:9093", ",",
                            "http://example.test/page", ")\r\n"}));
  // Later connection events of the same command are not reported.
  System()->TestHandleEvent(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>("again"));
  EXPECT_TRUE(Take().empty());

  Line("*NQR*WAPCON: gateway.test : 80 , http://example.test/page");
  EXPECT_EQ(Cache().ProxyOf(1).host, "gateway.test");
  EXPECT_EQ(Cache().ProxyOf(1).port, 80);
  EXPECT_EQ(Take(), (Pieces{"WAPCON:Connected(", "gateway.test", ",", "http://example.test/page", ")\r\n"}));

  ASSERT_EQ(Pages()->AddFailure("http://example.test/missing", CORE_LOAD_UNKNOWN_URL), FW_OK);
  Line("*NQR*WAPCON:gateway.test:8080,http://example.test/missing");
  EXPECT_EQ(Take(), (Pieces{"WAPCON:Connection Failed", " [", "UNKNOWN_ERROR", "]\r\n"}));
}

TEST_F(PageCommands, WapConEventWithoutFlagEndsTheReporting) {
  // Empty texts do nothing, but the handler now exists.
  System()->TestRunCommand(MW_TEST_WAPCON, 0, 0);
  EXPECT_FALSE(Cache().ProxyOf(1).set);
  System()->TestHandleEvent(MW_TEST_WAPCON, 0, reinterpret_cast<uintptr_t>("http://x/"));
  System()->TestHandleEvent(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>("http://x/"));
  EXPECT_TRUE(Take().empty());
}

TEST_F(PageCommands, DelCacheReportsTheServicesAnswer) {
  struct Case {
    fwResult answer;
    Pieces reply;
  } cases[] = {
      {NW_OK, {"DELCACHE:1\r\n"}},
      {FW_OK, {"DELCACHE:1\r\n"}},
      {NW_FAIL, {"DELCACHE:0", " [", "network_ICache_DeleteAllCache Function Call Failed", "]\r\n"}},
      {0, {"DELCACHE:0", " [", "network_ICache_DeleteAllCache Function Call Failed", "]\r\n"}},
  };
  int calls = 0;
  for (const Case& c : cases) {
    Cache().deleteResult = c.answer;
    Line("*NQR*DELCACHE");
    EXPECT_EQ(Take(), c.reply) << std::hex << c.answer;
    EXPECT_EQ(Cache().deletes, ++calls);
  }
}

TEST_F(PageCommands, DelCacheGoesThroughTheRealNetworkComponent) {
  // The agent finds the network component's own service.
  ASSERT_EQ(Service(), static_cast<ICache*>(nw_GetCacheService()));
  // Without a cache in the library there is no index to open, and an index
  // that cannot be opened holds nothing: the deletion succeeds.
  UnplugTestCache();
  Line("*NQR*DELCACHE");
  EXPECT_EQ(Take(), (Pieces{"DELCACHE:1\r\n"}));
  EXPECT_EQ(Cache().deletes, 0);
  PlugTestCache();
  Line("*NQR*DELCACHE");
  EXPECT_EQ(Take(), (Pieces{"DELCACHE:1\r\n"}));
  EXPECT_EQ(Cache().deletes, 1);
}

TEST_F(PageCommands, ACacheThatCannotBeMadeFailsTheDeletionCleanly) {
  SetNoNetworkService(true);
  Line("*NQR*DELCACHE");
  EXPECT_EQ(Take(), (Pieces{"DELCACHE:0", " [", "network_ICache_DeleteAllCache Function Call Failed", "]\r\n"}));
  SetNoNetworkService(false);
}

}  // namespace
}  // namespace agenttest
