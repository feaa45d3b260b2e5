// The port's socket layer: non-blocking IPv4 sockets over Winsock with the
// port's result codes, and the readiness machinery that lets the
// single-threaded engine use them.
//
// Readiness is found by the socket poll thread, which only detects: it waits
// on the watched sockets themselves (with the 100 ms period as its time-out)
// through a platform watch that the UI thread keeps equal to the watch sets,
// so that a new watch takes effect at once without waking it, and on a
// wake-up that the stop signals. When a socket is ready it posts message 2033
// to the host window and waits on its watch, now shut: as good as suspended.
// (After a dispatch that found nothing ready, a select of its own over copies
// of the sets confirms each report first, until one finds a socket ready.)
// The host hands the message back to the library on its UI thread, where
// fw_DispatchSocketEvents runs the write and then the read callbacks of the
// ready sockets (and of those that became ready meanwhile, a few rounds at
// most) and resumes the poll thread by opening the watch, which wakes it only
// when a socket is ready by then. A socket leaves its watch set
// before its callback runs: it is reported once per watch, and the callback
// watches it again when it wants more.
//
// Threads: everything here is called on the UI thread. The poll thread waits
// outside the poll lock and copies the watch sets under it; it touches nothing
// but the poller record, the watch sets, its watch and the host window's
// queue.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

// A socket handle of the platform; 0 means "no socket" everywhere.
typedef uintptr_t fwSocketHandle;

// An IPv4 address and port, both in network byte order.
struct fwSocketAddress {
  uint32_t address;
  uint16_t port;
};

// What a socket is watched for. Connect and Write share the write set and
// its callback (a connect completes with the first write readiness), Read and
// Accept the read set and its callback (a waiting connection makes a
// listening socket readable). The values are the socket event bits.
enum class fwSocketWatch : uint32_t {
  Connect = 1,
  Read = 4,
  Write = 8,
  Accept = 16,
};

// Readiness kinds handed to the callbacks.
constexpr uint32_t FW_SOCKET_READABLE = 4;
constexpr uint32_t FW_SOCKET_WRITABLE = 8;
// The watch sets hold at most this many sockets each.
constexpr uint32_t FW_SOCKET_SET_SIZE = 64;
// The longest wait of the poll thread before it looks again.
constexpr uint32_t FW_SOCKET_POLL_INTERVAL_MS = 100;

// Whether a result says that the call would block (the category and code of
// FW_E_WOULD_BLOCK, from any module): the operation goes on and its outcome
// comes later.
constexpr bool fw_IsWouldBlock(fwResult r) {
  return fw_Failed(r) && fw_ErrorPart(r) == fw_ErrorPart(FW_E_WOULD_BLOCK);
}

// One callback per direction for all sockets: callback(socket, kind).
typedef void (*fwSocketCallback)(fwSocketHandle socket, uint32_t kind);

// ---- watch sets and readiness (UI thread) --------------------------------

// A callback watches the socket (appended to its set unless it is there
// already or the set is full) and becomes that direction's callback; a null
// callback only stops watching the socket (the later entries move down in
// order; the stored callback stays).
void fw_WatchSocket(fwSocketHandle socket, fwSocketWatch kind, fwSocketCallback callback);

// Holds back the watch changes on the UI thread for as long as it lives:
// those made meanwhile (an interest taken up and dropped again within one
// step, say) reach the poll thread's watch once, at the end, and only as far
// as the watch sets then differ from what it waits on. Holds nest; the
// outermost one decides.
class fwSocketWakeHold {
 public:
  fwSocketWakeHold();
  ~fwSocketWakeHold();
  fwSocketWakeHold(const fwSocketWakeHold&) = delete;
  fwSocketWakeHold& operator=(const fwSocketWakeHold&) = delete;
};

// One select over copies of the watch sets into the result sets: the number
// of ready sockets, 0 when none (or on an error), -1 when no socket is
// watched (the platform is not called then). A negative time-out polls.
int32_t fw_SelectSockets(int32_t timeoutMs);
// Whether the socket is in the write / read result set of the last select.
int fw_IsSocketWritable(fwSocketHandle socket);
int fw_IsSocketReadable(fwSocketHandle socket);
// Selects with time-out 0, then for each ready socket (writes first, then
// reads): takes it out of its watch set and calls that direction's callback
// with (socket, 8) or (socket, 4). When the callbacks sent, connected or
// watched a socket for writing, a select after them looks for what became
// ready meanwhile (an answer to a request a callback sent, say) and runs
// those too, up to four rounds in all: they are served without a trip
// through the poll thread and the UI thread's queue. Callbacks that did
// none of these leave what comes later to the watch. Resumes the poll
// thread in every case.
void fw_DispatchSocketEvents();

// The names the library's exports (Browser_SelectEvent,
// Browser_DispatchSocketEvent) and the host-message filter call.
inline int fw_SocketSelect(int32_t timeoutMs) { return fw_SelectSockets(timeoutMs); }
inline void fw_SocketDispatch() { fw_DispatchSocketEvents(); }

// ---- the poller -----------------------------------------------------------

// Empties the watch and result sets; creates the poll thread (suspended), its
// lock, its wake-up and its record when they do not exist.
void fw_StartSocketPoller();
// Ends the poll thread and waits for it, then frees its lock, wake-up and
// record.
void fw_StopSocketPoller();
// Counts one more open socket, waking the poll thread for the first. 1.
int fw_SocketPollerAddUser();
// Counts one less; with none left the poll thread suspends itself. 1, or 0
// when the count was already 0; 1 without a poller.
int fw_SocketPollerRemoveUser();

// ---- sockets ----------------------------------------------------------------
// Results: FW_PORT_OK, FW_PORT_FAIL, and FW_E_WOULD_BLOCK when the platform
// reports that the call would block. Calls with socket 0 fail
// without reaching the platform.

// A new non-blocking socket (UDP when the flag is set, else TCP), counted as
// open; 0 when none can be made.
fwSocketHandle fw_SocketCreate(int datagram);
fwResult fw_SocketConnect(fwSocketHandle socket, const fwSocketAddress* address);
// Unwatches and closes the socket and counts it off.
fwResult fw_SocketClose(fwSocketHandle socket);
// The platform's return value goes to *count (also -1); more than 0 bytes is
// success.
fwResult fw_SocketSend(fwSocketHandle socket, const void* buffer, int32_t length, int32_t* count);
// As send; 0 bytes (the peer's orderly close) is success too.
fwResult fw_SocketRecv(fwSocketHandle socket, void* buffer, int32_t capacity, int32_t* count);
fwResult fw_SocketListen(fwSocketHandle socket, int32_t backlog);
// Sets SO_REUSEADDR, then binds.
fwResult fw_SocketBind(fwSocketHandle socket, const fwSocketAddress* address);
// The new socket (or INVALID_SOCKET) is always stored; success also stores
// the peer's address and counts the new socket as open. The new socket keeps
// the listening socket's blocking mode.
fwResult fw_SocketAccept(fwSocketHandle socket, fwSocketHandle* accepted, fwSocketAddress* peer);
// Always FW_PORT_OK.
fwResult fw_SocketSetBlocking(fwSocketHandle socket, uint8_t blocking);
// More than 0 bytes: *count = bytes and success; else *count = 0 and the
// error rule. Without a count: FW_PORT_FAIL.
fwResult fw_SocketSendTo(fwSocketHandle socket, const void* buffer, int32_t length, const fwSocketAddress* to,
                         int32_t* count);
// More than 0 bytes and a sender record: *count = bytes, the sender stored,
// success; otherwise the error rule with *count untouched (a datagram of 0
// bytes fails).
fwResult fw_SocketRecvFrom(fwSocketHandle socket, void* buffer, int32_t capacity, fwSocketAddress* from,
                           int32_t* count);

// ---- for checks -------------------------------------------------------------

struct fwSocketPollerInfo {
  bool exists;                    // a poller record exists
  bool threadRunning;             // its thread has been created and not yet ended
  uint32_t openSockets;           // sockets counted as open
  uint32_t polls;                 // waits of the poll thread that ended
  uint32_t posts;                 // messages 2033 it has posted
  uint32_t writeWatched;          // sockets in the write watch set
  uint32_t readWatched;           // sockets in the read watch set
  fwSocketCallback writeCallback;  // the stored callbacks
  fwSocketCallback readCallback;
};
fwSocketPollerInfo fw_GetSocketPollerInfo();
// The write / read watch set in order (at most `capacity` entries); the
// number of entries in the set.
uint32_t fw_GetWatchedSockets(bool write, fwSocketHandle* out, uint32_t capacity);
