// Whole exchanges through the network component's public objects with
// peers on loopback: Set-Cookie variants from a Python server and the
// Cookie line of the next requests; a restart in child processes that
// keeps only persistent cookies; nginx's auth_basic with credentials given
// on request and replayed within the space only; a Python Digest server
// (checked first with curl --digest as the reference client) with qop
// "auth", MD5-sess, a stale nonce and rising counts; NTLM messages
// unpacked and checked by a Python server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/ids/stClassIds.h"
#include "network/auth/nwAuthStore.h"
#include "network/auth/nwCookieText.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/nwCacheService.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "framework/engine/nwICache.h"
#include "storage/stStorage.h"
#include "framework/port/fwFile.h"
#include "platform/win32/win32_file.h"
#include "tests/network/cache/cache_fixture.h"
#include "tests/network/http/e2e_fixture.h"
#include "tests/common/net/peer.h"

namespace {

constexpr char kServer[] = CORVANE_SOURCE_DIR "/tests/network/auth/auth_server.py";
constexpr char kProxy[] = CORVANE_SOURCE_DIR "/tests/network/auth/proxy_server.py";

// A fetch whose credential questions are answered from the pump loop.
using e2e::AuthFetch;

// Submits the request; a credential question is answered with user and
// password.
void RunAuth(engine::Engine& e, ISession* session, const std::string& url, AuthFetch* f, const char* user,
             const char* password, int32_t kind = e2e::kGet, int timeoutMs = 20000) {
  e2e::RunWithCredentials(e, session, url, f, user, password, kind, timeoutMs);
  ASSERT_TRUE(f->submitted);
}

// The Python peer and the lines it printed.
class AuthPeer {
 public:
  // The script and its arguments (the test server by default).
  explicit AuthPeer(const std::vector<std::string>& args = {kServer}) : process_(args, 120) {
    port_ = peer::ReadPort(process_);
  }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Lines beginning with the word, read until `count` of them came (or a
  // second passed without one).
  std::vector<std::string> Lines(const std::string& word, size_t count) {
    for (;;) {
      size_t have = 0;
      for (const std::string& l : lines_) have += l.rfind(word + " ", 0) == 0;
      if (have >= count) break;
      const std::string line = process_.ReadLine(1000);
      if (line.empty()) break;
      lines_.push_back(line);
    }
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.rfind(word + " ", 0) == 0) out.push_back(l);
    return out;
  }

 private:
  peer::Process process_;
  int port_ = 0;
  std::vector<std::string> lines_;
};

class AuthEndToEnd : public e2e::EndToEndTest {
 protected:
  void TearDown() override {
    nw_Context().Tear();
    e2e::EndToEndTest::TearDown();
  }
};

// ------------------------------------------------------------------ cookies

TEST_F(AuthEndToEnd, SetCookieVariantsAndTheCookieLineOfLaterRequests) {
  AuthPeer server;
  ASSERT_NE(server.port(), 0);
  e2e::Fetch set = Get(server.Url("/set"));
  ASSERT_TRUE(set.finished) << set.Describe();
  EXPECT_EQ(set.body, "set");
  // Longest path first, then oldest first; expired, Secure over http and a
  // foreign Domain left out; the quotes taken off.
  e2e::Fetch echo = Get(server.Url("/echo/deep/x"));
  EXPECT_EQ(echo.body, "pathed=2; plain=1; gone=3; future=5; ho=7; dom=8; q=a b; ma=10");
  ASSERT_TRUE(Get(server.Url("/unset")).finished);
  echo = Get(server.Url("/echo/"));
  EXPECT_EQ(echo.body, "plain=1; future=5; ho=7; dom=8; q=a b; ma=10");
  // Scripts do not see HttpOnly cookies.
  char text[128];
  int32_t size = sizeof text;
  ASSERT_EQ(nw_GetCacheService()->GetCookie(server.Url("/echo/").c_str(), text, &size), NW_OK);
  EXPECT_STREQ(text, "plain=1; future=5; dom=8; q=a b; ma=10");
  // Requests carried exactly that Cookie line.
  auto reqs = server.Lines("req", 4);
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0], "req /set cookie=- auth=-");
  EXPECT_EQ(reqs[1], "req /echo/deep/x cookie=pathed=2; plain=1; gone=3; future=5; ho=7; dom=8; q=a b; ma=10 auth=-");
  // Switched off, no Cookie line is written.
  ASSERT_EQ(nw_SetCookiesAccepted(nw_Context().CookiePolicy(), 0), NW_OK);
  EXPECT_EQ(Get(server.Url("/echo/")).body, "");
  ASSERT_EQ(nw_SetCookiesAccepted(nw_Context().CookiePolicy(), 1), NW_OK);
}

int Phase() {
  const char* p = std::getenv("CORVANE_AUTH_PHASE");
  return p ? std::atoi(p) : 0;
}

// One run of the browser, in a child process: phase 1 takes the cookies,
// phase 2 (a later run on the same device) asks for them.
TEST(CookieRestart, DISABLED_Phase) {
  const char* root = std::getenv("CORVANE_AUTH_ROOT");
  ASSERT_TRUE(root);
  // Each run has a peer of its own (the test program may live in a network
  // namespace of its own); cookies are kept by host, not by port.
  AuthPeer server;
  ASSERT_NE(server.port(), 0);
  const std::string port = std::to_string(server.port());
  // The device of this run, with the storage quotas of the cache tests.
  engine::Engine e(root, engine::Engine::SettingsFile{cachetest::QuotaSettings()});
  ASSERT_TRUE(e.started());
  ASSERT_NE(fw_GetNetworkService(), nullptr);
  ISession* session = e2e::MakeSession();
  ASSERT_NE(session, nullptr);
  const std::string base = "http://127.0.0.1:" + port;
  e2e::Fetch f;
  e2e::Run(e, session, base + (Phase() == 1 ? "/set" : "/echo/"), e2e::kGet, &f, 20000);
  EXPECT_TRUE(f.finished) << f.Describe();
  if (Phase() == 1) {
    EXPECT_EQ(f.body, "set") << f.Describe();
  } else {
    // Only the cookies with an expiry outlive the run.
    EXPECT_EQ(f.body, "future=5; ma=10") << f.Describe();
    auto reqs = server.Lines("req", 1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0], "req /echo/ cookie=future=5; ma=10 auth=-");
  }
  session->Release();
  e.host().PumpFor(50);
  // A normal end: the network's services end, the storage is flushed.
  nw_Context().Tear();
  if (auto* service = e.Create<IStorageService>(CLSID_STORAGE_SERVICE)) {
    service->FlushAll();
    service->Release();
  }
}

TEST(CookieRestartRoundTrip, OnlyPersistentCookiesOutliveTheRun) {
  char tmpl[] = "/tmp/corvane-cookies-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  for (int phase = 1; phase <= 2; ++phase) {
    const std::string log = root + "/phase" + std::to_string(phase) + ".log";
    const std::string command = "CORVANE_AUTH_ROOT='" + root + "' CORVANE_AUTH_PHASE=" + std::to_string(phase) +
                                " timeout 120 '" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=CookieRestart.DISABLED_Phase >'" +
                                log + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "phase " << phase;
    if (HasFailure()) {
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      ADD_FAILURE() << s.str();
      break;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// -------------------------------------------------------------------- Basic

std::string HashedPassword(const char* password) {
  peer::Process p(peer::Process::Program{{"/usr/bin/openssl", "passwd", "-apr1", password}}, 20);
  std::string line = p.ReadLine(10000);
  p.Wait(5000);
  return line;
}

TEST_F(AuthEndToEnd, NginxBasicAnswersAreReplayedInTheSpaceOnly) {
  const std::string hash = HashedPassword("pass");
  ASSERT_EQ(hash.rfind("$apr1$", 0), 0u) << hash;
  peer::NginxServer nginx(
      "    access_log auth.log authlog;\n"
      "    location /private/ { auth_basic \"Corvane\"; auth_basic_user_file htpasswd; }\n",
      {{"htpasswd", "user:" + hash + "\n"}, {"www/private/a.txt", "secret a"}, {"www/private/b.txt", "secret b"}},
      60, "  log_format authlog '$request_uri $status $http_authorization';\n");
  ASSERT_NE(nginx.port(), 0);
  AuthPeer other;
  ASSERT_NE(other.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(nginx.port());

  AuthFetch first;
  RunAuth(E(), session_, base + "/private/a.txt", &first, "user", "pass");
  EXPECT_TRUE(first.finished) << first.Describe();
  EXPECT_EQ(first.asked, 1);
  EXPECT_EQ(first.body, "secret a");

  // The same space: the line goes along at once, no question.
  AuthFetch second;
  RunAuth(E(), session_, base + "/private/b.txt", &second, nullptr, nullptr);
  EXPECT_EQ(second.asked, 0);
  EXPECT_EQ(second.body, "secret b");

  // Another port does not get it.
  AuthFetch elsewhere;
  RunAuth(E(), session_, other.Url("/echo/private/b.txt"), &elsewhere, nullptr, nullptr);
  EXPECT_TRUE(elsewhere.finished);
  auto reqs = other.Lines("req", 1);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0], "req /echo/private/b.txt cookie=- auth=-");

  // Another host name of the same server does not get it either.
  AuthFetch otherHost;
  RunAuth(E(), session_, "http://localhost:" + std::to_string(nginx.port()) + "/private/b.txt", &otherHost, nullptr,
          nullptr);
  EXPECT_GE(otherHost.asked, 1) << otherHost.Describe();

  const std::vector<std::string> log = nginx.LogLines("auth.log", 4);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "/private/a.txt 401 -");
  EXPECT_EQ(log[1], "/private/a.txt 200 Basic dXNlcjpwYXNz");
  EXPECT_EQ(log[2], "/private/b.txt 200 Basic dXNlcjpwYXNz");
  // Every try for the other host went without the line.
  for (size_t i = 3; i < log.size(); ++i) EXPECT_EQ(log[i], "/private/b.txt 401 -");
}

// ------------------------------------------------------------------- Digest

TEST_F(AuthEndToEnd, DigestAgainstAServerThatCurlPasses) {
  AuthPeer server;
  ASSERT_NE(server.port(), 0);
  // The reference client first: the server is right about Digest.
  {
    peer::Process curl(peer::Process::Program{{"/usr/bin/curl", "-s", "-w", "\\n", "--digest", "-u", "u:p",
                                                server.Url("/digest/curl")}},
                       30);
    EXPECT_EQ(curl.ReadLine(10000), "welcome");
    curl.Wait(10000);
    auto lines = server.Lines("digest", 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("digest /digest/curl ok nc=00000001", 0), 0u) << lines[1];
  }

  // Ours: asked once, then the same space goes on with rising counts.
  AuthFetch first;
  RunAuth(E(), session_, server.Url("/digest/a"), &first, "u", "p");
  EXPECT_EQ(first.asked, 1);
  EXPECT_EQ(first.body, "welcome") << first.Describe();
  for (const char* path : {"/digest/b", "/digest/c?x=1"}) {
    AuthFetch next;
    RunAuth(E(), session_, server.Url(path), &next, nullptr, nullptr);
    EXPECT_EQ(next.asked, 0) << path;
    EXPECT_EQ(next.body, "welcome") << path;
  }
  // MD5-sess, and a stale nonce answered with the new one.
  AuthFetch sess;
  RunAuth(E(), session_, server.Url("/sess/a"), &sess, "u", "p");
  EXPECT_EQ(sess.body, "welcome") << sess.Describe();
  AuthFetch stale;
  RunAuth(E(), session_, server.Url("/stale/a"), &stale, "u", "p");
  EXPECT_EQ(stale.body, "welcome") << stale.Describe();

  auto lines = server.Lines("digest", 11);
  ASSERT_EQ(lines.size(), 11u);
  struct Seen {
    std::string path, verdict, qop, algorithm;
    int nc;
  };
  std::vector<Seen> seen;
  for (size_t i = 2; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string word, path, verdict, nc, cnonce, qop, algorithm;
    in >> word >> path >> verdict >> nc >> cnonce >> qop >> algorithm;
    seen.push_back({path, verdict, qop, algorithm, nc == "nc=-" ? 0 : std::stoi(nc.substr(3), nullptr, 16)});
  }
  const struct {
    const char* path;
    const char* verdict;
    const char* qop;
    const char* algorithm;
  } expected[] = {
      {"/digest/a", "none", "qop=-", "algorithm=-"},    {"/digest/a", "ok", "qop=auth", "algorithm=md5"},
      {"/digest/b", "ok", "qop=auth", "algorithm=md5"}, {"/digest/c?x=1", "ok", "qop=auth", "algorithm=md5"},
      {"/sess/a", "none", "qop=-", "algorithm=-"},      {"/sess/a", "ok", "qop=auth", "algorithm=md5-sess"},
      {"/stale/a", "none", "qop=-", "algorithm=-"},     {"/stale/a", "stale", "qop=auth", "algorithm=md5"},
      {"/stale/a", "ok", "qop=auth", "algorithm=md5"},
  };
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].path, expected[i].path) << i;
    EXPECT_EQ(seen[i].verdict, expected[i].verdict) << i;
    EXPECT_EQ(seen[i].qop, expected[i].qop) << i;
    EXPECT_EQ(seen[i].algorithm, expected[i].algorithm) << i;
  }
  // The count starts at 1 for every nonce and rises by one with each
  // request sent: a line computed and not sent would leave a gap.
  const int counts[] = {0, 1, 2, 3, 0, 1, 0, 1, 1};  // the last: the new nonce after the stale one
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].nc, counts[i]) << lines[i + 2];
}

// -------------------------------------------------------------------- proxy

// A proxy that asks 407 before it relays to the origin: the credentials
// given on request go to the proxy as Proxy-Authorization, and later
// requests through the same proxy carry them at once (Basic and NTLM
// replayed as written, Digest with the count rising from 1 and the whole
// URL as uri; NTLM with the proxy's credentials, not the origin URL's).
TEST_F(AuthEndToEnd, ProxyChallengesAreAnsweredAndReplayedToTheSameProxy) {
  AuthPeer origin;
  ASSERT_NE(origin.port(), 0);
  struct Line {
    int request;         // which of the three requests
    const char* judged;  // the proxy's verdict and count
    bool uri;            // a Digest uri, the whole request URL
  };
  const struct {
    const char* scheme;
    const char* user;
    const char* password;
    int asked;  // questions of the first request
    std::vector<Line> lines;
  } cases[] = {
      {"basic", "pu", "pp", 1, {{0, "none nc=-", false}, {0, "ok nc=-", false}, {1, "ok nc=-", false},
                             {2, "ok nc=-", false}}},
      {"digest", "pu", "pp", 1, {{0, "none nc=-", false}, {0, "ok nc=00000001", true}, {1, "ok nc=00000002", true},
                              {2, "ok nc=00000003", true}}},
      // The session asks at the proxy's first challenge only: its second
      // (the server token) is answered with the credentials given then,
      // kept with the proxy entry, not on the request URL.
      {"ntlm", "Proxy\\Agent", "Password", 1, {{0, "none nc=-", false}, {0, "negotiate nc=-", false},
                                            {0, "ok nc=-", false}, {1, "ok nc=-", false}, {2, "ok nc=-", false}}},
  };
  nwProxySettings* settings = nw_Context().ProxySettings();
  ASSERT_NE(settings, nullptr);
  nwProxyEntry* entry = settings->Entry(NW_PROXY_HTTP, 0);
  ASSERT_NE(entry, nullptr);
  size_t originRequests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    AuthPeer proxy({kProxy, c.scheme});
    ASSERT_NE(proxy.port(), 0);
    ASSERT_EQ(entry->SetHost("127.0.0.1", uint16_t(proxy.port())), NW_OK);
    settings->SetSelection(NW_PROXY_HTTP, 1);
    // A session takes the proxies as they are when it is made.
    ISession* session = e2e::MakeSession();
    ASSERT_NE(session, nullptr);

    std::vector<std::string> paths, urls;
    for (int i = 1; i <= 3; ++i) {
      paths.push_back("/hello/" + std::string(c.scheme) + std::to_string(i));
      urls.push_back(origin.Url(paths.back()));
    }
    for (size_t i = 0; i < urls.size(); ++i) {
      AuthFetch f;
      // Credentials are given for the first request only.
      RunAuth(E(), session, urls[i], &f, i == 0 ? c.user : nullptr, i == 0 ? c.password : nullptr);
      EXPECT_EQ(f.asked, i == 0 ? c.asked : 0) << urls[i];
      EXPECT_EQ(f.body, "hello " + paths[i]) << f.Describe();
    }
    session->Release();
    E().host().PumpFor(50);

    auto lines = proxy.Lines("proxy", c.lines.size());
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& target = urls[size_t(c.lines[i].request)];
      EXPECT_EQ(lines[i], "proxy " + target + " " + c.lines[i].judged + " uri=" + (c.lines[i].uri ? target : "-"));
    }
    // The origin saw each request once, without the proxy's line.
    originRequests += 3;
    auto reqs = origin.Lines("req", originRequests);
    ASSERT_EQ(reqs.size(), originRequests);
    for (size_t i = originRequests - 3; i < originRequests; ++i)
      EXPECT_EQ(reqs[i], "req " + paths[i + 3 - originRequests] + " cookie=- auth=-");

    // The next scheme starts from nothing.
    entry->SetCredentials(5, "", "");
    entry->SetHost(nullptr, 0);
    settings->SetSelection(NW_PROXY_HTTP, 0);
    nw_Context().AuthStore()->RemoveCredentials(nullptr, "http://127.0.0.1/");
  }
}

// --------------------------------------------------------------------- NTLM

TEST_F(AuthEndToEnd, NtlmMessagesAsAServerUnpacksThem) {
  AuthPeer server;
  ASSERT_NE(server.port(), 0);
  AuthFetch f;
  RunAuth(E(), session_, server.Url("/ntlm/x"), &f, "Domain\\User", "Password");
  EXPECT_EQ(f.body, "welcome") << f.Describe();
  auto type1 = server.Lines("ntlm1", 1);
  ASSERT_EQ(type1.size(), 1u);
  EXPECT_EQ(type1[0], "ntlm1 ok flags=b203");
  auto type3 = server.Lines("ntlm3", 1);
  ASSERT_EQ(type3.size(), 1u);
  // 64 + "Domain" (12) + "User" (8) + two responses (48).
  EXPECT_EQ(type3[0], "ntlm3 ok ok domain=Domain user=User total=132");
}

}  // namespace
