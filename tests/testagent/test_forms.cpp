// INPUT, SELECT and GETURL: the fields the stand-in engine registers for its
// page are filled end to end, and fields registered by the tests show the
// exact order, values and "last" flags the agent hands out.
#include <string>
#include <vector>

#include "testagent/taAgent.h"
#include "testagent/taCommand.h"
#include "tests/testagent/agent_fixture.h"

namespace agenttest {
namespace {

using Pieces = std::vector<std::string>;

// The page has three text fields (q, pw and the textarea), a checkbox that takes no text, and two
// lists. The a without an href sits between two links, so the GETURL numbers show that it is not
// counted. Changing the number of fields, options or links here changes the counts and indexes
// that the tests below expect.
constexpr const char* kForm =
    "<title>Form</title>"
    "<a href=\"http://example.test/one\">One</a><a>no address</a><a href=\"http://example.test/two\">Two</a>"
    "<wml:anchor href=\"http://example.test/three\">Three</wml:anchor>"
    "<input type=\"text\" name=\"q\" value=\"old\">"
    "<input type=\"password\" name=\"pw\">"
    "<input type=\"checkbox\" name=\"c\">"
    "<textarea>old notes</textarea>"
    "<select name=\"colour\"><option value=\"r\">Red</option><option>Green</option><option value=\"b\">Blue</option></select>"
    "<select name=\"size\"><option>S</option><option>M</option></select>";

// Each test starts unmuted with two known pages, one with fields and one without, but with none
// opened. Tests of the "no page" replies depend on that.
class Forms : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    ASSERT_NE(Pages(), nullptr) << "the stand-in core engine did not load";
    ASSERT_EQ(Pages()->AddPage("http://example.test/form", kForm, nullptr), FW_OK);
    ASSERT_EQ(Pages()->AddPage("http://example.test/plain", "<title>Plain</title><p>text</p>", nullptr), FW_OK);
    Unmute();
  }
  // Takes and drops the replies to the opening, so that the next Take() returns only what the
  // command under test sent.
  void Open(const char* url) {
    Line(std::string("*NQR*UOPEN=") + url);
    Take();
  }
};

TEST_F(Forms, InputFillsTheEnginesTextFieldsInOrder) {
  Open("http://example.test/form");
  // Four segments meet three text fields. The checkbox is passed over, so "memo" goes to the
  // textarea and the fourth segment has no field left.
  Line("*NQR*INPUT=new`secret`memo`dropped");
  EXPECT_EQ(Take(), Pieces{"INPUT:1\r\n"});
  EXPECT_EQ(ElementAttribute("input", 0, "value"), "new");
  EXPECT_EQ(ElementAttribute("input", 1, "value"), "secret");
  EXPECT_EQ(ElementAttribute("input", 2, "value"), "<none>") << "a checkbox is no text field";
  EXPECT_EQ(ElementText("textarea", 0), "memo");
  // The "Input=" form of the argument, and an empty segment.
  Line("*NQR*INPUT=Input=again``");
  EXPECT_EQ(Take(), Pieces{"INPUT:1\r\n"});
  EXPECT_EQ(ElementAttribute("input", 0, "value"), "again");
  EXPECT_EQ(ElementAttribute("input", 1, "value"), "");
  EXPECT_EQ(ElementText("textarea", 0), "");
}

TEST_F(Forms, SelectChoosesOptionsAndReportsIndexesOutOfRange) {
  Open("http://example.test/form");
  // Numbers on the line count from 1, while selectedindex counts from 0: 2 picks Green, whose
  // index is 1. Green has no value attribute, so its text is reported as the value.
  Line("*NQR*SELECT=2`1");
  EXPECT_EQ(Take(), Pieces{"SELECT:1\r\n"});
  EXPECT_EQ(ElementAttribute("select", 0, "value"), "Green");
  EXPECT_EQ(ElementAttribute("select", 0, "selectedindex"), "1");
  EXPECT_EQ(ElementAttribute("select", 1, "value"), "S");
  // The "SELECT=" prefix is optional. With a single number only the first list changes.
  Line("*NQR*SELECT=SELECT=3");
  EXPECT_EQ(Take(), Pieces{"SELECT:1\r\n"});
  EXPECT_EQ(ElementAttribute("select", 0, "value"), "b");
  Line("*NQR*SELECT=1`3");  // the second list has two options
  EXPECT_EQ(Take(), (Pieces{"SELECT:0", " [", "Index Over Number Invalid Select", "]\r\n"}));
  // A 0 fails the whole command with a text of its own, although the 1 for the second list would
  // be valid.
  Line("*NQR*SELECT=0`1");
  EXPECT_EQ(Take(), (Pieces{"SELECT:0", " [", "Index 0 Invalid Select", "]\r\n"}));
  Line("*NQR*SELECT=SELECT=");
  EXPECT_EQ(Take(), (Pieces{"SELECT:0", " [", "Invalid Select String", "]\r\n"}));
}

TEST_F(Forms, PagesWithoutFieldsAndMissingPagesFail) {
  Line("*NQR*INPUT=abc");
  EXPECT_EQ(Take(), (Pieces{"INPUT:0", " [", "Cannot Get ElementCollection", "]\r\n"})) << "no page at all";
  Open("http://example.test/plain");
  Line("*NQR*INPUT=abc");
  EXPECT_EQ(Take(), (Pieces{"INPUT:0", " [", "Cannot Get ElementCollection", "]\r\n"}));
  Line("*NQR*SELECT=1");
  EXPECT_EQ(Take(), (Pieces{"SELECT:0", " [", "Cannot Get ElementCollection", "]\r\n"}));
  Open("http://example.test/form");
  // An argument with nothing after the prefix is an error, unlike the empty segments of "again``",
  // which clear their fields.
  Line("*NQR*INPUT=Input=");
  EXPECT_EQ(Take(), (Pieces{"INPUT:0", " [", "Invalid Input String", "]\r\n"}));
  // Without any registration there is nothing to fill and no reply.
  System()->TestRunCommand(uint32_t(MW_TEST_RESET), 0, 0);
  Line("*NQR*INPUT=abc");
  Line("*NQR*SELECT=1");
  EXPECT_TRUE(Take().empty());
}

TEST_F(Forms, OpeningAnotherPageWithdrawsTheOldFields) {
  Open("http://example.test/form");
  // The handler pointers are fetched once and read again after the second page opens, so the
  // handlers must outlive a page change; only their fields go.
  auto* input = static_cast<mwTestFieldCommand*>(Agent()->Handler(MW_TEST_INPUT));
  auto* select = static_cast<mwTestFieldCommand*>(Agent()->Handler(MW_TEST_SELECT));
  ASSERT_NE(input, nullptr);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(input->FieldCount(), 3u);
  EXPECT_EQ(select->FieldCount(), 2u);
  Open("http://example.test/plain");
  EXPECT_EQ(input->FieldCount(), 0u);
  EXPECT_EQ(select->FieldCount(), 0u);
}

// Fields registered by the tests record what they are given.
struct Call {
  // The segment for an input. For a select it stays empty, unless the callback's fourth argument
  // was not 0; then it holds a message that makes the comparison fail.
  std::string text;
  int32_t index;
  int32_t last;
  // The number given at registration, which tells the fields apart: 101 is the first, 102 the
  // second.
  uintptr_t context;
  bool operator==(const Call& o) const {
    return text == o.text && index == o.index && last == o.last && context == o.context;
  }
};
// The callbacks are plain functions that reach no fixture, so their record is global and has to be
// cleared before each use.
std::vector<Call> g_calls;
uint32_t g_selectAnswer = FW_OK;

void RecordInput(const char* text, int32_t last, uintptr_t context) { g_calls.push_back({text, 0, last, context}); }
uint32_t RecordSelect(int32_t index, int32_t last, uintptr_t context, uintptr_t zero) {
  g_calls.push_back({zero == 0 ? "" : "zero not 0", index, last, context});
  return g_selectAnswer;
}

class Fields : public Forms {
 protected:
  void SetUp() override {
    Forms::SetUp();
    // Opening the page registers the engine's fields, so it has to come before the reset. After
    // it, they would stand among the recorded ones.
    Open("http://example.test/form");
    System()->TestRunCommand(uint32_t(MW_TEST_RESET), 0, 0);  // drop the engine's own fields
    g_calls.clear();
    g_selectAnswer = FW_OK;
  }
  // Registers n fields with contexts 101 to 100 + n. The callback travels as a bare integer, so
  // the compiler cannot check that its signature fits the command.
  void Register(int32_t command, int n) {
    uintptr_t cb = command == MW_TEST_INPUT ? reinterpret_cast<uintptr_t>(&RecordInput)
                                            : reinterpret_cast<uintptr_t>(&RecordSelect);
    for (int i = 1; i <= n; ++i) System()->TestHandleEvent(uint32_t(command), cb, uintptr_t(100 + i));
  }
};

// The flag marks the last call made, whether segments or fields run out first: with two fields
// "one`two`three" flags "two" and drops "three", and with three fields a lone "one" is flagged.
// Spaces are removed from the line, so "two words" arrives as "twowords".
TEST_F(Fields, InputHandsOutSegmentsWithTheLastFlag) {
  struct Case {
    int fields;
    const char* line;
    std::vector<Call> calls;
  } cases[] = {
      {2, "*NQR*INPUT=one`two`three", {{"one", 0, 0, 101}, {"two", 0, 1, 102}}},
      {3, "*NQR*INPUT=one", {{"one", 0, 1, 101}}},
      {3, "*NQR*INPUT=a``", {{"a", 0, 0, 101}, {"", 0, 0, 102}, {"", 0, 1, 103}}},
      {1, "*NQR*INPUT=two words", {{"twowords", 0, 1, 101}}},
  };
  for (const Case& c : cases) {
    // Registrations add up, so each case drops those of the case before.
    System()->TestRunCommand(uint32_t(MW_TEST_RESET), 0, 0);
    Register(MW_TEST_INPUT, c.fields);
    g_calls.clear();
    Line(c.line);
    EXPECT_EQ(g_calls, c.calls) << c.line;
    EXPECT_EQ(Take(), Pieces{"INPUT:1\r\n"}) << c.line;
  }
}

// A number ended by ` or by the end of the line goes to the next field; one ended by / goes to the
// field used last, or to the first if none was used. In "1`2/3" the 1 takes field 101, the 2 stays
// on 101 and the 3 moves to 102. Callbacks get the index from 0, so 3 arrives as 2, but -1 arrives
// unchanged and "x" as 0.
TEST_F(Fields, SelectPicksTheFieldByTheSegmentsEnd) {
  struct Case {
    int fields;
    const char* line;
    std::vector<Call> calls;
  } cases[] = {
      {1, "*NQR*SELECT=3", {{"", 2, 1, 101}}},
      {3, "*NQR*SELECT=2/3`1", {{"", 1, 0, 101}, {"", 2, 0, 102}, {"", 0, 1, 103}}},
      {3, "*NQR*SELECT=1`2/3", {{"", 0, 0, 101}, {"", 1, 0, 101}, {"", 2, 1, 102}}},
      {2, "*NQR*SELECT=-1`x", {{"", -1, 0, 101}, {"", 0, 1, 102}}},
      {1, "*NQR*SELECT=1`2`3", {{"", 0, 1, 101}}},  // the fields run out: the rest is dropped
  };
  for (const Case& c : cases) {
    System()->TestRunCommand(uint32_t(MW_TEST_RESET), 0, 0);
    Register(MW_TEST_SELECT, c.fields);
    g_calls.clear();
    Line(c.line);
    EXPECT_EQ(g_calls, c.calls) << c.line;
    EXPECT_EQ(Take(), Pieces{"SELECT:1\r\n"}) << c.line;
  }
  // Only the last callback's answer decides.
  System()->TestRunCommand(uint32_t(MW_TEST_RESET), 0, 0);
  Register(MW_TEST_SELECT, 2);
  // The recorder knows no option count, so the "Index Over Number" reply comes from this answer
  // and not from the 9 on the line.
  g_selectAnswer = FW_FAIL;
  Line("*NQR*SELECT=1`9");
  EXPECT_EQ(Take(), (Pieces{"SELECT:0", " [", "Index Over Number Invalid Select", "]\r\n"}));
}

TEST_F(Fields, WhileMutedNothingIsFilled) {
  Register(MW_TEST_INPUT, 1);
  System()->TestSetMuted(1);
  Line("*NQR*INPUT=abc");
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(Take().empty());
}

TEST_F(Forms, GetUrlReportsThePageAndItsLinks) {
  Line("*NQR*GETURL=0");
  EXPECT_TRUE(Take().empty()) << "no page: no reply for the page's own address";
  Line("*NQR*GETURL=1");
  EXPECT_EQ(Take(), Pieces{"GETURL: [Failed Cannot Get URL]\r\n"}) << "no page: a link fails";
  Open("http://example.test/form");
  // 0 is the page's own address and links count from 1. The page has three links with an address,
  // so 4 fails, as does -1. "links" is no number and is read as 0.
  struct Case {
    const char* line;
    Pieces reply;
  } cases[] = {
      {"*NQR*GETURL=0", {"GETURL:0,", "http://example.test/form", "\r\n"}},
      {"*NQR*GETURL=1", {"GETURL:1,", "http://example.test/one", "\r\n"}},
      {"*NQR*GETURL=2", {"GETURL:2,", "http://example.test/two", "\r\n"}},
      {"*NQR*GETURL=3", {"GETURL:3,", "http://example.test/three", "\r\n"}},
      {"*NQR*GETURL=4", {"GETURL: [Failed Cannot Get URL]\r\n"}},
      {"*NQR*GETURL=-1", {"GETURL: [Failed Cannot Get URL]\r\n"}},
      {"*NQR*GETURL=links", {"GETURL:0,", "http://example.test/form", "\r\n"}},
  };
  for (const Case& c : cases) {
    Line(c.line);
    EXPECT_EQ(Take(), c.reply) << c.line;
  }
}

}  // namespace
}  // namespace agenttest
