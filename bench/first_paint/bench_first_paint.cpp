// Start to a painted page, beside two small browsers of Debian. Each run
// starts an X server of its own (not timed), serves one simple page from a
// Python server on 127.0.0.1 and starts the browser with the page's address;
// the clock runs from the start until the page's marker (a block of one
// colour no browser's own frame uses) shows on the screen.
// The host program is started as run.sh starts it: hidden, then a second
// start with the address once the first holds its instance mutex. The peak
// resident memory of the browser's processes when the page is painted is
// printed as one line after the runs. Single-threaded.
#include <benchmark/benchmark.h>

#include <QImage>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

struct Served {
  peer::TempDir dir;
  std::unique_ptr<peer::HttpServer> server;
  std::string url;
  Served() {
    std::ofstream(dir.path() + "/page.html") << kPage;
    server = std::make_unique<peer::HttpServer>(dir.path(), 900);
    if (server->port() <= 0) return;
    url = "http://127.0.0.1:" + std::to_string(server->port()) + "/page.html";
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

// Polls the whole X screen until most of the marker shows; false after
// `limitMs`.
bool WaitForMarker(hosttest::OnScreen& screen, int limitMs) {
  return screen.WaitFor([&] { return screen.Grab(0, 0, 1024, 768); },
                        [](const QImage& s) {
                          return hosttest::CountPixels(s, 0, 0, s.width(), s.height(), IsMarker) >= kMarkerPixels;
                        },
                        limitMs, 10);
}

void Record(benchmark::State& state, const std::string& name, double seconds, long peak) {
  state.SetIterationTime(seconds);
  long& kept = Peaks()[name];
  kept = std::max(kept, peak);
}

void BM_FirstPaintOurs(benchmark::State& state) {
  if (Page().url.empty()) return state.SkipWithError("the page server did not start");
  for (auto _ : state) {
    hosttest::OnScreen screen;
    if (!screen.ok()) return state.SkipWithError("Xvfb did not start");
    const auto start = Clock::now();
    // Watched from the hand-off on as the other browsers are from their
    // start: no wait for the window in between.
    if (!screen.Launch(Page().url, 60000, hosttest::OnScreen::SecondStart::AfterMutex) ||
        !WaitForMarker(screen, 60000)) {
      return state.SkipWithError(("the page was not painted: " + screen.errors()).c_str());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Record(state, "CorvaneBrowser", seconds, PeakKiB(screen.program()->pid()));
  }
}

// Another browser, started with the page's address on the X server, its
// settings and caches in a fresh home folder.
void RunOther(benchmark::State& state, const std::string& name, const std::string& path) {
  if (access(path.c_str(), X_OK) != 0) return state.SkipWithError((path + " is not installed").c_str());
  if (Page().url.empty()) return state.SkipWithError("the page server did not start");
  for (auto _ : state) {
    hosttest::OnScreen screen;
    if (!screen.ok()) return state.SkipWithError("Xvfb did not start");
    peer::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() + "/.cache").c_str(), 1);
    setenv("DISPLAY", screen.display().c_str(), 1);
    const auto start = Clock::now();
    peer::Process browser(peer::Process::Program{{path, Page().url}}, 120);
    if (!WaitForMarker(screen, 60000)) return state.SkipWithError((name + " did not paint the page").c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Record(state, name, seconds, PeakKiB(browser.pid()));
  }
}

void BM_FirstPaintNetsurf(benchmark::State& state) { RunOther(state, "netsurf-gtk", "/usr/bin/netsurf-gtk"); }
void BM_FirstPaintDillo(benchmark::State& state) { RunOther(state, "dillo", "/usr/bin/dillo"); }

BENCHMARK(BM_FirstPaintOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintNetsurf)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintDillo)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
  return 0;
}
