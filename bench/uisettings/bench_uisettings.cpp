// The first start of the UI settings beside one save of the file it leaves,
// in the same run:
// - BM_FirstStart: the settings made on an empty "cwconfiguration.ini" (all
//   89 keys read, 88 defaults written into the store) and the store's one
//   save of the file when it ends, as at the unload of a first run;
// - BM_FirstStartInMemory: the same without the save;
// - BM_OneSave: the INI writer saving that file once (temporary file, then
//   rename);
// - BM_OneSaveStdio: the same bytes written with fopen/fwrite/fclose and
//   renamed over the file, the C library's way of the same work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_middleware.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwIniFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/base/uiSettings.h"

namespace {

namespace fs = std::filesystem;
fs::path g_file;

std::string FileText() {
  std::ifstream in(g_file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Ends the settings and the store (which saves its file when it changed).
void EndSettings() {
  uiSettings::ReleaseInstance();
  fw_DestroyComponentObjects("middleware");
}

void FirstStart(benchmark::State& state, bool save) {
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove(g_file, ec);
    state.ResumeTiming();
    if (!uiSettings::GetInstance()) {
      state.SkipWithError("no settings");
      break;
    }
    if (!save) state.PauseTiming();
    EndSettings();
    if (!save) state.ResumeTiming();
  }
}

void BM_FirstStart(benchmark::State& state) { FirstStart(state, true); }
void BM_FirstStartInMemory(benchmark::State& state) { FirstStart(state, false); }

void BM_OneSave(benchmark::State& state) {
  auto* ini = new mwIniFile();
  ini->AddRef();
  if (!fw_Succeeded(ini->Load(MW_SETTINGS_FILE))) {
    state.SkipWithError("no settings file");
    ini->Release();
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // A change back and forth marks the model changed and leaves its bytes.
    ini->DeleteKey("FEED_SETTING", "ORDER");
    ini->SetString("FEED_SETTING", "ORDER", "int:0");
    state.ResumeTiming();
    if (!fw_Succeeded(ini->Save())) {
      state.SkipWithError("save failed");
      break;
    }
  }
  ini->Release();
}

void BM_OneSaveStdio(benchmark::State& state) {
  const std::string text = FileText();
  const std::string temp = g_file.string() + ".tmp";
  for (auto _ : state) {
    FILE* f = std::fopen(temp.c_str(), "w+b");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0 ||
        std::rename(temp.c_str(), g_file.c_str()) != 0) {
      state.SkipWithError("stdio write failed");
      break;
    }
  }
}

// Keeps each benchmark's wall time per iteration in microseconds.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      double seconds = run.real_accumulated_time / double(run.iterations);
      micros[run.run_name.function_name] = seconds * 1e6;
    }
  }
  double Micros(const char* name) const {
    auto it = micros.find(name);
    return it != micros.end() ? it->second : 0.0;
  }
  std::map<std::string, double> micros;
};

}  // namespace

int main(int argc, char** argv) {
  corvane::testhost::DeviceRoot root;
  Corvane_SetDeviceRoot(root.path().c_str());
  std::string folder;
  if (!Corvane_MapDevicePath(fw_GetProgramFolder(), folder)) return 1;
  fs::create_directories(folder);
  g_file = fs::path(folder) / MW_SETTINGS_FILE;
  if (!bench_StartMiddleware()) return 1;
  // One first start lays down the file the saves write again.
  if (!uiSettings::GetInstance()) {
    std::fprintf(stderr, "bench_uisettings: no settings\n");
    return 1;
  }
  EndSettings();
  const size_t bytes = FileText().size();
  if (bytes == 0) {
    std::fprintf(stderr, "bench_uisettings: the first start wrote no file\n");
    return 1;
  }

  benchmark::RegisterBenchmark("BM_FirstStart", BM_FirstStart)->UseRealTime();
  benchmark::RegisterBenchmark("BM_FirstStartInMemory", BM_FirstStartInMemory)->UseRealTime();
  benchmark::RegisterBenchmark("BM_OneSave", BM_OneSave)->UseRealTime();
  benchmark::RegisterBenchmark("BM_OneSaveStdio", BM_OneSaveStdio)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double first = reporter.Micros("BM_FirstStart"), memory = reporter.Micros("BM_FirstStartInMemory"),
               save = reporter.Micros("BM_OneSave"), stdio = reporter.Micros("BM_OneSaveStdio");
  if (first > 0 && save > 0) {
    std::printf("\nFirst start, %zu-byte file: %.1f us (%.1f us in memory, one save by the store at its end); "
                "one save of the file: %.1f us; first start / one save = %.2fx "
                "(a save per written default would be 88 saves, about %.1f ms)\n",
                bytes, first, memory, save, first / save, 88 * save / 1000);
  }
  if (save > 0 && stdio > 0) {
    std::printf("One save: INI writer %.1f us, stdio write and rename %.1f us: our time / its time = %.2fx "
                "(goal: within 2.0x)\n",
                save, stdio, save / stdio);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  bench_StopMiddleware();
  Corvane_SetDeviceRoot(nullptr);
  return 0;
}
