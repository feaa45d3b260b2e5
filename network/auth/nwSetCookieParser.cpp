// Set-Cookie parsing (see nwSetCookieParser.h).
#include "network/auth/nwSetCookieParser.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "network/http/nwDateParser.h"

namespace {

int32_t Decimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
    if (value > 0x7fffffff) value = 0x7fffffff;
  }
  return int32_t(negative ? -value : value);
}

}  // namespace

// ------------------------------------------------------------ the parser

nwSetCookieParser::nwSetCookieParser() : m_parser(this, nullptr) {}

nwSetCookieParser::~nwSetCookieParser() { delete m_cookie; }

nwCookieFields* nwSetCookieParser::Take() {
  nwCookieFields* c = m_cookie;
  m_cookie = nullptr;
  return c;
}

void nwSetCookieParser::Parse(const char* value) {
  if (!value) return;
  if (!nw_GetSetCookieGrammar()) nw_BuildGrammar();
  m_parser.SetProductions(nw_GetSetCookieGrammar());
  if (!nw_GetSetCookieGrammar()) return;
  const size_t n = std::strlen(value);
  auto* text = static_cast<char*>(fw_Alloc(n + 14));
  if (!text) return;
  std::memcpy(text, "set-cookie: ", 12);
  std::memcpy(text + 12, value, n);
  text[12 + n] = '\n';
  text[13 + n] = 0;
  nwLexerRun run;
  nwLexer::Run(&run, NW_LEX_HEADER, text, this);
  m_parser.Reset();
  fw_Free(text);
}

void nwSetCookieParser::OnToken(int16_t tokenId, char* text, uint32_t) {
  if (tokenId < 0 || tokenId > 255) return;
  switch (tokenId) {
    case 34:  // blanks and tabs
    case 38:  // CR
    case 53:  // a line continuation
    case 55:  // bracketed text
      return;
    case 46: {  // "=" and a value
      char* v = text + 1;
      while (*v == ' ' || *v == '\t') ++v;
      m_parser.Step(46, v);
      return;
    }
    case 54: {  // quoted text: its inside as a word
      const size_t length = std::strlen(text);
      if (length < 2) {
        m_parser.Step(45, text + length);
        return;
      }
      const char saved = text[length - 1];
      text[length - 1] = 0;
      m_parser.Step(45, text + 1);
      text[length - 1] = saved;
      return;
    }
    default:
      m_parser.Step(uint8_t(tokenId), text);
  }
}

void nwSetCookieParser::OnAction(nwLexerParser*, int32_t, char* text, uint8_t action) {
  if (!text) text = const_cast<char*>("");
  if (action == 2) {
    delete m_cookie;
    m_cookie = new (std::nothrow) nwCookieFields();
    return;
  }
  nwCookieFields* c = m_cookie;
  if (!c) return;
  switch (action) {
    case 3:
      if (c->name.IsEmpty()) {
        size_t length = std::strlen(text);
        while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
        if (length && text[length - 1] == '=') --length;
        while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
        c->name.Assign(text, int(length));
      }
      break;
    case 4:
      if (c->value.IsEmpty()) {
        size_t length = std::strlen(text);
        while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
        // A value in double quotes is kept without them.
        if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
          ++text;
          length -= 2;
        }
        c->value.Assign(text, int(length));
      }
      break;
    case 5:
      c->flags |= NW_COOKIE_DOMAIN;
      c->domain = text;
      break;
    case 6:
      c->flags |= NW_COOKIE_PATH;
      c->path = text;
      break;
    case 7:
      c->flags |= NW_COOKIE_MAX_AGE;
      c->maxAge = Decimal(text);
      break;
    case 8:
      c->flags |= NW_COOKIE_VERSION;
      c->version = text;
      break;
    case 9:
      c->flags |= NW_COOKIE_COMMENT;
      c->comment = text;
      break;
    case 10:
      c->flags |= NW_COOKIE_EXPIRES;
      c->expires = nwDateParser().Parse(text);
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

