/*
 * Runs the program against a local page server and turns the server's log into waits a test can
 * step through. WaitForRequest and WaitForBody both go through WaitForLine, which marks lines in
 * used_ so that none answers twice. Open takes the page's request this way too, so a later wait
 * for that path needs another one.
 */
#include "tests/host/journeys/journey.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace journey {

JourneyTest::JourneyTest() : server_(std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py"), 600) {}

void JourneyTest::SetUp() {
  ASSERT_GT(server_.port(), 0) << "page server";
  ASSERT_TRUE(screen_.ok()) << "Xvfb";
}

void JourneyTest::TearDown() {
  if (!HasFailure()) return;
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  screen_.Screen().save(QString::fromStdString(std::string(CORVANE_BIN_DIR "/journey-") + name + ".png"));
}

void JourneyTest::Open(const std::string& path) {
  ASSERT_TRUE(screen_.Start(Url(path))) << screen_.errors();
  // The query is cut off: "/text?kb=1024" waits for "/text", and a path without '?' stays whole.
  ASSERT_FALSE(WaitForRequest("GET", path.substr(0, path.find('?'))).empty()) << path;
  screen_.Settle();
}

int FirstRow(const QImage& s, int x, QRgb colour) {
  for (int y = 0; y < s.height(); ++y)
    if (Near(s.pixel(x, y), colour)) return y;
  return -1;
}

std::string JourneyTest::WaitForLine(const std::function<bool(const std::string&)>& match, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const std::vector<std::string>& lines = Log();
    // Flags go by line index, so the log may only grow at its end; new lines start unused.
    used_.resize(lines.size(), false);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (used_[i] || !match(lines[i])) continue;
      used_[i] = true;
      return lines[i];
    }
    // Checked after the scan, so even a limit of 0 looks at the log once.
    if (std::chrono::steady_clock::now() > end) return std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string JourneyTest::WaitForRequest(const std::string& method, const std::string& prefix, int limitMs) {
  const std::string head = "req " + method + " " + prefix;
  const std::string line = WaitForLine([&](const std::string& l) { return l.rfind(head, 0) == 0; }, limitMs);
  if (line.empty()) return line;
  // Skips "req ", the method and a space: for GET the path starts at 4 + 3 + 1 = 8.
  const size_t from = 4 + method.size() + 1;
  return line.substr(from, line.find(' ', from) - from);
}

std::string JourneyTest::WaitForBody(int limitMs) {
  const std::string line = WaitForLine([](const std::string& l) { return l.rfind("body ", 0) == 0; }, limitMs);
  return line.empty() ? line : line.substr(5);
}

std::string JourneyTest::Text(const std::string& name) const {
  std::ifstream in(screen_.root() + "/NANDFlash/CorvaneWM/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace journey
