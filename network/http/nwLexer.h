// The network's table-driven lexer: five rule lists of lower-case patterns
// (header block, URL parts, HTTP dates, media types, "data:" URLs), each with
// a first-character index, a pattern matcher and the run that cuts a text
// into tokens for an owner. The tables are built once by nw_BuildLexerRules
// and shared by every run; everything here runs on the UI thread.
//
// Pattern syntax: literal characters match themselves; "[...]" is a class
// (a leading "^" negates it, "a-z" is a range) optionally followed by "*"
// (zero or more), "+" (one or more), "?" (zero or one) or "!" (when the
// character is in the class it is consumed and the rest must follow, else the
// match ends here). Matching is greedy without backtracking, over input folded
// A-Z to a-z with bytes from 0x80 counted as 127. The first rule of the list
// that matches wins.
//
// Every scan is bounded by the length the caller gives: the end of the text
// is a character outside every class, so no pattern reads past it.
#pragma once

#include <cstddef>
#include <cstdint>

// The rule lists.
enum : int {
  NW_LEX_HEADER = 0,    // header names, values, URLs, dates, separators
  NW_LEX_URL = 1,       // URL parts
  NW_LEX_DATE = 2,      // HTTP date words
  NW_LEX_MEDIA = 3,     // media types
  NW_LEX_DATA_URL = 4,  // parts of a "data:" URL
};
constexpr int NW_LEXER_LISTS = 5;
constexpr int NW_LEXER_INDEX_SIZE = 128;
// Ends a byte list of rule numbers in the first-character index.
constexpr uint8_t NW_LEXER_INDEX_END = 255;

// Token ids with a meaning for the run itself.
constexpr int16_t NW_TOKEN_TEXT = 1;          // text that no rule recognised
constexpr int16_t NW_TOKEN_HEADER_LINE = 6;   // extended over its whole (folded) line
constexpr int16_t NW_TOKEN_MEDIA_TYPE = 42;   // reported once per run

// One rule of a list. The list ends with an entry whose pattern is null.
struct nwLexerRule {
  const char* pattern;
  int16_t tokenId;
  // Characters before the first "[" minus one (the whole pattern's length
  // minus one without a class); 0 when the pattern begins with "[".
  int16_t prefixLength;
};

// Where a match stands in its pattern.
struct nwLexerMatchState {
  const char* pattern;
  int32_t position;  // index into the pattern
  uint8_t plusSeen;  // the "+" class under the position has matched once
};

// Receives the tokens of a run. The text is cut by a zero byte at the
// token's end for the time of the call; counter counts the calls of the run.
class nwTokenSink {
 public:
  virtual void OnToken(int16_t tokenId, char* text, uint32_t counter) = 0;

 protected:
  ~nwTokenSink() = default;
};

// The state of one run, kept by the run's owner.
struct nwLexerRun {
  char* position = nullptr;      // current position
  char* tokenStart = nullptr;    // start of the token being tried
  char* pendingStart = nullptr;  // start of the unrecognised run; null when none
  uint32_t counter = 0;          // tokens reported in this run
  bool mediaTypeSeen = false;    // a token 42 was reported in this run
};

class nwLexer {
 public:
  // The character as the patterns see it: A-Z folded, bytes from 0x80 as 127.
  static int Fold(unsigned char c) {
    if (c >= 0x80) return 127;
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    return c;
  }
  // Matches one input character (0 = the end of the text) at the state's
  // pattern position: 1 consumed and matching goes on, 2 the pattern is
  // complete before this character, -1 no match.
  static int MatchElement(int c, nwLexerMatchState* state);
  // Matches one rule at `start` (the text ends at `end`): the end of the
  // token, or null when the rule does not match or would take no character.
  static const char* MatchRule(const nwLexerRule& rule, const char* start, const char* end);
  // The literal prefix length of a pattern (see nwLexerRule).
  static int16_t PrefixLength(const char* pattern);
  // Computes every rule's prefix length and fills the 128 entries of the
  // index with byte lists (engine memory) of the rules that can begin with
  // each character code. False when an allocation failed (entries left null).
  static bool BuildIndex(nwLexerRule* list, uint8_t** index);
  // Runs the list over text[0 .. length) (stopping early at a zero byte) and
  // reports each token to the sink. text[length] must be writable: a token
  // that ends there is cut by a zero byte too, and the byte is put back. False
  // when the tables cannot be built.
  static bool Run(nwLexerRun* run, int list, char* text, size_t length, nwTokenSink* sink);
  // The same over a zero-ended text.
  static bool Run(nwLexerRun* run, int list, char* text, nwTokenSink* sink);
};

// Allocates (once) and fills the rule block with the five lists and builds
// their indexes. Calling it again refills and keeps the allocations. False
// when memory ran out.
bool nw_BuildLexerRules();
// Frees the 5 x 128 index byte lists.
void nw_FreeLexerIndexes();
// Frees the indexes and the rule block (the network's shutdown).
void nw_FreeLexerRules();
// A list's rules (ending with the null entry) and its index; null before the
// tables are built or for a list number outside 0-4.
const nwLexerRule* nw_GetLexerRules(int list);
uint8_t* const* nw_GetLexerIndex(int list);
// The number of rules of a list (without the end entry).
int nw_GetLexerRuleCount(int list);
