// An engine allocator for tests: serves from malloc, records the sizes it
// was asked for, and can be told to refuse requests.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "framework/fwMemory.h"

class AllocProbe {
 public:
  AllocProbe() {
    s_active = this;
    fw_SetEngineAllocator(&AllocProbe::Alloc, &AllocProbe::Free);
  }
  ~AllocProbe() {
    fw_SetEngineAllocator(nullptr, nullptr);
    s_active = nullptr;
  }
  AllocProbe(const AllocProbe&) = delete;
  AllocProbe& operator=(const AllocProbe&) = delete;

  // Refuses every request from now on (true) or serves them again (false).
  void Refuse(bool refuse) { m_refuse = refuse; }
  const std::vector<size_t>& Sizes() const { return m_sizes; }
  void ClearSizes() { m_sizes.clear(); }
  long Live() const { return m_live; }

 private:
  static void* Alloc(size_t size) {
    AllocProbe* self = s_active;
    self->m_sizes.push_back(size);
    if (self->m_refuse) return nullptr;
    ++self->m_live;
    return std::malloc(size ? size : 1);
  }
  static void Free(void* p) {
    if (!p) return;
    --s_active->m_live;
    std::free(p);
  }

  static inline AllocProbe* s_active = nullptr;
  bool m_refuse = false;
  long m_live = 0;
  std::vector<size_t> m_sizes;
};
