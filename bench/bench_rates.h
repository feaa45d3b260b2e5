// A console reporter that also keeps each benchmark's items-per-second rate
// by function name, so a program can print its ratio lines after the table.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <map>
#include <string>
#include <vector>

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration) rates[run.run_name.function_name] = it->second;
    }
  }
  // The rates of `ours` and `theirs` (items per second); false unless both
  // ran and have one.
  bool Rates(const std::string& ours, const std::string& theirs, double* a, double* b) const {
    auto x = rates.find(ours), y = rates.find(theirs);
    if (x == rates.end() || y == rates.end() || x->second <= 0 || y->second <= 0) return false;
    *a = x->second;
    *b = y->second;
    return true;
  }
  std::map<std::string, double> rates;
};

// One line for `ours` beside the yardstick `theirs` when both ran: the two
// rates in `unit` and the yardstick's rate over ours (our time over its
// time), with the goal.
inline void PrintTimeRatio(const RateReporter& reporter, const char* what, const char* ours, const char* theirs,
                           const char* anchor, const char* unit, double goal) {
  double a = 0, b = 0;
  if (!reporter.Rates(ours, theirs, &a, &b)) return;
  std::printf("%s  ours %10.0f %s, %s %10.0f %s: our time / its time = %.2fx (goal: within %.1fx)\n", what, a, unit,
              anchor, b, unit, b / a, goal);
}

// A decoder beside the library it is measured against: one line per pair
// that ran, both rates in Mpix/s and the library's rate over ours (our time
// over its time), with the goal.
struct DecodePair {
  const char* what;
  const char* ours;
  const char* theirs;
};
inline void PrintDecodeRatios(const RateReporter& reporter, const DecodePair* pairs, size_t count, const char* anchor,
                              double goal) {
  for (size_t i = 0; i < count; ++i) {
    double a = 0, b = 0;
    if (!reporter.Rates(pairs[i].ours, pairs[i].theirs, &a, &b)) continue;
    std::printf("%-22s ours %7.1f Mpix/s, %s %7.1f Mpix/s, %s/ours = %.2fx (goal: within %.1fx)\n", pairs[i].what,
                a / 1e6, anchor, b / 1e6, anchor, b / a, goal);
  }
}

// Runs a copy of this program with pixman's SIMD paths off
// (PIXMAN_DISABLE="sse2 ssse3", read by pixman when it loads: its generic
// C) and `flag` set in its environment, and waits for it; false when it
// could not run.
inline bool RunWithPixmanGeneric(char** argv, const char* flag) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setenv("PIXMAN_DISABLE", "sse2 ssse3", 1);
    setenv(flag, "1", 1);
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
