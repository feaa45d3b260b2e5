// The scheduler's list of sockets: the sockets that belong to protocol layers
// and the sockets whose close is still pending. It keeps the limit on open
// sockets (open plus closing) and, 100 ms after a socket went away, runs the
// scheduler again, since a queued transaction may now get a connection.
// Runs on the UI thread; no locks.
//
// Every operation that takes a socket consumes one reference on it (the
// caller hands over a reference it holds, even when the call does nothing).
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"

class ISocket;
class ITimer;

// Where a socket list reads its limit on open sockets: the network
// settings' maxOpenSockets as the scheduler's host answers it, or a test's.
class nwSocketLimit {
 public:
  virtual int32_t MaxOpenSockets() = 0;

 protected:
  ~nwSocketLimit() = default;
};

class nwSocketList {
 public:
  // What runs when the re-schedule timer fires: the scheduler's Schedule.
  typedef void (*ScheduleFn)(void* context);
  static constexpr uint32_t kRescheduleMs = 100;

  // The limit is asked of `limit` at construction (and again at a check
  // while it is 0).
  nwSocketList(nwSocketLimit& limit, ScheduleFn schedule, void* context);
  // Releases every socket of both lists; stops and releases the timer.
  virtual ~nwSocketList();
  nwSocketList(const nwSocketList&) = delete;
  nwSocketList& operator=(const nwSocketList&) = delete;

  // Appends the socket to the open sockets (with a reference of the list's
  // own) unless it is there already.
  void Open(ISocket* socket);
  // Takes the socket out of the open sockets (releasing the list's
  // reference) and makes sure the re-schedule timer runs. A null socket
  // takes every open socket out.
  void Forget(ISocket* socket);
  // Appends the socket to the closing sockets: 1, or 0 for a null socket or
  // one already there.
  int AddClosing(ISocket* socket);
  // 1 when the socket is among the closing sockets.
  int IsClosing(ISocket* socket);
  // Takes the socket out of the closing sockets: 1 when it was there.
  int RemoveClosing(ISocket* socket);
  // Starts the re-schedule timer unless it already exists.
  void StartTimer();
  // The timer's callback (context: the list): stops and releases the timer,
  // then runs the scheduler. FW_OK.
  static fwResult OnTimer(void* context);

  // Whether one more socket may be opened: open plus closing sockets below
  // the limit. A limit of 0 is asked again and kept.
  bool HasRoom();

  uint32_t OpenCount() const { return m_open.GetCount(); }
  uint32_t ClosingCount() const { return m_closing.GetCount(); }
  bool IsOpenSocket(ISocket* socket) const { return m_open.Contains(socket); }
  int32_t Limit() const { return m_limit; }
  bool TimerRunning() const { return m_timer != nullptr; }

 private:
  static void ReleaseAll(fwTypedList<ISocket>& list);

  fwTypedList<ISocket> m_open;     // one reference each
  fwTypedList<ISocket> m_closing;  // one reference each
  nwSocketLimit& m_limitSource;
  int32_t m_limit;
  ITimer* m_timer = nullptr;
  ScheduleFn m_schedule;
  void* m_scheduleContext;
};
