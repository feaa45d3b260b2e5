// The response header parser: runs the header rule list of the lexer over a
// response head (or one part's head of a multipart response), feeds the
// tokens to the response-header grammar (38 productions, one per header) and
// applies each reported action to the request description: framing, media
// type and charset, dates and expiry, locations, challenges, Content-Range,
// the multipart record, Keep-Alive, Content-ID. The Set-Cookie records go to
// the cookie store the parser was given, which judges them; header names,
// group stamps and media types go to its head observer. Also the grammar
// tables (nw_BuildGrammar / nw_FreeGrammar) and nw_ParseStatusCode. Runs on
// the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"
#include "network/http/text/nwLexer.h"
#include "network/http/text/nwLexerParser.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/url/nwUrl.h"

// The productions of the response-header list, one per header (the
// production's index in the list).
enum class nwProduction : int32_t {
  SetCookie = 0,  // Set-Cookie, Set-Cookie2
  ContentLength = 1,
  Connection = 2,  // Connection, Proxy-Connection
  Location = 3,
  ContentType = 4,
  ContentDisposition = 5,
  TransferEncoding = 6,
  LastModified = 7,
  ContentLocation = 8,
  Date = 9,
  Authenticate = 10,  // WWW-Authenticate, Proxy-Authenticate
  CacheControl = 11,
  Expires = 12,
  Pragma = 13,
  ContentEncoding = 14,  // Content-Encoding, Content-Coding
  ContentRange = 15,
  Age = 16,
  ETag = 17,
  KeepAlive = 18,
  ContentId = 19,
  ContentTransferEncoding = 20,
  ContentDescription = 21,
  ContentEternity = 22,  // Content-Eternity, S-Cache
  WapAuthenticate = 23,  // X-WAP-Authenticate
  WapPushOta = 24,  // X-WAP-Push-OTA
  Authorization = 25,
  WapApplicationId = 26,  // X-WAP-Application-Id
  ContentBase = 27,
  CallbackNumber = 28,
  ReportSpam = 29,
  Refresh = 30,
  CSeq = 31,
  Transport = 32,
  Session = 33,
  RtpInfo = 34,
  Range = 35,
  Public = 36,
  Other = 37,  // any other header line
  Count = 38,
};
constexpr int32_t NW_RESPONSE_PRODUCTIONS = int32_t(nwProduction::Count);

// The action codes the response grammar reports. A code keeps one meaning
// within a production; a few codes serve two productions under two names.
enum class nwAction : uint8_t {
  None = NW_ACTION_NONE,
  Repeat = NW_ACTION_REPEAT,
  HeaderStart = 2,  // the header's name: every production's first action
  // Set-Cookie attributes (nw_ApplyCookieAction).
  CookieName = 3,
  CookieValue = 4,
  CookieDomain = 5,
  CookiePath = 6,
  CookieMaxAge = 7,
  CookieVersion = 8,
  CookieComment = 9,
  CookieExpires = 10,
  CookieSecure = 11,
  CookieHttpOnly = 12,
  // The ";" after an attribute's value (the held attribute is taken), or
  // more text after it (the held attribute is dropped).
  CookieAttributeTaken = 110,
  CookieAttributeDropped = 111,
  // Content-Disposition.
  DispositionType = CookieName,
  DispositionParam = CookieValue,
  // Expires given as a number of seconds.
  ExpiresSeconds = CookieMaxAge,
  ContentLengthValue = 13,
  ConnectionClose = 14,
  ConnectionKeepAlive = 15,
  // Location and Refresh URLs: absolute, relative, or a word read as a URL
  // only when the settings ask for it.
  AbsoluteUrl = 16,
  RelativeUrl = 17,
  ForcedUrl = 18,
  // Content-Type.
  MediaType = 20,
  Charset = 22,
  Boundary = 41,
  MultipartStart = 42,
  MultipartType = 43,
  MultipartStartInfo = 44,
  DateValue = 21,  // Date, Last-Modified, Expires
  // Transfer-Encoding.
  TransferEncodingOther = 23,
  Chunked = 24,
  // Content-Location.
  ContentLocationAbsolute = 25,
  ContentLocationRelative = 26,
  // Cache-Control.
  NoStore = 19,
  PrivateFields = 27,
  NoCacheFields = 28,
  MustRevalidate = 29,
  NoTransform = 30,
  CacheExtension = 31,
  PublicCache = 37,
  MaxAge = 38,
  NoCache = 39,
  Private = 40,
  // Pragma.
  PragmaNoCache = 34,
  PragmaOther = 35,
  ContentIdValue = 45,
  // Content-Eternity.
  EternityValue = 47,
  CacheGroup = 48,
  GroupStamp = 49,
  // RTSP headers (CSeq, Session, RTP-Info, Range, Transport, Public).
  CSeqValue = 50,
  SessionValue = 52,
  RtpInfoName = 53,
  RtpInfoValue = 54,
  RangeUnit = 55,
  RangeValue = 56,
  ClientPort = 57,
  ServerPort = 58,
  Source = 59,
  TransportProfile = 60,
  PublicMethod = PublicCache,
  // Content-Transfer-Encoding.
  Base64 = 61,
  QuotedPrintable = 62,
  EightBit = 63,
  SevenBit = 64,
  Binary = 65,
  ContentTransferOther = 66,
  // Content-Range.
  ContentRangeUnit = 67,
  ContentRangeSpec = 69,
  // Content-Encoding.
  Gzip = 70,
  Compress = 71,
  Deflate = 72,
  AgeValue = 73,
  RefreshDelay = 74,
  // Challenges and credentials: the scheme and the parameters.
  AuthScheme = 33,
  AuthDomain = 85,
  AuthNonce = 86,  // also the token after an NTLM scheme
  AuthOpaque = 87,
  AuthStale = 88,
  AuthAlgorithm = 89,
  AuthQop = 90,
  AuthQopList = 91,
  AuthRealm = 92,
  AuthStatus = 93,
  AuthUsername = 94,
  AuthNc = 95,
  AuthCnonce = 96,
  AuthResponse = 97,
  AuthUri = 98,
  AuthParam = 104,  // a parameter of Authorization without a name of its own
  ContentBaseValue = 99,
  // ETag.
  ETagValue = 100,
  ETagWeak = 101,
  // Keep-Alive.
  KeepAliveTimeout = 102,
  KeepAliveMax = 103,
  PushOtaVersion = 105,
  ApplicationId = 106,
  CallbackNumberValue = 107,
  ReportSpamValue = 108,
  End = NW_ACTION_END,  // the header's line ended
};

// Builds the grammar tables once (engine memory; a second call keeps them):
// the response-header list, the Set-Cookie list and the HTTP-date list.
// False when memory ran out.
bool nw_BuildGrammar();
// Frees the tables; the lists answer null until built again.
void nw_FreeGrammar();
// The lists (each ends with a null production); null before nw_BuildGrammar.
const nwGrammarProduction* nw_GetResponseGrammar();
// The response list's entry table (nw_BuildGrammarEntryTable); null before
// nw_BuildGrammar.
const uint8_t* nw_GetResponseGrammarEntries();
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

// Applies one Set-Cookie action of the grammar (CookieName ... CookieHttpOnly)
// to the cookie being built; other actions change nothing. A Max-Age past
// the 32-bit range is taken as its nearest end.
void nw_ApplyCookieAction(nwCookieFields* cookie, nwAction action, const char* text);

// In a Set-Cookie line every ";" ends an attribute, but a few tokens run
// over one (a URL or a word with its query, a word with a colon that the
// lexer takes for a header name and extends to the line end) and would
// carry the attributes after it away. Such a token is read again piece by
// piece: each piece between two ";" is lexed on its own into `sink`, with a
// Semicolon token between them. False (nothing done) for a token without a
// ";", a quoted text, "=" before its ";" (an empty value) or a ";" itself.
bool nw_RelexCookieToken(nwTokenSink* sink, int16_t tokenId, char* text);

// The attribute of a Set-Cookie value whose value was read (CookieDomain ...
// CookieExpires) while its end is not yet reached: the ";" or the line end
// after it takes it into the cookie, more text before that drops it (the
// whole value was not one word). Each parser of the Set-Cookie rule holds
// one.
class nwHeldCookieAttribute {
 public:
  // Handles one Set-Cookie action for `cookie` (null: nothing is kept):
  // attribute values are held, CookieAttributeTaken and End take the held
  // one, CookieAttributeDropped drops it, the rest go to
  // nw_ApplyCookieAction at once.
  void OnAction(nwCookieFields* cookie, nwAction action, const char* text);
  // Takes the held attribute, if any, into `cookie` (null: drops it).
  void Take(nwCookieFields* cookie);
  void Drop();
  bool Holds() const { return m_action != nwAction::None; }

 private:
  nwAction m_action = nwAction::None;
  fwString m_text;
};

class nwCookieStore;
class nwHeadObserver;

class nwResponseParser : public nwTokenSink, public nwGrammarSink {
 public:
  // The cookie store takes the Set-Cookie records, the observer what the
  // head says beyond the request description; either may be null (the
  // records are then dropped, the rest is not reported).
  nwResponseParser(nwCookieStore* cookies, nwHeadObserver* observer);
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
  // Cookie records still held (those the cookie store could not judge yet).
  int32_t PendingCookies() const { return m_cookies.GetCount(); }

 private:
  void OnCookie(char* text, nwAction action);
  void OnContentType(char* text, nwAction action);
  void OnChallenge(char* text, nwAction action);
  void OnCacheControl(nwAction action, char* text);
  void OnRefresh(char* text, nwAction action);
  void ApplyAge(uint32_t* expiry);
  void ProcessCookies();

  nwCookieStore* m_cookieStore;
  nwHeadObserver* m_observer;
  nwLexerParser m_parser;
  nwCookieFields* m_cookie = nullptr;
  nwHeldCookieAttribute m_held;  // of m_cookie
  fwList m_cookies;
  uint8_t m_seen[37] = {};
  nwUrl m_url;
  nwRequestInfo* m_info = nullptr;
  ContentListener m_askListener = nullptr;
  void* m_listener = nullptr;
  int32_t m_age = 0;
  nwAuthChallenge* m_challenge = nullptr;  // the challenge being filled
};
