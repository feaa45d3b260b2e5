/*
 * Feeds headers and data supplied by a caller into a response holder as if a server had sent them,
 * and reports the parts of the multipart body through a table of callbacks. SetHeaders builds a
 * complete head that declares a multipart body and hands it over; SendData passes the body on
 * after it. Reports travel back from the holder through SyntheticHolder and the listener side to
 * the table. A separate boundary must be set before SetHeaders, which reads it while building the
 * head.
 */
#include "network/http/nwSyntheticResponse.h"

#include <new>
#include "network/http/nwNetworkComponent.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/exchange/nwResponseListener.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/ids/nwClassIds.h"

namespace {

// Offset of sub in text[0, length) at or after start, or -1.
int32_t FindIn(const char* text, int32_t length, const char* sub, int32_t start) {
  int32_t n = int32_t(std::strlen(sub));
  // Comparing only while i + n <= length keeps the search inside the given range; a sub longer
  // than what is left gives -1.
  for (int32_t i = start; i + n <= length; ++i)
    if (std::memcmp(text + i, sub, size_t(n)) == 0) return i;
  return -1;
}

// The offset of the line end (CR or LF) at or after start, or the length.
int32_t LineEnd(const char* text, int32_t length, int32_t start) {
  int32_t i = start;
  while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
  return i;
}

}  // namespace

namespace {

// The request-description holder of a synthesized response, with the
// response listener the holder reports to: the multipart reports go to the
// listener side, the rest has no one to tell (there is no request and no
// session behind it).
class SyntheticHolder final : public fwRefCounted<nwSyntheticHolder>, private nwResponseListener {
 public:
  // Takes its own reference and registers itself as the listener. The destructor undoes both,
  // listener first, because the inner holder may live on through another reference.
  explicit SyntheticHolder(nwRequestInfoHolder* holder) : m_holder(holder) {
    m_holder->AddRef();
    m_holder->SetListener(this);
  }
  SyntheticHolder(const SyntheticHolder&) = delete;
  SyntheticHolder& operator=(const SyntheticHolder&) = delete;

  void SetListener(nwSyntheticListenerSide* side) override { m_side = side; }
  int32_t OnData(const char* data, int32_t length, int32_t mark) override {
    return m_holder->OnData(reinterpret_cast<const uint8_t*>(data), length, mark);
  }

 private:
  ~SyntheticHolder() override {
    m_holder->SetListener(nullptr);
    m_holder->Release();
  }

  // No request: the URL stays empty.
  void GetRequestUrl(nwUrl*) override {}
  void OnHeaders() override {}
  void OnRawHeaders(const char*) override {}
  void OnBody(const uint8_t*, int32_t, int32_t, int32_t) override {}
  void OnComplete(int32_t) override {}
  void OnMultipartBegin() override {
    // The side is null before a response attaches and after it has gone; reports are then dropped.
    if (m_side) m_side->OnMultipartBegin();
  }
  void OnPartRawHead(const char* text, int32_t length) override {
    if (m_side) m_side->OnPartHead(text, length);
  }
  void OnPartHeaders(int32_t root) override {
    if (m_side) m_side->OnPartHeaders(root);
  }
  void OnPartData(const uint8_t* data, int32_t length, int32_t soFar, int32_t limit) override {
    if (m_side) m_side->OnPartData(reinterpret_cast<const char*>(data), length, soFar, limit);
  }
  void OnPartDataEnd() override {
    if (m_side) m_side->OnPartDataEnd();
  }
  void OnMultipartEnd() override {
    if (m_side) m_side->OnMultipartEnd();
  }
  void OnParseError(int32_t) override {}
  int32_t AddPart(nwUrl*, const char*) override { return 0; }
  void MarkMainPart(nwUrl*) override {}

  nwRequestInfoHolder* m_holder;
  nwSyntheticListenerSide* m_side = nullptr;
};

}  // namespace

nwSyntheticHolder* nw_NewSyntheticHolder() {
  nwRequestInfoHolder* holder = nwRequestInfoHolder::Create(nw_BodyReceiverParts());
  if (!holder) return nullptr;
  auto* made = new (std::nothrow) SyntheticHolder(holder);
  if (!made) {
    // No wrapper exists to own the holder, so one reference is taken and dropped to free it.
    holder->AddRef();
    holder->Release();
  }
  return made;
}

const nwSyntheticListener* nwSyntheticListenerSide::Listener() const { return m_owner->Listener(); }

void nwSyntheticListenerSide::OnMultipartBegin() {
  // The table is fetched anew for each report, so a table set later serves the next one. A null
  // entry means that the caller does not want that report.
  if (const nwSyntheticListener* l = Listener(); l && l->multipartBegin) l->multipartBegin();
}
void nwSyntheticListenerSide::OnPartHead(const char* text, int32_t length) {
  if (const nwSyntheticListener* l = Listener(); l && l->partHead) l->partHead(text, length);
}
void nwSyntheticListenerSide::OnPartHeaders(int32_t root) {
  if (const nwSyntheticListener* l = Listener(); l && l->partHeaders) l->partHeaders(root);
}
void nwSyntheticListenerSide::OnPartData(const char* data, int32_t length, int32_t received, int32_t expected) {
  if (const nwSyntheticListener* l = Listener(); l && l->partData) l->partData(data, length, received, expected);
}
void nwSyntheticListenerSide::OnPartDataEnd() {
  if (const nwSyntheticListener* l = Listener(); l && l->partDataEnd) l->partDataEnd();
}
void nwSyntheticListenerSide::OnMultipartEnd() {
  if (const nwSyntheticListener* l = Listener(); l && l->multipartEnd) l->multipartEnd();
}

nwSyntheticResponse::nwSyntheticResponse() { Attach(nw_NewSyntheticHolder()); }

nwSyntheticResponse::nwSyntheticResponse(nwSyntheticHolder* holder) { Attach(holder); }

void nwSyntheticResponse::Attach(nwSyntheticHolder* holder) {
  m_holder = holder;
  // Without a holder the object still exists, but SetHeaders and SendData answer NW_FAIL.
  if (!m_holder) return;
  m_holder->AddRef();
  m_holder->SetListener(&m_side);
}

nwSyntheticResponse::~nwSyntheticResponse() {
  fw_Free(m_boundary);
  if (m_holder) {
    // Detached before the release: someone else may still hold the holder, and its reports would
    // otherwise reach a destroyed object.
    m_holder->SetListener(nullptr);
    m_holder->Release();
  }
}

fwResult nwSyntheticResponse::QueryInterface(fwClassId localId, void** out) {
  if (!out) return NW_FAIL;
  if (localId == CLSID_NW_SYNTHETIC_RESPONSE) {
    *out = this;
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

fwResult nwSyntheticResponse::SetListener(const nwSyntheticListener* listener) {
  if (!listener) return NW_FAIL;
  // Only the pointer is kept, so the table must outlive its use here.
  m_listener = listener;
  return NW_OK;
}

fwResult nwSyntheticResponse::SetBoundary(const char* text, int32_t length) {
  if (!text) return NW_FAIL;
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (!copy) return NW_FAIL;
  std::memcpy(copy, text, n + 1);
  // The old boundary is freed only once the copy exists, so a failed allocation keeps it, and the
  // text passed in may even be the stored boundary itself.
  fw_Free(m_boundary);
  m_boundary = copy;
  m_boundaryLength = length;
  return NW_OK;
}

// Builds header lines that declare a multipart body, using the stored boundary if there is one and
// otherwise the one in the text. On success the caller owns the buffer and frees it with fw_Free;
// on failure the outputs stay null and 0.
bool nwSyntheticResponse::BuildHeaderText(const char* source, int32_t length, char** out,
                                          int32_t* outLength) const {
  *out = nullptr;
  *outLength = 0;
  if (!source) return false;
  int32_t whole = int32_t(std::strlen(source));
  // Zero, a negative length or one past the terminator all mean the whole text.
  if (length <= 0 || length > whole) length = whole;
  // The text lower-cased (a copy: the caller's text stays as it is).
  fwString lower;
  if (length > 0 && !lower.Assign(source, length)) return false;
  lower.MakeLower();
  const char* text = lower.GetString();

  const bool stored = m_boundary != nullptr;
  fwString result;
  bool ok = true;
  // text[0, from), the multipart line, then either the stored boundary and
  // the text from the end of the line that holds `lineAt`, or text[tail..].
  auto replace = [&](int32_t from, int32_t lineAt, int32_t tail) {
    // Once a step has failed, ok stays false and the later appends are skipped; the result is
    // checked once at the end.
    ok = ok && (from == 0 || result.Append(text, from)) && result.Append(kMultipartLine);
    if (stored) {
      int32_t rest = LineEnd(text, length, lineAt);
      ok = ok && result.Append(m_boundary) && (rest == length || result.Append(text + rest, length - rest));
    } else {
      ok = ok && result.Append(text + tail, length - tail);
    }
  };

  int32_t p = FindIn(text, length, "content-type:", 0);
  if (p >= 0) {
    int32_t value = p + 13;
    // The hit must lie directly after the colon: in "content-type: multipart/mixed" the name takes
    // 13 characters, so value is 13 and the match at 13 counts. The word further on in the text
    // does not.
    bool multipart = FindIn(text, length, " multipart", value) == value;
    // A multipart type accepts a boundary anywhere in the text; for another type it must come
    // after the start of the content-type header.
    int32_t boundary = FindIn(text, length, "boundary", multipart ? 0 : p);
    if (stored) {
      // The stored boundary wins over what the header says. For "host: a\r\ncontent-type:
      // text/html\r\n" p is 9 and the line ends at 32, so the first 9 characters stay, the
      // multipart line and the boundary follow, and the text resumes at its "\r\n".
      replace(p, p, 0);
    } else if (multipart) {
      if (boundary < 0) return false;
      ok = result.Append(text, length);
    } else {
      if (boundary < 0) return false;
      // Drops the text between the header's start and the word "boundary", so that the old type
      // gives way to the multipart line.
      replace(p, p, boundary);
    }
  } else {
    int32_t q = FindIn(text, length, "boundary", 0);
    if (q >= 0) {
      // There is no content-type header, so the multipart line goes in front of the boundary
      // found; a stored boundary replaces the rest of that line.
      replace(q, q, q);
    } else if (stored) {
      ok = (length == 0 || result.Append(text, length)) && result.Append(kMultipartLine) &&
           result.Append(m_boundary) && result.Append("\r\n");
    } else {
      // No boundary is known from either source, so the parts could not be told apart.
      return false;
    }
  }
  if (!ok) return false;
  int32_t n = result.GetLength();
  auto* copy = static_cast<char*>(fw_Alloc(size_t(n) + 1));
  if (!copy) return false;
  std::memcpy(copy, result.GetString(), size_t(n));
  copy[n] = 0;
  *out = copy;
  *outLength = n;
  return true;
}

fwResult nwSyntheticResponse::SetHeaders(const char* text, int32_t length) {
  if (!text || !m_holder) return NW_FAIL;
  char* headers = nullptr;
  int32_t n = 0;
  if (!BuildHeaderText(text, length, &headers, &n)) return NW_FAIL;
  // The status line, the headers and the empty line that ends the head.
  const int32_t statusLength = int32_t(std::strlen(kStatusLine));
  // The 2 counts the closing "\r\n"; the terminator is left out of the length and has its own byte
  // in the allocation.
  const int32_t headLength = n + statusLength + 2;
  auto* head = static_cast<char*>(fw_Alloc(size_t(headLength) + 1));
  if (!head) {
    fw_Free(headers);
    return NW_FAIL;
  }
  std::memcpy(head, kStatusLine, size_t(statusLength));
  std::memcpy(head + statusLength, headers, size_t(n));
  // Three bytes: the line end and the terminator.
  std::memcpy(head + statusLength + n, "\r\n", 3);
  fw_Free(headers);
  m_holder->OnData(head, headLength, -1);
  // The head is freed as soon as OnData returns. Its result is not looked at, so NW_OK means that
  // the head was handed over, not that it was accepted.
  fw_Free(head);
  return NW_OK;
}

// The body may come in several calls, each passed on as it is. The head must have gone in through
// SetHeaders first, since both enter the holder by the same OnData.
fwResult nwSyntheticResponse::SendData(const char* data, int32_t length) {
  if (!data || !m_holder) return NW_FAIL;
  m_holder->OnData(data, length, -1);
  return NW_OK;
}
