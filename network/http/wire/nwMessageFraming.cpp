// Message scanning and the body framers. Every scan is bounded by the
// length it is given: the bytes of a connection are never zero-ended.
// Runs on the UI thread; no locks.
#include "network/http/wire/nwMessageFraming.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "network/http/text/nwTextUtil.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A header field: the text at the start of a line of the head (after an
// LF), or null.
const char* FindField(const char* head, int32_t length, const char* name) {
  const char* from = head;
  while (from < head + length) {
    const char* hit = nw_FindNoCase(from, int32_t(head + length - from), name);
    if (!hit) return nullptr;
    if (hit > head && hit[-1] == '\n') return hit;
    from = hit + 1;
  }
  return nullptr;
}

// Skips to the first digit of the kind without leaving the text or its
// line; the run of such digits follows. false when there is none.
template <class IsWanted>
bool DigitRun(const char* text, int32_t length, IsWanted wanted, int32_t* start, int32_t* run) {
  int32_t i = 0;
  while (i < length && text[i] && text[i] != '\n' && text[i] != '\r' && !wanted(text[i])) ++i;
  if (i >= length || !wanted(text[i])) return false;
  int32_t j = i;
  while (j < length && wanted(text[j])) ++j;
  *start = i;
  *run = j - i;
  return true;
}

}  // namespace

const char* nw_FindHeadEnd(const char* data, int32_t length, int32_t* kind) {
  if (kind) *kind = 0;
  if (!data || length < 2) return nullptr;
  auto at = [&](int32_t i) -> char { return i < length ? data[i] : '\0'; };
  for (int32_t i = 0; i < length; ++i) {
    int32_t k = 0;
    if (data[i] == '\n') {
      if (at(i + 1) == '\n') {
        k = 2;
      } else if (at(i + 1) == '\r' && at(i + 2) == '\n') {
        k = 3;
        // LF CR LF, then CR, LF, CR, LF as far as they follow in turn.
        while (k < 7 && at(i + k) == ((k & 1) ? '\r' : '\n')) ++k;
      }
    } else if (data[i] == '\r' && at(i + 1) == '\n') {
      if (at(i + 2) == '\n')
        k = 3;
      else if (at(i + 2) == '\r' && at(i + 3) == '\n')
        k = 4;
    }
    if (k) {
      if (kind) *kind = k;
      return data + i;
    }
  }
  return nullptr;
}

const char* nw_FindLineEnd(const char* data, int32_t length, int32_t* kind) {
  if (kind) *kind = 0;
  if (!data) return nullptr;
  for (int32_t i = 0; i < length; ++i) {
    if (data[i] == '\n') {
      if (kind) *kind = 1;
      return data + i;
    }
    if (data[i] == '\r' && i + 1 < length && data[i + 1] == '\n') {
      if (kind) *kind = 2;
      return data + i;
    }
  }
  return nullptr;
}

const char* nw_FindNoCase(const char* data, int32_t length, const char* needle) {
  if (!data || !needle || length < 0) return nullptr;
  const int32_t n = int32_t(std::strlen(needle));
  if (n == 0) return data;
  const char first = Lower(needle[0]);
  for (int32_t i = 0; i + n <= length; ++i) {
    if (Lower(data[i]) != first) continue;
    int32_t k = 1;
    while (k < n && Lower(data[i + k]) == Lower(needle[k])) ++k;
    if (k == n) return data + i;
  }
  return nullptr;
}

int32_t nw_IsFileScheme(const char* text, int32_t length) {
  if (length < 1) return 1;
  if (!text) return 0;
  static const char kFile[] = "file://";
  const int32_t n = std::min<int32_t>(length, 7);
  for (int32_t i = 0; i < n; ++i) {
    if (Lower(text[i]) != kFile[i]) return 0;
  }
  return 1;
}

int32_t nw_ParseDecimal(const char* text, int32_t length, int32_t max, int32_t* value) {
  if (value) *value = 0;
  int32_t start = 0, run = 0;
  if (!text || !DigitRun(text, length, IsDigit, &start, &run)) return 0;
  if (run > max) {
    fw_DebugPrintf("Find Int Number Error \r\n");
    return 0;
  }
  int64_t v = 0;
  for (int32_t i = 0; i < run; ++i) {
    v = v * 10 + (text[start + i] - '0');
    if (v > INT32_MAX) return 0;
  }
  if (value) *value = int32_t(v);
  return 1;
}

int32_t nw_ParseChunkSize(const char* text, int32_t length, int32_t max, int32_t* size) {
  if (size) *size = 0;
  int32_t start = 0, run = 0;
  if (!text || !DigitRun(text, length, IsHexDigit, &start, &run) || run > max) return 0;
  int32_t v = nw_ParseHex(text + start, nullptr, size_t(run));
  if (v < 0) return 0;
  if (size) *size = v;
  return 1;
}

int32_t nw_GetFraming(const char* data, int32_t length) {
  if (!data) return NW_FRAMING_NONE;
  int32_t kind = 0;
  const char* end = nw_FindHeadEnd(data, length, &kind);
  if (!end) return NW_FRAMING_INCOMPLETE;
  // The head up to its terminator (the LF that ends the last field stays
  // in, so that every field line begins after an LF).
  const int32_t head = int32_t(end - data) + 1;
  struct Rule {
    const char* text;
    int32_t framing;
  };
  static const Rule kRules[] = {
      {"Transfer-Encoding: chunked", NW_FRAMING_CHUNKED},
      {"Content-Length:", NW_FRAMING_LENGTH},
      {"Connection: close", NW_FRAMING_CLOSE},
      {"Content-Type: multipart/related", NW_FRAMING_MULTIPART},
  };
  for (const Rule& rule : kRules) {
    if (FindField(data, head, rule.text)) return rule.framing;
  }
  return NW_FRAMING_NONE;
}

// --- Framers -------------------------------------------------------------

nwFramer* nwFramer::Create(int32_t framing, nwResponseReader* sink) {
  switch (framing) {
    case NW_FRAMING_LENGTH: return new (std::nothrow) nwLengthFramer(sink);
    case NW_FRAMING_CHUNKED: return new (std::nothrow) nwChunkFramer(sink);
    case NW_FRAMING_MULTIPART: return new (std::nothrow) nwMultipartFramer(sink);
    default: return new (std::nothrow) nwCloseFramer(sink);
  }
}

nwFramer::~nwFramer() = default;

void nwFramer::OnClose() {
  if (m_complete) return;
  Pass(nullptr, 0, true);
}

int32_t nwFramer::PassHead(const char* data, int32_t length, bool passAsData) {
  int32_t kind = 0;
  const char* end = nw_FindHeadEnd(data, length, &kind);
  m_headLength = end ? int32_t(end - data) + kind : -1;
  m_headSeen = true;
  if (m_sink) m_sink->ResponseHead(data, m_headLength);
  if (passAsData && m_headLength >= 0 && m_sink) m_sink->ResponseData(data, m_headLength, 0);
  return m_headLength;
}

void nwFramer::Pass(const char* data, int32_t length, bool last) {
  if (last) m_complete = true;
  if (m_sink) m_sink->ResponseData(data, length, last ? 1 : 0);
}

int32_t nwLengthFramer::OnData(const char* data, int32_t length) {
  if (!data || length < 0 || m_complete) return 0;
  int32_t consumed = 0;
  if (!m_headSeen) {
    // The framing type was read from a complete head; bytes without one
    // wait for more.
    if (!nw_FindHeadEnd(data, length, nullptr)) return 0;
    int32_t head = PassHead(data, length, true);
    const char* field = FindField(data, head, "Content-Length:");
    if (field) {
      const char* value = field + 15;
      int32_t number = 0;
      if (nw_ParseDecimal(value, int32_t(data + head - value), 10, &number)) m_contentLength = number;
    }
    consumed = head;
  }
  if (m_contentLength == 0) {
    Pass(nullptr, 0, true);
    return consumed;
  }
  int64_t rest = length - consumed;
  int64_t n = m_contentLength < 0 ? rest : std::min<int64_t>(m_contentLength - m_bodyPassed, rest);
  if (n <= 0) return consumed;
  m_bodyPassed += n;
  // The body ends exactly at its length: what follows belongs to the next
  // response.
  bool complete = m_contentLength >= 0 && m_bodyPassed >= m_contentLength;
  Pass(data + consumed, int32_t(n), complete);
  return consumed + int32_t(n);
}

int32_t nwCloseFramer::OnData(const char* data, int32_t length) {
  if (!data || length < 0 || m_complete) return 0;
  if (m_headSeen) {
    Pass(data, length, false);
    return length;
  }
  // The status code: the text between the status line's first and second
  // blank.
  int32_t status = 0;
  int32_t kind = 0;
  const char* eol = nw_FindLineEnd(data, length, &kind);
  const int32_t line = eol ? int32_t(eol - data) : length;
  const char* blank = static_cast<const char*>(std::memchr(data, ' ', size_t(line)));
  if (blank) {
    const char* code = blank + 1;
    int32_t codeLength = int32_t(data + line - code);
    if (const char* second = static_cast<const char*>(std::memchr(code, ' ', size_t(codeLength))))
      codeLength = int32_t(second - code);
    if (codeLength > 0 && IsDigit(code[0])) nw_ParseDecimal(code, codeLength, 3, &status);
  }
  int32_t head = PassHead(data, length, false);
  if ((status == 304 || status == 204) && head >= 0) {
    Pass(data, head, true);
    return head;
  }
  Pass(data, length, false);
  return length;
}

int32_t nwChunkFramer::OnData(const char* data, int32_t length) {
  if (!data || length < 0 || m_state == kError || m_complete) return 0;
  int32_t at = 0;
  if (!m_headSeen) {
    if (!nw_FindHeadEnd(data, length, nullptr)) return 0;
    at = PassHead(data, length, true);
  }
  while (at < length && m_state != kError) {
    const char* p = data + at;
    const int32_t available = length - at;
    int32_t piece = 0;
    bool last = false;
    switch (m_state) {
      case kExpectSize:
      case kInSizeLine: piece = SizeLine(p, available); break;
      case kInData:
        piece = std::min(m_chunkSize - m_chunkPassed, available);
        m_chunkPassed += piece;
        if (m_chunkPassed == m_chunkSize) {
          m_state = kAfterData;
          m_chunkPassed = 0;
        }
        break;
      case kAfterData: piece = AfterData(p, available); break;
      case kLastLine: piece = LastLines(p, available, &last); break;
      case kError: break;
    }
    if (piece == 0) break;
    Pass(p, piece, last);
    at += piece;
    m_allPassed += piece;
    if (last) break;
  }
  return at;
}

// A size line, maybe continued from the last call: the piece is the line
// with its end (or every byte when the end has not come yet).
int32_t nwChunkFramer::SizeLine(const char* p, int32_t available) {
  for (int32_t i = 0; i < available; ++i) {
    const char c = p[i];
    if (c == '\n') {
      int32_t n = m_lineLength;
      if (n > 0 && m_line[n - 1] == '\r') --n;
      int32_t size = 0;
      if (!nw_ParseChunkSize(m_line, n, 10, &size)) {
        m_state = kError;
        return 0;
      }
      m_lineLength = 0;
      m_chunkSize = size;
      m_chunkPassed = 0;
      m_sizeSum += size;
      m_state = size == 0 ? kLastLine : kInData;
      m_trailerLineHasText = false;
      return i + 1;
    }
    // At most 10 characters before the line end (and the CR of CR LF).
    if (m_lineLength >= 11 || (m_lineLength == 10 && c != '\r')) {
      m_state = kError;
      return 0;
    }
    m_line[m_lineLength++] = c;
  }
  m_state = kInSizeLine;
  return available;
}

// The line end after chunk data (CR and LF may come in separate calls).
int32_t nwChunkFramer::AfterData(const char* p, int32_t available) {
  int32_t kind = 0;
  const char* end = nw_FindLineEnd(p, available, &kind);
  if (!end) return available;
  m_state = kInSizeLine;
  m_lineLength = 0;
  return int32_t(end - p) + kind;
}

// After the last chunk: trailer lines up to the empty line that ends the
// message.
int32_t nwChunkFramer::LastLines(const char* p, int32_t available, bool* last) {
  for (int32_t i = 0; i < available; ++i) {
    if (p[i] == '\n') {
      if (!m_trailerLineHasText) {
        *last = true;
        m_state = kExpectSize;
        return i + 1;
      }
      m_trailerLineHasText = false;
    } else if (p[i] != '\r') {
      m_trailerLineHasText = true;
    }
  }
  return available;
}

void nwMultipartFramer::SetBoundary(const char* boundary, int32_t length) {
  if (length < 1 || length > kMaxBoundary) return;
  // LF "--" boundary "--": the delimiter at the start of a line.
  int32_t n = 0;
  m_pattern[n++] = '\n';
  m_pattern[n++] = '-';
  m_pattern[n++] = '-';
  std::memcpy(m_pattern + n, boundary, size_t(length));
  n += length;
  m_pattern[n++] = '-';
  m_pattern[n++] = '-';
  m_pattern[n] = 0;
  m_patternLength = n;
  // Where a partial match goes on after a mismatch.
  m_failure[0] = 0;
  for (int32_t i = 1, k = 0; i < n; ++i) {
    while (k > 0 && m_pattern[i] != m_pattern[k]) k = m_failure[k - 1];
    if (m_pattern[i] == m_pattern[k]) ++k;
    m_failure[i] = k;
  }
  // The head ended with an LF: a delimiter may open the body.
  m_matched = 1;
}

int32_t nwMultipartFramer::OnData(const char* data, int32_t length) {
  if (!data || length < 0 || m_complete) return 0;
  int32_t consumed = 0;
  if (!m_headSeen) {
    if (!nw_FindHeadEnd(data, length, nullptr)) return 0;
    int32_t head = PassHead(data, length, true);
    if (const char* b = nw_FindNoCase(data, head, "boundary=")) {
      const char* v = b + 9;
      const char* end = data + head;
      if (v < end && *v == '"') {
        ++v;
        const char* close = static_cast<const char*>(std::memchr(v, '"', size_t(end - v)));
        if (close) SetBoundary(v, int32_t(close - v));
      } else {
        // Unquoted: a token up to the next separator.
        const char* e = v;
        while (e < end && *e != ';' && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n' && *e != ',') ++e;
        SetBoundary(v, int32_t(e - v));
      }
    }
    consumed = head;
  }
  if (consumed >= length || m_patternLength == 0) return consumed;
  const char* p = data + consumed;
  const int32_t available = length - consumed;
  for (int32_t i = 0; i < available; ++i) {
    while (m_matched > 0 && p[i] != m_pattern[m_matched]) m_matched = m_failure[m_matched - 1];
    if (p[i] == m_pattern[m_matched]) ++m_matched;
    if (m_matched == m_patternLength) {
      m_passed += i + 1;
      Pass(p, i + 1, true);
      return consumed + i + 1;
    }
  }
  m_passed += available;
  Pass(p, available, false);
  return consumed + available;
}

int32_t nw_ScanHead(const uint8_t* data, int32_t length, int32_t* headLength) {
  if (!data || length <= 0) return 0;
  // Line by line: a line of nothing but carriage returns before its line
  // feed is the empty line that ends the head.
  const uint8_t* const end = data + length;
  const uint8_t* line = data;
  while (line < end) {
    const auto* feed = static_cast<const uint8_t*>(std::memchr(line, '\n', size_t(end - line)));
    if (!feed) return 0;
    const uint8_t* c = line;
    while (c < feed && *c == '\r') ++c;
    if (c == feed) {
      // The head keeps the line end before the empty line.
      if (headLength) *headLength = int32_t(line - data);
      return int32_t(feed - data) + 1;
    }
    line = feed + 1;
  }
  return 0;
}

char* nw_CopyHeadText(const uint8_t* data, int32_t length) {
  if (length < 0) length = 0;
  auto* text = static_cast<char*>(fw_Alloc(size_t(length) + 1));
  if (!text) return nullptr;
  if (length) std::memcpy(text, data, size_t(length));
  text[length] = 0;
  // A zero byte inside the head would end the text early: it reads as a
  // blank.
  for (char* zero = static_cast<char*>(std::memchr(text, 0, size_t(length))); zero;
       zero = static_cast<char*>(std::memchr(zero + 1, 0, size_t(text + length - (zero + 1)))))
    *zero = ' ';
  return text;
}
