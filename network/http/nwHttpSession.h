// The HTTP application session: the abstract base of the sessions at the top
// of a connection's layer chain (type 0x100000), which carry one exchange
// at a time for their transaction. This unit owns the object with its five
// entry points (session table, layer events, resolve observer, file
// progress, response listener), its fields and settings, the state and
// event codes the session's other units share, construction and
// destruction, the observer report and the small operations that prepare a
// request, begin the next one, store push attributes and report upload
// sizes. Response handling, cache modes and the end of an exchange are
// units of their own that complete the class; the derived sessions supply
// sending and receiving. Runs on the UI thread; no locks.
//
// This unit also owns the session's start and connection: the questions
// before plain and secure connections, the URL check, host and port, reuse
// of kept connections, resolution with its 90 s lookup timer, the data
// connection, connecting with two delayed reconnects, and giving the
// connection back (nwHttpSessionStart.cpp).
//
// The content-type handler lists, the stored credentials, the body stores,
// what the request writer and the response parsers reach and the
// component's records (settings, proxies, kept connections, observers,
// scheduler, cache) come through the nwSessionServices the session is made
// with. The cache step is the session's own
// (nwHttpSessionCache.cpp).
//
// The response handling (nwHttpSessionResponse.cpp) makes the session the
// response listener of its holders: the status decision, storing the body,
// handing it to the transaction and closing the exchange.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"
#include "network/cache/IHTTPcache.h"
#include "network/http/transport/nwByteQueue.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/transport/nwTunnelPark.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/exchange/nwResponseListener.h"
#include "network/http/nwTransaction.h"
#include "network/http/plugin/nwChainedSession.h"
#include "network/http/url/nwUrl.h"

class ITimer;
class nwCacheServices;
class nwConnectionPool;
class nwHeadObserver;
class nwHttpCache;
class nwMimeSessionList;
class nwNetworkSettings;
class nwObserverRegistry;
class nwProxySettings;
class nwScheduler;
class nwStoreFactories;
class nwSessionConfig;
class nwResponseListener;
// The tunnel stage while the proxy's answer to CONNECT (a 407) is read as
// the exchange's response.
constexpr uint8_t NW_TUNNEL_ANSWER_READ = 4;

class nwHttpSession;
struct nwMultipartPart;

// State and error codes (`state`; the second argument of event 21).
enum nwHttpState : int32_t {
  NW_HTTP_CONNECT_FAILED = 1,
  NW_HTTP_LOOKUP_FAILED = 2,
  NW_HTTP_TIMED_OUT = 3,           // the layer's time-out (HTTP protocol handler)
  NW_HTTP_ERROR_STATUS = 4,
  NW_HTTP_DIRECT_UNREADABLE = 6,
  NW_HTTP_NO_STATUS = 7,
  NW_HTTP_PART_SERVED = 8,
  NW_HTTP_ROOT_PART_REFUSED = 9,   // a multipart response's root part may not be stored
  NW_HTTP_REDIRECT_FAILED = 10,
  NW_HTTP_AUTH_REQUIRED = 11,
  NW_HTTP_INVALID_URL = 14,
  NW_HTTP_NOT_IN_CACHE = 15,
  NW_HTTP_CACHE_MODE_REFUSED = 16,
  NW_HTTP_RECONNECTS_USED_UP = 18,
  NW_HTTP_PARTIAL_MISMATCH = 20,
  NW_HTTP_CACHE_ENTRY_FAILED = 22,
  NW_HTTP_SECURE_QUESTION_FAILED = 24,
  NW_HTTP_COMPLETE = 27,
  NW_HTTP_NOT_MODIFIED_NO_ENTRY = 28,
  NW_HTTP_AUTH_USED_UP = 30,
  NW_HTTP_TOO_LARGE = 31,
  NW_HTTP_NO_DATA_CONNECTION = 32,
  NW_HTTP_PARSE_ERROR_0 = 34,
  NW_HTTP_RETRIES_USED_UP = 36,
  NW_HTTP_PARSE_ERROR_3 = 37,
  NW_HTTP_NONE = 38,
  NW_HTTP_TUNNEL_REFUSED = 39,     // the proxy answered CONNECT with a status other than 2xx or 407
};

// The codes of the events as the caller's event callback receives them.
enum nwHttpEvent : uint32_t {
  NW_HEV_CACHED = uint32_t(nwSessionEventKind::Cached),
  NW_HEV_LOOKUP = uint32_t(nwSessionEventKind::Lookup),
  NW_HEV_CONNECT_PENDING = uint32_t(nwSessionEventKind::ConnectPending),
  NW_HEV_RESPONSE = uint32_t(nwSessionEventKind::Response),
  NW_HEV_LOCATION = uint32_t(nwSessionEventKind::Location),
  NW_HEV_CACHE_BODY = uint32_t(nwSessionEventKind::CacheBody),
  NW_HEV_CONTENT = uint32_t(nwSessionEventKind::Content),
  NW_HEV_CACHE_INFO = uint32_t(nwSessionEventKind::CacheInfo),
  NW_HEV_PROGRESS = uint32_t(nwSessionEventKind::Progress),
  NW_HEV_OVER = uint32_t(nwSessionEventKind::Over),
  NW_HEV_ENTRY_HELD_DATA = uint32_t(nwSessionEventKind::EntryHeldData),
  NW_HEV_REFRESH = uint32_t(nwSessionEventKind::Refresh),
  NW_HEV_RESET_CONTENT = uint32_t(nwSessionEventKind::ResetContent),
  NW_HEV_CONNECTING = uint32_t(nwSessionEventKind::Connecting),
  NW_HEV_RETRY = uint32_t(nwSessionEventKind::Retry),
  NW_HEV_ERROR = uint32_t(nwSessionEventKind::Error),
  NW_HEV_ASK_PLAIN = uint32_t(nwSessionEventKind::AskPlain),
  NW_HEV_ASK_SECURE = uint32_t(nwSessionEventKind::AskSecure),
  NW_HEV_ANNOUNCE = uint32_t(nwSessionEventKind::Announce),
  NW_HEV_PART = uint32_t(nwSessionEventKind::Part),
  NW_HEV_GROUP = uint32_t(nwSessionEventKind::Group),
  NW_HEV_UPLOAD_TOTALS = uint32_t(nwSessionEventKind::UploadTotals),
  NW_HEV_UPLOAD_FILE = uint32_t(nwSessionEventKind::UploadFile),
  NW_HEV_CERTIFICATE = uint32_t(nwSessionEventKind::Certificate),  // the secure transport's certificate details
  NW_HEV_DISPOSITION = uint32_t(nwSessionEventKind::Disposition),
};

// `responseFlags` bits.
enum : uint8_t {
  NW_RF_AUTH_RETRY = 0x01,
  NW_RF_REDIRECT = 0x02,
  NW_RF_KEEP_REDIRECT = 0x04,
  NW_RF_ENDS_EXCHANGE = 0x08,
  NW_RF_QUIET = 0x10,
  NW_RF_PREAUTH = 0x20,
  NW_RF_RETRY_BROKEN = 0x40,
};

// The session's type bit.
constexpr uint32_t NW_HTTP_SESSION_TYPE = 0x100000;
// The bytes of an error body shown to the observers.
constexpr int32_t NW_ERROR_TEXT_MAX = 500;

// The record handed to the network observers with kind 3 (eleven words;
// texts and the socket identifier are pointer-sized).
struct nwObservedTransaction {
  uint32_t receivedBytes;
  uintptr_t socket;        // the transport's socket object, 0 without one
  int32_t status;          // the configuration's header list tag
  uint32_t reserved1;
  uint32_t reserved2;
  const char* url;
  uint32_t urlLength;
  uint32_t errorLength;    // or, without error text, the entry's body length
  const char* errorText;   // always zero-ended
  uint32_t headerLength;
  const char* headers;     // a copy, freed after the call
};

// What the session reaches of the units beside it: the content-type handler
// lists (nwMimeSessionList), the authentication store, the body stores, what
// its request writer and its response parsers reach, and the component's
// records it reads. The session is made with them: the component's own (the
// network context's SessionServices), or a test's stand-in.
class nwSessionServices {
 public:
  // The request writer's services and the cookie store it asks whether
  // cookies go out (null: none); the response parsers hand Set-Cookie
  // records to the same store.
  virtual nwHttpWriterServices& Writer() = 0;
  virtual nwCookieStore* Cookies() = 0;
  // The observer of the response heads the session's parsers read.
  virtual nwHeadObserver* Heads() = 0;
  // The body store for a URL's response (the component's: the one the
  // chain below `lower` chooses, nwBodyStoreChoice), or null.
  virtual IHTTPcache* OpenCacheStore(nwProtocolLayer* lower, const char* url, uint32_t group, int32_t listed,
                                     const char* configText) = 0;
  // The factories the handler's part stores are chosen from.
  virtual nwStoreFactories& StoreFactories() = 0;
  // The component's records, asked at every use (null while one does not
  // exist): the network settings, the global proxies, the kept connections,
  // the traffic observers, the scheduler (its storage holds the handler
  // parts' files and the push attributes), the HTTP cache as it is (never
  // made here), and the cache's services (the index, which a test may
  // stand in for, and the storage of the stores).
  virtual nwNetworkSettings* Settings() = 0;
  virtual nwProxySettings* ProxySettings() = 0;
  virtual nwConnectionPool* ConnectionPool() = 0;
  virtual nwObserverRegistry* Observers() = 0;
  virtual nwScheduler* Scheduler() = 0;
  virtual nwHttpCache* PeekHttpCache() = 0;
  virtual nwCacheServices& CacheServices() = 0;
  // nwMimeSessionList::FindByUrl: whether a record has the URL text.
  virtual bool MimeFindByUrl(nwMimeSessionList* list, const char* url) = 0;
  virtual void MimeClearOwner(nwMimeSessionList* list) = 0;
  virtual void MimeDestroy(nwMimeSessionList* list) = 0;
  // ---- used by the response handling.
  // A new list owned by the session, or null (a part is then never served
  // by a handler).
  virtual nwMimeSessionList* MimeCreate(nwHttpSession* owner) = 0;
  // nwMimeSessionList::Open: 1 when a handler serves the URL and type.
  virtual int32_t MimeOpen(nwMimeSessionList* list, nwUrl* url, const char* contentType) = 0;
  // nwMimeSessionList::AddName: a name for the URL's handler session.
  virtual void MimeAddName(nwMimeSessionList* list, const char* url, const char* name) = 0;
  // Sets the first-name flag of the URL's handler session.
  virtual void MimeMarkFirst(nwMimeSessionList* list, const char* url) = 0;
  // nwMimeSession::Start and nwMimeSession::Write of the URL's record.
  virtual void MimeStart(nwMimeSessionList* list, const char* url, int32_t registerOnly) = 0;
  virtual int32_t MimeWrite(nwMimeSessionList* list, const char* url, const uint8_t* data, int32_t length) = 0;
  // nwAuthStore::RemoveForUrl: forgets the credentials that failed.
  virtual void ForgetCredentials(nwSessionConfig* config, uint8_t isProxy, nwUrl* url) = 0;

 protected:
  ~nwSessionServices() = default;
};

class nwHttpSession : public nwProtocolSession,
                      public nwLayerEvents,
                      public nwResolveObserver,
                      public nwByteQueueListener,
                      public nwResponseListener,
                      public nwKeptTunnel,
                      public nwChainedSession {
 public:
  // The connection's configuration (one reference counted on it; may be
  // null); reads "RETRY", "FILE_UPLOAD_RETRY" (section "HTTP_SETTING", the
  // default 2 written back when missing) and "AUTH_RETRY" (section "HTTP",
  // default 3, never written). It reaches the content-type handlers and
  // the authentication store through `services`.
  nwHttpSession(nwSessionConfig* config, nwSessionServices& services);
  ~nwHttpSession() override;
  nwHttpSession(const nwHttpSession&) = delete;
  nwHttpSession& operator=(const nwHttpSession&) = delete;

  // ------------------------------------------------------- session table
  virtual uint32_t GetType() { return NW_HTTP_SESSION_TYPE; }
  virtual void Nop() {}
  virtual void SetLower(nwProtocolLayer* layer) { lower = layer; }
  virtual uint32_t Reserved4() { return 0; }
  nwProtocolLayer* GetLower() override { return lower; }
  fwResult Restart(const char* url, uintptr_t argument) override;  // exchange end
  // Starts the exchange: the questions before plain and secure
  // connections, the URL check, the cache step, reuse of a kept connection
  // or resolution and connecting. NW_OK while pending,
  // FW_OK when connected or reused, FW_FAIL / NW_FAIL when it failed.
  fwResult Start(const char* url, nwTransactionBase* transaction) override;
  // Takes the URL's record as reading its text would make it (no second
  // reading of the text the caller composed).
  fwResult StartOn(nwUrl* url, nwTransactionBase* transaction) override;
  // No retry, no flags; the stream is released with a close. FW_OK.
  fwResult Abort() override;
  fwResult OnPromptAnswer(uintptr_t answer, nwTransactionBase* transaction) override;  // exchange end
  fwResult SetCredentials(const char* user, const char* password) override;  // exchange end
  virtual nwTransactionBase* GetTransaction() { return transaction; }
  void SetTransaction(nwTransactionBase* t) override { transaction = t; }
  virtual uint32_t Reserved14() { return 0; }
  uint32_t GetPromptMode() override { return promptMode; }
  void SetPromptMode(uint32_t mode) override { promptMode = mode; }
  virtual void SetDirect() { direct = 1; }
  // Event 25 once per exchange while the request URL is served by a
  // content-type handler part; answers IsUrlListed.
  virtual bool ReportPartOnce();
  // Tells the transaction the exchange is over (once); with stopStream the
  // stream is released with a close.
  virtual void Finish(uint8_t stopStream);
  // Where the connection goes: the active proxy for a secure URL that
  // tunnels through it, the origin for other secure URLs, else the
  // redirect target, else the active proxy, else the URL's host. The host
  // text belongs to the URL records or the configuration.
  virtual void GetHostPort(const char** host, uint16_t* port);
  // A secure URL with an active proxy: the connection goes to the proxy
  // and carries a CONNECT tunnel to the origin.
  bool TunnelsThroughProxy();
  // Before a connection opens: a secure layer below gets the origin's host
  // and port (its certificate check names them); for a tunnel it is put in
  // pass-through until the proxy accepted the CONNECT.
  void PrepareSecureLayer();
  // After a complete response on a standing tunnel whose connection stays
  // open: the session is kept (nwTunnelPark) and the exchange ends as when
  // the connection is given back. False when it cannot be kept.
  bool KeepTunnel();
  // An event of the connection while the session is kept (no transaction):
  // the tunnel carries nothing between requests, so whatever comes (the
  // origin's close, an error, the idle time) ends it; the layers close and
  // the session ends with them. False when the session is not kept.
  bool EndKeptTunnel();
  // A kept tunnel is taken up for the next transaction (the configuration
  // given): what lived for the last transaction starts again, and the next
  // Start sends through the tunnel.
  void TakeOverTunnel(nwSessionConfig* newConfig) override;
  // The park's view of the session: its tunnel stands (stage 3) over an
  // open connection, the URL and the configuration's active proxy, whether
  // a transaction holds it; closing it aborts the session.
  bool TunnelOpen() override;
  nwUrl* TunnelUrl() override { return &url; }
  bool TunnelProxy(nwTargetProxy* out) override;
  bool TunnelBusy() override { return transaction != nullptr; }
  void CloseTunnel() override { Abort(); }
  virtual fwResult SendRequest() = 0;
  virtual fwResult Receive() = 0;
  virtual nwRequestInfoHolder* CreateHolder(nwBodyRecord* record) = 0;
  // An event of the exchange for the transaction; the derived session
  // decides what reaches it (without a transaction: a failure).
  virtual fwResult ReportEvent(const nwSessionEvent& event) = 0;
  virtual fwResult OnResponseDone() = 0;
  virtual fwResult OnExchangeEnd();  // exchange end
  // Gives the connection back to the layer below (kept for the host and
  // port unless `close`, or unless the response may not keep it): 1 when
  // the layer accepted, else 0 (the pending state is reported and the
  // exchange finished).
  virtual int32_t ReleaseConnection(uint8_t close);
  virtual int32_t ReleaseConnectionAgain(uint8_t close) { return ReleaseConnection(close); }
  // The lower layer's open with the address.
  virtual fwResult OpenLower(const fwSocketAddress& address);

  // ----------------------------------------------- layer events (base)
  // The connection may go on after the data connection came up or a
  // reconnect delay passed: reuse, resolution, connecting.
  fwResult OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) override;
  // The layer below gave the connection up: the body receiver flushes,
  // then the exchange ends.
  fwResult OnAborted() override;
  // The chain is gone: the transaction is told and the session destroys
  // itself.
  fwResult OnCloseCompleted() override;
  // The secure transport's certificate details reach the transaction as
  // event NW_HEV_CERTIFICATE {record}, while the record is valid.
  fwResult OnLayerNotice(uint32_t code, uintptr_t record) override;

  // -------------------------------------------------- resolve observer
  // A resolution finished: {0, 0} when it failed or timed out.
  fwResult OnResolved(const fwSocketAddress& record) override;

  // ------------------------------------------------------- cache step
  // The cache mode of the exchange: the one set, or the transaction's
  // (attached to the session; its group id and header text are taken
  // too). 0 without transaction or when the transaction refuses (state 16,
  // the connection released).
  uint32_t GetCacheMode(uintptr_t argument);
  // Before the network: true go to the network, false the request was
  // answered from the cache or stopped here (modes 0-12, see
  // nwHttpSessionCache.cpp).
  bool ApplyCacheMode();
  // True when the request URL is a "cid:" URL: it is answered from the
  // cache or fails with state 14, never from the network.
  bool ServeCidOnly();
  // True served from the cache (or a loop of cached redirects stopped with
  // state 10), false not served (the open store, if any, stays in cacheEntry
  // for a conditional request). Cached redirects are followed to http and
  // https locations only, three deep; `visited` and `depth` are made by the
  // first call when not given.
  bool LookupCache(nwUrl* target, int32_t checkExpiry, int32_t revalidate, fwList* visited = nullptr,
                      int32_t* depth = nullptr);
  // Stores the response's metadata: mode -1 renews the expiry, 0 stores
  // without lifetime, 1 with the computed lifetime.
  void StoreInCache(nwRequestInfo* info, int32_t mode);
  // For a request URL served by a content-type handler part, a stream
  // store replaces the entry (state 8) unless keep is set or a part store
  // was used already. The store to use.
  IHTTPcache* SwapForPart(uint32_t cacheId, uint16_t contentKind, IHTTPcache* entry, int32_t keep);
  // A link entry (content kind 0x8001) in place of the response.
  IHTTPcache* StoreLink(IHTTPcache* entry, uint32_t cacheId, uint32_t expiry, int32_t grouped, nwRequestInfo* info);
  // A complete link entry holding the URL text, committed: true.
  bool StoreLinkText(IHTTPcache* entry, const char* text, uint32_t cacheId, uint32_t expiry,
                        nwRequestInfo* info);
  // Reads a link entry: its target text (engine heap, the caller frees it)
  // and cache id. False for a store that is not a link or is empty.
  static bool ReadLink(IHTTPcache* store, char** text, uint32_t* cacheId);
  // Commits cacheEntry with the group id (deleted when the commit answers
  // 0) and clears it.
  void CommitEntry();
  // Adds an engine-heap copy of text: true, or false for an empty text or
  // one already listed (exact comparison).
  static bool AddVisited(fwList* list, const char* text);
  // The body store for a URL, as the session's services open it.
  IHTTPcache* OpenCacheStore(const char* urlText, uint32_t group, int32_t listed, const char* configText);

  // ---------------------------------------------------- chain wiring
  // Takes the layer below (the chain builder's lower layer): becomes its
  // upper object, finds the stream and the transport and registers the
  // resolve observer with the transport.
  void AttachLower(nwProtocolLayer* layer);

  // ------------------------------------------- connection (internal)
  // Event 23 to the transaction; its answer.
  fwResult AskSecure();
  // The connection count of the host's pool record + 1.
  void CountHostConnection(const char* host);
  // True when the layer below took up a kept connection to host and port.
  bool TryReuse(const char* host, uint16_t port);
  // The connected socket layer right below (or below the pool's connection
  // layer) when the request may go out on the kept connection at once, else
  // null.
  nwProtocolLayer* KeptSocketLayer();
  // Takes up a kept connection to host and port when the layer below has
  // one (false when not) and marks its interest; with `sendNow`, outside a
  // dispatch and on a plain socket, the request goes out at once.
  bool UseKeptConnection(const char* host, uint16_t port, bool sendNow);
  // Resolves through the stream (with the switch to the second proxy); a
  // pending lookup starts the lookup timer.
  fwResult Resolve(const char* host, uint16_t port, fwSocketAddress* record);
  static fwResult OnLookupTimeout(void* context);
  // FW_OK ready, NW_E_DATA_CONNECTION_PENDING waiting, NW_FAIL impossible.
  fwResult EnsureDataConnection();
  fwResult ConnectToAddress(const fwSocketAddress& record, uint8_t isDirect);
  static fwResult OnReconnectTimer(void* context);
  // A connection attempt failed (reported by the derived session when the
  // connect does not complete): the host's cached address is forgotten, so
  // that the next attempt looks the name up again.
  void OnConnectAttemptFailed();
  // The pool key of a secure URL reached through a kind-1 proxy: the
  // origin host and the URL's port, 443 without one. False when the key is
  // the one GetHostPort gives.
  bool SecureProxyKey(const char** host, uint16_t* port);

  // ---------------------------------------------------- file progress
  // The base answers the file name and does nothing else.
  const char* OnFileProgress(const char* fileName, uint32_t consumed) override;

  // ------------------------------------------------ response listener
  // (nwHttpSessionResponse.cpp) The entry point every holder gets.
  virtual nwResponseListener* ResponseListenerEntry() { return this; }
  // Shares the request URL's parsed record with the URL object.
  void GetRequestUrl(nwUrl* target) override;
  // The head is in the holder's description: the status decides between
  // serving, storing, revalidating, redirecting, authenticating, retrying
  // and failing ("HTTP_SETTING" TROVIK_101_RESPONSE lets interim 100 and
  // 101 responses pass unseen).
  void OnHeaders() override;
  // The raw head becomes the configuration's header-list text.
  void OnRawHeaders(const char* text) override;
  // A body piece: the size limit of the body store (four fifths of the
  // storage's answer), progress, the store and the transaction.
  void OnBody(const uint8_t* data, int32_t length, int32_t received, int32_t expected) override;
  // The piece's bytes and a zero byte in the session's piece block (or in a
  // block of its own, see pieceBlock); null without memory. Every block
  // taken is given back through GiveBackPiece.
  uint8_t* TakePiece(const uint8_t* data, int32_t length);
  void GiveBackPiece(uint8_t* block);
  // The body is complete: the proxy in use is confirmed, the stored length
  // fixed and the connection given back; after an interim 100 the session
  // waits for the final response with a fresh holder.
  void OnComplete(int32_t received) override;
  // 0 decoding, 1 chunked coding (retried as HTTP/1.0), 2 multipart,
  // 3 unreadable head.
  void OnParseError(int32_t code) override;
  int32_t AddPart(nwUrl* partUrl, const char* contentType) override;
  void MarkMainPart(nwUrl* partUrl) override;
  // The content-type handler session of the URL: start it, or feed it.
  void StartPart(nwUrl* partUrl, int32_t registerOnly);
  void FeedPart(nwUrl* partUrl, const uint8_t* data, int32_t length);

  // ------------------------------------------------------- exchange end
  // (nwHttpSessionEnd.cpp) What comes after an exchange, from the flags the
  // response handling left: a redirect (http and https locations only, at
  // most "MAX_REDIRECT_COUNT"), an authentication retry, a repeat after a
  // broken connection ("RETRY", or "FILE_UPLOAD_RETRY" for uploads) or a
  // truncated body, the switch to the second proxy, or the final reports.
  //
  // Restart runs a new request of the transaction on the connection the
  // session holds. OnPromptAnswer: FW_OK when the answer was taken, FW_FAIL
  // when no question was waiting. SetCredentials: 1 handled, 0 refused.
  // The layer below asked for service: a start (or, while a question
  // waits, the connection is reset).
  fwResult OnServiceRequest() override;
  // Starts an authentication retry: true started, false not (nothing
  // touched).
  bool RetryWithAuthentication(uint8_t close);
  // The request is sent again on the kept connection.
  void KeepConnectionStep();
  // The connection goes; the stream is asked for a new start.
  void ResetStep();

  // ------------------------------------------- operations of the session
  // Stores the state; 0x08 into responseFlags when direct; tells the
  // observers for 27, 28, 31, 34 always and for 6, 9, 20, 22 only after
  // bytes arrived.
  void SetState(int32_t code, int32_t argument);
  void NotifyObservers();
  // True when the content-type handler list holds the URL's composed text.
  bool IsUrlListed(nwUrl* url);
  bool IsListed(const char* text);
  // Fills the writer's record from the transaction; nothing without one.
  void PrepareRequest(nwRequestHead* head);
  // The user and password of the request URL, from the transaction, into
  // `url` (the request carries them when it is written).
  void TakeUserInfo();
  // A fresh holder (carrying the current challenge on) and send queue.
  void BeginRequest();
  // A fresh holder with this session as listener that takes the current
  // description's challenge over.
  void RenewHolder();
  void StorePushAttributes();
  // Events 31 and 32 for the file parts of a multipart body.
  void ReportUploadSizes(const nwMultipartPart* parts);
  // FW_OK with the size, FW_FAIL (size -1) when the file cannot be opened
  // or asked.
  static fwResult GetFileSize(const char* path, int32_t* size);
  // After the request was written: when an append to the send queue could
  // not be stored, state 1 and event 21 are reported and NW_FAIL answered
  // (the request is not sent short); else NW_OK.
  fwResult CheckSendQueue();

  // ------------------------------------------------------------- fields
  uint32_t promptMode = 0;
  uint8_t reportStart = 0;
  uint8_t partStoreUsed = 0;
  uint8_t partReported = 0;
  uint32_t cacheMode = 0;
  int8_t authRetries = 3;
  uint32_t connectStage = 2;
  // 0 no tunnel; 1 the CONNECT is to go out; 2 it went out, its answer is
  // awaited; 3 the tunnel stands; 4 the proxy asked for credentials: its
  // answer is read as a response, and the next request on the connection
  // is the CONNECT again.
  uint8_t tunnelStage = 0;
  // The session was taken out of the tunnel park: its next Start reuses
  // the tunnel.
  uint8_t tunnelTaken = 0;
  IHTTPcache* cacheEntry = nullptr;
  IHTTPcache* cacheEntry2 = nullptr;
  int32_t state = NW_HTTP_NONE;
  int32_t stateArg = 0;
  uint8_t httpVersion = 11;
  char* cacheGroup = nullptr;  // owned
  uint8_t responseFlags = 0;
  uint8_t connectFlags = 0;
  nwUrl url;
  nwUrl redirectUrl;
  nwByteQueue* sendQueue = nullptr;  // owned
  nwRequestInfoHolder* holder = nullptr;  // one reference
  int32_t retriesLeft = 2;
  int32_t retries = 2;
  int32_t uploadRetriesLeft = 2;
  uint32_t address = 0;
  uint16_t port = 0;
  uint32_t groupId = 0;
  uint8_t derivedBytes[3] = {};
  nwTransactionBase* transaction = nullptr;
  nwProtocolLayer* lower = nullptr;
  nwLayerConnection* stream = nullptr;
  nwLayerResolveSide* transport = nullptr;
  nwSessionServices& services;
  nwSessionConfig* config = nullptr;  // one reference
  uint8_t direct = 0;
  uint8_t secureAsked = 0;
  uint8_t finished = 0;
  nwMimeSessionList* mimeSessions = nullptr;  // owned
  uint8_t multipartFlags[3] = {};
  uint32_t multipartExpiry = 0;
  ITimer* reconnectTimer = nullptr;
  int32_t reconnectsLeft = 2;
  int32_t maxEntrySize = 0;
  uint8_t tooLarge = 0;
  int32_t lookupTimeout = 90;
  ITimer* lookupTimer = nullptr;
  uint32_t receivedBytes = 0;
  // Set just before a request goes out at once on a kept connection, and
  // taken by the write step: the response is then read at its socket's read
  // readiness, not straight after the send (where it is not yet, and where
  // a whole one would end the exchange inside the start).
  uint8_t readOnReadiness = 0;
  char errorText[NW_ERROR_TEXT_MAX + 1] = {};
  int32_t redirectCount = 0;
  uint8_t contentRefused = 0;
  int32_t lastStatus = 0;
  // Not among the described fields: whether the send-queue failure of the
  // current request was reported.
  uint8_t queueFailureReported = 0;
  // Nor is the count of body bytes the current exchange delivered (-1
  // until its head was read), which tells a body cut short when there is
  // no body store to ask.
  int32_t bodyReceived = -1;
  // Nor is the block the body pieces are handed on in (a piece's bytes and
  // a zero byte): kept from one piece to the next, so that a body of many
  // pieces costs one allocation instead of one a piece. A piece that comes
  // while the block is still being handed on gets a block of its own.
  uint8_t* pieceBlock = nullptr;  // owned
  int32_t pieceCapacity = 0;
  bool pieceBusy = false;
  // Nor is the length of the description's raw head that progress counts
  // off the connection's bytes: measured at the first piece after a head
  // (-1 until then), not at every piece. Every head parsed into the
  // description (the response's, a part's) reaches the session through
  // OnHeaders, OnMultipartBegin or OnPartHeaders, which forget it.
  int32_t rawHeadLength = -1;

  // Keeps the session for a call into the transaction: the caller's
  // callbacks may run a message loop in which the chain's close completes.
  // Such a close leaves the session to the last hold's end, which destroys
  // it; code after the call finds the chain's pointers cleared.
  class Hold {
   public:
    explicit Hold(nwHttpSession* session) : m_session(session) { ++session->holds_; }
    ~Hold() {
      if (--m_session->holds_ == 0 && m_session->closeCompleted_) delete m_session;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    nwHttpSession* m_session;
  };
  // True once the chain's close completed while the session was held.
  bool CloseCompleted() const { return closeCompleted_; }

 private:
  void ReadSettings();

  uint32_t holds_ = 0;
  bool closeCompleted_ = false;
};
