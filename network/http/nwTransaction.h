// One request in the hands of the scheduler: the request object the caller
// submitted (sharing its record), the request handle and link through which
// its events reach the caller's session, its URLs, and the protocol session
// that carries it over a connection. The protocol session reads the request
// through the transaction's operations, reports through Notify and ends it
// with Complete. The transaction is made by its maker (nwTransactionFactory)
// for the scheduler that files it: it builds its chains with the maker's
// builder, posts its events through the maker's dispatcher source and is
// removed from its scheduler when it ends. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "network/http/exchange/nwProtocolSession.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwScheduledTransaction.h"
#include "network/http/url/nwUrl.h"

class nwDispatcherSource;
class nwScheduler;
class nwSessionConfig;
class nwTransactionFactory;
struct nwRequestHandle;
struct nwRequestLink;

class nwTransaction final : public nwScheduledTransaction {
 public:
  // A transaction for the request, filed with `scheduler`, or null when it
  // cannot be built whole (memory). It reports nothing yet: Announce
  // delivers the start event once the scheduler has filed it.
  static nwTransaction* Create(nwTransactionFactory& maker, nwScheduler& scheduler, nwRequestHandle* handle,
                               IRequest* request, uint32_t value);
  ~nwTransaction() override;
  nwTransaction(const nwTransaction&) = delete;
  nwTransaction& operator=(const nwTransaction&) = delete;

  // The scheduler's operations.
  void Announce() override;
  void Discard() override;
  void Abandon() override;
  StartResult Start() override;
  void Redirect() override;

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
  uint32_t Value() const override { return m_value; }
  bool IsCancelled() const override { return m_cancelled != 0; }
  void MarkCancelled() override { m_cancelled = 1; }
  nwRequestHandle* Handle() const override { return m_handle; }
  nwRequestLink* Link() const { return m_link; }
  nwProtocolSession* Session() const override { return m_session; }
  int32_t ChainKind() const override { return m_chainKind; }
  const char* ReservationKey() const override { return m_reservationKey; }
  uint32_t GroupId() const override { return m_groupId; }
  nwSessionConfig* Config() const override;
  const char* HostText() const override;
  bool IsPush() const override;
  bool HasRequestData() const override;
  bool ImmediateStart() const override;
  uint32_t RequestGroupId() const override;
  const char* UrlText() const override;
  int32_t UrlPort() const override;
  void GetSaveTarget(fwString& out) const override;
  uint32_t CacheMode() const override;
  void SetCacheMode(uint32_t mode) override;
  void DropLink() override;
  void AbortSession() override;

 private:
  nwTransaction(nwTransactionFactory& maker, nwScheduler& scheduler) : m_maker(maker), m_scheduler(scheduler) {}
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

  nwTransactionFactory& m_maker;
  nwScheduler& m_scheduler;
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

// The component's transaction maker: transactions build their protocol
// chains with `chains` and post their events through `dispatchers`. The
// network context makes it with the protocol chain builder and hands it
// to the scheduler; a test makes one with its own builder.
class nwTransactionFactory final : public nwTransactionMaker {
 public:
  nwTransactionFactory(nwChainBuilder& chains, nwDispatcherSource& dispatchers)
      : m_chains(chains), m_dispatchers(dispatchers) {}

  nwScheduledTransaction* Make(nwScheduler& scheduler, nwRequestHandle* handle, IRequest* request,
                               uint32_t value) override;
  nwSessionConfig* SessionConfig(nwRequestHandle* handle) override;

  nwChainBuilder& Chains() { return m_chains; }
  nwDispatcherSource& Dispatchers() { return m_dispatchers; }

 private:
  nwChainBuilder& m_chains;
  nwDispatcherSource& m_dispatchers;
};
