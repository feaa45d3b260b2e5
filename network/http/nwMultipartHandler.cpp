/*
 * Splits a multipart body that arrives in pieces of any size into parts and reports their heads,
 * data and ends to the response listener. OnData cuts the input at the body's known length, joins
 * it with bytes held over from the last call and runs a state machine over delimiter line, part
 * head, data and epilogue. A nested multipart pushes the current level onto m_outer, and closing
 * it brings the outer level back. Part data goes through Route, which undoes chunking and content
 * encoding on the way to the listener. Finish reports the end of the body once.
 */
#include "network/http/nwMultipartHandler.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "network/http/wire/nwContentDecoder.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/wire/nwMessageFraming.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/exchange/nwResponseListener.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/wire/nwTextDecoders.h"
#include "network/http/url/nwUrl.h"

namespace {

// Encoded part bytes are decoded once more than this many are collected.
constexpr int32_t kCollectThreshold = 128;
// Decoded part bytes are drawn this many at a time.
constexpr int32_t kPartPiece = 4096;

bool StartsWithDashes(const uint8_t* data, int32_t length) { return length >= 2 && data[0] == '-' && data[1] == '-'; }

}  // namespace

nwMultipartHandler::nwMultipartHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream)
    : nwBodyHandler(holder, upstream), m_sink(this) {}

nwMultipartHandler::~nwMultipartHandler() {
  ResetPart();
  nwMultipartInfo::Free(m_current);
  m_current = nullptr;
  while (m_outer.GetCount()) {
    auto* level = reinterpret_cast<nwMultipartInfo*>(m_outer.RemoveAt(int32_t(m_outer.GetCount()) - 1));
    nwMultipartInfo::Free(level);
  }
  fw_Free(m_location);
}

// OnHeaders calls this for each head read inside a level, so that leftover base64 bits, a waiting
// line break or a failed decoder of one part do not carry over into the next.
void nwMultipartHandler::ResetPart() {
  m_partDecoder.Clear();
  m_partDecoder.failed = 0;
  fw_Free(m_collect);
  m_collect = nullptr;
  m_collectLength = 0;
  m_decoded = 0;
  m_base64 = nwBase64State();
  m_qpBreak = 0;
  if (nwDechunkHandler* d = m_dechunker) {
    m_dechunker = nullptr;
    d->Release();
  }
}

// Takes the innermost enclosing level off the stack and hands its ownership to the caller. Levels
// without a boundary are freed on the way, since no delimiter could be matched against them; null
// means none is left.
nwMultipartInfo* nwMultipartHandler::PopOuter() {
  while (m_outer.GetCount()) {
    auto* level = reinterpret_cast<nwMultipartInfo*>(m_outer.RemoveAt(int32_t(m_outer.GetCount()) - 1));
    if (level && level->boundary) return level;
    nwMultipartInfo::Free(level);
  }
  return nullptr;
}

// Asking has an effect: a hit sets level->word to 1, so without a start parameter only one part of
// the level can be the root. Ask once per part, with the level that contains it.
int32_t nwMultipartHandler::IsRoot(nwMultipartInfo* level) {
  if (!level || !m_info) return 0;
  int32_t root = 0;
  if (!level->start && !level->typeCode) {
    root = level->word == 0;
  } else if (level->start) {
    // The start parameter names a Content-ID, which may keep its angle
    // brackets; the part's Content-ID is held without them.
    const char* start = level->start;
    // A start of "<a@b>" has length 5 and is compared as the 3 bytes "a@b".
    size_t length = std::strlen(start);
    if (length >= 2 && start[0] == '<' && start[length - 1] == '>') {
      ++start;
      length -= 2;
    }
    const char* id = m_info->contentId;
    root = id && std::strlen(id) == length && std::memcmp(id, start, length) == 0;
  } else {
    // The root's type: the first part of that type.
    root = level->word == 0 && level->typeCode == m_info->mediaCode;
  }
  if (root) level->word = 1;
  return root;
}

void nwMultipartHandler::OnHeaders(char* head, int32_t length) {
  nwResponseListener* listener = Listener();
  if (!listener || !m_info) return;
  AddRef();
  if (m_current) ResetPart();
  nwResponseParser* parser = nw_ParseHeadInto(m_holder, listener, m_info, head);
  if (m_info->statusCode == 302) {
    // The redirect target is kept as text because later part heads are parsed into the same m_info
    // and may replace it; Finish parses it back in.
    fw_Free(m_location);
    m_location = nullptr;
    if (const char* text = m_info->location.GetText()) {
      const size_t n = std::strlen(text);
      m_location = static_cast<char*>(fw_Alloc(n + 1));
      if (m_location) std::memcpy(m_location, text, n + 1);
    }
  }
  if (m_info->flags & NW_INFO_ENCODED) {
    m_partDecoder.Clear();
    m_partDecoder.failed = 0;
    fw_Free(m_collect);
    m_collect = nullptr;
    m_collectLength = 0;
    m_decoded = 0;
  }
  if ((m_info->mediaCode & NW_MEDIA_MULTIPART) && (m_info->multipart || !m_current)) {
    // A status other than 0 marks a response head not yet reported. Zeroing it afterwards keeps a
    // following part head from reporting the response again.
    if (m_info->statusCode != 0) {
      listener->OnHeaders();
      m_info->statusCode = 0;
    }
    listener->OnMultipartBegin();
    if (m_current) {
      // A nested multipart is itself a part of the level around it, so the root question goes to
      // the outer level before that level is pushed.
      listener->OnPartHeaders(IsRoot(m_current));
      m_outer.AddTail(reinterpret_cast<fwWord>(m_current));
    } else {
      // The length of an encoded body counts encoded bytes; the splitter
      // sees decoded ones.
      m_limit = (m_info->flags & NW_INFO_ENCODED) ? -1 : m_info->contentLength;
      // Without a boundary there is nothing to split by, so the next bytes are read as a head,
      // which may bring one.
      if (!m_info->multipart || !m_info->multipart->boundary) m_state = STATE_PART_HEAD;
    }
    m_current = m_info->multipart;
    m_info->multipart = nullptr;
    // What comes before the level's first delimiter is no part's data.
    m_inPart = 0;
  } else {
    m_inPart = m_current ? 1 : 0;
    if (head && length > 0) listener->OnPartRawHead(head, length);
    if (m_current) {
      listener->OnPartHeaders(IsRoot(m_current));
    } else {
      listener->OnHeaders();
      m_info->statusCode = 0;
    }
  }
  if (parser) m_holder->DestroyParser(parser);
  Release();
}

// Answers how many of the given bytes were taken, counting those held back for the next call. With
// m_limit 100 and 90 bytes received, a call with 30 bytes takes 10 and answers 10; the other 20
// stay with the caller. A null or empty call means the end of the stream.
int32_t nwMultipartHandler::OnData(const uint8_t* data, int32_t length, int32_t) {
  AddRef();
  if (!data || length <= 0) {
    // The end of the stream ends the body.
    if (m_state != STATE_FINISHED) {
      FlushHeld();
      Finish();
    }
    Release();
    return 0;
  }
  // A body of known length takes no byte beyond it: what follows is the
  // next response on the connection.
  if (m_limit != -1) {
    const int32_t room = m_limit > m_received ? m_limit - m_received : 0;
    if (length > room) length = room;
    if (!length) {
      Release();
      return 0;
    }
  }
  m_received += length;
  const uint8_t* at = nullptr;
  int32_t left = 0;
  // The state machine sees the held bytes and the new ones as one run, so a delimiter or head
  // split between two calls is matched as a whole.
  if (!Join(data, length, &at, &left)) {
    Release();
    return 0;
  }
  if (m_state == STATE_NOT_STARTED) {
    m_state = STATE_DATA;
    m_atStart = 1;
  }
  bool more = true;
  while (more && left > 0) {
    int32_t taken = 0;
    switch (m_state) {
      case STATE_BOUNDARY_LINE:
        // Here 0 is progress, since the line may turn out to be a part head and only the state
        // changes; -1 asks for more bytes. In the other states 0 stops the loop.
        taken = BoundaryLine(at, left);
        more = taken >= 0;
        break;
      case STATE_PART_HEAD:
        taken = PartHead(at, left);
        more = taken > 0;
        break;
      case STATE_DATA:
        taken = DataStep(at, left);
        more = taken > 0;
        break;
      case STATE_EPILOGUE:
        taken = Epilogue(at, left);
        more = taken > 0;
        break;
      case STATE_INFORMATIONAL:
        // A part head with an interim status: the body cannot go on.
        Finish();
        taken = left;
        break;
      default:
        taken = left;
        break;
    }
    if (taken < 0) taken = 0;
    if (taken > left) taken = left;
    at += taken;
    left -= taken;
  }
  KeepRest(at, left);
  // No more bytes can come, so a held tail that looked like the start of a delimiter is released
  // before the body is finished.
  if (m_limit != -1 && m_received == m_limit && m_state != STATE_FINISHED) {
    FlushHeld();
    Finish();
  }
  Release();
  return length;
}

int32_t nwMultipartHandler::BoundaryLine(const uint8_t* data, int32_t length) {
  if (data[0] == '\n') {
    m_state = STATE_PART_HEAD;
    return 1;
  }
  if (data[0] == '\r') {
    if (length < 2) return -1;
    if (data[1] == '\n') {
      m_state = STATE_PART_HEAD;
      return 2;
    }
  }
  int32_t start = 0;
  while (start < length && (data[start] == '\r' || data[start] == '\n')) ++start;
  if (length - start < 2) return -1;
  if (!StartsWithDashes(data + start, length - start)) {
    // The line belongs to the part head.
    m_state = STATE_PART_HEAD;
    // May be 0: LineMode has already consumed the delimiter's line end, so the part head can begin
    // at the first byte.
    return start;
  }
  int32_t end = start;
  while (end < length && data[end] != '\r' && data[end] != '\n') ++end;
  // A line without its end waits for more bytes, but only up to 4096 of them; a longer one is
  // judged as it stands.
  if (end == length && end - start <= kPartPiece) return -1;
  const uint8_t* line = data + start;
  const int32_t lineLength = end - start;
  // Dashes right after a delimiter can only be accepted as the delimiter of the level around,
  // which means the inner level ended without its own close delimiter. That outer level then
  // becomes current.
  nwMultipartInfo* level = PopOuter();
  nwResponseListener* listener = Listener();
  if (level && lineLength >= 2 + int32_t(level->boundaryLength) &&
      std::memcmp(line + 2, level->boundary, level->boundaryLength) == 0) {
    if (listener) listener->OnMultipartEnd();
    nwMultipartInfo::Free(m_current);
    m_current = level;
    const int32_t after = 2 + int32_t(level->boundaryLength);
    int32_t consumed = start + after;
    m_counter += consumed;
    // For the line "--outer--", after is 7 and the two closing dashes make it 9 bytes consumed.
    // Without them the state stays STATE_BOUNDARY_LINE, and the next round reads the line end.
    if (lineLength >= after + 2 && line[after] == '-' && line[after + 1] == '-') {
      m_counter += 2;
      consumed += 2;
      CloseLevel();
    }
    return consumed;
  }
  // A delimiter of no open level: the rest of the body is dropped.
  nwMultipartInfo::Free(level);
  // In this state OnData swallows all further bytes and does not call Finish at the end of the
  // stream.
  m_state = STATE_FINISHED;
  if (listener) listener->OnParseError(2);
  return length;
}

int32_t nwMultipartHandler::PartHead(const uint8_t* data, int32_t length) {
  int32_t headLength = 0;
  // A total of 0 means the head is not complete; nothing is consumed and the bytes are held for
  // the next call.
  const int32_t total = nw_ScanHead(data, length, &headLength);
  if (!total) return 0;
  char* head = nw_CopyHeadText(data, headLength);
  if (!head) return 0;
  auto fromStatus = [this] {
    const uint16_t status = m_info ? m_info->statusCode : 0;
    m_state = (status >= 100 && status < 200) ? STATE_INFORMATIONAL : STATE_DATA;
  };
  // Set before OnHeaders, because OnHeaders may move the state back to STATE_PART_HEAD when a
  // level comes without a boundary.
  fromStatus();
  m_atStart = 1;
  OnHeaders(head, headLength);
  if (!m_current) {
    if (m_info && m_info->contentLength == 0)
      Finish();
    else
      fromStatus();
  } else if (m_outer.GetCount()) {
    m_counter += headLength;
  }
  fw_Free(head);
  return total;
}

int32_t nwMultipartHandler::DataStep(const uint8_t* data, int32_t length) {
  const int32_t limit = m_current ? m_limit : (m_info ? m_info->contentLength : -1);
  // Added in 64 bits so that the sum cannot overflow. With limit 100 and m_counter 95, a run of 20
  // bytes passes only 5 to OnBody, and then the body is finished.
  if (limit != -1 && int64_t(m_counter) + length > limit) {
    const int32_t missing = limit - m_counter;
    int32_t taken = 0;
    if (missing > 0) {
      taken = OnBody(data, missing);
      m_counter += taken;
    }
    Finish();
    return taken;
  }
  const int32_t taken = OnBody(data, length);
  m_counter += taken;
  if (limit != -1 && m_counter == limit) Finish();
  return taken;
}

// Looks for the next delimiter of the current level and answers 1 when one is complete. dataLength
// bytes are part data; consumed also covers the delimiter and, when closing, its two final dashes.
// With answer 0, bytes beyond consumed may begin a delimiter and must be shown again together with
// the next ones.
int32_t nwMultipartHandler::Search(const uint8_t* data, int32_t length, int32_t* dataLength, int32_t* consumed,
                                   int32_t* closing) {
  *closing = 0;
  const char* boundary = m_current ? m_current->boundary : nullptr;
  const int32_t n = m_current ? int32_t(m_current->boundaryLength) : 0;
  if (!boundary || n <= 0) {
    *dataLength = length;
    *consumed = length;
    return 0;
  }
  // A delimiter without a line end before it, where the part's data
  // begins.
  if (m_atStart) {
    const int32_t have = length < n + 2 ? length : n + 2;
    bool prefix = have >= 1 && data[0] == '-' && (have < 2 || data[1] == '-') &&
                  (have <= 2 || std::memcmp(data + 2, boundary, size_t(have - 2)) == 0);
    if (prefix) {
      // With boundary "ab" a decision takes 6 bytes, so "--ab" alone waits. Nothing is consumed,
      // which keeps m_atStart set for the retry.
      if (length < n + 4) {
        // Not enough bytes yet to tell a delimiter from a close delimiter.
        *dataLength = 0;
        *consumed = 0;
        return 0;
      }
      *dataLength = 0;
      *closing = data[n + 2] == '-' && data[n + 3] == '-';
      *consumed = n + 2 + (*closing ? 2 : 0);
      return 1;
    }
  }
  // LF "--" boundary inside the bytes.
  for (int32_t i = 0; i + n + 3 <= length; ++i) {
    if (data[i] != '\n' || data[i + 1] != '-' || data[i + 2] != '-' || std::memcmp(data + i + 3, boundary, size_t(n)) != 0)
      continue;
    // The line break belongs to the delimiter, with or without CR. In "x\r\n--ab--" with boundary
    // "ab", i is 2 and before is 1: one data byte, 9 bytes consumed, closing set.
    const int32_t before = (i > 0 && data[i - 1] == '\r') ? i - 1 : i;
    if (i + n + 5 > length) {
      // The part data before it goes now; the delimiter waits for the two
      // bytes that tell whether it closes the level.
      *dataLength = before;
      *consumed = before;
      return 0;
    }
    *dataLength = before;
    *closing = data[i + n + 3] == '-' && data[i + n + 4] == '-';
    *consumed = i + n + 3 + (*closing ? 2 : 0);
    return 1;
  }
  // A tail that may begin a delimiter waits for the next bytes.
  int32_t keep = 0;
  // CR, LF, two dashes and the boundary make n + 4 bytes, the longest tail worth holding. The
  // longest match wins: "data\r\n-" keeps the last 3 bytes and gives out 4. A lone CR or LF at the
  // end is held as well.
  const int32_t longest = n + 4 < length ? n + 4 : length;
  for (int32_t k = longest; k >= 1 && !keep; --k) {
    const uint8_t* tail = data + length - k;
    int32_t j = 0;
    if (tail[0] == '\r') {
      if (k >= 2 && tail[1] != '\n') continue;
      j = 1;
    }
    if (j < k && tail[j] != '\n') continue;
    bool match = true;
    for (int32_t m = j + 1; m < k && match; ++m) {
      const int32_t pos = m - j - 1;  // position after LF
      // A tail that starts with LF instead of CR can be one byte longer than the delimiter; this
      // stops it from reading past the boundary text.
      if (pos >= n + 2) {
        match = false;
        break;
      }
      const char want = pos < 2 ? '-' : boundary[pos - 2];
      if (char(tail[m]) != want) match = false;
    }
    if (match) keep = k;
  }
  *dataLength = length - keep;
  *consumed = length - keep;
  return 0;
}

int32_t nwMultipartHandler::CloseLevel() {
  nwResponseListener* listener = Listener();
  // For the outermost level Finish reports the end of the multipart, so it is not reported here;
  // doing both would announce it twice.
  if (!m_outer.GetCount()) {
    m_state = STATE_FINISHED;
    Finish();
    return 0;
  }
  if (listener) listener->OnMultipartEnd();
  nwMultipartInfo* outer = PopOuter();
  nwMultipartInfo::Free(m_current);
  m_current = outer;
  if (!outer) {
    m_state = STATE_FINISHED;
    Finish();
    return 0;
  }
  // Whatever follows the inner close delimiter is skipped until the outer level's next delimiter,
  // which may also stand right at the start.
  m_state = STATE_EPILOGUE;
  m_atStart = 1;
  m_inPart = 0;
  return 1;
}

int32_t nwMultipartHandler::OnBody(const uint8_t* data, int32_t length) {
  if (!m_current) {
    // A body that is not multipart is passed on only when the upstream handler is the root;
    // otherwise its bytes count as consumed and go nowhere.
    if (m_upstream == Root()) Root()->OnBody(data, length);
    return length;
  }
  nwResponseListener* listener = Listener();
  if (!listener) return length;
  if (m_inPart && m_info &&
      (m_info->transferEncoding == NW_TE_BASE64 || m_info->transferEncoding == NW_TE_QUOTED_PRINTABLE))
    return LineMode(data, length);
  int32_t dataLength = 0;
  int32_t consumed = 0;
  int32_t closing = 0;
  const int32_t found = Search(data, length, &dataLength, &consumed, &closing);
  if (consumed > 0) m_atStart = 0;
  if (dataLength > 0) Route(data, dataLength, m_counter, m_limit);
  if (found) {
    EndPart();
    if (closing)
      CloseLevel();
    else
      m_state = STATE_BOUNDARY_LINE;
  }
  return consumed;
}

int32_t nwMultipartHandler::Epilogue(const uint8_t* data, int32_t length) {
  int32_t dataLength = 0;
  int32_t consumed = 0;
  int32_t closing = 0;
  // The bytes before the next delimiter of the level around are dropped.
  const int32_t found = Search(data, length, &dataLength, &consumed, &closing);
  if (consumed > 0) m_atStart = 0;
  if (found) {
    if (closing)
      CloseLevel();
    else
      m_state = STATE_BOUNDARY_LINE;
  }
  m_counter += consumed;
  return consumed;
}

// Decodes a base64 or quoted-printable part line by line and answers the bytes consumed. An
// unended last line is left for the next call, except for a close delimiter. A delimiter line is
// consumed with its line end, whereas Search stops right after the delimiter.
int32_t nwMultipartHandler::LineMode(const uint8_t* data, int32_t length) {
  const char* boundary = m_current ? m_current->boundary : nullptr;
  const int32_t n = m_current ? int32_t(m_current->boundaryLength) : 0;
  const bool base64 = m_info->transferEncoding == NW_TE_BASE64;
  int32_t pos = 0;
  while (pos < length) {
    const void* lf = std::memchr(data + pos, '\n', size_t(length - pos));
    if (!lf) break;
    const int32_t end = int32_t(static_cast<const uint8_t*>(lf) - data);
    const uint8_t* line = data + pos;
    int32_t lineLength = end - pos;
    if (boundary && lineLength >= n + 2 && StartsWithDashes(line, lineLength) &&
        std::memcmp(line + 2, boundary, size_t(n)) == 0) {
      const bool closing = lineLength >= n + 4 && line[n + 2] == '-' && line[n + 3] == '-';
      // The line break before the delimiter belongs to the delimiter.
      m_qpBreak = 0;
      EndPart();
      if (closing)
        CloseLevel();
      else
        m_state = STATE_BOUNDARY_LINE;
      return end + 1;
    }
    if (lineLength > 0 && line[lineLength - 1] == '\r') --lineLength;
    // The line's text, zero-ended, and room for its decoding with a line
    // break in front.
    auto* block = static_cast<char*>(fw_Alloc(size_t(lineLength) * 2 + 8));
    if (!block) break;
    char* text = block;
    // The decoders get the text without a length, so a zero byte inside the line would cut it
    // short; it becomes a space.
    for (int32_t i = 0; i < lineLength; ++i) text[i] = line[i] ? char(line[i]) : ' ';
    text[lineLength] = 0;
    // With a line of 10 characters the block has 28 bytes: the text and its zero take 0 to 10, the
    // possible line break sits at 11 and decoding starts at 12.
    char* out = block + lineLength + 1;
    int32_t produced = 0;
    char* first = out + 1;
    if (base64) {
      produced = nw_Base64Decode(&m_base64, text, reinterpret_cast<uint8_t*>(first));
    } else {
      // A line that ends in "=" (or inside an escape) continues on the
      // next; any other ends with a line break, given once more text
      // follows in the part.
      bool soft = false;
      for (int32_t i = 0; i < lineLength;) {
        if (text[i] == '=') {
          // An "=" with fewer than two characters after it makes the break soft: in "caf=C3=" the
          // scan jumps from 3 to 6 and finds the last "=" there.
          if (i + 2 >= lineLength) {
            soft = true;
            break;
          }
          i += 3;
        } else {
          ++i;
        }
      }
      produced = nw_DecodeQuotedPrintable(text, first);
      if (!soft && produced > 0) --produced;
      // The break of a hard line waits here until the next line: "a=", "b" and "c" go out as "a",
      // "b" and "\nc". A delimiter after "c" drops the last break, since it belongs to the
      // delimiter.
      if (m_qpBreak) {
        *out = '\n';
        first = out;
        ++produced;
      }
      m_qpBreak = soft ? 0 : 1;
    }
    if (produced > 0)
      Route(reinterpret_cast<const uint8_t*>(first), produced, m_counter, m_info->contentLength);
    fw_Free(block);
    pos = end + 1;
  }
  // A close delimiter needs no line end after it.
  const uint8_t* rest = data + pos;
  const int32_t restLength = length - pos;
  if (boundary && restLength >= n + 4 && StartsWithDashes(rest, restLength) &&
      std::memcmp(rest + 2, boundary, size_t(n)) == 0 && rest[n + 2] == '-' && rest[n + 3] == '-') {
    m_qpBreak = 0;
    EndPart();
    CloseLevel();
    return pos + n + 4;
  }
  return pos;
}

// The order matters: chunking is the outer layer, so it is removed first, and only then is the
// content encoding undone. Data with neither goes straight to the listener.
void nwMultipartHandler::Route(const uint8_t* data, int32_t length, int32_t soFar, int32_t limit) {
  nwResponseListener* listener = Listener();
  if (!listener || !m_info || length <= 0) return;
  // A preamble keeps its bytes as they are.
  const uint32_t flags = m_inPart ? m_info->flags : 0;
  if (flags & NW_INFO_CHUNKED) {
    // A chunked part: one de-chunker serves the whole part; its output
    // comes back through the part sink.
    if (!m_dechunker) {
      m_dechunker = new (std::nothrow) nwDechunkHandler(m_holder, this, &m_sink);
      if (!m_dechunker) return;
      // This reference is held until ResetPart releases it, so chunk framing can run across many
      // calls within one part.
      m_dechunker->AddRef();
    }
    m_dechunker->OnData(data, length, -1);
    return;
  }
  if (flags & NW_INFO_ENCODED) {
    DecodePart(data, length);
    return;
  }
  listener->OnPartData(data, length, soFar, limit);
}

void nwMultipartHandler::PartSink::Take(const uint8_t* data, int32_t length) {
  nwMultipartHandler* owner = m_owner;
  if (length <= 0) return;
  if (owner->m_info && (owner->m_info->flags & NW_INFO_ENCODED)) {
    owner->DecodePart(data, length);
    return;
  }
  if (nwResponseListener* listener = owner->Listener())
    listener->OnPartData(data, length, owner->m_dechunker ? owner->m_dechunker->Counter() : 0, -1);
}

void nwMultipartHandler::DecodePart(const uint8_t* data, int32_t length) {
  if (m_partDecoder.failed || length <= 0) return;
  // Large pieces skip the copy only when nothing is collected, which keeps the bytes in order. A
  // first piece of 200 is decoded at once; pieces of 100 and 50 are joined and decoded as 150.
  const bool now = !m_collectLength && length >= kCollectThreshold;
  if (!now) {
    auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(m_collectLength + length)));
    if (grown) {
      if (m_collectLength) std::memcpy(grown, m_collect, size_t(m_collectLength));
      std::memcpy(grown + m_collectLength, data, size_t(length));
      fw_Free(m_collect);
      m_collect = grown;
      m_collectLength += length;
      if (m_collectLength > kCollectThreshold) DecodeCollected();
      return;
    }
    // Without room to collect, what there is is decoded as it comes.
    DecodeCollected();
  }
  DecodePartNow(data, length);
}

void nwMultipartHandler::DecodePartNow(const uint8_t* data, int32_t length) {
  if (m_partDecoder.failed || length <= 0) return;
  if (!m_partDecoder.decoder) {
    // The decoder is chosen from the first bytes it is shown, one reason to collect short pieces
    // first. If none is created, this piece is dropped and the next one tries again.
    nwContentDecoder::Create(&m_partDecoder.decoder, data, length);
    if (!m_partDecoder.decoder) return;
  }
  m_partDecoder.decoder->SetInput(data, length);
  nwResponseListener* listener = Listener();
  while (m_partDecoder.decoder) {
    int32_t produced = kPartPiece;
    // The count goes in as the room in m_work and comes back as the bytes written; less than 1
    // means this input is used up. The decoder stays for the part's next piece.
    const fwResult r = m_partDecoder.decoder->Decode(m_work, &produced);
    if (fw_Failed(r) || produced == -1) {
      // Only this part's decoding stops.
      m_partDecoder.Clear();
      m_partDecoder.failed = 1;
      return;
    }
    if (produced < 1) return;
    m_decoded += produced;
    if (listener) listener->OnPartData(m_work, produced, m_decoded, -1);
  }
}

void nwMultipartHandler::DecodeCollected() {
  if (!m_collectLength) return;
  uint8_t* collected = m_collect;
  const int32_t length = m_collectLength;
  // The buffer is detached before decoding, because decoding calls the listener and a call back
  // into this handler must not decode or free the same bytes again.
  m_collect = nullptr;
  m_collectLength = 0;
  DecodePartNow(collected, length);
  fw_Free(collected);
}

void nwMultipartHandler::EndPart() {
  // An encoded part of fewer than 128 bytes may still be waiting in the collection; it has to be
  // decoded before the decoder is cleared and the end is reported.
  DecodeCollected();
  m_partDecoder.Clear();
  if (nwResponseListener* listener = Listener()) listener->OnPartDataEnd();
}

// Only where the body ends after a data call, when the pending bytes are
// exactly the held tail.
void nwMultipartHandler::FlushHeld() {
  if (!m_current || m_state != STATE_DATA || m_pendingLength <= 0) return;
  if (m_inPart && m_info &&
      (m_info->transferEncoding == NW_TE_BASE64 || m_info->transferEncoding == NW_TE_QUOTED_PRINTABLE)) {
    // An unended last line is a line.
    if (!AppendData(reinterpret_cast<const uint8_t*>("\n"), 1)) return;
    // The added LF lets LineMode treat the held text as a full line, so a last delimiter without a
    // line end is recognised too.
    m_counter += LineMode(m_pending, m_pendingLength);
  } else {
    Route(m_pending, m_pendingLength, m_counter, m_limit);
    m_counter += m_pendingLength;
  }
  FreePending();
}

void nwMultipartHandler::Finish() {
  nwResponseListener* listener = Listener();
  if (!listener || m_finished) return;
  // Set before any listener call, so a nested or repeated Finish does nothing. Without a listener
  // it stays 0 and nothing is reported.
  m_finished = 1;
  AddRef();
  if (m_location && m_info) m_info->location.Parse(m_location);
  DecodeCollected();
  m_partDecoder.Clear();
  if (!m_current) {
    if (m_state == STATE_DATA) {
      m_state = STATE_FINISHED;
      int32_t total = m_info ? m_info->contentLength : -1;
      // For a partial response the size of the whole resource is reported: a range of 100 bytes
      // out of 500 completes with 500, not with the content length of 100.
      if (m_info && m_info->contentRange) total = int32_t(m_info->contentRange->total);
      listener->OnComplete(total);
    }
  } else {
    listener->OnMultipartEnd();
    listener->OnComplete(m_limit);
  }
  // From here on OnData takes further bytes without looking at them.
  m_state = STATE_FINISHED;
  fw_Free(m_location);
  m_location = nullptr;
  Release();
}
