// A transaction as the request scheduler files, starts and ends it
// (nwScheduledTransaction: the protocol session's operations and what the
// scheduler reads and does besides), and the maker the scheduler is handed
// at construction to make one for each submitted request
// (nwTransactionMaker). The component's transactions and their maker
// implement them above the transport; the scheduler deletes a transaction
// it drops. Interfaces only; the objects behind them run on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "network/http/exchange/nwProtocolSession.h"

class IRequest;
class nwScheduler;
class nwSessionConfig;
struct nwRequestHandle;

class nwScheduledTransaction : public nwTransactionBase {
 public:
  // Event 0 to the request handle, carrying the link.
  virtual void Announce() = 0;
  // Destroys a transaction that was never filed or announced: no event.
  virtual void Discard() = 0;
  // Destroys the transaction without reporting to its handle or session
  // (the component is going); the handle is freed.
  virtual void Abandon() = 0;

  enum class StartResult {
    CannotStart,  // no handle, session, configuration or chain: leaves the active list
    NotStarted,   // kept active (a connection kind of no chain, or the session refused)
    Started,
  };
  virtual StartResult Start() = 0;
  // Moves the exchange to the new location a session reported, if any.
  virtual void Redirect() = 0;

  // The submission's value (0: an ordinary transaction, else a priority
  // one).
  virtual uint32_t Value() const = 0;
  bool IsPriority() const { return Value() != 0; }
  virtual bool IsCancelled() const = 0;
  virtual void MarkCancelled() = 0;
  virtual nwRequestHandle* Handle() const = 0;
  virtual nwProtocolSession* Session() const = 0;
  virtual int32_t ChainKind() const = 0;
  virtual const char* ReservationKey() const = 0;
  // The group id a session reported.
  virtual uint32_t GroupId() const = 0;
  // The configuration of the submitting session (null when none).
  virtual nwSessionConfig* Config() const = 0;
  // Host text of the URL (null when there is none) and whether the request
  // is a push request.
  virtual const char* HostText() const = 0;
  virtual bool IsPush() const = 0;
  virtual bool HasRequestData() const = 0;
  virtual bool ImmediateStart() const = 0;
  // The group id the request was submitted with.
  virtual uint32_t RequestGroupId() const = 0;
  // The composed URL text when the URL is validly parsed, else null.
  virtual const char* UrlText() const = 0;
  virtual int32_t UrlPort() const = 0;
  // The request's save target (its session text); empty when none.
  virtual void GetSaveTarget(fwString& out) const = 0;
  virtual uint32_t CacheMode() const = 0;
  virtual void SetCacheMode(uint32_t mode) = 0;

  // The link lets go of the transaction: its transaction word becomes null
  // and the transaction's reference on it is dropped.
  virtual void DropLink() = 0;
  // Aborts the protocol session and forgets it.
  virtual void AbortSession() = 0;
};

// What the scheduler is made with to turn a submission into a transaction
// (the component's maker, or a test's).
class nwTransactionMaker {
 public:
  // A transaction filed with `scheduler` for the request submitted through
  // the handle, or null when it cannot be built whole (memory). It reports
  // nothing until Announce.
  virtual nwScheduledTransaction* Make(nwScheduler& scheduler, nwRequestHandle* handle, IRequest* request,
                                       uint32_t value) = 0;
  // The configuration of the session that submitted through the handle
  // (null when none).
  virtual nwSessionConfig* SessionConfig(nwRequestHandle* handle) = 0;

 protected:
  ~nwTransactionMaker() = default;
};
