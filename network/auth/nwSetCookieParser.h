// Set-Cookie parsing for ICache::SetCookie: the header lexer with the
// Set-Cookie rule of the response grammar turns one Set-Cookie value into
// an nwCookieFields record. Runs on the caller's thread (the UI thread);
// one parser per value.
#pragma once

#include <cstdint>

#include "network/http/text/nwLexer.h"
#include "network/http/text/nwLexerParser.h"
#include "network/http/wire/nwResponseParser.h"

// Turns "set-cookie: <value>\n" into one nwCookieFields (the first name and
// value only; the attributes of the rule).
class nwSetCookieParser : public nwTokenSink, public nwGrammarSink {
 public:
  nwSetCookieParser();
  ~nwSetCookieParser();
  nwSetCookieParser(const nwSetCookieParser&) = delete;
  nwSetCookieParser& operator=(const nwSetCookieParser&) = delete;

  // Parses the value; the cookie made (null when none) stays the parser's
  // until Take.
  void Parse(const char* value);
  nwCookieFields* Cookie() const { return m_cookie; }
  // The cookie, now the caller's (delete), or null.
  nwCookieFields* Take();

  void OnToken(int16_t tokenId, char* text, uint32_t counter) override;
  void OnAction(nwLexerParser* parser, int32_t production, char* text, uint8_t action) override;

 private:
  nwLexerParser m_parser;
  nwCookieFields* m_cookie = nullptr;
  nwHeldCookieAttribute m_held;  // of m_cookie
};

