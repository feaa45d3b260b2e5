// Start to a painted page, beside two small browsers of Debian. Each run
// starts an X server of its own (not timed), serves the page from a Python
// server on 127.0.0.1 and starts the browser with the page's address; the
// clock runs from the start until the page shows on the screen. Two pages:
// a simple one, painted once its marker (a block of one colour no browser's
// own frame uses) shows; and one with a linked style sheet and ten small
// pictures (five PNG, five JPEG), painted once the marker, whose colour only
// the sheet gives, and every picture (each of a colour of its own) show.
// The host program is started as run.sh starts it: hidden, then a second
// start with the address once the first holds its instance mutex. The peak
// resident memory of the browser's processes when the page is painted is
// printed as one line per page after the runs.
// Beside it, the host program and dillo each show a plain text page of 1 MB
// and one of a few bytes (both begin with three long rules that say they are
// painted); each browser's peak resident memory once it stops growing, the
// big page's less the small one's over the big page's bytes, is its peak
// memory per byte of page, printed as one line too. Single-threaded.
#include <benchmark/benchmark.h>

#include <QImage>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/cases/onscreen.h"
#include "tests/common/net/peer.h"

namespace {

// A simple page: a title, a heading, three paragraphs and the marker.
constexpr char kPage[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>A simple page</title></head>\n"
    "<body style=\"margin:8px;background:#ffffff;color:#202020\">\n"
    "<h1>A simple page</h1>\n"
    "<p>Morning readings are sent to the care team once the measurement ends. "
    "The terminal keeps the last seven days.</p>\n"
    "<div style=\"width:240px;height:120px;background:#00ff00\">&nbsp;</div>\n"
    "<p>Blood pressure, pulse and weight are listed by day; a reading taken twice "
    "keeps the later value.</p>\n"
    "<p><a href=\"next.html\">Earlier readings</a></p>\n"
    "</body></html>\n";
// Enough of the marker to say the page is painted: a browser that does not
// size blocks (dillo) draws it as one line high and as wide as the page.
constexpr int kMarkerPixels = 3000;

// The marker's pixels: pure green, exact in 16-bit colour too.
bool IsMarker(QRgb p) { return qRed(p) < 16 && qGreen(p) > 240 && qBlue(p) < 16; }

// The page with a sheet and pictures: the marker is a plain block until the
// sheet gives it its size and colour; ten pictures of 48x48 pixels, each of
// one colour of its own, of channels 0, 128 or 255 (far apart in 16-bit
// colour and in JPEG's rounding too).
constexpr char kSheetPage[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Readings with pictures</title>\n"
    "<link rel=\"stylesheet\" href=\"readings.css\"></head>\n"
    "<body>\n<h1>Readings of the week</h1>\n"
    "<p class=\"note\">Each picture is one day's chart; the care team sees the same.</p>\n"
    "<div class=\"marker\">&nbsp;</div>\n<p class=\"charts\">\n";
constexpr char kSheet[] =
    "body { margin: 8px; background: #ffffff; color: #202020; }\n"
    "h1 { font-size: 20px; }\n"
    ".note { font-style: italic; }\n"
    ".marker { width: 240px; height: 120px; background: #00ff00; }\n"
    ".charts img { margin: 4px; }\n";
constexpr int kPictures = 10;
constexpr int kPictureSide = 48;
constexpr QRgb kPictureColours[kPictures] = {
    qRgb(255, 0, 0),   qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 0),
    qRgb(128, 0, 0), qRgb(0, 0, 128), qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 0)};
// A picture counts as painted when most of its pixels show.
constexpr int kPicturePixels = kPictureSide * kPictureSide * 3 / 5;

bool Near(QRgb p, QRgb want) {
  return std::abs(qRed(p) - qRed(want)) < 40 && std::abs(qGreen(p) - qGreen(want)) < 40 &&
         std::abs(qBlue(p) - qBlue(want)) < 40;
}

// The simple page is painted when its marker shows.
bool SimplePagePainted(const QImage& s) {
  return hosttest::CountPixels(s, 0, 0, s.width(), s.height(), IsMarker) >= kMarkerPixels;
}

// The sheet page: the marker and every picture, counted in one pass.
bool SheetPagePainted(const QImage& s) {
  const QImage screen = s.convertToFormat(QImage::Format_RGB32);
  int marker = 0;
  int pictures[kPictures] = {};
  for (int y = 0; y < screen.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); ++x) {
      if (IsMarker(row[x])) {
        ++marker;
        continue;
      }
      for (int i = 0; i < kPictures; ++i) {
        if (Near(row[x], kPictureColours[i])) {
          ++pictures[i];
          break;
        }
      }
    }
  }
  if (marker < kMarkerPixels) return false;
  return std::all_of(std::begin(pictures), std::end(pictures), [](int n) { return n >= kPicturePixels; });
}

// A plain text page of about `bytes` bytes: three lines of 60 underscores
// (rules that no line of words draws), then lines of words.
std::string TextPage(size_t bytes) {
  std::string text;
  for (int i = 0; i < 3; ++i) text += std::string(60, '_') + "\n";
  static const char* const kWords[] = {"morning", "readings", "pulse", "weight", "pressure",
                                       "sent",    "to",       "the",   "care",   "team"};
  for (int line = 0; text.size() < bytes; ++line) {
    text += "Line " + std::to_string(line) + ":";
    for (int k = 0; k < 10; ++k) text += std::string(" ") + kWords[(line + k) % 10];
    text += "\n";
  }
  return text;
}
constexpr size_t kBigText = 1 << 20;

struct Served {
  peer::TempDir dir;
  std::unique_ptr<peer::HttpServer> server;
  std::string url, sheetUrl;
  std::string smallText, bigText;  // the text pages' addresses
  size_t smallBytes = 0, bigBytes = 0;
  Served() {
    std::ofstream(dir.path() + "/page.html") << kPage;
    std::string sheetPage = kSheetPage;
    for (int i = 0; i < kPictures; ++i) {
      const char* format = i % 2 ? "JPG" : "PNG";
      const std::string name = "chart" + std::to_string(i) + (i % 2 ? ".jpg" : ".png");
      QImage picture(kPictureSide, kPictureSide, QImage::Format_RGB32);
      picture.fill(kPictureColours[i]);
      if (!picture.save(QString::fromStdString(dir.path() + "/" + name), format)) return;
      sheetPage += "<img src=\"" + name + "\" width=\"48\" height=\"48\" alt=\"day " + std::to_string(i + 1) + "\">\n";
    }
    sheetPage += "</p>\n</body></html>\n";
    std::ofstream(dir.path() + "/sheet.html") << sheetPage;
    std::ofstream(dir.path() + "/readings.css") << kSheet;
    const std::string small = TextPage(1), big = TextPage(kBigText);
    smallBytes = small.size();
    bigBytes = big.size();
    std::ofstream(dir.path() + "/small.txt") << small;
    std::ofstream(dir.path() + "/big.txt") << big;
    server = std::make_unique<peer::HttpServer>(dir.path(), 900);
    if (server->port() <= 0) return;
    url = "http://127.0.0.1:" + std::to_string(server->port()) + "/page.html";
    sheetUrl = "http://127.0.0.1:" + std::to_string(server->port()) + "/sheet.html";
    smallText = "http://127.0.0.1:" + std::to_string(server->port()) + "/small.txt";
    bigText = "http://127.0.0.1:" + std::to_string(server->port()) + "/big.txt";
    // The server's first answer costs it a few milliseconds more than the
    // next ones (its table of file types is read then): paid here, not by
    // whichever browser runs first.
    peer::FetchAll(server->port(), "GET /page.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  }
};

Served& Page() {
  static Served served;
  return served;
}

// The peak resident memory (VmHWM) summed over every process below `pid`
// (not `pid` itself: the `timeout` that runs the browser), in KiB.
long PeakKiB(int pid) {
  std::map<int, int> parent;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const int p = atoi(e->d_name);
      if (p <= 0) continue;
      std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      int ppid = 0;
      rest >> state >> ppid;
      parent[p] = ppid;
    }
    closedir(d);
  }
  long total = 0;
  for (const auto& [p, up] : parent) {
    int at = up;
    while (at > 1 && at != pid) {
      auto it = parent.find(at);
      at = it == parent.end() ? 0 : it->second;
    }
    if (at != pid) continue;
    std::ifstream status("/proc/" + std::to_string(p) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) total += atol(line.c_str() + 6);
    }
  }
  return total;
}

std::map<std::string, long>& Peaks() {
  static std::map<std::string, long> peaks;
  return peaks;
}

using Clock = std::chrono::steady_clock;

// Polls the whole X screen until `painted`; false after `limitMs`.
bool WaitForPainted(hosttest::OnScreen& screen, bool (*painted)(const QImage&), int limitMs) {
  return screen.WaitFor([&] { return screen.Grab(0, 0, 1024, 768); }, painted, limitMs, 10);
}

// Whether the text pages' three rules show: rows with a run of at least 250
// dark pixels, in three groups of rows.
bool RulesShown(const QImage& s) {
  int groups = 0;
  bool previous = false;
  for (int y = 0; y < s.height(); ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < s.width(); ++x) {
      const QRgb p = s.pixel(x, y);
      run = qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    const bool rule = longest >= 250;
    if (rule && !previous) ++groups;
    previous = rule;
  }
  return groups >= 3;
}

bool WaitForRules(hosttest::OnScreen& screen, int limitMs) {
  return screen.WaitFor([&] { return screen.Grab(0, 0, 1024, 768); }, RulesShown, limitMs, 20);
}

// The peak (PeakKiB) once it stopped growing: unchanged for 2 s, polled for
// at most 60 s.
long SettledPeakKiB(int pid) {
  long last = PeakKiB(pid);
  auto since = Clock::now();
  const auto end = since + std::chrono::seconds(60);
  while (Clock::now() < end && Clock::now() - since < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long now = PeakKiB(pid);
    if (now != last) {
      last = now;
      since = Clock::now();
    }
  }
  return last;
}

void Record(benchmark::State& state, const std::string& name, double seconds, long peak) {
  state.SetIterationTime(seconds);
  long& kept = Peaks()[name];
  kept = std::max(kept, peak);
}

// One browser on an X server of its own (started with the object, not
// timed), then started with an address: ours as run.sh starts it (watched
// from the hand-off on as the other browsers are from their start: no wait
// for the window in between), another with its settings and caches in a
// fresh home folder. browserPid() is 0 until it started.
class Browser {
 public:
  bool ok() const { return screen_.ok(); }
  // `path` empty: the host program.
  bool Start(const std::string& path, const std::string& url) {
    if (path.empty()) {
      if (screen_.Launch(url, 60000, hosttest::OnScreen::SecondStart::AfterMutex)) pid_ = screen_.program()->pid();
      return pid_ > 0;
    }
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_.path() + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_.path() + "/.cache").c_str(), 1);
    setenv("DISPLAY", screen_.display().c_str(), 1);
    other_ = std::make_unique<peer::Process>(peer::Process::Program{{path, url}}, 120);
    pid_ = other_->pid();
    return pid_ > 0;
  }
  hosttest::OnScreen& screen() { return screen_; }
  int browserPid() const { return pid_; }

 private:
  hosttest::OnScreen screen_;
  peer::TempDir home_;
  std::unique_ptr<peer::Process> other_;
  int pid_ = 0;
};

// Start to painted: `path` empty for the host program. The peaks are kept
// under the browser's name with `page` after it.
void RunFirstPaint(benchmark::State& state, const std::string& name, const std::string& path, const std::string& url,
                   bool (*painted)(const QImage&), const std::string& page) {
  if (!path.empty() && access(path.c_str(), X_OK) != 0) return state.SkipWithError((path + " is not installed").c_str());
  if (url.empty()) return state.SkipWithError("the page server did not start");
  for (auto _ : state) {
    Browser browser;
    if (!browser.ok()) return state.SkipWithError("Xvfb did not start");
    const auto start = Clock::now();
    if (!browser.Start(path, url) || !WaitForPainted(browser.screen(), painted, 60000))
      return state.SkipWithError((name + " did not paint the page: " + browser.screen().errors()).c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Record(state, name + page, seconds, PeakKiB(browser.browserPid()));
  }
}

void RunSimplePage(benchmark::State& state, const std::string& name, const std::string& path) {
  RunFirstPaint(state, name, path, Page().url, SimplePagePainted, "");
}
void RunSheetPage(benchmark::State& state, const std::string& name, const std::string& path) {
  RunFirstPaint(state, name, path, Page().sheetUrl, SheetPagePainted, " sheet page");
}

void BM_FirstPaintOurs(benchmark::State& state) { RunSimplePage(state, "CorvaneBrowser", ""); }
void BM_FirstPaintNetsurf(benchmark::State& state) { RunSimplePage(state, "netsurf-gtk", "/usr/bin/netsurf-gtk"); }
void BM_FirstPaintDillo(benchmark::State& state) { RunSimplePage(state, "dillo", "/usr/bin/dillo"); }
void BM_SheetPageOurs(benchmark::State& state) { RunSheetPage(state, "CorvaneBrowser", ""); }
void BM_SheetPageDillo(benchmark::State& state) { RunSheetPage(state, "dillo", "/usr/bin/dillo"); }

// Each browser's settled peak with the small and with the big text page,
// in KiB.
struct TextPeaks {
  long small = -1;
  long big = -1;
};
std::map<std::string, TextPeaks>& TextPeaksOf() {
  static std::map<std::string, TextPeaks> peaks;
  return peaks;
}

// The 1 MB text page, start to its first lines painted, and each browser's
// settled peak with it and with the small page (the lower of the runs).
void RunTextPage(benchmark::State& state, const std::string& name, const std::string& path) {
  if (!path.empty() && access(path.c_str(), X_OK) != 0) return state.SkipWithError((path + " is not installed").c_str());
  if (Page().bigText.empty()) return state.SkipWithError("the page server did not start");
  TextPeaks& kept = TextPeaksOf()[name];
  for (auto _ : state) {
    long peaks[2] = {-1, -1};
    double seconds = 0;
    for (int big = 0; big < 2; ++big) {
      Browser browser;
      if (!browser.ok()) return state.SkipWithError("Xvfb did not start");
      const auto start = Clock::now();
      if (!browser.Start(path, big ? Page().bigText : Page().smallText) || !WaitForRules(browser.screen(), 60000))
        return state.SkipWithError((name + " did not paint the text page: " + browser.screen().errors()).c_str());
      if (big) seconds = std::chrono::duration<double>(Clock::now() - start).count();
      peaks[big] = SettledPeakKiB(browser.browserPid());
    }
    state.SetIterationTime(seconds);
    kept.small = kept.small < 0 ? peaks[0] : std::min(kept.small, peaks[0]);
    kept.big = kept.big < 0 ? peaks[1] : std::min(kept.big, peaks[1]);
  }
}

void BM_TextPageOurs(benchmark::State& state) { RunTextPage(state, "CorvaneBrowser", ""); }
void BM_TextPageDillo(benchmark::State& state) { RunTextPage(state, "dillo", "/usr/bin/dillo"); }

BENCHMARK(BM_FirstPaintOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintNetsurf)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintDillo)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetPageOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetPageDillo)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageOurs)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageDillo)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // One line the runner's table reads.
  const auto& p = Peaks();
  auto kib = [&](const char* name) {
    auto it = p.find(name);
    return it == p.end() ? -1L : it->second;
  };
  std::printf("peak memory at first paint: ours %ld KiB, netsurf-gtk %ld KiB, dillo %ld KiB\n", kib("CorvaneBrowser"),
              kib("netsurf-gtk"), kib("dillo"));
  std::printf("peak memory at first paint, page with a sheet and 10 pictures: ours %ld KiB, dillo %ld KiB\n",
              kib("CorvaneBrowser sheet page"), kib("dillo sheet page"));
  // Bytes of peak memory per byte of the big text page: what it adds to the
  // small page's peak.
  auto perByte = [&](const char* name) {
    auto it = TextPeaksOf().find(name);
    if (it == TextPeaksOf().end() || it->second.small < 0 || it->second.big < 0) return -1.0;
    return double(it->second.big - it->second.small) * 1024.0 / double(Page().bigBytes - Page().smallBytes);
  };
  auto peak = [&](const char* name, bool big) {
    auto it = TextPeaksOf().find(name);
    return it == TextPeaksOf().end() ? -1L : big ? it->second.big : it->second.small;
  };
  std::printf("peak memory per byte of page, 1 MB text page: ours %.2f B (%ld KiB, small page %ld KiB), "
              "dillo %.2f B (%ld KiB, small page %ld KiB)\n",
              perByte("CorvaneBrowser"), peak("CorvaneBrowser", true), peak("CorvaneBrowser", false), perByte("dillo"),
              peak("dillo", true), peak("dillo", false));
  return 0;
}
