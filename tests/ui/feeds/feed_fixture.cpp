/*
 * Supports feed tests with a started engine, a store folder on disk and Python scripts run through
 * the shell. One script's tab-separated output becomes a Dump, which can be held against the
 * library's own parse of the same file. Another script fills the store from JSON, while raw bytes
 * can also be written directly. Set-up empties the store once the engine runs, and tear-down
 * releases the client before the engine goes.
 */
#include "tests/ui/feeds/feed_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "library/components/lbComponentTable.h"
#include "tests/ui/pages/storage/page_test_util.h"
#include "ui/feeds/rsFeedParser.h"

namespace feedtest {

namespace fs = std::filesystem;

namespace {

// The real entries of the client's component and of the language plug-in,
// not the component table's placeholders.
[[maybe_unused]] int (*const kLinkedEntries[])(fwInitBlock*) = {&rs_ComponentEntry, &lp_ComponentEntry};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Empty fields between separators are kept, but one after a final separator is dropped: "a,,b,"
// split at commas gives "a", "" and "b". An empty line gives no fields.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, separator)) out.push_back(part);
  return out;
}

}  // namespace

std::string DataFile(const std::string& name) { return ReadAll(std::string(CORVANE_TEST_DATA "/feeds/") + name); }

std::string RunCommand(const std::string& command, const std::string& input) {
  // The process id keeps test processes running side by side apart; calls within one process reuse
  // the same name.
  const fs::path in = fs::temp_directory_path() / ("corvane-feeds-" + std::to_string(::getpid()) + ".in");
  {
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  // The parentheses apply the redirection to the whole command. Without them, in "script && echo
  // ok" the input would go to echo alone.
  std::string full = "(" + command + ") < '" + in.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(full.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // A non-zero exit discards even the output already read.
    if (::pclose(p) != 0) out.clear();
  }
  fs::remove(in);
  return out;
}

Dump Feedparser(const std::string& file, const std::string& charset) {
  const std::string script = std::string(CORVANE_SOURCE_DIR "/tests/ui/feeds/feedparser_dump.py");
  const std::string path = std::string(CORVANE_TEST_DATA "/feeds/") + file;
  // The charset is last and unquoted, so an empty one adds no argument.
  std::string out = RunCommand("/usr/bin/python3 '" + script + "' '" + path + "' " + charset);
  Dump dump;
  for (const std::string& line : Split(out, '\n')) {
    // Padding to four fields makes f[0] to f[3] valid even for a blank line, which then matches
    // neither tag.
    std::vector<std::string> f = Split(line, '\t');
    while (f.size() < 4) f.emplace_back();
    if (f[0] == "feed") {
      dump.title = f[1];
      dump.link = f[2];
    } else if (f[0] == "item") {
      dump.items.push_back({f[1], f[2], uint32_t(std::stoul(f[3].empty() ? "0" : f[3]))});
    }
  }
  return dump;
}

void FeedTest::SetUp() {
  engine_ = std::make_unique<engine::Engine>();
  ASSERT_TRUE(engine_->started());
  ClearStore();
}

void FeedTest::TearDown() {
  Drop();
  engine_.reset();
}

bool FeedTest::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  return E().host().PumpUntil(done, timeoutMs);
}

std::string FeedTest::StoreFolder() {
  // The last two characters, "/.", are cut off, so a path ending in "rss/storage/." becomes one
  // ending in "rss/storage".
  const std::string marker = pagetest::ProgramFile("rss/storage/.");
  return marker.substr(0, marker.size() - 2);
}

std::string FeedTest::StoreFile(const std::string& name) { return StoreFolder() + "/" + name; }

std::string FeedTest::ReadStoreFile(const std::string& name) { return ReadAll(StoreFile(name)); }

void FeedTest::WriteStoreFile(const std::string& name, const std::string& bytes) {
  std::ofstream f(StoreFile(name), std::ios::binary | std::ios::trunc);
  f << bytes;
}

bool FeedTest::StoreFileExists(const std::string& name) { return fs::exists(StoreFile(name)); }

void FeedTest::ClearStore() {
  std::error_code ec;
  fs::remove_all(StoreFolder(), ec);
  // Recreated at once because opening a file for writing does not create its folder.
  fs::create_directories(StoreFolder(), ec);
}

void FeedTest::WriteStore(const std::string& json) {
  const std::string script = std::string(CORVANE_SOURCE_DIR "/tests/ui/feeds/store_writer.py");
  RunCommand("/usr/bin/python3 '" + script + "' '" + StoreFolder() + "' && echo ok", json);
}

IRssClient* FeedTest::Client() {
  // Made on first use and then shared; after a failed attempt the pointer stays null and the next
  // call tries again.
  if (!client_) client_ = E().Create<IRssClient>(CLSID_RSS_CLIENT);
  return client_;
}

void FeedTest::Drop() {
  if (client_) client_->Release();
  // Clearing the pointer makes a second Drop harmless and lets Client create a new one.
  client_ = nullptr;
}

std::unique_ptr<rsFeed> FeedTest::Parse(const std::string& bytes, uint32_t charset, int* result) {
  auto feed = std::make_unique<rsFeed>(nullptr, "http://feed.test/");
  // The record is returned whatever the outcome, so a test that cares about failure has to pass
  // result.
  const int r = rs_ParseFeedText(feed.get(), bytes.c_str(), charset);
  if (result) *result = r;
  return feed;
}

}  // namespace feedtest
