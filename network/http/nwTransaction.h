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
#include "network/http/exchange/nwProtocolSession.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/url/nwUrl.h"

class nwScheduler;
class nwSessionConfig;
struct nwRequestHandle;
struct nwRequestLink;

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
