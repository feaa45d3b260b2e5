// One request in the hands of the scheduler: the request object the caller
// submitted (sharing its record), the request handle and link through which
// its events reach the caller's session, its URLs, and the protocol session
// that carries it over a connection. The protocol session reads the request
// through the transaction's operations, reports through Notify and ends it
// with Complete. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/nwSessionEvent.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/url/nwUrl.h"

// UrlOperation selectors of the request URL's user and password.
constexpr uintptr_t NW_URLOP_USER = 2;
constexpr uintptr_t NW_URLOP_PASSWORD = 3;

class nwScheduler;
class nwSessionConfig;
class nwTransactionBase;
struct nwRequestHandle;
struct nwRequestLink;

// What the transaction, the scheduler and the session ask of the protocol
// session at the top of a connection's chain (the HTTP session and the other
// upper objects implement it).
class nwProtocolSession {
 public:
  virtual ~nwProtocolSession() = default;
  // Starts the exchange on the URL text (null when the URL is not valid).
  virtual fwResult Start(const char* url, nwTransactionBase* transaction) = 0;
  // The same on a URL the caller holds parsed: a session that keeps a
  // parsed URL of its own may take it from the caller's record instead of
  // reading the text again. Here: Start on the URL's composed text.
  virtual fwResult StartOn(nwUrl* url, nwTransactionBase* transaction);
  virtual fwResult Abort() = 0;
  virtual fwResult OnPromptAnswer(uintptr_t answer, nwTransactionBase* transaction) = 0;
  virtual fwResult SetCredentials(const char* user, const char* password) = 0;
  // Attaches the session to a transaction (null detaches it).
  virtual void SetTransaction(nwTransactionBase* transaction) = 0;
  virtual uint32_t GetPromptMode() = 0;
  virtual void SetPromptMode(uint32_t mode) = 0;
};

// What a chain builder is given: the chain kind of the session
// configuration, the request's protocol type for push requests, the
// priority byte, the URL, and for a redirect the new location and the
// session that carried the exchange so far.
struct nwChainRequest {
  int32_t chainKind;
  uint32_t pushType;
  uint8_t priority;
  nwUrl* url;
  nwUrl* newLocation;  // null for a first start
  nwProtocolSession* current;
  nwSessionConfig* config;
};

// The protocol chain factory as the transaction reaches it: builds the
// protocol session of a chain (for a redirect it may answer the current
// session). The transaction is made with its builder (the scheduler's: the
// protocol factory, or a test's). When no chain can be built
// (null) Start answers CannotStart and the transaction stays queued.
class nwChainBuilder {
 public:
  virtual ~nwChainBuilder() = default;
  virtual nwProtocolSession* Build(const nwChainRequest& request) = 0;
};

// The operations that the protocol session calls on its transaction.
class nwTransactionBase {
 public:
  virtual ~nwTransactionBase() = default;                                              // 1
  virtual void SetSession(nwProtocolSession* session, uintptr_t arg) = 0;              // 2
  virtual fwResult GetContentType(char* buffer, int32_t size) = 0;                     // 3
  // 4: without a buffer the length of the post data; a buffer larger than
  // it gets the bytes and a zero byte; a smaller one (or one of exactly the
  // length) gets the data's address in its first word when it holds a word.
  virtual int32_t GetPostData(void* buffer, int32_t* length) = 0;
  virtual fwResult GetUrlText(char* buffer, int32_t size) = 0;                         // 5
  // 6: the buffer holds length + 1 bytes: a zero byte follows the bytes
  // while they are delivered.
  virtual fwResult DeliverData(int32_t length, uint8_t* bytes) = 0;
  virtual void OnDropped() = 0;                                                        // 7
  virtual fwResult SetSessionWord(uintptr_t arg, uint32_t word) = 0;                   // 8
  virtual fwResult GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) = 0;  // 9
  virtual fwResult ReportConnectionWord() = 0;                                         // 10
  virtual fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) = 0;  // 11
  virtual void Complete() = 0;                                                         // 12
  virtual fwResult GetBodyFileName(char* buffer, int32_t* length) = 0;                 // 13
  virtual uintptr_t GetPartChain() = 0;                                                // 14
  virtual fwResult GetPutData(uint8_t* buffer, int32_t* length) = 0;                   // 15
  virtual fwResult GetPutFileName(char* buffer, int32_t* length) = 0;                  // 16
  virtual fwResult GetPutContentType(char* buffer, int32_t size) = 0;                  // 17
  // p1 selects a text getter of the request URL (an IUrl slot, or one of
  // the NW_URLOP_ selectors above), p2 and p3 are its buffer and size.
  virtual fwResult UrlOperation(uintptr_t p1, uintptr_t p2, uintptr_t p3, uintptr_t p4) = 0;  // 18
  // 19: an event of the protocol session, by kind. The transaction keeps
  // it typed up to the caller's notice; an object that only hands events
  // on (a plug-in's table, a test's recorder) gets its words through
  // Notify, which is what this base does.
  virtual fwResult Report(const nwSessionEvent& event) {
    const nwNoticeEvent n = event.Notice();
    return Notify(n.code, n.p1, n.p2, n.p3);
  }
};

class nwTransaction final : public nwTransactionBase {
 public:
  // A transaction for the request, or null when it cannot be built whole
  // (memory). It reports nothing yet: Announce delivers the start event once
  // the scheduler has filed it.
  static nwTransaction* Create(nwRequestHandle* handle, IRequest* request, uint32_t value, nwChainBuilder& chains);
  ~nwTransaction() override;
  nwTransaction(const nwTransaction&) = delete;
  nwTransaction& operator=(const nwTransaction&) = delete;

  // Event 0 to the request handle, carrying the link.
  void Announce();
  // Destroys a transaction that was never filed or announced: no event.
  void Discard();
  // Destroys the transaction without reporting to its handle or session
  // (the component is going); the handle is freed.
  void Abandon();

  // The scheduler's operations.
  enum class StartResult {
    CannotStart,  // no handle, session, configuration or chain: leaves the active list
    NotStarted,   // kept active (a connection kind of no chain, or the session refused)
    Started,
  };
  StartResult Start();
  void Redirect();

  // nwTransactionBase.
  void SetSession(nwProtocolSession* session, uintptr_t arg) override;
  fwResult GetContentType(char* buffer, int32_t size) override;
  int32_t GetPostData(void* buffer, int32_t* length) override;
  fwResult GetUrlText(char* buffer, int32_t size) override;
  fwResult DeliverData(int32_t length, uint8_t* bytes) override;
  void OnDropped() override;
  fwResult SetSessionWord(uintptr_t arg, uint32_t word) override;
  fwResult GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) override;
  fwResult ReportConnectionWord() override;
  fwResult Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
  void Complete() override;
  fwResult GetBodyFileName(char* buffer, int32_t* length) override;
  uintptr_t GetPartChain() override;
  fwResult GetPutData(uint8_t* buffer, int32_t* length) override;
  fwResult GetPutFileName(char* buffer, int32_t* length) override;
  fwResult GetPutContentType(char* buffer, int32_t size) override;
  fwResult UrlOperation(uintptr_t p1, uintptr_t p2, uintptr_t p3, uintptr_t p4) override;
  fwResult Report(const nwSessionEvent& event) override;

  // What the scheduler reads.
  uint32_t Value() const { return m_value; }
  bool IsPriority() const { return m_value != 0; }
  bool IsCancelled() const { return m_cancelled != 0; }
  void MarkCancelled() { m_cancelled = 1; }
  nwRequestHandle* Handle() const { return m_handle; }
  nwRequestLink* Link() const { return m_link; }
  nwProtocolSession* Session() const { return m_session; }
  int32_t ChainKind() const { return m_chainKind; }
  const char* ReservationKey() const { return m_reservationKey; }
  uint32_t GroupId() const { return m_groupId; }
  nwSessionConfig* Config() const;
  // Host text of the URL (null when there is none) and whether the request
  // is a push request.
  const char* HostText() const;
  bool IsPush() const;
  bool HasRequestData() const;
  bool ImmediateStart() const;
  uint32_t RequestGroupId() const;
  // The composed URL text when the URL is validly parsed, else null.
  const char* UrlText() const;
  int32_t UrlPort() const;
  // The request's save target (its session text); empty when none.
  void GetSaveTarget(fwString& out) const;
  uint32_t CacheMode() const;
  void SetCacheMode(uint32_t mode);

  // The link lets go of the transaction: its transaction word becomes null
  // and the transaction's reference on it is dropped.
  void DropLink();
  // Aborts the protocol session and forgets it.
  void AbortSession();

 private:
  explicit nwTransaction(nwChainBuilder& chains) : m_chains(chains) {}
  bool Build(nwRequestHandle* handle, IRequest* request, uint32_t value);
  void HandSaveTarget();
  // A record of the kind for the handle; Deliver hands it over at once,
  // Queue sends one of its own through the dispatcher's queues.
  nwEventRecord Record(nwRequestEventKind kind) const;
  void Deliver(nwEventRecord& record);
  void Queue(nwRequestEventKind kind);
  void ReportEnd();
  // What the transaction does with a new location (the parse's result),
  // and with a stored part whose linked request is to start.
  fwResult TakeLocation(const char* location);
  void StartLinked(uint32_t groupId, const char* key);
  // The notice to the caller's event callback, unless the transaction was
  // cancelled or has no handle; its answer (else the notice's own).
  fwResult DeliverNotice(nwNoticeEvent& notice);

  nwChainBuilder& m_chains;
  nwRequest m_request;
  nwUrl m_url;
  nwUrl m_currentUrl;
  nwUrl m_newLocation;
  nwProtocolSession* m_session = nullptr;
  nwRequestHandle* m_handle = nullptr;
  nwRequestLink* m_link = nullptr;
  uint32_t m_sessionWord = 0;
  uint32_t m_value = 0;
  uint8_t m_cancelled = 0;
  char* m_reservationKey = nullptr;
  int32_t m_chainKind = 0;
  uint32_t m_groupId = 0;
  uint8_t m_announced = 0;
};
