// The OTA request framer, parser and context (see nwOTARequest.h).
#include "network/push/nwOTARequest.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/text/nwBase64.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/wire/nwMessageFraming.h"
#include "network/http/text/nwTextUtil.h"
#include "network/push/nwPushServices.h"

namespace {

using P = nwProduction;
using A = nwAction;

// The old text is freed before the new one is copied, so text must not point into *field. A null
// text just clears the field.
void Replace(char** field, const char* text) {
  fw_Free(*field);
  *field = text ? fw_StrCopy(text) : nullptr;
}

// A copy of the value without the double quotes around it.
char* Unquoted(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  // "abc" in quotes has n = 5 and gives the 3 characters between them.
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') return fw_StrNCopy(text + 1, n - 2);
  return fw_StrCopy(text);
}

// The Digest parameter an action fills: the challenge's own ones, and with
// `answer` also those only an answer carries; kCount for any other action.
nwOTADigestParams::Field DigestField(A action, bool answer) {
  switch (action) {
    case A::AuthDomain: return nwOTADigestParams::kDomain;
    case A::AuthNonce: return nwOTADigestParams::kNonce;
    case A::AuthOpaque: return nwOTADigestParams::kOpaque;
    case A::AuthStale: return nwOTADigestParams::kStale;
    case A::AuthAlgorithm: return nwOTADigestParams::kAlgorithm;
    case A::AuthQop: return nwOTADigestParams::kQop;
    default: break;
  }
  // A challenge stops here: parameters that belong only to an answer, such as the user name or nc,
  // are ignored in it.
  if (!answer) return nwOTADigestParams::kCount;
  switch (action) {
    case A::AuthUsername: return nwOTADigestParams::kUser;
    case A::AuthNc: return nwOTADigestParams::kNc;
    case A::AuthCnonce: return nwOTADigestParams::kCnonce;
    case A::AuthResponse: return nwOTADigestParams::kResponse;
    case A::AuthUri: return nwOTADigestParams::kUri;
    default: return nwOTADigestParams::kCount;
  }
}

// A missing position or a character that is no digit counts as 0, so a short or odd version text
// still gives a number.
int32_t DigitAt(const char* text, size_t i) {
  if (std::strlen(text) <= i) return 0;
  const char c = text[i];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

}  // namespace

// ============================================================ records

nwOTADigestParams::~nwOTADigestParams() {
  for (char*& f : fields) {
    fw_Free(f);
    f = nullptr;
  }
}

// Takes its own copy without quotes; a repeated parameter replaces the earlier one. f must be a
// real field, not kCount, which callers filter out first.
void nwOTADigestParams::Set(Field f, const char* text) {
  fw_Free(fields[f]);
  fields[f] = Unquoted(text);
}

// Leaves method as it is: the start line sets it before Parse calls this, and OnOtherHeader needs
// it afterwards.
void nwOTARequest::Reset() {
  flags = 0;
  Replace(&challengeRealm, nullptr);
  Replace(&authorizationRealm, nullptr);
  if (basicCredentials) {
    // Overwrites the decoded credentials before their memory is given back.
    std::memset(basicCredentials, 0, std::strlen(basicCredentials));
    Replace(&basicCredentials, nullptr);
  }
  delete challenge;
  challenge = nullptr;
  delete authorization;
  authorization = nullptr;
}

// Takes the first four characters of the header's value: "x-wap-cpitag: abcdef" gives "abcd", and
// a shorter value is filled up with zero bytes. Without a colon or a value it answers false and
// leaves tag untouched.
bool nw_OTACpiTag(const char* line, char tag[5]) {
  const char* colon = line ? std::strchr(line, ':') : nullptr;
  if (!colon) return false;
  const char* p = colon + 1;
  while (*p == ' ' || *p == '\t') ++p;
  size_t n = std::strcspn(p, "\r\n");
  if (n == 0) return false;
  if (n > 4) n = 4;
  std::memset(tag, 0, 5);
  std::memcpy(tag, p, n);
  return true;
}

// ============================================================= parser

nwOTARequestParser::nwOTARequestParser(nwOTARequest* request, nwRequestInfo* info, nwCookieStore* cookies,
                                       nwHeadObserver* heads)
    : nwResponseParser(cookies, heads), m_request(request), m_info(info) {}

nwOTARequestParser::~nwOTARequestParser() {
  fw_Free(m_block);
  fw_Free(m_pristine);
}

void nwOTARequestParser::Parse(const char* text) {
  // Comes before the test of the text, so a failed parse leaves no results of an earlier one
  // behind.
  m_request->Reset();
  if (!text || !m_info) return;
  fw_Free(m_block);
  fw_Free(m_pristine);
  // Two copies are made: the header code gets m_block as writable text, while m_pristine stays as
  // received so that LineOf can find whole lines in it.
  m_block = fw_StrCopy(text);
  m_pristine = fw_StrCopy(text);
  if (!m_block || !m_pristine) return;
  m_blockLength = int32_t(std::strlen(m_block));
  ProcessHeaders(nullptr, m_block, m_info);
}

// Finds the full header line around a token. The token must point into m_block; for any other
// pointer the answer is null. The result is not cut at the line's end, so the caller has to do
// that.
const char* nwOTARequestParser::LineOf(const char* text) const {
  if (!m_block || !m_pristine || !text) return nullptr;
  if (text < m_block || text >= m_block + m_blockLength) return nullptr;
  // The same offset is valid in both copies. In "A: 1\nB: 2" a token at "2" has offset 8, and
  // walking back to just after the line feed gives 5, the start of "B: 2".
  const char* at = m_pristine + (text - m_block);
  while (at > m_pristine && at[-1] != '\n') --at;
  return at;
}

// The three WAP and authorization productions are used up here. Everything else goes on to the
// base parser, including the tag header, which is handled in both places.
void nwOTARequestParser::OnAction(nwLexerParser* parser, int32_t production, char* text, uint8_t action) {
  switch (P(production)) {
    case P::WapAuthenticate:
      OnChallengeAction(text, A(action));
      return;
    case P::WapPushOta:
      // Characters 0 and 2 are the two digits: "1.2" gives 10 * 1 + 2 = 12, and a bare "1" gives
      // 10.
      if (A(action) == A::PushOtaVersion && text)
        m_request->otaVersion = uint8_t(10 * DigitAt(text, 0) + DigitAt(text, 2));
      return;
    case P::Authorization:
      OnAuthorizationAction(text, A(action));
      return;
    case P::Other:
      if (text && nw_FindNoCase(text, int32_t(std::strlen(text)), "x-wap-cpitag")) OnOtherHeader(text);
      break;
    default:
      break;
  }
  nwResponseParser::OnAction(parser, production, text, action);
}

void nwOTARequestParser::OnScheme(const char* text, uint32_t basicFlag, uint32_t digestFlag,
                                  nwOTADigestParams** params) {
  // The scheme decides what later parameters do: Digest ones need the object made here, and a
  // Basic value needs its flag. Another scheme sets neither, so its parameters are dropped.
  if (fw_StrICmp(text, "basic") == 0) {
    m_request->flags += basicFlag;
  } else if (fw_StrICmp(text, "digest") == 0) {
    m_request->flags += digestFlag;
    delete *params;
    *params = new (std::nothrow) nwOTADigestParams();
  }
}

void nwOTARequestParser::OnChallengeAction(char* text, A action) {
  nwOTARequest& r = *m_request;
  // An action without text is treated as an empty value, so the string calls below need no null
  // test.
  if (!text) text = const_cast<char*>("");
  nwOTADigestParams::Field field = nwOTADigestParams::kCount;
  switch (action) {
    case A::AuthScheme:
      OnScheme(text, NW_OTA_CHALLENGE_BASIC, NW_OTA_CHALLENGE_DIGEST, &r.challenge);
      return;
    case A::AuthRealm: {
      fw_Free(r.challengeRealm);
      r.challengeRealm = Unquoted(text);
      return;
    }
    case A::AuthStatus: {
      const int32_t length = int32_t(std::strlen(text));
      if (nw_FindNoCase(text, length, "failed_noretry")) {
        // Assigned, not added, since SendResponse compares the flags for equality with this value
        // before it closes.
        r.flags = NW_OTA_GIVEN_UP;
      } else if (nw_FindNoCase(text, length, "failed_retry")) {
        if (++m_retries >= 4) r.flags = NW_OTA_GIVEN_UP;
      }
      return;
    }
    default: field = DigestField(action, false); break;
  }
  if (field == nwOTADigestParams::kCount) return;
  // There is an object only after a Digest scheme and a successful allocation; otherwise the
  // parameter is dropped.
  if (r.challenge) r.challenge->Set(field, text);
}

void nwOTARequestParser::OnAuthorizationAction(char* text, A action) {
  nwOTARequest& r = *m_request;
  if (!text) text = const_cast<char*>("");
  nwOTADigestParams::Field field = nwOTADigestParams::kCount;
  switch (action) {
    case A::AuthScheme:
      OnScheme(text, NW_OTA_AUTH_BASIC, NW_OTA_AUTH_DIGEST, &r.authorization);
      return;
    case A::AuthRealm:
      fw_Free(r.authorizationRealm);
      r.authorizationRealm = Unquoted(text);
      return;
    case A::AuthParam: {
      // Only Basic carries its credentials as one bare value, so the scheme must have been seen
      // first.
      if (!(r.flags & NW_OTA_AUTH_BASIC)) return;
      const size_t n = std::strlen(text);
      // Base64 turns four characters into at most three bytes, so n bytes hold any result and the
      // one extra byte is for the closing zero.
      auto* decoded = static_cast<uint8_t*>(fw_Alloc(n + 1));
      if (!decoded) return;
      nwBase64State state;
      const int32_t length = nw_Base64Decode(&state, text, decoded);
      // A failed decoding or a length beyond the buffer leaves an empty text, not a partial one.
      decoded[length >= 0 && size_t(length) <= n ? length : 0] = 0;
      if (r.basicCredentials) std::memset(r.basicCredentials, 0, std::strlen(r.basicCredentials));
      fw_Free(r.basicCredentials);
      // The request owns the buffer from here on; its Reset clears and frees it.
      r.basicCredentials = reinterpret_cast<char*>(decoded);
      return;
    }
    default: field = DigestField(action, true); break;
  }
  if (field == nwOTADigestParams::kCount) return;
  if (r.authorization) r.authorization->Set(field, text);
}

void nwOTARequestParser::OnOtherHeader(const char* text) {
  nwOTARequest& r = *m_request;
  // Only these two methods have a tag flag, so the start line must have been read before the
  // headers.
  if (r.method != NW_OTA_OPTIONS && r.method != NW_OTA_POST) return;
  // The whole header line: the token is its name.
  const char* line = LineOf(text);
  // Falls back to the token itself when it does not lie in the parsed block.
  if (!line) line = text;
  const size_t n = std::strcspn(line, "\r\n");
  char* copy = fw_StrNCopy(line, n);
  if (!copy) return;
  if (!std::strchr(copy, ':')) {
    r.flags = 0;
  } else {
    // The authentication flags are kept beside the tag's: credentials are
    // checked whatever the header order.
    r.flags = (r.flags & (NW_OTA_AUTH_BASIC | NW_OTA_AUTH_DIGEST)) |
              (r.method == NW_OTA_OPTIONS ? NW_OTA_CPI_OPTIONS : NW_OTA_CPI_POST);
    nw_OTACpiTag(copy, r.cpiTag);
  }
  fw_Free(copy);
}

// ============================================================= framer

nwOTAFramer::~nwOTAFramer() { fw_Free(m_pending); }

// Puts the framer back to expecting a start line and drops bytes that are still pending.
void nwOTAFramer::Restart() {
  fw_Free(m_pending);
  m_pending = nullptr;
  m_pendingLength = 0;
  m_received = 0;
  m_state = kStartLine;
  m_skipHeaders = 0;
}

// Appends to the pending bytes in a new buffer. If memory runs out the old ones stay as they were.
// The closing zero is not counted in m_pendingLength.
bool nwOTAFramer::Keep(const uint8_t* data, int32_t length) {
  auto* joined = static_cast<uint8_t*>(fw_Alloc(size_t(m_pendingLength) + size_t(length) + 1));
  if (!joined) return false;
  if (m_pendingLength) std::memcpy(joined, m_pending, size_t(m_pendingLength));
  if (length) std::memcpy(joined + m_pendingLength, data, size_t(length));
  joined[m_pendingLength + length] = 0;
  fw_Free(m_pending);
  m_pending = joined;
  m_pendingLength += length;
  return true;
}

int32_t nwOTAFramer::BodyStep(const uint8_t* data, int32_t n) {
  const int32_t declared = m_sink->DeclaredLength();
  // With 10 bytes declared, 6 received and 8 arriving, rest is 4: four bytes go to the sink and
  // the other four are dropped. The answer is still 8, so the caller treats all of them as used.
  if (declared != -1 && declared < m_received + n) {
    const int32_t rest = declared - m_received;
    // A body that fits exactly completes below without leaving kBody. Bytes that follow it arrive
    // here with rest 0 and are dropped without a second OnComplete.
    if (rest <= 0) {
      m_state = kDone;
      return n;
    }
    m_received += rest;
    m_sink->OnBody(data, rest);
    m_sink->OnComplete();
    m_state = kDone;
    return n;  // what follows the body is dropped
  }
  // Raised before the sink is called, because the context passes Received() on with the bytes.
  m_received += n;
  m_sink->OnBody(data, n);
  // An undeclared length is -1 and never equals the count, so such a body is not completed here.
  if (m_received == declared) m_sink->OnComplete();
  return n;
}

// Answers length when the data was taken, 0 for empty input and -1 when memory runs out. A start
// line or header block may be split anywhere between calls; it is collected in m_pending until it
// is whole.
int32_t nwOTAFramer::OnData(const uint8_t* data, int32_t length) {
  if (length <= 0 || !data) return 0;
  if (m_state == kDone) return length;
  // Body bytes go straight to the sink without a copy once nothing is pending.
  if (m_state == kBody && m_pendingLength == 0) return BodyStep(data, length);
  if (!Keep(data, length)) return -1;
  int32_t at = 0;
  while (at < m_pendingLength) {
    // Points into m_pending, so the sink must not call OnData or Restart from its callbacks.
    const uint8_t* p = m_pending + at;
    const int32_t left = m_pendingLength - at;
    if (m_state == kStartLine) {
      const void* lf = std::memchr(p, '\n', size_t(left));
      if (!lf) break;
      int32_t lineLength = int32_t(static_cast<const uint8_t*>(lf) - p);
      // For "POST /\r\n" the line feed is at 7; the carriage return before it is left out, so 6
      // characters are copied and at moves on by 8.
      char* line = nw_CopyHeadText(p, lineLength > 0 && p[lineLength - 1] == '\r' ? lineLength - 1 : lineLength);
      at += lineLength + 1;
      m_state = kHeaders;
      if (line) m_sink->OnStartLine(line);
      fw_Free(line);
    } else if (m_state == kHeaders) {
      int32_t headLength = 0;
      int32_t consumed = 0;
      // A header block may be empty: the empty line comes at once.
      if (p[0] == '\n') {
        consumed = 1;
      } else if (left >= 2 && p[0] == '\r' && p[1] == '\n') {
        consumed = 2;
      } else {
        consumed = nw_ScanHead(p, left, &headLength);
        // The block is not complete yet; it stays pending and is scanned again from its start with
        // the next data.
        if (consumed == 0) break;
      }
      char* text = headLength > 0 ? nw_CopyHeadText(p, headLength) : nullptr;
      char none[1] = {0};
      at += consumed;
      // Set before OnHeaders, since the context tests for kBody there and may finish the request
      // at once.
      m_state = kBody;
      m_received = 0;
      // A block marked for skipping is used up without a report, and the body begins after it.
      if (m_skipHeaders) {
        m_skipHeaders = 0;
      } else if (text || headLength == 0) {
        m_sink->OnHeaders(text ? text : none);
        // With a declared length of 0 no body byte may ever come, so the request completes now.
        // The state is tested again because the context may already have finished it in OnHeaders.
        if (m_state == kBody && m_sink->DeclaredLength() == 0) {
          m_state = kDone;
          m_sink->OnComplete();
        }
      }
      fw_Free(text);
    } else if (m_state == kBody) {
      at += BodyStep(p, left);
    } else {
      at = m_pendingLength;
    }
  }
  // The rest stays pending.
  if (at >= m_pendingLength) {
    fw_Free(m_pending);
    m_pending = nullptr;
    m_pendingLength = 0;
  } else if (at > 0) {
    // What is left is the start of an unfinished line or block. Source and target can overlap,
    // hence memmove.
    std::memmove(m_pending, m_pending + at, size_t(m_pendingLength - at));
    m_pendingLength -= at;
    m_pending[m_pendingLength] = 0;
  }
  return length;
}

// ============================================================ context

nwOTARequestContext* nwOTARequestContext::Create(nwOTARequestSink* owner, nwPushServices& services) {
  auto* c = new (std::nothrow) nwOTARequestContext(owner, services);
  if (!c) return nullptr;
  c->m_info = new (std::nothrow) nwRequestInfo();
  if (!c->m_info) {
    // Deleted directly because no reference has been taken yet; a successful Create hands the
    // caller the one added below.
    delete c;
    return nullptr;
  }
  c->AddRef();
  return c;
}

nwOTARequestContext::~nwOTARequestContext() {
  m_request.Reset();
  delete m_info;
}

int32_t nwOTARequestContext::Feed(const uint8_t* data, int32_t length) {
  // The sink calls made from OnData can lead the session to release this context. The extra
  // reference keeps it and its framer alive until the call is over.
  AddRef();
  const int32_t r = m_framer.OnData(data, length);
  Release();
  return r;
}

void nwOTARequestContext::OnStartLine(char* line) {
  // Compares only the start of the line, with case. The path is not looked at here.
  if (line && std::strncmp(line, "OPTIONS", 7) == 0)
    m_request.method = NW_OTA_OPTIONS;
  else if (line && std::strncmp(line, "POST", 4) == 0)
    m_request.method = NW_OTA_POST;
  else
    m_request.method = NW_OTA_OTHER;
}

void nwOTARequestContext::OnHeaders(char* text) {
  if (!text) return;
  m_request.flags = 0;
  {
    // The parser lives only for this block: its results are in m_request and m_info, and its text
    // copies are gone before the owner is called.
    nwOTARequestParser parser(&m_request, m_info, m_services.CookieStore(), m_services.SessionHeads());
    parser.Parse(text);
  }
  // The session clears the owner when it moves to another request or is destroyed.
  if (!m_owner) return;
  m_owner->OnRequestHeaders();
  if (m_request.method == NW_OTA_OPTIONS) {
    // An OPTIONS request without a body is complete with its head.
    if (m_info->contentLength <= 0 && m_framer.State() == nwOTAFramer::kBody) {
      m_framer.Finish();
      m_owner->OnRequestComplete(0);
    }
  } else if (m_info->contentRange) {
    // With a content range the next header block belongs to the body part, so the framer passes
    // over it without a report.
    m_framer.SkipNextHeaders();
  }
}

void nwOTARequestContext::OnBody(const uint8_t* data, int32_t length) {
  if (m_owner) m_owner->OnRequestBody(data, length, m_framer.Received(), DeclaredLength());
}

void nwOTARequestContext::OnComplete() {
  if (!m_owner) return;
  // With a range this is the size of the whole, not of the part received.
  const int32_t length = m_info->contentRange ? int32_t(m_info->contentRange->total) : m_info->contentLength;
  m_owner->OnRequestComplete(length);
}

// -1 stands for no known length; the framer then neither cuts nor completes the body by count.
int32_t nwOTARequestContext::DeclaredLength() { return m_info ? m_info->contentLength : -1; }
