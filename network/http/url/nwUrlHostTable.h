// The process-wide table of host names of URL records: each name once, with
// a count of the records that use it, so that records compare hosts by index
// and the scheduler groups transactions by host. A named object of the
// component "network": made by the first URL that names a host, it lives
// until the component ends it with its services at unload (Destroy); the
// next use after that makes a new one. UI thread only; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"

class nwUrlHostTable : public fwNamedObject {
 public:
  static constexpr uint16_t kInitialCapacity = 80;
  static constexpr uint16_t kGrowth = 50;

  struct Entry {
    char* text;      // owned; null for a free slot
    uint16_t count;  // records that use the entry
    uint32_t hash;   // nw_HashKey of the text
  };

  // The table of the process's URL records, made on first use; null when
  // memory ran out.
  static nwUrlHostTable* Get();
  // The table while one exists, else null (a record then holds no host).
  static nwUrlHostTable* Current();

  // Index of the text with one more reference (a new entry when the text is
  // not held yet); -1 for a null or empty text or when memory ran out.
  int32_t Intern(const char* text);
  // One reference more on an entry in use (a holder that takes over a
  // record counts its own reference this way).
  void AddRef(int32_t index);
  // One reference less; the entry is freed at 0. -1 does nothing.
  void Release(int32_t index);
  // The text of an entry in use, null otherwise.
  const char* GetText(int32_t index) const;

  uint16_t Highest() const { return m_highest; }
  uint16_t Capacity() const { return m_capacity; }
  uint32_t TotalCount() const { return m_total; }
  uint16_t CountOf(int32_t index) const;

 private:
  nwUrlHostTable();
  ~nwUrlHostTable() override;
  bool Valid(int32_t index) const { return index >= 0 && index < m_capacity && m_entries; }

  uint16_t m_highest = 0;
  uint16_t m_capacity = 0;
  Entry* m_entries = nullptr;
  uint32_t m_total = 0;
};
