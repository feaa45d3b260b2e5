// The link between a transaction and the request handle that submitted it:
// both sides hold a reference on it, so either side can find out that the
// other is gone (the transaction word becomes null once the transaction has
// ended or was cancelled). The scheduler that filed the transaction is
// reached through it. Runs on the UI thread.
#pragma once

#include <cstdint>

class nwScheduler;
class nwScheduledTransaction;
struct nwRequestHandle;

struct nwRequestLink {
  nwScheduler* scheduler;
  nwScheduledTransaction* transaction;  // null once the transaction is gone
  nwRequestHandle* handle;
  uint8_t refCount;

  // A link with one reference (the transaction's); null without memory.
  static nwRequestLink* Create(nwScheduler* scheduler, nwScheduledTransaction* transaction, nwRequestHandle* handle);
  void AddRef() { ++refCount; }
  // Drops one reference; the link is freed when none is left.
  static void Drop(nwRequestLink* link);
};
