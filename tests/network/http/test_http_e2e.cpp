// Whole requests through the network component against nginx on loopback,
// its configuration written here: files of 0 bytes to 20 MB (their SHA-256
// compared with what the caller received), text files that nginx sends
// chunked and gzipped, HEAD, 301/302/307 redirects, and the access log that
// shows consecutive requests on one kept connection.
#include <memory>
#include <sstream>

#include "framework/ids/fwMessages.h"
#include "tests/network/http/e2e_fixture.h"

namespace {

using e2e::Fetch;

struct File {
  const char* name;
  size_t size;  // bytes of a binary file; lines of a text file
  bool text;
};

const File kFiles[] = {
    {"empty.bin", 0, false},        {"one.bin", 1, false},           {"small.bin", 1000, false},
    {"odd.bin", 65537, false},      {"mega.bin", 1048579, false},    {"huge.bin", 20u * 1000 * 1000, false},
    {"notes.txt", 40, true},        {"page.html", 6000, true},       {"style.css", 1, true},
};

// The access log: "<connection> <requests on it> <request line>".
const char kHttpBlock[] =
    "  log_format conn '$connection $connection_requests \"$request\" $status $gzip_ratio';\n";
const char kServerBlock[] =
    "    access_log conn.log conn;\n"
    "    gzip on;\n"
    "    gzip_min_length 1;\n"
    "    gzip_types text/plain text/css;\n"
    "    keepalive_requests 1000;\n"
    "    location = /r301 { return 301 /small.bin; }\n"
    "    location = /r302 { return 302 /small.bin; }\n"
    "    location = /r307 { return 307 /small.bin; }\n";

class NginxEndToEnd : public e2e::EndToEndTest {
 protected:
  static void SetUpTestSuite() {
    contents_ = new std::vector<std::pair<std::string, std::string>>();
    unsigned seed = 1;
    for (const File& f : kFiles)
      contents_->push_back({std::string("www/") + f.name, f.text ? peer::NumberedLines(int(f.size))
                                                                 : peer::Bytes(f.size, seed++)});
    server_ = new peer::NginxServer(kServerBlock, *contents_, 600, kHttpBlock);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete contents_;
    server_ = nullptr;
    contents_ = nullptr;
  }
  void SetUp() override {
    e2e::EndToEndTest::SetUp();
    ASSERT_NE(server_->port(), 0) << "nginx did not start";
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  const std::string& Content(const std::string& name) const {
    for (const auto& c : *contents_)
      if (c.first == "www/" + name) return c.second;
    static const std::string none = "(no such file)";
    return none;
  }
  // The access log's lines so far.
  std::vector<std::string> AccessLog() const { return server_->LogLines("conn.log", 0, 0); }

  // Waits (at most 5 s) until the access log has `lines` lines.
  bool WaitForLog(size_t lines) {
    return E().host().PumpUntil([&] { return AccessLog().size() >= lines; }, 5000);
  }

  static std::vector<std::pair<std::string, std::string>>* contents_;
  static peer::NginxServer* server_;
};
std::vector<std::pair<std::string, std::string>>* NginxEndToEnd::contents_ = nullptr;
peer::NginxServer* NginxEndToEnd::server_ = nullptr;

// Every file arrives whole: its SHA-256 is the file's, one final status, no
// error, one end, every delivered block followed by a zero byte.
TEST_F(NginxEndToEnd, EveryFileArrivesWhole) {
  for (const File& file : kFiles) {
    SCOPED_TRACE(file.name);
    const std::string& content = Content(file.name);
    Fetch f = Get(Url(std::string("/") + file.name), e2e::kGet, 120000);
    ASSERT_TRUE(f.submitted);
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(f.closed, 1);
    EXPECT_EQ(f.dropped, 0);
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
    EXPECT_EQ(f.Statuses(), std::vector<int>{200}) << f.Describe();
    EXPECT_EQ(f.body.size(), content.size());
    EXPECT_EQ(e2e::Sha256(E(), f.body), e2e::Sha256(E(), content));
    EXPECT_FALSE(f.unterminated);
  }
}

// The text files really come chunked and gzipped to a client that accepts
// gzip (as this one says it does); the caller gets the decoded text.
TEST_F(NginxEndToEnd, GzippedChunkedTextIsDecoded) {
  const size_t before = AccessLog().size();
  const std::string head =
      server_->FetchHead("GET /page.html HTTP/1.1\r\nHost: localhost\r\nAccept-Encoding: gzip, deflate\r\n\r\n");
  ASSERT_TRUE(WaitForLog(before + 1)) << "the raw request's line";
  ASSERT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
  ASSERT_NE(head.find("Content-Encoding: gzip"), std::string::npos) << head;
  for (const char* name : {"page.html", "notes.txt", "style.css"}) {
    SCOPED_TRACE(name);
    const size_t logged = AccessLog().size();
    Fetch f = Get(Url(std::string("/") + name));
    // nginx logs the compression ratio ("-" when it sent the file as it is).
    ASSERT_TRUE(WaitForLog(logged + 1));
    const std::vector<std::string> log = AccessLog();
    ASSERT_EQ(log.size(), logged + 1);
    EXPECT_NE(log.back().find(std::string("/") + name), std::string::npos) << log.back();
    EXPECT_NE(log.back().substr(log.back().rfind(' ') + 1), "-") << "sent gzipped: " << log.back();
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
    EXPECT_EQ(e2e::Sha256(E(), f.body), e2e::Sha256(E(), Content(name)));
    EXPECT_EQ(f.body.size(), Content(name).size());
  }
}

// HEAD: no body, also for the 20 MB file. The head and its status come
// with event 5 (before the exchange ends), and the completion report (21
// with state 27) carries the status again; an error status comes as
// error 4.
TEST_F(NginxEndToEnd, HeadBringsTheStatusWithoutBody) {
  struct Case {
    const char* name;
    int status;
    std::vector<int> errors;  // event 21 codes other than 27
  } cases[] = {
      {"huge.bin", 200, {}}, {"page.html", 200, {}}, {"empty.bin", 200, {}}, {"missing.bin", 404, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fetch f = Get(Url(std::string("/") + c.name), e2e::kHead);
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_EQ(f.body, "");
    std::vector<int> errors;
    std::vector<int> statuses = f.Statuses();
    for (const auto& n : f.Of(NW_HEV_ERROR)) {
      if (n.p2 == 27)
        statuses.push_back(int(n.p3));
      else
        errors.push_back(int(n.p2));
    }
    EXPECT_EQ(errors, c.errors) << f.Describe();
    EXPECT_EQ(f.Statuses(), std::vector<int>{c.status}) << "the head reaches the caller\n" << f.Describe();
    ASSERT_FALSE(statuses.empty()) << f.Describe();
    for (int s : statuses) EXPECT_EQ(s, c.status) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
  }
}

// 301, 302 and 307 are followed to the file, the new location reported.
TEST_F(NginxEndToEnd, RedirectsAreFollowed) {
  for (const char* path : {"/r301", "/r302", "/r307"}) {
    SCOPED_TRACE(path);
    Fetch f = Get(Url(path));
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.Ends(), 1) << f.Describe();
    EXPECT_EQ(e2e::Sha256(E(), f.body), e2e::Sha256(E(), Content("small.bin")));
    bool moved = false;
    for (const auto& n : f.Of(NW_HEV_LOCATION)) moved |= n.text == Url("/small.bin");
    EXPECT_TRUE(moved) << f.Describe();
  }
}

// Requests one after another on one session go over one kept connection:
// the access log shows one connection number with the requests counted 1,
// 2, 3... A request on the kept connection goes out at once: the poll
// thread's readiness message comes about once for each (the response's
// readiness; the 64 KB file may come in two pieces), never for the send.
TEST_F(NginxEndToEnd, ConsecutiveRequestsKeepTheConnection) {
  const size_t before = AccessLog().size();
  const char* names[] = {"small.bin", "notes.txt", "odd.bin", "one.bin"};
  int ready[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const int readyBefore = E().host().Count(WM_CB_SOCKET_READY);
    Fetch f = Get(Url(std::string("/") + names[i]));
    EXPECT_TRUE(f.finished) << names[i] << " " << f.Describe();
    EXPECT_EQ(f.body, Content(names[i])) << names[i];
    ready[i] = E().host().Count(WM_CB_SOCKET_READY) - readyBefore;
  }
  EXPECT_LE(ready[1] + ready[2] + ready[3], 3 + 1);
  EXPECT_LE(ready[3], 1) << "one byte in one piece";
  // nginx writes the line when the response is done.
  ASSERT_TRUE(WaitForLog(before + 4));
  std::vector<std::string> log = AccessLog();
  ASSERT_EQ(log.size(), before + 4) << "one line per request";
  std::string connection;
  for (size_t i = 0; i < 4; ++i) {
    std::istringstream line(log[before + i]);
    std::string number;
    int requests = 0;
    line >> number >> requests;
    if (i == 0) connection = number;
    EXPECT_EQ(number, connection) << log[before + i];
    EXPECT_NE(log[before + i].find(std::string("/") + names[i]), std::string::npos) << log[before + i];
    if (i > 0) {
      std::istringstream previous(log[before + i - 1]);
      std::string n;
      int r = 0;
      previous >> n >> r;
      EXPECT_EQ(requests, r + 1) << log[before + i];
    }
  }
}

}  // namespace
