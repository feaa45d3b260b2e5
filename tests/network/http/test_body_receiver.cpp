// The body receiver: status line and head, interim answers, bodies framed
// by their length, the de-chunker's cases, the handler chain for chunked
// and encoded bodies (real gzip and deflate made by a Python peer), and the
// end of the stream. Every case is fed whole and in several splits: the
// reports must not depend on how the bytes arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "network/http/nwBodyHandlers.h"
#include "network/http/nwBodyReceiver.h"
#include "network/http/wire/nwMessageFraming.h"
#include "network/http/wire/nwRequestInfo.h"
#include "tests/network/http/body_receiver_util.h"

namespace {

using body::BodyTest;
using body::Exchange;
using body::kSplits;
using body::Split;
using body::SplitName;

// The served responses. TEXT is the plain body every encoded response
// carries.
const char kPeer[] = R"PY(
import socket, sys, gzip, zlib, threading

TEXT = ''.join('line %d of the body\n' % i for i in range(3000)).encode()

def chunked(body, size):
    out = b''
    for i in range(0, len(body), size):
        piece = body[i:i + size]
        out += b'%x\r\n' % len(piece) + piece + b'\r\n'
    return out + b'0\r\n\r\n'

def raw_deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()

GZ = gzip.compress(TEXT)
CASES = {
    'continue': b'HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok',
    'gzip-chunked': b'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n'
                    b'Transfer-Encoding: chunked\r\n\r\n' + chunked(GZ, 1000),
    'gzip-length': b'HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n' % len(GZ) + GZ,
    'deflate-raw': b'HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: %d\r\n\r\n'
                   % len(raw_deflate(TEXT)) + raw_deflate(TEXT),
    'deflate-zlib': b'HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n'
                    + chunked(zlib.compress(TEXT), 333),
    'gzip-no-trailer': b'HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n' % (len(GZ) - 8)
                       + GZ[:-8],
    'gzip-bad-crc': b'HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n' % len(GZ)
                    + GZ[:-8] + bytes([GZ[-8] ^ 0xFF]) + GZ[-7:],
    'gzip-cut-chunked': b'HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n'
                        + chunked(GZ[:len(GZ) // 2], 500),
    'gzip-broken': b'HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 300\r\n\r\n'
                   + GZ[:10] + bytes(range(256)) + b'x' * 34,
}

)PY";

// A literal with its zero bytes.
template <size_t N>
std::string Bin(const char (&text)[N]) {
  // N counts the literal's closing zero, so N - 1 leaves it out: Bin("a\0b") has N = 4 and gives 3
  // bytes. The length must be passed, because the constructor from a plain pointer would stop at
  // the first zero.
  return std::string(text, N - 1);
}

// The plain text every encoded response of the peer decodes to.
std::string PlainText() {
  // Has to equal TEXT in the script. At 64890 bytes it does not fit into one decoder output buffer
  // of 32767 bytes, so the decoder has to empty its buffer and go on.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of the body\n";
  return text;
}

class ReceiverTest : public BodyTest {};

// ------------------------------------------------------------ head and body

TEST_F(ReceiverTest, InterimAnswersGoBackToTheStatusLine) {
  // An interim head is reported with its own "headers" line but gets no "complete"; the receiver
  // then waits for another status line. The status and the length that remain are those of the
  // final answer.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> log;
    // The status left in the request info at the end, which the final head has written over the
    // interim one.
    uint16_t status;
  };
  const Case cases[] = {
      {"100 Continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       {"headers 100", "headers 200", "body:ok", "complete 2"}, 200},
      // Other interim answers are skipped the same way.
      {"103 Early Hints", "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope",
       {"headers 103", "headers 404", "body:nope", "complete 4"}, 404},
      // Empty lines before a status line are skipped.
      {"leading line end", "\r\nHTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", {"headers 200", "body:x", "complete 1"}, 200},
  };
  for (const Case& c : cases) {
    for (Split s : kSplits) {
      Exchange x;
      // Nothing is left over: interim heads and leading empty lines count as taken.
      EXPECT_EQ(x.Feed(c.bytes, s), 0) << c.name << " " << SplitName(s);
      EXPECT_EQ(x.L().log, c.log) << c.name << " " << SplitName(s);
      EXPECT_EQ(x.Info().statusCode, c.status) << c.name;
      EXPECT_EQ(x.L().badCounts, 0);
      ASSERT_NE(x.Receiver(), nullptr);
      // The receiver can still be asked for its state after the body has completed.
      EXPECT_EQ(x.Receiver()->State(), nwBodyReceiver::STATE_DONE) << c.name << " " << SplitName(s);
    }
  }
}

// The same exchange as the first case above, but with bytes from the peer and a look at the raw
// heads.
TEST_F(ReceiverTest, TheContinueCaseFromAPeer) {
  body::ResponsePeer peer(kPeer);
  ASSERT_NE(peer.port(), 0);
  const std::string bytes = peer.Fetch("continue");
  ASSERT_FALSE(bytes.empty());
  for (Split s : kSplits) {
    Exchange x;
    x.Feed(bytes, s);
    EXPECT_EQ(x.Info().statusCode, 200);
    EXPECT_EQ(x.L().bodyBytes, "ok") << SplitName(s);
    // The raw head of each answer reaches the listener.
    ASSERT_EQ(x.L().raw.size(), 2u);
    // Raw text starts after the status line and ends with the last field's line end, without the
    // empty line. Entry 0 belongs to the interim answer.
    EXPECT_EQ(x.L().raw[1], "Content-Length: 2\r\n");
  }
}

// On a connection that stays open, bytes behind the body are the start of another response, so
// they have to be handed back uncounted instead of being swallowed or delivered.
TEST_F(ReceiverTest, LengthFramedBodiesEndAtTheirLengthAndLeaveTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string body;
    int32_t refused;  // bytes after the response, left to the caller
    std::vector<std::string> log;
  };
  // In the second case the 17 bytes left are the status line "HTTP/1.1 200 OK" with its CR LF; in
  // the fourth they are the 8 of "HTTP/1.1". A length of 0 completes with the head alone and gives
  // no "body" line.
  const Case cases[] = {
      {"empty body", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", "", 0, {"headers 204", "complete 0"}},
      {"empty body, next response behind", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nHTTP/1.1 200 OK\r\n", "", 17,
       {"headers 200", "complete 0"}},
      {"exact body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello", 0, {"headers 200", "body:hello", "complete 5"}},
      {"bytes after the body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloHTTP/1.1", "hello", 8,
       {"headers 200", "body:hello", "complete 5"}},
      // A zero byte inside a head is read as a blank; inside a body it is data.
      {"zero bytes", Bin("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 3\r\n\r\na\0b"), Bin("a\0b"), 0,
       {"headers 200", Bin("body:a\0b"), "complete 3"}},
  };
  for (const Case& c : cases) {
    // Whole and in thirds: a split keeps bytes behind the body out as well.
    for (Split s : {Split::Whole, Split::Thirds}) {
      Exchange x;
      EXPECT_EQ(x.Feed(c.bytes, s), c.refused) << c.name << " " << SplitName(s);
      EXPECT_EQ(x.L().bodyBytes, c.body) << c.name;
      EXPECT_EQ(x.L().log, c.log) << c.name << " " << SplitName(s);
    }
    Exchange x;
    // The byte feed is compared by its log; the count of bytes left over is not looked at here.
    x.Feed(c.bytes, Split::Bytes);
    EXPECT_EQ(x.L().log, c.log) << c.name << " byte by byte";
  }
  Exchange x;
  x.Feed(Bin("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 0\r\n\r\n"), Split::Whole);
  ASSERT_EQ(x.L().raw.size(), 1u);
  // The zero byte between a and b has become a blank, so the text can be handled as a C string
  // without losing the fields after it.
  EXPECT_EQ(x.L().raw[0], "X-A: a b\r\nContent-Length: 0\r\n");
}

// Without a length or chunks the end of the stream is the one sign that the body is over. The data
// is delivered as it comes, but "complete" waits for End() and then gives the number of bytes
// received, 15 here.
TEST_F(ReceiverTest, ABodyWithoutLengthEndsWithTheStream) {
  for (Split s : kSplits) {
    Exchange x;
    x.Feed("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the close", s);
    EXPECT_EQ(x.L().log, (std::vector<std::string>{"headers 200", "body:until the close"})) << SplitName(s);
    x.End();
    EXPECT_EQ(x.L().log.back(), "complete 15");
  }
}

// The last field has its line end but the empty line is missing, so nothing is reported while
// bytes arrive.
TEST_F(ReceiverTest, AHeadCutByTheEndOfTheStreamIsTakenAsItIs) {
  Exchange x;
  x.Feed("HTTP/1.1 301 Moved\r\nLocation: http://other.example/\r\n", Split::Bytes);
  EXPECT_TRUE(x.L().log.empty());
  // Flushing makes the receiver parse the head it has collected so far. The redirect target is
  // then usable, and the response completes with an empty body.
  nw_BodyReceiverParts().ReceiverFlush(x.Receiver());
  EXPECT_EQ(x.Info().statusCode, 301);
  EXPECT_STREQ(x.Info().location.GetText(), "http://other.example/");
  EXPECT_EQ(x.L().log, (std::vector<std::string>{"headers 301", "complete 0"}));
}

// Where a head ends: the first line of nothing but carriage returns; the
// head keeps the line end before it, and bytes after it are not counted.
TEST(HeadScan, EndsAtTheFirstEmptyLine) {
  struct Case {
    std::string bytes;
    int32_t total;  // 0: no complete head
    int32_t head;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 25, 23},
      {"HTTP/1.1 200 OK\nA: b\n\nbody", 22, 21},
      {"HTTP/1.1 200 OK\r\nA: b\r\n\r\r\nbody", 26, 23},
      {"\r\nrest", 2, 0},
      {"\nrest", 1, 0},
      {"HTTP/1.1 200 OK\r\nA: b\r\n", 0, -1},
      {"HTTP/1.1 200 OK\r\nA: \rb\r\n\r", 0, -1},
      {"HTTP/1.1 200 OK\r\n\r x\r\n\r\n", 24, 22},
      {"A: b\r\n \r\n\r\nz", 11, 9},
      {std::string("A: \0b\r\n\r\nz", 10), 9, 7},
      {"", 0, -1},
  };
  for (const Case& c : cases) {
    // Starts at -1, the value expected when no complete head is found; 0 would be a valid length,
    // as for input that begins with an empty line.
    int32_t head = -1;
    const int32_t total =
        nw_ScanHead(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()), &head);
    // PrintToString shows control characters as escapes, so a failing case can be told apart in
    // the message.
    EXPECT_EQ(total, c.total) << testing::PrintToString(c.bytes);
    EXPECT_EQ(head, c.head) << testing::PrintToString(c.bytes);
  }
}

// The copy is a C string on the framework's heap that the caller frees with fw_Free. Zero bytes at
// the start, in the middle and at the end become blanks, so the text keeps the length of the
// input.
TEST(HeadScan, TheCopyReadsZeroBytesAsBlanks) {
  const std::string bytes("\0A:\0\0b\0", 7);
  char* text = nw_CopyHeadText(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, " A:  b ");
  fw_Free(text);
  // No input still gives an allocated empty string instead of null, and it has to be freed too.
  char* empty = nw_CopyHeadText(reinterpret_cast<const uint8_t*>(bytes.data()), 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  fw_Free(empty);
}

// ---------------------------------------------------------------- chunking

TEST_F(ReceiverTest, DechunkingCases) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::string body;
    std::string delivered;
    std::vector<std::string> tail;  // the log after the body bytes
    // Stays -1 until the body completes, then becomes the number of bytes delivered; after an
    // error it remains -1.
    int32_t contentLength;
  };
  // 31 bytes, the size that "1f" announces.
  const std::string thirtyOne(31, 'q');
  // "100000000" is hexadecimal for 2 to the power of 32, more than 32 bits can hold. A malformed
  // size line fails before any data is delivered, while a bad end of a chunk is found after its
  // data has gone out, so those cases have both a body and an error. A field after the last chunk
  // is an error as well, because an empty line is expected there.
  const Case cases[] = {
      {"extension ignored", "1f;name=x\r\n" + thirtyOne + "\r\n0\r\n\r\n", thirtyOne, {"complete 31"}, 31},
      {"several chunks", "5\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n", "hello world", {"complete 11"}, 11},
      {"upper-case size and blank", "A \r\n0123456789\r\n0\r\n\r\n", "0123456789", {"complete 10"}, 10},
      {"bare LF line ends", "3\nabc\n0\n\n", "abc", {"complete 3"}, 3},
      {"no hexadecimal digit", "zz\r\nabc\r\n0\r\n\r\n", "", {"error 1"}, -1},
      {"digits then garbage", "1x\r\na\r\n0\r\n\r\n", "", {"error 1"}, -1},
      {"trailer", "3\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", "abc", {"error 1"}, -1},
      {"x instead of CR LF", "3\r\nabcx0\r\n\r\n", "abc", {"error 1"}, -1},
      {"CR then x", "3\r\nabc\rx0\r\n\r\n", "abc", {"error 1"}, -1},
      {"size too large", "100000000\r\nabc", "", {"error 1"}, -1},
  };
  for (const Case& c : cases) {
    for (Split s : kSplits) {
      Exchange x;
      // Also 0 after an error: the rest of the input is taken and dropped.
      EXPECT_EQ(x.Feed(head + c.body, s), 0) << c.name << " " << SplitName(s);
      std::vector<std::string> want = {"headers 200"};
      // The recorder writes no "body" line when nothing was delivered, so the expected log must
      // leave it out.
      if (!c.delivered.empty()) want.push_back("body:" + c.delivered);
      want.insert(want.end(), c.tail.begin(), c.tail.end());
      EXPECT_EQ(x.L().log, want) << c.name << " " << SplitName(s);
      EXPECT_EQ(x.Info().contentLength, c.contentLength) << c.name;
      EXPECT_EQ(x.L().badCounts, 0);
    }
  }
}

// Drives the de-chunker with hand-cut pieces to see the state between them, which the split loops
// above do not look at.
TEST_F(ReceiverTest, ChunkPiecesDeliverAsTheyComeAndKeepPartialLines) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  {
    Exchange x;
    x.Feed(head, Split::Whole);
    // The chunk announces 5 bytes and 3 have come; they are passed on at once instead of waiting
    // for the whole chunk.
    EXPECT_EQ(x.Offer(reinterpret_cast<const uint8_t*>("5\r\nhel"), 6), 0);
    EXPECT_EQ(x.L().log.back(), "body:hel");
    EXPECT_EQ(x.Offer(reinterpret_cast<const uint8_t*>("lo\r\n0\r\n"), 7), 0);
    EXPECT_EQ(x.L().log.back(), "body:hello");
    // The last chunk's size line has been read, but the empty line after it has not, so the length
    // is still unknown.
    EXPECT_EQ(x.Info().contentLength, -1);
    EXPECT_EQ(x.Offer(reinterpret_cast<const uint8_t*>("\r\n"), 2), 0);
    EXPECT_EQ(x.L().log.back(), "complete 5");
    EXPECT_EQ(x.Info().contentLength, 5);
  }
  {
    Exchange x;
    x.Feed(head, Split::Whole);
    // The first piece is kept and counted as taken.
    EXPECT_EQ(x.holder->OnData(reinterpret_cast<const uint8_t*>("3\r"), 2, -1), 2);
    EXPECT_EQ(x.L().log.size(), 1u);
    // The LF completes the stored "3\r" to a size line, after which the 3 data bytes follow.
    EXPECT_EQ(x.Offer(reinterpret_cast<const uint8_t*>("\nabc\r\n0\r\n\r\n"), 11), 0);
    EXPECT_EQ(x.L().log, (std::vector<std::string>{"headers 200", "body:abc", "complete 3"}));
  }
}

// The empty line after the last chunk is the exact end; the 38 bytes of the second response are
// returned to the caller and leave no trace in the log.
TEST_F(ReceiverTest, BytesAfterTheLastChunkBelongToTheNextResponse) {
  const std::string first = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n";
  const std::string next = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  Exchange x;
  EXPECT_EQ(x.Feed(first + next, Split::Whole), int32_t(next.size()));
  EXPECT_EQ(x.L().log, (std::vector<std::string>{"headers 200", "body:ok", "complete 2"}));
}

// A stream that ends between chunks, without the closing zero chunk, completes the body with what
// was delivered and reports no error.
TEST_F(ReceiverTest, TheEndOfTheStreamEndsAChunkedBody) {
  Exchange x;
  x.Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyz\r\n", Split::Whole);
  x.End();
  EXPECT_EQ(x.L().log, (std::vector<std::string>{"headers 200", "body:wxyz", "complete 4"}));
  EXPECT_EQ(x.Info().contentLength, 4);
}

// ---------------------------------------------------------------- decoding

TEST_F(ReceiverTest, ChunkedGzipBuildsReceiverDecoderDechunker) {
  body::ResponsePeer peer(kPeer);
  ASSERT_NE(peer.port(), 0);
  const std::string bytes = peer.Fetch("gzip-chunked");
  ASSERT_GT(bytes.size(), 100u);
  // The chain, from the head alone.
  {
    Exchange x;
    // Cuts right behind the empty line, so the chain is built but has not seen a body byte.
    const size_t headEnd = bytes.find("\r\n\r\n") + 4;
    x.Feed(bytes.substr(0, headEnd), Split::Whole);
    nwBodyReceiver* r = x.Receiver();
    ASSERT_NE(r, nullptr);
    // Next leads away from the receiver towards the input and Upstream leads back. Raw bytes
    // therefore pass the de-chunker first, then the decoder, and reach the receiver as plain text,
    // undoing the codings in the reverse order of the sender.
    auto* decoder = dynamic_cast<nwDecodeHandler*>(r->Next());
    ASSERT_NE(decoder, nullptr);
    auto* dechunker = dynamic_cast<nwDechunkHandler*>(decoder->Next());
    ASSERT_NE(dechunker, nullptr);
    EXPECT_EQ(dechunker->Next(), nullptr);
    // Input enters the de-chunker, whose output goes to the decoder.
    EXPECT_EQ(r->Outermost(), dechunker);
    EXPECT_EQ(dechunker->Upstream(), decoder);
    EXPECT_EQ(decoder->Upstream(), r);
    EXPECT_EQ(dechunker->Root(), r);
    // One byte less than the block of 32768 that is asked for first.
    EXPECT_EQ(decoder->OutputSize(), 32767);
    EXPECT_EQ(x.L().log, (std::vector<std::string>{"headers 200"}));
  }
  for (Split s : kSplits) {
    Exchange x;
    EXPECT_EQ(x.Feed(bytes, s), 0) << SplitName(s);
    EXPECT_EQ(body::Difference(x.L().bodyBytes, PlainText()), "") << SplitName(s);
    ASSERT_FALSE(x.L().log.empty());
    // The count is that of the decoded text, 64890, not of the compressed or chunked bytes.
    EXPECT_EQ(x.L().log.back(), "complete " + std::to_string(PlainText().size())) << SplitName(s);
    EXPECT_EQ(x.L().badCounts, 0);
    // The decoder left the chain when the body ended.
    EXPECT_EQ(x.Receiver()->Next(), nullptr);
  }
}

// "deflate" is met in two forms, as a raw stream and with the zlib wrapper, and both have to
// decode. Where a Content-Length is given it measures the compressed bytes, yet "complete" reports
// the decoded size.
TEST_F(ReceiverTest, EncodedBodiesDecodeWhateverTheirFraming) {
  body::ResponsePeer peer(kPeer);
  ASSERT_NE(peer.port(), 0);
  for (const char* name : {"gzip-length", "deflate-raw", "deflate-zlib"}) {
    const std::string bytes = peer.Fetch(name);
    ASSERT_FALSE(bytes.empty()) << name;
    for (Split s : {Split::Whole, Split::Sevens, Split::Bytes}) {
      Exchange x;
      EXPECT_EQ(x.Feed(bytes, s), 0) << name << " " << SplitName(s);
      EXPECT_EQ(body::Difference(x.L().bodyBytes, PlainText()), "") << name << " " << SplitName(s);
      EXPECT_EQ(x.L().log.back(), "complete " + std::to_string(PlainText().size())) << name;
    }
  }
}

// A heap that cannot give the decoder's first output sizes: the buffer is
// halved until a block comes (down to 2048 bytes), and the body is decoded
// whole through the smaller buffer.
size_t g_refuseAbove = 0;
// Counts the refusals of one case, which tells how many times the buffer size was halved.
int g_refused = 0;

// Passed as a plain function pointer, so its limit and its counter have to live outside it. A
// request of exactly the limit is granted.
void* RefusingAlloc(size_t size) {
  if (size > g_refuseAbove) {
    ++g_refused;
    return nullptr;
  }
  return fw_Alloc(size);
}

TEST_F(ReceiverTest, TheDecoderHalvesItsOutputBufferWhileTheHeapRefuses) {
  body::ResponsePeer peer(kPeer);
  ASSERT_NE(peer.port(), 0);
  const std::string bytes = peer.Fetch("gzip-chunked");
  ASSERT_FALSE(bytes.empty());
  const struct {
    size_t limit;
    int32_t usable;
    int refusals;
  } cases[] = {{32768, 32767, 0}, {20000, 16383, 1}, {4096, 4095, 3}, {2048, 2047, 4}};
  // With a limit of 20000 the first request of 32768 is refused and 16384 is granted, leaving
  // 16383 usable bytes after one refusal. With 4096 the sizes 32768, 16384 and 8192 are refused,
  // which makes three.
  for (const auto& c : cases) {
    // Both globals are set before the head is fed, because the decoder allocates its buffer as
    // soon as the chain is built.
    g_refuseAbove = c.limit;
    g_refused = 0;
    // Declared outside the inner block so that it outlives the Exchange that uses it.
    body::BlockParts refusing(&RefusingAlloc);
    {
      Exchange x(refusing);
      // Remains -1 if the chain holds no decoder, which then fails the comparison.
      int32_t usable = -1;
      // The output size is read as soon as the chain is built.
      const size_t head = bytes.find("\r\n\r\n") + 4;
      EXPECT_EQ(x.Feed(bytes.substr(0, head), Split::Whole), 0);
      for (nwBodyHandler* h = x.Receiver()->Next(); h; h = h->Next())
        if (auto* d = dynamic_cast<nwDecodeHandler*>(h)) usable = d->OutputSize();
      EXPECT_EQ(usable, c.usable) << c.limit;
      EXPECT_EQ(g_refused, c.refusals) << c.limit;
      // The body follows in small pieces through the same decoder, so its state has to last across
      // both the input pieces and the emptied buffers.
      EXPECT_EQ(x.Feed(bytes.substr(head), Split::Sevens), 0);
      EXPECT_EQ(body::Difference(x.L().bodyBytes, PlainText()), "") << c.limit;
      EXPECT_EQ(x.L().log.back(), "complete " + std::to_string(PlainText().size())) << c.limit;
    }
  }
}

// One failure gives exactly one "error 0" however many pieces follow it, and the response still
// ends with "complete", so a listener waiting for the end is not left hanging.
TEST_F(ReceiverTest, ABodyThatCannotBeDecodedIsReportedOnce) {
  body::ResponsePeer peer(kPeer);
  ASSERT_NE(peer.port(), 0);
  // Undecodable data, a gzip body without its trailer, one whose trailer
  // does not match, and a chunked body that ends half way through.
  for (const char* name : {"gzip-broken", "gzip-no-trailer", "gzip-bad-crc", "gzip-cut-chunked"}) {
    // The gzip trailer is the last 8 bytes, a checksum and a length. Without it, or with its first
    // byte changed, the fault shows after all the text has been decoded. In gzip-cut-chunked the
    // chunk framing itself is whole and the compressed data alone stops early.
    const std::string bytes = peer.Fetch(name);
    ASSERT_FALSE(bytes.empty()) << name;
    for (Split s : kSplits) {
      Exchange x;
      x.Feed(bytes, s);
      int errors = 0;
      for (const std::string& e : x.L().log) errors += e == "error 0";
      EXPECT_EQ(errors, 1) << name << " " << SplitName(s);
      ASSERT_FALSE(x.L().log.empty());
      EXPECT_EQ(x.L().log.back().rfind("complete ", 0), 0u) << name << " " << SplitName(s);
    }
  }
}

// ---------------------------------------------------------------- lifetime

TEST_F(ReceiverTest, TheListenerMayLetGoOfTheHolderWhenTheBodyEnds) {
  body::ResponsePeer peer(kPeer);
  ASSERT_NE(peer.port(), 0);
  // Three chains of different depth: the receiver alone with bytes behind the body, a decoder with
  // a de-chunker, and a multipart handler with a de-chunker.
  const std::string cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1",
      peer.Fetch("gzip-chunked"),
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=B\r\nTransfer-Encoding: chunked\r\n\r\n"
      "1e\r\n--B\r\n\r\npart\r\n--B--\r\nepilogue\r\n0\r\n\r\n",
  };
  for (const std::string& bytes : cases) {
    for (Split s : {Split::Whole, Split::Bytes}) {
      // Made by hand instead of through an Exchange, so that the test owns the one reference and
      // can give it up in the callback.
      nwRequestInfoHolder* holder = nwRequestInfoHolder::Create(nw_BodyReceiverParts());
      ASSERT_NE(holder, nullptr);
      holder->AddRef();
      body::Recorder listener(holder);
      holder->SetListener(&listener);
      bool released = false;
      // The session clears its listener and drops the holder.
      listener.onComplete = [&] {
        // The listener is cleared before the release, because the holder may be gone once Release
        // returns.
        holder->SetListener(nullptr);
        holder->Release();
        released = true;
      };
      const size_t step = s == Split::Bytes ? 1 : bytes.size();
      // The loop stops as soon as the callback has run; another OnData would go to a holder that
      // no longer exists.
      for (size_t at = 0; at < bytes.size() && !released; at += step)
        holder->OnData(reinterpret_cast<const uint8_t*>(bytes.data()) + at, int32_t(std::min(step, bytes.size() - at)), -1);
      EXPECT_TRUE(released) << SplitName(s);
      EXPECT_EQ(listener.log.back().rfind("complete ", 0), 0u) << SplitName(s);
      // Gives the reference back when the body never completed, so a failing case does not leak
      // the holder.
      if (!released) holder->Release();
    }
  }
}

// The receiver is the holder's, made with the real parts.
TEST_F(ReceiverTest, TheHolderMakesTheRealReceiver) {
  Exchange x;
  x.Feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", Split::Whole);
  ASSERT_NE(x.Receiver(), nullptr);
  // One reference, the holder's own: asking for the receiver does not add another.
  EXPECT_EQ(x.Receiver()->RefCount(), 1);
  EXPECT_EQ(x.L().log, (std::vector<std::string>{"headers 200", "body:z", "complete 1"}));
}

}  // namespace
