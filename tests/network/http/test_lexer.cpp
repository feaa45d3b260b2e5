// The lexer: rule lists, index, matcher quirks, runs over bounded texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "network/http/text/nwHeadScan.h"
#include "network/http/text/nwLexer.h"
#include "tests/network/http/lexer_test_util.h"

using lexertest::Lex;
using lexertest::Tokens;

namespace {

class LexerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(nw_BuildLexerRules()); }
};

// Matches a pattern of the test's own at the start of a text (no more than
// `length` characters of it): the matched length, or -1.
int Match(const char* pattern, const std::string& text) {
  nwLexerRule rule{pattern, 7, nwLexer::PrefixLength(pattern)};
  const char* end = nwLexer::MatchRule(rule, text.data(), text.data() + text.size());
  return end ? int(end - text.data()) : -1;
}

TEST_F(LexerTest, ListsHaveTheirRuleCountsAndIdRanges) {
  const int counts[NW_LEXER_LISTS] = {139, 16, 34, 156, 9};
  const int lo[NW_LEXER_LISTS] = {2, 120, 141, 169, 0};
  const int hi[NW_LEXER_LISTS] = {119, 140, 168, 319, 0};
  for (int l = 0; l < NW_LEXER_LISTS; ++l) {
    const nwLexerRule* rules = nw_GetLexerRules(l);
    ASSERT_NE(rules, nullptr);
    int n = 0;
    for (; rules[n].pattern; ++n) {
      if (l == NW_LEX_DATA_URL) {
        int id = rules[n].tokenId;
        EXPECT_TRUE(id == 37 || id == 46 || id == 54 || id == 78 || id == 89 || id == 126 || id == 42) << id;
      } else {
        EXPECT_GE(rules[n].tokenId, lo[l]) << rules[n].pattern;
        EXPECT_LE(rules[n].tokenId, hi[l]) << rules[n].pattern;
      }
    }
    EXPECT_EQ(n, counts[l]) << "list " << l;
    EXPECT_EQ(nw_GetLexerRuleCount(l), counts[l]);
  }
  EXPECT_EQ(nw_GetLexerRules(5), nullptr);
  EXPECT_EQ(nw_GetLexerRules(-1), nullptr);
}

TEST_F(LexerTest, PrefixLengthCountsTheLiteralsBeforeTheFirstClass) {
  struct Case {
    const char* pattern;
    int16_t expected;
  } cases[] = {
      {"content-type[ \t]*:", 11}, {"date[ \t]*:", 3}, {"close", 4}, {"[0-9]+", 0},
      {"=[ \t]*[;]+", 0},          {";", 0},           {"http[s]?://", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(nwLexer::PrefixLength(c.pattern), c.expected) << c.pattern;
  // The built lists carry them.
  const nwLexerRule* header = nw_GetLexerRules(NW_LEX_HEADER);
  EXPECT_STREQ(header[1].pattern, "content-type[ \t]*:");
  EXPECT_EQ(header[1].prefixLength, 11);
}

TEST_F(LexerTest, IndexListsRulesInOrderPerFirstCharacter) {
  uint8_t* const* date = nw_GetLexerIndex(NW_LEX_DATE);
  ASSERT_NE(date, nullptr);
  // "s": saturday, sunday, sat, sun, sept, sep (rule order).
  const uint8_t* s = date[uint8_t('s')];
  ASSERT_NE(s, nullptr);
  std::vector<int> got;
  for (; *s != NW_LEXER_INDEX_END; ++s) got.push_back(*s);
  EXPECT_EQ(got, (std::vector<int>{5, 6, 12, 13, 22, 23}));
  // Only "[0-9]+" begins with a digit; nothing begins with "z" or "!".
  ASSERT_NE(date[uint8_t('7')], nullptr);
  EXPECT_EQ(date[uint8_t('7')][0], 33);
  EXPECT_EQ(date[uint8_t('7')][1], NW_LEXER_INDEX_END);
  EXPECT_EQ(date[uint8_t('z')], nullptr);
  EXPECT_EQ(date[uint8_t('!')], nullptr);
  // A class rule is listed under every code it can begin with: "[^\r\n]*"
  // (the last header rule) under "x" and under CR, where it matches nothing.
  uint8_t* const* header = nw_GetLexerIndex(NW_LEX_HEADER);
  auto has = [](const uint8_t* list, int rule) {
    for (; list && *list != NW_LEXER_INDEX_END; ++list) {
      if (*list == rule) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(header[uint8_t('x')], 138));
  EXPECT_TRUE(has(header[uint8_t('\r')], 138));
  EXPECT_FALSE(has(header[uint8_t('x')], 0));  // "date..." begins with "d" only
  EXPECT_TRUE(has(header[uint8_t('d')], 0));
  // Building again refills the same tables.
  const nwLexerRule* before = nw_GetLexerRules(NW_LEX_HEADER);
  ASSERT_TRUE(nw_BuildLexerRules());
  EXPECT_EQ(nw_GetLexerRules(NW_LEX_HEADER), before);
}

// The tables the lists are built from carry the prefix lengths and index
// lists that BuildIndex works out from the patterns themselves.
TEST_F(LexerTest, BuiltTablesEqualWhatBuildIndexWorksOut) {
  for (int l = 0; l < NW_LEXER_LISTS; ++l) {
    const nwLexerRule* rules = nw_GetLexerRules(l);
    uint8_t* const* index = nw_GetLexerIndex(l);
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(index, nullptr);
    const int count = nw_GetLexerRuleCount(l);
    std::vector<nwLexerRule> copy(rules, rules + count + 1);
    for (nwLexerRule& rule : copy) rule.prefixLength = -1;
    uint8_t* built[NW_LEXER_INDEX_SIZE] = {};
    ASSERT_TRUE(nwLexer::BuildIndex(copy.data(), built));
    for (int r = 0; r < count; ++r) EXPECT_EQ(rules[r].prefixLength, copy[r].prefixLength) << rules[r].pattern;
    auto numbers = [](const uint8_t* list) {
      std::vector<int> out;
      for (; list && *list != NW_LEXER_INDEX_END; ++list) out.push_back(*list);
      return out;
    };
    for (int c = 0; c < NW_LEXER_INDEX_SIZE; ++c) {
      EXPECT_EQ(index[c] == nullptr, built[c] == nullptr) << "list " << l << " code " << c;
      EXPECT_EQ(numbers(index[c]), numbers(built[c])) << "list " << l << " code " << c;
      fw_Free(built[c]);
    }
  }
}

TEST_F(LexerTest, MatcherElements) {
  struct Case {
    const char* pattern;
    const char* text;
    int expected;
  } cases[] = {
      {"[0-9]+", "123a", 3},
      {"[0-9]+", "a", -1},
      {"[0-9]+", "42", 2},             // "+" ends at the end of the text
      {"http[s]?://x", "https://x", 9},
      {"http[s]?://x", "http://x", 8},
      {"http[s]?://x", "httpss://x", -1},
      {"ab[c]!de", "abcde", 5},         // "!" member: the rest must follow
      {"ab[c]!de", "abx", 2},           // "!" not a member: complete here
      {"ab[c]!de", "abcdx", -1},
      {"ab[c]!de", "ab", 2},            // the end of the text is outside the class
      {"[^\r\n]*", "ab\rc", 2},
      {"[^a]*", "bbb", 3},              // a negated class stops at the end
      {"[^ ?#]+[?#]![^\t]*", "abc", 3},
      {"[^ ?#]+[?#]![^\t]*", "ab?c d", 6},
      {"[+-][0-9]+", "+12", 3},
      {"[+-][0-9]+", "-5", 2},
      {"[+-][0-9]+", "]5", -1},         // "-" before "]" is a member, not a range
      {"[- ][a-z]+", "-abc", 4},
      {"[a-c]x", "bx", 2},              // a plain class followed by more pattern
      {"[a-c]x", "dx", -1},
      {"x[a-c]", "xb", 1},              // a plain class that ends the pattern completes it
      {"[a]+[b]+", "aab", 3},
      {"[a]+[b]+", "aa", -1},
      {"[a]*[b]*", "", -1},             // a match of no characters is none
      {"abc", "ABCD", 3},               // literals against folded input; a prefix
      {"a[-a-zA-Z]*", "aXy-z", 5},
      {"[\x7f]+", "\xc3\xa9", 2},        // bytes from 0x80 count as 127
      {"[A-Z]", "A", -1},               // text is folded before the class sees it
      {"[z-a]x", "zx", -1},             // a range whose ends are out of order names nothing
      {"[]x", "x", -1},                 // "]" right after "[" closes an empty class
      {"[^]+", "a\x01\xff", 3},          // ... and negated it takes every byte
      {"[a-]+", "a-a", 3},              // "-" before "]" is a member
      {"[^-a-c]+", "de-", 2},           // "-" first, then a range, negated
  };
  for (const Case& c : cases) EXPECT_EQ(Match(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

// Class patterns whose cut form (a bit per byte) must name exactly the bytes
// the pattern walk (nwLexer::MatchElement) takes: every byte from 1 to 255,
// alone and followed by "x", through each postfix.
TEST_F(LexerTest, CutClassesTakeTheBytesTheWalkTakes) {
  const char* classes[] = {"[a-z]", "[^a-z]", "[A-Z]", "[^\r\n]", "[- a-c]", "[a-]", "[^-]", "[z-a]",
                           "[]",    "[^]",    "[\x7f]", "[0-9a-fA-F]", "[+-]", "[^ \t;,]", "[a-c-e]"};
  const char* postfixes[] = {"", "*", "+", "?", "!"};
  // The walk's matched length, as the cut matcher answers it (-1: none).
  auto walk = [](const std::string& pattern, const std::string& text) {
    nwLexerMatchState state{pattern.c_str(), 0, 0};
    for (size_t i = 0;; ++i) {
      const int c = i < text.size() ? nwLexer::Fold(static_cast<unsigned char>(text[i])) : 0;
      const int m = nwLexer::MatchElement(c, &state);
      if (m == 1 && i < text.size()) continue;
      return m == 2 && i > 0 ? int(i) : -1;
    }
  };
  int compared = 0;
  for (const char* cls : classes) {
    for (const char* postfix : postfixes) {
      const std::string pattern = std::string(cls) + postfix + "x";
      for (int b = 1; b < 256; ++b) {
        for (const std::string& text : {std::string(1, char(b)), std::string(1, char(b)) + "x"}) {
          ASSERT_EQ(Match(pattern.c_str(), text), walk(pattern, text)) << pattern << " / byte " << b;
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 15 * 5 * 255 * 2);
}

TEST_F(LexerTest, MatchElementAnswers) {
  // The three answers of one element at a time.
  nwLexerMatchState s{"[0-9]+:", 0, 0};
  EXPECT_EQ(nwLexer::MatchElement('x', &s), -1);  // "+" not seen yet
  EXPECT_EQ(nwLexer::MatchElement('1', &s), 1);
  EXPECT_EQ(s.plusSeen, 1);
  EXPECT_EQ(nwLexer::MatchElement('2', &s), 1);
  EXPECT_EQ(nwLexer::MatchElement(':', &s), 1);   // leaves the class, then ":"
  EXPECT_EQ(s.plusSeen, 0);
  EXPECT_EQ(nwLexer::MatchElement('x', &s), 2);   // the pattern is complete
  nwLexerMatchState t{"[a]*", 0, 0};
  EXPECT_EQ(nwLexer::MatchElement('a', &t), 1);
  EXPECT_EQ(nwLexer::MatchElement(0, &t), 2);
  nwLexerMatchState u{"[^a]*b", 0, 0};
  EXPECT_EQ(nwLexer::MatchElement(0, &u), -1);    // the end is no member, and not "b"
}

TEST_F(LexerTest, HeaderNamesIgnoreCaseAndBlanksBeforeTheColon) {
  Tokens a = Lex(NW_LEX_HEADER, "Content-Type:text/html");
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a[0], (lexertest::Token{8, "Content-Type:"}));
  EXPECT_EQ(a[1], (lexertest::Token{45, "text/html"}));
  Tokens b = Lex(NW_LEX_HEADER, "CONTENT-TYPE :x");
  ASSERT_GE(b.size(), 1u);
  EXPECT_EQ(b[0], (lexertest::Token{8, "CONTENT-TYPE :"}));
}

TEST_F(LexerTest, UnknownHeaderLineSpansItsFoldedLines) {
  Tokens t = Lex(NW_LEX_HEADER, "X-Foo: bar\r\n baz\r\nNext: 1\r\n");
  EXPECT_EQ(t, (Tokens{{6, "X-Foo: bar\r\n baz\r"}, {39, "\n"}, {6, "Next: 1\r\n"}}));
  // Without a line end the line runs to the end of the text.
  EXPECT_EQ(Lex(NW_LEX_HEADER, "X-Foo: bar"), (Tokens{{6, "X-Foo: bar"}}));
  // A line whose continuation is the last line.
  EXPECT_EQ(Lex(NW_LEX_HEADER, "X-A: 1\n\t2\n"), (Tokens{{6, "X-A: 1\n\t2\n"}}));
}

TEST_F(LexerTest, UnrecognisedTextIsOneTokenBetweenOthers) {
  // "utc" is no date word: one token 1 between the numbers' neighbours.
  EXPECT_EQ(Lex(NW_LEX_DATE, "37 UTC"), (Tokens{{166, "37"}, {163, " "}, {1, "UTC"}}));
  EXPECT_EQ(Lex(NW_LEX_DATE, "xyz,1"), (Tokens{{1, "xyz"}, {164, ","}, {166, "1"}}));
  // Folded input, texts as written; the longest day name comes first.
  EXPECT_EQ(Lex(NW_LEX_DATE, "SUNDAY Sept"), (Tokens{{148, "SUNDAY"}, {163, " "}, {158, "Sept"}}));
  // Bytes from 0x80 are character 127, which a negated class holds.
  EXPECT_EQ(Lex(NW_LEX_URL, "\xc3\xa9x?q"), (Tokens{{137, "\xc3\xa9x"}, {128, "?q"}}));
  EXPECT_EQ(Lex(NW_LEX_DATE, "\xc3\xa9"), (Tokens{{1, "\xc3\xa9"}}));
}

TEST_F(LexerTest, RunStopsAtTheGivenLength) {
  // The byte after the text is not NUL: no pattern may take it.
  EXPECT_EQ(Lex(NW_LEX_HEADER, "abc", 'Z'), (Tokens{{45, "abc"}}));
  EXPECT_EQ(Lex(NW_LEX_HEADER, "X-Foo: bar", '\n'), (Tokens{{6, "X-Foo: bar"}}));
  // A header line that ends the text with its line feed ends the run there;
  // the byte after is put back all the same (Lex checks it).
  EXPECT_EQ(Lex(NW_LEX_HEADER, "X-Foo: bar\n", ' '), (Tokens{{6, "X-Foo: bar\n"}}));
  EXPECT_EQ(Lex(NW_LEX_URL, "/a/b", 'c'), (Tokens{{133, "/a/b"}}));
  EXPECT_EQ(Lex(NW_LEX_DATE, "12", '3'), (Tokens{{166, "12"}}));
  EXPECT_EQ(Lex(NW_LEX_MEDIA, "text/ht", 'm'), (Tokens{{282, "text/"}, {1, "ht"}}));
  // A literal rule longer than what is left does not look past the end
  // ("content-type..." checks its 12th character first).
  EXPECT_EQ(Lex(NW_LEX_HEADER, "c", 'o'), (Tokens{{45, "c"}}));
  // An earlier zero byte ends the text too.
  std::string withZero("ab\0cd", 5);
  EXPECT_EQ(Lex(NW_LEX_DATE, withZero), (Tokens{{1, "ab"}}));
}

TEST_F(LexerTest, DataUrlMediaTypeOnlyOncePerRun) {
  Tokens t = Lex(NW_LEX_DATA_URL, "data:text/plain,a/b");
  EXPECT_EQ(t, (Tokens{{126, "data:"}, {42, "text/plain"}, {37, ","}, {54, "a/b"}}));
  // A new run may report it again.
  EXPECT_EQ(Lex(NW_LEX_DATA_URL, "a/b"), (Tokens{{42, "a/b"}}));
  EXPECT_EQ(Lex(NW_LEX_DATA_URL, ";base64,x"), (Tokens{{89, ";base64"}, {37, ","}, {54, "x"}}));
}

TEST_F(LexerTest, RuleMatchingNothingDoesNotStopTheRun) {
  // "[^\q\n\r]*" matches no character at a quote; the quote is then
  // unrecognised text and the run goes on.
  Tokens t = Lex(NW_LEX_DATA_URL, "data:,a\"b\n");
  EXPECT_EQ(t, (Tokens{{126, "data:"}, {37, ","}, {54, "a"}, {1, "\""}, {54, "b"}, {1, "\n"}}));
}

TEST_F(LexerTest, HeaderValuesAndUrls) {
  EXPECT_EQ(Lex(NW_LEX_HEADER, "Location: http://a.b/c?d e"),
            (Tokens{{5, "Location:"}, {34, " "}, {30, "http://a.b/c?d e"}}));
  EXPECT_EQ(Lex(NW_LEX_HEADER, "max-age=60, no-cache"),
            (Tokens{{59, "max-age="}, {45, "60"}, {37, ","}, {34, " "}, {27, "no-cache"}}));
  EXPECT_EQ(Lex(NW_LEX_HEADER, "charset=\"utf-8\"\r\n"),
            (Tokens{{78, "charset="}, {54, "\"utf-8\""}, {38, "\r"}, {39, "\n"}}));
  EXPECT_EQ(Lex(NW_LEX_URL, "HTTP://host:80/p?q#f"),
            (Tokens{{122, "HTTP:"}, {127, "//host:80"}, {133, "/p"}, {128, "?q"}, {129, "#f"}}));
}

TEST_F(LexerTest, CallbackSeesTheTokenCutAndTheTextIsPutBack) {
  struct Sink : nwTokenSink {
    char* base = nullptr;
    std::vector<size_t> lengths;
    void OnToken(int16_t, char* text, uint32_t) override {
      // The run's buffer itself, cut after the token.
      EXPECT_GE(text, base);
      lengths.push_back(std::strlen(text));
    }
  } sink;
  char text[] = "Sun, 06 Nov";
  sink.base = text;
  nwLexerRun run;
  ASSERT_TRUE(nwLexer::Run(&run, NW_LEX_DATE, text, &sink));
  EXPECT_EQ(sink.lengths, (std::vector<size_t>{3, 1, 1, 2, 1, 3}));
  EXPECT_STREQ(text, "Sun, 06 Nov");
  EXPECT_EQ(run.counter, 6u);
}

// Every header name the header list knows, with its token.
struct NameRow {
  const char* name;
  int id;
};
const NameRow kHeaderNameRows[] = {
    {"date", 13}, {"content-type", 8}, {"content-length", 3}, {"connection", 4}, {"proxy-connection", 4},
    {"expires", 16}, {"set-cookie2", 2}, {"set-cookie", 2}, {"cache-control", 15}, {"content-coding", 61},
    {"content-encoding", 61}, {"location", 5}, {"transfer-encoding", 10}, {"last-modified", 11},
    {"content-disposition", 9}, {"content-location", 12}, {"content-range", 65}, {"age", 67}, {"pragma", 52},
    {"etag", 77}, {"proxy-authenticate", 14}, {"www-authenticate", 14}, {"keep-alive", 79}, {"content-id", 86},
    {"content-transfer-encoding", 87}, {"content-description", 88}, {"cseq", 104}, {"transport", 105},
    {"session", 106}, {"public", 113}, {"rtp-info", 107}, {"range", 108}, {"content-eternity", 93},
    {"s-cache", 93}, {"content-base", 97}, {"authorization", 114}, {"x-wap-authenticate", 115},
    {"x-wap-push-ota", 116}, {"x-wap-application-id", 117}, {"callback-number", 118}, {"report-spam", 119},
    {"refresh", 7},
};

// "content-type" -> "CoNtEnT-TyPe".
std::string OddCase(const std::string& name) {
  std::string odd = name;
  for (size_t i = 0; i < odd.size(); i += 2) odd[i] = char(std::toupper(static_cast<unsigned char>(odd[i])));
  return odd;
}

TEST_F(LexerTest, HeaderNameTable) {
  for (const NameRow& row : kHeaderNameRows) {
    const std::string name = OddCase(row.name);
    // The name in odd case, then with blanks and a tab before the colon.
    for (const std::string& head : {name + ":", name + " \t :"}) {
      Tokens t = Lex(NW_LEX_HEADER, head + "x\r\n");
      ASSERT_FALSE(t.empty()) << head;
      EXPECT_EQ(t[0], (lexertest::Token{row.id, head})) << row.name;
    }
    // Short of its last letter, or with a letter put before it, the name is
    // no known one: the whole line is an unknown header's.
    // ("set-cookie2" short of its "2" is "set-cookie", a name of its own.)
    const std::string shorter = name.substr(0, name.size() - 1);
    const bool shorterKnown = std::any_of(std::begin(kHeaderNameRows), std::end(kHeaderNameRows), [&](const NameRow& r) {
      return std::string(r.name) == std::string(row.name).substr(0, shorter.size());
    });
    for (const std::string& near : {shorterKnown ? shorter + "x" : shorter, shorter + "x" + name.back()}) {
      const std::string line = near + ": v\r\n";
      EXPECT_EQ(Lex(NW_LEX_HEADER, line), (Tokens{{6, line}})) << near;
    }
  }
  EXPECT_EQ(std::size(kHeaderNameRows), 42u);
  // A value folded onto a second line, odd blanks around "=" and a colon.
  EXPECT_EQ(Lex(NW_LEX_HEADER, "Cache-Control: no-cache,\r\n\tMax-Age = 5\r\n"),
            (Tokens{{15, "Cache-Control:"}, {34, " "}, {27, "no-cache"}, {37, ","}, {38, "\r"}, {53, "\n\t"},
                    {59, "Max-Age ="}, {34, " "}, {45, "5"}, {38, "\r"}, {39, "\n"}}));
  EXPECT_EQ(Lex(NW_LEX_HEADER, "X-Other:\r\n a\r\nETag : W/\"x\"\r\n"),
            (Tokens{{6, "X-Other:\r\n a\r"}, {39, "\n"}, {77, "ETag :"}, {34, " "}, {103, "W/"}, {54, "\"x\""},
                    {38, "\r"}, {39, "\n"}}));
}

// The run as the rule lists describe it, character by character through
// nwLexer::MatchElement over each rule's pattern text, every rule of the
// first character's index list tried in order.
Tokens ReferenceLex(int list, const std::string& text) {
  const nwLexerRule* rules = nw_GetLexerRules(list);
  uint8_t* const* index = nw_GetLexerIndex(list);
  Tokens tokens;
  const char* base = text.c_str();
  const char* end = base + text.size();
  const char* p = base;
  const char* pending = nullptr;
  bool mediaSeen = false;
  auto fold = [end](const char* at) { return at < end ? nwLexer::Fold(static_cast<unsigned char>(*at)) : 0; };
  while (p < end) {
    const char* stop = nullptr;
    int id = 0;
    for (const uint8_t* r = index[fold(p)]; r && *r != NW_LEXER_INDEX_END && !stop; ++r) {
      const nwLexerRule& rule = rules[*r];
      if (rule.tokenId == NW_TOKEN_MEDIA_TYPE && mediaSeen) continue;
      nwLexerMatchState state{rule.pattern, 0, 0};
      const char* q = p;
      for (;;) {
        int m = nwLexer::MatchElement(fold(q), &state);
        if (m == 1) {
          ++q;
        } else {
          if (m == 2 && q > p) stop = q;
          break;
        }
      }
      id = rule.tokenId;
    }
    if (!stop) {
      if (!pending) pending = p;
      ++p;
      continue;
    }
    if (pending) tokens.emplace_back(NW_TOKEN_TEXT, std::string(pending, p));
    pending = nullptr;
    if (id == NW_TOKEN_HEADER_LINE) {
      const char* lf = stop;
      for (;;) {
        lf = std::find(lf, end, '\n');
        if (lf == end || lf + 1 == end) {
          stop = end;
          break;
        }
        if (lf[1] != ' ' && lf[1] != '\t') {
          stop = lf;
          break;
        }
        ++lf;
      }
    }
    if (id == NW_TOKEN_MEDIA_TYPE) mediaSeen = true;
    tokens.emplace_back(id, std::string(p, stop));
    p = stop;
  }
  if (pending) tokens.emplace_back(NW_TOKEN_TEXT, std::string(pending, end));
  return tokens;
}

// Texts put together from pieces each list knows, near misses, odd case and
// stray characters: every list's run gives what the reference gives.
TEST_F(LexerTest, RunsAgreeWithTheRuleByRuleReference) {
  const char* pieces[] = {
      "date:", "content-type:", "set-cookie2 :", "proxy-connection:", "x-wap-push-ota:", "server:", "source",
      "public", "secure-cookie", "max-age=", "no-cache", "chunked", "keep-alive", "gzip", "charset=", "realm=",
      "http://a.b/c?d", "https://x/y#z", "rtsp://h/p", "push://q", "ftp://r/s", "../a", "./b", "/c", "w/",
      "Wed, 16 Dec 2026 00:10:35 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "sept",
      "monday", "jan", "gmt", "text/html", "application/", "vnd.wap.wmlc", "multipart/related", "plugin/x",
      "data:", ";base64", ";charset", "=\"q\"", "'s'", "(c)", "<u>)", "{b})", "url", "8bit", "nginx/1.22.1",
      ":", " ", "\t", "\r\n", "\n", "\n ", ";", ",", "=", "\"", "?", "#", "-", "+", "12", "\xc3\xa9", "_", "."};
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int compared = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    for (uint32_t k = 1 + next(6); k > 0; --k) {
      std::string piece = pieces[next(std::size(pieces))];
      if (next(3) == 0) piece = OddCase(piece);
      if (next(5) == 0) piece.resize(next(uint32_t(piece.size())));  // cut short
      if (next(6) == 0) piece += char(1 + next(127));
      text += piece;
    }
    for (int list = 0; list < NW_LEXER_LISTS; ++list) {
      ASSERT_EQ(Lex(list, text), ReferenceLex(list, text)) << "list " << list << ": " << text;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 7500);
}

// Texts whose first eight bytes differ from a rule's literal start only in
// the bit that tells a capital from a small letter (0x20): at a letter that
// bit is the case and the rule matches; anywhere else it is another character
// (CR for '-', ESC for ';', NUL-free control bytes) and it does not. Bytes
// from 0x80, texts of exactly eight bytes and shorter ones, and literal
// starts longer than eight characters, in every list.
TEST_F(LexerTest, LiteralStartsAgreeWithTheReferenceOnNearMisses) {
  const std::string texts[] = {
      "Content-Type: a/b\r\n",
      "CONTENT-LENGTH: 12\r\n",
      "content\rtype: a/b\r\n",
      "content\rlength: 12\r\n",
      "Content-Transfer-Encoding: binary\r\n",
      "content-transfer\rencoding: x\r\n",
      "c\xefntent-type: a/b\r\n",
      "Expires:",
      "Expires",
      "expires\x1a",
      "max-age=0\x1b",
      "max\rage=0;",
      "Keep-Alive\r\n",
      "keep\ralive\r\n",
      "Quoted-Printable;",
      "quoted\rprintable;",
      "Multipart/Related; boundary=x",
      "multipart\x0frelated",
      "HTTPS://h/p?q",
      "http\x1a//h/p",
      "X-Wap-Push-Ota: 1\r\n",
      "x\rwap\rpush-ota:",
      "application/vnd.wap.wmlc;",
      "APPLICATION\x0fvnd",
      "vnd.wap.nqr_e2e.wmls",
      "vnd\x0ewap.nqr_e2e.wmls",
  };
  for (const std::string& text : texts) {
    for (int list = 0; list < NW_LEXER_LISTS; ++list) {
      ASSERT_EQ(Lex(list, text), ReferenceLex(list, text)) << "list " << list << ": " << text;
    }
  }
  // The near misses and the matches give different tokens in the header list.
  EXPECT_NE(Lex(NW_LEX_HEADER, "content\rtype: a/b\r\n"), Lex(NW_LEX_HEADER, "content-type: a/b\r\n"));
  EXPECT_EQ(Lex(NW_LEX_HEADER, "CONTENT-TYPE:").front(), (Tokens::value_type{8, "CONTENT-TYPE:"}));
}

// Every literal name of the media-type list alone, with the tokens that the
// first-match rule gives: a name that begins with an earlier name of the list
// is cut after it (those rows have more than one token or another id).
struct MediaRow {
  const char* name;
  int id;
  Tokens tokens;
};
const MediaRow kMediaRows[] = {
    {"application/", 169, {{169, "application/"}}},
    {"image/", 260, {{260, "image/"}}},
    {"audio/", 237, {{237, "audio/"}}},
    {"multipart/", 257, {{257, "multipart/"}}},
    {"text/", 282, {{282, "text/"}}},
    {"sound/", 300, {{300, "sound/"}}},
    {"video/", 301, {{301, "video/"}}},
    {"vnd.wap.nqr_e2e.wmls", 171, {{171, "vnd.wap.nqr_e2e.wmls"}}},
    {"vnd.wap.nqr_e2e.wml", 170, {{170, "vnd.wap.nqr_e2e.wml"}}},
    {"vnd.wap.nqr_e2e_wmls", 171, {{171, "vnd.wap.nqr_e2e_wmls"}}},
    {"vnd.wap.nqr_e2e_wml", 170, {{170, "vnd.wap.nqr_e2e_wml"}}},
    {"vnd.wap.e2e_wmls", 171, {{171, "vnd.wap.e2e_wmls"}}},
    {"vnd.wap.e2e_wml", 170, {{170, "vnd.wap.e2e_wml"}}},
    {"vnd.wap.cert-response", 174, {{174, "vnd.wap.cert-response"}}},
    {"octet-stream", 175, {{175, "octet-stream"}}},
    {"vnd.wap.hold-response", 176, {{176, "vnd.wap.hold-response"}}},
    {"vnd.wap.revoke-response", 177, {{177, "vnd.wap.revoke-response"}}},
    {"xhtml+xml", 290, {{290, "xhtml+xml"}}},
    {"vnd.wap.hashed-certificate", 195, {{195, "vnd.wap.hashed-certificate"}}},
    {"vnd.wap.signed-certificate", 196, {{196, "vnd.wap.signed-certificate"}}},
    {"ocsp-request", 180, {{180, "ocsp-request"}}},
    {"ocsp-response", 181, {{181, "ocsp-response"}}},
    {"vnd.wap.nqr-mc-common", 182, {{182, "vnd.wap.nqr-mc-common"}}},
    {"x-nqr-evdo-to-1x", 183, {{183, "x-nqr-evdo-to-1x"}}},
    {"vnd.wap.wmlscriptc", 173, {{173, "vnd.wap.wmlscriptc"}}},
    {"x-msexcel", 178, {{178, "x-msexcel"}}},
    {"x-mspowerpoint", 179, {{179, "x-mspowerpoint"}}},
    {"x-tcl", 186, {{186, "x-tcl"}}},
    {"x-tex", 187, {{187, "x-tex"}}},
    {"x-texinfo", 188, {{187, "x-tex"}, {1, "info"}}},
    {"x-troff-man", 190, {{190, "x-troff-man"}}},
    {"x-troff-me", 191, {{191, "x-troff-me"}}},
    {"x-troff-ms", 192, {{192, "x-troff-ms"}}},
    {"x-cmf", 189, {{189, "x-cmf"}}},
    {"x-wais-source", 193, {{193, "x-wais-source"}}},
    {"zip", 194, {{194, "zip"}}},
    {"mmf", 197, {{197, "mmf"}}},
    {"x-pmd", 203, {{203, "x-pmd"}}},
    {"mp4", 204, {{204, "mp4"}}},
    {"3gp", 205, {{205, "3gp"}}},
    {"3g2", 206, {{206, "3g2"}}},
    {"vnd.smaf", 207, {{207, "vnd.smaf"}}},
    {"smil", 185, {{185, "smil"}}},
    {"vnd.oma.drm.message", 208, {{208, "vnd.oma.drm.message"}}},
    {"vnd.oma.drm.rights+xml", 209, {{209, "vnd.oma.drm.rights+xml"}}},
    {"vnd.ms-excel", 211, {{211, "vnd.ms-excel"}}},
    {"vnd.wap.wmlc", 198, {{198, "vnd.wap.wmlc"}}},
    {"x-png", 212, {{212, "x-png"}}},
    {"pmd", 215, {{215, "pmd"}}},
    {"vnd.oma.dd+xml", 216, {{216, "vnd.oma.dd+xml"}}},
    {"vnd.oma.drm.content", 217, {{217, "vnd.oma.drm.content"}}},
    {"vnd.oma.drm.rights+wbxml", 218, {{218, "vnd.oma.drm.rights+wbxml"}}},
    {"msword", 224, {{224, "msword"}}},
    {"pdf", 225, {{225, "pdf"}}},
    {"ms-excel", 226, {{226, "ms-excel"}}},
    {"vnd.ms-powerpoint", 227, {{227, "vnd.ms-powerpoint"}}},
    {"ms-powerpoint", 228, {{228, "ms-powerpoint"}}},
    {"x-hwp", 229, {{229, "x-hwp"}}},
    {"x-hun2kl", 230, {{230, "x-hun2kl"}}},
    {"sdp", 231, {{231, "sdp"}}},
    {"ram", 232, {{232, "ram"}}},
    {"basic", 238, {{238, "basic"}}},
    {"x-aiff", 239, {{239, "x-aiff"}}},
    {"x-wav", 240, {{240, "x-wav"}}},
    {"mpeg", 247, {{247, "mpeg"}}},
    {"mp3", 241, {{241, "mp3"}}},
    {"x-mp3", 242, {{242, "x-mp3"}}},
    {"aac", 243, {{243, "aac"}}},
    {"amr", 244, {{244, "amr"}}},
    {"imelody", 245, {{245, "imelody"}}},
    {"wav", 246, {{246, "wav"}}},
    {"midi", 248, {{248, "midi"}}},
    {"mid", 248, {{248, "mid"}}},
    {"x-midi", 248, {{248, "x-midi"}}},
    {"vnd.qcelp", 249, {{249, "vnd.qcelp"}}},
    {"x-kws", 250, {{250, "x-kws"}}},
    {"x-smm", 251, {{251, "x-smm"}}},
    {"x-imelody", 254, {{254, "x-imelody"}}},
    {"imy", 255, {{255, "imy"}}},
    {"x-imy", 256, {{256, "x-imy"}}},
    {"x-ms-wma", 253, {{253, "x-ms-wma"}}},
    {"gif", 261, {{261, "gif"}}},
    {"bmp", 262, {{262, "bmp"}}},
    {"jpg", 263, {{263, "jpg"}}},
    {"jpeg", 263, {{263, "jpeg"}}},
    {"tiff", 264, {{264, "tiff"}}},
    {"x-cmu-raster", 265, {{265, "x-cmu-raster"}}},
    {"x-portable-anymap", 266, {{266, "x-portable-anymap"}}},
    {"x-portable-bitmap", 267, {{267, "x-portable-bitmap"}}},
    {"x-portable-graymap", 268, {{268, "x-portable-graymap"}}},
    {"x-portable-pixmap", 269, {{269, "x-portable-pixmap"}}},
    {"png", 270, {{270, "png"}}},
    {"x-xbitmap", 271, {{271, "x-xbitmap"}}},
    {"x-xpixmap", 272, {{272, "x-xpixmap"}}},
    {"x-xwindowdump", 273, {{273, "x-xwindowdump"}}},
    {"vnd.wap.wbmp", 274, {{274, "vnd.wap.wbmp"}}},
    {"sis", 275, {{275, "sis"}}},
    {"vnd.neomtel.ufs", 276, {{276, "vnd.neomtel.ufs"}}},
    {"vnd.neomtel.msf", 277, {{277, "vnd.neomtel.msf"}}},
    {"svg", 281, {{281, "svg"}}},
    {"related", 258, {{258, "related"}}},
    {"x-zip", 259, {{259, "x-zip"}}},
    {"css", 283, {{283, "css"}}},
    {"html", 284, {{284, "html"}}},
    {"plain", 287, {{287, "plain"}}},
    {"richtext", 288, {{288, "richtext"}}},
    {"vnd.wap.mmsheaders", 289, {{289, "vnd.wap.mmsheaders"}}},
    {"xml", 290, {{290, "xml"}}},
    {"vnd.wap.wmls", 294, {{294, "vnd.wap.wmls"}}},
    {"wml", 293, {{293, "wml"}}},
    {"vnd.wap.wml", 293, {{293, "vnd.wap.wml"}}},
    {"hdml", 285, {{285, "hdml"}}},
    {"x-hdml", 286, {{286, "x-hdml"}}},
    {"vnd.wap.si", 295, {{295, "vnd.wap.si"}}},
    {"vnd.wap.sl", 296, {{296, "vnd.wap.sl"}}},
    {"vnd.wap.co", 297, {{297, "vnd.wap.co"}}},
    {"vnd.sun.j2me.app-descriptor", 298, {{298, "vnd.sun.j2me.app-descriptor"}}},
    {"x-vcard", 299, {{299, "x-vcard"}}},
    {"java-archive", 213, {{213, "java-archive"}}},
    {"vnd.wap.sic", 199, {{295, "vnd.wap.si"}, {1, "c"}}},
    {"vnd.wap.slc", 200, {{296, "vnd.wap.sl"}, {1, "c"}}},
    {"vnd.wap.coc", 201, {{297, "vnd.wap.co"}, {1, "c"}}},
    {"vnd.wap.mms-message", 202, {{202, "vnd.wap.mms-message"}}},
    {"mpeg", 302, {{247, "mpeg"}}},
    {"quicktime", 303, {{303, "quicktime"}}},
    {"x-msvideo", 304, {{304, "x-msvideo"}}},
    {"x-sgi-movie", 305, {{305, "x-sgi-movie"}}},
    {"3gp", 306, {{205, "3gp"}}},
    {"3g2", 307, {{206, "3g2"}}},
    {"x-smaf", 210, {{210, "x-smaf"}}},
    {"cmx", 219, {{219, "cmx"}}},
    {"x-cmx", 220, {{220, "x-cmx"}}},
    {"x-mng", 308, {{308, "x-mng"}}},
    {"x-pv-mp4", 309, {{309, "x-pv-mp4"}}},
    {"3gpp", 310, {{205, "3gp"}, {1, "p"}}},
    {"3gpp2", 311, {{205, "3gp"}, {1, "p2"}}},
    {"x-ivf", 312, {{312, "x-ivf"}}},
    {"x-la-asf", 313, {{313, "x-la-asf"}}},
    {"x-ms-asf", 314, {{314, "x-ms-asf"}}},
    {"x-ms-wmv", 315, {{315, "x-ms-wmv"}}},
    {"x-flv", 316, {{316, "x-flv"}}},
    {"x-ms-asx", 317, {{317, "x-ms-asx"}}},
    {"m4a", 252, {{252, "m4a"}}},
    {"ico", 214, {{214, "ico"}}},
    {"x-icon", 278, {{278, "x-icon"}}},
    {"icon", 280, {{214, "ico"}, {1, "n"}}},
    {"vnd.microsoft.icon", 279, {{279, "vnd.microsoft.icon"}}},
    {"vnd.ms-ma1", 221, {{221, "vnd.ms-ma1"}}},
    {"vnd.ms-ma2", 222, {{222, "vnd.ms-ma2"}}},
    {"vnd.ms-ma3", 223, {{223, "vnd.ms-ma3"}}},
    {"vnd.openxmlformats-officedocument.wordprocessingml.document", 233, {{233, "vnd.openxmlformats-officedocument.wordprocessingml.document"}}},
    {"vnd.openxmlformats-officedocument.presentationml.presentation", 234, {{234, "vnd.openxmlformats-officedocument.presentationml.presentation"}}},
    {"vnd.openxmlformats-officedocument.spreadsheetml.sheet", 235, {{235, "vnd.openxmlformats-officedocument.spreadsheetml.sheet"}}},
    {"vnd.wap.xhtml+xml", 236, {{236, "vnd.wap.xhtml+xml"}}},
};

TEST_F(LexerTest, MediaTypeListTable) {
  int shadowed = 0;
  for (const MediaRow& row : kMediaRows) {
    EXPECT_EQ(Lex(NW_LEX_MEDIA, row.name), row.tokens) << row.name;
    // Upper case lexes the same.
    std::string upper = row.name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    Tokens u = Lex(NW_LEX_MEDIA, upper);
    ASSERT_EQ(u.size(), row.tokens.size()) << upper;
    for (size_t i = 0; i < u.size(); ++i) EXPECT_EQ(u[i].first, row.tokens[i].first) << upper;
    if (row.tokens.size() != 1 || row.tokens[0].first != row.id) ++shadowed;
  }
  // mpeg, 3gp, 3g2 (second rules), x-texinfo, vnd.wap.sic/slc/coc, 3gpp,
  // 3gpp2 and icon.
  EXPECT_EQ(shadowed, 10);
  EXPECT_EQ(std::size(kMediaRows), 154u);  // with the 2 class rules: 156
  // The class rules.
  EXPECT_EQ(Lex(NW_LEX_MEDIA, "plugin/abc"), (Tokens{{318, "plugin/abc"}}));
  EXPECT_EQ(Lex(NW_LEX_MEDIA, "foo/bar"), (Tokens{{319, "foo/bar"}}));
  // Edge cases: rule order decides.
  EXPECT_EQ(Lex(NW_LEX_MEDIA, "vnd.wap.wmlc"), (Tokens{{198, "vnd.wap.wmlc"}}));
  EXPECT_EQ(Lex(NW_LEX_MEDIA, "vnd.wap.wmlscript"), (Tokens{{294, "vnd.wap.wmls"}, {1, "cript"}}));
  EXPECT_EQ(Lex(NW_LEX_MEDIA, "application/x-foo"), (Tokens{{169, "application/"}, {1, "x-foo"}}));
}

// The head scan against the header list over whole heads: the same tokens
// once the blanks and carriage returns (which a header parser passes over)
// are left out of both, and the scan's own tokens (the list gives them
// without the name's trailing blanks) cut as the list cuts them. Each line
// stands in a head of its own between two others, and the heads of common
// servers stand whole; near misses (names that begin with a word of the
// list, values of another form, odd spacing, folding, bare LF, the last
// line) must come out as the list gives them too.
TEST_F(LexerTest, HeadScanGivesTheHeaderListsTokens) {
  const char* const lines[] = {
      // Names the scan knows, values of its forms.
      "Date: Sun, 06 Nov 1994 08:49:37 GMT", "date: Fri, 18 Dec 2026 10:00:00 gmt", "Date: Sun, 6 Nov 1994 08:49:37 GMT",
      "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT", "Expires: Thu, 01 Dec 1994 16:00:00 GMT",
      "Content-Length: 1000", "CONTENT-LENGTH: 0", "Connection: keep-alive", "Connection: close",
      "connection: Keep-Alive", "ETag: \"5f3e-3e8\"", "ETag: \"\"", "Transfer-Encoding: chunked",
      "Content-Type: application/octet-stream", "Content-Type: text/html; charset=utf-8",
      "Content-Type: text/plain; charset=ISO-8859-1", "Content-Type: image/svg+xml", "Content-Type: font/woff2",
      "Content-Type: multipart/x-mixed-replace; charset=windows-1252", "Content-Type: video/mp4",
      "Content-Type: audio/mpeg; charset=us-ascii", "Content-Type: text/css; charset=euc-kr",
      "Server: nginx/1.22.1", "Accept-Ranges: bytes", "Vary: Accept-Encoding", "Via: 1.1 proxy (x)",
      "Alt-Svc: h3=\":443\"; ma=86400", "X-Cache: HIT", "X-Powered-By: PHP/8.2", "X-Frame-Options: DENY",
      "X-Content-Type-Options: nosniff", "X-XSS-Protection: 1; mode=block", "Referrer-Policy: no-referrer",
      "Strict-Transport-Security: max-age=63072000; includeSubDomains", "Content-Security-Policy: default-src 'self'",
      "Access-Control-Allow-Origin: *", "server:", "Vary:", "Server:nginx",
      // Values of other forms.
      "Date: Sunday, 06-Nov-94 08:49:37 GMT", "Date: Sun Nov  6 08:49:37 1994", "Date: Sun, 06 Nov 1994 08:49:37 UTC",
      "Date: Xun, 06 Nov 1994 08:49:37 GMT", "Date: Sun, 06 Nov 1994 08:49:37 GMTX", "Date: Sun, 06 Nov 94 08:49:37 GMT",
      "Date: Sun, 006 Nov 1994 08:49:37 GMT", "Date:", "Date:  Sun, 06 Nov 1994 08:49:37 GMT", "Expires: 0",
      "Expires: -1", "Content-Length: 12x", "Content-Length: -1", "Content-Length:", "Content-Length:  7",
      "Content-Length : 7", "Content-Length:7", "Connection: close, TE", "Connection: keep-alive2",
      "Connection: closed", "Connection: Upgrade", "ETag: W/\"x\"", "ETag: \"a\"b\"", "ETag: \"a\rb\"", "ETag: \"x", "ETag: x",
      "Transfer-Encoding: gzip, chunked", "Transfer-Encoding: chunkedx", "Content-Type: binary/x",
      "Content-Type: text/html;charset=utf-8", "Content-Type: text/html; charset=binary",
      "Content-Type: text/html; charset=\"utf-8\"", "Content-Type: text/html; charset=utf-8; x=1",
      "Content-Type: text/html; Charset=UTF-8", "Content-Type: text/", "Content-Type: text", "Content-Type: /x",
      "Content-Type: text/x_y", "Content-Type: text/html ", "Content-Type: application/x-www-form-urlencoded",
      "Content-Type: message/http", "Content-Type: url/x", "Content-Type: text/html; charset=utf-8x",
      // Names that begin with a word or rule of the list, or near a known one.
      "Closed-By: x", "Secure-Thing: 1", "Public-Key-Pins: pin", "Keep-Alive: timeout=5, max=100",
      "Proxy-Connection: close", "Content-Lengths: 5", "Dates: Sun, 06 Nov 1994 08:49:37 GMT", "ETags: \"x\"",
      "Set-Cookie: a=b; Path=/; HttpOnly", "Cache-Control: max-age=0, no-cache", "Location: /a?b#c",
      "Http://x: y", "X-1: 2", "Servers: a", "Via : x", "Server : x", "Age: 5",
      // Bytes of other kinds.
      "Server: caf\xc3\xa9", "Server: a\tb", "Server: \"unclosed", "X-Empty: ", "", ":", " : x", "Server",
  };
  auto keep = [](const Tokens& all) {
    Tokens kept;
    for (const lexertest::Token& t : all)
      if (t.first != int(nwToken::Blank) && t.first != int(nwToken::CarriageReturn)) kept.push_back(t);
    return kept;
  };
  auto scan = [](const std::string& text, char tail = '\0') {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(tail);
    lexertest::Recorder r;
    EXPECT_TRUE(nw_LexResponseHead(buffer.data(), text.size(), &r));
    EXPECT_EQ(std::string(buffer.data(), text.size()), text) << "the text is put back";
    EXPECT_EQ(buffer.back(), tail);
    return r.tokens;
  };
  std::vector<std::string> heads;
  for (const char* line : lines) {
    heads.push_back(std::string("Server: a\r\n") + line + "\r\nX-After: b\r\n\r\n");
    heads.push_back(std::string(line) + "\r\n\r\n");
    heads.push_back(std::string(line) + "\r\n");  // the last line
    heads.push_back(std::string(line) + "\n" + line + "\r\n\r\n");  // a bare LF
    heads.push_back(std::string(line) + "\r\n folded\r\nVary: x\r\n\r\n");
  }
  heads.push_back(
      "Server: nginx/1.22.1\r\nDate: Fri, 18 Dec 2026 10:00:00 GMT\r\nContent-Type: application/octet-stream\r\n"
      "Content-Length: 1000\r\nLast-Modified: Fri, 18 Dec 2026 09:59:58 GMT\r\nConnection: keep-alive\r\n"
      "ETag: \"6763c3ce-3e8\"\r\nAccept-Ranges: bytes\r\n\r\n");
  heads.push_back(
      "Date: Fri, 18 Dec 2026 10:00:00 GMT\r\nServer: Apache\r\nLast-Modified: Thu, 17 Dec 2026 10:00:00 GMT\r\n"
      "ETag: \"2aa6-5e7\"\r\nAccept-Ranges: bytes\r\nContent-Length: 10918\r\nVary: Accept-Encoding\r\n"
      "Keep-Alive: timeout=5, max=100\r\nConnection: Keep-Alive\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n");
  heads.push_back("Transfer-Encoding: chunked\r\nSet-Cookie: id=1; Domain=x.y\r\nExpires: 0\r\nX-A: 1\r\n\tcont\r\n\r\n");
  heads.push_back("Server: a\r\n\r\nbody\r\n");
  heads.push_back("Server: a\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r");
  int scanned = 0;
  for (const std::string& head : heads) {
    const Tokens listed = Lex(NW_LEX_HEADER, head);
    const Tokens scanTokens = scan(head);
    EXPECT_EQ(keep(scanTokens), keep(listed)) << head;
    // Bytes after the given length are not read.
    EXPECT_EQ(keep(scan(head, 'Z')), keep(listed)) << head;
    if (scanTokens.size() < listed.size()) ++scanned;
  }
  // The common lines were read by the scan (fewer tokens than the list's).
  EXPECT_GE(scanned, 40);
  // A zero byte ends the text, as it ends the list's run.
  const std::string cut("Server: a\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\0Vary: x\r\n", 58);
  EXPECT_EQ(keep(scan(cut)), keep(Lex(NW_LEX_HEADER, cut)));
}

}  // namespace
