// The HTTP session's exchange end: when the layer below reports that an
// exchange is over (or the session ends it itself), OnExchangeEnd decides
// what comes next from the flags the response handling left: follow a
// redirect, answer an authentication challenge again, repeat the request
// after a broken connection or a truncated body, switch to the second
// proxy, or report the end to the transaction. Also the operations through
// which the transaction steers the session between exchanges:
// SetCredentials, OnPromptAnswer, OnServiceRequest and Restart. Runs on the
// UI thread; no locks.
//
// The body store is finished with the session's CommitEntry; a content-type
// handler part is started with StartPart.
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwSession.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/nwSendBuffer.h"

namespace {

constexpr const char kMaxRedirectKey[] = "MAX_REDIRECT_COUNT";
constexpr const char kRetryKey[] = "RETRY";
constexpr const char kUploadRetryKey[] = "FILE_UPLOAD_RETRY";
constexpr int32_t kDefaultMaxRedirects = 20;

// The transaction's answer that the user is to be asked first.
constexpr uint32_t kAskUserLow = 0x80016;
bool IsAskUser(fwResult r) { return fw_Failed(r) && fw_ErrorPart(r) == kAskUserLow; }

// Write interest (with close and error): the request goes out again on the
// connection the session holds.
constexpr uint32_t kResendMarks = 0x2E;
// Cache modes that change when a redirect is followed (unless 307).
constexpr uint32_t kModeGet = 1;
constexpr uint32_t kModeNetworkGet = 4;
constexpr uint32_t kModeUpload = 9;
constexpr uint32_t kModeHead = 11;
// The content length of a response that did not give one.
constexpr int32_t kNoLength = -1;
// The connection stage of a complete response.
constexpr uint32_t kStageComplete = 10;
constexpr uint32_t kStageIdle = 2;
constexpr uint32_t kStageConnected = 5;
// promptMode: set by the derived session, waiting for the retry answer, the
// transaction let the exchange go on.
constexpr uint32_t kPromptDerived = 1;
constexpr uint32_t kPromptRetry = 2;
constexpr uint32_t kPromptAnswered = 5;
// connectFlags.
constexpr uint8_t kAuthInProgress = 0x01;
constexpr uint8_t kProxyAuthInProgress = 0x02;
constexpr uint8_t kAuthThroughUrl = 0x04;
constexpr uint8_t kAuthRetryStarted = 0x07;
// The configuration's authentication kind of a proxy challenge.
constexpr int32_t kProxyAuthKind = 2;

// An integer of "HTTP_SETTING": `fallback` when the key cannot be read;
// with `writeBack` a missing or unreadable key is written with it.
int32_t ReadSetting(const char* key, int32_t fallback, bool writeBack) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return fallback;
  auto* store = holder.As<ISettingsStore>();
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return fallback;
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (fw_Succeeded(store->Read(entry, CFG_TYPE_INT, &value, &size))) return value;
  if (writeBack) store->Write(entry, CFG_TYPE_INT, &fallback, sizeof fallback);
  return fallback;
}

// The description's location when it is usable: a valid record with a
// composed text. The composition counted one use, which the caller gives
// back with Done.
struct Location {
  explicit Location(nwRequestInfo* info) : url(info ? &info->location : nullptr) {
    if (url && url->Record() && !url->Record()->invalid) text = url->GetText();
    if (text && !text[0]) {
      Done();
    }
  }
  ~Location() { Done(); }
  Location(const Location&) = delete;
  Location& operator=(const Location&) = delete;
  void Done() {
    if (text && url->Record()) url->Record()->CountDownUse();
    text = nullptr;
  }
  bool Usable() const { return text != nullptr; }
  // Redirects go to http and https only.
  bool Followable() const { return Usable() && url->Record()->IsHttpLike(); }
  const char* Fragment() const { return url ? url->Component(NW_URL_FRAGMENT) : nullptr; }

  nwUrl* url;
  const char* text = nullptr;
};

// The file of the send queue's current chunk; none for in-memory data or
// without a chunk.
const char* CurrentFilePath(nwByteQueue* queue) {
  nwByteChunk* chunk = queue ? queue->Current() : nullptr;
  return chunk && chunk->filePath && chunk->filePath[0] ? chunk->filePath : nullptr;
}

}  // namespace

// ------------------------------------------------------------ exchange end

fwResult nwHttpSession::OnExchangeEnd() {
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;

  // 1: the connection no longer counts for its host.
  {
    const char* host = nullptr;
    uint16_t hostPort = 0;
    GetHostPort(&host, &hostPort);
    nwConnectionPool* pool = host ? services.ConnectionPool() : nullptr;
    nwPoolHost* entry = pool ? pool->FindHost(host, 0) : nullptr;
    if (entry && entry->connectionCount != 0) --entry->connectionCount;
  }

  // 2: a location that is not followed is still reported (and the response
  // is not stored under it).
  if (groupId == 0 && !(responseFlags & NW_RF_REDIRECT) && info && info->statusCode != 304) {
    Location location(info);
    if (location.Usable()) {
      const int32_t status = cacheEntry ? int32_t(cacheEntry->GetStatus()) : 0;
      ReportEvent(nwSessionEvent::Location({location.text, location.Fragment(), 1, status, 0}));
      location.Done();
      info->flags |= NW_INFO_NO_CACHE;
    }
  }

  // 3: the body store is finished; a grouped store of an unfinished
  // response is thrown away.
  int32_t contentLength = 0;
  int32_t bodyLength = 0;
  const bool hadStore = cacheEntry != nullptr;
  if (cacheEntry) {
    if (groupId != 0 && connectStage != kStageComplete) {
      if (info) info->contentLength = 0;
      IHTTPcache* entry = cacheEntry;
      cacheEntry = nullptr;
      entry->Discard();
    } else {
      contentLength = cacheEntry->GetContentLength();
      bodyLength = cacheEntry->GetBodyLength();
      CommitEntry();
    }
  }

  // 4: a directly delivered response ends here.
  if (direct) {
    cacheMode = 0;
    if (transaction) {
      if (state != NW_HTTP_NONE) ReportEvent(nwSessionEvent::Error(state, stateArg));
      ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Over));
      Finish(0);
    }
    return NW_OK;
  }

  // 5: the exchange is to be repeated in some form.
  if ((responseFlags & NW_RF_ENDS_EXCHANGE) && retriesLeft >= 0) {
    redirectUrl.Clear();
    if (responseFlags & NW_RF_REDIRECT) {
      // a: a redirect, within the limit and to http or https only.
      const int32_t limit = ReadSetting(kMaxRedirectKey, kDefaultMaxRedirects, true);
      const int32_t n = redirectCount;
      redirectCount = n + 1;
      Location location(info);
      if (n >= limit || !location.Followable()) {
        if (transaction) {
          ReportEvent(nwSessionEvent::Error(NW_HTTP_REDIRECT_FAILED, 0));
          Finish(0);
        }
        return NW_OK;
      }
      if (lastStatus != 307) {
        // Every redirect but 307 turns a POST into a GET.
        if (cacheMode == 7 || cacheMode == kModeUpload || cacheMode == 10) {
          cacheMode = kModeGet;
        } else if (cacheMode == 8) {
          cacheMode = kModeNetworkGet;
        }
        if (config) config->redirectKind = int32_t(cacheMode);
      }
      if (responseFlags & NW_RF_KEEP_REDIRECT) {
        redirectUrl.Assign(location.url);
      } else {
        if (transaction) {
          const int32_t status = cacheEntry ? int32_t(cacheEntry->GetStatus()) : lastStatus;
          ReportEvent(nwSessionEvent::Location({location.text, location.Fragment(), 0, status, 0}));
        }
        location.Done();
        url.Assign(location.url);
      }
      ResetStep();
      return NW_OK;
    }
    if (responseFlags & NW_RF_AUTH_RETRY) {
      // b: a retry that cannot start ends the exchange below.
      if (RetryWithAuthentication(1)) return NW_OK;
    } else if (responseFlags & NW_RF_RETRY_BROKEN) {
      // c: a broken connection.
      --retriesLeft;
      --uploadRetriesLeft;
      const bool upload = cacheMode == kModeUpload;
      int32_t& counter = upload ? uploadRetriesLeft : retriesLeft;
      if (counter >= 0) {
        connectStage = kStageIdle;
        state = NW_HTTP_NONE;
        stateArg = 0;
        const int32_t configured = ReadSetting(upload ? kUploadRetryKey : kRetryKey, 0, false);
        const char* path = CurrentFilePath(sendQueue);
        const fwResult answer = ReportEvent(nwSessionEvent::Retry(path, configured - counter));
        if (IsAskUser(answer)) {
          // The transaction asks the user first; OnPromptAnswer goes on.
          promptMode = kPromptRetry;
          if (lower) lower->Reset();
          connectStage = kStageIdle;
          state = NW_HTTP_NONE;
        } else if (stream) {
          // Any other answer lets the retry go on: a transaction that
          // cannot answer must not leave the exchange without an end.
          if (lower) lower->Reset();
          stream->SetServiceRequest(1);
        }
        return NW_OK;
      }
      counter = -1;
      const int32_t kind = config ? config->connectionKind : 0;
      nwProxySettings* proxies = (kind == NW_CHAIN_HTTP || kind == NW_CHAIN_WAP) ? services.ProxySettings() : nullptr;
      if (proxies && proxies->Selection(kind) == 1 && config->secondProxy.HasHost()) {
        // The second proxy, with the retries counted again.
        proxies->SetSelection(kind, 3);
        config->proxySelector = 3;
        counter = retries;
        if (lower) lower->Reset();
        connectStage = kStageIdle;
        state = NW_HTTP_NONE;
        stateArg = 0;
        if (transport) transport->SetResolveObserver(this);
        if (stream) stream->SetServiceRequest(1);
        return NW_OK;
      }
      if (transaction) {
        // The pending state, or the retries used up.
        if (state != NW_HTTP_NONE) {
          ReportEvent(nwSessionEvent::Error(state, stateArg));
        } else {
          ReportEvent(nwSessionEvent::Error(NW_HTTP_RETRIES_USED_UP, 0));
        }
        Finish(0);
      }
      return NW_OK;
    } else {
      // d
      return NW_OK;
    }
  }

  // 6: the exchange is over (or no retries are left).
  const int32_t status = info ? int32_t(int16_t(info->statusCode)) : 0;
  if (status == 204) contentLength = bodyLength;
  const bool chunked = info && (info->flags & NW_INFO_CHUNKED);
  bool truncated = bodyLength != contentLength && ((info && info->contentLength != kNoLength) || chunked);
  if (!hadStore && info && bodyReceived >= 0 && cacheMode != kModeHead && status != 204 && status != 304 && status >= 200) {
    // Without a body store the bytes delivered tell a body cut short: a
    // chunked body that never reached its last chunk (the de-chunker sets
    // the length when it does), or fewer bytes than the declared length. An
    // encoded body counts decoded bytes against an encoded length: its
    // decoder tells a cut stream instead.
    const int32_t declared = info->contentLength;
    const bool encoded = (info->flags & NW_INFO_ENCODED) != 0;
    truncated = (chunked && declared == kNoLength) ||
                (!chunked && !encoded && declared != kNoLength && bodyReceived < declared);
  }
  if (truncated && retriesLeft > 0) {
    // b: the body is fetched again.
    responseFlags = NW_RF_ENDS_EXCHANGE;
    if (lower) lower->Reset();
    retriesLeft = retriesLeft - 1 < 0 ? -1 : retriesLeft - 1;
    connectStage = kStageIdle;
    state = NW_HTTP_NONE;
    stateArg = 0;
    const int32_t configured = ReadSetting(kRetryKey, 0, false);
    ReportEvent(nwSessionEvent::Retry(nullptr, configured - retriesLeft));
    if (stream) stream->SetServiceRequest(1);
    return NW_OK;
  }
  // c
  cacheMode = 0;
  if (!transaction) return NW_OK;
  if (state != NW_HTTP_NONE) {
    ReportEvent(nwSessionEvent::Error(state, stateArg));
  } else if (retriesLeft == -1) {
    if (status != 0) {
      ReportEvent(nwSessionEvent::Error(NW_HTTP_ERROR_STATUS, status));
    } else {
      ReportEvent(nwSessionEvent::Error(NW_HTTP_NO_STATUS, 0));
    }
  } else if (truncated) {
    // A body that came short and cannot be fetched again is not reported
    // as complete.
    ReportEvent(nwSessionEvent::Error(NW_HTTP_RETRIES_USED_UP, 0));
  }
  ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Over));
  if (info && info->contentLength == kNoLength) StartPart(&url, 0);
  Finish(0);
  return NW_OK;
}

// ----------------------------------------------------------------- steps

void nwHttpSession::KeepConnectionStep() {
  if (responseFlags & NW_RF_ENDS_EXCHANGE) responseFlags = NW_RF_QUIET;
  connectStage = kStageConnected;
  if (lower) lower->Mark(kResendMarks);
}

void nwHttpSession::ResetStep() {
  if (lower) lower->Reset();
  connectStage = kStageIdle;
  state = NW_HTTP_NONE;
  stateArg = 0;
  if (stream) stream->SetServiceRequest(1);
}

// ------------------------------------------------------- authentication

bool nwHttpSession::RetryWithAuthentication(uint8_t close) {
  // Whether a retry starts is decided before anything is touched: a retry
  // that does not start leaves the response description in place (the
  // connection's keep-alive answer is read from it afterwards).
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  const nwAuthSchemeText* handshake = info ? info->challenge.TextData() : nullptr;
  const bool preAuthenticated = (responseFlags & NW_RF_PREAUTH) && info &&
                                info->challenge.kind != NW_AUTH_BASIC && handshake &&
                                handshake->step == NW_AUTH_STEP_TOKEN;
  if (!preAuthenticated) {
    if (!(responseFlags & NW_RF_PREAUTH) && !close) return false;
    if (authRetries < 0) return false;
  }
  BeginRequest();
  if (preAuthenticated) {
    connectFlags |= kAuthInProgress;
    if (close) {
      ResetStep();
    } else {
      KeepConnectionStep();
    }
    return true;
  }
  // The transaction is asked for credentials; the request goes again once
  // they arrive (SetCredentials).
  auto askTransaction = [this, close]() {
    if (lower) {
      if (close) {
        lower->Reset();
      } else {
        lower->Unmark(kResendMarks);
      }
    }
    --authRetries;
    connectFlags = kAuthRetryStarted;
    if (transaction) transaction->ReportConnectionWord();
    return true;
  };
  if (connectFlags & kProxyAuthInProgress) return askTransaction();
  connectFlags = kAuthThroughUrl;
  const char* user = url.Component(NW_URL_USER);
  if (user && user[0]) {
    // The URL names the user: the request goes again with it at once.
    connectFlags |= kAuthInProgress | kProxyAuthInProgress;
    if (close) {
      ResetStep();
    } else {
      KeepConnectionStep();
    }
    return true;
  }
  return askTransaction();
}

fwResult nwHttpSession::SetCredentials(const char* user, const char* password) {
  if (!user || !transaction) {
    ReleaseConnection(0);
    return 0;
  }
  if (config && config->authKind == kProxyAuthKind) {
    // The proxy in use takes them.
    const int32_t selector = config->proxySelector;
    if (selector < 1 || selector > 4) return 0;
    nwProxySettings* proxies = services.ProxySettings();
    nwProxyEntry* entry = proxies ? proxies->Entry(config->connectionKind, selector <= 2 ? 0 : 1) : nullptr;
    if (!entry) return 0;
    entry->SetCredentials(entry->AuthType(), user, password ? password : "");
  } else {
    url.SetUserInfo(user, password);
  }
  if (lower && fw_Succeeded(lower->IsConnected())) {
    KeepConnectionStep();
  } else {
    ResetStep();
  }
  return 1;
}

// -------------------------------------------------------------- prompts

fwResult nwHttpSession::OnPromptAnswer(uintptr_t accepted, nwTransactionBase*) {
  if (accepted) {
    if (promptMode < 1 || promptMode > 4) return FW_FAIL;
    promptMode = kPromptAnswered;
    OnServiceRequest();
    return FW_OK;
  }
  if (stream) stream->SetServiceRequest(0);
  if (promptMode != kPromptDerived) return FW_FAIL;
  // The redirect (or the end) the derived session asked about is dropped.
  responseFlags ^= NW_RF_REDIRECT | NW_RF_ENDS_EXCHANGE;
  if (nwRequestInfo* info = holder ? holder->GetInfo() : nullptr) info->location.Clear();
  ReleaseConnection(1);
  return FW_OK;
}

fwResult nwHttpSession::OnServiceRequest() {
  if (promptMode != 0 && promptMode != kPromptAnswered) {
    // A question is waiting: the connection is not kept for it, unless the
    // first kind-1 proxy pipelines.
    nwProxySettings* proxies = services.ProxySettings();
    nwProxyEntry* first = proxies ? proxies->Entry(1, 0) : nullptr;
    if (!(first && first->SecondFlag()) && lower) lower->Reset();
    return NW_OK;
  }
  BeginRequest();
  if (stream) stream->SetServiceRequest(0);
  Start(nullptr, transaction);
  return NW_OK;
}

// -------------------------------------------------------------- restart

fwResult nwHttpSession::Restart(const char* text, uintptr_t argument) {
  if (text) url.Parse(text);
  uint32_t mode = 0;
  if (transaction) {
    transaction->SetSession(this, argument);
    fw_Free(cacheGroup);
    cacheGroup = nullptr;
    uint32_t capacity = 0;
    char* buffer = nw_GetSendBuffer(services.Settings(), &capacity);
    if (buffer && capacity) buffer[0] = 0;
    uint32_t group = 0;
    if (fw_Succeeded(transaction->GetCacheInfo(&mode, &group, buffer, int32_t(capacity)))) {
      groupId = group;
      if (buffer && capacity && buffer[0]) {
        buffer[capacity - 1] = 0;
        const size_t n = std::strlen(buffer);
        cacheGroup = static_cast<char*>(fw_Alloc(n + 1));
        if (cacheGroup) std::memcpy(cacheGroup, buffer, n + 1);
      }
    } else {
      mode = 0;
    }
  }
  if (mode == 13) return NW_OK;
  if (mode == 0) {
    ReleaseConnection(0);
    return NW_OK;
  }
  ApplyCacheMode();
  connectStage = kStageConnected;
  responseFlags = 0;
  BeginRequest();
  cacheMode = mode;
  if (config) config->redirectKind = int32_t(mode);
  return OnWritable();
}
