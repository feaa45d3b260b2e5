// The streaming client's record of one presentation: its request (whose
// URL is the presentation URL), the CSeq counter, the session id the server
// gave, the User-Agent line, the next client port for SETUP, and what the
// DESCRIBE answer's SDP body said (the session record and the tracks). The
// client owns it; the requests of the client read and fill it, and make
// the parsers of their answers with the streaming services it holds. Runs
// on the UI thread; no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwString.h"
#include "network/rtsp/nwSdp.h"

class nwRequest;
class nwRtspServices;
class nwUrl;

// Flags of the User-Agent line: 24 per kind, one byte each (non-zero set).
constexpr size_t NW_RTSP_AGENT_FLAGS = 24;
// The RTP profile of the User-Agent line.
struct nwRtspProfile {
  int16_t value = 0;
  uint8_t flag = 0;
};

// The User-Agent text used when the browser has none.
constexpr const char NW_RTSP_DEFAULT_AGENT[] = "User-Agent: NQR46QD55401124029425131890229013;163;9;49603;318;2236";

class nwRtspDescription {
 public:
  // The next client port starts at 30000 + tick mod 10000, made even. The
  // browser's user-agent text comes from the services' writer services.
  explicit nwRtspDescription(nwRtspServices& services);
  ~nwRtspDescription();
  nwRtspDescription(const nwRtspDescription&) = delete;
  nwRtspDescription& operator=(const nwRtspDescription&) = delete;

  // The presentation's request (one reference held; null forgets it).
  void SetRequest(nwRequest* request);
  nwRequest* Request() const { return m_request; }
  // The request's URL object, or null.
  nwUrl* Url() const;
  // The composed presentation URL, or null when there is none.
  const char* PresentationUrl() const;

  // Reads a DESCRIBE answer's body (see nw_ParseSdp).
  bool ParseSdp(const char* body, size_t length);
  // The session record, made when missing (null without memory).
  nwSdpSession* SessionRecord();
  nwSdpSession* Session() const { return m_session; }
  nwSdpMedia* FirstTrack() const { return m_tracks; }
  int32_t TrackCount() const;
  // Track n (1-based) or null.
  nwSdpMedia* Track(int32_t number) const;
  // Frees the session record and the tracks.
  void FreeSdp();
  // What Close forgets: the SDP records, the CSeq counter and the session
  // id. The request, the User-Agent and the next client port stay.
  void Reset();

  // The next CSeq (the first request has 1).
  int32_t NextCSeq() { return ++m_cseq; }
  int32_t CSeq() const { return m_cseq; }
  // Takes the next client port pair's first port and moves on by 2.
  int32_t TakeClientPort();
  int32_t NextClientPort() const { return m_nextClientPort; }

  fwString& SessionId() { return m_sessionId; }

  // The User-Agent line without its line end, built with the defaults
  // (hardware class 1, version flag 0, flag 1 of each kind, profile 0)
  // when it is empty.
  const char* GetUserAgent();
  // Builds the User-Agent line: the browser's user-agent text up to its
  // first line end, or the fixed default, then "vo=1;", the hardware
  // class, the version, the visual and audio flags and the RTP profile.
  // False (and an empty text) without flags or profile.
  bool BuildUserAgent(int32_t hardwareClass, bool versionFlag, const uint8_t* visualFlags,
                      const uint8_t* audioFlags, const nwRtspProfile* profile);
  const fwString& UserAgent() const { return m_userAgent; }

  nwRtspServices& Services() const { return m_services; }

 private:
  nwRtspServices& m_services;
  nwSdpSession* m_session = nullptr;
  nwSdpMedia* m_tracks = nullptr;
  int32_t m_cseq = 0;
  nwRequest* m_request = nullptr;
  fwString m_sessionId;
  fwString m_userAgent;
  int32_t m_nextClientPort = 0;
};
