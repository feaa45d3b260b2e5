// What the handler writes through the whole chain beyond the golden texts:
// bodies from the transaction's body file and PUT file, a binary file in a
// multipart body parsed back by the capturing server, the User-Agent from the
// system value and the Referer from the transaction's referring page, the
// Range and validator lines from the session's cache entry, an HTTP/1.0
// response that asks to be kept alive, and credentials and cookies kept off
// the debug output.
#include <memory>
#include <string>
#include <vector>

#include "framework/fwHostMessage.h"
#include "framework/fwText.h"
#include "framework/port/fwDebug.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/handler_fixture.h"
#include "tests/network/http/context_fakes.h"

namespace {

using namespace handlertest;

// The head of a request (through its empty line).
std::string HeadOf(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 4); }
std::string BodyOf(const std::string& request) {
  const size_t at = request.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : request.substr(at + 4);
}
// The value of the header line of that name, "-" when the head has none,
// "(twice)" when it has more than one.
std::string Header(const std::string& request, const std::string& name) {
  const std::string head = HeadOf(request);
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "-";
  if (head.find("\r\n" + name + ": ", at + 2) != std::string::npos) return "(twice)";
  const size_t from = at + name.size() + 4;
  return head.substr(from, head.find("\r\n", from) - from);
}

// Bytes of every kind a body may hold, the boundary's first characters and
// line ends among them.
std::string Binary(size_t size) {
  static const char kPattern[] = "ab\r\n--*_\x00\xff";
  std::string out;
  while (out.size() < size) out.append(kPattern, sizeof kPattern - 1);
  out.resize(size);
  return out;
}

// Form and PUT bodies come from the transaction's data or file: a file is
// sent whole (read while the request goes out), data wins over a file.
TEST_F(HandlerTest, BodiesFromTheTransactionsFilesArriveWhole) {
  const std::string fileBytes = Binary(12000);
  const std::string file = writertest::MakeDeviceFile("body.bin", fileBytes);
  struct Case {
    const char* name;
    uint32_t kind;
    const char* post;
    bool bodyFile;
    const char* putData;
    bool putFile;
    const char* putType;
    const char* contentType;  // the transaction's form type
    bool expectFile;          // else the data
    const char* typeLine;     // expected Content-Type, "-" for none
  } cases[] = {
      {"form from a file", 7, "", true, "", false, "", "", true, "application/x-www-form-urlencoded"},
      {"form file with its type", 10, "", true, "", false, "", "text/x-upload", true, "text/x-upload"},
      {"form data wins over the file", 7, "k=v", true, "", false, "", "", false, "application/x-www-form-urlencoded"},
      {"put from a file", 16, "", false, "", true, "application/octet-stream", "", true, "application/octet-stream"},
      {"put data wins over the file", 16, "", false, "PUT-DATA", true, "text/plain", "", false, "text/plain"},
      {"put file without a type", 16, "", false, "", true, "", "", true, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_ = Transaction();
    t_.post = c.post;
    if (c.bodyFile) t_.bodyFile = file;
    t_.putData = c.putData;
    if (c.putFile) t_.putFile = file;
    t_.putContentType = c.putType;
    t_.contentType = c.contentType;
    const uint16_t port = StartServer(kOk);
    ASSERT_NE(port, 0);
    nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/up", c.kind);
    ASSERT_NE(h, nullptr);
    const std::string request = Captured();
    const std::string expected = c.expectFile ? fileBytes : c.kind == 16 ? c.putData : c.post;
    EXPECT_EQ(BodyOf(request).size(), expected.size());
    EXPECT_TRUE(BodyOf(request) == expected) << "the body is the " << (c.expectFile ? "file" : "data");
    EXPECT_EQ(Header(request, "Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(Header(request, "Content-Type"), c.typeLine);
    ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8; }));
    // Sent in pieces of at most 4096 bytes.
    uintptr_t previous = 0;
    for (const Event& e : t_.Of(NW_HEV_SENT)) {
      EXPECT_LE(e.b - previous, 4096u);
      previous = e.b;
    }
    EXPECT_EQ(previous, request.size());
    Close();
  }
}

// A multipart body with a binary file: the capturing server's email parser
// finds both parts whole, and Content-Length equals the bytes after the
// empty line.
TEST_F(HandlerTest, AMultipartUploadOfABinaryFileParsesBack) {
  const std::string fileBytes = Binary(9000);
  const std::string file = writertest::MakeDeviceFile("photo.bin", fileBytes);
  writertest::PartChain parts;
  parts.Add(nullptr, "title", nullptr, nullptr, nullptr, nullptr, "Holiday", 7);
  parts.Add(nullptr, "upfile", "dir/photo.bin", file.c_str(), nullptr, nullptr, nullptr, 0);
  t_.parts = parts.First();
  const uint16_t port = StartServer(kOk);
  ASSERT_NE(port, 0);
  nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/upload", 9);
  ASSERT_NE(h, nullptr);
  const std::string request = Captured();
  EXPECT_EQ(report_,
            "length ok\n"
            "multipart/form-data True 0\n"
            "part title None text/plain None b'Holiday'\n"
            "part upfile photo.bin application/octet-stream None 9000 bytes of b'\\x00\\n\\r*-_ab\\xff'\n");
  EXPECT_NE(request.find("\r\n\r\n" + fileBytes + "\r\n--"), std::string::npos) << "the file's bytes, unchanged";
  ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8; }));
  const auto totals = t_.Of(NW_HEV_UPLOAD_TOTALS);
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].c, 9000u);
}

// The User-Agent through the chain: the system value (the settings key of
// the screen's orientation, else the system's built-in text), left out when
// the session's header text carries one.
TEST_F(HandlerTest, UserAgentComesFromTheSystemValue) {
  const bool portrait = fw_GetClientHeight() >= fw_GetClientWidth();
  struct Case {
    const char* name;
    const char* portrait;
    const char* landscape;
    const char* headerText;
    std::string expected;
  } cases[] = {
      {"the orientation's key", "Portrait/1", "Landscape/1", nullptr, portrait ? "Portrait/1" : "Landscape/1"},
      {"no keys: the built-in text", "", "", nullptr, FW_DEFAULT_USER_AGENT},
      {"the caller's own", "Portrait/1", "Landscape/1", "X-A: 1\r\nUser-Agent: Mine/2", "Mine/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText("HTTP_HEADER", "USER_AGENT_PORTRAIT", c.portrait);
    WriteText("HTTP_HEADER", "USER_AGENT_LANDSCAPE", c.landscape);
    const uint16_t port = StartServer(kOk);
    ASSERT_NE(port, 0);
    nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/", 1, [&](nwHttpHandler* hh) {
      if (c.headerText) hh->cacheGroup = fw_StrCopy(c.headerText);
    });
    ASSERT_NE(h, nullptr);
    const std::string request = Captured();
    EXPECT_EQ(Header(request, "User-Agent"), c.expected) << request;
    Close();
  }
}

// The Referer through the chain: the transaction's referring page, parsed
// and composed again, never a local file and never a secure page on a plain
// request; without one the custom referer.
TEST_F(HandlerTest, RefererComesFromTheReferringPage) {
  WriteBool("HTTP_SETTING", "SUPPORT_REFERRER", true);
  struct Case {
    const char* referer;
    const char* custom;
    const char* expected;  // "-" for none
  } cases[] = {
      {"http://r.test/page?x=1", "", "http://r.test/page?x=1"},
      {"https://bank.test/account?id=7", "", "-"},
      {"file:///NANDFlash/page.html", "", "-"},
      {"", "http://custom.test/", "http://custom.test/"},
      {"", "", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.referer) + " / " + c.custom);
    WriteText("HTTP_SETTING", "CUSTOM_REFERER", c.custom);
    t_ = Transaction();
    t_.referer = c.referer;
    const uint16_t port = StartServer(kOk);
    ASSERT_NE(port, 0);
    nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/", 1);
    ASSERT_NE(h, nullptr);
    const std::string request = Captured();
    EXPECT_EQ(Header(request, "Referer"), c.expected) << request;
    Close();
  }
  WriteText("HTTP_SETTING", "CUSTOM_REFERER", "");
}

// The conditional lines through the chain from the session's cache entry:
// a partial body asks for the rest (If-Range with its tag), a whole one is
// validated by tag and date; reloads and forms ask nothing.
TEST_F(HandlerTest, RangeAndValidatorsComeFromTheSessionsCacheEntry) {
  constexpr uint32_t kDate = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* name;
    uint32_t kind;
    int32_t stored, full;
    uint16_t flags;
    const char* tag;
    int32_t weak;
    uint32_t lastModified;
    const char* lines;
  } cases[] = {
      {"partial with a tag", 1, 1000, 5000, 0, "abc", 0, kDate, "Range: bytes=1000-\r\nIf-Range: \"abc\"\r\n"},
      {"partial without a tag", 1, 1000, 5000, 0, "", 0, kDate, "Range: bytes=1000-\r\n"},
      {"whole, weak tag and date", 1, 5000, 5000, 0, "abc", 1, kDate,
       "If-None-Match: W/\"abc\"\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"},
      {"partial but not resumable", 1, 1000, 5000, 0x20, "abc", 0, 0, "If-None-Match: \"abc\"\r\n"},
      {"head request", 11, 0, 0, 0, "", 0, kDate, "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"},
      {"reload", 3, 1000, 5000, 0, "abc", 0, kDate, ""},
      {"form", 7, 1000, 5000, 0, "abc", 0, kDate, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_ = Transaction();
    if (c.kind == 7) t_.post = "a=1";
    nwtest::FakeCacheEntry entry;
    entry.keepAlive = true;
    entry.storedLength = c.stored;
    entry.contentLength = c.full;
    entry.recordFlags = c.flags;
    entry.tag = c.tag;
    entry.weak = c.weak;
    entry.lastModified = c.lastModified;
    const uint16_t port = StartServer(kOk);
    ASSERT_NE(port, 0);
    // The cache lookup before the network opens the URL's entry again: it
    // is the test's entry.
    static nwtest::FakeCacheEntry* s_entry = nullptr;
    s_entry = &entry;
    nwtest::StoreMaker stores([](const char*, uint32_t, int32_t, const char*) -> IHTTPcache* { return s_entry; });
    services_.stores = &stores;
    nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/big.bin", c.kind,
                           [&](nwHttpHandler* hh) {
                             hh->cacheEntry = &entry;
                             // The stored body stays short of its length: the
                             // test's close must not fetch it again.
                             hh->retriesLeft = 0;
                           });
    services_.stores = nullptr;
    ASSERT_NE(h, nullptr);
    const std::string head = HeadOf(Captured());
    std::string lines;
    for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();) {
      const size_t end = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, end - at - 2);
      if (line.rfind("Range:", 0) == 0 || line.rfind("If-", 0) == 0) lines += line + "\r\n";
      at = end;
    }
    EXPECT_EQ(lines, c.lines) << head;
    // The lines follow the connection line (no cookies or credentials here).
    if (*c.lines) {
      EXPECT_NE(head.find("Connection: Keep-Alive\r\n" + std::string(c.lines)), std::string::npos) << head;
    }
    ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8; }));
    Close();
  }
}

// An HTTP/1.0 response keeps version 10, and its keep-alive wish does not
// make the connection persistent; an HTTP/1.1 one does.
TEST_F(HandlerTest, AnHttp10ResponseIsNotKeptAlive) {
  struct Case {
    const char* response;
    uint8_t version;
    uint32_t persistence;
  } cases[] = {
      {"HTTP/1.0 200 OK\\r\\nConnection: keep-alive\\r\\nContent-Length: 5\\r\\n\\r\\nhello", 10, 0},
      {"HTTP/1.1 200 OK\\r\\nConnection: keep-alive\\r\\nContent-Length: 5\\r\\n\\r\\nhello", 11, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    const uint16_t port = StartServer(c.response);
    ASSERT_NE(port, 0);
    nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/", 1);
    ASSERT_NE(h, nullptr);
    Captured();
    ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8 && h->receivedBytes >= 60; }));
    nwRequestInfo* info = h->holder ? h->holder->GetInfo() : nullptr;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->statusCode, 200);
    EXPECT_EQ(info->httpVersion, c.version);
    EXPECT_EQ(info->flags & 0x0F, c.persistence);
    Close();
  }
}

// Stored credentials and cookies go into the request only: nothing of them
// reaches the debug output while the whole chain runs with debugging on.
void SilentObserver(int32_t, void*, void*) {}
TEST_F(HandlerTest, CredentialsAndCookiesStayOffTheDebugOutput) {
  static const char kStored[] = "Authorization: Basic U1RPUkVELVNFQ1JFVA==\r\n";
  writer_.applyCredentials = [](nwSessionConfig*, int32_t selector, nwUrl*, nwRequestHead*) -> char* {
    return selector == 0 ? fw_StrCopy(kStored) : nullptr;
  };
  nwtest::CookieSwitch cookies;
  services_.cookies = &cookies;
  writer_.cookiesForUrl = [](nwUrl*) -> nwWriterCookie* {
    auto* c = static_cast<nwWriterCookie*>(fw_AllocZero(sizeof(nwWriterCookie)));
    c->name = "sid";
    c->value = "COOKIE-SECRET-9";
    return c;
  };
  writer_.freeCookie = [](nwWriterCookie* c) { fw_Free(c); };
  // An observer makes the handler build its reports (kinds 1 and 2).
  ASSERT_EQ(nw_Context().ObserverRegistry()->Add(&SilentObserver, nullptr), FW_OK);

  writertest::DebugCapture capture;
  fw_PlatformPrintf("capture-check\n");
  const uint16_t port = StartServer(kOk);
  ASSERT_NE(port, 0);
  nwHttpHandler* h = Run("http://127.0.0.1:" + std::to_string(port) + "/private", 1);
  ASSERT_NE(h, nullptr);
  const std::string request = Captured();
  ASSERT_TRUE(PumpUntil([&] { return h->connectStage == 8; }));
  Close();
  const std::string captured = capture.Finish();
  nw_Context().ObserverRegistry()->Remove(&SilentObserver, nullptr);

  EXPECT_NE(captured.find("capture-check"), std::string::npos);
  EXPECT_EQ(Header(request, "Authorization"), "Basic U1RPUkVELVNFQ1JFVA==");
  EXPECT_EQ(Header(request, "Cookie"), "sid=COOKIE-SECRET-9");
  ASSERT_EQ(t_.credentials.size(), 1u) << "event 35 carries them to the transaction";
  EXPECT_EQ(t_.credentials[0].second, "U1RPUkVELVNFQ1JFVA==");
  for (const char* secret : {"U1RPUkVELVNFQ1JFVA==", "COOKIE-SECRET-9"})
    EXPECT_EQ(captured.find(secret), std::string::npos) << secret;
}

}  // namespace
