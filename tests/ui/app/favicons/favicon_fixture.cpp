/*
 * Gives each favicon test a local icon server, a clock that moves only when told, and direct
 * access to the files the cache leaves on disk. The controller, cache, clock and server are
 * released in that order before the base fixture stops. The disk helpers start from the cache
 * folder and look at the files themselves, so a test can check what was written without trusting
 * the cache's own answers. Request checks work on the lines the server has printed.
 */
#include "tests/common/support/hex.h"
#include "tests/ui/app/favicons/favicon_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/ui/pages/storage/page_test_util.h"

namespace favtest {

namespace fs = std::filesystem;

namespace {

// The suite's icons, made once with ImageMagick (see CMakeLists.txt).
const std::string kIconFolder = CORVANE_TEST_DATA "/favicons";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

void FaviconTest::SetUp() {
  ASSERT_FALSE(Icon("a.png").empty()) << "the icons are missing from " << kIconFolder;
  ASSERT_EQ(Icon("trunc.png").size(), 300u);
  webviewtest::WebViewTest::SetUp();
  // A fatal assertion in the base SetUp only returns from that function, so the failure has to be
  // checked here before more is built on it.
  if (HasFatalFailure()) return;
  // Set before the server starts, because a child process gets its copy of the environment at
  // launch.
  setenv("FAVICON_DIR", kIconFolder.c_str(), 1);
  icons_ = std::make_unique<peer::ScriptServer>(CORVANE_SOURCE_DIR "/tests/ui/app/favicons/favicon_server.py",
                                                60);
  ASSERT_GT(icons_->port(), 0);
  clock_ = std::make_unique<engine::ManualClock>();
  // The program folder exists on a device; the cache makes its own folders
  // in it.
  pagetest::ProgramFile("favicon");
  // Drops an instance left by earlier code, so the test's first GetInstance() builds a new one
  // under this clock.
  uiFaviconCache::DestroyInstance();
}

void FaviconTest::TearDown() {
  // The controller (and its fetcher) goes first, then the cache's images,
  // while the engine still runs.
  delete view_;
  view_ = nullptr;
  uiFaviconCache::DestroyInstance();
  clock_.reset();
  icons_.reset();
  webviewtest::WebViewTest::TearDown();
}

std::string FaviconTest::Icon(const std::string& name) { return ReadFile(kIconFolder + "/" + name); }

std::vector<std::string> FaviconTest::Requests() {
  std::vector<std::string> out;
  // A line "req /icons/a.png" yields "/icons/a.png"; lines without the prefix at position 0 are
  // skipped.
  for (const std::string& line : icons_->Lines())
    if (line.rfind("req ", 0) == 0) out.push_back(line.substr(4));
  return out;
}

int FaviconTest::RequestsOf(const std::string& path) {
  int n = 0;
  for (const std::string& r : Requests()) n += r == path;
  return n;
}

std::string FaviconTest::CacheFolder() {
  const std::string folder = pagetest::ProgramFile("favicon");
  return fs::is_directory(folder) ? folder : "";
}

bool FaviconTest::IndexExists() {
  const std::string folder = CacheFolder();
  return !folder.empty() && fs::exists(folder + "/faviconinfo.dat");
}

std::vector<IndexRecord> FaviconTest::ReadIndex() {
  std::vector<IndexRecord> out;
  const std::string folder = CacheFolder();
  if (folder.empty()) return out;
  // A record is 64 + 64 + 4 + 4 = 136 bytes. The URLs are printed as hex so that the whitespace
  // split below cannot break them, and an empty icon becomes "-" to keep four fields per line. The
  // script holds no single quotes because the shell command wraps it in them.
  const std::string script =
      "import struct,sys\n"
      "data=open(sys.argv[1],\"rb\").read()\n"
      "assert len(data)%136==0, \"partial record\"\n"
      "for i in range(0,len(data),136):\n"
      "  p,c,n,s=struct.unpack(\"<64s64sII\",data[i:i+136])\n"
      "  print(p.rstrip(b\"\\0\").hex(),c.rstrip(b\"\\0\").hex() or \"-\",n,s)\n";
  const std::string command = "/usr/bin/python3 -c '" + script + "' '" + folder + "/faviconinfo.dat' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  // A missing index or a partial record makes Python exit with an error, and 2>&1 has put its
  // message into the text shown here.
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << text;
  auto unhex = [](const std::string& h) { return h == "-" ? std::string() : testbytes::FromHex(h); };
  std::istringstream lines(text);
  std::string page, icon;
  uint32_t size, stamp;
  while (lines >> page >> icon >> size >> stamp) out.push_back({unhex(page), unhex(icon), size, stamp});
  return out;
}

std::string FaviconTest::ImageFile(uint32_t stamp) {
  const std::string folder = CacheFolder();
  return folder.empty() ? "" : ReadFile(folder + "/img/" + std::to_string(stamp) + ".dat");
}

bool FaviconTest::ImageExists(uint32_t stamp) {
  const std::string folder = CacheFolder();
  return !folder.empty() && fs::exists(folder + "/img/" + std::to_string(stamp) + ".dat");
}

void FaviconTest::WriteIndex(const std::string& bytes) {
  const std::string folder = CacheFolder();
  ASSERT_FALSE(folder.empty());
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a following Reopen().
  std::ofstream(folder + "/faviconinfo.dat", std::ios::binary) << bytes;
}

std::string FaviconTest::Record(const std::string& page, const std::string& icon, uint32_t size, uint32_t stamp) {
  std::string r(136, '\0');
  // Cutting at 63 leaves at least one zero byte at the end of each 64-byte field. Equal lengths
  // are swapped, so the record stays 136 bytes.
  r.replace(0, std::min<size_t>(page.size(), 63), page.substr(0, 63));
  r.replace(64, std::min<size_t>(icon.size(), 63), icon.substr(0, 63));
  // Lowest byte first: a size of 300 (0x12C) is stored as 2C 01 00 00 at offsets 128 to 131.
  for (int i = 0; i < 4; ++i) {
    r[128 + i] = char((size >> (8 * i)) & 0xFF);
    r[132 + i] = char((stamp >> (8 * i)) & 0xFF);
  }
  return r;
}

// Pointers from an earlier Cache() call must not be used after this.
uiFaviconCache* FaviconTest::Reopen() {
  uiFaviconCache::DestroyInstance();
  return uiFaviconCache::GetInstance();
}

}  // namespace favtest
