#include "network/http/text/nwHeadScan.h"

#include <cstdint>
#include <cstring>

namespace {

using T = nwToken;

// What the scan reads after a known name: a line it takes whole, or a value
// of one simple form.
enum class Value : uint8_t {
  Line,        // any other header: the list's header-line token is the whole line
  Digits,      // 1*DIGIT: one word
  HttpDate,    // "Sun, 06 Nov 1994 08:49:37 GMT": one date token
  Connection,  // "close" or "keep-alive": the word's own token
  Quoted,      // a quoted string without CR or inner quote
  Chunked,     // "chunked": its own token
  MediaType,   // a common top-level type "/" subtype, with or without "; charset=" and a common charset
};

// The names the scan knows, in lower case, with the token the list gives
// "Name:" at the start of a line. The list's rules before its header-line
// rule take none of the Line names; the test of the scan checks each entry
// against the list.
struct KnownName {
  const char* name;
  uint8_t length;
  T token;
  Value value;
};
constexpr KnownName kNames[] = {
    {"date", 4, T::Date, Value::HttpDate},
    {"content-type", 12, T::ContentType, Value::MediaType},
    {"content-length", 14, T::ContentLength, Value::Digits},
    {"connection", 10, T::Connection, Value::Connection},
    {"last-modified", 13, T::LastModified, Value::HttpDate},
    {"expires", 7, T::Expires, Value::HttpDate},
    {"etag", 4, T::ETag, Value::Quoted},
    {"transfer-encoding", 17, T::TransferEncoding, Value::Chunked},
    {"server", 6, T::HeaderName, Value::Line},
    {"accept-ranges", 13, T::HeaderName, Value::Line},
    {"vary", 4, T::HeaderName, Value::Line},
    {"via", 3, T::HeaderName, Value::Line},
    {"alt-svc", 7, T::HeaderName, Value::Line},
    {"x-cache", 7, T::HeaderName, Value::Line},
    {"x-powered-by", 12, T::HeaderName, Value::Line},
    {"x-frame-options", 15, T::HeaderName, Value::Line},
    {"x-content-type-options", 22, T::HeaderName, Value::Line},
    {"x-xss-protection", 16, T::HeaderName, Value::Line},
    {"referrer-policy", 15, T::HeaderName, Value::Line},
    {"strict-transport-security", 25, T::HeaderName, Value::Line},
    {"content-security-policy", 23, T::HeaderName, Value::Line},
    {"access-control-allow-origin", 27, T::HeaderName, Value::Line},
};

// The top-level media types and the charsets the scan takes in a
// Content-Type value; the list reads each as one word (none begins with a
// rule of its own, a date or a URL).
constexpr const char* kTopTypes[] = {"text", "image", "application", "audio", "video", "font", "multipart"};
constexpr const char* kCharsets[] = {"utf-8", "iso-8859-1", "us-ascii", "euc-kr", "windows-1252"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-'; }

// text[0 .. n) equals the lower-case word, A-Z folded.
bool SameFolded(const char* text, const char* word, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Lower(text[i]) != word[i]) return false;
  return true;
}

// The sink's calls, counted, each token cut by a zero byte for the call.
class Reporter final : public nwTokenSink {
 public:
  explicit Reporter(nwTokenSink* sink) : m_sink(sink) {}
  void Report(T id, char* start, char* end) {
    const char saved = *end;
    *end = 0;
    m_sink->OnToken(int16_t(id), start, ++m_counter);
    *end = saved;
  }
  // The list's own tokens of a stretch, renumbered into the scan's count.
  void OnToken(int16_t id, char* text, uint32_t) override { m_sink->OnToken(id, text, ++m_counter); }

 private:
  nwTokenSink* m_sink;
  uint32_t m_counter = 0;
};

const KnownName* FindName(const char* name, size_t length) {
  for (const KnownName& k : kNames)
    if (k.length == length && SameFolded(name, k.name, length)) return &k;
  return nullptr;
}

// The end of "Sun, 06 Nov 1994 08:49:37 GMT" at v, or null: the form the
// list's first date rule takes whole (three-letter names, a one- or
// two-digit day, a four-digit year).
const char* DateEnd(const char* v, const char* cr) {
  static constexpr char kShape[] = "Aaa, 0? Aaa 0000 00:00:00 GMT";
  const char* at = v;
  for (const char* s = kShape; *s; ++s) {
    if (at == cr) return nullptr;
    const char c = *at;
    switch (*s) {
      case 'A':
        if (!IsLetter(c)) return nullptr;
        // The first letter of the day is one the date rules begin with.
        if (s == kShape && !std::strchr("mtwfsMTWFS", c)) return nullptr;
        break;
      case 'a':
        if (!IsLetter(c)) return nullptr;
        break;
      case '0':
        if (!IsDigit(c)) return nullptr;
        break;
      case '?':
        // The day's second digit is optional.
        if (!IsDigit(c)) continue;
        break;
      default:
        if (Lower(c) != Lower(*s)) return nullptr;
    }
    ++at;
  }
  return at;
}

// A word of the type list or charset list at v, ending at `end`.
template <size_t N>
bool OneOf(const char* const (&words)[N], const char* v, const char* end) {
  for (const char* w : words) {
    const size_t n = std::strlen(w);
    if (size_t(end - v) == n && SameFolded(v, w, n)) return true;
  }
  return false;
}

bool IsSubtypeChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '+'; }

// Reports the value's tokens (v .. cr, the carriage return at cr) and
// answers true, or reports nothing and answers false when the value is not
// of its simple form.
bool ScanValue(Reporter& out, const KnownName& known, char* line, char* colon, char* v, char* cr) {
  if (v >= cr) return false;
  switch (known.value) {
    case Value::Line:
      return false;
    case Value::Digits:
      for (const char* c = v; c < cr; ++c)
        if (!IsDigit(*c)) return false;
      out.Report(known.token, line, colon + 1);
      out.Report(T::Word, v, cr);
      return true;
    case Value::HttpDate:
      if (DateEnd(v, cr) != cr) return false;
      out.Report(known.token, line, colon + 1);
      out.Report(T::HttpDate, v, cr);
      return true;
    case Value::Connection: {
      const size_t n = size_t(cr - v);
      T word;
      if (n == 5 && SameFolded(v, "close", 5))
        word = T::Close;
      else if (n == 10 && SameFolded(v, "keep-alive", 10))
        word = T::KeepAliveWord;
      else
        return false;
      out.Report(known.token, line, colon + 1);
      out.Report(word, v, cr);
      return true;
    }
    case Value::Quoted:
      if (cr - v < 2 || *v != '"' || cr[-1] != '"') return false;
      for (const char* c = v + 1; c < cr - 1; ++c)
        if (*c == '"' || *c == '\r') return false;
      out.Report(known.token, line, colon + 1);
      out.Report(T::QuotedString, v, cr);
      return true;
    case Value::Chunked:
      if (cr - v != 7 || !SameFolded(v, "chunked", 7)) return false;
      out.Report(known.token, line, colon + 1);
      out.Report(T::Chunked, v, cr);
      return true;
    case Value::MediaType: {
      char* slash = v;
      while (slash < cr && IsLetter(*slash)) ++slash;
      if (slash == cr || *slash != '/' || !OneOf(kTopTypes, v, slash)) return false;
      char* typeEnd = slash + 1;
      while (typeEnd < cr && IsSubtypeChar(*typeEnd)) ++typeEnd;
      if (typeEnd == slash + 1) return false;
      char* charset = nullptr;
      if (typeEnd != cr) {
        // "; charset=" and a charset of the list, to the line's end.
        static constexpr char kParam[] = "; charset=";
        constexpr size_t kParamLength = sizeof kParam - 1;
        if (size_t(cr - typeEnd) <= kParamLength || !SameFolded(typeEnd, kParam, kParamLength)) return false;
        charset = typeEnd + kParamLength;
        if (!OneOf(kCharsets, charset, cr)) return false;
      }
      out.Report(known.token, line, colon + 1);
      out.Report(T::Word, v, typeEnd);
      if (charset) {
        out.Report(T::Semicolon, typeEnd, typeEnd + 1);
        out.Report(T::CharsetParam, typeEnd + 2, charset);
        out.Report(T::Word, charset, cr);
      }
      return true;
    }
  }
  return false;
}

// Reports the tokens of the line (line .. lf, with its LF) when it has the
// common shape, else reports nothing and answers false. On the last line of
// the text the list's header-line token takes the LF along.
bool ScanLine(Reporter& out, char* line, char* lf, bool last) {
  if (lf - line < 3 || lf[-1] != '\r') return false;
  char* cr = lf - 1;
  char* colon = line;
  while (colon < cr && IsNameChar(*colon)) ++colon;
  if (colon == line || colon == cr || *colon != ':') return false;
  const KnownName* known = FindName(line, size_t(colon - line));
  if (!known) return false;
  if (known->value == Value::Line) {
    // The list's header-line token runs to the line's LF (through it on the
    // last line, where no LF token follows).
    out.Report(T::HeaderName, line, last ? lf + 1 : lf);
    if (last) return true;
  } else {
    if (colon + 1 == cr || colon[1] != ' ') return false;
    if (!ScanValue(out, *known, line, colon, colon + 2, cr)) return false;
  }
  out.Report(T::LineFeed, lf, lf + 1);
  return true;
}

}  // namespace

bool nw_LexResponseHead(char* text, size_t length, nwTokenSink* sink) {
  if (!sink) return false;
  if (!text) return true;
  const void* zero = std::memchr(text, 0, length);
  char* const end = zero ? static_cast<char*>(const_cast<void*>(zero)) : text + length;
  Reporter out(sink);
  for (char* line = text; line < end;) {
    auto* lf = static_cast<char*>(std::memchr(line, '\n', size_t(end - line)));
    // The empty line that ends a head: its LF.
    if (lf == line + 1 && *line == '\r' && lf + 1 == end) {
      out.Report(T::LineFeed, lf, lf + 1);
      return true;
    }
    // A line without its LF, a line followed by a folded one, and a last
    // line the scan does not read go to the list with the rest of the head:
    // the list's header-line token would take the folded lines (or the last
    // LF) along.
    const bool last = lf && lf + 1 == end;
    const bool folded = lf && !last && (lf[1] == ' ' || lf[1] == '\t');
    if (!lf || folded || (last && !ScanLine(out, line, lf, true))) {
      nwLexerRun run;
      return nwLexer::Run(&run, NW_LEX_HEADER, line, size_t(end - line), &out);
    }
    if (last) return true;
    if (!ScanLine(out, line, lf, false)) {
      // The line alone (no token of it reaches past its LF), then its LF.
      nwLexerRun run;
      if (!nwLexer::Run(&run, NW_LEX_HEADER, line, size_t(lf - line), &out)) return false;
      out.Report(T::LineFeed, lf, lf + 1);
    }
    line = lf + 1;
  }
  return true;
}
