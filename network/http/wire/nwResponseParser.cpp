// The response header parser: it feeds a head's tokens to the grammar and
// applies what the head says once it is read (see nwResponseParser.h). The
// grammar is in nwResponseGrammar.cpp, the header actions in
// nwResponseActions.cpp.
#include "network/http/wire/nwResponseParser.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "network/http/text/nwDateParser.h"
#include "network/http/text/nwHeadScan.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrlText.h"
#include "network/http/wire/nwCookieStore.h"
#include "network/http/wire/nwHeadObserver.h"
#include "network/http/wire/nwResponseParserInternal.h"

using namespace nw_response;

namespace {

// The spellings of the Content-Type name whose value is kept as received.
constexpr const char* kContentTypeNames[] = {"Content-Type", "Content-type", "content-type"};
constexpr size_t kContentTypeNameLength = 12;

// The first line of text[0 .. length) (its start, or the character after a
// line feed) that begins with one of the spellings; null when none does.
const char* FirstContentTypeLine(const char* text, size_t length) {
  const char* const end = text + length;
  for (const char* line = text; line < end;) {
    if ((*line == 'C' || *line == 'c') && size_t(end - line) >= kContentTypeNameLength) {
      for (const char* name : kContentTypeNames) {
        if (std::memcmp(line, name, kContentTypeNameLength) == 0) return line;
      }
    }
    const void* lf = std::memchr(line, '\n', size_t(end - line));
    if (!lf) break;
    line = static_cast<const char*>(lf) + 1;
  }
  return nullptr;
}

}  // namespace

// --------------------------------------------------------------- status line

int32_t nw_ParseStatusCode(char* line, uint8_t* version) {
  if (!line) return 0;
  char* blank = std::strchr(line, ' ');
  if (!blank) return 0;
  if (version) *version = std::strncmp(line, "HTTP/1.0", 8) == 0 ? 10 : 11;
  char* number = blank + 1;
  if (char* end = std::strchr(number, ' ')) *end = 0;
  return Decimal(number);
}

// ---------------------------------------------------------------- the parser

nwResponseParser::nwResponseParser(nwCookieStore* cookies, nwHeadObserver* observer)
    : m_cookieStore(cookies), m_observer(observer), m_parser(this, nw_GetResponseGrammar()) {}

nwResponseParser::~nwResponseParser() {
  while (!m_cookies.IsEmpty()) DestroyCookie(reinterpret_cast<nwCookieFields*>(m_cookies.RemoveAt(0)));
  m_cookie = nullptr;
}

void nwResponseParser::ProcessHeaders(nwUrl* requestUrl, char* text, nwRequestInfo* info) {
  if (!info) return;
  if (requestUrl && requestUrl->Record() && requestUrl->Record() != m_url.Record()) m_url.Assign(requestUrl);
  m_info = info;
  // Each head starts clean: nothing of an earlier head (whose request
  // information may be gone) carries over.
  std::memset(m_seen, 0, sizeof m_seen);
  m_challenge = nullptr;
  m_cookie = nullptr;
  m_age = 0;
  if (text && *text) {
    const uint16_t status = info->statusCode;
    const uint8_t version = info->httpVersion;
    info->Reset();
    info->statusCode = status;
    info->httpVersion = version;
    if (version == 0 || version == 10) info->flags &= ~NW_INFO_PERSIST_MASK;

    // The Content-Type value as received: the first line that begins with
    // one of the three spellings.
    const size_t length = std::strlen(text);
    const char* at = FirstContentTypeLine(text, length);
    if (at) {
      at += 12;
      if (*at == ' ') ++at;
      if (*at == ':') ++at;
      if (*at == ' ') ++at;
      const char* end = at;
      while (*end && *end != '\n') ++end;
      if (end > at && end[-1] == '\r') --end;
      nwRequestInfo::SetText(&info->contentType, at, int(end - at));
    }
    nwRequestInfo::SetText(&info->rawHeaders, text, int(length));

    if (!nw_GetResponseGrammar()) nw_BuildGrammar();
    m_parser.SetProductions(nw_GetResponseGrammar(), nw_GetResponseGrammarEntries());
    nw_LexResponseHead(text, length, this);
    m_parser.Reset();
    // A last Set-Cookie line without its line end keeps its last attribute.
    m_held.Take(m_cookie);
  }

  // Locations.
  auto resolve = [this](nwUrl& target) {
    if (target.Record() && target.Record()->relative && m_url.Record()) m_url.Resolve(&target);
  };
  resolve(info->location);
  const bool contentLocationGiven = info->contentLocation.Record() != nullptr;
  if (info->statusCode >= 300 && info->statusCode < 400) {
    if (!info->location.Record() && contentLocationGiven) info->location.Assign(&info->contentLocation);
  } else if (contentLocationGiven) {
    info->location.Assign(&info->contentLocation);
  }
  resolve(info->location);

  ProcessCookies();
}

void nwResponseParser::ProcessCookies() {
  while (!m_cookies.IsEmpty()) {
    auto* record = reinterpret_cast<nwCookieFields*>(m_cookies.PeekFirst());
    if (m_cookieStore &&
        !m_cookieStore->TakeResponseCookie(&m_url, record, (m_info->flags & NW_INFO_READ_ONLY) != 0))
      return;
    m_cookies.RemoveAt(0);
    if (m_cookie == record) m_cookie = nullptr;
    DestroyCookie(record);
  }
}

bool nw_RelexCookieToken(nwTokenSink* sink, int16_t tokenId, char* text) {
  if (!sink || !text || tokenId == int16_t(T::Semicolon) || tokenId == int16_t(T::EmptyValue) ||
      tokenId == int16_t(T::QuotedString))
    return false;
  if (!std::strchr(text, ';')) return false;
  // Each piece is lexed within its own bounds (the ";" behind it is cut
  // off for the run and put back), so no token of a piece holds a ";".
  char* piece = text;
  for (;;) {
    char* end = std::strchr(piece, ';');
    const size_t length = end ? size_t(end - piece) : std::strlen(piece);
    if (length > 0) {
      nwLexerRun run;
      nwLexer::Run(&run, NW_LEX_HEADER, piece, length, sink);
    }
    if (!end) return true;
    char semicolon[2] = {';', 0};
    sink->OnToken(int16_t(T::Semicolon), semicolon, 0);
    piece = end + 1;
  }
}

void nwResponseParser::OnToken(int16_t tokenId, char* text, uint32_t) {
  if (m_parser.IsActive() && m_parser.Production() == int32_t(P::SetCookie) &&
      nw_RelexCookieToken(this, tokenId, text))
    return;
  // Ids outside the header list's byte range take the default way.
  switch (tokenId >= 0 && tokenId <= 255 ? T(tokenId) : T::Text) {
    case T::Blank:
    case T::CarriageReturn:
    case T::FoldedLine:
    case T::Bracketed:
      return;
    case T::HeaderName:
      if (m_observer) m_observer->OnHeaderName(&m_url, text);
      m_parser.Step(uint8_t(tokenId), text);
      return;
    case T::Value: {
      char* value = text + 1;
      while (*value == ' ' || *value == '\t') ++value;
      m_parser.Step(uint8_t(T::Value), value);
      return;
    }
    case T::QuotedString: {  // its inside as a word
      size_t length = std::strlen(text);
      if (length < 2) {
        m_parser.Step(uint8_t(T::Word), text + length);
        return;
      }
      char saved = text[length - 1];
      text[length - 1] = 0;
      m_parser.Step(uint8_t(T::Word), text + 1);
      text[length - 1] = saved;
      return;
    }
    default:
      // Outside a header only a header name can start one.
      if (!m_parser.IsActive() && !g_responseEntries[uint8_t(tokenId)]) return;
      m_parser.Step(uint8_t(tokenId), text);
  }
}

void nwResponseParser::ApplyAge(uint32_t* expiry) {
  if (m_age < 0)
    *expiry = Now();
  else if (m_age > 0)
    *expiry -= uint32_t(m_age);
}
