// What the streaming units reach of the network component, handed to each
// when it is made: the request writer's services (the browser's user-agent
// text of the presentation's record), what the parsers of the server's
// answers are made with (the cookie store and the observer of response
// heads), and the scheduler, whose layer registry serves the sockets of
// the RTSP connection and the RTP receivers.
//
// The component's (nwNetworkContext::RtspServices) answers its own
// services, each made on its first use as the component's other units make
// them; a test may hand its own. Lives as long as the units it is handed
// to; UI thread only.
#pragma once

#include <cstdint>

class nwCookieStore;
class nwHeadObserver;
class nwLayerServices;
class nwScheduler;
class nwWriterServices;

class nwRtspServices {
 public:
  virtual nwWriterServices& Writer() = 0;
  // The parsers' cookie store and head observer (null: none).
  virtual nwCookieStore* CookieStore() = 0;
  virtual nwHeadObserver* SessionHeads() = 0;
  // Made when missing: null without memory or when it cannot start.
  virtual nwScheduler* Scheduler() = 0;
  // The component's shared send buffer (nw_GetSendBuffer): *size receives
  // the bytes the caller may use; null (size 0) when there is none.
  virtual char* SendBuffer(uint32_t* size) = 0;
  // What the RTSP connection's transport and the RTP receivers' channels
  // are made with.
  virtual nwLayerServices& LayerServices() = 0;

 protected:
  ~nwRtspServices() = default;
};
