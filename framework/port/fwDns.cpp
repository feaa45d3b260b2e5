#include "framework/port/fwDns.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/fwHostMessage.h"
#include "framework/fwMemory.h"
#include "framework/port/fwDebug.h"
#include "framework/port/fwSocket.h"
#include "platform/win32/win32.h"

namespace {

// The record a lookup thread works on: process heap, never the engine heap.
// The thread reads `name`, writes `address` and moves the record from the
// pending to the finished list, all under the DNS lock; the engine-side query
// is touched on the UI thread only.
struct DnsJob {
  DnsJob* next;
  fwDnsQuery* query;
  char* name;
  uint32_t address;
  HANDLE thread;
};

struct JobList {
  DnsJob* head;
  DnsJob* tail;
  uint32_t count;

  void Append(DnsJob* job) {
    job->next = nullptr;
    if (tail) tail->next = job;
    else head = job;
    tail = job;
    ++count;
  }
  DnsJob* TakeHead() {
    DnsJob* job = head;
    if (!job) return nullptr;
    head = job->next;
    if (!head) tail = nullptr;
    job->next = nullptr;
    --count;
    return job;
  }
  void Remove(DnsJob* job) {
    DnsJob* previous = nullptr;
    for (DnsJob* j = head; j; previous = j, j = j->next) {
      if (j != job) continue;
      if (previous) previous->next = j->next;
      else head = j->next;
      if (tail == j) tail = previous;
      j->next = nullptr;
      --count;
      return;
    }
  }
};

// g_dnsLock guards the two job lists and is only held briefly, so the UI
// thread's drain never waits on a resolve; g_resolveLock makes the lookups
// run one at a time.
CRITICAL_SECTION g_dnsLock;
CRITICAL_SECTION g_resolveLock;
bool g_dnsLockReady = false;
JobList g_pending = {};
JobList g_finished = {};
bool g_winsockStarted = false;
uint32_t g_connectionState = 3;

int PlatformStartup(uint16_t version, uint16_t* granted) {
  WSADATA data;
  int r = WSAStartup(version, &data);
  if (r == 0 && granted) *granted = data.wVersion;
  return r;
}

char* MallocCopy(const char* text) {
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The low 32 bits of a record's address, as the log lines show it.
uint32_t LogAddress(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

uint32_t PlatformLookUp(const char* name) {
  hostent* host = gethostbyname(name);
  if (!host || !host->h_addr_list || !host->h_addr_list[0]) return 0;
  uint32_t address = 0;
  std::memcpy(&address, host->h_addr_list[0], sizeof address);
  return address;
}

// Read by the lookup threads: the replacement is set between lookups.
std::atomic<fwLookupFn> g_lookup{PlatformLookUp};

uint32_t LookUp(const char* name) { return g_lookup.load()(name); }

DWORD WINAPI LookupThread(LPVOID parameter) {
  auto* job = static_cast<DnsJob*>(parameter);
  EnterCriticalSection(&g_resolveLock);
  job->address = LookUp(job->name);
  LeaveCriticalSection(&g_resolveLock);
  EnterCriticalSection(&g_dnsLock);
  g_pending.Remove(job);
  g_finished.Append(job);
  LeaveCriticalSection(&g_dnsLock);
  return 0;
}

// Frees the engine-side records of a query (UI thread).
void FreeQuery(fwDnsQuery* query) {
  if (!query) return;
  if (query->result) {
    fw_Free(query->result->name);
    fw_Free(query->result);
  }
  fw_Free(query);
}

// Ends a job whose thread has finished its work: waits for the thread to
// return (it holds no lock by then), closes its handle, frees the job.
void ReleaseJob(DnsJob* job) {
  if (job->thread) {
    WaitForSingleObject(job->thread, INFINITE);
    CloseHandle(job->thread);
  }
  std::free(job->name);
  std::free(job);
}

}  // namespace

// --------------------------------------------------------- start and stop

fwResult fw_NetStartup() { return fw_NetStartup(PlatformStartup); }

fwResult fw_NetStartup(fwNetStartupFn startup) {
  if (!g_dnsLockReady) {
    InitializeCriticalSection(&g_dnsLock);
    InitializeCriticalSection(&g_resolveLock);
    g_dnsLockReady = true;
  }
  fw_SetFinishedLookupDrain(fw_DrainFinishedLookups);
  uint16_t granted = 0;
  if (startup(0x0101, &granted) != 0) return FW_PORT_FAIL;
  g_winsockStarted = true;
  if ((granted & 0xFF) == 1 && (granted >> 8) == 1) {
    fw_StartSocketPoller();
    return FW_PORT_OK;
  }
  WSACleanup();
  g_winsockStarted = false;
  return FW_PORT_FAIL;
}

fwResult fw_NetCleanup() {
  if (g_dnsLockReady) {
    // Let every running lookup finish first: afterwards no thread touches a
    // job or the lock any more.
    for (;;) {
      EnterCriticalSection(&g_dnsLock);
      HANDLE thread = g_pending.head ? g_pending.head->thread : nullptr;
      LeaveCriticalSection(&g_dnsLock);
      if (!thread) break;
      WaitForSingleObject(thread, INFINITE);
    }
    // Lookups that were never delivered are dropped without a callback.
    while (DnsJob* job = g_finished.TakeHead()) {
      FreeQuery(job->query);
      ReleaseJob(job);
    }
    fw_SetFinishedLookupDrain(nullptr);
    DeleteCriticalSection(&g_resolveLock);
    DeleteCriticalSection(&g_dnsLock);
    g_dnsLockReady = false;
  }
  if (g_winsockStarted) {
    WSACleanup();
    g_winsockStarted = false;
  }
  fw_StopSocketPoller();
  return FW_PORT_OK;
}

void fw_SetLookupFunction(fwLookupFn lookup) { g_lookup.store(lookup ? lookup : PlatformLookUp); }

// ---------------------------------------------------------------- lookups

fwResult fw_ResolveHost(fwDnsCallback callback, const char* name, uint32_t* address, uint8_t asynchronous) {
  if (!name) return FW_PORT_FAIL;
  if (!asynchronous) {
    if (!address) return FW_PORT_FAIL;
    uint32_t found = LookUp(name);
    if (!found) return FW_PORT_FAIL;
    *address = found;
    return FW_PORT_OK;
  }
  if (!g_dnsLockReady) return FW_PORT_FAIL;

  size_t length = std::strlen(name);
  auto* result = static_cast<fwDnsResult*>(fw_AllocZero(sizeof(fwDnsResult)));
  auto* query = static_cast<fwDnsQuery*>(fw_AllocZero(sizeof(fwDnsQuery)));
  char* nameCopy = static_cast<char*>(fw_Alloc(length + 1));
  auto* job = static_cast<DnsJob*>(std::calloc(1, sizeof(DnsJob)));
  char* jobName = MallocCopy(name);
  if (!result || !query || !nameCopy || !job || !jobName) {
    fw_Free(result);
    fw_Free(query);
    fw_Free(nameCopy);
    std::free(job);
    std::free(jobName);
    return FW_PORT_FAIL;
  }
  std::memcpy(nameCopy, name, length + 1);
  result->name = nameCopy;
  query->result = result;
  query->callback = callback;
  job->query = query;
  job->name = jobName;

  fw_PlatformPrintf("[%08x]DSN Query [%s]\n", LogAddress(query), name);

  job->thread = CreateThread(nullptr, 0, LookupThread, job, CREATE_SUSPENDED, nullptr);
  if (!job->thread) {
    FreeQuery(query);
    std::free(jobName);
    std::free(job);
    return FW_PORT_FAIL;
  }
  query->thread = reinterpret_cast<uintptr_t>(job->thread);
  EnterCriticalSection(&g_dnsLock);
  g_pending.Append(job);
  LeaveCriticalSection(&g_dnsLock);
  SetThreadPriority(job->thread, THREAD_PRIORITY_HIGHEST);
  ResumeThread(job->thread);
  return FW_E_WOULD_BLOCK;
}

void fw_DrainFinishedLookups() {
  if (!g_dnsLockReady) return;
  for (;;) {
    EnterCriticalSection(&g_dnsLock);
    DnsJob* job = g_finished.TakeHead();
    LeaveCriticalSection(&g_dnsLock);
    if (!job) return;
    fwDnsQuery* query = job->query;
    uint32_t address = job->address;
    ReleaseJob(job);
    query->thread = 0;
    fwDnsResult* result = query->result;
    result->address = address;
    fw_PlatformPrintf("[%08x]DSN Query Result [%s][%u]\n", LogAddress(query), result->name, result->address);
    if (query->callback) query->callback(FW_DNS_EVENT, result);
    FreeQuery(query);
  }
}

uint32_t fw_PendingLookupCount() {
  if (!g_dnsLockReady) return 0;
  EnterCriticalSection(&g_dnsLock);
  uint32_t n = g_pending.count;
  LeaveCriticalSection(&g_dnsLock);
  return n;
}

uint32_t fw_FinishedLookupCount() {
  if (!g_dnsLockReady) return 0;
  EnterCriticalSection(&g_dnsLock);
  uint32_t n = g_finished.count;
  LeaveCriticalSection(&g_dnsLock);
  return n;
}

// ------------------------------------------------------- data connection

fwResult fw_OpenDataConnection() {
  g_connectionState = 1;
  return FW_PORT_OK;
}

fwResult fw_CloseDataConnection() {
  g_connectionState = 3;
  return FW_PORT_OK;
}

fwResult fw_GetDataConnectionState(uint32_t* state) {
  if (!state) return FW_PORT_FAIL;
  *state = g_connectionState;
  return FW_PORT_OK;
}

// ----------------------------------------------------------- conversions

fwResult fw_InetAddr(const char* text, uint32_t* address) {
  if (!text || !address) return FW_PORT_FAIL;
  uint32_t a = inet_addr(text);
  *address = a;
  return a == 0xFFFFFFFFu ? FW_PORT_FAIL : FW_PORT_OK;
}

fwResult fw_InetNtoA(uint32_t address, char* buffer, size_t size) {
  if (!buffer) return FW_PORT_FAIL;
  // The address is in network order: its first byte in memory is the first
  // number of the text.
  unsigned char b[4];
  std::memcpy(b, &address, sizeof b);
  char text[16];
  int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  if (n < 0 || size_t(n) + 1 > size) return FW_PORT_FAIL;
  std::memcpy(buffer, text, size_t(n) + 1);
  return FW_PORT_OK;
}

fwResult fw_NToHS(uint32_t value, uint16_t* out) {
  if (!out) return FW_PORT_FAIL;
  *out = ntohs(uint16_t(value));
  return FW_PORT_OK;
}

fwResult fw_HToNS(uint32_t value, uint16_t* out) {
  if (!out) return FW_PORT_FAIL;
  *out = htons(uint16_t(value));
  return FW_PORT_OK;
}

fwResult fw_NToHL(uint32_t value, uint32_t* out) {
  if (!out) return FW_PORT_FAIL;
  *out = ntohl(value);
  return FW_PORT_OK;
}

fwResult fw_HToNL(uint32_t value, uint32_t* out) {
  if (!out) return FW_PORT_FAIL;
  *out = htonl(value);
  return FW_PORT_OK;
}
