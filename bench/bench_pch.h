// The headers nearly every benchmark includes, precompiled once for the
// benchmark programs that are not Qt programs: Google Benchmark and the
// standard library. Parsing them was over a third of a benchmark file's
// compile. Only headers that stand beside the platform layer's own belong
// here.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
