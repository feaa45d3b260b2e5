// A file object that keeps what is written to it, for the tests and the fuzz
// harness of the page-storage list writers.
#pragma once

#include <string>
#include <vector>

#include "framework/fwIFile.h"

namespace pagetest {

// A file object that keeps every write; it can be told to fail from the
// n-th write on.
class CaptureFile : public IFile {
 public:
  fwResult Open(const char*, const char*) override { return 0x40360100u; }
  fwResult Close() override { return 0x40360100u; }
  fwResult Read(void*, uint32_t, uint32_t*) override { return 0x80300000u; }
  fwResult Write(const void* buffer, uint32_t size, uint32_t* count) override {
    if (failFrom >= 0 && static_cast<int>(writes.size()) >= failFrom) return 0x80300000u;
    writes.emplace_back(static_cast<const char*>(buffer), size);
    if (count) *count = size;
    return 0x40360100u;
  }
  fwResult Seek(int, int32_t) override { return 0x40360100u; }
  fwResult Tell(int32_t*) override { return 0x40360100u; }
  fwResult Reserved12() override { return 0x80000000u; }
  std::string Content() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
  std::vector<std::string> writes;
  int failFrom = -1;
};

}  // namespace pagetest
