// Network start-up and clean-up, host-name lookups (at once on the calling
// thread or on lookup threads of their own), the data-connection state word,
// and the address and byte-order conversions of the system interface.
//
// Asynchronous lookups run one at a time: each lookup thread holds the DNS
// lock across its resolve. A finished lookup waits in the finished list until
// the drain that runs after every host message (installed at start-up) hands
// it to its callback on the UI thread. Lookup threads never touch the engine
// heap: they work on records of the process heap that the UI thread made for
// them and hand the answer over under the DNS lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwResult.h"
#include "framework/ids/fwEventIds.h"

// Event id of a finished lookup (as the callback receives it).
constexpr uint32_t FW_DNS_EVENT = EV_USER;

// The result of an asynchronous lookup, engine heap, owned by its query.
struct fwDnsResult {
  char* name;        // copy of the host name
  uint32_t address;  // first IPv4 address, network byte order; 0: not found
  uint32_t spare;    // always 0
};

// callback(FW_DNS_EVENT, result): called once on the UI thread. The result
// is freed right after the call.
typedef void (*fwDnsCallback)(uint32_t event, fwDnsResult* result);

// An asynchronous lookup, engine heap, zero-filled at creation.
struct fwDnsQuery {
  uintptr_t thread;  // the lookup thread's handle
  fwDnsCallback callback;
  fwDnsResult* result;
};

// Starts Winsock (version 1.1) and the socket poller, and installs the drain
// of finished lookups. FW_PORT_OK; FW_PORT_FAIL when the platform cannot start
// or offers another version.
fwResult fw_NetStartup();
// The same over another start-up call than the platform's WSAStartup: it
// answers 0 and the version granted, or an error.
typedef int (*fwNetStartupFn)(uint16_t version, uint16_t* granted);
fwResult fw_NetStartup(fwNetStartupFn startup);
// Waits for running lookups, discards unfinished and undelivered lookups
// without calling their callbacks, stops Winsock and the socket poller.
// FW_PORT_OK.
fwResult fw_NetCleanup();

// Synchronous (flag 0): FW_PORT_OK with the address stored, FW_PORT_FAIL when
// the name is not found. Asynchronous: FW_E_WOULD_BLOCK once the lookup thread
// runs (the address out is untouched), FW_PORT_FAIL when the lookup could not be
// started.
fwResult fw_ResolveHost(fwDnsCallback callback, const char* name, uint32_t* address, uint8_t asynchronous);

// Hands finished lookups to their callbacks (UI thread). The host-message
// filter runs it after every message while the library is started and
// active.
void fw_DrainFinishedLookups();

// The data-connection state: 3 (closed) at load, 1 once opened.
fwResult fw_OpenDataConnection();
fwResult fw_CloseDataConnection();
fwResult fw_GetDataConnectionState(uint32_t* state);

// Dotted text to a network-order address; the platform's answer is stored in
// every case, FW_PORT_FAIL when it is 0xFFFFFFFF.
fwResult fw_InetAddr(const char* text, uint32_t* address);
// Address (network order) to dotted text in a buffer of `size` bytes.
// FW_PORT_OK; FW_PORT_FAIL without a buffer or when the text does not fit
// (the buffer is then not written).
fwResult fw_InetNtoA(uint32_t address, char* buffer, size_t size);
fwResult fw_NToHS(uint32_t value, uint16_t* out);
fwResult fw_HToNS(uint32_t value, uint16_t* out);
fwResult fw_NToHL(uint32_t value, uint32_t* out);
fwResult fw_HToNL(uint32_t value, uint32_t* out);

// ---- for checks -------------------------------------------------------------

// Lookups started and not yet finished / finished and not yet delivered.
uint32_t fw_PendingLookupCount();
uint32_t fw_FinishedLookupCount();
// Replaces the platform's name lookup that lookups (at once and on their
// threads) run: lookup(name) answers the first IPv4 address in network byte
// order, 0 when the name is not found; it may block like the platform's.
// Null restores the platform's lookup.
typedef uint32_t (*fwLookupFn)(const char* name);
void fw_SetLookupFunction(fwLookupFn lookup);
