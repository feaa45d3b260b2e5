// The response parser's actions: what each header's grammar steps write into
// the request information (see nwResponseParser.h).
#include "network/http/wire/nwResponseParser.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "network/http/text/nwDateParser.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrlText.h"
#include "network/http/wire/nwHeadObserver.h"
#include "network/http/wire/nwResponseParserInternal.h"

using namespace nw_response;

namespace {

// A Keep-Alive timeout in seconds as milliseconds, computed wide and
// clamped to what the field holds (negative values count as 0).
int32_t TimeoutMs(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  // A minus sign ends the reading at once, so "-5" gives 0 and the digit loop only ever builds a
  // value of 0 or more.
  if (*text == '-') return 0;
  if (*text == '+') ++text;
  int64_t seconds = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    seconds = seconds * 10 + (*text - '0');
    // Tested after each digit, so the 64-bit sum stays small however long the number is. The limit
    // is 2147483: that still gives 2147483000 ms, while 2147484 returns INT32_MAX.
    if (seconds > INT32_MAX / 1000) return INT32_MAX;
  }
  return int32_t(seconds * 1000);
}

// A decimal value ("-" or "+" first allowed, blanks before it), its
// digits read until the first other character; beyond the 32-bit range it
// is the range's nearest end.
int32_t SaturatedDecimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // The sum is held at 2147483648, one above INT32_MAX, because that is the size of the lowest
    // negative value. "-9999999999" ends as -2147483648 and the same digits without a sign as
    // 2147483647.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) return int32_t(-v);
  return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

}  // namespace

// Takes one grammar step (production, action and token text) and stores it in m_info or passes it
// to the method for that header. Several branches change text in place, as they lower-case it
// before comparing.
void nwResponseParser::OnAction(nwLexerParser*, int32_t productionIndex, char* text, uint8_t code) {
  nwRequestInfo* info = m_info;
  const A action = A(code);
  if (!info || action == A::Repeat) return;
  // Only the opening step of a repeated header is skipped; its value steps still run. A second
  // Content-Range therefore writes into the record made for the first, and a second
  // WWW-Authenticate does not clear the challenges already gathered. Set-Cookie is exempt because
  // each such header needs its own record.
  if (action == A::HeaderStart && productionIndex != int32_t(P::SetCookie) &&
      productionIndex < int32_t(sizeof m_seen)) {
    if (m_seen[productionIndex]) return;
    m_seen[productionIndex] = 1;
  }
  if (!text) text = const_cast<char*>("");
  switch (P(productionIndex)) {
    case P::SetCookie:
      OnCookie(text, action);
      break;
    case P::ContentLength:
      if (action == A::ContentLengthValue) info->contentLength = Decimal(text);
      break;
    case P::Connection:
      // With httpVersion 0 or 10 the header is passed over and the persistence bits stay as they
      // were.
      if (info->httpVersion == 0 || info->httpVersion == 10) break;
      if (action == A::ConnectionClose || action == A::ConnectionKeepAlive) {
        info->flags = (info->flags & ~NW_INFO_PERSIST_MASK) |
                      (action == A::ConnectionKeepAlive ? NW_INFO_PERSIST_KEEP_ALIVE : NW_INFO_PERSIST_CLOSE);
      }
      break;
    case P::Location:
      if (action == A::AbsoluteUrl) {
        info->location.Parse(text);
      } else if (action == A::RelativeUrl) {
        info->location.Parse(text);
        // A relative target is completed from m_url, which an earlier Content-Base header may have
        // replaced. If m_url has no record, the target stays relative.
        if (info->location.Record() && info->location.Record()->relative && m_url.Record())
          m_url.Resolve(&info->location);
      } else if (action == A::ForcedUrl) {
        // The grammar reports ForcedUrl when the Location value reads as a header name. It is
        // parsed only if the setting is on, and it is not resolved against m_url.
        if (ReadHttpSetting<uint8_t>("LOCATION_PARSING_FORCE", CFG_TYPE_BOOL, 0)) info->location.Parse(text);
      }
      break;
    case P::ContentType:
      OnContentType(text, action);
      break;
    case P::ContentDisposition:
      if (action == A::DispositionType) {
        LowerInPlace(text);
        // The grammar returns to the same state after each ";", so a parameter's name also arrives
        // as DispositionType. In "attachment; filename=a.txt" both "attachment" and "filename"
        // come here; this test keeps the second from replacing the first.
        if (std::strcmp(text, "attachment") == 0 || std::strcmp(text, "inline") == 0)
          nwRequestInfo::SetText(&info->dispositionType, text);
      } else if (action == A::DispositionParam) {
        nwRequestInfo::SetText(&info->dispositionParam, text);
      }
      break;
    case P::TransferEncoding:
      if (action == A::Chunked) info->flags |= NW_INFO_CHUNKED;
      break;
    case P::LastModified:
      if (action == A::DateValue) info->lastModified = nwDateParser().Parse(text);
      break;
    case P::ContentLocation:
      if (action == A::ContentLocationAbsolute || action == A::ContentLocationRelative)
        info->contentLocation.Parse(text);
      break;
    case P::Date:
      if (action == A::DateValue) info->date = nwDateParser().Parse(text);
      break;
    case P::Authenticate:
      OnChallenge(text, action);
      break;
    case P::CacheControl:
      OnCacheControl(action, text);
      break;
    case P::Expires:
      if (action == A::DateValue) {
        // A max-age seen earlier has already set expiry and wins over the date. A max-age seen
        // later overwrites it in OnCacheControl, so for a nonzero max-age the order of the two
        // headers does not matter.
        if (info->expiry == 0) {
          info->expiry = nwDateParser().Parse(text);
          ApplyAge(&info->expiry);
          info->flags &= ~NW_INFO_MUST_REVALIDATE;
        }
      } else if (action == A::ExpiresSeconds) {
        if (Decimal(text) < 0) info->expiry = Now();
      }
      break;
    case P::Pragma:
      if (action == A::PragmaNoCache) info->flags |= NW_INFO_NO_CACHE | NW_INFO_NO_STORE;
      break;
    case P::ContentEncoding:
      if (action == A::Gzip || action == A::Compress || action == A::Deflate) info->flags |= NW_INFO_ENCODED;
      break;
    case P::ContentRange:
      if (action == A::HeaderStart) {
        // The new record is made before the old one is deleted, so a failed allocation leaves the
        // old one in place.
        auto* range = new (std::nothrow) nwContentRange();
        if (range) {
          delete info->contentRange;
          info->contentRange = range;
        }
      } else if (action == A::ContentRangeSpec && info->contentRange) {
        const char* p = text;
        // For "0-499/1234" first becomes 0, last 499 and total 1234. A part whose "-" or "/" is
        // absent keeps the value it had.
        info->contentRange->first = uint32_t(Decimal(p));
        const char* dash = std::strchr(p, '-');
        if (dash) info->contentRange->last = uint32_t(Decimal(dash + 1));
        const char* slash = std::strchr(p, '/');
        if (slash) info->contentRange->total = uint32_t(Decimal(slash + 1));
      }
      break;
    case P::Age:
      // The first nonzero Age counts. If an expiry is already known it is adjusted here; if not,
      // the ApplyAge calls that follow a new expiry do it, so Age may come before or after the
      // header that sets the lifetime.
      if (action == A::AgeValue && m_age == 0) {
        m_age = Decimal(text);
        if (info->expiry) ApplyAge(&info->expiry);
      }
      break;
    case P::ETag:
      if (action == A::ETagWeak) {
        info->etagWeak = 1;
      } else if (action == A::ETagValue && *text) {
        nwRequestInfo::SetText(&info->etag, text);
      }
      break;
    case P::KeepAlive:
      if (action == A::KeepAliveTimeout) info->keepAliveTimeoutMs = TimeoutMs(text);
      if (action == A::KeepAliveMax) info->keepAliveMax = int16_t(Decimal(text));
      break;
    case P::ContentId:
      if (action == A::ContentIdValue) {
        size_t length = std::strlen(text);
        // Takes off the angle brackets: "<abc>" has length 5, so keep goes from 4 to 3 and "abc"
        // is stored. "<abc" keeps 3 characters as well. A text shorter than 3, such as "<>", is
        // stored unchanged.
        if (length >= 3 && text[0] == '<') {
          size_t keep = length - 1;
          if (text[length - 1] == '>') --keep;
          nwRequestInfo::SetText(&info->contentId, text + 1, int(keep));
        } else {
          nwRequestInfo::SetText(&info->contentId, text);
        }
      }
      break;
    case P::ContentTransferEncoding:
      switch (action) {
        case A::Base64: info->transferEncoding = NW_TE_BASE64; break;
        case A::QuotedPrintable: info->transferEncoding = NW_TE_QUOTED_PRINTABLE; break;
        case A::EightBit: info->transferEncoding = NW_TE_8BIT; break;
        case A::SevenBit: info->transferEncoding = NW_TE_7BIT; break;
        case A::Binary: info->transferEncoding = NW_TE_BINARY; break;
        case A::ContentTransferOther: info->transferEncoding = NW_TE_OTHER; break;
        default: break;
      }
      break;
    case P::ContentEternity:
      if (action == A::EternityValue) {
        info->flags |= NW_INFO_ETERNITY;
        info->eternity = uint32_t(Decimal(text));
        // The default group, set with the value because the grammar reads the value first. A
        // non-empty group later in the same header replaces it.
        info->cacheGroup = "Bisk";
      } else if (action == A::CacheGroup && *text) {
        info->cacheGroup = text;
      } else if (action == A::GroupStamp && m_observer) {
        m_observer->OnGroupStamp(text);
      }
      break;
    case P::WapApplicationId:
      if (action == A::ApplicationId) nwRequestInfo::SetText(&info->applicationId, text);
      break;
    case P::ContentBase:
      if (action == A::ContentBaseValue) {
        // From here on, relative Location and Refresh targets resolve against this base; headers
        // handled earlier used the previous m_url.
        m_url.Parse(text);
        OnContentBase(text, code);
      }
      break;
    case P::CallbackNumber:
      if (action == A::CallbackNumberValue) nwRequestInfo::SetText(&info->callbackNumber, text);
      break;
    case P::ReportSpam:
      if (action == A::ReportSpamValue) nwRequestInfo::SetText(&info->reportSpam, text);
      break;
    case P::Refresh:
      OnRefresh(text, action);
      break;
    case P::CSeq:
      OnCSeq(text, code);
      break;
    case P::Transport:
      OnTransport(text, code);
      break;
    case P::Session:
      OnSession(text, code);
      break;
    case P::RtpInfo:
      OnRtpInfo(text, code);
      break;
    case P::Range:
      OnRange(text, code);
      break;
    case P::Public:
      OnPublic(text, code);
      break;
    default:  // Content-Description, the WAP challenge, push and credentials, others: nothing here
      break;
  }
}

void nwResponseParser::OnCookie(char* text, A action) {
  if (action == A::HeaderStart) {
    // Settles an attribute still held for the previous cookie before m_cookie moves on, so it
    // cannot end up in the new record.
    m_held.Take(m_cookie);
    auto* record = new (std::nothrow) nwCookieFields();
    if (!record) {
      m_cookie = nullptr;
      return;
    }
    // Once added, the record belongs to the m_cookies list and m_cookie only points at it. If
    // adding fails it is destroyed here, and with m_cookie null the rest of this header's steps
    // have no effect.
    if (!m_cookies.AddTail(reinterpret_cast<fwWord>(record))) {
      DestroyCookie(record);
      m_cookie = nullptr;
      return;
    }
    if (m_url.Record() && m_url.Record()->scheme == NW_SCHEME_HTTPS) record->flags |= NW_COOKIE_FROM_HTTPS;
    m_cookie = record;
    return;
  }
  if (action == A::End) {
    // A last attribute with no ";" after it, as in "a=b; path=/", is still held when the line
    // ends, so End has to take it before the cookie is let go.
    m_held.Take(m_cookie);
    m_cookie = nullptr;
    return;
  }
  m_held.OnAction(m_cookie, action, text);
}

void nwHeldCookieAttribute::OnAction(nwCookieFields* cookie, A action, const char* text) {
  switch (action) {
    case A::CookieDomain:
    case A::CookiePath:
    case A::CookieMaxAge:
    case A::CookieVersion:
    case A::CookieComment:
    case A::CookieExpires:
      // These values wait until the grammar has seen what follows them. For "Max-Age=10;" the 10
      // is held and the ";" applies it; for "Max-Age=10 x;" the extra word drops it.
      Take(cookie);
      m_action = action;
      m_text = text ? text : "";
      break;
    case A::CookieAttributeTaken:
    case A::End:
      Take(cookie);
      break;
    case A::CookieAttributeDropped:
      Drop();
      break;
    default:
      // Name, value, Secure and HttpOnly need no such wait and go to the cookie at once.
      nw_ApplyCookieAction(cookie, action, text);
      break;
  }
}

void nwHeldCookieAttribute::Take(nwCookieFields* cookie) {
  if (m_action == A::None) return;
  const A action = m_action;
  // The held action is cleared even when cookie is null, so a value meant for a cookie that could
  // not be made does not reach the next one.
  m_action = A::None;
  nw_ApplyCookieAction(cookie, action, m_text.GetString() ? m_text.GetString() : "");
  m_text.Empty();
}

void nwHeldCookieAttribute::Drop() {
  m_action = A::None;
  m_text.Empty();
}

void nw_ApplyCookieAction(nwCookieFields* c, A action, const char* text) {
  if (!c) return;
  if (!text) text = "";
  switch (action) {
    case A::CookieName:
      // The first name is kept, and so is the first non-empty value below. The attributes behave
      // the other way round: a later one replaces an earlier one.
      if (c->name.IsEmpty()) c->name = text;
      break;
    case A::CookieValue:
      if (c->value.IsEmpty()) {
        size_t length = std::strlen(text);
        // Removes a single trailing blank, so "abc " becomes "abc" while a second blank would
        // stay.
        if (length && text[length - 1] == ' ') --length;
        c->value.Assign(text, int(length));
      }
      break;
    case A::CookieDomain:
      c->domain = text;
      c->flags |= NW_COOKIE_DOMAIN;
      break;
    case A::CookiePath:
      c->path = text;
      c->flags |= NW_COOKIE_PATH;
      break;
    case A::CookieMaxAge:
      // Saturating keeps a very large Max-Age at INT32_MAX instead of letting it wrap to a
      // negative lifetime.
      c->maxAge = SaturatedDecimal(text);
      c->flags |= NW_COOKIE_MAX_AGE;
      break;
    case A::CookieVersion:
      c->version = text;
      c->flags |= NW_COOKIE_VERSION;
      break;
    case A::CookieComment:
      c->comment = text;
      c->flags |= NW_COOKIE_COMMENT;
      break;
    case A::CookieExpires:
      c->expires = nwDateParser().Parse(text);
      c->flags |= NW_COOKIE_EXPIRES;
      break;
    case A::CookieSecure:
      c->flags |= NW_COOKIE_SECURE;
      break;
    case A::CookieHttpOnly:
      c->flags |= NW_COOKIE_HTTP_ONLY;
      break;
    default:
      break;
  }
}

void nwResponseParser::OnContentType(char* text, A action) {
  nwRequestInfo* info = m_info;
  nwMultipartInfo* mp = info->multipart;
  switch (action) {
    case A::MediaType: {
      nwMediaTypeClassifier classifier;
      uint32_t code = classifier.Classify(text);
      if (code & NW_MEDIA_MULTIPART) {
        // The parameters that follow (boundary, start, type) are stored only if a multipart record
        // exists, so it is made here, at the media type. The old record is freed only after the
        // new one has been allocated.
        auto* fresh = new (std::nothrow) nwMultipartInfo();
        if (fresh) {
          nwMultipartInfo::Free(info->multipart);
          info->multipart = fresh;
        }
      }
      if (m_askListener && code == NW_MEDIA_PLUGIN) {
        // The listener is asked only when the classifier gives exactly NW_MEDIA_PLUGIN. An answer
        // of 0 turns the media code into 0, and the observer below sees the code after that
        // decision.
        if (m_askListener(m_listener, &m_url, text) == 0)
          code = 0;
        else if (nw_FindMimePlugin(text))
          code = NW_MEDIA_PLUGIN;
      }
      info->mediaCode = code;
      if (m_observer) m_observer->OnMediaType(code);
      break;
    }
    case A::Charset: {
      LowerInPlace(text);
      // An unknown charset name gives 0 and leaves the earlier charset in place.
      if (uint32_t code = nw_CharsetCode(text)) info->charset = code;
      break;
    }
    case A::Boundary:
      if (mp) {
        size_t length = std::strlen(text);
        // The block is zeroed and five bytes longer than the text, so the copied boundary is
        // terminated and has four spare zero bytes behind it; boundaryLength counts the text
        // alone.
        char* copy = static_cast<char*>(fw_AllocZero(length + 5));
        if (copy) {
          std::memcpy(copy, text, length);
          fw_Free(mp->boundary);
          mp->boundary = copy;
          mp->boundaryLength = uint32_t(length);
        }
      }
      break;
    case A::MultipartStart:
      if (mp) nwRequestInfo::SetText(&mp->start, text);
      break;
    case A::MultipartStartInfo:
      if (mp) nwRequestInfo::SetText(&mp->startInfo, text);
      break;
    case A::MultipartType:
      if (mp) {
        nwMediaTypeClassifier classifier;
        mp->typeCode = classifier.Classify(text);
        if (m_observer) m_observer->OnMultipartType(text);
      }
      break;
    default:
      break;
  }
}

void nwResponseParser::OnChallenge(char* text, A action) {
  nwRequestInfo* info = m_info;
  if (action == A::HeaderStart) {
    // Reached for the first authentication header only, since OnAction skips the opening step of
    // repeats. The chain is emptied here, and later headers append to it.
    m_challenge = &info->challenge;
    m_challenge->Clear();
    if (std::strcmp(text, "Proxy-Authenticate:") == 0) m_challenge->proxy = 1;
    return;
  }
  nwAuthChallenge* c = m_challenge ? m_challenge : &info->challenge;
  if (action == A::AuthScheme) {
    // The record already holds a scheme, so this one gets a new record with the same proxy mark.
    // After a scheme that was not recognised the kind is still NW_AUTH_NONE and the record is used
    // again.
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
        if (nwAuthSchemeText* t = c->MakeTextData(kind)) t->step = NW_AUTH_STEP_FIRST;
      }
    }
    c->proxy = proxy;
    return;
  }
  if (nwFieldSet* set = c->DigestData()) {
    // Slot in the digest field set; -1 means the action has none there and its text is ignored.
    int field = -1;
    switch (action) {
      case A::AuthDomain: field = 0; break;
      case A::AuthNonce: field = 1; break;
      case A::AuthOpaque: field = 2; break;
      case A::AuthStale: field = 3; break;
      case A::AuthAlgorithm: field = 4; LowerInPlace(text); break;
      case A::AuthQop: field = 5; break;
      case A::AuthRealm: field = 7; break;
      default: break;
    }
    if (field >= 0) set->fields[field] = text;
    return;
  }
  nwAuthSchemeText* t = c->TextData();
  if (!t) return;
  if (action == A::AuthRealm && c->kind == NW_AUTH_BASIC) {
    t->text = text;
  } else if (action == A::AuthNonce && c->kind == NW_AUTH_NTLM) {
    t->text = text;
    t->step = NW_AUTH_STEP_TOKEN;
  }
}

void nwResponseParser::OnCacheControl(A action, char* text) {
  nwRequestInfo* info = m_info;
  switch (action) {
    case A::NoStore:
      info->flags |= NW_INFO_NO_CACHE | NW_INFO_NO_STORE;
      break;
    case A::NoCacheFields:
    // A no-cache that names fields is treated like a plain one: the whole response gets the flag.
    case A::NoCache:
      info->flags |= NW_INFO_NO_CACHE;
      break;
    case A::MustRevalidate:
      // The flag is set only while no expiry is known, and a later max-age or Expires date clears
      // it, so both orders end the same way.
      if (info->expiry == 0) info->flags |= NW_INFO_MUST_REVALIDATE;
      break;
    case A::MaxAge: {
      int32_t seconds = Decimal(text);
      // max-age=0 sets no expiry but marks the response no-cache; an expiry from an earlier header
      // stays as it is.
      if (seconds == 0) {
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

void nwResponseParser::OnRefresh(char* text, A action) {
  nwRequestInfo* info = m_info;
  if (action == A::RefreshDelay) {
    info->refreshDelay = Decimal(text);
    return;
  }
  if (action != A::AbsoluteUrl && action != A::RelativeUrl) return;
  const int32_t type = ReadHttpSetting<int32_t>("REFRESH_URL_TYPE", CFG_TYPE_INT, 0);
  info->refreshUrl.Parse(text);
  if (action == A::AbsoluteUrl) {
    // The grammar reads the delay before the URL, so -1 replaces the delay just stored. Type 1
    // keeps the delay for absolute URLs only, type 2 for relative ones too, and any other type for
    // neither.
    if (type != 1 && type != 2) info->refreshDelay = -1;
    return;
  }
  if (info->refreshUrl.Record() && info->refreshUrl.Record()->relative && m_url.Record())
    m_url.Resolve(&info->refreshUrl);
  if (type != 2) info->refreshDelay = -1;
}
