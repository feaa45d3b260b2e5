// "trace.txt" in the device root: lines end in CR LF, and the file is kept
// within its limit by starting a new one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/port/fwRuntime.h"
#include "platform/win32/win32_file.h"

namespace {

namespace fs = std::filesystem;

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-trace-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
    Corvane_SetDeviceRoot(root_.c_str());
  }
  void TearDown() override {
    Corvane_SetDeviceRoot(nullptr);
    fs::remove_all(root_);
  }
  std::string Read(const char* name) {
    std::ifstream in(fs::path(root_) / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string root_;
};

TEST_F(TraceFile, LinesEndInCarriageReturnLineFeed) {
  fw_AppendTraceFile("first line");
  fw_AppendTraceFile("second");
  fw_AppendTraceFile(nullptr);
  EXPECT_EQ("first line\r\nsecond\r\n", Read("trace.txt"));
}

TEST_F(TraceFile, TheFileStaysWithinItsLimit) {
  constexpr size_t kLimit = 64;
  std::string all;
  for (int i = 0; i < 40; ++i) {
    std::string line = "line " + std::to_string(i);
    fw_AppendTraceFile(line.c_str(), kLimit);
    all += line + "\r\n";
    EXPECT_LE(fs::file_size(fs::path(root_) / "trace.txt"), kLimit);
  }
  std::string previous = Read("trace.txt.1");
  std::string current = Read("trace.txt");
  EXPECT_FALSE(previous.empty());
  // The two files hold the most recent lines, in order, without a gap.
  EXPECT_EQ(all.substr(all.size() - (previous + current).size()), previous + current);
  EXPECT_EQ(0u, current.find("line "));
  // A line longer than the limit is cut to it.
  fw_AppendTraceFile(std::string(500, 'z').c_str(), kLimit);
  EXPECT_EQ(std::string(62, 'z').append("\r\n"), Read("trace.txt"));
}

}  // namespace
