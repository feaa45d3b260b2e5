// Typed settings (text, integer, flag) by section and key, kept in
// "cwconfiguration.ini": read when the store is created, and written whole
// (a new file that replaces the old one in one step) by every Write that
// changes a value, so a value written is kept however the program ends. A
// user that writes many values at once holds the saves meanwhile and the
// file is written once when the last hold goes. The store's destruction at
// middleware unload writes what is left. A file with lines the store cannot
// read is kept as "cwconfiguration.ini.bad" first (what was read is kept).
//
// The entries are found through a hash index of (section, key). A reader
// that keeps what it read between calls checks ChangeCount(): it moves on at
// every write that changes an entry and whenever a store is made or ended,
// so a kept value is never older than the store's.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "middleware/services/mwIniFile.h"

constexpr const char* MW_SETTINGS_FILE = "cwconfiguration.ini";

// A port number written in decimal digits only, from 1 to 65535 (the whole
// text); false for anything else.
bool mw_ParsePort(const char* text, uint16_t* port);

enum : uint32_t {
  CFG_TYPE_NONE = 0,
  CFG_TYPE_STRING = 1,
  CFG_TYPE_INT = 3,
  CFG_TYPE_BOOL = 4,
};

class mwSettingsEntry {
 public:
  mwSettingsEntry() = default;
  virtual ~mwSettingsEntry();
  char* section = nullptr;
  char* key = nullptr;
  char* stored = nullptr;  // the typed text as held in the INI model
  uint32_t type = CFG_TYPE_NONE;
  char* text = nullptr;    // string: heap text
  uint32_t number = 0;     // integer: the value's bits; flag: 0/1 byte
  uint32_t length = 0;
};

class ISettingsStore : public fwObject {
 public:
  virtual fwResult Find(const char* section, const char* key, mwSettingsEntry** out) = 0;          // 6
  virtual fwResult Read(mwSettingsEntry* entry, uint32_t type, void* buffer, uint32_t* size) = 0;  // 7
  virtual fwResult Write(mwSettingsEntry* entry, uint32_t type, const void* value, uint32_t size) = 0;  // 8
};

class mwSettingsStore : public ISettingsStore, public fwNamedObject {
 public:
  static mwSettingsStore* GetInstance();

  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult Find(const char* section, const char* key, mwSettingsEntry** out) override;
  fwResult Read(mwSettingsEntry* entry, uint32_t type, void* buffer, uint32_t* size) override;
  fwResult Write(mwSettingsEntry* entry, uint32_t type, const void* value, uint32_t size) override;
  void Destroy() override { delete this; }

  // Convenience for the store's users: read a text, integer or flag setting,
  // false when it is missing or of another type.
  bool ReadString(const char* section, const char* key, char* buffer, uint32_t bufferSize);
  bool ReadInt(const char* section, const char* key, int32_t* value);
  bool ReadBool(const char* section, const char* key, bool* value);
  // A text setting that holds a port number: decimal digits only, from 1 to
  // 65535; false for anything else (missing, empty, signs, spaces).
  bool ReadPort(const char* section, const char* key, uint16_t* port);

  // Moves on at every change of a value (any store's) and at each store's
  // making and ending; never goes back.
  static uint32_t ChangeCount();

  // While held, a Write changes the values and the file's model but not the
  // file; the release of the last hold writes the file when anything
  // changed. ReleaseSaves answers false when that write failed (the values
  // stay in memory and the next save tries again).
  void HoldSaves() { ++m_holds; }
  bool ReleaseSaves();
  // Writes the file now when the model changed since it was last written;
  // false when that failed.
  bool Save();

 private:
  mwSettingsStore();
  ~mwSettingsStore() override;
  bool Parse(mwSettingsEntry* entry);
  // Reads the settings file into the INI model: every line that ends in a
  // line end (a last line without one was cut); a file with lines passed
  // over or a cut last line is kept aside (KeepUnreadFile).
  void LoadFile();
  // Copies the settings file to "cwconfiguration.ini.bad".
  void KeepUnreadFile();
  bool Append(mwSettingsEntry* entry);
  // The index slot of (section, key): its entry's, or the empty slot where
  // it goes. The index always has an empty slot.
  uint32_t Slot(const char* section, const char* key, uint32_t hash) const;
  // Builds the index anew with room for `slots` (a power of two).
  bool Reindex(uint32_t slots);

  mwSettingsEntry** m_entries;
  uint32_t m_capacity = 64;
  uint32_t m_count = 0;
  mwSettingsEntry* m_inside[64] = {};
  mwIniFile* m_ini = nullptr;
  // Open addressing over m_entries, never more than half full: the hash of
  // (section, key) and the entry's number + 1 (0: an empty slot).
  struct IndexSlot {
    uint32_t hash;
    uint32_t number;
  };
  IndexSlot* m_index = nullptr;
  uint32_t m_slots = 0;
  uint32_t m_holds = 0;
};

// Holds the settings store's saves for a scope: the values written inside it
// reach the file in one write when it ends.
class mwSettingsSaveHold {
 public:
  mwSettingsSaveHold() : m_store(mwSettingsStore::GetInstance()) {
    if (m_store) m_store->HoldSaves();
  }
  ~mwSettingsSaveHold() { Release(); }
  // Ends the hold now; false when the file could not be written.
  bool Release() {
    mwSettingsStore* store = m_store;
    m_store = nullptr;
    return store ? store->ReleaseSaves() : true;
  }
  mwSettingsSaveHold(const mwSettingsSaveHold&) = delete;
  mwSettingsSaveHold& operator=(const mwSettingsSaveHold&) = delete;

 private:
  mwSettingsStore* m_store;
};
