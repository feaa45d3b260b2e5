// A console reporter that also keeps each benchmark's items-per-second rate
// by function name, so a program can print its ratio lines after the table.
#pragma once

#include <benchmark/benchmark.h>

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
  std::map<std::string, double> rates;
};
