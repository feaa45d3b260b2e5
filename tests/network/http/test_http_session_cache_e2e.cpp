// The session's cache step end to end: requests through the network
// component against nginx (expires, etag, if_modified_since exact) on
// loopback, with the access log showing which requests reached it and with
// which validators.
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "framework/fwIStorageFile.h"
#include "framework/ids/stClassIds.h"
#include "tests/network/http/e2e_fixture.h"

namespace {

using e2e::Fetch;

// Modes a browser asks for: 1 served from the cache when usable, 6 served
// only with an explicit expiry, else revalidated.
constexpr int32_t kCached = 1;
constexpr int32_t kRevalidate = 6;

// The access log: "<request line>|<status>|<If-None-Match>|<If-Modified-Since>|<Range>",
// absent headers empty.
const char kHttpBlock[] =
    "  log_format validators escape=none '$request|$status|$http_if_none_match|$http_if_modified_since|$http_range';\n";
const char kServerBlock[] =
    "    access_log validators.log validators;\n"
    "    etag on;\n"
    "    if_modified_since exact;\n"
    "    location /fresh/ { expires 1h; }\n"
    "    location /short/ { expires 1s; }\n";

class NginxCache : public e2e::EndToEndTest {
 protected:
  static void SetUpTestSuite() {
    files_ = new std::vector<std::pair<std::string, std::string>>();
    unsigned seed = 7;
    for (const char* name : {"fresh/a.bin", "plain/b.bin", "plain/c.bin", "short/d.bin"})
      files_->push_back({std::string("www/") + name, peer::Bytes(30000, seed++)});
    server_ = new peer::NginxServer(kServerBlock, *files_, 600, kHttpBlock);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete files_;
    server_ = nullptr;
    files_ = nullptr;
  }
  void SetUp() override {
    e2e::EndToEndTest::SetUp();
    ASSERT_NE(server_->port(), 0) << "nginx did not start";
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  static const std::string& Content(const std::string& name) {
    for (const auto& c : *files_)
      if (c.first == "www/" + name) return c.second;
    static const std::string none = "(no such file)";
    return none;
  }
  std::vector<std::string> Log() const { return server_->LogLines("validators.log", 0, 0); }
  // The log's lines for a path after `from`, once nginx wrote `count` of
  // them (at most 3 s), or after 300 ms when none are expected.
  std::vector<std::vector<std::string>> LinesFor(const std::string& path, size_t from, size_t count) {
    auto collect = [&] {
      std::vector<std::vector<std::string>> out;
      const std::vector<std::string> log = Log();
      for (size_t i = from; i < log.size(); ++i) {
        // The browser's requests only (not the test's own HTTP/1.0 ones).
        if (log[i].find(" " + path + " HTTP/1.1") == std::string::npos) continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar; (bar = log[i].find('|', start)) != std::string::npos; start = bar + 1)
          fields.push_back(log[i].substr(start, bar - start));
        fields.push_back(log[i].substr(start));
        out.push_back(fields);
      }
      return out;
    };
    if (count == 0) {
      E().host().PumpFor(300);
    } else {
      E().host().PumpUntil([&] { return collect().size() >= count; }, 3000);
    }
    return collect();
  }
  // nginx's Last-Modified and ETag for a path.
  std::pair<std::string, std::string> Validators(const std::string& path) const {
    const std::string head = server_->FetchHead("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    auto field = [&](const char* name) {
      const size_t at = head.find(std::string("\r\n") + name + ": ");
      if (at == std::string::npos) return std::string();
      const size_t start = at + 4 + std::strlen(name);
      return head.substr(start, head.find("\r\n", start) - start);
    };
    return {field("Last-Modified"), field("ETag")};
  }
  // The file arrived from the network as body bytes.
  void ExpectWhole(const Fetch& f, const std::string& name) {
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    EXPECT_EQ(f.body.size(), Content(name).size()) << f.Describe();
    EXPECT_TRUE(f.body == Content(name));
  }
  // The file was answered from the cache: the caller is handed the stored
  // body's path (event 7), and that file holds the file's bytes.
  void ExpectFromCache(const Fetch& f, const std::string& name) {
    EXPECT_TRUE(f.finished) << f.Describe();
    EXPECT_TRUE(f.Errors().empty()) << f.Describe();
    const auto paths = f.Of(NW_HEV_CACHE_BODY);
    ASSERT_EQ(paths.size(), 1u) << f.Describe();
    const std::string stored = ReadStorage(paths[0].text);
    EXPECT_EQ(stored.size(), Content(name).size()) << paths[0].text;
    EXPECT_TRUE(stored == Content(name));
  }
  std::string ReadStorage(const std::string& path) {
    std::string out;
    IStorageFile* file = E().Create<IStorageFile>(CLSID_STORAGE_FILE);
    if (file && fw_Succeeded(file->Open(path.c_str(), STG_OPEN_READ))) {
      char buffer[4096];
      for (int32_t n = 0; fw_Succeeded(file->Read(buffer, int32_t(sizeof buffer), &n)) && n > 0;) {
        out.append(buffer, size_t(n));
      }
      file->Close();
    }
    if (file) file->Release();
    return out;
  }

  static std::vector<std::pair<std::string, std::string>>* files_;
  static peer::NginxServer* server_;
};
std::vector<std::pair<std::string, std::string>>* NginxCache::files_ = nullptr;
peer::NginxServer* NginxCache::server_ = nullptr;

// A first GET stores the file; a second in mode 1 is served from the cache
// with no request reaching nginx; mode 6 serves it too (Expires is
// explicit and not passed).
TEST_F(NginxCache, AStoredFileIsServedWithoutARequest) {
  const size_t from = Log().size();
  Fetch first = Get(Url("/fresh/a.bin"), kCached);
  ExpectWhole(first, "fresh/a.bin");
  EXPECT_EQ(first.Statuses(), std::vector<int>{200}) << first.Describe();
  ASSERT_EQ(LinesFor("/fresh/a.bin", from, 1).size(), 1u);
  for (int32_t mode : {kCached, kRevalidate}) {
    SCOPED_TRACE(mode);
    const size_t before = Log().size();
    Fetch again = Get(Url("/fresh/a.bin"), mode);
    ExpectFromCache(again, "fresh/a.bin");
    EXPECT_EQ(again.Of(NW_HEV_CACHED).size(), 1u) << again.Describe();
    EXPECT_TRUE(LinesFor("/fresh/a.bin", before, 0).empty()) << "the request reached nginx";
  }
}

// An expired entry is revalidated: the request carries nginx's own
// Last-Modified text and, for an entry stored without an explicit expiry,
// the entity tag (an explicit Expires voids the stored tag); nginx answers
// 304 and the caller gets the stored file. The date text is the same in any
// time zone of the device.
TEST_F(NginxCache, AnExpiredEntryIsRevalidatedWith304) {
  struct Case {
    const char* path;
    const char* zone;  // null: the process's zone
    bool explicitExpiry;
  } cases[] = {
      {"/plain/b.bin", nullptr, false},
      {"/plain/c.bin", "KST-9", false},
      {"/short/d.bin", "EST5EDT,M3.2.0,M11.1.0", true},
  };
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.zone) setenv("TZ", c.zone, 1);
    tzset();
    const auto validators = Validators(c.path);
    ASSERT_FALSE(validators.first.empty());
    const size_t from = Log().size();
    Fetch first = Get(Url(c.path), kCached);
    ExpectWhole(first, std::string(c.path).substr(1));
    // Expires is one second ahead: let it pass. Without Expires the entry
    // is stored expiring at once (no default lifetime is set).
    if (c.explicitExpiry) std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    Fetch again = Get(Url(c.path), kRevalidate);
    ExpectFromCache(again, std::string(c.path).substr(1));
    EXPECT_EQ(again.Statuses(), std::vector<int>{304}) << again.Describe();
    const auto lines = LinesFor(c.path, from, 2);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[1].size(), 5u);
    EXPECT_EQ(lines[1][1], "304");
    EXPECT_EQ(lines[1][2], c.explicitExpiry ? "" : validators.second);
    EXPECT_EQ(lines[1][3], validators.first);
    EXPECT_EQ(lines[1][4], "");
    EXPECT_EQ(lines[0][2], "");
    if (old) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
}

}  // namespace
