// Host-name resolution before a connection is opened: internationalised
// names are turned into their ASCII form ("xn--" labels), known addresses
// are answered from the connection pool's host records, dotted IPv4 texts
// are taken at once, names that failed too often or too recently are
// refused (the failure list), and everything else is looked up through the
// middleware's network service, which may answer at once or later through
// the network component's event hook. The functions work on what their
// callers hand them: the connection pool that keeps the addresses, the
// failure list (null: no address is kept, no name is refused) and the hook
// a later answer comes through. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "network/http/transport/nwLayerRegistry.h"  // nwNetworkHook
#include "network/http/transport/nwProtocolLayer.h"  // nwHostLookup

class fwString;
class nwConnectionPool;

// The caller's result: the IPv4 address (network order, as the network
// service gives it) and its length in bytes (4).
struct nwHostAddress {
  uint32_t address;
  uint8_t length;
};

// One failing host name.
struct nwHostFailure {
  char* host;           // engine heap copy
  uint32_t count;       // 0 for the first recorded failure
  uint32_t lastFailure;  // seconds of the system clock
};

// Names whose lookups failed. A name is refused for a short while after any
// failure, and after repeated failures for longer; it is looked up again
// once that time has passed (a successful lookup takes it off the list).
class nwHostFailureList final : public fwNamedObject {
 public:
  // Refused while fewer than this many seconds passed since the last failure.
  static constexpr uint32_t kRetrySeconds = 10;
  // From this count on (the fourth recorded failure) the name is refused for
  // kBarredSeconds after its last failure.
  static constexpr uint32_t kBarredCount = 3;
  static constexpr uint32_t kBarredSeconds = 60;

  // Made by the network context with the member that points at it; its
  // destructor clears that member.
  friend class nwNetworkContext;
  void Destroy() override { delete this; }

  // A new entry with count 0, or count + 1 and a new time: true; false for
  // an empty host, when the clock fails or without memory.
  bool RecordFailure(const char* host);
  // true when an entry was removed.
  bool Remove(const char* host);
  // The entry (exact comparison) or null.
  nwHostFailure* Find(const char* host);
  // Whether the name is refused now (now: seconds of the system clock).
  static bool IsRefused(const nwHostFailure& entry, uint32_t now);
  uint32_t Count() const { return m_entries.GetCount(); }

 private:
  explicit nwHostFailureList(nwHostFailureList** home);
  ~nwHostFailureList() override;
  fwTypedList<nwHostFailure> m_entries;
  nwHostFailureList** m_home;
};

// What a resolution works with: the pool's host records that keep the
// addresses, the names whose lookups failed, and the hook the network
// service answers a later lookup through.
struct nwResolverTables {
  nwConnectionPool* pool;
  nwHostFailureList* failures;
  nwNetworkHook answers;
};

// Resolves a host name. FW_OK with *out filled; a pending code (low 20 bits
// 0x60400) with *pending set to a new lookup record (null without memory)
// when the answer comes later; NW_FAIL when the failure list refuses the
// name or it cannot be converted to ASCII; FW_FAIL for a null or empty
// host or a null out record; any other failure of the network service as it
// reports it. `asynchronous` is the word handed through to the network
// service's lookup: 0 looks the name up at once (the answer is final), any
// other value lets the lookup answer later.
fwResult nw_ResolveHost(const nwResolverTables& tables, const char* host, nwHostAddress* out, nwHostLookup** pending,
                        uintptr_t asynchronous);

// Finishes a pending lookup: with a host text and an address the address is
// stored in the connection pool when the record says so (state byte not 0),
// and the layer registry hands the result to every layer waiting for that
// name. The host text is freed (and set null) in every case; the record
// itself stays the caller's.
void nw_FinishHostLookup(nwConnectionPool* pool, nwHostLookup* record);

// The ASCII form of a host name: *out holds the host text on entry and is
// replaced only when the (percent-decoded) name has bytes of 0x80 or above;
// such labels become "xn--" and their punycode form. Valid UTF-8 labels are
// read as UTF-8, other bytes as KS_C_5601 (charset 40). False when a label
// cannot be converted (it does not fit in a host name or its bytes are not
// text of either charset); *out is then unchanged.
bool nw_ToAsciiHost(const char* host, fwString* out);

// 1 when the connection pool has an address for the host.
int nw_GetCachedHostAddress(nwConnectionPool* pool, const char* host, nwHostAddress* out);
// Stores an address in the pool's record of the host (made when missing)
// unless that record already has one or the address is 0.
void nw_StoreHostAddress(nwConnectionPool* pool, const char* host, uint32_t address, uint8_t length);
// A connection to the host's cached address failed: the address is
// forgotten by the pool and by the network service, so that the next
// request looks the name up again. `host` is the name as the URL gives it
// (it is converted like nw_ResolveHost does).
void nw_ForgetHostAddress(nwConnectionPool* pool, const char* host);
