// The host table of URL records (see nwUrlHostTable.h). UI thread only.
#include "network/http/url/nwUrlHostTable.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/text/nwTextUtil.h"

nwUrlHostTable::nwUrlHostTable() : fwNamedObject("network") {
  // Zeroed slots have a null text, which marks them free. If this fails the capacity stays 0 and
  // Valid refuses every index.
  m_entries = static_cast<Entry*>(fw_AllocZero(sizeof(Entry) * kInitialCapacity));
  if (m_entries) m_capacity = kInitialCapacity;
}

namespace {
// The table in use; its destructor clears it.
nwUrlHostTable* s_current = nullptr;
}  // namespace

nwUrlHostTable* nwUrlHostTable::Get() {
  if (!s_current) {
    auto* table = new (std::nothrow) nwUrlHostTable();
    // A table without its first slots is no table.
    if (table && !table->m_entries) {
      // s_current is still null here, so the next call tries again.
      table->Destroy();
      return nullptr;
    }
    s_current = table;
  }
  return s_current;
}

nwUrlHostTable* nwUrlHostTable::Current() { return s_current; }

nwUrlHostTable::~nwUrlHostTable() {
  if (m_entries) {
    for (uint32_t i = 0; i < m_capacity; ++i) fw_Free(m_entries[i].text);
    fw_Free(m_entries);
  }
  if (s_current == this) s_current = nullptr;
}

int32_t nwUrlHostTable::Intern(const char* text) {
  if (!text || !*text || !m_entries) return -1;
  const uint32_t hash = nw_HashKey(text);
  // No used slot lies above m_highest, which keeps the search short. The hash sorts out most
  // entries and strcmp decides; it is exact, so spellings that differ in case get separate
  // entries.
  for (uint32_t i = 0; i <= m_highest && i < m_capacity; ++i) {
    Entry& e = m_entries[i];
    if (e.text && e.hash == hash && std::strcmp(e.text, text) == 0) {
      ++e.count;
      ++m_total;
      return static_cast<int32_t>(i);
    }
  }
  char* copy = fw_StrDup(text);
  if (!copy) return -1;
  // The lowest free slot is reused, so an index means nothing to a holder that has released it.
  for (uint32_t i = 0; i < m_capacity; ++i) {
    Entry& e = m_entries[i];
    if (!e.text) {
      e.text = copy;
      e.count = 1;
      e.hash = hash;
      if (i > m_highest) m_highest = static_cast<uint16_t>(i);
      ++m_total;
      return static_cast<int32_t>(i);
    }
  }
  // Full: grow by 50 entries; the new entry is the old capacity.
  const uint32_t newCapacity = uint32_t(m_capacity) + kGrowth;
  // Indexes and capacity are 16 bits wide. Steps of 50 from 80 reach 65530 at most; the next would
  // be 65580 and is refused.
  if (newCapacity > 0xFFFF) {
    fw_Free(copy);
    return -1;
  }
  auto* grown = static_cast<Entry*>(fw_AllocZero(sizeof(Entry) * newCapacity));
  if (!grown) {
    fw_Free(copy);
    return -1;
  }
  // Only the slots move. Indexes and the text pointers given out by GetText stay valid, but
  // references to an Entry do not.
  std::memcpy(grown, m_entries, sizeof(Entry) * m_capacity);
  fw_Free(m_entries);
  m_entries = grown;
  // The first growth puts the new name at index 80 and raises the capacity to 130.
  const uint16_t index = m_capacity;
  m_entries[index] = Entry{copy, 1, hash};
  m_highest = index;
  m_capacity = static_cast<uint16_t>(newCapacity);
  ++m_total;
  return index;
}

void nwUrlHostTable::AddRef(int32_t index) {
  // A freed slot is not revived by its old index; only Intern fills it again.
  if (!Valid(index) || !m_entries[index].text) return;
  ++m_entries[index].count;
  ++m_total;
}

void nwUrlHostTable::Release(int32_t index) {
  if (!Valid(index) || !m_entries[index].text) return;
  Entry& e = m_entries[index];
  if (e.count > 0) --e.count;
  if (m_total > 0) --m_total;
  if (e.count != 0) return;
  fw_Free(e.text);
  e = Entry{nullptr, 0, 0};
  // With slots 0, 3 and 7 in use, releasing 7 lowers the bound to 3. If no used slot is left
  // below, the bound stays, which only lengthens the next search.
  if (index == m_highest) {
    for (int32_t i = index - 1; i >= 0; --i) {
      if (m_entries[i].text) {
        m_highest = static_cast<uint16_t>(i);
        break;
      }
    }
  }
}

const char* nwUrlHostTable::GetText(int32_t index) const { return Valid(index) ? m_entries[index].text : nullptr; }

uint16_t nwUrlHostTable::CountOf(int32_t index) const { return Valid(index) ? m_entries[index].count : 0; }
