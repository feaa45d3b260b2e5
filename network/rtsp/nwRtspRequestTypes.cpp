// The request types of the streaming client: how each writes its text and
// what it takes from its answer (or, for a server request, from the
// request itself). See nwRtspRequest.h.
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "network/http/url/nwUrl.h"
#include "network/rtsp/nwRtspDescription.h"
#include "network/rtsp/nwRtspRequest.h"
#include "network/rtsp/nwSdp.h"

namespace {

// The answer of a server request without a body: "RTSP/1.0 <status>" and
// its CSeq.
bool WriteBareAnswer(nwRtspRequest* request, const char* status) {
  // A negative CSeq means there is no number to echo, so no answer is written at all.
  if (request->CSeq() < 0) return false;
  // The longest text, status 451 with a ten-digit CSeq, takes 59 characters and the closing zero,
  // so 96 bytes hold it with room for a somewhat longer status.
  char text[96];
  std::snprintf(text, sizeof text, "RTSP/1.0 %s\r\nCSeq: %d\r\n\r\n", status, int(request->CSeq()));
  nwRtspSendBuffer* send = request->TakeSendBuffer();
  if (!send) return false;
  // Emptied before the append, so that the answer does not follow text left from an earlier build.
  send->Clear();
  return request->Append(text);
}

// nwRtspGetParameter keeps a bare pointer to one of these texts in m_status and does not free it,
// so a status must have static storage.
constexpr char kOk[] = "200 OK";
constexpr char kNotUnderstood[] = "451 Parameter Not Understood";
constexpr char kNotImplemented[] = "501 Not Implemented";

// Reads "a-b" into two numbers; false without '-'.
bool PortPair(const char* text, int32_t* first, int32_t* second) {
  // "5000-5001" gives 5000 and 5001. Without a '-' neither output is written, so the ports already
  // in the media record stay as they were.
  const char* dash = std::strchr(text, '-');
  if (!dash) return false;
  *first = fw_Atoi(text);
  *second = fw_Atoi(dash + 1);
  return true;
}

// Serves both directions. As a client request it sends OPTIONS and waits for DESCRIBE among the
// offered methods; as a server request it takes over the server's CSeq, writes a 200 and is done
// once that was sent. Direction() selects the branch in nearly every method, so it has to be set
// before the first callback or build.
class nwRtspOptions final : public nwRtspRequest {
 public:
  using nwRtspRequest::nwRtspRequest;

  void OnPublic(const char* text, uint8_t code) override {
    // Only the start of the text is compared: "DESCRIBE" sets the flag, while one text "OPTIONS,
    // DESCRIBE" would not.
    if (code == NW_RTSP_ITEM_PUBLIC && std::strncmp(text, "DESCRIBE", 8) == 0) m_public = true;
  }
  void OnCSeq(const char* text, uint8_t code) override {
    // The server's OPTIONS is answered with its own CSeq.
    if (Direction() == NW_RTSP_SERVER_REQUEST && code == NW_RTSP_ITEM_CSEQ && fw_Atoi(text) >= 0)
      m_cseq = fw_Atoi(text);
  }
  // The empty override keeps the base's header handling from running: the outcome is settled in
  // OnComplete, by m_public alone.
  void OnHeaderComplete() override {}
  // The answer's end (after a body, if it has one): done when the server
  // offers DESCRIBE. The server's OPTIONS stays until it was answered.
  void OnComplete() override {
    if (Direction() == NW_RTSP_SERVER_REQUEST) return;
    if (m_public)
      Done();
    else if (m_sink && !m_done) {
      // Set before the sink is called, so a further completion does not report the failure again.
      m_done = true;
      m_sink->NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_OTHER, 0);
    }
  }
  bool Build() override {
    if (Direction() == NW_RTSP_SERVER_REQUEST) return BuildAnswer();
    // The URL is only required to exist. The request line asks about the server as a whole with
    // "*", which is why BeginText and its URL are not used here.
    if (!m_description || !m_description->PresentationUrl()) return false;
    char text[64];
    std::snprintf(text, sizeof text, "OPTIONS * RTSP/1.0\r\nCSeq: %d\r\n\r\n", int(m_cseq));
    TakeSendBuffer();
    if (m_send) m_send->Clear();
    return Append(text);
  }
  // The server's OPTIONS: "RTSP/1.0 200 OK" with its CSeq and no body.
  bool BuildAnswer() override {
    // CSeq 0 is accepted here, in line with OnCSeq, while the parameter requests want at least 1.
    if (Direction() != NW_RTSP_SERVER_REQUEST || m_cseq < 0) return false;
    char text[64];
    std::snprintf(text, sizeof text, "RTSP/1.0 200 OK\r\nCSeq: %d\r\n\r\n", int(m_cseq));
    TakeSendBuffer();
    if (m_send) m_send->Clear();
    return Append(text);
  }
  // Nothing comes back for an answer, so having sent it is what ends a server request; a client
  // request goes on to wait for OnComplete.
  void SetState(int32_t state, int32_t second) override {
    nwRtspRequest::SetState(state, second);
    if (Direction() == NW_RTSP_SERVER_REQUEST && state == NW_RTSP_SENT) Done();
  }

 private:
  bool m_public = false;
};

// Asks for the SDP text and gathers it in m_body, which may arrive in several pieces. At the end
// the text is parsed into the shared description, and the session and its tracks are reported from
// there. The request owns m_body and frees it when it is destroyed.
class nwRtspDescribe final : public nwRtspRequest {
 public:
  using nwRtspRequest::nwRtspRequest;
  ~nwRtspDescribe() override { fw_Free(m_body); }

  void OnContentBase(const char* text, uint8_t code) override {
    if (code != NW_RTSP_ITEM_CONTENT_BASE || !m_description) return;
    nwSdpSession* session = m_description->SessionRecord();
    if (!session) return;
    // The session record owns its base URL, so the earlier copy is freed before a new one takes
    // its place.
    fw_Free(session->baseUrl);
    session->baseUrl = fw_StrCopy(text);
  }
  void OnSession(const char* text, uint8_t code) override {
    // Replaces whatever id the description held; nwRtspSetup, in contrast, only fills an empty
    // one.
    if (code == NW_RTSP_ITEM_SESSION && m_description) m_description->SessionId().Assign(text);
  }
  void OnHeaderComplete() override {
    // The base runs first, then the announced length is checked, so an oversized body is refused
    // before any of it is stored.
    nwRtspRequest::OnHeaderComplete();
    nwRequestInfo* info = m_answer ? m_answer->GetInfo() : nullptr;
    if (info && info->contentLength > NW_RTSP_MAX_BODY) m_refused = true;
  }
  void OnBody(const uint8_t* data, int32_t length) override {
    if (m_refused || m_failed) return;
    // The second guard, for a body that could not be appended whatever length was announced. Once
    // m_refused is set, the remaining pieces are dropped and nothing partial gets parsed.
    if (!AppendBody(&m_body, &m_bodyLength, data, length)) m_refused = true;
  }
  void OnComplete() override {
    if (m_failed || !m_sink || !m_description) return;
    // A refused body describes nothing: the presentation has no tracks.
    if (!m_refused && m_body) m_description->ParseSdp(reinterpret_cast<const char*>(m_body), size_t(m_bodyLength));
    // The session is reported before its tracks, and both only after parsing, because they are
    // read from the description that ParseSdp fills. Done() comes last, also after a refused body.
    if (nwSdpSession* session = m_description->Session()) m_sink->NotifyDescription(session);
    for (nwSdpMedia* t = m_description->FirstTrack(); t; t = t->next) m_sink->NotifyTrack(t->track, t);
    Done();
  }
  bool Build() override {
    // Without a description the URL is null, and the chain below depends on BeginText failing
    // then: m_description is dereferenced further along without another check.
    const char* url = m_description ? m_description->PresentationUrl() : nullptr;
    return BeginText("DESCRIBE", url) && Append("Accept: application/sdp\r\n") &&
           Append("Accept-Language: en-KR\r\n") && Append(m_description->GetUserAgent()) && Append("\r\n") &&
           EndText();
  }

 private:
  uint8_t* m_body = nullptr;
  int32_t m_bodyLength = 0;
  bool m_refused = false;
};

// Sets up one track, so SetMedia must come before Build, which fails without a media record. The
// answer's ports and source are written straight into that record, which this class does not free.
class nwRtspSetup final : public nwRtspRequest {
 public:
  using nwRtspRequest::nwRtspRequest;
  void SetMedia(nwSdpMedia* media) override { m_media = media; }
  nwSdpMedia* Media() const override { return m_media; }

  void OnTransport(const char* text, uint8_t code) override {
    if (!m_media) return;
    if (code == NW_RTSP_ITEM_CLIENT_PORT) {
      PortPair(text, &m_media->clientRtpPort, &m_media->clientRtcpPort);
    } else if (code == NW_RTSP_ITEM_SERVER_PORT) {
      PortPair(text, &m_media->serverRtpPort, &m_media->serverRtcpPort);
    } else if (code == NW_RTSP_ITEM_SOURCE) {
      // The media record owns its source text, so the old copy is released before the new one is
      // stored.
      fw_Free(m_media->source);
      m_media->source = fw_StrCopy(text);
    }
  }
  void OnSession(const char* text, uint8_t code) override {
    // The first id is kept, so the SETUP of a further track does not replace the session that an
    // earlier answer opened.
    if (code == NW_RTSP_ITEM_SESSION && m_description && m_description->SessionId().IsEmpty())
      m_description->SessionId().Assign(text);
  }
  bool Build() override {
    if (!m_media || !m_media->control || !m_description) return false;
    const char* presentation = m_description->PresentationUrl();
    if (!presentation) return false;
    // A control text with a scheme of its own is the whole URL.
    nwUrl control;
    // Parsing serves only to tell absolute from relative; the URL that is sent is put together
    // from the texts themselves.
    control.Parse(m_media->control);
    fwString url;
    if (control.Record() && !control.Record()->relative) {
      url.Assign(m_media->control);
    } else {
      url.Assign(presentation);
      if (url.GetAt(url.GetLength() - 1) != '/') url += "/";
      url += m_media->control;
    }
    if (!BeginText("SETUP", url.GetString()) || !Append("Transport: ")) return false;
    if (m_media->transport == NW_SDP_RTP_UDP && !Append("RTP/AVP/UDP;")) return false;
    if (m_media->transport == NW_SDP_RTP_TCP && !Append("RTP/AVP/TCP;")) return false;
    // The port is only looked at here. RTP gets this number and RTCP the next, so 5000 is written
    // as "client_port=5000-5001".
    const int32_t port = m_description->NextClientPort();
    char ports[48];
    std::snprintf(ports, sizeof ports, "unicast;client_port=%d-%d\r\n", int(port), int(port + 1));
    if (!Append(ports) || !AppendSessionLine() || !EndText()) return false;
    // Claimed only after the whole text was written, so a failed build does not use up the port
    // pair.
    m_description->TakeClientPort();
    return true;
  }

 private:
  nwSdpMedia* m_media = nullptr;
};

// Starts playback, optionally over a range, and reads two things from the answer: the RTP-Info
// entries, gathered item by item and handed on when complete, and the range the server will really
// play.
class nwRtspPlay final : public nwRtspRequest {
 public:
  using nwRtspRequest::nwRtspRequest;
  ~nwRtspPlay() override {
    fw_Free(m_rangeStart);
    fw_Free(m_rangeEnd);
  }
  // Both pointers are borrowed: they are read in Build, must live until then, and are not freed by
  // the destructor, which releases only the parsed range.
  void SetRange(nwRtspTime* start, nwRtspTime* end) override {
    m_start = start;
    m_end = end;
  }

  void OnRtpInfoItem(const char* text, uint8_t code) override {
    if (code == NW_RTSP_ITEM_RTPINFO_NAME) {
      // A new "url" also closes the entry before it. Deliver has to run before the name is
      // assigned, since it empties m_name, and before the URL's value replaces m_track.
      if (std::strcmp(text, "url") == 0) Deliver();
      m_name.Assign(text);
    } else if (code == NW_RTSP_ITEM_RTPINFO_VALUE) {
      if (m_name == "url") {
        m_track = -1;
        for (nwSdpMedia* t = m_description ? m_description->FirstTrack() : nullptr; t; t = t->next) {
          // The control text is often relative while the URL here may be absolute, so it is
          // searched for inside the URL, and the first track that fits wins. An empty control is
          // skipped because strstr finds it in any text.
          if (t->control && *t->control && std::strstr(text, t->control)) {
            m_track = t->track;
            break;
          }
        }
      } else if (m_name == "seq") {
        // Going through uint32_t into 64 bits keeps every value at 0 or above, so -1 can go on
        // meaning "not seen yet"; the same holds for rtptime.
        m_sequence = int64_t(uint32_t(fw_Atoi(text)));
      } else if (m_name == "rtptime") {
        m_rtpTime = int64_t(uint32_t(fw_Atoi(text)));
      }
    } else if (code == NW_RTSP_ITEM_RTPINFO_END) {
      Deliver();
    }
  }
  void OnRange(const char* text, uint8_t code) override {
    if (code == NW_RTSP_ITEM_RANGE_UNIT) {
      // All SMPTE variants end up as plain NW_RTSP_TIME_SMPTE: "smpte-25" is recognised as its own
      // kind but stored as the common one. An unknown unit leaves m_unit alone, and while that is
      // -1 the range value is skipped.
      const int32_t kind = nw_RtspRangeUnit(text, std::strlen(text), NW_RTSP_TIME_SMPTE);
      if (kind == NW_RTSP_TIME_NPT || kind == NW_RTSP_TIME_CLOCK)
        m_unit = kind;
      else if (kind >= NW_RTSP_TIME_SMPTE)
        m_unit = NW_RTSP_TIME_SMPTE;
    } else if (code == NW_RTSP_ITEM_RANGE_VALUE && m_unit >= 0) {
      // The records of an earlier range are freed here, so a sink must not hold on to the pointers
      // it was given past the next range or the end of this request.
      fw_Free(m_rangeStart);
      fw_Free(m_rangeEnd);
      m_rangeStart = nw_NewRtspTime();
      m_rangeEnd = nw_NewRtspTime();
      bool hasStart = false, hasEnd = false;
      const bool read = m_rangeStart && m_rangeEnd &&
                        nw_ParseRtspRangeValue(m_unit, text, m_rangeStart, m_rangeEnd, &hasStart, &hasEnd);
      // A side that was not given is passed on as null, not as time zero: "10-" keeps the start
      // and frees the end record.
      if (!read || !hasStart) {
        fw_Free(m_rangeStart);
        m_rangeStart = nullptr;
      }
      if (!read || !hasEnd) {
        fw_Free(m_rangeEnd);
        m_rangeEnd = nullptr;
      }
      if ((m_rangeStart || m_rangeEnd) && m_sink) m_sink->NotifyPlayRange(m_rangeStart, m_rangeEnd);
    }
  }
  bool Build() override {
    const char* url = m_description ? m_description->PresentationUrl() : nullptr;
    if (!BeginText("PLAY", url) || !AppendSessionLine()) return false;
    // Without a range the header is left out altogether. With one that cannot be written the build
    // fails, so that playback is not requested from the wrong place.
    if (m_start || m_end) {
      fwString range;
      if (!nw_WriteRtspRange(m_start, m_end, &range)) return false;
      if (!Append("Range: ") || !Append(range.GetString()) || !Append("\r\n")) return false;
    }
    return EndText();
  }

  // Stays -1 until the answer named a range unit that was recognised.
  int32_t RangeUnit() const override { return m_unit; }

 private:
  // Hands a complete entry to the sink and starts the next one.
  void Deliver() {
    // All three values must be there. Since they are reset after delivery, the end item following
    // an entry that was already delivered does nothing: track 1, seq 9810 and rtptime 3450 reach
    // the sink once.
    if (m_track < 0 || m_sequence < 0 || m_rtpTime < 0) return;
    if (m_sink) m_sink->NotifyRtpInfo(m_track, int32_t(m_sequence), uint32_t(m_rtpTime));
    m_name.Empty();
    m_track = -1;
    m_sequence = -1;
    m_rtpTime = -1;
  }

  nwRtspTime* m_start = nullptr;
  nwRtspTime* m_end = nullptr;
  fwString m_name;
  int32_t m_track = -1;
  // Wider than the values they hold, to leave room for -1 as "missing".
  int64_t m_sequence = -1;
  int64_t m_rtpTime = -1;
  int32_t m_unit = -1;
  nwRtspTime* m_rangeStart = nullptr;
  nwRtspTime* m_rangeEnd = nullptr;
};

// PAUSE and TEARDOWN: the method line, CSeq and Session.
class nwRtspPlainRequest final : public nwRtspRequest {
 public:
  // The method text is kept by pointer and not copied, so it must outlive the request;
  // nw_CreateRtspRequest passes literals.
  nwRtspPlainRequest(int32_t type, IRtspRequestSink* sink, nwRtspDescription* description, const char* method)
      : nwRtspRequest(type, sink, description), m_method(method) {}
  bool Build() override {
    if (!m_method) return false;
    const char* url = m_description ? m_description->PresentationUrl() : nullptr;
    return BeginText(m_method, url) && AppendSessionLine() && EndText();
  }

 private:
  const char* m_method;
};

// A request that comes from the server. Its body is collected and shown to the user, who later
// supplies the text through SetAnswerText or refuses through BuildRefusal. m_status decides which
// answer is written: when set it is a bare status, when null the user's text is needed.
class nwRtspGetParameter final : public nwRtspRequest {
 public:
  using nwRtspRequest::nwRtspRequest;

  void OnCSeq(const char* text, uint8_t code) override {
    // Zero and negative numbers are ignored here, matching BuildAnswer, which refuses a CSeq below
    // 1.
    if (code == NW_RTSP_ITEM_CSEQ && fw_Atoi(text) > 0) m_cseq = fw_Atoi(text);
  }
  ~nwRtspGetParameter() override { fw_Free(m_body); }

  // A request has no status to check.
  void OnHeaderComplete() override {}
  // The body is handed on whole, however it arrived.
  void OnBody(const uint8_t* data, int32_t length) override {
    if (!m_refused && !AppendBody(&m_body, &m_bodyLength, data, length)) m_refused = true;
  }
  // A question (a body) goes to the user and the request stays active until
  // its answer was written; without one (a keep-alive) it is answered at
  // once, and a body too large to take is answered as not understood.
  void OnComplete() override {
    if (m_refused) {
      fw_Free(m_body);
      m_body = nullptr;
      // A refused body is not shown to the user in part; the status alone completes the answer.
      m_status = kNotUnderstood;
      return;
    }
    if (!m_body) {
      m_status = kOk;
      return;
    }
    // The user sees the body once; it is not kept past that.
    uint8_t* body = m_body;
    // The member is cleared before the user is called, so the destructor has nothing left to free
    // and the local pointer is the only owner.
    m_body = nullptr;
    // Nobody to ask: not understood.
    if (!m_sink || !fw_Succeeded(m_sink->NotifyGetParameter(body, m_bodyLength, m_cseq))) m_status = kNotUnderstood;
    fw_Free(body);
  }
  bool Build() override { return BuildAnswer(); }
  bool BuildAnswer() override {
    if (m_cseq < 1) return false;
    // The status comes before the user's text, so a refusal wins even when SetAnswerText was
    // called earlier.
    if (m_status) return WriteBareAnswer(this, m_status);
    // The user has not answered yet, or gave an empty text: false means there is nothing to send
    // so far.
    if (m_answerBody.IsEmpty()) return false;
    char head[128];
    std::snprintf(head, sizeof head, "RTSP/1.0 200 OK\r\nCSeq: %d\r\nContent-Length: %d\r\n", int(m_cseq),
                  m_answerBody.GetLength());
    TakeSendBuffer();
    if (m_send) m_send->Clear();
    // The header is closed by EndText before the body goes out, and Content-Length above counts
    // the body alone.
    return Append(head) && Append("Content-Type: text/parameters\r\n") && EndText() &&
           Append(m_answerBody.GetString());
  }
  bool BuildRefusal() override {
    m_status = kNotUnderstood;
    return BuildAnswer();
  }
  void SetState(int32_t state, int32_t second) override {
    nwRtspRequest::SetState(state, second);
    if (state == NW_RTSP_SENT) Done();
  }
  // Null counts as empty, which BuildAnswer treats as no answer.
  bool SetAnswerText(const char* text) override { return m_answerBody.Assign(text ? text : ""); }

 private:
  fwString m_answerBody;
  uint8_t* m_body = nullptr;
  int32_t m_bodyLength = 0;
  bool m_refused = false;
  const char* m_status = nullptr;  // an answer without the user's text
};

// Like nwRtspGetParameter a request from the server, but the user's verdict is known as soon as
// OnComplete returns, so a single flag is enough to choose the answer.
class nwRtspSetParameter final : public nwRtspRequest {
 public:
  using nwRtspRequest::nwRtspRequest;
  ~nwRtspSetParameter() override { fw_Free(m_body); }

  void OnCSeq(const char* text, uint8_t code) override {
    if (code == NW_RTSP_ITEM_CSEQ && fw_Atoi(text) > 0) m_cseq = fw_Atoi(text);
  }
  void OnHeaderComplete() override {}
  void OnBody(const uint8_t* data, int32_t length) override {
    if (!m_refused && !AppendBody(&m_body, &m_bodyLength, data, length)) m_refused = true;
  }
  // The parameters go to the user, and the request is answered: 200 when
  // the user had them, else not understood. It stays active until the
  // answer was written.
  void OnComplete() override {
    // The user is asked only when a whole body is there. In every other case m_taken is false and
    // the answer is 451. The body is freed right after the call, so a sink that needs it longer
    // must copy it.
    m_taken = m_body && !m_refused && m_sink && fw_Succeeded(m_sink->NotifySetParameter(m_body, m_bodyLength, m_cseq));
    fw_Free(m_body);
    m_body = nullptr;
  }
  bool Build() override { return BuildAnswer(); }
  bool BuildAnswer() override { return m_cseq >= 1 && WriteBareAnswer(this, m_taken ? kOk : kNotUnderstood); }
  void SetState(int32_t state, int32_t second) override {
    nwRtspRequest::SetState(state, second);
    if (state == NW_RTSP_SENT) Done();
  }

 private:
  uint8_t* m_body = nullptr;
  int32_t m_bodyLength = 0;
  bool m_refused = false;
  bool m_taken = false;
};

// ANNOUNCE and REDIRECT of the server: read whole (a body is passed over)
// and answered as not implemented.
class nwRtspUnsupported final : public nwRtspRequest {
 public:
  using nwRtspRequest::nwRtspRequest;

  void OnCSeq(const char* text, uint8_t code) override {
    // Zero is a valid number here, as WriteBareAnswer turns away only negative ones.
    if (code == NW_RTSP_ITEM_CSEQ && fw_Atoi(text) >= 0) m_cseq = fw_Atoi(text);
  }
  void OnHeaderComplete() override {}
  void OnComplete() override {}
  bool Build() override { return BuildAnswer(); }
  bool BuildAnswer() override { return WriteBareAnswer(this, kNotImplemented); }
  void SetState(int32_t state, int32_t second) override {
    nwRtspRequest::SetState(state, second);
    if (state == NW_RTSP_SENT) Done();
  }
};

}  // namespace

// The caller owns the result. Null stands for an unknown direction or type, a type the direction
// does not allow, or no memory.
nwRtspRequest* nw_CreateRtspRequest(int32_t direction, int32_t type, IRtspRequestSink* sink,
                                    nwRtspDescription* description) {
  if (direction != NW_RTSP_CLIENT_REQUEST && direction != NW_RTSP_SERVER_REQUEST) return nullptr;
  nwRtspRequest* request = nullptr;
  switch (type) {
    case NW_RTSP_OPTIONS:
      request = new (std::nothrow) nwRtspOptions(type, sink, description);
      break;
    case NW_RTSP_DESCRIBE:
      request = new (std::nothrow) nwRtspDescribe(type, sink, description);
      break;
    case NW_RTSP_SETUP:
      request = new (std::nothrow) nwRtspSetup(type, sink, description);
      break;
    case NW_RTSP_PLAY:
      request = new (std::nothrow) nwRtspPlay(type, sink, description);
      break;
    case NW_RTSP_PAUSE:
      request = new (std::nothrow) nwRtspPlainRequest(type, sink, description, "PAUSE");
      break;
    case NW_RTSP_TEARDOWN:
      request = new (std::nothrow) nwRtspPlainRequest(type, sink, description, "TEARDOWN");
      break;
    case NW_RTSP_ANNOUNCE:
    case NW_RTSP_REDIRECT:
      // Only the server sends them.
      if (direction != NW_RTSP_SERVER_REQUEST) return nullptr;
      request = new (std::nothrow) nwRtspUnsupported(type, sink, description);
      break;
    case NW_RTSP_GET_PARAMETER:
      request = new (std::nothrow) nwRtspGetParameter(type, sink, description);
      break;
    case NW_RTSP_SET_PARAMETER:
      request = new (std::nothrow) nwRtspSetParameter(type, sink, description);
      break;
    default:
      return nullptr;
  }
  if (!request) return nullptr;
  request->SetDirection(direction);
  // Drawn only after the request exists, so a failed creation leaves no gap in the numbering. A
  // server request gets its number from the CSeq header instead.
  if (direction == NW_RTSP_CLIENT_REQUEST && description) request->SetCSeq(description->NextCSeq());
  return request;
}
