// The streaming client of the network component (class id 0x3006): its
// user hands it the request of an "rtsp:" URL and a listener record, then
// plays, pauses and closes. The client runs the RTSP dialogue over one
// connection of its own (nwRtspSession): DESCRIBE, a SETUP per track, PLAY
// and PAUSE; it answers the server's GET_PARAMETER through the user and
// hands its SET_PARAMETER on; at the end of the SETUP phase it builds the
// RTP session that receives every track and reports to the server, and it
// keeps the received packets per track for the user to collect.
//
// Every failure that ends the dialogue closes the client (connection,
// requests, RTP session: state 2) and is then reported as event 21; a
// later Play describes the presentation again over a new connection.
//
// Runs on the UI thread: the user's calls, the connection layer's events,
// the host-name result, the receivers and the report timer all arrive
// there. A listener entry may call back into the client, also Close or the
// last Release: the client holds itself while it calls out.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/rtsp/nwRtpSession.h"
#include "network/rtsp/nwRtspDescription.h"
#include "network/rtsp/nwRtspRequest.h"
#include "network/rtsp/nwRtspTime.h"

class nwRtspSession;

// The user's callbacks; each gets the context word first. An empty entry
// is skipped.
struct nwRtspListener {
  void (*OnConnecting)(uintptr_t context);
  void (*OnDescription)(uintptr_t context, nwSdpSession* session);
  void (*OnTrack)(uintptr_t context, int32_t track, nwSdpMedia* media);
  void (*OnPlayRange)(uintptr_t context, nwRtspTime* start, nwRtspTime* end);
  void (*OnRtpInfo)(uintptr_t context, int32_t track, int32_t sequence, uint32_t rtpTime);
  void (*OnPacket)(uintptr_t context, int32_t track, int32_t sequence, const uint8_t* payload, int32_t length,
                   uint32_t timestamp, uint8_t marker, uint8_t payloadType);
  void (*OnBufferQuery)(uintptr_t context, int32_t track, uint32_t* first, uint32_t* second, uint32_t* third);
  void (*OnEndOfStream)(uintptr_t context);
  void (*OnReserved8)(uintptr_t context, uintptr_t a, uintptr_t b);
  void (*OnEvent)(uintptr_t context, int32_t id, int32_t zero, int32_t code, int32_t detail);
  void (*OnGetParameter)(uintptr_t context, const uint8_t* body, int32_t length, int32_t cseq);
  void (*OnSetParameter)(uintptr_t context, const uint8_t* body, int32_t length, int32_t cseq);
  uintptr_t context;
};

// The bytes of a message's start that tell whether the server asks
// something ("SET_PARAMETER ", the longest method the server sends).
constexpr int32_t NW_RTSP_MESSAGE_START = 14;

// Events through OnEvent.
constexpr int32_t NW_RTSP_EVENT_SETUP_DONE = 4;
constexpr int32_t NW_RTSP_EVENT_BYE = 37;
// Codes of event 21 (NW_RTSP_EVENT_FAILED) besides the status (4) and
// "other" (38) of the requests.
constexpr int32_t NW_RTSP_CODE_CONNECT = 1;
constexpr int32_t NW_RTSP_CODE_RESOLVE = 2;
constexpr int32_t NW_RTSP_CODE_REFUSED = 32;
constexpr int32_t NW_RTSP_CODE_CLOSED = 35;

// Connection states.
enum : int32_t {
  NW_RTSP_IDLE = 0,
  NW_RTSP_WAITING = 1,
  NW_RTSP_STARTING = 2,
  NW_RTSP_OPENING = 3,
  NW_RTSP_OPEN_FAILED = 4,
  NW_RTSP_CONNECTED = 5,
};

class IRtspClient : public fwObject {
 public:
  // The request handle (asked for 0x3002) and the listener (not owned).
  virtual fwResult Initialize(IBase* request, const nwRtspListener* listener) = 0;  // 6
  virtual fwResult BuildUserAgent(uintptr_t ignored, int32_t hardwareClass, int32_t versionFlag,
                                  const uint8_t* visualFlags, const uint8_t* audioFlags,
                                  const nwRtspProfile* profile) = 0;  // 7
  // Either record may be null; a start of kind 5 sets up without playing.
  virtual fwResult Play(nwRtspTime* start, nwRtspTime* end) = 0;  // 8
  virtual fwResult Pause() = 0;                                   // 9
  virtual fwResult Close() = 0;                                   // 10
  virtual fwResult Reserved11() = 0;                              // 11
  virtual fwResult GetPacket(int32_t track, uint32_t timestamp, int32_t* sequence, uint8_t* marker, uint8_t* buffer,
                             int32_t* size, uint8_t* payloadType) = 0;                     // 12
  virtual fwResult AnswerGetParameter(const char* text, int32_t cseq) = 0;                 // 13
  virtual fwResult RemovePacket(int32_t track, uint32_t timestamp, int32_t sequence) = 0;  // 14
  virtual fwResult FlushTrack(int32_t track) = 0;                                          // 15
};

class nwRtspClient final : public fwRefCounted<IRtspClient>,
                           private IRtspRequestSink,
                           private IRtpSink,
                           private nwLayerEvents,
                           private nwResolveObserver {
 public:
  // The session description and the RTP session are made with the
  // services (the description reads the browser's user-agent text through
  // them, the requests' parsers are made with them); the scheduler, whose
  // registry serves the connection's socket, is made with the client.
  explicit nwRtspClient(nwRtspServices& services);
  ~nwRtspClient() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  fwResult Initialize(IBase* request, const nwRtspListener* listener) override;
  fwResult BuildUserAgent(uintptr_t ignored, int32_t hardwareClass, int32_t versionFlag, const uint8_t* visualFlags,
                          const uint8_t* audioFlags, const nwRtspProfile* profile) override;
  fwResult Play(nwRtspTime* start, nwRtspTime* end) override;
  fwResult Pause() override;
  fwResult Close() override;
  fwResult Reserved11() override { return NW_FAIL; }
  fwResult GetPacket(int32_t track, uint32_t timestamp, int32_t* sequence, uint8_t* marker, uint8_t* buffer,
                     int32_t* size, uint8_t* payloadType) override;
  fwResult AnswerGetParameter(const char* text, int32_t cseq) override;
  fwResult RemovePacket(int32_t track, uint32_t timestamp, int32_t sequence) override;
  fwResult FlushTrack(int32_t track) override;

  // For checks.
  int32_t State() const { return m_state; }
  bool Paused() const { return m_paused; }
  bool StreamEnded() const { return m_ended; }
  nwRtpSession* RtpSession() const { return m_rtp; }
  nwRtspSession* Layer() const { return m_layer; }
  nwRtspDescription* Description() const { return m_description; }
  nwRtspRequestList* ClientRequests() const { return m_clientRequests; }
  nwRtspRequestList* ServerRequests() const { return m_serverRequests; }
  const nwRtspTime* SavedStart() const { return m_savedStart; }
  const nwRtspTime* SavedEnd() const { return m_savedEnd; }

  // The server method a read begins with (18 OPTIONS, 24 ANNOUNCE, 25
  // REDIRECT, 26 GET_PARAMETER, 27 SET_PARAMETER), 0 when none.
  static int32_t ServerMethod(const char* data, int32_t length);

 private:
  struct Hold;

  // IRtspRequestSink.
  fwResult NotifyConnecting() override;
  fwResult NotifyDescription(nwSdpSession* session) override;
  fwResult NotifyTrack(int32_t track, nwSdpMedia* media) override;
  fwResult NotifyPlayRange(nwRtspTime* start, nwRtspTime* end) override;
  fwResult NotifyRtpInfo(int32_t track, int32_t sequence, uint32_t rtpTime) override;
  fwResult NotifyReserved(uintptr_t a, uintptr_t b) override;
  fwResult NotifyEvent(int32_t id, int32_t x, int32_t code, int32_t detail) override;
  fwResult NotifyGetParameter(const uint8_t* data, int32_t length, int32_t cseq) override;
  fwResult NotifySetParameter(const uint8_t* data, int32_t length, int32_t cseq) override;
  fwResult OnRequestError(int32_t code, int32_t detail) override;
  fwResult OnRequestDone(nwRtspRequest* request) override;

  // IRtpSink.
  fwResult OnPacket(int32_t track, int32_t sequence, const uint8_t* payload, int32_t length, uint32_t timestamp,
                    uint8_t marker, uint8_t payloadType) override;
  fwResult OnBufferQuery(int32_t track, uint32_t* first, uint32_t* second, uint32_t* third) override;
  fwResult OnEndOfStream() override;
  fwResult OnTrackBye(int32_t track) override;

  // The connection's events.
  fwResult OnConnected() override;
  fwResult OnWritable() override;
  fwResult OnData(const uint8_t*, int32_t) override { return FW_FAIL; }
  fwResult OnReadable() override;
  fwResult OnError(uint32_t flag) override;
  fwResult OnTimeout() override;
  fwResult OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) override;
  fwResult OnAborted() override { return FW_OK; }
  fwResult OnClosed() override;
  fwResult OnServiceRequest() override { return FW_OK; }
  fwResult OnCloseCompleted() override { return FW_OK; }

  // The host-name result.
  fwResult OnResolved(const fwSocketAddress& record) override;

  nwRtspDescription* TakeDescription();
  fwResult Connect();
  fwResult Start();
  fwResult Resolve();
  fwResult Open();
  void SendNext();
  fwResult Receive();
  // Writes what is left of the request being sent.
  void Write();
  // Frees the server's requests that were answered (or dropped).
  void DropAnsweredServerRequests();
  nwRtspRequest* NewClientRequest(int32_t type);
  void CopyRanges(const nwRtspTime* start, const nwRtspTime* end);
  // Points a PLAY at copies of the caller's range records.
  void GiveRange(nwRtspRequest* play, const nwRtspTime* start, const nwRtspTime* end);
  void FreeRangeCopies();
  void BuildRtpSession();
  // Closes everything of the dialogue: RTP session, connection, SDP,
  // requests; state 2.
  void Shutdown();
  nwRtpPacketList* Packets(int32_t track);
  const nwRtspListener* Listener() const { return m_listener; }
  uintptr_t Context() const { return m_listener ? m_listener->context : 0; }

  fwSocketAddress m_server = {0, 0};
  nwRtspServices& m_services;
  nwRtspDescription* m_description = nullptr;
  const nwRtspListener* m_listener = nullptr;
  nwRtspRequestList* m_clientRequests = nullptr;
  nwRtspRequestList* m_serverRequests = nullptr;
  nwRtpSession* m_rtp = nullptr;
  nwRtspSession* m_layer = nullptr;
  int32_t m_state = NW_RTSP_IDLE;
  nwRtspTime* m_savedStart = nullptr;
  nwRtspTime* m_savedEnd = nullptr;
  bool m_paused = false;
  bool m_ended = false;
  // The request being written and how much of its text went out.
  nwRtspRequest* m_sending = nullptr;
  size_t m_sendOffset = 0;
  // The read buffer (the size of the network's shared buffer).
  char* m_readBuffer = nullptr;
  uint32_t m_readSize = 0;
  bool m_receiving = false;
  // The request whose message the last read ended in the middle of (owned
  // by its list; cleared when the lists go).
  nwRtspRequest* m_unfinished = nullptr;
  // The start of the next message when a read ended too soon to tell
  // whose it is.
  char m_carry[NW_RTSP_MESSAGE_START];
  uint32_t m_carried = 0;
  // The range records given to PLAYs (freed with the request lists).
  struct RangeCopy {
    nwRtspTime start;
    nwRtspTime end;
  };
  fwList m_rangeCopies;
  // Counts the closes: a loop that called out sees whether it must stop.
  uint32_t m_closes = 0;
};
