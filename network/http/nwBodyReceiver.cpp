/*
 * Turns the raw bytes of one response into calls of the holder's listener. OnData joins new bytes
 * to those still pending and steps through the receive states: status line, head, body, done. The
 * head is parsed into the request description shared by the holder, the receiver and the handlers,
 * and the chain is then built from that description. Body bytes enter the chain at its outermost
 * handler; without handlers they pass through OnContent to OnBody. The last part binds receivers
 * and parsers to the network context for the holder.
 */
#include "network/http/nwBodyReceiver.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "network/http/nwBodyHandlers.h"
#include "network/http/nwMultipartHandler.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/wire/nwMessageFraming.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/exchange/nwResponseListener.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/url/nwUrl.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwSessionHeads.h"

namespace {

// The response parser's content listener: whether the listener serves a
// type a MIME plug-in handles (its AddPart); 0 no.
int32_t AskListenerForPart(void* listener, nwUrl* url, const char* type) {
  return listener ? static_cast<nwResponseListener*>(listener)->AddPart(url, type) : 0;
}

}  // namespace

void* nw_HeapBlock(size_t size) {
  if (ISystem* system = fw_GetSystem()) return system->TryAlloc(size);
  return fw_Alloc(size);
}

nwResponseParser* nw_ParseHeadInto(nwRequestInfoHolder* holder, nwResponseListener* listener, nwRequestInfo* info,
                                   char* head) {
  nwUrl requestUrl;
  listener->GetRequestUrl(&requestUrl);
  // The status line was read before the head and is not part of the head text, so Reset would lose
  // these two values for good.
  const uint16_t status = info->statusCode;
  const uint8_t version = info->httpVersion;
  info->Reset();
  info->statusCode = status;
  info->httpVersion = version;
  nwResponseParser* parser = holder ? holder->CreateParser() : nullptr;
  if (parser) {
    parser->SetContentListener(&AskListenerForPart, listener);
    parser->ProcessHeaders(&requestUrl, head, info);
  }
  return parser;
}

// ------------------------------------------------------------------ receiver

nwBodyReceiver::nwBodyReceiver(nwRequestInfoHolder* holder, nwBlockAllocator decodeBlocks)
    : nwBodyHandler(holder, nullptr), m_decodeBlocks(decodeBlocks ? decodeBlocks : &nw_HeapBlock) {}

// Answers null when the memory is refused; otherwise the count taken here is the caller's to
// release.
nwBodyReceiver* nwBodyReceiver::Create(nwRequestInfoHolder* holder, nwBlockAllocator decodeBlocks) {
  auto* receiver = new (std::nothrow) nwBodyReceiver(holder, decodeBlocks);
  if (receiver) receiver->AddRef();
  return receiver;
}

nwBodyHandler* nwBodyReceiver::Outermost() const {
  // The walk starts behind the receiver, so a receiver without handlers gives null, which sends
  // OnData to OnContent. For a chunked, gzip-coded multipart response the links run receiver,
  // splitter, decoder, de-chunker, and the de-chunker is the answer.
  nwBodyHandler* h = m_next;
  while (h && h->Next()) h = h->Next();
  return h;
}

void nwBodyReceiver::StateFromStatus() {
  // Status 100 leads back to the status line, 101 and 200 to the body. Without a description the
  // status counts as 0, which also leads to the body.
  const uint16_t status = m_info ? m_info->statusCode : 0;
  // An interim answer (1xx; 101 switches protocols and is final) is
  // followed by another status line.
  m_state = (status >= 100 && status < 200 && status != 101) ? STATE_STATUS_LINE : STATE_BODY;
}

// Answers how many of the new bytes were taken. Bytes kept as pending count as taken; bytes after
// the end of the response do not.
int32_t nwBodyReceiver::OnData(const uint8_t* data, int32_t length, int32_t /*flag*/) {
  if (!data || length <= 0) {
    if (!m_next) {
      // Without handlers the end of the stream is what ends a body of unknown length. Finish does
      // nothing outside STATE_BODY, so a stream that stops earlier is not reported as complete
      // here.
      Finish();
      return 0;
    }
    // The end of the stream reaches the handlers.
    AddRef();
    if (m_state == STATE_BODY) {
      if (nwBodyHandler* outer = Outermost()) outer->OnData(nullptr, 0, -1);
    }
    Release();
    return 0;
  }
  // This count keeps the receiver alive while handlers and the listener run; the members are still
  // used after those calls.
  AddRef();
  const uint8_t* at = nullptr;
  int32_t left = 0;
  if (!Join(data, length, &at, &left)) {
    Release();
    return 0;
  }
  int32_t dropped = 0;
  bool more = true;
  // One buffer can hold an interim answer, the final status line, its head and the first body
  // bytes. Each turn handles one step and reads m_state again, because the steps change it.
  while (more && left > 0) {
    int32_t taken = 0;
    switch (m_state) {
      case STATE_STATUS_LINE:
        taken = ReadStatusLine(at, left);
        // Zero means the line is still incomplete; the loop stops and the bytes wait for the next
        // call.
        more = taken > 0;
        break;
      case STATE_HEAD:
        taken = ReadHead(at, left);
        more = taken > 0;
        break;
      case STATE_BODY:
        if (nwBodyHandler* outer = Outermost()) {
          // The handler may leave the chain while it works.
          outer->AddRef();
          taken = outer->OnData(at, left, -1);
          // Bytes after a body of known length are refused, not kept.
          if (outer->BodyOver()) m_state = STATE_DONE;
          outer->Release();
        } else {
          taken = OnContent(at, left);
        }
        // An answer of 0 or -1 (OnContent can give both) must not move the position backwards; it
        // stops the loop and leaves the bytes to KeepRest.
        if (taken < 1) {
          taken = 0;
          more = false;
        }
        if (taken > left) taken = left;
        break;
      default:
        // The response is over, so what is left is reported to the caller as not taken.
        dropped = left;
        taken = left;
        more = false;
        break;
    }
    at += taken;
    left -= taken;
  }
  if (dropped) {
    KeepRest(nullptr, 0);
  } else {
    KeepRest(at, left);
    // Bytes that could not be kept were not taken.
    if (left > 0 && m_pendingLength != left) dropped = left;
  }
  int32_t answer = length - dropped;
  // The bytes left can include some that were pending before this call: with 10 pending and 5 new,
  // dropping all 15 gives 5 - 15 = -10, answered as 0.
  if (answer < 0) answer = 0;
  Release();
  return answer;
}

int32_t nwBodyReceiver::ReadStatusLine(const uint8_t* data, int32_t length) {
  const void* lf = std::memchr(data, '\n', size_t(length));
  if (!lf) return 0;
  // For "HTTP/1.1 200 OK" with CR and LF the LF is at index 16: the line is 15 characters long
  // after the CR is cut, and 17 bytes are consumed.
  const int32_t end = int32_t(static_cast<const uint8_t*>(lf) - data);
  int32_t lineLength = end;
  if (lineLength > 0 && data[lineLength - 1] == '\r') --lineLength;
  // Empty lines before a status line are skipped.
  if (lineLength == 0) return end + 1;
  char* line = nw_CopyHeadText(data, lineLength);
  m_state = STATE_HEAD;
  if (line) {
    OnStatusLine(line);
    fw_Free(line);
  }
  return end + 1;
}

int32_t nwBodyReceiver::ReadHead(const uint8_t* data, int32_t length) {
  int32_t headLength = 0;
  const int32_t total = nw_ScanHead(data, length, &headLength);
  if (!total) return 0;
  char* head = nw_CopyHeadText(data, headLength);
  // Nothing is consumed when the copy fails, so the head stays pending and is tried again with the
  // next bytes.
  if (!head) return 0;
  // The state must be set before Finish, which acts only in STATE_BODY. A final status with
  // content length 0 therefore completes below without waiting for bytes, while a 100 stays at
  // STATE_STATUS_LINE and the next status line is read.
  StateFromStatus();
  OnHeaders(head, headLength);
  if (m_info && m_info->contentLength == 0)
    Finish();
  else
    StateFromStatus();
  fw_Free(head);
  return total;
}

void nwBodyReceiver::OnStatusLine(char* line) {
  if (!m_info || !line) return;
  m_info->statusCode = uint16_t(nw_ParseStatusCode(line, &m_info->httpVersion));
}

int32_t nwBodyReceiver::OnContent(const uint8_t* data, int32_t length) {
  const int32_t expected = m_info ? m_info->contentLength : -1;
  // The sum is made in 64 bits so that it cannot overflow near the 32-bit limit. With 100 bytes
  // expected, 90 counted and 30 arriving, 10 go to OnBody and the body finishes; the other 20 then
  // meet STATE_DONE.
  if (expected != -1 && int64_t(m_counter) + length > expected) {
    const int32_t missing = expected - m_counter;
    if (missing <= 0) return 0;
    const int32_t taken = OnBody(data, missing);
    Finish();
    return taken;
  }
  if (m_lastStatus == 100 && expected == -1) {
    m_lastStatus = 0;
    Finish();
    return -1;
  }
  const int32_t taken = OnBody(data, length);
  // An unknown length is -1, which a byte count does not match; such a body goes on until the
  // stream ends.
  if (m_counter == expected) Finish();
  return taken;
}

int32_t nwBodyReceiver::OnBody(const uint8_t* data, int32_t length) {
  // The listener gets the running total including this piece, so the counter is raised only
  // afterwards. Without a listener the bytes still count as taken.
  if (nwResponseListener* listener = Listener())
    listener->OnBody(data, length, m_counter + length, m_info ? m_info->contentLength : -1);
  m_counter += length;
  return length;
}

void nwBodyReceiver::Finish() {
  if (m_state != STATE_BODY) return;
  nwResponseListener* listener = Listener();
  if (!listener) return;
  // Set before OnComplete, so a Finish called again from inside the listener returns at once and
  // completion is reported once.
  m_state = STATE_DONE;
  int32_t total = m_counter;
  // A partial response reports the total of its range: 500 bytes received of a range whose total
  // is 2000 complete with 2000.
  if (m_info && m_info->contentRange) total = int32_t(m_info->contentRange->total);
  listener->OnComplete(total);
}

void nwBodyReceiver::OnHeaders(char* head, int32_t length) {
  nwResponseListener* listener = Listener();
  if (!listener || !m_info) return;
  if (m_holder && m_holder->GetReceiver() == this) listener->OnRawHeaders(head);
  // A chain that already exists gets the head as it is; parsing and building are done only while
  // there is none.
  if (m_next) {
    m_next->OnHeaders(head, length);
    return;
  }
  m_info->location.Clear();
  nwResponseParser* parser = nw_ParseHeadInto(m_holder, listener, m_info, head);
  // Must follow the parsing, which fills the media code and flags the chain is chosen by.
  nw_BuildBodyChain(this);
  if (m_next) {
    m_next->OnHeaders(head, length);
  } else {
    m_lastStatus = m_info->statusCode;
    listener->OnHeaders();
  }
  // The parser is kept until the head has been passed on. It is non-null only when m_holder made
  // it, so the holder needs no check here.
  if (parser) m_holder->DestroyParser(parser);
}

void nwBodyReceiver::OnEnd(const uint8_t* data, int32_t length) {
  // Serves a stream that ended inside the head, before the blank line; in other states the bytes
  // are ignored.
  if (m_state != STATE_HEAD || !data || length <= 0) return;
  // The bytes are taken as the head as they are.
  const int32_t headLength = length;
  char* head = nw_CopyHeadText(data, headLength);
  if (!head) return;
  AddRef();
  StateFromStatus();
  OnHeaders(head, headLength);
  Finish();
  fw_Free(head);
  Release();
}

void nwBodyReceiver::Flush() {
  if (!m_pendingLength) return;
  AddRef();
  OnEnd(m_pending, m_pendingLength);
  // Only after OnEnd, which reads the pending block. Bytes pending in a state other than
  // STATE_HEAD are freed unread.
  FreePending();
  Release();
}

// --------------------------------------------------------------- the chain

void nw_BuildBodyChain(nwBodyReceiver* receiver) {
  if (!receiver || !receiver->Info()) return;
  nwRequestInfo* info = receiver->Info();
  nwRequestInfoHolder* holder = receiver->Holder();
  nwBodyHandler* tail = receiver;
  auto add = [&](nwBodyHandler* handler) {
    // A handler that cannot be made is left out.
    if (!handler) return;
    // This count belongs to the chain link.
    handler->AddRef();
    tail->SetNext(handler);
    tail = handler;
  };
  // The order undoes the codings from the outside in: chunks are removed first, then the content
  // coding, and the splitter sees plain parts. Each handler gets the current tail as its upstream,
  // so a step that is not needed or could not be made is bridged by the next one.
  if (info->mediaCode & NW_MEDIA_MULTIPART) add(new (std::nothrow) nwMultipartHandler(holder, tail));
  if (info->flags & NW_INFO_ENCODED) add(new (std::nothrow) nwDecodeHandler(holder, tail, receiver->DecodeBlocks()));
  if (info->flags & NW_INFO_CHUNKED) add(new (std::nothrow) nwDechunkHandler(holder, tail));
}

// ------------------------------------------------------- the holder's parts

namespace {

// The parts over the network context: the parsers hand Set-Cookie records
// to its cookie store and the heads to its session heads.
class nwRealHolderParts final : public nwHolderParts {
 public:
  explicit nwRealHolderParts(nwNetworkContext& context) : m_context(context) {}
  nwBodyReceiver* NewReceiver(nwRequestInfoHolder* holder, nwRequestInfo*, int32_t) override {
    return nwBodyReceiver::Create(holder);
  }
  int32_t ReceiverData(nwBodyReceiver* receiver, const uint8_t* data, int32_t length, int32_t flag) override {
    return receiver ? receiver->OnData(data, length, flag) : -1;
  }
  void ReceiverFlush(nwBodyReceiver* receiver) override {
    if (receiver) receiver->Flush();
  }
  void ReceiverRelease(nwBodyReceiver* receiver) override {
    if (receiver) receiver->Release();
  }
  nwResponseParser* NewParser() override {
    return new (std::nothrow) nwResponseParser(m_context.CookieStore(), m_context.SessionHeads());
  }
  void DestroyParser(nwResponseParser* parser) override { delete parser; }

 private:
  nwNetworkContext& m_context;
};

}  // namespace

nwHolderParts& nwNetworkContext::HolderParts() {
  // Made at the first call and bound to the context of that call; later calls answer the same
  // object.
  static nwRealHolderParts parts(*this);
  return parts;
}

// The units made without the context (the synthetic responses, the WAP and
// streaming answers' holders) reach the component's parts here.
nwHolderParts& nw_BodyReceiverParts() { return nw_Context().HolderParts(); }
