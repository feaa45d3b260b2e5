// The HTTP session's response handling: what the session does with each
// report of its response listener. The final status decides between
// serving, storing, revalidating, redirecting, asking for credentials,
// retrying and failing; content information goes to the transaction, the
// body to the body store and to the transaction, and the exchange is
// closed when the body is complete. Runs on the UI thread; no locks.
//
// The transaction's response operation is its SetSessionWord (slot 8),
// called with the response description as the argument and the status as
// the word; its data operation is DeliverData (slot 6), which needs a zero
// byte behind the bytes, so every piece is handed over in a block of its
// own length plus that byte.
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwProxySettings.h"
#include "network/cache/nwCacheIndex.h"
#include "network/http/nwBodyStoreChoice.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/nwSession.h"
#include "storage/stStorage.h"

namespace {

// Content kinds the decisions look at.
constexpr uint32_t kKindMultipartRelated = 0x401;
constexpr uint32_t kKindMultipartBit = 0x400;
constexpr uint32_t kKindNqr = 0x107;
constexpr uint32_t kKindLink = 0x8001;
// Record flag of a body store whose length is fixed already.
constexpr uint16_t kRecordLengthFixed = 2;
// Storage information kinds: the volume's size limit and capacity.
constexpr int32_t kInfoSizeLimit = 11;
constexpr int32_t kInfoCapacity = 10;
// The idle time-out of a stream that carries a kind 0x107 response.
constexpr int32_t kNqrIdleSeconds = 30;
constexpr int8_t kAuthAttempts = 3;
constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

// The composed text of a URL while the object lives (null when the URL has
// no valid record); the use that composing counted is given back.
class UrlText {
 public:
  explicit UrlText(nwUrl* url) : m_record(url ? url->Record() : nullptr) {
    if (m_record && !m_record->invalid) {
      nwUrlData::Compose(m_record);
      m_text = m_record->composed;
    }
  }
  ~UrlText() {
    if (m_record && m_text) m_record->CountDownUse();
  }
  UrlText(const UrlText&) = delete;
  UrlText& operator=(const UrlText&) = delete;
  const char* Get() const { return m_text && m_text[0] ? m_text : nullptr; }

 private:
  nwUrlData* m_record;
  const char* m_text = nullptr;
};

// A location the session can go to or store under: a valid, absolute record
// with a text.
bool IsUsable(nwUrl* url) {
  nwUrlData* r = url ? url->Record() : nullptr;
  if (!r || r->invalid || r->relative) return false;
  UrlText text(url);
  return text.Get() != nullptr;
}

uint16_t EffectivePort(const nwUrlData* r) {
  if (r->port) return uint16_t(r->port);
  return r->scheme == NW_SCHEME_HTTPS ? kHttpsPort : kHttpPort;
}

// The two URLs name the same site: scheme, host (letter case ignored) and
// port.
bool SameSite(nwUrl* a, nwUrl* b) {
  nwUrlData* ra = a->Record();
  nwUrlData* rb = b->Record();
  if (!ra || !rb || ra->scheme != rb->scheme) return false;
  const char* ha = a->Component(NW_URL_HOST);
  const char* hb = b->Component(NW_URL_HOST);
  if (!ha || !hb || fw_StrICmp(ha, hb) != 0) return false;
  return EffectivePort(ra) == EffectivePort(rb);
}

// A boolean of "HTTP_SETTING": 1 true, 0 false, -1 missing or unreadable.
int ReadFlag(ISettingsStore* store, const char* key, mwSettingsEntry** entry) {
  *entry = nullptr;
  if (!fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, entry)) || !*entry) return -1;
  uint8_t value = 0;
  uint32_t size = sizeof value;
  if (!fw_Succeeded(store->Read(*entry, CFG_TYPE_BOOL, &value, &size))) return -1;
  return value ? 1 : 0;
}

uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

// Four fifths of a storage answer, rounded down to a multiple of 8.
int32_t FourFifths(int32_t answer) { return answer > 0 ? (answer / 10) * 8 : 0; }

// A block of the piece's length with a zero byte behind it, for the
// transaction's data operation; null without memory.
uint8_t* CopyPiece(const uint8_t* data, int32_t length) {
  auto* copy = static_cast<uint8_t*>(fw_Alloc(size_t(length) + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, data, size_t(length));
  copy[length] = 0;
  return copy;
}

// What the status of a final response leads to.
enum class Path {
  Ignore,       // an interim response that leaves no trace
  Ok,
  Accept,
  ResetContent,
  Partial,
  Redirect,
  Revalidate,
  Authenticate,
  GatewayTimeout,
  ErrorState,   // state 4
  ErrorReport,  // event 21 with error 4
};

Path Classify(int32_t s, bool passInterim, uint32_t cacheMode) {
  if (s < 100) return Path::ErrorState;
  if (s <= 101) return passInterim && cacheMode != 12 ? Path::Ignore : Path::Ok;
  if (s <= 199) return Path::ErrorState;
  switch (s) {
    case 200:
    case 203: return Path::Ok;
    case 201:
    case 202:
    case 204: return Path::Accept;
    case 205: return Path::ResetContent;
    case 206: return Path::Partial;
    case 300:
    case 301:
    case 302:
    case 303:
    case 305:
    case 307: return Path::Redirect;
    case 304: return Path::Revalidate;
    case 400: return Path::ErrorReport;
    case 401:
    case 403:
    case 407: return Path::Authenticate;
    case 402: return Path::ErrorState;
    case 504: return Path::GatewayTimeout;
    case 711: return Path::ErrorReport;
    default: break;
  }
  if (s <= 399) return Path::ErrorState;  // 207-299, 306, 308-399
  if ((s >= 404 && s <= 406) || (s >= 408 && s <= 417)) return Path::ErrorReport;
  if (s <= 499) return Path::ErrorState;
  if (s <= 505) return Path::ErrorReport;  // 500-503, 505
  if (s <= 599) return Path::ErrorState;
  if (s <= 610) return Path::ErrorReport;
  return Path::ErrorState;  // 611-710, 712 and above
}

// The response handling of one head, over the session's fields.
class HeadDecision {
 public:
  HeadDecision(nwHttpSession& session, nwRequestInfo* info, int32_t status)
      : m_s(session), m_info(info), m_status(status) {}

  void Run(Path path);

 private:
  void OkPath();
  void AcceptPath();
  void PartialPath();
  void RevalidatePath();
  void RedirectPath();
  void AuthenticatePath();
  void Tail();
  // The body of a 200 with a location of the same site belongs to the
  // location: a link entry for the request URL, then a store for the
  // location.
  void StoreUnderLocation(const char* location);
  // Writes the location text into the open store; a failed write ends the
  // exchange with state 22 (no retry).
  void WriteLocation(const char* location);
  void Report(const nwSessionEvent& event) {
    if (m_s.transaction) m_s.transaction->Report(event);
  }
  // The transaction's response operation; true when it accepted.
  bool ResponseAccepted(int32_t status) {
    return m_s.transaction &&
           fw_Succeeded(m_s.transaction->SetSessionWord(reinterpret_cast<uintptr_t>(m_info), uint32_t(status)));
  }
  void Store(int32_t mode) {
    m_s.StoreInCache(m_info, mode);
  }

  nwHttpSession& m_s;
  nwRequestInfo* m_info;
  int32_t m_status;
  int32_t m_storeMode = 0;
  bool m_authPath = false;
};

void CommitOpenEntry(nwHttpSession& s) {
  s.CommitEntry();
}

IHTTPcache* CreateStore(nwHttpSession& s, const char* urlText, int32_t listed) {
  return s.OpenCacheStore(urlText, s.groupId, listed, s.config ? s.config->text : nullptr);
}

void HeadDecision::Run(Path path) {
  switch (path) {
    case Path::Ignore: return;
    case Path::Ok: OkPath(); return;
    case Path::Accept: AcceptPath(); return;
    case Path::ResetContent:
      Report(nwSessionEvent::Bare(nwSessionEventKind::ResetContent));
      Tail();
      return;
    case Path::Partial: PartialPath(); return;
    case Path::Redirect: RedirectPath(); return;
    case Path::Revalidate: RevalidatePath(); return;
    case Path::Authenticate: AuthenticatePath(); return;
    case Path::GatewayTimeout:
      if (m_s.retriesLeft != 0) {
        m_s.responseFlags = NW_RF_RETRY_BROKEN | NW_RF_ENDS_EXCHANGE;
      } else {
        m_s.ReportEvent(nwSessionEvent::Error(NW_HTTP_ERROR_STATUS, m_status));
      }
      Tail();
      return;
    case Path::ErrorState:
      m_s.SetState(NW_HTTP_ERROR_STATUS, m_status);
      Tail();
      return;
    case Path::ErrorReport:
      m_s.ReportEvent(nwSessionEvent::Error(NW_HTTP_ERROR_STATUS, m_status));
      Tail();
      return;
  }
}

void HeadDecision::OkPath() {
  m_s.lastStatus = m_status;
  if (m_s.cacheMode != 12 && m_info->contentLength == 0) {
    // Nothing follows the head.
    Report(nwSessionEvent::Content(m_info->contentType, m_info->mediaCode, m_info->charset));
    Report(nwSessionEvent::Response(m_info->rawHeaders, m_status));
    m_s.ReleaseConnection(0);
    return;
  }
  // A location on another site never takes the body: it stays under the
  // request URL.
  if (IsUsable(&m_info->location) && SameSite(&m_info->location, &m_s.url)) {
    UrlText location(&m_info->location);
    // The text lives as long as the description's record; a copy keeps it
    // through the stores' calls.
    char* copy = fw_StrNCopy(location.Get(), std::strlen(location.Get()));
    if (copy) {
      StoreUnderLocation(copy);
      fw_Free(copy);
    }
  }
  AcceptPath();
}

void HeadDecision::StoreUnderLocation(const char* location) {
  const uint16_t status = m_info->statusCode;
  const uint32_t kind = m_info->mediaCode;
  char* contentType = m_info->contentType;
  const int32_t contentLength = m_info->contentLength;
  const int32_t length = int32_t(std::strlen(location));
  m_info->statusCode = 302;
  m_info->mediaCode = kKindLink;
  m_info->contentType = nullptr;
  m_info->contentLength = length;
  Store(1);
  WriteLocation(location);
  CommitOpenEntry(m_s);
  m_info->statusCode = status;
  m_info->mediaCode = kind;
  m_info->contentType = contentType;
  m_info->contentLength = contentLength;
  m_s.cacheEntry = CreateStore(m_s, location, m_s.IsListed(location));
  if (!m_s.cacheEntry) m_s.ReportEvent(nwSessionEvent::Error(NW_HTTP_NO_STATUS, 0));
}

void HeadDecision::WriteLocation(const char* location) {
  if (!m_s.cacheEntry) return;
  if (m_s.cacheEntry->Write(location, int32_t(std::strlen(location)))) return;
  m_s.retriesLeft = -1;
  m_s.SetState(NW_HTTP_CACHE_ENTRY_FAILED, 0);
  m_s.ReleaseConnection(1);
}

void HeadDecision::AcceptPath() {
  if (m_s.cacheMode == 12) {
    if (m_info->contentLength == -1) m_info->contentLength = 0;
    m_s.responseFlags = NW_RF_ENDS_EXCHANGE;
    m_s.direct = 1;
  }
  if (m_s.cacheEntry && m_s.cacheEntry->GetBodyLength() != 0 && m_s.transaction && !m_s.IsUrlListed(&m_s.url)) {
    Report(nwSessionEvent::Bare(nwSessionEventKind::EntryHeldData));
  }
  m_storeMode = 1;
  Tail();
}

void HeadDecision::PartialPath() {
  const nwContentRange* range = m_info->contentRange;
  IHTTPcache* entry = m_s.cacheEntry;
  if (!entry || !range) {
    OkPath();
    return;
  }
  const int32_t known = entry->GetContentLength();
  if (known != 0 && uint32_t(known) != range->total) {
    m_s.ReportEvent(nwSessionEvent::Error(NW_HTTP_PARTIAL_MISMATCH, m_status));
    m_s.ReleaseConnection(0);
    return;
  }
  const int32_t stored = entry->GetBodyLength();
  if (stored >= 0 && range->first == uint32_t(stored)) {
    m_storeMode = 1;
    Tail();
    return;
  }
  m_s.SetState(NW_HTTP_PARTIAL_MISMATCH, m_status);
  m_s.ReleaseConnection(0);
}

void HeadDecision::RevalidatePath() {
  if (m_info->contentLength < 1) m_s.NotifyObservers();
  IHTTPcache* entry = m_s.cacheEntry;
  const bool usable = entry && (entry->GetExpiry() || entry->GetEntityTag() || entry->GetLastModified());
  if (usable) {
    m_info->mediaCode = entry->GetContentTypeCode();
    if (m_s.transaction) {
      if (ResponseAccepted(200)) Store(-1);
      if (!m_s.IsUrlListed(&m_s.url) && m_s.cacheEntry) {
        entry = m_s.cacheEntry;
        m_s.StorePushAttributes();
        Report(nwSessionEvent::Bare(nwSessionEventKind::Cached));
        Report(nwSessionEvent::CacheBody(entry->GetBodyPath(), 0));
        if (m_info->dispositionParam || m_info->dispositionType) {
          Report(nwSessionEvent::Disposition(m_info->dispositionParam, m_info->dispositionType));
        }
        Report(nwSessionEvent::Content(entry->GetContentTypeText(), entry->GetContentTypeCode(), entry->GetCharset()));
        Report(nwSessionEvent::CacheInfo(entry->GetExpiry(), entry->GetDate(), entry->GetLastModified()));
        Report(nwSessionEvent::Response(m_info->rawHeaders, m_status));
      }
    }
    // A cached redirect is followed from the cache.
    if (m_s.cacheEntry && m_s.cacheEntry->GetStatus() / 100 == 3) {
      m_s.LookupCache(&m_s.url, 1, 0);
    }
  } else {
    m_s.SetState(NW_HTTP_NOT_MODIFIED_NO_ENTRY, 0);
  }
  m_s.ReleaseConnection(0);
}

void HeadDecision::RedirectPath() {
  m_s.lastStatus = m_status;
  m_s.StorePushAttributes();
  m_s.connectFlags = 0;
  if (m_status == 302 || m_status == 303) {
    if (m_info->expiry == 0) {
      fwRef holder;
      if (fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) && holder) {
        auto* store = holder.As<ISettingsStore>();
        mwSettingsEntry* entry = nullptr;
        const int cachable = ReadFlag(store, "REDIRECTION_DEFAULT_CACHABLE", &entry);
        if (cachable == 1) {
          m_info->flags &= ~NW_INFO_NO_CACHE;
        } else {
          m_info->flags |= NW_INFO_NO_CACHE;
          if (cachable < 0 && entry) {
            const uint8_t no = 0;
            store->Write(entry, CFG_TYPE_BOOL, &no, sizeof no);
          }
        }
      } else {
        // Without settings the default holds: not cachable.
        m_info->flags |= NW_INFO_NO_CACHE;
      }
    } else if (m_info->expiry > Now()) {
      m_info->flags &= ~NW_INFO_NO_CACHE;
    }
  }
  if (!IsUsable(&m_info->location)) {
    if (m_status != 300 && m_status != 305) m_s.SetState(NW_HTTP_REDIRECT_FAILED, 0);
    Tail();
    return;
  }
  const bool listed = m_s.IsUrlListed(&m_s.url);
  m_s.responseFlags = listed ? NW_RF_ENDS_EXCHANGE : (NW_RF_ENDS_EXCHANGE | NW_RF_REDIRECT);
  if ((m_info->flags & NW_INFO_NO_CACHE) && !listed) return;
  // The redirect is stored as a link to its location.
  UrlText location(&m_info->location);
  char* text = fw_StrNCopy(location.Get(), std::strlen(location.Get()));
  if (!text) return;
  m_info->mediaCode = kKindLink;
  if (m_s.cacheEntry) {
    const int32_t contentLength = m_info->contentLength;
    m_info->contentLength = int32_t(std::strlen(text));
    m_s.cacheEntry->Fill(m_info, m_info->expiry ? m_info->expiry : Now(), 0);
    m_info->contentLength = contentLength;
    WriteLocation(text);
    if (m_s.cacheEntry && listed) {
      UrlText request(&m_s.url);
      if (m_s.mimeSessions && request.Get())
        m_s.services.MimeAddName(m_s.mimeSessions, request.Get(), m_s.cacheEntry->GetBodyPath());
    }
  }
  fw_Free(text);
}

void HeadDecision::AuthenticatePath() {
  m_authPath = true;
  if (m_s.authRetries < 0 && m_s.tunnelStage == NW_TUNNEL_ANSWER_READ) {
    // The proxy's answer to CONNECT is not the origin's page: it ends the
    // exchange without being delivered or stored under the secure URL.
    m_s.SetState(NW_HTTP_AUTH_USED_UP, m_status);
    m_s.retriesLeft = -1;
    m_s.responseFlags = NW_RF_ENDS_EXCHANGE;
  } else if (m_s.authRetries < 0) {
    m_s.ReportEvent(nwSessionEvent::Error(NW_HTTP_AUTH_USED_UP, m_status));
  } else {
    bool challenge = true;
    if (m_status == 407) {
      nwSessionProxy* proxy = m_s.config ? m_s.config->GetActiveProxy() : nullptr;
      if (!proxy) {
        m_s.SetState(NW_HTTP_ERROR_STATUS, m_status);
        challenge = false;
      } else if (!proxy->HasHost() || proxy->port == 0) {
        // Nothing to answer the proxy with.
        Tail();
        return;
      } else {
        m_s.config->authKind = 2;
      }
    } else if (m_s.config) {
      m_s.config->authKind = 1;
    }
    if (challenge) {
      const uint32_t kind = m_info->challenge.kind;
      if (kind == NW_AUTH_BASIC || kind == NW_AUTH_DIGEST || kind == NW_AUTH_NTLM) {
        m_s.responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_AUTH_RETRY;
        // The second step of an NTLM handshake (the challenge carries the
        // server's token) is answered with the credentials given at its
        // first step, on the same connection, without asking again.
        const nwAuthSchemeText* handshake = kind == NW_AUTH_NTLM ? m_info->challenge.TextData() : nullptr;
        if (handshake && handshake->step == NW_AUTH_STEP_TOKEN) m_s.responseFlags |= NW_RF_PREAUTH;
      } else {
        m_s.ReportEvent(nwSessionEvent::Error(NW_HTTP_AUTH_REQUIRED, m_status));
      }
    }
  }
  if (m_s.config) m_s.services.ForgetCredentials(m_s.config, m_info->challenge.proxy, &m_s.url);
  Tail();
}

void HeadDecision::Tail() {
  if (!m_authPath) m_s.connectFlags = 0;
  const uint32_t kind = m_info->mediaCode;
  if (!(m_s.responseFlags & NW_RF_ENDS_EXCHANGE)) {
    // The exchange goes on.
    m_s.authRetries = kAuthAttempts;
    if (ResponseAccepted(m_status)) Store(m_storeMode);
    const bool multipart = (kind & kKindMultipartBit) || kind == kKindMultipartRelated;
    IHTTPcache* entry = m_s.cacheEntry;
    if (entry && !multipart && m_status != 100) {
      if (!m_s.IsUrlListed(&m_s.url)) {
        m_s.StorePushAttributes();
        Report(nwSessionEvent::CacheBody(entry->GetBodyPath(), 0));
        Report(nwSessionEvent::CacheInfo(0, entry->GetDate(), entry->GetLastModified()));
      }
      if (m_info->dispositionParam || m_info->dispositionType) {
        Report(nwSessionEvent::Disposition(m_info->dispositionParam, m_info->dispositionType));
      }
      if (m_s.transaction &&
          fw_Failed(m_s.transaction->Report(
              nwSessionEvent::Content(m_info->contentType, m_info->mediaCode, m_info->charset)))) {
        m_s.contentRefused = 1;
      }
      if (m_info->refreshDelay >= 0) {
        UrlText refresh(&m_info->refreshUrl);
        m_s.ReportEvent(nwSessionEvent::Refresh(refresh.Get(), uint32_t(m_info->refreshDelay)));
      }
      if (kind == kKindNqr) {
        m_s.retriesLeft = 0;
        if (m_s.stream) m_s.stream->SetIdleTimeout(kNqrIdleSeconds);
      }
    } else if (!entry && !multipart && m_s.transaction && m_s.cacheMode == 4) {
      Report(nwSessionEvent::Content(m_info->contentType, m_info->mediaCode, m_info->charset));
    }
  } else if (m_s.cacheMode == 12) {
    m_s.StorePushAttributes();
  } else if (ResponseAccepted(m_status)) {
    Store(m_storeMode);
  }
  // The head reaches the transaction (event 5) before a response without
  // body ends the exchange: releasing the connection finishes the
  // transaction, and a HEAD's caller would never see the head it asked for.
  if (!(m_s.responseFlags & NW_RF_REDIRECT) && m_s.transaction) {
    if (fw_Failed(m_s.transaction->Report(nwSessionEvent::Response(m_info->rawHeaders, m_status)))) {
      m_s.contentRefused = 1;
    }
  }
  if (m_s.cacheMode == 11 || m_status == 204) {
    // Nothing follows the head.
    if (m_s.direct) {
      m_s.OnResponseDone();
    } else {
      m_s.state = NW_HTTP_COMPLETE;
      m_s.stateArg = m_status;
      m_s.NotifyObservers();
      m_s.ReleaseConnection(0);
    }
  }
}

}  // namespace

// ------------------------------------------------------------ the head

void nwHttpSession::GetRequestUrl(nwUrl* target) {
  if (!target || target == &url || target->Record() == url.Record()) return;
  target->Assign(&url);
}

void nwHttpSession::OnRawHeaders(const char* text) {
  if (config) config->headers.SetRawText(text);
}

void nwHttpSession::OnHeaders() {
  bodyReceived = 0;
  rawHeadLength = -1;
  groupId = 0;
  derivedBytes[0] = 0;
  derivedBytes[1] = 1;
  derivedBytes[2] = 0;
  if (!mwSettingsStore::GetInstance()) return;
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  if (!info) return;
  // Read from the store once and kept until it changes (nwRequestSettings);
  // a session made without the settings record reads it for itself.
  nwNetworkSettings* settings = services.Settings();
  nwRequestSettings own;
  const bool passInterim = (settings ? settings->requestSettings : own).PassesInterim();
  if (info->flags & NW_INFO_ETERNITY) {
    if (nwCacheIndex* cache = services.CacheServices().CacheIndex())
      cache->SetGroupStamp(info->cacheGroup.GetString(), info->eternity);
  }
  // The status is a signed 16-bit word.
  const int32_t status = int16_t(info->statusCode);
  if (config) config->headers.SetTag(uint32_t(status));
  HeadDecision decision(*this, info, status);
  decision.Run(Classify(status, passInterim, cacheMode));
}

// ------------------------------------------------------------ the body

uint8_t* nwHttpSession::TakePiece(const uint8_t* data, int32_t length) {
  // Pieces are a receive's worth; a larger one (a decoder's output) is not
  // kept past its delivery.
  constexpr int32_t kKeptMost = 64 * 1024;
  if (pieceBusy || length >= kKeptMost) return CopyPiece(data, length);
  if (pieceCapacity < length + 1) {
    int32_t capacity = pieceCapacity ? pieceCapacity : 4096 + 1;
    while (capacity < length + 1) capacity *= 2;
    if (capacity > kKeptMost) capacity = kKeptMost;
    auto* block = static_cast<uint8_t*>(fw_Alloc(size_t(capacity)));
    if (!block) return CopyPiece(data, length);
    fw_Free(pieceBlock);
    pieceBlock = block;
    pieceCapacity = capacity;
  }
  if (length) std::memcpy(pieceBlock, data, size_t(length));
  pieceBlock[length] = 0;
  pieceBusy = true;
  return pieceBlock;
}

void nwHttpSession::GiveBackPiece(uint8_t* block) {
  if (block && block == pieceBlock) {
    pieceBusy = false;
  } else {
    fw_Free(block);
  }
}

void nwHttpSession::OnBody(const uint8_t* data, int32_t length, int32_t received, int32_t expected) {
  if (!data || length < 0 || tooLarge) return;
  // Progress and pieces reach the transaction, whose callbacks may see the
  // chain's close complete.
  Hold hold(this);
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  // The size limit of the body store, once per exchange.
  if (maxEntrySize == 0 && cacheEntry) {
    IStorage* storage = nw_SchedulerStorage();
    if (!storage) return;  // no storage: the piece cannot be kept
    const char* path = cacheEntry->GetBodyPath();
    for (int32_t kind : {kInfoSizeLimit, kInfoCapacity}) {
      int32_t answer = 0;
      if (!path || fw_Failed(storage->GetInfo(path, kind, &answer))) answer = 0;
      maxEntrySize = FourFifths(answer);
      if (maxEntrySize) break;
    }
    storage->Release();
  }
  if (received > bodyReceived) bodyReceived = received;
  const int32_t declared = info ? info->contentLength : -1;
  if (!contentRefused && maxEntrySize > 0 && (received > maxEntrySize || declared > maxEntrySize)) {
    tooLarge = 1;
    retriesLeft = -1;
    SetState(NW_HTTP_TOO_LARGE, 0);
    ReleaseConnection(1);
    return;
  }
  const bool listed = IsUrlListed(&url);
  if (responseFlags & NW_RF_ENDS_EXCHANGE) {
    if (listed) FeedPart(&url, data, length);
    return;
  }
  if (transaction && !listed) {
    if (rawHeadLength < 0) rawHeadLength = info && info->rawHeaders ? int32_t(std::strlen(info->rawHeaders)) : 0;
    int32_t progress = int32_t(receivedBytes) - rawHeadLength;
    if (!(info && (info->flags & NW_INFO_ENCODED)) && received < progress) progress = received;
    if (expected > 0 && expected < progress) progress = expected;
    transaction->Report(nwSessionEvent::Progress(&progress, received, expected));
  }
  bool writeFailed = false;
  if (length) {
    // Each piece goes to the transaction in a block of its own length and
    // a zero byte; the store takes the same bytes.
    uint8_t* copy = TakePiece(data, length);
    if (!copy) {
      writeFailed = true;  // the piece is lost: the exchange cannot go on
    } else {
      if (!direct && !contentRefused && cacheEntry) writeFailed = !cacheEntry->Write(copy, length);
      if (!direct && transaction && listed) FeedPart(&url, copy, length);
      if (transaction) transaction->DeliverData(length, copy);
      if (direct && !contentRefused && cacheEntry) writeFailed = !cacheEntry->Write(copy, length);
      GiveBackPiece(copy);
    }
  }
  if (writeFailed && !CloseCompleted()) {
    retriesLeft = -1;
    SetState(NW_HTTP_CACHE_ENTRY_FAILED, 0);
    ReleaseConnection(1);
    if (IsUrlListed(&url)) {
      if (lower) lower->Reset();
      StartPart(&url, 1);
    }
  }
}

void nwHttpSession::OnComplete(int32_t received) {
  NotifyObservers();
  ReportPartOnce();
  if (transaction) {
    int32_t total = received;
    transaction->Report(nwSessionEvent::Progress(&total, received, received));
  }
  // The proxy in use worked.
  const int32_t kind = config ? config->connectionKind : 0;
  if (kind == NW_CHAIN_HTTP || kind == NW_CHAIN_WAP) {
    if (nwProxySettings* proxies = services.ProxySettings()) {
      const int32_t selection = proxies->Selection(kind);
      if (selection == 1 || selection == 3) proxies->SetSelection(kind, selection + 1);
    }
  }
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  if (!(responseFlags & NW_RF_ENDS_EXCHANGE) && cacheEntry && !(cacheEntry->GetRecordFlags() & kRecordLengthFixed)) {
    const bool counted = info && (info->flags & (NW_INFO_CHUNKED | NW_INFO_ENCODED));
    const int32_t n = counted ? cacheEntry->GetBodyLength() : cacheEntry->GetContentLength();
    received = n;
    cacheEntry->SetContentLength(n);
  }
  connectStage = 10;
  if (lastStatus == 100) {
    // The final response follows on the same request: a fresh holder takes
    // the challenge over.
    connectStage = 7;
    RenewHolder();
    return;
  }
  // The body is stored whole: the response side may decode it, or pass a
  // body that reached no one through the handler chain again.
  OnResponseComplete();
  const bool listed = IsUrlListed(&url);
  if (direct && (cacheMode == 12 || received != 0)) {
    OnResponseDone();
  } else {
    ReleaseConnectionAgain(0);
    if (listed && lower) lower->Reset();
  }
  // Releasing the connection may end the session itself: only a listed URL
  // (whose part goes on in this session) is looked at again.
  if (listed && IsUrlListed(&url)) StartPart(&url, 0);
}

void nwHttpSession::OnParseError(int32_t code) {
  switch (code) {
    case 0:
      SetState(NW_HTTP_PARSE_ERROR_0, 0);
      ReleaseConnection(1);
      break;
    case 1:
      if (direct) {
        SetState(NW_HTTP_DIRECT_UNREADABLE, 0);
      } else {
        // Repeated as HTTP/1.0, which has no chunked coding.
        responseFlags = NW_RF_RETRY_BROKEN | NW_RF_ENDS_EXCHANGE;
        httpVersion = 10;
      }
      ReleaseConnection(1);
      break;
    case 2: ReleaseConnection(1); break;
    case 3:
      SetState(NW_HTTP_PARSE_ERROR_3, 0);
      ReleaseConnection(1);
      break;
    default: break;
  }
}

// ------------------------------------------------- content-type handlers

int32_t nwHttpSession::AddPart(nwUrl* partUrl, const char* contentType) {
  if (!config || !config->partsEnabled) return 0;
  if (!mimeSessions) mimeSessions = services.MimeCreate(this);
  if (!mimeSessions) return 0;
  return services.MimeOpen(mimeSessions, partUrl, contentType);
}

void nwHttpSession::MarkMainPart(nwUrl* partUrl) {
  if (!mimeSessions) return;
  UrlText text(partUrl);
  if (text.Get() && IsListed(text.Get())) services.MimeMarkFirst(mimeSessions, text.Get());
}

void nwHttpSession::StartPart(nwUrl* partUrl, int32_t registerOnly) {
  if (!mimeSessions) return;
  UrlText text(partUrl);
  if (text.Get()) services.MimeStart(mimeSessions, text.Get(), registerOnly);
}

void nwHttpSession::FeedPart(nwUrl* partUrl, const uint8_t* data, int32_t length) {
  ReportPartOnce();
  if (!mimeSessions) return;
  UrlText text(partUrl);
  if (text.Get()) services.MimeWrite(mimeSessions, text.Get(), data, length);
}
