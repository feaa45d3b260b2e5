// The table file "/filesysteminfo.dat" under the store root:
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

class IFile;

struct stFileTableEntry {
  stStringValue name;
  stIntValue value;
};

class stFileTable {
 public:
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

  bool IsOpen() const { return m_file != nullptr; }
  int RecordedState() const { return m_state; }
  uint32_t EntryCount() const { return m_entries.GetCount(); }
  // The table file's path: ROOT + "/filesysteminfo.dat".
  const char* Path() const { return m_path; }

 private:
  void ClearEntries();
  int WriteAt(int32_t offset, const void* bytes, uint32_t size);
  int ReadAt(int32_t offset, void* bytes, uint32_t size);
  int Reopen();

  int m_state = -1;
  IFile* m_file = nullptr;
  fwList m_entries;  // stFileTableEntry*
  char* m_root = nullptr;
  char* m_path = nullptr;
};
