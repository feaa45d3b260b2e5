// The library double as the tests see it: its folders and its record of calls
// (read through its extra export while it is loaded by the binding).
#pragma once

#include <string>
#include <vector>

#include "host/binding/hsEngineLibrary.h"
#include "tests/host/double/hostDouble.h"

namespace hosttest {

// The folder of a build of the double ("full" or "noinit").
inline std::string DoubleDir(const char* variant) {
  return std::string(CORVANE_HOST_DOUBLE_DIR "/double-") + variant;
}

// The loaded double's record; null while no double is loaded.
inline HostDoubleState* DoubleState() {
  auto fn = reinterpret_cast<HostDoubleStateFn>(
      reinterpret_cast<void*>(GetProcAddressW(cbi_EngineLibrary().module, u"HostDouble_State")));
  return fn ? fn() : nullptr;
}

inline int DoubleCalls(int32_t op) {
  int n = 0;
  if (HostDoubleState* s = DoubleState()) {
    for (int i = 0; i < s->callCount; ++i) n += s->calls[i].op == op;
  }
  return n;
}

// The URLs handed to Navigate, in order.
inline std::vector<std::string> DoubleUrls() {
  std::vector<std::string> out;
  if (HostDoubleState* s = DoubleState()) {
    for (int i = 0; i < s->urlCount; ++i) out.push_back(s->urls[i]);
  }
  return out;
}

}  // namespace hosttest
