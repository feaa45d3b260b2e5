// The session description records of an RTSP presentation and the SDP
// reader (RFC 4566) that fills them from a DESCRIBE answer's body: the
// session record with its origin, control and base URLs and extras, the
// tracks ("m=" lines) with their payload formats, and the attributes this
// client understands ("control", "range", "rtpmap", "fmtp" and four of its
// own: X-RTCPcfg, X-IBUFsize, X-MIDI, X-VTNZ). The records are handed to
// the streaming client's listener as they are. Texts are engine-heap
// blocks owned by their record. Runs on the UI thread; no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "network/rtsp/nwRtspTime.h"

// Media types of a track.
enum : int32_t {
  NW_SDP_AUDIO = 0,
  NW_SDP_VIDEO = 1,
  NW_SDP_APPLICATION = 2,
  NW_SDP_DATA = 3,
  NW_SDP_TEXT = 4,
  NW_SDP_CONTROL = 5,
};

// Transports of a track.
enum : int32_t {
  NW_SDP_RTP_UDP = 0,  // "RTP/AVP" or "RTP/AVP/UDP"
  NW_SDP_RTP_TCP = 1,  // "RTP/AVP/TCP"
};

// A decimal number of the "o=" line: its digits as written (at most 20,
// which covers every 64-bit value) and its value, UINT64_MAX when the
// digits exceed it.
struct nwSdpNumber {
  char digits[21] = {};
  uint64_t value = 0;
};

// Network and address of "o=" and "c=": net type 0 "IN"; address type 0
// "IP4", 1 "IP6".
struct nwSdpOrigin {
  nwSdpNumber sessionId;
  nwSdpNumber version;
  int32_t netType = 0;
  int32_t addressType = 0;
  char* address = nullptr;
};

// A range and the two bandwidth values ("b=AS", "b=X-AB") of the session or
// of a track.
struct nwSdpRangeBandwidth {
  nwRtspRange range;
  float as = 0;
  float xab = 0;

  nwSdpRangeBandwidth() = default;
  ~nwSdpRangeBandwidth();
  nwSdpRangeBandwidth(const nwSdpRangeBandwidth&) = delete;
  nwSdpRangeBandwidth& operator=(const nwSdpRangeBandwidth&) = delete;
};

// The session's extras: its range and bandwidth, the X-MIDI and X-VTNZ
// bytes and the two X-RTCPcfg numbers.
struct nwSdpExtras {
  nwSdpRangeBandwidth rangeBandwidth;
  int32_t midiLength = 0;
  uint8_t* midi = nullptr;
  int32_t vtnzLength = 0;
  uint8_t* vtnz = nullptr;
  int32_t rtcpConfig1 = 0;
  int32_t rtcpConfig2 = 0;
};

struct nwSdpSession {
  nwSdpOrigin origin;
  char* control = nullptr;  // session-level "a=control"
  char* baseUrl = nullptr;  // the DESCRIBE answer's Content-Base
  nwSdpExtras extras;

  nwSdpSession() = default;
  ~nwSdpSession();
  nwSdpSession(const nwSdpSession&) = delete;
  nwSdpSession& operator=(const nwSdpSession&) = delete;
};

// One payload format of a track ("m=" word, "rtpmap", "fmtp").
struct nwSdpFormat {
  int32_t payloadType = 0;
  char* encoding = nullptr;
  char* encodingParameters = nullptr;
  int32_t clockRate = 0;
  char* parameters = nullptr;  // "fmtp"
  nwSdpFormat* next = nullptr;

  nwSdpFormat() = default;
  ~nwSdpFormat();
  nwSdpFormat(const nwSdpFormat&) = delete;
  nwSdpFormat& operator=(const nwSdpFormat&) = delete;
};

// A track's extras: its own range and bandwidth (made on first use) and the
// X-IBUFsize value.
struct nwSdpMediaExtras {
  nwSdpRangeBandwidth* rangeBandwidth = nullptr;
  int32_t ibufSize = 0;
  int32_t reserved = 0;
};

// One track. The ports are host order; the source address comes from the
// SETUP answer's Transport header.
struct nwSdpMedia {
  int32_t track = 0;  // 1-based, in the order of the "m=" lines
  int32_t mediaType = NW_SDP_AUDIO;
  int32_t transport = NW_SDP_RTP_UDP;
  nwSdpMediaExtras extras;
  nwSdpFormat* formats = nullptr;
  int32_t clientRtpPort = 0;
  int32_t clientRtcpPort = 0;
  int32_t serverRtpPort = 0;
  int32_t serverRtcpPort = 0;
  char* source = nullptr;
  char* control = nullptr;
  nwSdpMedia* next = nullptr;

  nwSdpMedia() = default;
  ~nwSdpMedia();
  nwSdpMedia(const nwSdpMedia&) = delete;
  nwSdpMedia& operator=(const nwSdpMedia&) = delete;

  // The format of a payload type, or null.
  nwSdpFormat* FindFormat(int32_t payloadType) const;
};

// Frees a chain of tracks.
void nw_FreeSdpTracks(nwSdpMedia* first);

// Reads an SDP body into the session record (made when a line needs it)
// and the chain of tracks (appended to). A line that cannot be read stops
// the reading and leaves what was read before it. An X-RTCPcfg value is
// applied once the whole body was read. False when the reading stopped
// early.
bool nw_ParseSdp(const char* body, size_t length, nwSdpSession** session, nwSdpMedia** tracks);
