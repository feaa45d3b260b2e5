/*
 * Keeps typed settings (texts, integers, booleans) in memory over an INI file model. Find turns a
 * section and key into an entry, through a hash index or, on a miss, from the model. Read parses
 * the entry's stored text on first use; Write looks for a real change, then updates the model
 * before the entry. Entries live until the store is destroyed, so their pointers stay good while
 * the array and the index grow. Unless saves are held, a changed value goes to the file at once.
 */
#include "middleware/services/mwSettingsStore.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "middleware/mwRuntime.h"
#include "middleware/services/mwFile.h"

namespace {
mwSettingsStore* g_store = nullptr;
// Moves on when a store is made or destroyed and when Write alters or resets an entry; a Find that
// adds an entry leaves it alone.
std::atomic<uint32_t> g_changes{1};

void Changed() { g_changes.fetch_add(1, std::memory_order_relaxed); }

// FNV-1a over the section, a zero byte and the key.
uint32_t HashOf(const char* section, const char* key) {
  uint32_t h = 2166136261u;
  for (const char* p = section; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
  // The step for the zero byte: h ^ 0 is h, so just the multiplication is left. Without it section
  // "ab" with key "c" would hash like "a" with "bc".
  h *= 16777619u;
  for (const char* p = key; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
  return h;
}

char* Dup(const char* s, size_t n) {
  char* p = static_cast<char*>(fw_Alloc(n + 1));
  if (!p) return nullptr;
  std::memcpy(p, s, n);
  p[n] = 0;
  return p;
}
char* Dup(const char* s) { return Dup(s, std::strlen(s)); }

}  // namespace

mwSettingsEntry::~mwSettingsEntry() {
  fw_Free(section);
  fw_Free(key);
  fw_Free(stored);
  if (type == CFG_TYPE_STRING) fw_Free(text);
}

uint32_t mwSettingsStore::ChangeCount() { return g_changes.load(std::memory_order_relaxed); }

mwSettingsStore* mwSettingsStore::GetInstance() {
  if (!g_store) g_store = new (std::nothrow) mwSettingsStore();
  return g_store;
}

mwSettingsStore::mwSettingsStore() : fwNamedObject("middleware"), m_entries(m_inside) {
  Changed();
  m_ini = new (std::nothrow) mwIniFile();
  if (m_ini) {
    m_ini->AddRef();
    LoadFile();
  }
}

void mwSettingsStore::LoadFile() {
  m_ini->SetPath(MW_SETTINGS_FILE);
  size_t length = 0;
  char* text = mwFile::ReadWholeFile(MW_SETTINGS_FILE, &length);
  // The writer ends every line with CR LF: a file that ends inside a line
  // was cut while it was written, and the value of that line may be cut
  // too. The line is not read and the file counts as damaged.
  size_t whole = text ? length : 0;
  while (whole > 0 && text[whole - 1] != '\n') --whole;
  // Example: "a=1", CR LF, "b=2" has 8 bytes. The search back stops at 5, so "b=2" is not loaded
  // and the file is set aside below.
  if (whole > 0) m_ini->LoadText(text, whole);
  fw_Free(text);
  if (m_ini->SkippedLines() || whole < length) KeepUnreadFile();
}

void mwSettingsStore::KeepUnreadFile() {
  // The lines the store could not read are not written back at the next
  // save: the file as it was is kept beside it, once per such load.
  size_t length = 0;
  char* text = mwFile::ReadWholeFile(MW_SETTINGS_FILE, &length);
  if (!text) return;
  char bad[64];
  std::snprintf(bad, sizeof bad, "%s.bad", MW_SETTINGS_FILE);
  mwFile file;
  if (fw_Succeeded(file.Open(bad, "w+b"))) {
    uint32_t written = 0;
    file.Write(text, uint32_t(length), &written);
    file.Close();
  }
  fw_Free(text);
}

mwSettingsStore::~mwSettingsStore() {
  if (m_ini) {
    // Saves even when a user still holds the saves. It must come before Release, which may end the
    // model.
    m_ini->Save();
    m_ini->Release();
  }
  for (uint32_t i = 0; i < m_count; ++i) delete m_entries[i];
  if (g_store == this) g_store = nullptr;
  if (m_entries != m_inside) fw_Free(m_entries);
  fw_Free(m_index);
  Changed();
}

bool mwSettingsStore::Save() {
  if (!m_ini) return false;
  return fw_Succeeded(m_ini->Save());
}

bool mwSettingsStore::ReleaseSaves() {
  // A call without a hold does nothing and answers true. With two holds the first release leaves 1
  // and saves nothing, the second saves.
  if (m_holds == 0 || --m_holds > 0) return true;
  return Save();
}

// Linear probing: gives the slot of the entry, or the empty slot where it would go. The mask needs
// m_slots to be a power of two, and one slot must be empty or the search for an absent key would
// not end; Append sees to both. With 64 slots the step after 63 is 0.
uint32_t mwSettingsStore::Slot(const char* section, const char* key, uint32_t hash) const {
  const uint32_t mask = m_slots - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const IndexSlot& slot = m_index[i];
    if (slot.number == 0) return i;
    if (slot.hash != hash) continue;
    const mwSettingsEntry* e = m_entries[slot.number - 1];
    if (std::strcmp(e->key, key) == 0 && std::strcmp(e->section, section) == 0) return i;
  }
}

bool mwSettingsStore::Reindex(uint32_t slots) {
  auto* index = static_cast<IndexSlot*>(fw_Alloc(sizeof(IndexSlot) * slots));
  if (!index) return false;
  std::memset(index, 0, sizeof(IndexSlot) * slots);
  fw_Free(m_index);
  m_index = index;
  m_slots = slots;
  for (uint32_t n = 0; n < m_count; ++n) {
    const mwSettingsEntry* e = m_entries[n];
    const uint32_t hash = HashOf(e->section, e->key);
    // Numbers are stored plus one, because zero marks an empty slot in the cleared block.
    m_index[Slot(e->section, e->key, hash)] = {hash, n + 1};
  }
  return true;
}

bool mwSettingsStore::Append(mwSettingsEntry* entry) {
  // The index stays at most half full, with room for this entry.
  if (2 * (m_count + 1) >= m_slots) {
    // Starts at 64 slots. The 32nd entry (m_count 31) gives 2 * 32 >= 64, so the index doubles to
    // 128.
    uint32_t slots = m_slots ? m_slots : 64;
    while (2 * (m_count + 1) >= slots) slots *= 2;
    if (!Reindex(slots)) return false;
  }
  if (m_count >= m_capacity) {
    uint32_t cap = m_capacity ? m_capacity : 5;
    while (cap <= m_count + 1) cap *= 2;
    auto* block = static_cast<mwSettingsEntry**>(fw_Alloc(sizeof(mwSettingsEntry*) * cap));
    if (!block) return false;
    std::memcpy(block, m_entries, sizeof(mwSettingsEntry*) * m_count);
    if (m_entries != m_inside) fw_Free(m_entries);
    m_entries = block;
    m_capacity = cap;
  }
  // Nothing can fail from here on, so a false answer leaves no half-added entry and the caller
  // still owns it.
  const uint32_t hash = HashOf(entry->section, entry->key);
  m_index[Slot(entry->section, entry->key, hash)] = {hash, m_count + 1};
  m_entries[m_count++] = entry;
  return true;
}

fwResult mwSettingsStore::Find(const char* section, const char* key, mwSettingsEntry** out) {
  if (!section || !*section || !key || !*key || !m_ini || !out) return MW_FAIL;
  if (m_slots) {
    const IndexSlot& slot = m_index[Slot(section, key, HashOf(section, key))];
    if (slot.number) {
      *out = m_entries[slot.number - 1];
      return MW_OK;
    }
  }
  char text[1024] = {};
  if (!fw_Succeeded(m_ini->GetString(section, key, text, sizeof text))) {
    text[0] = 0;
    // A key the file lacks is added to the model with an empty text, so Find succeeds for it. Read
    // then fails, as the empty text has no type prefix, until a Write gives it a value.
    if (!fw_Succeeded(m_ini->SetString(section, key, ""))) return MW_FAIL;
  }
  text[sizeof text - 1] = 0;  // a longer stored text is taken as its first 1023 characters
  auto* e = new (std::nothrow) mwSettingsEntry();
  if (!e) return MW_FAIL;
  e->section = Dup(section);
  e->key = Dup(key);
  e->stored = Dup(text);
  if (!e->section || !e->key || !e->stored || !Append(e)) {
    delete e;
    return MW_FAIL;
  }
  *out = e;
  return MW_OK;
}

bool mwSettingsStore::Parse(mwSettingsEntry* e) {
  // The type doubles as the mark that parsing is done. A text without a known prefix stays
  // CFG_TYPE_NONE and is tried again at the next read.
  if (e->type != CFG_TYPE_NONE) return true;
  const char* s = e->stored ? e->stored : "";
  if (std::strncmp(s, "str:", 4) == 0) {
    char* copy = Dup(s + 4);
    if (!copy) return false;
    e->text = copy;
    e->length = uint32_t(std::strlen(copy));
    e->type = CFG_TYPE_STRING;
    return true;
  }
  if (std::strncmp(s, "int:", 4) == 0) {
    e->number = uint32_t(mw_AtoI(s + 4));  // the system's text-to-integer conversion
    e->type = CFG_TYPE_INT;
    return true;
  }
  if (std::strncmp(s, "bool:", 5) == 0) {
    e->number = std::strstr(s + 5, "true") ? 1 : 0;
    e->type = CFG_TYPE_BOOL;
    return true;
  }
  return false;
}

fwResult mwSettingsStore::Read(mwSettingsEntry* e, uint32_t type, void* buffer, uint32_t* size) {
  // Types are not converted: reading "int:5" as a string fails.
  if (!e || !buffer || !Parse(e) || e->type != type) return MW_FAIL;
  switch (type) {
    case CFG_TYPE_STRING: {
      if (!size || *size == 0) return MW_FAIL;
      // On entry size counts the terminator, on return it does not: "hello" into 4 bytes gives
      // "hel" and 3.
      uint32_t n = e->length < *size - 1 ? e->length : *size - 1;
      std::memcpy(buffer, e->text, n);
      static_cast<char*>(buffer)[n] = 0;
      *size = n;
      return MW_OK;
    }
    case CFG_TYPE_INT: {
      int32_t v = int32_t(e->number);
      std::memcpy(buffer, &v, sizeof v);
      return MW_OK;
    }
    case CFG_TYPE_BOOL:
      *static_cast<uint8_t*>(buffer) = uint8_t(e->number);
      return MW_OK;
    default:
      return MW_FAIL;
  }
}

fwResult mwSettingsStore::Write(mwSettingsEntry* e, uint32_t type, const void* value, uint32_t) {
  if (!e || !value || !m_ini) return MW_FAIL;
  char current[1024] = {};
  uint32_t size = sizeof current;
  // An equal value ends here, without a save and without a new change count. If the entry holds
  // another type, Read fails and the write goes on.
  if (fw_Succeeded(Read(e, type, current, &size))) {
    bool same = false;
    if (type == CFG_TYPE_STRING) same = std::strcmp(current, static_cast<const char*>(value)) == 0;
    else if (type == CFG_TYPE_INT) same = std::memcmp(current, value, sizeof(int32_t)) == 0;
    else if (type == CFG_TYPE_BOOL) same = current[0] == *static_cast<const char*>(value);
    if (same) return MW_OK;
  }
  char stored[1024];
  char* newText = nullptr;
  uint32_t newNumber = 0;
  uint32_t newLength = 0;
  switch (type) {
    case CFG_TYPE_STRING: {
      const char* text = static_cast<const char*>(value);
      char* copy = Dup(text);
      if (!copy) return MW_FAIL;
      newText = copy;
      newLength = uint32_t(std::strlen(copy));
      // The prefix (4), 1019 characters and the terminator fill the 1024 bytes exactly.
      std::snprintf(stored, sizeof stored, "str:%.1019s", text);
      break;
    }
    case CFG_TYPE_INT: {
      int32_t v;
      std::memcpy(&v, value, sizeof v);
      newNumber = uint32_t(v);
      std::snprintf(stored, sizeof stored, "int:%d", v);
      break;
    }
    case CFG_TYPE_BOOL: {
      uint8_t b = *static_cast<const uint8_t*>(value);
      newNumber = b;
      std::snprintf(stored, sizeof stored, "%s", b ? "bool:true" : "bool:false");
      break;
    }
    default:
      // An unknown type drops the parsed value but not the stored text, so the next read parses
      // that text again.
      if (e->type == CFG_TYPE_STRING) fw_Free(e->text);
      e->type = CFG_TYPE_NONE;
      e->text = nullptr;
      e->number = 0;
      Changed();
      return MW_FAIL;
  }
  char* storedCopy = Dup(stored);
  if (!storedCopy) {
    fw_Free(newText);
    return MW_FAIL;
  }
  // The file model refuses some texts (line breaks): the entry keeps its
  // old value then, so a read never answers what was not stored.
  const fwResult result = m_ini->SetString(e->section, e->key, storedCopy);
  if (fw_Failed(result)) {
    fw_Free(storedCopy);
    fw_Free(newText);
    return result;
  }
  // The steps that can refuse the value are behind us, so the old texts can now be freed; until
  // here a failure left the entry as it was.
  if (e->type == CFG_TYPE_STRING) fw_Free(e->text);
  fw_Free(e->stored);
  e->stored = storedCopy;
  e->type = type;
  e->text = newText;
  e->number = newNumber;
  e->length = newLength;
  Changed();
  // The file follows at once unless a user holds the saves; a failed write
  // leaves the model marked changed for the next save.
  if (m_holds == 0) Save();
  return result;
}

bool mwSettingsStore::ReadString(const char* section, const char* key, char* buffer, uint32_t bufferSize) {
  mwSettingsEntry* e = nullptr;
  uint32_t size = bufferSize;
  return fw_Succeeded(Find(section, key, &e)) && fw_Succeeded(Read(e, CFG_TYPE_STRING, buffer, &size));
}

bool mw_ParsePort(const char* text, uint16_t* port) {
  if (!text || !*text) return false;
  uint32_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    // The limit is checked after each digit, so value cannot overflow: it is at most 65535 before
    // this step and 655359 after it. "65536" fails at its last digit.
    value = value * 10 + uint32_t(*c - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  if (port) *port = uint16_t(value);
  return true;
}

bool mwSettingsStore::ReadPort(const char* section, const char* key, uint16_t* port) {
  char text[16] = {};
  return ReadString(section, key, text, sizeof text - 1) && mw_ParsePort(text, port);
}

bool mwSettingsStore::ReadInt(const char* section, const char* key, int32_t* value) {
  mwSettingsEntry* e = nullptr;
  return fw_Succeeded(Find(section, key, &e)) && fw_Succeeded(Read(e, CFG_TYPE_INT, value, nullptr));
}

bool mwSettingsStore::ReadBool(const char* section, const char* key, bool* value) {
  mwSettingsEntry* e = nullptr;
  uint8_t b = 0;
  // On failure value keeps what the caller put there, so a default can be set beforehand.
  if (!fw_Succeeded(Find(section, key, &e)) || !fw_Succeeded(Read(e, CFG_TYPE_BOOL, &b, nullptr))) return false;
  *value = b != 0;
  return true;
}
