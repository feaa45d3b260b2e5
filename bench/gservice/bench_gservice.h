// Pairs of benchmarks of bench_gservice whose ratio is printed after the
// table: ours beside its anchor, in milliseconds per iteration.
#pragma once

#include <vector>

namespace gservice_bench {

struct Pair {
  const char* what;
  const char* ours;    // benchmark name
  const char* anchor;  // benchmark name
  const char* anchorWhat;
  double goal;  // ours / anchor at most
};

// Registers a pair (at static initialisation); answers a dummy value.
int AddPair(const Pair& pair);
const std::vector<Pair>& Pairs();

}  // namespace gservice_bench
