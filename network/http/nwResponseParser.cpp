// The response header parser and its grammar tables (see nwResponseParser.h).
#include "network/http/nwResponseParser.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwCookieStore.h"
#include "network/cache/nwCacheIndex.h"
#include "network/http/nwDateParser.h"
#include "network/http/nwHostRuleList.h"
#include "network/http/nwMediaTypeClassifier.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwRequestInfoHolder.h"
#include "network/http/nwTextUtil.h"
#include "network/http/nwUnitPlugs.h"
#include "network/http/nwUrlText.h"

namespace {

// ------------------------------------------------------------------ grammar
// Each production as text: states "n:" separated by "|", each a list of
// "token>next/action" triples separated by ","; "/action" may be left out
// (no action) and next 255 ends the production. Every state after the entry
// state that has no LF (39) triple gets "39>255/109" (LF ends the header).
const char* const kResponseProductions[NW_RESPONSE_PRODUCTIONS] = {
    // 0 Set-Cookie, Set-Cookie2
    // An attribute that cannot be read (no value where one belongs, a flag
    // it does not know) is passed over at its ";" and the next one read.
    "0:2>1/2|1:45>2/3,98>13/3,23>2/3|2:46>3/4,47>4,35>3|3:36>4,39>255/109|"
    "4:45>14,24>3/12,68>5,18>6,59>7,21>8,22>9,20>10,23>12/11,36>4,39>255/109|"
    "5:45>3/5,36>4|6:45>3/6,36>4|7:45>3/7,36>4|8:45>3/8,36>4|9:45>3/9,36>4|10:33>3/10,36>4|"
    "11:45>3/12,36>4|12:45>3/11,36>4|"
    "13:45>3/4,36>4,39>255/109|14:46>3,47>4,36>4,35>3",
    // 1 Content-Length
    "0:3>1/2|1:45>2/13",
    // 2 Connection, Proxy-Connection
    "0:4>1/2|1:43>2/14,44>2/15",
    // 3 Location
    "0:5>1/2|1:30>2/16,45>2/17,31>2/17,6>2/18",
    // 4 Content-Type
    "0:8>1/2|1:45>2/20|2:39>255/109,36>3|3:78>4,82>5,83>6,84>7,85>8|4:45>2/22|5:45>2/41|"
    "6:45>2/42|7:45>2/43|8:45>2/44",
    // 5 Content-Disposition (state 5, where a parameter's value leads, goes on
    // at ";" like state 4)
    "0:9>1/2|1:45>2/3|2:35>3,46>5/4,36>1|3:45>5/4|4:36>1|5:36>1",
    // 6 Transfer-Encoding
    "0:10>1/2|1:25>2/24,45>2/23",
    // 7 Last-Modified
    "0:11>1/2|1:33>2/21",
    // 8 Content-Location
    "0:12>1/2|1:30>2/25,45>2/26",
    // 9 Date
    "0:13>1/2|1:33>2/21",
    // 10 WWW-Authenticate, Proxy-Authenticate
    "0:14>1/2|1:45>2/33|"
    "2:68>3,69>4,70>5,71>6,72>7,73>8,74>9,75>10,76>11,78>12,45>13/86,39>255/109|"
    "3:45>13/85|4:45>13/86|5:45>13/87|6:45>13/88|7:45>13/89|8:45>13/90|9:45>13/90|"
    "10:45>13/92|11:45>13/93|12:45>13/22|13:37>2",
    // 11 Cache-Control
    "0:15>1/2|1:58>7/37,27>2,26>5,59>4,51>7/29,50>7/19,45>8/31,32>7/30|"
    "2:35>3,46>7/28,39>255/39,37>1/39|3:45>7/28|4:45>7/38|5:35>6,46>7/27,39>255/40,37>1/40|"
    "6:45>8/27|7:37>1,39>255/109",
    // 12 Expires
    "0:16>1/2|1:33>2/21,45>2/7",
    // 13 Pragma
    "0:52>1/2|1:27>2/34,45>2/35",
    // 14 Content-Encoding, Content-Coding
    "0:61>1/2|1:62>2/70,63>2/71,64>2/72",
    // 15 Content-Range
    "0:65>1/2|1:45>2/67|2:45>3/69",
    // 16 Age
    "0:67>1/2|1:45>2/73",
    // 17 ETag
    "0:77>1/2|1:103>2/101,45>3/100|2:45>2/100",
    // 18 Keep-Alive
    "0:79>1/2|1:80>2,81>3|2:45>4/102|3:45>4/103|4:37>1",
    // 19 Content-ID
    "0:86>1/2|1:45>2/45",
    // 20 Content-Transfer-Encoding
    "0:87>1/2|1:89>2/61,90>2/62,91>2/63,92>2/64,96>2/65,45>2/66",
    // 21 Content-Description
    "0:88>1/2|1:88>1/2",
    // 22 Content-Eternity, S-Cache
    "0:93>1/2|1:45>2/47|2:36>3|3:94>4|4:45>5/48|5:36>6|6:95>7|7:45>8/49",
    // 23 X-WAP-Authenticate
    "0:115>1/2|1:45>2/33|"
    "2:68>3,69>4,70>5,71>6,72>7,73>8,74>9,75>10,76>11,78>12,45>13/86,39>255/109|"
    "3:45>13/85|4:45>13/86|5:45>13/87|6:45>13/88|7:45>13/89|8:45>13/90|9:45>12/91|"
    "10:45>13/92|11:45>13/93|12:37>2|13:37>2",
    // 24 X-WAP-Push-OTA
    "0:116>1/2|1:45>2/105",
    // 25 Authorization
    "0:114>1/2|1:45>2/33|"
    "2:68>3,69>4,70>5,71>6,72>7,73>8,74>9,75>10,76>11,78>12,98>14,99>15,100>16,101>17,"
    "102>18,45>13/104,39>255/109|"
    "3:45>13/85|4:45>13/86|5:45>13/87|6:45>13/88|7:45>13/89|8:45>13/90|9:45>13/90|"
    "10:45>13/92|11:45>13/93|12:45>13/22|13:37>2|14:45>13/94|15:45>13/95|16:45>13/96|"
    "17:45>13/97|18:45>13/98",
    // 26 X-WAP-Application-Id
    "0:117>1/2|1:6>2/106",
    // 27 Content-Base
    "0:97>1/2|1:30>2/99",
    // 28 Callback-Number
    "0:118>1/2|1:45>2/107",
    // 29 Report-Spam
    "0:119>1/2|1:45>2/108",
    // 30 Refresh
    "0:7>1/2|1:45>2/74|2:36>3|3:30>5/16,45>3/17,41>4|4:46>5/17",
    // 31 CSeq
    "0:104>1/2|1:45>2/50",
    // 32 Transport
    "0:105>1/2|1:112>2/60,109>3,110>4,111>5,45>2|2:36>1|3:46>2/57|4:46>2/58|5:46>2/59",
    // 33 Session
    "0:106>1/2|1:45>2/52",
    // 34 RTP-Info
    "0:107>1/2|1:45>2/53,41>2/53,30>2/53|2:36>1,37>1,46>2/54",
    // 35 Range
    "0:108>1/2|1:45>2/55|2:46>2/56,36>1",
    // 36 Public
    "0:113>1/2|1:34>1,56>2,37>2,45>1/37|2:45>1/37",
    // 37 any other header line
    "0:6>1/2",
};

// ParseProduction refuses a production that names a state at or above this limit. The limit is
// also the stride of nw_BuildGrammar's scratch array, where production i begins at i * kMaxStates.
constexpr int kMaxStates = 24;
// One slot is held back: the parser accepts at most 23 written triples for a state, so the LF
// triple added afterwards still fits.
constexpr int kMaxTriples = 24;

// One state while it is being parsed: token, next state and action in that order. All three end up
// as single bytes, and a token of 0 cannot be used because a 0 byte ends the state's list in the
// packed table.
struct ParsedState {
  uint8_t triples[kMaxTriples][3];
  int count = 0;
};

// Moves p past the digits it reads and leaves it on the first other character. Without a digit it
// returns 0 and does not move, so the callers check the separator that must follow.
int ReadNumber(const char*& p) {
  int v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  return v;
}

// Parses one production's text; the number of states (0 on a fault).
int ParseProduction(const char* text, ParsedState* states) {
  // Worked example: "0:3>1/2|1:45>2/13" gives state 0 the triple (3,1,2) and state 1 the triple
  // (45,2,13). State 2 is only named as a target but counts too, so the result is 3 states. States
  // 1 and 2 then get the LF triple.
  int count = 0;
  const char* p = text;
  while (*p) {
    int s = ReadNumber(p);
    if (*p++ != ':' || s >= kMaxStates) return 0;
    if (s + 1 > count) count = s + 1;
    while (*p && *p != '|') {
      int token = ReadNumber(p);
      if (*p++ != '>') return 0;
      int next = ReadNumber(p);
      int action = 0;
      if (*p == '/') {
        ++p;
        action = ReadNumber(p);
      }
      if (*p == ',') ++p;
      // Checked before the slot is taken, so that the LF triple below has room even in the fullest
      // state.
      if (states[s].count >= kMaxTriples - 1) return 0;
      uint8_t* t = states[s].triples[states[s].count++];
      t[0] = uint8_t(token);
      t[1] = uint8_t(next);
      t[2] = uint8_t(action);
      // A state that is only jumped to needs no text of its own. Counting it here gives it a list,
      // which will hold just the LF triple.
      if (next != NW_GRAMMAR_END && next + 1 > count) count = next + 1;
    }
    if (*p == '|') ++p;
  }
  // The check above covers only states that have text. A jump target can be larger, and this must
  // be caught before the loop below indexes states up to count.
  if (count > kMaxStates) return 0;
  // LF ends the header in every state after the entry that does not say
  // otherwise.
  for (int s = 1; s < count; ++s) {
    bool hasLf = false;
    for (int i = 0; i < states[s].count; ++i) hasLf |= states[s].triples[i][0] == 39;
    if (!hasLf) {
      uint8_t* t = states[s].triples[states[s].count++];
      t[0] = 39;
      t[1] = NW_GRAMMAR_END;
      t[2] = NW_ACTION_END;
    }
  }
  return count;
}

// The tables: one block of state bytes, one array of state pointers, one
// record of production lists (response 38 + end, Set-Cookie 1 + end, date
// 1 + end).
constexpr int kListWords = NW_RESPONSE_PRODUCTIONS + 1 + 2 + 2;
// Three blocks that belong together: g_lists points into g_statePointers, which points into
// g_stateBytes. They are built and freed as one, and a non-null g_lists is the sign that the
// tables are ready.
uint8_t* g_stateBytes = nullptr;
// Tokens that begin a production of the response list: any other token met
// while no production is active is passed over without a grammar step.
bool g_startsProduction[256] = {};
nwGrammarState* g_statePointers = nullptr;
nwGrammarProduction* g_lists = nullptr;

// ------------------------------------------------------------ small helpers
int32_t Decimal(const char* text) {
  // Reads an optional sign and then digits, and stops at the first other character, so "499/1234"
  // gives 499. Null, empty or non-numeric text gives 0, which callers cannot tell from a written
  // 0.
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint32_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + uint32_t(*text - '0');
  return negative ? -int32_t(v) : int32_t(v);
}

// A Keep-Alive timeout in seconds as milliseconds, computed wide and
// clamped to what the field holds (negative values count as 0).
int32_t TimeoutMs(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '-') return 0;
  if (*text == '+') ++text;
  int64_t seconds = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    seconds = seconds * 10 + (*text - '0');
    // Tested after each digit, so a long run of digits cannot overflow the wide value either. The
    // limit is 2147483 seconds: that still gives 2147483000 ms, while 2147484 returns INT32_MAX.
    if (seconds > INT32_MAX / 1000) return INT32_MAX;
  }
  return int32_t(seconds * 1000);
}

uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

// Changes the caller's buffer and touches only the letters A to Z. Null and empty text are left
// alone, which matters because OnAction may hand its handlers a string literal in place of missing
// text.
void LowerInPlace(char* text) {
  for (; text && *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = char(*text + ('a' - 'A'));
}

// "HTTP_SETTING" values; `fallback` when the store or the key cannot be read.
template <typename T>
T ReadHttpSetting(const char* key, uint32_t type, T fallback) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return fallback;
  ISettingsStore* store = holder.As<ISettingsStore>();
  if (!store) return fallback;
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find("HTTP_SETTING", key, &entry)) || !entry) return fallback;
  T value = fallback;
  // The store is told the size of T, so the type argument has to fit it: the calls here pair
  // CFG_TYPE_BOOL with uint8_t and CFG_TYPE_INT with int32_t.
  uint32_t size = sizeof(T);
  if (!fw_Succeeded(store->Read(entry, type, &value, &size))) return fallback;
  return value;
}

// The cookie list holds the records as plain words and cannot delete them, so whoever takes a
// record out of it has to call this.
void DestroyCookie(nwCookieFields* record) { delete record; }

}  // namespace

// ---------------------------------------------------------------- the tables

bool nw_BuildGrammar() {
  // A second call does nothing. The build has two passes: the first parses every production and
  // adds up the sizes, the second packs the result into blocks of exactly that size.
  if (g_lists) return true;
  ParsedState* parsed = new (std::nothrow) ParsedState[NW_RESPONSE_PRODUCTIONS * kMaxStates];
  if (!parsed) return false;
  int counts[NW_RESPONSE_PRODUCTIONS];
  size_t bytes = 0;
  int states = 0;
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) {
    counts[i] = ParseProduction(kResponseProductions[i], parsed + i * kMaxStates);
    if (counts[i] == 0) {
      delete[] parsed;
      return false;
    }
    states += counts[i];
    // Three bytes for each triple and one for the closing 0. The example "0:3>1/2|1:45>2/13" has
    // 1, 2 and 1 triples after the LF triples are added, so it takes 4 + 7 + 4 = 15 bytes.
    for (int s = 0; s < counts[i]; ++s) bytes += size_t(parsed[i * kMaxStates + s].count) * 3 + 1;
  }
  g_stateBytes = static_cast<uint8_t*>(fw_AllocZero(bytes));
  g_statePointers = static_cast<nwGrammarState*>(fw_AllocZero(sizeof(nwGrammarState) * size_t(states)));
  g_lists = static_cast<nwGrammarProduction*>(fw_AllocZero(sizeof(nwGrammarProduction) * kListWords));
  // Any of the three may have failed. nw_FreeGrammar also nulls the pointers, so a later call
  // begins anew instead of taking a half-built table for a finished one.
  if (!g_stateBytes || !g_statePointers || !g_lists) {
    delete[] parsed;
    nw_FreeGrammar();
    return false;
  }
  uint8_t* out = g_stateBytes;
  nwGrammarState* pointer = g_statePointers;
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) {
    // A production is known by the address of its first state pointer; its states follow in order,
    // so next-state numbers work as indexes from here.
    g_lists[i] = pointer;
    for (int s = 0; s < counts[i]; ++s) {
      const ParsedState& st = parsed[i * kMaxStates + s];
      *pointer++ = out;
      for (int t = 0; t < st.count; ++t) {
        *out++ = st.triples[t][0];
        *out++ = st.triples[t][1];
        *out++ = st.triples[t][2];
      }
      *out++ = 0;
    }
  }
  delete[] parsed;
  std::memset(g_startsProduction, 0, sizeof g_startsProduction);
  // Reads the token of the entry state's first triple. That is enough as long as each entry state
  // has a single triple, as in the table above; a second entry token would not be marked and
  // OnToken would drop it.
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) g_startsProduction[g_lists[i][0][0]] = true;
  // Each list ends with a null. With 38 productions the slots are 0-37 for the responses, 38 null,
  // 39 Set-Cookie, 40 null, 41 date and 42 null, which is where the offsets +1 and +3 in the
  // getters come from.
  g_lists[NW_RESPONSE_PRODUCTIONS] = nullptr;
  g_lists[NW_RESPONSE_PRODUCTIONS + 1] = g_lists[NW_PROD_SET_COOKIE];
  g_lists[NW_RESPONSE_PRODUCTIONS + 2] = nullptr;
  // This production is borrowed from the date parser's grammar; its states lie outside the blocks
  // freed by nw_FreeGrammar.
  g_lists[NW_RESPONSE_PRODUCTIONS + 3] = nw_GetDateGrammar()[0];
  g_lists[NW_RESPONSE_PRODUCTIONS + 4] = nullptr;
  return true;
}

void nw_FreeGrammar() {
  fw_Free(g_lists);
  fw_Free(g_statePointers);
  fw_Free(g_stateBytes);
  g_lists = nullptr;
  g_statePointers = nullptr;
  g_stateBytes = nullptr;
}

const nwGrammarProduction* nw_GetResponseGrammar() { return g_lists; }
const nwGrammarProduction* nw_GetSetCookieGrammar() {
  // Null until nw_BuildGrammar has succeeded, and again after nw_FreeGrammar.
  return g_lists ? g_lists + NW_RESPONSE_PRODUCTIONS + 1 : nullptr;
}
const nwGrammarProduction* nw_GetHttpDateGrammar() {
  return g_lists ? g_lists + NW_RESPONSE_PRODUCTIONS + 3 : nullptr;
}


// --------------------------------------------------------------- status line

int32_t nw_ParseStatusCode(char* line, uint8_t* version) {
  if (!line) return 0;
  // For "HTTP/1.1 404 Not Found" the number starts after the first blank and the result is 404. A
  // line without a blank returns 0 and leaves *version unwritten.
  char* blank = std::strchr(line, ' ');
  if (!blank) return 0;
  // The version is kept as ten times its number. Whatever does not begin with "HTTP/1.0" counts as
  // 11.
  if (version) *version = std::strncmp(line, "HTTP/1.0", 8) == 0 ? 10 : 11;
  char* number = blank + 1;
  // Cuts the caller's line after the number, so the reason phrase is no longer part of that string
  // afterwards.
  if (char* end = std::strchr(number, ' ')) *end = 0;
  return Decimal(number);
}

// ---------------------------------------------------------------- the parser

nwResponseParser::nwResponseParser() : m_parser(this, nw_GetResponseGrammar()) {}

// Records are still queued here when ProcessCookies stopped early. m_cookie only points at a
// queued record, so it is cleared and not deleted.
nwResponseParser::~nwResponseParser() {
  while (!m_cookies.IsEmpty()) DestroyCookie(reinterpret_cast<nwCookieFields*>(m_cookies.RemoveAt(0)));
  m_cookie = nullptr;
}

void nwResponseParser::ProcessHeaders(nwUrl* requestUrl, char* text, nwRequestInfo* info) {
  if (!info) return;
  // The request URL is taken over only when it has a record and that record is not the one already
  // held. Without one, the URL of the previous call stays the base for relative addresses.
  if (requestUrl && requestUrl->Record() && requestUrl->Record() != m_url.Record()) m_url.Assign(requestUrl);
  m_info = info;
  // Each head starts clean: nothing of an earlier head (whose request
  // information may be gone) carries over.
  std::memset(m_seen, 0, sizeof m_seen);
  m_challenge = nullptr;
  m_cookie = nullptr;
  m_age = 0;
  if (text && *text) {
    // Status and version are not read from the header text here; the caller has set them before,
    // so they have to be carried over the Reset.
    const uint16_t status = info->statusCode;
    const uint8_t version = info->httpVersion;
    info->Reset();
    info->statusCode = status;
    info->httpVersion = version;
    // For HTTP/1.0 or an unknown version the persistence flags are cleared, and OnAction ignores
    // the Connection header for the same versions, so that header cannot set them again.
    if (version == 0 || version == 10) info->flags &= ~NW_INFO_PERSIST_MASK;

    // The Content-Type value as received.
    const char* at = nullptr;
    for (const char* name : {"Content-Type", "Content-type", "content-type"}) {
      // The first line has no newline before it, so it is tested apart from the search below. The
      // 12 is the length of the header name.
      if (std::strncmp(text, name, 12) == 0) at = text;
    }
    if (!at) {
      // The leading newline limits a match to the start of a line, so the name inside another
      // header's value is not taken. Of the spellings found, the earliest in the text wins.
      for (const char* name : {"\nContent-Type", "\nContent-type", "\ncontent-type"}) {
        const char* found = std::strstr(text, name);
        if (found && (!at || found < at)) at = found;
      }
      if (at) ++at;
    }
    if (at) {
      // Steps over the name and an optional blank on either side of the colon. "Content-Type:
      // text/html; charset=utf-8" thus keeps its parameters in contentType, while the grammar
      // takes the same line apart on its own.
      at += 12;
      if (*at == ' ') ++at;
      if (*at == ':') ++at;
      if (*at == ' ') ++at;
      const char* end = at;
      while (*end && *end != '\n') ++end;
      if (end > at && end[-1] == '\r') --end;
      nwRequestInfo::SetText(&info->contentType, at, int(end - at));
    }
    nwRequestInfo::SetText(&info->rawHeaders, text);

    if (!nw_GetResponseGrammar()) nw_BuildGrammar();
    // Set on each call because the parser object may have been constructed before the tables
    // existed, with a null grammar.
    m_parser.SetProductions(nw_GetResponseGrammar());
    m_run = nwLexerRun{};
    // All header work happens inside this call: the lexer hands each token to OnToken, which steps
    // m_parser, which calls OnAction with the production and action numbers. Cookies are only
    // queued on the way.
    nwLexer::Run(&m_run, NW_LEX_HEADER, text, this);
    m_parser.Reset();
  }

  // Locations.
  auto resolve = [this](nwUrl& target) {
    if (target.Record() && target.Record()->relative && m_url.Record()) m_url.Resolve(&target);
  };
  resolve(info->location);
  // Noted before the assignments below. In a 3xx answer Content-Location merely fills in for a
  // missing Location; with any other status it replaces Location. A 201 with Location "/a" and
  // Content-Location "/b" ends up with "/b".
  const bool contentLocationGiven = info->contentLocation.Record() != nullptr;
  if (info->statusCode >= 300 && info->statusCode < 400) {
    if (!info->location.Record() && contentLocationGiven) info->location.Assign(&info->contentLocation);
  } else if (contentLocationGiven) {
    info->location.Assign(&info->contentLocation);
  }
  // Needed a second time because the address just taken from Content-Location may itself be
  // relative.
  resolve(info->location);

  ProcessCookies();
}

void nwResponseParser::ProcessCookies() {
  nwCookieStore* store = nw_Context().CookieStore();
  while (!m_cookies.IsEmpty()) {
    // Only looked at, not yet removed: the return below must leave the record in the list, where
    // the next head's call or the destructor finds it.
    auto* record = reinterpret_cast<nwCookieFields*>(m_cookies.PeekFirst());
    nwUrlData* data = m_url.Record();
    if (record->flags & NW_COOKIE_DOMAIN) {
      // A cookie with a Domain needs the settings store for the comparison below. ReadHttpSetting
      // would answer its fallback 0 without a store and the comparison would be skipped, so
      // processing stops here and keeps this cookie and those after it.
      fwRef holder;
      if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder || !holder.As<ISettingsStore>()) return;
    }
    m_cookies.RemoveAt(0);
    // The record is deleted at the end of the pass, so the parser must not keep pointing at it.
    if (m_cookie == record) m_cookie = nullptr;
    // Paired with CountDownUse at the end of the pass; the code between them must not leave the
    // loop early.
    if (data) nwUrlData::Compose(data);
    if ((record->flags & NW_COOKIE_MAX_AGE) && record->maxAge != 0) {
      if (record->flags & NW_COOKIE_EXPIRES) {
        record->expires += uint32_t(record->maxAge);
      } else {
        // Turns the relative Max-Age into a point in time: at time 1000 a Max-Age of 3600 gives
        // 4600. The flag is set as well, so that the store sees an ordinary expiry.
        record->expires = Now() + uint32_t(record->maxAge);
        record->flags |= NW_COOKIE_EXPIRES;
      }
    }
    bool refused = false;
    if (record->flags & NW_COOKIE_DOMAIN) {
      if (ReadHttpSetting<uint8_t>("COOKIE_DOMAIN_COMPARE", CFG_TYPE_BOOL, 0)) {
        const char* domain = record->domain.GetString();
        // Without the leading dot, ".example.com" is also found in the host "example.com" itself.
        if (*domain == '.') ++domain;
        const char* host = data ? nwUrlData::GetComponent(data, NW_URL_HOST) : nullptr;
        if (!host || !std::strstr(host, domain)) refused = true;
      }
    }
    if (refused) {
      // The store is only told about the refusal; the record is still deleted below like the
      // others.
      if (store)
        store->CookieRefused(record->domain.GetString(), record->name.GetString(), record->value.GetString(),
                             record->expires);
    } else if (store && store->AcceptsCookies() && data && data->path && *data->path) {
      // A Path that is no absolute path is as good as none: the cookie takes
      // the default path.
      if ((record->flags & NW_COOKIE_PATH) && record->path.GetString()[0] != '/') record->flags &= ~NW_COOKIE_PATH;
      if (!(record->flags & NW_COOKIE_PATH)) {
        // The cookie's path is the request path lower-cased, up to its last
        // "/". A copy is lowered: the request URL's record is shared with the
        // request and keeps its case.
        record->flags |= NW_COOKIE_PATH_FROM_URL;
        const char* path = data->path;
        // For the path "/Shop/Cart/view.html" the cookie gets "/shop/cart", for "/index.html" it
        // gets "/", and a path without any "/" is taken whole.
        const char* last = std::strrchr(path, '/');
        if (!last)
          record->path.Assign(path);
        else if (last == path)
          record->path.Assign("/");
        else
          record->path.Assign(path, int(last - path));
        LowerInPlace(record->path.GetBuffer());
      }
      // The record is deleted right after this call, so the store must not hold on to the pointer.
      store->TakeCookie(&m_url, record, (m_info->flags & NW_INFO_READ_ONLY) != 0);
    }
    DestroyCookie(record);
    if (data && !data->invalid) data->CountDownUse();
  }
}

void nwResponseParser::OfferToHostRules(const char* line) {
  nwHostRuleList* rules = nw_Context().hostRuleList;
  // Leaves before the URL text is composed, since this runs for each header line token and there
  // is often nothing to offer it to.
  if (!rules || rules->GetCount() == 0) return;
  nwUrlData* data = m_url.Record();
  // Stays null when there is no URL or it is marked invalid; the rules then get the line without a
  // URL.
  const char* url = nullptr;
  if (data) {
    nwUrlData::Compose(data);
    if (!data->invalid) url = data->composed;
  }
  rules->Offer(url, line);
  if (data && !data->invalid) data->CountDownUse();
}

void nwResponseParser::OnToken(int16_t tokenId, char* text, uint32_t) {
  switch (tokenId) {
    // These tokens never reach the grammar, so no production has to allow for them, and a value
    // may run on over a folded line.
    case 34:  // blank, TAB
    case 38:  // CR
    case 53:  // folded line start
    case 55:  // comment
      return;
    case NW_TOKEN_HEADER_LINE:
      OfferToHostRules(text);
      m_parser.Step(uint8_t(tokenId), text);
      return;
    case 46: {  // "=value"
      // The token includes its "=", so "= abc" reaches the grammar as "abc".
      char* value = text + 1;
      while (*value == ' ' || *value == '\t') ++value;
      m_parser.Step(46, value);
      return;
    }
    case 54: {  // a quoted string: its inside as a word
      size_t length = std::strlen(text);
      // Too short to hold two quotes: the pointer to the closing 0 is passed on as an empty word.
      if (length < 2) {
        m_parser.Step(45, text + length);
        return;
      }
      // The closing quote is overwritten only for the length of the step and then put back,
      // because the buffer belongs to the lexer. An action that wants to keep the text has to copy
      // it before it returns.
      char saved = text[length - 1];
      text[length - 1] = 0;
      m_parser.Step(45, text + 1);
      text[length - 1] = saved;
      return;
    }
    default:
      // Outside a header only a header name can start one.
      if (!m_parser.IsActive() && !g_startsProduction[uint8_t(tokenId)]) return;
      m_parser.Step(uint8_t(tokenId), text);
  }
}

void nwResponseParser::ApplyAge(uint32_t* expiry) {
  // Age may come before or after the header that sets the expiry. Whichever is second calls this,
  // so the age is taken off once: Age 100 with max-age 600 leaves 500 seconds. An age of 0 changes
  // nothing, a negative one expires the answer now.
  if (m_age < 0)
    *expiry = Now();
  else if (m_age > 0)
    *expiry -= uint32_t(m_age);
}

void nwResponseParser::OnAction(nwLexerParser*, int32_t production, char* text, uint8_t action) {
  nwRequestInfo* info = m_info;
  if (!info || action == NW_ACTION_REPEAT) return;
  // Action 2 marks a header's name and runs its set-up once per head. A repeated header skips only
  // the set-up and its values still arrive, so a second WWW-Authenticate adds to the challenges
  // instead of clearing them. Set-Cookie is exempt because each line needs its own record.
  if (action == 2 && production != NW_PROD_SET_COOKIE && production < int32_t(sizeof m_seen)) {
    if (m_seen[production]) return;
    m_seen[production] = 1;
  }
  // Handlers can rely on a string, but it may be this literal: they may overwrite existing
  // characters and never the closing 0.
  if (!text) text = const_cast<char*>("");
  // The case numbers are positions in kResponseProductions, and the action numbers are those
  // written in its texts. Moving a production means changing both places.
  switch (production) {
    case 0:
      OnCookie(text, action);
      break;
    case 1:
      if (action == 13) info->contentLength = Decimal(text);
      break;
    case 2:
      if (info->httpVersion == 0 || info->httpVersion == 10) break;
      if (action == 14 || action == 15) {
        info->flags = (info->flags & ~NW_INFO_PERSIST_MASK) |
                      (action == 15 ? NW_INFO_PERSIST_KEEP_ALIVE : NW_INFO_PERSIST_CLOSE);
      }
      break;
    case 3:
      if (action == 16) {
        info->location.Parse(text);
      } else if (action == 17) {
        info->location.Parse(text);
        if (info->location.Record() && info->location.Record()->relative && m_url.Record())
          m_url.Resolve(&info->location);
      } else if (action == 18) {
        if (ReadHttpSetting<uint8_t>("LOCATION_PARSING_FORCE", CFG_TYPE_BOOL, 0)) info->location.Parse(text);
      }
      break;
    case 4:
      OnContentType(text, action);
      break;
    case 5:
      if (action == 3) {
        LowerInPlace(text);
        // Other words leave the type unset. The word is lowered first, so "Attachment" is accepted
        // too.
        if (std::strcmp(text, "attachment") == 0 || std::strcmp(text, "inline") == 0)
          nwRequestInfo::SetText(&info->dispositionType, text);
      } else if (action == 4) {
        nwRequestInfo::SetText(&info->dispositionParam, text);
      }
      break;
    case 6:
      if (action == 24) info->flags |= NW_INFO_CHUNKED;
      break;
    case 7:
      if (action == 21) info->lastModified = nwDateParser().Parse(text);
      break;
    case 8:
      if (action == 25 || action == 26) info->contentLocation.Parse(text);
      break;
    case 9:
      if (action == 21) info->date = nwDateParser().Parse(text);
      break;
    case 10:
      OnChallenge(text, action);
      break;
    case 11:
      OnCacheControl(action, text);
      break;
    case 12:
      if (action == 21) {
        // An expiry already set by max-age wins over Expires. In the other order OnCacheControl
        // overwrites the value, so the result does not depend on which header comes first.
        if (info->expiry == 0) {
          info->expiry = nwDateParser().Parse(text);
          ApplyAge(&info->expiry);
          info->flags &= ~NW_INFO_MUST_REVALIDATE;
        }
      } else if (action == 7) {
        // A word that is no date, such as "-1", counts as already expired when it is negative.
        if (Decimal(text) < 0) info->expiry = Now();
      }
      break;
    case 13:
      if (action == 34) info->flags |= NW_INFO_NO_CACHE | NW_INFO_NO_STORE;
      break;
    case 14:
      if (action >= 70 && action <= 72) info->flags |= NW_INFO_ENCODED;
      break;
    case 15:
      if (action == 2) {
        auto* range = new (std::nothrow) nwContentRange();
        // The old range is given up only once the new one exists; if the allocation fails, it
        // stays.
        if (range) {
          delete info->contentRange;
          info->contentRange = range;
        }
      } else if (action == 69 && info->contentRange) {
        // "0-499/1234" gives first 0, last 499 and total 1234, each number ending at the next
        // separator. With "*" as the total the result is 0, and a missing part leaves its field as
        // it was.
        const char* p = text;
        info->contentRange->first = uint32_t(Decimal(p));
        const char* dash = std::strchr(p, '-');
        if (dash) info->contentRange->last = uint32_t(Decimal(dash + 1));
        const char* slash = std::strchr(p, '/');
        if (slash) info->contentRange->total = uint32_t(Decimal(slash + 1));
      }
      break;
    case 16:
      // The test for 0 keeps a second Age from being subtracted from the same expiry again.
      if (action == 73 && m_age == 0) {
        m_age = Decimal(text);
        if (info->expiry) ApplyAge(&info->expiry);
      }
      break;
    case 17:
      if (action == 101) {
        info->etagWeak = 1;
      } else if (action == 100 && *text) {
        nwRequestInfo::SetText(&info->etag, text);
      }
      break;
    case 18:
      if (action == 102) info->keepAliveTimeoutMs = TimeoutMs(text);
      if (action == 103) info->keepAliveMax = int16_t(Decimal(text));
      break;
    case 19:
      if (action == 45) {
        size_t length = std::strlen(text);
        // "<abc>" has length 5: keep becomes 4, then 3 for the closing bracket, and "abc" is
        // stored from the second character on. Shorter or unbracketed text is stored unchanged.
        if (length >= 3 && text[0] == '<') {
          size_t keep = length - 1;
          if (text[length - 1] == '>') --keep;
          nwRequestInfo::SetText(&info->contentId, text + 1, int(keep));
        } else {
          nwRequestInfo::SetText(&info->contentId, text);
        }
      }
      break;
    case 20:
      if (action >= 61 && action <= 66) {
        // Indexed by action - 61, so the order must follow the actions 61 to 66 of production 20.
        static constexpr uint32_t kCodes[] = {NW_TE_BASE64, NW_TE_QUOTED_PRINTABLE, NW_TE_8BIT,
                                              NW_TE_7BIT,   NW_TE_BINARY,           NW_TE_OTHER};
        info->transferEncoding = kCodes[action - 61];
      }
      break;
    case 22:
      if (action == 47) {
        info->flags |= NW_INFO_ETERNITY;
        info->eternity = uint32_t(Decimal(text));
        // A default that holds until action 48 brings a group name later in the same header.
        info->cacheGroup = "Bisk";
      } else if (action == 48 && *text) {
        info->cacheGroup = text;
      } else if (action == 49 && nw_Context().CacheIndex()) {
        nw_Context().CacheIndex()->SetGroupStamp(text, uint32_t(-1));
      }
      break;
    case 26:
      if (action == 106) nwRequestInfo::SetText(&info->applicationId, text);
      break;
    case 27:
      if (action == 99) {
        // Relative addresses read after this point, and those resolved at the end of
        // ProcessHeaders, are taken against this base instead of the request URL.
        m_url.Parse(text);
        OnContentBase(text, action);
      }
      break;
    case 28:
      if (action == 107) nwRequestInfo::SetText(&info->callbackNumber, text);
      break;
    case 29:
      if (action == 108) nwRequestInfo::SetText(&info->reportSpam, text);
      break;
    case 30:
      OnRefresh(text, action);
      break;
    case 31:
      OnCSeq(text, action);
      break;
    case 32:
      OnTransport(text, action);
      break;
    case 33:
      OnSession(text, action);
      break;
    case 34:
      OnRtpInfo(text, action);
      break;
    case 35:
      OnRange(text, action);
      break;
    case 36:
      OnPublic(text, action);
      break;
    default:  // 21, 23, 24, 25, 37: nothing here
      break;
  }
}

void nwResponseParser::OnCookie(char* text, uint8_t action) {
  if (action == 2) {
    auto* record = new (std::nothrow) nwCookieFields();
    if (!record) {
      // With no current record, nw_ApplyCookieAction drops the attributes that follow; otherwise
      // they would land in the cookie of the line before.
      m_cookie = nullptr;
      return;
    }
    // From here on the list owns the record, and m_cookie is just the one being filled.
    if (!m_cookies.AddTail(reinterpret_cast<fwWord>(record))) {
      DestroyCookie(record);
      m_cookie = nullptr;
      return;
    }
    if (m_url.Record() && m_url.Record()->scheme == NW_SCHEME_HTTPS) record->flags |= NW_COOKIE_FROM_HTTPS;
    m_cookie = record;
    return;
  }
  if (action == NW_ACTION_END) {
    // The line is finished but the cookie is not handed on yet: it waits in the list for
    // ProcessCookies.
    m_cookie = nullptr;
    return;
  }
  nw_ApplyCookieAction(m_cookie, action, text);
}

void nw_ApplyCookieAction(nwCookieFields* c, uint8_t action, const char* text) {
  if (!c) return;
  if (!text) text = "";
  switch (action) {
    case 3:
      // The first name and value stay, whereas a repeated attribute below replaces the earlier
      // one. The flags record that an attribute was given, even with an empty value.
      if (c->name.IsEmpty()) c->name = text;
      break;
    case 4:
      if (c->value.IsEmpty()) {
        size_t length = std::strlen(text);
        // One blank left at the end by the lexer is dropped, so "abc " is stored as "abc".
        if (length && text[length - 1] == ' ') --length;
        c->value.Assign(text, int(length));
      }
      break;
    case 5:
      c->domain = text;
      c->flags |= NW_COOKIE_DOMAIN;
      break;
    case 6:
      c->path = text;
      c->flags |= NW_COOKIE_PATH;
      break;
    case 7:
      // Kept relative here; ProcessCookies works out the time once all attributes of the line are
      // known.
      c->maxAge = Decimal(text);
      c->flags |= NW_COOKIE_MAX_AGE;
      break;
    case 8:
      c->version = text;
      c->flags |= NW_COOKIE_VERSION;
      break;
    case 9:
      c->comment = text;
      c->flags |= NW_COOKIE_COMMENT;
      break;
    case 10:
      c->expires = nwDateParser().Parse(text);
      c->flags |= NW_COOKIE_EXPIRES;
      break;
    case 11:
      c->flags |= NW_COOKIE_SECURE;
      break;
    case 12:
      c->flags |= NW_COOKIE_HTTP_ONLY;
      break;
    default:
      break;
  }
}

void nwResponseParser::OnContentType(char* text, uint8_t action) {
  nwRequestInfo* info = m_info;
  // Set by an earlier action 20 of the same header. It is null when the type was not multipart,
  // and the multipart parameters below are then ignored.
  nwMultipartInfo* mp = info->multipart;
  switch (action) {
    case 20: {
      nwMediaTypeClassifier classifier;
      uint32_t code = classifier.Classify(text);
      if (code & NW_MEDIA_MULTIPART) {
        auto* fresh = new (std::nothrow) nwMultipartInfo();
        if (fresh) {
          nwMultipartInfo::Free(info->multipart);
          info->multipart = fresh;
        }
      }
      // The listener decides whether a plug-in type is handled as one; its answer 0 turns the type
      // into code 0.
      if (m_askListener && code == NW_MEDIA_PLUGIN) {
        if (m_askListener(m_listener, &m_url, text) == 0)
          code = 0;
        else if (nw_FindMimePlugin(text))
          code = NW_MEDIA_PLUGIN;
      }
      info->mediaCode = code;
      if (nwContentKind* kind = nw_Context().ContentKind()) {
        // The kind is decided once: a later Content-Type does not change it while it is set.
        if (kind->Kind() == nwContentKind::KIND_NONE) {
          kind->SetKind((code & NW_MEDIA_MULTIPART)  ? nwContentKind::KIND_MULTIPART
                        : code == NW_MEDIA_PLUGIN    ? nwContentKind::KIND_PLUGIN
                                                     : nwContentKind::KIND_OTHER);
        }
      }
      break;
    }
    case 22: {
      LowerInPlace(text);
      // An unknown charset name gives 0 and leaves the earlier value in place.
      if (uint32_t code = nw_CharsetCode(text)) info->charset = code;
      break;
    }
    case 41:
      if (mp) {
        size_t length = std::strlen(text);
        // The block is zeroed and longer than the text, so the copy needs no terminator of its
        // own. The old boundary is freed only after this has succeeded.
        char* copy = static_cast<char*>(fw_AllocZero(length + 5));
        if (copy) {
          std::memcpy(copy, text, length);
          fw_Free(mp->boundary);
          mp->boundary = copy;
          mp->boundaryLength = uint32_t(length);
        }
      }
      break;
    case 42:
      if (mp) nwRequestInfo::SetText(&mp->start, text);
      break;
    case 44:
      if (mp) nwRequestInfo::SetText(&mp->startInfo, text);
      break;
    case 43:
      if (mp) {
        nwMediaTypeClassifier classifier;
        mp->typeCode = classifier.Classify(text);
        nwContentKind* kind = nw_Context().contentKind;
        if (kind && kind->Kind() == nwContentKind::KIND_MULTIPART && !kind->TypeText()) kind->SetTypeText(text);
      }
      break;
    default:
      break;
  }
}

void nwResponseParser::OnChallenge(char* text, uint8_t action) {
  nwRequestInfo* info = m_info;
  if (action == 2) {
    // Runs only for the first such header of a head (see m_seen in OnAction) and starts the chain
    // over at the record inside the request information.
    m_challenge = &info->challenge;
    m_challenge->Clear();
    if (std::strcmp(text, "Proxy-Authenticate:") == 0) m_challenge->proxy = 1;
    return;
  }
  nwAuthChallenge* c = m_challenge ? m_challenge : &info->challenge;
  if (action == 33) {
    // A record that already has a scheme is full, so "Negotiate" followed by "Basic" gives two
    // linked records. An unknown scheme leaves its record at NW_AUTH_NONE, and the next scheme
    // uses it again.
    if (c->kind != NW_AUTH_NONE) {
      nwAuthChallenge* next = c->AppendNew();
      if (!next) return;
      next->proxy = c->proxy;
      c = next;
    }
    m_challenge = c;
    const uint8_t proxy = c->proxy;  // making scheme data clears the record
    LowerInPlace(text);
    if (std::strcmp(text, "basic") == 0) {
      c->MakeTextData(NW_AUTH_BASIC);
    } else if (std::strcmp(text, "digest") == 0) {
      c->MakeDigestData();
    } else {
      uint32_t kind = NW_AUTH_NONE;
      if (std::strcmp(text, "ntlm") == 0 || std::strcmp(text, "negotiate") == 0)
        kind = NW_AUTH_NTLM;
      else if (std::strcmp(text, "dpa") == 0)
        kind = NW_AUTH_DPA;
      else if (std::strcmp(text, "msn") == 0)
        kind = NW_AUTH_MSN;
      if (kind != NW_AUTH_NONE) {
        // These schemes take several rounds, so the step is noted; it stays at the first one if no
        // token follows the scheme's name.
        if (nwAuthSchemeText* t = c->MakeTextData(kind)) t->step = NW_AUTH_STEP_FIRST;
      }
    }
    c->proxy = proxy;
    return;
  }
  if (nwFieldSet* set = c->DigestData()) {
    // Maps the action to a position in the digest field set; actions without a position are
    // dropped. Only the value of action 89 is lowered, so that it can be compared without regard
    // to case.
    int field = -1;
    switch (action) {
      case 85: field = 0; break;
      case 86: field = 1; break;
      case 87: field = 2; break;
      case 88: field = 3; break;
      case 89: field = 4; LowerInPlace(text); break;
      case 90: field = 5; break;
      case 92: field = 7; break;
      default: break;
    }
    if (field >= 0) set->fields[field] = text;
    return;
  }
  nwAuthSchemeText* t = c->TextData();
  if (!t) return;
  if (action == 92 && c->kind == NW_AUTH_BASIC) {
    // For NTLM, action 86 is the bare word after the scheme's name, as in "NTLM <token>", and its
    // presence moves the exchange to the token step.
    t->text = text;
  } else if (action == 86 && c->kind == NW_AUTH_NTLM) {
    t->text = text;
    t->step = NW_AUTH_STEP_TOKEN;
  }
}

void nwResponseParser::OnCacheControl(uint8_t action, char* text) {
  nwRequestInfo* info = m_info;
  switch (action) {
    case 19:
      info->flags |= NW_INFO_NO_CACHE | NW_INFO_NO_STORE;
      break;
    case 28:
    case 39:
      info->flags |= NW_INFO_NO_CACHE;
      break;
    case 29:
      // Applies only while no expiry is known; a max-age or Expires read later clears the flag
      // again, so a known expiry wins in either order.
      if (info->expiry == 0) info->flags |= NW_INFO_MUST_REVALIDATE;
      break;
    case 38: {
      int32_t seconds = Decimal(text);
      if (seconds == 0) {
        // Zero seconds is expressed as no-cache; the expiry field is left untouched, since 0 there
        // means that none is set.
        info->flags |= NW_INFO_NO_CACHE;
        break;
      }
      info->expiry = Now() + uint32_t(seconds);
      ApplyAge(&info->expiry);
      info->flags &= ~NW_INFO_MUST_REVALIDATE;
      break;
    }
    default:  // private, no-transform, other words, public
      break;
  }
}

void nwResponseParser::OnRefresh(char* text, uint8_t action) {
  nwRequestInfo* info = m_info;
  if (action == 74) {
    // The grammar delivers the delay before any address, so the address actions below can
    // overwrite it.
    info->refreshDelay = Decimal(text);
    return;
  }
  if (action != 16 && action != 17) return;
  const int32_t type = ReadHttpSetting<int32_t>("REFRESH_URL_TYPE", CFG_TYPE_INT, 0);
  info->refreshUrl.Parse(text);
  if (action == 16) {
    // With an address present the delay survives only if the setting allows it: types 1 and 2 for
    // an address of action 16, type 2 alone for one of action 17. Otherwise, and when the setting
    // cannot be read, it becomes -1.
    if (type != 1 && type != 2) info->refreshDelay = -1;
    return;
  }
  if (info->refreshUrl.Record() && info->refreshUrl.Record()->relative && m_url.Record())
    m_url.Resolve(&info->refreshUrl);
  if (type != 2) info->refreshDelay = -1;
}

// ------------------------------------------------------------------ plugging

void nw_PlugResponseParser() {
  // The request-description holder makes its parsers here.
  nwHolderLinks& links = nw_HolderLinks();
  // Links that are already set are kept, so calling this again changes nothing. The new and the
  // delete are both here, so a parser made by one is freed by the other; a failed allocation gives
  // null.
  if (!links.newParser) links.newParser = [] { return new (std::nothrow) nwResponseParser(); };
  if (!links.destroyParser) links.destroyParser = [](nwResponseParser* parser) { delete parser; };
}
