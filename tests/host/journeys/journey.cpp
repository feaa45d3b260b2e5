#include "tests/host/journeys/journey.h"

#include <chrono>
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
  ASSERT_FALSE(WaitForRequest("GET", path.substr(0, path.find('?'))).empty()) << path;
  screen_.Settle();
}

std::string JourneyTest::WaitForRequest(const std::string& method, const std::string& prefix, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  const std::string head = "req " + method + " " + prefix;
  for (;;) {
    const std::vector<std::string>& lines = Log();
    for (; seen_ < lines.size(); ++seen_) {
      if (lines[seen_].rfind(head, 0) != 0) continue;
      const std::string& line = lines[seen_++];
      const size_t from = 4 + method.size() + 1;
      return line.substr(from, line.find(' ', from) - from);
    }
    if (std::chrono::steady_clock::now() > end) return std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string JourneyTest::WaitForBody(int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const std::vector<std::string>& lines = Log();
    for (; seen_ < lines.size(); ++seen_) {
      if (lines[seen_].rfind("body ", 0) == 0) return lines[seen_++].substr(5);
    }
    if (std::chrono::steady_clock::now() > end) return std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace journey
