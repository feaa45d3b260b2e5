// Message scanning and the body framers: the scanners on tables of cases
// (each also run on a buffer that holds more than the length it is given,
// so that a scan reading past its length shows), the framing type of heads,
// the four framers' pieces, whole and in pieces of every size down to one
// byte, and pipelined responses of a real nginx on loopback cut apart by
// the framers and their gzip bodies decoded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/http/wire/nwContentDecoder.h"
#include "network/http/wire/nwMessageFraming.h"
#include "tests/common/net/peer.h"

namespace {

// What a framer handed over, in order.
struct Event {
  char what;  // 'H' head, 'D' data
  std::string bytes;
  // For a head this is the head's length, or -1 when no end of head was found; for data it is the
  // count the framer passed.
  int32_t length;
  int32_t last;
  // Tells a closing notice without bytes (null pointer) from a data piece that merely has length
  // 0.
  bool null;
  bool operator==(const Event& o) const {
    return what == o.what && bytes == o.bytes && length == o.length && last == o.last && null == o.null;
  }
};
// GoogleTest prints events through this operator when a comparison fails. It has to stay in the
// namespace of Event, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.what << "(" << (e.null ? "null" : "\"" + e.bytes + "\"") << ", " << e.length << ", " << e.last << ")";
}
// The head text is ignored because Recorder keeps no bytes for a head event; only the length is
// compared.
Event Head(const std::string& /*head*/, int32_t length) { return {'H', "", length, 0, false}; }
Event Data(const std::string& bytes, int32_t last) { return {'D', bytes, int32_t(bytes.size()), last, false}; }
// The event Recorder stores for ResponseData(nullptr, 0, 1), by which a framer ends a message when
// it has no bytes left to mark as last.
Event End() { return {'D', "", 0, 1, true}; }

// Stands in for the reader of a response and logs each callback in order, so a test can compare
// the exact pieces and not just their sum.
class Recorder : public nwResponseReader {
 public:
  void ResponseData(const char* data, int32_t length, int32_t last) override {
    // A std::string must not be built from a null pointer or a negative length, so both become
    // empty text. The length is stored as it came, so a wrong count still fails the comparison.
    events.push_back({'D', data && length > 0 ? std::string(data, size_t(length)) : "", length, last, data == nullptr});
  }
  // The bytes are not copied here. The framers pass the head a second time as data, which is where
  // the tests check its text.
  void ResponseHead(const char*, int32_t headLength) override { events.push_back({'H', "", headLength, 0, false}); }
  // The bytes of every data piece, joined; the number of last pieces.
  std::string Joined() const {
    // The result begins with the head, since the framers send it through ResponseData too.
    std::string s;
    for (const Event& e : events)
      if (e.what == 'D') s += e.bytes;
    return s;
  }
  int Lasts() const {
    int n = 0;
    // The && yields 0 or 1, so a last flag of any nonzero value counts once.
    for (const Event& e : events) n += e.what == 'D' && e.last;
    return n;
  }
  std::vector<Event> events;
};

// The text in a buffer that continues with bytes which would change the
// answer if a scan read them.
struct Fenced {
  // The length covers only the text, while the buffer goes on with blank lines and hexadecimal
  // digits. For example "A\r\n" has no head end within its 3 bytes, but a scan that reads on sees
  // "A\r\n\r\n" and reports one at 1.
  explicit Fenced(const std::string& text, const std::string& beyond = "\r\n\r\n\n\n0123abcdef") : bytes(text + beyond),
                                                                                                   length(int32_t(text.size())) {}
  const char* data() const { return bytes.data(); }
  std::string bytes;
  int32_t length;
};

// The result points at the first character of the line ends that close the head, and kind is how
// many characters they take, so the body starts at offset + kind. In the "HTTP/1.1 200 OK" case
// that is 15 + 2 + 4 = 21, and the body would start at 25. The kind stops at 7: the case with nine
// line end characters leaves the last two to the body.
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
    // No case expects -5, so a scan that leaves kind unset fails, also where nothing is found and
    // 0 is due.
    int32_t kind = -5;
    const char* end = nw_FindHeadEnd(f.data(), f.length, &kind);
    EXPECT_EQ(end ? int32_t(end - f.data()) : -1, c.at) << "'" << c.text << "'";
    EXPECT_EQ(kind, c.kind) << "'" << c.text << "'";
  }
  // Null text must be noticed before the length is trusted, and a null kind pointer must be
  // accepted here.
  EXPECT_EQ(nw_FindHeadEnd(nullptr, 10, nullptr), nullptr);
}

// A CR alone does not end a line: "a\rb\n" ends at 3 with kind 1. A CR as the final byte gives
// "not found", since its LF may still come. With CR LF the offset is that of the CR and kind is 2.
// The needles of the second table are all in lower case; only the text varies its case.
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
    // This tail completes a needle past the length: "xab" followed by "c" would give "abc" at 1.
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

// Both parsers return 1 or 0 and write 0 to the value on failure. They refuse what does not fit an
// int32_t: 2147483648 and hexadecimal 80000000 are each one too many. Neither looks past a line
// end for its number, so "\r\n42" and "\n5" fail.
TEST(Framing, ParseDecimalAndChunkSize) {
  struct Case {
    std::string text;
    int32_t max;
    int32_t ok, value;
  };
  // Text before the digits is skipped, so a whole header line can be given: "Length: 1234\r\n"
  // yields 1234.
  const Case decimals[] = {
      {" 5", 10, 1, 5},         {"Length: 1234\r\n", 10, 1, 1234}, {"abc", 10, 0, 0},
      {"\r\n42", 10, 0, 0},     {"12345678901", 10, 0, 0},         {"2147483647", 10, 1, 2147483647},
      {"2147483648", 10, 0, 0}, {"", 10, 0, 0},                    {"007", 3, 1, 7},
  };
  for (const Case& c : decimals) {
    // Digits follow directly, so reading past the length changes the value: "007" would become
    // 00799.
    Fenced f(c.text, "99");
    // The start value of -1 shows that a failed parse really stores 0.
    int32_t v = -1;
    EXPECT_EQ(nw_ParseDecimal(f.data(), f.length, c.max, &v), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
  }
  // Blanks around the digits and an extension after ';' are passed over, so "A;ext=1" gives 10.
  // The limit counts leading zeros: "00000000005" has eleven digits and fails although its value
  // is 5.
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

// Chunked coding wins over a length, and a length wins over "Connection: close", whatever the
// order of the lines. Names count only at the start of a line inside the head.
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
    // The bytes beyond the length would finish an unfinished head and then offer a chunked header,
    // so reading on turns NONE or INCOMPLETE into another answer.
    Fenced f(c.head, "\r\n\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_EQ(nw_GetFraming(f.data(), f.length), c.framing) << c.what;
  }
  // Null text gives NONE and not INCOMPLETE, which is the answer for a head that has begun but
  // lacks its end.
  EXPECT_EQ(nw_GetFraming(nullptr, 10), NW_FRAMING_NONE);
  // The end of the head lies beyond the bytes given.
  Fenced cut("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r");
  EXPECT_EQ(nw_GetFraming(cut.data(), cut.length), NW_FRAMING_INCOMPLETE);
}

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";  // 38 bytes

// OnData returns how many bytes it took; the rest stays with the caller as the start of the next
// response. With the 38-byte head and a body of 5 the answer is 43, whatever follows. An
// unfinished head gives 0 and no event, so the caller must offer the same bytes again together
// with more.
TEST(Framing, LengthFramerPieces) {
  ASSERT_EQ(kHead.size(), 38u);
  struct Case {
    const char* what;
    std::vector<std::string> calls;
    // One entry for each call, the bytes taken by it.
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
    size_t before = r.events.size();
    framer.OnClose();
    // This also holds for the case whose head never ended: the close still delivers one last
    // event, though no head was reported.
    EXPECT_EQ(r.events.size(), before + (complete ? 0 : 1)) << c.what;
    if (!complete) {
      EXPECT_EQ(r.events.back(), End()) << c.what;
    }
  }
}

// "Content-Length: x" holds no number, so there is no count to stop at. The framer takes all it is
// given and never completes by itself; only OnClose sends the last piece.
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
  // Letters that change with the position let a lost, repeated or shifted piece show in the joined
  // text.
  for (size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 26);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  const std::string stream = head + body + "HTTP/1.1 200 OK\r\n";
  for (int32_t k = 1; k <= 40; ++k) {
    Recorder r;
    nwLengthFramer framer(&r);
    int32_t at = 0;
    // The first call carries the whole head plus k body bytes. A shorter one would be answered
    // with 0, as the length framer takes nothing before the head is complete.
    int32_t first = int32_t(head.size()) + k;
    while (!framer.Complete() && at < int32_t(stream.size())) {
      // The last call usually offers more than the body still needs. With k = 7, 994 body bytes go
      // in full pieces; then 7 are offered and only 6 taken, the seventh being the next response's
      // "H".
      int32_t n = std::min<int32_t>(at == 0 ? first : k, int32_t(stream.size()) - at);
      int32_t taken = framer.OnData(stream.data() + at, n);
      // Stops the test here, because a framer that takes nothing would keep this loop running
      // forever.
      ASSERT_GT(taken, 0) << k;
      ASSERT_LE(taken, n) << k;
      at += taken;
    }
    EXPECT_EQ(at, int32_t(head.size() + body.size())) << k;
    EXPECT_EQ(r.Joined(), head + body) << k;
    EXPECT_EQ(r.Lasts(), 1) << k;
    // Together with the count above, this shows that nothing was sent after the last piece.
    EXPECT_EQ(r.events.back().last, 1) << k;
  }
}

// Responses with status 204 and 304 carry no body, so the head itself is the last data piece and
// later bytes are refused. With another status the head and the bytes behind it arrive as one
// piece, unlike in the length framer, which sends the head separately. The status must match as a
// whole number: 2040 is not 204.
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
      EXPECT_EQ(framer.OnData("more", 4), 0) << c.status;
      // After a complete message the close must add no event, which the comparison below would
      // show.
      framer.OnClose();
    } else {
      EXPECT_EQ(taken, h + 4) << c.status;
      EXPECT_EQ(framer.OnData("more", 4), 4) << c.status;
      framer.OnClose();
      expect = {Head(head, h), Data(head + "rest", 0), Data("more", 0), End()};
    }
    EXPECT_EQ(r.events, expect) << c.status;
  }
  // Bytes without an end of head: the head is reported as not found and the
  // bytes run to the close.
  Recorder r;
  // The length framer waits for the end of the head; this one takes the bytes at once and reports
  // a head length of -1, which readers must not use as a size.
  nwCloseFramer framer(&r);
  Fenced f("HTTP/1.1 200 OK\r\nX: y");
  EXPECT_EQ(framer.OnData(f.data(), f.length), f.length);
  framer.OnClose();
  std::vector<Event> expect = {Head("", -1), Data("HTTP/1.1 200 OK\r\nX: y", 0), End()};
  EXPECT_EQ(r.events, expect);
}

const std::string kChunkHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Each part of the coding arrives as its own piece: size line, data, the line end after the data,
// the zero size line, then the trailer with its blank line. For "5\r\nhello\r\n0\r\n\r\n" that is
// 3 + 5 + 2 + 3 + 2 = 15 bytes taken. A size line of more than 10 characters is refused even when
// split: after "000000" is taken, "000005" would make 12, so the second call returns 0.
TEST(Framing, ChunkFramerPieces) {
  const int32_t h = int32_t(kChunkHead.size());
  struct Case {
    const char* what;
    std::vector<std::string> calls;  // the first call begins with the head
    std::vector<int32_t> results;    // without the head
    std::vector<std::string> pieces;
    int32_t lastPiece;  // index of the piece marked last, -1 none
    // What GetState gives after the calls: 0 where the body ended, 5 where a size line was
    // refused, 1 where a whole chunk has passed and no further size line came.
    int32_t state;
    // The sum of the sizes read from the size lines, without the bytes of the coding itself.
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
  for (const Case& c : cases) {
    Recorder r;
    nwChunkFramer framer(&r);
    for (size_t i = 0; i < c.calls.size(); ++i) {
      // The table leaves out the head, so it is put before the first call only, and its length is
      // added to that call's expected result.
      std::string bytes = (i == 0 ? kChunkHead : "") + c.calls[i];
      Fenced f(bytes);
      EXPECT_EQ(framer.OnData(f.data(), f.length), c.results[i] + (i == 0 ? h : 0)) << c.what << " call " << i;
    }
    // Must stop the case, since the next lines index two events and then build a range from the
    // third.
    ASSERT_GE(r.events.size(), 2u) << c.what;
    EXPECT_EQ(r.events[0], Head(kChunkHead, h)) << c.what;
    EXPECT_EQ(r.events[1], Data(kChunkHead, 0)) << c.what;
    std::vector<Event> expect;
    for (size_t i = 0; i < c.pieces.size(); ++i) expect.push_back(Data(c.pieces[i], int32_t(i) == c.lastPiece));
    EXPECT_EQ(std::vector<Event>(r.events.begin() + 2, r.events.end()), expect) << c.what;
    EXPECT_EQ(framer.GetState(), c.state) << c.what;
    EXPECT_EQ(framer.ChunkSizeSum(), c.sizeSum) << c.what;
    // An error is final: even a proper size line is refused afterwards, because the framer can no
    // longer tell where a chunk begins.
    if (c.state == nwChunkFramer::kError) {
      EXPECT_EQ(framer.OnData("5\r\n", 3), 0) << c.what << ": nothing more is taken";
    }
  }
}

// A chunked body with a trailer, in pieces of every size from 1 to 30: the
// same bytes in the same order, one last piece, the next response not taken.
TEST(Framing, ChunkFramerInPiecesOfEverySize) {
  std::string body;
  // The sizes give size lines of one to four hexadecimal digits (1, 10, ff, 1000, 3), so small
  // pieces cut inside the digits as well as inside the data.
  for (int size : {1, 16, 255, 4096, 3}) {
    char line[16];
    std::snprintf(line, sizeof line, "%x\r\n", size);
    body += line;
    for (int i = 0; i < size; ++i) body += char('A' + i % 23);
    body += "\r\n";
  }
  // Two trailer lines before the blank line: the end of the first must not be mistaken for the end
  // of the message.
  body += "0\r\nExpires: never\r\nX: y\r\n\r\n";
  const std::string stream = kChunkHead + body + "HTTP/1.1 200 OK\r\n\r\n";
  for (int32_t k = 1; k <= 30; ++k) {
    Recorder r;
    nwChunkFramer framer(&r);
    int32_t at = 0;
    while (!framer.Complete() && at < int32_t(stream.size())) {
      // The head goes in whole with the first k bytes; from then on each call offers k bytes, or
      // what is left of the stream.
      int32_t n = std::min<int32_t>(at == 0 ? int32_t(kChunkHead.size()) + k : k, int32_t(stream.size()) - at);
      int32_t taken = framer.OnData(stream.data() + at, n);
      ASSERT_GT(taken, 0) << k << " at " << at;
      at += taken;
    }
    EXPECT_EQ(at, int32_t(kChunkHead.size() + body.size())) << k;
    EXPECT_EQ(r.Joined(), kChunkHead + body) << k;
    EXPECT_EQ(r.Lasts(), 1) << k;
    // The sum is 4371 and counts data only.
    EXPECT_EQ(framer.ChunkSizeSum(), 1 + 16 + 255 + 4096 + 3) << k;
    // Counts everything after the head, with size lines, line ends and trailer: 4428 bytes here
    // against 4371 of data.
    EXPECT_EQ(framer.BytesPassed(), int64_t(body.size())) << k;
  }
}

// The connection ends after 3 of 5 chunk bytes, and the reader still gets a last piece. The last
// flag therefore means that no more will come, not that the body is whole.
TEST(Framing, ChunkFramerEndsWithTheConnection) {
  Recorder r;
  nwChunkFramer framer(&r);
  std::string bytes = kChunkHead + "5\r\nhel";
  EXPECT_EQ(framer.OnData(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
  framer.OnClose();
  EXPECT_EQ(r.events.back(), End());
  EXPECT_EQ(r.Lasts(), 1);
}

// The boundary follows another quoted parameter, so it has to be found by its name and not by the
// first quote.
const std::string kMultiHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/related; type=\"text/html\"; boundary=\"xYz\"\r\n\r\n";
// The first part holds the closing delimiter in the middle of a line, where it must not end the
// message. The real one starts a line and has no line end after it.
const std::string kMultiBody =
    "--xYz\r\nContent-Type: text/html\r\n\r\n<p>--xYz-- in text</p>\r\n--xYz\r\nContent-Type: text/plain\r\n\r\nb\r\n--xYz--";

// The message ends with the last '-' of the delimiter. The line end behind it is not part of the
// body: it stays with the caller and is refused when offered later.
TEST(Framing, MultipartFramerEndsAtTheClosingDelimiter) {
  const int32_t h = int32_t(kMultiHead.size());
  Recorder r;
  nwMultipartFramer framer(&r);
  Fenced f(kMultiHead + kMultiBody + "\r\nHTTP/1.1");
  EXPECT_EQ(framer.OnData(f.data(), f.length), h + int32_t(kMultiBody.size()));
  // Built from the boundary without its quotes, with "--" on both sides.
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
  // Wherever the cut falls, the first part is passed on at once, so the framer has to remember how
  // it ended. With cut = end - 1 the first call ends in "--xYz-" and the second takes a single
  // '-'. A cut just before the "--xYz--" inside the paragraph puts that text at the start of a
  // call but not of a line, so it must not count as the end.
  for (int32_t cut = h + 1; cut < end; ++cut) {
    Recorder r;
    nwMultipartFramer framer(&r);
    EXPECT_EQ(framer.OnData(stream.data(), cut), cut) << cut;
    EXPECT_EQ(framer.Complete(), 0) << cut;
    EXPECT_EQ(framer.OnData(stream.data() + cut, int32_t(stream.size()) - cut), end - cut) << cut;
    EXPECT_EQ(r.Joined(), kMultiHead + kMultiBody) << cut;
    EXPECT_EQ(r.Lasts(), 1) << cut;
    EXPECT_EQ(framer.BytesPassed(), int64_t(kMultiBody.size())) << cut;
  }
}

// The start of the body counts as the start of a line, so "--b--" alone is a complete body.
// Without a usable boundary the head is still taken and passed on, but no body byte is: a boundary
// of 71 characters is treated like a missing one.
TEST(Framing, MultipartFramerBoundaries) {
  struct Case {
    const char* what;
    std::string type;
    std::string body;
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

// Length, chunked and multipart have framers of their own; the other numbers tried, including the
// unknown 9, get the close framer, so Create gives a usable object for each of them.
TEST(Framing, CreateMakesTheFramerOfTheType) {
  Recorder r;
  struct Case {
    int32_t framing;
    const char* kind;
  } cases[] = {{0, "close"}, {1, "close"}, {2, "length"}, {3, "chunk"}, {4, "close"}, {5, "multipart"}, {9, "close"}};
  for (const Case& c : cases) {
    // Create hands over ownership, and the unique_ptr deletes the framer through its base class.
    std::unique_ptr<nwFramer> f(nwFramer::Create(c.framing, &r));
    ASSERT_NE(f, nullptr);
    // Create returns the base type, so the class actually made is found by trying casts.
    std::string kind = dynamic_cast<nwLengthFramer*>(f.get())      ? "length"
                       : dynamic_cast<nwChunkFramer*>(f.get())     ? "chunk"
                       : dynamic_cast<nwMultipartFramer*>(f.get()) ? "multipart"
                       : dynamic_cast<nwCloseFramer*>(f.get())     ? "close"
                                                                   : "?";
    EXPECT_EQ(kind, c.kind) << c.framing;
  }
}

// --- A real server --------------------------------------------------------

// One response cut from a connection's bytes.
struct CutResponse {
  int32_t framing = -1;
  std::string head;
  std::string body;  // the bytes after the head, as framed
  bool complete = false;  // ended by its own framing, not by the close
};

// Cuts the responses out of everything a connection delivered, as the
// pipelined session does: the framing type of each head, its framer fed
// with the head and then `piece` bytes at a time; what a framer does not
// take begins the next response.
std::vector<CutResponse> CutApart(const std::string& stream, int32_t piece) {
  std::vector<CutResponse> out;
  size_t at = 0;
  while (at < stream.size()) {
    const char* start = stream.data() + at;
    // Everything not yet cut is offered, later responses included, so the scans below must stop at
    // the first head.
    const int32_t left = int32_t(stream.size() - at);
    CutResponse c;
    c.framing = nw_GetFraming(start, left);
    Recorder r;
    std::unique_ptr<nwFramer> framer(nwFramer::Create(c.framing, &r));
    int32_t kind = 0;
    const char* headEnd = nw_FindHeadEnd(start, left, &kind);
    // Offset plus kind is the full size of the head: for a head like kHead 34 + 4 = 38, so a piece
    // of 7 makes a first call of 45 bytes. Without an end of head all the bytes are offered at
    // once.
    int32_t first = headEnd ? int32_t(headEnd - start) + kind + piece : left;
    int32_t taken = 0;
    while (!framer->Complete() && taken < left) {
      int32_t n = std::min(taken == 0 ? first : piece, left - taken);
      int32_t t = framer->OnData(start + taken, n);
      // A framer in error, or one that waits for more head, takes nothing; offering the same bytes
      // again would never end.
      if (t <= 0) break;
      taken += t;
    }
    // Read before OnClose, so that it tells a message ended by its own framing from one ended by
    // the connection.
    c.complete = framer->Complete() == 1;
    if (!c.complete) framer->OnClose();
    // With nothing taken the outer loop would stand still, and a head length of -1 would turn into
    // a huge size in the substr calls below. The responses cut so far are kept.
    if (taken == 0 || r.events.empty() || r.events[0].length < 0) break;
    std::string all = r.Joined();
    // The joined data begins with the head, so the length from the head event is where head and
    // body part.
    c.head = all.substr(0, size_t(r.events[0].length));
    c.body = all.substr(size_t(r.events[0].length));
    out.push_back(c);
    at += size_t(taken);
  }
  return out;
}

// The payload of a chunked body ("" with ok false when it is malformed).
std::string Dechunk(const std::string& body, bool* ok) {
  std::string out;
  size_t at = 0;
  *ok = false;
  for (;;) {
    size_t eol = body.find("\r\n", at);
    if (eol == std::string::npos) return out;
    int32_t size = 0;
    // Only the characters before the line end are parsed, with at most 8 digits allowed.
    if (!nw_ParseChunkSize(body.data() + at, int32_t(eol - at), 8, &size)) return out;
    at = eol + 2;
    // Trailer lines are not examined; the check after the loop only wants the body to end in a
    // line end. At least "0\r\n" has been read by then, so size() - 2 cannot wrap.
    if (size == 0) break;
    // The data and its line end must both lie inside the body; a body cut short returns what was
    // decoded so far with ok still false.
    if (at + size_t(size) + 2 > body.size()) return out;
    out.append(body, at, size_t(size));
    at += size_t(size) + 2;
  }
  *ok = body.compare(body.size() - 2, 2, "\r\n") == 0;
  return out;
}

// Inflates a body through the content decoder, 1460 bytes of input and
// 32 KiB of output at a time.
std::string Inflate(const std::string& body, bool* ok) {
  std::string out;
  *ok = false;
  nwContentDecoder* d = nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
  // Create is given the whole body, yet the loop below feeds it again from byte 0.
  nwContentDecoder::Create(&d, bytes, int32_t(body.size()));
  // Without a decoder the result is empty and ok stays false, so callers must look at ok and not
  // only at the text.
  if (!d) return out;
  std::vector<uint8_t> buffer(32768);
  bool failed = false;
  for (size_t at = 0; at < body.size() && !failed; at += 1460) {
    int32_t n = int32_t(std::min<size_t>(1460, body.size() - at));
    if (!fw_Succeeded(d->SetInput(bytes + at, n))) failed = true;
    // The output has to be drained before the next input is set, since a slice of 1460 bytes can
    // inflate to more than one buffer. Starting at 1 only gets the loop going; a length of 0 from
    // Decode ends it.
    for (int32_t length = 1; !failed && length > 0;) {
      // The length goes in as the room in the buffer and comes back as the bytes produced, so it
      // must be set anew for each call.
      length = int32_t(buffer.size());
      if (!fw_Succeeded(d->Decode(buffer.data(), &length))) failed = true;
      // Runs after a failed Decode too, so the max keeps a negative length from becoming a huge
      // size.
      out.append(reinterpret_cast<const char*>(buffer.data()), size_t(std::max(length, 0)));
    }
  }
  *ok = !failed && d->Finished() == 1;
  // The caller owns the decoder. Failures only set a flag instead of returning, so this line is
  // reached on every path that has one.
  delete d;
  return out;
}

// Makes the same text on every run from a fixed start value. The varying numbers keep the lines
// from being plain repeats, and the cut to n bytes may fall inside a line.
std::string PageText(size_t n) {
  std::string s;
  for (uint32_t x = 7; s.size() < n;) {
    // Relies on unsigned arithmetic wrapping at 32 bits, so x must stay a uint32_t.
    x = x * 1103515245u + 12345u;
    s += "<li><a href=\"/item/" + std::to_string(x % 9973) + "\">item " + std::to_string(x % 131) + "</a></li>\n";
  }
  return s.substr(0, n);
}

// Starts an nginx with three text files for each test. By default nginx compresses only text/html
// and only for HTTP/1.1 requests; the gzip_types and gzip_http_version settings extend this to the
// .txt files and to the HTTP/1.0 test.
class FramingNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    big_ = PageText(300000);
    small_ = PageText(5000);
    server_ = std::make_unique<peer::NginxServer>(
        "    server_tokens off;\n    gzip on;\n    gzip_http_version 1.0;\n    gzip_min_length 16;\n"
        "    gzip_types text/plain;\n    keepalive_timeout 15s;\n",
        std::vector<std::pair<std::string, std::string>>{
            {"www/big.txt", big_}, {"www/small.txt", small_}, {"www/empty.txt", ""}},
        60);
    // A fatal failure in SetUp keeps the test body from running against a server that is not
    // there.
    ASSERT_NE(server_->port(), 0) << "nginx did not come up";
  }
  // Each header line in extra must bring its own line end; the final "\r\n" is then the blank line
  // that ends the request.
  std::string Get(const std::string& path, const std::string& extra = "", const char* version = "HTTP/1.1") {
    return "GET " + path + " " + version + "\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
  }

  std::string big_, small_;
  std::unique_ptr<peer::NginxServer> server_;
};

// Five pipelined requests on one connection: chunked gzip, plain lengths, an
// empty body, a 404, and a last chunked gzip answer that also says
// "Connection: close" (chunked framing wins). Cut in pieces of several
// sizes, every response ends where the next begins, and every body is the
// file again.
TEST_F(FramingNginx, PipelinedResponsesAreCutApartAndDecoded) {
  const std::string gzip = "Accept-Encoding: gzip\r\n";
  // Only the first and last requests accept gzip, so the others come uncompressed with their
  // length. The last one asks for the close, so nginx ends the connection after it and does not
  // hold it open for the keepalive time.
  const std::string stream = server_->FetchAll(Get("/big.txt", gzip) + Get("/small.txt") + Get("/empty.txt") +
                                               Get("/missing.txt") + Get("/big.txt", gzip + "Connection: close\r\n"));
  ASSERT_FALSE(stream.empty());
  // One byte cuts every line and delimiter apart; 65536 reaches beyond the 5000-byte answer into
  // those behind it, so the framers have to leave bytes untaken.
  for (int32_t piece : {1, 1460, 65536}) {
    std::vector<CutResponse> cut = CutApart(stream, piece);
    // Must stop the test, as responses up to index 4 are used below.
    ASSERT_EQ(cut.size(), 5u) << piece;
    const int32_t framings[] = {NW_FRAMING_CHUNKED, NW_FRAMING_LENGTH, NW_FRAMING_LENGTH, NW_FRAMING_LENGTH,
                                NW_FRAMING_CHUNKED};
    size_t total = 0;
    for (size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(cut[i].framing, framings[i]) << piece << " response " << i << "\n" << cut[i].head;
      EXPECT_TRUE(cut[i].complete) << piece << " response " << i;
      total += cut[i].head.size() + cut[i].body.size();
    }
    EXPECT_EQ(total, stream.size()) << piece << ": every byte belongs to one response";
    EXPECT_NE(cut[4].head.find("Connection: close"), std::string::npos);
    for (size_t i : {size_t(0), size_t(4)}) {
      bool dechunked = false, inflated = false;
      std::string payload = Dechunk(cut[i].body, &dechunked);
      EXPECT_TRUE(dechunked) << piece << " response " << i;
      std::string text = Inflate(payload, &inflated);
      EXPECT_TRUE(inflated) << piece << " response " << i;
      // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not 300000
      // characters of text.
      EXPECT_TRUE(text == big_) << piece << " response " << i << ": " << text.size() << " of " << big_.size();
    }
    EXPECT_TRUE(cut[1].body == small_) << piece;
    EXPECT_EQ(cut[2].body, "") << piece;
    EXPECT_EQ(cut[3].head.compare(0, 12, "HTTP/1.1 404"), 0) << piece;
  }
}

// An HTTP/1.0 gzip answer has no length: read to the close, then decoded.
TEST_F(FramingNginx, AnAnswerWithoutLengthRunsToTheClose) {
  const std::string stream = server_->FetchAll(Get("/big.txt", "Accept-Encoding: gzip\r\n", "HTTP/1.0"));
  std::vector<CutResponse> cut = CutApart(stream, 4096);
  ASSERT_EQ(cut.size(), 1u);
  // Both types are accepted, since it depends on whether the head says "Connection: close"; either
  // way the body runs to the end of the connection.
  EXPECT_TRUE(cut[0].framing == NW_FRAMING_CLOSE || cut[0].framing == NW_FRAMING_NONE) << cut[0].head;
  // False is the right answer here: nothing in the message marks its end, so only OnClose could
  // finish it.
  EXPECT_FALSE(cut[0].complete);
  bool inflated = false;
  EXPECT_TRUE(Inflate(cut[0].body, &inflated) == big_);
  EXPECT_TRUE(inflated);
}

// What nginx will not send: a head with both a Content-Length and a
// chunked coding (chunked wins; the length is wrong on purpose), raw and
// zlib-wrapped deflate from Python's zlib, a gzip body with a file name,
// all pipelined in one send and followed at once by the next response.
const char kDeflatePeer[] = R"PY(
import gzip, io, socket, zlib
from peer_socket import listen
text = (b"<p>" + b"abcdefghij" * 50 + b"</p>\n") * 400
def deflate(wbits):
    c = zlib.compressobj(6, zlib.DEFLATED, wbits)
    return c.compress(text) + c.flush()
def chunked(body, n=1000):
    out = b""
    for i in range(0, len(body), n):
        part = body[i:i + n]
        out += b"%x\r\n" % len(part) + part + b"\r\n"
    return out + b"0\r\nX-Trailer: yes\r\n\r\n"
named = io.BytesIO()
with gzip.GzipFile(filename="page.html", mode="wb", fileobj=named, mtime=0) as g:
    g.write(text)
raw, wrapped, gz = deflate(-15), deflate(15), named.getvalue()
answers = [
    b"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nTransfer-Encoding: chunked\r\nContent-Encoding: deflate\r\n\r\n" + chunked(wrapped),
    b"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: %d\r\n\r\n" % len(raw) + raw,
    b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n" % len(gz) + gz,
]
s = listen()
c, _ = s.accept()
c.settimeout(10)
seen = b""
while seen.count(b"\r\n\r\n") < 3:
    d = c.recv(65536)
    if not d:
        break
    seen += d
c.sendall(b"".join(answers))
c.close()
)PY";

TEST(FramingPython, DeflateBodiesAndAChunkedHeadWithALengthFromAPythonPeer) {
  // Builds the same text as the script: a paragraph of 3 + 500 + 5 = 508 bytes, 400 times, 203200
  // in all. A change on one side has to be made on the other.
  std::string paragraph = "<p>";
  for (int k = 0; k < 50; ++k) paragraph += "abcdefghij";
  paragraph += "</p>\n";
  std::string text;
  for (int i = 0; i < 400; ++i) text += paragraph;
  peer::Process server({"-c", kDeflatePeer}, 30);
  int port = peer::ReadPort(server);
  ASSERT_GT(port, 0);
  std::string request;
  // The script answers only after it has seen three blank lines, so all three requests must be
  // sent before any answer is awaited.
  for (int i = 0; i < 3; ++i) request += "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string stream = peer::FetchAll(port, request);
  ASSERT_FALSE(stream.empty());
  for (int32_t piece : {7, 1460}) {
    std::vector<CutResponse> cut = CutApart(stream, piece);
    ASSERT_EQ(cut.size(), 3u) << piece;
    // If the false Content-Length of 12 were followed, the second response would be looked for 12
    // bytes into the first body, and the count of three above would not hold.
    EXPECT_EQ(cut[0].framing, NW_FRAMING_CHUNKED);
    EXPECT_EQ(cut[1].framing, NW_FRAMING_LENGTH);
    EXPECT_EQ(cut[2].framing, NW_FRAMING_LENGTH);
    bool dechunked = false;
    std::string wrapped = Dechunk(cut[0].body, &dechunked);
    EXPECT_TRUE(dechunked) << piece;
    // The leading "\r\n" is the line end after the data of the final chunk.
    const std::string end = "\r\n0\r\nX-Trailer: yes\r\n\r\n";  // the message ends with its trailer
    // Guards the subtraction in the next line, which would wrap for a shorter body.
    ASSERT_GE(cut[0].body.size(), end.size());
    EXPECT_EQ(cut[0].body.substr(cut[0].body.size() - end.size()), end) << piece;
    for (size_t i = 0; i < 3; ++i) {
      bool inflated = false;
      // The first body still carries its chunk coding, so its dechunked payload is used; the other
      // two are compressed data as they stand.
      std::string decoded = Inflate(i == 0 ? wrapped : cut[i].body, &inflated);
      EXPECT_TRUE(inflated) << piece << " response " << i;
      EXPECT_TRUE(decoded == text) << piece << " response " << i << ": " << decoded.size() << " of " << text.size();
    }
  }
  // Exit status 0 shows that the script ran to its end; a Python exception, such as its socket
  // timing out, would give another status.
  EXPECT_EQ(server.Wait(5000), 0);
}

}  // namespace
