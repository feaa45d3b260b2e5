// The agent's line grammar, keyword matching, mute rule, system slots and
// phase timing: command lines go through the line receiver and the replies
// are compared piece by piece.
#include <string>
#include <vector>

#include "testagent/taAgent.h"
#include "testagent/taCommand.h"
#include "tests/testagent/agent_fixture.h"

namespace agenttest {
namespace {

using Pieces = std::vector<std::string>;

// With n above 0, the first n characters must match and the text may go on: "DelCacheNow" matches
// at n = 8, "DELCACH" ends one short and fails. With n = 0 both texts must end together, so
// "passwords" does not match "password".
TEST(Keyword, MatchesOverTheKeywordsLengthWithoutCase) {
  struct Case {
    const char* keyword;
    const char* text;
    int n;
    bool match;
  } cases[] = {
      {"DELCACHE", "delcache", 8, true},
      {"DELCACHE", "DelCacheNow", 8, true},   // more text after the keyword
      {"DELCACHE", "DELCACH", 8, false},      // text too short
      {"*NQR*", "*nqr*ACCTIME=1", 5, true},
      {"*NQR*", "NQR*", 5, false},
      {"wps:/", "WPS://temp/a", 5, true},
      {"password", "PassWord", 0, true},       // n = 0: whole texts
      {"password", "passwords", 0, false},
      {"text", "textarea", 4, true},
      {"text", "tex", 4, false},
      {"A=1", "a=1", 3, true},                 // only letters fold
      {"[", "{", 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mw_TestMatchKeyword(c.keyword, c.text, c.n), c.match) << c.keyword << " / " << c.text;
  }
  // A null on either side is answered with no match.
  EXPECT_FALSE(mw_TestMatchKeyword(nullptr, "x", 1));
  EXPECT_FALSE(mw_TestMatchKeyword("x", nullptr, 1));
}

class Grammar : public AgentTest {};

TEST_F(Grammar, ParsesEveryKeywordWithItsArgument) {
  struct Case {
    const char* text;  // after the prefix
    int32_t command;
    uintptr_t number;  // ACCTIME, NEWPAGE, GETURL
    const char* a;     // text arguments
    const char* b;
  } cases[] = {
      {"ACCTIME=1", MW_TEST_ACCTIME, 1, nullptr, nullptr},
      {"acctime=0", MW_TEST_ACCTIME, 0, nullptr, nullptr},
      {"ACCTIME=2", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"ACCTIME=", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"ACCTIME", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"DELCACHE", MW_TEST_DELCACHE, 0, nullptr, nullptr},
      {"delcacheEVERYTHING", MW_TEST_DELCACHE, 0, nullptr, nullptr},
      {"DELCACH", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"GETURL=12", MW_TEST_GETURL, 12, nullptr, nullptr},
      {"GETURL=abc", MW_TEST_GETURL, 0, nullptr, nullptr},
      {"GETURL=", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"INPUT=ab`cd", MW_TEST_INPUT, 0, "ab`cd", nullptr},
      {"INPUT=", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"NEWPAGE=1", MW_TEST_NEWPAGE, 1, nullptr, nullptr},
      {"NEWPAGE=x", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"SELECT=2/3", MW_TEST_SELECT, 0, "2/3", nullptr},
      {"select=", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"UOPEN=http://a/b", MW_TEST_UOPEN, 0, "http://a/b", nullptr},
      {"UOPEN=", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"WAPCON:10.1.2.3:8080,http://x/,y", MW_TEST_WAPCON, 0, "10.1.2.3:8080", "http://x/,y"},
      {"WAPCON:proxy", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"WAPCON:proxy,", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"WAPCON:", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"XOPEN=1", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"[DELCACHE", MW_TEST_INVALID, 0, nullptr, nullptr},
      {"", MW_TEST_INVALID, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // ParseCommand takes writable text, and text arguments come back as addresses held in
    // integers, so the copy is declared before the result and outlives the comparisons.
    std::string copy = c.text;
    mwTestCommandLine line = mwTestAgent::ParseCommand(copy.data());
    SCOPED_TRACE(c.text);
    // An assertion rather than an expectation: with the wrong command, line.a might be a number,
    // and the string comparison below would read it as an address.
    ASSERT_EQ(line.command, c.command);
    // What a and b hold after an invalid line is not part of what is checked.
    if (c.command == MW_TEST_INVALID) continue;
    if (c.a) {
      EXPECT_STREQ(reinterpret_cast<const char*>(line.a), c.a);
    } else {
      EXPECT_EQ(line.a, c.number);
    }
    if (c.b) {
      EXPECT_STREQ(reinterpret_cast<const char*>(line.b), c.b);
    } else {
      EXPECT_EQ(line.b, 0u);
    }
  }
}

// The rows share one agent and depend on their order. The first switches NEWPAGE on, the second
// switches it off, and the third is refused because it is off already. The 1 after "NEWPAGE:"
// reports success, not the new state, which is why switching off answers 1 as well. Ignored lines
// must leave no piece at all.
TEST_F(Grammar, LinesRunOnlyWithThePrefixAndAValidCommand) {
  Unmute();
  struct Case {
    const char* line;
    Pieces reply;
  } cases[] = {
      {"*NQR*NEWPAGE=1", {"NEWPAGE:1\r\n"}},
      {" * N Q R * N E W P A G E = 0 ", {"NEWPAGE:1\r\n"}},  // spaces are removed first
      {"*nqr*newpage=0", {"NEWPAGE:0", " [", "Already Disabled NewPage Check!", "]\r\n"}},
      {"NQR*NEWPAGE=1", {}},     // the asterisks are part of the prefix
      {"*NQR NEWPAGE=1", {}},
      {"*NQR*NEWPAGE=", {}},     // missing argument
      {"*NQR*ACCTIME=2", {}},
      {"*NQR*FOO=1", {}},
      {"*NQR*\tNEWPAGE=1", {}},  // a tab is not removed
      {"", {}},
  };
  for (const Case& c : cases) {
    Line(c.line);
    EXPECT_EQ(Take(), c.reply) << c.line;
  }
}

TEST_F(Grammar, SpacesAreRemovedFromTextArguments) {
  std::string line = "*NQR* INPUT = two words";
  // Called directly because Line would pass a copy and hide the change made in place. The agent is
  // still muted here, so the compaction happens whether or not the command may run.
  mwTestAgent::OnLine(line.data());
  // The line was compacted in place, its tail zeroed.
  EXPECT_STREQ(line.c_str(), "*NQR*INPUT=twowords");
  // The receiver works through a bare pointer, so the string's size stays 23. Removing four spaces
  // leaves 19 characters of text and four zeros, the last of which is checked next.
  EXPECT_EQ(line.size(), std::string("*NQR* INPUT = two words").size());
  EXPECT_EQ(line.back(), '\0');
}

class AgentCore : public AgentTest {};

// Handler() returns null until a command has made its handler, which lets the test tell a command
// that was not run from one that ran without a reply.
TEST_F(AgentCore, StartsMutedAndSlot103SwitchesIt) {
  Line("*NQR*NEWPAGE=1");
  ASSERT_NE(Agent(), nullptr) << "the line receiver creates the agent";
  EXPECT_TRUE(Agent()->IsMuted());
  EXPECT_EQ(Agent()->Handler(MW_TEST_NEWPAGE), nullptr) << "muted: the command did not run";
  EXPECT_TRUE(Take().empty());

  Unmute();
  EXPECT_FALSE(Agent()->IsMuted());
  EXPECT_TRUE(Captured().opened.empty()) << "unmuting does not open the transport";
  Line("*NQR*NEWPAGE=1");
  EXPECT_EQ(Take(), Pieces{"NEWPAGE:1\r\n"});

  // Any value but 0 is expected to mute, hence the 5. It is this call, not unmuting, that opens
  // the transport, with OnLine as the receiver.
  EXPECT_EQ(System()->TestSetMuted(5), MW_OK);
  EXPECT_TRUE(Agent()->IsMuted());
  ASSERT_EQ(Captured().opened.size(), 1u);
  EXPECT_EQ(Captured().opened[0], reinterpret_cast<uintptr_t>(&mwTestAgent::OnLine));
  // A muted agent still resets its handlers, but sends nothing.
  Line("*NQR*NEWPAGE=0");
  // The flag is still 1 from the NEWPAGE=1 sent before muting, so the switch to 0 was not carried
  // out.
  EXPECT_EQ(Agent()->Handler(MW_TEST_NEWPAGE)->Flag(), 1);
  EXPECT_TRUE(Take().empty());
}

// Agent() only peeks, so the null at the start is genuine and the agent seen afterwards was made
// by TestReserved. The unknown command 99 and event 42 answer success too; a caller cannot learn
// from the result whether anything was done.
TEST_F(AgentCore, EverySlotAnswersSuccessAndCreatesTheAgent) {
  ASSERT_EQ(Agent(), nullptr);
  EXPECT_EQ(System()->TestReserved(), MW_OK);
  ASSERT_NE(Agent(), nullptr);
  EXPECT_EQ(System()->TestRunCommand(99, 0, 0), MW_OK);
  EXPECT_EQ(System()->TestHandleEvent(42, 0, 0), MW_OK);
  EXPECT_EQ(System()->TestWithdraw(MW_TEST_INPUT, 7), MW_OK);
  EXPECT_EQ(System()->TestMarkStart(), MW_OK);
  EXPECT_EQ(System()->TestRecordTime(3, 7, 0), MW_OK);
  for (int c = 0; c < MW_TEST_COMMAND_COUNT; ++c) {
    EXPECT_EQ(Agent()->Handler(c), nullptr) << "no handler made by command " << c;
  }
}

// Unmuting comes first because a muted agent drops the UOPEN event, as the next test shows. The
// arguments are all 0, so INPUT gets its handler even though a registration without callback and
// context is ignored.
TEST_F(AgentCore, EventsCreateOnlyUOpenInputAndSelectHandlers) {
  mwTestAgent* agent = mwTestAgent::GetInstance();
  Unmute();
  for (int c = 0; c < MW_TEST_COMMAND_COUNT; ++c) agent->PostEvent(c, 0, 0);
  for (int c = 0; c < MW_TEST_COMMAND_COUNT; ++c) {
    bool made = c == MW_TEST_UOPEN || c == MW_TEST_INPUT || c == MW_TEST_SELECT;
    EXPECT_EQ(agent->Handler(c) != nullptr, made) << c;
  }
  EXPECT_EQ(agent->Withdraw(MW_TEST_DELCACHE, 1), 0u);
  EXPECT_EQ(agent->Handler(MW_TEST_DELCACHE), nullptr) << "withdrawing creates nothing";
}

uint32_t g_calls = 0;
// The tests use this function for its address, as a callback that is not null; they look at how
// many fields are registered.
void CountInput(const char*, int32_t, uintptr_t) { ++g_calls; }

TEST_F(AgentCore, FieldRegistrationsAreTakenWhileMutedAndWithdrawnByContext) {
  mwTestAgent* agent = mwTestAgent::GetInstance();
  ASSERT_TRUE(agent->IsMuted());
  auto cb = reinterpret_cast<uintptr_t>(&CountInput);
  System()->TestHandleEvent(MW_TEST_INPUT, cb, 11);
  System()->TestHandleEvent(MW_TEST_INPUT, cb, 12);
  // Registering context 11 again adds another entry instead of replacing the first, so the count
  // is 3: 11, 12, 11. Each withdrawal removes one entry at most, which leaves 12 and one 11.
  System()->TestHandleEvent(MW_TEST_INPUT, cb, 11);
  System()->TestHandleEvent(MW_TEST_INPUT, 0, 13);   // no callback: ignored
  System()->TestHandleEvent(MW_TEST_INPUT, cb, 0);   // no context: ignored
  System()->TestHandleEvent(MW_TEST_UOPEN, 3, 0);    // muted: dropped
  auto* input = static_cast<mwTestFieldCommand*>(agent->Handler(MW_TEST_INPUT));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->FieldCount(), 3u);
  EXPECT_EQ(agent->Handler(MW_TEST_UOPEN), nullptr);
  System()->TestWithdraw(MW_TEST_INPUT, 11);  // the first one with the context only
  EXPECT_EQ(input->FieldCount(), 2u);
  System()->TestWithdraw(MW_TEST_INPUT, 99);
  EXPECT_EQ(input->FieldCount(), 2u);
  System()->TestRunCommand(uint32_t(MW_TEST_RESET), 0, 0);  // -1 resets, muted or not
  EXPECT_EQ(input->FieldCount(), 0u);
}

// The value of a phase is replaced by each record, while its total adds up. The returned tick
// count, 5250 here, is the moment of the record, not the time elapsed.
TEST_F(AgentCore, RecordTimeAddsTheTicksSinceTheStart) {
  mwTestAgent* agent = mwTestAgent::GetInstance();
  SetTicks(5000);
  System()->TestMarkStart();
  EXPECT_EQ(agent->Mark(), 5000u);
  SetTicks(5250);
  EXPECT_EQ(agent->RecordTime(3, 7, 5000), 5250u);
  EXPECT_EQ(agent->PhaseValue(3), 7u);
  EXPECT_EQ(agent->PhaseTotal(3), 250u);
  SetTicks(100);  // the tick count wrapped since the start
  // Unsigned subtraction carries across the wrap: 0xFFFFFF00 lies 256 ticks before 0, and 100 more
  // have passed since, so 356 is added and the total becomes 606.
  agent->RecordTime(3, 8, 0xFFFFFF00u);
  EXPECT_EQ(agent->PhaseValue(3), 8u);
  EXPECT_EQ(agent->PhaseTotal(3), 250u + 356u);
  agent->RecordTime(20, 1, 0);  // outside 0-19: nothing
  // Checking all the other phases shows that index 20 was not folded into a valid one.
  for (int i = 0; i < mwTestAgent::kPhases; ++i) {
    if (i != 3) {
      EXPECT_EQ(agent->PhaseTotal(i), 0u) << i;
    }
  }
}

// The middleware reaches the agent only through the instance function the
// agent installs: without one every slot answers success and no agent comes
// to be; installed again, the slots reach the agent.
TEST_F(AgentCore, SlotsWithoutAnInstalledAgentDoNothing) {
  // Must come before any slot is called: the first call that reaches an installed agent function
  // creates the agent, and the null check below would fail.
  mw_SetTestAgent(nullptr);
  EXPECT_EQ(System()->TestSetMuted(0), MW_OK);
  EXPECT_EQ(System()->TestRunCommand(MW_TEST_NEWPAGE, 1, 0), MW_OK);
  EXPECT_EQ(System()->TestHandleEvent(MW_TEST_INPUT, reinterpret_cast<uintptr_t>(&CountInput), 11), MW_OK);
  EXPECT_EQ(System()->TestWithdraw(MW_TEST_INPUT, 11), MW_OK);
  EXPECT_EQ(System()->TestMarkStart(), MW_OK);
  EXPECT_EQ(System()->TestRecordTime(3, 7, 0), MW_OK);
  EXPECT_EQ(System()->TestReserved(), MW_OK);
  EXPECT_EQ(Agent(), nullptr);
  EXPECT_TRUE(Take().empty());

  // Puts the instance function back, so the slots work again for the rest of the test.
  mwTestAgent::Install();
  // Muting has to be switched off again: the earlier call reached no agent, and a new agent starts
  // muted.
  EXPECT_EQ(System()->TestSetMuted(0), MW_OK);
  ASSERT_NE(Agent(), nullptr);
  EXPECT_FALSE(Agent()->IsMuted());
  EXPECT_EQ(System()->TestRunCommand(MW_TEST_NEWPAGE, 1, 0), MW_OK);
  EXPECT_EQ(Take(), Pieces{"NEWPAGE:1\r\n"});
}

// The command gives the agent a handler, so it is destroyed while owning something. The assertion
// that it exists keeps the check in TearDown from passing merely because no agent was ever made.
TEST_F(AgentCore, IsDestroyedWithTheMiddleware) {
  Unmute();
  Line("*NQR*NEWPAGE=1");
  ASSERT_NE(Agent(), nullptr);
  // TearDown checks that stopping the library destroyed it.
}

}  // namespace
}  // namespace agenttest
