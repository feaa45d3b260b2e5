// Message scanning and body framing on raw response bytes: where a head
// ends, line ends, case-insensitive search, decimal and chunk-size numbers,
// the framing type a head asks for, and the four framers that cut the bytes
// of one response out of a persistent or pipelined connection's stream for
// a response reader. The framers pass the bytes unchanged (head, chunk size
// lines and all); decoding is the body handlers' work. Every scan stays
// within the bytes it was given. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

// The framing types.
enum : int32_t {
  NW_FRAMING_NONE = 0,        // a complete head without a framing header
  NW_FRAMING_INCOMPLETE = 1,  // no end of head within the bytes
  NW_FRAMING_LENGTH = 2,      // Content-Length
  NW_FRAMING_CHUNKED = 3,     // Transfer-Encoding: chunked
  NW_FRAMING_CLOSE = 4,       // Connection: close
  NW_FRAMING_MULTIPART = 5,   // Content-Type: multipart/related
};

// The framing type of the response head at the start of the bytes (0 for
// null). "Transfer-Encoding: chunked" wins over "Content-Length:", which
// wins over "Connection: close", which wins over "Content-Type:
// multipart/related"; each is matched without regard to case, with its one
// blank, at the start of a header line.
int32_t nw_GetFraming(const char* data, int32_t length);
// The first end-of-head terminator: a pointer to its first character, or
// null. *kind is its length: 2 LF LF; 3 LF CR LF or CR LF LF; 4 CR LF CR LF;
// after LF CR LF, 4 to 7 as further CR and LF follow in turn.
const char* nw_FindHeadEnd(const char* data, int32_t length, int32_t* kind);
// The first LF (*kind 1) or CR LF (*kind 2), or null.
const char* nw_FindLineEnd(const char* data, int32_t length, int32_t* kind);
// The first occurrence of the zero-ended needle in data[0, length), with
// A-Z folded to a-z on both sides, or null.
const char* nw_FindNoCase(const char* data, int32_t length, const char* needle);
// 1 when the text begins with "file://" ignoring the case of letters, as
// far as `length` reaches (at most its 7 characters; a length below 1 gives
// 1), else 0.
int32_t nw_IsFileScheme(const char* text, int32_t length);
// Both skip characters up to the first digit (decimal, or hexadecimal for a
// chunk size) without leaving the text's `length` bytes, its zero byte or
// its line, and read the run of digits: 1 and the value, or 0 and 0 when
// there is no digit, the run is longer than `max`, or the value does not
// fit in 31 bits.
int32_t nw_ParseChunkSize(const char* text, int32_t length, int32_t max, int32_t* size);
int32_t nw_ParseDecimal(const char* text, int32_t length, int32_t max, int32_t* value);
// Scanning of heads (a response's, a multipart part's, a pushed
// message's): the length up to and including the empty line that ends a head, or 0 when the
// bytes hold no complete head; *headLength receives the length of the head
// text (it keeps the line end of its last header line).
int32_t nw_ScanHead(const uint8_t* data, int32_t length, int32_t* headLength);
// A zero-ended engine-heap copy of `length` bytes, each zero byte read as
// a blank; null without memory. Free with fw_Free.
char* nw_CopyHeadText(const uint8_t* data, int32_t length);

// What a framer hands the bytes of one response to (the pipelined
// session's response reader implements it).
class nwResponseReader {
 public:
  virtual ~nwResponseReader() = default;
  // A piece of the response; `last` is 1 on the piece that ends it. The
  // head is passed as the first piece too. (null, 0, 1) ends a message
  // whose end was the connection's.
  virtual void ResponseData(const char* data, int32_t length, int32_t last) = 0;
  // The head at the start of the bytes, with its terminator (-1 when the
  // bytes held no end of head).
  virtual void ResponseHead(const char* data, int32_t headLength) = 0;
};

// A framer for one response: OnData takes the connection's bytes in order
// and answers how many of them belong to this response (what it does not
// take is the start of the next response); OnClose tells it that the
// connection ended.
class nwFramer {
 public:
  // The framer of a framing type (2, 3 and 5 their own; 0, 1 and 4 the
  // close framer), or null when no memory is left.
  static nwFramer* Create(int32_t framing, nwResponseReader* sink);

  nwFramer(const nwFramer&) = delete;
  nwFramer& operator=(const nwFramer&) = delete;
  virtual ~nwFramer();

  virtual int32_t OnData(const char* data, int32_t length) = 0;
  // The connection ended: an empty last piece, unless the response already
  // ended.
  virtual void OnClose();
  // 1 once the piece that ends the response was passed.
  int32_t Complete() const { return m_complete ? 1 : 0; }

 protected:
  explicit nwFramer(nwResponseReader* sink) : m_sink(sink) {}
  // Passes the head (found: its length; else -1). The head length, -1 when
  // the bytes hold no end of head.
  int32_t PassHead(const char* data, int32_t length, bool passAsData);
  void Pass(const char* data, int32_t length, bool last);

  nwResponseReader* m_sink;
  int32_t m_headLength = -1;
  bool m_headSeen = false;
  bool m_complete = false;
};

// Content-Length: the body ends exactly at its length; bytes after it are
// neither taken nor passed.
class nwLengthFramer final : public nwFramer {
 public:
  explicit nwLengthFramer(nwResponseReader* sink) : nwFramer(sink) {}
  int32_t OnData(const char* data, int32_t length) override;
  int64_t ContentLength() const { return m_contentLength; }

 private:
  int64_t m_contentLength = -1;  // -1 unknown: the body ends with the connection
  int64_t m_bodyPassed = 0;
};

// Read to the connection's close; a 204 or 304 ends at its head.
class nwCloseFramer final : public nwFramer {
 public:
  explicit nwCloseFramer(nwResponseReader* sink) : nwFramer(sink) {}
  int32_t OnData(const char* data, int32_t length) override;
};

// chunked: size lines, chunk data and their line ends, the last chunk and
// the trailer up to the empty line.
class nwChunkFramer final : public nwFramer {
 public:
  enum State : int32_t {
    kExpectSize = 0,
    kInSizeLine = 1,
    kInData = 2,
    kAfterData = 3,
    kLastLine = 4,
    kError = 5,  // a size line too long or without a size: nothing more is taken
  };
  explicit nwChunkFramer(nwResponseReader* sink) : nwFramer(sink) {}
  int32_t OnData(const char* data, int32_t length) override;
  State GetState() const { return m_state; }
  int64_t ChunkSizeSum() const { return m_sizeSum; }
  int64_t BytesPassed() const { return m_allPassed; }

 private:
  int32_t SizeLine(const char* p, int32_t available);
  int32_t AfterData(const char* p, int32_t available);
  int32_t LastLines(const char* p, int32_t available, bool* last);

  State m_state = kExpectSize;
  int32_t m_chunkSize = 0;
  int64_t m_sizeSum = 0;
  int32_t m_chunkPassed = 0;
  int64_t m_allPassed = 0;
  // A size line split over calls: at most 10 characters and its CR.
  char m_line[12] = {};
  int32_t m_lineLength = 0;
  bool m_trailerLineHasText = false;
};

// multipart/related: the body ends with the closing delimiter "--" boundary
// "--" at the start of a line (also when it is split over calls); its line
// end is not taken.
class nwMultipartFramer final : public nwFramer {
 public:
  explicit nwMultipartFramer(nwResponseReader* sink) : nwFramer(sink) {}
  int32_t OnData(const char* data, int32_t length) override;
  // The closing delimiter ("" until a head with a boundary was seen).
  const char* Delimiter() const { return m_pattern[0] ? m_pattern + 1 : ""; }
  int64_t BytesPassed() const { return m_passed; }

 private:
  static constexpr int32_t kMaxBoundary = 70;
  void SetBoundary(const char* boundary, int32_t length);

  int64_t m_passed = 0;
  // LF and the closing delimiter, zero-ended; the match state carries over
  // from one call to the next.
  char m_pattern[kMaxBoundary + 6] = {};
  int32_t m_patternLength = 0;
  int32_t m_failure[kMaxBoundary + 6] = {};
  int32_t m_matched = 0;
};
