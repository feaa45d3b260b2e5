// The URL and "data:" token rules (see nwUrlLexer.h). The rules are few and
// fixed, so each is written out as code in list order; a rule that would
// take no character does not match.
#include "network/http/nwUrlLexer.h"

namespace {

// The character as the rules see it; the end of the text is -1, outside
// every class.
inline int At(const char* t, size_t i, size_t n) {
  if (i >= n) return -1;
  unsigned char c = static_cast<unsigned char>(t[i]);
  if (c == 0) return -1;
  if (c >= 0x80) return 127;
  if (c >= 'A' && c <= 'Z') return c + 32;
  return c;
}

// Literal pattern: its length when the text starts with it, else 0.
size_t Literal(const char* t, size_t p, size_t n, const char* lit) {
  size_t i = 0;
  for (; lit[i]; ++i)
    if (At(t, p + i, n) != static_cast<unsigned char>(lit[i])) return 0;
  return i;
}

// Advances over characters that are not end and not in `stops`.
size_t SpanNot(const char* t, size_t q, size_t n, const char* stops) {
  for (;;) {
    int c = At(t, q, n);
    if (c < 0) return q;
    for (const char* s = stops; *s; ++s)
      if (c == *s) return q;
    ++q;
  }
}

bool IsLetter(int c) { return c >= 'a' && c <= 'z'; }
bool IsMediaChar(int c) { return c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// List 1. Answers the token's end (p when no rule matched) and its id.
size_t MatchUrl(const char* t, size_t p, size_t n, int16_t* id) {
  const int c0 = At(t, p, n);
  size_t q;
  if (c0 == '/') {
    // 127 "//[/]?[^/?#]+"
    if (At(t, p + 1, n) == '/') {
      q = p + 2;
      if (At(t, q, n) == '/') ++q;
      size_t e = SpanNot(t, q, n, "/?#");
      if (e > q) {
        *id = 127;
        return e;
      }
    }
    // 133 "/[^#?]*"
    *id = 133;
    return SpanNot(t, p + 1, n, "#?");
  }
  if (c0 == '.') {
    if ((q = Literal(t, p, n, "../"))) {  // 134
      *id = 134;
      return SpanNot(t, p + q, n, "#?");
    }
    if ((q = Literal(t, p, n, "./"))) {  // 135
      *id = 135;
      return SpanNot(t, p + q, n, "#?");
    }
  }
  static const struct {
    const char* text;
    int16_t id;
  } kSchemes[] = {{"http:", 122}, {"ftp:", 123}, {"file:", 124}, {"https:", 121},
                  {"tel:", 138},  {"cid:", 120}, {"push:", 139}, {"data:", 126}};
  for (const auto& s : kSchemes) {
    if (c0 == s.text[0] && (q = Literal(t, p, n, s.text))) {
      *id = s.id;
      return p + q;
    }
  }
  if (IsLetter(c0)) {  // 140 "[a-z]+:"
    q = p + 1;
    while (IsLetter(At(t, q, n))) ++q;
    if (At(t, q, n) == ':') {
      *id = 140;
      return q + 1;
    }
  }
  if (c0 == '?') {  // 128 "?[^#]*"
    *id = 128;
    return SpanNot(t, p + 1, n, "#");
  }
  if (c0 == '#') {  // 129 "#[^\r\n]*"
    *id = 129;
    return SpanNot(t, p + 1, n, "\r\n");
  }
  if (c0 >= 0 && c0 != ':' && c0 != '/' && c0 != '#' && c0 != '?') {  // 137 "[^:/#?][^#?]*"
    *id = 137;
    return SpanNot(t, p + 1, n, "#?");
  }
  return p;
}

// List 4.
size_t MatchData(const char* t, size_t p, size_t n, bool mediaTypeSeen, int16_t* id) {
  const int c0 = At(t, p, n);
  size_t q;
  if ((q = Literal(t, p, n, "data:"))) {  // 126
    *id = 126;
    return p + q;
  }
  if ((q = Literal(t, p, n, ";charset"))) {  // 78 ";charset[ \t]*"
    q += p;
    while (At(t, q, n) == ' ' || At(t, q, n) == '\t') ++q;
    *id = 78;
    return q;
  }
  if ((q = Literal(t, p, n, ";base64"))) {  // 89
    *id = 89;
    return p + q;
  }
  if (c0 == ',') {  // 37
    *id = 37;
    return p + 1;
  }
  if (!mediaTypeSeen) {  // 42 "[-a-zA-Z0-9]*/[-a-zA-Z0-9]*", once per run
    q = p;
    while (IsMediaChar(At(t, q, n))) ++q;
    if (At(t, q, n) == '/') {
      ++q;
      while (IsMediaChar(At(t, q, n))) ++q;
      *id = 42;
      return q;
    }
  }
  if (c0 == '=') {  // 46 "=[ \t]*[^\r\n\t;\q']+" (its two variants take less)
    q = p + 1;
    while (At(t, q, n) == ' ' || At(t, q, n) == '\t') ++q;
    size_t e = SpanNot(t, q, n, "\r\n\t;\"'");
    if (e > q) {
      *id = 46;
      return e;
    }
  }
  q = SpanNot(t, p, n, "\"\n\r");  // 54 "[^\q\n\r]*"
  if (q > p) {
    *id = 54;
    return q;
  }
  return p;
}

void Report(nwUrlTokenSink* sink, int16_t id, char* text, size_t start, size_t end, uint32_t* counter) {
  char saved = text[end];
  text[end] = 0;
  ++*counter;
  sink->OnToken(id, text + start, *counter);
  text[end] = saved;
}

}  // namespace

uint32_t nw_RunUrlLexer(int list, char* text, size_t length, nwUrlTokenSink* sink) {
  if (!text || !sink) return 0;
  uint32_t counter = 0;
  bool mediaTypeSeen = false;
  size_t pos = 0;
  size_t pending = length;  // start of unrecognised text; length = none
  while (At(text, pos, length) >= 0) {
    int16_t id = 1;
    size_t end = list == NW_URL_LIST_URL ? MatchUrl(text, pos, length, &id)
                                         : MatchData(text, pos, length, mediaTypeSeen, &id);
    if (end == pos) {
      if (pending == length) pending = pos;
      ++pos;
      continue;
    }
    if (pending != length) {
      Report(sink, 1, text, pending, pos, &counter);
      pending = length;
    }
    if (id == 42) mediaTypeSeen = true;
    Report(sink, id, text, pos, end, &counter);
    pos = end;
  }
  if (pending != length) Report(sink, 1, text, pending, pos, &counter);
  return counter;
}
