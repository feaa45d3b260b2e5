// Whole requests through the network component against a Python server of
// the tests for what nginx will not send: an interim 100 Continue, raw and
// zlib-wrapped deflate bodies, gzip bodies with a wrong trailer, malformed
// chunked bodies, a body cut short by a close, 504 with and without retries
// left, a redirect loop, redirects to schemes other than http and https,
// and Python's HTTP/1.0 http.server answering twice in a row.
#include <cstring>
#include <memory>

#include "tests/network/http/e2e_fixture.h"

namespace {

using e2e::Fetch;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class QuirkEndToEnd : public e2e::EndToEndTest {
 protected:
  void SetUp() override {
    e2e::EndToEndTest::SetUp();
    server_ = std::make_unique<peer::QuirkServer>(120);
    ASSERT_NE(server_->port(), 0) << "the Python server did not start";
  }
  void TearDown() override {
    e2e::EndToEndTest::TearDown();
    server_.reset();
  }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + target;
  }
  std::unique_ptr<peer::QuirkServer> server_;
};

// An interim 100 Continue before the response: the caller gets the final
// response's body once, whether the interim one is taken as a response of
// its own or ignored.
TEST_F(QuirkEndToEnd, InterimContinueThenTheResponse) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "TROVIK_101_RESPONSE true" : "TROVIK_101_RESPONSE false");
    SetBool("TROVIK_101_RESPONSE", ignore);
    Fetch f = Get(Url("/continue?n=300"));
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.body == peer::NumberedLines(300)) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
    ASSERT_FALSE(f.Statuses().empty()) << f.Describe();
    EXPECT_EQ(f.Statuses().back(), 200) << f.Describe();
  }
  EXPECT_EQ(server_->Count("/continue"), 2) << "one request each";
}

// Deflate bodies, raw (wbits -15) and zlib-wrapped (15), and gzip are
// decoded; small and large.
TEST_F(QuirkEndToEnd, DeflateAndGzipBodiesAreDecoded) {
  const char* targets[] = {"/deflate?wbits=-15&n=", "/deflate?wbits=15&n=", "/gzip?n="};
  for (const char* t : targets) {
    for (int n : {1, 4000}) {
      const std::string target = t + std::to_string(n);
      SCOPED_TRACE(target);
      Fetch f = Get(Url(target));
      EXPECT_TRUE(f.finished) << f.Describe();
      EXPECT_EQ(f.body.size(), peer::NumberedLines(n).size()) << f.Describe();
      EXPECT_TRUE(f.body == peer::NumberedLines(n)) << f.Describe();
      EXPECT_TRUE(f.Errors().empty()) << f.Describe();
      EXPECT_EQ(f.Ends(), 1) << f.Describe();
    }
  }
}

// A gzip body whose trailer does not match what was decoded (CRC-32 or
// length) is a decoding failure: error 34, never a silent success.
TEST_F(QuirkEndToEnd, GzipTrailerMismatchIsAnError) {
  for (const char* target : {"/gzip?n=500&crc=bad", "/gzip?n=500&len=bad"}) {
    SCOPED_TRACE(target);
    SetInt("RETRY", 0);
    Fetch f = Get(Url(target));
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(f.Errors(), std::vector<int>{34}) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
  }
}

// Chunked bodies: well-formed ones arrive whole, also when a Content-Length
// stands beside the chunked coding (chunked wins). Malformed ones ("zz" as a
// size, a trailer line, no CR LF after the data) are a parse error: the
// request is repeated as HTTP/1.0, whose unchunked answer completes it.
TEST_F(QuirkEndToEnd, ChunkedBodies) {
  SetInt("RETRY", 2);
  const std::string whole = peer::NumberedLines(3000);
  for (const char* target : {"/chunked?n=3000", "/both?n=3000"}) {
    SCOPED_TRACE(target);
    Fetch f = Get(Url(target));
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(f.body.size(), whole.size()) << f.Describe();
    EXPECT_TRUE(f.body == whole) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
  }
  struct Case {
    const char* bad;
    bool nothingBefore;  // the fault comes before any body byte
  } cases[] = {{"zz", true}, {"trailer", false}, {"nocrlf", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    const int before = server_->Count("/chunked");
    const size_t seen = server_->Requests().size();
    Fetch f = Get(Url(std::string("/chunked?n=3000&bad=") + c.bad));
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(server_->Count("/chunked") - before, 2) << "asked again once";
    const auto& requests = server_->Requests();
    ASSERT_GE(requests.size(), seen + 2);
    EXPECT_NE(requests[seen].find(" HTTP/1.1 "), std::string::npos) << requests[seen];
    EXPECT_NE(requests[seen + 1].find(" HTTP/1.0 "), std::string::npos) << requests[seen + 1];
    EXPECT_EQ(f.Of(NW_HEV_RETRY).size(), 1u) << f.Describe();
    EXPECT_TRUE(EndsWith(f.body, whole)) << f.Describe();
    if (c.nothingBefore) {
      EXPECT_EQ(f.body.size(), whole.size()) << f.Describe();
    }
    EXPECT_LE(f.body.size(), 2 * whole.size()) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
  }
}

// A close in the middle of the body: the request is made again while
// "RETRY" lasts (event 20 for each attempt, numbered 1, 2...).
TEST_F(QuirkEndToEnd, ACutBodyIsFetchedAgainWhileRetriesLast) {
  SetInt("RETRY", 2);
  const std::string whole = peer::NumberedLines(2000);
  Fetch f = Get(Url("/cut?n=2000&full=2"));
  EXPECT_TRUE(f.finished) << f.Describe();
  EXPECT_EQ(server_->Count("/cut"), 2);
  ASSERT_EQ(f.Of(NW_HEV_RETRY).size(), 1u) << f.Describe();
  EXPECT_EQ(f.Of(NW_HEV_RETRY)[0].p2, 1u) << "the first attempt";
  EXPECT_TRUE(EndsWith(f.body, whole)) << f.Describe();
  EXPECT_TRUE(f.Errors().empty()) << f.Describe();
  EXPECT_EQ(f.Ends(), 1) << f.Describe();

  // Never whole: two retries, then the end with an error.
  Fetch g = Get(Url("/cut?n=2000&full=100"));
  EXPECT_TRUE(g.finished) << g.Describe();
  EXPECT_EQ(server_->Count("/cut"), 2 + 3) << "the request and two retries";
  ASSERT_EQ(g.Of(NW_HEV_RETRY).size(), 2u) << g.Describe();
  EXPECT_EQ(g.Of(NW_HEV_RETRY)[1].p2, 2u);
  EXPECT_FALSE(g.Errors().empty()) << "a cut body is not a success: " << g.Describe();
  EXPECT_EQ(g.Ends(), 1) << g.Describe();
}

// 504 is repeated while retries are left, then reported as error 4 with
// the status; without retries it is reported at once.
TEST_F(QuirkEndToEnd, GatewayTimeoutIsRetriedWhileRetriesAreLeft) {
  struct Case {
    int retries;
    int requests;
  } cases[] = {{2, 3}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries);
    SetInt("RETRY", c.retries);
    const int before = server_->Count("/status");
    Fetch f = Get(Url("/status?code=504"));
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(server_->Count("/status") - before, c.requests);
    EXPECT_EQ(int(f.Of(NW_HEV_RETRY).size()), c.retries) << f.Describe();
    ASSERT_EQ(f.Of(NW_HEV_ERROR).size(), 1u) << f.Describe();
    EXPECT_EQ(f.Of(NW_HEV_ERROR)[0].p2, 4u);
    EXPECT_EQ(f.Of(NW_HEV_ERROR)[0].p3, 504u);
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
  }
}

// A redirect loop: 20 redirects are followed, the 21st fails with error 10
// (the too-many-redirects end reports the error alone, no event 15).
TEST_F(QuirkEndToEnd, ARedirectLoopEndsWithError10) {
  SetInt("MAX_REDIRECT_COUNT", 20);
  Fetch f = Get(Url("/loop/0"));
  EXPECT_TRUE(f.finished) << f.Describe();
  EXPECT_EQ(server_->Count("/loop/"), 21);
  EXPECT_EQ(f.Errors(), std::vector<int>{10}) << f.Describe();
  EXPECT_EQ(f.closed, 1);
  EXPECT_EQ(f.Of(NW_HEV_LOCATION).size(), 20u) << "each followed location reported";
}

// A page that redirects to itself, loaded as the browser loads a page (the
// cache serves what it holds) with redirects kept in the cache: the stored
// redirect leads back to itself, a loop of cached redirects, which ends with
// error 10 as too many redirects do, not as a lost connection (an end
// without error).
TEST_F(QuirkEndToEnd, ARedirectToItselfEndsWithError10) {
  constexpr int32_t kCacheFirst = 1;
  SetInt("MAX_REDIRECT_COUNT", 20);
  SetBool("REDIRECTION_DEFAULT_CACHABLE", true);
  Fetch f = Get(Url("/self"), kCacheFirst);
  EXPECT_TRUE(f.finished) << f.Describe();
  EXPECT_GE(server_->Count("/self"), 1);
  EXPECT_EQ(f.Errors(), std::vector<int>{10}) << f.Describe();
  EXPECT_EQ(f.closed, 1);
  EXPECT_FALSE(f.Of(NW_HEV_LOCATION).empty()) << f.Describe();
}

// Only http and https locations are followed; any other scheme ends with
// error 10 and nothing more is asked.
TEST_F(QuirkEndToEnd, RedirectsToOtherSchemesAreNotFollowed) {
  for (const char* location : {"ftp%3A%2F%2F127.0.0.1%2Ffile", "push%3A%2F%2Fsomething", "file%3A%2F%2F%2Fetc%2Fpasswd"}) {
    SCOPED_TRACE(location);
    const int before = server_->Count("/to");
    Fetch f = Get(Url(std::string("/to?location=") + location));
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(server_->Count("/to") - before, 1);
    EXPECT_EQ(f.Errors(), std::vector<int>{10}) << f.Describe();
    EXPECT_EQ(f.closed, 1);
    EXPECT_TRUE(f.Of(NW_HEV_LOCATION).empty()) << f.Describe();
    EXPECT_EQ(f.body, "");
  }
  // An http location on the same server is followed.
  Fetch f = Get(Url("/to?location=%2Ftext%3Fn%3D7"));
  EXPECT_EQ(f.body, peer::NumberedLines(7)) << f.Describe();
  EXPECT_TRUE(f.Errors().empty()) << f.Describe();
}

// A form POST redirected: 307 sends the POST with its body again, 301,
// 302 and 303 turn it into a GET of the new location.
TEST_F(QuirkEndToEnd, RedirectedPostStaysAPostOnlyFor307) {
  struct Case {
    const char* code;
    const char* method;  // of the request to the new location
    const char* bodyLength;
  } cases[] = {{"307", "POST", "9"}, {"302", "GET", "0"}, {"301", "GET", "0"}, {"303", "GET", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const size_t seen = server_->Requests().size();
    Fetch f = Post(Url(std::string("/to?location=%2Ftext%3Fn%3D3&code=") + c.code), "a=1&b=two");
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(f.body, peer::NumberedLines(3)) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    const auto& requests = server_->Requests();
    ASSERT_EQ(requests.size(), seen + 2);
    EXPECT_NE(requests[seen].find(" POST 9"), std::string::npos) << requests[seen];
    EXPECT_NE(requests[seen + 1].find(std::string("/text?n=3 ") + c.method + " " + c.bodyLength),
              std::string::npos)
        << requests[seen + 1];
  }
}

// Python's http.server speaks HTTP/1.0 and closes after each response: two
// requests in a row on one session both succeed.
class Http10EndToEnd : public e2e::EndToEndTest {};

TEST_F(Http10EndToEnd, PythonHttpServerAnswersTwiceInARow) {
  peer::TempDir dir;
  const std::string a = dir.WriteFile("a.bin", 70000, 11);
  const std::string b = dir.WriteFile("b.txt", 300, 12);
  peer::HttpServer server(dir.path(), 120);
  ASSERT_NE(server.port(), 0);
  const std::pair<std::string, std::string> files[] = {{"a.bin", a}, {"b.txt", b}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, content] : files) {
      SCOPED_TRACE(name + " round " + std::to_string(round));
      Fetch f = Get("http://127.0.0.1:" + std::to_string(server.port()) + "/" + name);
      EXPECT_TRUE(f.finished) << f.Describe();
      EXPECT_EQ(f.body.size(), content.size()) << f.Describe();
      EXPECT_EQ(e2e::Sha256(E(), f.body), e2e::Sha256(E(), content));
      EXPECT_TRUE(f.Errors().empty()) << f.Describe();
      EXPECT_EQ(f.Ends(), 1) << f.Describe();
      EXPECT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
    }
  }
}

// A server that has answered and ended its side before the request went
// out: the read right after sending takes the whole response and then the
// end of the stream. That is a complete response, not a broken connection
// to be asked again.
const char kEarlyAnswer[] = R"PY(
import socket
from peer_socket import listen, read_head
srv = listen(4)
while True:
    c, _ = srv.accept()
    c.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n' + b'early answer ' * 100)
    c.shutdown(socket.SHUT_WR)
    read_head(c)
    print('request', flush=True)
    c.close()
)PY";

TEST_F(Http10EndToEnd, AResponseEndedBeforeTheRequestWasSentIsNotAskedAgain) {
  SetInt("RETRY", 2);
  peer::Process server({"-c", kEarlyAnswer}, 60);
  const int port = peer::ReadPort(server);
  ASSERT_NE(port, 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Fetch f = Get("http://127.0.0.1:" + std::to_string(port) + "/early");
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(f.body.size(), 1300u) << f.Describe();
    EXPECT_TRUE(f.Of(NW_HEV_RETRY).empty()) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
    EXPECT_EQ(server.ReadLine(5000), "request");
  }
}

// A server that writes each response whole with one send: the head and a
// body of `n` bytes (peer::Bytes(n, 1)). With a length the
// response says its Content-Length and the connection stays for the next
// request; without, the response is HTTP/1.0 and the connection is shut at
// once, so that the body's end and the close arrive together.
const char kOneWriteServer[] = R"PY(
import socket
from peer_bytes import peer_bytes
from peer_socket import listen, read_head
srv = listen(4)
while True:
    c, _ = srv.accept()
    data = b''
    while True:
        request, data = read_head(c, data)
        if request is None:
            break
        target = request.split(b' ')[1].decode()
        kind, n = target.strip('/').split('/')
        n = int(n)
        body = peer_bytes(n, 1)
        if kind == 'length':
            c.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n' % n + body)
            print('request', target, flush=True)
            continue
        # The head is as long as the one the fixed-size case counts on.
        c.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: application/x-test\r\n\r\n' + body)
        c.shutdown(socket.SHUT_WR)
        print('request', target, flush=True)
        break
    c.close()
)PY";

// Responses far larger than one receive, each written with one send, keep
// every byte in order: with a Content-Length on a kept connection (twice in
// a row on it), and ended by the close that comes with the last bytes, also
// when head and body fill 64 KiB exactly.
TEST_F(Http10EndToEnd, ResponsesWrittenWithOneSendArriveWhole) {
  peer::Process server({"-c", kOneWriteServer}, 120);
  const int port = peer::ReadPort(server);
  ASSERT_NE(port, 0);
  const size_t closeHead = std::strlen("HTTP/1.0 200 OK\r\nContent-Type: application/x-test\r\n\r\n");
  const struct {
    const char* kind;
    size_t size;
  } cases[] = {
      {"length", 200003}, {"length", 70001}, {"close", 150001}, {"close", 65536 - closeHead}, {"close", 1},
  };
  for (const auto& c : cases) {
    const std::string target = std::string("/") + c.kind + "/" + std::to_string(c.size);
    SCOPED_TRACE(target);
    Fetch f = Get("http://127.0.0.1:" + std::to_string(port) + target);
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(f.body.size(), c.size) << f.Describe();
    EXPECT_TRUE(f.body == peer::Bytes(c.size, 1)) << "the bytes differ";
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
    EXPECT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
    EXPECT_EQ(server.ReadLine(5000), "request " + target);
  }
}

}  // namespace
