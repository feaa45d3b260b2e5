// One running fetch of a feed: a network session that GETs the feed's URL,
// keeps where the network stored the body and the response's header text,
// and reports start, completion and failure to its owner. Owned by the
// feed it fetches. UI thread only; the network calls back on it.
#pragma once

#include <cstdint>

#include "framework/fwString.h"

class ISession;
class rsFeed;

// The owner's routine: state 0 started, 2 completed, 3 failed.
typedef void (*rsFetchOwnerFn)(int state, rsFeed* feed, uintptr_t spare, void* context);

constexpr int RS_FETCH_STARTED = 0;
constexpr int RS_FETCH_COMPLETED = 2;
constexpr int RS_FETCH_FAILED = 3;

class rsFetcher {
 public:
  rsFetcher(rsFetchOwnerFn owner, void* context) : m_owner(owner), m_context(context) {}
  rsFetcher(const rsFetcher&) = delete;
  rsFetcher& operator=(const rsFetcher&) = delete;

  // Submits the GET; false when the request could not be made.
  bool Start(const char* url, rsFeed* feed);
  // Cancels the session's transaction.
  void Cancel();
  // Ends the fetcher: at once, or after the network's callback that is
  // running now returns.
  void Destroy();

  // Whether the fetch has yet to report its completion or failure.
  bool Pending() const { return m_owner != nullptr && m_session != nullptr; }
  const fwString& BodyPath() const { return m_bodyPath; }
  // The charset id the response names, 0 when none.
  uint32_t GetCharset() const;

  // The network's routines (context: the fetcher).
  static void OnStarted(uintptr_t context);
  static void OnData(uintptr_t context, int32_t length, const uint8_t* bytes);
  static void OnDropped(uintptr_t context);
  static void OnAuth(uintptr_t context);
  static uint32_t OnEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  static void OnClosed(uintptr_t context);

 private:
  ~rsFetcher();
  // Calls the owner once with a completion or failure, then forgets it.
  void Report(int state);
  void Enter() { ++m_depth; }
  // Leaves a callback; true when the fetcher was destroyed meanwhile (it is
  // gone then).
  bool Leave();

  ISession* m_session = nullptr;
  fwString m_bodyPath;
  fwString m_headers;      // the response's header text
  fwString m_contentType;  // the response's Content-Type value
  rsFetchOwnerFn m_owner;
  void* m_context;
  rsFeed* m_feed = nullptr;
  bool m_failed = false;
  int m_depth = 0;
  bool m_doomed = false;
};
