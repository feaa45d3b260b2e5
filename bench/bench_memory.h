// The process's resident anonymous memory, for the benchmarks' memory rows.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// Resident anonymous memory in KiB, counted exactly (smaps_rollup walks the
// page tables; the status file's figures are approximate). Code pages that
// the process faults in are left out: they are no allocator's memory. -1
// when the file cannot be read.
inline long ResidentKiB() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Anonymous:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10);
  }
  return -1;
}
