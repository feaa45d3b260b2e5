// The multipart splitter: delimiters and part heads, the preamble, text
// that only looks like a delimiter, delimiters of no open level, base64 and
// quoted-printable parts, a nested level, the root part by "start", by
// "type" and by position, chunked multipart bodies, and multipart bodies
// made by Python's email package on a loopback peer. Every case is fed
// whole and in several splits: the reports must not depend on the split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/http/nwBodyHandlers.h"
#include "network/http/nwMultipartHandler.h"
#include "network/http/nwBodyReceiver.h"
#include "network/http/wire/nwRequestInfo.h"
#include "tests/network/http/body_receiver_util.h"

namespace {

using body::BodyTest;
using body::Exchange;
using body::kSplits;
using body::Split;
using body::SplitName;

using Log = std::vector<std::string>;

// Checks multipart decoding by feeding raw responses through an Exchange and comparing the
// recorder's event log and part list with expected ones. The written cases spell out their bytes
// in place, while the peer cases fetch theirs by key from CASES in this Python script. Binary(),
// QpText() and Head() rebuild in C++ what the script produces, so a change to BIN, QPTEXT or a
// part head here has to be made there too. policy.SMTP gives the messages CR LF line ends, and
// split() cuts off the message's own head and unfolds its Content-Type to one line for the HTTP
// head.
const char kPeer[] = R"PY(
import socket, threading, gzip
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.mime.application import MIMEApplication
from email.charset import Charset, QP
from email import policy

BIN = bytes((i * 7) % 256 for i in range(770))
QPTEXT = 'Caf\u00e9 cr\u00e8me = 100%\n' + 'long line ' * 12 + '\nend without newline'

def text(body, subtype='plain', cid=None):
    part = MIMEText(body, subtype)
    if cid:
        part['Content-ID'] = cid
    return part

def mixed():
    cs = Charset('utf-8')
    cs.body_encoding = QP
    outer = MIMEMultipart('mixed', 'OUTER-b')
    outer.preamble = 'This is the preamble.'
    outer.attach(text('plain part one\n'))
    outer.attach(MIMEApplication(BIN))
    outer.attach(MIMEText(QPTEXT, 'plain', cs))
    inner = MIMEMultipart('alternative', 'INNER-b')
    inner.attach(text('inner plain\n'))
    inner.attach(text('<p>inner html</p>\n', 'html'))
    outer.attach(inner)
    outer.attach(text('after nested\n'))
    return outer

def related_start():
    m = MIMEMultipart('related', 'REL-b', start='<root@x>', type='text/html')
    m.attach(text('<p>not the root</p>', 'html', '<other@x>'))
    m.attach(text('<p>the root</p>', 'html', '<root@x>'))
    m.attach(text('third', 'plain', '<third@x>'))
    return m

def related_type():
    m = MIMEMultipart('related', 'TYP-b', type='text/html')
    m.attach(text('plain first'))
    m.attach(text('<p>first html</p>', 'html'))
    m.attach(text('<p>second html</p>', 'html'))
    return m

def by_position():
    m = MIMEMultipart('mixed', 'POS-b')
    for word in ('one', 'two', 'three'):
        m.attach(text(word))
    return m

def split(msg):
    raw = msg.as_bytes(policy=policy.SMTP)
    body = raw.split(b'\r\n\r\n', 1)[1]
    return ' '.join(str(msg['Content-Type']).split()).encode(), body

def length_framed(msg):
    ctype, body = split(msg)
    return b'HTTP/1.1 200 OK\r\nContent-Type: ' + ctype + b'\r\nContent-Length: %d\r\n\r\n' % len(body) + body

def chunk_framed(msg):
    ctype, body = split(msg)
    out = b'HTTP/1.1 200 OK\r\nContent-Type: ' + ctype + b'\r\nTransfer-Encoding: chunked\r\n\r\n'
    for i in range(0, len(body), 100):
        piece = body[i:i + 100]
        out += b'%x\r\n' % len(piece) + piece + b'\r\n'
    return out + b'0\r\n\r\n'

TEXT = ''.join('line %d of the body\n' % i for i in range(3000)).encode()

def coded_parts():
    body = (b'--G\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n\r\n' + gzip.compress(TEXT) +
            b'\r\n--G\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n'
            b'5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n'
            b'\r\n--G\r\nContent-Type: text/plain\r\n\r\nplain\r\n--G--\r\n')
    return (b'HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=G\r\nContent-Length: %d\r\n\r\n'
            % len(body) + body)

def gzip_framed(msg):
    ctype, body = split(msg)
    gz = gzip.compress(body)
    return (b'HTTP/1.1 200 OK\r\nContent-Type: ' + ctype + b'\r\nContent-Encoding: gzip\r\n'
            b'Content-Length: %d\r\n\r\n' % len(gz) + gz)

def gzip_chunked(msg):
    ctype, body = split(msg)
    gz = gzip.compress(body)
    out = b'HTTP/1.1 200 OK\r\nContent-Type: ' + ctype + b'\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n'
    for i in range(0, len(gz), 64):
        piece = gz[i:i + 64]
        out += b'%x\r\n' % len(piece) + piece + b'\r\n'
    return out + b'0\r\n\r\n'

CASES = {
    'coded-parts': coded_parts(),
    'mixed-gzip': gzip_framed(mixed()),
    'mixed-gzip-chunked': gzip_chunked(mixed()),
    'mixed': length_framed(mixed()),
    'mixed-chunked': chunk_framed(mixed()),
    'related-start': length_framed(related_start()),
    'related-type': length_framed(related_type()),
    'by-position': length_framed(by_position()),
}

)PY";

// The same bytes as BIN in the script. Because 7 and 256 share no factor, 256 consecutive steps
// reach every byte value once, so the 770 bytes run through all values three times and end with 0
// and 7. Zero bytes, CR, LF and dashes are therefore part of the data that base64 has to carry.
std::string Binary() {
  std::string bytes;
  for (int i = 0; i < 770; ++i) bytes.push_back(char((i * 7) % 256));
  return bytes;
}

// QPTEXT of the script in UTF-8. The expected line ends are bare LF, because a quoted-printable
// part is delivered that way, unlike the 7bit parts, which keep CR LF.
std::string QpText() {
  // A hexadecimal escape takes in all hexadecimal digits that follow it; here the blank and the
  // letter m end the two escapes.
  std::string t = "Caf\xC3\xA9 cr\xC3\xA8me = 100%\n";
  // The repeats make a line of 120 characters, above the 76 that quoted-printable allows, so the
  // encoded text has soft line breaks that decoding must remove without a trace.
  for (int i = 0; i < 12; ++i) t += "long line ";
  return t + "\nend without newline";
}

// Builds the raw head text of a part in the order Python's email classes write the fields. The
// tests compare it as plain text, so order, case and the final line end count; the empty line that
// closes the head is not part of it.
std::string Head(const char* type, const char* encoding = "7bit") {
  return std::string("Content-Type: ") + type + "\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: " + encoding + "\r\n";
}

class MultipartTest : public BodyTest {};

// --------------------------------------------------------- written bodies

const char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n";

// Reads as the key to the event log. The first "begin" and "end" enclose the preamble, which is
// empty here and so gives no data line; then come the part's raw head, its root flag, its data and
// its end, and "close" marks the end of the level.
TEST_F(MultipartTest, OnePartInOrder) {
  // A new Exchange per split keeps parser state from leaking between runs.
  for (Split s : kSplits) {
    Exchange x;
    EXPECT_EQ(x.Feed(std::string(kHead) + "--B\r\nContent-Type: text/plain\r\n\r\nhello\r\n--B--", s), 0);
    // The data is one log entry even when it arrived byte by byte, because the recorder joins
    // neighbouring pieces. "complete -1" is what a response without a Content-Length reports.
    const Log want = {"headers 200", "begin", "end", "head:Content-Type: text/plain\r\n", "root 1", "data:hello", "end",
                      "close", "complete -1"};
    EXPECT_EQ(x.L().log, want) << SplitName(s);
    // The handler is still the receiver's next one after the body has completed, so its final
    // state can be read here. The close delimiter finishes it although no line end follows and
    // End() was not called.
    auto* handler = dynamic_cast<nwMultipartHandler*>(x.Receiver()->Next());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->State(), nwMultipartHandler::STATE_FINISHED) << SplitName(s);
  }
}

// Compares the full event log, so a missing, extra or reordered report fails as well as wrong
// data.
TEST_F(MultipartTest, WrittenBodies) {
  struct Case {
    const char* name;
    std::string body;
    Log log;
  };
  // The line end before a delimiter belongs to the delimiter: "x\r\n--B--" gives the data "x". In
  // the quoted-printable case "=3D" becomes "=", the "=" at the end of "soft=" joins it to "ly",
  // and the remaining line ends become LF, giving "a=b softly\n\nlast". In the base64 case the two
  // lines decode to "hello " and "world". The epilogue is taken but not reported. After "error 2"
  // neither "close" nor "complete" follows.
  const Case cases[] = {
      {"preamble is part data", "pre\r\namble\r\n--B\r\nX-A: 1\r\n\r\nx\r\n--B--\r\nepilogue",
       {"headers 200", "begin", "data:pre\r\namble", "end", "head:X-A: 1\r\n", "root 1", "data:x", "end", "close",
        "complete -1"}},
      // Text that only looks like a delimiter stays part data.
      {"another boundary in data", "--B\r\n\r\nab\r\n--Q--\r\ncd\r\n--B--",
       {"headers 200", "begin", "end", "root 1", "data:ab\r\n--Q--\r\ncd", "end", "close", "complete -1"}},
      {"delimiter text inside a line", "--B\r\n\r\nx--B y\r\n--B--",
       {"headers 200", "begin", "end", "root 1", "data:x--B y", "end", "close", "complete -1"}},
      {"CR inside the data", "--B\r\n\r\nline\r\rmore\r\n--B--",
       {"headers 200", "begin", "end", "root 1", "data:line\r\rmore", "end", "close", "complete -1"}},
      {"two parts, bare LF", "--B\nA: 1\n\none\n--B\nA: 2\n\ntwo\n--B--\n",
       {"headers 200", "begin", "end", "head:A: 1\n", "root 1", "data:one", "end", "head:A: 2\n", "root 0", "data:two",
        "end", "close", "complete -1"}},
      {"base64 lines", "--B\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8g\r\nd29ybGQ=\r\n--B--\r\n",
       {"headers 200", "begin", "end", "head:Content-Transfer-Encoding: base64\r\n", "root 1", "data:hello world", "end",
        "close", "complete -1"}},
      {"quoted-printable lines",
       "--B\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\na=3Db soft=\r\nly\r\n\r\nlast\r\n--B--",
       {"headers 200", "begin", "end", "head:Content-Transfer-Encoding: quoted-printable\r\n", "root 1",
        "data:a=b softly\n\nlast", "end", "close", "complete -1"}},
      // A delimiter line of no open level after a part read by lines.
      {"unknown boundary line", "--B\r\nContent-Transfer-Encoding: base64\r\n\r\naGk=\r\n--B\r\n--Q\r\nrest",
       {"headers 200", "begin", "end", "head:Content-Transfer-Encoding: base64\r\n", "root 1", "data:hi", "end",
        "error 2"}},
      {"unknown boundary line of a nested level",
       "--B\r\nContent-Type: multipart/mixed; boundary=I\r\n\r\n--I\r\nContent-Transfer-Encoding: base64\r\n\r\n"
       "aGk=\r\n--I\r\n--Q\r\nrest",
       {"headers 200", "begin", "end", "begin", "root 1", "end", "head:Content-Transfer-Encoding: base64\r\n", "root 1",
        "data:hi", "end", "error 2"}},
  };
  for (const Case& c : cases) {
    for (Split s : kSplits) {
      Exchange x;
      // Zero means that no bytes were left over, which holds for the error cases too: the text
      // after the unknown boundary line is taken without a report.
      EXPECT_EQ(x.Feed(std::string(kHead) + c.body, s), 0) << c.name;
      EXPECT_EQ(x.L().log, c.log) << c.name << " " << SplitName(s);
    }
  }
}

// With a Content-Length the final count is that of the raw body, delimiters included. Here it is
// 19: 7 bytes up to the data, 3 of data, 2 for the line end, 5 for the close delimiter and 2 for
// the last line end.
TEST_F(MultipartTest, ABodyLengthEndsTheBody) {
  const std::string body = "--B\r\n\r\nabc\r\n--B--\r\n";
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=B\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  for (Split s : kSplits) {
    Exchange x;
    EXPECT_EQ(x.Feed(head + body, s), 0);
    const Log want = {"headers 200", "begin", "end", "root 1", "data:abc", "end", "close",
                      "complete " + std::to_string(body.size())};
    EXPECT_EQ(x.L().log, want) << SplitName(s);
  }
}

// A body that ends before its close delimiter keeps every byte it sent:
// the tail held back while it might still begin a delimiter is part data
// once the stream or the body length ends. Bytes after the body length
// (the next response on the connection) are not taken.
TEST_F(MultipartTest, ABodyWithoutItsCloseDelimiterKeepsItsTail) {
  // Each tail stops at a different point of a possible delimiter line. "abc\r\n--B" matches the
  // boundary but has no line end yet, and "--B-" lacks its second dash, so neither is a delimiter.
  // The last two tails start directly after the part's head, where a delimiter needs no line end
  // of its own before it.
  const char* tails[] = {"abc", "abc\r", "abc\r\n", "abc\r\n-", "abc\r\n--", "abc\r\n--B", "abc\r\n--B-", "-", "--B"};
  const std::string next = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  for (const char* tail : tails) {
    const std::string body = std::string("--B\r\nX-A: 1\r\n\r\n") + tail;
    for (Split s : kSplits) {
      {
        Exchange x;  // ended by the stream
        EXPECT_EQ(x.Feed(std::string(kHead) + body, s), 0);
        // Without a length the handler cannot know that no more bytes will come, so the end of the
        // stream has to release the tail that it holds back.
        x.End();
        // An assertion rather than an expectation, because the next line reads the first element.
        ASSERT_EQ(x.L().parts.size(), 1u) << tail;
        EXPECT_EQ(x.L().parts[0].data, tail) << SplitName(s);
        EXPECT_EQ(x.L().log.back(), "complete -1") << tail << " " << SplitName(s);
      }
      {
        Exchange x;  // ended by its length, the next response behind it
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=B\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n";
        // Here the length ends the body without End(). The 40 bytes of the next response must come
        // back as not taken, whatever the split; a tail such as "abc\r\n--B" would otherwise be
        // continued by them.
        EXPECT_EQ(x.Feed(head + body + next, s), int32_t(next.size())) << tail << " " << SplitName(s);
        ASSERT_EQ(x.L().parts.size(), 1u) << tail;
        EXPECT_EQ(x.L().parts[0].data, tail) << SplitName(s);
        EXPECT_EQ(x.L().log.back(), "complete " + std::to_string(body.size())) << tail << " " << SplitName(s);
      }
    }
  }
}

// A part's head has a Content-Location of its own. The redirect target in the request info must
// stay the one from the response head, or the caller would follow the address of a part.
TEST_F(MultipartTest, ARedirectKeepsItsLocationThroughThePartHeads) {
  const std::string bytes =
      "HTTP/1.1 302 Found\r\nLocation: http://a.example/next\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\nContent-Location: http://b.example/part\r\n\r\nx\r\n--B--\r\n";
  for (Split s : kSplits) {
    Exchange x;
    x.Feed(bytes, s);
    EXPECT_EQ(x.L().log.front(), "headers 302");
    EXPECT_EQ(x.L().log.back(), "complete -1") << SplitName(s);
    EXPECT_STREQ(x.Info().location.GetText(), "http://a.example/next") << SplitName(s);
  }
}

// Shows the order in which the root is chosen: "start" wins over "type", and position counts when
// neither is given. In the first case part a is both first and text/html, yet b is the root
// because its Content-ID matches.
TEST_F(MultipartTest, TheRootPart) {
  struct Case {
    const char* name;
    const char* type;
    // Runs parallel to types and roots, with one entry per part. The building loop takes its count
    // from here, so types must not be shorter. An empty string leaves out the Content-ID line.
    std::vector<const char*> ids;
    std::vector<const char*> types;
    std::vector<int32_t> roots;
  };
  const Case cases[] = {
      {"start with angle brackets", "multipart/related; boundary=B; start=\"<b@x>\"; type=\"text/html\"",
       {"a@x", "b@x", "c@x"}, {"text/html", "text/html", "text/plain"}, {0, 1, 0}},
      {"start without angle brackets", "multipart/related; boundary=B; start=b@x", {"a@x", "b@x", "c@x"},
       {"text/plain", "text/plain", "text/plain"}, {0, 1, 0}},
      {"type only: the first of that type", "multipart/related; boundary=B; type=\"text/html\"", {"", "", ""},
       {"text/plain", "text/html", "text/html"}, {0, 1, 0}},
      {"position", "multipart/mixed; boundary=B", {"", "", ""}, {"text/html", "text/plain", "text/html"}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    std::string bytes = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.type + "\r\n\r\n";
    for (size_t i = 0; i < c.ids.size(); ++i) {
      bytes += "--B\r\nContent-Type: " + std::string(c.types[i]) + "\r\n";
      if (*c.ids[i]) bytes += "Content-ID: <" + std::string(c.ids[i]) + ">\r\n";
      bytes += "\r\npart\r\n";
    }
    bytes += "--B--\r\n";
    // The root flags are checked for the two extremes, the whole response at once and single
    // bytes.
    for (Split s : {Split::Whole, Split::Bytes}) {
      Exchange x;
      x.Feed(bytes, s);
      std::vector<int32_t> roots;
      for (const body::Part& p : x.L().parts) roots.push_back(p.root);
      EXPECT_EQ(roots, c.roots) << c.name << " " << SplitName(s);
    }
  }
}

// ------------------------------------------------------ bodies from a peer

class PeerMultipartTest : public MultipartTest {
 protected:
  // One peer serves all tests of the suite; it is made before the first test and deleted after the
  // last.
  static void SetUpTestSuite() { peer_ = new body::ResponsePeer(kPeer); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  static body::ResponsePeer* peer_;
};
// Null outside the suite's lifetime; the tests check the peer's port before they fetch anything.
body::ResponsePeer* PeerMultipartTest::peer_ = nullptr;

// The four framings carry the same message, so one table of expected parts serves them all,
// whether the multipart bytes come directly or out of a de-chunker, a decoder or both.
TEST_F(PeerMultipartTest, MixedBodyWithBase64QuotedPrintableAndANestedLevel) {
  ASSERT_NE(peer_->port(), 0);
  // Framed by its length, chunked, gzip-encoded, and both.
  for (const char* name : {"mixed", "mixed-chunked", "mixed-gzip", "mixed-gzip-chunked"}) {
    const std::string bytes = peer_->Fetch(name);
    ASSERT_FALSE(bytes.empty());
    // Holds the log of the whole feed as the reference for the other splits, so Split::Whole has
    // to come first in kSplits; otherwise a split would be compared with an empty log.
    Log first;
    for (Split s : kSplits) {
      Exchange x;
      EXPECT_EQ(x.Feed(bytes, s), 0) << name << " " << SplitName(s);
      const body::Recorder& l = x.L();
      EXPECT_EQ(l.preamble, "This is the preamble.") << name << " " << SplitName(s);
      // Seven parts: three before the nested level, the part that holds the level, its two inner
      // parts and the one after it.
      ASSERT_EQ(l.parts.size(), 7u) << name << " " << SplitName(s);
      struct Want {
        std::string head;
        int32_t root;
        std::string data;
      };
      // Root flags are given per level, so "inner plain" is a root as the first part of its own
      // level, although it stands fifth in the list. The part that holds the level has neither
      // head nor data.
      const Want want[] = {
          {Head("text/plain; charset=\"us-ascii\""), 1, "plain part one\r\n"},
          {Head("application/octet-stream", "base64"), 0, Binary()},
          {Head("text/plain; charset=\"utf-8\"", "quoted-printable"), 0, QpText()},
          {"", 0, ""},  // the nested level's part
          {Head("text/plain; charset=\"us-ascii\""), 1, "inner plain\r\n"},
          {Head("text/html; charset=\"us-ascii\""), 0, "<p>inner html</p>\r\n"},
          {Head("text/plain; charset=\"us-ascii\""), 0, "after nested\r\n"},
      };
      for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(l.parts[i].head, want[i].head) << name << " part " << i << " " << SplitName(s);
        EXPECT_EQ(l.parts[i].root, want[i].root) << name << " part " << i << " " << SplitName(s);
        // Difference gives an empty string when both texts are equal.
        EXPECT_EQ(body::Difference(l.parts[i].data, want[i].data), "") << name << " part " << i << " " << SplitName(s);
      }
      int begins = 0, closes = 0, errors = 0;
      for (const std::string& e : l.log) {
        begins += e == "begin";
        closes += e == "close";
        // rfind with position 0 can match at the start alone, which makes it a prefix test.
        errors += e.rfind("error", 0) == 0;
      }
      EXPECT_EQ(begins, 2);
      EXPECT_EQ(closes, 2);
      EXPECT_EQ(errors, 0);
      ASSERT_FALSE(l.log.empty());
      // Checks the prefix without the number, so the count after "complete" may be any here.
      EXPECT_EQ(l.log.back().rfind("complete ", 0), 0u) << l.log.back();
      // The log is the same however the bytes came.
      if (s == Split::Whole)
        first = l.log;
      else
        EXPECT_EQ(l.log, first) << name << " " << SplitName(s);
    }
  }
}

// The same choice of root as in TheRootPart, on messages written by Python. The related-start
// message also names the type text/html, which its first part has, but "start" still decides. The
// data shows that the flags belong to the right parts.
TEST_F(PeerMultipartTest, RootPartsOfEmailBodies) {
  ASSERT_NE(peer_->port(), 0);
  struct Case {
    const char* name;
    std::vector<int32_t> roots;
    std::vector<std::string> data;
  };
  const Case cases[] = {
      {"related-start", {0, 1, 0}, {"<p>not the root</p>", "<p>the root</p>", "third"}},
      {"related-type", {0, 1, 0}, {"plain first", "<p>first html</p>", "<p>second html</p>"}},
      {"by-position", {1, 0, 0}, {"one", "two", "three"}},
  };
  for (const Case& c : cases) {
    const std::string bytes = peer_->Fetch(c.name);
    ASSERT_FALSE(bytes.empty()) << c.name;
    for (Split s : kSplits) {
      Exchange x;
      x.Feed(bytes, s);
      std::vector<int32_t> roots;
      std::vector<std::string> data;
      for (const body::Part& p : x.L().parts) {
        roots.push_back(p.root);
        data.push_back(p.data);
      }
      EXPECT_EQ(roots, c.roots) << c.name << " " << SplitName(s);
      EXPECT_EQ(data, c.data) << c.name << " " << SplitName(s);
    }
  }
}

// Content-Encoding and Transfer-Encoding stand in the heads of single parts here, so decoding has
// to begin and end with the part and leave the delimiter after it to the multipart handler. The
// plain third part shows that no decoder stays active.
TEST_F(PeerMultipartTest, EncodedAndChunkedPartsAreDecoded) {
  ASSERT_NE(peer_->port(), 0);
  const std::string bytes = peer_->Fetch("coded-parts");
  ASSERT_FALSE(bytes.empty());
  std::string text;
  // Must match TEXT in the script: 3000 lines, 64890 bytes.
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of the body\n";
  for (Split s : kSplits) {
    Exchange x;
    EXPECT_EQ(x.Feed(bytes, s), 0) << SplitName(s);
    const body::Recorder& l = x.L();
    ASSERT_EQ(l.parts.size(), 3u) << SplitName(s);
    EXPECT_EQ(body::Difference(l.parts[0].data, text), "") << SplitName(s);
    EXPECT_EQ(l.parts[1].data, "hello world") << SplitName(s);
    EXPECT_EQ(l.parts[2].data, "plain") << SplitName(s);
    for (const std::string& e : l.log) EXPECT_NE(e.rfind("error", 0), 0u) << e << " " << SplitName(s);
    // The count is that of the body as sent, before the parts are decoded; the 4 is the empty
    // line's CR LF CR LF that ends the response head.
    EXPECT_EQ(l.log.back(), "complete " + std::to_string(bytes.size() - bytes.find("\r\n\r\n") - 4));
  }
}

}  // namespace
