// What a page's http-equiv meta elements (and its Refresh header) ask of the
// engine: Expires, Cache-Control and Pragma go to the network's cache as if
// the response had carried them (its service's StoreResponse, one header
// each), and a Refresh names a delay and the page to load after it.
//
// cvRefreshTimer waits out a refresh's delay on a timer of the library
// (class 4118, reached through its table) and calls its owner back. Owned
// by the view that showed the page; UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "framework/fwResult.h"

struct cvPage;
class ITimer;

// Hands the page's http-equiv Expires, Cache-Control and Pragma to the
// network's cache for the page's URL; nothing for a page that did not come
// from http or https, or when the network has no cache service.
void cv_ApplyHttpEquiv(const cvPage& page);

// The page's refresh (an http-equiv Refresh, else a Refresh header): its
// delay in seconds (at most kMaxRefreshSeconds) and the absolute URL to
// load, the page's own URL when it names none. False when it has none or
// the text cannot be read ("5", "5; url=/next", "0,URL='x'").
constexpr int32_t kMaxRefreshSeconds = 86400;
bool cv_PageRefresh(const cvPage& page, int32_t* seconds, std::string* url);

class cvRefreshTimer {
 public:
  typedef void (*Callback)(void* owner);

  cvRefreshTimer() = default;
  ~cvRefreshTimer();
  cvRefreshTimer(const cvRefreshTimer&) = delete;
  cvRefreshTimer& operator=(const cvRefreshTimer&) = delete;

  // Calls `callback(owner)` once after `seconds`; a refresh already waiting
  // is forgotten. False when the library gives no timer.
  bool Start(int32_t seconds, Callback callback, void* owner);
  // Forgets the refresh waiting, if any.
  void Cancel();
  bool Waiting() const { return m_waiting; }
  // The library that made the timer is gone: forgets it without a call.
  void Forget() {
    m_timer = nullptr;
    m_waiting = false;
  }

 private:
  static fwResult Tick(void* context);

  ITimer* m_timer = nullptr;  // one reference
  Callback m_callback = nullptr;
  void* m_owner = nullptr;
  bool m_waiting = false;
};
