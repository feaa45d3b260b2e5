// The request writer (see nwRequestWriter.h).
//
// Credentials and cookie values are written into the send queue only: the
// writer prints no debug line, so neither an Authorization nor a Cookie
// value reaches the debug output or a log through it.
#include "network/http/nwRequestWriter.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "framework/fwText.h"
#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwTypes.h"
#include "framework/fwWrappers.h"
#include "framework/ids/stClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwAuthStore.h"
#include "network/http/wire/nwCookieStore.h"
#include "network/auth/nwCookieText.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/text/nwBase64.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/transport/nwByteQueue.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/nwSession.h"
#include "network/http/wire/nwMessageFraming.h"
#include "network/http/wire/nwRequestSettings.h"
#include "network/http/text/nwTextUtil.h"
#include "storage/stStorage.h"

namespace {

// The callers zero a buffer of this size and set its last byte to zero before printing, so at most
// 511 characters of a system value go out.
constexpr uint32_t kSystemValueSize = 512;
// One byte more than the size handed to nw_ReadSettingText, so the zeroed last byte still ends the
// text when all 256 others are filled.
constexpr uint32_t kMultipartTypeSize = 257;
constexpr int32_t kProxyTextSize = 50;
constexpr const char kMultipartRelated[] = "multipart/related";

// Record flags of a cache entry that forbid a range request.
constexpr uint16_t kNoRangeFlags = 0x20 | 0x01;

// GetSystemValue declares its output as uintptr_t*, but for the ids the writer asks for (1 and 2)
// the output is the text buffer itself, hence the cast. A missing system counts as a failure,
// which the callers answer with a fallback or by writing nothing.
fwResult DefaultSystemValue(uint32_t id, char* buffer) {
  ISystem* system = fw_GetSystem();
  if (!system) return FW_FAIL;
  return system->GetSystemValue(id, reinterpret_cast<uintptr_t*>(buffer));
}

// True for a zero-ended "type/subtype" text of visible characters.
bool LooksLikeMediaType(const char* text, size_t capacity) {
  size_t n = strnlen(text, capacity);
  // A length equal to the capacity means that no terminator was found in the buffer, so the text
  // is refused like an empty one. "image/png" passes; "12" (no slash), "image/" (nothing after the
  // slash) and "text/html; charset=x" (a blank) do not.
  if (n == 0 || n == capacity) return false;
  bool slash = false;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c >= 0x7F) return false;
    if (c == '/') slash = true;
  }
  return slash && text[0] != '/' && text[n - 1] != '/';
}

// The answer is a heap copy that the caller frees. Null covers each failure on the way, from an
// empty path to an attribute that is no media type, and lets WriteParts fall back to its generic
// type.
char* DefaultStorageContentType(const char* path) {
  if (!path || !*path) return nullptr;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_STORAGE)) return nullptr;
  auto* storage = holder.As<IStorage>();
  if (!storage) return nullptr;
  char buffer[256] = {};
  if (!fw_Succeeded(storage->GetInfo(path, 1, buffer))) return nullptr;
  // Only a media-type text is taken; a store that keeps this attribute as a
  // number gives none.
  if (!LooksLikeMediaType(buffer, sizeof buffer)) return nullptr;
  return fw_StrCopy(buffer);
}

// The text begins with the word or holds it right after a CR LF.
bool HasHeaderName(const char* text, const char* name) {
  // The comparison is case-sensitive and covers only the length of the name, so a name given
  // without a colon also matches longer header names that begin with it. Only line starts count:
  // the word inside a header value is not taken for a header.
  if (!text) return false;
  size_t n = std::strlen(name);
  if (std::strncmp(text, name, n) == 0) return true;
  for (const char* p = std::strstr(text, "\r\n"); p; p = std::strstr(p + 2, "\r\n")) {
    if (std::strncmp(p + 2, name, n) == 0) return true;
  }
  return false;
}

// Base64 of user ":" password, built in a string that grows as needed.
bool BasicCredentials(const char* user, const char* password, fwString* out) {
  // A null user or password counts as empty, but the colon is always there: user "a" with password
  // "b" gives "a:b", encoded as "YTpi". False means that memory ran out or nothing was encoded,
  // and `out` is not to be used then.
  fwString plain;
  if (!plain.Append(user ? user : "") || !plain.Append(":") || !plain.Append(password ? password : "")) return false;
  return nw_Base64Encode(out, reinterpret_cast<const uint8_t*>(plain.GetString()), plain.GetLength()) &&
         !out->IsEmpty();
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return text && fw_StrNICmp(prefix, text, int(std::strlen(prefix))) == 0;
}

// Both tables are indexed from 0 (0 is Sun, 0 is Jan). AddConditionalHeaders checks weekday and
// month against the table sizes before it indexes.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// --------------------------------------------------------------- services

namespace {

// The writers' services over the network context's members.
class ComponentWriterServices final : public nwHttpWriterServices {
 public:
  explicit ComponentWriterServices(nwNetworkContext& context) : m_context(context) {}
  fwResult SystemValue(uint32_t id, char* buffer) override { return DefaultSystemValue(id, buffer); }
  nwWriterCookie* CookiesForUrl(nwUrl* url) override { return nw_WriterCookies(m_context.CookiePolicy(), url); }
  void FreeCookie(nwWriterCookie* cookie) override { nw_FreeWriterCookie(cookie); }
  char* ApplyCredentials(nwSessionConfig* config, int32_t proxySelector, nwUrl* url, nwRequestHead* head) override {
    // The line comes back as heap text that the writer puts into the queue and then frees with
    // fw_Free. BuildDigest and the two NTLM calls hand over their texts in the same way.
    return nw_StoredCredentialLine(m_context.AuthStore(), config, proxySelector, url, head);
  }
  void Remember(nwSessionConfig* config, uint8_t proxy, nwUrl* url, const char* headerLine,
                nwFieldSet* challenge) override {
    nw_RememberCredentials(m_context.AuthStore(), config, proxy, url, headerLine, challenge);
  }
  char* BuildDigest(nwRequestHead* head, nwFieldSet* challenge, nwUrl* url, uint8_t proxy) override {
    return nw_FirstDigestLine(head, challenge, url, proxy);
  }
  char* NtlmNegotiate() override { return nw_NtlmNegotiateText(); }
  char* NtlmAuthenticate(const char* domain, const char* user, const char* password, const char* challenge) override {
    return nw_NtlmAuthenticateText(domain, user, password, challenge);
  }
  int32_t ProxyCredentials(const nwSessionProxy* proxy, char* user, int32_t userSize, char* password,
                           int32_t passwordSize) override {
    return nw_ProxyEntryCredentials(m_context.proxySettings, proxy, user, userSize, password, passwordSize);
  }
  int32_t ProxyOption(const nwSessionProxy* proxy) override {
    return nw_ProxyEntryOption(m_context.proxySettings, proxy);
  }
  char* StorageContentType(const char* path) override { return DefaultStorageContentType(path); }
  bool ProxyEnabled() override {
    nwProxySettings* settings = m_context.ProxySettings();
    return settings && settings->IsProxyEnabled();
  }
  nwRequestSettings* RequestSettings() override {
    // The answer points into the settings object and is not owned by the writer. Null without
    // settings makes the writer leave out the Accept lines and the Referer.
    nwNetworkSettings* settings = m_context.Settings();
    return settings ? &settings->requestSettings : nullptr;
  }

 private:
  nwNetworkContext& m_context;
};

}  // namespace

nwHttpWriterServices& nwNetworkContext::WriterServices() {
  // Made on the first call and kept until the program ends; the object stays bound to the context
  // of that first call.
  static ComponentWriterServices services(*this);
  return services;
}

// ------------------------------------------------------- small services

const char* nw_ImageExtension(const char* fileName, const char* mediaType) {
  if (!mediaType) return nullptr;
  if (fileName) {
    // Only the last path segment is searched for a dot, so a dotted directory does not count:
    // "a.b/photo" with "image/png" gives ".png", while "photo.v2" gives null. The result points to
    // static text and must not be freed.
    const char* slash = std::strrchr(fileName, '/');
    const char* last = slash ? slash + 1 : fileName;
    if (std::strchr(last, '.')) return nullptr;
  }
  static const struct {
    const char* type;
    const char* extension;
  } kTable[] = {{"image/bmp", ".bmp"}, {"image/jpeg", ".jpg"}, {"image/png", ".png"}, {"image/sis", ".sis"},
                {"image/gif", ".gif"}};
  for (const auto& row : kTable) {
    if (fw_StrICmp(row.type, mediaType) == 0) return row.extension;
  }
  return nullptr;
}

// The head has to be written before the body, because WriteBody works on the head and
// configuration that WriteHead stored. Observers are told last, when the queue holds the request;
// without a writer only this notification is left.
void nw_WriteRequest(nwByteQueue* queue, nwSessionConfig* config, nwRequestWriter* writer, nwRequestHead* head,
                     const nwMultipartPart* parts, nwObserverRegistry* observers) {
  if (writer) {
    writer->WriteHead(config, head);
    writer->WriteBody(parts);
  }
  nwObserverRegistry* registry = observers;
  if (!queue || !registry || registry->IsEmpty()) return;
  nwObservedRequestText record = {};
  // The pointer reaches into the chunk itself and covers only its unread part, while `appended`
  // counts over the whole queue, so an observer must not read that many bytes from it. A first
  // chunk that is a file, or has no data, leaves the pointer null.
  if (nwByteChunk* first = queue->First()) {
    if (!first->isFile && first->data) record.unread = first->data + first->readPosition;
  }
  record.appended = uint16_t(queue->Appended());
  registry->Notify(NW_OBSERVE_REQUEST_TEXT, &record);
}

// ------------------------------------------------------------ the writer

void nwRequestWriter::Put(const char* text) {
  // Null writes nothing, so callers pass optional pieces such as the method or the query without
  // testing them.
  if (text) Put(text, uint32_t(std::strlen(text)));
}

void nwRequestWriter::Put(const void* bytes, uint32_t length) {
  if (!bytes) return;
  // While counting, the length is added up and the queue stays untouched. This is what lets
  // WriteParts run the same code once for measuring and once for writing.
  if (m_counting) {
    m_counter += int32_t(length);
    return;
  }
  if (m_queue && length) m_queue->Append(bytes, length);
}

nwSessionProxy* nwRequestWriter::Proxy() const { return m_config ? m_config->GetActiveProxy() : nullptr; }

// Configuration and head are stored first since the later steps read them from the members, for
// instance through Proxy(). The blank line that ends the header section is not written here but by
// WriteBody, so more headers can still follow.
void nwRequestWriter::WriteHead(nwSessionConfig* config, nwRequestHead* head) {
  m_config = config;
  m_head = head;
  if (!m_head) return;
  WriteHeaders();
  if (m_head->kind == NW_KIND_FROM_CACHE) return;
  // The extra header text of system value 2 is written only when the authorization step answers 0.
  if (AddAuthorizationHeaders(config) == 0) AddCustomHeaders();
  // A CONNECT only asks the proxy for a tunnel: validators and cookies belong to the request that
  // later travels inside it.
  if (m_head->kind != NW_KIND_CONNECT) {
    AddConditionalHeaders();
    if (m_cookies && m_cookies->AcceptsCookies()) AddCookieHeader();
  }
}

void nwRequestWriter::WriteBody(const nwMultipartPart* parts) {
  m_parts = parts;
  if (!m_head || m_head->kind == NW_KIND_FROM_CACHE) return;
  // Each branch also writes the blank line that closes the header section, so this call is needed
  // for requests without a body too; a GET gets just the CR LF of the default branch.
  switch (m_head->kind) {
    case NW_KIND_POST:
    case NW_KIND_POST2:
    case NW_KIND_POST3: WriteFormBody(); break;
    case NW_KIND_MULTIPART: WriteMultipartBody(); break;
    case NW_KIND_PUT: WritePutBody(); break;
    default: Put("\r\n"); break;
  }
}

void nwRequestWriter::WriteHeaders() {
  if (!m_head) return;
  const int32_t kind = m_head->kind;
  const char* method = nullptr;
  switch (kind) {
    case NW_KIND_GET:
    case NW_KIND_RELOAD:
    case 4:
    case 5:
    case 6: method = "GET "; break;
    case NW_KIND_FROM_CACHE: return;  // answered from the cache, never sent
    case NW_KIND_POST:
    case NW_KIND_POST2:
    case NW_KIND_MULTIPART:
    case NW_KIND_POST3: method = "POST "; break;
    case NW_KIND_HEAD: method = "HEAD "; break;
    case NW_KIND_CONNECT: method = "CONNECT "; break;
    case NW_KIND_TRACE: method = "TRACE "; break;
    case NW_KIND_OPTIONS: method = "OPTIONS "; break;
    case NW_KIND_PUT: method = "PUT "; break;
    case NW_KIND_DELETE: method = "DELETE "; break;
    default: break;  // 13, 0 and above 17: the line begins with the target
  }
  Put(method);

  nwUrlData* u = m_head->url.Record();
  const bool https = u && u->scheme == NW_SCHEME_HTTPS;
  const char* host = m_head->url.Component(NW_URL_HOST);
  char number[NW_PORT_TEXT_SIZE];
  nwSessionProxy* proxy = Proxy();

  // The target.
  if (kind == NW_KIND_CONNECT) {
    Put(host);
    // The port text has to bring its own colon, as the literal ":443" does, since none is put
    // after the host. Port 0 stands for a URL that names no port; then only https adds one.
    if (u && u->port) {
      Put(number, nw_FormatPortText(u->port, number));
    } else if (https) {
      Put(":443");
    }
  } else {
    // A proxy that reads the request needs the full URL as the target, while an origin server, or
    // one reached through a tunnel, gets path and query only. The proxy may come from the session
    // or, when that has none with a host, from the general proxy settings.
    bool viaProxy = proxy && proxy->HasHost();
    if (!viaProxy) viaProxy = m_services.ProxyEnabled();
    if (viaProxy && !https) {
      Put(m_head->url.GetText());
      if (u && u->composed) u->CountDownUse();
    } else {
      const char* path = m_head->url.Component(NW_URL_PATH);
      // A URL without path asks for the root.
      Put(path && *path ? path : "/");
      Put(m_head->url.Component(NW_URL_QUERY));
    }
  }
  // 11 stands for HTTP/1.1; any other value is sent as 1.0.
  Put(m_head->httpVersion == 11 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");

  AddAcceptHeaders();

  // User-Agent, unless the caller's header text names one.
  if (!HasHeaderName(m_head->headerText, "User-Agent:")) {
    char agent[kSystemValueSize] = {};
    // A failed call and an empty text both lead to the built-in agent text, so the header goes out
    // either way unless the caller supplied it.
    if (fw_Succeeded(m_services.SystemValue(1, agent)) && agent[0]) {
      agent[kSystemValueSize - 1] = 0;
      Put("User-Agent: ");
      Put(agent);
      Put("\r\n");
    } else {
      Put("User-Agent: ");
      Put(NW_FALLBACK_USER_AGENT);
      Put("\r\n");
    }
  }

  // HTTP/1.1 requires this header. The port is added only when the URL names one: host "a" with
  // port 8080 gives "Host: a:8080", and without a port just "Host: a".
  Put("Host: ");
  Put(host);
  if (u && u->port) Put(number, nw_FormatPortText(u->port, number));
  Put("\r\n");

  // Tells caches on the way not to answer from their copy unchecked. It goes with
  // AddConditionalHeaders, which writes no validators for a reload, so the full response comes
  // back.
  if (kind == NW_KIND_RELOAD) Put("Cache-Control: no-cache\r\n");
  Put(proxy ? "Proxy-Connection: Keep-Alive\r\n" : "Connection: Keep-Alive\r\n");

  // The text must come without a CR LF at its end: one is added here, and a second would close the
  // header section before the remaining headers.
  if (m_head->headerText) {
    Put(m_head->headerText);
    Put("\r\n");
  }

  // Referer, when the settings allow it.
  nwRequestSettings* settings = m_services.RequestSettings();
  if (settings && settings->SupportsReferrer()) {
    const char* referer = m_head->referer;
    if (referer && *referer) {
      // Never a local file, and never the address of a secure page on a
      // request that is not secure.
      const bool leaksSecurePage = StartsWithNoCase(referer, "https:") && !https;
      if (!std::strstr(referer, "file://") && !leaksSecurePage) {
        Put("Referer: ");
        Put(referer);
        Put("\r\n");
      }
    } else {
      // The configured referer stands in only when the request has none. One that was held back by
      // the checks above is not replaced by it, so the request then goes out without a Referer.
      const fwString& custom = settings->CustomReferer();
      if (!custom.IsEmpty()) {
        Put("Referer: ");
        Put(custom.GetString(), uint32_t(custom.GetLength()));
        Put("\r\n");
      }
    }
  }
}

void nwRequestWriter::AddAcceptHeaders() {
  nwRequestSettings* settings = m_services.RequestSettings();
  if (!settings) return;
  nwRequestSettings& kept = *settings;
  const char* callers = m_head ? m_head->headerText : nullptr;
  // The colon is part of the search word, so "Accept-Language:" in the caller's text does not
  // suppress the Accept line, while "ACCEPT:" does. Only that one line is suppressed; the other
  // accept lines still follow.
  if (!callers || !nw_FindNoCase(callers, int32_t(std::strlen(callers)), "accept:")) {
    const fwString* accept = kept.AcceptLine();
    // Without an Accept line the other accept lines are left out as well. The stored lines are put
    // as they are, so they have to carry their own CR LF.
    if (!accept) return;
    Put(accept->GetString(), uint32_t(accept->GetLength()));
  }
  if (const fwString* others = kept.OtherAcceptLines()) Put(others->GetString(), uint32_t(others->GetLength()));
}

void nwRequestWriter::PutBasic(const char* prefix, const char* user, const char* password, fwString* line) {
  fwString encoded;
  // `line` doubles as the result: it keeps the complete header, which the caller passes on to
  // Remember, or is empty when nothing was written. It is emptied first so that no earlier text
  // can be taken for success.
  line->Empty();
  if (!BasicCredentials(user, password, &encoded)) return;
  if (!line->Append(prefix) || !line->Append(encoded.GetString()) || !line->Append("\r\n")) {
    line->Empty();
    return;
  }
  Put(line->GetString());
}

// The sources are tried in a fixed order: stored credentials, then an answer to the challenge at
// hand, then the URL's own user and password, and last the proxy's. An answer of 1 makes WriteHead
// skip the custom headers.
int32_t nwRequestWriter::AddAuthorizationHeaders(nwSessionConfig* config) {
  if (!m_head) return 0;
  nwWriterServices& services = m_services;
  nwUrlData* u = m_head->url.Record();
  const bool https = u && u->scheme == NW_SCHEME_HTTPS;
  nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;

  // 1. Secure requests through a proxy that is not to see them.
  if (https && m_head->kind != NW_KIND_CONNECT && proxy &&
      services.ProxyOption(proxy) == 0)
    return 0;

  // The challenge lives in the head's request info and is changed in place below, so clearing a
  // node affects what later code finds there.
  nwAuthChallenge* first = m_head->info ? &m_head->info->challenge : nullptr;
  // A secure request through a proxy goes inside the CONNECT tunnel to the
  // origin: the proxy's credentials are the CONNECT's only.
  const bool inTunnel = https && m_head->kind != NW_KIND_CONNECT && proxy && proxy->HasHost();

  // 2. Stored proxy credentials.
  bool proxyApplied = false;
  if (char* text = inTunnel ? nullptr : services.ApplyCredentials(config, 1, &m_head->url, m_head)) {
    Put(text);
    fw_Free(text);
    proxyApplied = true;
    // Stored proxy credentials settle the matter only when the proxy was the one asking. Otherwise
    // the search goes on, because the origin server may need an Authorization line beside the one
    // already written.
    if (first && first->proxy) return 1;
  }
  // 3. Stored server credentials.
  if (char* text = services.ApplyCredentials(config, 0, &m_head->url, m_head)) {
    Put(text);
    fw_Free(text);
    if (config) config->authKind = 3;
    return 1;
  }

  // 4. The challenge to answer.
  char proxyUser[kProxyTextSize] = {};
  char proxyPassword[kProxyTextSize] = {};
  int32_t wanted = NW_AUTH_NONE;
  if (proxy) {
    // One call gives both the scheme wanted for the proxy and its user and password, which the
    // Basic, Digest and NTLM cases below use. Without a proxy the texts stay empty.
    wanted = services.ProxyCredentials(proxy, proxyUser, kProxyTextSize, proxyPassword, kProxyTextSize);
  }
  // The walk ends at the wanted scheme or at the last node, so a scheme that is not offered falls
  // back to the last challenge: with Basic and Digest in the chain and NTLM wanted, Digest is
  // answered.
  nwAuthChallenge* node = first;
  while (node && node->kind != uint32_t(wanted) && node->next) node = node->next;
  const uint32_t nodeKind = node ? node->kind : uint32_t(NW_AUTH_NONE);

  const char* user = m_head->url.Component(NW_URL_USER);
  const char* password = m_head->url.Component(NW_URL_PASSWORD);
  fwString line;

  // A kind other than NW_AUTH_NONE can only come from a node, and a node only from `first`, so the
  // cases below use both without a null check.
  switch (nodeKind) {
    case NW_AUTH_BASIC: {
      const char* basicUser = user;
      const char* basicPassword = password;
      // With authKind 2 the proxy's pair is used, which needs a proxy. In the other case the URL
      // must supply both user and password; a user alone writes nothing.
      if (config && config->authKind == 2) {
        if (!proxy) return 0;
        basicUser = proxyUser;
        basicPassword = proxyPassword;
      } else if (!user || !password) {
        return 0;
      }
      PutBasic(first->proxy ? "Proxy-Authorization: Basic " : "Authorization: Basic ", basicUser, basicPassword,
               &line);
      if (line.IsEmpty()) return 0;
      services.Remember(config, node->proxy, &m_head->url, line.GetString(), nullptr);
      node->Clear();
      return 1;
    }
    case NW_AUTH_DIGEST: {
      // BuildDigest takes the credentials from the URL it is given. For a server that is the
      // request's URL; for a proxy one is put together from the proxy's host and its user and
      // password. Remember gets the same URL, so the challenge is kept for the party that sent it.
      nwUrl digestUrl;
      if (!first->proxy) {
        digestUrl.Assign(&m_head->url);
      } else {
        if (!proxy || !proxy->HasHost()) return 0;
        digestUrl.Parse(proxy->host);
        digestUrl.SetUserInfo(proxyUser, proxyPassword);
      }
      // Without a Digest line nothing can be answered.
      char* text = services.BuildDigest(m_head, node->DigestData(), &digestUrl, node->proxy);
      if (!text) return 0;
      Put(text);
      fw_Free(text);
      services.Remember(config, node->proxy, &digestUrl, nullptr, node->DigestData());
      // Clearing has to wait until Remember has run, since that call is still given the digest
      // fields of this very node.
      node->Clear();
      return 1;
    }
    case NW_AUTH_NTLM: {
      // The exchange takes two requests. The first step sends the negotiate message and leaves the
      // node uncleared, because the server's reply is still to come; the token step answers that
      // reply, and only its line is remembered and its node cleared.
      nwAuthSchemeText* data = node->TextData();
      const uint8_t stage = data ? data->step : 0;
      if (!line.Append(node->proxy ? "Proxy-Authorization: Negotiate " : "Authorization: Negotiate ")) return 0;
      char* message = nullptr;
      bool remember = false;
      if (stage == NW_AUTH_STEP_FIRST) {
        message = services.NtlmNegotiate();
        if (!message) return 0;
      } else if (stage == NW_AUTH_STEP_TOKEN) {
        // A proxy's challenge is answered with the proxy's credentials,
        // never with those of the URL (they are the origin's).
        const char* ntlmUser = user;
        const char* ntlmPassword = password;
        if (node->proxy) {
          if (!proxy) return 0;
          ntlmUser = proxyUser;
          ntlmPassword = proxyPassword;
        }
        fwString domain;
        const char* name = ntlmUser ? ntlmUser : "";
        // A Windows-style name is split at its first backslash: "CORP\ann" gives domain "CORP" and
        // name "ann". With nothing after the backslash the whole text stays the name and no domain
        // is passed.
        const char* backslash = std::strchr(name, '\\');
        if (backslash && backslash[1]) {
          domain.Assign(name, int(backslash - name));
          name = backslash + 1;
        }
        message = services.NtlmAuthenticate(domain.IsEmpty() ? nullptr : domain.GetString(), name,
                                            ntlmPassword ? ntlmPassword : "", data ? data->text.GetString() : "");
        if (!message) return 0;
        remember = true;
      }
      bool ok = !message || line.Append(message);
      // Freed before the outcome of the append is looked at, so the failure return below does not
      // lose the message.
      fw_Free(message);
      if (!ok || !line.Append("\r\n")) return 0;
      Put(line.GetString());
      if (remember) {
        services.Remember(config, node->proxy, &m_head->url, line.GetString(), nullptr);
        node->Clear();
      }
      return 1;
    }
    default: break;
  }

  // Other schemes, or no challenge.
  if (proxyApplied) return 1;
  if (!proxy && user && password) {
    // Preemptive Basic from the URL's user and password.
    PutBasic("Authorization: Basic ", user, password, &line);
    if (line.IsEmpty()) return 0;
    services.Remember(config, node ? node->proxy : 0, &m_head->url, line.GetString(), nullptr);
    if (node) node->Clear();
    return 1;
  }
  if (proxy && !inTunnel && node && !node->proxy && proxy->HasHost() && proxy->port) {
    // Set before the line is stored, because Remember files it under the node's proxy mark and
    // this line is meant for the proxy, not the origin.
    node->proxy = 1;
    char pUser[kProxyTextSize] = {};
    char pPassword[kProxyTextSize] = {};
    int32_t type = services.ProxyCredentials(proxy, pUser, kProxyTextSize, pPassword, kProxyTextSize);
    if (type != 0) return 0;
    PutBasic("Proxy-Authorization: Basic ", pUser, pPassword, &line);
    if (line.IsEmpty()) return 0;
    services.Remember(config, node->proxy, &m_head->url, line.GetString(), nullptr);
    node->Clear();
    return 1;
  }
  return 0;
}

void nwRequestWriter::AddCustomHeaders() {
  char text[kSystemValueSize] = {};
  // A failed call or an empty text adds nothing. As with the caller's header text, the CR LF is
  // added here and must not be part of the value.
  if (fw_Succeeded(m_services.SystemValue(2, text)) && text[0]) {
    text[kSystemValueSize - 1] = 0;
    Put(text);
    Put("\r\n");
  }
}

void nwRequestWriter::AddConditionalHeaders() {
  if (!m_head || !m_head->cacheEntry) return;
  const int32_t kind = m_head->kind;
  // These kinds want the full exchange even when a cached copy exists, so they carry neither a
  // range nor validators.
  if (kind == NW_KIND_RELOAD || kind == NW_KIND_POST || kind == NW_KIND_POST2) return;
  IHTTPcache* entry = m_head->cacheEntry;
  const uint16_t flags = entry->GetRecordFlags();
  const int32_t stored = entry->GetBodyLength();
  const int32_t full = entry->GetContentLength();
  const char* tag = entry->GetEntityTag();
  const uint32_t lastModified = entry->GetLastModified();
  char line[64];

  // Asks for the missing rest of a partly stored body: 500 bytes of 2000 give "Range: bytes=500-".
  // A complete copy, an unknown full length (0) or a forbidding record flag leads to plain
  // revalidation instead.
  const bool range = stored > 0 && (flags & kNoRangeFlags) == 0 && full > 0 && stored < full;
  if (range) {
    std::snprintf(line, sizeof line, "Range: bytes=%d-\r\n", int(stored));
    Put(line);
  }
  // The tag is kept without quotes and weak mark, so both are added here: a weak tag abc becomes
  // If-None-Match: W/"abc". With a range, If-Range makes the server send the rest only if the tag
  // still matches, and the whole body otherwise.
  if (tag && *tag) {
    if (range)
      Put("If-Range: \"");
    else
      Put(entry->IsWeakEntityTag() ? "If-None-Match: W/\"" : "If-None-Match: \"");
    Put(tag);
    Put("\"\r\n");
  }
  // Left out beside a range: a "not modified" answer would bring no bytes and leave the stored
  // body incomplete.
  if (lastModified && !range) {
    fwDateTime date = {};
    // A failed conversion or an out-of-range weekday or month drops the header, since both values
    // index the name tables. The year counts from 1900, so 95 is printed as 1995.
    if (fw_Succeeded(fw_SecondsToLocalDate(lastModified, &date)) && date.weekday >= 0 && date.weekday < 7 &&
        date.month >= 0 && date.month < 12) {
      char text[96];
      std::snprintf(text, sizeof text, "%s, %.2d %s %d %.2d:%.2d:%.2d GMT", kWeekdays[date.weekday], int(date.day),
                    kMonths[date.month], int(date.year) + 1900, int(date.hour), int(date.minute), int(date.second));
      Put("If-Modified-Since: ");
      Put(text);
      Put("\r\n");
    }
  }
}

void nwRequestWriter::AddCookieHeader() {
  if (!m_head) return;
  nwSessionProxy* proxy = Proxy();
  // With an enabled proxy, cookies go out only when secureAsked is set. The return stands before
  // the list is fetched, so there is nothing to free here.
  if (proxy && proxy->enabled && !m_head->secureAsked) return;
  nwWriterServices& services = m_services;
  nwUrlData* u = m_head->url.Record();
  const bool https = u && u->scheme == NW_SCHEME_HTTPS;
  nwWriterCookie* list = services.CookiesForUrl(&m_head->url);
  // Each piece goes straight to the queue: the line is opened by the first
  // cookie written and closed after the last.
  bool any = false;
  while (list) {
    nwWriterCookie* cookie = list;
    // The list belongs to this loop: the next pointer is read before the cookie is freed, and
    // cookies that are skipped are freed as well.
    list = cookie->next;
    // Secure cookies travel on secure requests only.
    if (!(cookie->secure && !https) && cookie->name) {
      // The opening word comes with the first cookie that is really written, so a list of skipped
      // cookies leaves no empty header. Two cookies give "Cookie: a=1; b=2".
      Put(any ? "; " : "Cookie: ");
      Put(cookie->name);
      // This name already ends in its equals sign; a second one would become part of the value.
      if (std::strcmp(cookie->name, "username=") != 0) Put("=");
      Put(cookie->value);
      any = true;
    }
    services.FreeCookie(cookie);
  }
  if (any) Put("\r\n");
}

void nwRequestWriter::WriteFormBody() {
  if (!m_head) return;
  // A body whose first byte is zero counts as no data. When both data and a file are given, the
  // data is sent and the file is not opened.
  const bool hasData = m_head->body && m_head->body[0];
  const bool hasFile = m_head->bodyFile && m_head->bodyFile[0];
  if (!hasData && !hasFile) {
    // The first CR LF ends this header and the second the header section, so the receiver knows at
    // once that no body follows.
    Put("Content-Length: 0\r\n\r\n");
    return;
  }
  const char* text = m_head->headerText;
  bool callerType = false;
  // Several spellings are tried because HasHeaderName compares case-sensitively. A match keeps the
  // default type from being sent beside the caller's own.
  for (const char* name : {"Content-Type", "Content-type", "content-type"}) {
    if (HasHeaderName(text, name)) callerType = true;
  }
  if (!callerType) {
    Put("Content-Type: ");
    Put(m_head->contentType ? m_head->contentType : NW_DEFAULT_POST_CONTENT_TYPE);
    Put("\r\n");
  }
  uint32_t length = 0;
  if (hasData) {
    length = uint32_t(m_head->bodyLength > 0 ? m_head->bodyLength : 0);
  } else {
    // The file is opened once just for its size, since the length must precede the body, and the
    // queue gets it by path afterwards. A file that cannot be opened counts as 0 bytes; one that
    // changes in between would no longer match the announced length.
    nwByteChunk probe;
    if (probe.InitFile(m_head->bodyFile, nullptr) && probe.isFile) length = probe.GetFileSize();
    probe.Free();
  }
  char line[48];
  std::snprintf(line, sizeof line, "Content-Length: %u\r\n\r\n", length);
  Put(line);
  if (hasData)
    Put(m_head->body, length);
  else if (m_queue)
    m_queue->AppendFile(m_head->bodyFile, nullptr);
}

void nwRequestWriter::WritePutBody() {
  if (!m_head) return;
  const bool hasData = m_head->putData && m_head->putLength > 0;
  const bool hasFile = m_head->putFile && m_head->putFile[0];
  // A length without data or file has nothing to send either.
  if (!hasData && !hasFile) {
    Put("Content-Length: 0\r\n\r\n");
    return;
  }
  // Unlike the form body there is no default type here: the header is sent only when the request
  // names one.
  if (m_head->putContentType) {
    Put("Content-Type: ");
    Put(m_head->putContentType);
    Put("\r\n");
  }
  uint32_t length = 0;
  if (hasData) {
    length = uint32_t(m_head->putLength);
  } else {
    // The size is measured through a temporary chunk, as for a form body, and the chunk is freed
    // before the file itself is queued.
    nwByteChunk probe;
    if (probe.InitFile(m_head->putFile, nullptr) && probe.isFile) length = probe.GetFileSize();
    probe.Free();
  }
  char line[48];
  std::snprintf(line, sizeof line, "Content-Length: %u\r\n\r\n", length);
  Put(line);
  if (hasData)
    Put(m_head->putData, length);
  else if (m_queue)
    m_queue->AppendFile(m_head->putFile, nullptr);
}

void nwRequestWriter::WriteMultipartBody() {
  if (!m_head) return;
  if (!m_parts) {
    Put("Content-Length: 0\r\n\r\n");
    return;
  }
  // Content-Length stands before the parts, so they are run twice: once to count and once to
  // write. The counter starts from zero because an earlier body may have left its total in it.
  m_counter = 0;
  WriteParts(1);

  // The media type: the head's when it names a multipart type (a request
  // record starts with the form type, which cannot describe these parts),
  // else the setting, else multipart/related (written back).
  char setting[kMultipartTypeSize] = {};
  const char* type = nullptr;
  if (m_head->contentType && StartsWithNoCase(m_head->contentType, "multipart/")) {
    type = m_head->contentType;
  } else {
    mwSettingsEntry* entry = nullptr;
    // An empty value names no type either.
    if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "MULTIPART_POST_CONTENT_TYPE", setting, sizeof setting - 1,
                           &entry) &&
        setting[0]) {
      type = setting;
    } else {
      type = kMultipartRelated;
      // Stores the default in the entry that the read above returned. This also happens when the
      // entry was there but its value was empty.
      nw_WriteSettingDefault(entry, kMultipartRelated);
    }
  }
  // Only multipart/related describes its root part in the header, and the first part serves as the
  // root. Other multipart types get just the boundary.
  const bool related = fw_StrICmp(type, kMultipartRelated) == 0;
  Put("Content-Type: ");
  Put(type);
  Put("; boundary=");
  Put(NW_MULTIPART_BOUNDARY);
  if (related) {
    if (m_parts->contentType) {
      Put("; type=");
      Put(m_parts->contentType);
    }
    if (m_parts->contentId) {
      Put("; start=cid:");
      Put(m_parts->contentId);
    }
  }
  char line[48];
  std::snprintf(line, sizeof line, "\r\nContent-Length: %d\r\n\r\n", int(m_counter));
  Put(line);
  WriteParts(0);
}

void nwRequestWriter::WriteParts(int32_t mode) {
  // The flag switches Put for all the pieces below. It is cleared again at the end, otherwise the
  // headers that WriteMultipartBody puts after the counting pass would be counted instead of sent.
  m_counting = mode == 1 ? 1 : 0;
  for (const nwMultipartPart* part = m_parts; part; part = part->next) {
    Put("--");
    Put(NW_MULTIPART_BOUNDARY);
    Put("\r\n");
    Put("Content-Disposition: ");
    // A part's own disposition wins; without one, a file name makes it "form-data" and anything
    // else "inline".
    Put(part->disposition ? part->disposition : part->fileName ? "form-data" : "inline");
    Put(";");
    if (part->name) {
      Put(" name=\"");
      Put(part->name);
      Put("\"");
    }
    // Asked for in both passes. The answers have to agree, since the text affects the file name's
    // extension and the Content-Type line and so the announced length.
    char* storageType = part->filePath ? m_services.StorageContentType(part->filePath) : nullptr;
    if (part->fileName) {
      Put("; filename=\"");
      const char* name = part->fileName;
      const char* slash = std::strrchr(name, '/');
      // Only the last segment is sent: "docs/a.png" becomes "a.png". A name whose only slash leads
      // it ("/a.png"), or which ends in a slash, is kept whole.
      if (slash && slash != name && slash[1]) name = slash + 1;
      Put(name);
      // Adds an extension only to a name without a dot: "photo" stored as image/jpeg is sent as
      // "photo.jpg". For other types the lookup gives null, which Put ignores.
      if (storageType) Put(nw_ImageExtension(part->fileName, storageType));
      Put("\"");
    }
    Put("\r\n");
    if (part->contentId) {
      Put("Content-Id: <");
      Put(part->contentId);
      Put(">\r\n");
    }
    if (part->contentType) {
      Put("Content-Type: ");
      Put(part->contentType);
      Put("\r\n");
    } else if (part->fileName) {
      // A file part without a type of its own takes the storage's, else the generic binary type. A
      // part with neither type nor file name gets no Content-Type line.
      Put("Content-Type: ");
      Put(storageType ? storageType : "application/octet-stream");
      Put("\r\n");
    }
    Put("\r\n");
    if (part->data) {
      // A length of 0xFFFFFFFF marks zero-ended text that is measured here; any other value is
      // taken as it is, so data may contain zero bytes. Data wins over a file path.
      Put(part->data, part->dataLength == 0xFFFFFFFFu ? uint32_t(std::strlen(part->data)) : part->dataLength);
    } else if (part->filePath) {
      AppendFilePart(mode, part->filePath, part->fileName);
    }
    Put("\r\n");
    fw_Free(storageType);
  }
  // The closing line has two more dashes than an opening one: with a boundary of 10 characters,
  // each opening line counts 14 bytes and this one 16.
  Put("--");
  Put(NW_MULTIPART_BOUNDARY);
  Put("--\r\n");
  m_counting = 0;
}

void nwRequestWriter::AppendFilePart(int32_t mode, const char* path, const char* fileName) {
  if (!path) return;
  // File contents do not pass through Put, so the counting switch there cannot cover them and the
  // pass has to be told apart by the mode.
  if (mode == 0) {
    if (m_queue) m_queue->AppendFile(path, fileName);
    return;
  }
  // Counted as the queue will read it: a file that cannot be opened adds
  // nothing.
  nwByteChunk probe;
  if (probe.InitFile(path, fileName) && probe.isFile) m_counter += int32_t(probe.GetFileSize());
  probe.Free();
}
