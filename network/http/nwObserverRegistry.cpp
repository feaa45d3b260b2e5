/*
 * Keeps the registered pairs as separate heap records that the list only points to, so a record
 * lives until Remove or the destructor frees it. Add and Remove both rely on Find, which takes two
 * pairs as the same when callback and context are both equal. Notify walks a snapshot and asks
 * Find again before each call, so callbacks may change the list while it is being told.
 */
#include "network/http/nwObserverRegistry.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"

nwObserverRegistry* nwNetworkContext::ObserverRegistry() { return observerRegistry; }

nwObserverRegistry::~nwObserverRegistry() {
  fw_LeaveHome(m_home, this);
  while (Observer* o = m_observers.RemoveAt(0)) fw_Free(o);
}

nwObserverRegistry::Observer* nwObserverRegistry::Find(nwObserverCallback callback, void* context) const {
  for (Observer* o : m_observers) {
    if (o->callback == callback && o->context == context) return o;
  }
  return nullptr;
}

fwResult nwObserverRegistry::Add(nwObserverCallback callback, void* context) {
  if (!callback || Find(callback, context)) return FW_FAIL;
  auto* o = static_cast<Observer*>(fw_Alloc(sizeof(Observer)));
  if (!o) return FW_FAIL;
  *o = Observer{callback, context};
  if (!m_observers.AddTail(o)) {
    fw_Free(o);
    return FW_FAIL;
  }
  return FW_OK;
}

fwResult nwObserverRegistry::Remove(nwObserverCallback callback, void* context) {
  Observer* o = Find(callback, context);
  if (!o) return FW_FAIL;
  m_observers.Remove(o);
  fw_Free(o);
  return FW_OK;
}

fwResult nwObserverRegistry::Notify(int32_t kind, void* record) {
  // Callbacks may add and remove pairs: walk a copy of the pairs as they are
  // now, and skip those that went meanwhile.
  const uint32_t n = m_observers.GetCount();
  if (n == 0) return FW_OK;
  auto* pairs = static_cast<Observer*>(fw_Alloc(sizeof(Observer) * n));
  if (!pairs) return FW_OK;
  uint32_t i = 0;
  for (const Observer* o : m_observers) pairs[i++] = *o;
  for (i = 0; i < n; ++i) {
    // The check goes by value: when A's callback removes B, B is skipped, but when it removes B
    // and adds it again, B is found and still called in this round.
    if (Find(pairs[i].callback, pairs[i].context)) {
      pairs[i].callback(kind, record, pairs[i].context);
    }
  }
  fw_Free(pairs);
  return FW_OK;
}

