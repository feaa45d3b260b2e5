// The stand-in core engine is built from the header-only tables that cross
// into it: its module defines none of the framework's functions and takes
// none from the library or the platform layer; it needs only the C and C++
// runtime, and no socket call.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::string CoreModule() { return std::string(CORVANE_BIN_DIR "/libBrowserCoreComponent.so"); }

struct Symbol {
  char type;
  std::string name;
};

// The symbols nm lists with the options (mangled names).
std::vector<Symbol> Symbols(const std::string& options, const std::string& path) {
  std::vector<Symbol> symbols;
  std::string command = std::string(CORVANE_NM " ") + options + " '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return symbols;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // "<value> <type> <name>", or "<type> <name>" for undefined symbols.
    size_t name = text.rfind(' ');
    if (name == std::string::npos || name < 1) continue;
    symbols.push_back({text[name - 1], text.substr(name + 1)});
  }
  pclose(pipe);
  return symbols;
}

// The functions an archive defines (out of line, so never a header's).
std::set<std::string> ArchiveFunctions(const char* archive) {
  std::set<std::string> names;
  for (const Symbol& s : Symbols("--defined-only", archive)) {
    if (s.type == 'T') names.insert(s.name);
  }
  return names;
}

TEST(StandInCore, DefinesNoFunctionOfTheFramework) {
  std::set<std::string> framework = ArchiveFunctions(CORVANE_FRAMEWORK_ARCHIVE);
  ASSERT_GT(framework.size(), 100u) << "the framework archive was not read";
  std::vector<Symbol> core = Symbols("--defined-only", CoreModule());
  ASSERT_FALSE(core.empty()) << "the core module was not read";
  bool entry = false;
  for (const Symbol& s : core) {
    EXPECT_EQ(framework.count(s.name), 0u) << "the core carries " << s.name;
    if (s.name == "cv_ILinkMain_GetLinkInfomation") entry = s.type == 'T';
  }
  EXPECT_TRUE(entry) << "the entry export is missing";
}

TEST(StandInCore, TakesNothingFromTheLibraryOrThePlatformLayer) {
  std::set<std::string> provided;
  for (const char* archive : {CORVANE_FRAMEWORK_ARCHIVE, CORVANE_MIDDLEWARE_ARCHIVE, CORVANE_PLATFORM_LIBRARY}) {
    std::set<std::string> names = ArchiveFunctions(archive);
    ASSERT_FALSE(names.empty()) << archive;
    provided.insert(names.begin(), names.end());
  }
  int imports = 0;
  for (const Symbol& s : Symbols("-D --undefined-only", CoreModule())) {
    ++imports;
    std::string name = s.name.substr(0, s.name.find('@'));
    EXPECT_EQ(provided.count(name), 0u) << "the core imports " << s.name;
  }
  EXPECT_GT(imports, 0) << "the core module was not read";

  // Nor does it load a module of ours.
  std::string command = std::string(CORVANE_OBJDUMP " -p '") + CoreModule() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  int needed = 0;
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (text.find("NEEDED") == std::string::npos) continue;
    ++needed;
    EXPECT_EQ(text.find("Corvane"), std::string::npos) << text;
  }
  pclose(pipe);
  EXPECT_GT(needed, 0) << "no dynamic section read";
}

TEST(StandInCore, ImportsNoSocketCall) {
  // It reaches the network only through the network component's objects.
  const std::set<std::string> forbidden = {
      "socket", "connect", "bind", "listen", "accept", "accept4", "send", "sendto", "sendmsg", "recv", "recvfrom",
      "recvmsg", "select", "poll", "epoll_wait", "epoll_create1", "getaddrinfo", "gethostbyname", "gethostbyname_r",
      "shutdown", "setsockopt", "getsockopt", "getpeername", "getsockname", "WSAStartup", "closesocket"};
  bool allocator = false;
  for (const Symbol& s : Symbols("-D --undefined-only", CoreModule())) {
    std::string name = s.name.substr(0, s.name.find('@'));
    EXPECT_EQ(forbidden.count(name), 0u) << "the core imports " << s.name;
    allocator = allocator || name == "malloc" || name == "_Znwm";
  }
  EXPECT_TRUE(allocator) << "the module's imports were not read";
}

}  // namespace
