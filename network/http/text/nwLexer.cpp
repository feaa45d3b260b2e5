#include "network/http/text/nwLexer.h"

#include <cstring>

#include "framework/fwMemory.h"

namespace {

struct nwRuleText {
  constexpr nwRuleText() : pattern(nullptr), tokenId(0) {}
  constexpr nwRuleText(const char* p, int16_t id) : pattern(p), tokenId(id) {}
  constexpr nwRuleText(const char* p, nwToken id) : pattern(p), tokenId(int16_t(id)) {}
  const char* pattern;
  int16_t tokenId;
};
using T = nwToken;

// The rule lists in rule order. Patterns are lower case; the order decides
// which rule wins where several match.
// 0: header block (139 rules).
constexpr nwRuleText kHeaderRules[] = {
    {"date[ \t]*:", T::Date},
    {"content-type[ \t]*:", T::ContentType},
    {"content-length[ \t]*:", T::ContentLength},
    {"connection[ \t]*:", T::Connection},
    {"proxy-connection[ \t]*:", T::Connection},
    {"expires[ \t]*:", T::Expires},
    {"set-cookie2[ \t]*:", T::SetCookie},
    {"set-cookie[ \t]*:", T::SetCookie},
    {"cache-control[ \t]*:", T::CacheControl},
    {"content-coding[ \t]*:", T::ContentEncoding},
    {"content-encoding[ \t]*:", T::ContentEncoding},
    {"location[ \t]*:", T::Location},
    {"transfer-encoding[ \t]*:", T::TransferEncoding},
    {"last-modified[ \t]*:", T::LastModified},
    {"content-disposition[ \t]*:", T::ContentDisposition},
    {"content-location[ \t]*:", T::ContentLocation},
    {"content-range[ \t]*:", T::ContentRange},
    {"age[ \t]*:", T::Age},
    {"pragma[ \t]*:", T::Pragma},
    {"etag[ \t]*:", T::ETag},
    {"proxy-authenticate[ \t]*:", T::Authenticate},
    {"www-authenticate[ \t]*:", T::Authenticate},
    {"keep-alive[ \t]*:", T::KeepAlive},
    {"content-id[ \t]*:", T::ContentId},
    {"content-transfer-encoding[ \t]*:", T::ContentTransferEncoding},
    {"content-description[ \t]*:", T::ContentDescription},
    {"cseq[ \t]*:", T::CSeq},
    {"transport[ \t]*:", T::Transport},
    {"session[ \t]*:", T::Session},
    {"public[ \t]*:", T::Public},
    {"rtp-info[ \t]*:", T::RtpInfo},
    {"range[ \t]*:", T::Range},
    {"client_port", T::ClientPort},
    {"server_port", T::ServerPort},
    {"source", T::Source},
    {"rtp/avp/udp", T::RtpProfile},
    {"rtp/avp", T::RtpProfile},
    {"content-eternity[ \t]*:", T::ContentEternity},
    {"s-cache[ \t]*:", T::ContentEternity},
    {"content-base[ \t]*:", T::ContentBase},
    {"authorization[ \t]*:", T::Authorization},
    {"x-wap-authenticate[ \t]*:", T::WapAuthenticate},
    {"x-wap-push-ota[ \t]*:", T::WapPushOta},
    {"x-wap-application-id[ \t]*:", T::WapApplicationId},
    {"callback-number[ \t]*:", T::CallbackNumber},
    {"report-spam[ \t]*:", T::ReportSpam},
    {"refresh[ \t]*:", T::Refresh},
    {"base64", T::Base64},
    {"quoted-printable", T::QuotedPrintable},
    {"8bit", T::EightBit},
    {"7bit", T::SevenBit},
    {"binary", T::Binary},
    {"boundary[ \t]*=", T::BoundaryParam},
    {"start[ \t]*=", T::StartParam},
    {"type[ \t]*=", T::TypeParam},
    {"start-info[ \t]*=", T::StartInfoParam},
    {"close", T::Close},
    {"keep-alive", T::KeepAliveWord},
    {"timeout[ \t]*=", T::TimeoutParam},
    {"max[ \t]*=", T::MaxParam},
    {"gzip", T::Gzip},
    {"compress", T::Compress},
    {"deflate", T::Deflate},
    {"charset[ \t]*=", T::CharsetParam},
    {"domain[ \t]*=", T::DomainParam},
    {"path[ \t]*=", T::PathParam},
    {"max-age[ \t]*=", T::MaxAge},
    {"expires[ \t]*=", T::ExpiresParam},
    {"version[ \t]*=", T::VersionParam},
    {"commnet[ \t]*=", T::CommentParam},
    {"secure_token", T::Secure},
    {"secure-cookie", T::Secure},
    {"secure", T::Secure},
    {"httponly", T::HttpOnly},
    {"apply[ \t]*=", T::GroupParam},
    {"group[ \t]*=", T::GroupParam},
    {"e-group[ \t]*=", T::EGroupParam},
    {"\"[^\"\n\r]*\"", T::QuotedString},
    {"([^)\n\r]*)", T::Bracketed},
    {"<[^>\n\r]*>)", T::Bracketed},
    {"{[^}\n\r]*})", T::Bracketed},
    {"'[^'\n\r]*'", T::QuotedString},
    {"chunked", T::Chunked},
    {"public", T::PublicWord},
    {"s-maxage", T::MaxAge},
    {"private", T::Private},
    {"no-cache", T::NoCache},
    {"no-store", T::NoStore},
    {"no-transform", T::NoTransform},
    {"must-revalidate", T::MustRevalidate},
    {"domain[ \t]*=", T::DomainParam},
    {"nonce[ \t]*=", T::NonceParam},
    {"opaque[ \t]*=", T::OpaqueParam},
    {"stale[ \t]*=", T::StaleParam},
    {"algorithm[ \t]*=", T::AlgorithmParam},
    {"qop[ \t]*=", T::QopParam},
    {"realm[ \t]*=", T::RealmParam},
    {"x-wap-auth-status[ \t]*=", T::AuthStatusParam},
    {"username[ \t]*=", T::UsernameParam},
    {"nc[ \t]*=", T::NcParam},
    {"cnonce[ \t]*=", T::CnonceParam},
    {"response[ \t]*=", T::ResponseParam},
    {"uri[ \t]*=", T::UriParam},
    {"http[s]?://[^#/ \t\r\n]+[/]![^?# \t\r\n]*[?#]![^\t\r\n]*", T::AbsoluteUrl},
    {"rtsp://[^?#/ \t\r\n]+[/]![^?# \t\r\n]*[?#]![^ \t\r\n]*", T::AbsoluteUrl},
    {"push://[^?#/ \t\r\n]+[/]![^?# \t\r\n]*[?#]![^ \t\r\n]*", T::AbsoluteUrl},
    {"[-a-zA-Z]*://[^#/ \t\r\n]+[/]![^# \t\r\n]*[?#]![^ \t\r\n]*", T::AbsoluteUrl},
    {"[-a-zA-Z0-9]+[ \t]*:", T::HeaderName},
    {"[mtwfs][a-z]+[ ]*[,]?[ ]*[0-9]+[- ][a-z]+[- ][0-9]+[ ]*[0-9]+:[0-9]+:[0-9]+ gmt", T::HttpDate},
    {"[mtwfs][a-z]+[ ]*[,]?[ ]*[0-9]+[- ][a-z]+[- ][0-9]+[ ]*[0-9]+:[0-9]+:[0-9]+ utc", T::HttpDate},
    {"[mtwfs][a-z]+[ ]*[,]?[ ]*[a-z]+ [0-9]+ [0-9]+:[0-9]+:[0-9]+ [0-9]+ gmt", T::HttpDate},
    {"[mtwfs][a-z]+[ ]*[,]?[ ]*[a-z]+ [0-9]+ [0-9]+:[0-9]+:[0-9]+", T::HttpDate},
    {"[mtwfs][a-z]+[ ]*[,]?[ ]*[0-9]+[- ][a-z]+[- ][0-9]+[ ]*[0-9]+:[0-9]+:[0-9]+[ ]*[+-][0-9]+", T::HttpDate},
    {"[mtwfs][a-z]+[ ]*[,]?[ ]*[0-9]+[- ][a-z]+[- ][0-9]+[ ]*[0-9]+[-][0-9]+[-][0-9]+ gmt", T::HttpDate},
    {"[mtwfs][a-z]+[ ]*[,]?[ ]*[0-9]+[- ][a-z]+[- ][0-9]+", T::HttpDate},
    {";", T::Semicolon},
    {",", T::Comma},
    {"\n[ \t]+", T::FoldedLine},
    {"\r", T::CarriageReturn},
    {"\n", T::LineFeed},
    {" ", T::Blank},
    {"\t", T::Blank},
    {"url", T::UrlWord},
    {"w/", T::WeakPrefix},
    {"../[^?#\t\r\n;,]*[?#]![^\t\r\n]*", T::Word},
    {"./[^?#\t\r\n;,]*[?#]![^\t\r\n]*", T::Word},
    {"/[^?#\t\r\n;,]*[?#]![^\t\r\n]*", T::Word},
    {"[^ ?#\r\n\t;\"',=]+[?#]![^\t\r\n]*", T::Word},
    {"=[ \t]*[;]+", T::EmptyValue},
    {"=[ \t]*[^\r\n\t;\"']+", T::Value},
    {"=[ \t]*[^\r\n\t;',]+", T::Value},
    {"=[ \t]*[^\r\n\t;,]+", T::Value},
    {"[^ #\r\n\t;\"',]+[?#]![^\t\r\n]*", T::LooseWord},
    {"=", T::Equals},
    {":", T::Colon},
    {"?", T::Question},
    {"-", T::Dash},
    {"/", T::Slash},
    {"[^\r\n]*", T::ContentDisposition},
};

// 1: URL parts (16 rules).
constexpr nwRuleText kUrlRules[] = {
    {"//[/]?[^/?#]+", 127},
    {"/[^#?]*", 133},
    {"../[^#?]*", 134},
    {"./[^#?]*", 135},
    {"http:", 122},
    {"ftp:", 123},
    {"file:", 124},
    {"https:", 121},
    {"tel:", 138},
    {"cid:", 120},
    {"push:", 139},
    {"data:", 126},
    {"[a-z]+:", 140},
    {"?[^#]*", 128},
    {"#[^\r\n]*", 129},
    {"[^:/#?][^#?]*", 137},
};

// 2: HTTP date words (34 rules).
constexpr nwRuleText kDateRules[] = {
    {"monday", 142},
    {"tuesday", 143},
    {"wednesday", 144},
    {"thursday", 145},
    {"friday", 146},
    {"saturday", 147},
    {"sunday", 148},
    {"mon", 142},
    {"tue", 143},
    {"wed", 144},
    {"thu", 145},
    {"fri", 146},
    {"sat", 147},
    {"sun", 148},
    {"jan", 150},
    {"feb", 151},
    {"mar", 152},
    {"apr", 153},
    {"may", 154},
    {"jun", 155},
    {"jul", 156},
    {"aug", 157},
    {"sept", 158},
    {"sep", 158},
    {"oct", 159},
    {"nov", 160},
    {"dec", 161},
    {"gmt", 168},
    {":", 162},
    {" ", 163},
    {",", 164},
    {"+", 165},
    {"-", 167},
    {"[0-9]+", 166},
};

// 3: media types (156 rules).
constexpr nwRuleText kMediaRules[] = {
    {"application/", 169},
    {"image/", 260},
    {"audio/", 237},
    {"multipart/", 257},
    {"text/", 282},
    {"sound/", 300},
    {"video/", 301},
    {"plugin/[a-z]+", 318},
    {"[-a-zA-Z_.]+/[-a-zA-Z_.]+", 319},
    {"vnd.wap.nqr_e2e.wmls", 171},
    {"vnd.wap.nqr_e2e.wml", 170},
    {"vnd.wap.nqr_e2e_wmls", 171},
    {"vnd.wap.nqr_e2e_wml", 170},
    {"vnd.wap.e2e_wmls", 171},
    {"vnd.wap.e2e_wml", 170},
    {"vnd.wap.cert-response", 174},
    {"octet-stream", 175},
    {"vnd.wap.hold-response", 176},
    {"vnd.wap.revoke-response", 177},
    {"xhtml+xml", 290},
    {"vnd.wap.hashed-certificate", 195},
    {"vnd.wap.signed-certificate", 196},
    {"ocsp-request", 180},
    {"ocsp-response", 181},
    {"vnd.wap.nqr-mc-common", 182},
    {"x-nqr-evdo-to-1x", 183},
    {"vnd.wap.wmlscriptc", 173},
    {"x-msexcel", 178},
    {"x-mspowerpoint", 179},
    {"x-tcl", 186},
    {"x-tex", 187},
    {"x-texinfo", 188},
    {"x-troff-man", 190},
    {"x-troff-me", 191},
    {"x-troff-ms", 192},
    {"x-cmf", 189},
    {"x-wais-source", 193},
    {"zip", 194},
    {"mmf", 197},
    {"x-pmd", 203},
    {"mp4", 204},
    {"3gp", 205},
    {"3g2", 206},
    {"vnd.smaf", 207},
    {"smil", 185},
    {"vnd.oma.drm.message", 208},
    {"vnd.oma.drm.rights+xml", 209},
    {"vnd.ms-excel", 211},
    {"vnd.wap.wmlc", 198},
    {"x-png", 212},
    {"pmd", 215},
    {"vnd.oma.dd+xml", 216},
    {"vnd.oma.drm.content", 217},
    {"vnd.oma.drm.rights+wbxml", 218},
    {"msword", 224},
    {"pdf", 225},
    {"ms-excel", 226},
    {"vnd.ms-powerpoint", 227},
    {"ms-powerpoint", 228},
    {"x-hwp", 229},
    {"x-hun2kl", 230},
    {"sdp", 231},
    {"ram", 232},
    {"basic", 238},
    {"x-aiff", 239},
    {"x-wav", 240},
    {"mpeg", 247},
    {"mp3", 241},
    {"x-mp3", 242},
    {"aac", 243},
    {"amr", 244},
    {"imelody", 245},
    {"wav", 246},
    {"midi", 248},
    {"mid", 248},
    {"x-midi", 248},
    {"vnd.qcelp", 249},
    {"x-kws", 250},
    {"x-smm", 251},
    {"x-imelody", 254},
    {"imy", 255},
    {"x-imy", 256},
    {"x-ms-wma", 253},
    {"gif", 261},
    {"bmp", 262},
    {"jpg", 263},
    {"jpeg", 263},
    {"tiff", 264},
    {"x-cmu-raster", 265},
    {"x-portable-anymap", 266},
    {"x-portable-bitmap", 267},
    {"x-portable-graymap", 268},
    {"x-portable-pixmap", 269},
    {"png", 270},
    {"x-xbitmap", 271},
    {"x-xpixmap", 272},
    {"x-xwindowdump", 273},
    {"vnd.wap.wbmp", 274},
    {"sis", 275},
    {"vnd.neomtel.ufs", 276},
    {"vnd.neomtel.msf", 277},
    {"svg", 281},
    {"related", 258},
    {"x-zip", 259},
    {"css", 283},
    {"html", 284},
    {"plain", 287},
    {"richtext", 288},
    {"vnd.wap.mmsheaders", 289},
    {"xml", 290},
    {"vnd.wap.wmls", 294},
    {"wml", 293},
    {"vnd.wap.wml", 293},
    {"hdml", 285},
    {"x-hdml", 286},
    {"vnd.wap.si", 295},
    {"vnd.wap.sl", 296},
    {"vnd.wap.co", 297},
    {"vnd.sun.j2me.app-descriptor", 298},
    {"x-vcard", 299},
    {"java-archive", 213},
    {"vnd.wap.sic", 199},
    {"vnd.wap.slc", 200},
    {"vnd.wap.coc", 201},
    {"vnd.wap.mms-message", 202},
    {"mpeg", 302},
    {"quicktime", 303},
    {"x-msvideo", 304},
    {"x-sgi-movie", 305},
    {"3gp", 306},
    {"3g2", 307},
    {"x-smaf", 210},
    {"cmx", 219},
    {"x-cmx", 220},
    {"x-mng", 308},
    {"x-pv-mp4", 309},
    {"3gpp", 310},
    {"3gpp2", 311},
    {"x-ivf", 312},
    {"x-la-asf", 313},
    {"x-ms-asf", 314},
    {"x-ms-wmv", 315},
    {"x-flv", 316},
    {"x-ms-asx", 317},
    {"m4a", 252},
    {"ico", 214},
    {"x-icon", 278},
    {"icon", 280},
    {"vnd.microsoft.icon", 279},
    {"vnd.ms-ma1", 221},
    {"vnd.ms-ma2", 222},
    {"vnd.ms-ma3", 223},
    {"vnd.openxmlformats-officedocument.wordprocessingml.document", 233},
    {"vnd.openxmlformats-officedocument.presentationml.presentation", 234},
    {"vnd.openxmlformats-officedocument.spreadsheetml.sheet", 235},
    {"vnd.wap.xhtml+xml", 236},
};

// 4: "data:" URL parts (9 rules).
constexpr nwRuleText kDataUrlRules[] = {
    {"data:", 126},
    {";charset[ \t]*", T::CharsetParam},
    {";base64", T::Base64},
    {",", T::Comma},
    {"[-a-zA-Z0-9]*/[-a-zA-Z0-9]*", T::MediaType},
    {"=[ \t]*[^\r\n\t;\"']+", T::Value},
    {"=[ \t]*[^\r\n\t;\"',]+", T::Value},
    {"=[ \t]*[^\r\n\t;\"',]+", T::Value},
    {"[^\"\n\r]*", T::QuotedString},
};

struct nwListSource {
  const nwRuleText* rules;
  int count;
};

constexpr nwListSource kSources[NW_LEXER_LISTS] = {
    {kHeaderRules, int(sizeof kHeaderRules / sizeof kHeaderRules[0])},
    {kUrlRules, int(sizeof kUrlRules / sizeof kUrlRules[0])},
    {kDateRules, int(sizeof kDateRules / sizeof kDateRules[0])},
    {kMediaRules, int(sizeof kMediaRules / sizeof kMediaRules[0])},
    {kDataUrlRules, int(sizeof kDataUrlRules / sizeof kDataUrlRules[0])},
};
static_assert(sizeof kHeaderRules / sizeof kHeaderRules[0] == 139);
static_assert(sizeof kUrlRules / sizeof kUrlRules[0] == 16);
static_assert(sizeof kDateRules / sizeof kDateRules[0] == 34);
static_assert(sizeof kMediaRules / sizeof kMediaRules[0] == 156);
static_assert(sizeof kDataUrlRules / sizeof kDataUrlRules[0] == 9);

constexpr int kTotalRules = 139 + 16 + 34 + 156 + 9 + NW_LEXER_LISTS;  // with the end entries

// Where each list starts in the rule block (the lists follow each other, each
// ended by its null entry).
struct nwListStarts {
  int at[NW_LEXER_LISTS];
  constexpr nwListStarts() : at() {
    int n = 0;
    for (int l = 0; l < NW_LEXER_LISTS; ++l) {
      at[l] = n;
      n += kSources[l].count + 1;
    }
  }
};
constexpr nwListStarts kListStarts;

// The number of rules of each list (without its end entry). Kept apart from
// the source lists, which hold pointers: what is read at run time holds none
// for the loader to relocate.
struct nwRuleCounts {
  int count[NW_LEXER_LISTS];
  constexpr nwRuleCounts() : count() {
    for (int l = 0; l < NW_LEXER_LISTS; ++l) count[l] = kSources[l].count;
  }
};
constexpr nwRuleCounts kRuleCounts;

// The rule of the block at its place; an end entry has no pattern.
constexpr nwRuleText SourceRule(int r) {
  for (int l = NW_LEXER_LISTS - 1; l >= 0; --l) {
    if (r >= kListStarts.at[l]) {
      return r - kListStarts.at[l] < kSources[l].count ? kSources[l].rules[r - kListStarts.at[l]] : nwRuleText();
    }
  }
  return nwRuleText();
}

constexpr size_t PatternBytes() {
  size_t bytes = 0;
  for (int r = 0; r < kTotalRules; ++r) {
    if (const char* p = SourceRule(r).pattern) {
      while (*p++) ++bytes;
      ++bytes;
    }
  }
  return bytes;
}

// The patterns as the library keeps them: one block of zero-ended texts and
// each rule's offset into it, so that the tables hold no pointers for the
// loader to relocate at every start.
struct nwPatternBlock {
  static constexpr uint16_t kNone = 0xFFFF;  // the offset of an end entry
  char text[PatternBytes()];
  uint16_t offset[kTotalRules];
  int16_t tokenId[kTotalRules];
  constexpr nwPatternBlock() : text(), offset(), tokenId() {
    size_t at = 0;
    for (int r = 0; r < kTotalRules; ++r) {
      const nwRuleText rule = SourceRule(r);
      tokenId[r] = rule.tokenId;
      offset[r] = rule.pattern ? uint16_t(at) : kNone;
      for (const char* p = rule.pattern; p && *p; ++p) text[at++] = *p;
      if (rule.pattern) text[at++] = 0;
    }
  }
};
static_assert(sizeof(nwPatternBlock::text) < nwPatternBlock::kNone);
constexpr nwPatternBlock kPatterns;

// The pattern of a rule of the block by its place; null for an end entry.
constexpr const char* BlockPattern(int r) {
  return kPatterns.offset[r] == nwPatternBlock::kNone ? nullptr : kPatterns.text + kPatterns.offset[r];
}

// The one block that holds the five lists (each ended by a null entry) and
// their indexes; the index byte lists are separate blocks.
struct nwLexerTables {
  nwLexerRule rules[kTotalRules];
  nwLexerRule* lists[NW_LEXER_LISTS];
  uint8_t* index[NW_LEXER_LISTS][NW_LEXER_INDEX_SIZE];
};

nwLexerTables* g_tables = nullptr;
bool g_indexed = false;

// The character as the patterns see it, for every byte (see nwLexer::Fold).
struct nwFoldTable {
  uint8_t map[256];
  constexpr nwFoldTable() : map() {
    for (int c = 0; c < 256; ++c) {
      map[c] = uint8_t(c >= 0x80 ? 127 : (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
    }
  }
};
constexpr nwFoldTable kFold;

// The patterns of the tables, cut into elements so that a match tests a bit
// per character instead of reading the pattern text again. A literal element
// holds its character; a class element holds a bit for every byte whose
// folded code it contains (so a text byte is tested as it is, without folding
// it first; the end of the text, 0, is in no class) and its postfix ('*', '+',
// '?', '!' or 0).
struct nwLexerElement {
  uint64_t bits[4] = {};
  uint8_t literal = 0;  // 0 for a class
  char postfix = 0;
};

// Whether the byte (0-255, or 0 for the end of the text) is in the class.
constexpr bool ClassMember(const nwLexerElement& e, unsigned c) { return ((e.bits[c >> 6] >> (c & 63)) & 1) != 0; }

// Walks the class that starts after "[" at p: *negated tells a leading "^",
// `item(lo, hi)` hears each member or range of codes in order (a "-" first,
// last or before "]" is a member). The position of its "]" (or of the end of
// the pattern).
template <class Item>
constexpr const char* WalkClass(const char* p, bool* negated, Item item) {
  *negated = *p == '^';
  if (*negated) ++p;
  while (*p && *p != ']') {
    int lo = static_cast<unsigned char>(*p);
    if (p[1] == '-' && p[2] && p[2] != ']') {
      item(lo, static_cast<unsigned char>(p[2]));
      p += 3;
    } else {
      item(lo, lo);
      ++p;
    }
  }
  return p;
}

// Membership of c (0 = the end of the text) in the class that starts after
// "[" at p; *after receives the position behind "]".
constexpr bool ClassHas(const char* p, int c, const char** after) {
  bool negated = false;
  bool in = false;
  p = WalkClass(p, &negated, [&](int lo, int hi) { in |= c >= lo && c <= hi; });
  *after = *p ? p + 1 : p;
  // The end of the text lies outside every class, negated ones included.
  if (c == 0) return false;
  return negated ? !in : in;
}

// nwLexer::MatchElement over the pattern text (see there).
constexpr int StepPattern(int c, const char* pattern, int32_t* position, uint8_t* plusSeen) {
  for (;;) {
    const char* p = pattern + *position;
    if (*p == 0) return 2;
    if (*p != '[') {
      if (c != 0 && c == static_cast<unsigned char>(*p)) {
        ++*position;
        return 1;
      }
      return -1;
    }
    const char* after = nullptr;
    bool member = ClassHas(p + 1, c, &after);
    char postfix = *after;
    bool hasPostfix = postfix == '*' || postfix == '+' || postfix == '?' || postfix == '!';
    int32_t next = int32_t(after - pattern) + (hasPostfix ? 1 : 0);
    bool more = pattern[next] != 0;
    switch (hasPostfix ? postfix : 0) {
      case '!':
        if (!member) return 2;
        *position = next;
        if (more) return 1;
        return c == 0 ? 2 : 1;
      case '*':
        if (member) return (!more && c == 0) ? 2 : 1;
        *position = next;
        continue;
      case '?':
        *position = next;
        if (member) return (!more && c == 0) ? 2 : 1;
        continue;
      case '+':
        if (member) {
          if (!more && c == 0) return *plusSeen ? 2 : -1;
          *plusSeen = 1;
          return 1;
        }
        if (!*plusSeen) return -1;
        *plusSeen = 0;
        *position = next;
        continue;
      default:
        if (!more) return 2;
        if (!member) return -1;
        *position = next;
        return 1;
    }
  }
}

// The literal prefix length of a pattern (see nwLexerRule).
constexpr int16_t PatternPrefix(const char* pattern) {
  int before = 0;
  while (pattern[before] && pattern[before] != '[') ++before;
  return before == 0 ? 0 : int16_t(before - 1);
}

// Whether a rule can begin with the code c (0-127): a pattern that begins with
// "[" when the first step of a match takes c or completes before it, any
// other pattern when its first character is c.
constexpr bool RuleBegins(const char* pattern, int c) {
  if (pattern[0] != '[') return static_cast<unsigned char>(pattern[0]) == c;
  int32_t position = 0;
  uint8_t plusSeen = 0;
  const int m = StepPattern(c, pattern, &position, &plusSeen);
  return m == 1 || m == 2;
}

// The number of elements of a pattern; with `out`, also writes them. A class
// is read once into the set of codes it names; each byte is then a member by
// its folded code (the end of the text, 0, never is).
constexpr uint32_t CutPattern(const char* pattern, nwLexerElement* out) {
  uint32_t n = 0;
  const char* p = pattern;
  while (*p) {
    nwLexerElement e;
    if (*p != '[') {
      e.literal = static_cast<uint8_t>(*p);
      ++p;
    } else {
      bool named[256] = {};
      bool negated = false;
      const char* close = WalkClass(p + 1, &negated, [&](int lo, int hi) {
        for (int c = lo; c <= hi; ++c) named[c] = true;
      });
      if (out) {
        for (int b = 1; b < 256; ++b) {
          const uint8_t c = kFold.map[b];
          if (c != 0 && named[c] != negated) e.bits[b >> 6] |= uint64_t(1) << (b & 63);
        }
      }
      const char* after = *close ? close + 1 : close;
      char postfix = *after;
      if (postfix == '*' || postfix == '+' || postfix == '?' || postfix == '!') {
        e.postfix = postfix;
        ++after;
      }
      p = after;
    }
    if (out) out[n] = e;
    ++n;
  }
  return n;
}

// Matches the n cut elements of a pattern at `start` (the text ends at `end`)
// the way nwLexer::MatchElement walks the pattern text: the end of the token,
// or null when the pattern does not match or would take no character (a
// match of no characters never moves the run on). The end of the text (0) is
// no member of any class (bit 0 is never set) and equals no literal. A class
// with "*" or "+" takes its whole run of members in one loop.
//
// With `open`, the text is only the beginning of a longer one: reaching `end`
// answers `end` (the rule may still match) instead of reading the end of the
// text there.
//
// `from` is where the elements start matching; the token starts at `start`
// (from > start when the elements before them were matched by the caller).
//
// With `ended`, the byte at `end` is a zero byte the caller put there: it
// stops every class and literal, so the text is read without comparing
// each position with `end`.
template <bool open, bool ended = false>
constexpr const char* MatchElementsFrom(const nwLexerElement* e, uint32_t n, const char* start, const char* from,
                                        const char* end) {
  static_assert(!(open && ended), "an open text has no end byte");
  const char* p = from;
  auto at = [&]() -> unsigned {
    if constexpr (ended) {
      return static_cast<unsigned char>(*p);
    } else {
      return p < end ? static_cast<unsigned char>(*p) : 0u;
    }
  };
  auto member = [](const nwLexerElement& el, unsigned c) { return ClassMember(el, c); };
  for (uint32_t i = 0; i < n; ++i) {
    if (open && p == end) return end;
    const nwLexerElement& el = e[i];
    unsigned c = at();
    if (el.literal) {
      if (kFold.map[c] != el.literal) return nullptr;
      ++p;
      continue;
    }
    switch (el.postfix) {
      case '*':
        while (member(el, c)) {
          ++p;
          if (open && p == end) return end;
          c = at();
        }
        continue;
      case '+':
        if (!member(el, c)) return nullptr;
        do {
          ++p;
          if (open && p == end) return end;
          c = at();
        } while (member(el, c));
        continue;
      case '?':
        if (member(el, c)) ++p;
        continue;
      case '!':
        if (!member(el, c)) return p > start ? p : nullptr;
        ++p;
        continue;
      default:
        // A class that ends the pattern completes it before the character.
        if (i + 1 == n) return p > start ? p : nullptr;
        if (!member(el, c)) return nullptr;
        ++p;
        continue;
    }
  }
  return p > start ? p : nullptr;
}

template <bool open>
constexpr const char* MatchElements(const nwLexerElement* e, uint32_t n, const char* start, const char* end) {
  return MatchElementsFrom<open>(e, n, start, start, end);
}

const char* MatchCut(const nwLexerElement* e, uint32_t n, const char* start, const char* end) {
  return MatchElements<false>(e, n, start, end);
}

// The same over a text whose end byte is a zero the caller put there.
const char* MatchEnded(const nwLexerElement* e, uint32_t n, const char* start, const char* from, const char* end) {
  return MatchElementsFrom<false, true>(e, n, start, from, end);
}

// The patterns of the block cut into elements, worked out by the compiler:
// the patterns never change, so every start shares these read-only tables
// instead of cutting them again.
struct nwCutRule {
  uint32_t first;         // the first element in the element block
  uint16_t count;         // the number of elements (0 for an end entry)
  int16_t prefixLength;   // see nwLexerRule
};

constexpr uint32_t CountElements() {
  uint32_t total = 0;
  for (int r = 0; r < kTotalRules; ++r) {
    if (const char* pattern = BlockPattern(r)) total += CutPattern(pattern, nullptr);
  }
  return total;
}
constexpr uint32_t kElementCount = CountElements();

struct nwCutTables {
  nwCutRule rules[kTotalRules];
  nwLexerElement elements[kElementCount];
  constexpr nwCutTables() : rules(), elements() {
    uint32_t at = 0;
    for (int r = 0; r < kTotalRules; ++r) {
      const char* pattern = BlockPattern(r);
      rules[r].first = at;
      rules[r].count = pattern ? uint16_t(CutPattern(pattern, &elements[at])) : 0;
      rules[r].prefixLength = pattern ? PatternPrefix(pattern) : 0;
      at += rules[r].count;
    }
  }
};
constexpr nwCutTables kCut;

// What a run tries at a token start: for each list and first character, the
// rules of its index list in rule order, each with its cut elements and the
// set of second characters (folded, 0 for the end of the text) after which it
// can still match. A rule that cannot is passed over without a match; every
// other one is matched as the index list would have it, so the winner is the
// same. The index lists of the rule block are copied from these.
//
// The pattern's first literal characters (up to eight, no capital and none
// from 0x7F on) are also kept as one word, to be compared with eight bytes of
// text at once: a text byte x matches a lower-case letter l when (x | 0x20) == l
// (x is l or its capital) and any other character c only when x == c, which
// is what folding the text gives. The literal elements compared so are not
// walked again.
struct nwLexerCandidate {
  uint64_t second[2] = {};
  uint32_t element = 0;     // the first of its elements in kCut
  uint16_t count = 0;       // the number of its elements
  int16_t tokenId = 0;
  int16_t prefixLength = 0;
  uint8_t prefixChar = 0;   // the pattern's character at prefixLength
  uint8_t rule = 0;         // its number in the list
  uint8_t literalCount = 0; // leading literal elements in literalWord (0-8)
  uint64_t literalWord = 0; // their characters, byte i the i-th
  uint64_t literalFold = 0; // 0x20 in the bytes of letters
  uint64_t literalKeep = 0; // 0xFF in the bytes of literalWord that count
};

// Fills the candidate's literal word from its elements.
constexpr void CutLiteralWord(nwLexerCandidate& k, const nwLexerElement* elements) {
  k.literalCount = 0;
  k.literalWord = k.literalFold = k.literalKeep = 0;
  for (uint32_t i = 0; i < k.count && i < 8; ++i) {
    const uint8_t l = elements[i].literal;
    // A capital in a pattern never equals folded text: the element walk
    // keeps answering that, so the word stops before it.
    if (l == 0 || l >= 0x7F || (l >= 'A' && l <= 'Z')) break;
    k.literalWord |= uint64_t(l) << (8 * i);
    if (l >= 'a' && l <= 'z') k.literalFold |= uint64_t(0x20) << (8 * i);
    k.literalKeep |= uint64_t(0xFF) << (8 * i);
    ++k.literalCount;
  }
}

constexpr uint32_t CountCandidates() {
  uint32_t total = 0;
  for (int l = 0; l < NW_LEXER_LISTS; ++l) {
    for (int c = 0; c < NW_LEXER_INDEX_SIZE; ++c) {
      for (int r = 0; r < kSources[l].count; ++r) total += RuleBegins(kSources[l].rules[r].pattern, c) ? 1 : 0;
    }
  }
  return total;
}
constexpr uint32_t kCandidateCount = CountCandidates();

struct nwCandidateLists {
  uint32_t first[NW_LEXER_LISTS][NW_LEXER_INDEX_SIZE + 1];  // bucket c is [first[c], first[c + 1])
  nwLexerCandidate entries[kCandidateCount];
  constexpr nwCandidateLists() : first(), entries() {
    uint32_t at = 0;
    for (int l = 0; l < NW_LEXER_LISTS; ++l) {
      // A rule whose first element is a class leaves the match in the same
      // state after any member of it: the set of second characters is worked
      // out once for all of them.
      struct Known {
        uint64_t second[2] = {};
        bool set = false;
      } known[256] = {};
      for (int c = 0; c < NW_LEXER_INDEX_SIZE; ++c) {
        first[l][c] = at;
        for (int r = 0; r < kSources[l].count; ++r) {
          const nwRuleText rule = SourceRule(kListStarts.at[l] + r);
          if (!RuleBegins(rule.pattern, c)) continue;
          const nwCutRule& cut = kCut.rules[kListStarts.at[l] + r];
          const nwLexerElement* elements = &kCut.elements[cut.first];
          nwLexerCandidate& k = entries[at++];
          k.element = cut.first;
          k.count = cut.count;
          k.tokenId = rule.tokenId;
          k.prefixLength = cut.prefixLength;
          k.prefixChar = static_cast<uint8_t>(rule.pattern[cut.prefixLength]);
          k.rule = uint8_t(r);
          CutLiteralWord(k, elements);
          const nwLexerElement& head = elements[0];
          const bool inHead = k.count > 0 && !head.literal && ClassMember(head, unsigned(c));
          if (inHead && known[r].set) {
            k.second[0] = known[r].second[0];
            k.second[1] = known[r].second[1];
            continue;
          }
          for (int d = 0; d < NW_LEXER_INDEX_SIZE; ++d) {
            // The two characters as the text would hold them (0: the text
            // ends after the first).
            const char text[2] = {char(c), char(d)};
            bool can = d == 0 ? MatchElements<false>(elements, k.count, text, text + 1) != nullptr
                              : MatchElements<true>(elements, k.count, text, text + 2) != nullptr;
            if (can) k.second[d >> 6] |= uint64_t(1) << (d & 63);
          }
          if (inHead) {
            known[r].second[0] = k.second[0];
            known[r].second[1] = k.second[1];
            known[r].set = true;
          }
        }
      }
      first[l][NW_LEXER_INDEX_SIZE] = at;
    }
  }
};
constexpr nwCandidateLists kCandidates;

// The cut form of a rule of the tables; null for a rule from elsewhere.
const nwCutRule* CutRuleOf(const nwLexerRule& rule) {
  if (!g_tables) return nullptr;
  const nwLexerRule* base = g_tables->rules;
  if (&rule < base || &rule >= base + kTotalRules) return nullptr;
  const int r = int(&rule - base);
  const char* pattern = BlockPattern(r);
  return pattern && rule.pattern == pattern ? &kCut.rules[r] : nullptr;
}

// Eight bytes of text as one word, byte i the i-th.
uint64_t LoadWord(const char* p) {
  uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap64(w);
  return w;
}

// Gives every code of a list that rules can begin with its byte list of rule
// numbers (engine memory), copied from the candidate lists. False when an
// allocation failed (entries left null).
bool FillIndex(int list, uint8_t** index) {
  bool ok = true;
  for (int c = 0; c < NW_LEXER_INDEX_SIZE; ++c) {
    fw_Free(index[c]);
    index[c] = nullptr;
    const uint32_t from = kCandidates.first[list][c];
    const uint32_t n = kCandidates.first[list][c + 1] - from;
    if (n == 0) continue;
    auto* bytes = static_cast<uint8_t*>(fw_Alloc(size_t(n) + 1));
    if (!bytes) {
      ok = false;
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) bytes[i] = kCandidates.entries[from + i].rule;
    bytes[n] = NW_LEXER_INDEX_END;
    index[c] = bytes;
  }
  return ok;
}

void FreeIndexLists() {
  if (!g_tables) return;
  for (int l = 0; l < NW_LEXER_LISTS; ++l) {
    for (int c = 0; c < NW_LEXER_INDEX_SIZE; ++c) {
      fw_Free(g_tables->index[l][c]);
      g_tables->index[l][c] = nullptr;
    }
  }
  g_indexed = false;
}

void Report(nwLexerRun* run, nwTokenSink* sink, int16_t id, char* start, char* end) {
  ++run->counter;
  char saved = *end;
  *end = 0;
  sink->OnToken(id, start, run->counter);
  *end = saved;
}

}  // namespace

int nwLexer::MatchElement(int c, nwLexerMatchState* state) {
  return StepPattern(c, state->pattern, &state->position, &state->plusSeen);
}

const char* nwLexer::MatchRule(const nwLexerRule& rule, const char* start, const char* end) {
  const char* pattern = rule.pattern;
  int n = rule.prefixLength;
  if (n > 0) {
    // The rule needs at least n + 1 characters of text.
    if (end - start <= n) return nullptr;
    if (static_cast<unsigned char>(pattern[n]) != Fold(static_cast<unsigned char>(start[n]))) return nullptr;
  }
  if (const nwCutRule* cut = CutRuleOf(rule)) {
    return MatchCut(&kCut.elements[cut->first], cut->count, start, end);
  }
  // A rule from outside the tables is cut for this call.
  constexpr uint32_t kLocal = 64;
  nwLexerElement local[kLocal];
  uint32_t count = CutPattern(pattern, nullptr);
  nwLexerElement* elements = local;
  if (count > kLocal) {
    elements = static_cast<nwLexerElement*>(fw_Alloc(sizeof(nwLexerElement) * count));
    if (!elements) return nullptr;
  }
  CutPattern(pattern, elements);
  const char* stop = MatchCut(elements, count, start, end);
  if (elements != local) fw_Free(elements);
  return stop;
}

int16_t nwLexer::PrefixLength(const char* pattern) { return PatternPrefix(pattern); }

bool nwLexer::BuildIndex(nwLexerRule* list, uint8_t** index) {
  int count = 0;
  while (list[count].pattern) ++count;
  // Which rules can begin with each code: a bit per (code, rule).
  uint8_t lengths[NW_LEXER_INDEX_SIZE] = {};
  static constexpr int kMaxRules = 255;
  if (count > kMaxRules) return false;
  bool begins[NW_LEXER_INDEX_SIZE][kMaxRules] = {};
  for (int r = 0; r < count; ++r) {
    nwLexerRule& rule = list[r];
    rule.prefixLength = PrefixLength(rule.pattern);
    unsigned char first = static_cast<unsigned char>(rule.pattern[0]);
    if (first == '[') {
      for (int c = 0; c < NW_LEXER_INDEX_SIZE; ++c) {
        nwLexerMatchState state{rule.pattern, 0, 0};
        int m = MatchElement(c, &state);
        if (m == 1 || m == 2) {
          begins[c][r] = true;
          ++lengths[c];
        }
      }
    } else if (first < NW_LEXER_INDEX_SIZE) {
      begins[first][r] = true;
      ++lengths[first];
    }
  }
  bool ok = true;
  for (int c = 0; c < NW_LEXER_INDEX_SIZE; ++c) {
    fw_Free(index[c]);
    index[c] = nullptr;
    if (lengths[c] == 0) continue;
    auto* bytes = static_cast<uint8_t*>(fw_Alloc(size_t(lengths[c]) + 1));
    if (!bytes) {
      ok = false;
      continue;
    }
    int k = 0;
    for (int r = 0; r < count; ++r) {
      if (begins[c][r]) bytes[k++] = uint8_t(r);
    }
    bytes[k] = NW_LEXER_INDEX_END;
    index[c] = bytes;
  }
  return ok;
}

bool nwLexer::Run(nwLexerRun* run, int list, char* text, size_t length, nwTokenSink* sink) {
  if (!run || !sink || list < 0 || list >= NW_LEXER_LISTS) return false;
  if (!g_indexed && !nw_BuildLexerRules()) return false;
  run->position = text;
  run->tokenStart = nullptr;
  run->pendingStart = nullptr;
  run->counter = 0;
  run->mediaTypeSeen = false;
  if (!text) return true;
  // The text ends at `length` or at an earlier zero byte.
  const void* zero = std::memchr(text, 0, length);
  char* end = zero ? static_cast<char*>(const_cast<void*>(zero)) : text + length;
  // The byte at the end (writable, see above) is a zero for the time of the
  // run, so the matcher needs no end test; it is put back before the run
  // returns.
  const char endByte = *end;
  *end = 0;

  const uint32_t* first = kCandidates.first[list];
  const nwLexerCandidate* entries = kCandidates.entries;

  while (run->position < end) {
    char* start = run->position;
    run->tokenStart = start;
    const int c = kFold.map[static_cast<unsigned char>(*start)];
    const int d = start + 1 < end ? kFold.map[static_cast<unsigned char>(start[1])] : 0;
    const size_t left = size_t(end - start);
    int16_t winnerId = 0;
    const char* tokenEnd = nullptr;
    for (const nwLexerCandidate* k = entries + first[c]; k != entries + first[c + 1]; ++k) {
      if (!((k->second[d >> 6] >> (d & 63)) & 1)) continue;
      if (k->tokenId == NW_TOKEN_MEDIA_TYPE && run->mediaTypeSeen) continue;
      // The quick pre-check on the pattern's last literal before a class.
      const int n = k->prefixLength;
      if (n > 0 && (left <= size_t(n) || k->prefixChar != kFold.map[static_cast<unsigned char>(start[n])])) continue;
      if (k->literalCount > 1 && left >= 8) {
        const uint64_t w = LoadWord(start);
        if (((w | k->literalFold) & k->literalKeep) != k->literalWord) continue;
        tokenEnd = MatchEnded(kCut.elements + k->element + k->literalCount, k->count - k->literalCount, start,
                              start + k->literalCount, end);
      } else {
        tokenEnd = MatchEnded(kCut.elements + k->element, k->count, start, start, end);
      }
      if (tokenEnd) {
        winnerId = k->tokenId;
        break;
      }
    }
    if (!tokenEnd) {
      if (!run->pendingStart) run->pendingStart = start;
      ++run->position;
      continue;
    }
    if (run->pendingStart) {
      Report(run, sink, NW_TOKEN_TEXT, run->pendingStart, start);
      run->pendingStart = nullptr;
    }
    char* stop = const_cast<char*>(tokenEnd);
    if (winnerId == NW_TOKEN_HEADER_LINE) {
      // The whole header line, with its folded continuation lines.
      for (;;) {
        auto* lf = static_cast<char*>(std::memchr(stop, '\n', size_t(end - stop)));
        if (!lf) {
          stop = end;
          break;
        }
        if (lf + 1 == end) {
          Report(run, sink, NW_TOKEN_HEADER_LINE, start, end);
          run->position = end;
          *end = endByte;
          return true;
        }
        if (lf[1] == ' ' || lf[1] == '\t') {
          stop = lf + 1;
          continue;
        }
        stop = lf;
        break;
      }
    }
    Report(run, sink, winnerId, start, stop);
    if (winnerId == NW_TOKEN_MEDIA_TYPE) run->mediaTypeSeen = true;
    run->position = stop;
  }
  if (run->pendingStart) {
    Report(run, sink, NW_TOKEN_TEXT, run->pendingStart, end);
    run->pendingStart = nullptr;
  }
  *end = endByte;
  return true;
}

bool nwLexer::Run(nwLexerRun* run, int list, char* text, nwTokenSink* sink) {
  return Run(run, list, text, text ? std::strlen(text) : 0, sink);
}

bool nw_BuildLexerRules() {
  if (!g_tables) {
    g_tables = static_cast<nwLexerTables*>(fw_AllocZero(sizeof(nwLexerTables)));
    if (!g_tables) return false;
  }
  int at = 0;
  for (int l = 0; l < NW_LEXER_LISTS; ++l) {
    g_tables->lists[l] = &g_tables->rules[at];
    for (int r = 0; r < kRuleCounts.count[l]; ++r) {
      g_tables->rules[at] = nwLexerRule{BlockPattern(at), kPatterns.tokenId[at], kCut.rules[at].prefixLength};
      ++at;
    }
    g_tables->rules[at++] = nwLexerRule{nullptr, 0, 0};
  }
  bool ok = true;
  for (int l = 0; l < NW_LEXER_LISTS; ++l) {
    if (!FillIndex(l, g_tables->index[l])) ok = false;
  }
  g_indexed = ok;
  return ok;
}

void nw_FreeLexerIndexes() { FreeIndexLists(); }

void nw_FreeLexerRules() {
  FreeIndexLists();
  fw_Free(g_tables);
  g_tables = nullptr;
}

const nwLexerRule* nw_GetLexerRules(int list) {
  if (!g_tables || list < 0 || list >= NW_LEXER_LISTS) return nullptr;
  return g_tables->lists[list];
}

uint8_t* const* nw_GetLexerIndex(int list) {
  if (!g_tables || list < 0 || list >= NW_LEXER_LISTS) return nullptr;
  return g_tables->index[list];
}

int nw_GetLexerRuleCount(int list) {
  if (list < 0 || list >= NW_LEXER_LISTS) return 0;
  return kRuleCounts.count[list];
}

// The rule block and its index lists live on the engine heap: they are built
// when the network starts and freed when it shuts down, so that a library
// started again never reads with tables of a heap that is gone. What a run
// matches with (the cut patterns and the candidate lists) is read-only data
// the compiler worked out, shared by every start.

