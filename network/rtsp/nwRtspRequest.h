// The RTSP messages of the streaming client (RFC 2326): the base of every
// request the client writes (OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE,
// TEARDOWN) and of every request the server writes to it (OPTIONS,
// ANNOUNCE, REDIRECT, GET_PARAMETER, SET_PARAMETER), the send buffer its
// text is built in, the lists of active and finished requests, and the
// answer object that takes the bytes of an answer (or of a server request)
// and hands the parsed header fields, the body and the end to its request.
//
// The answer object is the network's request-description holder with an
// RTSP header parser; its framing cuts one message out of the bytes: the
// body is as long as Content-Length says, and a message without one has no
// body (RTSP's rule), so an answer never takes the start of the next one.
//
// A request reports to the client through IRtspRequestSink. The client
// owns its requests (in its lists); a request owns its send buffer and
// holds one reference on its answer object. Runs on the UI thread; no
// locks. A sink call may destroy the request (the client closes itself on
// an error): the answer object then only finishes its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/exchange/nwResponseListener.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/url/nwUrl.h"
#include "network/rtsp/nwRtspTime.h"

class nwRtspDescription;
class nwRtspRequest;
class nwRtspServices;
struct nwSdpSession;
struct nwSdpMedia;

// Request types.
enum : int32_t {
  NW_RTSP_OPTIONS = 1,
  NW_RTSP_DESCRIBE = 2,
  NW_RTSP_SETUP = 3,
  NW_RTSP_PLAY = 4,
  NW_RTSP_PAUSE = 5,
  NW_RTSP_TEARDOWN = 6,
  NW_RTSP_ANNOUNCE = 7,       // server
  NW_RTSP_REDIRECT = 8,       // server
  NW_RTSP_GET_PARAMETER = 9,  // server
  NW_RTSP_SET_PARAMETER = 10, // server
};

// Directions of CreateRequest.
enum : int32_t {
  NW_RTSP_CLIENT_REQUEST = 1,
  NW_RTSP_SERVER_REQUEST = 2,
};

// Request states.
enum : int32_t {
  NW_RTSP_QUEUED = 1,
  NW_RTSP_SENT = 2,
};

// Item codes of the RTSP header fields (the response parser's actions).
enum : uint8_t {
  NW_RTSP_ITEM_PUBLIC = uint8_t(nwAction::PublicMethod),
  NW_RTSP_ITEM_CSEQ = uint8_t(nwAction::CSeqValue),
  NW_RTSP_ITEM_SESSION = uint8_t(nwAction::SessionValue),
  NW_RTSP_ITEM_RTPINFO_NAME = uint8_t(nwAction::RtpInfoName),
  NW_RTSP_ITEM_RTPINFO_VALUE = uint8_t(nwAction::RtpInfoValue),
  NW_RTSP_ITEM_RANGE_UNIT = uint8_t(nwAction::RangeUnit),
  NW_RTSP_ITEM_RANGE_VALUE = uint8_t(nwAction::RangeValue),
  NW_RTSP_ITEM_CLIENT_PORT = uint8_t(nwAction::ClientPort),
  NW_RTSP_ITEM_SERVER_PORT = uint8_t(nwAction::ServerPort),
  NW_RTSP_ITEM_SOURCE = uint8_t(nwAction::Source),
  NW_RTSP_ITEM_CONTENT_BASE = uint8_t(nwAction::ContentBaseValue),
  NW_RTSP_ITEM_RTPINFO_END = uint8_t(nwAction::End),
};

// Event ids and codes a request raises through the sink.
constexpr int32_t NW_RTSP_EVENT_FAILED = 21;
constexpr int32_t NW_RTSP_CODE_STATUS = 4;  // detail: the RTSP status
constexpr int32_t NW_RTSP_CODE_OTHER = 38;

// The largest body a DESCRIBE answer or a SET_PARAMETER request may bring.
constexpr int32_t NW_RTSP_MAX_BODY = 1 << 20;

// What the client does for its requests (the client implements it).
class IRtspRequestSink {
 public:
  virtual fwResult NotifyConnecting() = 0;                                                   // 0
  virtual fwResult NotifyDescription(nwSdpSession* session) = 0;                             // 1
  virtual fwResult NotifyTrack(int32_t track, nwSdpMedia* media) = 0;                        // 2
  virtual fwResult NotifyPlayRange(nwRtspTime* start, nwRtspTime* end) = 0;                  // 3
  virtual fwResult NotifyRtpInfo(int32_t track, int32_t sequence, uint32_t rtpTime) = 0;     // 4
  virtual fwResult NotifyReserved(uintptr_t a, uintptr_t b) = 0;                             // 5
  virtual fwResult NotifyEvent(int32_t id, int32_t x, int32_t code, int32_t detail) = 0;     // 6
  virtual fwResult NotifyGetParameter(const uint8_t* data, int32_t length, int32_t cseq) = 0;  // 7
  virtual fwResult NotifySetParameter(const uint8_t* data, int32_t length, int32_t cseq) = 0;  // 8
  // NotifyEvent (21, 0, code, detail), then the client closes itself.
  virtual fwResult OnRequestError(int32_t code, int32_t detail) = 0;                         // 9
  virtual fwResult OnRequestDone(nwRtspRequest* request) = 0;                                // 10

 protected:
  ~IRtspRequestSink() = default;
};

// The text of a request: engine-heap bytes kept zero-ended. The first
// append makes 513 bytes (capacity 512); an append that does not fit grows
// the block to length + appended + 512.
class nwRtspSendBuffer {
 public:
  nwRtspSendBuffer() = default;
  ~nwRtspSendBuffer();
  nwRtspSendBuffer(const nwRtspSendBuffer&) = delete;
  nwRtspSendBuffer& operator=(const nwRtspSendBuffer&) = delete;

  // Appends a zero-ended text (null appends nothing and answers false); the
  // bytes; false without memory (the text stays as it was).
  bool Append(const char* text);
  bool Append(const char* bytes, size_t length);
  void Clear() { m_length = 0; if (m_data) m_data[0] = 0; }

  const char* Data() const { return m_data ? m_data : ""; }
  size_t Length() const { return m_length; }
  size_t Capacity() const { return m_capacity; }

 private:
  char* m_data = nullptr;
  size_t m_capacity = 0;
  size_t m_length = 0;
};

class nwRtspAnswer;

class nwRtspRequest {
 public:
  // New requests are made by nw_CreateRtspRequest.
  nwRtspRequest(int32_t type, IRtspRequestSink* sink, nwRtspDescription* description);
  virtual ~nwRtspRequest();
  nwRtspRequest(const nwRtspRequest&) = delete;
  nwRtspRequest& operator=(const nwRtspRequest&) = delete;

  // The header fields of the answer (texts are the parser's, valid for the
  // call).
  virtual void OnContentBase(const char* /*text*/, uint8_t /*code*/) {}  // 0
  virtual void OnCSeq(const char* /*text*/, uint8_t /*code*/) {}         // 1
  virtual void OnTransport(const char* /*text*/, uint8_t /*code*/) {}    // 2
  virtual void OnSession(const char* /*text*/, uint8_t /*code*/) {}      // 3
  virtual void OnRtpInfoItem(const char* /*text*/, uint8_t /*code*/) {}  // 4
  virtual void OnRange(const char* /*text*/, uint8_t /*code*/) {}        // 5
  virtual void OnPublic(const char* /*text*/, uint8_t /*code*/) {}       // 6
  // The head is parsed: a status other than 200 is an error (4, status).
  virtual void OnHeaderComplete();                                       // 7
  virtual void OnBody(const uint8_t* /*data*/, int32_t /*length*/) {}    // 8
  // The message is complete: the request is done.
  virtual void OnComplete();                                             // 9
  // Builds the request's text into the send buffer: true when built.
  virtual bool Build() { return false; }                                 // 11
  // Builds the answer of a server request: true when built.
  virtual bool BuildAnswer() { return false; }                           // 12
  // A server request that waits for the user's answer is answered without
  // it (not understood): true when built.
  virtual bool BuildRefusal() { return false; }
  virtual void SetState(int32_t state, int32_t /*second*/) { m_state = state; }  // 13

  // What the client gives a request of some types (others ignore it): the
  // track of a SETUP; the range of a PLAY (records not owned, either may be
  // null); the answer text of a server GET_PARAMETER (false when it cannot
  // be kept).
  virtual void SetMedia(nwSdpMedia* /*media*/) {}
  virtual nwSdpMedia* Media() const { return nullptr; }
  virtual void SetRange(nwRtspTime* /*start*/, nwRtspTime* /*end*/) {}
  virtual bool SetAnswerText(const char* /*text*/) { return false; }
  // The unit of a PLAY answer's Range (-1 none; 0 npt, 1 smpte, 4 clock).
  virtual int32_t RangeUnit() const { return -1; }

  // Message bytes (the answer, or a server request itself): the bytes
  // consumed; the rest belongs to the next message. Below 0 when no answer
  // object can be made.
  int32_t Feed(const uint8_t* data, int32_t length);
  // Appends a text to the send buffer (made on first use).
  bool Append(const char* text);

  int32_t Type() const { return m_type; }
  int32_t State() const { return m_state; }
  int32_t CSeq() const { return m_cseq; }
  void SetCSeq(int32_t cseq) { m_cseq = cseq; }
  void SetDirection(int32_t direction) { m_direction = direction; }
  int32_t Direction() const { return m_direction; }
  nwRtspSendBuffer* SendBuffer() const { return m_send; }
  // The send buffer, made when missing (null without memory).
  nwRtspSendBuffer* TakeSendBuffer();
  // The status of the answer (0 before one was read).
  int32_t Status() const;
  nwRtspAnswer* Answer() const { return m_answer; }

 protected:
  // "METHOD url RTSP/1.0", "CSeq: n" and, when known, "Session: id": false
  // without a presentation URL (nothing written then).
  bool BeginText(const char* method, const char* url);
  bool AppendSessionLine();
  // Ends the head with the empty line.
  bool EndText() { return Append("\r\n"); }
  // The sink's OnRequestDone, once.
  void Done();
  // The sink's OnRequestError, once; the rest of the answer is ignored.
  void Fail(int32_t code, int32_t detail);
  // Appends to a zero-ended heap block (bounded by NW_RTSP_MAX_BODY): false
  // when the limit is passed or memory ran out (the block is then freed).
  static bool AppendBody(uint8_t** block, int32_t* length, const uint8_t* data, int32_t count);

  nwRtspSendBuffer* m_send = nullptr;
  nwRtspAnswer* m_answer = nullptr;
  IRtspRequestSink* m_sink;
  nwRtspDescription* m_description;
  int32_t m_type;
  int32_t m_state = NW_RTSP_QUEUED;
  int32_t m_cseq = -1;
  int32_t m_direction = NW_RTSP_CLIENT_REQUEST;
  bool m_done = false;
  bool m_failed = false;
};

// The active and the finished requests of one direction; it owns them.
class nwRtspRequestList {
 public:
  nwRtspRequestList() = default;
  ~nwRtspRequestList();
  nwRtspRequestList(const nwRtspRequestList&) = delete;
  nwRtspRequestList& operator=(const nwRtspRequestList&) = delete;

  bool Add(nwRtspRequest* request);
  // Moves a request from the active to the done list: false when it is not
  // active.
  bool MoveToDone(nwRtspRequest* request);
  nwRtspRequest* FindByState(int32_t state);
  nwRtspRequest* FindByType(int32_t type);
  bool IsActive(nwRtspRequest* request);
  fwList& Active() { return m_active; }
  fwList& DoneList() { return m_done; }

 private:
  fwList m_active;
  fwList m_done;
};

// A request of a type (1-10) for the sink and description, queued with CSeq
// -1; null for any other type or without memory. A client request's CSeq
// is then taken from the description.
nwRtspRequest* nw_CreateRtspRequest(int32_t direction, int32_t type, IRtspRequestSink* sink,
                                    nwRtspDescription* description);

// The header parser of RTSP messages: the response parser with its seven
// RTSP hooks handed to the request of its answer object. RTP-Info values
// that hold several entries are cut at their commas.
class nwRtspResponseParser final : public nwResponseParser {
 public:
  nwRtspResponseParser(nwRtspAnswer* answer, nwCookieStore* cookies, nwHeadObserver* heads);

  void OnContentBase(char* text, uint8_t code) override;
  void OnCSeq(char* text, uint8_t code) override;
  void OnTransport(char* text, uint8_t code) override;
  void OnSession(char* text, uint8_t code) override;
  void OnRtpInfo(char* text, uint8_t code) override;
  void OnRange(char* text, uint8_t code) override;
  void OnPublic(char* text, uint8_t code) override;

 private:
  // Hands a field to the answer's request while there is one.
  void Forward(void (nwRtspRequest::*hook)(const char*, uint8_t), const char* text, uint8_t code);

  nwRtspAnswer* m_answer;
};

// The answer object of a request (see the top of this file). Reference
// counted as a holder: the request keeps one reference.
class nwRtspAnswer final : public nwRequestInfoHolder, private nwResponseListener {
 public:
  // An answer for the request with the presentation's record (its URL,
  // shared, and the services its parser is made with; none: no URL, and a
  // parser without cookie store and head observer); null without memory.
  static nwRtspAnswer* Create(nwRtspRequest* request, nwRtspDescription* description);

  // The request is gone: nothing more is handed to it.
  void Detach() { m_request = nullptr; }
  nwRtspRequest* Request() const { return m_request; }
  nwResponseParser* CreateParser() override;
  int32_t Status() { return GetInfo() ? GetInfo()->statusCode : 0; }
  bool Complete() const { return m_complete; }

 private:
  explicit nwRtspAnswer(nwRtspRequest* request) : nwRequestInfoHolder(nw_BodyReceiverParts()), m_request(request) {}
  ~nwRtspAnswer() override = default;

  void GetRequestUrl(nwUrl* url) override;
  void OnHeaders() override;
  void OnRawHeaders(const char*) override {}
  void OnBody(const uint8_t* data, int32_t length, int32_t received, int32_t expected) override;
  void OnComplete(int32_t received) override;
  void OnParseError(int32_t) override {}
  int32_t AddPart(nwUrl*, const char*) override { return 0; }
  void MarkMainPart(nwUrl*) override {}

  nwRtspRequest* m_request;
  nwRtspServices* m_services = nullptr;
  nwUrl m_url;
  bool m_complete = false;
};
