// The request writer's head: the golden request texts of the kinds, the
// targets of CONNECT and of proxied requests, the Accept group with its
// defaults, User-Agent and Referer, authorization in its order (stored
// credentials, challenges, preemptive Basic with long credentials),
// conditional headers from a test body store, cookies, the session's
// rendering of a request head, the observers' report, and credentials and
// cookies kept off the debug output.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/port/fwDebug.h"
#include "platform/win32/win32_debug.h"

#include "network/auth/nwProxySettings.h"
#include "network/http/text/nwBase64.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwObserverRegistry.h"
#include "tests/network/http/writer_fixture.h"

namespace {

using writertest::PartChain;
using writertest::TestStore;
using writertest::WriterTest;

// WithHost puts this text into the golden URLs and into the expected texts, so the host that is
// parsed and the Host line that is compared come from the same place.
const std::string kHost = "127.0.0.1:8080";

// Fills the head for a golden request (the inputs the golden file names).
void FillGolden(nwRequestHead& head, const golden::Request& g, const std::string& host) {
  head.kind = g.kind;
  head.url.Clear();
  // ASSERT_TRUE returns from this helper only. After a failed parse the calling test still goes
  // on, with the body fields not yet filled, so the first failure reported is the one to read.
  ASSERT_TRUE(fw_Succeeded(head.url.Parse(golden::WithHost(g.url, host).c_str())));
  static const char kForm[] = "a=1&b=two+3";
  // This must be static because head.putData points straight at it below, and the head is written
  // after this function has returned.
  static const char kPut[] = "hello";
  if (g.kind == 7) {
    // The form body is a fresh fw_Alloc block handed over with the head, unlike the PUT data
    // below, which is pointed to in place.
    head.body = static_cast<uint8_t*>(fw_Alloc(sizeof kForm));
    std::memcpy(head.body, kForm, sizeof kForm);
    // The terminating zero is copied but not counted: sizeof kForm is 12 for the 11 characters of
    // "a=1&b=two+3", so bodyLength is 11.
    head.bodyLength = int32_t(sizeof kForm - 1);
  }
  if (g.kind == 16) {
    head.putData = reinterpret_cast<const uint8_t*>(kPut);
    head.putLength = 5;
    head.putContentType = "text/plain";
  }
}

TEST_F(WriterTest, GoldenRequestTextsOfTheKinds) {
  ApplyGoldenSettings();
  const std::string file = MakeFile("notes.txt", "file body");
  // Each kind's whole text is compared, head and body together, so a changed line order or one
  // extra line fails the test. A fresh head per round keeps the body of one kind out of the next.
  for (const golden::Request& g : golden::kRequests) {
    SCOPED_TRACE(g.name);
    nwRequestHead head;
    FillGolden(head, g, kHost);
    PartChain parts;
    if (g.kind == 9) {
      // Two sorts of part are covered: the first takes its 5 bytes from memory, the second has no
      // data pointer and is given the path of the file made above.
      parts.Add("form-data", "title", nullptr, nullptr, nullptr, nullptr, "Hello", 5);
      parts.Add(nullptr, "upfile", "notes.txt", file.c_str(), nullptr, nullptr, nullptr, 0);
    }
    EXPECT_EQ(Write(head, parts.First()), golden::WithHost(g.text, kHost));
  }
}

TEST_F(WriterTest, AnsweredFromTheCacheWritesNothing) {
  ApplyGoldenSettings();
  nwRequestHead head;
  head.kind = 2;
  SetUrl(head, "http://a.test/x");
  nwByteQueue q;
  // The writer is built by hand here, not through the Write helper, so that the queue itself can
  // be looked at afterwards.
  nwRequestWriter writer(&q, writer_, Cookies());
  writer.WriteHead(config_, &head);
  writer.WriteBody(nullptr);
  EXPECT_EQ(q.Appended(), 0u);
  // No bytes is not enough: the queue must also hold no first block, so an empty block left behind
  // would fail here.
  EXPECT_EQ(q.First(), nullptr);
}

TEST_F(WriterTest, TargetsOfConnectAndOfProxiedRequests) {
  ApplyGoldenSettings();
  struct Case {
    int32_t kind;
    const char* url;
    bool sessionProxy;
    bool globalProxy;
    const char* line;
    const char* connection;
  };
  // In a CONNECT target a plain https URL gets port 443 added, an explicit port is kept, and an
  // http URL without a port gets none. Otherwise a proxied http request names the whole URL, while
  // https keeps just the path and query even with a proxy set. A URL without a path is asked for
  // as "/".
  const Case cases[] = {
      {12, "https://s.test/a", false, false, "CONNECT s.test:443 HTTP/1.1", "Connection"},
      {12, "https://s.test:8443/a", false, false, "CONNECT s.test:8443 HTTP/1.1", "Connection"},
      {12, "http://s.test/a", false, false, "CONNECT s.test HTTP/1.1", "Connection"},
      {1, "http://a.test:81/x/y?z=1", true, false, "GET http://a.test:81/x/y?z=1 HTTP/1.1", "Proxy-Connection"},
      {1, "https://a.test/x/y?z=1", true, false, "GET /x/y?z=1 HTTP/1.1", "Proxy-Connection"},
      // Only the session's own proxy decides the connection line.
      {1, "http://a.test/x?z=1", false, true, "GET http://a.test/x?z=1 HTTP/1.1", "Connection"},
      {1, "https://a.test/x?z=1", false, true, "GET /x?z=1 HTTP/1.1", "Connection"},
      {1, "http://a.test/x?z=1", false, false, "GET /x?z=1 HTTP/1.1", "Connection"},
      {1, "http://a.test", false, false, "GET / HTTP/1.1", "Connection"},
  };
  nwProxySettings* proxies = nw_Context().ProxySettings();
  ASSERT_NE(proxies, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A new configuration per case keeps one case's session proxy from reaching the next. It is
    // held by AddRef and let go by the Release at the end of the round.
    nwSessionConfig* config = new nwSessionConfig();
    config->AddRef();
    if (c.sessionProxy) {
      config->firstProxy.SetHost("proxy.test", 3128);
      config->proxySelector = 1;
    }
    // The global entry lives in the context, not in this case's configuration, so both its host
    // and the selection are written in every round, also to switch them off. A null host empties
    // the entry.
    proxies->Entry(1, 0)->SetHost(c.globalProxy ? "global.test" : nullptr, 3128);
    proxies->SetSelection(1, c.globalProxy ? 1 : 0);
    nwRequestHead head;
    head.kind = c.kind;
    SetUrl(head, c.url);
    const std::string text = Write(head, nullptr, config);
    // The text up to the first line break is the request line, so this compares method, target and
    // version in one go.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), c.line);
    EXPECT_EQ(HeaderValue(text, c.connection), "Keep-Alive") << text;
    config->Release();
  }
  // The proxy settings belong to the shared context and would outlast this test, so the entry and
  // the selection are put back to none.
  proxies->Entry(1, 0)->SetHost(nullptr, 0);
  proxies->SetSelection(1, 0);
}

TEST_F(WriterTest, AcceptGroupDefaultsAreWrittenBackAndOptionalLinesFollowTheSettings) {
  nwRequestHead head;
  head.kind = 1;
  SetUrl(head, "http://a.test/");
  // A fresh device: Accept and Accept-Language take their defaults, which
  // go into the settings; Accept-Charset and Accept-Encoding are left out.
  std::string text = Write(head);
  EXPECT_EQ(HeaderValue(text, "Accept"), "application/x-nqr-lbs, */*");
  EXPECT_EQ(HeaderValue(text, "Accept-Language"), "ko");
  // HeaderValue gives "-" for a line that is not there, which differs from the empty string of a
  // line that is present without a value.
  EXPECT_EQ(HeaderValue(text, "Accept-Charset"), "-");
  EXPECT_EQ(HeaderValue(text, "Accept-Encoding"), "-");
  std::string stored;
  ASSERT_TRUE(ReadText("HTTP_HEADER", "ACCEPT", &stored));
  EXPECT_EQ(stored, "application/x-nqr-lbs, */*");
  ASSERT_TRUE(ReadText("HTTP_HEADER", "ACCEPT_LANGUAGE", &stored));
  EXPECT_EQ(stored, "ko");

  // The optional lines in their order; an empty Accept-Charset still gives
  // its line, empty WAP_PROFILE / CUSTOM_HEADER / USER_IP give none.
  WriteText("HTTP_HEADER", "ACCEPT_CHARSET", "");
  // The mixed case is deliberate input: the expected text below has "gzip", so the setting's value
  // is written in lower case.
  WriteText("HTTP_HEADER", "ACCEPT_ENCODING", "GZip");
  WriteText("HTTP_HEADER", "WAP_PROFILE", "http://p.test/uaprof.xml");
  WriteText("HTTP_HEADER", "CUSTOM_HEADER", "X-Operator: 7");
  WriteText("HTTP_HEADER", "USER_IP", "10.1.2.3");
  // Both keys get the same value, so the expected User-Agent line does not depend on which of the
  // two is in use.
  WriteText("HTTP_HEADER", "USER_AGENT_PORTRAIT", "UA/1");
  WriteText("HTTP_HEADER", "USER_AGENT_LANDSCAPE", "UA/1");
  text = Write(head);
  // The whole head is compared, which fixes the order of the optional lines and also shows that
  // nothing else is written between them.
  EXPECT_EQ(text,
            "GET / HTTP/1.1\r\n"
            "Accept: application/x-nqr-lbs, */*\r\n"
            "Accept-Charset: \r\n"
            "Accept-Language: ko\r\n"
            "Accept-Encoding: gzip\r\n"
            "x-wap-profile: http://p.test/uaprof.xml\r\n"
            "X-Operator: 7\r\n"
            "USERIP: 10.1.2.3\r\n"
            "User-Agent: UA/1\r\n"
            "Host: a.test\r\n"
            "Connection: Keep-Alive\r\n"
            "\r\n");
  WriteText("HTTP_HEADER", "WAP_PROFILE", "");
  WriteText("HTTP_HEADER", "CUSTOM_HEADER", "");
  WriteText("HTTP_HEADER", "USER_IP", "");
  text = Write(head);
  EXPECT_EQ(text.find("x-wap-profile"), std::string::npos);
  EXPECT_EQ(text.find("USERIP"), std::string::npos);
  EXPECT_EQ(text.find("X-Operator"), std::string::npos);

  // The caller's own Accept line, in any letter case, replaces the writer's.
  head.headerText = "X-A: 1\r\nACCEPT: text/plain";
  text = Write(head);
  EXPECT_EQ(text.find("Accept: application"), std::string::npos) << text;
  // The caller's text goes out as it was given, with its own letter case. It was passed without a
  // final line break, so the writer has to add the one expected here.
  EXPECT_NE(text.find("\r\nX-A: 1\r\nACCEPT: text/plain\r\n"), std::string::npos) << text;
}

TEST_F(WriterTest, TheCallersAcceptInAnyCaseLeavesTheSettingUnread) {
  struct Case {
    const char* headerText;
    bool ours;  // the writer's Accept line is written
  };
  // What counts is the text "accept:" in any letter case, colon included. "X-Accept: 1" contains
  // it, so the writer's line is dropped. "Accept text/plain" lacks the colon and "X-Accept-Kind:
  // 1" has a hyphen in its place, so both leave the writer's line in. "Accep" ends before a match
  // is complete.
  const Case cases[] = {
      {"aCCePT: text/plain", false},
      {"X-A: 1\r\nAccept: text/plain", false},
      {"X-Accept: 1", false},  // the text is searched, not its line starts
      {"Accept text/plain", true},
      {"X-Accept-Kind: 1", true},
      {"Accep", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headerText);
    const std::string text = WriteGet(c.headerText);
    EXPECT_EQ(text.find("\r\nAccept: application/x-nqr-lbs, */*\r\n") != std::string::npos, c.ours) << text;
    // On a fresh device the key is read, and its default written back, only
    // once a line was the writer's (the cases whose line is the caller's
    // come first).
    std::string stored;
    EXPECT_EQ(ReadText("HTTP_HEADER", "ACCEPT", &stored), c.ours) << text;
  }
}

// The rule differs from the one for Accept: the caller's User-Agent counts at the start of the
// header text or right after a line break, and in this exact spelling. In the X-Note case the name
// stands in the middle of a line, so the writer still adds its own.
TEST_F(WriterTest, UserAgentIsLeftToTheCallerOnlyAtALineStart) {
  ApplyGoldenSettings();
  struct Case {
    const char* headerText;
    bool ours;
  };
  const Case cases[] = {
      {nullptr, true},
      {"User-Agent: Mine/2", false},
      {"X-A: 1\r\nUser-Agent: Mine/2", false},
      {"X-Note: User-Agent: Mine/2", true},
      {"user-agent: Mine/2", true},  // exact case only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headerText ? c.headerText : "(none)");
    const std::string text = WriteGet(c.headerText);
    EXPECT_EQ(text.find("\r\nUser-Agent: CorvaneTest/1.0\r\n") != std::string::npos, c.ours) << text;
  }
  // Without a system value, or with an empty one, the fixed line.
  for (bool empty : {false, true}) {
    // The unary plus turns each lambda without captures into a plain function pointer. Two lambdas
    // have two different types, and without it the conditional expression would have no common
    // type to choose.
    writer_.systemValue = empty ? +[](uint32_t, char* b) -> fwResult {
      b[0] = 0;
      return FW_OK;
    }
                                                : +[](uint32_t, char*) -> fwResult { return FW_FAIL; };
    nwRequestHead head;
    head.kind = 1;
    SetUrl(head, "http://a.test/");
    EXPECT_EQ(HeaderValue(Write(head), "User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  }
}

TEST_F(WriterTest, RefererFollowsTheSettingsAndNeverLeaksLocalOrSecurePages) {
  ApplyGoldenSettings();
  struct Case {
    int support;  // -1 no key value, 0 false, 1 true
    const char* referer;
    const char* custom;
    const char* url;
    const char* expected;  // "-" for none
  };
  // The head's own referer wins, and the custom one steps in when the first is null or empty. An
  // https page is withheld from an http target, whatever the letter case of its scheme, but is
  // sent to another https target. A file page is withheld as well. With the support key off or
  // without a value no line is written.
  const Case cases[] = {
      {1, "http://r.test/page", nullptr, "http://a.test/", "http://r.test/page"},
      {0, "http://r.test/page", nullptr, "http://a.test/", "-"},
      {-1, "http://r.test/page", nullptr, "http://a.test/", "-"},
      {1, "file:///NANDFlash/page.html", nullptr, "http://a.test/", "-"},
      {1, "", "http://custom.test/", "http://a.test/", "http://custom.test/"},
      {1, nullptr, "http://custom.test/", "http://a.test/", "http://custom.test/"},
      {1, nullptr, "", "http://a.test/", "-"},
      {1, "https://bank.test/account?id=7", nullptr, "http://a.test/", "-"},
      {1, "HTTPS://bank.test/account", nullptr, "http://a.test/", "-"},
      {1, "https://bank.test/account", nullptr, "https://a.test/", "https://bank.test/account"},
      {1, "http://r.test/page", nullptr, "https://a.test/", "http://r.test/page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.referer ? c.referer : "(null)") + " -> " + c.url);
    // The empty text stands for a key without a value. It is written in place of the previous
    // round's setting, since the settings carry over from case to case.
    if (c.support < 0)
      WriteText("HTTP_SETTING", "SUPPORT_REFERRER", "");
    else
      WriteBool("HTTP_SETTING", "SUPPORT_REFERRER", c.support == 1);
    WriteText("HTTP_SETTING", "CUSTOM_REFERER", c.custom ? c.custom : "");
    nwRequestHead head;
    head.kind = 1;
    SetUrl(head, c.url);
    if (c.referer) {
      // The field is a writable char pointer, so the literal is copied into an fw_Alloc block,
      // with one byte more for the terminating zero, and handed over with the head.
      head.referer = static_cast<char*>(fw_Alloc(std::strlen(c.referer) + 1));
      std::strcpy(head.referer, c.referer);
    }
    head.headerText = "X-Before: 1";
    const std::string text = Write(head);
    EXPECT_EQ(HeaderValue(text, "Referer"), c.expected) << text;
    if (std::string(c.expected) != "-") {
      EXPECT_NE(text.find("X-Before: 1\r\nReferer: "), std::string::npos) << "Referer follows the header text";
    }
  }
}

// ------------------------------------------------------------ authorization

struct AuthLog {
  std::vector<int32_t> applied;
  std::vector<std::string> remembered;
  std::string serverText;
  std::string proxyText;
};
// The fakes are lambdas without captures, so their state has to come through a global. It points
// at a log on the test's stack: it must be set before the writer runs and goes back to null before
// the log is gone.
AuthLog* g_auth = nullptr;

// The writer's hooks return heap texts, so a std::string is copied into an fw_Alloc block here.
// Copying size() + 1 bytes from c_str() brings the terminating zero along.
char* HeapText(const std::string& s) {
  auto* t = static_cast<char*>(fw_Alloc(s.size() + 1));
  std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

void PlugAuth(nwtest::WriterFake& l) {
  l.applyCredentials = [](nwSessionConfig*, int32_t selector, nwUrl*, nwRequestHead*) -> char* {
    g_auth->applied.push_back(selector);
    // A selector other than 0 asks for the proxy's line, 0 for the server's. An empty text becomes
    // a null result, which tells the writer that nothing is stored.
    const std::string& t = selector ? g_auth->proxyText : g_auth->serverText;
    return t.empty() ? nullptr : HeapText(t);
  };
  l.remember = [](nwSessionConfig*, uint8_t proxy, nwUrl*, const char* line, nwFieldSet*) {
    // An entry is the proxy flag, a colon and the line, for example "0:Authorization: Basic ..."
    // for a server line.
    g_auth->remembered.push_back(std::to_string(proxy) + ":" + (line ? line : "(none)"));
  };
  l.systemValue = [](uint32_t id, char* b) -> fwResult {
    // Id 1 is the User-Agent text; any other id gets the custom header line, whose presence the
    // tests use to see whether an authorization line was written.
    std::strcpy(b, id == 1 ? "UA/1" : "X-Custom: 1");
    return FW_OK;
  };
}

std::string Base64(const std::string& s) {
  fwString out;
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_TRUE(nw_Base64Encode(&out, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size())));
  return out.GetString();
}

TEST_F(WriterTest, StoredCredentialsComeFirstAndSkipTheCustomHeader) {
  AuthLog log;
  g_auth = &log;
  PlugAuth(writer_);
  nwRequestInfo info;
  struct Case {
    const char* proxyText;
    const char* serverText;
    uint8_t challengeProxy;
    const char* lines;  // the authorization lines, then whether the custom line follows
    bool custom;
    int32_t authKind;
    size_t asked;
  };
  // With no proxy line stored the server is asked next, which makes two questions. A stored proxy
  // line ends the search after one question when the challenge came from the proxy; otherwise the
  // server is asked too and both lines are written, proxy first. With nothing stored the custom
  // header takes their place. A server line sets authKind to 3, a proxy line alone leaves it 0.
  const Case cases[] = {
      {"", "Authorization: Basic c2VydmVy\r\n", 0, "Authorization: Basic c2VydmVy\r\n", false, 3, 2},
      {"Proxy-Authorization: Basic cHJveHk=\r\n", "", 1, "Proxy-Authorization: Basic cHJveHk=\r\n", false, 0, 1},
      {"Proxy-Authorization: Basic cHJveHk=\r\n", "Authorization: Basic c2VydmVy\r\n", 0,
       "Proxy-Authorization: Basic cHJveHk=\r\nAuthorization: Basic c2VydmVy\r\n", false, 3, 2},
      {"", "", 0, "", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The log is assigned to, not declared anew, so g_auth keeps pointing at the right object
    // while the lists start empty.
    log = AuthLog();
    log.proxyText = c.proxyText;
    log.serverText = c.serverText;
    info.challenge.Clear();
    info.challenge.proxy = c.challengeProxy;
    // The configuration is shared by the rounds. Without this reset the 3 left by the first case
    // would still be there in the second, which expects 0.
    config_->authKind = 0;
    nwRequestHead head;
    head.kind = 1;
    head.info = &info;
    SetUrl(head, "http://a.test/");
    const std::string text = Write(head);
    const std::string expected = std::string("Connection: Keep-Alive\r\n") + c.lines + (c.custom ? "X-Custom: 1\r\n" : "") + "\r\n";
    // Comparing from the Connection line to the very end also checks the closing empty line and
    // that no further header slipped in.
    EXPECT_EQ(text.substr(text.find("Connection: ")), expected);
    EXPECT_EQ(config_->authKind, c.authKind);
    EXPECT_EQ(log.applied.size(), c.asked);
    EXPECT_EQ(log.applied.front(), 1) << "proxy credentials are asked first";
  }
  g_auth = nullptr;
}

// Through a proxy an https request travels inside the CONNECT tunnel to the
// origin: the proxy's credentials (stored, or the preemptive Basic of an
// entry of type 0) go with the CONNECT only, never to the origin.
TEST_F(WriterTest, ProxyCredentialsGoWithTheConnectOnly) {
  AuthLog log;
  g_auth = &log;
  PlugAuth(writer_);
  // A static local can be read inside the lambda without a capture, so the fake stays convertible
  // to a function pointer while the loop below changes the type it returns.
  static int32_t entryType = 5;
  writer_.proxyCredentials = [](const nwSessionProxy*, char* user, int32_t, char* password,
                                                int32_t) -> int32_t {
    std::strcpy(user, "pu");
    std::strcpy(password, "pp");
    return entryType;
  };
  config_->firstProxy.SetHost("proxy.test", 3128);
  config_->proxySelector = 1;
  // The https rows come in pairs, CONNECT and then GET, with the same credentials, so the kind
  // alone makes the difference. The last row is plain http: there is no tunnel, the proxy itself
  // reads the request, and so the line goes with the GET.
  const struct {
    int32_t kind;
    const char* url;
    int32_t entryType;     // the proxy entry's authentication type
    const char* stored;    // the stored proxy line
    const char* expected;  // Proxy-Authorization, "-" when none
  } cases[] = {
      {12, "https://s.test/a", 5, "Proxy-Authorization: Basic cHJveHk=\r\n", "Basic cHJveHk="},
      {1, "https://s.test/a", 5, "Proxy-Authorization: Basic cHJveHk=\r\n", "-"},
      {12, "https://s.test/a", 0, "", "Basic " "cHU6cHA="},
      {1, "https://s.test/a", 0, "", "-"},
      {1, "http://s.test/a", 5, "Proxy-Authorization: Basic cHJveHk=\r\n", "Basic cHJveHk="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.url + " type " + std::to_string(c.entryType));
    log = AuthLog();
    log.proxyText = c.stored;
    entryType = c.entryType;
    nwRequestInfo info;
    nwRequestHead head;
    head.kind = c.kind;
    head.info = &info;
    SetUrl(head, c.url);
    const std::string text = Write(head);
    EXPECT_EQ(HeaderValue(text, "Proxy-Authorization"), c.expected) << text;
  }
  // The other tests of this kind set up a proxy themselves, so the configuration is left here
  // without one.
  config_->firstProxy.SetHost(nullptr, 0);
  config_->proxySelector = 0;
  g_auth = nullptr;
}

TEST_F(WriterTest, BasicAnswersAndPreemptiveBasicCarryTheWholeCredentials) {
  AuthLog log;
  g_auth = &log;
  PlugAuth(writer_);
  // The RFC 7617 sample, then credentials far longer than 200 bytes.
  const std::string longUser(150, 'u');
  // User, colon and password make 150 + 1 + 300 = 451 bytes. Base64 turns them into 151 groups of
  // 4, or 604 characters, which a fixed small buffer or a line-breaking encoder would not get
  // through whole.
  const std::string longPassword(300, 'p');
  struct Case {
    std::string user, password;
    bool challenge;  // a Basic challenge to answer (else none: preemptive)
  };
  const Case cases[] = {
      {"Aladdin", "open sesame", true},
      {"Aladdin", "open sesame", false},
      {longUser, longPassword, true},
      {longUser, longPassword, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.user.size()) + (c.challenge ? " challenge" : " preemptive"));
    log = AuthLog();
    nwRequestInfo info;
    if (c.challenge) {
      info.challenge.MakeTextData(NW_AUTH_BASIC);
      info.challenge.kind = NW_AUTH_BASIC;
    }
    nwRequestHead head;
    head.kind = 1;
    head.info = &info;
    SetUrl(head, "http://a.test/");
    // The user info is set on the parsed URL, not written into its text, so no percent-encoding
    // comes into play for the space in the password.
    ASSERT_TRUE(fw_Succeeded(head.url.SetUserInfo(c.user.c_str(), c.password.c_str())));
    const std::string text = Write(head);
    const std::string encoded = HeaderValue(text, "Authorization");
    EXPECT_EQ(encoded, "Basic " + Base64(c.user + ":" + c.password));
    if (c.user == "Aladdin") {
      // The expectation above uses the same encoder as the code under test. This literal checks
      // the value without it.
      EXPECT_EQ(encoded, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    }
    // Decoded back, the credentials are whole.
    std::vector<uint8_t> plain(encoded.size() + 1);
    // The offset 6 skips "Basic ". Decoded data is shorter than its Base64 text, so a buffer of
    // the encoded size has room to spare.
    int32_t n = nw_Base64Decode(nullptr, encoded.c_str() + 6, plain.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.data()), size_t(n)), c.user + ":" + c.password);
    EXPECT_EQ(text.find("X-Custom"), std::string::npos) << "an answer leaves the custom header out";
    EXPECT_EQ(info.challenge.kind, uint32_t(NW_AUTH_NONE)) << "the answered challenge is cleared";
    // The answer is given to be remembered once, as the complete line with its line break and with
    // proxy flag 0.
    ASSERT_EQ(log.remembered.size(), 1u);
    EXPECT_EQ(log.remembered[0], "0:Authorization: " + encoded + "\r\n");
  }
  // A Basic challenge without a password in the URL is not answered.
  nwRequestInfo info;
  info.challenge.MakeTextData(NW_AUTH_BASIC);
  nwRequestHead head;
  head.kind = 1;
  head.info = &info;
  SetUrl(head, "http://a.test/");
  const std::string text = Write(head);
  EXPECT_EQ(HeaderValue(text, "Authorization"), "-");
  EXPECT_NE(text.find("X-Custom: 1\r\n"), std::string::npos);
  // A challenge that could not be answered stays as it was, while an answered one turns to
  // NW_AUTH_NONE.
  EXPECT_EQ(info.challenge.kind, uint32_t(NW_AUTH_BASIC));
  g_auth = nullptr;
}

TEST_F(WriterTest, DigestAndNegotiateGoThroughTheirBuilders) {
  AuthLog log;
  g_auth = &log;
  nwtest::WriterFake& l = writer_;
  PlugAuth(l);
  // Without a Digest line a Digest challenge is not answered.
  l.buildDigest = [](nwRequestHead*, nwFieldSet*, nwUrl*, uint8_t) -> char* { return nullptr; };
  {
    nwRequestInfo info;
    info.challenge.MakeDigestData();
    nwRequestHead head;
    head.kind = 1;
    head.info = &info;
    SetUrl(head, "http://u:p@a.test/dir/x");
    const std::string text = Write(head);
    EXPECT_EQ(HeaderValue(text, "Authorization"), "-");
    EXPECT_NE(text.find("X-Custom: 1"), std::string::npos);
  }
  // The fake puts its arguments into the line it returns, so the header value shows that the
  // writer passed the URL's path, the challenge's fields and the right proxy flag.
  l.buildDigest = [](nwRequestHead*, nwFieldSet* fields, nwUrl* url, uint8_t proxy) -> char* {
    return HeapText(std::string(proxy ? "Proxy-" : "") + "Authorization: Digest uri=\"" +
                    (url->Component(NW_URL_PATH) ? url->Component(NW_URL_PATH) : "") + "\" fields=" +
                    (fields ? "yes" : "no") + "\r\n");
  };
  l.ntlmNegotiate = []() -> char* { return HeapText("TlRMTVNTUAAB"); };
  // The result spells out the four arguments, so a swapped or missing one shows up in the header
  // text.
  l.ntlmAuthenticate = [](const char* domain, const char* user, const char* password, const char* challenge) -> char* {
    return HeapText(std::string("AUTH[") + (domain ? domain : "-") + "|" + user + "|" + password + "|" + challenge + "]");
  };
  {
    nwRequestInfo info;
    info.challenge.MakeDigestData();
    nwRequestHead head;
    head.kind = 1;
    head.info = &info;
    SetUrl(head, "http://u:p@a.test/dir/x");
    const std::string text = Write(head);
    EXPECT_EQ(HeaderValue(text, "Authorization"), "Digest uri=\"/dir/x\" fields=yes");
    EXPECT_EQ(info.challenge.kind, uint32_t(NW_AUTH_NONE));
  }
  struct Case {
    uint8_t stage;
    const char* url;
    const char* value;
  };
  // Step 1 sends the opening message and step 3 the answer built from the credentials and the
  // server's challenge. Step 2 has no message of its own and gives the scheme word with nothing
  // behind it. The null value marks the row whose expected text is composed below.
  const Case cases[] = {
      {1, "http://a.test/", "Negotiate TlRMTVNTUAAB"},
      {3, "http://CORP%5Cbob:pw@a.test/", nullptr},
      {2, "http://a.test/", "Negotiate "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.stage));
    nwRequestInfo info;
    nwAuthSchemeText* data = info.challenge.MakeTextData(NW_AUTH_NTLM);
    ASSERT_NE(data, nullptr);
    data->step = c.stage;
    data->text = "Q0hBTExFTkdF";
    nwRequestHead head;
    head.kind = 1;
    head.info = &info;
    SetUrl(head, "http://a.test/");
    if (c.stage == 3) {
      // The C++ literal holds one backslash. The writer splits the name there, so the builder
      // receives the domain CORP and the user bob as separate arguments.
      ASSERT_TRUE(fw_Succeeded(head.url.SetUserInfo("CORP\\bob", "pw")));
    }
    const std::string text = Write(head);
    EXPECT_EQ(HeaderValue(text, "Authorization"), c.value ? c.value : "Negotiate AUTH[CORP|bob|pw|Q0hBTExFTkdF]")
        << text;
    // The exchange takes several requests, so the challenge has to survive the earlier steps; it
    // is cleared once step 3 has been answered.
    EXPECT_EQ(info.challenge.kind, c.stage == 3 ? uint32_t(NW_AUTH_NONE) : uint32_t(NW_AUTH_NTLM));
  }
  g_auth = nullptr;
}

// ------------------------------------------------------- conditional headers

TEST_F(WriterTest, RangeAndValidatorsComeFromTheCacheEntry) {
  ApplyGoldenSettings();
  struct Case {
    int32_t kind;
    TestStore store;
    const char* lines;
  };
  // A resumed download needs a stored size above 0 and below the total: 1000 of 5000 gives
  // "bytes=1000-", with If-Range added when there is an entity tag. With 0 stored, 5000 of 5000 or
  // an unknown total of 0, the validators are sent instead, and the flag values 0x20 and 0x01 do
  // the same for a partial entry. Kinds 3, 7, 8 and 12 send neither, even with a usable entry.
  const Case cases[] = {
      {1, {0, 1000, 5000, "abc", 0, 784111777}, "Range: bytes=1000-\r\nIf-Range: \"abc\"\r\n"},
      {1, {0, 1000, 5000, nullptr, 0, 784111777}, "Range: bytes=1000-\r\n"},
      {1, {0, 0, 5000, "w1", 1, 784111777},
       "If-None-Match: W/\"w1\"\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"},
      {1, {0x20, 1000, 5000, "s1", 0, 0}, "If-None-Match: \"s1\"\r\n"},
      {1, {0x01, 1000, 5000, nullptr, 0, 1700000000}, "If-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT\r\n"},
      {1, {0, 5000, 5000, "s1", 0, 0}, "If-None-Match: \"s1\"\r\n"},
      {1, {0, 1000, 0, "s1", 0, 0}, "If-None-Match: \"s1\"\r\n"},
      {11, {0, 0, 0, nullptr, 0, 0}, ""},
      {3, {0, 1000, 5000, "abc", 0, 784111777}, ""},
      {7, {0, 1000, 5000, "abc", 0, 784111777}, "Content-Length: 0\r\n"},  // the empty form body
      {8, {0, 1000, 5000, "abc", 0, 784111777}, "Content-Length: 0\r\n"},
      {12, {0, 1000, 5000, "abc", 0, 784111777}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.lines);
    // The entry is declared before the head that points at it, so it is destroyed after the head.
    nwtest::FakeCacheEntry store;
    c.store.Fill(store);
    nwRequestHead head;
    head.kind = c.kind;
    head.cacheEntry = &store;
    SetUrl(head, "https://a.test/big.bin");
    std::string text = Write(head);
    // Cuts the text at the empty line but keeps the break of the last header, because the expected
    // lines each end in one.
    text = text.substr(0, text.find("\r\n\r\n") + 2);
    // "Connection: Keep-Alive" is 22 characters and its line break 2 more, so adding 24 lands on
    // the first line after it.
    const size_t at = text.find("Connection: Keep-Alive\r\n") + 24;
    std::string after = text.substr(at);
    EXPECT_EQ(after, c.lines);
  }
}

// -------------------------------------------------------------------- cookies

struct CookieSpec {
  const char* name;
  const char* value;
  uint8_t secure;
};
// As with g_auth, the cookie hooks have no captures and reach the test's list and the count of
// freed records through globals.
std::vector<CookieSpec>* g_cookies = nullptr;
int g_freed = 0;

void PlugCookies(nwtest::WriterFake& l, nwCookieStore*& store, bool accept) {
  // The switch is static because the store pointer handed out here is used after this function
  // returns. A later call gives out the same object and just changes its answer.
  static nwtest::CookieSwitch cookies;
  cookies.accept = accept;
  store = &cookies;
  l.cookiesForUrl = [](nwUrl*) -> nwWriterCookie* {
    nwWriterCookie* first = nullptr;
    // Holds the address of the link to fill next, first the head and then the last record's next.
    // This keeps the vector's order without a special case for the first record, and an empty
    // vector returns null.
    nwWriterCookie** at = &first;
    for (const CookieSpec& s : *g_cookies) {
      // The zeroed allocation leaves next null, which ends the list at the last record.
      auto* c = static_cast<nwWriterCookie*>(fw_AllocZero(sizeof(nwWriterCookie)));
      c->name = s.name;
      c->value = s.value;
      c->secure = s.secure;
      *at = c;
      at = &c->next;
    }
    return first;
  };
  l.freeCookie = [](nwWriterCookie* c) {
    ++g_freed;
    fw_Free(c);
  };
}

TEST_F(WriterTest, CookiesJoinInOneLineAndSecureOnesGoOnlyToHttps) {
  ApplyGoldenSettings();
  std::vector<CookieSpec> cookies;
  g_cookies = &cookies;
  PlugCookies(writer_, cookies_, true);
  struct Case {
    std::vector<CookieSpec> cookies;
    const char* url;
    const char* line;  // "-" for none
  };
  // A name that already ends in "=" gets no second one, and a null value still gives "flag=". A
  // secure cookie is skipped without leaving a stray separator, and when none remain the whole
  // line is left out.
  const std::vector<Case> cases = {
      {{{"a", "1", 0}, {"b", "2", 0}}, "http://a.test/", "a=1; b=2"},
      {{{"username=", "kim", 0}, {"flag", nullptr, 0}}, "http://a.test/", "username=kim; flag="},
      {{{"s", "1", 1}, {"p", "2", 0}}, "http://a.test/", "p=2"},
      {{{"s", "1", 1}, {"t", "2", 1}}, "http://a.test/", "-"},
      {{{"s", "1", 1}, {"p", "2", 0}}, "https://a.test/", "s=1; p=2"},
      // Schemes other than https are not secure either.
      {{{"s", "1", 1}}, "ftp://a.test/", "-"},
      {{}, "http://a.test/", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.line);
    // g_cookies points at this vector, so its contents are exchanged, not the pointer.
    cookies = c.cookies;
    g_freed = 0;
    nwRequestHead head;
    head.kind = 1;
    SetUrl(head, c.url);
    const std::string text = Write(head);
    EXPECT_EQ(HeaderValue(text, "Cookie"), c.line) << text;
    // The count covers the skipped secure cookies as well: the writer owns the entire list it
    // receives, not just the records it sends.
    EXPECT_EQ(g_freed, int(c.cookies.size())) << "every record is freed";
  }
  // No cookies when the policy refuses them, for CONNECT, or through an
  // enabled proxy before the secure question was asked.
  cookies = {{"a", "1", 0}};
  struct Off {
    bool accept;
    int32_t kind;
    bool proxy;
    uint8_t secureAsked;
    bool sent;
  };
  // The third and fourth rows differ in secureAsked alone, which shows that the flag opens the way
  // through an enabled proxy. The last row shows that without a proxy the flag is not needed.
  const Off offs[] = {{false, 1, false, 0, false}, {true, 12, false, 0, false}, {true, 1, true, 0, false},
                      {true, 1, true, 1, true}, {true, 1, false, 0, true}};
  for (const Off& o : offs) {
    PlugCookies(writer_, cookies_, o.accept);
    nwSessionConfig* config = new nwSessionConfig();
    config->AddRef();
    if (o.proxy) {
      config->firstProxy.SetHost("proxy.test", 8080);
      config->firstProxy.enabled = 1;
      config->proxySelector = 1;
    }
    nwRequestHead head;
    head.kind = o.kind;
    head.secureAsked = o.secureAsked;
    SetUrl(head, "http://a.test/");
    // Both sides are truth values: the cookie has to be there exactly when the row says it is
    // sent.
    EXPECT_EQ(HeaderValue(Write(head, nullptr, config), "Cookie") == "a=1", o.sent)
        << o.accept << " " << o.kind << " " << o.proxy << " " << int(o.secureAsked);
    config->Release();
  }
  g_cookies = nullptr;
}

// ------------------------------------------------- session and observers

// A GET request object for a URL and a referer (null: none), released at the
// end of the scope.
class GetRequest {
 public:
  GetRequest(const char* url, const char* referer) {
    request_->AddRef();
    url_->AddRef();
    url_->Parse(url);
    if (referer) {
      referer_ = new nwUrl();
      referer_->AddRef();
      referer_->Parse(referer);
    }
    // A constructor cannot return a failure, and the ASSERT macros do not work in one, so the
    // result is kept for the test to check through Initialized().
    initialized_ = fw_Succeeded(request_->Init(url_, referer_, 1, nullptr, 0));
  }
  ~GetRequest() {
    url_->Release();
    if (referer_) referer_->Release();
    request_->Release();
  }
  // A copy would hold the same raw pointers and its destructor would release them a second time.
  GetRequest(const GetRequest&) = delete;
  GetRequest& operator=(const GetRequest&) = delete;
  bool Initialized() const { return initialized_; }
  nwRequest* get() const { return request_; }

 private:
  // The member initializers run before the constructor body, so the objects exist by the time
  // AddRef is called on them.
  nwRequest* request_ = new nwRequest();
  nwUrl* url_ = new nwUrl();
  nwUrl* referer_ = nullptr;
  bool initialized_ = false;
};

TEST_F(WriterTest, SessionRendersTheHeadOfARequest) {
  ApplyGoldenSettings();
  WriteBool("HTTP_SETTING", "SUPPORT_REFERRER", true);
  nwSession* session = nwSession::Create(nullptr, nw_Context().Proxies(), nw_Context());
  ASSERT_NE(session, nullptr);
  session->AddRef();
  GetRequest get("http://a.test:8080/path?q=1", "http://r.test/from");
  ASSERT_TRUE(get.Initialized());
  nwRequest* request = get.get();
  const std::string expected = golden::WithHost(
      "GET /path?q=1 HTTP/1.1\r\n"
      "Accept: text/html, */*\r\nAccept-Charset: utf-8\r\nAccept-Language: en\r\nAccept-Encoding: gzip, deflate\r\n"
      "User-Agent: CorvaneTest/1.0\r\nHost: {HOST}\r\nConnection: Keep-Alive\r\nReferer: http://r.test/from\r\n",
      "a.test:8080");
  // The size goes in as the buffer's capacity and comes back as the length needed. A buffer that
  // is too short still returns NW_OK, so a caller has to compare the two sizes to know whether it
  // got the text.
  int32_t size = 10;
  // "unchanged" and its terminating zero fill the 10 bytes exactly, so a write to any of them
  // would show.
  char small[10] = "unchanged";
  EXPECT_EQ(session->RenderRequestText(request, small, &size), NW_OK);
  EXPECT_EQ(size, int32_t(expected.size()));
  EXPECT_STREQ(small, "unchanged") << "a short buffer gets nothing";
  // The 8 spare bytes hold a marker that shows whether anything is written behind the reported
  // length.
  std::vector<char> buffer(expected.size() + 8, '#');
  size = int32_t(buffer.size());
  EXPECT_EQ(session->RenderRequestText(request, buffer.data(), &size), NW_OK);
  ASSERT_EQ(size, int32_t(expected.size()));
  EXPECT_EQ(std::string(buffer.data(), size_t(size)), expected);
  EXPECT_EQ(buffer[size_t(size)], '#') << "no terminating zero";
  EXPECT_EQ(session->RenderRequestText(nullptr, buffer.data(), &size), NW_E_MISSING_ARGUMENT);
  EXPECT_EQ(session->RenderRequestText(request, buffer.data(), nullptr), NW_E_MISSING_ARGUMENT);
  session->Release();
}

TEST_F(WriterTest, SessionRendersWithTheServicesItIsMadeWith) {
  ApplyGoldenSettings();
  std::vector<CookieSpec> cookies = {{"k", "v", 0}};
  g_cookies = &cookies;
  PlugCookies(writer_, cookies_, true);
  writer_.systemValue = [](uint32_t id, char* b) -> fwResult {
    if (id == 1) std::strcpy(b, "SessionAgent/2");
    return FW_OK;
  };
  nwtest::SubmitFake services;
  services.writer = &writer_;
  services.cookies = cookies_;
  nwSession* session = nwSession::Create(nullptr, nw_Context().Proxies(), services);
  ASSERT_NE(session, nullptr);
  session->AddRef();
  GetRequest request("http://a.test/p", nullptr);
  ASSERT_TRUE(request.Initialized());
  // The user agent and the cookie come from the session's services, not
  // from the component's.
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "cookies accepted" : "cookies refused");
    // This flips the answer of the cookie switch that the session already refers to, so the policy
    // is seen to be asked at each rendering, not once when the session is made.
    PlugCookies(writer_, cookies_, accept);
    std::vector<char> buffer(2048, 0);
    int32_t size = int32_t(buffer.size());
    ASSERT_EQ(session->RenderRequestText(request.get(), buffer.data(), &size), NW_OK);
    // The rendered head has no empty line at its end.
    const std::string text = std::string(buffer.data(), size_t(size)) + "\r\n";
    EXPECT_EQ(HeaderValue(text, "User-Agent"), "SessionAgent/2") << text;
    EXPECT_EQ(HeaderValue(text, "Cookie"), accept ? "k=v" : "-") << text;
  }
  g_cookies = nullptr;
  session->Release();
}

struct Observed {
  std::string unread;
  uint16_t appended = 0;
  int calls = 0;
};

TEST_F(WriterTest, ObserversSeeTheWrittenRequestText) {
  ApplyGoldenSettings();
  Observed seen;
  // The observer has no captures either, but here the registry passes the context pointer back, so
  // no global is needed. Other kinds of report are left out of the count.
  auto callback = [](int32_t kind, void* record, void* context) {
    if (kind != NW_OBSERVE_REQUEST_TEXT) return;
    auto* s = static_cast<Observed*>(context);
    auto* r = static_cast<nwObservedRequestText*>(record);
    // The text is copied during the call, so the comparison below does not rely on the record
    // after the callback has returned.
    s->unread = reinterpret_cast<const char*>(r->unread);
    s->appended = r->appended;
    ++s->calls;
  };
  nwObserverRegistry* registry = nw_Context().ObserverRegistry();
  ASSERT_TRUE(fw_Succeeded(registry->Add(callback, &seen)));
  nwRequestHead head;
  FillGolden(head, golden::kRequests[2], kHost);  // the form POST
  const std::string expected = golden::WithHost(golden::kRequests[2].text, kHost);
  EXPECT_EQ(Write(head), expected);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.unread, expected);
  EXPECT_EQ(seen.appended, uint16_t(expected.size()));
  // The registry belongs to the shared context and holds the address of a local. The pair must be
  // removed before the test ends, or a later request would report into a dead stack frame.
  registry->Remove(callback, &seen);
}

// ------------------------------------------------- secrets stay off the logs

TEST_F(WriterTest, CredentialsAndCookiesNeverReachTheDebugOutput) {
  ApplyGoldenSettings();
  std::vector<CookieSpec> cookies = {{"sid", "COOKIE-SECRET-7", 0}};
  g_cookies = &cookies;
  PlugCookies(writer_, cookies_, true);
  AuthLog log;
  g_auth = &log;
  PlugAuth(writer_);
  log.proxyText = "Proxy-Authorization: Basic UFJPWFktU0VDUkVU\r\n";
  const std::string userSecret = "USER-SECRET-3";
  // The encoded form is searched for as well as the plain password, since Basic credentials are
  // readable to anyone who decodes them.
  const std::string encoded = Base64("kim:" + userSecret);

  writertest::DebugCapture capture;
  // The capture sees both debug paths.
  Corvane_DebugPrintf("capture-check-1\n");
  fw_PlatformPrintf("capture-check-2\n");
  nwRequestHead head;
  head.kind = 1;
  SetUrl(head, "http://a.test/private");
  // Stored proxy credentials, then (none stored) the URL's own.
  const std::string proxied = Write(head);
  // The first request used the stored proxy line. Without stored credentials the second one falls
  // through to the preemptive Basic built from the URL, so both sources are covered by one
  // capture.
  log.proxyText.clear();
  ASSERT_TRUE(fw_Succeeded(head.url.SetUserInfo("kim", userSecret.c_str())));
  const std::string text = Write(head);
  // Finished before the expectations, because their failure messages may print the very secrets
  // that are searched for.
  const std::string captured = capture.Finish();

  // Without these two checks a capture that recorded nothing would pass the search for secrets
  // below.
  EXPECT_NE(captured.find("capture-check-1"), std::string::npos);
  EXPECT_NE(captured.find("capture-check-2"), std::string::npos);
  // The request carries them ...
  EXPECT_EQ(HeaderValue(text, "Cookie"), "sid=COOKIE-SECRET-7");
  EXPECT_EQ(HeaderValue(proxied, "Proxy-Authorization"), "Basic UFJPWFktU0VDUkVU");
  EXPECT_EQ(HeaderValue(text, "Authorization"), "Basic " + encoded);
  // ... the debug output does not.
  for (const std::string& secret : {std::string("COOKIE-SECRET-7"), std::string("UFJPWFktU0VDUkVU"), encoded, userSecret})
    EXPECT_EQ(captured.find(secret), std::string::npos) << secret;
  g_cookies = nullptr;
  g_auth = nullptr;
}

}  // namespace

namespace {

// The Base64 encoder the Basic answers use (RFC 4648 test vectors).
TEST(Base64Encode, PadsToWholeGroupsWithoutLineBreaks) {
  // The inputs grow from 0 to 6 bytes, so each remainder of a group of 3 occurs: one byte left
  // over gives two padding signs, two give one, and none gives no padding.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    // The output starts with text in it, so the encoder has to replace the old content, also for
    // the empty input.
    fwString out("stale");
    EXPECT_TRUE(nw_Base64Encode(&out, reinterpret_cast<const uint8_t*>(c.in), int32_t(std::strlen(c.in))));
    EXPECT_STREQ(out.GetString(), c.out) << c.in;
  }
  // 600 bytes of every value: 800 characters, no line break, decoded back.
  std::vector<uint8_t> bytes(600);
  // 37 is odd and so shares no factor with 256: the first 256 steps give every byte value once, in
  // mixed order.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37);
  fwString out;
  ASSERT_TRUE(nw_Base64Encode(&out, bytes.data(), int32_t(bytes.size())));
  // 600 bytes are 200 groups of 3 with 4 characters each, which makes 800 without padding.
  ASSERT_EQ(out.GetLength(), 800);
  EXPECT_EQ(std::strchr(out.GetString(), '\n'), nullptr);
  std::vector<uint8_t> back(801);
  ASSERT_EQ(nw_Base64Decode(nullptr, out.GetString(), back.data()), 600);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));
  fwString none("x");
  // A null input counts as empty whatever length is passed: the call succeeds and clears the old
  // text. A null output is the case that fails.
  EXPECT_TRUE(nw_Base64Encode(&none, nullptr, 5));
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_FALSE(nw_Base64Encode(nullptr, bytes.data(), 1));
}

}  // namespace
