// The link between a transaction and the request handle that submitted it:
// both sides hold a reference on it, so either side can find out that the
// other is gone (the transaction word becomes null once the transaction has
// ended or was cancelled). Runs on the UI thread.
#pragma once

#include <cstdint>

class nwScheduler;
class nwTransaction;
struct nwRequestHandle;

struct nwRequestLink {
  nwScheduler* scheduler;
  nwTransaction* transaction;  // null once the transaction is gone
  nwRequestHandle* handle;
  uint8_t refCount;

  // A link with one reference (the transaction's); null without memory.
  static nwRequestLink* Create(nwScheduler* scheduler, nwTransaction* transaction, nwRequestHandle* handle);
  void AddRef() { ++refCount; }
  // Drops one reference; the link is freed when none is left.
  static void Drop(nwRequestLink* link);

  // Cancels the request of the link as the session asks for it: the
  // scheduler cancels the transaction, the session of the handle lets go of
  // its link, and unless keepHandle is set the handle no longer reaches the
  // session.
  static void Cancel(nwRequestLink* link, int keepHandle);
};
