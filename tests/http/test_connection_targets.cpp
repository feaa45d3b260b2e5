// The first hop of a chain: proxy or server, host and port, with and
// without an active proxy, for http, https, other schemes and no URL.
#include <gtest/gtest.h>

#include <string>

#include "network/http/nwConnectionTargets.h"
#include "network/http/nwUrl.h"

namespace {

TEST(ConnectionTargets, HostAndPortOfTheFirstHop) {
  const nwTargetProxy proxy = {"proxy.example", 8080};
  const nwTargetProxy highPort = {"proxy.example", 40000};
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
    SCOPED_TRACE(std::string(c.url ? c.url : "(none)") + (c.proxy ? " via proxy" : ""));
    nwUrl url;
    if (c.url) {
      ASSERT_TRUE(fw_Succeeded(url.Parse(c.url)));
    }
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

TEST(ConnectionTargets, AUrlWithoutHostHasNoTarget) {
  nwUrl relative;
  ASSERT_TRUE(fw_Succeeded(relative.Parse("/just/a/path")));
  EXPECT_EQ(nw_GetTargetHost(nullptr, &relative), nullptr);
  nwUrl empty;
  EXPECT_EQ(nw_GetTargetHost(nullptr, &empty), nullptr);
  EXPECT_EQ(nw_GetTargetPort(nullptr, &empty), 80);
}

}  // namespace
