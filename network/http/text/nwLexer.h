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

// The token ids of the header list (the grammar of response headers reads
// them as its token bytes). The other lists use ids from 120 on.
enum class nwToken : uint8_t {
  // Header names (the value after the name follows).
  SetCookie = 2,
  ContentLength = 3,
  Connection = 4,
  Location = 5,
  Refresh = 7,
  ContentType = 8,
  ContentDisposition = 9,  // also the rest of a line no other rule takes
  TransferEncoding = 10,
  LastModified = 11,
  ContentLocation = 12,
  Date = 13,
  Authenticate = 14,
  CacheControl = 15,
  Expires = 16,
  Pragma = 52,
  ContentEncoding = 61,
  ContentRange = 65,
  Age = 67,
  ETag = 77,
  KeepAlive = 79,
  ContentId = 86,
  ContentTransferEncoding = 87,
  ContentDescription = 88,
  ContentEternity = 93,
  ContentBase = 97,
  CSeq = 104,
  Transport = 105,
  Session = 106,
  RtpInfo = 107,
  Range = 108,
  Public = 113,
  Authorization = 114,
  WapAuthenticate = 115,
  WapPushOta = 116,
  WapApplicationId = 117,
  CallbackNumber = 118,
  ReportSpam = 119,
  // Parameter names with their "=".
  PathParam = 18,
  ExpiresParam = 20,
  VersionParam = 21,
  CommentParam = 22,
  MaxAge = 59,
  DomainParam = 68,
  NonceParam = 69,
  OpaqueParam = 70,
  StaleParam = 71,
  AlgorithmParam = 72,
  QopParam = 73,
  QopOptionsParam = 74,  // no rule of the header list yields it
  RealmParam = 75,
  AuthStatusParam = 76,
  CharsetParam = 78,
  TimeoutParam = 80,
  MaxParam = 81,
  BoundaryParam = 82,
  StartParam = 83,
  TypeParam = 84,
  StartInfoParam = 85,
  GroupParam = 94,
  EGroupParam = 95,
  UsernameParam = 98,
  NcParam = 99,
  CnonceParam = 100,
  ResponseParam = 101,
  UriParam = 102,
  // Words of header values.
  Secure = 23,
  HttpOnly = 24,
  Chunked = 25,
  Private = 26,
  NoCache = 27,
  NoTransform = 32,
  Close = 43,
  KeepAliveWord = 44,
  NoStore = 50,
  MustRevalidate = 51,
  PublicWord = 58,
  Gzip = 62,
  Compress = 63,
  Deflate = 64,
  Base64 = 89,
  QuotedPrintable = 90,
  EightBit = 91,
  SevenBit = 92,
  Binary = 96,
  WeakPrefix = 103,
  ClientPort = 109,
  ServerPort = 110,
  Source = 111,
  RtpProfile = 112,
  // Values, separators and the rest.
  Text = 1,  // text that no rule recognised
  HeaderName = 6,  // any other header name; the run extends it over its line
  AbsoluteUrl = 30,
  LooseWord = 31,  // a word that may hold "=" or a quote
  HttpDate = 33,
  Blank = 34,
  Equals = 35,
  Semicolon = 36,
  Comma = 37,
  CarriageReturn = 38,
  LineFeed = 39,
  Slash = 40,
  UrlWord = 41,
  MediaType = 42,  // "type/subtype" of a "data:" URL, reported once per run
  Word = 45,  // a word, a path or a relative URL
  Value = 46,  // "=" and the value after it
  EmptyValue = 47,  // "=" with nothing before the ";"
  FoldedLine = 53,
  QuotedString = 54,
  Bracketed = 55,
  Colon = 56,
  Question = 57,
  Dash = 66,
  // Not a token the lexer yields: in a grammar row, any token that the
  // state takes no other way (NW_GRAMMAR_ANY_TOKEN).
  AnyOther = 255,
};

// Token ids with a meaning for the run itself.
constexpr int16_t NW_TOKEN_TEXT = int16_t(nwToken::Text);
constexpr int16_t NW_TOKEN_HEADER_LINE = int16_t(nwToken::HeaderName);  // extended over its whole (folded) line
constexpr int16_t NW_TOKEN_MEDIA_TYPE = int16_t(nwToken::MediaType);    // reported once per run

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
