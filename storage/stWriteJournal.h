// The write journal: "/filesystemjournal.dat" beside the table file, one
// line for every data file of the store that a batch of writes opens
// ("+" and its store file name) and one for every data file it finishes
// ("-" and the name). It exists exactly while the table's state byte says
// "being written": the table makes it empty before the byte goes to 1 and
// deletes it once the byte is 0 again. A start after a run that ended in
// between reads it back: the data files opened and not finished may be
// torn, every other store file was not touched or was written whole.
//
// Owned by the table file object; used on the storage's thread only. Each
// line reaches the platform before the data file it names is written.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

class IFile;

class stWriteJournal {
 public:
  using Names = std::unordered_set<std::string>;

  stWriteJournal() = default;
  ~stWriteJournal();
  stWriteJournal(const stWriteJournal&) = delete;
  stWriteJournal& operator=(const stWriteJournal&) = delete;

  // A new, empty journal for a batch of writes; false when it cannot be made.
  bool Start();
  // The batch is over and every file it wrote is whole: the journal goes.
  void End();
  // A data file is about to be written. False when that cannot be recorded:
  // the file must not be written then.
  bool Begin(const char* storeName);
  // The data file is written whole (its handle closed).
  void Done(const char* storeName);
  bool IsOpen() const { return m_file != nullptr; }
  // Where the journal lies (a copy is kept).
  void SetPath(const char* path);
  const char* Path() const { return m_path; }

  // Reads a journal left by an earlier run: the store files it names as
  // opened and not finished. False when there is no journal or a line of it
  // cannot be read.
  static bool ReadUnfinished(const char* path, Names* unfinished);

 private:
  bool Append(char mark, const char* storeName);
  void Close();

  char* m_path = nullptr;
  IFile* m_file = nullptr;
  Names m_open;  // opened and not finished in this batch
  uint32_t m_size = 0;
};
