// The response header parser: runs the header rule list of the lexer over a
// response head (or one part's head of a multipart response), feeds the
// tokens to the response-header grammar (38 productions, one per header) and
// applies each reported action to the request description: framing, media
// type and charset, dates and expiry, locations, challenges, Content-Range,
// the multipart record, Keep-Alive, Content-ID and the Set-Cookie records,
// which go to the cookie policy after their domain check. Also the grammar
// tables (nw_BuildGrammar / nw_FreeGrammar) and nw_ParseStatusCode. Runs on
// the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "network/http/nwLexer.h"
#include "network/http/nwLexerParser.h"
#include "network/http/nwRequestInfo.h"
#include "network/http/nwUrl.h"

// Productions of the response-header list.
enum : int32_t {
  NW_PROD_SET_COOKIE = 0,
  NW_PROD_CONTENT_LENGTH = 1,
  NW_PROD_CONNECTION = 2,
  NW_PROD_LOCATION = 3,
  NW_PROD_CONTENT_TYPE = 4,
  NW_PROD_CHALLENGE = 10,
  NW_PROD_OTHER = 37,
  NW_RESPONSE_PRODUCTIONS = 38,
};

// Builds the grammar tables once (engine memory; a second call keeps them):
// the response-header list, the Set-Cookie list and the HTTP-date list.
// False when memory ran out.
bool nw_BuildGrammar();
// Frees the tables; the lists answer null until built again.
void nw_FreeGrammar();
// The lists (each ends with a null production); null before nw_BuildGrammar.
const nwGrammarProduction* nw_GetResponseGrammar();
const nwGrammarProduction* nw_GetSetCookieGrammar();
const nwGrammarProduction* nw_GetHttpDateGrammar();

// The number after the first blank of a status line ("HTTP/1.1 200 OK" ->
// 200; the line is cut in place after it). *version becomes 10 for a line
// beginning "HTTP/1.0", 11 for any other line with a blank; a line without a
// blank answers 0 and leaves the version.
int32_t nw_ParseStatusCode(char* line, uint8_t* version);

// Cookie record flags.
enum : uint32_t {
  NW_COOKIE_COMMENT = 0x1,
  NW_COOKIE_DOMAIN = 0x2,
  NW_COOKIE_MAX_AGE = 0x4,
  NW_COOKIE_PATH = 0x8,
  NW_COOKIE_PATH_FROM_URL = 0x10,
  NW_COOKIE_EXPIRES = 0x20,
  NW_COOKIE_VERSION = 0x40,
  NW_COOKIE_SECURE = 0x80,
  NW_COOKIE_FROM_HTTPS = 0x100,
  NW_COOKIE_HTTP_ONLY = 0x200,  // not for script access (ICache::GetCookie)
};

// One parsed Set-Cookie value.
struct nwCookieFields {
  fwString name;
  fwString value;
  uint32_t flags = 0;
  fwString comment;
  fwString domain;
  fwString path;
  int32_t maxAge = 0;
  fwString version;
  uint32_t expires = 0;
  fwString key;
};

// Applies one Set-Cookie event of the grammar (3 name, 4 value, 5 domain,
// 6 path, 7 max-age, 8 version, 9 comment, 10 expires, 11 secure, 12
// HttpOnly) to the cookie being built; other actions change nothing.
void nw_ApplyCookieAction(nwCookieFields* cookie, uint8_t action, const char* text);

class nwResponseParser : public nwTokenSink, public nwGrammarSink {
 public:
  nwResponseParser();
  virtual ~nwResponseParser();
  nwResponseParser(const nwResponseParser&) = delete;
  nwResponseParser& operator=(const nwResponseParser&) = delete;

  // Parses a zero-ended header block for the request URL into `info`;
  // nothing happens without a description. The text is changed only for
  // the time of each token.
  void ProcessHeaders(nwUrl* requestUrl, char* text, nwRequestInfo* info);

  void OnToken(int16_t tokenId, char* text, uint32_t counter) override;
  void OnAction(nwLexerParser* parser, int32_t production, char* text, uint8_t action) override;

  // Hooks of a derived parser (RTSP); empty here.
  virtual void OnContentBase(char*, uint8_t) {}
  virtual void OnCSeq(char*, uint8_t) {}
  virtual void OnTransport(char*, uint8_t) {}
  virtual void OnSession(char*, uint8_t) {}
  virtual void OnRtpInfo(char*, uint8_t) {}
  virtual void OnRange(char*, uint8_t) {}
  virtual void OnPublic(char*, uint8_t) {}

  // The optional listener asked whether a type served by a MIME plug-in is
  // handled: (listener, request URL, type) -> 0 no.
  typedef int32_t (*ContentListener)(void* listener, nwUrl* url, const char* type);
  void SetContentListener(ContentListener ask, void* listener) {
    m_askListener = ask;
    m_listener = listener;
  }

  int32_t Age() const { return m_age; }
  // Cookie records still held (those the domain check stopped on a missing
  // settings store).
  int32_t PendingCookies() const { return m_cookies.GetCount(); }

 private:
  void OnCookie(char* text, uint8_t action);
  void OnContentType(char* text, uint8_t action);
  void OnChallenge(char* text, uint8_t action);
  void OnCacheControl(uint8_t action, char* text);
  void OnRefresh(char* text, uint8_t action);
  void ApplyAge(uint32_t* expiry);
  void ProcessCookies();
  void OfferToHostRules(const char* line);

  nwLexerRun m_run;
  nwLexerParser m_parser;
  nwCookieFields* m_cookie = nullptr;
  fwList m_cookies;
  uint8_t m_seen[37] = {};
  nwUrl m_url;
  nwRequestInfo* m_info = nullptr;
  ContentListener m_askListener = nullptr;
  void* m_listener = nullptr;
  int32_t m_age = 0;
  nwAuthChallenge* m_challenge = nullptr;  // the challenge being filled
};
