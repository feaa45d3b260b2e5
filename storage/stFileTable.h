// The layout of the private store on disk: the twenty numbered store
// folders below root "Storage/", and the table file "/filesysteminfo.dat"
// under the settings' root:
//   0  state (0 consistent, 1 being written)
//   1  wipe mark (1: wipe the store at the next start)
//   2  loaded-blocks counter, unsigned little-endian 32
//   6  L, total length of the entries, big-endian 16
//   8  N, number of entries, big-endian 16
//   10 N entries: volume name (string value), bytes used (integer value)
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "storage/stValue.h"
#include "storage/stWriteJournal.h"

class IFile;

struct stFileTableEntry {
  stStringValue name;
  stIntValue value;
};

class stFileTable {
 public:
  // The number written at offset 2 (the tree's loaded-blocks counter).
  typedef uint32_t (*CounterSource)();

  stFileTable();
  ~stFileTable();
  stFileTable(const stFileTable&) = delete;
  stFileTable& operator=(const stFileTable&) = delete;

  int Open();
  int Close();
  int DeleteTable();
  int ReadState();
  int ReadWipeMark();
  void WriteWipeMark(int value);
  void WriteCounter();
  void WriteEntries();
  void SetState(int state);
  int Load();
  void SetEntry(const char* name, int32_t value);
  stFileTableEntry* FindEntry(const char* name);
  int Reset();

  // Where WriteCounter takes its number from; without a source it writes 0.
  void SetCounterSource(CounterSource source) { m_counter = source; }
  bool IsOpen() const { return m_file != nullptr; }
  int RecordedState() const { return m_state; }
  // The journal of the data files written while the state is 1 (made
  // empty when the state goes to 1, deleted when it goes back to 0).
  stWriteJournal& Journal() { return m_journal; }
  const char* JournalPath() const { return m_journal.Path(); }
  uint32_t EntryCount() const { return m_entries.GetCount(); }

 private:
  void ClearEntries();
  int WriteAt(int32_t offset, const void* bytes, uint32_t size);
  int ReadAt(int32_t offset, void* bytes, uint32_t size);
  int Reopen();

  int m_state = -1;
  IFile* m_file = nullptr;
  fwTypedList<stFileTableEntry> m_entries;
  char* m_path = nullptr;
  stWriteJournal m_journal;
  CounterSource m_counter = nullptr;
};

// The store folders: root "Storage/" and the twenty folders numbered 0 to 19
// in it. `root` is "" or the settings' root followed by "/".
void st_CreateStoreFolders(const char* root);
// Deletes the files of the twenty store folders: every file, and then the
// folders themselves, when `suffix` is null; else only the files whose
// names end in it. Failures are ignored.
void st_DeleteStoreFiles(const char* root, const char* suffix);
// Deletes every file of the twenty store folders and leaves the folders
// standing, empty: what removing them and making them again leaves.
void st_EmptyStoreFolders(const char* root);
// The full names of every file in the twenty store folders, appended to
// `names` (engine-heap texts the caller frees).
void st_ListStoreFiles(const char* root, fwTypedList<char>* names);
