// What a session leaves on the device for the next one: the cookies a page
// set and the pictures the cache keeps stay when a later session is killed
// while it writes the cache.
#include <signal.h>

#include <filesystem>
#include <string>

#include "journey.h"

namespace journey {
namespace {

class StoreKeptJourney : public JourneyTest {
 protected:
  // The number of cookies "keptI" the request line carried.
  static int KeptCookies(const std::string& line) {
    const std::string field = "\"Cookie\": \"";
    const size_t at = line.find(field);
    if (at == std::string::npos) return 0;
    const std::string value = line.substr(at + field.size(), line.find('"', at + field.size()) - at - field.size());
    int n = 0;
    for (size_t p = value.find("kept"); p != std::string::npos; p = value.find("kept", p + 4)) ++n;
    return n;
  }
  // The files of the browser's private store on the device (its twenty
  // numbered folders below a folder "Storage").
  int StoreFiles() const {
    namespace fs = std::filesystem;
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(screen_.root(), ec), end; it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (it->is_regular_file(ec) && p.parent_path().parent_path().filename() == "Storage") ++n;
    }
    return n;
  }
};

TEST_F(StoreKeptJourney, CookiesAndTheCacheOutliveASessionKilledWhileItWrote) {
  // A first session: a page sets twelve cookies a day long, four pages of
  // pictures the cache keeps; the user ends by Exit, which writes them.
  ASSERT_TRUE(screen_.Start(Url("/stored?k=1&last=4&cookies=12"))) << screen_.errors();
  ASSERT_FALSE(WaitForRequest("GET", "/img/navy.bmp?w=200&h=150&k=4&n=18", 60000).empty());
  screen_.Settle();
  ASSERT_EQ(screen_.ExitByMenu(), 0) << screen_.errors();
  const int stored = StoreFiles();
  ASSERT_GT(stored, 20) << "the cache wrote its pictures";

  // The next session browses four more pages, more than the cache keeps in
  // memory, so that it writes to the store; it is killed.
  ASSERT_TRUE(screen_.Start(Url("/stored?k=5&last=8"))) << screen_.errors();
  ASSERT_FALSE(WaitForRequest("GET", "/img/navy.bmp?w=200&h=150&k=8&n=18", 60000).empty());
  screen_.Settle();
  ASSERT_EQ(screen_.EndBySignal(SIGKILL), 128 + SIGKILL);

  // Started again, the first request carries every cookie, and the store
  // keeps what the first session wrote.
  ASSERT_TRUE(screen_.Start(Url("/stored?k=1"))) << screen_.errors();
  const std::string page = WaitForLine([](const std::string& l) { return l.rfind("req GET /stored?k=1 ", 0) == 0; });
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(KeptCookies(page), 12) << page;
  EXPECT_GE(StoreFiles(), stored) << "store files after the first session";
}

}  // namespace
}  // namespace journey
