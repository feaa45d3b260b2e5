// The stand-in core's module reaches the network only through the network
// component's objects: it imports no socket or name-lookup call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> UndefinedDynamicSymbols(const std::string& path) {
  std::vector<std::string> names;
  std::string command = std::string(CORVANE_NM) + " -D --undefined-only '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t name = text.rfind(' ');
    if (name == std::string::npos) continue;
    std::string symbol = text.substr(name + 1);
    names.push_back(symbol.substr(0, symbol.find('@')));
  }
  pclose(pipe);
  return names;
}

TEST(CoreModule, ImportsNoSocketCall) {
  std::vector<std::string> imports =
      UndefinedDynamicSymbols(std::string(CORVANE_BIN_DIR) + "/libBrowserCoreComponent.so");
  ASSERT_FALSE(imports.empty()) << "the module was not read";
  const std::vector<std::string> forbidden = {
      "socket", "connect", "bind", "listen", "accept", "accept4", "send", "sendto", "sendmsg", "recv", "recvfrom",
      "recvmsg", "select", "poll", "epoll_wait", "epoll_create1", "getaddrinfo", "gethostbyname", "gethostbyname_r",
      "shutdown", "setsockopt", "getsockopt", "getpeername", "getsockname", "WSAStartup", "closesocket"};
  for (const std::string& name : imports) {
    for (const std::string& bad : forbidden) EXPECT_NE(name, bad) << "the core imports " << name;
  }
  // The check reads real imports: the C library's allocator is one of them.
  bool sawMalloc = false;
  for (const std::string& name : imports) sawMalloc = sawMalloc || name == "malloc" || name == "_Znwm";
  EXPECT_TRUE(sawMalloc);
}

}  // namespace
