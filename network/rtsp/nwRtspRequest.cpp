/*
 * Writes RTSP request text into a growing buffer and turns received bytes into calls on the
 * request they belong to. Feed passes bytes to the request's answer object; its parser forwards
 * header fields, and its listener methods forward the end of the head, the body and the
 * completion. The request then reports through Done or Fail to the sink, which may delete it
 * during that call. For this reason the answer is reference counted and detached, and flags are
 * set before the sink is called. The request list owns active and finished requests alike.
 */
#include "network/rtsp/nwRtspRequest.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwMemory.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/rtsp/nwRtspDescription.h"
#include "network/rtsp/nwRtspServices.h"

namespace {

// The send buffer's first capacity and the room every growth adds.
constexpr size_t kSendBufferStep = 512;

}  // namespace

// ------------------------------------------------------------ send buffer

nwRtspSendBuffer::~nwRtspSendBuffer() { fw_Free(m_data); }

bool nwRtspSendBuffer::Append(const char* text) { return text && Append(text, std::strlen(text)); }

bool nwRtspSendBuffer::Append(const char* bytes, size_t length) {
  if (!bytes) return false;
  if (!m_data) {
    // The extra byte holds the closing zero and is not counted in the capacity.
    m_data = static_cast<char*>(fw_Alloc(kSendBufferStep + 1));
    if (!m_data) return false;
    m_capacity = kSendBufferStep;
    m_length = 0;
    m_data[0] = 0;
  }
  // With 500 bytes held, appending 100 passes 512, so the new capacity is 600 + 512 = 1112. The
  // old block is freed only once its copy exists, which keeps the text intact when memory runs
  // out. The appended bytes must not lie inside this buffer, since the old block is gone before
  // they are copied.
  if (m_length + length > m_capacity) {
    const size_t capacity = m_length + length + kSendBufferStep;
    auto* grown = static_cast<char*>(fw_Alloc(capacity + 1));
    if (!grown) return false;
    std::memcpy(grown, m_data, m_length);
    fw_Free(m_data);
    m_data = grown;
    m_capacity = capacity;
  }
  std::memcpy(m_data + m_length, bytes, length);
  m_length += length;
  m_data[m_length] = 0;
  return true;
}

// ----------------------------------------------------------------- request

nwRtspRequest::nwRtspRequest(int32_t type, IRtspRequestSink* sink, nwRtspDescription* description)
    : m_sink(sink), m_description(description), m_type(type) {}

nwRtspRequest::~nwRtspRequest() {
  delete m_send;
  if (m_answer) {
    // The answer can outlive the request while Feed still holds a reference, so its back pointer
    // is cleared before the release.
    m_answer->Detach();
    m_answer->Release();
  }
}

nwRtspSendBuffer* nwRtspRequest::TakeSendBuffer() {
  if (!m_send) m_send = new (std::nothrow) nwRtspSendBuffer();
  return m_send;
}

bool nwRtspRequest::Append(const char* text) {
  nwRtspSendBuffer* buffer = TakeSendBuffer();
  return buffer && buffer->Append(text);
}

int32_t nwRtspRequest::Status() const { return m_answer ? m_answer->Status() : 0; }

int32_t nwRtspRequest::Feed(const uint8_t* data, int32_t length) {
  // The answer object is kept between calls, so a message that arrives in several pieces continues
  // where it stopped.
  if (!m_answer) {
    m_answer = nwRtspAnswer::Create(this, m_description);
    if (!m_answer) return -1;
    // This is the reference that the request's destructor gives back.
    m_answer->AddRef();
  }
  // The request may be gone when the bytes are taken: only the answer
  // object is touched afterwards.
  nwRtspAnswer* answer = m_answer;
  // If a sink call deletes the request, its destructor drops the request's own reference; this
  // second one keeps the answer alive until OnData returns.
  answer->AddRef();
  const int32_t consumed = answer->OnData(data, length, -1);
  answer->Release();
  return consumed;
}

bool nwRtspRequest::BeginText(const char* method, const char* url) {
  if (!url || !*url || !m_description) return false;
  nwRtspSendBuffer* buffer = TakeSendBuffer();
  if (!buffer) return false;
  // Building again replaces the earlier text. SetCSeq has to come before this, as the number is
  // written here. The head stays open for further lines until EndText; a failed append leaves a
  // partial text and answers false.
  buffer->Clear();
  char cseq[32];
  std::snprintf(cseq, sizeof cseq, "CSeq: %d\r\n", int(m_cseq));
  return Append(method) && Append(" ") && Append(url) && Append(" RTSP/1.0\r\n") && Append(cseq);
}

bool nwRtspRequest::AppendSessionLine() {
  // Having no session id yet counts as success: the line is left out and building goes on.
  if (!m_description || m_description->SessionId().IsEmpty()) return true;
  return Append("Session: ") && Append(m_description->SessionId().GetString()) && Append("\r\n");
}

void nwRtspRequest::Done() {
  if (m_done || !m_sink) return;
  // Set before the sink is called, because the request may no longer exist when the call returns.
  m_done = true;
  m_sink->OnRequestDone(this);
}

void nwRtspRequest::Fail(int32_t code, int32_t detail) {
  if (m_failed || !m_sink) return;
  m_failed = true;
  // A failed request also counts as done, so a later Done stays silent.
  m_done = true;
  m_sink->OnRequestError(code, detail);
}

void nwRtspRequest::OnHeaderComplete() {
  const int32_t status = Status();
  // A 404, for example, is reported as code 4 with detail 404. Nothing may touch the request after
  // this call.
  if (status != 200) Fail(NW_RTSP_CODE_STATUS, status);
}

void nwRtspRequest::OnComplete() {
  if (!m_failed) Done();
}

bool nwRtspRequest::AppendBody(uint8_t** block, int32_t* length, const uint8_t* data, int32_t count) {
  if (count <= 0) return true;
  // Added in 64 bits so that the sum cannot overflow. A total of exactly 1048576 bytes is
  // accepted, one more is refused. On failure the caller's pointer and length are reset together,
  // so it never keeps a freed block.
  if (int64_t(*length) + count > NW_RTSP_MAX_BODY) {
    fw_Free(*block);
    *block = nullptr;
    *length = 0;
    return false;
  }
  auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(*length) + size_t(count) + 1));
  if (!grown) {
    fw_Free(*block);
    *block = nullptr;
    *length = 0;
    return false;
  }
  if (*block) std::memcpy(grown, *block, size_t(*length));
  std::memcpy(grown + *length, data, size_t(count));
  fw_Free(*block);
  *block = grown;
  *length += count;
  grown[*length] = 0;
  return true;
}

// ------------------------------------------------------------ request list

nwRtspRequestList::~nwRtspRequestList() {
  // Deleting what is left in both lists requires that a request is never in the two at once.
  for (fwList* list : {&m_active, &m_done}) {
    while (!list->IsEmpty()) delete reinterpret_cast<nwRtspRequest*>(list->RemoveAt(0));
  }
}

bool nwRtspRequestList::Add(nwRtspRequest* request) {
  // Ownership passes to the list only when this answers true; otherwise the caller still has the
  // request.
  return request && m_active.AddTail(reinterpret_cast<fwWord>(request));
}

bool nwRtspRequestList::IsActive(nwRtspRequest* request) {
  return request && m_active.IndexOf(reinterpret_cast<fwWord>(request)) >= 0;
}

bool nwRtspRequestList::MoveToDone(nwRtspRequest* request) {
  if (!IsActive(request)) return false;
  // Without a node for the done list the request stays active.
  if (!m_done.AddTail(reinterpret_cast<fwWord>(request))) return false;
  // Removed only after the done list has it, so the request always has an owner.
  m_active.Remove(reinterpret_cast<fwWord>(request));
  return true;
}

nwRtspRequest* nwRtspRequestList::FindByState(int32_t state) {
  // Add appends at the tail, so the search from the head finds the oldest match. Finished requests
  // are not searched.
  for (fwList::Node* n = m_active.Head(); n; n = n->next) {
    auto* r = reinterpret_cast<nwRtspRequest*>(n->data);
    if (r->State() == state) return r;
  }
  return nullptr;
}

nwRtspRequest* nwRtspRequestList::FindByType(int32_t type) {
  for (fwList::Node* n = m_active.Head(); n; n = n->next) {
    auto* r = reinterpret_cast<nwRtspRequest*>(n->data);
    if (r->Type() == type) return r;
  }
  return nullptr;
}

// ------------------------------------------------------------------ answer

nwRtspAnswer* nwRtspAnswer::Create(nwRtspRequest* request, nwRtspDescription* description) {
  auto* answer = new (std::nothrow) nwRtspAnswer(request);
  if (!answer) return nullptr;
  // No reference has been handed out yet, so a failed answer is deleted directly.
  if (!answer->InitInfo(nullptr)) {
    delete answer;
    return nullptr;
  }
  if (description) {
    answer->m_services = &description->Services();
    if (nwUrl* presentationUrl = description->Url()) answer->m_url.Assign(presentationUrl);
  }
  // The answer listens to itself: this is how the holder's events reach OnHeaders, OnBody and
  // OnComplete below.
  answer->SetListener(answer);
  return answer;
}

nwRtspResponseParser::nwRtspResponseParser(nwRtspAnswer* answer, nwCookieStore* cookies, nwHeadObserver* heads)
    : nwResponseParser(cookies, heads), m_answer(answer) {}

nwResponseParser* nwRtspAnswer::CreateParser() {
  return new (std::nothrow) nwRtspResponseParser(this, m_services ? m_services->CookieStore() : nullptr,
                                                 m_services ? m_services->SessionHeads() : nullptr);
}

void nwRtspAnswer::GetRequestUrl(nwUrl* url) {
  // Without a presentation URL the caller's object is left unchanged.
  if (url && m_url.Record()) url->Assign(&m_url);
}

void nwRtspAnswer::OnHeaders() {
  // RTSP: a message without Content-Length has no body.
  nwRequestInfo* info = GetInfo();
  if (info && info->contentLength < 0) info->contentLength = 0;
  // This call can end in the request's deletion; Detach then clears m_request, and the body and
  // completion that follow are dropped.
  if (m_request) m_request->OnHeaderComplete();
}

void nwRtspAnswer::OnBody(const uint8_t* data, int32_t length, int32_t, int32_t) {
  if (m_request) m_request->OnBody(data, length);
}

void nwRtspAnswer::OnComplete(int32_t) {
  // Recorded first, since the call below may delete the request.
  m_complete = true;
  if (m_request) m_request->OnComplete();
}

// ------------------------------------------------------------------ parser

void nwRtspResponseParser::Forward(void (nwRtspRequest::*hook)(const char*, uint8_t), const char* text,
                                   uint8_t code) {
  // The request is looked up anew for every field, so one deleted between two fields is not called
  // again.
  if (nwRtspRequest* r = m_answer->Request()) (r->*hook)(text, code);
}

void nwRtspResponseParser::OnContentBase(char* text, uint8_t code) {
  Forward(&nwRtspRequest::OnContentBase, text, code);
}
void nwRtspResponseParser::OnCSeq(char* text, uint8_t code) { Forward(&nwRtspRequest::OnCSeq, text, code); }
void nwRtspResponseParser::OnTransport(char* text, uint8_t code) { Forward(&nwRtspRequest::OnTransport, text, code); }
void nwRtspResponseParser::OnSession(char* text, uint8_t code) { Forward(&nwRtspRequest::OnSession, text, code); }
void nwRtspResponseParser::OnRange(char* text, uint8_t code) { Forward(&nwRtspRequest::OnRange, text, code); }
void nwRtspResponseParser::OnPublic(char* text, uint8_t code) { Forward(&nwRtspRequest::OnPublic, text, code); }

void nwRtspResponseParser::OnRtpInfo(char* text, uint8_t code) {
  if (!text) return;
  // A value that runs over entries ("5678, url=rtsp://...") is cut: a ','
  // ends a value, the first '=' after it ends the next name.
  char* piece = text;
  // An '=' cuts only after a comma, so one inside a URL's query stays in the value. From "5678,
  // seq=9" come "5678" as a value, "seq" as a name and "9" with the code passed in.
  bool afterComma = false;
  for (char* p = text; *p; ++p) {
    if (*p != ',' && !(*p == '=' && afterComma)) continue;
    // The separator becomes a zero just for the call, to end the piece, and is then put back in
    // the parser's text.
    const char saved = *p;
    *p = 0;
    Forward(&nwRtspRequest::OnRtpInfoItem, piece,
            saved == ',' ? NW_RTSP_ITEM_RTPINFO_VALUE : NW_RTSP_ITEM_RTPINFO_NAME);
    *p = saved;
    afterComma = saved == ',';
    piece = p + 1;
    while (*piece == ' ' || *piece == '\t') ++piece;
    // The loop's ++p lands on the first character of the new piece, or on the closing zero when
    // nothing follows.
    p = piece - 1;
  }
  // An empty remainder is dropped unless the code marks the end, where the call itself is the
  // signal.
  if (*piece || code == NW_RTSP_ITEM_RTPINFO_END) Forward(&nwRtspRequest::OnRtpInfoItem, piece, code);
}
