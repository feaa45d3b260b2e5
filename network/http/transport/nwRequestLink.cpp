/*
 * Allocates the counted link on the engine heap and frees it when Drop takes the last reference.
 */
#include "network/http/transport/nwRequestLink.h"

#include "framework/fwMemory.h"

nwRequestLink* nwRequestLink::Create(nwScheduler* scheduler, nwScheduledTransaction* transaction,
                                     nwRequestHandle* handle) {
  // fw_Alloc runs no constructor, so each of the four fields is assigned here.
  nwRequestLink* link = static_cast<nwRequestLink*>(fw_Alloc(sizeof(nwRequestLink)));
  if (!link) return nullptr;
  link->scheduler = scheduler;
  link->transaction = transaction;
  link->handle = handle;
  link->refCount = 1;
  return link;
}

void nwRequestLink::Drop(nwRequestLink* link) {
  if (!link) return;
  if (link->refCount > 0) --link->refCount;
  if (link->refCount == 0) fw_Free(link);
}
