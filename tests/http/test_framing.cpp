// Message scanning and the body framers: the scanners on tables of cases
// (each also run on a buffer that holds more than the length it is given,
// so that a scan reading past its length shows), the framing type of heads,
// and the four framers' pieces, whole and in pieces of every size down to
// one byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/http/nwMessageFraming.h"

namespace {

// What a framer handed over, in order.
struct Event {
  char what;  // 'H' head, 'D' data
  std::string bytes;
  // The length as the framer reported it, which for a head can be -1 when no end of head was
  // found.
  int32_t length;
  int32_t last;
  // Set when the data pointer was null, so that the bare end mark differs from an empty piece with
  // a valid pointer.
  bool null;
  bool operator==(const Event& o) const {
    return what == o.what && bytes == o.bytes && length == o.length && last == o.last && null == o.null;
  }
};
// GoogleTest prints events through this when a comparison fails; a null piece shows as null and an
// empty one as "".
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.what << "(" << (e.null ? "null" : "\"" + e.bytes + "\"") << ", " << e.length << ", " << e.last << ")";
}
// The head text is left out because the Recorder does not keep it: only the length is compared.
// The parameter just lets the tables show which head is meant.
Event Head(const std::string& /*head*/, int32_t length) { return {'H', "", length, 0, false}; }
Event Data(const std::string& bytes, int32_t last) { return {'D', bytes, int32_t(bytes.size()), last, false}; }
// The end mark without bytes: what a framer hands over when the message ends and no data piece is
// left to carry the last flag.
Event End() { return {'D', "", 0, 1, true}; }

// Copies each piece, so the record stays valid after the buffers given to OnData are gone.
class Recorder : public nwResponseReader {
 public:
  void ResponseData(const char* data, int32_t length, int32_t last) override {
    events.push_back({'D', data && length > 0 ? std::string(data, size_t(length)) : "", length, last, data == nullptr});
  }
  void ResponseHead(const char*, int32_t headLength) override { events.push_back({'H', "", headLength, 0, false}); }
  // The bytes of every data piece, joined; the number of last pieces.
  std::string Joined() const {
    // The framers pass the head on as data too, so the joined text starts with the head and is
    // compared with head plus body.
    std::string s;
    for (const Event& e : events)
      if (e.what == 'D') s += e.bytes;
    return s;
  }
  int Lasts() const {
    int n = 0;
    // The && yields 0 or 1, so a last flag of another nonzero value still counts once.
    for (const Event& e : events) n += e.what == 'D' && e.last;
    return n;
  }
  std::vector<Event> events;
};

// The text in a buffer that continues with bytes which would change the
// answer if a scan read them.
struct Fenced {
  // The default tail starts with line ends and goes on with digits: "A\n" followed by its "\r\n"
  // would look like a blank line to a scan that runs one step too far. The length comes from the
  // text alone, without the tail.
  explicit Fenced(const std::string& text, const std::string& beyond = "\r\n\r\n\n\n0123abcdef") : bytes(text + beyond),
                                                                                                   length(int32_t(text.size())) {}
  const char* data() const { return bytes.data(); }
  std::string bytes;
  int32_t length;
};

// The position is that of the first line end of the blank line, and the kind is the number of
// bytes from there to the body. In the HTTP case the line end stands at 21 with kind 4, so the
// body would begin at 25. The kind stops at 7, even where nine line end bytes follow.
TEST(Framing, FindHeadEndKinds) {
  struct Case {
    std::string text;
    int32_t at;  // -1: not found
    int32_t kind;
  } cases[] = {
      {"A\n\nB", 1, 2},
      {"A\r\n\r\nB", 1, 4},
      {"A\r\n\nB", 1, 3},
      {"A\n\r\nB", 1, 3},
      {"A\n\r\n\rB", 1, 4},
      {"A\n\r\n\r\nB", 1, 5},
      {"A\n\r\n\r\n\rB", 1, 6},
      {"A\n\r\n\r\n\r\nB", 1, 7},
      {"A\n\r\n\r\n\r\n\r\n", 1, 7},
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\n", 21, 4},
      {"A\r\nB\r\n", -1, 0},
      {"A\r\n\r", -1, 0},
      {"A\r\n", -1, 0},
      {"A\n", -1, 0},
      {"\n", -1, 0},
      {"", -1, 0},
  };
  for (const Case& c : cases) {
    Fenced f(c.text);
    // A value no scan returns, so the cases without a match prove that the kind is set to 0 and
    // not left alone.
    int32_t kind = -5;
    const char* end = nw_FindHeadEnd(f.data(), f.length, &kind);
    EXPECT_EQ(end ? int32_t(end - f.data()) : -1, c.at) << "'" << c.text << "'";
    EXPECT_EQ(kind, c.kind) << "'" << c.text << "'";
  }
  // Null text gives null in spite of the length 10, and the kind pointer may be null as well.
  EXPECT_EQ(nw_FindHeadEnd(nullptr, 10, nullptr), nullptr);
}

// A lone CR does not end a line: in "a\rb\n" the end is the LF at 3. With CR LF the position is
// that of the CR and the kind is 2, while a CR as the last byte given is not yet an end.
TEST(Framing, FindLineEndAndFindNoCase) {
  struct LineCase {
    std::string text;
    int32_t at, kind;
  } lines[] = {{"abc\ndef", 3, 1}, {"abc\r\ndef", 3, 2}, {"a\rb\n", 3, 1}, {"abc\r", -1, 0}, {"abc", -1, 0}, {"", -1, 0}};
  for (const LineCase& c : lines) {
    Fenced f(c.text);
    int32_t kind = -5;
    const char* end = nw_FindLineEnd(f.data(), f.length, &kind);
    EXPECT_EQ(end ? int32_t(end - f.data()) : -1, c.at) << "'" << c.text << "'";
    EXPECT_EQ(kind, c.kind) << "'" << c.text << "'";
  }
  struct FindCase {
    std::string text;
    const char* needle;
    int32_t at;
  } finds[] = {
      {"Content-LENGTH: 5", "content-length:", 0},
      {"xx BOUNDARY=\"q\"", "boundary=", 3},
      {"abcab", "cab", 2},
      {"xab", "abc", -1},  // would match only past the length
      {"ab", "abc", -1},
      {"aaa", "", 0},
  };
  for (const FindCase& c : finds) {
    // The tail begins with "c", so "ab" and "xab" would turn into a match for "abc" if the search
    // looked one byte past the length. An empty needle matches at 0.
    Fenced f(c.text, "c0123abcdef");
    const char* hit = nw_FindNoCase(f.data(), f.length, c.needle);
    EXPECT_EQ(hit ? int32_t(hit - f.data()) : -1, c.at) << "'" << c.text << "' / " << c.needle;
  }
  EXPECT_EQ(nw_FindNoCase(nullptr, 3, "a"), nullptr);
}

TEST(Framing, IsFileScheme) {
  struct Case {
    const char* text;
    int32_t length;
    int32_t answer;
  } cases[] = {
      {"file:///a.html", 7, 1}, {"FILE://x", 7, 1},  {"File:/", 6, 1},   {"fi", 2, 1},
      {"http://x", 7, 0},       {"file:/x", 7, 0},   {"files://", 7, 0}, {"x", 0, 1},
      {"file://longer", 13, 1}, {"fila://", 3, 1},   {"fila://", 4, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(nw_IsFileScheme(c.text, c.length), c.answer) << c.text << " " << c.length;
}

TEST(Framing, ParseDecimalAndChunkSize) {
  struct Case {
    std::string text;
    int32_t max;
    int32_t ok, value;
  };
  // Text before the number is skipped, but a line end is not: "\r\n42" fails. The largest value
  // taken is 2147483647, the top of int32_t; one more fails instead of wrapping.
  const Case decimals[] = {
      {" 5", 10, 1, 5},         {"Length: 1234\r\n", 10, 1, 1234}, {"abc", 10, 0, 0},
      {"\r\n42", 10, 0, 0},     {"12345678901", 10, 0, 0},         {"2147483647", 10, 1, 2147483647},
      {"2147483648", 10, 0, 0}, {"", 10, 0, 0},                    {"007", 3, 1, 7},
  };
  for (const Case& c : decimals) {
    // With "99" behind the text, reading past the length would turn " 5" into 599.
    Fenced f(c.text, "99");
    // Starting from -1 shows that a failed parse also writes its result, namely 0.
    int32_t v = -1;
    EXPECT_EQ(nw_ParseDecimal(f.data(), f.length, c.max, &v), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
  }
  // Sizes are hexadecimal, so "1a" is 1 * 16 + 10 = 26, and an extension after ";" is ignored.
  // "00000000005" fails although its value is 5, because its 11 characters exceed the limit of 10;
  // "80000000" fails because it does not fit int32_t. Blanks around the digits are accepted, a
  // line end before them is not.
  const Case sizes[] = {
      {"5", 10, 1, 5},           {"1a", 10, 1, 26},          {"A;ext=1", 10, 1, 10},   {"  ff ", 10, 1, 255},
      {"zz", 10, 0, 0},          {"", 10, 0, 0},             {"7fffffff", 10, 1, 0x7fffffff},
      {"80000000", 10, 0, 0},    {"00000000005", 10, 0, 0},  {"\n5", 10, 0, 0},
  };
  for (const Case& c : sizes) {
    Fenced f(c.text, "99");
    int32_t v = -1;
    EXPECT_EQ(nw_ParseChunkSize(f.data(), f.length, c.max, &v), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
  }
}

// The order of precedence is chunked, then length, then close, wherever the lines stand in the
// head. A name counts only at the start of a line, and "Transfer-Encoding:chunked" without the
// blank is not recognized.
TEST(Framing, FramingTypeOfHeads) {
  struct Case {
    const char* what;
    std::string head;
    int32_t framing;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", NW_FRAMING_LENGTH},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", NW_FRAMING_CHUNKED},
      {"chunked wins over length",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       NW_FRAMING_CHUNKED},
      {"no blank after the colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked\r\n\r\n", NW_FRAMING_NONE},
      {"case", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n", NW_FRAMING_LENGTH},
      {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", NW_FRAMING_CLOSE},
      {"length wins over close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\n",
       NW_FRAMING_LENGTH},
      {"multipart", "HTTP/1.1 200 OK\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n", NW_FRAMING_MULTIPART},
      {"none", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", NW_FRAMING_NONE},
      {"only at the start of a line", "HTTP/1.1 200 OK\r\nX-Original-Content-Length: 5\r\n\r\n", NW_FRAMING_NONE},
      {"not in the body", "HTTP/1.1 200 OK\r\n\r\nContent-Length: 5\r\n", NW_FRAMING_NONE},
      {"LF line ends", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", NW_FRAMING_LENGTH},
      {"no blank line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", NW_FRAMING_INCOMPLETE},
  };
  for (const Case& c : cases) {
    // The tail both completes an unfinished head and names the chunked coding, so a scan past the
    // length would change the answer of the "no blank line" case from incomplete.
    Fenced f(c.head, "\r\n\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_EQ(nw_GetFraming(f.data(), f.length), c.framing) << c.what;
  }
  // Null text counts as no framing, not as an incomplete head.
  EXPECT_EQ(nw_GetFraming(nullptr, 10), NW_FRAMING_NONE);
  // The end of the head lies beyond the bytes given.
  Fenced cut("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r");
  // The length line is already there, but three of the blank line's four bytes are not enough to
  // decide on it.
  EXPECT_EQ(nw_GetFraming(cut.data(), cut.length), NW_FRAMING_INCOMPLETE);
}

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";  // 38 bytes

// Each result is the number of bytes the framer took: 38 for the head plus 5 for the body gives
// 43, and split after "hel" it is 41 and then 2. An incomplete head takes 0 bytes and reports
// nothing, so the caller has to offer those bytes again with more behind them. With length 0 no
// body byte can carry the last flag, so a null piece does.
TEST(Framing, LengthFramerPieces) {
  ASSERT_EQ(kHead.size(), 38u);
  struct Case {
    const char* what;
    std::vector<std::string> calls;
    std::vector<int32_t> results;
    std::vector<Event> events;
  } cases[] = {
      {"whole", {kHead + "hello"}, {43}, {Head(kHead, 38), Data(kHead, 0), Data("hello", 1)}},
      {"split", {kHead + "hel", "lo"}, {41, 2}, {Head(kHead, 38), Data(kHead, 0), Data("hel", 0), Data("lo", 1)}},
      {"bytes after the body stay out", {kHead + "helloXYZ"}, {43}, {Head(kHead, 38), Data(kHead, 0), Data("hello", 1)}},
      {"next response stays out",
       {kHead + "helloHTTP/1.1 200"},
       {43},
       {Head(kHead, 38), Data(kHead, 0), Data("hello", 1)}},
      {"after the end nothing is taken", {kHead + "hello", "XYZ"}, {43, 0}, {Head(kHead, 38), Data(kHead, 0), Data("hello", 1)}},
      {"length 0",
       {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nNEXT"},
       {38},
       {Head("", 38), Data("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0), End()}},
      {"head not complete", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"}, {0}, {}},
  };
  for (const Case& c : cases) {
    Recorder r;
    nwLengthFramer framer(&r);
    for (size_t i = 0; i < c.calls.size(); ++i) {
      Fenced f(c.calls[i]);
      EXPECT_EQ(framer.OnData(f.data(), f.length), c.results[i]) << c.what << " call " << i;
    }
    EXPECT_EQ(r.events, c.events) << c.what;
    // The connection's end adds nothing after a complete message, and ends
    // one that is not.
    const bool complete = framer.Complete() == 1;
    // Only the case with the incomplete head gets an event from the close: the end mark, added
    // once. For the others the count must stay the same, or the reader would see the message end
    // twice.
    size_t before = r.events.size();
    framer.OnClose();
    EXPECT_EQ(r.events.size(), before + (complete ? 0 : 1)) << c.what;
    if (!complete) {
      EXPECT_EQ(r.events.back(), End()) << c.what;
    }
  }
}

// "x" is no number, so the end of the body is unknown: the pieces are passed on with last 0, the
// framer stays incomplete, and the end mark comes from OnClose.
TEST(Framing, LengthFramerWithoutALengthReadsToTheClose) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n";
  Recorder r;
  nwLengthFramer framer(&r);
  Fenced f(head + "abc");
  EXPECT_EQ(framer.OnData(f.data(), f.length), int32_t(head.size() + 3));
  EXPECT_EQ(framer.OnData("defg", 4), 4);
  EXPECT_EQ(framer.Complete(), 0);
  framer.OnClose();
  std::vector<Event> expect = {Head(head, int32_t(head.size())), Data(head, 0), Data("abc", 0), Data("defg", 0), End()};
  EXPECT_EQ(r.events, expect);
}

// A body of 1000 bytes in pieces of every size from 1 to 40: the same bytes,
// one last piece, and the next response's bytes never taken.
TEST(Framing, LengthFramerInPiecesOfEverySize) {
  std::string body(1000, 0);
  // Neighbouring bytes differ, so a byte lost or repeated within the body changes the joined text.
  for (size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 26);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  const std::string stream = head + body + "HTTP/1.1 200 OK\r\n";
  for (int32_t k = 1; k <= 40; ++k) {
    Recorder r;
    nwLengthFramer framer(&r);
    int32_t at = 0;
    // The first call brings the whole head plus k bytes, since an incomplete head would take 0
    // bytes and fail the check in the loop.
    int32_t first = int32_t(head.size()) + k;
    while (!framer.Complete() && at < int32_t(stream.size())) {
      int32_t n = std::min<int32_t>(at == 0 ? first : k, int32_t(stream.size()) - at);
      int32_t taken = framer.OnData(stream.data() + at, n);
      // Also keeps the loop from running forever: with 0 bytes taken the position would not move.
      ASSERT_GT(taken, 0) << k;
      ASSERT_LE(taken, n) << k;
      at += taken;
    }
    // The last call usually offers more than the body needs. With k = 7, 142 pieces cover 994
    // bytes and the next call takes 6 of its 7, leaving the following response untouched.
    EXPECT_EQ(at, int32_t(head.size() + body.size())) << k;
    EXPECT_EQ(r.Joined(), head + body) << k;
    EXPECT_EQ(r.Lasts(), 1) << k;
    EXPECT_EQ(r.events.back().last, 1) << k;
  }
}

// Responses with status 204 and 304 have no body, so the data piece with the head is already the
// last one. "2040" must not pass for 204: the status code is compared as a whole.
TEST(Framing, CloseFramerEndsAtTheHeadOf204And304) {
  struct Case {
    std::string status;
    bool endsAtHead;
  } cases[] = {{"HTTP/1.1 204 No Content", true}, {"HTTP/1.1 304 Not Modified", true}, {"HTTP/1.0 200 OK", false},
               {"HTTP/1.1 404 Not Found", false}, {"HTTP/1.1 2040 X", false}};
  for (const Case& c : cases) {
    const std::string head = c.status + "\r\nServer: t\r\n\r\n";
    const int32_t h = int32_t(head.size());
    Recorder r;
    nwCloseFramer framer(&r);
    Fenced f(head + "rest");
    int32_t taken = framer.OnData(f.data(), f.length);
    std::vector<Event> expect;
    if (c.endsAtHead) {
      EXPECT_EQ(taken, h) << c.status;
      expect = {Head(head, h), Data(head, 1)};
      // Once ended, the framer takes nothing more, and the close that follows adds no second end
      // mark.
      EXPECT_EQ(framer.OnData("more", 4), 0) << c.status;
      framer.OnClose();
    } else {
      EXPECT_EQ(taken, h + 4) << c.status;
      EXPECT_EQ(framer.OnData("more", 4), 4) << c.status;
      framer.OnClose();
      // Unlike the length framer, this one hands over the head and the body bytes of the same call
      // as a single piece.
      expect = {Head(head, h), Data(head + "rest", 0), Data("more", 0), End()};
    }
    EXPECT_EQ(r.events, expect) << c.status;
  }
  // Bytes without an end of head: the head is reported as not found and the
  // bytes run to the close.
  Recorder r;
  nwCloseFramer framer(&r);
  Fenced f("HTTP/1.1 200 OK\r\nX: y");
  EXPECT_EQ(framer.OnData(f.data(), f.length), f.length);
  framer.OnClose();
  // The head is reported with length -1, and its bytes still reach the reader as data.
  std::vector<Event> expect = {Head("", -1), Data("HTTP/1.1 200 OK\r\nX: y", 0), End()};
  EXPECT_EQ(r.events, expect);
}

const std::string kChunkHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// The framer removes nothing: size lines, data, the CR LF after the data and the trailer arrive as
// separate pieces that together repeat the input. A piece ends where the call ends, so "5" and
// "\r\n" come apart when the size line is split.
TEST(Framing, ChunkFramerPieces) {
  const int32_t h = int32_t(kChunkHead.size());
  struct Case {
    const char* what;
    std::vector<std::string> calls;  // the first call begins with the head
    std::vector<int32_t> results;    // without the head
    std::vector<std::string> pieces;
    int32_t lastPiece;  // index of the piece marked last, -1 none
    // The framer's state after the calls: 0 in the rows that reach the end of the body, 1 where a
    // chunk is finished and the next size line is due, and 5 where a size line was refused.
    int32_t state;
    // Counts the chunk data only, without size lines and line ends: 5 for "hello", though 15 bytes
    // were taken.
    int64_t sizeSum;
  } cases[] = {
      {"one call", {"5\r\nhello\r\n0\r\n\r\n"}, {15}, {"5\r\n", "hello", "\r\n", "0\r\n", "\r\n"}, 4, 0, 5},
      {"extension", {"A;ext=1\r\n0123456789\r\n0\r\n\r\n"}, {26}, {"A;ext=1\r\n", "0123456789", "\r\n", "0\r\n", "\r\n"}, 4, 0, 10},
      {"hex size", {"1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"}, {37}, {"1a\r\n", "abcdefghijklmnopqrstuvwxyz", "\r\n", "0\r\n", "\r\n"}, 4, 0, 26},
      {"size line split after 5",
       {"5", "\r\nhello\r\n0\r\n\r\n"},
       {1, 14},
       {"5", "\r\n", "hello", "\r\n", "0\r\n", "\r\n"},
       5,
       0,
       5},
      {"CR and LF after data split", {"5\r\nhello\r", "\n0\r\n\r\n"}, {9, 6}, {"5\r\n", "hello", "\r", "\n", "0\r\n", "\r\n"}, 5, 0, 5},
      {"trailer", {"2\r\nhi\r\n0\r\nX-T: 1\r\n\r\nHTTP/1.1"}, {20}, {"2\r\n", "hi", "\r\n", "0\r\n", "X-T: 1\r\n\r\n"}, 4, 0, 2},
      {"next response stays out", {"0\r\n\r\nHTTP/1.1 200 OK\r\n"}, {5}, {"0\r\n", "\r\n"}, 1, 0, 0},
      {"size line of 11 characters", {"00000000005\r\nhello\r\n"}, {0}, {}, -1, 5, 0},
      {"size line of 10 characters", {"0000000005\r\nhello\r\n"}, {19}, {"0000000005\r\n", "hello", "\r\n"}, -1, 1, 5},
      {"no hexadecimal size", {"zz\r\nhello\r\n"}, {0}, {}, -1, 5, 0},
      {"long line in two calls", {"000000", "000005\r\n"}, {6, 0}, {"000000"}, -1, 5, 0},
      {"error after a chunk", {"2\r\nhi\r\nzz\r\n"}, {7}, {"2\r\n", "hi", "\r\n"}, -1, 5, 2},
  };
  // The limit of 10 characters for a size line holds across calls: "000000" is passed on at once,
  // and the next call with "000005" takes 0 bytes. After an error the bytes of earlier chunks stay
  // delivered, as the 7 bytes before "zz" show.
  for (const Case& c : cases) {
    Recorder r;
    nwChunkFramer framer(&r);
    for (size_t i = 0; i < c.calls.size(); ++i) {
      // Only the first call carries the head, which is why the head's length is added to the first
      // expected result alone.
      std::string bytes = (i == 0 ? kChunkHead : "") + c.calls[i];
      Fenced f(bytes);
      EXPECT_EQ(framer.OnData(f.data(), f.length), c.results[i] + (i == 0 ? h : 0)) << c.what << " call " << i;
    }
    // The lines below index the first two events and copy from the third on, so the test must stop
    // here if they are missing.
    ASSERT_GE(r.events.size(), 2u) << c.what;
    EXPECT_EQ(r.events[0], Head(kChunkHead, h)) << c.what;
    EXPECT_EQ(r.events[1], Data(kChunkHead, 0)) << c.what;
    std::vector<Event> expect;
    // With lastPiece -1 no index matches, so no piece is expected to be marked last.
    for (size_t i = 0; i < c.pieces.size(); ++i) expect.push_back(Data(c.pieces[i], int32_t(i) == c.lastPiece));
    EXPECT_EQ(std::vector<Event>(r.events.begin() + 2, r.events.end()), expect) << c.what;
    EXPECT_EQ(framer.GetState(), c.state) << c.what;
    EXPECT_EQ(framer.ChunkSizeSum(), c.sizeSum) << c.what;
    if (c.state == nwChunkFramer::kError) {
      // The error is final: even a well-formed size line is refused afterwards.
      EXPECT_EQ(framer.OnData("5\r\n", 3), 0) << c.what << ": nothing more is taken";
    }
  }
}

// A chunked body with a trailer, in pieces of every size from 1 to 30: the
// same bytes in the same order, one last piece, the next response not taken.
TEST(Framing, ChunkFramerInPiecesOfEverySize) {
  std::string body;
  // The sizes give size lines of different widths: 16 is written "10", 255 "ff" and 4096 "1000".
  // In small pieces the cuts fall inside the digits, between CR and LF and within the data.
  for (int size : {1, 16, 255, 4096, 3}) {
    char line[16];
    std::snprintf(line, sizeof line, "%x\r\n", size);
    body += line;
    for (int i = 0; i < size; ++i) body += char('A' + i % 23);
    body += "\r\n";
  }
  body += "0\r\nExpires: never\r\nX: y\r\n\r\n";
  const std::string stream = kChunkHead + body + "HTTP/1.1 200 OK\r\n\r\n";
  for (int32_t k = 1; k <= 30; ++k) {
    Recorder r;
    nwChunkFramer framer(&r);
    int32_t at = 0;
    while (!framer.Complete() && at < int32_t(stream.size())) {
      // As with the length framer, the head must arrive whole, so the first call carries it plus k
      // bytes.
      int32_t n = std::min<int32_t>(at == 0 ? int32_t(kChunkHead.size()) + k : k, int32_t(stream.size()) - at);
      int32_t taken = framer.OnData(stream.data() + at, n);
      ASSERT_GT(taken, 0) << k << " at " << at;
      at += taken;
    }
    EXPECT_EQ(at, int32_t(kChunkHead.size() + body.size())) << k;
    EXPECT_EQ(r.Joined(), kChunkHead + body) << k;
    EXPECT_EQ(r.Lasts(), 1) << k;
    EXPECT_EQ(framer.ChunkSizeSum(), 1 + 16 + 255 + 4096 + 3) << k;
    // Counts the whole body with size lines, line ends and trailer, but not the head, whereas
    // ChunkSizeSum above adds up the 4371 data bytes.
    EXPECT_EQ(framer.BytesPassed(), int64_t(body.size())) << k;
  }
}

// The connection ends after 3 of the chunk's 5 bytes. The reader still gets one last mark, as a
// null piece, because "hel" was already delivered with last 0.
TEST(Framing, ChunkFramerEndsWithTheConnection) {
  Recorder r;
  nwChunkFramer framer(&r);
  std::string bytes = kChunkHead + "5\r\nhel";
  EXPECT_EQ(framer.OnData(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
  framer.OnClose();
  EXPECT_EQ(r.events.back(), End());
  EXPECT_EQ(r.Lasts(), 1);
}

const std::string kMultiHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/related; type=\"text/html\"; boundary=\"xYz\"\r\n\r\n";
// The first part holds "--xYz--" in the middle of a line as a decoy, and "--xYz" alone opens each
// part. Only the one that starts the final line ends the body.
const std::string kMultiBody =
    "--xYz\r\nContent-Type: text/html\r\n\r\n<p>--xYz-- in text</p>\r\n--xYz\r\nContent-Type: text/plain\r\n\r\nb\r\n--xYz--";

TEST(Framing, MultipartFramerEndsAtTheClosingDelimiter) {
  const int32_t h = int32_t(kMultiHead.size());
  Recorder r;
  nwMultipartFramer framer(&r);
  Fenced f(kMultiHead + kMultiBody + "\r\nHTTP/1.1");
  // The count stops right behind the closing delimiter: the CR LF after it is not taken, not even
  // when it is offered again in the next call.
  EXPECT_EQ(framer.OnData(f.data(), f.length), h + int32_t(kMultiBody.size()));
  EXPECT_STREQ(framer.Delimiter(), "--xYz--");
  std::vector<Event> expect = {Head(kMultiHead, h), Data(kMultiHead, 0), Data(kMultiBody, 1)};
  EXPECT_EQ(r.events, expect);
  EXPECT_EQ(framer.OnData("\r\n", 2), 0);
}

// The closing delimiter split over two calls at every position.
TEST(Framing, MultipartFramerJoinsADelimiterSplitOverCalls) {
  const std::string stream = kMultiHead + kMultiBody + "\r\n";
  const int32_t h = int32_t(kMultiHead.size());
  const int32_t end = h + int32_t(kMultiBody.size());
  // The cuts run through the whole body, so they also fall inside the decoy and the part
  // delimiters.
  for (int32_t cut = h + 1; cut < end; ++cut) {
    Recorder r;
    nwMultipartFramer framer(&r);
    // The first call hands over all its bytes, even when they end with part of the delimiter. The
    // framer therefore has to remember how much of it has matched, or the second call would miss
    // the end.
    EXPECT_EQ(framer.OnData(stream.data(), cut), cut) << cut;
    EXPECT_EQ(framer.Complete(), 0) << cut;
    EXPECT_EQ(framer.OnData(stream.data() + cut, int32_t(stream.size()) - cut), end - cut) << cut;
    EXPECT_EQ(r.Joined(), kMultiHead + kMultiBody) << cut;
    EXPECT_EQ(r.Lasts(), 1) << cut;
    EXPECT_EQ(framer.BytesPassed(), int64_t(kMultiBody.size())) << cut;
  }
}

TEST(Framing, MultipartFramerBoundaries) {
  struct Case {
    const char* what;
    std::string type;
    std::string body;
    // Body bytes taken out of those offered. Without a usable boundary it is 0: the head is passed
    // on, the body is not.
    int32_t takenAfterHead;
    bool complete;
  } cases[] = {
      {"delimiter opens the body", "boundary=\"b\"", "--b--", 5, true},
      {"not at the start of a line", "boundary=\"b\"", "x--b--\r\n", 8, false},
      {"part delimiter is not the end", "boundary=\"b\"", "--b\r\npart\r\n", 11, false},
      {"unquoted boundary", "boundary=simple; type=x", "a\r\n--simple--", 13, true},
      {"no boundary", "type=x", "a\r\n--b--", 0, false},
      {"boundary too long", "boundary=\"" + std::string(71, 'q') + "\"", "a\r\n--q--", 0, false},
  };
  // The start of the body counts as the start of a line, so "--b--" ends it after 5 bytes, while
  // "x--b--" does not. An unquoted boundary stops at the ";". The 71 characters are one more than
  // MIME allows for a boundary.
  for (const Case& c : cases) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: multipart/related; " + c.type + "\r\n\r\n";
    Recorder r;
    nwMultipartFramer framer(&r);
    Fenced f(head + c.body);
    EXPECT_EQ(framer.OnData(f.data(), f.length), int32_t(head.size()) + c.takenAfterHead) << c.what;
    EXPECT_EQ(framer.Complete(), c.complete ? 1 : 0) << c.what;
    EXPECT_EQ(r.Joined(), head + c.body.substr(0, size_t(c.takenAfterHead))) << c.what;
  }
}

TEST(Framing, CreateMakesTheFramerOfTheType) {
  Recorder r;
  struct Case {
    int32_t framing;
    const char* kind;
  } cases[] = {{0, "close"}, {1, "close"}, {2, "length"}, {3, "chunk"}, {4, "close"}, {5, "multipart"}, {9, "close"}};
  // Types without a framer of their own, including the unknown 9, get the close framer, so the
  // caller receives a framer for each number listed.
  for (const Case& c : cases) {
    // The caller owns what Create returns; the Recorder is only borrowed and must outlive it.
    std::unique_ptr<nwFramer> f(nwFramer::Create(c.framing, &r));
    ASSERT_NE(f, nullptr);
    std::string kind = dynamic_cast<nwLengthFramer*>(f.get())      ? "length"
                       : dynamic_cast<nwChunkFramer*>(f.get())     ? "chunk"
                       : dynamic_cast<nwMultipartFramer*>(f.get()) ? "multipart"
                       : dynamic_cast<nwCloseFramer*>(f.get())     ? "close"
                                                                   : "?";
    EXPECT_EQ(kind, c.kind) << c.framing;
  }
}

}  // namespace
