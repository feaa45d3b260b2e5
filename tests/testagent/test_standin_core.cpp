// The stand-in core engine is built from the header-only tables that cross
// into it: its module defines none of the framework's functions and takes
// nothing from the library or the platform layer, only from the C and C++
// runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::string CoreModule() { return std::string(CORVANE_BIN_DIR) + "/libBrowserCoreComponent.so"; }

struct Symbol {
  char type;
  std::string name;
};

// The symbols nm lists with the options (mangled names).
std::vector<Symbol> Symbols(const std::string& options, const std::string& path) {
  std::vector<Symbol> symbols;
  std::string command = std::string(CORVANE_NM) + " " + options + " '" + path + "' 2>/dev/null";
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

TEST(StandInCore, DefinesNoFunctionOfTheFramework) {
  std::set<std::string> framework;
  for (const Symbol& s : Symbols("--defined-only", CORVANE_FRAMEWORK_ARCHIVE)) {
    if (s.type == 'T') framework.insert(s.name);  // out-of-line framework functions
  }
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

TEST(StandInCore, ImportsOnlyTheRuntime) {
  int imports = 0;
  for (const Symbol& s : Symbols("-D --undefined-only", CoreModule())) {
    if (s.type == 'w') continue;  // weak references of the C runtime's start files
    ++imports;
    size_t at = s.name.find('@');
    std::string version = at == std::string::npos ? "" : s.name.substr(at + 1);
    bool runtime = version.rfind("GLIBC_", 0) == 0 || version.rfind("GLIBCXX_", 0) == 0 ||
                   version.rfind("CXXABI_", 0) == 0 || version.rfind("GCC_", 0) == 0;
    EXPECT_TRUE(runtime) << "the core imports " << s.name;
  }
  EXPECT_GT(imports, 0);
}

}  // namespace
