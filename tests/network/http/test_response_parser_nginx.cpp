// The response header parser on heads recorded from a real nginx on
// loopback (started by the test, see peer::NginxServer): a static file, a
// gzip answer to HTTP/1.0 (no length, the connection closes), a chunked gzip
// answer to HTTP/1.1, a redirect with a relative Location, a 304 to a
// validator and a Basic challenge. The status line goes through
// nw_ParseStatusCode, the lines after it through ProcessHeaders.
#include <gtest/gtest.h>

#include <string>

#include "network/http/text/nwMediaTypeClassifier.h"
#include "tests/network/http/response_parser_util.h"
#include "tests/common/net/peer.h"

namespace {

const char kServer[] = R"NGX(
    server_tokens off;
    gzip on;
    gzip_http_version 1.0;
    gzip_min_length 16;
    gzip_types text/plain;
    absolute_redirect off;
    keepalive_timeout 15s;
    location = /old { return 301 /new/; }
    location /private/ {
      auth_basic "Corvane test";
      auth_basic_user_file htpasswd;  # relative to the prefix: the test folder
    }
    location /cookie/ {
      add_header Set-Cookie "sid=abc123; path=/cookie; HttpOnly";
      expires 60s;
    }
)NGX";

std::string Body(size_t n) {
  std::string s;
  while (s.size() < n) s += "The quick brown fox jumps over the lazy dog. ";
  return s.substr(0, n);
}

class NginxHeadTest : public rp::ResponseParserTest {
 protected:
  void SetUp() override {
    rp::ResponseParserTest::SetUp();
    server_ = std::make_unique<peer::NginxServer>(
        kServer, std::vector<std::pair<std::string, std::string>>{
                     {"www/index.html", "<html><body>" + Body(600) + "</body></html>"},
                     {"www/notes.txt", Body(4000)},
                     {"www/private/secret.txt", "secret"},
                     {"www/cookie/c.txt", "c"},
                     {"htpasswd", "user:{PLAIN}pass\n"}},
        60);
    ASSERT_NE(server_->port(), 0) << "nginx did not come up";
  }
  void TearDown() override {
    server_.reset();
    rp::ResponseParserTest::TearDown();
  }
  // Fetches a head and parses it: the status line through
  // nw_ParseStatusCode, the header lines through ProcessHeaders.
  std::string Exchange(const std::string& path, const std::string& extra = "", bool http10 = false) {
    std::string request = "GET " + path + (http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n") +
                          "Host: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
    std::string head = server_->FetchHead(request);
    EXPECT_FALSE(head.empty()) << path;
    size_t eol = head.find("\r\n");
    if (eol == std::string::npos) return head;
    std::string status = head.substr(0, eol);
    uint8_t version = 0;
    int32_t code = nw_ParseStatusCode(status.data(), &version);
    url_ = "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    Fresh();
    Parse(head.substr(eol + 2), url_.c_str(), uint16_t(code), version);
    return head;
  }

  std::unique_ptr<peer::NginxServer> server_;
  std::string url_;
};

TEST_F(NginxHeadTest, StaticFile) {
  std::string head = Exchange("/index.html");
  EXPECT_EQ(I().statusCode, 200);
  EXPECT_EQ(I().httpVersion, 11);
  EXPECT_EQ(I().mediaCode, NW_MEDIA_TEXT_HTML);
  EXPECT_STREQ(I().contentType, "text/html");
  EXPECT_EQ(I().contentLength, int32_t(std::string("<html><body></body></html>").size() + 600));
  EXPECT_NE(I().date, 0u);
  EXPECT_NE(I().lastModified, 0u);
  EXPECT_LE(I().lastModified, I().date);
  ASSERT_NE(I().etag, nullptr);
  EXPECT_NE(head.find(std::string("ETag: \"") + I().etag + "\""), std::string::npos);
  EXPECT_EQ(I().etagWeak, 0);
  // "Connection: close" asked for, and said so.
  EXPECT_EQ(I().flags & NW_INFO_PERSIST_MASK, NW_INFO_PERSIST_CLOSE);
  EXPECT_EQ(I().flags & (NW_INFO_CHUNKED | NW_INFO_ENCODED), 0u);
}

TEST_F(NginxHeadTest, GzipOverHttp10ClosesTheConnection) {
  std::string head = Exchange("/notes.txt", "Accept-Encoding: gzip\r\n", true);
  ASSERT_NE(head.find("HTTP/1.1 200"), std::string::npos) << head;  // nginx answers 1.1 to a 1.0 request
  EXPECT_EQ(I().flags & NW_INFO_ENCODED, NW_INFO_ENCODED);
  EXPECT_EQ(I().flags & NW_INFO_CHUNKED, 0u);
  EXPECT_EQ(I().contentLength, -1);
  EXPECT_EQ(I().flags & NW_INFO_PERSIST_MASK, NW_INFO_PERSIST_CLOSE);
  EXPECT_EQ(I().mediaCode, 0x1003u);
}

TEST_F(NginxHeadTest, ChunkedGzipOverHttp11) {
  std::string head = Exchange("/notes.txt", "Accept-Encoding: gzip\r\n");
  ASSERT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
  EXPECT_EQ(I().flags & (NW_INFO_CHUNKED | NW_INFO_ENCODED), uint32_t(NW_INFO_CHUNKED | NW_INFO_ENCODED));
  EXPECT_EQ(I().contentLength, -1);
  // "ETag: W/..." on a compressed answer.
  EXPECT_EQ(I().etagWeak, 1);
  ASSERT_NE(I().etag, nullptr);
}

TEST_F(NginxHeadTest, RedirectResolvedAgainstTheRequest) {
  std::string head = Exchange("/old");
  EXPECT_EQ(I().statusCode, 301);
  ASSERT_NE(head.find("Location: /new/"), std::string::npos) << head;
  std::string expected = "http://127.0.0.1:" + std::to_string(server_->port()) + "/new/";
  EXPECT_STREQ(I().location.GetText(), expected.c_str());
  EXPECT_EQ(I().mediaCode, NW_MEDIA_TEXT_HTML);
}

TEST_F(NginxHeadTest, NotModifiedToItsOwnValidator) {
  Exchange("/index.html");
  ASSERT_NE(I().etag, nullptr);
  std::string etag = I().etag;
  uint32_t lastModified = I().lastModified;
  std::string head = Exchange("/index.html", "If-None-Match: \"" + etag + "\"\r\n");
  EXPECT_EQ(I().statusCode, 304);
  ASSERT_NE(I().etag, nullptr) << head;
  EXPECT_EQ(etag, I().etag);
  EXPECT_EQ(I().lastModified, lastModified);
  EXPECT_EQ(I().contentLength, -1);
}

TEST_F(NginxHeadTest, BasicChallenge) {
  std::string head = Exchange("/private/secret.txt");
  EXPECT_EQ(I().statusCode, 401);
  ASSERT_EQ(I().challenge.kind, NW_AUTH_BASIC) << head;
  EXPECT_EQ(I().challenge.proxy, 0);
  ASSERT_NE(I().challenge.TextData(), nullptr);
  EXPECT_STREQ(I().challenge.TextData()->text.GetString(), "Corvane test");
  // With the credentials the file comes.
  Exchange("/private/secret.txt", "Authorization: Basic dXNlcjpwYXNz\r\n");
  EXPECT_EQ(I().statusCode, 200);
  EXPECT_EQ(I().challenge.kind, NW_AUTH_NONE);
  EXPECT_EQ(I().contentLength, 6);
}

TEST_F(NginxHeadTest, CookieAndExpiry) {
  rp::CookiePolicyFake policy;
  UseCookies(&policy);
  uint32_t before = rp::Now();
  std::string head = Exchange("/cookie/c.txt");
  ASSERT_EQ(policy->accepted.size(), 1u) << head;
  EXPECT_EQ(policy->accepted[0].name, "sid");
  EXPECT_EQ(policy->accepted[0].value, "abc123");
  EXPECT_EQ(policy->accepted[0].path, "/cookie");
  // "expires 60s" gives both Expires and "Cache-Control: max-age=60"; the
  // first that comes sets the expiry.
  EXPECT_GE(I().expiry, before + 59);
  EXPECT_LE(I().expiry, rp::Now() + 61);
}

}  // namespace
