// The first hop of a chain: proxy or server, host and port, with and
// without an active proxy, for http, https, other schemes and no URL.
#include <gtest/gtest.h>

#include <string>

#include "network/http/transport/nwConnectionTargets.h"
#include "network/http/url/nwUrl.h"

namespace {

// Each row gives one proxy and URL pair to nw_GetTargetHost and nw_GetTargetPort, so the two
// answers are checked as one hop. With the http URL on port 8000 and the proxy on 8080, the
// expected hop is proxy.example and 8080; the URL's own port plays no part.
TEST(ConnectionTargets, HostAndPortOfTheFirstHop) {
  const nwTargetProxy proxy = {"proxy.example", 8080};
  // As a signed 16-bit number 40000 would become 40000 - 65536 = -25536, which the int32_t
  // comparison of the port would catch.
  const nwTargetProxy highPort = {"proxy.example", 40000};
  // A proxy entry without a host is still used: its row expects a null host with port 3128, not a
  // fallback to a.example and 80.
  const nwTargetProxy noHost = {nullptr, 3128};
  struct Case {
    const char* url;  // null: no URL
    const nwTargetProxy* proxy;
    const char* host;  // null: none
    int32_t port;
  } cases[] = {
      {"http://a.example/x", nullptr, "a.example", 80},
      {"http://a.example:8000/x", nullptr, "a.example", 8000},
      {"https://s.example/x", nullptr, "s.example", 443},
      {"https://s.example:8443/x", nullptr, "s.example", 8443},
      {"ftp://f.example/x", nullptr, "f.example", 80},
      {nullptr, nullptr, nullptr, 80},
      {"http://a.example/x", &proxy, "proxy.example", 8080},
      {"http://a.example:8000/x", &proxy, "proxy.example", 8080},
      // https goes to its server, on its own port or 80 (not 443).
      {"https://s.example/x", &proxy, "s.example", 80},
      {"https://s.example:8443/x", &proxy, "s.example", 8443},
      {nullptr, &proxy, "proxy.example", 80},
      // A proxy port above 32767 stays a port.
      {"http://a.example/x", &highPort, "proxy.example", 40000},
      {"http://a.example/x", &noHost, nullptr, 3128},
  };
  for (const Case& c : cases) {
    // The null check is needed because building a std::string from a null pointer is undefined.
    SCOPED_TRACE(std::string(c.url ? c.url : "(none)") + (c.proxy ? " via proxy" : ""));
    nwUrl url;
    if (c.url) {
      ASSERT_TRUE(fw_Succeeded(url.Parse(c.url)));
    }
    // The row without a URL must pass a null pointer; a pointer to the unparsed url object would
    // be a different input, which the next test covers.
    const nwUrl* u = c.url ? &url : nullptr;
    const char* host = nw_GetTargetHost(c.proxy, u);
    if (c.host) {
      ASSERT_NE(host, nullptr);
      EXPECT_STREQ(host, c.host);
    } else {
      EXPECT_EQ(host, nullptr);
    }
    EXPECT_EQ(nw_GetTargetPort(c.proxy, u), c.port);
  }
}

// Parsing succeeds for a bare path, so a successful Parse does not promise a host. Callers must
// expect a null host while the port still comes back as 80.
TEST(ConnectionTargets, AUrlWithoutHostHasNoTarget) {
  nwUrl relative;
  ASSERT_TRUE(fw_Succeeded(relative.Parse("/just/a/path")));
  EXPECT_EQ(nw_GetTargetHost(nullptr, &relative), nullptr);
  nwUrl empty;
  EXPECT_EQ(nw_GetTargetHost(nullptr, &empty), nullptr);
  EXPECT_EQ(nw_GetTargetPort(nullptr, &empty), 80);
}

TEST(ConnectionTargets, ARedirectKeepsOrRebuildsTheChain) {
  struct Case {
    bool pipelined;
    bool proxy;
    const char* current;
    const char* next;
    nwRedirectDecision decision;
  } cases[] = {
      // Without pipelining the chain follows scheme and port only.
      {false, false, "http://a.example/x", "http://b.example/y", NW_REDIRECT_KEEP},
      {false, false, "http://a.example/x", "https://a.example/y", NW_REDIRECT_REBUILD},
      {false, false, "https://a.example/x", "http://a.example/y", NW_REDIRECT_REBUILD},
      {false, false, "http://a.example/x", "http://a.example:8080/y", NW_REDIRECT_REBUILD},
      {false, true, "https://a.example/x", "https://b.example/y", NW_REDIRECT_KEEP},
      {false, false, "ftp://a.example/x", "ftp://b.example/y", NW_REDIRECT_KEEP},
      // A pipelined chain is bound to its host.
      {true, false, "http://a.example/x", "http://b.example/y", NW_REDIRECT_REBUILD},
      {true, false, "http://a.example/x", "http://a.example/y", NW_REDIRECT_KEEP},
      {true, false, "http://a.example:81/x", "http://a.example:82/y", NW_REDIRECT_REBUILD},
      // ... unless a proxy carries both http requests.
      {true, true, "http://a.example/x", "http://b.example/y", NW_REDIRECT_KEEP},
      {true, true, "http://a.example/x", "https://b.example/y", NW_REDIRECT_REBUILD},
      // A location without host or scheme changes nothing.
      {true, false, "http://a.example/x", "/y", NW_REDIRECT_KEEP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.next + (c.pipelined ? " pipelined" : "") +
                 (c.proxy ? " proxy" : ""));
    nwUrl current, next;
    ASSERT_TRUE(fw_Succeeded(current.Parse(c.current)));
    ASSERT_TRUE(fw_Succeeded(next.Parse(c.next)));
    // The counts are read after both Parse calls, so that the comparison below covers the redirect
    // check alone: a use it takes on either record must be given back before it returns.
    const int32_t uses[2] = {current.Record()->useCount, next.Record()->useCount};
    // The last two arguments are both bool, pipelined first and proxy second; swapping them would
    // still compile.
    EXPECT_EQ(nw_CheckRedirect(&current, &next, c.pipelined, c.proxy), c.decision);
    EXPECT_EQ(current.Record()->useCount, uses[0]);
    EXPECT_EQ(next.Record()->useCount, uses[1]);
  }
}

TEST(ConnectionTargets, ARedirectWithoutANewPathKeepsTheChain) {
  nwUrl current, next, empty;
  ASSERT_TRUE(fw_Succeeded(current.Parse("http://a.example/x")));
  ASSERT_TRUE(fw_Succeeded(next.Parse("https://b.example/y")));
  // This pair differs in scheme and does rebuild, which shows that the KEEP answers below come
  // from the missing URL.
  EXPECT_EQ(nw_CheckRedirect(&current, &next, false, false), NW_REDIRECT_REBUILD);
  EXPECT_EQ(nw_CheckRedirect(nullptr, &next, false, false), NW_REDIRECT_KEEP);
  EXPECT_EQ(nw_CheckRedirect(&current, nullptr, false, false), NW_REDIRECT_KEEP);
  // Pipelining is on here because it is the stricter case, where a different host alone would
  // force a rebuild.
  EXPECT_EQ(nw_CheckRedirect(&current, &empty, true, false), NW_REDIRECT_KEEP);
  nwUrl queryOnly;
  ASSERT_TRUE(fw_Succeeded(queryOnly.Parse("?q=1")));
  EXPECT_EQ(nw_CheckRedirect(&current, &queryOnly, true, false), NW_REDIRECT_KEEP);
}

}  // namespace
