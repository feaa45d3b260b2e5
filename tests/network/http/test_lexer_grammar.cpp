// The grammar engine with a small grammar of its own.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "network/http/text/nwLexerParser.h"

namespace {

// Production 0: 10 starts (action 20); in state 1, 11 repeats the last
// action, 12 goes on without one, 13 ends through state 255 (action 21); in
// state 2, 14 ends through "m".
constexpr uint8_t kP0S0[] = {10, 1, 20, 0};
constexpr uint8_t kP0S1[] = {11, 1, 1, 12, 2, 0, 13, 255, 21, 0};
constexpr uint8_t kP0S2[] = {14, 1, 109, 0};
constexpr nwGrammarState kP0[] = {kP0S0, kP0S1, kP0S2};
// Production 1: 30 starts (action 40); 31 ends it repeating 40.
constexpr uint8_t kP1S0[] = {30, 1, 40, 0};
constexpr uint8_t kP1S1[] = {31, 255, 1, 0};
constexpr nwGrammarState kP1[] = {kP1S0, kP1S1};
// Production 2 ends on its first token.
constexpr uint8_t kP2S0[] = {50, 255, 60, 0};
constexpr nwGrammarState kP2[] = {kP2S0};
// Production 3: only the first triple of an entry state starts a production.
constexpr uint8_t kP3S0[] = {70, 1, 71, 72, 1, 73, 0};
constexpr uint8_t kP3S1[] = {74, 255, 75, 0};
constexpr nwGrammarState kP3[] = {kP3S0, kP3S1};
constexpr nwGrammarProduction kList[] = {kP0, kP1, kP2, kP3, nullptr};

using Action = std::tuple<int, std::string, int>;  // production, text, action

struct Recorder : nwGrammarSink {
  std::vector<Action> actions;
  void OnAction(nwLexerParser*, int32_t production, char* text, uint8_t action) override {
    actions.emplace_back(production, text ? text : "", action);
  }
};

class GrammarTest : public ::testing::Test {
 protected:
  void Feed(std::initializer_list<int> tokens) {
    for (int t : tokens) {
      std::string text = "t" + std::to_string(t);
      parser.Step(uint8_t(t), text.data());
    }
  }
  Recorder sink;
  nwLexerParser parser{&sink, kList};
};

TEST_F(GrammarTest, ActionsRepeatAndEndWithM) {
  Feed({10, 11, 11, 12, 14});
  EXPECT_EQ(sink.actions, (std::vector<Action>{{0, "t10", 20}, {0, "t11", 20}, {0, "t11", 20}, {0, "t12", 1},
                                               {0, "t14", 109}}));
  EXPECT_FALSE(parser.IsActive());
  EXPECT_EQ(parser.LastAction(), 1);
  // The next token may start another production.
  Feed({30, 31});
  ASSERT_EQ(sink.actions.size(), 7u);
  EXPECT_EQ(sink.actions[5], (Action{1, "t30", 40}));
  EXPECT_EQ(sink.actions[6], (Action{1, "t31", 40}));
  EXPECT_FALSE(parser.IsActive());
}

TEST_F(GrammarTest, StateEndEndsAfterItsAction) {
  Feed({10, 13});
  EXPECT_EQ(sink.actions, (std::vector<Action>{{0, "t10", 20}, {0, "t13", 21}}));
  EXPECT_FALSE(parser.IsActive());
  Feed({11});  // no production begins with 11
  EXPECT_EQ(sink.actions.size(), 2u);
}

TEST_F(GrammarTest, UnexpectedTokenEndsSilentlyAndIsNotOfferedFurther) {
  Feed({10, 30});
  EXPECT_EQ(sink.actions, (std::vector<Action>{{0, "t10", 20}}));
  EXPECT_FALSE(parser.IsActive());
  Feed({30});
  EXPECT_EQ(sink.actions.back(), (Action{1, "t30", 40}));
  EXPECT_TRUE(parser.IsActive());
  EXPECT_EQ(parser.Production(), 1);
  EXPECT_EQ(parser.State(), 1);
}

TEST_F(GrammarTest, OnlyTheEntryStatesFirstTripleStarts) {
  Feed({72});
  EXPECT_TRUE(sink.actions.empty());
  Feed({70, 74});
  EXPECT_EQ(sink.actions, (std::vector<Action>{{3, "t70", 71}, {3, "t74", 75}}));
}

TEST_F(GrammarTest, ProductionEndingOnItsFirstTokenLeavesNothingActive) {
  Feed({50});
  EXPECT_EQ(sink.actions, (std::vector<Action>{{2, "t50", 60}}));
  EXPECT_FALSE(parser.IsActive());
  Feed({10});
  EXPECT_EQ(sink.actions.back(), (Action{0, "t10", 20}));
}

TEST_F(GrammarTest, ResetLeavesTheProduction) {
  Feed({10});
  parser.Reset();
  Feed({11});
  EXPECT_EQ(sink.actions.size(), 1u);
  nwLexerParser empty(&sink, nullptr);
  std::string text = "x";
  empty.Step(10, text.data());
  EXPECT_FALSE(empty.IsActive());
}

}  // namespace

namespace {

// Production 4 begins with 30 as production 1 does: the earlier one starts.
constexpr uint8_t kP4S0[] = {30, 255, 99, 0};
constexpr nwGrammarState kP4[] = {kP4S0};
constexpr nwGrammarProduction kListWithTwins[] = {kP0, kP1, kP2, kP3, kP4, nullptr};

TEST(GrammarEntryTable, NumbersTheFirstProductionOfEachEntryToken) {
  uint8_t table[NW_GRAMMAR_ENTRY_TABLE_SIZE];
  ASSERT_TRUE(nw_BuildGrammarEntryTable(kListWithTwins, table));
  struct Case {
    int token;
    int entry;  // 1 + production, 0 none
  } cases[] = {{10, 1}, {30, 2}, {50, 3}, {70, 4}, {72, 0}, {11, 0}, {31, 0}, {0, 0}, {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(table[c.token], c.entry) << c.token;
  int set = 0;
  for (uint8_t e : table) set += e != 0;
  EXPECT_EQ(set, 4);
  ASSERT_TRUE(nw_BuildGrammarEntryTable(nullptr, table));
  for (uint8_t e : table) EXPECT_EQ(e, 0);
}

// A parser given the entry table reports what one walking the list reports,
// over token runs drawn from every token the grammar knows and some it does
// not.
TEST(GrammarEntryTable, ParsersWithAndWithoutTheTableAgree) {
  uint8_t table[NW_GRAMMAR_ENTRY_TABLE_SIZE];
  ASSERT_TRUE(nw_BuildGrammarEntryTable(kListWithTwins, table));
  const uint8_t alphabet[] = {0, 10, 11, 12, 13, 14, 30, 31, 50, 70, 71, 72, 74, 99, 200};
  uint32_t seed = 11;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int actions = 0;
  for (int run = 0; run < 300; ++run) {
    Recorder walked;
    Recorder indexed;
    nwLexerParser a(&walked, kListWithTwins);
    nwLexerParser b(&indexed, nullptr);
    b.SetProductions(kListWithTwins, table);
    for (uint32_t k = 1 + next(12); k > 0; --k) {
      const uint8_t token = alphabet[next(sizeof alphabet)];
      std::string text = "t" + std::to_string(token);
      a.Step(token, text.data());
      b.Step(token, text.data());
      ASSERT_EQ(a.IsActive(), b.IsActive());
      ASSERT_EQ(a.Production(), b.Production());
      ASSERT_EQ(a.State(), b.State());
      ASSERT_EQ(a.LastAction(), b.LastAction());
    }
    ASSERT_EQ(walked.actions, indexed.actions) << "run " << run;
    actions += int(walked.actions.size());
  }
  EXPECT_GT(actions, 300);  // the runs started productions, not only strays
}

}  // namespace
