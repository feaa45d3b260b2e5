// The session's cache step end to end against a loopback Python server
// that counts the requests of each path: a response whose Date equals its
// Expires is stored expiring at once; a stored page with a refresh delay is
// served with its refresh URL from the stored "RefreshTime" attribute;
// cached redirect chains of three are followed from the cache, a fourth
// redirect goes to the network, and a cycle stops without a request; a
// direct delivery hands every piece over whole, and a body past the cache's
// limit ends its request.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/http/nwHttpSession.h"
#include "network/http/nwNetworkStart.h"
#include "storage/stStorage.h"
#include "tests/network/http/e2e_fixture.h"

namespace {

using e2e::Fetch;

constexpr int32_t kCached = 1;  // served from the cache when usable

// Paths:
//   /nocache            "Cache-Control: no-cache" and no validators at all
//   /dateexp            Date and Expires the same second
//   /refresh            Expires an hour ahead, "Refresh: 7; url=<port>/next"
//   /r/<name>/<i>/<n>   302 to /r/<name>/<i+1>/<n> while i < n, then the page
//                       "end <name>"; every answer expires an hour ahead
// Connections are kept for further requests until the client closes them.
//   /cyc/a, /cyc/b      302 to each other, an hour ahead
//   /count/<path>       how often <path> was asked for (not counted itself)
//   /closing            302 to /r/closed/0/0 with "Connection: close", and
//                       the connection closed after it
//   /located            200 with "Location: /placed", an hour ahead: the
//                       body is the placed page's
//   /big/<n>            n bytes of numbered lines with their Content-Length
//   /stream/<n>         the same bytes without a length, in 8 KB writes,
//                       ended by closing the connection
//   CONNECT <any>       refused as a proxy may: 403 with 300,000 bytes of
//                       numbered lines
const char kServerPy[] = R"PY(
import socket, threading, time
from email.utils import formatdate
from peer_socket import listen, read_head

counts = {}
lock = threading.Lock()
srv = listen(16)
port = srv.getsockname()[1]

def lines(n):
    return b''.join(b'%08d\n' % i for i in range(n // 9 + 1))[:n]

def date(offset=0):
    return formatdate(time.time() + offset, usegmt=True)

def answer(path):
    if path.startswith('/count/'):
        with lock:
            return '200 OK', [], str(counts.get(path[6:], 0)).encode()
    with lock:
        counts[path] = counts.get(path, 0) + 1
    if path == '/nocache':
        return '200 OK', [('Cache-Control', 'no-cache')], b'for this run only'
    if path == '/dateexp':
        now = date()
        return '200 OK', [('Date', now), ('Expires', now)], b'date equals expires'
    ahead = [('Date', date()), ('Expires', date(3600))]
    if path == '/refresh':
        return '200 OK', ahead + [('Refresh', '7; url=http://127.0.0.1:%d/next' % port)], b'refreshing page'
    if path.startswith('/r/'):
        _, _, name, i, n = path.split('/')
        i, n = int(i), int(n)
        if i < n:
            return '302 Found', ahead + [('Location', '/r/%s/%d/%d' % (name, i + 1, n))], b'moved'
        return '200 OK', ahead, ('end ' + name).encode()
    if path in ('/cyc/a', '/cyc/b'):
        other = '/cyc/b' if path == '/cyc/a' else '/cyc/a'
        return '302 Found', ahead + [('Location', other)], b''
    if path == '/located':
        return '200 OK', ahead + [('Location', '/placed')], b'placed page'
    if not path.startswith('/'):
        return '403 Forbidden', [], lines(300000)
    if path.startswith('/big/'):
        return '200 OK', [], lines(int(path[5:]))
    if path == '/closing':
        return '302 Found', [('Location', '/r/closed/0/0'), ('Connection', 'close')], b'moved'
    return '404 Not Found', [], b'none'

def serve(c):
    # One connection, as many requests as the client sends on it.
    data = b''
    while True:
        request, data = read_head(c, data)
        if request is None:
            c.close()
            return
        path = request.split(b' ')[1].decode()
        if path.startswith('/stream/'):
            body = lines(int(path[8:]))
            c.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n')
            for i in range(0, len(body), 8192):
                c.sendall(body[i:i + 8192])
            c.close()
            return
        status, headers, body = answer(path)
        head = 'HTTP/1.1 %s\r\n' % status
        for k, v in headers + [('Content-Type', 'text/plain'), ('Content-Length', str(len(body)))]:
            head += '%s: %s\r\n' % (k, v)
        c.sendall(head.encode() + b'\r\n' + body)
        if b'HTTP/1.0' in request.split(b'\r\n')[0] or b'Connection: close' in head.encode():
            c.close()
            return

while True:
    c, _ = srv.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";

class CacheServers : public e2e::PythonServerTest<kServerPy> {
 protected:
  // How often the server was asked for a path.
  int Count(const std::string& path) const {
    const std::string raw = peer::FetchAll(port_, "GET /count" + path + " HTTP/1.0\r\n\r\n");
    const size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? -1 : std::atoi(raw.c_str() + end + 4);
  }
  // The library stopped and started again on the device root given, with
  // a new session: what the cache keeps across runs is what it wrote. The
  // kept root outlives the engine (members go after TearDown).
  peer::TempDir keptRoot_;
  void Restart(const std::string& root) {
    EndSession();
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>(root);
    ASSERT_TRUE(engine_->started());
    ASSERT_NE(fw_GetNetworkService(), nullptr);
    session_ = e2e::MakeSession();
    ASSERT_NE(session_, nullptr);
  }
  // The chain's paths /r/<name>/0/<n> .. /r/<name>/<n>/<n>.
  static std::vector<std::string> Chain(const std::string& name, int n) {
    std::vector<std::string> paths;
    for (int i = 0; i <= n; ++i) paths.push_back("/r/" + name + "/" + std::to_string(i) + "/" + std::to_string(n));
    return paths;
  }
};

// Date equal to Expires: the entry expires the second it is stored, so a
// later request goes to the server again.
TEST_F(CacheServers, DateEqualToExpiresIsStoredExpiringNow) {
  Fetch first = Get(Url("/dateexp"), kCached);
  ASSERT_TRUE(first.finished) << first.Describe();
  EXPECT_EQ(first.body, "date equals expires");
  EXPECT_EQ(Count("/dateexp"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Fetch again = Get(Url("/dateexp"), kCached);
  ASSERT_TRUE(again.finished) << again.Describe();
  EXPECT_TRUE(again.Of(NW_HEV_CACHED).empty()) << again.Describe();
  EXPECT_EQ(again.body, "date equals expires");
  EXPECT_EQ(Count("/dateexp"), 2);
}

// A no-cache response without any validator is kept for the run that
// fetched it: a back-and-forward request (mode 5) is served from the cache
// without a request; after a restart the entry is gone and the server is
// asked again.
TEST_F(CacheServers, NoCacheWithoutValidatorsLastsOneRun) {
  constexpr int32_t kHistory = 5;  // served when the cache holds a complete copy
  Restart(keptRoot_.path());
  Fetch first = Get(Url("/nocache"), kCached);
  ASSERT_TRUE(first.finished) << first.Describe();
  EXPECT_EQ(first.body, "for this run only");
  Fetch again = Get(Url("/nocache"), kHistory);
  ASSERT_TRUE(again.finished) << again.Describe();
  EXPECT_EQ(again.Of(NW_HEV_CACHED).size(), 1u) << again.Describe();
  EXPECT_EQ(Count("/nocache"), 1);
  Restart(keptRoot_.path());
  Fetch later = Get(Url("/nocache"), kHistory);
  ASSERT_TRUE(later.finished) << later.Describe();
  EXPECT_TRUE(later.Of(NW_HEV_CACHED).empty()) << later.Describe();
  EXPECT_EQ(later.body, "for this run only");
  EXPECT_EQ(Count("/nocache"), 2);
}

// A stored page with a refresh delay is served with event 17, whose text
// is the refresh URL that storing kept in the body file's "RefreshTime"
// attribute.
TEST_F(CacheServers, AStoredRefreshIsServedFromItsAttribute) {
  SetInt("REFRESH_URL_TYPE", 2);  // refresh URLs of any form are kept
  Fetch first = Get(Url("/refresh"), kCached);
  ASSERT_TRUE(first.finished) << first.Describe();
  EXPECT_EQ(first.body, "refreshing page");
  Fetch again = Get(Url("/refresh"), kCached);
  ASSERT_TRUE(again.finished) << again.Describe();
  EXPECT_EQ(again.Of(NW_HEV_CACHED).size(), 1u) << again.Describe();
  EXPECT_EQ(Count("/refresh"), 1) << "the second request reached the server";
  const auto refresh = again.Of(NW_HEV_REFRESH);
  ASSERT_EQ(refresh.size(), 1u) << again.Describe();
  EXPECT_EQ(refresh[0].text, Url("/next"));
  EXPECT_EQ(refresh[0].p2, 7u);
}

// Three redirects stored as links are followed from the cache without a
// request, and the page is served from the cache; with four, the last
// location is asked of the network and the page arrives from there; every
// redirect of the chain is reported with its location alone.
TEST_F(CacheServers, CachedRedirectChainsOfThreeAndFour) {
  struct Case {
    const char* name;
    int redirects;
    std::vector<int> countsAfter;  // requests per path after the second fetch
  } cases[] = {
      {"three", 3, {1, 1, 1, 1}},
      {"four", 4, {1, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> paths = Chain(c.name, c.redirects);
    Fetch first = Get(Url(paths[0]), kCached);
    ASSERT_TRUE(first.finished) << first.Describe();
    EXPECT_EQ(first.body, std::string("end ") + c.name) << first.Describe();
    for (const std::string& p : paths) EXPECT_EQ(Count(p), 1) << p;
    Fetch again = Get(Url(paths[0]), kCached);
    ASSERT_TRUE(again.finished) << again.Describe();
    if (c.redirects <= 3) {
      // The page too comes from the cache: the caller gets its stored file.
      EXPECT_EQ(again.Of(NW_HEV_CACHED).size(), 1u) << again.Describe();
      EXPECT_EQ(again.Of(NW_HEV_CACHE_BODY).size(), 1u) << again.Describe();
    } else {
      EXPECT_EQ(again.body, std::string("end ") + c.name) << again.Describe();
    }
    std::vector<std::string> located;
    for (const e2e::Notice& n : again.Of(NW_HEV_LOCATION)) located.push_back(n.text);
    std::vector<std::string> urls;
    for (size_t i = 1; i < paths.size(); ++i) urls.push_back(Url(paths[i]));
    EXPECT_EQ(located, urls) << again.Describe();
    std::vector<int> counts;
    for (const std::string& p : paths) counts.push_back(Count(p));
    EXPECT_EQ(counts, c.countsAfter);
  }
}

// A cycle A -> B -> A stored as links ends from the cache without a request
// (the location already visited stops the chain). The first fetch meets
// the cycle too: a redirect from the network lands on a cached redirect,
// which the session answers inside its start (this once freed the
// transaction under the redirect that started it).
TEST_F(CacheServers, ACachedRedirectCycleStopsWithoutARequest) {
  Fetch first = Get(Url("/cyc/a"), kCached);
  ASSERT_TRUE(first.finished) << first.Describe();
  const int a = Count("/cyc/a"), b = Count("/cyc/b");
  ASSERT_GE(a, 1);
  ASSERT_GE(b, 1);
  Fetch again = Get(Url("/cyc/a"), kCached);
  ASSERT_TRUE(again.finished) << again.Describe();
  EXPECT_EQ(Count("/cyc/a"), a);
  EXPECT_EQ(Count("/cyc/b"), b);
  EXPECT_TRUE(again.body.empty());
  std::vector<std::string> located;
  for (const e2e::Notice& n : again.Of(NW_HEV_LOCATION)) located.push_back(n.text);
  // The chain stops at the first location met twice, with state 10.
  EXPECT_EQ(located, (std::vector<std::string>{Url("/cyc/b"), Url("/cyc/a"), Url("/cyc/b")})) << again.Describe();
  EXPECT_EQ(again.Errors(), std::vector<int>{10}) << again.Describe();
}

// A redirect from the network that lands on a page the cache holds is
// answered from the cache by the session the redirect reuses: its
// connection, still in service, is given back when the session finishes
// (it used to stay with the session, which no transaction ended any more).
TEST_F(CacheServers, ARedirectOntoACachedPageIsAnsweredFromTheCache) {
  const std::vector<std::string> paths = Chain("onto", 1);
  Fetch page = Get(Url(paths[1]), kCached);
  ASSERT_TRUE(page.finished) << page.Describe();
  EXPECT_EQ(page.body, "end onto");
  Fetch redirected = Get(Url(paths[0]), kCached);
  ASSERT_TRUE(redirected.finished) << redirected.Describe();
  EXPECT_EQ(redirected.Of(NW_HEV_CACHED).size(), 1u) << redirected.Describe();
  EXPECT_EQ(redirected.Of(NW_HEV_CACHE_BODY).size(), 1u) << redirected.Describe();
  EXPECT_EQ(Count(paths[0]), 1);
  EXPECT_EQ(Count(paths[1]), 1);
}

// A redirect that closes its connection is followed on a new one.
TEST_F(CacheServers, ARedirectThatClosesItsConnectionIsFollowedOnANewOne) {
  Fetch f = Get(Url("/closing"), kCached);
  ASSERT_TRUE(f.finished) << f.Describe();
  EXPECT_EQ(f.body, "end closed") << f.Describe();
  EXPECT_EQ(Count("/closing"), 1);
  EXPECT_EQ(Count("/r/closed/0/0"), 1);
}

// A 200 with a Location of the same site: the request URL is stored as a
// link to the location and the body under the location, so both are then
// served from the cache without a request.
TEST_F(CacheServers, A200WithALocationStoresTheBodyUnderTheLocation) {
  Fetch first = Get(Url("/located"), kCached);
  ASSERT_TRUE(first.finished) << first.Describe();
  EXPECT_EQ(first.body, "placed page");
  Fetch placed = Get(Url("/placed"), kCached);
  ASSERT_TRUE(placed.finished) << placed.Describe();
  EXPECT_EQ(placed.Of(NW_HEV_CACHED).size(), 1u) << placed.Describe();
  Fetch again = Get(Url("/located"), kCached);
  ASSERT_TRUE(again.finished) << again.Describe();
  EXPECT_EQ(again.Of(NW_HEV_CACHED).size(), 1u) << again.Describe();
  EXPECT_EQ(Count("/located"), 1);
  EXPECT_EQ(Count("/placed"), 0);
}

// The numbered lines of /big/<n> and /stream/<n>.
std::string Lines(size_t n) {
  std::string text;
  char line[16];
  for (size_t i = 0; text.size() < n; ++i) {
    std::snprintf(line, sizeof line, "%08zu\n", i);
    text += line;
  }
  return text.substr(0, n);
}

TEST_F(CacheServers, ADirectDeliveryHandsEveryPieceOverWhole) {
  // A CONNECT (kind 12) is answered directly: the refusal's page goes to
  // the transaction as it comes, each piece in a block of its own with a
  // zero byte behind it, and nothing of it is stored.
  constexpr int32_t kConnect = 12;
  Fetch f = Get(Url("/"), kConnect);
  ASSERT_TRUE(f.finished) << f.Describe();
  EXPECT_EQ(f.Statuses(), std::vector<int>{403}) << f.Describe();
  EXPECT_EQ(f.body.size(), 300000u);
  EXPECT_TRUE(f.body == Lines(300000));
  EXPECT_GT(f.dataCalls, 1) << "in pieces";
  EXPECT_FALSE(f.unterminated);
  EXPECT_TRUE(f.Of(NW_HEV_CACHED).empty()) << f.Describe();
}

TEST_F(CacheServers, ABodyPastTheCachesLimitEndsTheRequest) {
  // The cache volume's size budget: four fifths of it is the most one
  // stored body may take.
  // The network reaches the storage once a request has run.
  ASSERT_TRUE(Get(Url("/big/10")).finished);
  IStorage* storage = nw_SchedulerStorage();
  ASSERT_NE(storage, nullptr);
  struct Budget {
    IStorage* storage;
    int32_t kept = 0;
    ~Budget() {
      storage->SetInfo("wps://cache/", 11, nullptr, std::to_string(kept).c_str());
      storage->Release();
    }
  } budget{storage};
  ASSERT_TRUE(fw_Succeeded(storage->GetInfo("wps://cache/", 11, &budget.kept)));
  ASSERT_TRUE(fw_Succeeded(storage->SetInfo("wps://cache/", 11, nullptr, "100000")));
  struct Case {
    const char* path;
    bool tooLarge;
  } cases[] = {
      {"/big/70000", false},
      {"/stream/70000", false},
      {"/big/90000", true},      // its declared length is past 80,000
      {"/stream/200000", true},  // the count of bytes passes 80,000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Fetch f = Get(Url(c.path), kCached);
    ASSERT_TRUE(f.finished) << f.Describe();
    if (!c.tooLarge) {
      EXPECT_TRUE(f.Errors().empty()) << f.Describe();
      EXPECT_TRUE(f.body == Lines(70000));
      continue;
    }
    EXPECT_EQ(f.Errors(), std::vector<int>{NW_HTTP_TOO_LARGE}) << f.Describe();
    EXPECT_LE(f.body.size(), 80000u) << "nothing past the limit is handed over";
    EXPECT_TRUE(f.body == Lines(f.body.size())) << "what came is the body's start";
  }
}

}  // namespace
